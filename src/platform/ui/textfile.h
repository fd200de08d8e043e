#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text files in the encodings the program offers. The numbers are those of the `Encoding`
// option; any other number means the locale's encoding (UTF-8 here).
enum TTextEncoding {
  teSystem = 0,  // the locale's encoding, never with a byte-order mark
  teUTF7 = 1,    // never with a byte-order mark
  teUTF8 = 2,
  teUTF16LE = 3,
  teUTF16BE = 4,
};

TTextEncoding TextEncodingOf(int option);

// The encoding announced by a byte-order mark at the start of data (UTF-8, UTF-16LE, UTF-16BE),
// and the mark's length; without one, `fallback` and 0.
struct TByteOrderMark {
  TTextEncoding Encoding;
  int Length;
};
TByteOrderMark DetectByteOrderMark(const QByteArray& data, TTextEncoding fallback);

// Bytes to text: a byte-order mark wins over `encoding`. Throws Exception when the text cannot
// be converted at all (UTF-7 through iconv); undecodable bytes of the other encodings become
// U+FFFD.
QString DecodeText(const QByteArray& data, TTextEncoding encoding = teSystem);
// Text to bytes, with the encoding's byte-order mark when `withBom` and it has one.
QByteArray EncodeText(const QString& text, TTextEncoding encoding, bool withBom);

// Who may read a file the program writes. A private file (mode 0600) is for what the program
// keeps on its own of what the user typed or ran: statements, conditions, object definitions,
// which may hold passwords and personal data. Other files (a script saved where the user chose)
// get the modes the user's umask gives.
enum class TFileAccess { Usual, Private };

// Reads a whole file (see DecodeText); throws Exception when it cannot be read.
QString ReadTextFile(const QString& path, TTextEncoding encoding = teSystem);
// Writes a whole file atomically (a temporary file renamed over the old one); throws Exception
// when it cannot be written. The folder must exist. A private file has mode 0600 afterwards
// (where the file system has modes), also when the file it replaces was readable by others.
void WriteTextFile(const QString& path, const QString& text, TTextEncoding encoding, bool withBom,
                   TFileAccess access = TFileAccess::Usual);

// Takes group and others' access away from an existing file or folder; false when it cannot.
bool MakePrivate(const QString& path);
// Makes Folder with every missing parent, each folder it makes with mode 0700 (owner only). An
// existing folder keeps its modes unless Tighten, which takes group and others' access away
// from it (never from its parents) where the file system lets it. False when the folder cannot
// be made.
bool MakePrivateFolder(const QString& folder, bool tighten);

// Lines of a text: split at CR LF, LF or CR; a line break at the very end adds no empty line.
QStringList SplitLines(const QString& text);
// Each line followed by `lineBreak`.
QString JoinLines(const QStringList& lines, const QString& lineBreak = QStringLiteral("\n"));
