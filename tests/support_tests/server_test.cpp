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
