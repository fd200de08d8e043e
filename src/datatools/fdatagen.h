#pragma once

// The test-data generator: a modal window that fills one table of a connection with generated
// rows. For every column it keeps a settings record (the kind of value and its parameters, see
// fdatagen_params.h), edited in the settings panel under the column list and kept in a settings
// file between openings. A run inserts a given number of rows, inserts child rows for every row
// of a parent table, or updates the rows a condition chooses; it sends new rows many to a
// statement, commits in batches, names the rows the server refuses in its log, and stops on Esc. A
// test runs the same generation on a throw-away copy of the table and shows the rows it made.
//
// Sources: the window and its layout (fdatagen.cpp), the column list, the settings panel and
// the input check (fdatagen_columns.cpp, fdatagen_panel.cpp), the settings file
// (fdatagen_file.cpp), the values (fdatagen_values.cpp) and the statements and runs
// (fdatagen_run.cpp).

#include "datatools/fdatagen_file.h"
#include "datatools/fdatagen_params.h"
#include "datatools/fdatagen_sequences.h"
#include "datatools/fdatagen_values.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QDateEdit;
class QEventLoop;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QScrollBar;
class QStackedWidget;
class QTabWidget;
class QTimeEdit;
class QToolBar;
class QToolButton;
class TDataSet;
class TFDQuery;
class TfraData;
class TfrmObject;
class TqoCheckBox;
class TqoComboBox;
class TqoListItem;
class TqoListView;
class TqoMemo;
class TqoNumEdit;
class TqoRadioButton;
class TqoStatusBar;
class TqoStrEdit;
class TqoStringGrid;

// The column query of the generator for a server version: the columns of the table bound to
// ":SCHEMA" and ":TBLNAME" in column order (name, bare type, full type, NOT NULL, DEFAULT, type
// modifier, whether the server makes the value itself), dropped columns left out.
QString DataGenColumnSQL(int DBVer);

// The default kind of a NOT NULL or key column of a type the generator makes no values of, for a
// server version: a random UUID made by the server, one of true and false, one of an enum's
// labels, or a JSON object of a drawn number and text; other columns are left unset.
void OtherTypeDefault(TColParams& Column, int DBVer, bool KeyColumn);

class TfrmDataGenerate : public TqoForm {
  Q_OBJECT

 public:
  // Opens the window for the table (or view) ObjectName of schema Schema and returns; the window
  // is freed when it closes (or with its connection window). A catalog query that fails ends the
  // opening: the error reaches the caller and no window is shown.
  static void ShowWindow(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName);

  TfrmDataGenerate(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName);
  ~TfrmDataGenerate() override;

  // The opening before the window is shown: queries bound to the owner's connection, the
  // columns, keys and parent table read from the catalog, the template lists filled.
  void Prepare();

