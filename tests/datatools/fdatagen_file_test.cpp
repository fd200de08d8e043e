// The settings file of the test-data generator: what is written, that it reads back exactly,
// and which files are refused.
#include "datatools/fdatagen_file.h"
#include "datatools/fdatagen_values.h"
#include "services/qosub_globals.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <optional>

namespace {

// Checks that generator settings survive a write and a read unchanged, and which files the reader
// turns away. One test writes through WriteDataGenFile and compares every field it set after
// ReadDataGenFile; another feeds hand-made text through Write, so the reader is tested apart from
// the writer. The last covers file names and a write that cannot succeed. Each test runs with its
// own TqosubUnit, built before it and destroyed after it.
class DataGenFile : public ::testing::Test {
 protected:
  void SetUp() override { unit.emplace(); }
  void TearDown() override { unit.reset(); }

  // Opening with WriteOnly truncates, so a test can reuse one name, and the file is closed on
  // return, before anything reads it. A failed ASSERT here leaves only this helper; the calling
  // test goes on.
  static void Write(const QString& name, const QByteArray& text) {
    QDir().mkpath(DataGenDir());
    QFile file(DataGenDir() + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  std::optional<TqosubUnit> unit;
};

// Each call builds the same record afresh, so the test can write one and compare with another. The
// texts hold quotes, markup characters and non-ASCII letters, which must be escaped or encoded to
// survive in an attribute.
TColParams Settings() {
  TColParams c;
  c.ColumnName = "名前 \"x\"";
  c.SetType = stRandDtTm;
  c.NullPar = 15;
  c.NumFrom = -1.25;
  c.NumTo = 1e15;
  // 0.1 has no exact binary form and is later compared with EXPECT_EQ, so its text must carry
  // enough digits to give the same double.
  c.Marume = 0.1;
  c.StrType = 5;
  c.StrFull = true;
  c.FlgPrefix = true;
  c.StrPrefix = "P<&>";
  c.StrDigit = "12";
  c.DateFrom = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58));
  c.DateTo = QDateTime(QDate(2025, 1, 1), QTime(0, 0, 1));
  // An XML parser turns a literal tab in an attribute into a space, so the tab must be written as
  // a character reference.
  c.Variable = {"'a''b'", "  (SELECT 1)", "\tx"};
  c.TemplateName1 = "氏";
  c.TemplateName2 = "名";
  c.TemplateSep = " ";
  c.LinkOwner = "Sch";
  c.LinkTable = "t 1";
  c.LinkColumn = "c\"1";
  return c;
}

TEST_F(DataGenFile, WrittenAndReadBackExactly) {
  TDataGenOptions o;
  o.Mode = 2;
  o.Count = 123456789;
  o.MastOwner = "m s";
  o.MastTable = "parent";
  o.CountFrom = 2;
  o.CountTo = 7;
  o.UpdWhere = "id > 3\r\nAND name <> 'x'";
  // Only the name is set, so this column shows that untouched fields come back as defaults.
  TColParams second;
  second.ColumnName = "id";
  const std::vector<TColParams> columns = {Settings(), second};
  const QString name = DataGenFileName("orders");
  EXPECT_EQ(name, ProgramDataDir + "DATAGEN/orders.prm");
  WriteDataGenFile(name, o, columns);

  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.startsWith("<QODOC QODOC-VERSION=\"2\">")) << text.toStdString();
  EXPECT_TRUE(text.contains("<COL1 NAME=\"id\" SETTYPE=\"0\""));
  // The two flags are spelled differently in the file, one as 1 and the other as true.
  EXPECT_TRUE(text.contains("STRFULL=\"1\" FLGPREFIX=\"true\""));

