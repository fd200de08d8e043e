// One statement that runs long holds its own windows, not the program: while it runs, another
// connection's window works, the windows of the busy connection refuse a second statement with a
// word, and a close of a busy window (its close button or its own 終了, the log-off of its
// connection, the exit) asks, cancels, and closes once the running call has returned, never under
// it. The steps of each test run from a timer inside the wait of the statement, as a user's clicks
// would, and judge by what the server and the windows show.
#include "connection_state_fixture.h"
#include "controls/qocomctrls.h"
#include "platform/ui/escape.h"
#include "services/qosub_args.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <string>
#include <vector>

namespace tvxtest {
namespace {

// Steps run one after the other from a timer, inside the wait of the test's own call: each waits
// for its condition (a state of the server or of a window), then acts as the user would.
class TSteps {
 public:
  TSteps() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (next_ < steps_.size() && steps_[next_].ready()) {
        const size_t step = next_++;
        steps_[step].act();
      }
    });
    timer_.start();
  }
  TSteps& Then(std::string what, std::function<bool()> ready, std::function<void()> act) {
    steps_.push_back({std::move(what), std::move(ready), std::move(act)});
    return *this;
  }
  bool Done() const { return next_ == steps_.size(); }
  // The step that was still waiting for its condition.
  std::string Waiting() const { return Done() ? "" : steps_[next_].what; }

 private:
  struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  std::vector<Step> steps_;
  size_t next_ = 0;
  QTimer timer_;
};

class RunningStatement : public ConnectionState {
 protected:
  void SetUp() override {
    ConnectionState::SetUp();
    if (HasFailure()) return;
    sql("CREATE TABLE listed_a (a int); CREATE TABLE listed_b (a int)");
    busy = connectWith(true);
    other = connectWith(true);
    main->resize(1600, 1000);
    main->show();
    QApplication::setActiveWindow(main.get());
    window = sqlwindow::Open(busy);
  }

  // The statement of the busy connection is running on the server.
  bool running() const {
    return scalar("SELECT EXISTS (SELECT FROM pg_catalog.pg_stat_activity WHERE pid = " +
                  std::to_string(busy->MYSID) +
                  " AND state = 'active' AND query LIKE '%pg_sleep(30)%')") == "t";
  }

  // Runs the 30-second statement in the SQL window of the busy connection; the steps act meanwhile.
  void runLong() { sqlwindow::Run(window, "select pg_sleep(30)"); }

  QPointer<TfrmObject> busy;
  TfrmObject* other = nullptr;
  QPointer<TfrmSQL> window;
};

// While a 30-second statement runs on one connection, Esc in another connection's tree is that
// tree's key, a click there lists its tables at once, a second statement on the busy connection
// is refused with a word, and a reload of every list reaches the busy connection's list only
// once its statement has ended. Closing the running window then asks, cancels the statement
// within the bound of a cancel, and closes the window once the statement's call has returned.
TEST_F(RunningStatement, AnotherConnectionWorksWhileAStatementRunsAndTheRunningWindowClosesAfter) {
  TqoTreeNode* busyTables = tablesNode(busy);
  ASSERT_NE(busyTables, nullptr);
  busy->lstTree->setCurrentItem(busyTables);
  const int tables =
      scalar("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = 'public'").toInt();
  ASSERT_TRUE(QTest::qWaitFor([&] { return busy->lstObject->ItemCount() == tables; }, 10000));
  other->lstObject->ClearItems();
  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDYES).answer(IDOK);

  QElapsedTimer clicked, closed;
  qint64 listedAfter = -1;
  bool stillRunning = false, reloadedMeanwhile = true, windowThereAfterClose = false;
  QString refusal;
  TSteps steps;
  steps
      .Then(
          "the statement runs on the server", [&] { return running(); },
          [&] {
            TqoTreeNode* node = tablesNode(other);
            ASSERT_NE(node, nullptr);
            other->lstTree->setFocus();
            QTest::keyClick(other->lstTree, Qt::Key_Escape);
            click(other, node);
            clicked.start();
          })
      .Then(
          "the other connection lists its tables",
          [&] { return other->lstObject->ItemCount() == tables; },
          [&] {
            listedAfter = clicked.elapsed();
            stillRunning = running();
          })
      .Then(
          "a commit of the busy connection", [] { return true; },
          [&] {
            main->SelectDBForm(busy);
            main->actDBCommit->trigger();
            if (prompts.count() > 0) refusal = prompts.asked()[0].Text;
          })
      .Then(
          "a reload of every list", [] { return true; },
          [&] {
            sql("DROP TABLE listed_b");
            BroadcastReload();
            reloadedMeanwhile = busy->lstObject->ItemCount() != tables;
          })
      .Then(
          "the close of the running window", [] { return true; },
          [&] {
            closed.start();
            window->MdiWindow()->close();
            windowThereAfterClose = !window.isNull();
          });
  runLong();
  const qint64 cancelledAfter = closed.isValid() ? closed.elapsed() : -1;
  ASSERT_TRUE(steps.Done()) << "never came: " << steps.Waiting();

  EXPECT_TRUE(stillRunning) << "the list was filled only once the statement had ended";
  EXPECT_LT(listedAfter, 1000) << "the tables came " << listedAfter << " ms after the click";
  EXPECT_TRUE(refusal.contains("別の処理が実行中")) << refusal.toStdString();
  EXPECT_FALSE(reloadedMeanwhile) << "the busy connection's list was read beside its statement";
  ASSERT_EQ(prompts.count(), 3);
  EXPECT_TRUE(prompts.asked()[1].Text.contains("中断")) << prompts.asked()[1].Text.toStdString();
  EXPECT_TRUE(windowThereAfterClose);
  EXPECT_GE(cancelledAfter, 0);
  EXPECT_LT(cancelledAfter, busy->dbsMain->CancelGraceMilliseconds);
  EXPECT_FALSE(running());
  // The call has returned: the window goes now, and the reload it held back reaches the list.
  EXPECT_FALSE(window.isNull());
  settle();
  EXPECT_TRUE(window.isNull());
  EXPECT_TRUE(QTest::qWaitFor([&] { return busy->lstObject->ItemCount() == tables - 1; }, 10000));
}

