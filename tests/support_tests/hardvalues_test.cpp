// The table of hard values itself: it is created on every major, a faithful copy shows no
// difference, and the comparison sees exactly the changes a careless path makes (NULL for '',
// 0 for -0, LF for CR LF, a cut text, a lost row).
#include "support/hardvalues.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

using namespace tvxtest;

TEST(HardValues, FaithfulCopyIsEqualAndEveryCarelessChangeIsSeen) {
  requireServer();
  ScratchDatabase db("hardvalues");
  PgConn conn = db.connect();
  conn.exec(hardvalues::CreateSql("hv"));
  EXPECT_EQ(conn.scalar("SELECT count(*) FROM hv.hard_values"),
            std::to_string(hardvalues::kRowCount));
  EXPECT_EQ(conn.scalar("SELECT length(txt) FROM hv.hard_values WHERE id = " +
                        std::to_string(hardvalues::kMegabyte)),
            "1048576");
  EXPECT_EQ(conn.scalar("SELECT label FROM hv.hard_values WHERE id = " +
                        std::to_string(hardvalues::kTrue)),
            "true");

  // A copy through the texts of the values, as a file or a paste carries them.
  conn.exec(hardvalues::CreateCopySql("hv", "arrived"));
  std::string columns = "id::text, label";
  for (const auto& c : hardvalues::Columns()) columns += std::string(", ") + c.name + "::text";
  std::unique_ptr<PGresult, void (*)(PGresult*)> res(
      PQexec(conn.get(), ("SELECT " + columns + " FROM hv.hard_values ORDER BY id").c_str()),
      PQclear);
  ASSERT_EQ(PQresultStatus(res.get()), PGRES_TUPLES_OK);
  std::vector<hardvalues::TextRow> rows;
  for (int r = 0; r < PQntuples(res.get()); ++r) {
    hardvalues::TextRow row;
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
  std::set<std::pair<int, std::string>> seen;
  for (const auto& d : differences) seen.insert({d.id, d.column});
  const std::set<std::pair<int, std::string>> expected = {
      {hardvalues::kEmpty, "txt"},        {hardvalues::kEmpty, "bin"},
      {hardvalues::kNegativeZero, "flt"}, {hardvalues::kCrLf, "txt"},
      {hardvalues::kMegabyte, "txt"},     {hardvalues::kMicroseconds, "tstz"},
      {hardvalues::kTrue, "id"},
  };
  EXPECT_EQ(seen, expected) << hardvalues::Describe(differences);
  EXPECT_EQ(differences.size(), expected.size());
  // What a failure shows: both values, long ones shortened.
  for (const auto& d : differences) {
    if (d.id == hardvalues::kEmpty && d.column == "txt") {
      EXPECT_EQ(d.source, "");
      EXPECT_EQ(d.copy, "<NULL>");
    }
    if (d.id == hardvalues::kMegabyte) {
      EXPECT_LT(d.source.size(), 100u);
    }
  }
}
