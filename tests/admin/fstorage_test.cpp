// The storage window against the real server: the tablespaces with their sizes in each unit, the
// filter, what a user without superuser rights sees and may rename, opening and creating through
// the editor's entry points, dropping several, and script files.
#include "admin/fstorage.h"
#include "admin_fixture.h"
#include "controls/qostdctl.h"
#include "platform/exceptions.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_tooloptions.h"
#include "workspace/neighbours.h"
#include "workspace/scripthead.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace tvxtest {
namespace {

// Exercises the storage window end to end: roles and tablespaces are made on the live server, the
// window is opened on a connection, its actions are triggered, and the outcome is read back from
// the list and, through observer(), from the catalog. The fixture swaps the editor, script and
// output-folder entry points in Neighbours for lambdas that log calls, write a marker line or
// answer with a temporary folder. Roles and tablespaces belong to the whole cluster, so their
// names are unique to the run and registered for TearDown before the objects exist. The
// StorageTexts test needs no server and checks the formatting and the SQL text alone.
QString readFile(const QString& path) {
  QFile file(path);
  // A missing file yields a marker instead of an empty string, so a failed comparison tells "not
  // written" from "written empty".
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
  return QString::fromUtf8(file.readAll());
}

class StorageWindow : public AdminTest {
 protected:
  // The base sets up first, and a failure there returns early because the rest needs the server.
  // The options are given fixed values before connecting, so no test depends on what another left
  // behind; the drop test changes DelErr itself.
  void SetUp() override {
    AdminTest::SetUp();
    if (HasFailure()) return;
    AppOption.UseLowerName = false;
    AppOption.DelErr = false;
    AppOption.OpenMode = omDefine;
    form = connect();
    // Stands in for the editor. Each call adds "name mode own|other" to opened, the last word
    // telling whether the fixture's own connection was passed, and no window is made.
    Neighbours.frmTBS.Create = [this](TfrmObject* owner, const QString& name,
                                      TOpenMode mode) -> TqoForm* {
      // Aborts before anything is recorded. An empty refusedName also equals an empty name, so a
      // test that triggers actNew, which passes no name, has to set refusedName first.
      if (name == refusedName) Abort();  // its window is open already
      opened << QString("%1 %2 %3").arg(name).arg(int(mode)).arg(owner == form ? "own" : "other");
      return nullptr;
    };
    // The marker line is written before the abort, and the script test expects it in the file, so
    // an abort here must not discard text already in the stream.
    Neighbours.frmTBS.GetScript = [](TfrmObject*, const QString& name, QIODevice& stream) {
      WriteScriptText(stream, "-- tablespace " + name + "\n");
      Abort();
    };
    // Acts like an output dialog that was accepted. The path ends in a slash because the tests
    // build the expected file names by appending straight to it.
    Neighbours.frmScriptOption.ShowOutputWindow = [this](TfrmObject*, QString& path, QString&) {
      path = outputDir.path() + "/";
      return true;
    };
  }

  // Tablespaces go before roles, since PostgreSQL refuses to drop a role that still owns a
  // tablespace or holds a privilege on one. Each drop has its own try block, so one failure does
  // not keep the others from being tried.
  void TearDown() override {
    AdminTest::TearDown();
    const PgConn& admin = adminSession();
    for (const std::string& tablespace : tablespaces_) {
      try {
        admin.exec("DROP TABLESPACE IF EXISTS " + tablespace);
      } catch (...) {
      }
    }
    for (const std::string& role : roles_) {
      try {
        admin.exec("DROP ROLE IF EXISTS " + role);
      } catch (...) {
      }
    }
  }

