// The table-access matrix: how a table name is found in a statement text, which marks a
// statement gives, and the window over the statements the real server recorded.
#include "sqltools/fsqlcrud.h"

#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "frames/rexplan.h"
#include "platform/excel/excel.h"
#include "platform/ui/messagebox.h"
#include "sqltools/fsql.h"
#include "stmtstats_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPointer>
#include "platform/db/fdquery.h"

namespace tvxtest {
namespace {

// Pins the borders a name needs. Blanks, line breaks, a leading dot, double quotes and the end of
// the text count, while a tab, comma, semicolon or bracket does not. A longer word such as
// orders_old or my_orders is no match, and case is ignored.
TEST(TableAccess, WhereATableNameCounts) {
  const struct {
    const char* statement;
    bool occurs;
  } cases[] = {
      {"select o.id from orders o where o.id = 1", true},  // between blanks, alias after it
      {"delete from orders", true},                        // a blank and the name end the text
      {"select * from orders;", false},
      {"select * from orders, items", false},
      {"select * from (orders)", false},
      {"select * from\torders\twhere", false},
      {"select * from public.orders where x", true},   // qualified, then a blank
      {"select * from public.orders\nwhere x", true},  // qualified, then a line break
      {"select *\r\nfrom public.orders\r\nwhere x", true},
      {"select * from\norders where x", true},  // a line break before, a blank after
      {"select * from\r\norders where x", true},
      {"select * from x join orders\nwhere", true},
      {"select * from \"ORDERS\" x", true},  // quoted, any case
      {"SELECT * FROM ORDERS WHERE 1", true},
      {"select * from orders_old where x", false},
      {"select * from my_orders x", false},
      // The name ends the text even when a longer word starts with it before.
      {"select orders_id from orders", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TableNameOccurs("orders", c.statement), c.occurs) << c.statement;
  // A table named like an SQL word is found wherever that word stands between blanks.
  EXPECT_TRUE(TableNameOccurs("order", "select a from t order by a"));
  // An empty name must match nothing, although every text holds an empty string between its
  // blanks.
  EXPECT_FALSE(TableNameOccurs("", "select a from t"));
}

TEST(TableAccess, RowsPerTableAndStatementWithTheirMarks) {
  // One statement can serve several tables: the join names both orders and items, so it has to
  // come back once under each.
  const QStringList statements = {
      "insert into orders values ($1)",
      "select o.id from orders o join items i on i.o = o.id",
      "update items set n = $1",
      "DELETE FROM orders WHERE id = $1",
      "truncate orders restart identity",          // names the table, none of the words
      "select 1 as inserted from orders where x",  // a word inside another word counts
  };
  // The tables are passed in the order the rows should take. "none" occurs in no statement and so
  // gives no row, not an empty one.
  const QList<TAccessRow> rows = BuildAccessRows({"items", "orders", "none"}, statements);
  QStringList got;
  for (const TAccessRow& r : rows)
    got << QString("%1|%2%3%4%5|%6")
               .arg(r.Table)
               .arg(r.Insert ? "C" : "-")
               .arg(r.Select ? "R" : "-")
               .arg(r.Update ? "U" : "-")
               .arg(r.Delete ? "D" : "-")
               .arg(r.Statement);
  // Rows are grouped by table and, within a table, keep the order of the statements. The truncate
  // text is absent because a row without a single mark is dropped. The last row gets C as well as
  // R, since "inserted" contains "insert".
  EXPECT_EQ(got, (QStringList{
                     "items|-R--|select o.id from orders o join items i on i.o = o.id",
                     "items|--U-|update items set n = $1",
                     "orders|C---|insert into orders values ($1)",
                     "orders|-R--|select o.id from orders o join items i on i.o = o.id",
                     "orders|---D|DELETE FROM orders WHERE id = $1",
                     "orders|CR--|select 1 as inserted from orders where x",
                 }));
}

// Opens the window on the fixture's connection and turns its lists into plain strings, so that one
// comparison covers texts, order and marks together and a failure prints the whole list.
class SqlCRUD : public StatStatementsTest {
 protected:
  // Without an owner the window belongs to the fixture's form. The cast is unchecked, so Create
  // has to return a TfrmSQLCRUD.
  TfrmSQLCRUD* open(TfrmObject* owner = nullptr) {
    return static_cast<TfrmSQLCRUD*>(TfrmSQLCRUD::Create(owner ? owner : form));
  }

  // A ticked item gets a trailing "+": "*+" is the ticked star, "orders" an unticked table.
  static QStringList items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
      out << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "+" : "");
    return out;
  }

