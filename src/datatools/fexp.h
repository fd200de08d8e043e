#pragma once

#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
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

// The backup window: backs up the database of the chosen connection, chosen schemas or chosen
// tables with the PostgreSQL backup program (pg_dump). The controls become one argument list;
// the program runs without a terminal, its output fills the log page, and the log can be kept
// in a file. No password is passed: the arguments carry -w, so the program takes the password
// from the user's password file or fails.
//
// The window belongs to the main window and chooses its connection itself.
class TfrmExp : public TqoForm {
  Q_OBJECT

 public:
  // Opens the window for AOwner in Mode (0 the whole database, 1 schemas, 2 tables). Schema and
  // Table are line lists paired by line naming the objects to preselect: in mode 1 the schemas,
  // in mode 2 line n of each the schema and name of one table. Only objects the window offers
  // stay selected. When a window with this caption is open it comes to the front and the call
  // ends with a silent abort.
  static void ShowWindow(TfrmObject* AOwner, int Mode, const QString& Schema, const QString& Table);

  explicit TfrmExp(QWidget* AOwner);

  // The statements that fill the available list in mode 1 and mode 2.
  static QString SchemaListSQL(int DBVer, bool IsEDB);
  static QString TableListSQL(int DBVer);

  // The program's arguments for the controls as they stand.
  QStringList DumpArguments() const;
  // The user the backup program connects as.
  QString DumpUser() const;

  void DBChange(QObject* Sender) override;
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;

  // ---- Handlers ----
  // Checks the controls, asks, stores the options and runs the backup.
  void btnExecClick();
  // The selector's choice becomes the owner; the window is renamed and its lists refilled.
  void cmbDBNameChange();
  void cmbRoleNameDropDown();
  // The mode: lists refilled (the hourglass shows meanwhile).
  void rdoModeClick();
  void rdoFormatClick();
  void rdoUserIDClick();
  void chkLogClick();
  // The boxes that exclude one another: data only, schema only and the sections.
  void UpdateExclusions();
  void pagExpChange();
  void btnExpFileClick();
  void btnLogFileClick();
  void btnExpPgmClick();

  // ---- Components ----
  QToolBar* tolCmd = nullptr;
  QAction* btnExec = nullptr;
  QAction* btnExit = nullptr;
  QComboBox* cmbDBName = nullptr;
  QTabWidget* pagExp = nullptr;
  QWidget* tabSelect = nullptr;
  QWidget* tabOption = nullptr;
  QWidget* tabLog = nullptr;

  QLabel* lblExpFile = nullptr;
  TqoStrEdit* txtExpFile = nullptr;
  QToolButton* btnExpFile = nullptr;
  TRadioGroup* rdoMode = nullptr;
  TRadioGroup* rdoFormat = nullptr;
  TqoNumEdit* txtCompres = nullptr;
  QComboBox* cmbEncoding = nullptr;
  TqoComboBox* cmbRoleName = nullptr;
  QWidget* pnlSelect2 = nullptr;
  QLabel* lblSelect = nullptr;
  QLabel* lblAll = nullptr;
  TqoListView* lstSelect = nullptr;
  TqoListView* lstAll = nullptr;

  TqoStrEdit* txtExpPgm = nullptr;
  QToolButton* btnExpPgm = nullptr;
  TRadioGroup* rdoUserID = nullptr;
  TqoStrEdit* txtUserID = nullptr;
  TqoCheckBox* chkLog = nullptr;
  TqoStrEdit* txtLogFile = nullptr;
  QToolButton* btnLogFile = nullptr;
  TqoCheckBox* chkGrants = nullptr;
  TqoCheckBox* chkOwner = nullptr;
  TqoCheckBox* chkTablespaces = nullptr;
  TqoCheckBox* chkUnlogTbl = nullptr;
  TqoCheckBox* chkSecuritylbl = nullptr;
  QGroupBox* grpSection = nullptr;
  TqoCheckBox* chkPreData = nullptr;
  TqoCheckBox* chkSecData = nullptr;
  TqoCheckBox* chkPostData = nullptr;
  TqoCheckBox* chkSchema = nullptr;
  TqoCheckBox* chkData = nullptr;
  TqoCheckBox* chkBlobs = nullptr;
  TqoCheckBox* chkDropDataBase = nullptr;
  TqoCheckBox* chkCreateDataBase = nullptr;
  TqoCheckBox* chkColumnInserts = nullptr;
  TqoCheckBox* chkInserts = nullptr;
  TqoCheckBox* chkDollarQuoting = nullptr;
  TqoCheckBox* chkTrigger = nullptr;
  TqoCheckBox* chkOid = nullptr;
  TqoCheckBox* chkAuthorization = nullptr;
  TqoCheckBox* chkQuote = nullptr;
  TqoCheckBox* chkSerializable = nullptr;
  TqoCheckBox* chkIfexists = nullptr;
  TqoNumEdit* txtTimeOut = nullptr;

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
  void FindDumpProgram();
  // The checks of a run: false after a message.
  bool CheckRun();
  void BuildDumpCommand();
  // Shows the warning, then activates Page and focuses Control.
  void Refuse(const QString& Text, QWidget* Page, QWidget* Control);
  int DBVer() const;
  bool IsPlain() const;
  bool IsDirectory() const;
  bool ListMode() const;
};
