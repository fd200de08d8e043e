#pragma once

// Names from a database that look like markup: a name whose image is a FIFO, and what a label or
// a tool tip shows of it. A widget that took the name for rich text would open the FIFO (and
// block on it, with no writer): a thread of the bait opens its writing end whenever a reader
// waits, counts that reader and lets it go at once, so that the test sees the open and never
// hangs.

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

class QLabel;
class QWidget;

namespace tvxtest {

class TMarkupBait {
 public:
  TMarkupBait();
  ~TMarkupBait();
  TMarkupBait(const TMarkupBait&) = delete;
  TMarkupBait& operator=(const TMarkupBait&) = delete;

  // The FIFO, and a name that asks for it as an image: "<img src=<fifo>>", short enough for a
  // name of the server (63 bytes).
  QString Fifo() const { return fifo_; }
  QString Name() const { return QStringLiteral("<img src=") + fifo_ + u'>'; }
  // How many times the FIFO was opened for reading so far.
  int Opens() const { return opens_.load(); }

 private:
  QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/tb-XXXXXX")};
  QString fifo_;
  std::atomic<bool> stop_{false};
  std::atomic<int> opens_{0};
  std::thread watcher_;
};

// What Label shows, as the accessibility of Qt reads it to a user (the plain text of rich text),
// after it was laid out and painted.
QString ShownText(QLabel* Label);

// What the tool tip of Widget shows when it comes up over it (laid out and painted), and the
// tool tip hidden again; empty when no tool tip came up.
QString ShownToolTip(QWidget* Widget);

}  // namespace tvxtest
