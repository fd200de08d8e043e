#pragma once

// A table of values that are hard to carry through a copy, a file or a paste: NULL beside the
// empty text, line ends (LF, CR LF, a lone CR), TAB, quotes, backslashes, blanks at both ends,
// Japanese, emoji, 1 MB of text, bytea with zero bytes, numbers no double can hold, NaN,
// Infinity and -0, date-time values with fractions and in another zone, intervals, arrays,
// jsonb, uuid, an enum and a composite. One row holds one hard value (or a few of one theme);
// the row's other columns are NULL, so that every column also carries NULLs.
//
// A path under test copies the table (or a result over it) into a table of the same columns,
// and Compare() lists every value that did not arrive as it was, by IS DISTINCT FROM of the
// values and of their texts: NULL differs from '', -0 from 0, CR LF from LF.
//
//   conn.exec(hardvalues::CreateSql("hv"));
//   conn.exec(hardvalues::CreateCopySql("hv", "arrived"));
//   ... the path writes hv.arrived ...
//   const auto diffs = hardvalues::Compare(conn, "hv.hard_values", "hv.arrived");
//   EXPECT_TRUE(diffs.empty()) << hardvalues::Describe(diffs);

#include "pgtest.h"

#include <optional>
#include <string>
#include <vector>

namespace tvxtest::hardvalues {

// The columns of hard_values in order: name and type as created (the enum and composite types
// live in the table's schema and are named here without it).
struct Column {
  const char* name;
  const char* type;
};
const std::vector<Column>& Columns();

// The row ids, by what the row holds.
enum Row : int {
  kNull = 1,      // every column NULL
  kEmpty,         // '' and the empty value of each kind that has one ('\x', '{}', false ...)
  kLf,            // text with LF
  kCrLf,          // text with CR LF, also at its end
  kCr,            // text with a lone CR
  kTab,           // text with TAB
  kQuotes,        // a single quote first, double quotes inside
  kBackslash,     // backslashes, also in an array element
  kBlanks,        // blanks (and full-width blanks) at both ends
  kJapanese,      // Japanese
  kEmoji,         // emoji beyond the basic plane, a modifier and a joined sequence
  kFormula,       // a text a spreadsheet would take for a formula: "=1+2"
  kDigits,        // a text of digits a spreadsheet would take for a number: "007"
  kEscapeLike,    // the workbook format's escape written literally: "_x0041_"
  kMegabyte,      // 1 MB (1,048,576 characters) of text
  kBytes,         // bytea with zero bytes, line ends, a quote and a backslash
  kWideNumber,    // numeric(38,10) and a bigint beyond a double's 53 bits
  kPlainNumber,   // numbers a double holds
  kNaN,           // NaN of numeric, float8 and real
  kInfinity,      // Infinity and -Infinity
  kNegativeZero,  // -0 of float8 and real
  kMicroseconds,  // timestamptz in another zone, timestamp, time, interval with microseconds
  kMilliseconds,  // timestamptz in a summer zone, timestamp and time with milliseconds
  kOutOfRange,    // date-times a spreadsheet has no serial for: before 1900, BC, infinity, 24:00
  kInterval,      // an interval of years, months, days and time
  kArrays,        // arrays with NULL, empty and quoted elements
  kJson,          // jsonb
  kUuid,          // uuid
  kEnum,          // enum
  kComposite,     // composite with a comma and a quote in its text
  kTrue,          // boolean true
  kRowCount = kTrue
};

// Statements that create the schema Schema, its types mood (enum) and pair (composite) and the
// table Schema.hard_values (id int PRIMARY KEY, label text naming the row, then Columns()),
// filled with the rows above.
std::string CreateSql(const std::string& schema);

// An empty table Schema.Table of the same columns and key.
std::string CreateCopySql(const std::string& schema, const std::string& table);

// One value that did not arrive as it was: the row id, the column, and both values as the
// server writes them as text (NULL as "<NULL>", long texts shortened).
struct Difference {
  int id = 0;
  std::string column;
  std::string source;
  std::string copy;
};

// Every value of Copy (a table or view with the columns of hard_values, schema-qualified) that is
// distinct from the value of Source in the same row and column, by IS DISTINCT FROM of the
// values and of their texts; a row missing on either side is one difference of column "id".
std::vector<Difference> Compare(const PgConn& conn, const std::string& source,
                                const std::string& copy);

// The differences as lines for a failure message.
std::string Describe(const std::vector<Difference>& differences);

// Inserts rows into Table (schema-qualified) given as the text of every column: id, label, then
// Columns() in order (std::nullopt for NULL). The server reads each text with the column's input
// function, as it reads a file or a paste.
using TextRow = std::vector<std::optional<std::string>>;
void InsertTexts(const PgConn& conn, const std::string& table, const std::vector<TextRow>& rows);

}  // namespace tvxtest::hardvalues
