// Every window with automatic commit on and off: what another session sees of the work done
// (committed at once, or held until the user commits, in the transaction the user's first work
// began), that the server's live state is read afresh on every refresh, and that after any failure
// the connection still runs statements and the work pending on it is still there.
#include "admin/fanalyze.h"
#include "admin/fdb.h"
#include "admin/flock.h"
#include "admin/fperform.h"
#include "admin/fsession.h"
#include "admin_fixture.h"
#include "controls/qodbgrid.h"
#include "controls/qostdctl.h"
#include "editors/objects/entrypoints.h"
#include "editors/objects/fschema.h"
#include "editors/tables/entrypoints.h"
#include "platform/db/datasource.h"
#include "platform/exceptions.h"
#include "platform/ui/messagebox.h"
#include "workspace/fddlexec.h"
#include "workspace/object_actions_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <map>

namespace tvxtest {
namespace {

class HeldTransaction : public ObjectActionsTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ObjectActionsTest::SetUp();
    if (HasFailure()) return;
    // The real editors write the scripts the pastes run.
    RegisterTableEditors();
    RegisterObjectEditors();
    AppOption.KeepAliveInterval = 0;
    AppOption.ShowDDL = false;
    AppOption.CloseDDL = true;
    AppOption.UseLowerName = false;
    AppOption.UpdateToCommit = GetParam();
    observer().exec(R"SQL(
      CREATE TABLE app.pending (who text DEFAULT current_user, n int);
      GRANT USAGE ON SCHEMA app TO tvx_alice;
      GRANT ALL ON app.pending TO tvx_alice;
      CREATE INDEX lines_id_idx ON app.lines (id);
      INSERT INTO app.orders SELECT g, g * 1.5 FROM generate_series(1, 50) g;
      INSERT INTO app.lines SELECT g FROM generate_series(1, 50) g;
    )SQL");
    connectAndListAll();
    addPendingWork(form);
  }

  bool autoCommit() const { return GetParam(); }

  // A connection window of the login role tvx_alice, who is no superuser.
  TfrmObject* connectAlice() {
    auto* alice =
        new TfrmObject(main.get(), host(), port(), database(), "app", "tvx_alice", "alice_pw");
    addPendingWork(alice);
    return alice;
  }

  // Work of the window's user: a row of app.pending, committed or held as the option says.
  void addPendingWork(TfrmObject* window) {
    window->ExecuteSQL("INSERT INTO app.pending (n) VALUES (1)");
    ++pending_[window];
  }

  // The connection still runs statements, its work is all there, and another session sees that
  // work exactly when automatic commit is on.
  void expectIntact(TfrmObject* window, const char* where) {
    SCOPED_TRACE(where);
    ASSERT_TRUE(window->dbsMain->Connected());
    EXPECT_FALSE(window->dbsMain->TransactionFailed());
    EXPECT_EQ(window->dbsMain->InTransaction(), !autoCommit());
    TFDQuery* own =
        window->OpenSQL("SELECT count(*), current_user FROM app.pending WHERE who = current_user");
    const int rows = own->Fields()[0]->AsInteger();
    const std::string who = own->Fields()[1]->AsString().toStdString();
    own->Close();
    EXPECT_EQ(rows, pending_[window]);
    EXPECT_EQ(observer().scalar("SELECT count(*) FROM app.pending WHERE who = '" + who + "'"),
              std::to_string(autoCommit() ? pending_[window] : 0));
  }

  // What another session sees: a committed change always, a held one never.
  void expectSeenByOthers(const std::string& query, const std::string& committed,
                          const std::string& before) {
    EXPECT_EQ(observer().scalar(query), autoCommit() ? committed : before) << query;
  }

  // Closes the execution window a failed statement leaves open, confirming the stop.
  void closeFailedLogs(QTimer& closer, int& failures) {
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&failures, this] {
      for (auto* log : main->findChildren<TfrmDDLExec*>())
        if (log->isVisible() && log->ErrorCount() > 0) {
          ++failures;
          ScriptedPrompts stop;
          stop.answer(IDYES);  // "処理を中断しますか？"
          log->close();
        }
    });
    closer.start();
  }

  static TqoListItem* rowOf(const TqoListView* list, const QString& caption) {
    for (int i = 0; i < list->ItemCount(); ++i)
      if (list->Item(i)->Caption() == caption) return list->Item(i);
    return nullptr;
  }

  std::map<TfrmObject*, int> pending_;
};

INSTANTIATE_TEST_SUITE_P(AutomaticCommit, HeldTransaction, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "On" : "Off";
                         });

