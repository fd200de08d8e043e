/*
 * Keeps the rows of an open result, a position among them and at most one record being edited, and
 * tells the attached data sources what changes. Each record has an id that stays the same while
 * its position may shift: low ids are rows of the PGresult, higher ones index fetched_, and a row
 * in owned_ replaces either. Navigation and inserts first settle a pending edit through
 * CheckBrowseMode, then read as many further rows as they need. Post and Delete read the rest of
 * the result before they hand the change to ApplyChange, and touch the stored rows only once that
 * has succeeded.
 */
#include "dataset.h"

#include "datasource.h"
#include "fderrors.h"
#include "platform/ui/application.h"

#include <QtEndian>

#include <algorithm>
#include <climits>
#include <exception>

namespace {

// Raised by CheckActive, and so by navigation and editing calls on a closed data set.
const char* const kClosedMessage = "データセットが閉じているため、この操作は実行できません。";

}  // namespace

TDataSet::TDataSet(QObject* parent) : QObject(parent) {}

TDataSet::~TDataSet() {
  // Controls learn that the data set is gone; no event handler runs, since the objects that
  // set them may already be half destroyed.
  for (TDataSetNotifyEvent* e :
       {&BeforeOpen, &AfterOpen, &BeforeClose, &AfterClose, &BeforeScroll, &AfterScroll,
        &BeforeInsert, &AfterInsert, &BeforeEdit, &AfterEdit, &BeforePost, &AfterPost,
        &BeforeCancel, &AfterCancel, &BeforeDelete, &AfterDelete, &OnNewRecord})
    *e = nullptr;
  // DataEvent drops everything while controls are disabled, so the count must be zero for the
  // state change below to reach the sources.
  disableCount_ = 0;
  SetState(dsInactive);
  // A copy, so that a source may detach itself during the loop without upsetting the iteration.
  const auto sources = sources_;
  for (TDataSource* s : sources) s->DataSetDestroyed(this);
}

// ---- opening ----

void TDataSet::SetActive(bool value) {
  if (value)
    Open();
  else
    Close();
}

// The generation goes up before the cursor opens, which makes bookmarks and queued calls of an
// earlier opening stale. When OpenCursor fails, the storage is emptied and the state never leaves
// inactive, so no source hears of the attempt.
void TDataSet::Open() {
  if (Active()) return;
  Fire(BeforeOpen);
  ++generation_;
  try {
    OpenCursor();
  } catch (...) {
    ResetStorage();
    throw;
  }
  pos_ = count_ > 0 ? 0 : -1;
  bof_ = true;
  eof_ = count_ == 0;
  SetState(dsBrowse);
  Fire(AfterOpen);
  Fire(AfterScroll);
}

// BeforeClose handlers still see the rows; the sources hear of the inactive state before the
// storage goes. Close itself does not post a pending edit: ResetStorage discards its buffer.
void TDataSet::Close() {
  if (!Active()) return;
  Fire(BeforeClose);
  SetState(dsInactive);
  CloseCursor();
  ResetStorage();
  Fire(AfterClose);
}

// Destroys the TField objects too, so a field pointer must not be kept across a close. fetchedAll_
// becomes true so that nothing tries to read on demand from a closed set.
void TDataSet::ResetStorage() {
  fields_.fields_.clear();
  result_.reset();
  resultRows_ = 0;
  fetched_ = fd::RowStore();
  fetchedAll_ = true;
  nextId_ = 0;
  count_ = 0;
  identity_ = true;
  order_.clear();
  order_.shrink_to_fit();
  positionOf_.clear();
  positionOf_.shrink_to_fit();
  owned_.clear();
  editBuffer_.clear();
  changed_.clear();
  pos_ = -1;
  readOverride_ = -1;
  bof_ = eof_ = true;
  modified_ = false;
}

