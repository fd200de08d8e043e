#pragma once

// How large a field's value is, and its start, read without converting the whole value: a grid
// cell, an in-place editor or a copy asks about a value of hundreds of megabytes many times, and
// each full conversion would cost the value's size again in memory and time.

#include <QByteArray>
#include <QString>

class TField;

namespace fd {

// A value larger than this (bytes of the server's text) is long: grids show its start and its
// size instead of the value, and their in-place editor does not take it.
inline constexpr qint64 kLongValueBytes = 64 * 1024;
// The dialogs that show a whole value (the long text, the large object) take a value up to this
// size; of a larger one they show the first kShownValueBytes, and say so. An editor control takes
// about a minute and a gigabyte for every 200 MB of text.
inline constexpr qint64 kEditableValueBytes = 4 * 1024 * 1024;
inline constexpr qint64 kShownValueBytes = 1024 * 1024;

// Bytes of the server's text of the value the field holds in its data set's current record (the
// hex text of a bytea); 0 for NULL.
qint64 StoredLength(const TField* Field);
bool IsLongValue(const TField* Field);

// The first MaxChars characters of the field's AsString, converting no more than those.
QString TextPrefix(const TField* Field, int MaxChars);
// The first MaxBytes bytes of a bytea value (AsBytes), decoding no more than those.
QByteArray BytesPrefix(const TField* Field, int MaxBytes);
// The server's text of a bytea value as psql shows it: "\x" and two hex digits per byte.
QString ByteaHexText(const TField* Field);

// A size as the user reads it: "532 バイト", "64.0 KB", "200.0 MB", "1.5 GB".
QString SizeText(qint64 Bytes);

}  // namespace fd
