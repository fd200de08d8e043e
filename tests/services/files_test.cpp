// File names, text-file encoding and the remembered WHERE conditions.
#include "platform/exceptions.h"
#include "services/qosub_files.h"
#include "services/qosub_options.h"
#include "support/filemodes.h"
#include "support/tempenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

namespace {

QString root() {
  return tvxtest::currentEnvironment().root();
}

void touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Texts and lists as standard strings, so that a failing expectation shows them readably.
std::string str(const QString& text) {
  return text.toStdString();
}
std::string str(const QStringList& list) {
  return "[" + list.join("] [").toStdString() + "]";
}

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class WhereConditions : public ::testing::Test {
 protected:
  void SetUp() override {
    AppOption.TempDir = root() + "/work/temp/";  // missing until a condition file is touched
    AppOption.Encoding = 2;
  }
  void TearDown() override { ClearOptionRecords(); }

  static QString file(const QString& name) { return AppOption.TempDir + name; }
  static std::string load(const QString& schema, const QString& name) {
    QStringList list{"left over"};
    LoadWhereConditions(schema, name, list);
    return str(list);
  }
};

}  // namespace

TEST(FileNames, SanitizeRemovesOnlyTheCharactersFilesCannotHold) {
  EXPECT_EQ(str(SanitizeFileName(R"(a/b*c?d\e:f<g>h"i|j)")), "abcdefghij");
  EXPECT_EQ(str(SanitizeFileName("スキーマ.表 (1)-x_y.ini")), "スキーマ.表 (1)-x_y.ini");
  EXPECT_EQ(str(SanitizeFileName(":/?")), "");
}

TEST(FileNames, UniqueNameCountsFrom01To99Then100) {
  const QString dir = root() + "/out.v2/";  // a dot in a folder is no extension
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString name = dir + "plan.xlsx";
  EXPECT_EQ(str(GetUniqueFileName(name)), str(name));
  touch(name);
  EXPECT_EQ(str(GetUniqueFileName(name)), str(dir + "plan01.xlsx"));
  touch(dir + "plan01.xlsx");
  EXPECT_EQ(str(GetUniqueFileName(name)), str(dir + "plan02.xlsx"));
  for (int n = 2; n <= 98; ++n) touch(dir + QString("plan%1.xlsx").arg(n, 2, 10, QChar('0')));
  EXPECT_EQ(str(GetUniqueFileName(name)), str(dir + "plan99.xlsx"));
  touch(dir + "plan99.xlsx");
  EXPECT_EQ(str(GetUniqueFileName(name)), str(dir + "plan100.xlsx"));

  // The number goes before the last extension; a name without one gets it at its end; a folder
  // of that name is taken as well.
  touch(dir + "dump.tar.gz");
  EXPECT_EQ(str(GetUniqueFileName(dir + "dump.tar.gz")), str(dir + "dump.tar01.gz"));
  ASSERT_TRUE(QDir().mkpath(dir + "query"));
  EXPECT_EQ(str(GetUniqueFileName(dir + "query")), str(dir + "query01"));
}

TEST(FileNames, ShortPathIsTheAbsolutePathOfAnExistingEntry) {
  const QString dir = root() + "/a b/c";
  ASSERT_TRUE(QDir().mkpath(dir));
  touch(dir + "/f.sql");
  EXPECT_EQ(str(GetShortPath(dir)), str(dir + "/"));
  EXPECT_EQ(str(GetShortPath(dir + "/")), str(dir + "/"));
  EXPECT_EQ(str(GetShortPath(root() + "/a b/./c/../c")), str(dir + "/"));
  EXPECT_EQ(str(GetShortPath(dir + "/f.sql")), str(dir + "/f.sql/"));
  EXPECT_EQ(str(GetShortPath(root() + "/missing")), "");
  EXPECT_EQ(str(GetShortPath("")), "");

  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(root() + "/a b"));
  EXPECT_EQ(str(GetShortPath("c")), str(dir + "/"));
  QDir::setCurrent(before);
}

TEST_F(WhereConditions, EveryEncodingOfTheOptionWithItsMark) {
  struct Case {
    int option;
    TTextEncoding encoding;
    QByteArray start;
  };
  const Case cases[] = {
      {0, teSystem, "[WHERE]\n00=\xE5\x88\x97"},  // the locale's encoding, UTF-8 here
      {1, teUTF7, "+AFs-WHERE+AF0"},              // seven bits only
      {2, teUTF8, "\xEF\xBB\xBF[WHERE]"},
      {3, teUTF16LE, QByteArray("\xFF\xFE[\0W\0", 6)},
      {4, teUTF16BE, QByteArray("\xFE\xFF\0[\0W", 6)},
      {5, teSystem, "[WHERE]\n00=\xE5\x88\x97"},  // any other number counts as 0
      {-1, teSystem, "[WHERE]\n00=\xE5\x88\x97"},
  };
  const QStringList conditions{"列 = '日本語'", "id > 10 AND note LIKE '%x%'"};
  for (const Case& c : cases) {
    AppOption.Encoding = c.option;
    EXPECT_EQ(GetFileEncoding(), c.encoding) << c.option;
    QFile::remove(file("s.t.ini"));
    SaveWhereConditions("s", "t", conditions);
    const QByteArray bytes = fileBytes(file("s.t.ini"));
    EXPECT_TRUE(bytes.startsWith(c.start)) << c.option << " " << bytes.toHex().constData();
    EXPECT_EQ(load("s", "t"), str(conditions)) << c.option;
  }
}

TEST_F(WhereConditions, TwentyAtMostAndNoStaleValuesComeBack) {
  QStringList many;
  for (int i = 0; i < 25; ++i) many << QString("c = %1").arg(i);
  SaveWhereConditions("public", "orders", many);
  EXPECT_EQ(load("public", "orders"), str(many.mid(0, 20)));
  const QString text = QString::fromUtf8(fileBytes(file("public.orders.ini")));
  EXPECT_TRUE(text.contains("\n19=c = 19\n"));
  EXPECT_FALSE(text.contains("20="));

  // A shorter list replaces the longer one; empty entries are written but not loaded.
  SaveWhereConditions("public", "orders", {"a = 1", "", "b = 2"});
  EXPECT_EQ(load("public", "orders"), str(QStringList{"a = 1", "b = 2"}));
  SaveWhereConditions("public", "orders", {});
  EXPECT_EQ(load("public", "orders"), str(QStringList()));
}

TEST_F(WhereConditions, FileNameIsMadeSafeAndOtherSectionsStay) {
  ASSERT_TRUE(QDir().mkpath(AppOption.TempDir));
  const QString path = file("ab.cd.ini");  // "a:b" "c?d" with ":" and "?" removed
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[COLWIDTH_V]\nid=40\n[where]\n05=old\nnote=keep\n00=older\n[COLWIDTH_H]\n(ALL)=64\n");
  f.close();
  EXPECT_EQ(load("a:b", "c?d"), str(QStringList{"older", "old"}));

  SaveWhereConditions("a:b", "c?d", {"x = 1\r\nAND y = 2", "z = 3"});
  EXPECT_EQ(load("a:b", "c?d"), str(QStringList{"x = 1 AND y = 2", "z = 3"}));
  EXPECT_EQ(fileBytes(path).mid(3).toStdString(),
            "[COLWIDTH_V]\nid=40\n[where]\n00=x = 1 AND y = 2\n01=z = 3\nnote=keep\n"
            "[COLWIDTH_H]\n(ALL)=64\n");
}

TEST_F(WhereConditions, MissingFolderUnreadableFileAndNoName) {
  EXPECT_EQ(load("s", "t"), str(QStringList()));  // no file yet; the folder is made on the way
  EXPECT_TRUE(QFileInfo(AppOption.TempDir).isDir());

  SaveWhereConditions("s", "t", {"x = 1"});
  EXPECT_EQ(load("s", ""), str(QStringList()));  // no name: nothing is looked up

  AppOption.Encoding = 1;  // bytes that are no UTF-7
  QFile f(file("s.t.ini"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[WHERE]\n00=+\xFF\xFE\x80\n");
  f.close();
  EXPECT_EQ(load("s", "t"), str(QStringList()));
  SaveWhereConditions("s", "t", {"y = 2"});  // the unreadable file is replaced
  EXPECT_EQ(load("s", "t"), str(QStringList{"y = 2"}));
}

// Conditions hold the values the user looked for: the file is the user's alone, in an
// owner-only folder, also when an earlier run wrote it readable by others.
TEST_F(WhereConditions, TheFileIsTheUsersAlone) {
  tvxtest::UsualUmask umask;
  using tvxtest::fileMode;
  SaveWhereConditions("s", "t", {"mail = 'someone@example.com'"});
  EXPECT_EQ(fileMode(AppOption.TempDir), "0700");
  EXPECT_EQ(fileMode(root() + "/work"), "0700");
  EXPECT_EQ(fileMode(file("s.t.ini")), "0600");

  ASSERT_TRUE(tvxtest::setFileMode(file("s.t.ini"), 0644));
  SaveWhereConditions("s", "t", {"id = 7"});
  EXPECT_EQ(fileMode(file("s.t.ini")), "0600");
  EXPECT_EQ(load("s", "t"), str(QStringList{"id = 7"}));
}

TEST_F(WhereConditions, AWorkFolderThatCannotBeMadeIsAnError) {
  touch(root() + "/plain");
  AppOption.TempDir = root() + "/plain/temp/";
  EXPECT_THROW(SaveWhereConditions("s", "t", {"x = 1"}), Exception);
  EXPECT_EQ(load("s", "t"), str(QStringList()));
}
