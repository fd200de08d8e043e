// A lost connection is told where it happened: the message names the connection and comes up over
// its own window, whatever window the user is in; later uses say it in the program's words without
// libpq's text again; every window of the lost connection, table editors too, goes on with the
// next log-on, and the dead connection window goes with them or says in the task bar that it is
// dead. The backend is ended by another session, as an administrator or a restart does.
#include "connection_state_fixture.h"
#include "editors/tables/entrypoints.h"
#include "editors/tables/ftable.h"
#include "services/qosub_args.h"
#include "services/qosub_objtype.h"
#include "workspace/taskbar.h"

#include <QMdiSubWindow>
#include <QPointer>

#include <functional>

namespace tvxtest {
namespace {

class LostConnection : public ConnectionState {
 protected:
  void SetUp() override {
    ConnectionState::SetUp();
    if (HasFailure()) return;
    RegisterTableEditors();
    sql("CREATE TABLE towns (id int PRIMARY KEY, name text)");
  }

  void terminate(TfrmObject* form) const {
    sql("SELECT pg_terminate_backend(" + std::to_string(form->MYSID) + ")");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return scalar("SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE pid = " +
                        std::to_string(form->MYSID)) == "0";
        },
        WaitLimit(20000)));
  }
  bool listed(TfrmObject* form) const {
    for (int i = 0; i < main->cmbDBName->count(); ++i)
      if (main->DBFormAt(i) == form) return true;
    return false;
  }
  // The text of the task button of Window; "<none>" without one.
  QString taskText(const QWidget* window) const {
    for (TTaskButton* button : main->tolTask->Buttons())
      if (button->Window() == window) return button->text();
    return "<none>";
  }
  // A connection window on Database (the test's own when empty), as the log-on dialog makes it.
  TfrmObject* logOn(const QString& Database = QString()) {
    return new TfrmObject(main.get(), host(), port(), Database.isEmpty() ? database() : Database,
                          QStringLiteral("public"), user(), password());
  }

  // libpq's own words for a socket that closed, which read as if the server had crashed.
  static bool rawLibpq(const QString& text) {
    return text.contains("server closed the connection") || text.contains("abnormally");
  }
};

// The backend of a connection the user is not working in is ended, and the loss is found while
// the user works in another connection's window: by its keep-alive, or by its list, read again
// when another window's change is sent to every connection window. The message names that
// connection and comes up with its window in front, not over the one the user works in, which
// stays listed.
TEST_F(LostConnection, TheLossIsToldOverItsOwnWindowAndNamesTheConnection) {
  AppOption.KeepAliveInterval = 600;
  const struct {
    const char* finder;
    std::function<void(TfrmObject* lost)> find;
  } cases[] = {
      {"its keep-alive", [](TfrmObject* lost) { lost->tmrKeepAlive->start(0); }},
      {"its list, read again", [](TfrmObject*) { BroadcastReload(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.finder);
    TfrmObject* lost = connectWith(true);
    TfrmObject* working = connectWith(true);
    working->MdiWindow()->showMaximized();
    main->BringWindowToFront(working);
    ASSERT_EQ(main->MdiArea()->activeSubWindow(), working->MdiWindow());
    terminate(lost);

    QList<QPair<QString, QWidget*>> told;
    TPromptAnswererScope answerer([&](const TPrompt& prompt) {
      QMdiSubWindow* active = main->MdiArea()->activeSubWindow();
      told << qMakePair(prompt.Text, active ? active->widget() : nullptr);
      return TPromptAnswer{IDOK, std::nullopt, std::nullopt};
    });
    c.find(lost);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, WaitLimit(20000)));
    settle();
    QStringList texts;
    for (const auto& [said, over] : told) texts << said;
    ASSERT_EQ(told.size(), 1) << texts.join("\n----\n").toStdString();
    const QString text = told[0].first;
    EXPECT_TRUE(text.startsWith("データベースとの接続が切れました。")) << text.toStdString();
    EXPECT_TRUE(text.contains(lost->ConnectionText())) << text.toStdString();
    EXPECT_FALSE(rawLibpq(text)) << text.toStdString();
    EXPECT_EQ(told[0].second, lost) << "the loss was told over another connection's window";
    EXPECT_FALSE(listed(lost));
    EXPECT_TRUE(listed(working));
    for (TfrmObject* form : {lost, working}) delete form->MdiWindow();
    settle();
  }
}

// A read of the window's own found the loss and has not yet said so (its message is the one the
// user gets) when another window's change is sent to every connection window: the lost window's
// list is not read again, and the loss is not told a second time.
TEST_F(LostConnection, AWordOfAnotherWindowsChangeDoesNotTellAFoundLossAgain) {
  TfrmObject* lost = connectWith(true);
  TfrmObject* working = connectWith(true);
  settle();
  terminate(lost);
  EXPECT_ANY_THROW(lost->OpenSQL(QStringLiteral("select 1")));
  ASSERT_TRUE(lost->dbsMain->Lost());

  QStringList told;
  TPromptAnswererScope answerer([&](const TPrompt& prompt) {
    told << prompt.Text;
    return TPromptAnswer{IDOK, std::nullopt, std::nullopt};
  });
  BroadcastReload();
  settle();
  EXPECT_TRUE(told.isEmpty()) << told.join("\n----\n").toStdString();
  EXPECT_TRUE(listed(working));
  for (TfrmObject* form : {lost, working}) delete form->MdiWindow();
  settle();
}

