// A search path setting read as text, as the server reads it: the log-on works out the schema a
// configured path would give without putting that path in force.
#include "services/qosub_searchpath.h"
#include "support/pgtest.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace tvxtest {
namespace {

std::string Ident(const QString& name) {
  return "\"" + QString(name).replace(u'"', QStringLiteral("\"\"")).toStdString() + "\"";
}

std::string Literal(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Each setting is read here and by the server, which takes it from set_config and names the
// schemas it holds (all of them made beforehand) in current_schemas; a setting the server
// refuses is an empty list here.
TEST(SearchPathSetting, ReadsEverySettingAsTheServerDoes) {
  requireServer();
  if (HasFailure()) return;
  const ScratchDatabase db("tvx_path");
  const PgConn session = db.connect();
  const std::string user = session.scalar("SELECT session_user");
  const QString kana70 = QString(30, QChar(0x3042));  // 90 bytes of UTF-8
  const struct {
    QString setting;
    QStringList expected;  // the user's name standing for "$user"
  } cases[] = {
      {R"("$user", public)", {QString::fromStdString(user), "public"}},
      {"$user", {QString::fromStdString(user)}},
      {"$USER", {QString::fromStdString(user)}},
      {R"("$USER")", {"$USER"}},  // a quoted name keeps its case
      {" Trap,\tPUBLIC ,pg_catalog ", {"trap", "public", "pg_catalog"}},
      {R"("Sales", "a""b", "with space",Ab)", {"Sales", "a\"b", "with space", "ab"}},
      {QString(70, u'x'), {QString(63, u'x')}},
      {u'"' + kana70 + u'"', {kana70.left(21)}},
      {"", {}},
      {"   ", {}},
      // Refused by the server: an empty entry, an open quote, two names without a comma, a
      // trailing comma, an empty quoted name.
      {"a,,b", {}},
      {R"("open, b)", {}},
      {"a b", {}},
      {"a,", {}},
      {R"("", a)", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting.toStdString());
    const QStringList read = SearchPathSchemas(c.setting, QString::fromStdString(user));
    EXPECT_EQ(read, c.expected);
    for (const QString& name : read)
      if (!name.startsWith("pg_")) session.exec("CREATE SCHEMA IF NOT EXISTS " + Ident(name));
    std::string server;
    try {
      server = session.scalar(
          "SELECT pg_catalog.array_to_string(pg_catalog.current_schemas(false)"
          ", '|') FROM (SELECT pg_catalog.set_config('search_path', " +
          Literal(c.setting.toStdString()) + ", false) OFFSET 0) s");
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(read.isEmpty()) << "the server refuses it: " << e.what();
      continue;
    }
    EXPECT_EQ(read.join(u'|').toStdString(), server);
  }
}

}  // namespace
}  // namespace tvxtest
