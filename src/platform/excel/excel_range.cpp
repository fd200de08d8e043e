// Ranges: values, copies, pasting, selection, column widths and number formats.
#include "platform/excel/excel.h"

#include "platform/excel/excel_internal.h"
#include "platform/ui/jobs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

using namespace excel;

namespace excel {

// A negative Style means that the row or column has no format of its own. Hence the tests for >=
// 0: a row entry that holds only a height must not hide the format of the column.
int DefaultStyle(const xlsx::Sheet& sheet, int row, int col) {
  const auto r = sheet.Rows.find(row);
  if (r != sheet.Rows.end() && r->second.Style >= 0) return r->second.Style;
  const auto c = sheet.Cols.find(col);
  if (c != sheet.Cols.end() && c->second.Style >= 0) return c->second.Style;
  return 0;
}

// Looks the cell up without creating anything, which sheet.Cells[row] would do for a missing row.
const xlsx::Cell* FindCell(const xlsx::Sheet& sheet, int row, int col) {
  const auto r = sheet.Cells.find(row);
  if (r == sheet.Cells.end()) return nullptr;
  const auto c = r->second.find(col);
  return c == r->second.end() ? nullptr : &c->second;
}

// An existing cell comes back untouched. A new one starts with the format its row or column
// prescribes, so it looks like the blank it replaces.
xlsx::Cell& EnsureCell(xlsx::Sheet& sheet, int row, int col) {
  auto& cells = sheet.Cells[row];
  auto it = cells.find(col);
  if (it != cells.end()) return it->second;
  xlsx::Cell cell;
  cell.Style = DefaultStyle(sheet, row, col);
  return cells.emplace(col, cell).first->second;
}

// The result is to be used only when true is returned: in the 1904 system serial is also set, to a
// negative number, for a date that is too early.
bool DateToSerial(const QDate& date, bool date1904, double& serial) {
  if (!date.isValid()) return false;
  if (date1904) {
    const qint64 days = QDate(1904, 1, 1).daysTo(date);
    serial = static_cast<double>(days);
    return days >= 0;
  }
  if (date < QDate(1900, 1, 1)) return false;
  // Counting from 30 December 1899 is right from 1 March 1900 on, which becomes 61. Earlier dates
  // are one less: 1 January 1900 is 2 days after the base and becomes 1, 28 February becomes 59.
  // No date yields 60.
  qint64 days = QDate(1899, 12, 30).daysTo(date);
  // The 1900 date system counts a 29 February 1900 that never was.
  if (date < QDate(1900, 3, 1)) --days;
  serial = static_cast<double>(days);
  return true;
}

QDateTime SerialToDateTime(double serial, bool date1904) {
  // floor, not truncation, keeps the fraction positive for negative numbers too: -0.25 is day -1
  // plus 0.75, that is 18:00.
  const double whole = std::floor(serial);
  qint64 days = static_cast<qint64>(whole);
  QDate date;
  if (date1904) {
    date = QDate(1904, 1, 1).addDays(days);
  } else if (days < 61) {
    // Mirrors DateToSerial: below 61 the base is one day later, so 1 gives 1 January 1900 and 59
    // gives 28 February. Day 60 has no real date and is shown as 28 February as well.
    date = QDate(1899, 12, 31).addDays(days);
    if (days == 60) date = QDate(1900, 2, 28);
  } else {
    date = QDate(1899, 12, 30).addDays(days);
  }
  // Rounding to whole milliseconds absorbs the binary error of the fraction; cutting it off could
  // turn 12:00:00 into 11:59:59.999. A fraction that rounds up to a full day carries into the next
  // date through addMSecs, and UTC keeps daylight saving changes out of the sum.
  const qint64 ms = std::llround((serial - whole) * 86400000.0);
  return QDateTime(date, QTime(0, 0), Qt::UTC).addMSecs(ms);
}

// Only the value and the date system count here. What the target cell's format makes of the value
// is decided in Store, so one result can be stored into many cells.
TStoredValue ToStored(const QVariant& value, bool date1904) {
  TStoredValue v;
  // The Empty type returned here makes Store clear the cell.
  if (!value.isValid() || value.isNull()) return v;
  const auto timeFraction = [](const QTime& t) { return t.msecsSinceStartOfDay() / 86400000.0; };
  switch (value.typeId()) {
    case QMetaType::Bool:
      v.Type = xlsx::CellType::Boolean;
      v.Number = value.toBool() ? 1 : 0;
      return v;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
      v.Type = xlsx::CellType::Number;
      v.Number = value.toDouble();
      // Infinity and NaN have no form as a cell number, so they are refused before anything is
      // written.
      if (!std::isfinite(v.Number))
        Fail(QStringLiteral("セルに書けない数値です: %1").arg(value.toString()));
      return v;
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
      const bool withTime = value.typeId() == QMetaType::QDateTime;
      const QDateTime dt = value.toDateTime();
      if (DateToSerial(dt.date(), date1904, v.Number)) {
        v.Type = xlsx::CellType::Number;
        if (withTime) v.Number += timeFraction(dt.time());
        // Only a suggestion: Store applies it when the cell has the General format. ShownText
        // knows the same three numbers (14 date, 22 date and time, 21 time), so a format added
        // here needs a case there.
        v.DateFormat = withTime ? 22 : 14;
        return v;
      }
      // Before the workbook's first day: the date as text, nothing lost.
      v.Type = xlsx::CellType::Text;
      v.Text = withTime ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                        : dt.date().toString(Qt::ISODate);
      return v;
    }
    case QMetaType::QTime:
      v.Type = xlsx::CellType::Number;
      // A time alone is a fraction of a day and needs no date system: 06:00 becomes 0.25.
      v.Number = timeFraction(value.toTime());
      v.DateFormat = 21;
      return v;
    default:
      break;
  }
  v.Type = xlsx::CellType::Text;
  v.Text = value.toString();
  // A leading apostrophe marks text as text, and is not part of it.
  if (v.Text.startsWith(u'\'')) v.Text.remove(0, 1);
  if (v.Text.size() > xlsx::MaxCellText)
    Fail(QStringLiteral("セルに入る文字数 (%1) を超えています (%2 文字)。")
             .arg(xlsx::MaxCellText)
             .arg(v.Text.size()));
  if (v.Text.isEmpty()) v.Type = xlsx::CellType::Empty;
  return v;
}