  // Sets every item one way or the other, so whatever is not named loses its tick, "*" included.
  // An empty list of names leaves nothing ticked.
  static void tick(QListWidget* list, const QStringList& names) {
    for (int i = 0; i < list->count(); ++i)
      list->item(i)->setCheckState(names.contains(list->item(i)->text()) ? Qt::Checked
                                                                         : Qt::Unchecked);
  }

  // The rows of the matrix: table, the four marks and the statement; sorted, as the server
  // gives its statements in no particular order.
  static QStringList matrix(const TqoListView* list) {
    QStringList out;
    for (int i = 0; i < list->ItemCount(); ++i) {
      const TqoListItem* item = list->Item(i);
      QString marks;
      // Subitems 0 to 3 are the marks for insert, select, update and delete, and subitem 4 is the
      // statement. An empty mark becomes "-", so a row with only the select mark reads "-*--".
      for (int s = 0; s < 4; ++s) marks += item->SubItem(s).isEmpty() ? "-" : item->SubItem(s);
      out << item->Caption() + "|" + marks + "|" + item->SubItem(4);
    }
    out.sort();
    return out;
  }

  // Drops only repeats that follow each other. A table whose rows were scattered over the list
  // would show up twice, so the comparison also proves that the rows are grouped by table.
  static QStringList tablesInOrder(const TqoListView* list) {
    QStringList out;
    for (int i = 0; i < list->ItemCount(); ++i)
      if (out.isEmpty() || out.last() != list->Item(i)->Caption()) out << list->Item(i)->Caption();
    return out;
  }
};

TEST_F(SqlCRUD, MarksTheAccessOfRecordedStatementsPerTable) {
  const std::string other = role();
  // The GRANT and the CREATE MATERIALIZED VIEW hold the word SELECT and the name of a table, yet
  // neither is expected in the matrix below. The GRANT is also what lets the other role read
  // orders.
  run({"CREATE TABLE orders (id int, cust int)", "CREATE TABLE customers (id int, name text)",
       "CREATE SCHEMA side", "CREATE TABLE side.stock (id int)",
       "CREATE MATERIALIZED VIEW cust_names AS SELECT name FROM customers",
       "GRANT SELECT ON orders TO PUBLIC", "INSERT INTO orders VALUES (1, 1)",
       "SELECT o.id FROM orders o JOIN customers c ON c.id = o.cust",
       "UPDATE customers SET name = 'x' WHERE id = 1", "DELETE FROM orders WHERE id = 2",
       "SELECT * FROM cust_names WHERE name IS NULL"});
  // Run by the other role, so it must stay out of the first matrix, where the window still shows
  // the fixture's own user, and appear once every user is chosen.
  as(other).exec("SELECT count(*) FROM orders WHERE cust IS NULL");
  TfrmSQLCRUD* window = open();
  EXPECT_EQ(window->windowTitle(), "テーブルアクセス表 - " + form->ConnectionText());
  EXPECT_EQ(window->cmbSchema->currentText(), "public");
  EXPECT_TRUE(window->cmbSchema->findText("side") >= 0);
  EXPECT_EQ(window->cmbUser->currentText(), user());
  // Tables, then materialized views; "*" alone ticked.
  EXPECT_EQ(items(window->lstTable), (QStringList{"*+", "customers", "orders", "cust_names"}));
  // Opening the window fills the choices only; the matrix waits for the refresh.
  EXPECT_EQ(window->lstCRUD->ItemCount(), 0);

  window->actRefresh->trigger();
  // The rows follow the order of the table list, with the materialized view last. This is checked
  // apart from the matrix, which the helper sorts.
  EXPECT_EQ(tablesInOrder(window->lstCRUD), (QStringList{"customers", "orders", "cust_names"}));
  // The server records constants as parameters, so "VALUES (1, 1)" comes back as "VALUES ($1,
  // $2)". The join appears under both of its tables.
  EXPECT_EQ(matrix(window->lstCRUD),
            (QStringList{
                "cust_names|-*--|SELECT * FROM cust_names WHERE name IS NULL",
                "customers|-*--|SELECT o.id FROM orders o JOIN customers c ON c.id = o.cust",
                "customers|--*-|UPDATE customers SET name = $1 WHERE id = $2",
                "orders|*---|INSERT INTO orders VALUES ($1, $2)",
                "orders|-*--|SELECT o.id FROM orders o JOIN customers c ON c.id = o.cust",
                "orders|---*|DELETE FROM orders WHERE id = $1",
            }));

  // Every user: the other role's statement comes along.
  window->cmbUser->setCurrentIndex(0);
  tick(window->lstTable, {"orders"});
  window->actRefresh->trigger();
  // Only looks for the one row, since with every user chosen the server may return further
  // statements that name orders.
  EXPECT_TRUE(matrix(window->lstCRUD)
                  .contains("orders|-*--|SELECT count(*) FROM orders WHERE cust IS NULL"));
  // The recorded join still names customers, but a table that is not ticked gets no rows.
  EXPECT_FALSE(tablesInOrder(window->lstCRUD).contains("customers"));

  // Another schema lists its own tables.
  window->cmbSchema->setCurrentText("side");
  // QComboBox emits activated for a user's choice only, not for a change made by the program, so
  // the test calls the handler itself.
  window->cmbSchemaSelect();
  // The new list starts with "*" ticked again, although only orders was ticked before.
  EXPECT_EQ(items(window->lstTable), (QStringList{"*+", "stock"}));

  // Changing the schema has not emptied the matrix, so the row chosen here still comes from the
  // last refresh.
  window->lstCRUD->Item(0)->SetSelected(true);
  EXPECT_EQ(window->txtQuery->Lines().Text().trimmed(), window->lstCRUD->Item(0)->SubItem(4));
  window->actSQLCopy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), window->lstCRUD->Item(0)->SubItem(4));
  screenshot(window, "sqltools_sqlcrud.png");
}

