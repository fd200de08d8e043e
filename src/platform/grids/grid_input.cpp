// The painted grid: keyboard, mouse, wheel and drag-and-drop input.
#include "platform/grids/grids.h"

#include "platform/ui/application.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The character a key typed, as the platform delivers it after the key itself: printable
// characters and the control characters of Backspace, Tab, Enter, Esc and Ctrl+letter.
QChar TypedChar(const QKeyEvent* e) {
  // Only the first UTF-16 unit of the key's text is used; a key without text gives a null
  // character, which callers take as nothing typed.
  const QString t = e->text();
  if (t.isEmpty()) return {};
  const QChar c = t.at(0);
  if (c.unicode() == 0x7f) return {};  // Delete types nothing
  if (c.unicode() < 0x20) {
    switch (e->key()) {
      case Qt::Key_Backspace:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Escape:
        return c;
      default:
        // A control character from an unlisted key counts only with Ctrl held, so Ctrl+A yields
        // 0x01.
        return (e->modifiers() & Qt::ControlModifier) ? c : QChar();
    }
  }
  // With Ctrl (and without Alt, which some layouts need for their characters) a key types no
  // printable character: Ctrl+0 is a command, not a "0".
  const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
  if (mods == Qt::ControlModifier) return {};
  return c;
}

}  // namespace

// ---- keyboard ----

bool TCustomGrid::event(QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Tab would otherwise change the focus inside the base class and never reach keyPressEvent.
    // Without goTabs, or with Alt, it keeps that default meaning.
    if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && options_.Contains(goTabs) &&
        !(k->modifiers() & Qt::AltModifier)) {
      keyPressEvent(k);
      return true;
    }
  }
  if (e->type() == WM_CUT || e->type() == WM_COPY || e->type() == WM_PASTE ||
      e->type() == WM_CLEAR) {
    RunGuarded([&] { ClipboardMessage(static_cast<TMessageEvent*>(e)); });
    return true;
  }
  return QAbstractScrollArea::event(e);
}

// Backtab becomes Tab with Shift and the keypad Enter becomes Return, so KeyDown has one form of
// each to handle. The character is read beforehand and passed on even if KeyDown zeroes the key.
void TCustomGrid::keyPressEvent(QKeyEvent* e) {
  int key = e->key();
  Qt::KeyboardModifiers shift = e->modifiers() & ~Qt::KeypadModifier;
  if (key == Qt::Key_Backtab) {
    key = Qt::Key_Tab;
    shift |= Qt::ShiftModifier;
  }
  if (key == Qt::Key_Enter) key = Qt::Key_Return;
  QChar c = TypedChar(e);
  RunGuarded([&] {
    KeyDown(key, shift);
    if (!c.isNull()) CharTyped(c);
  });
  e->accept();
}

void TCustomGrid::CharTyped(QChar Key) {
  // A printable character or Backspace opens the editor and becomes its first input. SendChar runs
  // the grid's KeyPress itself, so calling it here too would raise OnKeyPress twice. If the editor
  // does not open, the character is dropped.
  if (options_.Contains(goEditing) && (Key == QChar('\b') || Key.unicode() >= 0x20)) {
    ShowEditor();
    if (inplaceEdit_ && !inplaceEdit_->isHidden()) {
      inplaceEdit_->setFocus();
      inplaceEdit_->SendChar(Key);
    }
  } else {
    KeyPress(Key);
  }
}

void TCustomGrid::inputMethodEvent(QInputMethodEvent* e) {
  const QString text = e->commitString();
  RunGuarded([&] {
    // Committed input method text has no key events; each unit is treated as a typed character and
    // can open the editor in the same way.
    for (QChar c : text) CharTyped(c);
  });
  e->accept();
}

