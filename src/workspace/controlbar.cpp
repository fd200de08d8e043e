/*
 * Lays out tool bars in rows, each inside a band with a grip, and lets the user drag them between
 * rows, float them and dock them again. The bands turn mouse events into calls on their control
 * bar, which keeps one slot per bar. A slot's wanted rectangle is the place asked for, while
 * Relayout works out the placed one from all wanted rectangles together. Code that changes a
 * slot's wanted place, visibility or floating state while the bar is docked has to end in
 * Relayout, which also sets the area's height.
 */
#include "workspace/controlbar.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>

#include <algorithm>
#include <map>

namespace {

// Relayout also starts its running right edge at minus this gap, so that the first band of a row
// may begin at x = 0.
constexpr int kGap = 2;  // between two bars of one row

// A top above the area counts as row 0; a top of 86 gives 86 / 28 = row 3.
int RowOf(const QRect& rect) {
  return qMax(0, rect.top()) / TControlBar::RowHeight;
}

}  // namespace

// ---- TControlBand ----

TControlBand::TControlBand(TControlBar* owner, QToolBar* bar)
    : QWidget(owner), owner_(owner), bar_(bar) {
  setObjectName(bar->objectName() + QStringLiteral("Band"));
  // A floating band is a window: it keeps the colours of the area it came from.
  setAttribute(Qt::WA_WindowPropagation);
  setAutoFillBackground(true);
  auto* row = new QHBoxLayout(this);
  // The left margin keeps the bar off the grip, so mouse events there reach the band itself.
  row->setContentsMargins(GripWidth, 0, 0, 0);
  row->setSpacing(0);
  bar->setParent(this);
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setFixedHeight(TControlBar::BarHeight);
  row->addWidget(bar);
  // Giving a widget a new parent hides it, so the bar has to be shown again.
  bar->show();
}

void TControlBand::paintEvent(QPaintEvent*) {
  // The grip: two dotted ridges.
  QPainter p(this);
  const QColor dark = palette().color(QPalette::Dark);
  const QColor light = palette().color(QPalette::Light);
  for (int x : {3, 6})
    for (int y = 4; y < height() - 4; y += 3) {
      // Each dot is a dark pixel with a light one diagonally below it, which makes it look raised.
      p.fillRect(x, y, 1, 1, dark);
      p.fillRect(x + 1, y + 1, 1, 1, light);
    }
}

void TControlBand::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && e->position().x() < GripWidth) {
    dragging_ = true;
    // The offset inside the band is kept so that the band's top left can be derived from each
    // later pointer position.
    grab_ = e->position().toPoint();
    setCursor(Qt::SizeAllCursor);
    return;
  }
  QWidget::mousePressEvent(e);
}

void TControlBand::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return QWidget::mouseMoveEvent(e);
  const QPoint topLeft = e->globalPosition().toPoint() - grab_;
  if (isWindow()) {
    move(topLeft);
    return;
  }
  // During the drag a docked band merely stops following once it is too far out; the result is
  // dropped here, and floating waits for ReleaseDrag.
  bool outside = false;
  owner_->DragDocked(this, topLeft, outside);
}

void TControlBand::mouseReleaseEvent(QMouseEvent* e) {
  if (dragging_ && e->button() == Qt::LeftButton) {
    dragging_ = false;
    unsetCursor();
    owner_->ReleaseDrag(this, e->globalPosition().toPoint(), grab_);
    return;
  }
  if (!isWindow()) emit owner_->MouseUp(e->button(), e->globalPosition().toPoint());
  QWidget::mouseReleaseEvent(e);
}

void TControlBand::mouseDoubleClickEvent(QMouseEvent* e) {
  if (isWindow() && e->position().x() < GripWidth) {
    owner_->DockBack(bar_);
    return;
  }
  QWidget::mouseDoubleClickEvent(e);
}

void TControlBand::closeEvent(QCloseEvent* e) {
  // Only a floating band has a close button: it hides the bar.
  e->accept();
  // The window hides itself by accepting the event; the slot still has to learn that the bar is no
  // longer visible.
  owner_->BandClosed(this);
}

// ---- TControlBar ----

TControlBar::TControlBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(0);
}

void TControlBar::AddBar(QToolBar* Bar, const QRect& Rect) {
  TSlot slot;
  slot.band = new TControlBand(this, Bar);
  // The caller's height is replaced by BarHeight, and the rectangle excludes the grip, as in every
  // slot.
  slot.wanted = slot.placed = QRect(Rect.topLeft(), QSize(Rect.width(), BarHeight));
  slots_.append(slot);
  slot.band->show();
  Relayout();
}

