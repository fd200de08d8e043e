// The string grid: saved copy and change tests, check-box cells, the three Enter modes, pick
// lists with type-ahead, clipboard copy, row and column operations, half-page scrolling and
// the look of check cells.
#include "controls/qogrid.h"
#include "platform/ui/messages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

#include <functional>

namespace {

struct TGrid {
  TqoStringGrid grid;
  QStringList events;

  explicit TGrid(int cols = 4, int rows = 5) {
    grid.SetColCount(cols);
    grid.SetRowCount(rows);
    grid.SetOptions(grid.Options() + goEditing);
    grid.OnBeforeSetEditText = [this](QObject*, int c, int r, const QString& v) {
      events << QStringLiteral("before %1,%2=%3").arg(c).arg(r).arg(v);
    };
    grid.OnSetEditText = [this](TCustomGrid*, int c, int r, const QString& v) {
      events << QStringLiteral("set %1,%2=%3").arg(c).arg(r).arg(v);
    };
    grid.resize(420, 200);
    grid.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.setFocus();
    QApplication::processEvents();
  }
  void Key(int key, Qt::KeyboardModifiers mods = {}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
  }
  void Type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
  QPoint Center(int c, int r) const { return grid.CellRect(c, r).center(); }
  void Click(int c, int r, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseClick(grid.viewport(), b, {}, Center(c, r));
  }
  TqoInplaceEditor* Editor() const { return grid.InplaceEditor(); }
  bool EditorShown() const { return Editor() && !Editor()->isHidden(); }
};

}  // namespace

TEST(StringGrid, SavedCopyAndChangeTests) {
  TGrid t;
  auto& g = t.grid;
  // Nothing saved yet: any grid with rows counts as changed.
  EXPECT_EQ(g.SaveRowCount(), 0);
  EXPECT_TRUE(g.IsChanged());
  EXPECT_TRUE(g.IsChangedCol(1));

  g.SetCells(1, 1, "a");
  g.SetCells(2, 1, "b");
  g.Save();
  EXPECT_EQ(g.SaveRowCount(), 5);
  EXPECT_FALSE(g.IsChanged());
  EXPECT_EQ(g.SaveCells(2, 1), "b");
  EXPECT_EQ(g.SaveCols(1), QStringList({"", "a", "", "", ""}));

  // Typing a text and typing the old text back leaves the grid unchanged.
  g.SetCells(1, 1, "x");
  EXPECT_TRUE(g.IsChanged());
  EXPECT_TRUE(g.IsChangedRow(1));
  EXPECT_FALSE(g.IsChangedRow(2));
  EXPECT_TRUE(g.IsChangedCol(1));
  EXPECT_FALSE(g.IsChangedCol(2));
  EXPECT_TRUE(g.IsChangedCell(1, 1));
  g.SetCells(1, 1, "a");
  EXPECT_FALSE(g.IsChanged());

  // A row added after Save: its cells count as changed only when not empty.
  g.InsertRow(g.RowCount());
  EXPECT_TRUE(g.IsChanged());
  EXPECT_FALSE(g.IsChangedCell(1, 5));
  g.SetCells(1, 5, "new");
  EXPECT_TRUE(g.IsChangedCell(1, 5));
  EXPECT_TRUE(g.IsChangedRow(5));
  EXPECT_TRUE(g.IsChangedCol(3));  // the row count differs
  g.Save();
  EXPECT_FALSE(g.IsChanged());

  // Deleting a row changes the grid; saved rows beyond the row count go at the next Save.
  g.DeleteRow(2);
  EXPECT_TRUE(g.IsChanged());
  g.Save();
  EXPECT_EQ(g.SaveRowCount(), 5);
  EXPECT_EQ(g.SaveRows(5), QStringList());
  EXPECT_FALSE(g.IsChangedRow(7));  // beyond both: empty against empty

  // IsNull trims blanks.
  g.SetCells(3, 3, "  ");
  EXPECT_TRUE(g.IsNull(3, 3));
  g.SetCells(3, 3, " x ");
  EXPECT_FALSE(g.IsNull(3, 3));
}

