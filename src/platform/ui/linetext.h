#pragma once

// One line of text drawn in a cell, a screenful of which a grid draws on every paint. Qt lays out
// every text it draws (script runs, shaping), and measures it by laying it out again: for a text
// aligned right (a number) that is done twice before its glyphs are drawn. A text of digits and
// the signs numbers, dates and times are written with maps each character to one glyph of the
// font, which is what the layout gives it; such a text is drawn from the font's glyphs and
// advances directly, and measured by the same advances. Any other text goes through Qt's layout
// as before, and so does every text in a font that lacks one of the glyphs, spaces its letters,
// or joins or moves these signs by their neighbours (checked once for each font).

#include <QFont>
#include <QRawFont>
#include <QString>

#include <array>
#include <cstddef>

class QPainter;

namespace linetext {

enum class TPlace { Left, Right, Center };

// Whether a writer takes Text straight from the font's glyphs (given that the font has them).
bool IsPlain(const QString& Text);

// Draws lines of text; keeps the glyphs of the last few fonts it drew with (a raw font shares the
// font's own engine and its cache of drawn glyphs). One per widget that paints.
class TWriter {
 public:
  // Draws Text on one line in the painter's font and pen, its baseline at Baseline: from Left
  // (TPlace::Left), ending at Right (TPlace::Right), or centred between them.
  void Draw(QPainter& Painter, const QString& Text, int Left, int Right, int Baseline,
            TPlace Place);
  // Whether plain texts in Font (on a device of Dpi) are drawn from its glyphs.
  bool TakesGlyphs(const QFont& Font, int Dpi) { return GlyphsOf(Font, Dpi).usable; }

 private:
  struct TFontGlyphs {
    bool filled = false;
    QFont font;
    int dpi = 0;
    QRawFont raw;
    bool usable = false;
  };
  const TFontGlyphs& GlyphsOf(const QFont& Font, int Dpi);
  bool DrawGlyphs(QPainter& Painter, const QString& Text, int Left, int Right, int Baseline,
                  TPlace Place);

  std::array<TFontGlyphs, 4> fonts_;
  std::size_t next_ = 0;
};

}  // namespace linetext
