#pragma once

#include "platform/editor/editorprop.h"
#include "platform/ui/colors.h"
#include "services/qosub_objtype.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QAction;
class QComboBox;
class QKeyEvent;
class QListView;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolBar;
class THTMLHelp;
class TControlBar;
class TImageList;
namespace workspace {
class TMainMenuBar;
}
using workspace::TMainMenuBar;
class TPageScroller;
class TStatusPanel;
namespace workspace {
class TTaskBar;
}
using workspace::TTaskBar;
class TFindDialog;
class TfrmObject;
class TqoMemo;
class TqoListItem;
class TqoListView;
class TqoPrintdata;
class TqoStatusBar;

namespace workspace {

// The log-on values given on the command line: "/U=", "/PS=", "/D=", "/H=", "/P=", "/S=".
struct TCommandLine {
  QString User;
  QString Password;
  QString Database;
  QString Host;
  QString Port;
  QString Schema;
};

}  // namespace workspace
using workspace::TCommandLine;

// Reads the arguments (without the program name) from the first to the last. The prefix is
// compared in upper case, the value keeps its case, a later argument overwrites an earlier one
// and arguments without a known prefix are ignored.
TCommandLine ParseCommandLine(const QStringList& arguments);

// The Excel file extension for the version text the spreadsheet application reports ("12.0"):
// ".XLSX" from version 12 on, which introduced the format, ".XLS" before and for a text that
// is no version.
QString ExcelExtOfVersion(const QString& Version);

// The file filter of every Excel save dialog, set once when the main window is created.
extern QString ExcelFilter;

// The colour of the tool bars, the control bar and the task bar ($BBGGRR).
inline constexpr TColor ToolBarColor = 0xF3E9DE;

namespace workspace {

// What the exit of the program needs of a multiple-document window. A window without it answers
// through its own close handling (its close event).
class TExitWindow {
 public:
  virtual ~TExitWindow() = default;
  // May the window close? It may ask the user; false keeps every window open.
  virtual bool CloseQuery() = 0;
  // The window holds work its close question would ask about (a change not applied, a record
  // not posted).
  virtual bool HasPendingWork() const { return false; }
  // Connection windows are closed by the exit itself, back-most first, without further questions.
  virtual bool IsConnectionWindow() const { return false; }
};

}  // namespace workspace
using workspace::TExitWindow;

