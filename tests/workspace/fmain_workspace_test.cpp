// The work space: objects added from a connection window on a real server, kept in the settings,
// shown for the open connections, opened through their connection window, renamed and deleted,
// and the panel at the edges of the main window.
#include "controls/qocomctrls.h"
#include "object_actions_fixture.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_workspace.h"
#include "support/prompts.h"
#include "workspace/controlbar.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>

namespace tvxtest {
namespace {

const QString kOidWarning = QStringLiteral(
    "OID番号が一致するオブジェクトが見つからなかった為、同じ名前のオブジェクトを全て開きました。\n"
    "オブジェクトのOID番号が変わっている可能性がある為、ワークスペースを登録し直して下さい。");

class WorkSpacePanel : public ObjectActionsTest {
 protected:
  void SetUp() override {
    ObjectActionsTest::SetUp();
    if (HasFailure()) return;
    // A second overload of calc, and what a second user may see.
    observer().exec(
        "CREATE FUNCTION app.calc(t text) RETURNS text LANGUAGE sql AS 'SELECT t';"
        "GRANT USAGE ON SCHEMA app TO tvx_alice;"
        "GRANT SELECT ON ALL TABLES IN SCHEMA app TO tvx_alice;");
  }

  TqoListView* panel() const { return main->lstWorkSpace; }

  // The titles the panel shows, in its order.
  QStringList titles() const {
    QStringList out;
    for (int i = 0; i < panel()->ItemCount(); ++i) out << panel()->Item(i)->Caption();
    return out;
  }

  // The entries stored in the settings as "title|connection|oid|table".
  static QStringList stored() {
    LoadWorkSpace();
    QStringList out;
    for (const TqoWorkSpace& e : WorkSpaceList)
      out << QString("%1|%2|%3|%4").arg(e.Title, e.Connect).arg(e.oid).arg(e.TableName);
    out.sort();
    return out;
  }

  // Adds the rows of these captions and kinds (every overload) to the work space.
  void add(std::initializer_list<std::pair<const char*, int>> rows) {
    form->lstObject->clearSelection();
    for (const auto& [caption, kind] : rows) {
      bool found = false;
      for (int i = 0; i < form->lstObject->ItemCount(); ++i) {
        TqoListItem* item = form->lstObject->Item(i);
        if (item->Caption() == caption && item->ImageIndex() == kind) {
          item->SetSelected(true);
          found = true;
        }
      }
      ASSERT_TRUE(found) << caption;
    }
    form->mnuObjectClick();
    ASSERT_TRUE(form->actAddWorkSpace->isEnabled());
    form->actAddWorkSpace->trigger();
  }

  // Exactly the panel items with these titles selected.
  void selectEntries(const QStringList& wanted) {
    panel()->clearSelection();
    for (const QString& title : wanted) {
      bool found = false;
      for (int i = 0; i < panel()->ItemCount(); ++i)
        if (panel()->Item(i)->Caption() == title) {
          panel()->Item(i)->SetSelected(true);
          found = true;
        }
      ASSERT_TRUE(found) << title.toStdString();
    }
  }

  void key(QWidget* target, Qt::Key k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
  }

