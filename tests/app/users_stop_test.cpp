// The user's own Esc on work that waits on the server (held up by a lock the test holds, as long
// as the test wants) stops it without answering the key with the server's "canceling statement
// due to user request": the object list's catalog read ends quietly, and the script output ends
// as an Esc between two objects ends it, with the files of the objects written whole in place. A
// stop the program makes of its own (the bound of a catalog read) still says why.
#include "platform/ui/jobs.h"
#include "platform/ui/messages.h"
#include "program_fixture.h"
#include "services/qosub_tooloptions.h"
#include "support/waitbudget.h"
#include "workspace/neighbours.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>
#include <string>

namespace tvxtest {
namespace {

class UserStop : public ProgramTest {
 protected:
  void Load(const PgConn& conn) override {
    conn.exec(R"SQL(
      CREATE SCHEMA busy;
      CREATE TABLE busy.a (id int);
      CREATE TABLE busy.held (id int PRIMARY KEY, v text);
      INSERT INTO busy.held SELECT g, 'v' || g FROM generate_series(1, 100) g;
      CREATE TABLE busy.z (id int);
    )SQL");
  }

  void SetUp() override {
    ProgramTest::SetUp();
    if (HasFailure()) return;
    // The detailed list shows each table's size, read from its files: it waits for a table's
    // lock.
    AppOption.TreeData = true;
    AppOption.KeepAliveInterval = 0;
    AppOption.UpdateToCommit = true;
    busy = logOn(QStringLiteral("busy"));
    ASSERT_NE(busy, nullptr);
    // The list follows a click on the tree at once.
    busy->lstTree->SetChangeDelay(0);
    main->resize(1600, 1000);
    locker.emplace(db->connect());
  }

  void TearDown() override {
    // Its session's end lets the table go.
    locker.reset();
    ProgramTest::TearDown();
  }

  std::string state() const {
    return db->session().scalar(
        "SELECT state || '/' || coalesce(wait_event_type, '') FROM pg_catalog.pg_stat_activity "
        "WHERE pid = " +
        std::to_string(busy->MYSID));
  }
  bool waitsForLock() const {
    return QTest::qWaitFor([&] { return state() == "active/Lock"; }, WaitLimit(30000));
  }
  void holdTheTable() { locker->exec("BEGIN; LOCK TABLE busy.held IN ACCESS EXCLUSIVE MODE"); }
  // The user's Esc in the window whose work waits.
  void escape() { QTest::keyClick(busy->lstObject, Qt::Key_Escape); }

  TfrmObject* busy = nullptr;
  std::optional<PgConn> locker;
};

TEST_F(UserStop, EscOnTheListsCatalogReadStopsItQuietly) {
  clickNode(busy, {QStringLiteral("busy"), QStringLiteral("SEQUENCE")});
  awaitJobs();
  holdTheTable();
  ScriptedPrompts prompts;  // nothing is to be said
  startWork([&] { clickNode(busy, {QStringLiteral("busy"), QStringLiteral("TABLE")}); });
  ASSERT_TRUE(waitsForLock()) << state();
  escape();
  awaitJobs();
  EXPECT_EQ(prompts.count(), 0) << describe(prompts.asked().value(0));
  // The read is no longer on the server; the connection serves the next one.
  EXPECT_EQ(state(), "idle/Client");
  locker->exec("ROLLBACK");
  SendMessage(busy, WM_RELOAD);  // F5
  awaitJobs();
  EXPECT_EQ(listCaptions(busy->lstObject), (QStringList{"a", "held", "z"}));
}

// A stop the program makes for its own reasons is no stop of the user's: the read that waited
// past its bound says so.
TEST_F(UserStop, TheReadStoppedByItsBoundSaysWhy) {
  busy->dbsMain->CatalogReadMilliseconds = 1000;
  clickNode(busy, {QStringLiteral("busy"), QStringLiteral("SEQUENCE")});
  awaitJobs();
  holdTheTable();
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  startWork([&] { clickNode(busy, {QStringLiteral("busy"), QStringLiteral("TABLE")}); });
  awaitJobs();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_TRUE(prompts.asked()[0].Text.startsWith("サーバーから 1 秒間応答がないため"))
      << describe(prompts.asked()[0]);
}

TEST_F(UserStop, EscInTheScriptOutputEndsItAsBetweenTwoObjects) {
  QTemporaryDir folder;
  Neighbours.frmScriptOption.ShowOutputWindow = [&](TfrmObject*, QString& path, QString& table) {
    path = folder.path() + "/";
    table.clear();
    return true;
  };
  ScriptOption.OneScript = false;
  ScriptOption.Insert = true;  // the rows as INSERT statements: the held table's wait for its lock
  clickNode(busy, {QStringLiteral("busy"), QStringLiteral("TABLE")});
  awaitJobs();
  ASSERT_EQ(listCaptions(busy->lstObject), (QStringList{"a", "held", "z"}));
  busy->lstObject->selectAll();
  holdTheTable();
  ScriptedPrompts prompts;
  prompts.answer(IDOK);  // the run's end
  startWork([&] { busy->actScript->trigger(); });
  ASSERT_TRUE(waitsForLock()) << state();
  escape();
  awaitJobs();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "スクリプトが出力されました。")
      << describe(prompts.asked()[0]);
  // The object written whole is in place, nothing of the stopped one; the rows not done stay
  // selected.
  QStringList files;
  QDirIterator it(folder.path(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QFileInfo(it.next()).completeBaseName();
  EXPECT_EQ(files, QStringList{"a"});
  QStringList selected;
  for (const TqoListItem* item : busy->lstObject->SelectedItems()) selected << item->Caption();
  EXPECT_EQ(selected, (QStringList{"held", "z"}));
}

}  // namespace
}  // namespace tvxtest
