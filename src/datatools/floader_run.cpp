// The loader's runs: the save folder checked on the server, the COPY statements run in the
// execution window with their progress on the status bar, a failure told in the program's words
// with the server's text below, and the end of the run.
//
// A load reads a file the server may see change under it: a file cut while it is read gives a
// last row with its value cut short, and the COPY succeeds. So each load runs in a transaction
// of its own (a savepoint inside the user's) between two looks at the file, and is kept only when
// the file was the same at its end as at its start.
#include "controls/qostdctl.h"
#include "controls/qostsbar.h"
#include "datatools/floader.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fderrors.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_dialogs.h"
#include "workspace/fddlexec.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QLocale>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace {

// What the COPY statements of one run did: the rows they moved, whether the user stopped the
// run, and how the first statement that failed failed.
struct TCopyRun {
  qint64 Rows = 0;
  bool InUsersTransaction = false;  // the loads went into the user's transaction
  int Done = 0;                     // statements that ended well
  int Tried = 0;                    // statements run, well or not
  QString FailedState;              // the SQLSTATE of the one that failed
  QString Failure;                  // its message: the program's words, then the server's
  bool Cancelled = false;
};

QString GroupedNumber(qint64 Value) {
  return QLocale(QLocale::English).toString(Value);
}

QString ByteSize(qint64 Bytes) {
  const char* const units[] = {"KB", "MB", "GB", "TB"};
  if (Bytes < 1024) return QStringLiteral("%1 B").arg(Bytes);
  double value = double(Bytes);
  int unit = -1;
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

// How far the server has got with the COPY that runs on the owner's main connection, shown on
// the main window's status bar beside the Esc hint while the statement waits: the rows and bytes
// read or written, and of a file that is read its size. The server reports it from 14 on; it is
// read on the connection window's background connection, as the statement holds the main one.
class TCopyProgress {
 public:
  TCopyProgress(TfrmObject* Owner, bool Load) : owner_(Owner), load_(Load) {
    if (!owner_ || !frmMain || owner_->dbsMain->ServerVersion() < 140000) return;
    pid_ = owner_->dbsMain->BackendPID();
    try {
      if (!owner_->dbsBG->Connected()) owner_->dbsBG->Open();
    } catch (const Exception&) {
      return;  // without a second session the wait shows its time alone
    }
    query_ = std::make_unique<TFDQuery>();
    query_->SetConnection(owner_->dbsBG);
    query_->ResourceOptions.ParamCreate = true;
    query_->UpdateOptions.ReadOnly = true;
    query_->SQL.SetText(QStringLiteral(
        "SELECT tuples_processed, bytes_processed, bytes_total\n"
        "FROM pg_catalog.pg_stat_progress_copy WHERE pid = CAST(:PID AS pg_catalog.int4)"));
    QObject::connect(&timer_, &QTimer::timeout, [this] { Show(); });
    timer_.start(500);
  }
  ~TCopyProgress() { timer_.stop(); }
  TCopyProgress(const TCopyProgress&) = delete;
  TCopyProgress& operator=(const TCopyProgress&) = delete;

 private:
  void Show() {
    if (!owner_ || !frmMain || owner_->dbsBG->Busy()) return;
    QString text;
    try {
      query_->Close();
      query_->ParamByName(QStringLiteral("PID")).SetAsString(QString::number(pid_));
      query_->Open();
      if (query_->Eof()) return;  // not begun yet (a lock it waits for), or ended
      const qint64 rows = query_->Fields()[0]->AsString().toLongLong();
      const qint64 bytes = query_->Fields()[1]->AsString().toLongLong();
      const qint64 total = query_->Fields()[2]->AsString().toLongLong();
      query_->Close();
      text = (load_ ? QStringLiteral("読み込み中: ") : QStringLiteral("書き出し中: ")) +
             GroupedNumber(rows) + QStringLiteral(" 行, ") + ByteSize(bytes);
      if (total > 0)
        text += QStringLiteral(" / ") + ByteSize(total) +
                QStringLiteral(" (%1%)").arg(qMin<qint64>(100, bytes * 100 / total));
    } catch (const Exception&) {
      timer_.stop();  // a session that cannot tell is not asked again
      return;
    }
    // The wait's own text (its Esc hint) stays in front of the progress; the wait gives the bar
    // back as it was when it ends.
    const QString now = frmMain->MessagePanel()->Text();
    if (now != written_) base_ = now;
    written_ = base_.isEmpty() ? text : base_ + QStringLiteral("  ") + text;
    frmMain->SetProgressMessage(written_);
  }

  QPointer<TfrmObject> owner_;
  bool load_;
  int pid_ = 0;
  std::unique_ptr<TFDQuery> query_;
  QTimer timer_;
  QString base_, written_;
};

// A file that changed while a load read it.
class EFileChanged : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// What the server says of a file it reads: whether it is there, its size and when it was last
// written or changed (to the second, as the server tells).
struct TServerFile {
  bool Exists = false;
  qint64 Size = 0;
  QString Modified, Changed;
  bool operator==(const TServerFile&) const = default;
};

// The file Path as the server sees it; none where the server does not tell this role (its file
// functions need the rights a COPY from a file needs, but they are granted apart) or is older than
// 9.5: the load then goes on without the comparison.
std::optional<TServerFile> LookAtServerFile(TFDConnection* Connection, const QString& Path) {
  if (Connection->ServerVersion() < 90500) return std::nullopt;
  TFDQuery query;
  query.SetConnection(Connection);
  query.ResourceOptions.ParamCreate = true;
  query.UpdateOptions.ReadOnly = true;
  query.SQL.SetText(
      QStringLiteral("SELECT CAST(f.size AS pg_catalog.text), CAST(f.modification AS "
                     "pg_catalog.text), CAST(f.change AS pg_catalog.text)\n"
                     "FROM pg_catalog.pg_stat_file(CAST(:PATH AS pg_catalog.text), true) AS f"));
  query.ParamByName(QStringLiteral("PATH")).SetAsString(Path);
  try {
    query.Open();
  } catch (const EFDDBEngineException& e) {
    if (e.SQLState() == QLatin1String("42501")) return std::nullopt;
    throw;
  }
  TServerFile file;
  if (!query.Eof() && !query.Fields()[0]->IsNull()) {
    file.Exists = true;
    file.Size = query.Fields()[0]->AsString().toLongLong();
    file.Modified = query.Fields()[1]->AsString();
    file.Changed = query.Fields()[2]->AsString();
  }
  query.Close();
  return file;
}

// How the file changed while it was read, in the user's words.
QString FileChange(const TServerFile& Before, const TServerFile& After) {
  if (!After.Exists) return QStringLiteral("データファイルが読み込み中に削除されました。");
  if (After.Size < Before.Size)
    return QStringLiteral("データファイルが読み込み中に小さくなりました（%1 → %2 バイト）。")
        .arg(Before.Size)
        .arg(After.Size);
  if (After.Size > Before.Size)
    return QStringLiteral("データファイルが読み込み中に大きくなりました（%1 → %2 バイト）。")
        .arg(Before.Size)
        .arg(After.Size);
  return QStringLiteral("データファイルが読み込み中に書き換えられました（更新日時 %1 → %2）。")
      .arg(Before.Modified, After.Modified);
}

// Runs the COPY of a load in a transaction of its own (a savepoint inside the user's) and keeps
// it only when the file is the same after the COPY as before it; otherwise it is rolled back
// and an error says why. True when it ran inside the user's transaction.
bool LoadFile(TFDConnection* Connection, TFDQuery& Copy, const QString& Path,
              const std::function<void()>& Run) {
  const bool users = Connection->InTransaction();
  const std::optional<TServerFile> before = LookAtServerFile(Connection, Path);
  Connection->StartTransaction();
  try {
    Run();
    if (before && before->Exists) {
      const std::optional<TServerFile> after = LookAtServerFile(Connection, Path);
      if (after && *after != *before)
        throw EFileChanged(
            FileChange(*before, *after) +
            QStringLiteral("読み込んだ %1 行は取り消しました。").arg(Copy.RowsAffected()));
    }
    Connection->Commit();
  } catch (...) {
    try {
      Connection->Rollback();
    } catch (const Exception&) {
      // The failure of the load is the one to tell.
    }
    throw;
  }
  return users;
}

// Why a COPY failed, in the user's words, by the server's SQLSTATE.
QString CopyFailureReason(const QString& State, bool Load) {
  if (State == QLatin1String("58P01"))
    return QStringLiteral("サーバーにそのファイルまたはフォルダがありません。");
  if (State == QLatin1String("42501"))
    return QStringLiteral("サーバーのファイルを読み書きする権限がありません。");
  if (State.startsWith(QLatin1String("58")))
    return QStringLiteral("サーバーでファイルの読み書きに失敗しました。");
  if (State == QLatin1String("22P04"))
    return QStringLiteral("データファイルの形式が指定された形式と合いません。");
  if (State == QLatin1String("22021") || State == QLatin1String("22P05"))
    return QStringLiteral("データファイルの文字がエンコーディングと合いません。");
  if (State.startsWith(QLatin1String("23")))
    return QStringLiteral("データファイルの行がテーブルの制約に違反しています。");
  if (State.startsWith(QLatin1String("22")))
    return Load ? QStringLiteral("データファイルの値を列に読み込めません。")
                : QStringLiteral("値の計算または変換に失敗しました。");
  if (State == QLatin1String("42P01")) return QStringLiteral("テーブルがありません。");
  if (State == QLatin1String("42703")) return QStringLiteral("列がありません。");
  if (State.startsWith(QLatin1String("42")))
    return QStringLiteral("COPY 文の指定に誤りがあります。");
  return QStringLiteral("サーバーがエラーを返しました。");
}

// Runs the COPY statements of a run in the execution window on Owner's main connection, as its
// ExecuteSQL would, counting the rows each moved (its command tag), which the log shows under
// the statement. Load: the statements read files, Files (the server's paths, one per
// statement). Steps: what each statement does, in the user's words, for the message of its
// failure. True when every statement succeeded.
bool RunCopies(TfrmObject* Owner, QStringList& Lines, bool Load, const QStringList& Steps,
               const QStringList& Files, TCopyRun& Run) {
  const QPointer<TfrmObject> owner(Owner);
  const auto run = std::make_shared<TCopyRun>();
  bool clean = false;
  try {
    clean = TfrmDDLExec::ShowWindow(
        [owner, run, Load, Steps, Files](const QString& SQL) {
          if (!owner) throw Exception(QStringLiteral("接続ウィンドウが閉じられています。"));
          const int step = run->Tried++;
          TFDQuery query;
          query.SetConnection(owner->dbsMain);
          query.ResourceOptions.ParamCreate = false;
          query.SQL.SetText(SQL);
          const auto copy = [&] {
            TCopyProgress progress(owner, Load);
            query.ExecSQL();
          };
          try {
            if (Load)
              run->InUsersTransaction = LoadFile(owner->dbsMain, query, Files.value(step), copy) ||
                                        run->InUsersTransaction;
            else
              copy();
          } catch (const EFileChanged& e) {
            // Said as the server's errors are: what failed, then why.
            const EFileChanged told(Steps.value(step) + u'\n' + e.Message());
            if (run->Failure.isEmpty()) run->Failure = told.Message();
            throw told;
          } catch (const EFDDBEngineException& e) {
            if (e.Cancelled()) {
              run->Cancelled = true;
              throw;
            }
            // The log and the end of the run say what failed and why in the program's words;
            // the server's text, its DETAIL and CONTEXT (the line of the file) follow.
            const EFDDBEngineException told =
                e.WithLead(Steps.value(step) + u'\n' + CopyFailureReason(e.SQLState(), Load));
            if (run->Failure.isEmpty()) {
              run->FailedState = e.SQLState();
              run->Failure = told.Message();
            }
            throw told;
          }
          run->Rows += query.RowsAffected();
          ++run->Done;
          TfrmDDLExec::NoteResult((Load ? QStringLiteral("%1 行を読み込みました。")
                                        : QStringLiteral("%1 行を書き出しました。"))
                                      .arg(query.RowsAffected()));
        },
        Lines, false);
  } catch (const EAbort&) {
    // The execution window stopped on an error or at the user's request; its log shows which.
  }
  // "継続(&U)" may run the statements left while the window is open.
  TfrmDDLExec::WaitProc();
  Run = *run;
  return clean && !Run.Cancelled;
}

// The end of a run: what it moved, or that it was stopped or failed. The log window has gone by
// now, so a failure is told here in full: what failed, why, and the server's text. A file the
// server could not write is no finished unload; a load that failed or was stopped took back what
// it had read, as COPY loads all or nothing. An unload that stopped may have left the file it was
// writing partly written on the server, where the program cannot remove it: Partial names it.
void ShowCopyEnd(const TCopyRun& Run, bool Clean, bool Load, const QString& Partial = QString()) {
  const QString partial =
      Partial.isEmpty()
          ? QString()
          : QStringLiteral("\n書きかけのファイルがサーバーに残っている場合があります。\n") +
                Partial;
  if (Run.Cancelled)
    ShowMessageBox(Load ? QStringLiteral("処理を中断しました。データは読み込まれていません。")
                        : QStringLiteral("処理を中断しました。") + partial,
                   MB_ICONINFORMATION);
  else if (Clean)
    // Rows read into the user's transaction are not the server's for others until it commits.
    ShowMessageBox(
        (Load ? QStringLiteral("処理を完了しました。\n%1 行を読み込みました。")
              : QStringLiteral("処理を完了しました。\n%1 行を書き出しました。"))
                .arg(Run.Rows) +
            (Load && Run.InUsersTransaction && Run.Rows > 0
                 ? QStringLiteral("\nトランザクション中のため、COMMIT するまで確定しません。")
                 : QString()),
        MB_ICONINFORMATION);
  else
    ShowMessageBox(QStringLiteral("処理中にエラーが発生しました。") + partial +
                       (Run.Failure.isEmpty() ? QString() : QStringLiteral("\n\n") + Run.Failure),
                   MB_ICONWARNING);
}

}  // namespace

