// The editor control: rows, files, highlighting, properties, marks, selection and search.
#include "platform/editor/editor.h"
#include "platform/exceptions.h"
#include "platform/ui/textfile.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

using Sci = QsciScintillaBase;

// Without a parent the editor is a window of its own, so it can be waited for directly.
std::unique_ptr<TEditor> shownEditor() {
  auto e = std::make_unique<TEditor>();
  e->resize(640, 360);
  e->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(e.get()));
  return e;
}

// Colouring the whole text first makes the style current even for an editor that was never shown.
// The index counts UTF-16 code units and is converted to a byte position, so rows with Japanese
// text can be probed too.
int styleAt(TEditor& e, int row, int index) {
  e.SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
  const long pos = e.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(row));
  const long at = index == 0 ? pos
                             : e.SendScintilla(Sci::SCI_POSITIONRELATIVECODEUNITS,
                                               static_cast<unsigned long>(pos), long(index));
  return static_cast<int>(e.SendScintilla(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(at)));
}

// A final break opens no row for Count, but it does for the line numbers: "a\r\n" counts 1 and 2.
// An empty text has no rows yet shows one line. A lone "\r" also breaks a row, and Text gives back
// "\n" alone.
TEST(EditorLines, RowsCountAsAStringListAndLinesAsTheEditorShowsThem) {
  TEditor e;
  struct Case {
    QString text;
    int count;
    int lineNumberCount;
  } cases[] = {
      {"", 0, 1}, {"a", 1, 1}, {"a\r\nb", 2, 2}, {"a\r\n", 1, 2}, {"a\n\n", 2, 3}, {"a\rb\r", 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    e.Lines().SetText(c.text);
    EXPECT_EQ(e.Lines().Count(), c.count);
    EXPECT_EQ(e.GetLineNumberCount(), c.lineNumberCount);
    EXPECT_FALSE(e.Lines().Text().contains(QLatin1Char('\r')));
  }
}

TEST(EditorLines, AddInsertDeleteKeepTheOtherRows) {
  TEditor e;
  e.Lines().Add("b");
  e.Lines().Insert(0, "a");
  e.Lines().Add("日本");
  EXPECT_EQ(e.Lines().Text(), "a\nb\n日本");
  e.Lines().SetText("a\nb\n");
  e.Lines().Add("c");  // after a final break no empty row is left in between
  EXPECT_EQ(e.Lines().Text(), "a\nb\nc");
  // Deleting the last row takes the break before it along; otherwise "a\nb\n" would remain.
  e.Lines().Delete(2);
  EXPECT_EQ(e.Lines().Text(), "a\nb");
  e.Lines().Delete(0);
  EXPECT_EQ(e.Lines().Text(), "b");
  e.Lines().SetStrings(0, "x");
  // Inserting at the index equal to Count is allowed and appends.
  e.Lines().Insert(1, "y");
  EXPECT_EQ(e.Lines()[0], "x");
  EXPECT_EQ(e.Lines()[1], "y");
  // Two rows are left, so index 2 is the first one out of range.
  EXPECT_THROW(e.Lines().Strings(2), Exception);
  EXPECT_THROW(e.Lines().Delete(-1), Exception);
  EXPECT_THROW(e.Lines().Insert(5, "z"), Exception);
}

TEST(EditorLines, CodeFillsAReadOnlyEditorTheUserCannotType) {
  auto e = shownEditor();
  // Read-only stops the keyboard but not Lines(), and adding rows from code must leave the flag
  // set.
  e->SetReadOnly(true);
  e->Lines().Add("log line");
  e->Lines().Add("second");
  QTest::keyClicks(e.get(), "typed");
  EXPECT_EQ(e->Lines().Text(), "log line\nsecond");
  EXPECT_TRUE(e->ReadOnly());
}

TEST(EditorLines, JapaneseFromTheInputMethodSurvivesEveryEncoding) {
  auto e = shownEditor();
  QTest::keyClicks(e.get(), "-- ");
  // The preedit text is only a composition in progress. The commit replaces it, so none of it may
  // be left in the text checked below.
  QInputMethodEvent preedit(QStringLiteral("にほんご"), {});
  QApplication::sendEvent(e.get(), &preedit);
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("日本語のコメント"));
  QApplication::sendEvent(e.get(), &commit);
  QTest::keyClick(e.get(), Qt::Key_Return);
  QTest::keyClicks(e.get(), "select 1");
  const QString typed = QStringLiteral("-- 日本語のコメント\nselect 1");
  ASSERT_EQ(e->Lines().Text(), typed);

  QTemporaryDir dir;
  for (int encoding = 0; encoding <= 4; ++encoding) {
    for (bool bom : {false, true}) {
      SCOPED_TRACE(QString("%1 %2").arg(encoding).arg(bom).toStdString());
      // The name carries both loop values, so no combination reads a file written by another.
      const QString file = dir.filePath(QString("s%1%2.sql").arg(encoding).arg(bom));
      e->Lines().WriteBOM = bom;
      e->Lines().SaveToFile(file, encoding);
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      // Only the Unicode encodings have a mark; the locale code page and UTF-7 never get one.
      EXPECT_EQ(DetectByteOrderMark(f.readAll(), teSystem).Length > 0, bom && encoding >= teUTF8);
      TEditor loaded;
      // Reading with the encoding used for writing must give the same text, with a mark or without
      // one.
      loaded.Lines().LoadFromFile(file, encoding);
      EXPECT_EQ(loaded.Lines().Text(), typed);
      if (bom && encoding >= teUTF8) {  // a mark is recognised whatever the reader expects
        TEditor other;
        // The reader is deliberately told a different encoding: UTF-16LE for a UTF-8 file, UTF-8
        // for the others. The mark has to win over it.
        other.Lines().LoadFromFile(file, encoding == teUTF8 ? teUTF16LE : teUTF8);
        EXPECT_EQ(other.Lines().Text(), typed);
      }
    }
  }
}

