// Results read on demand: the statement starts in single-row mode (under the guard of an open
// transaction, in one round trip), its rows are read as they are asked for, and a result that is
// left before its end has its statement cancelled on the server instead of being read.
#include "dataset.h"
#include "fdconnection.h"
#include "fdconnection_sql.h"

#include <cstdlib>
#include <cstring>

using fd::tx::IsError;
using fd::tx::LibpqText;

namespace {

// The statement stopped on a cancel (query_canceled).
bool StoppedByCancel(const PGresult* failure) {
  const char* state = failure ? PQresultErrorField(failure, PG_DIAG_SQLSTATE) : nullptr;
  return state && std::strcmp(state, "57014") == 0;
}

// Reads the rest of a pipeline up to its end (a statement's release of the guard, or the report
// that it was skipped) and leaves pipeline mode.
void FinishPipeline(PGconn* conn) {
  for (;;) {
    PGresult* raw = PQgetResult(conn);
    if (!raw) {
      if (PQstatus(conn) == CONNECTION_BAD) break;
      continue;
    }
    const ExecStatusType status = PQresultStatus(raw);
    PQclear(raw);
    if (status == PGRES_PIPELINE_SYNC) break;
  }
  PQexitPipelineMode(conn);
}

}  // namespace

std::shared_ptr<fd::Stream> TFDConnection::StartStream(const Request& request, TDataSet* owner) {
  CheckConnected();
  Settle();
  SyncLevels();
  // The text is one statement (the caller made sure): it goes through the extended protocol.
  Request single = request;
  single.script = false;
  const QByteArray text = EncodedText(single);
  auto stream = std::make_shared<fd::Stream>();
  stream->owner = owner;
  stream->sql = request.sql;
  if (HasParameters(request)) stream->scanned = *request.scanned;
  stream->extended = true;

  PGconn* conn = conn_.get();
  const PGTransactionStatusType status = PQtransactionStatus(conn);
  const bool atTop =
      status == PQTRANS_INTRANS && levels_.empty() && fd::RunsAtTransactionTop(request.sql);
  stream->guarded = status == PQTRANS_INTRANS && !atTop;
  if (status == PQTRANS_INTRANS) fresh_ = false;
  ++roundTrips_;
  if (stream->guarded) {
    // The guard, the statement and the guard's release in one pipeline; the rows come between.
    if (PQenterPipelineMode(conn) != 1) throw EDatabaseError(LibpqText(PQerrorMessage(conn)));
    stream->pipelined = true;
    sent_ += 2;
    bool sent = PQsendQueryParams(conn, fd::tx::kCreateGuard, 0, nullptr, nullptr, nullptr, nullptr,
                                  0) == 1 &&
                Send(conn, single, text) == 1 &&
                PQsendQueryParams(conn, fd::tx::kReleaseGuard, 0, nullptr, nullptr, nullptr,
                                  nullptr, 0) == 1 &&
                PQpipelineSync(conn) == 1;
    fd::PgResultPtr failure;
    if (sent) {
      while (PGresult* raw = PQgetResult(conn)) {
        if (IsError(PQresultStatus(raw)) && !failure)
          failure.reset(raw);
        else
          PQclear(raw);
      }
    }
    if (!sent || failure) {
      const EFDDBEngineException ex(
          fd::ErrorDetails(failure.get(), *codec_, LibpqText(PQerrorMessage(conn))));
      if (sent) FinishPipeline(conn);
      AfterRun(conn);
      RecoverGuard();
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
  return stream;
}

bool TFDConnection::ReadStream(fd::Stream& stream, int maxRows, fd::RowStore& into) {
  if (!stream.live || stream_.get() != &stream) return true;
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
void TFDConnection::FinishStream(fd::Stream& stream, fd::PgResultPtr failure) {
  PGconn* conn = conn_.get();
  stream.live = false;
  // The caller holds the stream as well; this keeps it alive here whatever the caller is.
  const std::shared_ptr<fd::Stream> keep = stream_.get() == &stream ? stream_ : nullptr;
  if (keep) stream_.reset();
  if (stream.pipelined) FinishPipeline(conn);
  if (failure || PQstatus(conn) == CONNECTION_BAD) {
    stream.end = fd::StreamEnd::Failed;
    EFDDBEngineException ex = StatementError(conn, failure.get(), stream.sql,
                                             stream.scanned ? &*stream.scanned : nullptr);
    AfterRun(conn);
    if (stream.guarded) RecoverGuard();
    SyncLevels();
    throw ex;
  }
  AfterRun(conn);
  stream.end = fd::StreamEnd::Complete;
  ++succeeded_;
  // A statement at the top of the transaction (no guard whose release replaced its portal):
  // the portal that returned the rows would keep its snapshot.
  if (!stream.guarded && PQtransactionStatus(conn) == PQTRANS_INTRANS) RunControl({""});
  SyncLevels();
}

void TFDConnection::EndStream(fd::Stream& stream) noexcept {
  LeaveStream(stream);
}

// Leaves a stream before its end. The rows that have arrived are dropped; when the statement has
// not ended by then it is cancelled on the server, and what still arrives is dropped too. Nothing
// of it is kept.
void TFDConnection::LeaveStream(fd::Stream& stream) noexcept {
  if (!stream.live || stream_.get() != &stream) {
    stream.live = false;
    return;
  }
  PGconn* conn = conn_.get();
  const std::shared_ptr<fd::Stream> keep = stream_;
  fd::PgResultPtr failure;
  const auto drop = [&](PGresult* raw) {
    if (!failure && IsError(PQresultStatus(raw)))
      failure.reset(raw);
    else
      PQclear(raw);
  };
  bool ended = false;
  if (PQconsumeInput(conn) == 1) {
    while (!PQisBusy(conn)) {
      PGresult* raw = PQgetResult(conn);
      if (!raw) {
        ended = true;
        break;
      }
      drop(raw);
    }
  }
  if (!ended && PQstatus(conn) != CONNECTION_BAD) {
    // The rows are dropped while the server takes the cancel: the statement stops well before
    // the server is done with the request.
    leaving_.Send(cancel_.get());
    while (PGresult* raw = PQgetResult(conn)) {
      drop(raw);
      if (PQstatus(conn) == CONNECTION_BAD) break;
    }
    // A statement that ended some other way (its last row, its own error) leaves the request
    // still to come: it must not reach the next statement.
    if (!StoppedByCancel(failure.get())) leaving_.Wait();
  }
  stream.live = false;
  stream_.reset();
  if (stream.pipelined) FinishPipeline(conn);
  AfterRun(conn);
  if (failure || PQstatus(conn) == CONNECTION_BAD) {
    // Cancelled (or failed on its own): what it did is rolled back with it.
    stream.end = fd::StreamEnd::Cancelled;
    if (stream.guarded) RecoverGuard();
  } else {
    stream.end = fd::StreamEnd::Cut;
    ++succeeded_;
    if (!stream.guarded && Connected() && PQtransactionStatus(conn) == PQTRANS_INTRANS) {
      try {
        RunControl({""});
      } catch (...) {
      }
    }
  }
  SyncLevels();
}
