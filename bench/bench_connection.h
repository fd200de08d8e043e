// Shared pieces of the connection benches: the layer's connection made from a libpq conninfo,
// a plain libpq connection, and from the benches' kit the clock and the process's resident
// memory.
#pragma once

#include "benchkit.h"
#include "platform/db/db.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace bench {

using benchkit::Median;
using benchkit::Now;

// Resident memory of this process in KiB.
inline long ResidentKb() {
  return benchkit::StatusKb("VmRSS");
}

// The layer's connection to what Conninfo names (host, port, dbname, user, password).
inline std::unique_ptr<TFDConnection> LayerConnection(const std::string& conninfo) {
  auto conn = std::make_unique<TFDConnection>();
  PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), nullptr);
  if (!opts) {
    std::fprintf(stderr, "bad conninfo\n");
    std::exit(2);
  }
  for (PQconninfoOption* o = opts; o->keyword; ++o) {
    if (!o->val) continue;
    const std::string k = o->keyword;
    const QString v = QString::fromUtf8(o->val);
    if (k == "host") conn->Params.SetValues("Server", v);
    if (k == "port") conn->Params.SetValues("Port", v);
    if (k == "dbname") conn->Params.SetValues("Database", v);
    if (k == "user") conn->Params.SetValues("User_Name", v);
    if (k == "password") conn->Params.SetValues("Password", v);
  }
  PQconninfoFree(opts);
  conn->Open();
  return conn;
}

inline PGconn* LibpqConnection(const std::string& conninfo) {
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::fprintf(stderr, "libpq: %s", PQerrorMessage(conn));
    std::exit(2);
  }
  return conn;
}

inline std::string Conninfo(int argc, char** argv, const char* usage) {
  const char* env = std::getenv("TARVENIX_TEST_PG");
  const std::string conninfo = argc > 1 ? argv[1] : (env ? env : "");
  if (conninfo.empty()) {
    std::fprintf(stderr, "usage: %s %s   (conninfo defaults to $TARVENIX_TEST_PG)\n", argv[0],
                 usage);
    std::exit(2);
  }
  return conninfo;
}

}  // namespace bench
