// Typed cells into a worksheet the automation holds (a template): values stored as the writer
// gives them, each cell keeping its own format but for the number format given.
#include "platform/excel/cellwriter.h"
#include "platform/excel/excel.h"
#include "platform/excel/excel_internal.h"

#include <cmath>

using namespace excel;

namespace {

// Number formats are handed out as 1-based handles into codes_, which leaves 0 free to mean that a
// cell keeps the format it has. Values of all kinds end in Put, which checks application, workbook
// and sheet again on each write.
class TSheetCellWriter : public TCellWriter {
 public:
  TSheetCellWriter(TExcelWorksheet Sheet, std::shared_ptr<TExcelInstance> App,
                   std::shared_ptr<xlsx::Book> Book, std::shared_ptr<xlsx::Sheet> Model)
      : sheet_(std::move(Sheet)),
        app_(std::move(App)),
        book_(std::move(Book)),
        model_(std::move(Model)) {}

  // The same code gets the same handle: a first code returns 1, a different one 2, and the first
  // again 1.
  int NumberFormat(const QString& Code) override {
    if (Code.isEmpty()) Fail(QStringLiteral("表示形式が空です。"));
    const int at = codes_.indexOf(Code);
    if (at >= 0) return at + 1;
    codes_.append(Code);
    return int(codes_.size());
  }

  // A negative width and a format of 0 each leave that property of the column alone; a width of 0
  // hides the column.
  void SetColumn(int Column, double Width, int Format) override {
    if (Width >= 0) sheet_.Columns(Column).SetColumnWidth(Width);
    if (Format > 0) sheet_.Columns(Column).SetNumberFormat(Code(Format));
  }

  void SetRowFormat(int Row, int Format) override {
    if (Format > 0) sheet_.Rows(Row).SetNumberFormat(Code(Format));
  }

  void Text(int Row, int Column, const QString& Value, int Format) override {
    if (Value.size() > xlsx::MaxCellText)
      Fail(QStringLiteral("セルに入る文字数 (%1) を超えています (%2 文字)。")
               .arg(xlsx::MaxCellText)
               .arg(Value.size()));
    // The empty text as well: a cell holding it is no empty cell.
    Put(Row, Column, {xlsx::CellType::Text, 0, Value, -1}, Format);
  }

  void Number(int Row, int Column, double Value, int Format) override {
    if (!std::isfinite(Value)) Fail(QStringLiteral("セルに書けない数値です: %1").arg(Value));
    // The -1 keeps Store from picking a date format, so a serial number coming from DateTime looks
    // like a date only through Format or the cell's own format.
    Put(Row, Column, {xlsx::CellType::Number, Value, QString(), -1}, Format);
  }

  void Boolean(int Row, int Column, bool Value) override {
    // With format 0 the cell keeps its own; if that is the text format, Store puts TRUE or FALSE
    // there as text.
    Put(Row, Column, {xlsx::CellType::Boolean, Value ? 1.0 : 0.0, QString(), -1}, 0);
  }

  bool DateTime(int Row, int Column, const QDate& Date, qint64 MSecsOfDay, int Format) override {
    xlsx::Book& book = CheckBook(app_, book_);
    double serial = 0;
    // An invalid date leaves serial at 0, so only the time of day is stored: 43200000 ms become
    // 0.5. On false nothing has been written.
    if (Date.isValid() && !DateToSerial(Date, book.Date1904, serial)) return false;
    Number(Row, Column, serial + double(MSecsOfDay) / 86400000.0, Format);
    return true;
  }

  bool HoldsDate(const QDate& Date) const override {
    double serial = 0;
    return !Date.isValid() || DateToSerial(Date, CheckBook(app_, book_).Date1904, serial);
  }

 private:
  // A handle of 0 is refused too, so callers test Format > 0 first.
  const QString& Code(int Format) const {
    if (Format < 1 || Format > codes_.size())
      Fail(QStringLiteral("表示形式 %1 はありません。").arg(Format));
    return codes_[Format - 1];
  }

  // The position is checked before EnsureCell, which would create an entry for whatever row and
  // column it is given.
  void Put(int Row, int Column, const TStoredValue& Value, int Format) {
    xlsx::Sheet& sheet = CheckSheet(app_, book_, model_);
    if (Row < 1 || Row > xlsx::MaxRows || Column < 1 || Column > xlsx::MaxCols)
      Fail(QStringLiteral("セル (%1, %2) はシートの外です。").arg(Row).arg(Column));
    if (Format > 0) {
      // The number format first: a number put into a cell of the text format would become text.
      xlsx::Cell& cell = EnsureCell(sheet, Row, Column);
      cell.Style = book_->CellFormats.WithFormatCode(cell.Style, Code(Format));
    }
    Store(*book_, sheet, Row, Column, Value);
  }

  TExcelWorksheet sheet_;
  std::shared_ptr<TExcelInstance> app_;
  std::shared_ptr<xlsx::Book> book_;
  std::shared_ptr<xlsx::Sheet> model_;
  QStringList codes_;
};

}  // namespace

std::unique_ptr<TCellWriter> TExcelWorksheet::CellWriter() const {
  Check();
  return std::make_unique<TSheetCellWriter>(*this, app_, book_, sheet_);
}
