// Results read on demand: the first rows when the query opens, the rest as navigation reaches
// it; a result left before its end (closed, opened again, stopped, or cut by another statement)
// has its statement cancelled instead of read; late failures, cancelling, editing and the
// transaction of the user around it.
#include "dbtest.h"
#include "platform/ui/escape.h"
#include "platform/ui/messagebox.h"
#include "support/prompts.h"
#include "support/tcprelay.h"
#include "support/waitbudget.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

using namespace tvxtest;

namespace {

// Fails at row 3,000 of 5,000 (division by zero).
const char* const kLateFailure = "SELECT 1 / (3000 - g) AS r FROM generate_series(1, 5000) g";

class OnDemand : public ::testing::Test {
 protected:
  void SetUp() override {
    requireServer();
    conn = dbtest::Connect(db);
    conn->ExecScript(
        "CREATE TABLE e (id int PRIMARY KEY, v text);"
        "INSERT INTO e SELECT g, 'v' || g FROM generate_series(1, 1000) g;"
        "CREATE TABLE kept (id int);"
        "CREATE DOMAIN price AS numeric(10, 2);"
        "CREATE TYPE mood AS ENUM ('ok', 'sad')");
    q.SetConnection(conn.get());
    q.UpdateOptions.ReadOnly = true;
    q.FetchOptions.Mode = fmOnDemand;
    q.FetchOptions.RowsetSize = 100;
  }
  int G() { return q.Fields()[0]->AsInteger(); }
  // Lets queued calls run until the condition holds (or a generous limit passes, within the
  // test's budget).
  static bool WaitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, WaitLimit(30000));
  }

  ScratchDatabase db{"tvx_db_ondemand"};
  std::unique_ptr<TFDConnection> conn;
  TFDQuery q;
};

TEST_F(OnDemand, OpensWithTheFirstRowsAndReadsFurtherOnesAsNavigationReachesThem) {
  const QString sql = "SELECT g, 'v' || g AS v FROM generate_series(1, 5000) g";
  q.Open(sql);
  EXPECT_EQ(q.RecordCount(), 100);
  EXPECT_FALSE(q.FetchedAll());
  EXPECT_TRUE(conn->Streaming());

  // Next walks across the rowsets to the very end.
  int walked = 0;
  for (; !q.Eof(); q.Next()) ASSERT_EQ(G(), ++walked);
  EXPECT_EQ(walked, 5000);
  EXPECT_TRUE(q.FetchedAll());
  EXPECT_FALSE(conn->Streaming());

  struct Case {
    const char* what;
    std::function<void()> move;
    int g;
    bool all;
  };
  const Case cases[] = {
      {"SetRecNo", [&] { q.SetRecNo(750); }, 750, false},
      {"MoveBy", [&] { q.MoveBy(300); }, 301, false},
      {"Last", [&] { q.Last(); }, 5000, true},
  };
  for (const Case& c : cases) {
    q.Close();
    q.Open(sql);
    c.move();
    EXPECT_EQ(G(), c.g) << c.what;
    EXPECT_EQ(q.FetchedAll(), c.all) << c.what;
    EXPECT_EQ(q.RecordCount() < 5000, !c.all) << c.what;
    EXPECT_FALSE(q.Eof() && !c.all) << c.what;
  }
  q.Close();
  EXPECT_FALSE(conn->Streaming());  // closing ends the statement on the server
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT 'free'"), "free");
}

