// The runs of the backup and restore windows as a user meets them against the real server and
// programs: a failed backup keeps the earlier one, a run blocked behind another session's lock
// can be stopped and closing asks first, a restore says what it restored or refuses names the
// backup does not hold, a plain backup restores through psql, and a database whose name begins
// with "-" is still a database to the programs.
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/fexp.h"
#include "datatools/fimp.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "support/fulldisk.h"
#include "support/tempenv.h"
#include "transfer_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QPointer>
#include <QProcess>
#include <QTabWidget>

#include <functional>
#include <string>

namespace tvxtest {
namespace {

class ProgramRuns : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    if (HasFailure()) return;
    if (const std::string missing = missingClientProgram(); !missing.empty())
      GTEST_SKIP() << missing;
    exec(R"(
      CREATE SCHEMA s1;
      CREATE TABLE s1.t1 (id int PRIMARY KEY, v text);
      INSERT INTO s1.t1 SELECT g, repeat('x', 200) FROM generate_series(1, 5000) g;
      CREATE TABLE s1.t2 (x int);
      INSERT INTO s1.t2 VALUES (1), (2), (3);
    )");
  }

  TfrmExp* openBackup(TfrmObject* owner = nullptr) {
    if (!owner) owner = connection();
    TfrmExp::ShowWindow(owner, 0, QString(), QString());
    auto* form = main->FindWindow<TfrmExp>("バックアップ - " + owner->ConnectionText(), false);
    EXPECT_NE(form, nullptr);
    return form;
  }

  // The backup window for Owner (the test's connection when none), set to back up in Format
  // into File.
  TfrmExp* openBackupInto(const QString& file, int format, TfrmObject* owner = nullptr) {
    TfrmExp* form = openBackup(owner);
    if (!form) return nullptr;
    form->rdoFormat->SetItemIndex(format);
    form->txtExpFile->setText(file);
    return form;
  }

  // A backup of Owner's database in Format into File through the window; its closing message.
  QString backUp(TfrmObject* owner, int format, const QString& file) {
    TfrmExp* form = openBackupInto(file, format, owner);
    if (!form) return {};
    const QString said = runTexts(form, {IDYES, IDOK}).value(1);
    if (!said.startsWith("バックアップを完了しました。"))
      ADD_FAILURE() << form->txtLog->Lines().Text().toStdString();
    form->Close();
    settle();
    return said;
  }

  // Everything in a folder, hidden entries included.
  static QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
  }

  // Another session that holds an exclusive lock on a table until it ends. It ends by itself
  // after a while, so that a window that cannot be stopped is seen failing rather than waiting
  // for ever.
  static PgConn lockTable(const ScratchDatabase& database, const std::string& table) {
    PgConn locker = database.connect();
    locker.exec("SET idle_in_transaction_session_timeout = '40s'; BEGIN; LOCK TABLE " + table +
                " IN ACCESS EXCLUSIVE MODE");
    return locker;
  }

  // Waits until the server shows the program's session waiting for a lock in Database.
  bool waitUntilBlocked(const std::string& program, const std::string& database) {
    return QTest::qWaitFor([&] { return programSessions(program, true, database) == 1; }, 30000);
  }
  // Waits until the program's sessions have left the server.
  bool waitUntilGone(const std::string& program, const std::string& database) {
    return QTest::qWaitFor([&] { return programSessions(program, false, database) == 0; }, 30000);
  }

  static QAction* stopAction(TfrmPgProgram* form) { return form->findChild<QAction*>("btnStop"); }
};

