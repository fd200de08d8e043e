/*
 * Draws task buttons with captions shortened to fit, lines them up in a bar, and scrolls that bar
 * sideways with two arrows when it is wider than its room. The scroll area's horizontal scroll bar
 * is never shown but holds the state: the arrows and ScrollToEnd set its value, and its signals
 * lead back to UpdateArrows. Captions are shortened by two measures: ElideButtonText counts pixels
 * while painting, ConnectionButtonText counts characters.
 */
#include "workspace/taskbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionToolButton>
#include <QStylePainter>

TTaskButton::TTaskButton(QWidget* window, QWidget* parent) : QToolButton(parent), window_(window) {
  setObjectName(QStringLiteral("btnTask"));
  setCheckable(true);
  // The buttons of one bar behave as one radio group.
  setAutoExclusive(true);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setFixedWidth(ButtonWidth);
  setIconSize(QSize(16, 16));
  setAutoRaise(true);
  // A click on the button leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
}

void TTaskButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  const int room = width() - iconSize().width() - 12;  // icon, its gap and the margins
  // Only the style option gets the shortened text; the button's own text stays whole, so a later
  // repaint starts from the full caption.
  option.text = ElideButtonText(fontMetrics(), option.text, elide_, qMax(0, room));
  painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

QString workspace::ElideButtonText(const QFontMetrics& Metrics, const QString& Text,
                                   Qt::TextElideMode Mode, int Room) {
  if (Metrics.horizontalAdvance(Text) <= Room) return Text;
  // A caption "database (role)" cut in its middle would lose the role's start and the
  // database's end at once: the database gives way first, the role is kept whole while it can be.
  const qsizetype split = Text.lastIndexOf(QStringLiteral(" ("));
  // split > 0 demands at least one character before the bracket. For "sales (app)" the tail is "
  // (app)", and "sales" is cut to the pixels the tail leaves.
  if (Mode == Qt::ElideMiddle && split > 0 && Text.endsWith(u')')) {
    const QString tail = Text.mid(split);
    const int left = Room - Metrics.horizontalAdvance(tail);
    // The database must keep room for its first character and an ellipsis; otherwise the whole
    // caption is cut at its right end.
    if (left >= Metrics.horizontalAdvance(Text.left(1) + QChar(0x2026)))
      return Metrics.elidedText(Text.left(split), Qt::ElideRight, left) + tail;
    return Metrics.elidedText(Text, Qt::ElideRight, Room);
  }
  return Metrics.elidedText(Text, Mode, Room);
}

QString workspace::ConnectionButtonText(const QString& Database, const QString& Role) {
  constexpr qsizetype kLength = 12;  // a connection window's caption
  const QChar ellipsis(0x2026);
  // Without a role, 12 characters stay whole, while 13 become the first 10 and an ellipsis.
  if (Role.isEmpty())
    return Database.size() <= kLength ? Database : Database.left(kLength - 2) + ellipsis;
  const qsizetype room = kLength - 3;  // " (" and ")"
  // Roles often share their start (app_read, app_write): a role cut keeps its start and its end.
  const qsizetype role = qMin(Role.size(), qMax<qsizetype>(5, room - Database.size()));
  const qsizetype database = room - role;
  const qsizetype head = role / 2;
  const QString roleText =
      Role.size() <= role ? Role : Role.left(head) + ellipsis + Role.right(role - 1 - head);
  const QString databaseText = Database.size() <= database
                                   ? Database
                                   : Database.left(qMax<qsizetype>(database - 1, 0)) + ellipsis;
  return databaseText + QStringLiteral(" (") + roleText + u')';
}

TTaskBar::TTaskBar(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  // The layout holds the bar at its size hint, so the bar itself grows and shrinks with its
  // buttons; the scroll area does not resize its content.
  layout_->setSizeConstraint(QLayout::SetFixedSize);
}

void TTaskBar::AddButton(TTaskButton* button) {
  layout_->addWidget(button);
  // A layout leaves hidden widgets out of its size, so the button is shown at once to be counted
  // by a ScrollToEnd that follows.
  button->show();
}

