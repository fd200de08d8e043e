// The column model of the record grids (the rows of the transposed grid): items bound to fields
// by name, with attributes that default to their field and grid until assigned.
#include "controls/qodbgrid.h"

#include <QFontMetrics>

#include <algorithm>

// ---- TColumnTitle ----

TAlignment TColumnTitle::Alignment() const {
  // alignment_ counts only while its flag is in assigned_; otherwise the value is worked out anew
  // on each call. The other title attributes follow the same pattern.
  return column_->assigned_.Contains(cvTitleAlignment) ? alignment_ : DefaultAlignment();
}

void TColumnTitle::SetAlignment(TAlignment value) {
  if (!column_->Stored()) return;  // a default column's title follows its field
  // The value is compared only if it was assigned before. Setting a value equal to the default
  // therefore still pins it, and later changes of the field no longer show.
  if (column_->assigned_.Contains(cvTitleAlignment) && value == alignment_) return;
  alignment_ = value;
  column_->assigned_ += cvTitleAlignment;
  column_->Changed();
}

QString TColumnTitle::Caption() const {
  return column_->assigned_.Contains(cvTitleCaption) ? caption_ : DefaultCaption();
}

void TColumnTitle::SetCaption(const QString& value) {
  if (!column_->Stored()) {
    // A default column keeps no caption of its own: the text goes to the field's display label,
    // where everything else showing that field sees it too. Without an active field the call has
    // no effect.
    if (column_->LinkActiveWithField()) column_->Field()->SetDisplayLabel(value);
    return;
  }
  if (column_->assigned_.Contains(cvTitleCaption) && value == caption_) return;
  caption_ = value;
  column_->assigned_ += cvTitleCaption;
  column_->Changed();
}

TColor TColumnTitle::Color() const {
  return column_->assigned_.Contains(cvTitleColor) ? color_ : DefaultColor();
}

// There is no check on Stored() here, so a default column can hold its own title colour, unlike
// its caption and alignment.
void TColumnTitle::SetColor(TColor value) {
  if (column_->assigned_.Contains(cvTitleColor) && value == color_) return;
  color_ = value;
  column_->assigned_ += cvTitleColor;
  column_->Changed();
}

QFont TColumnTitle::Font() const {
  return column_->assigned_.Contains(cvTitleFont) ? font_ : DefaultFont();
}

void TColumnTitle::SetFont(const QFont& value) {
  font_ = value;
  column_->assigned_ += cvTitleFont;
  // A font can change the size of lines, so all items are reported changed, not just this one.
  column_->Changed(true);
}

TColor TColumnTitle::DefaultColor() const {
  TqoDBGridBase* g = column_->GridBase();
  return g ? g->FixedColor() : clBtnFace;
}

QFont TColumnTitle::DefaultFont() const {
  TqoDBGridBase* g = column_->GridBase();
  return g ? g->TitleFont() : column_->Font();
}

QString TColumnTitle::DefaultCaption() const {
  TField* f = column_->Field();
  return f ? f->DisplayName() : column_->FieldName();
}

void TColumnTitle::RestoreDefaults() {
  // Read before the flags are cleared; a full update is needed only if a font really goes away.
  const bool fontAssigned = column_->assigned_.Contains(cvTitleFont);
  column_->assigned_ -= TColumnValues{cvTitleColor, cvTitleCaption, cvTitleAlignment, cvTitleFont};
  caption_.clear();
  font_ = QFont();
  column_->Changed(fontAssigned);
}

// Copies just the values assigned in the source. Values it leaves at their defaults are not reset
// here, which is why TDBGridItem::Assign restores the defaults first.
void TColumnTitle::Assign(const TColumnTitle& source) {
  const TColumnValues a = source.column_->assigned_;
  if (a.Contains(cvTitleAlignment)) SetAlignment(source.alignment_);
  if (a.Contains(cvTitleColor)) SetColor(source.color_);
  if (a.Contains(cvTitleCaption)) SetCaption(source.caption_);
  if (a.Contains(cvTitleFont)) SetFont(source.font_);
}

// ---- TDBGridItem ----

TDBGridItem::TDBGridItem(TDBGridItems* collection) : collection_(collection), title_(this) {}

