// The connection under conditions the windows do not set up themselves: notifications that
// arrive on a connection that listens, a second thread that wants the connection while a
// statement runs on it, and a catalog read whose rows keep coming for longer than its bound.
#include "dbtest.h"
#include "platform/db/fdquery.h"
#include "support/memory.h"
#include "support/waitbudget.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace tvxtest;

namespace {

class Conditions : public ::testing::Test {
 protected:
  void SetUp() override {
    requireServer();
    conn = dbtest::Connect(db);
  }
  ScratchDatabase db{"tvx_db_conditions"};
  std::unique_ptr<TFDConnection> conn;
};

// A session that typed LISTEN gets every notification of the channel; the connection takes them
// as they come instead of keeping them for the life of the connection.
TEST_F(Conditions, NotificationsDoNotPileUpOnAListeningConnection) {
  conn->ExecScript("LISTEN tvx_news");
  PgConn other(db.connInfo());
  const long before = ResidentKb();
  for (int round = 0; round < 4; ++round) {
    // 25,000 notifications of 2 KB each (each payload its own: equal ones are sent once), a
    // thousand to a transaction: servers before 13 look for a duplicate among every earlier
    // notification of the transaction, which made 25,000 in one take minutes there.
    for (int batch = 0; batch < 25; ++batch)
      other.exec("SELECT pg_notify('tvx_news', repeat('x', 2000) || g) FROM generate_series(" +
                 std::to_string(batch * 1000 + 1) + ", " + std::to_string(batch * 1000 + 1000) +
                 ") g");
    EXPECT_EQ(dbtest::Scalar(*conn, "SELECT 'read'"), "read");
  }
  EXPECT_LT(ResidentKb() - before, 60 * 1024);
}

// While one thread runs a statement on the connection, another thread's statement is refused by
// the connection itself, with a message that says why, and the first goes on undisturbed.
TEST_F(Conditions, ASecondThreadIsRefusedWhileAStatementRuns) {
  PgConn other(db.connInfo());
  const std::string pid = std::to_string(conn->BackendPID());
  std::atomic<bool> done{false};
  QString first;
  std::thread running([&] {
    try {
      conn->ExecSQL("SELECT pg_sleep(1)");
      first = "slept";
    } catch (const Exception& e) {
      first = e.Message();
    }
    done = true;
  });
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return done ||
               other.scalar("SELECT state FROM pg_stat_activity WHERE pid = " + pid) == "active";
      },
      WaitLimit(30000)));
  QString second;
  try {
    conn->ExecSQL("SELECT 'second'");
    second = "ran";
  } catch (const Exception& e) {
    second = e.Message();
  }
  running.join();
  EXPECT_EQ(first, "slept");
  EXPECT_TRUE(second.contains("別の処理が実行中")) << second.toStdString();
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT 'free again'"), "free again");
}

}  // namespace

// The bound of a catalog read is one of silence: a read whose rows keep arriving runs as long as
// they come, however long that is in all, and is cut only once the server has said nothing for
// the bound. (Each row is larger than the server's send buffer, so that it leaves the server as
// it is made.)
TEST_F(Conditions, ACatalogReadThatKeepsReceivingRowsIsNotCutByTheBoundOfSilence) {
  conn->CatalogReadMilliseconds = 2000;
  TFDQuery query;
  query.SetConnection(conn.get());
  query.UpdateOptions.ReadOnly = true;
  query.ResourceOptions.CatalogRead = true;
  query.SQL.SetText(
      "SELECT g, pg_catalog.pg_sleep(0.1), pg_catalog.repeat('x', 20000) "
      "FROM pg_catalog.generate_series(1, 60) AS g");
  QElapsedTimer time;
  time.start();
  int rows = 0;
  try {
    query.Open();
    for (; !query.Eof(); query.Next()) ++rows;
  } catch (const Exception& e) {
    ADD_FAILURE() << "cut after " << time.elapsed() << " ms: " << e.Message().toStdString();
  }
  EXPECT_EQ(rows, 60);
  // Longer in all than the bound: it was never the whole read that was bounded.
  EXPECT_GT(time.elapsed(), 4000);
  query.Close();

  // Silence itself is still cut, after the bound.
  query.SQL.SetText("SELECT pg_catalog.pg_sleep(30)");
  time.restart();
  EXPECT_ANY_THROW(query.Open());
  EXPECT_LT(time.elapsed(), 20000);
}
