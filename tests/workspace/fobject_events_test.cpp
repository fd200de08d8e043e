// Menu states, tree buttons, the schema display combo, the find box and the list's events of the
// connection window, on a real server.
#include "controls/qostdctl.h"
#include "object_actions_fixture.h"
#include "platform/registry/registry.h"
#include "services/qosub_globals.h"
#include "support/prompts.h"
#include "workspace/fobject_browse.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStandardItemModel>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tvxtest {
namespace {

class ObjectEvents : public ObjectActionsTest {
 protected:
  // Commands of later parts, bound here with handlers that record their runs.
  void bindLaterCommands() {
    for (QAction* action : {form->actRename, form->actDelete, form->actComment,
                            form->actIndexFragment, form->actCopy})
      form->SetActionHandler(action, [this, action](QObject*) { ran << action->objectName(); });
    form->SetActionHandler(
        form->actPaste, [this](QObject*) { ran << "actPaste"; }, [this] { return copied; });
  }

  // A row as the list shows it, for kinds this server does not have.
  void addRow(const QString& caption, int kind, const QString& keyword) {
    TqoListItem* item = form->lstObject->AddItem(caption);
    item->SetImageIndex(kind);
    item->SetSubItems({"app", keyword});
  }

  QStringList topNodes() const {
    QStringList texts;
    TqoTreeNode* root = form->lstTree->Nodes().front();
    for (int i = 0; i < root->Count(); ++i) texts << root->Item(i)->Text();
    return texts;
  }

  QStringList visibleActions(const QMenu* menu) const {
    QStringList names;
    for (const QAction* action : menu->actions())
      if (action->isVisible()) names << (action->isSeparator() ? "-" : action->objectName());
    return names;
  }

