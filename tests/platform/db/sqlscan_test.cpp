// The ":name" parameter scanner, statement classification, and binding through the server.
#include "platform/db/sqlscan.h"
#include "dbtest.h"

#include <gtest/gtest.h>

using namespace tvxtest;

namespace {

struct ScanCase {
  const char* sql;
  const char* sent;
  QStringList names;
};

TEST(ParamScanner, FindsMarkersOnlyInPlainSql) {
  const ScanCase cases[] = {
      {"SELECT :a, :b, :a", "SELECT $1, $2, $1", {"A", "B"}},
      {"SELECT :abc, :ABC, :Abc", "SELECT $1, $1, $1", {"ABC"}},
      // Quotes of every kind hide markers; a standard string does not take backslash escapes,
      // an E'' string does.
      {"SELECT ':x', \":y\"\":z\", :p", "SELECT ':x', \":y\"\":z\", $1", {"P"}},
      {"SELECT 'C:\\', :p", "SELECT 'C:\\', $1", {"P"}},
      {"SELECT E'it\\':no', e'\\\\', :p", "SELECT E'it\\':no', e'\\\\', $1", {"P"}},
      {"SELECT $$ :a $$, $tag$ :b $x$ :c $tag$, :p",
       "SELECT $$ :a $$, $tag$ :b $x$ :c $tag$, $1",
       {"P"}},
      {"SELECT a$b$c, :p", "SELECT a$b$c, $1", {"P"}},  // $ inside a name starts no quote
      {"SELECT $1, :p", "SELECT $1, $1", {"P"}},        // positional marker left as it is
      {"SELECT $$ :a", "SELECT $$ :a", {}},             // unterminated dollar quote
      // Comments, block comments nested.
      {"-- :c\nSELECT /* :d /* :e */ :f */ :g", "-- :c\nSELECT /* :d /* :e */ :f */ $1", {"G"}},
      // Casts, assignments and array slices are no markers.
      {"SELECT :a::int, x := :b", "SELECT $1::int, x := $2", {"A", "B"}},
      {"SELECT a[1:2], a[i:j], a[:3], ARRAY[:p]", "SELECT a[1:2], a[i:j], a[:3], ARRAY[$1]", {"P"}},
      {"SELECT ':' || : , x:", "SELECT ':' || : , x:", {}},
      // Name characters: #, $, _, kanji, full-width digits.
      {"SELECT :a#b$c_d", "SELECT $1", {"A#B$C_D"}},
      {"SELECT :名１ + :ｘ２, :名１", "SELECT $1 + $2, $1", {"名１", "Ｘ２"}},
      {"WHERE id=:ID AND (x IN(:A,:B))", "WHERE id=$1 AND (x IN($2,$3))", {"ID", "A", "B"}},
  };
  for (const auto& c : cases) {
    const fd::ScannedSql s = fd::ScanParams(QString::fromUtf8(c.sql));
    EXPECT_EQ(s.text, QString::fromUtf8(c.sent)) << c.sql;
    EXPECT_EQ(s.names, c.names) << c.sql;
  }
}

TEST(ParamScanner, NameLengthLimit) {
  const QString longest(255, 'n');
  EXPECT_EQ(fd::ScanParams("SELECT :" + longest).names, QStringList{longest.toUpper()});
  EXPECT_THROW(fd::ScanParams("SELECT :" + longest + "n"), EDatabaseError);
  // Inside a comment even a long name is no parameter.
  EXPECT_NO_THROW(fd::ScanParams("SELECT 1 -- :" + longest + "n"));
}

TEST(ParamScanner, ServerPositionsMapBackToTheCallersText) {
  const QString sql = "SELECT :long_parameter_name, 'é', nosuch";
  const fd::ScannedSql s = fd::ScanParams(sql);
  // "nosuch" in the sent text "SELECT $1, 'é', nosuch" starts at character 17.
  EXPECT_EQ(fd::MapServerPosition(s, 17), sql.indexOf("nosuch") + 1);
  EXPECT_EQ(fd::MapServerPosition(s, 8), sql.indexOf(':') + 1);  // inside the marker
  EXPECT_EQ(fd::MapServerPosition(s, 0), 0);
  // Characters outside the basic plane count once on the server, twice in a QString.
  EXPECT_EQ(fd::CodePointToUtf16Position(QString::fromUtf8("'𝄞' x"), 5), 6);
}

TEST(StatementKinds, ClassifyAndTransactionBlockRefusals) {
  const std::pair<const char*, TFDPhysCommandKind> kinds[] = {
      {"  select 1", skSelect},
      {"/* c */ WITH x AS (SELECT 1) SELECT * FROM x", skSelect},
      {"(SELECT 1)", skSelect},
      {"-- c\nVALUES (1)", skSelect},
      {"show search_path", skSelect},
      {"EXPLAIN SELECT 1", skSelect},
      {"insert into t values (1)", skInsert},
      {"UPDATE t SET a = 1", skUpdate},
      {"DELETE FROM t", skDelete},
      {"CREATE TABLE t (a int)", skCreate},
      {"ALTER TABLE t ADD b int", skAlter},
      {"DROP TABLE t", skDrop},
      {"BEGIN", skStartTransaction},
      {"commit", skCommit},
      {"ROLLBACK", skRollback},
      {"SET search_path TO x", skSet},
      {"CALL p()", skExecute},
      {"DO $$ BEGIN END $$", skExecute},
      {"CLOSE c", skClose},
      {"VACUUM", skOther},
      {"", skUnknown},
      {"  -- only", skUnknown},
  };
  for (const auto& [sql, kind] : kinds) EXPECT_EQ(fd::ClassifyCommand(sql), kind) << sql;

  const std::pair<const char*, bool> refused[] = {
      {"VACUUM t", true},
      {"vacuum (analyze) t", true},
      {"CREATE TABLESPACE ts LOCATION '/x'", true},
      {"DROP TABLESPACE ts", true},
      {"ALTER SYSTEM SET work_mem = '8MB'", true},
      {"CREATE DATABASE d", true},
      {"DROP DATABASE d", true},
      {"ALTER DATABASE d SET TABLESPACE ts", true},
      {"CREATE INDEX CONCURRENTLY i ON t (a)", true},
      {"create unique index concurrently i on t (a)", true},
      {"DROP INDEX CONCURRENTLY i", true},
      {"REINDEX (VERBOSE) TABLE CONCURRENTLY t", true},
      {"REINDEX DATABASE d", true},
      {"/* c */ VACUUM", true},
      {"CREATE INDEX i ON t (a)", false},
      {"CREATE INDEX concurrently_named ON t (a)", false},
      {"ALTER DATABASE d SET work_mem = '8MB'", false},
      {"REINDEX TABLE t", false},
      {"SELECT 'VACUUM'", false},
      {"ANALYZE t", false},
  };
  for (const auto& [sql, expected] : refused)
    EXPECT_EQ(fd::RefusedInTransactionBlock(sql), expected) << sql;
}

// Texts that handle transactions or savepoints themselves, anywhere in a script; keywords in
// quotes, comments and dollar-quoted bodies do not count.
TEST(TransactionControl, FoundInAnyStatementOfTheText) {
  const std::pair<const char*, bool> cases[] = {
      {"BEGIN", true},
      {"  begin transaction isolation level serializable", true},
      {"START TRANSACTION", true},
      {"COMMIT", true},
      {"end", true},
      {"ROLLBACK", true},
      {"rollback to savepoint a", true},
      {"ABORT", true},
      {"SAVEPOINT a", true},
      {"RELEASE a", true},
      {"PREPARE TRANSACTION 'x'", true},
      {"SET TRANSACTION ISOLATION LEVEL REPEATABLE READ", true},
      {"/* c */ COMMIT", true},
      {"INSERT INTO t VALUES (1); COMMIT", true},
      {"UPDATE t SET a = 1;\n-- note\nBEGIN;", true},
      // The body of a standard-SQL function reads as statements; saying yes is the safe side.
      {"CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; END", true},
      {"SELECT 1", false},
      {"SET search_path TO s", false},
      {"SET LOCAL statement_timeout = 0", false},
      {"PREPARE p AS SELECT 1", false},
      {"SELECT 'COMMIT'; SELECT \"begin\"", false},
      {"-- COMMIT\nSELECT 1", false},
      {"DO $$ BEGIN PERFORM 1; END $$", false},
      {"CREATE FUNCTION f() RETURNS void AS $b$ BEGIN ROLLBACK; END $b$ LANGUAGE plpgsql", false},
      {"", false},
      {";;", false},
  };
  for (const auto& [sql, expected] : cases)
    EXPECT_EQ(fd::ControlsTransaction(QString::fromUtf8(sql)), expected) << sql;
}

// Values are bound as text of unknown type: the server types each use of a parameter from
// its place, and one name used twice is one value.
TEST(ParamScanner, BindsThroughTheServer) {
  requireServer();
  ScratchDatabase db("tvx_db_scan");
  auto conn = dbtest::Connect(db);
  TFDQuery q;
  q.SetConnection(conn.get());
  q.SQL.SetText(QString::fromUtf8(
      "SELECT :名１ || '/' || :名１ AS twice, :n::int + 1 AS plus, :n = 41 AS eq,"
      " :d::date + 1 AS tomorrow, :missing::text IS NULL AS isnull, ':名１' AS literal"));
  ASSERT_EQ(q.Params().Count(), 4);
  EXPECT_EQ(q.Params()[0].Name(), QString::fromUtf8("名１"));
  q.ParamByName(QString::fromUtf8("名１")).SetAsString(QString::fromUtf8("値"));
  q.ParamByName("N").SetAsInteger(41);
  q.ParamByName("d").SetValue(QDate(2024, 2, 28));
  q.Open();
  EXPECT_EQ(q.FieldByName("twice")->AsString(), QString::fromUtf8("値/値"));
  EXPECT_EQ(q.FieldByName("plus")->AsInteger(), 42);
  EXPECT_TRUE(q.FieldByName("eq")->AsBoolean());
  EXPECT_EQ(q.FieldByName("tomorrow")->AsString(), "2024-02-29");
  EXPECT_TRUE(q.FieldByName("isnull")->AsBoolean());
  EXPECT_EQ(q.FieldByName("literal")->AsString(), QString::fromUtf8(":名１"));

  // With parameter creation off the text goes unchanged: the marker reaches the server.
  q.ResourceOptions.ParamCreate = false;
  q.SQL.SetText("SELECT 1 AS a, :x AS b");
  EXPECT_EQ(q.Params().Count(), 0);
  try {
    q.Open();
    FAIL() << "the server accepted a bare colon";
  } catch (const EFDDBEngineException& e) {
    EXPECT_EQ(e.SQLState(), "42601");
    EXPECT_EQ(e.Position(), q.SQL.Text().indexOf(':') + 1);
  }
}

// ExecSQL reports the rows the last statement touched, with and without parameters.
TEST(Statements, ExecSQLReportsRowsAffected) {
  requireServer();
  ScratchDatabase db("tvx_db_rows");
  auto conn = dbtest::Connect(db);
  EXPECT_EQ(conn->ExecSQL("CREATE TABLE r (id int)"), 0);
  TFDQuery q;
  q.SetConnection(conn.get());
  EXPECT_EQ(q.ExecSQL("INSERT INTO r SELECT generate_series(1, 5)"), 5);
  EXPECT_EQ(q.RowsAffected(), 5);
  q.SQL.SetText("UPDATE r SET id = id + :d WHERE id > :min");
  q.ParamByName("d").SetAsInteger(10);
  q.ParamByName("min").SetAsInteger(2);
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected(), 3);
  EXPECT_EQ(q.ExecSQL("DELETE FROM r WHERE false"), 0);
  // Several statements in one script: the count of the last one.
  EXPECT_EQ(conn->ExecScript("DELETE FROM r WHERE id = 1; DELETE FROM r WHERE id > 10"), 3);
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT count(*) FROM r"), "1");
}

}  // namespace
