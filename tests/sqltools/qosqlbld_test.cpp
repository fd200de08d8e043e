// The query builder against the real server: boxes read their columns from the catalog, the
// statement written from a design, the text read back into boxes, join lines and grid rows, and
// the generated statements run on the server with the rows of the text they came from.
#include "sqltools/qosqlbld.h"

#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "platform/ui/messagebox.h"
#include "sqltools_fixture.h"
#include "support/prompts.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <vector>

namespace tvxtest {
namespace {

const char* const kBuilderTables = R"SQL(
CREATE TABLE dept (id int PRIMARY KEY, "Name" text, loc text);
CREATE TABLE emp (id int PRIMARY KEY, dept_id int, name text, sal numeric, active boolean,
                  "Mixed Col" text);
CREATE SCHEMA "Other";
CREATE TABLE "Other"."Big T" (k int PRIMARY KEY, v text);
INSERT INTO dept VALUES (1, 'Sales', 'Tokyo'), (2, 'Dev', 'Osaka'), (3, 'Ops', 'Tokyo');
INSERT INTO emp VALUES (1, 1, 'ann', 100, true, 'x'), (2, 1, 'bob', 300, false, 'y'),
                       (3, 2, 'cid', 200, true, NULL), (4, NULL, 'dan', 50, true, 'z');
INSERT INTO "Other"."Big T" VALUES (1, 'one'), (2, 'two');
)SQL";

class QueryBuilderTest : public SqlToolsTest {
 protected:
  void SetUp() override {
    SqlToolsTest::SetUp();
    if (HasFailure()) return;
    observer().exec(kBuilderTables);
    AppOption.UseLowerName = false;
    designer = std::make_unique<TqoSQLDesigner>();
    designer->resize(800, 400);
    grid = std::make_unique<TqoStringGrid>();
    memo = std::make_unique<TqoMemo>();
    designer->SetDatabase(form->dbsMain);
    designer->SetGrid(grid.get());
    designer->SetSQLText(memo.get());
  }

  void TearDown() override {
    designer.reset();
    grid.reset();
    memo.reset();
    SqlToolsTest::TearDown();
  }

  // Data rows of the grid, cells joined by "|".
  QStringList gridRows() const {
    QStringList out;
    for (int r = 1; r < grid->RowCount() - 1; ++r) out << grid->Rows(r).join('|');
    return out;
  }

  // Appends a data row as the grid's entry row would take it.
  void addRow(const QStringList& cells) {
    const int r = grid->RowCount() - 1;
    grid->SetRowCount(grid->RowCount() + 1);
    for (int c = 0; c < cells.size(); ++c) grid->SetCells(c, r, cells.at(c));
  }

  QStringList joins() const {
    QStringList out;
    for (const TqoSQLBuildConnect* j : designer->Connects())
      out << QStringLiteral("%1.%2 %3 %4.%5 %6")
                 .arg(j->FromTable()->Alias(), j->FromColumn)
                 .arg(int(j->ConnectType))
                 .arg(j->ToTable()->Alias(), j->ToColumn)
                 .arg(int(j->JoinType));
    return out;
  }

  QString text() const { return memo->Lines().Text(); }

  // Puts a text into the editor and reads it back into the design.
  void parse(const QString& sql) {
    memo->Lines().SetText(sql);
    designer->SQLToDesign();
  }

