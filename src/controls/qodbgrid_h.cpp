// The transposed record grid: one record per column, one field per row. What it shares with the
// record grid lives in the base; here stand the title column, the one width of every record
// column, the row events and the keys whose roles differ.
#include "controls/qodbgrid.h"

#include <QFontMetrics>

#include <algorithm>

TqoDBGridH::TqoDBGridH(QWidget* parent) : TqoDBGridBase(parent, true) {
  items_ = std::make_unique<TDBGridRows>(this);
  SetDefaultOptions();
  SetScrollBars(ssVertical);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SetDefaultColWidth(64);
  RebuildLayout();
}

TqoDBGridH::~TqoDBGridH() {
  dataLink_->SetDataSource(nullptr);
}

// ---- layout ----

void TqoDBGridH::ApplyLayout() {
  LayOutFieldLines();
  // Rows that are not showing take no height.
  for (int i = 0; i < items_->Count(); ++i)
    if (!items_->Item(i)->Showing()) SetRowHeights(i + indicatorOffset_, -1);
  if (ColCount() <= titleOffset_) SetColCount(titleOffset_ + 1);
  int titleWidth = 64;
  for (int i = 0; i < items_->Count(); ++i) {
    const TColumnTitle* t = items_->Item(i)->Title();
    titleWidth = std::max(titleWidth, QFontMetrics(t->Font()).horizontalAdvance(t->Caption()) + 4);
  }
  for (int c = 0; c < titleOffset_; ++c) SetColWidths(c, titleWidth);
  RecountRecords();
  FinishLayout();
}

// Every record column has one width: the first one the user made different sets it for all.
void TqoDBGridH::ColWidthsChanged() {
  TCustomGrid::ColWidthsChanged();
  if (!dataLink_->Active() || !TryLockLayout()) return;
  try {
    for (int c = std::max(1, titleOffset_); c < ColCount(); ++c) {
      if (ColWidths(c) != DefaultColWidth()) {
        const int w = ColWidths(c);
        for (int d = std::max(1, titleOffset_); d < ColCount(); ++d) SetColWidths(d, w);
        SetDefaultColWidth(w);
        break;
      }
    }
  } catch (...) {
    UnlockLayout();
    throw;
  }
  UnlockLayout();
  if (dgOptions_.Contains(dgAlwaysShowEditor)) {
    HideEditor();
    ShowEditor();
  }
}

void TqoDBGridH::RowMoved(int FromIndex, int ToIndex) {
  FieldLineMoved(FromIndex, ToIndex, OnRowMoved);
}

void TqoDBGridH::TopLeftChanged() {
  TCustomGrid::TopLeftChanged();
  InvalidateCol(0);
}

// ---- the row events ----

void TqoDBGridH::FireTitleClick(TDBGridItem* Item) {
  if (OnTitleClick) OnTitleClick(static_cast<TRow*>(Item));
}

void TqoDBGridH::FireCellClick(TDBGridItem* Item) {
  if (OnCellClick) OnCellClick(static_cast<TRow*>(Item));
}

void TqoDBGridH::FireDrawItemCell(const QRect& Rect, int DataIndex, TDBGridItem* Item,
                                  TGridDrawState State) {
  if (OnDrawRowCell) OnDrawRowCell(this, Rect, DataIndex, static_cast<TRow*>(Item), State);
}

void TqoDBGridH::DefaultDrawRowCell(const QRect& Rect, int, TRow* Row, TGridDrawState) {
  DefaultDrawItemCell(Rect, Row);
}

// ---- moving ----

void TqoDBGridH::GoToRow(int RawRow, int Direction) {
  if (!EnterFieldLine(RawRow, Direction, OnRowExit, OnRowEnter)) return;
  // The current record is selected, with or without Ctrl; Ctrl selects whole records.
  bookmarks_->SetCurrentRowSelected(true);
  SelectWholeRecordsH = KeyboardState() & Qt::ControlModifier;
  InvalidateGrid();
}

// ---- keyboard ----

// The title column starts a row move; the top-left corner is a press on the indicator row.
bool TqoDBGridH::IsTitlePress(const TGridCoord& Cell) const {
  return Cell.X < titleOffset_ && Cell.Y >= indicatorOffset_;
}

void TqoDBGridH::ControlMoveKey(int Key) {
  switch (Key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      ClearRecordSelection();
      break;
    case Qt::Key_Up:
      ClearRecordSelection();
      GoToRow(indicatorOffset_, 1);
      break;
    case Qt::Key_Down:
      ClearRecordSelection();
      GoToRow(RowCount() - 1, -1);
      break;
    case Qt::Key_Left:
      dataLink_->MoveBy(-dataLink_->ActiveRecord());
      break;
    case Qt::Key_Right:
      dataLink_->MoveBy(dataLink_->RecordCount() - dataLink_->ActiveRecord() - 1);
      break;
    default:
      break;
  }
}
