// What the user holds on a connection stays held, and what the user commits is what the user
// chose, through the real windows on the server: a result half read in the SQL window while the
// editors compile and the grids post, a result left before its end, texts that end or shape the
// transaction, the user's transaction after a typed end of transaction, browsing that begins
// none, the grids after a rollback, and the statements that run on the side connection.
#include "connection_state_fixture.h"
#include "controls/qodbgrid.h"
#include "controls/qostsbar.h"
#include "editors/objects/fseq.h"
#include "editors/objects/fsource.h"
#include "editors/tables/entrypoints.h"
#include "editors/tables/ftable.h"
#include "editors/tables/qodatapage.h"
#include "services/qosub_objtype.h"
#include "support/memory.h"
#include "workspace/taskbar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

namespace tvxtest {
namespace {

// With automatic commit off, the user's pending work survives every editor's compile made while
// the SQL window shows the first rows of a result: a failing compile takes back only itself, a
// clean one stays pending with the rest.
TEST_F(ConnectionState, CompilesWhileAResultIsHalfReadStayInsideTheHeldTransaction) {
  TfrmObject* held = connectWith(false);
  struct Case {
    const char* what;
    std::function<void()> compile;
  };
  const Case cases[] = {
      {"compile with a syntax error",
       [&] {
         EXPECT_EQ(compileCalc(held, "a * 2", "a * * 2"),
                   "ERROR: syntax error at or near \"*\"\n"
                   "LINE 5:         RETURN a * * 2;\n"
                   "                           ^");
       }},
      {"clean compile",
       [&] { EXPECT_EQ(compileCalc(held, "a * 2", "a * 3"), "コンパイルは正常に終了しました。"); }},
      {"sequence cache change",
       [&] {
         auto* form = qobject_cast<TfrmSeq*>(held->OpenObject(ot::Sequence, "public", "s_plain",
                                                              omDefine, false, 0, -1, QString()));
         ASSERT_NE(form, nullptr);
         form->txtCache->setText("20");
         form->actCompile->trigger();
         form->Close();
       }},
  };
  TfrmSQL* window = sqlwindow::Open(held);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(runAnswered(window, "insert into t values (1)"),
              " SQLを実行しました。\r\n(対象：1 レコード )");
    halfRead(held, window);
    c.compile();
    settle();
    // Pending, not committed, and not lost.
    EXPECT_TRUE(held->dbsMain->InTransaction());
    EXPECT_FALSE(held->dbsMain->TransactionFailed());
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), "0");
    EXPECT_EQ(scalar("SELECT public.calc(2)"), "4");
    EXPECT_EQ(scalar("SELECT seqcache FROM pg_catalog.pg_sequence WHERE seqrelid = "
                     "'public.s_plain'::regclass"),
              "1");
    EXPECT_EQ(seen(held, "select count(*) from t"), "1");
    runAnswered(window, "rollback");
    EXPECT_EQ(seen(held, "select count(*) from t"), "0");
  }
}

// With the default options, a transaction the user began by typing BEGIN holds the rows the
// user inserted and the change a grid posts while a result is half read: nothing is committed
// until the user says so.
TEST_F(ConnectionState, AGridEditAfterATypedBeginStaysInTheUsersTransaction) {
  TfrmObject* plain = connectWith(true);
  TfrmSQL* window = sqlwindow::Open(plain);
  window->resize(1000, 700);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  window->fraData->btnUpdate->setChecked(true);
  runAnswered(window, "begin");
  runAnswered(window, "insert into t values (1)");
  sqlwindow::Run(window, "select id, v from big order by id");
  TFDQuery* q = window->fraData->qryData;
  ASSERT_EQ(q->RecordCount(), 200);
  ASSERT_TRUE(plain->dbsMain->Streaming());

  // The user types into the second record's v and moves down.
  TqoDBGridV* grid = window->fraData->grdData1;
  QApplication::setActiveWindow(window->window());
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(2, 2).center());
  QTest::keyClicks(QApplication::focusWidget(), "changed");
  ASSERT_EQ(q->State(), dsEdit);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  ASSERT_EQ(q->State(), dsBrowse);

  EXPECT_EQ(scalar("SELECT count(*) FROM t"), "0");
  EXPECT_EQ(scalar("SELECT v FROM big WHERE id = 2"), "v2");
  EXPECT_EQ(seen(plain, "select count(*) from t"), "1");
  EXPECT_EQ(seen(plain, "select v from big where id = 2"), "changed");
  runAnswered(window, "rollback");
  EXPECT_FALSE(plain->dbsMain->InTransaction());
  EXPECT_EQ(seen(plain, "select v from big where id = 2"), "v2");
}

