// Explicit transactions, the side connection for statements refused inside a transaction
// block, and cancelling a running statement.
#include "dbtest.h"
#include "support/wirerelay.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

using namespace tvxtest;

namespace {

class Transactions : public ::testing::Test {
 protected:
  void SetUp() override {
    requireServer();
    conn = dbtest::Connect(db);
    conn->ExecSQL("CREATE TABLE t (id int PRIMARY KEY, v text)");
  }
  // What another session sees: only committed rows.
  std::string Committed() {
    return other.scalar("SELECT string_agg(id::text, ',' ORDER BY id) FROM t");
  }
  // On a thread of its own: once a statement of Text runs on the server, the connection is asked
  // to cancel it (a cancel asked before it was sent would have nothing to stop).
  std::thread CancelOnceRunning(const std::string& text) {
    return std::thread([this, text] {
      PgConn watcher(db.connInfo());
      for (int i = 0; i < 600; ++i) {
        if (watcher.scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                           "current_database() AND state = 'active'"
                           " AND query LIKE '" +
                           text + "%'") == "1")
          break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      conn->AbortJob();
    });
  }

  ScratchDatabase db{"tvx_db_tx"};
  // A test that counts on the wire connects through it; it outlives the connection.
  std::unique_ptr<TWireRelay> relay;
  std::unique_ptr<TFDConnection> conn;
  PgConn other{db.connInfo()};
};

TEST_F(Transactions, BeginCommitAndIdleCommit) {
  // Nothing open: commit and rollback do nothing and start nothing.
  conn->Commit();
  conn->Rollback();
  EXPECT_FALSE(conn->InTransaction());

  conn->StartTransaction();
  EXPECT_TRUE(conn->InTransaction());
  conn->ExecSQL("INSERT INTO t VALUES (1)");
  EXPECT_EQ(Committed(), "<NULL>");
  conn->Commit();
  EXPECT_FALSE(conn->InTransaction());
  EXPECT_EQ(Committed(), "1");

  conn->StartTransaction();
  conn->ExecSQL("INSERT INTO t VALUES (2)");
  conn->Rollback();
  EXPECT_FALSE(conn->InTransaction());
  EXPECT_EQ(Committed(), "1");

  // A statement outside any transaction is committed by the server at once: nothing is
  // started implicitly.
  conn->ExecSQL("INSERT INTO t VALUES (3)");
  EXPECT_FALSE(conn->InTransaction());
  EXPECT_EQ(Committed(), "1,3");
}

TEST_F(Transactions, SavepointsInsideAHeldTransaction) {
  // The held transaction of a connection window: a BEGIN run as plain SQL.
  conn->ExecSQL("BEGIN");
  conn->ExecSQL("INSERT INTO t VALUES (1)");

  conn->StartTransaction();  // a savepoint, not a second BEGIN
  EXPECT_EQ(conn->TransactionLevels(), 1);
  conn->ExecSQL("INSERT INTO t VALUES (2)");
  conn->Commit();  // releases the savepoint only
  EXPECT_TRUE(conn->InTransaction());
  EXPECT_EQ(Committed(), "<NULL>");

  // A failed statement inside a savepoint; rolling back to it keeps the earlier work.
  conn->StartTransaction();
  conn->ExecSQL("INSERT INTO t VALUES (3)");
  EXPECT_THROW(conn->ExecSQL("INSERT INTO t VALUES (1)"), EFDDBEngineException);
  EXPECT_THROW(conn->ExecSQL("SELECT 1"), EFDDBEngineException);  // transaction aborted
  conn->Rollback();
  EXPECT_TRUE(conn->InTransaction());
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT string_agg(id::text, ',' ORDER BY id) FROM t"), "1,2");

  // Nested levels unwind one at a time.
  conn->StartTransaction();
  conn->StartTransaction();
  conn->ExecSQL("INSERT INTO t VALUES (4)");
  conn->Rollback();
  conn->ExecSQL("INSERT INTO t VALUES (5)");
  conn->Commit();
  EXPECT_EQ(conn->TransactionLevels(), 0);
  EXPECT_TRUE(conn->InTransaction());

  conn->Commit();  // the held transaction itself
  EXPECT_FALSE(conn->InTransaction());
  EXPECT_EQ(Committed(), "1,2,5");
}

TEST_F(Transactions, CommitOfAFailedTransactionIsNoSuccess) {
  conn->StartTransaction();
  conn->ExecSQL("INSERT INTO t VALUES (1)");
  EXPECT_THROW(conn->ExecSQL("SELECT 1/0"), EFDDBEngineException);
  try {
    conn->Commit();
    FAIL() << "commit of a failed transaction reported success";
  } catch (const EFDDBEngineException&) {
    FAIL() << "expected the layer's own error";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains("ロールバック")) << e.Message().toStdString();
  }
  EXPECT_FALSE(conn->InTransaction());
  EXPECT_EQ(Committed(), "<NULL>");
}