namespace {

// A number, Boolean, date or time as text, in the short forms of the Japanese locale.
QString ShownText(const TStoredValue& v, bool date1904) {
  // Booleans must be caught first, since their Number of 0 or 1 would otherwise be printed as a
  // digit.
  if (v.Type == xlsx::CellType::Boolean)
    return v.Number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
  const QDateTime dt = SerialToDateTime(v.Number, date1904);
  switch (v.DateFormat) {
    case 14:
      return dt.toString(QStringLiteral("yyyy/M/d"));
    case 22:
      return dt.toString(QStringLiteral("yyyy/M/d H:mm:ss"));
    case 21:
      return dt.toString(QStringLiteral("H:mm:ss"));
    default:
      // The shortest form that reads back as the same number: 0.1 gives "0.1", not a row of 17
      // digits. The decimal sign is a point whatever the system's locale.
      return QString::number(v.Number, 'g', QLocale::FloatingPointShortest);
  }
}

}  // namespace

// The one place where a value meets the format of its cell; SetValue, PasteSpecial and the typed
// cell writer all end here. The format must therefore be set before the call, as it decides
// whether a number stays a number.
void Store(xlsx::Book& book, xlsx::Sheet& sheet, int row, int col, const TStoredValue& value) {
  if (value.Type == xlsx::CellType::Empty) {
    // A cell without value and without a format of its own is no cell at all.
    const xlsx::Cell* cell = FindCell(sheet, row, col);
    if (!cell) return;
    // A cell whose format differs from what its row or column gives, such as a bordered cell of a
    // template, is not erased: it goes on below and stays as an empty cell with its format.
    if (cell->Style == DefaultStyle(sheet, row, col)) {
      // This lookup cannot miss, because FindCell has just found a cell in the row.
      auto r = sheet.Cells.find(row);
      r->second.erase(col);
      if (r->second.empty()) sheet.Cells.erase(r);
      return;
    }
  }
  xlsx::Cell& cell = EnsureCell(sheet, row, col);
  cell.Type = value.Type;
  cell.Number = value.Number;
  cell.Text = value.Text;
  // Extra carries the formula, so dropping it makes the new value replace the formula. Only this
  // cell's reference is released; another cell sharing the same object keeps it.
  cell.Extra.reset();
  const bool number = value.Type == xlsx::CellType::Number || value.Type == xlsx::CellType::Boolean;
  if (number && book.CellFormats.IsText(cell.Style)) {
    // A cell of the text format takes what is put into it as the text it would show.
    cell.Type = xlsx::CellType::Text;
    cell.Text = ShownText(value, book.Date1904);
  } else if (value.DateFormat >= 0 && book.CellFormats.NumFmtId(cell.Style) == 0) {
    // Number format 0 is General. A cell that already has another format keeps it: a date put into
    // a "yyyy/mm" cell goes on showing year and month.
    cell.Style = book.CellFormats.WithNumFmtId(cell.Style, value.DateFormat);
  }
}

QVariant FromCell(const xlsx::Book& book, const xlsx::Cell& cell) {
  switch (cell.Type) {
    case xlsx::CellType::Empty:
      return QVariant();
    case xlsx::CellType::Text:
    case xlsx::CellType::Error:
      return cell.Text;
    case xlsx::CellType::Boolean:
      return cell.Number != 0;
    case xlsx::CellType::Number:
      break;
  }
  // A date is stored as a plain number, so only the cell's format tells the two apart.
  if (!book.CellFormats.IsDate(cell.Style)) return cell.Number;
  const QDateTime dt = SerialToDateTime(cell.Number, book.Date1904);
  const QString code = book.CellFormats.FormatCode(cell.Style).toLower();
  // The format's letters and the number together choose the returned type. An "m" is not looked
  // at, as it can mean month or minute; "g" and "e" are the era codes of Japanese formats. The
  // number 45000.5 under "yyyy/mm/dd" counts as having a time because of its fraction, and comes
  // back as QDateTime so that the noon is not lost.
  const bool hasTime =
      code.contains(u'h') || code.contains(u's') || cell.Number != std::floor(cell.Number);
  const bool hasDate =
      code.contains(u'y') || code.contains(u'd') || code.contains(u'g') || code.contains(u'e');
  if (!hasTime) return dt.date();
  // A QTime cannot hold a day or more: 0.25 under "h:mm" returns 06:00, but 1.5 falls through to a
  // full date and time.
  if (!hasDate && cell.Number < 1) return dt.time();
  return dt;
}

}  // namespace excel