  QString calcInt() const { return oidOf("app.calc(int)"); }
  QString calcText() const { return oidOf("app.calc(text)"); }
};

TEST_F(WorkSpacePanel, AddsTheSelectedObjectsOnceWithTheirIdentity) {
  connectAndListAll();
  const QString connect = form->ConnectionText();
  ASSERT_NO_FATAL_FAILURE(add({{"orders", ot::Table},
                               {"calc", ot::Function},
                               {"trg", ot::Trigger},
                               {"r_lines", ot::Rule},
                               {"proc", ot::Procedure}}));
  // Both overloads are rows named calc; each is an entry of its own.
  EXPECT_EQ(titles(), (QStringList{"calc(int4) (app)", "calc(text) (app)", "orders (app)",
                                   "proc() (app)", "r_lines (app.lines)", "trg (app.orders)"}));
  EXPECT_EQ(stored(), (QStringList{"calc(int4) (app)|" + connect + "|" + calcInt() + "|",
                                   "calc(text) (app)|" + connect + "|" + calcText() + "|",
                                   "orders (app)|" + connect + "|-1|",
                                   "proc() (app)|" + connect + "|" + oidOf("app.proc()") + "|",
                                   "r_lines (app.lines)|" + connect + "|-1|lines",
                                   "trg (app.orders)|" + connect + "|-1|orders"}));
  // The rows stay selected; adding them again adds nothing.
  EXPECT_EQ(form->lstObject->SelCount(), 6);
  form->actAddWorkSpace->trigger();
  EXPECT_EQ(stored().size(), 6);
  EXPECT_EQ(panel()->ItemCount(), 6);

  // The argument list comes from wherever the list shows it: its place differs per layout.
  for (bool treeData : {false, true}) {
    WorkSpaceList.clear();
    SaveWorkSpace();
    AppOption.TreeData = treeData;
    ASSERT_NO_FATAL_FAILURE(selectNode({"app", "FUNCTION"}));
    ASSERT_NO_FATAL_FAILURE(add({{"calc", ot::Function}}));
    EXPECT_EQ(titles(), (QStringList{"calc(int4) (app)", "calc(text) (app)"})) << treeData;
  }
}

TEST_F(WorkSpacePanel, ShowsTheEntriesOfOpenConnectionsAndKeepsThemForTheNextStart) {
  connectAndListAll();
  TfrmObject* admin = form;
  ASSERT_NO_FATAL_FAILURE(add({{"orders", ot::Table}}));
  auto* alice =
      new TfrmObject(main.get(), host(), port(), database(), "app", "tvx_alice", "alice_pw");
  form = alice;
  form->lstTree->SetSelected(form->lstTree->Nodes().front());
  ASSERT_NO_FATAL_FAILURE(selectNode({"app"}));
  ASSERT_NO_FATAL_FAILURE(add({{"orders", ot::Table}}));

  // One table, two users: two entries, each showing its connection.
  ASSERT_EQ(panel()->ItemCount(), 2);
  EXPECT_EQ((QStringList{panel()->Item(0)->SubItem(2), panel()->Item(1)->SubItem(2)}),
            (QStringList{admin->ConnectionText(), alice->ConnectionText()}));
  EXPECT_EQ(stored().size(), 2);

  // A connection that closes takes its entries off the panel, not out of the settings.
  alice->MdiWindow()->close();
  settle();
  ASSERT_EQ(panel()->ItemCount(), 1);
  EXPECT_EQ(panel()->Item(0)->SubItem(2), admin->ConnectionText());
  EXPECT_EQ(stored().size(), 2);
  admin->MdiWindow()->close();
  settle();
  EXPECT_EQ(panel()->ItemCount(), 0);

  // The next start: the settings give the entries back once their connection is open.
  main.reset();
  unit.reset();
  unit.emplace();
  main = std::make_unique<TfrmMain>(QStringList());
  ASSERT_NO_FATAL_FAILURE(showMainWindow(*main));
  EXPECT_EQ(panel()->ItemCount(), 0);
  form = connect("app");
  EXPECT_EQ(titles(), QStringList{"orders (app)"});
}

TEST_F(WorkSpacePanel, OpensEntriesThroughTheirConnectionWindow) {
  registerEditors();
  AppOption.OpenMode = omSource;
  AppOption.DefTopRecord = 1000;
  connectAndListAll();
  ASSERT_NO_FATAL_FAILURE(add({{"orders", ot::Table},
                               {"lines", ot::Table},
                               {"v_orders", ot::View},
                               {"calc", ot::Function},
                               {"trg", ot::Trigger}}));
  const QString p = QString::number(omSource);

  // Double click (and Enter): the page of the OpenMode option, each with its identity.
  ASSERT_NO_FATAL_FAILURE(
      selectEntries({"calc(int4) (app)", "orders (app)", "trg (app.orders)", "v_orders (app)"}));
  main->lstWorkSpaceDblClick();
  const QStringList opened{
      "SOURCE app.calc " + p + " kind=52 oid=" + calcInt(), "TABLE app.orders " + p + " top=0",
      "TRIGGER app.trg " + p + " table=orders", "VIEW app.v_orders " + p + " top=0"};
  EXPECT_EQ(calls, opened);
  calls.clear();
  key(panel(), Qt::Key_Return);
  EXPECT_EQ(calls, opened);

  // The pop-up's pages.
  struct Case {
    QAction* TfrmMain::*item;
    TOpenMode page;
  };
  for (const Case& c :
       {Case{&TfrmMain::mnuWSDefine, omDefine}, Case{&TfrmMain::mnuWSSource, omSource},
        Case{&TfrmMain::mnuWSData, omData}}) {
    calls.clear();
    ASSERT_NO_FATAL_FAILURE(selectEntries({"orders (app)"}));
    main->popWorkSpacePopup();
    ASSERT_TRUE((main.get()->*c.item)->isEnabled());
    (main.get()->*c.item)->trigger();
    EXPECT_EQ(calls, QStringList{QString("TABLE app.orders %1 top=0").arg(c.page)});
  }

  // A record count per entry; a cancelled question opens with the window's default.
  calls.clear();
  ASSERT_NO_FATAL_FAILURE(selectEntries({"lines (app)", "orders (app)", "v_orders (app)"}));
  {
    ScriptedPrompts prompts;
    prompts.answerInput(IDOK, "500", {true}).answer(IDCANCEL).answerInput(IDOK, "", {true});
    main->popWorkSpacePopup();
    main->mnuWSDataTop->trigger();
    ASSERT_EQ(prompts.count(), 3);
    EXPECT_EQ(prompts.asked()[0].Caption, ApplicationTitle());
    EXPECT_EQ(prompts.asked()[0].Text, "レコード件数");
    EXPECT_EQ(prompts.asked()[0].Input, "1000");
    EXPECT_EQ(prompts.asked()[1].Input, "500");  // kept as the default by the first answer
  }
  EXPECT_EQ(calls, (QStringList{"TABLE app.lines 2 top=500", "TABLE app.orders 2 top=0",
                                "VIEW app.v_orders 2 top=0"}));
  EXPECT_EQ(AppOption.DefTopRecord, 500);

  // Run: the stored programs among the selection, in their execution window.
  QStringList runs;
  Neighbours.frmExecProc.Create = [&](TfrmObject* o, const QString& s, const QString& n, int kind,
                                      int oid, bool plpgsql) -> TqoForm* {
    EXPECT_EQ(o, form);
    runs << QString("%1.%2 kind=%3 oid=%4 plpgsql=%5").arg(s, n).arg(kind).arg(oid).arg(plpgsql);
    return nullptr;
  };
  calls.clear();
  ASSERT_NO_FATAL_FAILURE(selectEntries({"calc(int4) (app)", "orders (app)"}));
  main->popWorkSpacePopup();
  ASSERT_TRUE(main->mnuWSExec->isEnabled());
  main->mnuWSExec->trigger();
  EXPECT_EQ(runs, QStringList{"app.calc kind=52 oid=" + calcInt() + " plpgsql=1"});
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(WorkSpacePanel, ARecreatedRoutineOpensEveryNamesakeAndWarnsOnce) {
  registerEditors();
  connectAndListAll();
  ASSERT_NO_FATAL_FAILURE(add({{"orders", ot::Table}, {"calc", ot::Function}}));
  observer().exec(
      "DROP FUNCTION app.calc(int);"
      "CREATE FUNCTION app.calc(a int) RETURNS int LANGUAGE sql AS 'SELECT a + 1';");
  ASSERT_NO_FATAL_FAILURE(selectEntries({"calc(int4) (app)", "calc(text) (app)", "orders (app)"}));
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  main->mnuWSDefine->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, kOidWarning);
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Warning);
  // The stale entry opens both calc routines; the current one and the table open as usual.
  QStringList expected{"SOURCE app.calc 0 kind=52 oid=" + calcInt(),
                       "SOURCE app.calc 0 kind=52 oid=" + calcText(),
                       "SOURCE app.calc 0 kind=52 oid=" + calcText(), "TABLE app.orders 0 top=0"};
  QStringList got = calls;
  expected.sort();
  got.sort();
  EXPECT_EQ(got, expected);
}

TEST_F(WorkSpacePanel, RenamesAndDeletesTheEntryOfTheItem) {
  connectAndListAll();
  ASSERT_NO_FATAL_FAILURE(add({{"orders", ot::Table}, {"calc", ot::Function}}));
  const QString connect = form->ConnectionText();

  // The second of two overloads gets the new title; the list keeps its order until a refill.
  main->SetWorkSpaceStyle(3);
  ASSERT_NO_FATAL_FAILURE(selectEntries({"calc(text) (app)"}));
  main->popWorkSpacePopup();
  main->mnuWSRename->trigger();
  ASSERT_TRUE(panel()->IsEditing());
  auto* editor = panel()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "zz text");
  // Delete pressed in the list while a title is being edited deletes nothing.
  key(panel(), Qt::Key_Delete);
  EXPECT_EQ(stored().size(), 3);
  // The edit is committed once the events have run.
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(titles(), (QStringList{"calc(int4) (app)", "zz text", "orders (app)"}));
  EXPECT_EQ(stored(), (QStringList{"calc(int4) (app)|" + connect + "|" + calcInt() + "|",
                                   "orders (app)|" + connect + "|-1|",
                                   "zz text|" + connect + "|" + calcText() + "|"}));

