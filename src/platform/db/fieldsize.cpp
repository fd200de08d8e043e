#include "platform/db/fieldsize.h"

#include "platform/db/dataset.h"

#include <algorithm>

namespace fd {

qint64 StoredLength(const TField* Field) {
  const CellView v = Field->DataSet()->CurrentCell(Field->Index());
  return v.null ? 0 : v.length;
}

bool IsLongValue(const TField* Field) {
  return StoredLength(Field) > kLongValueBytes;
}

QString TextPrefix(const TField* Field, int MaxChars) {
  const CellView v = Field->DataSet()->CurrentCell(Field->Index());
  if (v.null || MaxChars <= 0) return QString();
  if (v.length <= kLongValueBytes) return Field->AsString().left(MaxChars);
  if (Field->DataType() == ftBlob)
    return QString::fromLatin1(BytesPrefix(Field, MaxChars)).left(MaxChars);
  // No character of a client encoding takes more than four bytes: the first MaxChars * 4 bytes
  // hold MaxChars whole characters, and a character cut at their end falls outside them.
  const int take = int(std::min<qint64>(v.length, qint64(MaxChars) * 4));
  return Field->DataSet()->RowCodec().Decode(v.data, take).left(MaxChars);
}

QByteArray BytesPrefix(const TField* Field, int MaxBytes) {
  const CellView v = Field->DataSet()->CurrentCell(Field->Index());
  if (v.null || MaxBytes <= 0) return QByteArray();
  if (Field->DataType() != ftBlob) return Field->AsBytes().left(MaxBytes);
  // Hex output ("\x" and two digits a byte); the older escape output takes at most four
  // characters a byte, so that many hold MaxBytes whole bytes before any cut sequence.
  const bool hex = v.length >= 2 && v.data[0] == '\\' && v.data[1] == 'x';
  const qint64 need = hex ? 2 + qint64(MaxBytes) * 2 : qint64(MaxBytes) * 4 + 3;
  return ByteaFromText(v.data, int(std::min<qint64>(v.length, need))).left(MaxBytes);
}

QString ByteaHexText(const TField* Field) {
  const CellView v = Field->DataSet()->CurrentCell(Field->Index());
  if (v.null) return QString();
  if (v.length >= 2 && v.data[0] == '\\' && v.data[1] == 'x')
    return QString::fromLatin1(v.data, v.length);
  return QStringLiteral("\\x") + QString::fromLatin1(Field->AsBytes().toHex());
}

QString SizeText(qint64 Bytes) {
  if (Bytes < 1024) return QStringLiteral("%1 バイト").arg(Bytes);
  static const char* const units[] = {"KB", "MB", "GB", "TB"};
  double value = double(Bytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

}  // namespace fd