  // Cluster-wide names of this test only, dropped at its end.
  std::string uniqueName(const std::string& base) {
    // The process id separates runs going on at once, and the static counter separates names
    // within one process: in process 4711 the first call with "data" gives tvxst4711_100_data.
    // Starting at 100 keeps the counter three digits wide for 900 names, so names sort in the
    // order they were made. With lower-case bases the result needs no quoting in SQL.
    static std::atomic<int> counter{0};
    return "tvxst" + std::to_string(::getpid()) + "_" + std::to_string(100 + counter++) + "_" +
           base;
  }
  // Only reserves the name and registers it for cleanup; the caller has to run CREATE ROLE.
  QString roleName(const std::string& base) {
    const std::string name = uniqueName(base);
    roles_.push_back(name);
    return QString::fromStdString(name);
  }
  // A tablespace in an empty folder of the server's, owned by Owner.
  QString tablespace(const std::string& base, const QString& owner = QString()) {
    const std::string name = uniqueName(base);
    // Registered before anything is created, so a failure further down still leaves the name to
    // TearDown, where IF EXISTS covers the case that it was never made.
    tablespaces_.push_back(name);
    const QString root = qEnvironmentVariable("TARVENIX_TEST_TABLESPACE_DIR");
    EXPECT_FALSE(root.isEmpty()) << "TARVENIX_TEST_TABLESPACE_DIR is not set";
    const QString dir = root + "/" + QString::fromStdString(name);
    EXPECT_TRUE(QDir().mkpath(dir));
    // The server must own the folder of a tablespace, but the test process has just created it.
    // Owner and group are therefore copied from the root folder, which takes a test process that
    // is allowed to chown.
    struct stat info {};
    EXPECT_EQ(::stat(root.toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(::chown(dir.toLocal8Bit().constData(), info.st_uid, info.st_gid), 0);
    adminSession().exec("CREATE TABLESPACE " + name +
                        (owner.isEmpty() ? std::string() : " OWNER " + owner.toStdString()) +
                        " LOCATION '" + dir.toStdString() + "'");
    return QString::fromStdString(name);
  }

  TfrmStorage* open(TfrmObject* owner = nullptr) {
    return static_cast<TfrmStorage*>(TfrmStorage::Create(owner ? owner : form));
  }

  // Replaces the selection rather than adding to it. A failed ASSERT leaves only this helper, so
  // the calling test goes on with the rows selected so far.
  static void select(TfrmStorage* window, const QStringList& captions) {
    window->lstTbs->clearSelection();
    for (const QString& caption : captions) {
      TqoListItem* row = rowOf(window->lstTbs, caption);
      ASSERT_NE(row, nullptr) << caption.toStdString();
      row->SetSelected(true);
    }
  }
  static QStringList selected(TfrmStorage* window) {
    QStringList out;
    for (const TqoListItem* row : window->lstTbs->SelectedItems()) out << row->Caption();
    return out;
  }
  static QStringList captions(TfrmStorage* window) {
    QStringList out;
    for (int i = 0; i < window->lstTbs->ItemCount(); ++i) out << window->lstTbs->Item(i)->Caption();
    return out;
  }
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the signal
  // is sent by hand to reach the window's handler.
  static void chooseUnit(TfrmStorage* window, const QString& unit) {
    window->cmbSize->setCurrentIndex(window->cmbSize->findText(unit));
    emit window->cmbSize->activated(window->cmbSize->currentIndex());
  }

  TfrmObject* form = nullptr;
  // One entry for each editor call that was not refused, in call order.
  QStringList opened;
  QString refusedName;
  QTemporaryDir outputDir;

 private:
  // Filled by roleName and tablespace, and read only by TearDown.
  std::vector<std::string> roles_;
  std::vector<std::string> tablespaces_;
};

TEST(StorageTexts, SizesInEachUnitAndTheStatement) {
  // Units are powers of 1024: 12345678 / 1048576 = 11.77, shown as 11.8. The lower limit is tested
  // before rounding: 103 / 1024 = 0.1006 gives 0.1, while 102 / 1024 = 0.0996 counts as below 0.1
  // although it would round to it. Zero stays a plain 0, and -1 is the mark for a size that may
  // not be seen.
  const struct {
    double bytes;
    const char *gb, *mb, *kb, *b;
  } cases[] = {
      {12345678, "0.1未満", "11.8", "12056.3", "12345678"},
      {0, "0", "0", "0", "0"},
      {-1, "(非表示)", "(非表示)", "(非表示)", "(非表示)"},
      {5368709120.0, "5.0", "5120.0", "5242880.0", "5368709120"},
      {103, "0.1未満", "0.1未満", "0.1", "103"},
      {102, "0.1未満", "0.1未満", "0.1未満", "102"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TfrmStorage::FormatSize(c.bytes, "GB"), c.gb) << c.bytes;
    EXPECT_EQ(TfrmStorage::FormatSize(c.bytes, "MB"), c.mb) << c.bytes;
    EXPECT_EQ(TfrmStorage::FormatSize(c.bytes, "KB"), c.kb) << c.bytes;
    EXPECT_EQ(TfrmStorage::FormatSize(c.bytes, "B"), c.b) << c.bytes;
  }
  // The second argument decides whether sizes are asked for; false selects the constant -1, which
  // FormatSize shows as hidden. The third adds the filter on tablespace and owner names.
  EXPECT_EQ(
      TfrmStorage::ListSQL(90100, false, true),
      " SELECT t.spcname, a.rolname, t.spclocation, -1 AS \"use_size\" ,  "
      "pg_catalog.array_to_string(t.spcacl,', ') AS \"role_grant\", "
      "pg_catalog.array_to_string(t.spcoptions,', ') "
      "AS \"tbs_option\"  FROM pg_catalog.pg_tablespace t LEFT OUTER JOIN pg_catalog.pg_roles a ON "
      "a.oid = "
      "t.spcowner WHERE 0 = 0 AND ( ( spcname LIKE :kensaku::pg_catalog.text ) OR ( rolname LIKE "
      ":kensaku::pg_catalog.text )  "
      ") ORDER BY t.spcname ASC");
  // From 9.2 on the location comes from pg_tablespace_location, because the spclocation column no
  // longer exists there.
  const QString v92 = TfrmStorage::ListSQL(90200, true, false);
  EXPECT_TRUE(
      v92.startsWith(" SELECT t.spcname, a.rolname, pg_catalog.pg_tablespace_location(t.oid) as "
                     "\"spclocation\",  pg_catalog.pg_tablespace_size(t.oid) AS \"use_size\" , "))
      << v92.toStdString();
  // Without a filter the statement must not mention the parameter at all.
  EXPECT_FALSE(v92.contains("kensaku"));
}

TEST_F(StorageWindow, ListsTablespacesWithSizesFilterAndUnit) {
  const QString owner = roleName("owner"), grantee = roleName("grantee");
  observer().exec("CREATE ROLE " + owner.toStdString() + "; CREATE ROLE " + grantee.toStdString());
  const QString ts = tablespace("data", owner);
  const QString plain = tablespace("plain");
  // 5000 rows with 100 characters of padding take more than 500,000 bytes, so the size in MB does
  // not fall below the 0.1 limit.
  observer().exec("ALTER TABLESPACE " + ts.toStdString() +
                  " SET (random_page_cost = 1.5, seq_page_cost = 2); GRANT CREATE ON TABLESPACE " +
                  ts.toStdString() + " TO " + grantee.toStdString() +
                  "; CREATE TABLE filled TABLESPACE " + ts.toStdString() +
                  " AS SELECT g AS id, repeat('x', 100) AS pad FROM generate_series(1, 5000) g");
  // Measured once and compared in three units, which holds only while nothing later in the test
  // writes to this tablespace.
  const double bytes =
      std::stod(observer().scalar("SELECT pg_tablespace_size('" + ts.toStdString() + "')"));
  ASSERT_GT(bytes, 0);

  // The main window as a user has it on a 1600×1000 screen.
  main->showNormal();
  main->resize(1600, 1000);
  QApplication::processEvents();
  TfrmStorage* window = open();
  EXPECT_EQ(window->windowTitle(), "テーブルスペース情報 - " + form->ConnectionText());
  EXPECT_TRUE(window->SuperUser());
  // The window opens wide enough that the tool bar shows the connection and the unit choosers,
  // not behind its extension button.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->cmbSize->isVisible(); }));
  EXPECT_TRUE(window->cmbDBName->isVisible());
  EXPECT_EQ(window->cmbSize->currentText(), "MB");
  TqoListItem* row = rowOf(window->lstTbs, ts);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->ImageIndex(), ot::Tablespace);
  EXPECT_EQ(row->SubItem(0), owner);
  EXPECT_EQ(row->SubItem(1), qEnvironmentVariable("TARVENIX_TEST_TABLESPACE_DIR") + "/" + ts);
  EXPECT_EQ(row->SubItem(2), TfrmStorage::FormatSize(bytes, "MB"));
  // The access list is null until the first GRANT, which also writes out the owner's default
  // entry; hence two entries, each with C for CREATE and the owner as grantor.
  EXPECT_EQ(row->SubItem(3), owner + "=C/" + owner + ", " + grantee + "=C/" + owner);
  EXPECT_EQ(row->SubItem(4), "random_page_cost=1.5, seq_page_cost=2");
  EXPECT_NE(rowOf(window->lstTbs, "pg_default"), nullptr);
  EXPECT_FALSE(window->actOpen->isEnabled());
  window->MdiWindow()->resize(980, 300);
  screenshot(window, "tvx-storage.png");

  // Another unit reads the list again.
  chooseUnit(window, "B");
  EXPECT_EQ(rowOf(window->lstTbs, ts)->SubItem(2), QString::number(qint64(bytes)));
  chooseUnit(window, "KB");
  EXPECT_EQ(rowOf(window->lstTbs, ts)->SubItem(2), TfrmStorage::FormatSize(bytes, "KB"));

  // The filter matches names and owners; Enter in the edit reads with it, refresh empties it.
  window->txtFind->setFocus();
  // For tvxst4711_100_owner this types 11_100_OWNER: a part of the name, in the other case, that
  // must still find the row through its owner column.
  QTest::keyClicks(window->txtFind, owner.right(12).toUpper());
  QTest::keyClick(window->txtFind, Qt::Key_Return);
  EXPECT_EQ(captions(window), QStringList{ts});
  // A part unique to this run: runs at the same time have tablespaces of their own.
  window->txtFind->setText(plain.mid(5));
  window->actFind->trigger();
  EXPECT_EQ(captions(window), QStringList{plain});
  window->actRefresh->trigger();
  EXPECT_TRUE(window->txtFind->text().isEmpty());
  EXPECT_TRUE(captions(window).contains(ts) && captions(window).contains(plain));
}

TEST_F(StorageWindow, WithoutSuperuserRightsSizesAreHiddenAndOnlyOwnTablespacesRenamed) {
  const QString alice = roleName("alice");
  // The role has to exist before tablespace() can name it as owner.
  observer().exec("CREATE ROLE " + alice.toStdString() + " LOGIN PASSWORD 'alice_pw'");
  const QString own = tablespace("own", alice);
  const QString other = tablespace("other");
  TfrmObject* aliceWindow =
      new TfrmObject(main.get(), host(), port(), database(), QString(), alice, "alice_pw");
  TfrmStorage* window = open(aliceWindow);
  EXPECT_FALSE(window->SuperUser());
  for (const QString& name : {own, other}) {
    ASSERT_NE(rowOf(window->lstTbs, name), nullptr);
    EXPECT_EQ(rowOf(window->lstTbs, name)->SubItem(2), "(非表示)");
  }
  EXPECT_EQ(rowOf(window->lstTbs, own)->SubItem(0), alice);
  // The handler is asked directly first; the F2 presses below then show that the list obeys its
  // answer.
  EXPECT_TRUE(window->lstTbsEditing(*rowOf(window->lstTbs, own)));
  EXPECT_FALSE(window->lstTbsEditing(*rowOf(window->lstTbs, other)));
  select(window, {other});
  window->lstTbs->setFocus();
  QTest::keyClick(window->lstTbs, Qt::Key_F2);
  EXPECT_FALSE(window->lstTbs->IsEditing());
  select(window, {own});
  QTest::keyClick(window->lstTbs, Qt::Key_F2);
  EXPECT_TRUE(window->lstTbs->IsEditing());
  auto* editor = window->lstTbs->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // Escape leaves the editor without a rename, so the registered name stays valid for TearDown.
  QTest::keyClick(editor, Qt::Key_Escape);
}

TEST_F(StorageWindow, RenamesOpensAndCreatesThroughTheEditor) {
  const QString ts = tablespace("ren");
  const QString taken = tablespace("taken");
  const QString renamed = QString::fromStdString(uniqueName("renamed"));
  TfrmStorage* window = open();
  const auto rename = [&](const QString& caption, const QString& text) {
    TqoListItem* row = rowOf(window->lstTbs, caption);
    ASSERT_NE(row, nullptr);
    // Writing through the model with EditRole is the step a finished in-place edit ends with, so
    // the rename runs without focus or key events.
    window->lstTbs->model()->setData(window->lstTbs->model()->index(row->Index(), 0), text,
                                     Qt::EditRole);
  };
  // Upper-case letters go in lower case while the name-case option is off.
  rename(ts, renamed.toUpper());
  EXPECT_NE(rowOf(window->lstTbs, renamed), nullptr);
  EXPECT_EQ(observer().scalar("SELECT count(*) FROM pg_tablespace WHERE spcname = '" +
                              renamed.toStdString() + "'"),
            "1");
  // A taken name: the old name comes back, the error is shown.
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    rename(renamed, taken);
    EXPECT_NE(rowOf(window->lstTbs, renamed), nullptr);
    // The old caption must be back at once, but the error may be shown only after setData has
    // returned, so the event loop runs briefly before the prompts are counted.
    QTest::qWait(20);
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_TRUE(prompts.asked()[0].Text.contains("already exists")) << describe(prompts.asked()[0]);
  }

