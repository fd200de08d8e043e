// The pictures of the main image list, drawn with QPainter on a 16-unit grid so that every size
// comes out sharp. One flat style throughout: a dark outline, a few plain fills, and small
// badges (plus, minus, arrows) for variants of a picture.
#include "platform/ui/icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <initializer_list>

namespace {

// The palette shared by the pictures. kInk is also the default outline of the shape helpers and
// the default colour of Line and Polyline, so changing it here recolours those outlines without
// touching the pictures.
const QColor kInk(0x2f, 0x3b, 0x48);
const QColor kWhite(0xff, 0xff, 0xff);
const QColor kPaper(0xfb, 0xfc, 0xfd);
const QColor kBlue(0x3b, 0x7d, 0xd8);
const QColor kLightBlue(0xb4, 0xd0, 0xf4);
const QColor kGreen(0x3a, 0x9a, 0x48);
const QColor kLightGreen(0xbf, 0xe4, 0xb6);
const QColor kRed(0xd0, 0x45, 0x3a);
const QColor kYellow(0xf2, 0xc2, 0x30);
const QColor kFolder(0xf0, 0xc0, 0x5a);
const QColor kFolderLight(0xf8, 0xdc, 0x94);
const QColor kOrange(0xe8, 0x85, 0x2a);
const QColor kPurple(0x8a, 0x5c, 0xc7);
const QColor kGrey(0x8a, 0x94, 0x9e);
const QColor kLightGrey(0xdd, 0xe2, 0xe7);
const QColor kBrown(0xa8, 0x74, 0x3e);
const QColor kLightBrown(0xe2, 0xbd, 0x8a);
const QColor kTeal(0x24, 0x9a, 0x96);
const QColor kGold(0xe0, 0xa8, 0x1c);

class TGlyph {
 public:
  // Keeps a reference, so the painter must outlive the glyph and must already be scaled to the
  // grid.
  explicit TGlyph(QPainter& painter) : p(painter) {}

  // The width is in grid units and grows with the painter's scale: the default 1.0 is 1 pixel at
  // size 16 and 2 pixels at size 32. Round joins and caps let separately drawn strokes meet
  // without notches, and extend a line by half its width at either end.
  void Stroke(const QColor& c, qreal w = 1.0) {
    QPen pen(c, w);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
  }
  // An invalid colour, written QColor() in the pictures, means no brush at all. Qt::transparent is
  // a valid colour and gives a brush that paints nothing visible.
  void Fill(const QColor& c) { p.setBrush(c.isValid() ? QBrush(c) : QBrush(Qt::NoBrush)); }

  void Rect(qreal x, qreal y, qreal w, qreal h, const QColor& fill, const QColor& ink = kInk) {
    Stroke(ink);
    Fill(fill);
    p.drawRect(QRectF(x, y, w, h));
  }
  void Round(qreal x, qreal y, qreal w, qreal h, qreal r, const QColor& fill,
             const QColor& ink = kInk) {
    Stroke(ink);
    Fill(fill);
    p.drawRoundedRect(QRectF(x, y, w, h), r, r);
  }
  void Ellipse(qreal cx, qreal cy, qreal rx, qreal ry, const QColor& fill,
               const QColor& ink = kInk) {
    Stroke(ink);
    Fill(fill);
    p.drawEllipse(QPointF(cx, cy), rx, ry);
  }
  // Changes the pen but leaves the brush as it was, so a fill set before a Line is still in force
  // after it.
  void Line(qreal x1, qreal y1, qreal x2, qreal y2, const QColor& c = kInk, qreal w = 1.0) {
    Stroke(c, w);
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
  }
  // The last point is joined to the first, so callers list each corner once.
  void Poly(std::initializer_list<QPointF> pts, const QColor& fill, const QColor& ink = kInk) {
    Stroke(ink);
    Fill(fill);
    p.drawPolygon(QPolygonF(QVector<QPointF>(pts)));
  }
  // The open counterpart of Poly: the ends are not joined and the brush is cleared, which also
  // affects whatever is drawn next through `p`.
  void Polyline(std::initializer_list<QPointF> pts, const QColor& c = kInk, qreal w = 1.0) {
    Stroke(c, w);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF(QVector<QPointF>(pts)));
  }

  // A database drum.
  void Drum(qreal x, qreal y, qreal w, qreal h, const QColor& body, const QColor& top) {
    // Half the height of the elliptical rims. The straight sides run from y + 2 to y + h - 2, so h
    // has to be at least 4 or they would turn inside out.
    const qreal e = 2.0;
    QPainterPath side;
    side.moveTo(x, y + e);
    side.lineTo(x, y + h - e);
    // QPainterPath takes whole degrees, counter-clockwise from three o'clock: starting at 180 and
    // sweeping 180 goes from the left side through the bottom to the right side.
    side.arcTo(QRectF(x, y + h - 2 * e, w, 2 * e), 180, 180);
    side.lineTo(x + w, y + e);
    // The negative sweep runs clockwise from the right side back to the left along the front of
    // the upper rim, which ends the path where it began.
    side.arcTo(QRectF(x, y, w, 2 * e), 0, -180);
    Stroke(kInk);
    Fill(body);
    p.drawPath(side);
    // The lid comes after the side so that its full ellipse covers the upper edge. The whole drum
    // fills y to y + h: with y = 1.5 and h = 13 it ends at 14.5.
    Ellipse(x + w / 2, y + e, w / 2, e, top);
  }

  // A sheet of paper with a folded corner and optional text lines.
  void Page(qreal x, qreal y, qreal w, qreal h, int lines = 3, const QColor& lineColor = kGrey) {
    // Size of the folded corner: the outline cuts the upper right corner by this much, and the
    // polyline after it draws the fold.
    const qreal f = 3.0;
    Poly({{x, y}, {x + w - f, y}, {x + w, y + f}, {x + w, y + h}, {x, y + h}}, kPaper);
    Polyline({{x + w - f, y}, {x + w - f, y + f}, {x + w, y + f}});
    for (int i = 0; i < lines; ++i) {
      // Text lines start 4 units down, below the fold, and are 2.5 apart.
      const qreal ly = y + 4 + i * 2.5;
      // `lines` is an upper limit; lines closer than 1.5 units to the bottom edge are dropped.
      // With y = 0.5, h = 15 and 5 lines, the positions are 4.5, 7, 9.5, 12 and 14.5, and the last
      // is past the limit of 14, so four are drawn.
      if (ly > y + h - 1.5) break;
      // The last requested line is 2 units shorter, like the end of a paragraph. If the loop stops
      // before reaching it, the lines drawn are all of full length.
      Line(x + 2, ly, x + w - 2 - (i == lines - 1 ? 2 : 0), ly, lineColor);
    }
  }

