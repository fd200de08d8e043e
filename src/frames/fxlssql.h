#pragma once

// The Excel output options of the result-data frame (TfrmXlsSQL), and what every window that
// writes a workbook shares: the save and open dialogs for workbooks, the clipboard kept aside
// while values travel through it, the closing steps of an output and the message for a machine
// without Excel.

#include "platform/exceptions.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

class QGroupBox;
class QLabel;
class QPushButton;
class TExcelApplication;
class TExcelRange;
class TRadioGroup;
class TqoCheckBox;
class TqoComboBox;
class TqoNumEdit;
class TqoStrEdit;

// ---- Shared by the workbook writers ----

// A filter in the "description|pattern|description|pattern" form of the options as the name
// filters of a file dialog.
QStringList DialogNameFilters(const QString& Filter);
// ExcelFilter followed by "すべてのファイル(*.*)", as name filters.
QStringList ExcelDialogFilters();

// The save dialog of a workbook: starts on FileName, asks before an existing file is replaced.
// True with the chosen name in FileName; false when cancelled.
bool ExcelSaveDialog(QWidget* Parent, QString& FileName);
// The open dialog of a template workbook: only an existing file can be chosen.
bool ExcelOpenDialog(QWidget* Parent, QString& FileName);

// The option ExcelDir becomes the folder of FileName (ending in "/").
void RememberExcelDir(const QString& FileName);

// The error of a machine on which no Excel is registered.
bool IsExcelMissing(const QString& Message);

// The warning "Microsoft Excel が必要です。".
void ShowExcelMissing();

// Runs one workbook output: the error of a missing Excel ends in that warning; every other
// failure travels on.
template <class F>
void RunExcelOutput(F&& Output) {
  try {
    std::forward<F>(Output)();
  } catch (const Exception& e) {
    if (!IsExcelMissing(e.Message())) throw;
    ShowExcelMissing();
  }
}

// The closing steps of every output: the folder of FileName made when missing, and the active
// workbook saved under FileName with alerts off. An existing file is replaced only once the new
// one is complete, so a failed save leaves the old file as it was.
void SaveExcelWorkbook(TExcelApplication& Excel, const QString& FileName);

// Puts Text on the clipboard, waits SleepTime milliseconds for Excel to see it, and pastes it
// into the sheet from Cell.
void PasteTextToExcel(TExcelRange Cell, const QString& Text, int SleepTime);

// A text for Range.Value as it stands: a leading apostrophe would be taken as the mark of text
// and dropped.
QString ExcelCellText(const QString& Text);
// A text for Range.Value as Excel takes a text put into a cell: a plain decimal number (at most
// 15 digits before the point) becomes a number, anything else stays the text it is.
QVariant ExcelTextValue(const QString& Text);

namespace frames {

// Keeps what the clipboard holds (every format) from its creation and puts it back at its end,
// however the scope ends.
class TClipboardKeeper {
 public:
  TClipboardKeeper();
  ~TClipboardKeeper();
  TClipboardKeeper(const TClipboardKeeper&) = delete;
  TClipboardKeeper& operator=(const TClipboardKeeper&) = delete;

 private:
  QList<QPair<QString, QByteArray>> formats_;
};

}  // namespace frames
using frames::TClipboardKeeper;

// ---- The options dialog of the result-data frame's Excel output ----

// Target file, sheet, template workbook, start cell, layout, title mode and whether the data are
// read again before the output. The values are stored into the options when the user starts the
// output, so that they are the next run's defaults; Cancel changes no option.
class TfrmXlsSQL : public QDialog {
  Q_OBJECT

 public:
  // The controls from the options.
  explicit TfrmXlsSQL(QWidget* AOwner);

  // The letters of the 256 columns "A" to "IV" of the start-column list.
  static QStringList ColumnLetters();

  TRadioGroup* rdoExcel = nullptr;
  QLabel* lblSaveFile = nullptr;
  TqoStrEdit* txtSaveFile = nullptr;
  QPushButton* btnSaveFile = nullptr;
  QGroupBox* grpHomePosition = nullptr;
  QLabel* lblColumn = nullptr;
  TqoComboBox* cmbColumn = nullptr;
  QLabel* lblRow = nullptr;
  TqoNumEdit* txtRow = nullptr;
  QLabel* lblSheet = nullptr;
  TqoStrEdit* txtSheet = nullptr;
  QLabel* lblFormFile = nullptr;
  TqoStrEdit* txtFormFile = nullptr;
  QPushButton* btnFormFile = nullptr;
  TqoCheckBox* chkRefresh = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
  TRadioGroup* rdoExcelTitle = nullptr;

  // The save dialog for the target; a name without a workbook extension gets ExcelExt.
  void btnSaveFileClick();
  // The open dialog for the template.
  void btnFormFileClick();
  // Checks the values, asks before an existing target is replaced, stores the options and
  // closes with OK.
  void btnOkClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void CreateComponents();
};
