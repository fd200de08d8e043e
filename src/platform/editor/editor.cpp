/*
 * Wraps a QScintilla text control as an editor with its own colours, line-number bar, ruler, row
 * marks, box selection and code-assist requests. Settings arrive through AssignProperties, which
 * stores them in prop_ and pushes them to the control; the mouse and key handlers read prop_
 * later. Scintilla asks for colouring through styleNeeded, which runs the highlighter row by row
 * and keeps its state in the line states. Callers address text by 0-based row and UTF-16 index, by
 * display column, or by UTF-16 offset, while Scintilla counts UTF-8 bytes, so the position methods
 * convert between them. Modification notifications are switched on and off according to who needs
 * them.
 */
#include "platform/editor/editor.h"

#include "platform/editor/editor_ruler.h"
#include "platform/exceptions.h"
#include "platform/ui/messages.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPalette>

#include <vector>

namespace {

// Marker numbers of the row marks (background markers: they colour the row itself).
constexpr int kMarkerBreakpoint = 20;
constexpr int kMarkerCurrentLine = 21;
// Indicators of a search hit: background box and text colour.
constexpr int kIndicatorSearchBack = 20;
constexpr int kIndicatorSearchFore = 21;

// Any mark other than rmCurrentLine ends on the breakpoint marker.
int markerOf(TRowMark mark) {
  return mark == rmCurrentLine ? kMarkerCurrentLine : kMarkerBreakpoint;
}

// QScintilla's accessibility bridge counts the characters from the start of the text on every
// edit and every caret move, which makes typing near the end of a large script take tens of
// milliseconds. While no assistive technology listens, editors get a plain accessible of their
// own instead; when one is active, QScintilla's full text interface is used.
QAccessibleInterface* editorAccessible(const QString& className, QObject* object) {
  // Returning null lets Qt go on to its other factories, so other widgets, and editors under an
  // active assistive technology, keep their usual interface.
  if (className != QLatin1String("TEditor") || QAccessible::isActive()) return nullptr;
  auto* widget = qobject_cast<QWidget*>(object);
  return widget ? new QAccessibleWidget(widget, QAccessible::EditableText) : nullptr;
}

// Scintilla wants the red part in the lowest byte: QColor(255, 160, 160) becomes 0xA0A0FF.
long sciColor(const QColor& c) {
  return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// Falls back when the setting does not translate to a valid colour, so a colour left unset follows
// the palette or the editor's base colours.
QColor colorOr(TColor color, const QColor& fallback) {
  const QColor c = ToQColor(color);
  return c.isValid() ? c : fallback;
}

}  // namespace

TEditor::TEditor(QWidget* parent) : QsciScintilla(parent), lines_(new TEditorStrings(*this)) {
  // The initialiser of a function-level static runs once per process, so the factory is registered
  // with the first editor and not again for later ones.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(editorAccessible);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  setUtf8(true);
  // With the container lexer Scintilla does no colouring itself; it sends SCN_STYLENEEDED, which
  // styleNeeded answers.
  Sci(SCI_SETLEXER, SCLEX_CONTAINER);
  setEolMode(EolUnix);
  // Pasted text gets the line ends of the mode set just above, so a paste does not bring CR
  // characters into a text with "\n" ends.
  Sci(SCI_SETPASTECONVERTENDINGS, 1);
  // Character offsets (SelStart) are counted in UTF-16 units; Scintilla keeps a line index.
  Sci(SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF16);
  // Alt marks a box selection. keyPressEvent and mousePressEvent rely on this: in box mode they
  // add Alt to the event they pass on.
  Sci(SCI_SETRECTANGULARSELECTIONMODIFIER, SCMOD_ALT);
  setAutoCompletionSource(AcsNone);
  setBraceMatching(NoBraceMatch);
  // Starting from width 1 with tracking on, the horizontal scroll range grows to the widest row
  // displayed so far instead of beginning at Scintilla's wide default.
  Sci(SCI_SETSCROLLWIDTHTRACKING, 1);
  Sci(SCI_SETSCROLLWIDTH, 1);

  Sci(SCI_MARKERDEFINE, kMarkerBreakpoint, SC_MARK_BACKGROUND);
  Sci(SCI_MARKERSETBACK, kMarkerBreakpoint, sciColor(QColor(255, 160, 160)));
  Sci(SCI_MARKERSETALPHA, kMarkerBreakpoint, 160);
  Sci(SCI_MARKERDEFINE, kMarkerCurrentLine, SC_MARK_BACKGROUND);
  Sci(SCI_MARKERSETBACK, kMarkerCurrentLine, sciColor(QColor(255, 240, 100)));
  Sci(SCI_MARKERSETALPHA, kMarkerCurrentLine, 160);

  connect(this, &QsciScintillaBase::SCN_STYLENEEDED, this, &TEditor::styleNeeded);
  connect(this, &QsciScintilla::marginClicked, this,
          [this](int margin, int line, Qt::KeyboardModifiers) { marginClicked(margin, line); });
  // SCEN_CHANGE comes only while per-edit notifications are on (see updateModEventMask); the
  // line-number bar therefore follows the content on the next update of the display.
  connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
    if (updated & SC_UPDATE_CONTENT) updateLineNumberWidth();
  });
  // This arrives while the full mask is set, so it is the chance to go back to the reduced one
  // once nobody needs the notifications any more.
  connect(this, &QsciScintillaBase::SCEN_CHANGE, this, [this] { updateModEventMask(); });
  connect(
      this, &QsciScintillaBase::SCN_MODIFIED, this,
      [this](int position, int type, const char*, int, int linesAdded, int, int, int, int, int) {
        // Insertions without a line break make no new rows and cannot spread a heading colour.
        // updateModEventMask keeps SC_MOD_INSERTTEXT enabled as long as there are heading colours,
        // so splits of heading rows are reported here.
        if ((type & SC_MOD_INSERTTEXT) && linesAdded > 0) headingRowsInserted(position, linesAdded);
      });

  updateModEventMask();
  // Has to exist before AssignProperties below, because applyMargins uses ruler_ without a null
  // test.
  ruler_ = new TEditorRuler(this);
  connect(this, &QsciScintillaBase::SCN_UPDATEUI, ruler_, [this](int) { ruler_->update(); });

  // A new editor starts with the fixed settings: "/*" .. "*/" comments in the comment colours.
  TEditorProp initial;
  initial.Brackets.append(
      {QStringLiteral("/*"), QStringLiteral("*/"), initial.CommentColor, initial.CommentBkColor});
  AssignProperties(initial);
}