// Works out a wanted current cell and top-left cell in copies, clamps both, and only then moves
// the grid. The switches may therefore step outside the grid freely. OnKeyDown and
// CanGridAcceptKey can cancel the key first by making it 0.
void TCustomGrid::KeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
  if (!CanGridAcceptKey(Key, Shift)) Key = 0;
  if (Key == 0) return;
  TGridCoord cur = current_;
  TGridCoord tl = topLeft_;
  // A page is one less than the fully visible cells, so one stays in view: with rows 1 to 10
  // visible it is 10 - 1 = 9. The minimum of 1 keeps paging moving in a tiny window.
  const int pageWidth = std::max(1, LastFullVisibleCol() - topLeft_.X);
  const int pageHeight = std::max(1, LastFullVisibleRow() - topLeft_.Y);
  const bool rowSelect = options_.Contains(goRowSelect);
  if (Shift & Qt::ControlModifier) {
    switch (Key) {
      case Qt::Key_Up:
        // Ctrl+Up and Ctrl+Down scroll the view and leave the current cell alone.
        --tl.Y;
        break;
      case Qt::Key_Down:
        ++tl.Y;
        break;
      case Qt::Key_Left:
        if (!rowSelect) {
          cur.X -= pageWidth;
          tl.X -= pageWidth;
        }
        break;
      case Qt::Key_Right:
        if (!rowSelect) {
          cur.X += pageWidth;
          tl.X += pageWidth;
        }
        break;
      case Qt::Key_PageUp:
        // With Ctrl the page keys go to the first or last row already in full view, without
        // turning the page.
        cur.Y = topLeft_.Y;
        break;
      case Qt::Key_PageDown:
        cur.Y = LastFullVisibleRow();
        break;
      case Qt::Key_Home:
        cur = {fixedCols_, fixedRows_};
        break;
      case Qt::Key_End:
        cur = {colCount_ - 1, rowCount_ - 1};
        break;
      default:
        return;
    }
  } else {
    switch (Key) {
      case Qt::Key_Up:
        --cur.Y;
        break;
      case Qt::Key_Down:
        ++cur.Y;
        break;
      case Qt::Key_Left:
        // A row selection has no current column to move, so left and right step through rows
        // instead.
        if (rowSelect)
          --cur.Y;
        else
          --cur.X;
        break;
      case Qt::Key_Right:
        if (rowSelect)
          ++cur.Y;
        else
          ++cur.X;
        break;
      case Qt::Key_PageDown:
        cur.Y += pageHeight;
        tl.Y += pageHeight;
        break;
      case Qt::Key_PageUp:
        cur.Y -= pageHeight;
        tl.Y -= pageHeight;
        break;
      case Qt::Key_Home:
        if (rowSelect)
          cur.Y = fixedRows_;
        else
          cur.X = fixedCols_;
        break;
      case Qt::Key_End:
        if (rowSelect)
          cur.Y = rowCount_ - 1;
        else
          cur.X = colCount_ - 1;
        break;
      case Qt::Key_Tab:
        if (Shift & Qt::AltModifier) return;
        // Tab skips columns that are not tab stops and wraps to the next row: with 3 columns and
        // no fixed ones, column 2 goes to 3, then to column 0 one row down. Returning to the
        // starting column ends the loop, even when no column is a stop.
        do {
          if (Shift & Qt::ShiftModifier) {
            if (--cur.X < fixedCols_) {
              cur.X = colCount_ - 1;
              if (--cur.Y < fixedRows_) cur.Y = rowCount_ - 1;
            }
          } else {
            if (++cur.X >= colCount_) {
              cur.X = fixedCols_;
              if (++cur.Y >= rowCount_) cur.Y = fixedRows_;
            }
          }
        } while (!TabStops(cur.X) && cur.X != current_.X);
        // For Tab, Shift only chose the direction; cleared, it lets FocusCell get the same
        // argument as for a plain Tab.
        Shift &= ~Qt::ShiftModifier;
        break;
      case Qt::Key_F2:
        SetEditorMode(true);
        return;
      default:
        return;
    }
  }
  const TGridCoord max = MaxTopLeft();
  // Keeps the view between the first scrollable cell and MaxTopLeft. Taking the smaller and larger
  // value keeps the lower bound from passing the upper one, which std::clamp requires, even when
  // all columns are fixed.
  tl.X = std::clamp(tl.X, std::min(fixedCols_, colCount_ - 1), std::max(fixedCols_, max.X));
  tl.Y = std::clamp(tl.Y, std::min(fixedRows_, rowCount_ - 1), std::max(fixedRows_, max.Y));
  if (!(tl == topLeft_)) MoveTopLeft(tl.X, tl.Y);
  cur.X = std::clamp(cur.X, std::min(fixedCols_, colCount_ - 1), colCount_ - 1);
  // With one fixed row, PageUp from row 3 with a page of 9 gives -6, which becomes row 1.
  cur.Y = std::clamp(cur.Y, std::min(fixedRows_, rowCount_ - 1), rowCount_ - 1);
  if (!(cur == current_)) FocusCell(cur.X, cur.Y, !(Shift & Qt::ShiftModifier));
}

