// A connection ended under the user's hands is told once, in the program's words: the server's
// end of the session (an administrator's command, a restart) and a broken network each say what
// happened, the server's text at most as detail below, libpq's guess that the server terminated
// abnormally never; the connection window then reads as dead. The program is logged on through a
// relay that stands for the network, and the user's next step (a click in the tree, F5, the
// keep-alive's tick) is what finds the loss.
#include "program_fixture.h"
#include "support/tcprelay.h"
#include "support/waitbudget.h"

#include <QApplication>
#include <QTest>

#include <functional>
#include <optional>
#include <string>

namespace tvxtest {
namespace {

class LostWords : public ProgramTest {
 protected:
  void Load(const PgConn& conn) override {
    conn.exec("CREATE SCHEMA shop; CREATE TABLE shop.towns (id int); CREATE SEQUENCE shop.s");
  }

  void SetUp() override {
    ProgramTest::SetUp();
    if (HasFailure()) return;
    // The keep-alive ticks when the test starts it, never on its own.
    AppOption.KeepAliveInterval = 600;
    relay.emplace(serverParams().host, serverParams().port);
  }

  void TearDown() override {
    ProgramTest::TearDown();
    relay.reset();
  }

  // The log-on dialog (the main window's first, or its command's), with the relay's port for the
  // server's.
  TfrmObject* logOnThroughRelay() {
    TfrmObject* before = main->CurrentForm();
    bool answered = false;
    whenModal([&](QWidget* w) {
      auto* dialog = qobject_cast<TfrmLogon*>(w);
      ASSERT_NE(dialog, nullptr);
      fillLogOn(dialog, relay->Port(), QStringLiteral("shop"));
      answered = true;
      QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    if (main->isVisible()) {
      main->actDBLogon->trigger();
    } else {
      main->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return answered && main->CurrentForm() && main->CurrentForm() != before; }, 30000));
    awaitJobs();
    return main->CurrentForm();
  }

  bool backendGone(int pid) const {
    return QTest::qWaitFor(
        [&] {
          return db->session().scalar(
                     "SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE pid = " +
                     std::to_string(pid)) == "0";
        },
        WaitLimit(20000));
  }

  std::optional<TcpRelay> relay;
};

// libpq's own words for a socket that went away, in any of its wordings.
bool LibpqWords(const QString& text) {
  for (const char* words : {"server closed the connection", "abnormally", "could not receive",
                            "could not send", "Connection reset", "Broken pipe", "EOF detected",
                            "no connection to the server", "invalid socket"})
    if (text.contains(QLatin1String(words))) return true;
  return false;
}

// Its guess that the server crashed, or that nothing is connected: never what happened.
bool LibpqGuess(const QString& text) {
  for (const char* words : {"server closed the connection", "abnormally",
                            "no connection to the server", "invalid socket"})
    if (text.contains(QLatin1String(words))) return true;
  return false;
}

TEST_F(LostWords, TheLossIsToldOnceInTheProgramsWordsWithWhatHappened) {
  struct Cut {
    const char* what;
    // The Japanese words of what happened.
    const char* cause;
    std::function<void(TfrmObject*)> cut;
  };
  const Cut cuts[] = {
      {"the server ended the session", "サーバーがこのセッションを終了しました",
       [this](TfrmObject* form) {
         db->session().exec("SELECT pg_terminate_backend(" + std::to_string(form->MYSID) + ")");
         ASSERT_TRUE(backendGone(form->MYSID));
       }},
      {"the network broke", "ネットワーク", [this](TfrmObject*) { relay->CloseAll(); }},
  };
  struct Step {
    const char* what;
    std::function<void(TfrmObject*)> take;
  };
  const Step steps[] = {
      {"a click in the tree",
       [](TfrmObject* form) {
         clickNode(form, {QStringLiteral("shop"), QStringLiteral("TABLE")});
       }},
      {"F5",
       [](TfrmObject* form) {
         // F5 is the main window's shortcut: it reaches the program only in the active window,
         // which a loaded display may not have made the main window yet.
         QApplication::setActiveWindow(form->window());
         QTest::keyClick(form->lstObject, Qt::Key_F5);
       }},
      {"the keep-alive", [](TfrmObject* form) { form->tmrKeepAlive->start(0); }},
  };
  for (const Cut& cut : cuts) {
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(cut.what) + ", found by " + step.what);
      TfrmObject* form = logOnThroughRelay();
      ASSERT_NE(form, nullptr);
      // The list follows a click on the tree at once, not after the cut.
      form->lstTree->SetChangeDelay(0);
      clickNode(form, {QStringLiteral("shop"), QStringLiteral("SEQUENCE")});
      awaitJobs();
      cut.cut(form);
      QStringList told;
      TPromptAnswererScope answerer([&](const TPrompt& prompt) {
        told << prompt.Text;
        return TPromptAnswer{IDOK, std::nullopt, std::nullopt};
      });
      startWork([&] { step.take(form); });
      awaitJobs();
      ASSERT_TRUE(QTest::qWaitFor([&] { return form->windowTitle().endsWith("（切断）"); },
                                  WaitLimit(20000)));
      awaitJobs();
      ASSERT_EQ(told.size(), 1) << told.join("\n----\n").toStdString();
      const QString text = told[0];
      EXPECT_TRUE(text.startsWith("データベースとの接続が切れました。")) << text.toStdString();
      EXPECT_TRUE(text.section("\n\n", 0, 0).contains(QString::fromUtf8(cut.cause)))
          << text.toStdString();
      // The program's words come first; below them at most what the server said (or what the
      // network did), never libpq's guess.
      EXPECT_FALSE(LibpqWords(text.section("\n\n", 0, 0))) << text.toStdString();
      EXPECT_FALSE(LibpqGuess(text)) << text.toStdString();
      form->MdiWindow()->close();
      awaitJobs();
    }
  }
}

}  // namespace
}  // namespace tvxtest
