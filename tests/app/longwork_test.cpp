// Long work of one connection's window never deafens the program: while it runs (held up on the
// server by a lock the test holds, so that it lasts as long as the test wants, whatever the
// machine's speed), a click on another connection's tree lists that connection's tables at once,
// what is typed into the busy window is refused there, and nothing of it is played back after the
// work. Each long piece of work is started as the user starts it, with the program's event loop
// running: script output, the object list's fill, reading a result to its end, the catalog reads
// of an editor, and a statement of one window while another window's statement runs.
#include "controls/qomemo.h"
#include "datatools/fdatagen.h"
#include "frames/rdata.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/jobs.h"
#include "program_fixture.h"
#include "services/qosub_tooloptions.h"
#include "sqltools/fsql.h"
#include "support/waitbudget.h"
#include "workspace/neighbours.h"

#include <QAction>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

namespace tvxtest {
namespace {

class LongWork : public ProgramTest {
 protected:
  void Load(const PgConn& conn) override {
    conn.exec(R"SQL(
      CREATE SCHEMA busy;
      CREATE TABLE busy.held (id int PRIMARY KEY, v text);
      INSERT INTO busy.held SELECT g, 'v' || g FROM generate_series(1, 100) g;
      CREATE TABLE busy.a (id int); CREATE TABLE busy.b (id int);
      CREATE TABLE busy.gen (id int PRIMARY KEY, v varchar(20));
      INSERT INTO busy.a VALUES (1), (2); INSERT INTO busy.b VALUES (3);
      -- Reads the held table when called: a statement that calls it for one of its rows waits
      -- there for the test's lock, its earlier rows sent.
      CREATE FUNCTION busy.touch_held() RETURNS int LANGUAGE plpgsql AS
        $$BEGIN PERFORM 1 FROM busy.held LIMIT 1; RETURN 0; END$$;
      CREATE SCHEMA other;
      CREATE TABLE other.x (id int); CREATE TABLE other.y (id int); CREATE TABLE other.z (id int);
    )SQL");
  }

  void SetUp() override {
    ProgramTest::SetUp();
    if (HasFailure()) return;
    // The detailed list shows each table's size, read from its files (it waits for a table's
    // lock).
    AppOption.TreeData = true;
    AppOption.KeepAliveInterval = 0;
    busy = logOn(QStringLiteral("busy"));
    ASSERT_NE(busy, nullptr);
    other = logOnAgain(QStringLiteral("other"));
    ASSERT_NE(other, nullptr);
    ASSERT_NE(busy, other);
    main->resize(1600, 1000);
    locker.emplace(db->connect());
  }

  void TearDown() override {
    if (locker) locker->exec("ROLLBACK");
    locker.reset();
    ProgramTest::TearDown();
  }

  // The session of Form waits for a lock on the server.
  bool waitsForLock(TfrmObject* form) const {
    return db->session().scalar(
               "SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE wait_event_type = "
               "'Lock' AND pid = " +
               std::to_string(form->MYSID)) == "1";
  }

  // The tables node of Form's log-on schema, shown.
  static TqoTreeNode* tablesNode(TfrmObject* form, const QString& schema) {
    form->lstTree->expandAll();
    for (TqoTreeNode* node : form->lstTree->Nodes())
      if (node->Text() == QStringLiteral("TABLE") && node->Parent() &&
          node->Parent()->Text() == schema)
        return node;
    return nullptr;
  }
  static void click(TfrmObject* form, TqoTreeNode* node) {
    form->lstTree->scrollToItem(node);
    QTest::mouseClick(form->lstTree->viewport(), Qt::LeftButton, {},
                      form->lstTree->visualItemRect(node).center());
  }

  // What a case of long work gives the probe.
  struct TWork {
    // Starts the work as the user does; it runs in the program's event loop.
    std::function<void()> start;
    // The work has ended (its result shown).
    std::function<bool()> done;
    // A control of the busy window that takes typed text, and the text it shows.
    QWidget* input = nullptr;
    std::function<QString()> text;
  };

  // What the probe saw.
  struct TSeen {
    bool blocked = false;                // the work's session waited for the test's lock
    bool otherListedDuringWork = false;  // the other connection's tables came meanwhile
    QString typedDuringWork;             // what the busy window's control showed after typing
    bool coveredDuringWork = false;      // the busy window showed that it works
    bool done = false;
  };

