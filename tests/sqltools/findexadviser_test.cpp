// The index adviser against the real server: the plan marks the indexes it uses, proposals come
// from the conditions per OR branch and per table (aliases and qualifiers), statements it cannot
// analyse are refused after their plan has been rolled back, and the proposal commands test,
// create and rename an index while the existing ones can be dropped.
#include "sqltools/findexadviser.h"

#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "controls/qostsbar.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/textfile.h"
#include "services/qoreg.h"
#include "services/qosub_globals.h"
#include "services/qosub_sqlhistory.h"
#include "sqltools/entrypoints.h"
#include "sqltools_fixture.h"
#include "workspace/fddlexec.h"
#include "workspace/neighbours.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace tvxtest {
namespace {

// ---- texts of plans and statements ----

TEST(IndexAdviserTexts, NamesAreNormalisedAsTheServerReadsThem) {
  struct Case {
    const char* in;
    const char* erased;
  };
  const Case cases[] = {
      {"MyTable", "mytable"},
      {"MyTable;", "mytable"},
      {"\"MyTable\"", "MyTable"},
      {"\"My \"\"odd\"\" name\"", "My \"odd\" name"},
      {"\"Tab\".x", "Tab"},  // what follows the closing quote is dropped
      {"ÄBC", "äbc"},
  };
  for (const Case& c : cases) EXPECT_EQ(TfrmIndexAdviser::EraseStr(c.in), c.erased) << c.in;
  EXPECT_EQ(TfrmIndexAdviser::ExtractDQuote("plain;"), "plain;");
}

TEST(IndexAdviserTexts, EveryIndexScanOfThePlanCountsAsUse) {
  const QStringList plan{
      "Nested Loop  (cost=0.29..16.34 rows=1 width=8) (actual time=0.01..0.02 rows=1 loops=1)",
      "  ->  Index Scan using t_a_idx on t  (cost=0.29..8.30 rows=1 width=8)",
      "  ->  Index Only Scan using \"Odd on Name\" on u  (cost=0.29..8.30 rows=1 width=4)",
      "  ->  Index Scan Backward using v_pkey on v  (cost=0.29..8.30 rows=1 width=4)",
      "  ->  Index Only Scan Backward using w_b_idx on w  (cost=0.29..8.30 rows=1 width=4)",
      "        ->  Bitmap Index Scan on x_c_idx  (cost=0.00..4.29 rows=5 width=0)",
      "        Index Cond: (a = 1)",
      "Execution Time: 0.052 ms"};
  EXPECT_EQ(UsedIndexNames(plan),
            QStringList({"t_a_idx", "Odd on Name", "v_pkey", "w_b_idx", "x_c_idx"}));
}

TEST(IndexAdviserTexts, ProposalsTakeTheColumnsCyclicallyUpToTheLimit) {
  const auto joined = [](const QStringList& columns, int limit) {
    QStringList out;
    for (const QStringList& list : ProposedColumns(columns, limit)) out << list.join(", ");
    return out;
  };
  EXPECT_EQ(joined({"a", "b", "c"}, 2), QStringList({"a, b", "b, c", "c, a"}));
  EXPECT_EQ(joined({"a", "b"}, 5), QStringList({"a, b", "b, a"}));  // no column twice
  EXPECT_EQ(joined({"a", "b"}, 1), QStringList({"a", "b"}));
  EXPECT_EQ(joined({}, 2), QStringList());
}

TEST(IndexAdviserTexts, TheRuntimeLabelFollowsTheServerVersionInAnyCase) {
  struct Case {
    QStringList rows;
    int version;
    bool found;
    const char* value;
    const char* unit;
  };
  const Case cases[] = {
      {{"Seq Scan on t", "Planning Time: 0.1 ms", "Execution Time: 12.5 ms"},
       150004,
       true,
       "12.5 ",
       " ms"},
      {{"Seq Scan on t", "Total runtime: 3.25 ms"}, 90300, true, "3.25 ", " ms"},
      {{"Seq Scan on t", "Total runtime: 3.25 ms"}, 90400, false, "", ""},
      {{"execution time: 1.5 ms", "EXECUTION TIME: 2 ms"}, 90400, true, "2 ", " ms"},
  };
  for (const Case& c : cases) {
    QString value = "x", unit = "x";
    EXPECT_EQ(FindRuntime(c.rows, c.version, value, unit), c.found)
        << c.rows.join("/").toStdString();
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(unit, c.unit);
  }
  EXPECT_EQ(RuntimeDifference(12.5, 0.125), "-12.375");
  EXPECT_EQ(RuntimeDifference(0.123, 0.201), "+0.078");
  EXPECT_EQ(RuntimeDifference(2, 2), " ±0");
}

TEST(IndexAdviserTexts, SqlWordsStandApartFromOtherWords) {
  EXPECT_GT(ContainsSqlWord("INTO", "select a\tinto b from t"), 0);
  EXPECT_GT(ContainsSqlWord("SELECT", "/*x*/select*from t"), 0);
  EXPECT_GT(ContainsSqlWord("DROP", "a\r\ndrop"), 0);
  EXPECT_EQ(ContainsSqlWord("INSERT", "select insert_date from t"), 0);
  EXPECT_EQ(ContainsSqlWord("CREATE", "select created from t"), 0);
}

// ---- the window against the server ----

class IndexAdviser : public SqlToolsTest {
 protected:
  void SetUp() override {
    SqlToolsTest::SetUp();
    if (HasFailure()) return;
    AppOption.ShowDDL = false;
    AppOption.CloseDDL = true;
    AppOption.UseLowerName = false;
    AppOption.SQLBuf = 0;
  }