TEST(EditorLines, LoadingReplacesTextWithoutUndoAndUnmodified) {
  TEditor e;
  e.Lines().SetText("old");
  EXPECT_TRUE(e.Modified());
  QBuffer buffer;
  // The bytes are a UTF-16LE mark and then "a\r\nb" at two bytes a character. The length of 8 is
  // given because the text would otherwise end at its first zero byte.
  buffer.setData(QByteArray("\xFF\xFE") + QByteArray("a\0\r\0\n\0b\0", 8));
  buffer.open(QIODevice::ReadOnly);
  e.Lines().LoadFromStream(buffer, teUTF8);
  EXPECT_EQ(e.Lines().Text(), "a\nb");
  EXPECT_FALSE(e.Modified());
  // Loading starts a fresh history, so an undo cannot bring "old" back.
  EXPECT_FALSE(e.CanUndo());
  try {
    // A try block is used instead of EXPECT_THROW because the message must name the file.
    e.Lines().LoadFromFile("/nonexistent/x.sql", teUTF8);
    FAIL() << "no error";
  } catch (const Exception& ex) {
    EXPECT_TRUE(ex.Message().contains("/nonexistent/x.sql"));
  }
  // The failed load leaves the earlier text in place.
  EXPECT_EQ(e.Lines().Text(), "a\nb");
}

TEST(EditorLines, AFailedSaveIsReported) {
  TEditor e;
  e.Lines().SetText("新しい本文");
  QTemporaryDir dir;
  try {
    // The temporary directory exists but its subdirectory "missing" does not, so the file cannot
    // be created.
    e.Lines().SaveToFile(dir.filePath("missing/x.sql"), teUTF8);
    FAIL() << "no error";
  } catch (const Exception& ex) {
    EXPECT_TRUE(ex.Message().contains("missing/x.sql"));
  }

  QBuffer closed;  // not open for writing
  EXPECT_THROW(e.Lines().SaveToStream(closed, teUTF8), Exception);
}

TEST(EditorModified, SetAndClearedAndUndoable) {
  auto e = shownEditor();
  EXPECT_FALSE(e->Modified());
  QTest::keyClicks(e.get(), "ab");
  EXPECT_TRUE(e->Modified());
  e->SetModified(false);
  EXPECT_FALSE(e->Modified());
  e->SetModified(true);  // code may mark a text changed without an edit
  EXPECT_TRUE(e->Modified());
  // Both typed letters go in one undo. Marking the text as modified must not have added a step of
  // its own, or this undo would leave "ab" standing.
  e->Undo();
  EXPECT_EQ(e->Lines().Text(), "");
  e->Redo();
  EXPECT_EQ(e->Lines().Text(), "ab");
  e->ClearUndo();
  EXPECT_FALSE(e->CanUndo());
}

