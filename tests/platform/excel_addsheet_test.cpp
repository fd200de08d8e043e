// Worksheets.Add of the spreadsheet automation: a new empty sheet before the active one, named
// with the first free number, active, and saved as a sound part of the workbook.
#include "excel_fixture.h"

namespace tvxtest {
namespace {

TEST(ExcelAddSheet, NewEmptySheetBeforeTheActiveOne) {
  TExcelApplication excel = TExcelApplication::Create();
  excel.SetSheetsInNewWorkbook(2);
  TExcelWorkbook book = excel.Workbooks().Add();
  book.Worksheets(1).SetName("Sheet3");
  book.Worksheets(2).Activate();  // "Sheet2"
  book.Worksheets(2).Cells(1, 1).SetValue(QStringLiteral("元のシート"));

  TExcelWorksheet added = book.AddWorksheet();
  EXPECT_EQ(added.Name(), "Sheet1");
  EXPECT_EQ(added.Index(), 2);
  EXPECT_EQ(book.ActiveSheet(), added);
  EXPECT_FALSE(added.Cells(1, 1).Value().isValid());
  added.SetName("追加");
  added.Cells(2, 2).SetValue(42);

  const QString file = scratch("added.xlsx");
  excel.SetDisplayAlerts(false);
  book.SaveAs(file);
  excel.Quit();

  const QJsonObject saved = inspect(file);
  EXPECT_EQ(sheetNames(saved), (QStringList{"Sheet3", "追加", "Sheet2"}));
  EXPECT_EQ(saved.value("activeTab").toInt(), 1);
  EXPECT_EQ(cellOf(sheetOf(saved, "追加"), "B2").value("v").toString(), "42");
  EXPECT_EQ(cellOf(sheetOf(saved, "Sheet2"), "A1").value("v").toString(), "元のシート");

  // Read back, the added sheet is one like any other.
  TExcelApplication again = TExcelApplication::Create();
  TExcelWorkbook reread = again.Workbooks().Open(file);
  EXPECT_EQ(reread.Worksheets("追加").Cells(2, 2).Value().toDouble(), 42);
  EXPECT_EQ(reread.AddWorksheet().Name(), "Sheet1");
  again.Quit();
}

}  // namespace
}  // namespace tvxtest