bool TfrmLoader::CheckSaveDir() {
  // A name typed as the folder that is a file on the server would be taken for a folder, and the
  // file names written below it would lead nowhere: the server tells what the name is (where the
  // role may ask it: its file functions need the rights that a COPY to a file needs as well).
  if (DBVer() < 90500) return true;
  QString folder = txtSaveDir->text().trimmed();
  while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\'))) folder.chop(1);
  QString isDir;
  bool known = false;
  try {
    TWaitCursor cursor;
    TFDQuery* query = OwnerForm()->OpenSQL(
        QStringLiteral("SELECT CAST((pg_catalog.pg_stat_file(CAST(:PATH AS pg_catalog.text),"
                       " true)).isdir AS pg_catalog.text)"),
        {folder});
    known = !query->Eof();
    if (known) isDir = query->Fields()[0]->IsNull() ? QString() : query->Fields()[0]->AsString();
    query->Close();
  } catch (const EFDDBEngineException&) {
    return true;  // not the role's to ask: the COPY itself tells
  }
  if (!known) return true;
  if (isDir.isEmpty()) {
    Refuse(QStringLiteral("保存先のフォルダ「%1」がサーバーにありません。").arg(folder), tabUnload,
           txtSaveDir);
    return false;
  }
  if (isDir != QLatin1String("true")) {
    Refuse(
        QStringLiteral("保存先「%1」はサーバーのファイルです。保存先にはフォルダを指定して下さい。")
            .arg(folder),
        tabUnload, txtSaveDir);
    return false;
  }
  return true;
}

