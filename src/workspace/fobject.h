#pragma once

#include "platform/db/conninfo.h"
#include "services/qosub_objtype.h"
#include "workspace/fmain.h"
#include "workspace/taskbar.h"

#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QCloseEvent;
class QIODevice;
class QKeyEvent;
class QLabel;
class QMdiSubWindow;
class QMenu;
class QSplitter;
class QTimer;
class QToolButton;
class TExcelApplication;
class TFDConnection;
class TFDQuery;
class TqoComboBox;
class TqoForm;
class TqoListItem;
class TqoListView;
class TqoTreeNode;
class TqoTreeView;

// The connection window: one multiple-document window per open database connection. It owns
// the connection, learns the server facts the rest of the program branches on, shows the object
// tree and the object list, and is the connection context of every object window working for
// it: their queries run on its main connection and they call its services.
class TfrmObject : public QWidget, public TExitWindow {
  Q_OBJECT

 public:
  // Connects to the server and registers the window in the main window (its connection list,
  // the window messages, its task button). AOwner is the main window; SID is the database name,
  // or a connection string or URI whose settings take precedence over the other values; Tls the
  // TLS settings (empty: libpq's). A failed connection raises the layer's error unchanged; a
  // connection time-out shows its own message and ends in a silent abort. Whatever fails,
  // nothing of the window is left behind.
  TfrmObject(QWidget* AOwner, const QString& Host, const QString& Port, const QString& SID,
             const QString& Schema, const QString& UserID, const QString& Password,
             const fd::TTlsSettings& Tls = {});
  ~TfrmObject() override;

  // ---- Components ----
  // The main connection: catalog reads, DDL and the queries of the windows working for this one.
  TFDConnection* dbsMain = nullptr;
  // Background connections of the procedure debugger. They get the main connection's
  // parameters once it has connected and are opened by whoever needs them.
  TFDConnection* dbsBG = nullptr;
  TFDConnection* dbsBG2 = nullptr;
  // Closed with the window; nothing else uses it.
  TFDConnection* dbsTrace = nullptr;
  // The one shared query of ExecuteSQL and OpenSQL.
  TFDQuery* qryExec = nullptr;
  // The object list's query and its type lookup; qryObject also sends the closing ROLLBACK.
  TFDQuery* qryObject = nullptr;
  TFDQuery* qryObject2 = nullptr;
  TFDQuery* qryKeepAlive = nullptr;
  TFDQuery* qryExecBG = nullptr;  // on dbsBG
  TFDQuery* qrySQL1 = nullptr;    // on dbsBG
  TFDQuery* qrySQL2 = nullptr;    // on dbsBG
  TFDQuery* qryExecTrace = nullptr;
  QTimer* tmrKeepAlive = nullptr;

  // The tree half: its tool bar above the tree.
  QWidget* pnlTree = nullptr;
  QWidget* pnlTool = nullptr;
  QToolButton* btnTree1 = nullptr;  // schemas, then kinds
  QToolButton* btnTree2 = nullptr;  // kinds, then schemas
  QToolButton* btnLevel0 = nullptr;
  QToolButton* btnLevel1 = nullptr;
  QWidget* pnlName = nullptr;
  QLabel* lblOwner = nullptr;
  TqoComboBox* cmbTree = nullptr;  // schema display mode: all, login schema, the configured list
  TqoTreeView* lstTree = nullptr;
  QMenu* popTree = nullptr;
  QSplitter* spl1 = nullptr;
  // The list half: the find panel above the object list.
  QWidget* pnlObject = nullptr;
  QWidget* pnlFind = nullptr;
  QToolButton* btnWhere = nullptr;
  QToolButton* btnGrep = nullptr;
  TqoComboBox* cmbFind = nullptr;
  TqoListView* lstObject = nullptr;
  // The window's menu "オブジェクトリスト(&O)".
  QMenu* mnuTool = nullptr;

