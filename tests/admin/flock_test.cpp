// The lock window against the real server: held and awaited locks of other sessions, locks
// without a relation or a database (a wait for another session's row), the sessions a wait is
// for, the colours, the age of a transaction, and a read while the connection window's own
// statement runs.
#include "admin/flock.h"
#include "admin_fixture.h"
#include "controls/qomemo.h"

#include <libpq-fe.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace tvxtest {
namespace {

class LockWindow : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    if (HasFailure()) return;
    observer().exec("CREATE TABLE t (id int)");
  }

  void TearDown() override {
    // The held lock goes first, so the waiting session can end.
    if (holder) holder->exec("ROLLBACK");
    holder.reset();
    waiter.reset();
    AdminTest::TearDown();
  }

  TfrmLock* open() { return static_cast<TfrmLock*>(TfrmLock::Create(form)); }

  // The rows of one process, as "locktype|relname|mode|held".
  static QStringList locksOf(const TfrmLock* window, const QString& pid) {
    QStringList locks;
    for (const TqoListItem* row : rowsOf(window->lstLock, pid))
      locks << QStringList(row->SubItems().mid(0, 1) + row->SubItems().mid(3, 3)).join('|');
    locks.sort();
    return locks;
  }

  // tvx_holder holds an exclusive lock on t and an advisory lock; tvx_waiter waits for t.
  void lockAndWait() {
    holder = session("tvx_holder");
    holderPid = pidOf(*holder);
    holder->exec("BEGIN; LOCK TABLE t IN ACCESS EXCLUSIVE MODE; SELECT pg_advisory_xact_lock(42)");
    waiter = session("tvx_waiter");
    waiterPid = pidOf(*waiter);
    ASSERT_EQ(PQsendQuery(waiter->get(), "SELECT * FROM t"), 1);
    const std::string pid = waiterPid.toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return observer().scalar("SELECT wait_event_type FROM pg_stat_activity WHERE pid = " +
                                   pid) == "Lock";
        },
        5000));
  }

  TfrmObject* form = nullptr;
  std::unique_ptr<PgConn> holder;
  std::unique_ptr<PgConn> waiter;
  QString holderPid;
  QString waiterPid;
};

TEST(LockStatement, JoinsTheSessionByTheServersColumnNames) {
  const QString v91 = TfrmLock::LockSQL(90100);
  EXPECT_TRUE(v91.contains("  a.current_query FROM ") && v91.contains("ON l.pid = a.procpid "));
  // The server names the sessions a lock waits for from 9.6 on.
  EXPECT_TRUE(v91.contains("  NULL::pg_catalog.text AS blocking, "));
  EXPECT_TRUE(TfrmLock::LockSQL(90600).contains("pg_catalog.pg_blocking_pids(l.pid)"));
  EXPECT_EQ(
      TfrmLock::LockSQL(150000),
      "SELECT   l.pid,   l.locktype,   a.usename,   COALESCE(d.datname, a.datname) AS "
      "datname,   c.relname,   l.relation,   l.relation < 16384::pg_catalog.oid AS "
      "system_relation,   l.mode,   l.granted,   CASE WHEN NOT l.granted THEN "
      "pg_catalog.array_to_string(pg_catalog.pg_blocking_pids(l.pid), ', ') END AS "
      "blocking,   pg_catalog.to_char((pg_catalog.clock_timestamp() - CASE WHEN l.granted "
      "THEN a.xact_start ELSE COALESCE(l.waitstart, a.query_start) "
      "END)::interval(3),'HH24:MI:SS.MS') "
      "AS duration,   a.query FROM   pg_catalog.pg_locks l   LEFT OUTER JOIN "
      "pg_catalog.pg_database d  ON l.database = d.oid   LEFT OUTER JOIN "
      "pg_catalog.pg_stat_activity a   ON l.pid = a.pid   LEFT OUTER JOIN pg_catalog.pg_class "
      "c   ON l.relation = c.oid WHERE   COALESCE(d.datname, "
      "a.datname) = :db_name ORDER BY   l.pid ");
  // The lock's own wait start is known from 14 on; before, the start of the waiting statement.
  EXPECT_TRUE(TfrmLock::LockSQL(130000).contains("ELSE a.query_start END"));
}

