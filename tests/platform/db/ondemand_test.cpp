// Results read on demand: the first rows when the query opens, the rest as navigation reaches
// it or when the connection is needed for another statement; late failures, cancelling,
// editing and the transaction of the user around it.
#include "dbtest.h"
#include "platform/ui/escape.h"
#include "platform/ui/messagebox.h"
#include "support/prompts.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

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
  // Lets queued calls run until the condition holds (or a generous limit passes).
  static bool WaitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 30000);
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

TEST_F(OnDemand, AnotherStatementReadsTheRestFirstAndTheDataSetTakesItLater) {
  q.Open("SELECT g FROM generate_series(1, 5000) g");
  ASSERT_EQ(q.RecordCount(), 100);
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT 42"), "42");
  EXPECT_FALSE(conn->Streaming());
  ASSERT_TRUE(WaitFor([&] { return q.RecordCount() == 5000; }));
  EXPECT_TRUE(q.FetchedAll());
  q.Last();
  EXPECT_EQ(G(), 5000);

  // The failure of the rest reaches the user once, and the rows before it stay.
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  q.Open(kLateFailure);
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT 43"), "43");
  ASSERT_TRUE(WaitFor([&] { return prompts.count() == 1; }));
  EXPECT_EQ(prompts.asked()[0].Text, "ERROR: division by zero");
  EXPECT_EQ(q.RecordCount(), 2999);
  EXPECT_TRUE(q.FetchedAll());

  // Inside a loop that holds input back (a statement waited for with Esc polling) the report
  // waits for the loop's end, where it can be answered.
  ScriptedPrompts later;
  later.answer(IDOK);
  q.Open(kLateFailure);
  {
    const TEscapeScope escape;
    EXPECT_EQ(dbtest::Scalar(*conn, "SELECT 44"), "44");
    for (int i = 0; i < 5; ++i) IsEscapePressed();
    EXPECT_EQ(later.count(), 0);
  }
  ASSERT_TRUE(WaitFor([&] { return later.count() == 1; }));
  EXPECT_EQ(later.asked()[0].Text, "ERROR: division by zero");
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

  // A record inserted before the rest was read; the change needs the connection.
  q.SetRecNo(10);
  q.Insert();
  q.FieldByName("id")->SetAsInteger(5000);
  q.FieldByName("v")->SetAsString("new");
  q.Post();
  ASSERT_TRUE(WaitFor([&] { return q.FetchedAll(); }));
  EXPECT_EQ(q.RecordCount(), 1001);
  const auto at = [&](int recNo) {
    q.SetRecNo(recNo);
    return q.FieldByName("id")->AsString() + "=" + q.FieldByName("v")->AsString();
  };
  EXPECT_EQ(at(9), "9=v9");
  EXPECT_EQ(at(10), "5000=new");
  EXPECT_EQ(at(11), "10=v10");
  EXPECT_EQ(at(52), "51=v51");  // the first row read after the insert
  EXPECT_EQ(at(1001), "1000=v1000");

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
