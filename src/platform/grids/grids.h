#pragma once

// The painted cell grid every grid of the system builds on: a rectangle of cells with fixed
// (title) rows and columns, per-column widths and per-row heights, a current cell, scrolling by
// whole cells, painting of only the visible cells, keyboard and mouse navigation, column sizing
// and moving by the user, and an in-place editor over the current cell.
//
// Coordinates: columns and rows are counted from 0, the fixed ones first. Cell rectangles are in
// viewport pixels and exclude the grid lines (drawn on the right and bottom of each cell). A
// column width or row height of 0 or less hides that column or row.
//
// Keyboard handling is split like the platform it stands in for: KeyDown sees the key (a
// handler sets it to 0 to consume it), KeyPress then sees the character the key typed (set to
// a null character to consume it), also when KeyDown consumed the key.

#include "platform/grids/gridset.h"
#include "platform/ui/colors.h"
#include "platform/ui/linetext.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

class QListWidget;
class QPainter;
class TCustomGrid;
class TMessageEvent;

enum TGridOption {
  goFixedVertLine,
  goFixedHorzLine,
  goVertLine,
  goHorzLine,
  goRangeSelect,
  goDrawFocusSelected,
  goRowSizing,
  goColSizing,
  goRowMoving,
  goColMoving,
  goEditing,
  goTabs,
  goRowSelect,
  goAlwaysShowEditor,
  goThumbTracking,
};
using TGridOptions = TSet<TGridOption>;

enum TGridDrawStateItem { gdSelected, gdFocused, gdFixed };
using TGridDrawState = TSet<TGridDrawStateItem>;

enum TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };

// Which scroll bars the grid itself keeps in step with its top-left cell; a descendant may
// drive the other one itself (see ScrollBarAction).
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// What the user did to a scroll bar.
enum TScrollCode {
  scLineUp,
  scLineDown,
  scPageUp,
  scPageDown,
  scPosition,  // the thumb was released at Pos
  scTrack,     // the thumb is being dragged, now at Pos
  scTop,
  scBottom,
};

enum TEditStyle { esSimple, esEllipsis, esPickList };

struct TGridCoord {
  int X = 0;
  int Y = 0;
  bool operator==(const TGridCoord&) const = default;
};

struct TGridRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Contains(int ACol, int ARow) const {
    return ACol >= Left && ACol <= Right && ARow >= Top && ARow <= Bottom;
  }
};

// The cell editor: a frameless line edit placed over the current cell. It hands navigation
// keys to the grid, asks the grid before the text may change, and reports every change of its
// text to the grid's edit-text operation.
class TInplaceEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TInplaceEdit(TCustomGrid* grid);

  TCustomGrid* Grid() const { return grid_; }
  // Loads text and length limit of the grid's current cell.
  virtual void UpdateContents();
  void Deselect();
  // Places the editor over the rectangle (viewport pixels) and shows it; takes the focus when
  // the grid has it.
  void Move(const QRect& rect);
  // The character as if typed: KeyPress first, then inserted unless consumed.
  void SendChar(QChar c);
  // The length limit of the text; 0 none. Loaded from the grid with the contents.
  int EditLimit() const { return editLimit_; }

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

  virtual void KeyDown(int& Key, Qt::KeyboardModifiers Shift);
  virtual void KeyPress(QChar& Key);
  virtual void DblClick();
  // The clipboard requests (WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR) sent to the editor; the
  // default is the edit's own cut, copy, paste and delete, the changing ones only when the grid
  // lets the cell be modified.
  virtual void ClipboardMessage(TMessageEvent* m);
  // Forwards a key to the grid's key-down handling, as the editor's own keys do.
  void SendToParent(int& Key, Qt::KeyboardModifiers Shift);
  bool Loading() const { return loading_; }

 private:
  void TextEdited();

  TCustomGrid* grid_;
  bool loading_ = false;
  int editLimit_ = 0;
};

// The in-place editor with an optional button (ellipsis or drop-down arrow) and a drop-down
// pick list, for grids whose cells offer choices.
class TInplaceEditList : public TInplaceEdit {
  Q_OBJECT
 public:
  explicit TInplaceEditList(TCustomGrid* grid);
  ~TInplaceEditList() override;