  // ---- Components ----
  QToolBar* tolCmd = nullptr;
  QToolButton* btnExec = nullptr;
  QToolButton* btnTest = nullptr;
  QToolButton* btnExit = nullptr;
  QWidget* pnlName = nullptr;
  TqoComboBox* cmbSchema = nullptr;
  TqoStrEdit* txtName = nullptr;
  QTabWidget* pagGenerate = nullptr;
  QWidget* tabOption = nullptr;
  QWidget* tabLog = nullptr;
  QGroupBox* grpOption = nullptr;
  TqoRadioButton* rdoNormal = nullptr;
  QLabel* lblCount = nullptr;
  TqoNumEdit* txtCount = nullptr;
  TqoRadioButton* rdoMaster = nullptr;
  QLabel* lblMasterTable = nullptr;
  TqoComboBox* cmbMasterSchema = nullptr;
  TqoComboBox* cmbMasterTable = nullptr;
  QLabel* lblCountPer = nullptr;
  TqoNumEdit* txtCountFrom = nullptr;
  QLabel* lblCountTo = nullptr;
  TqoNumEdit* txtCountTo = nullptr;
  TqoRadioButton* rdoUpdate = nullptr;
  QLabel* lblWhere = nullptr;
  QPlainTextEdit* txtWhere = nullptr;
  QLabel* lblWhereNote1 = nullptr;
  QLabel* lblWhereNote2 = nullptr;
  TqoListView* lstColumn = nullptr;
  // The settings panel of the selected column.
  QWidget* pnlBottom = nullptr;
  QLabel* lblSetType = nullptr;
  TqoComboBox* cmbSetType = nullptr;
  QLabel* lblNull = nullptr;
  TqoNumEdit* txtNull = nullptr;
  QScrollBar* updNull = nullptr;  // the up-down of the NULL share, 0 to 100
  QStackedWidget* pagSetType = nullptr;
  QWidget* tabNone = nullptr;
  QWidget* tabNumber = nullptr;
  QLabel* lblNumFrom = nullptr;
  TqoNumEdit* txtNumFrom = nullptr;
  QLabel* lblNumTo = nullptr;
  TqoNumEdit* txtNumTo = nullptr;
  QLabel* lblMarume = nullptr;
  TqoNumEdit* txtMarume = nullptr;
  TqoCheckBox* chkZeros = nullptr;
  TqoCheckBox* chkPrefix = nullptr;
  TqoStrEdit* txtPrefix = nullptr;
  QWidget* tabStr = nullptr;
  QLabel* lblStrType = nullptr;
  TqoComboBox* cmbStrType = nullptr;
  TqoCheckBox* chkStrFull = nullptr;
  QLabel* lblStrDigit = nullptr;
  TqoNumEdit* txtStrDigit = nullptr;
  QWidget* tabDate = nullptr;
  QDateEdit* dtpFromDate = nullptr;
  QLabel* lblToDate = nullptr;
  QDateEdit* dtpToDate = nullptr;
  QWidget* tabTime = nullptr;
  QTimeEdit* dtpFromTime = nullptr;
  QLabel* lblToTime = nullptr;
  QTimeEdit* dtpToTime = nullptr;
  QWidget* tabDtTm = nullptr;
  QDateEdit* dtpFromDt = nullptr;
  QTimeEdit* dtpFromTm = nullptr;
  QLabel* lblToDtTm = nullptr;
  QDateEdit* dtpToDt = nullptr;
  QTimeEdit* dtpToTm = nullptr;
  QWidget* tabIn = nullptr;
  TqoStringGrid* grdIn = nullptr;
  QWidget* tabVariable = nullptr;
  TqoMemo* txtVariable = nullptr;
  QWidget* tabTemplate = nullptr;
  TqoComboBox* cmbTemplate1 = nullptr;
  TqoComboBox* cmbTemplate2 = nullptr;
  TqoStrEdit* txtTemplateSep = nullptr;
  QWidget* tabLinkColumn = nullptr;
  TqoComboBox* cmbLinkOwner = nullptr;
  TqoComboBox* cmbLinkTable = nullptr;
  TqoComboBox* cmbLinkColumn = nullptr;
  QWidget* tabMasterColumn = nullptr;
  TqoComboBox* cmbColumn = nullptr;  // the parent table's columns
  // The results page.
  TqoMemo* txtLog = nullptr;
  TfraData* fraData = nullptr;  // the rows of the last test
  TqoStatusBar* stsDatagen = nullptr;
  // Queries on the owner's main connection.
  TFDQuery* qryColumn = nullptr;
  TFDQuery* qryMaster = nullptr;
  TFDQuery* qryConst1 = nullptr;
  TFDQuery* qryExec = nullptr;
  TFDQuery* qryUpdRec = nullptr;
  TFDQuery* qryGetCharSet = nullptr;