// A backup that fails leaves the earlier backup of that name as it was and no partial file, and
// says so: a role the server does not know (in the custom format the program has created its
// output by then), a full disk (a plain backup fails in the middle of writing).
TEST_F(ProgramRuns, AFailedBackupKeepsTheEarlierFileAndLeavesNoPartialOne) {
  const QByteArray earlier = QByteArray("-- an earlier good backup\n").repeated(80);
  struct Case {
    const char* what;
    bool earlierFile;
    bool fullDisk;
  };
  const Case cases[] = {
      {"a role the server does not know, over an earlier backup", true, false},
      {"a role the server does not know, no earlier backup", false, false},
      {"a full disk, over an earlier backup", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<FullDisk> disk;
    QString folder = clientFolder() + "/out" + QString::number(&c - cases);
    if (c.fullDisk) {
      disk.emplace();
      SCOPED_TRACE(disk->methodName());
      folder = disk->folder();
    }
    QDir().mkpath(folder);
    const QString file = folder + "/bkup.dmp";
    if (c.earlierFile) FullDisk::write(file, earlier);
    TfrmExp* form = openBackupInto(file, c.fullDisk ? 0 : 1);
    ASSERT_NE(form, nullptr);
    form->cmbRoleName->setEditText(c.fullDisk ? "" : "nosuchrole");
    if (disk) disk->Fill();
    const QStringList asked =
        runTexts(form, c.earlierFile ? QList<int>{IDYES, IDYES, IDOK} : QList<int>{IDYES, IDOK});
    if (disk) disk->Release();
    ASSERT_EQ(asked.size(), c.earlierFile ? 3 : 2) << asked.join('|').toStdString();
    const QString said = asked.constLast();
    EXPECT_TRUE(said.startsWith("バックアップに失敗しました。\r\n")) << said.toStdString();
    if (c.earlierFile) {
      EXPECT_TRUE(said.contains("以前の " + file + " は変更されていません。"))
          << said.toStdString();
      EXPECT_EQ(FullDisk::read(file), earlier);
      EXPECT_EQ(entries(folder), QStringList({"bkup.dmp"}));
    } else {
      EXPECT_TRUE(said.contains("出力ファイルは作成されていません。")) << said.toStdString();
      EXPECT_EQ(entries(folder), QStringList());
    }
    form->Close();
    settle();
  }
}

// A directory-format backup is a folder that appears only when the program has finished: a
// failed run leaves no folder (the program makes it before it fails), a finished one restores.
TEST_F(ProgramRuns, ADirectoryBackupAppearsOnlyWhenFinished) {
  const QString folder = clientFolder() + "/dir";
  QDir().mkpath(folder);
  const QString target = folder + "/backup";
  TfrmExp* form = openBackupInto(target, 3);
  ASSERT_NE(form, nullptr);
  form->cmbRoleName->setEditText("nosuchrole");
  const QStringList failed = runTexts(form, {IDYES, IDOK});
  EXPECT_TRUE(failed.constLast().startsWith("バックアップに失敗しました。\r\n"))
      << failed.constLast().toStdString();
  EXPECT_TRUE(failed.constLast().contains("出力フォルダは作成されていません。"))
      << failed.constLast().toStdString();
  EXPECT_EQ(entries(folder), QStringList());

  form->cmbRoleName->setEditText("");
  EXPECT_EQ(runTexts(form, {IDYES, IDOK}).constLast(), "バックアップを完了しました。");
  EXPECT_EQ(entries(folder), QStringList({"backup"}));
  EXPECT_TRUE(QFileInfo::exists(target + "/toc.dat"));

  ScratchDatabase restored("tvx_from_dir");
  TfrmImp* restore = openRestoreOf(connectTo(restored), target, 0);
  ASSERT_NE(restore, nullptr);
  restore->rdoFormat->SetItemIndex(1);
  restore->txtImpFile->setText(target);
  EXPECT_TRUE(
      runTexts(restore, {IDYES, IDOK}).constLast().startsWith("インポートを完了しました。"));
  EXPECT_EQ(rows(restored, "SELECT count(*), sum(id) FROM s1.t1"),
            rows("SELECT count(*), sum(id) FROM s1.t1"));
}

// pg_dump waits behind another session's lock: the window shows the run, Esc reaches it and
// stops the program (its session leaves the server), the earlier backup stays and the user is
// told.
TEST_F(ProgramRuns, ABackupBlockedByALockStopsOnEscAndKeepsTheEarlierFile) {
  const QString file = clientFolder() + "/blocked.dmp";
  const QByteArray earlier = "an earlier backup";
  FullDisk::write(file, earlier);
  PgConn locker = lockTable(*db, "s1.t1");
  TfrmExp* form = openBackupInto(file, 1);
  ASSERT_NE(form, nullptr);
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDYES).answer(IDOK);
  form->btnExec->trigger();
  ASSERT_TRUE(waitUntilBlocked("pg_dump", db->name())) << "pg_dump never waited for the lock";

  // The run shows: its command line in the log, 中止 usable, 実行 not.
  EXPECT_FALSE(form->btnExec->isEnabled());
  ASSERT_NE(stopAction(form), nullptr);
  EXPECT_TRUE(stopAction(form)->isEnabled());
  EXPECT_TRUE(form->txtLog->Lines()[0].contains("pg_dump"))
      << form->txtLog->Lines().Text().toStdString();
  shot(main.get(), "backup-running");
  form->txtLog->setFocus();
  QTest::keyClick(form->txtLog, Qt::Key_Escape);
  waitForRunEnd(form->btnExec);

  ASSERT_EQ(prompts.count(), 3);
  EXPECT_EQ(prompts.asked()[2].Text,
            "バックアップを中止しました。\r\n以前の " + file + " は変更されていません。");
  EXPECT_EQ(prompts.asked()[2].Icon, TPromptIcon::Warning);
  shot(prompts.asked()[2], "backup-stopped-message");
  EXPECT_TRUE(form->txtLog->Lines().Text().endsWith("\nバックアップを中止しました。"));
  EXPECT_FALSE(stopAction(form)->isEnabled());
  EXPECT_TRUE(waitUntilGone("pg_dump", db->name()));
  EXPECT_EQ(FullDisk::read(file), earlier);
  EXPECT_EQ(entries(clientFolder()), QStringList({"blocked.dmp", "pgpass"}));
  locker.exec("ROLLBACK");
}

