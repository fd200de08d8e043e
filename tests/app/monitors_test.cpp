// The session and lock monitors where the trouble is: one connection of the program holds a row,
// the other's SQL window waits for it, and the user opens the monitors from the main window while
// that statement waits. They open on a connection of their own, show the wait (what it waits on,
// whom, for how long) without burying it under the program's own catalog locks, and end the holder
// so that the waiting statement goes on. Judged by what the server holds.
#include "admin/flock.h"
#include "admin/fsession.h"
#include "controls/qomemo.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/jobs.h"
#include "program_fixture.h"
#include "services/qosub_options.h"
#include "sqltools/fsql.h"
#include "support/waitbudget.h"

#include <QAction>
#include <QCheckBox>
#include <QRegularExpression>

#include <string>

namespace tvxtest {
namespace {

class Monitors : public ProgramTest {
 protected:
  void Load(const PgConn& conn) override {
    conn.exec(R"SQL(
      CREATE SCHEMA shop;
      CREATE TABLE shop.orders (id int PRIMARY KEY, qty int);
      INSERT INTO shop.orders VALUES (1, 1), (2, 2);
    )SQL");
  }

  void SetUp() override {
    ProgramTest::SetUp();
    if (HasFailure()) return;
    AppOption.KeepAliveInterval = 0;
    // Every connection holds the user's transaction, as with the option's default off.
    AppOption.UpdateToCommit = false;
    holder = logOn(QStringLiteral("shop"));
    ASSERT_NE(holder, nullptr);
    waiter = logOnAgain(QStringLiteral("shop"));
    ASSERT_NE(waiter, nullptr);
    ASSERT_NE(holder, waiter);
    main->resize(1600, 1000);
  }

  std::string scalar(const std::string& sql) const { return db->session().scalar(sql); }
  static std::string pid(const TfrmObject* form) { return std::to_string(form->MYSID); }

  // The SQL window of Form through the main window's command, with Text typed into it.
  TfrmSQL* sqlWindow(TfrmObject* form, const QString& text) {
    main->SelectDBForm(form);
    main->actViewSQL->trigger();
    auto* window = qobject_cast<TfrmSQL*>(main->MdiArea()->activeSubWindow()->widget());
    EXPECT_NE(window, nullptr);
    if (window) window->txtSQL->Lines().SetText(text);
    return window;
  }

  template <class T>
  T* openWindow() const {
    for (QMdiSubWindow* sub : main->MdiArea()->subWindowList())
      if (auto* window = qobject_cast<T*>(sub->widget())) return window;
    return nullptr;
  }

  static QList<TqoListItem*> rowsOf(const TqoListView* list, const std::string& pid) {
    QList<TqoListItem*> rows;
    for (int i = 0; i < list->ItemCount(); ++i)
      if (list->Item(i)->Caption() == QString::fromStdString(pid)) rows << list->Item(i);
    return rows;
  }

  // The locks of Pid that the list shows on the relations named, as "relation|mode", sorted.
  static QStringList relationLocks(const TfrmLock* window, const std::string& pid,
                                   const QStringList& names) {
    QStringList out;
    for (const TqoListItem* row : rowsOf(window->lstLock, pid))
      if (names.contains(row->SubItem(3))) out << row->SubItem(3) + "|" + row->SubItem(4);
    out.sort();
    return out;
  }

  // The same from the server.
  QStringList serverRelationLocks(const std::string& pid, const char* condition) const {
    QStringList out;
    for (const std::string& row : db->session().rows(
             "SELECT c.relname || '|' || l.mode FROM pg_locks l JOIN pg_class c ON c.oid = "
             "l.relation WHERE l.granted AND l.pid = " +
             pid + " AND " + condition + " ORDER BY 1"))
      out << QString::fromStdString(row);
    out.sort();
    return out;
  }