// A user-level COMMIT typed as SQL ends the layer's levels too: the next commit is idle.
TEST_F(Transactions, LevelsFollowTheServer) {
  conn->StartTransaction();
  conn->StartTransaction();
  conn->ExecSQL("INSERT INTO t VALUES (1)");
  conn->ExecSQL("COMMIT");
  EXPECT_FALSE(conn->InTransaction());
  conn->Commit();
  EXPECT_EQ(conn->TransactionLevels(), 0);
  conn->StartTransaction();  // a BEGIN again, not a savepoint
  conn->ExecSQL("INSERT INTO t VALUES (2)");
  conn->Rollback();
  EXPECT_EQ(Committed(), "1");
}

// Statements the server refuses in a transaction block run on a short-lived side connection
// while a transaction is held; the held work stays pending.
TEST_F(Transactions, SideConnectionKeepsHeldWorkUncommitted) {
  const QString tsRoot = qEnvironmentVariable("TARVENIX_TEST_TABLESPACE_DIR");
  ASSERT_FALSE(tsRoot.isEmpty()) << "TARVENIX_TEST_TABLESPACE_DIR is not set";
  const QString tsName = QString("tvx_ts_%1").arg(::getpid());
  const QString tsDir = tsRoot + "/" + tsName;
  ASSERT_TRUE(QDir().mkpath(tsDir));
  struct stat owner {};
  ASSERT_EQ(::stat(tsRoot.toLocal8Bit().constData(), &owner), 0);
  ASSERT_EQ(::chown(tsDir.toLocal8Bit().constData(), owner.st_uid, owner.st_gid), 0);

  conn->ExecScript("CREATE SCHEMA s; CREATE TABLE s.t2 (a int); SET search_path TO s, public");
  conn->ExecSQL("BEGIN");
  conn->ExecSQL("INSERT INTO public.t VALUES (1)");
  const int pid = conn->BackendPID();

  TFDQuery q;
  q.SetConnection(conn.get());
  q.ExecSQL("VACUUM public.t");
  q.ExecSQL("CREATE TABLESPACE " + tsName + " LOCATION '" + tsDir + "'");
  // An unqualified name resolves with the main connection's search path.
  q.ExecSQL("CREATE INDEX CONCURRENTLY t2_a ON t2 (a)");

  EXPECT_TRUE(conn->InTransaction());
  EXPECT_EQ(conn->BackendPID(), pid);
  EXPECT_EQ(Committed(), "<NULL>");
  EXPECT_EQ(other.scalar("SELECT count(*) FROM pg_tablespace WHERE spcname = '" +
                         tsName.toStdString() + "'"),
            "1");
  EXPECT_EQ(other.scalar("SELECT count(*) FROM pg_indexes WHERE schemaname = 's'"
                         " AND indexname = 't2_a'"),
            "1");
  conn->Rollback();
  EXPECT_EQ(Committed(), "<NULL>");
  // Outside a transaction the main connection runs them itself.
  q.ExecSQL("DROP TABLESPACE " + tsName);
  EXPECT_EQ(other.scalar("SELECT count(*) FROM pg_tablespace WHERE spcname = '" +
                         tsName.toStdString() + "'"),
            "0");
  // A failure on the side connection is reported like any other.
  conn->ExecSQL("BEGIN");
  EXPECT_THROW(q.ExecSQL("VACUUM no_such_table"), EFDDBEngineException);
  EXPECT_TRUE(conn->InTransaction());
  conn->Rollback();
  QDir(tsDir).removeRecursively();
}

