// The backup window against the real server and the real backup program: its argument lists,
// its checks and control rules, and backups that the restore window reads back.
#include "datatools/fexp.h"
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/fimp.h"
#include "datatools/transfer.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_files_pgclient.h"
#include "services/qosub_tooloptions.h"
#include "support/tlsserver.h"
#include "transfer_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QStandardPaths>
#include <QTabWidget>

#include <functional>

#include <unistd.h>

namespace tvxtest {
namespace {

class Backup : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    if (HasFailure()) return;
    exec(R"(
      CREATE SCHEMA s1;
      CREATE SCHEMA s2;
      CREATE SCHEMA "Mixed";
      CREATE TABLE s1.t1 (id int PRIMARY KEY, name text, note text);
      INSERT INTO s1.t1 VALUES (1, 'りんご', NULL), (2, E'tab\tand ''quote''', 'x');
      CREATE VIEW s1.v AS SELECT id FROM s1.t1;
      CREATE TABLE s2.t2 (x int);
      INSERT INTO s2.t2 SELECT generate_series(1, 50);
      CREATE TABLE "Mixed"."Odd ""Name""" (v text);
      INSERT INTO "Mixed"."Odd ""Name""" VALUES ('odd');
      CREATE TABLE public.t (a int);
      CREATE FUNCTION public.f() RETURNS int LANGUAGE sql AS 'SELECT 1';
    )");
  }

  TfrmExp* open(int mode, const QString& schema = {}, const QString& table = {}) {
    TfrmExp::ShowWindow(connection(), mode, schema, table);
    auto* form =
        main->FindWindow<TfrmExp>("バックアップ - " + connection()->ConnectionText(), false);
    EXPECT_NE(form, nullptr);
    return form;
  }

  // The window with Mode and the objects named "schema" or "schema.table" selected.
  TfrmExp* openWith(int mode, const QStringList& objects) {
    QStringList schemas, tables;
    for (const QString& object : objects) {
      schemas << object.section('.', 0, 0);
      tables << object.section('.', 1);
    }
    return open(mode, schemas.join("\r\n"), tables.join("\r\n"));
  }

  // Runs a backup with the window's controls, answering the start question with Yes (and the
  // overwrite question, when asked, with Yes too); returns the texts of the prompts.
  QStringList run(TfrmExp* form, bool overwrite = false) {
    return runTexts(form, overwrite ? QList<int>{IDYES, IDYES, IDOK} : QList<int>{IDYES, IDOK});
  }

  // A backup of the chosen objects in the custom format into File.
  void backup(int mode, const QStringList& objects, const QString& file) {
    TfrmExp* form = openWith(mode, objects);
    ASSERT_NE(form, nullptr);
    form->rdoFormat->SetItemIndex(1);
    form->txtExpFile->setText(file);
    EXPECT_EQ(run(form).constLast(), "バックアップを完了しました。");
    form->Close();
    settle();
  }

  // The whole backup File restored into Target through the restore window.
  void restoreAll(const ScratchDatabase& target, const QString& file) {
    TfrmObject* other = connectTo(target);
    TfrmImp::ShowWindow(other);
    auto* form = main->FindWindow<TfrmImp>("リストア - " + other->ConnectionText(), false);
    ASSERT_NE(form, nullptr);
    form->rdoMode->SetItemIndex(0);
    form->rdoFormat->SetItemIndex(0);
    form->txtImpFile->setText(file);
    const QStringList asked = runTexts(form, {IDYES, IDOK});
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked.at(1).startsWith("インポートを完了しました。\r\n"))
        << asked.at(1).toStdString();
    form->Close();
    other->close();
    settle();
  }

  QStringList connectionArgs() const { return {"-h", host(), "-p", port(), "-U", user()}; }
  QString dumpFile() const { return clientFolder() + "/out.dmp"; }

  static QStringList tables(const ScratchDatabase& database) {
    QStringList out;
    for (const std::string& row : database.session().rows(
             "SELECT schemaname || '.' || tablename FROM pg_tables "
             "WHERE schemaname NOT IN ('pg_catalog', 'information_schema') ORDER BY 1"))
      out << QString::fromStdString(row);
    return out;
  }
};

