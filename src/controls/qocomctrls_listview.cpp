#include "controls/qocomctrls.h"

#include "controls/qolistbatch.h"
#include "controls/qolistdelegate.h"

#include "platform/ui/icons.h"
#include "platform/ui/jobs.h"
#include "platform/ui/messages.h"
#include "platform/ui/plaintext.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QHash>
#include <QKeyEvent>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace controls {

// Frees the items of a cleared list. A list of a hundred thousand rows holds some hundred
// thousand blocks, and freeing them takes about as long as reading such a list's rows from the
// server; the list is cleared just before it is filled anew, so a large list's items are freed
// on a thread of their own while the new rows are read. Nothing but the items' own texts is
// touched there (their sharing is counted atomically), and the list no longer knows them.
class TItemDisposal {
 public:
  ~TItemDisposal() { Wait(); }
  void Dispose(std::vector<std::unique_ptr<TqoListItem>> items) {
    Wait();  // one at a time: a list cleared again and again frees no faster than it fills
    if (items.size() < kOwnThreadItems) return;  // freed here, as the vector goes
    worker_ = std::thread([items = std::move(items)]() mutable { items.clear(); });
  }

 private:
  static constexpr size_t kOwnThreadItems = 20000;
  void Wait() {
    if (worker_.joinable()) worker_.join();
  }
  std::thread worker_;
};

// The items of one list view, as a flat table model: row = item, column 0 = caption,
// column n = sub item n - 1.
class TqoListModel : public QAbstractTableModel {
 public:
  explicit TqoListModel(TqoListView* view) : QAbstractTableModel(view), view_(view) {}

  struct TColumn {
    QString caption;
    Qt::Alignment alignment;
  };

  TqoListView* view_;
  std::vector<std::unique_ptr<TqoListItem>> items_;
  std::vector<TColumn> columns_;

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(items_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(columns_.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= int(items_.size())) return {};
    const TqoListItem* item = items_[index.row()].get();
    const int col = index.column();
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        return col == 0 ? item->Caption() : item->SubItem(col - 1);
      case Qt::TextAlignmentRole:
        if (col < int(columns_.size()))
          return QVariant::fromValue(columns_[col].alignment | Qt::AlignVCenter);
        return {};
      case Qt::DecorationRole:
        return col == 0 ? Picture(item) : QVariant();
      case Qt::CheckStateRole:
        if (col == 0 && view_->Checkboxes()) return item->Checked() ? Qt::Checked : Qt::Unchecked;
        return {};
      case Qt::ToolTipRole:
        return item->Note().isEmpty() ? QVariant() : QVariant(PlainToolTip(item->Note()));
      case Qt::ForegroundRole:
        if (item->Note().isEmpty()) return {};
        return view_->palette().brush(QPalette::Disabled, QPalette::Text);
      default:
        return {};
    }
  }

  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!index.isValid() || index.column() != 0) return false;
    TqoListItem* item = items_[index.row()].get();
    if (role == Qt::EditRole) {
      QString s = value.toString();
      if (view_->OnEdited) view_->OnEdited(item, s);
      item->SetCaption(s);
      return true;
    }
    if (role == Qt::CheckStateRole) {
      item->SetChecked(value.value<Qt::CheckState>() == Qt::Checked);
      return true;
    }
    return false;
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0) {
      if (!view_->ReadOnly()) f |= Qt::ItemIsEditable;
      if (view_->Checkboxes()) f |= Qt::ItemIsUserCheckable;
    }
    // Rows can be dragged out of a view that allows it (a drop target learns the view from the
    // drag's source).
    if (view_->dragEnabled()) f |= Qt::ItemIsDragEnabled;
    return f;
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size())) return {};
    if (role == Qt::DisplayRole) return columns_[section].caption;
    if (role == Qt::TextAlignmentRole)
      return QVariant::fromValue(columns_[section].alignment | Qt::AlignVCenter);
    return {};
  }

  // The item's picture, with its state picture in front when the view has state images. Rows
  // without a picture keep the room for one, so that the captions line up.
  QVariant Picture(const TqoListItem* item) const {
    const TImageList* small = view_->SmallImages();
    const TImageList* state = view_->StateImages();
    if (!small && !state) return {};
    const qint64 key = (qint64(item->StateIndex()) << 32) ^ quint32(item->ImageIndex());
    auto it = pictures_.constFind(key);
    if (it != pictures_.constEnd()) return *it;
    const int sw = state ? state->Width() : 0;
    const int iw = small ? small->Width() : 0;
    const int h = std::max(state ? state->Height() : 0, small ? small->Height() : 0);
    QPixmap pm(sw + iw, h);
    pm.fill(Qt::transparent);
    {
      QPainter p(&pm);
      if (state) state->Draw(&p, 0, 0, item->StateIndex());
      if (small) small->Draw(&p, sw, 0, item->ImageIndex());
    }
    pictures_.insert(key, pm);
    return pm;
  }
  void ForgetPictures() { pictures_.clear(); }

  // Loops over the selected rows held (see TDeselectBatch): while any is, the selection is the
  // view's alone.
  int batches = 0;

  void Renumber(int from = 0) {
    for (int i = from; i < int(items_.size()); ++i) items_[i]->index_ = i;
  }

  void RowChanged(const TqoListItem* item) {
    // An item still in the making (TqoListAppend) is not a row yet.
    if (columns_.empty() || item->index_ < 0) return;
    emit dataChanged(index(item->index_, 0), index(item->index_, int(columns_.size()) - 1));
  }

  TqoListItem* Insert(int row, const QString& caption) {
    row = std::clamp(row, 0, int(items_.size()));
    view_->RowsInserted(row, 1);
    auto item = std::unique_ptr<TqoListItem>(new TqoListItem(this));
    item->texts_.Assign(caption, {});
    TqoListItem* raw = item.get();
    beginInsertRows({}, row, row);
    items_.insert(items_.begin() + row, std::move(item));
    Renumber(row);
    endInsertRows();
    return raw;
  }

  void Append(std::vector<std::unique_ptr<TqoListItem>>& rows) {
    if (rows.empty()) return;
    const int first = int(items_.size());
    const int count = int(rows.size());
    view_->RowsInserted(first, count);
    beginInsertRows({}, first, first + count - 1);
    for (auto& item : rows) {
      item->index_ = int(items_.size());
      items_.push_back(std::move(item));
    }
    rows.clear();
    endInsertRows();
  }

  void Remove(int row) {
    if (row < 0 || row >= int(items_.size())) return;
    view_->RowRemoved(row);
    beginRemoveRows({}, row, row);
    items_.erase(items_.begin() + row);
    Renumber(row);
    endRemoveRows();
  }

  void Clear() {
    view_->RowsCleared(0);
    beginResetModel();
    std::vector<std::unique_ptr<TqoListItem>> old;
    old.swap(items_);
    endResetModel();
    disposal_.Dispose(std::move(old));
  }

  // Puts the items into `order` (old positions), keeping selection and focus with their items.
  void Reorder(const std::vector<int>& order) {
    view_->RowsReordered(order);
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::unique_ptr<TqoListItem>> sorted;
    sorted.reserve(items_.size());
    for (int oldRow : order) sorted.push_back(std::move(items_[oldRow]));
    std::vector<int> newRowOf(order.size());
    for (int newRow = 0; newRow < int(order.size()); ++newRow) newRowOf[order[newRow]] = newRow;
    items_ = std::move(sorted);
    Renumber();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& idx : before) after.append(index(newRowOf[idx.row()], idx.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  }

  void ColumnsChanged(int first, int last) {
    emit headerDataChanged(Qt::Horizontal, first, last);
    if (!items_.empty()) emit dataChanged(index(0, first), index(int(items_.size()) - 1, last));
  }

  void AddColumn(const QString& caption, Qt::Alignment alignment) {
    const int n = int(columns_.size());
    beginInsertColumns({}, n, n);
    columns_.push_back({caption, alignment});
    endInsertColumns();
  }

  void ClearColumns() {
    view_->RowsCleared(int(items_.size()));
    beginResetModel();
    columns_.clear();
    endResetModel();
  }

 private:
  mutable QHash<qint64, QPixmap> pictures_;
  // Declared last: destroyed first, it waits for the items it is still freeing.
  TItemDisposal disposal_;
};

}  // namespace controls
using controls::TqoListModel;

