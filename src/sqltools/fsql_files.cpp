// The SQL window: stepping through the SQL history, script files opened, saved and dropped.
#include "sqltools/fsql.h"

#include "controls/qomemo.h"
#include "platform/exceptions.h"
#include "platform/ui/textfile.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "sqltools/sqleditorparts.h"
#include "workspace/waitcursor.h"

#include <QFileDialog>

#include <algorithm>

namespace {

const QStringList kFilters = {QStringLiteral("SQLファイル(*.sql)"),
                              QStringLiteral("テキストファイル(*.txt)"),
                              QStringLiteral("すべてのファイル(*.*)")};

QString StartFolder() {
  return AppOption.FileDir.isEmpty() ? DocumentsDir : AppOption.FileDir;
}

}  // namespace

// ---- history ----

void TfrmSQL::actPrevExecute() {
  StepSQLHistory(FLog, true, txtSQL, [this] { LoadHistoryEntry(); },
                 [this] { SetEditorText(QString()); });
}

void TfrmSQL::actNextExecute() {
  StepSQLHistory(FLog, false, txtSQL, [this] { LoadHistoryEntry(); },
                 [this] { SetEditorText(QString()); });
}

void TfrmSQL::actLogExecute() {
  if (ChooseSQLHistory(this, FLog)) LoadHistoryEntry();
}

void TfrmSQL::LoadHistoryEntry() {
  const TWaitCursor cursor;
  txtSQL->Lines().Clear();
  SetEditorText(SQLHistoryText(FLog));
  RebuildDesign();
}

// The editor holds a text that is not the user's edit: nothing to record, nothing to undo.
void TfrmSQL::SetEditorText(const QString& Text) {
  SetUnrecordedText(txtSQL, Text);
}

// ---- files ----

void TfrmSQL::actOpenExecute() {
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("dlgOpen"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters(kFilters);
  dialog.setDirectory(StartFolder());
  dialog.setSizeGripEnabled(true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  LoadFiles(dialog.selectedFiles());
}

void TfrmSQL::actSaveExecute() {
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("dlgSave"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(kFilters);
  dialog.setDirectory(StartFolder());
  dialog.selectFile(QStringLiteral("Script.sql"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  txtSQL->Lines().WriteBOM = false;
  txtSQL->Lines().SaveToFile(dialog.selectedFiles().constFirst(), int(GetFileEncoding()));
  ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_ICONINFORMATION);
}

void TfrmSQL::WMDropFiles(const QStringList& Files) {
  LoadFiles(Files);
}

// The files, sorted by name, one after the other in place of the editor's text. A file that
// cannot be read stops the loading with its error; what was read stays.
void TfrmSQL::LoadFiles(QStringList Files) {
  std::sort(Files.begin(), Files.end());
  const TWaitCursor cursor;
  txtSQL->Lines().Clear();
  QString text;
  const auto show = [&] {
    SetEditorText(text);
    // Text from a file is new to the history: the next run records it.
    txtSQL->SetModified(!text.isEmpty());
  };
  try {
    for (const QString& file : Files) {
      QString part = ReadTextFile(file, GetFileEncoding());
      part.replace(QLatin1String("\r\n"), QLatin1String("\n"));
      part.replace(u'\r', u'\n');
      if (!text.isEmpty() && !text.endsWith(u'\n')) text += u'\n';
      text += part;
    }
  } catch (...) {
    show();
    throw;
  }
  show();
  RebuildDesign();
}
