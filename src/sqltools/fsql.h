#pragma once

// The SQL window: the user types SQL and runs it statement by statement on one connection.
// Each result set gets a page of its own, other statements report the rows they affected, the
// server's messages (notices, VACUUM VERBOSE's report) go on a page of their own, a change of the
// catalogs is followed by the connection windows' lists, bind variables are asked for in a grid
// beside the editor, the elapsed time shows on the main
// window's status bar, and on request the plan of the first statement is shown instead. Texts
// run are kept in the SQL history and can be recalled; script files can be opened, saved and
// dropped onto the window; the editor completes names from the catalog.
//
// The window belongs to the main window and chooses its connection itself (its own copy of the
// main window's connection list); it closes when its connection goes. It has no transaction
// handling: statements run in whatever transaction state the connection is in. A statement that
// runs long can be cancelled with Esc.

#include "platform/db/fdtypes.h"
#include "services/qosub_parser.h"
#include "services/qosub_sqlhistory.h"
#include "sqltools/statementrole.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class TFDParam;
class TFDParams;
class TFDQuery;
class TfraData;
class TfraExplan;
class TqoMemo;
class TqoSQLBuildConnect;
class TqoSQLDesigner;
class TqoStringGrid;

// A line that statements leave out at their ends: nothing but blanks, tabs, CR and LF, or a
// remark line (its first word, in any case, is "REM" or "REMARK").
bool IsBlankOrRemarkLine(const QString& Line);

// Removes the empty lines and the remark lines (a first word "REM" or "REMARK") from the front
// and the back of a statement. When its first or last remaining line starts with "select" (in
// any case, after leading blanks), every tab of the statement becomes a blank.
void TrimStatementLines(QStringList& Lines);

// The field type that a bind variable of the type TypeName (as the type column of the bind grid
// shows it; a trailing "[]" is ignored) is converted to. Known tells whether the name is one of
// the types the grid offers; any other name binds as a string.
TFieldType BindTypeToFieldType(const QString& TypeName, bool* Known = nullptr);

// Shapes a bind-variable grid (name, value, type; a header row and one empty row) and sets its
// handlers: the name column is read-only and drawn as a fixed cell; the type column picks from
// TypeNames, which is asked at each drop-down.
void SetUpBindGrid(TqoStringGrid* Grid, std::function<QStringList()> TypeNames);

// The types of Owner's server that a bind variable can take, as the type column lists them.
QStringList BindTypeNames(TfrmObject* Owner, int ObjType);

// Gives Param the value typed in a bind grid, converted by the type chosen there (TypeName as
// the grid's type column shows it; with "[]" the value is an array literal and binds as it
// stands). A value the type cannot read raises Exception.
void SetBindParamValue(TFDParam& Param, const QString& TypeName, const QString& Value);

// Elapsed milliseconds as "hh:mm:ss.zzz".
QString FormatElapsed(qint64 Milliseconds);

class TfrmSQL : public TqoForm {
  Q_OBJECT

 public:
  // A new SQL window for AOwner (any number may be open, also several for one connection).
  static TqoForm* Create(TfrmObject* AOwner);
  // Puts Text into the window's editor and runs it.
  static void ExecuteText(TqoForm* Window, const QString& Text);
  // Puts a statement the server recorded for Role into the editor: while the editor holds it, its
  // plan and its run use the user's rights only after the user agreed, each time.
  void SetRecordedStatement(const QString& Text, const sqltools::TStatementRole& Role);

  explicit TfrmSQL(QWidget* AOwner);
  ~TfrmSQL() override;

