// The explain-plan frame: plan lines split into a tree, against canned plans and real EXPLAIN
// output, the plan button, the clipboard copy and the workbook output.
#include "frames/rexplan.h"
#include "controls/qocomctrls.h"
#include "frames_fixture.h"
#include "platform/db/fderrors.h"
#include "platform/excel/excel.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_options.h"
#include "support/prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>

#include <memory>

namespace tvxtest {
namespace {

// Each plan line as "level|operation|cost|rows|width".
QStringList Render(const QString& statement, const QString& plan) {
  QStringList out;
  // The canned text is cut at line feeds and passed through both functions, so each expected row
  // covers the joining of lines as well as the levels. The four strings go into one arg call
  // because it fills them in a single pass: a percent sign inside an operation is then not taken
  // for a place marker.
  for (const TTreDtlInf& line : SplitPlanLines(CollectPlanLines(statement, plan.split('\n'))))
    out << QString("%1|%2|%3|%4|%5")
               .arg(line.intLv)
               .arg(line.strOperation, line.strCost, line.strRows, line.strWidth);
  return out;
}

// Needs no server. Level 0 is the root made from the statement and level 1 the plan's top node. In
// the first case the arrow at indent 2 gives level 2 and the one at indent 8 gives level 3, six
// characters deeper. A condition is appended to its node after one blank, while the Planning Time
// line becomes a level 1 entry with empty figures.
TEST(PlanLines, NodesLevelsAndFigures) {
  const struct {
    const char* what;
    QString statement;
    QString plan;
    QStringList expected;
  } cases[] = {
      {"nodes below the first arrow go six characters deeper per level; conditions join their node",
       "select a.id from a join b using (id) where x > 1",
       "Hash Join  (cost=60.85..99.39 rows=2550 width=8)\n"
       "  Hash Cond: (a.id = b.id)\n"
       "  ->  Seq Scan on a  (cost=0.00..35.50 rows=2550 width=4)\n"
       "  ->  Hash  (cost=28.50..28.50 rows=2550 width=4)\n"
       "        ->  Seq Scan on b  (cost=0.00..35.50 rows=850 width=4)\n"
       "              Filter: (x > 1)\n"
       "Planning Time: 0.081 ms",
       {"0|select STATEMENT|||", "1|Hash Join Hash Cond: (a.id = b.id)|60.85..99.39|2550|8",
        "2|Seq Scan on a|0.00..35.50|2550|4", "2|Hash|28.50..28.50|2550|4",
        "3|Seq Scan on b Filter: (x > 1)|0.00..35.50|850|4", "1|Planning Time: 0.081 ms|||"}},
      {"CREATE in any case is explained as CREATE TABLE AS",
       "Create table t2 as select 1",
       "Result  (cost=0.00..0.01 rows=1 width=4)",
       {"0|CREATE TABLE AS STATEMENT|||", "1|Result|0.00..0.01|1|4"}},
      {"the root is the first word even when a line break follows it",
       "SELECT\n*\nFROM t",
       "Seq Scan on t  (cost=0.00..1.01 rows=1 width=4)",
       {"0|SELECT STATEMENT|||", "1|Seq Scan on t|0.00..1.01|1|4"}},
      {"a JSON arrow in a condition neither starts a node nor cuts the operation",
       "select * from t where j -> 'a' = '1'",
       "Seq Scan on t  (cost=0.00..27.00 rows=7 width=32)\n"
       "  Filter: ((j -> 'a'::text) = '1'::jsonb)",
       {"0|select STATEMENT|||",
        "1|Seq Scan on t Filter: ((j -> 'a'::text) = '1'::jsonb)|0.00..27.00|7|32"}},
      {"parentheses and estimate words in a name keep the name and the figures",
       "select * from f()",
       "Nested Loop  (cost=0.25..22.77 rows=1000 width=8)\n"
       "  ->  Function Scan on \"f(x)\" rows_width_cost  (cost=0.25..10.25 rows=1000 width=4)",
       {"0|select STATEMENT|||", "1|Nested Loop|0.25..22.77|1000|8",
        "2|Function Scan on \"f(x)\" rows_width_cost|0.25..10.25|1000|4"}},
  };
  // EXPECT lets the remaining cases run after a mismatch, and the text in what tells which one
  // failed.
  for (const auto& c : cases) EXPECT_EQ(Render(c.statement, c.plan), c.expected) << c.what;
}

// Each test gets fresh tables a and b, and a frame embedded in a host editor that is not shown
// unless the test shows it. Tests put a statement in with SetSQL, call ShowData and read the
// result back through tree.
class ExplainFrame : public FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // code below would go on with a setup that is not there.
    if (HasFailure()) return;
    // In b the values of x run from 0 to 9, so x > 7 keeps 400 of the 2000 rows. ANALYZE gives the
    // planner real row counts; the exact figures expected below rest on it.
    exec(R"SQL(
      CREATE TABLE a (id int);
      CREATE TABLE b (id int, x int);
      INSERT INTO a SELECT generate_series(1, 2000);
      INSERT INTO b SELECT g, g % 10 FROM generate_series(1, 2000) g;
      ANALYZE a; ANALYZE b;
    )SQL");
    host = std::make_unique<THostEditor>(connection(), ot::View);
    // The frame has to be embedded before InitForm is called on the host.
    frame = host->embed(new TfraExplan(host.get()));
    host->InitForm();
    host->resize(700, 300);
  }
  void TearDown() override {
    // The host was given the fixture's connection, so it goes before the base class tears down.
    host.reset();
    FramesTest::TearDown();
  }