TEST_P(HeldTransaction, SessionsAreReadAfreshAndARefusedEndSpoilsNothing) {
  auto* window = static_cast<TfrmSession*>(TfrmSession::Create(form));
  auto later = std::make_unique<PgConn>(db->connInfo() + " application_name=tvx_later");
  const QString pid = QString::fromStdString(later->scalar("SELECT pg_backend_pid()"));
  EXPECT_EQ(rowOf(window->lstSession, pid), nullptr);
  window->actRefresh->trigger();
  EXPECT_NE(rowOf(window->lstSession, pid), nullptr);
  later.reset();  // the session ends
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return window->actRefresh->trigger(), rowOf(window->lstSession, pid) == nullptr; },
      20000));
  expectIntact(form, "after the refreshes");

  // Ending the superuser's session is refused to alice; her connection goes on.
  TfrmObject* alice = connectAlice();
  auto* hers = static_cast<TfrmSession*>(TfrmSession::Create(alice));
  TqoListItem* target = rowOf(hers->lstSession, QString::number(form->MYSID));
  ASSERT_NE(target, nullptr);
  target->SetSelected(true);
  // The session is one of the program's own: with its work held the question asks whether to
  // commit it first, and "no" ends the session without committing (the end is refused anyway).
  ScriptedPrompts prompts;
  prompts.answer(autoCommit() ? IDYES : IDNO).answer(IDOK);
  hers->actKill->trigger();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[1].Text, "切断に失敗しました。");
  EXPECT_EQ(alice->MYSID, alice->dbsMain->BackendPID());  // read again after the failure
  EXPECT_NE(rowOf(hers->lstSession, QString::number(alice->MYSID)), nullptr);
  expectIntact(alice, "after the refused end");
  expectIntact(form, "the other connection");
}

TEST_P(HeldTransaction, LocksAreReadAfresh) {
  auto* window = static_cast<TfrmLock*>(TfrmLock::Create(form));
  auto holder = std::make_unique<PgConn>(db->connInfo() + " application_name=tvx_holder");
  const QString pid = QString::fromStdString(holder->scalar("SELECT pg_backend_pid()"));
  holder->exec("BEGIN; LOCK TABLE app.lines IN ACCESS EXCLUSIVE MODE");
  window->actRefresh->trigger();
  const TqoListItem* lock = nullptr;
  for (int i = 0; i < window->lstLock->ItemCount(); ++i) {
    const TqoListItem* row = window->lstLock->Item(i);
    if (row->Caption() == pid && row->SubItem(3) == "lines") lock = row;
  }
  ASSERT_NE(lock, nullptr);
  // The session's facts come from the activity of now, not of the transaction's first read.
  EXPECT_EQ(lock->SubItem(1), user());
  EXPECT_TRUE(lock->SubItem(8).contains("LOCK TABLE")) << lock->SubItem(8).toStdString();
  EXPECT_TRUE(QRegularExpression(R"(^\d\d:\d\d:\d\d\.\d{3}$)").match(lock->SubItem(7)).hasMatch())
      << lock->SubItem(7).toStdString();
  holder->exec("COMMIT");
  window->actRefresh->trigger();
  for (int i = 0; i < window->lstLock->ItemCount(); ++i)
    EXPECT_NE(window->lstLock->Item(i)->SubItem(3), "lines");
  expectIntact(form, "after the refreshes");
}

TEST_P(HeldTransaction, StatisticsAreReadAfreshAndSnapshotsDiffer) {
  auto* window = static_cast<TfrmPerform*>(TfrmPerform::Create(form));
  const auto commits = [&](int column) {
    for (int i = 0; i < window->lstDbStat->ItemCount(); ++i)
      if (window->lstDbStat->Item(i)->SubItem(0) == "xact_commit")
        return window->lstDbStat->Item(i)->SubItem(column - 1).toLongLong();
    ADD_FAILURE() << "no row xact_commit";
    return -1LL;
  };
  // Another session commits and ends, which hands its counts to the server's statistics.
  const auto commitElsewhere = [&] {
    PgConn other = db->connect();
    for (int i = 0; i < 5; ++i) other.exec("SELECT 1");
  };
  window->SaveExecute(true);
  // The snapshot as saved, beside what the window read again after it: a backend's counts reach
  // the server's statistics when it flushes them, which may fall between the two reads.
  const qint64 saved = commits(3);
  const qint64 shown = commits(2);
  ASSERT_LE(saved, shown);
  commitElsewhere();
  // The others' counts reach the server within a second or two; a stale read would show them
  // only when the server renews a long-held snapshot on its own, a minute later.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return window->actRefresh->trigger(), commits(2) > shown; }, 15000));
  window->SaveExecute(true);
  // The two snapshots, newest first, hold the values of their moments.
  ASSERT_EQ(window->lstDbStat->ColumnCount(), 5);
  EXPECT_GT(commits(3), commits(4));
  EXPECT_EQ(commits(4), saved);
  expectIntact(form, "after the refreshes");
}