  void TearDown() override {
    for (TfrmDDLExec* w : main->findChildren<TfrmDDLExec*>()) w->deleteLater();
    SqlToolsTest::TearDown();
  }

  TfrmIndexAdviser* open(TfrmObject* owner = nullptr) {
    return static_cast<TfrmIndexAdviser*>(TfrmIndexAdviser::Create(owner ? owner : form));
  }

  static void analyse(TfrmIndexAdviser* window, const QString& text) {
    window->txtSQL->Lines().SetText(text);
    window->actExecExecute(nullptr);
  }

  // A tree as lines: a table, then its children indented with their sub items after "|".
  static QStringList lines(const TqoTreeView* tree) {
    QStringList out;
    for (const TqoTreeNode* node : tree->Nodes()) {
      QString line = QString(node->Level() * 2, u' ') + node->Text();
      if (!node->SubItems().isEmpty()) line += " | " + node->SubItems().mid(0, 3).join(" | ");
      out << line;
    }
    return out;
  }

  static TqoTreeNode* node(const TqoTreeView* tree, const QString& text) {
    for (TqoTreeNode* n : tree->Nodes())
      if (n->Text() == text) return n;
    return nullptr;
  }

  static QColor colour(const TqoTreeNode* node) {
    const QVariant v = node->data(0, Qt::ForegroundRole);
    return v.isValid() ? v.value<QBrush>().color() : QColor();
  }

  // Indexes of the test database, "table.index" sorted.
  QStringList indexes() const {
    return rows(
        "SELECT tablename || '.' || indexname FROM pg_indexes WHERE schemaname = "
        "'public' ORDER BY 1");
  }