  // The tree as "  " per level + text + "|" + the figures.
  QStringList tree() const {
    // The root has three empty figures: joined they give two bars, and with the one after the text
    // "select STATEMENT|||".
    QStringList out;
    for (const TqoTreeNode* node : frame->lstPlan->Nodes())
      out << QString(node->Level() * 2, ' ') + node->Text() + "|" + node->SubItems().join('|');
    return out;
  }

  std::unique_ptr<THostEditor> host;
  // Never deleted here and usable only while host exists.
  TfraExplan* frame = nullptr;
};

// Goes from a statement with a parameter through a CREATE to a plain join, all on the same frame,
// so each ShowData must also replace the tree of the one before.
TEST_F(ExplainFrame, ShowsTheServersPlanWithTheWindowsParameterValues) {
  const QString sql = "select a.id\nfrom a join b on a.id = b.id\nwhere b.x > :x";
  frame->SetSQL(sql);
  // The statement comes back with a line feed after its last line that was not in the text put in.
  EXPECT_EQ(frame->SQL(), sql + "\n");
  // The SQL window gives the statement's parameters their values on the plan query.
  frame->qryPlan->SQL.SetText(sql);
  // The query text is set first because the parameter is looked up by the name it has there. The
  // value 7 shows up again in the filter (x > 7) below.
  frame->qryPlan->ParamByName("x").SetAsString("7");
  frame->ShowData();

  const QStringList nodes = tree();
  // The root, the join and the two scans make at least four. ASSERT stops here because the next
  // lines index into the list.
  ASSERT_GE(nodes.size(), 4) << nodes.join('\n').toStdString();
  EXPECT_EQ(nodes[0], "select STATEMENT|||");
  // Asks for an indent, a text, two costs with two decimals, whole rows and a width, as in "
  // Seq Scan on a|0.00..29.00|2000|4". The loop starts at 1 because the root has no figures.
  const QRegularExpression figures(R"(^\s+\S.*\|\d+\.\d\d\.\.\d+\.\d\d\|\d+\|\d+$)");
  for (int i = 1; i < nodes.size(); ++i)
    EXPECT_TRUE(figures.match(nodes[i]).hasMatch()) << nodes[i].toStdString();
  // Four or more blanks mean level 2 or deeper. The depth and the kind of join are left open
  // because the planner chooses them; the scan of b must appear exactly once.
  EXPECT_TRUE(
      nodes.filter(QRegularExpression(R"(^ {4,}Seq Scan on b Filter: \(x > 7\)\|)")).size() == 1)
      << nodes.join('\n').toStdString();
  // Everything hangs below the statement's root, so the tree has a single top-level item.
  EXPECT_EQ(frame->lstPlan->topLevelItemCount(), 1);
  for (TqoTreeNode* node : frame->lstPlan->Nodes()) {
    if (node->Count() > 0) {
      EXPECT_TRUE(node->isExpanded()) << node->Text().toStdString();
    }
  }
  // The plan query is closed again once the tree has been filled.
  EXPECT_FALSE(frame->qryPlan->Active());

  // A CREATE statement is explained as the query it creates from; its parameter markers are
  // no parameters of the statement query.
  frame->SetSQL("create table c as select * from a");
  EXPECT_FALSE(frame->qryData->ResourceOptions.ParamCreate);
  frame->ShowData();
  // The cost follows from PostgreSQL's default settings: the 2000 rows fill 9 pages at 1.0 each,
  // and 2000 rows at 0.01 each add 20, which gives 29.00.
  EXPECT_EQ(tree(),
            (QStringList{"CREATE TABLE AS STATEMENT|||", "  Seq Scan on a|0.00..29.00|2000|4"}));
  // Each figure stands under the heading that names it: rows=2000 under ROWS, width=4 under
  // WIDTH.
  QStringList headings;
  for (int i = 0; i < frame->hedPlan->SectionCount(); ++i)
    headings << frame->hedPlan->SectionText(i);
  EXPECT_EQ(headings, (QStringList{"操作", "COST", "ROWS", "WIDTH"}));

  // Operations and costs are shown whole.
  frame->SetSQL("select a.id from a join b on a.id = b.id where b.x > 7");
  frame->ShowData();
  // Widths are measured in the tree's own font, the one the texts are drawn with.
  const QFontMetrics metrics = frame->lstPlan->fontMetrics();
  for (TqoTreeNode* node : frame->lstPlan->Nodes()) {
    // A node's text starts one indentation further in than its level, since the root is indented
    // too: at level 2 it needs three indentations plus its own width. The cost column has no
    // indentation to add.
    EXPECT_GE(frame->hedPlan->sectionSize(0), frame->lstPlan->indentation() * (node->Level() + 1) +
                                                  metrics.horizontalAdvance(node->Text()))
        << node->Text().toStdString();
    EXPECT_GE(frame->hedPlan->sectionSize(1), metrics.horizontalAdvance(node->SubItems().value(0)));
  }
}