// Each way of closing a window that runs a statement asks first: "no" keeps everything (Esc in
// the running window then stops the statement, and the window stays); "yes" cancels the statement
// within the bound of a cancel, and the windows go once its call has returned, not under it.
TEST_F(RunningStatement, EveryCloseOfARunningWindowAsksCancelsAndClosesAfterTheCall) {
  struct Case {
    const char* what;
    std::function<void()> close;
    // What is gone after "yes": the SQL window, its connection window, the main window.
    bool connectionGoes, mainGoes;
  };
  const Case cases[] = {
      {"its close button", [this] { window->MdiWindow()->close(); }, false, false},
      // The window's own 終了(X), clicked as the user does: refused as any other control of
      // the window it was never heard.
      {"its own exit command",
       [this] {
         QTest::mouseClick(window->tolCmd->widgetForAction(window->actExit), Qt::LeftButton);
       },
       false, false},
      // The same command once the window shows its wait over it (a click elsewhere in the
      // window brings the veil at once).
      {"its own exit command under the veil",
       [this] {
         QTest::mouseClick(window->txtSQL->viewport(), Qt::LeftButton);
         auto* cover = window->findChild<QWidget*>("waitCover");
         ASSERT_NE(cover, nullptr);
         QWidget* exit = window->tolCmd->widgetForAction(window->actExit);
         QTest::mouseClick(cover, Qt::LeftButton, {},
                           cover->mapFromGlobal(exit->mapToGlobal(exit->rect().center())));
       },
       false, false},
      {"the log-off of its connection",
       [this] {
         main->SelectDBForm(busy);
         main->actDBLogoff->trigger();
       },
       true, false},
      {"the exit", [this] { main->close(); }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (busy.isNull()) busy = connectWith(true);
    if (window.isNull()) window = sqlwindow::Open(busy);
    for (const int answer : {IDNO, IDYES}) {
      SCOPED_TRACE(answer == IDYES ? "yes" : "no");
      ScriptedPrompts prompts;
      prompts.answer(answer).answer(IDOK);  // the question, then the cancelled statement's error
      QPointer<TfrmObject> connection(busy);
      QElapsedTimer closed;
      bool thereAfterClose = false;
      TSteps steps;
      steps.Then(
          "the statement runs on the server", [&] { return running(); },
          [&] {
            closed.start();
            c.close();
            thereAfterClose = !window.isNull() && !connection.isNull();
            // After "no" the user stops the statement in its own window.
            if (answer == IDNO) {
              window->txtSQL->setFocus();
              QTest::keyClick(window->txtSQL, Qt::Key_Escape);
            }
          });
      runLong();
      const qint64 cancelledAfter = closed.isValid() ? closed.elapsed() : -1;
      ASSERT_TRUE(steps.Done()) << "never came: " << steps.Waiting();
      EXPECT_TRUE(thereAfterClose);
      EXPECT_GE(cancelledAfter, 0);
      EXPECT_LT(cancelledAfter, busy->dbsMain->CancelGraceMilliseconds);
      EXPECT_FALSE(running());
      ASSERT_EQ(prompts.count(), 2);
      EXPECT_TRUE(prompts.asked()[0].Text.contains("中断")) << describe(prompts.asked()[0]);
      EXPECT_FALSE(window.isNull());
      settle();
      if (answer == IDNO) {
        EXPECT_FALSE(window.isNull());
        EXPECT_FALSE(connection.isNull());
        continue;
      }
      EXPECT_TRUE(window.isNull());
      EXPECT_EQ(connection.isNull(), c.connectionGoes);
      EXPECT_EQ(main->isVisible(), !c.mainGoes);
    }
  }
}

// A statement of the user-interface thread is cancelled while another connection's statement,
// started inside its wait, keeps it from looking for longer than the bound of a cancel. The
// server had answered the cancel in time: the connection is kept, and the cancel is what the
// statement reports.
TEST_F(RunningStatement, AWaitInsideAnotherOneDoesNotCostTheOuterOneItsConnection) {
  busy->dbsMain->CancelGraceMilliseconds = 1000;
  QString inner;
  TSteps steps;
  steps.Then(
      "the statement runs on the server", [&] { return running(); },
      [&] {
        busy->dbsMain->AbortJob();
        try {
          TFDQuery* q = other->OpenSQL("select pg_sleep(2)::text as slept");
          inner = q->Fields()[0]->AsString();
          q->Close();
        } catch (const Exception& e) {
          inner = e.Message();
        }
      });
  QString outer;
  try {
    busy->OpenSQL("select pg_sleep(30)");
  } catch (const Exception& e) {
    outer = e.Message();
  }
  ASSERT_TRUE(steps.Done()) << "never came: " << steps.Waiting();
  EXPECT_EQ(inner, "");
  EXPECT_TRUE(outer.contains("canceling statement due to user request")) << outer.toStdString();
  EXPECT_FALSE(busy->dbsMain->Lost());
  EXPECT_EQ(busy->OpenSQL("select 1 as one")->Fields()[0]->AsString(), "1");
}

// A window whose own work waits is not taken along by its connection window's log-off: its close
// asks first ("no" here), the log-off is refused for now, and both windows stay.
TEST_F(RunningStatement, ALogOffDoesNotTakeAWindowWhoseWorkWaits) {
  QPointer<TqoForm> editor = qobject_cast<TqoForm*>(other->OpenObject(
      ot::Function, "public", "calc", omSource, false, 0,
      scalar("SELECT 'public.calc(integer)'::regprocedure::oid").toInt(), QString()));
  ASSERT_FALSE(editor.isNull());
  QPointer<TfrmObject> connection(other);
  ScriptedPrompts prompts;
  prompts.answer(IDNO);
  int stops = 0;
  bool loggedOff = false, thereMeanwhile = false;
  {
    const TWaitOrigin origin(editor);
    TWaitScope wait({editor.data()}, [&] { ++stops; });
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          main->SelectDBForm(other);
          main->actDBLogoff->trigger();
          loggedOff = true;
          thereMeanwhile = !editor.isNull() && !connection.isNull();
        },
        Qt::QueuedConnection);
    while (!loggedOff) wait.Poll();
  }
  settle();
  EXPECT_TRUE(thereMeanwhile);
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_TRUE(prompts.asked()[0].Text.contains("中断")) << describe(prompts.asked()[0]);
  EXPECT_EQ(stops, 0);
  EXPECT_FALSE(editor.isNull());
  EXPECT_FALSE(connection.isNull());
}

// A window freed while its result is still being read (without its close: as its connection
// window or the program goes) waits for the leave of the result (here the bound of a cancel the
// statement ignores) without running any event meanwhile: an event could reach its half-destroyed
// widgets, or another window's handler act on them. A timer of the program fires again only once
// the window has gone.
TEST_F(RunningStatement, AWindowTakenApartWhileItsResultIsLeftRunsNoEventMeanwhile) {
  createStubborn();
  busy->dbsMain->CancelGraceMilliseconds = 1000;
  const int pid = busy->MYSID;
  sqlwindow::Run(window, kStubbornStatement);
  ASSERT_TRUE(busy->dbsMain->Streaming());
  ASSERT_TRUE(stubbornLoops(busy));
  int ticksInTheLeave = 0;
  QTimer tick;
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (busy->dbsMain->Busy()) ++ticksInTheLeave;
  });
  tick.start();
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);  // the connection given up, should the program say so
    delete window.data();
    settle();
  }
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(ticksInTheLeave, 0);
  EXPECT_FALSE(busy->dbsMain->Streaming());
  ASSERT_TRUE(releaseStubborn(pid));
}

}  // namespace
}  // namespace tvxtest