  // A table t (a, b, c) of 20000 rows, and u (a, d) of 2000: big enough for the planner to
  // prefer an index where there is one.
  void createTables() const {
    observer().exec(
        "CREATE TABLE t (a int, b int, c text);"
        "INSERT INTO t SELECT g, g % 100, 'c' || g FROM generate_series(1, 20000) g;"
        "CREATE TABLE u (a int, d int);"
        "INSERT INTO u SELECT g, g % 7 FROM generate_series(1, 2000) g;"
        "ANALYZE t; ANALYZE u;");
  }
};

TEST_F(IndexAdviser, ProposalsFollowTheConditionsOneGroupPerOrBranch) {
  createTables();
  TfrmIndexAdviser* window = open();
  EXPECT_EQ(window->windowTitle(), "インデックスアドバイザ - " + form->ConnectionText());
  // Analysing needs a text other than a lone line break.
  EXPECT_FALSE(window->actExec->isEnabled());
  window->txtSQL->Lines().SetText("\n");
  EXPECT_FALSE(window->actExec->isEnabled());
  ScriptedPrompts prompts;

  analyse(window, "select * from t where a = 1 and b = 2");
  EXPECT_EQ(lines(window->lstIndex), QStringList({"t", "  (インデックスがありません)"}));
  EXPECT_EQ(colour(node(window->lstIndex, "(インデックスがありません)")), QColor(Qt::red));
  EXPECT_EQ(lines(window->lstNewIndex),
            QStringList({"t", "  IDX_t | NONUNIQUE INDEX | a, b | 未作成",
                         "  IDX_t2 | NONUNIQUE INDEX | b, a | 未作成"}));
  screenshot(window, "tvx-indexadviser.png");

  analyse(window, "select * from t where a = 1 or b = 2");
  EXPECT_EQ(lines(window->lstNewIndex), QStringList({"t", "  IDX_t | NONUNIQUE INDEX | a | 未作成",
                                                     "  IDX_t2 | NONUNIQUE INDEX | b | 未作成"}));

  // A condition in parentheses is one word, not a column.
  analyse(window, "select * from t where (a = 1 or b = 2)");
  EXPECT_EQ(lines(window->lstIndex).size(), 2);
  EXPECT_TRUE(lines(window->lstNewIndex).isEmpty());

  // The limit of columns; a third column joins from a later AND.
  window->txtColCount->setText("3");
  analyse(window, "SELECT * FROM T WHERE A = 1 AND B = 2 AND c = 'x'");
  EXPECT_EQ(lines(window->lstNewIndex),
            QStringList({"t", "  IDX_t | NONUNIQUE INDEX | a, b, c | 未作成",
                         "  IDX_t2 | NONUNIQUE INDEX | b, c, a | 未作成",
                         "  IDX_t3 | NONUNIQUE INDEX | c, a, b | 未作成"}));
  EXPECT_EQ(prompts.count(), 0);
}

TEST_F(IndexAdviser, ColumnsGoToTheTableTheirQualifierOrTheCatalogNames) {
  createTables();
  observer().exec(
      "CREATE SCHEMA s1; CREATE TABLE s1.v (d int, e int); CREATE VIEW w AS "
      "SELECT * FROM t");
  TfrmIndexAdviser* window = open();
  ScriptedPrompts prompts;
  // With the alias x only x.a counts for t; u has no alias, so u.a counts for it, and d, which
  // only u has.
  analyse(window, "select * from t x join u on x.a = u.a where d = 1 and x.b = 2");
  EXPECT_EQ(lines(window->lstNewIndex),
            QStringList({"t", "  IDX_t | NONUNIQUE INDEX | a, b | 未作成",
                         "  IDX_t2 | NONUNIQUE INDEX | b, a | 未作成", "u",
                         "  IDX_u | NONUNIQUE INDEX | a, d | 未作成",
                         "  IDX_u2 | NONUNIQUE INDEX | d, a | 未作成"}));
  // A table of another schema keeps it in its text; e exists only there; a view gets no node.
  analyse(window, "select * from S1.V as sv, t, w where sv.d = 1 and e = 2 and t.a = 3");
  EXPECT_EQ(lines(window->lstIndex), QStringList({"s1.v", "  (インデックスがありません)", "t",
                                                  "  (インデックスがありません)"}));
  EXPECT_EQ(lines(window->lstNewIndex),
            QStringList({"s1.v", "  IDX_v | NONUNIQUE INDEX | d, e | 未作成",
                         "  IDX_v2 | NONUNIQUE INDEX | e, d | 未作成", "t",
                         "  IDX_t | NONUNIQUE INDEX | a | 未作成"}));

  // A qualifier naming the table counts only while the table has no alias. Names of indexes
  // shown and of other relations of the schema are not proposed again.
  observer().exec("CREATE INDEX \"IDX_t\" ON t (c); CREATE SEQUENCE \"IDX_t3\"");
  analyse(window, "select * from t where t.a = 1 and t.b = 1");
  EXPECT_EQ(lines(window->lstNewIndex),
            QStringList({"t", "  IDX_t2 | NONUNIQUE INDEX | a, b | 未作成",
                         "  IDX_t4 | NONUNIQUE INDEX | b, a | 未作成"}));

  // No FROM item is a table.
  prompts.answer(IDOK);
  analyse(window, "select * from w where a = 1");
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "対象のテーブルが見つかりません。");
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Error);
  EXPECT_TRUE(lines(window->lstIndex).isEmpty());
  EXPECT_TRUE(lines(window->lstNewIndex).isEmpty());
}