namespace {

// A stable merge sort of v[lo, hi) that stays within bounds whatever the comparison answers:
// OnCompare is the caller's, and numbers closer than 0.005 compare equal, so the order need not
// be transitive.
template <class Compare>
void MergeSort(std::vector<int>& v, size_t lo, size_t hi, Compare cmp) {
  const size_t n = hi - lo;
  std::vector<int> buf(n);
  int* from = v.data() + lo;
  int* to = buf.data();
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t left = 0; left < n; left += 2 * width) {
      const size_t mid = std::min(left + width, n);
      const size_t right = std::min(left + 2 * width, n);
      size_t i = left, j = mid, k = left;
      while (i < mid && j < right) to[k++] = cmp(from[i], from[j]) <= 0 ? from[i++] : from[j++];
      while (i < mid) to[k++] = from[i++];
      while (j < right) to[k++] = from[j++];
    }
    std::swap(from, to);
  }
  if (from != v.data() + lo) std::copy(from, from + n, v.data() + lo);
}

// From this many rows on, a sort without the caller's comparison is done on two threads, where
// the machine has two: a second thread costs a tenth of a millisecond or so to start and join,
// and the keys of a few thousand names (Japanese collation) take a millisecond.
constexpr int kSortOnTwoThreads = 4000;

// Runs Half(0) and Half(1) at once, on threads of their own where the job that runs now can give
// the thread back: it does so until both have ended, so that a click on another window is served
// while a list of a hundred thousand rows sorts (tens of milliseconds of two processors, many
// times that on a loaded machine). The list waits with its window meanwhile, which nothing else
// changes; a paint of it reads the items' texts as the halves do. Elsewhere this thread does the
// first half itself. Half must not throw.
template <class Half>
void SortHalves(Half half) {
  if (!jobs::CanSuspend()) {
    std::jthread second([&] { half(1); });
    half(0);
    return;  // the second joined as it goes
  }
  std::atomic<int> running{2};
  const std::function<void()> wake = jobs::Waker();
  const auto run = [&](int which) {
    half(which);
    if (--running == 0) wake();
  };
  std::jthread first(run, 0);
  std::jthread second(run, 1);
  // The events that came while the rows went in are served at once, however soon the halves end
  // (on a busy machine this thread may only come back after they have).
  jobs::Yield();
  // A wake that came before the job gave the thread back is made up for by the next look.
  while (running > 0) jobs::Suspend(20);
}

