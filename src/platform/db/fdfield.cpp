/*
 * Maps PostgreSQL type OIDs to field types and converts cells between the server's text form and
 * Qt values. A TField settles its type, sizes and alignment once, in its constructor, and the
 * accessors branch on that type. It holds no cell value: reads ask the data set for the current
 * cell and parse its text. Most setters turn their argument into text for SetAsString, which
 * checks it and passes it on to Store, the way into the data set; a missing value stands for NULL.
 * Conversions that fail throw EDatabaseError. TFields finds fields by name.
 */
#include "fdfield.h"

#include "dataset.h"
#include "fderrors.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace fd {

namespace {

// Built-in array types (pg_type rows of category 'A'), sorted.
constexpr unsigned kArrayOids[] = {
    143,  199,  271,  651,  791,  1000, 1001, 1002, 1003, 1005, 1006, 1007, 1008, 1009, 1010,
    1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1027, 1028, 1034,
    1040, 1041, 1115, 1182, 1183, 1185, 1187, 1231, 1263, 1270, 1561, 1563, 2201, 2207, 2208,
    2209, 2210, 2211, 2287, 2951, 3221, 3643, 3645, 3735, 3770, 3807, 4073, 4090, 4097, 4192};

// Built-in types read as short texts: money (formatted by the server's locale), network and
// geometric types, object-name aliases (regclass ...), vectors, bit strings, LSNs, ranges.
constexpr unsigned kShortTextOids[] = {22,   24,   27,   30,   600,  601,  602,  603,  604,
                                       628,  650,  718,  774,  790,  829,  869,  1560, 1562,
                                       1790, 2202, 2203, 2204, 2205, 2206, 3220, 3734, 3769,
                                       3904, 3906, 3908, 3910, 3912, 3926, 4089, 4096, 4191};

// Built-in types read as long texts: text, json, xml, jsonb, node trees, text search, jsonpath.
constexpr unsigned kLongTextOids[] = {25, 114, 142, 194, 3614, 3615, 3802, 4072};

// Built-in types whose input takes the empty text as a value of its own: bytea, the character
// types ("char", name, text, char(n), varchar), xml, bit varying, tsvector.
constexpr unsigned kEmptyValueOids[] = {17, 18, 19, 25, 142, 1042, 1043, 1562, 3614};

// Binary search, so the OID tables above must stay in ascending order: an entry added out of place
// could be missed, or hide its neighbours.
template <size_t N>
bool Contains(const unsigned (&sorted)[N], unsigned oid) {
  return std::binary_search(std::begin(sorted), std::end(sorted), oid);
}

}  // namespace

// Decides what SetAsString does with a blank text: for 25 (text) it is stored as a value, for 23
// (integer) it becomes NULL.
bool HasEmptyValue(unsigned oid) {
  return Contains(kEmptyValueOids, oid);
}

