#include "fdconnection.h"

#include "conninfo.h"
#include "dataset.h"
#include "fderrors.h"
#include "logonfailure.h"

#include "fdconnection_sql.h"
#include "platform/ui/escape.h"
#include "platform/ui/jobs.h"
#include "sqlscan.h"

#include <QRegularExpression>

#include <algorithm>
#include <chrono>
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

using fd::tx::LibpqText;

namespace {

const char* const kTransactionEnded =
    "コミットできませんでした。トランザクションはロールバックされ、コミットしていなかった変更は"
    "失われました。";

// The operating system's own watch over the connection: a peer that stopped answering (a network
// that went silent, a server machine that went away) is noticed within a minute instead of the
// system's two hours. A connection that sends and gets no acknowledgement is ended after 30
// seconds; an idle one is probed after 15 seconds, every 5 seconds, three times.
void AddNetworkTimeouts(const std::function<void(const char*, const QString&)>& add) {
  add("keepalives", "1");
  add("keepalives_idle", "15");
  add("keepalives_interval", "5");
  add("keepalives_count", "3");
  add("tcp_user_timeout", "30000");
}

}  // namespace

bool TFDConnection::Busy() const {
  if (HeldElsewhere()) return true;
  const std::thread::id user = user_;
  if (user == std::thread::id{}) return false;
  return user != std::this_thread::get_id() || eventWaits_ > 0;
}

bool TFDConnection::HeldElsewhere() const {
  if (!jobs::OnUserInterfaceThread()) return false;
  const quint64 me = jobs::CurrentId();
  if (useDepth_ > 0 && user_.load() == std::this_thread::get_id() && useJob_ != me) return true;
  // A holder that does not wait runs the event loop the code that asks runs in (a dialog it
  // shows): that code is part of its work.
  return holderJob_ != 0 && holderJob_ != me && jobs::Waiting(holderJob_);
}

// The first call of a job on the connection makes it the job's until the job ends; the
// connection's windows wait with the job from then on.
quint64 TFDConnection::CurrentJob() {
  return jobs::OnUserInterfaceThread() ? jobs::CurrentId() : 0;
}

void TFDConnection::Hold() {
  if (!jobs::OnUserInterfaceThread()) return;
  const quint64 job = jobs::CurrentId();
  if (job == 0 || holderJob_ == job) return;
  holderJob_ = job;
  if (WaitWindows) HoldForJob(WaitWindows());
}

void TFDConnection::CheckFree() const {
  if (Busy()) throw EConnectionBusy(fd::tx::kBusyRefusal);
}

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
  // The log-on's own parameters (fields, connection string, service, TLS), then the program's.
  fd::TConnectKeywords keywords = fd::LogonKeywords(Params);
  const auto add = [&](const char* key, const QString& value) { keywords.AddDefault(key, value); };
  add("application_name", Params.Values("ApplicationName"));
  const QString timeout = Params.Values("LoginTimeout");
  add("connect_timeout", timeout.isEmpty() ? QStringLiteral("15") : timeout);
  const QString charset = Params.Values("CharacterSet");
  add("client_encoding", charset.isEmpty() ? QStringLiteral("UTF8") : charset);
  AddNetworkTimeouts(add);
  // Date and time values are read back from their text; ISO output keeps that unambiguous
  // (the day/month order setting of the server stays as it is). So are the other values whose
  // text a database or a role may change: floating-point numbers in full (a negative
  // extra_float_digits rounds them, and every copy, script and edit would keep the rounded
  // value), binary strings as hex and intervals in the server's own style, as pg_dump reads
  // them. String literals are written
  // for standard_conforming_strings on, whatever the database or role sets. The search path is
  // the log-on schema, or the server's built-in "$user", public, never one that the database
  // or a role configured (ALTER DATABASE/ROLE ... SET search_path): that may put a schema of
  // someone else's functions and operators before pg_catalog, and the program's first
  // statements would call them as this user. With pg_catalog not named it is searched first.
  // The options of a connection string stay; these come after them and so take precedence.
  const QString schema = Params.Values("MetaDefSchema");
  const QString quoted =
      schema.isEmpty() ? QStringLiteral("\"$user\",public") : fd::QuoteIdent(schema);
  // The server splits the options at blanks; a backslash keeps the next character as it is.
  QString path;
  for (const QChar c : quoted) {
    if (c.isSpace() || c == u'\\') path += u'\\';
    path += c;
  }
  const std::optional<QByteArray> options = keywords.Value("options");
  keywords.Set("options",
               (options ? QString::fromUtf8(*options) + " " : QString()) +
                   "-c DateStyle=ISO -c IntervalStyle=postgres -c extra_float_digits=3"
                   " -c bytea_output=hex -c standard_conforming_strings=on -c search_path=" +
                   path);
  std::vector<const char*> k, v;
  for (const auto& [key, value] : keywords.Pairs) {
    k.push_back(key.constData());
    v.push_back(value.constData());
  }
  k.push_back(nullptr);
  v.push_back(nullptr);
  fd::PgConnPtr conn(PQconnectdbParams(k.data(), v.data(), 0));
  if (!conn) throw EDatabaseError("データベースに接続できません（メモリ不足）。");
  if (PQstatus(conn.get()) != CONNECTION_OK)
    throw EFDLogonError(LibpqText(PQerrorMessage(conn.get())));
  // Nothing the layer sends waits on the socket: the waits are its own, bounded and with Esc.
  PQsetnonblocking(conn.get(), 1);
  return conn;
}