  // ---- State ----
  TfrmObject* FOwner = nullptr;
  // One settings record per column of the table, in column order. Item i of the column list
  // carries the index of its record as its state index.
  std::vector<TColParams> ColParams;
  QStringList FPrimary;      // primary-key columns, in key order
  QStringList FUnique;       // columns of the unique constraints
  QStringList FForeign1;     // the referencing column of the foreign key the parent mode follows
  QStringList FForeign2;     // the column it references
  QList<QStringList> FKeys;  // the columns of the primary key and of each unique constraint
  // Set while the panel is filled from a record, so that its change events write nothing back.
  bool FChanging = false;
  bool IsSJIS = false;
  // The random source of every value; a test may seed it.
  TDataGenRandom Rand;
  // One query per linked table, built when a run or test starts.
  std::vector<std::unique_ptr<TFDQuery>> FLinkQuery;
  std::vector<int> FLinkQueryTag;  // per link query: 1 once it has been found empty

  // ---- Columns and settings (fdatagen_columns.cpp, fdatagen_panel.cpp) ----
  void SetCatalogQueries();
  void LoadColumns();
  void SetDefaultSettings();
  // The record of a list item, and of the selected item (-1: none).
  int RecordOf(const TqoListItem* Item) const;
  int SelectedRecord() const;
  // The column belongs to the primary key or a unique constraint.
  bool IsKeyColumn(const TColParams& Column) const;
  // The kind a record has in the mode checked now: a parent-table value outside the parent mode
  // counts as 未指定.
  TSetType EffectiveKind(const TColParams& Column) const;
  void lstColumnSelectItem();
  void cmbSetTypeSelect();
  void ShowColumnSetting();
  void StoreColumnSetting();
  // Refreshes every item, last to first, through the panel; the first ends up selected.
  void RefreshAllColumns();
  // Checks the settings before a run or a test; shows the refusal and aborts.
  void InputCheck();
  void LoadSettingFile();
  void SaveSettingFile();
  TDataGenOptions CurrentOptions() const;
  void ApplyOptions(const TDataGenOptions& Options);

  // ---- Window events (fdatagen.cpp) ----
  void FormShow();
  void FormActivate();
  // The mode radio buttons.
  void rdoNormalClick();
  void cmbMasterSchemaDropDown();
  void cmbMasterTableDropDown();
  void cmbMasterTableSelect();
  void btnExecClick();
  void btnTestClick();
  void btnExitClick();
  // 0 normal, 1 parent table, 2 update.
  int Mode() const;

  // ---- Statements and runs (fdatagen_run.cpp) ----
  // The statements of a run, into Target instead of the table when given; StandIns, when
  // given, stands in for the sequences of the fixed values (a test).
  QString MakeInsertSQL(const QString& Target = QString(), TSequenceStandIns* StandIns = nullptr);
  QString MakeUpdateSQL(const QString& Target = QString(), TSequenceStandIns* StandIns = nullptr);
  // The INSERT of a batch of Rows new rows: the values of each column that takes one come as one
  // text array (":B0", ":B1", ... in column order), the fixed values are evaluated per row.
  QString MakeBatchInsertSQL(int Rows) const;
  void GenerateNormal();
  void GenerateMaster();
  void GenerateUpdate();
  // The values of one row, made before it is sent: for each column that takes a value (neither
  // unset nor a fixed value; in the update mode no key column), in column order, the value as
  // the server reads it; none for NULL. Row numbers the sequences (within its parent in the
  // parent mode), RunRow the row in the whole run.
  using TRowValues = std::vector<std::optional<QString>>;
  TRowValues RowValues(int Row, int RunRow);
  // In the parent mode a key column whose key does not hold the reference to the parent is
  // numbered over the whole run: numbered within each parent its values would repeat.
  bool CountsOverTheRun(const TColParams& Column) const;
  // The values of a row into the single-row statement's parameters of Query (":COL<record>").
  void BindRow(TFDQuery* Query, const TRowValues& Values) const;
  void SetParamValues(int Row, int RunRow = -1);
  void CreateLinkQueries();
  void MoveLinkQueries();
  void FreeLinkQueries();
  // The rows of the last run that went in and were not rolled back.
  int SuccessCount() const { return FSuccess; }

