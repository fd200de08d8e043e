// The restore window against the real server and the real restore program: its argument lists,
// its entry list, its checks, runs per schema and per table, and what it keeps for next time.
#include "datatools/fimp.h"
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/transfer.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_files_pgclient.h"
#include "services/qosub_tooloptions.h"
#include "transfer_fixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>

#include <functional>

namespace tvxtest {
namespace {

// Gives every test a source database with two small schemas, then works the restore window through
// its controls and reads back the prompts, the entry list, the log text or the rows of a target
// database. A test fills in the form, answers the prompts by script and compares what the window
// shows. Several expected texts contain object and row counts, so they depend on the seed below.
class Restore : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    // An assertion that fails in the base SetUp returns from that function alone, so without this
    // check the seed would run on a fixture that is not ready.
    if (HasFailure()) return;
    // Later tests count these objects. In s2, one table and its data make 2 items, 1 of them data.
    // In s1, two tables, their two data items and the primary key of t1 make 5 items, 2 of them
    // data. Adding a table, a key or an index here changes the expected completion messages.
    exec(R"(
      CREATE SCHEMA s1;
      CREATE SCHEMA s2;
      CREATE TABLE s1.t1 (id int PRIMARY KEY, name text);
      INSERT INTO s1.t1 VALUES (1, 'いち'), (2, NULL);
      CREATE TABLE s1.other (v int);
      INSERT INTO s1.other VALUES (7);
      CREATE TABLE s2.t2 (x int);
      INSERT INTO s2.t2 SELECT generate_series(1, 20);
    )");
  }

  // Flattens the list into comparable strings in display order: a schema row gives "s1", and a row
  // with a sub-item gives "s1.t1".
  static QStringList entries(const TfrmImp* form) {
    QStringList out;
    for (int i = 0; i < form->lstSchema->ItemCount(); ++i) {
      const TqoListItem* item = form->lstSchema->Item(i);
      out << item->Caption() + (item->SubItems().isEmpty() ? "" : "." + item->SubItem(0));
    }
    return out;
  }

  // Runs the restore, answering the start question with Yes; the texts of the prompts.
  static QStringList run(TfrmImp* form) { return runTexts(form, {IDYES, IDOK}); }
};

