// The session window against the real server: the sessions of the database with the own one
// marked, ending another session, a refused end, and the connection selector.
#include "admin/fsession.h"
#include "admin_fixture.h"
#include "controls/qomemo.h"
#include "platform/ui/messagebox.h"
#include "services/qoreg.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <tuple>

namespace tvxtest {
namespace {

class SessionWindow : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    if (HasFailure()) return;
    form = connect();
  }

  TfrmSession* open(TfrmObject* owner = nullptr) {
    return static_cast<TfrmSession*>(TfrmSession::Create(owner ? owner : form));
  }

  // A connection window of the non-superuser login role tvx_alice.
  TfrmObject* connectAlice() {
    return new TfrmObject(main.get(), host(), port(), database(), QString(), "tvx_alice",
                          "alice_pw");
  }

  bool alive(const QString& pid) const {
    return observer().scalar("SELECT count(*) FROM pg_stat_activity WHERE pid = " +
                             pid.toStdString()) == "1";
  }

  TfrmObject* form = nullptr;
};

TEST(SessionStatement, ColumnsFollowTheServerVersion) {
  EXPECT_EQ(TfrmSession::SessionSQL(90100),
            "SELECT  procpid,  usesysid,   usename,   datid,   datname,   "
            "pg_catalog.host(client_addr) AS "
            "client_ip,   application_name,   pg_catalog.to_char( backend_start , 'yyyy/mm/dd "
            "hh24:mi:ss') "
            "backend_start,   waiting,   NULL::pg_catalog.text AS wait_event_type,   "
            "NULL::pg_catalog.text AS wait_event,   NULL::pg_catalog.text AS blocking,  "
            "current_query FROM   pg_catalog.pg_stat_activity WHERE 0 = 0   AND "
            "datname = :datname ORDER BY  procpid");
  const QString v92 = TfrmSession::SessionSQL(90200);
  EXPECT_TRUE(v92.contains("SELECT  pid,") && v92.contains("  state,   NULL::"));
  EXPECT_FALSE(v92.contains("waiting") || v92.contains("procpid"));
  // What a session waits for, and on whom, from 9.6 on.
  EXPECT_EQ(TfrmSession::SessionSQL(150000),
            "SELECT  pid,  usesysid,   usename,   datid,   datname,   "
            "pg_catalog.host(client_addr) AS client_ip,   application_name,   "
            "pg_catalog.to_char( backend_start , 'yyyy/mm/dd hh24:mi:ss') backend_start,   "
            "state,   wait_event_type,   wait_event,   "
            "pg_catalog.array_to_string(pg_catalog.pg_blocking_pids(pid), ', ') AS blocking,  "
            "query FROM   pg_catalog.pg_stat_activity WHERE 0 = 0   AND datname = :datname ORDER "
            "BY  pid");
  EXPECT_EQ(TfrmSession::SessionSQL(90600), TfrmSession::SessionSQL(150000));
  for (const auto& [type, event, shown] :
       {std::tuple{"Lock", "transactionid", "Lock: transactionid"},
        {"", "", ""},
        {"Activity", "", "Activity"}})
    EXPECT_EQ(TfrmSession::WaitText(type, event), shown);
}