// Numbers the result's rows from 0 and marks the reading as finished. SetFetchedRows must come
// after it, since it counts on from resultRows_ and this call replaces fetched_ and fetchedAll_. A
// null result gives no rows, a null codec means UTF-8.
void TDataSet::SetRows(fd::PgResultPtr result, std::shared_ptr<const PgCodec> codec,
                       const std::vector<TFieldDef>& defs) {
  result_ = std::move(result);
  codec_ = codec ? std::move(codec) : PgCodec::Utf8();
  resultRows_ = result_ ? uint32_t(PQntuples(result_.get())) : 0;
  nextId_ = resultRows_;
  count_ = resultRows_;
  identity_ = true;
  fetched_ = fd::RowStore(int(defs.size()));
  fetchedAll_ = true;
  fields_.fields_.clear();
  for (size_t i = 0; i < defs.size(); ++i)
    fields_.fields_.push_back(std::make_unique<TField>(this, int(i), defs[i]));
}

// The ids of these rows follow those of the result: with 10 result rows and 40 fetched ones, they
// run from 10 to 49 and the next free id is 50.
void TDataSet::SetFetchedRows(fd::RowStore rows, bool allRead) {
  fetched_ = std::move(rows);
  nextId_ = resultRows_ + uint32_t(fetched_.Rows());
  count_ = nextId_;
  identity_ = true;
  fetchedAll_ = allRead;
}

// ---- reading on demand ----

void TDataSet::AppendFetched(fd::RowStore& rows) {
  const int n = rows.Rows();
  if (n == 0) return;
  const uint32_t first = nextId_;
  fetched_.Take(rows);
  nextId_ += uint32_t(n);
  // While position and id are the same number, new rows need no entry in the order tables; raising
  // the count is enough.
  if (identity_) {
    count_ += size_t(n);
    return;
  }
  // Ids and positions have parted here. For example, after 100 rows an insert took id 100 and was
  // cancelled: the next row gets id 101 but stands at position 100.
  positionOf_.resize(nextId_, -1);
  for (uint32_t id = first; id < nextId_; ++id) {
    positionOf_[id] = int32_t(count_);
    order_.push_back(id);
    ++count_;
  }
}

// Reads batches until at least wanted records exist or the result ends; INT_MAX reads everything.
// The fetching_ flag turns a nested call, such as one from an AfterReadEnd handler, into a no-op,
// and its guard clears it on exceptions as well.
void TDataSet::FetchTo(int wanted, bool useRunner) {
  if (fetchedAll_ || fetching_ || int(count_) >= wanted) return;
  fetching_ = true;
  struct TDone {
    bool& flag;
    ~TDone() { flag = false; }
  } done{fetching_};
  while (!fetchedAll_ && int(count_) < wanted) {
    if (FetchOptions.Unidirectional) ReleasePassed();
    // At least a whole rowset per round: with 100 records and a RowsetSize of 50, wanting 101 asks
    // for 50 rows and wanting 400 asks for 300.
    const int want = std::max({1, FetchOptions.RowsetSize, wanted - int(count_)});
    fd::RowStore batch(fields_.Count());
    // Starts as true so that a runner which returns without having run the work ends the loop
    // instead of repeating it forever.
    bool ended = true;
    std::exception_ptr failure;
    const std::function<void()> work = [&] { ended = FetchRows(want, batch); };
    try {
      if (useRunner && FetchOptions.Runner)
        FetchOptions.Runner(work);
      else
        work();
    } catch (...) {
      failure = std::current_exception();
      ended = true;
    }
    // Rows read before a failure stay; the failure is reported all the same.
    const int read = batch.Rows();
    AppendFetched(batch);
    if (ended) {
      fetchedAll_ = true;
      Fire(AfterReadEnd);
    }
    if (failure) {
      if (read > 0) DataEvent(deDataSetChange);
      std::rethrow_exception(failure);
    }
  }
}

