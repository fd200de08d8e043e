#pragma once

// A new workbook of one sheet written straight to its file with libxlsxwriter, for outputs too
// large to be held as a whole: in the constant-memory mode only the row being written is held
// (the rows before it wait in a temporary file beside the target), whatever the sheet's size.
//
//   TStreamWorkbook book(fileName, sheetName, true);
//   book.Text(1, 1, "id", 0);
//   book.Number(2, 1, 42, 0);
//   if (book.Save()) ...  // the file replaces fileName in one step, then opens on the desktop
//
// The cells are written into the file on a thread of the workbook's own (platform/ui/offthread.h),
// while the caller makes the next ones: the calls queue them and return (a caller whose cells
// come faster than the file takes them waits for room, in a job by giving the thread back), and
// Save waits for the rest and for the completion of the file as a wait of the caller's windows,
// which the user can stop. A failure of the file's writing is thrown by the next call or by Save.
//
// Rows come in ascending order in the constant-memory mode (a cell of an earlier row than the
// last one written throws); without it, in any order. Nothing is left at FileName unless Save
// completes, and a workbook that fails, is stopped or is dropped keeps no file open.

#include "platform/excel/cellwriter.h"

#include <QByteArray>
#include <QHash>

#include <atomic>
#include <memory>
#include <vector>

#include <cstdio>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;
class TFileWriter;
namespace ui {
class TWorkerLane;
}

class TStreamWorkbook : public TCellWriter {
 public:
  // The workbook for FileName with one sheet named SheetName ("Sheet1" when empty); throws
  // EExcelError for a name no sheet can have or a folder that cannot be written.
  TStreamWorkbook(const QString& FileName, const QString& SheetName, bool ConstantMemory);
  // A workbook not saved (or whose save was stopped) is dropped with its temporary files.
  ~TStreamWorkbook() override;
  TStreamWorkbook(const TStreamWorkbook&) = delete;
  TStreamWorkbook& operator=(const TStreamWorkbook&) = delete;

  int NumberFormat(const QString& Code) override;
  void SetColumn(int Column, double Width, int Format) override;
  void SetRowFormat(int Row, int Format) override;
  // The empty text is written as the formula ="" with its value, the empty text (the file
  // format's strings cannot be empty); a text holding the format's own escape (_x0041_) is
  // escaped, so that it reads back as written.
  void Text(int Row, int Column, const QString& Value, int Format) override;
  void TextUtf8(int Row, int Column, const char* Data, int Length, int Format) override;
  void Number(int Row, int Column, double Value, int Format) override;
  void Boolean(int Row, int Column, bool Value) override;
  bool DateTime(int Row, int Column, const QDate& Date, qint64 MSecsOfDay, int Format) override;
  bool HoldsDate(const QDate& Date) const override;

  // Completes the file and puts it in place of FileName, then opens it with the desktop (see
  // OpenWithDesktop): true. False, with nothing at FileName changed, when the user stopped it
  // meanwhile. Throws EExcelError when the file cannot be completed.
  bool Save();

 private:
  // One call of the caller's, for the writer's thread.
  struct TOp {
    enum TKind : quint8 { Format, Column, RowFormat, Text, EmptyText, Number, Boolean };
    TKind kind;
    int row;  // 0-based as the library counts, or the format's handle for Format
    int col;
    int format;
    double number;
    qsizetype text;  // offset of the text (NUL-terminated) in the batch's texts
  };
  struct TBatch {
    std::vector<TOp> ops;
    QByteArray texts;
  };

  void Push(const TOp& Op);
  void PushText(int Row, int Column, const char* Utf8, qsizetype Length, int Format);
  qsizetype AddText(const char* Utf8, qsizetype Length);
  void Flush();
  void CheckRow(int Row);
  // On the writer's thread.
  void Write(const TBatch& Batch);
  void Close();
  lxw_format* FormatOf(int handle) const;
  void Check(int error) const;
  void CloseSheetFile();

  QString fileName_;
  bool constantMemory_;
  std::unique_ptr<TFileWriter> temp_;
  // The rows written so far wait in a file the library made and deleted at once: its space is
  // the disk's until the handle is closed, which the library does only when the workbook is
  // completed. A workbook that fails or is dropped closes it here.
  std::FILE* sheetFile_ = nullptr;
  int sheetFd_ = -1;
  unsigned long long sheetDev_ = 0;
  unsigned long long sheetIno_ = 0;
  // The library's objects belong to the writer's thread once the lane runs.
  lxw_workbook* book_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  std::vector<lxw_format*> formats_{nullptr};  // by handle; 0 is none
  // The caller's side.
  QHash<QString, int> handles_;
  int lastRow_ = -1;  // the last row written in the constant-memory mode, 0-based
  TBatch batch_;
  std::atomic<bool> stop_{false};
  bool closed_ = false;  // the library has completed (or freed) the workbook
  std::unique_ptr<ui::TWorkerLane> lane_;
};
