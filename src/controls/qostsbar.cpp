#include "controls/qostsbar.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

TStatusPanel::TStatusPanel(int width, Qt::Alignment alignment, QWidget* parent)
    : QFrame(parent),
      width_(width),
      alignment_((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setMinimumWidth(width);
}

void TStatusPanel::SetText(const QString& value) {
  if (value != text_) {
    text_ = value;
    setAccessibleName(value);  // what a screen reader reads, as it read the label's text
    update(contentsRect());
  }
  emit TextSet(value);
}

void TStatusPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (text_.isEmpty()) return;
  QPainter painter(this);
  // A text of several lines reads as one: the panel is a line high.
  style()->drawItemText(&painter, contentsRect(), int(alignment_ | Qt::TextSingleLine), palette(),
                        isEnabled(), text_, foregroundRole());
}

QSize TStatusPanel::sizeHint() const {
  ensurePolished();
  if (lineHeight_ < 0) {
    // Japanese texts fall back to a font of their own, whose lines may be taller.
    lineHeight_ = fontMetrics()
                      .boundingRect(QRect(0, 0, 4096, 4096), Qt::TextSingleLine,
                                    QStringLiteral("Ag処理中"))
                      .height();
  }
  const QMargins frame = contentsMargins();
  return {width_, lineHeight_ + frame.top() + frame.bottom()};
}

QSize TStatusPanel::minimumSizeHint() const {
  return sizeHint();
}

void TStatusPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
    lineHeight_ = -1;
  QFrame::changeEvent(event);
}

TqoStatusBar::TqoStatusBar(QWidget* parent) : QStatusBar(parent) {
  // A main window shows the status tip of the action under the mouse as a temporary message
  // that would cover the panels; the panels are the only texts of this bar.
  connect(this, &QStatusBar::messageChanged, this, [this](const QString& message) {
    if (!message.isEmpty()) clearMessage();
  });
}

TStatusPanel* TqoStatusBar::AddPanel(int width, Qt::Alignment alignment) {
  if (!panels_.isEmpty()) {
    // The panel that was last so far keeps its width from now on.
    TStatusPanel* previous = panels_.last();
    removeWidget(previous);
    previous->setFixedWidth(previous->width_);
    insertWidget(int(panels_.size()) - 1, previous, 0);
    previous->show();
  }
  auto* panel = new TStatusPanel(width, alignment, this);
  panels_.append(panel);
  addWidget(panel, 1);
  panel->show();
  return panel;
}
