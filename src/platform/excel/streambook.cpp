// A new workbook streamed to its file by libxlsxwriter: typed cells, number formats, column and
// row formats, and the finished file put in place of the target in one step.
#include "platform/excel/streambook.h"

#include "platform/excel/excel.h"
#include "platform/excel/excel_internal.h"
#include "platform/excel/xlsxpackage.h"
#include "platform/ui/filewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>

namespace {

// The file format's own escape (_xHHHH_ for a character) written literally in a text: its "_"
// is escaped as _x005F_, so that a reader takes the text as written. libxlsxwriter escapes the
// control characters itself but leaves this alone.
bool HoldsEscapeLike(const QByteArray& utf8, qsizetype from) {
  if (from + 7 > utf8.size() || utf8[from + 1] != 'x' || utf8[from + 6] != '_') return false;
  for (int i = 2; i < 6; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(utf8[from + i]))) return false;
  return true;
}

void EscapeEscapeLike(QByteArray& utf8) {
  qsizetype at = utf8.indexOf("_x");
  if (at < 0) return;
  QByteArray out;
  out.reserve(utf8.size() + 14);
  qsizetype done = 0;
  for (; at >= 0; at = utf8.indexOf("_x", at + 1)) {
    if (!HoldsEscapeLike(utf8, at)) continue;
    out.append(utf8.constData() + done, at - done);
    out.append("_x005F_");
    done = at + 1;  // the "x..." after the escaped "_"
  }
  if (out.isEmpty()) return;
  out.append(utf8.constData() + done, utf8.size() - done);
  utf8 = out;
}

lxw_row_t RowOf(int row) {
  if (row < 1 || row > LXW_ROW_MAX)
    excel::Fail(QStringLiteral("行 %1 はシートの外です。").arg(row));
  return static_cast<lxw_row_t>(row - 1);
}

lxw_col_t ColumnOf(int col) {
  if (col < 1 || col > LXW_COL_MAX)
    excel::Fail(QStringLiteral("列 %1 はシートの外です。").arg(col));
  return static_cast<lxw_col_t>(col - 1);
}

}  // namespace