TEditor::~TEditor() = default;

// The object that receives the code-assist message: the owner that was set, or the top-level
// window when there is none or it is gone.
QObject* TEditor::Owner() const {
  if (owner_) return owner_.data();
  return window();
}

// ---- properties -------------------------------------------------------------------------

void TEditor::AssignProperties(const TEditorProp& prop) {
  // Stored first, since the apply steps below read prop_ and not the argument.
  prop_ = prop;
  highlighter_.Configure(prop_);
  applyStyles();
  applyCaret();
  applyMargins();
  // New settings can change what counts as a comment or bracket, so the whole text is marked as
  // unstyled and coloured again on demand.
  restyleFrom(0);
  viewport()->update();
}

void TEditor::applyStyles() {
  QFont font(prop_.FontName);
  font.setPointSize(prop_.FontSize > 0 ? prop_.FontSize : 10);
  if (prop_.FixedPitch) {
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
  }
  // Scintilla takes a family name: hand it the family the substitutions and the fixed-pitch
  // hint resolve to, so an unknown name still ends on a fixed-pitch font.
  const QByteArray family = QFontInfo(font).family().toUtf8();
  const QPalette pal = QApplication::palette();
  const QColor fore = colorOr(prop_.FontColor, pal.color(QPalette::Text));
  const QColor back = colorOr(prop_.Color, pal.color(QPalette::Base));

  SendScintilla(SCI_STYLESETFONT, STYLE_DEFAULT, family.constData());
  Sci(SCI_STYLESETSIZE, STYLE_DEFAULT, font.pointSize());
  Sci(SCI_STYLESETFORE, STYLE_DEFAULT, sciColor(fore));
  Sci(SCI_STYLESETBACK, STYLE_DEFAULT, sciColor(back));
  // Copies the default style over all the others. It must follow the font and default colours
  // above and precede the individual colours below, which it would otherwise wipe out.
  Sci(SCI_STYLECLEARALL);

  auto setStyle = [&](int style, TColor color, TColor bkColor) {
    Sci(SCI_STYLESETFORE, style, sciColor(colorOr(color, fore)));
    Sci(SCI_STYLESETBACK, style, sciColor(colorOr(bkColor, back)));
  };
  setStyle(editorstyle::Comment, prop_.CommentColor, prop_.CommentBkColor);
  setStyle(editorstyle::ConstSingle, prop_.ConstColor, prop_.ConstBkColor);
  setStyle(editorstyle::ConstDouble, prop_.ConstColor, prop_.ConstBkColor);
  setStyle(editorstyle::Reserve, prop_.ReserveColor, prop_.ReserveBkColor);
  // Counts the bracket pairs in use, not their place in the list: with an empty End in the second
  // of three pairs, the first gets BracketBase, the third BracketBase + 1, and the second no
  // style.
  int k = 0;
  for (const TEditorBracket& b : prop_.Brackets) {
    if (k >= editorstyle::MaxBrackets) break;
    if (b.Start.isEmpty() || b.End.isEmpty()) continue;
    setStyle(editorstyle::BracketBase + k++, b.Color, b.BkColor);
  }
  // The clearing above also reset the styles handed out by headingStyle; rows already marked as
  // headings still refer to them by index, so they are set again in the same order.
  for (int i = 0; i < headingColors_.size(); ++i)
    setStyle(editorstyle::HeadingBase + i, headingColors_[i], clNone);

  Sci(SCI_STYLESETBACK, STYLE_LINENUMBER,
      sciColor(colorOr(prop_.RecNoBkColor, pal.color(QPalette::Button))));
  Sci(SCI_STYLESETFORE, STYLE_LINENUMBER, sciColor(pal.color(QPalette::ButtonText)));

  setCaretForegroundColor(fore);
  setSelectionBackgroundColor(pal.color(QPalette::Highlight));
  setSelectionForegroundColor(pal.color(QPalette::HighlightedText));

  const QColor searchBack = ToQColor(prop_.SearchBkColor);
  // Without a search colour the indicator is hidden, so hits can stay marked in the text without
  // showing a box.
  Sci(SCI_INDICSETSTYLE, kIndicatorSearchBack,
      searchBack.isValid() ? INDIC_STRAIGHTBOX : INDIC_HIDDEN);
  if (searchBack.isValid()) {
    Sci(SCI_INDICSETFORE, kIndicatorSearchBack, sciColor(searchBack));
    Sci(SCI_INDICSETALPHA, kIndicatorSearchBack, 255);
    Sci(SCI_INDICSETOUTLINEALPHA, kIndicatorSearchBack, 255);
    // Drawn under the text; an opaque box on top of it would cover the characters.
    Sci(SCI_INDICSETUNDER, kIndicatorSearchBack, 1);
  }
  const QColor searchFore = ToQColor(prop_.SearchColor);
  Sci(SCI_INDICSETSTYLE, kIndicatorSearchFore,
      searchFore.isValid() ? INDIC_TEXTFORE : INDIC_HIDDEN);
  if (searchFore.isValid()) Sci(SCI_INDICSETFORE, kIndicatorSearchFore, sciColor(searchFore));
}

