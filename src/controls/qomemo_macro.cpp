// Keyboard-macro recording and replay of the SQL editor.
#include "controls/qomemo.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScopeGuard>

// Qt's own entry for offering a key to the shortcuts of the focused window, as typing it does
// (QTest uses it the same way): a ShortcutOverride to the receiver, then the shortcut map. True
// when a shortcut took the key. It also makes the modifiers the application's keyboard state.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods, const QString& text,
                                               bool autorep, ushort count);

namespace {

// The application's keyboard state back to what it was: an offer of no key with those
// modifiers, to an object nothing listens to; no shortcut has the key 0.
void RestoreKeyboardModifiers(Qt::KeyboardModifiers Modifiers) {
  QObject nobody;
  qt_sendShortcutOverrideEvent(&nobody, 0, 0, Modifiers, QString(), false, 1);
}

}  // namespace

void TqoMemo::RecordMacro(const QEvent& e) {
  if (!MacroList || MacroList->Status() != msRecording) return;
  const QEvent::Type type = e.type();
  if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride || type == QEvent::InputMethod)
    MacroList->Add(e);
}

void TqoMemo::BeginRec() {
  if (!MacroList) return;
  if (MacroList->FStatus != msNone && MacroList->FStatus != msWaiting) return;
  MacroList->Clear();
  MacroList->FStatus = msRecording;
}

void TqoMemo::EndRec() {
  if (!MacroList || MacroList->FStatus != msRecording) return;
  MacroList->FStatus = msWaiting;
}

void TqoMemo::CancelRec() {
  if (!MacroList || MacroList->FStatus != msRecording) return;
  EndRec();
  MacroList->Clear();
  MacroList->FStatus = msNone;
}

void TqoMemo::CancelExec() {
  if (!MacroList || MacroList->FStatus != msRunning) return;
  MacroList->FStatus = msWaiting;
}

void TqoMemo::Execute() {
  TqoMacroList* list = MacroList;
  if (!list || list->FStatus != msWaiting || list->Count() == 0) return;
  const Qt::KeyboardModifiers before = QGuiApplication::keyboardModifiers();
  list->FStatus = msRunning;
  const auto done = qScopeGuard([&] {
    RestoreKeyboardModifiers(before);
    list->FStatus = msWaiting;
  });
  // A step may close the window that holds this editor; the replay then ends with it.
  QPointer<TqoMemo> self(this);
  for (int i = 0; i < list->Count(); ++i) {
    const TKeyMacroData step = *list->Items(i);
    self->ReplayStep(step);
    if (!self || list->FStatus != msRunning) break;
  }
}

void TqoMemo::ReplayStep(const TKeyMacroData& Step) {
  // Keys typed while a pop-up was open went to the pop-up; they go there again.
  QWidget* target = CodeAssist ? static_cast<QWidget*>(CodeAssist.data()) : this;
  if (Step.Msg == WM_IME_CHAR) {
    QInputMethodEvent commit;
    commit.setCommitString(Step.Text);
    QCoreApplication::sendEvent(target, &commit);
    return;
  }
  Qt::KeyboardModifiers mods;
  if (Step.Shift & 0x80) mods |= Qt::ShiftModifier;
  if (Step.Ctrl & 0x80) mods |= Qt::ControlModifier;
  if (Step.Alt & 0x80) mods |= Qt::AltModifier;
  if (Step.KeyData & (1 << 24)) mods |= Qt::KeypadModifier;
  const bool autoRepeat = (Step.KeyData & (1 << 30)) != 0;
  const auto count = static_cast<ushort>(Step.KeyData & 0xFFFF);
  // Offered to the shortcuts first, as a typed key is: a key recorded as a command of the
  // window runs that command again.
  if (QApplication::focusWidget() == target &&
      qt_sendShortcutOverrideEvent(target, 0, Step.CharCode, mods, Step.Text, autoRepeat, count))
    return;
  QKeyEvent press(QEvent::KeyPress, Step.CharCode, mods, Step.Text, autoRepeat, count);
  QCoreApplication::sendEvent(target, &press);
}
