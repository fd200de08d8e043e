#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTreeView>

class QLineEdit;
class QStandardItemModel;
class TImageList;
class TqoMemo;

// The completion pop-up of a TqoMemo: a two-column report list with small images, placed below
// the caret, listing the candidates whose caption starts with the prefix typed so far. While it
// is open the user keeps typing: each key and character goes both to a hidden one-line buffer
// that mirrors the prefix around the editor's caret and to the editor, and the list narrows
// with each character. Enter, Tab, a blank, ",", ".", ";", "%" or a double click commit the
// selected candidate: the typed prefix is replaced in the editor by the candidate, quoted when
// it is not a plain lower-case identifier or a reserved word. A paste or cut goes to the editor
// and closes the list, as the prefix no longer mirrors the text there. While the editor's macro
// list records, the keys typed here are recorded too (a replay sends them here again).
//
// The creator (RunCodeAssist) fills CaptionList, SubItemList and ImageList, sets the prefix,
// calls ShowItems and then shows the pop-up or, with exactly one row, commits it at once
// (CommitChar with Enter). The editor frees the pop-up (TqoMemo::CloseCodeAssist).
class TqoCodeAssist : public QTreeView {
  Q_OBJECT

 public:
  // AEdit is the editor, AOwner the window that owns it (the pop-up's parent), X and Y the
  // caret position in the editor's client pixels. Builds the pop-up hidden, sized as the
  // editor's CASize, and registers it as the editor's open pop-up.
  TqoCodeAssist(TqoMemo* AEdit, QWidget* AOwner, int X, int Y);
  ~TqoCodeAssist() override;

  // Candidates, in display order; entry i of the three lists belongs to one candidate. The
  // images are indexes of SmallImages, -1 for none.
  QStringList CaptionList;
  QStringList SubItemList;
  QList<int> ImageList;
  // The candidates matching the prefix, in the same order; only the first ItemMax of them are
  // rows until the user scrolls, pages or jumps towards the others.
  QStringList CaptionListW;
  QStringList SubItemListW;
  QList<int> ImageListW;
  int ItemMax = 100;

  void SetSmallImages(const TImageList* Images);
  // Appends a column with its width.
  void AddColumn(const QString& Caption, int Width);

  // The prefix: the buffer's text, its caret at the end.
  void SetBuffer(const QString& Buffer);
  QString Buffer() const;
  int BufferCaret() const;
  // Refills the rows from the prefix; the first row is selected and focused.
  void ShowItems();
  // Adds the next matching candidate as a row, if one is left.
  void AddItems();
  int RowCount() const;
  // The caption of the selected row; empty without one.
  QString SelectedCaption() const;

  // Commits the selected candidate for the character that committed (Enter, Tab, blank, ",",
  // ".", ";", "%"): the prefix is replaced, the pop-up closes and, unless it was Enter, the
  // character follows in the editor.
  void CommitChar(QChar Char);

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void focusOutEvent(QFocusEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  void Place(int X, int Y);
  void AddRow(int Match);
  void Close();
  // Sends a key or input-method event to the editor as the pop-up's mirror of what it was given.
  void Mirror(QEvent& e);
  // Sizing frame: the edges a press at a point grabs, and the mouse on the frame.
  Qt::Edges EdgesAt(const QPoint& p) const;
  bool FrameMouseEvent(QMouseEvent* e);

  QPointer<TqoMemo> FOwner;
  QLineEdit* Buf = nullptr;
  QStandardItemModel* model_ = nullptr;
  const TImageList* images_ = nullptr;
  Qt::Edges resizing_;
  QPoint pressGlobal_;
  QRect pressGeometry_;
};

// The text a committed candidate is inserted as: unchanged when it equals one of ReserveWords
// (exactly, case-sensitive); otherwise double-quoted (inner quotes doubled) when it has an
// upper-case letter or outer blanks, or contains "-" (unless it already begins with a double
// quote), and in every case when it contains "(", ")", "（", "）", a blank, "@" or "=".
QString CodeAssistCommitText(const QString& Caption, const QStringList& ReserveWords);

// The reserved words the commit leaves unquoted: the program's reserved-word list as it stands
// now (the editor options change it at once), sorted.
QStringList CodeAssistReserveWords();
