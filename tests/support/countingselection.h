#pragma once

// A selection model that counts what its commands cost: each command meets the ranges the model
// holds (it copies and compares them all) and its own. Tests bound a selection loop's work with
// it at n and 10n rows instead of timing it.

#include <QItemSelectionModel>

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

}  // namespace tvxtest
