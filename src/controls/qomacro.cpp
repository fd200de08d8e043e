#include "controls/qomacro.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace {

TqoMacroList sharedMacroList;

}  // namespace

TqoMacroList* const MacroList = &sharedMacroList;

TqoMacroList::~TqoMacroList() {
  Clear();
}

void TqoMacroList::Clear() {
  FList.clear();
  FOffered.Set = false;
}

PKeyMacroData TqoMacroList::Append(unsigned Msg) {
  FList.push_back(std::make_unique<TKeyMacroData>());
  PKeyMacroData step = FList.back().get();
  step->Msg = Msg;
  return step;
}

PKeyMacroData TqoMacroList::Add(const QEvent& Message) {
  if (Message.type() == QEvent::InputMethod) {
    const auto& e = static_cast<const QInputMethodEvent&>(Message);
    if (e.commitString().isEmpty()) return nullptr;
    PKeyMacroData step = Append(WM_IME_CHAR);
    step->Text = e.commitString();
    return step;
  }
  if (Message.type() != QEvent::KeyPress && Message.type() != QEvent::ShortcutOverride)
    return nullptr;
  const auto& e = static_cast<const QKeyEvent&>(Message);
  const Qt::KeyboardModifiers mods = e.modifiers();
  if (Message.type() == QEvent::KeyPress) {
    // A key offered as a shortcut first is on the list already; the offer and its key press
    // carry the same time stamp.
    const bool offered = FOffered.Set && FOffered.Timestamp == e.timestamp() &&
                         FOffered.Key == e.key() && FOffered.Modifiers == int(mods) &&
                         FOffered.Text == e.text();
    FOffered.Set = false;
    if (offered) return nullptr;
  } else {
    // Keys that end up as shortcuts of a window never arrive as key presses; they are recorded
    // here, so a replay runs those commands too.
    FOffered = {true, e.timestamp(), e.key(), int(mods), e.text()};
  }
  PKeyMacroData step = Append(CN_KEYDOWN);
  step->CharCode = e.key();
  step->Text = e.text();
  step->KeyData = (e.count() & 0xFFFF) | (mods & Qt::KeypadModifier ? 1 << 24 : 0) |
                  (e.isAutoRepeat() ? 1 << 30 : 0);
  step->Shift = mods & Qt::ShiftModifier ? 0x80 : 0;
  step->Ctrl = mods & Qt::ControlModifier ? 0x80 : 0;
  step->Alt = mods & Qt::AltModifier ? 0x80 : 0;
  return step;
}
