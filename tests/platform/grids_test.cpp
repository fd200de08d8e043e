// The painted grid base: cell geometry with hidden columns, keyboard navigation, the cell
// veto, Tab stops, range selection, scrolling by whole cells and the platform's row deletion.
#include "platform/grids/stringgrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>

namespace {

struct TBaseGrid {
  TStringGrid grid;
  explicit TBaseGrid(int cols, int rows) {
    grid.SetColCount(cols);
    grid.SetRowCount(rows);
    grid.resize(400, 200);
    grid.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.activateWindow();
    grid.setFocus();
  }
  void Key(int key, Qt::KeyboardModifiers mods = {}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
  }
  QString Current() const { return QStringLiteral("%1,%2").arg(grid.Col()).arg(grid.Row()); }
};

}  // namespace

TEST(PaintedGrid, GeometrySkipsHiddenColumns) {
  TBaseGrid t(5, 5);
  auto& g = t.grid;
  g.SetDefaultColWidth(50);
  g.SetColWidths(2, -1);
  EXPECT_TRUE(g.CellRect(2, 1).isEmpty());
  const QRect c1 = g.CellRect(1, 1), c3 = g.CellRect(3, 1);
  EXPECT_EQ(c1.left(), 51);
  EXPECT_EQ(c3.left(), c1.left() + 51);  // no room and no line for the hidden column
  EXPECT_EQ(g.MouseCoord(c3.center().x(), c3.center().y()), (TGridCoord{3, 1}));
  EXPECT_EQ(g.MouseCoord(399, 199), (TGridCoord{-1, -1}));
  // The platform grid itself does not step over a hidden column (the record grids do).
  g.FocusCell(1, 1, true);
  t.Key(Qt::Key_Right);
  EXPECT_EQ(t.Current(), "2,1");
}

TEST(PaintedGrid, KeyboardNavigationAndCellVeto) {
  TBaseGrid t(6, 40);
  auto& g = t.grid;
  g.FocusCell(1, 1, true);
  t.Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(t.Current(), "5,39");
  EXPECT_EQ(g.TopRow(), 40 - g.VisibleRowCount());
  t.Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(t.Current(), "1,1");
  EXPECT_EQ(g.TopRow(), 1);
  const int page = g.VisibleRowCount() - 1;
  t.Key(Qt::Key_PageDown);
  EXPECT_EQ(g.Row(), 1 + page);
  t.Key(Qt::Key_End);
  EXPECT_EQ(g.Col(), 5);
  // A vetoed cell is not entered.
  g.OnSelectCell = [](TCustomGrid*, int ACol, int, bool& CanSelect) { CanSelect = ACol != 4; };
  t.Key(Qt::Key_Left);
  EXPECT_EQ(g.Col(), 5);
  g.OnSelectCell = nullptr;

  // Tab stops only at tab-stop columns and wraps to the next row (with goTabs).
  g.SetOptions(g.Options() + goTabs);
  g.SetTabStops(2, false);
  g.SetTabStops(3, false);
  g.FocusCell(1, 3, true);
  t.Key(Qt::Key_Tab);
  EXPECT_EQ(t.Current(), "4,3");
  t.Key(Qt::Key_Tab);
  t.Key(Qt::Key_Tab);
  EXPECT_EQ(t.Current(), "1,4");
  t.Key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(t.Current(), "5,3");

  // Shift with the arrows stretches the selection from its anchor.
  g.FocusCell(2, 5, true);
  t.Key(Qt::Key_Down, Qt::ShiftModifier);
  t.Key(Qt::Key_Right, Qt::ShiftModifier);
  const TGridRect sel = g.Selection();
  EXPECT_EQ(QStringLiteral("%1,%2-%3,%4").arg(sel.Left).arg(sel.Top).arg(sel.Right).arg(sel.Bottom),
            "2,5-3,6");
}

TEST(PaintedGrid, ScrollBarMovesWholeCellsAndEditingStoresEveryChange) {
  TBaseGrid t(4, 60);
  auto& g = t.grid;
  QScrollBar* bar = g.verticalScrollBar();
  EXPECT_EQ(bar->minimum(), 1);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(g.TopRow(), 1 + g.VisibleRowCount());
  EXPECT_EQ(bar->value(), g.TopRow());
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(g.TopRow(), 60 - g.VisibleRowCount());

  QStringList changes;
  g.OnSetEditText = [&](TCustomGrid*, int, int, const QString& v) { changes << v; };
  g.SetOptions(g.Options() + goEditing);
  g.FocusCell(1, 58, true);
  QTest::keyClicks(&g, "ab");
  EXPECT_EQ(changes, QStringList({"a", "ab"}));
  EXPECT_EQ(g.Cells(1, 58), "ab");
  // Backspace edits; Enter leaves the editor.
  t.Key(Qt::Key_Backspace);
  t.Key(Qt::Key_Return);
  EXPECT_FALSE(g.EditorMode());
  EXPECT_EQ(g.Cells(1, 58), "a");
}

TEST(PaintedGrid, DeletingRowsDownToTheFixedOnes) {
  TBaseGrid t(3, 3);
  auto& g = t.grid;
  g.SetCells(1, 1, "x");
  g.SetCells(1, 2, "y");
  g.DeleteRow(1);
  EXPECT_EQ(g.RowCount(), 2);
  EXPECT_EQ(g.Cells(1, 1), "y");
  // The platform's grid needs a row below the fixed ones: the last data row takes a fixed one.
  g.DeleteRow(1);
  EXPECT_EQ(g.RowCount(), 1);
  EXPECT_EQ(g.FixedRows(), 0);
}
