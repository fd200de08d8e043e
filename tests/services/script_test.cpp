// Comment stripping of statements copied from an editor: remark lines at both ends, comments
// outside quoted text, the cut at the first semicolon.
#include "services/qosub_script.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

namespace {

QStringList Strip(QStringList lines, bool stopAtSemicolon) {
  StripScriptComments(lines, stopAtSemicolon);
  return lines;
}

TEST(StripScriptComments, RemarkAndEmptyLinesAtBothEnds) {
  const QStringList lines{"REM header", "", "  SELECT 1 FROM t;  ", "\tREMARK end", " "};
  EXPECT_EQ(Strip(lines, false), QStringList{"SELECT 1 FROM t;"});
  EXPECT_EQ(Strip(lines, true), QStringList{"SELECT 1 FROM t"});

  struct Case {
    QString first;
    bool dropped;
  } cases[] = {
      {"rem", true},        {"REM\tx", true},    {"Remark", true},
      {"REMARK: x", false}, {"REMOVE x", false},  // the fourth character is O
      {"REMARKS", false},   {"REMARK x", true},  {"   ", true},
  };
  for (const Case& c : cases) {
    const QStringList expected = c.dropped ? QStringList{"x"} : QStringList{c.first.trimmed(), "x"};
    EXPECT_EQ(Strip({c.first, "x"}, false), expected) << c.first.toStdString();
  }
  // Inside the text remark and empty lines stay.
  EXPECT_EQ(Strip({"a", "", "REM b", "c"}, false), (QStringList{"a", "", "REM b", "c"}));
  EXPECT_EQ(Strip({"REM only", ""}, true), QStringList{});
}

TEST(StripScriptComments, CommentsOutsideQuotedText) {
  struct Case {
    QStringList in;
    QStringList out;
  } cases[] = {
      {{"SELECT '--x' AS a -- note"}, {"SELECT '--x' AS a "}},
      {{"a /* b */ c"}, {"a  c"}},
      {{"SELECT \"a--b\", '/* no */' FROM t /* yes */"}, {"SELECT \"a--b\", '/* no */' FROM t "}},
      {{"SELECT 'it''s' -- gone"}, {"SELECT 'it''s' "}},
      // a comment over several lines leaves the text before and after it
      {{"x /* start", "middle", "end */ y", "z"}, {"x ", "", " y", "z"}},
      {{"a /* b */ c /* d", "e */ f -- g"}, {"a  c ", " f "}},
      // a literal over two lines keeps its quote state when a comment behind it is removed
      {{"SELECT 'a", "b' /* c */ , 'd' -- e", "FROM t"}, {"SELECT 'a", "b'  , 'd' ", "FROM t"}},
      // removing a comment can bring two characters together into a new comment mark
      {{"a -/* x */- b"}, {"a "}},
      {{"/* open to the end", "SELECT 1"}, {"", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(Strip(c.in, false), c.out) << c.in.join('|').toStdString();
}

TEST(StripScriptComments, CutAtTheFirstSemicolonOutsideQuotesAndComments) {
  const QStringList lines{"SELECT ';' AS a /* ; */", "-- ; not here", "FROM t; SELECT 2",
                          "SELECT 3;"};
  EXPECT_EQ(Strip(lines, true), (QStringList{"SELECT ';' AS a ", "", "FROM t"}));
  EXPECT_EQ(Strip(lines, false),
            (QStringList{"SELECT ';' AS a ", "", "FROM t; SELECT 2", "SELECT 3;"}));
  EXPECT_EQ(Strip({"SELECT \"a;b\" FROM t;"}, true), QStringList{"SELECT \"a;b\" FROM t"});
  EXPECT_EQ(Strip({"SELECT 1", ";", "SELECT 2"}, true), (QStringList{"SELECT 1", ""}));
}

}  // namespace

namespace {

// The statements of a script as the splitter cuts it, each its lines joined by "|".
QStringList Statements(const QString& script) {
  TScriptSplitter splitter;
  QStringList statements;
  QStringList current;
  for (const QString& line : script.split(u'\n')) {
    if (splitter.IsSeparator(line)) {
      statements << current.join(u'|');
      current.clear();
    } else {
      current << line;
    }
  }
  if (!current.isEmpty()) statements << current.join(u'|');
  return statements;
}

TEST(TScriptSplitter, ASemicolonLineEndsAStatementOnlyOutsideTextsBodiesAndComments) {
  const struct {
    const char* what;
    QString script;
    QStringList statements;
  } cases[] = {
      {"between statements, blanks and tabs around it", "a\n \t;  \nb\n;", {"a", "b"}},
      {"a trailing semicolon stays in the statement", "a;\nb;", {"a;|b;"}},
      {"in a dollar-quoted body", "AS $$\nBEGIN\n;\nEND\n$$\n;\nc", {"AS $$|BEGIN|;|END|$$", "c"}},
      {"in a tagged body that holds $$", "AS $fn$ $$\n;\n$$ $fn$\n;", {"AS $fn$ $$|;|$$ $fn$"}},
      {"in a literal, doubled quotes included", "IS 'it''s\n;\nx'\n;", {"IS 'it''s|;|x'"}},
      {"in an E literal after an escaped quote", "E'a\\'\n;\nb'\n;", {"E'a\\'|;|b'"}},
      {"an E that ends a word is no prefix", "name'a\\'\n;\nb", {"name'a\\'", "b"}},
      {"in a quoted identifier", "\"a\n;\nb\"\n;", {"\"a|;|b\""}},
      {"in a block comment, nested", "/* a /* b */\n;\n*/ c\n;", {"/* a /* b */|;|*/ c"}},
      {"a quote in a line comment opens nothing", "a -- it's\n;\nb", {"a -- it's", "b"}},
      {"a parameter or a word with $ is no dollar quote", "$1, a$b$ x\n;\nc", {"$1, a$b$ x", "c"}},
      {"a body closed on its own line", "$$\nx\n$$\n;\ny", {"$$|x|$$", "y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Statements(c.script), c.statements);
  }
}

}  // namespace
