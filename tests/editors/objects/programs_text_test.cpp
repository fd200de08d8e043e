// The texts of the program editors that need no server: signatures, the text following the name
// fields, script lines, delete statements and the statements chosen by server version.
#include "editors/objects/faggregate.h"
#include "editors/objects/fseq.h"
#include "editors/objects/fsource.h"
#include "services/qosub_objtype.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

const QStringList kFunctionDef = {"CREATE OR REPLACE FUNCTION public.f(a integer)",
                                  " RETURNS integer",
                                  " LANGUAGE plpgsql",
                                  "AS $function$",
                                  "BEGIN RETURN a; END",
                                  "$function$",
                                  ";"};

TEST(ProgramSignature, NameArgumentsAndResultUpToTheBody) {
  const struct {
    const char* what;
    QStringList lines;
    int kind;
    QString signature;
  } cases[] = {
      {"server text", kFunctionDef, ot::Function,
       "PUBLIC.F(AINTEGER)  RETURNS INTEGER LANGUAGE PLPGSQL"},
      {"blanks and case before the body do not count",
       {"-- the text", "create  or replace   Function Public.F( A Integer )", " RETURNS integer",
        " LANGUAGE plpgsql", "AS $function$", "BEGIN RETURN a; END", "$function$", ";"},
       ot::Function,
       "PUBLIC.F(AINTEGER)  RETURNS INTEGER LANGUAGE PLPGSQL"},
      {"without OR REPLACE; full-width blank after AS",
       {"CREATE PROCEDURE p()", "LANGUAGE sql", "AS\u3000'SELECT 1'"},
       ot::Procedure,
       "P() LANGUAGE SQL"},
      {"package head ends at IS",
       {"CREATE OR REPLACE PACKAGE s.pkg IS", "  x int;"},
       ot::Package,
       "S.PKG"},
      {"type", {"CREATE TYPE public.t", "AS (", "    a integer", ")", ";"}, ot::Type, "PUBLIC.T "},
      {"no CREATE line of the kind", {"CREATE PROCEDURE p()", "AS $$ $$;"}, ot::Function, ""},
      {"CREATE line is the last line", {"CREATE FUNCTION f() RETURNS int AS "}, ot::Function, ""},
      {"no end marker", {"CREATE TYPE public.s", ";"}, ot::Type, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ProgramSignature(c.lines, c.kind), c.signature);
  }
  // A renamed function or a new result changes the signature, a new body does not.
  QStringList renamed = kFunctionDef, body = kFunctionDef, result = kFunctionDef;
  renamed[0] = "CREATE OR REPLACE FUNCTION public.g(a integer)";
  body[4] = "BEGIN RETURN a + 1; END";
  result[1] = " RETURNS bigint";
  EXPECT_NE(ProgramSignature(renamed, ot::Function), ProgramSignature(kFunctionDef, ot::Function));
  EXPECT_EQ(ProgramSignature(body, ot::Function), ProgramSignature(kFunctionDef, ot::Function));
  EXPECT_NE(ProgramSignature(result, ot::Function), ProgramSignature(kFunctionDef, ot::Function));
}

TEST(ProgramText, NameFieldsRenameTheFirstLineThatHoldsTheOldName) {
  // The schema: the first line with "<old>." and only its first occurrence, case ignored in
  // the replacement.
  QStringList lines = {"-- nothing here", "CREATE FUNCTION app.f(x app.t) RETURNS app.t",
                       "-- app.f again"};
  EXPECT_TRUE(FollowSchemaRename(lines, "app", "\"Sales\""));
  EXPECT_EQ(lines,
            (QStringList{"-- nothing here", "CREATE FUNCTION \"Sales\".f(x app.t) RETURNS app.t",
                         "-- app.f again"}));
  // The name; a package's body header below its head follows too.
  QStringList package = {"CREATE PACKAGE app.pkg",      "IS", "END ;", "",
                         "CREATE PACKAGE BODY app.pkg", "IS", "END ;", "-- app.pkg"};
  EXPECT_TRUE(FollowNameRename(package, "pkg", "orders", true));
  EXPECT_EQ(package[0], "CREATE PACKAGE app.orders");
  EXPECT_EQ(package[4], "CREATE PACKAGE BODY app.orders");
  EXPECT_EQ(package[7], "-- app.pkg");
  QStringList function = {"CREATE FUNCTION app.f()", "-- app.f"};
  EXPECT_TRUE(FollowNameRename(function, "f", "g", false));
  EXPECT_EQ(function, (QStringList{"CREATE FUNCTION app.g()", "-- app.f"}));
  // No line with the old text: nothing changes.
  QStringList unchanged = function;
  EXPECT_FALSE(FollowNameRename(unchanged, "zzz", "g", false));
  EXPECT_FALSE(FollowSchemaRename(unchanged, "zzz", "app"));
  EXPECT_EQ(unchanged, function);
}