void TCustomGrid::KeyPress(QChar& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
  // Enter toggles the editor unless it is always shown. Nulling the character tells TInplaceEdit,
  // which also calls this method, that the key is used up.
  if (!options_.Contains(goAlwaysShowEditor) && Key == QChar('\r')) {
    if (editorMode_)
      HideEditor();
    else
      ShowEditor();
    Key = QChar();
  }
}

// ---- mouse ----

bool TCustomGrid::viewportEvent(QEvent* e) {
  // The cursor is kept during a drag, where the mouse may leave the viewport while a column is
  // still being sized.
  if (e->type() == QEvent::Leave && gridState_ == gsNormal) viewport()->unsetCursor();
  return QAbstractScrollArea::viewportEvent(e);
}

// Returns the column whose right border lies within 3 pixels of X, or -1. Only the fixed rows at
// the top react.
int TCustomGrid::SizingColumnAt(int X, int Y) const {
  if (!options_.Contains(goColSizing) || Y < 0 || Y >= FixedHeight()) return -1;
  // The border at the right edge of a column, within a few pixels.
  int x = 0;
  // x is shared by both passes: the first adds up the fixed columns, which are never returned, and
  // the second continues from there with the scrolled ones. With widths 50 and 80, one fixed
  // column and a 1 pixel line, the border of column 1 is at 131, so 128 to 134 hit it. Columns of
  // zero width cannot be grabbed.
  auto test = [&](int from, int to) {
    for (int c = from; c < to; ++c) {
      const int w = std::max(0, ColWidths(c));
      x += w;
      if (w > 0 && std::abs(X - x) <= 3 && c >= fixedCols_) return c;
      x += LineAfterCol(c);
      if (x > viewport()->width()) break;
    }
    return -1;
  };
  const int fixed = test(0, fixedCols_);
  if (fixed >= 0) return fixed;
  return test(topLeft_.X, colCount_);
}

void TCustomGrid::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  lastMouse_ = p;
  RunGuarded([&] { MouseDown(e->button(), e->modifiers(), p.x(), p.y()); });
  e->accept();
}

// The second press of a double click is a press as well, marked as double.
void TCustomGrid::mouseDoubleClickEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  // Set only around this call; MouseDown reads it to run DblClick instead of starting a selection
  // or drag.
  doubleClick_ = true;
  RunGuarded([&] { MouseDown(e->button(), e->modifiers(), p.x(), p.y()); });
  doubleClick_ = false;
  e->accept();
}

void TCustomGrid::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  lastMouse_ = p;
  RunGuarded([&] { MouseMove(e->modifiers(), p.x(), p.y()); });
  e->accept();
}

void TCustomGrid::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  RunGuarded([&] { MouseUp(e->button(), e->modifiers(), p.x(), p.y()); });
  e->accept();
}

