#pragma once

// The column picker of the key and index editors: the table's columns on the left, the chosen
// columns in key order on the right, buttons between them. A double click or Enter on the left
// adds the selected columns and a double click or Delete on the right removes them, as the add
// and remove buttons do.

#include <QStringList>

#include <functional>

class QListWidget;
class QToolButton;
class QWidget;
class TqoListBox;

namespace tables {

struct TColumnPicker {
  TqoListBox* TableColumns = nullptr;  // "テーブルの列"
  TqoListBox* IndexColumns = nullptr;  // "インデックスの列"
  QToolButton* AddAll = nullptr;       // none without its handler
  QToolButton* Add = nullptr;
  QToolButton* Del = nullptr;
  QToolButton* DelAll = nullptr;  // none without its handler
};

// What the buttons run; the all-columns buttons are made only for a handler.
struct TColumnPickerHandlers {
  std::function<void()> Add;
  std::function<void()> Del;
  std::function<void()> AddAll = {};
  std::function<void()> DelAll = {};
};

}  // namespace tables
using tables::TColumnPicker;
using tables::TColumnPickerHandlers;

// The picker in a layout of its own on Parent; the lists are named lstTabCol and lstIdxCol, the
// buttons btnAddAll, btnAdd, btnDel and btnDelAll.
TColumnPicker CreateColumnPicker(QWidget* Parent, const TColumnPickerHandlers& Handlers);

// The texts of List's items in order.
QStringList ListItems(const QListWidget* List);
// Names not yet in To are added to it in order; true when one was.
bool AddColumns(const QStringList& Names, QListWidget* To);
// The selected items of From not yet in To are added to it in order; true when one was.
bool AddSelectedColumns(const QListWidget* From, QListWidget* To);
// The selected items of List are removed; true when one was.
bool RemoveSelectedColumns(QListWidget* List);
