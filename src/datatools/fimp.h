#pragma once

#include "datatools/fimp_copy.h"
#include "datatools/pgprogramform.h"

#include <QList>
#include <QSet>

#include <QString>
#include <QStringList>
#include <optional>

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;
class TfrmObject;
class TqoCheckBox;
class TqoComboBox;
class TqoListView;
class TqoNumEdit;
class TqoStrEdit;

// The restore window: restores a backup into the database of the chosen connection with the
// PostgreSQL restore program (pg_restore): the whole backup, or chosen schemas or tables, one run
// of the program per list entry. Like the backup window it turns its controls into arguments,
// passes no password (-w: the user's password file), shows the program's output in its log page
// and can keep the log in a file.
//
// The window belongs to the main window and chooses its connection itself.
class TfrmImp : public TfrmPgProgram {
  Q_OBJECT

 public:
  // Opens the window for AOwner. When a window with this caption is open it comes to the front
  // and the call ends with a silent abort.
  static void ShowWindow(TfrmObject* AOwner);

  explicit TfrmImp(QWidget* AOwner);

  // The arguments shared by every run, and the input argument that ends each of them.
  QStringList CommonArguments() const;
  QString InputArgument() const;
  // The argument lists of one restore, one per run: one list in mode 0, one per list entry in
  // modes 1 and 2.
  QList<QStringList> RunArguments() const;
  // The arguments that list what a run for Schema (and Table) would restore from the input
  // (pg_restore -l with the same choice of objects and contents); empty names for mode 0.
  QStringList ListArguments(const QString& Schema, const QString& Table) const;

  // The input is a backup in the plain format, an SQL script that pg_restore cannot read: the
  // window runs it with psql instead.
  bool IsScriptInput() const;
  // psql beside the restore program.
  QString ScriptProgram() const;
  // psql's arguments for File, a part of the plain-format input, run in Database (the text of
  // --dbname): it stops at the first error, reads no settings file of the user's, and runs in
  // one transaction when "単一トランザクション" says so. Restricted: it first reads "\restrict"
  // and a key of the run's own from its standard input, so that no meta-command of the file runs
  // (a backup is anybody's text, and a line such as "\! command" would run on this computer with
  // the user's rights); the key is never on its command line, which every local user can read.
  QStringList ScriptArguments(bool Restricted, const QString& Database, const QString& File) const;

  // ---- Handlers ----
  // Checks the controls, asks, stores the options and runs the restore.
  void btnExecClick() override;
  void cmbDBNameChange() override;
  void cmbSchemaDropDown();
  void rdoModeClick() override;
  void rdoFormatClick() override;
  void txtJobNoChange();
  void chkTransactionClick();
  void UpdateExclusions() override;
  // "追加": the typed or picked schema (and table) joins the list once.
  void btnAddClick();
  // "取消": the selected entries leave the list.
  void btnCancelClick();
  void pagImpChange() { ShowKeptLog(); }
  void btnImpFileClick();
  void btnImpPgmClick() { ChooseProgram(); }

  // ---- Components ----
  QTabWidget* pagImp = nullptr;

  QLabel* lblImpFile = nullptr;
  TqoStrEdit* txtImpFile = nullptr;
  QToolButton* btnImpFile = nullptr;
  TqoNumEdit* txtJobNo = nullptr;
  QGroupBox* grpSchema = nullptr;
  TqoComboBox* cmbSchema = nullptr;
  QLabel* lblFromTable = nullptr;
  TqoStrEdit* txtFromTable = nullptr;
  QPushButton* btnAdd = nullptr;
  QPushButton* btnCancel = nullptr;
  TqoListView* lstSchema = nullptr;

  TqoStrEdit* txtImpPgm = nullptr;
  QToolButton* btnImpPgm = nullptr;
  TqoCheckBox* chkClean = nullptr;
  TqoCheckBox* chkTransaction = nullptr;
  TqoCheckBox* chkNoData = nullptr;
  TqoCheckBox* chkError = nullptr;

 private:
  void CreateComponents();
  QWidget* CreateSelectPage();
  QWidget* CreateOptionPage();
  void ConnectEvents();
  void InitVersionControls();
  void LoadOptions();
  void StoreOptions();
  void FindRestoreProgram() { ProposeProgram(); }
  bool CheckRun();
  // The checks of a plain-format input: its restore takes none of pg_restore's choices.
  bool CheckScriptRun();
  void BuildRestoreCommand();
  void BuildScriptCommand();
  // The psql that runs a plain-format input can keep its meta-commands from running: known
  // when a run is confirmed.
  bool FScriptRestricted = false;
  // The head of a plain-format input as the checks read it: the database it makes, if any.
  restore::TScriptHead FScriptHead;
  // What the database holds before a run that the restore's items name without making it (a
  // schema that was there, an extension made "IF NOT EXISTS"), as "KIND name"; the run's account
  // then does not name them as made.
  QSet<QString> ExistingItems(bool NewDatabase) const;
  // What the user chose when the tables a restore loads already hold rows.
  struct TRunChoice {
    bool Clean = false;
    bool StopOnError = false;
  };
  // Before a restore whose listing (pg_restore -l, every run's) loads rows into tables the
  // database holds with rows in them (the leftovers of a stopped restore, or a finished one):
  // pg_restore goes on past the errors of the objects that are there and adds the rows a second
  // time. The user is asked first: clean first, stop at the first error or not restore; for
  // data only, whether to add the rows. Empty when the restore goes on (as Choice says); else why
  // it does not.
  QString AskAboutHeldRows(const QStringList& Listing, bool DataOnly, TRunChoice& Choice);
  // The numbers Sql selects (one row per table that holds rows); none when a table it reads is
  // locked by another session.
  std::optional<QList<int>> HeldRows(const QString& Sql) const;
  // The entries of the list as the messages name them ("schema" or "schema.table"); one empty
  // name in mode 0.
  QStringList Targets() const;
  bool IsDirectory() const;
};