// The table editor of a lost connection finds the loss, and says it once with the server's text;
// later uses say only that the connection is lost, which one, and what to do. The next log-on is
// offered to every window of the lost connection: to the same database they go on at once, to
// another when the user agrees; the editor reads its table on the new connection and the SQL
// window keeps its text. The dead connection window goes once nothing works for it; while it stays,
// its task button says that it is dead.
TEST_F(LostConnection, EveryWindowOfTheLostConnectionGoesOnWithTheNextLogOn) {
  const ScratchDatabase elsewhere("tvx_other");
  elsewhere.session().exec("CREATE TABLE towns (id int PRIMARY KEY, name text)");
  struct Case {
    const char* what;
    bool sameDatabase;
    int answer;  // 0: nothing to ask
    bool follows;
  };
  const Case cases[] = {
      {"the same database", true, 0, true},
      {"another database, followed", false, IDYES, true},
      {"another database, not followed", false, IDNO, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QPointer<TfrmObject> lost = connectWith(true);
    QPointer<TfrmTable> table = qobject_cast<TfrmTable*>(
        lost->OpenObject(ot::Table, "public", "towns", omDefine, false, 0, -1, QString()));
    ASSERT_FALSE(table.isNull());
    QPointer<TfrmSQL> window = sqlwindow::Open(lost);
    window->txtSQL->Lines().SetText("select 'typed, not run'");
    terminate(lost);
    {
      ScriptedPrompts prompts;
      prompts.answer(IDOK).answer(IDOK);
      table->actRefresh->trigger();
      settle();
      ASSERT_EQ(prompts.count(), 1);
      EXPECT_TRUE(prompts.asked()[0].Text.contains(lost->ConnectionText()))
          << describe(prompts.asked()[0]);
      EXPECT_FALSE(rawLibpq(prompts.asked()[0].Text)) << describe(prompts.asked()[0]);
      // Again: the program's words only.
      table->actRefresh->trigger();
      settle();
      ASSERT_EQ(prompts.count(), 2);
      const QString again = prompts.asked()[1].Text;
      EXPECT_TRUE(again.startsWith("データベースとの接続が切れました。")) << again.toStdString();
      EXPECT_TRUE(again.contains(lost->ConnectionText())) << again.toStdString();
      EXPECT_TRUE(again.contains("もう一度ログオンしてください")) << again.toStdString();
      EXPECT_FALSE(again.contains("FATAL") || rawLibpq(again)) << again.toStdString();
    }
    EXPECT_FALSE(listed(lost));
    EXPECT_TRUE(taskText(lost).startsWith("（切断）")) << taskText(lost).toStdString();
    main->grab().save("/tmp/tvx-lost.png");  // for a look at the dead connection's button

    ScriptedPrompts prompts;
    if (c.answer) prompts.answer(c.answer);
    QPointer<TfrmObject> again =
        logOn(c.sameDatabase ? QString() : QString::fromStdString(elsewhere.name()));
    // The offer comes once the log-on has finished; a window that goes, goes after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.count() > 0 || table->OwnerForm() != lost; },
                                WaitLimit(10000)));
    settle();
    settle();
    ASSERT_EQ(prompts.count(), c.answer ? 1 : 0);
    if (c.answer) {
      EXPECT_TRUE(prompts.asked()[0].Text.contains(again->ConnectionText()))
          << describe(prompts.asked()[0]);
    }
    ASSERT_FALSE(table.isNull());
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(table->OwnerForm() == again.data(), c.follows);
    EXPECT_EQ(window->OwnerForm() == again.data(), c.follows);
    EXPECT_EQ(window->txtSQL->Lines().Text().trimmed(), "select 'typed, not run'");
    EXPECT_EQ(lost.isNull(), c.follows) << "a dead connection window without windows stays";
    if (c.follows) {
      // The editor works on the new connection and names it.
      ScriptedPrompts none;
      table->actRefresh->trigger();
      settle();
      EXPECT_EQ(none.count(), 0) << (none.count() ? describe(none.asked()[0]) : "");
      EXPECT_TRUE(table->windowTitle().contains(again->dbsMain->Params.Values("Database")))
          << table->windowTitle().toStdString();
    } else {
      EXPECT_TRUE(taskText(lost).startsWith("（切断）")) << taskText(lost).toStdString();
    }
    window->txtSQL->SetModified(false);
    for (const QPointer<TfrmObject>& form : {lost, again}) {
      if (form.isNull()) continue;
      form->MdiWindow()->close();
      settle();
    }
    for (QMdiSubWindow* sub : main->MdiArea()->subWindowList()) sub->close();
    settle();
  }
}

}  // namespace
}  // namespace tvxtest
