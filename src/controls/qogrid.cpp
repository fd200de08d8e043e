/*
 * Extends a string grid with an edit style for each column, three ways for the Return key to act,
 * check boxes kept as cell text, and a saved copy to compare the cells with. Keys pressed in a
 * cell's editor reach TqoInplaceEditor first; it stores the text where the mode asks for it and
 * hands the key to the grid or to its own base class. Edited text and toggled boxes both pass
 * through SetEditText, which raises OnBeforeSetEditText. The IsChanged methods compare with the
 * copy taken by the last Save, so Save has to come first.
 */
#include "controls/qogrid.h"

#include "platform/ui/messages.h"

#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>

#include <algorithm>
#include <climits>

// Zero means not yet measured; the first grid built fills in both sizes, and all grids share them.
int CheckBoxWidth = 0;
int CheckBoxHeight = 0;

// Needs a running QApplication, whose style gives the sizes. A later change of style is not
// noticed unless this is called again.
void LoadCheckBoxSize() {
  QStyle* style = QApplication::style();
  CheckBoxWidth = style->pixelMetric(QStyle::PM_IndicatorWidth);
  CheckBoxHeight = style->pixelMetric(QStyle::PM_IndicatorHeight);
}

// ---- TqoInplaceEditor ----

TqoInplaceEditor::TqoInplaceEditor(TqoStringGrid* grid) : TInplaceEditList(grid) {
  DropDownRows = 20;
  // The grid's event is looked up at each call, so a handler assigned after the editor was made
  // still works. The grid must outlive the editor.
  OnGetPickListItems = [grid](int ACol, int ARow, QStringList& Items) {
    if (grid->OnGetPickListitems) grid->OnGetPickListitems(ACol, ARow, Items);
  };
}

TqoStringGrid* TqoInplaceEditor::Owner() const {
  return static_cast<TqoStringGrid*>(Grid());
}

void TqoInplaceEditor::InputComplite() {
  TqoStringGrid* g = Owner();
  // Unchanged text is not written, which spares the grid's handlers an edit that did not happen.
  if (text() != g->Cells(g->Col(), g->Row())) g->SetEditText(g->Col(), g->Row(), text());
}

void TqoInplaceEditor::UpdateContents() {
  // The base class fills the editor first, so the handler finds the cell's text in place and can
  // change it.
  TInplaceEditList::UpdateContents();
  TqoStringGrid* g = Owner();
  if (g->OnShowEditor) {
    g->OnShowEditor(g, g->Col(), g->Row(), this);
    // Set after the handler, so a length limit it may have set does not cut the items of a drop
    // list.
    if (g->EditStyles(g->Col()) == geDropList) setMaxLength(INT_MAX);
  }
}

void TqoInplaceEditor::KeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  TqoStringGrid* g = Owner();
  const TqoGridEditorMode mode = g->GridMode();
  if (mode == geAccess) {
    // These keys can leave the cell, so the text is stored first. The key itself is kept and goes
    // on to the base class at the end.
    switch (Key) {
      case Qt::Key_Tab:
      case Qt::Key_Escape:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Home:
      case Qt::Key_End:
      case Qt::Key_Up:
      case Qt::Key_Down:
        InputComplite();
        break;
      case Qt::Key_Left:
      case Qt::Key_Right: {
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        const int length = hasSelectedText() ? int(selectedText().size()) : 0;
        // The arrows leave the cell only when the whole text is selected or there is none. With
        // "abc" fully selected, start is 0 and length 3, so the grid takes the key; with the caret
        // at 0 and no selection, length 0 is less than 3 and the caret moves inside the text.
        if (start == 0 && length >= int(text().size())) {
          InputComplite();
          g->KeyDown(Key, Shift);
          // The grid has used the key; zero keeps it from being handled a second time.
          Key = 0;
          return;
        }
        break;
      }
      default:
        break;
    }
  }
  if (Key == Qt::Key_Return) {
    if (mode == geAccess) {
      InputComplite();
      g->KeyDown(Key, Shift);
      Key = 0;
      return;
    }
    // The text is not stored here: the grid's KeyDown ends editing itself before it moves to
    // another row.
    if (mode == geExcel && EditStyle() == esSimple) {
      g->KeyDown(Key, Shift);
      Key = 0;
      return;
    }
  }
  // In geAccess the list needs Alt with Down, because Down alone moves to another row there.
  if (Key == Qt::Key_Down && EditStyle() == esPickList &&
      (mode == geExcel || mode == geNormal || (Shift & Qt::AltModifier))) {
    if (!ListVisible()) DropDown();
    Key = 0;
    return;
  }
  TInplaceEditList::KeyDown(Key, Shift);
}