// Merges the sorted runs v[0, mid) and v[mid, end), the first run winning ties (stable). The
// events get their turn as it goes, as they do while the halves sort: a hundred thousand rows
// take tens of milliseconds of this thread, several times that on a busy machine, and only the
// order and the keys are read meanwhile.
template <class Compare>
void MergeRuns(std::vector<int>& v, size_t mid, Compare cmp) {
  std::vector<int> merged;
  merged.reserve(v.size());
  size_t i = 0, j = mid;
  // A look at the clock costs far less than a few hundred comparisons of collation keys.
  constexpr size_t kLookEvery = 256;
  while (i < mid && j < v.size()) {
    merged.push_back(cmp(v[i], v[j]) <= 0 ? v[i++] : v[j++]);
    if (merged.size() % kLookEvery == 0) jobs::GiveTurn();
  }
  merged.insert(merged.end(), v.begin() + i, v.begin() + mid);
  merged.insert(merged.end(), v.begin() + j, v.end());
  v.swap(merged);
}

// A right-aligned column's text as a number: thousands commas removed, 0 when not a number.
double NumberOf(const QString& text) {
  QString s = text;
  s.remove(u',');
  bool ok = false;
  const double v = QLocale::c().toDouble(s.trimmed(), &ok);
  return ok ? v : 0.0;
}

// The difference taken in hundredths and rounded: numbers closer than 0.005 are equal. Computed
// in floating point, so numbers millions apart cannot overflow into the wrong sign.
int CompareNumbers(double a, double b) {
  const double hundredths = (a - b) * 100.0;
  if (hundredths > 0.5) return 1;
  if (hundredths < -0.5) return -1;
  return 0;
}