// A good plan is loaded first, so that the empty tree after the error shows that the old nodes
// were removed and not merely that none were added.
TEST_F(ExplainFrame, AStatementThatCannotBeExplainedRaisesAndLeavesTheTreeUsable) {
  frame->SetSQL("select 1");
  frame->ShowData();
  // The root and the single Result node.
  ASSERT_EQ(frame->lstPlan->Nodes().size(), 2);
  frame->SetSQL("select * from nowhere");
  EXPECT_THROW(frame->ShowData(), EFDDBEngineException);
  EXPECT_TRUE(frame->lstPlan->Nodes().isEmpty());
  // A view left with updates disabled would no longer repaint, so the error path has to switch
  // them on again.
  EXPECT_TRUE(frame->lstPlan->updatesEnabled());
  EXPECT_FALSE(frame->qryPlan->Active());
}

// The button starts checked with the plan shown. One click hides the panel and disables both
// output buttons, and a second click brings everything back.
TEST_F(ExplainFrame, ThePlanButtonHidesThePlanAndStopsExplaining) {
  EXPECT_TRUE(frame->btnPlan->isChecked());
  EXPECT_TRUE(frame->btnCopy->isEnabled());
  EXPECT_TRUE(frame->btnExcel->isEnabled());

  frame->btnPlan->click();
  // The host is not shown in this test, so isVisible would be false in either state; isHidden
  // tells whether the panel itself was hidden.
  EXPECT_TRUE(frame->pnlPlan->isHidden());
  EXPECT_FALSE(frame->btnCopy->isEnabled());
  EXPECT_FALSE(frame->btnExcel->isEnabled());
  frame->SetSQL("select * from nowhere");  // would fail if it were explained
  frame->ShowData();
  // No exception and no nodes: ShowData did not send the statement to the server.
  EXPECT_TRUE(frame->lstPlan->Nodes().isEmpty());

  frame->btnPlan->click();
  EXPECT_FALSE(frame->pnlPlan->isHidden());
  EXPECT_TRUE(frame->btnCopy->isEnabled());
  EXPECT_TRUE(frame->btnExcel->isEnabled());
}

