#pragma once

// The spreadsheet automation of the program: the members of the spreadsheet application's
// automation interface that the report writers use (application, workbooks, worksheets, cells and
// ranges, Value, Copy, Delete, Activate, Select, PasteSpecial, ColumnWidth, SaveAs, Quit), over
// an in-memory workbook that reads and writes .xlsx files itself.
//
//   TExcelApplication excel = TExcelApplication::Create();
//   excel.SetSheetsInNewWorkbook(1);
//   excel.Workbooks().Open(template);           // or Add()
//   TExcelWorksheet sheet = excel.ActiveWorkbook().ActiveSheet();
//   sheet.Range(sheet.Cells(5, 1), sheet.Cells(9, 3)).SetValue(array);
//   excel.SetDisplayAlerts(false);
//   excel.ActiveWorkbook().SaveAs(file);
//   excel.SetDisplayAlerts(true);
//   excel.Quit();
//
// The objects are handles, as automation references are: copies refer to the same thing, and an
// application instance lives while any handle of it does, even after Quit (see TExcelWindow).
// Every failure throws EExcelError with a message for the user; a handle whose workbook was
// closed, whose sheet was deleted or whose instance has ended throws on use.
//
// Templates: .xlsx (and the other Office Open XML workbook kinds) are opened; 97-2003 .xls
// workbooks are refused with a message saying so. Everything a template holds is kept: cell
// formats, column widths, row heights, merged cells, print settings, drawings and every part the
// automation does not model are written back unchanged; copies of sheets take their parts along.
// Values written into cells follow the application's rules: a date goes into a General cell as a
// date format, text stays text (a leading "'" is dropped, "=" starts no formula), numbers are
// numbers, and in a cell of the text format "@" a number or date becomes the text it shows. Sheets
// that hold tables or pivot tables cannot be copied; formulas are carried, not calculated: a saved
// workbook keeps no values of its formulas, so whatever opens it calculates them.
//
// How files are made: every workbook, new or opened, lives in one model (xlsxmodel.h) and is
// saved by one writer that rewrites only what the automation changes and copies every other part
// of the package as it was read. That is what keeps a template's look, which a writer of new
// files could only rebuild in part. New workbooks come from libxlsxwriter, which writes the
// empty workbook (package, theme, default formats); it is read in like a template, so new and
// opened workbooks behave alike.

#include "platform/exceptions.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace xlsx {
struct Book;
struct Sheet;
struct Rect;
}  // namespace xlsx
struct TExcelInstance;
class TCellWriter;

class EExcelError : public Exception {
 public:
  using Exception::Exception;
};

// A save the user stopped while the file was written (Esc, the stop button of the window that
// waits for it): nothing was written under the file's name.
class EExcelStopped : public EExcelError {
 public:
  explicit EExcelStopped(const QString& FileName);
};

// A two-dimensional array of values for Range.Value, indexed from 0: (row, column). Values are
// empty (QVariant()), texts, numbers, Booleans, QDate, QDateTime or QTime.
class TExcelArray {
 public:
  TExcelArray() = default;
  TExcelArray(int Rows, int Cols);
  int RowCount() const { return rows_; }
  int ColCount() const { return cols_; }
  QVariant& operator()(int Row, int Col);
  const QVariant& operator()(int Row, int Col) const;

 private:
  int rows_ = 0;
  int cols_ = 0;
  std::vector<QVariant> values_;
};

class TExcelWorksheet;

// A rectangle of cells of one worksheet (a cell, a block, whole columns or whole rows).
class TExcelRange {
 public:
  TExcelRange() = default;

  int Row() const;  // first row, 1-based
  int Column() const;
  int RowsCount() const;
  int ColumnsCount() const;
  QString Address() const;  // "A1" or "A1:C3"
  TExcelWorksheet Worksheet() const;

  // The value of the first cell: empty, QString, double, bool, QDate/QDateTime/QTime for a cell
  // with a date or time format, an error text such as "#N/A". A formula cell gives the value the
  // file it was read from held for it, if any.
  QVariant Value() const;
  // Every cell's value, row by row.
  TExcelArray Values() const;
  // One value into every cell of the range.
  void SetValue(const QVariant& Value);
  // The array into the range, cell (i, j) from array (i, j). The array must cover the range;
  // cells outside the range are not written. Throws before writing anything when a value cannot
  // be stored.
  void SetValue(const TExcelArray& Values);

