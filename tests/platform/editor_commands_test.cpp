// Comment toggling, indentation and the completion request of the editor control.
#include "platform/editor/editor.h"
#include "platform/ui/messages.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

namespace {

using Sci = QsciScintillaBase;

// The wait is for e->window(), which is the editor itself without a parent. With one it is the
// parent's top-level window, so the caller must have shown that first.
std::unique_ptr<TEditor> shownEditor(QWidget* parent = nullptr) {
  auto e = std::make_unique<TEditor>(parent);
  e->resize(640, 360);
  e->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(e->window()));
  return e;
}

// Scintilla positions count bytes, so adding index to the row's start holds only while the text
// before it is ASCII, as in the texts used here. In "select 1\n  --x", row 1 starts at 9 and index
// 3 gives 12.
long pos(TEditor& e, int row, int index) {
  return e.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(row)) + index;
}

// The first end becomes the anchor and the second the caret. Equal ends leave just a caret.
void select(TEditor& e, int row1, int index1, int row2, int index2) {
  e.SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(pos(e, row1, index1)),
                  pos(e, row2, index2));
}

// Markers come off only when each row taken in already starts with one, leading blanks aside. In
// the first case row 0 has none, so both rows gain one, even the row that had its own.
TEST(EditorComment, RowsToggleTogether) {
  auto e = shownEditor();
  struct Case {
    QString text;
    int row1, index1, row2, index2;  // selection; equal ends: caret only
    QString toggled;
  } cases[] = {
      {"select 1\n  --x", 0, 0, 1, 3, "--select 1\n--  --x"},
      {"--a\n  --b", 0, 1, 1, 1, "a\n  b"},
      {"\t--a\n--b\nc", 0, 0, 1, 0, "\ta\n--b\nc"},  // the row the selection ends at the start of
      {"r0\nr1\nr2\nr3\nr4", 2, 0, 4, 0, "r0\nr1\n--r2\n--r3\nr4"},
      {"r0\nr1\nr2", 1, 1, 1, 1, "r0\n--r1\nr2"},
      {"", 0, 0, 0, 0, "--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    e->Lines().SetText(c.text);
    select(*e, c.row1, c.index1, c.row2, c.index2);
    // Read before the toggle, because the caret-only cases must not come out of it with a
    // selection.
    const bool hadSelection = e->Selected();
    e->SelCommentOut();
    EXPECT_EQ(e->Lines().Text(), c.toggled);
    EXPECT_EQ(e->Selected(), hadSelection);
    // One undo step brings the text back.
    e->Undo();
    // The undo must stop at the toggle. If it also took back SetText, the previous case's text
    // would show up here.
    EXPECT_EQ(e->Lines().Text(), c.text);
  }
}

TEST(EditorComment, SelectionStaysOnTheToggledRows) {
  auto e = shownEditor();
  e->Lines().SetText("a\nb\nc");
  // The selection ends at the start of "c", so that row is left out.
  select(*e, 0, 0, 2, 0);
  e->SelCommentOut();
  // The selection grows with the inserted markers, from 4 to 8 characters, and so the second
  // toggle works without selecting again.
  EXPECT_EQ(e->SelText(), "--a\n--b\n");
  e->SelCommentOut();
  EXPECT_EQ(e->SelText(), "a\nb\n");
}

TEST(EditorComment, BoxTogglesAtTheBoxColumn) {
  auto e = shownEditor();
  e->Lines().SetText("abcdef\nab\nabcdxy");
  e->SetSelectionMode(smBox);
  e->SendScintilla(Sci::SCI_SETRECTANGULARSELECTIONANCHOR,
                   static_cast<unsigned long>(pos(*e, 0, 4)));
  // Row 2 starts at 10, so the box runs from position 4 to 15, which is columns 4 to 5. Markers go
  // in at the left column. "ab" ends before it and stays as it is.
  e->SendScintilla(Sci::SCI_SETRECTANGULARSELECTIONCARET,
                   static_cast<unsigned long>(pos(*e, 2, 5)));
  e->SelCommentOut();
  EXPECT_EQ(e->Lines().Text(), "abcd--ef\nab\nabcd--xy");
  // Toggling again removes the markers; the short row neither blocks nor takes part.
  e->SendScintilla(Sci::SCI_SETRECTANGULARSELECTIONANCHOR,
                   static_cast<unsigned long>(pos(*e, 0, 4)));
  // The positions are worked out afresh, since the markers moved the rows: row 2 now starts at 12
  // and the caret goes to 17.
  e->SendScintilla(Sci::SCI_SETRECTANGULARSELECTIONCARET,
                   static_cast<unsigned long>(pos(*e, 2, 5)));
  e->SelCommentOut();
  EXPECT_EQ(e->Lines().Text(), "abcdef\nab\nabcdxy");
  // One undo puts the markers back in both rows, so a box toggle is a single step as well.
  e->Undo();
  EXPECT_EQ(e->Lines().Text(), "abcd--ef\nab\nabcd--xy");
}

TEST(EditorIndent, SelectedRowsMoveOneStep) {
  auto e = shownEditor();
  TEditorProp prop = e->Properties();
  prop.Caret.TabSize = 4;
  prop.Caret.SoftTab = true;
  e->AssignProperties(prop);
  e->Lines().SetText("a\n  b\nc");
  // Ending at the start of row 2 keeps "c" out of the indentation.
  select(*e, 0, 0, 2, 0);
  e->SelIndent();
  EXPECT_EQ(e->Lines().Text(), "    a\n      b\nc");
  e->SelUnIndent();
  // The first step takes "a" from 4 blanks to 0 and "b" from 6 to 2. The second finds only 2
  // blanks on "b" and none on "a", and removes what is there without touching the letters.
  e->SelUnIndent();
  EXPECT_EQ(e->Lines().Text(), "a\nb\nc");
}

// A window that records the completion requests it receives.
class Receiver : public QWidget {
 public:
  struct Request {
    qintptr x, y;
  };
  QList<Request> requests;

 protected:
  // The cast is valid only after the type check. Returning true marks the request as handled; all
  // other events take the usual path.
  bool event(QEvent* e) override {
    if (e->type() == WM_CODEASSIST) {
      auto* m = static_cast<TMessageEvent*>(e);
      requests.append({m->WParam, m->LParam});
      return true;
    }
    return QWidget::event(e);
  }
};

TEST(EditorCodeAssist, RequestsReachTheOwnerWithTheCaretPosition) {
  Receiver parent;
  Receiver owner;
  parent.resize(700, 400);
  // The parent owns the editor and deletes it, hence the plain pointer.
  TEditor* e = new TEditor(&parent);
  e->resize(640, 360);
  e->SetOwner(&owner);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  e->setFocus();

  QTest::keyClicks(e, "select t");
  QTest::keyClick(e, Qt::Key_Period);
  // The period is in, and the request carries the point behind it.
  EXPECT_EQ(e->Lines().Text(), "select t.");
  // This has to be an ASSERT, as the first request is read by index below.
  ASSERT_EQ(owner.requests.size(), 1);
  EXPECT_TRUE(parent.requests.isEmpty());
  // "select t." is 9 bytes, so position 9 lies just behind the period. Scintilla gives the point
  // relative to the viewport, and adding the viewport's position turns it into the editor's
  // coordinates.
  const QPoint behindPeriod = QPoint(int(e->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, 9L)),
                                     int(e->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, 9L))) +
                              e->viewport()->pos();
  EXPECT_EQ(owner.requests[0].x, behindPeriod.x());
  EXPECT_EQ(owner.requests[0].y, behindPeriod.y());

  QTest::keyClick(e, Qt::Key_Return);
  QTest::keyClick(e, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(e->Lines().Text(), "select t.\n");  // no blank
  ASSERT_EQ(owner.requests.size(), 2);
  // Return took the caret to the start of the next row, so the second point lies lower and further
  // left.
  EXPECT_GT(owner.requests[1].y, owner.requests[0].y);
  EXPECT_LT(owner.requests[1].x, owner.requests[0].x);

  QTest::keyClick(e, Qt::Key_F6);
  EXPECT_EQ(owner.requests.size(), 3);

  // Read-only: "." and Ctrl+Space do nothing at all, F6 still asks.
  e->SetReadOnly(true);
  QTest::keyClick(e, Qt::Key_Period);
  QTest::keyClick(e, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(owner.requests.size(), 3);
  EXPECT_EQ(e->Lines().Text(), "select t.\n");
  QTest::keyClick(e, Qt::Key_F6, Qt::ShiftModifier);
  EXPECT_EQ(owner.requests.size(), 4);

  // Without an owner of its own the request goes to the editor's window.
  e->SetOwner(nullptr);
  // The editor is a child of parent, so parent is its window and gets the request, while the
  // former owner's count stays at 4.
  QTest::keyClick(e, Qt::Key_F6);
  EXPECT_EQ(parent.requests.size(), 1);
  EXPECT_EQ(owner.requests.size(), 4);
}

}  // namespace
