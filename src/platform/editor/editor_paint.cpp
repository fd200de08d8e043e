// Painting on top of the text: the marks for tabs, blanks, line ends and the end of the text,
// the caret-line underline, and the ruler.
#include "platform/editor/editor.h"
#include "platform/editor/editor_ruler.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

bool visible(TColor c) {
  return TEditorMarkProp::Visible(c);
}

void drawTab(QPainter& p, const QColor& c, int x, int x2, int y, int h, int charWidth) {
  // The arrow is at most one character wide, however far the tab reaches: a 64-pixel tab with
  // 8-pixel characters gets 6 pixels. The lower limit of 4 keeps it recognisable in tiny fonts.
  const int w = std::max(4, std::min(x2 - x, charWidth) - 2);
  const int mid = y + h / 2;
  const int head = std::max(2, h / 5);
  p.setPen(QPen(c, 1));
  p.drawLine(x + 1, mid, x + w, mid);
  p.drawLine(x + w - head, mid - head, x + w, mid);
  p.drawLine(x + w - head, mid + head, x + w, mid);
}

void drawHalfSpace(QPainter& p, const QColor& c, int x, int x2, int y, int h) {
  const int cx = (x + x2) / 2;
  const int cy = y + h / 2;
  p.fillRect(cx - 1, cy - 1, 2, 2, c);
}

void drawFullSpace(QPainter& p, const QColor& c, int x, int x2, int y, int h) {
  p.setPen(QPen(c, 1, Qt::DotLine));
  const int inset = std::max(2, h / 6);
  // A one-pixel outline covers one pixel more than the size given to drawRect. In a 16-pixel cell
  // the width of 11 therefore ends at x + 13, leaving two pixels free on both sides.
  p.drawRect(x + 2, y + inset, std::max(3, x2 - x - 5), std::max(3, h - 2 * inset - 1));
}

void drawLineEnd(QPainter& p, const QColor& c, int x, int y, int h, int charWidth) {
  const int cx = x + std::max(3, charWidth / 2);
  const int top = y + h / 4;
  const int bottom = y + h - h / 4;
  const int head = std::max(2, charWidth / 3);
  p.setPen(QPen(c, 1));
  p.drawLine(cx, top, cx, bottom);
  p.drawLine(cx - head, bottom - head, cx, bottom);
  p.drawLine(cx + head, bottom - head, cx, bottom);
}

}  // namespace

void TEditor::paintEvent(QPaintEvent* e) {
  // The base class paints the text first, since the marks lie on top of it. Its painter must be
  // finished before another one opens on the viewport.
  QsciScintilla::paintEvent(e);
  const TEditorMarkProp& m = prop_.Marks;
  if (!visible(m.TABColor) && !visible(m.SemiSpaceColor) && !visible(m.SpaceColor) &&
      !visible(m.CRColor) && !visible(m.EOFColor) && !visible(m.ULColor))
    return;
  QPainter painter(viewport());
  paintMarks(painter, e->rect());
}

void TEditor::paintMarks(QPainter& p, const QRect& clip) {
  const TEditorMarkProp& m = prop_.Marks;
  const int left = textLeft();
  const int width = viewport()->width();
  // Clipping at the text's left edge keeps marks of horizontally scrolled rows out of the margins.
  p.setClipRect(QRect(left, 0, width - left, viewport()->height()) & clip);
  const int lineHeight = static_cast<int>(Sci(SCI_TEXTHEIGHT, 0));
  const int charWidth = static_cast<int>(SendScintilla(SCI_TEXTWIDTH, STYLE_DEFAULT, "0"));
  const int rows = LineCount();
  const int first = TopRow();
  // The extra row covers one that is only partly visible at the bottom; the limit keeps the loop
  // inside the text.
  const int last = std::min(rows - 1, first + static_cast<int>(Sci(SCI_LINESONSCREEN)) + 1);
  const bool marksInText =
      visible(m.TABColor) || visible(m.SemiSpaceColor) || visible(m.SpaceColor);
  const QColor tab = ToQColor(m.TABColor), half = ToQColor(m.SemiSpaceColor),
               full = ToQColor(m.SpaceColor);

  for (int row = first; row <= last; ++row) {
    const long start = LineStart(row);
    const long end = LineEnd(row);
    const int y = static_cast<int>(Sci(SCI_POINTYFROMPOSITION, 0, start));
    if (y > clip.bottom()) break;
    if (y + lineHeight < clip.top()) continue;
    if (marksInText && end > start) {
      // Only the stretch of the row that lies in the window.
      const long a = std::max(start, Sci(SCI_POSITIONFROMPOINT, left, y));
      // One position is added so that a character at the right edge is included; the limit at the
      // row's end leaves the break out.
      const long b = std::min(end, Sci(SCI_POSITIONFROMPOINT, width, y) + 1);
      const char* bytes = reinterpret_cast<const char*>(Sci(SCI_GETRANGEPOINTER, a, b - a));
      for (long i = 0; i < b - a; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool isTab = c == '\t' && tab.isValid();
        const bool isHalf = c == ' ' && half.isValid();
        // The full-width space U+3000 is E3 80 80 in UTF-8. Scanning byte by byte works because
        // tab, blank and the lead byte E3 can't occur inside another character.
        const bool isFull = c == 0xE3 && i + 2 < b - a &&
                            static_cast<unsigned char>(bytes[i + 1]) == 0x80 &&
                            static_cast<unsigned char>(bytes[i + 2]) == 0x80 && full.isValid();
        if (!isTab && !isHalf && !isFull) continue;
        const long pos = a + i;
        const int x = static_cast<int>(Sci(SCI_POINTXFROMPOSITION, 0, pos));
        // Positions are byte offsets, so the next character starts three bytes on after a
        // full-width space and one byte on after a tab or blank.
        const int x2 = static_cast<int>(Sci(SCI_POINTXFROMPOSITION, 0, pos + (isFull ? 3 : 1)));
        if (isTab) drawTab(p, tab, x, x2, y, lineHeight, charWidth);
        if (isHalf) drawHalfSpace(p, half, x, x2, y, lineHeight);
        if (isFull) {
          drawFullSpace(p, full, x, x2, y, lineHeight);
          // Together with the loop's own step this passes all three bytes.
          i += 2;
        }
      }
    }
    const int xEnd = static_cast<int>(Sci(SCI_POINTXFROMPOSITION, 0, end));
    // The last row has no break, so it gets the end-of-text mark instead of a line-end mark.
    if (row < rows - 1 && visible(m.CRColor))
      drawLineEnd(p, ToQColor(m.CRColor), xEnd, y, lineHeight, charWidth);
    if (row == rows - 1 && visible(m.EOFColor)) {
      QFont small = font();
      small.setPixelSize(std::max(6, lineHeight * 2 / 3));
      p.setFont(small);
      p.setPen(ToQColor(m.EOFColor));
      p.drawText(QRect(xEnd + 2, y, charWidth * 6, lineHeight), Qt::AlignVCenter | Qt::AlignLeft,
                 QStringLiteral("[EOF]"));
    }
  }
  if (visible(m.ULColor)) {
    // With the caret's row scrolled out of view, y falls outside the clip and nothing appears.
    const int y = static_cast<int>(Sci(SCI_POINTYFROMPOSITION, 0, Sci(SCI_GETCURRENTPOS)));
    p.setPen(QPen(ToQColor(m.ULColor), 1));
    p.drawLine(left, y + lineHeight - 1, width, y + lineHeight - 1);
  }
}

