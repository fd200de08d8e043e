#pragma once

#include "platform/editor/editorlexer.h"
#include "platform/editor/editorprop.h"

#include <Qsci/qsciscintilla.h>

#include <QMenu>
#include <QPointer>

#include <memory>

class QIODevice;
class TEditor;
class TEditorRuler;

// Selection modes: whole text from one position to another, or a box of columns.
enum TEditorSelectionMode { smLine, smBox };

// Row marks: the first shows the current line (the debugger's stop), the second a breakpoint.
enum TRowMark { rmCurrentLine = 0, rmBreakpoint = 1 };

// The text of an editor as rows. A row ends with a line break except the last one; a text that
// ends with a line break has no further row (as a string list counts it), while the editor shows
// one more, empty line (GetLineNumberCount). Rows are joined by "\n": the text the editor keeps,
// hands out and writes is in this system's line-break form, and any CR LF or CR read from a file
// or set as text becomes "\n".
class TEditorStrings {
 public:
  TEditorStrings(const TEditorStrings&) = delete;
  TEditorStrings& operator=(const TEditorStrings&) = delete;

  int Count() const;
  QString Strings(int index) const;
  void SetStrings(int index, const QString& text);
  QString operator[](int index) const { return Strings(index); }

  QString Text() const;
  void SetText(const QString& text);
  void Add(const QString& text);
  void Insert(int index, const QString& text);
  void Delete(int index);
  void Clear();

  // Bulk changes: repainting waits until the outermost EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return updateCount_ > 0; }

  // The colour a row is drawn in as a whole (a heading line), clNone for ordinary rows. The
  // colour stays with the row when rows are inserted or deleted above it.
  TColor Objects(int index) const;
  void SetObjects(int index, TColor color);

  // Loading replaces the text, empties the undo list and leaves the editor unmodified. A
  // byte-order mark decides the encoding, else `encoding` (the `Encoding` option's numbers).
  void LoadFromFile(const QString& fileName, int encoding);
  void LoadFromStream(QIODevice& stream, int encoding);
  // Saving writes the text in `encoding`, preceded by its byte-order mark when WriteBOM is set.
  void SaveToFile(const QString& fileName, int encoding) const;
  void SaveToStream(QIODevice& stream, int encoding) const;
  bool WriteBOM = false;

 private:
  friend class TEditor;
  explicit TEditorStrings(TEditor& editor) : editor_(editor) {}
  void checkIndex(int index, int count) const;

  TEditor& editor_;
  int updateCount_ = 0;
};

// Search options of FindNext and FindPrev.
struct TEditorSearchOptions {
  bool MatchCase = false;
};

// The text editor control under every SQL and source editor: rows of text with keyword
// colouring, marks for tabs, blanks and line ends, a line-number bar and a ruler, undo and
// redo, line and box selection, search, row marks and the completion request to its owner
// window. Positions are rows (0-based) and character indexes within a row (UTF-16 units, as
// QString counts them); columns are screen columns (a tab up to the next tab stop, a wide
// character two). SCN_MODIFIED for inserted and deleted text (and with it textChanged and
// linesChanged) costs a pass over the text before the change on every keystroke, so it is
// switched on only while something needs it: a receiver of textChanged or linesChanged,
// heading colours, or an active assistive technology.
class TEditor : public QsciScintilla {
  Q_OBJECT

 public:
  explicit TEditor(QWidget* parent = nullptr);
  ~TEditor() override;

  TEditorStrings& Lines() { return *lines_; }
  const TEditorStrings& Lines() const { return *lines_; }

  // Takes every setting of a property holder: font, colours, caret behaviour, marks, bars,
  // comment and quote characters, bracket pairs and the reserved-word list.
  void AssignProperties(const TEditorProp& prop);
  const TEditorProp& Properties() const { return prop_; }

  // The window that receives the completion request: the form or frame the control belongs
  // to. Until one is set, the control's top-level window.
  QObject* Owner() const;
  void SetOwner(QObject* owner) { owner_ = owner; }

  bool Modified() const;
  void SetModified(bool modified);
  bool ReadOnly() const { return isReadOnly(); }
  void SetReadOnly(bool readOnly) { setReadOnly(readOnly); }

  void Undo() { undo(); }
  void Redo() { redo(); }
  bool CanUndo() const { return isUndoAvailable(); }
  bool CanRedo() const { return isRedoAvailable(); }
  void ClearUndo();