// The switch settles the types that need a size, a precision or a field type of their own; the
// sorted tables then sort the remaining built-in types into long text, short text and array.
// ftUnknown means neither knew the OID, and the TField constructor then uses the definition's
// fallback type.
TypeFacts FieldTypeFor(unsigned oid, int typmod) {
  switch (oid) {
    case 16:
      return {ftBoolean};
    case 17:
      return {ftBlob};
    case 18:
      return {ftFixedWideChar, 1};
    case 19:
      return {ftWideString, 63};
    case 20:
      return {ftLargeint};
    case 21:
      return {ftSmallint};
    case 23:
      return {ftInteger};
    case 26:
      return {ftLongWord};  // oid
    case 28:
      return {ftLongWord};  // xid
    case 29:
      return {ftLongWord};  // cid
    case 5069:
      return {ftLargeint};  // xid8
    case 700:
      return {ftSingle};
    case 701:
      return {ftFloat};
    case 1700: {
      // A declared numeric carries a modifier of at least 4, because PostgreSQL adds 4 to the
      // packed value. Anything lower means no precision was declared, so size and precision are
      // left unset.
      if (typmod < 4) return {ftFMTBcd};
      const int t = typmod - 4;
      const int precision = (t >> 16) & 0xFFFF;
      // For numeric(10,2), t is 10 * 65536 + 2, giving precision 10 and scale 2. A scale of -2 is
      // stored as 2046: 2046 ^ 1024 is 1022, and 1022 - 1024 is -2 again.
      const int scale = ((t & 0x7FF) ^ 1024) - 1024;  // 11-bit signed since PostgreSQL 15
      // Whole numbers of up to 14 digits become ftBCD, which Value() returns as a 64-bit integer.
      // numeric(15,0) or numeric(10,2) becomes ftFMTBcd, which Value() leaves as text, so that no
      // digit is lost.
      return {precision <= 14 && scale == 0 ? ftBCD : ftFMTBcd, scale, precision};
    }
    case 1043:  // varchar
      // The modifier is the declared length plus 4, so varchar(20) arrives as 24. Without a length
      // the column counts as a memo, and DisplayText() then shows a tag in place of its content.
      if (typmod >= 4) return {ftWideString, typmod - 4};
      return {ftWideMemo};
    case 1042:  // char(n)
      if (typmod >= 4) return {ftFixedWideChar, typmod - 4};
      return {ftWideString};
    case 1082:
      return {ftDate};
    case 1083:
      return {ftTime};
    case 1266:
      return {ftTime};  // timetz
    case 1114:
      return {ftTimeStamp};
    case 1184:
      return {ftTimeStampOffset};
    case 1186:
      return {ftOraInterval};
    case 2950:
      return {ftGuid, 38};
    default:
      break;
  }
  if (Contains(kLongTextOids, oid)) return {ftWideMemo};
  if (Contains(kShortTextOids, oid)) return {ftWideString};
  if (Contains(kArrayOids, oid)) return {ftArray};
  return {ftUnknown};
}

// Writes the hex format that ByteaFromText reads back: the bytes 01 AB become \x01ab.
QByteArray ByteaToText(const QByteArray& bytes) {
  return "\\x" + bytes.toHex();
}

// Accepts both output formats of bytea, told apart by the leading \x. The hex branch wraps the
// caller's buffer without copying it, so data must stay valid during the call.
QByteArray ByteaFromText(const char* data, int length) {
  if (length >= 2 && data[0] == '\\' && data[1] == 'x')
    return QByteArray::fromHex(QByteArray::fromRawData(data + 2, length - 2));
  // The escape format: \\ for a backslash, \ooo for any other byte.
  QByteArray out;
  out.reserve(length);
  for (int i = 0; i < length; ++i) {
    if (data[i] != '\\') {
      out += data[i];
    } else if (i + 1 < length && data[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (i + 3 < length) {
      // Each octal digit supplies three bits: \101 gives 1 * 64 + 0 * 8 + 1 = 65, the letter A.
      out += char(((data[i + 1] - '0') << 6) | ((data[i + 2] - '0') << 3) | (data[i + 3] - '0'));
      // Moves to the last digit; the loop's own increment then steps past it.
      i += 3;
    }
  }
  return out;
}

}  // namespace fd

// ---- TField ----

TField::TField(TDataSet* dataSet, int index, const TFieldDef& def)
    : dataSet_(dataSet),
      index_(index),
      name_(def.name),
      typeOid_(def.typeOid),
      typeModifier_(def.typeModifier),
      tableOid_(def.tableOid),
      tableColumn_(def.tableColumn) {
  // When kindOid is set, it and kindModifier decide how the field behaves, while typeOid_ and
  // typeModifier_ keep the column's own type. The two must be chosen together, since a modifier
  // only has meaning for its own type.
  const fd::TypeFacts facts = fd::FieldTypeFor(def.kindOid ? def.kindOid : def.typeOid,
                                               def.kindOid ? def.kindModifier : def.typeModifier);
  type_ = facts.type != ftUnknown ? facts.type : def.fallbackType;
  // A type of the string category the layer does not know by its OID (citext, say) reads its
  // empty text as a value too.
  emptyIsValue_ = fd::HasEmptyValue(def.kindOid ? def.kindOid : def.typeOid) ||
                  (facts.type == ftUnknown && def.fallbackType == ftWideMemo);
  size_ = facts.size;
  precision_ = facts.precision;
  switch (type_) {
    case ftSmallint:
      displayWidth_ = 6;
      break;
    case ftInteger:
      displayWidth_ = 11;
      break;
    case ftLargeint:
      displayWidth_ = 15;
      break;
    case ftLongWord:
      displayWidth_ = 10;
      break;
    case ftBoolean:
      displayWidth_ = 5;
      break;
    case ftSingle:
    case ftFloat:
      displayWidth_ = 10;
      break;
    case ftBCD:
    case ftFMTBcd:
      // numeric(10,2) gets 12 columns; without a declared precision the width is 20.
      displayWidth_ = precision_ > 0 ? precision_ + 2 : 20;
      break;
    case ftDate:
      displayWidth_ = 10;
      break;
    case ftTime:
      displayWidth_ = 10;
      break;
    case ftTimeStamp:
    case ftTimeStampOffset:
      displayWidth_ = 18;
      break;
    case ftGuid:
      displayWidth_ = 38;
      break;
    case ftWideString:
    case ftFixedWideChar:
      displayWidth_ = size_ > 0 ? size_ : 20;
      break;
    case ftWideMemo:
    case ftBlob:
      displayWidth_ = 10;
      break;
    default:
      displayWidth_ = 20;
      break;
  }
  // Must come after type_ is set, because IsNumeric() reads it.
  alignment_ = IsNumeric() ? taRightJustify : taLeftJustify;
}

// Includes ftWideMemo, so text, json and varchar without a length count as blobs here although
// their content is readable text.
bool TField::IsBlob() const {
  return type_ == ftBlob || type_ == ftMemo || type_ == ftWideMemo || type_ == ftOraBlob ||
         type_ == ftOraClob;
}

// Besides the alignment, this decides whether AsLargeInt may round a fraction, whether AsBoolean
// may test for non-zero, and whether SetAsBoolean writes 1 and 0.
bool TField::IsNumeric() const {
  switch (type_) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftLongWord:
    case ftSingle:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
      return true;
    default:
      return false;
  }
}