// ---- ruler --------------------------------------------------------------------------------

TEditorRuler::TEditorRuler(TEditor* editor) : QWidget(editor), editor_(editor) {
  QFont f = font();
  // A font sized in pixels reports a point size of -1 and ends up at 6 as well.
  f.setPointSize(std::max(6, f.pointSize() - 2));
  setFont(f);
  // Qt no longer erases the background, so paintEvent has to fill the whole widget before it may
  // return early.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize TEditorRuler::sizeHint() const {
  return QSize(100, fontMetrics().height() + 6);
}

void TEditorRuler::place() {
  const QRect vp = editor_->viewport()->geometry();
  const int h = sizeHint().height();
  // Sharing the viewport's x and width lets the ruler use the editor's horizontal coordinates,
  // such as textLeft(), unchanged.
  setGeometry(vp.x(), vp.y() - h, vp.width(), h);
}

void TEditorRuler::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const TEditorProp& prop = editor_->Properties();
  const QPalette pal = QApplication::palette();
  const QColor back = ToQColor(prop.RecNoBkColor).isValid() ? ToQColor(prop.RecNoBkColor)
                                                            : pal.color(QPalette::Button);
  p.fillRect(rect(), back);
  const QColor fore = pal.color(QPalette::ButtonText);
  p.setPen(fore);
  p.drawLine(0, height() - 1, width(), height() - 1);

  const int charWidth = static_cast<int>(editor_->SendScintilla(
      QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_DEFAULT, "0"));
  // A zero width would divide by zero below and keep the tick loop from ever moving right.
  if (charWidth <= 0) return;
  const int left = editor_->textLeft();
  const int xOffset = static_cast<int>(editor_->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET));
  const int step = prop.RulerSize > 0 ? prop.RulerSize : 10;
  p.setClipRect(left, 0, width() - left, height());

  const int caretX = left - xOffset + editor_->Col() * charWidth;
  p.fillRect(caretX, 0, charWidth, height() - 1, pal.color(QPalette::Highlight));

  // With 8-pixel columns and an offset of 20 drawing starts at column 2, four pixels left of the
  // text edge, where the clip cuts it off.
  const int firstCol = std::max(0, xOffset / charWidth);
  for (int col = firstCol;; ++col) {
    const int x = left - xOffset + col * charWidth;
    if (x > width()) break;
    int tick = height() / 5;
    // A step of 10 gives long, numbered ticks at 10 and 20, half ticks at 5 and 15 and short ones
    // between. Column 0 has a long tick without a number, and an odd step has no half ticks.
    if (col % step == 0) {
      tick = height() - 2;
      if (col > 0)
        p.drawText(QRect(x + 2, 0, charWidth * 4, height() - 2), Qt::AlignLeft | Qt::AlignTop,
                   QString::number(col));
    } else if (step % 2 == 0 && col % (step / 2) == 0) {
      tick = height() / 2;
    }
    p.drawLine(x, height() - 1 - tick, x, height() - 1);
  }
}