TEST_F(IndexAdviser, ThePlanMarksTheIndexesItUsesAndExistingOnesAreRecognised) {
  createTables();
  observer().exec(
      "CREATE INDEX t_ab ON t (a, b); CREATE UNIQUE INDEX t_c ON t (c);"
      "CREATE INDEX t_lower ON t (lower(c)); CREATE INDEX u_a ON u (a)");
  // Index-only scans need the visibility map.
  observer().exec("VACUUM ANALYZE t");
  observer().exec("VACUUM ANALYZE u");
  TfrmIndexAdviser* window = open();
  ScriptedPrompts prompts;
  analyse(window, "select * from t where a = 5 and b = 5");
  EXPECT_EQ(lines(window->lstIndex),
            QStringList({"t", "  t_ab | NONUNIQUE INDEX | a, b | 使用",
                         "  t_c | UNIQUE INDEX | c | 未使用",
                         "  t_lower | NONUNIQUE INDEX | lower(c)) | 未使用"}));
  EXPECT_EQ(colour(node(window->lstIndex, "t_c")), QColor(Qt::red));
  EXPECT_FALSE(colour(node(window->lstIndex, "t_ab")).isValid());
  // The proposal on the columns of t_ab is that index; the other order is new.
  EXPECT_EQ(lines(window->lstNewIndex),
            QStringList({"t", "  t_ab | NONUNIQUE INDEX | a, b | 作成済",
                         "  IDX_t | NONUNIQUE INDEX | b, a | 未作成"}));
  EXPECT_EQ(colour(node(window->lstNewIndex, "t_ab")), QColor(Qt::gray));
  screenshot(window, "tvx-indexadviser-existing.png");

  // Index-only and backward scans use their index too.
  analyse(window, "select a from u where a > 1990 order by a desc");
  EXPECT_EQ(lines(window->lstIndex), QStringList({"u", "  u_a | NONUNIQUE INDEX | a | 使用"}));
  analyse(window, "select max(a) from u");
  EXPECT_EQ(lines(window->lstIndex), QStringList({"u", "  u_a | NONUNIQUE INDEX | a | 使用"}));
  EXPECT_EQ(prompts.count(), 0);
}

TEST_F(IndexAdviser, StatementsThatCannotBeAnalysedLeaveTheTreesAndTheData) {
  createTables();
  // A sequence does not go back with a rollback: it tells whether a statement ran at all.
  observer().exec("CREATE SEQUENCE s");
  TfrmIndexAdviser* window = open();
  ScriptedPrompts prompts;
  analyse(window, "select * from t where a = 1");
  const QStringList shown = lines(window->lstNewIndex);
  ASSERT_EQ(shown.size(), 2);

  struct Case {
    const char* sql;
    const char* message;
    TPromptIcon icon;
  };
  const Case cases[] = {
      // Refused before anything runs.
      {"insert into t values (nextval('s'), 0, 'x')", "この SQL を解析することが出来ません。",
       TPromptIcon::Warning},
      {"select nextval('s') into t_copy from t where a = 1",
       "この SQL を解析することが出来ません。", TPromptIcon::Warning},
      {"create table t_copy as select nextval('s') from t where a = 1",
       "この SQL を解析することが出来ません。", TPromptIcon::Warning},
      {"select a from t where a = 1 union select a from u", "この SQL を解析することは出来ません。",
       TPromptIcon::Warning},
      // The server's error, its place shown in the user's own statement.
      {"select * from nosuch where a = 1",
       "ERROR: relation \"nosuch\" does not exist\n"
       "LINE 1: select * from nosuch where a = 1\n"
       "                      ^",
       TPromptIcon::Error},
      {"select *\n  from t where a = 1 +",
       "ERROR: syntax error at end of input\n"
       "LINE 2:   from t where a = 1 +\n"
       "                              ^",
       TPromptIcon::Error},
  };
  for (const Case& c : cases) {
    prompts.answer(IDOK);
    analyse(window, c.sql);
    ASSERT_EQ(prompts.asked().size(), &c - cases + 1) << c.sql;
    EXPECT_EQ(prompts.asked().last().Text, c.message) << c.sql;
    EXPECT_EQ(prompts.asked().last().Icon, c.icon) << c.sql;
    EXPECT_EQ(lines(window->lstNewIndex), shown) << c.sql;
  }
  EXPECT_EQ(rows("SELECT count(*) FROM t"), QStringList({"20000"}));
  EXPECT_EQ(rows("SELECT count(*) FROM pg_class WHERE relname = 't_copy'"), QStringList({"0"}));
  EXPECT_EQ(rows("SELECT is_called FROM s"), QStringList({"f"}));
  EXPECT_FALSE(form->dbsMain->InTransaction());

  // An UPDATE is analysed; its changes do not stay either.
  analyse(window, "update t set c = 'changed' where b = 3");
  EXPECT_EQ(lines(window->lstNewIndex),
            QStringList({"t", "  IDX_t | NONUNIQUE INDEX | b | 未作成"}));
  EXPECT_EQ(rows("SELECT count(*) FROM t WHERE c = 'changed'"), QStringList({"0"}));

  // The limit of columns must be 1 or more.
  prompts.answer(IDOK);
  window->txtColCount->setText("0");
  ASSERT_EQ(prompts.count(), 7);
  EXPECT_EQ(prompts.asked().last().Text,
            "作成するインデックス列の上限数は1以上の整数で入力して下さい。");
  prompts.answer(IDOK);
  window->txtColCount->setText("");
  analyse(window, "select * from t where c = 'x'");
  EXPECT_EQ(prompts.count(), 8);
  EXPECT_EQ(prompts.asked().last().Icon, TPromptIcon::Warning);
  EXPECT_EQ(lines(window->lstNewIndex),
            QStringList({"t", "  IDX_t | NONUNIQUE INDEX | b | 未作成"}));
}

