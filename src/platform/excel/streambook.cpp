// A new workbook streamed to its file by libxlsxwriter: typed cells, number formats, column and
// row formats, and the finished file put in place of the target in one step. The library's calls
// run on the workbook's writer lane; the caller's calls only check and queue them.
#include "platform/excel/streambook.h"

#include "platform/excel/excel.h"
#include "platform/excel/excel_internal.h"
#include "platform/excel/xlsxpackage.h"
#include "platform/ui/escape.h"
#include "platform/ui/filewriter.h"
#include "platform/ui/offthread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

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

// A batch goes to the writer once it holds this many calls or bytes of text: large enough that
// handing it over costs nothing beside its cells, small enough that the writer starts at once.
constexpr size_t kBatchOps = 8192;
constexpr qsizetype kBatchTextBytes = qsizetype(1) << 20;
// Batches waiting for the writer before the caller waits for room: the memory a fast caller may
// take ahead of the file.
constexpr int kQueuedBatches = 8;

}  // namespace

TStreamWorkbook::TStreamWorkbook(const QString& FileName, const QString& SheetName,
                                 bool ConstantMemory)
    : fileName_(FileName), constantMemory_(ConstantMemory) {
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
    closed_ = true;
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
  lane_ = std::make_unique<ui::TWorkerLane>(kQueuedBatches);
}