QList<QToolBar*> TControlBar::Bars() const {
  QList<QToolBar*> bars;
  for (const TSlot& slot : slots_) bars.append(slot.band->ToolBar());
  return bars;
}

// The pointer leads into slots_, so it must not be kept across an AddBar, which may move the
// elements.
TControlBar::TSlot* TControlBar::SlotOf(const QToolBar* Bar) {
  for (TSlot& slot : slots_)
    if (slot.band->ToolBar() == Bar) return &slot;
  return nullptr;
}

const TControlBar::TSlot* TControlBar::SlotOf(const QToolBar* Bar) const {
  return const_cast<TControlBar*>(this)->SlotOf(Bar);
}

TControlBar::TSlot* TControlBar::SlotOf(const TControlBand* Band) {
  for (TSlot& slot : slots_)
    if (slot.band == Band) return &slot;
  return nullptr;
}

QRect TControlBar::BarRect(const QToolBar* Bar) const {
  const TSlot* slot = SlotOf(Bar);
  if (!slot) return QRect();
  if (slot->floating)
    return QRect(slot->band->pos(),
                 QSize(slot->band->width() - TControlBand::GripWidth, slot->band->height()));
  return slot->placed;
}

bool TControlBar::IsFloating(const QToolBar* Bar) const {
  const TSlot* slot = SlotOf(Bar);
  return slot && slot->floating;
}

bool TControlBar::IsBarVisible(const QToolBar* Bar) const {
  const TSlot* slot = SlotOf(Bar);
  return slot && slot->visible;
}

// Hiding the last visible docked bar of a row makes Relayout close that row; its wanted place is
// kept for when it is shown again.
void TControlBar::SetBarVisible(QToolBar* Bar, bool Visible) {
  TSlot* slot = SlotOf(Bar);
  if (!slot) return;
  slot->visible = Visible;
  slot->band->setVisible(Visible);
  Relayout();
}

void TControlBar::DockBar(QToolBar* Bar, const QRect& Rect) {
  TSlot* slot = SlotOf(Bar);
  if (!slot) return;
  slot->wanted = QRect(Rect.topLeft(), QSize(Rect.width(), BarHeight));
  if (slot->floating) {
    slot->floating = false;
    slot->band->setParent(this, Qt::Widget);
  }
  // setParent has hidden a band that was floating, so visibility is set again from the slot; a bar
  // the user closed stays hidden.
  slot->band->setVisible(slot->visible);
  Relayout();
}

void TControlBar::DockBack(QToolBar* Bar) {
  // Floating leaves wanted untouched, so it still holds the last docked place, with any width set
  // since.
  if (const TSlot* slot = SlotOf(Bar)) DockBar(Bar, slot->wanted);
}

void TControlBar::SetBarWidth(QToolBar* Bar, int Width) {
  TSlot* slot = SlotOf(Bar);
  if (!slot) return;
  // The width is stored even for a floating bar, so DockBack brings the bar back at its new width.
  slot->wanted.setWidth(Width);
  if (slot->floating)
    slot->band->resize(TControlBand::GripWidth + Width, BarHeight);
  else
    Relayout();
}

void TControlBar::FloatBar(QToolBar* Bar, const QRect& Rect) {
  TSlot* slot = SlotOf(Bar);
  if (!slot) return;
  TControlBand* band = slot->band;
  if (!slot->floating) {
    // The flag and the window flags change together; a bar already floating is only resized and
    // moved, without being made a window anew.
    slot->floating = true;
    // A tool window of the main window: above it, and gone with it.
    band->setParent(window(), Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowCloseButtonHint);
    band->setWindowTitle(Bar->windowTitle());
  }
  band->resize(TControlBand::GripWidth + Rect.width(), BarHeight);
  band->move(Rect.topLeft());
  band->setVisible(slot->visible);
  Relayout();
}