  // Copies the cells of this range (values, formulas with their relative references moved, cell
  // formats, merged areas inside the range, and the heights of its rows; whole columns also take
  // their widths) to the block of the same size whose first cell is the first cell of
  // Destination, on the same or another sheet of the same workbook. On the same sheet the
  // conditional formats and data validations of the copied cells cover the copies too.
  void Copy(const TExcelRange& Destination) const;
  // Writes the text on the clipboard into the sheet from this range's first cell: rows split at
  // line ends, cells at TAB; a cell in double quotes may hold TAB and line breaks ("" is a quote).
  // A number or a date/time in ISO form becomes a number or date unless the cell has the text
  // format "@"; everything else is text. Does nothing when the clipboard holds no text.
  void PasteSpecial();

  // The first cell becomes the active cell / the range the selection of its sheet. The sheet
  // must be the active sheet of its workbook.
  void Activate();
  void Select();

  // Width of the range's columns in characters of the default font.
  double ColumnWidth() const;
  void SetColumnWidth(double Width);
  // The number format code of the first cell ("General", "@", "yyyy/mm/dd", ...); setting it
  // formats every cell, and for whole columns or rows also the columns' or rows' own format.
  QString NumberFormat() const;
  void SetNumberFormat(const QString& Format);

 private:
  friend class TExcelWorksheet;
  enum class Kind { Cells, Columns, Rows };
  TExcelRange(std::shared_ptr<TExcelInstance> App, std::shared_ptr<xlsx::Book> Book,
              std::shared_ptr<xlsx::Sheet> Sheet, int Top, int Left, int Bottom, int Right, Kind K);
  xlsx::Sheet& CheckSheet() const;
  xlsx::Book& CheckBook() const;

  std::shared_ptr<TExcelInstance> app_;
  std::shared_ptr<xlsx::Book> book_;
  std::shared_ptr<xlsx::Sheet> sheet_;
  int top_ = 1, left_ = 1, bottom_ = 1, right_ = 1;
  Kind kind_ = Kind::Cells;
};

class TExcelWorksheet {
 public:
  TExcelWorksheet() = default;
  bool IsEmpty() const { return !sheet_; }

  QString Name() const;
  // A sheet name has 1 to 31 characters, none of : \ / ? * [ ], does not begin or end with "'",
  // is not "History" and is not the name of another sheet of the workbook (letter case ignored).
  void SetName(const QString& Name);
  int Index() const;  // 1-based position in the workbook

  TExcelRange Cells(int Row, int Column) const;
  TExcelRange Range(const QString& Address) const;  // "A1", "B2:D5"
  TExcelRange Range(const TExcelRange& Cell1, const TExcelRange& Cell2) const;
  TExcelRange Columns(int Column) const;
  TExcelRange Rows(int Row) const;

  void Activate();
  void Select();
  // Typed cells into this sheet (cellwriter.h), for as long as the sheet exists; cells in any
  // order. A cell written takes the number format given and keeps the rest of its format (a
  // template's fonts, borders and fills).
  std::unique_ptr<TCellWriter> CellWriter() const;
  // A copy of the sheet inserted before or after Sheet of the same workbook; the copy becomes
  // the active sheet and is named "<name> (2)" (or the next free number).
  void CopyBefore(const TExcelWorksheet& Sheet);
  void CopyAfter(const TExcelWorksheet& Sheet);
  // Deletes the sheet. With DisplayAlerts on, a sheet holding data is deleted only when the user
  // agrees; false when the sheet stays. The last visible sheet cannot be deleted.
  bool Delete();

  bool operator==(const TExcelWorksheet& o) const { return sheet_ == o.sheet_; }

 private:
  friend class TExcelWorkbook;
  friend class TExcelRange;
  TExcelWorksheet(std::shared_ptr<TExcelInstance> App, std::shared_ptr<xlsx::Book> Book,
                  std::shared_ptr<xlsx::Sheet> Sheet);
  xlsx::Sheet& Check() const;
  void CopyTo(const TExcelWorksheet& Sheet, int Offset);

  std::shared_ptr<TExcelInstance> app_;
  std::shared_ptr<xlsx::Book> book_;
  std::shared_ptr<xlsx::Sheet> sheet_;
};

class TExcelWorkbook {
 public:
  TExcelWorkbook() = default;
  bool IsEmpty() const { return !book_; }

