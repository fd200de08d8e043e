// The connection window against the real server: connecting, the server facts, the session it
// sets up, its place in the main window, closing, and what a failure leaves behind.
#include "connection_fixture.h"
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "platform/db/fderrors.h"
#include "platform/registry/registry.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "support/prompts.h"
#include "workspace/taskbar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSplitter>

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
  PgConn other = observer();

  // The facts: version number from version(), the platform, the backend seen by others.
  const int num = std::stoi(other.scalar("SHOW server_version_num"));
  EXPECT_EQ(form->DBVer, num / 10000 * 10000 + num % 100 * 100);
  EXPECT_TRUE(form->g_Linux_Ver);
  EXPECT_FALSE(form->g_bPostgresPlus);
  EXPECT_EQ(form->DBName, database());
  EXPECT_EQ(std::to_string(form->MYSID),
            other.scalar("SELECT pid FROM pg_stat_activity WHERE datname = current_database()"
                         " AND pid <> pg_backend_pid() AND backend_type = 'client backend'"));
  // The session: held transaction, search path, the program's name.
  EXPECT_TRUE(form->dbsMain->InTransaction());
  EXPECT_EQ(
      other.scalar("SELECT state FROM pg_stat_activity WHERE pid = " + std::to_string(form->MYSID)),
      "idle in transaction");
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
  EXPECT_EQ(form->TaskButton()->text(), text.left(10) + QChar(0x2026));
  EXPECT_EQ(form->TaskButton()->toolTip(), form->windowTitle());
  EXPECT_TRUE(form->TaskButton()->isChecked());
  EXPECT_EQ(main->tolTask->Buttons().last(), form->TaskButton());
  EXPECT_TRUE(editor->calls.contains("DBChange"));
  EXPECT_TRUE(main->btnNewTable->isVisible() || !main->isVisible());
}

TEST_F(ConnectionWindow, ClosingRollsBackTheHeldTransactionAndLeavesTheMainWindow) {
  AppOption.UpdateToCommit = false;
  TTestForm* editor = open("テーブル - t");
  TfrmObject* form = connect("public");
  const int pid = form->MYSID;
  form->ExecuteSQL("CREATE TABLE held (id int)");
  PgConn other = observer();
  EXPECT_EQ(other.scalar("SELECT count(*) FROM pg_class WHERE relname = 'held'"), "0");
  editor->calls.clear();

  form->MdiWindow()->close();
  settle();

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

}  // namespace
}  // namespace tvxtest