TStreamWorkbook::TStreamWorkbook(const QString& FileName, const QString& SheetName,
                                 bool ConstantMemory)
    : fileName_(FileName) {
  const QString sheetName = SheetName.isEmpty() ? QStringLiteral("Sheet1") : SheetName;
  const QString fault = SheetNameFault(sheetName);
  if (!fault.isEmpty())
    excel::Fail(QStringLiteral("シート名 '%1' は使えません: %2").arg(sheetName, fault));
  if (FileName.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
    excel::Fail(QStringLiteral("%1: Excel 97-2003 形式 (.xls) では保存できません。.xlsx "
                               "形式の名前を指定して下さい。")
                    .arg(FileName));
  try {
    temp_ = std::make_unique<TFileWriter>(FileName);
  } catch (const Exception& e) {
    excel::Fail(e.Message());
  }
  const QByteArray path = QFile::encodeName(temp_->TemporaryPath());
  // The rows written so far wait beside the target: on its disk, not in a memory-backed /tmp.
  const QByteArray folder = QFile::encodeName(QFileInfo(temp_->Target()).absolutePath());
  lxw_workbook_options options{};
  options.constant_memory = ConstantMemory ? LXW_TRUE : LXW_FALSE;
  options.tmpdir = const_cast<char*>(folder.constData());
  options.use_zip64 = LXW_TRUE;
  book_ = workbook_new_opt(path.constData(), &options);
  if (!book_) excel::Fail(xlsx::WriteFailure(FileName, errno));
  sheet_ = workbook_add_worksheet(book_, sheetName.toUtf8().constData());
  if (!sheet_) {
    lxw_workbook_free(book_);
    book_ = nullptr;
    excel::Fail(QStringLiteral("シート名 '%1' は使えません。").arg(sheetName));
  }
  sheetFile_ = sheet_->optimize_tmpfile;
  if (sheetFile_) {
    sheetFd_ = fileno(sheetFile_);
    struct stat st {};
    if (::fstat(sheetFd_, &st) == 0) {
      sheetDev_ = st.st_dev;
      sheetIno_ = st.st_ino;
    }
  }
}

TStreamWorkbook::~TStreamWorkbook() {
  // A workbook never completed is not written out: it is freed and its rows' file closed (the
  // library keeps it open); the temporary target goes with its writer.
  if (book_) {
    lxw_workbook_free(book_);
    CloseSheetFile();
  }
}

void TStreamWorkbook::CloseSheetFile() {
  // The library closes the rows' file when it completes the sheet; when the completion failed
  // before that, or the workbook was only freed, the handle is still open on the same deleted
  // file, and is closed here. A handle the library closed is gone (or is another file now).
  if (!sheetFile_) return;
  struct stat st {};
  if (::fstat(sheetFd_, &st) == 0 && st.st_dev == sheetDev_ && st.st_ino == sheetIno_ &&
      st.st_nlink == 0)
    std::fclose(sheetFile_);
  sheetFile_ = nullptr;
}

void TStreamWorkbook::Check(int error) const {
  if (error == LXW_NO_ERROR) return;
  // The library names what failed; the system's reason, when the failure was the file's.
  const int reason = errno;
  QString text = QStringLiteral("%1 に書き込めません: %2")
                     .arg(QDir::toNativeSeparators(fileName_),
                          QString::fromUtf8(lxw_strerror(lxw_error(error))));
  if (reason == ENOSPC || reason == EDQUOT || reason == EFBIG || reason == EIO ||
      reason == EACCES || reason == EROFS)
    text += QStringLiteral("（%1）").arg(SystemErrorText(reason));
  excel::Fail(text);
}

lxw_format* TStreamWorkbook::Format(int handle) const {
  return handle > 0 && handle < int(formats_.size()) ? formats_[size_t(handle)] : nullptr;
}

int TStreamWorkbook::NumberFormat(const QString& Code) {
  const auto it = handles_.constFind(Code);
  if (it != handles_.cend()) return it.value();
  lxw_format* format = workbook_add_format(book_);
  if (Code == QLatin1String("@"))
    format_set_num_format_index(format, 49);  // the built-in text format
  else
    format_set_num_format(format, Code.toUtf8().constData());
  formats_.push_back(format);
  const int handle = int(formats_.size()) - 1;
  handles_.insert(Code, handle);
  return handle;
}

void TStreamWorkbook::SetColumn(int Column, double Width, int Format) {
  const lxw_col_t col = ColumnOf(Column);
  Check(worksheet_set_column(sheet_, col, col, Width >= 0 ? Width : LXW_DEF_COL_WIDTH,
                             this->Format(Format)));
}

void TStreamWorkbook::SetRowFormat(int Row, int Format) {
  Check(worksheet_set_row(sheet_, RowOf(Row), LXW_DEF_ROW_HEIGHT, this->Format(Format)));
}

void TStreamWorkbook::Text(int Row, int Column, const QString& Value, int Format) {
  const lxw_row_t row = RowOf(Row);
  const lxw_col_t col = ColumnOf(Column);
  if (Value.size() > xlsx::MaxCellText)
    excel::Fail(QStringLiteral("セルに入る文字数 (%1) を超えています (%2 文字)。")
                    .arg(xlsx::MaxCellText)
                    .arg(Value.size()));
  if (Value.isEmpty()) {
    Check(worksheet_write_formula_str(sheet_, row, col, "=\"\"", this->Format(Format), ""));
    return;
  }
  utf8_ = Value.toUtf8();
  EscapeEscapeLike(utf8_);
  Check(worksheet_write_string(sheet_, row, col, utf8_.constData(), this->Format(Format)));
}

void TStreamWorkbook::Number(int Row, int Column, double Value, int Format) {
  if (!std::isfinite(Value)) excel::Fail(QStringLiteral("セルに書けない数値です: %1").arg(Value));
  Check(worksheet_write_number(sheet_, RowOf(Row), ColumnOf(Column), Value, this->Format(Format)));
}

void TStreamWorkbook::Boolean(int Row, int Column, bool Value) {
  Check(worksheet_write_boolean(sheet_, RowOf(Row), ColumnOf(Column), Value ? 1 : 0, nullptr));
}

bool TStreamWorkbook::DateTime(int Row, int Column, const QDate& Date, qint64 MSecsOfDay,
                               int Format) {
  double serial = 0;
  if (Date.isValid() && !excel::DateToSerial(Date, false, serial)) return false;
  Number(Row, Column, serial + double(MSecsOfDay) / 86400000.0, Format);
  return true;
}

bool TStreamWorkbook::HoldsDate(const QDate& Date) const {
  double serial = 0;
  return !Date.isValid() || excel::DateToSerial(Date, false, serial);
}

void TStreamWorkbook::Save() {
  lxw_workbook* book = book_;
  book_ = nullptr;
  errno = 0;
  const lxw_error closed = workbook_close(book);
  const int reason = errno;
  CloseSheetFile();
  errno = reason;
  Check(closed);
  try {
    temp_->Commit();
  } catch (const Exception& e) {
    excel::Fail(e.Message());
  }
  OpenWithDesktop(fileName_);
}
