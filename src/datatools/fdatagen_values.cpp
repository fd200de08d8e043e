#include "datatools/fdatagen_values.h"

#include "platform/ui/textfile.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString kAlnum = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
// Full-width digits, the first kana of each row (hiragana, then katakana) and the ideographic
// space.
const QString kFullWidth = QStringLiteral(
    "０１２３４５６７８９"
    "あいうえおかきくけこさしすせそたちつてとなにぬねのはまやらわ"
    "アイウエオカキクケコサシスセソタチツテトナニヌネノハマヤラワ"
    "\u3000");
const char* const kDomains[6] = {".com", ".co.jp", ".ne.jp", ".or.jp", ".jp", ".net"};

constexpr double kInt64Limit = 9.2e18;

bool IsIntegral(long double x) {
  return std::isfinite(double(x)) && std::fabs(double(x)) < kInt64Limit && std::floor(x) == x;
}

// A number without exponent: integers as such, other values in their shortest exact form.
QString DecimalText(long double x) {
  if (IsIntegral(x)) return QString::number(qint64(x));
  return QString::number(double(x), 'f', QLocale::FloatingPointShortest);
}

// A number for a numeric column: integral values as integers (so integer columns take them),
// others as floating point.
QVariant NumberValue(long double x) {
  if (IsIntegral(x)) return QVariant::fromValue(qint64(x));
  return QVariant(double(x));
}

qint64 PowerOfTen(int n) {
  qint64 p = 1;
  for (int i = 0; i < std::min(n, 18); ++i) p *= 10;
  return p;
}

// Digits after the point of a number's shortest text; 0 without a point.
int DecimalsOf(double x) {
  const QString text = QString::number(x, 'f', QLocale::FloatingPointShortest);
  const qsizetype point = text.indexOf(u'.');
  return point < 0 ? 0 : int(text.size() - point - 1);
}

// The largest value of the narrow integer types, which a random number drawn across the default
// range would overflow; 0 for the other types.
qint64 LargestInteger(const QString& DataType) {
  if (DataType == QLatin1String("smallint") || DataType == QLatin1String("smallint[]"))
    return 32767;
  if (DataType == QLatin1String("integer") || DataType == QLatin1String("integer[]") ||
      DataType == QLatin1String("serial") || DataType == QLatin1String("serial[]"))
    return 2147483647;
  return 0;
}

int RandomPart(TDataGenRandom& rand, int lo, int hi, bool lowEq, bool highEq, int min, int max) {
  if (lowEq && highEq) return lo + int(rand.Random(hi - lo + 1));
  if (lowEq) return lo + int(rand.Random(max - lo + 1));
  if (highEq) return min + int(rand.Random(hi - min + 1));
  return min + int(rand.Random(max - min + 1));
}

QString Padded(qint64 value, int digits) {
  return QString::number(value).rightJustified(digits, u'0');
}

QString PhoneNumber(TDataGenRandom& rand) {
  auto n = [&](int k) { return rand.Random(k) + 1; };
  switch (rand.Random(5)) {
    case 0:
      return "03-" + Padded(n(9999), 4) + "-" + Padded(n(9999), 4);
    case 1:
      return "04-" + Padded(n(9999), 4) + "-" + Padded(n(9999), 4);
    case 2:
      return "06-" + Padded(n(9999), 4) + "-" + Padded(n(9999), 4);
    case 3:
      return "0" + Padded(n(99), 2) + "-" + Padded(n(999), 3) + "-" + Padded(n(9999), 4);
    default:
      return "0" + Padded(n(999), 3) + "-" + Padded(n(99), 2) + "-" + Padded(n(9999), 4);
  }
}

}  // namespace

TDataGenRandom::TDataGenRandom()
    : engine_((quint64(std::random_device{}()) << 32) | std::random_device{}()) {}

