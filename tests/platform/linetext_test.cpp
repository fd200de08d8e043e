// A line of a cell's text drawn by the writer looks exactly as Qt's own layout draws it, placed
// by the width Qt measures, whichever way the writer takes (the font's glyphs for numbers,
// dates and times; Qt's layout for the rest, and for fonts the glyphs alone cannot draw).
#include "platform/ui/linetext.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <vector>

namespace {

using linetext::TPlace;

constexpr int kLeft = 10, kRight = 290, kBaseline = 24;

QImage Blank() {
  QImage image(300, 36, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

// The line as the grids drew it before the writer: measured by Qt, drawn by Qt.
QImage ByQt(const QFont& Font, const QString& Text, TPlace Place) {
  QImage image = Blank();
  QPainter p(&image);
  p.setFont(Font);
  p.setPen(Qt::black);
  const int width = QFontMetrics(p.font()).horizontalAdvance(Text);
  int x = kLeft;
  if (Place == TPlace::Right) x = kRight - width;
  if (Place == TPlace::Center) x = kLeft + (kRight - kLeft) / 2 - width / 2;
  p.drawText(QPoint(x, kBaseline), Text);
  return image;
}

QImage ByWriter(linetext::TWriter& Writer, const QFont& Font, const QString& Text,
                TPlace Place) {
  QImage image = Blank();
  QPainter p(&image);
  p.setFont(Font);
  p.setPen(Qt::black);
  Writer.Draw(p, Text, kLeft, kRight, kBaseline, Place);
  return image;
}

TEST(LineText, DrawsEveryTextAsQtsOwnLayoutAndPlacesItByQtsWidth) {
  const QString texts[] = {
      // numbers, dates and times: from the font's glyphs
      "1234567890", "-0.1428571428571428", "2026/12/16 08:46:34", "1,234,567.89", "+12:30",
      " 7 ", "11.11", "1/7",
      // the rest: through the layout (letters kern and join, other scripts shape)
      "3.14159e+10", "AV To", "office", "(NULL)", "社員 12", "１２３", "٣٤٥", "-", ""};
  std::vector<QFont> fonts;
  for (const char* family : {"DejaVu Sans", "Noto Sans CJK JP", "DejaVu Sans Mono"})
    for (const int size : {8, 9, 10, 12}) fonts.emplace_back(QString::fromUtf8(family), size);
  // What the glyphs alone do not carry out: the layout draws these whatever the text.
  QFont spaced("DejaVu Sans", 10);
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  QFont underlined("DejaVu Sans", 10);
  underlined.setUnderline(true);
  QFont bold("Noto Sans CJK JP", 10, QFont::Bold);
  fonts.insert(fonts.end(), {spaced, underlined, bold});

  linetext::TWriter writer;
  for (const QFont& font : fonts)
    for (const QString& text : texts)
      for (const TPlace place : {TPlace::Left, TPlace::Right, TPlace::Center}) {
        SCOPED_TRACE(font.toString().toStdString() + " / '" + text.toStdString() + "' / " +
                     std::to_string(int(place)));
        EXPECT_EQ(ByWriter(writer, font, text, place), ByQt(font, text, place));
      }
  // The glyphs' way is taken where it may be (else the comparisons above prove nothing).
  const int dpi = Blank().logicalDpiY();
  EXPECT_TRUE(writer.TakesGlyphs(QFont("DejaVu Sans", 10), dpi));
  EXPECT_TRUE(writer.TakesGlyphs(QFont("DejaVu Sans Mono", 9), dpi));
  EXPECT_TRUE(writer.TakesGlyphs(QFont("Noto Sans CJK JP", 10), dpi));
  EXPECT_FALSE(writer.TakesGlyphs(spaced, dpi));
  EXPECT_FALSE(writer.TakesGlyphs(underlined, dpi));
  // Which texts take the glyphs' way: the signs of numbers, dates and times, nothing else.
  EXPECT_FALSE(linetext::IsPlain("1e5"));
  EXPECT_FALSE(linetext::IsPlain("٣٤٥"));
  EXPECT_FALSE(linetext::IsPlain("１２３"));
  EXPECT_FALSE(linetext::IsPlain(""));
  EXPECT_TRUE(linetext::IsPlain("2026/12/16 08:46:34"));
}

}  // namespace
