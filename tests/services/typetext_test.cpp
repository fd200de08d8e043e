// Type texts checked against the server: the type text built from a column's catalog type name
// and typmod must declare a column of the same type, and the plain cases must read exactly as
// format_type() writes them.
#include "services/qosub_quote.h"
#include "support/pgtest.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace tvxtest;

namespace {

// Sends type texts on a round trip through a PostgreSQL server: the declarations in kTypes become
// columns of one table, their type names and typmods are read from the catalog and formatted, and
// a second table declared with the formatted texts must have the same types. Cases, columns and
// catalog rows are matched by position, so their order must stay the same throughout. The two
// later tests need no server and pin the quoting of names and the choice of the length text.
struct TypeCase {
  const char* declaration;
  const char* typmodText;  // FormatTypmod
  bool sameAsServer;       // FormatTypeName reads exactly as format_type()
  int sinceMajor = 0;      // the first PostgreSQL that takes the declaration
};

// The typmod text is what stands in the parentheses of a declaration, not the catalog's raw
// number. A scale of zero is dropped, so numeric(10,0) gives "10", and an array shows its
// element's modifier. Interval fields alone give an empty text. Intervals with fields or a
// precision are marked false, so their text is not compared with the server's directly, only
// through the rebuilt table.
const TypeCase kTypes[] = {
    {"varchar(20)", "20", true},
    {"char(5)", "5", true},
    {"varchar(20)[]", "20", true},
    {"numeric(10,2)", "10,2", true},
    {"numeric(10,0)", "10", true},
    {"numeric(5,-2)", "5,-2", true, 15},  // negative scale
    {"numeric(3,5)", "3,5", true, 15},    // scale above the precision
    {"numeric(1000,-1000)", "1000,-1000", true, 15},
    {"numeric(8,3)[]", "8,3", true},
    {"numeric", "", true},
    {"bit(5)", "5", true},
    {"varbit(7)", "7", true},
    {"bit(4)[]", "4", true},
    {"time(3)", "3", true},
    {"timetz(2)", "2", true},
    {"timestamp(0)", "0", true},
    {"timestamptz(6)", "6", true},
    {"timestamp(3)[]", "3", true},
    {"text", "", true},
    {"interval", "", true},
    {"interval(3)", "3", false},
    {"interval year", "", false},
    {"interval month", "", false},
    {"interval year to month", "", false},
    {"interval day", "", false},
    {"interval hour", "", false},
    {"interval day to hour", "", false},
    {"interval minute", "", false},
    {"interval hour to minute", "", false},
    {"interval day to minute", "", false},
    {"interval second", "", false},
    {"interval second(2)", "2", false},
    {"interval minute to second", "", false},
    {"interval minute to second(4)", "4", false},
    {"interval hour to second(0)", "0", false},
    {"interval day to second", "", false},
    {"interval day to second(6)", "6", false},
    {"interval day to second(3)[]", "3", false},
};

}  // namespace