TEST_F(SessionWindow, ListsTheSessionsOfTheDatabaseWithTheOwnInBlue) {
  const auto other = session("tvx_second");
  const QString otherPid = pidOf(*other);
  PgConn elsewhere(serverConnInfo());  // a session of another database
  const QString elsewherePid = pidOf(elsewhere);

  TfrmSession* window = open();
  EXPECT_EQ(window->windowTitle(), "セッション情報 - " + form->ConnectionText());
  EXPECT_EQ(window->cmbDBName->currentText(), form->ConnectionText());

  TqoListItem* row = rowOf(window->lstSession, otherPid);
  ASSERT_NE(row, nullptr);
  const auto fact = [&](const char* sql) { return QString::fromStdString(other->scalar(sql)); };
  EXPECT_EQ(row->SubItem(0), "idle");
  EXPECT_EQ(row->SubItem(1), "Client: ClientRead");  // what an idle session waits for
  EXPECT_EQ(row->SubItem(2), "");                    // nobody blocks it
  EXPECT_EQ(row->SubItem(3), fact("SELECT oid FROM pg_roles WHERE rolname = current_user"));
  EXPECT_EQ(row->SubItem(4), user());
  EXPECT_EQ(row->SubItem(5),
            fact("SELECT oid FROM pg_database WHERE datname = current_database()"));
  EXPECT_EQ(row->SubItem(6), database());
  EXPECT_EQ(row->SubItem(7), fact("SELECT coalesce(host(inet_client_addr()), '')"));
  EXPECT_EQ(row->SubItem(8), "tvx_second");
  EXPECT_TRUE(
      QRegularExpression(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d$)").match(row->SubItem(9)).hasMatch())
      << row->SubItem(9).toStdString();
  EXPECT_EQ(row->SubItem(10), "SELECT pg_backend_pid()");
  EXPECT_EQ(rowOf(window->lstSession, elsewherePid), nullptr);

  // The window's own connection is drawn in blue, the others in the list's colour.
  TqoListItem* own = rowOf(window->lstSession, QString::number(form->MYSID));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(window->RowColor(own->Index()), QColor(Qt::blue));
  EXPECT_FALSE(window->RowColor(row->Index()).isValid());

  // The query pane and the kill command follow the selection.
  EXPECT_FALSE(window->actKill->isEnabled());
  row->SetSelected(true);
  EXPECT_TRUE(window->actKill->isEnabled());
  EXPECT_EQ(window->txtQuery->Lines().Text().trimmed(), "SELECT pg_backend_pid()");
  window->lstSession->clearSelection();
  EXPECT_FALSE(window->actKill->isEnabled());
  EXPECT_TRUE(window->txtQuery->Lines().Text().trimmed().isEmpty());

  // Nothing changes until the list is read again.
  const auto later = session("tvx_later");
  EXPECT_EQ(rowOf(window->lstSession, pidOf(*later)), nullptr);
  window->actRefresh->trigger();
  EXPECT_NE(rowOf(window->lstSession, pidOf(*later)), nullptr);
  screenshot(window, "tvx-session.png");
}

TEST_F(SessionWindow, EndsTheChosenSessionOnlyAfterYes) {
  const auto victim = session("tvx_victim");
  const QString pid = pidOf(*victim);
  TfrmSession* window = open();
  ScriptedPrompts prompts;

  // No: nothing runs. The Delete key of the list asks the same question.
  rowOf(window->lstSession, pid)->SetSelected(true);
  window->lstSession->setFocus();
  prompts.answer(IDNO);
  QTest::keyClick(window->lstSession, Qt::Key_Delete);
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "指定したセッションを切断しますか？");
  EXPECT_EQ(prompts.asked()[0].Buttons, QList<int>({IDYES, IDNO}));
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Question);
  EXPECT_TRUE(alive(pid));

  prompts.answer(IDYES);
  window->actKill->trigger();
  EXPECT_EQ(prompts.count(), 2);
  // The list read after the end no longer shows the session: the process was gone by then.
  EXPECT_EQ(rowOf(window->lstSession, pid), nullptr);
  EXPECT_FALSE(alive(pid));
  EXPECT_TRUE(alive(QString::number(form->MYSID)));  // the window's own goes on
  EXPECT_NE(rowOf(window->lstSession, QString::number(form->MYSID)), nullptr);
}

// The server answers the end request before the process has left, and before PostgreSQL 14 it
// cannot be asked to wait: the window waits itself, in a held transaction too, where the server
// would otherwise keep showing the list it read first.
TEST_F(SessionWindow, TheListIsReadOnlyOnceTheEndedProcessHasLeft) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held transaction" : "automatic commit");
    AppOption.UpdateToCommit = !held;
    TfrmObject* owner = held ? connect() : form;
    ASSERT_EQ(owner->dbsMain->InTransaction(), held);
    TfrmSession* window = open(owner);
    for (int round = 0; round < 5 && !HasFailure(); ++round) {
      const auto next = session("tvx_victim");
      const QString nextPid = pidOf(*next);
      window->actRefresh->trigger();
      ASSERT_NE(rowOf(window->lstSession, nextPid), nullptr);
      rowOf(window->lstSession, nextPid)->SetSelected(true);
      ScriptedPrompts prompts;
      prompts.answer(IDYES);
      window->actKillExecute();
      EXPECT_EQ(prompts.count(), 1);  // the question only: no word of a session still there
      EXPECT_EQ(rowOf(window->lstSession, nextPid), nullptr);
      EXPECT_FALSE(alive(nextPid));
    }
    QPointer<TfrmSession> closing(window);
    window->close();
    QTRY_VERIFY(closing.isNull());
  }
}

