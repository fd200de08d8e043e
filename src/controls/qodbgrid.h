#pragma once

// The record grids: TqoDBGridV shows one record of a data set per row and one field per column,
// TqoDBGridH (its transposed twin) one record per column and one field per row. Both read only
// the records they show (the data link's buffer is sized to the visible rows or columns), so a
// result of any size scrolls without being copied into the grid.
//
// Beyond editing cells they offer a block selection (selected records times a range of fields,
// or whole records), copy of that block as tab-separated text, paste of such text as new
// records, deletion of the selected records, and they switch the automatic commit of their
// connection to the option UpdateToCommit only while they handle a key or a mouse press.

#include "platform/db/db.h"
#include "platform/grids/grids.h"

#include <QFont>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QScrollBar;
class TqoDBGridBase;
class TqoDBGridV;
class TqoDBGridH;
class TDBGridItems;

// ---- options ----

enum TDBGridOption {
  dgEditing,
  dgAlwaysShowEditor,
  dgTitles,
  dgIndicator,
  dgColumnResize,
  dgColLines,
  dgRowLines,
  dgTabs,
  dgRowSelect,
  dgAlwaysShowSelection,
  dgConfirmDelete,
  dgCancelOnExit,
  dgMultiSelect,
};
using TDBGridOptions = TSet<TDBGridOption>;

// The whole records are selected (every field), not only the field range; one flag for every
// record grid of the process, and another for every transposed grid.
extern bool SelectWholeRecords;
extern bool SelectWholeRecordsH;

// The UTF-16 little-endian bytes of Text as two upper-case hexadecimal digits each, low byte
// first; ByteCount of 0 or more first cuts or pads the bytes to that many, -1 keeps all.
QString TextToHex(const QString& Text, int ByteCount);

// ---- column and row model ----

enum TColumnValue {
  cvColor,
  cvWidth,
  cvFont,
  cvAlignment,
  cvReadOnly,
  cvTitleColor,
  cvTitleCaption,
  cvTitleAlignment,
  cvTitleFont,
  cvImeMode,
  cvImeName,
};
using TColumnValues = TSet<TColumnValue>;
enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };
enum TDBGridColumnsState { csDefault, csCustomized };

class TDBGridItem;

// The title of a column (or row): caption, colour, font and alignment, each with a default
// from its field and grid until assigned.
class TColumnTitle {
 public:
  explicit TColumnTitle(TDBGridItem* column) : column_(column) {}
  TDBGridItem* Column() const { return column_; }

  TAlignment Alignment() const;
  void SetAlignment(TAlignment value);
  QString Caption() const;
  void SetCaption(const QString& value);
  TColor Color() const;
  void SetColor(TColor value);
  QFont Font() const;
  void SetFont(const QFont& value);

  TAlignment DefaultAlignment() const { return taLeftJustify; }
  TColor DefaultColor() const;
  QFont DefaultFont() const;
  QString DefaultCaption() const;
  void RestoreDefaults();
  void Assign(const TColumnTitle& source);

 private:
  friend class TDBGridItem;
  TDBGridItem* column_;
  QString caption_;
  QFont font_;
  TColor color_ = clBtnFace;
  TAlignment alignment_ = taLeftJustify;
};
using TRowTitle = TColumnTitle;

// One column of the record grid or one row of the transposed grid: a field (by name) with
// display attributes. A default item mirrors its field and is not stored; a stored item
// carries attributes the program assigned.
class TDBGridItem {
 public:
  explicit TDBGridItem(TDBGridItems* collection);
  virtual ~TDBGridItem();
  TDBGridItem(const TDBGridItem&) = delete;
  TDBGridItem& operator=(const TDBGridItem&) = delete;

  TDBGridItems* Collection() const { return collection_; }
  TqoDBGridBase* GridBase() const;
  int Index() const;
  // Moves the item; a stored item in the collection, a default one by the grid's field order.
  void SetIndex(int value);

  // The field, bound lazily by FieldName while the grid's data set is open.
  TField* Field() const;
  void SetField(TField* value);
  QString FieldName() const { return fieldName_; }
  void SetFieldName(const QString& value);

