// The lock window against the real server: held and awaited locks of other sessions, locks
// without a relation, the colours, and the age of a transaction.
#include "admin/flock.h"
#include "admin_fixture.h"
#include "controls/qomemo.h"

#include <libpq-fe.h>

#include <QRegularExpression>
#include <QTest>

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
  EXPECT_EQ(TfrmLock::LockSQL(150000),
            "SELECT   l.pid,   l.locktype,   a.usename,   d.datname,   c.relname,   l.mode,   "
            "l.granted,   pg_catalog.to_char((pg_catalog.clock_timestamp() - "
            "xact_start)::interval(3),'HH24:MI:SS.MS') "
            "AS duration,   a.query FROM   pg_locks l   LEFT OUTER JOIN pg_database d  ON "
            "l.database = d.oid   LEFT OUTER JOIN pg_stat_activity a   ON l.pid = a.pid   LEFT "
            "OUTER JOIN pg_class c   ON l.relation = c.oid WHERE   d.datname = :db_name ORDER BY "
            "  l.pid ");
}

TEST_F(LockWindow, HeldAndAwaitedLocksOfTheDatabase) {
  form = connect();
  lockAndWait();
  TfrmLock* window = open();
  EXPECT_EQ(window->windowTitle(), "ロック情報 - " + form->ConnectionText());

  // The holder's lock on the table and its advisory lock, which names no table.
  EXPECT_EQ(locksOf(window, holderPid),
            QStringList({"advisory||ExclusiveLock|保持", "relation|t|AccessExclusiveLock|保持"}));
  const TqoListItem* held = rowsOf(window->lstLock, holderPid).first();
  EXPECT_EQ(held->SubItem(1), user());
  EXPECT_EQ(held->SubItem(2), database());
  EXPECT_TRUE(QRegularExpression(R"(^\d\d:\d\d:\d\d\.\d{3}$)").match(held->SubItem(6)).hasMatch())
      << held->SubItem(6).toStdString();
  EXPECT_EQ(held->SubItem(7),
            "BEGIN; LOCK TABLE t IN ACCESS EXCLUSIVE MODE; SELECT "
            "pg_advisory_xact_lock(42)");
  EXPECT_FALSE(window->RowColor(held->Index()).isValid());

  // The waiting session's lock is red; the window's own locks are blue.
  EXPECT_EQ(locksOf(window, waiterPid), QStringList({"relation|t|AccessShareLock|待ち"}));
  TqoListItem* awaited = rowOf(window->lstLock, waiterPid);
  EXPECT_EQ(window->RowColor(awaited->Index()), QColor(Qt::red));
  const QList<TqoListItem*> own = rowsOf(window->lstLock, QString::number(form->MYSID));
  ASSERT_FALSE(own.isEmpty());
  EXPECT_EQ(window->RowColor(own.first()->Index()), QColor(Qt::blue));

  // The query pane shows the query of the selected row.
  awaited->SetSelected(true);
  EXPECT_EQ(window->txtQuery->Lines().Text().trimmed(), "SELECT * FROM t");
  screenshot(window, "tvx-lock.png");
}

TEST_F(LockWindow, AgeIsCountedByTheClockWhileTheOwnTransactionIsOld) {
  // Without automatic commit the window's connection holds a transaction from the log-on on.
  AppOption.UpdateToCommit = false;
  form = connect();
  QTest::qWait(1500);
  holder = session("tvx_holder");
  holderPid = pidOf(*holder);
  holder->exec("BEGIN; LOCK TABLE t IN ACCESS EXCLUSIVE MODE");
  TfrmLock* window = open();
  const QList<TqoListItem*> held = rowsOf(window->lstLock, holderPid);
  ASSERT_EQ(held.size(), 1);
  EXPECT_TRUE(held.first()->SubItem(6).startsWith("00:00:00."))
      << held.first()->SubItem(6).toStdString();
}

}  // namespace
}  // namespace tvxtest