TEST(EditorModified, TextChangesReachTheirReceiversAndTheLineNumbersGrow) {
  auto e = shownEditor();
  TEditorProp prop = e->Properties();
  prop.ShowRecNo = true;
  // One digit is the least the bar is asked to hold, so the step from row 9 to row 10 has to widen
  // it.
  prop.RecNoDigits = 1;
  e->AssignProperties(prop);
  int changes = 0;
  QObject::connect(e.get(), &QsciScintilla::textChanged, [&changes] { ++changes; });
  QTest::keyClicks(e.get(), "ab");
  EXPECT_EQ(changes, 2);
  e->Lines().SetText("x");
  EXPECT_EQ(changes, 4);  // the old text goes, the new one comes
  const long narrow = e->SendScintilla(QsciScintilla::SCI_GETMARGINWIDTHN, 0);
  // Typing a tenth row widens the line-number bar whether anybody watches the text or not.
  QObject::disconnect(e.get(), &QsciScintilla::textChanged, nullptr, nullptr);
  // Nine returns in the single row "x" make ten rows.
  for (int i = 0; i < 9; ++i) QTest::keyClick(e.get(), Qt::Key_Return);
  // The repaint comes before the measurement, so a width that is only adjusted while painting is
  // counted as well.
  e->viewport()->repaint();
  EXPECT_GT(e->SendScintilla(QsciScintilla::SCI_GETMARGINWIDTHN, 0), narrow);
}

// Scintilla reports insertions only if this bit is in its event mask. The tests below read it to
// see whether the editor currently asks for text changes on behalf of its receivers.
bool watchesEdits(TEditor& e) {
  return (e.SendScintilla(Sci::SCI_GETMODEVENTMASK) & Sci::SC_MOD_INSERTTEXT) != 0;
}

// Qt tells the editor of a receiver's departure with its connection lock held; asking Qt about
// connections at that moment waits on that lock whenever sender and receiver share one of Qt's
// pooled mutexes. Hundreds of receivers at distinct addresses make such a pair certain.
TEST(EditorModified, ReceiversComingAndGoingNeverHangAndKeepTheCount) {
  auto e = shownEditor();
  int changes = 0;
  for (int round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<QObject>> receivers;
    for (int i = 0; i < 400; ++i) {
      receivers.push_back(std::make_unique<QObject>());
      // Odd indexes listen to textChanged and even ones to linesChanged. Receivers are removed
      // from the back, so the last one left is index 0, a linesChanged listener.
      QObject::connect(e.get(), i % 2 ? &QsciScintilla::textChanged : &QsciScintilla::linesChanged,
                       receivers.back().get(), [&changes] { ++changes; });
    }
    EXPECT_TRUE(watchesEdits(*e));
    // All but one go with their destructors, one at a time.
    while (receivers.size() > 1) receivers.pop_back();
    EXPECT_TRUE(watchesEdits(*e)) << "one receiver is still there";
    changes = 0;
    // A letter leaves the number of lines alone, while the Return after it adds one. The remaining
    // receiver must therefore be called once, and only for the Return.
    QTest::keyClicks(e.get(), "a");
    EXPECT_EQ(changes, 0) << "the one left listens to linesChanged";
    QTest::keyClick(e.get(), Qt::Key_Return);
    EXPECT_EQ(changes, 1);
    receivers.clear();
    EXPECT_FALSE(watchesEdits(*e)) << "nobody listens any more";
  }

  // Every connection of a receiver cut at once does not say which signals went: the editor
  // counts again once control is back in the event loop.
  QObject keeper, leaver;
  QObject::connect(e.get(), &QsciScintilla::textChanged, &keeper, [] {});
  QObject::connect(e.get(), &QsciScintilla::textChanged, &leaver, [] {});
  QObject::disconnect(e.get(), nullptr, &leaver, nullptr);
  // The recount waits for the event loop, so the mask may be checked only after this call.
  QCoreApplication::processEvents();
  EXPECT_TRUE(watchesEdits(*e));
  // With the last receiver cut off in the same way, the recount must come to none.
  QObject::disconnect(e.get(), nullptr, &keeper, nullptr);
  QCoreApplication::processEvents();
  EXPECT_FALSE(watchesEdits(*e));
}

