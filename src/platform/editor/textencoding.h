#pragma once

#include <QByteArray>
#include <QString>

// Text-file encodings as the `Encoding` option numbers them. Any other number means the system
// code page, which is the locale's encoding (UTF-8 here).
enum TTextEncoding : int {
  teSystem = 0,
  teUTF7 = 1,
  teUTF8 = 2,
  teUTF16LE = 3,
  teUTF16BE = 4,
};

// The encoding a byte-order mark at the start of `bytes` names, or -1 when there is none;
// `bomLength` receives the length of the mark.
int DetectByteOrderMark(const QByteArray& bytes, int* bomLength = nullptr);

// Decodes file bytes: a byte-order mark decides the encoding and is dropped; without one the
// bytes are read in `encoding`. Undecodable bytes become U+FFFD rather than being lost silently.
QString DecodeText(const QByteArray& bytes, int encoding);

// Encodes text for a file in `encoding`, with that encoding's byte-order mark first when
// `writeBOM` is set (the system code page has a mark only when it is UTF-8).
QByteArray EncodeText(const QString& text, int encoding, bool writeBOM);
