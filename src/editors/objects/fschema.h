#pragma once

// The editor of one schema: owner, the privileges of PUBLIC, and the CREATE and USAGE
// privileges with grant option of every group role and log-in user.

#include "editors/objects/objecttext.h"
#include "editors/objects/qoobjeditor.h"
#include "services/qosub_objtype.h"

#include <QList>

class QGroupBox;
class QIODevice;
class TqoCheckBox;
class TqoComboBox;

// The statement that reads one schema (:SCHEMA): owner, access list one item a line, and the
// number of items (NULL only while the schema has no list), its comment.
QString SchemaDefinitionSQL(int DBVer, bool IsEDB);

namespace objects {

// What the CREATE text of a schema is made of.
struct TSchemaText {
  QString Name, Owner;
  bool PublicCreate = false, PublicUsage = false;
  struct TGrant {
    QString Role;
    bool Create = false;  // CREATE, else USAGE
    bool WithGrantOption = false;
  };
  QList<TGrant> Grants;
  QString Comment;
};

}  // namespace objects
using objects::TSchemaText;
// The CREATE SCHEMA statement with its owner, the grants and the comment.
QStringList SchemaCreateText(const TSchemaText& Text, const TObjectTextOptions& Options);

class TfrmSchema : public TqoObjectEditor {
  Q_OBJECT

 public:
  // ---- Components ----
  TqoComboBox* cmbOwner = nullptr;
  QGroupBox* grpPublic = nullptr;
  TqoCheckBox* chkCreate = nullptr;
  TqoCheckBox* chkUsage = nullptr;
  QWidget* pnlDefine = nullptr;
  QWidget* pnlRoleBack = nullptr;
  QWidget* pnlUserBack = nullptr;
  TqoCheckListBox* chkRole = nullptr;  // two lines per group role
  TqoCheckListBox* chkUser = nullptr;  // two lines per log-in user
  TFDQuery* qrySchema = nullptr;
  TFDQuery* qryOwner = nullptr;
  TFDQuery* qryRole = nullptr;
  TFDQuery* qryUser = nullptr;

  // ---- Fields ----
  QList<bool> blAryRoleR;  // grant option of each line of chkRole as read
  QList<bool> blAryUserR;  // the same for chkUser
  QString FComment;        // the schema's comment as read: no control shows it, the texts keep it

  // Opens the schema ObjectName (a new one for an empty name); see TfrmRole::Create.
  static TfrmSchema* Create(TfrmObject* AOwner, const QString& ObjectName, TOpenMode OpenMode);
  static void GetScript(TfrmObject* AOwner, const QString& ObjectName, QIODevice& Stream);

  QStringList GetSourceCreate() const;
  QStringList GetSourceAlter() const;
  QStringList GetSourceDrop() const;
  bool NeedsRecreate() const;

  void ShowDefine() override;
  void Compile(QObject* Sender) override;
  // Refills the owner list (on each drop-down), keeping the text shown.
  void FillOwnerList();

 protected:
  explicit TfrmSchema(TfrmObject* AOwner);
  void InitQueries();
  void actDeleteExecute() override;

 private:
  void CreateDefinePage();
  // The schema as the controls show it, for its CREATE text.
  TSchemaText TextOfControls() const;
  // The CREATE and USAGE lines of Grantee: in the role list, else in the user list.
  bool SetGrantee(const QString& Grantee, bool CreateL, bool CreateR, bool UsageL, bool UsageR,
                  bool SaveRight);
};
