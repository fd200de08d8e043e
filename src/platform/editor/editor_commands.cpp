// Editing commands of the editor: comment toggling, line count, search and indentation.
#include "platform/editor/editor.h"

#include <algorithm>

namespace {

const QByteArray kCommentMarker("--");

// Number of leading blanks, tabs and other control characters.
int leadingBlanks(const QString& s, int from = 0) {
  int i = from;
  while (i < s.size() && s.at(i).unicode() <= 0x20) ++i;
  return i - from;
}

bool beginsWithMarker(const QString& s, int from) {
  return QStringView(s).mid(from + leadingBlanks(s, from)).startsWith(QLatin1String("--"));
}

}  // namespace

void TEditor::selectedRows(int& first, int& last) const {
  if (!Selected()) {
    first = last = Row();
    return;
  }
  const long start = Sci(SCI_GETSELECTIONSTART);
  const long end = Sci(SCI_GETSELECTIONEND);
  first = static_cast<int>(Sci(SCI_LINEFROMPOSITION, start));
  last = static_cast<int>(Sci(SCI_LINEFROMPOSITION, end));
  // A selection that ends at the very start of a row does not take that row.
  if (last > first && end == LineStart(last)) --last;
}

void TEditor::SelCommentOut() {
  if (Sci(SCI_SELECTIONISRECTANGLE)) {
    commentOutBox();
    return;
  }
  int first = 0, last = 0;
  selectedRows(first, last);
  bool commented = true;
  for (int row = first; row <= last && commented; ++row)
    commented = beginsWithMarker(LineText(row), 0);

  // One undo step; rows are changed in place so that row marks and heading colours stay, and
  // Scintilla carries the selection along with the inserted or removed markers.
  Sci(SCI_BEGINUNDOACTION);
  for (int row = last; row >= first; --row) {
    if (commented) {
      const long pos = PositionOf(row, leadingBlanks(LineText(row)));
      Sci(SCI_DELETERANGE, pos, kCommentMarker.size());
    } else {
      InsertAt(LineStart(row), kCommentMarker);
    }
  }
  Sci(SCI_ENDUNDOACTION);
}

void TEditor::commentOutBox() {
  struct Cut {
    int row;
    int index;
  };
  QList<Cut> cuts;
  const int count = static_cast<int>(Sci(SCI_GETSELECTIONS));
  for (int i = 0; i < count; ++i) {
    long pos = Sci(SCI_GETSELECTIONNANCHOR, i);
    long space = Sci(SCI_GETSELECTIONNANCHORVIRTUALSPACE, i);
    const long caret = Sci(SCI_GETSELECTIONNCARET, i);
    const long caretSpace = Sci(SCI_GETSELECTIONNCARETVIRTUALSPACE, i);
    if (caret < pos || (caret == pos && caretSpace < space)) {
      pos = caret;
      space = caretSpace;
    }
    // The box's left column lies beyond the end of this row: the row is too short.
    if (space > 0) continue;
    int row = 0, index = 0;
    RowIndexOf(pos, row, index);
    cuts.append({row, index});
  }
  if (cuts.isEmpty()) return;
  // Rows too short for the box take no part in deciding: otherwise one short row would keep a
  // commented box from ever being uncommented.
  bool commented = true;
  for (const Cut& c : cuts) commented = commented && beginsWithMarker(LineText(c.row), c.index);
  std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.row > b.row; });

  Sci(SCI_BEGINUNDOACTION);
  for (const Cut& c : cuts) {
    if (commented) {
      const QString text = LineText(c.row);
      const long pos = PositionOf(c.row, c.index + leadingBlanks(text, c.index));
      Sci(SCI_DELETERANGE, pos, kCommentMarker.size());
    } else {
      InsertAt(PositionOf(c.row, c.index), kCommentMarker);
    }
  }
  Sci(SCI_ENDUNDOACTION);
}

int TEditor::GetLineNumberCount() const {
  // The editor always shows at least one line, and after a final line break the empty line
  // behind it: exactly the lines a jump may go to.
  return LineCount();
}

bool TEditor::FindNext(const QString& text, const TEditorSearchOptions& options) {
  return find(text, options, true);
}

bool TEditor::FindPrev(const QString& text, const TEditorSearchOptions& options) {
  return find(text, options, false);
}

bool TEditor::find(const QString& text, const TEditorSearchOptions& options, bool forward) {
  if (text.isEmpty()) return false;
  const QByteArray bytes = text.toUtf8();
  const long length = Sci(SCI_GETLENGTH);
  const long from = Sci(forward ? SCI_GETSELECTIONEND : SCI_GETSELECTIONSTART);
  Sci(SCI_SETSEARCHFLAGS, options.MatchCase ? SCFIND_MATCHCASE : 0);
  Sci(SCI_SETTARGETRANGE, from, forward ? length : 0);
  if (SendScintilla(SCI_SEARCHINTARGET, static_cast<uintptr_t>(bytes.size()), bytes.constData()) <
      0)
    return false;
  const long start = Sci(SCI_GETTARGETSTART);
  const long end = Sci(SCI_GETTARGETEND);
  for (int indicator : {20, 21}) {
    Sci(SCI_SETINDICATORCURRENT, indicator);
    Sci(SCI_INDICATORCLEARRANGE, 0, length);
    Sci(SCI_INDICATORFILLRANGE, start, end - start);
  }
  Sci(SCI_SETSEL, start, end);
  return true;
}

int TEditor::ReplaceAll(const QString& text, const QString& replacement,
                        const TEditorSearchOptions& options) {
  if (text.isEmpty()) return 0;
  const QByteArray bytes = text.toUtf8();
  QString r = replacement;
  r.replace(QLatin1String("\r\n"), QLatin1String("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QByteArray with = r.toUtf8();
  Sci(SCI_SETSEARCHFLAGS, options.MatchCase ? SCFIND_MATCHCASE : 0);
  int count = 0;
  long from = 0;
  Sci(SCI_BEGINUNDOACTION);
  for (;;) {
    Sci(SCI_SETTARGETRANGE, from, Sci(SCI_GETLENGTH));
    if (SendScintilla(SCI_SEARCHINTARGET, static_cast<uintptr_t>(bytes.size()), bytes.constData()) <
        0)
      break;
    SendScintilla(SCI_REPLACETARGET, static_cast<uintptr_t>(with.size()), with.constData());
    from = Sci(SCI_GETTARGETEND);
    ++count;
  }
  Sci(SCI_ENDUNDOACTION);
  if (count > 0) {
    Sci(SCI_SETEMPTYSELECTION, from);
    ScrollCaret();
  }
  return count;
}

void TEditor::SelIndent() {
  int first = 0, last = 0;
  selectedRows(first, last);
  Sci(SCI_BEGINUNDOACTION);
  for (int row = first; row <= last; ++row) indent(row);
  Sci(SCI_ENDUNDOACTION);
}

void TEditor::SelUnIndent() {
  int first = 0, last = 0;
  selectedRows(first, last);
  Sci(SCI_BEGINUNDOACTION);
  for (int row = first; row <= last; ++row) unindent(row);
  Sci(SCI_ENDUNDOACTION);
}