void TEditor::applyCaret() {
  const TEditorCaretProp& c = prop_.Caret;
  setAutoIndent(c.AutoIndent);
  setBackspaceUnindents(c.BackSpaceUnIndent);
  // Box selections may reach past the row ends in either setting; FreeCaret additionally lets the
  // user place the caret there.
  Sci(SCI_SETVIRTUALSPACEOPTIONS,
      SCVS_RECTANGULARSELECTION | (c.FreeCaret ? SCVS_USERACCESSIBLE : SCVS_NONE));
  setTabIndents(c.TabIndent);
  setIndentationsUseTabs(!c.SoftTab);
  // ColumnOfIndex and SetRowCol use the same fallback of 8. The three must agree, or computed
  // columns would no longer match what is displayed.
  setTabWidth(c.TabSize > 0 ? c.TabSize : 8);
}

void TEditor::applyMargins() {
  Sci(SCI_SETMARGINTYPEN, 0, SC_MARGIN_NUMBER);
  Sci(SCI_SETMARGINSENSITIVEN, 0, 1);
  // An empty mask keeps the marker symbols out of the number bar.
  Sci(SCI_SETMARGINMASKN, 0, 0);
  for (int m = 1; m < 5; ++m) Sci(SCI_SETMARGINWIDTHN, m, 0);
  Sci(SCI_SETMARGINLEFT, 0, prop_.LeftMargin);
  // Forgets the cached digit count, because the font or the side margins may have changed while
  // the number of digits did not; updateLineNumberWidth would otherwise return early with the old
  // width.
  lineNumberDigits_ = 0;
  updateLineNumberWidth();
  ruler_->setVisible(prop_.ShowRuler);
  // Moves the text area down by the ruler's height, leaving the strip in which the ruler is
  // placed.
  setViewportMargins(0, prop_.ShowRuler ? ruler_->sizeHint().height() : 0, 0, 0);
  ruler_->place();
}

void TEditor::updateLineNumberWidth() {
  if (!prop_.ShowRecNo) {
    Sci(SCI_SETMARGINWIDTHN, 0, 0);
    lineNumberDigits_ = 0;
    return;
  }
  // The bar is as wide as the longest row number, but at least RecNoDigits and at least one digit:
  // 1234 rows with RecNoDigits 3 give 4 digits, and 12 rows give 3.
  int digits = QString::number(LineCount()).size();
  digits = std::max(digits, std::max(1, prop_.RecNoDigits));
  // This runs on each content update, and measuring text is needed only when the digit count
  // changes, as from 999 to 1000 rows.
  if (digits == lineNumberDigits_) return;
  lineNumberDigits_ = digits;
  const QByteArray sample(digits, '9');
  const long width = SendScintilla(SCI_TEXTWIDTH, STYLE_LINENUMBER, sample.constData());
  Sci(SCI_SETMARGINWIDTHN, 0, prop_.RecNoLeftMargin + width + prop_.RecNoRightMargin);
}

// Per-edit modification notifications cost as much as counting the text up to the edit (see
// editorAccessible). They are kept only where someone needs them: an assistive technology, or
// heading rows, whose colour must not spread to rows split off them.
//
// The receivers of textChanged and linesChanged are counted here rather than asked for: Qt calls
// these two notifications with its connection lock held (a receiver's destructor does so), and
// asking QObject about connections from inside them can wait on that very lock for ever.
bool TEditor::IsChangeSignal(const QMetaMethod& signal) {
  return signal == QMetaMethod::fromSignal(&QsciScintilla::textChanged) ||
         signal == QMetaMethod::fromSignal(&QsciScintilla::linesChanged);
}

void TEditor::connectNotify(const QMetaMethod& signal) {
  QsciScintilla::connectNotify(signal);
  if (!IsChangeSignal(signal)) return;
  ++changeWatchers_;
  updateModEventMask();
}

void TEditor::disconnectNotify(const QMetaMethod& signal) {
  QsciScintilla::disconnectNotify(signal);
  if (signal.isValid()) {
    if (!IsChangeSignal(signal)) return;
    // Must not drop below zero: from -1 the next connection would bring the count to 0, and its
    // receiver would miss the notifications.
    if (changeWatchers_ > 0) --changeWatchers_;
    updateModEventMask();
    return;
  }
  // A disconnection of every signal at once does not say which ones went: count again once the
  // lock is released. Until then notifications stay on, which is only slower, never wrong.
  QMetaObject::invokeMethod(
      this, [this] { recountChangeWatchers(); }, Qt::QueuedConnection);
}

// Replaces the running count with Qt's own receiver counts. Asking is allowed here because
// disconnectNotify queues this call, so it runs from the event loop and not inside a connection
// notification.
void TEditor::recountChangeWatchers() {
  changeWatchers_ = receivers(SIGNAL(textChanged())) + receivers(SIGNAL(linesChanged()));
  updateModEventMask();
}

void TEditor::updateModEventMask() {
  const bool full = QAccessible::isActive() || !headingColors_.isEmpty() || changeWatchers_ > 0;
  const unsigned long mask =
      full
          ? SC_MODEVENTMASKALL
          : (SC_MODEVENTMASKALL &
             ~(SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT | SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE |
               SC_PERFORMED_USER | SC_PERFORMED_UNDO | SC_PERFORMED_REDO | SC_MULTISTEPUNDOREDO |
               SC_LASTSTEPINUNDOREDO | SC_MULTILINEUNDOREDO | SC_STARTACTION | SC_MOD_INSERTCHECK));
  // Written only when it differs, as this method is also called on each change while notifications
  // are on.
  if (static_cast<unsigned long>(Sci(SCI_GETMODEVENTMASK)) != mask) Sci(SCI_SETMODEVENTMASK, mask);
}

