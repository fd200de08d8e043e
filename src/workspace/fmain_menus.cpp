// The main window's menu bar and tool bars, the commands that open windows, the database
// commands, the window menu and the display menu.
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostsbar.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "services/qohhelp.h"
#include "services/qosub_options.h"
#include "workspace/controlbar.h"
#include "workspace/flogon.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/mainmenubar.h"
#include "workspace/neighbours.h"
#include "workspace/taskbar.h"

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPair>
#include <QPointer>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// Name of the dynamic property that holds a menu's group number. SetMenuGroup writes it and
// MenuGroup reads it; a menu without it never enters the menu bar.
const char* const kMenuGroup = "MenuGroupIndex";

// Tags of the items of "ツールバー".
enum TToolBarTag {
  // These values are stored as the data of the actions in mnuToolBar. None is 0, because an action
  // without data, such as the separator there, reads as 0.
  tagDB = 1,
  tagEdit = 2,
  tagTool = 3,
  tagAdmin = 4,
  tagNewObj = 5,
  tagReset = 6,
  tagTool2 = 7,
};

// The window a focused control belongs to: the document window around it, or its own window.
QWidget* WindowOfFocus() {
  QWidget* focus = QApplication::focusWidget();
  // The test is on the parent, so the result is the document widget inside the QMdiSubWindow and
  // not the frame around it. mnuReloadClick sends its message to that widget.
  for (QWidget* w = focus; w; w = w->parentWidget())
    if (qobject_cast<QMdiSubWindow*>(w->parentWidget())) return w;
  // Outside a document window this is the top-level window, which can be the main window itself;
  // callers have to tell that case apart. Without a focused control the result is null.
  return focus ? focus->window() : nullptr;
}

// The connection's default schema, used where the user named none. The form must not be null.
QString MetaDefSchema(TfrmObject* form) {
  return form->dbsMain->Params.Values(QStringLiteral("MetaDefSchema"));
}

}  // namespace

// ---- Tool bars ----

void TfrmMain::CreateToolBars() {
  // The actions and cmbDBName must exist before this point: their pointers are copied into the
  // bars here, and the size calls go through the buttons made for them.
  ctlTop = new TControlBar(centralWidget());
  ctlTop->setObjectName(QStringLiteral("ctlTop"));
  // Index 0 puts the control bar above whatever the column already holds.
  if (auto* column = qobject_cast<QVBoxLayout*>(centralWidget()->layout()))
    column->insertWidget(0, ctlTop);
  connect(
      ctlTop, &TControlBar::MouseUp, this,
      Guarded([this](Qt::MouseButton button, const QPoint& pos) { ctlTopMouseUp(button, pos); }));

  // Builds one bar, stores it in the field that member points to and hands it to ctlTop with its
  // starting place. A nullptr among the actions stands for a separator. The widths in rect follow
  // from the 24-pixel buttons: three buttons of pnlTool make 72, and the four of pnlEdit make 96,
  // which leaves 9 of its 105 for the separator. A new button therefore needs a wider rect.
  auto makeBar = [this](QToolBar* TfrmMain::*member, const char* name, const char* title,
                        const QList<QAction*>& actions, const QRect& rect) {
    auto* bar = new QToolBar(QString::fromUtf8(title), this);
    bar->setObjectName(QLatin1String(name));
    bar->setIconSize(QSize(16, 16));
    bar->layout()->setSpacing(0);
    bar->layout()->setContentsMargins(0, 0, 0, 0);
    for (QAction* action : actions) {
      if (action) {
        bar->addAction(action);
        // Buttons of 24 × 24, as the bars' widths count them.
        if (QWidget* button = bar->widgetForAction(action)) button->setFixedSize(24, 24);
      } else {
        bar->addSeparator();
      }
    }
    this->*member = bar;
    ctlTop->AddBar(bar, rect);
    return bar;
  };
  QToolBar* db = makeBar(&TfrmMain::pnlDB, "pnlDB", "データベース", {actDBLogon, actDBLogoff},
                         QRect(11, 2, 440, 24));
  // The combo box has to sit between the logon pair and the commit pair, so the last two actions
  // are added after it by hand. The loop in makeBar has not seen them, hence the second
  // setFixedSize.
  db->addWidget(cmbDBName);
  for (QAction* action : {actDBCommit, actDBRollback}) {
    db->addAction(action);
    db->widgetForAction(action)->setFixedSize(24, 24);
  }
  makeBar(&TfrmMain::pnlEdit, "pnlEdit", "編集",
          {actEditUndo, nullptr, actEditCut, actEditCopy, actEditPaste}, QRect(464, 2, 105, 24));
  makeBar(&TfrmMain::pnlTool, "pnlTool", "ツール", {actViewSQL, actViewScript, actViewField},
          QRect(11, 30, 72, 24));
  makeBar(&TfrmMain::pnlAdmin, "pnlAdmin", "管理",
          {actAdminUser, actAdminStorage, actAdminSession, actAdminLock, actAdminDatabase,
           actAdminPerform, actAdminDBLink},
          QRect(97, 30, 169, 24));
  makeBar(&TfrmMain::pnlTool2, "pnlTool2", "ツール",
          {actViewComp, actToolIndexAdviser, actViewSQLCatch, actViewSQLCRUD},
          QRect(279, 30, 99, 24));
  makeBar(&TfrmMain::pnlNewObj, "pnlNewObj", "新規オブジェクト",
          {btnNewTable, btnNewIndex, btnNewView, btnNewFunc, btnNewType, btnNewTrigger, btnNewSeq,
           btnNewMView, btnNewConst, btnNewRule, btnNewAgrg, btnNewProc, btnNewPack, btnNewSynonym},
          QRect(11, 58, 340, 24));
}

