// The painted grid: sizes, positions, scroll bars and painting.
#include "platform/grids/grids.h"

#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// The range checks in this unit depend on this not returning: the code after a check uses the
// index or count without testing it again.
[[noreturn]] void InvalidOp(const QString& text) {
  throw Exception(text);
}

const char* const kIndexOutOfRange = "グリッドのインデックスが範囲外です";

}  // namespace

TCustomGrid::TCustomGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  // The viewport is declared opaque, so Qt does not erase it before a paint; paintEvent therefore
  // has to fill the whole background itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setMouseTracking(true);
  viewport()->setAcceptDrops(true);
  setFrameShape(QFrame::StyledPanel);
  // The bars report what the user asked for, and the grid decides where to go: BarAction and
  // BarReleased turn the request into a top-left cell, and UpdateScrollBars writes the result
  // back.
  for (auto o : {Qt::Vertical, Qt::Horizontal}) {
    QScrollBar* bar = o == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    connect(bar, &QAbstractSlider::actionTriggered, this,
            [this, o](int action) { BarAction(o, action); });
    connect(bar, &QAbstractSlider::sliderReleased, this, [this, o] { BarReleased(o); });
  }
  // The application-wide signal is used because the focus may sit in the grid or in a child such
  // as the editor. FocusChanged treats them as one control, so moving between them counts as
  // neither entering nor leaving.
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget* old, QWidget* now) { FocusChanged(old, now); });
  UpdateScrollBars();
}

TCustomGrid::~TCustomGrid() {
  // Cut first, because deleting the editor can move the focus, and FocusChanged would then call
  // DoEnter or DoExit on a grid that is being destroyed.
  disconnect(qApp, nullptr, this, nullptr);
  // The editor calls back into the grid (focus out, text changes): it goes while the grid is
  // still whole, not with the viewport after this destructor, when a grid that is itself a window
  // hands the focus away while it closes.
  delete std::exchange(inplaceEdit_, nullptr);
}

// ---- size ----

void TCustomGrid::ChangeSize(int newColCount, int newRowCount) {
  const int oldCols = colCount_, oldRows = rowCount_;
  colCount_ = newColCount;
  rowCount_ = newRowCount;
  // An empty list means that each line has the default size, so it stays empty here. A list in use
  // must match the count, because the getters index it after checking only the count.
  if (!colWidths_.empty()) colWidths_.resize(size_t(colCount_), defaultColWidth_);
  if (!rowHeights_.empty()) rowHeights_.resize(size_t(rowCount_), defaultRowHeight_);
  if (!tabStops_.empty()) tabStops_.resize(size_t(colCount_), 1);
  // Keep the current cell, the anchor and the top-left cell inside the grid.
  auto clampCoord = [this](TGridCoord& c) {
    // The lower bound is capped at the last column so that the range handed to clamp is valid.
    // With one fixed column, shrinking from 5 columns to 3 takes a current column of 4 to clamp(4,
    // 1, 2) = 2.
    c.X = std::clamp(c.X, std::min(fixedCols_, colCount_ - 1), colCount_ - 1);
    c.Y = std::clamp(c.Y, std::min(fixedRows_, rowCount_ - 1), rowCount_ - 1);
  };
  clampCoord(current_);
  clampCoord(anchor_);
  clampCoord(topLeft_);
  // A top-left cell that exists may still lie too far on and leave blank space after the last
  // line, so it is pulled back to the furthest position MaxTopLeft allows.
  const TGridCoord max = MaxTopLeft();
  if (topLeft_.X > max.X) topLeft_.X = max.X;
  if (topLeft_.Y > max.Y) topLeft_.Y = max.Y;
  // Called with the old counts once the new ones, the lists and the positions are in place, so an
  // override can compare both states.
  SizeChanged(oldCols, oldRows);
  if (inplaceEdit_ && editorMode_) {
    if (inplaceCol_ >= colCount_ || inplaceRow_ >= rowCount_) HideEdit();
    UpdateEdit();
  }
  UpdateScrollBars();
  InvalidateGrid();
}

void TCustomGrid::SetColCount(int value) {
  // A grid has at least one column; zero and negative counts become 1 instead of raising an error.
  if (value < 1) value = 1;
  if (value == colCount_) return;
  // Fixed columns give way before the resize so that fixedCols_ stays below the column count. With
  // 2 fixed columns, a count of 2 leaves 1 fixed and 1 scrollable.
  if (value <= fixedCols_) fixedCols_ = value - 1;
  ChangeSize(value, rowCount_);
}

void TCustomGrid::SetRowCount(int value) {
  if (value < 1) value = 1;
  if (value == rowCount_) return;
  if (value <= fixedRows_) fixedRows_ = value - 1;
  ChangeSize(colCount_, value);
}

void TCustomGrid::SetFixedCols(int value) {
  // Unlike SetColCount, which adjusts the fixed count silently, an impossible fixed count is
  // refused here with an exception, before anything has changed.
  if (value < 0 || value >= colCount_)
    InvalidOp("固定列の数はグリッドの列数より小さくしてください");
  fixedCols_ = value;
  // The positions are only pushed out of the fixed area. When the fixed count shrinks they stay
  // where they are.
  current_.X = std::max(current_.X, value);
  anchor_.X = std::max(anchor_.X, value);
  topLeft_.X = std::max(topLeft_.X, value);
  UpdateScrollBars();
  InvalidateGrid();
}

void TCustomGrid::SetFixedRows(int value) {
  if (value < 0 || value >= rowCount_)
    InvalidOp("固定行の数はグリッドの行数より小さくしてください");
  fixedRows_ = value;
  current_.Y = std::max(current_.Y, value);
  anchor_.Y = std::max(anchor_.Y, value);
  topLeft_.Y = std::max(topLeft_.Y, value);
  UpdateScrollBars();
  InvalidateGrid();
}

void TCustomGrid::SetDefaultColWidth(int value) {
  defaultColWidth_ = value;
  // Dropping the list is what applies the new default: widths set for single columns are lost with
  // it.
  colWidths_.clear();
  ColWidthsChanged();
}

void TCustomGrid::SetDefaultRowHeight(int value) {
  defaultRowHeight_ = value;
  rowHeights_.clear();
  RowHeightsChanged();
}

int TCustomGrid::ColWidths(int index) const {
  // An index outside the grid gets the default width instead of an exception; only the setter
  // throws.
  if (index < 0 || index >= colCount_) return defaultColWidth_;
  return colWidths_.empty() ? defaultColWidth_ : colWidths_[size_t(index)];
}