  // ---- components ----
  QMenuBar* mnuTool = nullptr;
  QMenu* mnuSQL = nullptr;  // "SQL実行(&O)"
  QToolBar* tolCmd = nullptr;
  QToolBar* tolFile = nullptr;
  QToolButton* btnShowDesign = nullptr;  // pressed: the query builder page is shown
  QToolButton* btnExplan = nullptr;      // pressed: the plan instead of the results
  QWidget* pnlName = nullptr;
  QComboBox* cmbDBName = nullptr;
  QSplitter* splSQL = nullptr;  // editor above, results below
  QWidget* pnlSQL = nullptr;
  // The query builder page above the editor: the designer with its tool bar, and under it the
  // column grid with its own.
  QSplitter* splBuild = nullptr;
  QWidget* pnlBuild = nullptr;
  QSplitter* splDesign = nullptr;
  QWidget* pnlDesign = nullptr;
  QToolBar* tolDesign = nullptr;
  QToolButton* btnSQLType = nullptr;
  TqoSQLDesigner* SQLDesign = nullptr;
  QWidget* pnlColumn = nullptr;
  QToolBar* tolColumn = nullptr;
  QToolButton* btnInsColumn = nullptr;
  QToolButton* btnDelColumn = nullptr;
  QToolButton* btnUpColumn = nullptr;
  QToolButton* btnDownColumn = nullptr;
  TqoStringGrid* grdColumn = nullptr;
  QMenu* popSQLType = nullptr;
  QAction* mnuSQLSelect = nullptr;
  QAction* mnuSQLInsert = nullptr;
  QAction* mnuSQLUpdate = nullptr;
  QAction* mnuSQLDelete = nullptr;
  QAction* mnuSQLCreate = nullptr;
  QMenu* popSQLDesign = nullptr;
  // The editor and the bind-variable grid side by side; the splitter's handle shows with the
  // grid.
  QSplitter* splParam = nullptr;
  TqoMemo* txtSQL = nullptr;
  // Whose rights the plan uses while the editor holds another role's recorded statement.
  QLabel* lblRole = nullptr;
  TqoStringGrid* grdParam = nullptr;
  QTabWidget* pagData = nullptr;
  QWidget* tabData = nullptr;  // "結果"
  TfraData* fraData = nullptr;
  QTabWidget* pagExplan = nullptr;
  QWidget* tabExplan = nullptr;  // "実行計画"
  TfraExplan* fraExplan = nullptr;
  // The work query of code completion and of locating errors.
  TFDQuery* qrySQL = nullptr;

  QAction* actExec = nullptr;
  QAction* actPrev = nullptr;
  QAction* actNext = nullptr;
  QAction* actLog = nullptr;
  QAction* actOpen = nullptr;
  QAction* actSave = nullptr;
  QAction* actExit = nullptr;
  QAction* actInsTable = nullptr;  // "テーブル追加(&I)"
  QAction* actDelTable = nullptr;  // "テーブル削除(&D)"

  // ---- state of the window ----
  // Position in the SQL history of the text in the editor; -1: none.
  int Log() const { return FLog; }
  // The statements of the last run and the frame each one used (the design-time frame or one
  // made for it).
  int SQLCount() const { return FSQLCount; }
  TfraData* DataFrame(int Index) const;
  // Result pages used by the last run.
  int TabCount() const { return FTab; }
  // The page of the server's messages of the last run ("メッセージ", after its result pages) and
  // its text; none while the last run had no messages.
  QWidget* MessagePage() const;
  TqoMemo* txtMessage = nullptr;

  // ---- commands ----
  // Runs the editor's text (the selection alone while the UsePartial option is on): statements
  // end at lines holding only ";", or shows the plan of the first statement while btnExplan is
  // pressed. Sender is none for callers outside the window.
  void actExecExecute(QObject* Sender);
  void actPrevExecute();
  void actNextExecute();
  void actLogExecute();
  void actOpenExecute();
  void actSaveExecute();
  // The plan page instead of the result pages while btnExplan is pressed.
  void btnExplanClick();
  // The connection chosen in cmbDBName becomes the window's owner connection.
  void cmbDBNameSelect();
  // Files dropped on the window: they replace the editor's text, in the order of their names.
  void WMDropFiles(const QStringList& Files);

  // ---- the query builder page (fsql_build.cpp) ----
  // Shows or hides the page; shown, the design is rebuilt from the editor's text.
  void btnShowDesignClick();
  // The statement type chosen from the type menu.
  void mnuSQLTypeClick(TqoSQLType Type);
  // Tables chosen in the table picker go into the design.
  void actInsTableExecute();
  void actDelTableExecute();
  void btnInsColumnClick();
  void btnDelColumnClick();
  void btnUpColumnClick();
  void btnDownColumnClick();
  // Tables and views dragged from the work-space list or a connection's object list.
  bool SQLDesignDragOver(QObject* Source) const;
  void SQLDesignDragDrop(QObject* Source);
  void SQLDesignConnectDblClick(TqoSQLBuildConnect* AConnect);

  // Asked by the connection window before a log-off takes this window with it: unsaved text in
  // the editor asks the user first.
  Q_INVOKABLE bool ConnectionCloseQuery();
  // Ends the reading of every result of the window still being read (its statement is
  // cancelled); the number of rows each had, for the user, or an empty text when none was read.
  QString StopReadingResults();