// ---- TExcelArray ----

TExcelArray::TExcelArray(int Rows, int Cols)
    : rows_(std::max(0, Rows)),
      cols_(std::max(0, Cols)),
      values_(static_cast<size_t>(rows_) * cols_) {}

// The values lie row by row: with 3 columns, (2, 1) is element 7. The indexes are 0-based, unlike
// the 1-based rows and columns of ranges.
QVariant& TExcelArray::operator()(int Row, int Col) {
  if (Row < 0 || Row >= rows_ || Col < 0 || Col >= cols_)
    Fail(QStringLiteral("配列の添え字 (%1, %2) が範囲外です。").arg(Row).arg(Col));
  return values_[static_cast<size_t>(Row) * cols_ + Col];
}

const QVariant& TExcelArray::operator()(int Row, int Col) const {
  // Shares the bounds check of the other overload, which changes nothing itself; the caller still
  // gets a const reference.
  return const_cast<TExcelArray&>(*this)(Row, Col);
}

// ---- TExcelRange ----

TExcelRange::TExcelRange(std::shared_ptr<TExcelInstance> App, std::shared_ptr<xlsx::Book> Book,
                         std::shared_ptr<xlsx::Sheet> Sheet, int Top, int Left, int Bottom,
                         int Right, Kind K)
    : app_(std::move(App)),
      book_(std::move(Book)),
      sheet_(std::move(Sheet)),
      top_(Top),
      left_(Left),
      bottom_(Bottom),
      right_(Right),
      kind_(K) {}

xlsx::Sheet& TExcelRange::CheckSheet() const {
  // The qualification is needed: without it the name would find this member, which takes no
  // arguments.
  return excel::CheckSheet(app_, book_, sheet_);
}

xlsx::Book& TExcelRange::CheckBook() const {
  // Goes through the sheet, so a range whose sheet is gone cannot reach the workbook either.
  CheckSheet();
  return *book_;
}

int TExcelRange::Row() const {
  // Even the plain getters check the handle first, so that a dead range throws instead of
  // returning coordinates of a sheet that no longer exists.
  CheckSheet();
  return top_;
}
int TExcelRange::Column() const {
  CheckSheet();
  return left_;
}
int TExcelRange::RowsCount() const {
  CheckSheet();
  return bottom_ - top_ + 1;
}
int TExcelRange::ColumnsCount() const {
  CheckSheet();
  return right_ - left_ + 1;
}

QString TExcelRange::Address() const {
  CheckSheet();
  return xlsx::RectName({top_, left_, bottom_, right_});
}

TExcelWorksheet TExcelRange::Worksheet() const {
  CheckSheet();
  return TExcelWorksheet(app_, book_, sheet_);
}

QVariant TExcelRange::Value() const {
  const xlsx::Sheet& sheet = CheckSheet();
  const xlsx::Cell* cell = FindCell(sheet, top_, left_);
  // A position without a stored cell reads as empty. Whole columns and rows are accepted here,
  // since only the first cell is read.
  return cell ? FromCell(*book_, *cell) : QVariant();
}

TExcelArray TExcelRange::Values() const {
  const xlsx::Sheet& sheet = CheckSheet();
  // A whole column would need an array element for every row up to MaxRows, used or not.
  if (kind_ != Kind::Cells) Fail(QStringLiteral("列全体や行全体の値は読めません。"));
  TExcelArray values(bottom_ - top_ + 1, right_ - left_ + 1);
  // Walks only the cells that are stored, starting at the first one inside the range; the rest of
  // the array keeps its empty values. Sheet row 5 of a range that starts at row 4 lands in array
  // row 1.
  for (auto r = sheet.Cells.lower_bound(top_); r != sheet.Cells.end() && r->first <= bottom_; ++r)
    for (auto c = r->second.lower_bound(left_); c != r->second.end() && c->first <= right_; ++c)
      values(r->first - top_, c->first - left_) = FromCell(*book_, c->second);
  return values;
}

void TExcelRange::SetValue(const QVariant& Value) {
  xlsx::Sheet& sheet = CheckSheet();
  // Converted once and before the loop, so a value no cell can hold throws with the sheet
  // unchanged. Store still decides for each cell: 5 stays a number in a General cell and becomes
  // the text "5" in an "@" cell of the same range.
  const TStoredValue v = ToStored(Value, book_->Date1904);
  if (kind_ != Kind::Cells) Fail(QStringLiteral("列全体や行全体には値を書けません。"));
  for (int r = top_; r <= bottom_; ++r)
    for (int c = left_; c <= right_; ++c) Store(*book_, sheet, r, c, v);
}

