#pragma once

// Report-style list view and a tree view whose nodes carry extra columns under a linked header.

#include "controls/packedtexts.h"

#include <QHeaderView>
#include <QPointer>
#include <QStringList>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QPainter;
class QTimer;
class QStandardItemModel;
class TImageList;
namespace controls {
class TqoListModel;
class TDeselectBatch;
}  // namespace controls
class TqoListView;

// One row of a TqoListView: the caption (column 0), the sub items (columns 1, 2, ...), the
// pictures and a caller's pointer. Items belong to their list view; a pointer to an item stays
// valid until the item is deleted or the list cleared.
class TqoListItem {
 public:
  TqoListItem(const TqoListItem&) = delete;
  TqoListItem& operator=(const TqoListItem&) = delete;

  // The caption is kept in the block of the sub items (see SubItems), ahead of them: each row of
  // a list of a hundred thousand then costs one block for its texts.
  QString Caption() const { return texts_.Text(0); }
  void SetCaption(const QString& value);

  // Picture in the list view's small images; -1 for none.
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  // Picture in the list view's state images, drawn before the item's picture; -1 for none.
  int StateIndex() const { return stateIndex_; }
  void SetStateIndex(int value);

  // The sub items, kept packed in one block (see controls::TPackedTexts): the list is made
  // anew at each call, so a loop over the columns asks SubItem(i).
  QStringList SubItems() const;
  int SubItemCount() const { return std::max(0, texts_.Count() - 1); }
  void SetSubItems(const QStringList& value);
  void AddSubItem(const QString& text);
  // Sub item i; the empty text when the item has fewer.
  QString SubItem(int i) const { return i < 0 ? QString() : texts_.Text(i + 1); }
  // Sets sub item i, adding empty sub items before it when the item has fewer.
  void SetSubItem(int i, const QString& text);

  // The check box, shown when the list view has check boxes.
  bool Checked() const { return checked_; }
  void SetChecked(bool value);

  // A remark on the row: shown as its tool tip, and the row is drawn in the dimmed text colour
  // while it has one (the object list marks the objects an extension installed so).
  QString Note() const { return note_ ? *note_ : QString(); }
  void SetNote(const QString& value);

  bool Selected() const;
  void SetSelected(bool value);
  bool Focused() const;
  void SetFocused(bool value);
  // Scrolls the item into view.
  void MakeVisible();

  // Position in the list, 0-based.
  int Index() const { return index_; }
  TqoListView* ListView() const;

  // The caller's pointer; not owned.
  void* Data = nullptr;

 private:
  friend class controls::TqoListModel;
  friend class TqoListAppend;
  explicit TqoListItem(controls::TqoListModel* model) : model_(model) {}
  void Changed();

  controls::TqoListModel* model_;
  int index_ = 0;  // -1 while the item waits in a TqoListAppend
  int imageIndex_ = -1;
  int stateIndex_ = -1;
  bool checked_ = false;
  controls::TPackedTexts texts_;   // the caption, then the sub items
  std::unique_ptr<QString> note_;  // few rows have one
};

// The report-style list of the system's windows (object lists, session lists, result lists, ...).
// A click on a column title sorts by that column: right-aligned columns as numbers (after
// removing ","), others as locale-aware text; a second click on the same column reverses the
// order. The copy command puts the captions of the selected rows on the clipboard.
class TqoListView : public QTreeView {
  Q_OBJECT
 public:
  explicit TqoListView(QWidget* parent = nullptr);
  ~TqoListView() override;

  // Columns: column 0 shows the captions, column n the sub item n - 1. The last column takes
  // the rest of the width.
  int AddColumn(const QString& caption, int width = 50, Qt::Alignment alignment = Qt::AlignLeft);
  int ColumnCount() const;
  QString ColumnCaption(int column) const;
  void SetColumnCaption(int column, const QString& caption);
  Qt::Alignment ColumnAlignment(int column) const;
  void SetColumnAlignment(int column, Qt::Alignment alignment);
  void ClearColumns();

