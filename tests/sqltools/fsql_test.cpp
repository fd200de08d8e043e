// The SQL window against the real server: statements one by one with result pages and
// rows-affected counts, failures located in the editor, bind variables, the plan, partial runs,
// the history, cancelling a long statement, transactions and the connection selector.
#include "sqltools/fsql.h"
#include "controls/qocomctrls.h"
#include "controls/qodbgrid.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/qostsbar.h"
#include "frames/rdata.h"
#include "frames/rexplan.h"
#include "platform/db/fdquery.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/textfile.h"
#include "services/qosub_globals.h"
#include "services/qosub_sqlhistory.h"
#include "sqltools/entrypoints.h"
#include "sqltools/fsqllog.h"
#include "sqltools_fixture.h"
#include "sqlwindow_fixture.h"
#include "support/filemodes.h"
#include "support/fulldisk.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace tvxtest {
namespace {

TEST(SqlStatementLines, RemarkAndEmptyLinesLeaveBothEndsAndSelectLosesItsTabs) {
  struct Case {
    QStringList in, out;
  };
  const Case cases[] = {
      {{"", "rem note", "REMARK x", "\tREM", "select\ta", "rem inside", "from t", "  ", "REM"},
       {"select a", "rem inside", "from t"}},
      {{"REMOVE\tfrom t", "REMARKS"}, {"REMOVE\tfrom t", "REMARKS"}},  // not remark lines
      {{"update t", "set a = '\t'", "  SELECT\tx"}, {"update t", "set a = ' '", "  SELECT x"}},
      {{"insert into t", "values ('\t')"}, {"insert into t", "values ('\t')"}},
      {{"rem", "", "REMARK"}, {}},
  };
  for (const Case& c : cases) {
    QStringList lines = c.in;
    TrimStatementLines(lines);
    EXPECT_EQ(lines, c.out) << c.in.join("/").toStdString();
  }
}

TEST(SqlBindTypes, TheGridsTypeNamesAndTheRest) {
  struct Case {
    const char* name;
    TFieldType type;
    bool known;
  };
  const Case cases[] = {
      {"smallint", ftSmallint, true},
      {"integer[]", ftInteger, true},
      {"bigint", ftLargeint, true},
      {"double precision", ftFloat, true},
      {"bigserial", ftLongWord, true},
      {"character varying", ftString, true},
      {"time(6) without time zone", ftTime, true},
      {"timestamp(6) without time zone", ftTimeStamp, true},
      {"date", ftDate, true},
      {"boolean", ftBoolean, true},
      {"Integer", ftString, false},  // names compare with case
      {"uuid", ftString, false},
      {"", ftString, false},
  };
  for (const Case& c : cases) {
    bool known = !c.known;
    EXPECT_EQ(BindTypeToFieldType(c.name, &known), c.type) << c.name;
    EXPECT_EQ(known, c.known) << c.name;
  }
  EXPECT_EQ(FormatElapsed(0), "00:00:00.000");
  EXPECT_EQ(FormatElapsed(3723004), "01:02:03.004");
}

class SqlWindow : public SqlToolsTest {
 protected:
  TfrmSQL* open(TfrmObject* owner = nullptr) { return sqlwindow::Open(owner ? owner : form); }
  static void run(TfrmSQL* window, const QString& text) { sqlwindow::Run(window, text); }
  static QStringList values(const TfraData* frame) { return sqlwindow::Values(frame); }
  static QStringList tabs(const TfrmSQL* window) { return sqlwindow::Tabs(window); }

  QString status() const { return main->MessagePanel()->Text(); }
};

TEST_F(SqlWindow, RunsStatementsOneByOneWithAPagePerResultSet) {
  TfrmSQL* window = open();
  EXPECT_EQ(window->windowTitle(), "SQL 実行 - " + form->ConnectionText());
  // Running needs a text other than a lone line break; saving any text.
  EXPECT_FALSE(window->actExec->isEnabled() || window->actSave->isEnabled());
  window->txtSQL->Lines().SetText("\n");
  EXPECT_FALSE(window->actExec->isEnabled());
  EXPECT_TRUE(window->actSave->isEnabled());
  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK).answer(IDOK);
  run(window,
      "create table t (a int primary key, b text)\n;\n"
      "insert into t values (1, '一'), (2, '二');\n;\n"
      "select a, b from t order by a;\n;\n"
      "REM the second result\nselect b from t where a = 2\n;\n"
      "update t set b = b || '!'\n;\n"
      "select count(*) AS n from t; -- a \";\" that shares its line does not split\n");
  EXPECT_TRUE(window->actExec->isEnabled());
  ASSERT_EQ(prompts.count(), 3);
  for (const TPrompt& p : prompts.asked()) {
    EXPECT_EQ(p.Icon, TPromptIcon::Information);
    ASSERT_EQ(p.Checks.size(), 1);
    EXPECT_EQ(p.Checks[0].Caption, "以降の結果ダイアログを表示しない");
  }
  EXPECT_EQ(prompts.asked()[0].Text, " SQLを実行しました。\r\n(対象：0 レコード )");
  EXPECT_EQ(prompts.asked()[1].Text, " SQLを実行しました。\r\n(対象：2 レコード )");
  EXPECT_EQ(prompts.asked()[2].Text, " SQLを実行しました。\r\n(対象：2 レコード )");