  TEditStyle EditStyle() const { return editStyle_; }
  void SetEditStyle(TEditStyle value);
  int DropDownRows = 7;
  QListWidget* PickList();
  bool ListVisible() const { return listVisible_; }
  bool PickListLoaded = false;
  // The entries of the pick list, filled by OnGetPickListItems (or by the grid) before the list
  // drops down.
  QStringList PickItems;
  // Fills the pick list of a cell.
  std::function<void(int ACol, int ARow, QStringList& Items)> OnGetPickListItems;
  std::function<void(TInplaceEditList* Sender)> OnEditButtonClick;

  void UpdateContents() override;
  virtual void DropDown();
  // Hides the list; with Accept its chosen entry becomes the text and the cell's edit text.
  virtual void CloseUp(bool Accept);

 protected:
  void KeyDown(int& Key, Qt::KeyboardModifiers Shift) override;
  void DblClick() override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

  virtual void DoEditButtonClick();
  virtual void DoGetPickListItems();
  void DoDropDownKeys(int& Key, Qt::KeyboardModifiers Shift);
  // Sets the text as the list does: without reporting it as typed.
  void SetTextQuietly(const QString& value);

 private:
  class TEditButton;
  void PlaceButton();

  TEditStyle editStyle_ = esSimple;
  TEditButton* button_ = nullptr;
  QListWidget* pickList_ = nullptr;
  bool listVisible_ = false;
  bool closing_ = false;
};