// pg_restore waits behind a lock on the table it loads: 中止 stops it, the single transaction
// is rolled back, and the message says so.
TEST_F(ProgramRuns, ARestoreBlockedByALockStopsOnItsStopButton) {
  const QString file = dumpDatabase();
  ScratchDatabase target("tvx_locked");
  target.session().exec("CREATE SCHEMA s1; CREATE TABLE s1.t1 (id int PRIMARY KEY, v text)");
  PgConn locker = lockTable(target, "s1.t1");
  TfrmImp* form = openRestoreOf(connectTo(target), file, 2, {"s1.t1"});
  ASSERT_NE(form, nullptr);
  form->chkData->setChecked(true);
  form->chkTransaction->setChecked(true);
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  form->btnExec->trigger();
  ASSERT_TRUE(waitUntilBlocked("pg_restore", target.name()))
      << "pg_restore never waited for the lock";
  ASSERT_NE(stopAction(form), nullptr);
  stopAction(form)->trigger();
  waitForRunEnd(form->btnExec);

  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[1].Text,
            "インポートを中止しました。\r\n対象: s1.t1\r\n"
            "中断したリストアの変更は取り消されました。");
  EXPECT_TRUE(form->txtLog->Lines().Text().endsWith("\nインポートを中止しました。（対象: s1.t1）"));
  EXPECT_TRUE(waitUntilGone("pg_restore", target.name()));
  locker.exec("ROLLBACK");
  EXPECT_EQ(rows(target, "SELECT count(*) FROM s1.t1"), QStringList({"0"}));
}

// Closing the window during a run asks first: No keeps the run going; closing the main window
// asks again, and Yes stops the program, closes, and shows no end message over the desktop.
TEST_F(ProgramRuns, ClosingDuringARunAsksFirst) {
  const QString file = clientFolder() + "/closing.dmp";
  FullDisk::write(file, "earlier");
  PgConn locker = lockTable(*db, "s1.t1");
  QPointer<TfrmExp> form = openBackupInto(file, 1);
  ASSERT_NE(form, nullptr);
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDYES).answer(IDNO).answer(IDYES);
  form->btnExec->trigger();
  ASSERT_TRUE(waitUntilBlocked("pg_dump", db->name())) << "pg_dump never waited for the lock";

  form->Close();
  settle();
  ASSERT_FALSE(form.isNull());
  EXPECT_FALSE(form->btnExec->isEnabled());
  EXPECT_EQ(programSessions("pg_dump", true), 1);

  EXPECT_TRUE(main->close());
  ASSERT_EQ(prompts.count(), 4);
  const QString question =
      "「" + form->windowTitle() + "」\r\npg_dumpを実行中です。中止して閉じますか？";
  EXPECT_EQ(prompts.asked()[2].Text, question);
  EXPECT_EQ(prompts.asked()[3].Text, question);
  EXPECT_EQ(prompts.asked()[3].DefaultButton, 1);
  EXPECT_TRUE(waitUntilGone("pg_dump", db->name()));
  EXPECT_EQ(FullDisk::read(file), "earlier");
  EXPECT_EQ(entries(clientFolder()), QStringList({"closing.dmp", "pgpass"}));
  locker.exec("ROLLBACK");
}