  // Draws the back sheet with its tab first, then the front sheet from y + 5 down, so the back
  // shows only as a strip along the top. The height must be more than 5 for a front to remain.
  void Folder(qreal x, qreal y, qreal w, qreal h, const QColor& back, const QColor& front) {
    Poly({{x, y + 1},
          {x + 5, y + 1},
          {x + 6.5, y + 2.5},
          {x + w, y + 2.5},
          {x + w, y + h},
          {x, y + h}},
         back);
    Poly({{x, y + 5}, {x + w, y + 5}, {x + w, y + h}, {x, y + h}}, front);
  }

  // `s` scales the figure about the point (cx, top), but not the 1-unit outline. At s = 1 the
  // shoulders end 13 units below `top` and are 10 wide; at 0.7, as on the profile card, they end
  // 9.1 below and are 7 wide.
  void Person(qreal cx, qreal top, const QColor& shirt, qreal s = 1.0) {
    QPainterPath body;
    body.moveTo(cx - 5 * s, top + 13 * s);
    body.cubicTo(cx - 5 * s, top + 8 * s, cx + 5 * s, top + 8 * s, cx + 5 * s, top + 13 * s);
    body.closeSubpath();
    Stroke(kInk);
    Fill(shirt);
    p.drawPath(body);
    Ellipse(cx, top + 4.5 * s, 2.8 * s, 3 * s, QColor(0xf4, 0xd3, 0xb0));
  }

  void Table(qreal x, qreal y, qreal w, qreal h, const QColor& header) {
    Rect(x, y, w, h, kWhite);
    Rect(x, y, w, 3, header);
    for (qreal ly = y + 6; ly < y + h; ly += 3) Line(x, ly, x + w, ly, kGrey);
    Line(x + w / 2.5, y + 3, x + w / 2.5, y + h, kGrey);
    // Draws the dark frame again, because the grey lines end on it and would leave grey marks; the
    // transparent fill keeps the contents visible.
    Rect(x, y, w, h, Qt::transparent);
  }

  // The ring and its hole come first and the blade last, running down to the right. The key has a
  // fixed size and reaches to x + 11.5 and y + 13, so (x, y) alone decides whether it fits the
  // grid.
  void Key(qreal x, qreal y, const QColor& c) {
    Ellipse(x + 3.5, y + 3.5, 3, 3, c);
    Ellipse(x + 3.5, y + 3.5, 1, 1, kWhite);
    Poly({{x + 5.5, y + 5.5},
          {x + 11.5, y + 11.5},
          {x + 10, y + 13},
          {x + 8.5, y + 11.5},
          {x + 7.5, y + 12.5},
          {x + 6, y + 11},
          {x + 7, y + 10},
          {x + 4, y + 7}},
         c);
  }

  // An arrow from (x1, y1) to (x2, y2) with a filled head.
  void Arrow(qreal x1, qreal y1, qreal x2, qreal y2, const QColor& c, qreal w = 2.0) {
    const QLineF shaft(QPointF(x1, y1), QPointF(x2, y2));
    // The direction comes from the two points, so they must differ.
    QLineF unit = shaft.unitVector();
    const QPointF d(unit.dx(), unit.dy());
    // The direction turned by a right angle, used to spread the head to both sides of the shaft.
    const QPointF n(-d.y(), d.x());
    const QPointF tip(x2, y2);
    // The head is 4 units long and 6 wide whatever the line width. From (7, 7.5) to (15, 7.5) the
    // base is (11, 7.5) and the head's rear corners are (11, 10.5) and (11, 4.5). The points
    // should be more than 4 apart, otherwise no shaft is left in front of the start.
    const QPointF base = tip - d * 4.0;
    // The shaft stops at the base of the head; drawn to the tip, its round cap would blunt the
    // point.
    Line(x1, y1, base.x(), base.y(), c, w);
    Stroke(c, 0.8);
    Fill(c);
    p.drawPolygon(QPolygonF({tip, base + n * 3.0, base - n * 3.0}));
  }

  void Magnifier(qreal cx, qreal cy, qreal r, const QColor& glass = kLightBlue) {
    // The handle starts on the rim at 45 degrees (0.7 is about the cosine) and runs 4 units down
    // and right. It is drawn before the glass, which then covers its round inner end.
    Line(cx + r * 0.7, cy + r * 0.7, cx + r * 0.7 + 4, cy + r * 0.7 + 4, kInk, 2.5);
    Ellipse(cx, cy, r, r, glass);
  }

  // A round badge in the lower right corner with a plus, a minus or a cross.
  void Badge(const QColor& c, char sign, qreal cx = 12, qreal cy = 12, qreal r = 3.5) {
    // The white rim separates the badge from the picture below it, so the badge has to be drawn
    // last. The default centre and radius reach 15.5, just inside the grid.
    Ellipse(cx, cy, r, r, c, kWhite);
    const qreal a = r * 0.55;
    // Plus and minus share the horizontal bar, and plus adds the vertical one. A sign other than
    // '+', '-' or 'x' leaves a plain disc.
    if (sign == '+' || sign == '-') Line(cx - a, cy, cx + a, cy, kWhite, 1.4);
    if (sign == '+') Line(cx, cy - a, cx, cy + a, kWhite, 1.4);
    if (sign == 'x') {
      Line(cx - a, cy - a, cx + a, cy + a, kWhite, 1.4);
      Line(cx - a, cy + a, cx + a, cy - a, kWhite, 1.4);
    }
  }