// A result left before its end has its statement cancelled, quickly and without reading the rest
// into memory, and the window tells where the result was cut; while it is shown, the window says
// its statement is still open.
TEST_F(ConnectionState, AHalfReadResultIsCancelledWhenLeftAndTheWindowSaysSo) {
  TfrmObject* plain = connectWith(true);
  TfrmSQL* window = sqlwindow::Open(plain);
  const auto* note = window->fraData->findChild<QLabel*>(QStringLiteral("lblRead"));
  ASSERT_NE(note, nullptr);
  const QString large = "select g, md5(g::text) as h from generate_series(1, 3000000) g";
  sqlwindow::Run(window, large);
  EXPECT_FALSE(note->isHidden());
  EXPECT_TRUE(note->text().contains("サーバー上で実行中")) << note->text().toStdString();

  // Another statement on the connection (the connection window's own) needs it.
  const long before = ResidentKb();
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(seen(plain, "select 'other'"), "other");
  EXPECT_LT(timer.elapsed(), 2000);
  EXPECT_LT(ResidentKb() - before, 30 * 1024);
  settle();
  // The rows that had arrived by then stay; the note says where the result ends.
  const int kept = window->fraData->qryData->RecordCount();
  EXPECT_GE(kept, 200);
  EXPECT_LT(kept, 3000000);
  EXPECT_TRUE(note->text().contains(QString("%1 行目までで打ち切られ").arg(kept)))
      << note->text().toStdString();

  // Running again, and closing the window, leave an endless result at once.
  const QString endless =
      "with recursive r(n) as (select 1 union all select n + 1 from r) select n from r";
  sqlwindow::Run(window, endless);
  timer.restart();
  sqlwindow::Run(window, "select 'again' as a");
  EXPECT_LT(timer.elapsed(), 5000);
  EXPECT_EQ(sqlwindow::Values(window->fraData), QStringList({"again"}));
  EXPECT_TRUE(note->isHidden());
  sqlwindow::Run(window, endless);
  timer.restart();
  window->Close();
  settle();
  EXPECT_LT(timer.elapsed(), 5000);
  EXPECT_FALSE(plain->dbsMain->Streaming());
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                   "state = 'active'"
                   " AND query LIKE 'with recursive r(n)%'"),
            "0");

  // A statement that writes as its rows are read is rolled back when it is cut, and says so.
  sql("CREATE FUNCTION keep(g int) RETURNS int LANGUAGE sql"
      " AS 'INSERT INTO t VALUES (g) RETURNING a'");
  TfrmSQL* second = sqlwindow::Open(plain);
  // Its rows are made one by one (the series in the select list) and far more than any run reads
  // before the Esc, however busy the machine.
  sqlwindow::Run(second, "select keep(g) from (select generate_series(1, 100000000) as g) s");
  const auto* secondNote = second->fraData->findChild<QLabel*>(QStringLiteral("lblRead"));
  ASSERT_NE(secondNote, nullptr);
  QTest::keyClick(second->fraData->grdData1, Qt::Key_Escape);
  EXPECT_EQ(scalar("SELECT count(*) FROM t"), "0");
  EXPECT_TRUE(secondNote->text().contains("ロールバック")) << secondNote->text().toStdString();
}

