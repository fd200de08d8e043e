// The connection under real conditions, through the real windows on the server and judged from
// another session: a cancel that must not reach the next statement, a COMMIT that fails, a
// statement that ignores a cancel, a network that goes silent or breaks, a backend that is
// terminated, a timer that fires while a statement runs on the worker thread, and the user's own
// edit of a result that is still being read.
#include "connection_state_fixture.h"
#include "controls/qocomctrls.h"
#include "controls/qodbgrid.h"
#include "controls/qostsbar.h"
#include "editors/tables/entrypoints.h"
#include "editors/tables/ftable.h"
#include "editors/tables/qodatapage.h"
#include "services/qosub_objtype.h"
#include "support/tcprelay.h"
#include "support/waitbudget.h"
#include "support/watchdog.h"
#include "workspace/flogon.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tvxtest {
namespace {

using namespace std::chrono_literals;

// Watches the user-interface thread while it waits on the server (the wait lets paint and timers
// run): whether the wait showed (the cover of a waiting window, or the program's wait cursor) and
// the Esc hint, and presses Esc on the focused control once the hint shows when asked to.
class WaitWatcher {
 public:
  WaitWatcher(TfrmMain* main, bool pressEsc) : main_(main), pressEsc_(pressEsc) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QGuiApplication::overrideCursor()) sawWait = true;
      // Not by a walk of the windows: a wait may run while a window is being taken apart.
      for (const QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("waitCover") && w->isVisible()) sawWait = true;
      const QString text = main_->MessagePanel()->Text();
      if (text.contains("[ESC]")) {
        sawHint = true;
        if (pressEsc_ && !pressed) {
          pressed = true;
          QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : main_;
          QCoreApplication::postEvent(
              target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        }
      }
    });
    timer_.start();
  }
  bool sawWait = false, sawHint = false, pressed = false;

 private:
  TfrmMain* main_;
  bool pressEsc_;
  QTimer timer_;
};

class ConnectionConditions : public ConnectionState {
 protected:
  void SetUp() override {
    ConnectionState::SetUp();
    if (HasFailure()) return;
    RegisterTableEditors();
  }

  // A connection window whose connection goes through Relay.
  TfrmObject* connectThrough(TcpRelay& relay, bool updateToCommit) {
    AppOption.UpdateToCommit = updateToCommit;
    return new TfrmObject(main.get(), host(), QString::fromStdString(relay.Port()), database(),
                          QStringLiteral("public"), user(), password());
  }

  // Waits until a query on a session of the test's own gives "t".
  bool serverSays(const std::string& query, int milliseconds = 20000) const {
    return QTest::qWaitFor([&] { return scalar(query) == "t"; }, WaitLimit(milliseconds));
  }
  bool backendGone(int pid) const {
    return serverSays("SELECT NOT EXISTS (SELECT FROM pg_catalog.pg_stat_activity WHERE pid = " +
                      std::to_string(pid) + ")");
  }
  bool listed(TfrmObject* form) const {
    for (int i = 0; i < main->cmbDBName->count(); ++i)
      if (main->DBFormAt(i) == form) return true;
    return false;
  }
};

// ---- a cancel is known finished before the next statement ----

// The time-out of a statement whose first rows the user looks at expires on the server while
// nobody reads; the server acts on it when the result is left, and the program's own cancel of
// the result is still on its way then. The main window's COMMIT that follows must not be the
// statement that cancel stops: the 20,000 rows waiting for their deferred check are committed.
TEST_F(ConnectionConditions, TheCancelOfALeftResultNeverStopsTheCommitThatFollows) {
  sql("CREATE TABLE parent (id int PRIMARY KEY);"
      "CREATE TABLE child (p int REFERENCES parent DEFERRABLE INITIALLY DEFERRED);"
      "INSERT INTO parent SELECT generate_series(1, 20000)");
  TfrmObject* held = connectWith(false);
  TfrmSQL* window = sqlwindow::Open(held);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    sql("TRUNCATE child");
    runAnswered(window, "insert into child select generate_series(1, 20000)");
    runAnswered(window, "set statement_timeout = '1s'");
    sqlwindow::Run(window, "select g, repeat('x', 200) as pad from generate_series(1, 3000000) g");
    ASSERT_TRUE(held->dbsMain->Streaming());
    // The time-out has passed on the server.
    ASSERT_TRUE(
        serverSays("SELECT now() - query_start > interval '1.5 s' FROM "
                   "pg_catalog.pg_stat_activity WHERE pid = " +
                   std::to_string(held->MYSID)));
    ScriptedPrompts prompts;
    main->SelectDBForm(held);
    main->actDBCommit->trigger();
    EXPECT_EQ(prompts.count(), 0) << (prompts.count() ? describe(prompts.asked()[0]) : "");
    EXPECT_EQ(scalar("SELECT count(*) FROM child"), "20000");
    runAnswered(window, "reset statement_timeout");
  }
}