// The user's transaction (a BEGIN the program did not open through StartTransaction): each
// statement runs under a savepoint of its own, so a failure of any kind takes back only itself
// and the pending work stays, uncommitted, until the user ends the transaction.
TEST_F(Transactions, FailuresLeaveTheUsersTransactionUsable) {
  conn->ExecSQL("BEGIN");
  conn->ExecSQL("INSERT INTO t VALUES (1, 'pending')");
  TFDQuery q;
  q.SetConnection(conn.get());
  const std::pair<const char*, std::function<void()>> failures[] = {
      {"plain text", [&] { conn->ExecSQL("INSERT INTO t VALUES (1)"); }},
      {"bound values",
       [&] {
         q.SQL.SetText("INSERT INTO t VALUES (:ID)");
         q.ParamByName("ID").SetAsInteger(1);
         q.ExecSQL();
       }},
      {"rows of a query", [&] { q.Open("SELECT 1 / (SELECT count(*) - 1 FROM t)"); }},
      {"missing relation", [&] { q.Open("SELECT * FROM no_such_table"); }},
      // The whole text goes back, the statement that succeeded in it included.
      {"script", [&] { conn->ExecSQL("INSERT INTO t VALUES (2); INSERT INTO t VALUES (1)"); }},
      {"cancelled",
       [&] {
         std::thread canceller = CancelOnceRunning("SELECT pg_sleep(20)");
         try {
           q.Open("SELECT pg_sleep(20)");
         } catch (...) {
           canceller.join();
           throw;
         }
         canceller.join();
       }},
  };
  for (const auto& [what, run] : failures) {
    EXPECT_THROW(run(), EFDDBEngineException) << what;
    EXPECT_TRUE(conn->InTransaction()) << what;
    EXPECT_FALSE(conn->TransactionFailed()) << what;
    EXPECT_EQ(dbtest::Scalar(*conn, "SELECT string_agg(id::text, ',' ORDER BY id) FROM t"), "1")
        << what;
  }
  // Work done after a failure stays when a later statement fails.
  conn->ExecSQL("INSERT INTO t VALUES (3)");
  EXPECT_THROW(conn->ExecSQL("INSERT INTO t VALUES (3)"), EFDDBEngineException);
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT string_agg(id::text, ',' ORDER BY id) FROM t"), "1,3");
  EXPECT_EQ(Committed(), "<NULL>");
  conn->ExecSQL("COMMIT");
  EXPECT_FALSE(conn->InTransaction());
  EXPECT_EQ(Committed(), "1,3");
  // Outside a transaction nothing is wrapped: a failure is the server's own.
  EXPECT_THROW(conn->ExecSQL("INSERT INTO t VALUES (3)"), EFDDBEngineException);
  EXPECT_FALSE(conn->InTransaction());
}