void TqoInplaceEditor::KeyPress(QChar& Key) {
  // The base class may use up the character; a null key then means there is nothing to complete.
  TInplaceEditList::KeyPress(Key);
  if (Key.isNull() || EditStyle() != esPickList) return;
  if (Key == QChar('\b') || Key == QChar('\t') || Key.unicode() == 0x1b) return;
  // The selected rest of an earlier completion is left out: with "Tokyo" showing and "okyo"
  // selected, typing "o" gives the prefix "To".
  const QString prefix = (hasSelectedText() ? text().left(selectionStart()) : text()) + Key;
  PickItems.clear();
  if (OnGetPickListItems) OnGetPickListItems(Grid()->Col(), Grid()->Row(), PickItems);
  PickListLoaded = !PickItems.isEmpty();
  for (const QString& item : PickItems) {
    if (item.startsWith(prefix, Qt::CaseInsensitive)) {
      setText(item);
      // Selects only the part that was added, so the next character replaces it: prefix 2 of 5
      // characters selects 3 from position 2.
      setSelection(int(prefix.size()), int(item.size() - prefix.size()));
      // The text already contains the character; left in place it would be inserted again.
      Key = QChar();
      return;
    }
  }
}

void TqoInplaceEditor::CloseUp(bool Accept) {
  // Both values are read before the base class closes the list, since afterwards it no longer
  // counts as visible. The index is -1 when no row is current.
  const bool wasVisible = ListVisible();
  const int index = wasVisible ? PickList()->currentRow() : -1;
  TInplaceEditList::CloseUp(Accept);
  TqoStringGrid* g = Owner();
  if (wasVisible && Accept && g->OnSelectListItems)
    g->OnSelectListItems(g, g->Col(), g->Row(), index);
}

void TqoInplaceEditor::DblClick() {
  if (EditStyle() == esPickList) {
    // The items are fetched first so that they can be counted. With none or only one, the double
    // click ends here.
    DoGetPickListItems();
    if (PickItems.size() < 2) return;
  }
  TInplaceEditList::DblClick();
}

void TqoInplaceEditor::DoEditButtonClick() {
  TqoStringGrid* g = Owner();
  if (g->OnEditButtonClick) g->OnEditButtonClick(g);
  TInplaceEditList::DoEditButtonClick();
}

// ---- TqoStringGrid ----

TqoStringGrid::TqoStringGrid(QWidget* parent) : TStringGrid(parent) {
  if (CheckBoxWidth == 0) LoadCheckBoxSize();
  // The base constructor cannot reach this class's SizeChanged, so the list gets its first size
  // here: one entry per column.
  editStyles_.assign(size_t(ColCount()), geSimple);
}

TqoInplaceEditor* TqoStringGrid::InplaceEditor() const {
  // The cast holds because CreateEditor makes no other kind. The result can be null, so callers
  // test it.
  return static_cast<TqoInplaceEditor*>(TStringGrid::InplaceEditor());
}

TInplaceEdit* TqoStringGrid::CreateEditor() {
  return new TqoInplaceEditor(this);
}

void TqoStringGrid::SetGridMode(TqoGridEditorMode value) {
  if (value == gridMode_) return;
  gridMode_ = value;
  TGridOptions o = Options();
  // Only geAccess keeps the editor open at all times; the other options stay as they were.
  if (value == geAccess)
    o += goAlwaysShowEditor;
  else
    o -= goAlwaysShowEditor;
  SetOptions(o);
}

