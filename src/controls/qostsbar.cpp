#include "controls/qostsbar.h"

TStatusPanel::TStatusPanel(int width, Qt::Alignment alignment, QWidget* parent)
    : QLabel(parent), width_(width) {
  setTextFormat(Qt::PlainText);
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setAlignment((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
  setMinimumWidth(width);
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
