#pragma once

#include <QGuiApplication>

namespace workspace {

// Shows a cursor over the whole application for its lifetime; the one shown before comes back
// however the scope ends.
class TWaitCursor {
 public:
  explicit TWaitCursor(Qt::CursorShape shape = Qt::WaitCursor) {
    QGuiApplication::setOverrideCursor(shape);
  }
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace workspace
using workspace::TWaitCursor;
