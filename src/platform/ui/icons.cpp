#include "platform/ui/icons.h"

#include <QPainter>

TImageList::TImageList(int width, int height, QObject* parent)
    : QObject(parent), width_(width), height_(height) {}

int TImageList::Add(const QIcon& icon) {
  icons_.append(icon);
  return int(icons_.size()) - 1;
}

QIcon TImageList::Icon(int index) const {
  if (index < 0 || index >= icons_.size()) return {};
  return icons_.at(index);
}

QPixmap TImageList::Pixmap(int index) const {
  const QIcon icon = Icon(index);
  if (!icon.isNull()) {
    QPixmap pm = icon.pixmap(QSize(width_, height_), 1.0);
    if (pm.size() == QSize(width_, height_)) return pm;
    return pm.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  QPixmap empty(width_, height_);
  empty.fill(Qt::transparent);
  return empty;
}

void TImageList::Draw(QPainter* painter, int x, int y, int index, bool enabled) const {
  const QIcon icon = Icon(index);
  if (icon.isNull() || !painter) return;
  icon.paint(painter, QRect(x, y, width_, height_), Qt::AlignCenter,
             enabled ? QIcon::Normal : QIcon::Disabled);
}

TImageList* CreateMainImageList(QObject* parent) {
  auto* list = new TImageList(16, 16, parent);
  for (int i = 0; i < MainImageCount; ++i) {
    QIcon icon;
    for (int size : {16, 24, 32, 48}) icon.addPixmap(PaintMainImage(i, size));
    list->Add(icon);
  }
  return list;
}