QString SortText(const TqoListItem* item, int n) {
  return n == 1 ? item->Caption() : item->SubItem(n - 2);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TqoListItem

void TqoListItem::Changed() {
  model_->RowChanged(this);
}

void TqoListItem::SetCaption(const QString& value) {
  if (texts_.At(0) == value) return;
  texts_.Set(0, value);
  Changed();
}

void TqoListItem::SetImageIndex(int value) {
  if (imageIndex_ == value) return;
  imageIndex_ = value;
  Changed();
}

void TqoListItem::SetStateIndex(int value) {
  if (stateIndex_ == value) return;
  stateIndex_ = value;
  Changed();
}

void TqoListItem::SetNote(const QString& value) {
  if (Note() == value) return;
  note_ = value.isEmpty() ? nullptr : std::make_unique<QString>(value);
  Changed();
}

QStringList TqoListItem::SubItems() const {
  QStringList texts = texts_.ToList();
  if (!texts.isEmpty()) texts.removeFirst();
  return texts;
}

void TqoListItem::SetSubItems(const QStringList& value) {
  texts_.Assign(Caption(), value);
  Changed();
}

void TqoListItem::AddSubItem(const QString& text) {
  texts_.Set(std::max(1, texts_.Count()), text);
  Changed();
}

void TqoListItem::SetSubItem(int i, const QString& text) {
  if (i < 0) return;
  texts_.Set(i + 1, text);
  Changed();
}

void TqoListItem::SetChecked(bool value) {
  if (checked_ == value) return;
  checked_ = value;
  Changed();
}

TqoListView* TqoListItem::ListView() const {
  return model_->view_;
}

bool TqoListItem::Selected() const {
  return ListView()->RowSelected(index_);
}

void TqoListItem::SetSelected(bool value) {
  TqoListView* view = ListView();
  if (view->SelectionDetached()) {
    view->SyncSelection();
    view->SetRowSelected(index_, value);
    view->RepaintSoon();
    return;
  }
  view->CompactSelection();
  QItemSelectionModel* selection = view->selectionModel();
  selection->select(model_->index(index_, 0),
                    (value ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                        QItemSelectionModel::Rows);
  // A change made while the selection model's signals are held back is not heard: the kept
  // selection is read again at the next question.
  if (selection->signalsBlocked()) view->SelectionStale();
}

bool TqoListItem::Focused() const {
  return ListView()->currentIndex().row() == index_;
}

void TqoListItem::SetFocused(bool value) {
  if (value)
    ListView()->selectionModel()->setCurrentIndex(model_->index(index_, 0),
                                                  QItemSelectionModel::NoUpdate);
  else if (Focused())
    ListView()->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
}

void TqoListItem::MakeVisible() {
  ListView()->scrollTo(model_->index(index_, 0));
}

// ---------------------------------------------------------------------------------------------
// TqoListView

TqoListView::TqoListView(QWidget* parent) : QTreeView(parent), model_(new TqoListModel(this)) {
  setModel(model_);
  setItemDelegate(new TqoListDelegate(this));
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setTextElideMode(Qt::ElideRight);
  SetReadOnly(false);
  header()->setSectionsClickable(true);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(true);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  connect(header(), &QHeaderView::sectionClicked, this, &TqoListView::ColumnClick);
  // Rows that come, go or move leave the kept selection to be read again.
  const auto stale = [this] { SelectionStale(); };
  connect(model_, &QAbstractItemModel::rowsInserted, this, stale);
  connect(model_, &QAbstractItemModel::rowsRemoved, this, stale);
  connect(model_, &QAbstractItemModel::rowsMoved, this, stale);
  connect(model_, &QAbstractItemModel::columnsInserted, this, stale);
  connect(model_, &QAbstractItemModel::columnsRemoved, this, stale);
  connect(model_, &QAbstractItemModel::columnsMoved, this, stale);
  connect(model_, &QAbstractItemModel::modelReset, this, stale);
  connect(model_, &QAbstractItemModel::layoutChanged, this, stale);
  // While a loop holds the selection, its deselected rows are repainted together, a few times a
  // second rather than at every row.
  repaintTimer_ = new QTimer(this);
  repaintTimer_->setSingleShot(true);
  repaintTimer_->setInterval(200);
  connect(repaintTimer_, &QTimer::timeout, this, [this] { viewport()->update(); });
}

TqoListView::~TqoListView() = default;

int TqoListView::AddColumn(const QString& caption, int width, Qt::Alignment alignment) {
  model_->AddColumn(caption, alignment & Qt::AlignHorizontal_Mask);
  const int column = int(model_->columns_.size()) - 1;
  setColumnWidth(column, width);
  if (column > 0) setColumnHidden(column, listStyle_);
  return column;
}

void TqoListView::SetListStyle(bool value) {
  listStyle_ = value;
  setHeaderHidden(value);
  for (int column = 1; column < ColumnCount(); ++column) setColumnHidden(column, value);
}

int TqoListView::ColumnCount() const {
  return int(model_->columns_.size());
}

QString TqoListView::ColumnCaption(int column) const {
  if (column < 0 || column >= ColumnCount()) return {};
  return model_->columns_[column].caption;
}

void TqoListView::SetColumnCaption(int column, const QString& caption) {
  if (column < 0 || column >= ColumnCount()) return;
  model_->columns_[column].caption = caption;
  model_->ColumnsChanged(column, column);
}

Qt::Alignment TqoListView::ColumnAlignment(int column) const {
  if (column < 0 || column >= ColumnCount()) return Qt::AlignLeft;
  return model_->columns_[column].alignment;
}

void TqoListView::SetColumnAlignment(int column, Qt::Alignment alignment) {
  if (column < 0 || column >= ColumnCount()) return;
  model_->columns_[column].alignment = alignment & Qt::AlignHorizontal_Mask;
  model_->ColumnsChanged(column, column);
}

void TqoListView::ClearColumns() {
  model_->ClearColumns();
}

int TqoListView::ItemCount() const {
  return int(model_->items_.size());
}

TqoListItem* TqoListView::Item(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  return model_->items_[index].get();
}

TqoListItem* TqoListView::AddItem(const QString& caption) {
  return model_->Insert(ItemCount(), caption);
}

TqoListItem* TqoListView::InsertItem(int index, const QString& caption) {
  return model_->Insert(index, caption);
}

void TqoListView::DeleteItem(int index) {
  model_->Remove(index);
}

TqoListItem* TqoListAppend::Add(const QString& caption) {
  return Add(caption, {});
}

TqoListItem* TqoListAppend::Add(const QString& caption, const QStringList& subItems) {
  auto item = std::unique_ptr<TqoListItem>(new TqoListItem(list_->model_));
  item->index_ = -1;
  item->texts_.Assign(caption, subItems);
  rows_.push_back(std::move(item));
  return rows_.back().get();
}

void TqoListAppend::Flush() {
  list_->model_->Append(rows_);
}

void TqoListView::ClearItems() {
  model_->Clear();
}

void TqoListView::BeginUpdate() {
  if (updateDepth_++ == 0) setUpdatesEnabled(false);
}

void TqoListView::EndUpdate() {
  if (updateDepth_ == 0) return;
  if (--updateDepth_ == 0) {
    if (isVisible()) SettleLayout();
    setUpdatesEnabled(true);
  }
}

void TqoListView::SettleLayout() {
  // Left to the event loop, the rows would be laid out in the coming paint, the scroll bar
  // they need shown after it, and the columns would follow the narrower room it leaves only
  // after that: the list painted whole, then its last column and the bar a second time. All
  // three are done here instead, while the list is still held: the rows, the bars (a policy
  // set lays them out at once), and the columns' follow-up, which the tree view leaves to a
  // timer of no delay (any such timer of the list is run now; each stops itself when run).
  executeDelayedItemsLayout();
  setVerticalScrollBarPolicy(verticalScrollBarPolicy());
  setHorizontalScrollBarPolicy(horizontalScrollBarPolicy());
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
    for (const QAbstractEventDispatcher::TimerInfo& timer : dispatcher->registeredTimers(this)) {
      if (timer.interval != 0) continue;
      QTimerEvent due(timer.timerId);
      QCoreApplication::sendEvent(this, &due);
    }
  }
}

bool TqoListView::MultiSelect() const {
  return selectionMode() == QAbstractItemView::ExtendedSelection ||
         selectionMode() == QAbstractItemView::MultiSelection;
}

void TqoListView::SetMultiSelect(bool value) {
  setSelectionMode(value ? QAbstractItemView::ExtendedSelection
                         : QAbstractItemView::SingleSelection);
}

void TqoListView::setSelectionModel(QItemSelectionModel* selectionModel) {
  QTreeView::setSelectionModel(selectionModel);
  SelectionStale();
  if (selectionModel)
    connect(selectionModel, &QItemSelectionModel::selectionChanged, this,
            &TqoListView::SelectionChanged);
}

void TqoListView::SelectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
  // The selection model is being told what the kept selection holds already.
  if (ownCommand_) return;
  ++selChanges_;
  if (selectionStale_) return;
  const int columns = model_->columnCount();
  const int rows = int(rowSelected_.size());
  // A row counts as selected with all its cells; a change of a part of a row (which the
  // view's own commands never make) has the selection read again: a row may keep some of its
  // cells selected, which the row's drawing must show.
  bool part = false;
  const auto apply = [&](const QItemSelection& ranges, bool on) {
    for (const QItemSelectionRange& range : ranges) {
      if (range.parent().isValid()) continue;
      if (range.top() < 0 || range.bottom() >= rows) return false;
      if (range.left() > 0 || range.right() < columns - 1) {
        if (on) return false;
        part = true;
      }
      for (int row = range.top(); row <= range.bottom(); ++row) SetRowSelected(row, on);
    }
    return true;
  };
  if (!apply(deselected, false) || !apply(selected, true) || part) {
    // Held by a loop, the selection lives here: it cannot be read back from the selection model.
    if (SelectionDetached())
      RecountSelection();
    else
      selectionStale_ = true;
  }
}