// ---- Menus ----

void TfrmMain::CreateMenus() {
  // The shared actions, popEditor and mdiMain_ must exist before this method runs: the menus are
  // filled from the first two, and the last connect listens to the third.
  mnuMain = new TMainMenuBar(ToQColor(ToolBarColor), this);
  mnuMain->setObjectName(QStringLiteral("mnuMain"));
  setMenuBar(mnuMain);
  SetHelpContext(this, 100);

  // Creates a top-level menu and registers it in mainMenus_. The group number decides both its
  // place in the bar and which menus of a document window take its place, see MergeMenus.
  auto makeMenu = [this](QMenu* TfrmMain::*member, const char* name, const char* title, int group) {
    auto* menu = new QMenu(QString::fromUtf8(title), this);
    menu->setObjectName(QLatin1String(name));
    SetMenuGroup(menu, group);
    this->*member = menu;
    mainMenus_.append(menu);
    // The state of the commands is worked out again just before the menu is shown, so a change
    // that raised no signal still shows correctly.
    connect(menu, &QMenu::aboutToShow, this, Guarded([this] { UpdateFreeCommands(); }));
    return menu;
  };
  // An item of the menu bar's own, with its handler.
  auto item = [this](QMenu* menu, QAction* TfrmMain::*member, const char* name, const char* caption,
                     void (TfrmMain::*click)()) {
    // The action is returned so that a caller can go on with it, as mnuReload does for its
    // shortcut. The checked flag of triggered is dropped, because the handlers take no argument.
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QLatin1String(name));
    connect(action, &QAction::triggered, this, Guarded([this, click](bool) { (this->*click)(); }));
    this->*member = action;
    return action;
  };

  QMenu* file = makeMenu(&TfrmMain::mnuFile, "mnuFile", "ファイル(&F)", 0);
  file->addActions({actDBCommit, actDBRollback, actDBLogon, actDBLogoff});
  file->addSeparator();
  file->addAction(actFileExit);

  QMenu* edit = makeMenu(&TfrmMain::mnuEdit, "mnuEdit", "編集(&E)", 1);
  const QList<QList<QAction*>> editGroups = {
      {actEditUndo, actEditRedo},
      {actEditCut, actEditCopy, actEditPaste, actEditDelete, actEditRename, actEditSelectAll,
       actEditSelectMode},
      {actEditFind, actEditFindNext, actEditFindPrev, actEditReplace, actEditJump},
      {actEditFormat, actEditComment},
      {actEditUpperCase, actEditLowerCase},
      {actEditIndentF, actEditIndentR},
      {actEditMacroSave, actEditMacroExec},
      {actEditOpen}};
  for (const QList<QAction*>& group : editGroups) {
    // The edit menu and the editor's popup are filled side by side. A separator goes in front of a
    // group unless it is the first, which shows by the edit menu still being empty.
    if (!edit->isEmpty()) {
      edit->addSeparator();
      popEditor->addSeparator();
    }
    edit->addActions(group);
    // Renaming is offered in the menu bar but left out of the editor's popup.
    for (QAction* action : group)
      if (action != actEditRename) popEditor->addAction(action);
  }
  popEditor->addActions({actViewField, actViewTemplate});

  QMenu* display = makeMenu(&TfrmMain::mnuDisplay, "mnuDisplay", "表示(&V)", 3);
  display->addActions({actViewSQL, actViewScript, actViewField, actViewTemplate});
  display->addSeparator();
  mnuToolBar = display->addMenu(QStringLiteral("ツールバー"));
  mnuToolBar->setObjectName(QStringLiteral("mnuToolBar"));
  const struct {
    const char* caption;
    int tag;
  } bars[] = {{"標準", tagDB},      {"編集", tagEdit},  {"表示", tagTool},
              {"ツール", tagTool2}, {"管理", tagAdmin}, {"新規作成", tagNewObj}};
  for (const auto& bar : bars) {
    QAction* action = mnuToolBar->addAction(QString::fromUtf8(bar.caption));
    // The tag travels with the action, so the handler and mnuDisplayClick find the bar by number
    // and do not depend on the caption or the position.
    action->setData(bar.tag);
    action->setCheckable(true);
    action->setChecked(true);
  }
  mnuToolBar->addSeparator();
  // Not checkable, unlike the items above it: it is a command and has no state to show.
  mnuToolBar->addAction(QStringLiteral("位置の初期化"))->setData(int(tagReset));
  // One connection serves the whole submenu: QMenu::triggered passes the action that was chosen,
  // and its data tells which one it was.
  connect(mnuToolBar, &QMenu::triggered, this, Guarded([this](QAction* a) { mnuToolClick(a); }));
  connect(mnuToolBar, &QMenu::aboutToShow, this, Guarded([this] { mnuDisplayClick(); }));
  item(display, &TfrmMain::mnuWorkSpace, "mnuWorkSpace", "ワークスペース",
       &TfrmMain::mnuWorkSpaceClick);
  item(display, &TfrmMain::mnuTaskBar, "mnuTaskBar", "タスクバー", &TfrmMain::mnuTaskBarClick);
  item(display, &TfrmMain::mnuStsbar, "mnuStsbar", "ステータスバー", &TfrmMain::mnuStsbarClick);
  display->addSeparator();
  item(display, &TfrmMain::mnuDispList, "mnuDispList", "一覧(&L)", &TfrmMain::mnuDispListClick);
  item(display, &TfrmMain::mnuDispReport, "mnuDispReport", "詳細(&D)",
       &TfrmMain::mnuDispReportClick);
  // A QActionGroup is exclusive by default, so checking the list item unchecks the report item and
  // the reverse. The three items that show or hide parts of the window stay out of the group and
  // switch independently.
  auto* listStyle = new QActionGroup(this);
  for (QAction* action : {mnuWorkSpace, mnuTaskBar, mnuStsbar, mnuDispList, mnuDispReport})
    action->setCheckable(true);
  listStyle->addAction(mnuDispList);
  listStyle->addAction(mnuDispReport);
  // setChecked does not emit triggered, so this sets the starting mark without running
  // mnuDispReportClick.
  mnuDispReport->setChecked(true);
  display->addSeparator();
  item(display, &TfrmMain::mnuReload, "mnuReload", "最新の情報に更新(&R)",
       &TfrmMain::mnuReloadClick)
      ->setShortcut(QKeySequence(Qt::Key_F5));
  connect(display, &QMenu::aboutToShow, this, Guarded([this] { mnuDisplayClick(); }));

  QMenu* admin = makeMenu(&TfrmMain::mnuAdmin, "mnuAdmin", "管理(&A)", 4);
  admin->addActions({actAdminUser, actAdminStorage, actAdminSession, actAdminLock, actAdminDatabase,
                     actAdminPerform, actAdminDBLink});
  admin->addSeparator();
  admin->addActions({actAdminExport, actAdminImport, actAdminLoad});

  // Shares group 4 with mnuAdmin, as mnuHelp shares group 5 with mnuWindow. The stable sort in
  // MergeMenus keeps such pairs in the order they were created here, and a document window's menu
  // of that group replaces both.
  QMenu* tools = makeMenu(&TfrmMain::mnuTools, "mnuTools", "ツール(&T)", 4);
  mnuCommandMenu = tools->addMenu(QStringLiteral("ユーザー定義コマンド"));
  mnuCommandMenu->setObjectName(QStringLiteral("mnuCommandMenu"));
  mnuTB1 = mnuCommandMenu->addSeparator();
  mnuTB1->setObjectName(QStringLiteral("mnuTB1"));
  mnuCommandMenu->addAction(actToolCommandSetup);
  mnuReportMenu = tools->addMenu(QStringLiteral("レポート出力"));
  mnuReportMenu->setObjectName(QStringLiteral("mnuReportMenu"));
  mnuTB2 = mnuReportMenu->addSeparator();
  mnuTB2->setObjectName(QStringLiteral("mnuTB2"));
  mnuReportSetup = actToolReportSetup;
  mnuReportMenu->addAction(mnuReportSetup);
  // Slots run in the order they were connected. For the tools menu, UpdateFreeCommands from
  // makeMenu comes first and enables actToolReportSetup, and this update follows it, so it has the
  // last word.
  for (QMenu* menu : {tools, mnuReportMenu})
    connect(menu, &QMenu::aboutToShow, this, Guarded([this] { actToolReportSetupUpdate(); }));
  tools->addActions({actViewComp, actToolIndexAdviser, actViewSQLCatch, actViewSQLCRUD});
  tools->addSeparator();
  tools->addActions({actToolOption, actToolEditorOption, actToolScriptOption});

  QMenu* window = makeMenu(&TfrmMain::mnuWindow, "mnuWindow", "ウィンドウ(&W)", 5);
  window->addActions({actWindowCascade, actWindowTileH, actWindowTileV, actWindowMinimizeAll});
  window->addSeparator();
  window->addAction(actWindowClose);
  connect(window, &QMenu::aboutToShow, this, Guarded([this] { mnuWindowPopup(); }));

  // The addresses of the maker's pages: this program has none.
  HomePageAddresses = {QString(), QString(), QString()};
  QMenu* help = makeMenu(&TfrmMain::mnuHelp, "mnuHelp", "ヘルプ(&H)", 5);
  help->addAction(actHelp);
  help->addSeparator();
  mnuHomePage = help->addMenu(QStringLiteral("ホームページを開く"));
  mnuHomePage->setObjectName(QStringLiteral("mnuHomePage"));
  help->addSeparator();
  help->addAction(actHelpSupport);

  // The menus were created in ascending group order, so the bar starts out exactly as MergeMenus
  // would build it for no document window.
  for (QMenu* menu : mainMenus_) mnuMain->addMenu(menu);
  connect(mdiMain_, &QMdiArea::subWindowActivated, this, Guarded([this](QMdiSubWindow*) {
            MergeMenus();
            UpdateFreeCommands();
          }));
}

