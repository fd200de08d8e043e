// The transposed record grid: one record per column, the layout over the records that fit,
// keys and mouse with rows and columns exchanged, one width for all record columns, copy and
// editing.
#include "dbgridtest.h"

#include "platform/ui/messages.h"

#include <QClipboard>
#include <QScrollBar>

namespace {

struct TWide : dbgridtest::TGridFixture<TqoDBGridH> {
  TWide()
      : TGridFixture(
            "CREATE TABLE w (id int PRIMARY KEY, name text, qty int);"
            "INSERT INTO w SELECT g, '名前' || g, g * 10 FROM generate_series(1, 50) g;") {
    Open("SELECT id, name, qty FROM w ORDER BY id");
  }
};

}  // namespace

TEST(TransposedGrid, ShowsRecordsAsColumnsThatFit) {
  TWide t;
  auto& g = t.grid;
  ASSERT_EQ(g.Rows()->Count(), 3);
  EXPECT_EQ(g.RowCount(), 4);  // the indicator row and three fields
  EXPECT_EQ(g.FixedRows(), 1);
  EXPECT_EQ(g.FixedCols(), 1);  // the title column
  EXPECT_GE(g.ColWidths(0), 64);
  const int shown = g.DataLink()->BufferCount();
  EXPECT_GT(shown, 3);
  EXPECT_EQ(g.ColCount(), shown + 1);
  // The records shown fill the width: one more would not fit.
  const int pitch = g.DefaultColWidth() + g.GridLineWidth();
  EXPECT_LE(g.ColWidths(0) + 1 + shown * pitch, g.viewport()->width() + g.GridLineWidth());
  EXPECT_GT(g.ColWidths(0) + 1 + (shown + 1) * pitch, g.viewport()->width() + g.GridLineWidth());
  t.Key(Qt::Key_PageDown);
  EXPECT_EQ(t.q.RecNo(), 1 + shown);
  QScrollBar* bar = g.horizontalScrollBar();
  EXPECT_EQ(bar->maximum(), 50);
  EXPECT_EQ(bar->value(), 1 + shown);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(t.q.RecNo(), 2 + shown);

  // Widening one record column widens them all.
  g.SetColWidths(2, 120);
  EXPECT_EQ(g.DefaultColWidth(), 120);
  for (int c = 1; c < g.ColCount(); ++c) EXPECT_EQ(g.GetColWidth(c), 120) << c;
  EXPECT_LT(g.DataLink()->BufferCount(), shown);
}

TEST(TransposedGrid, KeysAndMouseWithRowsAndColumnsExchanged) {
  TWide t;
  auto& g = t.grid;
  TBookmarkList* cols = g.SelectedCols();
  t.Click(1, 1);  // record 1, field id
  EXPECT_EQ(g.SelectedIndex(), 0);
  t.Key(Qt::Key_Return);
  EXPECT_EQ(g.SelectedIndex(), 1);
  t.Key(Qt::Key_Down);
  EXPECT_EQ(g.SelectedIndex(), 2);
  t.Key(Qt::Key_Right);
  EXPECT_EQ(t.q.RecNo(), 2);
  t.Key(Qt::Key_Right, Qt::ShiftModifier);
  t.Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(cols->Count(), 3);
  // Ctrl+Up forgets the records and goes to the first field; that selects the current record.
  t.Key(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(g.SelectedIndex(), 0);
  EXPECT_EQ(cols->Count(), 1);
  EXPECT_TRUE(cols->CurrentRowSelected());

  // Shift+click on the indicator row of the third record column selects three whole records.
  t.Click(1, 2);
  t.Click(3, 0, Qt::ShiftModifier);
  EXPECT_EQ(cols->Count(), 3);
  EXPECT_TRUE(SelectWholeRecordsH);
  // A right press on the indicator row keeps them; a plain click on a data cell forgets them.
  t.Click(2, 0, {}, Qt::RightButton);
  EXPECT_EQ(cols->Count(), 3);
  t.Click(2, 2);
  EXPECT_EQ(cols->Count(), 0);
  EXPECT_FALSE(SelectWholeRecordsH);
}

TEST(TransposedGrid, CopyGivesOneLinePerRecord) {
  TWide t;
  auto& g = t.grid;
  t.Click(1, 1);
  t.Click(2, 2, Qt::ShiftModifier);
  ASSERT_EQ(g.SelectedCols()->Count(), 2);
  EXPECT_EQ(g.RowStart(), 0);
  EXPECT_EQ(g.RowEnd(), 1);
  QApplication::clipboard()->setText("-");
  SendMessage(QApplication::focusWidget(), WM_COPY);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1\t名前1\r\n2\t名前2\r\n"));
}

TEST(TransposedGrid, EditingPostsToTheTable) {
  TWide t;
  auto& g = t.grid;
  t.Click(2, 2);  // record 2, field name
  ASSERT_TRUE(g.InplaceEditor() && !g.InplaceEditor()->isHidden());
  EXPECT_EQ(g.InplaceEditor()->text(), QStringLiteral("名前2"));
  t.Type("x");
  t.Key(Qt::Key_Right);  // the whole text was selected and replaced: Right goes to record 3
  EXPECT_EQ(t.q.RecNo(), 3);
  EXPECT_EQ(t.Rows("SELECT name FROM w WHERE id = 2"), "x");
  t.grid.grab().save("/tmp/qodbgridh.png");
}