  TfrmObject* holder = nullptr;
  TfrmObject* waiter = nullptr;
};

TEST_F(Monitors, OpenWhileTheOwnStatementWaitsShowTheWaitAndEndItsHolder) {
  ScriptedPrompts prompts;
  // The holder's SQL window reads a catalog and changes a row, in its transaction.
  TfrmSQL* holding = sqlWindow(holder,
                               "SELECT count(*) FROM pg_catalog.pg_class\n;\n"
                               "UPDATE shop.orders SET qty = 10 WHERE id = 1");
  ASSERT_NE(holding, nullptr);
  prompts.answer(IDOK);  // the rows the UPDATE changed
  holding->actExec->trigger();
  awaitJobs();
  ASSERT_EQ(prompts.count(), 1);
  // A session outside the program holds a catalog lock as well.
  PgConn outsider = db->connect();
  outsider.exec("BEGIN; SELECT count(*) FROM pg_catalog.pg_class");
  const std::string outsiderPid = outsider.scalar("SELECT pg_backend_pid()");

  // The waiter's statement waits for the holder's row.
  TfrmSQL* waiting = sqlWindow(waiter, "UPDATE shop.orders SET qty = 20 WHERE id = 1");
  ASSERT_NE(waiting, nullptr);
  startWork([&] { waiting->actExec->trigger(); });
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return scalar("SELECT wait_event_type FROM pg_stat_activity WHERE pid = " + pid(waiter)) ==
               "Lock";
      },
      WaitLimit(30000)));
  ASSERT_EQ(main->CurrentForm(), waiter);

  // The lock monitor opens for the waiting connection while its statement waits.
  main->actAdminLock->trigger();
  TfrmLock* locks = nullptr;
  const auto awaited = [&]() -> TqoListItem* {
    if (!locks) return nullptr;
    for (TqoListItem* row : rowsOf(locks->lstLock, pid(waiter)))
      if (row->SubItem(5) == "待ち") return row;
    return nullptr;
  };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        locks = openWindow<TfrmLock>();
        return prompts.count() > 1 || awaited();
      },
      WaitLimit(30000)));
  ASSERT_EQ(prompts.count(), 1) << describe(prompts.asked().last());
  EXPECT_EQ(locks->OwnerForm(), waiter);
  EXPECT_EQ(scalar("SELECT state FROM pg_stat_activity WHERE pid = " + pid(waiter)), "active")
      << "the monitor's reading waited for the statement's end";

  // The wait: on the holder's transaction, naming the holder, with how long it has waited.
  const TqoListItem* wait = awaited();
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(wait->SubItem(0), "transactionid");
  EXPECT_EQ(wait->SubItem(6), QString::fromStdString(pid(holder)));
  EXPECT_TRUE(QRegularExpression(R"(^\d\d:\d\d:\d\d\.\d{3}$)").match(wait->SubItem(7)).hasMatch())
      << "経過時間: " << wait->SubItem(7).toStdString();
  EXPECT_EQ(locks->RowColor(wait->Index()), QColor(Qt::red));
  EXPECT_EQ(wait->SubItem(8).trimmed(), "UPDATE shop.orders SET qty = 20 WHERE id = 1");
  EXPECT_EQ(relationLocks(locks, pid(holder), {"orders"}), QStringList{"orders|RowExclusiveLock"});

  // The program's own catalog locks are hidden at first, and the box says how many; an outsider's
  // are shown. Unticked, the holder's show as the server holds them.
  const QStringList catalogLocks = serverRelationLocks(pid(holder), "l.relation < 16384");
  ASSERT_FALSE(catalogLocks.isEmpty());
  QStringList catalogNames;
  for (const QString& lock : catalogLocks) catalogNames << lock.section('|', 0, 0);
  ASSERT_TRUE(locks->chkHideOwnCatalog->isChecked());
  EXPECT_EQ(relationLocks(locks, pid(holder), catalogNames), QStringList());
  EXPECT_EQ(relationLocks(locks, pid(waiter), catalogNames), QStringList());
  EXPECT_TRUE(relationLocks(locks, outsiderPid, {"pg_class"}).contains("pg_class|AccessShareLock"));
  EXPECT_TRUE(locks->chkHideOwnCatalog->text().contains("件"))
      << locks->chkHideOwnCatalog->text().toStdString();
  main->grab().save("/tmp/tvx-monitors-locks.png");
  locks->chkHideOwnCatalog->click();
  EXPECT_EQ(relationLocks(locks, pid(holder), catalogNames), catalogLocks);
  EXPECT_EQ(relationLocks(locks, outsiderPid, {"pg_class"}),
            QStringList{"pg_class|AccessShareLock"});
  outsider.exec("ROLLBACK");

  // The session monitor opens as well: the waiter waits on a lock, for the holder.
  main->SelectDBForm(waiter);
  main->actAdminSession->trigger();
  TfrmSession* sessions = nullptr;
  const auto row = [&](const TfrmObject* form) -> TqoListItem* {
    if (!sessions) return nullptr;
    const QList<TqoListItem*> found = rowsOf(sessions->lstSession, pid(form));
    return found.isEmpty() ? nullptr : found.first();
  };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        sessions = openWindow<TfrmSession>();
        return prompts.count() > 1 || (row(waiter) && row(holder));
      },
      WaitLimit(30000)));
  ASSERT_EQ(prompts.count(), 1) << describe(prompts.asked().last());
  EXPECT_EQ(row(waiter)->SubItem(0), "active");
  EXPECT_EQ(row(waiter)->SubItem(1), "Lock: transactionid");
  EXPECT_EQ(row(waiter)->SubItem(2), QString::fromStdString(pid(holder)));
  EXPECT_EQ(row(holder)->SubItem(0), "idle in transaction");
  EXPECT_EQ(row(holder)->SubItem(1), "Client: ClientRead");
  EXPECT_EQ(row(holder)->SubItem(2), "");
  main->grab().save("/tmp/tvx-monitors-sessions.png");

  // Ending the holder, whose change is given up, lets the waiting statement go on.
  row(holder)->SetSelected(true);
  prompts.answer(IDNO);  // the holder's change: not committed, lost with its session
  prompts.answer(IDOK);  // the rows the waiting UPDATE changed
  sessions->actKill->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.count() == 3; }, WaitLimit(30000)));
  EXPECT_TRUE(prompts.asked()[1].Text.contains(holder->ConnectionText()))
      << describe(prompts.asked()[1]);
  EXPECT_TRUE(prompts.asked()[2].Text.contains("SQLを実行しました"))
      << describe(prompts.asked()[2]);
  awaitJobs();
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid(holder)), "0");
  // The waiter's change is in its transaction; its commit makes it the row's.
  main->SelectDBForm(waiter);
  main->actDBCommit->trigger();
  awaitJobs();
  EXPECT_EQ(scalar("SELECT qty FROM shop.orders WHERE id = 1"), "20");
}

