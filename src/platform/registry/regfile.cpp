// The .reg text form of a key tree: "Windows Registry Editor Version 5.00", one [HIVE\path]
// section per key, "name"=data lines ("@" for the default value). Texts with control characters
// (line lists, for one) are written as hex(1) so that every string survives the round trip.
#include "platform/registry/regstore.h"

#include <QStringDecoder>
#include <QtEndian>

namespace registry_detail {
namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kHeader4 = QStringLiteral("REGEDIT4");

// Writes the low byte first whatever the host's byte order: "A" (U+0041) becomes 41 00. No
// terminator is added; callers append their own.
QByteArray utf16le(const QString& s) {
  QByteArray out;
  out.reserve(s.size() * 2);
  for (QChar c : s) {
    out.append(static_cast<char>(c.unicode() & 0xFF));
    out.append(static_cast<char>(c.unicode() >> 8));
  }
  return out;
}

// An odd last byte is dropped, so callers check the size themselves. The casts to unsigned char
// keep bytes from 0x80 up from sign-extending into the other half of the character.
QString fromUtf16le(const QByteArray& b) {
  QString out;
  out.reserve(b.size() / 2);
  for (qsizetype i = 0; i + 1 < b.size(); i += 2)
    out.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(b[i]) |
                                           (static_cast<unsigned char>(b[i + 1]) << 8))));
  return out;
}