  EXPECT_EQ(tabs(window), QStringList({"結果", "結果2", "結果3"}));
  ASSERT_EQ(window->SQLCount(), 6);
  EXPECT_EQ(window->TabCount(), 3);
  // Statements before the first result set use the window's own frame; later ones get theirs.
  EXPECT_EQ(window->DataFrame(0), window->fraData);
  EXPECT_EQ(window->DataFrame(2), window->fraData);
  EXPECT_EQ(values(window->DataFrame(2)), QStringList({"1|一", "2|二"}));
  EXPECT_EQ(window->DataFrame(3)->objectName(), "fraData3");
  EXPECT_EQ(values(window->DataFrame(3)), QStringList({"二"}));
  EXPECT_NE(window->DataFrame(4), window->fraData);
  EXPECT_EQ(values(window->DataFrame(5)), QStringList({"2"}));
  EXPECT_EQ(window->pagData->widget(2)->findChild<TfraData*>(), window->DataFrame(5));
  EXPECT_TRUE(status().startsWith("処理時間(HH:MM:SS.Ms)：00:00:")) << status().toStdString();
  EXPECT_EQ(rows("SELECT a, b FROM t ORDER BY a"), QStringList({"1|一!", "2|二!"}));
  screenshot(window, "tvx-sqlwindow-result.png");

  // The next run removes the pages and frames of the last one first.
  const QPointer<TfraData> extra = window->DataFrame(3);
  run(window, "select b from t where a = 1");
  EXPECT_EQ(tabs(window), QStringList({"結果"}));
  EXPECT_TRUE(extra.isNull());
  EXPECT_EQ(window->SQLCount(), 1);
  EXPECT_EQ(values(window->fraData), QStringList({"一!"}));
}

TEST_F(SqlWindow, RowsAffectedDialogsCanBeSilencedForTheRestOfTheRun) {
  TfrmSQL* window = open();
  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK, {true});
  const QString text =
      "create table t (a int)\n;\ninsert into t values (1)\n;\ninsert into t values (2)\n;\n"
      "insert into t values (3)";
  run(window, text);
  EXPECT_EQ(prompts.count(), 2);
  EXPECT_EQ(rows("SELECT count(*) FROM t"), QStringList({"3"}));
  // A new run asks again; the last statement's dialog has nothing to silence.
  prompts.answer(IDOK);
  run(window, "delete from t where a > 1");
  ASSERT_EQ(prompts.count(), 3);
  EXPECT_TRUE(prompts.asked()[2].Checks.isEmpty());
  EXPECT_EQ(prompts.asked()[2].Text, " SQLを実行しました。\r\n(対象：2 レコード )");
}

TEST_F(SqlWindow, AFailureSelectsItsStatementAndTheRunGoesOnOnlyWhenAsked) {
  observer().exec("CREATE TABLE t (a int)");
  TfrmSQL* window = open();
  const QString text =
      "insert into t values (1)\n;\n\ninsert into nosuch values (2)\n;\ninsert into t values (3)";
  for (const bool goOn : {true, false}) {
    observer().exec("TRUNCATE t");
    ScriptedPrompts prompts;
    prompts.answer(IDOK).answer(IDOK, {goOn});
    if (goOn) prompts.answer(IDOK);
    run(window, text);
    ASSERT_GE(prompts.count(), 2);
    const TPrompt& failure = prompts.asked()[1];
    EXPECT_EQ(failure.Text,
              "ERROR: relation \"nosuch\" does not exist\n"
              "LINE 1: insert into nosuch values (2)\n"
              "                    ^");
    EXPECT_EQ(failure.Icon, TPromptIcon::Warning);
    ASSERT_EQ(failure.Checks.size(), 1);
    EXPECT_EQ(failure.Checks[0].Caption, "処理を続行する");
    // The failed statement's lines, from the line after the last ";" to its own ";".
    EXPECT_EQ(window->txtSQL->SelText(), "\ninsert into nosuch values (2)\n;\n");
    EXPECT_EQ(rows("SELECT a FROM t ORDER BY a"),
              goOn ? QStringList({"1", "3"}) : QStringList({"1"}));
    EXPECT_TRUE(status().startsWith("処理時間(HH:MM:SS.Ms)："));
  }
  screenshot(window, "tvx-sqlwindow-error.png");
}