  // ---- Facts of the connection ----
  // The database name given at log-on.
  QString DBName;
  // Server version: major × 10000 + minor × 100 + patch; 999999 when it cannot be read, 0 when
  // "SELECT version()" failed.
  int DBVer = 0;
  // The server is EnterpriseDB Advanced Server.
  bool g_bPostgresPlus = false;
  // The server's version text contains "linux".
  bool g_Linux_Ver = false;
  // The backend process id of the main connection; -1 when it cannot be read.
  int MYSID = 0;
  // Schema display mode of the tree: 0 all schemas, 1 the login schema, 2 the configured list.
  int Disp = 0;
  // The object kind the list shows: its type keyword, or "%" for all kinds.
  QString g_TreeDispState;
  // The column browser of this connection; none until it is opened.
  QPointer<QWidget> FieldWindow;
  // Declared for the windows that read them; never set.
  int DBVerEx = 0;
  bool DBAMODE = false;

  // The connection text (user " @ " database "/" server ":" port) from the parameters "Server",
  // "Database", "MetaDefSchema", "Port", "User_Name" and "Password" of dbsMain: the text of
  // this window's entry in the main window's connection list.
  QString ConnectionText() const;
  // The sub-window holding the form in the main window's area; none outside it.
  QMdiSubWindow* MdiWindow() const;
  TTaskButton* TaskButton() const { return FTaskButton.data(); }

  // The backend process id through OpenSQL: 0 without a row, -1 when the statement fails.
  int GetMySID();
  // The comment of one object by object-type code and OID, read on dbsBG; '' for a code without
  // a catalog.
  QString GetObjComment(int i_nObjType, int i_nOid);

  // Window state, size and tree width under GUI\OBJECT.
  void LoadWindowState();
  void SaveWindowState();
  // The find panel and the whole-row selection of the list follow the options Find and
  // RowSelect.
  void ApplyListOptions();

  // The exit: asks the windows this one owns, last first; the first refusal ends the asking. A
  // log-off or a close of this window then asks the windows that follow it and about the changes
  // its transaction holds; the exit asks about those once every window has agreed.
  bool CloseQuery() override;
  // The connection's transaction holds changes (the server says so): asks, naming the connection,
  // whether to commit them (at once), roll them back (the close does) or keep the window open.
  // Nothing is asked without changes. True when the window may close.
  bool TransactionCloseQuery();
  bool IsConnectionWindow() const override { return true; }

  // ---- Object tree and object list (fobject_tree.cpp, fobject_list.cpp) ----

  // Rebuilds the tree: the database, its schemas and the kinds the options and the server show,
  // in the order of the tree buttons, filtered by Disp. The list does not follow.
  void ShowTree();
  // Rebuilds the object list for the selected tree node. IsGrep leaves the find box out of the
  // name filter and its history untouched (the full-text search).
  void ShowObject(bool IsGrep);

  // ---- Connection services ----
  // None of them starts, commits or rolls back a transaction: a statement runs inside whatever
  // transaction the caller holds on dbsMain. Database errors reach the caller unchanged.

  // One statement; its ":name" parameters take the values of ParamData in the order of their
  // first appearance, each bound as text. A statement the layer classifies as a query is
  // opened, any other executed; the shared query is closed afterwards.
  void ExecuteSQL(const QString& SQLText, const QStringList& ParamData);
  // One statement sent as it is: a colon is no parameter marker. Like every statement the
  // program composes, it goes as one statement only: a text holding a second one is refused
  // by the server and nothing of it runs.
  void ExecuteSQL(const QString& SQLText);
  // A script of generated lines: statements end at lines whose trimmed text is ";", and each
  // goes as one statement (ExecuteSQL above). With IgnoreError a failing statement is skipped,
  // otherwise its error ends the script.
  void ExecuteSQL(const QStringList& SQLText, bool IgnoreError);
  // Opens the shared query and returns it. It stays open until the caller closes it or the
  // window's next ExecuteSQL or OpenSQL reuses it.
  TFDQuery* OpenSQL(const QString& SQLText, const QStringList& ParamData);
  TFDQuery* OpenSQL(const QString& SQLText);