// A data set read forward only lets go of the rows its current record has passed as it reads
// further ones: it holds one rowset and the row it stands on, however long the result and
// whether a rowset spans blocks of the store or not, gives every value (NULLs, texts of every
// length) as it came, and refuses to go back to a row it no longer holds.
TEST_F(OnDemand, AForwardReaderHoldsOneRowsetAndRefusesToGoBackToReleasedRows) {
  const QString sql =
      "SELECT g, CASE WHEN g % 7 <> 0 THEN repeat('v', g % 13) || g END AS v "
      "FROM generate_series(1, 5000) g";
  const auto v = [](int g) {
    return g % 7 == 0 ? QString() : QString(g % 13, 'v') + QString::number(g);
  };
  q.FetchOptions.Unidirectional = true;
  for (const int rowset : {100, 1500}) {
    SCOPED_TRACE(rowset);
    q.FetchOptions.RowsetSize = rowset;
    q.Open(sql);
    int walked = 0, most = 0;
    for (; !q.Eof(); q.Next()) {
      ++walked;
      ASSERT_EQ(G(), walked);
      ASSERT_EQ(q.Fields()[1]->IsNull(), walked % 7 == 0) << walked;
      ASSERT_EQ(q.Fields()[1]->AsString(), v(walked));
      most = std::max(most, q.RecordsHeld());
    }
    EXPECT_EQ(walked, 5000);
    EXPECT_EQ(q.RecordCount(), 5000);
    EXPECT_LE(most, rowset + 1);
    EXPECT_FALSE(conn->Streaming());
    q.Close();
  }

  q.FetchOptions.RowsetSize = 100;
  q.Open(sql);
  const TBookmark first = q.GetBookmark();
  q.MoveBy(99);
  ASSERT_EQ(G(), 100);
  q.Next();  // the second rowset comes; the first goes but for the row the reader stood on
  ASSERT_EQ(G(), 101);
  struct Back {
    const char* what;
    std::function<void()> move;
  };
  const Back back[] = {
      {"First", [&] { q.First(); }},
      {"MoveBy", [&] { q.MoveBy(-2); }},
      {"SetRecNo", [&] { q.SetRecNo(1); }},
      {"GotoBookmark", [&] { q.GotoBookmark(first); }},
  };
  for (const Back& b : back) {
    EXPECT_THROW(b.move(), EDatabaseError) << b.what;
    EXPECT_EQ(G(), 101) << b.what;
  }
  q.Prior();
  EXPECT_EQ(G(), 100);
  EXPECT_EQ(q.Fields()[1]->AsString(), v(100));
}

// The program's own read-only catalog reads are not described before they run: they open in one
// round trip, with their columns taken from the first rows (or from the end of a result without
// rows), and read as the same statement read whole does, also under the guard of the user's
// transaction, which goes on afterwards.
TEST_F(OnDemand, AReadOnlyCatalogReadOpensInOneRoundTripAndReadsAsReadingAll) {
  const QString sql =
      "SELECT c.oid, c.relname AS name, c.relkind, c.relacl, c.reltuples, c.relhasindex, "
      "n.nspname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
      "c.relnamespace WHERE c.relname LIKE :NAME::pg_catalog.text ORDER BY c.oid";
  struct Case {
    const char* name;
    bool rows;
    bool inTransaction;
  };
  for (const Case c :
       {Case{"%", true, false}, Case{"no such relation", false, false}, Case{"%", true, true}}) {
    SCOPED_TRACE(std::string(c.name) + (c.inTransaction ? " in a transaction" : ""));
    if (c.inTransaction) {
      conn->StartTransaction();
      conn->ExecSQL("INSERT INTO kept VALUES (1)");
    }
    const auto read = [&](TFDQuery& query) {
      QStringList values;
      for (; !query.Eof(); query.Next()) {
        QStringList row;
        for (const auto& f : query.Fields())
          row << f->FieldName() + (f->IsNull() ? QString("(null)") : "=" + f->AsString());
        values << row.join("|");
      }
      return values;
    };
    TFDQuery all;
    all.SetConnection(conn.get());
    all.UpdateOptions.ReadOnly = true;
    all.SQL.SetText(sql);
    all.ParamByName("NAME").SetAsString(c.name);
    all.Open();
    const QStringList expected = read(all);

    q.Close();
    q.ResourceOptions.CatalogRead = true;
    q.SQL.SetText(sql);
    q.ParamByName("NAME").SetAsString(c.name);
    const quint64 before = conn->RoundTrips();
    q.Open();
    EXPECT_EQ(conn->RoundTrips() - before, 1u);
    EXPECT_EQ(conn->Streaming(), c.rows);
    ASSERT_EQ(q.FieldCount(), 7);
    EXPECT_EQ(q.Fields()[0]->DataType(), ftLongWord);
    EXPECT_EQ(q.Fields()[5]->DataType(), ftBoolean);
    EXPECT_EQ(read(q), expected);
    EXPECT_EQ(expected.isEmpty(), !c.rows);
    EXPECT_FALSE(conn->Streaming());
    if (c.inTransaction) {
      EXPECT_TRUE(conn->InTransaction());
      EXPECT_EQ(dbtest::Scalar(*conn, "SELECT count(*) FROM kept"), "1");
      conn->Rollback();
    }
  }
}