  // Runs Work with the program's event loop running, the test's lock held (Lock) until the other
  // connection has listed its tables and text was typed into the busy window; then releases it.
  TSeen probe(const std::string& lock, TWork work, TfrmObject* busyForm) {
    TSeen seen;
    locker->exec("BEGIN");
    locker->exec(lock);
    TqoTreeNode* node = tablesNode(other, QStringLiteral("other"));
    EXPECT_NE(node, nullptr);
    if (!node) return seen;
    other->lstObject->ClearItems();
    main->SelectDBForm(busyForm);
    enum { Starting, Blocking, Listing, Releasing, Ending, Over } step = Starting;
    QEventLoop loop;
    QTimer ticks;
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
      switch (step) {
        case Starting:
          step = Blocking;
          work.start();
          break;
        case Blocking:
          if (!waitsForLock(busyForm)) break;
          seen.blocked = true;
          step = Listing;
          click(other, node);
          break;
        case Listing:
          if (other->lstObject->ItemCount() != 3) break;
          seen.otherListedDuringWork = waitsForLock(busyForm);
          work.input->setFocus();
          QTest::keyClicks(work.input, QStringLiteral("typed"));
          seen.typedDuringWork = work.text();
          seen.coveredDuringWork = busyForm->findChild<QWidget*>("waitCover") ||
                                   work.input->window()->findChild<QWidget*>("waitCover");
          step = Releasing;
          break;
        case Releasing:
          locker->exec("COMMIT");
          step = Ending;
          break;
        case Ending:
          if (!work.done()) break;
          seen.done = true;
          step = Over;
          loop.quit();
          break;
        case Over:
          break;
      }
    });
    ticks.start();
    QTimer::singleShot(WaitLimit(60000), &loop, &QEventLoop::quit);
    loop.exec();
    if (step < Releasing) locker->exec("COMMIT");
    // Whatever was held would come now.
    settle();
    return seen;
  }

  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  static void expectServedAndNotPlayedBack(const TSeen& seen, const QString& textAfter) {
    EXPECT_TRUE(seen.blocked) << "the work never waited for the lock";
    EXPECT_TRUE(seen.otherListedDuringWork)
        << "the other connection's tables came only once the work had ended";
    EXPECT_EQ(seen.typedDuringWork, "") << "the busy window took typed text during its work";
    EXPECT_TRUE(seen.coveredDuringWork) << "the busy window did not show that it works";
    EXPECT_TRUE(seen.done) << "the work never ended";
    EXPECT_EQ(textAfter, "") << "what was typed during the work came after it";
  }

  TfrmObject* busy = nullptr;
  TfrmObject* other = nullptr;
  std::optional<PgConn> locker;
};

const char* const kLockHeld = "LOCK TABLE busy.held IN ACCESS EXCLUSIVE MODE";

// Script output of the selected tables with their rows: the held table's rows wait for the
// test's lock, inside the loop over the selected rows.
TEST_F(LongWork, ScriptOutputLeavesTheOtherWindowsUsable) {
  QTemporaryDir folder;
  Neighbours.frmScriptOption.ShowOutputWindow = [&](TfrmObject*, QString& path, QString& table) {
    path = folder.path() + "/";
    table.clear();
    return true;
  };
  ScriptOption.Insert = true;
  clickNode(busy, {QStringLiteral("busy"), QStringLiteral("TABLE")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return busy->lstObject->ItemCount() == 4; }));
  busy->lstObject->selectAll();
  ScriptedPrompts prompts;
  prompts.answer(IDOK);  // the run's end
  const TSeen seen =
      probe(kLockHeld,
            {[&] { busy->actScript->trigger(); }, [&] { return prompts.count() == 1; },
             busy->cmbFind, [&] { return busy->cmbFind->currentText(); }},
            busy);
  expectServedAndNotPlayedBack(seen, busy->cmbFind->currentText());
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_TRUE(prompts.asked()[0].Text.contains("出力されました")) << describe(prompts.asked()[0]);
}