// The connection window closes during a run: the program has a connection of its own, so the
// run goes on to its end and its message, then the window, whose connection is gone, closes.
TEST_F(ProgramRuns, ARunOutlivesItsConnectionWindowThenTheWindowCloses) {
  const QString file = clientFolder() + "/outlived.dmp";
  PgConn locker = lockTable(*db, "s1.t1");
  QPointer<TfrmExp> form = openBackupInto(file, 1);
  ASSERT_NE(form, nullptr);
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  form->btnExec->trigger();
  ASSERT_TRUE(waitUntilBlocked("pg_dump", db->name())) << "pg_dump never waited for the lock";

  connection()->MdiWindow()->close();
  settle();
  ASSERT_FALSE(form.isNull());
  EXPECT_FALSE(form->btnExec->isEnabled());
  locker.exec("ROLLBACK");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.isNull(); }, 60000));
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[1].Text, "バックアップを完了しました。");
  EXPECT_GT(QFileInfo(file).size(), 0);
}

// A restore of names the backup does not hold restores nothing and says which names; pg_restore
// itself would have restored nothing and ended as if it had succeeded.
TEST_F(ProgramRuns, ARestoreRefusesNamesTheBackupDoesNotHold) {
  const QString file = dumpDatabase();
  ScratchDatabase target("tvx_names");
  target.session().exec("CREATE SCHEMA s1");
  TfrmObject* other = connectTo(target);
  struct Case {
    const char* what;
    int mode;
    QStringList entries;
    QString missing;
  };
  const Case cases[] = {
      {"a table of a schema that is there", 2, {"s1.t2", "s1.nosuch"}, "s1.nosuch"},
      {"a schema that is not there", 1, {"nosuch", "s1"}, "nosuch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TfrmImp* form = openRestoreOf(other, file, c.mode, c.entries);
    ASSERT_NE(form, nullptr);
    const QStringList asked = runTexts(form, {IDYES, IDOK});
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1],
              "次の対象はバックアップにありません（選択したオプションでリストアする項目が"
              "ありません）。\r\n" +
                  c.missing + "\r\nリストアは行いませんでした。");
    form->Close();
    settle();
  }
  // Nothing was restored, the names that are there neither.
  EXPECT_EQ(rows(target, "SELECT count(*) FROM pg_tables WHERE schemaname = 's1'"),
            QStringList({"0"}));
}