TEST_P(HeldTransaction, ServerSettingFailuresSpoilNothing) {
  TfrmObject* alice = connectAlice();
  auto* window = static_cast<TfrmDB*>(TfrmDB::Create(alice));
  window->pagDB->setCurrentWidget(window->tabParam);
  const auto select = [&](const QString& name) {
    for (int i = 0; i < window->lstParameter->ItemCount(); ++i)
      if (window->lstParameter->Item(i)->SubItem(0) == name) {
        window->lstParameter->clearSelection();
        window->lstParameter->Item(i)->SetSelected(true);
        return;
      }
    FAIL() << "no parameter " << name.toStdString();
  };
  // The two runs of this test may run at once and each grants and revokes server-wide rights on
  // its parameter: each takes its own.
  const std::string parameter = autoCommit() ? "log_autovacuum_min_duration" : "checkpoint_warning";
  const auto restore = qScopeGuard([&] {
    const PgConn& admin = adminSession();
    if (serverMajor() >= 15)
      admin.exec("REVOKE ALTER SYSTEM ON PARAMETER " + parameter + " FROM tvx_alice");
    admin.exec("ALTER SYSTEM RESET " + parameter);
    admin.exec("SELECT pg_reload_conf()");
  });

  struct Step {
    const char* what;
    std::function<void()> act;
    const char* error;
  };
  const Step steps[] = {
      {"a value the parameter refuses",
       [&] {
         select("work_mem");
         ScriptedPrompts prompts;
         prompts.answerInput(IDOK, "plenty").answer(IDOK);
         window->actChangeParam->trigger();
         ASSERT_EQ(prompts.count(), 2);
         EXPECT_TRUE(prompts.asked()[1].Text.contains("invalid value"))
             << describe(prompts.asked()[1]);
       },
       nullptr},
      {"the file tab, which only a superuser may read",
       [&] {
         ScriptedPrompts prompts;
         prompts.answer(IDOK);
         window->pagDB->setCurrentWidget(window->tabAutoConf);
         ASSERT_EQ(prompts.count(), 1);
         EXPECT_TRUE(prompts.asked()[0].Text.contains("permission denied"))
             << describe(prompts.asked()[0]);
         window->pagDB->setCurrentWidget(window->tabParam);
       },
       nullptr},
      {"a server-wide change she may not make",
       [&] {
         select(QString::fromStdString(parameter));
         ScriptedPrompts prompts;
         prompts.answerInput(IDOK, "1s").answer(IDOK);
         window->actAlterSystem->trigger();
         ASSERT_EQ(prompts.count(), 2);
         EXPECT_EQ(prompts.asked()[1].Icon, TPromptIcon::Error);
       },
       nullptr},
      {"a change she may make, whose reload she may not run",
       [&] {
         // Privileges on parameters came with PostgreSQL 15.
         if (serverMajor() < 15) return;
         adminSession().exec("GRANT ALTER SYSTEM ON PARAMETER " + parameter + " TO tvx_alice");
         select(QString::fromStdString(parameter));
         ScriptedPrompts prompts;
         prompts.answerInput(IDOK, "1s").answer(IDOK);
         window->actAlterSystem->trigger();
         ASSERT_EQ(prompts.count(), 2);
         EXPECT_TRUE(prompts.asked()[1].Text.contains("pg_reload_conf"))
             << describe(prompts.asked()[1]);
       },
       nullptr},
  };
  for (const Step& step : steps) {
    step.act();
    expectIntact(alice, step.what);
  }
}

TEST_P(HeldTransaction, AnalyzeIsHeldOrCommittedAndAFailureSpoilsNothing) {
  const std::string stats =
      "SELECT count(*) FROM pg_stats WHERE schemaname = 'app' AND "
      "tablename = 'orders'";
  selectRows({{"orders", ot::Table}});
  TfrmAnalyze window(form);
  window.Prepare("app", "orders");
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  window.btnOkClick();
  EXPECT_EQ(prompts.asked().back().Text, "統計情報の収集が完了しました。");
  expectSeenByOthers(stats, "2", "0");

  window.cmbTableName->setCurrentIndex(window.cmbTableName->findText("lines"));
  window.chkColumn->click();
  ASSERT_GT(window.lstColumn->ItemCount(), 0);
  window.lstColumn->Item(0)->SetChecked(true);
  observer().exec("ALTER TABLE app.lines RENAME COLUMN id TO ident");
  prompts.answer(IDOK);
  EXPECT_THROW(window.btnOkClick(), EAbort);
  EXPECT_TRUE(prompts.asked().back().Text.startsWith("統計情報の集計に失敗しました。"));
  expectIntact(form, "after the failed ANALYZE");
}