  // Goes back to the registered name: renamed was never added to the cleanup list, and the steps
  // below look for ts.
  adminSession().exec("ALTER TABLESPACE " + renamed.toStdString() + " RENAME TO " +
                      ts.toStdString());
  window->actRefresh->trigger();
  select(window, {taken, ts});
  window->lstTbs->setFocus();
  QTest::keyClick(window->lstTbs, Qt::Key_Return);
  // The rows were selected as taken, ts, but are expected to open in list order. The order is
  // computed because names sort as text, where a counter of 1000 would come before 999.
  const QStringList inOrder = ts < taken ? QStringList{ts, taken} : QStringList{taken, ts};
  EXPECT_EQ(opened, (QStringList{inOrder[0] + " 0 own", inOrder[1] + " 0 own"}));
  // Rows whose editor call went through lose their selection; the refused case below keeps both
  // rows selected.
  EXPECT_TRUE(selected(window).isEmpty());
  // An editor open already ends the loop at its row.
  opened.clear();
  refusedName = inOrder[0];
  select(window, {ts, taken});
  window->actOpen->trigger();
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(selected(window), inOrder);
  window->actNew->trigger();
  EXPECT_EQ(opened, QStringList{" 0 own"});
}

TEST_F(StorageWindow, DropsTheSelectedTablespacesByTheStoredIgnoreOption) {
  const QString full = tablespace("full");
  const QString empty1 = tablespace("empty1");
  const QString empty2 = tablespace("empty2");
  // A table inside makes the server refuse to drop this tablespace.
  observer().exec("CREATE TABLE t (id int) TABLESPACE " + full.toStdString());
  TfrmStorage* window = open();

  // With the option on the failing one stays selected and the other goes (no check boxes are
  // asked); the next pass retries the failed one alone, so its error ends the action.
  AppOption.DelErr = true;
  // The tablespace full has the lower counter and so stands above empty1: the failure comes first,
  // and empty1 goes only if the action carries on past it.
  select(window, {full, empty1});
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    window->actDelete->trigger();
    // Two prompts, the question and one error: the failure in the first pass is not reported by
    // itself.
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_TRUE(prompts.asked()[0].Checks.isEmpty());
    // The default button has to be No, so that a stray Enter deletes nothing.
    EXPECT_EQ(prompts.asked()[0].Buttons.value(prompts.asked()[0].DefaultButton), IDNO);
    EXPECT_TRUE(prompts.asked()[1].Text.contains("is not empty")) << describe(prompts.asked()[1]);
  }
  EXPECT_EQ(selected(window), QStringList{full});
  EXPECT_EQ(rowOf(window->lstTbs, empty1), nullptr);
  EXPECT_EQ(observer().scalar("SELECT count(*) FROM pg_tablespace WHERE spcname = '" +
                              empty1.toStdString() + "'"),
            "0");

