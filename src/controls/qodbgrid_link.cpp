// The record grids' data link (field map and data-set notifications) and the list of
// selected records.
#include "controls/qodbgrid.h"

#include "platform/exceptions.h"

namespace {

const char* const kLinkInactive = "データセットは閉じているため, この操作は実行できません";
constexpr size_t kMaxMapEntries = 268435455;

}  // namespace

// ---- TGridDataLink ----

bool TGridDataLink::AddMapping(const QString& FieldName) {
  if (map_.size() >= kMaxMapEntries)
    throw Exception(QStringLiteral("グリッドの 256 カラム数の限界を超えました"));
  TDataSet* ds = DataSet();
  TField* f = nullptr;
  // A sparse map accepts an unknown name and stores -1 for it, while FieldByName raises an error.
  // The entry is added even without a field, so map positions keep step with the calls.
  if (ds) f = sparseMap_ ? ds->FindField(FieldName) : ds->FieldByName(FieldName);
  map_.push_back(f ? f->Index() : -1);
  return true;
}

TField* TGridDataLink::Fields(int I) const {
  if (I < 0 || I >= int(map_.size()) || map_[size_t(I)] < 0) return nullptr;
  TDataSet* ds = DataSet();
  // The map may outlast the fields it was made from, so a closed data set or an index beyond the
  // field count gives null.
  if (!ds || !ds->Active() || map_[size_t(I)] >= ds->FieldCount()) return nullptr;
  return ds->Fields()[map_[size_t(I)]];
}

bool TGridDataLink::DefaultFields() const {
  if (!DataSet()) return true;
  // One unmapped entry in a sparse map is enough to make the answer false; without a data set it
  // is true.
  if (sparseMap_)
    for (int index : map_)
      if (index < 0) return false;
  return true;
}

int TGridDataLink::FieldMapIndex(int Index) const {
  if (Index < 0 || Index >= int(map_.size())) return -1;
  return map_[size_t(Index)];
}

void TGridDataLink::Reset() {
  // Works in two stages: the first call drops the unsaved edit text by showing the record again,
  // which clears modified_; the next call cancels the edit of the record itself.
  if (modified_)
    RecordChanged(nullptr);
  else if (DataSet())
    DataSet()->Cancel();
}

void TGridDataLink::ActiveChanged() {
  grid_->DataLinkActiveChanged(Active());
  modified_ = false;
}

void TGridDataLink::DataSetChanged() {
  grid_->RefreshData();
  modified_ = false;
}

void TGridDataLink::DataSetScrolled(int) {
  grid_->RefreshData();
}

void TGridDataLink::LayoutChanged() {
  // The old value is put back, not false, so a nested call does not end the outer one's state.
  // While it is set, TColumn::SetWidth does not pin widths on default columns.
  const bool saved = grid_->LayoutFromDataset();
  grid_->SetLayoutFromDataset(true);
  try {
    grid_->RebuildLayout();
  } catch (...) {
    grid_->SetLayoutFromDataset(saved);
    throw;
  }
  grid_->SetLayoutFromDataset(saved);
  TDataLink::LayoutChanged();
}

void TGridDataLink::FocusControl(TField** field) {
  grid_->FieldFocusRequest(field);
}

void TGridDataLink::EditingChanged() {
  grid_->RefreshIndicator();
}

void TGridDataLink::RecordChanged(TField* field) {
  grid_->RefreshRecord(field);
  modified_ = false;
}

void TGridDataLink::UpdateData() {
  inUpdateData_ = true;
  try {
    // If storing the text throws, modified_ stays true and the text still counts as unsaved.
    if (modified_) grid_->StoreEditText();
    modified_ = false;
  } catch (...) {
    inUpdateData_ = false;
    throw;
  }
  inUpdateData_ = false;
}

// ---- TBookmarkList ----

TDataSet* TBookmarkList::DataSet() const {
  return grid_->DataSet();
}

void TBookmarkList::Clear() {
  if (list_.isEmpty()) return;
  list_.clear();
  Changed();
  grid_->InvalidateGrid();
}

TBookmark TBookmarkList::CurrentBookmark() const {
  // Callers get an exception, not an empty bookmark, when the link is inactive.
  if (!linkActive_ || !DataSet()) throw Exception(QString::fromUtf8(kLinkInactive));
  return DataSet()->GetBookmark();
}

bool TBookmarkList::CurrentRowSelected() const {
  const TBookmark current = CurrentBookmark();
  if (current.isEmpty()) return false;
  int index;
  return Find(current, index);
}

void TBookmarkList::SetCurrentRowSelected(bool Value) {
  const TBookmark current = CurrentBookmark();
  if (current.isEmpty()) return;
  int index;
  // When the bookmark is missing, Find leaves its sorted place in index, so the insert below keeps
  // list_ in order.
  if (Find(current, index) == Value) return;
  if (Value)
    list_.insert(index, current);
  else
    list_.removeAt(index);
  Changed();
  grid_->InvalidateCurrentRecord();
}

int TBookmarkList::CompareBookmarks(const TBookmark& Item1, const TBookmark& Item2) const {
  TDataSet* ds = DataSet();
  if (!ds) return 0;
  return ds->CompareBookmarks(Item1, Item2);
}

// A binary search over list_, which must stay sorted by CompareBookmarks. The last answer is
// cached and holds only while the list is unchanged. For D in A, C, E it tries C, then E, and
// returns false with Index 2.
bool TBookmarkList::Find(const TBookmark& Item, int& Index) const {
  if (cacheIndex_ >= 0 && Item == cache_) {
    Index = cacheIndex_;
    return cacheFind_;
  }
  bool found = false;
  int low = 0, high = int(list_.size()) - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int c = CompareBookmarks(list_[middle], Item);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) {
        found = true;
        // With high now below low the loop ends, and low holds the match.
        low = middle;
      }
    }
  }
  Index = low;
  cache_ = Item;
  cacheIndex_ = low;
  cacheFind_ = found;
  return found;
}

int TBookmarkList::IndexOf(const TBookmark& Item) const {
  int index;
  return Find(Item, index) ? index : -1;
}

void TBookmarkList::RemoveAt(int Index) {
  list_.removeAt(Index);
  Changed();
}

void TBookmarkList::Delete() {
  TDataSet* ds = DataSet();
  if (!ds) return;
  const TControlsDisabled disabled(ds);
  // Runs from the end, so removing an entry does not shift those still to be visited.
  for (int i = int(list_.size()) - 1; i >= 0; --i) {
    ds->GotoBookmark(list_[i]);
    ds->Delete();
    RemoveAt(i);
  }
}

bool TBookmarkList::Refresh() {
  TDataSet* ds = DataSet();
  if (!ds) return false;
  bool removed = false;
  // A pending edit is settled first, before the bookmarks are checked against the records.
  ds->CheckBrowseMode();
  for (int i = int(list_.size()) - 1; i >= 0; --i)
    if (!ds->BookmarkValid(list_[i])) {
      RemoveAt(i);
      removed = true;
    }
  if (removed) grid_->InvalidateGrid();
  return removed;
}

void TBookmarkList::SetLinkActive(bool Value) {
  // Bookmarks belong to one opening of the data set, so they go whenever the link changes state.
  Clear();
  linkActive_ = Value;
}