// A COMMIT the server refuses (a deferred check fails) has rolled the transaction back: the
// user is told so, whether the main window's command or a typed COMMIT sent it.
TEST_F(ConnectionConditions, ACommitThatFailsSaysTheWorkWasRolledBack) {
  sql("CREATE TABLE parent (id int PRIMARY KEY);"
      "CREATE TABLE child (p int REFERENCES parent DEFERRABLE INITIALLY DEFERRED)");
  TfrmObject* held = connectWith(false);
  TfrmSQL* window = sqlwindow::Open(held);
  struct Case {
    const char* how;
    std::function<QString()> commit;
  };
  const Case cases[] = {
      {"main window",
       [&] {
         ScriptedPrompts prompts;
         prompts.answer(IDOK);
         main->SelectDBForm(held);
         main->actDBCommit->trigger();
         return prompts.count() ? prompts.asked()[0].Text : QString();
       }},
      {"typed", [&] { return runAnswered(window, "commit"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    runAnswered(window, "insert into t values (1)");
    runAnswered(window, "insert into child values (7)");
    const QString message = c.commit();
    EXPECT_TRUE(message.contains("ロールバック")) << message.toStdString();
    EXPECT_TRUE(message.contains("violates foreign key constraint")) << message.toStdString();
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), "0");
    // Ended: the next transaction begins with the user's next statement.
    EXPECT_EQ(sessionState(held), "idle");
    EXPECT_EQ(seen(held, "select count(*) from t"), "0");
  }
}

// ---- every wait is bounded ----

// A statement that catches the cancel goes on sending rows after the user left its result. The
// window waits for it with the wait cursor and the Esc hint, and only for a bounded time: then
// the connection is given up and the user told what that cost.
TEST_F(ConnectionConditions, AStatementThatIgnoresTheCancelIsGivenUpWhenItsResultIsLeft) {
  createStubborn();
  TfrmObject* held = connectWith(false);
  held->dbsMain->CancelGraceMilliseconds = 2000;
  const int pid = held->MYSID;
  TfrmSQL* window = sqlwindow::Open(held);
  runAnswered(window, "insert into t values (1)");
  sqlwindow::Run(window, kStubbornStatement);
  ASSERT_TRUE(held->dbsMain->Streaming());
  ASSERT_TRUE(stubbornLoops(held));
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  {
    // The watchdog has a session of its own: the test's session is the main thread's.
    Watchdog dog([info = db->connInfo()] { PgConn(info).exec("UPDATE stop SET now = true"); });
    WaitWatcher watcher(main.get(), false);
    QTest::keyClick(window->fraData->grdData1, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(dog.Fired()) << "the wait ended only when the statement did";
    EXPECT_TRUE(watcher.sawWait);
    EXPECT_TRUE(watcher.sawHint);
  }
  ASSERT_EQ(prompts.count(), 1);
  const QString message = prompts.asked()[0].Text;
  EXPECT_TRUE(message.contains("接続を切断しました")) << message.toStdString();
  EXPECT_TRUE(message.contains("ロールバック")) << message.toStdString();
  // The statement runs on, and holds its transaction, until released: the message must not say
  // the transaction has been rolled back already.
  EXPECT_TRUE(message.contains("まだ動いている場合があります")) << message.toStdString();
  EXPECT_FALSE(message.contains("ロールバックされました")) << message.toStdString();
  // The statement runs on until released (nothing the server sees stops its loop).
  EXPECT_TRUE(releaseStubborn(pid));
  EXPECT_FALSE(listed(held));
  EXPECT_EQ(scalar("SELECT count(*) FROM t"), "0");
}

// A network that goes silent: a click on the object tree, Esc on a running statement and the
// close of a half-read result each wait with Esc and a bound, never for the network: the
// connection is given up, the user is told, and the connection leaves the connection lists.
TEST_F(ConnectionConditions, ASilentNetworkNeverFreezesTheWindow) {
  struct Case {
    const char* what;
    bool pressEsc;
    std::function<void(TfrmObject*, TfrmSQL*)> prepare, act;
  };
  const Case cases[] = {
      {"tree click", true, [](TfrmObject*, TfrmSQL*) {},
       [](TfrmObject* form, TfrmSQL*) {
         TqoTreeNode* node = tablesNode(form);
         ASSERT_NE(node, nullptr);
         click(form, node);
       }},
      {"esc on a running statement", true, [](TfrmObject*, TfrmSQL*) {},
       [](TfrmObject*, TfrmSQL* window) {
         window->txtSQL->setFocus();
         sqlwindow::Run(window, "select pg_sleep(600)");
       }},
      {"close of a half-read result", false,
       [](TfrmObject*, TfrmSQL* window) {
         sqlwindow::Run(window, "select g from generate_series(1, 100000000) g");
       },
       [](TfrmObject*, TfrmSQL* window) { window->Close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TcpRelay relay(host().toStdString(), port().toStdString());
    TfrmObject* form = connectThrough(relay, false);
    form->dbsMain->CancelGraceMilliseconds = 2000;
    const int pid = form->MYSID;
    form->MdiWindow()->showMaximized();
    QApplication::setActiveWindow(main.get());
    TfrmSQL* window = sqlwindow::Open(form);
    const QPointer<TfrmSQL> kept(window);
    const QPointer<TfrmObject> lost(form);
    runAnswered(window, "insert into t values (1)");
    c.prepare(form, window);
    relay.Pause();
    Watchdog dog([&relay] { relay.Resume(); });
    WaitWatcher watcher(main.get(), c.pressEsc);
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    c.act(form, window);
    // The tree's change comes after its delay: the end is the connection leaving the lists.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !listed(form) && prompts.count() > 0; }, WaitLimit(25000)))
        << "the lost connection was never told";
    settle();
    EXPECT_FALSE(dog.Fired()) << "the wait ended only when the network came back";
    EXPECT_TRUE(watcher.sawHint);
    ASSERT_GE(prompts.count(), 1);
    const QString message = prompts.asked().last().Text;
    EXPECT_TRUE(message.contains("接続")) << message.toStdString();
    EXPECT_FALSE(listed(form));
    relay.Resume();
    EXPECT_TRUE(backendGone(pid));
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), "0");
    // The lost connection's windows go before the next case logs on (they would be offered it).
    if (!kept.isNull()) {
      kept->txtSQL->SetModified(false);
      kept->Close();
    }
    if (!lost.isNull()) lost->MdiWindow()->close();
    settle();
  }
}

// ---- the program's own catalog reads are bounded ----

// A tree click whose catalog read hears nothing from the server is cancelled after its bound and
// the user is told, without any Esc. Behind a lock another session holds on a catalog (as a
// VACUUM FULL of it does), the server takes the cancel: the connection stays and lists the tables
// once the lock is gone. Through a network that stopped forwarding the cancel is not answered
// either: the connection is given up, as one whose statement ignores its cancel is.
TEST_F(ConnectionConditions, ATreeClickWhoseReadHearsNothingEndsAfterItsBound) {
  const int tables =
      scalar("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = 'public'").toInt();
  struct Case {
    const char* what;
    bool network;
    bool inTransaction;  // the user's transaction is open: the read runs under a savepoint
    const char* says;
  };
  const Case cases[] = {
      {"a lock another session holds on a catalog", false, false,
       "カタログの読み込みを中断しました"},
      {"the same lock while the user's transaction is open", false, true,
       "カタログの読み込みを中断しました"},
      {"a network that stopped forwarding", true, false,
       "カタログの読み込み中にサーバーからの応答が途絶え"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TcpRelay relay(host().toStdString(), port().toStdString());
    TfrmObject* form = connectThrough(relay, true);
    form->dbsMain->CatalogReadMilliseconds = 1000;
    form->dbsMain->CancelGraceMilliseconds = 1000;
    form->MdiWindow()->showMaximized();
    QApplication::setActiveWindow(main.get());
    TqoTreeNode* node = tablesNode(form);
    ASSERT_NE(node, nullptr);
    if (c.inTransaction) form->dbsMain->StartTransaction();
    PgConn holder = db->connect();
    const std::string holderPid = holder.scalar("SELECT pg_catalog.pg_backend_pid()");
    if (c.network)
      relay.Pause();
    else
      holder.exec("BEGIN; LOCK TABLE pg_catalog.pg_description IN ACCESS EXCLUSIVE MODE");
    Watchdog dog(
        [&] {
          relay.Resume();
          db->connect().exec("SELECT pg_catalog.pg_terminate_backend(" + holderPid + ")");
        },
        20s);
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->lstObject->ClearItems();
    click(form, node);
    EXPECT_TRUE(QTest::qWaitFor([&] { return prompts.count() > 0; }, WaitLimit(25000)))
        << "the user was never told";
    settle();
    EXPECT_FALSE(dog.Fired()) << "the read ended only when the server could answer";
    ASSERT_EQ(prompts.count(), 1);
    const QString message = prompts.asked()[0].Text;
    EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
    if (c.network) {
      // The program cut the link: libpq's words for the socket it found closed (a server that
      // terminated abnormally) are not what happened, and the message names the connection.
      EXPECT_FALSE(message.contains("abnormally") || message.contains("server closed"))
          << message.toStdString();
      EXPECT_TRUE(message.contains(form->ConnectionText())) << message.toStdString();
      EXPECT_TRUE(QTest::qWaitFor([&] { return !listed(form); }, 10000));
      relay.Resume();
      continue;
    }
    EXPECT_TRUE(listed(form));
    // The user's transaction is still open and sound: only the read's savepoint went back.
    if (c.inTransaction) {
      EXPECT_TRUE(form->dbsMain->InTransaction());
      EXPECT_FALSE(form->dbsMain->TransactionFailed());
      form->dbsMain->Rollback();
    }
    holder.exec("ROLLBACK");
    SendMessage(form, WM_RELOAD);  // the list shown again, as its reload command does
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->lstObject->ItemCount() == tables; }, 10000));
    form->MdiWindow()->close();
    settle();
  }
}

