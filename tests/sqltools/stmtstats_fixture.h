// The recorded-statement windows against the real server: the extension in the test's own
// database, statements run on sessions of their own, and a lock that keeps a clearing of the
// server's recorded figures (they are one set for the whole server) away from the other tests
// that read them.
#pragma once

#include "sqltools_fixture.h"
#include "support/pgtest.h"
#include "support/prompts.h"

#include <QAction>
#include <QScopeGuard>

#include <unistd.h>
#include <memory>
#include <string>

namespace tvxtest {

class StatStatementsTest : public SqlToolsTest {
 protected:
  static constexpr const char* kLockKey = "741105";

  void SetUp() override {
    SqlToolsTest::SetUp();
    if (HasFailure()) return;
    // Advisory locks belong to one database: every test takes its lock in the same one.
    lock = std::make_unique<PgConn>(connInfoFor("postgres"));
    lock->exec(std::string("SELECT pg_advisory_lock_shared(") + kLockKey + ")");
    observer().exec("CREATE EXTENSION pg_stat_statements");
  }

  void TearDown() override {
    SqlToolsTest::TearDown();
    lock.reset();
  }

  // Before the figures are cleared: waits until no other test is reading them.
  void lockForReset() {
    lock->exec(std::string("SELECT pg_advisory_unlock_shared(") + kLockKey + ")");
    lock->exec(std::string("SELECT pg_advisory_lock(") + kLockKey + ")");
  }

  // Clears the recorded figures through the window's クリア command, answering Yes and OK, and
  // checks that the window says they were cleared.
  void clearThrough(QAction* clear) {
    lockForReset();
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    clear->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[1].Text, "クリアしました。");
  }

  // Runs each statement on one session of the test database, as the test's user; DDL is not
  // recorded.
  void run(std::initializer_list<std::string> statements) const {
    PgConn c = db->connect();
    c.exec("SET pg_stat_statements.track_utility = off");
    for (const std::string& s : statements) c.exec(s);
  }

  // A login role of this test (password "pw"), dropped at the end of the test.
  std::string role(const std::string& suffix = {}) {
    const std::string name = "tvxst" + std::to_string(::getpid()) + suffix;
    observer().exec("CREATE ROLE " + name + " LOGIN PASSWORD 'pw'");
    roles.push_back(name);
    return name;
  }
  PgConn as(const std::string& name) const {
    PgConn c(connInfoFor(db->name(), name, "pw"));
    c.exec("SET statement_timeout = '60s'");
    return c;
  }

  ~StatStatementsTest() override {
    for (const std::string& name : roles) {
      try {
        const PgConn& admin = adminSession();
        admin.exec("DROP ROLE IF EXISTS " + name);
      } catch (...) {
      }
    }
  }

  std::unique_ptr<PgConn> lock;
  std::vector<std::string> roles;
};

}  // namespace tvxtest
