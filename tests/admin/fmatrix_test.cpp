// The dependency matrix against the real server: the objects depending on the selected ones,
// those they depend on (a view through its rule, a table through its column defaults, overloaded
// functions by their argument types), the columns of relations; Excel with and without a
// template, blocks of the clipboard text, and the clipboard copy.
#include "admin/fmatrix.h"
#include "admin/entrypoints.h"
#include "admin_fixture.h"
#include "controls/qogrid.h"
#include "platform/excel/excel.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_globals.h"
#include "support/prompts.h"
#include "support/workbookreader.h"
#include "workspace/object_actions_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>

#include <cstdint>

namespace tvxtest {
namespace {

const char* const kMatrixFixture = R"SQL(
  CREATE SEQUENCE app.nums;
  CREATE TABLE app.items (id int PRIMARY KEY DEFAULT nextval('app.nums'), name varchar(20),
                          orders_id int);
  CREATE INDEX items_name ON app.items (name);
  CREATE VIEW app.v_both AS
    SELECT o.id, i.name FROM app.orders o JOIN app.items i ON i.orders_id = o.id;
  CREATE TABLE app.parted (id int) PARTITION BY RANGE (id);
  CREATE VIEW app.v_parted AS SELECT id FROM app.parted;
)SQL";

// Three overloads of a function, each depending on its own table. From PostgreSQL 14 on a body
// in BEGIN ATOMIC records that dependency; before it the fixture records it as such a body does.
std::string FunctionsFixture() {
  const struct {
    const char* argument;
    const char* table;
  } overloads[] = {{"a int", "app.orders"}, {"a text", "app.items"}, {"", "app.lines"}};
  std::string sql;
  for (const auto& f : overloads) {
    const std::string head =
        std::string("CREATE FUNCTION app.f(") + f.argument + ") RETURNS bigint ";
    const std::string query = std::string("SELECT count(*) FROM ") + f.table;
    if (serverMajor() >= 14) {
      sql += head + "BEGIN ATOMIC " + query + "; END;\n";
    } else {
      sql += head + "LANGUAGE sql AS '" + query + "';\n";
      sql += std::string("INSERT INTO pg_depend VALUES ('pg_proc'::regclass, 'app.f(") +
             (*f.argument ? std::string(f.argument).substr(2) : "") +
             ")'::regprocedure, 0, 'pg_class'::regclass, '" + f.table + "'::regclass, 0, 'n');\n";
    }
  }
  return sql;
}

class MatrixWindow : public ObjectActionsTest {
 protected:
  void SetUp() override {
    ObjectActionsTest::SetUp();
    if (HasFailure()) return;
    AppOption.KeepAliveInterval = 0;
    AppOption.ExcelExt = ".XLSX";
    AppOption.ExcelMatrixRow = 60;
    AppOption.ExcelMatrixCol = 30;
    AppOption.PasteDialog = false;
    AppOption.PasteColumn = 0;
    observer().exec(kMatrixFixture);
    observer().exec(FunctionsFixture());
    RegisterAdminTools();
    connectAndListAll();
  }

  TfrmMatrix* open() {
    form->actMatrixExecute(form->actMatrix);
    settle();
    auto* window = qobject_cast<TfrmMatrix*>(main->MdiArea()->currentSubWindow()->widget());
    EXPECT_NE(window, nullptr);
    return window;
  }

  // Every row of the grid, cells joined by "|".
  static QStringList grid(const TfrmMatrix* window) {
    QStringList out;
    for (int r = 0; r < window->grdMatrix->RowCount(); ++r)
      out << window->grdMatrix->Rows(r).join('|');
    return out;
  }

  static int kindAt(const TfrmMatrix* window, int col, int row) {
    return int(reinterpret_cast<std::intptr_t>(window->grdMatrix->Objects(col, row)));
  }

