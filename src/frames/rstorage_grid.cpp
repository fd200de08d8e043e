/*
 * Shifts row numbers by one between callers, who count the title as row 0, and the table widget,
 * whose rows hold data only and start at 0. A row's text and marker share the item in column 0, so
 * the marker moves with its row when others are inserted or removed. Editing goes through the
 * delegate: it asks the owner for the list, writes a changed text to the model, then notifies the
 * owner.
 */
#include "frames/rstorage_grid.h"

#include "platform/ui/application.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Keeps the marker apart from the text that the cell shows and edits.
constexpr int kMarkerRole = Qt::UserRole + 1;

// Edits a cell in an editable drop-down list filled by the grid's owner.
class TPickListDelegate : public QStyledItemDelegate {
 public:
  explicit TPickListDelegate(TPartitionGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    QStringList items;
    // Model row 0 is row 1 to the owner; with no handler the list stays empty and only typing
    // remains.
    if (grid_->OnGetPickListItems)
      RunGuarded([&] { grid_->OnGetPickListItems(index.column(), index.row() + 1, items); });
    combo->addItems(items);
    return combo;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    const QString text = static_cast<QComboBox*>(editor)->currentText();
    // Closing the editor on an unchanged text neither writes nor notifies.
    if (text == index.data(Qt::EditRole).toString()) return;
    model->setData(index, text, Qt::EditRole);
    if (grid_->OnSetEditText) RunGuarded([this] { grid_->OnSetEditText(); });
  }

 private:
  TPartitionGrid* grid_;
};

}  // namespace

TPartitionGrid::TPartitionGrid(QWidget* parent) : QTableWidget(1, 1, parent) {
  verticalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  setItemDelegate(new TPickListDelegate(this));
}

void TPartitionGrid::SetRowCount(int Value) {
  // 5 gives four data rows; 0, 1 and 2 all give one.
  setRowCount(std::max(2, Value) - 1);
}

int TPartitionGrid::Row() const {
  // Without a current cell currentRow() is -1, which reads as row 1.
  return std::max(0, currentRow()) + 1;
}

void TPartitionGrid::SetRow(int Value) {
  setCurrentCell(std::clamp(Value, 1, rowCount()) - 1, 0);
}

QString TPartitionGrid::Cells(int ACol, int ARow) const {
  if (ARow == 0) {
    const QTableWidgetItem* title = horizontalHeaderItem(ACol);
    return title ? title->text() : QString();
  }
  const QTableWidgetItem* cell = item(ARow - 1, ACol);
  return cell ? cell->text() : QString();
}

void TPartitionGrid::SetCells(int ACol, int ARow, const QString& Value) {
  if (ARow < 1 || ARow > rowCount()) return;
  QTableWidgetItem* cell = item(ARow - 1, ACol);
  if (!cell) setItem(ARow - 1, ACol, cell = new QTableWidgetItem);
  cell->setText(Value);
}

int TPartitionGrid::Objects(int ARow) const {
  const QTableWidgetItem* cell = ARow >= 1 ? item(ARow - 1, 0) : nullptr;
  return cell ? cell->data(kMarkerRole).toInt() : 0;
}

void TPartitionGrid::SetObjects(int ARow, int Value) {
  if (ARow < 1 || ARow > rowCount()) return;
  QTableWidgetItem* cell = item(ARow - 1, 0);
  if (!cell) setItem(ARow - 1, 0, cell = new QTableWidgetItem);
  cell->setData(kMarkerRole, Value);
}

void TPartitionGrid::Clear() {
  // Deletes the items and their markers with them; setRowCount(1) alone would leave the first
  // row's.
  clearContents();
  setRowCount(1);
  setCurrentCell(0, 0);
}

void TPartitionGrid::AppendRow() {
  insertRow(rowCount());
}

void TPartitionGrid::DeleteRow(int ARow) {
  if (ARow >= 1 && ARow <= rowCount()) removeRow(ARow - 1);
}

void TPartitionGrid::Save() {
  saved_.clear();
  for (int row = 1; row <= rowCount(); ++row) saved_ << Cells(0, row);
}

QString TPartitionGrid::SaveCells(int ACol, int ARow) const {
  // Row 1 stands at index 0; value() gives an empty string past the end, so a row appended after
  // Save compares as empty.
  return ACol == 0 ? saved_.value(ARow - 1) : QString();
}
