#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

namespace tvxtest {

// The libpq connection string of the test server (TARVENIX_TEST_PG), or an empty text.
// Database tests call requireServer() first: a missing server fails the test, it is never skipped.
std::string serverConnInfo();
void requireServer();

// A conninfo for the same server with another database (and optionally another user/password).
std::string connInfoFor(const std::string& dbname, const std::string& user = {},
                        const std::string& password = {});

// The parts of the test server's conninfo, for code that takes them one by one.
struct ServerParams {
  std::string host, port, user, password, dbname;
};
ServerParams serverParams();

// The test server's version as server_version_num gives it (150014 for 15.14) and its major (15).
// Expectations that differ between majors are written per major against these.
int serverVersionNum();
int serverMajor();

// The extension can be created on the test server: its files are installed there (the Debian
// server has the PL/pgSQL debugger and hypopg, the other majors' builds do not). A library that
// must be preloaded (the debugger) also has to be in shared_preload_libraries.
bool extensionAvailable(const std::string& name);
bool libraryPreloaded(const std::string& name);

class PgConn;
// Drops the database Name (as it is, quoted here) with any sessions still on it, on every major:
// WITH (FORCE) came with PostgreSQL 13.
void dropDatabase(const PgConn& admin, const std::string& name);

// A raw libpq connection for preparing and inspecting fixtures, independent of the code under test.
class PgConn {
 public:
  // A session of the caller's own: what it sets, locks or begins stays until it ends.
  explicit PgConn(const std::string& conninfo);
  // A session shared by many one-shot uses (sharedSession() below): every use leaves it as a
  // fresh session would be, and a use that finds its backend gone reconnects and runs again.
  static PgConn shared(const std::string& conninfo);

  PGconn* get() const { return conn_.get(); }
  // Runs one or more statements; throws std::runtime_error with the server's message on failure.
  void exec(const std::string& sql) const;
  // The first column of the first row as text (empty when there is no row; "<NULL>" for NULL).
  std::string scalar(const std::string& sql) const;
  // Every row, columns joined by "|".
  std::vector<std::string> rows(const std::string& sql) const;

  // The application_name of the shared sessions, for tests that count a database's sessions.
  static constexpr const char* kSharedApplicationName = "tvxtest_shared";

 private:
  using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;
  PgConn(const std::string& conninfo, bool shared);
  void open() const;
  Result run(const std::string& sql, bool wantTuples) const;

  std::string conninfo_;
  bool shared_ = false;
  mutable std::unique_ptr<PGconn, void (*)(PGconn*)> conn_;
};

// The process's one shared session on the server's own database (the conninfo's), for creating
// and dropping databases and roles and other admin statements that need no session of their own.
const PgConn& adminSession();

// A database of its own for one test or suite, created from template0 and dropped (with any
// sessions still on it) when the object ends.
class ScratchDatabase {
 public:
  explicit ScratchDatabase(const std::string& prefix = "tvx");
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  const std::string& name() const { return name_; }
  std::string connInfo() const { return connInfoFor(name_); }
  // A new session of the caller's own, for what must outlive one statement: a lock, a
  // transaction, a SET, a session to end or to count.
  PgConn connect() const { return PgConn(connInfo()); }
  // The database's shared session for preparing and observing fixtures with autocommit
  // statements, opened on first use (its application_name is PgConn::kSharedApplicationName).
  const PgConn& session() const;
  // Closes the shared session, for a test that needs the database without sessions (it opens
  // again on its next use).
  void closeSession() const { session_.reset(); }

 private:
  std::string name_;
  mutable std::unique_ptr<PgConn> session_;
};

}  // namespace tvxtest
