// What both record grids share: options, layout locks, the data-link operations, editing, the
// selection model, copy and the automatic-commit rule.
#include "controls/qodbgrid.h"

#include "platform/db/fieldsize.h"

#include "platform/ui/application.h"
#include "platform/ui/busycursor.h"
#include "platform/ui/messages.h"
#include "services/qosub_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScrollBar>

#include <algorithm>
#include <numeric>
#include <vector>

// Maps the fields and buffered records of a data set onto the lines of a cell grid, fields along
// one axis and records along the other, as transposed_ decides. Structural changes go through a
// counted layout lock whose last release lays the grid out, while data changes recount the lines,
// move the selected cell and set the scroll bar. Raw indexes include the indicator and title
// lines, so indicatorOffset_ and titleOffset_ must be up to date before an index is converted.
// Edited text waits in editText_ until it is stored in the field, and selected records are held as
// bookmarks for deleting and copying.
bool SelectWholeRecords = false;
bool SelectWholeRecordsH = false;

namespace {

// The deferred layout request the grid posts to itself.
const QEvent::Type kDeferredLayout = static_cast<QEvent::Type>(QEvent::User + 0x464);

// Field kinds the grid's editor does not write as text (unless the field converts text itself).
bool IsNonTextType(TFieldType t) {
  switch (t) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftMemo:
    case ftArray:
    case ftADT:
    case ftOraBlob:
    case ftOraClob:
      return true;
    default:
      return false;
  }
}

}  // namespace

TqoDBGridBase::TqoDBGridBase(QWidget* parent, bool transposed)
    : TCustomGrid(parent), transposed_(transposed) {
  // items_ is not created here, which is why the methods that can run this early test it before
  // they use it.
  dataLink_ = std::make_unique<TGridDataLink>(this);
  bookmarks_ = std::make_unique<TBookmarkList>(this);
  titleFont_ = font();
  TCustomGrid::SetDefaultDrawing(false);
  SetColor(clWindow);
  SetColCount(2);
  SetRowCount(2);
}

// The options of a new grid; set by the grids' constructors, once their items exist.
void TqoDBGridBase::SetDefaultOptions() {
  SetOptions({dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines,
              dgRowLines, dgTabs, dgConfirmDelete, dgCancelOnExit});
}

TqoDBGridBase::~TqoDBGridBase() {
  // The link must not call back into a half-destroyed grid.
  dataLink_->SetDataSource(nullptr);
}

// ---- properties ----

void TqoDBGridBase::SetDataSource(TDataSource* value) {
  // Assigning the same source again keeps the selected records; the bookmarks below are dropped
  // only on a real change, because they name records of the old data set.
  if (value == DataSource()) return;
  bookmarks_->Clear();
  // Through an unlinked state, so the grid always sees the old data set go and the new one come.
  dataLink_->SetDataSource(nullptr);
  dataLink_->SetDataSource(value);
}

void TqoDBGridBase::SetOptions(TDBGridOptions value) {
  // Selecting by whole rows excludes cell editing, so both editing options are dropped before the
  // comparison. Asking for dgRowSelect with dgEditing therefore stores dgRowSelect without it.
  if (value.Contains(dgRowSelect)) value -= TDBGridOptions{dgEditing, dgAlwaysShowEditor};
  if (value == dgOptions_) return;
  TGridOptions o;
  if (value.Contains(dgColLines)) o += TGridOptions{goFixedVertLine, goVertLine};
  if (value.Contains(dgRowLines)) o += TGridOptions{goFixedHorzLine, goHorzLine};
  if (value.Contains(dgColumnResize)) {
    o += goColSizing;
    o += transposed_ ? goRowMoving : goColMoving;  // the fields are dragged
  }
  if (value.Contains(dgTabs)) o += goTabs;
  if (value.Contains(dgRowSelect)) o += goRowSelect;
  if (value.Contains(dgEditing)) o += goEditing;
  if (value.Contains(dgAlwaysShowEditor)) o += goAlwaysShowEditor;
  const TDBGridOptions old = dgOptions_;
  // Stored before the base options are set, so anything the base class calls back into already
  // reads the new set.
  dgOptions_ = value;
  TCustomGrid::SetOptions(o);
  if (old.Contains(dgMultiSelect) && !value.Contains(dgMultiSelect)) bookmarks_->Clear();
  const TDBGridOptions layout{dgEditing,  dgAlwaysShowEditor, dgTitles,    dgIndicator,
                              dgColLines, dgRowLines,         dgRowSelect, dgAlwaysShowSelection};
  // Only options that alter lines, titles or the editor cost a rebuild; a change of dgTabs or
  // dgConfirmDelete alone does not. During construction items_ may still be null, and there is
  // nothing to lay out.
  if (!((old * layout) == (value * layout)) && items_) RebuildLayout();
}

void TqoDBGridBase::SetReadOnly(bool value) {
  readOnly_ = value;
  InvalidateEditor();
}

void TqoDBGridBase::SetTitleFont(const QFont& value) {
  titleFont_ = value;
  // From here on a change of the grid's own font no longer replaces the title font; until then
  // changeEvent keeps the two equal.
  titleFontSet_ = true;
  if (dgOptions_.Contains(dgTitles)) RebuildLayout();
}

void TqoDBGridBase::changeEvent(QEvent* e) {
  TCustomGrid::changeEvent(e);
  if (e->type() == QEvent::FontChange && items_) {
    if (!titleFontSet_) titleFont_ = font();
    // Row heights come from font metrics, so a new font needs a new layout. Qt does not support
    // exceptions that leave an event handler, hence the guarded call.
    RunGuarded([this] { RebuildLayout(); });
  }
}