void TfrmMain::SetMenuGroup(QMenu* Menu, int GroupIndex) {
  Menu->setProperty(kMenuGroup, GroupIndex);
}

// Gives -1 for a null menu or one without a group. Real groups start at 0, so callers can test for
// >= 0.
int TfrmMain::MenuGroup(const QMenu* Menu) {
  const QVariant group = Menu ? Menu->property(kMenuGroup) : QVariant();
  return group.isValid() ? group.toInt() : -1;
}

// Rebuilds the bar from the main window's menus and those of the current document window. A window
// takes part by owning QMenu objects as direct children and giving them a group with SetMenuGroup;
// submenus and popups without a group are passed over.
void TfrmMain::MergeMenus() {
  // The window that was active last: while a dialog has the focus the bar stays as it is.
  QMdiSubWindow* sub = mdiMain_->currentSubWindow();
  QList<QMenu*> own;
  if (QWidget* window = sub ? sub->widget() : nullptr)
    for (QMenu* menu : window->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
      if (MenuGroup(menu) >= 0) own.append(menu);
  QList<QMenu*> menus;
  for (QMenu* menu : mainMenus_) {
    // A main menu gives way as soon as the window has one menu of the same group. With a window
    // menu of group 4, for example, both mnuAdmin and mnuTools leave the bar.
    const bool replaced = std::any_of(
        own.begin(), own.end(), [menu](const QMenu* o) { return MenuGroup(o) == MenuGroup(menu); });
    if (!replaced) menus.append(menu);
  }
  menus.append(own);
  // A window's menu with a number of its own is slotted in: group 2 lands between mnuEdit (1) and
  // mnuDisplay (3). The sort must be stable, or menus sharing a number could change places.
  std::stable_sort(menus.begin(), menus.end(),
                   [](const QMenu* a, const QMenu* b) { return MenuGroup(a) < MenuGroup(b); });
  QList<QAction*> wanted;
  for (QMenu* menu : menus) wanted.append(menu->menuAction());
  // Switching between windows that need the same menus leaves the bar untouched instead of taking
  // it apart and filling it again.
  if (mnuMain->actions() == wanted) return;
  // removeAction only detaches. The actions belong to their menus, so a replaced menu can return
  // at the next merge.
  for (QAction* action : mnuMain->actions()) mnuMain->removeAction(action);
  mnuMain->addActions(wanted);
}

// ---- Commands ----

void TfrmMain::BindCommands() {
  // A window of the current connection; nothing without one. The tools read from the connection
  // as they open: while it is busy they are refused with a word. The SQL window is not (it only
  // waits for the user's text), nor are the session and lock monitors: they read on a connection
  // of their own, and are opened to see what the busy connection waits for.
  auto forConnection = [this](QAction* action, auto open) {
    SetCommand(action, [this, action, open] {
      // Looked up when the command runs, not when it is bound, so the command follows the
      // connection that is current at that moment.
      TfrmObject* form = CurrentForm();
      if (!form) return;
      if (action != actViewSQL && action != actAdminSession && action != actAdminLock) {
        // Nothing reads from a connection, nor acts on a window, that another work holds.
        CheckWindowFree(form);
        form->dbsMain->CheckFree();
      }
      open(form);
    });
  };
  auto create = [](const TCreateForConnection& slot) {
    // The slot is captured by reference and tested at the click, so a window may be registered in
    // Neighbours after the commands are bound. In return the argument must outlive the action, as
    // the members of Neighbours do; a temporary would leave a dangling reference. An empty slot
    // makes the command do nothing.
    return [&slot](TfrmObject* form) {
      if (slot) slot(form);
    };
  };

  SetCommand(actDBCommit, [this] { actDBCommitExecute(); });
  SetCommand(actDBRollback, [this] { actDBRollbackExecute(); });
  SetCommand(actDBLogoff, [this] { actDBLogoffExecute(); });
  SetCommand(actDBLogon, [] {
    TfrmLogon::ShowWindow(QString(), QString(), QString(), QString(), QString(), QString(), false);
  });
  // Goes through close(), so the window's close event is handled just as when the user closes the
  // window directly.
  SetCommand(actFileExit, [this] { close(); });

  forConnection(actViewSQL, [this](TfrmObject* form) {
    // The control the command came from finishes what it was doing.
    cmbDBName->setFocus();
    if (Neighbours.frmSQL.Create) Neighbours.frmSQL.Create(form);
  });
  forConnection(actViewScript, [](TfrmObject* form) {
    if (Neighbours.frmExecScript.ShowWindow) Neighbours.frmExecScript.ShowWindow(form);
  });
  forConnection(actViewField, [this](TfrmObject* form) {
    // The default schema stands unless the selection or the list row names another one.
    QString schema = MetaDefSchema(form);
    QString table;
    if (TqoMemo* memo = FocusedMemo()) {
      // The selected text is folded to upper case and split at its first dot: "sales.orders" gives
      // schema SALES and table ORDERS, while "orders" gives ORDERS in the default schema. An empty
      // selection passes an empty table name on.
      table = memo->SelText().toUpper();
      const qsizetype dot = table.indexOf(QLatin1Char('.'));
      if (dot >= 0) {
        schema = table.left(dot);
        table = table.mid(dot + 1);
      }
    } else if (auto* list = qobject_cast<TqoListView*>(FocusedControl())) {
      const TqoListItem* row = list->Selected();
      // In such a list the caption is the table and the first sub-item its schema; both are passed
      // with their letter case unchanged. A row without sub-items has no schema to offer, so
      // nothing is taken from it.
      if (row && !row->SubItems().isEmpty()) {
        schema = row->SubItem(0);
        table = row->Caption();
      }
    }
    if (Neighbours.frmField.ShowWindow) Neighbours.frmField.ShowWindow(form, schema, table);
  });
  // Bound with SetCommand directly, since a template needs no connection; the selected text, or an
  // empty string without a focused editor, is all that is passed.
  SetCommand(actViewTemplate, [this] {
    const TqoMemo* memo = FocusedMemo();
    if (Neighbours.frmTemplate.ShowWindow)
      Neighbours.frmTemplate.ShowWindow(memo ? memo->SelText() : QString());
  });
  forConnection(actViewComp, create(Neighbours.frmComp.Create));
  forConnection(actToolIndexAdviser, create(Neighbours.frmIndexAdviser.Create));
  forConnection(actViewSQLCatch, create(Neighbours.frmSQLCatch.Create));
  forConnection(actViewSQLCRUD, create(Neighbours.frmSQLCRUD.Create));
  forConnection(actAdminUser, create(Neighbours.frmUserList.Create));
  forConnection(actAdminStorage, create(Neighbours.frmStorage.Create));
  forConnection(actAdminSession, create(Neighbours.frmSession.Create));
  forConnection(actAdminLock, create(Neighbours.frmLock.Create));
  forConnection(actAdminDatabase, create(Neighbours.frmDB.Create));
  forConnection(actAdminPerform, create(Neighbours.frmPerform.Create));
  forConnection(actAdminDBLink, create(Neighbours.frmDBLinkList.Create));
  forConnection(actAdminExport, [](TfrmObject* form) {
    if (Neighbours.frmExp.ShowWindow)
      Neighbours.frmExp.ShowWindow(form, 1, MetaDefSchema(form), QString());
  });
  forConnection(actAdminImport, [](TfrmObject* form) {
    if (Neighbours.frmImp.ShowWindow) Neighbours.frmImp.ShowWindow(form);
  });
  forConnection(actAdminLoad, [](TfrmObject* form) {
    if (Neighbours.frmLoader.ShowWindow)
      Neighbours.frmLoader.ShowWindow(form, QString(), QString());
  });

  // The editors rebuild the menus themselves when they close.
  SetCommand(actToolCommandSetup, [] {
    if (Neighbours.frmUserCommand.ShowWindow) Neighbours.frmUserCommand.ShowWindow();
  });
  SetCommand(actToolReportSetup, [] {
    if (Neighbours.frmXLSSetup.ShowWindow) Neighbours.frmXLSSetup.ShowWindow();
  });
  SetCommand(actToolOption, [this] { actToolOptionExecute(); });
  SetCommand(actToolEditorOption, [this] {
    if (Neighbours.frmEditorOption.ShowWindow) Neighbours.frmEditorOption.ShowWindow(prpEditor);
  });
  SetCommand(actToolScriptOption, [] {
    if (Neighbours.frmScriptOption.ShowWindow) Neighbours.frmScriptOption.ShowWindow();
  });
  SetCommand(actHelp, [] { HelpCommand(HELP_CONTENTS, 0); });
  SetCommand(actHelpSupport, [] {
    if (Neighbours.frmSupport.ShowWindow) Neighbours.frmSupport.ShowWindow();
  });
  // The order must match HomePageAddresses, because the index is what links an action to its
  // entry.
  QAction* const homePages[] = {actHelpHomePageTop, actHelpHomePageTech, actHelpHomePageFAQ};
  for (int i = 0; i < 3; ++i) {
    SetCommand(homePages[i], [this, i] {
      // Read at the click, so a later change to the list takes effect. value() returns an empty
      // string for an index out of range, and then nothing is opened.
      const QString address = HomePageAddresses.value(i);
      if (!address.isEmpty()) QDesktopServices::openUrl(QUrl(address));
    });
    needs_.insert(homePages[i], [this, i] { return !HomePageAddresses.value(i).isEmpty(); });
  }

  SetCommand(actWindowCascade, [this] { mdiMain_->cascadeSubWindows(); });
  // The orientation names the axis along which the windows follow one another, so horizontal
  // tiling, with windows one above another, is Qt::Vertical.
  SetCommand(actWindowTileH, [this] { TileWindows(Qt::Vertical); });
  SetCommand(actWindowTileV, [this] { TileWindows(Qt::Horizontal); });
  SetCommand(actWindowMinimizeAll, [this] { MinimizeAllWindows(); });
  SetCommand(actWindowClose, [this] { mnuCloseWindowClick(); });

  // Gives the commands their starting state, before a menu has been opened or a window activated.
  UpdateFreeCommands();
}

// Sets the commands that depend on no connection: the first group is always offered, the arranging
// commands need at least one document window, and closing needs a current one. It runs whenever a
// main menu opens and whenever the active document window changes.
void TfrmMain::UpdateFreeCommands() {
  for (QAction* action : {actDBLogon, actFileExit, actToolReportSetup, actToolOption,
                          actToolEditorOption, actToolScriptOption, actHelp, actHelpSupport,
                          actHelpHomePageTop, actHelpHomePageTech, actHelpHomePageFAQ})
    EnableCommand(action, true);
  const bool windows = !mdiMain_->subWindowList().isEmpty();
  for (QAction* action : {actWindowCascade, actWindowTileH, actWindowTileV, actWindowMinimizeAll})
    EnableCommand(action, windows);
  EnableCommand(actWindowClose, mdiMain_->currentSubWindow() != nullptr);
}

// ---- Database commands ----

namespace {

// Ends the transaction of the current connection with Statement ("COMMIT" or "ROLLBACK"); the
// next one begins with the user's next work.
void EndTransaction(TfrmMain& main, const QString& Statement) {
  TfrmObject* form = main.CurrentForm();
  if (!form) return;
  // Refused before the shared query of the connection is touched: a statement that waits may be
  // reading it.
  form->dbsMain->CheckFree();
  // The message below is written only after this call has returned, so a statement that ends in an
  // exception is not reported as done.
  form->ExecuteSQL(Statement);
  const TFDConnectionDefParams& params = form->dbsMain->Params;
  main.MessagePanel()->SetText(
      QStringLiteral("現行データベース [ ") + params.Values(QStringLiteral("User_Name")) +
      QStringLiteral(" @ ") + params.Values(QStringLiteral("Database")) +
      QStringLiteral(" ] のトランザクションを ") + Statement + QStringLiteral(" しました。"));
}

}  // namespace

void TfrmMain::actDBCommitExecute() {
  EndTransaction(*this, QStringLiteral("COMMIT"));
}

void TfrmMain::actDBRollbackExecute() {
  EndTransaction(*this, QStringLiteral("ROLLBACK"));
}

// Logging off means closing the connection's document window. Nothing touches form after close(),
// which may destroy it, and an exception on the way ends the command silently.
void TfrmMain::actDBLogoffExecute() {
  try {
    TfrmObject* form = CurrentForm();
    if (!form) return;
    // Its own close: the windows it owns are asked first.
    BringWindowToFront(form);
    if (QMdiSubWindow* sub = form->MdiWindow()) sub->close();
  } catch (...) {
  }
}

void TfrmMain::actToolOptionExecute() {
  const auto& dialog = Neighbours.frmOption.ShowWindow;
  if (!dialog) return;
  // Kept for comparison: the dialog writes to AppOption itself and must have finished when
  // dialog() returns. If the setting is the same afterwards, the connections are left alone.
  const bool before = AppOption.UpdateToCommit;
  dialog();
  if (AppOption.UpdateToCommit == before) return;
  // Automatic commit on: the transaction each connection holds ends, as the user decides for
  // what it holds; a cancel keeps the option off. Off: nothing begins before the user's work.
  if (AppOption.UpdateToCommit && !EndTransactionsForAutomaticCommit())
    AppOption.UpdateToCommit = false;
  // Runs after the transactions have been ended, and also after a cancel. If the option went from
  // off to on and the user cancels, it is put back to false above and this loop writes false to
  // the connections, which is what they had.
  for (int i = 0; i < cmbDBName->count(); ++i)
    if (TfrmObject* form = DBFormAt(i))
      form->dbsMain->TxOptions.AutoCommit = AppOption.UpdateToCommit;
}

// Works in two passes: the first decides per connection and changes nothing, the second executes.
// Returns false if the user cancels or if a connection's state cannot be determined, and then no
// statement has been sent.
bool TfrmMain::EndTransactionsForAutomaticCommit() {
  // Every question first, in the order of the connection list: a cancel leaves every
  // transaction as it is. A transaction that holds no changes is committed without a word.
  QList<QPair<QPointer<TfrmObject>, QString>> ends;
  for (int i = 0; i < cmbDBName->count(); ++i) {
    TfrmObject* form = DBFormAt(i);
    // A lost connection or one without an open transaction has nothing to end and raises no
    // question.
    if (!form || form->dbsMain->Lost() || !form->dbsMain->InTransaction()) continue;
    // Three outcomes: no value means it could not be found out, false means an open transaction
    // without changes, true means the user has to be asked.
    const std::optional<bool> holds = TransactionHoldsChanges(form);
    // What cannot be told has been shown; the option stays as it was.
    if (!holds) return false;
    QString statement = QStringLiteral("COMMIT");
    if (*holds) {
      // Brings the connection in question to the front, so the user sees which one the question is
      // about.
      BringWindowToFront(form);
      const int answer = AskAboutTransactionChanges(
          QStringLiteral("「編集時に自動的に COMMIT する」に切り替えると、接続 %1 の"
                         "トランザクションは終わります。")
              .arg(form->ConnectionText()),
          QStringLiteral("変更をロールバックしてから切り替えます"),
          QStringLiteral("切り替えません。どの接続のトランザクションもそのまま残ります"));
      if (answer == IDCANCEL) return false;
      // Any answer other than cancel or no keeps COMMIT. With one connection answered no and a
      // second holding no changes, the list ends up as ROLLBACK for the first and COMMIT for the
      // second.
      if (answer == IDNO) statement = QStringLiteral("ROLLBACK");
    }
    // Held through a QPointer, because a form can be destroyed while later questions are open; the
    // second pass then finds null and skips it.
    ends.append({form, statement});
  }
  // A statement the server refuses is shown; the transaction has ended all the same (a COMMIT
  // the server cannot carry out rolls back), and the others go on.
  for (const auto& [form, statement] : ends)
    if (form) RunGuarded([&] { form->ExecuteSQL(statement); });
  return true;
}

// ---- Window menu ----

void TfrmMain::TileWindows(Qt::Orientation Orientation) {
  // Hidden and minimized windows keep their place and do not count towards the shares of the area.
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* sub : mdiMain_->subWindowList(QMdiArea::CreationOrder))
    if (sub->isVisible() && !sub->isMinimized()) windows.append(sub);
  if (windows.isEmpty()) return;
  const QRect area = mdiMain_->viewport()->rect();
  const int n = int(windows.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* sub = windows[i];
    // A maximized window has to return to its normal state before a geometry of its own can apply.
    if (sub->isMaximized()) sub->showNormal();
    // One above another: full width, the height shared; side by side: the width shared.
    if (Orientation == Qt::Vertical) {
      // Both edges are computed from the full height, so the rounding leaves no gap. With a height
      // of 100 and three windows the tops are 0, 33 and 66 and the heights 33, 33 and 34. The
      // widths below work the same way.
      const int top = area.height() * i / n;
      sub->setGeometry(0, top, area.width(), area.height() * (i + 1) / n - top);
    } else {
      const int left = area.width() * i / n;
      sub->setGeometry(left, 0, area.width() * (i + 1) / n - left, area.height());
    }
  }
}