  QStringList ran;
  bool copied = false;
};

TEST_F(ObjectEvents, ObjectMenuFollowsTheSelectedRowAndItsKind) {
  connectAndListAll();
  bindLaterCommands();
  Neighbours.frmExecProc.Create = [](auto&&...) -> TqoForm* { return nullptr; };
  Neighbours.frmSynonym.Create = [](auto&&...) -> TqoForm* { return nullptr; };
  addRow("pk", ot::Package, "PACKAGE");
  addRow("pk", ot::PackageBody, "PACKAGE BODY");
  addRow("syn", ot::Synonym, "SYNONYM");

  form->lstObject->clearSelection();
  form->mnuObjectClick();
  for (QAction* action : {form->actOpen, form->actOpenDefine, form->actOpenDataTop, form->actCopy,
                          form->actDelete, form->actRename, form->actExec, form->actSynonym})
    EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();

  struct Case {
    const char* caption;
    int kind;
    bool rename, exec, comment, reindex;
  };
  for (const Case& c : {Case{"orders", ot::Table, true, false, false, false},
                        Case{"orders_pkey", ot::Index, true, false, false, true},
                        Case{"calc", ot::Function, true, true, true, false},
                        Case{"proc", ot::Procedure, true, true, true, false},
                        Case{"pk", ot::Package, false, true, true, false},
                        Case{"pk", ot::PackageBody, true, false, true, false},
                        Case{"syn", ot::Synonym, false, false, false, false},
                        Case{"r_lines", ot::Rule, false, false, false, false}}) {
    // A click on the row runs the menu state.
    ASSERT_NO_FATAL_FAILURE(selectRows({{c.caption, c.kind}}));
    form->lstObjectClick();
    EXPECT_EQ(form->actRename->isEnabled(), c.rename) << c.caption << " " << c.kind;
    EXPECT_EQ(form->actExec->isEnabled(), c.exec) << c.caption << " " << c.kind;
    EXPECT_EQ(form->actComment->isEnabled(), c.comment) << c.caption << " " << c.kind;
    EXPECT_EQ(form->actIndexFragment->isEnabled(), c.reindex) << c.caption << " " << c.kind;
    for (QAction* action : {form->actOpen, form->actOpenSource, form->actOpenData, form->actSynonym,
                            form->actCopy, form->actDelete, form->actAddWorkSpace})
      EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
  }
  // Commands whose windows are not in this build stay disabled with a selection.
  for (QAction* action : {form->actScript, form->actGrant, form->actMatrix, form->actAnalyze,
                          form->actExport, form->actLoad})
    EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  EXPECT_TRUE(form->actPrint->isEnabled());
  EXPECT_TRUE(form->actGrep->isEnabled());

  // Copy and paste carry the main window's keys; paste needs something copied.
  EXPECT_EQ(form->actCopy->shortcut(), QKeySequence("Ctrl+C"));
  EXPECT_EQ(form->actPaste->shortcut(), QKeySequence("Ctrl+V"));
  EXPECT_FALSE(form->actPaste->isEnabled());
  copied = true;
  form->mnuObjectClick();
  EXPECT_TRUE(form->actPaste->isEnabled());

  // The report menu needs items and a selection, the command menu only items.
  EXPECT_FALSE(form->mnuReport->isEnabled());
  EXPECT_FALSE(form->mnuCommand->isEnabled());
  form->mnuReport->addAction("report");
  form->mnuCommand->addAction("command");
  form->mnuObjectClick();
  EXPECT_TRUE(form->mnuReport->isEnabled());
  EXPECT_TRUE(form->mnuCommand->isEnabled());
  form->lstObject->clearSelection();
  EXPECT_FALSE(form->mnuReport->isEnabled());  // the selection change ran the state
  EXPECT_TRUE(form->mnuCommand->isEnabled());
}

TEST_F(ObjectEvents, NewCommandsFollowTheTreeNodeAndTheServer) {
  connectAndListAll();
  const QAction* submenu = form->mnuNew1->menuAction();
  // Schemas first: a kind node under a schema names the kind, the schema node does not.
  ASSERT_NO_FATAL_FAILURE(selectNode({"app", "SEQUENCE"}));
  EXPECT_TRUE(form->actNew->isVisible());
  EXPECT_FALSE(submenu->isVisible());
  EXPECT_EQ(ImageIndex(form->actNew), ot::Sequence);
  ASSERT_NO_FATAL_FAILURE(selectNode({"app"}));
  EXPECT_FALSE(form->actNew->isVisible());
  EXPECT_TRUE(submenu->isVisible());
  // Kinds first: every node below the database.
  form->btnTree2->click();
  ASSERT_NO_FATAL_FAILURE(selectNode({"VIEW"}));
  EXPECT_TRUE(form->actNew->isVisible());
  EXPECT_EQ(ImageIndex(form->actNew), ot::View);
  ASSERT_NO_FATAL_FAILURE(selectNode({"VIEW", "app"}));
  EXPECT_EQ(ImageIndex(form->actNew), ot::Schema2);
  form->lstTree->SetSelected(form->lstTree->Nodes().front());
  EXPECT_FALSE(form->actNew->isVisible());
  EXPECT_TRUE(submenu->isVisible());

  // The kinds a server has: the window's new commands follow the main window's buttons each
  // time the window becomes active.
  struct Case {
    int version;
    bool edb;
    bool mview, agrg, proc, pack;
  };
  QMdiSubWindow* sub = form->MdiWindow();
  TTestForm* other = open("other");
  for (const Case& c :
       {Case{90200, false, false, false, false, false},
        Case{90300, false, true, false, false, false}, Case{150000, false, true, true, true, false},
        Case{90600, true, true, true, true, true}}) {
    form->DBVer = c.version;
    form->g_bPostgresPlus = c.edb;
    main->MdiArea()->setActiveSubWindow(other->MdiWindow());
    main->MdiArea()->setActiveSubWindow(sub);
    EXPECT_EQ(form->actNewMView->isVisible(), c.mview) << c.version;
    EXPECT_EQ(form->actNewAgrg->isVisible(), c.agrg) << c.version;
    EXPECT_EQ(form->actNewProc->isVisible(), c.proc) << c.version;
    EXPECT_EQ(form->actNewPack->isVisible(), c.pack) << c.version;
    EXPECT_EQ(form->actNewPackB->isVisible(), c.pack) << c.version;
    EXPECT_EQ(form->actNewSynonym->isVisible(), c.pack) << c.version;
  }
}

TEST_F(ObjectEvents, TreePopupShowsTheCommandsOfItsNode) {
  connectAndListAll();
  const QStringList admin = {"actUser", "actStorage",  "actSession",
                             "actLock", "actDatabase", "actPerform"};
  form->lstTree->SetSelected(form->lstTree->Nodes().front());
  form->popTreePopup();
  EXPECT_EQ(visibleActions(form->popTree), admin + QStringList("actDBExport"));
  form->g_bPostgresPlus = true;
  form->popTreePopup();
  EXPECT_EQ(visibleActions(form->popTree), (admin + QStringList{"actDBLink", "actDBExport"}));
  form->g_bPostgresPlus = false;

  ASSERT_NO_FATAL_FAILURE(selectNode({"app"}));
  form->popTreePopup();
  EXPECT_EQ(visibleActions(form->popTree), (QStringList{"actLogon", "actNew", "-", "actDBExport"}));
  EXPECT_EQ(ImageIndex(form->actNew), ot::Schema2);
  ASSERT_NO_FATAL_FAILURE(selectNode({"public"}));
  form->popTreePopup();
  EXPECT_EQ(ImageIndex(form->actNew), ot::Schema);
  ASSERT_NO_FATAL_FAILURE(selectNode({"app", "TABLE"}));
  form->popTreePopup();
  EXPECT_EQ(visibleActions(form->popTree), QStringList{"actNew"});
  EXPECT_EQ(ImageIndex(form->actNew), ot::Table);
  // Their windows are not in this build yet.
  for (const QAction* action : form->popTree->actions()) {
    if (action->isSeparator() || action == form->actNew) continue;
    EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  }
}

TEST_F(ObjectEvents, TreeButtonsChangeTheOptionsAndRebuildTheTree) {
  connectAndListAll();
  ASSERT_EQ(topNodes().value(0), "app");  // schemas first: the schemas below the database
  form->btnTree2->click();
  EXPECT_EQ(AppOption.TreeSort, 1);
  EXPECT_EQ(topNodes().value(0), "TABLE");
  EXPECT_EQ(form->btnLevel1->toolTip(), "オブジェクトタイプ選択時にオブジェクト一覧を表示する");
  form->btnTree1->click();
  EXPECT_EQ(AppOption.TreeSort, 0);
  EXPECT_EQ(topNodes().value(0), "app");
  EXPECT_EQ(form->btnLevel1->toolTip(), "スキーマ選択時にオブジェクト一覧を表示する");

  ASSERT_TRUE(form->btnLevel0->isChecked());
  form->btnLevel0->click();
  EXPECT_FALSE(AppOption.ShowLevel0);
  form->btnLevel1->click();
  EXPECT_FALSE(AppOption.ShowLevel1);
  // The schema node now lists nothing.
  form->lstTree->SetSelected(form->lstTree->Nodes().front());
  ASSERT_NO_FATAL_FAILURE(selectNode({"app"}));
  EXPECT_EQ(form->lstObject->ItemCount(), 0);
  form->btnLevel1->click();
  EXPECT_TRUE(AppOption.ShowLevel1);
}

TEST_F(ObjectEvents, SchemaDisplayComboAndTheSchemaFilter) {
  observer().exec("CREATE SCHEMA zeta");
  // The schema filter keeps its choice in the tree key of the database, as the real one does.
  int filterAnswers = 0;
  Neighbours.frmProject.ShowWindow = [&](TfrmObject* owner, const QString& project) {
    EXPECT_EQ(owner, form);
    EXPECT_TRUE(project.isEmpty());
    if (filterAnswers++ == 0) return false;
    EXPECT_TRUE(AppRegistry->OpenKey(ObjectTreeKey(database()), true));
    AppRegistry->WriteString("Schema", "zeta");
    AppRegistry->CloseKey();
    return true;
  };
  connectAndListAll();
  const QStringList all = topNodes();
  ASSERT_TRUE(all.contains("zeta") && all.contains("app") && all.contains("public"));

  // The user steps the combo down: the login schema, then "設定", cancelled.
  QTest::keyClick(form->cmbTree, Qt::Key_Down);
  EXPECT_EQ(form->Disp, 1);
  EXPECT_EQ(topNodes(), QStringList{"app"});
  QTest::keyClick(form->cmbTree, Qt::Key_Down);
  EXPECT_EQ(filterAnswers, 1);
  EXPECT_EQ(form->cmbTree->currentIndex(), 1);
  EXPECT_EQ(form->Disp, 1);
  EXPECT_EQ(topNodes(), QStringList{"app"});
  // Chosen again and confirmed: the configured schemas.
  QTest::keyClick(form->cmbTree, Qt::Key_Down);
  EXPECT_EQ(filterAnswers, 2);
  EXPECT_EQ(form->Disp, 2);
  EXPECT_EQ(topNodes(), QStringList{"zeta"});
  QTest::keyClick(form->cmbTree, Qt::Key_Home);
  EXPECT_EQ(form->Disp, 0);
  EXPECT_EQ(topNodes(), all);
  form->close();
  settle();

  // Without the schema filter in this build there is nothing to configure.
  Neighbours.frmProject.ShowWindow = nullptr;
  form = connect("app");
  auto* items = qobject_cast<QStandardItemModel*>(form->cmbTree->model());
  ASSERT_NE(items, nullptr);
  EXPECT_FALSE(items->item(2)->isEnabled());
  EXPECT_TRUE(items->item(1)->isEnabled());
}

TEST_F(ObjectEvents, FindBoxRefillsTheListAndTakesTheCopyKeys) {
  AppOption.Find = AppOption.FindAuto = true;
  AppOption.UseLowerName = false;
  connectAndListAll();
  ASSERT_NO_FATAL_FAILURE(selectNode({"app", "TABLE"}));
  ASSERT_EQ(form->lstObject->ItemCount(), 2);

  form->cmbFind->setEditText("ord");
  QTest::keyClick(form->cmbFind, Qt::Key_Return);
  ASSERT_EQ(form->lstObject->ItemCount(), 1);
  EXPECT_EQ(form->lstObject->Item(0)->Caption(), "orders");
  EXPECT_EQ(form->cmbFind->itemText(0), "ord");  // the find history
  form->cmbFind->setEditText("lin");
  form->btnWhere->click();
  ASSERT_EQ(form->lstObject->ItemCount(), 1);
  EXPECT_EQ(form->lstObject->Item(0)->Caption(), "lines");

  // Focus in the box: typing folds to lower case, copy and paste leave their keys to the box;
  // back in the list they copy and paste objects again.
  QApplication::setActiveWindow(main.get());
  form->cmbFind->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->cmbFind->hasFocus(); }, 2000));
  EXPECT_EQ(form->cmbFind->CharCase(), ecLowerCase);
  EXPECT_TRUE(form->actCopy->shortcut().isEmpty());
  EXPECT_TRUE(form->actPaste->shortcut().isEmpty());
  form->cmbFind->setEditText("");
  QTest::keyClicks(form->cmbFind, "LIN");
  EXPECT_EQ(form->cmbFind->currentText(), "lin");
  form->lstObject->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->lstObject->hasFocus(); }, 2000));
  EXPECT_EQ(form->actCopy->shortcut(), QKeySequence("Ctrl+C"));
  EXPECT_EQ(form->actPaste->shortcut(), QKeySequence("Ctrl+V"));
  AppOption.UseLowerName = true;
  form->cmbFind->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->cmbFind->hasFocus(); }, 2000));
  EXPECT_EQ(form->cmbFind->CharCase(), ecNormal);
}