TEST_F(Backup, ArgumentsFollowTheControlsInTheirFixedOrder) {
  struct Case {
    const char* name;
    int mode;
    QStringList objects;
    std::function<void(TfrmExp&)> set;
    QStringList expected;  // after the connection arguments
    QString userId;        // the user ID typed in the window; empty: the connection's
  };
  const QString db = database();
  const QString file = dumpFile();
  const std::vector<Case> cases = {
      {"one schema, plain, nothing else",
       1,
       {"s1"},
       [](TfrmExp&) {},
       {"-w", "-v", "-F", "p", "-f", file, "-n", "\"s1\"", "--dbname=" + db},
       {}},
      {"one table, custom with compression",
       2,
       {"s1.t1"},
       [](TfrmExp& f) {
         f.rdoFormat->SetItemIndex(1);
         f.txtCompres->setText("9");
       },
       {"-w", "-v", "-F", "c", "-Z", "9", "-f", file, "-t", "\"s1\".\"t1\"", "--dbname=" + db},
       {}},
      {"tar drops the compression level",
       0,
       {},
       [](TfrmExp& f) {
         f.rdoFormat->SetItemIndex(1);
         f.txtCompres->setText("9");
         f.rdoFormat->SetItemIndex(2);
       },
       {"-w", "-v", "-F", "t", "-f", file, "--dbname=" + db},
       {}},
      {"names with capitals, blanks and quotes stay literal patterns",
       2,
       {"Mixed.Odd \"Name\""},
       [](TfrmExp&) {},
       {"-w", "-v", "-F", "p", "-f", file, "-t", "\"Mixed\".\"Odd \"\"Name\"\"\"",
        "--dbname=" + db},
       {}},
      {"plain with every option the format allows",
       0,
       {},
       [](TfrmExp& f) {
         f.rdoUserID->SetItemIndex(1);
         f.txtUserID->setText("tvx_bob");
         f.cmbRoleName->setEditText("tvx_alice");
         f.cmbEncoding->setEditText(" utf8 ");
         for (TqoCheckBox* box :
              {f.chkData, f.chkTrigger, f.chkOwner, f.chkGrants, f.chkTablespaces, f.chkUnlogTbl,
               f.chkSecuritylbl, f.chkQuote, f.chkSerializable, f.chkCreateDataBase,
               f.chkDropDataBase, f.chkColumnInserts, f.chkInserts, f.chkDollarQuoting,
               f.chkAuthorization, f.chkOid, f.chkIfexists})
           box->setChecked(true);
         f.txtTimeOut->setText("500");
       },
       {"--role",
        "tvx_alice",
        "-w",
        "-v",
        "-F",
        "p",
        "-E",
        "utf8",
        "-f",
        file,
        "-a",
        "-O",
        "-x",
        "--no-tablespaces",
        "--no-unlogged-table-data",
        "--no-security-labels",
        "--quote-all-identifiers",
        "--serializable-deferrable",
        "-C",
        "-c",
        "--column-inserts",
        "--inserts",
        "--disable-triggers",
        "--disable-dollar-quoting",
        "--use-set-session-authorization",
        "--if-exists",
        "--lock-wait-timeout=500",
        "--dbname=" + db},
       "tvx_bob"},
      {"custom with sections and large objects of two schemas",
       1,
       {"s2", "s1"},
       [](TfrmExp& f) {
         f.rdoFormat->SetItemIndex(1);
         for (TqoCheckBox* box : {f.chkPreData, f.chkPostData, f.chkBlobs, f.chkGrants})
           box->setChecked(true);
       },
       {"-w", "-v", "-F", "c", "-f", file, "-n", "\"s2\"", "-n", "\"s1\"", "--section", "pre-data",
        "--section", "post-data", "-b", "-x", "--dbname=" + db},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmExp* form = openWith(c.mode, c.objects);
    ASSERT_NE(form, nullptr);
    form->txtExpFile->setText(file);
    c.set(*form);
    QStringList expected = connectionArgs();
    if (!c.userId.isEmpty()) expected[5] = c.userId;
    EXPECT_EQ(form->DumpArguments(), expected + c.expected);
    form->Close();
    settle();
  }
}

TEST_F(Backup, FormatAndExclusionRulesOfTheBoxes) {
  TfrmExp* form = open(1);
  ASSERT_NE(form, nullptr);
  const QList<TqoCheckBox*> plainOnly = {form->chkDropDataBase, form->chkOwner, form->chkData,
                                         form->chkSchema, form->chkTablespaces};
  for (TqoCheckBox* box : plainOnly) box->setChecked(false);
  form->rdoFormat->SetItemIndex(0);
  EXPECT_FALSE(form->chkBlobs->isEnabled());
  EXPECT_FALSE(form->txtCompres->isEnabled());

  // Data only: triggers may be disabled, schema only and the sections may not be chosen.
  form->chkData->setChecked(true);
  EXPECT_TRUE(form->chkTrigger->isEnabled());
  EXPECT_FALSE(form->chkSchema->isEnabled());
  EXPECT_FALSE(form->chkPreData->isEnabled());
  form->chkTrigger->setChecked(true);
  form->chkOwner->setChecked(true);
  form->chkDropDataBase->setChecked(true);

  // Another format clears and locks the plain-only boxes, large objects become possible.
  form->rdoFormat->SetItemIndex(1);
  for (TqoCheckBox* box : plainOnly + QList<TqoCheckBox*>{form->chkTrigger}) {
    EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
  }
  EXPECT_TRUE(form->chkBlobs->isEnabled());
  EXPECT_TRUE(form->txtCompres->isEnabled());
  EXPECT_TRUE(form->chkPreData->isEnabled());

  // A section keeps data only and schema only away, also back in plain.
  form->chkSecData->setChecked(true);
  form->rdoFormat->SetItemIndex(0);
  EXPECT_FALSE(form->chkData->isEnabled());
  EXPECT_FALSE(form->chkSchema->isEnabled());
  form->chkSecData->setChecked(false);
  EXPECT_TRUE(form->chkData->isEnabled());
  EXPECT_TRUE(form->chkSchema->isEnabled());

  // The directory format names a folder; the database mode hides the lists.
  form->rdoFormat->SetItemIndex(3);
  EXPECT_EQ(form->lblExpFile->text(), "フォルダ名");
  form->chkBlobs->setChecked(true);
  form->rdoMode->SetItemIndex(0);
  EXPECT_FALSE(form->chkBlobs->isChecked());
  EXPECT_TRUE(form->pnlSelect2->isHidden());
}

TEST_F(Backup, PreselectionKeepsOnlyOfferedObjects) {
  // A table and a function selected in the object list: only the table stays.
  TfrmExp* tables = openWith(2, {"public.t", "public.f"});
  ASSERT_NE(tables, nullptr);
  ASSERT_EQ(tables->lstSelect->ItemCount(), 1);
  EXPECT_EQ(tables->lstSelect->Item(0)->Caption(), "public");
  EXPECT_EQ(tables->lstSelect->Item(0)->SubItem(0), "t");
  QStringList offered;
  for (int i = 0; i < tables->lstAll->ItemCount(); ++i)
    offered << tables->lstAll->Item(i)->Caption() + "." + tables->lstAll->Item(i)->SubItem(0);
  EXPECT_FALSE(offered.contains("public.t"));
  EXPECT_TRUE(offered.contains("s1.t1"));
  EXPECT_TRUE(offered.contains("Mixed.Odd \"Name\""));
  tables->Close();
  settle();

  // Schemas: the catalog schema is offered, the other pg_ schemas are not.
  TfrmExp* schemas = openWith(1, {"s2", "nosuch"});
  ASSERT_NE(schemas, nullptr);
  ASSERT_EQ(schemas->lstSelect->ItemCount(), 1);
  EXPECT_EQ(schemas->lstSelect->Item(0)->Caption(), "s2");
  QStringList names;
  for (int i = 0; i < schemas->lstAll->ItemCount(); ++i)
    names << schemas->lstAll->Item(i)->Caption();
  EXPECT_TRUE(names.contains("pg_catalog"));
  EXPECT_FALSE(names.contains("pg_toast"));
  EXPECT_FALSE(names.contains("s2"));
}

TEST_F(Backup, ChecksRefuseARunWithTheirMessage) {
  const QString existingFile = clientFolder() + "/exists.dmp";
  QFile(existingFile).open(QIODevice::WriteOnly);
  struct Case {
    const char* name;
    std::function<void(TfrmExp&)> set;
    QString message;
    bool optionPage;
    QString fileAfter;  // the output name the check leaves; empty: not looked at
  };
  const std::vector<Case> cases = {
      {"no mode",
       [](TfrmExp& f) { f.rdoMode->SetItemIndex(-1); },
       "エクスポート方法を選択して下さい。",
       false,
       {}},
      {"directory blank",
       [](TfrmExp& f) {
         f.rdoFormat->SetItemIndex(3);
         f.txtExpFile->setText("  ");
       },
       "出力フォルダ名を入力して下さい。",
       false,
       {}},
      {"directory names a file",
       [&](TfrmExp& f) {
         f.rdoFormat->SetItemIndex(3);
         f.txtExpFile->setText(existingFile);
       },
       "directoryはフォルダ名を入力して下さい。",
       false,
       {}},
      {"directory with an extension",
       [&](TfrmExp& f) {
         f.rdoFormat->SetItemIndex(3);
         f.txtExpFile->setText(clientFolder() + "/new.dir");
       },
       "directoryはフォルダ名を入力して下さい。",
       false,
       {}},
      {"directory exists",
       [&](TfrmExp& f) {
         f.rdoFormat->SetItemIndex(3);
         f.txtExpFile->setText(clientFolder() + "/");
       },
       "指定したフォルダは既に存在しています。", false, clientFolder()},
      {"directory below a missing folder",
       [&](TfrmExp& f) {
         f.rdoFormat->SetItemIndex(3);
         f.txtExpFile->setText(clientFolder() + "/missing/out");
       },
       "指定したフォルダは存在していません。",
       false,
       {}},
      {"file blank",
       [](TfrmExp& f) { f.txtExpFile->setText(" "); },
       "出力ファイル名を入力して下さい。",
       false,
       {}},
      {"bare file name",
       [](TfrmExp& f) { f.txtExpFile->setText("out.dmp"); },
       "指定したフォルダは存在していません。",
       false,
       {}},
      {"missing folder",
       [&](TfrmExp& f) { f.txtExpFile->setText(clientFolder() + "/no/x.dmp"); },
       "指定したフォルダは存在していません。",
       false,
       {}},
      {"nothing selected",
       [](TfrmExp& f) { f.rdoMode->SetItemIndex(2); },
       "対象オブジェクトを選択して下さい。",
       false,
       {}},
      {"log without file",
       [](TfrmExp& f) {
         f.chkLog->setChecked(true);
         f.txtLogFile->setText(" ");
       },
       "ログ出力ファイルを入力して下さい。",
       true,
       {}},
      {"no program",
       [](TfrmExp& f) { f.txtExpPgm->setText(" "); },
       "使用ツールを選択して下さい。",
       true,
       {}},
      {"missing program",
       [&](TfrmExp& f) { f.txtExpPgm->setText(clientFolder() + "/pg_dump"); },
       "使用ツールが存在しません。",
       true,
       {}},
  };
  const QString savedFile = ExpOption.ExpFile;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmExp* form = open(0);
    ASSERT_NE(form, nullptr);
    form->txtExpFile->setText(dumpFile());
    c.set(*form);
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->btnExec->trigger();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked().front().Text, c.message);
    EXPECT_EQ(prompts.asked().front().Icon, TPromptIcon::Warning);
    EXPECT_EQ(form->pagExp->currentWidget(), c.optionPage ? form->tabOption : form->tabSelect);
    EXPECT_EQ(form->txtLog->Lines().Count(), 0);
    // The trailing "/" of a directory name is taken off before the folder test.
    if (!c.fileAfter.isEmpty()) {
      EXPECT_EQ(form->txtExpFile->text(), c.fileAfter);
    }
    form->Close();
    settle();
  }
  // A refused run stores nothing.
  EXPECT_EQ(ExpOption.ExpFile, savedFile);
}

