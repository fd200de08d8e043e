#pragma once

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QVector>

#include <memory>

class QPainter;

// An indexed list of same-sized images: window icons, tool-button pictures and item pictures
// refer to an image by its position. An index outside the list gives a null icon.
class TImageList : public QObject {
  Q_OBJECT
 public:
  explicit TImageList(int width = 16, int height = 16, QObject* parent = nullptr);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return int(icons_.size()); }

  // Appends an image and returns its index.
  int Add(const QIcon& icon);
  QIcon Icon(int index) const;
  // The image at the list's size (device pixel ratio 1); a transparent one outside the list.
  QPixmap Pixmap(int index) const;
  // Draws image `index` with its top-left corner at (x, y), greyed when not enabled.
  void Draw(QPainter* painter, int x, int y, int index, bool enabled = true) const;

  // The pictures the icons of the main image list have painted so far: each of its icons
  // paints a picture at a size the first time it is asked for one of that size.
  int PaintedCount() const;

  // The pictures behind the icons of the main image list (icons.cpp).
  struct TPainted;

 private:
  friend TImageList* CreateMainImageList(QObject* parent);

  int width_;
  int height_;
  QVector<QIcon> icons_;
  std::shared_ptr<TPainted> painted_;  // the main image list's pictures, shared with its icons
};

// The number of pictures of the main image list: indexes 0 to 130. Object-type codes are
// indexes into it (45 table, 46 index, ...); indexes no window uses hold an empty picture.
inline constexpr int MainImageCount = 131;

// The main image list (`imgMain`) of the main window: every picture drawn in code, 16 × 16 with
// sharper renderings for larger sizes and high-density screens.
TImageList* CreateMainImageList(QObject* parent = nullptr);

// One picture of the main image list at `size` × `size` device pixels; transparent for an index
// without a picture.
QPixmap PaintMainImage(int index, int size);
