// The object list of thousands of tables, listed as the user lists it (a click on the tree with
// the program's event loop running), never holds the other windows for the work after the rows
// have come: a click on another window made as the last rows go into the list is served while
// the list sorts them, one made as the sorted rows move into their order is served before the
// list is laid out for its first paint, and the list then holds every table of the schema, in
// order.
#include "platform/ui/jobs.h"
#include "program_fixture.h"
#include "support/waitbudget.h"

#include <QCollator>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <set>

namespace tvxtest {
namespace {

// Past the length from which a list sorts on two threads.
constexpr int kTables = 5000;

class ObjectListTurns : public ProgramTest {
 protected:
  void Load(const PgConn& Conn) override {
    // Made in the order t_1, t_2, ... t_10: the catalog gives them so, which is not their order
    // by name, so the list has to sort them.
    Conn.exec("CREATE SCHEMA many; DO $$ BEGIN FOR i IN 1 .. " + std::to_string(kTables) +
              " LOOP EXECUTE format('CREATE TABLE many.t_%s (id int)', i); END LOOP; END $$");
  }

  // Logs on to the schema of many tables, its list read at the tree's click, and shows Other
  // beside the main window without taking the focus from it: the user's click on the tree makes
  // the main window the active one first.
  void LogOnBeside(QPushButton& Other, TfrmObject*& Form) {
    AppOption.KeepAliveInterval = 0;
    AppOption.TreeData = false;
    AppOption.Progress = false;
    Form = logOn(QStringLiteral("many"));
    ASSERT_NE(Form, nullptr);
    Form->lstTree->SetChangeDelay(0);
    Other.setGeometry(10, 10, 200, 60);
    Other.setAttribute(Qt::WA_ShowWithoutActivating);
    Other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Other));
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
  }
};

// A click on another window, as the display delivers it: pressed and released, queued.
void PostClick(QWidget* Target) {
  const QPointF at = QRectF(Target->rect()).center();
  const QPointF global = Target->mapToGlobal(at);
  QCoreApplication::postEvent(Target, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                      Qt::LeftButton, Qt::LeftButton, {}));
  QCoreApplication::postEvent(Target, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                      Qt::LeftButton, Qt::NoButton, {}));
}

TEST_F(ObjectListTurns, AClickOnAnotherWindowIsServedWhileALongListSorts) {
  QPushButton other(QStringLiteral("other"));
  TfrmObject* form = nullptr;
  ASSERT_NO_FATAL_FAILURE(LogOnBeside(other, form));
  TqoListView* list = form->lstObject;
  bool served = false;
  QObject::connect(&other, &QPushButton::clicked, [&] { served = true; });

  // The click is made as the last rows go into the list; the list's order changes once, at the
  // end of its sort.
  bool clicked = false, servedBeforeSorted = false, sorted = false;
  const QMetaObject::Connection rowsIn =
      QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, [&] {
        if (clicked || list->ItemCount() != kTables) return;
        clicked = true;
        PostClick(&other);
      });
  const QMetaObject::Connection reordered =
      QObject::connect(list->model(), &QAbstractItemModel::layoutAboutToBeChanged, [&] {
        if (!clicked || sorted) return;
        sorted = true;
        servedBeforeSorted = served;
      });

  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&] { clickNode(form, {QStringLiteral("many"), "TABLE"}); });
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (jobs::Running() == 0 && list->ItemCount() == kTables) loop.quit();
  });
  look.start(5);
  QTimer::singleShot(WaitLimit(120000), &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(rowsIn);
  QObject::disconnect(reordered);

  ASSERT_TRUE(clicked) << "the list never held every table";
  ASSERT_TRUE(sorted) << "the list was not sorted";
  EXPECT_TRUE(served) << "the click on the other window was lost";
  EXPECT_TRUE(servedBeforeSorted) << "the click waited for the list's sort";

  // What the list shows is the schema's tables, each once, in order.
  const QStringList captions = listCaptions(list);
  const QStringList onServer = rows(
      "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
      "c.relnamespace WHERE n.nspname = 'many' AND c.relkind = 'r'");
  EXPECT_EQ(std::set<QString>(captions.begin(), captions.end()),
            std::set<QString>(onServer.begin(), onServer.end()));
  EXPECT_EQ(captions.size(), onServer.size());
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseSensitive);
  EXPECT_TRUE(std::is_sorted(
      captions.begin(), captions.end(),
      [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; }));
}