void TqoListView::clearSelection() {
  if (SelectionDetached()) {
    SyncSelection();
    rowSelected_.assign(rowSelected_.size(), 0);
    RecountSelection();
    RepaintSoon();
  }
  QTreeView::clearSelection();
  if (selectionModel() && selectionModel()->signalsBlocked()) SelectionStale();
}

void TqoListView::SyncSelection() const {
  if (!selectionStale_) return;
  const int rows = model_->rowCount();
  const int columns = model_->columnCount();
  // The selected cells of each row; a row is selected when all of its cells are.
  std::vector<int> cells(size_t(rows), 0);
  if (selectionModel())
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
      if (!range.isValid() || range.parent().isValid()) continue;
      for (int row = std::max(range.top(), 0); row <= std::min(range.bottom(), rows - 1); ++row)
        cells[size_t(row)] += range.width();
    }
  rowSelected_.assign(size_t(rows), 0);
  partRows_ = false;
  for (int row = 0; row < rows; ++row) {
    if (columns > 0 && cells[size_t(row)] >= columns)
      rowSelected_[size_t(row)] = 1;
    else if (cells[size_t(row)] > 0)
      partRows_ = true;
  }
  RecountSelection();
  selectionStale_ = false;
}

void TqoListView::RecountSelection() const {
  selCount_ = 0;
  selRuns_ = 0;
  firstSelected_ = int(rowSelected_.size());
  for (int row = int(rowSelected_.size()) - 1; row >= 0; --row) {
    if (!rowSelected_[size_t(row)]) continue;
    ++selCount_;
    firstSelected_ = row;
    if (row + 1 == int(rowSelected_.size()) || !rowSelected_[size_t(row + 1)]) ++selRuns_;
  }
}

void TqoListView::SetRowSelected(int row, bool on) const {
  unsigned char& flag = rowSelected_[size_t(row)];
  if (flag == (on ? 1 : 0)) return;
  flag = on ? 1 : 0;
  selCount_ += on ? 1 : -1;
  // A row joins or parts the runs of its neighbours.
  const int neighbours = (row > 0 && rowSelected_[size_t(row - 1)]) +
                         (row + 1 < int(rowSelected_.size()) && rowSelected_[size_t(row + 1)]);
  selRuns_ += (on ? 1 : -1) * (1 - neighbours);
  if (on && row < firstSelected_) firstSelected_ = row;
}

QItemSelection TqoListView::SelectedRuns() const {
  QItemSelection runs;
  const int columns = model_->columnCount();
  const int rows = int(rowSelected_.size());
  if (columns == 0) return runs;
  for (int row = firstSelected_; row < rows; ++row) {
    if (!rowSelected_[size_t(row)]) continue;
    const int first = row;
    while (row + 1 < rows && rowSelected_[size_t(row + 1)]) ++row;
    runs.append(QItemSelectionRange(model_->index(first, 0), model_->index(row, columns - 1)));
  }
  return runs;
}

void TqoListView::CompactSelection() {
  if (SelectionDetached()) return;
  SyncSelection();
  if (selChanges_ <= 2 * selRuns_ + 32 || !selectionModel()) return;
  // The same rows, so nothing is announced; the empty command after it closes the current
  // selection, which a later command with the current flag would otherwise replace.
  selectionModel()->select(SelectedRuns(), QItemSelectionModel::ClearAndSelect);
  selectionModel()->select(QItemSelection(), QItemSelectionModel::Select);
  selChanges_ = 0;
}

// ---- The selection held by a loop ----

bool TqoListView::SelectionDetached() const {
  return model_->batches > 0;
}

void TqoListView::DetachSelection() {
  SyncSelection();
  selChanges_ = 0;
  partRows_ = false;  // the cells of part rows are not kept through the loop
  QItemSelectionModel* selection = selectionModel();
  if (!selection || !selection->hasSelection()) return;
  // Emptied in one command, without a repaint range by range; the rows look the same, since the
  // view paints the kept selection from now on.
  ownCommand_ = true;
  BeginUpdate();
  selection->clearSelection();
  EndUpdate();
  ownCommand_ = false;
}

void TqoListView::AttachSelection() {
  repaintTimer_->stop();
  QItemSelectionModel* selection = selectionModel();
  if (!selection) return;
  const QItemSelection runs = SelectedRuns();
  ownCommand_ = true;
  BeginUpdate();
  selection->select(runs, QItemSelectionModel::ClearAndSelect);
  // The empty command closes the current selection, as after a compaction.
  selection->select(QItemSelection(), QItemSelectionModel::Select);
  EndUpdate();
  ownCommand_ = false;
  selChanges_ = 0;
}

void TqoListView::RepaintSoon() {
  if (!repaintTimer_->isActive()) repaintTimer_->start();
}

void TqoListView::paintEvent(QPaintEvent* e) {
  // The columns the tree view draws the rows for: those under the area painted, or every column
  // across the viewport when the area is made of several parts.
  const QRegion& region = e->region();
  QRect area = region.boundingRect();
  if (region.rectCount() > 1) area = QRect(0, area.y(), viewport()->width(), area.height());
  const QHeaderView* head = header();
  int start = head->visualIndexAt(area.left());
  int end = head->visualIndexAt(area.right());
  if (isRightToLeft()) {
    start = start == -1 ? head->count() - 1 : start;
    end = end == -1 ? 0 : end;
  } else {
    start = start == -1 ? 0 : start;
    end = end == -1 ? head->count() - 1 : end;
  }
  paintColumns_ = {std::min(start, end), std::max(start, end)};
  QTreeView::paintEvent(e);
  paintColumns_ = {0, head->count() - 1};
}

