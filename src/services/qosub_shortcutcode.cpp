/*
 * Turns one stored number into a Qt key sequence. The number is split into modifier bits and a low
 * byte; the byte goes through KeyOfCode, which may add the keypad modifier to those already
 * collected, and the two results are joined at the end. A code that yields no key gives an empty
 * sequence, whatever modifiers it carries.
 */
#include "services/qosub_shortcutcode.h"

namespace {

constexpr int kShift = 0x2000;
constexpr int kCtrl = 0x4000;
constexpr int kAlt = 0x8000;

// The key of a virtual key code; Qt::Key_unknown for none. Keypad keys set the keypad modifier.
Qt::Key KeyOfCode(int code, Qt::KeyboardModifiers& modifiers) {
  // Digits, letters and function keys run in the same order in both numberings, so an offset is
  // enough: 0x53 - 0x41 = 18, and Key_A + 18 is Key_S. The last function key, 0x87, is 23 past F1,
  // thus F24.
  if (code >= 0x30 && code <= 0x39) return Qt::Key(Qt::Key_0 + (code - 0x30));
  if (code >= 0x41 && code <= 0x5A) return Qt::Key(Qt::Key_A + (code - 0x41));
  if (code >= 0x70 && code <= 0x87) return Qt::Key(Qt::Key_F1 + (code - 0x70));
  if (code >= 0x60 && code <= 0x69) {
    modifiers |= Qt::KeypadModifier;
    return Qt::Key(Qt::Key_0 + (code - 0x60));
  }
  switch (code) {
    case 0x08:
      return Qt::Key_Backspace;
    case 0x09:
      return Qt::Key_Tab;
    case 0x0D:
      return Qt::Key_Return;
    case 0x13:
      return Qt::Key_Pause;
    case 0x1B:
      return Qt::Key_Escape;
    case 0x20:
      return Qt::Key_Space;
    case 0x21:
      return Qt::Key_PageUp;
    case 0x22:
      return Qt::Key_PageDown;
    case 0x23:
      return Qt::Key_End;
    case 0x24:
      return Qt::Key_Home;
    case 0x25:
      return Qt::Key_Left;
    case 0x26:
      return Qt::Key_Up;
    case 0x27:
      return Qt::Key_Right;
    case 0x28:
      return Qt::Key_Down;
    case 0x2D:
      return Qt::Key_Insert;
    case 0x2E:
      return Qt::Key_Delete;
    case 0x6A:
      modifiers |= Qt::KeypadModifier;
      return Qt::Key_Asterisk;
    case 0x6B:
      modifiers |= Qt::KeypadModifier;
      return Qt::Key_Plus;
    // The same Qt key as 0xBD below; only the keypad modifier tells the two apart.
    case 0x6D:
      modifiers |= Qt::KeypadModifier;
      return Qt::Key_Minus;
    case 0x6E:
      modifiers |= Qt::KeypadModifier;
      return Qt::Key_Period;
    case 0x6F:
      modifiers |= Qt::KeypadModifier;
      return Qt::Key_Slash;
    case 0xBA:
      return Qt::Key_Semicolon;
    case 0xBB:
      return Qt::Key_Equal;
    case 0xBC:
      return Qt::Key_Comma;
    case 0xBD:
      return Qt::Key_Minus;
    case 0xBE:
      return Qt::Key_Period;
    case 0xBF:
      return Qt::Key_Slash;
    case 0xC0:
      return Qt::Key_QuoteLeft;
    case 0xDB:
      return Qt::Key_BracketLeft;
    case 0xDC:
      return Qt::Key_Backslash;
    case 0xDD:
      return Qt::Key_BracketRight;
    case 0xDE:
      return Qt::Key_Apostrophe;
    default:
      return Qt::Key_unknown;
  }
}

}  // namespace

QKeySequence ShortCutFromCode(int Code) {
  // Negative numbers must stop here: in -1 all three modifier bits are set.
  if (Code <= 0 || Code > 0xFFFF) return QKeySequence();
  Qt::KeyboardModifiers modifiers;
  if (Code & kShift) modifiers |= Qt::ShiftModifier;
  if (Code & kCtrl) modifiers |= Qt::ControlModifier;
  if (Code & kAlt) modifiers |= Qt::AltModifier;
  // 0x4053 leaves 0x53 here with Ctrl already set, which gives Ctrl+S.
  const Qt::Key key = KeyOfCode(Code & 0xFF, modifiers);
  // Modifiers alone, such as 0x2000, end here because their low byte is 0.
  if (key == Qt::Key_unknown) return QKeySequence();
  return QKeySequence(QKeyCombination(modifiers, key));
}
