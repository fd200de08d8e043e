#pragma once

#include <QObject>
#include <QSize>

#include <array>

class QTabWidget;

// A tab widget places its tab bar and its pages anew, and repaints itself whole, on every layout
// request that reaches it; and one reaches it whenever a layout changes anywhere on its current
// page (a note shown under a result grid moves the grid's edge), since every layout tells its
// widget's parent that its size may have changed. On a tab widget of large pages that is the
// whole page painted again, every widget of it, when only a few of them changed. Installed on a
// tab widget, this passes such a request over when nothing that the tab widget places its tab
// bar and pages by has changed since it last placed them: the page's own layout has placed its
// widgets already, and those that changed are painted anew by themselves.
class TTabRelayoutFilter : public QObject {
 public:
  // Owned by Tabs.
  static void Install(QTabWidget* Tabs);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // What the tab widget places its tab bar and its pages by.
  struct TPlacing {
    QSize size, bar;
    bool barShown = false;
    int count = 0, position = 0, shape = 0;
    bool documentMode = false;
    const QObject* style = nullptr;
    std::array<QSize, 2> corners{};
    std::array<bool, 2> cornersShown{};
    bool operator==(const TPlacing& Other) const;
  };

  explicit TTabRelayoutFilter(QTabWidget* Tabs);
  TPlacing Placing() const;

  QTabWidget* tabs_;
  TPlacing placed_;
  bool known_ = false;
};