TEST_F(SqlWindow, BindVariablesAreAskedForThenConvertedByTheirType) {
  TfrmSQL* window = open();
  ScriptedPrompts prompts;
  EXPECT_TRUE(window->grdParam->isHidden());
  run(window, "select :v::text as r");
  // The first run only shows the grid: nothing ran, nothing was asked.
  EXPECT_EQ(prompts.count(), 0);
  ASSERT_FALSE(window->grdParam->isHidden());
  EXPECT_EQ(window->grdParam->Header(), QStringList({"バインド変数名", "値", "型"}));
  EXPECT_EQ(window->grdParam->RowCount(), 2);
  EXPECT_EQ(window->grdParam->Cells(0, 1), "V");
  EXPECT_EQ(status(), "バインド変数値を入力して下さい。");
  EXPECT_FALSE(window->fraData->qryData->Active());

  struct Case {
    const char* type;
    QString value;
    const char* expr;
    QString expected;
  };
  const Case cases[] = {
      {"", "O'Reilly 日本", ":v::text", "O'Reilly 日本"},
      {"integer", " 41 ", ":v::int + 1", "42"},
      {"bigint", "9007199254740993", ":v::bigint", "9007199254740993"},
      // numeric values keep every digit
      {"numeric", "12345678901234567890.123456789", ":v::numeric",
       "12345678901234567890.123456789"},
      {"boolean", "true", ":v::boolean::text", "true"},
      {"date", "2024/01/31", "to_char(:v::date, 'YYYY-MM-DD')", "2024-01-31"},
      {"timestamp(6) without time zone", "2024/01/31 13:45:10",
       "to_char(:v::timestamp, 'YYYY-MM-DD HH24:MI:SS')", "2024-01-31 13:45:10"},
      {"time(6) without time zone", "13:45:10", "to_char(:v::time, 'HH24:MI:SS')", "13:45:10"},
      {"integer[]", "{1,2,3}", "array_length(:v::int[], 1)", "3"},
  };
  for (const Case& c : cases) {
    window->grdParam->SetCells(1, 1, c.value);
    window->grdParam->SetCells(2, 1, c.type);
    run(window, QString("select %1 as r").arg(c.expr));
    EXPECT_EQ(values(window->fraData), QStringList({c.expected})) << c.type;
  }
  EXPECT_EQ(prompts.count(), 0);

  // A value that does not convert fails like the statement itself.
  window->grdParam->SetCells(1, 1, "abc");
  window->grdParam->SetCells(2, 1, "integer");
  prompts.answer(IDOK);
  run(window, "select :v::int as r");
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "'abc' は有効な整数値ではありません。");

  // Other parameters: the grid is asked for again; the statement has none: it goes.
  run(window, "select :x as a, :y as b");
  EXPECT_EQ(window->grdParam->RowCount(), 3);
  EXPECT_EQ(window->grdParam->Cells(1, 1), "");
  EXPECT_EQ(window->grdParam->Cells(0, 2), "Y");
  run(window, "select 1 as plain");
  EXPECT_TRUE(window->grdParam->isHidden());
  EXPECT_EQ(values(window->fraData), QStringList({"1"}));

  // The type pick list: names of the connection's types that convert.
  QStringList items;
  window->grdParam->OnGetPickListitems(2, 1, items);
  EXPECT_TRUE(items.contains("integer") && items.contains("timestamp(6) without time zone"));
  EXPECT_FALSE(items.contains("uuid"));
}

TEST_F(SqlWindow, DefinitionsInCapitalsKeepTheirSemicolonAndMakeNoParameters) {
  observer().exec("CREATE TABLE t (a int)");
  TfrmSQL* window = open();
  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK);
  // The test for a routine definition compares with case.
  run(window, "CREATE FUNCTION f(a int) RETURNS int LANGUAGE sql AS $$ SELECT a $$;");
  EXPECT_TRUE(window->fraData->qryData->SQL.Text().endsWith("$$;\n"));
  run(window, "create function g(a int) returns int language sql as $$ select a $$;");
  EXPECT_TRUE(window->fraData->qryData->SQL.Text().endsWith("$$\n"));
  EXPECT_EQ(rows("SELECT f(7) + g(1)"), QStringList({"8"}));

  // A text that starts with "CREATE" goes to the server as it is: ":x" is no parameter.
  prompts.answer(IDOK);
  run(window, "CREATE VIEW v AS SELECT :x AS a");
  EXPECT_TRUE(window->grdParam->isHidden());
  ASSERT_EQ(prompts.count(), 3);
  EXPECT_TRUE(prompts.asked()[2].Text.startsWith("ERROR: syntax error at or near \":\""));
  // With blanks before it, the same statement asks for its parameter.
  run(window, "  CREATE VIEW v AS SELECT :x AS a");
  EXPECT_FALSE(window->grdParam->isHidden());
  EXPECT_EQ(prompts.count(), 3);
}