TEST_F(ObjectEvents, ListKeysClicksAndTheContextMenu) {
  connectAndListAll();
  bindLaterCommands();
  // Selecting rows shows the counts and enables the commands.
  ASSERT_NO_FATAL_FAILURE(selectRows({{"orders", ot::Table}, {"lines", ot::Table}}));
  EXPECT_EQ(statusText(),
            QString::number(form->lstObject->ItemCount()) + "個中 2個のオブジェクトを選択中。");
  EXPECT_TRUE(form->actOpenDefine->isEnabled());

  QTest::keyClick(form->lstObject, Qt::Key_F2);
  QTest::keyClick(form->lstObject, Qt::Key_Delete);
  EXPECT_EQ(ran, (QStringList{"actRename", "actDelete"}));
  // F2 without a selected row is left to the list.
  form->lstObject->clearSelection();
  QTest::keyClick(form->lstObject, Qt::Key_F2);
  EXPECT_EQ(ran.size(), 2);
  EXPECT_FALSE(form->actOpenDefine->isEnabled());

  // Right click: the menu state, then the object menu at the pointer.
  ASSERT_NO_FATAL_FAILURE(selectRows({{"orders_pkey", ot::Index}}));
  form->actIndexFragment->setEnabled(false);
  const QPoint at =
      form->lstObject
          ->visualRect(form->lstObject->model()->index(row("orders_pkey", ot::Index)->Index(), 0))
          .center();
  QContextMenuEvent click(QContextMenuEvent::Mouse, at,
                          form->lstObject->viewport()->mapToGlobal(at));
  QCoreApplication::sendEvent(form->lstObject->viewport(), &click);
  EXPECT_TRUE(form->actIndexFragment->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->mnuTool->isVisible(); }, 2000));
  EXPECT_EQ(form->mnuTool->title(), "オブジェクトリスト(&O)");
  if (const char* shot = std::getenv("TARVENIX_TEST_SCREENSHOT")) {
    main->resize(1200, 800);
    main->grab().save(QString::fromLocal8Bit(shot) + "-window.png");
    form->mnuTool->grab().save(QString::fromLocal8Bit(shot) + "-menu.png");
    form->lstTree->SetSelected(form->lstTree->Nodes().front());
    form->popTreePopup();
    form->popTree->grab().save(QString::fromLocal8Bit(shot) + "-tree.png");
  }
  form->mnuTool->close();
}

