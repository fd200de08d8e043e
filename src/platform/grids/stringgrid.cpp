/*
 * Keeps a text and a caller's pointer for each grid cell and holds that table in step with the
 * base grid as it is resized and its columns and rows are moved. Program writes go through
 * CellChanged, which repaints the cell and refreshes an editor open on it. Editor writes take the
 * same path, but SetEditText raises editUpdate_ meanwhile so that the editor is not reset by its
 * own typing.
 */
#include "platform/grids/stringgrid.h"

#include "platform/exceptions.h"

#include <QPainter>

#include <algorithm>

TStringGrid::TStringGrid(QWidget* parent) : TCustomGrid(parent) {
  // While the base constructor runs, virtual calls cannot reach this class's override, so the
  // table is sized here.
  SizeChanged(0, 0);
}

void TStringGrid::SizeChanged(int OldColCount, int OldRowCount) {
  // Shrinking drops the cells beyond the new size for good; growing again brings empty texts and
  // null pointers, not the old contents.
  cells_.resize(size_t(RowCount()));
  for (auto& row : cells_) row.resize(size_t(ColCount()));
}

void TStringGrid::CheckCell(int ACol, int ARow) const {
  if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount())
    throw Exception("グリッドのインデックスが範囲外です");
}

QString TStringGrid::Cells(int ACol, int ARow) const {
  if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount()) return {};
  return cells_[size_t(ARow)][size_t(ACol)].text;
}

void TStringGrid::SetCells(int ACol, int ARow, const QString& Value) {
  CheckCell(ACol, ARow);
  cells_[size_t(ARow)][size_t(ACol)].text = Value;
  CellChanged(ACol, ARow);
}

void* TStringGrid::Objects(int ACol, int ARow) const {
  if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount()) return nullptr;
  return cells_[size_t(ARow)][size_t(ACol)].object;
}

void TStringGrid::SetObjects(int ACol, int ARow, void* Value) {
  CheckCell(ACol, ARow);
  cells_[size_t(ARow)][size_t(ACol)].object = Value;
}

QStringList TStringGrid::Rows(int ARow) const {
  QStringList list;
  // A row outside the grid gives a list of ColCount() empty texts, because Cells reads empty
  // there.
  for (int c = 0; c < ColCount(); ++c) list.append(Cells(c, ARow));
  return list;
}

void TStringGrid::SetRows(int ARow, const QStringList& Value) {
  CheckCell(0, ARow);
  for (int c = 0; c < ColCount(); ++c) {
    // Past the end of Value, value(c) gives an empty text, so a short list clears the remaining
    // cells and surplus entries are ignored. The cells' pointers stay.
    cells_[size_t(ARow)][size_t(c)].text = Value.value(c);
    CellChanged(c, ARow);
  }
}

QStringList TStringGrid::Cols(int ACol) const {
  QStringList list;
  for (int r = 0; r < RowCount(); ++r) list.append(Cells(ACol, r));
  return list;
}

void TStringGrid::SetCols(int ACol, const QStringList& Value) {
  CheckCell(ACol, 0);
  for (int r = 0; r < RowCount(); ++r) {
    cells_[size_t(r)][size_t(ACol)].text = Value.value(r);
    CellChanged(ACol, r);
  }
}

// A text the program writes into the cell under the open editor shows in the editor at once,
// so the editor never writes an old text back.
void TStringGrid::CellChanged(int ACol, int ARow) {
  InvalidateCell(ACol, ARow);
  TInplaceEdit* edit = InplaceEditor();
  int col, row;
  // A non-zero editUpdate_ means the text came from the editor itself. col and row start
  // uninitialised and are compared only after InplaceRowCol has returned true.
  if (editUpdate_ == 0 && edit && !edit->isHidden() && InplaceRowCol(&col, &row) && col == ACol &&
      row == ARow && edit->text() != Cells(ACol, ARow))
    InvalidateEditor();
}

QString TStringGrid::GetEditText(int ACol, int ARow) {
  QString value = Cells(ACol, ARow);
  if (OnGetEditText) OnGetEditText(this, ACol, ARow, value);
  return value;
}

void TStringGrid::SetEditText(int ACol, int ARow, const QString& Value) {
  // The counter must come down on both ways out: if SetCells throws and it stayed raised, later
  // program writes would no longer reach an open editor.
  ++editUpdate_;
  try {
    if (Value != Cells(ACol, ARow)) SetCells(ACol, ARow, Value);
  } catch (...) {
    --editUpdate_;
    throw;
  }
  --editUpdate_;
  TCustomGrid::SetEditText(ACol, ARow, Value);
}

void TStringGrid::DrawCellText(const QRect& ARect, const QString& Text) {
  QPainter* p = Canvas();
  if (!p || Text.isEmpty()) return;
  p->save();
  // Intersecting keeps a clip already set on the painter, so the text cannot spill outside that
  // one either.
  p->setClipRect(ARect, Qt::IntersectClip);
  const QRect r = ARect.adjusted(2, 2, 0, 0);
  QString line = Text;
  line.replace(QChar('\t'), QChar(' '));
  p->drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line);
  p->restore();
  CellDrawnOver();
}

void TStringGrid::DrawCell(int ACol, int ARow, const QRect& ARect, TGridDrawState AState) {
  if (DefaultDrawing()) DrawCellText(ARect, Cells(ACol, ARow));
  TCustomGrid::DrawCell(ACol, ARow, ARect, AState);
}

void TStringGrid::ColumnMoved(int FromIndex, int ToIndex) {
  for (auto& row : cells_) {
    // ToIndex counts positions after the removal: moving 1 to 3 turns A B C D into A C D B. Text
    // and pointer travel together.
    Cell c = std::move(row[size_t(FromIndex)]);
    row.erase(row.begin() + FromIndex);
    row.insert(row.begin() + ToIndex, std::move(c));
  }
  TCustomGrid::ColumnMoved(FromIndex, ToIndex);
}

void TStringGrid::RowMoved(int FromIndex, int ToIndex) {
  auto row = std::move(cells_[size_t(FromIndex)]);
  cells_.erase(cells_.begin() + FromIndex);
  cells_.insert(cells_.begin() + ToIndex, std::move(row));
  TCustomGrid::RowMoved(FromIndex, ToIndex);
}