  std::unique_ptr<TqoSQLDesigner> designer;
  std::unique_ptr<TqoStringGrid> grid;
  std::unique_ptr<TqoMemo> memo;
};

TEST_F(QueryBuilderTest, BoxesReadTheirColumnsAndKeysFromTheCatalog) {
  TqoSQLBuildTable* a = designer->AddTable("emp");
  TqoSQLBuildTable* b = designer->AddTable("emp");
  EXPECT_EQ(a->Alias(), "a");
  EXPECT_EQ(b->Alias(), "b");
  EXPECT_EQ(a->pos(), QPoint(16, 16));
  EXPECT_EQ(b->pos(), QPoint(166, 16));  // placed clear of the first box
  EXPECT_EQ(a->Columns(),
            (QStringList{"*", "id", "dept_id", "name", "sal", "active", "Mixed Col"}));
  EXPECT_TRUE(a->ItemList()->IsKey(1));
  EXPECT_FALSE(a->ItemList()->IsKey(2));
  EXPECT_TRUE(a->ItemList()->item(1)->font().bold());
  EXPECT_EQ(a->FHeaderPanel->text(), "public.emp");
  EXPECT_EQ(a->GetSchema(), "");

  TqoSQLBuildTable* other = designer->AddTable("Other.Big T");
  EXPECT_EQ(other->FHeaderPanel->text(), "Other.Big T");
  EXPECT_EQ(other->GetSchema(), "\"Other\".");
  EXPECT_EQ(other->Columns(), (QStringList{"*", "k", "v"}));

  // A schema that differs only in case is another schema and keeps its qualifier.
  TqoSQLBuildTable* upper = designer->AddTable("PUBLIC.emp");
  EXPECT_EQ(upper->GetSchema(), "\"PUBLIC\".");
  EXPECT_EQ(upper->Columns(), QStringList{"*"});  // no such table: only "*"

  TqoSQLBuildTable* inlineView = designer->AddTable("(SELECT id, name AS who FROM emp)");
  EXPECT_EQ(inlineView->Columns(), (QStringList{"*", "id", "who"}));
  TqoSQLBuildTable* broken = designer->AddTable("(SELECT nothing FROM nowhere)");
  EXPECT_EQ(broken->Columns(), QStringList{"*"});
  // Reading an inline view's columns changes nothing.
  TqoSQLBuildTable* writing = designer->AddTable("(DELETE FROM emp RETURNING id)");
  EXPECT_EQ(writing->Columns(), QStringList{"*"});
  EXPECT_EQ(rows("SELECT count(*) FROM emp"), QStringList{"4"});
}

TEST_F(QueryBuilderTest, AliasesCountOnAndBoxesWrapAtTheRightEdge) {
  designer->SetDatabase(nullptr);  // empty boxes: only names and places are looked at
  designer->resize(400, 300);
  QList<TqoSQLBuildTable*> boxes;
  for (int i = 0; i < 28; ++i) boxes << designer->AddTable("t");
  EXPECT_EQ(boxes.at(25)->Alias(), "z");
  EXPECT_EQ(boxes.at(26)->Alias(), "aa");
  EXPECT_EQ(boxes.at(27)->Alias(), "ab");
  EXPECT_EQ(boxes.at(2)->pos(), QPoint(316, 16));
  EXPECT_EQ(boxes.at(3)->pos(), QPoint(16, 192));  // 466 is past the width: next row
  delete boxes.at(0);
  EXPECT_EQ(designer->NewAlias(), "a");
}

TEST_F(QueryBuilderTest, DesignsGiveTheirStatementLines) {
  struct Case {
    const char* name;
    TqoSQLType type;
    QList<QStringList> tables;  // name and alias; the name alone: a new alias
    QList<QStringList> rows;
    QStringList lines;
  };
  const QList<Case> cases = {
      {"select items, aggregates and aliases",
       sqltSelect,
       {{"dept"}},
       {{"a.loc", "place", "1", "", "", "GROUP BY", ""},
        {"*", "n", "1", "", "", "COUNT", ""},
        {"a.id", "", "", "", "", "MAX", ""}},  // not ticked: not an item
       {"SELECT", "  a.loc place,", "  COUNT(*) n", "FROM", "  dept a", "GROUP BY a.loc"}},
      {"conditions go to WHERE and HAVING",
       sqltSelect,
       {{"emp"}},
       {{"a.name", "", "1", "", "", "", "LIKE 'a%'"},
        {"a.dept_id", "", "1", "", "", "GROUP BY", "IS NOT NULL"},
        {"sum(a.sal)", "", "", "", "", "HAVING", "> 10"},
        {"a.sal", "", "", "", "", "", "= 1 OR a.sal = 2"}},
       {"SELECT", "  a.name,", "  a.dept_id", "FROM", "  emp a", "WHERE", "  a.name LIKE 'a%' AND ",
        "  (a.sal = 1 OR a.sal = 2)", "GROUP BY a.dept_id", "HAVING",
        "  a.dept_id IS NOT NULL AND ", "  sum(a.sal) > 10"}},
      {"sort positions order the rows, the unnumbered ones last",
       sqltSelect,
       {{"emp"}},
       {{"a.name", "", "1", "", "3", "", ""},
        {"a.sal", "pay", "1", "降順", "1", "", ""},
        {"a.id", "", "1", "降順", "", "", ""}},
       {"SELECT", "  a.name,", "  a.sal pay,", "  a.id", "FROM", "  emp a",
        "ORDER BY pay DESC,a.name,a.id DESC"}},
      {"quoted names",
       sqltSelect,
       {{"Other.Big T", "x"}, {"emp", "\"My Alias\""}},
       {{"x.v", "", "1", "", "", "", ""}, {"\"My Alias\".\"Mixed Col\"", "", "1", "", "", "", ""}},
       {"SELECT", "  x.v,", "  \"My Alias\".\"Mixed Col\"", "FROM", "  \"Other\".\"Big T\" x,",
        "  emp \"My Alias\""}},
      {"a view",
       sqltCreateView,
       {{"dept"}},
       {{"a.id", "", "1", "", "", "", ""}},
       {"CREATE VIEW v AS ", "SELECT", "  a.id", "FROM", "  dept a"}},
      {"insert",
       sqltInsert,
       {{"dept"}},
       {{"id", "9", "", "", "", "", ""}, {"loc", "'Kobe'", "", "", "", "", ""}},
       {"INSERT INTO dept", "  (id, loc)", "  VALUES(9, 'Kobe')"}},
      {"insert without column names",
       sqltInsert,
       {{"dept"}},
       {{"", "8", "", "", "", "", ""}, {"", "'x'", "", "", "", "", ""}},
       {"INSERT INTO dept", "  VALUES(8, 'x')"}},
      {"update",
       sqltUpdate,
       {{"Other.Big T"}},
       {{"v", "'uno'", "", "", "", "", "= 1"}, {"k", "", "", "", "", "", "= 1"}},
       {"UPDATE \"Other\".\"Big T\" SET", "  v = 'uno'", "WHERE", "  v = 1 AND ", "  k = 1"}},
      {"delete",
       sqltDelete,
       {{"emp"}},
       {{"sal", "", "", "", "", "", "< 60"}},
       {"DELETE FROM emp", "WHERE", "  sal < 60"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    designer->SetSQLType(c.type);
    designer->SetViewName("v");
    designer->Clear();
    grid->Clear();
    for (const QStringList& t : c.tables) {
      if (t.size() > 1)
        designer->AddTable(t.at(0), t.at(1));
      else
        designer->AddTable(t.at(0));
    }
    for (const QStringList& row : c.rows) addRow(row);
    EXPECT_EQ(designer->MakeSQLLines(), c.lines);
  }
  // The sort case renumbered its rows: 2, 1, 3 and the missing direction filled in.
  designer->SetSQLType(sqltSelect);
  designer->Clear();
  grid->Clear();
  designer->AddTable("emp");
  addRow({"a.name", "", "1", "", "3", "", ""});
  addRow({"a.sal", "", "1", "降順", "1", "", ""});
  addRow({"a.id", "", "1", "降順", "x", "", ""});
  designer->MakeSQLLines();
  EXPECT_EQ(grid->Cols(bcSort).mid(1, 3), (QStringList{"昇順", "降順", "降順"}));
  EXPECT_EQ(grid->Cols(bcSortOrder).mid(1, 3), (QStringList{"2", "1", "3"}));
}

// Outer join lines are written as ANSI joins in the FROM list (PostgreSQL has no "(+)"); inner
// ones stay conditions of the WHERE.
TEST_F(QueryBuilderTest, OuterJoinLinesAreWrittenAsAnsiJoins) {
  TqoSQLBuildTable* a = designer->AddTable("dept");
  TqoSQLBuildTable* b = designer->AddTable("emp");
  auto* join = new TqoSQLBuildConnect(designer.get(), a, b, "id", "dept_id");
  join->JoinType = jtLeftOuter;
  addRow({"a.\"Name\"", "", "1", "", "", "", ""});
  addRow({"b.name", "", "1", "", "", "", ""});
  EXPECT_EQ(designer->MakeSQLLines(),
            (QStringList{"SELECT", "  a.\"Name\",", "  b.name", "FROM",
                         "  dept a LEFT OUTER JOIN emp b ON a.id = b.dept_id"}));
  join->JoinType = jtRightOuter;
  join->ConnectType = ctGE;
  EXPECT_EQ(designer->MakeSQLLines().last(),
            "  dept a RIGHT OUTER JOIN emp b ON a.id >= b.dept_id");

  // A line drawn from the later box keeps its meaning when the earlier box leads the join; a
  // second line to the same box joins the same ON; boxes outside the joins stay list items and
  // inner lines conditions.
  join->JoinType = jtLeftOuter;
  join->ConnectType = ctEQ;
  TqoSQLBuildTable* c = designer->AddTable("Other.Big T");
  TqoSQLBuildTable* d = designer->AddTable("dept");
  auto* fromC = new TqoSQLBuildConnect(designer.get(), c, a, "k", "id");
  fromC->JoinType = jtLeftOuter;  // every row of c: a's rows may be missing
  auto* second = new TqoSQLBuildConnect(designer.get(), a, b, "loc", "name");
  second->JoinType = jtLeftOuter;
  new TqoSQLBuildConnect(designer.get(), d, b, "id", "id");
  const QStringList lines = designer->MakeSQLLines();
  EXPECT_EQ(lines.mid(3),
            (QStringList{"FROM",
                         "  dept a LEFT OUTER JOIN emp b ON a.id = b.dept_id AND a.loc = b.name "
                         "RIGHT OUTER JOIN \"Other\".\"Big T\" c ON c.k = a.id,",
                         "  dept d", "WHERE", "  d.id = b.id"}));
  EXPECT_FALSE(lines.join(' ').contains("(+)"));
  designer->DesignToSQL();
  EXPECT_NO_THROW(rows(text().toStdString())) << text().toStdString();
}

TEST_F(QueryBuilderTest, GeneratedStatementsRunOnTheServer) {
  TqoSQLBuildTable* a = designer->AddTable("dept");
  TqoSQLBuildTable* b = designer->AddTable("emp");
  new TqoSQLBuildConnect(designer.get(), a, b, "id", "dept_id");
  addRow({"a.\"Name\"", "", "1", "", "", "GROUP BY", ""});
  addRow({"b.sal", "total", "1", "", "", "SUM", ""});
  addRow({"b.active", "", "", "", "", "", "= true"});
  addRow({"SUM(b.sal)", "", "", "", "", "HAVING", "> 50"});
  addRow({"a.\"Name\"", "", "", "降順", "", "", ""});
  designer->DesignToSQL();
  EXPECT_TRUE(memo->Modified());
  EXPECT_EQ(rows(text().toStdString()), (QStringList{"Sales|100", "Dev|200"}));
  EXPECT_EQ(grid->Cells(bcSortOrder, 5), "1");

  // A CREATE VIEW design creates the view.
  designer->SetViewName("Emp View");
  designer->SetSQLDesign(true);
  designer->SetSQLType(sqltCreateView);
  designer->SetSQLDesign(false);
  ASSERT_EQ(designer->Tables().size(), 2);  // the type change kept the design
  designer->DesignToSQL();
  EXPECT_TRUE(text().startsWith("CREATE VIEW \"Emp View\"")) << text().toStdString();
  observer().exec(text().toStdString());
  EXPECT_EQ(rows("SELECT * FROM \"Emp View\" ORDER BY 1"), (QStringList{"Dev|200", "Sales|100"}));
}

TEST_F(QueryBuilderTest, TextsAreReadBackIntoTheDesign) {
  struct Case {
    const char* sql;
    QStringList boxes;  // "table alias"
    QStringList joins;
    QStringList rows;
    TqoSQLType type;
  };
  const QList<Case> cases = {
      {"SELECT a.name, b.loc AS where_ FROM emp a, dept b\n"
       "WHERE a.dept_id = b.id AND a.sal > 100 ORDER BY a.name DESC",
       {"emp a", "dept b"},
       {"a.dept_id 0 b.id 0"},
       {"a.name||1|降順|1||", "b.loc AS|where_|1||||", "a.sal||||||> 100"},
       sqltSelect},
      {"select count(*), MAX( a.sal ) top, (a)+(b) from emp a group by a.dept_id having "
       "count(*) > 1 and max(a.sal) between 1 and 500",
       {"emp a"},
       {},
       {"*||1|||COUNT|", "a.sal|top|1|||MAX|", "(a)+(b)||1||||", "a.dept_id|||||GROUP BY|",
        "|||||HAVING|count (*) > 1", "|||||HAVING|max (a.sal) between 1 and 500"},
       sqltSelect},
      {"SELECT a.id FROM dept a, emp b WHERE a.id = b.dept_id(+) AND b.id(+) <> a.id "
       "AND a.id = 5 AND b.sal BETWEEN 1 AND 5 AND b.active",
       {"dept a", "emp b"},
       {"a.id 0 b.dept_id 1", "b.id 5 a.id 2"},
       {"a.id||1||||= 5", "b.sal||||||BETWEEN 1 AND 5", "||||||b.active"},
       sqltSelect},
      {"SELECT a.id FROM dept a LEFT JOIN emp b ON a.id = b.dept_id AND b.id <> a.id\n"
       "  RIGHT OUTER JOIN \"Other\".\"Big T\" c ON (c.k = b.id)\n"
       "  INNER JOIN dept d ON d.id = a.id AND d.loc = 'Tokyo' CROSS JOIN emp e\n"
       "WHERE a.id = 5",
       {"dept a", "emp b", "Big T c", "dept d", "emp e"},
       {"a.id 0 b.dept_id 1", "b.id 5 a.id 2", "c.k 0 b.id 1", "d.id 0 a.id 0"},
       {"a.id||1||||= 5", "d.loc||||||= 'Tokyo'"},
       sqltSelect},
      {"SELECT \"My T\".\"Mixed Col\" FROM emp \"My T\", \"Other\".\"Big T\" AS o "
       "WHERE \"My T\".\"id\" = o.k",
       {"emp \"My T\"", "Big T o"},
       {"\"My T\".id 0 o.k 0"},
       {"\"My T\".\"Mixed Col\"||1||||"},
       sqltSelect},
      {"INSERT INTO dept (id, loc) VALUES (7, 'Nara')",
       {"dept "},
       {},
       {"id|7|||||", "loc|'Nara'|||||"},
       sqltInsert},
      {"-- a note\nDELETE FROM emp WHERE sal < 60;\nSELECT 1",
       {"emp "},
       {},
       {"sal||||||< 60"},
       sqltDelete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    parse(c.sql);
    EXPECT_EQ(designer->SQLType(), c.type);
    QStringList boxes;
    for (const TqoSQLBuildTable* box : designer->Tables())
      boxes << box->TableName() + ' ' + box->FAlias->text();
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(joins(), c.joins);
    EXPECT_EQ(gridRows(), c.rows);
    EXPECT_EQ(grid->Rows(grid->RowCount() - 1).join(""), "");
    EXPECT_EQ(text(), QString(c.sql));  // the text stays as typed
  }
}

TEST_F(QueryBuilderTest, ReadBackAndWrittenAgainTheStatementGivesTheSameRows) {
  const QStringList statements = {
      "SELECT e.name, d.\"Name\" FROM emp e, dept d WHERE e.dept_id = d.id AND d.loc = 'Tokyo' "
      "ORDER BY e.name",
      "SELECT d.loc, count(*) n FROM dept d GROUP BY d.loc HAVING count(*) > 1 ORDER BY n DESC",
      "SELECT e.name FROM emp e WHERE e.sal BETWEEN 100 AND 250 AND e.active ORDER BY 1",
      "SELECT e.name FROM emp e WHERE e.sal = 50 OR e.sal = 300 AND e.active ORDER BY 1",
      "SELECT e.name FROM emp e, dept d WHERE e.sal = 50 OR e.sal = 300 AND e.dept_id = d.id "
      "ORDER BY 1",
      "SELECT x.v FROM \"Other\".\"Big T\" x WHERE x.k >= 2",
      // Outer joins: dan has no department, Ops no employee.
      "SELECT e.name, d.loc FROM emp e LEFT JOIN dept d ON e.dept_id = d.id ORDER BY e.name",
      "SELECT d.\"Name\", e.name FROM emp e RIGHT OUTER JOIN dept d ON d.id = e.dept_id "
      "ORDER BY 1, 2",
      "SELECT e.name, d.loc, x.v FROM emp e LEFT JOIN dept d ON e.dept_id = d.id JOIN "
      "\"Other\".\"Big T\" x ON x.k = e.id WHERE e.active ORDER BY 1",
  };
  for (const bool quoteAll : {false, true})
    for (const QString& sql : statements) {
      SCOPED_TRACE(sql.toStdString());
      AppOption.UseLowerName = quoteAll;
      const QStringList expected = rows(sql.toStdString());
      ASSERT_FALSE(expected.isEmpty());
      parse(sql);
      ASSERT_FALSE(designer->Tables().isEmpty());
      designer->DesignToSQL();
      EXPECT_NE(text(), sql);
      EXPECT_EQ(rows(text().toStdString()), expected) << text().toStdString();
      EXPECT_FALSE(text().contains("(+)")) << text().toStdString();
    }
}

TEST_F(QueryBuilderTest, AStatementTheBuilderCannotShowLeavesAnEmptyDesign) {
  designer->AddTable("emp");
  addRow({"a.id", "", "1", "", "", "", ""});
  designer->DesignToSQL();
  // Joins the design cannot hold are not shown as another statement: FULL, NATURAL and USING
  // joins, and an outer join whose condition is more than join lines.
  for (const char* sql : {"SELECT id FROM emp UNION SELECT id FROM dept", "VACUUM emp",
                          "SELECT a.id FROM emp a FULL OUTER JOIN dept b ON a.dept_id = b.id",
                          "SELECT a.id FROM emp a NATURAL JOIN dept b",
                          "SELECT a.id FROM emp a JOIN dept b USING (id)",
                          "SELECT a.id FROM emp a LEFT JOIN dept b ON a.dept_id = b.id AND "
                          "b.loc = 'Tokyo'",
                          "SELECT a.id FROM emp a LEFT JOIN dept b ON a.nothing = b.id"}) {
    SCOPED_TRACE(sql);
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    parse(sql);
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked().first().Text, "この SQL は、SQLビルダ上に表示する事は出来ません。");
    EXPECT_TRUE(designer->Tables().isEmpty());
    EXPECT_TRUE(gridRows().isEmpty());
    EXPECT_EQ(text(), sql);
    designer->SQLToDesign();  // the same text again: no second warning
  }
}

TEST_F(QueryBuilderTest, TheTypeChangeClearsTheDesignUnlessTheGuardIsSet) {
  designer->AddTable("emp");
  addRow({"a.id", "", "1", "", "", "", ""});
  designer->DesignToSQL();
  designer->SetSQLDesign(true);
  designer->SetSQLType(sqltCreateView);
  designer->SetSQLDesign(false);
  EXPECT_EQ(designer->Tables().size(), 1);
  EXPECT_EQ(gridRows().size(), 1);
  designer->SetSQLType(sqltInsert);
  EXPECT_TRUE(designer->Tables().isEmpty());
  EXPECT_TRUE(gridRows().isEmpty());
  EXPECT_EQ(text(), "");
  EXPECT_EQ(grid->Cells(bcAlias, 0), "値");
  EXPECT_EQ(grid->EditStyles(bcShow), geViewCheckBox);
  EXPECT_FALSE(designer->ColumnApplies(bcShow));
  EXPECT_TRUE(designer->ColumnApplies(bcAlias));
  // Without an alias an INSERT box refers to its columns without a prefix.
  TqoSQLBuildTable* box = designer->AddTable("dept");
  EXPECT_EQ(box->GetRefName(), "");
  EXPECT_FALSE(box->FAlias->isEnabled());
}

TEST_F(QueryBuilderTest, RenamingAnAliasRewritesReferencesAndRemovingABoxItsRows) {
  TqoSQLBuildTable* a = designer->AddTable("emp");
  TqoSQLBuildTable* b = designer->AddTable("dept");
  new TqoSQLBuildConnect(designer.get(), a, b, "dept_id", "id");
  addRow({"a.name", "a.x", "1", "", "", "", ""});
  addRow({"b.loc", "", "1", "", "", "", "<> aa.x"});
  addRow({"ba.id", "", "1", "", "", "", ""});
  designer->DesignToSQL();

  QFocusEvent focusIn(QEvent::FocusIn);
  QCoreApplication::sendEvent(a->FAlias, &focusIn);
  a->FAlias->setText("emp1");
  EXPECT_EQ(gridRows(),
            (QStringList{"emp1.name|a.x|1||||", "b.loc||1||||<> aemp1.x", "bemp1.id||1||||"}));
  EXPECT_TRUE(text().contains("emp1.dept_id = b.id")) << text().toStdString();

  delete b;
  EXPECT_TRUE(designer->Connects().isEmpty());
  EXPECT_EQ(gridRows(), (QStringList{"emp1.name|a.x|1||||", "bemp1.id||1||||"}));
  EXPECT_FALSE(text().contains("dept"));
}

// A statement of one table may name its columns bare; a second table makes them ambiguous, so
// they get the first table's name when it comes.
TEST_F(QueryBuilderTest, ASecondTableQualifiesTheFirstTablesBareColumns) {
  parse("SELECT id, name, \"Name\" n2, sal * 2 twice FROM emp WHERE active ORDER BY id");
  ASSERT_EQ(designer->Tables().size(), 1);
  designer->AddTable("dept");
  designer->DesignToSQL();
  EXPECT_EQ(grid->Cells(bcExpression, 1), "emp.id");
  EXPECT_EQ(grid->Cells(bcExpression, 2), "emp.name");
  EXPECT_EQ(grid->Cells(bcExpression, 3), "\"Name\"");  // not a column of emp: left alone
  EXPECT_EQ(grid->Cells(bcExpression, 4), "sal * 2");   // an expression: left alone
  // Three active employees with each of the three departments.
  EXPECT_EQ(rows("SELECT count(*) FROM (" + text().toStdString() + ") q"), QStringList{"9"})
      << text().toStdString();
}

TEST_F(QueryBuilderTest, ColumnsAreTakenIntoTheGridAndJoinedByDragging) {
  TqoSQLBuildTable* a = designer->AddTable("emp");
  TqoSQLBuildTable* b = designer->AddTable("dept");
  a->ItemList()->item(3)->setSelected(true);  // name
  a->ItemList()->item(6)->setSelected(true);  // Mixed Col
  designer->ItemListDblClick(a);
  EXPECT_EQ(gridRows(), (QStringList{"a.name||1||||", "a.\"Mixed Col\"||1||||"}));

  b->ItemList()->item(0)->setSelected(true);  // "*"
  EXPECT_TRUE(designer->GridDragOver(b->ItemList()));
  designer->GridDragDrop(b->ItemList());
  EXPECT_EQ(gridRows().last(), "b.*||1||||");

  // Dragging a.dept_id onto dept's id makes a join; onto "*" nothing.
  a->ItemList()->setCurrentRow(2);
  b->show();
  designer->show();
  const QPoint idAt = b->ItemList()->visualItemRect(b->ItemList()->item(1)).center();
  const QPoint starAt = b->ItemList()->visualItemRect(b->ItemList()->item(0)).center();
  EXPECT_TRUE(designer->ItemListDragOver(b->ItemList(), a->ItemList(), idAt));
  EXPECT_FALSE(designer->ItemListDragOver(b->ItemList(), a->ItemList(), starAt));
  EXPECT_FALSE(designer->ItemListDragOver(a->ItemList(), a->ItemList(), idAt));
  designer->ItemListDragDrop(b->ItemList(), a->ItemList(), idAt);
  EXPECT_EQ(joins(), QStringList{"a.dept_id 0 b.id 0"});
  EXPECT_EQ(rows(text().toStdString()).size(), 3);
}

// Closing a builder cuts its designer's connections to the statement editor; with many
// designers at distinct addresses, one of them shares Qt's connection lock with the editor.
TEST_F(QueryBuilderTest, ManyDesignersOnOneEditorComeAndGoWithoutAHang) {
  std::vector<std::unique_ptr<TqoSQLDesigner>> designers;
  for (int i = 0; i < 300; ++i) {
    designers.push_back(std::make_unique<TqoSQLDesigner>());
    designers.back()->SetSQLText(memo.get());
  }
  designers.clear();
  // The fixture's designer still hears the editor: a text that no longer matches its design
  // disables the boxes.
  parse(QStringLiteral("SELECT d.id FROM dept d"));
  ASSERT_EQ(designer->Tables().size(), 1);
  EXPECT_TRUE(designer->Tables().front()->isEnabled());
  memo->Lines().SetText(QStringLiteral("SELECT 1"));
  EXPECT_FALSE(designer->Tables().front()->isEnabled());
}

TEST_F(QueryBuilderTest, EditingTheGridWritesTheStatement) {
  designer->AddTable("dept");
  grid->SetEditText(bcExpression, 1, "a.loc");
  EXPECT_EQ(grid->RowCount(), 3);  // a new entry row
  EXPECT_TRUE(grid->Checked(bcShow, 1));
  EXPECT_EQ(rows(text().toStdString()), (QStringList{"Tokyo", "Osaka", "Tokyo"}));
  grid->SetEditText(bcSortOrder, 1, "1");
  grid->SetEditText(bcSort, 1, "降順");
  EXPECT_TRUE(text().contains("DESC"));
  grid->SetEditText(bcSort, 1, "");  // no direction: no sort position either
  EXPECT_EQ(grid->Cells(bcSortOrder, 1), "");
  EXPECT_FALSE(text().contains("ORDER"));

  // The text typed by hand greys the boxes out until the design is rebuilt.
  EXPECT_TRUE(designer->Tables().first()->isEnabled());
  memo->Lines().SetText("SELECT x.id FROM emp x");
  designer->UpdateBoxesEnabled();
  EXPECT_FALSE(designer->Tables().first()->isEnabled());
  designer->SQLToDesign();
  EXPECT_TRUE(designer->Tables().first()->isEnabled());
  EXPECT_EQ(designer->Tables().first()->TableName(), "emp");
}

TEST_F(QueryBuilderTest, JoinLinesHaveGeometryLabelsAndHits) {
  TqoSQLBuildTable* a = designer->AddTable("dept");
  TqoSQLBuildTable* b = designer->AddTable("emp");
  designer->show();
  auto* join = new TqoSQLBuildConnect(designer.get(), a, b, "id", "dept_id");
  join->ConnectType = ctGT;
  join->JoinType = jtLeftOuter;
  join->CalcLines();
  const QPoint* p = join->Lines();
  EXPECT_EQ(p[0].x(), a->geometry().right() + 1);
  EXPECT_EQ(p[1].x(), p[0].x() + 16);
  EXPECT_EQ(p[3].x(), b->x());
  EXPECT_EQ(p[1].y(), p[0].y());
  EXPECT_GT(p[0].y(), a->y());
  EXPECT_LT(p[0].y(), a->geometry().bottom());
  EXPECT_EQ(join->Label(), " >(+)");
  EXPECT_EQ(designer->ConnectAt((p[1] + p[2]) / 2), join);
  EXPECT_EQ(designer->ConnectAt(p[1] + QPoint(0, 30)), nullptr);

  // The to-box moved to the left: the label reads the other way round.
  b->move(0, 300);
  a->move(300, 16);
  join->CalcLines();
  EXPECT_EQ(join->Lines()[0].x(), a->x());
  EXPECT_EQ(join->Label(), "(+)< ");

  // A double-click on the line hands it to the window.
  TqoSQLBuildConnect* passed = nullptr;
  designer->OnConnectDblClick = [&](QObject*, TqoSQLBuildConnect* c) { passed = c; };
  QTest::mouseDClick(designer->BackGround(), Qt::LeftButton, {}, join->Lines()[0] - QPoint(8, 0));
  EXPECT_EQ(passed, join);
  screenshot(designer.get(), "qbuild-designer.png");
  delete join;
  EXPECT_TRUE(designer->Connects().isEmpty());

  // A box dragged by its header moves with the mouse and stops at the top and left edges.
  const QPoint start = a->mapToGlobal(QPoint(10, 5));
  designer->BoxMouseDown(a, start);
  EXPECT_EQ(designer->Selected(), a);
  EXPECT_EQ(designer->State(), dsMoving);
  designer->BoxMouseMove(start + QPoint(-20, 40));
  EXPECT_EQ(a->pos(), QPoint(280, 56));
  designer->BoxMouseMove(start + QPoint(-1000, -1000));
  EXPECT_EQ(a->pos(), QPoint(0, 0));
  designer->BoxMouseUp();
  EXPECT_EQ(designer->State(), dsNormal);
}

}  // namespace
}  // namespace tvxtest