  QString FullName() const;  // the file it was opened from or saved as; empty for a new one
  TExcelWorksheet ActiveSheet() const;
  int WorksheetCount() const;
  TExcelWorksheet Worksheets(int Index) const;  // 1-based
  TExcelWorksheet Worksheets(const QString& Name) const;
  void Activate();
  // Worksheets.Add: a new empty worksheet named "Sheet<n>" (the first free number) before the
  // active sheet; it becomes the active sheet.
  TExcelWorksheet AddWorksheet();
  // Saves the workbook as a .xlsx file under FileName, replacing an existing file only once the
  // new one is complete (a failed save leaves neither a partial file nor a changed old one). The
  // file is written on a thread of its own while the caller's windows wait for it (a large
  // workbook takes seconds); the user can stop it there, and SaveAs then throws EExcelStopped.
  // With DisplayAlerts on, an existing file is replaced only when the user agrees. A name ending
  // in ".xls" is refused: the automation writes the .xlsx format only. The saved file is then
  // opened with the desktop's default application for it, unless TARVENIX_NO_DESKTOP_OPEN is
  // set in the environment.
  void SaveAs(const QString& FileName);
  // Closes the workbook without saving it.
  void Close();

 private:
  friend class TExcelWorkbooks;
  friend class TExcelApplication;
  TExcelWorkbook(std::shared_ptr<TExcelInstance> App, std::shared_ptr<xlsx::Book> Book);
  xlsx::Book& Check() const;

  std::shared_ptr<TExcelInstance> app_;
  std::shared_ptr<xlsx::Book> book_;
};

class TExcelWorkbooks {
 public:
  int Count() const;
  // A new workbook of SheetsInNewWorkbook empty sheets ("Sheet1", ...); it becomes active.
  TExcelWorkbook Add();
  // Opens a workbook file; it becomes active. A 97-2003 .xls workbook, a missing file and a file
  // that is no .xlsx workbook are refused with a message that names the file. The file is read
  // on a thread of its own while the caller's windows wait for it.
  TExcelWorkbook Open(const QString& FileName);

 private:
  friend class TExcelApplication;
  explicit TExcelWorkbooks(std::shared_ptr<TExcelInstance> App) : app_(std::move(App)) {}
  std::shared_ptr<TExcelInstance> app_;
};

// The window of an application instance as TerminateExcel sees it: it answers while the
// instance exists (an instance outlives Quit while handles of it are still held, as an automation
// server stays alive while it has references) and can be ended by force.
class TExcelWindow {
 public:
  TExcelWindow() = default;
  bool IsNull() const { return instance_.expired(); }
  // True while the instance exists and has not been ended by force. The instance runs inside this
  // program, so nothing can change while the caller waits: the answer is given at once.
  bool Responds() const;
  // Ends the instance: its workbooks are discarded and every handle of it stops working.
  void Terminate() const;

 private:
  friend class TExcelApplication;
  explicit TExcelWindow(std::weak_ptr<TExcelInstance> Instance) : instance_(std::move(Instance)) {}
  std::weak_ptr<TExcelInstance> instance_;
};

class TExcelApplication {
 public:
  // An empty reference ("Unassigned").
  TExcelApplication() = default;
  // A new application instance with no workbook.
  static TExcelApplication Create();
  bool IsEmpty() const { return !app_; }

  // The version of the workbook format the automation writes, as the application reports it:
  // "12.0", the version that introduced the .xlsx format.
  QString Version() const;
  // Closes every workbook without saving and ends the instance for every later call.
  void Quit();
  bool DisplayAlerts() const;
  void SetDisplayAlerts(bool Value);
  int SheetsInNewWorkbook() const;
  void SetSheetsInNewWorkbook(int Value);  // 1 to 255

  TExcelWorkbooks Workbooks() const;
  TExcelWorkbook ActiveWorkbook() const;  // empty when no workbook is open
  TExcelWorksheet ActiveSheet() const;    // of the active workbook
  TExcelWorksheet Worksheets(int Index) const;
  TExcelWorksheet Worksheets(const QString& Name) const;

  TExcelWindow hwnd() const;

 private:
  TExcelInstance& Check() const;
  std::shared_ptr<TExcelInstance> app_;
};

Q_DECLARE_METATYPE(TExcelWorksheet)

// Opens a finished file with the desktop's default application; nothing happens when the
// environment variable TARVENIX_NO_DESKTOP_OPEN is set (tests).
void OpenWithDesktop(const QString& FileName);

// Why Name cannot be the name of a sheet (1 to 31 characters, none of : \ / ? * [ ], not
// beginning or ending with "'", not "History"); empty when it can.
QString SheetNameFault(const QString& Name);