void TExcelRange::SetValue(const TExcelArray& Values) {
  xlsx::Sheet& sheet = CheckSheet();
  const int rows = bottom_ - top_ + 1;
  const int cols = right_ - left_ + 1;
  if (kind_ != Kind::Cells) Fail(QStringLiteral("列全体や行全体には値を書けません。"));
  // A larger array is accepted; its surplus rows and columns are ignored.
  if (Values.RowCount() < rows || Values.ColCount() < cols)
    Fail(QStringLiteral("配列 (%1 行 %2 列) が範囲 %3 に足りません。")
             .arg(Values.RowCount())
             .arg(Values.ColCount())
             .arg(Address()));
  // Every value is checked before the first is written: a failure leaves the sheet unchanged.
  // A large array is written in turns of a job: the workbook is the job's own.
  std::vector<TStoredValue> stored;
  stored.reserve(static_cast<size_t>(rows) * cols);
  for (int r = 0; r < rows; ++r) {
    jobs::GiveTurn();
    for (int c = 0; c < cols; ++c) stored.push_back(ToStored(Values(r, c), book_->Date1904));
  }
  // Follows the row by row order in which stored was filled; the two double loops must stay alike.
  size_t k = 0;
  for (int r = 0; r < rows; ++r) {
    jobs::GiveTurn();
    for (int c = 0; c < cols; ++c) Store(*book_, sheet, top_ + r, left_ + c, stored[k++]);
  }
}

namespace {

// Conditional formats and data validations of the copied cells apply to the copies as well: the
// moved parts of their ranges are added to them. Their formulas are relative to the first cell
// of their ranges, which stays, so every added cell is judged like the cell it copies.
void ExtendRanges(xlsx::Sheet& sheet, const xlsx::Rect& from, int dRow, int dCol) {
  QDomElement root = sheet.Dom.documentElement();
  QList<QDomElement> targets = xlsx::Children(root, QStringLiteral("conditionalFormatting"));
  targets += xlsx::Children(xlsx::FirstChild(root, QStringLiteral("dataValidations")),
                            QStringLiteral("dataValidation"));
  for (QDomElement e : targets) {
    QStringList refs = e.attribute(QStringLiteral("sqref")).split(u' ', Qt::SkipEmptyParts);
    const QStringList original = refs;
    // Runs over the ranges as they were before the call. Walking the growing list would look at
    // the added pieces too and could move them a second time when source and target overlap.
    for (const QString& ref : original) {
      xlsx::Rect r;
      if (!xlsx::ParseRectName(ref, r) || !r.Intersects(from)) continue;
      // Only the part inside the copied block moves. Copying A1:C2 five rows down with a rule on
      // B1:D1 takes the part B1:C1 and turns the attribute into "B1:D1 B6:C6".
      const xlsx::Rect part{std::max(r.Top, from.Top), std::max(r.Left, from.Left),
                            std::min(r.Bottom, from.Bottom), std::min(r.Right, from.Right)};
      const QString moved = xlsx::RectName(
          {part.Top + dRow, part.Left + dCol, part.Bottom + dRow, part.Right + dCol});
      // Repeating the same copy must not list the same range again.
      if (!refs.contains(moved)) refs.append(moved);
    }
    if (refs != original) e.setAttribute(QStringLiteral("sqref"), refs.join(u' '));
  }
}

}  // namespace