TEST_F(LockWindow, HeldAndAwaitedLocksOfTheDatabase) {
  form = connect();
  lockAndWait();
  // The window's own connection holds a lock of its own.
  form->ExecuteSQL("BEGIN");
  form->ExecuteSQL("SELECT pg_catalog.pg_advisory_xact_lock(7)");
  TfrmLock* window = open();
  EXPECT_EQ(window->windowTitle(), "ロック情報 - " + form->ConnectionText());

  // The holder's lock on the table, its advisory lock, which names no table, and the locks on
  // its own transaction's ids, which name no database either.
  EXPECT_EQ(locksOf(window, holderPid),
            QStringList({"advisory||ExclusiveLock|保持", "relation|t|AccessExclusiveLock|保持",
                         "transactionid||ExclusiveLock|保持", "virtualxid||ExclusiveLock|保持"}));
  const TqoListItem* held = rowsOf(window->lstLock, holderPid).first();
  EXPECT_EQ(held->SubItem(1), user());
  EXPECT_EQ(held->SubItem(2), database());
  EXPECT_TRUE(QRegularExpression(R"(^\d\d:\d\d:\d\d\.\d{3}$)").match(held->SubItem(7)).hasMatch())
      << held->SubItem(7).toStdString();
  EXPECT_EQ(held->SubItem(8),
            "BEGIN; LOCK TABLE t IN ACCESS EXCLUSIVE MODE; SELECT "
            "pg_advisory_xact_lock(42)");
  EXPECT_FALSE(window->RowColor(held->Index()).isValid());

  // The waiting session's lock is red; the window's own locks are blue.
  EXPECT_EQ(locksOf(window, waiterPid),
            QStringList({"relation|t|AccessShareLock|待ち", "virtualxid||ExclusiveLock|保持"}));
  TqoListItem* awaited = nullptr;
  for (TqoListItem* row : rowsOf(window->lstLock, waiterPid))
    if (row->SubItem(5) == "待ち") awaited = row;
  ASSERT_NE(awaited, nullptr);
  EXPECT_EQ(window->RowColor(awaited->Index()), QColor(Qt::red));
  EXPECT_EQ(awaited->SubItem(6), holderPid);  // the session it waits for
  const QList<TqoListItem*> own = rowsOf(window->lstLock, QString::number(form->MYSID));
  ASSERT_FALSE(own.isEmpty());
  EXPECT_EQ(window->RowColor(own.first()->Index()), QColor(Qt::blue));

  // The query pane shows the query of the selected row.
  awaited->SetSelected(true);
  EXPECT_EQ(window->txtQuery->Lines().Text().trimmed(), "SELECT * FROM t");
  screenshot(window, "tvx-lock.png");
}