  TAlignment Alignment() const;
  void SetAlignment(TAlignment value);
  TColumnButtonStyle ButtonStyle() const { return buttonStyle_; }
  void SetButtonStyle(TColumnButtonStyle value);
  TColor Color() const;
  void SetColor(TColor value);
  int DropDownRows() const { return dropDownRows_; }
  void SetDropDownRows(int value) { dropDownRows_ = value; }
  QFont Font() const;
  void SetFont(const QFont& value);
  QStringList& PickList() { return pickList_; }
  const QStringList& PickList() const { return pickList_; }
  QMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(QMenu* value) { popupMenu_ = value; }
  bool ReadOnly() const;
  void SetReadOnly(bool value);
  TColumnTitle* Title() { return &title_; }
  const TColumnTitle* Title() const { return &title_; }
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  // Shown in the grid. (The data-access layer has no object fields, so no item has
  // sub-items that could be collapsed under it.)
  bool Showing() const { return visible_; }

  TColumnValues AssignedValues() const { return assigned_; }
  // Created by the program (stored) rather than mirroring a field (default).
  bool Stored() const { return stored_; }
  void SetStored(bool value) { stored_ = value; }

  TAlignment DefaultAlignment() const;
  TColor DefaultColor() const;
  QFont DefaultFont() const;
  bool DefaultReadOnly() const;
  virtual void RestoreDefaults();
  virtual void Assign(const TDBGridItem& source);

 protected:
  friend class TColumnTitle;
  friend class TDBGridItems;
  friend class TqoDBGridBase;
  void Changed(bool allItems = false);
  bool LinkActiveWithField() const;

  TDBGridItems* collection_;
  mutable TField* field_ = nullptr;
  QString fieldName_;
  TColor color_ = clWindow;
  TColumnTitle title_;
  QFont font_;
  QStringList pickList_;
  QPointer<QMenu> popupMenu_;
  int dropDownRows_ = 7;
  TColumnButtonStyle buttonStyle_ = cbsAuto;
  TAlignment alignment_ = taLeftJustify;
  bool readOnly_ = false;
  TColumnValues assigned_;
  bool visible_ = true;
  bool stored_ = true;
};

// A column of the record grid: an item with a width.
class TColumn : public TDBGridItem {
 public:
  using TDBGridItem::TDBGridItem;
  TqoDBGridV* Grid() const;
  // -1 while the column is not showing; else the assigned width or the default.
  int Width() const;
  void SetWidth(int value);
  int DefaultWidth() const;
  void RestoreDefaults() override;
  void Assign(const TDBGridItem& source) override;

 private:
  int width_ = 64;
};

// A row of the transposed grid.
class TRow : public TDBGridItem {
 public:
  using TDBGridItem::TDBGridItem;
  TqoDBGridH* Grid() const;
};

// The columns (rows) of a grid. State csDefault: none, or mirroring the data set's fields;
// csCustomized: stored items the program made.
class TDBGridItems {
 public:
  explicit TDBGridItems(TqoDBGridBase* grid) : grid_(grid) {}
  virtual ~TDBGridItems();
  TDBGridItems(const TDBGridItems&) = delete;
  TDBGridItems& operator=(const TDBGridItems&) = delete;

  TqoDBGridBase* GridBase() const { return grid_; }
  int Count() const { return int(items_.size()); }
  TDBGridItem* Item(int index) const { return items_.at(size_t(index)).get(); }
  int IndexOf(const TDBGridItem* item) const;
  TDBGridItem* AddItem();
  // An added item marked not stored.
  TDBGridItem* AddDefaultItem();
  void Delete(int index);
  void Clear();
  void Move(int from, int to);
  // One stored item per field of the data set, by name; without a data set only clears.
  void RebuildItems();
  void RestoreDefaults();
  TDBGridColumnsState State() const;
  void SetState(TDBGridColumnsState value);
  // Brackets several changes: the grid hears of them once, at the end, as one change of all.
  void BeginUpdate();
  void EndUpdate();

 protected:
  virtual std::unique_ptr<TDBGridItem> NewItem() = 0;

 private:
  friend class TDBGridItem;
  void ItemChanged(TDBGridItem* item);

  TqoDBGridBase* grid_;
  std::vector<std::unique_ptr<TDBGridItem>> items_;
  int updateCount_ = 0;
  bool pending_ = false;
};