void TCustomGrid::SetColWidths(int index, int value) {
  if (index < 0 || index >= colCount_) InvalidOp(kIndexOutOfRange);
  // Compared through the getter, so setting a column to the default does not create the list. The
  // list appears with the first width that differs, filled with the default for the other columns.
  if (ColWidths(index) == value) return;
  if (colWidths_.empty()) colWidths_.assign(size_t(colCount_), defaultColWidth_);
  colWidths_[size_t(index)] = value;
  ColWidthsChanged();
}

int TCustomGrid::RowHeights(int index) const {
  if (index < 0 || index >= rowCount_) return defaultRowHeight_;
  return rowHeights_.empty() ? defaultRowHeight_ : rowHeights_[size_t(index)];
}

void TCustomGrid::SetRowHeights(int index, int value) {
  if (index < 0 || index >= rowCount_) InvalidOp(kIndexOutOfRange);
  if (RowHeights(index) == value) return;
  if (rowHeights_.empty()) rowHeights_.assign(size_t(rowCount_), defaultRowHeight_);
  rowHeights_[size_t(index)] = value;
  RowHeightsChanged();
}

void TCustomGrid::SetGridLineWidth(int value) {
  gridLineWidth_ = std::max(0, value);
  UpdateScrollBars();
  InvalidateEditor();
  InvalidateGrid();
}

bool TCustomGrid::TabStops(int index) const {
  // Without a list each column is a tab stop. The same answer is given for an index outside the
  // grid.
  if (index < 0 || index >= colCount_ || tabStops_.empty()) return true;
  return tabStops_[size_t(index)] != 0;
}

void TCustomGrid::SetTabStops(int index, bool value) {
  if (index < 0 || index >= colCount_) InvalidOp(kIndexOutOfRange);
  if (tabStops_.empty()) tabStops_.assign(size_t(colCount_), 1);
  tabStops_[size_t(index)] = value ? 1 : 0;
}

void TCustomGrid::ColWidthsChanged() {
  UpdateScrollBars();
  if (editorMode_) InvalidateEditor();
  InvalidateGrid();
}

void TCustomGrid::RowHeightsChanged() {
  UpdateScrollBars();
  if (editorMode_) InvalidateEditor();
  InvalidateGrid();
}

void TCustomGrid::SetOptions(TGridOptions value) {
  if (value == options_) return;
  // Selecting whole rows rules out a permanently shown editor. The flag is taken out of value
  // itself because the tests below read value, not options_.
  if (value.Contains(goRowSelect)) value -= goAlwaysShowEditor;
  options_ = value;
  // goAlwaysShowEditor switches the editor mode on by itself, while losing goEditing switches a
  // running mode off. Whether the editor then appears is left to UpdateEdit below.
  if (!editorMode_) {
    if (value.Contains(goAlwaysShowEditor))
      editorMode_ = true;
    else
      HideEdit();
  } else if (!value.Contains(goEditing)) {
    HideEditor();
  }
  // With row selection the anchor rests on the last column, the same rule that MoveColRow keeps.
  if (value.Contains(goRowSelect)) anchor_.X = colCount_ - 1;
  UpdateScrollBars();
  UpdateEdit();
  InvalidateGrid();
}

void TCustomGrid::SetScrollBars(TScrollStyle value) {
  scrollBars_ = value;
  UpdateScrollBars();
}

void TCustomGrid::SetColor(TColor value) {
  color_ = value;
  InvalidateGrid();
}

void TCustomGrid::SetFixedColor(TColor value) {
  fixedColor_ = value;
  InvalidateGrid();
}

void TCustomGrid::SetDefaultDrawing(bool value) {
  defaultDrawing_ = value;
  InvalidateGrid();
}

// ---- geometry ----

int TCustomGrid::LineAfterCol(int ACol) const {
  // A column of no width takes no line either, so it occupies no space at all. Every position
  // calculation adds this value, which keeps hit testing, painting and scrolling in agreement.
  if (ColWidths(ACol) <= 0) return 0;
  return options_.Contains(goVertLine) ? gridLineWidth_ : 0;
}

int TCustomGrid::LineAfterRow(int ARow) const {
  if (RowHeights(ARow) <= 0) return 0;
  return options_.Contains(goHorzLine) ? gridLineWidth_ : 0;
}

// Each fixed column counts with the line after it: two columns of 64 with 1-pixel lines give 130.
// The scrollable columns start at this x.
int TCustomGrid::FixedWidth() const {
  int w = 0;
  for (int c = 0; c < fixedCols_; ++c) w += std::max(0, ColWidths(c)) + LineAfterCol(c);
  return w;
}

int TCustomGrid::FixedHeight() const {
  int h = 0;
  for (int r = 0; r < fixedRows_; ++r) h += std::max(0, RowHeights(r)) + LineAfterRow(r);
  return h;
}

// Returns -1 for a column that is not on the screen: outside the grid, scrolled away to the left,
// or starting beyond the right edge. Callers test for a negative value before using it.
int TCustomGrid::ColumnLeft(int ACol) const {
  if (ACol < 0 || ACol >= colCount_) return -1;
  int x = 0;
  if (ACol < fixedCols_) {
    for (int c = 0; c < ACol; ++c) x += std::max(0, ColWidths(c)) + LineAfterCol(c);
    return x;
  }
  if (ACol < topLeft_.X) return -1;
  // Scrollable columns are laid out from the left-most visible one, directly after the fixed area.
  // With a fixed width of 65, column 3 left-most and 64-pixel columns with 1-pixel lines, column 4
  // starts at 65 + 65 = 130.
  x = FixedWidth();
  for (int c = topLeft_.X; c < ACol; ++c) {
    x += std::max(0, ColWidths(c)) + LineAfterCol(c);
    if (x > viewport()->width()) return -1;
  }
  return x;
}

int TCustomGrid::RowTop(int ARow) const {
  if (ARow < 0 || ARow >= rowCount_) return -1;
  int y = 0;
  if (ARow < fixedRows_) {
    for (int r = 0; r < ARow; ++r) y += std::max(0, RowHeights(r)) + LineAfterRow(r);
    return y;
  }
  if (ARow < topLeft_.Y) return -1;
  y = FixedHeight();
  for (int r = topLeft_.Y; r < ARow; ++r) {
    y += std::max(0, RowHeights(r)) + LineAfterRow(r);
    if (y > viewport()->height()) return -1;
  }
  return y;
}