TDBGridInplaceEdit* TqoDBGridBase::InplaceEditor() const {
  // The cast relies on CreateEditor, which makes no other editor type. Before an editor exists the
  // result is null, so callers test it.
  return static_cast<TDBGridInplaceEdit*>(TCustomGrid::InplaceEditor());
}

TInplaceEdit* TqoDBGridBase::CreateEditor() {
  return new TDBGridInplaceEdit(this);
}

Qt::KeyboardModifiers TqoDBGridBase::KeyboardState() const {
  // While keyStateValid_ is set, the recorded modifiers win over the live keyboard, so a key or
  // mouse action is judged by the state stored for it.
  return keyStateValid_ ? keyState_ : QGuiApplication::keyboardModifiers();
}

// ---- items ----

TDBGridItem* TqoDBGridBase::ItemAtRaw(int raw) const {
  // A raw index counts lines along the field axis, indicator included. With the indicator shown,
  // raw 3 is item 2, and raw 0 gives -1 and so null; callers rely on null for lines that hold no
  // item.
  const int index = raw - indicatorOffset_;
  if (!items_ || index < 0 || index >= items_->Count()) return nullptr;
  return items_->Item(index);
}

TDBGridItem* TqoDBGridBase::CurrentItem() const {
  return ItemAtRaw(FieldRaw());
}

TField* TqoDBGridBase::SelectedField() const {
  TDBGridItem* item = CurrentItem();
  return item ? item->Field() : nullptr;
}

void TqoDBGridBase::SetSelectedField(TField* value) {
  if (!value) return;
  // A field that no item shows leaves the selection where it was, so a caller that needs to know
  // compares SelectedField() afterwards.
  for (int i = 0; i < items_->Count(); ++i)
    if (items_->Item(i)->Field() == value) GoToField(i + indicatorOffset_, 0);
}

int TqoDBGridBase::SelectedIndex() const {
  return FieldRaw() - indicatorOffset_;
}

void TqoDBGridBase::SetSelectedIndex(int value) {
  GoToField(value + indicatorOffset_, 0);
}

void TqoDBGridBase::ItemsChanged() {
  RebuildLayout();
}

// One item changed: its line is painted again, and a column takes its new width.
void TqoDBGridBase::ItemChanged(TDBGridItem* Item) {
  const int raw = items_->IndexOf(Item) + indicatorOffset_;
  // An item not in the list has index -1, which puts raw one below the offset, and nothing is
  // touched.
  if (raw < indicatorOffset_) return;
  if (transposed_) {
    if (raw < RowCount()) InvalidateRow(raw);
    return;
  }
  // Items can outnumber the grid's columns until the next layout; such a column gets its width
  // then.
  if (raw >= ColCount()) return;
  InvalidateCol(raw);
  const int w = static_cast<TColumn*>(Item)->Width();
  SetColWidths(raw, w > 0 ? w : -1);
}

// ---- layout locks ----

void TqoDBGridBase::LockLayout() {
  // Locks nest. Each one raises the grid's update count, but only the outermost opens an update on
  // the items, matched by the single EndUpdate at the last release.
  BeginGridUpdate();
  if (layoutLock_ == 0 && items_) items_->BeginUpdate();
  ++layoutLock_;
}

bool TqoDBGridBase::TryLockLayout() {
  // Refuses under a plain update lock as well as under a layout lock, so a layout never starts
  // inside another one or in the middle of a record move.
  if (UpdateLock != 0 || layoutLock_ != 0) return false;
  LockLayout();
  return true;
}

void TqoDBGridBase::UnlockLayout() {
  if (layoutLock_ == 0) return;
  // Shared by the normal and the failing path, so an exception from ApplyLayout still leaves the
  // counters balanced. The items' update ends while layoutLock_ is still 1, so a RebuildLayout
  // reached from there is refused instead of recursing.
  auto finish = [this] {
    if (layoutLock_ == 1 && items_) items_->EndUpdate();
    --layoutLock_;
    EndGridUpdate();
  };
  try {
    // Only the outermost release lays out, with the lock still held. Inner releases just count
    // down, so several changes under one lock cost one layout.
    if (layoutLock_ == 1) ApplyLayout();
  } catch (...) {
    finish();
    throw;
  }
  finish();
  // CanEditShow refuses while a layout lock is held, so the editor can be refreshed only after the
  // count is back at zero.
  if (layoutLock_ == 0 && EditorMode()) UpdateEdit();
}

void TqoDBGridBase::AbandonLayout() {
  // Releases one lock as UnlockLayout does, but without laying out; the grid keeps its old lines
  // until some later layout.
  if (layoutLock_ == 0) return;
  if (layoutLock_ == 1 && items_) items_->EndUpdate();
  --layoutLock_;
  EndGridUpdate();
}

void TqoDBGridBase::PostDeferredLayout() {
  // Several requests before the event loop runs become one event. The flag is cleared when the
  // event arrives or when a layout makes it needless.
  if (!deferredPending_) {
    deferredPending_ = true;
    QCoreApplication::postEvent(this, new QEvent(kDeferredLayout));
  }
  // Gives up the lock the caller holds, so the caller must not unlock again after this.
  AbandonLayout();
}

void TqoDBGridBase::EndGridUpdate() {
  // The count stops at zero. Painting is requested only by the last release, so nested updates
  // repaint once.
  if (UpdateLock > 0) --UpdateLock;
  if (UpdateLock == 0) viewport()->update();
}

void TqoDBGridBase::RebuildLayout() {
  // The release does the work: taking and dropping an outermost lock runs ApplyLayout. If the lock
  // is refused this does nothing, and an enclosing layout lock lays out when it is released.
  if (TryLockLayout()) UnlockLayout();
}

