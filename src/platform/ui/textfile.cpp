/*
 * Turns file bytes into text and back, and prepares owner-only files and folders. Reading takes
 * the whole file, lets a byte order mark override the requested encoding, then decodes with Qt, or
 * with iconv for UTF-7. Writing encodes the whole text first and hands the bytes to
 * WriteWholeFile. Failed opens, reads and iconv conversions throw, while the permission helpers
 * report failure as false.
 */
#include "platform/ui/textfile.h"

#include "platform/exceptions.h"
#include "platform/ui/filewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <iconv.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace {

// UTF-7 has no converter in Qt; glibc's iconv has one.
QByteArray iconvConvert(const QByteArray& in, const char* to, const char* from) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw Exception(QStringLiteral("文字コード %1 から %2 への変換は使えません。")
                        .arg(QLatin1String(from), QLatin1String(to)));
  // Closes the descriptor on every way out, the throws below included.
  std::unique_ptr<void, int (*)(iconv_t)> guard(cd, &::iconv_close);
  QByteArray out(in.size() * 4 + 16, Qt::Uninitialized);
  char* src = const_cast<char*>(in.constData());
  size_t srcLeft = static_cast<size_t>(in.size());
  size_t done = 0;
  // Converts the input, then (no input) flushes a pending shift state such as an open UTF-7
  // base64 run; a full output buffer grows and the call repeats.
  for (bool flushing = false;;) {
    // Worked out anew in each round, because growing the buffer may move it; done counts the bytes
    // already written.
    char* dst = out.data() + done;
    size_t dstLeft = static_cast<size_t>(out.size()) - done;
    const size_t rc = flushing ? ::iconv(cd, nullptr, nullptr, &dst, &dstLeft)
                               : ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // Saved at once, before another call can change errno.
    const int err = errno;
    done = static_cast<size_t>(dst - out.data());
    if (rc == static_cast<size_t>(-1)) {
      // E2BIG means only that the output is full: iconv has advanced src and srcLeft, so the next
      // round continues where this one stopped. Other errors, such as an invalid or cut-off
      // sequence, end the conversion.
      if (err != E2BIG)
        throw Exception(
            QStringLiteral("文字コード %1 のテキストを変換できません。").arg(QLatin1String(from)));
      out.resize(out.size() * 2);
      continue;
    }
    if (flushing) break;
    flushing = true;
  }
  out.resize(static_cast<qsizetype>(done));
  return out;
}

QStringConverter::Encoding qtEncoding(TTextEncoding e) {
  switch (e) {
    case teUTF16LE:
      return QStringConverter::Utf16LE;
    case teUTF16BE:
      return QStringConverter::Utf16BE;
    case teUTF8:
      return QStringConverter::Utf8;
    // UTF-7 would also land here, so DecodeText and EncodeText branch off to iconv before they
    // call this.
    default:
      return QStringConverter::System;
  }
}

}  // namespace

// Accepts a plain number, such as a stored option; a value that names none of the listed encodings
// becomes teSystem.
TTextEncoding TextEncodingOf(int option) {
  switch (option) {
    case teUTF7:
    case teUTF8:
    case teUTF16LE:
    case teUTF16BE:
      return static_cast<TTextEncoding>(option);
    default:
      return teSystem;
  }
}

TByteOrderMark DetectByteOrderMark(const QByteArray& data, TTextEncoding fallback) {
  if (data.startsWith("\xEF\xBB\xBF")) return {teUTF8, 3};
  if (data.startsWith("\xFF\xFE")) return {teUTF16LE, 2};
  if (data.startsWith("\xFE\xFF")) return {teUTF16BE, 2};
  return {fallback, 0};
}

// The mark wins over the argument: data starting with EF BB BF is read as UTF-8 from byte 3 even
// when teUTF16LE was asked for.
QString DecodeText(const QByteArray& data, TTextEncoding encoding) {
  const TByteOrderMark bom = DetectByteOrderMark(data, encoding);
  const QByteArray body = data.mid(bom.Length);
  if (bom.Encoding == teUTF7) return QString::fromUtf8(iconvConvert(body, "UTF-8", "UTF-7"));
  QStringDecoder dec(qtEncoding(bom.Encoding), QStringConverter::Flag::Stateless);
  return dec.decode(body);
}

// withBom has no effect for UTF-7 and the system encoding.
QByteArray EncodeText(const QString& text, TTextEncoding encoding, bool withBom) {
  if (encoding == teUTF7) return iconvConvert(text.toUtf8(), "UTF-7", "UTF-8");
  QStringEncoder enc(qtEncoding(encoding), withBom && encoding != teSystem
                                               ? QStringConverter::Flag::WriteBom
                                               : QStringConverter::Flag::Default);
  return enc.encode(text);
}

QString ReadTextFile(const QString& path, TTextEncoding encoding) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw Exception(
        QStringLiteral("ファイル %1 を読み込めません（%2）。").arg(path, f.errorString()));
  const QByteArray data = f.readAll();
  // readAll returns whatever it got before an error, so only this check tells a broken read from a
  // short or empty file.
  if (f.error() != QFileDevice::NoError)
    throw Exception(
        QStringLiteral("ファイル %1 を読み込めません（%2）。").arg(path, f.errorString()));
  return DecodeText(data, encoding);
}

void WriteTextFile(const QString& path, const QString& text, TTextEncoding encoding, bool withBom,
                   TFileAccess access) {
  // The text is encoded before the call, so a failing conversion throws before WriteWholeFile
  // starts.
  WriteWholeFile(path, EncodeText(text, encoding, withBom), access);
}

bool MakePrivate(const QString& path) {
  const QByteArray local = QFile::encodeName(path);
  struct stat st {};
  if (::stat(local.constData(), &st) != 0) return false;
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) == 0) return true;
  // Keeps the owner's bits and clears the rest: 0644 becomes 0600, 0755 becomes 0700.
  return ::chmod(local.constData(), st.st_mode & S_IRWXU) == 0;
}

bool MakePrivateFolder(const QString& folder, bool tighten) {
  const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  if (QFileInfo(target).isDir()) {
    if (tighten) MakePrivate(target);
    return true;
  }
  // The missing levels, made from the outermost in, each owner-only from its first moment.
  QStringList missing;
  // Climbs to the nearest existing level: with /a present and /a/b/c wanted, missing becomes /a/b,
  // /a/b/c. The root is its own parent, which ends the climb.
  for (QString level = target; !QFileInfo::exists(level);) {
    missing.prepend(level);
    const QString parent = QFileInfo(level).path();
    if (parent == level) break;
    level = parent;
  }
  for (const QString& level : missing)
    if (::mkdir(QFile::encodeName(level).constData(), S_IRWXU) != 0 && !QFileInfo(level).isDir())
      return false;
  // False when the target exists but is a file, since the loop then had nothing to make.
  return QFileInfo(target).isDir();
}

// CR, LF and CRLF each end one line. A final break adds no empty line: "a\r\nb\n" gives "a" and
// "b", "a\n\n" gives "a" and an empty line, and an empty text gives an empty list.
QStringList SplitLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines << text.mid(start, i - start);
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) lines << text.mid(start);
  return lines;
}

// The last line gets a break too, so SplitLines returns the same list if lineBreak is a single CR,
// LF or CRLF and no line contains a break.
QString JoinLines(const QStringList& lines, const QString& lineBreak) {
  QString out;
  for (const QString& l : lines) out += l + lineBreak;
  return out;
}
