// The connection window against the real server: connecting, the server facts, the session it
// sets up, its place in the main window, closing, and what a failure leaves behind.
#include "connection_fixture.h"
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "controls/qostsbar.h"
#include "platform/db/fderrors.h"
#include "platform/registry/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "support/markupnames.h"
#include "support/prompts.h"
#include "workspace/taskbar.h"

#include <QMdiSubWindow>
#include <QTimer>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace tvxtest {
namespace {

using ConnectionWindow = ConnectionTest;

QString scalar(TfrmObject* form, const QString& sql) {
  TFDQuery* query = form->OpenSQL(sql);
  const QString value = query->Fields()[0]->AsString();
  query->Close();
  return value;
}

TEST_F(ConnectionWindow, ConnectsLearnsTheServerAndJoinsTheMainWindow) {
  AppOption.UpdateToCommit = false;
  TTestForm* editor = open("テーブル - t");
  editor->calls.clear();

  TfrmObject* form = connect("public");
  const PgConn& other = observer();

  // The facts: version number from version(), the platform, the backend seen by others.
  const int num = std::stoi(other.scalar("SHOW server_version_num"));
  EXPECT_EQ(form->DBVer, num / 10000 * 10000 + num % 100 * 100);
  EXPECT_TRUE(form->g_Linux_Ver);
  EXPECT_FALSE(form->g_bPostgresPlus);
  EXPECT_EQ(form->DBName, database());
  EXPECT_EQ(std::to_string(form->MYSID),
            other.scalar("SELECT pid FROM pg_stat_activity WHERE datname = current_database()"
                         " AND pid <> pg_backend_pid() AND backend_type = 'client backend'"));
  // The session: no transaction before the user's first work (the log-on's reads hold nothing),
  // search path, the program's name.
  EXPECT_FALSE(form->dbsMain->InTransaction());
  EXPECT_EQ(
      other.scalar("SELECT state FROM pg_stat_activity WHERE pid = " + std::to_string(form->MYSID)),
      "idle");
  EXPECT_EQ(scalar(form, "SHOW search_path"), "public");
  EXPECT_EQ(scalar(form, "SELECT current_setting('application_name')"),
            QFileInfo(QCoreApplication::applicationFilePath()).fileName());

  // The main window: connection list, current form, the window in the area, its task button.
  const QString text = user() + " @ " + database() + "/" + host() + ":" + port();
  EXPECT_EQ(form->ConnectionText(), text);
  EXPECT_EQ(form->windowTitle(), "オブジェクトリスト - " + text);
  ASSERT_EQ(main->cmbDBName->count(), 1);
  EXPECT_EQ(main->cmbDBName->itemText(0), text);
  EXPECT_EQ(main->CurrentForm(), form);
  EXPECT_EQ(current(), form);
  ASSERT_NE(form->TaskButton(), nullptr);
  // The button names the database and the role, in the 12 characters of a connection's caption.
  const QString button = form->TaskButton()->text();
  EXPECT_TRUE(button.startsWith(database().left(3)) && button.contains(" (" + user().left(2)) &&
              button.size() <= 12)
      << button.toStdString();
  EXPECT_EQ(ShownToolTip(form->TaskButton()), form->windowTitle());
  EXPECT_TRUE(form->TaskButton()->isChecked());
  EXPECT_EQ(main->tolTask->Buttons().last(), form->TaskButton());
  EXPECT_TRUE(editor->calls.contains("DBChange"));
  // Activation shows the commands this server has.
  EXPECT_TRUE(main->btnNewMView->isVisible());
  EXPECT_TRUE(main->btnNewAgrg->isVisible());
  EXPECT_TRUE(main->btnNewProc->isVisible());
  EXPECT_FALSE(main->btnNewPack->isVisible());
  EXPECT_FALSE(main->btnNewSynonym->isVisible());
  EXPECT_FALSE(main->actAdminDBLink->isVisible());
}

// The facts come from what the session itself answers: the catalog's own version() and
// pg_backend_pid(), replaced in this database only (by SQL bodies, which the server inlines
// where the built-in would run), stand in for unusual servers.
TEST_F(ConnectionWindow, ServerFactsFromUnusualAnswers) {
  const PgConn& other = observer();
  const struct {
    const char* what;
    const char* version;  // the body of pg_catalog.version(); empty: the function raises
    bool pidFails;
    int DBVer;
    bool linux;
  } cases[] = {
      {"release candidate", "SELECT 'PostgreSQL 11rc1 on x86_64-pc-linux-gnu, compiled'", false,
       110000, true},
      {"development build", "SELECT 'PostgreSQL 16devel on x86_64-pc-linux-gnu'", false, 999999,
       true},
      {"no answer", "SELECT NULL::text", false, 999999, false},
      {"the statement fails", "", true, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (*c.version)
      other.exec(
          std::string("CREATE OR REPLACE FUNCTION pg_catalog.version() RETURNS text LANGUAGE sql"
                      " AS $$") +
          c.version + "$$");
    else
      other.exec(
          "CREATE OR REPLACE FUNCTION pg_catalog.version() RETURNS text LANGUAGE sql AS"
          " $$SELECT CAST(1 / 0 AS text)$$");
    if (c.pidFails)
      other.exec(
          "CREATE OR REPLACE FUNCTION pg_catalog.pg_backend_pid() RETURNS int LANGUAGE sql AS"
          " $$SELECT 1 / 0$$");
    TfrmObject* form = connect("public");
    EXPECT_EQ(form->DBVer, c.DBVer);
    EXPECT_EQ(form->g_Linux_Ver, c.linux);
    EXPECT_EQ(form->MYSID, c.pidFails ? -1 : form->dbsMain->BackendPID());
    EXPECT_EQ(main->cmbDBName->count(), 1);
    form->MdiWindow()->close();
    settle();
  }
}

// At the tree panel's own width the schema box shows its longest entry whole.
TEST_F(ConnectionWindow, TreeBarShowsTheWholeSchemaChoice) {
  TfrmObject* form = connect("public");
  settle();
  ASSERT_EQ(form->pnlTree->width(), 259);
  TqoComboBox* box = form->cmbTree;
  int longest = 0;
  for (int i = 0; i < box->count(); ++i)
    longest = qMax(longest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
  QStyleOptionComboBox option;
  option.initFrom(box);
  const QSize needed = box->style()->sizeFromContents(
      QStyle::CT_ComboBox, &option, QSize(longest, box->fontMetrics().height()), box);
  EXPECT_GE(box->width(), needed.width());
}

TEST_F(ConnectionWindow, ReloadMessageRereadsTheObjectList) {
  AppOption.TreeSort = 0;
  AppOption.ShowTable = true;
  TfrmObject* form = connect("public");
  TqoTreeNode* tables =
      form->lstTree->Nodes().front()->FindName("public", false)->FindName("TABLE", false);
  ASSERT_NE(tables, nullptr);
  form->lstTree->SetSelected(tables);
  EXPECT_EQ(form->lstObject->ItemCount(), 0);
  observer().exec("CREATE TABLE fresh (id int)");
  SendMessage(form, WM_RELOAD);
  ASSERT_EQ(form->lstObject->ItemCount(), 1);
  EXPECT_EQ(form->lstObject->Item(0)->Caption(), "fresh");
}

TEST_F(ConnectionWindow, OwnedWindowsAreAskedAndGoWithTheWindow) {
  AppOption.UpdateToCommit = true;
  TfrmObject* form = connect("public");
  TTestForm* first = open("first", form);
  QPointer<TTestForm> second = open("second", first);  // owned through the first
  QPointer<TTestForm> stranger = open("stranger");     // works for the main window
  second->SetModified(true);

  ScriptedPrompts prompts;
  prompts.answer(IDCANCEL);
  form->MdiWindow()->close();
  settle();
  EXPECT_EQ(prompts.count(), 1);
  EXPECT_EQ(main->cmbDBName->count(), 1);
  EXPECT_TRUE(form->dbsMain->Connected());

  prompts.answer(IDNO);
  form->MdiWindow()->close();
  settle();
  EXPECT_EQ(prompts.count(), 2);
  EXPECT_EQ(main->cmbDBName->count(), 0);
  EXPECT_TRUE(second.isNull());
  EXPECT_FALSE(stranger.isNull());
  EXPECT_EQ(main->MdiArea()->subWindowList().size(), 1);
}

TEST_F(ConnectionWindow, ClosingRollsBackTheHeldTransactionAndLeavesTheMainWindow) {
  AppOption.UpdateToCommit = false;
  TTestForm* editor = open("テーブル - t");
  TfrmObject* form = connect("public");
  const int pid = form->MYSID;
  form->ExecuteSQL("CREATE TABLE held (id int)");
  const PgConn& other = observer();
  EXPECT_EQ(other.scalar("SELECT count(*) FROM pg_class WHERE relname = 'held'"), "0");
  editor->calls.clear();

  // The change pending is asked about first; no rolls it back.
  ScriptedPrompts prompts;
  prompts.answer(IDNO);
  form->MdiWindow()->close();
  settle();
  EXPECT_EQ(prompts.count(), 1);

  EXPECT_EQ(other.scalar("SELECT count(*) FROM pg_class WHERE relname = 'held'"), "0");
  EXPECT_EQ(
      other.scalar("SELECT count(*) FROM pg_stat_activity WHERE pid = " + std::to_string(pid)),
      "0");
  EXPECT_EQ(main->cmbDBName->count(), 0);
  EXPECT_EQ(main->CurrentForm(), nullptr);
  EXPECT_TRUE(editor->calls.contains("DBChange"));
  EXPECT_TRUE(main->tolTask->Buttons().size() == 1);  // the editor's own

  // Window state and tree mode were stored.
  ASSERT_TRUE(AppRegistry->OpenKey(SettingsKey + "\\GUI\\OBJECT", false));
  EXPECT_TRUE(AppRegistry->ValueExists("WindowState"));
  EXPECT_TRUE(AppRegistry->ValueExists("TreeWidth"));
  AppRegistry->CloseKey();
  ASSERT_TRUE(AppRegistry->OpenKey(SettingsKey + "\\OBJECTTREE\\" + database(), false));
  EXPECT_EQ(AppRegistry->ReadInteger("Disp"), 0);
  AppRegistry->CloseKey();
}

TEST_F(ConnectionWindow, AutomaticCommitHoldsNoTransaction) {
  AppOption.UpdateToCommit = true;
  TfrmObject* form = connect("public");
  EXPECT_FALSE(form->dbsMain->InTransaction());
  form->ExecuteSQL("CREATE TABLE seen (id int)");
  EXPECT_EQ(observer().scalar("SELECT count(*) FROM pg_class WHERE relname = 'seen'"), "1");
}

// Whatever the failure, the window leaves nothing behind: no list entry, no sub-window, no task
// button, no session.
void expectNothingLeft(TfrmMain& main) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  EXPECT_EQ(main.cmbDBName->count(), 0);
  EXPECT_EQ(main.CurrentForm(), nullptr);
  EXPECT_TRUE(main.MdiArea()->subWindowList().isEmpty());
  EXPECT_TRUE(main.tolTask->Buttons().isEmpty());
}

TEST_F(ConnectionWindow, RefusedConnectionsReachTheCallerUnchanged) {
  const struct {
    const char* what;
    QString host, port, database, password;
    const char* message;
  } cases[] = {
      {"wrong password", host(), port(), database(), "wrong", "password authentication failed"},
      {"unknown database", host(), port(), "no_such_db", password(),
       "database \"no_such_db\" does not exist"},
      {"nothing listens", host(), "1", database(), password(), "Connection refused"},
      {"unknown host", "no-such-host.invalid", port(), database(), password(),
       "could not translate host name \"no-such-host.invalid\""},
      {"port out of range", host(), "70000", database(), password(), "invalid port number"},
      {"port zero", host(), "0", database(), password(), "invalid port number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      new TfrmObject(main.get(), c.host, c.port, c.database, "public", user(), c.password);
      ADD_FAILURE() << "connected";
    } catch (const EDatabaseError& e) {
      EXPECT_TRUE(e.Message().contains(c.message)) << e.Message().toStdString();
    }
    expectNothingLeft(*main);
    EXPECT_TRUE(main->MessagePanel()->Text().isEmpty());
  }
}

// Settings that cannot be stored cost the connection nothing: the window opens and joins the
// list, and the failure is told once, however many settings the window went on to write.
TEST_F(ConnectionWindow, SettingsThatCannotBeStoredCostTheConnectionNothing) {
  TTestForm* editor = open("テーブル - t");
  editor->calls.clear();
  // The window state cannot be stored: the registry file has become a folder.
  const QString file = currentEnvironment().registryFile();
  ASSERT_TRUE(QFile::remove(file));
  ASSERT_TRUE(QDir().mkpath(file));
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  TfrmObject* form = connect("public");
  form->SaveWindowState();
  ASSERT_TRUE(AppRegistry->OpenKey(SettingsKey + "\\GUI\\Other", true));
  AppRegistry->WriteInteger("Width", 100);
  AppRegistry->CloseKey();
  settle();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_TRUE(prompts.asked()[0].Text.contains("設定は保存されません。"))
      << describe(prompts.asked()[0]);
  EXPECT_TRUE(prompts.asked()[0].Text.contains(QDir::toNativeSeparators(file)))
      << describe(prompts.asked()[0]);
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Warning);

  EXPECT_EQ(editor->calls.count("DBChange"), 1);
  EXPECT_EQ(main->cmbDBName->count(), 1);
  EXPECT_EQ(main->CurrentForm(), form);
  EXPECT_EQ(scalar(form, "SELECT 1"), "1");
  QDir(file).removeRecursively();
  // The complaint about reading the folder is this test's own doing: it must not reach the
  // start-up of the next main window in this process.
  TakeRegistryWarning();
}

TEST_F(ConnectionWindow, LogOnSchemaSetsTheSearchPathAndFallsBackToTheSessionSchema) {
  AppOption.UpdateToCommit = false;
  observer().exec(
      "CREATE SCHEMA \"Sales\"; CREATE SCHEMA aa_first; CREATE SCHEMA \"App a'b\";"
      " CREATE SCHEMA \"back\\slash  \"\"two\"\"\"");
  const struct {
    const char* given;
    const char* schema;  // MetaDefSchema afterwards
    const char* path;
  } cases[] = {
      {"Sales", "Sales", "\"Sales\""},
      {"aa_first", "aa_first", "aa_first"},
      // Blanks, quotes and backslashes reach the server's startup options intact.
      {"App a'b", "App a'b", "\"App a'b\""},
      {R"(back\slash  "two")", R"(back\slash  "two")", R"("back\slash  ""two""")"},
      {"", "public", "public"},         // none given: where the server puts the user
      {"sales", "public", "public"},    // the comparison is exact
      {"no_such", "public", "public"},  // missing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    TfrmObject* form = connect(c.given);
    EXPECT_EQ(form->dbsMain->Params.Values("MetaDefSchema"), c.schema);
    EXPECT_EQ(scalar(form, "SHOW search_path"), c.path);
    // Changing the parameter kept the first connection, and the log-on began no transaction.
    EXPECT_EQ(form->dbsMain->BackendPID(), form->MYSID);
    EXPECT_FALSE(form->dbsMain->InTransaction());
    form->MdiWindow()->close();
    settle();
  }
}

// Without a usable log-on schema the window lands in the first schema of the search path the
// server would have given the session (the role's setting in this database before the role's
// before the database's, "$user" for the log-on role, a schema the role may not use passed
// over), although the session starts on pg_catalog alone and that path is never set.
TEST_F(ConnectionWindow, LogOnWithoutASchemaTakesTheConfiguredPathsFirstUsableSchema) {
  AppOption.UpdateToCommit = true;
  const std::string database = "\"" + db->name() + "\"";
  observer().exec(
      "CREATE SCHEMA \"Sales\"; CREATE SCHEMA aa_first; CREATE SCHEMA locked;"
      " GRANT USAGE ON SCHEMA aa_first TO PUBLIC; CREATE SCHEMA tvx_alice AUTHORIZATION tvx_alice");
  const struct {
    const char* setup;  // settings the superuser makes before the log-on
    const char* login;  // the log-on role: the superuser when empty
    const char* schema;
  } cases[] = {
      {"ALTER DATABASE {db} SET search_path = no_such, \"Sales\", public", "", "Sales"},
      // The role's setting in this database wins over the database's.
      {"ALTER ROLE CURRENT_USER IN DATABASE {db} SET search_path = aa_first, public", "",
       "aa_first"},
      {"ALTER ROLE CURRENT_USER IN DATABASE {db} RESET search_path;"
       " ALTER DATABASE {db} SET search_path = \"$user\", public",
       "tvx_alice", "tvx_alice"},
      // A schema the role may not use is passed over, as the server does.
      {"ALTER ROLE tvx_alice IN DATABASE {db} SET search_path = locked, aa_first", "tvx_alice",
       "aa_first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    std::string setup = c.setup;
    for (size_t at; (at = setup.find("{db}")) != std::string::npos;) setup.replace(at, 4, database);
    adminSession().exec(setup);
    const bool alice = *c.login != '\0';
    TfrmObject* form =
        alice ? new TfrmObject(main.get(), host(), port(), QString::fromStdString(db->name()),
                               QString(), QStringLiteral("tvx_alice"), QStringLiteral("alice_pw"))
              : connect(QString());
    EXPECT_EQ(form->dbsMain->Params.Values("MetaDefSchema"), c.schema);
    EXPECT_EQ(scalar(form, "SHOW search_path"),
              QString(c.schema) == "Sales" ? QStringLiteral("\"Sales\"") : QString(c.schema));
    form->MdiWindow()->close();
    settle();
  }
}

TEST_F(ConnectionWindow, KeepAliveRunsOnItsTimerAndStopsAtZero) {
  AppOption.UpdateToCommit = true;
  AppOption.KeepAliveInterval = 3;
  relay = std::make_unique<TWireRelay>();
  TfrmObject* form = connect("public");
  // The first period is the option in milliseconds, the later ones in seconds.
  EXPECT_TRUE(form->tmrKeepAlive->isActive());
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->tmrKeepAlive->interval() == 3000; }, 2000));
  // One statement in one round trip per tick, counted on the wire.
  const TWireCounts before = relay->Counts();
  RunGuarded([&] { form->tmrKeepAliveTimer(); });
  const TWireCounts tick = relay->Counts() - before;
  EXPECT_EQ(tick.Statements, 1);
  EXPECT_EQ(tick.RoundTrips, 1);
  AppOption.KeepAliveInterval = 0;
  RunGuarded([&] { form->tmrKeepAliveTimer(); });
  EXPECT_FALSE(form->tmrKeepAlive->isActive());
}

TEST_F(ConnectionWindow, FailingKeepAliveIsShownOnceAndRestsUntilAStatementSucceeds) {
  AppOption.UpdateToCommit = false;
  AppOption.KeepAliveInterval = 0;
  // What the ticks send is counted on the wire.
  relay = std::make_unique<TWireRelay>();
  TfrmObject* form = connect("public");
  auto tick = [&] { RunGuarded([&] { form->tmrKeepAliveTimer(); }); };
  ScriptedPrompts prompts;

  // The user's transaction has failed (a statement failed inside a level of the program's own,
  // which its owner has not rolled back yet): every keep-alive statement would fail with it.
  form->dbsMain->StartTransaction();
  EXPECT_THROW(form->ExecuteSQL("SELECT 1/0"), EDatabaseError);
  ASSERT_TRUE(form->dbsMain->TransactionFailed());
  prompts.answer(IDOK);
  tick();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_TRUE(prompts.asked()[0].Text.contains("current transaction is aborted"));
  const TWireCounts resting = relay->Counts();
  tick();
  tick();
  EXPECT_EQ(prompts.count(), 1);
  EXPECT_EQ((relay->Counts() - resting).Statements, 0);  // nothing was sent
  EXPECT_EQ((relay->Counts() - resting).RoundTrips, 0);

  // The user's ROLLBACK works: the keep-alive runs again, one query a tick in one round trip,
  // outside any transaction (it begins none).
  form->ExecuteSQL("ROLLBACK");
  ASSERT_FALSE(form->dbsMain->InTransaction());
  const TWireCounts rolledBack = relay->Counts();
  tick();
  EXPECT_EQ(prompts.count(), 1);
  EXPECT_EQ((relay->Counts() - rolledBack).Statements, 1);
  EXPECT_EQ((relay->Counts() - rolledBack).RoundTrips, 1);
  EXPECT_FALSE(form->dbsMain->InTransaction());
  // Inside the user's transaction the query goes between the statement guard's savepoint and its
  // release: a keep-alive that fails (a time-out) must not end the user's work.
  form->ExecuteSQL("CREATE TEMPORARY TABLE kept (a int)");
  ASSERT_TRUE(form->dbsMain->InTransaction());
  const TWireCounts held = relay->Counts();
  tick();
  EXPECT_EQ(prompts.count(), 1);
  EXPECT_EQ((relay->Counts() - held).Statements, 3);
  EXPECT_EQ((relay->Counts() - held).RoundTrips, 1);

  // The server ends the session: one message, then nothing (the connection is gone).
  observer().exec("SELECT pg_terminate_backend(" + std::to_string(form->MYSID) + ")");
  prompts.answer(IDOK);
  tick();
  tick();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[1].Flags, MB_OK | MB_ICONSTOP);
  EXPECT_TRUE(
      prompts.asked()[1].Text.contains("terminating connection due to administrator command"))
      << describe(prompts.asked()[1]);
  EXPECT_FALSE(form->dbsMain->Connected());
  // Closing a window whose connection is gone still cleans up the main window.
  form->MdiWindow()->close();
  expectNothingLeft(*main);
}

// Without a stored size the connection window takes the work area: its object list's columns
// have room.
TEST_F(ConnectionWindow, WithoutAStoredSizeTheWindowTakesTheWorkArea) {
  TfrmObject* first = connect("public");
  const QSize area = main->MdiArea()->viewport()->size();
  EXPECT_EQ(first->MdiWindow()->geometry(), QRect(QPoint(0, 0), area));
  EXPECT_GT(area.width(), 616);
}

TEST_F(ConnectionWindow, WindowStateIsRestoredForTheFirstWindowOnly) {
  ASSERT_TRUE(AppRegistry->OpenKey(SettingsKey + "\\GUI\\OBJECT", true));
  AppRegistry->WriteInteger("WindowState", 1);  // minimized opens as normal
  AppRegistry->WriteInteger("Width", 500);
  AppRegistry->WriteInteger("Height", 400);
  AppRegistry->WriteInteger("TreeWidth", 12);  // never below the splitter's minimum
  AppRegistry->CloseKey();
  TfrmObject* first = connect("public");
  EXPECT_FALSE(first->MdiWindow()->isMinimized());
  EXPECT_EQ(first->MdiWindow()->size(), QSize(500, 400));
  EXPECT_EQ(first->spl1->sizes().value(0), 30);

  ASSERT_TRUE(AppRegistry->OpenKey(SettingsKey + "\\GUI\\OBJECT", true));
  AppRegistry->WriteInteger("WindowState", 2);
  AppRegistry->CloseKey();
  TfrmObject* second = connect("public");
  EXPECT_FALSE(second->MdiWindow()->isMaximized());  // not the only window
  EXPECT_EQ(main->cmbDBName->count(), 2);
  EXPECT_EQ(main->CurrentForm(), second);

  // Closing the current one selects the last remaining entry.
  second->MdiWindow()->close();
  settle();
  EXPECT_EQ(main->cmbDBName->count(), 1);
  EXPECT_EQ(main->CurrentForm(), first);
}

}  // namespace
}  // namespace tvxtest
