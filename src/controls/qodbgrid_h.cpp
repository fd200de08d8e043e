// The transposed record grid: one record per column, one field per row.
#include "controls/qodbgrid.h"

#include "platform/ui/application.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>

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
  RemoveMixedDefaultItems();
  indicatorOffset_ = dgOptions_.Contains(dgIndicator) ? 1 : 0;
  dataLink_->ClearMapping();
  if (dataLink_->Active()) BuildFieldMap();
  SyncDefaultItems();
  const int rows = std::max(1, items_->Count() + indicatorOffset_);
  SetRowCount(rows);
  SetFixedRows(std::min(indicatorOffset_, rows - 1));
  titleOffset_ = dgOptions_.Contains(dgTitles) ? 1 : 0;
  UpdateRowHeights();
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
  SyncCurrentRecord();
  RememberFields();
  InvalidateGrid();
}

void TqoDBGridH::UpdateRowHeights() {
  const int line = dgOptions_.Contains(dgRowLines) ? GridLineWidth() : 0;
  const int h = QFontMetrics(font()).height() + 3 + line;
  if (DefaultRowHeight() != h) SetDefaultRowHeight(h);
  if (titleOffset_ > 0 && indicatorOffset_ > 0) {
    int th = 0;
    for (int i = 0; i < items_->Count(); ++i)
      th = std::max(th, QFontMetrics(items_->Item(i)->Title()->Font()).height() + 4);
    if (items_->Count() == 0) th = QFontMetrics(titleFont_).height() + 4;
    SetRowHeights(0, th);
  }
}

void TqoDBGridH::RecountRecords() {
  if (ColCount() <= titleOffset_) SetColCount(titleOffset_ + 1);
  if (FixedCols() != titleOffset_) SetFixedCols(titleOffset_);
  TDataSet* ds = DataSet();
  int cols = titleOffset_ + 1;
  const bool records = dataLink_->Active() && ds && ds->RecordCount() > 0;
  if (records) {
    // Only the records that fit across the grid are buffered and shown.
    const int line = TCustomGrid::Options().Contains(goVertLine) ? GridLineWidth() : 0;
    const int pitch = std::max(1, DefaultColWidth() + line);
    dataLink_->SetBufferCount(std::max(1, (viewport()->width() - FixedWidth() + line) / pitch));
    cols = dataLink_->RecordCount() + titleOffset_;
  }
  if (cols != ColCount()) SetColCount(cols);
  if (LeftCol() != FixedCols()) SetLeftCol(FixedCols());
  if (records) SyncCurrentRecord();
}

void TqoDBGridH::SyncCurrentRecord() {
  if (!dataLink_->Active()) return;
  const int col = dataLink_->ActiveRecord() + titleOffset_;
  if (col != Col() && col >= FixedCols() && col < ColCount()) {
    if (!dgOptions_.Contains(dgAlwaysShowEditor)) HideEditor();
    MoveColRow(col, Row(), false, false);
    InvalidateEditor();
  }
  TField* f = SelectedField();
  TInplaceEdit* e = InplaceEditor();
  if (f && e && !e->isHidden() && f->Text() != e->text()) InvalidateEditor();
}

void TqoDBGridH::UpdateRecordScrollBar() {
  QScrollBar* bar = horizontalScrollBar();
  TDataSet* ds = DataSet();
  if (!dataLink_->Active() || !ds) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return;
  }
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  const int count = std::max(1, ds->RecordCount());
  const int page = std::max(1, VisibleColCount());
  bar->blockSignals(true);
  if (bar->minimum() != 1 || bar->maximum() != count) bar->setRange(1, count);
  if (bar->pageStep() != page) bar->setPageStep(page);
  if (ds->State() != dsInsert &&
      (bar->value() != ds->RecNo() || bar->sliderPosition() != ds->RecNo()))
    bar->setValue(ds->RecNo());
  bar->blockSignals(false);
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
  const int from = FromIndex - indicatorOffset_, to = ToIndex - indicatorOffset_;
  if (from < 0 || to < 0 || from >= items_->Count() || to >= items_->Count()) return;
  items_->Item(from)->SetIndex(to);
  if (OnRowMoved) OnRowMoved(this, from, to);
}

