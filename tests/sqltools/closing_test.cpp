// Closing never drops pending work: whichever way a connection goes (the exit of the program, the
// log-off, the close box of its window), changes its transaction holds are asked about first,
// naming the connection, and the answer is what the server ends up with. What holds changes is
// the server's word (a transaction id given, judged here from another session), unless only
// statements that failed or were cancelled wrote: what they did went back, and nothing is asked.
#include "connection_state_fixture.h"
#include "controls/qodbgrid.h"
#include "controls/qostsbar.h"
#include "editors/tables/entrypoints.h"
#include "editors/tables/ftable.h"
#include "editors/tables/qodatapage.h"
#include "services/qosub_objtype.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace tvxtest {
namespace {

class ClosingWithPendingWork : public ConnectionState {
 protected:
  void SetUp() override {
    ConnectionState::SetUp();
    if (HasFailure()) return;
    RegisterTableEditors();
    sql("CREATE TABLE towns (id int PRIMARY KEY, name text);"
        "INSERT INTO towns SELECT g, 'town ' || g FROM generate_series(1, 10) g");
  }

  // The name of town 1 as every other session sees it.
  QString committedName() const { return scalar("SELECT name FROM towns WHERE id = 1"); }
  bool listed(TfrmObject* form) const {
    for (int i = 0; i < main->cmbDBName->count(); ++i)
      if (main->DBFormAt(i) == form) return true;
    return false;
  }

  // Renames town 1 the ways a user does: in the SQL window, or as a row posted on the table
  // editor's data page.
  static void renameInSQLWindow(TfrmObject* form) {
    runAnswered(sqlwindow::Open(form), "update towns set name = 'renamed' where id = 1");
  }
  static void renameOnDataPage(TfrmObject* form) {
    auto* table = qobject_cast<TfrmTable*>(
        form->OpenObject(ot::Table, "public", "towns", omData, false, 1000, -1, QString()));
    ASSERT_NE(table, nullptr);
    TFDQuery* rows = table->fraDataPage->fraData->qryData;
    ASSERT_TRUE(rows->Active());
    // Town 1, wherever the heap put it.
    for (rows->First(); !rows->Eof() && rows->FieldByName("id")->AsString() != "1";) rows->Next();
    ASSERT_FALSE(rows->Eof());
    rows->Edit();
    rows->FieldByName("name")->SetAsString("renamed");
    rows->Post();
  }