TqoGridEditStyle TqoStringGrid::EditStyles(int Index) const {
  // Columns outside the list count as geSimple, so callers need not check the index.
  if (Index < 0 || Index >= int(editStyles_.size())) return geSimple;
  return editStyles_[size_t(Index)];
}

void TqoStringGrid::SetEditStyles(int Index, TqoGridEditStyle Value) {
  if (Index < 0 || Index >= int(editStyles_.size())) return;
  editStyles_[size_t(Index)] = Value;
  // The open editor belongs to the current column, so only a change there has to rebuild it.
  if (Index == Col()) InvalidateEditor();
  InvalidateCol(Index);
}

void TqoStringGrid::SizeChanged(int OldColCount, int OldRowCount) {
  TStringGrid::SizeChanged(OldColCount, OldRowCount);
  // Keeps the list as long as the column count: remaining columns keep their style, new ones start
  // as geSimple.
  editStyles_.resize(size_t(ColCount()), geSimple);
}

bool TqoStringGrid::IsCheckColumn(int ACol) const {
  const TqoGridEditStyle s = EditStyles(ACol);
  return s == geCheckBox || s == geViewCheckBox;
}

TEditStyle TqoStringGrid::GetEditStyle(int ACol, int ARow) {
  switch (EditStyles(ACol)) {
    case geEllipsis:
      return esEllipsis;
    case gePickList:
    case geDropList:
      return esPickList;
    default:
      return esSimple;
  }
}

// A check-box cell changes by clicks and keys only; an editor over it would show and store
// its "1" as text.
bool TqoStringGrid::CanEditShow() {
  return TStringGrid::CanEditShow() && !IsCheckColumn(Col());
}

bool TqoStringGrid::Checked(int ACol, int ARow) const {
  return IsCheckColumn(ACol) && Cells(ACol, ARow) == QLatin1String("1");
}

void TqoStringGrid::SetChecked(int ACol, int ARow, bool Value) {
  if (!IsCheckColumn(ACol)) return;
  // Unchecked is stored as an empty text, not as "0".
  const QString text = Value ? QStringLiteral("1") : QString();
  SetCells(ACol, ARow, text);
  SetEditText(ACol, ARow, text);
}

void TqoStringGrid::SetEditText(int ACol, int ARow, const QString& Value) {
  // Runs before the base class stores the text, so for typed input a handler can still read the
  // old cell.
  if (OnBeforeSetEditText) OnBeforeSetEditText(this, ACol, ARow, Value);
  TStringGrid::SetEditText(ACol, ARow, Value);
}

// ---- keys and mouse ----

void TqoStringGrid::KeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  if (Key != Qt::Key_Return) {
    TStringGrid::KeyDown(Key, Shift);
    return;
  }
  switch (gridMode_) {
    case geAccess:
      // Moves one column to the right and stops at the last: with 5 columns, 3 goes to 4 and 4
      // stays.
      if (Col() < ColCount() - 1) FocusCell(Col() + 1, Row(), true);
      break;
    case geExcel:
      if (EditStyles(Col()) == geSimple) {
        // Editing ends before the move, so the text goes to the cell it was typed in. Return goes
        // down a row, with Shift up, and stops at row 1 or the last row.
        SetEditorMode(false);
        if (Shift & Qt::ShiftModifier) {
          if (Row() > 1) FocusCell(Col(), Row() - 1, true);
        } else if (Row() < RowCount() - 1) {
          FocusCell(Col(), Row() + 1, true);
        }
      }
      break;
    case geNormal:
      break;
  }
  // Return ends here in every mode, even when no cell was left.
  Key = 0;
}

void TqoStringGrid::KeyPress(QChar& Key) {
  // Return also arrives as a character. It is dropped in the cases where KeyDown has already acted
  // on it.
  if (Key == QChar('\r') &&
      (gridMode_ == geAccess || (gridMode_ == geExcel && EditStyles(Col()) == geSimple))) {
    Key = QChar();
    return;
  }
  TStringGrid::KeyPress(Key);
}