  // With the option off the first failure ends the action: the row after it stays.
  AppOption.DelErr = false;
  // Again the failing row comes first by name; the other way round, empty2 would be gone before
  // the failure.
  select(window, {full, empty2});
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    window->actDelete->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_TRUE(prompts.asked()[1].Text.contains("is not empty")) << describe(prompts.asked()[1]);
  }
  EXPECT_NE(rowOf(window->lstTbs, empty2), nullptr);
  // Every drop succeeds: the closing message.
  select(window, {empty2});
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    window->actDelete->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[1].Text, "オブジェクトが削除されました。");
  }
  EXPECT_EQ(rowOf(window->lstTbs, empty2), nullptr);
}

TEST_F(StorageWindow, ScriptFilesWithTheTablespacePrivileges) {
  const QString grantee = roleName("grantee");
  observer().exec("CREATE ROLE " + grantee.toStdString());
  const QString ts = tablespace("script");
  observer().exec("GRANT CREATE ON TABLESPACE " + ts.toStdString() + " TO " +
                  grantee.toStdString());
  const QString dir = outputDir.path() + "/";
  TfrmStorage* window = open();
  // ScriptOption is shared by the whole program, so it is reset before the fields that matter here
  // are set.
  ScriptOption = TScriptOption();
  ScriptOption.Dir = true;
  ScriptOption.Grant = true;

  // Each file begins as every script file does.
  const QString head = JoinLines(ScriptFileHead(teUTF8));
  // Mode 1 puts the privileges into a file per tablespace under GRANT, mode 2 into a common
  // _GRANT.SQL beside the statements.
  const struct {
    int grantMode;
    QString grantFile;
  } cases[] = {{1, dir + "GRANT/" + ts + ".SQL"}, {2, dir + "TABLESPACE/_GRANT.SQL"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grantMode);
    ScriptOption.GrantMode = c.grantMode;
    select(window, {ts});
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    window->actScript->trigger();
    // value(0) gives a default prompt when none was shown, so the check fails instead of reading
    // past the end of the list.
    EXPECT_EQ(prompts.asked().value(0).Text, "スクリプトが出力されました。");
    EXPECT_EQ(readFile(dir + "TABLESPACE/" + ts + ".SQL"), head + "-- tablespace " + ts + "\n");
    EXPECT_TRUE(
        readFile(c.grantFile).contains("GRANT CREATE ON TABLESPACE " + ts + " TO " + grantee))
        << readFile(c.grantFile).toStdString();
  }
  // GrantMode 0: the privileges follow the statement in its own file.
  ScriptOption.GrantMode = 0;
  // Without Dir the file lands directly in the output folder, with no TABLESPACE level.
  ScriptOption.Dir = false;
  select(window, {ts});
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  window->actScript->trigger();
  const QString text = readFile(dir + ts + ".SQL");
  // The GRANT must follow the marker line with nothing in between, which also shows that the
  // aborted GetScript did not stop the privileges from being written.
  EXPECT_TRUE(text.startsWith(head + "-- tablespace " + ts + "\nGRANT CREATE ON TABLESPACE " + ts))
      << text.toStdString();
}

}  // namespace
}  // namespace tvxtest