  // The same in the icon style; then the Delete key removes the selected entries.
  main->SetWorkSpaceStyle(0);
  ASSERT_NO_FATAL_FAILURE(selectEntries({"orders (app)"}));
  main->mnuWSRename->trigger();
  editor = main->lvwWorkSpace->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "favourite");
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_TRUE(stored().contains("favourite|" + connect + "|-1|"));

  ASSERT_NO_FATAL_FAILURE(selectEntries({"favourite", "zz text"}));
  key(main->lvwWorkSpace, Qt::Key_Delete);
  EXPECT_EQ(titles(), QStringList{"calc(int4) (app)"});
  EXPECT_EQ(stored(), QStringList{"calc(int4) (app)|" + connect + "|" + calcInt() + "|"});
}

TEST_F(WorkSpacePanel, ChangesGoOntoWhatTheSettingsHoldNow) {
  connectAndListAll();
  ASSERT_NO_FATAL_FAILURE(add({{"orders", ot::Table}}));
  // Another instance of the program adds an entry after this one last read the list.
  const QList<TqoWorkSpace> before = WorkSpaceList;
  TqoWorkSpace other;
  other.Title = "elsewhere";
  other.ObjectName = "elsewhere";
  other.Connect = "bob @ other/db:5432";
  WorkSpaceList.append(other);
  SaveWorkSpace();
  WorkSpaceList = before;

  ASSERT_NO_FATAL_FAILURE(add({{"seq", ot::Sequence}}));
  EXPECT_EQ(stored().size(), 3);
  WorkSpaceList = before;
  ASSERT_NO_FATAL_FAILURE(selectEntries({"orders (app)"}));
  main->mnuWSDeleteClick();
  EXPECT_EQ(titles(), QStringList{"seq (app)"});
  EXPECT_TRUE(stored().contains("elsewhere|bob @ other/db:5432|-1|"));
}

