// Painting of both record grids: the indicator, title and data cells, written once for the two
// axes, and the text drawing they share.
#include "controls/qodbgrid.h"

#include "platform/db/fieldsize.h"
#include "platform/exceptions.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include <algorithm>

// The size in brackets is taken from the stored length and not from the text after it, so a value
// cut by the 1024 limit still shows how large it is as a whole.
QString LongValueText(const TField* Field) {
  // A cell shows one line of a few hundred characters at most (DrawCellText).
  return u'[' + fd::SizeText(fd::StoredLength(Field)) + QStringLiteral("] ") +
         fd::TextPrefix(Field, 1024);
}

// Field must not be null; the callers test it first. The blob test stands before the length test,
// so a blob shows its DisplayText whatever its size.
QString GridValueText(const TField* Field) {
  if (Field->IsBlob() || !fd::IsLongValue(Field)) return Field->DisplayText();
  return LongValueText(Field);
}

// A size equal to the limit still passes. Anything larger leaves by an exception that names both
// sizes, so callers need no result to test.
void CheckClipboardSize(qint64 Bytes) {
  if (Bytes <= kClipboardLimitBytes) return;
  throw Exception(QStringLiteral("コピーする内容 (%1) がクリップボードに出力できる大きさ (%2) "
                                 "を超えているため、コピーできません。")
                      .arg(fd::SizeText(Bytes), fd::SizeText(kClipboardLimitBytes)));
}

// ---- painting helpers ----

void TqoDBGridBase::SetPaintState(QPainter* p, const QColor& brush, const QColor& pen,
                                  const QFont& font) {
  // The settings stay on the painter after the return. DrawCellText relies on that: it takes the
  // cell background from the brush and measures the line with the font.
  p->setBrush(brush);
  p->setPen(pen);
  p->setFont(font);
}

void TqoDBGridBase::DrawCellText(const QRect& Rect, int DX, int DY, const QString& Text,
                                 TAlignment Alignment) {
  QPainter* p = Canvas();
  if (!p) return;
  p->save();
  // Intersecting keeps a clip that is already set, so the text can leave neither the cell nor the
  // area being painted.
  p->setClipRect(Rect, Qt::IntersectClip);
  if (p->brush().style() == Qt::SolidPattern) {
    FillCell(Rect, p->brush().color());
  } else {
    p->fillRect(Rect, p->brush());
    CellDrawnOver();
  }
  // One line: a long text is cut to what a cell can show at all.
  QString line = Text.left(std::max(256, Rect.width()));
  // The line is a copy, so Text stays as it was. It holds at least 256 characters: a cell 100
  // pixels wide gets 256, one 600 wide gets 600. Each break or tab becomes one blank, so "a\r\nb"
  // shows two blanks between the letters.
  for (QChar& c : line)
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t')) c = ' ';
  // The text is placed by its baseline, so the ascent is added to the top gap: top 20, DY 2 and
  // ascent 12 give 34.
  const int baseline = Rect.top() + DY + QFontMetrics(p->font()).ascent();
  switch (Alignment) {
    case taRightJustify:
      // DX counts for left-aligned text only. Here a fixed gap of 3 pixels is kept on the right:
      // left 10 and width 100 end the line at 107.
      LineText().Draw(*p, line, Rect.left(), Rect.left() + Rect.width() - 3, baseline,
                      linetext::TPlace::Right);
      break;
    case taCenter:
      LineText().Draw(*p, line, Rect.left(), Rect.left() + Rect.width(), baseline,
                      linetext::TPlace::Center);
      break;
    default:
      LineText().Draw(*p, line, Rect.left() + DX, Rect.right(), baseline,
                      linetext::TPlace::Left);
      break;
  }
  // Brings back the clip that was in force before this cell, so the next cell is not cut to this
  // rectangle.
  p->restore();
  CellDrawnOver();
}

// Without a field the cell is still filled and gets an empty text. Colours and font are those
// already set on the painter.
void TqoDBGridBase::DefaultDrawDataCell(const QRect& Rect, TField* Field, TGridDrawState) {
  DrawCellText(Rect, 2, 2, Field ? GridValueText(Field) : QString(),
               Field ? Field->Alignment() : taLeftJustify);
}

void TqoDBGridBase::PaintFixedFrame(QRect& rect, bool fixed, int* margin) {
  *margin = 2;
  // The frame takes one pixel on each side and the margin shrinks by the same pixel, so the text
  // does not move: from left 10 it starts at 10 + 2 = 12 without a frame and at 11 + 1 = 12 with
  // one.
  if (fixed && dgOptions_.Contains(dgColLines) && dgOptions_.Contains(dgRowLines)) {
    rect.adjust(1, 1, -1, -1);
    *margin = 1;
  }
}