QDateTime DataGenZeroDate() {
  return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

namespace {

// A date and time as they read, held in UTC so that no time zone takes part: making one, moving
// it and writing it cost no look at the system's zone (a file status call each, a million times
// in a run) and no hour is missing from it, as one is from a local day that changes its clocks.
QDateTime WallClock(const QDate& Date, const QTime& Time) {
  return QDateTime(Date, Time, Qt::UTC);
}

QDateTime WallClock(const QDateTime& Value) {
  const QDateTime from = Value.isValid() ? Value : DataGenZeroDate();
  return WallClock(from.date(), from.time());
}

// The parts of a date and time as they read.
struct TWallParts {
  int year, month, day, hour, minute, second;
};

TWallParts PartsOf(const QDateTime& Value) {
  const QDateTime from = Value.isValid() ? Value : DataGenZeroDate();
  const QTime t = from.time();
  TWallParts p{0, 0, 0, t.hour(), t.minute(), t.second()};
  // The three parts of the date in one conversion (each of year(), month() and day() makes one).
  from.date().getDate(&p.year, &p.month, &p.day);
  return p;
}

// The days of a month of the calendar of QDate; 0 for the year 0, which it does not have.
int DaysInMonth(int Year, int Month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Year == 0 || Month < 1 || Month > 12) return 0;
  return Month == 2 && QDate::isLeapYear(Year) ? 29 : kDays[Month - 1];
}

enum class TDrawKind { Date, Time, DateTime };

TDrawKind DrawKindOf(const QString& Kind) {
  if (Kind == QLatin1String("TIME")) return TDrawKind::Time;
  if (Kind == QLatin1String("DATE")) return TDrawKind::Date;
  return TDrawKind::DateTime;
}

// RandomDateTime as the parts of a wall-clock value (see WallClock), drawn from the bounds'
// parts; they may name no real date only when the bounds do not.
TWallParts RandomParts(TDrawKind Kind, const TWallParts& From, const TWallParts& To,
                       TDataGenRandom& Rand) {
  int year = From.year, month = From.month, day = From.day;
  int hour = From.hour, minute = From.minute, second = From.second;
  // Whether every part drawn so far equals that of the lower and of the upper bound.
  bool lowEq = true, highEq = true;
  auto step = [&](int& part, int lo, int hi, int min, int max) {
    part = RandomPart(Rand, lo, hi, lowEq, highEq, min, max);
    lowEq = lowEq && part == lo;
    highEq = highEq && part == hi;
  };
  if (Kind != TDrawKind::Time) {
    year = From.year + int(Rand.Random(qint64(To.year) - From.year + 1));
    lowEq = year == From.year;
    highEq = year == To.year;
    step(month, From.month, To.month, 1, 12);
    step(day, From.day, To.day, 1, DaysInMonth(year, month));
  } else {
    highEq = To.year == year && To.month == month && To.day == day;
  }
  if (Kind != TDrawKind::Date) {
    step(hour, From.hour, To.hour, 0, 23);
    step(minute, From.minute, To.minute, 0, 59);
    step(second, From.second, To.second, 0, 59);
  }
  return {year, month, day, hour, minute, second};
}

bool IsRealDateTime(const TWallParts& p) {
  return QDate::isValid(p.year, p.month, p.day) && QTime::isValid(p.hour, p.minute, p.second);
}

// The parts as the server reads a date and time: "yyyy-MM-dd HH:mm:ss", written digit by digit
// (a formatter that reads its pattern anew for every value costs more than the rest of a row);
// none when the year has not four digits.
std::optional<QString> WallText(const TWallParts& p) {
  if (p.year < 1 || p.year > 9999) return std::nullopt;
  QString text = QStringLiteral("0000-00-00 00:00:00");
  QChar* out = text.data();
  const auto put = [out](int at, int number, int digits) {
    for (int i = digits - 1; i >= 0; --i, number /= 10) out[at + i] = QChar(u'0' + number % 10);
  };
  put(0, p.year, 4);
  put(5, p.month, 2);
  put(8, p.day, 2);
  put(11, p.hour, 2);
  put(14, p.minute, 2);
  put(17, p.second, 2);
  return text;
}

// RandomDateTime as a wall-clock value (see WallClock).
QDateTime RandomWallClock(const QString& Kind, const QDateTime& DateFrom, const QDateTime& DateTo,
                          TDataGenRandom& Rand) {
  const TWallParts p = RandomParts(DrawKindOf(Kind), PartsOf(DateFrom), PartsOf(DateTo), Rand);
  if (!IsRealDateTime(p)) return WallClock(DataGenZeroDate());
  return WallClock(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

}  // namespace

QDateTime RandomDateTime(const QString& Kind, const QDateTime& DateFrom, const QDateTime& DateTo,
                         TDataGenRandom& Rand) {
  const QDateTime value = RandomWallClock(Kind, DateFrom, DateTo, Rand);
  const QDateTime local(value.date(), value.time());
  return local.isValid() ? local : DataGenZeroDate();
}

bool DrawNull(const TColParams& Column, TDataGenRandom& Rand) {
  const bool below = Rand.Random(100) < Column.NullPar;
  return below && Column.SetType != stVar;
}

QVariant SequenceValue(const TColParams& Column, int Row) {
  const long double x = (long double)Row * Column.Marume + Column.NumFrom;
  const int prefix = IsCharType(Column.DataType) ? int(Column.StrPrefix.size()) : 0;
  if (Column.StrFull) {
    const QString s = DecimalText(x);
    const int zeros = Column.Length - int(s.size()) - (Column.FlgPrefix ? prefix : 0);
    const QString padded = QString(std::max(zeros, 0), u'0') + s;
    return Column.FlgPrefix ? Column.StrPrefix + padded : padded;
  }
  if (Column.FlgPrefix) return Column.StrPrefix + DecimalText(x);
  if (!IsNumericType(Column.DataType)) return DecimalText(x);
  return NumberValue(x);
}

QVariant RandomNumberValue(const TColParams& Column, TDataGenRandom& Rand) {
  // Values are drawn in units of 10^-b: the column's scale, or the decimals of the rounding unit
  // when it has more, so that the range stays that of the bounds.
  int b = Column.Scale;
  if (Column.Marume != 0) b = std::max(b, DecimalsOf(Column.Marume));
  const qint64 unit = PowerOfTen(b);
  qint64 r;
  if (Column.NumTo != 0) {
    const long double span =
        std::floor(((long double)Column.NumTo - Column.NumFrom) * unit + 1e-9L);
    r = Rand.Random(span >= kInt64Limit ? std::numeric_limits<qint64>::max() : qint64(span));
  } else {
    // Without an upper bound the values run from NumFrom up to what the column holds: below
    // 10^(precision - scale) for a numeric of a given precision, up to the largest value of a
    // smallint or an integer, and otherwise across 2147483647 units.
    const long double from = std::max<long double>(Column.NumFrom, 0);
    qint64 count = 2147483647;
    if (Column.Length >= 1) {
      count = PowerOfTen(Column.Length - Column.Scale + b) - qint64(std::ceil(from * unit));
    } else if (const qint64 largest = LargestInteger(Column.DataType); largest > 0) {
      count = std::min<qint64>(count, (largest - qint64(std::ceil(from)) + 1) * unit);
    }
    r = Rand.Random(count);
  }
  if (Column.Marume != 0) {
    const qint64 m = std::llround((long double)Column.Marume * unit);
    if (m != 0) r = (r / m) * m;
  } else if (b == 0 && IsNumericOnlyType(Column.DataType)) {
    // An unconstrained numeric: 0 to 4 random decimal places.
    b = int(Rand.Random(5));
  }
  if (b == 0) return NumberValue((long double)Column.NumFrom + r);
  // Exact decimal text, so that no binary rounding reaches the column.
  const long double value = (long double)Column.NumFrom + (long double)r / PowerOfTen(b);
  if (IsIntegral(value)) return NumberValue(value);
  return QString::number(double(value), 'f', std::min(b, 18));
}

QString RandomStringValue(const TColParams& Column, TDataGenRandom& Rand, bool IsSJIS) {
  if (Column.StrType == 6) return PhoneNumber(Rand);
  if (Column.StrType == 7) {
    const qint64 a = Rand.Random(999) + 1;
    return Padded(a, 3) + "-" + Padded(Rand.Random(9999) + 1, 4);
  }
  const bool unbounded = IsUnboundedText(Column);
  const int digit = Column.StrDigit.trimmed().toInt();
  int length;
  if (Column.StrFull && !unbounded)
    length = Column.Length;
  else if ((digit >= 1 && Column.StrType >= 0 && Column.StrType <= 3) || unbounded)
    length = int(Rand.Random(digit)) + 1;
  else
    length = int(Rand.Random(Column.Length)) + 1;
  switch (Column.StrType) {
    case 3:
      if (Column.CharUsed)
        length = std::max(length, 1);
      else
        length = std::max(length / (IsSJIS ? 2 : 3), 1);
      break;
    case 4:
      length = std::max(length - 10, 3);
      break;
    case 5:
      length = std::max(length - 10, 4);
      break;
    default:
      break;
  }
  // Written into its place character by character: appended one at a time, each character
  // cost a call and a check of the string's room.
  QString s(std::max(length, 0), Qt::Uninitialized);
  QChar* out = s.data();
  for (int i = 0; i < length; ++i) {
    switch (Column.StrType) {
      case 1:
        out[i] = QChar(u'0' + int(Rand.Random(10)));
        break;
      case 2:
        out[i] = kAlnum.at(Rand.Random(36));
        break;
      case 3:
        out[i] = kFullWidth.at(Rand.Random(71));
        break;
      default:
        out[i] = kLetters.at(Rand.Random(26));
        break;
    }
  }
  if (Column.StrType == 4) {
    s = "www." + s.toLower() + QString::fromLatin1(kDomains[Rand.Random(6)]);
  } else if (Column.StrType == 5) {
    // The k-th character stands on both sides of the at sign.
    const int k = int(Rand.Random(s.size() - 1)) + 2;
    s = (s.left(k) + u'@' + s.mid(k - 1)).toLower() + QString::fromLatin1(kDomains[Rand.Random(6)]);
  }
  if (Column.StrType == 3 && Column.CharUsed) {
    if (!unbounded && s.size() > 2 * Column.Length) s.truncate(2 * Column.Length);
  } else if (s.size() > 1024) {
    s.truncate(1024);
  }
  return s;
}

QString TemplateValue(const TColParams& Column, TDataGenRandom& Rand) {
  QString s;
  if (!Column.Template1.isEmpty()) s = Column.Template1.at(Rand.Random(Column.Template1.size()));
  if (!Column.Template2.isEmpty()) {
    const QString second = Column.Template2.at(Rand.Random(Column.Template2.size()));
    if (!s.isEmpty()) s += Column.TemplateSep;
    s += second;
  }
  if (!IsUnboundedText(Column) && Column.Length > 0 && s.size() > Column.Length)
    s.truncate(Column.Length);
  return s;
}

std::optional<QString> DataGenValueText(const QVariant& Value) {
  if (Value.isNull()) return std::nullopt;
  switch (Value.typeId()) {
    case QMetaType::LongLong:
      return QString::number(Value.toLongLong());
    case QMetaType::Double:
      return QString::number(Value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime: {
      const QDateTime value = Value.toDateTime();
      if (std::optional<QString> text = WallText(PartsOf(value))) return text;
      return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    default:
      return Value.toString();
  }
}

void AppendArrayElement(QString& Array, const std::optional<QString>& Value) {
  if (!Value) {
    Array += QLatin1String("NULL");
    return;
  }
  // The value goes in in runs between the characters that need a backslash, not one character
  // at a time: a batch holds the values of thousands of rows.
  Array += u'"';
  const QChar* text = Value->constData();
  qsizetype from = 0;
  for (qsizetype i = 0; i < Value->size(); ++i) {
    if (text[i] != u'"' && text[i] != u'\\') continue;
    Array.append(text + from, i - from);
    Array += u'\\';
    from = i;
  }
  Array.append(text + from, Value->size() - from);
  Array += u'"';
}

std::vector<std::optional<QString>> ArrayElements(const QString& Array) {
  std::vector<std::optional<QString>> elements;
  const QChar* text = Array.constData();
  const qsizetype end = Array.size() - 1;  // the closing brace
  qsizetype i = 1;                         // after the opening brace
  while (i < end) {
    if (text[i] != u'"') {
      // Unquoted: NULL is the only element written so.
      qsizetype j = i;
      while (j < end && text[j] != u',') ++j;
      elements.emplace_back();
      i = j + 1;
      continue;
    }
    QString value;
    for (++i; i < end && text[i] != u'"'; ++i) {
      if (text[i] == u'\\') ++i;
      value += text[i];
    }
    elements.emplace_back(std::move(value));
    i += 2;  // the closing quote and the comma
  }
  return elements;
}

namespace {

// An array of values of the element type: one for a sequence, one to three drawn values for a
// random kind, each an element of an array literal.
QString ArrayValue(const TColParams& Column, int Row, TDataGenRandom& Rand, bool IsSJIS) {
  TColParams element = Column;
  element.DataType = ElementType(Column.DataType);
  const bool random = Column.SetType >= stRandNum && Column.SetType <= stRandDtTm;
  const qint64 count = random ? 1 + Rand.Random(3) : 1;
  QString array(u'{');
  for (qint64 i = 0; i < count; ++i) {
    if (i > 0) array += u',';
    AppendArrayElement(array, DataGenValueText(GenerateValue(element, Row, Rand, IsSJIS)));
  }
  return array + u'}';
}

}  // namespace

std::optional<QString> GenerateValueText(const TColParams& Column, int Row, TDataGenRandom& Rand,
                                         bool IsSJIS) {
  // A random date or time goes from its drawn parts to its text, without the date-time object
  // between them that would be made from the parts and taken apart again.
  const bool date =
      Column.SetType == stRandDate || Column.SetType == stRandTime || Column.SetType == stRandDtTm;
  if (!date || IsArrayType(Column.DataType))
    return DataGenValueText(GenerateValue(Column, Row, Rand, IsSJIS));
  const TDrawKind kind = Column.SetType == stRandDate   ? TDrawKind::Date
                         : Column.SetType == stRandTime ? TDrawKind::Time
                                                        : TDrawKind::DateTime;
  const TWallParts p = RandomParts(kind, PartsOf(Column.DateFrom), PartsOf(Column.DateTo), Rand);
  if (!IsRealDateTime(p)) return WallText(PartsOf(DataGenZeroDate()));
  if (std::optional<QString> text = WallText(p)) return text;
  return DataGenValueText(
      WallClock(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second)));
}

QVariant GenerateValue(const TColParams& Column, int Row, TDataGenRandom& Rand, bool IsSJIS) {
  // The kinds computed from the settings make the elements of an array column; a list entry or
  // a template line is the whole value, as the user wrote it.
  if (IsArrayType(Column.DataType) && Column.SetType >= stSeqNum && Column.SetType <= stRandDtTm)
    return ArrayValue(Column, Row, Rand, IsSJIS);
  switch (Column.SetType) {
    case stSeqNum:
      return SequenceValue(Column, Row);
    case stSeqDate:
      return WallClock(Column.DateFrom).addDays(Row);
    case stSeqTime:
    case stSeqDtTm:
      return WallClock(Column.DateFrom).addSecs(Row);
    case stRandNum:
      return RandomNumberValue(Column, Rand);
    case stRandStr:
      return RandomStringValue(Column, Rand, IsSJIS);
    case stRandDate:
      return RandomWallClock(QStringLiteral("DATE"), Column.DateFrom, Column.DateTo, Rand);
    case stRandTime:
      return RandomWallClock(QStringLiteral("TIME"), Column.DateFrom, Column.DateTo, Rand);
    case stRandDtTm:
      return RandomWallClock(QStringLiteral("DATETIME"), Column.DateFrom, Column.DateTo, Rand);
    case stIn: {
      // The server reads the entry as the column's type.
      const qint64 i = Rand.Random(Column.Variable.size());
      if (i >= Column.Variable.size()) return QVariant();
      return Column.Variable.at(i);
    }
    case stTemplate:
      return TemplateValue(Column, Rand);
    default:
      return QVariant();
  }
}

bool IsSJISEncoding(const QString& EncodingName) {
  return EncodingName.indexOf(QLatin1String("SJIS")) > 0;
}

QString DataGenDir() {
  return ProgramDataDir + QStringLiteral("DATAGEN/");
}

QStringList TemplateNames() {
  QDir dir(DataGenDir());
  QStringList names;
  const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.txt"), QStringLiteral("*.TXT")},
                                                QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& file : files) names << file.completeBaseName();
  names.removeDuplicates();
  return names;
}

void LoadTemplateFiles(TColParams& Column) {
  const TTextEncoding encoding = GetFileEncoding();
  try {
    if (!Column.TemplateName1.isEmpty())
      Column.Template1 =
          SplitLines(ReadTextFile(DataGenDir() + Column.TemplateName1 + ".txt", encoding));
    if (!Column.TemplateName2.isEmpty())
      Column.Template2 =
          SplitLines(ReadTextFile(DataGenDir() + Column.TemplateName2 + ".txt", encoding));
  } catch (const Exception&) {
    // An unreadable template leaves its list as it was.
  }
}