TEST_F(ExplainFrame, CopyPutsTheIndentedPlanOnTheClipboard) {
  frame->SetSQL("select 1 union all select 2");
  frame->ShowData();
  // Each level adds two blanks, and every node but the root has the corner mark before its text.
  // Lines end in CR LF, and the root keeps its three separators although its figures are empty.
  const QString tabs =
      "select STATEMENT\t\t\t\r\n"
      "  ┗Append\t0.00..0.03\t2\t4\r\n"
      "    ┗Result\t0.00..0.01\t1\t4\r\n"
      "    ┗Result\t0.00..0.01\t1\t4\r\n";
  QString commas = tabs;
  // Works because tabs occur in the expected text only as separators.
  commas.replace('\t', ',');

  // The answers are used in the order the prompts appear: first the question with the state of its
  // check box, then the closing message. PasteColumn is 0 for tabs and 1 for commas. An accepted
  // question stores the box's state there; a refused one leaves it at 1 although the box was
  // unchecked.
  const struct {
    const char* what;
    bool dialog;
    int pasteColumn;
    QList<TPromptAnswer> answers;
    QString clipboard;
    int pasteColumnAfter;
  } cases[] = {
      {"without the question, by the paste option", false, 0, {{IDOK, {}, {}}}, tabs, 0},
      {"comma chosen in the question", true, 0, {{IDYES, QList<bool>{true}, {}}, {IDOK, {}, {}}},
       commas, 1},
      {"tab chosen in the question", true, 1, {{IDYES, QList<bool>{false}, {}}, {IDOK, {}, {}}},
       tabs, 0},
      {"the question refused", true, 1, {{IDNO, QList<bool>{false}, {}}}, "untouched", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AppOption.PasteDialog = c.dialog;
    AppOption.PasteColumn = c.pasteColumn;
    // A marker text, so that a copy that writes nothing can be told from one that writes the plan.
    QApplication::clipboard()->setText("untouched");
    // Made anew for each case, so that asked() holds only this case's prompts.
    ScriptedPrompts prompts;
    for (const TPromptAnswer& a : c.answers) prompts.answer(a);
    frame->btnCopy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), c.clipboard);
    EXPECT_EQ(AppOption.PasteColumn, c.pasteColumnAfter);
    if (c.dialog) {
      EXPECT_EQ(prompts.asked().first().Text, "結果をクリップボードにコピーしますか？");
      EXPECT_EQ(prompts.asked().first().Checks.value(0).Caption,
                "カンマ区切りにする(非チェック時はタブ区切り)");
    }
    // The closing message appears only when something was copied; after a refusal the question is
    // the last prompt.
    if (c.clipboard != "untouched") {
      EXPECT_EQ(prompts.asked().last().Text, "クリップボードに出力しました。");
    }
  }
}

