// Statements the server refuses inside a transaction block, while the user's transaction is
// open: they run on a short-lived connection of their own, acting with the session's role and
// search path. While one runs, the layer looks whether it waits for the user's own transaction
// (which would never end while the user waits for the statement) and says so; Esc cancels it.
#include "fdconnection.h"
#include "fdconnection_sql.h"
#include "fderrors.h"
#include "platform/ui/escape.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <poll.h>

#include <optional>

using fd::tx::LibpqText;

namespace {

// How often the side statement is looked at (Esc) and, after the first look, how often its
// waiting is checked on the server.
constexpr int kPollMilliseconds = 50;
constexpr int kWaitCheckMilliseconds = 400;

// Keeps the cancel target of AbortJob on the side connection while a statement runs there.
class TActiveCancel {
 public:
  TActiveCancel(std::function<void(PGcancel*)> set, PGcancel* side, PGcancel* main)
      : set_(std::move(set)), main_(main) {
    set_(side);
  }
  ~TActiveCancel() { set_(main_); }
  TActiveCancel(const TActiveCancel&) = delete;
  TActiveCancel& operator=(const TActiveCancel&) = delete;

 private:
  std::function<void(PGcancel*)> set_;
  PGcancel* main_;
};

}  // namespace

fd::PgResultPtr TFDConnection::RunOnSideConnection(const Request& request) {
  if (PQtransactionStatus(conn_.get()) != PQTRANS_INTRANS)
    throw EDatabaseError(
        "トランザクションがエラーで中断されているため、この文は実行できません。"
        "ロールバックしてから実行してください。");
  fd::PgConnPtr side = OpenSideConnection();
  fd::PgCancelPtr sideCancel(PQgetCancel(side.get()));
  return WaitOnSide(side.get(), sideCancel.get(), request);
}

// A connection with the same parameters that acts as the session does now: its session user
// (SET SESSION AUTHORIZATION), its role (SET ROLE) and its search path. When the side connection
// cannot take them, nothing runs and the user is told why.
fd::PgConnPtr TFDConnection::OpenSideConnection() {
  Request who;
  who.sql = QStringLiteral(
      "SELECT session_user, current_user, pg_catalog.current_setting('search_path')");
  who.kind = skSelect;
  fd::PgResultPtr facts = RunGuarded(who);
  fresh_ = false;
  if (!facts || PQntuples(facts.get()) != 1)
    throw EDatabaseError("このセッションのロールを読み取れないため、文を実行できません。");
  const auto text = [&](int column) {
    return codec_->Decode(PQgetvalue(facts.get(), 0, column), PQgetlength(facts.get(), 0, column));
  };
  const QString sessionUser = text(0), currentUser = text(1);
  const QByteArray searchPath(PQgetvalue(facts.get(), 0, 2), PQgetlength(facts.get(), 0, 2));

  fd::PgConnPtr side = Connect();
  PQsetNoticeReceiver(side.get(), &TFDConnection::NoticeReceiver, this);
  if (PQsetClientEncoding(side.get(), codec_->Name().toUtf8().constData()) != 0)
    throw EDatabaseError(LibpqText(PQerrorMessage(side.get())));

  std::vector<Request> sets;
  const QString loginUser = codec_->Decode(PQuser(side.get()), int(qstrlen(PQuser(side.get()))));
  if (sessionUser != loginUser) {
    Request r;
    r.sql = QStringLiteral("SET SESSION AUTHORIZATION ") + fd::QuoteIdent(sessionUser);
    sets.push_back(r);
  }
  if (currentUser != sessionUser) {
    Request r;
    r.sql = QStringLiteral("SET ROLE ") + fd::QuoteIdent(currentUser);
    sets.push_back(r);
  }
  // Unqualified names must resolve as they would on the main connection.
  static const fd::ScannedSql setPath =
      fd::ScanParams(QStringLiteral("SELECT pg_catalog.set_config('search_path', :PATH, false)"));
  Request path;
  path.sql = setPath.text;
  path.scanned = &setPath;
  path.kind = skSelect;
  path.values.emplace_back(searchPath);
  sets.push_back(path);
  std::vector<Step> steps;
  for (const Request& r : sets) steps.push_back(Step{&r, nullptr});
  Outcome o = RunPipeline(side.get(), steps);
  if (o.failedStep >= 0) {
    const auto d = fd::ErrorDetails(o.error.get(), *codec_, o.connMessage);
    throw EDatabaseError(
        QString("この文はトランザクションの外で、別の接続で実行する必要がありますが、その接続で"
                "このセッションのロール（%1）として実行できないため、実行しませんでした。\n%2: %3")
            .arg(currentUser, d.severity, d.primary));
  }
  return side;
}

// Runs the request on the side connection and waits for it without blocking the reading of
// Esc (on the user-interface thread); when the statement waits for this session's own
// transaction, OnSideWait tells the user so.
fd::PgResultPtr TFDConnection::WaitOnSide(PGconn* side, PGcancel* cancel, const Request& request) {
  const QByteArray text = EncodedText(request);
  const TActiveCancel active([this](PGcancel* c) { SetActiveCancel(c); }, cancel, cancel_.get());
  ++roundTrips_;
  if (!Send(side, request, text))
    throw StatementError(side, nullptr, request.sql,
                         HasParameters(request) ? request.scanned : nullptr);

  const QCoreApplication* app = QCoreApplication::instance();
  const bool uiThread = app && QThread::currentThread() == app->thread();
  std::optional<TEscapeScope> escape;
  if (uiThread) escape.emplace();
  const int sidePid = PQbackendPID(side);
  QElapsedTimer elapsed;
  elapsed.start();
  qint64 nextCheck = kWaitCheckMilliseconds;
  bool told = false, cancelled = false;
  struct TToldEnd {
    TFDConnection* self;
    bool& told;
    ~TToldEnd() {
      if (told && self->OnSideWait) self->OnSideWait(QString());
    }
  } toldEnd{this, told};
  for (;;) {
    if (PQconsumeInput(side) != 1 || !PQisBusy(side)) break;
    pollfd p{PQsocket(side), POLLIN, 0};
    ::poll(&p, 1, kPollMilliseconds);
    if (uiThread && !cancelled && IsEscapePressed()) {
      char message[256];
      PQcancel(cancel, message, sizeof message);
      cancelled = true;
    }
    if (!cancelled && elapsed.elapsed() >= nextCheck) {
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
  while (PGresult* raw = PQgetResult(side)) {
    fd::PgResultPtr r(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (status == PGRES_COPY_IN) {
      copyRefused = true;
      PQputCopyEnd(side, "COPY FROM STDIN is not supported on this connection");
    } else if (fd::tx::IsError(status)) {
      if (!error) error = std::move(r);
    } else {
      last = std::move(r);
    }
    if (PQstatus(side) == CONNECTION_BAD) break;
  }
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