bool TqoListView::viewportEvent(QEvent* e) {
  // The row under the mouse as the item view follows it itself, which it does not tell.
  switch (e->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
      hover_ = indexAt(static_cast<QHoverEvent*>(e)->position().toPoint());
      break;
    case QEvent::MouseMove:
      hover_ = indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
      break;
    case QEvent::DragMove:
      hover_ = indexAt(static_cast<QDragMoveEvent*>(e)->position().toPoint());
      break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
    case QEvent::DragLeave:
      hover_ = QPersistentModelIndex();
      break;
    default:
      break;
  }
  return QTreeView::viewportEvent(e);
}

namespace {

// Whether Widget is Other or one of its parents.
bool AncestorOf(const QObject* widget, const QObject* other) {
  for (const QObject* parent = other; parent; parent = parent->parent())
    if (parent == widget) return true;
  return false;
}

}  // namespace

void TqoListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
  // Drawn as the tree view draws a row of a flat list, with the selected state taken from the
  // kept selection. Branches at the root are not: the tree view draws those rows itself.
  if (rootIsDecorated() || index.parent().isValid()) {
    QTreeView::drawRow(painter, option, index);
    return;
  }
  const int row = index.row();
  const bool rowSelected = RowSelected(row);
  // Cells of a row not selected whole are asked of the selection model, when any row has some.
  const bool askCells = !rowSelected && partRows_ && !SelectionDetached();
  const auto cellSelected = [&](const QModelIndex& cell) {
    return rowSelected || (askCells && selectionModel()->isSelected(cell));
  };
  const QHeaderView* head = header();
  const QModelIndex current = currentIndex();
  const bool reverse = isRightToLeft();
  const QStyle::State state = option.state;
  const bool enabled = state & QStyle::State_Enabled;
  const bool focusRow = allColumnsShowFocus();
  const int columns = head->count();
  const int left = paintColumns_.first;
  const int right = std::min(paintColumns_.second, columns - 1);
  const int y = option.rect.y();
  const int height = option.rect.height();

  // The whole row is drawn active while an editor of one of its cells has the focus.
  bool editorHasFocus = false;
  if (current.row() == row) {
    const QWidget* focus = QApplication::focusWidget();
    for (int c = 0; c < columns && focus && !editorHasFocus; ++c)
      if (const QWidget* editor = indexWidget(model_->index(row, c)))
        editorHasFocus = AncestorOf(editor, focus);
  }

  const bool widgetHasFocus = hasFocus();
  bool rowHasFocus = false;
  if (focusRow && widgetHasFocus && current.isValid() && current.row() == row) {
    // The current cell may lie in a column outside those painted.
    for (int c = 0; c < left && !rowHasFocus; ++c) rowHasFocus = model_->index(row, c) == current;
    for (int c = right; c < columns && !rowHasFocus; ++c)
      rowHasFocus = model_->index(row, c) == current;
  }

  // Whole rows are selected: the selected colour covers the decoration too.
  QStyleOptionViewItem opt(option);
  opt.showDecorationSelected =
      (selectionBehavior() & QAbstractItemView::SelectRows) || option.showDecorationSelected;
  const bool hoverRow = selectionBehavior() == QAbstractItemView::SelectRows && hover_.row() == row;

  // The visible columns painted, in visual order, and where each lies in the row.
  const auto visibleBefore = [&](int visual) {
    for (--visual; visual >= 0; --visual)
      if (!head->isSectionHidden(head->logicalIndex(visual))) return head->logicalIndex(visual);
    return -1;
  };
  int afterRight = -1;
  std::vector<int> sections;
  for (int visual = left; visual < columns; ++visual) {
    const int logical = head->logicalIndex(visual);
    if (head->isSectionHidden(logical)) continue;
    if (visual > right) {
      afterRight = logical;
      break;
    }
    sections.push_back(logical);
  }
  const int beforeLeft = visibleBefore(left);
  const int treeColumn = treePosition() < 0 ? head->logicalIndex(0) : treePosition();

  for (size_t k = 0; k < sections.size(); ++k) {
    const int section = sections[k];
    const int next = k + 1 < sections.size() ? sections[k + 1] : afterRight;
    const int previous = k > 0 ? sections[k - 1] : beforeLeft;
    QStyleOptionViewItem::ViewItemPosition place;
    if (columns == 1 || (next == 0 && previous == -1) || (section == 0 && next == -1))
      place = QStyleOptionViewItem::OnlyOne;
    else if (section == treeColumn || (next != 0 && previous == -1))
      place = QStyleOptionViewItem::Beginning;
    else if (next == 0 || next == -1)
      place = QStyleOptionViewItem::End;
    else
      place = QStyleOptionViewItem::Middle;

    const int position = columnViewportPosition(section);
    const int width = head->sectionSize(section);
    const QModelIndex cell = model_->index(row, section);
    if (!cell.isValid()) continue;
    opt.state = state;
    opt.viewItemPosition = place;
    if (editorHasFocus) opt.state |= QStyle::State_Active;
    if (cellSelected(cell)) opt.state |= QStyle::State_Selected;
    if (widgetHasFocus && current == cell) {
      if (focusRow)
        rowHasFocus = true;
      else
        opt.state |= QStyle::State_HasFocus;
    }
    opt.state.setFlag(QStyle::State_MouseOver, hoverRow || cell == hover_);
    if (enabled) {
      QPalette::ColorGroup group = QPalette::Inactive;
      if (!(model_->flags(cell) & Qt::ItemIsEnabled)) {
        opt.state &= ~QStyle::State_Enabled;
        group = QPalette::Disabled;
      } else if (opt.state & QStyle::State_Active) {
        group = QPalette::Active;
      }
      opt.palette.setCurrentColorGroup(group);
    }
    if (alternatingRowColors()) opt.features.setFlag(QStyleOptionViewItem::Alternate, row & 1);

    // The row's background under the cell; the cell's own is the delegate's. A row at the root
    // without decoration has no branches, so the tree column's room for them is empty.
    const QStyle::State cellState = opt.state;
    const bool showSelected = opt.showDecorationSelected;
    if (section == treeColumn) {
      opt.rect = QRect(reverse ? position + width : position, y, 0, height);
      opt.showDecorationSelected =
          style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &opt, this);
      style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, painter, this);
    }
    opt.state &= ~QStyle::State_Selected;
    opt.rect.setRect(position, y, width, height);
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, painter, this);
    opt.state = cellState;
    opt.showDecorationSelected = showSelected;
    itemDelegateForIndex(cell)->paint(painter, opt, cell);
  }

  if (rowHasFocus) {
    QStyleOptionFocusRect o;
    o.QStyleOption::operator=(option);
    o.state |= QStyle::State_KeyboardFocusChange;
    const QPalette::ColorGroup group =
        (option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    o.backgroundColor =
        option.palette.color(group, cellSelected(index) ? QPalette::Highlight : QPalette::Window);
    const int x = option.showDecorationSelected ? 0 : head->sectionPosition(0);
    const QRect focusRect(x - head->offset(), y, head->length() - x, height);
    o.rect = style()->visualRect(layoutDirection(), viewport()->rect(), focusRect);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, painter);
    if (!option.showDecorationSelected && head->sectionsMoved() && head->visualIndex(0) != 0) {
      const QRect sectionRect(0, y, head->sectionPosition(0), height);
      o.rect = style()->visualRect(layoutDirection(), viewport()->rect(), sectionRect);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, painter);
    }
  }
}

