// The script runner against the real server: scripts run statement by statement with their log,
// the choices to drop scripts that ended well and to stop at the first error, Esc, the schema of
// the shared connection, and the script list with its picker.
#include "sqltools/fexecscr.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdquery.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/textfile.h"
#include "sqltools_fixture.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace tvxtest {
namespace {

TEST(ScriptLines, RemarksLeaveTheEndsAndLongStatementsAreShortenedInTheLog) {
  // Both ends mix empty, blank and remark lines, one of them behind a tab and one a bare REMARK.
  // Trimming works inwards and stops at the first real line, so the REM between insert and values
  // belongs to the statement and must survive.
  QStringList lines{"",           "REM a",  "\tremark b", "insert into t", "REM kept inside",
                    "values (1)", "REMARK", "  "};
  TrimScriptLines(lines);
  EXPECT_EQ(lines, QStringList({"insert into t", "REM kept inside", "values (1)"}));
  // Four lines are the longest statement echoed whole. From five on, the first three and the last
  // remain around the marker, so here only "4" is lost.
  EXPECT_EQ(EchoedStatementLines({"1", "2", "3", "4"}), QStringList({"1", "2", "3", "4"}));
  EXPECT_EQ(EchoedStatementLines({"1", "2", "3", "4", "5"}),
            QStringList({"1", "2", "3", "  -- (中略) --", "5"}));
}

// Gives each test a scripts folder of its own environment, plus helpers that write a script, open
// the window and read the log back.
class ScriptRunner : public SqlToolsTest {
 protected:
  void SetUp() override {
    SqlToolsTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before going on.
    if (HasFailure()) return;
    AppOption.Encoding = 2;
    // The run question writes the user's choices back into these global options, so each test
    // starts with both off.
    AppOption.ScriptCompDel = false;
    AppOption.ScriptErrStop = false;
    folder = currentEnvironment().root() + "/scripts/";
    QDir().mkpath(folder);
  }

  // Returns the path exactly as the window lists it and the log prints it, so tests compare
  // against it directly.
  QString script(const QString& name, const QString& text) const {
    WriteTextFile(folder + name, text, teUTF8, false);
    return folder + name;
  }

  // Without an owner the window works on the fixture's own connection.
  TfrmExecScript* open(TfrmObject* owner = nullptr) {
    return TfrmExecScript::ShowWindow(owner ? owner : form);
  }

  static QStringList log(const TfrmExecScript* window) {
    QStringList lines;
    for (int i = 0; i < window->txtLog->Lines().Count(); ++i)
      lines << window->txtLog->Lines().Strings(i);
    return lines;
  }

