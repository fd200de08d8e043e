// The stored shortcut codes of user commands: Windows virtual-key code in the low byte, 0x2000
// Shift, 0x4000 Ctrl, 0x8000 Alt.
#include "admin/shortcutkeys.h"

#include <gtest/gtest.h>

namespace {

using namespace shortcutkeys;

TEST(ShortcutCodes, KeysAndCodesGoBothWays) {
  struct TCase {
    QKeyCombination key;
    int code;
  };
  const TCase cases[] = {
      {QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_F5), 24692},
      {QKeyCombination(Qt::ALT, Qt::Key_Delete), 0x8000 | 46},
      {QKeyCombination(Qt::CTRL, Qt::Key_Minus), 0x4000 | 189},
      {QKeyCombination(Qt::NoModifier, Qt::Key_BracketRight), 221},
      {QKeyCombination(Qt::CTRL, Qt::Key_Z), 0x4000 | 'Z'},
      {QKeyCombination(Qt::SHIFT, Qt::Key_0), 0x2000 | '0'},
      {QKeyCombination(Qt::NoModifier, Qt::Key_F24), 135},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ShortCutCode(c.key), c.code) << c.code;
    EXPECT_EQ(ShortCutOfCode(c.code), c.key) << c.code;
  }
}

TEST(ShortcutCodes, SymbolsCountAsTheirKeysAndUnknownsAsNone) {
  // A shifted symbol is the key it is typed on; the keypad has codes of its own.
  EXPECT_EQ(ShortCutCode(QKeyCombination(Qt::SHIFT, Qt::Key_Exclam)), 0x2000 | '1');
  EXPECT_EQ(ShortCutCode(QKeyCombination(Qt::SHIFT, Qt::Key_Question)), 0x2000 | 191);
  EXPECT_EQ(ShortCutCode(QKeyCombination(Qt::KeypadModifier, Qt::Key_5)), 101);
  EXPECT_EQ(ShortCutCode(QKeyCombination(Qt::CTRL, Qt::Key_Shift)), 0);
  EXPECT_EQ(ShortCutCode(QKeyCombination(Qt::NoModifier, Qt::Key_unknown)), 0);
  for (const int code : {0, 7, 0x4000, 0x2000 | 101})
    EXPECT_EQ(ShortCutOfCode(code).key(), Qt::Key_unknown) << code;
}

}  // namespace