TEST_F(SqlWindow, ThePlanOfTheFirstStatementInsteadOfTheResults) {
  observer().exec("CREATE TABLE t (a int primary key, b text)");
  TfrmSQL* window = open();
  window->btnExplan->setChecked(true);
  window->btnExplanClick();
  EXPECT_TRUE(window->pagData->isHidden());
  EXPECT_FALSE(window->pagExplan->isHidden());
  ScriptedPrompts prompts;
  run(window, "select * from t where a = 1\n;\ndrop table t");
  EXPECT_EQ(prompts.count(), 0);
  const QList<TqoTreeNode*> nodes = window->fraExplan->lstPlan->Nodes();
  ASSERT_GE(nodes.size(), 2);
  EXPECT_EQ(nodes[0]->Text(), "select STATEMENT");
  EXPECT_TRUE(nodes[1]->Text().contains("Index Scan")) << nodes[1]->Text().toStdString();
  EXPECT_EQ(rows("SELECT count(*) FROM pg_class WHERE relname = 't'"), QStringList({"1"}));
  EXPECT_TRUE(status().startsWith("処理時間(HH:MM:SS.Ms)："));

  // The place of an error is shown in the user's own statement, not in the EXPLAIN around it.
  prompts.answer(IDOK);
  run(window, "select * from nosuch");
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Error);
  EXPECT_EQ(prompts.asked()[0].Text,
            "ERROR: relation \"nosuch\" does not exist\n"
            "LINE 1: select * from nosuch\n"
            "                      ^");
  EXPECT_EQ(window->txtSQL->SelText(), "select * from nosuch");
  prompts.answer(IDOK);
  run(window, "select *\n  from from t");
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[1].Text,
            "ERROR: syntax error at or near \"from\"\n"
            "LINE 2:   from from t\n"
            "               ^");

  window->btnExplan->setChecked(false);
  window->btnExplanClick();
  EXPECT_FALSE(window->pagData->isHidden());
  EXPECT_TRUE(window->pagExplan->isHidden());
}

// The plan is made of the first statement alone, also when its line ends in ";": what follows
// is never sent, so a DELETE after it deletes nothing.
TEST_F(SqlWindow, ThePlanRunsNothingAfterTheFirstStatement) {
  observer().exec("CREATE TABLE t (a int primary key, b text); INSERT INTO t VALUES (1, 'x')");
  TfrmSQL* window = open();
  window->btnExplan->setChecked(true);
  window->btnExplanClick();
  const QString texts[] = {
      "select * from t where a = 1;\ndelete from t;",
      "select * from t where a = 1; delete from t",
      "select ';' as c, $$;$$ from t where a = 1; drop table t",
      "select * from t -- a remark; not the end\nwhere a = 1\n;\ndelete from t",
  };
  for (const QString& text : texts) {
    ScriptedPrompts prompts;
    run(window, text);
    EXPECT_EQ(prompts.count(), 0) << text.toStdString();
    const QList<TqoTreeNode*> nodes = window->fraExplan->lstPlan->Nodes();
    ASSERT_GE(nodes.size(), 2) << text.toStdString();
    EXPECT_EQ(nodes[0]->Text(), "select STATEMENT") << text.toStdString();
    EXPECT_TRUE(nodes[1]->Text().contains("Scan")) << nodes[1]->Text().toStdString();
    EXPECT_EQ(rows("SELECT count(*) FROM t"), QStringList({"1"})) << text.toStdString();
  }
  screenshot(window, "tvx_failsql_plan.png");
}

TEST_F(SqlWindow, ASelectionRunsAloneWhileTheHistoryKeepsTheWholeText) {
  AppOption.SQLBuf = 3;
  AppOption.UsePartial = true;
  TfrmSQL* window = open();
  const QString first = "select 1 as one\n;\nselect 2 as two";
  window->txtSQL->Lines().SetText(first);
  window->txtSQL->MultiLineSelect(2, 2);
  window->actExecExecute(nullptr);
  EXPECT_EQ(window->SQLCount(), 1);
  EXPECT_EQ(window->fraData->qryData->Fields()[0]->FieldName(), "two");
  EXPECT_EQ(SQLHistoryList, QStringList({"SQLLOG1.SQL"}));
  EXPECT_EQ(window->Log(), 0);
  EXPECT_EQ(ReadTextFile(AppOption.TempDir + "SQLLOG1.SQL"),
            "select 1 as one\r\n;\r\nselect 2 as two\r\n");
  EXPECT_FALSE(window->txtSQL->Modified());

  // Unchanged text is not recorded again; without UsePartial the selection is ignored.
  AppOption.UsePartial = false;
  window->txtSQL->MultiLineSelect(0, 0);
  window->actExecExecute(nullptr);
  EXPECT_EQ(window->SQLCount(), 2);
  EXPECT_EQ(SQLHistoryList.size(), 1);

  const QString second = "select 3 as three";
  run(window, second);
  EXPECT_EQ(SQLHistoryList, QStringList({"SQLLOG2.SQL", "SQLLOG1.SQL"}));
  // Without a history nothing is recorded and the position stays.
  AppOption.SQLBuf = 0;
  window->actPrevExecute();
  run(window, "select 5 as five");
  EXPECT_EQ(SQLHistoryList.size(), 2);
  EXPECT_EQ(window->Log(), 1);
  AppOption.SQLBuf = 3;
  window->txtSQL->Lines().SetText(second);
  window->txtSQL->SetModified(false);
  window->actNextExecute();

  // Stepping back and forth through the history.
  window->actPrevExecute();
  EXPECT_EQ(window->Log(), 1);
  EXPECT_EQ(window->txtSQL->Lines().Text(), first);
  EXPECT_FALSE(window->txtSQL->Modified());
  EXPECT_FALSE(window->txtSQL->CanUndo());
  window->actPrevExecute();  // the oldest entry: nothing further back
  EXPECT_EQ(window->Log(), 1);
  window->actNextExecute();
  EXPECT_EQ(window->txtSQL->Lines().Text(), second);
  window->actNextExecute();
  EXPECT_EQ(window->Log(), -1);
  EXPECT_TRUE(window->txtSQL->Lines().Text().isEmpty());
  // The list window's choice.
  whenModal([](QWidget* dialog) {
    auto* log = qobject_cast<TfrmSQLLog*>(dialog);
    ASSERT_NE(log, nullptr);
    log->lstSQL->setCurrentRow(1);
    log->btnSelectClick();
  });
  window->actLogExecute();
  EXPECT_EQ(window->Log(), 1);
  EXPECT_EQ(window->txtSQL->Lines().Text(), first);

  // A history that cannot be written is reported, and the run goes on. The text is recorded
  // before the run: the report comes while the rows of the run before still show.
  AppOption.TempDir = currentEnvironment().root() + "/plainfile/";
  QFile plain(currentEnvironment().root() + "/plainfile");
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  QList<TPrompt> asked;
  QStringList shownWhenAsked;
  {
    const TPromptAnswererScope answerer([&](const TPrompt& Prompt) {
      asked.append(Prompt);
      shownWhenAsked = values(window->fraData);
      return TPromptAnswer{IDOK, std::nullopt, std::nullopt};
    });
    run(window, "select 4 as four");
  }
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(
      asked[0].Text.startsWith("ファイルのアクセスに失敗しました。OSの権限を見直してください。\n"))
      << describe(asked[0]);
  EXPECT_EQ(asked[0].Icon, TPromptIcon::Error);
  EXPECT_EQ(shownWhenAsked, QStringList({"5"}));
  EXPECT_EQ(values(window->fraData), QStringList({"4"}));
}