// In the held transaction, texts that end or shape the transaction run under the guard all the
// same: their failure takes back only themselves, and the pending work stays.
TEST_F(ConnectionState, TextsThatControlTheTransactionFailWithoutLosingThePendingWork) {
  TfrmObject* held = connectWith(false);
  TfrmSQL* window = sqlwindow::Open(held);
  runAnswered(window, "insert into t values (1)");
  sqlwindow::Run(window, "select 1 from t");  // the transaction has run a query
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"rollback to savepoint nosuch", "ERROR: savepoint \"nosuch\" does not exist"},
      {"set transaction isolation level serializable",
       "ERROR: SET TRANSACTION ISOLATION LEVEL must be called before any query"},
      {"commit prepared 'nosuch'",
       "ERROR: prepared transaction with identifier \"nosuch\" does not exist"},
      {"savepoint a;\ninsert into t values (2);\nselect 1/0", "ERROR: division by zero"},
      {"create function f() returns bigint language sql\n"
       "begin atomic select count(*) from nosuch; end",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // BEGIN ATOMIC came with PostgreSQL 14.
    if (!c.error && serverMajor() < 14) continue;
    const QString error = runAnswered(window, c.text);
    if (c.error)
      EXPECT_EQ(error, c.error);
    else
      EXPECT_TRUE(error.startsWith("ERROR: ")) << error.toStdString();
    EXPECT_TRUE(held->dbsMain->InTransaction());
    EXPECT_FALSE(held->dbsMain->TransactionFailed());
    EXPECT_EQ(seen(held, "select count(*) from t"), "1");
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), "0");
  }

  // The user's own savepoints work as typed, one statement at a time.
  runAnswered(window, "savepoint mine");
  runAnswered(window, "insert into t values (2)");
  runAnswered(window, "rollback to savepoint mine");
  runAnswered(window, "insert into t values (3)");
  runAnswered(window, "release savepoint mine");
  EXPECT_EQ(seen(held, "select string_agg(a::text, ',' order by a) from t"), "1,3");
  runAnswered(window, "commit");
  EXPECT_EQ(scalar("SELECT string_agg(a::text, ',' ORDER BY a) FROM t"), "1,3");
}

// A text that fails in the user's transaction takes back only itself, whatever the failure: a
// typo the server refuses before it runs anything, a later statement of a script, after the
// user's own savepoints came and went. Judged from another session: the transaction is the same
// one, not aborted, and commits what the user did.
TEST_F(ConnectionState, AFailingTextTakesBackOnlyItselfEvenATypo) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held" : "typed begin");
    sql("TRUNCATE t");
    TfrmObject* form = connectWith(!held);
    TfrmSQL* window = sqlwindow::Open(form);
    if (!held) runAnswered(window, "begin");
    for (const char* text : {"insert into t values (1)", "savepoint a", "insert into t values (2)",
                             "release savepoint a", "insert into t values (3)"})
      EXPECT_FALSE(runAnswered(window, text).startsWith("ERROR")) << text;
    const QString began = transactionStart(form);
    struct Case {
      const char* text;
      const char* error;
    };
    const Case cases[] = {
        {"update t set a = 9 wher a = 3",
         "ERROR: syntax error at or near \"wher\"\n"
         "LINE 1: update t set a = 9 wher a = 3\n"
         "                           ^"},
        {"update t set a = 9 where a = 3;\nselect 1 frm t",
         "ERROR: syntax error at or near \"t\"\n"
         "LINE 2: select 1 frm t\n"
         "                     ^"},
        {"update t set a = 9 where a = 3;\nselect 1 / 0", "ERROR: division by zero"},
        {"savepoint c;\nupdate t set a = 9 where a = 3;\nselect 1 / 0", "ERROR: division by zero"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(runAnswered(window, c.text), c.error);
      EXPECT_EQ(sessionState(form), "idle in transaction");
      EXPECT_EQ(transactionStart(form), began);
      EXPECT_EQ(seen(form, "select string_agg(a::text, ',' order by a) from t"), "1,2,3");
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), "0");
    runAnswered(window, "commit");
    EXPECT_EQ(scalar("SELECT string_agg(a::text, ',' ORDER BY a) FROM t"), "1,2,3");
  }
}