class TDBGridColumns : public TDBGridItems {
 public:
  explicit TDBGridColumns(TqoDBGridV* grid);
  TqoDBGridV* Grid() const;
  TColumn* Items(int index) const { return static_cast<TColumn*>(Item(index)); }
  TColumn* operator[](int index) const { return Items(index); }
  TColumn* Add() { return static_cast<TColumn*>(AddItem()); }
  TColumn* AddDefaultColumn() { return static_cast<TColumn*>(AddDefaultItem()); }
  void RebuildColumns() { RebuildItems(); }

 protected:
  std::unique_ptr<TDBGridItem> NewItem() override;
};

class TDBGridRows : public TDBGridItems {
 public:
  explicit TDBGridRows(TqoDBGridH* grid);
  TqoDBGridH* Grid() const;
  TRow* Items(int index) const { return static_cast<TRow*>(Item(index)); }
  TRow* operator[](int index) const { return Items(index); }
  TRow* Add() { return static_cast<TRow*>(AddItem()); }
  TRow* AddDefaultRow() { return static_cast<TRow*>(AddDefaultItem()); }
  void RebuildRows() { RebuildItems(); }

 protected:
  std::unique_ptr<TDBGridItem> NewItem() override;
};

// ---- data link and selected records ----

// Links a record grid to its data source: maps grid fields to data-set fields and turns the
// data set's notifications into grid operations.
class TGridDataLink : public TDataLink {
 public:
  explicit TGridDataLink(TqoDBGridBase* grid) : grid_(grid) {}

  // Appends one map entry: with SparseMap a missing field maps to -1, else it raises the data
  // set's error. Returns True.
  bool AddMapping(const QString& FieldName);
  void ClearMapping() { map_.clear(); }
  // Marks the grid's editor text changed.
  void Modified() { modified_ = true; }
  bool IsModified() const { return modified_; }
  int FieldCount() const { return int(map_.size()); }
  // The mapped field; nullptr outside the map or for an entry without a field.
  TField* Fields(int I) const;
  bool SparseMap() const { return sparseMap_; }
  void SetSparseMap(bool value) { sparseMap_ = value; }
  bool DefaultFields() const;
  int FieldMapIndex(int Index) const;
  // A changed editor text is shown again from the field; otherwise the data set's edit is
  // cancelled.
  void Reset();
  bool InUpdateData() const { return inUpdateData_; }

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int distance) override;
  void LayoutChanged() override;
  void FocusControl(TField** field) override;
  void EditingChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  TqoDBGridBase* grid_;
  std::vector<int> map_;
  bool modified_ = false;
  bool inUpdateData_ = false;
  bool sparseMap_ = false;
};

// The selected records of a grid as bookmarks, kept in data-set order.
class TBookmarkList {
 public:
  explicit TBookmarkList(TqoDBGridBase* grid) : grid_(grid) {}

  int Count() const { return int(list_.size()); }
  TBookmark Items(int Index) const { return list_.at(Index); }
  // Empties the list and repaints the grid.
  void Clear();
  // The current record is selected; writing selects or deselects it and repaints its line.
  bool CurrentRowSelected() const;
  void SetCurrentRowSelected(bool Value);
  // Binary search; Index is the entry's position or where it would be inserted.
  bool Find(const TBookmark& Item, int& Index) const;
  int IndexOf(const TBookmark& Item) const;
  // Deletes every selected record, last first, with the data set's controls disabled.
  void Delete();
  // Drops the bookmarks the data set no longer knows; true when any was dropped.
  bool Refresh();
  void SetLinkActive(bool Value);
  int CompareBookmarks(const TBookmark& Item1, const TBookmark& Item2) const;
  // Raises while the grid's data link is inactive.
  TBookmark CurrentBookmark() const;
  // Removes one entry (for the editor's deletion of the selected records).
  void RemoveAt(int Index);

 private:
  void Changed() { cacheIndex_ = -1; }
  TDataSet* DataSet() const;

  TqoDBGridBase* grid_;
  QList<TBookmark> list_;
  mutable TBookmark cache_;
  mutable int cacheIndex_ = -1;
  mutable bool cacheFind_ = false;
  bool linkActive_ = false;
};