TEST(EditorHighlight, ReservedWordsCommentsAndLiteralsAtTheirPositions) {
  TEditor e;
  TEditorProp prop = e.Properties();
  // The list is in capitals while the text has "Select" and "froM", so a match cannot depend on
  // case.
  prop.ReserveWordList = {"SELECT", "FROM"};
  e.AssignProperties(prop);
  e.Lines().SetText("Select 'from' -- from\n/* select\nfrom */ froM \"select\"");
  EXPECT_EQ(styleAt(e, 0, 0), editorstyle::Reserve);
  // Index 8 is the "f" inside the quotes and 17 the "f" behind "--". Reserved words there must
  // keep the style of the literal or the comment.
  EXPECT_EQ(styleAt(e, 0, 8), editorstyle::ConstSingle);
  EXPECT_EQ(styleAt(e, 0, 17), editorstyle::Comment);
  EXPECT_EQ(styleAt(e, 1, 4), editorstyle::BracketBase);
  EXPECT_EQ(styleAt(e, 2, 0), editorstyle::BracketBase);  // inside the comment begun above
  EXPECT_EQ(styleAt(e, 2, 8), editorstyle::Reserve);
  EXPECT_EQ(styleAt(e, 2, 14), editorstyle::ConstDouble);

  // Closing the comment on the first line recolours the rows below it.
  e.SendScintilla(Sci::SCI_INSERTTEXT,
                  static_cast<unsigned long>(e.Lines().Text().indexOf("/*") + 2), " */");
  EXPECT_EQ(styleAt(e, 2, 0), editorstyle::Reserve);

  // A new word list takes effect at once.
  prop.ReserveWordList = {"froM"};
  e.AssignProperties(prop);
  // "Select" is not in the new list and falls back to the default style, while "from" still
  // matches "froM".
  EXPECT_EQ(styleAt(e, 0, 0), editorstyle::Default);
  EXPECT_EQ(styleAt(e, 2, 0), editorstyle::Reserve);
}

TEST(EditorHighlight, HeadingRowsTakeTheirColourAndKeepItWhenRowsMove) {
  TEditor e;
  e.Lines().SetText("【 SELECT 】\nbody select");
  e.Lines().SetObjects(0, 0xFF0000);
  EXPECT_EQ(e.Lines().Objects(0), TColor(0xFF0000));
  EXPECT_EQ(e.Lines().Objects(1), clNone);
  // The colour belongs to the row and not to its index: the heading moves from 0 to 1 and takes
  // its colour along.
  e.Lines().Insert(0, "above");
  EXPECT_EQ(e.Lines().Objects(0), clNone);
  EXPECT_EQ(e.Lines().Objects(1), TColor(0xFF0000));
  // Index 3 is within the word SELECT, so the heading's style has to cover the words in the row
  // too. The style number is read back, as a heading may use any slot from HeadingBase on.
  const int style = styleAt(e, 1, 3);
  EXPECT_GE(style, editorstyle::HeadingBase);
  EXPECT_EQ(e.SendScintilla(Sci::SCI_STYLEGETFORE, static_cast<unsigned long>(style)),
            0xFF0000L);  // blue, as Scintilla also counts colours blue-green-red
}

TEST(EditorProperties, AssignedSettingsReachTheControl) {
  auto e = shownEditor();
  TEditorProp prop;
  prop.FontSize = 16;
  // Colours are written blue-green-red, so the lowest byte is red.
  prop.ReserveColor = 0x0000FF;  // red
  prop.ReserveBkColor = 0x00FFFF;
  prop.CommentColor = 0x808080;
  prop.Caret.TabSize = 4;
  prop.Caret.SoftTab = true;
  prop.Caret.AutoIndent = true;
  prop.ShowRecNo = false;
  prop.ShowRuler = false;
  prop.Brackets = {{"/*", "*/", 0x00FF00, clNone}};
  prop.ReserveWordList = {"select"};
  e->AssignProperties(prop);

  auto sci = [&](unsigned int msg, unsigned long w = 0) { return e->SendScintilla(msg, w); };
  EXPECT_EQ(sci(Sci::SCI_STYLEGETSIZE, Sci::STYLE_DEFAULT), 16);
  EXPECT_EQ(sci(Sci::SCI_STYLEGETFORE, editorstyle::Reserve), 0x0000FFL);
  EXPECT_EQ(sci(Sci::SCI_STYLEGETBACK, editorstyle::Reserve), 0x00FFFFL);
  EXPECT_EQ(sci(Sci::SCI_STYLEGETFORE, editorstyle::Comment), 0x808080L);
  EXPECT_EQ(sci(Sci::SCI_STYLEGETFORE, editorstyle::BracketBase), 0x00FF00L);
  EXPECT_EQ(sci(Sci::SCI_GETTABWIDTH), 4);
  EXPECT_EQ(sci(Sci::SCI_GETUSETABS), 0);
  EXPECT_EQ(sci(Sci::SCI_GETMARGINWIDTHN, 0), 0);
  // With the ruler hidden, the text area starts directly below the frame.
  EXPECT_EQ(e->viewport()->y(), e->frameWidth());  // no ruler strip
  EXPECT_EQ(e->Properties().ReserveWordList, QStringList{"select"});

  QTest::keyClicks(e.get(), "  x");
  QTest::keyClick(e.get(), Qt::Key_Return);
  // The new row takes over the two leading blanks of the row above.
  EXPECT_EQ(e->Lines().Text(), "  x\n  ");  // automatic indent
  QTest::keyClick(e.get(), Qt::Key_Tab);
  // Tab fills up to the next tab stop instead of adding a full step: from column 2 with a width of
  // 4 it adds two blanks.
  EXPECT_EQ(e->Lines()[1], "    ");  // soft tabs

  prop.ShowRecNo = true;
  prop.ShowRuler = true;
  // The bar and the ruler must also come back on an editor that is already in use.
  e->AssignProperties(prop);
  EXPECT_GT(sci(Sci::SCI_GETMARGINWIDTHN, 0), 0);
  EXPECT_GT(e->viewport()->y(), e->frameWidth());
}