// Raises the layout event even when the label is unchanged; the setters for visibility, width and
// alignment return early in that case.
void TField::SetDisplayLabel(const QString& label) {
  displayLabel_ = label;
  dataSet_->DataEvent(deLayoutChange);
}
void TField::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  dataSet_->DataEvent(deLayoutChange);
}
void TField::SetDisplayWidth(int value) {
  if (displayWidth_ == value) return;
  displayWidth_ = value;
  dataSet_->DataEvent(deLayoutChange);
}
void TField::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  dataSet_->DataEvent(deLayoutChange);
}
// Raises no layout event, unlike its neighbours. The flag can only add a restriction: false hands
// the decision back to writable_ in ReadOnly().
void TField::SetReadOnly(bool value) {
  readOnlySet_ = value;
}

bool TField::ReadOnly() const {
  if (readOnlySet_) return true;
  // writable_ may be read only after this call, as required_ below. An explicit read-only flag is
  // answered before it and so does without the update information.
  dataSet_->EnsureUpdateInfo();
  return !writable_;
}

bool TField::Required() const {
  dataSet_->EnsureUpdateInfo();
  return required_;
}

bool TField::CanModify() const {
  return !ReadOnly() && dataSet_->CanModify();
}

// ---- reading ----

bool TField::IsNull() const {
  return dataSet_->CurrentCell(index_).null;
}

// NULL comes back as a null QString, which compares equal to an empty text; callers that must tell
// the two apart ask IsNull().
QString TField::Raw() const {
  const fd::CellView v = dataSet_->CurrentCell(index_);
  return v.null ? QString() : dataSet_->RowCodec().Decode(v.data, v.length);
}

// Throws on every path, which is why callers may end on it without returning a value.
void TField::ConversionError(const QString& value, const QString& what) const {
  throw EDatabaseError(
      QString("'%1' はフィールド '%2' の有効な%3ではありません。").arg(value, name_, what));
}