  // Answers the save dialog with Name in the test's folder.
  QString saveAs(const QString& name) {
    const QString path = currentEnvironment().root() + "/matrix/" + name;
    QDir().mkpath(currentEnvironment().root() + "/matrix");
    whenModal([path](QWidget* dialog) {
      auto* files = qobject_cast<QFileDialog*>(dialog);
      ASSERT_NE(files, nullptr);
      files->findChild<QLineEdit*>("fileNameEdit")->setText(path);
      QMetaObject::invokeMethod(files, "accept");
    });
    return path;
  }
};

TEST(MatrixNames, DisplayNamesByKind) {
  EXPECT_EQ(MatrixDisplayName(ot::Function, "f", "", "int4,text"), "f(int4,text)");
  EXPECT_EQ(MatrixDisplayName(ot::Aggregate, "s", "", ""), "s()");
  EXPECT_EQ(MatrixDisplayName(ot::Trigger, "trg", "orders", ""), "orders.trg");
  EXPECT_EQ(MatrixDisplayName(ot::PackageBody, "p", "pkg", "int4"), "pkg.p(int4)");
  EXPECT_EQ(MatrixDisplayName(ot::Table, "t", "x", "y"), "t");
}

// The objects that depend on the selected tables: one column each, sorted by schema and name, a
// view on both tables in one column with two marks; the tables' own defaults leave them out.
TEST_F(MatrixWindow, ObjectsDependingOnTheSelection) {
  selectRows({{"orders", ot::Table}, {"items", ot::Table}, {"nums", ot::Sequence}});
  TfrmMatrix* window = open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "マトリックス表 - " + form->ConnectionText());
  EXPECT_EQ(window->pagMatrix->currentIndex(), 0);
  EXPECT_EQ(window->grdMatrix->FixedRows(), 2);
  EXPECT_EQ(window->grdMatrix->FixedCols(), 2);
  // Rows in list order; a primary key's index depends on its constraint, not on the table.
  EXPECT_EQ(grid(window), (QStringList{
                              "||app|app|app|app|app|app|app",
                              "||f(int4)|f(text)|items|items_name|orders.trg|v_both|v_orders",
                              "items|app||○||○||○|",
                              "nums|app|||○||||",
                              "orders|app|○||||○|○|○",
                          }));
  EXPECT_EQ(kindAt(window, 2, 1), ot::Function);
  EXPECT_EQ(kindAt(window, 4, 1), ot::Table);
  EXPECT_EQ(kindAt(window, 5, 1), ot::Index);
  EXPECT_EQ(kindAt(window, 6, 1), ot::Trigger);
  EXPECT_EQ(kindAt(window, 7, 1), ot::View);
  EXPECT_EQ(kindAt(window, 0, 2), ot::Table);
  EXPECT_GT(window->grdMatrix->RowHeights(1), window->grdMatrix->RowHeights(0));
  EXPECT_GT(window->grdMatrix->ColWidths(0), 18);
  screenshot(window, "matrix_referenced.png");

  // With nothing selected the refresh shows the placeholders.
  form->lstObject->clearSelection();
  window->actRefresh->trigger();
  EXPECT_EQ(grid(window), (QStringList{"||", "||(該当なし)", "(未選択)||"}));
  EXPECT_EQ(kindAt(window, 0, 2), 41);
  EXPECT_EQ(kindAt(window, 2, 1), 41);
}

// What the selected objects depend on: a table its default's sequence, a view the tables of its
// rule (not itself), each overload of a function its own table; a partitioned table has no kind
// and is left out.
TEST_F(MatrixWindow, ObjectsTheSelectionDependsOn) {
  selectRows({{"items", ot::Table}, {"v_both", ot::View}, {"v_parted", ot::View}});
  for (int i = 0; i < form->lstObject->ItemCount(); ++i)
    if (form->lstObject->Item(i)->Caption() == "f") form->lstObject->Item(i)->SetSelected(true);
  ASSERT_EQ(form->lstObject->SelCount(), 6);  // three overloads of f
  TfrmMatrix* window = open();
  ASSERT_NE(window, nullptr);
  window->pagMatrix->setCurrentIndex(1);
  EXPECT_EQ(window->grdMatrix->parentWidget(), window->tabObject1);
  EXPECT_EQ(grid(window), (QStringList{
                              "||app|app|app|app",
                              "||items|lines|nums|orders",
                              "f(int4)|app||||○",
                              "f(text)|app|○|||",
                              "f()|app||○||",
                              "items|app|||○|",
                              "v_both|app|○|||○",
                              "v_parted|app||||",
                          }));
  EXPECT_EQ(kindAt(window, 4, 1), ot::Sequence);
}