// The text goes into the history before its statement is sent, with the connection it runs on:
// while the statement waits on the server (for a lock another session holds) the files on the
// disk already hold it, and a crash then would keep it. The end of the run is added when it has
// ended, however it ended.
TEST_F(SqlWindow, TheTextIsInTheHistoryWhileItsStatementRuns) {
  AppOption.SQLBuf = 5;
  observer().exec("CREATE TABLE public.held (n int)");
  TfrmSQL* window = open();
  struct Case {
    const char* text;
    const char* result;
    bool escape;  // the user stops the statement while it waits
    int prompts;
  };
  const Case cases[] = {
      {"select count(*) from public.held", "正常終了", false, 0},
      {"select 1 / count(*) from public.held", "エラー", false, 1},
      {"select count(*) as stopped from public.held", "中断", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const PgConn holder = db->connect();
    holder.exec("BEGIN; LOCK TABLE public.held IN ACCESS EXCLUSIVE MODE");
    QString recorded, index;
    std::optional<services::TSQLHistoryRun> running;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (observer().scalar("SELECT count(*) FROM pg_stat_activity WHERE datname ="
                            " current_database() AND wait_event_type = 'Lock'"
                            " AND pid <> pg_backend_pid() AND strpos(query, '" +
                            std::string(c.text) + "') > 0") != "1")
        return;
      watch.stop();
      // What the disk holds while the statement waits.
      recorded = ReadTextFile(AppOption.TempDir + SQLHistoryList.value(0));
      index = ReadTextFile(AppOption.TempDir + "SQLLOG.IDX");
      running = services::SQLHistoryRunOf(0);
      if (c.escape)
        QCoreApplication::postEvent(
            window->txtSQL, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
      else
        holder.exec("COMMIT");
    });
    watch.start(20);
    ScriptedPrompts prompts;
    for (int i = 0; i < c.prompts; ++i) prompts.answer(IDOK);
    run(window, c.text);
    watch.stop();
    EXPECT_EQ(recorded, QString(c.text) + "\r\n");
    EXPECT_TRUE(index.startsWith(SQLHistoryList.value(0) + "\r\n")) << index.toStdString();
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(running->Connection, form->ConnectionText());
    EXPECT_FALSE(running->Ended.isValid());
    const std::optional<services::TSQLHistoryRun> ended = services::SQLHistoryRunOf(0);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->Connection, form->ConnectionText());
    EXPECT_EQ(ended->Started, running->Started);
    EXPECT_GE(ended->Ended, ended->Started);
    EXPECT_EQ(ended->Result, c.result);
    holder.exec("ROLLBACK");
  }
}

// A text run in the SQL window may carry a password: its history is the user's alone, in the
// program's work folder made owner-only, also where an earlier run left it readable by others.
TEST_F(SqlWindow, TheHistoryOfRunTextsIsTheUsersAlone) {
  UsualUmask umask;
  // The work folder the program chooses by default.
  const QString folder = DefaultFolderOption(&TqoOption::TempDir);
  AppOption.TempDir = folder;
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(setFileMode(folder, 0755));
  WriteTextFile(folder + "SQLLOG1.SQL", "select 1\r\n", teUTF8, false);
  WriteTextFile(folder + "SQLLOG.IDX", "SQLLOG1.SQL\r\n", teUTF8, false);
  LoadSQLHistoryIndex();
  ASSERT_EQ(fileMode(folder + "SQLLOG.IDX"), "0644");

  TfrmSQL* window = open();
  run(window, "select 'se''cret' as password");
  ASSERT_EQ(SQLHistoryList, QStringList({"SQLLOG2.SQL", "SQLLOG1.SQL"}));
  EXPECT_EQ(fileMode(folder), "0700");
  for (const char* name : {"SQLLOG2.SQL", "SQLLOG1.SQL", "SQLLOG.IDX"})
    EXPECT_EQ(fileMode(folder + name), "0600") << name;
}