QString TField::AsString() const {
  const fd::CellView v = dataSet_->CurrentCell(index_);
  if (v.null) return QString();
  if (type_ == ftBoolean)
    return v.length > 0 && v.data[0] == 't' ? QStringLiteral("True") : QStringLiteral("False");
  // Latin-1 maps each byte to one character, so the string carries the bytes unchanged and
  // SetAsString can turn it back with toLatin1().
  if (type_ == ftBlob) return QString::fromLatin1(fd::ByteaFromText(v.data, v.length));
  return dataSet_->RowCodec().Decode(v.data, v.length);
}

qint64 TField::AsLargeInt() const {
  const fd::CellView v = dataSet_->CurrentCell(index_);
  if (v.null) return 0;
  if (type_ == ftBoolean) return v.length > 0 && v.data[0] == 't' ? 1 : 0;
  const QByteArray text = QByteArray::fromRawData(v.data, v.length);
  bool ok = false;
  // The integer parse comes first to keep 64-bit values exact: 9007199254740993 would lose its
  // last digit on the way through a double.
  const qint64 n = text.trimmed().toLongLong(&ok);
  if (ok) return n;
  if (type_ == ftLongWord) {
    const quint64 u = text.toULongLong(&ok);
    if (ok) return qint64(u);
  }
  const double d = text.toDouble(&ok);
  // Numeric fields round a fraction, so 12.7 gives 13, while the same text in a text field is an
  // error. The limit lies just below 2^63 (about 9.22e18), so the rounded value fits in qint64;
  // NaN and the infinities are refused.
  if (ok && std::isfinite(d) && IsNumeric() && std::fabs(d) < 9.2e18) return qRound64(d);
  ConversionError(QString::fromUtf8(text), "整数値");
}

qint32 TField::AsInteger() const {
  const qint64 n = AsLargeInt();
  // A value outside the range throws and is not wrapped: 3000000000 is an error here but fits
  // AsLongWord().
  if (n < INT32_MIN || n > INT32_MAX) ConversionError(QString::number(n), "32 ビット整数値");
  return qint32(n);
}

quint32 TField::AsLongWord() const {
  const qint64 n = AsLargeInt();
  if (n < 0 || n > qint64(UINT32_MAX))
    ConversionError(QString::number(n), "32 ビット符号なし整数値");
  return quint32(n);
}

double TField::AsFloat() const {
  const fd::CellView v = dataSet_->CurrentCell(index_);
  if (v.null) return 0;
  const QByteArray text = QByteArray::fromRawData(v.data, v.length);
  // These are the server's spellings of the special values, matched before the general number
  // parse.
  if (text == "NaN") return std::nan("");
  if (text == "Infinity") return HUGE_VAL;
  if (text == "-Infinity") return -HUGE_VAL;
  bool ok = false;
  const double d = text.toDouble(&ok);
  if (!ok) ConversionError(QString::fromUtf8(text), "数値");
  return d;
}

bool TField::AsBoolean() const {
  const fd::CellView v = dataSet_->CurrentCell(index_);
  if (v.null) return false;
  if (type_ == ftBoolean) return v.length > 0 && v.data[0] == 't';
  const QString s = Raw().trimmed().toLower();
  if (s == "t" || s == "true" || s == "1" || s == "y" || s == "yes" || s == "on") return true;
  if (s == "f" || s == "false" || s == "0" || s == "n" || s == "no" || s == "off") return false;
  // Reached by numbers other than plain 0 and 1: 2 gives true and 0.00 gives false. Other texts
  // that match no word are an error.
  if (IsNumeric()) return AsFloat() != 0;
  ConversionError(Raw(), "論理値");
}

