// The test server itself: reachable with the given password, and a scratch database really
// is separate from the main one.
#include "support/pgtest.h"
#include "support/tempenv.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cstdlib>
#include <optional>

using namespace tvxtest;

TEST(TestServer, RoundTripAndScratchDatabase) {
  requireServer();
  PgConn conn(serverConnInfo());
  EXPECT_EQ(conn.scalar("SELECT 1 + 1"), "2");
  // The major the test driver was asked for (TARVENIX_PG_MAJOR), Debian's 15 by default.
  const char* asked = std::getenv("TARVENIX_PG_MAJOR");
  const std::string major = asked && *asked ? asked : "15";
  EXPECT_EQ(conn.scalar("SELECT current_setting('server_version_num')::int / 10000"), major);
  EXPECT_EQ(std::to_string(serverMajor()), major);
  EXPECT_EQ(conn.scalar("SELECT rolsuper FROM pg_roles WHERE rolname = current_user"), "t");
  // The statement statistics are preloaded for the tools that need them, and the debugger
  // wherever the server's build has it (Debian's does).
  EXPECT_TRUE(libraryPreloaded("pg_stat_statements"));
  EXPECT_EQ(libraryPreloaded("plugin_debugger"), extensionAvailable("pldbgapi"));
  if (major == "15") {
    EXPECT_TRUE(extensionAvailable("pldbgapi"));
  }

  // A scratch database is separate from the main one and is dropped even while a session is
  // still on it.
  std::optional<ScratchDatabase> db(std::in_place, "support");
  const std::string name = db->name();
  PgConn scratch = db->connect();
  scratch.exec("CREATE TABLE t (id int)");
  EXPECT_EQ(scratch.scalar("SELECT current_database()"), name);
  db.reset();
  EXPECT_EQ(conn.scalar("SELECT count(*) FROM pg_database WHERE datname = '" + name + "'"), "0");
}

namespace {

// Waits until the server has no backend of that pid any more.
void waitGone(const PgConn& watcher, const std::string& pid) {
  while (watcher.scalar("SELECT count(*) FROM pg_stat_activity, pg_sleep(0.01) WHERE pid = " +
                        pid) != "0") {
  }
}

}  // namespace

// The shared sessions serve one autocommit use after another: each use finds the session as a
// fresh one would be, whatever the last one set, created or began, and a backend ended between
// two uses costs the next use nothing.
TEST(TestServer, SharedSessionsKeepNoStateAndOutliveTheirBackends) {
  requireServer();
  ScratchDatabase db("support");
  const PgConn& s = db.session();
  const std::string pid = s.scalar("SELECT pg_backend_pid()");
  EXPECT_EQ(&db.session(), &s);
  EXPECT_EQ(s.scalar("SELECT pg_backend_pid()"), pid);
  EXPECT_EQ(s.scalar("SELECT current_database()"), db.name());
  EXPECT_EQ(s.scalar("SHOW application_name"), PgConn::kSharedApplicationName);

  s.exec(
      "SET search_path = nowhere; SET statement_timeout = '5s'; SET ROLE tvx_alice;"
      " CREATE TEMP TABLE scratch (a int); PREPARE p AS SELECT 1");
  EXPECT_EQ(s.rows("SELECT current_setting('search_path'), current_setting('statement_timeout'),"
                   " current_user = session_user, to_regclass('pg_temp.scratch') IS NULL,"
                   " (SELECT count(*) FROM pg_prepared_statements)"),
            std::vector<std::string>{"\"$user\", public|1min|t|t|0"});

  // A transaction left open is refused and rolled back; a failed statement leaves the session
  // usable, with the server's message.
  EXPECT_THROW(s.exec("BEGIN; CREATE TABLE left_open (a int)"), std::logic_error);
  EXPECT_EQ(s.scalar("SELECT to_regclass('public.left_open') IS NULL"), "t");
  try {
    s.exec("SELECT 1 / 0");
    ADD_FAILURE() << "a division by zero succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("division by zero"), std::string::npos) << e.what();
  }
  EXPECT_EQ(s.scalar("SELECT 1"), "1");

  // Ended by a test: the next use runs on a new backend, once.
  PgConn killer = db.connect();
  killer.exec("SELECT pg_terminate_backend(" + pid + ")");
  waitGone(killer, pid);
  s.exec("CREATE TABLE after_end (a int); INSERT INTO after_end VALUES (1)");
  EXPECT_NE(s.scalar("SELECT pg_backend_pid()"), pid);
  EXPECT_EQ(s.scalar("SELECT count(*) FROM after_end"), "1");

  // The admin session too: scratch databases are still made and dropped after its end.
  const std::string adminPid = adminSession().scalar("SELECT pg_backend_pid()");
  killer.exec("SELECT pg_terminate_backend(" + adminPid + ")");
  waitGone(killer, adminPid);
  std::optional<ScratchDatabase> another(std::in_place, "support");
  EXPECT_EQ(another->session().scalar("SELECT current_database()"), another->name());
  const std::string name = another->name();
  another.reset();
  EXPECT_EQ(killer.scalar("SELECT count(*) FROM pg_database WHERE datname = '" + name + "'"), "0");
}

TEST(TestServer, WrongPasswordIsRefused) {
  requireServer();
  const ServerParams p = serverParams();
  EXPECT_THROW(PgConn(connInfoFor(p.dbname, p.user, p.password + "x")), std::runtime_error);
}

TEST(TestEnvironment, EveryTestGetsItsOwnFolders) {
  TempEnvironment& env = currentEnvironment();
  EXPECT_EQ(qEnvironmentVariable("TARVENIX_REGISTRY"), env.registryFile());
  EXPECT_TRUE(QFileInfo(env.dataDir()).isDir());
  EXPECT_TRUE(env.documentsDir().endsWith('/'));
}