// Takes edges already worked out, so that paintEvent need not walk the columns and rows again for
// each cell. An edge of -1 or a size of zero gives an empty rectangle. The grid lines lie outside
// the result.
QRect TCustomGrid::CellRectAt(int left, int top, int ACol, int ARow) const {
  const int w = ColWidths(ACol), h = RowHeights(ARow);
  if (left < 0 || top < 0 || w <= 0 || h <= 0) return {};
  return QRect(left, top, w, h);
}

QRect TCustomGrid::CellRect(int ACol, int ARow) const {
  const QRect r = CellRectAt(ColumnLeft(ACol), RowTop(ARow), ACol, ARow);
  // A cell that starts inside the viewport is returned at its full size even if part of it is cut
  // off; one that starts at or past the edge counts as not visible.
  if (r.isEmpty() || r.left() >= viewport()->width() || r.top() >= viewport()->height()) return {};
  return r;
}

int TCustomGrid::LastFullVisibleCol() const {
  const int extent = viewport()->width();
  int x = FixedWidth();
  int last = topLeft_.X;
  for (int c = topLeft_.X; c < colCount_; ++c) {
    const int w = std::max(0, ColWidths(c));
    // The left-most column is accepted even if it is wider than the viewport, and the line after a
    // column need not fit. In 200 pixels with a fixed width of 65, columns of 64 + 1 end at 129,
    // 194 and 259, so two count as fully visible.
    if (x + w > extent && c > topLeft_.X) break;
    last = c;
    x += w + LineAfterCol(c);
    if (x > extent) break;
  }
  return last;
}

int TCustomGrid::LastFullVisibleRow() const {
  const int extent = viewport()->height();
  int y = FixedHeight();
  int last = topLeft_.Y;
  for (int r = topLeft_.Y; r < rowCount_; ++r) {
    const int h = std::max(0, RowHeights(r));
    if (y + h > extent && r > topLeft_.Y) break;
    last = r;
    y += h + LineAfterRow(r);
    if (y > extent) break;
  }
  return last;
}

int TCustomGrid::VisibleColCount() const {
  return std::max(1, LastFullVisibleCol() - topLeft_.X + 1);
}

int TCustomGrid::VisibleRowCount() const {
  return std::max(1, LastFullVisibleRow() - topLeft_.Y + 1);
}

// Finds the furthest useful scroll position by adding up sizes backwards from the last line until
// the space beside the fixed area is used. It does not read topLeft_, so callers can use it to
// correct topLeft_.
TGridCoord TCustomGrid::MaxTopLeft() const {
  TGridCoord result{fixedCols_, fixedRows_};
  const int width = viewport()->width() - FixedWidth();
  int used = 0;
  for (int c = colCount_ - 1; c >= fixedCols_; --c) {
    used += std::max(0, ColWidths(c)) + LineAfterCol(c);
    // The last column is accepted however wide it is, and one line width of overflow is tolerated.
    // With 135 pixels free and ten columns of 64 + 1, the sums 65 and 130 pass and 195 does not,
    // so the result is column 8.
    if (used > width + LineAfterCol(c) && c < colCount_ - 1) break;
    result.X = c;
  }
  const int height = viewport()->height() - FixedHeight();
  used = 0;
  for (int r = rowCount_ - 1; r >= fixedRows_; --r) {
    used += std::max(0, RowHeights(r)) + LineAfterRow(r);
    if (used > height + LineAfterRow(r) && r < rowCount_ - 1) break;
    result.Y = r;
  }
  result.X = std::max(result.X, std::min(fixedCols_, colCount_ - 1));
  result.Y = std::max(result.Y, std::min(fixedRows_, rowCount_ - 1));
  return result;
}

TGridCoord TCustomGrid::MouseCoord(int X, int Y) const {
  TGridCoord cell{-1, -1};
  if (X < 0 || Y < 0) return cell;
  int x = 0;
  // The lambda advances the shared x, so the second search starts where the fixed columns end.
  // With one fixed column of 64 + 1 and column 5 left-most, X = 70 misses the fixed column and
  // falls in column 5, which begins at 65.
  auto findCol = [&](int from, int to) {
    for (int c = from; c < to; ++c) {
      const int w = std::max(0, ColWidths(c));
      // The line after a column belongs to that column, so a click on it still finds a cell.
      // Columns of no width cannot be hit.
      if (w > 0 && X >= x && X < x + w + LineAfterCol(c)) return c;
      x += w + LineAfterCol(c);
      if (x > viewport()->width()) break;
    }
    return -1;
  };
  cell.X = findCol(0, fixedCols_);
  if (cell.X < 0) cell.X = findCol(topLeft_.X, colCount_);
  int y = 0;
  auto findRow = [&](int from, int to) {
    for (int r = from; r < to; ++r) {
      const int h = std::max(0, RowHeights(r));
      if (h > 0 && Y >= y && Y < y + h + LineAfterRow(r)) return r;
      y += h + LineAfterRow(r);
      if (y > viewport()->height()) break;
    }
    return -1;
  };
  cell.Y = findRow(0, fixedRows_);
  if (cell.Y < 0) cell.Y = findRow(topLeft_.Y, rowCount_);
  // Both parts are valid or both are -1; a point beside the last column does not return a row
  // alone.
  if (cell.X < 0 || cell.Y < 0) return {-1, -1};
  return cell;
}

// The anchor and the current cell may lie in any order, so the corners are sorted: anchor (4, 2)
// and current (1, 6) give columns 1 to 4 and rows 2 to 6. Row selection replaces the columns with
// the whole scrollable width.
TGridRect TCustomGrid::Selection() const {
  TGridRect r;
  r.Left = std::min(anchor_.X, current_.X);
  r.Right = std::max(anchor_.X, current_.X);
  r.Top = std::min(anchor_.Y, current_.Y);
  r.Bottom = std::max(anchor_.Y, current_.Y);
  if (options_.Contains(goRowSelect)) {
    r.Left = fixedCols_;
    r.Right = colCount_ - 1;
  }
  return r;
}

// ---- position ----

bool TCustomGrid::SelectCell(int ACol, int ARow) {
  // A cell may be selected unless the handler clears the flag.
  bool can = true;
  if (OnSelectCell) OnSelectCell(this, ACol, ARow, can);
  return can;
}

