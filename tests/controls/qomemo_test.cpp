// The SQL editor control: word selection, completion token, jump, case change, the undo
// message and the completion pop-up's closing.
#include "controls/qomemo.h"
#include "platform/exceptions.h"
#include "platform/ui/messages.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace {

using Sci = QsciScintillaBase;

std::unique_ptr<TqoMemo> shownMemo() {
  auto m = std::make_unique<TqoMemo>();
  m->resize(640, 360);
  m->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(m.get()));
  return m;
}

// The client point of the position between characters index-1 and index of a row, in the
// viewport's coordinates (where mouse events arrive).
QPoint pointAt(TqoMemo& m, int row, int index) {
  const long start = m.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(row));
  const long pos = index == 0 ? start
                              : m.SendScintilla(Sci::SCI_POSITIONRELATIVECODEUNITS,
                                                static_cast<unsigned long>(start), long(index));
  const long x = m.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, pos);
  const long y = m.SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, pos);
  return QPoint(int(x), int(y) + int(m.SendScintilla(Sci::SCI_TEXTHEIGHT, 0UL)) / 2);
}

TEST(QoMemoWord, DoubleClickSelectsTheWordBetweenSqlDelimiters) {
  auto m = shownMemo();
  struct Case {
    QString row;
    int index;
    QString selected;  // empty: nothing selected
  } cases[] = {
      {"select a.b from t", 2, "select"},
      {"select a.b from t", 6, "select"},  // right after the word
      {"select a.b from t", 7, ""},        // right after a blank
      {"select a.b from t", 8, "a"},       // the period ends a word
      {"select a.b from t", 10, "b"},
      {"select a.b from t", 0, ""},  // start of the row
      {"count(x_1)", 6, ""},         // after a parenthesis
      {"count(x_1)", 8, "x_1"},
      {"where 表名.列 = 1", 7, "表名"},
      {"a%b;c,d+e-f<g>h{i}j[k]l\"m'n", 3, "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.row + " @" + QString::number(c.index)).toStdString());
    m->Lines().SetText("first row\n" + c.row);
    QTest::mouseDClick(m->viewport(), Qt::LeftButton, {}, pointAt(*m, 1, c.index));
    EXPECT_EQ(m->SelText(), c.selected);
    if (!c.selected.isEmpty()) {
      EXPECT_EQ(m->Row(), 1);
    }
  }
}

TEST(QoMemoWord, WordBoundsNeverFailOnShortRows) {
  int s = -1, n = -1;
  EXPECT_FALSE(SqlWordAt("", 1, s, n));
  EXPECT_FALSE(SqlWordAt("ab", 3, s, n));
  ASSERT_TRUE(SqlWordAt("ab", 2, s, n));
  EXPECT_EQ(s, 0);
  EXPECT_EQ(n, 2);
}

TEST(QoMemoToken, TokenBeforeTheCaret) {
  struct Case {
    QString row;
    int caret;  // -1: end of the row
    QString token;
  } cases[] = {
      {"select * from sales.ord", -1, "sales.ord"},
      {"select * from sales.", -1, "sales."},
      {"select a.b.", -1, "a.b."},
      {"select sales", 11, "sale"},  // the part before the caret only
      {"select .", -1, "."},
      {".", -1, "."},
      {"\t.", -1, "."},
      {"count(", -1, ""},
      {"count( ", -1, ""},
      {"select \"Ab\".", -1, "Ab."},
      {"select s.\"Ab\".", -1, "s.Ab."},
      {"select f(x).", -1, "x"},
      {"select (\"\").", -1, ""},
      {"from 'abc'.", -1, "abc"},
      {"copy t from 'a.csv'.", -1, "."},
      {"select 表名.列", -1, "表名.列"},
      {"", -1, ""},
      {"select x", 0, ""},  // caret at the start of the row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row.toStdString());
    const int caret = c.caret < 0 ? int(c.row.size()) : c.caret;
    EXPECT_EQ(CodeAssistToken(c.row, caret - 1), c.token);
  }
}

TEST(QoMemoToken, ReadFromTheCaretRow) {
  auto m = shownMemo();
  QTest::keyClicks(m.get(), "select 1");
  QTest::keyClick(m.get(), Qt::Key_Return);
  QTest::keyClicks(m.get(), "from sales.ord");
  EXPECT_EQ(m->GetCodeAssistToken(), "sales.ord");
  m->SetSelIndex(1, 7);
  EXPECT_EQ(m->GetCodeAssistToken(), "sa");
  m->SetSelIndex(0, 6);
  EXPECT_EQ(m->GetCodeAssistToken(), "select");
}

TEST(QoMemoJump, ShowsTheLineWithContext) {
  auto m = shownMemo();
  QStringList rows;
  for (int i = 1; i <= 200; ++i) rows << QString("row %1").arg(i);
  m->Lines().SetText(rows.join('\n'));
  const int onScreen = int(m->SendScintilla(Sci::SCI_LINESONSCREEN));
  ASSERT_GE(onScreen, 12);

  m->Jump(100);
  EXPECT_EQ(m->Row(), 99);
  EXPECT_EQ(m->CaretIndex(), 0);
  EXPECT_FALSE(m->Selected());
  EXPECT_LE(m->TopRow(), 99 - 10);        // ten rows above show
  EXPECT_GT(m->TopRow() + onScreen, 99);  // and the line itself

  m->Jump(200);  // no rows below: the caret still lands
  EXPECT_EQ(m->Row(), 199);

  m->Lines().SetText("a\nb\nc");
  EXPECT_NO_THROW(m->Jump(1));
  EXPECT_EQ(m->Row(), 0);
  EXPECT_THROW(m->Jump(10), Exception);  // the line itself outside the text
}

TEST(QoMemoCase, CaseChangeIsOneUndoableEditThatMarksModified) {
  auto m = shownMemo();
  m->Lines().SetText("select ａbc, 'Straße' from t\nwhere x");
  m->SetModified(false);
  m->ClearUndo();
  m->SetSelStart(7);
  m->SetSelLength(25);  // up to "wher"
  m->SelUpperCase();
  EXPECT_EQ(m->Lines().Text(), "select ＡBC, 'STRAßE' FROM T\nWHERe x");
  EXPECT_TRUE(m->Modified());
  EXPECT_EQ(m->SelText(), "ＡBC, 'STRAßE' FROM T\nWHER");
  m->Undo();
  EXPECT_EQ(m->Lines().Text(), "select ａbc, 'Straße' from t\nwhere x");
  EXPECT_FALSE(m->CanUndo());

  m->selectAll();
  m->SelLowerCase();
  EXPECT_EQ(m->Lines().Text(), "select ａbc, 'straße' from t\nwhere x");

  m->SetReadOnly(true);
  m->SelUpperCase();
  EXPECT_EQ(m->Lines().Text(), "select ａbc, 'straße' from t\nwhere x");
}

TEST(QoMemoCase, BoxChangesOnlyTheBox) {
  auto m = shownMemo();
  m->Lines().SetText("abcd\nefgh\nijkl");
  m->SendScintilla(Sci::SCI_SETRECTANGULARSELECTIONANCHOR, 1UL);
  m->SendScintilla(Sci::SCI_SETRECTANGULARSELECTIONCARET, 8UL);
  m->SelUpperCase();
  EXPECT_EQ(m->Lines().Text(), "aBCd\neFGh\nijkl");
  EXPECT_EQ(m->SelectionMode(), smBox);
  m->Undo();
  EXPECT_EQ(m->Lines().Text(), "abcd\nefgh\nijkl");
}

TEST(QoMemoUndoMessage, WParamOneRedoesReadOnlyIgnores) {
  auto m = shownMemo();
  QTest::keyClicks(m.get(), "ab");
  SendMessage(m.get(), WM_UNDO, 0);
  EXPECT_EQ(m->Lines().Text(), "");
  SendMessage(m.get(), WM_UNDO, 1);
  EXPECT_EQ(m->Lines().Text(), "ab");
  m->SetReadOnly(true);
  SendMessage(m.get(), WM_UNDO, 0);
  SendMessage(m.get(), WM_UNDO, 1);
  EXPECT_EQ(m->Lines().Text(), "ab");
}

TEST(QoMemoSelect, MultiLineSelectTakesWholeRows) {
  auto m = shownMemo();
  m->Lines().SetText("r0\nr1\nr2\nr3");
  m->SetSelIndex(0, 1);
  m->MultiLineSelect(1, 2);
  EXPECT_EQ(m->SelText(), "r1\nr2\n");
  m->MultiLineSelect(3, 3);
  EXPECT_EQ(m->SelText(), "r3");
}

// A completion pop-up of the editor, shown on the owner window with two columns.
TqoCodeAssist* openPopup(TqoMemo& memo, QWidget& owner) {
  auto* popup = new TqoCodeAssist(&memo, &owner, 0, 0);
  popup->AddColumn("a", 140);
  popup->AddColumn("b", 70);
  popup->header()->setStretchLastSection(false);
  popup->setGeometry(10, 10, 300, 220);
  popup->show();
  return popup;
}

TEST(QoMemoCodeAssist, ClosingStoresTheSizeAndFreesThePopup) {
  // Placed by hand: a layout would put the editor back to its size when a pop-up shows.
  QWidget window;
  auto* memo = new TqoMemo(&window);
  auto* other = new QLineEdit(&window);
  memo->setGeometry(0, 0, 600, 360);
  other->setGeometry(0, 370, 600, 24);
  window.resize(600, 400);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  memo->Lines().SetText(QString("x\n").repeated(300));

  EXPECT_EQ(memo->CASize.Width, 256);
  EXPECT_EQ(memo->CASize.Height, 150);
  EXPECT_EQ(memo->CASize.ColumnWidth, (QList<int>{125, 90}));

  // Resizing the editor closes the pop-up and keeps its size for the next one.
  QPointer<TqoCodeAssist> popup = openPopup(*memo, window);
  memo->resize(memo->width() - 20, memo->height());
  EXPECT_TRUE(memo->CodeAssist.isNull());
  EXPECT_EQ(memo->CASize.Width, 300);
  EXPECT_EQ(memo->CASize.Height, 220);
  EXPECT_EQ(memo->CASize.ColumnWidth, (QList<int>{140, 70}));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(popup.isNull());

  // The user scrolling closes it; the caret following the text does not.
  popup = openPopup(*memo, window);
  memo->SetRowIndex(250, 0);
  memo->ScrollCaret();
  EXPECT_FALSE(memo->CodeAssist.isNull());
  memo->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_TRUE(memo->CodeAssist.isNull());

  // A click in the text closes it.
  openPopup(*memo, window);
  QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(80, 10));
  EXPECT_TRUE(memo->CodeAssist.isNull());

  // The focus moving into the pop-up keeps it; moving to another control closes it and
  // stays there.
  memo->setFocus();
  popup = openPopup(*memo, window);
  popup->setFocus();
  ASSERT_TRUE(popup->hasFocus());
  EXPECT_FALSE(memo->CodeAssist.isNull());
  memo->setFocus();
  ASSERT_TRUE(memo->hasFocus());
  other->setFocus();
  EXPECT_TRUE(memo->CodeAssist.isNull());
  EXPECT_TRUE(other->hasFocus());

  // An editor that goes away takes its open pop-up with it.
  popup = openPopup(*memo, window);
  delete memo;
  EXPECT_TRUE(popup.isNull());
}

TEST(QoMemoProp, AssignTakesEverySetting) {
  TqoMemo memo;
  TEditorProp prop;
  prop.FontSize = 20;
  prop.ReserveWordList = {"a", "b"};
  memo.AssignProperties(prop);
  TqoMemoProp copy;
  copy.Assign(memo);
  EXPECT_EQ(copy.FontSize, 20);
  EXPECT_EQ(copy.ReserveWordList, (QStringList{"a", "b"}));
}

}  // namespace