TEST_F(OnDemand, GivesTheSameFieldsAndRowsAsReadingAll) {
  struct Case {
    const char* sql;
    bool streams;
  };
  const Case cases[] = {
      {"SELECT 1::int AS i, 2.5::price AS p, 'ok'::mood AS m, 'x'::varchar(3) AS s,"
       " true AS b, date '2024-01-02' AS d, NULL::text AS n, '{1,2}'::int[] AS a",
       true},
      {"SELECT id, v FROM e WHERE id <= :N ORDER BY id", true},
      {"WITH x AS (SELECT 7 AS seven) SELECT * FROM x;  -- one statement", true},
      {"VALUES (1, 'one'), (2, 'two')", true},
      {"SHOW search_path", true},
      {"EXPLAIN (COSTS OFF) SELECT * FROM e WHERE id = 1", true},
      {"SELECT 1 AS first; SELECT 2 AS second", false},  // two statements: read as a whole
      {"SELECT id FROM e WHERE false", true},
  };
  for (const Case& c : cases) {
    TFDQuery all;
    all.SetConnection(conn.get());
    all.UpdateOptions.ReadOnly = true;
    // As the SQL window runs what the user typed: a script may hold several statements.
    all.ResourceOptions.UserScript = q.ResourceOptions.UserScript = true;
    all.SQL.SetText(c.sql);
    q.Close();
    q.SQL.SetText(c.sql);
    if (q.FindParam("N")) {
      all.ParamByName("N").SetAsInteger(150);
      q.ParamByName("N").SetAsInteger(150);
    }
    all.Open();
    QStringList expected;
    for (; !all.Eof(); all.Next()) {
      QStringList row;
      for (const auto& f : all.Fields())
        row << f->FieldName() + ":" + QString::number(f->DataType()) + "=" + f->AsString();
      expected << row.join("|");
    }
    all.Close();
    q.Open();
    EXPECT_EQ(conn->Streaming(), c.streams && !q.FetchedAll()) << c.sql;
    QStringList got;
    for (; !q.Eof(); q.Next()) {
      QStringList row;
      for (const auto& f : q.Fields())
        row << f->FieldName() + ":" + QString::number(f->DataType()) + "=" + f->AsString();
      got << row.join("|");
    }
    EXPECT_EQ(got, expected) << c.sql;
    EXPECT_FALSE(conn->Streaming()) << c.sql;
  }
}

