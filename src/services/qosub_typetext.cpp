// Type texts: catalog type names and type modifiers turned into what a user writes.
#include "services/qosub_quote.h"

#include "services/qosub_options.h"

namespace {

// Type modifiers as the server encodes them: character types length + 4; numeric
// ((precision << 16) | scale) + 4 with the scale as a signed 11-bit field (negative scales
// exist from PostgreSQL 15; earlier servers only wrote 0 to 1000, which read the same); bit and
// time types the plain number; interval (range << 16) | precision.
constexpr int kVarHeader = 4;
constexpr int kIntervalNoPrecision = 0xFFFF;
constexpr int kIntervalFullRange = 0x7FFF;

int NumericPrecision(int typmod) {
  return ((typmod - kVarHeader) >> 16) & 0xFFFF;
}
int NumericScale(int typmod) {
  return (((typmod - kVarHeader) & 0x7FF) ^ 1024) - 1024;
}

struct IntervalFields {
  int Range;
  const char* Text;
};

constexpr IntervalFields kIntervalFields[] = {
    {0x0002, " MONTH"},
    {0x0004, " YEAR"},
    {0x0006, " YEAR TO MONTH"},
    {0x0008, " DAY"},
    {0x0400, " HOUR"},
    {0x0408, " DAY TO HOUR"},
    {0x0800, " MINUTE"},
    {0x0C00, " HOUR TO MINUTE"},
    {0x0C08, " DAY TO MINUTE"},
    {0x1000, " SECOND"},
    {0x1800, " MINUTE TO SECOND"},
    {0x1C00, " HOUR TO SECOND"},
    {0x1C08, " DAY TO SECOND"},
};

bool HasSecondsPrecision(int range) {
  return range == 0x1000 || range == 0x1800 || range == 0x1C00 || range == 0x1C08 ||
         range == kIntervalFullRange;
}

// The seconds precision 0 to 6 of an interval typmod that carries one, else -1.
int IntervalSecondsPrecision(int typmod) {
  const int range = (typmod >> 16) & 0xFFFF, precision = typmod & 0xFFFF;
  return HasSecondsPrecision(range) && precision <= 6 ? precision : -1;
}

const char* IntervalFieldText(int range) {
  for (const IntervalFields& f : kIntervalFields)
    if (f.Range == range) return f.Text;
  return nullptr;
}

// The qualifier of an interval typmod; WithPrecision adds the seconds precision.
QString IntervalQualifier(int typmod, bool WithPrecision) {
  const int range = (typmod >> 16) & 0xFFFF, precision = typmod & 0xFFFF;
  const int seconds = IntervalSecondsPrecision(typmod);
  if (precision == kIntervalNoPrecision) {
    const char* text = IntervalFieldText(range);
    return text ? QString::fromLatin1(text) : QString();
  }
  if (seconds < 0) return {};
  QString text;
  if (range != kIntervalFullRange) text = QString::fromLatin1(IntervalFieldText(range));
  if (WithPrecision) text += QStringLiteral(" (%1)").arg(seconds);
  return text;
}

bool IsBitType(const QString& t) {
  return t == u"bit" || t == u"bit[]" || t == u"bit varying" || t == u"bit varying[]";
}

void SplitArray(const QString& TypeName, QString& Base, QString& Array) {
  if (TypeName.endsWith(QStringLiteral("[]"))) {
    Base = TypeName.left(TypeName.size() - 2);
    Array = QStringLiteral("[]");
  } else {
    Base = TypeName;
    Array.clear();
  }
}

QString FieldText(const QVariant& v) {
  return v.isNull() ? QString() : v.toString();
}

}  // namespace

const QStringList CharTypeNames{
    "character",   "char",   "character varying",   "varchar",
    "character[]", "char[]", "character varying[]", "varchar[]",
};

const QStringList LengthTypeNames{
    "character",
    "char",
    "character varying",
    "varchar",
    "bit",
    "bit varying",
    "numeric",
    "character[]",
    "char[]",
    "character varying[]",
    "varchar[]",
    "bit[]",
    "bit varying[]",
    "numeric[]",
    "interval",
    "interval[]",
    "interval SECOND",
    "interval SECOND[]",
    "interval DAY TO SECOND",
    "interval DAY TO SECOND[]",
    "interval HOUR TO SECOND",
    "interval HOUR TO SECOND[]",
    "interval MINUTE TO SECOND",
    "interval MINUTE TO SECOND[]",
};

