#pragma once

#include "datatools/pgprogramform.h"

#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QTabWidget;
class QToolButton;
class TfrmObject;
class TqoCheckBox;
class TqoListView;
class TqoNumEdit;
class TqoStrEdit;

// The backup window: backs up the database of the chosen connection, chosen schemas or chosen
// tables with the PostgreSQL backup program (pg_dump). The controls become one argument list;
// the program runs without a terminal, its output fills the log page, and the log can be kept
// in a file. No password is passed: the arguments carry -w, so the program takes the password
// from the user's password file or fails.
//
// The window belongs to the main window and chooses its connection itself.
class TfrmExp : public TfrmPgProgram {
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

  // The program's arguments for the controls as they stand; Output is where the program
  // writes (empty: the output the window names).
  QStringList DumpArguments(const QString& Output = QString()) const;

  // ---- Handlers ----
  // Checks the controls, asks, stores the options and runs the backup.
  void btnExecClick() override;
  // The selector's choice becomes the owner; the window is renamed and its lists refilled.
  void cmbDBNameChange() override;
  // The mode: lists refilled (the hourglass shows meanwhile).
  void rdoModeClick() override;
  void rdoFormatClick() override;
  void UpdateExclusions() override;
  void pagExpChange() { ShowKeptLog(); }
  void btnExpFileClick();
  void btnExpPgmClick() { ChooseProgram(); }

  // ---- Components ----
  QTabWidget* pagExp = nullptr;

  QLabel* lblExpFile = nullptr;
  TqoStrEdit* txtExpFile = nullptr;
  QToolButton* btnExpFile = nullptr;
  TqoNumEdit* txtCompres = nullptr;
  QComboBox* cmbEncoding = nullptr;
  QWidget* pnlSelect2 = nullptr;
  QLabel* lblSelect = nullptr;
  QLabel* lblAll = nullptr;
  TqoListView* lstSelect = nullptr;
  TqoListView* lstAll = nullptr;

  TqoStrEdit* txtExpPgm = nullptr;
  QToolButton* btnExpPgm = nullptr;
  TqoCheckBox* chkUnlogTbl = nullptr;
  TqoCheckBox* chkBlobs = nullptr;
  TqoCheckBox* chkDropDataBase = nullptr;
  TqoCheckBox* chkColumnInserts = nullptr;
  TqoCheckBox* chkInserts = nullptr;
  TqoCheckBox* chkDollarQuoting = nullptr;
  TqoCheckBox* chkOid = nullptr;
  TqoCheckBox* chkQuote = nullptr;
  TqoCheckBox* chkSerializable = nullptr;
  TqoNumEdit* txtTimeOut = nullptr;

 private:
  void CreateComponents();
  QWidget* CreateSelectPage();
  QWidget* CreateOptionPage();
  void ConnectEvents();
  void InitVersionControls();
  void LoadOptions();
  void StoreOptions();
  void FindDumpProgram() { ProposeProgram(); }
  // The checks of a run: false after a message.
  bool CheckRun();
  void BuildDumpCommand();
  bool IsPlain() const;
  bool IsDirectory() const;
  bool ListMode() const;
};