TEST_F(SqlCRUD, NoTableTickedIsRefused) {
  run({"CREATE TABLE orders (id int)", "SELECT count(*) FROM orders"});
  TfrmSQLCRUD* window = open();
  // Takes the tick from "*" too, which would otherwise stand for all tables.
  tick(window->lstTable, {});
  ScriptedPrompts prompts;
  // The answer has to be queued before the trigger, because the message comes up while the command
  // is still running.
  prompts.answer(IDOK);
  window->actRefresh->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "対象テーブルを選択して下さい。");
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Warning);
  EXPECT_EQ(window->lstCRUD->ItemCount(), 0);
}

TEST_F(SqlCRUD, TheMatrixIntoAWorkbook) {
  // The line breaks are deliberate: the workbook is expected to hold this statement on one line.
  run({"CREATE TABLE orders (id int)", "SELECT id\nFROM orders\nWHERE id > 0"});
  TfrmSQLCRUD* window = open();
  window->actRefresh->trigger();
  ASSERT_EQ(window->lstCRUD->ItemCount(), 1);
  EXPECT_TRUE(window->actExcel->isEnabled());

  const QString dir = currentEnvironment().root() + "/access/";
  // Starts in a folder other than the one chosen in the dialog, so that the check of ExcelDir
  // further down can tell that the choice was remembered.
  AppOption.ExcelDir = currentEnvironment().root() + "/";
  AppOption.ExcelExt = ".XLSX";
  QString proposed;
  // Has to be set up before the trigger, which does not return until the dialog is closed. The
  // ASSERT leaves only this lambda, not the test.
  whenModal([&](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    proposed = files->findChild<QLineEdit*>("fileNameEdit")->text();
    files->findChild<QLineEdit*>("fileNameEdit")->setText(dir + "matrix.xlsx");
    // QFileDialog::accept is protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(files, "accept");
  });
  QDir().mkpath(dir);
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  window->actExcel->trigger();
  // value(0) gives a default prompt when none was asked, so a missing message fails the comparison
  // and does not index past the end.
  EXPECT_EQ(prompts.asked().value(0).Text, "ファイルに出力しました。");
  EXPECT_EQ(proposed, "TBLACCESS.XLSX");
  EXPECT_EQ(AppOption.ExcelDir, dir);

  TExcelApplication excel = TExcelApplication::Create();
  TExcelWorksheet sheet = excel.Workbooks().Open(dir + "matrix.xlsx").ActiveSheet();
  const QStringList expected[] = {
      {"テーブル名", "C", "R", "U", "D", "SQL"},
      {"orders", "", "*", "", "", "SELECT id FROM orders WHERE id > $1"}};
  // Cells counts from 1 and the expected arrays from 0, hence the + 1 on both.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 6; ++c)
      EXPECT_EQ(sheet.Cells(r + 1, c + 1).Value().toString(), expected[r][c]) << r << "," << c;
  // The row after the single data row must be empty, so nothing more was written.
  EXPECT_FALSE(sheet.Cells(3, 1).Value().isValid());
  excel.Quit();
}

