// The tree and the list inside a real connection window: built after connecting, selecting a
// node fills the list, both tree orders.
#include "connection_fixture.h"
#include "controls/qocomctrls.h"
#include "controls/qostsbar.h"
#include "services/qosub_options.h"
#include "support/paintedtexts.h"
#include "workspace/fmain.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QToolButton>

#include <cstdlib>

namespace {

class ObjectTreeAndList : public tvxtest::ConnectionTest {};

QStringList Captions(const TqoListView* list) {
  QStringList c;
  for (int i = 0; i < list->ItemCount(); ++i) c.append(list->Item(i)->Caption());
  c.sort();
  return c;
}

TEST_F(ObjectTreeAndList, SelectingNodesListsTheirObjectsInBothOrders) {
  observer().exec(R"SQL(
    CREATE SCHEMA sales;
    CREATE TABLE sales.orders (id int PRIMARY KEY, amount numeric);
    COMMENT ON TABLE sales.orders IS '注文';
    CREATE TABLE sales.lines (id int);
    CREATE VIEW sales.v_orders AS SELECT id FROM sales.orders;
    CREATE FUNCTION sales.total(a int, b numeric) RETURNS numeric LANGUAGE sql AS 'SELECT b';
    CREATE FUNCTION sales.tf() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';
    CREATE TRIGGER trg_orders BEFORE INSERT ON sales.orders FOR EACH ROW EXECUTE FUNCTION sales.tf();
    CREATE SEQUENCE sales.order_no;
  )SQL");
  AppOption.TreeSort = 0;
  AppOption.TreeData = true;
  AppOption.ShowLevel0 = AppOption.ShowLevel1 = true;
  AppOption.ShowTable = AppOption.ShowView = AppOption.ShowFunc = AppOption.ShowTrigger =
      AppOption.ShowSeq = true;
  TfrmObject* w = connect("sales");
  ASSERT_NE(w, nullptr);

  // Schemas first: the login schema is selected, the list waits for the user.
  TqoTreeNode* root = w->lstTree->Nodes().front();
  EXPECT_EQ(root->Text(), database());
  TqoTreeNode* sales = root->FindName("sales", false);
  ASSERT_NE(sales, nullptr);
  EXPECT_EQ(w->lstTree->Selected(), sales);
  EXPECT_EQ(sales->ImageIndex(), 126);
  EXPECT_EQ(w->lstObject->ColumnCount(), 0);

  struct Case {
    const char* kind;
    QStringList captions;
  };
  for (const Case& c : std::vector<Case>{{"TABLE", {"lines", "orders"}},
                                         {"VIEW", {"v_orders"}},
                                         {"FUNCTION", {"tf", "total"}},
                                         {"TRIGGER", {"trg_orders"}},
                                         {"SEQUENCE", {"order_no"}}}) {
    w->lstTree->SetSelected(sales->FindName(c.kind, false));
    EXPECT_EQ(Captions(w->lstObject), c.captions) << c.kind;
    EXPECT_EQ(w->g_TreeDispState, c.kind);
  }
  w->lstTree->SetSelected(sales->FindName("TABLE", false));
  EXPECT_EQ(w->lstObject->ColumnCaption(0), "オブジェクト名");
  EXPECT_EQ(w->lstObject->ColumnCaption(5), "サイズ(KB)");
  if (const char* shot = std::getenv("TARVENIX_TEST_SCREENSHOT")) {
    w->resize(1000, 500);
    w->grab().save(QString::fromLocal8Bit(shot));
  }

  // Kinds first: the database node is selected; a schema under a kind lists that kind there.
  w->btnTree2->setChecked(true);
  w->ShowTree();
  root = w->lstTree->Nodes().front();
  EXPECT_EQ(w->lstTree->Selected(), root);
  w->lstTree->SetSelected(root->FindName("FUNCTION", false)->FindName("sales", false));
  EXPECT_EQ(Captions(w->lstObject), (QStringList{"tf", "total"}));
  EXPECT_EQ(w->lstObject->Item(0)->SubItem(1), "FUNCTION");
  w->close();
}

// Walking the tree with the arrow keys lists the objects once, for the node where the walk
// stops; the program's own selection lists at once.
TEST_F(ObjectTreeAndList, ArrowKeysListTheNodeWhereTheWalkStops) {
  observer().exec(R"SQL(
    CREATE SCHEMA walk;
    CREATE TABLE walk.t1 (id int);
    CREATE VIEW walk.v1 AS SELECT 1 AS x;
    CREATE SEQUENCE walk.s1;
  )SQL");
  AppOption.TreeSort = 0;
  AppOption.ShowLevel0 = AppOption.ShowLevel1 = true;
  AppOption.ShowTable = AppOption.ShowView = AppOption.ShowFunc = AppOption.ShowSeq = true;
  TfrmObject* w = connect("walk");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->lstTree->ChangeDelay(), 50);
  TqoTreeNode* walk = w->lstTree->Nodes().front()->FindName("walk", false);
  ASSERT_NE(walk, nullptr);
  w->lstTree->SetSelected(walk->FindName("TABLE", false));
  EXPECT_EQ(Captions(w->lstObject), QStringList{"t1"});