  // Pick lists: each clears ListData, then adds one line per row.
  void GetUser(QStringList& ListData, bool AddPublic);  // log-in roles, then "public"
  void GetRole(QStringList& ListData);                  // roles that cannot log in
  void GetTBS(QStringList& ListData);
  void GetDBLink(QStringList& ListData);  // EnterpriseDB Advanced Server only
  // The names of one kind ("TABLE", "FUNCTION", ...) in one schema; blank means "%", which
  // matches only a schema of that very name.
  void GetObject(QStringList& ListData, const QString& Schema, const QString& ObjectType);
  // The data-type pick list of the column grids: built-in forms first, then user-defined types.
  void GetDataType(QStringList& ListData, int ObjType);
  // The schema names: ObjList gives the object tree's form (temporary schemas folded into
  // "pg_temp" and "pg_toast_temp"), otherwise the pick-list form.
  void GetSchemaInfo(QStringList& ListData, bool ObjList);
  // S1 when DBVer is at least Version, else S2.
  QString VerStr(int Version, const QString& S1, const QString& S2) const;

  // The keep-alive tick: "SELECT 1 " on qryKeepAlive; later periods are the option in seconds
  // (0 stops the timer). A failure reaches the caller once; then the keep-alive rests until a
  // statement on dbsMain has succeeded again.
  void tmrKeepAliveTimer();

  // ---- Opening and scripting objects; scripts kept before and after a change ----
  // (fobject_script.cpp, fobject_savesource.cpp)

  // Opens the editor of an object by its object-type code (a partition opens its table or
  // index). Null for a kind without an editor, and when the editor cannot be created: the
  // silent abort of an editor that is open already gives nullptr quietly; any other failure is
  // shown to the user once and gives nullptr.
  // ShowRefObject is accepted and not used.
  TqoForm* OpenObject(int ObjectType, const QString& Schema, const QString& ObjectName,
                      TOpenMode OpenMode, bool ShowRefObject, int DefTopRecord, int p_intOID,
                      const QString& p_strTblNm);
  // Appends the object's DDL to Stream through the script constructor of its editor class,
  // without showing a window (UTF-16 for a QBuffer, otherwise in the text-file encoding of the
  // options, without a byte-order mark). NewSchema and NewObjectName (empty: the object's own)
  // reach tables, views and materialized views only. Never throws: a script that cannot be made
  // leaves what was written before the failure and gives false; a kind without a script writes
  // nothing and gives true.
  bool OutputScript(int ObjectType, const QString& Schema, const QString& ObjectName,
                    QIODevice& Stream, const QString& NewSchema, const QString& NewObjectName,
                    int p_intOID, const QString& p_strTblNm);
  // Appends the statements that rebuild the privileges in the catalogs to Stream, each a line
  // followed by a line ";", in the text-file encoding of the options without a byte-order mark:
  // starting from the kind's default privileges for the owner, what the object lacks of them is
  // revoked and what it holds beyond them is granted (grant options and the privileges of
  // table columns included); an object without an access list holds its default and writes
  // nothing.
  //   intMode 1: the object Schema.ObjectName of the kind keyword strObjCls; strOid is the
  //              object id of a procedure, function or aggregate. Kinds without privileges of
  //              their own here write nothing.
  //   intMode 2: every object privilege of the role named in Schema (ObjectName unused).
  //   intMode 3: the tablespace named in ObjectName (Schema unused).
  // A database error travels to the caller with nothing written.
  void OutputGrant(const QString& Schema, const QString& ObjectName, QIODevice& Stream, int intMode,
                   const QString& strObjCls, const QString& strOid);
  // Keep the object's current script as a file when the option of the side is on: below the
  // side's folder, a folder per schema and object kind. The editors call SaveBeforeSource
  // before their transaction and SaveAfterSource after the commit. p_intOID picks the overload
  // of a routine (-1 otherwise); p_strTblNm names the table of a table-bound object. Errors of
  // the name-table query, the folder and the file travel to the caller.
  void SaveBeforeSource(const QString& Schema, const QString& ObjectName, int ObjectType,
                        int p_intOID, const QString& p_strTblNm);
  void SaveAfterSource(const QString& Schema, const QString& ObjectName, int ObjectType,
                       int p_intOID, const QString& p_strTblNm);

