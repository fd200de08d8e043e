// Sending statements and reading their answers: the protocol of each text, pipelines of
// several statements in one round trip, and the guard of the user's transaction.
#include "fdconnection.h"
#include "fdconnection_sql.h"
#include "fderrors.h"

#include <poll.h>

#include <cstdlib>
#include <cstring>

using fd::tx::IsError;
using fd::tx::LibpqText;

namespace {

// Every result of one statement (or of a script's statements), read to its end.
struct Collected {
  std::vector<fd::PgResultPtr> results;  // those that are no error, in order
  fd::PgResultPtr error;                 // the first error
  bool copyRefused = false;
};

template <class Next>
void Collect(PGconn* conn, Collected& c, const Next& next) {
  while (PGresult* raw = next()) {
    fd::PgResultPtr r(raw);
    switch (PQresultStatus(raw)) {
      case PGRES_COPY_IN:
        // COPY ... FROM STDIN has no data source here; end it with an error.
        c.copyRefused = true;
        PQputCopyEnd(conn, "COPY FROM STDIN is not supported on this connection");
        break;
      case PGRES_COPY_OUT: {
        c.copyRefused = true;
        // Read without blocking: the rows are waited for like any result.
        for (;;) {
          char* buffer = nullptr;
          const int n = PQgetCopyData(conn, &buffer, 1);
          if (n > 0) {
            PQfreemem(buffer);
          } else if (n == 0) {
            pollfd p{PQsocket(conn), POLLIN, 0};
            ::poll(&p, 1, 100);
            if (PQconsumeInput(conn) != 1) break;
          } else {
            break;
          }
        }
        break;
      }
      case PGRES_FATAL_ERROR:
      case PGRES_NONFATAL_ERROR:
      case PGRES_BAD_RESPONSE:
        if (!c.error) c.error = std::move(r);
        break;
      default:
        c.results.push_back(std::move(r));
        break;
    }
    if (PQstatus(conn) == CONNECTION_BAD) break;
  }
}

bool IsCopy(const QString& sql) {
  return fd::FirstKeyword(sql) == QLatin1String("COPY");
}

const char* const kCopyRefused =
    "COPY の STDIN / STDOUT はこの接続では使えません。"
    "サーバー上のファイルとの COPY を使ってください。";

const char* const kGuardLost =
    "この文の失敗だけを取り消すことはできませんでした（文の中で、文の前に置かれた保存点が"
    "解放されたか、それより前まで巻き戻されたため）。トランザクションはエラーで中断されたままです。"
    "ロールバックするか、ROLLBACK TO SAVEPOINT でご自分の保存点まで戻してください。";

// A COMMIT the server could not carry out has ended the transaction all the same.
const char* const kCommitRolledBack =
    "コミットできませんでした。トランザクションはロールバックされ、コミットしていなかった変更は"
    "失われました。";

// The settings whose shown value is already a list written as SQL (quoted names): they are set
// from it as it stands.
bool ListSetting(const QByteArray& name) {
  return name == "search_path" || name == "temp_tablespaces" ||
         name == "session_preload_libraries" || name == "local_preload_libraries";
}

}  // namespace

// ---- the protocol ----

// The one place that picks the protocol. A statement the program composed always goes through
// the extended protocol, which refuses a second statement in its text, so a value pasted into
// it cannot start one. Only a script the user runs without parameters goes through the simple
// protocol; its description, which must not run it, goes through the extended one as well.
bool TFDConnection::Extended(const Request& request) {
  return HasParameters(request) || !request.script || request.describe;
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
  BeforeSend(conn);
  ++sent_;
  return SendInPipeline(conn, request, text);
}

// Sends without waiting for anything first: inside a pipeline, whose start has waited.
int TFDConnection::SendInPipeline(PGconn* conn, const Request& request, const QByteArray& text) {
  if (!Extended(request)) return PQsendQuery(conn, text.constData());
  std::vector<const char*> ptrs;
  ptrs.reserve(request.values.size());
  for (const auto& v : request.values) ptrs.push_back(v ? v->constData() : nullptr);
  return PQsendQueryParams(conn, text.constData(), int(ptrs.size()), nullptr, ptrs.data(), nullptr,
                           nullptr, 0);
}