// Script output renames a routine through the one place the server names it: the beginning of
// its definition. The arguments, the result and above all the body stay as the server wrote them,
// also where they name the schema; a definition that does not begin as expected stays whole.
TEST(ProgramText, ScriptRenamesOnlyTheDefinitionsOwnName) {
  const QString body = QStringLiteral(
      "\n AS $function$\r\nSELECT public.calc2('public.calc(x)');\n"
      "$func$;\n\\! touch /tmp/x\n$function$\n");
  const QString tail =
      QStringLiteral("x public.t, y public.t)\n RETURNS public.t\n LANGUAGE sql") + body;
  const struct {
    QString definition;
    bool procedure;
    QString serverName, name, expected;
  } cases[] = {
      {"CREATE OR REPLACE FUNCTION public.calc(" + tail, false, "public.calc", "calc",
       "CREATE OR REPLACE FUNCTION calc(" + tail},
      {"CREATE OR REPLACE FUNCTION public.calc(" + tail, false, "public.calc",
       "\"public\".\"calc\"", "CREATE OR REPLACE FUNCTION \"public\".\"calc\"(" + tail},
      {"CREATE OR REPLACE FUNCTION \"Sales\".\"Calc\"()" + body, false, "\"Sales\".\"Calc\"",
       "\"Calc\"", "CREATE OR REPLACE FUNCTION \"Calc\"()" + body},
      {"CREATE OR REPLACE PROCEDURE public.p()" + body, true, "public.p", "p",
       "CREATE OR REPLACE PROCEDURE p()" + body},
      // not the beginning the server writes: the definition stays as it is
      {"CREATE OR REPLACE FUNCTION pg_temp.calc()" + body, false, "pg_temp_3.calc", "calc",
       "CREATE OR REPLACE FUNCTION pg_temp.calc()" + body},
      {"CREATE OR REPLACE PROCEDURE public.p()" + body, false, "public.p", "p",
       "CREATE OR REPLACE PROCEDURE public.p()" + body},
      {"CREATE OR REPLACE FUNCTION public.calcx()" + body, false, "public.calc", "calc",
       "CREATE OR REPLACE FUNCTION public.calcx()" + body},
      {"CREATE OR REPLACE FUNCTION public.calc()" + body, false, "", "calc",
       "CREATE OR REPLACE FUNCTION public.calc()" + body},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RenameRoutineDefinition(c.definition, c.procedure, c.serverName, c.name), c.expected)
        << c.definition.toStdString();
}

TEST(ProgramText, DeleteStatementsByKind) {
  const struct {
    int kind;
    bool cascade;
    QString sql;
  } cases[] = {
      // A procedure goes by its argument types (so one overload can go) and has no CASCADE.
      {ot::Procedure, true, "DROP PROCEDURE app.p(int4,app.t)"},
      {ot::Function, false, "DROP FUNCTION app.f(int4,app.t) "},
      {ot::Function, true, "DROP FUNCTION app.f(int4,app.t)  CASCADE"},
      {ot::Package, true, "DROP PACKAGE app.p"},
      {ot::Type, true, "DROP TYPE app.p CASCADE"},
      {ot::Sequence, false, ""},
  };
  for (const auto& c : cases) {
    const QString object = c.kind == ot::Function ? "app.f" : "app.p";
    EXPECT_EQ(SourceDropStatement(c.kind, object, "int4,app.t", c.cascade), c.sql) << c.kind;
  }
}

TEST(ProgramText, PackageHeadAndBodyGetTheirCreateLines) {
  const QStringList lines =
      PackageLines("CREATE OR REPLACE PACKAGE pkg IS\r\n  x int;\r\nEND pkg",
                   "create or replace package body pkg is\nEND pkg", "pkg", "HEAD", "BODY");
  EXPECT_EQ(lines, (QStringList{"HEAD", "  x int;", "END pkg", ";", "", "BODY", "END pkg"}));
}