  int ItemCount() const;
  TqoListItem* Item(int index) const;
  TqoListItem* AddItem(const QString& caption = {});
  TqoListItem* InsertItem(int index, const QString& caption = {});
  // Rows added many at a time go through a TqoListAppend.
  void DeleteItem(int index);
  void ClearItems();
  // Brackets a bulk change: the list repaints once at the end. Brackets nest.
  void BeginUpdate();
  void EndUpdate();

  bool MultiSelect() const;
  void SetMultiSelect(bool value);
  int SelCount() const;
  // The first selected item in list order; nullptr when none is.
  TqoListItem* Selected() const;
  // The selected items in list order.
  QList<TqoListItem*> SelectedItems() const;
  TqoListItem* ItemFocused() const;
  void SetItemFocused(TqoListItem* item);

  // Pictures of the items; the lists are not owned and must outlive the view.
  void SetSmallImages(const TImageList* images);
  const TImageList* SmallImages() const { return smallImages_; }
  void SetStateImages(const TImageList* images);
  const TImageList* StateImages() const { return stateImages_; }
  bool Checkboxes() const { return checkboxes_; }
  void SetCheckboxes(bool value);

  // Sort column and direction: +n ascending on column n (1 = the captions), -n descending,
  // 0 unsorted. Starts at 1: the list counts as sorted on its captions.
  int SortID() const { return sortID_; }
  void SetSortID(int value) { sortID_ = value; }
  // Sorts the items by SortID (and OnCompare); selection and focus stay with their items.
  void CustomSort();
  // Called after the view's own comparison with its result, which it may change.
  std::function<void(TqoListItem* Item1, TqoListItem* Item2, int& Compare)> OnCompare;
  // Called after a click on a column title has sorted the list; column 0-based.
  std::function<void(int Column)> OnColumnClick;

  // List style shows the captions alone, without column titles; report style (the default)
  // every column under its title. Columns added later follow the style.
  bool ListStyle() const { return listStyle_; }
  void SetListStyle(bool value);

  // Captions can be edited (F2 or a click on a selected item) unless ReadOnly.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
  void EditCaption(TqoListItem* item);
  // Called with the edited text before it becomes the caption; S may be changed (set it back to
  // the item's caption to refuse the edit).
  std::function<void(TqoListItem* Item, QString& S)> OnEdited;

  // The text the copy command puts on the clipboard: the selected captions joined by CR LF.
  QString SelectedCaptionsText() const;

 public slots:
  // The copy command: the selected captions to the clipboard; nothing when no row is selected
  // or a caption is being edited.
  void copy();
  // Selects every row, only when several rows may be selected and no caption is being edited.
  void selectAll() override;
  // Clears the selection; also while the selection model's signals are held back, which the
  // kept selection below would otherwise not hear.
  void clearSelection();

 public:
  // Follows the changes of the new selection model (see the kept selection below).
  void setSelectionModel(QItemSelectionModel* selectionModel) override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  // The main window's copy command reaches the list as the copy message.
  bool event(QEvent* e) override;
  // Rows are drawn selected as the kept selection says (see below), never asking the selection
  // model: it walks every range it holds for each question, and rows picked one by one among
  // others (every other row of ten thousand) are as many ranges, asked about every cell painted.
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
  // Notes the columns the paint covers, which the rows are drawn for.
  void paintEvent(QPaintEvent* e) override;
  // Follows the row under the mouse, which is drawn hovered.
  bool viewportEvent(QEvent* e) override;

 private:
  friend class controls::TqoListModel;
  friend class controls::TDeselectBatch;
  friend class TqoListItem;
  friend class TqoListAppend;
  void ColumnClick(int column);
  // Whether the rows stand in the order of column n's texts already (descending: reversed).
  bool InTextOrder(int n, bool descending) const;
  // Lays out what a bulk change left to the event loop before the list is let go.
  void SettleLayout();
  void UpdateIconSize();

