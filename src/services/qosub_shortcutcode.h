#pragma once

#include <QKeySequence>

// The numeric shortcut codes that files of the system store (user commands): the key's virtual
// key code of the Windows keyboard plus 0x2000 for Shift, 0x4000 for Ctrl and 0x8000 for Alt;
// 0 for none.

// The shortcut of a code; none for 0 and for a key code without a key here.
QKeySequence ShortCutFromCode(int Code);