namespace {

// Parses the ISO text of date, time and timestamp values ("2024-01-31", "12:34:56.789",
// "2024-01-31 12:34:56+09", "... BC" is refused).
QDateTime ParseIsoDateTime(const QString& text, TFieldType type, bool* ok) {
  // Groups 1 to 3 hold the date, 4 to 7 the time with its fraction, 8 to 11 the offset's sign,
  // hours, minutes and seconds. The pattern is anchored at both ends, so "infinity" or a trailing
  // "BC" makes the match fail.
  static const QRegularExpression re(
      R"(^\s*(?:(\d{4,})-(\d{2})-(\d{2}))?\s*(?:(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,6}))?)?)?)"
      R"(\s*(?:([+-])(\d{2})(?::?(\d{2}))?(?::?(\d{2}))?)?\s*$)");
  *ok = false;
  const auto m = re.match(text);
  // Every part of the pattern is optional, so a blank text would match and has to be refused
  // separately.
  if (!m.hasMatch() || text.trimmed().isEmpty()) return {};
  QDate date(1899, 12, 30);  // the date part of a time-only value
  if (m.capturedLength(1)) {
    date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid()) return {};
  } else if (type == ftDate || type == ftTimeStamp || type == ftTimeStampOffset) {
    return {};
  }
  QTime time(0, 0);
  if (m.capturedLength(4)) {
    const int hour = m.captured(4).toInt();
    // Padding makes the digits count from the left: .5 becomes 500000 and gives 500 ms. Only the
    // first three digits are used, so .123456 gives 123 ms.
    const QString fraction = (m.captured(7) + "000000").left(6);
    time = QTime(hour == 24 ? 0 : hour, m.captured(5).toInt(), m.captured(6).toInt(),
                 fraction.left(3).toInt());
    if (!time.isValid()) return {};
    // PostgreSQL allows 24:00:00 as the end of a day, which QTime cannot hold. 2024-01-31 24:00:00
    // therefore becomes 2024-02-01 00:00:00.
    if (hour == 24) date = date.addDays(1);
  }
  QDateTime dt;
  if (m.capturedLength(8)) {
    const int sign = m.captured(8) == "-" ? -1 : 1;
    // The sign applies to the whole sum, in seconds: -03:30 gives -(10800 + 1800) = -12600.
    const int offset = sign * (m.captured(9).toInt() * 3600 + m.captured(10).toInt() * 60 +
                               m.captured(11).toInt());
    dt = QDateTime(date, time, Qt::OffsetFromUTC, offset);
  } else {
    // Without an offset the value is taken as local time.
    dt = QDateTime(date, time);
  }
  *ok = dt.isValid();
  return dt;
}

}  // namespace

// NULL gives an invalid QDateTime, but a text the parser refuses, such as infinity, throws;
// Value() returns that text for timestamps.
QDateTime TField::AsDateTime() const {
  if (IsNull()) return {};
  const QString text = Raw();
  bool ok = false;
  const QDateTime dt = ParseIsoDateTime(text, type_, &ok);
  if (!ok) ConversionError(text, "日付時刻");
  return dt;
}

QByteArray TField::AsBytes() const {
  const fd::CellView v = dataSet_->CurrentCell(index_);
  if (v.null) return {};
  if (type_ == ftBlob) return fd::ByteaFromText(v.data, v.length);
  // Fields other than bytea give their text in UTF-8, whatever encoding the row codec uses;
  // SetAsBytes reads it the same way.
  return AsString().toUtf8();
}

QVariant TField::Value() const {
  if (IsNull()) return {};
  switch (type_) {
    case ftBoolean:
      return AsBoolean();
    case ftSmallint:
    case ftInteger:
      return AsInteger();
    case ftLargeint:
    case ftBCD:
      return AsLargeInt();
    case ftLongWord:
      return quint32(AsLargeInt());
    case ftSingle:
    case ftFloat:
      return AsFloat();
    case ftDate:
      return AsDateTime().date();
    case ftTime:
      return AsDateTime().time();
    case ftTimeStamp:
    case ftTimeStampOffset: {
      bool ok = false;
      // Calls the parser directly because AsDateTime() would throw on such a value.
      const QDateTime dt = ParseIsoDateTime(Raw(), type_, &ok);
      return ok ? QVariant(dt) : QVariant(Raw());  // infinity and BC dates stay text
    }
    case ftBlob:
      return AsBytes();
    default:
      return AsString();
  }
}

QString TField::Text() const {
  QString text = AsString();
  // The last argument tells the handler which text is wanted: false here, true from DisplayText().
  // The handler may replace the text in place.
  if (OnGetText) OnGetText(const_cast<TField*>(this), text, false);
  return text;
}

