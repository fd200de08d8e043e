// The reports of the report menus, written for the selected objects of the connection window: the
// object list into one workbook, a workbook per table or view, or one workbook with a sheet per
// table or view.
#include "controls/qocomctrls.h"
#include "controls/qolistbatch.h"
#include "platform/excel/excel.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_options.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/fobject_xls.h"
#include "workspace/neighbours.h"
#include "workspace/usercmd.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// The report kinds of the menus' items.
enum { rkObjectList = 0, rkFilePerObject = 1, rkSheetPerObject = 2 };

// The file dialog's filters from the "description|pattern|..." form of the program's filters.
QStringList DialogFilters(const QString& Filter) {
  const QStringList parts = Filter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    filters.append(parts[i].contains(QLatin1Char('('))
                       ? parts[i]
                       : parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')'));
  return filters;
}

// The workbook a report goes into: proposed under the report's name in the Excel folder.
QString AskReportFile(QWidget* Owner, const QString& ReportName) {
  QFileDialog dialog(Owner);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setSizeGripEnabled(true);
  dialog.setNameFilters(DialogFilters(ExcelFilter + QStringLiteral("|すべてのファイル(*.*)|*.*")));
  const QString proposed =
      GetUniqueFileName(AppOption.ExcelDir + ReportName + AppOption.ExcelExt.toLower());
  dialog.setDirectory(QFileInfo(proposed).path());
  dialog.selectFile(QFileInfo(proposed).fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

// The folder the workbooks of the objects go into, ending in "/".
QString AskReportFolder(QWidget* Owner) {
  QFileDialog dialog(Owner, QStringLiteral("出力先を選択して下さい。"), AppOption.ExcelDir);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  QString folder = dialog.selectedFiles().first();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

// The template named by the report definition RepName. A definition that cannot be read is
// reported and ends in a silent abort; one of another kind or a newer version is an error.
QString ReportTemplateName(const QString& RepName) {
  QFile file(DefinitionFile(ReportFolder(), RepName, QStringLiteral(".def")));
  QDomDocument document;
  if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file)) {
    ShowMessageBox(QStringLiteral("指定されたファイルの形式を認識できません。"),
                   MB_OK | MB_ICONERROR);
    Abort();
  }
  const QDomElement root = document.documentElement();
  bool numeric = false;
  double version = root.attribute(QStringLiteral("QODOC-VERSION")).trimmed().toDouble(&numeric);
  if (!numeric) version = 99.9;
  if (root.tagName() != QLatin1String("QODOC") || version > 2)
    throw Exception(QStringLiteral("このバージョンのファイルには対応していません。"));
  return root.firstChildElement(QStringLiteral("XLSDEF")).attribute(QStringLiteral("XLSFILE"));
}

}  // namespace

bool ReportAvailable(int Kind) {
  switch (Kind) {
    case rkObjectList:
      return true;
    case rkFilePerObject:
      return Neighbours.frmTable.GetExcelFile || Neighbours.frmView.GetExcelFile ||
             Neighbours.frmMView.GetExcelFile;
    case rkSheetPerObject:
      return Neighbours.frmTable.GetExcelSheet || Neighbours.frmView.GetExcelSheet;
    default:
      return false;
  }
}

