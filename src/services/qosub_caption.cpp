/*
 * Builds the texts that identify a connection: the window caption made from a TRecParam, and the
 * TLS note that can follow it. FormatWindowCaption picks a form by number and passes it through
 * ShortenText when a short text is asked for. The functions work on their arguments alone and
 * share no state.
 */
#include "services/qosub_caption.h"

#include <QStringList>

TRecParam MakeRecParam(const QString& Server, const QString& DB, const QString& Schema,
                       const QString& Port, const QString& UserNm, const QString& Password,
                       const QString& ObjNm, const QString& ParamNm, const QString& TblNm) {
  // The initialisation goes by position and every field is a QString, so a changed field order in
  // TRecParam would still compile and silently swap values.
  return TRecParam{Server, DB, Schema, Port, UserNm, Password, ObjNm, ParamNm, TblNm};
}

QString FormatWindowCaption(const TRecParam& Param, int Mode, bool Short) {
  const QString tail = QStringLiteral(" @ ") + Param.strDB + QLatin1Char('/') + Param.strServer +
                       QLatin1Char(':') + Param.strPort;
  const QChar dot = QLatin1Char('.');
  QString text;
  switch (Mode) {
    case 0:
      text = Param.strUserNm + tail;
      break;
    case 1:
      text = Param.strUserNm + dot + Param.strObjNm + tail;
      break;
    case 2:
      text = Param.strUserNm + tail + QLatin1Char(':') + Param.strSchema;
      break;
    case 3:
      text = Param.strSchema + tail;
      break;
    case 4:
      text = Param.strSchema + dot + Param.strObjNm + tail;
      break;
    case 5:
      text = Param.strSchema + dot + Param.strObjNm;
      // Without arguments the parentheses go as well, giving "s.f @ …" instead of "s.f() @ …".
      if (!Param.strParamNm.isEmpty())
        text += QLatin1Char('(') + Param.strParamNm + QLatin1Char(')');
      text += tail;
      break;
    case 6:
      text = Param.strSchema + dot + Param.strTblNm + dot + Param.strObjNm + tail;
      break;
    case 7:
      text = Param.strObjNm + tail;
      break;
    default:
      return {};
  }
  // The limit applies to the whole text with its tail: "postgres @ db/srv:5432" becomes "postgres
  // @…".
  return Short ? ShortenText(text, 12, 10) : text;
}

QString ShortenText(const QString& Text, int Limit, int Keep) {
  // Position after the first Count characters, counting a surrogate pair as one.
  const auto after = [&Text](int Count) {
    qsizetype pos = 0;
    for (int kept = 0; kept < Count && pos < Text.size(); ++kept) {
      // The bounds test comes before the second read, so a lone high surrogate at the end counts
      // as one character.
      const bool pair = Text.at(pos).isHighSurrogate() && pos + 1 < Text.size() &&
                        Text.at(pos + 1).isLowSurrogate();
      pos += pair ? 2 : 1;
    }
    return pos;
  };
  if (after(Limit) >= Text.size()) return Text;
  return Text.left(after(Keep)) + QChar(0x2026);
}

QString EncryptionCaption(const fd::TSessionEncryption& Encryption) {
  if (!Encryption.InUse) return {};
  QStringList facts{Encryption.Protocol, Encryption.Cipher};
  if (Encryption.Bits > 0) facts << QString::number(Encryption.Bits) + QStringLiteral("ビット");
  // An empty protocol or cipher would otherwise leave stray blanks in the joined text.
  facts.removeAll(QString());
  // Encrypted is not verified: the caption says how far the server's identity was checked, and
  // by which mode, whichever setting chose it.
  QString verified;
  if (Encryption.Mode == QLatin1String("verify-full"))
    verified = QStringLiteral("サーバー証明書とホスト名を検証済み");
  else if (Encryption.Mode == QLatin1String("verify-ca"))
    verified = QStringLiteral("サーバー証明書を検証済み、ホスト名は未検証");
  else
    verified = QStringLiteral("サーバーは未検証");
  // An unknown mode drops the prefix and reads as unverified.
  if (!Encryption.Mode.isEmpty())
    verified = QStringLiteral("sslmode=") + Encryption.Mode + QStringLiteral(": ") + verified;
  return QStringLiteral(" [SSL暗号化") +
         (facts.isEmpty() ? QString() : QStringLiteral(": ") + facts.join(QLatin1Char(' '))) +
         QStringLiteral("、") + verified + QLatin1Char(']');
}