TEST_F(WorkSpacePanel, AcceptsDropsFromTheObjectListsOfOpenConnections) {
  connectAndListAll();
  ASSERT_NO_FATAL_FAILURE(selectRows({{"orders", ot::Table}, {"seq", ot::Sequence}}));
  // The object list lets its rows be dragged.
  QModelIndexList rows;
  for (const TqoListItem* item : form->lstObject->SelectedItems())
    rows << form->lstObject->model()->index(item->Index(), 0);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(form->lstObject->model()->flags(rows[0]).testFlag(Qt::ItemIsDragEnabled));
  std::unique_ptr<QMimeData> data(form->lstObject->model()->mimeData(rows));
  EXPECT_NE(data, nullptr);

  TqoListView stranger;
  EXPECT_TRUE(main->lstWorkSpaceDragOver(form->lstObject));
  EXPECT_FALSE(main->lstWorkSpaceDragOver(&stranger));
  EXPECT_FALSE(main->lstWorkSpaceDragOver(main->lstWorkSpace));
  EXPECT_FALSE(main->lstWorkSpaceDragOver(nullptr));

  main->lstWorkSpaceDragDrop(&stranger);
  EXPECT_EQ(panel()->ItemCount(), 0);
  main->lstWorkSpaceDragDrop(form->lstObject);
  EXPECT_EQ(titles(), (QStringList{"orders (app)", "seq (app)"}));
}

TEST_F(WorkSpacePanel, ALostServerConnectionEndsTheOpenCommandWithItsError) {
  registerEditors();
  connectAndListAll();
  ASSERT_NO_FATAL_FAILURE(add({{"orders", ot::Table}, {"calc", ot::Function}}));
  const PgConn& admin = adminSession();
  admin.exec("SELECT pg_terminate_backend(" + std::to_string(form->MYSID) + ")");
  ASSERT_NO_FATAL_FAILURE(selectEntries({"calc(int4) (app)", "orders (app)"}));
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  // As from a double click: the error reaches the default handler.
  EXPECT_FALSE(RunGuarded([&] { main->lstWorkSpaceDblClick(); }));
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Error);
  EXPECT_TRUE(calls.isEmpty());
  // The entries are untouched.
  EXPECT_EQ(stored().size(), 3);
}