void TqoStringGrid::CharTyped(QChar Key) {
  // A printable ASCII character, the blank included, toggles the box; control characters such as
  // Escape do not. geViewCheckBox is left out, so its boxes only show a value.
  if (EditStyles(Col()) == geCheckBox && Key.unicode() >= 0x20 && Key.unicode() <= 0x7e &&
      Row() >= FixedRows() && Col() >= FixedCols())
    SetChecked(Col(), Row(), !Checked(Col(), Row()));
  TStringGrid::CharTyped(Key);
}

void TqoStringGrid::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  // The base class goes first because it may make the pressed cell current; one press can then
  // both select a box and toggle it.
  TStringGrid::MouseDown(Button, Shift, X, Y);
  // Only a press on the check box's own cell toggles it: a press on a title or beside the
  // cells leaves the current cell's value alone.
  const TGridCoord cell = MouseCoord(X, Y);
  if (EditStyles(Col()) == geCheckBox && cell.X == Col() && cell.Y == Row() &&
      Row() >= FixedRows() && Col() >= FixedCols())
    SetChecked(Col(), Row(), !Checked(Col(), Row()));
}

void TqoStringGrid::DoEnter() {
  TStringGrid::DoEnter();
  if (OnSelectCell) {
    // The answer is not used: the cell is already current when the grid gets the focus, and the
    // call only tells the handler which one it is.
    bool ignored = true;
    OnSelectCell(this, Col(), Row(), ignored);
  }
  if (InplaceEditor() && OnShowEditor) OnShowEditor(this, Col(), Row(), InplaceEditor());
}

void TqoStringGrid::DoExit() {
  TqoInplaceEditor* editor = InplaceEditor();
  // Stores text still standing in a visible editor before the focus goes, so that leaving the grid
  // does not drop it.
  if (editor && !editor->isHidden() && Options().Contains(goEditing)) editor->InputComplite();
  TStringGrid::DoExit();
}

void TqoStringGrid::ClipboardMessage(TMessageEvent* m) {
  if (m->type() != WM_COPY) return;
  TqoInplaceEditor* editor = InplaceEditor();
  // With an editor open the copy is left to it, as the user may have selected only part of the
  // text.
  if (!editor || editor->isHidden()) QApplication::clipboard()->setText(Cells(Col(), Row()));
}

// ---- painting ----

void TqoStringGrid::DrawCell(int ACol, int ARow, const QRect& ARect, TGridDrawState AState) {
  if (ARow >= FixedRows() && IsCheckColumn(ACol)) {
    DrawCheck(ACol, ARow, ARect, true);
    // Goes past TStringGrid::DrawCell, which would write the cell's "1" over the box. Title rows
    // do not come this way and show their text.
    TCustomGrid::DrawCell(ACol, ARow, ARect, AState);
    return;
  }
  TStringGrid::DrawCell(ACol, ARow, ARect, AState);
}

void TqoStringGrid::DrawCheck(int ACol, int ARow, const QRect& R, bool AEnabled) {
  QPainter* p = Canvas();
  if (!p) return;
  bool isNumber = false;
  // The text picks the picture: "1" is checked, "2" the in-between state, and an empty text, other
  // numbers or words are unchecked.
  const int value = Cells(ACol, ARow).trimmed().toInt(&isNumber);
  QStyleOptionButton o;
  o.initFrom(this);
  // Centres the box: a cell 40 wide with a box of 14 leaves (40 - 14) / 2 = 13 on the left.
  o.rect = QRect(R.left() + (R.width() - CheckBoxWidth) / 2,
                 R.top() + (R.height() - CheckBoxHeight) / 2, CheckBoxWidth, CheckBoxHeight);
  o.state = QStyle::State_Active;
  if (AEnabled) o.state |= QStyle::State_Enabled;
  o.state |= !isNumber    ? QStyle::State_Off
             : value == 1 ? QStyle::State_On
             : value == 2 ? QStyle::State_NoChange
                          : QStyle::State_Off;
  p->save();
  style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, p, this);
  if (FlatCheckBox) {
    p->setBrush(Qt::NoBrush);
    p->setPen(ToQColor(Color()));
    // Covers the inner border of the style's box with the grid colour, then draws a single dark
    // line around it. A one-pixel drawRect reaches one pixel past its width and height, hence the
    // smaller rectangles.
    p->drawRect(o.rect.adjusted(1, 1, -2, -2));
    p->setPen(palette().color(QPalette::Dark));
    p->drawRect(o.rect.adjusted(0, 0, -1, -1));
  }
  p->restore();
}