bool TqoDBGridBase::event(QEvent* e) {
  if (e->type() == kDeferredLayout) {
    deferredPending_ = false;
    RunGuarded([this] {
      if (TryLockLayout())
        UnlockLayout();
      else
        PostDeferredLayout();
    });
    return true;
  }
  return TCustomGrid::event(e);
}

// A layout rebuild drops a deferred one that is still queued.
void TqoDBGridBase::RememberFields() {
  if (deferredPending_) {
    QCoreApplication::removePostedEvents(this, kDeferredLayout);
    deferredPending_ = false;
  }
  layoutFields_.clear();
  TDataSet* ds = DataSet();
  if (!dataLink_->Active() || !ds) return;
  // The pointers are kept for comparison only and are not followed later, as the fields may be
  // gone by then. The names are kept too, because a new field can be created at the address of a
  // freed one.
  for (const auto& f : ds->Fields()) layoutFields_.emplace_back(f.get(), f->FieldName());
}

bool TqoDBGridBase::FieldsChangedSinceLayout() const {
  TDataSet* ds = DataSet();
  // A closed data set counts as unchanged: there are no fields to compare.
  if (!dataLink_->Active() || !ds) return false;
  // The count is checked first, which also keeps the index into layoutFields_ below in range.
  if (int(layoutFields_.size()) != ds->FieldCount()) return true;
  for (int i = 0; i < ds->FieldCount(); ++i) {
    TField* f = ds->Fields()[i];
    if (layoutFields_[size_t(i)].first != f || layoutFields_[size_t(i)].second != f->FieldName())
      return true;
  }
  return false;
}

void TqoDBGridBase::RemoveMixedDefaultItems() {
  bool sawDefault = false, mixed = false;
  for (int i = 0; i < items_->Count(); ++i) {
    // Mixed means that a default item stands before a stored one. Stored, default is left alone;
    // default, stored makes every default item go and keeps the stored ones.
    if (!items_->Item(i)->Stored())
      sawDefault = true;
    else if (sawDefault)
      mixed = true;
  }
  if (!mixed) return;
  // Runs from the end, because a deletion shifts the items after it.
  for (int i = items_->Count() - 1; i >= 0; --i)
    if (!items_->Item(i)->Stored()) items_->Delete(i);
}

void TqoDBGridBase::BuildFieldMap() {
  TDataSet* ds = DataSet();
  if (!ds) return;
  // With customized items, the items decide which fields are mapped and in what order. The map is
  // sparse so that a name without a field can keep its place beside its item.
  if (items_->State() == csCustomized) {
    dataLink_->SetSparseMap(true);
    for (int i = 0; i < items_->Count(); ++i) dataLink_->AddMapping(items_->Item(i)->FieldName());
    return;
  }
  dataLink_->SetSparseMap(false);
  // The grid's field order: the data set's order until the user moves a field; a different
  // field list starts over.
  const int n = ds->FieldCount();
  // fieldOrder_ is usable only if it holds each index from 0 to n-1 once. For three fields {2,0,1}
  // sorts to {0,1,2} and is kept; when a fourth field appears it no longer equals {0,1,2,3} and
  // the data set's order returns.
  std::vector<int> sorted = fieldOrder_;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int> identity(static_cast<size_t>(n));
  std::iota(identity.begin(), identity.end(), 0);
  // layoutFields_ still describes the previous layout here, as RememberFields runs at the end of
  // one. It is empty after a layout made while the data was closed, and then the test of the
  // indexes alone decides.
  bool sameNames = int(layoutFields_.size()) == n;
  for (int i = 0; sameNames && i < n; ++i)
    sameNames = layoutFields_[size_t(i)].second == ds->Fields()[i]->FieldName();
  if (sorted != identity || (!layoutFields_.empty() && !sameNames)) fieldOrder_ = identity;
  for (int index : fieldOrder_) {
    TField* f = ds->Fields()[index];
    // Hidden fields get no mapping but stay in fieldOrder_, so a field shown again returns to its
    // former place.
    if (f->Visible()) dataLink_->AddMapping(f->FullName());
  }
}

bool TqoDBGridBase::IsMappedField(TField* field) const {
  for (int i = 0; i < dataLink_->FieldCount(); ++i)
    if (dataLink_->Fields(i) == field) return true;
  return false;
}

void TqoDBGridBase::SyncDefaultItems() {
  if (items_->State() == csCustomized) {
    // Customized items stay as they are, but their field pointers are dropped, since they may
    // point into an earlier field list.
    for (int i = 0; i < items_->Count(); ++i) items_->Item(i)->field_ = nullptr;
    return;
  }
  if (!dataLink_->Active() && DataSet()) {
    items_->Clear();
  } else {
    // Default items whose field is gone or no longer mapped are removed, from the end so that the
    // indexes still to be visited stay right.
    for (int i = items_->Count() - 1; i >= 0; --i) {
      TField* f = items_->Item(i)->Field();
      if (!f || !IsMappedField(f)) items_->Delete(i);
    }
  }
  const int n = dataLink_->FieldCount();
  // After step i, items 0 to i match the mapped fields. For fields A, B, C and items C, A: A moves
  // to the front, B is added at the end and moved to 1, and C is then in place. With no fields and
  // no items the loop runs once, so the grid keeps one blank item.
  for (int i = 0; i < n || (i == 0 && n == 0 && items_->Count() == 0); ++i) {
    TField* f = dataLink_->Fields(i);
    int j = -1;
    if (f) {
      // Starts at i because the items before it are settled; an item that is found is moved rather
      // than made anew and so keeps its settings.
      for (int k = i; k < items_->Count(); ++k)
        if (items_->Item(k)->Field() == f) {
          j = k;
          break;
        }
    }
    if (j < 0) {
      TDBGridItem* item = items_->AddDefaultItem();
      if (f) {
        item->field_ = f;
        item->fieldName_ = f->FullName();
      }
      j = items_->Count() - 1;
    }
    if (j != i) items_->Move(j, i);
    if (n == 0) break;
  }
}