// One session waits for another's row: what it waits on is the other's transaction id, a lock
// of no database. The monitor is opened while the connection window's own statement runs, as
// one opens it to see what that statement waits for, and shows the wait and its blocker.
TEST_F(LockWindow, AWaitForARowIsShownWithItsBlockerWhileTheOwnStatementRuns) {
  form = connect();
  observer().exec("INSERT INTO t VALUES (1)");
  holder = session("tvx_holder");
  holderPid = pidOf(*holder);
  holder->exec("BEGIN; UPDATE t SET id = 2 WHERE id = 1");
  waiter = session("tvx_waiter");
  waiterPid = pidOf(*waiter);
  ASSERT_EQ(PQsendQuery(waiter->get(), "UPDATE t SET id = 3 WHERE id = 1"), 1);

  // The connection window's statement runs until the waiter waits and the monitor has been
  // read; then the test cancels it from outside.
  const std::string own = std::to_string(form->MYSID);
  const auto state = [&](const std::string& pid, const char* column) {
    return observer().scalar(std::string("SELECT ") + column +
                             " FROM pg_stat_activity WHERE pid = " + pid);
  };
  TfrmLock* window = nullptr;
  QString failure;
  bool read = false;
  QTimer steps;
  steps.setInterval(20);
  QObject::connect(&steps, &QTimer::timeout, [&] {
    if (read || state(own, "state") != "active" ||
        state(waiterPid.toStdString(), "wait_event_type") != "Lock")
      return;
    read = true;
    try {
      window = open();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    observer().exec("SELECT pg_cancel_backend(" + own + ")");
  });
  steps.start();
  EXPECT_ANY_THROW(form->ExecuteSQL("SELECT pg_catalog.pg_sleep(60)"));
  steps.stop();
  ASSERT_TRUE(read);
  ASSERT_NE(window, nullptr) << failure.toStdString();

  // The waiter's awaited lock on the holder's transaction id, in red, naming the holder; the
  // holder holds its transaction id.
  const QList<TqoListItem*> waits = rowsOf(window->lstLock, waiterPid);
  const TqoListItem* awaited = nullptr;
  for (const TqoListItem* row : waits)
    if (row->SubItem(5) == "待ち") awaited = row;
  ASSERT_NE(awaited, nullptr) << locksOf(window, waiterPid).join(", ").toStdString();
  EXPECT_EQ(awaited->SubItem(0), "transactionid");
  EXPECT_EQ(awaited->SubItem(2), database());
  EXPECT_EQ(awaited->SubItem(6), holderPid);
  EXPECT_EQ(window->RowColor(awaited->Index()), QColor(Qt::red));
  EXPECT_EQ(awaited->SubItem(8), "UPDATE t SET id = 3 WHERE id = 1");
  EXPECT_TRUE(locksOf(window, holderPid).contains("transactionid||ExclusiveLock|保持"))
      << locksOf(window, holderPid).join(", ").toStdString();
  // The window's own reading is not listed among the database's locks.
  for (int i = 0; i < window->lstLock->ItemCount(); ++i)
    EXPECT_FALSE(window->lstLock->Item(i)->SubItem(8).contains("pg_blocking_pids"));
  screenshot(window, "tvx-lock-wait.png");
}

TEST_F(LockWindow, AgeIsCountedByTheClockWhileTheOwnTransactionIsOld) {
  // Without automatic commit the window's connection holds a transaction from the log-on on.
  AppOption.UpdateToCommit = false;
  form = connect();
  QTest::qWait(1500);
  holder = session("tvx_holder");
  holderPid = pidOf(*holder);
  QElapsedTimer sinceLock;
  sinceLock.start();
  holder->exec("BEGIN; LOCK TABLE t IN ACCESS EXCLUSIVE MODE");
  TfrmLock* window = open();
  const qint64 passed = sinceLock.elapsed();
  QList<TqoListItem*> held = rowsOf(window->lstLock, holderPid);
  held.removeIf([](const TqoListItem* row) { return row->SubItem(0) != "relation"; });
  ASSERT_EQ(held.size(), 1);
  // The holder's age runs from its transaction's start to the moment of the read, by the clock:
  // never less than nothing (the window's own old transaction's time would make it so), never
  // more than the test saw pass, however long the busy machine took to open the window.
  const QString age = held.first()->SubItem(7);
  static const QRegularExpression shape(QStringLiteral(R"(^(\d\d):(\d\d):(\d\d)\.(\d\d\d)$)"));
  const QRegularExpressionMatch m = shape.match(age);
  ASSERT_TRUE(m.hasMatch()) << age.toStdString();
  const qint64 shown = ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 +
                        m.captured(3).toLongLong()) *
                           1000 +
                       m.captured(4).toLongLong();
  EXPECT_LE(shown, passed) << age.toStdString() << " after " << passed << " ms";
}

}  // namespace
}  // namespace tvxtest
