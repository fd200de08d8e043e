// The result-data frame: the whole result into an Excel workbook.
#include "frames/fxlssql.h"
#include "frames/rdata.h"

#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "frames/rdata_cells.h"
#include "frames/rframes.h"
#include "platform/db/db.h"
#include "platform/excel/cellwriter.h"
#include "platform/excel/excel.h"
#include "platform/excel/streambook.h"
#include "platform/excel/xlsxmodel.h"
#include "platform/exceptions.h"
#include "platform/ui/escape.h"
#include "platform/ui/messages.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The status bar's default text comes back however the output ends.
struct TStatusScope {
  TStatusScope() = default;
  ~TStatusScope() {
    if (frmMain) frmMain->SetDefMessage();
  }
  TStatusScope(const TStatusScope&) = delete;
  TStatusScope& operator=(const TStatusScope&) = delete;
};

// The record loops' progress on the status bar, shown when the loop looks at Esc (TLoopPace: at
// the first record, then at most every 100 ms), so that a large result is written at the speed
// of the file.
class TOutputProgress {
 public:
  explicit TOutputProgress(int Count) : count_(Count) {
    if (frmMain) frmMain->SetLoopMessage(0, 0);
  }
  // False once the user asked to stop (Esc, the stop button): the output ends without a file.
  bool Step(int RecNo, bool Show = true) {
    if (!pace_.Step()) return false;
    if (Show && pace_.Looked() && frmMain) frmMain->SetLoopMessage(RecNo, count_);
    return true;
  }

 private:
  int count_;
  TLoopPace pace_;
};

// The sheet of the template that takes the output: the named one, added with that name when the
// template lacks it, or the active one; it becomes the active sheet.
TExcelWorksheet OpenFormSheet(TExcelApplication& Excel, const QString& FormName,
                              const QString& SheetName) {
  TExcelWorkbook book = Excel.Workbooks().Open(FormName);
  TExcelWorksheet sheet;
  if (SheetName.isEmpty()) {
    sheet = book.ActiveSheet();
  } else {
    try {
      sheet = book.Worksheets(SheetName);
    } catch (const EExcelError&) {
      book.AddWorksheet();
      sheet = book.ActiveSheet();
      sheet.SetName(SheetName);
    }
  }
  sheet.Activate();
  return sheet;
}

// What a stopped output says: that it wrote no file, and kept the earlier one of the name.
QString StoppedOutputText(const QString& FileName, bool Earlier) {
  const QString file = QDir::toNativeSeparators(FileName);
  return Earlier
             ? QStringLiteral("ファイルへの出力を中断しました。%1 は以前の内容のままです。")
                   .arg(file)
             : QStringLiteral("ファイルへの出力を中断しました。%1 は作成していません。").arg(file);
}

}  // namespace

QString TfraData::ExcelCommentTitle(const QString& DisplayName) const {
  int nameColumn = 0;
  int commentColumn = 0;
  switch (OwnerKind()) {
    case TDataOwnerKind::Table:
      nameColumn = 1;
      commentColumn = 6;
      break;
    case TDataOwnerKind::View:
    case TDataOwnerKind::MView:
      nameColumn = 0;
      commentColumn = 3;
      break;
    default:
      return DisplayName;
  }
  const auto* grid = Owner()->findChild<TqoStringGrid*>(QStringLiteral("grdColumn"));
  if (!grid) return DisplayName;
  for (int row = 1; row < grid->RowCount(); ++row) {
    if (grid->Cells(nameColumn, row) != DisplayName) continue;
    const QString comment = grid->Cells(commentColumn, row);
    return comment.isEmpty() ? DisplayName : comment;
  }
  return DisplayName;
}

void TfraData::RefreshForExcel() {
  QWidget* owner = Owner();
  if (!owner) return;
  if (OwnerKind() == TDataOwnerKind::SQL) {
    // The SQL window runs its statement again, as its execute button does.
    if (auto* exec = owner->findChild<QAction*>(QStringLiteral("actExec"))) exec->trigger();
    return;
  }
  SendMessage(owner, WM_RELOAD);
}

