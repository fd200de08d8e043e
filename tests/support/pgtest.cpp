#include "pgtest.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace tvxtest {

std::string serverConnInfo() {
  const char* v = std::getenv("TARVENIX_TEST_PG");
  return v ? std::string(v) : std::string();
}

void requireServer() {
  if (serverConnInfo().empty())
    FAIL() << "TARVENIX_TEST_PG is not set: database tests need the test server "
              "(run them through scripts/test.sh)";
}

namespace {

std::string conninfoWith(const std::vector<std::pair<std::string, std::string>>& overrides) {
  const std::string base = serverConnInfo();
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(base.c_str(), &err);
  if (!opts) {
    std::string msg = err ? err : "unparsable conninfo";
    PQfreemem(err);
    throw std::runtime_error("TARVENIX_TEST_PG: " + msg);
  }
  std::string out;
  auto quote = [](const std::string& v) {
    std::string q = "'";
    for (char c : v) {
      if (c == '\'' || c == '\\') q += '\\';
      q += c;
    }
    return q + "'";
  };
  for (PQconninfoOption* o = opts; o->keyword; ++o) {
    std::string value = o->val ? o->val : "";
    for (const auto& [k, v] : overrides)
      if (k == o->keyword && !v.empty()) value = v;
    if (!value.empty()) out += std::string(o->keyword) + "=" + quote(value) + " ";
  }
  PQconninfoFree(opts);
  return out;
}

}  // namespace

std::string connInfoFor(const std::string& dbname, const std::string& user,
                        const std::string& password) {
  return conninfoWith({{"dbname", dbname}, {"user", user}, {"password", password}});
}

ServerParams serverParams() {
  ServerParams p;
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(serverConnInfo().c_str(), &err);
  if (!opts) {
    PQfreemem(err);
    return p;
  }
  for (PQconninfoOption* o = opts; o->keyword; ++o) {
    const std::string k = o->keyword, v = o->val ? o->val : "";
    if (k == "host")
      p.host = v;
    else if (k == "port")
      p.port = v;
    else if (k == "user")
      p.user = v;
    else if (k == "password")
      p.password = v;
    else if (k == "dbname")
      p.dbname = v;
  }
  PQconninfoFree(opts);
  return p;
}

PgConn::PgConn(const std::string& conninfo) : PgConn(conninfo, false) {}

PgConn PgConn::shared(const std::string& conninfo) {
  return PgConn(conninfo, true);
}

PgConn::PgConn(const std::string& conninfo, bool shared)
    : conninfo_(conninfo), shared_(shared), conn_(nullptr, &PQfinish) {
  open();
}

void PgConn::open() const {
  // A shared session takes its time-out from the start-up packet, where resetting the session
  // after each use keeps it; a session of its own sets it, as a test may change it again.
  const std::string conninfo = shared_
                                   ? conninfo_ + " application_name='" + kSharedApplicationName +
                                         "' options='-c statement_timeout=60s'"
                                   : conninfo_;
  conn_.reset(PQconnectdb(conninfo.c_str()));
  if (PQstatus(conn_.get()) != CONNECTION_OK)
    throw std::runtime_error("test connection failed: " + std::string(PQerrorMessage(conn_.get())));
  if (!shared_) exec("SET statement_timeout = '60s'");
}

namespace {

bool succeeded(const PGresult* r, bool wantTuples) {
  const auto st = PQresultStatus(r);
  return st == PGRES_TUPLES_OK || (!wantTuples && st == PGRES_COMMAND_OK);
}

}  // namespace