TDBGridItem::~TDBGridItem() = default;

TqoDBGridBase* TDBGridItem::GridBase() const {
  return collection_ ? collection_->GridBase() : nullptr;
}

int TDBGridItem::Index() const {
  return collection_ ? collection_->IndexOf(this) : -1;
}

bool TDBGridItem::LinkActiveWithField() const {
  TqoDBGridBase* g = GridBase();
  return g && g->DataLink()->Active() && Field();
}

// A field pointer is used only while it is one of the data set's fields under the item's
// name: a data set that was closed or reopened has other field objects (perhaps at the same
// addresses), and the item binds again by name.
TField* TDBGridItem::Field() const {
  TqoDBGridBase* g = GridBase();
  TDataSet* ds = g ? g->DataSet() : nullptr;
  if (!ds || !ds->Active()) {
    field_ = nullptr;
    return nullptr;
  }
  if (field_) {
    const TFields& fields = ds->Fields();
    // The pointer is looked up by address before it is followed, because it may refer to a field
    // that no longer exists. The name check comes second and catches a new field at the old
    // address.
    if (std::find_if(fields.begin(), fields.end(),
                     [this](const auto& f) { return f.get() == field_; }) != fields.end() &&
        field_->FullName() == fieldName_)
      return field_;
    field_ = nullptr;
  }
  // A failed lookup leaves null, so the next call tries the name again.
  if (!fieldName_.isEmpty()) field_ = ds->FindField(fieldName_);
  return field_;
}

void TDBGridItem::SetField(TField* value) {
  // Setting the same field again does nothing, except for a default item with neither field nor
  // name, which goes on to have its defaults restored.
  if (field_ == value && (value || !fieldName_.isEmpty() || stored_)) return;
  field_ = value;
  if (value) fieldName_ = value->FullName();
  if (!stored_) {
    // A default item loses its name with its field. A stored item keeps the name, so Field() can
    // bind it again.
    if (!value) fieldName_.clear();
    RestoreDefaults();
  }
  Changed();
}

void TDBGridItem::SetFieldName(const QString& value) {
  TField* f = nullptr;
  TqoDBGridBase* g = GridBase();
  TDataSet* ds = g ? g->DataSet() : nullptr;
  if (ds && ds->Active() && !value.isEmpty()) f = ds->FindField(value);
  // The name is kept even when no field matches or the data set is closed; Field() binds it later.
  // On a new match the field's own full name replaces the text given.
  fieldName_ = value;
  if (f != field_) {
    field_ = f;
    if (f) fieldName_ = f->FullName();
    if (!stored_) RestoreDefaults();
  }
  Changed(true);
}

TAlignment TDBGridItem::Alignment() const {
  return assigned_.Contains(cvAlignment) ? alignment_ : DefaultAlignment();
}

void TDBGridItem::SetAlignment(TAlignment value) {
  // A default item passes the alignment on to its field, or ignores it if there is none; only
  // stored items keep their own.
  if (!stored_) {
    if (LinkActiveWithField()) Field()->SetAlignment(value);
    return;
  }
  if (assigned_.Contains(cvAlignment) && value == alignment_) return;
  alignment_ = value;
  assigned_ += cvAlignment;
  Changed();
}

TAlignment TDBGridItem::DefaultAlignment() const {
  TField* f = Field();
  return f ? f->Alignment() : taLeftJustify;
}

void TDBGridItem::SetButtonStyle(TColumnButtonStyle value) {
  if (value == buttonStyle_) return;
  buttonStyle_ = value;
  Changed();
}

TColor TDBGridItem::Color() const {
  return assigned_.Contains(cvColor) ? color_ : DefaultColor();
}

void TDBGridItem::SetColor(TColor value) {
  if (assigned_.Contains(cvColor) && value == color_) return;
  color_ = value;
  assigned_ += cvColor;
  Changed();
}

TColor TDBGridItem::DefaultColor() const {
  TqoDBGridBase* g = GridBase();
  return g ? g->Color() : clWindow;
}

QFont TDBGridItem::Font() const {
  return assigned_.Contains(cvFont) ? font_ : DefaultFont();
}

void TDBGridItem::SetFont(const QFont& value) {
  font_ = value;
  assigned_ += cvFont;
  Changed(true);
}

