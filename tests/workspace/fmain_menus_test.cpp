// The main window's menu bar, tool bars and the commands that open windows, with the windows of
// later subsystems missing and with small windows of the test in their place.
#include "controls/qocomctrls.h"
#include "controls/qostsbar.h"
#include "frame_fixture.h"
#include "platform/ui/icons.h"
#include "services/qohhelp.h"
#include "services/qosub_editorsettings.h"
#include "workspace/controlbar.h"
#include "workspace/mainmenubar.h"
#include "workspace/taskbar.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace tvxtest {
namespace {

// The captions of a menu, "-" for a separator, the title for a sub-menu.
QStringList captions(const QMenu* menu) {
  QStringList texts;
  // Texts are taken raw, with the "&" mnemonic marker and in the order of actions(), so an
  // expected list pins the accelerators and the order as well as the wording.
  for (const QAction* action : menu->actions())
    texts << (action->isSeparator() ? QString("-") : action->text());
  return texts;
}

// Unlike captions(), this gives separators no mark of their own, because the expected bars hold
// only menus. The texts are those of the menus' own actions, so a menu inserted by a window shows
// up here too.
QStringList barCaptions(const QMenuBar* bar) {
  QStringList texts;
  for (const QAction* action : bar->actions()) texts << action->text();
  return texts;
}

// Records what would have been opened by the desktop, instead of opening it.
class TUrlRecorder : public QObject {
  Q_OBJECT

 public:
  // The handler is registered for the whole process and is called by slot name, so open() has to
  // stay a slot that takes a QUrl. Only the given scheme is caught; an address with another scheme
  // would still go to the real desktop. A recorder therefore has to exist, with the right scheme,
  // before the command is triggered.
  explicit TUrlRecorder(QString scheme) : scheme_(std::move(scheme)) {
    QDesktopServices::setUrlHandler(scheme_, this, "open");
  }
  ~TUrlRecorder() override { QDesktopServices::unsetUrlHandler(scheme_); }
  QList<QUrl> Opened;

 public slots:
  void open(const QUrl& url) { Opened << url; }

 private:
  // Kept so that the destructor removes the same registration the constructor made; otherwise the
  // desktop services would go on pointing at a destroyed object.
  QString scheme_;
};

// What a window opened by a command was asked for: its class records its owner and arguments.
class TToolWindow : public TTestForm {
  Q_OBJECT