fd::TSessionTarget TFDConnection::Target() const {
  if (!conn_) return {};
  const auto text = [](const char* value) { return QString::fromUtf8(value ? value : ""); };
  return {text(PQhost(conn_.get())), text(PQport(conn_.get())), text(PQdb(conn_.get())),
          text(PQuser(conn_.get()))};
}

fd::TSessionEncryption TFDConnection::Encryption() const {
  if (!conn_ || !PQsslInUse(conn_.get())) return {};
  const auto attribute = [&](const char* name) {
    const char* value = PQsslAttribute(conn_.get(), name);
    return QString::fromUtf8(value ? value : "");
  };
  return {true, attribute("protocol"), attribute("cipher"), attribute("key_bits").toInt(),
          fd::SessionSslMode(conn_.get())};
}

void TFDConnection::Open() {
  if (Connected()) return;
  if (conn_ || lost_) Close();
  fd::PgConnPtr conn = Connect();
  PQsetNoticeReceiver(conn.get(), &TFDConnection::NoticeReceiver, this);
  conn_ = std::move(conn);
  lost_ = false;
  lossReported_ = false;
  gaveUp_.clear();
  cancel_.reset(PQgetCancel(conn_.get()), fd::PGcancelDeleter());
  SetActiveCancel(cancel_);
  broken_ = false;
  levels_.clear();
  lostLevels_ = 0;
  fresh_ = false;
  pendingWork_ = false;
  keptWork_ = failedWork_ = topWork_ = false;
  knownStatus_ = PQTRANS_IDLE;
  clientEncoding_ = -1;
  AfterRun(conn_.get());
}

void TFDConnection::Close() {
  // A result still being read goes with the connection.
  if (stream_) {
    stream_->live = false;
    stream_->end = fd::StreamEnd::Cancelled;
  }
  stream_.reset();
  streamLive_ = false;
  const auto dataSets = dataSets_;
  for (TDataSet* ds : dataSets) ds->Close();
  SetActiveCancel(nullptr);
  // A cancel still on its way has nothing left to stop.
  cancelling_.Forget();
  cancelAskedAt_ = 0;
  cancel_.reset();
  conn_.reset();
  broken_ = false;
  // A connection that was lost stays lost (its message is what a later use raises) until it is
  // opened again.
  levels_.clear();
  lostLevels_ = 0;
  fresh_ = false;
  pendingWork_ = false;
  keptWork_ = failedWork_ = topWork_ = false;
  // The server ends whatever transaction the session had.
  TellTransaction(false);
}

int TFDConnection::ServerVersion() const {
  return conn_ ? PQserverVersion(conn_.get()) : 0;
}
int TFDConnection::BackendPID() const {
  return conn_ ? PQbackendPID(conn_.get()) : 0;
}

