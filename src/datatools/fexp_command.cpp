// The backup window's run: the checks, the argument list of the backup program and the run.
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/fexp.h"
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
#include <QSignalBlocker>
#include <QTabWidget>

namespace {

// A name as the backup program's patterns take it literally: in double quotes, inner double
// quotes doubled.
QString PatternName(const QString& Name) {
  QString text = Name.trimmed();
  text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

void TfrmExp::Refuse(const QString& Text, QWidget* Page, QWidget* Control) {
  ShowMessageBox(Text, MB_ICONWARNING);
  pagExp->setCurrentWidget(Page);
  if (Control) Control->setFocus();
}

bool TfrmExp::CheckRun() {
  if (rdoMode->ItemIndex() < 0) {
    Refuse(QStringLiteral("エクスポート方法を選択して下さい。"), tabSelect, rdoMode);
    return false;
  }
  if (IsDirectory()) {
    if (txtExpFile->text().trimmed().isEmpty()) {
      Refuse(QStringLiteral("出力フォルダ名を入力して下さい。"), tabSelect, txtExpFile);
      return false;
    }
    const QString name = txtExpFile->text();
    if (QFileInfo(name).isFile() || transfer::NamePart(name).contains(QLatin1Char('.'))) {
      Refuse(QStringLiteral("directoryはフォルダ名を入力して下さい。"), tabSelect, txtExpFile);
      return false;
    }
    if (name.endsWith(QLatin1Char('/'))) txtExpFile->setText(name.chopped(1));
    const QString folder = txtExpFile->text();
    if (QFileInfo(folder).isDir()) {
      Refuse(QStringLiteral("指定したフォルダは既に存在しています。"), tabSelect, txtExpFile);
      return false;
    }
    // The program creates the last folder only; without an existing folder above it the
    // backup would land relative to wherever this program happens to run.
    const QString parent = transfer::FolderPart(folder);
    if (parent.isEmpty() || !QFileInfo(parent).isDir()) {
      Refuse(QStringLiteral("指定したフォルダは存在していません。"), tabSelect, txtExpFile);
      return false;
    }
  } else {
    if (txtExpFile->text().trimmed().isEmpty()) {
      Refuse(QStringLiteral("出力ファイル名を入力して下さい。"), tabSelect, txtExpFile);
      return false;
    }
    const QString folder = transfer::FolderPart(txtExpFile->text());
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
      Refuse(QStringLiteral("指定したフォルダは存在していません。"), tabSelect, txtExpFile);
      return false;
    }
  }
  if (ListMode() && lstSelect->ItemCount() == 0) {
    Refuse(QStringLiteral("対象オブジェクトを選択して下さい。"), tabSelect, txtExpFile);
    return false;
  }
  if (chkLog->isChecked() && txtLogFile->text().trimmed().isEmpty()) {
    Refuse(QStringLiteral("ログ出力ファイルを入力して下さい。"), tabOption, txtLogFile);
    return false;
  }
  if (txtExpPgm->text().trimmed().isEmpty()) {
    Refuse(QStringLiteral("使用ツールを選択して下さい。"), tabOption, txtExpPgm);
    return false;
  }
  if (!QFileInfo(txtExpPgm->text()).isFile()) {
    Refuse(QStringLiteral("使用ツールが存在しません。"), tabOption, txtExpPgm);
    return false;
  }
  // A pg_dump older than the server refuses to dump it: say which one is needed instead.
  if (const QString refusal =
          ClientProgramRefusal(QStringLiteral("pg_dump"), txtExpPgm->text(), DBVer());
      !refusal.isEmpty()) {
    Refuse(refusal, tabOption, txtExpPgm);
    return false;
  }
  return true;
}

void TfrmExp::btnExecClick() {
  if (!CheckRun()) return;
  if (ShowMessageBox(QStringLiteral("バックアップを開始します。よろしいですか？"),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  if (QFileInfo::exists(txtExpFile->text()) &&
      ShowMessageBox(QStringLiteral("指定したファイルは既に存在しています。上書きしますか？"),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
    pagExp->setCurrentWidget(tabSelect);
    txtExpFile->setFocus();
    return;
  }
  StoreOptions();
  BuildDumpCommand();
}

QString TfrmExp::DumpUser() const {
  return rdoUserID->ItemIndex() == 1
             ? txtUserID->text().trimmed()
             : OwnerForm()->dbsMain->Params.Values(QStringLiteral("User_Name")).trimmed();
}

QStringList TfrmExp::DumpArguments() const {
  const TFDConnectionDefParams& params = OwnerForm()->dbsMain->Params;
  const int version = DBVer();
  const bool plain = IsPlain();
  QStringList args;
  args << QStringLiteral("-h") << params.Values(QStringLiteral("Server")).trimmed();
  args << QStringLiteral("-p") << params.Values(QStringLiteral("Port")).trimmed();
  args << QStringLiteral("-U") << DumpUser();
  const QString role = cmbRoleName->currentText().trimmed();
  if (!role.isEmpty()) args << QStringLiteral("--role") << role;
  args << QStringLiteral("-w") << QStringLiteral("-v") << QStringLiteral("-F")
       << QStringList{"p", "c", "t", "d"}.value(rdoFormat->ItemIndex());
  if ((rdoFormat->ItemIndex() == 1 || IsDirectory()) && !txtCompres->IsNull())
    args << QStringLiteral("-Z") << txtCompres->text();
  const QString encoding = cmbEncoding->currentText().trimmed();
  if (!encoding.isEmpty()) args << QStringLiteral("-E") << encoding;
  args << QStringLiteral("-f") << transfer::ProgramPathOf(txtExpFile->text());
  for (int i = 0; i < lstSelect->ItemCount(); ++i) {
    const TqoListItem* item = lstSelect->Item(i);
    if (rdoMode->ItemIndex() == 1)
      args << QStringLiteral("-n") << PatternName(item->Caption());
    else if (rdoMode->ItemIndex() == 2)
      args << QStringLiteral("-t")
           << PatternName(item->Caption()) + QLatin1Char('.') + PatternName(item->SubItem(0));
  }
  if (version >= 90200) {
    if (chkPreData->isChecked()) args << QStringLiteral("--section") << QStringLiteral("pre-data");
    if (chkSecData->isChecked()) args << QStringLiteral("--section") << QStringLiteral("data");
    if (chkPostData->isChecked())
      args << QStringLiteral("--section") << QStringLiteral("post-data");
  }
  if (chkData->isChecked()) args << QStringLiteral("-a");
  if (chkSchema->isChecked()) args << QStringLiteral("-s");
  if (chkBlobs->isChecked() && ListMode()) args << QStringLiteral("-b");
  if (chkOwner->isChecked() && plain) args << QStringLiteral("-O");
  if (chkGrants->isChecked()) args << QStringLiteral("-x");
  if (chkTablespaces->isChecked() && plain) args << QStringLiteral("--no-tablespaces");
  if (version >= 90100) {
    if (chkUnlogTbl->isChecked()) args << QStringLiteral("--no-unlogged-table-data");
    if (chkSecuritylbl->isChecked()) args << QStringLiteral("--no-security-labels");
    if (chkQuote->isChecked()) args << QStringLiteral("--quote-all-identifiers");
    if (chkSerializable->isChecked()) args << QStringLiteral("--serializable-deferrable");
  }
  if (chkCreateDataBase->isChecked()) args << QStringLiteral("-C");
  if (chkDropDataBase->isChecked() && plain) args << QStringLiteral("-c");
  if (chkColumnInserts->isChecked()) args << QStringLiteral("--column-inserts");
  if (chkInserts->isChecked()) args << QStringLiteral("--inserts");
  if (chkTrigger->isChecked() && chkData->isChecked() && plain)
    args << QStringLiteral("--disable-triggers");
  if (chkDollarQuoting->isChecked()) args << QStringLiteral("--disable-dollar-quoting");
  if (chkAuthorization->isChecked()) args << QStringLiteral("--use-set-session-authorization");
  if (chkOid->isChecked() && version < 120000) args << QStringLiteral("-o");
  if (chkIfexists->isChecked()) args << QStringLiteral("--if-exists");
  if (!txtTimeOut->IsNull())
    args << QStringLiteral("--lock-wait-timeout=") + txtTimeOut->text().trimmed();
  args << params.Values(QStringLiteral("Database")).trimmed();
  return args;
}

void TfrmExp::BuildDumpCommand() {
  const QString program = txtExpPgm->text();
  const QStringList args = DumpArguments();
  txtLog->Lines().Clear();
  {
    // Only the user's own page change shows the kept log file.
    const QSignalBlocker quiet(pagExp);
    pagExp->setCurrentWidget(tabLog);
  }
  txtLog->Lines().Add(transfer::CommandLineText(program, args));
  txtLog->Lines().Add(QString());
  const TProgramRun run =
      RunExternalProgram(program, args, txtLog,
                         transfer::ProgramEnvironment(OwnerForm()->dbsMain->Params, DumpUser()));
  if (!run.Started) {
    ShowMessageBox(program + QStringLiteral(" の実行に失敗しました。"), MB_ICONWARNING);
    return;
  }
  // A backup the program did not finish is no backup: the log, kept in its file too, says why.
  const QString failed = QStringLiteral("バックアップに失敗しました。");
  if (!run.Succeeded()) {
    txtLog->Lines().Add(QString());
    txtLog->Lines().Add(failed + QStringLiteral("（") + ProgramFailureLines(run).constFirst() +
                        QStringLiteral("）"));
  }
  if (chkLog->isChecked()) transfer::SaveLog(txtLog, txtLogFile->text().trimmed());
  if (!run.Succeeded()) {
    ShowMessageBox(transfer::ProgramFailureMessage(failed, run), MB_ICONERROR);
    return;
  }
  ShowMessageBox(QStringLiteral("バックアップを完了しました。"), MB_ICONINFORMATION);
}
