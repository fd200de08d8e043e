// Results read on demand: the statement starts in single-row mode (under the guard of an open
// transaction, in one round trip), its rows are read as they are asked for, and a result that is
// left before its end has its statement cancelled on the server instead of being read; the rows
// that had arrived by then are kept. A result known to be small is read to its end instead.
#include "dataset.h"
#include "fdconnection.h"
#include "fdconnection_sql.h"

#include <poll.h>

#include <cstdlib>
#include <cstring>

using fd::tx::IsError;
using fd::tx::LibpqText;

namespace {

bool Cancelled(const PGresult* failure) {
  const char* state = failure ? PQresultErrorField(failure, PG_DIAG_SQLSTATE) : nullptr;
  return state && std::strcmp(state, "57014") == 0;
}

bool IsRows(ExecStatusType status) {
  return status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK;
}

// The most of a left result's rows that are kept from what had arrived (about what a socket
// holds).
constexpr qint64 kKeptBytes = 4 << 20;

// Keeps the rows of a result for the stream's reader; gives about the bytes they take.
qint64 Keep(fd::Stream& stream, PGresult* rows) {
  if (stream.kept.Columns() == 0 && stream.kept.Empty())
    stream.kept = fd::RowStore(PQnfields(rows));
  stream.kept.Append(rows);
  if (PQresultStatus(rows) == PGRES_TUPLES_OK) stream.rowsAffected = std::atoi(PQcmdTuples(rows));
  qint64 bytes = 0;
  for (int row = 0; row < PQntuples(rows); ++row)
    for (int column = 0; column < PQnfields(rows); ++column)
      bytes += PQgetlength(rows, row, column) + 8;
  return bytes;
}

}  // namespace

// The statement that sets Settings for the transaction it runs in, each name and value bound.
QByteArray TFDConnection::SettingsText(
    const std::vector<std::pair<QByteArray, QByteArray>>& settings) {
  QByteArray text = "SELECT ";
  for (std::size_t i = 0; i < settings.size(); ++i) {
    if (i > 0) text += ", ";
    text += "pg_catalog.set_config($" + QByteArray::number(int(2 * i + 1)) +
            "::pg_catalog.text, $" + QByteArray::number(int(2 * i + 2)) +
            "::pg_catalog.text, true)";
  }
  return text;
}

// Reads the rest of a pipeline up to its end (a statement's release of the guard, or the report
// that it was skipped) and leaves pipeline mode. Gives the first error on the way: the release
// failed (a cancel reached it), and the transaction with it.
fd::PgResultPtr TFDConnection::FinishPipeline(PGconn* conn) {
  fd::PgResultPtr error;
  for (;;) {
    PGresult* raw = NextResult(conn);
    if (!raw) {
      if (PQstatus(conn) == CONNECTION_BAD) break;
      continue;
    }
    const ExecStatusType status = PQresultStatus(raw);
    if (IsError(status) && !error)
      error.reset(raw);
    else
      PQclear(raw);
    if (status == PGRES_PIPELINE_SYNC) break;
  }
  PQexitPipelineMode(conn);
  return error;
}

std::shared_ptr<fd::Stream> TFDConnection::StartStream(const Request& request, TDataSet* owner) {
  const TUse use(*this);
  CheckConnected();
  Settle();
  SyncLevels();
  const bool opened = OpenUsersTransaction(request);
  try {
    std::shared_ptr<fd::Stream> stream = StartStreamIn(request, owner);
    stream->opened = opened;
    stream->openedIn = transactions_;
    return stream;
  } catch (...) {
    if (opened) EndOpenedTransaction(request);
    if (Connected() && PQtransactionStatus(conn_.get()) == PQTRANS_INTRANS) failedWork_ = true;
    throw;
  }
}