// The plan and the test run the first statement of the text alone, inside the adviser's own
// transaction: a COMMIT after it cannot end that transaction and keep what the statement did.
TEST_F(IndexAdviser, ACommitInTheTextCannotKeepWhatThePlanDid) {
  createTables();
  observer().exec("CREATE SEQUENCE s");
  TfrmIndexAdviser* window = open();
  ScriptedPrompts prompts;
  const QString texts[] = {
      "update t set c = 'changed' where b = 3;\ncommit;\nselect nextval('s');",
      "update t set c = 'changed' where b = 3; commit; select nextval('s')",
  };
  for (const QString& text : texts) {
    analyse(window, text);
    EXPECT_EQ(prompts.count(), 0) << text.toStdString();
    EXPECT_EQ(lines(window->lstNewIndex),
              QStringList({"t", "  IDX_t | NONUNIQUE INDEX | b | 未作成"}))
        << text.toStdString();
    EXPECT_EQ(rows("SELECT count(*) FROM t WHERE c = 'changed'"), QStringList({"0"}));
    EXPECT_EQ(rows("SELECT is_called FROM s"), QStringList({"f"}));
    EXPECT_FALSE(form->dbsMain->InTransaction());
  }

  screenshot(window, "tvx_failsql_adviser.png");
  window->lstNewIndex->SetSelected(node(window->lstNewIndex, "IDX_t"));
  prompts.answer(IDYES).answer(IDOK);
  window->actTestExecute();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_TRUE(prompts.asked()[1].Text.contains("【テスト結果】"))
      << prompts.asked()[1].Text.toStdString();
  EXPECT_EQ(rows("SELECT count(*) FROM t WHERE c = 'changed'"), QStringList({"0"}));
  EXPECT_EQ(rows("SELECT is_called FROM s"), QStringList({"f"}));
  EXPECT_TRUE(indexes().isEmpty());
  EXPECT_FALSE(form->dbsMain->InTransaction());
}

TEST_F(IndexAdviser, AHeldTransactionKeepsItsWorkAndAFailedOneCountsAsAnEmptyPlan) {
  createTables();
  observer().exec("CREATE INDEX u_a ON u (a)");
  AppOption.UpdateToCommit = false;
  TfrmObject* held = connect();
  held->ExecuteSQL("INSERT INTO u VALUES (-5, 0)");
  ASSERT_TRUE(held->dbsMain->InTransaction());
  TfrmIndexAdviser* window = open(held);
  ScriptedPrompts prompts;
  analyse(window, "delete from u where a = 7");
  EXPECT_EQ(lines(window->lstIndex), QStringList({"u", "  u_a | NONUNIQUE INDEX | a | 使用"}));
  EXPECT_TRUE(held->dbsMain->InTransaction());
  EXPECT_EQ(held->OpenSQL("SELECT count(*) FROM u WHERE a IN (-5, 7)")->Fields()[0]->AsString(),
            "2");
  EXPECT_EQ(rows("SELECT count(*) FROM u WHERE a = -5"), QStringList({"0"}));

  // The user's transaction has failed (a statement failed inside a level of the program's own,
  // which its owner has not rolled back yet): the plan cannot run and is taken as empty.
  held->dbsMain->StartTransaction();
  EXPECT_ANY_THROW(held->ExecuteSQL("SELECT 1/0"));
  ASSERT_TRUE(held->dbsMain->TransactionFailed());
  EXPECT_ANY_THROW(analyse(window, "select * from u where a = 7"));
  EXPECT_TRUE(held->dbsMain->TransactionFailed());  // left for the user to end
  held->dbsMain->Rollback();
}