bool plainText(const QString& s) {
  for (QChar c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  return true;
}

// Backslash and quote each get a backslash in front, which readQuoted takes off again: a\b is
// written as "a\\b".
QString quoted(const QString& s) {
  QString out = QStringLiteral("\"");
  for (QChar c : s) {
    if (c == u'\\' || c == u'"') out += u'\\';
    out += c;
  }
  return out + u'"';
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool readQuoted(const QString& s, qsizetype& pos, QString& out) {
  // After a backslash the next character is taken literally, whatever it is, so an escaped quote
  // does not end the text. Running out of input before a closing quote gives false.
  ++pos;
  while (pos < s.size()) {
    const QChar c = s[pos++];
    if (c == u'\\' && pos < s.size())
      out += s[pos++];
    else if (c == u'"')
      return true;
    else
      out += c;
  }
  return false;
}

void appendHex(QString& out, const QString& prefix, const QByteArray& bytes) {
  QString line = prefix;
  int onLine = 0;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    QString tok =
        QStringLiteral("%1").arg(static_cast<unsigned char>(bytes[i]), 2, 16, QLatin1Char('0'));
    if (i + 1 < bytes.size()) tok += u',';
    // A byte that would take the line past 78 characters moves to the next one, which holds 25
    // bytes after its indent. The onLine test puts at least one byte on a line even when a long
    // name has used up the width.
    if (onLine > 0 && line.size() + tok.size() > 78) {
      out += line + QStringLiteral("\\\n");
      line = QStringLiteral("  ");
      onLine = 0;
    }
    line += tok;
    ++onLine;
  }
  out += line + u'\n';
}

QString hexPrefix(const QString& name, std::uint32_t type) {
  // The kind is written in hex without padding, so REG_MULTI_SZ gives "=hex(7):", the form readHex
  // takes apart.
  return name + (type == REG_BINARY ? QStringLiteral("=hex:")
                                    : QStringLiteral("=hex(%1):").arg(type, 0, 16));
}

void appendValue(QString& out, const RegValue& v) {
  const QString name = v.name.isEmpty() ? QStringLiteral("@") : quoted(v.name);
  switch (v.type) {
    case REG_SZ:
      if (plainText(v.text)) {
        out += name + u'=' + quoted(v.text) + u'\n';
        return;
      }
      appendHex(out, hexPrefix(name, REG_SZ), utf16le(v.text) + QByteArray(2, '\0'));
      return;
    case REG_EXPAND_SZ:
      appendHex(out, hexPrefix(name, REG_EXPAND_SZ), utf16le(v.text) + QByteArray(2, '\0'));
      return;
    case REG_DWORD:
      // Padded to eight digits: 255 is written as dword:000000ff.
      out += name + QStringLiteral("=dword:%1\n").arg(v.dword, 8, 16, QLatin1Char('0'));
      return;
    case REG_MULTI_SZ: {
      QByteArray b;
      // Each line ends with a two-byte zero and the list with one more: "a", "b" becomes 61 00 00
      // 00 62 00 00 00 00 00.
      for (const QString& line : v.lines) b += utf16le(line) + QByteArray(2, '\0');
      b += QByteArray(2, '\0');
      appendHex(out, hexPrefix(name, REG_MULTI_SZ), b);
      return;
    }
    default:
      // Kinds without a text form keep their type number and raw bytes, so they come back
      // unchanged after a rewrite.
      appendHex(out, hexPrefix(name, v.type), v.bytes);
  }
}

void appendKey(QString& out, const RegKey& key, const QString& path, bool isRoot) {
  // The root gets a section only when it has values of its own. A sub-key gets one even without
  // values, since otherwise an empty key would be lost on the next read.
  if (!isRoot || !key.values.empty()) {
    out += u'[' + path + QStringLiteral("]\n");
    for (const RegValue& v : key.values) appendValue(out, v);
    out += u'\n';
  }
  for (const auto& [folded, child] : key.subkeys)
    appendKey(out, *child, path + u'\\' + child->name, false);
}

// hex or hex(n) data: the bytes, or false when the text is not a byte list.
bool readHex(const QString& data, std::uint32_t& type, QByteArray& bytes) {
  qsizetype pos = 3;  // after "hex"
  type = REG_BINARY;
  if (pos < data.size() && data[pos] == u'(') {
    const qsizetype close = data.indexOf(u')', pos);
    if (close < 0) return false;
    bool ok = false;
    type = data.mid(pos + 1, close - pos - 1).trimmed().toUInt(&ok, 16);
    if (!ok) return false;
    pos = close + 1;
  }
  if (pos >= data.size() || data[pos] != u':') return false;
  const QString list = data.mid(pos + 1).trimmed();
  // Nothing after the colon is a valid value of zero bytes.
  if (list.isEmpty()) return true;
  for (const QString& tok : list.split(u',')) {
    const QString t = tok.trimmed();
    bool ok = false;
    const uint b = t.toUInt(&ok, 16);
    // An empty item, as in "01,,02" or after a trailing comma, fails the number conversion and
    // rejects the whole list.
    if (!ok || t.size() > 2 || b > 0xFF) return false;
    bytes.append(static_cast<char>(b));
  }
  return true;
}

// Builds a typed value from hex data; false when the bytes do not fit the kind.
bool valueFromHex(std::uint32_t type, const QByteArray& bytes, RegValue& v) {
  v.type = type;
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      if (bytes.size() % 2) return false;
      QString s = fromUtf16le(bytes);
      const qsizetype nul = s.indexOf(QChar(u'\0'));
      // The text ends at the first zero character; data without a terminator is accepted whole.
      v.text = nul >= 0 ? s.left(nul) : s;
      return true;
    }
    case REG_DWORD:
      // The size test also keeps the four-byte read inside the buffer. The bytes 04 01 00 00 give
      // 0x104.
      if (bytes.size() != 4) return false;
      v.dword = qFromLittleEndian<quint32>(bytes.constData());
      return true;
    case REG_MULTI_SZ: {
      if (bytes.size() % 2) return false;
      QStringList parts = fromUtf16le(bytes).split(QChar(u'\0'));
      // "a\0b\0\0": the list ends at the first empty entry.
      const qsizetype end = parts.indexOf(QString());
      if (end >= 0) parts = parts.mid(0, end);
      v.lines = parts;
      return true;
    }
    default:
      v.bytes = bytes;
      return true;
  }
}

// An empty path yields the root itself; the walk stops with null at the first missing key and
// creates nothing.
RegKey* findPath(RegKey& root, const QStringList& path) {
  RegKey* k = &root;
  for (const QString& p : path) {
    k = k->child(p);
    if (!k) return nullptr;
  }
  return k;
}

}  // namespace