  const auto read = ReadDataGenFile(name);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->size(), 1);
  const TDataGenOptions& r = read->first().Options;
  EXPECT_EQ(r.Mode, 2);
  EXPECT_EQ(r.Count, 123456789);
  EXPECT_EQ(r.MastOwner, "m s");
  EXPECT_EQ(r.MastTable, "parent");
  EXPECT_EQ(r.CountFrom, 2);
  EXPECT_EQ(r.CountTo, 7);
  EXPECT_EQ(r.UpdWhere, o.UpdWhere);
  ASSERT_EQ(read->first().Columns.size(), 2);
  const TColParams& c = read->first().Columns.first();
  const TColParams e = Settings();
  EXPECT_EQ(c.ColumnName, e.ColumnName);
  EXPECT_EQ(c.SetType, e.SetType);
  EXPECT_EQ(c.NullPar, e.NullPar);
  EXPECT_EQ(c.NumFrom, e.NumFrom);
  EXPECT_EQ(c.NumTo, e.NumTo);
  EXPECT_EQ(c.Marume, e.Marume);
  EXPECT_EQ(c.StrType, e.StrType);
  EXPECT_EQ(c.StrFull, e.StrFull);
  EXPECT_EQ(c.FlgPrefix, e.FlgPrefix);
  EXPECT_EQ(c.StrPrefix, e.StrPrefix);
  EXPECT_EQ(c.StrDigit, e.StrDigit);
  EXPECT_EQ(c.DateFrom, e.DateFrom);
  EXPECT_EQ(c.DateTo, e.DateTo);
  EXPECT_EQ(c.Variable, e.Variable);
  EXPECT_EQ(c.TemplateName1, e.TemplateName1);
  EXPECT_EQ(c.TemplateName2, e.TemplateName2);
  EXPECT_EQ(c.TemplateSep, e.TemplateSep);
  EXPECT_EQ(c.LinkOwner, e.LinkOwner);
  EXPECT_EQ(c.LinkTable, e.LinkTable);
  EXPECT_EQ(c.LinkColumn, e.LinkColumn);
  const TColParams& id = read->first().Columns.at(1);
  EXPECT_EQ(id.ColumnName, "id");
  EXPECT_EQ(id.SetType, stNone);
  // A date never set must read back as invalid, not as some real day.
  EXPECT_FALSE(id.DateFrom.isValid());
  EXPECT_FALSE(id.FlgPrefix);
}

TEST_F(DataGenFile, VersionsAndRootsDecideWhetherAnythingIsRead) {
  // FLGPREFIX is 1 here, where the writer puts true; both must read as true. The second column has
  // no NAME, and its VARIABLE splits at CR LF into x and y.
  const QByteArray body =
      "<DATAGEN MODE=\"1\" COUNT=\"5\"><COL0 NAME=\"a\" SETTYPE=\"1\" FLGPREFIX=\"1\"/>"
      "<b SETTYPE=\"10\" VARIABLE=\"x&#13;&#10;y\"/></DATAGEN>";
  struct Case {
    QByteArray head, tail;
    bool read;
  };
  // A version above 2, a missing one, one that is no number, or another root refuses the whole
  // file; 2.0 counts as 2, and 1 is still read.
  const QList<Case> cases = {
      {"<QODOC QODOC-VERSION=\"3\">", "</QODOC>", false},
      {"<QODOC>", "</QODOC>", false},
      {"<QODOC QODOC-VERSION=\"two\">", "</QODOC>", false},
      {"<OTHER QODOC-VERSION=\"2\">", "</OTHER>", false},
      {"<QODOC QODOC-VERSION=\"2.0\">", "</QODOC>", true},
      {"<QODOC QODOC-VERSION=\"1\">", "</QODOC>", true},
  };
  for (const Case& t : cases) {
    Write("t.prm", t.head + body + t.tail);
    const auto read = ReadDataGenFile(DataGenDir() + "t.prm");
    ASSERT_EQ(read.has_value(), t.read) << t.head.toStdString();
    if (!read) continue;
    const TDataGenSection& s = read->first();
    EXPECT_EQ(s.Options.Mode, 1);
    EXPECT_EQ(s.Options.Count, 5);
    ASSERT_EQ(s.Columns.size(), 2);
    // From version 2 the attribute names the column, before it the element's own name.
    const bool named = t.head.contains("2.0");
    EXPECT_EQ(s.Columns[0].ColumnName, named ? "a" : "COL0");
    EXPECT_EQ(s.Columns[1].ColumnName, named ? "" : "b");
    EXPECT_TRUE(s.Columns[0].FlgPrefix);
    EXPECT_EQ(s.Columns[1].Variable, (QStringList{"x", "y"}));
  }
  // Text cut off inside a tag gives no value, just as an absent file does.
  Write("broken.prm", "<QODOC QODOC-VERSION=\"2\"><DATAGEN");
  EXPECT_FALSE(ReadDataGenFile(DataGenDir() + "broken.prm").has_value());
  EXPECT_FALSE(ReadDataGenFile(DataGenDir() + "missing.prm").has_value());
}

TEST_F(DataGenFile, TableNamesBecomeSafeFileNames) {
  EXPECT_EQ(DataGenFileName("a/b:c"), ProgramDataDir + "DATAGEN/abc.prm");
  // An unwritable place is reported to the caller, which ignores it.
  QDir().mkpath(DataGenDir());
  // A directory already bearing the file's name makes the open fail whatever rights the user
  // running the test has.
  ASSERT_TRUE(QDir().mkpath(DataGenDir() + "x.prm"));
  EXPECT_THROW(WriteDataGenFile(DataGenDir() + "x.prm", {}, {}), Exception);
}

}  // namespace