TEST(StringGrid, CheckCellsReadWriteAndToggle) {
  TGrid t;
  auto& g = t.grid;
  g.SetEditStyles(1, geCheckBox);
  g.SetEditStyles(2, geViewCheckBox);
  // Writes beyond the style array are ignored, reads give geSimple.
  g.SetEditStyles(9, geCheckBox);
  EXPECT_EQ(g.EditStyles(9), geSimple);

  // A plain column never reads checked and ignores writes.
  g.SetCells(3, 1, "1");
  EXPECT_FALSE(g.Checked(3, 1));
  g.SetChecked(3, 2, true);
  EXPECT_EQ(g.Cells(3, 2), "");

  // "2" paints grayed but does not read checked; writing goes through the edit-text operation.
  g.SetCells(2, 1, "2");
  EXPECT_FALSE(g.Checked(2, 1));
  t.events.clear();
  g.SetChecked(2, 1, true);
  EXPECT_EQ(g.Cells(2, 1), "1");
  EXPECT_TRUE(g.Checked(2, 1));
  EXPECT_EQ(t.events, QStringList({"before 2,1=1", "set 2,1=1"}));

  // The user toggles check-box columns by a press on the cell or a typed character ...
  t.Click(1, 2);
  EXPECT_EQ(g.Col(), 1);
  EXPECT_EQ(g.Row(), 2);
  EXPECT_TRUE(g.Checked(1, 2));
  t.Key(Qt::Key_Space);
  EXPECT_FALSE(g.Checked(1, 2));
  EXPECT_EQ(g.Cells(1, 2), "");
  t.Type("x");
  EXPECT_TRUE(g.Checked(1, 2));
  // ... and no editor ever shows the cell's text.
  EXPECT_FALSE(t.EditorShown());
  // A press on the column title leaves the current check box alone.
  t.Click(1, 0);
  EXPECT_TRUE(g.Checked(1, 2));
  // Display-only boxes do not react to the user.
  t.Click(2, 1);
  t.Key(Qt::Key_Space);
  EXPECT_TRUE(g.Checked(2, 1));
}

TEST(StringGrid, EnterKeyByGridMode) {
  // In geAccess Enter goes to the next column and stays at the last one.
  {
    TGrid t;
    t.grid.SetGridMode(geAccess);
    EXPECT_TRUE(t.grid.Options().Contains(goAlwaysShowEditor));
    t.grid.FocusCell(2, 2, true);
    t.Key(Qt::Key_Return);
    EXPECT_EQ(t.grid.Col(), 3);
    t.Key(Qt::Key_Return);
    EXPECT_EQ(t.grid.Col(), 3);
    EXPECT_EQ(t.grid.Row(), 2);
  }
  // In geExcel Enter leaves the editor and goes down; Shift+Enter up, but not above row 1.
  {
    TGrid t;
    t.grid.SetGridMode(geExcel);
    t.grid.FocusCell(1, 2, true);
    t.Type("ab");
    EXPECT_TRUE(t.EditorShown());
    t.Key(Qt::Key_Return);
    EXPECT_FALSE(t.grid.EditorMode());
    EXPECT_EQ(t.grid.Cells(1, 2), "ab");
    EXPECT_EQ(t.grid.Row(), 3);
    t.Key(Qt::Key_Return, Qt::ShiftModifier);
    t.Key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(t.grid.Row(), 1);
    t.Key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(t.grid.Row(), 1);
    t.grid.FocusCell(1, 4, true);
    t.Key(Qt::Key_Return);
    EXPECT_EQ(t.grid.Row(), 4);
  }
  // In geNormal Enter opens and closes the editor and never moves.
  {
    TGrid t;
    t.grid.FocusCell(1, 1, true);
    t.Key(Qt::Key_Return);
    EXPECT_TRUE(t.EditorShown());
    t.Key(Qt::Key_Return);
    EXPECT_FALSE(t.grid.EditorMode());
    EXPECT_EQ(t.grid.Row(), 1);
    EXPECT_EQ(t.grid.Col(), 1);
  }
}