TEST_F(Backup, NoToEitherQuestionRunsNothing) {
  if (const std::string missing = missingClientProgram(); !missing.empty()) GTEST_SKIP() << missing;
  TfrmExp* form = open(0);
  ASSERT_NE(form, nullptr);
  form->txtExpFile->setText(dumpFile());
  {
    ScriptedPrompts prompts;
    prompts.answer(IDNO);
    form->btnExec->trigger();
    EXPECT_EQ(prompts.asked().front().Text, "バックアップを開始します。よろしいですか？");
    EXPECT_EQ(prompts.asked().front().DefaultButton, 1);
  }
  QFile(dumpFile()).open(QIODevice::WriteOnly);
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDNO);
    form->pagExp->setCurrentWidget(form->tabOption);
    form->btnExec->trigger();
    EXPECT_EQ(prompts.asked().at(1).Text, "指定したファイルは既に存在しています。上書きしますか？");
  }
  EXPECT_EQ(form->pagExp->currentWidget(), form->tabSelect);
  EXPECT_EQ(form->txtLog->Lines().Count(), 0);
  EXPECT_EQ(QFileInfo(dumpFile()).size(), 0);
}

TEST_F(Backup, WholeDatabaseBackupRestoresWithTheSameData) {
  if (const std::string missing = missingClientProgram(); !missing.empty()) GTEST_SKIP() << missing;
  TfrmExp* form = open(0);
  ASSERT_NE(form, nullptr);
  const QString file = clientFolder() + "/whole.dmp";
  const QString log = clientFolder() + "/bkup.log";
  form->rdoFormat->SetItemIndex(1);
  form->txtExpFile->setText(file);
  form->chkLog->setChecked(true);
  form->txtLogFile->setText(log);
  const QStringList asked = run(form);
  EXPECT_EQ(asked, QStringList({"バックアップを開始します。よろしいですか？",
                                "バックアップを完了しました。"}));

  // The log: the command line, an empty line, then the program's own lines. The program writes
  // beside the file, into a folder of the run's own, and the file takes its place at the end.
  const QString program = form->txtExpPgm->text();
  EXPECT_TRUE(program.endsWith("/bin/pg_dump")) << program.toStdString();
  const QStringList args = form->DumpArguments();
  const qsizetype output = args.indexOf("-f") + 1;
  const QString logged = form->txtLog->Lines()[0];
  EXPECT_TRUE(logged.startsWith(transfer::CommandLineText(program, args.mid(0, output)) + " " +
                                clientFolder() + "/.tarvenix-dump-"))
      << logged.toStdString();
  EXPECT_TRUE(logged.endsWith("/whole.dmp " +
                              transfer::CommandLineText("", args.mid(output + 1)).trimmed()))
      << logged.toStdString();
  EXPECT_EQ(form->txtLog->Lines()[1], "");
  EXPECT_EQ(QDir(clientFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"bkup.log", "pgpass", "whole.dmp"}));
  const QString text = form->txtLog->Lines().Text();
  EXPECT_TRUE(text.contains("dumping contents of table \"s1.t1\"")) << text.toStdString();
  EXPECT_EQ(QString::fromLocal8Bit(readFile(log)), text);
  EXPECT_EQ(form->pagExp->currentWidget(), form->tabLog);
  // The confirmed options are kept.
  EXPECT_EQ(ExpOption.ExpFile, file);
  EXPECT_EQ(ExpOption.Format, 1);
  EXPECT_EQ(ExpOption.LogFile, log);

  ScratchDatabase target("tvx_restored");
  restoreAll(target, file);
  for (const char* sql :
       {"SELECT * FROM s1.t1 ORDER BY 1", "SELECT count(*), sum(x) FROM s2.t2",
        "SELECT * FROM \"Mixed\".\"Odd \"\"Name\"\"\"", "SELECT count(*) FROM s1.v"})
    EXPECT_EQ(rows(target, sql), rows(sql)) << sql;
}