  int changes = 0;
  QObject::connect(w->lstTree, &TqoTreeView::Change, w, [&] { ++changes; });
  w->lstTree->setFocus();
  for (int i = 0; i < 3; ++i) QTest::keyClick(w->lstTree, Qt::Key_Down);
  TqoTreeNode* stop = w->lstTree->Selected();
  ASSERT_NE(stop, nullptr);
  ASSERT_NE(stop->Text(), "TABLE");
  EXPECT_EQ(changes, 0);  // nothing listed on the way
  EXPECT_EQ(Captions(w->lstObject), QStringList{"t1"});
  // Qt's QTRY_ macros report to QTest, not to this test: wait, then assert here.
  EXPECT_TRUE(QTest::qWaitFor([&] { return changes != 0; }, 10000));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(w->g_TreeDispState, stop->Text());
  // A selection the program makes is listed at once.
  w->lstTree->SetSelected(walk->FindName("VIEW", false));
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(Captions(w->lstObject), QStringList{"v1"});
  w->close();
}

// The main window's select all and copy work on the object list of a connection window.
TEST_F(ObjectTreeAndList, TheMainWindowsCopyTakesTheSelectedObjects) {
  observer().exec(R"SQL(
    CREATE SCHEMA copied;
    CREATE TABLE copied.a1 (id int);
    CREATE TABLE copied.b2 (id int);
  )SQL");
  AppOption.ShowLevel0 = AppOption.ShowLevel1 = AppOption.ShowTable = true;
  TfrmObject* w = connect("copied");
  ASSERT_NE(w, nullptr);
  w->lstTree->SetSelected(
      w->lstTree->Nodes().front()->FindName("copied", false)->FindName("TABLE", false));
  ASSERT_EQ(Captions(w->lstObject), (QStringList{"a1", "b2"}));
  main->activateWindow();
  w->lstObject->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->lstObject->hasFocus(); }, 10000));
  main->actEditSelectAll->trigger();
  EXPECT_EQ(w->lstObject->SelCount(), 2);
  QGuiApplication::clipboard()->setText("before");
  main->actEditCopy->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "a1\r\nb2");
  w->close();
}

TEST_F(ObjectTreeAndList, ALoadShowsItsProgressAndThenTheCount) {
  AppOption.TreeSort = 1;
  AppOption.ShowLevel0 = AppOption.ShowLevel1 = AppOption.ShowTable = true;
  TfrmObject* w = connect();
  ASSERT_NE(w, nullptr);
  TPaintedTexts painted(main->MessagePanel());
  // Every table of every schema, the system catalogs among them.
  w->lstTree->SetSelected(w->lstTree->Nodes().front()->FindName("TABLE", false));
  const int rows = w->lstObject->ItemCount();
  ASSERT_GT(rows, 50);
  const QString hint = " [ESC]キーを押すと処理を中断";
  EXPECT_TRUE(painted.Texts.contains(hint)) << painted.Texts.join('|').toStdString();
  EXPECT_TRUE(painted.Texts.contains(QString("0 / %1").arg(rows) + hint))
      << painted.Texts.join('|').toStdString();
  EXPECT_EQ(main->MessagePanel()->Text(), QString("%1個のオブジェクトがあります。").arg(rows));
  w->close();
}

}  // namespace