// ---- layout along the two axes ----

void TqoDBGridBase::SetRecordLineCount(int Value) {
  // The four setters from here on name lines by meaning: records run down the rows of the ordinary
  // grid and across the columns of the transposed one, and fields take the other axis. Shared code
  // uses them instead of rows and columns.
  if (transposed_)
    SetColCount(Value);
  else
    SetRowCount(Value);
}

void TqoDBGridBase::SetFixedRecordLines(int Value) {
  if (transposed_)
    SetFixedCols(Value);
  else
    SetFixedRows(Value);
}

void TqoDBGridBase::SetFieldLineCount(int Value) {
  if (transposed_)
    SetRowCount(Value);
  else
    SetColCount(Value);
}

void TqoDBGridBase::SetFixedFieldLines(int Value) {
  if (transposed_)
    SetFixedRows(Value);
  else
    SetFixedCols(Value);
}

QScrollBar* TqoDBGridBase::RecordScrollBar() const {
  return transposed_ ? horizontalScrollBar() : verticalScrollBar();
}

int TqoDBGridBase::RecordLinesThatFit() const {
  const bool lines = TCustomGrid::Options().Contains(transposed_ ? goVertLine : goHorzLine);
  const int line = lines ? GridLineWidth() : 0;
  const int pitch = std::max(1, (transposed_ ? DefaultColWidth() : DefaultRowHeight()) + line);
  const int room =
      transposed_ ? viewport()->width() - FixedWidth() : viewport()->height() - FixedHeight();
  // The last line needs no grid line after it, so one is added to the room. Rows of 20 with a line
  // of 1 in a room of 104 give 105 / 21 = 5, where 104 / 21 would give 4. At least one line is
  // always reported.
  return std::max(1, (room + line) / pitch);
}

void TqoDBGridBase::LayOutFieldLines() {
  // Must come before the mapping, because BuildFieldMap and SyncDefaultItems both act on the
  // State() of the items that are left.
  RemoveMixedDefaultItems();
  indicatorOffset_ = dgOptions_.Contains(dgIndicator) ? 1 : 0;
  dataLink_->ClearMapping();
  if (dataLink_->Active()) BuildFieldMap();
  // Needs the finished field map, and settles the item count from which the lines are computed
  // next.
  SyncDefaultItems();
  const int lines = std::max(1, items_->Count() + indicatorOffset_);
  SetFieldLineCount(lines);
  // At least one field line stays unfixed where there is more than one; with a single line nothing
  // is fixed, even when the indicator is on.
  SetFixedFieldLines(std::min(indicatorOffset_, lines - 1));
  // Set before the row heights are computed, since they depend on whether there are titles.
  titleOffset_ = dgOptions_.Contains(dgTitles) ? 1 : 0;
  UpdateRowHeights();
}

void TqoDBGridBase::FinishLayout() {
  SyncCurrentRecord();
  RememberFields();
  InvalidateGrid();
}

// Row 0 is the title row of the record grid and the indicator row of the transposed one; it
// takes the height of the title fonts.
void TqoDBGridBase::UpdateRowHeights() {
  const int line = dgOptions_.Contains(dgRowLines) ? GridLineWidth() : 0;
  const int h = QFontMetrics(font()).height() + 3 + line;
  // Set only when it differs, and before row 0 gets a height of its own.
  if (DefaultRowHeight() != h) SetDefaultRowHeight(h);
  const bool headerRow = transposed_ ? indicatorOffset_ > 0 : RowCount() > 0;
  if (titleOffset_ > 0 && headerRow) {
    int th = 0;
    // The tallest title font decides, so no title is cut off; without items the grid's title font
    // stands in.
    for (int i = 0; i < items_->Count(); ++i)
      th = std::max(th, QFontMetrics(items_->Item(i)->Title()->Font()).height() + 4);
    if (items_->Count() == 0) th = QFontMetrics(titleFont_).height() + 4;
    SetRowHeights(0, th);
  }
}

void TqoDBGridBase::RecountRecords() {
  // Makes room for a record line beside the title before the fixed lines are set, so the fixed
  // count stays below the line count.
  if (RecordLineCount() <= titleOffset_) SetRecordLineCount(titleOffset_ + 1);
  if (FixedRecordLines() != titleOffset_) SetFixedRecordLines(titleOffset_);
  TDataSet* ds = DataSet();
  // A closed or empty data set still shows one blank record line.
  int lines = titleOffset_ + 1;
  const bool records = dataLink_->Active() && ds && ds->RecordCount() > 0;
  if (records) {
    // Only the records that fit are buffered and shown.
    dataLink_->SetBufferCount(RecordLinesThatFit());
    // Read after the buffer is resized, as the link reports the records it holds. With 5 buffered
    // records and a title there are 6 lines.
    lines = dataLink_->RecordCount() + titleOffset_;
  }
  if (lines != RecordLineCount()) SetRecordLineCount(lines);
  // The link's buffer does the scrolling, so the grid itself is held at its first unfixed line.
  // Otherwise ActiveRecord() plus titleOffset_ would not be the line on which the record is seen.
  if (transposed_) {
    if (LeftCol() != FixedCols()) SetLeftCol(FixedCols());
  } else if (TopRow() != FixedRows()) {
    SetTopRow(FixedRows());
  }
  if (records) SyncCurrentRecord();
}

