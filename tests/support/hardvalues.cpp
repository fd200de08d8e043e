/*
 * Builds the table of hard values as SQL text and checks, on the server, how a copy of it turned
 * out. Columns() fixes the column order that CreateSql, Compare and InsertTexts all follow, and
 * Rows() supplies the literals. CreateSql has to run before CreateCopySql's statement, which takes
 * its layout from hard_values. Compare then collects the differences and Describe turns them into
 * text.
 */
#include "hardvalues.h"

#include <libpq-fe.h>

#include <memory>
#include <sstream>
#include <stdexcept>

namespace tvxtest::hardvalues {

namespace {

// The rows: id, then column = literal pairs (literals as SQL text, dollar-quoted where they hold
// quotes or backslashes).
struct RowValues {
  int id;
  const char* label;
  // Holds only the columns that are not NULL; CreateSql leaves the others out of its INSERT, and
  // they become NULL for want of a default.
  std::vector<std::pair<const char*, std::string>> values;
};

// The literals are SQL expressions that the server evaluates, so the megabyte row is sent as a
// short repeat call: 16 characters times 65536 is 1,048,576. A new row needs its id in the Row
// enum as well.
std::vector<RowValues> Rows() {
  return {
      {kNull, "null", {}},
      {kEmpty,
       "empty",
       {{"txt", "''"},
        {"bin", "'\\x'"},
        {"ints", "'{}'"},
        {"texts", "'{}'"},
        {"doc", "'\"\"'"},
        {"pt", "'(\"\",)'"},
        {"flag", "false"}}},
      {kLf, "lf", {{"txt", "E'line one\\nline two'"}}},
      {kCrLf, "crlf", {{"txt", "E'line one\\r\\nline two\\r\\n'"}}},
      {kCr, "cr", {{"txt", "E'cr\\ronly'"}}},
      {kTab, "tab", {{"txt", "E'a\\tb\\t'"}}},
      {kQuotes, "quotes", {{"txt", "$q$'apostrophe first, \"double\" inside$q$"}}},
      {kBackslash,
       "backslash",
       {{"txt", "$q$C:\\temp\\new \\x41 \\\\$q$"}, {"texts", "$q${\"C:\\\\temp\"}$q$"}}},
      {kBlanks, "blanks", {{"txt", "'  both ends  '"}, {"texts", "'{\"\u3000全角\u3000\"}'"}}},
      {kJapanese, "japanese", {{"txt", "'日本語のテキスト：東京都千代田区'"}}},
      {kEmoji, "emoji", {{"txt", "'😀 👍🏽 👨‍👩‍👧'"}}},
      {kFormula, "formula", {{"txt", "'=1+2'"}}},
      {kDigits, "digits", {{"txt", "'007'"}}},
      {kEscapeLike, "escape-like", {{"txt", "'_x0041_ and _x000D_'"}}},
      {kMegabyte, "megabyte", {{"txt", "repeat('0123456789abcdef', 65536)"}}},
      {kBytes, "bytes", {{"bin", "'\\x00ff000a0d09225c00'"}}},
      {kWideNumber,
       "wide-number",
       {{"num", "1234567890123456789012345678.0123456789"}, {"big", "9007199254740993"}}},
      {kPlainNumber,
       "plain-number",
       {{"num", "-1200.5"}, {"big", "42"}, {"flt", "0.1"}, {"r4", "0.1"}}},
      {kNaN, "nan", {{"num", "'NaN'"}, {"flt", "'NaN'"}, {"r4", "'NaN'"}}},
      {kInfinity, "infinity", {{"flt", "'Infinity'"}, {"r4", "'-Infinity'"}}},
      {kNegativeZero, "negative-zero", {{"flt", "'-0'"}, {"r4", "'-0'"}}},
      {kMicroseconds,
       "microseconds",
       {{"tstz", "'2024-01-31 02:30:00.123456-05'"},
        {"ts", "'2024-01-31 02:30:00.123456'"},
        {"d", "'2024-02-29'"},
        {"tm", "'23:59:59.999999'"},
        {"iv", "'-00:00:00.000001'"}}},
      {kMilliseconds,
       "milliseconds",
       {{"tstz", "'2024-07-01 12:00:00.5+02'"},
        {"ts", "'2024-01-31 12:34:56'"},
        {"d", "'1900-03-01'"},
        {"tm", "'12:34:56.789'"}}},
      {kOutOfRange,
       "out-of-range",
       {{"tstz", "'infinity'"},
        {"ts", "'1899-12-31 23:59:59'"},
        {"d", "'0044-03-15 BC'"},
        {"tm", "'24:00:00'"}}},
      {kInterval, "interval", {{"iv", "'1 year 2 mons 3 days 04:05:06.789'"}}},
      {kArrays,
       "arrays",
       {{"ints", "'{1,NULL,3}'"}, {"texts", "$q${\"a,b\",\"c\\\"d\",NULL,\"\",\"x y\"}$q$"}}},
      {kJson, "json", {{"doc", "$q${\"a\": [1, \"x\\ny\"], \"b\": null, \"c\": \"日本\"}$q$"}}},
      {kUuid, "uuid", {{"uid", "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'"}}},
      {kEnum, "enum", {{"feel", "'so-so, really'"}}},
      {kComposite, "composite", {{"pt", "$q$(\"x, \"\"y\"\"\",2)$q$"}}},
      {kTrue, "true", {{"flag", "true"}}},
  };
}

// Sizes are in bytes. A text of up to 80 passes whole; the megabyte value becomes its first 60
// bytes and "... (1048576 bytes)".
std::string Shorten(const std::string& text) {
  if (text.size() <= 80) return text;
  return text.substr(0, 60) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string Quoted(const std::string& name) {
  return "\"" + name + "\"";
}

}  // namespace

// Built once, on the first call. A column added here also needs a place in every row given to
// InsertTexts, and a type created by CreateSql must be known to its "own" test.
const std::vector<Column>& Columns() {
  static const std::vector<Column> columns = {
      {"txt", "text"},     {"bin", "bytea"},    {"num", "numeric(38,10)"}, {"big", "bigint"},
      {"flt", "float8"},   {"r4", "real"},      {"tstz", "timestamptz"},   {"ts", "timestamp"},
      {"d", "date"},       {"tm", "time"},      {"iv", "interval"},        {"ints", "int[]"},
      {"texts", "text[]"}, {"doc", "jsonb"},    {"uid", "uuid"},           {"feel", "mood"},
      {"pt", "pair"},      {"flag", "boolean"},
  };
  return columns;
}

// The order of the statements matters: the types live in the schema and the table uses them, so
// each must exist before the next.
std::string CreateSql(const std::string& schema) {
  const std::string s = Quoted(schema);
  std::string sql = "CREATE SCHEMA " + s + ";\n";
  sql += "CREATE TYPE " + s + ".mood AS ENUM ('sad', 'so-so, really', 'happy');\n";
  sql += "CREATE TYPE " + s + ".pair AS (label text, n int);\n";
  sql += "CREATE TABLE " + s + ".hard_values (id int PRIMARY KEY, label text";
  for (const Column& c : Columns()) {
    const std::string type = std::string(c.type);
    // The two types made above are found only through their schema unless the search path names
    // it. With the schema hv, feel is declared as "hv".mood, while txt stays plain text.
    const bool own = type == "mood" || type == "pair";
    sql += ", " + std::string(c.name) + " " + (own ? s + "." + type : type);
  }
  sql += ");\n";
  for (const RowValues& r : Rows()) {
    std::string names = "id, label";
    std::string values = std::to_string(r.id) + ", '" + r.label + "'";
    // Names and values grow in step. Row 13 ends up as (id, label, txt) VALUES (13, 'digits',
    // '007').
    for (const auto& [column, literal] : r.values) {
      names += std::string(", ") + column;
      values += ", " + literal;
    }
    sql += "INSERT INTO " + s + ".hard_values (" + names + ") VALUES (" + values + ");\n";
  }
  return sql;
}

// LIKE takes over the layout without the rows, and INCLUDING ALL brings the primary key along.
std::string CreateCopySql(const std::string& schema, const std::string& table) {
  return "CREATE TABLE " + Quoted(schema) + "." + Quoted(table) + " (LIKE " + Quoted(schema) +
         ".hard_values INCLUDING ALL);";
}

// Works in two passes: first the ids found on one side only, then each column over the ids both
// sides share, so a missing row is not reported again for its columns. Source and copy go into the
// SQL as they are, so the caller quotes them where needed.
std::vector<Difference> Compare(const PgConn& conn, const std::string& source,
                                const std::string& copy) {
  std::vector<Difference> out;
  for (const std::string& row :
       conn.rows("SELECT coalesce(s.id, c.id) FROM " + source + " s FULL JOIN " + copy +
                 " c USING (id) WHERE s.id IS NULL OR c.id IS NULL ORDER BY 1")) {
    const int id = std::stoi(row);
    // No such id in the copy means the row was lost, and the id is shown on the source side.
    // Otherwise the copy has a row too many, and the id is shown on its side.
    const bool missing = conn.scalar("SELECT count(*) FROM " + copy + " WHERE id = " + row) == "0";
    out.push_back({id, "id", missing ? row : "<none>", missing ? "<none>" : row});
  }
  // The label is not part of Columns(), so it is added by hand.
  std::vector<std::string> columns = {"label"};
  for (const Column& c : Columns()) columns.push_back(c.name);
  for (const std::string& column : columns) {
    // The values alone would miss some changes: -0 equals 0 as float8, but the texts "-0" and "0"
    // differ. NULL is replaced by '<NULL>' only in the output, not in the condition, so a text
    // that really reads "<NULL>" still counts as different from NULL.
    const std::string s = "s." + column;
    const std::string c = "c." + column;
    // Row by row: the texts of both values, so that a failure shows what arrived.
    const std::string sql = "SELECT s.id, coalesce(" + s + "::text, '<NULL>'), coalesce(" + c +
                            "::text, '<NULL>') FROM " + source + " s JOIN " + copy +
                            " c USING (id) WHERE " + s + " IS DISTINCT FROM " + c + " OR " + s +
                            "::text IS DISTINCT FROM " + c + "::text ORDER BY 1";
    // The result is owned by the pointer, so PQclear also runs when the status check throws.
    std::unique_ptr<PGresult, void (*)(PGresult*)> res(PQexec(conn.get(), sql.c_str()), PQclear);
    if (PQresultStatus(res.get()) != PGRES_TUPLES_OK)
      throw std::runtime_error(PQerrorMessage(conn.get()));
    for (int i = 0; i < PQntuples(res.get()); ++i)
      out.push_back({std::atoi(PQgetvalue(res.get(), i, 0)), column,
                     Shorten(PQgetvalue(res.get(), i, 1)), Shorten(PQgetvalue(res.get(), i, 2))});
  }
  // Sorted by column, then by id within it, after the differences of missing rows; one row's
  // differences may therefore lie apart.
  return out;
}

// No differences give an empty string.
std::string Describe(const std::vector<Difference>& differences) {
  std::ostringstream s;
  for (const Difference& d : differences)
    s << "row " << d.id << ", " << d.column << ": [" << d.source << "] arrived as [" << d.copy
      << "]\n";
  return s.str();
}

void InsertTexts(const PgConn& conn, const std::string& table, const std::vector<TextRow>& rows) {
  // The 2 stands for id and label, ahead of Columns(). With 18 columns the statement ends in $20,
  // and as it names no columns, the table's own order decides where each value goes.
  const size_t count = Columns().size() + 2;
  std::string sql = "INSERT INTO " + table + " VALUES (";
  for (size_t i = 1; i <= count; ++i) sql += (i > 1 ? ", $" : "$") + std::to_string(i);
  sql += ")";
  for (const TextRow& row : rows) {
    // Checked row by row just before sending. Rows ahead of a bad one have already been inserted,
    // and stay unless the caller's transaction is rolled back.
    if (row.size() != count)
      throw std::runtime_error("InsertTexts: a row of " + std::to_string(row.size()) +
                               " values for " + std::to_string(count) + " columns");
    std::vector<const char*> values;
    // A null pointer is sent as NULL, while an empty string stays an empty text. The pointers
    // refer to the strings in row, which outlive the call.
    for (const auto& v : row) values.push_back(v ? v->c_str() : nullptr);
    // With no parameter types given, the server takes each from its target column; with no formats
    // given, the values travel as text ending at the first zero byte.
    std::unique_ptr<PGresult, void (*)(PGresult*)> res(
        PQexecParams(conn.get(), sql.c_str(), int(count), nullptr, values.data(), nullptr, nullptr,
                     0),
        PQclear);
    if (PQresultStatus(res.get()) != PGRES_COMMAND_OK)
      throw std::runtime_error(PQerrorMessage(conn.get()));
  }
}

}  // namespace tvxtest::hardvalues