QList<TTaskButton*> TTaskBar::Buttons() const {
  QList<TTaskButton*> buttons;
  for (int i = 0; i < layout_->count(); ++i)
    if (auto* b = qobject_cast<TTaskButton*>(layout_->itemAt(i)->widget())) buttons.append(b);
  return buttons;
}

TPageScroller::TPageScroller(QWidget* parent)
    : QWidget(parent),
      area_(new QScrollArea(this)),
      left_(new QToolButton(this)),
      right_(new QToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  left_->setArrowType(Qt::LeftArrow);
  right_->setArrowType(Qt::RightArrow);
  for (QToolButton* arrow : {left_, right_}) {
    arrow->setAutoRaise(true);
    // Holding an arrow down repeats clicked, and each repeat scrolls by one more button width.
    arrow->setAutoRepeat(true);
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->hide();
  }
  area_->setFrameShape(QFrame::NoFrame);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area_->setWidgetResizable(false);
  area_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  area_->setFocusPolicy(Qt::NoFocus);
  area_->viewport()->setAutoFillBackground(false);
  layout->addWidget(left_);
  layout->addWidget(area_, 1);
  layout->addWidget(right_);
  connect(left_, &QToolButton::clicked, this, [this] { ScrollBy(-TTaskButton::ButtonWidth); });
  connect(right_, &QToolButton::clicked, this, [this] { ScrollBy(TTaskButton::ButtonWidth); });
  // The range changes when the content or the visible area changes its width, the value when the
  // bar is scrolled; the arrows depend on both.
  connect(area_->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
          [this] { UpdateArrows(); });
  connect(area_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { UpdateArrows(); });
}

void TPageScroller::SetContent(QWidget* content) {
  area_->setWidget(content);
  content->installEventFilter(this);
  // QScrollArea::setWidget takes ownership of the content and turns its background filling on, so
  // this has to come after it. The content must not be null.
  content->setAutoFillBackground(false);
  updateGeometry();
}

QWidget* TPageScroller::Content() const {
  return area_->widget();
}

void TPageScroller::ScrollToEnd() {
  // A button just added may not have been laid out yet; without adjusting the size first,
  // maximum() could still be that of the narrower content.
  if (QWidget* content = Content()) content->adjustSize();
  QScrollBar* bar = area_->horizontalScrollBar();
  bar->setValue(bar->maximum());
}

int TPageScroller::Position() const {
  return area_->horizontalScrollBar()->value();
}

QSize TPageScroller::sizeHint() const {
  const QWidget* content = Content();
  const int height = content ? content->sizeHint().height() : 0;
  // The arrow's height counts even while the arrows are hidden, so their appearance does not
  // change the height asked for.
  return QSize(QWidget::sizeHint().width(), qMax(height, left_->sizeHint().height()));
}

QSize TPageScroller::minimumSizeHint() const {
  // A minimum width of 0 lets the window become narrower than the content, which then scrolls.
  return QSize(0, sizeHint().height());
}

bool TPageScroller::eventFilter(QObject* watched, QEvent* e) {
  // The content grows and shrinks as buttons come and go.
  if (watched == Content() && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest))
    UpdateArrows();
  // The events are only watched; the content still receives them.
  return QWidget::eventFilter(watched, e);
}

void TPageScroller::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  UpdateArrows();
}

void TPageScroller::ScrollBy(int dx) {
  QScrollBar* bar = area_->horizontalScrollBar();
  // setValue keeps the value within the range, so a step beyond either end stops at that end.
  bar->setValue(bar->value() + dx);
}

void TPageScroller::UpdateArrows() {
  const QScrollBar* bar = area_->horizontalScrollBar();
  // The maximum is above 0 just when the content is wider than the visible area. Showing the
  // arrows narrows that area further and can bring control here again, but overflow then stays
  // true. At an end, the arrow pointing there is disabled rather than hidden, which keeps the
  // area's width steady while scrolling.
  const bool overflow = bar->maximum() > 0;
  left_->setVisible(overflow);
  right_->setVisible(overflow);
  left_->setEnabled(bar->value() > bar->minimum());
  right_->setEnabled(bar->value() < bar->maximum());
}