// After the history size was lowered, a run is still recorded as the newest entry: the window
// takes its text to be entry 0, and "前" then steps to the entry before it.
TEST_F(SqlWindow, ARunIsRecordedAfterTheHistoryWasMadeSmaller) {
  AppOption.SQLBuf = 4;
  TfrmSQL* window = open();
  for (const char* text : {"select 1", "select 2", "select 3", "select 4"}) run(window, text);
  ASSERT_EQ(SQLHistoryList.size(), 4);
  AppOption.SQLBuf = 2;
  run(window, "select 5");
  EXPECT_EQ(window->Log(), 0);
  ASSERT_EQ(SQLHistoryList.size(), 2);
  QStringList newest;
  LoadSQLHistoryEntry(0, newest);
  EXPECT_EQ(newest, QStringList{"select 5"});
  window->actPrevExecute();
  EXPECT_EQ(window->txtSQL->Lines().Text(), "select 4");
}

// The user's own cancel is told in words of the program, with the time the statement ran, and
// ends the run: the statements after it are not run, and nothing offers to go on.
TEST_F(SqlWindow, EscCancelsALongStatementAndTheConnectionGoesOn) {
  TfrmSQL* window = open();
  // Esc once the server runs the sleep, so the cancel meets the statement itself.
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (observer().scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                          "current_database() AND state = 'active'"
                          " AND left(query, 19) = 'select pg_sleep(30)'") != "1")
      return;
    watch.stop();
    // The statement runs 300 ms more at least before its cancel is asked for.
    QTimer::singleShot(300, window, [window] {
      QCoreApplication::postEvent(window->txtSQL,
                                  new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
  });
  watch.start();
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  QElapsedTimer timer;
  timer.start();
  run(window, "select pg_sleep(30)\n;\nselect 'not run' as n");
  const qint64 wall = timer.elapsed();
  EXPECT_LT(wall, 15000);
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "処理を中断しました。");
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Information);
  EXPECT_TRUE(prompts.asked()[0].Checks.isEmpty());
  EXPECT_EQ(tabs(window), QStringList({"結果"}));  // the statement after it did not run
  // The time shown is the time the statement ran: at least until the cancel, at most the run.
  const QString shown = status();
  ASSERT_TRUE(shown.startsWith("処理時間(HH:MM:SS.Ms)：")) << shown.toStdString();
  const QTime elapsed = QTime::fromString(shown.mid(shown.indexOf(u'：') + 1), "hh:mm:ss.zzz");
  ASSERT_TRUE(elapsed.isValid()) << shown.toStdString();
  EXPECT_GE(elapsed.msecsSinceStartOfDay(), 300);
  EXPECT_LE(elapsed.msecsSinceStartOfDay(), wall);
  run(window, "select 'その後' as after");
  EXPECT_EQ(values(window->fraData), QStringList({"その後"}));
}

// A large result shows its first rows before the rest is read; the grid reads further rows as
// the user pages through it or goes to the end.
TEST_F(SqlWindow, ALargeResultShowsItsFirstRowsAndTheGridReadsTheRestWhenAsked) {
  TfrmSQL* window = open();
  window->resize(1200, 800);
  window->show();
  run(window, "select g, md5(g::text) as h from generate_series(1, 100000) g");
  TFDQuery* q = window->fraData->qryData;
  window->grab();  // the first paint reads nothing further
  EXPECT_EQ(q->RecordCount(), 200);
  EXPECT_FALSE(q->FetchedAll());
  EXPECT_TRUE(status().startsWith("処理時間(HH:MM:SS.Ms)："));
  EXPECT_EQ(window->fraData->grdData1->Fields(0)->AsString(), "1");

  TqoDBGridV* grid = window->fraData->grdData1;
  grid->setFocus();
  while (q->RecNo() < 200) QTest::keyClick(grid, Qt::Key_PageDown);
  EXPECT_GT(q->RecordCount(), 200);  // paging past the rows read reads the next ones
  EXPECT_LT(q->RecordCount(), 100000);
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(q->RecordCount(), 100000);
  EXPECT_EQ(q->Fields()[0]->AsInteger(), 100000);
  screenshot(window, "tvx-sqlwindow-large.png");
}