TEST_F(IndexAdviser, TheTestComparesTheRuntimeAndLeavesNothingBehind) {
  createTables();
  TfrmIndexAdviser* window = open();
  ScriptedPrompts prompts;
  const QString statement = "delete from t where a = 777";
  analyse(window, statement);
  TqoTreeNode* proposal = node(window->lstNewIndex, "IDX_t");
  ASSERT_NE(proposal, nullptr);
  window->lstNewIndex->SetSelected(proposal);

  // Declined: nothing happens.
  prompts.answer(IDNO);
  window->actTestExecute();
  EXPECT_EQ(prompts.count(), 1);

  const QString folder = currentEnvironment().root() + "/reports/";
  QDir().mkpath(folder);
  QString proposed;
  whenModal([&](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    proposed = QFileInfo(files->selectedFiles().value(0)).fileName();
    auto* edit = files->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(folder + "report.txt");
    QMetaObject::invokeMethod(files, "accept");
  });
  prompts.answer(IDYES).answer(IDOK, {true});
  window->actTestExecute();
  ASSERT_EQ(prompts.count(), 3);
  const TPrompt& report = prompts.asked()[2];
  EXPECT_EQ(report.Kind, TPromptKind::CheckMessageBox);
  EXPECT_EQ(report.Icon, TPromptIcon::Information);
  ASSERT_EQ(report.Checks.size(), 1);
  EXPECT_EQ(report.Checks[0].Caption, "詳細情報を保存する。");
  const QStringList text = report.Text.split("\r\n");
  ASSERT_EQ(text.size(), 6) << report.Text.toStdString();
  EXPECT_EQ(text[0], "               【テスト結果】               ");
  EXPECT_TRUE(text[2].contains(QRegularExpression("^\\[インデックス作成前\\]　　[0-9.]+  ms$")))
      << text[2].toStdString();
  EXPECT_TRUE(text[3].contains(QRegularExpression("^\\[インデックス作成後\\]　　[0-9.]+  ms$")))
      << text[3].toStdString();
  EXPECT_TRUE(
      text[5].contains(QRegularExpression("^\\[　　　結果　　　\\]　　　([-+][0-9.e-]+| ±0) ms$")))
      << text[5].toStdString();
  EXPECT_TRUE(proposed.contains(QRegularExpression("^Index_Adviser_[0-9]{14}\\.txt$")))
      << proposed.toStdString();

  // Both runs of the delete were rolled back, and so was the index.
  EXPECT_EQ(rows("SELECT count(*) FROM t WHERE a = 777"), QStringList({"1"}));
  EXPECT_TRUE(indexes().isEmpty());
  EXPECT_FALSE(form->dbsMain->InTransaction());

  const QStringList file = SplitLines(ReadTextFile(folder + "report.txt"));
  const QString rule(80, u'-');
  ASSERT_GE(file.size(), 12);
  EXPECT_EQ(file.mid(0, 5), QStringList({"[ SQL ]", statement, rule, "[ インデックス ]",
                                         "CREATE INDEX \"IDX_t\" ON t(a)"}));
  EXPECT_EQ(file[5], rule);
  EXPECT_EQ(file[6], "[ インデックス作成前 ]");
  EXPECT_TRUE(file.contains("[ インデックス作成後 ]"));
  EXPECT_TRUE(file.filter(QRegularExpression("Index Scan using \"?IDX_t\"? on t")).size() == 1)
      << file.join("\n").toStdString();
  EXPECT_EQ(file[file.size() - 2], "[ 結果 ]");
  EXPECT_TRUE(file.last().startsWith("Total runtime: ")) << file.last().toStdString();
  EXPECT_TRUE(file.last().endsWith("  ms")) << file.last().toStdString();
}