QString TField::DisplayText() const {
  QString text;
  if (IsBlob()) {
    static const char* const names[] = {"BLOB", "MEMO", "WIDEMEMO", "ORABLOB", "ORACLOB"};
    const char* name = type_ == ftBlob       ? names[0]
                       : type_ == ftMemo     ? names[1]
                       : type_ == ftWideMemo ? names[2]
                       : type_ == ftOraBlob  ? names[3]
                                             : names[4];
    text = QString("(%1)").arg(QString::fromLatin1(name));
    // The case of the tag shows whether there is content: (WIDEMEMO) for a value, (widememo) for
    // NULL.
    if (IsNull()) text = text.toLower();
  } else {
    text = AsString();
  }
  if (OnGetText) OnGetText(const_cast<TField*>(this), text, true);
  return text;
}

// ---- writing ----

void TField::Store(const std::optional<QByteArray>& raw) {
  // The setters hand their result over here in the server's text form, with std::nullopt for NULL.
  dataSet_->SetFieldValue(this, raw);
}

void TField::StoreText(const QString& text) {
  if (text.contains(QChar(0)))
    throw EDatabaseError(QString("フィールド '%1' の値に文字コード 0 (NUL) の文字が含まれています。"
                                 "この文字はサーバーに送信できません。")
                             .arg(name_));
  // Uses the same codec that Raw() and AsString() decode with, so a stored text reads back as it
  // was written.
  Store(dataSet_->RowCodec().Encode(text));
}

void TField::SetAsString(const QString& value) {
  // The trimmed copy serves the blank test and the boolean, integer and number branches. Texts and
  // bytea keep the original value, so blanks around a text, or a text of blanks alone, are stored
  // as typed.
  const QString trimmed = value.trimmed();
  // One rule for every kind: an empty (or blank) text is the empty value of a type that has one,
  // and NULL for every other type, whose input would refuse it (numbers, dates, uuid, arrays,
  // json, enums, composites ...).
  if (trimmed.isEmpty() && !emptyIsValue_) return Clear();
  switch (type_) {
    case ftBoolean: {
      const QString s = trimmed.toLower();
      if (s == "true" || s == "t" || s == "1" || s == "yes" || s == "y" || s == "on")
        return Store(QByteArray("t"));
      if (s == "false" || s == "f" || s == "0" || s == "no" || s == "n" || s == "off")
        return Store(QByteArray("f"));
      ConversionError(value, "論理値");
    }
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftLongWord: {
      bool ok = false;
      if (type_ == ftLongWord)
        trimmed.toULongLong(&ok);
      else
        trimmed.toLongLong(&ok);
      // The parse only checks the form, and the text itself is stored. It tests for 64 bits, not
      // for the column's range: 70000 passes for an ftSmallint field. A negative number is refused
      // for ftLongWord.
      if (!ok) ConversionError(value, "整数値");
      return Store(trimmed.toLatin1());
    }
    case ftSingle:
    case ftFloat:
    case ftBCD:
    case ftFMTBcd: {
      // Accepts 1., .5 and 1e3 but no thousands separators or decimal comma. Since the text is
      // stored and not a double, 0.10 keeps its last zero and long numerics keep all their digits.
      static const QRegularExpression number(
          R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$|^(NaN|[+-]?Infinity)$)");
      if (!number.match(trimmed).hasMatch()) ConversionError(value, "数値");
      return Store(trimmed.toLatin1());
    }
    case ftBlob:
      return SetAsBytes(value.toLatin1());
    default:
      // The server knows every input form of its types.
      return StoreText(value);
  }
}

void TField::SetAsLargeInt(qint64 value) {
  // A boolean field takes any non-zero number as true; sent through SetAsString, a 5 would be
  // refused.
  if (type_ == ftBoolean) return Store(QByteArray(value ? "t" : "f"));
  SetAsString(QString::number(value));
}

void TField::SetAsFloat(double value) {
  if (std::isnan(value)) return SetAsString("NaN");
  if (std::isinf(value)) return SetAsString(value > 0 ? "Infinity" : "-Infinity");
  // Writes the fewest digits that read back as the same double, so 0.1 is stored as 0.1. An
  // integer field accepts 2.0, written as 2, but refuses 1.5.
  SetAsString(QString::number(value, 'g', QLocale::FloatingPointShortest));
}