// ---- a new log-on picks up ----

// The SQL window of a connection that was lost is offered the next log-on, its text kept. A log-on
// to the same server, port, database and user is followed without a question; one elsewhere is
// asked about: "yes" follows it, "no" leaves the window with the lost connection.
TEST_F(ConnectionConditions, TheSQLWindowOfALostConnectionFollowsTheNextLogOn) {
  const ScratchDatabase elsewhere("tvx_other");
  struct Case {
    const char* what;
    bool sameTarget;
    int answer;
    bool follows;
  };
  const Case cases[] = {
      {"the same database", true, 0, true},
      {"another database, followed", false, IDYES, true},
      {"another database, not followed", false, IDNO, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QPointer<TfrmObject> lost = connectWith(true);
    QPointer<TfrmSQL> window = sqlwindow::Open(lost);
    sql("SELECT pg_terminate_backend(" + std::to_string(lost->MYSID) + ")");
    ASSERT_TRUE(backendGone(lost->MYSID));
    {
      ScriptedPrompts prompts;
      prompts.answer(IDOK);
      sqlwindow::Run(window, "select current_database() as here");
      EXPECT_TRUE(QTest::qWaitFor([&] { return !listed(lost); }, 10000));
      ASSERT_EQ(prompts.count(), 1);
    }
    const QString target = c.sameTarget ? database() : QString::fromStdString(elsewhere.name());
    ScriptedPrompts prompts;
    if (!c.sameTarget) prompts.answer(c.answer);
    whenModal([&](QWidget* dialog) {
      auto* logon = qobject_cast<TfrmLogon*>(dialog);
      ASSERT_NE(logon, nullptr);
      logon->txtUserID->setText(user());
      logon->txtPassword->setText(password());
      logon->txtHost->setText(host());
      logon->txtPort->setText(port());
      logon->txtDatabase->setText(target);
      logon->txtSchema->setText(QStringLiteral("public"));
      logon->btnOk->click();
    });
    ASSERT_TRUE(TfrmLogon::ShowWindow("", "", "", "", "", "", false));
    QPointer<TfrmObject> again = main->CurrentForm();
    ASSERT_FALSE(again.isNull());
    ASSERT_NE(again.data(), lost.data());
    settle();
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(prompts.count(), c.sameTarget ? 0 : 1);
    if (prompts.count()) {
      EXPECT_TRUE(prompts.asked()[0].Text.contains(target)) << describe(prompts.asked()[0]);
    }
    EXPECT_EQ(window->OwnerForm() == again, c.follows);
    EXPECT_EQ(window->txtSQL->Lines().Text().trimmed(), "select current_database() as here");
    if (c.follows) {
      ScriptedPrompts none;
      window->actExecExecute(nullptr);
      EXPECT_EQ(none.count(), 0) << (none.count() ? describe(none.asked()[0]) : "");
      EXPECT_EQ(sqlwindow::Values(window->fraData), QStringList{target});
    }
    window->txtSQL->SetModified(false);
    for (const QPointer<TfrmObject>& form : {lost, again}) {
      if (form.isNull()) continue;
      form->MdiWindow()->close();
      settle();
    }
    if (!window.isNull()) {
      window->Close();
      settle();
    }
  }
}

// ---- a lost connection is one path ----

// The connection breaks (the network, or an administrator terminating the backend) while the
// user holds pending work. The commit that finds it says in Japanese that the connection is lost
// and the pending work with it, the server's text below; the connection leaves the lists, the
// SQL window keeps its text, the data page no longer shows the row that was never committed; a
// new log-on works, the commit goes to it, and the program exits at the first try.
TEST_F(ConnectionConditions, ALostConnectionIsOnePathFromTheMessageToTheNextLogOn) {
  sql("CREATE TABLE towns (id int PRIMARY KEY, name text);"
      "INSERT INTO towns SELECT g, 'town ' || g FROM generate_series(1, 10) g");
  struct Case {
    const char* what;
    const char* serverText;
    std::function<void(TcpRelay&, TfrmObject*)> cut;
  };
  const Case cases[] = {
      {"network broke", "", [](TcpRelay& relay, TfrmObject*) { relay.CloseAll(); }},
      {"backend terminated", "FATAL: terminating connection due to administrator command",
       [this](TcpRelay&, TfrmObject* form) {
         sql("SELECT pg_terminate_backend(" + std::to_string(form->MYSID) + ")");
         ASSERT_TRUE(backendGone(form->MYSID));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TcpRelay relay(host().toStdString(), port().toStdString());
    TfrmObject* form = connectThrough(relay, false);
    TfrmSQL* window = sqlwindow::Open(form);
    runAnswered(window, "insert into t values (1)");
    window->txtSQL->Lines().SetText("select 'typed, not run'");
    auto* table = qobject_cast<TfrmTable*>(
        form->OpenObject(ot::Table, "public", "towns", omData, false, 1000, -1, QString()));
    ASSERT_NE(table, nullptr);
    TFDQuery* rows = table->fraDataPage->fraData->qryData;
    ASSERT_TRUE(rows->Active());
    rows->Edit();
    rows->FieldByName("name")->SetAsString("renamed");
    rows->Post();
    c.cut(relay, form);

    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    main->SelectDBForm(form);
    main->actDBCommit->trigger();
    settle();
    ASSERT_EQ(prompts.count(), 1);
    const QString message = prompts.asked()[0].Text;
    EXPECT_TRUE(message.startsWith("データベースとの接続が切れました。")) << message.toStdString();
    EXPECT_TRUE(message.contains("コミットしていなかった")) << message.toStdString();
    EXPECT_TRUE(message.contains(c.serverText)) << message.toStdString();
    EXPECT_FALSE(listed(form));
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), "0");
    EXPECT_EQ(scalar("SELECT name FROM towns WHERE id = 1"), "town 1");
    // What the user typed stays; what was never committed is no longer shown.
    EXPECT_EQ(window->txtSQL->Lines().Text().trimmed(), "select 'typed, not run'");
    EXPECT_FALSE(rows->Active() && rows->FieldByName("name")->AsString() == "renamed");

    // Logging on again: the new connection is the one the commands go to. It reaches the server
    // otherwise than the lost one did (not through the relay): the SQL window is asked whether to
    // go on with it, and stays with its text when the user says no.
    TfrmObject* again = connectWith(false);
    EXPECT_TRUE(listed(again));
    {
      ScriptedPrompts offer;
      offer.answer(IDNO);
      settle();
      EXPECT_EQ(offer.count(), 1);
      EXPECT_EQ(window->OwnerForm(), form);
    }
    {
      ScriptedPrompts none;
      runAnswered(sqlwindow::Open(again), "insert into t values (2)");
      main->actDBCommit->trigger();
      EXPECT_EQ(none.count(), 0);
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), "1");
    sql("TRUNCATE t");
    // The typed text has been seen kept; the dead connection's windows may go without a question
    // (they would be offered the next case's log-on), the dead connection window with its table
    // editor too.
    window->txtSQL->SetModified(false);
    window->Close();
    QList<QPointer<TfrmObject>> others;
    for (QMdiSubWindow* sub : main->MdiArea()->subWindowList())
      if (auto* f = qobject_cast<TfrmObject*>(sub->widget())) others << f;
    for (const QPointer<TfrmObject>& f : others) {
      if (f.isNull()) continue;
      f->MdiWindow()->close();
      settle();
    }
  }
  // The exit after a lost connection goes through at the first try.
  ScriptedPrompts prompts;
  main->close();
  settle();
  EXPECT_FALSE(main->isVisible());
}

