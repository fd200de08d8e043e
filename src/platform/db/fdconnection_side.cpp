// Statements the server refuses inside a transaction block, while the user's transaction is
// open: they run on a short-lived connection of their own, acting with the session's role and
// search path. While one runs, the layer looks whether it waits for the user's own transaction
// (which would never end while the user waits for the statement) and says so; Esc cancels it.
#include "fdconnection.h"
#include "fdconnection_sql.h"
#include "fderrors.h"

#include <QElapsedTimer>

#include <poll.h>

#include <utility>

using fd::tx::LibpqText;

namespace {

// How often a side statement's waiting is checked on the server, after its first look.
constexpr int kWaitCheckMilliseconds = 400;

// Keeps the cancel target of AbortJob on the side connection while a statement runs there.
class TActiveCancel {
 public:
  TActiveCancel(std::function<void(std::shared_ptr<PGcancel>)> set, std::shared_ptr<PGcancel> side,
                std::shared_ptr<PGcancel> main)
      : set_(std::move(set)), main_(std::move(main)) {
    set_(std::move(side));
  }
  ~TActiveCancel() { set_(main_); }
  TActiveCancel(const TActiveCancel&) = delete;
  TActiveCancel& operator=(const TActiveCancel&) = delete;

 private:
  std::function<void(std::shared_ptr<PGcancel>)> set_;
  std::shared_ptr<PGcancel> main_;
};

// The settings of the session that are made by the side connection again: those the session set
// itself. Who the session acts as is made separately, and the transaction's own settings belong
// to the transaction.
const char* const kSessionSettingsSql =
    "SELECT name, setting FROM pg_catalog.pg_settings WHERE source = 'session'"
    " AND name NOT IN ('role', 'session_authorization', 'client_encoding',"
    " 'transaction_isolation', 'transaction_read_only', 'transaction_deferrable')"
    " ORDER BY name";

}  // namespace

fd::PgResultPtr TFDConnection::RunOnSideConnection(const Request& request) {
  if (PQtransactionStatus(conn_.get()) != PQTRANS_INTRANS)
    throw EDatabaseError(
        "トランザクションがエラーで中断されているため、この文は実行できません。"
        "ロールバックしてから実行してください。");
  fd::PgConnPtr side = OpenSideConnection();
  std::shared_ptr<PGcancel> sideCancel(PQgetCancel(side.get()), fd::PGcancelDeleter());
  return WaitOnSide(side.get(), sideCancel, request);
}

// A connection with the same parameters that acts as the session does now: the settings the
// session made (search path, lock and statement time-outs, default tablespace, ...), its session
// user (SET SESSION AUTHORIZATION) and its role (SET ROLE). When the side connection cannot take
// them, nothing runs and the user is told why.
fd::PgConnPtr TFDConnection::OpenSideConnection() {
  Request who;
  who.sql = QStringLiteral(
      "SELECT session_user, current_user, pg_catalog.current_setting('search_path')");
  who.kind = skSelect;
  fd::PgResultPtr facts = RunGuarded(who);
  Request settings;
  settings.sql = QString::fromLatin1(kSessionSettingsSql);
  settings.kind = skSelect;
  fd::PgResultPtr made = RunGuarded(settings);
  fresh_ = false;
  if (!facts || PQntuples(facts.get()) != 1 || !made)
    throw EDatabaseError("このセッションのロールを読み取れないため、文を実行できません。");
  const auto text = [&](const PGresult* r, int row, int column) {
    return codec_->Decode(PQgetvalue(r, row, column), PQgetlength(r, row, column));
  };
  const QString sessionUser = text(facts.get(), 0, 0), currentUser = text(facts.get(), 0, 1);
  const QByteArray searchPath(PQgetvalue(facts.get(), 0, 2), PQgetlength(facts.get(), 0, 2));

  fd::PgConnPtr side = Connect();
  PQsetNoticeReceiver(side.get(), &TFDConnection::NoticeReceiver, this);
  if (PQsetClientEncoding(side.get(), codec_->Name().toUtf8().constData()) != 0)
    throw EDatabaseError(LibpqText(PQerrorMessage(side.get())));

  // The settings first, made as the log-in role made them; then who the session acts as.
  static const fd::ScannedSql setConfig =
      fd::ScanParams(QStringLiteral("SELECT pg_catalog.set_config(:NAME, :VALUE, false)"));
  std::vector<Request> sets;
  std::vector<QString> what;
  for (int i = 0; i < PQntuples(made.get()); ++i) {
    Request r;
    r.sql = setConfig.text;
    r.scanned = &setConfig;
    r.kind = skSelect;
    r.values.emplace_back(QByteArray(PQgetvalue(made.get(), i, 0), PQgetlength(made.get(), i, 0)));
    r.values.emplace_back(QByteArray(PQgetvalue(made.get(), i, 1), PQgetlength(made.get(), i, 1)));
    sets.push_back(r);
    what.push_back(QStringLiteral("設定 %1").arg(text(made.get(), i, 0)));
  }
  const QString loginUser = codec_->Decode(PQuser(side.get()), int(qstrlen(PQuser(side.get()))));
  if (sessionUser != loginUser) {
    Request r;
    r.sql = QStringLiteral("SET SESSION AUTHORIZATION ") + fd::QuoteIdent(sessionUser);
    sets.push_back(r);
    what.push_back(QStringLiteral("ロール %1").arg(sessionUser));
  }
  if (currentUser != sessionUser) {
    Request r;
    r.sql = QStringLiteral("SET ROLE ") + fd::QuoteIdent(currentUser);
    sets.push_back(r);
    what.push_back(QStringLiteral("ロール %1").arg(currentUser));
  }
  // Unqualified names must resolve as they would on the main connection, whatever set the path.
  static const fd::ScannedSql setPath =
      fd::ScanParams(QStringLiteral("SELECT pg_catalog.set_config('search_path', :PATH, false)"));
  Request path;
  path.sql = setPath.text;
  path.scanned = &setPath;
  path.kind = skSelect;
  path.values.emplace_back(searchPath);
  sets.push_back(path);
  what.push_back(QStringLiteral("search_path"));
  std::vector<Step> steps;
  for (const Request& r : sets) steps.push_back(Step{&r, {}});
  Outcome o = RunPipeline(side.get(), steps);
  if (o.failedStep >= 0) {
    const auto d = fd::ErrorDetails(o.error.get(), *codec_, o.connMessage);
    throw EDatabaseError(
        QString("この文はトランザクションの外で、別の接続で実行する必要がありますが、その接続で"
                "このセッションと同じ%1にできないため、実行しませんでした。\n%2")
            .arg(what[size_t(o.failedStep)], fd::ErrorText(d)));
  }
  return side;
}