// The x at which row text begins when not scrolled sideways: the blank left margin plus the widths
// of all five margins, of which applyMargins leaves 1 to 4 at zero.
int TEditor::textLeft() const {
  long left = Sci(SCI_GETMARGINLEFT);
  for (int m = 0; m < 5; ++m) left += Sci(SCI_GETMARGINWIDTHN, m);
  return static_cast<int>(left);
}

// ---- highlighting --------------------------------------------------------------------------

// Line states keep the highlighter's end-of-line state in the low byte and the heading colour
// (index + 1 into headingColors_) above it; Scintilla moves them with their lines.
void TEditor::styleNeeded(int position) {
  const long length = Sci(SCI_GETLENGTH);
  // Starts with the row that holds the end of the styled part, and goes back to that row's start,
  // because the highlighter takes whole rows.
  const int firstRow = static_cast<int>(Sci(SCI_LINEFROMPOSITION, Sci(SCI_GETENDSTYLED)));
  const int lastRow = static_cast<int>(Sci(SCI_LINEFROMPOSITION, std::min<long>(position, length)));
  const int rows = LineCount();
  const long start = LineStart(firstRow);
  const long end = lastRow + 1 < rows ? LineStart(lastRow + 1) : length;
  // Nothing to style, as in an empty text; the buffers below need a positive length.
  if (end <= start) return;
  // A copy, not a pointer into the buffer: a pointer would move the buffer's gap to the start of
  // the range, and the next keystroke at the end of a large text would move it all back.
  std::vector<char> copy(static_cast<size_t>(end - start) + 1);
  // Scintilla adds a terminating zero to the range, hence the one extra byte in the buffer.
  SendScintilla(SCI_GETTEXTRANGE, start, end, copy.data());
  const char* text = copy.data();
  std::vector<unsigned char> styles(static_cast<size_t>(end - start));
  // A comment or quote may run over several rows, so colouring resumes with the state stored at
  // the end of the row before; the first row starts at 0.
  int state = firstRow > 0 ? static_cast<int>(Sci(SCI_GETLINESTATE, firstRow - 1) & 0xFF) : 0;
  for (int row = firstRow; row <= lastRow; ++row) {
    const long ls = LineStart(row) - start;
    const long le = (row + 1 < rows ? LineStart(row + 1) : length) - start;
    const int lineState = static_cast<int>(Sci(SCI_GETLINESTATE, row));
    // A stored state of 0x203 means heading colour 2, drawn in style HeadingBase + 1, and
    // highlighter state 3.
    const int heading = lineState >> 8;
    int endState = state;
    if (heading > 0) {
      // A heading row is filled with one style and not parsed; the state from the row above passes
      // through it unchanged, so a comment open before the heading is still open after it.
      std::fill(styles.begin() + ls, styles.begin() + le,
                static_cast<unsigned char>(editorstyle::HeadingBase + heading - 1));
    } else {
      endState =
          highlighter_.StyleLine(text + ls, static_cast<int>(le - ls), state, styles.data() + ls);
    }
    const int newState = (heading << 8) | endState;
    // Setting a line state raises a modification notification, so an unchanged one is not written.
    if (newState != lineState) Sci(SCI_SETLINESTATE, row, newState);
    state = endState;
  }
  // Style bytes are written from this position on and move Scintilla's styled end to the end of
  // the range, where the next request picks up.
  Sci(SCI_STARTSTYLING, start, 0);
  SendScintilla(SCI_SETSTYLINGEX, static_cast<uintptr_t>(end - start),
                reinterpret_cast<const char*>(styles.data()));
}

// Moves the styled end back, never forward: a forward move would declare text styled that no one
// has coloured.
void TEditor::restyleFrom(long position) {
  if (Sci(SCI_GETENDSTYLED) > position) Sci(SCI_STARTSTYLING, position, 0);
}

// Scintilla gives rows made by an insertion the state of the row they were split from; a
// heading colour belongs to the original row only.
void TEditor::headingRowsInserted(long position, int linesAdded) {
  // Called after the insertion, so position still names the row where the new text begins.
  const int row = static_cast<int>(Sci(SCI_LINEFROMPOSITION, position));
  if ((Sci(SCI_GETLINESTATE, row) >> 8) == 0) return;
  const bool atRowStart = position == LineStart(row);
  // Breaks inserted at the very start push the heading down; otherwise it keeps its row. With a
  // heading on row 5 and two breaks added, the first case clears rows 5 and 6 and leaves the
  // colour on row 7, the second clears rows 6 and 7.
  const int first = atRowStart ? row : row + 1;
  for (int r = first; r < first + linesAdded; ++r)
    Sci(SCI_SETLINESTATE, r, Sci(SCI_GETLINESTATE, r) & 0xFF);
}

// Returns the colour's index in headingColors_, adding it and defining its style when new. Once
// MaxHeadings colours exist, further new ones share the last entry.
int TEditor::headingStyle(TColor color) {
  int index = headingColors_.indexOf(color);
  if (index < 0) {
    if (headingColors_.size() >= editorstyle::MaxHeadings) {
      index = headingColors_.size() - 1;
    } else {
      headingColors_.append(color);
      index = headingColors_.size() - 1;
      // Comes after the append, since the mask depends on headingColors_ being non-empty.
      updateModEventMask();
      const QColor back = colorOr(prop_.Color, QApplication::palette().color(QPalette::Base));
      const QColor fore = colorOr(color, colorOr(prop_.FontColor, QColor(Qt::black)));
      Sci(SCI_STYLESETFORE, editorstyle::HeadingBase + index, sciColor(fore));
      Sci(SCI_STYLESETBACK, editorstyle::HeadingBase + index, sciColor(back));
    }
  }
  return index;
}