void TqoDBGridBase::SyncCurrentRecord() {
  if (!dataLink_->Active()) return;
  const int line = dataLink_->ActiveRecord() + titleOffset_;
  // The range check matters when the link's active record and the line count are briefly out of
  // step: a line the grid lacks is ignored, and so is a fixed one.
  if (line != RecordLine() && line >= FixedRecordLines() && line < RecordLineCount()) {
    if (!dgOptions_.Contains(dgAlwaysShowEditor)) HideEditor();
    const TGridCoord cell = CellAt(FieldRaw(), line);
    MoveColRow(cell.X, cell.Y, false, false);
    InvalidateEditor();
  }
  TField* f = SelectedField();
  TInplaceEdit* e = InplaceEditor();
  // The record can also change under an unmoved cell, so an open editor is refreshed when its text
  // differs from the field's. An equal text is left alone.
  if (f && e && !e->isHidden() && EditTextOf(f) != e->text()) InvalidateEditor();
}

void TqoDBGridBase::UpdateRecordScrollBar() {
  QScrollBar* bar = RecordScrollBar();
  TDataSet* ds = DataSet();
  auto setPolicy = [this](Qt::ScrollBarPolicy policy) {
    if (transposed_)
      setHorizontalScrollBarPolicy(policy);
    else
      setVerticalScrollBarPolicy(policy);
  };
  if (!dataLink_->Active() || !ds) {
    setPolicy(Qt::ScrollBarAlwaysOff);
    return;
  }
  setPolicy(Qt::ScrollBarAlwaysOn);
  const int count = std::max(1, ds->RecordCount());
  const int page = std::max(1, VisibleRecordCount());
  // The bar shows the position and must not act on it here: with signals on, setValue would be
  // taken for scrolling by the user.
  bar->blockSignals(true);
  if (bar->minimum() != 1 || bar->maximum() != count) bar->setRange(1, count);
  if (bar->pageStep() != page) bar->setPageStep(page);
  // A record being inserted has no settled position, so the bar stays put. The slider position is
  // checked as well because in Qt it can differ from the value, as during a drag without tracking.
  if (ds->State() != dsInsert &&
      (bar->value() != ds->RecNo() || bar->sliderPosition() != ds->RecNo()))
    bar->setValue(ds->RecNo());
  bar->blockSignals(false);
}

// ---- data-link operations ----

void TqoDBGridBase::DataLinkActiveChanged(bool Active) {
  // The editor is hidden while its cell still exists, before the rebuild takes the fields away.
  if (!Active) HideEditor();
  bookmarks_->SetLinkActive(Active);
  // Runs after a failed rebuild too, so the scroll bar and editor match the link's state before
  // the exception goes on.
  auto after = [&] {
    UpdateRecordScrollBar();
    if (Active && dgOptions_.Contains(dgAlwaysShowEditor)) ShowEditor();
  };
  try {
    RebuildLayout();
  } catch (...) {
    after();
    throw;
  }
  after();
}

void TqoDBGridBase::RefreshData() {
  if (FieldsChangedSinceLayout()) {
    // The data set was reopened with other fields while the grid heard nothing of it.
    if (TryLockLayout())
      UnlockLayout();
    else if (layoutLock_ == 0) {
      LockLayout();
      PostDeferredLayout();
    }
    return;
  }
  RecountRecords();
  UpdateRecordScrollBar();
  SyncCurrentRecord();
  viewport()->update();
}

void TqoDBGridBase::RefreshRecord(TField* Field) {
  if (Field) {
    for (int i = 0; i < items_->Count(); ++i)
      if (items_->Item(i)->Field() == Field) {
        const int raw = i + indicatorOffset_;
        if (transposed_)
          InvalidateRow(raw);
        else
          InvalidateCol(raw);
      }
  } else {
    InvalidateGrid();
  }
  TField* selected = SelectedField();
  TInplaceEdit* edit = InplaceEditor();
  // A null Field means that any field may have changed. The editor is reset only if its text
  // really differs, so a change elsewhere does not disturb the user's typing.
  if ((!Field || Field == selected) && selected && edit && !edit->isHidden() &&
      EditTextOf(selected) != edit->text()) {
    InvalidateEditor();
    if (InplaceEditor()) InplaceEditor()->Deselect();
  }
}

void TqoDBGridBase::RefreshIndicator() {
  if (!dgOptions_.Contains(dgIndicator)) return;
  if (transposed_)
    InvalidateCell(selLine_, 0);
  else
    InvalidateCell(0, selLine_);
}

void TqoDBGridBase::StoreEditText() {
  // Last step of an edit: GetEditText fills editText_ from the field, SetEditText replaces it as
  // the user types, and this writes it to the selected field. Without a selected field the text
  // goes nowhere.
  if (TField* f = SelectedField()) f->SetText(editText_);
}

bool TqoDBGridBase::TakeFocus() {
  // A grid that does not take focus at all reports success, so the editor can still be opened.
  // Otherwise the result tells whether the focus really arrived, as another control may hold on to
  // it.
  if (!acquireFocus_ || focusPolicy() == Qt::NoFocus) return true;
  if (!IsActiveControl()) setFocus(Qt::OtherFocusReason);
  return IsActiveControl();
}

void TqoDBGridBase::FieldFocusRequest(TField** Field) {
  if (!Field || !*Field) return;
  SetSelectedField(*Field);
  // Setting the caller's pointer to null marks the request as met. It stays set if no item shows
  // the field or the focus was refused, so the request can still be answered elsewhere.
  if (SelectedField() == *Field && TakeFocus()) {
    *Field = nullptr;
    ShowEditor();
  }
}

void TqoDBGridBase::EditButtonClick() {
  // Without a handler nothing happens: the data-access layer has no nested data sets to show.
  if (OnEditButtonClick) OnEditButtonClick(this);
}

