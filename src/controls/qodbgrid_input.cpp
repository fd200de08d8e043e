// Keys, mouse and scrolling of both record grids, written once along the record axis and the
// field axis: the record grid moves records up and down and fields left and right, the
// transposed grid the other way round.
#include "controls/qodbgrid.h"

#include <QMenu>

#include <algorithm>

namespace {

// The transposed grid's arrow keys do what the record grid's do a quarter turn away.
int RecordGridKey(int Key) {
  // In the transposed grid a field lies one row below the last, so Down becomes Right and takes
  // KeyDown's step to the next field. Keys that are not arrows come back unchanged.
  switch (Key) {
    case Qt::Key_Up:
      return Qt::Key_Left;
    case Qt::Key_Left:
      return Qt::Key_Up;
    case Qt::Key_Down:
      return Qt::Key_Right;
    case Qt::Key_Right:
      return Qt::Key_Down;
    default:
      return Key;
  }
}

}  // namespace

// ---- moving between fields ----

bool TqoDBGridBase::EnterFieldLine(int Raw, int Direction,
                                   const std::function<void(QObject*)>& Exit,
                                   const std::function<void(QObject*)>& Enter) {
  // Pending edit text has to reach the record before the focus leaves its field.
  dataLink_->UpdateRecord();
  const int count = FieldRawCount();
  // A request one past the end lands on the last line. The clamp needs at least one field line,
  // that is, count above indicatorOffset_.
  Raw = std::clamp(Raw, indicatorOffset_, count - 1);
  if (Direction != 0) {
    // Lines that are not showing have no extent and are stepped over.
    while (Raw >= indicatorOffset_ && Raw < count && FieldLineExtent(Raw) <= 0) Raw += Direction;
    // No line shows on that side, so the focus stays put and false tells the caller to skip its
    // follow-up work.
    if (Raw < indicatorOffset_ || Raw >= count) return false;
  }
  if (Raw != FieldRaw()) {
    // An Exit handler may itself move the focus and come back in here. The flag keeps that nested
    // call from firing Exit again and recursing without end.
    if (!inFieldExit_) {
      const int before = FieldRaw();
      inFieldExit_ = true;
      try {
        if (Exit) Exit(this);
      } catch (...) {
        inFieldExit_ = false;
        throw;
      }
      inFieldExit_ = false;
      // If the handler has moved the focus, its choice stands and this move is dropped.
      if (FieldRaw() != before) return false;
    }
    if (!dgOptions_.Contains(dgAlwaysShowEditor)) HideEditor();
    if (transposed_)
      SetRow(Raw);
    else
      SetCol(Raw);
    if (Enter) Enter(this);
  }
  if ((KeyboardState() & Qt::ShiftModifier) && !HandlingTab())
    rangeEnd_ = FieldRaw() - indicatorOffset_;
  else
    rangeStart_ = rangeEnd_ = FieldRaw() - indicatorOffset_;
  return true;
}

void TqoDBGridBase::FieldLineMoved(int FromIndex, int ToIndex,
                                   const std::function<void(QObject*, int, int)>& Moved) {
  // Raw grid lines become item indexes here; a move that starts or ends outside the items is
  // ignored.
  const int from = FromIndex - indicatorOffset_, to = ToIndex - indicatorOffset_;
  if (from < 0 || to < 0 || from >= items_->Count() || to >= items_->Count()) return;
  items_->Item(from)->SetIndex(to);
  if (Moved) Moved(this, from, to);
}

// ---- keyboard ----