// Places the docked, visible bars without changing what they want, so a bar pushed aside returns
// to its own place once the one before it gives way.
void TControlBar::Relayout() {
  // The docked, visible bars by the row they want, each row by the left edges the bars want.
  std::map<int, QList<TSlot*>> rows;
  for (TSlot& slot : slots_)
    if (!slot.floating && slot.visible) rows[RowOf(slot.wanted)].append(&slot);
  int rank = 0;
  for (auto& [row, bars] : rows) {
    // A stable sort keeps bars with the same left edge in the order they were added.
    std::stable_sort(bars.begin(), bars.end(), [](const TSlot* a, const TSlot* b) {
      return a->wanted.left() < b->wanted.left();
    });
    int right = -kGap;  // right edge of the band before
    for (TSlot* slot : bars) {
      // With wanted lefts 11 and 50 and widths 100 and 80, the first band spans 0 to 111. The
      // second would like x = 39 but gets 111 + 2 = 113, so its bar starts at 124.
      const int x = qMax(slot->wanted.left() - TControlBand::GripWidth, right + kGap);
      // The rank, not the wanted row, sets y: wanted rows 0 and 3 are shown as rows 0 and 1, at y
      // = 2 and 30.
      const int y = rank * RowHeight + (RowHeight - BarHeight) / 2;
      const int width = TControlBand::GripWidth + slot->wanted.width();
      slot->band->setGeometry(x, y, width, BarHeight);
      slot->placed = QRect(x + TControlBand::GripWidth, y, slot->wanted.width(), BarHeight);
      right = x + width;
    }
    ++rank;
  }
  rows_ = rank;
  setFixedHeight(rows_ * RowHeight);
}

void TControlBar::DragDocked(TControlBand* Band, const QPoint& TopLeft, bool& Float) {
  TSlot* slot = SlotOf(Band);
  if (!slot) return;
  const QPoint local = mapFromGlobal(TopLeft);
  // A margin of one row around the area keeps a slightly careless drag from floating the bar.
  const QRect area = rect().adjusted(-RowHeight, -RowHeight, RowHeight, RowHeight);
  Float = !area.contains(local + QPoint(TControlBand::GripWidth, BarHeight / 2));
  if (Float) return;
  // The shown rows are the wanted rows without the empty ones: the row under the grip is the
  // wanted row of that rank; below the last one a new row begins.
  QList<int> wantedRows;
  for (const TSlot& other : slots_)
    if (&other != slot && !other.floating && other.visible) wantedRows.append(RowOf(other.wanted));
  std::sort(wantedRows.begin(), wantedRows.end());
  wantedRows.erase(std::unique(wantedRows.begin(), wantedRows.end()), wantedRows.end());
  // With wanted rows 0 and 3, a band at local y = 30 gives (30 + 12) / 28 = rank 1, hence row 3.
  // At y = 60 the rank is 2, past the end, and the bar opens row 4.
  const int rank = qMax(0, (local.y() + BarHeight / 2) / RowHeight);
  const int row = rank < wantedRows.size() ? wantedRows[rank]
                  : wantedRows.isEmpty()   ? 0
                                           : wantedRows.last() + 1;
  // The top is centred in the chosen row so that RowOf finds the same row again: row 3 gives 3 *
  // 28 + 2 = 86.
  slot->wanted.moveTo(qMax(0, local.x()) + TControlBand::GripWidth,
                      row * RowHeight + (RowHeight - BarHeight) / 2);
  Relayout();
}

void TControlBar::ReleaseDrag(TControlBand* Band, const QPoint& GlobalPos, const QPoint& Grab) {
  TSlot* slot = SlotOf(Band);
  if (!slot) return;
  const QPoint topLeft = GlobalPos - Grab;
  const QRect bar(topLeft, QSize(Band->width() - TControlBand::GripWidth, BarHeight));
  // An area without rows has no height, so it is tested as a strip one row high to let a bar be
  // dropped on it.
  const bool overArea = QRect(mapToGlobal(QPoint(0, 0)), QSize(width(), qMax(height(), RowHeight)))
                            .contains(GlobalPos);
  if (slot->floating) {
    if (!overArea) return;
    slot->floating = false;
    Band->setParent(this, Qt::Widget);
    // The band must be shown again after setParent, and floating must already be cleared for
    // Relayout to include it.
    Band->show();
    bool outside = false;
    DragDocked(Band, topLeft, outside);
    return;
  }
  bool outside = false;
  DragDocked(Band, topLeft, outside);
  if (outside) FloatBar(Band->ToolBar(), bar);
}

void TControlBar::BandClosed(TControlBand* Band) {
  // No Relayout is needed, because a floating band takes no room in the area.
  if (TSlot* slot = SlotOf(Band)) slot->visible = false;
}

void TControlBar::mouseReleaseEvent(QMouseEvent* e) {
  emit MouseUp(e->button(), e->globalPosition().toPoint());
  QWidget::mouseReleaseEvent(e);
}
