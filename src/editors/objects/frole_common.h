#pragma once

// The part the role editor and the log-in user editor share: attribute boxes, EnterpriseDB link
// privileges, the membership list, the schema-privilege list, the object-privilege list with its
// revoke command, the reading of a role, its DDL and the compile road. The user editor adds
// password, validity and connection limit.

#include "editors/objects/frole_sql.h"
#include "editors/objects/qoobjeditor.h"

#include <QList>

#include <optional>

class QGroupBox;
class QListWidget;
class QMenu;
class TqoCheckBox;

class TqoRoleEditor : public TqoObjectEditor {
  Q_OBJECT

 public:
  // ---- Components ----
  QWidget* pnlTop = nullptr;  // the group boxes above the lists
  QGroupBox* grpPrivilege = nullptr;
  TqoCheckBox* chkSuperUser = nullptr;
  TqoCheckBox* chkCreateDB = nullptr;
  TqoCheckBox* chkCreateRole = nullptr;
  TqoCheckBox* chkSucParRole = nullptr;
  TqoCheckBox* chkCatupdate = nullptr;
  TqoCheckBox* chkReplication = nullptr;
  QGroupBox* grpPpasPrivilege = nullptr;
  TqoCheckBox* chkCreateDbLink = nullptr;
  TqoCheckBox* chkCreatePublicDbLink = nullptr;
  TqoCheckBox* chkDeletePublicDbLink = nullptr;
  QWidget* pnlDefine = nullptr;  // the three lists side by side
  QWidget* pnlRoleBack = nullptr;
  QWidget* pnlSchemaBack = nullptr;
  QWidget* pnlObjBack = nullptr;
  TqoCheckListBox* chkRole = nullptr;
  TqoCheckListBox* chkSchema = nullptr;
  QListWidget* lstObj = nullptr;  // keyword " ON " object; the item's data: the grant option
  QMenu* popObj = nullptr;
  QAction* popRevoke = nullptr;

  TFDQuery* qryUser = nullptr;
  TFDQuery* qryRole = nullptr;
  TFDQuery* qrySchema = nullptr;
  TFDQuery* qryUserObj = nullptr;
  TFDQuery* qryFuncType = nullptr;

  // ---- Fields ----
  bool G_SuperUser = false;
  bool G_CreateRole = false;
  bool G_Catupdate = false;
  QList<bool> blAryRoleR;    // admin option of each membership line as read
  QList<bool> blArySchemaR;  // grant option of each schema line as read

  // The statements the editor would run now.
  QStringList GetSourceCreate() const;
  QStringList GetSourceAlter() const;
  QStringList GetSourceDrop() const;
  // A new object, text mode, or the source page: the object is dropped and created again.
  bool NeedsRecreate() const;

  void ShowDefine() override;
  void Compile(QObject* Sender) override;
  // Reads the object privileges into lstObj.
  void ShowObjectPrivileges();
  // Revokes the selected object privileges after the question.
  void popRevokeClick();

 protected:
  // Login: the editor of log-in users ("USER"), otherwise of group roles ("ROLE").
  TqoRoleEditor(TfrmObject* AOwner, bool Login, const QString& Title, int HelpContext,
                QSize ClientSize);

  // Query texts and the two check lists; ExcludeName is left out of the membership list.
  void InitQueries(const QString& ExcludeName);
  // The version and EnterpriseDB visibility of the boxes.
  void ApplyServerVisibility();

  // Reads the log-in user's rights and enables the controls by them.
  virtual void SetLoginUserRights() = 0;
  // The attribute boxes by the rights read.
  void EnableAttributeBoxes();
  // The log-in values of a user as read, and their saved states.
  virtual void ReadLoginValues(const TRoleFacts& Facts) {}
  virtual void SaveLoginValues() {}
  virtual std::optional<TUserLoginValues> LoginValues() const { return std::nullopt; }
  // The checks of the definition page before the lines are built.
  virtual void CheckDefineInput() {}
  // True when the lines may run.
  virtual bool CheckLines(const QStringList& Lines) { return true; }
  // The lines shown masked on the road of a change.
  virtual QList<TSecretLine> SecretLines() const { return {}; }
  // The question before a delete: true on Yes.
  virtual bool ConfirmDelete();
  // The source page's text as ALTER statements of the existing role, into Lines; false when
  // the text does not begin by creating this role.
  bool AlterFromSource(QStringList& Lines) const;

  void actDeleteExecute() override;
  void chkSuperUserClick();
  void chkRoleDblClick();
  void chkSchemaDblClick();
  // The Delete key in the object-privilege list revokes.
  void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) override;

  TRoleValues Values() const;
  // The name read by the queries: the role or user of the window.
  QString RoleName() const;

  bool FLogin = false;

  TRoleFacts FFacts;  // the role as read

 private:
  void CreateDefinePage();
  // The role as read into the controls.
  void ShowFacts();
  void SaveStates();
  void AddObjectLine(const QString& Text, bool GrantOption);
};
