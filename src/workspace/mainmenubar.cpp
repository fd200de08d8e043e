#include "workspace/mainmenubar.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

TMainMenuBar::TMainMenuBar(const QColor& BarColor, QWidget* parent)
    : QMenuBar(parent), barColor_(BarColor) {
  // The bar stays inside the window on every desktop, so that it is painted here.
  setNativeMenuBar(false);
}

void TMainMenuBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), barColor_);
  for (QAction* action : actions()) {
    if (!action->isVisible()) continue;
    const QRect r = actionGeometry(action);
    if (r.isEmpty()) continue;
    QStyleOptionMenuItem option;
    initStyleOption(&option, action);
    // Selected: under the mouse, chosen with the keyboard or open.
    const bool hot = option.state.testFlag(QStyle::State_Selected) && action->isEnabled();
    if (hot) p.fillRect(r, palette().color(QPalette::Highlight));
    const QPalette::ColorRole role = hot ? QPalette::HighlightedText : QPalette::ButtonText;
    style()->drawItemText(&p, r, Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine,
                          palette(), action->isEnabled(), option.text, role);
  }
}