// Another statement on the connection leaves the result where it is: the statement is cancelled
// on the server, the rows that had already arrived are kept and nothing more is read into memory,
// and the data set learns that its result was cut (later, on its own thread), without an error
// to report.
TEST_F(OnDemand, AnotherStatementCutsTheResultInsteadOfReadingIt) {
  struct Case {
    const char* what;
    QString sql;
  };
  const Case cases[] = {
      {"long", "SELECT g FROM generate_series(1, 50000000) g"},
      {"endless",
       "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r"},
      {"failing later", kLateFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPrompts prompts;
    q.Open(c.sql);
    ASSERT_EQ(q.RecordCount(), 100);
    ASSERT_EQ(q.ReadState(), fd::StreamEnd::Reading);
    const int pid = conn->BackendPID();
    EXPECT_EQ(dbtest::Scalar(*conn, "SELECT 42"), "42");
    EXPECT_FALSE(conn->Streaming());
    EXPECT_NE(q.ReadState(), fd::StreamEnd::Reading);
    // The connection is the same session, not one given up and made again.
    EXPECT_EQ(conn->BackendPID(), pid);
    ASSERT_TRUE(WaitFor([&] { return q.FetchedAll(); }));
    // The statement was cancelled on the server, not read to its end (a result drained to its
    // end would say Complete or Cut; the endless one could not end at all).
    if (c.sql != kLateFailure) {
      EXPECT_EQ(q.ReadState(), fd::StreamEnd::Cancelled);
    }
    const int kept = q.RecordCount();
    EXPECT_GE(kept, 100);
    EXPECT_LT(kept, 1000000);
    EXPECT_EQ(q.RowsRead(), kept);
    q.Last();
    EXPECT_EQ(q.RecNo(), kept);
    if (c.sql != kLateFailure) {
      EXPECT_EQ(G(), kept);
    }
    EXPECT_EQ(prompts.count(), 0);
  }
  // The statement of the endless result is gone from the server, not left running.
  EXPECT_EQ(dbtest::Scalar(*conn,
                           "SELECT count(*) FROM pg_stat_activity WHERE datname = "
                           "current_database() AND state = 'active'"
                           " AND query LIKE 'WITH RECURSIVE r(n)%'"),
            "0");
}

// Closing a result, opening the next one or Esc (StopReading) leave a half-read result at once,
// however much of it remains, and a statement that may have changed data tells so.
TEST_F(OnDemand, LeavingAHalfReadResultCancelsItsStatement) {
  const QString endless =
      "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r";
  struct Case {
    const char* what;
    std::function<void()> leave;
  };
  const Case cases[] = {
      {"close", [&] { q.Close(); }},
      {"open again", [&] { q.Open("SELECT 1 AS g"); }},
      {"stop reading", [&] { q.StopReading(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q.Open(endless);
    ASSERT_TRUE(conn->Streaming());
    const int pid = conn->BackendPID();
    c.leave();
    EXPECT_FALSE(conn->Streaming());
    // Once the leave has returned the server runs the statement no more, and the session is the
    // same one. (How long the server takes to act on the cancel is the machine's pace: a leave
    // that waited for the rest of an endless result would never return.)
    EXPECT_EQ(conn->BackendPID(), pid);
    EXPECT_EQ(PgConn(db.connInfo())
                  .scalar("SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE pid = " +
                          std::to_string(pid) + " AND state = 'active'"),
              "0");
    if (q.Active() && q.SQL.Text() == endless) {
      EXPECT_EQ(q.ReadState(), fd::StreamEnd::Cancelled);
      EXPECT_TRUE(q.FetchedAll());
      EXPECT_EQ(q.RecordCount(), 100);
    }
    q.Close();
  }

  // What the state tells is what the server did. A statement that writes as its rows are read
  // is cancelled, and its writes go with it.
  conn->ExecSQL(
      "CREATE FUNCTION keep(g int) RETURNS int LANGUAGE sql"
      " AS 'INSERT INTO kept VALUES (g) RETURNING id'");
  q.Open("SELECT keep(g) FROM generate_series(1, 1000000) g");
  q.StopReading();
  EXPECT_EQ(q.ReadState(), fd::StreamEnd::Cancelled);
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT count(*) FROM kept"), "0");
  // The server runs a data-modifying WITH to its end before the first row: leaving its rows
  // does not undo it, and the state says the statement completed.
  q.Open(
      "WITH d AS (INSERT INTO kept SELECT g FROM generate_series(1, 10) g RETURNING id)"
      " SELECT g FROM generate_series(1, 1000000) g WHERE g > (SELECT count(*) FROM d)");
  q.StopReading();
  EXPECT_EQ(q.ReadState(), fd::StreamEnd::Cut);
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT count(*) FROM kept"), "10");
}

// A statement whose time-out expired while nobody read its rows stops on that time-out as soon as
// its result is left, while the cancel of the leave is still on its way. That cancel must be
// taken by the server before the next statement is sent. The relay between the layer and the
// server holds the cancel back until the next statement waits for a lock (or the layer waits for
// the cancel), so a late cancel would stop that statement, whatever the timing.
TEST_F(OnDemand, TheCancelOfALeftResultIsTakenBeforeTheNextStatement) {
  TcpRelay relay(serverParams().host, serverParams().port);
  TFDConnection through;
  dbtest::SetParams(through, db.name());
  through.Params.SetValues("Server", "127.0.0.1");
  through.Params.SetValues("Port", QString::fromStdString(relay.Port()));
  through.Open();
  std::atomic<bool> layerWaits{false};
  through.OnWait = [&](const QString& message) {
    if (!message.isEmpty()) layerWaits = true;
  };
  q.Close();
  q.SetConnection(&through);
  PgConn other(db.connInfo());
  const std::string pid = std::to_string(through.BackendPID());
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "autocommit");
    through.ExecSQL("SET statement_timeout = '1s'");
    if (held) through.ExecSQL("BEGIN");
    // The rows come one by one as the server makes them (a set-returning function in the select
    // list): the first rowset is there at once however busy the machine is, where a function in
    // FROM makes all three million before the first and may meet the time-out first.
    q.Open("SELECT g, repeat('x', 200) AS pad FROM (SELECT generate_series(1, 3000000) AS g) AS s");
    ASSERT_TRUE(through.Streaming());
    ASSERT_TRUE(WaitFor([&] {
      return other.scalar(
                 "SELECT now() - query_start > interval '1.5 s' FROM pg_stat_activity"
                 " WHERE pid = " +
                 pid) == "t";
    }));
    other.exec("BEGIN; LOCK TABLE kept IN ACCESS EXCLUSIVE MODE");
    relay.HoldNew(true);
    layerWaits = false;
    const int accepted = relay.Accepted();
    std::atomic<bool> finished{false};
    std::thread release([&] {
      PgConn watcher(db.connInfo());
      const auto locked = [&] {
        return watcher.scalar("SELECT wait_event_type FROM pg_stat_activity WHERE pid = " + pid) ==
               "Lock";
      };
      // The cancel goes through once the next statement waits for the lock, or once the layer
      // waits for the cancel before it sends that statement.
      while (!finished && !layerWaits && !locked()) std::this_thread::yield();
      relay.HoldNew(false);
      // Then the lock goes once the cancel has come and gone and the statement waits for it.
      while (!finished &&
             !(relay.Accepted() > accepted && relay.Accepted() - relay.Ended() == 1 && locked()))
        std::this_thread::yield();
      other.exec("ROLLBACK");
    });
    TFDQuery next;
    next.SetConnection(&through);
    next.UpdateOptions.ReadOnly = true;
    EXPECT_NO_THROW(next.Open("SELECT count(*) FROM kept"));
    finished = true;
    release.join();
    EXPECT_NE(q.ReadState(), fd::StreamEnd::Reading);
    EXPECT_EQ(through.InTransaction(), held);
    EXPECT_FALSE(through.TransactionFailed());
    next.Close();
    q.Close();
    if (held) through.ExecSQL("ROLLBACK");
    through.ExecSQL("RESET statement_timeout");
  }
  q.SetConnection(conn.get());
}

// A result half read inside the user's transaction hides the transaction from libpq; a level
// opened meanwhile is a savepoint of that transaction, never a BEGIN whose end would end it.
TEST_F(OnDemand, ALevelOpenedWhileAResultIsHalfReadStaysInsideTheUsersTransaction) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    conn->ExecSQL("BEGIN");
    conn->ExecSQL("INSERT INTO kept VALUES (1)");
    q.Open("SELECT g FROM generate_series(1, 5000000) g");
    ASSERT_TRUE(conn->Streaming());
    EXPECT_TRUE(conn->InTransaction());
    conn->StartTransaction();
    EXPECT_EQ(conn->TransactionLevels(), 1);
    conn->ExecSQL("INSERT INTO kept VALUES (2)");
    if (commit)
      conn->Commit();
    else
      conn->Rollback();
    EXPECT_TRUE(conn->InTransaction());
    PgConn other(db.connInfo());
    EXPECT_EQ(other.scalar("SELECT count(*) FROM kept"), "0");
    EXPECT_EQ(dbtest::Scalar(*conn, "SELECT string_agg(id::text, ',' ORDER BY id) FROM kept"),
              commit ? "1,2" : "1");
    conn->ExecSQL("ROLLBACK");
    q.Close();
  }
}