  // Town 2 renamed by a statement that, having written, sleeps: in a new SQL window of Form the
  // user presses Esc once the server runs it and the window offers Esc.
  void cancelledUpdate(TfrmObject* form) {
    TfrmSQL* window = sqlwindow::Open(form);
    bool pressed = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (pressed || !main->MessagePanel()->Text().contains("[ESC]")) return;
      if (scalar("SELECT wait_event FROM pg_catalog.pg_stat_activity WHERE pid = " +
                 std::to_string(form->MYSID)) != "PgSleep")
        return;
      pressed = true;
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window->txtSQL;
      QCoreApplication::postEvent(target,
                                  new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    watch.start();
    const QString said = runAnswered(
        window,
        "update towns set name = 'cancelled' where id = 2 returning pg_catalog.pg_sleep(60)");
    EXPECT_TRUE(pressed);
    EXPECT_EQ(said, "処理を中断しました。");
  }
  // The same statement, run out of its time after the user's own setting.
  static void timedOutUpdate(TfrmObject* form) {
    TfrmSQL* window = sqlwindow::Open(form);
    runAnswered(window, "set statement_timeout = '300ms'");
    EXPECT_EQ(runAnswered(window,
                          "update towns set name = 'cancelled' where id = 2"
                          " returning pg_catalog.pg_sleep(5)"),
              "ERROR: canceling statement due to statement timeout");
    runAnswered(window, "reset statement_timeout");
  }
};

// The log-off and the window's close box: with changes the question names the connection; yes
// commits them, no rolls them back and the window goes, cancel keeps the window with the changes
// still pending on the server. A transaction that only read asks nothing.
TEST_F(ClosingWithPendingWork, TheLogOffAndTheCloseBoxAskAboutTheChangesTheServerHolds) {
  struct Case {
    const char* what;
    bool held;  // automatic commit off: the session is one transaction
    std::function<void(TfrmObject*)> change;
    std::function<void(TfrmMain*, TfrmObject*)> close;
    int answer;  // 0: nothing is to be asked
    const char* name;
    bool open;
    int major = 12;  // the first server major whose server can tell
  };
  const auto logOff = [](TfrmMain* main, TfrmObject* form) {
    main->SelectDBForm(form);
    main->actDBLogoff->trigger();
  };
  const auto closeBox = [](TfrmMain*, TfrmObject* form) { form->MdiWindow()->close(); };
  const auto select = [](TfrmObject* form) {
    sqlwindow::Run(sqlwindow::Open(form), "select name from towns where id = 1");
  };
  const auto cancelled = [this](TfrmObject* form) { cancelledUpdate(form); };
  const auto selectThenCancelled = [&](TfrmObject* form) {
    select(form);
    cancelledUpdate(form);
  };
  const auto renameThenCancelled = [&](TfrmObject* form) {
    renameInSQLWindow(form);
    cancelledUpdate(form);
  };
  const auto begunByHand = [](TfrmObject* form) {
    TfrmSQL* window = sqlwindow::Open(form);
    runAnswered(window, "begin");
    runAnswered(window, "update towns set name = 'renamed' where id = 1");
  };
  const Case cases[] = {
      {"log-off after an update, cancel", true, renameInSQLWindow, logOff, IDCANCEL, "town 1",
       true},
      {"log-off after an update, commit", true, renameInSQLWindow, logOff, IDYES, "renamed", false},
      {"close box after a posted row, roll back", true, renameOnDataPage, closeBox, IDNO, "town 1",
       false},
      {"close box after a posted row, commit", true, renameOnDataPage, closeBox, IDYES, "renamed",
       false},
      {"automatic commit, a transaction begun by hand, commit", false, begunByHand, logOff, IDYES,
       "renamed", false},
      {"log-off after a select only", true, select, logOff, 0, "town 1", false},
      {"log-off after an update the user cancelled", true, cancelled, logOff, 0, "town 1", false},
      {"close box after an update that ran out of time", true, timedOutUpdate, closeBox, 0,
       "town 1", false},
      {"close box after a select and an update the user cancelled", true, selectThenCancelled,
       closeBox, 0, "town 1", false, 16},
      {"log-off after an update and one the user cancelled, roll back", true, renameThenCancelled,
       logOff, IDNO, "town 1", false},
  };
  for (const Case& c : cases) {
    if (serverMajor() < c.major) continue;
    SCOPED_TRACE(c.what);
    sql("UPDATE towns SET name = 'town 1' WHERE id = 1");
    QPointer<TfrmObject> form = connectWith(!c.held);
    const QString connection = form->ConnectionText();
    c.change(form);
    ASSERT_EQ(committedName(), "town 1");
    if (c.answer) ASSERT_TRUE(holdsChanges(form));
    {
      ScriptedPrompts prompts;
      if (c.answer) prompts.answer(c.answer);
      c.close(main.get(), form);
      settle();
      ASSERT_EQ(prompts.count(), c.answer ? 1 : 0)
          << (prompts.count() ? describe(prompts.asked()[0]) : "");
      if (c.answer) {
        const TPrompt& asked = prompts.asked()[0];
        EXPECT_TRUE(asked.Text.contains(connection)) << describe(asked);
        EXPECT_TRUE(asked.Text.contains("コミットしていない変更")) << describe(asked);
        EXPECT_EQ(asked.Buttons, (QList<int>{IDYES, IDNO, IDCANCEL})) << describe(asked);
      }
    }
    EXPECT_EQ(committedName(), c.name);
    EXPECT_EQ(scalar("SELECT name FROM towns WHERE id = 2"), "town 2");
    EXPECT_EQ(!form.isNull() && listed(form), c.open);
    if (c.open) {
      // Kept as it was: the change is still the window's, pending on the server.
      EXPECT_TRUE(holdsChanges(form));
      ScriptedPrompts rollBack;
      rollBack.answer(IDNO);
      form->MdiWindow()->close();
      settle();
      EXPECT_TRUE(form.isNull());
    }
    for (QMdiSubWindow* sub : main->MdiArea()->subWindowList()) sub->close();
    settle();
  }
}

// ファイル→終了 with an update pending: the exit asks once every window has agreed; cancel keeps
// the program and the change, a second exit asks again and commits.
TEST_F(ClosingWithPendingWork, TheExitAsksBeforeItRollsBack) {
  QPointer<TfrmObject> form = connectWith(false);
  QPointer<TfrmObject> reading = connectWith(false);
  sqlwindow::Run(sqlwindow::Open(reading), "select count(*) from towns");
  renameOnDataPage(form);
  {
    ScriptedPrompts prompts;
    prompts.answer(IDCANCEL);
    main->actFileExit->trigger();
    settle();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_TRUE(prompts.asked()[0].Text.contains(form->ConnectionText()))
        << describe(prompts.asked()[0]);
  }
  EXPECT_TRUE(main->isVisible());
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(holdsChanges(form));
  EXPECT_EQ(committedName(), "town 1");
  {
    // Only the connection with changes is asked about.
    ScriptedPrompts prompts;
    prompts.answer(IDYES);
    main->actFileExit->trigger();
    settle();
    EXPECT_EQ(prompts.count(), 1);
  }
  EXPECT_FALSE(main->isVisible());
  EXPECT_EQ(committedName(), "renamed");
}

}  // namespace
}  // namespace tvxtest