void TFDConnection::CheckConnected() {
  // What uses the connection after its loss is refused before anything is tried; the server's
  // text was told with the loss and is not repeated.
  if (lost_) throw EDatabaseError(StillLostText());
  if (!conn_) throw EDatabaseError("データベースに接続されていません。");
  if (broken_ || PQstatus(conn_.get()) != CONNECTION_OK) {
    MarkLost(conn_.get(), LibpqText(PQerrorMessage(conn_.get())));
    ThrowLost();
  }
}

// A later use of a lost connection: the loss was told when it was found; this says only which
// connection it is and what to do.
QString TFDConnection::StillLostText() const {
  QStringList lines{QStringLiteral("データベースとの接続が切れました。")};
  if (!Caption.isEmpty()) lines << QStringLiteral("接続: ") + Caption;
  lines << QStringLiteral("続けるには、もう一度ログオンしてください。");
  return lines.join(QLatin1Char('\n'));
}

// ---- the state ----

// While a result is read, libpq says only that a statement is active; what the transaction is
// underneath is what it was when the statement started, as a statement of the SELECT kind does
// not change it (a failure is rolled back to its guard).
PGTransactionStatusType TFDConnection::SettledStatus() const {
  if (!conn_) return PQTRANS_UNKNOWN;
  if (stream_ && stream_->live) return streamStatus_;
  return PQtransactionStatus(conn_.get());
}

bool TFDConnection::InTransaction() const {
  const PGTransactionStatusType s = SettledStatus();
  return s == PQTRANS_INTRANS || s == PQTRANS_INERROR;
}

bool TFDConnection::TransactionFailed() const {
  return SettledStatus() == PQTRANS_INERROR;
}

// Before anything is sent or decided: a result being read is left (its statement cancelled), so
// that the server's transaction status is the one to go by.
// A result known to be small (the row limit of its page) is read to its end instead.
void TFDConnection::Settle() {
  if (!stream_ || !stream_->live) return;
  const std::shared_ptr<fd::Stream> stream = stream_;
  if (stream->rowLimit > 0)
    ReadRest(*stream);
  else
    LeaveStream(*stream);
  if (stream->owner) stream->owner->ReadingCut();
}

// Levels of StartTransaction whose transaction has ended (a statement inside them committed or
// rolled it back) are forgotten; their Commit or Rollback then has nothing to do.
void TFDConnection::SyncLevels() {
  if (!conn_ || PQtransactionStatus(conn_.get()) != PQTRANS_IDLE) return;
  lostLevels_ += int(levels_.size());
  levels_.clear();
  fresh_ = false;
}

// ---- the user's transaction ----

// Whether Request is the user's work, which begins the user's transaction when automatic commit
// is off: a text of the user's or a statement run for him, or a statement of the program's that
// may change something. Reads of the program's own, and texts that begin or end a transaction
// themselves or that the server refuses inside one, are not.
bool TFDConnection::BeginsUsersWork(const Request& request) const {
  if (TxOptions.AutoCommit || request.describe || request.catalogRead) return false;
  switch (request.kind) {
    case skStartTransaction:
    case skCommit:
    case skRollback:
      return false;
    default:
      break;
  }
  // DISCARD acts on the session, and its ALL form only outside a transaction.
  if (fd::RefusedInTransactionBlock(request.sql) ||
      fd::FirstKeyword(request.sql) == QLatin1String("DISCARD"))
    return false;
  if (request.script || request.work) return true;
  return request.kind != skSelect && request.kind != skSet && request.kind != skClose;
}

// Begins the user's transaction for Request when none is open; true when it did.
bool TFDConnection::OpenUsersTransaction(const Request& request) {
  if (!BeginsUsersWork(request) || PQtransactionStatus(conn_.get()) != PQTRANS_IDLE) return false;
  RunControl(QStringLiteral("BEGIN"));
  fresh_ = true;
  beginText_ = QStringLiteral("BEGIN");
  return true;
}

