// The generator's statements and runs: the INSERT and UPDATE built once, the values of each row,
// the linked tables, the three run modes with their batches of commits, and the test on a
// throw-away copy of the table.
//
// New rows go to the server in batches: the values of up to ten thousand rows (never past the
// next commit point) as one array per column, taken apart by the server in one INSERT ... SELECT,
// so that a million rows cost a hundred statements instead of a million and three times as many
// savepoints. A batch that makes up a whole commit unit on a connection outside any transaction
// is sent alone: the statement is its own transaction, committed when it succeeds, which spares
// the BEGIN and the COMMIT around it (two round trips of three at the default cadence). A batch
// the server refuses is sent again row by row, each under a savepoint of its own in the run's
// transaction, which finds the rows that fail, names them in the log and asks the user about
// each, as a run of single rows would.
//
// The log says what the server holds. Rows that go into a transaction the user holds are not
// committed by the run: they wait for the user's COMMIT, and the log says so. A failure that is
// no row's own (the connection lost, a COMMIT the server refused, the user's transaction broken)
// ends the run at once, with the error, what it cost and the run's end in the log.
#include "datatools/fdatagen.h"

#include "controls/qocomctrls.h"
#include "controls/qodbgrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "frames/rdata.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "platform/ui/textfile.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QPlainTextEdit>
#include <QTabWidget>

#include <optional>

