// The SQL history index "SQLLOG.IDX" in the work folder.
#include "platform/exceptions.h"
#include "platform/ui/textfile.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_sqlhistory.h"
#include "support/tempenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

class SQLHistory : public ::testing::Test {
 protected:
  TqosubUnit unit;
  void SetUp() override {
    TEditorProp prop;
    LoadSettings(prop, {});
    AppOption.TempDir = tvxtest::currentEnvironment().root() + "/work/deeper/temp/";
  }
  QString index() const { return AppOption.TempDir + "SQLLOG.IDX"; }
};

const QStringList kNames{"SQLLOG3.SQL", "SQLLOG2.SQL", "SQLLOG1.SQL"};

}  // namespace

TEST_F(SQLHistory, SavedInEveryEncodingAndLoadedBack) {
  struct Case {
    int encoding;
    QByteArray start;
  };
  const Case cases[] = {{0, "SQLLOG3"},
                        {1, "SQLLOG3"},
                        {2, "\xEF\xBB\xBFSQLLOG3"},
                        {3, QByteArray("\xFF\xFES\0Q\0", 6)},
                        {4, QByteArray("\xFE\xFF\0S\0Q", 6)},
                        {7, "SQLLOG3"}};  // an unknown number: the locale's encoding
  for (const Case& c : cases) {
    AppOption.Encoding = c.encoding;
    SQLHistoryList = kNames;
    SaveSQLHistoryIndex();  // creates the work folder with its parents
    QFile f(index());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith(c.start)) << c.encoding;
    SQLHistoryList = {"stale"};
    LoadSQLHistoryIndex();
    EXPECT_EQ(SQLHistoryList, kNames) << c.encoding;
  }
}

TEST_F(SQLHistory, IndexWithoutMarkIsUTF8AndProblemsLeaveAnEmptyList) {
  QDir().mkpath(AppOption.TempDir);
  WriteTextFile(index(), "SQLLOG1.SQL\r\n履歴.SQL\r\n", teUTF8, false);
  LoadSQLHistoryIndex();
  EXPECT_EQ(SQLHistoryList, (QStringList{"SQLLOG1.SQL", "履歴.SQL"}));

  QFile::remove(index());
  SQLHistoryList = {"stale"};
  LoadSQLHistoryIndex();
  EXPECT_TRUE(SQLHistoryList.isEmpty());
}

TEST_F(SQLHistory, AWorkFolderThatCannotBeMadeIsAnError) {
  const QString plain = tvxtest::currentEnvironment().root() + "/plain";
  QFile f(plain);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  AppOption.TempDir = plain + "/temp/";
  SQLHistoryList = kNames;
  EXPECT_THROW(SaveSQLHistoryIndex(), Exception);
}

namespace {

QStringList Names(std::initializer_list<int> numbers) {
  QStringList names;
  for (int n : numbers) names << "SQLLOG" + QString::number(n) + ".SQL";
  return names;
}

}  // namespace

TEST_F(SQLHistory, RecordingTakesTheLowestFreeNumberAndDropsOnlyTheOldestEntry) {
  struct Case {
    int size;
    QStringList before, after;
    QString written;  // the file that receives the text; empty: nothing is written
  };
  const Case cases[] = {
      {3, {}, Names({1}), "SQLLOG1.SQL"},
      // full: the oldest entry goes and its number is used again, now as the newest
      {3, Names({1, 2, 3}), Names({3, 1, 2}), "SQLLOG3.SQL"},
      // a deleted entry left its number free
      {3, Names({1, 3}), Names({2, 1, 3}), "SQLLOG2.SQL"},
      // names compare without case
      {2, {"sqllog1.sql"}, {"SQLLOG2.SQL", "sqllog1.sql"}, "SQLLOG2.SQL"},
      // the option was lowered: the oldest goes, every number is still taken, nothing is written
      {3, Names({1, 2, 3, 4, 5}), Names({1, 2, 3, 4}), ""},
      // no history at all
      {0, Names({1}), Names({1}), ""},
  };
  for (const Case& c : cases) {
    QDir(AppOption.TempDir).removeRecursively();
    AppOption.SQLBuf = c.size;
    SQLHistoryList = c.before;
    RecordSQLHistory({"select 1", "-- 日本語"});
    EXPECT_EQ(SQLHistoryList, c.after) << c.before.join(",").toStdString();
    QStringList files = QDir(AppOption.TempDir).entryList(QDir::Files);
    files.sort();
    if (c.written.isEmpty()) {
      EXPECT_TRUE(files.isEmpty()) << files.join(",").toStdString();
      continue;
    }
    EXPECT_EQ(files, QStringList({"SQLLOG.IDX", c.written}));
    EXPECT_EQ(ReadTextFile(AppOption.TempDir + c.written), "select 1\r\n-- 日本語\r\n");
    EXPECT_EQ(ReadTextFile(index()), c.after.join("\r\n") + "\r\n");
  }
}

TEST_F(SQLHistory, EntriesReadInTheFileEncodingAndUnreadableOnesAreEmpty) {
  AppOption.SQLBuf = 5;
  AppOption.Encoding = 3;  // UTF-16 little-endian
  RecordSQLHistory({"select 'あ'", ";"});
  RecordSQLHistory({"select 2"});
  QStringList lines{"stale"};
  LoadSQLHistoryEntry(1, lines);
  EXPECT_EQ(lines, QStringList({"select 'あ'", ";"}));
  LoadSQLHistoryEntry(0, lines);
  EXPECT_EQ(lines, QStringList({"select 2"}));
  EXPECT_EQ(SQLHistoryFilePath(0), AppOption.TempDir + "SQLLOG2.SQL");

  QFile::remove(AppOption.TempDir + "SQLLOG1.SQL");
  LoadSQLHistoryEntry(1, lines);
  EXPECT_TRUE(lines.isEmpty());
  lines = QStringList{"stale"};
  LoadSQLHistoryEntry(2, lines);  // no such entry
  EXPECT_TRUE(lines.isEmpty());
  EXPECT_TRUE(SQLHistoryFilePath(-1).isEmpty());

  // A work folder that cannot be made fails the recording.
  const QString plain = tvxtest::currentEnvironment().root() + "/plainfile";
  QFile f(plain);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  AppOption.TempDir = plain + "/temp/";
  EXPECT_THROW(RecordSQLHistory({"select 3"}), Exception);
}