TEST_F(Backup, SchemaAndTableBackupsHoldOnlyTheChosenObjects) {
  if (const std::string missing = missingClientProgram(); !missing.empty()) GTEST_SKIP() << missing;
  const QString schemaFile = clientFolder() + "/schema.dmp";
  backup(1, {"s1"}, schemaFile);
  ScratchDatabase fromSchema("tvx_schema");
  restoreAll(fromSchema, schemaFile);
  EXPECT_EQ(tables(fromSchema), QStringList({"s1.t1"}));
  EXPECT_EQ(rows(fromSchema, "SELECT * FROM s1.t1 ORDER BY 1"),
            rows("SELECT * FROM s1.t1 ORDER BY 1"));

  // A table backup names no schema: the schema is there before the restore.
  const QString tableFile = clientFolder() + "/table.dmp";
  backup(2, {"Mixed.Odd \"Name\""}, tableFile);
  ScratchDatabase fromTable("tvx_table");
  fromTable.session().exec("CREATE SCHEMA \"Mixed\"");
  restoreAll(fromTable, tableFile);
  EXPECT_EQ(tables(fromTable), QStringList({"Mixed.Odd \"Name\""}));
  EXPECT_EQ(rows(fromTable, "SELECT v FROM \"Mixed\".\"Odd \"\"Name\"\"\""), QStringList({"odd"}));
}

