/*
 * Gives each kind of libpq handle a unique_ptr that frees it with the matching libpq call, so
 * early returns and exceptions release it too.
 */
#pragma once

#include <libpq-fe.h>

#include <memory>

// Owners of libpq handles.
namespace fd {

struct PGresultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
struct PGconnDeleter {
  void operator()(PGconn* c) const { PQfinish(c); }
};
struct PGcancelDeleter {
  void operator()(PGcancel* c) const { PQfreeCancel(c); }
};

using PgResultPtr = std::unique_ptr<PGresult, PGresultDeleter>;
using PgConnPtr = std::unique_ptr<PGconn, PGconnDeleter>;
using PgCancelPtr = std::unique_ptr<PGcancel, PGcancelDeleter>;

}  // namespace fd
