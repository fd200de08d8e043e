#pragma once

// How the result frame's workbook output puts one field's value into a cell, so that what the
// workbook holds reads back as the value the server gave:
//
// - NULL is no cell at all; the empty text is a cell holding the empty text.
// - Booleans are the workbook's TRUE and FALSE.
// - One column, one kind of cell: the values of a field are all written the same way, so that
//   the sheet sorts and filters them as one kind. Plan decides it from every value first.
// - Numbers are numbers when a spreadsheet holds every value of the column exactly (at most 15
//   significant digits, finite, not -0); numeric columns with a scale show it ("0.00"). A column
//   with any other number (numeric(38,10), a bigint beyond 15 digits, NaN, Infinity, -0) is the
//   server's text throughout.
// - Dates, times and timestamps are date serials when a serial holds every value of the column
//   exactly, with one format that shows them whole: the milliseconds when any value has them,
//   and for values with a zone the zone's offset as the server writes it, when every value has
//   the same ("2024/01/31 16:30:00.123+09": the time is the session's, as the grid shows it).
//   A column with any value a serial cannot hold (microseconds, before 1900, after 9999, BC,
//   infinity, 24:00:00, offsets that differ) is the server's text throughout.
// - bytea is the server's hex text ("\x00ff..."); every other type (interval, uuid, arrays, json,
//   enums, composites, network types ...) is the server's text.
// - A text longer than a cell holds (32,767 characters) is cut there, never inside a character
//   pair, and counted, so that the output can say so.

#include <QHash>
#include <QString>

#include <functional>
#include <vector>

class TCellWriter;
class TDataSet;
class TField;

class TResultCells {
 public:
  explicit TResultCells(TCellWriter& Writer);
  TCellWriter& Writer() const { return writer_; }

  // Reads every record of DataSet (from its first; it is left on its first record) and decides
  // for each of Fields how its cells are written; Write follows the plan, the field given by its
  // place in Fields. Go is asked before each record: false (the user stopped) ends the planning,
  // and Plan returns false.
  bool Plan(TDataSet* DataSet, const std::vector<TField*>& Fields,
            const std::function<bool()>& Go = {});

  // The number format of the sheet column (row) of a field: the text format "@" for the text
  // kinds, so that what the user types there later stays text; 0 for the others.
  int LineFormat(const TField* Field);
  // Writes the value that Fields[Index] of the plan holds in the current record into the cell.
  void Write(int Row, int Column, int Index);
  // A title (any text) into the cell.
  void Title(int Row, int Column, const QString& Text);

  // Values cut to the cell's limit so far, and the first such cell ("C5").
  int CutCount() const { return cuts_; }
  const QString& FirstCut() const { return firstCut_; }

 private:
  // How a field's cells are written, with the formats they take, made once.
  enum class TCellKind { Value, Text, DateTime };
  struct TColumnPlan {
    const TField* field = nullptr;
    TCellKind kind = TCellKind::Value;  // Value: as the field's kind says; numbers as numbers
    int numberFormat = 0;               // a number's ("0.00" for a scale), a date-time's
    int lineFormat = 0;                 // a text's: the column's (row's) own
    bool utf8 = false;                  // its text is the value's bytes as they came
  };

  void WriteText(int Row, int Column, QString Text, int Format);
  int Format(const QString& Code);

  TCellWriter& writer_;
  std::vector<TColumnPlan> plans_;
  QHash<QString, int> formats_;
  int cuts_ = 0;
  QString firstCut_;
};
