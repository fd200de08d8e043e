// The small shared helpers: positions and ranges (1-based, surrogate pairs), widths, hex,
// variant conversions, combo boxes and taking over an edit in progress.
#include "services/qosub_quote.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// Pins the results of the shared string, variant and control helpers with literal inputs, so a
// changed edge case fails on its own row. The string and variant tests are plain calls; the
// control tests work on real widgets, and the last one needs an active window because it depends
// on keyboard focus. Text positions are 1-based, count UTF-16 units and use 0 for not found, while
// the IndexOf helpers are 0-based and use -1.
TEST(StringHelpers, RangesAndPositions) {
  EXPECT_EQ(CopyRange("abcdef", 2, 4), "bcd");
  // Both ends are inclusive and clipped to the text: -3 to 2 reads as 1 to 2, and 5 to 99 as 5 to
  // 6.
  EXPECT_EQ(CopyRange("abcdef", -3, 2), "ab");
  EXPECT_EQ(CopyRange("abcdef", 5, 99), "ef");
  EXPECT_EQ(CopyRange("abcdef", 4, 3), "");

  const QString emoji = QString::fromUtf8("a😀b😀b");  // each 😀 is two UTF-16 units
  struct Case {
    QString sub, s;
    int index, expected;
  };
  // The search starts behind the given index: "b" stands at 2 and 5 in "abcabc", so index 1 gives
  // 2 but index 2 gives 5. In the emoji text the units are a=1, pair=2-3, b=4, pair=5-6, b=7,
  // hence 4 and 5 for the last two rows.
  const Case cases[] =
      {
          {"b", "abcabc", 0, 2}, {"b", "abcabc", -5, 2}, {"b", "abcabc", 2, 5},
          {"b", "abcabc", 1, 2}, {"x", "abcabc", 0, 0},  {"b", "abcabc", 6, 0},
          {"b", emoji, 2, 4},  // character 2 is the first half of a pair: search after the pair
          {"😀", emoji, 2, 5},
      };
  for (const Case& c : cases)
    EXPECT_EQ(PosAfter(c.sub, c.s, c.index), c.expected)
        << c.sub.toStdString() << " in " << c.s.toStdString() << " after " << c.index;

  EXPECT_EQ(AnsiPosEx("b", "abcabc", 1), 2);
  EXPECT_EQ(AnsiPosEx("b", "abcabc", 3), 5);
  EXPECT_EQ(AnsiPosEx("b", "abcabc", 6), 0);
  EXPECT_EQ(AnsiPosEx("b", "abcabc", 7), 0);
  // A start of 0 finds nothing here, whereas PosAfter with index 0 searches the whole text.
  EXPECT_EQ(AnsiPosEx("b", "abcabc", 0), 0);

  EXPECT_EQ(TrimBlanks(" \t\r\n a b \n\t"), "a b");
  EXPECT_EQ(TrimBlanks("\x01"
                       "a\x0B"),
            "\x01"
            "a\x0B");  // other control characters stay
  EXPECT_TRUE(IsOneOf("b", {"a", "b"}));
  EXPECT_FALSE(IsOneOf("B", {"a", "b"}));
  // With duplicates the first match counts, and case must agree.
  EXPECT_EQ(IndexOfText({"a", "b", "b"}, "b"), 1);
  EXPECT_EQ(IndexOfText({"a", "b"}, "B"), -1);
}

TEST(StringHelpers, DisplayWidthAndHex) {
  EXPECT_EQ(GetDisplayLength(QString::fromUtf8("ｱa")), 2);  // half-width katakana + ASCII
  EXPECT_EQ(GetDisplayLength(QString::fromUtf8("漢")), 2);
  EXPECT_EQ(GetDisplayLength(QString::fromUtf8("ｰ｡ﾟ")), 3);
  EXPECT_EQ(GetDisplayLength(QString::fromUtf8("😀")), 2);
  // A tab counts as two columns, not one.
  EXPECT_EQ(GetDisplayLength("\t"), 2);

  // The digits are the bytes of the UTF-16 text, low byte first: "A" is U+0041 and gives 4100, "あ"
  // is U+3042 and gives 4230. The second argument is a number of bytes, so 3 cuts "b" in half, 4
  // pads "A" with zero bytes, and -1 takes the whole text.
  EXPECT_EQ(StringToHex("Ab", -1), "41006200");
  EXPECT_EQ(StringToHex(QString::fromUtf8("あ"), -1), "4230");
  EXPECT_EQ(StringToHex("Ab", 0), "");
  EXPECT_EQ(StringToHex("Ab", 3), "410062");
  EXPECT_EQ(StringToHex("A", 4), "41000000");
}

