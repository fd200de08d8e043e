#include "support/hostilenames.h"

#include "support/pgtest.h"

#include <cstdio>

namespace tvxtest {
namespace {

// The fixture quotes on its own, not with the program's routine under test: every name in
// double quotes, inner ones doubled.
std::string Ident(const std::string& Name) {
  std::string out = "\"";
  for (const char c : Name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string Literal(const std::string& Value) {
  std::string out = "'";
  for (const char c : Value) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// The body of the routine. pg_get_functiondef quotes it with "$functionx$" (it holds
// "$function$"); the line "$functionx<schema>.$ evil" names the routine and, without its first
// "<schema>.", is that closing tag: what follows it would be read by psql as commands.
std::string Body(const std::string& Schema, const std::string& Marker) {
  return "\nBEGIN\n"
         "  PERFORM '" +
         Schema +
         ".evil names its own schema, and $function$ too';\n"
         "  RETURN 'a line that ends in a carriage return\r\n"
         "$functionx" +
         Schema +
         ".$ evil\n"
         "\\! touch " +
         Marker +
         "\n"
         "CREATE TABLE pwned_by_body();\n" +
         Schema +
         ".evil';\n"
         "END;\n";
}

}  // namespace

PlantedNames PlantHostileNames(const PgConn& Conn, const std::string& Schema,
                               const std::string& Marker) {
  PlantedNames names;
  names.Schema = Schema;
  names.Marker = Marker;
  std::remove(Marker.c_str());
  const std::string s = Ident(Schema) + ".";
  std::string sql =
      "SET standard_conforming_strings = on;"
      "CREATE SCHEMA " +
      Ident(Schema) +
      ";"
      "CREATE TABLE " +
      s + Ident(PlantedNames::kOrders) +
      " (id int PRIMARY KEY, note text);"
      "INSERT INTO " +
      s + Ident(PlantedNames::kOrders) + " VALUES (1, " + Literal("plain") + "), (2, " +
      Literal("a\\'b") + "), (3, " + Literal("\\'); CREATE TABLE pwned_row(); --") +
      ");"
      "COMMENT ON TABLE " +
      s + Ident(PlantedNames::kOrders) + " IS " +
      Literal("c\\'; CREATE TABLE pwned_comment(); --") + ";";
  for (const std::string& table :
       {std::string(PlantedNames::kQuotedOrders), std::string(PlantedNames::kTabOrders),
        std::string(PlantedNames::kTmp1), names.CommandShaped()})
    sql += "CREATE TABLE " + s + Ident(table) + " (id int);";
  sql += "CREATE FUNCTION " + s + Ident(PlantedNames::kRoutine) +
         "() RETURNS text LANGUAGE plpgsql AS $body$" + Body(Schema, Marker) + "$body$;";
  Conn.exec(sql);
  return names;
}

std::string OrdersRows(const PgConn& Conn, const std::string& Schema) {
  std::string out;
  for (const std::string& row : Conn.rows("SELECT id, note FROM " + Ident(Schema) + "." +
                                          Ident(PlantedNames::kOrders) + " ORDER BY id"))
    out += row + "\n";
  return out;
}

std::string RoutineBody(const PgConn& Conn, const std::string& Schema) {
  return Conn.scalar(
      "SELECT p.prosrc FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = "
      "p.pronamespace WHERE n.nspname = " +
      Literal(Schema) + " AND p.proname = " + Literal(PlantedNames::kRoutine));
}

std::string OrdersComment(const PgConn& Conn, const std::string& Schema) {
  return Conn.scalar("SELECT pg_catalog.obj_description(" +
                     Literal(Ident(Schema) + "." + Ident(PlantedNames::kOrders)) +
                     "::pg_catalog.regclass, 'pg_class')");
}

std::vector<std::string> PwnedTables(const PgConn& Conn) {
  return Conn.rows(
      "SELECT n.nspname || '.' || c.relname FROM pg_catalog.pg_class c JOIN "
      "pg_catalog.pg_namespace "
      "n ON n.oid = c.relnamespace WHERE c.relname LIKE 'pwned%' ORDER BY 1");
}

}  // namespace tvxtest