// A failure in rows read after the result was shown reaches the user as an error: when the
// grid reads them, or, with statements following, as the failure of its own statement.
TEST_F(SqlWindow, AFailureInLaterRowsReachesTheUser) {
  TfrmSQL* window = open();
  const QString failing = "select 1/(50000-g) as r from generate_series(1, 100000) g";
  run(window, failing);  // the first rows are fine: no dialog
  TFDQuery* q = window->fraData->qryData;
  ASSERT_TRUE(q->Active());
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    window->fraData->btnLast->click();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "ERROR: division by zero");
    EXPECT_EQ(q->RecordCount(), 49999);
  }
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK, {false});
    run(window, failing + "\n;\nselect 'after' as a");
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "ERROR: division by zero");
    ASSERT_EQ(prompts.asked()[0].Checks.size(), 1);
    EXPECT_EQ(prompts.asked()[0].Checks[0].Caption, "処理を続行する");
    EXPECT_EQ(tabs(window), QStringList({"結果"}));  // the run stopped there
  }
}

TEST_F(SqlWindow, EscCancelsReadingTheRestAndTheConnectionGoesOn) {
  TfrmSQL* window = open();
  run(window, "select g from generate_series(1, 5000000) g");
  TFDQuery* q = window->fraData->qryData;
  ASSERT_FALSE(q->FetchedAll());
  // A stop the user asked for is no error: nothing comes up, the frame says where it ended.
  ScriptedPrompts prompts;
  // Waiting in the queue, the key is seen by the first look at the events while rows are read.
  QCoreApplication::postEvent(window->txtSQL,
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  window->fraData->btnLast->click();
  EXPECT_EQ(prompts.count(), 0) << (prompts.count() ? describe(prompts.asked()[0]) : "");
  EXPECT_EQ(q->ReadState(), fd::StreamEnd::Cancelled);
  EXPECT_TRUE(window->fraData->lblRead->text().contains("中断"));
  EXPECT_LT(q->RecordCount(), 5000000);
  run(window, "select 'その後' as after");
  EXPECT_EQ(values(window->fraData), QStringList({"その後"}));
}

TEST_F(SqlWindow, AnEditableResultIsWritableBeforeItsRestIsRead) {
  observer().exec(
      "CREATE TABLE big (id int PRIMARY KEY, v text);"
      "INSERT INTO big SELECT g, 'v' || g FROM generate_series(1, 1000) g");
  TfrmSQL* window = open();
  window->fraData->btnUpdate->setChecked(true);
  run(window, "select id, v from big order by id");
  TFDQuery* q = window->fraData->qryData;
  EXPECT_EQ(q->RecordCount(), 200);
  EXPECT_TRUE(window->fraData->btnIns->isEnabled());
  q->SetRecNo(600);
  q->Edit();
  q->FieldByName("v")->SetAsString("changed");
  q->Post();
  EXPECT_EQ(rows("SELECT v FROM big WHERE id = 600"), QStringList({"changed"}));
}

TEST_F(SqlWindow, TheKeepAliveRestsWhileAStatementRuns) {
  AppOption.KeepAliveInterval = 1;  // a tick every second, the first one at once
  TfrmObject* alive = connect();
  ASSERT_TRUE(alive->tmrKeepAlive->isActive());
  TfrmSQL* window = open(alive);
  run(window, "select 1 as one from pg_sleep(2.5)");
  EXPECT_EQ(values(window->fraData), QStringList({"1"}));
  EXPECT_TRUE(alive->tmrKeepAlive->isActive());
  QTest::qWait(1200);  // a tick after the statement finds the connection free
}

TEST_F(SqlWindow, NeighboursOpenTheWindowAndRunATextInIt) {
  AppOption.CodeAssist = true;
  observer().exec("CREATE TABLE tvx_unique_name (a int)");
  RegisterSqlTools();
  ASSERT_TRUE(Neighbours.frmSQL.Create && Neighbours.frmSQL.Execute);
  ASSERT_TRUE(Neighbours.frmTemplate.ShowWindow && Neighbours.frmExecScript.ShowWindow);
  auto* window = qobject_cast<TfrmSQL*>(Neighbours.frmSQL.Create(form));
  ASSERT_NE(window, nullptr);
  Neighbours.frmSQL.Execute(window, "select count(*) as n from tvx_unique_name");
  EXPECT_EQ(values(window->fraData), QStringList({"0"}));
  EXPECT_EQ(SQLHistoryList.size(), 1);  // the text was recorded like a typed one

  // Completion of a name from the catalog: the only candidate goes in at once.
  window->txtSQL->Lines().SetText("select * from tvx_uniq");
  window->txtSQL->SetRowCol(0, 22);
  window->txtSQL->setFocus();
  QTest::keyClick(window->txtSQL, Qt::Key_F6);
  EXPECT_EQ(window->txtSQL->Lines().Text(), "select * from tvx_unique_name");
}

TEST_F(SqlWindow, StatementsRunInTheConnectionsTransactionState) {
  observer().exec("CREATE TABLE t (a int)");
  AppOption.UpdateToCommit = false;  // the user's statements wait for the user's commit
  TfrmObject* held = connect();
  ASSERT_FALSE(held->dbsMain->InTransaction());
  TfrmSQL* window = open(held);
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  run(window, "insert into t values (1)");
  EXPECT_EQ(rows("SELECT count(*) FROM t"), QStringList({"0"}));
  QPointer<TfrmSQL> guard(window);
  window->MdiWindow()->resize(700, 480);
  const QSize size = window->size();
  window->Close();
  settle();
  EXPECT_TRUE(guard.isNull());
  // Nothing said of the statement's transaction: the panel shows the connection window's own
  // text, now that it is the active window again.
  EXPECT_TRUE(status().endsWith("個のオブジェクトがあります。")) << status().toStdString();
  EXPECT_TRUE(held->dbsMain->InTransaction());
  held->dbsMain->Commit();
  EXPECT_EQ(rows("SELECT count(*) FROM t"), QStringList({"1"}));

  // Without a held transaction every statement stands on its own. (The new window takes the
  // size the last one had.)
  TfrmSQL* plain = open(form);
  EXPECT_EQ(plain->size(), size);
  prompts.answer(IDOK);
  run(plain, "insert into t values (2)");
  EXPECT_EQ(rows("SELECT count(*) FROM t"), QStringList({"2"}));
}

TEST_F(SqlWindow, FollowsTheConnectionListAndClosesWithItsConnection) {
  TfrmObject* other = connect("public");
  TfrmSQL* window = open(other);
  ASSERT_EQ(window->cmbDBName->count(), 2);
  // The selector shows each connection with its schema.
  EXPECT_EQ(window->cmbDBName->currentText(), other->ConnectionText() + ":public");
  EXPECT_EQ(window->windowTitle(), "SQL 実行 - " + other->ConnectionText());
  EXPECT_EQ(window->OwnerForm(), other);

  window->cmbDBName->setCurrentIndex(window->cmbDBName->findData(TfrmMain::DBFormData(form)));
  window->cmbDBNameSelect();
  EXPECT_EQ(window->OwnerForm(), form);
  EXPECT_EQ(window->fraData->qryData->Connection(), form->dbsMain);
  EXPECT_EQ(window->fraExplan->qryPlan->Connection(), form->dbsMain);
  EXPECT_EQ(window->qrySQL->Connection(), form->dbsMain);

  // Another connection going leaves the window; its own connection going closes it.
  QPointer<TfrmSQL> guard(window);
  other->MdiWindow()->close();
  settle();
  ASSERT_FALSE(guard.isNull());
  EXPECT_EQ(window->cmbDBName->count(), 1);
  form->MdiWindow()->close();
  settle();
  EXPECT_TRUE(guard.isNull());
}

TEST_F(SqlWindow, DroppedFilesReplaceTheTextAndTheTextSavesToAFile) {
  AppOption.Encoding = 2;
  const QString folder = currentEnvironment().root() + "/files/";
  QDir().mkpath(folder);
  WriteTextFile(folder + "b.sql", "select 'び' as b\r\n", teUTF8, true);
  WriteTextFile(folder + "a.sql", "select 'あ' as a\r\n;", teUTF8, false);
  TfrmSQL* window = open();
  window->txtSQL->Lines().SetText("old text");
  window->WMDropFiles({folder + "b.sql", folder + "a.sql"});
  EXPECT_EQ(window->txtSQL->Lines().Text(), "select 'あ' as a\n;\nselect 'び' as b\n");
  EXPECT_FALSE(window->txtSQL->CanUndo());

  AppOption.FileDir = folder;
  QString proposed;
  whenModal([&](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    proposed = files->selectedFiles().value(0);
    auto* edit = files->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(folder + "out.sql");
    QMetaObject::invokeMethod(files, "accept");
  });
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  window->actSaveExecute();
  EXPECT_EQ(proposed, folder + "Script.sql");
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "ファイルに出力しました。");
  QFile out(folder + "out.sql");
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  const QByteArray bytes = out.readAll();
  EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_EQ(QString::fromUtf8(bytes), "select 'あ' as a\n;\nselect 'び' as b\n");
}