// The backup window's default format is plain: the restore window runs such a backup with psql,
// stops at the first error, and says what happened.
TEST_F(ProgramRuns, APlainBackupRestoresThroughPsql) {
  const QString file = clientFolder() + "/plain.sql";
  ASSERT_EQ(backUp(connection(), 0, file), "バックアップを完了しました。");

  ScratchDatabase target("tvx_plain");
  TfrmImp* form = openRestoreOf(connectTo(target), file, 0);
  ASSERT_NE(form, nullptr);
  form->chkTransaction->setChecked(true);
  EXPECT_EQ(runTexts(form, {IDYES, IDOK}).constLast(),
            "インポートを完了しました。\r\npsql でスクリプトを最後まで実行しました"
            "（データを読み込んだテーブル: 2、計 5003 行）。");
  for (const char* sql : {"SELECT count(*), sum(id), max(v) FROM s1.t1", "SELECT * FROM s1.t2"})
    EXPECT_EQ(rows(target, sql), rows(sql)) << sql;
  EXPECT_TRUE(form->txtLog->Lines()[1].contains("/psql "))
      << form->txtLog->Lines()[1].toStdString();

  // The user's own session options reach psql beside the program's search path: here they
  // make the session read-only, and the script fails at its first change.
  {
    const ScopedVariable options("PGOPTIONS", QByteArray("-c default_transaction_read_only=on"));
    const QStringList readOnly = runTexts(form, {IDYES, IDOK});
    EXPECT_TRUE(readOnly.constLast().contains("read-only transaction"))
        << readOnly.constLast().toStdString();
  }

  // Run again, the script fails on what is there now: psql stops at once, the single
  // transaction leaves the database as it was, and the failure is shown.
  target.session().exec("INSERT INTO s1.t2 VALUES (4)");
  const QStringList failed = runTexts(form, {IDYES, IDOK});
  EXPECT_TRUE(failed.constLast().startsWith("インポートに失敗しました。\r\n終了コード: 3\r\n"))
      << failed.constLast().toStdString();
  EXPECT_TRUE(failed.constLast().contains("already exists")) << failed.constLast().toStdString();
  EXPECT_TRUE(failed.constLast().contains("中断したリストアの変更は取り消されました。"));
  EXPECT_EQ(rows(target, "SELECT count(*) FROM s1.t2"), QStringList({"4"}));

  // What psql cannot do to a script is refused before anything runs.
  struct Refusal {
    const char* what;
    std::function<void(TfrmImp&)> set;
    QString message;
  };
  const std::vector<Refusal> refusals = {
      {"a schema list",
       [](TfrmImp& f) {
         f.rdoMode->SetItemIndex(1);
         addEntry(&f, "s1");
       },
       "プレーンテキスト形式のバックアップは、スキーマやテーブルを指定してリストアできません。"
       "\r\nリストア方法に「接続中のデータベース」を選択して下さい。"},
      {"cleaning and data only",
       [](TfrmImp& f) {
         f.chkClean->setChecked(true);
         f.chkData->setChecked(true);
       },
       "プレーンテキスト形式のバックアップは psql でそのまま実行するため、次のオプションは使用"
       "できません。\r\nデータのみ、リストア前にオブジェクトをクリア"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    form->rdoMode->SetItemIndex(0);
    form->txtImpFile->setText(file);
    form->chkClean->setChecked(false);
    form->chkData->setChecked(false);
    r.set(*form);
    form->txtLog->Lines().Clear();
    const QStringList asked = runTexts(form, {IDOK});
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], r.message);
    EXPECT_EQ(form->txtLog->Lines().Count(), 0);
  }
}