// The rows read on demand before the current record (and before the buffered one a data link
// reads) are not read again by a forward reader: their blocks go before further rows come.
// Records that were inserted or deleted keep every row (their order is no longer the rows').
void TDataSet::ReleasePassed() {
  if (!identity_ || pos_ < 0) return;
  const int first = readOverride_ >= 0 ? std::min(pos_, readOverride_) : pos_;
  // fetched_ counts from the first row after the PGresult, so the position is shifted by
  // resultRows_; the rows of the PGresult itself stay.
  if (first > int(resultRows_)) fetched_.Release(first - int(resultRows_));
}

// Raises when the record's row was already released by a forward reader. Records in owned_ have
// their own copy and stay reachable. A position out of range passes, as callers deal with that
// themselves.
void TDataSet::CheckHeld(int position) const {
  if (position < 0 || position >= int(count_)) return;
  const uint32_t id = IdAt(position);
  if (id >= resultRows_ && int(id - resultRows_) < fetched_.FirstHeld() && !owned_.count(id))
    throw EDatabaseError("前方向にだけ読むデータセットのため、読み終えたレコードには戻れません。");
}

int TDataSet::RecordsHeld() const {
  return int(resultRows_) + fetched_.Held() + int(owned_.size());
}

void TDataSet::FetchAll() {
  if (!Active() || fetchedAll_) return;
  const size_t before = count_;
  struct TNotify {
    TDataSet* self;
    size_t before;
    // Runs on an exception too, so the controls also learn of rows that arrived before a failed
    // read.
    ~TNotify() {
      if (self->count_ != before) self->DataEvent(deDataSetChange);
    }
  } notify{this, before};
  FetchTo(INT_MAX);
}

// Hands a read failure back as a value when the data set can go on with the rows it has, and
// raises it otherwise. Null means that the rest was read or that there was nothing to read.
std::exception_ptr TDataSet::FetchRest() {
  if (!Active() || fetchedAll_) return nullptr;
  try {
    FetchAll();
  } catch (const EDatabaseError&) {
    // The reading has ended (FetchTo marks it so) with the rows that came before the failure.
    if (!ContinuesAfterReadFailure()) throw;
    return std::current_exception();
  }
  return nullptr;
}

// The change needs the connection, which the result's statement holds while rows remain: the
// rest is read first rather than cut, and the record being changed keeps its place (rows read
// now come after every record there is). The data set's controls hear of the rows with the
// change itself.
void TDataSet::ReadRestBeforeChange() {
  if (fetchedAll_) return;
  readingBeforeChange_ = true;
  struct TDone {
    bool& flag;
    ~TDone() { flag = false; }
  } done{readingBeforeChange_};
  try {
    FetchTo(INT_MAX);
  } catch (const EDatabaseError&) {
    // Esc, or the statement failed in its later rows: the result ends where it was read (its
    // state says how), and the user's change is written all the same.
    if (!ContinuesAfterReadFailure()) throw;
  }
}

// Queued rather than done at once, so the caller finishes first. The generation is compared on
// delivery: if the data set was closed and opened again meanwhile, the new cursor is left alone.
// Qt drops the call if this object is destroyed before then.
void TDataSet::ReadingCut() {
  const uint32_t generation = generation_;
  QMetaObject::invokeMethod(
      this,
      [this, generation] {
        if (!Active() || fetchedAll_ || generation != generation_) return;
        // The stream is gone: the read finds its end without the connection.
        RunGuarded([&] { FetchTo(INT_MAX, false); });
        DataEvent(deDataSetChange);
      },
      Qt::QueuedConnection);
}

void TDataSet::CheckActive() const {
  if (!Active()) throw EDatabaseError(kClosedMessage);
}

// A real change of state also clears modified_; setting the same state again does nothing and
// sends no event.
void TDataSet::SetState(TDataSetState value) {
  if (state_ == value) return;
  state_ = value;
  modified_ = false;
  DataEvent(deUpdateState);
}

// ---- record storage ----