void TqoDBGridBase::KeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  TInputState input(this, Key, Shift);
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
  TDataSet* ds = DataSet();
  // The test follows OnKeyDown, so a key that is 0 by then does nothing further.
  if (Key == 0 || !dataLink_->Active() || !ds || !CanGridAcceptKey(Key, Shift)) return;
  // Ctrl combinations end in this branch and never reach the plain keys below. Those whose meaning
  // depends on the grid's direction go to ControlMoveKey.
  if (Shift & Qt::ControlModifier) {
    switch (Key) {
      case Qt::Key_Home:
        ClearRecordSelection();
        ds->First();
        break;
      case Qt::Key_End:
        ClearRecordSelection();
        ds->Last();
        break;
      case Qt::Key_Delete:
        DeleteRecords();
        break;
      default:
        ControlMoveKey(Key);
        break;
    }
    return;
  }
  const bool rowSelect = dgOptions_.Contains(dgRowSelect);
  // In the record grid's terms: Left and Right step through the fields, Up and Down through
  // the records.
  switch (transposed_ ? RecordGridKey(Key) : Key) {
    case Qt::Key_Tab:
      if (!(Shift & Qt::AltModifier)) TabToField(!(Shift & Qt::ShiftModifier));
      break;
    case Qt::Key_Return:
    case Qt::Key_Right:
      // With whole rows selected there is no field to step through, so these keys walk the records
      // instead.
      if (rowSelect)
        NextRecord(false);
      else
        GoToField(FieldRaw() + 1, 1);
      break;
    case Qt::Key_Left:
      if (rowSelect)
        PriorRecord(false);
      else
        GoToField(FieldRaw() - 1, -1);
      break;
    case Qt::Key_Up:
      PriorRecord(true);
      break;
    case Qt::Key_Down:
      NextRecord(true);
      break;
    case Qt::Key_PageUp:
      ClearRecordSelection();
      dataLink_->MoveBy(-VisibleRecordCount());
      break;
    case Qt::Key_PageDown:
      ClearRecordSelection();
      dataLink_->MoveBy(VisibleRecordCount());
      break;
    case Qt::Key_Home:
    case Qt::Key_End:
      // With a single field line, or with row select, Home and End have no field to go to and act
      // on the records.
      if (FieldRawCount() == indicatorOffset_ + 1 || rowSelect) {
        ClearRecordSelection();
        if (Key == Qt::Key_Home)
          ds->First();
        else
          ds->Last();
      } else if (Key == Qt::Key_Home) {
        // The search runs inward from the edge: Home looks forward from the first line and End
        // backward from the last, so hidden outer lines are passed over.
        GoToField(indicatorOffset_, 1);
      } else {
        GoToField(FieldRawCount() - 1, -1);
      }
      break;
    case Qt::Key_Escape:
      ResetKey();
      break;
    case Qt::Key_Insert:
      InsertKey();
      break;
    case Qt::Key_F2:
      ShowEditor();
      break;
    default:
      break;
  }
}

// ---- mouse ----

void TqoDBGridBase::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  TInputState input(this, 0, Shift);
  // A right press on the indicator line keeps the selection its context menu works on.
  const bool onIndicatorLine = transposed_ ? Y < indicatorOffset_ + 17 : X < indicatorOffset_ + 10;
  if (Button == Qt::RightButton && onIndicatorLine && bookmarks_->Count() > 0) return;
  if (acquireFocus_ && !IsActiveControl()) {
    setFocus(Qt::MouseFocusReason);
    // The focus can be refused, for instance when another control keeps it; the press is then
    // dropped.
    if (!IsActiveControl()) return;
  }
  if (Button == Qt::LeftButton && DoubleClickPress()) {
    DblClick();
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
    return;
  }
  if (SizingColumnAt(X, Y) >= 0) {
    // The edit is stored before the platform grid starts sizing, and the press changes neither
    // record nor field.
    dataLink_->UpdateRecord();
    TCustomGrid::MouseDown(Button, Shift, X, Y);
    return;
  }
  const TGridCoord cell = MouseCoord(X, Y);
  selectedCell_ = cell;
  if (cell.X < 0) {
    TCustomGrid::MouseDown(Button, Shift, X, Y);
    return;
  }
  if (IsTitlePress(cell) && dgOptions_.Contains(dgColumnResize)) {
    dataLink_->UpdateRecord();
    TCustomGrid::MouseDown(Button, Shift, X, Y);
    return;
  }
  // Taken before anything moves: the Shift range and the test for opening the editor both need the
  // cell that was current before the press.
  const TGridCoord old{Col(), Row()};
  const int fieldLine = FieldLineOf(cell), recordLine = RecordLineOf(cell);
  TDataSet* ds = DataSet();
  if (dataLink_->Active() && ds) {
    BeginGridUpdate();
    try {
      dataLink_->UpdateRecord();
      HideEdit();
      if (recordLine >= titleOffset_ && recordLine != RecordLine())
        dataLink_->MoveBy(recordLine - RecordLine());
      if (fieldLine >= indicatorOffset_) GoToField(fieldLine, 0);
      if (dgOptions_.Contains(dgMultiSelect)) {
        selecting_ = false;
        const bool onIndicator = fieldLine < indicatorOffset_;
        if (Shift & Qt::ControlModifier) {
          bookmarks_->SetCurrentRowSelected(!bookmarks_->CurrentRowSelected());
        } else if (Shift & Qt::ShiftModifier) {
          // Every record from the one that was current to the clicked one, both included.
          bookmarks_->Clear();
          const int delta = recordLine >= titleOffset_ ? recordLine - RecordLineOf(old) : 0;
          const int step = delta > 0 ? 1 : -1;
          ds->MoveBy(-delta);
          for (int i = 0;; ++i) {
            bookmarks_->SetCurrentRowSelected(true);
            // Leaving before the last step keeps the cursor on the clicked record; with delta 0
            // exactly one record is selected.
            if (i == std::abs(delta)) break;
            ds->MoveBy(step);
          }
          rangeEnd_ = fieldLine - indicatorOffset_;
          SelectWhole() = onIndicator;
        } else {
          // A plain press drops the old selection, and only a press on the indicator line selects
          // the whole record.
          bookmarks_->Clear();
          if (onIndicator) bookmarks_->SetCurrentRowSelected(true);
          SelectWhole() = onIndicator;
        }
      }
    } catch (...) {
      EndGridUpdate();
      throw;
    }
    EndGridUpdate();
  }
  // The first press on a cell only makes it current; a press on the cell that already was current
  // opens the editor.
  if (Button == Qt::LeftButton && ((cell == old) || dgOptions_.Contains(dgAlwaysShowEditor)))
    ShowEditor();
  else
    InvalidateEditor();
  if (Button == Qt::LeftButton && recordLine >= titleOffset_) {
    // AutoScrollStep does nothing unless the grid is in this state.
    SetGridState(gsSelecting);
    StartAutoScroll();
  }
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TqoDBGridBase::MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  TCustomGrid::MouseUp(Button, Shift, X, Y);
  const TGridCoord cell = MouseCoord(X, Y);
  TDBGridItem* item = ItemAtRaw(FieldLineOf(cell));
  if (!item) return;
  if (Button == Qt::LeftButton && LastGesture() == gsNormal) {
    // A title click reports the line under the pointer, a cell click the selected item.
    if (RecordLineOf(cell) < titleOffset_)
      FireTitleClick(item);
    else if (SelectedIndex() >= 0 && SelectedIndex() < items_->Count())
      FireCellClick(items_->Item(SelectedIndex()));
  } else if (Button == Qt::RightButton) {
    if (QMenu* menu = item->PopupMenu()) menu->popup(viewport()->mapToGlobal(QPoint(X, Y)));
  }
}