void TCustomGrid::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TCustomGrid::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  if (!IsActiveControl() && focusPolicy() != Qt::NoFocus) {
    setFocus(Qt::MouseFocusReason);
    // If the focus did not arrive, the whole press is dropped, including OnMouseDown.
    if (!IsActiveControl()) return;
  }
  if (Button == Qt::LeftButton && doubleClick_) {
    DblClick();
  } else if (Button == Qt::LeftButton) {
    pressPos_ = {X, Y};
    // Borders are tested before cells, so a press near a border sizes the column even where
    // goColMoving would start a move.
    const int sizing = SizingColumnAt(X, Y);
    if (sizing >= 0) {
      gridState_ = gsColSizing;
      sizingIndex_ = sizing;
      sizingStart_ = X;
      sizingOrigin_ = ColWidths(sizing);
    } else {
      const TGridCoord cell = MouseCoord(X, Y);
      if (cell.X >= 0) {
        // A press in a header only prepares a move; moveStarted_ stays false until the mouse has
        // travelled far enough.
        if (cell.Y < fixedRows_ && cell.X >= fixedCols_ && options_.Contains(goColMoving)) {
          gridState_ = gsColMoving;
          moveFrom_ = moveTo_ = cell.X;
          moveStarted_ = false;
        } else if (cell.X < fixedCols_ && cell.Y >= fixedRows_ && options_.Contains(goRowMoving)) {
          gridState_ = gsRowMoving;
          moveFrom_ = moveTo_ = cell.Y;
          moveStarted_ = false;
        } else if (cell.X >= fixedCols_ && cell.Y >= fixedRows_) {
          // With goEditing a press on the current cell opens the editor and a press elsewhere
          // moves there. The selecting state is not entered, so dragging selects nothing in this
          // mode.
          if (options_.Contains(goEditing)) {
            if (cell == current_) {
              ShowEditor();
            } else {
              MoveColRow(cell.X, cell.Y, true, true);
              UpdateEdit();
            }
            if (OnClick) OnClick(this);
          } else {
            gridState_ = gsSelecting;
            StartAutoScroll();
            MoveColRow(cell.X, cell.Y, !(Shift & Qt::ShiftModifier), true);
          }
        }
      }
    }
  }
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TCustomGrid::MouseMove(Qt::KeyboardModifiers Shift, int X, int Y) {
  switch (gridState_) {
    case gsColSizing:
      // The width is computed from the press, not from the last move, so errors do not add up: 80
      // at a press on 120 becomes 90 at 130. The minimum is 1, as a column of width 0 could not be
      // grabbed again.
      SetColWidths(sizingIndex_, std::max(1, sizingOrigin_ + X - sizingStart_));
      break;
    case gsColMoving:
    case gsRowMoving: {
      // Below the system's drag distance the gesture remains a click. Once passed, the drag stays
      // started even if the mouse returns.
      if (!moveStarted_ &&
          (QPoint(X, Y) - pressPos_).manhattanLength() >= QApplication::startDragDistance())
        moveStarted_ = true;
      const TGridCoord cell = MouseCoord(X, Y);
      if (moveStarted_ && cell.X >= 0) {
        // Fixed cells are no valid target; over them the last valid target is kept.
        if (gridState_ == gsColMoving && cell.X >= fixedCols_) moveTo_ = cell.X;
        if (gridState_ == gsRowMoving && cell.Y >= fixedRows_) moveTo_ = cell.Y;
      }
      break;
    }
    case gsSelecting: {
      const TGridCoord cell = MouseCoord(X, Y);
      if (cell.X >= fixedCols_ && cell.Y >= fixedRows_ && !(cell == current_))
        MoveColRow(cell.X, cell.Y, false, false);
      break;
    }
    default:
      if (SizingColumnAt(X, Y) >= 0)
        viewport()->setCursor(Qt::SplitHCursor);
      else
        viewport()->unsetCursor();
      break;
  }
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TCustomGrid::MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  // The state is saved and reset before acting, so MoveColumn, MoveRow and OnMouseUp already run
  // with the grid in its normal state.
  const TGridState state = gridState_;
  gridState_ = gsNormal;
  // Records a gesture only if it was a sizing or a move to a different place; a plain header click
  // leaves gsNormal.
  lastGesture_ = state == gsColSizing || ((state == gsColMoving || state == gsRowMoving) &&
                                          moveStarted_ && moveTo_ != moveFrom_)
                     ? state
                     : gsNormal;
  if (autoScrollTimer_) {
    killTimer(autoScrollTimer_);
    autoScrollTimer_ = 0;
  }
  switch (state) {
    case gsColSizing:
      sizingIndex_ = -1;
      viewport()->unsetCursor();
      break;
    case gsColMoving:
      if (moveStarted_ && moveTo_ != moveFrom_) MoveColumn(moveFrom_, moveTo_);
      break;
    case gsRowMoving:
      if (moveStarted_ && moveTo_ != moveFrom_) MoveRow(moveFrom_, moveTo_);
      break;
    case gsSelecting:
      UpdateEdit();
      break;
    default:
      break;
  }
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TCustomGrid::timerEvent(QTimerEvent* e) {
  // Other timers of the base class arrive here too and must be passed on.
  if (e->timerId() != autoScrollTimer_) {
    QAbstractScrollArea::timerEvent(e);
    return;
  }
  RunGuarded([this] { AutoScrollStep(); });
}

void TCustomGrid::StartAutoScroll() {
  // An id of 0 means no timer is running. Starting a second one would lose the first id, and
  // MouseUp could no longer stop it.
  if (!autoScrollTimer_) autoScrollTimer_ = startTimer(60);
}

// While the mouse selects beyond an edge, the grid scrolls one cell toward it.
void TCustomGrid::AutoScrollStep() {
  if (gridState_ != gsSelecting) return;
  // The mouse may rest outside the grid without sending moves, so the position stored by the last
  // event is used on each tick.
  const QPoint p = lastMouse_;
  TGridCoord cell = current_;
  // The target is one cell past the visible edge: with the top row at 5 the cell becomes row 4,
  // but never a fixed row. Both axes are checked, so a corner scrolls diagonally.
  if (p.y() < FixedHeight())
    cell.Y = std::max(fixedRows_, topLeft_.Y - 1);
  else if (p.y() >= viewport()->height())
    cell.Y = std::min(rowCount_ - 1, LastFullVisibleRow() + 1);
  if (p.x() < FixedWidth())
    cell.X = std::max(fixedCols_, topLeft_.X - 1);
  else if (p.x() >= viewport()->width())
    cell.X = std::min(colCount_ - 1, LastFullVisibleCol() + 1);
  if (!(cell == current_)) MoveColRow(cell.X, cell.Y, false, true);
}

void TCustomGrid::wheelEvent(QWheelEvent* e) {
  const int delta = e->angleDelta().y();
  // A purely horizontal wheel movement is left for the parent to handle.
  if (delta == 0) {
    e->ignore();
    return;
  }
  RunGuarded([&] {
    // The platform grid moves the current row by one per wheel step.
    const int row = std::clamp(current_.Y + (delta < 0 ? 1 : -1),
                               std::min(fixedRows_, rowCount_ - 1), rowCount_ - 1);
    if (row != current_.Y) FocusCell(current_.X, row, true);
  });
  e->accept();
}

// ---- drag and drop ----

void TCustomGrid::dragEnterEvent(QDragEnterEvent* e) {
  // The enter event gets the same answer as a move, since Qt sends no move events to a widget that
  // refused the enter.
  dragMoveEvent(e);
}

void TCustomGrid::dragMoveEvent(QDragMoveEvent* e) {
  // Without a handler, or if it leaves the flag alone, the drop is refused.
  bool accept = false;
  const QPoint p = e->position().toPoint();
  if (OnDragOver) RunGuarded([&] { OnDragOver(this, e->source(), p.x(), p.y(), accept); });
  if (accept)
    e->acceptProposedAction();
  else
    e->ignore();
}

void TCustomGrid::dropEvent(QDropEvent* e) {
  const QPoint p = e->position().toPoint();
  if (OnDragDrop) RunGuarded([&] { OnDragDrop(this, e->source(), p.x(), p.y()); });
  e->acceptProposedAction();
}