fd::CellView TDataSet::Cell(uint32_t id, int column) const {
  if (!owned_.empty()) {
    auto it = owned_.find(id);
    if (it != owned_.end()) {
      const auto& v = it->second[size_t(column)];
      if (!v) return {};
      return {v->constData(), int(v->size()), false};
    }
  }
  if (id < resultRows_) {
    const PGresult* r = result_.get();
    if (PQgetisnull(r, int(id), column)) return {};
    return {PQgetvalue(r, int(id), column), PQgetlength(r, int(id), column), false};
  }
  const char* data = nullptr;
  int length = 0;
  if (fetched_.Cell(int(id - resultRows_), column, &data, &length)) return {data, length, false};
  return {};
}

fd::CellView TDataSet::CurrentCell(int column) const {
  const int at = ReadPosition();
  if (at < 0 || at >= int(count_) || column < 0 || column >= fields_.Count()) return {};
  // The edit buffer belongs to the current record only; when a data link reads another position,
  // it gets that record's stored values.
  if ((state_ == dsEdit || state_ == dsInsert) && at == pos_) {
    const auto& v = editBuffer_[size_t(column)];
    if (!v) return {};
    return {v->constData(), int(v->size()), false};
  }
  return Cell(IdAt(at), column);
}

// Lets a reader look at another record without moving the current one. The current position, or
// one out of range, clears the override, which -1 stands for.
void TDataSet::SetReadPosition(int position) {
  readOverride_ = (position == pos_ || position < 0 || position >= int(count_)) ? -1 : position;
}

// Writes out the order that was implicit so far, before the first insert or removal. Position and
// id are still equal, so one sequence serves both tables: three records give 0, 1, 2 in each.
void TDataSet::MaterializeOrder() {
  if (!identity_) return;
  order_.resize(count_);
  for (size_t i = 0; i < count_; ++i) order_[i] = uint32_t(i);
  positionOf_.assign(order_.begin(), order_.end());
  identity_ = false;
}

// Inserting id 3 at position 1 into the order 0, 1, 2 gives 0, 3, 1, 2, and positionOf_ becomes 0,
// 2, 3, 1. Only the records from the insertion point on need new positions.
void TDataSet::InsertId(int position, uint32_t id) {
  MaterializeOrder();
  order_.insert(order_.begin() + position, id);
  ++count_;
  if (positionOf_.size() <= id) positionOf_.resize(size_t(id) + 1, -1);
  for (size_t p = size_t(position); p < count_; ++p) positionOf_[order_[p]] = int32_t(p);
}

// The removed id keeps its slot in positionOf_ with -1 and is not given out again during this
// opening, so a bookmark to it is found invalid rather than leading to another record.
void TDataSet::RemoveAt(int position) {
  MaterializeOrder();
  const uint32_t id = order_[size_t(position)];
  order_.erase(order_.begin() + position);
  --count_;
  positionOf_[id] = -1;
  for (size_t p = size_t(position); p < count_; ++p) positionOf_[order_[p]] = int32_t(p);
  owned_.erase(id);
}

int TDataSet::PositionOf(uint32_t id) const {
  if (identity_) return id < count_ ? int(id) : -1;
  return id < positionOf_.size() ? positionOf_[id] : -1;
}

// ---- navigation ----

int TDataSet::MoveBy(int distance) {
  CheckActive();
  CheckBrowseMode();
  if (distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_)) return 0;
  // One more than the target position, since this is a count: from position 10, moving 5 needs 16
  // records. The sum is 64-bit so that a huge distance cannot overflow.
  if (distance > 0) FetchTo(int(std::min<qint64>(INT_MAX, qint64(pos_) + distance + 1)));
  if (distance < 0) CheckHeld(int(std::max<qint64>(qint64(pos_) + distance, 0)));
  Fire(BeforeScroll);
  bof_ = eof_ = false;
  int moved = 0;
  if (count_ == 0) {
    bof_ = eof_ = true;
  } else if (distance > 0) {
    // With 10 records, moving 5 from position 7 gives 2 and sets eof_. Landing exactly on the last
    // record leaves eof_ false; only a move that falls short sets it.
    moved = std::min(distance, int(count_) - 1 - pos_);
    if (moved < distance) eof_ = true;
  } else {
    moved = std::max(distance, -pos_);
    if (moved > distance) bof_ = true;
  }
  pos_ += moved;
  readOverride_ = -1;
  DataEvent(deDataSetScroll);
  Fire(AfterScroll);
  return moved;
}

