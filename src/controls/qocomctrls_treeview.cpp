/*
 * Draws and drives a tree whose nodes can show extra text columns under a separate header control.
 * Nodes keep their picture index and sub items as item data in column 0, and the delegate reads
 * them back while painting, taking column positions from the linked header. Setters on the view
 * store their value and request a repaint, so a changed header, image list or row-select mode
 * shows at the next paint. Selection changes pass through one slot, which emits Change at once or,
 * during key and mouse input with a delay set, through a restartable timer.
 */
#include "controls/qocomctrls.h"

#include "platform/ui/icons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

// Both values are stored under column 0 of the item, so code that uses these roles for other data
// on a node would overwrite them.
constexpr int kImageIndexRole = Qt::UserRole + 1;
constexpr int kSubItemsRole = Qt::UserRole + 2;

// Folds a to z only: 'a' (97) becomes 'A' (65), while letters such as ö and Ö stay different. The
// result therefore does not depend on the locale. Unequal lengths fail before any character is
// read.
bool SameTextIgnoringAsciiCase(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
    if (x >= u'a' && x <= u'z') x -= u'a' - u'A';
    if (y >= u'a' && y <= u'z') y -= u'a' - u'A';
    if (x != y) return false;
  }
  return true;
}

template <class Match>
TqoTreeNode* FindChild(const QTreeWidgetItem* node, bool recurse, const Match& match) {
  // Depth first: a child is tested before its own children, and the whole branch below it before
  // its next sibling, so the first match in display order wins. The starting node is not tested.
  // An item of another type is skipped together with its branch, since the cast is valid only for
  // NodeType.
  for (int i = 0; i < node->childCount(); ++i) {
    if (node->child(i)->type() != TqoTreeNode::NodeType) continue;
    auto* child = static_cast<TqoTreeNode*>(node->child(i));
    if (match(child)) return child;
    if (recurse)
      if (TqoTreeNode* found = FindChild(child, true, match)) return found;
  }
  return nullptr;
}

// Paints a node: picture, text cut at the first header section, and the sub items under the
// further sections of the linked header.
class TqoTreeDelegate : public QStyledItemDelegate {
 public:
  // The tree is also the QObject parent, so it deletes the delegate and tree_ stays valid for as
  // long as the delegate paints.
  explicit TqoTreeDelegate(TqoTreeView* tree) : QStyledItemDelegate(tree), tree_(tree) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    TqoTreeNode* node = tree_->NodeFromIndex(index);
    // Items that are not TqoTreeNode carry none of the data used below and get the standard
    // painting.
    if (!node) {
      QStyledItemDelegate::paint(p, option, index);
      return;
    }
    p->save();
    const QRect row = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                                               : QPalette::Inactive;
    const THeaderControl* header = tree_->HeaderControl();

    int x = row.left();
    if (const TImageList* images = tree_->Images()) {
      images->Draw(p, x + 1, row.top() + (row.height() - images->Height()) / 2, node->ImageIndex(),
                   option.state & QStyle::State_Enabled);
      // The text moves right even when the node has no picture, which keeps the texts of one level
      // aligned. With 16 pixel images it starts 19 pixels after the row's left edge.
      x += images->Width() + 3;
    }
    const int right = header && header->count() > 0 ? header->SectionRight(0) - 5
                                                    : tree_->viewport()->width() - 5;
    // A deeply indented node can start to the right of the limit; the clamp then gives an empty
    // rectangle instead of a negative width.
    const QRect textRect(x, row.top(), std::max(0, right - x), row.height());
    const QString text = option.fontMetrics.elidedText(node->Text(), Qt::ElideRight,
                                                       std::max(0, textRect.width() - 4));
    // Highlight and focus frame cover just the text: 4 pixels more than its width, 2 of them for
    // the left inset used when drawing, and at most the room available. A 40 pixel text in a 100
    // pixel space gets a 44 pixel area.
    const QRect textArea(textRect.left(), row.top(),
                         std::min(textRect.width(), option.fontMetrics.horizontalAdvance(text) + 4),
                         row.height());

