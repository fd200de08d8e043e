#pragma once

// Keys as the settings dialogs speak of them: by the virtual-key codes of the Windows keyboard
// that the stored shortcut codes of user commands use (low byte the key, 0x2000 Shift, 0x4000
// Ctrl, 0x8000 Alt) and by which the shortcut page decides what may be assigned. The keys of
// the US layout stand for the punctuation codes; a shifted symbol is the key it is typed on
// ("!" is the key "1").

#include <QKeyCombination>
#include <QKeySequence>

namespace shortcutkeys {

// The virtual-key code of a Qt key; Keypad marks a key of the numeric keypad. 0 for a key the
// Windows keyboard has no code for, and for the modifier keys themselves.
int VirtualKey(int QtKey, bool Keypad = false);

// The Qt key of a virtual-key code (the unshifted one); Qt::Key_unknown for a code without one
// and for the keypad codes.
Qt::Key QtKey(int VirtualKey);

// The 16-bit code of a shortcut; 0 for none and for a key without a virtual-key code.
int ShortCutCode(const QKeyCombination& Key);
// The shortcut of a code; none (Qt::Key_unknown) for 0 and for a code without a key here.
QKeyCombination ShortCutOfCode(int Code);

}  // namespace shortcutkeys
