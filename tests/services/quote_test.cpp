// Names and literals: what the quoting routines decide, and that every decision holds on the
// server (a name quoted or left plain creates an object of exactly that name).
#include "services/qosub_args.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "support/pgtest.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

using namespace tvxtest;

namespace {

// The first column of every row of a statement with text parameters.
std::vector<std::string> Column(const PgConn& conn, const QString& sql,
                                const std::vector<QString>& params = {}) {
  std::vector<QByteArray> values;
  for (const QString& p : params) values.push_back(p.toUtf8());
  std::vector<const char*> pointers;
  for (const QByteArray& v : values) pointers.push_back(v.constData());
  std::unique_ptr<PGresult, void (*)(PGresult*)> r(
      PQexecParams(conn.get(), sql.toUtf8().constData(), static_cast<int>(pointers.size()), nullptr,
                   pointers.data(), nullptr, nullptr, 0),
      &PQclear);
  if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
    throw std::runtime_error(PQerrorMessage(conn.get()));
  std::vector<std::string> out;
  for (int i = 0; i < PQntuples(r.get()); ++i) out.emplace_back(PQgetvalue(r.get(), i, 0));
  return out;
}

void Exec(const PgConn& conn, const QString& sql) {
  conn.exec(sql.toUtf8().toStdString());
}

}  // namespace