namespace {

// A name in double quotes, inner quotes doubled, whatever it holds.
QString Quoted(const QString& Name) {
  return u'"' + QString(Name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString ParamName(size_t Record) {
  return QStringLiteral("COL%1").arg(Record);
}

void SetParam(TFDQuery* Query, size_t Record, const QVariant& Value) {
  TFDParam* param = Query->FindParam(ParamName(Record));
  if (!param) return;
  if (Value.isNull())
    param->Clear();
  else
    param->SetValue(Value);
}

// The index of the field named exactly Name; -1 when there is none.
int ExactFieldIndex(const TDataSet* DataSet, const QString& Name) {
  for (int i = 0; i < DataSet->FieldCount(); ++i)
    if (DataSet->Fields()[i]->FieldName() == Name) return i;
  return -1;
}

const QString kStopped = QStringLiteral("処理を中断しました。");

// How often the log of a run is written, at most (milliseconds): every writing repaints the log,
// which five times a second took a tenth of the program's time at the default cadence.
constexpr qint64 kLogInterval = 1000;

// Esc is looked for between batches, but not more often than this (milliseconds): each look lets
// the waiting events run, which costs more than a batch of 50 rows, and a stop within a fiftieth
// of a second is as quick as the user can tell.
constexpr qint64 kEscapeInterval = 20;

// Rows sent in one statement at most: large enough that the statements' own cost, their round
// trips and savepoints, is small beside the rows' (on a busy machine every round trip waits for
// the program and the server to be scheduled in turn), small enough that a batch stays a few
// megabytes and a fraction of a second of the server's work; Esc cancels a batch that runs.
constexpr int kBatchRows = 10000;

QString BatchParamName(int Index) {
  return QStringLiteral("B%1").arg(Index);
}

// A value as the log names it: quoted when it is text, cut when long.
QString LoggedValue(const std::optional<QString>& Value) {
  if (!Value) return QStringLiteral("NULL");
  constexpr int kShown = 40;
  QString text = Value->size() > kShown ? Value->left(kShown) + QStringLiteral("...") : *Value;
  return QuoteLiteral(text);
}

// The user stopped the statement (Esc while it ran).
bool IsUsersCancel(const Exception& e) {
  const auto* server = dynamic_cast<const EFDDBEngineException*>(&e);
  return server && server->Cancelled();
}

// The message of the exception being handled; empty for the silent abort. Only inside a catch.
QString CurrentErrorText() {
  try {
    throw;
  } catch (const Exception& e) {
    return e.Message();
  } catch (const EAbort&) {
    return QString();
  } catch (const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
  } catch (...) {
    return QString();
  }
}

}  // namespace

// One row of a run, made before it is sent.
struct TfrmDataGenerate::TRowData {
  int Number = 0;  // its number in the run, from 1, as the log names it
  TRowValues Values;
  QString Where;  // the update mode: the condition that chooses the row
};

// The state of one run.
struct TfrmDataGenerate::TRun {
  bool Update = false;
  // The connection was in a transaction of the user's when the run began: the run's rows go
  // into it under savepoints and wait for the user's COMMIT; the run commits nothing.
  bool UsersTransaction = false;
  int Batch = 0;   // rows since the last commit
  int Failed = 0;  // rows the server refused or whose values could not be made
  bool IgnoreErrors = false;
  // The run's transaction (or savepoint) is open; it is opened when rows are to go in under it,
  // not for a batch sent alone.
  bool Open = false;
  std::optional<TWaitCursor> Cursor;
  std::optional<TEscapeScope> Escape;
  // New rows made and not sent yet, and the statement that sends them together. Each row's
  // values are written into the arrays of their columns as the row is made, while they are
  // fresh in the cache (gathered column by column from thousands of rows at the end they would
  // be fetched from memory one by one), and only there: the rows keep their numbers, and a
  // batch the server refuses reads its rows' values back from its arrays.
  std::vector<TRowData> Pending;
  std::vector<QString> Arrays;  // one array literal per column, without its closing brace
  std::unique_ptr<TFDQuery> BatchQuery;
  int BatchRows = 0;  // the rows the statement of BatchQuery takes
  int Made = 0;       // rows made so far
  QElapsedTimer EscapeLooked;

  // Whether the user has pressed Esc, looked for now and then (see kEscapeInterval).
  bool EscapePressed() {
    if (EscapeLooked.isValid() && !EscapeLooked.hasExpired(kEscapeInterval)) return false;
    EscapeLooked.start();
    return IsEscapePressed();
  }

  void Add(TRowData&& Data) {
    if (Arrays.size() < Data.Values.size()) Arrays.resize(Data.Values.size());
    for (size_t k = 0; k < Data.Values.size(); ++k) {
      QString& array = Arrays[k];
      array += array.isEmpty() ? u'{' : u',';
      AppendArrayElement(array, Data.Values[k]);
    }
    Data.Values = {};
    Pending.push_back(std::move(Data));
  }

  void ClearPending() {
    Pending.clear();
    // The statement's parameters may still share the arrays sent; the next batch is as large
    // as this one, most likely, and its arrays get that room at once.
    for (QString& array : Arrays) {
      const qsizetype room = array.size();
      array = QString();
      array.reserve(room);
    }
  }
};

// ---- Statements ----

namespace {

QString FixedValue(const TColParams& Column, TSequenceStandIns* StandIns) {
  const QString expression = FixedValueSQL(Column.Variable);
  return StandIns ? StandIns->Apply(expression) : expression;
}

}  // namespace

QString TfrmDataGenerate::MakeInsertSQL(const QString& Target, TSequenceStandIns* StandIns) {
  QStringList columns, values;
  for (size_t i = 0; i < ColParams.size(); ++i) {
    TColParams& c = ColParams[i];
    const TSetType kind = EffectiveKind(c);
    if (kind == stNone) continue;
    if (kind == stTemplate) LoadTemplateFiles(c);
    columns << Quoted(c.ColumnName);
    values << (kind == stVar ? FixedValue(c, StandIns) : u':' + ParamName(i));
  }
  const QString target = Target.isEmpty() ? Quoted(FSchema) + u'.' + Quoted(FObjectName) : Target;
  return QStringLiteral("INSERT INTO ") + target + u'(' + columns.join(QStringLiteral(", ")) +
         QStringLiteral(") VALUES (") + values.join(QStringLiteral(", ")) + u')';
}

QString TfrmDataGenerate::MakeBatchInsertSQL(int Rows) const {
  // The arrays are read as text and each value as the column's type (without its length, under
  // a domain the type beneath), so that the row takes it as it would the value of an INSERT:
  // a value too long for the column, or against the domain, is refused, not cut.
  QStringList columns, values, arrays, names;
  for (size_t i = 0; i < ColParams.size(); ++i) {
    const TColParams& c = ColParams[i];
    const TSetType kind = EffectiveKind(c);
    if (kind == stNone) continue;
    columns << Quoted(c.ColumnName);
    if (kind == stVar) {
      values << FixedValue(c, nullptr);
      continue;
    }
    const QString name = QStringLiteral("tvx_c%1").arg(arrays.size());
    values << QStringLiteral("CAST(tvx_rows.") + name + QStringLiteral(" AS ") + c.SendType + u')';
    arrays << QStringLiteral("pg_catalog.unnest(CAST(:") + BatchParamName(int(arrays.size())) +
                  QStringLiteral(" AS pg_catalog.text[]))");
    names << name;
  }
  const QString source =
      arrays.isEmpty()
          ? QStringLiteral("pg_catalog.generate_series(1, %1) AS tvx_rows(tvx_n)").arg(Rows)
          : QStringLiteral("ROWS FROM (") + arrays.join(QStringLiteral(", ")) +
                QStringLiteral(") WITH ORDINALITY AS tvx_rows(") +
                names.join(QStringLiteral(", ")) + QStringLiteral(", tvx_n)");
  return QStringLiteral("INSERT INTO ") + Quoted(FSchema) + u'.' + Quoted(FObjectName) + u'(' +
         columns.join(QStringLiteral(", ")) + QStringLiteral(")\nSELECT ") +
         values.join(QStringLiteral(", ")) + QStringLiteral("\nFROM ") + source +
         QStringLiteral("\nORDER BY tvx_rows.tvx_n");
}

QString TfrmDataGenerate::MakeUpdateSQL(const QString& Target, TSequenceStandIns* StandIns) {
  QStringList sets;
  for (size_t i = 0; i < ColParams.size(); ++i) {
    TColParams& c = ColParams[i];
    const TSetType kind = EffectiveKind(c);
    if (kind == stNone || FPrimary.contains(c.ColumnName)) continue;
    if (kind == stTemplate) LoadTemplateFiles(c);
    sets << Quoted(c.ColumnName) + QStringLiteral(" = ") +
                (kind == stVar ? FixedValue(c, StandIns) : u':' + ParamName(i));
  }
  const QString target = Target.isEmpty() ? Quoted(FSchema) + u'.' + Quoted(FObjectName) : Target;
  return QStringLiteral("UPDATE ") + target + QStringLiteral(" SET ") +
         sets.join(QStringLiteral(", "));
}

QString TfrmDataGenerate::KeyList() const {
  QStringList keys;
  for (const QString& key : FPrimary) keys << Quoted(key);
  return keys.join(u',');
}

QString TfrmDataGenerate::UpdateKeyCondition(TDataSet* Keys) const {
  QStringList parts;
  for (int i = 0; i < FPrimary.size(); ++i)
    parts << Quoted(FPrimary.at(i)) + QStringLiteral(" = ") +
                 QuoteLiteral(Keys->Fields()[i]->AsString());
  return QStringLiteral("WHERE ") + parts.join(QStringLiteral(" AND "));
}

// ---- Values of a row ----

QString TfrmDataGenerate::ParentValueText(const TColParams& Column, bool& IsNull) const {
  int index = ExactFieldIndex(qryMaster, Column.LinkColumn);
  TField* field =
      index >= 0 ? qryMaster->Fields()[index] : qryMaster->FieldByName(Column.LinkColumn);
  IsNull = field->IsNull();
  return field->AsString();
}

bool TfrmDataGenerate::CountsOverTheRun(const TColParams& Column) const {
  // Numbered within each parent, a key column that does not hold the reference to the parent
  // would repeat its key with the second parent's first child.
  if (!rdoMaster->isChecked() || FForeign1.isEmpty()) return false;
  for (const QStringList& key : FKeys) {
    if (!key.contains(Column.ColumnName)) continue;
    bool holdsParent = true;
    for (const QString& reference : FForeign1) holdsParent = holdsParent && key.contains(reference);
    if (!holdsParent) return true;
  }
  return false;
}

TfrmDataGenerate::TRowValues TfrmDataGenerate::RowValues(int Row, int RunRow) {
  MoveLinkQueries();
  const bool update = Mode() == 2;
  TRowValues values;
  values.reserve(ColParams.size());
  for (size_t i = 0; i < ColParams.size(); ++i) {
    const TColParams& c = ColParams[i];
    const TSetType kind = EffectiveKind(c);
    if (kind == stNone || (update && FPrimary.contains(c.ColumnName))) continue;
    // Every column draws for its NULL, a fixed value too, so that the values that follow are
    // those of the same seed whatever the fixed values are.
    const bool null = DrawNull(c, Rand);
    if (kind == stVar) continue;
    if (null) {
      values.emplace_back();
      continue;
    }
    switch (kind) {
      case stLink: {
        const size_t tab = size_t(c.LinkQueryTabPos);
        if (tab >= FLinkQuery.size() || FLinkQueryTag[tab] != 0) {
          values.emplace_back();
          break;
        }
        const TField* field = FLinkQuery[tab]->Fields()[c.LinkQueryColPos];
        values.push_back(field->IsNull() ? std::nullopt : std::optional(field->AsString()));
        break;
      }
      case stMaster: {
        bool isNull = false;
        const QString text = ParentValueText(c, isNull);
        values.push_back(isNull ? std::nullopt : std::optional(text));
        break;
      }
      default:
        values.push_back(GenerateValueText(c, CountsOverTheRun(c) ? RunRow : Row, Rand, IsSJIS));
        break;
    }
  }
  return values;
}

void TfrmDataGenerate::BindRow(TFDQuery* Query, const TRowValues& Values) const {
  const bool update = Mode() == 2;
  size_t k = 0;
  for (size_t i = 0; i < ColParams.size(); ++i) {
    const TColParams& c = ColParams[i];
    const TSetType kind = EffectiveKind(c);
    if (kind == stNone || kind == stVar || (update && FPrimary.contains(c.ColumnName))) continue;
    const std::optional<QString>& value = k < Values.size() ? Values[k] : std::nullopt;
    ++k;
    SetParam(Query, i, value ? QVariant(*value) : QVariant());
  }
}

void TfrmDataGenerate::SetParamValues(int Row, int RunRow) {
  BindRow(qryExec, RowValues(Row, RunRow < 0 ? Row : RunRow));
}

QString TfrmDataGenerate::RowDescription(const TRowData& Data) const {
  const bool update = Mode() == 2;
  QStringList parts;
  size_t k = 0;
  for (const TColParams& c : ColParams) {
    const TSetType kind = EffectiveKind(c);
    if (kind == stNone || kind == stVar || (update && FPrimary.contains(c.ColumnName))) continue;
    if (k < Data.Values.size()) parts << Quoted(c.ColumnName) + u'=' + LoggedValue(Data.Values[k]);
    ++k;
  }
  QString text = QStringLiteral("%1 行目").arg(Data.Number);
  if (!Data.Where.isEmpty()) text += u' ' + Data.Where;
  if (!parts.isEmpty()) text += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
  return text;
}

// ---- Linked tables ----

void TfrmDataGenerate::CreateLinkQueries() {
  FreeLinkQueries();
  QStringList keys, selects;
  QList<int> counts;
  for (TColParams& c : ColParams) {
    if (EffectiveKind(c) != stLink) continue;
    const QString key = TrimBlanks(c.LinkOwner).isEmpty()
                            ? QuoteObjectName(c.LinkTable)
                            : QuoteObjectName(c.LinkOwner) + u'.' + QuoteObjectName(c.LinkTable);
    qsizetype index = keys.indexOf(key);
    if (index < 0) {
      keys << key;
      selects << QStringLiteral("SELECT ") + QuoteObjectName(c.LinkColumn);
      counts << 0;
      index = keys.size() - 1;
    } else {
      selects[index] += QStringLiteral(", ") + QuoteObjectName(c.LinkColumn);
      ++counts[index];
    }
    c.LinkQueryTabPos = int(index);
    c.LinkQueryColPos = counts[index];
  }
  for (qsizetype i = 0; i < keys.size(); ++i) {
    auto query = std::make_unique<TFDQuery>();
    query->SetConnection(FOwner->dbsMain);
    query->ResourceOptions.ParamCreate = false;
    query->UpdateOptions.ReadOnly = true;
    query->SQL.SetText(selects[i] + QStringLiteral(" FROM ") + keys[i]);
    query->Prepare();
    FLinkQuery.push_back(std::move(query));
    FLinkQueryTag.push_back(0);
  }
}

void TfrmDataGenerate::MoveLinkQueries() {
  for (size_t i = 0; i < FLinkQuery.size(); ++i) {
    if (FLinkQueryTag[i] != 0) continue;
    TFDQuery* query = FLinkQuery[i].get();
    if (query->Active()) {
      // Mostly the next row; now and then the same one again or one further.
      while (!query->Eof()) {
        const qint64 d = Rand.Random(20);
        if (d == 0) break;
        query->Next();
        if (d >= 2) break;
      }
    }
    if (!query->Active() || query->Eof()) {
      query->Close();
      query->Open();
      if (query->Eof()) FLinkQueryTag[i] = 1;
    }
  }
}

void TfrmDataGenerate::FreeLinkQueries() {
  FLinkQuery.clear();
  FLinkQueryTag.clear();
}

// ---- The run frame ----

void TfrmDataGenerate::Log(const QString& Line) {
  if (!FLogGathering) {
    txtLog->Lines().Add(Line);
    txtLog->SetRowCol(txtLog->Lines().Count() - 1, 0);
    txtLog->ScrollCaret();
    return;
  }
  // During a run the lines are gathered and written a few times a second: a line written and
  // scrolled to for every commit (every 50 rows by default) costs the editor more than the rows
  // cost the run.
  FLogPending << Line;
  if (FLogWritten.hasExpired(kLogInterval)) FlushLog();
}

void TfrmDataGenerate::FlushLog() {
  FLogWritten.start();
  if (FLogPending.isEmpty()) return;
  for (const QString& line : std::as_const(FLogPending)) txtLog->Lines().Add(line);
  FLogPending.clear();
  txtLog->SetRowCol(txtLog->Lines().Count() - 1, 0);
  txtLog->ScrollCaret();
}

void TfrmDataGenerate::GatherLog(bool Gather) {
  FlushLog();
  FLogGathering = Gather;
}

void TfrmDataGenerate::LogError(const QString& Message) {
  for (const QString& line : SplitLines(Message)) Log(line);
}

void TfrmDataGenerate::BeginRun(TRun& Run, const QString& Sql) {
  Run.Cursor.emplace();
  FSuccess = 0;
  // Taken from the connection itself, not from the option of automatic commit: whether a
  // transaction is open is the server's state, whatever began it.
  Run.UsersTransaction = FOwner->dbsMain->InTransaction();
  txtLog->Lines().Clear();
  Log(QStringLiteral("SQL 文の生成中..."));
  qryExec->Close();
  qryExec->SQL.SetText(Sql);
  if (!Run.Update) {
    Run.BatchQuery = std::make_unique<TFDQuery>();
    Run.BatchQuery->SetConnection(FOwner->dbsMain);
  }
  CreateLinkQueries();
  Log(Run.Update ? QStringLiteral("データ更新開始") : QStringLiteral("データ生成開始"));
  GatherLog(true);
  if (frmMain) frmMain->SetLoopMessage(0, 0);
  Run.Escape.emplace();
}

void TfrmDataGenerate::OpenRunTransaction(TRun& Run) {
  if (Run.Open) return;
  // The rows go in in transactions of the run's own, one per commit unit (savepoints inside a
  // transaction the user holds, so that nothing of the user's is committed).
  FOwner->dbsMain->StartTransaction();
  Run.Open = true;
}

bool TfrmDataGenerate::RunRow(TRun& Run, const TRowData& Data) {
  TFDConnection* connection = FOwner->dbsMain;
  try {
    OpenRunTransaction(Run);
    BindRow(qryExec, Data.Values);
    // Each row under a savepoint of its own: a row the server refuses takes back only itself,
    // not the rows of its batch that it accepted before.
    connection->StartTransaction();
    try {
      qryExec->ExecSQL();
    } catch (...) {
      connection->Rollback();
      throw;
    }
    connection->Commit();
    ++FSuccess;
    ++Run.Batch;
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& e) {
    if (IsUsersCancel(e)) return false;
    // Every row after it would fail the same way, and ask again: the run ends.
    if (CannotGoOn()) throw;
    if (!RowFailed(Run, RowDescription(Data), e.Message())) return false;
  }
  CommitIfDue(Run);
  return true;
}

bool TfrmDataGenerate::CannotGoOn() const {
  const TFDConnection* connection = FOwner->dbsMain;
  return connection->Lost() || connection->TransactionFailed();
}

QString TfrmDataGenerate::UnitLine(const TRun& Run) const {
  return (Run.UsersTransaction ? QStringLiteral("%1 件のデータを登録（COMMIT 待ち）")
                               : QStringLiteral("%1 件のデータを確定"))
      .arg(FSuccess);
}

bool TfrmDataGenerate::RowFailed(TRun& Run, const QString& Row, const QString& Message) {
  ++Run.Failed;
  // Which row: its number in the run and its values, then what the server said of it.
  Log(Row);
  LogError(Message);
  if (Run.IgnoreErrors) return true;
  // The question comes with the log written up to the row it asks about.
  FlushLog();
  const QString text =
      Run.Update ? QStringLiteral("データ更新中にエラーが発生しました。\r\n処理を継続しますか？")
                 : QStringLiteral("データ生成中にエラーが発生しました。\r\n処理を継続しますか？");
  return ShowCheckMessageBox(text, MB_YESNO | MB_ICONEXCLAMATION,
                             {{QStringLiteral("以降のエラーを無視する"), &Run.IgnoreErrors}}) !=
         IDNO;
}

void TfrmDataGenerate::CommitIfDue(TRun& Run) {
  if (AppOption.DataGenCommit <= 0 || Run.Batch < AppOption.DataGenCommit) return;
  // A COMMIT the server refuses (a deferred constraint) ends the run; the unit is counted only
  // once the server has taken it.
  if (Run.Open) FOwner->dbsMain->Commit();
  Run.Open = false;
  Run.Batch = 0;
  Log(UnitLine(Run));
}

int TfrmDataGenerate::BatchRoom(const TRun& Run) const {
  int room = kBatchRows;
  // A batch ends at the next commit point, so that the commits fall where the option puts them.
  if (AppOption.DataGenCommit > 0) room = std::min(room, AppOption.DataGenCommit - Run.Batch);
  return std::max(room, 1);
}

bool TfrmDataGenerate::MakeRow(TRun& Run, int Row) {
  TRowData data;
  data.Number = ++Run.Made;
  try {
    data.Values = RowValues(Row, data.Number - 1);
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& e) {
    // A value that cannot be made (a list entry that is no number, say) fails its row alone; a
    // linked table that cannot be read for the loss of the connection fails every row.
    if (CannotGoOn()) throw;
    return RowFailed(Run, QStringLiteral("%1 行目").arg(data.Number), e.Message());
  }
  Run.Add(std::move(data));
  return true;
}

TfrmDataGenerate::TBatchEnd TfrmDataGenerate::SendBatch(TRun& Run) {
  if (Run.Pending.empty()) return TBatchEnd::Sent;
  struct TClear {
    TRun& run;
    ~TClear() { run.ClearPending(); }
  } clear{Run};
  TFDConnection* connection = FOwner->dbsMain;
  const int rows = int(Run.Pending.size());
  // A batch that fills a commit unit by itself, with no transaction open, needs none of its
  // own: alone, the statement commits when it succeeds and leaves nothing when it fails.
  const bool alone = !Run.Open && AppOption.DataGenCommit > 0 && rows >= AppOption.DataGenCommit &&
                     !connection->InTransaction();
  if (!alone) OpenRunTransaction(Run);
  // Rows of this transaction wait for their commit: a batch that fails must not take them
  // back, so it goes under a savepoint of its own. Right after a commit it needs none.
  const bool guarded = Run.Batch > 0;
  TFDQuery* query = Run.BatchQuery.get();
  if (rows != Run.BatchRows) {
    query->SQL.SetText(MakeBatchInsertSQL(rows));
    Run.BatchRows = rows;
  }
  for (size_t k = 0; k < Run.Arrays.size(); ++k) {
    QString& array = Run.Arrays[k];
    array += u'}';
    query->ParamByName(BatchParamName(int(k))).SetAsString(array);
  }
  if (guarded) connection->StartTransaction();
  bool sent = false, cancelled = false;
  try {
    query->ExecSQL();
    sent = true;
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& e) {
    cancelled = IsUsersCancel(e);
    // Which rows failed, and why, only the rows one by one can tell; a connection that is lost
    // has nothing to send them on.
    if (!cancelled && connection->Lost()) throw;
  }
  if (sent) {
    if (guarded) connection->Commit();
    FSuccess += rows;
    Run.Batch += rows;
    CommitIfDue(Run);
    return TBatchEnd::Sent;
  }
  if (!alone) connection->Rollback();
  // Without a savepoint the rollback ended the run's transaction, which held only this batch.
  if (!guarded) Run.Open = false;
  if (cancelled) return TBatchEnd::Stopped;
  std::vector<TRowValues> columns;
  for (const QString& array : Run.Arrays) columns.push_back(ArrayElements(array));
  for (size_t r = 0; r < Run.Pending.size(); ++r) {
    TRowData& data = Run.Pending[r];
    for (TRowValues& column : columns)
      data.Values.push_back(r < column.size() ? std::move(column[r]) : std::nullopt);
    if (!RunRow(Run, data)) return IsEscapePressed() ? TBatchEnd::Stopped : TBatchEnd::Ended;
  }
  return TBatchEnd::Sent;
}

void TfrmDataGenerate::EndRun(TRun& Run, bool Stopped) {
  TFDConnection* connection = FOwner->dbsMain;
  Run.Pending.clear();
  Run.Arrays.clear();
  if (Stopped) {
    if (Run.Open) connection->Rollback();
    Run.Open = false;
    FSuccess -= Run.Batch;
    Run.Batch = 0;
    Log(QString());
    Log(kStopped);
  } else {
    // The last unit is logged once its COMMIT has succeeded; one the server refuses ends the run
    // as a failure.
    if (Run.Open) connection->Commit();
    Run.Open = false;
    if (Run.Batch > 0) Log(UnitLine(Run));
    Run.Batch = 0;
  }
  FinishRun(Run);
}

void TfrmDataGenerate::FinishRun(TRun& Run) {
  // Among many rows, some of them let pass without a question, the count tells what the log
  // lines of the errors would leave the user to add up.
  if (Run.Failed > 0) Log(QStringLiteral("エラー: %1 件").arg(Run.Failed));
  if (Run.UsersTransaction && FSuccess > 0)
    Log(QStringLiteral("トランザクション中のため、データは COMMIT するまで確定しません。"));
  Log(QString());
  Log(Run.Update ? QStringLiteral("データ更新処理が終了しました。")
                 : QStringLiteral("データ作成処理が終了しました。"));
  GatherLog(false);
  if (frmMain) frmMain->SetDefMessage();
  FreeLinkQueries();
}

void TfrmDataGenerate::AbandonRun(TRun& Run, const QString& Message) noexcept {
  Run.Pending.clear();
  Run.Arrays.clear();
  TFDConnection* connection = FOwner->dbsMain;
  const bool lost = connection->Lost();
  // What the failure cost: the rows not committed yet; with the connection, every row that
  // waited in the user's transaction.
  int gone = Run.Batch;
  if (lost && Run.UsersTransaction) gone = FSuccess;
  if (!lost && Run.Open) {
    try {
      connection->Rollback();
    } catch (...) {
      // The failure that ended the run is the one to tell.
    }
  }
  Run.Open = false;
  Run.Batch = 0;
  FSuccess -= gone;
  try {
    if (!Message.isEmpty()) LogError(Message);
    if (gone > 0) {
      if (!lost && Run.UsersTransaction)
        Log(QStringLiteral("最後の %1 件のデータは取り消されました。").arg(gone));
      else if (!lost)
        Log(QStringLiteral("確定していない %1 件のデータは取り消されました。").arg(gone));
      else if (Run.UsersTransaction)
        Log(QStringLiteral("COMMIT 待ちの %1 件のデータは、トランザクションとともに失われました。")
                .arg(gone));
      else
        Log(QStringLiteral("確定していない %1 件のデータは失われました。").arg(gone));
    }
    Log(QString());
    Log(kStopped);
    FinishRun(Run);
  } catch (...) {
    // The log is the window's own; the message box still tells the failure.
    FreeLinkQueries();
  }
}

// ---- Run modes ----

void TfrmDataGenerate::GenerateNormal() {
  TRun run;
  try {
    BeginRun(run, MakeInsertSQL());
    const int count = txtCount->ValueInt();
    TBatchEnd end = TBatchEnd::Sent;
    for (int row = 0; row < count && end == TBatchEnd::Sent;) {
      if (run.EscapePressed()) {
        end = TBatchEnd::Stopped;
        break;
      }
      const int room = std::min(BatchRoom(run), count - row);
      bool goOn = true;
      for (int i = 0; i < room && goOn; ++i, ++row) {
        // A large batch takes a while to make: Esc is looked for meanwhile too.
        if ((i & 1023) == 1023 && run.EscapePressed()) {
          end = TBatchEnd::Stopped;
          break;
        }
        goOn = MakeRow(run, row);
      }
      if (end == TBatchEnd::Stopped) break;
      end = SendBatch(run);
      if (!goOn && end == TBatchEnd::Sent) end = TBatchEnd::Ended;
    }
    EndRun(run, end == TBatchEnd::Stopped);
  } catch (...) {
    AbandonRun(run, CurrentErrorText());
    HandleCurrentException();
  }
}

void TfrmDataGenerate::GenerateMaster() {
  TRun run;
  try {
    BeginRun(run, MakeInsertSQL());
    qryMaster->Close();
    qryMaster->SQL.SetText(QStringLiteral("SELECT * FROM ") +
                           QuoteObjectName(cmbMasterSchema->currentText()) + u'.' +
                           QuoteObjectName(cmbMasterTable->currentText()));
    qryMaster->Open();
    const int from = txtCountFrom->ValueInt(), to = txtCountTo->ValueInt();
    TBatchEnd end = TBatchEnd::Sent;
    bool goOn = true;
    for (; !qryMaster->Eof() && goOn && end == TBatchEnd::Sent; qryMaster->Next()) {
      if (run.EscapePressed()) {
        end = TBatchEnd::Stopped;
        break;
      }
      for (int i = 1; i <= to && goOn; ++i) {
        if (i > from && Rand.Random(to - i + 2) == 0) break;
        // The values of the parent-table columns come from the parent row now current.
        goOn = MakeRow(run, i - 1);
        if (int(run.Pending.size()) >= BatchRoom(run)) {
          end = SendBatch(run);
          if (end != TBatchEnd::Sent) break;
          if (run.EscapePressed()) end = TBatchEnd::Stopped;
          if (end != TBatchEnd::Sent) break;
        }
      }
    }
    if (end == TBatchEnd::Sent) end = SendBatch(run);
    qryMaster->Close();
    EndRun(run, end == TBatchEnd::Stopped);
  } catch (...) {
    AbandonRun(run, CurrentErrorText());
    HandleCurrentException();
    qryMaster->Close();
  }
}

void TfrmDataGenerate::GenerateUpdate() {
  TRun run;
  run.Update = true;
  qryUpdRec->Close();
  QString keys = QStringLiteral("SELECT ") + KeyList() + QStringLiteral(" FROM ") +
                 Quoted(FSchema) + u'.' + Quoted(FObjectName);
  const QString where = txtWhere->toPlainText();
  if (!where.trimmed().isEmpty()) keys += QStringLiteral("\nWHERE ") + where;
  qryUpdRec->SQL.SetText(keys);
  try {
    const QString update = MakeUpdateSQL();
    BeginRun(run, update);
    try {
      qryUpdRec->Open();
    } catch (const EAbort&) {
      throw;
    } catch (const Exception& e) {
      AbandonRun(run, e.Message());
      ShowMessageBox(
          QStringLiteral("エラーが発生しました。WHERE句の指定に誤りがないかご確認ください。"),
          MB_ICONERROR);
      return;
    }
    bool stopped = false;
    int row = 0;
    for (; !qryUpdRec->Eof(); qryUpdRec->Next(), ++row) {
      if (IsEscapePressed()) {
        stopped = true;
        break;
      }
      TRowData data;
      data.Number = row + 1;
      data.Where = UpdateKeyCondition(qryUpdRec);
      bool made = true;
      try {
        data.Values = RowValues(row, row);
      } catch (const EAbort&) {
        throw;
      } catch (const Exception& e) {
        if (CannotGoOn()) throw;
        made = false;
        if (!RowFailed(run, QStringLiteral("%1 行目 ").arg(data.Number) + data.Where, e.Message()))
          break;
      }
      if (!made) continue;
      qryExec->Close();
      qryExec->SQL.SetText(update + u'\n' + data.Where);
      if (!RunRow(run, data)) {
        stopped = IsEscapePressed();
        break;
      }
    }
    qryUpdRec->Close();
    EndRun(run, stopped);
  } catch (...) {
    AbandonRun(run, CurrentErrorText());
    HandleCurrentException();
    qryUpdRec->Close();
  }
}

// ---- Commands ----

void TfrmDataGenerate::btnExecClick() {
  PostActiveControl();
  InputCheck();
  const QString question = Mode() == 2 ? QStringLiteral("データを更新します。よろしいですか？")
                                       : QStringLiteral("データを生成します。よろしいですか？");
  if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDNO) return;
  SaveSettingFile();
  pagGenerate->setCurrentWidget(tabLog);
  txtLog->show();
  fraData->hide();
  switch (Mode()) {
    case 1:
      GenerateMaster();
      break;
    case 2:
      GenerateUpdate();
      break;
    default:
      GenerateNormal();
      break;
  }
}

void TfrmDataGenerate::btnTestClick() {
  StoreColumnSetting();
  InputCheck();
  if (ShowMessageBox(QStringLiteral("データ生成のテストを行い、生成されるデータを表示します。\r\n"
                                    "(実際にテーブルにはデータは生成されません。)よろしいですか？"),
                     MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  SaveSettingFile();
  txtLog->hide();
  fraData->show();
  const QString copy = Quoted(FObjectName.left(19) +
                              QDateTime::currentDateTime().toString(QStringLiteral("MMddhhmmss")));
  RunTest(Quoted(FSchema) + u'.' + copy);
}

void TfrmDataGenerate::RunTest(const QString& Copy) {
  TFDConnection* connection = FOwner->dbsMain;
  const QString source = Quoted(FSchema) + u'.' + Quoted(FObjectName);
  // The copy lives only in the test's own transaction (or a savepoint of the user's): whatever
  // happens, the rollback at the end leaves nothing behind and commits nothing. The sequences
  // the fixed values draw from, which no rollback takes back, are stood in for by copies.
  connection->StartTransaction();
  try {
    TSequenceStandIns standIns(FOwner);
    FOwner->ExecuteSQL(QStringLiteral("CREATE TABLE ") + Copy +
                       QStringLiteral(" AS SELECT * FROM ") + source +
                       QStringLiteral(" WITH NO DATA"));
    const int mode = Mode();
    bool show = true;
    if (mode == 0) {
      qryExec->Close();
      qryExec->SQL.SetText(MakeInsertSQL(Copy, &standIns));
      CreateLinkQueries();
      const int count = std::min(txtCount->ValueInt(), 100);
      for (int row = 0; row < count; ++row) {
        SetParamValues(row);
        qryExec->ExecSQL();
      }
    } else if (mode == 1) {
      qryExec->Close();
      qryExec->SQL.SetText(MakeInsertSQL(Copy, &standIns));
      CreateLinkQueries();
      if (frmMain) frmMain->SetLoopMessage(0, 0);
      TEscapeScope escape;
      qryMaster->Close();
      qryMaster->SQL.SetText(QStringLiteral("SELECT * FROM ") +
                             QuoteObjectName(cmbMasterSchema->currentText()) + u'.' +
                             QuoteObjectName(cmbMasterTable->currentText()));
      try {
        qryMaster->Open();
        const int from = txtCountFrom->ValueInt(), to = txtCountTo->ValueInt();
        int made = 0;
        for (; !qryMaster->Eof() && made < 100; qryMaster->Next()) {
          if (IsEscapePressed()) break;
          for (int i = 1; i <= to && made < 100; ++i) {
            if (i > from && Rand.Random(to - i + 2) == 0) break;
            SetParamValues(i - 1, made);
            qryExec->ExecSQL();
            ++made;
          }
        }
      } catch (const EAbort&) {
        throw;
      } catch (const Exception& e) {
        ShowMessageBox(e.Message(), MB_OK);
        show = false;
      }
      qryMaster->Close();
      if (frmMain) frmMain->SetDefMessage();
    } else {
      FOwner->ExecuteSQL(QStringLiteral("INSERT INTO ") + Copy + QStringLiteral(" SELECT * FROM ") +
                         source + QStringLiteral(" LIMIT 100"));
      qryUpdRec->Close();
      QString keys = QStringLiteral("SELECT ") + KeyList() + QStringLiteral(" FROM ") + Copy;
      const QString where = txtWhere->toPlainText();
      if (!where.trimmed().isEmpty()) keys += QStringLiteral("\nWHERE ") + where;
      qryUpdRec->SQL.SetText(keys);
      const QString update = MakeUpdateSQL(Copy, &standIns);
      CreateLinkQueries();
      TEscapeScope escape;
      try {
        qryUpdRec->Open();
        for (int row = 0; !qryUpdRec->Eof(); qryUpdRec->Next(), ++row) {
          if (IsEscapePressed()) break;
          qryExec->Close();
          qryExec->SQL.SetText(update + u'\n' + UpdateKeyCondition(qryUpdRec));
          // Each row under a savepoint: a refused row leaves the rows before it to be shown.
          connection->StartTransaction();
          try {
            SetParamValues(row);
            qryExec->ExecSQL();
            connection->Commit();
          } catch (...) {
            connection->Rollback();
            throw;
          }
        }
      } catch (const EAbort&) {
        throw;
      } catch (const Exception&) {
        ShowMessageBox(QStringLiteral("テストに失敗しました。"), MB_ICONERROR);
      }
      qryUpdRec->Close();
    }
    if (show) ShowTestResult(Copy);
  } catch (...) {
    try {
      connection->Rollback();
    } catch (...) {
      // The error that ended the test is the one to report.
    }
    pagGenerate->setCurrentWidget(tabLog);
    throw;
  }
  connection->Rollback();
  pagGenerate->setCurrentWidget(tabLog);
}

void TfrmDataGenerate::ShowTestResult(const QString& Target) {
  fraData->SetSQL(QStringLiteral("SELECT * FROM ") + Target);
  fraData->Prepare();
  for (TqoDBGridBase* grid : {static_cast<TqoDBGridBase*>(fraData->grdData1),
                              static_cast<TqoDBGridBase*>(fraData->grdData2)}) {
    grid->SetOptions(grid->Options() - TDBGridOptions{dgEditing, dgAlwaysShowEditor});
    grid->SetEditorMode(false);
  }
  FOwner->ExecuteSQL(QStringLiteral("SET CLIENT_ENCODING TO ") +
                     QuoteLiteral(AppOption.CharacterSet));
  // All rows of the test (at most 100) are read now, while the copy still exists.
  fraData->Open();
}