void TField::SetAsBoolean(bool value) {
  if (type_ == ftBoolean) return Store(QByteArray(value ? "t" : "f"));
  if (IsNumeric()) return SetAsString(value ? "1" : "0");
  SetAsString(value ? "True" : "False");
}

void TField::SetAsDateTime(const QDateTime& value) {
  if (!value.isValid()) return Clear();
  switch (type_) {
    case ftDate:
      return SetAsString(value.date().toString("yyyy-MM-dd"));
    case ftTime:
      return SetAsString(value.time().toString("HH:mm:ss.zzz"));
    case ftTimeStampOffset: {
      const int offset = value.offsetFromUtc();
      // The sign is written separately, so the division works on the absolute value: -12600
      // seconds gives 210 minutes and the text -03:30.
      const int minutes = std::abs(offset) / 60;
      return SetAsString(value.toString("yyyy-MM-dd HH:mm:ss.zzz") + (offset < 0 ? "-" : "+") +
                         QString("%1:%2")
                             .arg(minutes / 60, 2, 10, QChar('0'))
                             .arg(minutes % 60, 2, 10, QChar('0')));
    }
    default:
      // The offset is left out, so the date and time are stored as the QDateTime shows them, with
      // no conversion between zones.
      return SetAsString(value.toString("yyyy-MM-dd HH:mm:ss.zzz"));
  }
}

void TField::SetAsBytes(const QByteArray& value) {
  if (type_ == ftBlob) return Store(fd::ByteaToText(value));
  SetAsString(QString::fromUtf8(value));
}

void TField::SetValue(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return Clear();
  switch (value.typeId()) {
    case QMetaType::Bool:
      return SetAsBoolean(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
      return SetAsLargeInt(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
      // Goes directly to text because a value above 2^63 - 1 would turn negative in
      // SetAsLargeInt's signed parameter.
      return SetAsString(QString::number(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
      return SetAsFloat(value.toDouble());
    case QMetaType::QDate:
      return SetAsDateTime(QDateTime(value.toDate(), QTime(0, 0)));
    case QMetaType::QTime:
      // Uses the same base date that ParseIsoDateTime gives to a time without a date.
      return SetAsDateTime(QDateTime(QDate(1899, 12, 30), value.toTime()));
    case QMetaType::QDateTime:
      return SetAsDateTime(value.toDateTime());
    case QMetaType::QByteArray:
      return SetAsBytes(value.toByteArray());
    default:
      return SetAsString(value.toString());
  }
}

// With a handler installed nothing is stored here: the handler must call one of the setters itself
// if the value is to be kept.
void TField::SetText(const QString& value) {
  if (OnSetText)
    OnSetText(this, value);
  else
    SetAsString(value);
}

void TField::Clear() {
  Store(std::nullopt);
}

void TField::FocusControl() {
  TField* field = this;
  // Passes the address of a local variable, so a receiver may use the pointer only while the event
  // is being handled.
  dataSet_->DataEvent(deFocusControl, reinterpret_cast<intptr_t>(&field));
}

// Judges single characters, not the value: 1-2 passes here and is refused by SetAsString. The
// letters of NaN and Infinity are not accepted, though SetAsString takes those words.
bool TField::IsValidChar(QChar c) const {
  switch (type_) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftLongWord:
    case ftBCD:
      return c.isDigit() || c == '+' || c == '-';
    case ftSingle:
    case ftFloat:
    case ftFMTBcd:
      return c.isDigit() || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
    default:
      return true;
  }
}

// ---- TFields ----

TField* TFields::FindField(const QString& name) const {
  // Names are compared without regard to case and the first match wins, so of two columns called
  // id only the first can be reached by name. The list keeps ownership of the field returned.
  for (const auto& f : fields_)
    if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
  return nullptr;
}

// For names that must exist: throws where FindField would return nullptr, so the result needs no
// null check.
TField* TFields::FieldByName(const QString& name) const {
  TField* f = FindField(name);
  if (!f) throw EDatabaseError(QString("フィールド '%1' が見つかりません。").arg(name));
  return f;
}
