#pragma once

// What the automation objects share inside the library.

#include "platform/excel/excel.h"
#include "platform/excel/xlsxmodel.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <memory>
#include <vector>

// One application instance: its state and its open workbooks.
struct TExcelInstance {
  bool Ended = false;       // Quit or ended by force
  bool Terminated = false;  // ended by force
  bool DisplayAlerts = true;
  int SheetsInNewWorkbook = 1;
  std::vector<std::shared_ptr<xlsx::Book>> Books;  // in the order they were opened
  std::weak_ptr<xlsx::Book> Active;
};

namespace excel {

[[noreturn]] void Fail(const QString& message);
TExcelInstance& CheckInstance(const std::shared_ptr<TExcelInstance>& app);
xlsx::Book& CheckBook(const std::shared_ptr<TExcelInstance>& app,
                      const std::shared_ptr<xlsx::Book>& book);
xlsx::Sheet& CheckSheet(const std::shared_ptr<TExcelInstance>& app,
                        const std::shared_ptr<xlsx::Book>& book,
                        const std::shared_ptr<xlsx::Sheet>& sheet);

// Asks the user through the program's message dialog; true for OK or Yes.
bool Confirm(const QString& text, int flags);

// Cells.
// The format a new cell at (row, col) gets: its row's format, else its column's, else 0.
int DefaultStyle(const xlsx::Sheet& sheet, int row, int col);
const xlsx::Cell* FindCell(const xlsx::Sheet& sheet, int row, int col);
xlsx::Cell& EnsureCell(xlsx::Sheet& sheet, int row, int col);

// A value turned into what a cell stores; throws EExcelError for a value no cell can hold.
struct TStoredValue {
  xlsx::CellType Type = xlsx::CellType::Empty;
  double Number = 0;
  QString Text;
  int DateFormat = -1;  // built-in number format a General cell takes; -1 for none
};
TStoredValue ToStored(const QVariant& value, bool date1904);
void Store(xlsx::Book& book, xlsx::Sheet& sheet, int row, int col, const TStoredValue& value);
QVariant FromCell(const xlsx::Book& book, const xlsx::Cell& cell);

// Serial day numbers of the workbook's date system; false when the date lies before it.
bool DateToSerial(const QDate& date, bool date1904, double& serial);
QDateTime SerialToDateTime(double serial, bool date1904);

}  // namespace excel