void TqoListView::RowsInserted(int row, int count) {
  if (!SelectionDetached()) return;
  SyncSelection();
  rowSelected_.insert(rowSelected_.begin() + row, size_t(count), 0);
  const bool split = row > 0 && row + count < int(rowSelected_.size()) &&
                     rowSelected_[size_t(row - 1)] && rowSelected_[size_t(row + count)];
  selRuns_ += split ? 1 : 0;
  if (row <= firstSelected_) firstSelected_ += count;
}

void TqoListView::RowRemoved(int row) {
  if (!SelectionDetached()) return;
  SyncSelection();
  const bool above = row > 0 && rowSelected_[size_t(row - 1)];
  const bool below = row + 1 < int(rowSelected_.size()) && rowSelected_[size_t(row + 1)];
  if (rowSelected_[size_t(row)]) {
    --selCount_;
    if (!above && !below) --selRuns_;
  } else if (above && below) {
    --selRuns_;
  }
  rowSelected_.erase(rowSelected_.begin() + row);
  if (row < firstSelected_) --firstSelected_;
}

void TqoListView::RowsReordered(const std::vector<int>& order) {
  if (!SelectionDetached()) return;
  SyncSelection();
  std::vector<unsigned char> moved(order.size());
  for (size_t i = 0; i < order.size(); ++i) moved[i] = rowSelected_[size_t(order[i])];
  rowSelected_.swap(moved);
  RecountSelection();
}

void TqoListView::RowsCleared(int rows) {
  if (!SelectionDetached()) return;
  rowSelected_.assign(size_t(rows), 0);
  RecountSelection();
  selectionStale_ = false;
}

namespace controls {

TDeselectBatch::TDeselectBatch(TqoListView* View) : view_(View) {
  auto* model = static_cast<TqoListModel*>(view_->model());
  if (model->batches == 0) view_->DetachSelection();
  ++model->batches;
}

TDeselectBatch::~TDeselectBatch() {
  auto* model = static_cast<TqoListModel*>(view_->model());
  if (--model->batches == 0) view_->AttachSelection();
}

}  // namespace controls

bool TqoListView::RowSelected(int row) const {
  SyncSelection();
  return row >= 0 && row < int(rowSelected_.size()) && rowSelected_[size_t(row)] != 0;
}

int TqoListView::SelCount() const {
  SyncSelection();
  return selCount_;
}

QList<TqoListItem*> TqoListView::SelectedItems() const {
  SyncSelection();
  QList<TqoListItem*> result;
  result.reserve(selCount_);
  for (int row = firstSelected_; row < int(rowSelected_.size()); ++row)
    if (rowSelected_[size_t(row)]) result.append(model_->items_[size_t(row)].get());
  return result;
}

TqoListItem* TqoListView::Selected() const {
  SyncSelection();
  if (selCount_ == 0) return nullptr;
  // The first row at or below the mark that is still selected; the mark follows it, so that
  // the walk over rows deselected from the top is made once.
  while (firstSelected_ < int(rowSelected_.size()) && !rowSelected_[size_t(firstSelected_)])
    ++firstSelected_;
  return Item(firstSelected_);
}

TqoListItem* TqoListView::ItemFocused() const {
  return Item(currentIndex().row());
}

void TqoListView::SetItemFocused(TqoListItem* item) {
  if (item)
    item->SetFocused(true);
  else
    selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
}

void TqoListView::SetSmallImages(const TImageList* images) {
  smallImages_ = images;
  UpdateIconSize();
}

void TqoListView::SetStateImages(const TImageList* images) {
  stateImages_ = images;
  UpdateIconSize();
}

