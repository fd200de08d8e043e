#pragma once

// A selection model that counts what its commands cost: each command meets the ranges the model
// holds (it copies and compares them all) and its own. Tests bound a selection loop's work with
// it at n and 10n rows instead of timing it.

#include <QItemSelectionModel>
#include <QString>

namespace tvxtest {

class TCountingSelection : public QItemSelectionModel {
 public:
  using QItemSelectionModel::QItemSelectionModel;
  using QItemSelectionModel::select;
  void select(const QItemSelection& ranges, SelectionFlags command) override {
    work += selection().size() + ranges.size();
    QItemSelectionModel::select(ranges, command);
  }
  qint64 work = 0;
};

// Counts the selection work of a connection window's object list: its selection model replaced
// by a counting one that tells the window of each change, as the list's own model does.
template <class Form>
TCountingSelection* CountSelectionOf(Form* form) {
  auto* list = form->lstObject;
  auto* counting = new TCountingSelection(list->model(), list);
  list->setSelectionModel(counting);
  QObject::connect(counting, &QItemSelectionModel::selectionChanged, form,
                   [form] { form->lstObjectChange(); });
  return counting;
}

// Selects n rows of List, every other one of its rows captioned w1, w3, w5, ...: rows picked
// among others, so that each pick is a range of its own. Returns how many it picked.
template <class List>
int PickEveryOtherW(List* list, int n) {
  list->clearSelection();
  int picked = 0;
  for (int i = 0; i < list->ItemCount() && picked < n; ++i) {
    const QString caption = list->Item(i)->Caption();
    if (caption.startsWith('w') && caption.mid(1).toInt() % 2 == 1) {
      list->Item(i)->SetSelected(true);
      ++picked;
    }
  }
  return picked;
}

}  // namespace tvxtest