 private:
  struct TSaveSourceSide;
  void SaveSource(const TSaveSourceSide& Side, const QString& Schema, const QString& ObjectName,
                  int ObjectType, int p_intOID, const QString& p_strTblNm);
  QString ScriptNameOf(const QString& Schema, const QString& ObjectName, int ObjectType);

  // ---- end of the opening and scripting block ----

 public:
  // ---- Excel reports (fobject_xls.cpp) ----

  // Writes the objects selected in the list into the workbook FileName (replacing it) after the
  // report definition ReportName: one sheet per kind and schema, named "<kind>.<schema>", made
  // from the definition's template sheet, with the kind and schema in the header cells and one
  // record per object from the body's first row. Every visited row is deselected. The list's
  // change handler rests meanwhile. Once Excel has started, the workbook as far as written is
  // saved and Excel ended also after a failure, which then travels on.
  void OutputListReport(const QString& ReportName, const QString& FileName);
  // Ends the Excel instance of a report writer: Quit, the reference cleared, and the instance
  // ended by force when it still answers (handles of it were kept). Never throws.
  static void TerminateExcel(TExcelApplication& io_wMSEXCEL);

  // ==== Actions of the object list and the tree, menu states and events ====
  // (fobject_actions*.cpp, fobject_events.cpp)
 public:
  // The window's actions: the object-list menu (mnuTool), the tree pop-up (popTree), the list's
  // keys and mouse gestures and the main window's new-object buttons run them. An action runs its
  // handler (SetActionHandler) with the action, or the control that ran it, as sender; an action
  // without a handler, or whose handler lacks what it needs, stays disabled whatever its rule.
  QObject* actObject = nullptr;  // parent of the actions below
  // New objects: each kind-specific action carries the object-type code of its kind as its
  // picture; actNew takes the picture of the tree node it was shown for.
  QAction* actNew = nullptr;
  QAction* actNewTable = nullptr;
  QAction* actNewIndex = nullptr;
  QAction* actNewView = nullptr;
  QAction* actNewProc = nullptr;
  QAction* actNewFunc = nullptr;
  QAction* actNewPack = nullptr;
  QAction* actNewPackB = nullptr;  // no kind: a package body has no editor of its own
  QAction* actNewType = nullptr;
  QAction* actNewDomain = nullptr;
  QAction* actNewTrigger = nullptr;
  QAction* actNewSeq = nullptr;
  QAction* actNewSynonym = nullptr;
  QAction* actNewMView = nullptr;
  QAction* actNewConst = nullptr;
  QAction* actNewRule = nullptr;
  QAction* actNewAgrg = nullptr;
  // Opening the selected objects.
  QAction* actOpen = nullptr;  // the page of the OpenMode option; double click and Enter
  QAction* actOpenDefine = nullptr;
  QAction* actOpenSource = nullptr;
  QAction* actOpenData = nullptr;
  QAction* actOpenDataTop = nullptr;  // asks for the number of rows first
  QAction* actExec = nullptr;         // the stored-program runner
  QAction* actCross = nullptr;        // editors on their dependency page
  QAction* actSynonym = nullptr;      // a new synonym for each selected object
  // The further commands of the menus; their handlers come with their own code.
  QAction* actCopy = nullptr;
  QAction* actPaste = nullptr;
  QAction* actDelete = nullptr;
  QAction* actRename = nullptr;
  QAction* actIndexFragment = nullptr;
  QAction* actScript = nullptr;
  QAction* actPrint = nullptr;
  QAction* actExport = nullptr;
  QAction* actLoad = nullptr;
  QAction* actGrant = nullptr;
  QAction* actMatrix = nullptr;
  QAction* actAnalyze = nullptr;
  QAction* actComment = nullptr;
  QAction* actGrep = nullptr;
  QAction* actAddWorkSpace = nullptr;
  // The tree pop-up's commands.
  QAction* actLogon = nullptr;
  QAction* actUser = nullptr;
  QAction* actStorage = nullptr;
  QAction* actSession = nullptr;
  QAction* actLock = nullptr;
  QAction* actDatabase = nullptr;
  QAction* actPerform = nullptr;
  QAction* actDBLink = nullptr;
  QAction* actDBExport = nullptr;
  QAction* mnuTB1 = nullptr;  // the separator after actLogon in popTree
  // Sub-menus of the object-list menu.
  QMenu* mnuNew1 = nullptr;     // "新規作成(&N)": the kind-specific new actions
  QMenu* mnuReport = nullptr;   // "レポート出力(&X)"
  QMenu* mnuCommand = nullptr;  // "ユーザー定義コマンド(&U)"

