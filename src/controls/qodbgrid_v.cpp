// The record grid: one record per row, one field per column.
#include "controls/qodbgrid.h"

#include "platform/formatsettings.h"
#include "platform/ui/application.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>

#include <algorithm>

TqoDBGridV::TqoDBGridV(QWidget* parent) : TqoDBGridBase(parent, false) {
  items_ = std::make_unique<TDBGridColumns>(this);
  SetDefaultOptions();
  SetScrollBars(ssHorizontal);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  RebuildLayout();
}

TqoDBGridV::~TqoDBGridV() {
  dataLink_->SetDataSource(nullptr);
}

// ---- layout ----

void TqoDBGridV::ApplyLayout() {
  RemoveMixedDefaultItems();
  indicatorOffset_ = dgOptions_.Contains(dgIndicator) ? 1 : 0;
  dataLink_->ClearMapping();
  if (dataLink_->Active()) BuildFieldMap();
  SyncDefaultItems();
  const int cols = std::max(1, items_->Count() + indicatorOffset_);
  SetColCount(cols);
  SetFixedCols(std::min(indicatorOffset_, cols - 1));
  titleOffset_ = dgOptions_.Contains(dgTitles) ? 1 : 0;
  UpdateRowHeights();
  RecountRecords();
  ApplyColumnAttributes();
  SyncCurrentRecord();
  RememberFields();
  InvalidateGrid();
}

void TqoDBGridV::UpdateRowHeights() {
  const int line = dgOptions_.Contains(dgRowLines) ? GridLineWidth() : 0;
  const int h = QFontMetrics(font()).height() + 3 + line;
  if (DefaultRowHeight() != h) SetDefaultRowHeight(h);
  if (titleOffset_ > 0 && RowCount() > 0) {
    int th = 0;
    for (int i = 0; i < items_->Count(); ++i)
      th = std::max(th, QFontMetrics(items_->Item(i)->Title()->Font()).height() + 4);
    if (items_->Count() == 0) th = QFontMetrics(titleFont_).height() + 4;
    SetRowHeights(0, th);
  }
}

void TqoDBGridV::RecountRecords() {
  if (RowCount() <= titleOffset_) SetRowCount(titleOffset_ + 1);
  if (FixedRows() != titleOffset_) SetFixedRows(titleOffset_);
  TDataSet* ds = DataSet();
  int rows = titleOffset_ + 1;
  const bool records = dataLink_->Active() && ds && ds->RecordCount() > 0;
  if (records) {
    // Only the rows that fit are buffered and shown.
    const int line = TCustomGrid::Options().Contains(goHorzLine) ? GridLineWidth() : 0;
    const int pitch = std::max(1, DefaultRowHeight() + line);
    dataLink_->SetBufferCount(std::max(1, (viewport()->height() - FixedHeight() + line) / pitch));
    rows = dataLink_->RecordCount() + titleOffset_;
  }
  if (rows != RowCount()) SetRowCount(rows);
  if (TopRow() != FixedRows()) SetTopRow(FixedRows());
  if (records) SyncCurrentRecord();
}

void TqoDBGridV::ApplyColumnAttributes() {
  const QString dateTime = FormatSettings.ShortDateFormat + " " + FormatSettings.ShortTimeFormat;
  for (int i = 0; i < items_->Count(); ++i) {
    TColumn* column = Columns()->Items(i);
    const int raw = i + indicatorOffset_;
    TField* f = column->Field();
    if (f && (f->DataType() == ftTimeStamp || f->DataType() == ftTimeStampOffset) &&
        f->DisplayWidth() == 18)
      f->SetDisplayWidth(int(dateTime.size()));
    SetTabStops(raw, column->Showing() && !column->ReadOnly() && dataLink_->Active() && f &&
                         !f->ReadOnly());
    const int w = column->Width();
    SetColWidths(raw, w > 0 ? w : -1);
  }
  if (dgOptions_.Contains(dgIndicator)) SetColWidths(0, 11);
}