// ---- editing ----

QString TqoDBGridBase::EditTextOf(const TField* f) const {
  // Binary data is shown as hex of its first 100 bytes. Latin-1 maps each byte to one character,
  // so no byte is changed on the way. This test precedes the long-value one, so large binaries
  // take this form too.
  if (f->DataType() == ftBlob) return TextToHex(QString::fromLatin1(fd::BytesPrefix(f, 100)), -1);
  if (fd::IsLongValue(f)) return LongValueText(f);
  if (f->DataType() == ftMemo || f->DataType() == ftWideMemo) return f->AsString();
  return f->Text();
}

QString TqoDBGridBase::GetEditText(int ACol, int ARow) {
  editText_.clear();
  TDBGridItem* item = ItemAtRaw(transposed_ ? ARow : ACol);
  // The buffer was emptied first, so a cell without an item or an open data set yields empty text
  // and not that of the cell edited before.
  TField* f = item && dataLink_->Active() ? item->Field() : nullptr;
  if (f) editText_ = EditTextOf(f);
  return editText_;
}

void TqoDBGridBase::SetEditText(int, int, const QString& Value) {
  editText_ = Value;
}

int TqoDBGridBase::GetEditLimit() {
  TField* f = SelectedField();
  // Only string fields have a length to hold the typing to; the other kinds return 0.
  if (f && (f->DataType() == ftString || f->DataType() == ftWideString)) return f->Size();
  return 0;
}

TEditStyle TqoDBGridBase::GetEditStyle(int, int) {
  TDBGridItem* item = CurrentItem();
  if (!item) return esSimple;
  switch (item->ButtonStyle()) {
    case cbsEllipsis:
      return esEllipsis;
    case cbsNone:
      return esSimple;
    case cbsAuto:
      break;
  }
  // A read-only item gets no pick list, as a choice from it could not be stored. An explicit
  // ellipsis above is kept even then.
  if (!item->PickList().isEmpty() && !item->ReadOnly()) return esPickList;
  return esSimple;
}

bool TqoDBGridBase::CanEditAcceptKey(QChar Key) {
  TField* f = SelectedField();
  return dataLink_->Active() && f && f->IsValidChar(Key);
}

bool TqoDBGridBase::CanEditModify() {
  if (readOnly_ || !dataLink_->Active() || dataLink_->ReadOnly()) return false;
  TDBGridItem* item = CurrentItem();
  if (!item || item->ReadOnly()) return false;
  TField* f = item->Field();
  // A field of a non-text kind is editable only if it has an OnSetText handler to turn the typed
  // text into its value.
  if (!f || !f->CanModify() || (IsNonTextType(f->DataType()) && !f->OnSetText)) return false;
  // A long value shows only its start here: it is edited in its own dialog, never from a cell.
  if (fd::IsLongValue(f)) return false;
  // The refusals that change nothing come first, because this may put the data set into edit
  // state. The state is then tested, as Edit() need not succeed, and only after that is the record
  // marked as modified.
  dataLink_->Edit();
  if (!dataLink_->Editing()) return false;
  dataLink_->Modified();
  return true;
}

bool TqoDBGridBase::CanEditShow() {
  // During a layout the columns and items do not match yet, so no editor may appear over them.
  return layoutLock_ == 0 && TCustomGrid::CanEditShow();
}

void TqoDBGridBase::KeyPress(QChar& Key) {
  if (Key == QChar('\r')) {
    if (dgOptions_.Contains(dgAlwaysShowEditor)) {
      // With a permanent editor, Enter is swallowed: the key is cleared so that nothing further
      // acts on it. Otherwise the pending text is stored before the base class handles the key.
      Key = QChar();
      return;
    }
    dataLink_->UpdateRecord();
  }
  TCustomGrid::KeyPress(Key);
}

void TqoDBGridBase::DoExit() {
  if (dataLink_->Active()) {
    TDataSet* ds = DataSet();
    try {
      // An inserted record that was never touched is discarded on leaving. Both checks are needed:
      // the data set knows of stored values, the link of text typed but not yet stored.
      if (dgOptions_.Contains(dgCancelOnExit) && ds->State() == dsInsert && !ds->Modified() &&
          !dataLink_->IsModified())
        ds->Cancel();
      else
        dataLink_->UpdateRecord();
    } catch (...) {
      // The text could not be stored: the user stays in the grid to correct it.
      if (isEnabled() && isVisible()) setFocus();
      throw;
    }
  }
  TCustomGrid::DoExit();
}

// ---- selection ----

void TqoDBGridBase::ClearRecordSelection() {
  if (!dgOptions_.Contains(dgMultiSelect)) return;
  bookmarks_->Clear();
  // Ends the Shift selection too, so the next Shift move sets a new anchor instead of extending
  // from the old one.
  selecting_ = false;
}

bool TqoDBGridBase::AtLastRecord() const {
  TDataSet* ds = DataSet();
  return !ds || ds->RecNo() >= ds->RecordCount();
}