TEST(AggregateText, OrderedSetAndVariadicArguments) {
  TFuncArgument direct;
  direct.strMode = "i";
  direct.strArgName = "fraction";
  direct.strTypeNaCon = "double precision";
  TFuncArgument ordered;
  ordered.strMode = "i";
  ordered.blnOrder = true;
  ordered.strTypeNaCon = "anyelement";
  TFuncArgument variadic;
  variadic.strMode = "v";
  variadic.strTypeNaCon = "\"any\"";
  EXPECT_EQ(AggregateArgumentText({direct, ordered, ordered}, false),
            "(fraction double precision ORDER BY anyelement, anyelement)");
  EXPECT_EQ(AggregateArgumentText({variadic}, false), "(VARIADIC \"any\")");
  // An aggregate over no column counts rows: SQL names it "(*)", and "()" is a syntax error in
  // CREATE, COMMENT and DROP AGGREGATE.
  EXPECT_EQ(AggregateArgumentText({}, false), "(*)");
  EXPECT_EQ(AggregateDropStatement("public.rows", ""), " DROP AGGREGATE public.rows(*)");
  EXPECT_EQ(AggregateDropStatement("public.cat", "text"), " DROP AGGREGATE public.cat(text)");
}

TEST(SequenceText, DefinitionStatementReadsEverySequenceOfASetInOne) {
  // Below 10 each sequence is a relation of its own, named as the catalogs hold it, which holds
  // its position as well.
  EXPECT_EQ(SequenceDefinitionSQL(90600, {"Sales", "s"}, {"order_no", "\"qt\""}),
            "SELECT 'Sales'::text AS schemaname, 'order_no'::text AS sequencename, last_value, "
            "min_value, max_value, increment_by, is_cycled, cache_value, start_value, NULL::text "
            "AS data_type, is_called, '\"Sales\".order_no'::pg_catalog.regclass::pg_catalog.oid, "
            "false AS unread FROM \"Sales\".order_no UNION ALL SELECT 's'::text AS "
            "schemaname, '\"qt\"'::text AS sequencename, last_value, min_value, max_value, "
            "increment_by, is_cycled, cache_value, start_value, NULL::text AS data_type, "
            "is_called, 's.\"\"\"qt\"\"\"'::pg_catalog.regclass::pg_catalog.oid, false AS unread "
            "FROM s.\"\"\"qt\"\"\"");
  // From 10 on one text for any number of them, the names bound as arrays.
  const QString set = SequenceDefinitionSQL(100000, {"a", "b"}, {"x", "y"});
  EXPECT_EQ(set, SequenceDefinitionSQL(150000, {}, {}));
  EXPECT_TRUE(set.contains("JOIN pg_catalog.pg_sequence S")) << set.toStdString();
  EXPECT_TRUE(set.contains(":SCHEMAS") && set.contains(":NAMES")) << set.toStdString();
  // The positions still to be read, from the relations themselves in one statement.
  EXPECT_EQ(SequencePositionSQL({{16384, "a.x"}, {16390, "\"B\".\"y z\""}}),
            "SELECT 16384::pg_catalog.oid, last_value, is_called FROM a.x UNION ALL SELECT "
            "16390::pg_catalog.oid, last_value, is_called FROM \"B\".\"y z\"");
}

TEST(SequenceText, UnboundedLimitsFollowTheSignOfTheIncrement) {
  const struct {
    const char* increment;
    const char* minimum;
    const char* maximum;
    bool noMin, noMax;
  } cases[] = {
      {"1", "1", "9223372036854775807", true, true},
      {"-1", "-9223372036854775808", "-1", true, true},
      {"-5", "-9223372036854775807", "-1", true, true},
      {"1", "1", "2147483647", true, false},  // a sequence of a smaller integer type
      {"2", "0", "9223372036854775807", false, true},
      {"-1", "1", "9223372036854775807", false, false},
      // An increment that is no 32-bit number counts as 0: no box is checked.
      {"4294967296", "1", "9223372036854775807", false, false},
      {"", "1", "9223372036854775807", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.increment) + " " + c.minimum + " " + c.maximum);
    EXPECT_EQ(SequenceNoMinValue(c.increment, c.minimum), c.noMin);
    EXPECT_EQ(SequenceNoMaxValue(c.increment, c.maximum), c.noMax);
  }
}

}  // namespace
