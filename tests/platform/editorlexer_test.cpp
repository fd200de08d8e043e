// Colouring of SQL text, line by line with the state carried from one line to the next.
#include "platform/editor/editorlexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One letter per byte: . plain, c comment, s and d quoted, r reserved, 0.. bracket pairs.
std::string styleOf(const TEditorHighlighter& h, const std::string& line, int& state) {
  // One style slot per byte, not per character, so the expected strings count UTF-8 bytes.
  std::vector<unsigned char> styles(line.size());
  // The incoming state says what the previous line left open; the result overwrites it for the
  // caller's next line.
  state = h.StyleLine(line.data(), static_cast<int>(line.size()), state, styles.data());
  std::string out;
  for (unsigned char s : styles) {
    switch (s) {
      case editorstyle::Default:
        out += '.';
        break;
      case editorstyle::Comment:
        out += 'c';
        break;
      case editorstyle::ConstSingle:
        out += 's';
        break;
      case editorstyle::ConstDouble:
        out += 'd';
        break;
      case editorstyle::Reserve:
        out += 'r';
        break;
      default:
        // Pair n has the style BracketBase + n, so it prints as the digit n, readable up to 9.
        out += char('0' + s - editorstyle::BracketBase);
        break;
    }
  }
  return out;
}

TEditorHighlighter sqlHighlighter() {
  TEditorProp prop;
  prop.Brackets = {{"/*", "*/", 0x008000, clNone}, {"{ ", " }", 0xFF0000, clNone}};
  // Mixed case on purpose: "select" here must still match "SeLeCt" in a line.
  prop.ReserveWordList = {"FROM", "select", "Where"};
  TEditorHighlighter h;
  h.Configure(prop);
  return h;
}

TEST(EditorHighlighter, StylesOneLine) {
  const TEditorHighlighter h = sqlHighlighter();
  // In the last case 表 takes three bytes, "from" four and the space one, hence eight dots before
  // "select".
  struct Case {
    std::string line, styles;
  } cases[] = {
      {"SeLeCt a FROM t", "rrrrrr...rrrr.."},
      {"select a-- from", "rrrrrr..ccccccc"},
      {"x 'from' \"where\"", "..ssssss.ddddddd"},
      {"'it''s' from", "sssssss.rrrr"},
      {"a /* select */ from", "..000000000000.rrrr"},
      {"{ where } where", "111111111.rrrrr"},
      {"selected fromage _from $from from1", ""},  // no whole word is reserved
      {"where　from", "rrrrr...rrrr"},             // the ideographic space separates words
      {"表from select", "........rrrrrr"},         // part of a longer identifier
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    int state = TEditorHighlighter::Plain;
    // Empty styles stand for an all-plain line, one dot per byte.
    const std::string expected = c.styles.empty() ? std::string(c.line.size(), '.') : c.styles;
    EXPECT_EQ(styleOf(h, c.line, state), expected);
    // A "--" comment also leaves nothing open, unlike an unclosed bracket or quote.
    EXPECT_EQ(state, TEditorHighlighter::Plain);
  }
}

TEST(EditorHighlighter, OpenCommentsAndQuotesCarryToTheNextLine) {
  const TEditorHighlighter h = sqlHighlighter();
  int state = TEditorHighlighter::Plain;
  EXPECT_EQ(styleOf(h, "select /* a\n", state), "rrrrrr.00000");
  EXPECT_EQ(state, TEditorHighlighter::InBracket);
  // Inside the comment neither "--" nor the quote starts anything.
  EXPECT_EQ(styleOf(h, "from -- 'x\n", state), "00000000000");
  EXPECT_EQ(styleOf(h, "*/ 'from\n", state), "00.ssssss");
  EXPECT_EQ(state, TEditorHighlighter::InSingle);
  EXPECT_EQ(styleOf(h, "x' from\n", state), "ss.rrrr.");
  EXPECT_EQ(state, TEditorHighlighter::Plain);
}

TEST(EditorHighlighter, EmptyListColoursNoWord) {
  TEditorProp prop;
  TEditorHighlighter h;
  h.Configure(prop);
  int state = 0;
  EXPECT_EQ(styleOf(h, "select", state), "......");
}

}  // namespace