// A name is every character the catalog holds: a table or schema whose name begins with a tab
// or ends with a blank is backed up itself, never its trimmed twin beside it.
TEST_F(Backup, NamesWithOuterBlanksBackUpThemselvesNotTheirTrimmedTwins) {
  if (const std::string missing = missingClientProgram(); !missing.empty()) GTEST_SKIP() << missing;
  exec(R"(
    CREATE TABLE s1.U&"\0009t1" (v text);
    INSERT INTO s1.U&"\0009t1" VALUES ('tab');
    CREATE SCHEMA "s2 ";
    CREATE TABLE "s2 ".t3 (v text);
  )");
  const QString tab = QStringLiteral("\tt1");

  const QString tableFile = clientFolder() + "/tab.dmp";
  backup(2, {"s1." + tab}, tableFile);
  ScratchDatabase fromTable("tvx_tab");
  fromTable.session().exec("CREATE SCHEMA s1");
  restoreAll(fromTable, tableFile);
  EXPECT_EQ(tables(fromTable), QStringList({"s1." + tab}));
  EXPECT_EQ(rows(fromTable, "SELECT v FROM s1.\"\tt1\""), QStringList({"tab"}));

  const QString schemaFile = clientFolder() + "/blank.dmp";
  backup(1, {"s2 "}, schemaFile);
  ScratchDatabase fromSchema("tvx_blank");
  restoreAll(fromSchema, schemaFile);
  EXPECT_EQ(tables(fromSchema), QStringList({"s2 .t3"}));
}