// The row-state picture of a record: the current one, being edited or inserted, selected.
void TqoDBGridBase::DrawIndicator(const QRect& rect, int record, bool transposed) {
  QPainter* p = Canvas();
  // Filled before the tests below, so a line without a record, or one that has lost its mark, is
  // left blank.
  FillCell(rect, ToQColor(FixedColor()));
  TDataSet* ds = DataSet();
  if (!dataLink_->Active() || !ds || record < 0 || record >= dataLink_->RecordCount()) return;
  const int active = dataLink_->ActiveRecord();
  bool selected = false;
  if (dgOptions_.Contains(dgMultiSelect)) {
    // IsRecordSelected takes no record and answers for the active one, so the link is pointed at
    // this record for the question and then set back.
    dataLink_->SetActiveRecord(record);
    selected = IsRecordSelected();
    dataLink_->SetActiveRecord(active);
  }
  const bool current = record == active;
  // Kept as a grid line, title included: record 3 under one title line is stored as 4.
  if (current) selLine_ = record + titleOffset_;
  if (!current && !selected) return;
  enum { arrow, edit, insert, dot, arrowDot } image = arrow;
  // In browse state the selection decides: a current record that is selected gets the arrow with a
  // dot, another selected one the dot alone, and a current one that is not selected keeps the
  // arrow.
  switch (ds->State()) {
    case dsEdit:
      image = edit;
      break;
    case dsInsert:
      image = insert;
      break;
    case dsBrowse:
      if (selected) image = current ? arrowDot : dot;
      break;
    default:
      break;
  }
  // Pictures of 6 × 11 pixels pointing right (11 × 6 pointing down in the transposed grid).
  const int w = transposed ? 11 : 6, h = transposed ? 6 : 11;
  // Upright, the picture keeps 2 pixels free on the right: a cell 11 wide starting at 0 gives 11 -
  // 6 - 2 = 3. Its height is centred, so 17 pixels leave (17 - 11) / 2 = 3 above.
  const int x = transposed ? rect.left() + 2 : rect.left() + rect.width() - w - 2;
  const int y = rect.top() + (rect.height() - h) / 2;
  const QRect box(x, y, w, h);
  CellDrawnOver();
  p->save();
  // Lines this small would blur with antialiasing. The save and restore around the drawing keep
  // the setting away from other cells.
  p->setRenderHint(QPainter::Antialiasing, false);
  const QColor ink = palette().color(QPalette::ButtonText);
  p->setPen(ink);
  p->setBrush(ink);
  auto triangle = [&](const QRect& r) {
    QPolygon poly;
    if (transposed)
      poly << r.topLeft() << r.topRight() << QPoint(r.center().x(), r.bottom());
    else
      poly << r.topLeft() << r.bottomLeft() << QPoint(r.right(), r.center().y());
    p->drawPolygon(poly);
  };
  switch (image) {
    case arrow:
      triangle(box);
      break;
    case arrowDot:
      // The box is shared: with top 3 and height 11 the triangle takes rows 3 to 9 and the dot's
      // rectangle rows 11 to 13.
      triangle(transposed ? QRect(box.left(), box.top(), 7, 4)
                          : QRect(box.left(), box.top(), 4, 7));
      p->drawEllipse(transposed ? QRect(box.right() - 2, box.top() + 1, 3, 3)
                                : QRect(box.left() + 1, box.bottom() - 2, 3, 3));
      break;
    case dot:
      p->drawEllipse(QRect(box.center().x() - 1, box.center().y() - 1, 3, 3));
      break;
    case edit:  // an I-beam
      p->drawLine(box.center().x(), box.top(), box.center().x(), box.bottom());
      p->drawLine(box.center().x() - 2, box.top(), box.center().x() + 2, box.top());
      p->drawLine(box.center().x() - 2, box.bottom(), box.center().x() + 2, box.bottom());
      break;
    case insert: {  // an asterisk
      const QPoint c = box.center();
      p->drawLine(c.x() - 2, c.y(), c.x() + 2, c.y());
      p->drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
      p->drawLine(c.x() - 2, c.y() - 2, c.x() + 2, c.y() + 2);
      p->drawLine(c.x() - 2, c.y() + 2, c.x() + 2, c.y() - 2);
      break;
    }
  }
  p->restore();
}

// ---- cells ----