// Compares the argument lists the form builds, without starting a program, so the input file need
// not exist. The order of the arguments counts as well, since whole lists are compared.
TEST_F(Restore, ArgumentsFollowTheControls) {
  struct Case {
    const char* name;
    std::function<void(TfrmImp&)> set;
    // The outer list has one element per run, so two schemas need two inner lists. The connection
    // arguments are put in front in the loop below.
    QList<QStringList> expected;  // each run after "-h host -p port -U user"
  };
  const QString db = database();
  const QString input = clientFolder() + "/in.dmp";
  const std::vector<Case> cases = {
      {"the database, nothing else", [](TfrmImp&) {}, {{"-w", "-v", "--dbname=" + db, input}}},
      {"jobs leave out the single transaction",
       [](TfrmImp& f) {
         f.chkTransaction->setChecked(true);
         f.txtJobNo->setText("4");
       },
       {{"-w", "-v", "--dbname=" + db, "-j", "4", input}}},
      {"a single transaction without jobs",
       [](TfrmImp& f) { f.chkTransaction->setChecked(true); },
       {{"-w", "-v", "--dbname=" + db, "-1", input}}},
      {"directory: no jobs",
       [](TfrmImp& f) {
         // The job number goes in while the format still allows it. The later switch to the
         // directory format clears the field, which is why no "-j" is expected. The tablespace box
         // is also checked here, yet "--no-tablespaces" is not expected for a directory.
         f.txtJobNo->setText("4");
         f.rdoFormat->SetItemIndex(1);
         f.chkTablespaces->setChecked(true);
       },
       {{"-w", "-v", "--dbname=" + db, "-F", "d", input}}},
      {"data only with triggers disabled",
       [](TfrmImp& f) {
         // "--disable-triggers" is expected only together with "-a"; the next case checks the
         // trigger box alone and expects no option at all.
         f.chkData->setChecked(true);
         f.chkTrigger->setChecked(true);
       },
       {{"-w", "-v", "--dbname=" + db, "-a", "--disable-triggers", input}}},
      {"triggers alone are not disabled",
       [](TfrmImp& f) { f.chkTrigger->setChecked(true); },
       {{"-w", "-v", "--dbname=" + db, input}}},
      {"every other option",
       [](TfrmImp& f) {
         // Index 1 takes the user from the text field instead of the connection. The blanks around
         // the name must be trimmed, because the loop below expects plain "tvx_bob".
         f.rdoUserID->SetItemIndex(1);
         f.txtUserID->setText(" tvx_bob ");
         f.cmbRoleName->setEditText("tvx_alice");
         // The data and schema boxes are left out because a checked section box disables them. The
         // two section boxes can be combined and give one "--section" pair each.
         for (TqoCheckBox* box :
              {f.chkPreData, f.chkPostData, f.chkOwner, f.chkGrants, f.chkTablespaces,
               f.chkSecuritylbl, f.chkCreateDataBase, f.chkClean, f.chkNoData, f.chkAuthorization,
               f.chkIfexists, f.chkError})
           box->setChecked(true);
       },
       {{"--role",
         "tvx_alice",
         "-w",
         "-v",
         "--dbname=" + db,
         "--section",
         "pre-data",
         "--section",
         "post-data",
         "-O",
         "-x",
         "--no-tablespaces",
         "--no-security-labels",
         "-C",
         "-c",
         "--no-data-for-failed-tables",
         "--use-set-session-authorization",
         "--if-exists",
         "-e",
         input}}},
      {"two schemas, two runs",
       [](TfrmImp& f) {
         // The mode has to be set before the entries are added, since changing it empties the
         // list.
         f.rdoMode->SetItemIndex(1);
         addEntry(&f, "a");
         addEntry(&f, "b");
       },
       {{"-w", "-v", "--dbname=" + db, "-n", "a", input},
        {"-w", "-v", "--dbname=" + db, "-n", "b", input}}},
      {"a table",
       [](TfrmImp& f) {
         // Names with blanks or capitals are expected unquoted: each is one element of the
         // argument list, so no shell splits it.
         f.rdoMode->SetItemIndex(2);
         addEntry(&f, "Mixed Case", "My Table");
       },
       {{"-w", "-v", "--dbname=" + db, "-n", "Mixed Case", "-t", "My Table", input}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmImp* form = openRestore(connection());
    ASSERT_NE(form, nullptr);
    // A window can open with the settings of the last confirmed restore, so mode, format and input
    // are set to a known start before the case changes them.
    form->rdoMode->SetItemIndex(0);
    form->rdoFormat->SetItemIndex(0);
    form->txtImpFile->setText(input);
    c.set(*form);
    QList<QStringList> expected;
    for (const QStringList& run : c.expected) {
      QStringList args = {"-h", host(), "-p", port(), "-U", user()};
      // Index 5 is the value after "-U": the list is "-h", host, "-p", port, "-U", user.
      if (form->rdoUserID->ItemIndex() == 1) args[5] = "tvx_bob";
      expected << args + run;
    }
    EXPECT_EQ(form->RunArguments(), expected);
    form->Close();
    settle();
  }
}

// Works through the controls that exclude one another on a single form, so each step must undo its
// setting before the next one is tried.
TEST_F(Restore, JobsTransactionAndFormatRules) {
  TfrmImp* form = openRestore(connection());
  ASSERT_NE(form, nullptr);
  form->rdoFormat->SetItemIndex(0);
  form->chkTransaction->setChecked(true);
  EXPECT_FALSE(form->txtJobNo->isEnabled());
  // The box has to be cleared first, because while it is checked the job field is disabled.
  form->chkTransaction->setChecked(false);
  form->txtJobNo->setText("4");
  EXPECT_FALSE(form->chkTransaction->isEnabled());
  form->txtJobNo->clear();
  EXPECT_TRUE(form->chkTransaction->isEnabled());

  // Puts a number in so that the switch to the directory format has something to clear; an empty
  // field would pass the check below without proving anything.
  form->txtJobNo->setText("2");
  form->rdoFormat->SetItemIndex(1);
  EXPECT_EQ(form->lblImpFile->text(), "フォルダ名");
  EXPECT_TRUE(form->txtJobNo->text().isEmpty());
  EXPECT_FALSE(form->txtJobNo->isEnabled());
  form->rdoFormat->SetItemIndex(0);
  EXPECT_EQ(form->lblImpFile->text(), "ファイル名");
  EXPECT_TRUE(form->txtJobNo->isEnabled());

  // Restoring the schema alone excludes data alone and the section choice, so both must be
  // disabled while it is checked.
  form->chkSchema->setChecked(true);
  EXPECT_FALSE(form->chkData->isEnabled());
  EXPECT_FALSE(form->chkPreData->isEnabled());
  form->chkSchema->setChecked(false);
  // One section box is enough to block both the data and the schema box.
  form->chkPostData->setChecked(true);
  EXPECT_FALSE(form->chkData->isEnabled());
  EXPECT_FALSE(form->chkSchema->isEnabled());
}

// Entries are trimmed, kept in the order they were added and held once. A change of mode or of the
// input name empties the list.
TEST_F(Restore, EntryListTakesEachSchemaOrTableOnce) {
  TfrmImp* form = openRestore(connection());
  ASSERT_NE(form, nullptr);
  form->rdoMode->SetItemIndex(1);
  EXPECT_EQ(form->grpSchema->title(), " 対象スキーマ指定 ");
  EXPECT_TRUE(form->txtFromTable->isHidden());
  {
    // The scripted answer must be in place before the blank entry is added, as the refusal asks
    // for a confirmation during that call.
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    addEntry(form, "  ");
    EXPECT_EQ(prompts.asked().front().Text, "スキーマ名を指定して下さい。");
  }
  // Three additions give two entries: " s1 " is trimmed to "s1", so the second one is a duplicate.
  addEntry(form, " s1 ");
  addEntry(form, "s1");
  addEntry(form, "s2");
  EXPECT_EQ(entries(form), QStringList({"s1", "s2"}));

  // A new mode starts a new list.
  form->rdoMode->SetItemIndex(2);
  EXPECT_EQ(form->grpSchema->title(), " 対象テーブル指定 ");
  EXPECT_TRUE(entries(form).isEmpty());
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    // A valid schema does not help when the table is blank; table mode needs both names.
    addEntry(form, "s1", " ");
    EXPECT_EQ(prompts.asked().front().Text, "テーブル名を指定して下さい。");
  }
  // A duplicate is judged by schema and table together: s1.t1 is taken once, while s1.other is
  // kept although its schema is already listed.
  addEntry(form, "s1", "t1");
  addEntry(form, "s1", "t1");
  addEntry(form, "s1", "other");
  EXPECT_EQ(entries(form), QStringList({"s1.t1", "s1.other"}));
  // btnCancel removes the selected entry and leaves the window open: of s1.t1 and s1.other, the
  // second remains.
  form->lstSchema->Item(0)->SetSelected(true);
  form->btnCancel->click();
  EXPECT_EQ(entries(form), QStringList({"s1.other"}));

  // The list belongs to the input: another input name empties it.
  QTest::keyClicks(form->txtImpFile, "x");
  EXPECT_TRUE(entries(form).isEmpty());
}

// Each case spoils one setting of a form that is otherwise filled in. The refusal must show a
// single message, bring up the page with the setting concerned and leave the log empty.
TEST_F(Restore, ChecksRefuseARunWithTheirMessage) {
  const QString file = clientFolder() + "/in.dmp";
  // The temporary object closes at the end of the statement and leaves an empty file. Its
  // existence matters, not its content: one case names it where a directory is required.
  QFile(file).open(QIODevice::WriteOnly);
  struct Case {
    const char* name;
    std::function<void(TfrmImp&)> set;
    QString message;
    // The page that must be in front after the refusal: the option page if true, otherwise the
    // selection page.
    bool optionPage;
  };
  const std::vector<Case> cases = {
      {"no mode", [](TfrmImp& f) { f.rdoMode->SetItemIndex(-1); },
       "インポート方法を選択して下さい。", false},
      {"directory blank",
       [](TfrmImp& f) {
         f.rdoFormat->SetItemIndex(1);
         f.txtImpFile->setText(" ");
       },
       "入力フォルダ名を入力して下さい。", false},
      {"directory names a file",
       [&](TfrmImp& f) {
         f.rdoFormat->SetItemIndex(1);
         f.txtImpFile->setText(file);
       },
       "directoryはフォルダ名を入力して下さい。", false},
      {"directory missing",
       [&](TfrmImp& f) {
         f.rdoFormat->SetItemIndex(1);
         f.txtImpFile->setText(clientFolder() + "/nosuch");
       },
       "指定したフォルダは存在しません。", false},
      {"file blank", [](TfrmImp& f) { f.txtImpFile->setText(""); },
       "入力ファイル名を入力して下さい。", false},
      {"no schema", [](TfrmImp& f) { f.rdoMode->SetItemIndex(1); },
       "対象スキーマを選択して下さい。", false},
      {"no table", [](TfrmImp& f) { f.rdoMode->SetItemIndex(2); }, "対象テーブルを選択して下さい。",
       false},
      {"log without file",
       [](TfrmImp& f) {
         f.chkLog->setChecked(true);
         f.txtLogFile->clear();
       },
       "ログ出力ファイルを入力して下さい。", true},
      {"no program", [](TfrmImp& f) { f.txtImpPgm->clear(); }, "使用ツールを入力して下さい。",
       true},
      {"missing program", [&](TfrmImp& f) { f.txtImpPgm->setText(clientFolder() + "/pg_restore"); },
       "使用ツールは存在しません。", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmImp* form = openRestore(connection());
    ASSERT_NE(form, nullptr);
    form->rdoMode->SetItemIndex(0);
    form->rdoFormat->SetItemIndex(0);
    form->txtImpFile->setText(file);
    c.set(*form);
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->btnExec->trigger();
    // Exactly one prompt means that the start question was not asked and no second check reported.
    // It is an ASSERT because front() below needs an element.
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked().front().Text, c.message);
    EXPECT_EQ(form->pagImp->currentWidget(), c.optionPage ? form->tabOption : form->tabSelect);
    EXPECT_EQ(form->txtLog->Lines().Count(), 0);
    form->Close();
    settle();
  }
}

TEST_F(Restore, SchemasAndTablesRestoreOneRunEach) {
  if (const std::string missing = missingClientProgram(); !missing.empty()) GTEST_SKIP() << missing;
  const QString file = dumpDatabase();
  ScratchDatabase target("tvx_target");
  // A restore limited to a schema brings back the objects inside it but not the schema itself, so
  // the target must have both beforehand.
  target.session().exec("CREATE SCHEMA s1; CREATE SCHEMA s2");
  TfrmObject* other = connectTo(target);
  TfrmImp* form = openRestore(other);
  ASSERT_NE(form, nullptr);
  form->rdoFormat->SetItemIndex(0);
  // Input name and mode come before the entries, because changing either one empties the list.
  form->txtImpFile->setText(file);
  form->rdoMode->SetItemIndex(1);
  // s2 goes in before s1 so that the message and the log show the order of entry, not the order of
  // names.
  addEntry(form, "s2");
  addEntry(form, "s1");
  // The end says what each run restored.
  EXPECT_EQ(run(form), QStringList({"リストアを開始します。よろしいですか？",
                                    "インポートを完了しました。\r\nリストアした対象:\r\n"
                                    "s2: 2 項目（うちテーブルデータ 1）\r\n"
                                    "s1: 5 項目（うちテーブルデータ 2）"}));
  // Compares with the source rows, which include a NULL name, so a NULL that came back as an empty
  // text would have to show up in how rows() prints it.
  EXPECT_EQ(rows(target, "SELECT * FROM s1.t1 ORDER BY 1"), rows("SELECT * FROM s1.t1 ORDER BY 1"));
  // The seed holds 1 to 20, and 20 * 21 / 2 = 210.
  EXPECT_EQ(rows(target, "SELECT sum(x) FROM s2.t2"), QStringList({"210"}));
  // Two runs: the second after an empty line and a rule of 200 "-".
  const QStringList log = form->txtLog->Lines().Text().split('\n');
  const QString rule(200, '-');
  // The rule stands between runs, so two runs have one. The ASSERT protects the index arithmetic
  // below, which would go wrong if indexOf returned -1.
  ASSERT_EQ(log.count(rule), 1);
  const int second = log.indexOf(rule);
  EXPECT_EQ(log.at(second - 1), "");
  EXPECT_EQ(log.at(second + 1),
            transfer::CommandLineText(form->txtImpPgm->text(), form->RunArguments().at(1)));
  EXPECT_TRUE(log.at(second + 1).contains(" -n s1 "));
  EXPECT_EQ(log.at(0),
            transfer::CommandLineText(form->txtImpPgm->text(), form->RunArguments().at(0)));

  // One table of a schema: only that table comes back.
  ScratchDatabase tableTarget("tvx_target_table");
  tableTarget.session().exec("CREATE SCHEMA s1");
  TfrmObject* third = connectTo(tableTarget);
  // The target is new and holds an empty s1, so a table found there afterwards came from this run.
  // s1.t1 is in the same backup and schema and must stay away.
  TfrmImp* tableForm = openRestoreOf(third, file, 2, {"s1.other"});
  ASSERT_NE(tableForm, nullptr);
  EXPECT_EQ(run(tableForm).constLast(),
            "インポートを完了しました。\r\nリストアした対象:\r\ns1.other: 2 "
            "項目（うちテーブルデータ 1）");
  EXPECT_EQ(rows(tableTarget, "SELECT tablename FROM pg_tables WHERE schemaname = 's1'"),
            QStringList({"other"}));
  EXPECT_EQ(rows(tableTarget, "SELECT v FROM s1.other"), QStringList({"7"}));
}

TEST_F(Restore, ARunThatCannotStartEndsTheRestore) {
  // A program that removes itself: the first run starts, the second cannot.
  const QString program = clientFolder() + "/restore-once";
  // The version and list queries exit before the rm line, so they do not use up the program. The
  // first call with real restore arguments deletes the file and still finishes, which leaves
  // nothing to start for the second.
  QFile script(program);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // Asked for its version before the run, it names none; asked for the archive's list, it gives
  // one item.
  script.write(
      "#!/bin/sh\n[ \"$1\" = --version ] && exit 0\n"
      "[ \"$1\" = -l ] && { echo '1; 2615 1 SCHEMA - x tvx'; exit 0; }\n"
      "rm -f \"$0\"\necho \"ran $*\"\n");
  // Closing writes out the buffered text and releases the file; a script still open for writing
  // may be incomplete or refuse to start.
  script.close();
  script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString log = clientFolder() + "/restore.log";

  TfrmImp* form = openRestore(connection());
  ASSERT_NE(form, nullptr);
  form->rdoFormat->SetItemIndex(0);
  form->txtImpFile->setText(clientFolder() + "/in.dmp");
  form->rdoMode->SetItemIndex(1);
  // Three entries tell the outcomes apart: a runs, b cannot start, c must not be tried.
  for (const char* schema : {"a", "b", "c"}) addEntry(form, schema);
  form->txtImpPgm->setText(program);
  form->chkLog->setChecked(true);
  form->txtLogFile->setText(log);
  EXPECT_EQ(run(form).constLast(), program + " の実行に失敗しました。");
  const QString text = form->txtLog->Lines().Text();
  // The script echoes its arguments, and the first of them is "-h", so this text appears once per
  // run that really started.
  EXPECT_EQ(text.count("ran -h"), 1) << text.toStdString();
  // The command line of b is in the log although its program never started, which shows where the
  // restore stopped.
  EXPECT_TRUE(text.contains(" -n b ")) << text.toStdString();
  EXPECT_FALSE(text.contains(" -n c ")) << text.toStdString();
  // No log file is left when a run cannot start. A run that starts and ends with an error code
  // does write one, as the next test checks.
  EXPECT_FALSE(QFileInfo::exists(log));
}

TEST_F(Restore, AFailedRunShowsItsFailureAndEndsTheRestore) {
  if (const std::string missing = missingClientProgram(); !missing.empty()) GTEST_SKIP() << missing;
  // A damaged backup: the first half of a real one, and bytes that are none at all.
  const QString whole = dumpDatabase();
  // The two damaged inputs fail in different ways: the half still begins like a real archive,
  // while the noise is not recognised as one.
  const QByteArray bytes = readFile(whole);
  const QString half = clientFolder() + "/half.dmp";
  const QString noise = clientFolder() + "/noise.dmp";
  for (const auto& [path, content] :
       {std::pair{half, bytes.left(bytes.size() / 2)}, std::pair{noise, QByteArray(300, 'x')}}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  ScratchDatabase target("tvx_damaged");
  target.session().exec("CREATE SCHEMA s1; CREATE SCHEMA s2");
  TfrmObject* other = connectTo(target);
  const struct {
    QString file;
    int mode;
    // The start of the message, the last line of the log, and a piece of the program's own error
    // output that the message must quote.
    QString title, logEnd, programSays;
  } cases[] = {
      {noise, 0, "インポートに失敗しました。\r\n終了コード: 1",
       "インポートに失敗しました。（終了コード: 1）", "does not appear to be a valid archive"},
      // One run per schema: the first fails, the second is not run.
      {half, 1, "インポートに失敗しました。\r\n対象: s1\r\n終了コード: 1",
       "インポートに失敗しました。（対象: s1、終了コード: 1）", "pg_restore: error:"},
  };
  const QString log = clientFolder() + "/restore.log";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    TfrmImp* form = openRestore(other);
    ASSERT_NE(form, nullptr);
    form->rdoFormat->SetItemIndex(0);
    form->txtImpFile->setText(c.file);
    form->rdoMode->SetItemIndex(c.mode);
    if (c.mode == 1) {
      addEntry(form, "s1");
      addEntry(form, "s2");
    }
    form->chkLog->setChecked(true);
    form->txtLogFile->setText(log);
    const QList<TPrompt> asked = runPrompts(form, {IDYES, IDOK});
    // The start question and the failure message; the ASSERT guards at(1) below.
    ASSERT_EQ(asked.size(), 2);
    const TPrompt& said = asked.at(1);
    EXPECT_TRUE(said.Text.startsWith(c.title + "\r\n")) << said.Text.toStdString();
    EXPECT_TRUE(said.Text.contains(c.programSays)) << said.Text.toStdString();
    EXPECT_EQ(said.Icon, TPromptIcon::Error);
    const QString text = form->txtLog->Lines().Text();
    EXPECT_TRUE(text.endsWith("\n" + c.logEnd)) << text.toStdString();
    EXPECT_FALSE(text.contains(" -n s2 ")) << text.toStdString();
    // The log file must match the window's log to the last character, including the failure line.
    // It is read in the local 8-bit encoding.
    EXPECT_EQ(QString::fromLocal8Bit(readFile(log)), text);
    shot(form, "restore-failed-" + QString::number(c.mode));
    shot(said, "restore-failed-" + QString::number(c.mode) + "-message");
    form->Close();
    settle();
  }
  // Checked after both cases: neither damaged input may leave a table in the target.
  EXPECT_EQ(rows(target, "SELECT count(*) FROM pg_tables WHERE schemaname IN ('s1', 's2')"),
            QStringList({"0"}));
}

TEST_F(Restore, AProgramOlderThanTheServerIsRefusedBeforeItRuns) {
  // A server newer than every installed program: the window shows the newest and refuses it.
  connection()->DBVer = 990000;
  TfrmImp* form = openRestore(connection());
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->txtImpPgm->text().endsWith("/pg_restore"))
      << form->txtImpPgm->text().toStdString();
  form->rdoFormat->SetItemIndex(0);
  form->txtImpFile->setText(clientFolder() + "/in.dmp");
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->btnExec->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text,
            "使用ツールの pg_restore (PostgreSQL " +
                MajorVersionText(ClientProgramVersion(form->txtImpPgm->text())) +
                ") はサーバー (PostgreSQL 99) より古いため使用できません。\r\n"
                "PostgreSQL 99 以降の pg_restore を使用ツールに選択して下さい。");
  // The refusal leads to the option page, where another program can be chosen, and the empty log
  // shows that nothing ran.
  EXPECT_EQ(form->pagImp->currentWidget(), form->tabOption);
  EXPECT_EQ(form->txtLog->Lines().Count(), 0);
}

