#include "platform/ui/linetext.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QVarLengthArray>

#include <cmath>

namespace linetext {

namespace {

int Origin(int Left, int Right, int Width, TPlace Place) {
  switch (Place) {
    case TPlace::Right:
      return Right - Width;
    case TPlace::Center:
      return Left + (Right - Left) / 2 - Width / 2;
    case TPlace::Left:
      break;
  }
  return Left;
}

// Places Text's glyphs from the raw font's own advances; false when it lacks one of them.
bool GlyphsOfText(const QRawFont& Raw, const QString& Text, QVarLengthArray<quint32, 64>& Indexes,
                  QVarLengthArray<QPointF, 64>& Positions, qreal* Width) {
  const int n = int(Text.size());
  Indexes.resize(n);
  Positions.resize(n);
  int count = n;
  if (!Raw.glyphIndexesForChars(Text.constData(), n, Indexes.data(), &count) || count != n)
    return false;
  for (const quint32 index : Indexes)
    if (index == 0) return false;
  if (!Raw.advancesForGlyphIndexes(Indexes.data(), Positions.data(), n, QRawFont::KernedAdvances))
    return false;
  // The advances become the places of the glyphs on the line.
  qreal x = 0;
  for (QPointF& p : Positions) {
    const qreal advance = p.x();
    p = QPointF(x, 0);
    x += advance;
  }
  *Width = x;
  return true;
}

// Whether Qt's layout gives the signs of numbers, dates and times in Font the glyphs and places
// the raw font gives them. A font may join or move them by their neighbours (a colon raised
// between digits, a ligature of two dashes): such a font is drawn through the layout.
bool ShapedAsGlyphs(const QFont& Font, const QRawFont& Raw) {
  const QString sample = QStringLiteral(
      "0123456789 -1,234,567.89 +12:30:45 2026/12/16 08:46:34 1/7 -- // :: ++ ,, .. 0.0 1-2 3+4");
  QTextLayout layout(sample, Font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return false;
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.size() != 1) return false;
  const QList<quint32> shaped = runs.front().glyphIndexes();
  const QList<QPointF> places = runs.front().positions();
  QVarLengthArray<quint32, 64> indexes;
  QVarLengthArray<QPointF, 64> positions;
  qreal width = 0;
  if (!GlyphsOfText(Raw, sample, indexes, positions, &width)) return false;
  if (shaped.size() != indexes.size() || places.size() != positions.size()) return false;
  const QPointF origin = places.isEmpty() ? QPointF() : places.front();
  for (qsizetype i = 0; i < indexes.size(); ++i) {
    if (shaped[i] != indexes[i]) return false;
    const QPointF offset = places[i] - origin - positions[i];
    if (std::abs(offset.x()) > 1.0 / 64 || std::abs(offset.y()) > 1.0 / 64) return false;
  }
  return true;
}

}  // namespace

const TWriter::TFontGlyphs& TWriter::GlyphsOf(const QFont& Font, int Dpi) {
  // The same font on a screen of another resolution has glyphs of another size.
  // A font found unusable is kept as such too: it is not looked at again for every text.
  for (const TFontGlyphs& entry : fonts_)
    if (entry.filled && entry.dpi == Dpi && entry.font == Font) return entry;
  TFontGlyphs& entry = fonts_[next_];
  next_ = (next_ + 1) % fonts_.size();
  entry.filled = true;
  entry.font = Font;
  entry.dpi = Dpi;
  entry.raw = QRawFont::fromFont(Font);
  // What the raw font does not carry out: letters spaced apart, case changed, lines drawn with
  // the text.
  entry.usable = entry.raw.isValid() && Font.letterSpacing() == 0 && Font.wordSpacing() == 0 &&
                 Font.capitalization() == QFont::MixedCase && !Font.underline() &&
                 !Font.strikeOut() && !Font.overline() && ShapedAsGlyphs(Font, entry.raw);
  return entry;
}

// Draws a plain text from the font's glyphs; false when the font lacks one of them.
bool TWriter::DrawGlyphs(QPainter& Painter, const QString& Text, int Left, int Right,
                         int Baseline, TPlace Place) {
  const QPaintDevice* device = Painter.device();
  const TFontGlyphs& glyphs = GlyphsOf(Painter.font(), device ? device->logicalDpiY() : 0);
  if (!glyphs.usable) return false;
  QVarLengthArray<quint32, 64> indexes;
  QVarLengthArray<QPointF, 64> positions;
  qreal x = 0;
  if (!GlyphsOfText(glyphs.raw, Text, indexes, positions, &x)) return false;
  QGlyphRun run;
  run.setRawFont(glyphs.raw);
  run.setRawData(indexes.constData(), positions.constData(), int(indexes.size()));
  const int width = int(std::lround(x));
  Painter.drawGlyphRun(QPointF(Origin(Left, Right, width, Place), Baseline), run);
  return true;
}

bool IsPlain(const QString& Text) {
  if (Text.isEmpty()) return false;
  for (const QChar c : Text) {
    const char16_t u = c.unicode();
    if ((u >= u'0' && u <= u'9') || u == u' ' || u == u'.' || u == u',' || u == u'-' ||
        u == u'+' || u == u':' || u == u'/')
      continue;
    return false;
  }
  return true;
}

void TWriter::Draw(QPainter& Painter, const QString& Text, int Left, int Right, int Baseline,
                   TPlace Place) {
  if (IsPlain(Text) && DrawGlyphs(Painter, Text, Left, Right, Baseline, Place)) return;
  const int width =
      Place == TPlace::Left ? 0 : QFontMetrics(Painter.font()).horizontalAdvance(Text);
  Painter.drawText(QPoint(Origin(Left, Right, width, Place), Baseline), Text);
}

}  // namespace linetext