QFont TDBGridItem::DefaultFont() const {
  TqoDBGridBase* g = GridBase();
  // Without a grid there is nothing to inherit from, so the item's own font_ serves.
  return g ? g->font() : font_;
}

bool TDBGridItem::ReadOnly() const {
  return assigned_.Contains(cvReadOnly) ? readOnly_ : DefaultReadOnly();
}

void TDBGridItem::SetReadOnly(bool value) {
  // Unlike SetAlignment, a default item without an active field does not ignore the call but keeps
  // the value itself.
  if (!stored_ && LinkActiveWithField()) {
    Field()->SetReadOnly(value);
    Changed();
    return;
  }
  if (assigned_.Contains(cvReadOnly) && value == readOnly_) return;
  readOnly_ = value;
  assigned_ += cvReadOnly;
  Changed();
}

bool TDBGridItem::DefaultReadOnly() const {
  TqoDBGridBase* g = GridBase();
  TField* f = Field();
  // Either one is enough: a read-only grid makes items read-only even over a writable field,
  // unless the item has its own value.
  return (g && g->ReadOnly()) || (f && f->ReadOnly());
}

void TDBGridItem::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  Changed(true);
}

// Clears the assigned values, pick list and button style. Field name, visibility, popup menu and
// drop-down row count stay as they are.
void TDBGridItem::RestoreDefaults() {
  const bool fontAssigned = assigned_.Contains(cvFont);
  title_.RestoreDefaults();
  assigned_ = {};
  font_ = QFont();
  pickList_.clear();
  buttonStyle_ = cbsAuto;
  Changed(fontAssigned);
}

void TDBGridItem::Assign(const TDBGridItem& source) {
  // The setters below each report a change; the update bracket gathers them into one notice when
  // the outermost EndUpdate runs. The catch block keeps the count balanced.
  if (collection_) collection_->BeginUpdate();
  try {
    RestoreDefaults();
    SetFieldName(source.fieldName_);
    const TColumnValues a = source.assigned_;
    if (a.Contains(cvColor)) SetColor(source.color_);
    if (a.Contains(cvFont)) SetFont(source.font_);
    if (a.Contains(cvAlignment)) {
      // Written directly because SetAlignment on a default item would change the field instead of
      // the item. ReadOnly below is treated the same way.
      alignment_ = source.alignment_;
      assigned_ += cvAlignment;
    }
    if (a.Contains(cvReadOnly)) {
      readOnly_ = source.readOnly_;
      assigned_ += cvReadOnly;
    }
    title_.Assign(source.title_);
    dropDownRows_ = source.dropDownRows_;
    buttonStyle_ = source.buttonStyle_;
    pickList_ = source.pickList_;
    popupMenu_ = source.popupMenu_;
    visible_ = source.visible_;
    Changed(true);
  } catch (...) {
    if (collection_) collection_->EndUpdate();
    throw;
  }
  if (collection_) collection_->EndUpdate();
}

void TDBGridItem::SetIndex(int value) {
  if (!collection_) return;
  const int from = Index();
  value = std::clamp(value, 0, collection_->Count() - 1);
  // An item that is not in its collection has index -1 and cannot be moved.
  if (from < 0 || value == from) return;
  TqoDBGridBase* g = GridBase();
  // A default item mirrors the fields in the grid's field order: moving it moves its field
  // there, so the next layout keeps the new place.
  if (!stored_ && g && g->DataLink()->Active()) {
    TField* mine = Field();
    TField* target = collection_->Item(value)->Field();
    auto& order = g->fieldOrder_;
    if (mine && target) {
      auto at = std::find(order.begin(), order.end(), mine->Index());
      auto to = std::find(order.begin(), order.end(), target->Index());
      if (at != order.end() && to != order.end()) {
        // Positions are taken as numbers because the erase makes the iterators invalid. With order
        // 0, 1, 2, 3, moving the first to place 2 erases to 1, 2, 3 and inserts to 1, 2, 0, 3, the
        // same result Move gives for the items.
        const int a = int(at - order.begin()), t = int(to - order.begin());
        const int idx = *at;
        order.erase(order.begin() + a);
        order.insert(order.begin() + t, idx);
      }
    }
  }
  collection_->Move(from, value);
}