TEST_F(Backup, AFailedBackupShowsItsFailureAndTheLogNeverCompletion) {
  if (const std::string missing = missingClientProgram(); !missing.empty()) GTEST_SKIP() << missing;
  // As the superuser every folder can be written: a folder of the process file system cannot.
  const QString unwritable = ::geteuid() == 0 ? QString("/proc") : lockedFolder();
  const std::string db = database().toStdString();
  exec("REVOKE CONNECT ON DATABASE " + db + " FROM PUBLIC");
  struct Case {
    const char* what;
    std::function<void(TfrmExp&)> set;
    QString programSays;
  };
  const std::vector<Case> cases = {
      {"the server refuses the password of the password file",
       [&](TfrmExp&) { writePasswordFile(QStringList{user() + ":wrong"}); },
       "password authentication failed"},
      {"the server refuses a role without CONNECT",
       [&](TfrmExp& f) {
         writePasswordFile(QStringList{user() + ":" + password(), "tvx_bob:bob_pw"});
         f.rdoUserID->SetItemIndex(1);
         f.txtUserID->setText("tvx_bob");
       },
       "permission denied for database"},
  };
  const QString log = clientFolder() + "/failed.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writePasswordFile(true);
    TfrmExp* form = open(0);
    ASSERT_NE(form, nullptr);
    form->txtExpFile->setText(dumpFile());
    form->chkLog->setChecked(true);
    form->txtLogFile->setText(log);
    c.set(*form);
    const QList<TPrompt> asked = runPrompts(form, {IDYES, IDOK});
    ASSERT_EQ(asked.size(), 2);
    const TPrompt& said = asked.at(1);
    EXPECT_TRUE(said.Text.startsWith("バックアップに失敗しました。\r\n終了コード: 1\r\n"))
        << said.Text.toStdString();
    EXPECT_TRUE(said.Text.contains(c.programSays)) << said.Text.toStdString();
    EXPECT_TRUE(said.Text.endsWith("詳しくは結果ログを参照して下さい。"));
    EXPECT_EQ(said.Icon, TPromptIcon::Error);
    // The log shows the program's own error and ends saying the backup failed; its file keeps it.
    const QString text = form->txtLog->Lines().Text();
    EXPECT_TRUE(text.contains(c.programSays)) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\nバックアップに失敗しました。（終了コード: 1）"))
        << text.toStdString();
    EXPECT_EQ(QString::fromLocal8Bit(readFile(log)), text);
    EXPECT_EQ(form->pagExp->currentWidget(), form->tabLog);
    shot(form->MdiWindow() ? static_cast<QWidget*>(form->MdiWindow()) : form,
         QString("backup-failed-%1").arg(&c - cases.data()));
    shot(said, QString("backup-failed-%1-message").arg(&c - cases.data()));
    form->Close();
    settle();
  }

  // A folder that cannot be written is found before the program runs: nothing is run or logged.
  TfrmExp* form = open(0);
  ASSERT_NE(form, nullptr);
  form->txtExpFile->setText(unwritable + "/tvx-backup.dmp");
  const QList<TPrompt> asked = runPrompts(form, {IDYES, IDOK});
  ASSERT_EQ(asked.size(), 2);
  const TPrompt& said = asked.at(1);
  EXPECT_TRUE(
      said.Text.startsWith("バックアップに失敗しました。\r\n出力先のフォルダに書き込めません。"
                           "\r\n" +
                           unwritable + "（"))
      << said.Text.toStdString();
  EXPECT_EQ(said.Icon, TPromptIcon::Error);
  EXPECT_EQ(form->txtLog->Lines().Count(), 0);
}

TEST_F(Backup, AProgramThatCannotStartShowsTheFailureMessage) {
  const QString notProgram = clientFolder() + "/notes.txt";
  QFile note(notProgram);
  ASSERT_TRUE(note.open(QIODevice::WriteOnly));
  note.write("not a program\n");
  note.close();
  TfrmExp* form = open(0);
  ASSERT_NE(form, nullptr);
  form->txtExpPgm->setText(notProgram);
  form->txtExpFile->setText(clientFolder() + "/second.dmp");
  const QStringList asked = run(form);
  EXPECT_EQ(asked.constLast(), notProgram + " の実行に失敗しました。");
  EXPECT_EQ(form->txtLog->Lines().Count(), 2);
  EXPECT_TRUE(form->txtLog->Lines()[0].startsWith(notProgram + " -h "));
}

