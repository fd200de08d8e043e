/*
 * Converts between Qt key combinations and 16-bit shortcut codes. Encoding finds the virtual-key
 * code of the key and adds the modifier bits; decoding takes the two apart again. Both directions
 * use the named-key table, but the shifted symbols and the keypad are known only to the encoding
 * side. A round trip can therefore change the key: Key_Exclam encodes as '1' and comes back as
 * Key_1.
 */
#include "admin/shortcutkeys.h"

#include <utility>

namespace shortcutkeys {
namespace {

// Keys with a virtual-key code of their own, other than letters, digits and function keys.
constexpr std::pair<int, int> kNamedKeys[] = {
    {Qt::Key_Backspace, 8},
    {Qt::Key_Tab, 9},
    {Qt::Key_Backtab, 9},
    {Qt::Key_Return, 13},
    {Qt::Key_Enter, 13},
    {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20},
    {Qt::Key_Escape, 27},
    {Qt::Key_Space, 32},
    {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34},
    {Qt::Key_End, 35},
    {Qt::Key_Home, 36},
    {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},
    {Qt::Key_Right, 39},
    {Qt::Key_Down, 40},
    {Qt::Key_Print, 44},
    {Qt::Key_Insert, 45},
    {Qt::Key_Delete, 46},
    {Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, 145},
    {Qt::Key_Semicolon, 186},
    {Qt::Key_Equal, 187},
    {Qt::Key_Comma, 188},
    {Qt::Key_Minus, 189},
    {Qt::Key_Period, 190},
    {Qt::Key_Slash, 191},
    {Qt::Key_QuoteLeft, 192},
    {Qt::Key_BracketLeft, 219},
    {Qt::Key_Backslash, 220},
    {Qt::Key_BracketRight, 221},
    {Qt::Key_Apostrophe, 222},
    // The shifted symbols of the punctuation keys.
    {Qt::Key_Colon, 186},
    {Qt::Key_Plus, 187},
    {Qt::Key_Less, 188},
    {Qt::Key_Underscore, 189},
    {Qt::Key_Greater, 190},
    {Qt::Key_Question, 191},
    {Qt::Key_AsciiTilde, 192},
};

// Only VirtualKey searches this table. QtKey finds the digits by range and 219 to 222 under their
// unshifted keys in kNamedKeys.
constexpr std::pair<int, int> kShiftedKeys[] = {
    {Qt::Key_BraceLeft, 219},
    {Qt::Key_Bar, 220},
    {Qt::Key_BraceRight, 221},
    {Qt::Key_QuoteDbl, 222},
    // The shifted digits.
    {Qt::Key_Exclam, '1'},
    {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},
};

// The keypad: digits 96 to 105, then * + (separator) - . /
int KeypadKey(int QtKey) {
  // Keypad 7 gives 96 + 7 = 103.
  if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) return 96 + (QtKey - Qt::Key_0);
  switch (QtKey) {
    case Qt::Key_Asterisk:
      return 106;
    case Qt::Key_Plus:
      return 107;
    case Qt::Key_Minus:
      return 109;
    case Qt::Key_Period:
    case Qt::Key_Comma:
      return 110;
    case Qt::Key_Slash:
      return 111;
    default:
      return 0;
  }
}

}  // namespace

int VirtualKey(int QtKey, bool Keypad) {
  if (Keypad) {
    // A result of 0 means the keypad has no separate code for the key, so Key_Enter or Key_Home
    // falls through to the general lookup below.
    if (const int code = KeypadKey(QtKey)) return code;
  }
  if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) return QtKey;  // 65 .. 90
  if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) return QtKey;  // 48 .. 57
  // Key_F5 gives 112 + 4 = 116.
  if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24) return 112 + (QtKey - Qt::Key_F1);
  for (const auto& [key, code] : kNamedKeys)
    if (key == QtKey) return code;
  for (const auto& [key, code] : kShiftedKeys)
    if (key == QtKey) return code;
  return 0;
}

// The order of kNamedKeys matters here, as the first match wins: 9 gives Key_Tab rather than
// Key_Backtab, and 13 gives Key_Return rather than Key_Enter.
Qt::Key QtKey(int VirtualKey) {
  if (VirtualKey >= 'A' && VirtualKey <= 'Z') return static_cast<Qt::Key>(VirtualKey);
  if (VirtualKey >= '0' && VirtualKey <= '9') return static_cast<Qt::Key>(VirtualKey);
  if (VirtualKey >= 112 && VirtualKey <= 135)
    return static_cast<Qt::Key>(Qt::Key_F1 + VirtualKey - 112);
  // The first entry of a code is its unshifted key.
  for (const auto& [key, code] : kNamedKeys)
    if (code == VirtualKey) return static_cast<Qt::Key>(key);
  return Qt::Key_unknown;
}

int ShortCutCode(const QKeyCombination& Key) {
  const int vk = VirtualKey(Key.key(), Key.keyboardModifiers().testFlag(Qt::KeypadModifier));
  // Without a key there is no shortcut, so modifiers alone must not produce a code.
  if (vk == 0) return 0;
  // Ctrl+Shift+A becomes 65 | 0x2000 | 0x4000 = 0x6041.
  int code = vk;
  const Qt::KeyboardModifiers mods = Key.keyboardModifiers();
  if (mods.testFlag(Qt::ShiftModifier)) code |= 0x2000;
  if (mods.testFlag(Qt::ControlModifier)) code |= 0x4000;
  if (mods.testFlag(Qt::AltModifier)) code |= 0x8000;
  return code;
}

QKeyCombination ShortCutOfCode(int Code) {
  const Qt::Key key = QtKey(Code & 0xFF);
  // The sign test is needed because a negative number can still have a valid low byte: -191 & 0xFF
  // is 65, the letter A. A code with modifiers only, such as 0x4000, has low byte 0 and is caught
  // by the unknown key.
  if (Code <= 0 || key == Qt::Key_unknown) return QKeyCombination(Qt::Key_unknown);
  // 0x4074 has low byte 116 and the Ctrl bit, so it becomes Ctrl+F5.
  Qt::KeyboardModifiers mods;
  if (Code & 0x2000) mods |= Qt::ShiftModifier;
  if (Code & 0x4000) mods |= Qt::ControlModifier;
  if (Code & 0x8000) mods |= Qt::AltModifier;
  return QKeyCombination(mods, key);
}

}  // namespace shortcutkeys
