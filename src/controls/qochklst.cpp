#include "controls/qochklst.h"

#include "controls/qolisterror.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

namespace {

// Where a line keeps its values: the model of the list owns them, so deleting a line or
// clearing the list frees them with the line.
constexpr int DataRole = Qt::UserRole;
constexpr int StateLRole = Qt::UserRole + 1;
constexpr int StateRRole = Qt::UserRole + 2;
constexpr int DisabledLRole = Qt::UserRole + 3;
constexpr int DisabledRRole = Qt::UserRole + 4;

Qt::CheckState ToState(const QVariant& v) {
  return v.isValid() ? static_cast<Qt::CheckState>(v.toInt()) : Qt::Unchecked;
}

// Unchecked becomes grayed (when allowed) or checked, checked unchecked, grayed checked.
Qt::CheckState NextState(Qt::CheckState s, bool allowGrayed) {
  switch (s) {
    case Qt::Unchecked:
      return allowGrayed ? Qt::PartiallyChecked : Qt::Checked;
    case Qt::Checked:
      return Qt::Unchecked;
    default:
      return Qt::Checked;
  }
}

}  // namespace

namespace controls {

// Draws a line: the two boxes, then the text (by the owner's handler in the owner-draw style).
class TqoCheckListDelegate : public QStyledItemDelegate {
 public:
  explicit TqoCheckListDelegate(TqoCheckListBox* list) : QStyledItemDelegate(list), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int text = option.fontMetrics.horizontalAdvance(index.data().toString());
    return QSize(2 * list_->CellWidth() + text + 4, list_->ItemHeight());
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const int row = index.row();
    const QRect line = option.rect;
    const bool enabled = list_->isEnabled();
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(line, list_->palette().brush(QPalette::Base));
    DrawBox(painter, list_->CellRect(line, false), list_->StateL(row),
            enabled && list_->ItemEnabledL(row));
    DrawBox(painter, list_->CellRect(line, true), list_->StateR(row),
            enabled && list_->ItemEnabledR(row));

    const QRect textRect = list_->TextRect(line);
    const QPalette& palette = list_->palette();
    if (selected) painter->fillRect(textRect, palette.brush(QPalette::Highlight));
    QColor color = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    if (!enabled || !list_->ItemEnabledL(row))
      color = palette.color(QPalette::Disabled, QPalette::Text);
    painter->setPen(color);
    painter->setFont(list_->font());
    if (list_->Style == lbOwnerDrawFixed && list_->OnDrawItem) {
      list_->OnDrawItem(list_, row, painter, textRect, option.state);
    } else {
      const Qt::Alignment align =
          Qt::AlignVCenter | (list_->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft);
      painter->drawText(textRect.adjusted(2, 0, -2, 0), int(align) | Qt::TextSingleLine,
                        index.data().toString());
    }
    painter->restore();
  }

 private:
  void DrawBox(QPainter* painter, const QRect& cell, Qt::CheckState state, bool enabled) const {
    const QSize box = list_->BoxSize();
    QRect square(QPoint(0, 0), box);
    square.moveCenter(cell.center());
    QStyleOptionButton option;
    option.initFrom(list_);
    option.rect = square;
    option.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
    option.state |= state == Qt::Checked            ? QStyle::State_On
                    : state == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                    : QStyle::State_Off;
    if (!list_->Flat()) {
      list_->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, list_);
      return;
    }
    painter->save();
    painter->setClipRect(square.adjusted(2, 2, -2, -2));
    list_->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, list_);
    painter->restore();
    painter->setPen(list_->palette().color(QPalette::Dark));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(square.adjusted(1, 1, -2, -2));
  }

  TqoCheckListBox* list_;
};

}  // namespace controls
using controls::TqoCheckListDelegate;

TqoCheckListBox::TqoCheckListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new TqoCheckListDelegate(this));
  setUniformItemSizes(true);
  UpdateItemHeight();
}

QVariant TqoCheckListBox::Role(int Index, int Role) const {
  CheckListIndex(Index, count());
  return item(Index)->data(Role);
}

void TqoCheckListBox::SetRole(int Index, int Role, const QVariant& Value) {
  CheckListIndex(Index, count());
  QListWidgetItem* line = item(Index);
  if (line->data(Role) == Value) return;
  line->setData(Role, Value);
  viewport()->update(visualItemRect(line));
}

Qt::CheckState TqoCheckListBox::StateL(int Index) const {
  return ToState(Role(Index, StateLRole));
}

Qt::CheckState TqoCheckListBox::StateR(int Index) const {
  return ToState(Role(Index, StateRRole));
}

void TqoCheckListBox::SetStateL(int Index, Qt::CheckState Value) {
  SetRole(Index, StateLRole, int(Value));
}

void TqoCheckListBox::SetStateR(int Index, Qt::CheckState Value) {
  SetRole(Index, StateRRole, int(Value));
}

bool TqoCheckListBox::ItemEnabledL(int Index) const {
  return !Role(Index, DisabledLRole).toBool();
}