// ---- modified and undo -----------------------------------------------------------------------

bool TEditor::Modified() const {
  // Modified either because SetModified(true) said so or because the text is away from Scintilla's
  // save point. Undoing back to the save point does not clear the forced flag.
  return forcedModified_ || Sci(SCI_GETMODIFY) != 0;
}

void TEditor::SetModified(bool modified) {
  // The earlier value is taken before anything changes, so that the signal below is tied to a
  // change of the combined state and not of the flag alone.
  const bool was = Modified();
  forcedModified_ = modified;
  if (!modified) Sci(SCI_SETSAVEPOINT);
  if (was != Modified()) emit modificationChanged(Modified());
}

void TEditor::ClearUndo() {
  Sci(SCI_EMPTYUNDOBUFFER);
}

// Loads a text as a fresh, unmodified document with the caret at the start. The undo buffer is
// emptied as well, because its older steps refer to positions in the replaced text. SCI_SETTEXT
// reads up to the first zero character, so text after one is not loaded.
void TEditor::setTextNoUndo(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  Sci(SCI_SETUNDOCOLLECTION, 0);
  SendScintilla(SCI_SETTEXT, bytes.constData());
  Sci(SCI_SETUNDOCOLLECTION, 1);
  Sci(SCI_EMPTYUNDOBUFFER);
  Sci(SCI_GOTOPOS, 0);
  SetModified(false);
}

// ---- positions -----------------------------------------------------------------------------

int TEditor::LineCount() const {
  return static_cast<int>(Sci(SCI_GETLINECOUNT));
}

// A byte position; Scintilla answers -1 for a row past the end, which LineText tests for.
long TEditor::LineStart(int row) const {
  return Sci(SCI_POSITIONFROMLINE, row);
}

// The position before the row's line break, so the span from LineStart to LineEnd is the bare
// text.
long TEditor::LineEnd(int row) const {
  return Sci(SCI_GETLINEENDPOSITION, row);
}

QString TEditor::LineText(int row) const {
  const long s = LineStart(row);
  const long e = LineEnd(row);
  if (s < 0 || e <= s) return {};
  // Points into Scintilla's own buffer and holds only until the text changes; the QString built
  // from it is a copy.
  const char* p = reinterpret_cast<const char*>(Sci(SCI_GETRANGEPOINTER, s, e - s));
  return QString::fromUtf8(p, e - s);
}

// Turns a row and a UTF-16 index into a byte position. A bad row throws, while an index outside
// the row is clamped to its start or end, so the result never passes the line break. In the row
// "é1", index 1 gives start + 2, because "é" is one unit but two bytes.
long TEditor::PositionOf(int row, int index) const {
  if (row < 0 || row >= LineCount())
    throw Exception(QStringLiteral("行の位置が範囲外です (%1)").arg(row));
  const long s = LineStart(row);
  const long e = LineEnd(row);
  if (index <= 0) return s;
  if (index >= Sci(SCI_COUNTCODEUNITS, s, e)) return e;
  return Sci(SCI_POSITIONRELATIVECODEUNITS, s, index);
}

// Works through the target range, so it does not replace the selection. The position is in bytes
// and must lie on a character boundary; the explicit size lets the text contain zero characters.
void TEditor::InsertAt(long position, const QByteArray& utf8) {
  Sci(SCI_SETTARGETRANGE, position, position);
  SendScintilla(SCI_REPLACETARGET, static_cast<uintptr_t>(utf8.size()), utf8.constData());
}

// The reverse of PositionOf: bytes from the row start to the position are counted as UTF-16 units.
void TEditor::RowIndexOf(long position, int& row, int& index) const {
  row = static_cast<int>(Sci(SCI_LINEFROMPOSITION, position));
  index = static_cast<int>(Sci(SCI_COUNTCODEUNITS, LineStart(row), position));
}