TEST(TypeText, AgreesWithServerFormatType) {
  requireServer();
  ScratchDatabase db("typetext");
  PgConn conn = db.connect();
  // These names break when written without quotes: a blank, a reserved word, a dot inside one
  // name, and capitals in both schema and type.
  conn.exec(
      "CREATE DOMAIN \"My Dom\" AS int; CREATE DOMAIN \"user\" AS int; "
      "CREATE DOMAIN \"a.b\" AS text; CREATE SCHEMA \"App\"; "
      "CREATE TYPE \"App\".\"Mood\" AS ENUM ('a')");
  std::vector<TypeCase> types;
  // Declarations the server is too old for are dropped before any column is numbered, so index i
  // means the same in types and in rows.
  for (const TypeCase& t : kTypes)
    if (serverMajor() >= t.sinceMajor) types.push_back(t);
  std::string columns;
  // Builds "c0 varchar(20), c1 char(5), ..." with a comma before each column but the first.
  for (size_t i = 0; i < types.size(); ++i)
    columns += (i ? ", c" : "c") + std::to_string(i) + " " + types[i].declaration;
  conn.exec("CREATE TABLE src (" + columns +
            ", d \"My Dom\", e \"user\", f \"a.b\"[], g \"App\".\"Mood\")");

  // What a column list reads: the type name without modifier, the typmod and the full text.
  const auto rows = conn.rows(
      "SELECT format_type(atttypid, NULL) || '|' || atttypmod || '|' || "
      "format_type(atttypid, atttypmod) FROM pg_attribute "
      "WHERE attrelid = 'src'::regclass AND attnum > 0 ORDER BY attnum");
  // The 4 are the columns d to g, which have no entry in types. This must be an ASSERT, since the
  // loop uses the row number as an index into types.
  ASSERT_EQ(rows.size(), types.size() + 4);

  std::string rebuilt;
  for (size_t i = 0; i < rows.size(); ++i) {
    const QStringList f = QString::fromStdString(rows[i]).split('|');
    const QString typeName = f[0], server = f[2];
    // The catalog holds -1 for a column without a modifier.
    const int typmod = f[1].toInt();
    const QString text = FormatTypeName(typeName, typmod, false);
    SCOPED_TRACE(rows[i] + " -> " + text.toStdString());
    // The last four rows skip these checks; they are judged only by the comparison of the two
    // tables at the end.
    if (i < types.size()) {
      EXPECT_EQ(FormatTypmod(typeName, typmod), QString(types[i].typmodText));
      if (types[i].sameAsServer) {
        EXPECT_EQ(text, server);
      }
      if (typeName.startsWith("interval")) {
        // The field qualifier alone: the server's text without the seconds precision.
        QString fields = server;
        // One digit is enough, because an interval's seconds precision runs from 0 to 6: "interval
        // day to second(3)[]" becomes "interval day to second[]".
        fields.remove(QRegularExpression("\\(\\d\\)"));
        EXPECT_EQ(AppendIntervalFields(typeName, typmod).toLower(), fields);
      }
    }
    rebuilt += (i ? ", c" : "c") + std::to_string(i) + " " + text.toStdString();
  }
  // The texts declare columns of exactly the same types.
  conn.exec("CREATE TABLE copy (" + rebuilt + ")");
  // Column names differ between the tables, so only the types are compared, in column order and
  // with their modifiers.
  EXPECT_EQ(conn.rows("SELECT format_type(atttypid, atttypmod) FROM pg_attribute "
                      "WHERE attrelid = 'copy'::regclass AND attnum > 0 ORDER BY attnum"),
            conn.rows("SELECT format_type(atttypid, atttypmod) FROM pg_attribute "
                      "WHERE attrelid = 'src'::regclass AND attnum > 0 ORDER BY attnum"));
}

// Parts already in quotes are not quoted again, and a dot inside quotes does not separate parts. A
// name of several words without a dot, such as character varying, stays bare, since in quotes it
// would no longer be read as the built-in type's spelling.
TEST(TypeText, TypmodMinusOneQuotesEachDottedPart) {
  EXPECT_EQ(FormatTypeName("\"App\".mood", -1, false), "\"App\".mood");
  EXPECT_EQ(FormatTypeName("\"App\".\"Mood\"[]", -1, false), "\"App\".\"Mood\"[]");
  EXPECT_EQ(FormatTypeName("\"My Dom\"", -1, false), "\"My Dom\"");
  EXPECT_EQ(FormatTypeName("\"a.b\"[]", -1, false), "\"a.b\"[]");
  EXPECT_EQ(FormatTypeName("App.Mood", -1, false), "\"App\".\"Mood\"");
  EXPECT_EQ(FormatTypeName("public.mood", -1, true), "\"public\".\"mood\"");
  EXPECT_EQ(FormatTypeName("character varying", -1, true), "character varying");
}

TEST(TypeText, LengthColumn) {
  const QVariant null;
  struct Case {
    QString type;
    QVariant length, precision, scale;
    QString expected;
  };
  // The type decides which numbers count: character types use the length, numeric the precision
  // and scale, and bit varying the precision even when a length of 9 is given. A scale without a
  // precision shows nothing, and integer shows nothing although it has a precision of 32.
  const Case cases[] = {
      {"character varying", 20, null, null, "20"},
      {"char[]", 3, null, null, "3"},
      {"varchar", null, null, null, ""},
      {"numeric", null, 10, 2, "10,2"},
      {"numeric[]", null, 10, null, "10"},
      {"numeric", null, null, 2, ""},
      {"bit varying", 9, 7, null, "7"},
      {"interval DAY TO SECOND[]", null, 3, null, "3"},
      {"interval YEAR", null, 3, null, ""},
      {"integer", null, 32, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetTypeLengthText(c.type, c.length, c.precision, c.scale), c.expected)
        << c.type.toStdString();
    // The variable starts filled so that the rows expecting an empty text prove that this overload
    // overwrites it.
    QString text = "stale";
    GetTypeLengthText(c.type, c.length, c.precision, c.scale, 99, "C", text);
    EXPECT_EQ(text, c.expected) << c.type.toStdString();
  }
}
