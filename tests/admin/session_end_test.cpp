// The session window's 切断 on a session of the program's own connections: the question says whose
// session it is and, when that connection's transaction holds changes, asks as the close of a
// connection does; the answer is what the server ends up with.
#include "admin/fsession.h"
#include "admin_fixture.h"

#include <QPointer>

namespace tvxtest {
namespace {

class OwnSessionEnd : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    if (HasFailure()) return;
    observer().exec(
        "CREATE TABLE towns (id int PRIMARY KEY, name text);"
        "INSERT INTO towns VALUES (1, 'town 1')");
  }
  bool alive(int pid) const {
    return observer().scalar("SELECT count(*) FROM pg_stat_activity WHERE pid = " +
                             std::to_string(pid)) == "1";
  }
  std::string committedName() const {
    return observer().scalar("SELECT name FROM towns WHERE id = 1");
  }
};

// The session of another connection window of the program, shown in this one's list: the question
// names that connection; with its rename pending it offers to commit first (yes), to lose it (no)
// or to keep the session (cancel). A session that is not the program's is asked about as before.
TEST_F(OwnSessionEnd, TheQuestionNamesTheConnectionAndAsksAboutItsChanges) {
  AppOption.UpdateToCommit = false;
  TfrmObject* shown = connect();
  struct Case {
    const char* what;
    bool change;
    QList<int> answers;
    bool ended;
    const char* name;
  };
  const Case cases[] = {
      {"changes pending, cancel", true, {IDCANCEL}, false, "town 1"},
      {"changes pending, commit first", true, {IDYES}, true, "renamed"},
      {"changes pending, lose them", true, {IDNO}, true, "town 1"},
      {"nothing pending", false, {IDYES}, true, "town 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    observer().exec("UPDATE towns SET name = 'town 1'");
    QPointer<TfrmObject> other = connect();
    const int pid = other->MYSID;
    if (c.change) other->ExecuteSQL("UPDATE towns SET name = 'renamed' WHERE id = 1");
    QPointer<TfrmSession> window(static_cast<TfrmSession*>(TfrmSession::Create(shown)));
    TqoListItem* row = rowOf(window->lstSession, QString::number(pid));
    ASSERT_NE(row, nullptr);
    row->SetSelected(true);
    ScriptedPrompts prompts;
    for (int answer : c.answers) prompts.answer(answer);
    window->actKillExecute();
    settle();
    ASSERT_EQ(prompts.count(), 1);
    const TPrompt& asked = prompts.asked()[0];
    EXPECT_TRUE(asked.Text.contains(other->ConnectionText())) << describe(asked);
    EXPECT_TRUE(asked.Text.contains("このプログラムの接続")) << describe(asked);
    EXPECT_EQ(asked.Text.contains("コミットしていない変更"), c.change) << describe(asked);
    EXPECT_EQ(asked.Buttons.size(), c.change ? 3 : 2) << describe(asked);
    EXPECT_EQ(alive(pid), !c.ended);
    EXPECT_EQ(committedName(), c.name);
    if (!window.isNull()) window->Close();
    if (!other.isNull()) {
      // A kept session is asked about (no rolls back); an ended one may be found lost (and said
      // so) by the close.
      TPromptAnswererScope closing([](const TPrompt& prompt) {
        return TPromptAnswer{prompt.Buttons.contains(IDNO) ? IDNO : IDOK, {}, {}};
      });
      other->MdiWindow()->close();
    }
    settle();
  }
  // Another session: the question of old.
  const auto stranger = session("tvx_stranger");
  QPointer<TfrmSession> window(static_cast<TfrmSession*>(TfrmSession::Create(shown)));
  rowOf(window->lstSession, pidOf(*stranger))->SetSelected(true);
  ScriptedPrompts prompts;
  prompts.answer(IDNO);
  window->actKillExecute();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "指定したセッションを切断しますか？");
}

// Another session in a transaction: the question says that its end rolls that transaction back,
// and since when it is open, with No as its default; the answer is what the server ends up with
// (the other session's change gone with it, or kept pending). A session idle outside a transaction
// is asked about as before.
TEST_F(OwnSessionEnd, AnotherSessionsOpenTransactionIsSaidToBeRolledBack) {
  TfrmObject* shown = connect();
  struct Case {
    const char* what;
    const char* work;  // what the other session does before it rests
    int answer;
    bool lost;  // the question says changes are lost
  };
  const Case cases[] = {
      {"a rename pending, kept", "BEGIN; UPDATE towns SET name = 'theirs' WHERE id = 1", IDNO,
       true},
      {"a rename pending, ended", "BEGIN; UPDATE towns SET name = 'theirs' WHERE id = 1", IDYES,
       true},
      {"a transaction that only read, ended", "BEGIN; SELECT count(*) FROM towns", IDYES, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto stranger = session("tvx_stranger");
    const QString pid = pidOf(*stranger);
    stranger->exec(c.work);
    QPointer<TfrmSession> window(static_cast<TfrmSession*>(TfrmSession::Create(shown)));
    TqoListItem* row = rowOf(window->lstSession, pid);
    ASSERT_NE(row, nullptr);
    row->SetSelected(true);
    ScriptedPrompts prompts;
    prompts.answer(c.answer);
    window->actKillExecute();
    settle();
    ASSERT_EQ(prompts.count(), 1);
    const TPrompt& asked = prompts.asked()[0];
    EXPECT_TRUE(asked.Text.contains("トランザクション中")) << describe(asked);
    EXPECT_TRUE(asked.Text.contains("ロールバックされ")) << describe(asked);
    EXPECT_EQ(asked.Text.contains("コミットしていない変更は失われます"), c.lost) << describe(asked);
    EXPECT_EQ(asked.Buttons.value(asked.DefaultButton), IDNO) << describe(asked);
    EXPECT_EQ(
        observer().scalar("SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid.toStdString()),
        c.answer == IDYES ? "0" : "1");
    EXPECT_EQ(committedName(), "town 1");
    if (c.answer == IDNO) {
      EXPECT_EQ(stranger->scalar("SELECT name FROM towns WHERE id = 1"), "theirs");
      stranger->exec("ROLLBACK");
    }
    if (!window.isNull()) window->Close();
    settle();
  }
}

}  // namespace
}  // namespace tvxtest