// Request began the user's transaction and failed: what it did is taken back, and the
// transaction holds nothing else, so it ends; the connection is as it was before. A text that
// ends or begins transactions itself leaves the transaction as the server has it: it may be one
// of the text's own.
void TFDConnection::EndOpenedTransaction(const Request& request) noexcept {
  if (!Connected() || fd::ControlsTransaction(request.sql)) return;
  const PGTransactionStatusType status = PQtransactionStatus(conn_.get());
  if (status != PQTRANS_INTRANS && status != PQTRANS_INERROR) return;
  try {
    RunControl(QStringLiteral("ROLLBACK"));
  } catch (...) {
    // A connection lost now ends its transaction with it.
  }
}

// After Request succeeded: what it may have left in the open transaction. A query of the
// program's own, a setting, a cursor's close and a transaction's control write nothing; the
// program's statements inside a level count once the level is committed.
void TFDConnection::NoteWork(const Request& request, bool wasInTransaction) {
  if (!Connected() || PQtransactionStatus(conn_.get()) != PQTRANS_INTRANS) return;
  if (!wasInTransaction) {
    // The text began a transaction itself: what it did after its BEGIN is at the transaction's
    // top (a BEGIN alone did nothing).
    if (!fresh_) keptWork_ = topWork_ = true;
    return;
  }
  if (request.describe || request.catalogRead || !levels_.empty()) return;
  if (fd::ControlsTransaction(request.sql)) return;
  switch (request.kind) {
    case skSet:
    case skClose:
    case skStartTransaction:
    case skCommit:
    case skRollback:
      return;
    case skSelect:
      if (!request.script && !request.work) return;
      break;
    default:
      break;
  }
  keptWork_ = true;
}

// From server 16 on: the subtransactions the session's transaction still holds with an id of
// their own: those of statements that wrote and were released (a statement that failed was rolled
// back, and its subtransaction went with it), and the user's savepoints that wrote.
bool TFDConnection::SubtransactionsKeepWork() {
  Request clear;
  clear.sql = QStringLiteral("SELECT pg_catalog.pg_stat_clear_snapshot()");
  clear.kind = skSelect;
  ExecuteInUse(clear);
  Request r;
  r.sql = QStringLiteral(
      "SELECT s.subxact_count OPERATOR(pg_catalog.>) 0 OR s.subxact_overflowed"
      " FROM pg_catalog.pg_stat_get_backend_idset() AS b(id)"
      " CROSS JOIN LATERAL pg_catalog.pg_stat_get_backend_subxact(b.id) AS s"
      " WHERE pg_catalog.pg_stat_get_backend_pid(b.id) OPERATOR(pg_catalog.=)"
      " pg_catalog.pg_backend_pid()");
  r.kind = skSelect;
  const fd::PgResultPtr res = ExecuteInUse(r);
  // Not found: the server cannot tell, and the changes are asked about.
  return !res || PQntuples(res.get()) != 1 || qstrcmp(PQgetvalue(res.get(), 0, 0), "f") != 0;
}

void TFDConnection::TellTransaction(bool open) {
  if (toldOpen_.exchange(open) == open) return;
  if (open) ++transactions_;
  Q_EMIT TransactionChanged(open);
}

// Work of the transaction was rolled back: the data sets whose changes it held learn it first.
void TFDConnection::TellRolledBack() {
  const auto dataSets = dataSets_;
  for (TDataSet* ds : dataSets) ds->TransactionRolledBack(transactions_);
  Q_EMIT RolledBack();
}

bool TFDConnection::HoldsChanges() {
  if (lost_ || !conn_) return false;
  const TUse use(*this);
  CheckConnected();
  Settle();
  SyncLevels();
  const PGTransactionStatusType status = PQtransactionStatus(conn_.get());
  if (status == PQTRANS_INERROR) return true;
  // A transaction that has run nothing but its BEGIN, settings and savepoints has written nothing;
  // a statement asked now would take its snapshot, which its first query of its own must take.
  if (status != PQTRANS_INTRANS || fresh_) return false;
  const int version = PQserverVersion(conn_.get());
  if (version < 100000) return pendingWork_;
  Request r;
  r.sql = version >= 130000
              ? QStringLiteral("SELECT pg_catalog.pg_current_xact_id_if_assigned() IS NOT NULL")
              : QStringLiteral("SELECT pg_catalog.txid_current_if_assigned() IS NOT NULL");
  r.kind = skSelect;
  const fd::PgResultPtr res = ExecuteInUse(r);
  if (!res || PQntuples(res.get()) != 1 || qstrcmp(PQgetvalue(res.get(), 0, 0), "t") != 0)
    return false;
  // Nothing failed: the id came from work that stayed.
  if (!failedWork_) return true;
  // Only statements that were taken back may have written.
  if (!keptWork_) return false;
  if (topWork_ || version < 160000) return true;
  return SubtransactionsKeepWork();
}

