#pragma once

// The editable text grid of the system's windows: an edit style per column (plain, ellipsis
// button, pick list, drop-down list, check box, display-only check box), three behaviours of
// the Enter key, a saved copy of all cells with change tests, copy of the current cell, scroll
// bars that page by half a page, and events through which a window fills pick lists and sees
// or vetoes edited texts.

#include "platform/grids/stringgrid.h"

#include <QStringList>

#include <functional>
#include <vector>

enum TqoGridEditorMode { geAccess, geExcel, geNormal };
enum TqoGridEditStyle { geSimple, geEllipsis, gePickList, geDropList, geCheckBox, geViewCheckBox };

// The size of one check box, taken from the style once (LoadCheckBoxSize, run by the first grid).
extern int CheckBoxWidth;
extern int CheckBoxHeight;
void LoadCheckBoxSize();

class TqoStringGrid;

// The cell editor of TqoStringGrid: a drop-down list editor with type-ahead.
class TqoInplaceEditor : public TInplaceEditList {
  Q_OBJECT
 public:
  explicit TqoInplaceEditor(TqoStringGrid* grid);
  // Hands the editor text to the grid's edit-text operation when it differs from the cell's.
  void InputComplite();

 protected:
  void UpdateContents() override;
  void KeyDown(int& Key, Qt::KeyboardModifiers Shift) override;
  void KeyPress(QChar& Key) override;
  void CloseUp(bool Accept) override;
  void DblClick() override;
  void DoEditButtonClick() override;

 private:
  TqoStringGrid* Owner() const;
};

class TqoStringGrid : public TStringGrid {
  Q_OBJECT
 public:
  explicit TqoStringGrid(QWidget* parent = nullptr);

  // geAccess: the editor is always shown and Enter moves to the next column; geExcel: Enter
  // leaves the editor and moves a row down (Shift: up); geNormal: Enter opens and closes the
  // editor.
  TqoGridEditorMode GridMode() const { return gridMode_; }
  void SetGridMode(TqoGridEditorMode value);

  // Per column; beyond the columns reads geSimple and ignores writes.
  TqoGridEditStyle EditStyles(int Index) const;
  void SetEditStyles(int Index, TqoGridEditStyle Value);
  bool FlatCheckBox = false;

  // Check-box columns: set when the text is exactly "1". Writing stores "1" or an empty text
  // through the edit-text operation (OnBeforeSetEditText, OnSetEditText); other columns read
  // False and ignore writes.
  bool Checked(int ACol, int ARow) const;
  void SetChecked(int ACol, int ARow, bool Value);
  // Draws the check box of a cell centred in R: text 1 checked, 2 checked and grayed, else
  // unchecked; inactive when not AEnabled.
  void DrawCheck(int ACol, int ARow, const QRect& R, bool AEnabled);

  // The texts of row 0.
  QStringList Header() const { return Rows(0); }
  void SetHeader(const QStringList& value) { SetRows(0, value); }
  TqoInplaceEditor* InplaceEditor() const;

  // Empties every non-fixed cell, goes to the first non-fixed cell, leaves one data row.
  void Clear();
  void InsertRow(int Index);
  void InsertCol(int Index);
  void DeleteRow(int Index);

  // The saved copy of all cells.
  void Save();
  int SaveRowCount() const { return saveRowCount_; }
  QString SaveCells(int ACol, int ARow) const;
  QStringList SaveRows(int ARow) const;
  QStringList SaveCols(int ACol) const;
  bool IsChanged() const;
  bool IsChangedRow(int ARow) const;
  bool IsChangedCol(int ACol) const;
  bool IsChangedCell(int ACol, int ARow) const;
  // The cell's text is empty after trimming blanks.
  bool IsNull(int ACol, int ARow) const;

  std::function<void(TqoStringGrid* Sender, int ACol, int ARow, TqoInplaceEditor* Editor)>
      OnShowEditor;
  std::function<void(int ACol, int ARow, QStringList& Items)> OnGetPickListitems;
  std::function<void(TqoStringGrid* Sender, int ACol, int ARow, int Index)> OnSelectListItems;
  std::function<void(QObject* Sender)> OnEditButtonClick;
  std::function<void(QObject* Sender, int ACol, int ARow, const QString& Value)>
      OnBeforeSetEditText;
  std::function<void(QObject* Sender)> OnDataChanged;

  void SetEditText(int ACol, int ARow, const QString& Value) override;
  TEditStyle GetEditStyle(int ACol, int ARow) override;
  bool CanEditShow() override;
  void KeyDown(int& Key, Qt::KeyboardModifiers Shift) override;
  void KeyPress(QChar& Key) override;
  void CharTyped(QChar Key) override;

 protected:
  void DrawCell(int ACol, int ARow, const QRect& ARect, TGridDrawState AState) override;
  void SizeChanged(int OldColCount, int OldRowCount) override;
  TInplaceEdit* CreateEditor() override;
  void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
  void DoEnter() override;
  void DoExit() override;
  void ClipboardMessage(TMessageEvent* m) override;
  void ScrollBarAction(Qt::Orientation Orientation, TScrollCode Code, int Pos) override;
  void UpdateScrollBars() override;

 private:
  friend class TqoInplaceEditor;
  bool IsCheckColumn(int ACol) const;

  TqoGridEditorMode gridMode_ = geNormal;
  int saveRowCount_ = 0;
  std::vector<QStringList> saveRows_;
  std::vector<TqoGridEditStyle> editStyles_;
};