// A text that takes away its own guard (it rolls back to a savepoint of the user's below it) and
// then fails cannot be taken back alone: the window says the transaction is aborted, and nothing
// is rolled back behind the user's back, so the user's own savepoint still saves the work.
TEST_F(ConnectionState, ATextThatLostItsGuardLeavesTheAbortedTransactionToTheUser) {
  TfrmObject* form = connectWith(false);
  TfrmSQL* window = sqlwindow::Open(form);
  for (const char* text : {"insert into t values (1)", "savepoint a", "insert into t values (2)",
                           "release savepoint a", "savepoint b", "insert into t values (3)"})
    EXPECT_FALSE(runAnswered(window, text).startsWith("ERROR")) << text;
  const QString began = transactionStart(form);
  const QString error = runAnswered(window, "rollback to savepoint b;\nselect 1 / 0");
  EXPECT_TRUE(error.contains("トランザクションはエラーで中断")) << error.toStdString();
  EXPECT_TRUE(error.endsWith("ERROR: division by zero")) << error.toStdString();
  EXPECT_EQ(sessionState(form), "idle in transaction (aborted)");
  EXPECT_EQ(transactionStart(form), began);
  runAnswered(window, "rollback to savepoint b");
  EXPECT_EQ(seen(form, "select string_agg(a::text, ',' order by a) from t"), "1,2");
  runAnswered(window, "commit");
  EXPECT_EQ(scalar("SELECT string_agg(a::text, ',' ORDER BY a) FROM t"), "1,2");
}

// What the guard costs a long held transaction, counted on the server (its subtransaction cache,
// which overflows past 64 and then slows every other session's snapshots): a statement that only
// reads costs nothing, one that fails gives its guard back, and one that writes keeps exactly one
// subtransaction of its own, as any way of taking back one statement alone must. No guard stays
// behind, whatever the user's own savepoints do.
TEST_F(ConnectionState, TheGuardCostsOneSubtransactionPerWritingStatementAndNoMore) {
  if (serverVersionNum() < 160000)
    GTEST_SKIP() << "the backend's subtransaction count came with 16";
  TfrmObject* held = connectWith(false);
  TfrmSQL* window = sqlwindow::Open(held);
  const auto count = [&] {
    return scalar(
        "SELECT subxact_count || CASE WHEN subxact_overflowed THEN ' overflowed' ELSE '' END FROM"
        " pg_catalog.pg_stat_get_backend_subxact((SELECT b FROM"
        " pg_catalog.pg_stat_get_backend_idset() b WHERE"
        " pg_catalog.pg_stat_get_backend_pid(b) = " +
        std::to_string(held->MYSID) + "))");
  };
  for (int i = 0; i < 30; ++i) {
    sqlwindow::Run(window, "select count(*) from t");
    EXPECT_TRUE(runAnswered(window, "insert into t values (1/0)").startsWith("ERROR"));
    runAnswered(window, "savepoint mine");
    runAnswered(window, "release savepoint mine");
  }
  EXPECT_EQ(count(), "0");
  for (int i = 0; i < 20; ++i) runAnswered(window, "insert into t values (1)");
  EXPECT_EQ(count(), "20");
  runAnswered(window, "rollback");
}

// A snapshot is exported and imported where the server allows it: at the top of the user's
// transaction, before its first query.
TEST_F(ConnectionState, SnapshotsAreExportedAndImportedAtTheTopOfTheUsersTransaction) {
  // Without automatic commit the user's first statement begins the transaction: the program's
  // reads of the log-on took no snapshot in it.
  TfrmObject* exporter = connectWith(false);
  TfrmSQL* window = sqlwindow::Open(exporter);
  runAnswered(window, "set transaction isolation level repeatable read");
  sqlwindow::Run(window, "select pg_export_snapshot() as snap");
  const QStringList exported = sqlwindow::Values(window->fraData);
  ASSERT_EQ(exported.size(), 1);
  ASSERT_FALSE(exported[0].isEmpty());
  sql("INSERT INTO t VALUES (5)");

  TfrmObject* importer = connectWith(false);
  TfrmSQL* other = sqlwindow::Open(importer);
  runAnswered(other, "set transaction isolation level repeatable read");
  EXPECT_EQ(runAnswered(other, "set transaction snapshot '" + exported[0] + "'"),
            " SQLを実行しました。\r\n(対象：0 レコード )");
  // The imported snapshot does not see the row committed after it was taken.
  EXPECT_EQ(seen(importer, "select count(*) from t"), "0");
  EXPECT_EQ(scalar("SELECT count(*) FROM t"), "1");
}

