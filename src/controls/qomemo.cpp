#include "controls/qomemo.h"

#include "platform/exceptions.h"
#include "platform/ui/busycursor.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Case mapping one character at a time, so the text keeps its length.
QString convertCase(const QString& text, bool upper) {
  QString out;
  out.reserve(text.size());
  for (int i = 0; i < text.size();) {
    char32_t c = text.at(i).unicode();
    int n = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
      n = 2;
    }
    const char32_t mapped = upper ? QChar::toUpper(c) : QChar::toLower(c);
    out.append(QString::fromUcs4(&mapped, 1));
    i += n;
  }
  return out;
}

}  // namespace

TqoMemo::TqoMemo(QWidget* parent) : TEditor(parent) {
  // Scrolling by the user (bar or wheel) closes the pop-up; scrolling that follows the caret
  // while the user types into the pop-up does not.
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this](int) { CloseCodeAssist(); });
  connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this](int) { CloseCodeAssist(); });
}

TqoMemo::~TqoMemo() {
  // A recording keeps what was typed so far; a replay stops after its current step.
  if (MacroList && MacroList->Status() == msRecording) EndRec();
  if (MacroList && MacroList->Status() == msRunning) CancelExec();
  // The pop-up belongs to the owner window; it must not outlive the editor it completes into.
  delete CodeAssist.data();
}

QString TqoMemo::GetCodeAssistToken() const {
  const int main = static_cast<int>(Sci(SCI_GETMAINSELECTION));
  if (Sci(SCI_GETSELECTIONNCARETVIRTUALSPACE, main) > 0) return {};
  return CodeAssistToken(LineText(Row()), CaretIndex() - 1);
}

void TqoMemo::CloseCodeAssist() {
  closeCodeAssist(true);
}

void TqoMemo::closeCodeAssist(bool takeFocus) {
  if (!CodeAssist) return;
  TqoCodeAssist* popup = CodeAssist.data();
  CASize.Width = popup->width();
  CASize.Height = popup->height();
  if (CASize.ColumnWidth.size() < 2) CASize.ColumnWidth.resize(2);
  CASize.ColumnWidth[0] = popup->columnWidth(0);
  CASize.ColumnWidth[1] = popup->columnWidth(1);
  // Disabled first, so that losing the focus while it goes does not close it a second time.
  popup->setEnabled(false);
  CodeAssist = nullptr;
  popup->hide();
  // Deleted once control returns to the event loop: the pop-up may be closing itself from
  // one of its own handlers.
  popup->deleteLater();
  if (takeFocus) setFocus();
}

void TqoMemo::MultiLineSelect(int SP, int EP) {
  CleanSelection();
  const int rows = LineCount();
  SP = std::clamp(SP, 0, rows - 1);
  EP = std::clamp(EP, SP, rows - 1);
  const long end = EP + 1 < rows ? LineStart(EP + 1) : Sci(SCI_GETLENGTH);
  Sci(SCI_SETSEL, LineStart(SP), end);
}

void TqoMemo::SetSelIndex(int StartRow, int SelIndex) {
  SetRowIndex(StartRow, SelIndex);
}

void TqoMemo::Jump(int Line) {
  setFocus();
  // Bring the rows ten below and ten above into view first; either may lie outside the text.
  try {
    SetSelIndex(Line + 9, 0);
    ScrollCaret();
  } catch (const Exception&) {
  }
  try {
    SetSelIndex(Line - 11, 0);
    ScrollCaret();
  } catch (const Exception&) {
  }
  SetSelIndex(Line - 1, 0);
}

void TqoMemo::SelUpperCase() {
  changeSelCase(true);
}

void TqoMemo::SelLowerCase() {
  changeSelCase(false);
}

