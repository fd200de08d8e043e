/*
 * Builds a fixed bar owned by Parent and returns it without actions or a layout; the caller adds
 * both.
 */
#include "controls/commandtoolbar.h"

#include <QToolBar>

QToolBar* NewCommandToolBar(QWidget* Parent, const char* Name) {
  auto* bar = new QToolBar(Parent);
  bar->setObjectName(QLatin1String(Name));
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->setIconSize(QSize(16, 16));
  bar->setMovable(false);
  return bar;
}
