#include "datatools/fimp_feed.h"

#include "platform/exceptions.h"

#include <cstring>

namespace restore {

namespace {

// Read at a time; a line longer than a few pieces (a large value in COPY data) is given in
// pieces as it comes, without being held whole.
constexpr qint64 kPiece = 256 * 1024;
constexpr qsizetype kLongestHeldLine = 4 * kPiece;

bool StartsWith(const char* Line, qsizetype Length, const char* Prefix) {
  const qsizetype n = qsizetype(std::strlen(Prefix));
  return Length >= n && std::memcmp(Line, Prefix, size_t(n)) == 0;
}

bool IsKey(const QByteArray& Key) {
  if (Key.isEmpty()) return false;
  for (const char c : Key)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

TScriptFeed::TScriptFeed(const QString& File, bool Restricted)
    : file_(File), restricted_(Restricted), headDone_(!Restricted) {}

QByteArray TScriptFeed::Next() {
  if (!file_.isOpen() && !file_.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("ファイルを読み込めません: ") + file_.fileName() +
                    QStringLiteral("\n") + file_.errorString());
  for (;;) {
    const QByteArray read = file_.read(kPiece);
    if (file_.error() != QFileDevice::NoError)
      throw Exception(QStringLiteral("ファイルを読み込めません: ") + file_.fileName() +
                      QStringLiteral("\n") + file_.errorString());
    if (read.isEmpty()) {
      // The end: a last line without a line end.
      QByteArray rest;
      rest.swap(carry_);
      Look(rest);
      return rest;
    }
    QByteArray piece = carry_ + read;
    carry_.clear();
    const qsizetype end = piece.lastIndexOf('\n');
    if (end < 0) {
      if (piece.size() < kLongestHeldLine) {
        carry_ = piece;
        continue;
      }
      // Part of a very long line: nothing in it is looked at.
      if (!midLine_) Look(piece);
      midLine_ = true;
      return piece;
    }
    carry_ = piece.mid(end + 1);
    piece.truncate(end + 1);
    Look(piece);
    return piece;
  }
}

void TScriptFeed::Look(QByteArray& Piece) {
  qsizetype pos = 0;
  if (midLine_) {
    const qsizetype lf = Piece.indexOf('\n');
    if (lf < 0) return;
    midLine_ = false;
    ++line_;
    pos = lf + 1;
  }
  char* data = Piece.data();
  while (pos < Piece.size()) {
    const qsizetype lf = Piece.indexOf('\n', pos);
    const qsizetype end = lf < 0 ? Piece.size() : lf;
    // Only comments and meta-commands are looked at (and, before the head is known, every line).
    if (!headDone_ || data[pos] == '-' || data[pos] == '\\') LookAtLine(data + pos, end - pos);
    if (lf < 0) {
      // A line without its end goes on in the next piece.
      midLine_ = true;
      return;
    }
    ++line_;
    pos = lf + 1;
  }
}

void TScriptFeed::LookAtLine(char* Line, qsizetype Length) {
  const qsizetype length = Length > 0 && Line[Length - 1] == '\r' ? Length - 1 : Length;
  const auto blankOut = [&] { std::memset(Line, ' ', size_t(length)); };
  if (!headDone_) {
    if (length == 0 || StartsWith(Line, length, "--")) return;
    headDone_ = true;
    if (StartsWith(Line, length, "\\restrict ")) {
      const QByteArray key = QByteArray(Line + 10, length - 10).trimmed();
      if (IsKey(key)) {
        key_ = key;
        blankOut();
        return;
      }
    }
  }
  if (!key_.isEmpty() && Line[0] == '\\') {
    const QByteArray line(Line, length);
    if (line == "\\unrestrict " + key_ || line == "\\restrict " + key_) blankOut();
    return;
  }
  if (StartsWith(Line, length, "-- Name: ") || StartsWith(Line, length, "-- Data for Name: ")) {
    if (std::optional<TRestoreItem> item = ItemOfComment(QString::fromUtf8(Line, length));
        item && item->Kind != QLatin1String("BLOB"))
      marks_.append({line_, std::move(*item)});
  }
}

}  // namespace restore