TEST(StringHelpers, VariantConversions) {
  EXPECT_EQ(IfThenVariant(true, "*", QVariant()), QVariant("*"));
  EXPECT_TRUE(IfThenVariant(false, "*", QVariant()).isNull());

  EXPECT_EQ(VarToFloatDef(QVariant(), 99.9), 99.9);
  EXPECT_EQ(VarToFloatDef("1.5", 99.9), 1.5);
  EXPECT_EQ(VarToFloatDef(" 2 ", 99.9), 2.0);
  EXPECT_EQ(VarToFloatDef("x", 99.9), 99.9);
  EXPECT_EQ(VarToFloatDef(3, 99.9), 3.0);

  EXPECT_EQ(VarToIntDef(QVariant(), -1), -1);
  EXPECT_EQ(VarToIntDef("42", -1), 42);
  EXPECT_EQ(VarToIntDef("4x", -1), -1);
  // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
  EXPECT_EQ(VarToIntDef(2.5, -1), 2);
  EXPECT_EQ(VarToIntDef(3.5, -1), 4);
  // 1e12 does not fit a 32-bit int, so the default comes back instead of a truncated number.
  EXPECT_EQ(VarToIntDef(1e12, -1), -1);

  const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
  EXPECT_EQ(VarToDateTimeDef("2024/1/5 3:4:5", zero), QDateTime(QDate(2024, 1, 5), QTime(3, 4, 5)));
  // February 30 does not exist, and the valid time beside it does not rescue the value: the
  // default is returned whole.
  EXPECT_EQ(VarToDateTimeDef("2024/02/30 1:2:3", zero), zero);
  EXPECT_EQ(VarToDateTimeDef("2024-03-01", zero), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
  EXPECT_EQ(VarToDateTimeDef(QVariant(), zero), zero);
  // A number is read as days since 1899-12-30, so 1.5 is one day and twelve hours later.
  EXPECT_EQ(VarToDateTimeDef(1.5, QDateTime()), QDateTime(QDate(1899, 12, 31), QTime(12, 0)));
}

TEST(StringHelpers, DeleteNullLinesOnlyWhenAsked) {
  const QStringList lines{"CREATE TABLE t", "", "  ", "(id int)", ""};
  QStringList kept = lines;
  DeleteNullLines(kept, false);
  EXPECT_EQ(kept, lines);
  QStringList cut = lines;
  DeleteNullLines(cut, true);
  // Only lines of length zero go; the line of two blanks stays. The extra parentheses keep the
  // macro from splitting the braced list at its commas.
  EXPECT_EQ(cut, (QStringList{"CREATE TABLE t", "  ", "(id int)"}));
}

// An empty line inside a text is the text's own: only those between texts go. Each case is a
// script whose lines marked "-" must go and whose other lines must stay.
TEST(StringHelpers, DeleteNullLinesKeepsTheEmptyLinesOfTexts) {
  const struct {
    const char* what;
    QStringList lines;  // "-" marks an empty line that goes; "" one that stays
  } cases[] = {
      {"a comment's literal", {"COMMENT ON TABLE t IS 'a", "", "b';", "-", "SELECT 1;"}},
      {"a doubled quote does not close", {"SELECT 'it''s", "", "';", "-"}},
      {"an E string's escaped quote does not close", {"SELECT E'a\\'", "", "b';", "-"}},
      {"a backslash ends a plain literal", {"SELECT 'a\\';", "-", "SELECT 2;"}},
      {"a quoted name", {"CREATE TABLE \"a", "", "b\" ();", "-"}},
      {"a dollar-quoted body", {"AS $f$", "", "$$", "", "$f$;", "-", "SELECT 1;"}},
      {"a tag is no dollar quote inside a literal", {"SELECT '$x$';", "-", "SELECT 2;"}},
      {"nested block comments", {"/* a /* b */", "", "*/", "-", "SELECT 1;"}},
      {"a quote in a line comment opens nothing", {"SELECT 1; -- it's", "-", "SELECT 2;"}},
      {"a text opened on a line of several", {"SELECT 1; SELECT 'a", "", "b';", "-"}},
      {"a comment ends at a line break within a line",
       {"SELECT 1; -- note\nSELECT 'a", "", "b';", "-"}},
  };
  for (const auto& c : cases) {
    QStringList given, expected;
    for (const QString& line : c.lines) {
      // One table yields both lists: a "-" line enters the input as an empty line and is left out
      // of the expectation, while a "" line enters both.
      given.append(line == "-" ? QString() : line);
      if (line != "-") expected.append(line);
    }
    DeleteNullLines(given, true);
    EXPECT_EQ(given, expected) << c.what;
  }
}

TEST(ControlHelpers, ComboItemsByExactText) {
  QComboBox combo;
  combo.addItems({"public", "Public", "sales"});
  EXPECT_EQ(IndexOfComboItem(&combo, "Public"), 1);
  EXPECT_EQ(IndexOfComboItem(&combo, "SALES"), -1);
  SelectComboItem(&combo, "sales");
  EXPECT_EQ(combo.currentIndex(), 2);
  // A text that is not in the list clears the selection; the earlier "sales" must not stay
  // selected.
  SelectComboItem(&combo, "missing");
  EXPECT_EQ(combo.currentIndex(), -1);
}

// A value being typed is taken over, and the control keeps the focus.
TEST(ControlHelpers, PostActiveControlTakesOverTheEdit) {
  QWidget window;
  // The layout hands both controls to the window as children, so they are freed with it and need
  // no delete.
  auto* layout = new QVBoxLayout(&window);
  auto* edit = new QLineEdit;
  auto* spin = new QSpinBox;
  spin->setKeyboardTracking(false);  // the value changes only when the edit is finished
  spin->setRange(0, 100);
  layout->addWidget(edit);
  layout->addWidget(spin);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  int finished = 0;
  QObject::connect(edit, &QLineEdit::editingFinished, [&] { ++finished; });
  edit->setFocus();
  QTest::keyClicks(edit, "abc");
  PostActiveControl();
  // Exactly one signal is expected: none would mean the typed text was not taken over, two that
  // its handlers ran twice.
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(edit->hasFocus());

  spin->setFocus();
  // With the old text selected the typed digits replace the 0; otherwise they would be added to
  // it.
  spin->selectAll();
  QTest::keyClicks(spin, "42");
  EXPECT_EQ(spin->value(), 0);
  PostActiveControl();
  EXPECT_EQ(spin->value(), 42);
  EXPECT_TRUE(spin->hasFocus());
}