std::shared_ptr<fd::Stream> TFDConnection::StartStreamIn(const Request& request, TDataSet* owner) {
  // The text is one statement (the caller made sure): it goes through the extended protocol.
  Request single = request;
  single.script = false;
  const QByteArray text = EncodedText(single);
  auto stream = std::make_shared<fd::Stream>();
  stream->owner = owner;
  stream->sql = request.sql;
  if (HasParameters(request)) stream->scanned = *request.scanned;
  stream->extended = true;
  stream->rowLimit = owner ? owner->FetchOptions.RecsMax : 0;
  stream->catalogRead = request.catalogRead;
  stream->work = request.script || request.work;

  PGconn* conn = conn_.get();
  const PGTransactionStatusType status = PQtransactionStatus(conn);
  const bool atTop =
      status == PQTRANS_INTRANS && levels_.empty() && fd::RunsAtTransactionTop(request.sql);
  stream->guarded = status == PQTRANS_INTRANS && !atTop;
  if (status == PQTRANS_INTRANS) fresh_ = false;
  ++roundTrips_;
  // The statement's own settings need a transaction to be local to: the implicit one of a
  // pipeline, or the guard.
  const bool framed = !request.settings.empty() && (status == PQTRANS_IDLE || stream->guarded);
  if (stream->guarded || framed) {
    // The guard, the settings, the statement, the guard's release (after going back to it, which
    // takes the settings back) and the sync in one pipeline; the rows come between.
    if (stream->guarded) stream->guard = NewGuard();
    std::vector<QByteArray> before, after;
    if (stream->guarded) before.push_back(fd::tx::CreateGuard(stream->guard));
    if (framed) before.push_back(SettingsText(request.settings));
    if (stream->guarded && framed) after.push_back(fd::tx::RollbackGuard(stream->guard));
    if (stream->guarded) after.push_back(fd::tx::ReleaseGuard(stream->guard));
    std::vector<QByteArray> values;
    for (const auto& [name, value] : request.settings) {
      values.push_back(name);
      values.push_back(value);
    }
    std::vector<const char*> bound;
    for (const QByteArray& v : values) bound.push_back(v.constData());
    BeforeSend(conn);
    if (PQenterPipelineMode(conn) != 1) throw EDatabaseError(LibpqText(PQerrorMessage(conn)));
    stream->pipelined = true;
    sent_ += before.size() + 1 + after.size();
    bool sent = true;
    for (const QByteArray& text : before) {
      const bool settings = framed && &text == &before.back();
      sent = sent &&
             PQsendQueryParams(conn, text.constData(), settings ? int(bound.size()) : 0, nullptr,
                               settings ? bound.data() : nullptr, nullptr, nullptr, 0) == 1;
    }
    // The server sends what it has only at a sync or a flush: without the flush the results of
    // the statements before would wait behind the statement's own parse and plan, and a lock
    // another session holds on a catalog it reads would hold them there, where no bound of a
    // catalog read applies (it applies to the wait for the rows).
    sent = sent && PQsendFlushRequest(conn) == 1;
    sent = sent && SendInPipeline(conn, single, text) == 1;
    for (const QByteArray& text : after)
      sent = sent && PQsendQueryParams(conn, text.constData(), 0, nullptr, nullptr, nullptr,
                                       nullptr, 0) == 1;
    sent = sent && PQpipelineSync(conn) == 1;
    fd::PgResultPtr failure;
    // The results of what goes before the statement, waited for as its rows are: a catalog read
    // that hears nothing for its bound is cancelled (or its connection given up) and says so.
    const TReadBound readBound(*this, request);
    for (std::size_t i = 0; sent && i < before.size(); ++i) {
      while (PGresult* raw = NextResult(conn)) {
        if (IsError(PQresultStatus(raw)) && !failure)
          failure.reset(raw);
        else
          PQclear(raw);
      }
      if (PQstatus(conn) == CONNECTION_BAD) break;
    }
    const bool lost = PQstatus(conn) == CONNECTION_BAD;
    if (!sent || failure || lost) {
      EFDDBEngineException ex = StatementError(conn, failure.get(), QString(), nullptr);
      if (sent && !lost) FinishPipeline(conn);
      AfterRun(conn);
      if (readBound.Hit(ex)) ex = readBound.Told(ex);
      if (stream->guarded) FailGuarded(ex, stream->guard);
      throw ex;
    }
  } else if (!Send(conn, single, text)) {
    EFDDBEngineException ex =
        StatementError(conn, nullptr, request.sql, stream->scanned ? &*stream->scanned : nullptr);
    AfterRun(conn);
    throw ex;
  }
  // Without single-row mode the rows come in one result, which ReadStream takes as well.
  PQsetSingleRowMode(conn);
  streamStatus_ = status;
  stream->live = true;
  stream_ = stream;
  streamLive_ = true;
  return stream;
}