void TCustomGrid::MoveColRow(int ACol, int ARow, bool MoveAnchor, bool Show) {
  if (ACol < 0 || ARow < 0 || ACol >= colCount_ || ARow >= rowCount_) InvalidOp(kIndexOutOfRange);
  // The veto is asked for before anything changes, so a refused move leaves the position, the
  // anchor and the editor as they were.
  if (!SelectCell(ACol, ARow)) return;
  const TGridCoord old = current_;
  current_ = {ACol, ARow};
  // The current cell has already changed, but the text still reaches the cell it was typed in,
  // because HideEdit writes to inplaceCol_ and inplaceRow_. With goAlwaysShowEditor the mode stays
  // on, and a later UpdateEdit takes the editor to the new cell.
  if (!options_.Contains(goAlwaysShowEditor)) HideEditor();
  // Without goRangeSelect the anchor follows each move, which keeps the selection to one cell or
  // one row.
  if (MoveAnchor || !options_.Contains(goRangeSelect)) {
    anchor_ = current_;
    if (options_.Contains(goRowSelect)) anchor_.X = colCount_ - 1;
  }
  // Done after the anchor was copied: the current cell goes to the first scrollable column while
  // the anchor stays at the last one, so the pair spans the row.
  if (options_.Contains(goRowSelect)) current_.X = fixedCols_;
  if (Show) ClampInView(current_.X, current_.Y);
  if (!(old == current_)) InvalidateGrid();
}

void TCustomGrid::FocusCell(int ACol, int ARow, bool MoveAnchor) {
  MoveColRow(ACol, ARow, MoveAnchor, true);
  // The editor is brought up to date before OnClick, so the handler meets a finished move. Both
  // steps also run when SelectCell refused the cell, in which case the position is the old one.
  UpdateEdit();
  if (OnClick) OnClick(this);
}

void TCustomGrid::SetCol(int value) {
  // Setting the column that is already current has no effect at all, not even an OnClick.
  if (value == current_.X) return;
  FocusCell(value, current_.Y, true);
}

void TCustomGrid::SetRow(int value) {
  if (value == current_.Y) return;
  FocusCell(current_.X, value, true);
}

void TCustomGrid::SetTopRow(int value) {
  if (value != topLeft_.Y) MoveTopLeft(topLeft_.X, value);
}

void TCustomGrid::SetLeftCol(int value) {
  if (value != topLeft_.X) MoveTopLeft(value, topLeft_.Y);
}

void TCustomGrid::MoveTopLeft(int ALeft, int ATop) {
  // Any target is accepted and brought into range, so callers may pass rough values: a negative
  // row becomes the first scrollable one. If nothing is left to move, neither OnTopLeftChanged nor
  // a repaint follows.
  const TGridCoord max = MaxTopLeft();
  ALeft = std::clamp(ALeft, std::min(fixedCols_, colCount_ - 1), std::max(max.X, fixedCols_));
  ATop = std::clamp(ATop, std::min(fixedRows_, rowCount_ - 1), std::max(max.Y, fixedRows_));
  if (ALeft == topLeft_.X && ATop == topLeft_.Y) return;
  topLeft_ = {std::min(ALeft, colCount_ - 1), std::min(ATop, rowCount_ - 1)};
  TopLeftChanged();
  InvalidateGrid();
}