// Reads as much as it can: a line that makes no sense is recorded by its number, counted from 1,
// and skipped, while the entries around it are kept. The caller judges the result by the flags and
// badLines.
ParseResult parseRegText(const QByteArray& data, const QString& rootName) {
  ParseResult r;
  r.root = std::make_unique<RegKey>();
  r.root->name = rootName;

  QString text;
  if (data.startsWith("\xFF\xFE")) {
    text = fromUtf16le(data.mid(2));
    // The byte order mark takes two bytes, so an odd total means that half a character is left at
    // the end.
    if (data.size() % 2) r.badEncoding = true;
  } else {
    // Stateless makes a sequence cut off at the end of the data count as an error. Decoding
    // happens on the assignment to text, so hasError is asked only afterwards.
    QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    text = dec.decode(data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data);
    if (dec.hasError()) r.badEncoding = true;
  }

  const QStringList lines = text.split(u'\n');
  RegKey* cur = nullptr;
  bool sawHeader = false;
  bool sawContent = false;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i + 1);
    // Trimming also removes the carriage return of files with CRLF line ends.
    const QString t = lines[i].trimmed();
    if (t.isEmpty() || t.startsWith(u';')) continue;
    // Only the first line that is neither blank nor a comment is tested as a header. If it is
    // something else, badHeader is set and the line is still read as an entry.
    if (!sawHeader && !sawContent) {
      sawContent = true;
      if (t == kHeader || t == kHeader4) {
        sawHeader = true;
        continue;
      }
      r.badHeader = true;
    }
    if (t.startsWith(u'[')) {
      // Without a current key, the values below an unreadable or a deleting section are reported
      // as bad lines instead of landing in the section before it.
      cur = nullptr;
      if (!t.endsWith(u']')) {
        r.badLines << lineNo;
        continue;
      }
      QString inner = t.mid(1, t.size() - 2);
      const bool remove = inner.startsWith(u'-');
      if (remove) inner.remove(0, 1);
      QStringList path = inner.split(u'\\');
      // The first part must be this file's hive, in any case. An empty part, as from a doubled or
      // trailing backslash, also rejects the section.
      if (path.isEmpty() || foldName(path.first()) != foldName(rootName) ||
          path.contains(QString())) {
        r.badLines << lineNo;
        continue;
      }
      path.removeFirst();
      if (remove) {
        // "[-HIVE\a\b]" removes b and everything below it. A missing parent leaves nothing to do,
        // and a request to remove the root is ignored.
        if (!path.isEmpty()) {
          RegKey* parent = findPath(*r.root, path.mid(0, path.size() - 1));
          if (parent) parent->subkeys.erase(foldName(path.last()));
        }
        continue;
      }
      cur = r.root.get();
      for (const QString& p : path) cur = &cur->ensureChild(p);
      continue;
    }

    RegValue v;
    qsizetype pos = 0;
    if (t[0] == u'@') {
      pos = 1;
    } else if (t[0] == u'"') {
      if (!readQuoted(t, pos, v.name)) {
        r.badLines << lineNo;
        continue;
      }
    } else {
      r.badLines << lineNo;
      continue;
    }
    QString data = t.mid(pos).trimmed();
    if (!data.startsWith(u'=')) {
      r.badLines << lineNo;
      continue;
    }
    data = data.mid(1).trimmed();
    if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
      // Joined before the test for a current key, so that the continuation lines of a skipped
      // value are used up and not read as entries. lineNo still names the line where the value
      // began.
      while (data.endsWith(u'\\') && i + 1 < lines.size()) {
        data.chop(1);
        data += lines[++i].trimmed();
      }
    }
    if (!cur) {
      r.badLines << lineNo;
      continue;
    }

    // "name"=- deletes a value read earlier into this key.
    if (data == QLatin1String("-")) {
      cur->removeValue(v.name);
      continue;
    }
    bool ok = false;
    if (data.startsWith(u'"')) {
      qsizetype p = 0;
      v.type = REG_SZ;
      // Only white space may follow the closing quote; other text makes the line bad.
      ok = readQuoted(data, p, v.text) && data.mid(p).trimmed().isEmpty();
    } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
      const QString digits = data.mid(6).trimmed();
      v.type = REG_DWORD;
      v.dword = digits.toUInt(&ok, 16);
      ok = ok && !digits.isEmpty() && digits.size() <= 8;
    } else if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
      std::uint32_t type = REG_BINARY;
      QByteArray bytes;
      ok = readHex(data, type, bytes) && valueFromHex(type, bytes, v);
    }
    if (!ok) {
      r.badLines << lineNo;
      continue;
    }
    cur->setValue(v);
  }
  // True when the data held nothing but blank lines and comments; a header alone already counts as
  // content.
  r.empty = !sawContent;
  return r;
}

QByteArray serializeRegText(const RegKey& root, const QString& rootName) {
  // The result is UTF-8 without a byte order mark, which parseRegText assumes when it finds no
  // mark.
  QString out = kHeader + QStringLiteral("\n\n");
  appendKey(out, root, rootName, true);
  return out.toUtf8();
}

}  // namespace registry_detail
