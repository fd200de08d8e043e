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