// Works in three steps: take everything needed from the source, clear the target block, write the
// moved copies. Checks that can refuse the copy come before the first change to the target.
void TExcelRange::Copy(const TExcelRange& Destination) const {
  xlsx::Sheet& source = CheckSheet();
  xlsx::Sheet& target = Destination.CheckSheet();
  if (Destination.book_ != book_)
    Fail(QStringLiteral("セルは同じブックの中にだけコピーできます。"));
  // Only the first cell of the destination matters, not its size: copying from A5 to C8 gives
  // offsets of 3 rows and 2 columns.
  const int dRow = Destination.top_ - top_;
  const int dCol = Destination.left_ - left_;
  const xlsx::Rect from{top_, left_, bottom_, right_};
  const xlsx::Rect to{top_ + dRow, left_ + dCol, bottom_ + dRow, right_ + dCol};
  // Whole columns reach down to MaxRows, so their destination has to start in row 1; likewise
  // whole rows need one that starts in column 1. Anything else ends here.
  if (to.Bottom > xlsx::MaxRows || to.Right > xlsx::MaxCols)
    Fail(QStringLiteral("コピー先 %1 がシートの範囲を超えます。").arg(Destination.Address()));

  // What the source holds is taken first, so that source and target may overlap.
  struct Taken {
    // Row and Col are positions in the source; the offsets are added only when the cell is
    // written.
    int Row;
    int Col;
    xlsx::Cell Cell;
  };
  std::vector<Taken> cells;
  for (auto r = source.Cells.lower_bound(from.Top);
       r != source.Cells.end() && r->first <= from.Bottom; ++r)
    for (auto c = r->second.lower_bound(from.Left); c != r->second.end() && c->first <= from.Right;
         ++c)
      cells.push_back({r->first, c->first, c->second});
  // Rows without stored properties are not in the list, so the matching target rows keep the
  // height they have.
  std::vector<std::pair<int, xlsx::RowProps>> rows;
  for (auto r = source.Rows.lower_bound(from.Top);
       r != source.Rows.end() && r->first <= from.Bottom; ++r)
    rows.emplace_back(r->first, r->second);
  std::vector<std::pair<int, xlsx::ColProps>> cols;
  if (kind_ == Kind::Columns)
    for (auto c = source.Cols.lower_bound(from.Left);
         c != source.Cols.end() && c->first <= from.Right; ++c)
      cols.emplace_back(c->first, c->second);
  // Only merged areas lying wholly inside the block are copied. With A1:B2 merged, copying A1:A2
  // takes the cells but not the merge.
  QList<xlsx::Rect> merges;
  for (const xlsx::Rect& m : source.Merges)
    if (from.Contains(m.Top, m.Left) && from.Contains(m.Bottom, m.Right))
      merges.append({m.Top + dRow, m.Left + dCol, m.Bottom + dRow, m.Right + dCol});

  for (auto r = target.Cells.lower_bound(to.Top); r != target.Cells.end() && r->first <= to.Bottom;
       ++r)
    r->second.erase(r->second.lower_bound(to.Left), r->second.upper_bound(to.Right));
  for (const Taken& t : cells) {
    xlsx::Cell cell = t.Cell;
    if (cell.HasFormula()) {
      // The copied cell still points to the source cell's CellExtra, so the formula is moved in a
      // new object; changing the shared one would alter the source formula as well.
      auto extra = std::make_shared<xlsx::CellExtra>(*cell.Extra);
      extra->Formula = xlsx::ShiftFormula(extra->Formula, dRow, dCol);
      // A formula that covers an area names it in its ref attribute, which has to move along:
      // C1:C3 copied ten rows down becomes C11:C13.
      for (auto& [name, value] : extra->FormulaAttrs) {
        xlsx::Rect ref;
        if (name == u"ref" && xlsx::ParseRectName(value, ref))
          value = xlsx::RectName(
              {ref.Top + dRow, ref.Left + dCol, ref.Bottom + dRow, ref.Right + dCol});
      }
      cell.Extra = extra;
    }
    target.Cells[t.Row + dRow][t.Col + dCol] = cell;
  }
  // Formats of the template repeat with its rows: heights go along, and for whole rows or
  // columns their own formats and widths as well.
  for (const auto& [row, props] : rows) {
    xlsx::RowProps& r = target.Rows[row + dRow];
    if (kind_ == Kind::Rows) {
      r = props;
    } else {
      // The target row's own format stays, because it also applies to columns outside the copied
      // block.
      r.Height = props.Height;
      r.CustomHeight = props.CustomHeight;
    }
  }
  // The list is filled only for whole columns, so copying a block of cells leaves widths alone.
  for (const auto& [col, props] : cols) target.Cols[col + dCol] = props;
  // Merged areas must not overlap, so whatever touches the target block goes first, even if it
  // only reaches in partly. When source and target overlap this can remove merges of the source;
  // the list taken above is not affected.
  target.Merges.erase(std::remove_if(target.Merges.begin(), target.Merges.end(),
                                     [&](const xlsx::Rect& m) { return m.Intersects(to); }),
                      target.Merges.end());
  target.Merges.append(merges);
  // Only within one sheet: on another sheet the rules would need formulas of their own.
  if (&target == &source) ExtendRanges(target, from, dRow, dCol);
}

