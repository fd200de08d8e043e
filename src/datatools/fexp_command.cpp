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
#include <QTabWidget>

#include <memory>

namespace {

// A name as the backup program's patterns take it literally: in double quotes, inner double
// quotes doubled, every character kept. The names come from the catalogs, so a blank or a tab at
// either end belongs to the name: trimmed, it would name the object's twin beside it.
QString PatternName(const QString& Name) {
  // The doubling comes before the outer quotes are added, otherwise those would be doubled too.
  // The name a"b first becomes a""b and then "a""b".
  QString text = Name;
  text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

// Tests run in the order mode, target, object list, program and log, and the first that fails ends
// the run, so one message appears at a time. btnExecClick() relies on the target text as this
// method leaves it, because a trailing slash may have been removed from the field.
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
    // A dot refuses the name even when nothing exists under it yet, so a folder called db.dir is
    // turned down as looking like a file name.
    if (QFileInfo(name).isFile() || transfer::NamePart(name).contains(QLatin1Char('.'))) {
      Refuse(QStringLiteral("directoryはフォルダ名を入力して下さい。"), tabSelect, txtExpFile);
      return false;
    }
    // The slash has to go before the folder part is taken: for /backup/db/ the folder above must
    // come out as /backup, not as the target itself.
    if (name.endsWith(QLatin1Char('/'))) txtExpFile->setText(name.chopped(1));
    const QString folder = txtExpFile->text();
    // An existing folder is refused outright. The overwrite question in btnExecClick() is
    // therefore met with the file formats, where an existing target is allowed.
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
  // With an empty list no -n or -t would be added, and the program would then back up the whole
  // database instead of a selection.
  if (ListMode() && lstSelect->ItemCount() == 0) {
    Refuse(QStringLiteral("対象オブジェクトを選択して下さい。"), tabSelect, txtExpFile);
    return false;
  }
  return CheckProgramAndLog(QStringLiteral("使用ツールを選択して下さい。"),
                            QStringLiteral("使用ツールが存在しません。"));
}

// The options are stored only after every check and question has passed, so a run that is refused
// or declined leaves the stored options as they were.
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

// Only reads the controls, so it can be called without starting a run. Connection switches come
// first and the database name last, as the program's one argument without a switch. Custom format
// with compression 5 and the schema sales gives -F c -Z 5, then -f with the path, then -n "sales".
QStringList TfrmExp::DumpArguments(const QString& Output) const {
  const TFDConnectionDefParams& params = OwnerForm()->dbsMain->Params;
  const int version = DBVer();
  const bool plain = IsPlain();
  QStringList args = ConnectionArguments();
  // The letter is picked by position, so this list must stay in the order of the format choices:
  // index 2 gives t, the tar format.
  args << QStringLiteral("-F") << QStringList{"p", "c", "t", "d"}.value(rdoFormat->ItemIndex());
  // Plain and tar output get no -Z even when the field holds a value. An empty field leaves the
  // level to the program.
  if ((rdoFormat->ItemIndex() == 1 || IsDirectory()) && !txtCompres->IsNull())
    args << QStringLiteral("-Z") << txtCompres->text();
  const QString encoding = cmbEncoding->currentText().trimmed();
  if (!encoding.isEmpty()) args << QStringLiteral("-E") << encoding;
  args << QStringLiteral("-f")
       << (Output.isEmpty() ? transfer::ProgramPathOf(txtExpFile->text()) : Output);
  // Each entry gets its own switch. In mode 2 the caption is the schema and the first sub-item the
  // table, quoted separately so that the dot between them stays a separator: "sales"."Order". In
  // mode 0 nothing is added.
  for (int i = 0; i < lstSelect->ItemCount(); ++i) {
    const TqoListItem* item = lstSelect->Item(i);
    if (rdoMode->ItemIndex() == 1)
      args << QStringLiteral("-n") << PatternName(item->Caption());
    else if (rdoMode->ItemIndex() == 2)
      args << QStringLiteral("-t")
           << PatternName(item->Caption()) + QLatin1Char('.') + PatternName(item->SubItem(0));
  }
  AddContentArguments(args);
  // A backup of the whole database includes large objects by itself; once -n or -t narrows it,
  // they are left out unless -b asks for them.
  if (chkBlobs->isChecked() && ListMode()) args << QStringLiteral("-b");
  // Ownership, tablespace, clean and trigger switches matter only for a plain script. For the
  // archive formats the same choices are made when the backup is restored.
  if (chkOwner->isChecked() && plain) args << QStringLiteral("-O");
  if (chkGrants->isChecked()) args << QStringLiteral("-x");
  if (chkTablespaces->isChecked() && plain) args << QStringLiteral("--no-tablespaces");
  // 90100 is version 9.1 in PostgreSQL's numbering. Below it these four boxes are ignored even
  // when checked.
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
  // PostgreSQL 12 dropped this switch, and its pg_dump would stop on it.
  if (chkOid->isChecked() && version < 120000) args << QStringLiteral("-o");
  if (chkIfexists->isChecked()) args << QStringLiteral("--if-exists");
  if (!txtTimeOut->IsNull())
    args << QStringLiteral("--lock-wait-timeout=") + txtTimeOut->text().trimmed();
  args << transfer::DatabaseArgument(params).trimmed();
  return args;
}

void TfrmExp::BuildDumpCommand() {
  // The program writes beside the target; only a finished backup takes the target's place, so
  // a run that fails or is stopped leaves an earlier backup as it was and no partial one.
  auto output = std::make_shared<transfer::TStagedOutput>(txtExpFile->text(), IsDirectory());
  // Prepare() has to succeed before the staged path is used below; on failure no job is started.
  if (QString error; !output->Prepare(error)) {
    ShowMessageBox(QStringLiteral("バックアップに失敗しました。\r\n") + error, MB_ICONERROR);
    return;
  }
  TProgramJob job;
  TProgramStep dump;
  // Passing the staged path keeps -f away from the target; without an argument the path in the
  // window would be used.
  dump.Args = DumpArguments(output->Path());
  job.Steps << dump;
  job.Failed = QStringLiteral("バックアップに失敗しました。");
  job.Stopped = QStringLiteral("バックアップを中止しました。");
  // Both callbacks hold a share of the staged output, so it outlives this function for as long as
  // the job keeps them.
  job.Aftermath = [output](int) { return output->KeptText(); };
  // Success is reported as an empty string, and a failed Commit() as its error text.
  job.Finish = [output] {
    QString error;
    return output->Commit(error) ? QString() : error;
  };
  job.Completed = [] { return QStringLiteral("バックアップを完了しました。"); };
  StartJob(std::move(job));
}
