// The restore window's entries and run: the checks, the argument lists of the restore program
// and the runs, one per entry.
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/fimp.h"
#include "datatools/fimp_account.h"
#include "datatools/fimp_copy.h"
#include "datatools/transfer.h"
#include "platform/db/conninfo.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fderrors.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_files_pgclient.h"
#include "services/qosub_options.h"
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
  try {
    FScriptHead = restore::ReadScriptHead(txtImpFile->text());
  } catch (const Exception& e) {
    Refuse(e.Message(), tabSelect, txtImpFile);
    return false;
  }
  const bool creates = FScriptHead.CreatesDatabase();
  // The script runs as pg_dump wrote it: what pg_restore would choose or change in an archive
  // cannot be done to it, and is refused rather than left out unsaid.
  QStringList unusable;
  for (const TqoCheckBox* box :
       {chkPreData, chkSecData, chkPostData, chkSchema, chkData, chkGrants, chkOwner,
        chkTablespaces, chkSecuritylbl, chkClean, chkCreateDataBase, chkNoData, chkTrigger,
        chkAuthorization, chkIfexists})
    if (box->isChecked() && !box->isHidden() && !(box == chkCreateDataBase && creates))
      unusable << box->text().trimmed();
  if (!txtJobNo->IsNull()) unusable << QStringLiteral("ジョブ番号");
  if (!unusable.isEmpty()) {
    Refuse(QStringLiteral("プレーンテキスト形式のバックアップは psql でそのまま実行するため、"
                          "次のオプションは使用できません。\r\n") +
               unusable.join(QStringLiteral("、")),
           tabOption, nullptr);
    return false;
  }
  if (creates && !FScriptHead.Connects()) {
    Refuse(
        QStringLiteral("このバックアップはデータベース「%1」を作成しますが、作成したデータベース"
                       "への接続（\\connect）が pg_dump の書式ではないため、リストアできません。")
            .arg(FScriptHead.Database),
        tabSelect, txtImpFile);
    return false;
  }
  if (creates && !chkCreateDataBase->isChecked()) {
    // pg_dump -C wrote it: the database it makes is where its objects go. The connection's own
    // database only serves to make it; what goes into that one is a backup made without it.
    Refuse(QStringLiteral("このバックアップは CREATE DATABASE 構文を含むため（pg_dump -C）、"
                          "データベース「%1」を作成して、そこにリストアします。\r\n"
                          "このままリストアするには、オプションの「CREATE DATABASE 構文を含む」を"
                          "チェックして下さい（接続中のデータベースでは CREATE DATABASE だけを実行"
                          "します）。\r\n"
                          "接続中のデータベースにリストアするには、バックアップ画面で「CREATE "
                          "DATABASE 構文を含む」をチェックせずに作成したバックアップを使用して"
                          "下さい。")
               .arg(FScriptHead.Database),
           tabOption, chkCreateDataBase);
    return false;
  }
  if (creates && chkTransaction->isChecked()) {
    Refuse(QStringLiteral("CREATE DATABASE はトランザクションの中では実行できないため、"
                          "「CREATE DATABASE 構文を含む」と「単一トランザクション」は同時に指定"
                          "できません。"),
           tabOption, chkTransaction);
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
  if (script && FScriptHead.CreatesDatabase())
    question =
        QStringLiteral("バックアップにあるデータベース「%1」を作成し、そこにリストアします。\r\n")
            .arg(FScriptHead.Database) +
        question;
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

QStringList TfrmImp::ScriptArguments(bool Restricted, const QString& Database,
                                     const QString& File) const {
  QStringList args = LogonArguments();
  args << QStringLiteral("-w") << QStringLiteral("-X") << QStringLiteral("--set=ON_ERROR_STOP=1");
  if (chkTransaction->isChecked()) args << QStringLiteral("--single-transaction");
  // The key first, from the standard input: psql runs its -c and -f in their order.
  if (Restricted) args << QStringLiteral("-f") << QStringLiteral("-");
  const QString role = cmbRoleName->currentText().trimmed();
  if (!role.isEmpty())
    args << QStringLiteral("-c") << QStringLiteral("SET ROLE ") + QuoteObjectName(role);
  args << QStringLiteral("--dbname=") + Database;
  args << QStringLiteral("-f") << File;
  return args;
}

QSet<QString> TfrmImp::ExistingItems(bool NewDatabase) const {
  if (NewDatabase) {
    // What CREATE DATABASE copies from template0 before the restore's first item.
    return {QStringLiteral("SCHEMA public"), QStringLiteral("EXTENSION plpgsql"),
            QStringLiteral("PROCEDURAL LANGUAGE plpgsql")};
  }
  QSet<QString> existing;
  TFDQuery* query = OwnerForm()->OpenSQL(
      QStringLiteral(
          "SELECT 'SCHEMA', nspname FROM pg_catalog.pg_namespace"
          " UNION ALL SELECT 'PROCEDURAL LANGUAGE', lanname FROM pg_catalog.pg_language") +
      (DBVer() >= 90100
           ? QStringLiteral(" UNION ALL SELECT 'EXTENSION', extname FROM pg_catalog.pg_extension")
           : QString()));
  for (query->First(); !query->Eof(); query->Next())
    existing.insert(query->Fields().Fields(0)->AsString() + u' ' +
                    query->Fields().Fields(1)->AsString());
  query->Close();
  return existing;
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
  auto listing = std::make_shared<QStringList>();
  auto choice = std::make_shared<TRunChoice>();
  const bool dataOnly = chkData->isChecked();
  // Where pg_restore cannot add rows a second time without being told: it cleans first, stops
  // at its first error (the object that is there) or rolls everything back; or it makes a new
  // database.
  const bool guarded =
      chkClean->isChecked() || chkError->isChecked() || single || chkCreateDataBase->isChecked();
  const QSet<QString> existing = ExistingItems(chkCreateDataBase->isChecked());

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
    look.Check = [this, counts, listing, choice, dataOnly, guarded, targets, i,
                  last](const QStringList& Output) {
      (*counts)[i] = CountItems(Output);
      *listing += Output;
      if (!last) return QString();
      QStringList missing;
      for (int j = 0; j < targets.size(); ++j)
        if (counts->at(j).Items == 0) missing << targets.at(j);
      if (missing.isEmpty()) {
        if (guarded && !dataOnly) return QString();
        return AskAboutHeldRows(*listing, dataOnly, *choice);
      }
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
    step.Arguments = [args = runs.at(i), choice] {
      QStringList out = args;
      // Before the input, which ends the arguments.
      if (choice->Clean) {
        out.insert(out.size() - 1, QStringLiteral("-c"));
        out.insert(out.size() - 1, QStringLiteral("--if-exists"));
      }
      if (choice->StopOnError) out.insert(out.size() - 1, QStringLiteral("-e"));
      return out;
    };
    step.Target = targets.value(i);
    step.WatchError = [logs, i](const QString& Line) { (*logs)[i].Line(Line); };
    job.Steps << step;
  }
  job.Failed = QStringLiteral("インポートに失敗しました。");
  job.Stopped = QStringLiteral("インポートを中止しました。");
  const auto left = [this, logs, looks, existing](int Step, int Shown) {
    const int run = Step - looks;
    if (run < 0 || run >= logs->size()) return QString();
    restore::TRestoreAccount account = logs->at(run).Account(StepStopped());
    restore::ForgetExisting(account, existing);
    return restore::AccountText(account, Shown);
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

std::optional<QList<int>> TfrmImp::HeldRows(const QString& Sql) const {
  TFDQuery query;
  query.SetConnection(OwnerForm()->dbsMain);
  // Read on demand, so that the statement runs under a lock time-out of its own, set in its own
  // round trip and gone with it; no description first (which would wait for the locks).
  query.FetchOptions.Mode = fmOnDemand;
  query.UpdateOptions.ReadOnly = true;
  query.ResourceOptions.CatalogRead = true;
  query.ResourceOptions.Settings = {{QByteArray("lock_timeout"), QByteArray("200ms")}};
  query.SQL.SetText(Sql);
  QList<int> found;
  try {
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) found << query.Fields().Fields(0)->AsInteger();
  } catch (const EFDDBEngineException& e) {
    if (e.SQLState() == QLatin1String("55P03")) return std::nullopt;
    throw;
  }
  return found;
}

QString TfrmImp::AskAboutHeldRows(const QStringList& Listing, bool DataOnly, TRunChoice& Choice) {
  // The tables of the database the restore loads.
  const QList<QPair<QString, QString>> listed = restore::TablesLoaded(Listing);
  if (listed.isEmpty()) return QString();
  QStringList listedSchemas, listedNames;
  for (const auto& [schema, name] : listed) {
    listedSchemas << schema;
    listedNames << name;
  }
  QList<QPair<QString, QString>> tables;
  QStringList oids;
  QList<bool> readable;
  TFDQuery* query = OwnerForm()->OpenSQL(
      QStringLiteral(
          "SELECT c.oid, n.nspname, c.relname, pg_catalog.has_table_privilege(c.oid, 'SELECT')"
          " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
          " JOIN ROWS FROM (pg_catalog.unnest(:SCHEMAS::pg_catalog.name[]),"
          " pg_catalog.unnest(:NAMES::pg_catalog.name[])) AS l(nspname, relname)"
          " ON l.nspname = n.nspname AND l.relname = c.relname"
          " WHERE c.relkind IN ('r', 'p')"),
      {TextArrayLiteral(listedSchemas), TextArrayLiteral(listedNames)});
  for (query->First(); !query->Eof(); query->Next()) {
    oids << query->Fields().Fields(0)->AsString();
    tables.append({query->Fields().Fields(1)->AsString(), query->Fields().Fields(2)->AsString()});
    readable << query->Fields().Fields(3)->AsBoolean();
  }
  query->Close();
  if (tables.isEmpty()) return QString();
  QList<int> loaded;
  for (int t = 0; t < tables.size(); ++t) loaded << t;
  // Of those, the ones that hold a row (a table the user cannot read: one that has pages). A
  // table another session holds locked is not waited for: the question is not worth a wait.
  const auto test = [&](int t) {
    if (readable.at(t))
      return QStringLiteral("SELECT %1::pg_catalog.int4 WHERE EXISTS (SELECT FROM ONLY %2.%3)")
          .arg(t)
          .arg(QuoteObjectName(tables.at(t).first, true),
               QuoteObjectName(tables.at(t).second, true));
    return QStringLiteral(
               "SELECT %1::pg_catalog.int4 WHERE pg_catalog.pg_relation_size(%2::pg_catalog.oid) "
               "OPERATOR(pg_catalog.>) 0::pg_catalog.int8")
        .arg(t)
        .arg(oids.at(t).toLongLong());
  };
  QList<int> heldTables;
  constexpr int kPerStatement = 500;
  for (qsizetype from = 0; from < loaded.size(); from += kPerStatement) {
    const QList<int> some = loaded.mid(from, kPerStatement);
    QStringList parts;
    for (const int t : some) parts << test(t);
    if (std::optional<QList<int>> found = HeldRows(parts.join(QStringLiteral(" UNION ALL ")))) {
      heldTables += *found;
      continue;
    }
    // One of them is locked: each on its own, the locked ones left out.
    for (const int t : some)
      if (std::optional<QList<int>> found = HeldRows(test(t))) heldTables += *found;
  }
  QStringList held;
  for (const int t : heldTables) held << tables.at(t).first + u'.' + tables.at(t).second;
  if (held.isEmpty()) return QString();
  held.sort();
  constexpr int kShown = 15;
  QString names;
  for (qsizetype k = 0; k < qMin<qsizetype>(kShown, held.size()); ++k)
    names += QStringLiteral("\r\n　") + held.at(k);
  if (held.size() > kShown)
    names += QStringLiteral("\r\n　ほか %1 テーブル").arg(held.size() - kShown);
  const QString refused = QStringLiteral("リストアは行いませんでした。");
  if (DataOnly) {
    const QString question =
        QStringLiteral("リストアするデータのテーブルには、既に行があります（%1 テーブル）:")
            .arg(held.size()) +
        names +
        QStringLiteral(
            "\r\n\r\nデータのみのリストアは行を追加するため、前回のリストアで"
            "読み込んだ行などが二重になることがあります。\r\n"
            "このまま行を追加しますか？");
    return ShowMessageBox(question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES ? QString()
                                                                                        : refused;
  }
  const QString question =
      QStringLiteral(
          "リストア先のデータベースには、このバックアップのテーブルが既にあり、行が"
          "入っています（中断したリストアの残りなど、%1 テーブル）:")
          .arg(held.size()) +
      names +
      QStringLiteral(
          "\r\n\r\nこのままリストアすると、既にあるオブジェクトの作成はエラーになったまま"
          "処理が続き、これらのテーブルに同じ行がもう一度追加されます。\r\n\r\n"
          "はい: バックアップにあるオブジェクトを削除してからリストアします（リストア前に"
          "オブジェクトをクリア）\r\n"
          "いいえ: 最初のエラーでリストアを止めます（エラー発生時処理を終了）\r\n"
          "キャンセル: リストアしません");
  switch (ShowMessageBox(question, MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3)) {
    case IDYES:
      Choice.Clean = true;
      return QString();
    case IDNO:
      Choice.StopOnError = true;
      return QString();
    default:
      return refused;
  }
}

void TfrmImp::BuildScriptCommand() {
  // pg_dump's plain format is a script for psql. psql reads a private copy of the file as it was
  // when the run started, made first; a backup made with CREATE DATABASE runs in two parts: its
  // head in the connection's database, the rest in the database the head made, which the window
  // connects psql to itself (under restriction psql refuses the file's "\connect").
  const bool restricted = FScriptRestricted;
  const restore::TScriptHead head = FScriptHead;
  const bool creates = head.CreatesDatabase();
  auto copy = std::make_shared<restore::TScriptCopy>(InputArgument());
  if (const QString error = copy->Prepare(AppOption.TempDir); !error.isEmpty()) {
    ShowMessageBox(QStringLiteral("インポートに失敗しました。\r\n") + error, MB_ICONERROR);
    return;
  }
  const QSet<QString> existing = ExistingItems(creates);
  struct TScriptRun {
    // The line of the file psql stopped on, as its last message about the file says.
    qint64 StopLine = 0;
    bool MetaCommand = false;
    int Tables = 0;
    qint64 Rows = 0;
  };
  auto run = std::make_shared<TScriptRun>();

  TProgramJob job;
  TProgramStep take;
  take.Logged = false;
  take.Task = [copy, head](const std::atomic<bool>& Stop) {
    QString error = copy->Make(Stop);
    // The head the checks read is the one the copy holds, or the file changed in between.
    if (error.isEmpty() &&
        (copy->Head().Database != head.Database || copy->Head().ConnectLine != head.ConnectLine))
      error = QStringLiteral("リストアするファイルが確認の後に変更されました。\r\n") +
              QStringLiteral("もう一度実行して下さい。");
    return error;
  };
  job.Steps << take;

  const TFDConnectionDefParams& params = OwnerForm()->dbsMain->Params;
  const QString chosen = transfer::ProgramDatabase(params);
  const auto psql = [&](const QString& Database, const QString& File, const QString& Note) {
    TProgramStep step;
    step.Program = ScriptProgram();
    step.Args = ScriptArguments(restricted, Database, File);
    step.Note = Note;
    if (restricted) {
      // A key of this run's own, on psql's standard input only: neither its command line nor
      // the log shows it.
      step.Input = [key = RestrictKey().toLatin1(), given = false]() mutable {
        if (given) return QByteArray();
        given = true;
        return QByteArray("\\restrict ") + key + '\n';
      };
    }
    const QString located = QStringLiteral("psql:") + File + u':';
    step.WatchError = [run, located](const QString& Line) {
      // Only the messages about the file place the stop (not those about the key's input).
      if (Line.startsWith(located))
        if (const qint64 line = restore::ScriptStopLine({Line}); line > 0) run->StopLine = line;
      // A meta-command refused, or a key to lift the restriction that is not the run's.
      if (Line.contains(QLatin1String("backslash commands are restricted")) ||
          Line.contains(QLatin1String("\\unrestrict: wrong key")))
        run->MetaCommand = true;
    };
    // After the user's own options, so that this one wins.
    const QString inherited = qEnvironmentVariable("PGOPTIONS");
    step.Environment.insert(QStringLiteral("PGOPTIONS"),
                            (inherited.isEmpty() ? QString() : inherited + u' ') +
                                QStringLiteral("-c search_path=pg_catalog"));
    step.Watch = [run](const QString& Line) {
      static const QRegularExpression copied(QStringLiteral("^COPY (\\d+)$"));
      if (const QRegularExpressionMatch m = copied.match(Line); m.hasMatch()) {
        ++run->Tables;
        run->Rows += m.captured(1).toLongLong();
      }
    };
    job.Steps << step;
  };
  const QString source = QDir::toNativeSeparators(QFileInfo(InputArgument()).absoluteFilePath());
  psql(chosen, copy->First(),
       QStringLiteral(
           "リストアするファイル: %1（実行開始時の内容を複製したファイルを psql が読みます）")
           .arg(source));
  if (creates) {
    // The database the head made, reached as the connection is reached otherwise.
    // A connection string names it by a dbname of its own, the last one counting; a name alone
    // becomes one.
    const QString base = fd::IsConnectionString(chosen) ? chosen : QString();
    psql(fd::WithSecrets(base, {{QStringLiteral("dbname"), head.Database}}), copy->Second(),
         QStringLiteral("作成したデータベース「%1」に、%2 の残りをリストアします。")
             .arg(head.Database, source));
  }

  job.Failed = QStringLiteral("インポートに失敗しました。");
  job.Stopped = QStringLiteral("インポートを中止しました。");
  const bool single = chkTransaction->isChecked();
  const auto left = [this, copy, run, existing, head](int Step, int Shown) {
    QList<restore::TScriptMark> marks = copy->Marks();
    // The head of a backup that makes its database: where psql did not say where it stopped,
    // only the head's own items may have been done; once the database's own psql runs, they are.
    if (Step == 1 && head.Connects())
      marks.removeIf(
          [&head](const restore::TScriptMark& Mark) { return Mark.Line > head.ConnectLine; });
    restore::TRestoreAccount account = restore::ScriptAccount(marks, run->StopLine, StepStopped(),
                                                              Step == 2 ? head.ConnectLine : 0);
    restore::ForgetExisting(account, existing);
    return restore::AccountText(account, Shown);
  };
  job.Aftermath = [single, left, run](int Step) {
    // The copy did not finish: psql never ran.
    if (Step == 0) return RestoreAftermath({QString()}, -1, single, QString());
    const QString text = RestoreAftermath({QString()}, 0, single, left(Step, kShownInMessage));
    if (!run->MetaCommand) return text;
    return QStringLiteral(
               "ファイルに psql のメタコマンドがあったため、そこで実行を止めました"
               "（バックアップのファイルにあるメタコマンドは実行しません）。\r\n") +
           text;
  };
  job.AftermathLog = [single, left](int Step) {
    return single || Step == 0 ? QString() : left(Step, kShownInLog);
  };
  job.Completed = [run, head] {
    const QString done = QStringLiteral(
                             "psql でスクリプトを最後まで実行しました（データを読み込んだテーブル: "
                             "%1、計 %2 行）。")
                             .arg(run->Tables)
                             .arg(run->Rows);
    return QStringLiteral("インポートを完了しました。\r\n") +
           (head.CreatesDatabase()
                ? QStringLiteral("データベース「%1」を作成しました。\r\n").arg(head.Database)
                : QString()) +
           done;
  };
  StartJob(std::move(job));
}
