#pragma once

// The privilege lists of the editors: a list box with two check boxes in front of every line,
// the left box (L) for a privilege or membership, the right box (R) for its grant or admin
// option. Like the input controls it remembers the states it was loaded with (Save) and tells
// which lines the user changed.

#include <QList>
#include <QListWidget>
#include <QPair>
#include <QStyle>

#include <functional>

class QPainter;

namespace controls {
class TqoCheckListDelegate;
}

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed };

class TqoCheckListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit TqoCheckListBox(QWidget* parent = nullptr);

  // Per line; a line never set reads unchecked and enabled. An index outside the lines raises
  // EListError. A write that changes a value repaints the line; writes from the program raise
  // no event and leave the other box alone.
  Qt::CheckState StateL(int Index) const;
  Qt::CheckState StateR(int Index) const;
  void SetStateL(int Index, Qt::CheckState Value);
  void SetStateR(int Index, Qt::CheckState Value);
  bool CheckedL(int Index) const { return StateL(Index) == Qt::Checked; }
  bool CheckedR(int Index) const { return StateR(Index) == Qt::Checked; }
  void SetCheckedL(int Index, bool Value) { SetStateL(Index, Value ? Qt::Checked : Qt::Unchecked); }
  void SetCheckedR(int Index, bool Value) { SetStateR(Index, Value ? Qt::Checked : Qt::Unchecked); }
  // A disabled box ignores mouse and keyboard and is drawn inactive.
  bool ItemEnabledL(int Index) const;
  bool ItemEnabledR(int Index) const;
  void SetItemEnabledL(int Index, bool Value);
  void SetItemEnabledR(int Index, bool Value);
  // The caller's number kept with the line.
  int Data(int Index) const;
  void SetData(int Index, int Value);

  // A click on an unchecked box makes it grayed instead of checked.
  bool AllowGrayed = false;
  // Save each time the control receives the focus.
  bool AutoSave = false;
  // Flat box frames (the default); a change repaints the list.
  bool Flat() const { return flat_; }
  void SetFlat(bool Value);
  // lbOwnerDrawFixed: OnDrawItem draws each line's text (after the boxes, which the control
  // draws itself); lbStandard: the control draws the text.
  TListBoxStyle Style = lbStandard;

  // Raised after the user changed a box; the line is the current one.
  std::function<void()> OnClickCheckL;
  std::function<void()> OnClickCheckR;
  // Draws the text of line Index in Rect. The painter comes with the list's font and the text
  // colour already chosen (gray-text for a line whose left box is disabled, highlighted text for
  // a selected line) and the background filled.
  std::function<void(TqoCheckListBox* Control, int Index, QPainter* Canvas, const QRect& Rect,
                     QStyle::State State)>
      OnDrawItem;

  // Remembers the pair of states of every line.
  void Save();
  // The line count or any line's pair differs from what Save remembered.
  bool IsChanged() const;
  // The line's pair differs from the remembered one; also true for an index outside the lines
  // or the remembered pairs.
  bool IsChangedLines(int Index) const;

  // The square of one box and the cell it sits in (the box width + 2).
  QSize BoxSize() const;
  int CellWidth() const { return BoxSize().width() + 2; }
  // The fixed line height: the height of the text "Wg" in the list's font.
  int ItemHeight() const { return itemHeight_; }
  // The two box cells and the text rectangle of a line rectangle (mirrored right to left).
  QRect CellRect(const QRect& line, bool right) const;
  QRect TextRect(const QRect& line) const;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  friend class controls::TqoCheckListDelegate;
  void ToggleL(int Index);
  void ToggleR(int Index);
  void SetRole(int Index, int Role, const QVariant& Value);
  QVariant Role(int Index, int Role) const;
  void UpdateItemHeight();

  bool flat_ = true;
  int itemHeight_ = 0;
  QList<QPair<Qt::CheckState, Qt::CheckState>> saved_;
};