void TqoDBGridH::TopLeftChanged() {
  TCustomGrid::TopLeftChanged();
  InvalidateCol(0);
}

// ---- painting ----

void TqoDBGridH::PaintTitleCell(int ARow, const QRect& rect, bool) {
  QPainter* p = Canvas();
  TDBGridItem* item = ItemAtRaw(ARow);
  if (!item) {
    p->fillRect(rect, ToQColor(FixedColor()));
    return;
  }
  const TColumnTitle* title = item->Title();
  SetPaintState(p, ToQColor(title->Color()), palette().color(QPalette::ButtonText), title->Font());
  int margin = 2;
  QRect r = rect;
  PaintFixedFrame(r, true, &margin);
  DrawCellText(r, margin, margin, title->Caption(), title->Alignment());
}

void TqoDBGridH::DrawCell(int ACol, int ARow, const QRect& ARect, TGridDrawState AState) {
  QPainter* p = Canvas();
  const bool edges = AState.Contains(gdFixed) && dgOptions_.Contains(dgColLines) &&
                     dgOptions_.Contains(dgRowLines);
  const int record = ACol - titleOffset_;
  const int dataRow = ARow - indicatorOffset_;
  if (dataRow < 0) {
    if (record >= 0) {
      DrawIndicator(ARect, record, true);
      if (record == dataLink_->ActiveRecord()) selLine_ = ACol;
    } else {
      p->fillRect(ARect, ToQColor(FixedColor()));
    }
    if (edges) DrawEdgeRaised(ARect);
    return;
  }
  TRow* row = dataRow < items_->Count() ? Rows()->Items(dataRow) : nullptr;
  if (!row || !row->Showing()) return;
  if (record < 0) {
    PaintTitleCell(ARow, ARect, edges);
    if (edges) DrawEdgeRaised(ARect);
    return;
  }
  QColor brush = ToQColor(row->Color());
  QColor pen = palette().color(QPalette::Text);
  const QFont font = row->Font();
  if (!dataLink_->Active() || record >= dataLink_->RecordCount()) {
    p->fillRect(ARect, brush);
    return;
  }
  const int old = dataLink_->ActiveRecord();
  dataLink_->SetActiveRecord(record);
  try {
    TField* f = row->Field();
    const QString value = f ? f->DisplayText() : QString();
    if (IsCellHighlighted(dataRow, record, value, AState) && InFieldRange(dataRow)) {
      brush = palette().color(QPalette::Highlight);
      pen = palette().color(QPalette::HighlightedText);
    }
    if (!isEnabled()) pen = palette().color(QPalette::Disabled, QPalette::Text);
    SetPaintState(p, brush, pen, font);
    if (defaultDrawing_)
      DrawCellText(ARect, 2, 2, value, row->Alignment());
    else
      p->fillRect(ARect, brush);
    if (items_->State() == csDefault && OnDrawDataCell) OnDrawDataCell(this, ARect, f, AState);
    if (OnDrawRowCell) OnDrawRowCell(this, ARect, dataRow, row, AState);
  } catch (...) {
    dataLink_->SetActiveRecord(old);
    throw;
  }
  dataLink_->SetActiveRecord(old);
  if (defaultDrawing_ && ACol == Col() && ARow == Row() &&
      (hasFocus() || dgOptions_.Contains(dgAlwaysShowSelection)) &&
      !dgOptions_.Contains(dgRowSelect) && UpdateLock == 0) {
    QStyleOptionFocusRect o;
    o.rect = ARect;
    o.palette = palette();
    o.backgroundColor = brush;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, p, this);
  }
}

void TqoDBGridH::DefaultDrawRowCell(const QRect& Rect, int, TRow* Row, TGridDrawState) {
  TField* f = Row ? Row->Field() : nullptr;
  DrawCellText(Rect, 2, 2, f ? f->DisplayText() : QString(),
               Row ? Row->Alignment() : taLeftJustify);
}

// ---- moving ----