 public:
  // The window shows itself while it is constructed, so a plain "new" in a slot is enough to open
  // it. The slots that return nothing keep no pointer either: the tests find the window again
  // through the main window's MDI area.
  TToolWindow(TfrmObject* owner, const QString& caption) : TTestForm(owner, caption) {
    InitForm();
    Show();
  }
};

// Puts recording windows into the Neighbours slots and reads back which one a command opened. A
// test triggers an action, the slot builds a TToolWindow whose title encodes the arguments it was
// given, and lastOpened() turns the current sub-window into a "title / owner" text to compare.
// Slots are filled only when a test calls registerWindows(), so a test can also check the commands
// while they are empty.
class MainMenus : public FrameTest {
 protected:
  // Fills every slot a main-window command opens with a window of the test, titled with what
  // it was given.
  void registerWindows() {
    // Builds one factory for each title. The inner lambda keeps only the pointer to the title,
    // which is enough because the callers pass string literals, and those live as long as the
    // program.
    auto window = [](const char* title) {
      return [title](TfrmObject* owner) -> TqoForm* {
        return new TToolWindow(owner, QString::fromUtf8(title));
      };
    };
    Neighbours.frmSQL.Create = window("SQL");
    // Takes the SQL text and does nothing with it, so that only the opening of the window is
    // observed.
    Neighbours.frmSQL.Execute = [](TqoForm*, const QString&) {};
    Neighbours.frmExecScript.ShowWindow = [](TfrmObject* owner) {
      new TToolWindow(owner, "スクリプト");
    };
    Neighbours.frmField.ShowWindow = [](TfrmObject* owner, const QString& schema,
                                        const QString& table) {
      // The dot is written even when the table is empty, so a call with schema "app" and no table
      // gives the title "表・列 app.", which is what the table of expected windows contains.
      new TToolWindow(owner, "表・列 " + schema + "." + table);
    };
    // This slot receives a word but no owner, so the test window takes its owner from
    // CurrentForm() at the moment of the call.
    Neighbours.frmTemplate.ShowWindow = [this](const QString& word) {
      new TToolWindow(main->CurrentForm(), "リファレンス " + word);
    };
    Neighbours.frmComp.Create = window("比較");
    Neighbours.frmIndexAdviser.Create = window("アドバイザ");
    Neighbours.frmSQLCatch.Create = window("キャッチ");
    Neighbours.frmSQLCRUD.Create = window("アクセス表");
    Neighbours.frmUserList.Create = window("ユーザー");
    Neighbours.frmStorage.Create = window("テーブルスペース");
    Neighbours.frmSession.Create = window("セッション");
    Neighbours.frmLock.Create = window("ロック");
    Neighbours.frmDB.Create = window("サーバ");
    Neighbours.frmPerform.Create = window("パフォーマンス");
    Neighbours.frmDBLinkList.Create = window("リンク");
    Neighbours.frmExp.ShowWindow = [](TfrmObject* owner, int mode, const QString& schema,
                                      const QString& table) {
      // The brackets make empty arguments visible: mode 1, schema "app" and no table give "バックアップ
      // 1 [app] []". Schema and table go in with a single arg() call, so a "%" sequence inside the
      // schema cannot be taken for the table's placeholder.
      new TToolWindow(owner, QString("バックアップ %1 [%2] [%3]").arg(mode).arg(schema, table));
    };
    Neighbours.frmImp.ShowWindow = [](TfrmObject* owner) { new TToolWindow(owner, "リストア"); };
    Neighbours.frmLoader.ShowWindow = [](TfrmObject* owner, const QString& schema,
                                         const QString& table) {
      new TToolWindow(owner, QString("ロード [%1] [%2]").arg(schema, table));
    };
    // These windows are opened without an owner, which lastOpened() reports as "-". That is how
    // the expected texts tell a command of the program from one of a connection.
    auto dialog = [this](const char* title) {
      return [this, title] { new TToolWindow(nullptr, QString::fromUtf8(title)); };
    };
    Neighbours.frmUserCommand.ShowWindow = dialog("コマンド登録");
    Neighbours.frmXLSSetup.ShowWindow = dialog("レポート登録");
    Neighbours.frmScriptOption.ShowWindow = [this] {
      new TToolWindow(nullptr, "スクリプト出力オプション");
      return true;
    };
    Neighbours.frmEditorOption.ShowWindow = [this](TEditorProp& prop) {
      // Compares addresses, not contents: the title is "エディタ" only if the command hands over the
      // main window's own prpEditor. A copy with equal values would give "?" and fail the
      // comparison, since changes made to a copy would not reach the main window.
      new TToolWindow(nullptr, &prop == &main->prpEditor ? "エディタ" : "?");
      return true;
    };
    Neighbours.frmOption.ShowWindow = [this] {
      new TToolWindow(nullptr, "オプション");
      return true;
    };
    Neighbours.frmSupport.ShowWindow = [this] {
      new TToolWindow(nullptr, "サポート");
      return 0;
    };
  }