// Prefix: characters the layer sent in front of the caller's text, left out of the error's
// position. The error of a statement that found the connection lost says so first.
EFDDBEngineException TFDConnection::StatementError(PGconn* conn, const PGresult* error,
                                                   const QString& sql,
                                                   const fd::ScannedSql* scanned, int prefix) {
  auto d = fd::ErrorDetails(error, *codec_, LibpqText(PQerrorMessage(conn)));
  // The server's own message carries its SQLSTATE; a result libpq made up for a socket that
  // closed carries none.
  const bool serverSaid = error && !d.sqlState.isEmpty();
  // A FATAL of the server's is the last thing a session hears: its backend is gone. libpq learns
  // that only when it next reads the socket, which the end of a pipeline's first statement does
  // not wait for; the loss is the loss all the same, and is told as one.
  const bool serverEnded =
      serverSaid && (d.severity == QLatin1String("FATAL") || d.severity == QLatin1String("PANIC"));
  if (PQstatus(conn) == CONNECTION_BAD || serverEnded) {
    if (d.sqlState.isEmpty()) d.sqlState = "08006";
    if (d.severity == "ERROR" && !serverSaid) d.severity = "FATAL";
    if (conn == conn_.get()) {
      // What libpq said of the socket goes to the loss as libpq wrote it: its words are told
      // apart there, line by line.
      MarkLost(conn, serverSaid ? d.severity + ": " + d.primary : LibpqText(PQerrorMessage(conn)));
      // libpq's words about the socket are told in the program's words, or not at all when the
      // program closed the socket itself.
      if (!serverSaid) d.primary = fd::LossPrimary(lostServerText_);
      d.lead = lostLead_;
      lossReported_ = true;
    }
  }
  if (d.position > 0) {
    d.position = d.position > prefix ? d.position - prefix : 0;
    if (d.position > 0)
      d.position = scanned ? fd::MapServerPosition(*scanned, d.position)
                           : fd::CodePointToUtf16Position(sql, d.position);
    d.excerpt = fd::PositionExcerpt(sql, d.position);
  }
  // A cancel asked for while this statement ran (it is forgotten before the next one is sent):
  // the server's "canceling statement" is then the answer to it, not a time-out's.
  d.cancelled = d.sqlState == QLatin1String("57014") && cancelAskedAt_ != 0;
  return EFDDBEngineException(d);
}

// One request, alone, waiting for all of its results; a description is a pipeline of its two
// messages.
fd::PgResultPtr TFDConnection::RunOn(PGconn* conn, const Request& request, bool dropMissingCursor) {
  if (request.describe) {
    Outcome o = RunPipeline(conn, {Step{&request, {}}});
    if (o.failedStep >= 0)
      throw StatementError(conn, o.error.get(), request.sql,
                           HasParameters(request) ? request.scanned : nullptr);
    if (conn == conn_.get()) ++succeeded_;
    return std::move(o.results[0]);
  }
  std::vector<fd::PgResultPtr> results;
  try {
    results = RunAll(conn, request, request.sql, 0);
  } catch (const EFDDBEngineException& e) {
    if (dropMissingCursor && fd::IsMissingCursorError(e.Message())) return nullptr;
    throw;
  }
  return results.empty() ? nullptr : std::move(results.back());
}

// Sends Request (Sql is the caller's text in it, after Prefix characters the layer put in front)
// and gives every result of it that is no error, in order; the first error is raised.
std::vector<fd::PgResultPtr> TFDConnection::RunAll(PGconn* conn, const Request& request,
                                                   const QString& sql, int prefix) {
  const QByteArray text = EncodedText(request);
  ++roundTrips_;
  const int sent = Send(conn, request, text);
  Collected c;
  if (sent) Collect(conn, c, [&] { return NextResult(conn); });
  AfterRun(conn);
  if (!sent || c.error)
    throw StatementError(conn, c.error.get(), sql,
                         HasParameters(request) ? request.scanned : nullptr, prefix);
  if (c.copyRefused) throw EDatabaseError(kCopyRefused);
  if (conn == conn_.get()) ++succeeded_;
  return std::move(c.results);
}