  // Binds the handler of one of the window's actions, replacing an earlier one. Available, when
  // given, tells whether what the handler needs is there (a registered window, entries to
  // paste, ...).
  void SetActionHandler(QAction* Action, std::function<void(QObject* Sender)> Handler,
                        std::function<bool()> Available = {});
  // The action has a handler and what it needs is there.
  bool ActionAvailable(const QAction* Action) const;
  // Enables Action when Rule holds and the action is available; disables it otherwise.
  void EnableAction(QAction* Action, bool Rule);

  // The selection loop of every row-by-row action: nothing without a selected row; otherwise the
  // selected rows in list order, each handed to Row and deselected afterwards, so that a run
  // ended early leaves exactly the rows not handled selected. Before each row Esc is polled (it
  // ends the loop) and the main window shows the progress; ScrollIntoView scrolls the row into
  // view first (at most every few hundredths of a second: a screen shows no more). The hourglass
  // shows and the list's change handler rests meanwhile; both, and the default status text, come
  // back however the loop ends. An exception of Row ends the loop and travels on.
  void SelectionLoop(bool ScrollIntoView, const std::function<void(TqoListItem& Row)>& Row);
  // The selection loop over steps in an order of their own instead of the selected rows in list
  // order: Steps holds the row of the list (its index) of each step, and a row may come more
  // than once; Step is handed the row and the step's position. A row is deselected after its
  // last step. Otherwise as SelectionLoop: Esc, the progress, the hourglass and the change
  // handler at rest, an exception ends the loop. True when every step ran (no Esc).
  bool StepLoop(bool ScrollIntoView, const std::vector<int>& Steps,
                const std::function<void(TqoListItem& Row, size_t Step)>& Step);

  // The new object of the sender's kind (its picture) in the connection's default schema.
  void actNewExecute(QObject* Sender);
  // The selected objects, each in its editor: on the page of the OpenMode option, the
  // definition, the source or the data page.
  void actOpenExecute(QObject* Sender);
  void actOpenDefineExecute(QObject* Sender);
  void actOpenSourceExecute(QObject* Sender);
  void actOpenDataExecute(QObject* Sender);
  // Asks for the number of rows (optionally kept as the DefTopRecord option), then opens the
  // selected objects on their data page with it.
  void actOpenDataTopExecute(QObject* Sender);
  // The stored-program runner for each selected procedure, function and package.
  void actExecExecute(QObject* Sender);
  // The editor of each selected object on its dependency page.
  void actCrossExecute(QObject* Sender);
  // A new synonym for each selected table, view, routine, type, sequence and synonym.
  void actSynonymExecute(QObject* Sender);
  // The selected objects join the work space, each once (fobject_workspace.cpp).
  void actAddWorkSpaceExecute(QObject* Sender);

