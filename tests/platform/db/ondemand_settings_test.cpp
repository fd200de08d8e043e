// A statement read on demand with settings of its own (the program's catalog reads: no JIT, no
// parallel workers): it runs under them, in its one round trip, and the session has its own
// settings back however the statement ends and whatever transaction it ran in.
#include "dbtest.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tvxtest;

namespace {

// The session's own values: neither the defaults nor the statement's.
const char* const kSessionJit = "on";
const char* const kSessionWorkers = "3";

// The settings under which each row was made, and at row 3,000 a failure when Fail is set.
QString Statement(bool Fail) {
  return QStringLiteral(
             "SELECT pg_catalog.current_setting('jit') AS jit, "
             "pg_catalog.current_setting('max_parallel_workers_per_gather') AS workers, %1 AS g "
             "FROM pg_catalog.generate_series(1, 200000) g")
      .arg(Fail ? "1 / (3000 - g)" : "g");
}

class OnDemandSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    requireServer();
    conn = dbtest::Connect(db);
    conn->ExecSQL("CREATE TABLE kept (id int)");
    conn->ExecSQL(QStringLiteral("SET jit = %1").arg(kSessionJit));
    conn->ExecSQL(QStringLiteral("SET max_parallel_workers_per_gather = %1").arg(kSessionWorkers));
    q.SetConnection(conn.get());
    q.UpdateOptions.ReadOnly = true;
    q.ResourceOptions.CatalogRead = true;
    q.FetchOptions.Mode = fmOnDemand;
    q.FetchOptions.RowsetSize = 100;
    q.ResourceOptions.Settings = {{"jit", "off"}, {"max_parallel_workers_per_gather", "0"}};
  }
  QString Session() {
    return dbtest::Scalar(*conn,
                          "SELECT pg_catalog.current_setting('jit') || '/' || "
                          "pg_catalog.current_setting('max_parallel_workers_per_gather')");
  }

  ScratchDatabase db{"tvx_db_ondemand_settings"};
  std::unique_ptr<TFDConnection> conn;
  TFDQuery q;
};

TEST_F(OnDemandSettings, TheStatementRunsUnderItsOwnAndTheSessionKeepsItsOwnHoweverItEnds) {
  const QString session = QStringLiteral("%1/%2").arg(kSessionJit, kSessionWorkers);
  ASSERT_EQ(Session(), session);
  struct Case {
    const char* what;
    bool inTransaction;
    bool fail;
    std::function<void()> end;  // after the first rowset
  };
  const Case cases[] = {
      {"read to its end", false, false, [&] { q.Last(); }},
      {"left half read", false, false, [&] { q.Close(); }},
      {"cancelled", false, false, [&] { conn->AbortJob(); }},
      {"failed", false, true, [&] { q.Last(); }},
      {"read to its end in the user's transaction", true, false, [&] { q.Last(); }},
      {"left half read in the user's transaction", true, false, [&] { q.Close(); }},
      {"failed in the user's transaction", true, true, [&] { q.Last(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.inTransaction) {
      conn->ExecSQL("BEGIN");
      conn->ExecSQL("INSERT INTO kept VALUES (1)");
    }
    const quint64 trips = conn->RoundTrips();
    q.Open(Statement(c.fail));
    EXPECT_EQ(conn->RoundTrips() - trips, 1u);
    ASSERT_EQ(q.RecordCount(), 100);
    EXPECT_EQ(q.FieldByName("jit")->AsString(), "off");
    EXPECT_EQ(q.FieldByName("workers")->AsString(), "0");
    try {
      c.end();
      if (q.Active()) q.Last();
    } catch (const EFDDBEngineException& e) {
      EXPECT_TRUE(e.SQLState() == "22012" || e.SQLState() == "57014") << e.Message().toStdString();
    }
    q.Close();
    EXPECT_FALSE(conn->Streaming());
    EXPECT_EQ(conn->InTransaction(), c.inTransaction);
    EXPECT_FALSE(conn->TransactionFailed());
    EXPECT_EQ(Session(), session);
    if (c.inTransaction) {
      // The user's work is still there, and the settings the user's transaction ends with are
      // the session's own, committed or not.
      EXPECT_EQ(dbtest::Scalar(*conn, "SELECT count(*) FROM kept"), "1");
      conn->ExecSQL("COMMIT");
      EXPECT_EQ(Session(), session);
      conn->ExecSQL("TRUNCATE kept");
    }
  }

  // In a failed transaction nothing runs: the statement fails as any would, and the settings the
  // transaction goes back to are the session's.
  conn->StartTransaction();
  EXPECT_THROW(conn->ExecSQL("SELECT 1 / 0"), EFDDBEngineException);
  ASSERT_TRUE(conn->TransactionFailed());
  QString state;
  try {
    q.Open(Statement(false));
  } catch (const EFDDBEngineException& e) {
    state = e.SQLState();
  }
  EXPECT_EQ(state, "25P02");
  EXPECT_TRUE(conn->TransactionFailed());
  conn->Rollback();
  EXPECT_EQ(Session(), session);

  // Without settings the statement runs under the session's.
  q.ResourceOptions.Settings.clear();
  q.Open(Statement(false));
  EXPECT_EQ(q.FieldByName("jit")->AsString(), kSessionJit);
  EXPECT_EQ(q.FieldByName("workers")->AsString(), kSessionWorkers);
  q.Close();
}

}  // namespace