void TfrmObject::ReportClick(QObject* Sender) {
  const auto* item = qobject_cast<const QAction*>(Sender);
  if (!item || !item->isVisible() || lstObject->SelCount() == 0) return;
  const QString name = item->text();
  const int kind = item->data().toInt();
  // A report of the tables and views needs their report writers in the program (its item is
  // disabled).
  if (!ReportAvailable(kind)) return;

  const QString target =
      kind == rkFilePerObject ? AskReportFolder(this) : AskReportFile(this, name);
  if (target.isEmpty()) return;

  const TWaitCursor wait;
  // However the report ends: the default status text, the list's change handler, the cursor.
  struct TEnd {
    TfrmObject& form;
    ~TEnd() {
      --form.FObjectChangeHold;
      RunGuarded([this] { form.lstObjectChange(); });
    }
  } end{*this};
  ++FObjectChangeHold;

  bool written = false;
  try {
    if (kind == rkObjectList) {
      OutputListReport(name, target);
      written = true;
    } else if (kind == rkFilePerObject) {
      written = WriteReportFiles(name, target);
    } else {
      written = WriteReportSheets(name, target);
    }
  } catch (const EExcelStopped& e) {
    // The user stopped it: no error, but no completion either.
    const TWaitCursor arrow(Qt::ArrowCursor);
    ShowMessageBox(e.Message(), MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (!written) return;
  {
    const TWaitCursor arrow(Qt::ArrowCursor);
    ShowMessageBox(name + QStringLiteral(" の出力が完了しました。"), MB_OK | MB_ICONINFORMATION);
  }
  AppOption.ExcelDir =
      kind == rkFilePerObject ? target : QFileInfo(target).absolutePath() + QLatin1Char('/');
}

bool TfrmObject::WriteReportFiles(const QString& RepName, const QString& Folder) {
  const TEscapeScope escape;
  // The rows done leave the selection in groups: one by one they would cost the square of
  // their number.
  const TDeselectBatch deselect(lstObject);
  const int total = lstObject->SelCount();
  int count = 0;
  bool written = false;
  for (int i = NextSelectedRow(-1); i >= 0; i = NextSelectedRow(i)) {
    if (IsEscapePressed()) break;
    TqoListItem* row = lstObject->Item(i);
    row->MakeVisible();
    if (frmMain) frmMain->SetLoopMessage(++count, total);
    const TExcelFile* writer = row->ImageIndex() == ot::Table   ? &Neighbours.frmTable.GetExcelFile
                               : row->ImageIndex() == ot::View  ? &Neighbours.frmView.GetExcelFile
                               : row->ImageIndex() == ot::MView ? &Neighbours.frmMView.GetExcelFile
                                                                : nullptr;
    if (writer && *writer) {
      // One object that cannot be written leaves the others to be written.
      try {
        (*writer)(this, RepName, row->SubItem(0), row->Caption(), Folder);
        written = true;
      } catch (...) {
      }
    }
    if (i < lstObject->ItemCount()) lstObject->Item(i)->SetSelected(false);
  }
  return written;
}

bool TfrmObject::WriteReportSheets(const QString& RepName, const QString& FileName) {
  const QString templateName = ReportTemplateName(RepName);
  TExcelApplication excel = TExcelApplication::Create();
  try {
    excel.SetDisplayAlerts(false);
    excel.SetSheetsInNewWorkbook(1);
    const QString tmpl = ListReportTemplate(templateName, FileName);
    TExcelWorkbook book = tmpl.isEmpty() ? excel.Workbooks().Add() : excel.Workbooks().Open(tmpl);
    TExcelWorksheet templateSheet = book.ActiveSheet();

    const TEscapeScope escape;
    const TDeselectBatch deselect(lstObject);
    const int total = lstObject->SelCount();
    int count = 0;
    int sheets = 0;
    bool stopped = false;
    for (int i = NextSelectedRow(-1); i >= 0; i = NextSelectedRow(i)) {
      if (IsEscapePressed()) {
        stopped = true;
        break;
      }
      TqoListItem* row = lstObject->Item(i);
      row->MakeVisible();
      if (frmMain) frmMain->SetLoopMessage(++count, total);
      const TExcelSheet* writer =
          row->ImageIndex() == ot::Table  ? &Neighbours.frmTable.GetExcelSheet
          : row->ImageIndex() == ot::View ? &Neighbours.frmView.GetExcelSheet
                                          : nullptr;
      if (writer && *writer) {
        try {
          // Each copy goes in front of the template: the sheets follow the order of the rows.
          templateSheet.CopyBefore(templateSheet);
          ++sheets;
          TExcelWorksheet sheet = book.ActiveSheet();
          sheet.SetName(
              SanitizeFileName(row->SubItem(0) + QLatin1Char('.') + row->Caption()).left(31));
          (*writer)(this, RepName, row->SubItem(0), row->Caption(), QVariant::fromValue(sheet));
        } catch (...) {
        }
      }
      if (i < lstObject->ItemCount()) lstObject->Item(i)->SetSelected(false);
    }
    // A stopped report lacks objects the user chose: it is no report to keep.
    if (stopped) throw EExcelStopped(FileName);
    // Without a sheet of an object there is no report to keep.
    if (sheets == 0) {
      TerminateExcel(excel);
      return false;
    }
    templateSheet.Delete();
    // The save replaces an earlier file only once the new one is complete.
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    book.SaveAs(FileName);
  } catch (...) {
    TerminateExcel(excel);
    throw;
  }
  TerminateExcel(excel);
  return true;
}