bool TqoCheckListBox::ItemEnabledR(int Index) const {
  return !Role(Index, DisabledRRole).toBool();
}

void TqoCheckListBox::SetItemEnabledL(int Index, bool Value) {
  SetRole(Index, DisabledLRole, !Value);
}

void TqoCheckListBox::SetItemEnabledR(int Index, bool Value) {
  SetRole(Index, DisabledRRole, !Value);
}

int TqoCheckListBox::Data(int Index) const {
  return Role(Index, DataRole).toInt();
}

void TqoCheckListBox::SetData(int Index, int Value) {
  SetRole(Index, DataRole, Value);
}

void TqoCheckListBox::SetFlat(bool Value) {
  if (flat_ == Value) return;
  flat_ = Value;
  viewport()->update();
}

void TqoCheckListBox::Save() {
  saved_.clear();
  for (int i = 0; i < count(); ++i) saved_.append({StateL(i), StateR(i)});
}

bool TqoCheckListBox::IsChanged() const {
  if (count() != saved_.size()) return true;
  for (int i = 0; i < count(); ++i)
    if (IsChangedLines(i)) return true;
  return false;
}

bool TqoCheckListBox::IsChangedLines(int Index) const {
  if (Index < 0 || Index >= count() || Index >= saved_.size()) return true;
  return saved_.at(Index) != qMakePair(StateL(Index), StateR(Index));
}

QSize TqoCheckListBox::BoxSize() const {
  return QSize(style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this),
               style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this));
}

QRect TqoCheckListBox::CellRect(const QRect& line, bool right) const {
  const int w = CellWidth();
  // Left to right: [L][R] text; right to left: text [R][L].
  const int slot = right ? 1 : 0;
  const int x = isRightToLeft() ? line.right() + 1 - (slot + 1) * w : line.left() + slot * w;
  return QRect(x, line.top(), w, line.height());
}

QRect TqoCheckListBox::TextRect(const QRect& line) const {
  const int w = 2 * CellWidth();
  return isRightToLeft() ? line.adjusted(0, 0, -w, 0) : line.adjusted(w, 0, 0, 0);
}

void TqoCheckListBox::UpdateItemHeight() {
  // The text height of the font (what "Wg" needs, ascent to descent).
  itemHeight_ = QFontMetrics(font()).height();
  doItemsLayout();
  viewport()->update();
}

void TqoCheckListBox::ToggleL(int Index) {
  if (Index < 0 || Index >= count() || !ItemEnabledL(Index)) return;
  const Qt::CheckState state = NextState(StateL(Index), AllowGrayed);
  SetStateL(Index, state);
  if (OnClickCheckL) OnClickCheckL();
  // No grant option without the privilege.
  if (state == Qt::Unchecked && Index < count() && StateR(Index) != Qt::Unchecked) {
    SetStateR(Index, Qt::Unchecked);
    if (OnClickCheckR) OnClickCheckR();
  }
}

void TqoCheckListBox::ToggleR(int Index) {
  if (Index < 0 || Index >= count() || !ItemEnabledR(Index)) return;
  const Qt::CheckState state = NextState(StateR(Index), AllowGrayed);
  SetStateR(Index, state);
  if (OnClickCheckR) OnClickCheckR();
  if (state == Qt::Checked && Index < count() && StateL(Index) != Qt::Checked) {
    SetStateL(Index, Qt::Checked);
    if (OnClickCheckL) OnClickCheckL();
  }
}

void TqoCheckListBox::mousePressEvent(QMouseEvent* e) {
  // The press selects the line first, so that the events find it as the current line.
  QListWidget::mousePressEvent(e);
  if (e->button() != Qt::LeftButton) return;
  const QPoint pos = e->position().toPoint();
  const QModelIndex index = indexAt(pos);
  if (!index.isValid()) return;
  const QRect line = visualRect(index);
  if (CellRect(line, false).contains(pos))
    ToggleL(index.row());
  else if (CellRect(line, true).contains(pos))
    ToggleR(index.row());
}

void TqoCheckListBox::mouseDoubleClickEvent(QMouseEvent* e) {
  // The second press of a double click on a box is a click of its own.
  const QPoint pos = e->position().toPoint();
  const QModelIndex index = indexAt(pos);
  if (e->button() == Qt::LeftButton && index.isValid()) {
    const QRect line = visualRect(index);
    if (CellRect(line, false).contains(pos) || CellRect(line, true).contains(pos)) {
      mousePressEvent(e);
      return;
    }
  }
  QListWidget::mouseDoubleClickEvent(e);
}

void TqoCheckListBox::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space) {
    ToggleL(currentRow());
    e->accept();
    return;
  }
  QListWidget::keyPressEvent(e);
}

void TqoCheckListBox::focusInEvent(QFocusEvent* e) {
  if (AutoSave) Save();
  QListWidget::focusInEvent(e);
}

void TqoCheckListBox::changeEvent(QEvent* e) {
  QListWidget::changeEvent(e);
  if (e->type() == QEvent::FontChange) UpdateItemHeight();
}