TEST(QuoteObjectName, DecidesByCaseCharactersAndKeywords) {
  struct Case {
    QString name;
    bool useLower;
    QString expected;
  };
  const Case cases[] = {
      // plain names stay as they are
      {"orders", false, "orders"},
      {"_x$1", false, "_x$1"},
      {"社員マスタ", false, "社員マスタ"},
      {"abort", false, "abort"},  // an unreserved key word is a plain name
      {"", false, ""},
      // case, outer blanks and the characters that always force quotes
      {"Orders", false, "\"Orders\""},
      {"ＡＢＣ", false, "\"ＡＢＣ\""},
      {"orders ", false, "\"orders \""},
      {"a-b", false, "\"a-b\""},
      {"a b", false, "\"a b\""},
      {"a@b", false, "\"a@b\""},
      {"a=b", false, "\"a=b\""},
      {"f(x)", false, "\"f(x)\""},
      {"表（１）", false, "\"表（１）\""},
      {QString("a") + QChar(NameListBlank) + "b", false,
       QString("\"a") + QChar(NameListBlank) + "b\""},
      {"orders", true, "\"orders\""},
      {"a\"b", false, "\"a\"\"b\""},
      // names PostgreSQL would not read back unquoted
      {"a;b", false, "\"a;b\""},
      {"2x", false, "\"2x\""},
      {"$x", false, "\"$x\""},
      {"a.b", false, "\"a.b\""},
      {"a+b", false, "\"a+b\""},
      {"a\tb", false, "\"a\tb\""},
      {"user", false, "\"user\""},
      {"order", false, "\"order\""},
      {"select", false, "\"select\""},
      {"int", false, "\"int\""},                      // column-name key word
      {"authorization", false, "\"authorization\""},  // type or function name key word
      {"社員・部署", false, "\"社員・部署\""},        // a non-letter among non-ASCII letters
      // a name is data: one that looks like a quoted identifier holds those quotes, and outer
      // blanks or control characters are part of it
      {"\"Orders\"", false, "\"\"\"Orders\"\"\""},
      {"\"orders\"", true, "\"\"\"orders\"\"\""},
      {"\"a\"\"b\"", false, "\"\"\"a\"\"\"\"b\"\"\""},
      {"\t\"orders\"", false, "\"\t\"\"orders\"\"\""},
      {"\"orders\" ", false, "\"\"\"orders\"\" \""},
      {"\"abc", false, "\"\"\"abc\""},
      {"\"\"", false, "\"\"\"\"\"\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QuoteObjectName(c.name, c.useLower), c.expected)
        << c.name.toStdString() << " useLower=" << c.useLower;
}

// What a user types into a name edit: a text that is one quoted identifier once outer blanks and
// control characters are trimmed means the name inside the quotes, unless it holds a blank, "@",
// "=" or a parenthesis; anything else is quoted as a name.
TEST(QuoteTypedName, TakesAQuotedIdentifierAsQuoted) {
  struct Case {
    QString name;
    bool useLower;
    QString expected;
  };
  const Case cases[] = {
      {"orders", false, "orders"},
      {"Orders", false, "\"Orders\""},
      {"orders", true, "\"orders\""},
      {"\"Orders\"", false, "\"Orders\""},
      {"\"Orders\"", true, "\"Orders\""},
      {"\"a\"\"b\"", false, "\"a\"\"b\""},
      {" \"Orders\"\t", false, "\"Orders\""},
      {"\"my table\"", false, "\"\"\"my table\"\"\""},
      // a text that only begins with a double quote, or holds one unpaired, is an ordinary name
      {"\"abc", false, "\"\"\"abc\""},
      {"\"a\";drop", false, "\"\"\"a\"\";drop\""},
      {"\"a\"b\"", false, "\"\"\"a\"\"b\"\"\""},
      {"\"\"", false, "\"\"\"\"\"\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QuoteTypedName(c.name, c.useLower), c.expected)
        << c.name.toStdString() << " useLower=" << c.useLower;
}

// The table's column of the running server's major is what that server calls its key words.
TEST(QuoteObjectName, KeywordTableMatchesServer) {
  requireServer();
  const int major = serverMajor();
  ASSERT_GE(major, QuotedKeywordFirstMajor);
  ASSERT_LT(major, QuotedKeywordFirstMajor + QuotedKeywordMajors)
      << "PostgreSQL " << major << " is newer than the key-word table: add its column";
  PgConn conn(serverConnInfo());
  const auto rows = conn.rows(
      "SELECT word || ':' || catcode::text FROM pg_get_keywords() WHERE catcode <> 'U' "
      "ORDER BY word COLLATE \"C\"");
  std::vector<std::string> table;
  for (const TQuotedKeyword& k : QuotedKeywords()) {
    const char category = QuotedKeywordCategory(k, major);
    if (category && category != 'U') table.push_back(std::string(k.Word) + ":" + category);
  }
  EXPECT_EQ(table, rows);
  // The lookup is a binary search.
  EXPECT_TRUE(
      std::is_sorted(QuotedKeywords().begin(), QuotedKeywords().end(),
                     [](const auto& a, const auto& b) { return std::strcmp(a.Word, b.Word) < 0; }));
}

// A name is written for whatever server it will be run on: a word that any major from 12 to 18
// keeps for itself is quoted, also while the connected server would take it plain.
TEST(QuoteObjectName, QuotesKeywordsOfEveryMajor) {
  const struct {
    const char* word;
    const char* since;
  } cases[] = {{"normalize", "13"},     {"json", "17 (unreserved in 16)"},
               {"json_array", "16"},    {"json_table", "17"},
               {"merge_action", "17"},  {"system_user", "16"},
               {"json_objectagg", "16"}};
  for (const auto& c : cases)
    EXPECT_EQ(QuoteObjectName(c.word, false), QString("\"") + c.word + "\"")
        << c.word << ", a key word from PostgreSQL " << c.since;
  // Words that no major keeps stay plain.
  for (const char* word : {"jsonb", "merge", "json_agg", "system"})
    EXPECT_EQ(QuoteObjectName(word, false), QString(word));
}

// Tables and columns named by those words: created, filled and read back by the names the
// routine writes. Left plain, "system_user" is a syntax error as a table name from 16 on and, as
// a column, reads the session's login instead of the column.
TEST(QuoteObjectName, KeywordNamedTableAndColumnsOnServer) {
  requireServer();
  ScratchDatabase db("quotekw");
  PgConn conn = db.connect();
  const QString table = QuoteObjectName("system_user", false);
  const QString json = QuoteObjectName("json", false);
  const QString merge = QuoteObjectName("merge_action", false);
  const QString user = QuoteObjectName("system_user", false);
  Exec(conn,
       "CREATE TABLE " + table + " (" + json + " text, " + merge + " text, " + user + " text)");
  Exec(conn, "INSERT INTO " + table + " VALUES ('j', 'm', 'stored')");
  EXPECT_EQ(
      conn.rows(("SELECT " + json + ", " + merge + ", " + user + " FROM " + table).toStdString()),
      std::vector<std::string>{"j|m|stored"});
  EXPECT_EQ(Column(conn,
                   "SELECT attname FROM pg_attribute WHERE attrelid = $1::regclass AND attnum > 0 "
                   "ORDER BY attnum",
                   {table}),
            (std::vector<std::string>{"json", "merge_action", "system_user"}));
}

// Every name comes back from the server exactly: the ones left plain and the quoted ones, the
// key words of every category and attempts to break out of the quotes.
TEST(QuoteObjectName, NamesRoundTripOnServer) {
  requireServer();
  ScratchDatabase db("quote");
  PgConn conn = db.connect();
  conn.exec("CREATE TABLE victim (id int)");

  std::vector<QString> names = {
      "orders",
      "Orders",
      "ORDERS",
      "_x$1",
      "社員マスタ",
      "ＡＢＣ",
      "ａｂｃ",
      "orders ",
      " lead",
      "a-b",
      "a b",
      "a@b",
      "a=b",
      "f(x)",
      "表（１）",
      "a\"b",
      "a;b",
      "2x",
      "$x",
      "a.b",
      "a+b",
      "a/b",
      "a\\b",
      "a'b",
      "社員・部署",
      "x\"; DROP TABLE victim; --",
      "x'); DROP TABLE victim; --",
      "\"abc",
      "\"a\";DROP/**/TABLE/**/victim;--",
      "\"\"",
      // names that look quoted, or begin with a tab, name no other object
      "\"victim\"",
      "\"Victim\"",
      "\"a\"\"b\"",
      "\t\"victim\"",
      "\"victim\" ",
      "a\tb",
      "É",
      "ß",
      "i̇",
  };
  for (const std::string& word : conn.rows("SELECT word FROM pg_get_keywords()"))
    names.push_back(QString::fromStdString(word));

  for (const bool useLower : {false, true}) {
    for (const QString& name : names) {
      const QString quoted = QuoteObjectName(name, useLower);
      SCOPED_TRACE(name.toStdString() + " -> " + quoted.toStdString());
      ASSERT_NO_THROW(Exec(conn, "CREATE TABLE " + quoted + " (id int)"));
      EXPECT_EQ(
          Column(conn, "SELECT relname FROM pg_class WHERE relname = $1 AND relkind = 'r'", {name}),
          std::vector<std::string>{name.toStdString()});
      ASSERT_NO_THROW(Exec(conn, "DROP TABLE " + quoted));
    }
  }
  EXPECT_EQ(conn.scalar("SELECT count(*) FROM pg_class WHERE relname = 'victim'"), "1");
  EXPECT_EQ(conn.scalar("SELECT count(*) FROM pg_class WHERE relkind = 'r' AND "
                        "relnamespace = 'public'::regnamespace"),
            "1");
}

TEST(QuoteLiteral, DoublesQuotesAndRoundTripsOnServer) {
  EXPECT_EQ(QuoteLiteral("it's"), "'it''s'");
  EXPECT_EQ(QuoteLiteral(""), "''");
  requireServer();
  PgConn conn(serverConnInfo());
  for (const QString& s : {QString("it's"), QString("''"), QString("a\\'b"), QString("改行\r\n'x'"),
                           QString("'); SELECT 1; --")}) {
    EXPECT_EQ(Column(conn, "SELECT (" + QuoteLiteral(s) + " = $1)::text", {s}),
              std::vector<std::string>{"true"})
        << s.toStdString();
  }
}

TEST(QuoteNameList, QuotesEachElement) {
  struct Case {
    QString text;
    bool comma;
    QString delimiter;
    bool useLower;
    QString expected;
  };
  const Case cases[] = {
      {"public.Orders", false, ".", false, "public.\"Orders\""},
      {"Orders", false, ".", false, "Orders"},  // a single name is not quoted
      {"my schema.orders", false, ".", false, "\"my schema\".orders"},
      {"\"my.schema\".tbl", false, ".", false, "\"my.schema\".tbl"},
      {"public.orders", false, ".", true, "\"public\".\"orders\""},
      {"int4,Money,\"a,b\",my type", true, ",", false, "int4,\"Money\",\"a,b\",\"my type\""},
      {"int4", true, ",", false, "int4"},
      {"a..b", false, ".", false, "a..b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QuoteNameList(c.text, c.comma, c.delimiter, c.useLower), c.expected)
        << c.text.toStdString();
}

TEST(StripDoubleQuotes, RemovesOuterPairOnly) {
  const std::pair<QString, QString> cases[] = {
      {"\"abc\"", "abc"}, {"\"\"", ""},       {"\"", ""},
      {"abc", "abc"},     {"\"abc", "\"abc"}, {"\"a\"\"b\"", "a\"\"b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(StripDoubleQuotes(in), out) << in.toStdString();
}

TEST(SplitAclItem, ParsesItemsByTheirSeparators) {
  struct Case {
    QString item, grantor, grantee, privileges;
  };
  const Case cases[] = {
      {"alice=arwdDxt/owner", "owner", "alice", "arwdDxt"},
      {"=r/owner", "owner", "public", "r"},
      {"alice=r*w/bob", "owner", "alice", "r*w"},  // granted by another role than the owner
      {"\"a=b/c\"=r/\"own er\"", "own er", "a=b/c", "r"},
      {"\"x\"\"y\"=U/\"o/w=n\"", "o/w=n", "x\"y", "U"},
  };
  for (const Case& c : cases) {
    QString grantee = "stale", privileges = "stale";
    SplitAclItem(c.item, c.grantor, grantee, privileges);
    EXPECT_EQ(grantee, c.grantee) << c.item.toStdString();
    EXPECT_EQ(privileges, c.privileges) << c.item.toStdString();
  }
}

// The items of a real access list, granted by the owner and by another role, with role names
// that need quotes, split and compared with the server's own reading of the same list.
TEST(SplitAclItem, AgreesWithServerAclexplode) {
  requireServer();
  const std::string suffix = std::to_string(::getpid());
  const QString owner = QString::fromStdString("Own er=/" + suffix);
  const QString grantor = QString::fromStdString("tvx grantor " + suffix);
  const QString odd = QString::fromStdString("we\"ird=/role " + suffix);
  const PgConn& admin = adminSession();
  struct Roles {
    const PgConn& admin;
    std::vector<QString> names;
    ~Roles() {
      for (const QString& n : names) {
        try {
          admin.exec(("DROP ROLE IF EXISTS " + QuoteObjectName(n, false)).toStdString());
        } catch (...) {
        }
      }
    }
  } roles{admin, {owner, grantor, odd}};
  for (const QString& r : roles.names) Exec(admin, "CREATE ROLE " + QuoteObjectName(r, false));
  std::map<std::string, std::set<char>> expected;
  std::vector<std::string> items;
  {
    ScratchDatabase db("acl");
    PgConn conn = db.connect();
    const QString o = QuoteObjectName(owner, false), g = QuoteObjectName(grantor, false),
                  w = QuoteObjectName(odd, false);
    Exec(conn, "CREATE TABLE t (id int); ALTER TABLE t OWNER TO " + o +
                   "; GRANT SELECT, INSERT ON t TO PUBLIC; GRANT SELECT ON t TO " + g +
                   " WITH GRANT OPTION; GRANT UPDATE ON t TO tvx_alice; SET ROLE " + g +
                   "; GRANT SELECT ON t TO " + w + " WITH GRANT OPTION; RESET ROLE");
    items = conn.rows("SELECT unnest(relacl)::text FROM pg_class WHERE relname = 't'");
    for (const std::string& row :
         conn.rows("SELECT COALESCE(r.rolname, 'public') || '|' || a.privilege_type || '|' || "
                   "a.is_grantable FROM pg_class c, aclexplode(c.relacl) a "
                   "LEFT JOIN pg_roles r ON r.oid = a.grantee WHERE c.relname = 't'")) {
      const QStringList parts = QString::fromStdString(row).split('|');
      static const std::map<QString, char> letters{
          {"SELECT", 'r'},   {"INSERT", 'a'},     {"UPDATE", 'w'},  {"DELETE", 'd'},
          {"TRUNCATE", 'D'}, {"REFERENCES", 'x'}, {"TRIGGER", 't'}, {"MAINTAIN", 'm'}};
      const char letter = letters.at(parts[1]);
      expected[parts[0].toStdString()].insert(letter);
      if (parts[2] == "true") expected[parts[0].toStdString()].insert('*');
    }
  }
  ASSERT_EQ(items.size(), 5u);
  std::map<std::string, std::set<char>> got;
  for (const std::string& item : items) {
    QString grantee, privileges;
    SplitAclItem(QString::fromStdString(item), owner, grantee, privileges);
    for (const QChar c : privileges) got[grantee.toStdString()].insert(c.toLatin1());
  }
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(got.count(odd.toStdString()));
}

// The forms without a flag follow the options of the moment.
TEST(QuoteObjectName, OptionFormsFollowTheSettings) {
  const bool savedLower = AppOption.UseLowerName, savedNull = ScriptOption.NullLine;
  TFuncArgument arg;
  arg.strMode = "i";
  arg.strSchema = "sales";
  arg.strTypeNaOri = "money_t";
  for (const bool on : {false, true}) {
    AppOption.UseLowerName = on;
    ScriptOption.NullLine = on;
    const QString q = on ? "\"" : "";
    EXPECT_EQ(QuoteObjectName("orders"), q + "orders" + q);
    EXPECT_EQ(QuoteNameList("public.orders", false, "."),
              q + "public" + q + "." + q + "orders" + q);
    EXPECT_EQ(FormatTypeName("public.mood[]", -1), q + "public" + q + "." + q + "mood" + q + "[]");
    QString text;
    FormatArgumentList({arg}, 0, "public", text);
    EXPECT_EQ(text, q + "sales" + q + "." + q + "money_t" + q);
    QStringList lines{"a", "", "b"};
    DeleteNullLines(lines);
    EXPECT_EQ(lines.size(), on ? 2 : 3);
  }
  AppOption.UseLowerName = savedLower;
  ScriptOption.NullLine = savedNull;
}