void TDataSet::First() {
  CheckActive();
  CheckBrowseMode();
  if (count_ > 0) CheckHeld(0);
  Fire(BeforeScroll);
  pos_ = count_ > 0 ? 0 : -1;
  readOverride_ = -1;
  bof_ = true;
  eof_ = count_ == 0;
  DataEvent(deDataSetChange);
  Fire(AfterScroll);
}

// Has to read the whole result to know its last record. On an empty set the position becomes -1
// and both end flags are true.
void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  FetchTo(INT_MAX);
  Fire(BeforeScroll);
  pos_ = int(count_) - 1;
  readOverride_ = -1;
  eof_ = true;
  bof_ = count_ == 0;
  DataEvent(deDataSetChange);
  Fire(AfterScroll);
}

void TDataSet::SetRecNo(int value) {
  CheckActive();
  CheckBrowseMode();
  FetchTo(value);
  if (count_ == 0) return;
  // Record numbers start at 1 and are clamped: with 120 records, 0 goes to the first and 500 to
  // the last.
  const int target = std::clamp(value, 1, int(count_)) - 1;
  if (target == pos_) return;
  CheckHeld(target);
  Fire(BeforeScroll);
  pos_ = target;
  readOverride_ = -1;
  bof_ = eof_ = false;
  DataEvent(deDataSetScroll);
  Fire(AfterScroll);
}

// ---- bookmarks ----

TBookmark TDataSet::GetBookmark() const {
  if (!Active() || pos_ < 0) return {};
  TBookmark b(8, '\0');
  qToLittleEndian<quint32>(generation_, b.data());
  qToLittleEndian<quint32>(IdAt(pos_), b.data() + 4);
  return b;
}

TBookmark TDataSet::ReadBookmark() const {
  const int at = ReadPosition();
  if (!Active() || at < 0 || at >= int(count_)) return {};
  TBookmark b(8, '\0');
  qToLittleEndian<quint32>(generation_, b.data());
  qToLittleEndian<quint32>(IdAt(at), b.data() + 4);
  return b;
}

bool TDataSet::DecodeBookmark(const TBookmark& bookmark, uint32_t* id) const {
  if (bookmark.size() != 8) return false;
  // Ids start from 0 again at each opening, so one from another generation could name an unrelated
  // record.
  if (qFromLittleEndian<quint32>(bookmark.constData()) != generation_) return false;
  *id = qFromLittleEndian<quint32>(bookmark.constData() + 4);
  return true;
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
  uint32_t id;
  return Active() && DecodeBookmark(bookmark, &id) && PositionOf(id) >= 0;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  CheckActive();
  CheckBrowseMode();
  uint32_t id;
  const int target = DecodeBookmark(bookmark, &id) ? PositionOf(id) : -1;
  if (target < 0) throw EDatabaseError("ブックマークのレコードが見つかりません。");
  CheckHeld(target);
  Fire(BeforeScroll);
  pos_ = target;
  readOverride_ = -1;
  bof_ = eof_ = false;
  DataEvent(deDataSetChange);
  Fire(AfterScroll);
}