  // `s` scales the tick, 10 units wide and 7.5 high at s = 1, but not the stroke of 2.6. (x, y) is
  // the corner of its bounding box, not a point on the tick.
  void Check(qreal x, qreal y, qreal s, const QColor& c) {
    Polyline({{x, y + 4 * s}, {x + 3.5 * s, y + 7.5 * s}, {x + 10 * s, y}}, c, 2.6);
  }

  void Cross(qreal cx, qreal cy, qreal r, const QColor& c, qreal w = 2.6) {
    Line(cx - r, cy - r, cx + r, cy + r, c, w);
    Line(cx - r, cy + r, cx + r, cy - r, c, w);
  }

  // `r` is the radius at the tooth tips; the gaps between teeth lie at 0.72 of it and the hole at
  // 0.3. For r = 6.5 the gaps are at 4.68.
  void Gear(qreal cx, qreal cy, qreal r, const QColor& c) {
    QPainterPath path;
    const int teeth = 8;
    // Sixteen steps of 22.5 degrees alternate between tooth and gap.
    for (int i = 0; i < teeth * 2; ++i) {
      const qreal rr = (i % 2 == 0) ? r : r * 0.72;
      // Both ends of a step have the same radius. The next step starts at the same angle with the
      // other radius, and the line between those two points forms the side of a tooth.
      for (int k = 0; k < 2; ++k) {
        const qreal ang = (i + k) * M_PI / teeth;
        const QPointF pt(cx + rr * std::cos(ang), cy + rr * std::sin(ang));
        // The first point must open the path with moveTo; otherwise the outline would start with a
        // line from the origin.
        if (i == 0 && k == 0)
          path.moveTo(pt);
        else
          path.lineTo(pt);
      }
    }
    path.closeSubpath();
    Stroke(kInk);
    Fill(c);
    p.drawPath(path);
    Ellipse(cx, cy, r * 0.3, r * 0.3, kWhite);
  }

  // Fixed size, 12 wide and 14 high, with (x, y) the upper left corner of its bounds; marks placed
  // on it by the pictures are positioned by hand to match.
  void Shield(qreal x, qreal y, const QColor& c) {
    QPainterPath path;
    path.moveTo(x + 6, y);
    path.lineTo(x + 12, y + 2);
    path.cubicTo(x + 12, y + 9, x + 9, y + 12, x + 6, y + 14);
    path.cubicTo(x + 3, y + 12, x, y + 9, x, y + 2);
    path.closeSubpath();
    Stroke(kInk);
    Fill(c);
    p.drawPath(path);
  }

  void Window(qreal x, qreal y, qreal w, qreal h, const QColor& title = kBlue) {
    Rect(x, y, w, h, kWhite);
    Rect(x, y, w, 2.5, title);
  }

  // Public because some pictures need arcs, paths or dashed pens that the helpers don't offer.
  // Such code has to set the pen and brush before drawing.
  QPainter& p;
};