// Pixels of `color` in the text area of a grab.
int pixelsOf(TEditor& e, const QColor& color) {
  // Only pixels of exactly this colour count, so blended edges of glyphs do not. The number
  // depends on font and scaling, which is why callers compare it with zero alone.
  e.viewport()->repaint();
  const QImage image = e.viewport()->grab().toImage();
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == color) ++n;
  return n;
}

TEST(EditorMarks, EachMarkShowsExactlyWhenItHasAColour) {
  auto e = shownEditor();
  // The text holds a tab, an ordinary blank, a full-width space, a row break and an end, so that
  // the marks have something to appear on.
  e->Lines().SetText("a\tb c\u3000d\nend");
  TEditorProp none = e->Properties();
  none.Marks = {clNone, clNone, clNone, clNone, clNone, clNone};
  e->AssignProperties(none);
  const QColor red(255, 0, 0);
  // Red must be absent to begin with, or the counts below would prove nothing.
  ASSERT_EQ(pixelsOf(*e, red), 0);
  TColor TEditorMarkProp::*marks[] = {
      &TEditorMarkProp::EOFColor, &TEditorMarkProp::CRColor,        &TEditorMarkProp::ULColor,
      &TEditorMarkProp::TABColor, &TEditorMarkProp::SemiSpaceColor, &TEditorMarkProp::SpaceColor};
  for (auto mark : marks) {
    // Starting from the colourless copy each time leaves exactly one mark with a colour, so red
    // pixels can come from that mark alone.
    TEditorProp prop = none;
    prop.Marks.*mark = 0x0000FF;
    e->AssignProperties(prop);
    EXPECT_GT(pixelsOf(*e, red), 0);
    e->AssignProperties(none);
    EXPECT_EQ(pixelsOf(*e, red), 0);
  }
}

TEST(EditorSelection, OffsetsRowsAndColumnsCountCharactersNotBytes) {
  auto e = shownEditor();
  e->Lines().SetText("日本語 abc\n\tx表y");
  e->SetSelStart(2);
  e->SetSelLength(3);
  // Characters 2 to 4 are "語", the blank and "a". Counted in bytes, the same numbers would cut
  // into the Japanese text.
  EXPECT_EQ(e->SelText(), "語 a");
  EXPECT_EQ(e->SelStart(), 2);
  EXPECT_EQ(e->SelLength(), 3);
  e->SetSelText("ご");
  EXPECT_EQ(e->Lines()[0], "日本ごbc");
  // Row 0 now has 5 characters and its break is at offset 5, so row 1 starts at 6 and offset 7 is
  // behind its tab.
  e->SetSelStart(7);  // second row, after the tab
  EXPECT_EQ(e->Row(), 1);
  EXPECT_EQ(e->CaretIndex(), 1);
  // Col counts display cells: the tab alone reaches to 8, though it is one character.
  EXPECT_EQ(e->Col(), 8);
  // "x" takes cell 8 and the wide character cells 9 and 10, so "y" begins at 11.
  e->SetRowCol(1, 11);  // after the wide character
  EXPECT_EQ(e->CaretIndex(), 3);
  e->SetRowCol(1, 10);  // inside it: before it
  EXPECT_EQ(e->CaretIndex(), 2);
  e->SetRowIndex(0, 1);
  EXPECT_EQ(e->Col(), 2);
  EXPECT_THROW(e->SetRowIndex(2, 0), Exception);
}