    if (selected)
      p->fillRect(tree_->RowSelect() ? row : textArea,
                  option.palette.brush(group, QPalette::Highlight));
    p->setFont(option.font);
    // A node may carry a colour of its own (its foreground); the selection colours win over it.
    const QVariant own = node->data(0, Qt::ForegroundRole);
    const QColor textColor =
        own.isValid() ? own.value<QBrush>().color() : option.palette.color(group, QPalette::Text);
    p->setPen(selected ? option.palette.color(group, QPalette::HighlightedText) : textColor);
    p->drawText(textRect.adjusted(2, 0, 0, 0),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    if (tree_->hasFocus() && selected && !tree_->RowSelect()) {
      QStyleOptionFocusRect focus;
      focus.initFrom(tree_);
      focus.rect = textArea;
      focus.state |= QStyle::State_KeyboardFocusChange;
      focus.backgroundColor = option.palette.color(group, QPalette::Highlight);
      tree_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p, tree_);
    }

    if (header) {
      const QStringList subItems = node->SubItems();
      // Section 0 belongs to the node text, so section i shows sub item i - 1. With 4 sections and
      // 2 sub items, last is min(3, 2) = 2 and section 3 stays blank; surplus sub items are not
      // drawn.
      const int last = std::min<int>(header->count() - 1, int(subItems.size()));
      // The highlight reaches the sub items only with row selection; otherwise they stand on the
      // normal background and need the normal text colour.
      p->setPen(selected && tree_->RowSelect()
                    ? option.palette.color(group, QPalette::HighlightedText)
                    : textColor);
      for (int i = 1; i <= last; ++i) {
        if (header->isSectionHidden(i)) continue;
        const QRect cell(header->SectionLeft(i), row.top(), header->sectionSize(i), row.height());
        bool defaultDraw = true;
        if (tree_->OnCustomDrawSubItem) {
          // Saving around the handler keeps its pen, font or clip changes out of the cells drawn
          // after it. The handler receives the sub item's index, not the section's.
          p->save();
          tree_->OnCustomDrawSubItem(tree_, node, p, defaultDraw, cell, option.state, i - 1);
          p->restore();
        }
        if (!defaultDraw) continue;
        const QRect inner = cell.adjusted(5, 0, -5, 0);
        p->drawText(inner, header->SectionAlignment(i) | Qt::AlignVCenter | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(subItems.at(i - 1), Qt::ElideRight,
                                                  std::max(0, inner.width())));
      }
    }
    p->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Leaves at least one pixel above and below the picture. The tree uses uniform row heights, so
    // one hint serves for the other rows too.
    if (const TImageList* images = tree_->Images())
      size.setHeight(std::max(size.height(), images->Height() + 2));
    return size;
  }

 private:
  TqoTreeView* tree_;
};

// Without whole-row selection only the node text is highlighted, not the branch lines in front.
class TqoTreeStyle : public QProxyStyle {
 public:
  explicit TqoTreeStyle(const TqoTreeView* tree) : tree_(tree) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    // Limited to the tree itself, so that other widgets drawn with this style keep the base
    // style's answer.
    if (hint == SH_ItemView_ShowDecorationSelected && widget == tree_) return tree_->RowSelect();
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }

 private:
  const TqoTreeView* tree_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// THeaderControl

