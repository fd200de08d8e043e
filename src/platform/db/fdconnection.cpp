#include "fdconnection.h"

#include "dataset.h"
#include "fderrors.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

// ---- TFDConnectionDefParams ----

int TFDConnectionDefParams::IndexOfName(const QString& name) const {
  for (int i = 0; i < lines_.size(); ++i)
    if (Names(i).compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QString TFDConnectionDefParams::Names(int index) const {
  const QString& line = lines_.at(index);
  const qsizetype eq = line.indexOf('=');
  return eq < 0 ? line : line.left(eq);
}

QString TFDConnectionDefParams::Values(const QString& name) const {
  const int i = IndexOfName(name);
  if (i < 0) return QString();
  const QString& line = lines_.at(i);
  const qsizetype eq = line.indexOf('=');
  return eq < 0 ? QString() : line.mid(eq + 1);
}

void TFDConnectionDefParams::SetValues(const QString& name, const QString& value) {
  const int i = IndexOfName(name);
  if (value.isEmpty()) {
    if (i >= 0) lines_.removeAt(i);
  } else if (i >= 0) {
    lines_[i] = name + "=" + value;
  } else {
    lines_.append(name + "=" + value);
  }
}

QString TFDConnectionDefParams::Text() const {
  QString out;
  for (const QString& line : lines_) out += line + "\n";
  return out;
}

void TFDConnectionDefParams::SetText(const QString& text) {
  lines_ = text.split(QRegularExpression("\r\n|\n|\r"));
  if (!lines_.isEmpty() && lines_.last().isEmpty()) lines_.removeLast();
}

// ---- TFDConnection ----

namespace {

const char* const kSavepointPrefix = "tvx_sp_";
const char* const kInternalSavepoint = "tvx_internal";
// The savepoint each statement of the user's transaction runs under.
const char* const kCreateGuard = "SAVEPOINT tvx_stmt";
const char* const kReleaseGuard = "RELEASE SAVEPOINT tvx_stmt";
const char* const kRollbackGuard = "ROLLBACK TO SAVEPOINT tvx_stmt";

QString LibpqText(const char* text) {
  return QString::fromUtf8(text ? text : "").trimmed();
}

}  // namespace

TFDConnection::TFDConnection(QObject* parent) : QObject(parent) {}

TFDConnection::~TFDConnection() {
  Close();
  const auto dataSets = dataSets_;
  for (TDataSet* ds : dataSets) ds->ConnectionDestroyed(this);
}

bool TFDConnection::Connected() const {
  return conn_ && !broken_ && PQstatus(conn_.get()) == CONNECTION_OK;
}

void TFDConnection::SetConnected(bool value) {
  if (value)
    Open();
  else
    Close();
}

fd::PgConnPtr TFDConnection::Connect() const {
  std::vector<QByteArray> keys, values;
  auto add = [&](const char* key, const QString& value) {
    if (value.isEmpty()) return;
    keys.emplace_back(key);
    values.push_back(value.toUtf8());
  };
  add("host", Params.Values("Server"));
  add("port", Params.Values("Port"));
  add("dbname", Params.Values("Database"));
  add("user", Params.Values("User_Name"));
  add("password", Params.Values("Password"));
  add("application_name", Params.Values("ApplicationName"));
  const QString timeout = Params.Values("LoginTimeout");
  add("connect_timeout", timeout.isEmpty() ? QStringLiteral("15") : timeout);
  const QString charset = Params.Values("CharacterSet");
  add("client_encoding", charset.isEmpty() ? QStringLiteral("UTF8") : charset);
  add("keepalives", "1");
  // Date and time values are read back from their text; ISO output keeps that unambiguous
  // (the day/month order setting of the server stays as it is). String literals are written
  // for standard_conforming_strings on, whatever the database or role sets.
  add("options", "-c DateStyle=ISO -c standard_conforming_strings=on");
  std::vector<const char*> k, v;
  for (size_t i = 0; i < keys.size(); ++i) {
    k.push_back(keys[i].constData());
    v.push_back(values[i].constData());
  }
  k.push_back(nullptr);
  v.push_back(nullptr);
  fd::PgConnPtr conn(PQconnectdbParams(k.data(), v.data(), 0));
  if (!conn) throw EDatabaseError("データベースに接続できません（メモリ不足）。");
  if (PQstatus(conn.get()) != CONNECTION_OK)
    throw EDatabaseError(LibpqText(PQerrorMessage(conn.get())));
  return conn;
}

void TFDConnection::Open() {
  if (Connected()) return;
  if (conn_) Close();
  fd::PgConnPtr conn = Connect();
  PQsetNoticeReceiver(conn.get(), &TFDConnection::NoticeReceiver, this);
  conn_ = std::move(conn);
  cancel_.reset(PQgetCancel(conn_.get()));
  SetActiveCancel(cancel_.get());
  broken_ = false;
  levels_.clear();
  guardStanding_ = false;
  clientEncoding_ = -1;
  AfterRun(conn_.get());
}

void TFDConnection::Close() {
  // A result still being read goes with the connection.
  if (stream_) stream_->live = false;
  stream_.reset();
  const auto dataSets = dataSets_;
  for (TDataSet* ds : dataSets) ds->Close();
  SetActiveCancel(nullptr);
  cancel_.reset();
  conn_.reset();
  broken_ = false;
  levels_.clear();
  guardStanding_ = false;
}

int TFDConnection::ServerVersion() const {
  return conn_ ? PQserverVersion(conn_.get()) : 0;
}
int TFDConnection::BackendPID() const {
  return conn_ ? PQbackendPID(conn_.get()) : 0;
}

void TFDConnection::CheckConnected() const {
  if (!conn_) throw EDatabaseError("データベースに接続されていません。");
  if (broken_ || PQstatus(conn_.get()) != CONNECTION_OK)
    throw EDatabaseError("データベースとの接続が切断されています。接続し直してください。");
}

bool TFDConnection::InTransaction() const {
  if (!conn_) return false;
  const PGTransactionStatusType s = PQtransactionStatus(conn_.get());
  return s == PQTRANS_INTRANS || s == PQTRANS_INERROR;
}

bool TFDConnection::TransactionFailed() const {
  return conn_ && PQtransactionStatus(conn_.get()) == PQTRANS_INERROR;
}

void TFDConnection::SyncLevels() {
  if (!conn_ || PQtransactionStatus(conn_.get()) != PQTRANS_IDLE) return;
  levels_.clear();
  guardStanding_ = false;
}

void TFDConnection::StartTransaction() {
  CheckConnected();
  SyncLevels();
  if (!InTransaction()) {
    levels_.clear();
    RunControl("BEGIN");
    levels_.push_back(false);
  } else {
    RunControl(QString("SAVEPOINT %1%2").arg(kSavepointPrefix).arg(levels_.size() + 1));
    levels_.push_back(true);
  }
}

void TFDConnection::Commit() {
  CheckConnected();
  SyncLevels();
  if (!InTransaction()) return;
  if (!levels_.empty() && levels_.back()) {
    RunControl(QString("RELEASE SAVEPOINT %1%2").arg(kSavepointPrefix).arg(levels_.size()));
    levels_.pop_back();
    return;
  }
  fd::PgResultPtr res = RunControl("COMMIT");
  levels_.clear();
  // The server answers COMMIT of a failed transaction by rolling it back; that is no success.
  if (res && qstrcmp(PQcmdStatus(res.get()), "ROLLBACK") == 0)
    throw EDatabaseError(
        "トランザクション内でエラーが発生していたため、コミットできずにロールバックされました。");
}

void TFDConnection::Rollback() {
  CheckConnected();
  SyncLevels();
  if (!InTransaction()) return;
  if (!levels_.empty() && levels_.back()) {
    const QString name = QString("%1%2").arg(kSavepointPrefix).arg(levels_.size());
    RunControl(QString("ROLLBACK TO SAVEPOINT %1").arg(name));
    RunControl(QString("RELEASE SAVEPOINT %1").arg(name));
    levels_.pop_back();
    return;
  }
  RunControl("ROLLBACK");
  levels_.clear();
}

int TFDConnection::ExecSQL(const QString& sql) {
  Request r;
  r.sql = sql;
  r.kind = fd::ClassifyCommand(sql);
  fd::PgResultPtr res = Execute(r);
  return res ? std::atoi(PQcmdTuples(res.get())) : 0;
}

QString TFDConnection::EncryptPassword(const QString& Password, const QString& Role) {
  // The method is read as any statement is, so that the connection's state is settled first;
  // libpq then computes the verifier without another round trip.
  Request r;
  r.sql = QStringLiteral("SHOW password_encryption");
  r.kind = skSelect;
  fd::PgResultPtr res = Execute(r);
  if (!res || PQntuples(res.get()) != 1 || PQnfields(res.get()) != 1)
    throw EDatabaseError("パスワードの暗号化方式を読み込めません。");
  const QByteArray method(PQgetvalue(res.get(), 0, 0));
  const QByteArray password = codec_->Encode(Password);
  const QByteArray role = codec_->Encode(Role);
  std::unique_ptr<char, void (*)(void*)> verifier(
      PQencryptPasswordConn(conn_.get(), password.constData(), role.constData(),
                            method.constData()),
      &PQfreemem);
  if (!verifier) throw EDatabaseError(LibpqText(PQerrorMessage(conn_.get())));
  return QString::fromLatin1(verifier.get());
}

int TFDConnection::ExecScript(const QString& sql) {
  Request r;
  r.sql = sql;
  r.kind = fd::ClassifyCommand(sql);
  r.script = true;
  fd::PgResultPtr res = Execute(r);
  return res ? std::atoi(PQcmdTuples(res.get())) : 0;
}

// The layer's own transaction statements (BEGIN, COMMIT, SAVEPOINT ...): one at a time.
fd::PgResultPtr TFDConnection::RunControl(const QString& sql) {
  CheckConnected();
  SettleStream();
  Request r;
  r.sql = sql;
  fd::PgResultPtr res = RunOn(conn_.get(), r, false);
  SyncLevels();
  return res;
}

fd::PgResultPtr TFDConnection::Execute(const Request& request) {
  CheckConnected();
  SettleStream();
  if (!request.script) KeepConformingStrings();
  const PGTransactionStatusType status = PQtransactionStatus(conn_.get());
  const bool inTransaction = status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
  const bool usersTransaction = inTransaction && levels_.empty();
  fd::PgResultPtr res;
  if (inTransaction && fd::RefusedInTransactionBlock(request.sql)) {
    res = RunOnSideConnection(request);
  } else if (usersTransaction && fd::ControlsTransaction(request.sql)) {
    SettleGuard();
    res = RunOn(conn_.get(), request, false);
  } else if (usersTransaction && status == PQTRANS_INTRANS) {
    res = RunGuarded(request);
  } else if (request.kind == skClose && status == PQTRANS_INTRANS) {
    res = RunProtected(request);
  } else {
    res = RunOn(conn_.get(), request, request.kind == skClose);
  }
  SyncLevels();
  return res;
}

// The literals the program writes double a quote and leave a backslash alone, which is how
// the server reads them while standard_conforming_strings is on. The connection starts with it
// on; a script of the user's that turned it off has it turned on again before the next
// statement the program composes. A failed transaction refuses the SET, and then every
// statement but its end fails anyway.
void TFDConnection::KeepConformingStrings() {
  const char* value = PQparameterStatus(conn_.get(), "standard_conforming_strings");
  if (!value || qstrcmp(value, "off") != 0) return;
  if (PQtransactionStatus(conn_.get()) == PQTRANS_INERROR) return;
  RunControl(QStringLiteral("SET standard_conforming_strings = on"));
}

// A statement of the user's transaction: under the savepoint tvx_stmt, created afresh for it
// (releasing the one the statement before left standing, in the same round trip), and rolled
// back to on failure. A CLOSE whose cursor is gone is no failure (the layer drops that error).
fd::PgResultPtr TFDConnection::RunGuarded(const Request& request) {
  try {
    if (guardStanding_)
      RunControl({kReleaseGuard, kCreateGuard});
    else
      RunControl({kCreateGuard});
  } catch (...) {
    guardStanding_ = false;  // whether one still stands is not known
    throw;
  }
  guardStanding_ = true;
  try {
    return RunOn(conn_.get(), request, false);
  } catch (const EDatabaseError& e) {
    RecoverGuard();
    if (request.kind == skClose && fd::IsMissingCursorError(e.Message())) return nullptr;
    throw;
  } catch (...) {
    RecoverGuard();
    throw;
  }
}

// After a guarded statement raised: a transaction it left failed goes back to its savepoint,
// which stays standing. When that cannot be done the statement's own error is still the one
// reported; the transaction is then left as the server has it.
void TFDConnection::RecoverGuard() noexcept {
  if (!Connected()) {
    guardStanding_ = false;
    return;
  }
  if (PQtransactionStatus(conn_.get()) != PQTRANS_INERROR) return;
  try {
    RunControl({kRollbackGuard});
  } catch (...) {
    guardStanding_ = false;
  }
}

// Before a text that handles transactions or savepoints itself: the standing savepoint goes,
// so that the text finds the transaction as the user left it.
void TFDConnection::SettleGuard() {
  if (!guardStanding_) return;
  guardStanding_ = false;
  if (PQtransactionStatus(conn_.get()) == PQTRANS_INTRANS) RunControl({kReleaseGuard});
}

// Runs fixed statements of the layer's own (no parameters, no rows) in one round trip: the
// statements are pipelined, and the first failure is raised. They do not count as the caller's
// statements (SucceededStatements).
void TFDConnection::RunControl(std::initializer_list<const char*> statements) {
  PGconn* conn = conn_.get();
#ifdef LIBPQ_HAS_PIPELINING
  if (PQenterPipelineMode(conn) == 1) {
    fd::PgResultPtr error;
    bool sent = true;
    for (const char* sql : statements) {
      ++sent_;
      sent = sent && PQsendQueryParams(conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    }
    sent = sent && PQpipelineSync(conn) == 1;
    // Each statement's result is followed by a null; the sync point ends the pipeline.
    for (bool synced = !sent; !synced;) {
      PGresult* raw = PQgetResult(conn);
      if (!raw) {
        if (PQstatus(conn) == CONNECTION_BAD) break;
        continue;
      }
      fd::PgResultPtr r(raw);
      switch (PQresultStatus(raw)) {
        case PGRES_PIPELINE_SYNC:
          synced = true;
          break;
        case PGRES_FATAL_ERROR:
        case PGRES_NONFATAL_ERROR:
        case PGRES_BAD_RESPONSE:
          if (!error) error = std::move(r);
          break;
        default:
          break;
      }
    }
    const QString connMessage = LibpqText(PQerrorMessage(conn));
    PQexitPipelineMode(conn);
    AfterRun(conn);
    if (!sent || error)
      throw EFDDBEngineException(fd::ErrorDetails(error.get(), *codec_, connMessage));
    return;
  }
#endif
  for (const char* sql : statements) {
    Request r;
    r.sql = QString::fromLatin1(sql);
    RunOn(conn, r, false);
  }
}

// A CLOSE inside a transaction runs under a savepoint: when its cursor is already gone the
// error is dropped, and the savepoint keeps the dropped error from aborting the transaction.
fd::PgResultPtr TFDConnection::RunProtected(const Request& request) {
  RunControl(QString("SAVEPOINT %1").arg(kInternalSavepoint));
  fd::PgResultPtr res;
  try {
    res = RunOn(conn_.get(), request, false);
  } catch (const EFDDBEngineException& e) {
    if (!Connected()) throw;
    RunControl(QString("ROLLBACK TO SAVEPOINT %1").arg(kInternalSavepoint));
    RunControl(QString("RELEASE SAVEPOINT %1").arg(kInternalSavepoint));
    if (fd::IsMissingCursorError(e.Message())) return nullptr;
    throw;
  }
  RunControl(QString("RELEASE SAVEPOINT %1").arg(kInternalSavepoint));
  return res;
}

fd::PgResultPtr TFDConnection::RunOnSideConnection(const Request& request) {
  fd::PgConnPtr side = Connect();
  PQsetNoticeReceiver(side.get(), &TFDConnection::NoticeReceiver, this);
  if (PQsetClientEncoding(side.get(), codec_->Name().toUtf8().constData()) != 0)
    throw EDatabaseError(LibpqText(PQerrorMessage(side.get())));
  // Unqualified names must resolve as they would on the main connection.
  if (PQtransactionStatus(conn_.get()) == PQTRANS_INTRANS) {
    fd::PgResultPtr path = RunControl("SELECT pg_catalog.current_setting('search_path')");
    if (path && PQntuples(path.get()) == 1) {
      const char* value = PQgetvalue(path.get(), 0, 0);
      fd::PgResultPtr set(PQexecParams(side.get(),
                                       "SELECT pg_catalog.set_config('search_path', $1, false)", 1,
                                       nullptr, &value, nullptr, nullptr, 0));
      if (PQresultStatus(set.get()) != PGRES_TUPLES_OK)
        throw EDatabaseError(LibpqText(PQerrorMessage(side.get())));
    }
  }
  fd::PgCancelPtr sideCancel(PQgetCancel(side.get()));
  SetActiveCancel(sideCancel.get());
  fd::PgResultPtr res;
  try {
    res = RunOn(side.get(), request, false);
  } catch (...) {
    SetActiveCancel(cancel_.get());
    throw;
  }
  SetActiveCancel(cancel_.get());
  return res;
}

// The one place that picks the protocol. A statement the program composed always goes through
// the extended protocol, which refuses a second statement in its text, so a value pasted into
// it cannot start one. Only a script the user runs without parameters goes through the simple
// protocol.
bool TFDConnection::Extended(const Request& request) {
  return HasParameters(request) || !request.script;
}

bool TFDConnection::HasParameters(const Request& request) {
  return request.scanned && !request.scanned->names.isEmpty();
}

QByteArray TFDConnection::EncodedText(const Request& request) const {
  const QByteArray text =
      codec_->Encode(HasParameters(request) ? request.scanned->text : request.sql);
  if (text.contains('\0'))
    throw EDatabaseError(
        "SQL 文に文字コード 0 (NUL) の文字が含まれているため、サーバーに送信できません。");
  for (const auto& v : request.values)
    if (v && v->contains('\0'))
      throw EDatabaseError(
          "値に文字コード 0 (NUL) の文字が含まれているため、サーバーに送信できません。");
  return text;
}

int TFDConnection::Send(PGconn* conn, const Request& request, const QByteArray& text) {
  ++sent_;
  if (!Extended(request)) return PQsendQuery(conn, text.constData());
  std::vector<const char*> ptrs;
  ptrs.reserve(request.values.size());
  for (const auto& v : request.values) ptrs.push_back(v ? v->constData() : nullptr);
  return PQsendQueryParams(conn, text.constData(), int(ptrs.size()), nullptr, ptrs.data(), nullptr,
                           nullptr, 0);
}

EFDDBEngineException TFDConnection::StatementError(PGconn* conn, const PGresult* error,
                                                   const QString& sql,
                                                   const fd::ScannedSql* scanned) const {
  auto d = fd::ErrorDetails(error, *codec_, LibpqText(PQerrorMessage(conn)));
  if (PQstatus(conn) == CONNECTION_BAD) {
    if (d.sqlState.isEmpty()) d.sqlState = "08006";
    if (d.severity == "ERROR" && !error) d.severity = "FATAL";
  }
  if (d.position > 0)
    d.position = scanned ? fd::MapServerPosition(*scanned, d.position)
                         : fd::CodePointToUtf16Position(sql, d.position);
  return EFDDBEngineException(d);
}

fd::PgResultPtr TFDConnection::RunOn(PGconn* conn, const Request& request, bool dropMissingCursor) {
  const bool parameters = HasParameters(request);
  const QByteArray text = EncodedText(request);

  fd::PgResultPtr last, error;
  bool copyRefused = false;
  const auto collect = [&] {
    while (PGresult* raw = PQgetResult(conn)) {
      fd::PgResultPtr r(raw);
      switch (PQresultStatus(raw)) {
        case PGRES_COPY_IN:
          // COPY ... FROM STDIN has no data source here; end it with an error.
          copyRefused = true;
          PQputCopyEnd(conn, "COPY FROM STDIN is not supported on this connection");
          break;
        case PGRES_COPY_OUT: {
          copyRefused = true;
          char* buffer = nullptr;
          while (PQgetCopyData(conn, &buffer, 0) > 0) PQfreemem(buffer);
          break;
        }
        case PGRES_FATAL_ERROR:
        case PGRES_NONFATAL_ERROR:
        case PGRES_BAD_RESPONSE:
          if (!error) error = std::move(r);
          break;
        default:
          last = std::move(r);
          break;
      }
      if (PQstatus(conn) == CONNECTION_BAD) break;
    }
  };

  int sent;
  if (request.describe) {
    // Parse into the unnamed statement, then ask for its result columns.
    ++sent_;
    sent = PQsendPrepare(conn, "", text.constData(), parameters ? int(request.values.size()) : 0,
                         nullptr);
    if (sent) collect();
    if (sent && !error && PQstatus(conn) != CONNECTION_BAD) {
      ++sent_;
      sent = PQsendDescribePrepared(conn, "");
      if (sent) collect();
    }
  } else {
    sent = Send(conn, request, text);
    if (sent) collect();
  }
  if (!sent || error) {
    EFDDBEngineException ex =
        StatementError(conn, error.get(), request.sql, parameters ? request.scanned : nullptr);
    AfterRun(conn);
    if (dropMissingCursor && fd::IsMissingCursorError(ex.Message())) return nullptr;
    throw ex;
  }
  AfterRun(conn);
  if (copyRefused)
    throw EDatabaseError(
        "COPY の STDIN / STDOUT はこの接続では使えません。"
        "サーバー上のファイルとの COPY を使ってください。");
  if (Extended(request) && last && PQresultStatus(last.get()) == PGRES_TUPLES_OK &&
      PQtransactionStatus(conn) == PQTRANS_INTRANS)
    ReleaseUnnamedPortal(conn);
  if (conn == conn_.get()) ++succeeded_;
  return last;
}

// A statement sent through the extended protocol leaves its portal open until the next one or
// the end of the transaction, and a portal that returned rows keeps its snapshot: inside a
// transaction that the user holds open, the server would count that snapshot as in use (VACUUM
// keeps dead rows, CREATE INDEX CONCURRENTLY of any session waits for it). An empty statement
// takes the portal's place.
void TFDConnection::ReleaseUnnamedPortal(PGconn* conn) {
  ++sent_;
  fd::PgResultPtr empty(PQexecParams(conn, "", 0, nullptr, nullptr, nullptr, nullptr, 0));
  AfterRun(conn);
}

// ---- streamed results ----

std::shared_ptr<fd::Stream> TFDConnection::StartStream(const Request& request, TDataSet* owner,
                                                       int columns) {
  CheckConnected();
  SettleStream();
  const bool parameters = HasParameters(request);
  const QByteArray text = EncodedText(request);
  auto stream = std::make_shared<fd::Stream>();
  stream->owner = owner;
  stream->sql = request.sql;
  if (parameters) stream->scanned = *request.scanned;
  stream->extended = Extended(request);
  stream->pending = fd::RowStore(columns);
  // The same savepoint as any statement of the user's transaction (RunGuarded).
  const bool usersTransaction =
      PQtransactionStatus(conn_.get()) == PQTRANS_INTRANS && levels_.empty();
  if (usersTransaction) {
    try {
      if (guardStanding_)
        RunControl({kReleaseGuard, kCreateGuard});
      else
        RunControl({kCreateGuard});
    } catch (...) {
      guardStanding_ = false;
      throw;
    }
    guardStanding_ = true;
    stream->guarded = true;
  }
  PGconn* conn = conn_.get();
  if (!Send(conn, request, text)) {
    EFDDBEngineException ex =
        StatementError(conn, nullptr, request.sql, parameters ? request.scanned : nullptr);
    AfterRun(conn);
    if (stream->guarded) RecoverGuard();
    throw ex;
  }
  // Without single-row mode the rows come in one result, which ReadStream takes as well.
  PQsetSingleRowMode(conn);
  stream->live = true;
  stream_ = stream;
  return stream;
}

bool TFDConnection::ReadStream(fd::Stream& stream, int maxRows, fd::RowStore& into) {
  if (!stream.live) {
    if (&into != &stream.pending) into.Take(stream.pending);
    if (stream.error) std::rethrow_exception(std::exchange(stream.error, nullptr));
    return true;
  }
  PGconn* conn = conn_.get();
  fd::PgResultPtr failure;
  for (int got = 0; got < maxRows;) {
    PGresult* raw = PQgetResult(conn);
    if (!raw) {
      FinishStream(stream, std::move(failure));
      return true;
    }
    fd::PgResultPtr r(raw);
    switch (PQresultStatus(raw)) {
      case PGRES_SINGLE_TUPLE:
        into.Append(raw);
        ++got;
        break;
      case PGRES_TUPLES_OK:
        // The end of the rows (or all of them, when single-row mode was refused).
        into.Append(raw);
        got += PQntuples(raw);
        stream.rowsAffected = std::atoi(PQcmdTuples(raw));
        break;
      case PGRES_FATAL_ERROR:
      case PGRES_NONFATAL_ERROR:
      case PGRES_BAD_RESPONSE:
        if (!failure) failure = std::move(r);
        break;
      default:
        break;
    }
    if (PQstatus(conn) == CONNECTION_BAD) {
      FinishStream(stream, std::move(failure));
      return true;
    }
    // Once failed, only the end of the statement is left to read.
    if (failure) got = 0;
  }
  return false;
}

// The stream's statement has ended (libpq has no more results for it): the connection is free.
void TFDConnection::FinishStream(fd::Stream& stream, fd::PgResultPtr failure) {
  PGconn* conn = conn_.get();
  stream.live = false;
  // The caller holds the stream as well; this keeps it alive here whatever the caller is.
  const std::shared_ptr<fd::Stream> keep = stream_.get() == &stream ? stream_ : nullptr;
  if (keep) stream_.reset();
  const bool bad = PQstatus(conn) == CONNECTION_BAD;
  if (failure || bad) {
    EFDDBEngineException ex = StatementError(conn, failure.get(), stream.sql,
                                             stream.scanned ? &*stream.scanned : nullptr);
    AfterRun(conn);
    if (stream.guarded) RecoverGuard();
    SyncLevels();
    throw ex;
  }
  AfterRun(conn);
  // As for any statement that returned rows: its portal goes (see ReleaseUnnamedPortal).
  if (stream.extended && PQtransactionStatus(conn) == PQTRANS_INTRANS) ReleaseUnnamedPortal(conn);
  ++succeeded_;
  SyncLevels();
}

void TFDConnection::EndStream(fd::Stream& stream) noexcept {
  stream.pending = fd::RowStore(stream.pending.Columns());
  stream.error = nullptr;
  if (!stream.live || stream_.get() != &stream) {
    stream.live = false;
    return;
  }
  PGconn* conn = conn_.get();
  fd::PgResultPtr failure;
  while (PGresult* raw = PQgetResult(conn)) {
    const ExecStatusType st = PQresultStatus(raw);
    if (!failure &&
        (st == PGRES_FATAL_ERROR || st == PGRES_NONFATAL_ERROR || st == PGRES_BAD_RESPONSE))
      failure.reset(raw);
    else
      PQclear(raw);
    if (PQstatus(conn) == CONNECTION_BAD) break;
  }
  try {
    FinishStream(stream, std::move(failure));
  } catch (...) {
    // Nobody reads these rows any more; the transaction is back at its savepoint.
  }
}

// Another statement needs the connection: the rest of a streamed result is read into its
// pending rows, and its data set takes them (and the error that ended it) on its own thread.
void TFDConnection::SettleStream() {
  if (!stream_) return;
  const std::shared_ptr<fd::Stream> stream = stream_;
  try {
    while (!ReadStream(*stream, std::numeric_limits<int>::max(), stream->pending)) {
    }
  } catch (...) {
    stream->error = std::current_exception();
  }
  if (stream->owner) stream->owner->RowsWaiting();
}

void TFDConnection::AfterRun(PGconn* conn) {
  if (conn != conn_.get()) return;
  if (PQstatus(conn) == CONNECTION_BAD) broken_ = true;
  const int encoding = PQclientEncoding(conn);
  if (encoding != clientEncoding_ && encoding >= 0) {
    clientEncoding_ = encoding;
    codec_ = PgCodec::ForEncoding(QString::fromLatin1(pg_encoding_to_char(encoding)));
  }
}

void TFDConnection::SetActiveCancel(PGcancel* cancel) {
  std::lock_guard lock(cancelMutex_);
  activeCancel_ = cancel;
}

void TFDConnection::AbortJob() {
  std::lock_guard lock(cancelMutex_);
  if (!activeCancel_) return;
  char message[256];
  PQcancel(activeCancel_, message, sizeof message);
}

void TFDConnection::NoticeReceiver(void* arg, const PGresult* res) {
  auto* self = static_cast<TFDConnection*>(arg);
  auto d = fd::ErrorDetails(res, *self->codec_, QString());
  std::lock_guard lock(self->noticeMutex_);
  self->notices_.append(d.severity + ": " + d.primary);
  // A procedure that raises notices in a long loop must not exhaust memory.
  constexpr int kMaxNotices = 10000;
  if (self->notices_.size() > kMaxNotices)
    self->notices_.erase(self->notices_.begin(), self->notices_.end() - kMaxNotices);
}

QStringList TFDConnection::Notices() const {
  std::lock_guard lock(noticeMutex_);
  return notices_;
}

QStringList TFDConnection::TakeNotices() {
  std::lock_guard lock(noticeMutex_);
  QStringList out;
  out.swap(notices_);
  return out;
}

void TFDConnection::ClearNotices() {
  std::lock_guard lock(noticeMutex_);
  notices_.clear();
}

void TFDConnection::RegisterDataSet(TDataSet* dataSet) {
  if (std::find(dataSets_.begin(), dataSets_.end(), dataSet) == dataSets_.end())
    dataSets_.push_back(dataSet);
}

void TFDConnection::UnregisterDataSet(TDataSet* dataSet) {
  dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), dataSet), dataSets_.end());
}