  // The selection as the view's questions read it (the count, the first row, a row's state),
  // kept per row and brought up to date by each change of the selection at the cost of the
  // rows that changed, never of the whole selection: a list whose rows are picked one by one
  // would otherwise recount everything picked so far at every click. When the rows themselves
  // change (added, removed, sorted, the columns changed) it is read again from the selection
  // model at the next question.
  void SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  void SelectionStale() {
    if (!SelectionDetached()) selectionStale_ = true;
  }
  void SyncSelection() const;
  // The count, the runs and the first row worked out anew from the rows.
  void RecountSelection() const;
  bool RowSelected(int row) const;
  void SetRowSelected(int row, bool on) const;
  // One range per run of selected rows, each as wide as the row.
  QItemSelection SelectedRuns() const;
  // The selection model keeps a range for each command that selected rows, never joining
  // neighbours, and each of its changes costs as many ranges as it holds: rows picked one by
  // one and then deselected one by one (the selection loops) would cost the square of their
  // number. Once the commands since the last time outnumber the runs of selected rows, their
  // ranges are replaced by one range per run.
  void CompactSelection();
  mutable std::vector<unsigned char> rowSelected_;
  mutable int selCount_ = 0;
  mutable int selRuns_ = 0;        // runs of neighbouring selected rows
  mutable int firstSelected_ = 0;  // no selected row lies above it
  mutable bool selectionStale_ = true;
  // Some row has cells selected without being selected whole (a form's own command on a cell,
  // never the view's): such rows are drawn cell by cell as the selection model says.
  mutable bool partRows_ = false;
  int selChanges_ = 0;  // changes of the selection since its ranges were last one per run

  // The selection held by a loop over the selected rows (TDeselectBatch). Rows picked one by one
  // among others are as many ranges of the selection model, and the tree view asks it about
  // every cell it paints, each question walking every range: a loop that paints as it goes
  // would cost the square of its rows. Meanwhile the selection lives in the kept selection
  // alone: the selection model is emptied once, rows are painted selected from the kept
  // selection, a row deselected is repainted with the others a few times a second, and the rows
  // come and go and move in the kept selection itself. When the loop lets go, the rows still
  // selected go back to the selection model in one command, a range per run.
  bool SelectionDetached() const;
  void DetachSelection();
  void AttachSelection();
  void RepaintSoon();
  void RowsInserted(int row, int count);
  void RowRemoved(int row);
  void RowsReordered(const std::vector<int>& order);
  void RowsCleared(int rows);
  bool ownCommand_ = false;  // the selection model is told what the kept selection holds already
  QTimer* repaintTimer_ = nullptr;

  // The first and last visual columns the paint in progress covers; the row under the mouse.
  std::pair<int, int> paintColumns_{0, -1};
  QPersistentModelIndex hover_;

  controls::TqoListModel* model_;
  const TImageList* smallImages_ = nullptr;
  const TImageList* stateImages_ = nullptr;
  bool checkboxes_ = false;
  bool readOnly_ = false;
  bool listStyle_ = false;
  int sortID_ = 1;
  int updateDepth_ = 0;
};

// Rows added at the end of a list many at a time (a list read from the server): each row is
// made whole (caption, pictures, sub items) before the list hears of it, and the list takes the
// rows made so far in one insertion at Flush and at the end of the scope, instead of an
// insertion and a change for every row and setter. The list's ItemCount() counts the rows
// flushed.
class TqoListAppend {
 public:
  explicit TqoListAppend(TqoListView* list) : list_(list) {}
  ~TqoListAppend() { Flush(); }
  TqoListAppend(const TqoListAppend&) = delete;
  TqoListAppend& operator=(const TqoListAppend&) = delete;

  TqoListItem* Add(const QString& caption);
  // A row with its sub items, made in one go.
  TqoListItem* Add(const QString& caption, const QStringList& subItems);
  // Puts the rows made so far at the end of the list.
  void Flush();

 private:
  TqoListView* list_;
  std::vector<std::unique_ptr<TqoListItem>> rows_;
};

// A header bar of its own (not part of an item view): titled sections with widths and
// alignments. A TqoTreeView draws its nodes' sub items under the sections of a linked header.
class THeaderControl : public QHeaderView {
  Q_OBJECT
 public:
  explicit THeaderControl(QWidget* parent = nullptr);

  // Appends a section; the last section takes the rest of the width.
  int AddSection(const QString& text, int width = 50, Qt::Alignment alignment = Qt::AlignLeft);
  int SectionCount() const { return count(); }
  QString SectionText(int index) const;
  Qt::Alignment SectionAlignment(int index) const;
  // Left and right edges of a section in the header's own coordinates.
  int SectionLeft(int index) const { return sectionViewportPosition(index); }
  int SectionRight(int index) const { return sectionViewportPosition(index) + sectionSize(index); }