// The columns of the selected relations: one row per name and type, "◎" for key columns; kinds
// without columns add nothing.
TEST_F(MatrixWindow, ColumnsOfTheSelectedRelations) {
  selectRows({{"orders", ot::Table},
              {"items", ot::Table},
              {"items_name", ot::Index},
              {"v_both", ot::View},
              {"nums", ot::Sequence}});
  TfrmMatrix* window = open();
  ASSERT_NE(window, nullptr);
  window->pagMatrix->setCurrentIndex(2);
  EXPECT_EQ(grid(window), (QStringList{
                              "||items|items_name|orders|v_both",
                              "||app|app|app|app",
                              "amount|numeric|||○|",
                              "id|integer|◎||◎|○",
                              "name|character varying(20)|○|○||○",
                              "orders_id|integer|○|||",
                          }));
  EXPECT_EQ(kindAt(window, 3, 1), ot::Index);
  screenshot(window, "matrix_fields.png");
}

// To a new workbook: the grid from A1 with the page's title in A1; the clipboard comes back.
// To the clipboard: every row, headers included, separated as the paste option says.
TEST_F(MatrixWindow, ExcelWithoutTemplateAndClipboard) {
  selectRows({{"orders", ot::Table}, {"items", ot::Table}});
  TfrmMatrix* window = open();
  ASSERT_NE(window, nullptr);
  const QStringList rows = grid(window);
  AppOption.ExcelFormMatrix.clear();
  QApplication::clipboard()->setText("ユーザーの文");
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  const QString file = saveAs("plain.xlsx");
  window->actExcel->trigger();
  EXPECT_EQ(prompts.asked().last().Text, "ファイルが出力されました。");
  EXPECT_EQ(QApplication::clipboard()->text(), "ユーザーの文");
  EXPECT_EQ(AppOption.ExcelDir, currentEnvironment().root() + "/matrix/");
  {
    TExcelApplication excel = TExcelApplication::Create();
    TExcelWorkbook book = excel.Workbooks().Open(file);
    EXPECT_EQ(book.WorksheetCount(), 1);
    TExcelWorksheet sheet = book.ActiveSheet();
    EXPECT_EQ(sheet.Cells(1, 1).Value().toString(), "OBJECT＼被参照");
    for (int r = 0; r < rows.size(); ++r) {
      const QStringList cells = rows[r].split('|');
      for (int c = r == 0 ? 1 : 0; c < cells.size(); ++c)
        EXPECT_EQ(sheet.Cells(r + 1, c + 1).Value().toString(), cells[c]) << r << "," << c;
    }
    excel.Quit();
  }

  AppOption.PasteDialog = true;
  prompts.answer(IDYES, {true}).answer(IDOK);
  window->actCopy->trigger();
  QString expected;
  for (const QString& row : rows) expected += QString(row).replace('|', ',') + "\r\n";
  EXPECT_EQ(QApplication::clipboard()->text(), expected);
  EXPECT_EQ(AppOption.PasteColumn, 1);
}