void TFDConnection::ResolveTypeKinds(std::vector<TFieldDef>& defs) {
  std::vector<unsigned> missing;
  for (const TFieldDef& d : defs) {
    if (fd::FieldTypeFor(d.typeOid, d.typeModifier).type != ftUnknown) continue;
    if (typeKinds_.count(d.typeOid)) continue;
    if (std::find(missing.begin(), missing.end(), d.typeOid) == missing.end())
      missing.push_back(d.typeOid);
  }
  if (!missing.empty() && Connected() && PQtransactionStatus(conn_.get()) != PQTRANS_INERROR) {
    // Walks domains down to their base type, keeping the first type modifier on the way.
    static const QString sql =
        "WITH RECURSIVE d(root, cur, typmod) AS ("
        " SELECT t.oid, t.oid, -1 FROM pg_catalog.pg_type t"
        " WHERE t.oid = ANY (:OIDS::pg_catalog.oid[])"
        " UNION ALL"
        " SELECT d.root, t.typbasetype, CASE WHEN d.typmod = -1 THEN t.typtypmod ELSE d.typmod END"
        " FROM d JOIN pg_catalog.pg_type t ON t.oid = d.cur WHERE t.typtype = 'd')"
        " SELECT d.root, d.cur, d.typmod, t.typcategory"
        " FROM d JOIN pg_catalog.pg_type t ON t.oid = d.cur WHERE t.typtype <> 'd'";
    const fd::ScannedSql scanned = fd::ScanParams(sql);
    QStringList oids;
    for (unsigned oid : missing) oids.append(QString::number(oid));
    Request r;
    r.sql = sql;
    r.scanned = &scanned;
    r.kind = skSelect;
    r.values.emplace_back(("{" + oids.join(',') + "}").toLatin1());
    try {
      // The failure of this look-up is passed over, so inside a transaction it runs under a
      // savepoint: it must not leave the transaction aborted behind the caller's back.
      const bool inLevel = !levels_.empty() && PQtransactionStatus(conn_.get()) == PQTRANS_INTRANS;
      fd::PgResultPtr res = inLevel ? RunProtected(r) : Execute(r);
      for (int i = 0; res && i < PQntuples(res.get()); ++i) {
        TypeKind k;
        const unsigned root = unsigned(std::strtoul(PQgetvalue(res.get(), i, 0), nullptr, 10));
        k.oid = unsigned(std::strtoul(PQgetvalue(res.get(), i, 1), nullptr, 10));
        k.modifier = std::atoi(PQgetvalue(res.get(), i, 2));
        switch (PQgetvalue(res.get(), i, 3)[0]) {
          case 'A':
            k.fallback = ftArray;
            break;
          case 'S':
            k.fallback = ftWideMemo;
            break;
          case 'E':
          case 'R':
          case 'C':
            k.fallback = ftWideString;
            break;
          default:
            break;
        }
        typeKinds_[root] = k;
      }
    } catch (const EDatabaseError&) {
      // The kinds stay unknown; such values still read as text.
    }
  }
  for (TFieldDef& d : defs) {
    auto it = typeKinds_.find(d.typeOid);
    if (it == typeKinds_.end()) continue;
    d.kindOid = it->second.oid;
    d.kindModifier = d.typeModifier >= 0 ? d.typeModifier : it->second.modifier;
    d.fallbackType = it->second.fallback;
  }
}