  // ---- Scripts, printing, copying, deleting and searching (fobject_output.cpp,
  // fobject_copy.cpp, fobject_delete.cpp, fobject_grep.cpp) ----
  // Writes the scripts of the selected objects into files as the script output options lay
  // them out, after the script output dialog.
  void actScriptExecute(QObject* Sender);
  // The print dialog for the scripts of the selected objects.
  void actPrintExecute(QObject* Sender);
  // The print procedure of the selection: each selected object's script under its own title.
  void PrintSelectedObjects();
  // Remembers the selected objects for pasting (in any connection window) and puts their names
  // on the clipboard.
  void actCopyExecute(QObject* Sender);
  // Re-creates the copied objects under new names in the schema of the selected tree node.
  void actPasteExecute(QObject* Sender);
  // Drops the selected objects, trying again those that failed while others went.
  void actDeleteExecute(QObject* Sender);
  // Starts the caption edit of the selected row when the row may be renamed.
  void actRenameExecute(QObject* Sender);
  // Whether the caption of Item may be edited into a new name.
  bool lstObjectEditing(const TqoListItem& Item) const;
  // Renames the object of Item to S (lower case unless UseLowerName); on a failure S becomes
  // the old name again and the error is shown.
  void lstObjectEdited(TqoListItem& Item, QString& S);
  // Rebuilds the selected indexes.
  void actIndexFragmentExecute(QObject* Sender);
  // The full-text search: replaces the list by the objects whose script holds a text.
  void actGrepExecute(QObject* Sender);
  // Tool windows for the connection, the selected objects or the node of the tree pop-up.
  void actMatrixExecute(QObject* Sender);
  void actGrantExecute(QObject* Sender);
  void actAnalyzeExecute(QObject* Sender);
  void actCommentExecute(QObject* Sender);
  void actExportExecute(QObject* Sender);
  void actLoadExecute(QObject* Sender);
  void actDBExportExecute(QObject* Sender);
  void actLogonExecute(QObject* Sender);
  void actUserExecute(QObject* Sender);
  void actStorageExecute(QObject* Sender);
  void actSessionExecute(QObject* Sender);
  void actLockExecute(QObject* Sender);
  void actDatabaseExecute(QObject* Sender);
  void actPerformExecute(QObject* Sender);
  void actDBLinkExecute(QObject* Sender);

  // Menu states: the object-list menu by the tree node and the selected rows; the tree pop-up by
  // the node it opens on.
  void mnuObjectClick();
  void popTreePopup();
  // Tree tool bar: order of the tree, the levels that list objects, the schema display mode.
  void btnTreeClick(QObject* Sender);
  void btnLevel0Click();
  void btnLevel1Click();
  void cmbTreeChange();
  // Tree and list events.
  void lstTreeChange();
  void lstObjectChange();
  void lstObjectClick();
  void lstObjectContextPopup();
  // A key pressed in the list; true when it was used up.
  bool lstObjectKeyDown(const QKeyEvent& Key);
  void lstObjectEnter();
  // The list's own command that answers a clipboard request of the main window's edit commands
  // (WM_COPY: copy the objects, WM_PASTE: paste them, WM_CLEAR: delete them); none for others.
  QAction* lstObjectRequestCommand(QEvent::Type Request) const;
  // The find box gets the focus; a key pressed in it (true when it was used up); the name-search
  // button.
  void cmbFindEnter();
  bool txtFindKeyPress(const QKeyEvent& Key);
  void btnWhereClick();

 private:
  struct TActionHandler {
    std::function<void(QObject*)> Run;
    std::function<bool()> Available;
  };
  void CreateActions();
  void CreateActionMenus();
  // Binds the handlers of the script, print, copy, delete, search and tool-window commands.
  void BindObjectActions();
  void ConnectEvents();
  void RunAction(QAction* Action, QObject* Sender);
  // actNew creates objects of Kind: the picture of the tree node it is shown for.
  void SetNewKind(int Kind);
  void OpenSelected(TOpenMode OpenMode, int DefTopRecord);
  int NextSelectedRow(int After) const;
  // The window's actions with their handlers.
  QHash<const QAction*, TActionHandler> FActionHandlers;
  // Above 0 while the list's change handler rests.
  int FObjectChangeHold = 0;

  // ==== end of the actions block ====