// The object list's fill (the sizes of the tables are read from their files, the held one's
// waiting for the test's lock).
TEST_F(LongWork, TheListsFillLeavesTheOtherWindowsUsable) {
  clickNode(busy, {QStringLiteral("busy"), QStringLiteral("SEQUENCE")});
  TqoTreeNode* tables = tablesNode(busy, QStringLiteral("busy"));
  ASSERT_NE(tables, nullptr);
  const TSeen seen =
      probe(kLockHeld,
            {[&] { click(busy, tables); }, [&] { return busy->lstObject->ItemCount() == 4; },
             busy->cmbFind, [&] { return busy->cmbFind->currentText(); }},
            busy);
  expectServedAndNotPlayedBack(seen, busy->cmbFind->currentText());
}

// Reading a result to its end (the last row button of the SQL window): the rows come until the
// one whose function reads the held table.
TEST_F(LongWork, ReadingAResultToItsEndLeavesTheOtherWindowsUsable) {
  main->SelectDBForm(busy);
  main->actViewSQL->trigger();
  TfrmSQL* window = qobject_cast<TfrmSQL*>(main->MdiArea()->activeSubWindow()->widget());
  ASSERT_NE(window, nullptr);
  // Wide rows: the server runs only a few megabytes ahead of what the program has read, so the
  // row that reads the held table is made only once the program reads that far.
  window->txtSQL->Lines().SetText(
      "SELECT g, pg_catalog.repeat('x', 1000) AS wide, "
      "CASE WHEN g = 20000 THEN busy.touch_held() END AS t "
      "FROM pg_catalog.generate_series(1, 30000) g");
  window->actExec->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->fraData->qryData->RecordCount() > 0; }));
  ASSERT_LT(window->fraData->qryData->RecordCount(), 30000);
  const QString text = window->txtSQL->text();
  const TSeen seen = probe(kLockHeld,
                           {[&] { QTest::mouseClick(window->fraData->btnLast, Qt::LeftButton); },
                            [&] { return window->fraData->qryData->RecordCount() == 30000; },
                            window->txtSQL, [&] { return window->txtSQL->text().remove(text); }},
                           busy);
  expectServedAndNotPlayedBack(seen, window->txtSQL->text().remove(text));
}

// The user worked in another window of the program and clicks 'last record' in the SQL window
// before the desktop has made that window the active one (a click's activation comes after the
// click itself): the reading is the SQL window's work, and the window the user was in goes on
// taking clicks while it runs. Nothing of them is held back and played back after the work.
TEST_F(LongWork, AReadingStartedFromAnInactiveWindowLeavesTheActiveOneUsable) {
  main->SelectDBForm(busy);
  main->actViewSQL->trigger();
  TfrmSQL* window = qobject_cast<TfrmSQL*>(main->MdiArea()->activeSubWindow()->widget());
  ASSERT_NE(window, nullptr);
  window->txtSQL->Lines().SetText(
      "SELECT g, pg_catalog.repeat('x', 1000) AS wide, "
      "CASE WHEN g = 20000 THEN busy.touch_held() END AS t "
      "FROM pg_catalog.generate_series(1, 30000) g");
  window->actExec->trigger();
  TFDQuery* q = window->fraData->qryData;
  ASSERT_TRUE(QTest::qWaitFor([&] { return q->RecordCount() > 0 && jobs::Running() == 0; }));

  // Another window of the program, active, its button holding the focus.
  QWidget tool;
  tool.setWindowTitle(QStringLiteral("tool"));
  auto* button = new QPushButton(QStringLiteral("probe"), &tool);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
  tool.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
  QApplication::setActiveWindow(&tool);
  button->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), button);

  locker->exec("BEGIN");
  locker->exec(kLockHeld);
  enum { Starting, Blocking, Ending, Over } step = Starting;
  int clicksDuringWork = -1;
  QEventLoop loop;
  QTimer ticks;
  ticks.setInterval(10);
  QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
    switch (step) {
      case Starting:
        step = Blocking;
        QTest::mouseClick(window->fraData->btnLast, Qt::LeftButton);
        break;
      case Blocking:
        if (!waitsForLock(busy)) break;
        QTest::mouseClick(button, Qt::LeftButton);
        clicksDuringWork = clicks;
        locker->exec("COMMIT");
        step = Ending;
        break;
      case Ending:
        if (q->RecordCount() != 30000 || jobs::Running() != 0) break;
        step = Over;
        loop.quit();
        break;
      case Over:
        break;
    }
  });
  ticks.start();
  QTimer::singleShot(WaitLimit(60000), &loop, &QEventLoop::quit);
  loop.exec();
  if (step < Ending) locker->exec("COMMIT");
  settle();
  EXPECT_EQ(step, Over) << "the reading never ended";
  EXPECT_EQ(clicksDuringWork, 1) << "the click on the active window was not served during the work";
  EXPECT_EQ(clicks, clicksDuringWork) << "a click was played back after the work";
}