void TfrmLoader::ExecUnload() {
  QStringList files, sources;
  QStringList lines = UnloadStatements(&files, &sources);
  QStringList steps;
  for (qsizetype i = 0; i < files.size(); ++i)
    steps
        << (sources.value(i).isEmpty()
                ? QStringLiteral("クエリの結果を「%1」に書き出せませんでした。").arg(files[i])
                : QStringLiteral("%1 を「%2」に書き出せませんでした。").arg(sources[i], files[i]));
  TCopyRun run;
  bool clean = false;
  {
    TWaitCursor cursor;
    clean = RunCopies(OwnerForm(), lines, false, steps, {}, run);
  }
  // The statements run in the order of their files; the first that did not end well stopped the
  // run. One the server refused before it opened its file (a syntax or privilege error, class 42,
  // or a folder that is not there) wrote nothing.
  const bool opened =
      !run.FailedState.startsWith(QLatin1String("42")) && run.FailedState != QLatin1String("58P01");
  const bool stopped = !clean || run.Cancelled;
  ShowCopyEnd(run, clean, false,
              stopped && opened && run.Done < files.size() ? files[run.Done] : QString());
}

void TfrmLoader::ExecLoad() {
  QStringList lines = LoadStatements();
  const QStringList steps{
      QStringLiteral("「%1」を %2.%3 に読み込めませんでした。")
          .arg(txtDataFile->text(), cmbSchemaFrom->currentText(), cmbTableFrom->currentText())};
  TCopyRun run;
  const bool clean = RunCopies(OwnerForm(), lines, true, steps, {DataFilePath()}, run);
  ShowCopyEnd(run, clean, true);
}
