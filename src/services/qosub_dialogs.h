#pragma once

#include "platform/ui/messagebox.h"

#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QVariantList>

class QFontMetrics;

// The message dialogs every window uses for its messages, questions and caught errors. All carry
// the application title as caption and are modal; flags and results are the MB_* and ID* numbers
// of platform/ui/messagebox.h.

// Check boxes under a message or an input: each entry is the caption of one box and the address
// of the caller's Boolean that gives the box's first state and receives its last.
using TCheckList = QList<QPair<QString, bool*>>;

// Shows Text with the buttons and icon of Flags and returns the result of the button chosen.
// The database driver's prefix is removed from the text first, and a server error without a
// message is shown as "ERROR: SQL構文エラー".
int ShowMessageBox(const QString& Text, int Flags);

// ShowMessageBox of Fmt formatted with Args: "%s", "%d", "%u", "%x", "%f", "%e", "%g", "%n" and
// "%%", each with an optional argument index ("%1:s"), "-" for left alignment, a width and a
// precision. A directive that does not fit its argument raises an Exception.
int ShowMessageFmt(const QString& Fmt, const QVariantList& Args, int Flags);

// The formatting of ShowMessageFmt on its own.
QString FormatMessageText(const QString& Fmt, const QVariantList& Args);

// ShowMessageBox with a check box under the text for each entry of Checks. The Booleans receive
// the boxes' final states whatever ended the dialog. Returns IDOK .. IDNO, or 8 when the dialog
// was closed without one of them.
int ShowCheckMessageBox(const QString& Text, int Flags, const TCheckList& Checks);

// Asks for one value (digits only, at most 9, when Numeric; else at most 255 characters) with a
// check box per entry of Checks. OK stores the text in Value and the boxes' states in the
// Booleans and gives true; anything else leaves them untouched and gives false.
bool InputBoxCheck(const QString& Caption, const QString& Prompt, QString& Value, bool Numeric,
                   const TCheckList& Checks);

// The average width of the letters "A" to "Z" and "a" to "z" (integer division by 52) and the
// text height of a font: the dialog-unit base of the input box.
QSize GetAveCharSize(const QFontMetrics& Canvas);