TEST(EditorSelection, BoxModeSelectsColumnsFromMouseAndKeyboard) {
  auto e = shownEditor();
  e->Lines().SetText("abcdef\nabcdef\nabcdef");
  e->SetSelectionMode(smBox);
  e->SetRowIndex(0, 1);
  // The caret goes from row 0, index 1 to row 1, and the two steps right take it to index 3. The
  // box then covers columns 1 to 3 in two rows.
  QTest::keyClick(e.get(), Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(e.get(), Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(e.get(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(e->SelectionMode(), smBox);
  EXPECT_EQ(e->SelText(), "bc\nbc\n");
  e->SetSelectionMode(smLine);
  EXPECT_EQ(e->SelectionMode(), smLine);
  // Changing the mode keeps both ends and reads them as running text, from row 0, index 1 to row
  // 1, index 3.
  EXPECT_EQ(e->SelText(), "bcdef\nabc");
}

TEST(EditorSearch, FindsForwardAndBackwardWithAndWithoutCase) {
  auto e = shownEditor();
  e->Lines().SetText("Select x\nfrom t where y = 'select'\nselect");
  EXPECT_TRUE(e->FindNext("select"));
  EXPECT_EQ(e->SelStart(), 0);
  EXPECT_TRUE(e->FindNext("select", {true}));
  // With case respected, "Select" at 0 does not count. Row 1 starts at 9 and the quoted word is 18
  // further on, which gives 27.
  EXPECT_EQ(e->SelStart(), 27);
  EXPECT_TRUE(e->FindNext("SELECT"));
  EXPECT_EQ(e->Row(), 2);
  // The last hit is at the end of the text and the search does not wrap round to the start.
  EXPECT_FALSE(e->FindNext("select"));
  EXPECT_EQ(e->SelStart(), 35);  // a miss leaves the last hit selected
  EXPECT_TRUE(e->FindPrev("select"));
  EXPECT_EQ(e->SelStart(), 27);
  EXPECT_TRUE(e->FindPrev("Select", {true}));
  EXPECT_EQ(e->SelStart(), 0);
  // An empty search text finds nothing instead of matching everywhere.
  EXPECT_FALSE(e->FindNext(""));
}

TEST(EditorSearch, ReplaceAllIsOneEdit) {
  auto e = shownEditor();
  e->Lines().SetText("Aa a\naA");
  EXPECT_EQ(e->ReplaceAll("aa", "aaa"), 2);  // never finds its own replacement again
  EXPECT_EQ(e->Lines().Text(), "aaa a\naaa");
  // A single undo takes back both replacements.
  e->Undo();
  EXPECT_EQ(e->Lines().Text(), "Aa a\naA");
  // With case respected, only the "aA" in row 1 matches, not the "Aa" in row 0.
  EXPECT_EQ(e->ReplaceAll("aA", "x", {true}), 1);
  EXPECT_EQ(e->ReplaceAll("zz", "x"), 0);
}

TEST(EditorRowMarks, MarksFollowRowsAndMarginClicksReachTheReceiver) {
  auto e = shownEditor();
  e->Lines().SetText("a\nb\nc");
  e->SetRowMark(1, rmBreakpoint, true);
  e->SetRowMark(2, rmCurrentLine, true);
  // A row inserted on top moves both marks down by one, from 1 and 2 to 2 and 3.
  e->Lines().Insert(0, "top");
  EXPECT_TRUE(e->RowMark(2, rmBreakpoint));
  EXPECT_FALSE(e->RowMark(2, rmCurrentLine));
  EXPECT_TRUE(e->RowMark(3, rmCurrentLine));
  e->ClearRowMarks(rmBreakpoint);
  EXPECT_FALSE(e->RowMark(2, rmBreakpoint));

  // A click in the line-number bar: a receiver gets the row, the selection stays as it was.
  QSignalSpy spy(e.get(), &TEditor::MarginClick);
  // The height is taken from the first position of row 2, so the click hits that row whatever the
  // font. The 3 pixels added below move it off the row's upper edge, and x = 4 lies in the
  // line-number bar.
  const int y = static_cast<int>(e->SendScintilla(
      Sci::SCI_POINTYFROMPOSITION, 0UL, e->SendScintilla(Sci::SCI_POSITIONFROMLINE, 2UL)));
  QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, QPoint(4, y + 3));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
  // A click in a plain margin makes Scintilla select the line, which must not happen when a
  // receiver takes the click.
  EXPECT_FALSE(e->Selected());
}

}  // namespace