// With automatic commit off, a COMMIT, END, ROLLBACK or ABORT typed in the SQL window ends the
// transaction the user held, and nothing begins until the user's next statement, which is held
// again, as after the main window's commit.
TEST_F(ConnectionState, ATypedEndOfTransactionEndsItUntilTheNextStatement) {
  TfrmObject* held = connectWith(false);
  TfrmSQL* window = sqlwindow::Open(held);
  struct Case {
    const char* end;
    const char* committed;
  };
  const Case cases[] = {
      {"commit", "1"},
      {"end", "2"},
      {"rollback", "2"},
      {"abort", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    runAnswered(window, "insert into t values (1)");
    runAnswered(window, c.end);
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), c.committed);
    EXPECT_FALSE(held->dbsMain->InTransaction());
    EXPECT_EQ(sessionState(held), "idle");
    // What follows is held again: not committed at once.
    runAnswered(window, "delete from t");
    EXPECT_TRUE(held->dbsMain->InTransaction());
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), c.committed);
    runAnswered(window, "rollback");
  }
}

// Statements refused inside a transaction block run, while the user holds one, on a side
// connection that acts with the session's role: what the role may not do is refused.
TEST_F(ConnectionState, TheSideConnectionActsWithTheSessionsRole) {
  const QString weak = roleName("weak");
  const PgConn& admin = adminSession();
  admin.exec("GRANT " + weak.toStdString() + " TO CURRENT_USER");
  const std::string victim = db->name() + "_victim";
  admin.exec("DROP DATABASE IF EXISTS " + victim);
  admin.exec("CREATE DATABASE " + victim);
  struct Case {
    const char* what;
    QString become;
  };
  const Case cases[] = {
      {"set role", "set role " + weak},
      {"set session authorization", "set session authorization " + weak},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TfrmObject* held = connectWith(false);
    TfrmSQL* window = sqlwindow::Open(held);
    runAnswered(window, c.become);
    const QString error = runAnswered(window, QString::fromStdString("drop database " + victim));
    EXPECT_TRUE(error.contains("must be owner")) << error.toStdString();
    EXPECT_EQ(admin.scalar("SELECT count(*) FROM pg_database WHERE datname = '" + victim + "'"),
              "1");
    EXPECT_TRUE(held->dbsMain->InTransaction());
    EXPECT_FALSE(held->dbsMain->TransactionFailed());
  }
  dropDatabase(admin, victim);
}

// A statement on the side connection that waits for the user's own transaction would wait for
// ever: the main window says so, and Esc cancels it; the user's transaction stays as it was.
TEST_F(ConnectionState, TheSideConnectionSaysWhenItWaitsForTheUsersTransactionAndEscEndsIt) {
  TfrmObject* held = connectWith(false);
  TfrmSQL* window = sqlwindow::Open(held);
  runAnswered(window, "insert into t values (1)");
  QString waiting;
  QTimer watch;
  watch.setInterval(50);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const QString text = main->MessagePanel()->Text();
    if (waiting.isEmpty() && text.contains("トランザクションの終了を待っています")) {
      waiting = text;
      QCoreApplication::postEvent(window->txtSQL,
                                  new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    }
  });
  watch.start();
  QElapsedTimer timer;
  timer.start();
  const QString error = runAnswered(window, "create index concurrently t_a on t (a)");
  watch.stop();
  EXPECT_LT(timer.elapsed(), 30000);
  EXPECT_FALSE(waiting.isEmpty());
  EXPECT_EQ(error, "処理を中断しました。");
  EXPECT_EQ(seen(held, "select count(*) from t"), "1");
  // A cancelled concurrent build leaves its index behind as invalid, never in use.
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_index i"
                   " ON i.indexrelid = c.oid WHERE c.relname = 't_a' AND i.indisvalid"),
            "0");
}