  QString folder;
};

TEST_F(ScriptRunner, RunsEachScriptStatementByStatementAndLogsEveryOutcome) {
  // Four pieces, but only three count: the third holds nothing except remarks and is skipped
  // without a log entry. The last one has no closing ";" line and must still run.
  const QString a = script("a.sql",
                           "create table t (a int);\n;\n"
                           "insert into t values (1);\n;\n"
                           "REM nothing but remarks\n\nREMARK here\n;\n"
                           "insert into t values (2)\n");
  // All three statements fail: the SELECT is refused by the runner, the inserts by the server. The
  // inserts have five and four lines, one on each side of the limit for shortening.
  const QString b = script("b.sql",
                           "select * from t\n;\n"
                           "insert\ninto\nnosuch\nvalues\n(1)\n;\n"
                           "insert\ninto nosuch2\nvalues\n(2)");
  TfrmExecScript* window = open();
  EXPECT_EQ(window->windowTitle(), "スクリプト実行 - " + form->ConnectionText());
  // Files of one call are sorted among themselves, so b, a is listed and run as a, b.
  window->AddScripts({b, a});
  EXPECT_EQ(window->Scripts(), QStringList({a, b}));
  ScriptedPrompts prompts;
  // Answers are queued before the run because the prompts come up during it: first the question
  // with its two check boxes, then the closing message.
  prompts.answer(IDYES, {false, false}).answer(IDOK);
  window->actExec->trigger();
  ASSERT_EQ(prompts.count(), 2);
  const TPrompt& question = prompts.asked()[0];
  EXPECT_EQ(question.Text, "スクリプトを実行しますか？");
  EXPECT_EQ(question.Buttons, QList<int>({IDYES, IDNO}));
  ASSERT_EQ(question.Checks.size(), 2);
  EXPECT_EQ(question.Checks[0].Caption, "正常終了したスクリプトをリストから削除する ");
  EXPECT_EQ(question.Checks[1].Caption, "エラーが発生した時点で処理を中断する");
  EXPECT_EQ(prompts.asked()[1].Text,
            "スクリプトの実行を終了しました。\r\n( 3個のエラーが発生しました )");

  const QStringList expected = {"",
                                "スクリプト実行 [ " + a + " ]",
                                "《正常終了》",
                                "《正常終了》",
                                "《正常終了》",
                                "",
                                "スクリプト実行 [ " + b + " ]",
                                "《エラー》",
                                "select * from t",
                                "SELECT 文は処理対象外です。",
                                "《エラー》",
                                "insert",
                                "into",
                                "nosuch",
                                "  -- (中略) --",
                                "(1)",
                                "ERROR: relation \"nosuch\" does not exist",
                                "LINE 3: nosuch",
                                "        ^",
                                "《エラー》",
                                "insert",
                                "into nosuch2",
                                "values",
                                "(2)",
                                "ERROR: relation \"nosuch2\" does not exist",
                                "LINE 2: into nosuch2",
                                "             ^"};
  const QStringList lines = log(window);
  // Only the tail is compared, so anything logged ahead of the first script does not matter.
  EXPECT_EQ(lines.mid(lines.size() - expected.size()), expected) << lines.join("\n").toStdString();
  // indexOf finds the first error marker, the row of the refused SELECT.
  const int error = int(lines.indexOf("《エラー》"));
  EXPECT_TRUE(window->txtLog->RowMark(error, rmCurrentLine));
  EXPECT_FALSE(window->txtLog->RowMark(error - 1, rmCurrentLine));
  // Plain text: no colour of its own for keywords and comments.
  const TEditorProp& look = window->txtLog->Properties();
  EXPECT_EQ(look.ReserveColor, look.FontColor);
  EXPECT_EQ(look.CommentColor, look.FontColor);
  // Both rows are there: the last statement of a.sql ran without a ";" line, and the errors in
  // b.sql did not undo the earlier script.
  EXPECT_EQ(rows("SELECT a FROM t ORDER BY a"), QStringList({"1", "2"}));
  // With the first choice off, a script that ended well stays listed and is marked; one with
  // errors gets no mark.
  EXPECT_TRUE(window->Marked(0));
  EXPECT_FALSE(window->Marked(1));
  EXPECT_EQ(window->Scripts().size(), 2);
  EXPECT_EQ(AppOption.ScrExecDir, window->CurrentFolder() + "/");
  screenshot(window, "tvx-execscript.png");
}

TEST_F(ScriptRunner, ScriptsThatEndedWellLeaveTheListAndTheFirstErrorCanStopTheRun) {
  const QString a = script("a.sql", "create table a1 (a int)");
  // The first statement fails, so b1 shows whether the run went past the error, and c1 whether a
  // later script was started.
  const QString b = script("b.sql", "insert into nosuch values (1)\n;\ncreate table b1 (a int)");
  const QString c = script("c.sql", "create table c1 (a int)");
  TfrmExecScript* window = open();
  window->AddScripts({a, b, c});
  ScriptedPrompts prompts;

  // "No" runs nothing, but the choices are kept.
  prompts.answer(IDNO, {true, true});
  window->actExecExecute();
  EXPECT_TRUE(AppOption.ScriptCompDel && AppOption.ScriptErrStop);
  EXPECT_TRUE(window->txtLog->Lines().Text().isEmpty());

  // No check states are given, so the boxes stay as the dialog opened them, with both choices kept
  // from the refused run.
  prompts.answer(IDYES).answer(IDOK);
  window->actExecExecute();
  // Prompts add up over the runs: 0 is the refused question, 1 the second question, 2 its closing
  // message.
  EXPECT_EQ(prompts.asked()[2].Text,
            "スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )");
  EXPECT_EQ(rows("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class "
                 "WHERE relname IN ('a1', 'b1', 'c1')"),
            QStringList({"a1"}));
  EXPECT_EQ(window->Scripts(), QStringList({b, c}));

  // Now the run goes on after errors: b.sql fails again at its insert but creates b1, and c.sql
  // runs. Only c.sql ended well, so only it leaves the list.
  prompts.answer(IDYES, {true, false}).answer(IDOK);
  window->actExecExecute();
  EXPECT_EQ(window->Scripts(), QStringList({b}));
  EXPECT_EQ(rows("SELECT count(*) FROM pg_class WHERE relname IN ('b1', 'c1')"),
            QStringList({"2"}));
}

// A script as the program writes it: a body and a comment that hold a line ";" of their own
// stay whole; the ";" lines between the statements still end them.
TEST_F(ScriptRunner, ASemicolonLineInsideABodyOrATextDoesNotCutTheStatement) {
  // Three traps for the splitter: a ";" line inside a dollar-quoted body, a lone apostrophe in a
  // -- comment that must not open a string, and an escaped quote in an E'' string that must not
  // close it. A wrong cut would change the count of three successes.
  const QString a = script("a.sql",
                           "CREATE FUNCTION semi() RETURNS text LANGUAGE plpgsql AS $function$\n"
                           "BEGIN\n  RETURN 'a'\n;\nEND\n$function$\n;\n"
                           "CREATE TABLE t (a int) -- it's\n;\n"
                           "COMMENT ON TABLE t IS E'first \\'line\\'\n;\nlast'\n;\n");
  TfrmExecScript* window = open();
  window->AddScripts({a});
  ScriptedPrompts prompts;
  prompts.answer(IDYES, {false, true}).answer(IDOK);
  window->actExecExecute();
  EXPECT_EQ(prompts.asked().value(1).Text, "スクリプトの実行を終了しました。");
  EXPECT_EQ(log(window).count("《正常終了》"), 3) << log(window).join("\n").toStdString();
  EXPECT_EQ(rows("SELECT semi()"), QStringList({"a"}));
  // The stored comment still has its ";" line and line breaks, so the text reached the server
  // unaltered.
  EXPECT_EQ(rows("SELECT obj_description('t'::regclass)"), QStringList({"first 'line'\n;\nlast"}));
  screenshot(window, "tvx-execscript-bodies.png");
}

TEST_F(ScriptRunner, EscStopsTheRunInTheMiddleOfAStatement) {
  const QString a = script("a.sql",
                           "do $$ begin perform pg_sleep(30); end $$\n;\n"
                           "create table after_esc (a int)");
  const QString b = script("b.sql", "create table b1 (a int)");
  TfrmExecScript* window = open();
  window->AddScripts({a, b});
  // Esc once the server runs the sleeping statement: before that, the run would stop between
  // statements with nothing to cancel.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, window, [&] {
    // The form's own session is busy sleeping, so the observer asks about it. The pid condition is
    // needed because this query itself contains the text it searches for.
    if (observer().scalar("SELECT EXISTS (SELECT FROM pg_catalog.pg_stat_activity WHERE pid = " +
                          std::to_string(form->MYSID) +
                          " AND state = 'active' AND strpos(query, 'pg_sleep(30)') > 0)") != "t")
      return;
    // Stopped first, so that only one Esc is posted.
    watch.stop();
    // A posted event must be on the heap, as Qt takes ownership and deletes it after delivery.
    QCoreApplication::postEvent(window->txtLog,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  });
  watch.start(20);
  ScriptedPrompts prompts;
  // Stopping at errors is off, so the cancelled statement's error alone would not end the run: Esc
  // has to.
  prompts.answer(IDYES, {true, false}).answer(IDOK);
  QElapsedTimer timer;
  timer.start();
  window->actExecExecute();
  // Uncancelled, the sleep alone would take 30 seconds.
  EXPECT_LT(timer.elapsed(), 15000);
  EXPECT_TRUE(log(window).contains("ERROR: canceling statement due to user request"));
  EXPECT_EQ(rows("SELECT count(*) FROM pg_class WHERE relname IN ('after_esc', 'b1')"),
            QStringList({"0"}));
  // Neither the stopped script nor the one not run has ended well: both stay.
  EXPECT_EQ(window->Scripts(), QStringList({a, b}));
}