void TCustomGrid::TopLeftChanged() {
  if (editorMode_ && inplaceEdit_) {
    const QRect r = CellRect(current_.X, current_.Y);
    // When its cell is scrolled away, the editor is moved far outside instead of being hidden. It
    // keeps its text, and since it does not count as hidden, UpdateEdit does not reload it when
    // the cell comes back.
    if (r.isEmpty())
      inplaceEdit_->move(-10000, -10000);
    else
      inplaceEdit_->Move(r);
  }
  // The bars take the new position before the handler runs, so a handler that reads them finds
  // them matching the grid.
  UpdateScrollBars();
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

void TCustomGrid::ClampInView(int ACol, int ARow) {
  // A cell in the fixed corner is on the screen at any scroll position. With only one fixed
  // coordinate, the other direction is still scrolled below.
  if (ACol < fixedCols_ && ARow < fixedRows_) return;
  TGridCoord tl = topLeft_;
  if (ACol >= fixedCols_) {
    if (ACol < tl.X) {
      tl.X = ACol;
    } else {
      // Scroll right until the column is wholly visible (or is the left-most).
      const int extent = viewport()->width() - FixedWidth();
      // Drops columns on the left one by one until the target fits. With 135 pixels free, columns
      // of 64 + 1, column 1 left-most and column 4 wanted, the sums without the last line are 259,
      // 194 and 129, so column 3 becomes left-most.
      while (tl.X < ACol) {
        int used = 0;
        for (int c = tl.X; c <= ACol; ++c) used += std::max(0, ColWidths(c)) + LineAfterCol(c);
        if (used - LineAfterCol(ACol) <= extent) break;
        ++tl.X;
      }
    }
  }
  if (ARow >= fixedRows_) {
    if (ARow < tl.Y) {
      tl.Y = ARow;
    } else {
      const int extent = viewport()->height() - FixedHeight();
      while (tl.Y < ARow) {
        int used = 0;
        for (int r = tl.Y; r <= ARow; ++r) used += std::max(0, RowHeights(r)) + LineAfterRow(r);
        if (used - LineAfterRow(ARow) <= extent) break;
        ++tl.Y;
      }
    }
  }
  if (!(tl == topLeft_)) {
    // Stored before TopLeftChanged, which places the editor and the bars from topLeft_.
    topLeft_ = tl;
    TopLeftChanged();
    InvalidateGrid();
  }
}

// ---- rows and columns ----

namespace {

// The place of the line at Index once the line at From has moved to To.
int MovedIndex(int Index, int From, int To) {
  // Moving 1 to 4 sends 1 to 4 and shifts 2, 3 and 4 down to 1, 2 and 3; moving 4 to 1 shifts 1, 2
  // and 3 up instead. Lines outside the span keep their index.
  if (Index == From) return To;
  if (From < To && Index > From && Index <= To) return Index - 1;
  if (From > To && Index >= To && Index < From) return Index + 1;
  return Index;
}

// Moves the value of the line From to To; a list never sized stays empty.
template <class T>
void MoveValue(std::vector<T>& Values, int From, int To) {
  if (Values.empty()) return;
  const T value = Values[size_t(From)];
  // After the erase the list is one shorter, so To is already the final place and needs no
  // correction: moving 0 to 2 in a, b, c, d leaves b, c, d and then gives b, c, a, d.
  Values.erase(Values.begin() + From);
  Values.insert(Values.begin() + To, value);
}

}  // namespace

void TCustomGrid::MoveColumn(int FromIndex, int ToIndex) {
  if (FromIndex < 0 || ToIndex < 0 || FromIndex >= colCount_ || ToIndex >= colCount_)
    InvalidOp(kIndexOutOfRange);
  if (FromIndex == ToIndex) return;
  // Must come before the indices change: the open editor hands its text over under the column
  // number it was opened with.
  HideEdit();
  current_.X = MovedIndex(current_.X, FromIndex, ToIndex);
  anchor_.X = MovedIndex(anchor_.X, FromIndex, ToIndex);
  // An editor shown again meanwhile stays with the column it edits.
  if (inplaceCol_ >= 0) inplaceCol_ = MovedIndex(inplaceCol_, FromIndex, ToIndex);
  // Widths and tab stops travel with their column, while the number of fixed columns stays, so a
  // column can move into or out of the fixed area.
  MoveValue(colWidths_, FromIndex, ToIndex);
  MoveValue(tabStops_, FromIndex, ToIndex);
  // The grid's own indices and lists are final by now. UpdateEdit follows later, so the editor is
  // loaded only after the handler has had the chance to move its data.
  ColumnMoved(FromIndex, ToIndex);
  UpdateScrollBars();
  UpdateEdit();
  InvalidateGrid();
}

void TCustomGrid::MoveRow(int FromIndex, int ToIndex) {
  if (FromIndex < 0 || ToIndex < 0 || FromIndex >= rowCount_ || ToIndex >= rowCount_)
    InvalidOp(kIndexOutOfRange);
  if (FromIndex == ToIndex) return;
  // As with columns, the editor's text has to be handed over while the old row numbers still hold.
  HideEdit();
  current_.Y = MovedIndex(current_.Y, FromIndex, ToIndex);
  anchor_.Y = MovedIndex(anchor_.Y, FromIndex, ToIndex);
  // An editor shown again meanwhile stays with the row it edits.
  if (inplaceRow_ >= 0) inplaceRow_ = MovedIndex(inplaceRow_, FromIndex, ToIndex);
  MoveValue(rowHeights_, FromIndex, ToIndex);
  RowMoved(FromIndex, ToIndex);
  UpdateScrollBars();
  UpdateEdit();
  InvalidateGrid();
}

void TCustomGrid::ColumnMoved(int FromIndex, int ToIndex) {
  if (OnColumnMoved) OnColumnMoved(this, FromIndex, ToIndex);
}

void TCustomGrid::RowMoved(int FromIndex, int ToIndex) {
  if (OnRowMoved) OnRowMoved(this, FromIndex, ToIndex);
}

void TCustomGrid::DeleteColumn(int ACol) {
  // The column is moved to the end, which carries the widths, tab stops and current cell along,
  // and is then cut off by the smaller count. OnColumnMoved fires unless it was already last. The
  // only column of a grid cannot be removed, because SetColCount turns 0 back into 1.
  MoveColumn(ACol, colCount_ - 1);
  SetColCount(colCount_ - 1);
}

void TCustomGrid::DeleteRow(int ARow) {
  // Works like DeleteColumn: the move closes the gap, then the smaller count drops the last row.
  // An invalid index throws in MoveRow, before the count is touched.
  MoveRow(ARow, rowCount_ - 1);
  SetRowCount(rowCount_ - 1);
}

// ---- scroll bars ----

void TCustomGrid::UpdateScrollBars() {
  // The bars count columns and rows, not pixels: the range runs from the first scrollable line to
  // MaxTopLeft, and a page is the number of fully visible lines.
  const TGridCoord max = MaxTopLeft();
  auto keep = [](QScrollBar* bar, int min, int maxValue, int page, int value) {
    // Signals stay blocked while the grid writes its own state, so the writes are not taken for
    // scrolling by the user.
    bar->blockSignals(true);
    if (bar->minimum() != min || bar->maximum() != maxValue) bar->setRange(min, maxValue);
    if (bar->pageStep() != page) bar->setPageStep(page);
    if (bar->singleStep() != 1) bar->setSingleStep(1);
    // The slider position is compared too, because during an action it can run ahead of the value.
    // If the bar proposes 6 and the grid stays at 5, the value already matches, and only this
    // second test puts the slider back.
    if (bar->value() != value || bar->sliderPosition() != value) bar->setValue(value);
    bar->blockSignals(false);
  };
  const bool vert = scrollBars_ == ssVertical || scrollBars_ == ssBoth;
  const bool horz = scrollBars_ == ssHorizontal || scrollBars_ == ssBoth;
  if (vert) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    keep(verticalScrollBar(), std::min(fixedRows_, max.Y), max.Y, VisibleRowCount(), topLeft_.Y);
  }
  if (horz) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    keep(horizontalScrollBar(), std::min(fixedCols_, max.X), max.X, VisibleColCount(), topLeft_.X);
  }
}

void TCustomGrid::BarAction(Qt::Orientation orientation, int action) {
  QScrollBar* bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
  TScrollCode code;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      code = scLineUp;
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      code = scLineDown;
      break;
    case QAbstractSlider::SliderPageStepSub:
      code = scPageUp;
      break;
    case QAbstractSlider::SliderPageStepAdd:
      code = scPageDown;
      break;
    case QAbstractSlider::SliderToMinimum:
      code = scTop;
      break;
    case QAbstractSlider::SliderToMaximum:
      code = scBottom;
      break;
    case QAbstractSlider::SliderMove:
      // A wheel turned over the bar moves it without a press: that is a final position.
      code = bar->isSliderDown() ? scTrack : scPosition;
      break;
    default:
      return;
  }
  // Read before the action runs: scrolling ends in UpdateScrollBars, which overwrites the slider
  // position.
  const int pos = bar->sliderPosition();
  RunGuarded([&] { ScrollBarAction(orientation, code, pos); });
  // The bar shows the grid's position, not the position the action computed: the slider
  // applies its position only after this, and writing the value sets that position too.
  if (code != scTrack) UpdateScrollBars();
}

void TCustomGrid::BarReleased(Qt::Orientation orientation) {
  QScrollBar* bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
  // The end of a drag is reported as a final position. Without goThumbTracking this is the moment
  // the grid moves, since the scTrack steps before it were ignored.
  const int pos = bar->sliderPosition();
  RunGuarded([&] { ScrollBarAction(orientation, scPosition, pos); });
  UpdateScrollBars();
}

