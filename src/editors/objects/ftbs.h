#pragma once

// The editor of one tablespace: owner, location, the two planner cost options, the CREATE
// privilege of each group role, and the relations stored in it with their sizes, which can be
// opened, dropped or moved to another tablespace. The server runs CREATE and DROP TABLESPACE
// only outside a transaction block, so its changes run without a transaction of the editor's own.

#include "editors/objects/objecttext.h"
#include "editors/objects/qoobjeditor.h"
#include "services/qosub_objtype.h"

#include <QList>

class QIODevice;
class QLabel;
class QPushButton;
class TqoComboBox;
class TqoListView;
class TqoStringGrid;

// The statement that reads one tablespace (:spcname): rolname, spclocation, role_grant (the
// access list one item a line) and tbs_option (the options one a line).
QString TablespaceDefinitionSQL(int DBVer);
// The relations of the connected database (:DB_NAME) stored in the tablespace :TBL_SPACE, those
// without a tablespace of their own counting as stored in the database's default one.
QString TablespaceContentsSQL();
// An option value as SQL text: a plain number as typed, anything else as a string literal for the
// server to check.
QString TablespaceOptionValue(const QString& Value);

namespace objects {

// What the CREATE text of a tablespace is made of.
struct TTablespaceText {
  QString Name, Owner, Location;
  // Name and value of each option, in the order they go out; an empty value is left out.
  QList<QPair<QString, QString>> Options;
  struct TGrant {
    QString Role;
    bool WithGrantOption = false;
  };
  QList<TGrant> Grants;  // CREATE on the tablespace
  bool PublicCreate = false;
  QString Comment;
};

}  // namespace objects
using objects::TTablespaceText;
// The CREATE TABLESPACE statement, the options, the grants and the comment.
QStringList TablespaceCreateText(const TTablespaceText& Text, const TObjectTextOptions& Options);

class TfrmTBS : public TqoObjectEditor {
  Q_OBJECT

 public:
  // ---- Components ----
  TqoComboBox* cmbOwner = nullptr;
  TqoStrEdit* txtDir = nullptr;
  QPushButton* btnDir = nullptr;
  TqoStringGrid* grdTbsOption = nullptr;  // rows 1 "random_page_cost", 2 "seq_page_cost"
  TqoCheckListBox* chkRole = nullptr;     // one line per group role: CREATE, with grant option
  QWidget* tabContents = nullptr;
  TqoListView* lstObject = nullptr;
  QLabel* lblAllUseSize = nullptr;
  QLabel* lblSelfUseSize = nullptr;
  QPushButton* btnMoveTBS = nullptr;
  QAction* actOpenObject = nullptr;
  QAction* actDelObject = nullptr;
  QAction* actMoveTBS = nullptr;
  QMenu* popObject = nullptr;
  TFDQuery* qryTBS = nullptr;
  TFDQuery* qryRole = nullptr;
  TFDQuery* qryOwner = nullptr;
  TFDQuery* qryContents = nullptr;

  // ---- Fields ----
  QString L_sGrdOldValue;                       // the option cell's text when it became current
  QList<bool> L_wRoleR;                         // per role line: the grant option as read
  QList<QPair<QString, QString>> FReadOptions;  // every option as read: name and value
  bool FPublicCreate = false;  // PUBLIC holds CREATE (no line of the list shows it)
  QString FComment;            // the comment as read: no control shows it, the texts keep it

  // Opens the tablespace ObjectName (a new one for an empty name); see TfrmRole::Create.
  static TfrmTBS* Create(TfrmObject* AOwner, const QString& ObjectName, TOpenMode OpenMode);
  // The CREATE TABLESPACE statement with its owner and location (its privileges reach scripts
  // through the connection window's privilege output); ends with a silent abort.
  static void GetScript(TfrmObject* AOwner, const QString& ObjectName, QIODevice& Stream);

  QStringList GetSourceCreate() const;
  QStringList GetSourceAlter() const;
  QStringList GetSourceDrop() const;
  bool NeedsRecreate() const;

  void ShowDefine() override;
  void Compile(QObject* Sender) override;
  void ChangedIsNew() override;

  // The owner list, keeping the owner chosen; an owner the list does not name is added.
  void FillOwnerList();
  // The relations stored in the tablespace and the sizes.
  void ShowContents();
  void actOpenObjectExecute();
  void actDelObjectExecute();
  void actMoveTBSExecute();
  // Runs the moves of the chosen kinds (TABLE, INDEX, MATERIALIZED VIEW) to Destination.
  void MoveContents(const QString& Destination, bool Tables, bool Indexes, bool MViews,
                    const QString& Owners);

 protected:
  explicit TfrmTBS(TfrmObject* AOwner);
  void actDeleteExecute() override;
  void pagObjectChange() override;
  void UpdateActions() override;
  void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) override;

 private:
  void CreateDefinePage();
  void CreateContentsPage();
  void FillRoleList();
  void btnDirClick();
  QString OptionValue(int Index) const;
  // The SET and RESET statements of the changed options, the grants and revokes of the changed
  // role lines.
  void AppendOptionStatements(QStringList& Lines) const;
  void AppendGrantStatements(QStringList& Lines) const;
  // The tablespace as the controls show it, for its CREATE text.
  TTablespaceText TextOfControls() const;

  bool FRolesFilled = false;
};
