/*
 * Builds a tool bar widget whose items wrap onto further rows as the window narrows. TCommandBar
 * installs TFlowLayout in its constructor, and its Add methods make or take over a widget and
 * append it through layout(), so bar order is call order. Qt then asks the layout for the height
 * at a given width and later hands it the final rectangle; both requests run the same Arrange, so
 * measured and placed rows agree.
 */
#include "frames/commandbar.h"

#include <QAction>
#include <QFrame>
#include <QLayout>
#include <QToolButton>

namespace {

// Lays its items out in rows from left to right, a new row when the next one does not fit;
// hidden widgets take no place.
class TFlowLayout : public QLayout {
 public:
  explicit TFlowLayout(QWidget* Parent) : QLayout(Parent) {
    setContentsMargins(2, 2, 2, 2);
    setSpacing(2);
  }
  // QLayout leaves its items to the subclass, so they are deleted here; takeAt returns null once
  // the list is empty, which ends the loop.
  ~TFlowLayout() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return int(items_.size()); }
  // An index out of range gives null, which Qt's layout iteration relies on to find the end.
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
  }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
  }
  QSize sizeHint() const override { return minimumSize(); }
  // The widest and the tallest visible item decide, so the bar can shrink until each row holds a
  // single item.
  QSize minimumSize() const override {
    QSize size;
    for (const QLayoutItem* item : items_)
      if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
  }

 private:
  // Places the items inside Rect (when Apply) and returns the height they need.
  int Arrange(const QRect& Rect, bool Apply) const {
    const QMargins m = contentsMargins();
    const QRect area = Rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x(), y = area.y(), rowHeight = 0;
    for (QLayoutItem* item : items_) {
      if (item->isEmpty()) continue;
      const QSize hint = item->sizeHint();
      // With width 200, margins and spacing 2 and items 78 wide, items start at 2 and 82; a third
      // at 162 would end at 240, past 198, so it wraps. The first test keeps an item wider than
      // the row from wrapping forever onto empty rows.
      if (x > area.x() && x + hint.width() > area.right() + 1) {
        x = area.x();
        y += rowHeight + spacing();
        rowHeight = 0;
      }
      if (Apply) item->setGeometry(QRect(QPoint(x, y), hint));
      x += hint.width() + spacing();
      rowHeight = qMax(rowHeight, hint.height());
    }
    return y + rowHeight - Rect.y() + m.bottom();
  }

  QList<QLayoutItem*> items_;
};

}  // namespace

TCommandBar::TCommandBar(QWidget* Parent) : QWidget(Parent) {
  new TFlowLayout(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Without this flag the parent layout would not ask for heightForWidth, and wrapped rows would
  // get no room.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QToolButton* TCommandBar::AddButton(QAction* Action, const QString& Name, int Width) {
  auto* button = new QToolButton(this);
  button->setObjectName(Name);
  button->setDefaultAction(Action);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  button->setIconSize(QSize(16, 16));
  if (Width > 0) button->setFixedWidth(Width);
  layout()->addWidget(button);
  return button;
}

QWidget* TCommandBar::AddSeparator(const QString& Name) {
  auto* line = new QFrame(this);
  line->setObjectName(Name);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setFixedSize(6, 22);
  layout()->addWidget(line);
  return line;
}

void TCommandBar::AddWidget(QWidget* Widget) {
  Widget->setParent(this);
  layout()->addWidget(Widget);
}