  // The window the last command opened: its caption and owner.
  QString lastOpened() const {
    // Relies on a newly opened window becoming the current sub-window. If a command opens nothing,
    // the window opened before it is still current and its text comes back, so consecutive
    // expectations need different titles. A current window of another class, such as a
    // connection's, gives "(none)".
    QMdiSubWindow* sub = main->MdiArea()->currentSubWindow();
    auto* window = sub ? qobject_cast<TToolWindow*>(sub->widget()) : nullptr;
    if (!window) return "(none)";
    const QString owner = window->OwnerForm() ? window->OwnerForm()->ConnectionText() : "-";
    return window->windowTitle() + " / " + owner;
  }
};

TEST_F(MainMenus, MenuBarMenusAndTheirItems) {
  EXPECT_EQ(barCaptions(main->mnuMain),
            (QStringList{"ファイル(&F)", "編集(&E)", "表示(&V)", "管理(&A)", "ツール(&T)",
                         "ウィンドウ(&W)", "ヘルプ(&H)"}));
  // The menus are read without being opened, so nothing that is filled in at aboutToShow appears.
  // That is why the window menu ends with its close command here and has no list of windows.
  const struct {
    QMenu* menu;
    QStringList items;
  } menus[] = {
      {main->mnuFile,
       {"コミット(&C)", "ロールバック(&R)", "データベース接続(&L)", "データベース切断(&D)", "-",
        "終了(&X)"}},
      {main->mnuEdit,
       {"元に戻す(&U)",
        "やり直し(&R)",
        "-",
        "切り取り(&T)",
        "コピー(&C)",
        "貼り付け(&P)",
        "削除(&D)",
        "名前の変更(&H)",
        "すべて選択(&L)",
        "矩形選択モード(&B)",
        "-",
        "検索(&F)",
        "次を検索(&S)",
        "前を検索(&P)",
        "置換(&E)...",
        "行ジャンプ(&J)...",
        "-",
        "SQL整形(&O)",
        "コメント挿入/削除",
        "-",
        "大文字に変更",
        "小文字に変更",
        "-",
        "インデント",
        "逆インデント",
        "-",
        "マクロ記録開始",
        "マクロ実行",
        "-",
        "定義情報"}},
      {main->mnuDisplay,
       {"SQL実行(&S)", "スクリプト実行", "表・列", "SQLリファレンス", "-", "ツールバー",
        "ワークスペース", "タスクバー", "ステータスバー", "-", "一覧(&L)", "詳細(&D)", "-",
        "最新の情報に更新(&R)"}},
      {main->mnuToolBar,
       {"標準", "編集", "表示", "ツール", "管理", "新規作成", "-", "位置の初期化"}},
      {main->mnuAdmin,
       {"ユーザー情報(&U)", "テーブルスペース情報(&T)", "セッション情報(&S)", "ロック情報(&L)",
        "サーバ情報(&D)", "パフォーマンス情報(&Q)", "データベースリンク情報(&L)", "-",
        "バックアップ(&B)", "リストア(&E)", "ロード(&O)"}},
      {main->mnuTools,
       {"ユーザー定義コマンド", "レポート出力", "オブジェクト比較(&C)",
        "インデックスアドバイザ(&I)", "SQLキャッチ(&T)", "テーブルアクセス表(&A)", "-",
        "オプション(&P)...", "エディタオプション(&E)...", "スクリプト出力オプション(&S)..."}},
      {main->mnuCommandMenu, {"-", "ユーザー定義コマンドの登録(&M)"}},
      {main->mnuReportMenu, {"-", "レポート定義の登録(&R)"}},
      {main->mnuWindow,
       {"重ねて表示(&C)", "上下に並べて表示(&H)", "左右に並べて表示(&V)", "全てを最小化(&M)", "-",
        "閉じる(&L)"}},
      {main->mnuHelp,
       {"Tarvenix ヘルプ(&C)", "-", "ホームページを開く", "-", "サポート情報(&S)..."}},
      // No maker's pages: the sub-menu stays empty.
      {main->mnuHomePage, {}},
  };
  for (const auto& m : menus)
    EXPECT_EQ(captions(m.menu), m.items) << m.menu->objectName().toStdString();
  // The editor's pop-up: the edit menu without rename, then the column browser and the reference.
  QStringList popup = captions(main->mnuEdit);
  // removeAll() compares the whole caption, mnemonic included. If the caption of the rename item
  // changes, it has to be changed here too, or the expected pop-up keeps an entry it should lack.
  popup.removeAll("名前の変更(&H)");
  popup << "表・列"
        << "SQLリファレンス";
  EXPECT_EQ(captions(main->popEditor), popup);

  // The texts are parsed to key sequences before they are compared. An empty text becomes the
  // empty sequence, so the last rows check that those commands have no shortcut at all.
  const struct {
    QAction* action;
    const char* shortcut;
  } shortcuts[] = {
      {main->actViewSQL, "Ctrl+S"},
      {main->actViewField, "Ctrl+T"},
      {main->actViewTemplate, "Ctrl+J"},
      {main->mnuReload, "F5"},
      {main->actEditUndo, "Ctrl+Z"},
      {main->actEditRedo, "Ctrl+Y"},
      {main->actEditCut, "Ctrl+X"},
      {main->actEditCopy, "Ctrl+C"},
      {main->actEditPaste, "Ctrl+V"},
      {main->actEditSelectAll, "Ctrl+A"},
      {main->actEditFind, "Ctrl+F"},
      {main->actEditFindNext, "F3"},
      {main->actEditFindPrev, "Shift+F3"},
      {main->actEditReplace, "Ctrl+R"},
      {main->actEditJump, "Ctrl+G"},
      {main->actEditComment, "Ctrl+-"},
      {main->actDelete, "Del"},
      {main->actDBCommit, ""},
      {main->actViewScript, ""},
      {main->actExec, ""},
  };
  for (const auto& s : shortcuts)
    EXPECT_EQ(s.action->shortcut(), QKeySequence(s.shortcut)) << s.action->text().toStdString();
  // The object-list commands keep their shortcuts under "Object" + their name.
  EXPECT_EQ(main->ShortcutActions.value("ObjectDelete"), main->actDelete);
  // "ObjectDelete" and "EditDelete" name two separate actions, one for the object list and one for
  // the editor. Mixing them up would attach a configured key to the wrong command.
  EXPECT_EQ(main->ShortcutActions.value("ObjectOpenDataTop"), main->actOpenDataTop);
  EXPECT_EQ(main->ShortcutActions.value("EditDelete"), main->actEditDelete);
  EXPECT_EQ(main->ShortcutActions.value("DBLogon"), main->actDBLogon);
  // Each row of the shortcut table needs an action registered under its value name; a row added
  // without one fails here and names the missing value.
  for (const TShortcutDef& def : ShortcutTable())
    EXPECT_TRUE(main->ShortcutActions.contains(def.ValueName)) << def.ValueName;
  EXPECT_EQ(HelpContextOf(main.get()), 100);
}

TEST_F(MainMenus, ToolBarsHoldTheirCommandsWithPicturesAndHints) {
  const struct {
    QToolBar* bar;
    const char* title;
    QStringList hints;
  } bars[] = {
      {main->pnlDB,
       "データベース",
       {"データベース接続", "データベース切断", "現行データベース", "COMMIT", "ROLLBACK"}},
      {main->pnlEdit, "編集", {"元に戻す", "-", "切り取り", "コピー", "貼り付け"}},
      {main->pnlTool, "ツール", {"SQL実行", "スクリプト実行", "表・列"}},
      {main->pnlAdmin,
       "管理",
       {"ユーザー情報", "テーブルスペース情報", "セッション情報", "ロック情報", "サーバ情報",
        "パフォーマンス情報", "データベースリンク情報"}},
      {main->pnlTool2,
       "ツール",
       {"オブジェクト比較", "インデックスアドバイザ", "SQLキャッチ", "テーブルアクセス表"}},
      {main->pnlNewObj,
       "新規オブジェクト",
       {"新規テーブル", "新規インデックス", "新規ビュー", "新規ファンクション", "新規タイプ",
        "新規トリガー", "新規シーケンス", "新規マテリアライズドビュー", "新規制約", "新規ルール",
        "新規集約関数", "新規プロシージャ", "新規パッケージ", "新規シノニム"}},
  };
  for (const auto& b : bars) {
    SCOPED_TRACE(b.bar->objectName().toStdString());
    EXPECT_EQ(b.bar->windowTitle(), QString::fromUtf8(b.title));
    // Exactly one entry: a count of 0 means the bar was never handed to the control bar, and 2
    // means it was added twice.
    EXPECT_EQ(main->ctlTop->Bars().count(b.bar), 1);
    QStringList hints;
    for (QAction* action : b.bar->actions()) {
      // Separators and the database combo box have to be dealt with before the cast below, because
      // neither of them is a tool button and the assertion would end the test.
      if (action->isSeparator()) {
        hints << "-";
        continue;
      }
      QWidget* widget = b.bar->widgetForAction(action);
      if (widget == main->cmbDBName) {
        hints << widget->toolTip();
        continue;
      }
      auto* button = qobject_cast<QToolButton*>(widget);
      ASSERT_NE(button, nullptr);
      hints << button->toolTip();
      EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
      EXPECT_EQ(button->size(), QSize(24, 24));
    }
    EXPECT_EQ(hints, b.hints);
  }
  // The loop above only proves that an icon exists. This table pins which picture an action
  // carries, and it includes actions that sit on none of the bars, such as the cascade and find
  // commands.
  const struct {
    QAction* action;
    int image;
  } images[] = {{main->actDBLogon, 13},
                {main->actDBLogoff, 14},
                {main->actDBCommit, 15},
                {main->actDBRollback, 16},
                {main->actEditUndo, 19},
                {main->actEditFind, 23},
                {main->actWindowCascade, 25},
                {main->actWindowTileV, 27},
                {main->actOpen, 17},
                {main->actScript, 18},
                {main->actPrint, 98},
                {main->actCross, 92},
                {main->actGrant, 91},
                {main->actDelete, 41},
                {main->actSynonym, 60},
                {main->actAdminExport, 7},
                {main->actToolIndexAdviser, 120}};
  for (const auto& i : images)
    EXPECT_EQ(ImageIndex(i.action), i.image) << i.action->text().toStdString();
}

TEST_F(MainMenus, WindowCommandsFollowTheirSlotsAndOpenForTheCurrentConnection) {
  // The commands that need both a filled slot and a current connection. The database link command
  // is left out because it also depends on the kind of server, and it is checked separately.
  QAction* const connectionCommands[] = {
      main->actViewSQL,       main->actViewScript,   main->actViewField,
      main->actViewTemplate,  main->actViewComp,     main->actToolIndexAdviser,
      main->actViewSQLCatch,  main->actViewSQLCRUD,  main->actAdminUser,
      main->actAdminStorage,  main->actAdminSession, main->actAdminLock,
      main->actAdminDatabase, main->actAdminPerform, main->actAdminExport,
      main->actAdminImport,   main->actAdminLoad};
  // The commands that need a filled slot but no connection; their windows are expected to have no
  // owner.
  QAction* const freeCommands[] = {main->actToolCommandSetup, main->actToolReportSetup,
                                   main->actToolOption,       main->actToolEditorOption,
                                   main->actToolScriptOption, main->actHelpSupport};
  // Empty slots: nothing opens, with or without a connection; the commands of the program
  // itself are there.
  TTestConnection* conn = addConnection("db1", "sales", "alice");
  // The source of the "app" in the expected titles of the column browser and the backup below.
  conn->dbsMain->Params.SetValues("MetaDefSchema", "app");
  main->cmbDBName->setCurrentIndex(0);
  // The handler is called directly after each change of the index, so that the enabled states
  // checked next are those of the new selection.
  main->cmbDBNameChange();
  for (QAction* a : connectionCommands) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  for (QAction* a : freeCommands) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  for (QAction* a : {main->actDBLogon, main->actFileExit, main->actHelp, main->actDBCommit,
                     main->actDBRollback, main->actDBLogoff})
    EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();

  registerWindows();
  // Index -1 leaves the connection open but selects none, which separates "no current connection"
  // from "no connection at all".
  main->cmbDBName->setCurrentIndex(-1);
  main->cmbDBNameChange();
  // A connection but none current: the windows of a connection cannot open.
  main->actViewSQL->trigger();
  EXPECT_EQ(lastOpened(), "(none)");

  main->cmbDBName->setCurrentIndex(0);
  main->cmbDBNameChange();
  for (QAction* a : connectionCommands) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
  for (QAction* a : freeCommands) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
  EXPECT_FALSE(main->actAdminDBLink->isEnabled());  // not an EnterpriseDB server

  // The same suffix is expected for every connection command, although after the first one the
  // current window is a tool window: the owner has to stay the connection chosen in the combo box.
  const QString of = " / " + conn->ConnectionText();
  const struct {
    QAction* action;
    QString opened;
  } opens[] = {
      {main->actViewSQL, "SQL" + of},
      {main->actViewScript, "スクリプト" + of},
      {main->actViewField, "表・列 app." + of},
      {main->actViewTemplate, "リファレンス " + of},
      {main->actViewComp, "比較" + of},
      {main->actToolIndexAdviser, "アドバイザ" + of},
      {main->actViewSQLCatch, "キャッチ" + of},
      {main->actViewSQLCRUD, "アクセス表" + of},
      {main->actAdminUser, "ユーザー" + of},
      {main->actAdminStorage, "テーブルスペース" + of},
      {main->actAdminSession, "セッション" + of},
      {main->actAdminLock, "ロック" + of},
      {main->actAdminDatabase, "サーバ" + of},
      {main->actAdminPerform, "パフォーマンス" + of},
      // Backup: the connection's schema, schema mode, no table; load: neither.
      {main->actAdminExport, "バックアップ 1 [app] []" + of},
      {main->actAdminImport, "リストア" + of},
      {main->actAdminLoad, "ロード [] []" + of},
      {main->actToolCommandSetup, "コマンド登録 / -"},
      {main->actToolReportSetup, "レポート登録 / -"},
      {main->actToolOption, "オプション / -"},
      {main->actToolEditorOption, "エディタ / -"},
      {main->actToolScriptOption, "スクリプト出力オプション / -"},
      {main->actHelpSupport, "サポート / -"},
  };
  // No two rows expect the same text, so a command that opens nothing is caught: lastOpened()
  // would still return the text of the row before.
  for (const auto& o : opens) {
    o.action->trigger();
    EXPECT_EQ(lastOpened(), o.opened) << o.action->text().toStdString();
  }
  // The SQL window command opens a new window each time.
  const qsizetype before = main->MdiArea()->subWindowList().size();
  // Counted rather than read with lastOpened(), since both windows have the same title and one
  // reused window would look the same.
  main->actViewSQL->trigger();
  main->actViewSQL->trigger();
  EXPECT_EQ(main->MdiArea()->subWindowList().size(), before + 2);

  // The link list: EnterpriseDB servers only.
  conn->g_bPostgresPlus = true;
  // Changing the flag on the connection is a plain assignment, so the handler has to run again
  // before the command's state can follow it.
  main->cmbDBNameChange();
  ASSERT_TRUE(main->actAdminDBLink->isEnabled());
  main->actAdminDBLink->trigger();
  EXPECT_EQ(lastOpened(), "リンク" + of);
}

TEST_F(MainMenus, ColumnBrowserAndReferenceTakeTheFocusedSelection) {
  registerWindows();
  TTestConnection* conn = addConnection("db1", "sales", "alice");
  // The default schema is deliberately different from the schema of the row selected below. A
  // result of "app.Orders" would mean the command ignored the selection.
  conn->dbsMain->Params.SetValues("MetaDefSchema", "app");
  main->cmbDBName->setCurrentIndex(0);
  main->cmbDBNameChange();
  const QString of = " / " + conn->ConnectionText();

  // A selected list row: its schema and name as they stand.
  TqoListView* list = conn->lstObject;
  list->AddColumn("名前");
  TqoListItem* row = list->AddItem("Orders");
  // The item's own text is the object name, and the first sub-item is its schema. The mixed case
  // shows that neither is folded or quoted on the way to the column browser.
  row->SetSubItems({"Sales", "TABLE"});
  row->SetSelected(true);
  main->BringWindowToFront(conn);
  QApplication::setActiveWindow(main.get());
  list->setFocus();
  // Focus may arrive only after events have been processed, so it is waited for. The command reads
  // the focused selection, and without focus the test would check the wrong path.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }));
  main->actViewField->trigger();
  EXPECT_EQ(lastOpened(), "表・列 Sales.Orders" + of);
}

TEST_F(MainMenus, CommandsOfTheProgramItself) {
  // Help: the contents page of the help folder.
  ProgramDir = currentEnvironment().root() + "/program/";
  // The folder is made first, because opening a file for writing creates the file but not its
  // directories. The page can stay empty: the recorder takes the address and nothing reads the
  // contents.
  ASSERT_TRUE(QDir().mkpath(HelpFolder()));
  QFile index(HelpFolder() + "index.html");
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  index.close();
  TUrlRecorder browser("file");
  main->actHelp->trigger();
  EXPECT_EQ(browser.Opened, QList<QUrl>{QUrl::fromLocalFile(HelpFolder() + "index.html")});

  // Log-on: the empty dialog.
  bool shown = false;
  // Has to be set up before the trigger: a modal dialog holds up trigger() until it is closed, and
  // this callback is what closes it.
  whenModal([&shown](QWidget* dialog) {
    shown = dialog->objectName() == "frmLogon";
    static_cast<QDialog*>(dialog)->reject();
  });
  main->actDBLogon->trigger();
  EXPECT_TRUE(shown);
}

TEST_F(MainMenus, HomePagesOpenTheirAddresses) {
  // Only the pages with an address get an item.
  main->HomePageAddresses = {"https://example.test/top", "https://example.test/tech", ""};
  // The position in the list decides the page: first the home page, second the features page,
  // third the FAQ. An empty address drops the item, so the second address is still at index 1 of
  // the menu here.
  main->SetHomePage();
  EXPECT_EQ(captions(main->mnuHomePage),
            (QStringList{"Tarvenix ホームページ(&P)", "Tarvenix 便利機能紹介(&T)"}));
  TUrlRecorder browser("https");
  main->mnuHomePage->actions()[1]->trigger();
  EXPECT_EQ(browser.Opened, QList<QUrl>{QUrl("https://example.test/tech")});
  EXPECT_FALSE(main->actHelpHomePageFAQ->isEnabled());

  main->HomePageAddresses = {"", "", "https://example.test/faq"};
  // A second call rebuilds the menu instead of adding to it: the two items from before are gone
  // and only the FAQ is left.
  main->SetHomePage();
  EXPECT_EQ(captions(main->mnuHomePage), QStringList{"Tarvenix FAQ(&F)"});
}

TEST_F(MainMenus, WindowMenuArrangesAndListsTheWindows) {
  for (QAction* a : {main->actWindowCascade, main->actWindowTileH, main->actWindowClose})
    EXPECT_FALSE(a->isEnabled());
  TTestForm* first = open("一");
  TTestForm* second = open("二");
  TTestForm* third = open("三");
  EXPECT_TRUE(main->actWindowTileH->isEnabled());
  const QRect area = main->MdiArea()->viewport()->rect();

  // One above another: the full width, a third of the height each, in creation order.
  main->actWindowTileH->trigger();
  // The height is divided as integers and the last window has to reach the bottom edge. With an
  // area 500 high, the first window gets 166; three rows of 166 would end at pixel 497, but the
  // next check wants the third to end at 499, so the last row takes up the remainder.
  EXPECT_EQ(first->MdiWindow()->geometry(), QRect(0, 0, area.width(), area.height() / 3));
  EXPECT_EQ(third->MdiWindow()->geometry().bottom(), area.height() - 1);
  EXPECT_EQ(second->MdiWindow()->width(), area.width());
  // Side by side.
  main->actWindowTileV->trigger();
  EXPECT_EQ(first->MdiWindow()->geometry(), QRect(0, 0, area.width() / 3, area.height()));
  EXPECT_EQ(third->MdiWindow()->geometry().right(), area.width() - 1);

  // The list of windows after the arrangement commands, the active one marked.
  emit main->mnuWindow->aboutToShow();
  // Skips the six fixed entries of the menu: four arrangement commands, a separator and the close
  // command.
  QStringList list = captions(main->mnuWindow).mid(6);
  EXPECT_EQ(list, (QStringList{"-", "&1 一", "&2 二", "&3 三"}));
  EXPECT_TRUE(main->mnuWindow->actions().last()->isChecked());
  // Index 7 is the first window: the fixed entries take 0 to 5 and the separator before the list
  // takes 6.
  main->mnuWindow->actions()[7]->trigger();
  EXPECT_EQ(current(), first);

  main->actWindowMinimizeAll->trigger();
  for (TTestForm* form : {first, second, third}) EXPECT_TRUE(form->MdiWindow()->isMinimized());

  // All windows are minimized at this point, so one is brought to the front to give the close
  // command a definite target.
  main->BringWindowToFront(second);
  main->actWindowClose->trigger();
  // The deletion of a closed window can be left to the event loop, so the count is taken only
  // after pending work is done.
  settle();
  EXPECT_EQ(main->MdiArea()->subWindowList().size(), 2);
}

TEST_F(MainMenus, ActiveWindowMenusJoinTheBarByGroup) {
  // The bar before any window has joined in; the last check compares with it to prove that nothing
  // is left behind.
  const QStringList own = barCaptions(main->mnuMain);
  // A connection window's menu goes between "編集" (1) and "表示" (3).
  TTestConnection* conn = addConnection("db1", "sales", "alice");
  main->MdiArea()->setActiveSubWindow(conn->MdiWindow());
  EXPECT_EQ(barCaptions(main->mnuMain),
            (QStringList{"ファイル(&F)", "編集(&E)", "オブジェクトリスト(&O)", "表示(&V)",
                         "管理(&A)", "ツール(&T)", "ウィンドウ(&W)", "ヘルプ(&H)"}));
  // A window's menu of an existing index takes the place of the main window's menus of it.
  TTestForm* editor = open("エディタ");
  auto* menu = new QMenu("テーブル(&T)", editor);
  // Both "管理" and "ツール" leave the bar for this one menu, so a window's menu replaces the whole
  // group and not just a single menu.
  TfrmMain::SetMenuGroup(menu, 4);
  // The editor was already active when it got its menu. Going to the connection and back makes the
  // bar be put together again with the menu in place; the connection's own menu then has to be
  // gone as well.
  main->MdiArea()->setActiveSubWindow(conn->MdiWindow());
  main->MdiArea()->setActiveSubWindow(editor->MdiWindow());
  EXPECT_EQ(barCaptions(main->mnuMain),
            (QStringList{"ファイル(&F)", "編集(&E)", "表示(&V)", "テーブル(&T)", "ウィンドウ(&W)",
                         "ヘルプ(&H)"}));
  // Without its window its menu leaves the bar.
  delete editor->MdiWindow();
  main->MdiArea()->setActiveSubWindow(nullptr);
  delete conn->MdiWindow();
  settle();
  EXPECT_EQ(barCaptions(main->mnuMain), own);
}

TEST_F(MainMenus, DisplayMenuStylesTheListsAndReloadsTheFocusedWindow) {
  // Emitting the signal runs the menu's update without showing a pop-up, which would otherwise
  // have to be closed again.
  emit main->mnuDisplay->aboutToShow();
  for (QAction* a : {main->mnuDispList, main->mnuDispReport, main->mnuReload})
    EXPECT_FALSE(a->isEnabled());
  EXPECT_TRUE(main->mnuDispReport->isChecked());
  EXPECT_TRUE(main->mnuTaskBar->isChecked());
  EXPECT_TRUE(main->mnuStsbar->isChecked());

  // Two connections, so that the style is seen to reach every connection's list and not only the
  // current one.
  TTestConnection* a = addConnection("db1", "sales", "alice");
  TTestConnection* b = addConnection("db2", "hr", "bob");
  a->lstObject->AddColumn("名前");
  a->lstObject->AddColumn("スキーマ");
  emit main->mnuDisplay->aboutToShow();
  // An assertion, because triggering a disabled action does nothing and the checks after it would
  // then fail for a misleading reason.
  ASSERT_TRUE(main->mnuDispList->isEnabled());
  main->mnuDispList->trigger();
  EXPECT_TRUE(main->mnuDispList->isChecked());
  EXPECT_FALSE(main->mnuDispReport->isChecked());
  for (TTestConnection* form : {a, b}) {
    EXPECT_TRUE(form->lstObject->ListStyle());
    EXPECT_TRUE(form->lstObject->isHeaderHidden());
  }
  EXPECT_TRUE(a->lstObject->isColumnHidden(1));
  b->lstObject->AddColumn("名前");
  b->lstObject->AddColumn("種類");  // a list read again keeps the style
  EXPECT_TRUE(b->lstObject->isColumnHidden(1));
  main->mnuDispReport->trigger();
  EXPECT_FALSE(a->lstObject->isColumnHidden(1));
  EXPECT_FALSE(a->lstObject->isHeaderHidden());

  // F5: the window with the focus reads again; the main window's own combo has nothing to read.
  TTestForm* editor = open("エディタ");
  // The focus goes to a child of the form, not to the form itself, so the command has to find its
  // way from the focused widget up to the window that contains it.
  auto* edit = new QLineEdit(editor);
  edit->show();
  QApplication::setActiveWindow(main.get());
  edit->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
  // Drops the calls recorded while the window was opened and activated, leaving only what the
  // reload command causes.
  editor->calls.clear();
  main->mnuReload->trigger();
  EXPECT_EQ(editor->calls, QStringList{"Reload"});
  main->cmbDBName->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return main->cmbDBName->hasFocus(); }));
  main->mnuReload->trigger();
  // Still the one entry from before: with the focus in the main window's combo box, the reload
  // must not fall back to the window used last.
  EXPECT_EQ(editor->calls, QStringList{"Reload"});
}