// The protection stays out of the way of texts that handle transactions and savepoints
// themselves, and of the program's own levels inside the user's transaction.
TEST_F(Transactions, UsersSavepointsEndsAndProgramLevelsStillWork) {
  conn->ExecSQL("BEGIN");
  conn->ExecSQL("INSERT INTO t VALUES (1)");
  conn->ExecSQL("SAVEPOINT a");
  conn->ExecSQL("INSERT INTO t VALUES (2)");
  EXPECT_THROW(conn->ExecSQL("INSERT INTO t VALUES (2)"), EFDDBEngineException);
  conn->ExecSQL("ROLLBACK TO SAVEPOINT a");  // takes 2 back, the failure did not spoil it
  conn->ExecSQL("INSERT INTO t VALUES (3)");
  conn->ExecSQL("RELEASE SAVEPOINT a");
  conn->ExecSQL("INSERT INTO t VALUES (4)");

  // A level of the program inside: its failures are its own to roll back.
  conn->StartTransaction();
  conn->ExecSQL("INSERT INTO t VALUES (5)");
  EXPECT_THROW(conn->ExecSQL("INSERT INTO t VALUES (5)"), EFDDBEngineException);
  EXPECT_TRUE(conn->TransactionFailed());
  conn->Rollback();
  EXPECT_FALSE(conn->TransactionFailed());
  conn->StartTransaction();
  conn->ExecSQL("INSERT INTO t VALUES (6)");
  conn->Commit();
  EXPECT_THROW(conn->ExecSQL("SELECT 1/0"), EFDDBEngineException);

  // A script that ends the transaction and opens the next one.
  conn->ExecScript("INSERT INTO t VALUES (7); COMMIT; BEGIN; INSERT INTO t VALUES (8)");
  EXPECT_TRUE(conn->InTransaction());
  EXPECT_EQ(Committed(), "1,3,4,6,7");
  EXPECT_THROW(conn->ExecSQL("SELECT 1/0"), EFDDBEngineException);
  conn->ExecSQL("SAVEPOINT b");
  EXPECT_THROW(conn->ExecSQL("INSERT INTO t VALUES (8)"), EFDDBEngineException);
  conn->ExecSQL("ROLLBACK TO SAVEPOINT b");
  conn->Commit();  // the user's transaction, ended through the layer
  EXPECT_FALSE(conn->InTransaction());
  EXPECT_EQ(Committed(), "1,3,4,6,7,8");

  // The isolation of a transaction is set before its first statement, savepoint or not.
  conn->ExecSQL("BEGIN");
  conn->ExecSQL("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
  EXPECT_EQ(dbtest::Scalar(*conn, "SHOW transaction_isolation"), "repeatable read");
  conn->Rollback();
}

// In the user's transaction the guard goes with the statement: one round trip per statement (a
// text of the user's that holds one statement too), and a small result opens in at most three
// (description, the table's facts, the rows). A script of several statements costs one more: the
// server parses it whole before it runs any of it, so its guard goes first on its own. The round
// trips are counted on the wire between the connection and the server, and the layer's own count
// must say the same.
TEST_F(Transactions, AGuardedStatementCostsOneRoundTrip) {
  relay = std::make_unique<TWireRelay>();
  conn = std::make_unique<TFDConnection>();
  dbtest::SetParams(*conn, db.name());
  conn->Params.SetValues("Server", "127.0.0.1");
  conn->Params.SetValues("Port", QString::number(relay->Port()));
  conn->Open();
  conn->ExecSQL("SET statement_timeout = '30s'");
  conn->ExecSQL("BEGIN");
  conn->ExecSQL("INSERT INTO t VALUES (1)");
  TFDQuery q;
  q.SetConnection(conn.get());
  const auto open = [&](bool readOnly, TFDFetchMode mode) {
    q.Close();
    q.UpdateOptions.ReadOnly = readOnly;
    q.FetchOptions.Mode = mode;
    q.Open("SELECT id, v FROM t ORDER BY id");
    EXPECT_EQ(q.RecordCount(), 1);
  };
  struct Case {
    const char* what;
    std::function<void()> run;
    quint64 roundTrips;
  };
  const Case cases[] = {
      {"statement", [&] { conn->ExecSQL("UPDATE t SET v = 'a'"); }, 1},
      {"bound values",
       [&] {
         q.Close();
         q.SQL.SetText("UPDATE t SET v = :V");
         q.ParamByName("V").SetAsString("b");
         q.ExecSQL();
       },
       1},
      {"user's statement", [&] { conn->ExecScript("UPDATE t SET v = 'c'"); }, 1},
      {"script", [&] { conn->ExecScript("UPDATE t SET v = 'c'; UPDATE t SET v = 'd'"); }, 2},
      {"failing statement",
       [&] { EXPECT_THROW(conn->ExecSQL("INSERT INTO t VALUES (1)"), EFDDBEngineException); }, 2},
      {"result read whole", [&] { open(true, fmAll); }, 1},
      {"result on demand", [&] { open(true, fmOnDemand); }, 2},
      {"editable result on demand", [&] { open(false, fmOnDemand); }, 3},
  };
  for (const Case& c : cases) {
    const TWireCounts before = relay->Counts();
    const quint64 counted = conn->RoundTrips();
    c.run();
    const std::int64_t trips = (relay->Counts() - before).RoundTrips;
    EXPECT_EQ(trips, std::int64_t(c.roundTrips)) << c.what;
    EXPECT_EQ(conn->RoundTrips() - counted, quint64(trips)) << c.what;
    EXPECT_TRUE(conn->InTransaction()) << c.what;
    EXPECT_FALSE(conn->TransactionFailed()) << c.what;
  }
  q.Close();
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT v FROM t"), "d");
  EXPECT_EQ(Committed(), "<NULL>");
}

// Automatic commit off: the user's transaction begins with the user's work and with nothing else
// (a query or a setting of the program's, a statement the server refuses inside a transaction, a
// text that ends one); whatever ends it, nothing begins again until the next work; a statement or a
// level that began it and failed leaves none. Judged by the server's view of the session.
TEST_F(Transactions, WithoutAutomaticCommitTheUsersWorkBeginsTheTransaction) {
  conn->TxOptions.AutoCommit = false;
  const std::string session =
      "SELECT state FROM pg_stat_activity WHERE pid = " + std::to_string(conn->BackendPID());
  TFDQuery q;
  q.SetConnection(conn.get());
  const auto userQuery = [&](bool script, bool work, TFDFetchMode mode) {
    q.Close();
    q.ResourceOptions.UserScript = script;
    q.ResourceOptions.UsersWork = work;
    q.FetchOptions.Mode = mode;
    q.Open("SELECT id FROM t");
    q.Close();
  };
  struct Case {
    const char* what;
    std::function<void()> run;
    bool begins;
  };
  int id = 0;
  const Case cases[] = {
      {"a query of the program's", [&] { userQuery(false, false, fmOnDemand); }, false},
      {"a setting", [&] { conn->ExecSQL("SET work_mem = '8MB'"); }, false},
      {"a statement the server refuses inside a transaction", [&] { conn->ExecSQL("VACUUM t"); },
       false},
      {"a typed commit", [&] { conn->ExecScript("COMMIT"); }, false},
      {"a failing change",
       [&] { EXPECT_THROW(conn->ExecSQL("INSERT INTO t VALUES (NULL)"), EFDDBEngineException); },
       false},
      {"a failing text of the user's",
       [&] { EXPECT_THROW(conn->ExecScript("SELEC 1"), EFDDBEngineException); }, false},
      {"a failing query of the user's read on demand",
       [&] {
         q.Close();
         q.ResourceOptions.UserScript = true;
         q.FetchOptions.Mode = fmOnDemand;
         EXPECT_THROW(q.Open("SELECT id FROM no_such_table"), EFDDBEngineException);
       },
       false},
      {"a level rolled back",
       [&] {
         conn->StartTransaction();
         conn->ExecSQL(QString("INSERT INTO t VALUES (%1)").arg(++id));
         conn->Rollback();
       },
       false},
      {"a change of the program's",
       [&] { conn->ExecSQL(QString("INSERT INTO t VALUES (%1)").arg(++id)); }, true},
      {"a text of the user's", [&] { conn->ExecScript("SELECT 1"); }, true},
      {"a query of the user's read on demand", [&] { userQuery(true, false, fmOnDemand); }, true},
      {"a routine run for the user", [&] { userQuery(false, true, fmAll); }, true},
      {"a level committed",
       [&] {
         conn->StartTransaction();
         conn->ExecSQL(QString("INSERT INTO t VALUES (%1)").arg(++id));
         conn->Commit();
       },
       true},
  };
  // Whatever ends the transaction, nothing begins after it.
  const std::pair<const char*, std::function<void()>> ends[] = {
      {"typed commit", [&] { conn->ExecSQL("COMMIT"); }},
      {"typed end in a script", [&] { conn->ExecScript("END"); }},
      {"typed rollback", [&] { conn->ExecSQL("ROLLBACK"); }},
      {"the layer's commit", [&] { conn->Commit(); }},
      {"the layer's rollback", [&] { conn->Rollback(); }},
  };
  int end = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(other.scalar(session), "idle") << c.what;
    c.run();
    EXPECT_EQ(conn->InTransaction(), c.begins) << c.what;
    EXPECT_EQ(other.scalar(session), c.begins ? "idle in transaction" : "idle") << c.what;
    if (!c.begins) continue;
    const auto& [how, run] = ends[end++ % std::size(ends)];
    run();
    EXPECT_FALSE(conn->InTransaction()) << c.what << ", then " << how;
  }
  // The ends that commit kept the program's change and the level's; the rollbacks took theirs.
  EXPECT_EQ(Committed(), "2");

  // A COMMIT inside a level ends the transaction; the level's own end then ends nothing more, not
  // the transaction the next work begins.
  conn->StartTransaction();
  conn->ExecSQL("INSERT INTO t VALUES (10)");
  conn->ExecSQL("COMMIT");
  EXPECT_FALSE(conn->InTransaction());
  conn->ExecSQL("INSERT INTO t VALUES (11)");
  conn->Rollback();
  EXPECT_TRUE(conn->InTransaction());
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT count(*) FROM t WHERE id = 11"), "1");
  EXPECT_EQ(Committed(), "2,10");
}