// The program's template: installed into the data folder at the first output, its block
// repeated downwards to cover the rows; a template of its own, repeated downwards and to the
// right.
TEST_F(MatrixWindow, ExcelOnTemplates) {
  // A table of 70 columns: 70 data rows on the columns page.
  QString columns;
  for (int i = 1; i <= 70; ++i)
    columns += QString(i > 1 ? ", c%1 int" : "c%1 int").arg(i, 2, 10, QChar('0'));
  observer().exec("CREATE TABLE app.wide (" + columns.toStdString() + ")");
  form->ShowObject(false);
  selectRows({{"wide", ot::Table}});
  TfrmMatrix* window = open();
  ASSERT_NE(window, nullptr);
  window->pagMatrix->setCurrentIndex(2);
  ASSERT_EQ(window->grdMatrix->RowCount(), 72);

  // The shipped template, found beside the program.
  const QString program = currentEnvironment().root() + "/program/";
  QDir().mkpath(program + "xlsdef");
  ASSERT_TRUE(QFile::copy(QStringLiteral(TARVENIX_SOURCE_DIR) + "/resources/xlsdef/qomatrix.xlsx",
                          program + "xlsdef/qomatrix.xlsx"));
  const QString savedProgramDir = ProgramDir;
  ProgramDir = program;
  AppOption.ExcelFormMatrix = ProgramDataDir + "xlsdef/qomatrix.xls";
  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK);
  const QString shipped = saveAs("shipped.xlsx");
  window->actExcel->trigger();
  ProgramDir = savedProgramDir;
  EXPECT_TRUE(QFile::exists(ProgramDataDir + "xlsdef/qomatrix.xlsx"));
  {
    const QJsonObject book = InspectXlsx(shipped, nullptr);
    ASSERT_FALSE(book.isEmpty());
    EXPECT_EQ(book.value("problems").toArray(), QJsonArray());
    const QJsonObject sheet = book.value("sheets").toArray().at(0).toObject();
    const QJsonObject cells = sheet.value("cells").toObject();
    // The block of rows 3 to 62 again from row 63 to 122, data and formats.
    EXPECT_EQ(cells.value("A72").toObject().value("v").toString(), "c70");
    EXPECT_EQ(cells.value("C72").toObject().value("v").toString(), "○");
    EXPECT_EQ(cells.value("C72").toObject().value("s"), cells.value("C3").toObject().value("s"));
    EXPECT_EQ(cells.value("AF122").toObject().value("s"),
              cells.value("AF62").toObject().value("s"));
    EXPECT_FALSE(cells.contains("A123"));
    EXPECT_FALSE(cells.contains("AG3"));
    EXPECT_EQ(cells.value("A1").toObject().value("v").toString(), "項目＼表");
  }

  // A small template of its own: a 2 x 2 block, which five rows and three columns repeat
  // twice downwards and once to the right.
  const QString own = currentEnvironment().root() + "/own.xlsx";
  {
    TExcelApplication excel = TExcelApplication::Create();
    TExcelWorksheet sheet = excel.Workbooks().Add().ActiveSheet();
    sheet.Range("C3:D4").SetNumberFormat("0.000");
    sheet.Range("A3:B4").SetNumberFormat("@");
    excel.SetDisplayAlerts(false);
    excel.ActiveWorkbook().SaveAs(own);
    excel.Quit();
  }
  AppOption.ExcelFormMatrix = own;
  AppOption.ExcelMatrixRow = 2;
  AppOption.ExcelMatrixCol = 2;
  selectRows({{"orders", ot::Table}, {"items", ot::Table}, {"v_both", ot::View}});
  window->actRefresh->trigger();
  ASSERT_EQ(window->grdMatrix->RowCount(), 6);  // 4 data rows
  ASSERT_EQ(window->grdMatrix->ColCount(), 5);  // 3 data columns
  const QString small = saveAs("own-out.xlsx");
  window->actExcel->trigger();
  TExcelApplication excel = TExcelApplication::Create();
  TExcelWorksheet sheet = excel.Workbooks().Open(small).ActiveSheet();
  for (const auto& [row, col, format] :
       std::initializer_list<std::tuple<int, int, const char*>>{{3, 3, "0.000"},
                                                                {6, 4, "0.000"},
                                                                {5, 1, "@"},
                                                                {6, 2, "@"},
                                                                {3, 5, "0.000"},
                                                                {6, 6, "0.000"},
                                                                {7, 3, "General"},
                                                                {3, 7, "General"}})
    EXPECT_EQ(sheet.Cells(row, col).NumberFormat(), format) << row << "," << col;
  EXPECT_EQ(sheet.Cells(3, 1).Value().toString(), "amount");
  excel.Quit();
}

// A grid whose text does not fit into one clipboard block continues on the row right after the
// previous block.
TEST_F(MatrixWindow, LargeGridsInSeveralBlocks) {
  QString columns;
  for (int i = 1; i <= 1200; ++i)
    columns += QString(i > 1 ? ", %1 int" : "%1 int")
                   .arg(QString("column_%1_").arg(i, 4, 10, QChar('0')) + QString(45, 'x'));
  observer().exec("CREATE TABLE app.huge (" + columns.toStdString() + ")");
  form->ShowObject(false);
  selectRows({{"huge", ot::Table}});
  TfrmMatrix* window = open();
  ASSERT_NE(window, nullptr);
  window->pagMatrix->setCurrentIndex(2);
  ASSERT_EQ(window->grdMatrix->RowCount(), 1202);
  AppOption.ExcelFormMatrix.clear();
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  const QString file = saveAs("huge.xlsx");
  window->actExcel->trigger();
  TExcelApplication excel = TExcelApplication::Create();
  TExcelWorksheet sheet = excel.Workbooks().Open(file).ActiveSheet();
  for (int r = 2; r < 1202; ++r) {
    ASSERT_EQ(sheet.Cells(r + 1, 1).Value().toString(), window->grdMatrix->Cells(0, r)) << r;
    ASSERT_EQ(sheet.Cells(r + 1, 3).Value().toString(), "○") << r;
  }
  EXPECT_FALSE(sheet.Cells(1203, 1).Value().isValid());
  excel.Quit();
}

}  // namespace
}  // namespace tvxtest
