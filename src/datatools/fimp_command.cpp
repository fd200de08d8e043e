// The restore window's entries and run: the checks, the argument lists of the restore program
// and the runs, one per entry.
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/fimp.h"
#include "datatools/fimp_account.h"
#include "datatools/fimp_feed.h"
#include "datatools/transfer.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_files_pgclient.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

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
  if (!CheckProgramAndLog(QStringLiteral("使用ツールを入力して下さい。"),
                          QStringLiteral("使用ツールは存在しません。")))
    return false;
  return !IsScriptInput() || CheckScriptRun();
}

bool TfrmImp::CheckScriptRun() {
  if (rdoMode->ItemIndex() != 0) {
    Refuse(QStringLiteral("プレーンテキスト形式のバックアップは、スキーマやテーブルを指定して"
                          "リストアできません。\r\n"
                          "リストア方法に「接続中のデータベース」を選択して下さい。"),
           tabSelect, rdoMode);
    return false;
  }
  // The script runs as pg_dump wrote it: what pg_restore would choose or change in an archive
  // cannot be done to it, and is refused rather than left out unsaid.
  QStringList unusable;
  for (const TqoCheckBox* box :
       {chkPreData, chkSecData, chkPostData, chkSchema, chkData, chkGrants, chkOwner,
        chkTablespaces, chkSecuritylbl, chkClean, chkCreateDataBase, chkNoData, chkTrigger,
        chkAuthorization, chkIfexists})
    if (box->isChecked() && !box->isHidden()) unusable << box->text().trimmed();
  if (!txtJobNo->IsNull()) unusable << QStringLiteral("ジョブ番号");
  if (!unusable.isEmpty()) {
    Refuse(QStringLiteral("プレーンテキスト形式のバックアップは psql でそのまま実行するため、"
                          "次のオプションは使用できません。\r\n") +
               unusable.join(QStringLiteral("、")),
           tabOption, nullptr);
    return false;
  }
  if (!QFileInfo(ScriptProgram()).isFile()) {
    Refuse(QStringLiteral("プレーンテキスト形式のバックアップは psql でリストアしますが、"
                          "使用ツールのフォルダに psql が見つかりません。\r\n") +
               ScriptProgram(),
           tabOption, txtImpPgm);
    return false;
  }
  return true;
}

void TfrmImp::btnExecClick() {
  if (!CheckRun()) return;
  QString question = QStringLiteral("リストアを開始します。よろしいですか？");
  int icon = MB_ICONQUESTION;
  const bool script = IsScriptInput();
  FScriptRestricted = script && PsqlCanRestrict(ScriptProgram());
  if (script && !FScriptRestricted) {
    // An older psql runs every meta-command of the file: the user decides whether its author
    // is trusted that far.
    question = QStringLiteral(
                   "プレーンテキスト形式のバックアップは psql のスクリプトとして実行"
                   "されます。\r\n使用する psql (") +
               ScriptProgram() +
               QStringLiteral(
                   ") はメタコマンドを制限できないため、ファイル中の「\\!」などのメタ"
                   "コマンドもこのコンピュータ上で、あなたの権限で実行されます。\r\n"
                   "自分で作成したか、信頼できる人から受け取ったファイルでなければ実行"
                   "しないで下さい（制限は PostgreSQL 13.22、14.19、15.14、16.10、17.6 "
                   "以降の psql でできます）。\r\n\r\n") +
               question;
    icon = MB_ICONWARNING;
  }
  if (ShowMessageBox(question, MB_YESNO | icon | MB_DEFBUTTON2) != IDYES) return;
  StoreOptions();
  BuildRestoreCommand();
}