TEST(StringGrid, AccessModeCommitsAndMovesFromTheEditor) {
  TGrid t;
  auto& g = t.grid;
  g.SetGridMode(geAccess);
  g.FocusCell(1, 1, true);
  ASSERT_TRUE(t.EditorShown());
  t.Type("v");
  EXPECT_EQ(g.Cells(1, 1), "v");
  EXPECT_EQ(t.events.last(), "set 1,1=v");
  // Right with the whole text selected leaves the cell; inside the text it moves the caret.
  t.Editor()->selectAll();
  t.Key(Qt::Key_Right);
  EXPECT_EQ(g.Col(), 2);
  t.Type("xy");
  t.Key(Qt::Key_Left);
  EXPECT_EQ(g.Col(), 2);
  EXPECT_EQ(t.Editor()->cursorPosition(), 1);
  // Japanese input arrives as an input-method commit.
  QInputMethodEvent ime;
  ime.setCommitString(QStringLiteral("日本"));
  QApplication::sendEvent(t.Editor(), &ime);
  EXPECT_EQ(g.Cells(2, 1), QStringLiteral("x日本y"));
  // Down goes to the next row with the text stored.
  t.Key(Qt::Key_Down);
  EXPECT_EQ(g.Row(), 2);
  EXPECT_EQ(g.Cells(2, 1), QStringLiteral("x日本y"));
}