void TqoDBGridV::SyncCurrentRecord() {
  if (!dataLink_->Active()) return;
  const int row = dataLink_->ActiveRecord() + titleOffset_;
  if (row != Row() && row >= FixedRows() && row < RowCount()) {
    if (!dgOptions_.Contains(dgAlwaysShowEditor)) HideEditor();
    MoveColRow(Col(), row, false, false);
    InvalidateEditor();
  }
  TField* f = SelectedField();
  TInplaceEdit* e = InplaceEditor();
  if (f && e && !e->isHidden() && f->Text() != e->text()) InvalidateEditor();
}

void TqoDBGridV::UpdateRecordScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  TDataSet* ds = DataSet();
  if (!dataLink_->Active() || !ds) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return;
  }
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  const int count = std::max(1, ds->RecordCount());
  const int page = std::max(1, VisibleRowCount());
  bar->blockSignals(true);
  if (bar->minimum() != 1 || bar->maximum() != count) bar->setRange(1, count);
  if (bar->pageStep() != page) bar->setPageStep(page);
  if (ds->State() != dsInsert &&
      (bar->value() != ds->RecNo() || bar->sliderPosition() != ds->RecNo()))
    bar->setValue(ds->RecNo());
  bar->blockSignals(false);
}

void TqoDBGridV::ColWidthsChanged() {
  TCustomGrid::ColWidthsChanged();
  if (!(dataLink_->Active() || items_->State() == csCustomized) || !TryLockLayout()) return;
  try {
    for (int raw = indicatorOffset_; raw < ColCount(); ++raw) {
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
  const int from = FromIndex - indicatorOffset_, to = ToIndex - indicatorOffset_;
  if (from < 0 || to < 0 || from >= items_->Count() || to >= items_->Count()) return;
  items_->Item(from)->SetIndex(to);
  if (OnColumnMoved) OnColumnMoved(this, from, to);
}

void TqoDBGridV::TopLeftChanged() {
  TCustomGrid::TopLeftChanged();
  InvalidateRow(0);
}

// ---- painting ----

void TqoDBGridV::PaintTitleCell(int ACol, const QRect& rect, bool) {
  QPainter* p = Canvas();
  TDBGridItem* item = ItemAtRaw(ACol);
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

void TqoDBGridV::DrawCell(int ACol, int ARow, const QRect& ARect, TGridDrawState AState) {
  QPainter* p = Canvas();
  const bool edges = AState.Contains(gdFixed) && dgOptions_.Contains(dgColLines) &&
                     dgOptions_.Contains(dgRowLines);
  if (ACol < indicatorOffset_) {
    if (ARow < titleOffset_)
      p->fillRect(ARect, ToQColor(FixedColor()));
    else
      DrawIndicator(ARect, ARow - titleOffset_, false);
    if (edges) DrawEdgeRaised(ARect);
    return;
  }
  const int dataCol = ACol - indicatorOffset_;
  TColumn* column = dataCol < items_->Count() ? Columns()->Items(dataCol) : nullptr;
  if (!column || !column->Showing()) return;
  if (ARow < titleOffset_) {
    PaintTitleCell(ACol, ARect, edges);
    if (edges) DrawEdgeRaised(ARect);
    return;
  }
  QColor brush = ToQColor(column->Color());
  QColor pen = palette().color(QPalette::Text);
  const QFont font = column->Font();
  const int record = ARow - titleOffset_;
  if (!dataLink_->Active() || record >= dataLink_->RecordCount()) {
    p->fillRect(ARect, brush);
    return;
  }
  const int old = dataLink_->ActiveRecord();
  dataLink_->SetActiveRecord(record);
  try {
    TField* f = column->Field();
    const QString value = f ? f->DisplayText() : QString();
    if (IsCellHighlighted(dataCol, record, value, AState) && InFieldRange(dataCol)) {
      brush = palette().color(QPalette::Highlight);
      pen = palette().color(QPalette::HighlightedText);
    }
    if (!isEnabled()) pen = palette().color(QPalette::Disabled, QPalette::Text);
    SetPaintState(p, brush, pen, font);
    if (defaultDrawing_)
      DrawCellText(ARect, 2, 2, value, column->Alignment());
    else
      p->fillRect(ARect, brush);
    if (items_->State() == csDefault && OnDrawDataCell) OnDrawDataCell(this, ARect, f, AState);
    if (OnDrawColumnCell) OnDrawColumnCell(this, ARect, dataCol, column, AState);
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

void TqoDBGridV::DefaultDrawColumnCell(const QRect& Rect, int, TColumn* Column, TGridDrawState) {
  TField* f = Column ? Column->Field() : nullptr;
  DrawCellText(Rect, 2, 2, f ? f->DisplayText() : QString(),
               Column ? Column->Alignment() : taLeftJustify);
}

// ---- moving ----

void TqoDBGridV::GoToColumn(int RawCol, int Direction) {
  dataLink_->UpdateRecord();
  RawCol = std::clamp(RawCol, indicatorOffset_, ColCount() - 1);
  if (Direction != 0) {
    while (RawCol >= indicatorOffset_ && RawCol < ColCount() && ColWidths(RawCol) <= 0)
      RawCol += Direction;
    if (RawCol < indicatorOffset_ || RawCol >= ColCount()) return;
  }
  if (RawCol != Col()) {
    if (!inFieldExit_) {
      const int before = Col();
      inFieldExit_ = true;
      try {
        if (OnColExit) OnColExit(this);
      } catch (...) {
        inFieldExit_ = false;
        throw;
      }
      inFieldExit_ = false;
      if (Col() != before) return;
    }
    if (!dgOptions_.Contains(dgAlwaysShowEditor)) HideEditor();
    SetCol(RawCol);
    if (OnColEnter) OnColEnter(this);
  }
  const Qt::KeyboardModifiers state = KeyboardState();
  if ((state & Qt::ShiftModifier) && !HandlingTab()) {
    rangeEnd_ = Col() - indicatorOffset_;
  } else {
    rangeStart_ = rangeEnd_ = Col() - indicatorOffset_;
  }
  SelectWholeRecords = state & Qt::ControlModifier;
  bookmarks_->SetCurrentRowSelected(!(state & Qt::ControlModifier));
  InvalidateGrid();
}

// ---- keyboard ----

void TqoDBGridV::KeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  TAutoCommitScope commit(this);
  TInputState input(this, Key, Shift);
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
  TDataSet* ds = DataSet();
  if (Key == 0 || !dataLink_->Active() || !ds || !CanGridAcceptKey(Key, Shift)) return;
  const bool rowSelect = dgOptions_.Contains(dgRowSelect);
  if (Shift & Qt::ControlModifier) {
    switch (Key) {
      case Qt::Key_Up:
      case Qt::Key_PageUp:
        ClearRecordSelection();
        dataLink_->MoveBy(-dataLink_->ActiveRecord());
        break;
      case Qt::Key_Down:
      case Qt::Key_PageDown:
        ClearRecordSelection();
        dataLink_->MoveBy(dataLink_->RecordCount() - dataLink_->ActiveRecord() - 1);
        break;
      case Qt::Key_Home:
        ClearRecordSelection();
        ds->First();
        break;
      case Qt::Key_End:
        ClearRecordSelection();
        ds->Last();
        break;
      case Qt::Key_Left:
        GoToColumn(indicatorOffset_, 1);
        break;
      case Qt::Key_Right:
        GoToColumn(ColCount() - 1, -1);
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
    case Qt::Key_Right:
      if (rowSelect)
        NextRecord(false);
      else
        GoToColumn(Col() + 1, 1);
      break;
    case Qt::Key_Left:
      if (rowSelect)
        PriorRecord(false);
      else
        GoToColumn(Col() - 1, -1);
      break;
    case Qt::Key_Up:
      PriorRecord(true);
      break;
    case Qt::Key_Down:
      NextRecord(true);
      break;
    case Qt::Key_PageUp:
      ClearRecordSelection();
      dataLink_->MoveBy(-VisibleRowCount());
      break;
    case Qt::Key_PageDown:
      ClearRecordSelection();
      dataLink_->MoveBy(VisibleRowCount());
      break;
    case Qt::Key_Home:
    case Qt::Key_End:
      if (ColCount() == indicatorOffset_ + 1 || rowSelect) {
        ClearRecordSelection();
        if (Key == Qt::Key_Home)
          ds->First();
        else
          ds->Last();
      } else if (Key == Qt::Key_Home) {
        GoToColumn(indicatorOffset_, 1);
      } else {
        GoToColumn(ColCount() - 1, -1);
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

void TqoDBGridV::wheelEvent(QWheelEvent* e) {
  const int delta = e->angleDelta().y();
  if (delta != 0) {
    RunGuarded([&] {
      int key = delta < 0 ? Qt::Key_Down : Qt::Key_Up;
      KeyDown(key, Qt::NoModifier);
    });
  }
  e->accept();
}

// ---- mouse ----

void TqoDBGridV::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  TAutoCommitScope commit(this);
  TInputState input(this, 0, Shift);
  // The indicator column's context menu keeps the selection it works on.
  if (Button == Qt::RightButton && X < indicatorOffset_ + 10 && bookmarks_->Count() > 0) return;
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
  if (cell.Y < titleOffset_ && dgOptions_.Contains(dgColumnResize)) {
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
      if (cell.Y >= titleOffset_ && cell.Y != Row()) dataLink_->MoveBy(cell.Y - Row());
      if (cell.X >= indicatorOffset_) GoToColumn(cell.X, 0);
      if (dgOptions_.Contains(dgMultiSelect)) {
        selecting_ = false;
        const bool onIndicator = cell.X < indicatorOffset_;
        if (Shift & Qt::ControlModifier) {
          bookmarks_->SetCurrentRowSelected(!bookmarks_->CurrentRowSelected());
        } else if (Shift & Qt::ShiftModifier) {
          bookmarks_->Clear();
          const int delta = cell.Y >= titleOffset_ ? cell.Y - old.Y : 0;
          const int step = delta > 0 ? 1 : -1;
          ds->MoveBy(-delta);
          for (int i = 0;; ++i) {
            bookmarks_->SetCurrentRowSelected(true);
            if (i == std::abs(delta)) break;
            ds->MoveBy(step);
          }
          rangeEnd_ = cell.X - indicatorOffset_;
          SelectWholeRecords = onIndicator;
        } else {
          bookmarks_->Clear();
          if (onIndicator) bookmarks_->SetCurrentRowSelected(true);
          SelectWholeRecords = onIndicator;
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
  if (Button == Qt::LeftButton && cell.Y >= titleOffset_) {
    SetGridState(gsSelecting);
    StartAutoScroll();
  }
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TqoDBGridV::MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  TCustomGrid::MouseUp(Button, Shift, X, Y);
  const TGridCoord cell = MouseCoord(X, Y);
  if (cell.X < indicatorOffset_ || cell.X - indicatorOffset_ >= items_->Count()) return;
  if (Button == Qt::LeftButton && LastGesture() == gsNormal) {
    if (cell.Y < titleOffset_) {
      if (OnTitleClick) OnTitleClick(Columns()->Items(cell.X - indicatorOffset_));
    } else if (OnCellClick && SelectedIndex() >= 0 && SelectedIndex() < items_->Count()) {
      OnCellClick(Columns()->Items(SelectedIndex()));
    }
  } else if (Button == Qt::RightButton) {
    if (QMenu* menu = Columns()->Items(cell.X - indicatorOffset_)->PopupMenu())
      menu->popup(viewport()->mapToGlobal(QPoint(X, Y)));
  }
}

// ---- scrolling ----

void TqoDBGridV::ScrollBarAction(Qt::Orientation Orientation, TScrollCode Code, int Pos) {
  if (Orientation == Qt::Horizontal) {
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
      dataLink_->MoveBy(-VisibleRowCount());
      break;
    case scPageDown:
      dataLink_->MoveBy(VisibleRowCount());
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

void TqoDBGridV::AutoScrollStep() {
  if (GridState() != gsSelecting || !dataLink_->Active()) return;
  const QPoint p = LastMousePos();
  if (p.y() < 0)
    dataLink_->MoveBy(-dataLink_->ActiveRecord() - 1);
  else if (p.y() >= viewport()->height())
    dataLink_->MoveBy(dataLink_->RecordCount() - dataLink_->ActiveRecord());
  if (p.x() < 0)
    SetLeftCol(LeftCol() - 1);
  else if (p.x() >= viewport()->width())
    SetLeftCol(LeftCol() + 1);
}