  // Caret.
  int Row() const;
  int Col() const;
  int CaretIndex() const;
  void SetRowCol(int row, int col);
  // Caret to a row and character index; a row outside the text raises Exception.
  void SetRowIndex(int row, int index);
  int TopRow() const;
  void SetTopRow(int row);
  void ScrollCaret();
  // The caret's top-left point in the control's client pixels.
  QPoint CaretPos() const;
  // Row and character index under a client point; with `split` the index is the nearest
  // position between characters. False when the point is below the last row.
  bool PosToRowIndex(const QPoint& point, int& row, int& index, bool split = true) const;

  // Selection, as character offsets in Text().
  int SelStart() const;
  void SetSelStart(int start);
  int SelLength() const;
  void SetSelLength(int length);
  QString SelText() const;
  // Replaces the selection (or inserts at the caret) as one undoable edit.
  void SetSelText(const QString& text);
  bool Selected() const;
  void CleanSelection();
  TEditorSelectionMode SelectionMode() const;
  void SetSelectionMode(TEditorSelectionMode mode);
  // Inserts text at the caret as typing does, the caret ending behind it.
  void PutStringToLine(const QString& text);

  void SelectWordFromCaret();
  void SelectWordFromPos(const QPoint& point);

  // Searches forward from the end of the selection (backward from its start); a hit is
  // selected, shown and marked in the search colours.
  bool FindNext(const QString& text, const TEditorSearchOptions& options = {});
  bool FindPrev(const QString& text, const TEditorSearchOptions& options = {});
  // Replaces every occurrence from the start of the text as one undoable edit; the caret ends
  // behind the last replacement. Returns the number of replacements.
  int ReplaceAll(const QString& text, const QString& replacement,
                 const TEditorSearchOptions& options = {});

  // Indents or unindents the selected rows (the caret row) by one step.
  void SelIndent();
  void SelUnIndent();

  // Toggles "--" line comments on the selected rows (or the box's rows at its left column).
  void SelCommentOut();
  // The number of lines a jump may address: the rows, plus the empty line after a final break.
  int GetLineNumberCount() const;

  void SetRowMark(int row, TRowMark mark, bool on);
  bool RowMark(int row, TRowMark mark) const;
  void ClearRowMarks(TRowMark mark);

  // The menu the control shows on a right click; without one, the editing menu of its own.
  QMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

  // Screen columns of one character.
  static int CharColumns(char32_t c);

 signals:
  // A click in the line-number bar; without a receiver the click selects the row.
  void MarginClick(int row);
  void DblClick();

 protected:
  // Selects the word at a client point; the base selects an identifier-like word.
  virtual void SelectWordAt(const QPoint& point);
  // Sends the completion request to the owner window.
  void RequestCodeAssist();

  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void connectNotify(const QMetaMethod& signal) override;
  void disconnectNotify(const QMetaMethod& signal) override;

  // Low-level access for the layers above.
  long Sci(unsigned int msg, unsigned long wParam = 0, long lParam = 0) const {
    return SendScintilla(msg, wParam, lParam);
  }
  int LineCount() const;
  long LineStart(int row) const;
  long LineEnd(int row) const;
  QString LineText(int row) const;
  long PositionOf(int row, int index) const;
  void RowIndexOf(long position, int& row, int& index) const;
  int ColumnOfIndex(const QString& rowText, int index) const;
  // Inserts at a position; unlike SCI_INSERTTEXT the selection is kept (moved with the text).
  void InsertAt(long position, const QByteArray& utf8);

 private:
  friend class TEditorStrings;
  friend class TEditorRuler;

  void styleNeeded(int position);
  void restyleFrom(long position);
  void applyStyles();
  void applyCaret();
  void applyMargins();
  void updateLineNumberWidth();
  void updateModEventMask();
  static bool IsChangeSignal(const QMetaMethod& signal);
  void recountChangeWatchers();
  int headingStyle(TColor color);
  void headingRowsInserted(long position, int linesAdded);
  void paintMarks(QPainter& painter, const QRect& clip);
  int textLeft() const;
  void selectedRows(int& first, int& last) const;
  void commentOutBox();
  bool find(const QString& text, const TEditorSearchOptions& options, bool forward);
  void setTextNoUndo(const QString& text);
  void marginClicked(int margin, int line);
  bool handleNextLineKey(QKeyEvent* e);

  std::unique_ptr<TEditorStrings> lines_;
  TEditorProp prop_;
  TEditorHighlighter highlighter_;
  QPointer<QObject> owner_;
  QPointer<QMenu> popupMenu_;
  TEditorRuler* ruler_ = nullptr;
  QList<TColor> headingColors_;
  bool boxMode_ = false;
  int changeWatchers_ = 0;  // receivers of textChanged and linesChanged
  bool forcedModified_ = false;
  int lineNumberDigits_ = 0;
};