// More statements the server refuses in a transaction block run on the side connection, and
// those it refuses for the session itself are refused without harm to the transaction.
TEST_F(ConnectionState, MoreRefusedStatementsRunOnTheSideConnection) {
  sql("CREATE TABLE parted (k int) PARTITION BY RANGE (k);"
      "CREATE TABLE parted_1 PARTITION OF parted FOR VALUES FROM (0) TO (10);"
      "CREATE INDEX parted_k ON parted (k)");
  TfrmObject* held = connectWith(false);
  TfrmSQL* window = sqlwindow::Open(held);
  runAnswered(window, "insert into t values (1)");
  struct Case {
    const char* text;
    int major;  // the first server major that has it
    bool succeeds;
  };
  const Case cases[] = {
      {"cluster", 12, true},
      {"reindex table parted", 14, true},
      {"alter table parted detach partition parted_1 concurrently", 14, true},
      {"commit prepared 'nosuch'", 12, false},
      {"discard all", 12, false},
  };
  for (const Case& c : cases) {
    if (serverMajor() < c.major) continue;
    SCOPED_TRACE(c.text);
    const QString answer = runAnswered(window, c.text);
    EXPECT_EQ(answer.startsWith(" SQLを実行しました。"), c.succeeds) << answer.toStdString();
    EXPECT_TRUE(held->dbsMain->InTransaction());
    EXPECT_FALSE(held->dbsMain->TransactionFailed());
    EXPECT_EQ(seen(held, "select count(*) from t"), "1");
  }
  if (serverMajor() >= 14) {
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_inherits WHERE inhparent = 'parted'::regclass"), "0");
  }
}

// Without automatic commit, browsing (the tree, the table editor's data page read and read again,
// its definition page) runs outside any transaction: the session stays idle and holds no lock on
// the table, and another session's ALTER TABLE goes through at once. The user's first edit begins
// the transaction, which the connection's task button shows until the main window's commit ends
// it.
TEST_F(ConnectionState, BrowsingHoldsNoLocksAndTheTaskButtonShowsTheUsersTransaction) {
  RegisterTableEditors();
  TfrmObject* form = connectWith(false);
  const auto server = [&] {
    return scalar(
        "SELECT a.state || ',' || (a.xact_start IS NOT NULL) || ',' ||"
        " (SELECT count(*) FROM pg_catalog.pg_locks l WHERE l.pid = a.pid"
        "  AND l.relation = 'big'::regclass)"
        " FROM pg_catalog.pg_stat_activity a WHERE a.pid = " +
        std::to_string(form->MYSID));
  };
  // The task button shows the transaction once the access layer's word of it has arrived.
  const auto signShows = [&](bool open) {
    const auto shows = [&] {
      return form->TaskButton()->text().startsWith("●") &&
             form->TaskButton()->toolTip().contains("トランザクション中");
    };
    return QTest::qWaitFor([&] { return shows() == open; }, WaitLimit(5000));
  };
  const auto openData = [&] {
    return qobject_cast<TfrmTable*>(
        form->OpenObject(ot::Table, "public", "big", omData, false, 1000, -1, QString()));
  };

  click(form, tablesNode(form));
  settle();
  QPointer<TfrmTable> table = openData();
  ASSERT_FALSE(table.isNull());
  ASSERT_TRUE(table->fraDataPage->fraData->qryData->Active());
  table->fraDataPage->btnExec->click();
  settle();
  table->pagObject->setCurrentIndex(0);
  settle();
  EXPECT_EQ(server(), "idle,false,0");
  EXPECT_TRUE(signShows(false));
  {
    // Bounded only for the failure's sake: nothing holds the table.
    PgConn other(db->connInfo());
    other.exec("SET lock_timeout = '30s'");
    other.exec("ALTER TABLE big ADD COLUMN added int");
  }
  table->Close();
  settle();

  table = openData();
  ASSERT_FALSE(table.isNull());
  TFDQuery* rows = table->fraDataPage->fraData->qryData;
  ASSERT_TRUE(rows->Active());
  rows->Edit();
  rows->FieldByName("v")->SetAsString("edited");
  rows->Post();
  EXPECT_TRUE(server().startsWith("idle in transaction,true,")) << server().toStdString();
  EXPECT_TRUE(signShows(true));
  table->Close();
  settle();

  main->SelectDBForm(form);
  main->actDBCommit->trigger();
  EXPECT_EQ(server(), "idle,false,0");
  EXPECT_TRUE(signShows(false));
  EXPECT_EQ(scalar("SELECT count(*) FROM big WHERE v = 'edited'"), "1");
}