TEST_F(SessionWindow, TheWaitForAnEndIsBoundedAndStopsOnEscape) {
  const auto living = session("tvx_living");
  const int pid = pidOf(*living).toInt();
  // A process that does not leave: the wait gives up after its time.
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(TfrmSession::WaitForSessionEnd(form->dbsMain, pid, 200),
            TfrmSession::TEndWait::StillThere);
  EXPECT_GE(clock.elapsed(), 200);
  // Esc ends it at once, however long it would have waited.
  QCoreApplication::postEvent(form,
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  clock.restart();
  EXPECT_EQ(TfrmSession::WaitForSessionEnd(form->dbsMain, pid, 600000),
            TfrmSession::TEndWait::Stopped);
  EXPECT_LT(clock.elapsed(), 60000);
  // A process that is not there is not waited for.
  living->exec("SELECT 1");
  EXPECT_EQ(TfrmSession::WaitForSessionEnd(form->dbsMain, 0, 600000), TfrmSession::TEndWait::Gone);
  EXPECT_TRUE(alive(QString::number(pid)));
}

TEST_F(SessionWindow, ARefusedEndIsReportedAndTheOwnIdReadAgain) {
  // A role without superuser rights may not end a superuser's session.
  TfrmObject* alice = connectAlice();
  const int alicePid = alice->MYSID;
  alice->MYSID = 1;
  const PgConn superuser = db->connect();
  const QString superPid = pidOf(superuser);
  TfrmSession* window = open(alice);
  ASSERT_NE(rowOf(window->lstSession, superPid), nullptr);
  rowOf(window->lstSession, superPid)->SetSelected(true);

  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  window->actKillExecute();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[1].Text, "切断に失敗しました。");
  EXPECT_EQ(prompts.asked()[1].Icon, TPromptIcon::Error);
  EXPECT_EQ(alice->MYSID, alicePid);
  EXPECT_TRUE(alive(superPid));
  // Read again: the own session is marked by the id read back.
  TqoListItem* own = rowOf(window->lstSession, QString::number(alicePid));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(window->RowColor(own->Index()), QColor(Qt::blue));
}

// The window's own session can be ended too: that is the connection lost, taken the one way a
// loss is (said once, the connection out of the list with its windows, log on again), and the
// user is told the session ended rather than that the end failed.
TEST_F(SessionWindow, EndingItsOwnSessionIsTheConnectionLost) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held transaction" : "automatic commit");
    AppOption.UpdateToCommit = !held;
    TfrmObject* owner = connect();
    const QString pid = QString::number(owner->MYSID);
    QPointer<TfrmSession> window(open(owner));
    ASSERT_NE(rowOf(window->lstSession, pid), nullptr);
    rowOf(window->lstSession, pid)->SetSelected(true);
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    window->actKillExecute();
    settle();
    ASSERT_EQ(prompts.count(), 2) << prompts.asked().back().Text.toStdString();
    const TPrompt& told = prompts.asked()[1];
    EXPECT_EQ(told.Text.section('\n', 0, 0),
              "このウィンドウの接続のセッション（プロセスID " + pid + "）を切断しました。");
    EXPECT_TRUE(told.Text.contains("続けるには、もう一度ログオンしてください。"))
        << told.Text.toStdString();
    EXPECT_FALSE(told.Text.contains("切断に失敗しました。"));
    EXPECT_NE(told.Icon, TPromptIcon::Error);
    EXPECT_FALSE(alive(pid));
    EXPECT_TRUE(owner->dbsMain->Lost());
    // The lost connection left the list, and its session window with it; no second word of it.
    QTRY_VERIFY(window.isNull());
    EXPECT_EQ(main->cmbDBName->findData(TfrmMain::DBFormData(owner)), -1);
    EXPECT_EQ(prompts.count(), 2);
  }
}

TEST_F(SessionWindow, OneWindowPerConnectionThatFollowsTheConnectionList) {
  TfrmSession* window = open();
  EXPECT_THROW(open(), EAbort);

  // The selector lists every connection; another choice re-binds the window.
  TfrmObject* alice = connectAlice();
  QPointer<TfrmSession> first(window);
  ASSERT_EQ(window->cmbDBName->count(), 2);
  EXPECT_EQ(window->cmbDBName->currentText(), form->ConnectionText());
  window->cmbDBName->setCurrentIndex(window->cmbDBName->findText(alice->ConnectionText()));
  window->cmbDBNameChange();
  EXPECT_EQ(window->OwnerForm(), alice);
  EXPECT_EQ(window->windowTitle(), "セッション情報 - " + alice->ConnectionText());
  EXPECT_NE(rowOf(window->lstSession, QString::number(alice->MYSID)), nullptr);

  // A window of the other connection stays when this one closes, and keeps its entry.
  QPointer<TfrmSession> second(open(form));
  alice->MdiWindow()->close();
  settle();
  EXPECT_TRUE(first.isNull());
  ASSERT_FALSE(second.isNull());
  EXPECT_EQ(second->cmbDBName->count(), 1);
  EXPECT_EQ(second->cmbDBName->currentText(), form->ConnectionText());

  // Its size is kept on closing and taken at the next opening.
  second->MdiWindow()->resize(700, 333);
  const QSize size = second->size();
  second->Close();
  settle();
  ASSERT_TRUE(AppRegistry->OpenKeyReadOnly(TqoForm::WindowSettingsKey("SESSION")));
  EXPECT_EQ(AppRegistry->ReadInteger("Width"), size.width());
  EXPECT_EQ(AppRegistry->ReadInteger("Height"), size.height());
  AppRegistry->CloseKey();
  EXPECT_EQ(open()->size(), size);
}

}  // namespace
}  // namespace tvxtest