void TqoListView::UpdateIconSize() {
  model_->ForgetPictures();
  const int w =
      (smallImages_ ? smallImages_->Width() : 0) + (stateImages_ ? stateImages_->Width() : 0);
  const int h = std::max(smallImages_ ? smallImages_->Height() : 0,
                         stateImages_ ? stateImages_->Height() : 0);
  if (w > 0) setIconSize(QSize(w, h));
  viewport()->update();
}

void TqoListView::SetCheckboxes(bool value) {
  checkboxes_ = value;
  viewport()->update();
}

void TqoListView::SetReadOnly(bool value) {
  readOnly_ = value;
  setEditTriggers(value ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

void TqoListView::EditCaption(TqoListItem* item) {
  if (item && !readOnly_) edit(model_->index(item->Index(), 0));
}

void TqoListView::CustomSort() {
  const int count = ItemCount();
  if (count < 2) return;
  const int n = std::abs(sortID_);
  const bool active = sortID_ != 0 && n <= ColumnCount();
  if (!active && !OnCompare) return;

  // Each item's key is worked out once. Texts compare locale-aware and case-sensitive; a
  // descending order compares the two items the other way round.
  const bool numeric = active && (ColumnAlignment(n - 1) & Qt::AlignRight);
  const bool descending = sortID_ < 0;
  // A list of names that came in its order (a statement sorted it; the catalogs give objects in
  // the order they were made, often that of their names) is left as it is: a look at each
  // neighbour costs a comparison per row, the sort a key per row and then the merges. The look
  // stops at the first row out of order. (Numbers compare equal within a tolerance, so neighbours
  // in order do not make a sorted list of them.)
  if (active && !numeric && !OnCompare && InTextOrder(n, descending)) return;
  std::vector<double> numbers;
  std::vector<std::optional<QCollatorSortKey>> texts;
  if (active) {
    if (numeric)
      numbers.resize(size_t(count));
    else
      texts.resize(size_t(count));
  }
  const auto makeKeys = [&](int from, int to) {
    if (!active) return;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseSensitive);
    for (int i = from; i < to; ++i) {
      const TqoListItem* item = model_->items_[size_t(i)].get();
      if (numeric)
        numbers[size_t(i)] = NumberOf(SortText(item, n));
      else
        texts[size_t(i)].emplace(collator.sortKey(SortText(item, n)));
    }
  };
  const auto compareKeys = [&](int i, int j) {
    if (!active) return 0;
    const int a = descending ? j : i;
    const int b = descending ? i : j;
    return numeric ? CompareNumbers(numbers[size_t(a)], numbers[size_t(b)])
                   : texts[size_t(a)]->compare(*texts[size_t(b)]);
  };
  std::vector<int> order(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) order[size_t(i)] = i;

  if (OnCompare) {
    // The caller's comparison may read anything of the items and the view: one thread.
    makeKeys(0, count);
    MergeSort(order, 0, order.size(), [&](int i, int j) {
      int result = compareKeys(i, j);
      OnCompare(model_->items_[size_t(i)].get(), model_->items_[size_t(j)].get(), result);
      return result;
    });
  } else if (count < kSortOnTwoThreads || std::thread::hardware_concurrency() < 2) {
    makeKeys(0, count);
    MergeSort(order, 0, order.size(), compareKeys);
  } else {
    // Making the keys and sorting are most of a long list's sort: each half of the rows is
    // done on a thread of its own, and the two sorted halves merged. Only the items' texts and
    // the keys are read meanwhile.
    const int mid = count / 2;
    SortHalves([&](int half) {
      const int from = half == 0 ? 0 : mid;
      const int to = half == 0 ? mid : count;
      makeKeys(from, to);
      MergeSort(order, size_t(from), size_t(to), compareKeys);
    });
    MergeRuns(order, size_t(mid), compareKeys);
    // The rows move in a turn of their own.
    jobs::GiveTurn();
  }
  model_->Reorder(order);
}

bool TqoListView::InTextOrder(int n, bool descending) const {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseSensitive);
  const auto& items = model_->items_;
  QString previous = SortText(items.front().get(), n);
  for (std::size_t i = 1; i < items.size(); ++i) {
    QString next = SortText(items[i].get(), n);
    const int order = collator.compare(previous, next);
    if (descending ? order < 0 : order > 0) return false;
    previous = std::move(next);
  }
  return true;
}

void TqoListView::ColumnClick(int column) {
  sortID_ = std::abs(sortID_) == column + 1 ? -sortID_ : column + 1;
  CustomSort();
  if (OnColumnClick) OnColumnClick(column);
}

QString TqoListView::SelectedCaptionsText() const {
  QStringList captions;
  for (const TqoListItem* item : SelectedItems()) captions.append(item->Caption());
  return captions.join(QStringLiteral("\r\n"));
}

void TqoListView::copy() {
  if (IsEditing() || SelCount() == 0) return;
  QApplication::clipboard()->setText(SelectedCaptionsText());
}

void TqoListView::selectAll() {
  if (IsEditing() || !MultiSelect()) return;
  if (SelectionDetached()) {
    SyncSelection();
    rowSelected_.assign(rowSelected_.size(), 1);
    RecountSelection();
    RepaintSoon();
    return;
  }
  BeginUpdate();
  QTreeView::selectAll();
  EndUpdate();
}

bool TqoListView::event(QEvent* e) {
  if (e->type() == WM_COPY) {
    copy();
    return true;
  }
  return QTreeView::event(e);
}

void TqoListView::keyPressEvent(QKeyEvent* e) {
  // The item view's own copy would take the current cell only.
  if (e->matches(QKeySequence::Copy)) {
    copy();
    e->accept();
    return;
  }
  QTreeView::keyPressEvent(e);
}