// Which locks the box hides: the held locks of the program's own sessions on system relations,
// and no others; a catalog some session waits for shows whoever holds it.
TEST(LockRows, TheBoxHidesOnlyTheProgramsOwnHeldCatalogLocks) {
  using Row = TfrmLock::TLockRow;
  const auto lock = [](const char* pid, const char* relation, bool system, bool granted) {
    Row row;
    row.Pid = pid;
    row.RelationId = relation;
    row.SystemRelation = system;
    row.Granted = granted;
    return row;
  };
  struct Case {
    const char* what;
    std::vector<Row> rows;
    bool hide;
    QStringList shown;  // "pid/relation" of the rows shown
  };
  const Case cases[] = {
      {"own catalog lock", {lock("1", "1259", true, true)}, true, {}},
      {"box unticked", {lock("1", "1259", true, true)}, false, {"1/1259"}},
      {"another session's catalog lock", {lock("9", "1259", true, true)}, true, {"9/1259"}},
      {"own lock on a table of the user", {lock("1", "16400", false, true)}, true, {"1/16400"}},
      {"own lock on no relation", {lock("1", "", false, true)}, true, {"1/"}},
      {"own awaited catalog lock", {lock("1", "1259", true, false)}, true, {"1/1259"}},
      {"a session waits for that catalog",
       {lock("1", "1259", true, true), lock("1", "2662", true, true),
        lock("9", "1259", true, false)},
       true,
       {"1/1259", "9/1259"}},
  };
  for (const Case& c : cases) {
    QStringList shown;
    for (const Row* row : TfrmLock::ShownRows(c.rows, {"1", "2"}, c.hide))
      shown << row->Pid + "/" + row->RelationId;
    EXPECT_EQ(shown, c.shown) << c.what;
  }
}

}  // namespace
}  // namespace tvxtest