TEST_F(SqlCRUD, FollowsTheChosenConnectionAndClosesWithIt) {
  run({"CREATE TABLE orders (id int)"});
  run({"SELECT count(*) FROM orders"});
  TfrmSQLCRUD* window = open();
  window->actRefresh->trigger();
  EXPECT_EQ(window->lstCRUD->ItemCount(), 1);
  TfrmObject* second = connect("public");
  ASSERT_EQ(window->cmbDBName->count(), 2);
  // Finds the entry by the form stored as its data, as both connections may show similar texts.
  window->cmbDBName->setCurrentIndex(window->cmbDBName->findData(TfrmMain::DBFormData(second)));
  window->cmbDBNameChange();
  EXPECT_EQ(window->windowTitle(), "テーブルアクセス表 - " + second->ConnectionText());
  EXPECT_EQ(window->OwnerForm(), second);
  // The query behind the plan has to move along with the owner, or it would go on using the former
  // connection.
  EXPECT_EQ(window->qryPlan->Connection(), second->dbsMain);
  EXPECT_EQ(window->lstCRUD->ItemCount(), 0);  // a new connection empties the matrix

  // Another connection going leaves the window; its own connection going closes it.
  QPointer<TfrmSQLCRUD> alive(window);
  // This is the connection the window was opened on. It now belongs to the second one, so it must
  // outlive its first owner.
  form->MdiWindow()->close();
  settle();
  // Stops here if the window is gone, since the next line uses the raw pointer.
  ASSERT_FALSE(alive.isNull());
  EXPECT_EQ(window->cmbDBName->count(), 1);
  second->MdiWindow()->close();
  settle();
  EXPECT_TRUE(alive.isNull());
}

TEST_F(SqlCRUD, TheCommandsFollowTheChoiceExplainAndClear) {
  run({"CREATE TABLE orders (id int)", "SELECT count(*) FROM orders"});
  TfrmSQLCRUD* window = open();
  // One sign per command, in the order explain, copy SQL, output, Excel, copy. "--+++" means that
  // the matrix has rows but none is chosen: the first two need a chosen statement, the others only
  // rows.
  const auto enabled = [window] {
    QString out;
    for (const QAction* a : {window->actExplan, window->actSQLCopy, window->actOutput,
                             window->actExcel, window->actCopy})
      out += a->isEnabled() ? "+" : "-";
    return out;
  };
  EXPECT_EQ(enabled(), "-----");
  window->actRefresh->trigger();
  ASSERT_EQ(window->lstCRUD->ItemCount(), 1);
  EXPECT_EQ(enabled(), "--+++");
  window->lstCRUD->Item(0)->SetSelected(true);
  EXPECT_EQ(enabled(), "+++++");

  window->actExplan->trigger();
  // The command opens an SQL window, which is found as the active window of the MDI area.
  auto* sql = qobject_cast<TfrmSQL*>(main->MdiArea()->activeSubWindow()->widget());
  ASSERT_NE(sql, nullptr);
  EXPECT_EQ(sql->txtSQL->Lines().Text().trimmed(), "SELECT count(*) FROM orders");
  ASSERT_FALSE(sql->fraExplan->lstPlan->Nodes().isEmpty());
  EXPECT_EQ(sql->fraExplan->lstPlan->Nodes()[1]->Text(), "Aggregate");

  // Clearing the recorded figures reads the matrix again: the statement is gone.
  clearThrough(window->actSQLClear);
  // With the rows gone the statement text is emptied too, and all five commands are disabled
  // again.
  EXPECT_EQ(window->lstCRUD->ItemCount(), 0);
  EXPECT_EQ(window->txtQuery->Lines().Text().trimmed(), "");
  EXPECT_EQ(enabled(), "-----");
}
}  // namespace
}  // namespace tvxtest