// ---- rows, columns and the saved copy ----

void TqoStringGrid::Clear() {
  setUpdatesEnabled(false);
  try {
    // One data row remains after the row count is cut below, so the cells have to be emptied and
    // not just dropped.
    for (int r = FixedRows(); r < RowCount(); ++r)
      for (int c = FixedCols(); c < ColCount(); ++c) {
        SetCells(c, r, QString());
        SetObjects(c, r, nullptr);
      }
    // The focus goes to the first data cell while the old rows still exist, so the current row is
    // not among those cut off.
    if (RowCount() > FixedRows() && ColCount() > FixedCols())
      FocusCell(FixedCols(), FixedRows(), true);
    SetRowCount(FixedRows() + 1);
  } catch (...) {
    // Without this a failure would leave the grid with painting switched off.
    setUpdatesEnabled(true);
    viewport()->update();
    throw;
  }
  setUpdatesEnabled(true);
  viewport()->update();
}

void TqoStringGrid::InsertRow(int Index) {
  SetRowCount(RowCount() + 1);
  const int last = RowCount() - 1;
  for (int c = 0; c < ColCount(); ++c) {
    SetCells(c, last, QString());
    SetObjects(c, last, nullptr);
  }
  // The new row is made at the end and moved into place: with 5 rows and Index 2, row 5 goes to 2
  // and the old rows 2 to 4 become 3 to 5. A negative or too large Index leaves it at the end.
  if (Index >= 0 && Index < last) MoveRow(last, Index);
}

void TqoStringGrid::InsertCol(int Index) {
  SetColCount(ColCount() + 1);
  const int last = ColCount() - 1;
  for (int r = 0; r < RowCount(); ++r) {
    SetCells(last, r, QString());
    SetObjects(last, r, nullptr);
  }
  if (Index >= 0 && Index < last) MoveColumn(last, Index);
  // The inserted column becomes the current one, unless it lies among the fixed columns.
  if (Index >= FixedCols() && Index < ColCount()) SetCol(Index);
}

void TqoStringGrid::DeleteRow(int Index) {
  const bool editing = InplaceEditor() && !InplaceEditor()->isHidden();
  // The editor stands over a cell that may be about to go, so it is hidden first and shown again
  // once the current row is settled.
  if (editing) HideEditor();
  TStringGrid::DeleteRow(Index);
  // Selects the row that moved up into the gap; after the last row is deleted there is none, and
  // the base class's choice stands.
  if (Index < RowCount() && Index >= FixedRows()) SetRow(Index);
  if (editing) ShowEditor();
}

void TqoStringGrid::Save() {
  saveRows_.resize(size_t(RowCount()));
  saveRowCount_ = RowCount();
  for (int r = 0; r < RowCount(); ++r) saveRows_[size_t(r)] = Rows(r);
}

QString TqoStringGrid::SaveCells(int ACol, int ARow) const {
  // A row or column outside the copy reads as empty, so an empty cell added since Save does not
  // count as a changed cell.
  if (ARow < 0 || ARow >= int(saveRows_.size())) return {};
  return saveRows_[size_t(ARow)].value(ACol);
}

QStringList TqoStringGrid::SaveRows(int ARow) const {
  if (ARow < 0 || ARow >= int(saveRows_.size())) return {};
  return saveRows_[size_t(ARow)];
}

QStringList TqoStringGrid::SaveCols(int ACol) const {
  QStringList list;
  for (const QStringList& row : saveRows_) list.append(row.value(ACol));
  return list;
}