// ---- the cell editor ----

// The editor of both record grids: a drop-down (pick list) editor that also pastes
// tab-separated text as new records (WM_PASTE), deletes the selected records (WM_CLEAR) and
// hands WM_COPY to the grid while records are selected.
class TDBGridInplaceEdit : public TInplaceEditList {
  Q_OBJECT
 public:
  explicit TDBGridInplaceEdit(TqoDBGridBase* grid);
  void UpdateContents() override;
  void DropDown() override;
  void CloseUp(bool Accept) override;

  void ForwardCopy(TMessageEvent* m);
  void PasteRecords(TMessageEvent* m);
  void DeleteSelectedRecords(TMessageEvent* m);

 protected:
  void KeyDown(int& Key, Qt::KeyboardModifiers Shift) override;
  void DoEditButtonClick() override;
  void ClipboardMessage(TMessageEvent* m) override;

 private:
  TqoDBGridBase* Owner() const;
};

// The form in which the record copies write a value for the paste to read it back exactly:
// NULL is nothing between the separators; the empty text is a quoted empty value (""); a value
// holding a TAB, CR, LF or double quote is enclosed in double quotes with the inner quotes
// doubled, its line ends kept as they are; any other value stands bare.
QString QuoteCopiedValue(const QString& Value, bool Null);

// The value of one pasted field: a value that starts with a double quote is unquoted (doubled
// quotes halved, anything after the closing quote dropped); any other value is taken as is.
QString ExtractPastedValue(const QString& Value);

// The text the record copies write for a field's value: a bytea as the server's hex text
// ("\x00ff"), any other kind its AsString. A pasted value of that hex form goes back into a
// bytea as the bytes it stands for (IsByteaHexText).
QString CopiedText(const TField* Field);
bool IsByteaHexText(const QString& Value);

// The text a grid cell shows for a field: its DisplayText, or for a long value (see
// platform/db/fieldsize.h) its size in brackets and its first characters, so that a value of
// hundreds of megabytes is never converted whole to be painted.
QString GridValueText(const TField* Field);
// The text of a long value as the cells show it: "[200.0 MB] " and its first characters.
QString LongValueText(const TField* Field);

// The most text the copies put on the clipboard (bytes of the server's text of the values): a
// larger copy is refused with CheckClipboardSize's message instead of building a text of that
// size in memory and handing it to the desktop.
inline constexpr qint64 kClipboardLimitBytes = 64 * 1024 * 1024;
// Throws Exception telling the user that Bytes are more than the clipboard takes.
void CheckClipboardSize(qint64 Bytes);

// ---- the grids ----

// What both record grids share: the data link, the selected records, the field items, editing,
// the selection model, copy and the automatic-commit rule. The two grids supply the
// orientation: which axis holds the records and which the fields.
class TqoDBGridBase : public TCustomGrid {
  Q_OBJECT
 public:
  TqoDBGridBase(QWidget* parent, bool transposed);
  ~TqoDBGridBase() override;

  TDataSource* DataSource() const { return dataLink_->DataSource(); }
  void SetDataSource(TDataSource* value);
  TDataSet* DataSet() const { return dataLink_->DataSet(); }
  TGridDataLink* DataLink() const { return dataLink_.get(); }