// Display cells of a character in a fixed-pitch East Asian layout: U+3042 takes 2, while the
// half-width U+FF71 lies beyond the full-width range and takes 1.
int TEditor::CharColumns(char32_t c) {
  if (c < 0x1100) return 1;
  const bool wide = c <= 0x115F ||                                  // Hangul Jamo
                    (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||  // CJK, kana, Yi
                    (c >= 0xAC00 && c <= 0xD7A3) ||                 // Hangul syllables
                    (c >= 0xF900 && c <= 0xFAFF) ||                 // CJK compatibility ideographs
                    (c >= 0xFE30 && c <= 0xFE4F) ||                 // CJK compatibility forms
                    (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) ||  // full-width forms
                    (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

// Display column of a UTF-16 index, with tabs running to the next tab stop. With a tab size of 8,
// index 3 of "ab\tあ" is column 8 and index 4 is column 10. A surrogate pair is taken as one
// character, so an index between its halves counts the whole pair.
int TEditor::ColumnOfIndex(const QString& rowText, int index) const {
  const int tab = prop_.Caret.TabSize > 0 ? prop_.Caret.TabSize : 8;
  int col = 0;
  for (int i = 0; i < index && i < rowText.size();) {
    char32_t c = rowText.at(i).unicode();
    int n = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < rowText.size()) {
      c = QChar::surrogateToUcs4(rowText.at(i), rowText.at(i + 1));
      n = 2;
    }
    col = c == U'\t' ? (col / tab + 1) * tab : col + CharColumns(c);
    i += n;
  }
  return col;
}

int TEditor::Row() const {
  return static_cast<int>(Sci(SCI_LINEFROMPOSITION, Sci(SCI_GETCURRENTPOS)));
}

int TEditor::CaretIndex() const {
  int row = 0, index = 0;
  RowIndexOf(Sci(SCI_GETCURRENTPOS), row, index);
  return index;
}

// Virtual space counts towards the column: a caret three cells past the end of "abc" is in column
// 6.
int TEditor::Col() const {
  const int main = static_cast<int>(Sci(SCI_GETMAINSELECTION));
  return ColumnOfIndex(LineText(Row()), CaretIndex()) +
         static_cast<int>(Sci(SCI_GETSELECTIONNCARETVIRTUALSPACE, main));
}

void TEditor::SetRowCol(int row, int col) {
  const QString text = LineText(row);
  const int tab = prop_.Caret.TabSize > 0 ? prop_.Caret.TabSize : 8;
  int index = 0, at = 0;
  while (index < text.size()) {
    char32_t c = text.at(index).unicode();
    int n = 1;
    if (QChar::isHighSurrogate(c) && index + 1 < text.size()) {
      c = QChar::surrogateToUcs4(text.at(index), text.at(index + 1));
      n = 2;
    }
    const int next = c == U'\t' ? (at / tab + 1) * tab : at + CharColumns(c);
    // Stops before a character that would pass the wanted column, so column 1 in "あb" lands at
    // index 0 and column 2 at index 1.
    if (next > col) break;
    at = next;
    index += n;
  }
  // Throws when the row does not exist, before the selection has been touched.
  const long pos = PositionOf(row, index);
  Sci(SCI_SETEMPTYSELECTION, pos);
  // With a free caret the rest of the distance becomes virtual space: column 7 in "abc" puts the
  // caret 4 cells past the end. Anchor and caret get the same amount, or the selection would not
  // stay empty.
  if (index >= text.size() && col > at && prop_.Caret.FreeCaret) {
    Sci(SCI_SETSELECTIONNCARETVIRTUALSPACE, 0, col - at);
    Sci(SCI_SETSELECTIONNANCHORVIRTUALSPACE, 0, col - at);
  }
  // Makes the new x the one that moving up and down tries to keep; otherwise the next Up or Down
  // would return to the old column.
  Sci(SCI_CHOOSECARETX);
  ScrollCaret();
}

// Unlike SetRowCol this takes a UTF-16 index, uses no virtual space and does not scroll the caret
// into view.
void TEditor::SetRowIndex(int row, int index) {
  const long pos = PositionOf(row, index);
  Sci(SCI_SETEMPTYSELECTION, pos);
  Sci(SCI_CHOOSECARETX);
}

int TEditor::TopRow() const {
  return static_cast<int>(Sci(SCI_GETFIRSTVISIBLELINE));
}

void TEditor::SetTopRow(int row) {
  Sci(SCI_SETFIRSTVISIBLELINE, std::max(0, row));
}

void TEditor::ScrollCaret() {
  Sci(SCI_SCROLLCARET);
}

QPoint TEditor::CaretPos() const {
  const long pos = Sci(SCI_GETCURRENTPOS);
  const int main = static_cast<int>(Sci(SCI_GETMAINSELECTION));
  const long virtualSpace = Sci(SCI_GETSELECTIONNCARETVIRTUALSPACE, main);
  long x = Sci(SCI_POINTXFROMPOSITION, 0, pos);
  // The position alone stops at the row end, so each virtual cell adds the width of one space.
  if (virtualSpace > 0) x += virtualSpace * SendScintilla(SCI_TEXTWIDTH, STYLE_DEFAULT, " ");
  const long y = Sci(SCI_POINTYFROMPOSITION, 0, pos);
  // Scintilla counts from the viewport, callers from the editor widget, whose top strip may hold
  // the ruler; PosToRowIndex subtracts the same offset.
  return QPoint(static_cast<int>(x), static_cast<int>(y)) + viewport()->pos();
}

bool TEditor::PosToRowIndex(const QPoint& point, int& row, int& index, bool split) const {
  const QPoint p = point - viewport()->pos();
  const int rows = LineCount();
  const long lastTop = Sci(SCI_POINTYFROMPOSITION, 0, LineStart(rows - 1));
  // Scintilla would give the nearest position for a point below the last row; here that is a miss,
  // and row and index stay as they were.
  if (p.y() >= lastTop + Sci(SCI_TEXTHEIGHT, 0)) return false;
  // With split the result is the gap nearest to the point, as for placing a caret; without it, the
  // character under the point.
  const long pos = split ? Sci(SCI_POSITIONFROMPOINT, p.x(), p.y())
                         : Sci(SCI_CHARPOSITIONFROMPOINT, p.x(), p.y());
  if (pos < 0) return false;
  RowIndexOf(pos, row, index);
  return true;
}

// ---- selection -----------------------------------------------------------------------------

namespace {

// Adds the units within the row to the row's start from the line index, so the text before the row
// is not counted. In "あ\nbc" the position before "c" is byte 5: row start 2 plus 1 unit gives
// offset 3.
long utf16Offset(const TEditor& e, long pos) {
  const long line = e.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, pos);
  return e.SendScintilla(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, line,
                         QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16) +
         e.SendScintilla(QsciScintillaBase::SCI_COUNTCODEUNITS,
                         e.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line), pos);
}

// The reverse of utf16Offset: in "あ\nbc" offset 3 falls in the second row, which starts at offset
// 2 and byte 4, so one unit further gives byte 5. Negative offsets give the start of the text.
long positionOfOffset(const TEditor& e, long offset) {
  const long length = e.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  if (offset <= 0) return 0;
  const long line = e.SendScintilla(QsciScintillaBase::SCI_LINEFROMINDEXPOSITION, offset,
                                    QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16);
  const long lineOffset = e.SendScintilla(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, line,
                                          QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16);
  const long start = e.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
  if (offset == lineOffset) return start;
  const long pos =
      e.SendScintilla(QsciScintillaBase::SCI_POSITIONRELATIVECODEUNITS, start, offset - lineOffset);
  // Scintilla answers 0 when the move leaves the text, so an offset past the end becomes the end
  // of the text.
  return pos <= 0 ? length : pos;
}

}  // namespace

