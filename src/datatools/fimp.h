#pragma once

#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolBar;
class QToolButton;
class TRadioGroup;
class TfrmObject;
class TqoCheckBox;
class TqoComboBox;
class TqoListView;
class TqoMemo;
class TqoNumEdit;
class TqoStrEdit;

// The restore window: restores a backup into the database of the chosen connection with the
// PostgreSQL restore program (pg_restore): the whole backup, or chosen schemas or tables, one run
// of the program per list entry. Like the backup window it turns its controls into arguments,
// passes no password (-w: the user's password file), shows the program's output in its log page
// and can keep the log in a file.
//
// The window belongs to the main window and chooses its connection itself.
class TfrmImp : public TqoForm {
  Q_OBJECT

 public:
  // Opens the window for AOwner. When a window with this caption is open it comes to the front
  // and the call ends with a silent abort.
  static void ShowWindow(TfrmObject* AOwner);

  explicit TfrmImp(QWidget* AOwner);

  // The arguments shared by every run, and the input argument that ends each of them.
  QStringList CommonArguments() const;
  // The user the restore program connects as.
  QString RestoreUser() const;
  QString InputArgument() const;
  // The argument lists of one restore, one per run: one list in mode 0, one per list entry in
  // modes 1 and 2.
  QList<QStringList> RunArguments() const;

  void DBChange(QObject* Sender) override;
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;

  // ---- Handlers ----
  // Checks the controls, asks, stores the options and runs the restore.
  void btnExecClick();
  void cmbDBNameChange();
  void cmbRoleNameDropDown();
  void cmbSchemaDropDown();
  void rdoModeClick();
  void rdoFormatClick();
  void txtJobNoChange();
  void chkTransactionClick();
  void rdoUserIDClick();
  void chkLogClick();
  // The boxes that exclude one another: data only, schema only and the sections.
  void UpdateExclusions();
  // "追加": the typed or picked schema (and table) joins the list once.
  void btnAddClick();
  // "取消": the selected entries leave the list.
  void btnCancelClick();
  void pagImpChange();
  void btnImpFileClick();
  void btnLogFileClick();
  void btnImpPgmClick();

  // ---- Components ----
  QToolBar* tolCmd = nullptr;
  QAction* btnExec = nullptr;
  QAction* btnExit = nullptr;
  QComboBox* cmbDBName = nullptr;
  QTabWidget* pagImp = nullptr;
  QWidget* tabSelect = nullptr;
  QWidget* tabOption = nullptr;
  QWidget* tabLog = nullptr;

  QLabel* lblImpFile = nullptr;
  TqoStrEdit* txtImpFile = nullptr;
  QToolButton* btnImpFile = nullptr;
  TRadioGroup* rdoMode = nullptr;
  TRadioGroup* rdoFormat = nullptr;
  TqoNumEdit* txtJobNo = nullptr;
  TqoComboBox* cmbRoleName = nullptr;
  QGroupBox* grpSchema = nullptr;
  TqoComboBox* cmbSchema = nullptr;
  QLabel* lblFromTable = nullptr;
  TqoStrEdit* txtFromTable = nullptr;
  QPushButton* btnAdd = nullptr;
  QPushButton* btnCancel = nullptr;
  TqoListView* lstSchema = nullptr;

  TqoStrEdit* txtImpPgm = nullptr;
  QToolButton* btnImpPgm = nullptr;
  TRadioGroup* rdoUserID = nullptr;
  TqoStrEdit* txtUserID = nullptr;
  TqoCheckBox* chkLog = nullptr;
  TqoStrEdit* txtLogFile = nullptr;
  QToolButton* btnLogFile = nullptr;
  QGroupBox* grpSection = nullptr;
  TqoCheckBox* chkPreData = nullptr;
  TqoCheckBox* chkSecData = nullptr;
  TqoCheckBox* chkPostData = nullptr;
  TqoCheckBox* chkSchema = nullptr;
  TqoCheckBox* chkData = nullptr;
  TqoCheckBox* chkGrants = nullptr;
  TqoCheckBox* chkOwner = nullptr;
  TqoCheckBox* chkTablespaces = nullptr;
  TqoCheckBox* chkSecuritylbl = nullptr;
  TqoCheckBox* chkClean = nullptr;
  TqoCheckBox* chkCreateDataBase = nullptr;
  TqoCheckBox* chkTransaction = nullptr;
  TqoCheckBox* chkNoData = nullptr;
  TqoCheckBox* chkTrigger = nullptr;
  TqoCheckBox* chkError = nullptr;
  TqoCheckBox* chkAuthorization = nullptr;
  TqoCheckBox* chkIfexists = nullptr;

  TqoMemo* txtLog = nullptr;

 private:
  void CreateComponents();
  QWidget* CreateSelectPage();
  QWidget* CreateOptionPage();
  void ConnectEvents();
  void SetConnectionCaption();
  void InitVersionControls();
  void LoadOptions();
  void StoreOptions();
  void FindRestoreProgram();
  bool CheckRun();
  void BuildRestoreCommand();
  void Refuse(const QString& Text, QWidget* Page, QWidget* Control);
  int DBVer() const;
  bool IsDirectory() const;
};
