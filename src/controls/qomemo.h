#pragma once

#include "controls/qomacro.h"
#include "controls/qomemo_assist.h"
#include "platform/editor/editor.h"

#include <QList>
#include <QPointer>
#include <QString>

// The size with which the next completion pop-up of an editor opens: the pop-up's width and
// height and the widths of its two columns. Closing a pop-up stores its last size here.
struct TqoCodeAssistSize {
  int Width = 256;
  int Height = 150;
  QList<int> ColumnWidth = {125, 90};
};

// The property holder of the SQL editors; the main window's instance holds the defaults that
// every TqoMemo receives.
struct TqoMemoProp : TEditorProp {
  TqoMemoProp() = default;
  TqoMemoProp(const TEditorProp& source) : TEditorProp(source) {}
  void Assign(const TEditorProp& source) { TEditorProp::operator=(source); }
  void Assign(const TEditor& editor) { Assign(editor.Properties()); }
};

// SQL word boundaries: blank, ( ) % ; . , + - < > { } [ ] " ' CR LF TAB.
bool IsSqlDelimiter(QChar c);

// The word of `row` that the character before position `c` belongs to, bounded by SQL
// delimiters; false when that character is a delimiter or there is none.
bool SqlWordAt(const QString& row, int c, int& start, int& length);

// The text completion starts from, given the row and the index `k` of the character just
// before the caret: a word or qualified name (periods kept), "." after a blank, or empty after
// another delimiter. A double-quoted name before a period comes without its quotes.
QString CodeAssistToken(const QString& row, int k);

// The SQL editor control of every SQL and source editor.
class TqoMemo : public TEditor {
  Q_OBJECT

 public:
  explicit TqoMemo(QWidget* parent = nullptr);
  ~TqoMemo() override;

  // Forms may set these; the control does not use them.
  QObject* CaretPosPanel = nullptr;
  QWidget* CaretPosBar = nullptr;
  // The keyboard-macro list shared by every editor; none until assigned. While it records, the
  // editor hands it each key and input-method event before processing it.
  TqoMacroList* MacroList = nullptr;
  // The open completion pop-up of this editor, none when closed. The pop-up sets it when it
  // opens; CloseCodeAssist frees it.
  QPointer<TqoCodeAssist> CodeAssist;
  TqoCodeAssistSize CASize;

  QString GetCodeAssistToken() const;
  // Stores the pop-up's size in CASize, frees the pop-up and gives the editor the focus.
  void CloseCodeAssist();
  // Clears the selection, then selects whole rows SP through EP (0-based).
  void MultiLineSelect(int SP, int EP);
  // Caret to row StartRow, character index SelIndex (both 0-based).
  void SetSelIndex(int StartRow, int SelIndex);
  // Caret to the 1-based line, shown with up to ten rows of context above and below.
  void Jump(int Line);
  void BeginUpdate() { Lines().BeginUpdate(); }
  void EndUpdate() { Lines().EndUpdate(); }
  // Case change of the selection: one undoable edit that marks the editor modified.
  void SelUpperCase();
  void SelLowerCase();

  // Keyboard macro of the shared list; each does nothing without MacroList.
  // Starts a recording (the previous macro is freed); nothing while recording or replaying.
  virtual void BeginRec();
  // Ends a recording: the keys recorded become the macro.
  virtual void EndRec();
  // Ends a recording and discards it.
  virtual void CancelRec();
  // Replays the macro into this editor (into its completion pop-up while one is open), each
  // key with the modifier keys it was typed with; nothing unless a macro is waiting.
  virtual void Execute();
  // Stops a replay after its current step.
  virtual void CancelExec();

 protected:
  bool event(QEvent* e) override;
  void SelectWordAt(const QPoint& point) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  friend class TqoCodeAssist;
  void closeCodeAssist(bool takeFocus);
  void changeSelCase(bool upper);
  // Hands a key or input-method event that reached the editor to the recording macro list.
  void RecordMacro(const QEvent& e);
  void ReplayStep(const TKeyMacroData& Step);
};