QStringList TfrmImp::CommonArguments() const {
  const TFDConnectionDefParams& params = OwnerForm()->dbsMain->Params;
  const int version = DBVer();
  const bool jobs = !txtJobNo->IsNull();
  QStringList args = ConnectionArguments();
  args << transfer::DatabaseArgument(params);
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

QStringList TfrmImp::ListArguments(const QString& Schema, const QString& Table) const {
  QStringList args{QStringLiteral("-l")};
  if (IsDirectory()) args << QStringLiteral("-F") << QStringLiteral("d");
  // The choices that decide which items a run restores.
  AddContentArguments(args);
  if (chkGrants->isChecked()) args << QStringLiteral("-x");
  if (chkSecuritylbl->isChecked() && DBVer() >= 90100)
    args << QStringLiteral("--no-security-labels");
  if (chkCreateDataBase->isChecked()) args << QStringLiteral("-C");
  if (!Schema.isEmpty()) args << QStringLiteral("-n") << Schema;
  if (!Table.isEmpty()) args << QStringLiteral("-t") << Table;
  args << InputArgument();
  return args;
}

bool TfrmImp::IsScriptInput() const {
  if (IsDirectory()) return false;
  QFile file(txtImpFile->text());
  // A file that cannot be read is left to the restore program, which says why.
  if (!QFileInfo(txtImpFile->text()).isFile() || !file.open(QIODevice::ReadOnly)) return false;
  // pg_dump begins every plain-format backup with this comment; an archive begins with PGDMP
  // (custom) or a tar header.
  const QByteArray head = file.read(64);
  return head.startsWith("--\n-- PostgreSQL database dump") ||
         head.startsWith("--\r\n-- PostgreSQL database dump");
}

QString TfrmImp::ScriptProgram() const {
  return QFileInfo(txtImpPgm->text()).dir().filePath(QStringLiteral("psql"));
}

QStringList TfrmImp::ScriptArguments(const QString& RestrictKey) const {
  QStringList args = LogonArguments();
  args << QStringLiteral("-w") << QStringLiteral("-X") << QStringLiteral("--set=ON_ERROR_STOP=1");
  if (chkTransaction->isChecked()) args << QStringLiteral("--single-transaction");
  if (!RestrictKey.isEmpty())
    args << QStringLiteral("-c") << QStringLiteral("\\restrict ") + RestrictKey;
  const QString role = cmbRoleName->currentText().trimmed();
  if (!role.isEmpty())
    args << QStringLiteral("-c") << QStringLiteral("SET ROLE ") + QuoteObjectName(role);
  args << transfer::DatabaseArgument(OwnerForm()->dbsMain->Params);
  // The window gives psql the file itself (see restore::TScriptFeed).
  args << QStringLiteral("-f") << QStringLiteral("-");
  return args;
}

QStringList TfrmImp::Targets() const {
  const int mode = rdoMode->ItemIndex();
  if (mode == 0) return {QString()};
  QStringList targets;
  for (int i = 0; i < lstSchema->ItemCount(); ++i) {
    const TqoListItem* item = lstSchema->Item(i);
    targets << item->Caption().trimmed() +
                   (mode == 2 ? u'.' + item->SubItem(0).trimmed() : QString());
  }
  return targets;
}

namespace {

// What a listing of the restore program (pg_restore -l) names: its items, and of them the
// tables' data. Comment lines begin with ";".
struct TItemCount {
  int Items = 0;
  int Data = 0;
};

TItemCount CountItems(const QStringList& Listing) {
  static const QRegularExpression data(QStringLiteral("^\\d+; \\d+ \\d+ TABLE DATA "));
  TItemCount count;
  for (const QString& line : Listing) {
    if (line.trimmed().isEmpty() || line.startsWith(u';')) continue;
    ++count.Items;
    if (data.match(line).hasMatch()) ++count.Data;
  }
  return count;
}

QString CountText(const TItemCount& Count) {
  return Count.Data > 0
             ? QStringLiteral("%1 項目（うちテーブルデータ %2）").arg(Count.Items).arg(Count.Data)
             : QStringLiteral("%1 項目").arg(Count.Items);
}

// What an unfinished restore leaves: the runs before Run finished, Run's own changes rolled back
// in a single transaction, else what its account (Left) tells.
QString RestoreAftermath(const QStringList& Targets, int Run, bool Single, const QString& Left) {
  if (Run < 0) return QStringLiteral("データベースは変更されていません。");
  QStringList lines;
  if (Run > 0)
    lines << QStringLiteral("リストアを終えた対象: ") +
                 Targets.mid(0, Run).join(QStringLiteral("、"));
  lines << (Single ? QStringLiteral("中断したリストアの変更は取り消されました。") : Left);
  return lines.join(QStringLiteral("\r\n"));
}

// The names of what a run left shown in the closing message; the log has them all (up to a
// number a log can still be read with).
constexpr int kShownInMessage = 15;
constexpr int kShownInLog = 2000;

}  // namespace

void TfrmImp::BuildRestoreCommand() {
  if (IsScriptInput()) {
    BuildScriptCommand();
    return;
  }
  const QStringList targets = Targets();
  const QList<QStringList> runs = RunArguments();
  const bool tables = rdoMode->ItemIndex() == 2;
  const bool single = chkTransaction->isChecked() && txtJobNo->IsNull();
  auto counts = std::make_shared<QList<TItemCount>>(targets.size());

  TProgramJob job;
  // First a look at the archive for each run: a name it does not hold (or holds nothing of
  // that the chosen options restore) is refused before anything is restored, since the program
  // itself would restore nothing and end as if it had succeeded.
  for (int i = 0; i < targets.size(); ++i) {
    TProgramStep look;
    look.Logged = false;
    look.Target = targets.at(i);
    const TqoListItem* item = targets.at(i).isEmpty() ? nullptr : lstSchema->Item(i);
    look.Args = ListArguments(item ? item->Caption().trimmed() : QString(),
                              item && tables ? item->SubItem(0).trimmed() : QString());
    const bool last = i == targets.size() - 1;
    look.Check = [counts, targets, i, last](const QStringList& Output) {
      (*counts)[i] = CountItems(Output);
      if (!last) return QString();
      QStringList missing;
      for (int j = 0; j < targets.size(); ++j)
        if (counts->at(j).Items == 0) missing << targets.at(j);
      if (missing.isEmpty()) return QString();
      if (targets.constFirst().isEmpty())
        return QStringLiteral(
            "バックアップに、選択したオプションでリストアする項目がありません。"
            "\r\nリストアは行いませんでした。");
      return QStringLiteral(
                 "次の対象はバックアップにありません（選択したオプションでリストアする"
                 "項目がありません）。\r\n") +
             missing.join(QStringLiteral("\r\n")) +
             QStringLiteral("\r\nリストアは行いませんでした。");
    };
    job.Steps << look;
  }
  const int looks = int(job.Steps.size());
  // What each run did, from its own lines: a run that did not finish outside a single
  // transaction leaves what it made, and the closing message names it.
  auto logs = std::make_shared<QList<restore::TRestoreLog>>(runs.size());
  for (int i = 0; i < runs.size(); ++i) {
    TProgramStep step;
    step.Args = runs.at(i);
    step.Target = targets.value(i);
    step.WatchError = [logs, i](const QString& Line) { (*logs)[i].Line(Line); };
    job.Steps << step;
  }
  job.Failed = QStringLiteral("インポートに失敗しました。");
  job.Stopped = QStringLiteral("インポートを中止しました。");
  const auto left = [this, logs, looks](int Step, int Shown) {
    const int run = Step - looks;
    if (run < 0 || run >= logs->size()) return QString();
    return restore::AccountText(logs->at(run).Account(StepStopped()), Shown);
  };
  job.Aftermath = [targets, looks, single, left](int Step) {
    return RestoreAftermath(targets, Step - looks, single, left(Step, kShownInMessage));
  };
  job.AftermathLog = [single, left](int Step) {
    return single ? QString() : left(Step, kShownInLog);
  };
  job.Completed = [counts, targets] {
    QString text = QStringLiteral("インポートを完了しました。");
    if (targets.constFirst().isEmpty())
      return text + QStringLiteral("\r\nリストアした項目: ") + CountText(counts->constFirst());
    text += QStringLiteral("\r\nリストアした対象:");
    for (int i = 0; i < targets.size(); ++i)
      text +=
          QStringLiteral("\r\n") + targets.at(i) + QStringLiteral(": ") + CountText(counts->at(i));
    return text;
  };
  StartJob(std::move(job));
}

void TfrmImp::BuildScriptCommand() {
  // pg_dump's plain format is a script for psql; every session the program opens begins with
  // a search path of the catalog only (the script sets its own).
  struct TCopied {
    int Tables = 0;
    qint64 Rows = 0;
  };
  auto copied = std::make_shared<TCopied>();
  // The file goes to psql through the window, which notes the items it announces; psql says on
  // which line it stopped.
  auto feed = std::make_shared<restore::TScriptFeed>(InputArgument(), FScriptRestricted);
  struct TStop {
    qint64 Line = 0;
    bool MetaCommand = false;
  };
  auto stop = std::make_shared<TStop>();
  TProgramStep script;
  script.Program = ScriptProgram();
  script.Args = ScriptArguments(FScriptRestricted ? RestrictKey() : QString());
  script.Input = [feed] { return feed->Next(); };
  script.InputFile = InputArgument();
  script.WatchError = [stop](const QString& Line) {
    if (const qint64 line = restore::ScriptStopLine({Line}); line > 0) stop->Line = line;
    if (Line.contains(QLatin1String("backslash commands are restricted"))) stop->MetaCommand = true;
  };
  // After the user's own options, so that this one wins.
  const QString inherited = qEnvironmentVariable("PGOPTIONS");
  script.Environment.insert(QStringLiteral("PGOPTIONS"),
                            (inherited.isEmpty() ? QString() : inherited + u' ') +
                                QStringLiteral("-c search_path=pg_catalog"));
  script.Watch = [copied](const QString& Line) {
    static const QRegularExpression copy(QStringLiteral("^COPY (\\d+)$"));
    if (const QRegularExpressionMatch m = copy.match(Line); m.hasMatch()) {
      ++copied->Tables;
      copied->Rows += m.captured(1).toLongLong();
    }
  };
  TProgramJob job;
  job.Steps << script;
  job.Failed = QStringLiteral("インポートに失敗しました。");
  job.Stopped = QStringLiteral("インポートを中止しました。");
  const bool single = chkTransaction->isChecked();
  const auto left = [this, feed, stop](int Shown) {
    return restore::AccountText(restore::ScriptAccount(feed->Marks(), stop->Line, StepStopped()),
                                Shown);
  };
  job.Aftermath = [single, left, stop](int) {
    const QString text = RestoreAftermath({QString()}, 0, single, left(kShownInMessage));
    if (!stop->MetaCommand) return text;
    return QStringLiteral(
               "ファイルに psql のメタコマンドがあったため、そこで実行を止めました"
               "（バックアップのファイルにあるメタコマンドは実行しません）。\r\n") +
           text;
  };
  job.AftermathLog = [single, left](int) { return single ? QString() : left(kShownInLog); };
  job.Completed = [copied] {
    return QStringLiteral(
               "インポートを完了しました。\r\n"
               "psql でスクリプトを最後まで実行しました（データを読み込んだテーブル: "
               "%1、計 %2 行）。")
        .arg(copied->Tables)
        .arg(copied->Rows);
  };
  StartJob(std::move(job));
}