namespace {

// Rows of fields of clipboard text, as the spreadsheet application reads it.
QList<QStringList> SplitClipboardText(const QString& text) {
  // Reads character by character; fieldStart is true only before the first character of a field,
  // the one place where a quote opens a quoted field. The text a, TAB, "b, line feed, c", line
  // feed gives one row of two fields, the second with a line break in it.
  QList<QStringList> rows;
  QStringList row;
  QString field;
  qsizetype i = 0;
  bool fieldStart = true;
  auto endRow = [&] {
    row.append(field);
    rows.append(row);
    row.clear();
    field.clear();
    fieldStart = true;
  };
  while (i < text.size()) {
    const QChar c = text[i];
    if (fieldStart && c == u'"') {
      // A quoted field: up to the quote not doubled; what follows it up to TAB or line end is
      // taken as it stands.
      ++i;
      // If the closing quote is missing, the rest of the text belongs to this field.
      while (i < text.size()) {
        if (text[i] == u'"') {
          if (i + 1 < text.size() && text[i + 1] == u'"') {
            field += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      // Must be cleared even for an empty quoted field: a further quote is then an ordinary
      // character, and a field of just two quotes at the end of the text still counts as a field.
      fieldStart = false;
      continue;
    }
    fieldStart = false;
    if (c == u'\t') {
      row.append(field);
      field.clear();
      fieldStart = true;
      ++i;
    } else if (c == u'\r' || c == u'\n') {
      endRow();
      // CR LF is a single line end; taken as two it would add an empty row after every line.
      i += (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
    } else {
      field += c;
      ++i;
    }
  }
  // Closes a last row that has no line end. Text ending in a line break gets no extra empty row,
  // while one ending in TAB keeps its last, empty field.
  if (!fieldStart || !row.isEmpty() || !field.isEmpty()) endRow();
  return rows;
}

// The value a pasted text stands for: numbers that keep every digit, dates and times in ISO
// form; any other text stays text.
QVariant ParsePasted(const QString& text) {
  // Static, so that the patterns are compiled once and not for each pasted field.
  static const QRegularExpression number(
      QStringLiteral("^[+-]?(?:([0-9]+)(?:\\.([0-9]*))?|\\.([0-9]+))(?:[eE][+-]?[0-9]+)?$"));
  static const QRegularExpression date(
      QStringLiteral("^([0-9]{4})[-/]([0-9]{1,2})[-/]([0-9]{1,2})(?:[ "
                     "T]([0-9]{1,2}):([0-9]{2})(?::([0-9]{2})(?:\\.([0-9]{1,3})[0-9]*)?)?)?$"));
  static const QRegularExpression time(
      QStringLiteral("^([0-9]{1,2}):([0-9]{2})(?::([0-9]{2})(?:\\.([0-9]{1,3})[0-9]*)?)?$"));
  const auto n = number.match(text);
  if (n.hasMatch()) {
    const QString whole = n.captured(1);
    // The digits before and after the point without the exponent, to count the significant ones:
    // "0.0012" gives "00012", which the loop cuts to "12". Trailing zeros do count, so a 16-digit
    // "1000000000000000" stays text.
    QString digits = whole + n.captured(2) + n.captured(3);
    while (digits.startsWith(u'0')) digits.remove(0, 1);
    // Leading zeros ("007") and more than 15 significant digits would be lost in a number.
    const bool leadingZero = whole.size() > 1 && whole.startsWith(u'0');
    bool ok = false;
    // The C locale makes the point the decimal sign on every system. Something like "1e999" does
    // not fit into a double and stays text.
    const double d = QLocale::c().toDouble(text, &ok);
    if (ok && !leadingZero && digits.size() <= 15 && std::isfinite(d)) return d;
    return text;
  }
  auto ms = [](const QString& fraction) {
    // The digits are a decimal fraction, not a count: ".5" is padded to "500" and means 500 ms.
    // Digits after the third are matched by the pattern but not captured.
    return fraction.isEmpty() ? 0 : fraction.leftJustified(3, u'0').toInt();
  };
  const auto t = time.match(text);
  if (t.hasMatch()) {
    // Missing seconds give an empty capture, which toInt reads as 0. The pattern admits values
    // such as "25:00"; QTime finds them invalid and the text is kept.
    const QTime value(t.captured(1).toInt(), t.captured(2).toInt(), t.captured(3).toInt(),
                      ms(t.captured(4)));
    return value.isValid() ? QVariant(value) : QVariant(text);
  }
  const auto d = date.match(text);
  if (d.hasMatch()) {
    const QDate day(d.captured(1).toInt(), d.captured(2).toInt(), d.captured(3).toInt());
    // The pattern checks only the shape, so "2023-02-30" gets this far and is kept as text.
    if (!day.isValid()) return text;
    if (d.captured(4).isEmpty()) return day;
    const QTime at(d.captured(4).toInt(), d.captured(5).toInt(), d.captured(6).toInt(),
                   ms(d.captured(7)));
    return at.isValid() ? QVariant(QDateTime(day, at)) : QVariant(text);
  }
  return text;
}

}  // namespace

void TExcelRange::PasteSpecial() {
  xlsx::Sheet& sheet = CheckSheet();
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QString text = clipboard ? clipboard->text() : QString();
  if (text.isEmpty()) return;
  const QList<QStringList> rows = SplitClipboardText(text);
  int width = 0;
  // Rows may differ in length. The limit is tested with the widest one; a shorter row leaves the
  // cells to its right as they are.
  for (const QStringList& row : rows) width = std::max(width, static_cast<int>(row.size()));
  if (top_ + rows.size() - 1 > xlsx::MaxRows || left_ + width - 1 > xlsx::MaxCols)
    Fail(QStringLiteral("貼り付ける内容がシートの範囲を超えます。"));
  // All fields are converted and checked before the first is stored, so that a failure leaves the
  // sheet unchanged.
  std::vector<std::tuple<int, int, TStoredValue>> stored;
  for (int r = 0; r < rows.size(); ++r) {
    for (int c = 0; c < rows[r].size(); ++c) {
      const int row = top_ + r;
      const int col = left_ + c;
      const xlsx::Cell* cell = FindCell(sheet, row, col);
      // The format is looked up without creating the cell, because it decides how the text is
      // read: "1/2" and "007" stay text in any case, but "12" becomes a number unless the format
      // is "@".
      const int style = cell ? cell->Style : DefaultStyle(sheet, row, col);
      const QString& field = rows[r][c];
      // An empty field is an empty value and clears the cell it falls on.
      QVariant value = field.isEmpty() ? QVariant() : QVariant(field);
      if (!field.isEmpty() && !book_->CellFormats.IsText(style)) value = ParsePasted(field);
      // Pasted text is taken as it is: an apostrophe stays part of it.
      TStoredValue v = value.typeId() == QMetaType::QString
                           ? TStoredValue{xlsx::CellType::Text, 0, field, -1}
                           : ToStored(value, book_->Date1904);
      if (v.Type == xlsx::CellType::Text && v.Text.size() > xlsx::MaxCellText)
        Fail(QStringLiteral("セルに入る文字数 (%1) を超えています。").arg(xlsx::MaxCellText));
      stored.emplace_back(row, col, v);
    }
  }
  for (const auto& [row, col, v] : stored) Store(*book_, sheet, row, col, v);
}

namespace {

// The selection element of the sheet's first view that belongs to its active pane.
QDomElement SelectionOf(xlsx::Sheet& sheet) {
  QDomElement root = sheet.Dom.documentElement();
  QDomElement views = xlsx::FirstChild(root, QStringLiteral("sheetViews"));
  if (views.isNull()) {
    views = sheet.Dom.createElement(sheet.Prefix + QStringLiteral("sheetViews"));
    // The file format fixes the order of a worksheet's child elements, so the new element cannot
    // simply be appended.
    xlsx::InsertOrdered(root, views, xlsx::WorksheetOrder());
  }
  QDomElement view = xlsx::FirstChild(views, QStringLiteral("sheetView"));
  if (view.isNull()) {
    view = sheet.Dom.createElement(sheet.Prefix + QStringLiteral("sheetView"));
    view.setAttribute(QStringLiteral("workbookViewId"), 0);
    views.appendChild(view);
  }
  // Split or frozen views have a selection element for each pane. Without a pane element the name
  // is empty, and so is the attribute of a selection that names none, so the comparison below
  // serves both cases.
  const QString pane =
      xlsx::FirstChild(view, QStringLiteral("pane")).attribute(QStringLiteral("activePane"));
  for (const QDomElement& s : xlsx::Children(view, QStringLiteral("selection")))
    if (s.attribute(QStringLiteral("pane")) == pane) return s;
  QDomElement selection = sheet.Dom.createElement(sheet.Prefix + QStringLiteral("selection"));
  if (!pane.isEmpty()) selection.setAttribute(QStringLiteral("pane"), pane);
  xlsx::InsertOrdered(view, selection,
                      {QStringLiteral("pane"), QStringLiteral("selection"),
                       QStringLiteral("pivotSelection"), QStringLiteral("extLst")});
  return selection;
}

void RequireActive(const xlsx::Book& book, const std::shared_ptr<xlsx::Sheet>& sheet) {
  // Compares the objects, not the names. The handle must have been checked before, as the message
  // reads the sheet's name.
  if (book.Active.lock() != sheet)
    Fail(QStringLiteral("アクティブでないシート %1 のセルは選択できません。").arg(sheet->Name));
}

}  // namespace

void TExcelRange::Activate() {
  xlsx::Sheet& sheet = CheckSheet();
  RequireActive(*book_, sheet_);
  QDomElement selection = SelectionOf(sheet);
  const QString cell = xlsx::CellName(top_, left_);
  xlsx::Rect current;
  const QString sqref = selection.attribute(QStringLiteral("sqref"));
  // An active cell inside the current selection leaves the selection standing: with B2:D5
  // selected, activating C3 only moves the active cell, while activating F1 reduces the selection
  // to F1.
  if (!xlsx::ParseRectName(sqref, current) || !current.Contains(top_, left_))
    selection.setAttribute(QStringLiteral("sqref"), cell);
  selection.setAttribute(QStringLiteral("activeCell"), cell);
}

void TExcelRange::Select() {
  xlsx::Sheet& sheet = CheckSheet();
  RequireActive(*book_, sheet_);
  QDomElement selection = SelectionOf(sheet);
  // The active cell has to lie inside the selection, so both attributes are set together; the
  // first cell of the range is taken.
  selection.setAttribute(QStringLiteral("activeCell"), xlsx::CellName(top_, left_));
  selection.setAttribute(QStringLiteral("sqref"), Address());
}

namespace {
// Column widths are stored in characters of the default font's digit width (7 pixels) plus
// 5 pixels of padding, in 1/256 steps.
constexpr double kDigitWidth = 7;
double ToFileWidth(double chars) {
  // 10 characters are 75 pixels, or 10.714 digit widths; cut to 1/256 steps that is 2742/256 =
  // 10.7109375.
  return std::trunc((chars * kDigitWidth + 5) / kDigitWidth * 256) / 256;
}
double FromFileWidth(double width) {
  // Rounding to two decimals undoes the cut in ToFileWidth: 10.7109375 leads back to 9.9967 and is
  // returned as 10.
  return std::trunc((width * kDigitWidth - 5) / kDigitWidth * 100 + 0.5) / 100;
}
}  // namespace

double TExcelRange::ColumnWidth() const {
  const xlsx::Sheet& sheet = CheckSheet();
  const auto c = sheet.Cols.find(left_);
  // A column without a width of its own reports the application's standard width. Of several
  // columns the first one speaks for the range.
  if (c == sheet.Cols.end() || c->second.Width < 0) return 8.43;
  if (c->second.Hidden) return 0;
  return FromFileWidth(c->second.Width);
}

void TExcelRange::SetColumnWidth(double Width) {
  xlsx::Sheet& sheet = CheckSheet();
  // Written as a negated condition so that NaN, which fails every comparison, is refused too.
  if (!(Width >= 0 && Width <= 255))
    Fail(QStringLiteral("列幅は 0 ～ 255 の範囲で指定して下さい。"));
  for (int c = left_; c <= right_; ++c) {
    xlsx::ColProps& props = sheet.Cols[c];
    // Width 0 only hides the columns and leaves their stored width; any other width makes them
    // visible again.
    props.Hidden = Width == 0;
    if (Width > 0) {
      props.Width = ToFileWidth(Width);
      props.CustomWidth = true;
    }
  }
}

QString TExcelRange::NumberFormat() const {
  const xlsx::Sheet& sheet = CheckSheet();
  const xlsx::Cell* cell = FindCell(sheet, top_, left_);
  // For a position without a cell this is the format EnsureCell would give a new one; reading
  // creates nothing.
  return book_->CellFormats.FormatCode(cell ? cell->Style : DefaultStyle(sheet, top_, left_));
}

void TExcelRange::SetNumberFormat(const QString& Format) {
  xlsx::Sheet& sheet = CheckSheet();
  xlsx::Styles& styles = book_->CellFormats;
  if (Format.isEmpty()) Fail(QStringLiteral("表示形式が空です。"));
  if (kind_ == Kind::Columns) {
    for (int c = left_; c <= right_; ++c) {
      xlsx::ColProps& props = sheet.Cols[c];
      // An unset format is negative; max starts such a column from style 0, so that WithFormatCode
      // gets a real style.
      props.Style = styles.WithFormatCode(std::max(0, props.Style), Format);
    }
  } else if (kind_ == Kind::Rows) {
    for (int r = top_; r <= bottom_; ++r) {
      xlsx::RowProps& props = sheet.Rows[r];
      props.Style = styles.WithFormatCode(std::max(0, props.Style), Format);
    }
  } else {
    // Blank positions need a cell of their own here, since nothing else could hold their format.
    // For whole columns or rows the column or row entry does that without filling the sheet with
    // cells.
    for (int r = top_; r <= bottom_; ++r)
      for (int c = left_; c <= right_; ++c) EnsureCell(sheet, r, c);
  }
  // Needed for whole columns and rows as well: a stored cell carries its own style, which the new
  // column or row format does not reach. Each cell's style is derived from its present one.
  for (auto r = sheet.Cells.lower_bound(top_); r != sheet.Cells.end() && r->first <= bottom_; ++r)
    for (auto c = r->second.lower_bound(left_); c != r->second.end() && c->first <= right_; ++c)
      c->second.Style = styles.WithFormatCode(c->second.Style, Format);
}

// ---- Ranges of a worksheet ----

TExcelRange TExcelWorksheet::Cells(int Row, int Column) const {
  Check();
  if (Row < 1 || Row > xlsx::MaxRows || Column < 1 || Column > xlsx::MaxCols)
    Fail(QStringLiteral("セルの位置 (%1, %2) はシートの範囲外です。").arg(Row).arg(Column));
  // A single cell is a range whose first and last position are the same.
  return TExcelRange(app_, book_, sheet_, Row, Column, Row, Column, TExcelRange::Kind::Cells);
}

TExcelRange TExcelWorksheet::Range(const QString& Address) const {
  Check();
  xlsx::Rect r;
  if (!xlsx::ParseRectName(Address, r))
    Fail(QStringLiteral("セル範囲 '%1' は読めません。").arg(Address));
  return TExcelRange(app_, book_, sheet_, r.Top, r.Left, r.Bottom, r.Right,
                     TExcelRange::Kind::Cells);
}

TExcelRange TExcelWorksheet::Range(const TExcelRange& Cell1, const TExcelRange& Cell2) const {
  Check();
  Cell1.CheckSheet();
  Cell2.CheckSheet();
  if (Cell1.sheet_ != sheet_ || Cell2.sheet_ != sheet_)
    Fail(QStringLiteral("範囲の両端は同じシートのセルで指定して下さい。"));
  // The smallest rectangle around both, whatever their order: D5 and B2 give B2:D5, and larger
  // ranges are included whole. The result counts as a block of cells even when whole columns were
  // passed in.
  return TExcelRange(app_, book_, sheet_, std::min(Cell1.top_, Cell2.top_),
                     std::min(Cell1.left_, Cell2.left_), std::max(Cell1.bottom_, Cell2.bottom_),
                     std::max(Cell1.right_, Cell2.right_), TExcelRange::Kind::Cells);
}

TExcelRange TExcelWorksheet::Columns(int Column) const {
  Check();
  if (Column < 1 || Column > xlsx::MaxCols)
    Fail(QStringLiteral("列 %1 はシートの範囲外です。").arg(Column));
  // The coordinates alone would describe a block of the same size; the kind makes Copy take the
  // width along, SetNumberFormat use the column's own entry, and Values and SetValue refuse.
  return TExcelRange(app_, book_, sheet_, 1, Column, xlsx::MaxRows, Column,
                     TExcelRange::Kind::Columns);
}

TExcelRange TExcelWorksheet::Rows(int Row) const {
  Check();
  if (Row < 1 || Row > xlsx::MaxRows) Fail(QStringLiteral("行 %1 はシートの範囲外です。").arg(Row));
  // As with columns, the kind matters: Copy then takes the row's whole properties and not just its
  // height.
  return TExcelRange(app_, book_, sheet_, Row, 1, Row, xlsx::MaxCols, TExcelRange::Kind::Rows);
}