  // ---- overrides ----
  void DBChange(QObject* Sender) override;
  // The window goes on with Next, its text kept, Next chosen in its connection list.
  void FollowConnection(TfrmObject* Next) override;
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;
  void WMCodeAssist(TMessageEvent& Message) override;

 protected:
  bool FormCloseQuery() override;
  void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* Watched, QEvent* E) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  // What one run of Execute carries from statement to statement.
  struct TRun {
    QStringList Lines;   // the lines being run
    QStringList Buffer;  // the statement collected so far
    int FirstLine = 0;   // its first and last line in Lines
    int LastLine = 0;
    bool NoMoreDialogs = false;       // "以降の結果ダイアログを表示しない" ticked
    bool ContinueAfterError = false;  // "処理を続行する" ticked
    qint64 Elapsed = 0;               // milliseconds of the statements that completed
    bool Failed = false;              // a statement failed
    bool Stopped = false;             // the user stopped it, or a value still has to be typed
    // The server's messages of the run's statements (VACUUM VERBOSE's report, RAISE NOTICE ...),
    // each statement's under its first line.
    QStringList Messages;
    // A statement that changes the catalogs (CREATE, ALTER, DROP, COMMENT, GRANT ...) succeeded:
    // the connection windows' lists follow once the run has ended.
    bool CatalogChanged = false;
  };

  void CreateComponents();
  void CreateActions();
  void CreateLayout();
  // actExec and actSave follow the editor's text.
  void UpdateActions();
  QString ConnectionUserName() const;
  void ShowElapsed(qint64 Milliseconds) const;

  // Execution (fsql_exec.cpp).
  // Records the editor's text in the history when it is to go there (modified, the history on),
  // with the connection it runs on; the editor counts as unmodified from now on. The mark of the
  // entry, to complete it when the run has ended; none when nothing was recorded.
  std::optional<services::TSQLHistoryMark> RecordText();
  // The run of the editor's text (or the plan of its first statement) that Execute makes; how it
  // ended, as the history keeps it.
  QString RunText();
  void ClearPreviousRun();
  QStringList LinesToRun() const;
  QString RunStatements(const QStringList& Lines);
  // True when the plan was shown.
  bool ExplainFirstStatement(const QStringList& Lines);
  // Runs the statement in Run.Buffer; false when the run is to stop.
  bool ExecuteStatement(TRun& Run);
  TfraData* FrameForStatement();
  void OpenResult(TfraData* Frame, const QString& Text);
  // Shows a failed statement's lines and message; true when the run is to go on.
  bool ReportFailure(TRun& Run, const QString& Message);
  // The server's messages of the statement that ran last, taken into Run.
  void TakeMessages(TRun& Run);
  // What the run leaves once it has ended, however it ended: its server messages on the page
  // "メッセージ", and the connection windows' lists read again after a change of the catalogs.
  void EndRun(const TRun& Run);

  // Bind variables (fsql_bind.cpp).
  // Shows the grid for the parameters; ends the operation silently (EAbort) while a value still
  // has to be typed, otherwise gives every parameter its converted value.
  void ApplyBindVariables(TFDParams& Params);
  void SetParamGridVisible(bool Visible);
  QStringList BindTypeList();
  void WriteBackParams(const TFDParams& Params);

  // The query builder page (fsql_build.cpp).
  void CreateBuildPage();
  void UpdateBuildActions();
  // The design rebuilt from the text, when the page is shown.
  void RebuildDesign();
  void SetBuildHeights(int SQLHeight, int BuildHeight, int DesignHeight);
  // The least height of the builder page and of the SQL editor beside it.
  static constexpr int kMinPaneHeight = 60;
  void SwapColumnRows(int Row1, int Row2);

  // History and files (fsql_files.cpp).
  void LoadHistoryEntry();
  void LoadFiles(QStringList Files);
  void SetEditorText(const QString& Text);
  void ResizePlanHeader();

  int FLog = -1;
  QList<QPointer<TfraData>> fraDatas;
  int FSQLCount = 0;
  bool FIsSelect = false;
  int FTab = 0;
  QStringList L_tstrTypLst;
  bool FTypeListBuilt = false;
  bool FShown = false;
  sqltools::TStatementRoleBinding* FRecorded = nullptr;
  QWidget* tabMessage = nullptr;  // made with the first messages, shown only with messages
};
