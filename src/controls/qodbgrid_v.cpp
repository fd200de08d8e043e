// The record grid: one record per row, one field per column. What it shares with the transposed
// grid lives in the base; here stand the column widths, the column events and the keys whose
// roles differ.
#include "controls/qodbgrid.h"

#include "platform/formatsettings.h"
#include "platform/ui/application.h"

#include <QWheelEvent>

TqoDBGridV::TqoDBGridV(QWidget* parent) : TqoDBGridBase(parent, false) {
  // The columns must exist before the layout is built, as the layout code reads items_ without
  // testing it.
  items_ = std::make_unique<TDBGridColumns>(this);
  SetDefaultOptions();
  SetScrollBars(ssHorizontal);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  RebuildLayout();
}

TqoDBGridV::~TqoDBGridV() {
  // Detached while the object is still a TqoDBGridV: once this destructor has ended, a virtual
  // call would no longer reach the overrides of this class.
  dataLink_->SetDataSource(nullptr);
}

// ---- layout ----

void TqoDBGridV::ApplyLayout() {
  LayOutFieldLines();
  RecountRecords();
  ApplyColumnAttributes();
  FinishLayout();
}

void TqoDBGridV::ApplyColumnAttributes() {
  // The length of the pattern serves as the width: "yyyy/MM/dd" and "HH:mm:ss" with the blank
  // between them make 19. Only timestamp fields whose display width is exactly 18 take it; other
  // widths stay.
  const QString dateTime = FormatSettings.ShortDateFormat + " " + FormatSettings.ShortTimeFormat;
  for (int i = 0; i < items_->Count(); ++i) {
    TColumn* column = Columns()->Items(i);
    const int raw = i + indicatorOffset_;
    TField* f = column->Field();
    if (f && (f->DataType() == ftTimeStamp || f->DataType() == ftTimeStampOffset) &&
        f->DisplayWidth() == 18)
      f->SetDisplayWidth(int(dateTime.size()));
    // Tab stops only at columns the user can fill in: shown, writable, and bound to a writable
    // field of an open data set.
    SetTabStops(raw, column->Showing() && !column->ReadOnly() && dataLink_->Active() && f &&
                         !f->ReadOnly());
    // Widths of 0 or less go to the grid as -1. ColWidthsChanged copies positive widths only, so
    // this mark never comes back as a column's width.
    const int w = column->Width();
    SetColWidths(raw, w > 0 ? w : -1);
  }
  if (dgOptions_.Contains(dgIndicator)) SetColWidths(0, 11);
}

void TqoDBGridV::ColWidthsChanged() {
  TCustomGrid::ColWidthsChanged();
  // Copies widths set in the grid back to the columns. The layout lock keeps those writes from
  // starting a new layout, and if it is not granted nothing is copied. It must be released on the
  // exception path too.
  if (!(dataLink_->Active() || items_->State() == csCustomized) || !TryLockLayout()) return;
  try {
    for (int raw = indicatorOffset_; raw < ColCount(); ++raw) {
      // Grid columns count the indicator, items do not: with an indicator, grid column 3 is item
      // 2.
      const int index = raw - indicatorOffset_;
      if (index < items_->Count() && ColWidths(raw) > 0)
        Columns()->Items(index)->SetWidth(ColWidths(raw));
    }
  } catch (...) {
    UnlockLayout();
    throw;
  }
  UnlockLayout();
}

void TqoDBGridV::ColumnMoved(int FromIndex, int ToIndex) {
  FieldLineMoved(FromIndex, ToIndex, OnColumnMoved);
}

void TqoDBGridV::TopLeftChanged() {
  TCustomGrid::TopLeftChanged();
  InvalidateRow(0);
}

// ---- the column events ----

void TqoDBGridV::FireTitleClick(TDBGridItem* Item) {
  if (OnTitleClick) OnTitleClick(static_cast<TColumn*>(Item));
}

void TqoDBGridV::FireCellClick(TDBGridItem* Item) {
  if (OnCellClick) OnCellClick(static_cast<TColumn*>(Item));
}

void TqoDBGridV::FireDrawItemCell(const QRect& Rect, int DataIndex, TDBGridItem* Item,
                                  TGridDrawState State) {
  if (OnDrawColumnCell) OnDrawColumnCell(this, Rect, DataIndex, static_cast<TColumn*>(Item), State);
}

void TqoDBGridV::DefaultDrawColumnCell(const QRect& Rect, int, TColumn* Column, TGridDrawState) {
  DefaultDrawItemCell(Rect, Column);
}

// ---- moving ----

void TqoDBGridV::GoToColumn(int RawCol, int Direction) {
  // If the column cannot be entered, the selection stays as it is.
  if (!EnterFieldLine(RawCol, Direction, OnColExit, OnColEnter)) return;
  // Ctrl selects whole records and leaves the current one unselected.
  const Qt::KeyboardModifiers state = KeyboardState();
  SelectWholeRecords = state & Qt::ControlModifier;
  bookmarks_->SetCurrentRowSelected(!(state & Qt::ControlModifier));
  InvalidateGrid();
}

// ---- keyboard ----

bool TqoDBGridV::IsTitlePress(const TGridCoord& Cell) const {
  return Cell.Y < titleOffset_;
}

void TqoDBGridV::ControlMoveKey(int Key) {
  switch (Key) {
    case Qt::Key_Up:
    case Qt::Key_PageUp:
      ClearRecordSelection();
      // Moves to the first record the link holds, not to the start of the data set: from active
      // record 4 the step is -4.
      dataLink_->MoveBy(-dataLink_->ActiveRecord());
      break;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
      ClearRecordSelection();
      // The last record held: with 10 records and number 4 active the step is 10 - 4 - 1 = 5,
      // which ends at 9.
      dataLink_->MoveBy(dataLink_->RecordCount() - dataLink_->ActiveRecord() - 1);
      break;
    case Qt::Key_Left:
      // The direction points inwards from the end that was asked for: 1 from the left, -1 from the
      // right.
      GoToColumn(indicatorOffset_, 1);
      break;
    case Qt::Key_Right:
      GoToColumn(ColCount() - 1, -1);
      break;
    default:
      break;
  }
}

void TqoDBGridV::wheelEvent(QWheelEvent* e) {
  const int delta = e->angleDelta().y();
  if (delta != 0) {
    RunGuarded([&] {
      // One event moves one record, however large its delta is. The key is a variable because
      // KeyDown takes it by reference.
      int key = delta < 0 ? Qt::Key_Down : Qt::Key_Up;
      KeyDown(key, Qt::NoModifier);
    });
  }
  // Accepted even when nothing moved, so the wheel does not go on to scroll a parent widget.
  e->accept();
}