void TCustomGrid::ScrollBarAction(Qt::Orientation Orientation, TScrollCode Code, int Pos) {
  const bool vertical = Orientation == Qt::Vertical;
  if (vertical ? !(scrollBars_ == ssVertical || scrollBars_ == ssBoth)
               : !(scrollBars_ == ssHorizontal || scrollBars_ == ssBoth))
    return;
  const int page = vertical ? VisibleRowCount() : VisibleColCount();
  const int first = vertical ? fixedRows_ : fixedCols_;
  const TGridCoord max = MaxTopLeft();
  const int last = vertical ? max.Y : max.X;
  // Line and page steps start from the grid's own top-left cell, not from the bar; only scPosition
  // and scTrack use Pos.
  int pos = vertical ? topLeft_.Y : topLeft_.X;
  switch (Code) {
    case scLineUp:
      --pos;
      break;
    case scLineDown:
      ++pos;
      break;
    case scPageUp:
      pos -= page;
      break;
    case scPageDown:
      pos += page;
      break;
    case scPosition:
      pos = Pos;
      break;
    case scTrack:
      if (!options_.Contains(goThumbTracking)) return;
      pos = Pos;
      break;
    case scTop:
      pos = first;
      break;
    case scBottom:
      pos = last;
      break;
  }
  // With rows 1 to 8 allowed, a page of 3 down from 7 gives 10 and ends at 8. The upper bound is
  // raised to first when everything fits, so clamp gets a valid range.
  pos = std::clamp(pos, first, std::max(first, last));
  if (vertical)
    MoveTopLeft(topLeft_.X, pos);
  else
    MoveTopLeft(pos, topLeft_.Y);
}

void TCustomGrid::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  RunGuarded([this] {
    // A larger viewport brings the furthest position closer. Without this step a grid scrolled to
    // its end would show blank space after the last line when it grows.
    const TGridCoord max = MaxTopLeft();
    if (topLeft_.X > max.X || topLeft_.Y > max.Y)
      MoveTopLeft(std::min(topLeft_.X, max.X), std::min(topLeft_.Y, max.Y));
    // Needed even if the grid did not scroll, because the page size and the range depend on the
    // viewport size.
    UpdateScrollBars();
    if (editorMode_ && inplaceEdit_ && !inplaceEdit_->isHidden()) UpdateEdit();
  });
}

// ---- painting ----

void TCustomGrid::InvalidateGrid() {
  // While UpdateLock is set, repaint requests are dropped and not remembered, so whoever clears it
  // has to ask for the repaint.
  if (UpdateLock == 0) viewport()->update();
}

void TCustomGrid::InvalidateCell(int ACol, int ARow) {
  if (UpdateLock) return;
  const QRect r = CellRect(ACol, ARow);
  // Widened by the line width, because the lines to the right and below lie outside the cell's
  // rectangle.
  if (!r.isEmpty()) viewport()->update(r.adjusted(0, 0, gridLineWidth_, gridLineWidth_));
}

void TCustomGrid::InvalidateCol(int ACol) {
  if (UpdateLock) return;
  const int x = ColumnLeft(ACol);
  if (x >= 0)
    viewport()->update(QRect(x, 0, ColWidths(ACol) + gridLineWidth_, viewport()->height()));
}

void TCustomGrid::InvalidateRow(int ARow) {
  if (UpdateLock) return;
  const int y = RowTop(ARow);
  if (y >= 0)
    viewport()->update(QRect(0, y, viewport()->width(), RowHeights(ARow) + gridLineWidth_));
}

void TCustomGrid::DrawEdgeRaised(const QRect& r) {
  // There is a canvas only while paintEvent is drawing the cells and lines; outside a paint this
  // does nothing.
  if (!canvas_) return;
  CellDrawnOver();
  QPainter& p = *canvas_;
  const QPalette pal = palette();
  // The pen must survive, because DrawCell runs after this and expects the text colour that
  // paintEvent has set.
  p.save();
  p.setPen(pal.color(QPalette::Light));
  p.drawLine(r.topLeft(), QPoint(r.right(), r.top()));
  p.drawLine(r.topLeft(), QPoint(r.left(), r.bottom()));
  p.setPen(pal.color(QPalette::Mid));
  p.drawLine(QPoint(r.left(), r.bottom()), r.bottomRight());
  p.drawLine(QPoint(r.right(), r.top()), r.bottomRight());
  p.restore();
}

void TCustomGrid::DrawCell(int ACol, int ARow, const QRect& ARect, TGridDrawState AState) {
  if (OnDrawCell) OnDrawCell(this, ACol, ARow, ARect, AState);
}

void TCustomGrid::FillCell(const QRect& Rect, const QColor& Color) {
  if (!canvas_) return;
  // Skips a fill that would change nothing. cellFill_ holds the single colour covering the cell,
  // or an invalid one if there is more than one. It starts as the grid's background, so an
  // ordinary cell in that colour is not filled twice.
  if (Color.isValid() && Color == cellFill_ && cellRect_.contains(Rect)) return;
  canvas_->fillRect(Rect, Color);
  // A part of the cell filled, or a colour that lets the one below show through: the cell shows
  // more than one colour now.
  cellFill_ = Rect.contains(cellRect_) && Color.alpha() == 255 ? Color : QColor();
}