// Whether the open transaction holds changes, as the exit and the switch of automatic commit ask
// it: a statement that failed after it wrote, or was cancelled, gave the transaction its id though
// nothing of it stayed. Each case begins its transaction afresh.
TEST_F(Transactions, ATransactionHoldsChangesOnlyWhenWorkStayedInIt) {
  conn->TxOptions.AutoCommit = false;
  const int version = conn->ServerVersion();
  // The first row goes in, then the statement fails: its write took the transaction's id.
  const auto failingWrite = [&] {
    EXPECT_THROW(conn->ExecSQL("INSERT INTO t SELECT g FROM generate_series(100, 101) g"
                               " WHERE 1 / (101 - g) >= 0"),
                 EFDDBEngineException);
  };
  const auto write = [&] { conn->ExecSQL("INSERT INTO t VALUES (1)"); };
  const auto userQuery = [&] { conn->ExecScript("SELECT count(*) FROM t"); };
  struct Case {
    const char* what;
    std::vector<std::function<void()>> steps;
    bool holds;
  };
  const Case cases[] = {
      {"a write", {write}, true},
      {"a write, then one that failed", {write, failingWrite}, true},
      {"a failed write that began the transaction", {failingWrite}, false},
      {"a typed begin, then a failed write",
       {[&] { conn->ExecSQL("BEGIN"); }, failingWrite},
       false},
      {"a query of the program's, then a failed write",
       {[&] { conn->ExecSQL("BEGIN"); }, [&] { dbtest::Scalar(*conn, "SELECT count(*) FROM t"); },
        failingWrite},
       false},
      // From 16 on the server tells that nothing of the query stayed; before, any work of the
      // user's that succeeded after a failure is taken to have written.
      {"a query of the user's, then a failed write", {userQuery, failingWrite}, version < 160000},
      {"a query of the user's, then a failed write, then a write",
       {userQuery, failingWrite, write},
       true},
      {"a level committed, then a level rolled back",
       {[&] {
         conn->StartTransaction();
         write();
         conn->Commit();
         conn->StartTransaction();
         conn->ExecSQL("INSERT INTO t VALUES (2)");
         conn->Rollback();
       }},
       true},
      {"a typed begin, then a level rolled back",
       {[&] {
         conn->ExecSQL("BEGIN");
         conn->StartTransaction();
         write();
         conn->Rollback();
       }},
       false},
  };
  for (const Case& c : cases) {
    for (const auto& step : c.steps) step();
    EXPECT_EQ(conn->HoldsChanges(), c.holds) << c.what;
    conn->Rollback();
    EXPECT_FALSE(conn->InTransaction()) << c.what;
  }
  EXPECT_EQ(Committed(), "<NULL>");
}

TEST_F(Transactions, CancelFromAnotherThread) {
  TFDQuery q;
  q.SetConnection(conn.get());
  q.SQL.SetText("SELECT pg_sleep(20)");
  std::thread canceller = CancelOnceRunning("SELECT pg_sleep(20)");
  QElapsedTimer timer;
  timer.start();
  try {
    q.Open();
    ADD_FAILURE() << "the statement was not cancelled";
  } catch (const EFDDBEngineException& e) {
    EXPECT_EQ(e.SQLState(), "57014");
  }
  canceller.join();
  EXPECT_LT(timer.elapsed(), 10000);
  // The connection goes on working.
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT 7"), "7");
  conn->AbortJob();  // nothing running: harmless
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT 8"), "8");
}

}  // namespace