// Orders by current position. An empty bookmark comes before any other; if one cannot be decoded
// the bytes decide, and if a record has been removed the ids do.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  if (a.isEmpty() || b.isEmpty()) return int(!a.isEmpty()) - int(!b.isEmpty());
  uint32_t ia = 0, ib = 0;
  const bool va = DecodeBookmark(a, &ia), vb = DecodeBookmark(b, &ib);
  if (!va || !vb) return a < b ? -1 : (b < a ? 1 : 0);
  const int pa = PositionOf(ia), pb = PositionOf(ib);
  if (pa < 0 || pb < 0) return ia < ib ? -1 : (ib < ia ? 1 : 0);
  return pa < pb ? -1 : (pb < pa ? 1 : 0);
}

// ---- editing ----

QString TDataSet::ReadOnlyReason() const {
  return "このデータセットは読み取り専用です。";
}

fd::OwnedRow TDataSet::ApplyChange(const Change&) {
  throw EDatabaseError(ReadOnlyReason());
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) throw EDatabaseError(ReadOnlyReason());
}

// Leaves edit or insert state before the data set moves. modified_ is tested after UpdateRecord
// because the controls may write their values only then; a record nobody changed is cancelled, so
// an untouched insert disappears.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode);
  if (state_ == dsEdit || state_ == dsInsert) {
    UpdateRecord();
    if (modified_)
      Post();
    else
      Cancel();
  }
}

void TDataSet::UpdateRecord() {
  if (state_ != dsEdit && state_ != dsInsert)
    throw EDatabaseError("データセットが編集状態ではありません。");
  DataEvent(deUpdateRecord);
}

// On an empty data set this starts an insert instead. The values are copied into the buffer, where
// nullopt is NULL and an empty array is an empty value.
void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  CheckActive();
  if (count_ == 0) {
    Insert();
    return;
  }
  CheckCanModify();
  Fire(BeforeEdit);
  const uint32_t id = IdAt(pos_);
  editBuffer_.assign(size_t(fields_.Count()), std::nullopt);
  for (int c = 0; c < fields_.Count(); ++c) {
    const fd::CellView v = Cell(id, c);
    if (!v.null) editBuffer_[size_t(c)] = QByteArray(v.data, v.length);
  }
  changed_.assign(size_t(fields_.Count()), false);
  readOverride_ = -1;
  SetState(dsEdit);
  DataEvent(deRecordChange);
  Fire(AfterEdit);
}

void TDataSet::Insert() {
  DoInsert(false);
}
void TDataSet::Append() {
  DoInsert(true);
}

void TDataSet::DoInsert(bool append) {
  CheckActive();
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
  Fire(BeforeScroll);
  // Insert goes before the current record, and to position 0 in an empty set, where pos_ is -1.
  // Append goes after the records read so far; rows read later come behind it.
  const int at = append ? int(count_) : std::max(pos_, 0);
  const uint32_t id = nextId_++;
  // Rows read later keep their record ids in step with their place in fetched_.
  if (!fetchedAll_) fetched_.AppendEmpty();
  InsertId(at, id);
  pos_ = at;
  readOverride_ = -1;
  bof_ = eof_ = false;
  editBuffer_.assign(size_t(fields_.Count()), std::nullopt);
  changed_.assign(size_t(fields_.Count()), false);
  SetState(dsInsert);
  Fire(OnNewRecord);
  // Defaults set by OnNewRecord do not count as the user's input, so CheckBrowseMode still cancels
  // an insert left untouched. Their changed_ marks remain, so Post passes them on.
  modified_ = false;
  DataEvent(deDataSetChange);
  Fire(AfterInsert);
  Fire(AfterScroll);
}

