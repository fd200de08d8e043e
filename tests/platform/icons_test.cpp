// The main image list: every index the program refers to has its own picture, other indexes are
// empty, and the list hands out icons by index.
#include "platform/ui/icons.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <map>
#include <memory>
#include <set>

namespace {

// Object kinds, actions, windows and tree nodes that show a picture of the main image list.
const std::set<int> kUsedIndexes{
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13, 14, 15, 16, 17,  18,
    19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  31,  32,  33,  34, 35, 36, 37, 38,  39,
    40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53, 54, 55, 56, 57,  58,
    59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  72,  73, 74, 75, 76, 79,  80,
    81,  82,  83,  84,  85,  86,  87,  88,  89,  91,  92,  93,  94,  95, 96, 98, 99, 100, 101,
    103, 105, 106, 107, 115, 117, 118, 119, 120, 126, 127, 128, 129, 130};

int OpaquePixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) > 0) ++n;
  return n;
}

}  // namespace

TEST(MainImages, EveryUsedIndexHasItsOwnPictureAndOthersAreEmpty) {
  std::map<QByteArray, int> seen;
  for (int i = 0; i < MainImageCount; ++i) {
    SCOPED_TRACE(i);
    const QImage img = PaintMainImage(i, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(img.size(), QSize(16, 16));
    if (!kUsedIndexes.count(i)) {
      EXPECT_EQ(OpaquePixels(img), 0);
      continue;
    }
    // A picture, not a speck, and one that stays inside its cell.
    EXPECT_GT(OpaquePixels(img), 20);
    const QByteArray bytes(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes());
    const auto [it, inserted] = seen.emplace(bytes, i);
    EXPECT_TRUE(inserted) << "same picture as index " << it->second;
  }
  EXPECT_TRUE(PaintMainImage(-1, 16).toImage().isNull() ||
              OpaquePixels(PaintMainImage(-1, 16).toImage()) == 0);
}

TEST(MainImages, LargerSizesAreDrawnNotScaled) {
  // A 32-pixel picture is drawn at that size: scaling the 16-pixel one would give blocks of four
  // equal pixels everywhere.
  const QImage big = PaintMainImage(45, 32).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(big.size(), QSize(32, 32));
  int unequalBlocks = 0;
  for (int y = 0; y < 32; y += 2)
    for (int x = 0; x < 32; x += 2) {
      const QRgb a = big.pixel(x, y);
      if (a != big.pixel(x + 1, y) || a != big.pixel(x, y + 1) || a != big.pixel(x + 1, y + 1))
        ++unequalBlocks;
    }
  EXPECT_GT(unequalBlocks, 10);
}

TEST(MainImages, ImageListHandsOutIconsByIndex) {
  std::unique_ptr<TImageList> list(CreateMainImageList());
  EXPECT_EQ(list->Count(), MainImageCount);
  EXPECT_EQ(list->Width(), 16);
  EXPECT_FALSE(list->Icon(45).isNull());
  EXPECT_TRUE(list->Icon(-1).isNull());
  EXPECT_TRUE(list->Icon(MainImageCount).isNull());
  EXPECT_EQ(list->Pixmap(45).toImage().convertToFormat(QImage::Format_ARGB32),
            PaintMainImage(45, 16).toImage().convertToFormat(QImage::Format_ARGB32));
  EXPECT_EQ(OpaquePixels(list->Pixmap(500).toImage()), 0);

  // Draw puts the picture where it is asked to, and draws nothing for a missing index.
  QImage canvas(40, 20, QImage::Format_ARGB32);
  canvas.fill(Qt::transparent);
  {
    QPainter p(&canvas);
    list->Draw(&p, 20, 2, 1);
    list->Draw(&p, 0, 2, 77);
  }
  EXPECT_EQ(OpaquePixels(canvas.copy(0, 0, 20, 20)), 0);
  EXPECT_GT(OpaquePixels(canvas.copy(20, 0, 20, 20)), 20);
}

// The main image list paints a picture at a size when an icon is first asked for that size, not
// every picture at every size when it is made; what its icons give is what icons made of the
// four painted sizes of each picture give, at any size and in every mode.
TEST(MainImages, PaintedWhenAskedForAndAsTheFourSizesWouldShowThem) {
  std::unique_ptr<TImageList> list(CreateMainImageList());
  EXPECT_EQ(list->PaintedCount(), 0);
  list->Icon(45).pixmap(QSize(16, 16));
  list->Icon(45).pixmap(QSize(16, 16), QIcon::Disabled);
  EXPECT_EQ(list->PaintedCount(), 1);
  list->Icon(46).pixmap(QSize(20, 20));  // the 24-pixel picture, scaled down
  EXPECT_EQ(list->PaintedCount(), 2);

  for (int index : {0, 45, 46, 58, 127, 130}) {
    QIcon eager;
    for (int size : {16, 24, 32, 48}) eager.addPixmap(PaintMainImage(index, size));
    const QIcon lazy = list->Icon(index);
    for (int size : {8, 16, 20, 24, 32, 40, 48, 64}) {
      for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
        SCOPED_TRACE(testing::Message() << index << " at " << size << " mode " << int(mode));
        EXPECT_EQ(lazy.actualSize(QSize(size, size), mode),
                  eager.actualSize(QSize(size, size), mode));
        const QImage a = lazy.pixmap(QSize(size, size), mode).toImage();
        const QImage b = eager.pixmap(QSize(size, size), mode).toImage();
        EXPECT_EQ(a.convertToFormat(QImage::Format_ARGB32),
                  b.convertToFormat(QImage::Format_ARGB32));
      }
    }
    EXPECT_EQ(lazy.availableSizes(), eager.availableSizes());
    // Painted into a cell as the lists and the tool buttons paint it.
    QImage cellA(QSize(20, 20), QImage::Format_ARGB32_Premultiplied), cellB = cellA;
    cellA.fill(Qt::transparent);
    cellB.fill(Qt::transparent);
    {
      QPainter pa(&cellA), pb(&cellB);
      lazy.paint(&pa, QRect(2, 2, 16, 16), Qt::AlignCenter, QIcon::Disabled);
      eager.paint(&pb, QRect(2, 2, 16, 16), Qt::AlignCenter, QIcon::Disabled);
    }
    EXPECT_EQ(cellA, cellB);
  }
}