bool TFDConnection::ReadStream(fd::Stream& stream, int maxRows, fd::RowStore& into) {
  if (!stream.live || stream_.get() != &stream) {
    // Left (or read to its end for another statement): the rows kept then are handed over.
    if (!stream.kept.Empty()) {
      stream.rowsRead += stream.kept.Rows();
      into.Take(stream.kept);
    }
    return true;
  }
  const TUse use(*this);
  // A catalog read that is not described first waits for the server here, not in Execute: a
  // lock on a catalog or a silent network holds its first rows, and its bound applies to them.
  Request bounded;
  bounded.catalogRead = stream.catalogRead;
  const TReadBound bound(*this, bounded);
  try {
    return ReadStreamRows(stream, maxRows, into);
  } catch (const EFDDBEngineException& e) {
    if (!bound.Hit(e)) throw;
    throw bound.Told(e);
  }
}

bool TFDConnection::ReadStreamRows(fd::Stream& stream, int maxRows, fd::RowStore& into) {
  PGconn* conn = conn_.get();
  fd::PgResultPtr failure;
  for (int got = 0; got < maxRows;) {
    PGresult* raw = NextResult(conn);
    if (!raw) {
      FinishStream(stream, std::move(failure));
      return true;
    }
    fd::PgResultPtr r(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (IsRows(status)) {
      if (!stream.shape) stream.shape.reset(PQcopyResult(raw, PG_COPYRES_ATTRS));
      // A reader that did not know the columns before the first rows takes them from these.
      if (into.Columns() == 0 && into.Empty()) into = fd::RowStore(PQnfields(raw));
    }
    switch (status) {
      case PGRES_SINGLE_TUPLE:
        into.Append(raw);
        ++got;
        ++stream.rowsRead;
        break;
      case PGRES_TUPLES_OK:
        // The end of the rows (or all of them, when single-row mode was refused).
        into.Append(raw);
        got += PQntuples(raw);
        stream.rowsRead += PQntuples(raw);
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
// A statement that succeeded while the release of its guard failed (a cancel that reached the
// release) has not succeeded: the transaction goes back to the guard, and the error is raised.
void TFDConnection::FinishStream(fd::Stream& stream, fd::PgResultPtr failure) {
  PGconn* conn = conn_.get();
  stream.live = false;
  streamLive_ = false;
  // The caller holds the stream as well; this keeps it alive here whatever the caller is.
  const std::shared_ptr<fd::Stream> keep = stream_.get() == &stream ? stream_ : nullptr;
  if (keep) stream_.reset();
  fd::PgResultPtr released;
  if (stream.pipelined && PQstatus(conn) != CONNECTION_BAD) released = FinishPipeline(conn);
  if (!failure && released) failure = std::move(released);
  const bool bad = PQstatus(conn) == CONNECTION_BAD;
  if (failure || bad || (stream.guarded && PQtransactionStatus(conn) == PQTRANS_INERROR)) {
    // A cancel (Esc, AbortJob, a time-out) ends the reading as a leave does: what the statement
    // did is rolled back with it. The server's words stay for the reader, except for the cancel
    // the program asked for itself, which says nothing the user does not know.
    const bool cancelled = Cancelled(failure.get());
    stream.end = cancelled ? fd::StreamEnd::Cancelled : fd::StreamEnd::Failed;
    if (failure && !(cancelled && cancelAskedAt_ != 0)) {
      const auto d = fd::ErrorDetails(failure.get(), *codec_, QString());
      stream.failure = d.severity + ": " + d.primary;
    }
    const EFDDBEngineException ex = StatementError(conn, failure.get(), stream.sql,
                                                   stream.scanned ? &*stream.scanned : nullptr);
    AfterRun(conn);
    SyncLevels();
    // A statement that began the user's transaction and failed on its own leaves none (nothing
    // else has run in it: any other statement would have left this one first).
    if (stream.opened && transactions_ == stream.openedIn) {
      Request request;
      request.sql = stream.sql;
      EndOpenedTransaction(request);
      throw ex;
    }
    if (stream.guarded) {
      failedWork_ = true;
      FailGuarded(ex, stream.guard);
    }
    throw ex;
  }
  AfterRun(conn);
  stream.end = fd::StreamEnd::Complete;
  ++succeeded_;
  NoteStreamWork(stream);
  // A statement at the top of the transaction (no guard whose release replaced its portal):
  // the portal that returned the rows would keep its snapshot.
  if (!stream.guarded && PQtransactionStatus(conn) == PQTRANS_INTRANS) RunControl({""});
  SyncLevels();
}

// Leaving is refused to nobody: while another thread uses the connection (or this one waits on
// it with events running), the stream is left to the next statement's settling, and its owner no
// longer hears of it.
void TFDConnection::EndStream(fd::Stream& stream) noexcept {
  if (!stream.live || stream_.get() != &stream) {
    stream.live = false;
    return;
  }
  try {
    const TUse use(*this);
    LeaveStream(stream);
  } catch (const EDatabaseError&) {
    stream.owner = nullptr;
  }
}

// Leaves a stream before its end. The rows that have arrived are kept for the reader; when the
// statement has not ended by then it is cancelled on the server, and what still arrives is
// dropped. The cancel goes on a thread of its own and is waited for only before the next
// statement, so leaving is quick; the drain is bounded like every wait.
void TFDConnection::LeaveStream(fd::Stream& stream) noexcept {
  if (!stream.live || stream_.get() != &stream) {
    stream.live = false;
    return;
  }
  PGconn* conn = conn_.get();
  const std::shared_ptr<fd::Stream> keep = stream_;
  fd::PgResultPtr failure;
  qint64 keptBytes = 0;
  bool dropped = false;
  const auto take = [&](PGresult* raw, bool keepRows) {
    fd::PgResultPtr r(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (IsError(status)) {
      if (!failure) failure = std::move(r);
    } else if (keepRows && IsRows(status)) {
      keptBytes += Keep(stream, raw);
    } else if (IsRows(status) && PQntuples(raw) > 0) {
      dropped = true;
    }
  };
  // What has arrived, in libpq's buffer or the socket's, without waiting for more: at most about
  // what a socket holds, since a statement that makes rows fast sends more as they are read.
  bool ended = false;
  for (bool more = true; more && !ended && keptBytes < kKeptBytes;) {
    if (PQconsumeInput(conn) != 1) break;
    while (!PQisBusy(conn)) {
      PGresult* raw = PQgetResult(conn);
      if (!raw) {
        ended = true;
        break;
      }
      take(raw, !failure);
    }
    pollfd p{PQsocket(conn), POLLIN, 0};
    more = ::poll(&p, 1, 0) > 0;
  }
  if (!ended && PQstatus(conn) != CONNECTION_BAD) {
    AskCancel();
    while (PGresult* raw = NextResult(conn)) {
      take(raw, false);
      if (PQstatus(conn) == CONNECTION_BAD) break;
    }
  }
  stream.live = false;
  streamLive_ = false;
  stream_.reset();
  fd::PgResultPtr released;
  if (stream.pipelined && PQstatus(conn) != CONNECTION_BAD) released = FinishPipeline(conn);
  AfterRun(conn);
  EndLeft(stream, std::move(failure), std::move(released), dropped);
}

// How a stream that was left (or read to its end for another statement) ended: complete when
// every row had arrived and was kept, cut when its statement completed but rows it sent were
// dropped, cancelled (by the leave, or by a time-out: what it did went with it), or failed on its
// own (its error is kept for the reader to show).
void TFDConnection::EndLeft(fd::Stream& stream, fd::PgResultPtr failure, fd::PgResultPtr released,
                            bool dropped) noexcept {
  PGconn* conn = conn_.get();
  const bool bad = PQstatus(conn) == CONNECTION_BAD;
  if (failure || bad) {
    stream.end = fd::StreamEnd::Cancelled;
    if (failure && !Cancelled(failure.get()) && !bad) {
      const auto d = fd::ErrorDetails(failure.get(), *codec_, QString());
      stream.end = fd::StreamEnd::Failed;
      stream.failure = fd::ErrorText(d);
    }
    if (stream.guarded) {
      failedWork_ = true;
      RecoverGuard(stream.guard);
    }
  } else if (released || (stream.guarded && PQtransactionStatus(conn) == PQTRANS_INERROR)) {
    // The statement completed, the release of its guard did not: its work goes back with it.
    stream.end = fd::StreamEnd::Cancelled;
    failedWork_ = true;
    RecoverGuard(stream.guard);
  } else {
    // Nothing of the result was dropped: the reader has all of it.
    stream.end = dropped ? fd::StreamEnd::Cut : fd::StreamEnd::Complete;
    ++succeeded_;
    NoteStreamWork(stream);
    if (!stream.guarded && Connected() && PQtransactionStatus(conn) == PQTRANS_INTRANS) {
      try {
        RunControl({""});
      } catch (...) {
      }
    }
  }
  SyncLevels();
  // The cancel of the leave was for this stream's statement only (its request, still on its
  // way, is waited for before the next statement all the same).
  const std::lock_guard lock(cancelMutex_);
  cancelAskedAt_ = 0;
}

// Reads the rest of a result whose statement returns few rows (the row limit of its page) into
// the stream, for the reader to take later: the connection is free, nothing of the result is
// lost. Should it return more than its limit after all, the rest is left as any result is.
void TFDConnection::ReadRest(fd::Stream& stream) noexcept {
  PGconn* conn = conn_.get();
  fd::PgResultPtr failure;
  bool ended = false;
  while (stream.kept.Rows() + stream.rowsRead <= stream.rowLimit) {
    PGresult* raw = NextResult(conn);
    if (!raw) {
      ended = true;
      break;
    }
    fd::PgResultPtr r(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (IsError(status)) {
      if (!failure) failure = std::move(r);
    } else if (IsRows(status) && !failure) {
      Keep(stream, raw);
    }
    if (PQstatus(conn) == CONNECTION_BAD) break;
  }
  if (!ended && !failure && PQstatus(conn) != CONNECTION_BAD) {
    LeaveStream(stream);
    return;
  }
  stream.live = false;
  streamLive_ = false;
  stream_.reset();
  fd::PgResultPtr released;
  if (stream.pipelined && PQstatus(conn) != CONNECTION_BAD) released = FinishPipeline(conn);
  AfterRun(conn);
  if (!failure && !released && PQstatus(conn) != CONNECTION_BAD &&
      !(stream.guarded && PQtransactionStatus(conn) == PQTRANS_INERROR)) {
    stream.end = fd::StreamEnd::Complete;
    ++succeeded_;
    NoteStreamWork(stream);
    if (!stream.guarded && PQtransactionStatus(conn) == PQTRANS_INTRANS) {
      try {
        RunControl({""});
      } catch (...) {
      }
    }
    SyncLevels();
    return;
  }
  EndLeft(stream, std::move(failure), std::move(released), false);
}

// A statement of the user's that ended well inside the user's transaction may have written there
// (a query that calls a routine).
void TFDConnection::NoteStreamWork(const fd::Stream& stream) {
  if (stream.work && stream.guarded && levels_.empty() && Connected() &&
      PQtransactionStatus(conn_.get()) == PQTRANS_INTRANS)
    keptWork_ = true;
}
