#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// Conversion between QString and the bytes of a connection's client encoding. UTF8, the
// encoding every connection starts with, takes a direct path; any other encoding (a session
// that ran SET CLIENT_ENCODING) goes through iconv, so text is never decoded with the wrong
// table.
class PgCodec {
 public:
  // `pgEncodingName` as libpq names it (pg_encoding_to_char): "UTF8", "SJIS", "LATIN1", ...
  static std::shared_ptr<const PgCodec> ForEncoding(const QString& pgEncodingName);
  static std::shared_ptr<const PgCodec> Utf8();

  bool IsUtf8() const { return utf8_; }
  const QString& Name() const { return name_; }

  QString Decode(const char* data, int len) const {
    if (utf8_) return QString::fromUtf8(data, len);
    return DecodeSlow(data, len);
  }
  QString Decode(const QByteArray& bytes) const {
    return Decode(bytes.constData(), int(bytes.size()));
  }
  QByteArray Encode(const QString& text) const {
    if (utf8_) return text.toUtf8();
    return EncodeSlow(text);
  }

 private:
  PgCodec(QString name, QByteArray iconvName, bool utf8)
      : name_(std::move(name)), iconvName_(std::move(iconvName)), utf8_(utf8) {}
  QString DecodeSlow(const char* data, int len) const;
  QByteArray EncodeSlow(const QString& text) const;

  QString name_;
  QByteArray iconvName_;
  bool utf8_;
};