TEST_F(IndexAdviser, AProposalIsRenamedAndCreatedAndAnIndexDropped) {
  createTables();
  TfrmIndexAdviser* window = open();
  ScriptedPrompts prompts;
  analyse(window, "select * from t where b = 4 and a = 3");
  window->lstNewIndex->SetSelected(node(window->lstNewIndex, "IDX_t2"));
  // A blank name is asked for again; the name is taken as typed.
  prompts.answerInput(IDOK, "   ").answerInput(IDOK, "Idx Ab ");
  window->actNameChangeExecute();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Caption, "インデックス名の変更");
  EXPECT_EQ(prompts.asked()[0].Text, "新しいインデックス名を入力して下さい。");
  EXPECT_EQ(prompts.asked()[0].Input, "IDX_t2");
  EXPECT_EQ(prompts.asked()[1].Input, "IDX_t2");
  ASSERT_NE(node(window->lstNewIndex, "Idx Ab "), nullptr);

  // Only a proposal not created yet, with the focus on the proposals, offers the commands.
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
  window->txtSQL->setFocus();
  EXPECT_FALSE(window->actCreate->isEnabled());
  window->lstNewIndex->setFocus();
  EXPECT_TRUE(window->actCreate->isEnabled() && window->actTest->isEnabled() &&
              window->actNameChange->isEnabled());
  EXPECT_TRUE(window->btnCreate->isEnabled());
  window->lstNewIndex->SetSelected(node(window->lstNewIndex, "t"));
  EXPECT_FALSE(window->actCreate->isEnabled());

  window->lstNewIndex->SetSelected(node(window->lstNewIndex, "Idx Ab "));
  window->actCreateExecute();
  EXPECT_EQ(indexes(), QStringList({"t.Idx Ab "}));
  EXPECT_EQ(rows("SELECT indexdef FROM pg_indexes WHERE indexname = 'Idx Ab '"),
            QStringList({"CREATE INDEX \"Idx Ab \" ON public.t USING btree (a, b)"}));
  // The analysis ran again: the proposal is now that index.
  EXPECT_EQ(lines(window->lstNewIndex),
            QStringList({"t", "  IDX_t | NONUNIQUE INDEX | b, a | 未作成",
                         "  Idx Ab  | NONUNIQUE INDEX | a, b | 作成済"}));
  EXPECT_EQ(lines(window->lstIndex),
            QStringList({"t", "  Idx Ab  | NONUNIQUE INDEX | a, b | 使用"}));

  // Dropping the index: declined, then done.
  window->lstIndex->SetSelected(node(window->lstIndex, "Idx Ab "));
  prompts.answer(IDNO);
  window->mnuIndexDeleteClick();
  EXPECT_EQ(prompts.asked().last().Text, "インデックスを削除しますか？");
  EXPECT_EQ(prompts.asked().last().DefaultButton, 1);
  EXPECT_EQ(indexes().size(), 1);
  prompts.answer(IDYES).answer(IDOK);
  window->mnuIndexDeleteClick();
  EXPECT_TRUE(indexes().isEmpty());
  EXPECT_EQ(prompts.asked().last().Text, "インデックスが削除されました。");
  EXPECT_EQ(lines(window->lstIndex), QStringList({"t", "  (インデックスがありません)"}));

  // An index the statement does not use is dropped after a warning of other statements.
  observer().exec("CREATE INDEX t_c ON t (c)");
  analyse(window, "select * from t where b = 4");
  window->lstIndex->SetSelected(node(window->lstIndex, "t_c"));
  prompts.answer(IDNO);
  QTest::keyClick(window->lstIndex, Qt::Key_Delete);
  EXPECT_EQ(
      prompts.asked().last().Text,
      "このインデックスが他のSQLで使用される場合もありますが、\r\nインデックスを削除しますか？");
}

TEST_F(IndexAdviser, BindVariablesAreAskedForBeforeThePlanRuns) {
  createTables();
  TfrmIndexAdviser* window = open();
  ScriptedPrompts prompts;
  // The first run only shows the grid and ends silently.
  EXPECT_THROW(analyse(window, "select * from t where a = :va and b = :vb"), EAbort);
  EXPECT_FALSE(window->grdParam->isHidden());
  EXPECT_EQ(main->MessagePanel()->Text(), "バインド変数値を入力して下さい。");
  EXPECT_TRUE(lines(window->lstIndex).isEmpty());
  QApplication::processEvents();
  screenshot(window, "tvx-indexadviser-bind.png");
  window->grdParam->SetCells(1, 1, "5");
  window->grdParam->SetCells(2, 1, "integer");
  window->grdParam->SetCells(1, 2, "6");
  window->actExecExecute(nullptr);
  EXPECT_EQ(lines(window->lstNewIndex),
            QStringList({"t", "  IDX_t | NONUNIQUE INDEX | a, b | 未作成",
                         "  IDX_t2 | NONUNIQUE INDEX | b, a | 未作成"}));
  EXPECT_EQ(prompts.count(), 0);
}