TEST_P(HeldTransaction, PastesAndRebuildsAreHeldOrCommittedAndFailuresSpoilNothing) {
  QTimer closer;
  int failedLogs = 0;
  closeFailedLogs(closer, failedLogs);

  ASSERT_NO_FATAL_FAILURE(selectRows({{"lines", ot::Table}}));
  form->actCopy->trigger();
  {
    ScriptedPrompts prompts;
    prompts.answerInput(IDOK, "lines_copy", {false, false});
    form->actPaste->trigger();
  }
  EXPECT_EQ(failedLogs, 0);
  expectSeenByOthers("SELECT to_regclass('app.lines_copy') IS NOT NULL", "t", "f");
  // Pasted under a name that is taken: the server refuses it.
  {
    ScriptedPrompts prompts;
    prompts.answerInput(IDOK, "orders", {false, false});
    form->actPaste->trigger();
  }
  EXPECT_EQ(failedLogs, 1);
  expectIntact(form, "after the failed paste");

  // Two indexes rebuilt with errors ignored; one has gone meanwhile.
  ASSERT_NO_FATAL_FAILURE(selectRows({{"lines_id_idx", ot::Index}, {"orders_pkey", ot::Index}}));
  const std::string file = "SELECT relfilenode FROM pg_class WHERE relname = 'orders_pkey'";
  const std::string before = observer().scalar(file);
  observer().exec("DROP INDEX app.lines_id_idx");
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES, {true}).answer(IDOK);
    form->actIndexFragment->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_TRUE(prompts.asked()[1].Text.startsWith("再構築に失敗しました。"))
        << describe(prompts.asked()[1]);
    EXPECT_TRUE(prompts.asked()[1].Text.contains("lines_id_idx"));
  }
  TFDQuery* own = form->OpenSQL(QString::fromStdString(file));
  EXPECT_NE(own->Fields()[0]->AsString().toStdString(), before);  // rebuilt on the connection
  own->Close();
  if (autoCommit())
    EXPECT_NE(observer().scalar(file), before);
  else
    EXPECT_EQ(observer().scalar(file), before);
  expectIntact(form, "after the rebuild with a failure");
}

TEST_P(HeldTransaction, GridChangesFollowTheOptionAfterTheUserEndedTheTransaction) {
  // The user ends the transaction as from the SQL window: nothing begins until the grid's change,
  // which, with the option off, begins the next one and waits in it.
  form->ExecuteSQL("COMMIT");
  EXPECT_FALSE(form->dbsMain->InTransaction());
  TFDQuery query;
  query.SetConnection(form->dbsMain);
  query.Open("SELECT id, amount FROM app.orders ORDER BY id");
  TDataSource source;
  source.SetDataSet(&query);
  TqoDBGridV grid;
  grid.SetDataSource(&source);
  grid.resize(400, 300);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  grid.activateWindow();
  grid.setFocus();
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(2, 1).center());
  QTest::keyClicks(QApplication::focusWidget(), "7");
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(query.State(), dsBrowse);
  const std::string amount = "SELECT amount FROM app.orders WHERE id = 1";
  expectSeenByOthers(amount, "7", "1.5");
  EXPECT_EQ(form->dbsMain->InTransaction(), !autoCommit());
  // The main window's commit ends it, and nothing begins after it.
  main->actDBCommit->trigger();
  EXPECT_EQ(observer().scalar(amount), "7");
  EXPECT_FALSE(form->dbsMain->InTransaction());
  grid.SetDataSource(nullptr);
}

TEST_P(HeldTransaction, CompilesAreHeldOrCommittedAndARefusedOneSpoilsNothing) {
  QTimer closer;
  int failedLogs = 0;
  closeFailedLogs(closer, failedLogs);
  const auto compileSchema = [&](const QString& name) {
    QPointer<TfrmSchema> editor = TfrmSchema::Create(form, QString(), omDefine);
    EXPECT_FALSE(editor.isNull());
    if (!editor) return;
    editor->txtName->setText(name);
    editor->cmbOwner->setEditText(user());
    try {
      editor->Compile(nullptr);
    } catch (const EAbort&) {
    }
    editor->SetModified(false);
    editor->Close();
    settle();
  };
  compileSchema("m_new");
  EXPECT_EQ(failedLogs, 0);
  expectSeenByOthers("SELECT count(*) FROM pg_namespace WHERE nspname = 'm_new'", "1", "0");
  compileSchema("app");  // taken
  EXPECT_EQ(failedLogs, 1);
  expectIntact(form, "after the refused compile");
  TFDQuery* own = form->OpenSQL("SELECT count(*) FROM pg_namespace WHERE nspname = 'm_new'");
  EXPECT_EQ(own->Fields()[0]->AsString(), "1");
  own->Close();
}

}  // namespace
}  // namespace tvxtest