  TDBGridOptions Options() const { return dgOptions_; }
  void SetOptions(TDBGridOptions value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool DefaultDrawing() const { return defaultDrawing_; }
  void SetDefaultDrawing(bool value) { defaultDrawing_ = value; }
  QFont TitleFont() const { return titleFont_; }
  void SetTitleFont(const QFont& value);

  int FieldCount() const { return dataLink_->FieldCount(); }
  TField* Fields(int FieldIndex) const { return dataLink_->Fields(FieldIndex); }
  bool ValidFieldIndex(int FieldIndex) const { return dataLink_->FieldMapIndex(FieldIndex) >= 0; }
  // The field of the current column (row); nullptr on the indicator.
  TField* SelectedField() const;
  void SetSelectedField(TField* value);
  // The current data column (row): grid column (row) minus IndicatorOffset.
  int SelectedIndex() const;
  void SetSelectedIndex(int value);
  TBookmarkList* SelectedRows() const { return bookmarks_.get(); }
  int IndicatorOffset() const { return indicatorOffset_; }
  int TitleOffset() const { return titleOffset_; }
  // The grid cell of the last mouse press (column, row).
  TGridCoord SelectedCell() const { return selectedCell_; }
  QRect GetCellRect(int ACol, int ARow) const { return CellRect(ACol, ARow); }
  TDBGridInplaceEdit* InplaceEditor() const;
  TDBGridItems& Items() const { return *items_; }

  // Draws a cell text as the grid does: filled with the canvas brush, written DX, DY from the
  // cell's corner (right aligned: 3 pixels from the right edge), one line, clipped.
  void DrawCellText(const QRect& Rect, int DX, int DY, const QString& Text, TAlignment Alignment);
  void DefaultDrawDataCell(const QRect& Rect, TField* Field, TGridDrawState State);

  std::function<void(QObject* Sender, const QRect& Rect, TField* Field, TGridDrawState State)>
      OnDrawDataCell;
  // Whether the owner's drawing of the cell of Field (asked with the cell's record active) clears
  // the cell and draws its value itself: the grid then only fills the cell with its colour, as a
  // text it wrote would be painted over.
  std::function<bool(const TField* Field)> OwnerDrawsCell;
  std::function<void(QObject* Sender)> OnEditButtonClick;

  // ---- grid operations the data link, the items and the editor use ----
  void DataLinkActiveChanged(bool Active);
  void RefreshData();
  void RefreshRecord(TField* Field);
  void RefreshIndicator();
  void RebuildLayout();
  void StoreEditText();
  bool TakeFocus();
  void FieldFocusRequest(TField** Field);
  void ItemChanged(TDBGridItem* Item);
  void ItemsChanged();
  void LockLayout();
  bool TryLockLayout();
  void UnlockLayout();
  void AbandonLayout();
  void PostDeferredLayout();
  void BeginGridUpdate() { ++UpdateLock; }
  void EndGridUpdate();
  bool LayoutFromDataset() const { return layoutFromDataset_; }
  void SetLayoutFromDataset(bool value) { layoutFromDataset_ = value; }
  bool UpdateFields() const { return updateFields_; }
  int LayoutLock() const { return layoutLock_; }
  // The current record's line needs painting (its selection changed).
  void InvalidateCurrentRecord() {
    if (transposed_)
      InvalidateCol(Col());
    else
      InvalidateRow(Row());
  }
  // Select all: every record of the data set becomes a selected row, whole (every field), so that
  // a copy takes every field of them as a selection made on the indicator does, not the fields of
  // the last range. The edit of an open cell goes into its record first.
  void SelectAllRecords();
  // The grid's WM_COPY: the selected records as tab-separated text, or without selected
  // records the current field's text, to the clipboard.
  void CopySelection();
  // The text CopySelection puts on the clipboard.
  QString SelectionText();
  void EditButtonClick();

  // The text the in-place editor shows for a field: a long value's start, which is never
  // stored back (the editor is read-only for it).
  QString EditTextOf(const TField* Field) const;
  QString GetEditText(int ACol, int ARow) override;
  void SetEditText(int ACol, int ARow, const QString& Value) override;
  int GetEditLimit() override;
  TEditStyle GetEditStyle(int ACol, int ARow) override;
  bool CanEditAcceptKey(QChar Key) override;
  bool CanEditModify() override;
  bool CanEditShow() override;
  void KeyPress(QChar& Key) override;
  void KeyDown(int& Key, Qt::KeyboardModifiers Shift) override;

 protected:
  // ---- orientation ----
  // The raw grid index on the field axis that is current (V: Col, H: Row), its extent, and
  // whether the field line at a raw index is a tab stop (every row of the transposed grid is).
  int FieldRaw() const { return transposed_ ? Row() : Col(); }
  int FieldRawCount() const { return transposed_ ? RowCount() : ColCount(); }
  bool FieldTabStop(int raw) const { return transposed_ || TabStops(raw); }
  virtual void GoToField(int Raw, int Direction) = 0;
  // Whether a mouse selection takes whole records: each grid kind keeps its own flag.
  bool& SelectWhole() const { return transposed_ ? SelectWholeRecordsH : SelectWholeRecords; }
  virtual void ApplyLayout() = 0;
  // Records that fit in the view (the page of PgUp and PgDn).
  int VisibleRecordCount() const { return transposed_ ? VisibleColCount() : VisibleRowCount(); }
  // The arrow and page keys with Ctrl held: the two grids give them different roles.
  virtual void ControlMoveKey(int Key) = 0;
  // A left press on this cell goes to the platform grid (to size or move the field lines).
  virtual bool IsTitlePress(const TGridCoord& Cell) const = 0;
  // The grid's own events for an item: title and cell clicks, painting a data cell.
  virtual void FireTitleClick(TDBGridItem* Item) = 0;
  virtual void FireCellClick(TDBGridItem* Item) = 0;
  virtual void FireDrawItemCell(const QRect& Rect, int DataIndex, TDBGridItem* Item,
                                TGridDrawState State) = 0;

  // Records lie along the rows of the record grid and along the columns of the transposed
  // grid; fields along the other axis. A grid line is a row or a column of the platform grid.
  int FieldLineOf(const TGridCoord& Cell) const { return transposed_ ? Cell.Y : Cell.X; }
  int RecordLineOf(const TGridCoord& Cell) const { return transposed_ ? Cell.X : Cell.Y; }
  TGridCoord CellAt(int FieldLine, int RecordLine) const {
    return transposed_ ? TGridCoord{RecordLine, FieldLine} : TGridCoord{FieldLine, RecordLine};
  }
  int RecordLine() const { return transposed_ ? Col() : Row(); }
  int RecordLineCount() const { return transposed_ ? ColCount() : RowCount(); }
  void SetRecordLineCount(int Value);
  int FixedRecordLines() const { return transposed_ ? FixedCols() : FixedRows(); }
  void SetFixedRecordLines(int Value);
  // The record lines of the default extent that fit in the view.
  int RecordLinesThatFit() const;
  Qt::Orientation RecordOrientation() const { return transposed_ ? Qt::Horizontal : Qt::Vertical; }
  QScrollBar* RecordScrollBar() const;
  void SetFieldLineCount(int Value);
  void SetFixedFieldLines(int Value);
  // Width of a column of the record grid, height of a row of the transposed grid.
  int FieldLineExtent(int Raw) const { return transposed_ ? RowHeights(Raw) : ColWidths(Raw); }

  // ---- layout and moving, written once for both axes ----
  // The start of every layout: the items follow the mapped fields, one field line each after
  // the indicator line, then the title offset and the row heights.
  void LayOutFieldLines();
  // The end of every layout: the current record, the fields the layout was built for, paint.
  void FinishLayout();
  void RecountRecords();
  void UpdateRecordScrollBar();
  void SyncCurrentRecord();
  void UpdateRowHeights();
  // Moves to a field line as the keys and the mouse do; false when the move ended early (no
  // line that way, or the exit event moved elsewhere). Otherwise the field range is set: with
  // Shift (and not Tab) only its end.
  bool EnterFieldLine(int Raw, int Direction, const std::function<void(QObject*)>& Exit,
                      const std::function<void(QObject*)>& Enter);
  // A field line dragged elsewhere moves its item.
  void FieldLineMoved(int FromIndex, int ToIndex,
                      const std::function<void(QObject*, int, int)>& Moved);
  void PaintTitleCell(int FieldLine, const QRect& Rect);
  void DefaultDrawItemCell(const QRect& Rect, TDBGridItem* Item);

  // ---- shared behaviour ----
  void SetDefaultOptions();
  TDBGridItem* CurrentItem() const;
  TDBGridItem* ItemAtRaw(int raw) const;
  void BuildFieldMap();
  void SyncDefaultItems();
  void RemoveMixedDefaultItems();
  bool IsMappedField(TField* field) const;
  void ClearRecordSelection();
  void NextRecord(bool Select);
  void PriorRecord(bool Select);
  void MoveAndSelect(bool Select, int Distance);
  void TabToField(bool Forward);
  bool ConfirmDelete();
  void DeleteRecords();
  void ResetKey();
  void InsertKey();
  // The record at the read position is selected (its bookmark is in SelectedRows).
  bool IsRecordSelected() const;
  virtual bool IsCellHighlighted(int DataCol, int DataRow, const QString& Value,
                                 TGridDrawState State);
  // The data column (row) lies in the selected field range (or whole records are selected).
  bool InFieldRange(int DataIndex) const;
  // The current data set is at its last record (or has none).
  bool AtLastRecord() const;
  // The field list the layout was built for changed (the data set reopened).
  bool FieldsChangedSinceLayout() const;
  void RememberFields();
  void DrawIndicator(const QRect& rect, int record, bool transposed);
  void PaintFixedFrame(QRect& rect, bool fixed, int* margin);
  // The keyboard state of the event being handled.
  Qt::KeyboardModifiers KeyboardState() const;
  // Records the key and modifiers of the key or mouse event being handled, for the operations
  // that look at the keyboard state.
  class TInputState {
   public:
    TInputState(TqoDBGridBase* grid, int key, Qt::KeyboardModifiers state)
        : grid_(grid),
          key_(grid->handlingKey_),
          state_(grid->keyState_),
          valid_(grid->keyStateValid_) {
      grid->handlingKey_ = key;
      grid->keyState_ = state;
      grid->keyStateValid_ = true;
    }
    ~TInputState() {
      grid_->handlingKey_ = key_;
      grid_->keyState_ = state_;
      grid_->keyStateValid_ = valid_;
    }
    TInputState(const TInputState&) = delete;
    TInputState& operator=(const TInputState&) = delete;

   private:
    TqoDBGridBase* grid_;
    int key_;
    Qt::KeyboardModifiers state_;
    bool valid_;
  };
  bool HandlingTab() const { return handlingKey_ == Qt::Key_Tab; }
  void SetPaintState(QPainter* p, const QColor& brush, const QColor& pen, const QFont& font);

  void DrawCell(int ACol, int ARow, const QRect& ARect, TGridDrawState AState) override;
  void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
  void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
  void ScrollBarAction(Qt::Orientation Orientation, TScrollCode Code, int Pos) override;
  void AutoScrollStep() override;
  bool event(QEvent* e) override;
  void DoExit() override;
  void ClipboardMessage(TMessageEvent* m) override;
  void resizeEvent(QResizeEvent* e) override;
  TInplaceEdit* CreateEditor() override;
  void MouseMove(Qt::KeyboardModifiers Shift, int X, int Y) override;
  void changeEvent(QEvent* e) override;

  std::unique_ptr<TGridDataLink> dataLink_;
  std::unique_ptr<TBookmarkList> bookmarks_;
  std::unique_ptr<TDBGridItems> items_;
  TDBGridOptions dgOptions_;
  bool readOnly_ = false;
  bool defaultDrawing_ = true;
  QFont titleFont_;
  int titleOffset_ = 1;
  int indicatorOffset_ = 1;
  int layoutLock_ = 0;
  bool inFieldExit_ = false;
  int rangeStart_ = 0;  // ColStart / RowStart
  int rangeEnd_ = 0;    // ColEnd / RowEnd
  bool selecting_ = false;
  int selLine_ = 0;  // grid row (column) of the record whose indicator was painted last
  QString editText_;
  TBookmark selectionAnchor_;
  bool layoutFromDataset_ = false;
  bool updateFields_ = true;
  bool acquireFocus_ = true;
  TGridCoord selectedCell_{-1, -1};
  Qt::KeyboardModifiers keyState_;
  bool keyStateValid_ = false;
  int handlingKey_ = 0;
  // The grid's order of the data set's fields for default items (the user may drag them).
  std::vector<int> fieldOrder_;
  std::vector<std::pair<TField*, QString>> layoutFields_;
  bool transposed_;
  bool titleFontSet_ = false;
  bool deferredPending_ = false;
  friend class TDBGridItem;
  friend class TColumn;
  friend class TDBGridInplaceEdit;
  friend class TBookmarkList;
  friend class TGridDataLink;
};

// The record grid: one record per row below the title row, one field per column right of the
// indicator column.
class TqoDBGridV : public TqoDBGridBase {
  Q_OBJECT
 public:
  explicit TqoDBGridV(QWidget* parent = nullptr);
  ~TqoDBGridV() override;