THeaderControl::THeaderControl(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), sections_(new QStandardItemModel(0, 0, this)) {
  // The model has no rows; its columns exist just to give the header view sections with a text and
  // an alignment.
  setModel(sections_);
  setSectionsClickable(true);
  setStretchLastSection(true);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int THeaderControl::AddSection(const QString& text, int width, Qt::Alignment alignment) {
  const int index = sections_->columnCount();
  // The column must exist first: the model refuses header data for a section it does not have, and
  // the header could not size it.
  sections_->insertColumn(index);
  sections_->setHeaderData(index, Qt::Horizontal, text, Qt::DisplayRole);
  // Only the horizontal part of the caller's alignment is kept, and the text is centred
  // vertically. The value is stored as Qt::Alignment, the type SectionAlignment reads back.
  sections_->setHeaderData(
      index, Qt::Horizontal,
      QVariant::fromValue((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter),
      Qt::TextAlignmentRole);
  resizeSection(index, width);
  return index;
}

QString THeaderControl::SectionText(int index) const {
  return sections_->headerData(index, Qt::Horizontal, Qt::DisplayRole).toString();
}

Qt::Alignment THeaderControl::SectionAlignment(int index) const {
  const QVariant v = sections_->headerData(index, Qt::Horizontal, Qt::TextAlignmentRole);
  // Drops the vertical flag added by AddSection; the delegate adds its own when it draws a cell.
  return v.isValid() ? (v.value<Qt::Alignment>() & Qt::AlignHorizontal_Mask) : Qt::AlignLeft;
}

// ---------------------------------------------------------------------------------------------
// TqoTreeNode

int TqoTreeNode::ImageIndex() const {
  const QVariant v = data(0, kImageIndexRole);
  // -1 stands for "no index assigned", which keeps it distinct from picture 0.
  return v.isValid() ? v.toInt() : -1;
}

void TqoTreeNode::SetImageIndex(int value) {
  setData(0, kImageIndexRole, value);
}

int TqoTreeNode::Level() const {
  int level = 0;
  // Counts the ancestors. A top-level item has no parent item, so its level is 0 and a grandchild
  // of it has level 2.
  for (const QTreeWidgetItem* p = parent(); p; p = p->parent()) ++level;
  return level;
}

TqoTreeNode* TqoTreeNode::Parent() const {
  QTreeWidgetItem* p = parent();
  return p && p->type() == NodeType ? static_cast<TqoTreeNode*>(p) : nullptr;
}

TqoTreeNode* TqoTreeNode::Item(int index) const {
  // An index out of range gives a null child, and so nullptr here, as does a child of another
  // type.
  QTreeWidgetItem* c = child(index);
  return c && c->type() == NodeType ? static_cast<TqoTreeNode*>(c) : nullptr;
}

TqoTreeView* TqoTreeNode::TreeView() const {
  return qobject_cast<TqoTreeView*>(treeWidget());
}

QStringList TqoTreeNode::SubItems() const {
  return data(0, kSubItemsRole).toStringList();
}

void TqoTreeNode::SetSubItems(const QStringList& value) {
  setData(0, kSubItemsRole, value);
}

void TqoTreeNode::AddSubItem(const QString& text) {
  // The list lives inside a variant, so this edits a copy; without writing it back the change
  // would be lost and the view would not be told of it.
  QStringList items = SubItems();
  items.append(text);
  SetSubItems(items);
}

// Fills the gap with empty texts when i lies past the end: setting index 3 on a list of one gives
// the old entry, two empty ones and the new text. A negative index is ignored.
void TqoTreeNode::SetSubItem(int i, const QString& text) {
  if (i < 0) return;
  QStringList items = SubItems();
  while (items.size() <= i) items.append(QString());
  items[i] = text;
  SetSubItems(items);
}

TqoTreeNode* TqoTreeNode::FindName(const QString& S, bool ARecurse) const {
  return FindChild(this, ARecurse,
                   [&S](const TqoTreeNode* n) { return SameTextIgnoringAsciiCase(n->Text(), S); });
}

TqoTreeNode* TqoTreeNode::FindData(const void* P, bool ARecurse) const {
  // Compares the addresses, not what they point to. A null P finds the first node whose Data is
  // null.
  return FindChild(this, ARecurse, [P](const TqoTreeNode* n) { return n->Data == P; });
}

// ---------------------------------------------------------------------------------------------
// TqoTreeView

TqoTreeView::TqoTreeView(QWidget* parent) : QTreeWidget(parent), changeTimer_(new QTimer(this)) {
  // Single shot, so one pause in the input gives one Change.
  changeTimer_->setSingleShot(true);
  connect(changeTimer_, &QTimer::timeout, this, &TqoTreeView::Change);
  connect(this, &QTreeWidget::itemSelectionChanged, this, &TqoTreeView::SelectionChanged);
  setColumnCount(1);
  setHeaderHidden(true);
  header()->setStretchLastSection(true);
  // The view then measures one row instead of all, which requires that no node needs a height of
  // its own.
  setUniformRowHeights(true);
  setItemDelegate(new TqoTreeDelegate(this));
  auto* style = new TqoTreeStyle(this);
  // QWidget::setStyle does not take ownership; the parent makes the tree delete the style.
  style->setParent(this);
  setStyle(style);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (OnScroll) OnScroll();
  });
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (OnScroll) OnScroll();
  });
}