void TFDConnection::StartTransaction() {
  const TUse use(*this);
  CheckConnected();
  Settle();
  SyncLevels();
  if (PQtransactionStatus(conn_.get()) == PQTRANS_IDLE) {
    levels_.clear();
    if (TxOptions.AutoCommit) {
      RunControl(QStringLiteral("BEGIN"));
      levels_.push_back(Level::Begin);
    } else {
      // The user's transaction begins with this work: the level is a savepoint inside it.
      const QByteArray savepoint = QByteArray("SAVEPOINT ") + fd::tx::kLevelPrefix + "1";
      RunControl({QByteArrayLiteral("BEGIN"), savepoint});
      levels_.push_back(Level::Opened);
    }
    fresh_ = true;
    beginText_ = QStringLiteral("BEGIN");
  } else {
    RunControl(QString("SAVEPOINT %1%2").arg(fd::tx::kLevelPrefix).arg(levels_.size() + 1));
    levels_.push_back(Level::Savepoint);
  }
}

void TFDConnection::Commit() {
  const TUse use(*this);
  CheckConnected();
  Settle();
  SyncLevels();
  if (levels_.empty() && lostLevels_ > 0) {
    --lostLevels_;
    return;
  }
  if (!InTransaction()) return;
  if (!levels_.empty() && levels_.back() != Level::Begin) {
    RunControl(QString("RELEASE SAVEPOINT %1%2").arg(fd::tx::kLevelPrefix).arg(levels_.size()));
    levels_.pop_back();
    // The work of the outermost level stays in the user's transaction.
    if (levels_.empty()) keptWork_ = true;
    return;
  }
  // The transaction itself: its level goes before the COMMIT, which ends it however it goes.
  levels_.clear();
  fd::PgResultPtr res;
  try {
    res = RunControl(QStringLiteral("COMMIT"));
  } catch (const EFDDBEngineException& e) {
    // A COMMIT the server could not carry out (a deferred check failed) has rolled back.
    if (!Connected() || PQtransactionStatus(conn_.get()) != PQTRANS_IDLE) throw;
    if (!e.Lead().isEmpty()) throw;
    throw e.WithLead(QString::fromUtf8(kTransactionEnded));
  }
  // The server answers COMMIT of a failed transaction by rolling it back; that is no success.
  if (res && qstrcmp(PQcmdStatus(res.get()), "ROLLBACK") == 0)
    throw EDatabaseError(
        "トランザクション内でエラーが発生していたため、コミットできずにロールバックされました。");
}

void TFDConnection::Rollback() {
  const TUse use(*this);
  CheckConnected();
  Settle();
  SyncLevels();
  if (levels_.empty() && lostLevels_ > 0) {
    --lostLevels_;
    return;
  }
  if (!InTransaction()) return;
  if (!levels_.empty() && levels_.back() == Level::Savepoint) {
    const QByteArray name =
        QString("%1%2").arg(fd::tx::kLevelPrefix).arg(levels_.size()).toLatin1();
    const QByteArray rollback = "ROLLBACK TO SAVEPOINT " + name;
    const QByteArray release = "RELEASE SAVEPOINT " + name;
    RunControl({rollback.constData(), release.constData()});
    levels_.pop_back();
    // What the level wrote may have given the transaction its id.
    failedWork_ = true;
    return;
  }
  // The transaction the level began, the user's one included: it holds nothing but the level.
  // Without a level it is the user's own transaction, whose changes the windows may show.
  const bool users = levels_.empty();
  levels_.clear();
  RunControl(QStringLiteral("ROLLBACK"));
  if (users) TellRolledBack();
}

