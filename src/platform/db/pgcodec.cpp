/*
 * Turns text into the bytes of one client encoding and back, with iconv doing the work for
 * encodings other than UTF-8. ForEncoding looks the PostgreSQL name up in a fixed table and hands
 * out one shared, immutable codec per name, kept for the life of the process. The slow paths both
 * run through Convert with UTF-16 on the other side, since that is how QString stores text, and
 * Convert throws EDatabaseError when iconv refuses the pair of encodings or a character.
 */
#include "pgcodec.h"

#include "fderrors.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace {

// PostgreSQL client encodings and the names glibc iconv knows them by.
const std::map<QString, const char*>& IconvNames() {
  static const std::map<QString, const char*> names = {
      {"LATIN1", "ISO-8859-1"},
      {"LATIN2", "ISO-8859-2"},
      {"LATIN3", "ISO-8859-3"},
      {"LATIN4", "ISO-8859-4"},
      {"LATIN5", "ISO-8859-9"},
      {"LATIN6", "ISO-8859-10"},
      {"LATIN7", "ISO-8859-13"},
      {"LATIN8", "ISO-8859-14"},
      {"LATIN9", "ISO-8859-15"},
      {"LATIN10", "ISO-8859-16"},
      {"ISO_8859_5", "ISO-8859-5"},
      {"ISO_8859_6", "ISO-8859-6"},
      {"ISO_8859_7", "ISO-8859-7"},
      {"ISO_8859_8", "ISO-8859-8"},
      {"WIN866", "CP866"},
      {"WIN874", "CP874"},
      {"WIN1250", "CP1250"},
      {"WIN1251", "CP1251"},
      {"WIN1252", "CP1252"},
      {"WIN1253", "CP1253"},
      {"WIN1254", "CP1254"},
      {"WIN1255", "CP1255"},
      {"WIN1256", "CP1256"},
      {"WIN1257", "CP1257"},
      {"WIN1258", "CP1258"},
      {"KOI8R", "KOI8-R"},
      {"KOI8U", "KOI8-U"},
      {"EUC_JP", "EUC-JP"},
      {"EUC_JIS_2004", "EUC-JISX0213"},
      {"SJIS", "CP932"},
      {"SHIFT_JIS_2004", "SHIFT_JISX0213"},
      {"EUC_CN", "EUC-CN"},
      {"EUC_KR", "EUC-KR"},
      {"EUC_TW", "EUC-TW"},
      {"BIG5", "BIG5"},
      {"GBK", "GBK"},
      {"GB18030", "GB18030"},
      {"UHC", "CP949"},
      {"JOHAB", "JOHAB"},
  };
  return names;
}

// Runs one iconv conversion of a whole buffer; characters that have no mapping end the
// conversion with an error rather than being dropped silently.
QByteArray Convert(const char* to, const char* from, const char* data, size_t len) {
  // The descriptor has no owner object, so each way out below has to close it.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw EDatabaseError(QString("文字コード %1 から %2 への変換はできません。").arg(from, to));
  QByteArray out;
  // A first guess at the room: 3 input bytes get 28. Too small a guess only costs another round of
  // the loop.
  out.resize(qsizetype(len * 4 + 16));
  char* in = const_cast<char*>(data);
  size_t inLeft = len;
  char* dst = out.data();
  size_t outLeft = size_t(out.size());
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1)) break;
    if (errno == E2BIG) {
      // iconv has already moved in and dst past what it converted, so the work resumes there. The
      // resize may move the buffer, hence dst is rebuilt from its offset.
      const qsizetype used = dst - out.data();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      outLeft = size_t(out.size() - used);
      continue;
    }
    iconv_close(cd);
    throw EDatabaseError(
        QString("文字コード %1 に変換できない文字が含まれています。").arg(QString::fromLatin1(to)));
  }
  iconv_close(cd);
  out.resize(dst - out.data());
  return out;
}

}  // namespace

std::shared_ptr<const PgCodec> PgCodec::Utf8() {
  static const std::shared_ptr<const PgCodec> utf8(new PgCodec("UTF8", "UTF-8", true));
  return utf8;
}

std::shared_ptr<const PgCodec> PgCodec::ForEncoding(const QString& pgEncodingName) {
  const QString name = pgEncodingName.toUpper();
  // SQL_ASCII passes bytes through unconverted; UTF-8 is the best reading of them.
  if (name == "UTF8" || name == "SQL_ASCII" || name.isEmpty()) return Utf8();
  static std::mutex mutex;
  static std::map<QString, std::shared_ptr<const PgCodec>> cache;
  // Held over both lookup and insertion, so two threads asking for a new name get the same codec.
  std::lock_guard lock(mutex);
  auto found = cache.find(name);
  if (found != cache.end()) return found->second;
  const auto& names = IconvNames();
  auto it = names.find(name);
  std::shared_ptr<const PgCodec> codec;
  if (it == names.end())
    codec = Utf8();  // MULE_INTERNAL and unknown names: no iconv table exists
  else
    codec.reset(new PgCodec(name, it->second, false));
  cache.emplace(name, codec);
  return codec;
}

QString PgCodec::DecodeSlow(const char* data, int len) const {
  if (len <= 0) return QString();
  const QByteArray utf16 = Convert("UTF-16LE", iconvName_.constData(), data, size_t(len));
  // Two bytes make one QChar. Naming UTF-16LE outright keeps iconv from writing a byte-order mark,
  // and it matches QChar in memory on a little-endian machine.
  return QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
}

QByteArray PgCodec::EncodeSlow(const QString& text) const {
  // Empty text gives an array that is empty but not null.
  if (text.isEmpty()) return QByteArray("");
  return Convert(iconvName_.constData(), "UTF-16LE", reinterpret_cast<const char*>(text.utf16()),
                 size_t(text.size()) * 2);
}