// Logging off a connection asks before an SQL window working for it goes with unsaved text:
// "no" keeps both, "yes" closes them.
TEST_F(ConnectionConditions, LoggingOffAsksBeforeAnSQLWindowWithUnsavedTextGoes) {
  TfrmObject* form = connectWith(true);
  QPointer<TfrmSQL> window = sqlwindow::Open(form);
  window->txtSQL->Lines().SetText("select 'typed, never run'");
  window->txtSQL->SetModified(true);
  for (const int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDNO ? "no" : "yes");
    ScriptedPrompts prompts;
    prompts.answer(answer);
    main->SelectDBForm(form);
    main->actDBLogoff->trigger();
    settle();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(listed(form), answer == IDNO);
    EXPECT_EQ(window.isNull(), answer == IDYES);
  }
}

// ---- one thread at a time ----

// The tree's change comes while a statement of the SQL window runs on the worker thread (its Esc
// poll lets timers run): the list waits for the statement instead of running beside it on the
// same connection, and shows once the statement has ended.
TEST_F(ConnectionConditions, TheTreesChangeWaitsWhileAStatementRuns) {
  sql("CREATE TABLE listed_one (a int); CREATE TABLE listed_two (a int)");
  TfrmObject* form = connectWith(true);
  form->MdiWindow()->showMaximized();
  QApplication::setActiveWindow(main.get());
  TfrmSQL* window = sqlwindow::Open(form);
  TqoTreeNode* tables = tablesNode(form);
  ASSERT_NE(tables, nullptr);
  form->lstObject->ClearItems();
  ScriptedPrompts prompts;
  click(form, tables);
  sqlwindow::Run(window, "select pg_sleep(1)::text as slept");
  EXPECT_EQ(prompts.count(), 0) << (prompts.count() ? describe(prompts.asked()[0]) : "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->lstObject->ItemCount() >= 2; }, WaitLimit(30000)));
}

// ---- the user's own edit keeps the user's rows ----

// On the table editor's data page (a row limit of 1,000) a change posted while the first rows are
// shown reads the rest within the limit first: the page keeps its 1,000 rows.
TEST_F(ConnectionConditions, APostOnTheDataPageKeepsTheRowsWithinItsLimit) {
  sql("CREATE TABLE towns (id int PRIMARY KEY, name text);"
      "INSERT INTO towns SELECT g, 'town ' || g FROM generate_series(1, 3000) g");
  TfrmObject* form = connectWith(true);
  auto* table = qobject_cast<TfrmTable*>(
      form->OpenObject(ot::Table, "public", "towns", omData, false, 1000, -1, QString()));
  ASSERT_NE(table, nullptr);
  TFDQuery* rows = table->fraDataPage->fraData->qryData;
  ASSERT_TRUE(rows->Active());
  ASSERT_LT(rows->RecordCount(), 1000);
  rows->SetRecNo(3);
  rows->Edit();
  rows->FieldByName("name")->SetAsString("renamed");
  rows->Post();
  settle();
  EXPECT_EQ(rows->RecordCount(), 1000);
  EXPECT_EQ(scalar("SELECT name FROM towns WHERE id = 3"), "renamed");
}

// In the SQL window (no limit) the user's own post cuts the result, but every row that had
// arrived stays; Esc ends a half-read result wherever the focus is in the window; a run over a
// half-read result says the earlier one was cut.
TEST_F(ConnectionConditions, TheSQLWindowKeepsTheRowsThatArrivedAndSaysWhereAResultWasCut) {
  TfrmObject* form = connectWith(true);
  TfrmSQL* window = sqlwindow::Open(form);
  window->fraData->btnUpdate->setChecked(true);
  sqlwindow::Run(window, "select id, v from big order by id");
  TFDQuery* q = window->fraData->qryData;
  ASSERT_EQ(q->RecordCount(), 200);
  // Every row has been sent: the server's statement waits for nothing but its end.
  ASSERT_TRUE(serverSays("SELECT state <> 'active' FROM pg_catalog.pg_stat_activity WHERE pid = " +
                         std::to_string(form->MYSID)));
  q->SetRecNo(3);
  q->Edit();
  q->FieldByName("v")->SetAsString("changed");
  q->Post();
  settle();
  EXPECT_EQ(scalar("SELECT v FROM big WHERE id = 3"), "changed");
  EXPECT_EQ(q->RecordCount(), 1000);

  // Esc with the focus in the editor.
  sqlwindow::Run(window, "select g from generate_series(1, 100000000) g");
  ASSERT_EQ(q->ReadState(), fd::StreamEnd::Reading);
  window->txtSQL->setFocus();
  QTest::keyClick(window->txtSQL, Qt::Key_Escape);
  settle();
  EXPECT_NE(q->ReadState(), fd::StreamEnd::Reading);
  EXPECT_FALSE(form->dbsMain->Streaming());

  // A run over a half-read result.
  sqlwindow::Run(window, "select g from generate_series(1, 100000000) g");
  ASSERT_EQ(q->ReadState(), fd::StreamEnd::Reading);
  sqlwindow::Run(window, "select 1 as one");
  const QString status = main->MessagePanel()->Text();
  EXPECT_TRUE(status.contains("打ち切")) << status.toStdString();
}

// ---- smaller faults of the same layer ----

// A streamed statement that fails on its own, after the first rows were shown, is reported with
// the server's error, not as cancelled.
TEST_F(ConnectionConditions, AStreamedStatementsOwnFailureIsShownAsSuch) {
  TfrmObject* form = connectWith(true);
  TfrmSQL* window = sqlwindow::Open(form);
  sqlwindow::Run(window, "select 1 / (1000 - g) as r from generate_series(1, 5000) g");
  TfraData* frame = window->fraData;
  ASSERT_EQ(frame->qryData->RecordCount(), 200);
  ASSERT_TRUE(serverSays("SELECT state <> 'active' FROM pg_catalog.pg_stat_activity WHERE pid = " +
                         std::to_string(form->MYSID)));
  QTest::keyClick(frame->grdData1, Qt::Key_Escape);
  settle();
  const auto* note = frame->findChild<QLabel*>(QStringLiteral("lblRead"));
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->text().contains("division by zero")) << note->text().toStdString();
  EXPECT_FALSE(note->text().contains("中断")) << note->text().toStdString();
}

