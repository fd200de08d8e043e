// The restore window's entries and run: the checks, the argument lists of the restore program
// and the runs, one per entry.
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/fimp.h"
#include "datatools/transfer.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_files_pgclient.h"
#include "workspace/fobject.h"

#include <QComboBox>
#include <QFileInfo>

void TfrmImp::btnAddClick() {
  const QString schema = cmbSchema->currentText().trimmed();
  const QString table = txtFromTable->text().trimmed();
  const bool tables = rdoMode->ItemIndex() == 2;
  if (schema.isEmpty()) {
    Refuse(QStringLiteral("スキーマ名を指定して下さい。"), tabSelect, cmbSchema);
    return;
  }
  if (tables && table.isEmpty()) {
    Refuse(QStringLiteral("テーブル名を指定して下さい。"), tabSelect, txtFromTable);
    return;
  }
  for (int i = 0; i < lstSchema->ItemCount(); ++i) {
    const TqoListItem* item = lstSchema->Item(i);
    if (item->Caption().trimmed() == schema && (!tables || item->SubItem(0).trimmed() == table))
      return;
  }
  TqoListItem* item = lstSchema->AddItem(schema);
  if (tables) item->AddSubItem(table);
}

void TfrmImp::btnCancelClick() {
  const QList<TqoListItem*> selected = lstSchema->SelectedItems();
  for (auto it = selected.crbegin(); it != selected.crend(); ++it)
    lstSchema->DeleteItem((*it)->Index());
}

bool TfrmImp::CheckRun() {
  if (rdoMode->ItemIndex() < 0) {
    Refuse(QStringLiteral("インポート方法を選択して下さい。"), tabSelect, rdoMode);
    return false;
  }
  const QString input = txtImpFile->text();
  if (IsDirectory()) {
    if (input.trimmed().isEmpty()) {
      Refuse(QStringLiteral("入力フォルダ名を入力して下さい。"), tabSelect, txtImpFile);
      return false;
    }
    if (QFileInfo(input).isFile() || transfer::NamePart(input).contains(QLatin1Char('.'))) {
      Refuse(QStringLiteral("directoryはフォルダ名を入力して下さい。"), tabSelect, txtImpFile);
      return false;
    }
    if (!QFileInfo(input).isDir()) {
      Refuse(QStringLiteral("指定したフォルダは存在しません。"), tabSelect, txtImpFile);
      return false;
    }
  } else if (input.trimmed().isEmpty()) {
    Refuse(QStringLiteral("入力ファイル名を入力して下さい。"), tabSelect, txtImpFile);
    return false;
  }
  if (rdoMode->ItemIndex() == 1 && lstSchema->ItemCount() == 0) {
    Refuse(QStringLiteral("対象スキーマを選択して下さい。"), tabSelect, cmbSchema);
    return false;
  }
  if (rdoMode->ItemIndex() == 2 && lstSchema->ItemCount() == 0) {
    Refuse(QStringLiteral("対象テーブルを選択して下さい。"), tabSelect, txtFromTable);
    return false;
  }
  return CheckProgramAndLog(QStringLiteral("使用ツールを入力して下さい。"),
                            QStringLiteral("使用ツールは存在しません。"));
}

void TfrmImp::btnExecClick() {
  if (!CheckRun()) return;
  if (ShowMessageBox(QStringLiteral("リストアを開始します。よろしいですか？"),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  StoreOptions();
  BuildRestoreCommand();
}

QStringList TfrmImp::CommonArguments() const {
  const TFDConnectionDefParams& params = OwnerForm()->dbsMain->Params;
  const int version = DBVer();
  const bool jobs = !txtJobNo->IsNull();
  QStringList args = ConnectionArguments();
  args << QStringLiteral("-d") << transfer::ProgramDatabase(params);
  if (IsDirectory()) args << QStringLiteral("-F") << QStringLiteral("d");
  if (!IsDirectory() && jobs && !chkTransaction->isChecked())
    args << QStringLiteral("-j") << txtJobNo->text();
  AddContentArguments(args);
  if (chkOwner->isChecked()) args << QStringLiteral("-O");
  if (chkGrants->isChecked()) args << QStringLiteral("-x");
  if (chkTablespaces->isChecked() && !IsDirectory()) args << QStringLiteral("--no-tablespaces");
  if (chkSecuritylbl->isChecked() && version >= 90100)
    args << QStringLiteral("--no-security-labels");
  if (chkCreateDataBase->isChecked()) args << QStringLiteral("-C");
  if (chkClean->isChecked()) args << QStringLiteral("-c");
  if (chkTransaction->isChecked() && !jobs) args << QStringLiteral("-1");
  if (chkTrigger->isChecked() && chkData->isChecked()) args << QStringLiteral("--disable-triggers");
  if (chkNoData->isChecked()) args << QStringLiteral("--no-data-for-failed-tables");
  if (chkAuthorization->isChecked()) args << QStringLiteral("--use-set-session-authorization");
  if (chkIfexists->isChecked()) args << QStringLiteral("--if-exists");
  if (chkError->isChecked()) args << QStringLiteral("-e");
  return args;
}

QString TfrmImp::InputArgument() const {
  return transfer::ProgramPathOf(txtImpFile->text());
}

QList<QStringList> TfrmImp::RunArguments() const {
  const QStringList common = CommonArguments();
  const QString input = InputArgument();
  const int mode = rdoMode->ItemIndex();
  if (mode == 0) return {common + QStringList{input}};
  QList<QStringList> runs;
  for (int i = 0; i < lstSchema->ItemCount(); ++i) {
    const TqoListItem* item = lstSchema->Item(i);
    QStringList args = common;
    args << QStringLiteral("-n") << item->Caption().trimmed();
    if (mode == 2) args << QStringLiteral("-t") << item->SubItem(0).trimmed();
    runs << (args << input);
  }
  return runs;
}

void TfrmImp::BuildRestoreCommand() {
  const int mode = rdoMode->ItemIndex();
  // A failed run ends the restore, as one that cannot start does: the entries after it are not
  // restored.
  const auto target = [this, mode](int Run) {
    if (mode == 0) return QString();
    const TqoListItem* item = lstSchema->Item(Run);
    return item->Caption().trimmed() + (mode == 2 ? u'.' + item->SubItem(0).trimmed() : QString());
  };
  if (RunLogged(RunArguments(), QStringLiteral("インポートに失敗しました。"), target))
    ShowMessageBox(QStringLiteral("インポートを完了しました。"), MB_ICONINFORMATION);
}