int TfraData::CountForExcel() {
  // The output walks every row of the shown result: they are read before the count needs the
  // connection, which would otherwise leave the result cut where it was read.
  ReadWholeResult();
  TFDQuery query;
  query.SetConnection(qryData->Connection());
  query.SQL.SetText(QStringLiteral("SELECT pg_catalog.count(*) FROM (") +
                    RemoveStatementTerminator(FSQL.trimmed()) + QStringLiteral(") TBL"));
  for (const auto& param : query.Params())
    if (TFDParam* shown = qryData->FindParam(param->Name())) param->SetValue(shown->Value());
  // A count the server refuses must not abort the user's open transaction.
  TFDConnection* connection = qryData->Connection();
  const bool guarded =
      connection && connection->InTransaction() && !connection->TransactionFailed();
  try {
    if (guarded) connection->StartTransaction();
    try {
      query.Open();
    } catch (...) {
      if (guarded) connection->Rollback();
      throw;
    }
    if (guarded) connection->Commit();
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception&) {
    return 0;
  }
  const qint64 count = query.Fields()[0]->AsLargeInt();
  query.Close();
  return int(std::min<qint64>(count, std::numeric_limits<int>::max()));
}

void TfraData::btnExcelClick() {
  // 1-2. The target, and with the options dialog the sheet, template and start cell.
  QString fileName =
      GetUniqueFileName(AppOption.ExcelDir + SanitizeFileName(FTableName) + AppOption.ExcelExt);
  QString sheetName;
  QString formName;
  int startCol = 0;
  int startRow = 0;
  if (AppOption.ExcelDialog) {
    if (!ExcelSaveDialog(this, fileName)) return;
  } else {
    TfrmXlsSQL dialog(this);
    dialog.chkRefresh->setEnabled(qryData->Active());
    dialog.txtSaveFile->setText(fileName);
    if (dialog.exec() != QDialog::Accepted) return;
    fileName = dialog.txtSaveFile->text();
    sheetName = dialog.txtSheet->text();
    formName = dialog.txtFormFile->text();
    startCol = dialog.cmbColumn->currentIndex();
    startRow = dialog.txtRow->ValueInt() - 1;
  }

  // 3. The status bar comes back however the output ends. The values go straight into the
  // workbook: the user's clipboard is not touched.
  const TStatusScope status;

  // 4. The data, read again when asked to.
  if (!qryData->Active() || AppOption.ExcelRefresh) {
    const QPointer<TfraData> self(this);
    RefreshForExcel();
    if (!self) return;  // the owner replaced its result frames
  }
  if (!qryData->Active()) {
    ShowMessageBox(QStringLiteral("SQL が結果を返しませんでした。"), MB_OK | MB_ICONWARNING);
    return;
  }

  // 5-6. The layout and the limits of the old workbook format.
  const bool vertical = AppOption.ExcelMode != 1;
  const int records = vertical ? 0 : CountForExcel();
  std::vector<TField*> fields;
  for (const auto& f : qryData->Fields())
    if (f->Visible()) fields.push_back(f.get());
  if (AppOption.ExcelExt.toUpper() == QLatin1String(".XLS") &&
      (vertical ? fields.size() >= 257 : records >= 256)) {
    ShowMessageBox(QStringLiteral("Excelの最大列数を超えているため、出力できません。"),
                   MB_OK | MB_ICONWARNING);
    return;
  }

  RunExcelOutput([&] {
    const TWaitCursor wait;
    const bool useForm = !formName.isEmpty() && QFileInfo(formName).isFile();
    const TTitleMode titleMode = AppOption.ExcelTitle;
    // Whether a file of that name is there before: a stopped output leaves it as it was.
    const bool earlier = QFileInfo::exists(fileName);
    TExcelApplication excel;
    std::exception_ptr failure;
    QString refusal;
    bool stopped = false;
    int cuts = 0;
    QString firstCut;
    {
      // Every record in memory, and the place the user was at comes back after the output. The
      // rest of the result is read with an Esc of its own: Esc there ends the reading, and the
      // output takes the rows read.
      const TBookmark place = qryData->GetBookmark();
      ReadWholeResult();
      const TControlsDisabled frozen(qryData);
      const TEscapeScope escape;
      qryData->First();
      const int count = qryData->RecordCount();
      // The block of titles and records from the start cell must fit the sheet.
      const qint64 lines = qint64(titleMode == tmNone ? 0 : 1) + count;
      const qint64 lastRow = qint64(startRow) + (vertical ? lines : qint64(fields.size()));
      const qint64 lastCol = qint64(startCol) + (vertical ? qint64(fields.size()) : lines);
      if (lastCol > xlsx::MaxCols)
        refusal = QStringLiteral("Excelの最大列数を超えているため、出力できません。");
      else if (lastRow > xlsx::MaxRows)
        refusal = QStringLiteral("Excelの最大行数を超えているため、出力できません。");
      if (refusal.isEmpty()) {
        try {
          // 7-8. The target sheet: of the template when there is one (its look kept), else of a
          // new workbook written straight to its file, row after row in the vertical layout.
          std::unique_ptr<TStreamWorkbook> stream;
          std::unique_ptr<TCellWriter> formWriter;
          TExcelWorksheet sheet;
          if (useForm) {
            excel = TExcelApplication::Create();
            sheet = OpenFormSheet(excel, formName, sheetName);
            formWriter = sheet.CellWriter();
          } else {
            const QString folder = QFileInfo(fileName).absolutePath();
            if (!QDir().mkpath(folder))
              throw Exception(QStringLiteral("フォルダーを作成できません: ") + folder);
            stream = std::make_unique<TStreamWorkbook>(fileName, sheetName, vertical);
          }
          // 9-10. Titles, formats and the records; a stop there writes no file.
          TResultCells cells(useForm ? *formWriter : *stream);
          stopped = !WriteExcelBlock(cells, fields, vertical, startRow, startCol, count);
          cuts = cells.CutCount();
          firstCut = cells.FirstCut();
          // 11. The workbook under the target name, unless the user stops it while it is made.
          if (stopped) {
            // Nothing is saved.
          } else if (useForm) {
            sheet.Range(QStringLiteral("A1")).Activate();
            SaveExcelWorkbook(excel, fileName);
          } else {
            stopped = !stream->Save();
          }
        } catch (const EExcelStopped&) {
          stopped = true;
        } catch (...) {
          failure = std::current_exception();
        }
      }
      if (!place.isEmpty() && qryData->BookmarkValid(place)) qryData->GotoBookmark(place);
    }
    // The output is over: its progress leaves the bar before the message that says how it went.
    if (frmMain) frmMain->SetDefMessage();
    if (!refusal.isEmpty()) {
      ShowMessageBox(refusal, MB_OK | MB_ICONWARNING);
      return;
    }
    // 12. Excel ends however the output went.
    if (useForm) TfrmObject::TerminateExcel(excel);
    if (failure) std::rethrow_exception(failure);
    if (stopped) {
      ShowMessageBox(StoppedOutputText(fileName, earlier), MB_OK | MB_ICONINFORMATION);
      return;
    }
    // A workbook of a result that was cut holds its first rows only, and says so.
    const QString cutRows = CutOutputNote();
    if (cuts == 0 && cutRows.isEmpty()) {
      ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_OK | MB_ICONINFORMATION);
      return;
    }
    // A cell holds 32,767 characters: a longer value is cut there, and the user is told.
    const QString cutCells = cuts == 0 ? QString()
                                       : QStringLiteral(
                                             "\r\n"
                                             "Excel のセルに入る 32,767 文字を超える値が %1 "
                                             "件あり、32,767 文字までを出力しました "
                                             "(最初のセル: %2)。")
                                             .arg(cuts)
                                             .arg(firstCut);
    ShowMessageBox(QStringLiteral("ファイルに出力しました。") + cutCells + cutRows,
                   MB_OK | MB_ICONWARNING);
  });
}