// ---- running statements ----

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

fd::PgResultPtr TFDConnection::Execute(const Request& request) {
  const TUse use(*this);
  const TReadBound bound(*this, request);
  try {
    return ExecuteInUse(request);
  } catch (const EFDDBEngineException& e) {
    if (!bound.Hit(e)) throw;
    throw bound.Told(e);
  }
}

fd::PgResultPtr TFDConnection::ExecuteInUse(const Request& request) {
  CheckConnected();
  Settle();
  if (!request.script) KeepConformingStrings();
  SyncLevels();
  const bool opened = OpenUsersTransaction(request);
  const PGTransactionStatusType status = PQtransactionStatus(conn_.get());
  const bool inTransaction = status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
  fd::PgResultPtr res;
  try {
    if (inTransaction && !request.describe && fd::RefusedInTransactionBlock(request.sql)) {
      res = RunOnSideConnection(request);
    } else if (status == PQTRANS_INTRANS) {
      res = RunInTransaction(request);
    } else {
      // No transaction (the server runs the text in one of its own), or a failed one, which
      // takes nothing but its end.
      try {
        res = RunOn(conn_.get(), request, request.kind == skClose);
      } catch (...) {
        AfterUsersText(request, nullptr, inTransaction);
        throw;
      }
      AfterUsersText(request, res.get(), inTransaction);
    }
  } catch (...) {
    if (opened) EndOpenedTransaction(request);
    if (Connected() && PQtransactionStatus(conn_.get()) == PQTRANS_INTRANS) failedWork_ = true;
    throw;
  }
  SyncLevels();
  if (inTransaction && res && qstrcmp(PQcmdStatus(res.get()), "ROLLBACK") == 0) TellRolledBack();
  NoteWork(request, inTransaction);
  // Work the server rolls back should the connection be lost.
  if (InTransaction() && !request.describe && (request.script || request.kind != skSelect))
    pendingWork_ = true;
  // A COMMIT that the server answered by rolling back (the transaction had failed) is no
  // success, typed or not.
  if (request.kind == skCommit && res && qstrcmp(PQcmdStatus(res.get()), "ROLLBACK") == 0 &&
      fd::IsSingleStatement(request.sql))
    throw EDatabaseError(
        "トランザクション内でエラーが発生していたため、コミットできずにロールバックされました。");
  return res;
}

// A statement while a transaction is open and usable.
fd::PgResultPtr TFDConnection::RunInTransaction(const Request& request) {
  fd::PgResultPtr res;
  try {
    if (!levels_.empty()) {
      res = RunInLevel(request);
    } else if (!request.describe && fd::RunsAtTransactionTop(request.sql) &&
               (fresh_ || !fd::SetsTransaction(request.sql))) {
      res = RunAtTop(request);
    } else if (!request.describe && fd::MayBeRefusedInTransactionBlock(request.sql)) {
      // Refused for a partitioned table only: the server's refusal (it changed nothing, and the
      // guard took it back) sends it to the side connection.
      try {
        res = RunGuarded(request);
      } catch (const EFDDBEngineException& e) {
        if (e.SQLState() != QLatin1String("25001") ||
            PQtransactionStatus(conn_.get()) != PQTRANS_INTRANS)
          throw;
        return RunOnSideConnection(request);
      }
    } else {
      res = RunGuarded(request);
    }
  } catch (const EFDDBEngineException& e) {
    // A text whose failure ended the transaction (a COMMIT whose deferred check failed) has
    // rolled back what the transaction held.
    const bool ended = Connected() && PQtransactionStatus(conn_.get()) == PQTRANS_IDLE;
    AfterUsersText(request, nullptr, true);
    if (ended) TellRolledBack();
    if (ended && e.Lead().isEmpty()) throw e.WithLead(QString::fromUtf8(kTransactionEnded));
    throw;
  } catch (...) {
    AfterUsersText(request, nullptr, true);
    throw;
  }
  AfterUsersText(request, res.get(), true);
  return res;
}

