#pragma once

// The parent-table list of the storage page: a one-column grid kept in the manner of the
// program's string grids. Row 0 is the title row, data rows count from 1, every data row carries
// a marker, and the grid remembers its texts (Save) to tell which cells changed. A data cell
// picks its text from a list the page fills when the cell is edited, or takes free text.

#include <QStringList>
#include <QTableWidget>

#include <functional>

class TPartitionGrid : public QTableWidget {
  Q_OBJECT

 public:
  explicit TPartitionGrid(QWidget* parent = nullptr);

  // Rows with the title row: 1 + the data rows; never below 2 (one data row).
  int RowCount() const { return rowCount() + 1; }
  void SetRowCount(int Value);
  // The current data row (1 ...).
  int Row() const;
  void SetRow(int Value);

  // Column 0 only; row 0 is the title.
  QString Cells(int ACol, int ARow) const;
  void SetCells(int ACol, int ARow, const QString& Value);
  // The marker of a data row; 0 for a row never given one.
  int Objects(int ARow) const;
  void SetObjects(int ARow, int Value);

  // Every data cell empty, their markers 0, one data row left, the first one current.
  void Clear();
  // Appends an empty row with marker 0.
  void AppendRow();
  void DeleteRow(int ARow);

  // Remembers the texts of the rows; SaveCells gives a remembered text (empty beyond them).
  void Save();
  QString SaveCells(int ACol, int ARow) const;

  // Fills the pick list of a cell that is about to be edited.
  std::function<void(int ACol, int ARow, QStringList& Items)> OnGetPickListItems;
  // A cell's text was changed by the user.
  std::function<void()> OnSetEditText;

 private:
  QStringList saved_;
};