  // ==== User commands, report menus and shortcuts (fobject_usercmd.cpp) ====
 public:
  // Rebuild mnuCommand and mnuReport as copies of the main window's menus (caption, shortcut,
  // report kind), whose clicks run UserCommandClick and ReportClick here.
  void SetCommandList();
  void SetReportList();
  // The actions take the shortcuts the main window's matching actions have now.
  void SetShortCut();
  // Reads the command file of AName: the Booleans "DIALOG", "SQLWINDOW", "ERROR" and the text
  // "SQL" of its "USERCMD" element; an attribute that is missing leaves its value. Any failure
  // (no file, not a command file, a version above 2 or none, a Boolean it cannot read) ends in a
  // silent abort.
  void GetCommandValue(const QString& AName, bool& Dialog, bool& SQLWindow, bool& Error,
                       QString& SQL);
  // Runs the command of the clicked item (its caption is the command's name): once, or, when
  // its SQL holds "&", once per selected object with the object's texts put in.
  void UserCommandClick(QObject* Sender);
  // Writes the report of the clicked item (its caption the report's name, its tag the report's
  // kind) for the selected objects, after asking for the workbook or the folder.
  void ReportClick(QObject* Sender);

 private:
  // Runs one command text as the command says; true when it succeeded. A failure with ERROR
  // off is shown with Text; the user's transaction stays usable either way.
  bool RunUserCommand(const QString& Text, bool SQLWindow, bool Error);
  // The reports of the selected tables and views (fobject_report.cpp): a workbook each in
  // Folder, or a sheet each in the workbook FileName. True when something was written.
  bool WriteReportFiles(const QString& RepName, const QString& Folder);
  bool WriteReportSheets(const QString& RepName, const QString& FileName);
  // ==== end of the user-command block ====

 protected:
  // Builds the window and its components without connecting.
  explicit TfrmObject(QWidget* parent = nullptr);

  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void CreateComponents();
  void CreateTreePanel();
  void CreateObjectPanel();
  void Connect(const QString& Host, const QString& Port, const QString& SID, const QString& Schema,
               const QString& UserID, const QString& Password, const fd::TTlsSettings& Tls);
  void ReadServerVersion();
  void SetLoginSchema(const QString& Schema);
  QString ConfiguredSchema();
  void Register();
  void CreateTaskButton();
  void AddToArea();
  // Undoes whatever a failed construction had done: list entry, window messages, task button,
  // sub-window, connection.
  void Abandon() noexcept;
  void FormClose();
  void FormActivate();
  void TaskButtonClick();
  // The windows this one owns (and the windows they own), first created first.
  QList<QWidget*> OwnedWindows() const;
  void SendDBChange();
  void RemoveFromConnectionList();
  void SaveColumnWidths();
  void SaveTreeMode();
  // The connection was lost (dbsMain's OnLost, on the user-interface thread): it leaves the
  // connection lists, the windows working for it are told and what they show of its transaction
  // closed; the windows and what the user typed in them stay. The user is told unless the error
  // that found the loss said so.
  void ConnectionLost(const QString& Message);
  // The windows that follow this connection without being owned by it (the SQL windows): asked
  // before a log-off takes them, so that typed text is not lost unasked.
  bool FollowersCloseQuery();
  // The connection was lost and another has been logged on since (called once that log-on has
  // finished): the windows working for this one go on with it (at once when it reaches the same
  // session target, else when the user agrees), and this window closes once no window works for
  // it any more.
  void OfferFollowing();
  // The windows working for this connection, this one left out.
  QList<TqoForm*> WorkingWindows() const;
  // The task button's caption: the database, after "（切断）" once the connection is lost, or
  // after "●" while the connection's transaction is open; its tip the window's caption and, in a
  // transaction, that one is open.
  QString TaskText() const;
  QString TaskTip() const;
  // The connection's transaction has opened or ended (the access layer says so): the task button
  // shows it.
  void ShowTransactionState(bool Open);