TEST_F(Restore, ReopeningShowsTheLastConfirmedRestore) {
  if (const std::string missing = missingClientProgram(); !missing.empty()) GTEST_SKIP() << missing;
  const QString file = dumpDatabase();
  ScratchDatabase target("tvx_again");
  target.session().exec("CREATE SCHEMA s1");
  TfrmObject* other = connectTo(target);
  TfrmImp* form = openRestoreOf(other, file, 2, {"s1.t1"});
  ASSERT_NE(form, nullptr);
  // Changed after opening, so that finding it checked later shows the value was kept from the
  // confirmed run.
  form->chkNoData->setChecked(true);
  EXPECT_TRUE(run(form).constLast().startsWith("インポートを完了しました。\r\n"));
  // An entry is kept split over two texts, one line per entry: s1.t1 becomes "s1" here and "t1" in
  // the table list, each ended by a line break.
  EXPECT_EQ(ImpOption.SchemaList, "s1\r\n");
  EXPECT_EQ(ImpOption.TableList, "t1\r\n");
  form->Close();
  settle();

  TfrmImp* again = openRestore(other);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->rdoMode->ItemIndex(), 2);
  EXPECT_EQ(again->txtImpFile->text(), file);
  // The two stored texts must be joined into the same entry again, and restoring the mode and the
  // input name must not have emptied the list.
  EXPECT_EQ(entries(again), QStringList({"s1.t1"}));
  EXPECT_TRUE(again->chkNoData->isChecked());
  EXPECT_TRUE(again->txtImpPgm->text().endsWith("/bin/pg_restore"));
}

}  // namespace
}  // namespace tvxtest
