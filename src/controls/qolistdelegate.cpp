#include "controls/qolistdelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

namespace {

// Whether Style draws a cell the way the common style does, which the single layout below
// follows; a style sheet, another style or a style of the program's own draws its cells itself.
bool DrawsCellsAsTheCommonStyle(const QStyle* style) {
  return style && qstrcmp(style->metaObject()->className(), "QFusionStyle") == 0;
}

// Whether the cell holds nothing but its text (or nothing at all) in a state the style draws
// without more.
bool PlainTextCell(const QStyleOptionViewItem& opt) {
  constexpr auto kOther = QStyleOptionViewItem::HasCheckIndicator |
                          QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::WrapText;
  return !(opt.features & kOther) &&
         !(opt.state & (QStyle::State_HasFocus | QStyle::State_Editing));
}

}  // namespace

void TqoListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  if (!DrawsCellsAsTheCommonStyle(style) || !PlainTextCell(opt)) {
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    return;
  }

  // The text's one line, laid out as the style lays it out to draw it: inside the cell less the
  // focus frame's margin on each side, aligned in the room left.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
  QTextLayout layout(opt.text, opt.font);
  QTextLine line;
  if (!opt.text.isEmpty()) {
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
    layout.setTextOption(textOption);
    layout.beginLayout();
    line = layout.createLine();
    line.setLineWidth(textRect.width());
    line.setPosition(QPointF(0, 0));
    const bool severalLines = layout.createLine().isValid();
    layout.endLayout();
    // Elided, or on several lines: the style's way.
    if (severalLines || line.naturalTextWidth() > textRect.width()) {
      style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
      return;
    }
  }

  painter->save();
  painter->setClipRect(opt.rect);
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
  if (line.isValid()) {
    QPalette::ColorGroup group =
        opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
      group = QPalette::Inactive;
    painter->setPen(opt.palette.color(
        group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect placed = QStyle::alignedRect(opt.direction, opt.displayAlignment,
                                             layout.boundingRect().size().toSize(), textRect);
    line.draw(painter, placed.topLeft());
  }
  painter->restore();
}