TEST_F(WorkSpacePanel, PopupFollowsTheSelectedEntry) {
  connectAndListAll();
  ASSERT_NO_FATAL_FAILURE(
      add({{"orders", ot::Table}, {"calc", ot::Function}, {"seq", ot::Sequence}}));
  struct Case {
    const char* title;
    bool any, data, exec;
  };
  for (bool runner : {false, true}) {
    Neighbours.frmExecProc.Create = nullptr;
    if (runner)
      Neighbours.frmExecProc.Create = [](TfrmObject*, const QString&, const QString&, int, int,
                                         bool) -> TqoForm* { return nullptr; };
    for (const Case& c :
         {Case{nullptr, false, false, false}, Case{"orders (app)", true, true, false},
          Case{"calc(int4) (app)", true, false, runner}, Case{"seq (app)", true, false, false}}) {
      panel()->clearSelection();
      if (c.title) {
        ASSERT_NO_FATAL_FAILURE(selectEntries({c.title}));
      }
      main->popWorkSpacePopup();
      const std::string what = c.title ? c.title : "none";
      for (QAction* a :
           {main->mnuWSDefine, main->mnuWSSource, main->mnuWSRename, main->mnuWSDelete})
        EXPECT_EQ(a->isEnabled(), c.any) << what;
      EXPECT_EQ(main->mnuWSData->isEnabled(), c.data) << what;
      EXPECT_EQ(main->mnuWSDataTop->isEnabled(), c.data) << what;
      EXPECT_EQ(main->mnuWSExec->isEnabled(), c.exec) << what << runner;
    }
  }
  // Styles: icons or a report, the menu marking the one shown.
  main->mnuWSReport->trigger();
  EXPECT_EQ(main->pnlWorkSpace->currentWidget(), main->lstWorkSpace);
  EXPECT_TRUE(main->mnuWSReport->isChecked());
  EXPECT_FALSE(main->mnuWSIcon->isChecked());
  main->mnuWSIcon->trigger();
  EXPECT_EQ(main->pnlWorkSpace->currentWidget(), main->lvwWorkSpace);
  EXPECT_EQ(main->lvwWorkSpace->viewMode(), QListView::IconMode);
  EXPECT_TRUE(main->mnuWSIcon->isChecked());
  EXPECT_EQ(main->lvwWorkSpace->model()->rowCount(), 4);
}

// The panel's place: at the chosen edge of the area between the tool bars and the task bar.
class WorkSpaceEdges : public FrameTest {};

TEST_F(WorkSpaceEdges, PanelSitsAtItsEdge) {
  auto rectIn = [&](QWidget* w) { return QRect(w->mapTo(main.get(), QPoint(0, 0)), w->size()); };
  auto settleLayout = [&] {
    QCoreApplication::processEvents();
    QTest::qWait(20);
  };
  struct Case {
    QAction* TfrmMain::*item;
    int align;
  };
  for (const Case& c : {Case{&TfrmMain::mnuWSAlignTop, 1}, Case{&TfrmMain::mnuWSAlignBottom, 2},
                        Case{&TfrmMain::mnuWSAlignLeft, 3}, Case{&TfrmMain::mnuWSAlignRight, 4}}) {
    main->popWorkSpacePopup();
    ASSERT_TRUE(main->mnuWSAlign->isEnabled());
    (main.get()->*c.item)->trigger();
    settleLayout();
    EXPECT_EQ(main->WorkSpaceAlign(), c.align);
    EXPECT_TRUE((main.get()->*c.item)->isChecked());
    const QRect panel = rectIn(main->pnlWorkSpace);
    const QRect area = rectIn(main->MdiArea());
    const QRect middle = rectIn(main->splWorkSpace);
    ASSERT_GT(panel.height(), 0);
    ASSERT_GT(panel.width(), 0);
    switch (c.align) {
      case 1:  // directly below the tool bars, the documents below it
        EXPECT_EQ(panel.top(), rectIn(main->ctlTop).bottom() + 1);
        EXPECT_GT(area.top(), panel.bottom());
        EXPECT_EQ(panel.width(), middle.width());
        break;
      case 2:  // directly above the task bar
        EXPECT_EQ(panel.bottom() + 1, rectIn(main->scrTask).top());
        EXPECT_LT(area.bottom(), panel.top());
        break;
      case 3:
        EXPECT_EQ(panel.left(), 0);
        EXPECT_GT(area.left(), panel.right());
        EXPECT_EQ(panel.height(), middle.height());
        break;
      case 4:
        EXPECT_EQ(panel.right(), main->width() - 1);
        EXPECT_LT(area.right(), panel.left());
        break;
    }
  }
  // At the bottom without the task bar: above the status bar; without both: at the very bottom.
  main->mnuWSAlignBottom->trigger();
  main->scrTask->hide();
  settleLayout();
  EXPECT_EQ(rectIn(main->pnlWorkSpace).bottom() + 1, rectIn(main->statusBar()).top());
  main->statusBar()->hide();
  settleLayout();
  EXPECT_EQ(rectIn(main->pnlWorkSpace).bottom(), main->height() - 1);
}

}  // namespace
}  // namespace tvxtest