void TqoDBGridBase::DrawCell(int ACol, int ARow, const QRect& ARect, TGridDrawState AState) {
  QPainter* p = Canvas();
  const bool edges = AState.Contains(gdFixed) && dgOptions_.Contains(dgColLines) &&
                     dgOptions_.Contains(dgRowLines);
  const TGridCoord cell{ACol, ARow};
  const int fieldLine = FieldLineOf(cell);
  const int record = RecordLineOf(cell) - titleOffset_;
  if (fieldLine < indicatorOffset_) {
    if (record < 0)
      p->fillRect(ARect, ToQColor(FixedColor()));
    else
      DrawIndicator(ARect, record, transposed_);
    if (edges) DrawEdgeRaised(ARect);
    return;
  }
  TDBGridItem* item = ItemAtRaw(fieldLine);
  if (!item || !item->Showing()) return;
  if (record < 0) {
    PaintTitleCell(fieldLine, ARect);
    if (edges) DrawEdgeRaised(ARect);
    return;
  }
  QColor brush = ToQColor(item->Color());
  QColor pen = palette().color(QPalette::Text);
  const QFont font = item->Font();
  // Lines past the last record get the background only. They have no record to make active, so the
  // field must not be read for them.
  if (!dataLink_->Active() || record >= dataLink_->RecordCount()) {
    FillCell(ARect, brush);
    return;
  }
  const int dataIndex = fieldLine - indicatorOffset_;
  const int old = dataLink_->ActiveRecord();
  // Field values come from the active record, so the link stands on this cell's record while it is
  // drawn. It must be set back on every way out, exceptions included, or the grid would take the
  // painted record for the current one.
  dataLink_->SetActiveRecord(record);
  try {
    TField* f = item->Field();
    const QString value = f ? GridValueText(f) : QString();
    if (IsCellHighlighted(dataIndex, record, value, AState) && InFieldRange(dataIndex)) {
      brush = palette().color(QPalette::Highlight);
      pen = palette().color(QPalette::HighlightedText);
    }
    // Comes after the highlight test, so a disabled grid shows its disabled text colour on
    // highlighted cells too.
    if (!isEnabled()) pen = palette().color(QPalette::Disabled, QPalette::Text);
    SetPaintState(p, brush, pen, font);
    // When default drawing is off, or OwnerDrawsCell takes the field, only the background is
    // painted here and the content is left to the handlers.
    if (defaultDrawing_ && !(f && OwnerDrawsCell && OwnerDrawsCell(f)))
      DrawCellText(ARect, 2, 2, value, item->Alignment());
    else
      FillCell(ARect, brush);
    // The handlers run after the default drawing, so they can paint over it, and before the link
    // is set back, so the fields they read belong to this record.
    if (items_->State() == csDefault && OnDrawDataCell) OnDrawDataCell(this, ARect, f, AState);
    FireDrawItemCell(ARect, dataIndex, item, AState);
  } catch (...) {
    dataLink_->SetActiveRecord(old);
    throw;
  }
  dataLink_->SetActiveRecord(old);
  // The focus frame comes last so that no handler covers it. With dgRowSelect there is no frame
  // around a single cell.
  if (defaultDrawing_ && ACol == Col() && ARow == Row() &&
      (hasFocus() || dgOptions_.Contains(dgAlwaysShowSelection)) &&
      !dgOptions_.Contains(dgRowSelect) && UpdateLock == 0) {
    QStyleOptionFocusRect o;
    o.rect = ARect;
    o.palette = palette();
    o.backgroundColor = brush;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, p, this);
  }
}

void TqoDBGridBase::PaintTitleCell(int FieldLine, const QRect& Rect) {
  QPainter* p = Canvas();
  TDBGridItem* item = ItemAtRaw(FieldLine);
  if (!item) {
    p->fillRect(Rect, ToQColor(FixedColor()));
    return;
  }
  const TColumnTitle* title = item->Title();
  SetPaintState(p, ToQColor(title->Color()), palette().color(QPalette::ButtonText), title->Font());
  int margin = 2;
  QRect r = Rect;
  // Shrinks r and sets the margin together; DrawCell draws the raised edge into the pixel left
  // free.
  PaintFixedFrame(r, true, &margin);
  DrawCellText(r, margin, margin, title->Caption(), title->Alignment());
}

// The alignment comes from the item, where DefaultDrawDataCell takes it from the field. A null
// item gives an empty, left-aligned cell.
void TqoDBGridBase::DefaultDrawItemCell(const QRect& Rect, TDBGridItem* Item) {
  TField* f = Item ? Item->Field() : nullptr;
  DrawCellText(Rect, 2, 2, f ? GridValueText(f) : QString(),
               Item ? Item->Alignment() : taLeftJustify);
}
