// The result-data frame: the whole result into an Excel workbook.
#include "frames/fxlssql.h"
#include "frames/rdata.h"

#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "frames/rframes.h"
#include "platform/db/db.h"
#include "platform/excel/excel.h"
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
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <limits>
#include <vector>

namespace {

// Values travel through the clipboard in chunks below this many characters.
constexpr qsizetype kPasteBuffer = 65536;

// The status bar's default text comes back however the output ends.
struct TStatusScope {
  TStatusScope() = default;
  ~TStatusScope() {
    if (frmMain) frmMain->SetDefMessage();
  }
  TStatusScope(const TStatusScope&) = delete;
  TStatusScope& operator=(const TStatusScope&) = delete;
};

// Field kinds whose sheet column (row) is formatted as text, so that Excel keeps their values
// as they are.
bool IsTextKind(TFieldType Type) {
  switch (Type) {
    case ftString:
    case ftBytes:
    case ftVarBytes:
    case ftMemo:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftWideMemo:
      return true;
    default:
      return false;
  }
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
  qryData->FetchAll();
  TFDQuery query;
  query.SetConnection(qryData->Connection());
  query.SQL.SetText(QStringLiteral("SELECT COUNT(*) FROM (") +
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

  // 3. The user's clipboard and the status bar come back however the output ends.
  const TClipboardKeeper clipboard;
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
    TExcelApplication excel = TExcelApplication::Create();
    std::exception_ptr failure;
    try {
      // 8. The target sheet.
      TExcelWorksheet sheet;
      if (!formName.isEmpty() && QFileInfo(formName).isFile()) {
        TExcelWorkbook book = excel.Workbooks().Open(formName);
        if (sheetName.isEmpty()) {
          sheet = book.ActiveSheet();
        } else {
          try {
            sheet = book.Worksheets(sheetName);
          } catch (const EExcelError&) {
            book.AddWorksheet();
            sheet = book.ActiveSheet();
            sheet.SetName(sheetName);
          }
        }
      } else {
        sheet = excel.Workbooks().Add().ActiveSheet();
        if (!sheetName.isEmpty()) sheet.SetName(sheetName);
      }
      sheet.Activate();

      // 9. Titles, widths and the text format of the text-like fields.
      const TTitleMode titleMode = AppOption.ExcelTitle;
      if (!vertical) sheet.Columns(startCol + 1).SetColumnWidth(20);
      for (int i = 0; i < int(fields.size()); ++i) {
        const TField* f = fields[i];
        TExcelRange title = vertical ? sheet.Cells(startRow + 1, startCol + i + 1)
                                     : sheet.Cells(startRow + i + 1, startCol + 1);
        if (titleMode == tmColumnName)
          title.SetValue(ExcelCellText(f->DisplayName()));
        else if (titleMode == tmComment)
          title.SetValue(ExcelCellText(ExcelCommentTitle(f->DisplayName())));
        if (vertical) {
          sheet.Columns(startCol + i + 1).SetColumnWidth(std::clamp(f->DisplayWidth(), 1, 255));
          if (IsTextKind(f->DataType()))
            sheet.Columns(startCol + i + 1).SetNumberFormat(QStringLiteral("@"));
        } else if (IsTextKind(f->DataType())) {
          sheet.Rows(startRow + i + 1).SetNumberFormat(QStringLiteral("@"));
        }
      }

      // 10. The records, through the clipboard in chunks.
      {
        const TControlsDisabled frozen(qryData);
        const TEscapeScope escape;
        if (frmMain) frmMain->SetLoopMessage(0, 0);
        // The place the user was at comes back after the output.
        const TBookmark place = qryData->GetBookmark();
        qryData->Last();
        qryData->First();
        const int count = qryData->RecordCount();
        int pending = titleMode == tmNone ? 1 : 2;
        int counter = pending - 1;
        QString buffer;
        auto paste = [&] {
          if (buffer.isEmpty()) return;
          PasteTextToExcel(vertical ? sheet.Cells(startRow + pending, startCol + 1)
                                    : sheet.Cells(startRow + 1, startCol + pending),
                           buffer, AppOption.SleepTime);
          buffer.clear();
        };
        while (!qryData->Eof()) {
          if (IsEscapePressed()) break;
          if (frmMain) frmMain->SetLoopMessage(qryData->RecNo(), count);
          ++counter;
          // Values between separators only: a separator after the last value would paste an
          // empty cell beside the data, wiping what a template holds there.
          QStringList values;
          for (const TField* f : fields) values << QuoteExportValue(DataOutputValue(f));
          const QString record =
              values.join(vertical ? QStringLiteral("\t") : QStringLiteral("\r\n"));
          if (!vertical || buffer.size() + record.size() + 2 >= kPasteBuffer) {
            paste();
            pending = counter;
          }
          if (vertical && !buffer.isEmpty()) buffer += QStringLiteral("\r\n");
          buffer += record;
          qryData->Next();
        }
        paste();
        if (!place.isEmpty() && qryData->BookmarkValid(place)) qryData->GotoBookmark(place);
      }

      // 11. The workbook under the target name.
      sheet.Range(QStringLiteral("A1")).Activate();
      SaveExcelWorkbook(excel, fileName);
    } catch (...) {
      failure = std::current_exception();
    }
    // 12. Excel ends however the output went.
    TfrmObject::TerminateExcel(excel);
    if (failure) std::rethrow_exception(failure);
    ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_OK | MB_ICONINFORMATION);
  });
}
