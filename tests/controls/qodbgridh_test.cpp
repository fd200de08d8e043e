// The transposed record grid: one record per column, the layout over the records that fit,
// keys and mouse with rows and columns exchanged, one width for all record columns, copy and
// editing.
#include "dbgridtest.h"

#include "platform/ui/messages.h"

#include <QClipboard>
#include <QMenu>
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

TEST(TransposedGrid, ControlAndFieldKeysWithRowsAndColumnsExchanged) {
  TWide t;
  auto& g = t.grid;
  TBookmarkList* cols = g.SelectedCols();
  const int shown = g.DataLink()->BufferCount();
  t.Click(1, 1);  // record 1, field id
  // Ctrl+Right and Ctrl+Left go to the last and first record shown.
  t.Key(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(t.q.RecNo(), shown);
  t.Key(Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(t.q.RecNo(), 1);
  // Ctrl+PgDn only forgets the selected records; it moves nothing.
  t.Key(Qt::Key_Right, Qt::ShiftModifier);
  t.Key(Qt::Key_Right, Qt::ShiftModifier);
  ASSERT_EQ(cols->Count(), 3);
  t.Key(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(cols->Count(), 0);
  EXPECT_EQ(t.q.RecNo(), 3);
  // Shift+Left walks the selection back.
  t.Key(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(t.q.RecNo(), 2);
  EXPECT_EQ(cols->Count(), 2);
  // The field keys: Ctrl+Down the last field, Up the one before, Home and End the first and last.
  t.Key(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(g.SelectedIndex(), 2);
  t.Key(Qt::Key_Up);
  EXPECT_EQ(g.SelectedIndex(), 1);
  t.Key(Qt::Key_Home);
  EXPECT_EQ(g.SelectedIndex(), 0);
  t.Key(Qt::Key_End);
  EXPECT_EQ(g.SelectedIndex(), 2);
  EXPECT_EQ(t.q.RecNo(), 2);
  // Ctrl+End and Ctrl+Home go to the last and first record of the data set.
  t.Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(t.q.RecNo(), 50);
  EXPECT_EQ(g.horizontalScrollBar()->value(), 50);
  t.Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(t.q.RecNo(), 1);
  // Insert inserts a record; Esc cancels it.
  t.Key(Qt::Key_Insert);
  EXPECT_EQ(t.q.State(), dsInsert);
  t.Key(Qt::Key_Escape);
  EXPECT_EQ(t.q.State(), dsBrowse);
  EXPECT_EQ(t.q.RecordCount(), 50);
}

TEST(TransposedGrid, ClicksMenusScrollBarAndDraggedRows) {
  TWide t;
  auto& g = t.grid;
  QStringList events;
  g.OnTitleClick = [&](TRow* r) { events << "title " + r->FieldName(); };
  g.OnCellClick = [&](TRow* r) { events << "cell " + r->FieldName(); };
  g.OnRowMoved = [&](QObject*, int from, int to) {
    events << QStringLiteral("moved %1 %2").arg(from).arg(to);
  };
  // A click on a title column is a title click; a click on a cell a cell click.
  t.Click(0, 2);
  t.Click(2, 3);
  EXPECT_EQ(events, QStringList({"title name", "cell qty"}));
  EXPECT_EQ(t.q.RecNo(), 2);
  events.clear();
  // A right release on a row shows that row's menu.
  QMenu menu;
  menu.addAction(QStringLiteral("item"));
  g.Rows()->Items(1)->SetPopupMenu(&menu);
  t.Click(3, 2, {}, Qt::RightButton);
  EXPECT_TRUE(menu.isVisible());
  menu.hide();
  t.Click(3, 1, {}, Qt::RightButton);
  EXPECT_FALSE(menu.isVisible());

  // The horizontal scroll bar moves the records.
  const int shown = g.DataLink()->BufferCount();
  QScrollBar* bar = g.horizontalScrollBar();
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(t.q.RecNo(), 50);
  EXPECT_EQ(g.Col(), g.ColCount() - 1);
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(t.q.RecNo(), 50 - shown);
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(t.q.RecNo(), 1);
  bar->setSliderPosition(20);
  bar->triggerAction(QAbstractSlider::SliderMove);
  EXPECT_EQ(t.q.RecNo(), 20);
  EXPECT_EQ(events, QStringList());

  // Dragging the title of "id" below "qty" moves its row there.
  QWidget* vp = g.viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, g.CellRect(0, 1).center());
  QTest::mouseMove(vp, g.CellRect(0, 2).center());
  QTest::mouseMove(vp, g.CellRect(0, 3).center());
  QTest::mouseRelease(vp, Qt::LeftButton, {}, g.CellRect(0, 3).center());
  EXPECT_EQ(events, QStringList({"moved 0 2"}));
  QStringList names;
  for (int i = 0; i < g.Rows()->Count(); ++i) names << g.Rows()->Items(i)->FieldName();
  EXPECT_EQ(names, QStringList({"name", "qty", "id"}));
}

TEST(TransposedGrid, DraggingPastTheEdgesScrollsFieldsDownAndRecordsSideways) {
  QString columns, values;
  for (int i = 1; i <= 40; ++i) {
    columns += QStringLiteral(", f%1 int").arg(i);
    values += QStringLiteral(", g + %1").arg(i);
  }
  const QByteArray setup =
      ("CREATE TABLE many (id int PRIMARY KEY" + columns + ");INSERT INTO many SELECT g" + values +
       " FROM generate_series(1, 30) g;")
          .toUtf8();
  dbgridtest::TGridFixture<TqoDBGridH> t(setup.constData());
  t.Open("SELECT * FROM many ORDER BY id");
  auto& g = t.grid;
  ASSERT_GT(g.RowCount(), g.VisibleRowCount() + 1);
  const int shown = g.DataLink()->BufferCount();
  QWidget* vp = g.viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, g.CellRect(1, 1).center());
  // Below the grid the field rows scroll; the record stays.
  QTest::mouseMove(vp, QPoint(g.CellRect(1, 1).center().x(), vp->height() + 5));
  EXPECT_TRUE(QTest::qWaitFor([&] { return g.TopRow() > 1; }, 10000));
  EXPECT_EQ(t.q.RecNo(), 1);
  // Right of the grid the records move on.
  QTest::mouseMove(vp, QPoint(vp->width() + 5, g.CellRect(1, 1).center().y()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return t.q.RecNo() > shown; }, 10000));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(vp->width() + 5, 5));
}

TEST(TransposedGrid, SelectedBlockIsHighlighted) {
  TWide t;
  auto& g = t.grid;
  t.Click(1, 1);
  t.Click(2, 2, Qt::ShiftModifier);
  QApplication::processEvents();
  const QImage image = g.grab().toImage();
  const QColor highlight = g.palette().color(QPalette::Highlight);
  auto at = [&](int col, int row) {
    return image.pixelColor(g.CellRect(col, row).topLeft() + QPoint(1, 1) + g.viewport()->pos());
  };
  EXPECT_EQ(at(1, 1), highlight);
  EXPECT_EQ(at(1, 2), highlight);
  EXPECT_EQ(at(2, 1), highlight);  // (2, 2) holds the editor
  EXPECT_NE(at(1, 3), highlight);  // outside the field range
  EXPECT_NE(at(3, 1), highlight);  // an unselected record
  EXPECT_NE(at(0, 1), highlight);  // the title column
}