// What a text of the caller's did to the transaction: whether the transaction is still fresh
// (nothing in it has taken a snapshot) is noted. A transaction it ended stays ended: the next one
// begins with the user's next work.
void TFDConnection::AfterUsersText(const Request& request, const PGresult* last,
                                   bool wasInTransaction) {
  if (!Connected()) return;
  const PGTransactionStatusType status = PQtransactionStatus(conn_.get());
  if (status == PQTRANS_IDLE) {
    SyncLevels();
    fresh_ = false;
    return;
  }
  if (status != PQTRANS_INTRANS) return;
  const bool snapshotFree = !request.describe && fd::TakesNoSnapshot(request.sql);
  if (!wasInTransaction) {
    // The text began the transaction; a BEGIN alone leaves it fresh.
    fresh_ = snapshotFree && fd::IsSingleStatement(request.sql) &&
             request.kind == skStartTransaction && !HasParameters(request);
    if (fresh_) beginText_ = request.sql;
  } else if (!snapshotFree) {
    fresh_ = false;
  }
}

void TFDConnection::AfterRun(PGconn* conn) {
  DrainNotifications(conn);
  if (conn != conn_.get()) return;
  if (PQstatus(conn) == CONNECTION_BAD) {
    MarkLost(conn, LibpqText(PQerrorMessage(conn)));
    return;
  }
  const PGTransactionStatusType status = PQtransactionStatus(conn);
  if (status != PQTRANS_ACTIVE && status != PQTRANS_UNKNOWN) {
    knownStatus_ = status;
    if (status == PQTRANS_IDLE) pendingWork_ = keptWork_ = failedWork_ = topWork_ = false;
    TellTransaction(status != PQTRANS_IDLE);
  }
  const int encoding = PQclientEncoding(conn);
  if (encoding != clientEncoding_ && encoding >= 0) {
    clientEncoding_ = encoding;
    codec_ = PgCodec::ForEncoding(QString::fromLatin1(pg_encoding_to_char(encoding)));
  }
}

void TFDConnection::SetActiveCancel(std::shared_ptr<PGcancel> cancel) {
  std::lock_guard lock(cancelMutex_);
  activeCancel_ = std::move(cancel);
}

// The request goes on a thread of its own (AskCancel): the caller, often the user-interface
// thread polling Esc, never waits for the server or the network.
void TFDConnection::AbortJob() {
  if (user_.load() == std::thread::id{} && !streamLive_) return;  // nothing runs
  AskCancel();
}

void TFDConnection::NoticeReceiver(void* arg, const PGresult* res) {
  auto* self = static_cast<TFDConnection*>(arg);
  auto d = fd::ErrorDetails(res, *self->codec_, QString());
  // The detail and the hint belong to the message (much of an older server's VACUUM VERBOSE
  // report is detail); where in a function it was raised does not.
  QString text = d.severity + ": " + d.primary;
  if (!d.detail.isEmpty()) text += QStringLiteral("\nDETAIL: ") + d.detail;
  if (!d.hint.isEmpty()) text += QStringLiteral("\nHINT: ") + d.hint;
  std::lock_guard lock(self->noticeMutex_);
  self->notices_.append(text);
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

void TFDConnection::ResolveTypeKinds(std::vector<TFieldDef>& defs, bool AskServer) {
  std::vector<unsigned> missing;
  for (const TFieldDef& d : defs) {
    if (fd::FieldTypeFor(d.typeOid, d.typeModifier).type != ftUnknown) continue;
    if (typeKinds_.count(d.typeOid)) continue;
    if (std::find(missing.begin(), missing.end(), d.typeOid) == missing.end())
      missing.push_back(d.typeOid);
  }
  if (AskServer && !missing.empty() && Connected() && !TransactionFailed()) {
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
      const TUse use(*this);
      // The failure of this look-up is passed over, so inside a level of the program it runs
      // under the guard as well: it must not leave the transaction aborted behind the caller's
      // back.
      Settle();
      const bool inLevel = !levels_.empty() && PQtransactionStatus(conn_.get()) == PQTRANS_INTRANS;
      fd::PgResultPtr res = inLevel ? RunGuarded(r) : Execute(r);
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
