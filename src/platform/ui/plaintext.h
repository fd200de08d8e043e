#pragma once

// Text from a database or a file (names, comments, server messages, paths) shown where Qt would
// read markup in it. A label and a tool tip take a text whose first line holds something like
// an HTML tag as rich text and then load what its tags name: a table named
// <img src=/dev/zero> reads that device without end, a name of a FIFO blocks the program on
// it. Labels that show such text are set to plain text (QLabel::setTextFormat); a tool tip is
// given its text through PlainToolTip.

#include <QString>

// The tool tip that shows Text exactly as it is (its blanks and line breaks kept, long lines
// wrapped); an empty text gives no tool tip.
QString PlainToolTip(const QString& Text);
