// Closing never drops pending work: whichever way a connection goes (the exit of the program, the
// log-off, the close box of its window), changes its transaction holds are asked about first,
// naming the connection, and the answer is what the server ends up with. What holds changes is
// the server's word (a transaction id given), judged here from another session.
#include "connection_state_fixture.h"
#include "controls/qodbgrid.h"
#include "editors/tables/entrypoints.h"
#include "editors/tables/ftable.h"
#include "editors/tables/qodatapage.h"
#include "services/qosub_objtype.h"

#include <QMdiSubWindow>
#include <QPointer>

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
  };
  const auto logOff = [](TfrmMain* main, TfrmObject* form) {
    main->SelectDBForm(form);
    main->actDBLogoff->trigger();
  };
  const auto closeBox = [](TfrmMain*, TfrmObject* form) { form->MdiWindow()->close(); };
  const auto select = [](TfrmObject* form) {
    sqlwindow::Run(sqlwindow::Open(form), "select name from towns where id = 1");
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sql("UPDATE towns SET name = 'town 1' WHERE id = 1");
    QPointer<TfrmObject> form = connectWith(!c.held);
    const QString connection = form->ConnectionText();
    c.change(form);
    ASSERT_EQ(committedName(), "town 1");
    ASSERT_EQ(holdsChanges(form), c.answer != 0);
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
