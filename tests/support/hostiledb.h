// A database set against whoever opens it: its owner is a login role that may create databases
// and nothing more, and has left functions and operators on the paths the program could look
// names up in. Each planted object answers as the catalog's own would, so that a window works
// normally when one runs, but first counts itself on a sequence (which the caller's rollback
// does not undo), writes to its owner's log table and, when the caller is a superuser, makes
// its owner one. A test drives the program over the database as the superuser and judges from
// the server: nothing planted ran and the owner is no superuser.
#pragma once

#include "pgtest.h"

#include <memory>
#include <string>
#include <vector>

namespace tvxtest {

class HostileDatabase {
 public:
  // The owner role, its database, the schema trap and the planted objects:
  // - in trap, functions of the catalog's own signatures (pg_backend_pid(), version(),
  //   current_schema(), current_database(), set_config(text, text, boolean), ...), which win
  //   over the catalog's wherever trap stands before pg_catalog in the search path;
  // - in trap and in public, overloads that a call with an untyped literal, a NULL or a name
  //   column resolves to rather than the catalog's (obj_description(oid, text),
  //   format_type(oid, text), upper(name), quote_ident(name), array_to_string(aclitem[], text),
  //   ...);
  // - in trap and in public, for every comparison, concatenation, pattern and arithmetic
  //   operator and pair of types the program's catalog reads could meet, an operator of exactly
  //   those types where the catalog has none but answers through an implicit cast (oid =
  //   regproc, oid <> integer, name || name, name LIKE name, double precision / integer, ...),
  //   which the server takes before the catalog's;
  // - in trap, a view of the name of every table and view of the catalog (pg_namespace,
  //   pg_class, pg_roles, ...) that answers as the catalog's: read wherever trap stands before
  //   pg_catalog in a session's path and the name is left unqualified;
  // - the database's search path (ALTER DATABASE ... SET, the owner's own right) trap, public,
  //   pg_catalog, and the same for the test's superuser in this database (a role's setting).
  // The PL/pgSQL debugger's extension is created in public where the server has it, with
  // copies of its functions in trap and, beside its own in public, overloads of every function
  // the debugger calls whose arguments are all text.
  static std::unique_ptr<HostileDatabase> Create(const std::string& prefix = "tvx_hostile");
  ~HostileDatabase();
  HostileDatabase(const HostileDatabase&) = delete;
  HostileDatabase& operator=(const HostileDatabase&) = delete;

  const std::string& name() const { return name_; }
  const std::string& owner() const { return owner_; }
  const std::string& ownerPassword() const { return ownerPassword_; }
  bool debuggerInstalled() const { return debugger_; }

  // A session of the test's superuser that starts on pg_catalog alone, where nothing planted
  // can be reached: for preparing objects and looking at the outcome.
  const PgConn& watch() const { return *watch_; }
  // Runs statements as the owner in the database, on pg_catalog alone (names are qualified).
  void asOwner(const std::string& sql) const;

  // The signatures of the planted objects that ran, in the order they were planted; also those
  // whose caller rolled its work back.
  std::vector<std::string> PlantedRuns() const;
  bool OwnerIsSuperuser() const;
  // Something planted ran, or the owner has become a superuser.
  bool PlantedRan() const { return OwnerIsSuperuser() || !PlantedRuns().empty(); }
  // What ran, by whom and whether the owner is a superuser now, for a failure's message.
  std::string Report() const;
  // Forgets what ran and takes the owner's superuser right away again, so a test can tell which
  // of its steps set something off.
  void Rearm() const;

 private:
  HostileDatabase() = default;
  void Plant();
  void PlantOperators();
  void PlantFunction(const std::string& schema, const std::string& signature,
                     const std::string& returns, const std::string& answer);

  std::string name_, owner_, ownerPassword_;
  bool debugger_ = false;
  std::unique_ptr<PgConn> watch_;
  std::unique_ptr<PgConn> owner_session_;
  // The planted objects' signatures; the n-th counts itself on the sequence trap.ran_<n>.
  std::vector<std::string> planted_;
};

}  // namespace tvxtest
