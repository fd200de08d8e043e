// The comparison the round trip relies on: what it leaves out of two dumps, and that every real
// difference still shows, readably.
#include "roundtrip/roundtrip_support.h"

#include <gtest/gtest.h>

namespace tvxtest::roundtrip {
namespace {

// Two dumps of equal databases differ in their restrict keys, their version comments and
// (verbose) their TOC comments; the tablespace of the entry that follows travels before its
// header.
std::string Dump(const std::string& restrictKey, const std::string& tocOid,
                 const std::string& tableBody, const std::string& owner = "tvx_admin",
                 const std::string& tablespace = "''") {
  // The schema is named "s; a" so that a header holds the field separator inside a value, and the
  // function body carries a blank line and a lone ";" to tempt a parser that cuts on either. One
  // owner serves both entries.
  return "--\n-- PostgreSQL database dump\n--\n\n"
         "\\restrict " +
         restrictKey +
         "\n\n"
         "-- Dumped from database version 15.18\n-- Dumped by pg_dump version 15.18\n\n"
         "SET statement_timeout = 0;\nSELECT pg_catalog.set_config('search_path', '', false);\n\n"
         "--\n-- TOC entry 200 (class 1259 OID " +
         tocOid +
         ")\n"
         "-- Name: f(); Type: FUNCTION; Schema: s; a; Owner: " +
         owner +
         "\n--\n\n"
         "CREATE FUNCTION \"s; a\".f() RETURNS integer\n    LANGUAGE sql\n"
         "    AS $$\nselect 1\n\n;\n$$;\n\n\n"
         "SET default_tablespace = " +
         tablespace +
         ";\n\n"
         "--\n-- Name: t; Type: TABLE; Schema: s; a; Owner: " +
         owner + "\n--\n\n" + tableBody +
         "\n\n--\n-- PostgreSQL database dump complete\n--\n\n"
         "\\unrestrict " +
         restrictKey + "\n";
}

// The two dumps differ just in lines that IsHeaderLine drops, so any difference reported here
// means that such a line leaked into an entry's text.
TEST(DumpComparison, TwoDumpsOfEqualDatabasesCompareEqual) {
  const TDump a = ParseSchemaDump(Dump("AAAA", "16386", "CREATE TABLE t (a int);"));
  const TDump b = ParseSchemaDump(Dump("BBBB", "17001", "CREATE TABLE t (a int);"));
  EXPECT_TRUE(CompareDumps(a, b).empty()) << Describe(CompareDumps(a, b));
  // The entries are keyed by kind, schema and name, even when the schema holds "; ".
  ASSERT_EQ(a.size(), 3u);
  // Entry 0 is "(preamble)": its SELECT line stops the backward sweep for SET lines, so SET
  // statement_timeout stays there instead of moving to the function.
  EXPECT_EQ(a[1].Key, "FUNCTION s; a / f()");
  EXPECT_EQ(a[2].Key, "TABLE s; a / t");
  // A function body keeps its blank line and its ";" line.
  EXPECT_NE(a[1].Text.find("select 1\n\n;\n$$;"), std::string::npos) << a[1].Text;
}

TEST(DumpComparison, EveryKindOfDifferenceIsReportedWithBothTexts) {
  const TDump original = ParseSchemaDump(Dump("A", "1", "CREATE TABLE t (a int);"));
  // key is the entry expected first among the differences, and shown is text found in the replay's
  // version alone.
  struct Case {
    const char* name;
    std::string replay;
    std::string key;
    std::string shown;
  };
  // A changed owner alters both entries, and the function comes first in the original's order. The
  // tablespace line stands after the function's body but is carried to the next header, so the
  // table differs and the function does not.
  const Case cases[] = {
      {"text", Dump("B", "2", "CREATE TABLE t (a bigint);"), "TABLE s; a / t", "a bigint"},
      {"owner", Dump("B", "2", "CREATE TABLE t (a int);", "other"), "FUNCTION s; a / f()",
       "-- Owner: other"},
      {"tablespace", Dump("B", "2", "CREATE TABLE t (a int);", "tvx_admin", "ts"), "TABLE s; a / t",
       "SET default_tablespace = ts;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TDifference> differences = CompareDumps(original, ParseSchemaDump(c.replay));
    // Stops before differences[0] would be read from an empty vector.
    ASSERT_FALSE(differences.empty());
    EXPECT_EQ(differences[0].Key, c.key);
    const std::string report = Describe(differences);
    EXPECT_NE(report.find("--- " + c.key), std::string::npos) << report;
    // Describe writes this heading when both texts are present, so it also proves that the entries
    // were paired by key.
    EXPECT_NE(report.find("  original:\n"), std::string::npos) << report;
    EXPECT_NE(report.find(c.shown), std::string::npos) << report;
  }
}

TEST(DumpComparison, EntriesMissingOrAddedOrRepeatedShowAsSuch) {
  // Two entries share the ACL key, so the nth of one dump is paired with the nth of the other:
  // "GRANT 1" finds its partner, and "GRANT 2" has none left.
  const TDump original = {
      {"TABLE s / a", "A\n"}, {"ACL s / a", "GRANT 1\n"}, {"ACL s / a", "GRANT 2\n"}};
  // "TABLE s / a" comes last here yet is no difference, since position counts only among equal
  // keys.
  const TDump replay = {{"TABLE s / b", "B\n"}, {"ACL s / a", "GRANT 1\n"}, {"TABLE s / a", "A\n"}};
  const std::vector<TDifference> differences = CompareDumps(original, replay);
  ASSERT_EQ(differences.size(), 2u) << Describe(differences);
  EXPECT_EQ(differences[0].Key, "ACL s / a");
  EXPECT_EQ(differences[0].Original, "GRANT 2\n");
  EXPECT_TRUE(differences[0].Replay.empty());
  EXPECT_EQ(differences[1].Key, "TABLE s / b");
  EXPECT_TRUE(differences[1].Original.empty());
  const std::string report = Describe(differences);
  EXPECT_NE(report.find("missing from the replay:\n    GRANT 2"), std::string::npos) << report;
  EXPECT_NE(report.find("only in the replay:\n    B"), std::string::npos) << report;
}

TEST(DumpComparison, GlobalsKeepOnlyTheMarkedStatementsWholeAcrossLines) {
  // The comment's text ends two lines in ";" while its quote is open, so neither ends the
  // statement; the doubled quote in y''s closes and reopens it. "#77#" does not contain the mark
  // "#7#".
  const std::string dumpall =
      "--\n-- PostgreSQL database cluster dump\n--\n\n\\restrict K\n\n"
      "SET default_transaction_read_only = off;\n\n--\n-- Roles\n--\n\n"
      "CREATE ROLE other;\n"
      "CREATE ROLE \"a;b #7#\";\n"
      "ALTER ROLE \"a;b #7#\" WITH NOSUPERUSER LOGIN;\n"
      "COMMENT ON ROLE \"a;b #7#\" IS 'x;\n;\ny''s';\n"
      "CREATE ROLE \"a;b #77#\";\n\n\\unrestrict K\n";
  const TDump globals = ParseGlobalsDump(dumpall, {"#7#"});
  ASSERT_EQ(globals.size(), 3u);
  EXPECT_EQ(globals[0].Text, "CREATE ROLE \"a;b #7#\";\n");
  EXPECT_EQ(globals[2].Text, "COMMENT ON ROLE \"a;b #7#\" IS 'x;\n;\ny''s';\n");
}

TEST(ScriptLines, TheStatementAroundALineIsFoundBetweenItsSeparators) {
  const std::string script = "CREATE A\n(x)\n;\nCREATE B\n  (y)\n;\nCREATE C\n";
  EXPECT_EQ(StatementAtLine(script, 2), "CREATE A\n(x)\n");
  // psql names the line that ended the statement: its ";" line.
  EXPECT_EQ(StatementAtLine(script, 6), "CREATE B\n  (y)\n");
  // The last statement has no closing ";" line, so it runs to the end of the script.
  EXPECT_EQ(StatementAtLine(script, 7), "CREATE C\n");
  // The script has seven lines; a number outside them gives empty text, not an error.
  EXPECT_EQ(StatementAtLine(script, 99), "");
}

}  // namespace
}  // namespace tvxtest::roundtrip