TEST_F(ScriptRunner, TheConnectionWorksInTheChosenSchemaOnlyWhileTheWindowIsActive) {
  observer().exec("CREATE SCHEMA \"Sales 2\"");
  // Joins the program's own schema setting with the server's search_path, read over the form's
  // connection because the path belongs to a session. Both halves must move together.
  const auto connectionState = [this] {
    TFDQuery* q = form->OpenSQL("SHOW search_path");
    const QString path = q->Fields()[0]->AsString();
    q->Close();
    return form->dbsMain->Params.Values("MetaDefSchema") + "|" + path;
  };
  const QString before = connectionState();
  EXPECT_EQ(before, "public|public");
  QPointer<TfrmExecScript> window = open();
  EXPECT_EQ(window->cmbSchema->currentText(), "public");
  EXPECT_EQ(connectionState(), before);

  window->cmbSchema->setEditText("Sales 2");
  window->cmbSchemaSelect();
  // The setting holds the bare name; the search_path needs it quoted because of the capital and
  // the space.
  EXPECT_EQ(connectionState(), "Sales 2|\"Sales 2\"");
  window->AddScripts({script("a.sql", "create table in_sales (a int)")});
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  window->actExecExecute();
  // The script names no schema, so the table's place proves the run used the chosen one.
  EXPECT_EQ(rows("SELECT to_regclass('\"Sales 2\".in_sales') IS NOT NULL"), QStringList({"t"}));

  // Another window taking over gives the connection its own state back; coming back moves it.
  main->MdiArea()->setActiveSubWindow(form->MdiWindow());
  EXPECT_EQ(connectionState(), before);
  main->MdiArea()->setActiveSubWindow(window->MdiWindow());
  EXPECT_EQ(connectionState(), "Sales 2|\"Sales 2\"");
  // The window is active here, so closing it must also restore the connection's state.
  window->Close();
  settle();
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(connectionState(), before);
}

