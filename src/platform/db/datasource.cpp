/*
 * Passes a data set's events through its source to the attached links, and keeps in each link a
 * cached active flag, a cached editing flag and a window of record positions. State changes go
 * through NotifyState and each link's UpdateState even while the source is disabled; other events
 * stop there. Source and links point at each other without ownership, so either side's destructor
 * unhooks the other.
 */
#include "datasource.h"

#include "dataset.h"

#include <algorithm>

// ---- TDataSource ----

TDataSource::TDataSource(QObject* parent) : QObject(parent) {}

TDataSource::~TDataSource() {
  if (dataSet_) dataSet_->DetachSource(this);
  dataSet_ = nullptr;
  // The loop runs over a copy because a link's hooks may attach or detach links while it lasts.
  const auto links = links_;
  for (TDataLink* l : links) l->SourceDestroyed();
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) dataSet_->DetachSource(this);
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->AttachSource(this);
  NotifyState();
}

void TDataSource::DataSetDestroyed(TDataSet* dataSet) {
  if (dataSet != dataSet_) return;
  dataSet_ = nullptr;
  NotifyState();
}

void TDataSource::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  NotifyState();
}

TDataSetState TDataSource::State() const {
  return enabled_ && dataSet_ ? dataSet_->State() : dsInactive;
}

void TDataSource::Edit() {
  // State() is dsInactive without a data set, so dsBrowse also proves that dataSet_ is set.
  if (AutoEdit && State() == dsBrowse) dataSet_->Edit();
}

void TDataSource::NotifyState() {
  const auto links = links_;
  for (TDataLink* l : links) l->UpdateState();
  const TDataSetState now = State();
  if (now != lastState_) {
    // Stored before the handler runs, so a nested call does not report the same change again.
    lastState_ = now;
    if (OnStateChange) OnStateChange(this);
  }
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  // Handled ahead of the enabled_ test, so links of a disabled source still follow state changes.
  if (event == deUpdateState) {
    NotifyState();
    return;
  }
  if (!enabled_) return;
  const auto links = links_;
  for (TDataLink* l : links) l->DataEvent(event, info);
  switch (event) {
    case deFieldChange:
      if (OnDataChange) OnDataChange(this, reinterpret_cast<TField*>(info));
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default:
      break;
  }
}

void TDataSource::AddLink(TDataLink* link) {
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

// ---- TDataLink ----

TDataLink::~TDataLink() {
  if (source_) source_->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == source_) return;
  if (source_) source_->RemoveLink(this);
  source_ = source;
  if (source_) source_->AddLink(this);
  UpdateState();
}

void TDataLink::SourceDestroyed() {
  source_ = nullptr;
  UpdateState();
}

TDataSet* TDataLink::DataSet() const {
  return source_ ? source_->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool value) {
  if (value == readOnly_) return;
  readOnly_ = value;
  UpdateState();
}

void TDataLink::UpdateState() {
  const bool nowActive = source_ && source_->Enabled() && DataSet() && DataSet()->Active();
  if (nowActive != active_) {
    // The flag and the window are set before the hook, so an override of ActiveChanged already
    // sees the new state.
    active_ = nowActive;
    first_ = 0;
    if (active_) UpdateWindow();
    ActiveChanged();
  }
  const TDataSetState s = active_ ? DataSet()->State() : dsInactive;
  const bool nowEditing = !readOnly_ && (s == dsEdit || s == dsInsert);
  if (nowEditing != editing_) {
    editing_ = nowEditing;
    EditingChanged();
  }
}

// Moves the window just far enough to hold the current record and returns the shift. With 10
// buffers, first_ 0 and current 12, first_ becomes 3 and the result is 3.
int TDataLink::UpdateWindow() {
  TDataSet* ds = DataSet();
  const int old = first_;
  if (!ds || !active_) {
    first_ = 0;
    return -old;
  }
  const int n = ds->RecordCount();
  const int current = ds->CurrentPosition();
  if (current < 0) {
    first_ = 0;
  } else {
    if (current < first_) first_ = current;
    if (current >= first_ + bufferCount_) first_ = current - bufferCount_ + 1;
    // Keeps the window full when records vanish: with 12 records, 10 buffers and first_ 5, it goes
    // back to 2.
    first_ = std::clamp(first_, 0, std::max(0, n - bufferCount_));
  }
  return first_ - old;
}

int TDataLink::ActiveRecord() const {
  TDataSet* ds = DataSet();
  if (!active_ || !ds) return 0;
  return ds->ReadPosition() - first_;
}

void TDataLink::SetActiveRecord(int value) {
  TDataSet* ds = DataSet();
  if (!active_ || !ds) return;
  ds->SetReadPosition(first_ + value);
}

void TDataLink::SetBufferCount(int value) {
  // At least one buffer, so that the window can hold the current record.
  bufferCount_ = std::max(1, value);
  if (active_) UpdateWindow();
}

int TDataLink::RecordCount() const {
  TDataSet* ds = DataSet();
  if (!active_ || !ds) return 0;
  return std::max(0, std::min(bufferCount_, ds->RecordCount() - first_));
}

bool TDataLink::Eof() const {
  return active_ && DataSet()->Eof();
}
bool TDataLink::Bof() const {
  return active_ && DataSet()->Bof();
}

bool TDataLink::Edit() {
  if (!readOnly_ && source_) source_->Edit();
  // Only UpdateState changes editing_, so this reports the state reached, not the request made.
  return editing_;
}

void TDataLink::UpdateRecord() {
  // While set, DataEvent drops field and record changes, so the control is not reloaded by its own
  // store. It is cleared on an exception too, or the link would stay deaf to them.
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

int TDataLink::MoveBy(int distance) {
  return active_ ? DataSet()->MoveBy(distance) : 0;
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!updating_)
        RecordChanged(event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      if (!active_) break;
      // The window moves before the hook runs; a scroll within it gives distance 0.
      const int distance = UpdateWindow();
      if (event == deDataSetScroll)
        DataSetScrolled(distance);
      else if (event == deLayoutChange)
        LayoutChanged();
      else
        DataSetChanged();
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deUpdateState:
      UpdateState();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(reinterpret_cast<TField**>(info));
      break;
  }
}