TStreamWorkbook::~TStreamWorkbook() {
  // What is queued is not written; the writer's current batch ends first. A workbook never
  // completed is not written out: it is freed and its rows' file closed (the library keeps it
  // open); the temporary target goes with its writer.
  if (lane_) {
    lane_->Drop();
    lane_.reset();
  }
  if (!closed_ && book_) {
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

// ---- the caller's side: checked, then queued ----

void TStreamWorkbook::Push(const TOp& Op) {
  batch_.ops.push_back(Op);
  if (batch_.ops.size() >= kBatchOps || batch_.texts.size() >= kBatchTextBytes) Flush();
}

void TStreamWorkbook::Flush() {
  if (batch_.ops.empty()) return;
  auto batch = std::make_shared<TBatch>(std::move(batch_));
  batch_ = TBatch();
  batch_.ops.reserve(kBatchOps);
  lane_->Post([this, batch] { Write(*batch); });
}

qsizetype TStreamWorkbook::AddText(const char* Utf8, qsizetype Length) {
  const qsizetype at = batch_.texts.size();
  batch_.texts.append(Utf8, Length);
  batch_.texts.append('\0');
  return at;
}

void TStreamWorkbook::CheckRow(int Row) {
  const int row = int(RowOf(Row));
  if (!constantMemory_) return;
  // The library writes a row once the next one begins: an earlier row cannot come back.
  if (row < lastRow_) Check(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
  lastRow_ = row;
}

int TStreamWorkbook::NumberFormat(const QString& Code) {
  const auto it = handles_.constFind(Code);
  if (it != handles_.cend()) return it.value();
  const int handle = int(handles_.size()) + 1;
  handles_.insert(Code, handle);
  const QByteArray code = Code.toUtf8();
  Push({TOp::Format, handle, 0, 0, 0, AddText(code.constData(), code.size())});
  return handle;
}

void TStreamWorkbook::SetColumn(int Column, double Width, int Format) {
  Push({TOp::Column, 0, int(ColumnOf(Column)), Format, Width >= 0 ? Width : LXW_DEF_COL_WIDTH, 0});
}

void TStreamWorkbook::SetRowFormat(int Row, int Format) {
  CheckRow(Row);
  Push({TOp::RowFormat, int(RowOf(Row)), 0, Format, 0, 0});
}

void TStreamWorkbook::PushText(int Row, int Column, const char* Utf8, qsizetype Length,
                               int Format) {
  const int col = int(ColumnOf(Column));
  CheckRow(Row);
  if (Length == 0) {
    Push({TOp::EmptyText, int(RowOf(Row)), col, Format, 0, 0});
    return;
  }
  const qsizetype at = AddText(Utf8, Length);
  // The format's own escape written as text is escaped (rarely there: looked for first).
  if (std::memchr(Utf8, '_', size_t(Length))) {
    QByteArray text(Utf8, Length);
    EscapeEscapeLike(text);
    if (text.size() != Length) {
      batch_.texts.truncate(at);
      Push({TOp::Text, int(RowOf(Row)), col, Format, 0, AddText(text.constData(), text.size())});
      return;
    }
  }
  Push({TOp::Text, int(RowOf(Row)), col, Format, 0, at});
}

void TStreamWorkbook::Text(int Row, int Column, const QString& Value, int Format) {
  if (Value.size() > xlsx::MaxCellText)
    excel::Fail(QStringLiteral("セルに入る文字数 (%1) を超えています (%2 文字)。")
                    .arg(xlsx::MaxCellText)
                    .arg(Value.size()));
  const QByteArray utf8 = Value.toUtf8();
  PushText(Row, Column, utf8.constData(), utf8.size(), Format);
}

void TStreamWorkbook::TextUtf8(int Row, int Column, const char* Data, int Length, int Format) {
  // Up to the cell's limit in bytes, the text is within it in characters as well.
  if (Length > xlsx::MaxCellText) {
    Text(Row, Column, QString::fromUtf8(Data, Length), Format);
    return;
  }
  PushText(Row, Column, Data, Length, Format);
}

void TStreamWorkbook::Number(int Row, int Column, double Value, int Format) {
  if (!std::isfinite(Value)) excel::Fail(QStringLiteral("セルに書けない数値です: %1").arg(Value));
  const int col = int(ColumnOf(Column));
  CheckRow(Row);
  Push({TOp::Number, int(RowOf(Row)), col, Format, Value, 0});
}

void TStreamWorkbook::Boolean(int Row, int Column, bool Value) {
  const int col = int(ColumnOf(Column));
  CheckRow(Row);
  Push({TOp::Boolean, int(RowOf(Row)), col, 0, Value ? 1.0 : 0.0, 0});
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

bool TStreamWorkbook::Save() {
  Flush();
  lane_->Post([this] { Close(); });
  ShowWorkProgress(QStringLiteral("ファイルを仕上げています"));
  // A stop while the library completes the file ends once it has: the file is then dropped.
  lane_->Finish([this] { stop_ = true; });
  if (stop_) return false;
  try {
    temp_->Commit();
  } catch (const Exception& e) {
    excel::Fail(e.Message());
  }
  OpenWithDesktop(fileName_);
  return true;
}

// ---- the writer's thread ----

lxw_format* TStreamWorkbook::FormatOf(int handle) const {
  return handle > 0 && handle < int(formats_.size()) ? formats_[size_t(handle)] : nullptr;
}

void TStreamWorkbook::Write(const TBatch& Batch) {
  if (stop_) return;
  const char* texts = Batch.texts.constData();
  for (const TOp& op : Batch.ops) {
    const auto row = lxw_row_t(op.row);
    const auto col = lxw_col_t(op.col);
    lxw_format* format = FormatOf(op.format);
    switch (op.kind) {
      case TOp::Format: {
        lxw_format* made = workbook_add_format(book_);
        if (std::strcmp(texts + op.text, "@") == 0)
          format_set_num_format_index(made, 49);  // the built-in text format
        else
          format_set_num_format(made, texts + op.text);
        if (formats_.size() <= size_t(op.row)) formats_.resize(size_t(op.row) + 1, nullptr);
        formats_[size_t(op.row)] = made;
        break;
      }
      case TOp::Column:
        Check(worksheet_set_column(sheet_, col, col, op.number, format));
        break;
      case TOp::RowFormat:
        Check(worksheet_set_row(sheet_, row, LXW_DEF_ROW_HEIGHT, format));
        break;
      case TOp::Text:
        Check(worksheet_write_string(sheet_, row, col, texts + op.text, format));
        break;
      case TOp::EmptyText:
        Check(worksheet_write_formula_str(sheet_, row, col, "=\"\"", format, ""));
        break;
      case TOp::Number:
        Check(worksheet_write_number(sheet_, row, col, op.number, format));
        break;
      case TOp::Boolean:
        Check(worksheet_write_boolean(sheet_, row, col, int(op.number), nullptr));
        break;
    }
  }
}

void TStreamWorkbook::Close() {
  if (stop_) return;
  lxw_workbook* book = book_;
  closed_ = true;
  errno = 0;
  const lxw_error closed = workbook_close(book);
  const int reason = errno;
  CloseSheetFile();
  errno = reason;
  Check(closed);
}
