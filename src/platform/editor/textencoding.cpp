/*
 * Converts file bytes to text and back. DecodeText asks DetectByteOrderMark first and lets a mark
 * override the encoding it was given; EncodeText puts the mark, if wanted, in front of the encoded
 * text. UTF-7 goes through iconv with UTF-8 as the step in between, the other encodings through
 * Qt's converters. Each call makes its own converter, so no shift state passes from one text to
 * the next.
 */
#include "platform/editor/textencoding.h"

#include "platform/exceptions.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <iconv.h>
#include <cerrno>

namespace {

// One iconv conversion descriptor, closed with its owner.
class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    // iconv_open reports failure as -1, not as null. Because the constructor throws, the
    // destructor does not run and iconv_close never gets the invalid descriptor.
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw Exception(QStringLiteral("文字コード %1 から %2 への変換を利用できません。")
                          .arg(QString::fromLatin1(from), QString::fromLatin1(to)));
  }
  ~IconvHandle() { iconv_close(cd_); }
  // A copy would close the same descriptor a second time.
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;

  // Converts all of `in`; a byte sequence the source encoding does not allow is replaced by
  // `replacement` (already in the target encoding) and skipped.
  QByteArray convert(const QByteArray& in, const QByteArray& replacement) {
    QByteArray out;
    out.reserve(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char buffer[16384];
    bool flushed = false;
    // Each turn converts up to a bufferful, replaces one bad byte or flushes. The loop ends after
    // a flush that succeeds, or one that fails for a reason other than a full buffer.
    while (!flushed) {
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      size_t rc;
      if (srcLeft > 0) {
        rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      } else {
        // Input done: flush the shift state (UTF-7 closes an open base64 run).
        rc = iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        flushed = rc != static_cast<size_t>(-1);
      }
      // What was converted before an error or a full buffer is kept; dst marks how far iconv got.
      out.append(buffer, static_cast<qsizetype>(dst - buffer));
      // E2BIG only says that the buffer is full. iconv has already advanced src and srcLeft, so
      // the next turn goes on from there.
      if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
      if (srcLeft == 0) break;
      // EILSEQ or EINVAL: an invalid or truncated sequence.
      out.append(replacement);
      // Only one byte is skipped, so the next one can start a valid sequence again; a run of bad
      // bytes may give several replacements.
      ++src;
      --srcLeft;
      // Returns the descriptor to its initial state; when decoding UTF-7, the bytes after the
      // error would otherwise still be read as part of an open base64 run.
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

QString decodeUtf7(const QByteArray& bytes) {
  IconvHandle cd("UTF-8", "UTF-7");
  // The replacement is U+FFFD written in UTF-8, since it goes into the output unconverted.
  return QString::fromUtf8(cd.convert(bytes, QByteArray("\xEF\xBF\xBD")));
}

QByteArray encodeUtf7(const QString& text) {
  IconvHandle cd("UTF-7", "UTF-8");
  return cd.convert(text.toUtf8(), QByteArray("?"));
}

QStringConverter::Encoding qtEncoding(int encoding) {
  switch (encoding) {
    case teUTF8:
      return QStringConverter::Utf8;
    case teUTF16LE:
      return QStringConverter::Utf16LE;
    case teUTF16BE:
      return QStringConverter::Utf16BE;
    default:
      // Unknown numbers end here as well. teUTF7 has no Qt converter, and both callers branch off
      // before asking for one.
      return QStringConverter::System;
  }
}

bool systemIsUtf8() {
  QStringEncoder enc(QStringConverter::System);
  // Tests the system encoding by what it produces, not by its name: the letter U+3042 is E3 81 82
  // in UTF-8.
  return enc.encode(QStringView(u"\u3042")) == QByteArray("\xE3\x81\x82");
}

}  // namespace

int DetectByteOrderMark(const QByteArray& bytes, int* bomLength) {
  auto at = [&](int i) { return static_cast<unsigned char>(bytes.at(i)); };
  int length = 0;
  int encoding = -1;
  if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
    encoding = teUTF8;
    length = 3;
  } else if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
    encoding = teUTF16LE;
    length = 2;
  } else if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
    encoding = teUTF16BE;
    length = 2;
  } else if (bytes.size() >= 4 && bytes.startsWith("+/v") &&
             QByteArrayView("89+/").contains(bytes.at(3))) {
    // The UTF-7 mark shares its last base64 bits with the next character, so it is removed
    // after decoding rather than cut from the bytes.
    encoding = teUTF7;
    length = 0;
  }
  // The length is 0 both for no mark and for the UTF-7 mark, so only the return value tells
  // whether there is one.
  if (bomLength) *bomLength = length;
  return encoding;
}

QString DecodeText(const QByteArray& bytes, int encoding) {
  int bomLength = 0;
  const int marked = DetectByteOrderMark(bytes, &bomLength);
  // The bytes EF BB BF 41 read as "A" even when the caller asked for teUTF16LE.
  if (marked >= 0) encoding = marked;
  const QByteArray body = bomLength ? bytes.mid(bomLength) : bytes;
  if (encoding == teUTF7) {
    QString text = decodeUtf7(body);
    // The UTF-7 mark comes out of the decoder as U+FEFF and is dropped here.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
  }
  // The whole text is decoded in one call, so nothing is held back for a later one.
  QStringDecoder decoder(qtEncoding(encoding), QStringConverter::Flag::Stateless);
  return decoder.decode(body);
}

QByteArray EncodeText(const QString& text, int encoding, bool writeBOM) {
  // The mark has to be encoded together with the text, because in UTF-7 it is not a fixed run of
  // whole bytes.
  if (encoding == teUTF7) return encodeUtf7(writeBOM ? QString(QChar(0xFEFF)) + text : text);
  QByteArray out;
  if (writeBOM) {
    switch (encoding) {
      case teUTF8:
        out = QByteArray("\xEF\xBB\xBF");
        break;
      case teUTF16LE:
        out = QByteArray("\xFF\xFE");
        break;
      case teUTF16BE:
        out = QByteArray("\xFE\xFF");
        break;
      default:
        if (systemIsUtf8()) out = QByteArray("\xEF\xBB\xBF");
        break;
    }
  }
  // QStringEncoder adds no mark of its own unless told to, so the one above stays the only one.
  QStringEncoder encoder(qtEncoding(encoding), QStringConverter::Flag::Stateless);
  out += encoder.encode(text);
  return out;
}