// The main window: the frame of every other window.
class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  // Arguments: the command line without the program name.
  explicit TfrmMain(QStringList arguments, QWidget* parent = nullptr);
  ~TfrmMain() override;

  QMdiArea* MdiArea() const { return mdiMain_; }

  // ---- Components other windows use ----
  // Status bar: panel 2 (the third) is the message panel of the whole system.
  TqoStatusBar* stsMain = nullptr;
  // One entry per open connection window: its connection text, the window as its data
  // (DBFormData). The selected entry is the current connection. Selecting an entry from the
  // program does not run cmbDBNameChange; the user's choice does.
  QComboBox* cmbDBName = nullptr;
  // The task bar: one button per multiple-document window, in the scroller at the bottom.
  TPageScroller* scrTask = nullptr;
  TTaskBar* tolTask = nullptr;
  QMenu* popTask = nullptr;
  QAction* mnuCloseWindow = nullptr;
  // The pictures of every window and object kind; an object-type code is an index into it.
  TImageList* imgMain = nullptr;
  // The context menu every SQL editor control gets.
  QMenu* popEditor = nullptr;
  // The help of the program: F1 opens the page of the focused window's help context.
  THTMLHelp* hlpMain = nullptr;
  // Default editor settings applied to every SQL editor.
  TEditorProp prpEditor;
  // The pages recorded by the print procedures, for printing and the preview.
  TqoPrintdata* prtData = nullptr;

  // The tool bars of the commands below, in the control bar ctlTop.
  TControlBar* ctlTop = nullptr;
  QToolBar* pnlDB = nullptr;
  QToolBar* pnlEdit = nullptr;
  QToolBar* pnlTool = nullptr;
  QToolBar* pnlAdmin = nullptr;
  QToolBar* pnlTool2 = nullptr;
  QToolBar* pnlNewObj = nullptr;

  // Commands that follow the connection list (cmbDBNameChange). Each stays disabled until a
  // command is bound to it (SetCommand) and the window it opens is registered (Neighbours).
  QAction* actDBCommit = nullptr;
  QAction* actDBRollback = nullptr;
  QAction* actDBLogoff = nullptr;
  QAction* actViewSQL = nullptr;
  QAction* actViewScript = nullptr;
  QAction* actViewField = nullptr;
  QAction* actViewTemplate = nullptr;
  QAction* actViewComp = nullptr;
  QAction* actViewSQLCatch = nullptr;
  QAction* actViewSQLCRUD = nullptr;
  QAction* actToolIndexAdviser = nullptr;
  QAction* actAdminUser = nullptr;
  QAction* actAdminStorage = nullptr;
  QAction* actAdminSession = nullptr;
  QAction* actAdminLock = nullptr;
  QAction* actAdminDatabase = nullptr;
  QAction* actAdminPerform = nullptr;
  QAction* actAdminDBLink = nullptr;
  QAction* actAdminExport = nullptr;
  QAction* actAdminImport = nullptr;
  QAction* actAdminLoad = nullptr;
  QAction* actToolCommandSetup = nullptr;
  // The new-object buttons; the image index of each is the object-type code of its kind.
  QAction* btnNewTable = nullptr;
  QAction* btnNewIndex = nullptr;
  QAction* btnNewView = nullptr;
  QAction* btnNewFunc = nullptr;
  QAction* btnNewType = nullptr;
  QAction* btnNewTrigger = nullptr;
  QAction* btnNewSeq = nullptr;
  QAction* btnNewMView = nullptr;
  QAction* btnNewConst = nullptr;
  QAction* btnNewRule = nullptr;
  QAction* btnNewAgrg = nullptr;
  QAction* btnNewProc = nullptr;
  QAction* btnNewPack = nullptr;
  QAction* btnNewSynonym = nullptr;

  // ==== Menus, tool bars, window-opening commands and layout ====
  // (fmain_menus.cpp, fmain_layout.cpp, fmain_usercmd.cpp)

  // Commands that need no connection. Those that open a window of a later subsystem stay
  // disabled until it is registered.
  QAction* actDBLogon = nullptr;
  QAction* actFileExit = nullptr;
  QAction* actToolReportSetup = nullptr;
  QAction* actToolOption = nullptr;
  QAction* actToolEditorOption = nullptr;
  QAction* actToolScriptOption = nullptr;
  QAction* actHelp = nullptr;
  QAction* actHelpSupport = nullptr;
  QAction* actHelpHomePageTop = nullptr;
  QAction* actHelpHomePageTech = nullptr;
  QAction* actHelpHomePageFAQ = nullptr;
  QAction* actWindowCascade = nullptr;
  QAction* actWindowTileH = nullptr;
  QAction* actWindowTileV = nullptr;
  QAction* actWindowMinimizeAll = nullptr;
  QAction* actWindowClose = nullptr;
  // The editor commands on the focused control (fmain_edit.cpp); their rules decide the states.
  QAction* actEditUndo = nullptr;
  QAction* actEditRedo = nullptr;
  QAction* actEditCut = nullptr;
  QAction* actEditCopy = nullptr;
  QAction* actEditPaste = nullptr;
  QAction* actEditDelete = nullptr;
  QAction* actEditRename = nullptr;
  QAction* actEditSelectAll = nullptr;
  QAction* actEditSelectMode = nullptr;
  QAction* actEditFind = nullptr;
  QAction* actEditFindNext = nullptr;
  QAction* actEditFindPrev = nullptr;
  QAction* actEditReplace = nullptr;
  QAction* actEditJump = nullptr;
  QAction* actEditFormat = nullptr;
  QAction* actEditComment = nullptr;
  QAction* actEditUpperCase = nullptr;
  QAction* actEditLowerCase = nullptr;
  QAction* actEditIndentF = nullptr;
  QAction* actEditIndentR = nullptr;
  QAction* actEditMacroSave = nullptr;
  QAction* actEditMacroExec = nullptr;
  QAction* actEditOpen = nullptr;
  // The object-list commands: never run here; they carry the shortcuts the connection windows
  // copy onto their own actions (TfrmObject::SetShortCut), so they stay disabled.
  QAction* actNew = nullptr;
  QAction* actOpen = nullptr;
  QAction* actOpenDefine = nullptr;
  QAction* actOpenSource = nullptr;
  QAction* actOpenData = nullptr;
  QAction* actOpenDataTop = nullptr;
  QAction* actExec = nullptr;
  QAction* actScript = nullptr;
  QAction* actPrint = nullptr;
  QAction* actCross = nullptr;
  QAction* actMatrix = nullptr;
  QAction* actGrant = nullptr;
  QAction* actAnalyze = nullptr;
  QAction* actDelete = nullptr;
  QAction* actGrep = nullptr;
  QAction* actExport = nullptr;
  QAction* actLoad = nullptr;
  QAction* actSynonym = nullptr;

  // The menu bar and its menus.
  TMainMenuBar* mnuMain = nullptr;
  QMenu* mnuFile = nullptr;
  QMenu* mnuEdit = nullptr;
  QMenu* mnuDisplay = nullptr;
  QMenu* mnuAdmin = nullptr;
  QMenu* mnuTools = nullptr;
  QMenu* mnuWindow = nullptr;
  QMenu* mnuHelp = nullptr;
  // "ユーザー定義コマンド": the commands, then mnuTB1 and the registration.
  QMenu* mnuCommandMenu = nullptr;
  QAction* mnuTB1 = nullptr;
  // "レポート出力": the reports, then mnuTB2 and the registration mnuReportSetup.
  QMenu* mnuReportMenu = nullptr;
  QAction* mnuTB2 = nullptr;
  QAction* mnuReportSetup = nullptr;
  QMenu* mnuHomePage = nullptr;
  // "ツールバー": one item per bar (its tag, TToolBarTag) and "位置の初期化".
  QMenu* mnuToolBar = nullptr;
  QAction* mnuWorkSpace = nullptr;
  QAction* mnuTaskBar = nullptr;
  QAction* mnuStsbar = nullptr;
  QAction* mnuDispList = nullptr;
  QAction* mnuDispReport = nullptr;
  QAction* mnuReload = nullptr;
  // The addresses of the maker's pages, in the order product page, function list, FAQ. The
  // program has none: the home-page menu stays empty.
  QStringList HomePageAddresses;

  // A menu of a multiple-document window that joins the menu bar while its window is active, in
  // the place of its group index: it replaces the main window's menus of the same index and
  // otherwise goes before the first one of a higher index. The menus of the main window have
  // "ファイル" 0, "編集" 1, "表示" 3, "管理" and "ツール" 4, "ウィンドウ" and "ヘルプ" 5.
  static void SetMenuGroup(QMenu* Menu, int GroupIndex);
  static int MenuGroup(const QMenu* Menu);
  // Joins the menus of the active multiple-document window into the menu bar.
  void MergeMenus();

  // The run-time menus: the user commands and the reports from the files of the data folder,
  // then every connection window's copies; the home pages from HomePageAddresses.
  void SetCommandList();
  void SetReportList();
  void SetHomePage();
  // Every connection window takes the main window's shortcuts onto its actions.
  void SetShortCut();
  // The items of the user-command menu in front of its separator, and those of the report menu.
  QList<QAction*> CommandItems() const;
  QList<QAction*> ReportItems() const;
  // A user-command item whose command runs in an SQL window.
  static bool CommandNeedsSQLWindow(const QAction* Item);
  // The user-command items are enabled, except those that need an SQL window the program does
  // not have.
  void UpdateCommandItems();
  // Clicks of the run-time items: the current connection window runs the command or report.
  void mnuUserCommandClick(QAction* Sender);
  void mnuReportClick(QAction* Sender);
  // The report items are enabled while the current connection window has a selected object.
  void actToolReportSetupUpdate();

  // Database commands.
  void actDBCommitExecute();
  void actDBRollbackExecute();
  void actDBLogoffExecute();
  void actToolOptionExecute();
  // Automatic commit is being switched on: asks, naming each connection whose transaction holds
  // changes, whether to commit or roll them back, then ends every connection's transaction. False
  // (nothing ended) when the user cancelled or a connection could not tell.
  bool EndTransactionsForAutomaticCommit();
  // The menu "表示": enabling and marks, list style of the object lists, reload.
  void mnuDisplayClick();
  void mnuDispListClick();
  void mnuDispReportClick();
  void mnuReloadClick();
  // Tiling: one window above another, or side by side.
  void TileWindows(Qt::Orientation Orientation);
  void MinimizeAllWindows();

  // The layout under GUI\MAIN: restored at the first paint, stored at exit.
  void LoadMainLayout();
  void SaveMainLayout();
  void ResetToolBars();
  // The items of "ツールバー" by tag; "位置の初期化" asks first.
  void mnuToolClick(QAction* Sender);
  void mnuWorkSpaceClick();
  // The work-space panel's height at the top or bottom edge, its width at the left or right.
  int WorkSpaceSize() const;
  void mnuTaskBarClick();
  void mnuStsbarClick();
  // A right-button release on the control bar opens "ツールバー" there.
  void ctlTopMouseUp(Qt::MouseButton Button, const QPoint& GlobalPos);

  // The actions whose shortcuts the settings keep, by their value name in the settings.
  QHash<QString, QAction*> ShortcutActions;
  // The log-on values of the command line, read at the first paint.
  TCommandLine CommandLine;

  // Gives an action image Index of imgMain.
  void SetImageIndex(QAction* action, int Index);
  // Binds the command behind an action. An action without one stays disabled.
  void SetCommand(QAction* action, std::function<void()> command);
  // The action has its command and the window that command opens is registered.
  bool CommandAvailable(QAction* action) const;

  // ---- Services ----
  // The connection window of the selected entry of cmbDBName; none when no entry is selected.
  TfrmObject* CurrentForm() const;
  // The open connection window whose connection text equals ServerName (letter case counts):
  // the current one when it matches, otherwise the back-most.
  TfrmObject* GetDBForm(const QString& ServerName) const;
  // The back-most multiple-document window of class AClass (or derived from it) whose caption
  // equals ACaption exactly; shown and brought to the front when ShowWindow. None otherwise.
  QWidget* FindWindow(const QMetaObject& AClass, const QString& ACaption, bool ShowWindow);
  template <class T>
  T* FindWindow(const QString& ACaption, bool ShowWindow) {
    return static_cast<T*>(FindWindow(T::staticMetaObject, ACaption, ShowWindow));
  }
  // Shows a multiple-document window (the widget of a sub-window, or the sub-window) and brings
  // it to the front.
  void BringWindowToFront(QWidget* window);
  // The message panel once a long operation is over: the object counts of the current
  // connection window's list when that window is the active one, otherwise the text the active
  // window wrote last (none when it wrote nothing).
  void SetDefMessage();
  // The message panel during a long operation. The Esc hint is painted at once; a count at
  // once too unless a count was painted a moment ago, then within a fifth of a second (the
  // panel's text is the count at once all the same).
  void SetLoopMessage(int NowCount, int MaxCount);
  // Any other text of a running operation, painted as PaintMessage paints. Like the counting
  // texts it is nobody's text once the operation is over: SetDefMessage puts back the active
  // window's.
  void SetProgressMessage(const QString& Text);
  // Paints the message panel's new text so that it is seen while work runs: at once when the
  // work holds the thread; with the job's next turn of the events when it runs as a job, beside
  // the rest of what the work shows, not before it.
  void PaintMessage();
  // The message panel (panel 2).
  TStatusPanel* MessagePanel() const;
  // The enabling rules of the connection list; brings the current connection window to the
  // front.
  void cmbDBNameChange();
  // The task bar's pop-up opens at Pos (tolTask's coordinates): the window whose button is
  // there becomes the active one. Failures are ignored.
  void popTaskPopup(const QPoint& Pos);
  // "閉じる": closes the active multiple-document window through its normal close.
  void mnuCloseWindowClick();

  // The data of a connection window's entry in cmbDBName, and the window of an entry.
  static QVariant DBFormData(TfrmObject* form);
  TfrmObject* DBFormAt(int index) const;
  // Selects the entry of a connection window, found by the window itself: two connections may
  // show the same text. The list's change handler does not run (only the user's choice runs
  // it). No entry is selected for a window that is not listed.
  void SelectDBForm(const TfrmObject* form);

  // Chooses the Excel file extension from the version the spreadsheet automation reports.
  void SetExcelExt();
  // Gives the tool bars, the control bar and the task bar their colour.
  void SetBarColors();

  // ---- Editor commands (fmain_edit.cpp, fmain_find.cpp, fmain_opendef.cpp) ----
  // They act on the focused control of the active window. While the find or replace dialog has
  // the focus, that is the control of the main window that had it last.
  QWidget* FocusedControl() const;
  // The SQL editor among the focused control and its parents, or none.
  TqoMemo* FocusedMemo() const;
  // The enabling rules of the editor commands for the focused control, the clipboard and the
  // macro list; run whenever one of them may have changed.
  void UpdateEditCommands();
  void actEditUndoExecute();
  void actEditRedoExecute();
  void actEditCutExecute();
  void actEditCopyExecute();
  void actEditPasteExecute();
  void actEditDeleteExecute();
  void actEditSelectAllExecute();
  void actEditSelectModeExecute();
  void actEditFindExecute();
  void actEditReplaceExecute();
  // Find next from the dialog Sender (none: the find dialog, as F3 does).
  void actEditFindNextExecute(TFindDialog* Sender = nullptr);
  void actEditFindPrevExecute();
  // The replace dialog's replace (All false) and replace-all buttons.
  void dlgReplaceReplace(bool All);
  void actEditJumpExecute();
  void actEditFormatExecute();
  void actEditCommentExecute();
  void actEditUpperCaseExecute();
  void actEditLowerCaseExecute();
  void actEditIndentFExecute();
  void actEditIndentRExecute();
  void actEditMacroSaveExecute();
  void actEditMacroExecExecute();
  void actEditRenameExecute();
  // Opens the definition windows of every object whose name the focused SQL editor has
  // selected ("schema.name" or a name in the connection's current schema).
  void actEditOpenExecute();
  // The modeless find and replace dialogs, made on first use.
  TFindDialog* dlgFind = nullptr;
  TFindDialog* dlgReplace = nullptr;

  // ---- The work space (fmain_workspace.cpp) ----
  // The splitter between the document area and the work-space panel; its orientation and the
  // panel's place in it are the panel's edge.
  QSplitter* splWorkSpace = nullptr;
  // The panel shows the work-space list in report style (lstWorkSpace) or, in the icon and list
  // styles, the same items with the same selection in lvwWorkSpace.
  QStackedWidget* pnlWorkSpace = nullptr;
  TqoListView* lstWorkSpace = nullptr;
  QListView* lvwWorkSpace = nullptr;
  QMenu* popWorkSpace = nullptr;
  QAction* mnuWSDefine = nullptr;
  QAction* mnuWSSource = nullptr;
  QAction* mnuWSData = nullptr;
  QAction* mnuWSDataTop = nullptr;
  QAction* mnuWSExec = nullptr;
  QAction* mnuWSRename = nullptr;
  QAction* mnuWSDelete = nullptr;
  QMenu* mnuWSAlign = nullptr;
  QAction* mnuWSAlignTop = nullptr;
  QAction* mnuWSAlignBottom = nullptr;
  QAction* mnuWSAlignLeft = nullptr;
  QAction* mnuWSAlignRight = nullptr;
  QAction* mnuWSIcon = nullptr;
  QAction* mnuWSReport = nullptr;

  // Refills the panel from the settings with the entries of the open connection windows, leaving
  // out EraseForm's (none: a full refill), sorted by title.
  void ShowWorkSpace(TfrmObject* EraseForm);
  // Opens the selected entries through their connection windows: the object windows on the page
  // OpenMode (asking for a record count first with AskCount and the data page), or with Exec the
  // execution windows of the stored programs.
  void OpenWorkSpaceItems(bool Exec, bool AskCount, TOpenMode OpenMode);
  // The record count for one data page; 0 (the window's default) when cancelled.
  int AskRecordCount();
  // The routine of that kind, schema, name and oid exists on Form's connection.
  bool WorkSpaceOidExists(TfrmObject* Form, int ObjectType, const QString& Name,
                          const QString& Schema, int Oid);
  // The oids of every routine of that kind, schema and name on Form's connection.
  QList<int> WorkSpaceOidList(TfrmObject* Form, int ObjectType, const QString& Name,
                              const QString& Schema);
  // A drop is accepted from the object list of an open connection window only.
  bool lstWorkSpaceDragOver(QObject* Source) const;
  // The rows selected in the dropped object list join the work space.
  void lstWorkSpaceDragDrop(QObject* Source);
  // A title edited in the list; S is the new text.
  void lstWorkSpaceEdited(TqoListItem* Item, QString& S);
  // A key pressed in the list; true when it was used up.
  bool lstWorkSpaceKeyDown(const QKeyEvent& Key);
  void lstWorkSpaceDblClick();
  // The states of the pop-up's items before it opens.
  void popWorkSpacePopup();
  // Removes the selected entries from the work space.
  void mnuWSDeleteClick();
  // The panel's edge: 1 top, 2 bottom, 3 left, 4 right. The panel is refilled after a move when
  // a document window is open.
  int WorkSpaceAlign() const { return workSpaceAlign_; }
  void SetWorkSpaceAlign(int Align);
  // The panel's style: 0 icons, 1 small icons, 2 list, 3 report.
  int WorkSpaceStyle() const { return workSpaceStyle_; }
  void SetWorkSpaceStyle(int Style);

  // The program is exiting: its windows are being asked whether they may close.
  bool Exiting() const { return exiting_; }
  // Asks Window whether it may close. During an exit attempt each window is asked at most once:
  // a window that has agreed answers true without being asked again. Connection windows ask
  // the windows they own through it.
  bool QueryWindowClose(QWidget* window);
  // Asks the windows in order until one refuses; true when all agree. When more than one of
  // them holds work its question asks about, every question names its window meanwhile
  // (NamesWindows), so that the user knows which one is meant.
  bool QueryWindowsClose(const QList<QWidget*>& windows);
  bool NamesWindows() const { return namesWindows_ > 0; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateComponents();
  void CreateActions();
  void FormCreate();
  void FormPaint();
  // The exit: ask phase, close phase, final steps.
  bool AskPhase();
  void FormCloseQuery();
  void FormClose();
  QList<QMdiSubWindow*> WindowsFrontFirst() const;
  QList<QMdiSubWindow*> WindowsBackFirst() const;
  // Enables the action when Rule holds and its command is available.
  void EnableCommand(QAction* action, bool rule);
  // The work-space panel with the document area beside it, in their splitter.
  QWidget* CreateWorkSpace(QWidget* parent);
  void EditWorkSpaceTitle();

  // Binds the editor commands and the events that re-evaluate their rules.
  void BindEditCommands();
  TFindDialog* FindDialog(bool Replace);
  // The memo whose selection changes are watched for the enabling rules. Held as a QObject: the
  // focus leaves a memo while it is being destroyed, when it is no longer a TqoMemo.
  QPointer<QObject> watchedMemo_;
  // The control that had the focus last outside the find and replace dialogs.
  QPointer<QWidget> lastFocus_;
  // ---- Menus, tool bars and layout ----
  void CreateToolBars();
  void CreateMenus();
  void BindCommands();
  // The commands that need no connection follow their windows' registration; the window
  // commands follow the open windows.
  void UpdateFreeCommands();
  // The list of open windows at the end of "ウィンドウ".
  void mnuWindowPopup();
  QToolBar* ToolBarOfTag(int Tag) const;
  void LoadToolBarLayout(QToolBar* Bar);
  void SaveToolBarLayout(QToolBar* Bar);
  // The menus of the bar in the main window's own order.
  QList<QMenu*> mainMenus_;
  QList<QAction*> windowItems_;

  QMdiArea* mdiMain_ = nullptr;
  QStringList arguments_;
  bool painted_ = false;
  bool exiting_ = false;
  bool exited_ = false;
  QSet<const QWidget*> agreed_;
  int namesWindows_ = 0;
  // The message panel keeps one text per window (fmain_status.cpp): what the window wrote last,
  // shown again when it becomes the active window; a connection window's is its object counts.
  // Texts of running operations are no window's.
  void BindMessagePanel();
  static QString ObjectCountText(const TfrmObject* Connection);
  void RememberMessage(QObject* Window, const QString& Text);
  QWidget* ActiveDocument() const;
  void ShowWindowMessage(QWidget* Window);
  // Writes a text that is no window's own (a progress, or a window's text shown again).
  void WriteUnowned(const QString& Text);
  // A loop's count is painted at most a few times a second: its text is always the panel's,
  // its paint waits for countPaint_ when the last count was painted a moment ago.
  void ShowCount(const QString& Text);
  void PaintCountNow();
  void ResumeMessagePaint();
  QHash<const QObject*, QString> windowMessages_;
  bool writingUnowned_ = false;
  QTimer* countPaint_ = nullptr;
  QElapsedTimer countShown_;
  // Per action: whether the window its command opens is registered.
  QHash<const QAction*, std::function<bool()>> needs_;
  QSet<const QAction*> bound_;
  int workSpaceAlign_ = 2;
  // Small icons, 46 pixels high at the bottom: the window's own layout before any is stored.
  int workSpaceStyle_ = 1;
  // The panel's height at the top or bottom edge, its width at the left or right edge.
  int workSpaceHeight_ = 46;
  int workSpaceWidth_ = 240;
};

// The picture of an action in the main image list (-1: none). The new-object command takes the
// kind of the object to create from it.
int ImageIndex(const QAction* action);

// A named command of a window: Hint is its tool tip and status text (none when empty), Image
// its picture in the main image list (none when negative or before the main window exists).
QAction* NewFormAction(QObject* Parent, const char* Name, const QString& Caption,
                       const QString& Hint, int Image);

// The statement that finds every object of the name :OBJNM in the schema :OWNER, one part per
// object kind joined by UNION ALL, for a server version and the EnterpriseDB flag. Each row has
// SchemaNm, ObjTyp (the kind keyword), ObjNo (the part number), ObjNm, OID (the routine's
// object identifier, else 0) and TblNm (the table of a table-bound object, else empty).
QString DefinitionLookupSQL(int DBVer, bool IsEDB);

// The one main window.
extern TfrmMain* frmMain;