// Each picture; false when the index has none.
bool Draw(TGlyph& g, int index) {
  // A picture is one case that draws back to front and returns true. Its number is its position in
  // the image list, so renumbering a case changes the picture wherever that index is used.
  switch (index) {
    case 0:  // the program: a drum with a spark of activity
      g.Drum(2.5, 1.5, 11, 13, kBlue, kLightBlue);
      g.Poly({{9, 5}, {6, 9.5}, {8, 9.5}, {7, 13}, {10.5, 8}, {8.5, 8}}, kYellow);
      return true;
    case 1:  // database
      g.Drum(3.5, 1.5, 9, 13, kBlue, kLightBlue);
      g.Line(3.5, 7, 3.5 + 9, 7, kLightBlue);
      return true;
    case 2:  // user
      g.Person(8, 1.5, kBlue);
      return true;
    case 3:  // the connected user
      g.Person(8, 1.5, kGreen);
      return true;
    case 4:  // schema
      g.Folder(1.5, 2.5, 13, 11, kFolder, kFolderLight);
      return true;
    case 5:  // server and sessions
      g.Rect(1.5, 2.5, 13, 9, kLightBlue);
      g.Rect(3.5, 4.5, 9, 5, kBlue);
      g.Poly({{5.5, 11.5}, {10.5, 11.5}, {11.5, 14.5}, {4.5, 14.5}}, kLightGrey);
      return true;
    case 6:  // locks
      g.Stroke(kInk, 1.8);
      g.Fill(QColor());
      // drawArc counts in sixteenths of a degree, unlike arcTo. This is the upper half of the
      // ellipse, from (11.5, 6) over the top to (4.5, 6), where the two lines carry it on down to
      // the body.
      g.p.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
      g.Line(4.5, 6, 4.5, 7.5, kInk, 1.8);
      g.Line(11.5, 6, 11.5, 7.5, kInk, 1.8);
      g.Round(2.5, 7.5, 11, 7, 1, kGold);
      g.Line(8, 10, 8, 12, kInk, 1.5);
      return true;
    case 7:  // export
      g.Drum(1.5, 3.5, 8, 11, kBlue, kLightBlue);
      g.Arrow(7, 7.5, 15, 7.5, kGreen);
      return true;
    case 8:  // import
      g.Drum(6.5, 3.5, 8, 11, kBlue, kLightBlue);
      g.Arrow(0.5, 7.5, 9, 7.5, kOrange);
      return true;
    case 9:  // loader
      g.Page(1.5, 0.5, 7, 9, 2);
      g.Drum(6.5, 6.5, 8, 8.5, kBlue, kLightBlue);
      g.Arrow(4.5, 8, 4.5, 14.5, kOrange, 1.6);
      return true;
    case 10:  // SQL
      g.Page(2.5, 0.5, 11, 15, 5, kBlue);
      g.Rect(4.5, 9.5, 5, 3, kYellow, kOrange);
      return true;
    case 11:  // script
      g.Page(2.5, 0.5, 11, 15, 5, kGrey);
      g.Polyline({{5, 11}, {6.5, 12.5}, {5, 14}}, kGreen, 1.3);
      g.Line(8, 14, 10.5, 14, kGreen, 1.3);
      return true;
    case 12:  // tables and columns
      g.Table(1.5, 2.5, 13, 11, kBlue);
      // Alpha 160 of 255 lets the rows and header show through the highlighted column.
      g.Rect(6.5, 2.5, 3, 11, QColor(0xf2, 0xc2, 0x30, 160), kOrange);
      return true;
    case 13:  // log on
      g.Drum(7.5, 2.5, 7, 11, kBlue, kLightBlue);
      g.Arrow(0.5, 8, 9, 8, kGreen);
      return true;
    case 14:  // log off
      g.Drum(1.5, 2.5, 7, 11, kGrey, kLightGrey);
      g.Arrow(6.5, 8, 15.5, 8, kRed);
      return true;
    case 15:  // commit, compile
      g.Check(2.5, 3.5, 1.1, kGreen);
      return true;
    case 16: {  // roll back, refresh
      g.Stroke(kBlue, 2.2);
      g.Fill(QColor());
      // The arc starts at 60 degrees and sweeps 270 counter-clockwise, which leaves a gap on the
      // right. The arrowhead sits on the starting end, near (10.8, 3.2), so the arrow points
      // clockwise.
      g.p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 270 * 16);
      g.Poly({{9.5, 0.5}, {14, 3}, {10, 6.5}}, kBlue, kBlue);
      return true;
    }
    case 17:  // open
      g.Poly({{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {12.5, 5}, {12.5, 7.5}, {1.5, 7.5}}, kFolder);
      g.Poly({{1.5, 13.5}, {4, 7.5}, {15, 7.5}, {12.5, 13.5}}, kFolderLight);
      // The slanted front leaves the left side open between 7.5 and 13.5; this line joins the back
      // to the front's lower corner.
      g.Line(1.5, 7.5, 1.5, 13.5);
      return true;
    case 18:  // save
      g.Round(1.5, 1.5, 13, 13, 1, kBlue);
      g.Rect(4.5, 1.5, 7, 5, kWhite);
      g.Rect(3.5, 9.5, 9, 5, kLightGrey);
      g.Rect(9, 2.5, 1.5, 3, kInk);
      return true;
    case 19: {  // undo
      QPainterPath path;
      path.moveTo(4, 7);
      path.cubicTo(9, 2, 15, 5, 13, 12);
      g.Stroke(kBlue, 2.2);
      // drawPath would fill the area between an open curve and the straight line joining its ends,
      // so the brush must be empty for a bare stroke.
      g.Fill(QColor());
      g.p.drawPath(path);
      g.Poly({{1, 4}, {7, 3}, {4, 9.5}}, kBlue, kBlue);
      return true;
    }
    case 20:  // cut
      g.Line(4.5, 1.5, 10, 10, kInk, 1.4);
      g.Line(11.5, 1.5, 6, 10, kInk, 1.4);
      g.Ellipse(4.5, 12, 2.5, 2.5, kRed);
      g.Ellipse(11.5, 12, 2.5, 2.5, kRed);
      return true;
    case 21:  // copy
      g.Page(1.5, 0.5, 8, 10, 2);
      g.Page(6.5, 5.5, 8, 10, 3, kBlue);
      return true;
    case 22:  // paste
      g.Round(1.5, 2.5, 10, 13, 1, kLightBrown);
      g.Rect(4, 1, 5, 3, kGrey);
      g.Page(7.5, 6.5, 7, 9, 2, kBlue);
      return true;
    case 23:  // find
      g.Magnifier(6.5, 6.5, 4.5);
      return true;
    case 24:  // search in the texts
      g.Page(1.5, 0.5, 10, 13, 4);
      g.Magnifier(10, 10, 3, kYellow);
      return true;
    case 25:  // cascade windows
      // Painted from back to front, so the lowest window ends up on top.
      g.Window(0.5, 0.5, 9, 7);
      g.Window(3.5, 4, 9, 7);
      g.Window(6.5, 7.5, 9, 7);
      return true;
    case 26:  // tile horizontally
      g.Window(1.5, 1.5, 13, 6);
      g.Window(1.5, 8.5, 13, 6);
      return true;
    case 27:  // tile vertically
      g.Window(0.5, 1.5, 7, 13);
      g.Window(8.5, 1.5, 7, 13);
      return true;
    case 28:  // execute
      g.Poly({{3.5, 1.5}, {13.5, 8}, {3.5, 14.5}}, kGreen);
      return true;
    case 31:  // add all
      g.Poly({{1.5, 3}, {7, 8}, {1.5, 13}}, kBlue);
      g.Poly({{8, 3}, {13.5, 8}, {8, 13}}, kBlue);
      return true;
    case 32:  // add
      g.Poly({{4.5, 2.5}, {11.5, 8}, {4.5, 13.5}}, kBlue);
      return true;
    case 33:  // remove
      g.Poly({{11.5, 2.5}, {4.5, 8}, {11.5, 13.5}}, kBlue);
      return true;
    case 34:  // remove all
      g.Poly({{14.5, 3}, {9, 8}, {14.5, 13}}, kBlue);
      g.Poly({{8, 3}, {2.5, 8}, {8, 13}}, kBlue);
      return true;
    case 35:  // move up
      g.Poly({{8, 2.5}, {14, 9}, {10.5, 9}, {10.5, 14}, {5.5, 14}, {5.5, 9}, {2, 9}}, kGreen);
      return true;
    case 36:  // move down
      g.Poly({{8, 13.5}, {14, 7}, {10.5, 7}, {10.5, 2}, {5.5, 2}, {5.5, 7}, {2, 7}}, kGreen);
      return true;
    case 37:  // first record
      g.Line(2.5, 2, 13.5, 2, kInk, 2);
      g.Poly({{8, 4}, {14, 10.5}, {10.5, 10.5}, {10.5, 15}, {5.5, 15}, {5.5, 10.5}, {2, 10.5}},
             kGreen);
      return true;
    case 38:  // last record
      g.Line(2.5, 14, 13.5, 14, kInk, 2);
      g.Poly({{8, 12}, {14, 5.5}, {10.5, 5.5}, {10.5, 1}, {5.5, 1}, {5.5, 5.5}, {2, 5.5}}, kGreen);
      return true;
    case 39:  // add a row
      g.Table(0.5, 0.5, 11, 10, kBlue);
      g.Badge(kGreen, '+', 11.5, 11.5, 4);
      return true;
    case 40:  // delete a row
      g.Table(0.5, 0.5, 11, 10, kBlue);
      g.Badge(kRed, '-', 11.5, 11.5, 4);
      return true;
    case 41:  // delete
      g.Cross(8, 8, 5, kRed, 3);
      return true;
    case 42:  // exit
      g.Rect(2.5, 1.5, 8, 13, kBrown);
      g.Poly({{2.5, 1.5}, {7.5, 3.5}, {7.5, 15.5}, {2.5, 14.5}}, kLightBrown);
      g.Arrow(8, 8, 15.5, 8, kRed, 1.8);
      return true;
    case 43:  // debugger
      // The legs come first, so that the body covers their inner ends.
      g.Line(3, 4, 5.5, 6);
      g.Line(13, 4, 10.5, 6);
      g.Line(2, 9, 5, 9);
      g.Line(14, 9, 11, 9);
      g.Line(3, 14, 5.5, 12);
      g.Line(13, 14, 10.5, 12);
      g.Ellipse(8, 9.5, 3.5, 5, kRed);
      g.Ellipse(8, 4, 2.2, 2, kInk);
      g.Line(8, 6, 8, 14.5, kInk);
      return true;
    case 44:  // spreadsheet workbook
      g.Round(1.5, 1.5, 13, 13, 1.5, kGreen);
      g.Cross(8, 8, 3.2, kWhite, 2.2);
      return true;
    case 45:  // table
      g.Table(1.5, 2.5, 13, 11, kBlue);
      return true;
    case 46:  // index
      g.Key(1.5, 1.5, kGold);
      return true;
    case 47: {  // view
      g.Table(1.5, 1.5, 13, 8, kTeal);
      QPainterPath eye;
      eye.moveTo(2, 12.5);
      // A quadratic curve reaches halfway to its control point: controls at 7.5 and 17.5 give an
      // eye from 10 to 15, clear of the table that ends at 9.5.
      eye.quadTo(8, 7.5, 14, 12.5);
      eye.quadTo(8, 17.5, 2, 12.5);
      g.Stroke(kInk);
      g.Fill(kWhite);
      g.p.drawPath(eye);
      g.Ellipse(8, 12.5, 1.8, 1.8, kTeal);
      return true;
    }
    case 48:    // Java source
    case 49:    // Java class
    case 50: {  // Java resource
      g.Poly({{3.5, 6.5}, {11.5, 6.5}, {10.5, 14.5}, {4.5, 14.5}}, kLightBrown);
      g.Stroke(kInk);
      g.Fill(QColor());
      g.p.drawArc(QRectF(9.5, 8, 4, 4), -90 * 16, 180 * 16);
      // The three Java pictures share the cup and differ only in the colour of the steam, chosen
      // by index.
      const QColor steam = index == 48 ? kRed : index == 49 ? kBlue : kGreen;
      g.Polyline({{6, 5}, {5, 3}, {6, 1}}, steam, 1.2);
      g.Polyline({{9, 5}, {8, 3}, {9, 1}}, steam, 1.2);
      return true;
    }
    case 51:  // procedure
      g.Gear(8, 8, 6.5, kGrey);
      return true;
    case 52: {  // function
      g.Round(1.5, 1.5, 13, 13, 3, kPurple);
      QPainterPath f;
      f.moveTo(11, 4);
      f.cubicTo(9, 3, 8, 4, 7.5, 6);
      f.lineTo(6.5, 11);
      f.cubicTo(6, 13, 5, 13.5, 4, 12.5);
      g.Stroke(kWhite, 1.6);
      // Round has left a purple brush. It is cleared so that the curve is only stroked.
      g.Fill(QColor());
      g.p.drawPath(f);
      g.Line(5, 7, 10, 7, kWhite, 1.4);
      return true;
    }
    case 53:  // package
      g.Poly({{1.5, 5}, {8, 2}, {14.5, 5}, {14.5, 12}, {8, 15}, {1.5, 12}}, kLightBrown);
      g.Polyline({{1.5, 5}, {8, 8}, {14.5, 5}});
      g.Line(8, 8, 8, 15);
      g.Line(4.8, 3.5, 11.2, 6.5, kBrown, 1.4);
      return true;
    case 54:  // package body
      g.Poly({{1.5, 7}, {8, 10}, {14.5, 7}, {14.5, 12}, {8, 15}, {1.5, 12}}, kLightBrown);
      g.Line(8, 10, 8, 15);
      g.Poly({{1.5, 7}, {0.5, 3.5}, {7, 6.5}, {8, 10}}, kBrown);
      g.Poly({{14.5, 7}, {15.5, 3.5}, {9, 6.5}, {8, 10}}, kBrown);
      g.Page(5.5, 0.5, 5, 6, 1, kBlue);
      return true;
    case 55:  // type
      g.Round(1.5, 1.5, 13, 13, 2, kOrange);
      g.Line(4.5, 4.5, 11.5, 4.5, kWhite, 2);
      g.Line(8, 4.5, 8, 12, kWhite, 2);
      return true;
    case 56:  // type body
      g.Round(0.5, 0.5, 10, 10, 2, kOrange);
      g.Line(3, 3, 8, 3, kWhite, 1.6);
      g.Line(5.5, 3, 5.5, 8.5, kWhite, 1.6);
      g.Page(7.5, 5.5, 8, 10, 3, kOrange);
      return true;
    case 57:  // trigger
      g.Poly({{9.5, 0.5}, {3, 9}, {7.5, 9}, {5.5, 15.5}, {13, 6}, {8.5, 6}}, kYellow, kOrange);
      return true;
    case 58:  // sequence
      // The bars share a base line at 14.5, so a changed height needs a changed y: 9.5 + 5, 6.5 +
      // 8 and 2.5 + 12.
      g.Rect(1.5, 9.5, 3.5, 5, kLightBlue);
      g.Rect(6.5, 6.5, 3.5, 8, kBlue);
      g.Rect(11.5, 2.5, 3.5, 12, kInk);
      return true;
    case 59:  // cluster
      g.Drum(0.5, 1.5, 7, 8, kBlue, kLightBlue);
      g.Drum(8.5, 1.5, 7, 8, kBlue, kLightBlue);
      g.Drum(4.5, 7.5, 7, 8, kTeal, kLightGreen);
      return true;
    case 60:  // synonym
      g.Rect(0.5, 0.5, 8, 7, kLightBlue);
      g.Rect(7.5, 8.5, 8, 7, kLightGreen);
      g.Arrow(4.5, 8, 7, 12, kInk, 1.4);
      return true;
    case 61:  // materialized view
      g.Table(1.5, 2.5, 13, 11, kGreen);
      g.Ellipse(11.5, 11.5, 3.5, 3.5, kWhite, kTeal);
      g.Ellipse(11.5, 11.5, 1.5, 1.5, kTeal, kTeal);
      return true;
    case 62:  // materialized view log
      g.Page(1.5, 0.5, 11, 15, 5, kGreen);
      g.Rect(1.5, 0.5, 8, 2.5, kGreen);
      return true;
    case 63:  // refresh group
      g.Stroke(kGreen, 2.0);
      g.Fill(QColor());
      // Two three-quarter circles that interlock: this one is open at the upper right, the next at
      // the lower left.
      g.p.drawArc(QRectF(1.5, 1.5, 9, 9), 90 * 16, 270 * 16);
      g.Stroke(kBlue, 2.0);
      g.p.drawArc(QRectF(5.5, 5.5, 9, 9), -90 * 16, 270 * 16);
      return true;
    case 64:  // database link
      g.Stroke(kInk, 2.6);
      g.Fill(QColor());
      g.p.drawRoundedRect(QRectF(1.5, 4.5, 8, 5), 2.5, 2.5);
      // Only the pen changes here; the empty brush stays in force, so both links remain hollow.
      g.Stroke(kBlue, 2.6);
      g.p.drawRoundedRect(QRectF(6.5, 7.5, 8, 5), 2.5, 2.5);
      return true;
    case 65:  // library
      g.Rect(1.5, 2.5, 3, 12, kRed);
      g.Rect(5.5, 1.5, 3, 13, kBlue);
      g.Poly({{9.5, 3.5}, {12, 2.5}, {15, 13.5}, {12.5, 14.5}}, kGreen);
      return true;
    case 66:  // constraint
      g.Shield(2, 1, kGreen);
      g.Check(4.8, 5.5, 0.65, kWhite);
      return true;
    case 67:  // profile
      g.Round(0.5, 2.5, 15, 11, 1.5, kLightGrey);
      g.Person(5, 3.5, kBlue, 0.7);
      g.Line(9.5, 6, 13.5, 6, kGrey);
      g.Line(9.5, 8.5, 13.5, 8.5, kGrey);
      g.Line(9.5, 11, 12, 11, kGrey);
      return true;
    case 68:  // role
      g.Person(10.5, 0.5, kPurple, 0.85);
      g.Person(6, 2.5, kOrange, 0.95);
      return true;
    case 69:  // tablespace
      // Stacked from the bottom up. The drums are 6.5 high but only 4 apart, so each one above
      // covers the lid of the one below.
      g.Drum(1.5, 8.5, 13, 6.5, kGrey, kLightGrey);
      g.Drum(1.5, 4.5, 13, 6.5, kGrey, kLightGrey);
      g.Drum(1.5, 0.5, 13, 6.5, kBlue, kLightBlue);
      return true;
    case 70:  // rollback segment
      g.Drum(5.5, 3.5, 9, 11, kGrey, kLightGrey);
      g.Arrow(8, 8, 0.5, 8, kBlue, 1.8);
      return true;
    case 72:  // directory, group of entries
      g.Folder(1.5, 2.5, 13, 11, kGrey, kLightGrey);
      return true;
    case 73:  // table partition
      g.Table(0.5, 1.5, 15, 13, kBlue);
      g.Stroke(kRed, 1.4);
      g.p.setBrush(Qt::NoBrush);
      {
        // Stroke makes solid pens, so the dashed one is built here. The line at y = 9 lies midway
        // between the row lines at 7.5 and 10.5, which keeps it distinct from them.
        QPen pen(kRed, 1.4, Qt::DashLine);
        g.p.setPen(pen);
        g.p.drawLine(QPointF(0.5, 9), QPointF(15.5, 9));
      }
      return true;
    case 74:  // index partition
      g.Key(0.5, 0.5, kGold);
      {
        QPen pen(kRed, 1.4, Qt::DashLine);
        g.p.setPen(pen);
        // Runs from lower left to upper right, across the direction of the key's blade.
        g.p.drawLine(QPointF(1, 15), QPointF(15, 1));
      }
      return true;
    case 75:  // tree: schema, then objects
      g.Folder(0.5, 0.5, 8, 6.5, kFolder, kFolderLight);
      g.Polyline({{3, 7}, {3, 12}, {8, 12}}, kGrey);
      g.Table(8.5, 9.5, 7, 5, kBlue);
      return true;
    case 76:  // tree: objects, then schema
      g.Table(0.5, 0.5, 7, 5, kBlue);
      g.Polyline({{3, 6}, {3, 12}, {7.5, 12}}, kGrey);
      g.Folder(7.5, 8.5, 8, 6.5, kFolder, kFolderLight);
      return true;
    case 79:  // return value
      g.Polyline({{13, 2}, {13, 9}, {5, 9}}, kPurple, 2.2);
      g.Poly({{1.5, 9}, {6, 5}, {6, 13}}, kPurple, kPurple);
      return true;
    case 80:  // input argument
      g.Rect(8.5, 2.5, 6, 11, kLightBlue);
      // The tip at 10.5 lies inside the box that starts at 8.5, so the arrow must follow the box
      // to show as entering it. The output picture mirrors this with an arrow that starts inside
      // its box.
      g.Arrow(0.5, 8, 10.5, 8, kBlue);
      return true;
    case 81:  // output argument
      g.Rect(1.5, 2.5, 6, 11, kLightGreen);
      g.Arrow(5.5, 8, 15.5, 8, kGreen);
      return true;
    case 82:  // input and output argument
      g.Rect(5.5, 2.5, 5, 11, kLightGrey);
      g.Arrow(8, 5.5, 15.5, 5.5, kGreen, 1.6);
      g.Arrow(8, 10.5, 0.5, 10.5, kBlue, 1.6);
      return true;
    case 83: {  // step over the next line
      QPainterPath hop;
      hop.moveTo(2.5, 9);
      hop.cubicTo(2.5, 1.5, 12, 1.5, 12.5, 7);
      g.Stroke(kBlue, 2);
      g.p.setBrush(Qt::NoBrush);
      g.p.drawPath(hop);
      g.Poly({{12.5, 10}, {9.5, 6}, {15.5, 6}}, kBlue, kBlue);
      g.Rect(1.5, 12.5, 13, 2.5, kLightGrey);
      return true;
    }
    case 84:  // trace into a call
      g.Rect(7.5, 9.5, 8, 6, kLightGrey);
      g.Polyline({{1.5, 1.5}, {1.5, 6}, {11.5, 6}}, kBlue, 2);
      // Takes over at (11.5, 6), where the polyline ends, and has the same width and colour, so
      // the two read as one bent arrow. The next picture is built the same way in the opposite
      // direction.
      g.Arrow(11.5, 6, 11.5, 13, kBlue, 2);
      return true;
    case 85:  // back to the caller
      g.Rect(7.5, 9.5, 8, 6, kLightGrey);
      g.Polyline({{11.5, 13}, {11.5, 5}}, kOrange, 2);
      g.Arrow(11.5, 5, 1.5, 5, kOrange, 2);
      return true;
    case 86:  // value input
      g.Page(1.5, 0.5, 11, 15, 5);
      g.Poly({{14.5, 4}, {15.5, 5}, {9, 11.5}, {7.5, 12}, {8, 10.5}}, kYellow);
      return true;
    case 87:  // rows and columns exchanged
      g.Table(0.5, 0.5, 9, 9, kBlue);
      g.Polyline({{11.5, 3}, {13.5, 3}, {13.5, 9.5}}, kGreen, 1.6);
      // The bent arrows are put together from a polyline and a triangle, with the shaft ending at
      // the base of the head.
      g.Poly({{13.5, 12.5}, {11, 9.5}, {16, 9.5}}, kGreen, kGreen);
      g.Polyline({{3, 11.5}, {3, 13.5}, {9.5, 13.5}}, kGreen, 1.6);
      g.Poly({{12.5, 13.5}, {9.5, 11}, {9.5, 16}}, kGreen, kGreen);
      return true;
    case 88: {  // comments
      QPainterPath bubble;
      bubble.addRoundedRect(QRectF(1.5, 1.5, 13, 9), 2.5, 2.5);
      bubble.moveTo(4, 10.5);
      bubble.lineTo(3.5, 14.5);
      bubble.lineTo(8, 10.5);
      g.Stroke(kInk);
      g.Fill(kLightBlue);
      // simplified() merges the rounded box and the tail into one outline. Without it the bottom
      // edge of the box would be stroked across the opening of the tail.
      g.p.drawPath(bubble.simplified());
      g.Line(4, 4.5, 12, 4.5, kBlue);
      g.Line(4, 7, 10, 7, kBlue);
      return true;
    }
    case 89:  // plan
      g.Rect(5.5, 0.5, 5, 4, kBlue);
      g.Polyline({{8, 4.5}, {8, 6.5}, {3.5, 6.5}, {3.5, 9.5}}, kInk);
      g.Polyline({{8, 6.5}, {12.5, 6.5}, {12.5, 9.5}}, kInk);
      g.Rect(1, 9.5, 5, 4, kGreen);
      g.Rect(10, 9.5, 5, 4, kOrange);
      return true;
    case 91:  // privileges
      g.Key(0.5, 0.5, kGold);
      g.Badge(kGreen, '+', 12, 12, 3.5);
      return true;
    case 92:  // dependencies
      g.Rect(0.5, 1.5, 6, 5, kLightBlue);
      g.Rect(9.5, 9.5, 6, 5, kLightGreen);
      g.Arrow(4, 7, 9, 12, kInk, 1.2);
      g.Arrow(12, 9, 7, 4, kRed, 1.2);
      return true;
    case 93:  // templates
      g.Rect(2.5, 1.5, 11, 13, kTeal);
      g.Rect(4.5, 1.5, 1.5, 13, kInk);
      g.Rect(7.5, 4, 4.5, 3, kWhite);
      return true;
    case 94:  // connection
      g.Drum(4.5, 1.5, 9, 10, kBlue, kLightBlue);
      g.Line(0.5, 14, 6, 14, kInk, 1.5);
      g.Line(6, 14, 9, 11.5, kInk, 1.5);
      g.Rect(1, 12, 3, 4, kGreen);
      return true;
    case 95:  // hierarchy of objects
      g.Rect(0.5, 0.5, 5, 4, kFolder);
      g.Polyline({{3, 4.5}, {3, 13}, {8.5, 13}}, kGrey);
      g.Line(3, 8, 8.5, 8, kGrey);
      g.Rect(8.5, 6, 6, 4, kBlue);
      g.Rect(8.5, 11, 6, 4, kBlue);
      return true;
    case 96:  // filter and sort
      g.Poly({{1.5, 2.5}, {14.5, 2.5}, {9.5, 8.5}, {9.5, 14}, {6.5, 12.5}, {6.5, 8.5}}, kLightBlue);
      return true;
    case 98:  // print
      g.Rect(3.5, 0.5, 9, 6, kWhite);
      g.Round(0.5, 5.5, 15, 7, 1.5, kGrey);
      g.Rect(3.5, 10.5, 9, 5, kWhite);
      g.Ellipse(13, 7.5, 0.8, 0.8, kGreen, kGreen);
      return true;
    case 99:  // print preview
      g.Page(1.5, 0.5, 11, 15, 5);
      g.Magnifier(9.5, 9.5, 3.2, kYellow);
      return true;
    case 100:  // zoom in
      g.Magnifier(6.5, 6.5, 4.8, kWhite);
      g.Line(4.5, 6.5, 8.5, 6.5, kGreen, 1.6);
      g.Line(6.5, 4.5, 6.5, 8.5, kGreen, 1.6);
      return true;
    case 101:  // zoom out
      g.Magnifier(6.5, 6.5, 4.8, kWhite);
      g.Line(4.5, 6.5, 8.5, 6.5, kRed, 1.6);
      return true;
    case 103:  // test data
      g.Table(0.5, 0.5, 12, 11, kOrange);
      // The gear reaches 15.5 to the right and down, and covers the table's lower right corner.
      g.Gear(11.5, 11.5, 4, kYellow);
      return true;
    case 105:  // statement statistics
      g.Ellipse(8, 9, 6, 6, kWhite);
      g.Rect(6.5, 0.5, 3, 2, kInk);
      g.Line(8, 9, 8, 5, kRed, 1.4);
      g.Line(8, 9, 11, 9, kInk, 1.2);
      return true;
    case 106:  // table access matrix
      g.Rect(1.5, 1.5, 6, 6, kGreen);
      g.Rect(8.5, 1.5, 6, 6, kBlue);
      g.Rect(1.5, 8.5, 6, 6, kOrange);
      g.Rect(8.5, 8.5, 6, 6, kRed);
      return true;
    case 107:  // statistics
      g.Line(1, 15, 15, 15, kInk);
      g.Line(1, 1, 1, 15, kInk);
      // The bars stand on 14.5, just above the axis at 15: y plus height is the same for all
      // three.
      g.Rect(3.5, 8.5, 3, 6, kBlue);
      g.Rect(7.5, 4.5, 3, 10, kGreen);
      g.Rect(11.5, 10.5, 3, 4, kOrange);
      return true;
    case 115:  // index of a key constraint
      g.Key(1.5, 1.5, kLightGrey);
      // The blank sign gives a plain green disc. It sits at the upper right, away from the key's
      // blade.
      g.Badge(kGreen, ' ', 12.5, 4, 2.5);
      return true;
    case 117:  // clear filter and sort
      // A smaller funnel than the filter picture's, moved to the upper left to leave room for the
      // badge.
      g.Poly({{0.5, 1.5}, {12.5, 1.5}, {8, 7}, {8, 12}, {5, 10.5}, {5, 7}}, kLightBlue);
      g.Badge(kRed, 'x', 12, 12, 3.8);
      return true;
    case 118:  // description
      g.Ellipse(8, 8, 6.5, 6.5, kBlue);
      g.Line(8, 7, 8, 12, kWhite, 2);
      g.Ellipse(8, 4.5, 0.9, 0.9, kWhite, kWhite);
      return true;
    case 119:  // comparison
      g.Page(0.5, 0.5, 8, 11, 3, kBlue);
      g.Page(7.5, 4.5, 8, 11, 3, kGreen);
      g.Line(4, 13.5, 7, 13.5, kRed, 1.4);
      g.Line(9, 2.5, 12, 2.5, kRed, 1.4);
      return true;
    case 120:  // index advice
      g.Ellipse(8, 6, 4.5, 4.8, kYellow, kOrange);
      g.Rect(6, 10.5, 4, 3, kGrey);
      g.Line(6.5, 15, 9.5, 15, kInk, 1.2);
      return true;
    case 126:  // the log-on schema
      g.Folder(1.5, 2.5, 13, 11, kFolder, kFolderLight);
      // The dot and its white rim are what tell this folder from the plain schema picture.
      g.Ellipse(11.5, 11.5, 3.5, 3.5, kGreen, kWhite);
      return true;
    case 127:  // rule
      // No text lines, which leaves the sheet free for the two arrows.
      g.Page(1.5, 0.5, 11, 15, 0);
      g.Arrow(3.5, 5, 10.5, 5, kBlue, 1.4);
      g.Arrow(10.5, 10.5, 3.5, 10.5, kOrange, 1.4);
      return true;
    case 128:  // aggregate
      g.Round(1.5, 1.5, 13, 13, 3, kPurple);
      g.Polyline({{11, 4.5}, {5, 4.5}, {8.5, 8}, {5, 11.5}, {11, 11.5}}, kWhite, 1.6);
      return true;
    case 129:  // row-level security policy
      g.Shield(2, 1, kBlue);
      g.Line(4.5, 5, 9.5, 5, kWhite, 1.4);
      g.Line(4.5, 8, 9.5, 8, kWhite, 1.4);
      g.Line(5.5, 11, 8.5, 11, kWhite, 1.4);
      return true;
    case 130:  // domain: a type with a check of its own
      g.Round(1.5, 1.5, 13, 13, 2, kTeal);
      // The T stands left of centre, compared with the type picture, to make room for the tick.
      g.Line(3.5, 4.5, 10, 4.5, kWhite, 2);
      g.Line(6.75, 4.5, 6.75, 12.5, kWhite, 2);
      g.Polyline({{9, 10}, {10.75, 11.75}, {13.5, 8}}, kWhite, 1.6);
      return true;
    // Gaps in the numbering, negative values and numbers past the last case end here with nothing
    // drawn.
    default:
      return false;
  }
}

}  // namespace

// Draws the picture afresh at the requested size instead of resizing a bitmap, which keeps edges
// sharp. `size` must be positive, since a pixmap without an area cannot be painted on.
QPixmap PaintMainImage(int index, int size) {
  QPixmap pm(size, size);
  // A new pixmap's pixels are undefined until filled. This also provides the transparent result
  // for an index without a picture.
  pm.fill(Qt::transparent);
  QPainter painter(&pm);
  // Smooths curves and slanted edges; it also softens straight edges that fall between pixels, as
  // they can at sizes that are not a multiple of 16.
  painter.setRenderHint(QPainter::Antialiasing);
  // Maps the 16-unit grid onto the pixmap. The division must be in floating point: size 24 gives
  // 1.5, where an integer division would give 1 and leave the picture in the upper left corner.
  painter.scale(size / 16.0, size / 16.0);
  TGlyph glyph(painter);
  // The result is not needed here: when it is false nothing was drawn and the pixmap is still
  // transparent.
  Draw(glyph, index);
  return pm;
}