TEST_F(IndexAdviser, TheHistoryRecordsNewTextsOnlyAndTheSettingsAreKept) {
  createTables();
  AppOption.SQLBuf = 5;
  TfrmIndexAdviser* window = open();
  EXPECT_EQ(window->Log(), -1);
  EXPECT_EQ(window->txtColCount->text(), "2");
  analyse(window, "select * from t where a = 1");
  EXPECT_EQ(SQLHistoryList.size(), 1);
  EXPECT_EQ(window->Log(), 0);
  window->actExecExecute(nullptr);  // unchanged: nothing recorded
  EXPECT_EQ(SQLHistoryList.size(), 1);
  analyse(window, "select * from t where b = 1");
  EXPECT_EQ(SQLHistoryList.size(), 2);
  window->actPrevExecute();
  EXPECT_EQ(window->txtSQL->Lines().Text(), "select * from t where a = 1");
  EXPECT_FALSE(window->txtSQL->Modified());
  window->actNextExecute();
  EXPECT_EQ(window->txtSQL->Lines().Text(), "select * from t where b = 1");

  // The column limit is stored on close; a stored 0 reads as 1.
  window->txtColCount->setText("4");
  window->Close();
  TfrmIndexAdviser* again = open();
  EXPECT_EQ(again->txtColCount->text(), "4");
  again->Close();
  ASSERT_TRUE(AppRegistry->OpenKey(TqoForm::WindowSettingsKey("INDEXADVISER"), true));
  AppRegistry->WriteInteger("ColCount", 0);
  AppRegistry->CloseKey();
  EXPECT_EQ(open()->txtColCount->text(), "1");
}

TEST_F(IndexAdviser, TheMainWindowOpensItAndItFollowsTheConnections) {
  AppOption.CodeAssist = true;
  observer().exec("CREATE TABLE tvx_unique_name (a int)");
  RegisterSqlTools();
  ASSERT_TRUE(Neighbours.frmIndexAdviser.Create);
  TfrmObject* other = connect("public");
  main->actToolIndexAdviser->trigger();
  auto* window = main->findChild<TfrmIndexAdviser*>();
  ASSERT_NE(window, nullptr);
  // The selector shows each connection with its schema.
  ASSERT_NE(window->OwnerForm(), nullptr);
  ASSERT_EQ(window->cmbDBName->count(), 2);
  window->cmbDBName->setCurrentIndex(window->cmbDBName->findData(TfrmMain::DBFormData(other)));
  window->cmbDBNameChange();
  EXPECT_EQ(window->cmbDBName->currentText(), other->ConnectionText() + ":public");

  window->cmbDBName->setCurrentIndex(window->cmbDBName->findData(TfrmMain::DBFormData(form)));
  window->cmbDBNameChange();
  EXPECT_EQ(window->OwnerForm(), form);
  EXPECT_EQ(window->windowTitle(), "インデックスアドバイザ - " + form->ConnectionText());
  EXPECT_EQ(window->qrySQL->Connection(), form->dbsMain);
  EXPECT_EQ(window->qryTest->Connection(), form->dbsMain);

  // Completion of a name from the catalog of the chosen connection.
  window->txtSQL->Lines().SetText("select * from tvx_uniq");
  window->txtSQL->SetRowCol(0, 22);
  window->txtSQL->setFocus();
  QTest::keyClick(window->txtSQL, Qt::Key_F6);
  EXPECT_EQ(window->txtSQL->Lines().Text(), "select * from tvx_unique_name");

  // The statement statistics hand a statement over as the user would: into txtSQL, then the
  // run command actExec.
  createTables();
  TqoForm* handed = Neighbours.frmIndexAdviser.Create(form);
  auto* editor = handed->findChild<TqoMemo*>("txtSQL");
  auto* exec = handed->findChild<QAction*>("actExec");
  ASSERT_TRUE(editor && exec);
  editor->Lines().SetText("select * from u where d = 3");
  exec->trigger();
  EXPECT_EQ(lines(static_cast<TfrmIndexAdviser*>(handed)->lstNewIndex),
            QStringList({"u", "  IDX_u | NONUNIQUE INDEX | d | 未作成"}));
  handed->Close();

  QPointer<TfrmIndexAdviser> guard(window);
  other->MdiWindow()->close();
  settle();
  ASSERT_FALSE(guard.isNull());
  EXPECT_EQ(window->cmbDBName->count(), 1);
  form->MdiWindow()->close();
  settle();
  EXPECT_TRUE(guard.isNull());
}

}  // namespace
}  // namespace tvxtest