class TCustomGrid : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TCustomGrid(QWidget* parent = nullptr);
  ~TCustomGrid() override;

  // ---- size ----
  int ColCount() const { return colCount_; }
  void SetColCount(int value);
  int RowCount() const { return rowCount_; }
  void SetRowCount(int value);
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int value);
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int value);
  int DefaultColWidth() const { return defaultColWidth_; }
  void SetDefaultColWidth(int value);
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(int value);
  int ColWidths(int index) const;
  void SetColWidths(int index, int value);
  int RowHeights(int index) const;
  void SetRowHeights(int index, int value);
  int GridLineWidth() const { return gridLineWidth_; }
  void SetGridLineWidth(int value);
  // Columns the Tab key stops at (all by default).
  bool TabStops(int index) const;
  void SetTabStops(int index, bool value);

  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions value);
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  TColor FixedColor() const { return fixedColor_; }
  void SetFixedColor(TColor value);
  // The grid fills cells and writes their text itself before OnDrawCell.
  bool DefaultDrawing() const { return defaultDrawing_; }
  void SetDefaultDrawing(bool value);

  // ---- position ----
  int Col() const { return current_.X; }
  void SetCol(int value);
  int Row() const { return current_.Y; }
  void SetRow(int value);
  int TopRow() const { return topLeft_.Y; }
  void SetTopRow(int value);
  int LeftCol() const { return topLeft_.X; }
  void SetLeftCol(int value);
  // Non-fixed columns and rows wholly visible from the top-left cell on (at least 1).
  int VisibleColCount() const;
  int VisibleRowCount() const;
  TGridRect Selection() const;
  // The cell rectangle in viewport pixels; empty when the cell is not visible.
  QRect CellRect(int ACol, int ARow) const;
  // The cell under a viewport point; {-1, -1} outside every cell.
  TGridCoord MouseCoord(int X, int Y) const;
  TGridState GridState() const { return gridState_; }

  // ---- editor ----
  bool EditorMode() const { return editorMode_; }
  void SetEditorMode(bool value);
  TInplaceEdit* InplaceEditor() const { return inplaceEdit_; }
  void ShowEditor();
  void HideEditor();
  // Closes the editor and opens it again on the current cell (new text, style and place).
  void InvalidateEditor();

  // ---- painting ----
  // The painter of the paint running now (nullptr outside painting), with the brush, pen and
  // font the grid chose for the cell being drawn.
  QPainter* Canvas() const { return canvas_; }
  // Fills Rect of the cell being drawn with Color, unless that part of the cell shows that colour
  // already: a screenful of cells filled two or three times over is paid for at every paint.
  void FillCell(const QRect& Rect, const QColor& Color);
  // Something other than a fill was drawn in the cell: the next fill is not left out.
  void CellDrawnOver() { cellFill_ = QColor(); }
  // Draws one line of a cell's text (what the grid's own drawing uses).
  linetext::TWriter& LineText() { return lineText_; }
  void InvalidateCell(int ACol, int ARow);
  void InvalidateCol(int ACol);
  void InvalidateRow(int ARow);
  void InvalidateGrid();

  // ---- events ----
  std::function<void(TCustomGrid* Sender, int ACol, int ARow, bool& CanSelect)> OnSelectCell;
  std::function<void(TCustomGrid* Sender, int ACol, int ARow, const QRect& Rect,
                     TGridDrawState State)>
      OnDrawCell;
  std::function<void(TCustomGrid* Sender, int ACol, int ARow, QString& Value)> OnGetEditText;
  std::function<void(TCustomGrid* Sender, int ACol, int ARow, const QString& Value)> OnSetEditText;
  std::function<void(TCustomGrid* Sender)> OnTopLeftChanged;
  std::function<void(TCustomGrid* Sender, int FromIndex, int ToIndex)> OnColumnMoved;
  std::function<void(TCustomGrid* Sender, int FromIndex, int ToIndex)> OnRowMoved;
  std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)> OnKeyDown;
  std::function<void(QObject* Sender, QChar& Key)> OnKeyPress;
  std::function<void(QObject* Sender)> OnClick;
  std::function<void(QObject* Sender)> OnDblClick;
  std::function<void(QObject* Sender)> OnEnter;
  std::function<void(QObject* Sender)> OnExit;
  std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                     int Y)>
      OnMouseDown;
  std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                     int Y)>
      OnMouseUp;
  std::function<void(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y)> OnMouseMove;
  // Drag and drop onto the grid (also over its editor): Source is the drag's source object.
  std::function<void(QObject* Sender, QObject* Source, int X, int Y, bool& Accept)> OnDragOver;
  std::function<void(QObject* Sender, QObject* Source, int X, int Y)> OnDragDrop;

  // Moves the current cell (and the editor) as a click would; raises for a cell outside the grid.
  void FocusCell(int ACol, int ARow, bool MoveAnchor);
  // Row and column operations of the platform grid: moving carries the cell contents (in the
  // descendants that hold contents) and the sizes along; the current cell follows its cell.
  void MoveColumn(int FromIndex, int ToIndex);
  void MoveRow(int FromIndex, int ToIndex);
  void DeleteColumn(int ACol);
  void DeleteRow(int ARow);

  // The grid or its editor has the keyboard focus.
  bool IsActiveControl() const;

  // For the editor.
  virtual QString GetEditText(int ACol, int ARow);
  virtual void SetEditText(int ACol, int ARow, const QString& Value);
  virtual int GetEditLimit() { return 0; }
  virtual TEditStyle GetEditStyle(int ACol, int ARow) { return esSimple; }
  virtual bool CanEditAcceptKey(QChar Key) { return true; }
  virtual bool CanEditModify() { return canEditModify_; }
  virtual bool CanEditShow();
  virtual void KeyDown(int& Key, Qt::KeyboardModifiers Shift);
  virtual void KeyPress(QChar& Key);
  // A character typed while the grid itself has the focus: with goEditing a character that
  // edits (Backspace or printable) opens the editor and goes to it; the others go to KeyPress.
  virtual void CharTyped(QChar Key);
  virtual void DblClick();
  // The editor's text as it is now, for the current cell.
  void UpdateText();

 protected:
  bool event(QEvent* e) override;
  bool viewportEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void scrollContentsBy(int dx, int dy) override {}
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

  // Painting of one cell; the grid has set the canvas's brush (cell colour), pen (text colour)
  // and font and, with DefaultDrawing, filled the cell.
  virtual void DrawCell(int ACol, int ARow, const QRect& ARect, TGridDrawState AState);
  // Whether the cell may become the current one (OnSelectCell).
  virtual bool SelectCell(int ACol, int ARow);
  virtual void TopLeftChanged();
  virtual void ColWidthsChanged();
  virtual void RowHeightsChanged();
  virtual void SizeChanged(int OldColCount, int OldRowCount) {}
  virtual void ColumnMoved(int FromIndex, int ToIndex);
  virtual void RowMoved(int FromIndex, int ToIndex);
  virtual TInplaceEdit* CreateEditor();
  virtual bool CanGridAcceptKey(int Key, Qt::KeyboardModifiers Shift) { return true; }
  virtual void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  virtual void MouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
  virtual void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  virtual void DoEnter();
  virtual void DoExit();
  // A scroll bar request; the default moves the top-left cell for the bars of ScrollBars.
  virtual void ScrollBarAction(Qt::Orientation Orientation, TScrollCode Code, int Pos);
  // Writes position, range and page of the bars the grid keeps (ScrollBars).
  virtual void UpdateScrollBars();
  // Clipboard requests sent to the grid itself (the editor has its own).
  virtual void ClipboardMessage(TMessageEvent* m) {}

  void MoveColRow(int ACol, int ARow, bool MoveAnchor, bool Show);
  void MoveTopLeft(int ALeft, int ATop);
  // The largest top-left cell that still fills the view.
  TGridCoord MaxTopLeft() const;
  void ClampInView(int ACol, int ARow);
  void UpdateEdit();
  void HideEdit();
  // Hides the editor widget; when the focus is in it, the grid takes the focus first.
  void HideEditWidget();
  // Fixed-area widths and heights, with their grid lines.
  int FixedWidth() const;
  int FixedHeight() const;
  // Pixel position of a column's left edge or a row's top edge in the viewport as laid out now
  // (fixed ones at their place, scrolled ones from the top-left cell on); -1 when scrolled away.
  int ColumnLeft(int ACol) const;
  int RowTop(int ARow) const;
  int LastFullVisibleCol() const;
  int LastFullVisibleRow() const;
  // Draws raised cell edges (fixed cells).
  void DrawEdgeRaised(const QRect& r);
  bool InplaceRowCol(int* ACol, int* ARow) const;
  // The sizing border under a viewport point in the title area: the column it ends; -1 for none.
  int SizingColumnAt(int X, int Y) const;
  void SetGridState(TGridState s) { gridState_ = s; }
  // Starts the timer that scrolls while the mouse selects beyond an edge (AutoScrollStep).
  void StartAutoScroll();
  virtual void AutoScrollStep();
  // The gesture the last mouse release ended: gsColSizing, gsColMoving or gsRowMoving when a
  // column was sized or a column or row was dragged; gsNormal otherwise.
  TGridState LastGesture() const { return lastGesture_; }
  QPoint LastMousePos() const { return lastMouse_; }
  // The press being handled is the second press of a double click.
  bool DoubleClickPress() const { return doubleClick_; }
  // Repaint requests are held back while positive.
  int UpdateLock = 0;

 private:
  friend class TInplaceEdit;
  void ChangeSize(int newColCount, int newRowCount);
  void FocusChanged(QWidget* old, QWidget* now);
  bool Owns(QWidget* w) const;
  void BarAction(Qt::Orientation orientation, int action);
  void BarReleased(Qt::Orientation orientation);
  void PaintLines(QPainter& p, const std::vector<std::pair<int, int>>& cols,
                  const std::vector<std::pair<int, int>>& rows);
  int LineAfterCol(int ACol) const;
  int LineAfterRow(int ARow) const;
  QRect CellRectAt(int left, int top, int ACol, int ARow) const;

  int colCount_ = 5;
  int rowCount_ = 5;
  int fixedCols_ = 1;
  int fixedRows_ = 1;
  int defaultColWidth_ = 64;
  int defaultRowHeight_ = 24;
  int gridLineWidth_ = 1;
  std::vector<int> colWidths_;
  std::vector<int> rowHeights_;
  std::vector<char> tabStops_;
  TGridOptions options_{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
  TScrollStyle scrollBars_ = ssBoth;
  TColor color_ = clWindow;
  TColor fixedColor_ = clBtnFace;
  bool defaultDrawing_ = true;

  TGridCoord current_{1, 1};
  TGridCoord anchor_{1, 1};
  TGridCoord topLeft_{1, 1};
  TGridState gridState_ = gsNormal;
  bool editorMode_ = false;
  bool canEditModify_ = true;
  TInplaceEdit* inplaceEdit_ = nullptr;
  int inplaceCol_ = -1;
  int inplaceRow_ = -1;
  QPainter* canvas_ = nullptr;
  // The cell being drawn and the colour it shows so far (invalid: unknown).
  QRect cellRect_;
  QColor cellFill_;
  linetext::TWriter lineText_;
  bool paintFailed_ = false;

  // Mouse gestures.
  int sizingIndex_ = -1;
  int sizingStart_ = 0;
  int sizingOrigin_ = 0;
  int moveFrom_ = -1;
  int moveTo_ = -1;
  QPoint pressPos_;
  bool moveStarted_ = false;
  int autoScrollTimer_ = 0;
  QPoint lastMouse_;
  bool doubleClick_ = false;
  TGridState lastGesture_ = gsNormal;
};