PgConn::Result PgConn::run(const std::string& sql, bool wantTuples) const {
  Result r(PQexec(conn_.get(), sql.c_str()), &PQclear);
  if (!shared_) {
    if (!succeeded(r.get(), wantTuples)) throw std::runtime_error(PQerrorMessage(conn_.get()));
    return r;
  }
  // A backend ended by a test (or a restarted server) is found only by the next statement,
  // which never reached it: open a new session and run the statement there.
  if (!succeeded(r.get(), wantTuples) && PQstatus(conn_.get()) == CONNECTION_BAD) {
    open();
    r.reset(PQexec(conn_.get(), sql.c_str()));
  }
  const std::string error = succeeded(r.get(), wantTuples) ? "" : PQerrorMessage(conn_.get());
  if (PQstatus(conn_.get()) == CONNECTION_OK) {
    // Whatever the statements set, prepared or created for the session goes with it, so the
    // next use finds it as a fresh session; an open transaction is a misuse, as it would hold
    // its locks and snapshot into later uses.
    const bool inTransaction = PQtransactionStatus(conn_.get()) != PQTRANS_IDLE;
    if (inTransaction) PQclear(PQexec(conn_.get(), "ROLLBACK"));
    PQclear(PQexec(conn_.get(), "DISCARD ALL"));
    if (inTransaction)
      throw std::logic_error(
          "a shared test session runs autocommit statements only; a transaction needs a "
          "session of its own (connect())");
  }
  if (!error.empty()) throw std::runtime_error(error);
  return r;
}

void PgConn::exec(const std::string& sql) const {
  run(sql, false);
}

std::vector<std::string> PgConn::rows(const std::string& sql) const {
  const Result r = run(sql, true);
  std::vector<std::string> out;
  for (int i = 0; i < PQntuples(r.get()); ++i) {
    std::string row;
    for (int j = 0; j < PQnfields(r.get()); ++j) {
      if (j) row += "|";
      row += PQgetisnull(r.get(), i, j) ? "<NULL>" : PQgetvalue(r.get(), i, j);
    }
    out.push_back(row);
  }
  return out;
}

std::string PgConn::scalar(const std::string& sql) const {
  const Result r = run(sql, true);
  if (PQntuples(r.get()) == 0) return {};
  return PQgetisnull(r.get(), 0, 0) ? "<NULL>" : PQgetvalue(r.get(), 0, 0);
}

const PgConn& adminSession() {
  // Never destroyed: scratch databases that live until the process ends drop themselves
  // through it after every other static is gone.
  static const PgConn* const admin = new PgConn(PgConn::shared(serverConnInfo()));
  return *admin;
}

int serverVersionNum() {
  static const int version = [] {
    return std::stoi(adminSession().scalar("SHOW server_version_num"));
  }();
  return version;
}

int serverMajor() {
  return serverVersionNum() / 10000;
}

bool extensionAvailable(const std::string& name) {
  return adminSession().scalar("SELECT count(*) FROM pg_available_extensions WHERE name = '" +
                               name + "'") == "1";
}

bool libraryPreloaded(const std::string& name) {
  return adminSession().scalar("SELECT '" + name +
                               "' = ANY (string_to_array(replace(current_setting("
                               "'shared_preload_libraries'), ' ', ''), ','))::text") == "true";
}

void dropDatabase(const PgConn& admin, const std::string& name) {
  std::string ident = "\"", literal = "'";
  for (const char c : name) {
    ident += c == '"' ? std::string("\"\"") : std::string(1, c);
    literal += c == '\'' ? std::string("''") : std::string(1, c);
  }
  ident += '"';
  literal += '\'';
  if (serverVersionNum() >= 130000) {
    admin.exec("DROP DATABASE IF EXISTS " + ident + " WITH (FORCE)");
    return;
  }
  // Before 13 the sessions are ended first, and again while one more slips in between. A session
  // told to end takes its time to go on a busy machine: the drop is tried again until then, within
  // a bound that only a session that never goes meets.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    admin.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = " + literal +
               " AND pid <> pg_backend_pid()");
    try {
      admin.exec("DROP DATABASE IF EXISTS " + ident);
      return;
    } catch (const std::runtime_error&) {
      if (std::chrono::steady_clock::now() > deadline) throw;
      ::usleep(100 * 1000);
    }
  }
}

ScratchDatabase::ScratchDatabase(const std::string& prefix) {
  static std::atomic<int> counter{0};
  name_ = prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  const PgConn& admin = adminSession();
  dropDatabase(admin, name_);
  admin.exec("CREATE DATABASE \"" + name_ +
             "\" TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
}

ScratchDatabase::~ScratchDatabase() {
  try {
    session_.reset();
    dropDatabase(adminSession(), name_);
  } catch (...) {
    // The sandbox is thrown away after the run; a database left behind harms nobody.
  }
}

const PgConn& ScratchDatabase::session() const {
  if (!session_) session_ = std::make_unique<PgConn>(PgConn::shared(connInfo()));
  return *session_;
}

}  // namespace tvxtest
