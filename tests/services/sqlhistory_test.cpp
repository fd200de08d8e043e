// The SQL history index "SQLLOG.IDX" in the work folder.
#include "platform/exceptions.h"
#include "platform/ui/textfile.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_sqlhistory.h"
#include "support/filemodes.h"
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
  WriteTextFile(index(), "SQLLOG1.SQL\r\nSQLLOG2.SQL\r\n", teUTF8, false);
  LoadSQLHistoryIndex();
  EXPECT_EQ(SQLHistoryList, (QStringList{"SQLLOG1.SQL", "SQLLOG2.SQL"}));

  QFile::remove(index());
  SQLHistoryList = {"stale"};
  LoadSQLHistoryIndex();
  EXPECT_TRUE(SQLHistoryList.isEmpty());
}

// The index is a file anyone may have edited: an entry that is not the name of a history file
// of the work folder is left out, and no other file is ever read through it.
TEST_F(SQLHistory, OnlyNamesOfHistoryFilesOfTheWorkFolderAreTaken) {
  const QString root = tvxtest::currentEnvironment().root();
  QDir().mkpath(AppOption.TempDir);
  WriteTextFile(root + "/secret.SQL", "the secret\r\n", teUTF8, false);
  WriteTextFile(AppOption.TempDir + "SQLLOG1.SQL", "select 1\r\n", teUTF8, false);
  const QStringList lines{
      root + "/secret.SQL", "../../../secret.SQL", "SQLLOG1.SQL/../../../../secret.SQL",
      "sub/SQLLOG4.SQL",    "..\\SQLLOG3.SQL",     "履歴.SQL",
      "SQLLOG01.SQL",       "SQLLOG.IDX",          "SQLLOG1.SQL",
      "sqllog5.sql",        " SQLLOG6.SQL"};
  WriteTextFile(index(), lines.join("\r\n") + "\r\n", teUTF8, false);
  LoadSQLHistoryIndex();
  EXPECT_EQ(SQLHistoryList, (QStringList{"SQLLOG1.SQL", "sqllog5.sql"}));
  QStringList text;
  LoadSQLHistoryEntry(0, text);
  EXPECT_EQ(text, QStringList{"select 1"});

  // A list that holds such an entry by other means opens nothing through it either.
  for (const QString& entry : lines.mid(0, 5)) {
    SQLHistoryList = {entry};
    text = QStringList{"stale"};
    LoadSQLHistoryEntry(0, text);
    EXPECT_TRUE(text.isEmpty()) << entry.toStdString();
    EXPECT_TRUE(SQLHistoryFilePath(0).isEmpty()) << entry.toStdString();
  }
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

TEST_F(SQLHistory, RecordingTakesTheLowestFreeNumberAndDropsTheOldestEntries) {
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
      // the option was lowered: the oldest entries go until the new one fits; the text is
      // recorded, as the caller takes it to be
      {3, Names({1, 2, 3, 4, 5}), Names({3, 1, 2}), "SQLLOG3.SQL"},
      {3, Names({7, 1, 8, 9}), Names({2, 7, 1}), "SQLLOG2.SQL"},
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
    // The text, the run file beside it and the index.
    EXPECT_EQ(files, QStringList({"SQLLOG.IDX", c.written.chopped(4) + ".RUN", c.written}));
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

  // A history file that cannot be written fails the recording, and no entry names it.
  AppOption.SQLBuf = 5;
  SQLHistoryList = Names({1, 2});
  ASSERT_TRUE(QDir().mkpath(AppOption.TempDir + "SQLLOG3.SQL"));
  EXPECT_THROW(RecordSQLHistory({"select 3"}), Exception);
  EXPECT_EQ(SQLHistoryList, Names({1, 2}));

  // A work folder that cannot be made fails the recording.
  const QString plain = tvxtest::currentEnvironment().root() + "/plainfile";
  QFile f(plain);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  AppOption.TempDir = plain + "/temp/";
  EXPECT_THROW(RecordSQLHistory({"select 3"}), Exception);
}

// The history keeps every text run, passwords of ALTER ROLE included: its files are the user's
// alone (0600) in an owner-only folder (0700), also where an earlier run left them readable by
// others. A folder the user chose as work folder keeps the modes the user gave it.
TEST_F(SQLHistory, RecordedTextsAreTheUsersAlone) {
  tvxtest::UsualUmask umask;
  using tvxtest::fileMode;
  const QString root = tvxtest::currentEnvironment().root();
  const QString ownFolder = DefaultFolderOption(&TqoOption::TempDir);
  struct Case {
    const char* what;
    QString folder;
    bool earlierRun;         // the folder exists with an index and a text of mode 0644
    QStringList madeLevels;  // folders the recording makes, each owner-only
    const char* folderMode;
  };
  const Case cases[] = {
      {"the program's work folder, new", ownFolder, false, {ownFolder}, "0700"},
      {"the program's work folder left open by an earlier run", ownFolder, true, {}, "0700"},
      {"a chosen folder, new",
       root + "/chosen/work/",
       false,
       {root + "/chosen", root + "/chosen/work"},
       "0700"},
      {"a chosen folder that exists", root + "/shared/", true, {}, "0755"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(c.folder).removeRecursively();
    AppOption.TempDir = c.folder;
    SQLHistoryList.clear();
    if (c.earlierRun) {
      ASSERT_TRUE(QDir().mkpath(c.folder));
      ASSERT_TRUE(tvxtest::setFileMode(c.folder, 0755));
      WriteTextFile(c.folder + "SQLLOG1.SQL", "select 1\r\n", teUTF8, false);
      WriteTextFile(c.folder + "SQLLOG.IDX", "SQLLOG1.SQL\r\n", teUTF8, false);
      ASSERT_EQ(fileMode(c.folder + "SQLLOG1.SQL"), "0644");
      LoadSQLHistoryIndex();
    }
    RecordSQLHistory({"ALTER ROLE app PASSWORD 'se''cret';"});
    const QString recorded = c.folder + SQLHistoryList.value(0);
    ASSERT_TRUE(QFile::exists(recorded));
    EXPECT_EQ(fileMode(recorded), "0600");
    EXPECT_EQ(fileMode(recorded.chopped(4) + ".RUN"), "0600");
    EXPECT_EQ(fileMode(c.folder + "SQLLOG.IDX"), "0600");
    EXPECT_EQ(fileMode(c.folder), c.folderMode);
    for (const QString& level : c.madeLevels)
      EXPECT_EQ(fileMode(level), "0700") << level.toStdString();
    if (c.earlierRun) {
      EXPECT_EQ(fileMode(c.folder + "SQLLOG1.SQL"), "0600");
    }
    // Writing the index again, as at the end of the program, keeps them so.
    SaveSQLHistoryIndex();
    EXPECT_EQ(fileMode(c.folder + "SQLLOG.IDX"), "0600");
  }
}

// Each entry knows the connection it ran on and, once its run has ended, when and how: recorded
// with the text before the run, completed after it. An entry of an older program (no run file),
// a text written again under its number by such a program, or a number another recording took
// while the run lasted, never shows a run that is not its own.
TEST_F(SQLHistory, AnEntryKnowsWhereItRanAndItsEndIsAddedAfterTheRun) {
  AppOption.SQLBuf = 2;
  // A connection text is the user's: quotes, backslashes and line breaks come back as they were.
  const QString connection = "app @ \"shop\\1\"\n/db.example:5432";
  const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
  const std::optional<services::TSQLHistoryMark> mark =
      RecordSQLHistory({"select pg_sleep(60)"}, connection);
  ASSERT_TRUE(mark.has_value());
  EXPECT_EQ(mark->Name, "SQLLOG1.SQL");
  std::optional<services::TSQLHistoryRun> run = services::SQLHistoryRunOf(0);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->Connection, connection);
  EXPECT_GE(run->Started, before);
  EXPECT_FALSE(run->Ended.isValid());
  EXPECT_TRUE(run->Result.isEmpty());

  services::CompleteSQLHistory(*mark, "エラー");
  run = services::SQLHistoryRunOf(0);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->Connection, connection);
  EXPECT_GE(run->Ended, run->Started);
  EXPECT_EQ(run->Result, "エラー");

  // An older entry has no run file and reads as before.
  WriteTextFile(AppOption.TempDir + "SQLLOG2.SQL", "select 'old'\r\n", teUTF8, false);
  SQLHistoryList = {"SQLLOG2.SQL", "SQLLOG1.SQL"};
  EXPECT_FALSE(services::SQLHistoryRunOf(0).has_value());
  QStringList text;
  LoadSQLHistoryEntry(0, text);
  EXPECT_EQ(text, QStringList{"select 'old'"});
  // A text written again under number 1 by a program that knows no run files.
  WriteTextFile(AppOption.TempDir + "SQLLOG1.SQL", "select 'rewritten'\r\n", teUTF8, true);
  EXPECT_FALSE(services::SQLHistoryRunOf(1).has_value());

  // The run of a long statement outlasts its entry: the next recording takes its number (the
  // history holds one entry), and the end of the first run leaves the new entry alone.
  AppOption.SQLBuf = 1;
  SQLHistoryList = {};
  const std::optional<services::TSQLHistoryMark> longRun =
      RecordSQLHistory({"select 'long'"}, "a @ x/h:1");
  const std::optional<services::TSQLHistoryMark> next =
      RecordSQLHistory({"select 'next'"}, "b @ y/h:2");
  ASSERT_TRUE(longRun && next);
  EXPECT_EQ(longRun->Name, next->Name);
  services::CompleteSQLHistory(*longRun, "正常終了");
  run = services::SQLHistoryRunOf(0);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->Connection, "b @ y/h:2");
  EXPECT_FALSE(run->Ended.isValid());

  // A run file that cannot be written fails the recording like its text: the entry whose number
  // the new text would have taken keeps its text.
  QFile::remove(AppOption.TempDir + "SQLLOG1.RUN");
  ASSERT_TRUE(QDir().mkpath(AppOption.TempDir + "SQLLOG1.RUN"));
  EXPECT_THROW(RecordSQLHistory({"select 3"}, "c @ z/h:3"), Exception);
  EXPECT_EQ(SQLHistoryList, QStringList{"SQLLOG1.SQL"});
  LoadSQLHistoryEntry(0, text);
  EXPECT_EQ(text, QStringList{"select 'next'"});
}