void TCustomGrid::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  p.setClipRect(e->rect());
  const QColor background = ToQColor(color_);
  p.fillRect(viewport()->rect(), background);
  const int width = viewport()->width(), height = viewport()->height();

  // The columns and rows on the screen with their left and top edges.
  std::vector<std::pair<int, int>> cols, rows;
  // Both passes share x, so scrollable columns continue right after the fixed ones. A column that
  // starts inside the viewport is taken even if it is cut off.
  int x = 0;
  for (int c = 0; c < fixedCols_ && x < width; ++c) {
    cols.emplace_back(c, x);
    x += std::max(0, ColWidths(c)) + LineAfterCol(c);
  }
  for (int c = topLeft_.X; c < colCount_ && x < width; ++c) {
    cols.emplace_back(c, x);
    x += std::max(0, ColWidths(c)) + LineAfterCol(c);
  }
  int y = 0;
  for (int r = 0; r < fixedRows_ && y < height; ++r) {
    rows.emplace_back(r, y);
    y += std::max(0, RowHeights(r)) + LineAfterRow(r);
  }
  for (int r = topLeft_.Y; r < rowCount_ && y < height; ++r) {
    rows.emplace_back(r, y);
    y += std::max(0, RowHeights(r)) + LineAfterRow(r);
  }

  const bool focused = IsActiveControl();
  const TGridRect sel = Selection();
  const QPalette pal = palette();
  // Points to the local painter, so it has to be cleared on both ways out, normal end and
  // exception, before the painter is destroyed.
  canvas_ = &p;
  try {
    for (const auto& [r, top] : rows) {
      for (const auto& [c, left] : cols) {
        const QRect rect = CellRectAt(left, top, c, r);
        if (rect.isEmpty() || !rect.intersects(e->rect())) continue;
        TGridDrawState state;
        const bool fixed = c < fixedCols_ || r < fixedRows_;
        if (fixed) state += gdFixed;
        if (!fixed && sel.Contains(c, r)) state += gdSelected;
        if (!fixed && focused && c == current_.X && r == current_.Y) state += gdFocused;
        // Saved and restored around each cell, so a pen, font or clip changed by a draw handler
        // does not carry over to the next one.
        p.save();
        p.setClipRect(rect.intersected(e->rect()));
        QColor brush = ToQColor(fixed ? fixedColor_ : color_);
        QColor pen = pal.color(QPalette::WindowText);
        // The focused cell keeps its normal colours inside a selection unless goDrawFocusSelected
        // asks otherwise; with row selection the whole row is highlighted, the focused cell
        // included.
        if (state.Contains(gdSelected) &&
            (!state.Contains(gdFocused) || options_.Contains(goDrawFocusSelected) ||
             options_.Contains(goRowSelect))) {
          brush = pal.color(QPalette::Highlight);
          pen = pal.color(QPalette::HighlightedText);
        }
        p.setBrush(brush);
        p.setPen(pen);
        p.setFont(font());
        // The cell shows the grid's background so far: what is drawn in it fills it only with
        // another colour.
        cellRect_ = rect;
        cellFill_ = background;
        if (defaultDrawing_) {
          FillCell(rect, brush);
          if (fixed && options_.Contains(goFixedVertLine) && options_.Contains(goFixedHorzLine))
            DrawEdgeRaised(rect);
        }
        // Comes after the default background and edge, so the handler draws on top of them. With
        // default drawing off, the handler finds only the grid's background.
        DrawCell(c, r, rect, state);
        // No focus frame is drawn for row selection or while the editor is showing.
        if (defaultDrawing_ && state.Contains(gdFocused) && !options_.Contains(goRowSelect) &&
            !(inplaceEdit_ && !inplaceEdit_->isHidden())) {
          QStyleOptionFocusRect o;
          o.rect = rect;
          o.palette = pal;
          o.backgroundColor = brush;
          style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
        }
        p.restore();
      }
    }
    cellRect_ = QRect();
    cellFill_ = QColor();
    // Lines come last, after the clip of the cells has been lifted, because they lie in the gaps
    // between the cells.
    PaintLines(p, cols, rows);
  } catch (...) {
    canvas_ = nullptr;
    cellRect_ = QRect();
    cellFill_ = QColor();
    // Shown once, after the paint: a message box inside a paint would paint the grid again
    // and fail again.
    if (!paintFailed_) {
      // Stays set until a paint succeeds, so a handler that fails on each repaint produces one
      // message, not one per paint.
      paintFailed_ = true;
      std::exception_ptr error = std::current_exception();
      // The exception is kept by pointer because it is no longer current when the timer fires. It
      // is thrown again there so that HandleCurrentException runs inside a handler. With the grid
      // as context, the call is dropped if the grid is deleted first.
      QTimer::singleShot(0, this, [error] {
        try {
          std::rethrow_exception(error);
        } catch (...) {
          HandleCurrentException();
        }
      });
    }
    return;
  }
  canvas_ = nullptr;
  paintFailed_ = false;
}

void TCustomGrid::PaintLines(QPainter& p, const std::vector<std::pair<int, int>>& cols,
                             const std::vector<std::pair<int, int>>& rows) {
  if (gridLineWidth_ <= 0 || cols.empty() || rows.empty()) return;
  const QColor fixedLine = palette().color(QPalette::Dark);
  const QColor line = palette().color(QPalette::Midlight).darker(115);
  // Lines stop at the end of the last column and row, so the empty area beyond the cells stays
  // plain.
  const int right =
      std::min(viewport()->width(), cols.back().second + std::max(0, ColWidths(cols.back().first)) +
                                        LineAfterCol(cols.back().first));
  const int bottom = std::min(viewport()->height(), rows.back().second +
                                                        std::max(0, RowHeights(rows.back().first)) +
                                                        LineAfterRow(rows.back().first));
  const int fixedBottom = std::min(bottom, FixedHeight());
  const int fixedRight = std::min(right, FixedWidth());
  for (const auto& [c, left] : cols) {
    const int w = ColWidths(c);
    // Without a gap there is nowhere to draw. The lines of the fixed area therefore need
    // goVertLine too, since only that option reserves the space.
    if (w <= 0 || !LineAfterCol(c)) continue;
    const QRect lineRect(left + w, 0, gridLineWidth_, 0);
    const bool fixedCol = c < fixedCols_;
    // Within fixed rows the fixed line style applies; below them the normal one.
    if (options_.Contains(goFixedVertLine))
      p.fillRect(QRect(lineRect.left(), 0, gridLineWidth_, fixedCol ? bottom : fixedBottom),
                 fixedLine);
    // Column lines change style at fixedBottom: a scrollable column gets the dark line down to
    // there and the lighter one below, while a fixed column has the dark one over the full height.
    if (!fixedCol && options_.Contains(goVertLine))
      p.fillRect(QRect(lineRect.left(), fixedBottom, gridLineWidth_, bottom - fixedBottom), line);
  }
  for (const auto& [r, top] : rows) {
    const int h = RowHeights(r);
    if (h <= 0 || !LineAfterRow(r)) continue;
    const bool fixedRow = r < fixedRows_;
    // The same split as for columns, turned round: a scrollable row has the dark line up to
    // fixedRight and the lighter one from there on.
    if (options_.Contains(goFixedHorzLine))
      p.fillRect(QRect(0, top + h, fixedRow ? right : fixedRight, gridLineWidth_), fixedLine);
    if (!fixedRow && options_.Contains(goHorzLine))
      p.fillRect(QRect(fixedRight, top + h, right - fixedRight, gridLineWidth_), line);
  }
}

// ---- editor hosting ----

TInplaceEdit* TCustomGrid::CreateEditor() {
  return new TInplaceEdit(this);
}

bool TCustomGrid::CanEditShow() {
  // editorMode_ alone does not show the editor. Editing must be allowed, rows must not be selected
  // as a whole, and the focus must be within the grid unless the editor is shown permanently.
  return options_.Contains(goEditing) && !options_.Contains(goRowSelect) && editorMode_ &&
         (options_.Contains(goAlwaysShowEditor) || IsActiveControl());
}

QString TCustomGrid::GetEditText(int ACol, int ARow) {
  QString value;
  if (OnGetEditText) OnGetEditText(this, ACol, ARow, value);
  return value;
}

void TCustomGrid::SetEditText(int ACol, int ARow, const QString& Value) {
  if (OnSetEditText) OnSetEditText(this, ACol, ARow, Value);
}