  TDBGridColumns* Columns() const { return static_cast<TDBGridColumns*>(items_.get()); }
  int ColStart() const { return rangeStart_; }
  void SetColStart(int value) { rangeStart_ = value; }
  int ColEnd() const { return rangeEnd_; }
  void SetColEnd(int value) { rangeEnd_ = value; }
  int RawToDataColumn(int ACol) const { return ACol - indicatorOffset_; }
  void DefaultDrawColumnCell(const QRect& Rect, int DataCol, TColumn* Column, TGridDrawState State);

  std::function<void(QObject* Sender)> OnColEnter;
  std::function<void(QObject* Sender)> OnColExit;
  std::function<void(QObject* Sender, int FromIndex, int ToIndex)> OnColumnMoved;
  std::function<void(QObject* Sender, const QRect& Rect, int DataCol, TColumn* Column,
                     TGridDrawState State)>
      OnDrawColumnCell;
  std::function<void(TColumn* Column)> OnCellClick;
  std::function<void(TColumn* Column)> OnTitleClick;

  // Moves to a grid column as the keys and the mouse do (see the source).
  void GoToColumn(int RawCol, int Direction);

 protected:
  void GoToField(int Raw, int Direction) override { GoToColumn(Raw, Direction); }
  void ApplyLayout() override;
  void ControlMoveKey(int Key) override;
  bool IsTitlePress(const TGridCoord& Cell) const override;
  void FireTitleClick(TDBGridItem* Item) override;
  void FireCellClick(TDBGridItem* Item) override;
  void FireDrawItemCell(const QRect& Rect, int DataIndex, TDBGridItem* Item,
                        TGridDrawState State) override;

