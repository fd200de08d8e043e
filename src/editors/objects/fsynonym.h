#pragma once

// The editor of one EnterpriseDB synonym: a private synonym in a schema or a public one (kept in
// the schema "public"), naming a target object by schema and name, optionally through a
// database link. A change drops the synonym and creates it anew in one transaction.

#include "editors/objects/objecttext.h"
#include "editors/objects/qoobjeditor.h"
#include "services/qosub_objtype.h"

#include <QStringList>

class QIODevice;
class QLabel;
class TqoCheckBox;
class TqoComboBox;

namespace objects {

// What the CREATE text of a synonym is made of.
struct TSynonymText {
  QString Schema;  // the synonym's own schema ("public" for a public synonym)
  QString Name;
  bool Public = false;
  QString TargetSchema;
  QString TargetName;
  QString DBLink;  // empty: the target is local
};

}  // namespace objects
using objects::TSynonymText;
// The CREATE [PUBLIC] SYNONYM statement. Both schemas are written with the synonym's own schema
// as the default one: in script output under "only outside the default schema" the synonym
// stays unqualified, and so does a target in the same schema.
QStringList SynonymCreateText(const TSynonymText& Text, const TObjectTextOptions& Options);

class TfrmSynonym : public TqoObjectEditor {
  Q_OBJECT

 public:
  // ---- Components ----
  QLabel* lblOwner = nullptr;
  TqoComboBox* cmbSchema = nullptr;  // in the name panel
  TqoCheckBox* chkPublic = nullptr;
  TqoComboBox* cmbTableOwner = nullptr;
  TqoComboBox* cmbType = nullptr;
  TqoComboBox* cmbTableName = nullptr;
  TqoComboBox* cmbDBLink = nullptr;
  QAction* actOpen = nullptr;  // opens the objects the synonym stands for
  TFDQuery* qrySynonym = nullptr;
  TFDQuery* qryObj = nullptr;

  // ---- Fields ----
  QStringList L_wObjType;  // the kinds found for the target ("TABLE", ...)
  QStringList L_wObjOID;   // their object identifiers, in the same order

  // The type shown when the target names objects of several kinds.
  static const QString SeveralTargets;

  // Opens the synonym Schema.ObjectName; an empty name is a new synonym in Schema, pre-filled
  // with the target TableSchema.TableName of the kind ObjectType. When the synonym's window is
  // open already it comes to the front and the call ends with a silent abort.
  static TfrmSynonym* Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                             TOpenMode OpenMode, const QString& TableSchema,
                             const QString& TableName, const QString& ObjectType);
  // The CREATE statement of the synonym into Stream; ends with a silent abort.
  static void GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                        QIODevice& Stream);

  // The statement that reads the synonym (:AOWNER, :ANAME).
  static QString SynonymSQL();
  // The kinds and object identifiers of the objects named :SCHEMA.:TBLNAME.
  static QString TargetSQL(int DBVer, bool IsEDB);

  QStringList GetSourceCreate() const;
  QStringList GetSourceDrop() const;

  void ShowDefine() override;
  void Compile(QObject* Sender) override;
  void ChangedIsNew() override;

  void chkPublicClick();
  // "参照": the editor of every object the target names.
  void actOpenExecute();

 protected:
  explicit TfrmSynonym(TfrmObject* AOwner);
  void InitQueries();
  void UpdateActions() override;
  void actDeleteExecute() override;

 private:
  void CreateComponents();
  QString SchemaText() const;
};