TEST_F(Backup, WithoutAPasswordFileTheConnectionsPasswordGoesThroughAFileOfItsOwn) {
  if (const std::string missing = missingClientProgram(); !missing.empty()) GTEST_SKIP() << missing;
  removePasswordFile();
  TfrmExp* form = open(0);
  ASSERT_NE(form, nullptr);
  // The program the window runs tells what it was given, then does its work.
  const QString record = clientFolder() + "/record";
  const QString wrapper = clientFolder() + "/pg_dump";
  QFile script(wrapper);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(QString("#!/bin/sh\n"
                       "if [ \"$1\" != --version ]; then\n"
                       "  { echo \"PGPASSWORD=${PGPASSWORD-unset}\"; echo \"$PGPASSFILE\";\n"
                       "    stat -c %a \"$PGPASSFILE\"; } > '%1'\n"
                       "fi\n"
                       "exec '%2' \"$@\"\n")
                   .arg(record, form->txtExpPgm->text())
                   .toUtf8());
  script.close();
  script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  form->txtExpPgm->setText(wrapper);
  form->rdoFormat->SetItemIndex(1);
  form->txtExpFile->setText(dumpFile());
  EXPECT_EQ(run(form).constLast(), "バックアップを完了しました。");
  EXPECT_GT(QFileInfo(dumpFile()).size(), 0);
  // Never on the command line or in the environment, where other programs could read it; the
  // file was the owner's alone and is gone with the run.
  const QStringList given = QString::fromUtf8(readFile(record)).split('\n');
  ASSERT_GE(given.size(), 3) << given.join('|').toStdString();
  EXPECT_EQ(given[0], "PGPASSWORD=unset");
  EXPECT_EQ(given[2], "600");
  EXPECT_FALSE(given[1].isEmpty());
  EXPECT_FALSE(QFile::exists(given[1]));
  EXPECT_FALSE(form->txtLog->Lines()[0].contains(password()))
      << form->txtLog->Lines()[0].toStdString();
  EXPECT_FALSE(form->DumpArguments().join(" ").contains(password()));

  // Another user than the connection's gets no password of the connection's: the program, which
  // may not ask, fails and says so.
  form->rdoUserID->SetItemIndex(1);
  form->txtUserID->setText("tvx_bob");
  const QStringList asked = run(form, true);
  EXPECT_TRUE(asked.constLast().startsWith("バックアップに失敗しました。"))
      << asked.constLast().toStdString();
  EXPECT_TRUE(asked.constLast().contains("no password supplied"))
      << asked.constLast().toStdString();
}

// The program reaches a server that takes TLS only, as the connection did: the TLS settings
// and the certificate go with it, and a connection string goes as its database.
TEST_F(Backup, TheProgramLogsOnWithTheConnectionsTlsAndConnectionString) {
  if (const std::string missing = missingClientProgram(); !missing.empty()) GTEST_SKIP() << missing;
  TlsServer server;
  if (server.unsupported()) GTEST_SKIP() << server.failure().toStdString();
  ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
  PgConn(server.adminConnInfo()).exec("CREATE DATABASE tls_db OWNER tvx_tls");
  PgConn(server.adminConnInfo("tls_db"))
      .exec(
          "SET ROLE tvx_tls; CREATE TABLE over_tls (v text); INSERT INTO over_tls "
          "VALUES ('encrypted')");
  const fd::TTlsSettings tls{"verify-full", server.rootCert(), server.clientCert(),
                             server.clientKey()};
  const struct {
    const char* what;
    QString database;
  } cases[] = {
      {"the fields", "tls_db"},
      {"a connection string", "dbname=tls_db application_name=tvx_backup"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* owner = new TfrmObject(main.get(), server.host(), server.port(), c.database,
                                 QStringLiteral("public"), server.certUser(), QString(), tls);
    TfrmExp::ShowWindow(owner, 0, QString(), QString());
    auto* form = main->FindWindow<TfrmExp>("バックアップ - " + owner->ConnectionText(), false);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->DumpArguments().constLast(), "--dbname=" + c.database);
    form->txtExpFile->setText(dumpFile());
    form->rdoFormat->SetItemIndex(0);
    EXPECT_EQ(run(form, QFileInfo::exists(dumpFile())).constLast(), "バックアップを完了しました。")
        << form->txtLog->Lines().Text().toStdString();
    EXPECT_TRUE(readFile(dumpFile()).contains("encrypted"));
    form->Close();
    owner->MdiWindow()->close();
    settle();
  }
}