  void wheelEvent(QWheelEvent* e) override;
  void ColWidthsChanged() override;
  void ColumnMoved(int FromIndex, int ToIndex) override;
  void TopLeftChanged() override;

 private:
  void ApplyColumnAttributes();
};

// The transposed record grid: one record per column right of the title column, one field per
// row below the indicator row.
class TqoDBGridH : public TqoDBGridBase {
  Q_OBJECT
 public:
  explicit TqoDBGridH(QWidget* parent = nullptr);
  ~TqoDBGridH() override;

  TDBGridRows* Rows() const { return static_cast<TDBGridRows*>(items_.get()); }
  int RowStart() const { return rangeStart_; }
  void SetRowStart(int value) { rangeStart_ = value; }
  int RowEnd() const { return rangeEnd_; }
  void SetRowEnd(int value) { rangeEnd_ = value; }
  TBookmarkList* SelectedCols() const { return SelectedRows(); }
  int RawToDataRow(int ARow) const { return ARow - indicatorOffset_; }
  int DataToRawRow(int ARow) const { return ARow + indicatorOffset_; }
  int GetColWidth(int i) const { return ColWidths(i); }
  void DefaultDrawRowCell(const QRect& Rect, int DataRow, TRow* Row, TGridDrawState State);

  std::function<void(QObject* Sender)> OnRowEnter;
  std::function<void(QObject* Sender)> OnRowExit;
  std::function<void(QObject* Sender, int FromIndex, int ToIndex)> OnRowMoved;
  std::function<void(QObject* Sender, const QRect& Rect, int DataRow, TRow* Row,
                     TGridDrawState State)>
      OnDrawRowCell;
  std::function<void(TRow* Row)> OnCellClick;
  std::function<void(TRow* Row)> OnTitleClick;

  void GoToRow(int RawRow, int Direction);

 protected:
  void GoToField(int Raw, int Direction) override { GoToRow(Raw, Direction); }
  void ApplyLayout() override;
  void ControlMoveKey(int Key) override;
  bool IsTitlePress(const TGridCoord& Cell) const override;
  void FireTitleClick(TDBGridItem* Item) override;
  void FireCellClick(TDBGridItem* Item) override;
  void FireDrawItemCell(const QRect& Rect, int DataIndex, TDBGridItem* Item,
                        TGridDrawState State) override;

  void ColWidthsChanged() override;
  void RowMoved(int FromIndex, int ToIndex) override;
  void TopLeftChanged() override;
};