// A raw value of nullopt sets NULL. The field counts as changed even when the value equals the old
// one.
void TDataSet::SetFieldValue(TField* field, std::optional<QByteArray> raw) {
  if (state_ != dsEdit && state_ != dsInsert)
    throw EDatabaseError("データセットが編集状態または挿入状態ではありません。");
  if (field->ReadOnly())
    throw EDatabaseError(QString("フィールド '%1' は変更できません。").arg(field->FieldName()));
  const size_t c = size_t(field->Index());
  editBuffer_[c] = std::move(raw);
  changed_[c] = true;
  modified_ = true;
  DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

void TDataSet::Post() {
  if (state_ != dsEdit && state_ != dsInsert)
    throw EDatabaseError("データセットが編集状態ではありません。");
  // Before BeforePost, so that its handlers see what the controls held; changed_ is examined after
  // it, so that values the handlers set are included.
  UpdateRecord();
  Fire(BeforePost);
  const bool inserting = state_ == dsInsert;
  const bool anyChange = std::find(changed_.begin(), changed_.end(), true) != changed_.end();
  // An insert is applied even with no field set, while an edit without changes just returns to
  // browsing.
  if (inserting || anyChange) {
    ReadRestBeforeChange();
    const uint32_t id = IdAt(pos_);
    Change change{inserting ? ChangeKind::Insert : ChangeKind::Update, id, &editBuffer_, &changed_};
    // The right side is evaluated first, so a failing ApplyChange adds no entry to owned_. The
    // buffers are cleared only afterwards, as the change points to them.
    owned_[id] = ApplyChange(change);  // raises and keeps the edit state when it fails
  }
  editBuffer_.clear();
  changed_.clear();
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
  Fire(AfterPost);
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  Fire(BeforeCancel);
  const bool inserting = state_ == dsInsert;
  if (inserting) {
    RemoveAt(pos_);
    // The record after the removed one moves into its place. If there is none, the position steps
    // back: cancelling an append at position 3 of 4 leaves position 2, and an emptied set gives
    // -1.
    if (pos_ >= int(count_)) pos_ = int(count_) - 1;
    bof_ = eof_ = count_ == 0;
  }
  readOverride_ = -1;
  editBuffer_.clear();
  changed_.clear();
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
  Fire(AfterCancel);
  if (inserting) Fire(AfterScroll);
}

// During an insert there is nothing stored to delete, so this cancels it. Otherwise ApplyChange
// runs before RemoveAt, and a failed delete leaves the record where it was.
void TDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (count_ == 0) throw EDatabaseError("データセットが空のため、削除できません。");
  CheckCanModify();
  Fire(BeforeDelete);
  ReadRestBeforeChange();
  const uint32_t id = IdAt(pos_);
  Change change{ChangeKind::Delete, id, nullptr, nullptr};
  ApplyChange(change);
  RemoveAt(pos_);
  if (pos_ >= int(count_)) pos_ = int(count_) - 1;
  readOverride_ = -1;
  bof_ = eof_ = count_ == 0;
  editBuffer_.clear();
  changed_.clear();
  if (state_ != dsBrowse)
    SetState(dsBrowse);
  else
    modified_ = false;
  DataEvent(deDataSetChange);
  Fire(AfterDelete);
  Fire(AfterScroll);
}

// ---- notifications ----

void TDataSet::DisableControls() {
  if (disableCount_++ == 0) disableState_ = state_;
}

void TDataSet::EnableControls() {
  if (disableCount_ == 0) return;
  if (--disableCount_ > 0) return;
  // Events suppressed meanwhile are not replayed. One state event and one general change event
  // stand for them, the latter only if the data set was open at both ends.
  if (state_ != disableState_) DataEvent(deUpdateState);
  if (disableState_ != dsInactive && state_ != dsInactive) DataEvent(deDataSetChange);
}

// While controls are disabled, requests such as deUpdateRecord are dropped too, so Post then
// writes only what is already in the buffer. The source list is copied because a source may attach
// or detach while it handles the event.
void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  if (disableCount_ > 0) return;
  const auto sources = sources_;
  for (TDataSource* s : sources) s->DataEvent(event, info);
}

// A source already attached is not added twice, so it gets each event once.
void TDataSet::AttachSource(TDataSource* source) {
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
    sources_.push_back(source);
}

void TDataSet::DetachSource(TDataSource* source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}