// A client key's passphrase typed in the connection string reaches pg_dump by a private
// service file: the backup succeeds, and neither the program's command line, the log nor a file
// left behind holds the passphrase.
TEST_F(Backup, AKeysPassphraseReachesTheProgramPrivately) {
  if (const std::string missing = missingClientProgram(); !missing.empty()) GTEST_SKIP() << missing;
  TlsServer server;
  if (server.unsupported()) GTEST_SKIP() << server.failure().toStdString();
  ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
  PgConn(server.adminConnInfo()).exec("CREATE DATABASE tls_key OWNER tvx_tls");
  PgConn(server.adminConnInfo("tls_key"))
      .exec(
          "SET ROLE tvx_tls; CREATE TABLE behind_key (v text); INSERT INTO behind_key "
          "VALUES ('unlocked')");
  const QString passphrase = "kp Zq9#secret";
  const QString key = server.encryptedClientKey(passphrase);
  ASSERT_FALSE(key.isEmpty());
  const QString string = "dbname=tls_key sslkey='" + key + "' sslpassword='" + passphrase + "'";
  auto* owner = new TfrmObject(main.get(), server.host(), server.port(), string,
                               QStringLiteral("public"), server.certUser(), QString(),
                               {"verify-full", server.rootCert(), server.clientCert(), ""});
  TfrmExp::ShowWindow(owner, 0, QString(), QString());
  auto* form = main->FindWindow<TfrmExp>("バックアップ - " + owner->ConnectionText(), false);
  ASSERT_NE(form, nullptr);
  const QStringList arguments = form->DumpArguments();
  EXPECT_FALSE(arguments.join('\n').contains(passphrase)) << arguments.join(' ').toStdString();
  form->txtExpFile->setText(dumpFile());
  form->rdoFormat->SetItemIndex(0);
  EXPECT_EQ(run(form, QFileInfo::exists(dumpFile())).constLast(), "バックアップを完了しました。")
      << form->txtLog->Lines().Text().toStdString();
  EXPECT_TRUE(readFile(dumpFile()).contains("unlocked"));
  EXPECT_FALSE(form->txtLog->Lines().Text().contains(passphrase));
  const QDir runtime(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
  EXPECT_EQ(runtime.entryList({"tarvenix-pgpass-*"}, QDir::Files), QStringList());
  form->Close();
  owner->MdiWindow()->close();
  settle();
}

TEST_F(Backup, TheProgramRunIsAtLeastAsNewAsTheServer) {
  if (const std::string missing = missingClientProgram(); !missing.empty()) GTEST_SKIP() << missing;
  // A saved program older than the server gives way to one of the installation that can serve
  // it.
  const QString old = clientFolder() + "/old/pg_dump";
  QDir().mkpath(clientFolder() + "/old");
  QFile script(old);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write("#!/bin/sh\necho 'pg_dump (PostgreSQL) 9.6.24'\n");
  script.close();
  script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  ExpOption.ExpPgm = old;
  TfrmExp* form = open(0);
  ASSERT_NE(form, nullptr);
  const QString proposed = form->txtExpPgm->text();
  EXPECT_NE(proposed, old);
  EXPECT_GE(MajorVersion(ClientProgramVersion(proposed)), MajorVersion(connection()->DBVer))
      << proposed.toStdString();

  // Chosen all the same, the old one is refused before anything runs, naming the version needed.
  form->txtExpPgm->setText(old);
  form->txtExpFile->setText(dumpFile());
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->btnExec->trigger();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text,
              "使用ツールの pg_dump (PostgreSQL 9.6) はサーバー (PostgreSQL " +
                  MajorVersionText(connection()->DBVer) + ") より古いため使用できません。\r\n" +
                  "PostgreSQL " + MajorVersionText(connection()->DBVer) +
                  " 以降の pg_dump を使用ツールに選択して下さい。");
  }
  EXPECT_EQ(form->pagExp->currentWidget(), form->tabOption);
  EXPECT_EQ(form->txtLog->Lines().Count(), 0);
  EXPECT_FALSE(QFileInfo::exists(dumpFile()));
  form->Close();
  settle();

  // A server newer than every installed program: the window shows the newest and refuses it.
  connection()->DBVer = 990000;
  ExpOption.ExpPgm.clear();
  form = open(0);
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->txtExpPgm->text().endsWith("/pg_dump"))
      << form->txtExpPgm->text().toStdString();
  form->txtExpFile->setText(dumpFile());
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->btnExec->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_TRUE(prompts.asked()[0].Text.endsWith(
      "PostgreSQL 99 以降の pg_dump を使用ツールに選択して下さい。"))
      << prompts.asked()[0].Text.toStdString();
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Warning);
  EXPECT_EQ(form->txtLog->Lines().Count(), 0);
  EXPECT_FALSE(QFileInfo::exists(dumpFile()));
}

TEST_F(Backup, LogPageShowsTheKeptLogFile) {
  const QString log = clientFolder() + "/earlier.log";
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("pg_dump: 前回のログ\n");
  file.close();
  TfrmExp* form = open(0);
  ASSERT_NE(form, nullptr);
  form->chkLog->setChecked(true);
  form->txtLogFile->setText(log);
  form->pagExp->setCurrentWidget(form->tabLog);
  EXPECT_EQ(form->txtLog->Lines()[0], "pg_dump: 前回のログ");
  // Unchecking the log empties and locks the file name.
  form->chkLog->setChecked(false);
  EXPECT_TRUE(form->txtLogFile->text().isEmpty());
  EXPECT_FALSE(form->txtLogFile->isEnabled());
}

}  // namespace
}  // namespace tvxtest
