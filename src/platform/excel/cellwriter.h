#pragma once

// Typed cells written into one worksheet: what the result outputs need beyond the automation's
// Range.Value. Every value is stored as it is (a text exactly, the empty text as a value of its
// own, a number or date-time with the number format that shows it), and fast enough for results
// of a million cells. Two writers stand behind it: TStreamWorkbook (streambook.h), a new workbook
// written straight to its file, and TExcelWorksheet::CellWriter(), a sheet of a workbook the
// automation holds (a template).
//
// Rows and columns are 1-based. A streamed sheet may take its rows in ascending order only; the
// writers document what they allow.

#include <QDate>
#include <QString>

class TCellWriter {
 public:
  virtual ~TCellWriter() = default;

  // The handle of a number format by its code ("@", "yyyy/mm/dd hh:mm:ss", "0.00"): the same code
  // gives the same handle. Handle 0 leaves the format of the cell (or of its row or column) as it
  // is.
  virtual int NumberFormat(const QString& Code) = 0;

  // The width of a column in characters of the default font (as Range.ColumnWidth) and the number
  // format of the whole column (0: none).
  virtual void SetColumn(int Column, double Width, int Format) = 0;
  // The number format of a whole row; given before the row's first cell (in a streamed sheet,
  // in the order of the rows: after the cells of every row above it).
  virtual void SetRowFormat(int Row, int Format) = 0;

  // A text as it is, the empty text included, of at most 32,767 characters (the cell's limit;
  // longer texts throw EExcelError).
  virtual void Text(int Row, int Column, const QString& Value, int Format) = 0;
  // The same for a text given as UTF-8 (a value as the server sent it), without its conversion
  // where the writer takes UTF-8 itself.
  virtual void TextUtf8(int Row, int Column, const char* Data, int Length, int Format) {
    Text(Row, Column, QString::fromUtf8(Data, Length), Format);
  }
  // A finite number.
  virtual void Number(int Row, int Column, double Value, int Format) = 0;
  virtual void Boolean(int Row, int Column, bool Value) = 0;
  // A date with a time of day in milliseconds, or a time alone (Date invalid), as the serial of
  // the workbook's date system. False, with nothing written, when that system has no serial for
  // the date (before 1900, or before 1904 in a workbook of the 1904 system).
  virtual bool DateTime(int Row, int Column, const QDate& Date, qint64 MSecsOfDay, int Format) = 0;
  // Whether DateTime takes this date (an invalid date, a time alone, always).
  virtual bool HoldsDate(const QDate& Date) const = 0;
};