void TqoMemo::changeSelCase(bool upper) {
  if (ReadOnly() || !Selected() || Lines().Count() < 1) return;
  const TBusyCursor wait;
  const bool rectangle = Sci(SCI_SELECTIONISRECTANGLE) != 0;
  const long anchor = Sci(rectangle ? SCI_GETRECTANGULARSELECTIONANCHOR : SCI_GETANCHOR);
  const long caret = Sci(rectangle ? SCI_GETRECTANGULARSELECTIONCARET : SCI_GETCURRENTPOS);
  const long anchorSpace = Sci(SCI_GETRECTANGULARSELECTIONANCHORVIRTUALSPACE);
  const long caretSpace = Sci(SCI_GETRECTANGULARSELECTIONCARETVIRTUALSPACE);

  struct Range {
    long start;
    long end;
  };
  QList<Range> ranges;
  const int count = static_cast<int>(Sci(SCI_GETSELECTIONS));
  for (int i = 0; i < count; ++i)
    ranges.append({Sci(SCI_GETSELECTIONNSTART, i), Sci(SCI_GETSELECTIONNEND, i)});
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.start > b.start; });

  // One undo step over every selected piece, so the change can be undone and makes the text
  // modified like any other edit.
  long delta = 0;  // change of byte length, for putting the selection back
  Sci(SCI_BEGINUNDOACTION);
  for (const Range& r : ranges) {
    if (r.end <= r.start) continue;
    const char* p =
        reinterpret_cast<const char*>(Sci(SCI_GETRANGEPOINTER, r.start, r.end - r.start));
    const QString text = QString::fromUtf8(p, r.end - r.start);
    const QByteArray converted = convertCase(text, upper).toUtf8();
    if (converted == QByteArray(p, r.end - r.start)) continue;
    Sci(SCI_SETTARGETRANGE, r.start, r.end);
    SendScintilla(SCI_REPLACETARGET, static_cast<uintptr_t>(converted.size()),
                  converted.constData());
    delta += converted.size() - (r.end - r.start);
  }
  Sci(SCI_ENDUNDOACTION);

  if (rectangle) {
    Sci(SCI_SETRECTANGULARSELECTIONANCHOR, anchor <= caret ? anchor : anchor + delta);
    Sci(SCI_SETRECTANGULARSELECTIONCARET, caret > anchor ? caret + delta : caret);
    Sci(SCI_SETRECTANGULARSELECTIONANCHORVIRTUALSPACE, anchorSpace);
    Sci(SCI_SETRECTANGULARSELECTIONCARETVIRTUALSPACE, caretSpace);
  } else if (anchor <= caret) {
    Sci(SCI_SETSEL, anchor, caret + delta);
  } else {
    Sci(SCI_SETSEL, anchor + delta, caret);
  }
  ScrollCaret();
  viewport()->update();
}

void TqoMemo::SelectWordAt(const QPoint& point) {
  int row = 0, c = 0;
  if (!PosToRowIndex(point, row, c, true)) return;
  if (Sci(SCI_GETLENGTH) == 0) return;
  int start = 0, length = 0;
  if (!SqlWordAt(LineText(row), c, start, length)) return;
  Sci(SCI_SETSEL, PositionOf(row, start), PositionOf(row, start + length));
}

bool TqoMemo::event(QEvent* e) {
  RecordMacro(*e);
  if (e->type() == WM_UNDO) {
    // Undo requests come as a message; WParam 1 asks for redo.
    if (!ReadOnly()) {
      if (static_cast<TMessageEvent*>(e)->WParam == 1)
        Redo();
      else
        Undo();
    }
    e->accept();
    return true;
  }
  return TEditor::event(e);
}

void TqoMemo::mousePressEvent(QMouseEvent* e) {
  CloseCodeAssist();
  TEditor::mousePressEvent(e);
}

void TqoMemo::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) CloseCodeAssist();
  TEditor::mouseReleaseEvent(e);
}

void TqoMemo::contextMenuEvent(QContextMenuEvent* e) {
  // The menu opens on the press here, before any button release reaches the editor.
  CloseCodeAssist();
  TEditor::contextMenuEvent(e);
}

void TqoMemo::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // The press before the double click has put the caret at this point already; taking the
  // point itself does not depend on that.
  SelectWordFromPos(e->position().toPoint() + viewport()->pos());
  emit DblClick();
}

void TqoMemo::wheelEvent(QWheelEvent* e) {
  // Each notch of a wheel scrolls one row further than usual; touch pads, which send many
  // small pixel steps, scroll as they are.
  const int delta = e->angleDelta().y();
  if (e->pixelDelta().isNull()) {
    if (delta < 0) SetTopRow(TopRow() + 1);
    if (delta > 0) SetTopRow(TopRow() - 1);
  }
  TEditor::wheelEvent(e);
}

void TqoMemo::focusOutEvent(QFocusEvent* e) {
  if (CodeAssist) {
    QWidget* next = QApplication::focusWidget();
    const bool toPopup = next && (next == CodeAssist || CodeAssist->isAncestorOf(next));
    // While the user picks from the pop-up the editor keeps its caret as it was drawn.
    if (toPopup) return;
    // The focus goes to another control: the pop-up closes, and the focus stays where the
    // user put it.
    closeCodeAssist(false);
  }
  TEditor::focusOutEvent(e);
}

void TqoMemo::resizeEvent(QResizeEvent* e) {
  CloseCodeAssist();
  TEditor::resizeEvent(e);
}
