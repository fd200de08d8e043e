#pragma once

// A selection model that counts what its commands cost: each command meets the ranges the model
// holds (it copies and compares them all) and its own; and what the view's paints cost: every
// cell painted asks the model whether it is selected, which walks the ranges it holds. Tests
// bound a selection loop's work with it at n and 10n rows instead of timing it, with the view
// shown and painting as the loop goes.

#include <QAbstractItemView>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QPaintEvent>
#include <QString>

#include <algorithm>

namespace tvxtest {

class TCountingSelection : public QItemSelectionModel {
 public:
  using QItemSelectionModel::QItemSelectionModel;
  using QItemSelectionModel::select;
  void select(const QItemSelection& ranges, SelectionFlags command) override {
    work += selection().size() + ranges.size();
    QItemSelectionModel::select(ranges, command);
  }
  // Counts the paints of View's rows from now on while a command runs, each at the ranges held
  // times the rows it paints.
  void CountPaintsOf(QAbstractItemView* View) {
    view_ = View;
    View->viewport()->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only the paints while a command runs (its wait cursor up): a paint of the user's own
    // selection walks its ranges too, but as often as the window is painted, not once a row.
    const QCursor* cursor = QGuiApplication::overrideCursor();
    if (view_ && watched == view_->viewport() && event->type() == QEvent::Paint && cursor &&
        cursor->shape() == Qt::WaitCursor) {
      const QRect area = static_cast<QPaintEvent*>(event)->rect();
      const int rowHeight = std::max(1, view_->sizeHintForRow(0));
      const qint64 rows = area.height() / rowHeight + 1;
      ++paints;
      work += qint64(selection().size()) * rows;
    }
    return QItemSelectionModel::eventFilter(watched, event);
  }
  qint64 work = 0;
  qint64 paints = 0;  // paints of the rows seen, to show the view was painting meanwhile

 private:
  QAbstractItemView* view_ = nullptr;
};

// Counts the selection work of a connection window's object list: its selection model replaced
// by a counting one that tells the window of each change, as the list's own model does.
template <class Form>
TCountingSelection* CountSelectionOf(Form* form) {
  auto* list = form->lstObject;
  auto* counting = new TCountingSelection(list->model(), list);
  list->setSelectionModel(counting);
  counting->CountPaintsOf(list);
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