  // One row of titles high: a layout never stretches it.
  QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

 private:
  QStandardItemModel* sections_;
};

class TqoTreeView;

// A node of a TqoTreeView with extra column texts and two more caller pointers.
class TqoTreeNode : public QTreeWidgetItem {
 public:
  static constexpr int NodeType = QTreeWidgetItem::UserType + 1;
  TqoTreeNode() : QTreeWidgetItem(NodeType) {}

  QString Text() const { return text(0); }
  void SetText(const QString& value) { setText(0, value); }
  // Picture in the tree's image list; -1 for none.
  int ImageIndex() const;
  void SetImageIndex(int value);
  // Depth: 0 for a top-level node.
  int Level() const;
  TqoTreeNode* Parent() const;
  int Count() const { return childCount(); }
  TqoTreeNode* Item(int index) const;
  bool Selected() const { return isSelected(); }
  TqoTreeView* TreeView() const;

  // Texts of the extra columns: sub item i shows under header section i + 1. Every change
  // repaints the node.
  QStringList SubItems() const;
  void SetSubItems(const QStringList& value);
  void AddSubItem(const QString& text);
  void SetSubItem(int i, const QString& text);

  // The first child, in order, whose text equals S with ASCII letters compared without case;
  // with ARecurse each child's own children are searched before the next child.
  TqoTreeNode* FindName(const QString& S, bool ARecurse) const;
  // The same walk, matching Data.
  TqoTreeNode* FindData(const void* P, bool ARecurse) const;

  // The caller's pointers; not owned.
  void* Data = nullptr;
  void* Data2 = nullptr;
  void* Data3 = nullptr;
};

class TqoTreeView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TqoTreeView(QWidget* parent = nullptr);

  // Adds a node as the last child of Parent, or as the last top-level node when Parent is null.
  TqoTreeNode* AddChild(TqoTreeNode* Parent, const QString& text);
  // Every node in tree order (each node, then its children).
  QList<TqoTreeNode*> Nodes() const;
  TqoTreeNode* Selected() const;
  void SetSelected(TqoTreeNode* node);
  TqoTreeNode* NodeFromIndex(const QModelIndex& index) const;

  // The linked header: its first section is the node-text column, each further section shows
  // one sub item. Not owned; unlinked when it is destroyed. Setting the same header again does
  // nothing, setting none unlinks it.
  THeaderControl* HeaderControl() const { return header_; }
  void SetHeaderControl(THeaderControl* header);

  void SetImages(const TImageList* images);
  const TImageList* Images() const { return images_; }
  // Whole-row selection: the highlight spans the row and no focus rectangle is drawn.
  bool RowSelect() const { return rowSelect_; }
  void SetRowSelect(bool value);

  // A node whose foreground is set (setForeground on column 0) shows its text and sub items in
  // that colour while it is not selected.
  // Lets the window draw a sub item itself; clearing DefaultDraw skips the default text.
  std::function<void(TqoTreeView* Sender, TqoTreeNode* Node, QPainter* Canvas, bool& DefaultDraw,
                     const QRect& Rect, QStyle::State State, int SubItemIndex)>
      OnCustomDrawSubItem;
  // Raised after every vertical or horizontal scroll.
  std::function<void()> OnScroll;

  // Milliseconds between a selection change made with the keyboard or the mouse and the Change
  // signal; a newer change within that time restarts the wait, so walking the tree with the
  // arrow keys reports only where it stops. 0 (the default) and changes the program makes
  // report at once.
  int ChangeDelay() const { return changeDelay_; }
  void SetChangeDelay(int milliseconds);

 signals:
  // The selected node changed (after ChangeDelay for the user's changes).
  void Change();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void SelectionChanged();

  QTimer* changeTimer_;
  int changeDelay_ = 0;
  bool userInput_ = false;
  QPointer<THeaderControl> header_;
  QList<QMetaObject::Connection> headerLinks_;
  const TImageList* images_ = nullptr;
  bool rowSelect_ = false;
};
