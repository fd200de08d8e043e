// A name is compared as a name: no SQL the program writes matches a name it read or was given
// with LIKE, ILIKE, SIMILAR TO or a regular expression, and no fixed LIKE pattern lets "_" stand
// for any character where it means itself ("pg_%" also takes the user's schema "pgagent"). The
// user's own search words stay patterns; each is named below with the reason.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

// file name ":" parameter: the parameters that are patterns on purpose.
const QSet<QString> kSearchPatterns{
    // The find box of the object list: the user's pattern, "%" and "_" as LIKE reads them.
    QStringLiteral("fobject_listsql.cpp:NAME"),
    // The tree's one node of the temporary schemas: every pg_temp_N, its "_" escaped.
    QStringLiteral("fobject_listsql.cpp:SCHEMA"),
    // Search words typed into the settings, storage, statistics and statement windows.
    QStringLiteral("fdb.cpp:kensaku"),
    QStringLiteral("fstorage.cpp:kensaku"),
    QStringLiteral("fperform.cpp:kensaku"),
    QStringLiteral("fsqlcatch.cpp:kensaku"),
    // A group of settings categories picked in the settings window: every category below it.
    QStringLiteral("fdb.cpp:category"),
    // The statement windows' user box, escaped (EscapeLikePattern): found as typed.
    QStringLiteral("fsqlcatch.cpp:rolname"),
    QStringLiteral("fsqlcrud.cpp:rolname"),
};

QStringList SourceFiles() {
  QStringList files;
  QDirIterator it(QStringLiteral(TARVENIX_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  files.sort();
  return files;
}

// The lines of a source file (named Name) that break the rule, each as its number and text.
QStringList Offences(const QString& Name, const QStringList& Lines) {
  static const QRegularExpression parameter(
      QStringLiteral(R"((?:\b(?:I?LIKE|SIMILAR\s+TO)|!?~\*?)\s+(?:UPPER\s*\(\s*)?:([A-Za-z_]\w*))"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression fixed(QStringLiteral(R"(\bI?LIKE\s+E?'([^']*)')"),
                                        QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression bareUnderscore(QStringLiteral(R"((^|[^\\])_)"));
  QStringList found;
  for (int i = 0; i < Lines.size(); ++i) {
    const QString line = Lines[i].trimmed();
    if (line.startsWith(QLatin1String("//"))) continue;
    const QString where = QString::number(i + 1) + QStringLiteral(": ") + line;
    bool offends = false;
    for (auto m = parameter.globalMatch(line); m.hasNext();) {
      const QString param = m.next().captured(1);
      if (!kSearchPatterns.contains(Name + u':' + param)) offends = true;
    }
    for (auto m = fixed.globalMatch(line); m.hasNext();) {
      const QString pattern = m.next().captured(1);
      if (bareUnderscore.match(pattern).hasMatch()) offends = true;
    }
    if (offends) found << where;
  }
  return found;
}

TEST(NamesAreNotPatterns, NoSqlMatchesANameWithAPattern) {
  const QStringList files = SourceFiles();
  ASSERT_GT(files.size(), 100) << "the sources are not where the test looks";
  QStringList offences;
  for (const QString& path : files) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    const QString shown = path.mid(path.lastIndexOf(QLatin1String("/src/")) + 1);
    for (const QString& offence : Offences(QFileInfo(path).fileName(), lines))
      offences << shown + u':' + offence;
  }
  EXPECT_TRUE(offences.isEmpty()) << offences.join(u'\n').toStdString();
}

// The guard sees what it is to see, and only that.
TEST(NamesAreNotPatterns, TheGuardTellsNamesFromSearchWords) {
  const struct {
    const char* file;
    const char* line;
    bool offends;
  } cases[] = {
      {"x.cpp", R"x(    "WHERE nspname LIKE :SCHEMA")x", true},
      {"x.cpp", R"x(" AND UPPER(rolname) like UPPER(:UNAME)")x", true},
      {"x.cpp", R"x(" AND relname ~ :TBLNAME")x", true},
      {"x.cpp", R"x(" AND relname SIMILAR TO :TBLNAME")x", true},
      {"x.cpp", R"x(" WHERE NOT(nspname LIKE 'pg_%') ")x", true},
      {"x.cpp", R"x(" WHERE nspname LIKE 'pg_temp%' ")x", true},
      {"x.cpp", R"x(" WHERE NOT(nspname LIKE 'pg\_%') ")x", false},
      {"x.cpp", R"x(" WHERE nspname LIKE E'pg\\_toast\\_temp%' ")x", false},
      {"x.cpp", R"x(" WHERE nspname = :SCHEMA AND relname = :NAME")x", false},
      {"x.cpp", R"x(// nspname LIKE 'pg_%' in a comment)x", false},
      {"fdb.cpp", R"x(" AND ( UPPER(name) LIKE UPPER(:kensaku)")x", false},
      {"fobject_listsql.cpp", R"x("sequencename LIKE :NAME")x", false},
      {"fobject_grep.cpp", R"x("sequencename LIKE :NAME")x", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(!Offences(QString::fromLatin1(c.file), {QString::fromUtf8(c.line)}).isEmpty(),
              c.offends)
        << c.file << ": " << c.line;
}

}  // namespace