void TDBGridItem::Changed(bool allItems) {
  // A null item stands for a change that concerns all items.
  if (collection_) collection_->ItemChanged(allItems ? nullptr : this);
}

// ---- TColumn ----

TqoDBGridV* TColumn::Grid() const {
  return static_cast<TqoDBGridV*>(GridBase());
}

int TColumn::Width() const {
  // A hidden column reports -1 whatever width it has been given; that width is kept for when it
  // shows again.
  if (!Showing()) return -1;
  return assigned_.Contains(cvWidth) ? width_ : DefaultWidth();
}

int TColumn::DefaultWidth() const {
  TqoDBGridBase* g = GridBase();
  if (!g) return 64;
  TField* f = Field();
  if (!f) return g->DefaultColWidth();
  const QFontMetrics fm(Font());
  // Room for DisplayWidth zeros plus 4 pixels: with zeros 7 wide and a display width of 10 that is
  // 74. If titles show and the caption takes 90, the result is 94.
  int w = fm.horizontalAdvance(QLatin1Char('0')) * f->DisplayWidth() + 4;
  if (g->Options().Contains(dgTitles)) {
    const QFontMetrics tm(title_.Font());
    w = std::max(w, tm.horizontalAdvance(title_.Caption()) + 4);
  }
  return w;
}

void TColumn::SetWidth(int value) {
  if (value < 0) return;
  TqoDBGridBase* g = GridBase();
  if (!stored_ && g && g->UpdateFields() && Field()) {
    const int avg = std::max(1, QFontMetrics(Font()).averageCharWidth());
    // Turns pixels back into characters, undoing DefaultWidth: with an average width of 7, 74
    // pixels give (74 + 3 - 3) / 7 = 10. The result is at least 1.
    Field()->SetDisplayWidth(std::max(1, (value + avg / 2 - 3) / avg));
  }
  // While the layout comes from the data set, a default column without an assigned width does not
  // pin one, so it goes on following its field.
  if (stored_ || !g || !g->LayoutFromDataset() || assigned_.Contains(cvWidth)) {
    // An unassigned width equal to the default is not pinned either, and no change is reported.
    if (assigned_.Contains(cvWidth) ? value == width_ : value == DefaultWidth()) return;
    width_ = value;
    assigned_ += cvWidth;
  }
  Changed();
}

void TColumn::RestoreDefaults() {
  // The width needs no step of its own: its flag sits in assigned_, which the base empties, so
  // Width() falls back to the default.
  TDBGridItem::RestoreDefaults();
}

void TColumn::Assign(const TDBGridItem& source) {
  TDBGridItem::Assign(source);
  // The base has already cleared the width, so a source that is not a TColumn, or has no assigned
  // width, leaves the default in force.
  if (auto* c = dynamic_cast<const TColumn*>(&source); c && c->assigned_.Contains(cvWidth))
    SetWidth(c->width_);
}

// ---- TRow ----

TqoDBGridH* TRow::Grid() const {
  return static_cast<TqoDBGridH*>(GridBase());
}

// ---- TDBGridItems ----

TDBGridItems::~TDBGridItems() {
  // The items are destroyed after this body, and with grid_ null ItemChanged no longer reaches a
  // grid that may itself be going away.
  grid_ = nullptr;
}

int TDBGridItems::IndexOf(const TDBGridItem* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return int(i);
  return -1;
}

TDBGridItem* TDBGridItems::AddItem() {
  if (grid_) grid_->LockLayout();
  try {
    items_.push_back(NewItem());
    // Marks the change for EndUpdate, which calls ItemsChanged only when something is pending.
    pending_ = true;
  } catch (...) {
    if (grid_) grid_->UnlockLayout();
    throw;
  }
  if (grid_) grid_->UnlockLayout();
  // The collection keeps ownership; the pointer is good until the item is deleted or the list is
  // cleared or rebuilt.
  return items_.back().get();
}

TDBGridItem* TDBGridItems::AddDefaultItem() {
  if (grid_) grid_->LockLayout();
  TDBGridItem* item = nullptr;
  try {
    items_.push_back(NewItem());
    item = items_.back().get();
    // Marks the item as one that follows its field. Unlike AddItem, this method sets nothing
    // pending, so adding a default item does not by itself ask for an update.
    item->stored_ = false;
  } catch (...) {
    if (grid_) grid_->UnlockLayout();
    throw;
  }
  if (grid_) grid_->UnlockLayout();
  return item;
}