void TqoDBGridH::GoToRow(int RawRow, int Direction) {
  dataLink_->UpdateRecord();
  RawRow = std::clamp(RawRow, indicatorOffset_, RowCount() - 1);
  if (Direction != 0) {
    while (RawRow >= indicatorOffset_ && RawRow < RowCount() && RowHeights(RawRow) <= 0)
      RawRow += Direction;
    if (RawRow < indicatorOffset_ || RawRow >= RowCount()) return;
  }
  if (RawRow != Row()) {
    if (!inFieldExit_) {
      const int before = Row();
      inFieldExit_ = true;
      try {
        if (OnRowExit) OnRowExit(this);
      } catch (...) {
        inFieldExit_ = false;
        throw;
      }
      inFieldExit_ = false;
      if (Row() != before) return;
    }
    if (!dgOptions_.Contains(dgAlwaysShowEditor)) HideEditor();
    SetRow(RawRow);
    if (OnRowEnter) OnRowEnter(this);
  }
  const Qt::KeyboardModifiers state = KeyboardState();
  if ((state & Qt::ShiftModifier) && !HandlingTab())
    rangeEnd_ = Row() - indicatorOffset_;
  else
    rangeStart_ = rangeEnd_ = Row() - indicatorOffset_;
  bookmarks_->SetCurrentRowSelected(true);
  SelectWholeRecordsH = state & Qt::ControlModifier;
  InvalidateGrid();
}

// ---- keyboard ----