void TfrmMain::MinimizeAllWindows() {
  const QList<QMdiSubWindow*> windows = mdiMain_->subWindowList(QMdiArea::CreationOrder);
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) (*it)->showMinimized();
}

// Rebuilds the list of open windows each time the menu opens. The entries of the last opening are
// kept in windowItems_ until then.
void TfrmMain::mnuWindowPopup() {
  UpdateFreeCommands();
  for (QAction* action : windowItems_) {
    mnuWindow->removeAction(action);
    delete action;
  }
  // Has to happen before the early return below; otherwise the deleted actions would stay in the
  // list and be deleted again at the next opening.
  windowItems_.clear();
  const QList<QMdiSubWindow*> windows = mdiMain_->subWindowList(QMdiArea::CreationOrder);
  if (windows.isEmpty()) return;
  // The separator is recorded with the window entries, so it disappears with them when no window
  // is left.
  windowItems_.append(mnuWindow->addSeparator());
  int number = 0;
  for (QMdiSubWindow* sub : windows) {
    const QString title = sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle();
    // The number becomes the access key: the third window gets "&3 " in front of its title, and
    // from the tenth on the key is the first digit again. The title is appended after arg(), so a
    // percent sign in it is not taken as a placeholder.
    QAction* action = mnuWindow->addAction(QStringLiteral("&%1 ").arg(++number) + title);
    action->setCheckable(true);
    action->setChecked(sub == mdiMain_->currentSubWindow());
    // The entry outlives the popup, and its window may be closed in the meantime. The QPointer is
    // then null and the click does nothing.
    connect(action, &QAction::triggered, this,
            Guarded([this, sub = QPointer<QMdiSubWindow>(sub)](bool) {
              if (sub) BringWindowToFront(sub);
            }));
    windowItems_.append(action);
  }
}