TEST(StringGrid, PickListTypeAheadAndChoice) {
  TGrid t;
  auto& g = t.grid;
  g.SetGridMode(geAccess);
  g.SetEditStyles(1, gePickList);
  QStringList items{"Abc", "abd"};
  int filled = 0;
  g.OnGetPickListitems = [&](int, int, QStringList& Items) {
    ++filled;
    Items = items;
  };
  QList<int> chosen;
  g.OnSelectListItems = [&](TqoStringGrid*, int, int, int Index) { chosen << Index; };
  g.FocusCell(1, 1, true);
  ASSERT_TRUE(t.EditorShown());
  EXPECT_EQ(t.Editor()->EditStyle(), esPickList);

  t.Type("a");
  EXPECT_EQ(t.Editor()->text(), "Abc");
  EXPECT_EQ(t.Editor()->selectedText(), "bc");
  t.Type("b");
  EXPECT_EQ(t.Editor()->text(), "Abc");
  EXPECT_EQ(t.Editor()->selectedText(), "c");
  EXPECT_EQ(g.Cells(1, 1), "Abc");
  EXPECT_EQ(filled, 2);  // filled again for every character
  // Without a matching entry the character is typed.
  t.Type("z");
  EXPECT_EQ(t.Editor()->text(), "Abz");

  // Alt+Down opens the list; Enter takes the chosen entry and reports its index.
  t.Key(Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(t.Editor()->ListVisible());
  t.Editor()->PickList()->setCurrentRow(1);
  QTest::keyClick(t.Editor()->PickList(), Qt::Key_Return);
  EXPECT_FALSE(t.Editor()->ListVisible());
  EXPECT_EQ(g.Cells(1, 1), "abd");
  EXPECT_EQ(chosen, QList<int>({1}));

  // A double click steps to the next entry, but not in a list of fewer than two.
  QTest::mouseDClick(t.Editor(), Qt::LeftButton);
  EXPECT_EQ(g.Cells(1, 1), "Abc");
  items = {"only"};
  t.Editor()->PickListLoaded = false;
  QTest::mouseDClick(t.Editor(), Qt::LeftButton);
  EXPECT_EQ(g.Cells(1, 1), "Abc");
}

TEST(StringGrid, EllipsisButtonAndShowEditorEvent) {
  TGrid t;
  auto& g = t.grid;
  g.SetEditStyles(2, geEllipsis);
  QStringList seen;
  g.OnShowEditor = [&](TqoStringGrid*, int c, int r, TqoInplaceEditor*) {
    seen << QStringLiteral("show %1,%2").arg(c).arg(r);
  };
  g.OnEditButtonClick = [&](QObject* sender) { seen << (sender == &g ? "button" : "?"); };
  g.FocusCell(2, 1, true);
  t.Key(Qt::Key_F2);
  ASSERT_TRUE(t.EditorShown());
  EXPECT_EQ(t.Editor()->EditStyle(), esEllipsis);
  t.Key(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(seen, QStringList({"show 2,1", "button"}));
}

TEST(StringGrid, CopyTakesTheEditorSelectionOrTheCell) {
  TGrid t;
  auto& g = t.grid;
  g.SetCells(1, 1, QStringLiteral("セル"));
  g.FocusCell(1, 1, true);
  SendMessage(&g, WM_COPY);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("セル"));

  g.SetCells(2, 1, "hello");
  g.FocusCell(2, 1, true);
  t.Key(Qt::Key_F2);
  ASSERT_TRUE(t.EditorShown());
  t.Editor()->setSelection(1, 3);
  SendMessage(QApplication::focusWidget(), WM_COPY);
  EXPECT_EQ(QApplication::clipboard()->text(), "ell");
  // The grid itself does nothing while its editor is open.
  QApplication::clipboard()->setText("keep");
  SendMessage(&g, WM_COPY);
  EXPECT_EQ(QApplication::clipboard()->text(), "keep");
}

TEST(StringGrid, RowAndColumnOperations) {
  TGrid t;
  auto& g = t.grid;
  for (int r = 1; r < 5; ++r) g.SetCells(1, r, QString::number(r));
  g.SetHeader({"", "A", "B", "C"});

  g.InsertRow(2);
  EXPECT_EQ(g.RowCount(), 6);
  EXPECT_EQ(g.Cols(1), QStringList({"A", "1", "", "2", "3", "4"}));
  g.InsertRow(g.RowCount());  // Index = row count appends
  EXPECT_EQ(g.Cells(1, 6), "");
  g.MoveRow(1, 3);
  EXPECT_EQ(g.Cols(1).mid(1, 3), QStringList({"", "2", "1"}));

  g.FocusCell(1, 5, true);
  g.DeleteRow(2);
  EXPECT_EQ(g.Row(), 2);
  EXPECT_EQ(g.Cols(1), QStringList({"A", "", "1", "3", "4", ""}));

  g.InsertCol(2);
  EXPECT_EQ(g.ColCount(), 5);
  EXPECT_EQ(g.Col(), 2);
  EXPECT_EQ(g.Header(), QStringList({"", "A", "", "B", "C"}));
  // Edit styles follow the column count, not column moves.
  g.SetEditStyles(4, geCheckBox);
  g.SetColCount(6);
  EXPECT_EQ(g.EditStyles(4), geCheckBox);
  EXPECT_EQ(g.EditStyles(5), geSimple);

  // Clear keeps the fixed cells.
  g.SetCells(0, 1, "fixed");
  g.Clear();
  EXPECT_EQ(g.RowCount(), 2);
  EXPECT_EQ(g.Col(), 1);
  EXPECT_EQ(g.Row(), 1);
  EXPECT_EQ(g.Rows(1), QStringList({"fixed", "", "", "", "", ""}));
  EXPECT_EQ(g.Header(), QStringList({"", "A", "", "B", "C", ""}));
}

// Rows inserted, moved or deleted while a cell's editor is open and holds the focus, in a window
// with another control after the grid: the typed text stays in its own row, the editor stays on
// the row it was on, and the focus stays in the grid.
TEST(StringGrid, RowOperationsUnderAnOpenEditorKeepItsTextInItsRow) {
  const struct {
    const char* what;
    std::function<void(TqoStringGrid&)> act;
    QStringList column;  // column 1 of rows 1 to 4 afterwards
    int row;             // the current row afterwards
  } cases[] = {
      {"moved up", [](TqoStringGrid& g) { g.MoveRow(2, 1); }, {"typed", "1", "3", "4"}, 1},
      {"moved down", [](TqoStringGrid& g) { g.MoveRow(2, 3); }, {"1", "3", "typed", "4"}, 3},
      {"row inserted above", [](TqoStringGrid& g) { g.InsertRow(1); }, {"", "1", "typed", "3"}, 3},
      {"row above deleted", [](TqoStringGrid& g) { g.DeleteRow(1); }, {"typed", "3", "4", ""}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    auto* g = new TqoStringGrid(&window);
    g->setGeometry(0, 0, 420, 200);
    g->SetColCount(3);
    g->SetRowCount(6);
    g->SetOptions(g->Options() + goEditing);
    g->SetGridMode(geAccess);
    for (int r = 1; r <= 4; ++r) g->SetCells(1, r, QString::number(r));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(1, 2).center());
    ASSERT_TRUE(g->InplaceEditor() && g->InplaceEditor()->hasFocus());
    // The control made after the editor follows it in the focus chain.
    auto* after = new QLineEdit(&window);
    after->setGeometry(0, 210, 420, 24);
    after->show();
    g->InplaceEditor()->selectAll();
    QTest::keyClicks(g->InplaceEditor(), "typed");

    c.act(*g);
    EXPECT_EQ(g->Cols(1).mid(1, 4), c.column) << g->Cols(1).mid(1, 4).join(',').toStdString();
    EXPECT_EQ(g->Row(), c.row);
    ASSERT_TRUE(g->InplaceEditor()->isVisible());
    EXPECT_EQ(g->InplaceEditor()->text(), g->Cells(1, c.row));
    EXPECT_FALSE(after->hasFocus());
    // What is typed next goes into the row the editor now stands on.
    QTest::keyClicks(QApplication::focusWidget(), "!");
    EXPECT_EQ(g->Cells(1, c.row), g->InplaceEditor()->text());
    EXPECT_TRUE(g->Cells(1, c.row).endsWith('!'));
  }
}

TEST(StringGrid, ScrollBarsPageByHalfAPage) {
  TGrid t(3, 101);
  auto& g = t.grid;
  const int visible = g.VisibleRowCount();
  ASSERT_GT(visible, 3);
  QScrollBar* bar = g.verticalScrollBar();
  EXPECT_EQ(bar->minimum(), 1);
  EXPECT_EQ(bar->maximum(), 101 - visible);
  EXPECT_EQ(bar->pageStep(), visible);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(g.TopRow(), 1 + visible / 2);
  EXPECT_EQ(bar->value(), g.TopRow());
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(g.TopRow(), visible / 2);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(g.TopRow(), 101 - visible);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(g.TopRow(), 101 - visible);
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(g.TopRow(), 101 - visible - visible / 2);
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(g.TopRow(), 1);
}

TEST(StringGrid, LookOfCheckCells) {
  TGrid t(4, 6);
  auto& g = t.grid;
  g.resize(360, 170);
  g.SetHeader({"", QStringLiteral("列名"), QStringLiteral("NULL許可"), QStringLiteral("表示")});
  g.SetEditStyles(2, geCheckBox);
  g.SetEditStyles(3, geViewCheckBox);
  g.FlatCheckBox = true;
  const char* names[] = {"id", "名前", "備考", "作成日", "更新日"};
  for (int r = 1; r < 6; ++r) {
    g.SetCells(0, r, QString::number(r));
    g.SetCells(1, r, QString::fromUtf8(names[r - 1]));
    g.SetCells(2, r, r % 2 ? "1" : "");
    g.SetCells(3, r, r == 3 ? "2" : "1");
  }
  QApplication::processEvents();
  const QImage image = g.grab().toImage();
  image.save("/tmp/qogrid_checks.png");
  // A checked box and an unchecked one differ, and the grayed look differs from both.
  auto box = [&](int c, int r) {
    return image.copy(g.CellRect(c, r).translated(g.viewport()->pos()));
  };
  EXPECT_NE(box(2, 1), box(2, 2));
  EXPECT_NE(box(3, 3), box(3, 1));
  EXPECT_EQ(box(2, 1), box(2, 3));
}
