#pragma once

// The list view's cells as the item delegate draws them, a cell of plain text laid out once.
// Qt's style lays a cell's text out four times to draw it: once for each of the three parts of
// the cell it places (check box, picture, text), each of which measures the text, and once to
// draw it. A screenful of a list is a few hundred cells, so a list's paint went mostly to
// laying out its texts again. A cell with only a text on one line that fits (most cells of a
// report list) is drawn here from one layout, at the place the style gives it, with the style's
// own background, colours and margins; any other cell — a check box, a picture, a text to be
// elided or on several lines, the focus, an editor, another style or a style sheet — is drawn
// by the style as before.

#include <QStyledItemDelegate>

class TqoListDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};
