#pragma once

// A new workbook of one sheet written straight to its file with libxlsxwriter, for outputs too
// large to be held as a whole: in the constant-memory mode only the row being written is held
// (the rows before it wait in a temporary file beside the target), whatever the sheet's size.
//
//   TStreamWorkbook book(fileName, sheetName, true);
//   book.Text(1, 1, "id", 0);
//   book.Number(2, 1, 42, 0);
//   book.Save();  // the file replaces fileName in one step, then opens on the desktop
//
// Rows come in ascending order in the constant-memory mode (a cell of an earlier row than the
// last one written throws); without it, in any order. Nothing is left at FileName unless Save
// completes, and a workbook that fails or is dropped keeps no file open.

#include "platform/excel/cellwriter.h"

#include <QByteArray>
#include <QHash>

#include <memory>
#include <vector>

#include <cstdio>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;
class TFileWriter;

class TStreamWorkbook : public TCellWriter {
 public:
  // The workbook for FileName with one sheet named SheetName ("Sheet1" when empty); throws
  // EExcelError for a name no sheet can have or a folder that cannot be written.
  TStreamWorkbook(const QString& FileName, const QString& SheetName, bool ConstantMemory);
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
  void Number(int Row, int Column, double Value, int Format) override;
  void Boolean(int Row, int Column, bool Value) override;
  bool DateTime(int Row, int Column, const QDate& Date, qint64 MSecsOfDay, int Format) override;
  bool HoldsDate(const QDate& Date) const override;

  // Completes the file and puts it in place of FileName, then opens it with the desktop (see
  // OpenWithDesktop). Throws EExcelError when the file cannot be completed.
  void Save();

 private:
  lxw_format* Format(int handle) const;
  void Check(int error) const;
  void CloseSheetFile();

  QString fileName_;
  std::unique_ptr<TFileWriter> temp_;
  // The rows written so far wait in a file the library made and deleted at once: its space is
  // the disk's until the handle is closed, which the library does only when the workbook is
  // completed. A workbook that fails or is dropped closes it here.
  std::FILE* sheetFile_ = nullptr;
  int sheetFd_ = -1;
  unsigned long long sheetDev_ = 0;
  unsigned long long sheetIno_ = 0;
  lxw_workbook* book_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  std::vector<lxw_format*> formats_{nullptr};  // by handle; 0 is none
  QHash<QString, int> handles_;
  QByteArray utf8_;  // the text being written, reused
};