int TEditor::SelStart() const {
  return static_cast<int>(utf16Offset(*this, Sci(SCI_GETSELECTIONSTART)));
}

// Collapses the selection to the new start, so a caller that sets both must call SetSelLength
// afterwards.
void TEditor::SetSelStart(int start) {
  Sci(SCI_SETEMPTYSELECTION, positionOfOffset(*this, start));
  Sci(SCI_CHOOSECARETX);
}

int TEditor::SelLength() const {
  return static_cast<int>(utf16Offset(*this, Sci(SCI_GETSELECTIONEND)) -
                          utf16Offset(*this, Sci(SCI_GETSELECTIONSTART)));
}

// Keeps the start of the selection and moves its end, leaving the caret at the end. A negative
// length counts as 0, and one past the end of the text is cut there.
void TEditor::SetSelLength(int length) {
  const long start = Sci(SCI_GETSELECTIONSTART);
  const long end = positionOfOffset(*this, utf16Offset(*this, start) + std::max(0, length));
  Sci(SCI_SETSEL, start, end);
}

QString TEditor::SelText() const {
  return selectedText();
}

void TEditor::SetSelText(const QString& text) {
  QString t = text;
  // The pairs go first; replacing a lone "\r" first would turn each "\r\n" into two line breaks.
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QByteArray bytes = t.toUtf8();
  SendScintilla(SCI_REPLACESEL, bytes.constData());
}

bool TEditor::Selected() const {
  return Sci(SCI_GETSELECTIONEMPTY) == 0;
}

// Drops the selection where the caret is, without moving the caret.
void TEditor::CleanSelection() {
  const long pos = Sci(SCI_GETCURRENTPOS);
  Sci(SCI_SETEMPTYSELECTION, pos);
}

TEditorSelectionMode TEditor::SelectionMode() const {
  // A box drawn with Alt reports smBox even when box mode itself is off.
  return boxMode_ || Sci(SCI_SELECTIONISRECTANGLE) ? smBox : smLine;
}

void TEditor::SetSelectionMode(TEditorSelectionMode mode) {
  const bool box = mode == smBox;
  const bool rectangle = Sci(SCI_SELECTIONISRECTANGLE) != 0;
  // Remembered for later mouse and keyboard selections; the branches below also reshape the
  // present selection to fit the mode.
  boxMode_ = box;
  if (!box && rectangle) {
    // Both ends are read before the selection is set, since setting it replaces them; the branch
    // below does the same.
    const long anchor = Sci(SCI_GETRECTANGULARSELECTIONANCHOR);
    const long caret = Sci(SCI_GETRECTANGULARSELECTIONCARET);
    Sci(SCI_SETSEL, anchor, caret);
  } else if (box && !rectangle && Selected()) {
    const long anchor = Sci(SCI_GETANCHOR);
    const long caret = Sci(SCI_GETCURRENTPOS);
    Sci(SCI_SETRECTANGULARSELECTIONANCHOR, anchor);
    Sci(SCI_SETRECTANGULARSELECTIONCARET, caret);
  }
}

void TEditor::PutStringToLine(const QString& text) {
  SetSelText(text);
}

void TEditor::SelectWordFromCaret() {
  // CaretPos is the top edge of the caret's row, so one pixel further down makes sure the point
  // falls inside that row.
  SelectWordAt(CaretPos() + QPoint(0, 1));
}

void TEditor::SelectWordFromPos(const QPoint& point) {
  SelectWordAt(point);
}

void TEditor::SelectWordAt(const QPoint& point) {
  int row = 0, index = 0;
  if (!PosToRowIndex(point, row, index, true)) return;
  const long pos = PositionOf(row, index);
  // The flag 1 limits the search to word characters, so on blanks or punctuation start and end
  // coincide and the selection is left alone.
  const long s = Sci(SCI_WORDSTARTPOSITION, pos, 1);
  const long e = Sci(SCI_WORDENDPOSITION, pos, 1);
  if (e > s) Sci(SCI_SETSEL, s, e);
}

// ---- events ------------------------------------------------------------------------------

void TEditor::RequestCodeAssist() {
  // Taken at the moment of the call, so text must be inserted first if the position is to lie
  // behind it.
  const QPoint p = CaretPos();
  SendMessage(Owner(), WM_CODEASSIST, p.x(), p.y());
}

// True means the key is to be swallowed. Shift is not excluded, so extending a selection stops at
// the row ends too.
bool TEditor::handleNextLineKey(QKeyEvent* e) {
  // Without NextLine the caret stops at the ends of a row instead of wrapping to the next.
  if (prop_.Caret.NextLine || prop_.Caret.FreeCaret) return false;
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
  const long pos = Sci(SCI_GETCURRENTPOS);
  const int row = Row();
  // On the last row there is no next row to wrap to, so the key takes the normal way; the same
  // holds for Left on the first row.
  if (e->key() == Qt::Key_Right && pos == LineEnd(row) && row + 1 < LineCount()) return true;
  if (e->key() == Qt::Key_Left && pos == LineStart(row) && row > 0) return true;
  return false;
}