void TDBGridItems::Delete(int index) {
  // The index is not checked; it must lie within the list.
  items_.erase(items_.begin() + index);
  ItemChanged(nullptr);
}

void TDBGridItems::Clear() {
  if (items_.empty()) return;
  items_.clear();
  ItemChanged(nullptr);
}

void TDBGridItems::Move(int from, int to) {
  if (from == to) return;
  auto item = std::move(items_[size_t(from)]);
  items_.erase(items_.begin() + from);
  // The target counts in the list after the removal: Move(0, 2) turns A, B, C, D into B, C, A, D.
  items_.insert(items_.begin() + to, std::move(item));
  if (grid_) grid_->LockLayout();
  pending_ = true;
  if (grid_) grid_->UnlockLayout();
}

void TDBGridItems::RebuildItems() {
  if (grid_) grid_->LockLayout();
  try {
    // Earlier items and their assigned values are lost; pointers to them must not be used
    // afterwards.
    items_.clear();
    TDataSet* ds = grid_ ? grid_->DataSet() : nullptr;
    if (ds) {
      for (const auto& f : ds->Fields()) {
        items_.push_back(NewItem());
        TDBGridItem* item = items_.back().get();
        // Name and pointer are set directly, with no notice per item; the single pending mark
        // below covers them all.
        item->fieldName_ = f->FullName();
        item->field_ = f.get();
      }
    }
    pending_ = true;
  } catch (...) {
    if (grid_) grid_->UnlockLayout();
    throw;
  }
  if (grid_) grid_->UnlockLayout();
}

void TDBGridItems::RestoreDefaults() {
  BeginUpdate();
  try {
    for (auto& item : items_) item->RestoreDefaults();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TDBGridColumnsState TDBGridItems::State() const {
  if (items_.empty()) return csDefault;
  // The first item speaks for all, so stored and default items should not be mixed in one list.
  return items_.front()->stored_ ? csCustomized : csDefault;
}

void TDBGridItems::SetState(TDBGridColumnsState value) {
  if (value == State()) return;
  // Customizing makes one item for each field. Without a data set the list ends up empty, and
  // State() still answers csDefault.
  if (value == csCustomized)
    RebuildItems();
  else
    Clear();
}

void TDBGridItems::BeginUpdate() {
  ++updateCount_;
}

void TDBGridItems::EndUpdate() {
  // An EndUpdate without its BeginUpdate is ignored, and in nested updates only the outermost goes
  // on.
  if (updateCount_ == 0 || --updateCount_ > 0) return;
  if (pending_) {
    // Cleared before the call, so that a change made during ItemsChanged can mark itself pending
    // again.
    pending_ = false;
    if (grid_) grid_->ItemsChanged();
  }
}

void TDBGridItems::ItemChanged(TDBGridItem* item) {
  if (updateCount_ > 0) {
    // Which item changed is not remembered; the end of the update reports the whole list once.
    pending_ = true;
    return;
  }
  if (!grid_) return;
  if (item)
    grid_->ItemChanged(item);
  else
    grid_->ItemsChanged();
}

// ---- TDBGridColumns, TDBGridRows ----

TDBGridColumns::TDBGridColumns(TqoDBGridV* grid) : TDBGridItems(grid) {}

TqoDBGridV* TDBGridColumns::Grid() const {
  return static_cast<TqoDBGridV*>(GridBase());
}

std::unique_ptr<TDBGridItem> TDBGridColumns::NewItem() {
  // The casts to TColumn and TqoDBGridV rely on this list holding nothing but TColumn items.
  return std::make_unique<TColumn>(this);
}

TDBGridRows::TDBGridRows(TqoDBGridH* grid) : TDBGridItems(grid) {}

TqoDBGridH* TDBGridRows::Grid() const {
  return static_cast<TqoDBGridH*>(GridBase());
}

std::unique_ptr<TDBGridItem> TDBGridRows::NewItem() {
  return std::make_unique<TRow>(this);
}