TEST_F(ObjectEvents, SelectingRowsOneByOneCostsNoMoreAsTheSelectionGrows) {
  // A schema of many routines, each row clicked with the control key as a user picks rows one
  // by one: every click updates the counts on the status bar and the command states, which must
  // not recount the selection made so far.
  constexpr int kRows = 2000;
  observer().exec("CREATE SCHEMA many; DO $$ BEGIN FOR i IN 1.." + std::to_string(kRows) +
                  " LOOP EXECUTE format('CREATE FUNCTION many.f%s() RETURNS int LANGUAGE sql "
                  "AS ''SELECT 1''', i); END LOOP; END $$");
  form = connect("app");
  form->lstTree->SetSelected(form->lstTree->Nodes().front());
  ASSERT_NO_FATAL_FAILURE(selectNode({"many"}));
  TqoListView* list = form->lstObject;
  ASSERT_EQ(list->ItemCount(), kRows);
  main->resize(1200, 800);
  list->setFocus();

  // Each click's own time: the cost of the last clicks, made with most rows selected, is held
  // to that of the first. The lower quartile of each block is the click's cost with the least of
  // other processes' share in it, so a loaded machine slows both blocks alike.
  std::vector<qint64> nanoseconds;
  nanoseconds.reserve(kRows);
  QElapsedTimer timer;
  for (int i = 0; i < kRows; ++i) {
    const QModelIndex index = list->model()->index(i, 0);
    timer.start();
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualRect(index).center());
    nanoseconds.push_back(timer.nsecsElapsed());
    // The counts after each click are those of the rows clicked so far.
    if ((i + 1) % 500 == 0) {
      ASSERT_EQ(statusText(), QString::number(kRows) + "個中 " + QString::number(i + 1) +
                                  "個のオブジェクトを選択中。");
      ASSERT_EQ(list->Selected(), list->Item(0));
      ASSERT_TRUE(form->actOpenDefine->isEnabled());
    }
  }
  EXPECT_EQ(list->SelCount(), kRows);
  constexpr int kBlock = 200;
  const auto lowerQuartile = [&](int from) {
    std::vector<qint64> block(nanoseconds.begin() + from, nanoseconds.begin() + from + kBlock);
    std::nth_element(block.begin(), block.begin() + kBlock / 4, block.end());
    return block[kBlock / 4];
  };
  const qint64 first = lowerQuartile(0);
  const qint64 last = lowerQuartile(kRows - kBlock);
  // The item view's own selection grows a little dearer with its ranges (the last clicks cost a
  // few times the first); recounting the selection at every click made them cost a thousand
  // times the first, minutes for these rows.
  EXPECT_LT(last, 30 * first + 2'000'000)
      << "a click with " << kRows - kBlock << " rows selected: " << last / 1000
      << " µs; with none: " << first / 1000 << " µs";
  std::printf("[ selection ] a click: %lld µs with none selected, %lld µs with %d selected\n",
              static_cast<long long>(first / 1000), static_cast<long long>(last / 1000),
              kRows - kBlock);

  // Clicking a selected row again takes it out of the selection, the first row included.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    list->visualRect(list->model()->index(kRows - 1, 0)).center());
  list->scrollTo(list->model()->index(0, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    list->visualRect(list->model()->index(0, 0)).center());
  EXPECT_EQ(statusText(), QString::number(kRows) + "個中 " + QString::number(kRows - 2) +
                              "個のオブジェクトを選択中。");
  EXPECT_EQ(list->Selected(), list->Item(1));
  EXPECT_FALSE(list->Item(0)->Selected());
  EXPECT_TRUE(list->Item(1)->Selected());
}

}  // namespace
}  // namespace tvxtest