void TEditor::keyPressEvent(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers();
  if (e->key() == Qt::Key_Space && (mods & Qt::ControlModifier)) {
    if (!ReadOnly()) RequestCodeAssist();
    e->accept();
    return;
  }
  if (e->text() == QLatin1String(".") && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
    if (!ReadOnly()) {
      // Inserted here and not by the base class, so that the assist request below already sees the
      // caret behind the period. A selection is replaced, as in normal typing.
      PutStringToLine(QStringLiteral("."));
      RequestCodeAssist();
    }
    e->accept();
    return;
  }
  if (handleNextLineKey(e)) {
    e->accept();
    return;
  }
  static const QList<int> navigation = {Qt::Key_Left,   Qt::Key_Right,   Qt::Key_Up,
                                        Qt::Key_Down,   Qt::Key_Home,    Qt::Key_End,
                                        Qt::Key_PageUp, Qt::Key_PageDown};
  if (boxMode_ && (mods & Qt::ShiftModifier) && !(mods & Qt::AltModifier) &&
      navigation.contains(e->key())) {
    // In box mode, extending the selection from the keyboard extends a box.
    QKeyEvent boxed(e->type(), e->key(), mods | Qt::AltModifier, e->text(), e->isAutoRepeat(),
                    static_cast<ushort>(e->count()));
    QsciScintilla::keyPressEvent(&boxed);
    // The base class judged the copy, so its verdict is carried back to the real event; otherwise
    // Qt could pass a handled key on to the parent.
    e->setAccepted(boxed.isAccepted());
    return;
  }
  QsciScintilla::keyPressEvent(e);
  if (e->key() == Qt::Key_F6) RequestCodeAssist();
}

void TEditor::mousePressEvent(QMouseEvent* e) {
  Qt::KeyboardModifiers mods = e->modifiers();
  if (e->button() == Qt::LeftButton) {
    if (!prop_.Caret.SelMove && Selected() && !(mods & Qt::ShiftModifier)) {
      // Without SelMove a press inside the selection starts a new selection, never a drag.
      const long pos =
          Sci(SCI_POSITIONFROMPOINTCLOSE, e->position().toPoint().x(), e->position().toPoint().y());
      // The end is exclusive, so a press just behind the last selected character does not count as
      // inside; a press away from any text gives -1 and fails the first test. With the selection
      // gone, the base class finds nothing to drag.
      if (pos >= Sci(SCI_GETSELECTIONSTART) && pos < Sci(SCI_GETSELECTIONEND)) CleanSelection();
    }
    if (boxMode_) mods |= Qt::AltModifier;
  }
  // The modifiers of the event cannot be changed in place here, so a copy with Alt added goes to
  // the base class.
  if (mods != e->modifiers()) {
    QMouseEvent copy(e->type(), e->position(), e->scenePosition(), e->globalPosition(), e->button(),
                     e->buttons(), mods);
    QsciScintilla::mousePressEvent(&copy);
    e->setAccepted(copy.isAccepted());
    return;
  }
  QsciScintilla::mousePressEvent(e);
}

void TEditor::mouseDoubleClickEvent(QMouseEvent* e) {
  // Runs first, so receivers of DblClick find the selection the double click has made.
  QsciScintilla::mouseDoubleClickEvent(e);
  if (e->button() == Qt::LeftButton) emit DblClick();
}

void TEditor::resizeEvent(QResizeEvent* e) {
  QsciScintilla::resizeEvent(e);
  ruler_->place();
}

void TEditor::contextMenuEvent(QContextMenuEvent* e) {
  // A menu set for the editor takes the place of QScintilla's own one.
  if (popupMenu_) {
    popupMenu_->exec(e->globalPos());
    e->accept();
    return;
  }
  QsciScintilla::contextMenuEvent(e);
}

void TEditor::marginClicked(int margin, int line) {
  if (margin != 0) return;
  // Selecting the row is the default action and gives way as soon as anyone listens to
  // MarginClick.
  if (isSignalConnected(QMetaMethod::fromSignal(&TEditor::MarginClick))) {
    emit MarginClick(line);
    return;
  }
  const long s = LineStart(line);
  // Reaches to the start of the next row, so the line break is selected too; the last row has none
  // and ends with the text.
  const long e = line + 1 < LineCount() ? LineStart(line + 1) : Sci(SCI_GETLENGTH);
  Sci(SCI_SETSEL, s, e);
}

// ---- row marks -----------------------------------------------------------------------------

void TEditor::SetRowMark(int row, TRowMark mark, bool on) {
  if (row < 0 || row >= LineCount()) return;
  const int marker = markerOf(mark);
  // Scintilla can hold the same marker several times on a row and deletes one copy at a time, so
  // adding a second copy would leave the row marked after switching the mark off once.
  const bool has = (Sci(SCI_MARKERGET, row) & (1L << marker)) != 0;
  if (on && !has) Sci(SCI_MARKERADD, row, marker);
  if (!on && has) Sci(SCI_MARKERDELETE, row, marker);
}

bool TEditor::RowMark(int row, TRowMark mark) const {
  // A row outside the text simply has no mark; SetRowMark likewise ignores such a row instead of
  // throwing as PositionOf does.
  if (row < 0 || row >= LineCount()) return false;
  return (Sci(SCI_MARKERGET, row) & (1L << markerOf(mark))) != 0;
}

void TEditor::ClearRowMarks(TRowMark mark) {
  Sci(SCI_MARKERDELETEALL, markerOf(mark));
}