// The error of a row far into the result reaches the caller that reads it, in every
// transaction state, and the user's transaction stays usable with its work.
TEST_F(OnDemand, ALateFailureIsRaisedAndTheUsersTransactionGoesOn) {
  for (const bool held : {false, true}) {
    for (const TFDFetchMode mode : {fmAll, fmOnDemand}) {
      SCOPED_TRACE(std::string(held ? "held" : "autocommit") +
                   (mode == fmAll ? " all" : " on demand"));
      conn->ExecSQL("TRUNCATE kept");
      if (held) {
        conn->ExecSQL("BEGIN");
        conn->ExecSQL("INSERT INTO kept VALUES (1)");
      }
      q.Close();
      q.FetchOptions.Mode = mode;
      QString message;
      try {
        q.Open(kLateFailure);
        EXPECT_EQ(mode, fmOnDemand);  // reading all fails at once
        EXPECT_EQ(q.RecordCount(), 100);
        q.Last();
        ADD_FAILURE() << "no error";
      } catch (const EFDDBEngineException& e) {
        message = e.Message();
        EXPECT_EQ(e.SQLState(), "22012");
      }
      EXPECT_EQ(message, "ERROR: division by zero");
      if (mode == fmOnDemand) {
        EXPECT_EQ(q.RecordCount(), 2999);
      }
      EXPECT_FALSE(conn->Streaming());
      EXPECT_EQ(conn->InTransaction(), held);
      EXPECT_FALSE(conn->TransactionFailed());
      EXPECT_EQ(dbtest::Scalar(*conn, "SELECT count(*) FROM kept"), held ? "1" : "0");
      if (held) conn->ExecSQL("ROLLBACK");
    }
  }
}