bool TfraData::WriteExcelBlock(TResultCells& Cells, const std::vector<TField*>& Fields,
                               bool Vertical, int StartRow, int StartCol, int Count) {
  TCellWriter& writer = Cells.Writer();
  const TTitleMode titleMode = AppOption.ExcelTitle;
  const int first = titleMode == tmNone ? 1 : 2;  // the records' first line in the block

  // Titles, widths and the text format of the text-like fields.
  if (!Vertical) writer.SetColumn(StartCol + 1, 20, 0);
  for (int i = 0; i < int(Fields.size()); ++i) {
    const TField* f = Fields[size_t(i)];
    const int row = Vertical ? StartRow + 1 : StartRow + i + 1;
    const int col = Vertical ? StartCol + i + 1 : StartCol + 1;
    if (Vertical)
      writer.SetColumn(col, std::clamp(f->DisplayWidth(), 1, 255), Cells.LineFormat(f));
    else if (const int format = Cells.LineFormat(f))
      writer.SetRowFormat(row, format);
    if (titleMode == tmColumnName)
      Cells.Title(row, col, f->DisplayName());
    else if (titleMode == tmComment)
      Cells.Title(row, col, ExcelCommentTitle(f->DisplayName()));
  }

  // One kind of cell per column, decided from all its values before the first is written.
  TOutputProgress progress(Count);
  if (!Cells.Plan(qryData, Fields, [&] { return progress.Step(0, false); })) return false;

  // The records; a stop ends the output.
  const int fieldCount = int(Fields.size());
  for (int k = 0; !qryData->Eof(); ++k, qryData->Next()) {
    if (!progress.Step(qryData->RecNo())) return false;
    for (int i = 0; i < fieldCount; ++i) {
      if (Vertical)
        Cells.Write(StartRow + first + k, StartCol + i + 1, i);
      else
        Cells.Write(StartRow + i + 1, StartCol + first + k, i);
    }
  }
  return true;
}