void TqoDBGridBase::MoveAndSelect(bool Select, int Distance) {
  TDataSet* ds = DataSet();
  BeginGridUpdate();
  try {
    if (!dgOptions_.Contains(dgMultiSelect) || !dataLink_->Active()) {
      // Without multiple selection, Shift has no effect and the record simply moves.
      ds->MoveBy(Distance);
    } else if (!Select || !(KeyboardState() & Qt::ShiftModifier)) {
      ClearRecordSelection();
      ds->MoveBy(Distance);
    } else if (selecting_) {
      // The sign tells on which side of the anchor the current record lies. Below it (c = 1), a
      // step of -1 gives back = 0: the selection shrinks, so the record being left is deselected
      // before the move. A step of 1 gives 2, and the record reached is selected. On the anchor c
      // is 0 and either step extends.
      const int c = ds->CompareBookmarks(ds->GetBookmark(), selectionAnchor_);
      const int back = Distance + (c < 0 ? -1 : c > 0 ? 1 : 0);
      if (back == 0) bookmarks_->SetCurrentRowSelected(false);
      ds->MoveBy(Distance);
      if (back != 0) bookmarks_->SetCurrentRowSelected(true);
    } else {
      // The first Shift move makes the record it starts from the anchor and selects both ends of
      // the step.
      selectionAnchor_ = ds->GetBookmark();
      bookmarks_->SetCurrentRowSelected(true);
      selecting_ = true;
      ds->MoveBy(Distance);
      bookmarks_->SetCurrentRowSelected(true);
    }
  } catch (...) {
    EndGridUpdate();
    throw;
  }
  EndGridUpdate();
}

void TqoDBGridBase::NextRecord(bool Select) {
  TDataSet* ds = DataSet();
  // Moving down from an untouched new record cancels it rather than posting an empty one. On the
  // last record it stays, or each key press would drop one blank record and append the next.
  if (ds->State() == dsInsert && !ds->Modified() && !dataLink_->IsModified()) {
    if (AtLastRecord()) return;
    ds->Cancel();
  } else {
    MoveAndSelect(Select, 1);
  }
  // Moving past the last record of an editable grid opens a new record there.
  if (dataLink_->Eof() && ds->CanModify() && !readOnly_ && dgOptions_.Contains(dgEditing))
    ds->Append();
}

void TqoDBGridBase::PriorRecord(bool Select) {
  TDataSet* ds = DataSet();
  // For an untouched record at the end, cancelling alone brings the user back to the record
  // before; a move as well would skip one.
  if (ds->State() == dsInsert && !ds->Modified() && AtLastRecord() && !dataLink_->IsModified())
    ds->Cancel();
  else
    MoveAndSelect(Select, -1);
}

void TqoDBGridBase::TabToField(bool Forward) {
  int raw = FieldRaw();
  const int original = raw;
  BeginGridUpdate();
  try {
    while (true) {
      raw += Forward ? 1 : -1;
      // Leaving the last field goes on at the first field of the next record, and leaving the
      // first at the last field of the prior one.
      if (raw >= FieldRawCount()) {
        NextRecord(false);
        raw = indicatorOffset_;
      } else if (raw < indicatorOffset_) {
        PriorRecord(false);
        // Gives the last raw line with or without the indicator, since the offset is 0 or 1: with
        // 6 lines it is 5 in both cases.
        raw = FieldRawCount() - std::max(1, indicatorOffset_);
      }
      // Back at the starting field without having found a tab stop: the search ends here, or it
      // would go round the records forever.
      if (raw == original) break;
      if (FieldTabStop(raw)) {
        GoToField(raw, 0);
        break;
      }
    }
  } catch (...) {
    EndGridUpdate();
    throw;
  }
  EndGridUpdate();
}

bool TqoDBGridBase::ConfirmDelete() {
  if (!dgOptions_.Contains(dgConfirmDelete)) return true;
  const QString text = bookmarks_->Count() < 2
                           ? QStringLiteral("レコードを削除しますか？")
                           : QStringLiteral("選択されたレコードをすべて削除してよいですか？");
  return ShowMessageBox(text, MB_OKCANCEL | MB_ICONQUESTION) != IDCANCEL;
}

void TqoDBGridBase::DeleteRecords() {
  TDataSet* ds = DataSet();
  // The question comes last, so the user is asked only if the deletion can go ahead. With no
  // record selected, the current one is deleted.
  if (readOnly_ || ds->IsEmpty() || !ds->CanModify() || !ConfirmDelete()) return;
  if (bookmarks_->Count() == 0)
    ds->Delete();
  else
    bookmarks_->Delete();
}

void TqoDBGridBase::ResetKey() {
  // Drops the text typed but not stored, then the record selection with it.
  dataLink_->Reset();
  ClearRecordSelection();
  if (!dgOptions_.Contains(dgAlwaysShowEditor)) HideEditor();
}

void TqoDBGridBase::InsertKey() {
  TDataSet* ds = DataSet();
  if (ds->CanModify() && !readOnly_ && dgOptions_.Contains(dgEditing)) {
    ClearRecordSelection();
    ds->Insert();
  }
}

bool TqoDBGridBase::IsRecordSelected() const {
  TDataSet* ds = DataSet();
  if (!ds || bookmarks_->Count() == 0) return false;
  const TBookmark b = ds->ReadBookmark();
  // A record without a bookmark, such as one that is not stored yet, counts as not selected.
  return !b.isEmpty() && bookmarks_->IndexOf(b) >= 0;
}

bool TqoDBGridBase::IsCellHighlighted(int, int, const QString&, TGridDrawState State) {
  // With multiple selection the bookmarks alone decide, so the focused cell of an unselected
  // record is not highlighted.
  if (dgOptions_.Contains(dgMultiSelect) && dataLink_->Active()) return IsRecordSelected();
  if (!(State.Contains(gdSelected) &&
        (dgOptions_.Contains(dgAlwaysShowSelection) || IsActiveControl())))
    return false;
  // Under an update lock the focused cell may be about to move, so only whole-row selection is
  // still painted.
  return UpdateLock == 0 || dgOptions_.Contains(dgRowSelect);
}

bool TqoDBGridBase::InFieldRange(int DataIndex) const {
  if (SelectWhole()) return true;
  // The range can be dragged either way: a start of 5 and an end of 2 cover 2 to 5, both included.
  return DataIndex >= std::min(rangeStart_, rangeEnd_) &&
         DataIndex <= std::max(rangeStart_, rangeEnd_);
}