// The node belongs to its parent item or to the tree once added, so the caller must not delete it
// while keeping the pointer in use. A null Parent makes a top-level node.
TqoTreeNode* TqoTreeView::AddChild(TqoTreeNode* Parent, const QString& text) {
  auto* node = new TqoTreeNode;
  node->SetText(text);
  if (Parent)
    Parent->addChild(node);
  else
    addTopLevelItem(node);
  return node;
}

QList<TqoTreeNode*> TqoTreeView::Nodes() const {
  QList<TqoTreeNode*> result;
  // Visits in display order, parents before children. Unlike FindChild it also descends into items
  // of other types, though it does not list them.
  std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
    if (item->type() == TqoTreeNode::NodeType) result.append(static_cast<TqoTreeNode*>(item));
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
  };
  for (int i = 0; i < topLevelItemCount(); ++i) walk(topLevelItem(i));
  return result;
}

TqoTreeNode* TqoTreeView::Selected() const {
  const QList<QTreeWidgetItem*> items = selectedItems();
  if (items.isEmpty() || items.first()->type() != TqoTreeNode::NodeType) return nullptr;
  return static_cast<TqoTreeNode*>(items.first());
}

void TqoTreeView::SetSelected(TqoTreeNode* node) {
  if (node) {
    setCurrentItem(node);
  } else {
    // Clearing the selection leaves the current item in place, so that is reset as well; otherwise
    // keyboard moves would continue from the old node.
    clearSelection();
    setCurrentItem(nullptr);
  }
}

TqoTreeNode* TqoTreeView::NodeFromIndex(const QModelIndex& index) const {
  QTreeWidgetItem* item = itemFromIndex(index);
  return item && item->type() == TqoTreeNode::NodeType ? static_cast<TqoTreeNode*>(item) : nullptr;
}

void TqoTreeView::SetHeaderControl(THeaderControl* header) {
  if (header == header_) return;
  // Cuts the links to the former header, whose later resizing would otherwise still repaint this
  // tree.
  for (const auto& link : headerLinks_) disconnect(link);
  headerLinks_.clear();
  header_ = header;
  if (header) {
    // The header's own handlers keep running; the tree repaints after them.
    auto repaint = [this] { viewport()->update(); };
    headerLinks_ << connect(header, &QHeaderView::sectionResized, this, repaint)
                 << connect(header, &QHeaderView::sectionCountChanged, this, repaint)
                 << connect(header, &QHeaderView::sectionMoved, this, repaint)
                 << connect(header, &QHeaderView::geometriesChanged, this, repaint)
                 << connect(header, &QObject::destroyed, this, repaint);
  }
  viewport()->update();
}

void TqoTreeView::SetImages(const TImageList* images) {
  images_ = images;
  // A null list leaves the icon size as it was; the delegate then draws no pictures and reserves
  // no room for them.
  if (images) setIconSize(QSize(images->Width(), images->Height()));
  viewport()->update();
}

void TqoTreeView::SetRowSelect(bool value) {
  rowSelect_ = value;
  viewport()->update();
}

void TqoTreeView::mousePressEvent(QMouseEvent* e) {
  // Marks selection changes made while this handler runs as user input, including the one from
  // SetSelected below. The former value returns on every way out.
  const QScopedValueRollback input(userInput_, true);
  // A click selects the node under the pointer, and none over empty space.
  if (!itemAt(e->position().toPoint())) SetSelected(nullptr);
  QTreeWidget::mousePressEvent(e);
}

void TqoTreeView::keyPressEvent(QKeyEvent* e) {
  const QScopedValueRollback input(userInput_, true);
  QTreeWidget::keyPressEvent(e);
}

void TqoTreeView::SetChangeDelay(int milliseconds) {
  // Negative values become 0, which means that Change is emitted without delay.
  changeDelay_ = qMax(0, milliseconds);
}

void TqoTreeView::SelectionChanged() {
  if (userInput_ && changeDelay_ > 0) {
    // Starting a running timer restarts it. With a delay of 200 ms, selections at 0 and 150 ms
    // give a single Change at about 350 ms, so holding an arrow key does not report each node
    // passed. Selections made by the program outside the input handlers skip this wait.
    changeTimer_->start(changeDelay_);
    return;
  }
  // A change reported now supersedes one still waiting.
  changeTimer_->stop();
  emit Change();
}
