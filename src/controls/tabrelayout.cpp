#include "controls/tabrelayout.h"

#include <QEvent>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

bool TTabRelayoutFilter::TPlacing::operator==(const TPlacing& Other) const {
  return size == Other.size && bar == Other.bar && barShown == Other.barShown &&
         count == Other.count && position == Other.position && shape == Other.shape &&
         documentMode == Other.documentMode && style == Other.style && corners == Other.corners &&
         cornersShown == Other.cornersShown;
}

void TTabRelayoutFilter::Install(QTabWidget* Tabs) {
  Tabs->installEventFilter(new TTabRelayoutFilter(Tabs));
}

TTabRelayoutFilter::TTabRelayoutFilter(QTabWidget* Tabs) : QObject(Tabs), tabs_(Tabs) {}

TTabRelayoutFilter::TPlacing TTabRelayoutFilter::Placing() const {
  TPlacing p;
  p.size = tabs_->size();
  const QTabBar* bar = tabs_->tabBar();
  p.barShown = bar->isVisibleTo(tabs_);
  p.bar = bar->sizeHint();
  p.count = tabs_->count();
  p.position = int(tabs_->tabPosition());
  p.shape = int(tabs_->tabShape());
  p.documentMode = tabs_->documentMode();
  p.style = tabs_->style();
  const Qt::Corner corners[] = {Qt::TopLeftCorner, Qt::TopRightCorner};
  for (size_t i = 0; i < 2; ++i) {
    const QWidget* corner = tabs_->cornerWidget(corners[i]);
    p.cornersShown[i] = corner && corner->isVisibleTo(tabs_);
    p.corners[i] = p.cornersShown[i] ? corner->sizeHint() : QSize();
  }
  return p;
}

bool TTabRelayoutFilter::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != tabs_) return false;
  switch (Event->type()) {
    case QEvent::LayoutRequest: {
      const TPlacing now = Placing();
      if (known_ && now == placed_ && tabs_->isVisible()) {
        // The sizes the tab widget asks for may have changed with its page's: the layouts
        // above hear of them, and leave it where it is when its place stays the same.
        tabs_->updateGeometry();
        return true;
      }
      placed_ = now;
      known_ = tabs_->isVisible();
      return false;
    }
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::StyleChange:
      // The tab widget places its tab bar and pages on these by itself.
      placed_ = Placing();
      known_ = Event->type() != QEvent::StyleChange && tabs_->isVisible();
      return false;
    default:
      return false;
  }
}
