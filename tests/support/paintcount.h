#pragma once

// The paints of the widgets a test watches, and the regions they painted: what was drawn again,
// as against what merely stayed on the screen.

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <map>

namespace tvxtest {

class TPaintCount : public QObject {
 public:
  void Watch(QWidget* widget) { widget->installEventFilter(this); }
  int Of(const QObject* widget) const {
    const auto it = paints_.find(widget);
    return it == paints_.end() ? 0 : it->second;
  }
  QRegion Painted(const QObject* widget) const {
    const auto it = painted_.find(widget);
    return it == painted_.end() ? QRegion() : it->second;
  }
  void Clear() {
    paints_.clear();
    painted_.clear();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints_[watched];
      painted_[watched] += static_cast<QPaintEvent*>(event)->region();
    }
    return false;
  }

 private:
  std::map<const QObject*, int> paints_;
  std::map<const QObject*, QRegion> painted_;
};

}  // namespace tvxtest