TEST_F(OnDemand, ACancelInTheMiddleEndsTheReadingAndTheConnectionGoesOn) {
  q.Open("SELECT g FROM generate_series(1, 3000000) g");
  ASSERT_EQ(q.RecordCount(), 100);
  conn->AbortJob();
  QString state;
  try {
    q.Last();
  } catch (const EFDDBEngineException& e) {
    state = e.SQLState();
  }
  EXPECT_EQ(state, "57014");
  EXPECT_LT(q.RecordCount(), 3000000);
  EXPECT_TRUE(q.FetchedAll());
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT 'after'"), "after");
}

TEST_F(OnDemand, AnEditableResultWritesRowsAndKeepsLaterRowsInPlace) {
  q.UpdateOptions.ReadOnly = false;
  q.FetchOptions.RowsetSize = 50;
  q.Open("SELECT id, v FROM e ORDER BY id");
  // Whether the result can be written was settled before its rows came: nothing more was read.
  EXPECT_TRUE(q.CanModify());
  EXPECT_EQ(q.RecordCount(), 50);
  EXPECT_TRUE(conn->Streaming());

  // A record inserted before the rest was read: the change needs the connection, so the result
  // ends where it was read, with the rows that had arrived behind the inserted one.
  q.SetRecNo(10);
  q.Insert();
  q.FieldByName("id")->SetAsInteger(5000);
  q.FieldByName("v")->SetAsString("new");
  q.Post();
  ASSERT_TRUE(WaitFor([&] { return q.FetchedAll(); }));
  const int total = q.RecordCount();
  EXPECT_GT(total, 51);
  EXPECT_NE(q.ReadState(), fd::StreamEnd::Reading);
  const auto at = [&](int recNo) {
    q.SetRecNo(recNo);
    return q.FieldByName("id")->AsString() + "=" + q.FieldByName("v")->AsString();
  };
  EXPECT_EQ(at(9), "9=v9");
  EXPECT_EQ(at(10), "5000=new");
  EXPECT_EQ(at(11), "10=v10");
  EXPECT_EQ(at(total), QString("%1=v%1").arg(total - 1));
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT v FROM e WHERE id = 5000"), "new");

  // A row of the later rowsets is written like one of the first.
  q.Close();
  q.Open("SELECT id, v FROM e ORDER BY id");
  q.MoveBy(700);
  ASSERT_EQ(q.FieldByName("id")->AsInteger(), 701);
  q.Edit();
  q.FieldByName("v")->SetAsString("changed");
  q.Post();
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT v FROM e WHERE id = 701"), "changed");
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT v FROM e WHERE id = 5000"), "new");
}

}  // namespace
