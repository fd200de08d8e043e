// The test server itself: reachable with the given password, and a scratch database really
// is separate from the main one.
#include "support/pgtest.h"
#include "support/tempenv.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace tvxtest;

TEST(TestServer, RoundTripAndScratchDatabase) {
  requireServer();
  PgConn conn(serverConnInfo());
  EXPECT_EQ(conn.scalar("SELECT 1 + 1"), "2");
  EXPECT_EQ(conn.scalar("SELECT current_setting('server_version_num')::int / 10000"), "15");
  EXPECT_EQ(conn.scalar("SELECT rolsuper FROM pg_roles WHERE rolname = current_user"), "t");
  // The debugger and statement-statistics libraries are preloaded for the tools that need them.
  EXPECT_NE(conn.scalar("SHOW shared_preload_libraries").find("plugin_debugger"), std::string::npos);

  std::string name;
  {
    ScratchDatabase db("support");
    name = db.name();
    PgConn scratch = db.connect();
    scratch.exec("CREATE TABLE t (id int)");
    EXPECT_EQ(scratch.scalar("SELECT current_database()"), name);
  }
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
