// Field kinds and values: one result with a column of each type.
#include "dbtest.h"

#include <gtest/gtest.h>

using namespace tvxtest;

namespace {

// One wide row, with a column for each PostgreSQL type under test, is opened on a scratch database
// and read back through the field objects. The fixture prepares the session, creates the custom
// types and leaves the query open, so its two tests only look at fields. The first compares kind,
// size and text against a table; the second goes through the typed getters, their refusals and the
// display side. A separate test with its own database sends Japanese text through a session whose
// client encoding is SJIS, as parameter, literal and posted row.
class FieldKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    requireServer();
    conn = dbtest::Connect(db);
    // The types must exist before the query casts to them. The time zone must be set before it
    // too, since the server writes a timestamptz in the session's zone: the expected text ending
    // in +09 depends on it.
    conn->ExecScript(
        "SET TimeZone = 'Asia/Tokyo';"
        "CREATE DOMAIN short_code AS varchar(5);"
        "CREATE DOMAIN code_list AS short_code[];"
        "CREATE TYPE mood AS ENUM ('ok', 'sad');");
    q.SetConnection(conn.get());
    // A numeric of negative scale exists from PostgreSQL 15 on.
    const QString negativeScale = NegativeScale() ? " 12345::numeric(5,-2) AS nneg," : "";
    // The optional column brings its own trailing comma, so an empty string leaves the select list
    // valid. The int8 value is 2^53 + 1, which a double cannot hold, so a detour through floating
    // point would show.
    q.Open(
        "SELECT true AS b, NULL::bool AS bnull, 1::int2 AS i2, 2::int4 AS i4,"
        " 9007199254740993::int8 AS i8, 4294967295::oid AS o, 1.5::float4 AS f4, 0.1::float8 AS f8,"
        " 123::numeric(14,0) AS nbcd, 123::numeric(15,0) AS nwide, 12.345::numeric(10,3) AS nfmt,"
        " 1e20::numeric AS nfree," +
        negativeScale +
        " 'abc'::varchar(10) AS vc,"
        " 'ab'::char(4) AS ch, 'long text'::text AS tx, 'x'::\"char\" AS c1, 'pg'::name AS nm,"
        " '2024-02-29'::date AS d, '13:14:15.5'::time AS t,"
        " '2024-02-29 13:14:15.123456'::timestamp AS ts, '2024-02-29 13:14:15+09'::timestamptz AS "
        "tz,"
        " '1 day 02:00'::interval AS iv, '\\x00ff41'::bytea AS by,"
        " 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid AS u, '{\"a\":1}'::json AS js,"
        " '{\"a\": 1}'::jsonb AS jb, '<a/>'::xml AS x, ARRAY[1,2] AS arr, ARRAY['a b','c'] AS tarr,"
        " 'abc'::short_code AS dom, '{x}'::code_list AS domarr, 'ok'::mood AS en,"
        " '{ok}'::mood[] AS enarr, 'public'::regnamespace AS reg, 1 AS dup, 2 AS dup");
  }

  static bool NegativeScale() { return serverMajor() >= 15; }

  // Members are destroyed in reverse order: the query first, then the connection it points to,
  // then the scratch database. Keep this order, as the query is given only a raw pointer.
  ScratchDatabase db{"tvx_db_field"};
  std::unique_ptr<TFDConnection> conn;
  TFDQuery q;
};