bool TqoStringGrid::IsChanged() const {
  if (RowCount() != saveRowCount_) return true;
  // Joining with line breaks also catches a different number of columns: "a" and "a" followed by
  // an empty cell differ by one break.
  for (int r = 0; r < RowCount(); ++r)
    if (Rows(r).join('\n') != SaveRows(r).join('\n')) return true;
  return false;
}

bool TqoStringGrid::IsChangedRow(int ARow) const {
  const QString now = ARow >= 0 && ARow < RowCount() ? Rows(ARow).join('\n') : QString();
  return now != SaveRows(ARow).join('\n');
}

bool TqoStringGrid::IsChangedCol(int ACol) const {
  // The empty test must come before front(), which needs at least one row. A column the copy does
  // not have counts as changed.
  if (RowCount() != saveRowCount_ || ACol < 0 || ACol >= ColCount() || saveRows_.empty() ||
      ACol >= int(saveRows_.front().size()))
    return true;
  for (int r = 0; r < RowCount(); ++r)
    if (Cells(ACol, r) != SaveCells(ACol, r)) return true;
  return false;
}

bool TqoStringGrid::IsChangedCell(int ACol, int ARow) const {
  return Cells(ACol, ARow) != SaveCells(ACol, ARow);
}

bool TqoStringGrid::IsNull(int ACol, int ARow) const {
  // A cell of blanks only counts as null.
  return Cells(ACol, ARow).trimmed().isEmpty();
}

// ---- scroll bars: half a page per page step ----

void TqoStringGrid::UpdateScrollBars() {
  auto keep = [](QScrollBar* bar, int min, int max, int page, int value) {
    // Signals are blocked because the bar is only following the grid here; a reported change would
    // come back as a scroll.
    bar->blockSignals(true);
    // The range is set before the value, which Qt would otherwise limit to the old range.
    if (bar->minimum() != min || bar->maximum() != max) bar->setRange(min, max);
    if (bar->pageStep() != page) bar->setPageStep(page);
    if (bar->value() != value || bar->sliderPosition() != value) bar->setValue(value);
    bar->blockSignals(false);
  };
  const TScrollStyle bars = ScrollBars();
  if (bars == ssVertical || bars == ssBoth) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const int page = VisibleRowCount();
    // The bar counts in rows: with 100 rows, 20 visible and 1 fixed, it runs from 1 to 80 and
    // stands at the top row.
    keep(verticalScrollBar(), FixedRows(), std::max(FixedRows(), RowCount() - page), page,
         TopRow());
  }
  if (bars == ssHorizontal || bars == ssBoth) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const int page = VisibleColCount();
    keep(horizontalScrollBar(), FixedCols(), std::max(FixedCols(), ColCount() - page), page,
         LeftCol());
  }
}

void TqoStringGrid::ScrollBarAction(Qt::Orientation Orientation, TScrollCode Code, int Pos) {
  const bool vertical = Orientation == Qt::Vertical;
  const int first = vertical ? FixedRows() : FixedCols();
  const int visible = vertical ? VisibleRowCount() : VisibleColCount();
  // The same bounds as in UpdateScrollBars, so keys and buttons stop where the bar ends.
  const int last = std::max(first, (vertical ? RowCount() : ColCount()) - visible);
  int pos = vertical ? TopRow() : LeftCol();
  switch (Code) {
    case scLineUp:
      pos = std::max(first, pos - 1);
      break;
    case scLineDown:
      pos = std::min(last, pos + 1);
      break;
    case scPageUp:
      // Half of what is visible: with 20 rows showing, a page step moves 10.
      pos = std::max(first, pos - visible / 2);
      break;
    case scPageDown:
      pos = std::min(last, pos + visible / 2);
      break;
    case scPosition:
    case scTrack:
      // Taken as it is, since the bar's range is already in rows or columns.
      pos = Pos;
      break;
    case scTop:
      pos = first;
      break;
    case scBottom:
      pos = last;
      break;
  }
  if (vertical)
    SetTopRow(pos);
  else
    SetLeftCol(pos);
}