TEST_F(ScriptRunner, TheListIsBuiltFromThePickerAndFollowsTheConnections) {
  QDir().mkpath(folder + "sub");
  script("b.sql", "select 1");
  script("a.sql", "select 1");
  script("sub/c.sql", "select 1");
  // A second connection owns the window, so it can be closed at the end while the fixture's stays
  // open.
  TfrmObject* other = connect();
  QPointer<TfrmExecScript> window = open(other);
  EXPECT_FALSE(window->actExec->isEnabled());
  ASSERT_TRUE(window->OpenFolder(folder));
  const auto names = [&] {
    QStringList out;
    for (int i = 0; i < window->lstFile->topLevelItemCount(); ++i)
      out << window->lstFile->topLevelItem(i)->text(0);
    return out;
  };
  EXPECT_EQ(names(), QStringList({"sub", "a.sql", "b.sql"}));
  // The first click on a column sorts ascending, each further one reverses; folders lead.
  window->lstFileColumnClick(0);
  EXPECT_EQ(names(), QStringList({"sub", "a.sql", "b.sql"}));
  window->lstFileColumnClick(0);
  EXPECT_EQ(names(), QStringList({"sub", "b.sql", "a.sql"}));
  window->lstFileColumnClick(0);

  EXPECT_FALSE(window->actSelect->isEnabled());
  for (int i = 0; i < 3; ++i) window->lstFile->topLevelItem(i)->setSelected(true);
  EXPECT_TRUE(window->actSelect->isEnabled());
  window->actSelect->trigger();  // the folder among them is no script
  EXPECT_EQ(window->Scripts(), QStringList({folder + "a.sql", folder + "b.sql"}));
  // Opening a folder enters it; opening a file, as done next, adds it to the scripts.
  window->lstFileOpen(window->lstFile->topLevelItem(0));
  EXPECT_EQ(window->CurrentFolder() + "/", folder + "sub/");
  window->lstFile->topLevelItem(0)->setSelected(true);
  window->lstFileOpen(window->lstFile->topLevelItem(0));
  // Dropped files are sorted among themselves and appended; entries already listed are added
  // again, not merged.
  window->WMDropFiles({folder + "b.sql", folder + "a.sql"});
  EXPECT_EQ(window->Scripts(),
            QStringList({folder + "a.sql", folder + "b.sql", folder + "sub/c.sql", folder + "a.sql",
                         folder + "b.sql"}));

  // Moving one entry; several at once are refused.
  window->lstScript->item(2)->setSelected(true);
  EXPECT_TRUE(window->actUp->isEnabled());
  window->actUp->trigger();
  EXPECT_EQ(window->Scripts().at(1), folder + "sub/c.sql");
  // The moved entry is still selected, so this makes two.
  window->lstScript->item(0)->setSelected(true);
  EXPECT_FALSE(window->actUp->isEnabled());
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  // Called directly, since a disabled action would not trigger: the method itself refuses with a
  // warning.
  window->actDownExecute();
  EXPECT_EQ(prompts.asked().value(0).Icon, TPromptIcon::Warning);
  window->lstScript->setFocus();
  // Delete takes both selected entries, a.sql and sub/c.sql at the top, and leaves the other three
  // in order.
  QTest::keyClick(window->lstScript, Qt::Key_Delete);
  EXPECT_EQ(window->Scripts(), QStringList({folder + "b.sql", folder + "a.sql", folder + "b.sql"}));

  // Its connection going closes the window.
  other->MdiWindow()->close();
  settle();
  EXPECT_TRUE(window.isNull());
}

}  // namespace
}  // namespace tvxtest