// ---- Display menu ----

void TfrmMain::mnuDisplayClick() {
  // The connection list stands for the open connections; without one there is no object list to
  // restyle or reload.
  const bool connected = cmbDBName->count() > 0;
  for (QAction* action : {mnuDispList, mnuDispReport, mnuReload}) action->setEnabled(connected);
  // Actions for which ToolBarOfTag finds no bar are skipped and keep their state.
  for (QAction* action : mnuToolBar->actions())
    if (QToolBar* bar = ToolBarOfTag(action->data().toInt()))
      action->setChecked(ctlTop->IsBarVisible(bar));
  // isHidden() tells whether the part itself was hidden. isVisible() would also be false while the
  // main window is not shown, and the mark would be wrong.
  mnuWorkSpace->setChecked(!pnlWorkSpace->isHidden());
  mnuTaskBar->setChecked(!scrTask->isHidden());
  mnuStsbar->setChecked(!stsMain->isHidden());
}

// Applies the style to the object lists of all open connection windows, not just the current one;
// the cast passes over other document windows. SetListStyle takes true for the list and false for
// the report view.
void TfrmMain::mnuDispListClick() {
  mnuDispList->setChecked(true);
  for (QMdiSubWindow* sub : mdiMain_->subWindowList())
    if (auto* form = qobject_cast<TfrmObject*>(sub->widget())) form->lstObject->SetListStyle(true);
}

void TfrmMain::mnuDispReportClick() {
  mnuDispReport->setChecked(true);
  for (QMdiSubWindow* sub : mdiMain_->subWindowList())
    if (auto* form = qobject_cast<TfrmObject*>(sub->widget())) form->lstObject->SetListStyle(false);
}

// Reloading is left to the window that has the focus, which receives WM_RELOAD and decides what to
// read again.
void TfrmMain::mnuReloadClick() {
  // The main window's own controls have nothing to read again.
  if (QWidget* window = WindowOfFocus(); window && window != this) SendMessage(window, WM_RELOAD);
}