// The test-data generator's run (its first batch waits for the test's lock on the table): the
// generator's window stays beside the others, and the run holds it and its connection's windows
// only.
TEST_F(LongWork, TheGeneratorsRunLeavesTheOtherWindowsUsable) {
  Neighbours.frmDataGenerate.ShowWindow(busy, QStringLiteral("busy"), QStringLiteral("gen"));
  TfrmDataGenerate* generator = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* g = qobject_cast<TfrmDataGenerate*>(w); g && g->isVisible()) generator = g;
  ASSERT_NE(generator, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return generator->lstColumn->Selected() != nullptr; }));
  generator->txtCount->setText(QStringLiteral("1000"));
  ScriptedPrompts prompts;
  prompts.answer(IDYES);  // "データを生成します。よろしいですか？"
  const auto rows = [&] { return db->session().scalar("SELECT count(*) FROM busy.gen"); };
  const TSeen seen =
      probe(kLockHeld + std::string("; LOCK TABLE busy.gen IN ACCESS EXCLUSIVE MODE"),
            {[&] { QTest::mouseClick(generator->btnExec, Qt::LeftButton); },
             [&] { return jobs::Running() == 0 && rows() == "1000"; }, busy->cmbFind,
             [&] { return busy->cmbFind->currentText(); }},
            busy);
  expectServedAndNotPlayedBack(seen, busy->cmbFind->currentText());
  generator->close();
}

// Two statements of two connections' windows: each result comes when its own statement ends,
// whatever the other window started meanwhile. The first waits for one lock, the second for
// another; the first's lock goes first, and its rows are there while the second still waits.
TEST_F(LongWork, EachWindowsResultComesWhenItsOwnStatementEnds) {
  PgConn secondLocker = db->connect();
  locker->exec("BEGIN; LOCK TABLE busy.a IN ACCESS EXCLUSIVE MODE");
  secondLocker.exec("BEGIN; LOCK TABLE busy.b IN ACCESS EXCLUSIVE MODE");
  const auto open = [&](TfrmObject* form) {
    main->SelectDBForm(form);
    main->actViewSQL->trigger();
    return qobject_cast<TfrmSQL*>(main->MdiArea()->activeSubWindow()->widget());
  };
  TfrmSQL* first = open(busy);
  TfrmSQL* second = open(other);
  ASSERT_TRUE(first && second);
  first->txtSQL->Lines().SetText("SELECT id FROM busy.a ORDER BY id");
  second->txtSQL->Lines().SetText("SELECT id FROM busy.b ORDER BY id");
  enum { Starting, FirstWaits, SecondWaits, FirstEnds, SecondEnds, Over } step = Starting;
  bool secondWaitedWhenFirstCame = false;
  QStringList firstRows, secondRows;
  QEventLoop loop;
  QTimer ticks;
  ticks.setInterval(10);
  QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
    switch (step) {
      case Starting:
        step = FirstWaits;
        first->actExec->trigger();
        break;
      case FirstWaits:
        if (!waitsForLock(busy)) break;
        step = SecondWaits;
        second->actExec->trigger();
        break;
      case SecondWaits:
        if (!waitsForLock(other)) break;
        step = FirstEnds;
        locker->exec("COMMIT");
        break;
      case FirstEnds:
        if (first->fraData->qryData->RecordCount() != 2) break;
        secondWaitedWhenFirstCame = waitsForLock(other);
        step = SecondEnds;
        secondLocker.exec("COMMIT");
        break;
      case SecondEnds:
        if (second->fraData->qryData->RecordCount() != 1) break;
        step = Over;
        loop.quit();
        break;
      case Over:
        break;
    }
  });
  ticks.start();
  QTimer::singleShot(WaitLimit(60000), &loop, &QEventLoop::quit);
  loop.exec();
  if (step < SecondEnds) secondLocker.exec("ROLLBACK");
  EXPECT_EQ(step, Over);
  EXPECT_TRUE(secondWaitedWhenFirstCame)
      << "the first window's rows came only once the second window's statement had ended";
}

}  // namespace
}  // namespace tvxtest