// ---- scrolling ----

// The grid's own bar moves the records; the other one is the platform grid's.
void TqoDBGridBase::ScrollBarAction(Qt::Orientation Orientation, TScrollCode Code, int Pos) {
  if (Orientation != RecordOrientation()) {
    TCustomGrid::ScrollBarAction(Orientation, Code, Pos);
    return;
  }
  TDataSet* ds = DataSet();
  if (!TakeFocus() || !dataLink_->Active() || !ds) return;
  switch (Code) {
    case scLineUp:
      // Counts from the current record to one before the first shown: with ActiveRecord 3 it moves
      // by -4, so the view scrolls.
      dataLink_->MoveBy(-dataLink_->ActiveRecord() - 1);
      break;
    case scLineDown:
      // With 10 records in the link and ActiveRecord 3 this moves by 7, one past the last shown,
      // index 9.
      dataLink_->MoveBy(dataLink_->RecordCount() - dataLink_->ActiveRecord());
      break;
    case scPageUp:
      dataLink_->MoveBy(-VisibleRecordCount());
      break;
    case scPageDown:
      dataLink_->MoveBy(VisibleRecordCount());
      break;
    case scPosition:
      // Pos is a record number counted from 1; both ends use First and Last rather than a number.
      if (Pos <= 1)
        ds->First();
      else if (Pos >= ds->RecordCount())
        ds->Last();
      else
        ds->SetRecNo(Pos);
      break;
    // Dragging the thumb moves no record; scPosition does that.
    case scTrack:
      break;
    case scTop:
      ds->First();
      break;
    case scBottom:
      ds->Last();
      break;
  }
  UpdateRecordScrollBar();
}

// Dragging a selection past the edge along the records moves to the record beyond the ones
// shown; across them the field lines scroll.
void TqoDBGridBase::AutoScrollStep() {
  if (GridState() != gsSelecting || !dataLink_->Active()) return;
  const QPoint p = LastMousePos();
  const int along = transposed_ ? p.x() : p.y();
  const int alongExtent = transposed_ ? viewport()->width() : viewport()->height();
  if (along < 0)
    dataLink_->MoveBy(-dataLink_->ActiveRecord() - 1);
  else if (along >= alongExtent)
    dataLink_->MoveBy(dataLink_->RecordCount() - dataLink_->ActiveRecord());
  const int across = transposed_ ? p.y() : p.x();
  const int acrossExtent = transposed_ ? viewport()->height() : viewport()->width();
  // Pixels run from 0 to the extent less one, so a position equal to the extent is already
  // outside.
  const int step = across < 0 ? -1 : across >= acrossExtent ? 1 : 0;
  if (step == 0) return;
  if (transposed_)
    SetTopRow(TopRow() + step);
  else
    SetLeftCol(LeftCol() + step);
}