TEST_F(FieldKinds, KindSizeAndTextPerType) {
  struct Expect {
    const char* name;
    TFieldType type;
    // What the size means depends on the kind: the declared length for varchar(10), the scale for
    // numeric(10,3), which gives 3, and 0 for text, which has no limit. Precision is checked
    // apart, after the loop.
    int size;
    const char* text;
  };
  // The two plain numerics sit on either side of a boundary: 14 digits with no scale are still
  // ftBCD, 15 are ftFMTBcd.
  const Expect expected[] = {
      {"b", ftBoolean, 0, "True"},
      {"bnull", ftBoolean, 0, ""},
      {"i2", ftSmallint, 0, "1"},
      {"i4", ftInteger, 0, "2"},
      {"i8", ftLargeint, 0, "9007199254740993"},
      {"o", ftLongWord, 0, "4294967295"},
      {"f4", ftSingle, 0, "1.5"},
      {"f8", ftFloat, 0, "0.1"},
      {"nbcd", ftBCD, 0, "123"},
      {"nwide", ftFMTBcd, 0, "123"},
      {"nfmt", ftFMTBcd, 3, "12.345"},
      {"nfree", ftFMTBcd, 0, "100000000000000000000"},
      {"nneg", ftFMTBcd, -2, "12300"},  // a negative scale (PostgreSQL 15) reads signed
      {"vc", ftWideString, 10, "abc"},
      {"ch", ftFixedWideChar, 4, "ab  "},
      {"tx", ftWideMemo, 0, "long text"},
      {"c1", ftFixedWideChar, 1, "x"},
      {"nm", ftWideString, 63, "pg"},
      {"d", ftDate, 0, "2024-02-29"},
      {"t", ftTime, 0, "13:14:15.5"},
      {"ts", ftTimeStamp, 0, "2024-02-29 13:14:15.123456"},
      {"tz", ftTimeStampOffset, 0, "2024-02-29 13:14:15+09"},
      {"iv", ftOraInterval, 0, "1 day 02:00:00"},
      {"by", ftBlob, 0, "\x00\xff\x41"},
      {"u", ftGuid, 38, "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
      {"js", ftWideMemo, 0, "{\"a\":1}"},
      {"jb", ftWideMemo, 0, "{\"a\": 1}"},
      {"x", ftWideMemo, 0, "<a/>"},
      {"arr", ftArray, 0, "{1,2}"},
      {"tarr", ftArray, 0, "{\"a b\",c}"},
      {"dom", ftWideString, 5, "abc"},  // a domain takes its base type's kind and size
      {"domarr", ftArray, 0, "{x}"},
      {"en", ftWideString, 0, "ok"},
      {"enarr", ftArray, 0, "{ok}"},
      {"reg", ftWideString, 0, "public"},
  };
  for (const auto& e : expected) {
    // On an older server the column is not in the result, and FieldByName would throw for it as it
    // does for an unknown name.
    if (e.name == std::string("nneg") && !NegativeScale()) continue;
    TField* f = q.FieldByName(e.name);
    EXPECT_EQ(f->DataType(), e.type) << e.name;
    EXPECT_EQ(f->Size(), e.size) << e.name;
    // The bytea value starts with a zero byte, which would end a C string at once, so its length
    // of 3 is given. Latin-1 maps each byte to the character of the same number.
    const QString text =
        e.type == ftBlob ? QString::fromLatin1(QByteArray(e.text, 3)) : QString::fromUtf8(e.text);
    EXPECT_EQ(f->AsString(), text) << e.name;
  }
  EXPECT_EQ(q.FieldByName("nfmt")->Precision(), 10);
  EXPECT_EQ(q.FieldByName("nbcd")->Precision(), 14);
  if (NegativeScale()) {
    EXPECT_EQ(q.FieldByName("nneg")->Precision(), 5);
  }
  // Repeated names are numbered; names are found without regard to case.
  EXPECT_EQ(q.FieldByName("DUP")->AsInteger(), 1);
  EXPECT_EQ(q.FieldByName("dup_1")->AsInteger(), 2);
  EXPECT_EQ(q.FindField("nosuch"), nullptr);
  EXPECT_THROW(q.FieldByName("nosuch"), EDatabaseError);
}

TEST_F(FieldKinds, TypedReadsAndDisplay) {
  EXPECT_TRUE(q.FieldByName("b")->AsBoolean());
  EXPECT_TRUE(q.FieldByName("bnull")->IsNull());
  // A null reads as false, so only IsNull tells it from a stored false.
  EXPECT_FALSE(q.FieldByName("bnull")->AsBoolean());
  EXPECT_EQ(q.FieldByName("i8")->AsLargeInt(), 9007199254740993LL);
  // A value too large for 32 bits throws instead of being cut to its low bits.
  EXPECT_THROW(q.FieldByName("i8")->AsInteger(), EDatabaseError);
  // OIDs are unsigned: one above 2^31 - 1 is no negative integer.
  EXPECT_EQ(q.FieldByName("o")->AsLongWord(), 4294967295U);
  EXPECT_THROW(q.FieldByName("o")->AsInteger(), EDatabaseError);
  EXPECT_EQ(q.FieldByName("o")->Value(), QVariant::fromValue(quint32(4294967295U)));
  EXPECT_DOUBLE_EQ(q.FieldByName("nfmt")->AsFloat(), 12.345);
  EXPECT_EQ(q.FieldByName("nfmt")->AsInteger(), 12);
  EXPECT_THROW(q.FieldByName("vc")->AsInteger(), EDatabaseError);
  EXPECT_EQ(q.FieldByName("d")->AsDateTime(), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
  EXPECT_EQ(q.FieldByName("t")->Value(), QVariant(QTime(13, 14, 15, 500)));
  // 13:14:15 at nine hours ahead is 04:14:15 UTC; both the offset and the instant have to survive.
  const QDateTime tz = q.FieldByName("tz")->AsDateTime();
  EXPECT_EQ(tz.offsetFromUtc(), 9 * 3600);
  EXPECT_EQ(tz.toUTC(), QDateTime(QDate(2024, 2, 29), QTime(4, 14, 15), Qt::UTC));
  // QTime holds milliseconds, so .123456 comes back as 123 here, while AsString keeps all six
  // digits.
  EXPECT_EQ(q.FieldByName("ts")->AsDateTime().time(), QTime(13, 14, 15, 123));
  EXPECT_THROW(q.FieldByName("iv")->AsDateTime(), EDatabaseError);
  EXPECT_EQ(q.FieldByName("by")->AsBytes(), QByteArray("\x00\xff\x41", 3));
  EXPECT_EQ(q.FieldByName("by")->Value(), QVariant(QByteArray("\x00\xff\x41", 3)));
  EXPECT_EQ(q.FieldByName("bnull")->Value(), QVariant());

  // Long texts and binaries show their kind in place of the value, as grids expect.
  EXPECT_EQ(q.FieldByName("tx")->DisplayText(), "(WIDEMEMO)");
  EXPECT_EQ(q.FieldByName("by")->DisplayText(), "(BLOB)");
  EXPECT_EQ(q.FieldByName("vc")->DisplayText(), "abc");
  EXPECT_EQ(q.FieldByName("i4")->Alignment(), taRightJustify);
  EXPECT_EQ(q.FieldByName("vc")->Alignment(), taLeftJustify);
  EXPECT_EQ(q.FieldByName("vc")->DisplayWidth(), 10);
  // This width does not follow the text, which is 26 characters long with its microseconds.
  EXPECT_EQ(q.FieldByName("ts")->DisplayWidth(), 18);
  EXPECT_TRUE(q.FieldByName("i4")->IsValidChar('7'));
  EXPECT_FALSE(q.FieldByName("i4")->IsValidChar('x'));
  EXPECT_TRUE(q.FieldByName("vc")->IsValidChar('x'));

  // A text hook changes what is read.
  q.FieldByName("vc")->OnGetText = [](TField*, QString& text, bool display) {
    if (display) text = "[" + text + "]";
  };
  EXPECT_EQ(q.FieldByName("vc")->DisplayText(), "[abc]");
  EXPECT_EQ(q.FieldByName("vc")->Text(), "abc");
}

// Text in another client encoding is converted both ways, never decoded with the wrong table.
TEST(FieldText, ClientEncodingOtherThanUtf8) {
  requireServer();
  ScratchDatabase db("tvx_db_enc");
  auto conn = dbtest::Connect(db);
  conn->ExecSQL("CREATE TABLE t (id int PRIMARY KEY, s text)");
  conn->ExecSQL("SET client_encoding TO 'SJIS'");
  TFDQuery q;
  q.SetConnection(conn.get());
  // The parameter and the literal reach the server by different ways, as a value and as part of
  // the statement, so each needs its own check.
  q.SQL.SetText("SELECT :v AS v, 'カナ漢字' AS lit");
  q.ParamByName("v").SetAsString(QString::fromUtf8("日本語"));
  q.Open();
  EXPECT_EQ(q.FieldByName("v")->AsString(), QString::fromUtf8("日本語"));
  EXPECT_EQ(q.FieldByName("lit")->AsString(), QString::fromUtf8("カナ漢字"));

  q.Open("SELECT id, s FROM t");
  q.Insert();
  q.FieldByName("id")->SetAsInteger(1);
  // In SJIS the second byte of this character is 0x5C, the backslash, so code that handles the
  // bytes without regard to the encoding would damage it.
  q.FieldByName("s")->SetAsString(QString::fromUtf8("表"));
  q.Post();
  // Reading back in UTF-8 shows what was really stored; under SJIS, matching mistakes in writing
  // and reading could cancel out.
  conn->ExecSQL("SET client_encoding TO 'UTF8'");
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT s FROM t"), QString::fromUtf8("表"));
}

}  // namespace
