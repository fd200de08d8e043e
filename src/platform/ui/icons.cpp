#include "platform/ui/icons.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <iterator>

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

// ---- The main image list ----

// The pictures of the main image list, each painted at a size the first time it is asked for:
// painted all at once, every picture at every size, they cost the start of the program a tenth
// of a second (and most are ever shown at one size only). The modes other than Normal are made
// from them as the style makes them.
struct TImageList::TPainted {
  static constexpr int Sizes[] = {16, 24, 32, 48};

  QHash<quint64, QPixmap> Pictures;   // by index and size
  QHash<QString, QPixmap> Generated;  // by index, size, mode and the palette

  QPixmap Picture(int Index, int Size) {
    const quint64 key = quint64(quint32(Index)) << 32 | quint32(Size);
    auto it = Pictures.constFind(key);
    if (it == Pictures.constEnd()) it = Pictures.insert(key, PaintMainImage(Index, Size));
    return *it;
  }

  // The size of the picture that answers a request, as an icon of the four pictures chooses
  // it: the smallest that covers the requested area, else the largest.
  static int SizeFor(const QSize& Requested) {
    const qint64 area = qint64(Requested.width()) * Requested.height();
    for (int size : Sizes)
      if (qint64(size) * size >= area) return size;
    return Sizes[std::size(Sizes) - 1];
  }
};

int TImageList::PaintedCount() const {
  return painted_ ? int(painted_->Pictures.size()) : 0;
}

namespace {

// One picture of the main image list as an icon. It answers as an icon made of the four sizes
// of the picture does: the picture of the size chosen, scaled down to the request, and for the
// other modes the style's rendering of it.
class TMainImageEngine final : public QIconEngine {
 public:
  TMainImageEngine(std::shared_ptr<TImageList::TPainted> Painted, int Index)
      : painted_(std::move(Painted)), index_(Index) {}

  QIconEngine* clone() const override { return new TMainImageEngine(painted_, index_); }
  QString key() const override { return QStringLiteral("TMainImageEngine"); }

  QList<QSize> availableSizes(QIcon::Mode Mode, QIcon::State State) override {
    QList<QSize> sizes;
    if (Mode != QIcon::Normal || State != QIcon::Off) return sizes;
    for (int size : TImageList::TPainted::Sizes) sizes << QSize(size, size);
    return sizes;
  }

  QSize actualSize(const QSize& Size, QIcon::Mode, QIcon::State) override {
    const int best = TImageList::TPainted::SizeFor(Size);
    QSize actual(best, best);
    if (actual.width() > Size.width() || actual.height() > Size.height())
      actual.scale(Size, Qt::KeepAspectRatio);
    return actual;
  }

  QPixmap pixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override {
    QPixmap pm = painted_->Picture(index_, TImageList::TPainted::SizeFor(Size));
    const QSize actual = actualSize(Size, Mode, State);
    if (Mode == QIcon::Normal)
      return pm.size() == actual
                 ? pm
                 : pm.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QString key = QStringLiteral("%1/%2x%3/%4/%5")
                            .arg(index_)
                            .arg(actual.width())
                            .arg(actual.height())
                            .arg(int(Mode))
                            .arg(QGuiApplication::palette().cacheKey());
    auto it = painted_->Generated.constFind(key);
    if (it != painted_->Generated.constEnd()) return *it;
    if (pm.size() != actual)
      pm = pm.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (QApplication::style()) {
      QStyleOption option(0);
      option.palette = QGuiApplication::palette();
      const QPixmap generated = QApplication::style()->generatedIconPixmap(Mode, pm, &option);
      if (!generated.isNull()) pm = generated;
    }
    return *painted_->Generated.insert(key, pm);
  }

  void paint(QPainter* Painter, const QRect& Rect, QIcon::Mode Mode, QIcon::State State) override {
    const QPaintDevice* device = Painter->device();
    const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
    Painter->drawPixmap(Rect, pixmap(Rect.size() * ratio, Mode, State));
  }

 private:
  std::shared_ptr<TImageList::TPainted> painted_;
  int index_;
};

}  // namespace

TImageList* CreateMainImageList(QObject* parent) {
  auto* list = new TImageList(16, 16, parent);
  list->painted_ = std::make_shared<TImageList::TPainted>();
  for (int i = 0; i < MainImageCount; ++i)
    list->Add(QIcon(new TMainImageEngine(list->painted_, i)));
  return list;
}