// The statements that run on the side connection run with the session's settings: a lock
// time-out the user set ends one that waits for another session's lock.
TEST_F(ConnectionConditions, TheSideConnectionRunsWithTheSessionsSettings) {
  TfrmObject* held = connectWith(false);
  TfrmSQL* window = sqlwindow::Open(held);
  runAnswered(window, "insert into t values (1)");
  runAnswered(window, "set lock_timeout = '100ms'");
  PgConn other(db->connInfo());
  other.exec("BEGIN; LOCK TABLE t IN SHARE UPDATE EXCLUSIVE MODE");
  const QString error = runAnswered(window, "create index concurrently t_lock on t (a)");
  EXPECT_EQ(error, "ERROR: canceling statement due to lock timeout");
  other.exec("ROLLBACK");
  EXPECT_EQ(seen(held, "select count(*) from t"), "1");
}

// A statement only the top of a fresh held transaction takes fails there: the transaction is
// begun again, and the settings the user made in it are made again.
TEST_F(ConnectionConditions, AFailingStatementAtTheTopKeepsTheUsersSettings) {
  TfrmObject* held = connectWith(false);
  TfrmSQL* window = sqlwindow::Open(held);
  runAnswered(window, "rollback");
  runAnswered(window, "set work_mem = '7MB'");
  runAnswered(window, "set transaction isolation level repeatable read");
  EXPECT_TRUE(runAnswered(window, "set transaction snapshot 'nosuch'").startsWith("ERROR"));
  EXPECT_EQ(seen(held, "show work_mem"), "7MB");
  EXPECT_EQ(seen(held, "show transaction_isolation"), "repeatable read");
  EXPECT_EQ(sessionState(held), "idle in transaction");
}

}  // namespace
}  // namespace tvxtest
