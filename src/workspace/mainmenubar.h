#pragma once

#include <QColor>
#include <QMenuBar>

namespace workspace {

// The main window's menu bar, painted to match the tool bars: the bar and every top-level item
// that is neither hot nor open on the bar colour; a hot or open item on the highlight colour with
// the highlight-text colour. The menus that drop from it are drawn by the style unchanged, and so
// are the buttons of a maximized document window at the bar's end.
class TMainMenuBar : public QMenuBar {
  Q_OBJECT

 public:
  TMainMenuBar(const QColor& BarColor, QWidget* parent = nullptr);

  QColor BarColor() const { return barColor_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QColor barColor_;
};

}  // namespace workspace
using workspace::TMainMenuBar;