  bool listed_ = false;
  bool closed_ = false;
  bool lostTold_ = false;
  bool transactionOpen_ = false;
  // The connection windows listed when the loss was told: a log-on since is any other.
  QList<QPointer<TfrmObject>> knownPeers_;
  // The keep-alive failed; it rests until the count of statements that succeeded on dbsMain
  // passes keepAliveMark_.
  bool keepAliveResting_ = false;
  quint64 keepAliveMark_ = 0;

  // The tree node for which the tree pop-up menu was opened.
  TqoTreeNode* FRSelected = nullptr;
  // The view type of the current list ("TABLE", "SOURCE", ...): prefix of its column widths.
  QString FViewType;
  QPointer<TTaskButton> FTaskButton;
};

// Before a server session is ended from the program (the session list's 切断): when it is the
// session of one of the program's connection windows on From's server, the question says so and
// names the connection, whose windows lose the database; when that connection's transaction
// holds changes, it asks as the close of a connection does (commit them first, lose them, or keep
// the session). Another session that is in a transaction is said to lose it (what it has not
// committed is rolled back), as the server reports it read on Reader (From's connection when
// none is given). True when the session is to be ended.
bool ConfirmSessionEnd(TfrmObject* From, int Pid, TFDConnection* Reader = nullptr);

// Whether Connection's transaction holds changes (as its access layer judges from the server); a
// failure to tell is shown and gives nullopt.
std::optional<bool> TransactionHoldsChanges(TfrmObject* Connection);
// The question about the changes a connection's transaction holds, after Lead: commit them
// (IDYES), lose them as Losing says (IDNO) or do nothing as Keeping says (IDCANCEL).
int AskAboutTransactionChanges(const QString& Lead, const QString& Losing, const QString& Keeping);

// The task caption of a window working for Connection: its database, then the window's Title
// ("appdb SQL 実行"), so that the buttons of several connections and windows tell apart (the
// connection text began every one with the same user name). The button's tip is the caption.
QString ConnectionTaskCaption(const QString& Title, const TfrmObject* Connection);

// Two log-ons reach the same session target: server (letter case aside), port, database, user and
// connection string as given.
bool SameTarget(const TfrmObject* A, const TfrmObject* B);

// ---- Server facts from the text of "SELECT version()" ----

// The version string: from the character after the first blank (the first character when there
// is none) up to the next "," or blank, empty when neither follows; "beta" and "rc" versions
// count as major.0; at most three dot-separated parts. Linux: the text contains "linux".
QString ParseServerVersion(const QString& Text, bool& Linux);
// major × 10000 + minor × 100 + patch of a version string; 999999 when it cannot be read.
int ServerVersionNumber(const QString& Version);
// The text names EnterpriseDB, in any letter case.
bool IsEnterpriseDB(const QString& Text);

// ---- Statements of the look-up services, by server facts ----

QString SchemaInfoSQL(bool ObjList, int DBVer, bool IsEDB);
// The names of one kind in the schema bound to ":SCHEMA"; empty for a kind without a list.
QString GetObjectSQL(const QString& ObjectType, int DBVer, bool IsEDB);
QString DataTypeSQL();
// The pick-list rows of DataTypeSQL: pseudo-types left out, time and timestamp types with the
// precision 6.
QStringList DataTypePickList(const QStringList& Rows);

// ---- A row of the object list as the actions read it ----

namespace workspace {

// The identity of the object on one row: procedures, functions and aggregates carry their
// object identifier, triggers, constraints and rules their table; every other kind is known by
// schema and name alone (OID -1, no table).
struct TObjectRow {
  int Kind = -1;      // the row's picture: its object-type code
  QString Schema;     // sub-item 0
  QString Name;       // the caption
  QString TypeName;   // sub-item 1, the kind keyword ("TABLE", "FUNCTION", ...)
  int OID = -1;       // sub-item 8
  QString TableName;  // sub-item 11
};

}  // namespace workspace
using workspace::TObjectRow;
TObjectRow ObjectRowOf(const TqoListItem& Item);