  void LoadWindowSettings() override;
  void SaveWindowSettings() override;

 protected:
  void FormClose(TCloseAction& Action) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void CreateComponents();
  QWidget* CreateOptionGroup();
  QWidget* CreateSettingsPanel();
  void CreateSettingPages();
  void ConnectEvents();
  // Panel helpers (fdatagen_panel.cpp).
  void ResetPanel();
  void ShowRecord(const TColParams& Column);
  void PanelChanged();
  void UpdateStrControls();
  void txtNullChange();
  void grdInSetEditText(int ACol, int ARow);
  void cmbLinkOwnerDropDown();
  void cmbLinkTableDropDown();
  void cmbLinkColumnDropDown();
  void ItemTexts(TqoListItem* Item, const TColParams& Column);
  // Refusal of the input check: message, options page, focus, then the silent abort.
  [[noreturn]] void Refuse(const QString& Message, QWidget* Focus, int Record = -1);
  void CheckFixedValue(const QStringList& Lines);
  // Run helpers (fdatagen_run.cpp).
  struct TRun;
  struct TRowData;
  // How the sending of a batch ended: its rows are in (or those that failed were let pass), the
  // user answered No to a failed row, or the user stopped the run.
  enum class TBatchEnd { Sent, Ended, Stopped };
  void BeginRun(TRun& Run, const QString& Sql);
  // Opens the run's transaction unless it is open.
  void OpenRunTransaction(TRun& Run);
  // Makes the values of the next new row into the pending batch; false when they could not be
  // made and the user wants no more.
  bool MakeRow(TRun& Run, int Row);
  // The most rows the next batch may take.
  int BatchRoom(const TRun& Run) const;
  TBatchEnd SendBatch(TRun& Run);
  // Sends one row alone with the single-row statement (qryExec); false when the run is to end.
  bool RunRow(TRun& Run, const TRowData& Data);
  // Logs the row that failed and why, and asks whether to go on; false when not.
  bool RowFailed(TRun& Run, const QString& Row, const QString& Message);
  QString RowDescription(const TRowData& Data) const;
  // A failure that is no row's own: the connection lost, or the transaction the rows go into
  // failed. Every further row would fail with it.
  bool CannotGoOn() const;
  // The log line of the rows sent so far at a commit point: committed, or waiting for the
  // user's COMMIT inside the user's transaction.
  QString UnitLine(const TRun& Run) const;
  void CommitIfDue(TRun& Run);
  void EndRun(TRun& Run, bool Stopped);
  // The last lines of every run's log (the errors let pass, rows left waiting for the user's
  // COMMIT, the end line), the status text and the link queries given up.
  void FinishRun(TRun& Run);
  // After a failure that ends a run: its Message, what the failure cost (the rows not committed,
  // rolled back or lost with the connection) and the end in the log, its transaction rolled back
  // where the connection still stands. A failure of the rollback itself gives way to the failure
  // being reported.
  void AbandonRun(TRun& Run, const QString& Message) noexcept;
  void Log(const QString& Line);
  void LogError(const QString& Message);
  // Writes the lines gathered during a run into the log.
  void FlushLog();
  // Gathers the log's lines from now on (a run), or writes each at once again.
  void GatherLog(bool Gather);
  QString KeyList() const;
  QString UpdateKeyCondition(TDataSet* Keys) const;
  QString ParentValueText(const TColParams& Column, bool& IsNull) const;
  void RunTest(const QString& Copy);
  // Shows the rows of the table Target (schema-qualified, quoted) on the results page.
  void ShowTestResult(const QString& Target);

  QString FSchema;
  QString FObjectName;
  bool FActivated = false;
  int FSuccess = 0;
  bool FLogGathering = false;
  QStringList FLogPending;
  QElapsedTimer FLogWritten;
};