TEST_F(SqlWindow, SavingOnAFullDiskKeepsTheEarlierFileAndSaysWhy) {
  FullDisk disk;
  SCOPED_TRACE(disk.methodName());
  const QString file = disk.path("script.sql");
  const QByteArray earlier = QByteArray("-- the earlier script\n").repeated(1000);  // ~20 KB
  FullDisk::write(file, earlier);
  TfrmSQL* window = open();
  window->txtSQL->Lines().SetText("select 'the new text'\n");
  disk.Fill();
  whenModal([&](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    files->findChild<QLineEdit*>("fileNameEdit")->setText(file);
    // The dialog asks before it overwrites the earlier file: the user says yes.
    whenModal([](QWidget* question) {
      auto* box = qobject_cast<QMessageBox*>(question);
      ASSERT_NE(box, nullptr);
      box->button(QMessageBox::Yes)->click();
    });
    QMetaObject::invokeMethod(files, "accept");
  });
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  window->actSave->trigger();
  disk.Release();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_NE(prompts.asked()[0].Text, "ファイルに出力しました。");
  EXPECT_TRUE(prompts.asked()[0].Text.contains(file)) << describe(prompts.asked()[0]);
  EXPECT_EQ(FullDisk::read(file), earlier);
  EXPECT_EQ(disk.entries(), QStringList{"script.sql"});
}

}  // namespace
}  // namespace tvxtest