TEST_F(ExplainFrame, ACopyStoppedWithEscLeavesTheClipboardAlone) {
  frame->SetSQL("select 1 union all select 2");
  frame->ShowData();
  AppOption.PasteDialog = false;
  QApplication::clipboard()->setText("untouched");
  ScriptedPrompts prompts;  // no message either
  // Posted, not sent: the key waits in the event queue until the copy itself processes events, so
  // it arrives in the middle of the work. The queue takes ownership of the event, which is why it
  // is made with new.
  QCoreApplication::postEvent(frame->lstPlan,
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  frame->btnCopyClick();
  EXPECT_EQ(QApplication::clipboard()->text(), "untouched");
  EXPECT_EQ(prompts.count(), 0);
}

// The plan into a workbook: the header texts, then each node indented as in the copy with its
// figures (plain numbers as numbers); the Excel folder follows the chosen file.
TEST_F(ExplainFrame, ExcelWritesThePlanRows) {
  frame->SetSQL("select a.id from a join b on a.id = b.id where b.x > 7");
  frame->ShowData();
  // Differs from the ExcelDir set next, so that the change to the chosen file's folder can be
  // seen.
  const QString dir = currentEnvironment().root() + "/plans/";
  AppOption.ExcelDir = currentEnvironment().root() + "/";
  AppOption.ExcelExt = ".XLSX";
  QString proposed;
  // Registered before the click because the click does not return while the dialog is open. The
  // ASSERT inside leaves only this handler, not the test.
  whenModal([&](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    proposed = files->findChild<QLineEdit*>("fileNameEdit")->text();
    files->findChild<QLineEdit*>("fileNameEdit")->setText(dir + "plan.xlsx");
    // QFileDialog declares accept as protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(files, "accept");
  });
  QDir().mkpath(dir);
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  frame->btnExcel->click();
  // The proposed name takes its extension from ExcelExt.
  EXPECT_EQ(proposed, "EXECUTEPLAN.XLSX");
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "ファイルに出力しました。");
  EXPECT_EQ(AppOption.ExcelDir, dir);

  const QList<TqoTreeNode*> nodes = frame->lstPlan->Nodes();
  TExcelApplication excel = TExcelApplication::Create();
  TExcelWorksheet sheet = excel.Workbooks().Open(dir + "plan.xlsx").ActiveSheet();
  EXPECT_EQ(sheet.Cells(1, 1).Value().toString(), "操作");
  EXPECT_EQ(sheet.Cells(1, 3).Value().toString(), "ROWS");
  EXPECT_EQ(sheet.Cells(2, 1).Value().toString(), "select STATEMENT");
  // Rows count from 1 and row 1 holds the headings, so node i stands in row i + 2: the root in row
  // 2, node 1 in row 3. The loop skips the root because it has no corner mark.
  for (int i = 1; i < nodes.size(); ++i) {
    const TqoTreeNode* node = nodes[i];
    EXPECT_EQ(sheet.Cells(i + 2, 1).Value().toString(),
              QString(node->Level() * 2, ' ') + "┗" + node->Text());
    EXPECT_EQ(sheet.Cells(i + 2, 2).Value().toString(), node->SubItems().value(0));
    // A cost such as 0.00..29.00 is not a plain number and stays text; rows must arrive as a real
    // number, not as digits in a string.
    if (!node->SubItems().value(1).isEmpty()) {
      EXPECT_EQ(sheet.Cells(i + 2, 3).Value().typeId(), QMetaType::Double);
      EXPECT_EQ(sheet.Cells(i + 2, 3).Value().toDouble(), node->SubItems().value(1).toDouble());
    }
  }
  // With four nodes the plan fills rows 2 to 5, and row 6 must be empty.
  EXPECT_FALSE(sheet.Cells(nodes.size() + 2, 1).Value().isValid());
  EXPECT_NEAR(sheet.Columns(2).ColumnWidth(), 50, 0.01);
  excel.Quit();
}

// Saves a picture to look at and checks only that it could be written. One node is selected so
// that the selection colours show too.
TEST_F(ExplainFrame, Look) {
  frame->SetSQL("select a.id from a join b on a.id = b.id where b.x > 7");
  frame->ShowData();
  host->show();
  frame->lstPlan->SetSelected(frame->lstPlan->Nodes().value(2));
  QApplication::processEvents();
  EXPECT_TRUE(frame->grab().save("/tmp/frames_explain.png"));
}

}  // namespace
}  // namespace tvxtest