const QStringList IntervalTypeNames{"interval", "interval[]"};

const QStringList NumericTypeNames{"numeric", "numeric[]"};

const QStringList TimeTypeNames{
    "time with time zone",         "time without time zone",        "timestamp with time zone",
    "timestamp without time zone", "time with time zone[]",         "time without time zone[]",
    "timestamp with time zone[]",  "timestamp without time zone[]",
};

QString FormatTypmod(const QString& TypeName, int Typmod) {
  if (Typmod == -1) return {};
  if (IntervalTypeNames.contains(TypeName)) {
    const int seconds = IntervalSecondsPrecision(Typmod);
    return seconds < 0 ? QString() : QString::number(seconds);
  }
  if (NumericTypeNames.contains(TypeName)) {
    const int precision = NumericPrecision(Typmod), scale = NumericScale(Typmod);
    if (precision != 0 && scale != 0) return QStringLiteral("%1,%2").arg(precision).arg(scale);
    return precision != 0 ? QString::number(precision) : QString();
  }
  if (IsBitType(TypeName) || TimeTypeNames.contains(TypeName)) return QString::number(Typmod);
  return QString::number(Typmod - kVarHeader);
}

QString FormatTypeName(const QString& TypeName, int Typmod, bool UseLowerName) {
  QString base, array;
  SplitArray(TypeName, base, array);
  if (Typmod == -1) {
    // Each dotted part quoted as needed. The quotes of the text stay in place while it is split:
    // they tell a dot inside a name from one between names, and a name without a dot keeps them
    // ("My Dom", "user"), since the blanks of "character varying" forbid quoting it afresh.
    return QuoteNameList(base, false, QStringLiteral("."), UseLowerName) + array;
  }
  if (TimeTypeNames.contains(TypeName)) {
    const qsizetype blank = TypeName.indexOf(u' ');
    return TypeName.left(blank) + QStringLiteral("(%1)").arg(Typmod) + TypeName.mid(blank);
  }
  if (TypeName.contains(QStringLiteral("interval")))
    return base + IntervalQualifier(Typmod, true) + array;
  if (TypeName.contains(QStringLiteral("numeric")))
    return base +
           QStringLiteral("(%1,%2)").arg(NumericPrecision(Typmod)).arg(NumericScale(Typmod)) +
           array;
  if (TypeName.contains(QStringLiteral("bit")))
    return base + QStringLiteral("(%1)").arg(Typmod) + array;
  return base + QStringLiteral("(%1)").arg(Typmod - kVarHeader) + array;
}

QString FormatTypeName(const QString& TypeName, int Typmod) {
  return FormatTypeName(TypeName, Typmod, AppOption.UseLowerName);
}

QString AppendIntervalFields(const QString& TypeName, int Typmod) {
  QString base, array;
  SplitArray(TypeName, base, array);
  return base + IntervalQualifier(Typmod, false) + array;
}

QString GetTypeLengthText(const QString& TypeName, const QVariant& LengthValue,
                          const QVariant& PrecisionValue, const QVariant& ScaleValue) {
  if (CharTypeNames.contains(TypeName)) return FieldText(LengthValue);
  if (NumericTypeNames.contains(TypeName)) {
    if (PrecisionValue.isNull()) return {};
    if (ScaleValue.isNull()) return FieldText(PrecisionValue);
    return FieldText(PrecisionValue) + u',' + FieldText(ScaleValue);
  }
  if (LengthTypeNames.contains(TypeName)) return FieldText(PrecisionValue);
  return {};
}

void GetTypeLengthText(const QString& TypeName, const QVariant& Length, const QVariant& Precision,
                       const QVariant& Scale, const QVariant& /*Length2*/,
                       const QVariant& /*CharUsed*/, QString& Text) {
  Text = GetTypeLengthText(TypeName, Length, Precision, Scale);
}
