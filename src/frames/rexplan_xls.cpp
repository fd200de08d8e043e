// The explain-plan frame: the plan into a new workbook.
#include "frames/fxlssql.h"
#include "frames/rexplan.h"

#include "controls/qocomctrls.h"
#include "platform/excel/excel.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_options.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <exception>

namespace {

// The CR LF pair is replaced before the lone LF, so a Windows line break becomes one blank; the
// other order would leave the CR in the text.
QString OneLine(QString Text) {
  Text.replace(u'\t', u' ');
  Text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  Text.replace(u'\n', u' ');
  return Text;
}

// The destructor resets the status bar on each way out of the export, an exception included.
struct TStatusScope {
  TStatusScope() = default;
  ~TStatusScope() {
    if (frmMain) frmMain->SetDefMessage();
  }
  TStatusScope(const TStatusScope&) = delete;
  TStatusScope& operator=(const TStatusScope&) = delete;
};

}  // namespace

void TfraExplan::btnExcelClick() {
  QString fileName =
      GetUniqueFileName(AppOption.ExcelDir + QStringLiteral("EXECUTEPLAN") + AppOption.ExcelExt);
  if (!ExcelSaveDialog(this, fileName)) return;

  const TStatusScope status;
  RunExcelOutput([&] {
    const TWaitCursor wait;
    TExcelApplication excel = TExcelApplication::Create();
    std::exception_ptr failure;
    try {
      TExcelWorksheet sheet = excel.Workbooks().Add().ActiveSheet();
      sheet.Activate();
      sheet.Columns(1).SetColumnWidth(50);
      sheet.Columns(2).SetColumnWidth(50);

      const QList<TqoTreeNode*> nodes = lstPlan->Nodes();
      const int sections = hedPlan->SectionCount();
      // One row more than there are nodes: row 0 takes the headers and node i goes to row i + 1.
      TExcelArray values(int(nodes.size()) + 1, sections);
      for (int s = 0; s < sections; ++s)
        values(0, s) = ExcelCellText(OneLine(hedPlan->SectionText(s)));
      for (int i = 0; i < nodes.size(); ++i) {
        const TqoTreeNode* node = nodes[i];
        const int level = node->Level();
        // A node at level 2 gets four blanks and the corner mark before its text; level 0 gets
        // neither.
        values(i + 1, 0) =
            ExcelCellText(QString(level * 2, u' ') + (level > 0 ? QStringLiteral("┗") : QString()) +
                          OneLine(node->Text()));
        const QStringList subItems = node->SubItems();
        // Sub-items leave out the operation column, so section 1 reads sub-item 0; value() yields
        // an empty string where one is missing.
        for (int s = 1; s < sections; ++s) values(i + 1, s) = ExcelTextValue(subItems.value(s - 1));
      }
      // Cells count from 1 and the array from 0: five nodes and four sections fill A1:D6.
      sheet.Range(sheet.Cells(1, 1), sheet.Cells(values.RowCount(), sections)).SetValue(values);
      SaveExcelWorkbook(excel, fileName);
    } catch (...) {
      // The exception is held so that TerminateExcel runs after success and failure alike;
      // rethrowing it then skips the success message and RememberExcelDir.
      failure = std::current_exception();
    }
    TfrmObject::TerminateExcel(excel);
    if (failure) std::rethrow_exception(failure);
    ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_OK | MB_ICONINFORMATION);
    RememberExcelDir(fileName);
  });
}
