#pragma once

#include "platform/grids/grids.h"

#include <QString>
#include <QStringList>

#include <vector>

// A grid that holds a text and a caller's pointer in every cell. The editor edits the cell
// texts; every change of the editor's text is stored in the cell at once (then OnSetEditText).
class TStringGrid : public TCustomGrid {
  Q_OBJECT
 public:
  explicit TStringGrid(QWidget* parent = nullptr);

  // A cell outside the grid reads empty; writing one raises.
  QString Cells(int ACol, int ARow) const;
  void SetCells(int ACol, int ARow, const QString& Value);
  // The caller's pointer of a cell; not owned.
  void* Objects(int ACol, int ARow) const;
  void SetObjects(int ACol, int ARow, void* Value);
  // The texts of one row or column (as many as there are columns or rows).
  QStringList Rows(int ARow) const;
  void SetRows(int ARow, const QStringList& Value);
  QStringList Cols(int ACol) const;
  void SetCols(int ACol, const QStringList& Value);

  QString GetEditText(int ACol, int ARow) override;
  void SetEditText(int ACol, int ARow, const QString& Value) override;

 protected:
  void DrawCell(int ACol, int ARow, const QRect& ARect, TGridDrawState AState) override;
  void SizeChanged(int OldColCount, int OldRowCount) override;
  void ColumnMoved(int FromIndex, int ToIndex) override;
  void RowMoved(int FromIndex, int ToIndex) override;
  // Draws a text the way the grid writes its cells: 2 pixels from the left and top, one line,
  // clipped to the cell.
  void DrawCellText(const QRect& ARect, const QString& Text);

 private:
  struct Cell {
    QString text;
    void* object = nullptr;
  };
  void CheckCell(int ACol, int ARow) const;
  void CellChanged(int ACol, int ARow);

  std::vector<std::vector<Cell>> cells_;  // by row, then column
  int editUpdate_ = 0;
};