// Sends the steps through the extended protocol one after the other and waits once for all of
// their answers: one round trip. After a failing step the server skips the rest (each reports
// itself aborted) up to the pipeline's end.
TFDConnection::Outcome TFDConnection::RunPipeline(PGconn* conn, const std::vector<Step>& steps) {
  // The texts first: a text that cannot be sent stops the pipeline before it starts.
  std::vector<QByteArray> texts;
  texts.reserve(steps.size());
  for (const Step& step : steps)
    texts.push_back(step.request ? EncodedText(*step.request) : step.fixed);

  Outcome o;
  o.results.resize(steps.size());
  BeforeSend(conn);
  if (PQenterPipelineMode(conn) != 1) throw EDatabaseError(LibpqText(PQerrorMessage(conn)));
  std::vector<int> commands;  // per step: the commands whose results end with a null
  bool sent = true;
  for (size_t i = 0; i < steps.size() && sent; ++i) {
    const Request* r = steps[i].request;
    if (r && r->describe) {
      sent_ += 2;
      sent = PQsendPrepare(conn, "", texts[i].constData(),
                           HasParameters(*r) ? int(r->values.size()) : 0, nullptr) == 1 &&
             PQsendDescribePrepared(conn, "") == 1;
      commands.push_back(2);
    } else if (r) {
      ++sent_;
      sent = SendInPipeline(conn, *r, texts[i]) == 1;
      commands.push_back(1);
    } else {
      ++sent_;
      sent = PQsendQueryParams(conn, texts[i].constData(), 0, nullptr, nullptr, nullptr, nullptr,
                               0) == 1;
      commands.push_back(1);
    }
  }
  sent = sent && PQpipelineSync(conn) == 1;
  ++roundTrips_;
  size_t step = 0;
  int ended = 0;  // commands of the current step whose results have ended
  while (sent) {
    PGresult* raw = NextResult(conn);
    if (!raw) {
      if (PQstatus(conn) == CONNECTION_BAD) break;
      if (step < commands.size() && ++ended >= commands[step]) {
        ++step;
        ended = 0;
      }
      continue;
    }
    fd::PgResultPtr r(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (status == PGRES_PIPELINE_SYNC) break;
    if (status == PGRES_PIPELINE_ABORTED) continue;
    if (IsError(status)) {
      if (o.failedStep < 0) {
        o.failedStep = int(std::min(step, steps.size() - 1));
        o.error = std::move(r);
      }
      continue;
    }
    if (step < steps.size()) o.results[step] = std::move(r);
  }
  o.connMessage = LibpqText(PQerrorMessage(conn));
  if (!sent && o.failedStep < 0) o.failedStep = int(std::min(step, steps.size() - 1));
  if (PQexitPipelineMode(conn) != 1 && conn == conn_.get()) broken_ = true;
  AfterRun(conn);
  return o;
}

// ---- the layer's own statements ----

// One statement of the layer's own (BEGIN, COMMIT, SAVEPOINT ...).
fd::PgResultPtr TFDConnection::RunControl(const QString& sql) {
  CheckConnected();
  Settle();
  Request r;
  r.sql = sql;
  fd::PgResultPtr res = RunOn(conn_.get(), r, false);
  SyncLevels();
  return res;
}

// Fixed statements of the layer's own (no parameters, no rows) in one round trip; the first
// failure is raised. They do not count as the caller's statements (SucceededStatements).
void TFDConnection::RunControl(std::initializer_list<QByteArray> statements) {
  std::vector<Step> steps;
  for (const QByteArray& sql : statements) steps.push_back(Step{nullptr, sql});
  Outcome o = RunPipeline(conn_.get(), steps);
  if (o.failedStep >= 0) throw StatementError(conn_.get(), o.error.get(), QString(), nullptr);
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

// ---- the guard ----

QByteArray TFDConnection::NewGuard() {
  return "tvx_stmt_" + QByteArray::number(++guards_);
}

// A statement of the open transaction under the guard: the savepoint, the statement and the
// savepoint's release go in one round trip, so the guard exists before the server parses the
// statement. When the statement fails, the transaction goes back to the guard and the error is
// raised. A text that may end the transaction or name savepoints gets no release in the
// pipeline: its command tag decides afterwards. A CLOSE whose cursor is gone is no failure (the
// layer drops that error). A text of the user's that holds one statement goes the same way; only
// a script of several goes through the simple protocol (RunGuardedScript).
fd::PgResultPtr TFDConnection::RunGuarded(const Request& request) {
  if (!Extended(request)) {
    if (!fd::IsSingleStatement(request.sql)) return RunGuardedScript(request);
    Request single = request;
    single.script = false;
    return RunGuarded(single);
  }
  PGconn* conn = conn_.get();
  const fd::ScannedSql* scanned = HasParameters(request) ? request.scanned : nullptr;
  const QByteArray guard = NewGuard();
  if (IsCopy(request.sql)) {
    // COPY takes no part in a pipeline: the savepoint goes first on its own.
    RunControl({fd::tx::CreateGuard(guard)});
    fd::PgResultPtr res;
    try {
      res = RunOn(conn, request, false);
    } catch (const EFDDBEngineException& e) {
      FailGuarded(e, guard);
    } catch (...) {
      // A COPY to the client is refused by the layer with the transaction intact.
      if (Connected() && PQtransactionStatus(conn) == PQTRANS_INTRANS) {
        try {
          RunControl({fd::tx::ReleaseGuard(guard)});
        } catch (...) {
        }
      }
      throw;
    }
    RunControl({fd::tx::ReleaseGuard(guard)});
    return res;
  }
  const bool control = !request.describe && fd::ControlsTransaction(request.sql);
  std::vector<Step> steps{Step{nullptr, fd::tx::CreateGuard(guard)}, Step{&request, {}}};
  if (!control) steps.push_back(Step{nullptr, fd::tx::ReleaseGuard(guard)});
  Outcome o = RunPipeline(conn, steps);
  if (o.failedStep >= 0) {
    const EFDDBEngineException ex = o.failedStep == 1
                                        ? StatementError(conn, o.error.get(), request.sql, scanned)
                                        : StatementError(conn, o.error.get(), QString(), nullptr);
    if (request.kind == skClose && fd::IsMissingCursorError(ex.Message()) &&
        RecoverGuard(guard) != Recovery::Lost)
      return nullptr;
    FailGuarded(ex, guard);
  }
  fd::PgResultPtr res = std::move(o.results[1]);
  if (control && Connected() && PQtransactionStatus(conn) == PQTRANS_INTRANS) {
    const char* tag = res ? PQcmdStatus(res.get()) : "";
    if (!fd::tx::EndsOrTakesOver(tag)) {
      RunControl({fd::tx::ReleaseGuard(guard)});
    } else if (qstrcmp(tag, "SAVEPOINT") == 0 && fd::IsSingleStatement(request.sql)) {
      // The guard stands below the user's new savepoint, where it would stay for the rest of
      // the transaction (and give every later write's subtransaction a parent to pay for): both
      // go, and the user's savepoint is made again, which nothing can have used yet.
      Outcome again =
          RunPipeline(conn, {Step{nullptr, fd::tx::ReleaseGuard(guard)}, Step{&request, {}}});
      if (again.failedStep >= 0)
        throw StatementError(conn, again.error.get(), request.sql, scanned);
      res = std::move(again.results[1]);
    }
  }
  ++succeeded_;
  return res;
}

// A script of several statements of the user's (simple protocol). The server parses the whole
// text before it runs any of it, so the guard goes first in a message of its own (a guard written
// into the text would not exist when the text is refused); its release is written behind the
// script, which so costs one more round trip only. A script that may end the transaction or name
// savepoints gets no release; its command tags decide afterwards.
fd::PgResultPtr TFDConnection::RunGuardedScript(const Request& request) {
  PGconn* conn = conn_.get();
  const bool control = fd::ControlsTransaction(request.sql);
  const QByteArray guard = NewGuard();
  RunControl({fd::tx::CreateGuard(guard)});
  Request wrapped = request;
  if (!control) wrapped.sql = request.sql + QLatin1String(fd::tx::ScriptGuardSuffix(guard));
  std::vector<fd::PgResultPtr> results;
  try {
    results = RunAll(conn, wrapped, request.sql, 0);
  } catch (const EFDDBEngineException& e) {
    if (request.kind == skClose && fd::IsMissingCursorError(e.Message()) &&
        RecoverGuard(guard) != Recovery::Lost)
      return nullptr;
    FailGuarded(e, guard);
  } catch (...) {
    RecoverGuard(guard);
    throw;
  }
  // The release's result (when written) comes last.
  const bool released =
      !control && !results.empty() && qstrcmp(PQcmdStatus(results.back().get()), "RELEASE") == 0;
  if (released) results.pop_back();
  if (!released && Connected() && PQtransactionStatus(conn) == PQTRANS_INTRANS) {
    bool tookOver = false;
    for (const auto& r : results)
      tookOver = tookOver || fd::tx::EndsOrTakesOver(PQcmdStatus(r.get()));
    if (!tookOver) RunControl({fd::tx::ReleaseGuard(guard)});
  }
  return results.empty() ? nullptr : std::move(results.back());
}

// After a guarded statement failed: a transaction it left failed goes back to the statement's
// own guard, which is released. When that guard is gone (the statement's text released a
// savepoint below it or rolled back past it), nothing is rolled back further: the transaction
// stays as the server has it, and the caller says so.
TFDConnection::Recovery TFDConnection::RecoverGuard(const QByteArray& guard) noexcept {
  if (!Connected() || PQtransactionStatus(conn_.get()) != PQTRANS_INERROR)
    return Recovery::NotNeeded;
  try {
    RunControl({fd::tx::RollbackGuard(guard), fd::tx::ReleaseGuard(guard)});
    return Recovery::Recovered;
  } catch (...) {
  }
  return Connected() && PQtransactionStatus(conn_.get()) == PQTRANS_INERROR ? Recovery::Lost
                                                                            : Recovery::NotNeeded;
}

void TFDConnection::FailGuarded(const EFDDBEngineException& error, const QByteArray& guard) {
  if (RecoverGuard(guard) == Recovery::Lost && error.Lead().isEmpty())
    throw error.WithLead(QString::fromUtf8(kGuardLost));
  throw error;
}

// A statement of an open transaction run without the guard. A portal that returned rows would
// keep its snapshot until the next statement: an empty statement takes its place in the same
// round trip.
fd::PgResultPtr TFDConnection::RunUnguarded(const Request& request) {
  PGconn* conn = conn_.get();
  if (!Extended(request) || request.describe || IsCopy(request.sql))
    return RunOn(conn, request, false);
  Outcome o = RunPipeline(conn, {Step{&request, {}}, Step{nullptr, ""}});
  if (o.failedStep >= 0)
    throw StatementError(conn, o.error.get(), request.sql,
                         HasParameters(request) ? request.scanned : nullptr);
  ++succeeded_;
  return std::move(o.results[0]);
}

// A statement that the server takes only at the top of the transaction, never under a
// savepoint: it runs as it is. When it fails in a fresh transaction, in which nothing had been
// done but settings, that transaction is rolled back and begun again as it was begun, so that it
// stays usable, and the settings made in it are made again.
fd::PgResultPtr TFDConnection::RunAtTop(const Request& request) {
  // The settings as they stand (SHOW takes no snapshot: the transaction stays fresh).
  fd::PgResultPtr before;
  if (fresh_) {
    try {
      before = SessionSettings();
    } catch (const EDatabaseError&) {
      // Nothing to make again then.
    }
  }
  try {
    return RunUnguarded(request);
  } catch (...) {
    if (fresh_ && Connected() && PQtransactionStatus(conn_.get()) == PQTRANS_INERROR) {
      try {
        Request begin;
        begin.sql = beginText_;
        begin.kind = skStartTransaction;
        RunPipeline(conn_.get(), {Step{nullptr, "ROLLBACK"}, Step{&begin, {}}});
        RestoreSettings(before);
      } catch (...) {
      }
    }
    throw;
  }
}

// Every setting of the session with its value, as SHOW ALL gives them.
fd::PgResultPtr TFDConnection::SessionSettings() {
  Request r;
  r.sql = QStringLiteral("SHOW ALL");
  r.kind = skSelect;
  return RunOn(conn_.get(), r, false);
}

// Sets again every setting whose value differs from Before (a transaction begun again lost the
// settings made in it). SET takes no snapshot, so the transaction stays fresh.
void TFDConnection::RestoreSettings(const fd::PgResultPtr& before) {
  if (!before) return;
  const fd::PgResultPtr now = SessionSettings();
  if (!now) return;
  std::unordered_map<std::string, std::string> current;
  for (int i = 0; i < PQntuples(now.get()); ++i)
    current[PQgetvalue(now.get(), i, 0)] = PQgetvalue(now.get(), i, 1);
  std::vector<QByteArray> sets;
  for (int i = 0; i < PQntuples(before.get()); ++i) {
    const QByteArray name = PQgetvalue(before.get(), i, 0);
    const QByteArray value = PQgetvalue(before.get(), i, 1);
    const auto it = current.find(name.toStdString());
    if (it == current.end() || it->second == value.toStdString()) continue;
    QByteArray quotedName;
    for (const QByteArray& part : name.split('.'))
      quotedName +=
          (quotedName.isEmpty() ? "" : ".") + fd::QuoteIdent(QString::fromUtf8(part)).toUtf8();
    QByteArray literal = value;
    literal.replace('\\', "\\\\").replace('\'', "''");
    sets.push_back("SET " + quotedName + " TO " +
                   (ListSetting(name) ? value : "E'" + literal + "'"));
  }
  std::vector<Step> steps;
  for (const QByteArray& set : sets) steps.push_back(Step{nullptr, set});
  if (!steps.empty()) RunPipeline(conn_.get(), steps);
}

// A statement inside a level of the program's own: the level's owner rolls it back when it
// fails, so it runs without the guard. A CLOSE runs under the guard, so that a cursor already
// gone does not fail the level.
fd::PgResultPtr TFDConnection::RunInLevel(const Request& request) {
  if (request.kind == skClose) return RunGuarded(request);
  return RunUnguarded(request);
}