TEST_F(ObjectListTurns, AClickMadeAsTheRowsMoveIntoTheirOrderIsServedBeforeTheListIsLetGo) {
  QPushButton other(QStringLiteral("other"));
  TfrmObject* form = nullptr;
  ASSERT_NO_FATAL_FAILURE(LogOnBeside(other, form));
  TqoListView* list = form->lstObject;

  // The rows move into their order in one step at the end of the sort; the list's updates are
  // held until it is let go, which lays out a hundred thousand rows on a large schema: the
  // click must not wait for that too.
  bool clicked = false, served = false, servedWhileHeld = false;
  int jobsAtClick = -1;
  QObject::connect(&other, &QPushButton::clicked, [&] {
    served = true;
    servedWhileHeld = !list->updatesEnabled();
    jobsAtClick = jobs::Running();
  });
  const QMetaObject::Connection reordered =
      QObject::connect(list->model(), &QAbstractItemModel::layoutChanged, [&] {
        if (clicked || list->ItemCount() != kTables) return;
        clicked = true;
        PostClick(&other);
      });

  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&] { clickNode(form, {QStringLiteral("many"), "TABLE"}); });
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (jobs::Running() == 0 && list->ItemCount() == kTables && list->updatesEnabled()) loop.quit();
  });
  look.start(5);
  QTimer::singleShot(WaitLimit(120000), &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(reordered);

  ASSERT_TRUE(clicked) << "the list's rows never moved into their order";
  EXPECT_TRUE(served) << "the click on the other window was lost";
  EXPECT_TRUE(servedWhileHeld) << "the click waited for the list to be laid out (jobs running "
                                  "when it was served: "
                               << jobsAtClick << ")";
  EXPECT_EQ(list->ItemCount(), kTables);
}

TEST_F(ObjectListTurns, AListThatStartsWhileTheUserIsInAnotherWindowLeavesThatWindowFree) {
  AppOption.KeepAliveInterval = 0;
  AppOption.TreeData = false;
  AppOption.Progress = false;
  TfrmObject* form = logOn(QStringLiteral("many"));
  ASSERT_NE(form, nullptr);
  TqoListView* list = form->lstObject;
  TqoTreeNode* node = form->lstTree->Nodes().value(0);
  for (const QString& text : {QStringLiteral("many"), QStringLiteral("TABLE")})
    node = node ? node->FindName(text, false) : nullptr;
  ASSERT_NE(node, nullptr);

  // The node was clicked; the user went on to another window before the tree's wait ended and
  // the tree reported the change.
  {
    const QSignalBlocker quiet(form->lstTree);
    form->lstTree->SetSelected(node);
  }
  QPushButton other(QStringLiteral("other"));
  other.setGeometry(10, 10, 200, 60);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  other.setFocus();

  // A click there while the list's work holds its connection is served at once.
  bool clicked = false, served = false, servedWhileListing = false;
  QObject::connect(&other, &QPushButton::clicked, [&] {
    served = true;
    servedWhileListing = jobs::Running() > 0;
  });
  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&] { emit form->lstTree->Change(); });
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (!clicked && jobs::Running() > 0 && form->dbsMain->Busy()) {
      clicked = true;
      PostClick(&other);
    }
    if (clicked && jobs::Running() == 0 && list->ItemCount() == kTables) loop.quit();
  });
  look.start(1);
  QTimer::singleShot(WaitLimit(120000), &loop, &QEventLoop::quit);
  loop.exec();

  ASSERT_TRUE(clicked) << "the list's work never held its connection";
  EXPECT_TRUE(served) << "the click on the other window was dropped";
  EXPECT_TRUE(servedWhileListing) << "the click on the other window waited for the list";
  EXPECT_EQ(list->ItemCount(), kTables);
}

}  // namespace
}  // namespace tvxtest
