#pragma once

// How the result frame's workbook output puts one field's value into a cell, so that what the
// workbook holds reads back as the value the server gave:
//
// - NULL is no cell at all; the empty text is a cell holding the empty text.
// - Booleans are the workbook's TRUE and FALSE.
// - Numbers are numbers when a spreadsheet holds them exactly (at most 15 significant digits,
//   finite, not -0); numeric columns with a scale show it ("0.00"). Any other number
//   (numeric(38,10), a bigint beyond 15 digits, NaN, Infinity, -0) is the server's text.
// - Dates, times and timestamps are date serials with a format that shows them whole: the
//   milliseconds when there are any, and for values with a zone the zone's offset as the server
//   writes it ("2024/01/31 16:30:00.123+09": the time is the session's, as the grid shows it).
//   A value a serial cannot hold exactly (microseconds, before 1900, after 9999, BC, infinity,
//   24:00:00) is the server's text.
// - bytea is the server's hex text ("\x00ff..."); every other type (interval, uuid, arrays, json,
//   enums, composites, network types ...) is the server's text.
// - A text longer than a cell holds (32,767 characters) is cut there, never inside a character
//   pair, and counted, so that the output can say so.

#include <QHash>
#include <QString>

class TCellWriter;
class TField;

class TResultCells {
 public:
  explicit TResultCells(TCellWriter& Writer);
  TCellWriter& Writer() const { return writer_; }

  // The number format of the sheet column (row) of a field: the text format "@" for the text
  // kinds, so that what the user types there later stays text; 0 for the others.
  int LineFormat(const TField* Field);
  // Writes the value the field holds in its data set's current record into the cell.
  void Write(int Row, int Column, const TField* Field);
  // A title (any text) into the cell.
  void Title(int Row, int Column, const QString& Text);

  // Values cut to the cell's limit so far, and the first such cell ("C5").
  int CutCount() const { return cuts_; }
  const QString& FirstCut() const { return firstCut_; }

 private:
  void WriteText(int Row, int Column, QString Text, int Format);
  int Format(const QString& Code);

  TCellWriter& writer_;
  QHash<QString, int> formats_;
  int cuts_ = 0;
  QString firstCut_;
};