TEST_F(MainMenus, MenuBarIsPaintedInTheBarColour) {
  const QColor bar(0xDE, 0xE9, 0xF3);
  QMenuBar* menuBar = main->mnuMain;
  const QImage image = menuBar->grab().toImage();
  // The empty end of the bar and the space beside an item's text.
  EXPECT_EQ(image.pixelColor(image.width() - 20, image.height() / 2), bar);
  const QRect file = menuBar->actionGeometry(main->mnuFile->menuAction());
  // One pixel inside the item's corner, clear of the text, so the sample shows pure background.
  // The same point is read again below with the menu open.
  EXPECT_EQ(image.pixelColor(file.left() + 1, file.top() + 1), bar);

  // An open item is painted with the highlight colours.
  menuBar->setActiveAction(main->mnuFile->menuAction());
  // Gives the opened menu and the repaint of the bar time to happen before the second picture is
  // taken.
  QTest::qWait(20);
  const QImage open = menuBar->grab().toImage();
  EXPECT_EQ(open.pixelColor(file.left() + 1, file.top() + 1),
            menuBar->palette().color(QPalette::Highlight));
  // The open pop-up would otherwise outlast the checks and still be up when the window is taken
  // down.
  main->mnuFile->hide();
}

}  // namespace
}  // namespace tvxtest

#include "fmain_menus_test.moc"