// Runs the request on the side connection and waits for it like any statement (Esc, the cancel's
// bound); when the statement waits for this session's own transaction, OnSideWait tells the user
// so.
fd::PgResultPtr TFDConnection::WaitOnSide(PGconn* side, std::shared_ptr<PGcancel> cancel,
                                          const Request& request) {
  const QByteArray text = EncodedText(request);
  const TActiveCancel active([this](std::shared_ptr<PGcancel> c) { SetActiveCancel(std::move(c)); },
                             std::move(cancel), cancel_);
  ++roundTrips_;
  if (!Send(side, request, text))
    throw StatementError(side, nullptr, request.sql,
                         HasParameters(request) ? request.scanned : nullptr);
  {
    // A cancel asked for before belongs to no statement of this side connection.
    const std::lock_guard lock(cancelMutex_);
    cancelAskedAt_ = 0;
  }

  const int sidePid = PQbackendPID(side);
  QElapsedTimer elapsed;
  elapsed.start();
  qint64 nextCheck = kWaitCheckMilliseconds;
  bool told = false;
  struct TToldEnd {
    TFDConnection* self;
    bool& told;
    ~TToldEnd() {
      if (told && self->OnSideWait) self->OnSideWait(QString());
    }
  } toldEnd{this, told};
  for (;;) {
    if (CancelOverdue()) {
      GiveUp(side, QString());
      break;
    }
    Pace();
    const int flushed = PQflush(side);
    if (flushed < 0 || PQstatus(side) == CONNECTION_BAD) break;
    if (flushed == 0 && !PQisBusy(side)) break;
    if (WaitSocket(side, flushed == 1, 40) && PQconsumeInput(side) != 1) break;
    if (cancelAskedAt_ == 0 && elapsed.elapsed() >= nextCheck) {
      nextCheck = elapsed.elapsed() + kWaitCheckMilliseconds;
      bool waits = false;
      try {
        waits = WaitsForThisSession(sidePid);
      } catch (const EDatabaseError&) {
        // The look is a courtesy; the statement goes on whatever it finds.
      }
      if (waits != told) {
        told = waits;
        if (OnSideWait)
          OnSideWait(waits ? QStringLiteral(
                                 "別の接続で実行中の文が、この接続のトランザクションの終了を"
                                 "待っています。コミットまたはロールバックするまで終わりません。"
                                 " [ESC]キーを押すと処理を中断")
                           : QString());
      }
    }
  }

  fd::PgResultPtr last, error;
  bool copyRefused = false;
  while (PGresult* raw = NextResult(side)) {
    fd::PgResultPtr r(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (status == PGRES_COPY_IN) {
      copyRefused = true;
      PQputCopyEnd(side, "COPY FROM STDIN is not supported on this connection");
      PQflush(side);
    } else if (fd::tx::IsError(status)) {
      if (!error) error = std::move(r);
    } else {
      last = std::move(r);
    }
    if (PQstatus(side) == CONNECTION_BAD) break;
  }
  DrainNotifications(side);
  if (error || PQstatus(side) == CONNECTION_BAD)
    throw StatementError(side, error.get(), request.sql,
                         HasParameters(request) ? request.scanned : nullptr);
  if (copyRefused)
    throw EDatabaseError(
        "COPY の STDIN / STDOUT はこの接続では使えません。"
        "サーバー上のファイルとの COPY を使ってください。");
  return last;
}

// Whether the side statement's backend waits for a lock this session's transaction holds.
bool TFDConnection::WaitsForThisSession(int sidePid) {
  static const fd::ScannedSql sql = fd::ScanParams(QStringLiteral(
      "SELECT pg_catalog.pg_backend_pid() = ANY (pg_catalog.pg_blocking_pids(:PID::integer))"));
  Request r;
  r.sql = sql.text;
  r.scanned = &sql;
  r.kind = skSelect;
  r.values.emplace_back(QByteArray::number(sidePid));
  fd::PgResultPtr res = RunGuarded(r);
  fresh_ = false;
  return res && PQntuples(res.get()) == 1 && qstrcmp(PQgetvalue(res.get(), 0, 0), "t") == 0;
}