// A plain backup made with CREATE DATABASE (the backup window's own choice) restores through the
// restore window into the database it names, which the window makes from the connection's
// database, also for a name that needs quotes; its "\connect" is the window's, not the file's.
// Without "CREATE DATABASE 構文を含む", or with a single transaction, it is refused before
// anything is made, with the way to go.
TEST_F(ProgramRuns, APlainBackupWithCreateDatabaseRestoresIntoTheDatabaseItMakes) {
  auto source = std::make_unique<ScratchDatabase>("Tvx Made's");
  source->session().exec(
      "CREATE SCHEMA s2; CREATE TABLE s2.kept (v text); INSERT INTO s2.kept VALUES ('a'), ('b')");
  const std::string name = source->name();
  const QString file = clientFolder() + "/created.sql";
  {
    TfrmObject* owner = connectTo(*source);
    TfrmExp* backup = openBackupInto(file, 0, owner);
    ASSERT_NE(backup, nullptr);
    backup->chkCreateDataBase->setChecked(true);
    ASSERT_EQ(runTexts(backup, {IDYES, IDOK}).value(1), "バックアップを完了しました。")
        << backup->txtLog->Lines().Text().toStdString();
    backup->Close();
    owner->MdiWindow()->close();
    settle();
  }
  ASSERT_TRUE(readFile(file).contains("CREATE DATABASE "));
  source.reset();
  const auto made = [&] {
    return adminSession().scalar("SELECT count(*) FROM pg_database WHERE datname = '" +
                                 QString::fromStdString(name).replace("'", "''").toStdString() +
                                 "'");
  };
  ASSERT_EQ(made(), "0");

  TfrmImp* form = openRestoreOf(connection(), file, 0);
  ASSERT_NE(form, nullptr);
  const QString quoted = "「" + QString::fromStdString(name) + "」";
  struct Refusal {
    const char* what;
    bool create;
    bool single;
    QString message;
  };
  const Refusal refusals[] = {
      {"without CREATE DATABASE", false, false,
       "このバックアップは CREATE DATABASE 構文を含むため（pg_dump -C）、データベース" + quoted +
           "を作成して、そこにリストアします。\r\n"
           "このままリストアするには、オプションの「CREATE DATABASE 構文を含む」をチェックして"
           "下さい（接続中のデータベースでは CREATE DATABASE だけを実行します）。\r\n"
           "接続中のデータベースにリストアするには、バックアップ画面で「CREATE DATABASE 構文を"
           "含む」をチェックせずに作成したバックアップを使用して下さい。"},
      {"in a single transaction", true, true,
       "CREATE DATABASE はトランザクションの中では実行できないため、「CREATE DATABASE 構文を含む」"
       "と「単一トランザクション」は同時に指定できません。"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    form->chkCreateDataBase->setChecked(r.create);
    form->chkTransaction->setChecked(r.single);
    EXPECT_EQ(runTexts(form, {IDOK}), QStringList({r.message}));
    EXPECT_EQ(made(), "0");
  }

  form->chkCreateDataBase->setChecked(true);
  form->chkTransaction->setChecked(false);
  const QStringList asked = runTexts(form, {IDYES, IDOK});
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked[0],
            "バックアップにあるデータベース" + quoted +
                "を作成し、そこにリストアします。\r\nリストアを開始します。よろしいですか？");
  if (serverMajor() < 15 && readFile(file).contains("LOCALE_PROVIDER")) {
    // pg_dump writes CREATE DATABASE for a server of its own major: a server older than
    // PostgreSQL 15 refuses its LOCALE_PROVIDER, and the window says so, with nothing made.
    EXPECT_TRUE(asked[1].startsWith("インポートに失敗しました。")) << asked[1].toStdString();
    EXPECT_TRUE(asked[1].contains("エラーになった項目（1 件）:\r\n　DATABASE " +
                                  QString::fromStdString(name)))
        << asked[1].toStdString();
    EXPECT_EQ(made(), "0");
    return;
  }
  EXPECT_EQ(asked[1], "インポートを完了しました。\r\nデータベース" + quoted +
                          "を作成しました。\r\npsql でスクリプトを最後まで実行しました"
                          "（データを読み込んだテーブル: 1、計 2 行）。")
      << form->txtLog->Lines().Text().toStdString();
  EXPECT_EQ(made(), "1");
  {
    PgConn restored(connInfoFor(name));
    EXPECT_EQ(restored.scalar("SELECT string_agg(v, ',' ORDER BY v) FROM s2.kept"), "a,b");
  }
  // Nothing of it went into the connection's own database.
  EXPECT_EQ(rows("SELECT count(*) FROM pg_namespace WHERE nspname = 's2'"), QStringList({"0"}));
  dropDatabase(adminSession(), name);
}

// A database named with a leading "-" reaches the programs as a database, not as an option.
TEST_F(ProgramRuns, ADatabaseNamedLikeAnOptionIsBackedUpAndRestored) {
  ScratchDatabase source("-tvx dash");
  source.session().exec("CREATE TABLE dashed (v text); INSERT INTO dashed VALUES ('kept')");
  const QString file = clientFolder() + "/dash.dmp";
  EXPECT_EQ(backUp(connectTo(source), 1, file), "バックアップを完了しました。");

  ScratchDatabase target("-tvx dash target");
  TfrmImp* restore = openRestoreOf(connectTo(target), file, 0);
  ASSERT_NE(restore, nullptr);
  EXPECT_TRUE(runTexts(restore, {IDYES, IDOK}).constLast().startsWith("インポートを完了しました。"))
      << restore->txtLog->Lines().Text().toStdString();
  EXPECT_EQ(rows(target, "SELECT v FROM dashed"), QStringList({"kept"}));
}

}  // namespace
}  // namespace tvxtest