// The SQL window's statement runs on a job's thread, whose word that it began the transaction
// reaches the window queued. An end of the transaction run on the window's own thread before that
// word arrived (the switch of automatic commit, the main window's commit) told its own word at
// once: the late one must not turn the sign back to an open transaction the server no longer has.
TEST_F(ConnectionState, AJobsLateWordLeavesTheSignAsTheServerIs) {
  TfrmObject* form = connectWith(false);
  TfrmSQL* window = sqlwindow::Open(form);
  for (const QString& end : {QStringLiteral("COMMIT"), QStringLiteral("ROLLBACK")}) {
    sqlwindow::Run(window, "select 1 as one");
    ASSERT_TRUE(form->dbsMain->InTransaction());
    // Nothing between: the job's word is still on its way.
    form->ExecuteSQL(end);
    ASSERT_FALSE(form->dbsMain->InTransaction());
    settle();
    EXPECT_FALSE(form->TaskButton()->text().startsWith("●")) << end.toStdString();
    EXPECT_FALSE(form->TaskButton()->toolTip().contains("トランザクション中")) << end.toStdString();
    // And the next statement's transaction shows again.
    sqlwindow::Run(window, "select 2 as two");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->TaskButton()->text().startsWith("●"); },
                                WaitLimit(5000)))
        << end.toStdString();
    form->ExecuteSQL(QStringLiteral("ROLLBACK"));
    settle();
  }
}

// After the user's rollback the grids whose edits it took back read their rows again: they show
// what the server holds, and the same record can be changed again, whichever way the rollback
// came (the main window's command, a ROLLBACK typed in another SQL window) and whichever grid was
// edited (the SQL window's, the table editor's data page).
TEST_F(ConnectionState, AfterARollbackTheGridsShowWhatTheServerHolds) {
  RegisterTableEditors();
  TfrmObject* form = connectWith(false);
  TfrmSQL* other = sqlwindow::Open(form);
  QPointer<TfrmSQL> sqlWindow;
  QPointer<TfrmTable> table;
  // The grid of the case, open on the first rows of big.
  const std::function<TFDQuery*()> grids[] = {
      [&]() -> TFDQuery* {
        sqlWindow = sqlwindow::Open(form);
        sqlWindow->fraData->btnUpdate->setChecked(true);
        sqlwindow::Run(sqlWindow, "select id, v from big where id <= 5 order by id");
        return sqlWindow->fraData->qryData;
      },
      [&]() -> TFDQuery* {
        table = qobject_cast<TfrmTable*>(
            form->OpenObject(ot::Table, "public", "big", omData, false, 1000, -1, QString()));
        return table ? table->fraDataPage->fraData->qryData : nullptr;
      },
  };
  const std::function<void()> rollbacks[] = {
      [&] {
        main->SelectDBForm(form);
        main->actDBRollback->trigger();
      },
      [&] { runAnswered(other, "rollback"); },
  };
  // The value the grid shows for big's row 1.
  const auto shown = [](TFDQuery* q) {
    for (q->First(); !q->Eof(); q->Next())
      if (q->FieldByName("id")->AsString() == "1") return q->FieldByName("v")->AsString();
    return QStringLiteral("<no row 1>");
  };
  const auto change = [](TFDQuery* q, const QString& value) {
    for (q->First(); !q->Eof() && q->FieldByName("id")->AsString() != "1";) q->Next();
    q->Edit();
    q->FieldByName("v")->SetAsString(value);
    q->Post();
  };
  for (int grid = 0; grid < 2; ++grid) {
    for (int way = 0; way < 2; ++way) {
      SCOPED_TRACE(std::string(grid ? "data page" : "SQL window") + ", rollback by " +
                   (way ? "a typed ROLLBACK" : "the main window"));
      TFDQuery* q = grids[grid]();
      ASSERT_NE(q, nullptr);
      ASSERT_TRUE(q->Active());
      change(q, "pending");
      ASSERT_EQ(seen(form, "select v from big where id = 1"), "pending");
      rollbacks[way]();
      settle();
      EXPECT_EQ(seen(form, "select v from big where id = 1"), "v1");
      EXPECT_EQ(shown(q), "v1");
      EXPECT_NO_THROW(change(q, "again"));
      EXPECT_EQ(seen(form, "select v from big where id = 1"), "again");
      runAnswered(other, "rollback");
      settle();
      if (sqlWindow) sqlWindow->Close();
      if (table) table->Close();
      settle();
    }
  }
  EXPECT_EQ(scalar("SELECT v FROM big WHERE id = 1"), "v1");
}

}  // namespace
}  // namespace tvxtest