bool TCustomGrid::InplaceRowCol(int* ACol, int* ARow) const {
  *ACol = inplaceCol_;
  *ARow = inplaceRow_;
  // Both outputs are written even when the result is false; at least one of them is then negative
  // and must not be used as an index.
  return inplaceCol_ >= 0 && inplaceRow_ >= 0;
}

void TCustomGrid::UpdateText() {
  // Writes to the cell the editor was opened on, which may no longer be the current one. With no
  // such cell nothing is written.
  if (inplaceEdit_ && inplaceCol_ >= 0 && inplaceRow_ >= 0)
    SetEditText(inplaceCol_, inplaceRow_, inplaceEdit_->text());
}

void TCustomGrid::UpdateEdit() {
  // Brings the editor in line with the grid and can be called repeatedly. If the visible editor is
  // already on the current cell it is only placed again, so the user's text and selection survive;
  // otherwise the old text is handed over first and the new cell is loaded.
  if (!CanEditShow()) {
    HideEdit();
    return;
  }
  auto updateEditor = [this] {
    // From here on the editor belongs to the new cell, so text handed over later goes there.
    inplaceCol_ = current_.X;
    inplaceRow_ = current_.Y;
    inplaceEdit_->UpdateContents();
    // A negative limit marks a cell whose text may be viewed but not changed.
    canEditModify_ = inplaceEdit_->EditLimit() >= 0;
    inplaceEdit_->selectAll();
  };
  if (!inplaceEdit_) {
    inplaceEdit_ = CreateEditor();
    updateEditor();
  } else if (current_.X != inplaceCol_ || current_.Y != inplaceRow_ || inplaceEdit_->isHidden()) {
    HideEdit();
    updateEditor();
  }
  // Asked again because hiding and loading the editor call handlers, which may have changed the
  // options, the mode or the focus.
  if (CanEditShow()) {
    const QRect r = CellRect(current_.X, current_.Y);
    if (r.isEmpty()) {
      // The current cell is off the screen, so it is scrolled into view first and its rectangle
      // worked out afresh.
      ClampInView(current_.X, current_.Y);
      inplaceEdit_->Move(CellRect(current_.X, current_.Y));
    } else {
      inplaceEdit_->Move(r);
    }
  }
}

void TCustomGrid::HideEditWidget() {
  // Hiding the focused editor would hand the focus to the next control of the window, and the
  // grid's exit would then commit or cancel what the editor was showing: the focus stays in the
  // grid instead, so that a data change under an open editor keeps the user where they are.
  QWidget* focus = QApplication::focusWidget();
  if (focus && (focus == inplaceEdit_ || inplaceEdit_->isAncestorOf(focus))) setFocus();
  inplaceEdit_->hide();
}

void TCustomGrid::HideEdit() {
  if (!inplaceEdit_) return;
  try {
    // The text is handed over while the coordinates are still known. An editor already hidden is
    // skipped, so its text is not written again.
    if (!inplaceEdit_->isHidden()) UpdateText();
  } catch (...) {
    // If the handler rejects the text by throwing, the editor is still closed before the error
    // goes on. Left open, it would hand over the same text at the next attempt and fail again.
    inplaceCol_ = inplaceRow_ = -1;
    HideEditWidget();
    throw;
  }
  // Cleared before the widget is hidden: hiding can move the focus, and a callback that reaches
  // UpdateText then finds no cell and writes nothing.
  inplaceCol_ = inplaceRow_ = -1;
  HideEditWidget();
  InvalidateCell(current_.X, current_.Y);
}

void TCustomGrid::ShowEditor() {
  // Sets only the mode; UpdateEdit decides whether the editor can appear now. If the grid lacks
  // the focus, the mode stays on and DoEnter shows the editor later.
  editorMode_ = true;
  UpdateEdit();
}

void TCustomGrid::HideEditor() {
  editorMode_ = false;
  HideEdit();
}

void TCustomGrid::SetEditorMode(bool value) {
  if (!value) {
    HideEditor();
  } else {
    ShowEditor();
    // UpdateEdit selects the whole text of a newly loaded cell. Switching the mode on through this
    // setter drops that selection, while ShowEditor keeps it.
    if (inplaceEdit_ && !inplaceEdit_->isHidden()) inplaceEdit_->Deselect();
  }
}

void TCustomGrid::InvalidateEditor() {
  // Discards what was typed: with the coordinates cleared and the editor hidden first, the
  // UpdateEdit below hands nothing over and loads the cell's text afresh.
  inplaceCol_ = inplaceRow_ = -1;
  if (inplaceEdit_ && !inplaceEdit_->isHidden()) {
    // Remembered because HideEditWidget takes the focus into the grid; it is given back only if
    // the editor is shown again.
    const bool hadFocus = inplaceEdit_->hasFocus();
    HideEditWidget();
    UpdateEdit();
    if (hadFocus && !inplaceEdit_->isHidden()) inplaceEdit_->setFocus();
  } else if (editorMode_) {
    UpdateEdit();
  }
}

// ---- focus ----

bool TCustomGrid::Owns(QWidget* w) const {
  // Walks up the parents, so the grid itself, its viewport, the editor and anything inside them
  // all count as the grid.
  for (; w; w = w->parentWidget())
    if (w == this) return true;
  return false;
}

bool TCustomGrid::IsActiveControl() const {
  QWidget* f = QApplication::focusWidget();
  return f && Owns(f) && f->isVisible();
}

void TCustomGrid::FocusChanged(QWidget* old, QWidget* now) {
  const bool before = old && Owns(old);
  const bool after = now && Owns(now);
  // Both ends inside the grid means a move between the grid and its editor, which raises neither
  // OnEnter nor OnExit. With both ends outside, the change does not concern this grid.
  if (before == after) {
    if (after) InvalidateGrid();
    return;
  }
  RunGuarded([&] {
    if (after)
      DoEnter();
    else
      DoExit();
  });
  // The focused cell and its frame are drawn differently with and without the focus, so entering
  // and leaving both need a repaint.
  InvalidateGrid();
}

void TCustomGrid::DoEnter() {
  // An editor held back for lack of focus can appear now, because CanEditShow finds the focus
  // within the grid.
  if (editorMode_) UpdateEdit();
  // Passed on only if the grid itself received the focus; if a child already has it, it stays
  // there.
  if (inplaceEdit_ && !inplaceEdit_->isHidden() && hasFocus()) inplaceEdit_->setFocus();
  if (OnEnter) OnEnter(this);
}

void TCustomGrid::DoExit() {
  if (OnExit) OnExit(this);
}
