// The table of hard values itself: it is created on every major, a faithful copy shows no
// difference, and the comparison sees exactly the changes a careless path makes (NULL for '',
// 0 for -0, LF for CR LF, a cut text, a lost row).
#include "support/hardvalues.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <set>
#include <utility>

using namespace tvxtest;

// Checks the table of hard values and the tools that compare copies of it. Each row is first
// tested on the server for the values it should hold. The table is then read as texts, written
// into a second table and compared, which must give no difference. Only then is the copy damaged
// in known places, and the comparison must name exactly those. The order matters: the damage
// proves something only because the copy was equal just before.
TEST(HardValues, FaithfulCopyIsEqualAndEveryCarelessChangeIsSeen) {
  requireServer();
  ScratchDatabase db("hardvalues");
  PgConn conn = db.connect();
  conn.exec(hardvalues::CreateSql("hv"));
  EXPECT_EQ(conn.scalar("SELECT count(*) FROM hv.hard_values"),
            std::to_string(hardvalues::kRowCount));

  // Each row holds what its name promises and nothing else: the columns it sets are the only
  // ones not NULL, and a condition on their values holds.
  std::string all;
  // Joins the names with ", " and no leading separator, ready to be the arguments of num_nonnulls.
  // The id is not among them, or the kNull row could not count 0.
  for (const auto& c : hardvalues::Columns()) all += std::string(all.empty() ? "" : ", ") + c.name;
  // Some conditions look roundabout for a reason. Negative zero is compared as text, because -0 =
  // 0 is true as a number. NaN can be compared with =, since PostgreSQL treats NaN as equal to
  // itself. 9007199254740993 is 2^53 + 1, which no double holds, so the trip through float8 must
  // change it. The megabyte is 16 characters times 65536, which makes 1048576.
  const struct {
    int id;
    int set;  // columns not NULL
    const char* holds;
  } shapes[] = {
      {hardvalues::kNull, 0, "true"},
      {hardvalues::kEmpty, 7,
       R"(txt = '' AND bin = '\x' AND ints = '{}' AND texts = '{}' AND doc = '""' AND )"
       R"(pt::text = '("",)' AND NOT flag)"},
      {hardvalues::kLf, 1, R"(txt = E'line one\nline two')"},
      {hardvalues::kCrLf, 1, R"(txt = E'line one\r\nline two\r\n')"},
      {hardvalues::kCr, 1, R"(txt = E'cr\ronly')"},
      {hardvalues::kTab, 1, R"(txt = E'a\tb\t')"},
      {hardvalues::kQuotes, 1, R"(txt = $q$'apostrophe first, "double" inside$q$)"},
      {hardvalues::kBackslash, 2,
       R"(txt = $q$C:\temp\new \x41 \\$q$ AND texts = ARRAY[$q$C:\temp$q$])"},
      {hardvalues::kBlanks, 2,
       R"(txt = '  both ends  ' AND texts = ARRAY[U&'\3000\5168\89D2\3000'])"},
      {hardvalues::kJapanese, 1, R"(txt = '日本語のテキスト：東京都千代田区')"},
      {hardvalues::kEmoji, 1,
       R"(txt = U&'\+01F600 \+01F44D\+01F3FD \+01F468\200D\+01F469\200D\+01F467')"},
      {hardvalues::kFormula, 1, "txt = '=1+2'"},
      {hardvalues::kDigits, 1, "txt = '007'"},
      {hardvalues::kEscapeLike, 1, "txt = '_x0041_ and _x000D_'"},
      {hardvalues::kMegabyte, 1, "txt = repeat('0123456789abcdef', 65536)"},
      {hardvalues::kBytes, 1, R"(bin = '\x00ff000a0d09225c00'::bytea AND length(bin) = 9)"},
      {hardvalues::kWideNumber, 2,
       "num::text = '1234567890123456789012345678.0123456789' AND big = 9007199254740993 AND "
       "big::float8::numeric <> big"},
      {hardvalues::kPlainNumber, 4,
       "num = -1200.5 AND big = 42 AND flt = 0.1::float8 AND r4 = 0.1::real"},
      {hardvalues::kNaN, 3, "num = 'NaN' AND flt = 'NaN' AND r4 = 'NaN'"},
      {hardvalues::kInfinity, 2, "flt = 'Infinity' AND r4 = '-Infinity'"},
      {hardvalues::kNegativeZero, 2, "flt::text = '-0' AND r4::text = '-0'"},
      {hardvalues::kMicroseconds, 5,
       "tstz = '2024-01-31 07:30:00.123456+00' AND ts = '2024-01-31 02:30:00.123456' AND "
       "d = '2024-02-29' AND tm = '23:59:59.999999' AND iv = '-1 microsecond'"},
      {hardvalues::kMilliseconds, 4,
       "tstz = '2024-07-01 10:00:00.5+00' AND ts = '2024-01-31 12:34:56' AND d = '1900-03-01' "
       "AND tm = '12:34:56.789'"},
      {hardvalues::kOutOfRange, 4,
       "tstz = 'infinity' AND ts = '1899-12-31 23:59:59' AND d = '0044-03-15 BC' AND "
       "tm = '24:00:00'"},
      {hardvalues::kInterval, 1, "iv = '1 year 2 mons 3 days 04:05:06.789'"},
      {hardvalues::kArrays, 2,
       R"(ints::text = '{1,NULL,3}' AND texts::text = $q${"a,b","c\"d",NULL,"","x y"}$q$)"},
      {hardvalues::kJson, 1,
       R"(doc -> 'a' ->> 1 = E'x\ny' AND doc -> 'b' = 'null' AND doc ->> 'c' = '日本')"},
      {hardvalues::kUuid, 1, "uid = 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'"},
      {hardvalues::kEnum, 1, "feel::text = 'so-so, really'"},
      {hardvalues::kComposite, 1, R"((pt).label = 'x, "y"' AND (pt).n = 2)"},
      {hardvalues::kTrue, 1, "flag"},
  };
  // A value added to the table without a line here stops the test, instead of going unchecked.
  ASSERT_EQ(std::size(shapes), size_t(hardvalues::kRowCount));
  // Count and condition come back as one text, such as "7 true" for kEmpty, which sets txt, bin,
  // ints, texts, doc, pt and flag. A condition that meets an unexpected NULL gives NULL; coalesce
  // turns it into 'null', so the row still shows its count and fails visibly.
  for (const auto& row : shapes)
    EXPECT_EQ(
        conn.scalar("SELECT num_nonnulls(" + all + ") || ' ' || coalesce((" + row.holds +
                    ")::text, 'null') FROM hv.hard_values WHERE id = " + std::to_string(row.id)),
        std::to_string(row.set) + " true")
        << "row " << row.id << ": " << row.holds;

  // A copy through the texts of the values, as a file or a paste carries them.
  conn.exec(hardvalues::CreateCopySql("hv", "arrived"));
  // The server itself turns each column into text, so the client needs no knowledge of arrays,
  // intervals or composites.
  std::string columns = "id::text, label";
  for (const auto& c : hardvalues::Columns()) columns += std::string(", ") + c.name + "::text";
  // PQclear as the deleter frees the result on each way out, also when the assertion below leaves
  // the test early. A null result is covered too: PQresultStatus reports it as a fatal error.
  std::unique_ptr<PGresult, void (*)(PGresult*)> res(
      PQexec(conn.get(), ("SELECT " + columns + " FROM hv.hard_values ORDER BY id").c_str()),
      PQclear);
  ASSERT_EQ(PQresultStatus(res.get()), PGRES_TUPLES_OK);
  std::vector<hardvalues::TextRow> rows;
  for (int r = 0; r < PQntuples(res.get()); ++r) {
    hardvalues::TextRow row;
    // NULL has to be asked for separately, because PQgetvalue gives an empty string for it and ''
    // would become the same as NULL. Reading up to the terminating zero loses nothing: a
    // PostgreSQL text holds no zero byte, and bin arrives as hex digits.
    for (int c = 0; c < PQnfields(res.get()); ++c)
      row.push_back(PQgetisnull(res.get(), r, c)
                        ? std::nullopt
                        : std::optional<std::string>(PQgetvalue(res.get(), r, c)));
    rows.push_back(row);
  }
  hardvalues::InsertTexts(conn, "hv.arrived", rows);
  auto differences = hardvalues::Compare(conn, "hv.hard_values", "hv.arrived");
  EXPECT_TRUE(differences.empty()) << hardvalues::Describe(differences);

  // The careless changes: each must be one difference at its place.
  const std::string megabyte = std::to_string(hardvalues::kMegabyte);
  // Seven changes in six rows, since kEmpty (id 2) loses both txt and bin. Setting flt to 0
  // changes only the sign of zero, which a plain = would miss. The CR LF row has two line ends
  // replaced but counts once, as differences go by row and column.
  conn.exec(
      "UPDATE hv.arrived SET txt = NULL WHERE id = 2;"
      "UPDATE hv.arrived SET flt = 0 WHERE id = " +
      std::to_string(hardvalues::kNegativeZero) +
      ";"
      "UPDATE hv.arrived SET txt = replace(txt, E'\\r\\n', E'\\n') WHERE id = " +
      std::to_string(hardvalues::kCrLf) +
      ";"
      "UPDATE hv.arrived SET txt = left(txt, 32767) WHERE id = " +
      megabyte +
      ";"
      "UPDATE hv.arrived SET tstz = date_trunc('second', tstz) WHERE id = " +
      std::to_string(hardvalues::kMicroseconds) +
      ";"
      "UPDATE hv.arrived SET bin = NULL WHERE id = " +
      std::to_string(hardvalues::kEmpty) +
      ";"
      "DELETE FROM hv.arrived WHERE id = " +
      std::to_string(hardvalues::kTrue));
  differences = hardvalues::Compare(conn, "hv.hard_values", "hv.arrived");
  // A set makes the check independent of the order in which the differences are reported.
  std::set<std::pair<int, std::string>> seen;
  for (const auto& d : differences) seen.insert({d.id, d.column});
  // The deleted row is expected once, under the column "id", and not once for each of its columns.
  const std::set<std::pair<int, std::string>> expected = {
      {hardvalues::kEmpty, "txt"},        {hardvalues::kEmpty, "bin"},
      {hardvalues::kNegativeZero, "flt"}, {hardvalues::kCrLf, "txt"},
      {hardvalues::kMegabyte, "txt"},     {hardvalues::kMicroseconds, "tstz"},
      {hardvalues::kTrue, "id"},
  };
  EXPECT_EQ(seen, expected) << hardvalues::Describe(differences);
  // The set above would swallow a difference reported twice; the plain count does not.
  EXPECT_EQ(differences.size(), expected.size());
  // What a failure shows: both values, long ones shortened.
  for (const auto& d : differences) {
    if (d.id == hardvalues::kEmpty && d.column == "txt") {
      EXPECT_EQ(d.source, "");
      EXPECT_EQ(d.copy, "<NULL>");
    }
    // The source holds 1048576 characters here, far too many for a failure message.
    if (d.id == hardvalues::kMegabyte) {
      EXPECT_LT(d.source.size(), 100u);
    }
  }
}