void TqoDBGridH::KeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  TAutoCommitScope commit(this);
  TInputState input(this, Key, Shift);
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
  TDataSet* ds = DataSet();
  if (Key == 0 || !dataLink_->Active() || !ds || !CanGridAcceptKey(Key, Shift)) return;
  const bool rowSelect = dgOptions_.Contains(dgRowSelect);
  if (Shift & Qt::ControlModifier) {
    switch (Key) {
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        ClearRecordSelection();
        break;
      case Qt::Key_Home:
        ClearRecordSelection();
        ds->First();
        break;
      case Qt::Key_End:
        ClearRecordSelection();
        ds->Last();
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
      case Qt::Key_Delete:
        DeleteRecords();
        break;
      default:
        break;
    }
    return;
  }
  switch (Key) {
    case Qt::Key_Tab:
      if (!(Shift & Qt::AltModifier)) TabToField(!(Shift & Qt::ShiftModifier));
      break;
    case Qt::Key_Return:
    case Qt::Key_Down:
      if (rowSelect)
        NextRecord(false);
      else
        GoToRow(Row() + 1, 1);
      break;
    case Qt::Key_Up:
      if (rowSelect)
        PriorRecord(false);
      else
        GoToRow(Row() - 1, -1);
      break;
    case Qt::Key_Left:
      PriorRecord(true);
      break;
    case Qt::Key_Right:
      NextRecord(true);
      break;
    case Qt::Key_PageUp:
      ClearRecordSelection();
      dataLink_->MoveBy(-VisibleColCount());
      break;
    case Qt::Key_PageDown:
      ClearRecordSelection();
      dataLink_->MoveBy(VisibleColCount());
      break;
    case Qt::Key_Home:
    case Qt::Key_End:
      if (RowCount() == indicatorOffset_ + 1 || rowSelect) {
        ClearRecordSelection();
        if (Key == Qt::Key_Home)
          ds->First();
        else
          ds->Last();
      } else if (Key == Qt::Key_Home) {
        GoToRow(indicatorOffset_, 1);
      } else {
        GoToRow(RowCount() - 1, -1);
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

void TqoDBGridH::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  TAutoCommitScope commit(this);
  TInputState input(this, 0, Shift);
  if (Button == Qt::RightButton && Y < indicatorOffset_ + 17 && bookmarks_->Count() > 0) return;
  if (acquireFocus_ && !IsActiveControl()) {
    setFocus(Qt::MouseFocusReason);
    if (!IsActiveControl()) return;
  }
  if (Button == Qt::LeftButton && DoubleClickPress()) {
    DblClick();
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
    return;
  }
  if (SizingColumnAt(X, Y) >= 0) {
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
  if (cell.X < titleOffset_ && cell.Y >= indicatorOffset_ && dgOptions_.Contains(dgColumnResize)) {
    dataLink_->UpdateRecord();
    TCustomGrid::MouseDown(Button, Shift, X, Y);
    return;
  }
  const TGridCoord old{Col(), Row()};
  TDataSet* ds = DataSet();
  if (dataLink_->Active() && ds) {
    BeginGridUpdate();
    try {
      dataLink_->UpdateRecord();
      HideEdit();
      if (cell.X >= titleOffset_ && cell.X != Col()) dataLink_->MoveBy(cell.X - Col());
      if (cell.Y >= indicatorOffset_) GoToRow(cell.Y, 0);
      if (dgOptions_.Contains(dgMultiSelect)) {
        selecting_ = false;
        const bool onIndicator = cell.Y < indicatorOffset_;
        if (Shift & Qt::ControlModifier) {
          bookmarks_->SetCurrentRowSelected(!bookmarks_->CurrentRowSelected());
        } else if (Shift & Qt::ShiftModifier) {
          bookmarks_->Clear();
          const int delta = cell.X >= titleOffset_ ? cell.X - old.X : 0;
          const int step = delta > 0 ? 1 : -1;
          ds->MoveBy(-delta);
          for (int i = 0;; ++i) {
            bookmarks_->SetCurrentRowSelected(true);
            if (i == std::abs(delta)) break;
            ds->MoveBy(step);
          }
          rangeEnd_ = cell.Y - indicatorOffset_;
          SelectWholeRecordsH = onIndicator;
        } else {
          bookmarks_->Clear();
          if (onIndicator) bookmarks_->SetCurrentRowSelected(true);
          SelectWholeRecordsH = onIndicator;
        }
      }
    } catch (...) {
      EndGridUpdate();
      throw;
    }
    EndGridUpdate();
  }
  if (Button == Qt::LeftButton && ((cell == old) || dgOptions_.Contains(dgAlwaysShowEditor)))
    ShowEditor();
  else
    InvalidateEditor();
  if (Button == Qt::LeftButton && cell.X >= titleOffset_) {
    SetGridState(gsSelecting);
    StartAutoScroll();
  }
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TqoDBGridH::MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  TCustomGrid::MouseUp(Button, Shift, X, Y);
  const TGridCoord cell = MouseCoord(X, Y);
  if (cell.Y < indicatorOffset_ || cell.Y - indicatorOffset_ >= items_->Count()) return;
  if (Button == Qt::LeftButton && LastGesture() == gsNormal) {
    if (cell.X < titleOffset_) {
      if (OnTitleClick) OnTitleClick(Rows()->Items(cell.Y - indicatorOffset_));
    } else if (OnCellClick && SelectedIndex() >= 0 && SelectedIndex() < items_->Count()) {
      OnCellClick(Rows()->Items(SelectedIndex()));
    }
  } else if (Button == Qt::RightButton) {
    if (QMenu* menu = Rows()->Items(cell.Y - indicatorOffset_)->PopupMenu())
      menu->popup(viewport()->mapToGlobal(QPoint(X, Y)));
  }
}

// ---- scrolling ----

void TqoDBGridH::ScrollBarAction(Qt::Orientation Orientation, TScrollCode Code, int Pos) {
  if (Orientation == Qt::Vertical) {
    TCustomGrid::ScrollBarAction(Orientation, Code, Pos);
    return;
  }
  TDataSet* ds = DataSet();
  if (!TakeFocus() || !dataLink_->Active() || !ds) return;
  switch (Code) {
    case scLineUp:
      dataLink_->MoveBy(-dataLink_->ActiveRecord() - 1);
      break;
    case scLineDown:
      dataLink_->MoveBy(dataLink_->RecordCount() - dataLink_->ActiveRecord());
      break;
    case scPageUp:
      dataLink_->MoveBy(-VisibleColCount());
      break;
    case scPageDown:
      dataLink_->MoveBy(VisibleColCount());
      break;
    case scPosition:
      if (Pos <= 1)
        ds->First();
      else if (Pos >= ds->RecordCount())
        ds->Last();
      else
        ds->SetRecNo(Pos);
      break;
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

void TqoDBGridH::AutoScrollStep() {
  if (GridState() != gsSelecting || !dataLink_->Active()) return;
  const QPoint p = LastMousePos();
  if (p.x() < 0)
    dataLink_->MoveBy(-dataLink_->ActiveRecord() - 1);
  else if (p.x() >= viewport()->width())
    dataLink_->MoveBy(dataLink_->RecordCount() - dataLink_->ActiveRecord());
  if (p.y() < 0)
    SetTopRow(TopRow() - 1);
  else if (p.y() >= viewport()->height())
    SetTopRow(TopRow() + 1);
}