// ---- select all and copy ----

void TqoDBGridBase::SelectAllRecords() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return;
  // The walk leaves the record being edited, posting it: the text of its open cell goes into
  // the record first, while the grid still hears the data set.
  if (ds->State() == dsEdit || ds->State() == dsInsert) ds->UpdateRecord();
  {
    const TControlsDisabled disabled(ds);
    // The walk comes back to the record it started from: selecting does not move the current
    // record (nor the cell editor with it) to the last one.
    const TBookmark start = ds->GetBookmark();
    for (ds->First(); !ds->Eof(); ds->Next()) bookmarks_->SetCurrentRowSelected(true);
    if (!start.isEmpty()) ds->GotoBookmark(start);
  }
  // Set once the walk has succeeded, so a copy then takes every visible field and not just an
  // earlier range of columns.
  SelectWhole() = true;
  InvalidateGrid();
}

void TqoDBGridBase::ClipboardMessage(TMessageEvent* m) {
  if (m->type() == WM_COPY) CopySelection();
}

QString CopiedText(const TField* Field) {
  // A bytea as the server writes it ("\x00ff"), which the paste reads back into its bytes; its
  // bytes as characters would carry zero bytes and line ends into the clipboard.
  return Field->DataType() == ftBlob ? fd::ByteaHexText(Field) : Field->AsString();
}

QString TqoDBGridBase::SelectionText() {
  TDataSet* ds = DataSet();
  if (!ds) return {};
  auto textOf = [](const TField* f) { return CopiedText(f); };
  // Fields of these kinds, and items without a field, give an empty text but keep their place, so
  // the tabs still line the other values up.
  auto copied = [](const TField* f) {
    return f && f->DataType() != ftOraBlob && f->DataType() != ftOraClob;
  };
  QString text;
  // Added up over all the records, in 64 bits so that many large values cannot overflow it.
  qint64 size = 0;
  const TBookmark saved = ds->GetBookmark();
  const TControlsDisabled disabled(ds);
  try {
    const int n = bookmarks_->Count();
    for (int r = 0; r < n; ++r) {
      ds->GotoBookmark(bookmarks_->Items(r));
      std::vector<const TField*> fields;
      if (SelectWhole()) {
        // Whole records: every visible field in the data set's order, as paste reads them.
        for (const auto& f : ds->Fields())
          if (f->Visible()) fields.push_back(f.get());
      } else {
        // A range: the fields of the data columns (rows) shown in that range, in their order.
        const int from = std::max(0, std::min(rangeStart_, rangeEnd_));
        const int to = std::min(items_->Count() - 1, std::max(rangeStart_, rangeEnd_));
        for (int i = from; i <= to; ++i) fields.push_back(items_->Item(i)->Field());
      }
      // The size is known before a value is converted: a copy too large for the clipboard
      // stops before it has built a text of that size.
      for (const TField* f : fields)
        if (copied(f)) size += fd::StoredLength(f);
      CheckClipboardSize(size);
      if (n == 1 && fields.size() == 1) {
        // One value alone is the value itself, as a copy without selected records gives it:
        // the quoted form is for the paste of records, while one value is pasted into a cell
        // as text (the empty text would arrive there as two quote characters).
        text = copied(fields.front()) ? textOf(fields.front()) : QString();
        break;
      }
      // Each value in the form the paste reads back: NULL apart from the empty text, line ends
      // as they are.
      QStringList values;
      for (const TField* f : fields)
        values.append(copied(f) ? QuoteCopiedValue(textOf(f), f->IsNull()) : QString());
      text += values.join(QLatin1Char('\t'));
      // With several records each one ends in a line break, the last included: two records of two
      // fields give two tabs and two line breaks. A single record gets none.
      if (n >= 2) text += QLatin1String("\r\n");
    }
  } catch (...) {
    // The current record is restored on failure as on success, if its bookmark still holds. The
    // controls stay disabled until then, so the grid does not follow the walk.
    if (ds->BookmarkValid(saved)) ds->GotoBookmark(saved);
    throw;
  }
  if (ds->BookmarkValid(saved)) ds->GotoBookmark(saved);
  return text;
}

void TqoDBGridBase::CopySelection() {
  // With no records selected, the current field alone is copied, unquoted, after the same size
  // check.
  if (bookmarks_->Count() == 0) {
    if (TField* f = SelectedField()) {
      CheckClipboardSize(fd::StoredLength(f));
      QApplication::clipboard()->setText(CopiedText(f));
    }
    return;
  }
  QString text;
  {
    const TBusyCursor busy;
    text = SelectionText();
  }
  // The clipboard is touched only once the whole text exists, so a copy that fails leaves its
  // former content in place.
  QApplication::clipboard()->setText(text);
}

// ---- resizing and mouse ----

void TqoDBGridBase::resizeEvent(QResizeEvent* e) {
  TCustomGrid::resizeEvent(e);
  // A resize can arrive before the items exist or in the middle of an update; the line count is
  // then left alone.
  if (UpdateLock != 0 || !items_) return;
  RunGuarded([this] {
    // The new size changes how many records fit, so the buffer is resized first; the scroll bar's
    // page and the selected line depend on the result.
    RecountRecords();
    UpdateRecordScrollBar();
    SyncCurrentRecord();
  });
}

void TqoDBGridBase::MouseMove(Qt::KeyboardModifiers Shift, int X, int Y) {
  // While records or fields are being selected with the mouse, the base class does not see the
  // movement, so its own cell selection cannot interfere; the handler is still told.
  if (GridState() == gsSelecting) {
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
    return;
  }
  TCustomGrid::MouseMove(Shift, X, Y);
}
