#pragma once

// The wait cursor over the whole program while an operation of the user-interface thread runs,
// restored however the operation ends. A job that can give the thread back shows none: its
// windows show its wait once it lasts (platform/ui/escape.h), and the other windows stay usable,
// which the program's cursor must not deny. Nothing without a GUI application.

#include <Qt>

class TBusyCursor {
 public:
  explicit TBusyCursor(Qt::CursorShape Shape = Qt::WaitCursor);
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  bool set_;
};
