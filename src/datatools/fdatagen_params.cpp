/*
 * Sorts a column by the name of its data type, derives from that the kinds of test value it may
 * take, and renders its settings as short texts. The type checks are exact or prefix matches on
 * the type name, mostly after ElementType has taken off an array suffix, and OfferedKinds builds
 * its list from them. ColumnSummary picks the fields that matter for the chosen kind and passes
 * them through the number, date and fixed value formatters. Nothing here keeps state beyond the
 * constant tables.
 */
#include "datatools/fdatagen_params.h"

#include "platform/formatsettings.h"
#include "services/qosub_quote.h"

#include <QLocale>

#include <cmath>

namespace {

// Indexed by the TSetType ordinal, so the order must follow the enum; a kind inserted in one place
// only would shift the names after it.
const char* const kSetTypeNames[SetTypeCount] = {
    "未指定",       "連番",         "連番(日付)",   "連番(時間)",       "連番(日時)",
    "乱数値(数値)", "乱数値(文字)", "乱数値(日付)", "乱数値(時間)",     "乱数値(日時)",
    "選択値",       "固定値",       "テンプレート", "リンクテーブル値", "親テーブル値",
};

// Element types only: IsSupportedType strips "[]" before it looks here, so array names need no
// entries.
const QStringList kSupported = {"smallint",
                                "integer",
                                "bigint",
                                "real",
                                "double precision",
                                "numeric",
                                "decimal",
                                "character",
                                "char",
                                "character varying",
                                "varchar",
                                "national character",
                                "nchar",
                                "national character varying",
                                "nvarchar",
                                "text",
                                "date",
                                "time without time zone",
                                "timestamp without time zone",
                                "time with time zone",
                                "timestamp with time zone",
                                "bytea"};

// No array names here: IsCharType("text[]") is false, and callers that accept arrays pass the
// ElementType first.
const QStringList kCharTypes = {
    "character",          "char",  "character varying",          "varchar", "text",
    "national character", "nchar", "national character varying", "nvarchar"};

// Array names are spelled out, so IsNumericType accepts "integer[]" as it stands, unlike
// IsCharType.
const QStringList kNumericTypes = {"bigint",    "bigserial",   "double precision",   "integer",
                                   "numeric",   "real",        "smallint",           "serial",
                                   "bigint[]",  "bigserial[]", "double precision[]", "integer[]",
                                   "numeric[]", "real[]",      "smallint[]",         "serial[]"};

}  // namespace

QString SetTypeName(TSetType Kind) {
  // An ordinal outside the table, as a cast integer may be, gives an empty name instead of a read
  // past the array.
  if (Kind < 0 || Kind >= SetTypeCount) return QString();
  return QString::fromUtf8(kSetTypeNames[Kind]);
}

// Returns int rather than TSetType because -1 is no enumerator; test for it before casting the
// result.
int SetTypeOfName(const QString& Name) {
  for (int i = 0; i < SetTypeCount; ++i)
    if (Name == QString::fromUtf8(kSetTypeNames[i])) return i;
  return -1;
}

QStringList StrTypeNames() {
  // The position is the value kept in StrType, so reordering would change the meaning of settings
  // already made.
  return {QStringLiteral("英字のみ"), QStringLiteral("数字のみ"), QStringLiteral("英数字"),
          QStringLiteral("全角文字"), QStringLiteral("URL"),      QStringLiteral("メールアドレス"),
          QStringLiteral("電話番号"), QStringLiteral("郵便番号")};
}

void TColParams::ResetSettings() {
  SetType = stNone;
  NullPar = 0;
  NumFrom = NumTo = Marume = 0;
  StrType = 0;
  StrFull = FlgPrefix = false;
  StrDigit.clear();
  StrPrefix.clear();
  DateFrom = DateTo = QDateTime();
  Variable.clear();
  TemplateName1.clear();
  Template1.clear();
  TemplateName2.clear();
  Template2.clear();
  TemplateSep.clear();
  LinkOwner.clear();
  LinkTable.clear();
  LinkColumn.clear();
  // -1 means no linked query yet; CreateLinkQueries sets both positions. RowValues casts the table
  // position to size_t, where -1 exceeds every index, and so yields NULL.
  LinkQueryTabPos = LinkQueryColPos = -1;
}

QString ElementType(const QString& DataType) {
  // Takes off one pair of brackets: "integer[]" becomes "integer".
  return DataType.endsWith(QLatin1String("[]")) ? DataType.chopped(2) : DataType;
}

bool IsArrayType(const QString& DataType) {
  return DataType.endsWith(QLatin1String("[]"));
}

bool IsSupportedType(const QString& DataType) {
  // An array of a supported type gets arrays of the values of its elements.
  return IsOneOf(ElementType(DataType), kSupported);
}
bool IsCharType(const QString& DataType) {
  return IsOneOf(DataType, kCharTypes);
}
bool IsNumericType(const QString& DataType) {
  return IsOneOf(DataType, kNumericTypes);
}
bool IsScaledType(const QString& DataType) {
  // The types whose length the column lists show.
  return IsOneOf(DataType, LengthTypeNames);
}
bool IsNumericOnlyType(const QString& DataType) {
  return DataType == QLatin1String("numeric") || DataType == QLatin1String("numeric[]");
}
bool IsDateLikeType(const QString& DataType) {
  const QString element = ElementType(DataType);
  // The prefix "time" covers both the time and the timestamp names, with or without time zone.
  return element == QLatin1String("date") || element.startsWith(QLatin1String("time"));
}
bool IsTimestampType(const QString& DataType) {
  return DataType.startsWith(QLatin1String("timestamp"));
}

bool IsStringLikeType(const QString& DataType) {
  const QString element = ElementType(DataType);
  return IsCharType(element) || element == QLatin1String("bytea");
}

bool IsUnboundedText(const TColParams& Column) {
  const QString element = ElementType(Column.DataType);
  // A "character varying" with Length 0 is unbounded, one with Length 20 is not; for bytea the
  // length is not looked at.
  return (IsCharType(element) && Column.Length <= 0) || element == QLatin1String("bytea");
}

TSetType SeqDateKindOf(const QString& DataType) {
  const QString element = ElementType(DataType);
  if (element == QLatin1String("date")) return stSeqDate;
  // Whatever is neither date nor timestamp ends as a time kind, even "integer", so check
  // IsDateLikeType first.
  return IsTimestampType(element) ? stSeqDtTm : stSeqTime;
}

TSetType RandDateKindOf(const QString& DataType) {
  const QString element = ElementType(DataType);
  if (element == QLatin1String("date")) return stRandDate;
  return IsTimestampType(element) ? stRandDtTm : stRandTime;
}

bool IsDateKind(TSetType Kind) {
  // Range tests on the enum: the sequence date kinds must stay adjacent, and so must the random
  // ones.
  return (Kind >= stSeqDate && Kind <= stSeqDtTm) || IsRandomDateKind(Kind);
}

bool IsRandomDateKind(TSetType Kind) {
  return Kind >= stRandDate && Kind <= stRandDtTm;
}

QList<TSetType> OfferedKinds(const TColParams& Column, bool KeyColumn, bool ParentMode) {
  // Comes before the NOT NULL test: such a column can only be left out, even when it is NOT NULL.
  if (Column.ServerValue) return {stNone};
  const QString type = ElementType(Column.DataType);
  QList<TSetType> kinds;
  if (!Column.NotNull) kinds << stNone;
  if (!IsSupportedType(type)) {
    // No values of its own for such a type, but what the server reads as one: an expression,
    // entries of a list, values of another table.
    kinds << stVar;
    if (!KeyColumn) kinds << stIn;
    kinds << stLink;
    if (ParentMode) kinds << stMaster;
    return kinds;
  }
  // For a nullable "integer" key column without a parent table the list ends as stNone, stSeqNum,
  // stVar, stLink. A NOT NULL "date" outside any key, with a parent, gets stSeqDate, stVar,
  // stRandDate, stIn, stTemplate, stLink, stMaster.
  kinds << (IsDateLikeType(type) ? SeqDateKindOf(type) : stSeqNum) << stVar;
  // Random values, list entries and template lines can repeat, which a key would refuse.
  if (!KeyColumn) {
    if (IsNumericType(type))
      kinds << stRandNum;
    else if (IsDateLikeType(type))
      kinds << RandDateKindOf(type);
    else
      kinds << stRandStr;
    kinds << stIn << stTemplate;
  }
  kinds << stLink;
  if (ParentMode) kinds << stMaster;
  return kinds;
}

QString FormatPanelNumber(double Value) {
  // NaN and infinities give the empty text too, just as 0 does.
  if (Value == 0 || !std::isfinite(Value)) return QString();
  return QString::number(Value, 'g', QLocale::FloatingPointShortest);
}

QString FormatKindDateTime(const QDateTime& Value, TSetType Kind) {
  // An unset bound becomes empty text, so ColumnSummary shows an open range such as "～" with
  // nothing after it.
  if (!Value.isValid()) return QString();
  switch (Kind) {
    case stSeqDate:
    case stRandDate:
      return Value.toString(FormatSettings.ShortDateFormat);
    case stSeqTime:
    case stRandTime:
      return Value.toString(FormatSettings.LongTimeFormat);
    default:
      return Value.toString(FormatSettings.ShortDateFormat + u' ' + FormatSettings.LongTimeFormat);
  }
}

QString FixedValueSQL(const QStringList& Lines) {
  QString text = TrimBlanks(Lines.join(u' '));
  // The statement builders put their own commas between values, so a comma left at the end would
  // break the SQL. Only one goes: "1," becomes "1", but "1,," becomes "1,".
  if (text.endsWith(u',')) text.chop(1);
  return text;
}

QString ColumnSummary(const TColParams& Column) {
  QString text;
  switch (Column.SetType) {
    case stSeqNum:
    case stRandNum:
      if (Column.FlgPrefix && !Column.StrPrefix.isEmpty())
        text += Column.StrPrefix + QStringLiteral(" + ");
      // A bound of 0 prints as nothing: 0 to 100 shows "～100". With prefix "A", start 1, end 0 and
      // step 5 the whole text is "A + 1～(5)".
      if (Column.NumFrom != 0 || Column.NumTo != 0)
        text += FormatPanelNumber(Column.NumFrom) + QStringLiteral("～") +
                FormatPanelNumber(Column.NumTo);
      if (Column.Marume != 0) text += u'(' + FormatPanelNumber(Column.Marume) + u')';
      break;
    case stRandStr:
      // value() gives an empty text for an index outside the list.
      text = StrTypeNames().value(Column.StrType);
      break;
    case stSeqDate:
    case stSeqTime:
    case stSeqDtTm:
      text = FormatKindDateTime(Column.DateFrom, Column.SetType) + QStringLiteral("～");
      break;
    case stRandDate:
    case stRandTime:
    case stRandDtTm:
      text = FormatKindDateTime(Column.DateFrom, Column.SetType) + QStringLiteral("～") +
             FormatKindDateTime(Column.DateTo, Column.SetType);
      break;
    case stIn: {
      // Empty lines at the end of the list leave a run of commas, all of which are dropped: "a",
      // "b", "", "" joins to "a,b,," and shows as "a,b".
      text = TrimBlanks(Column.Variable.join(u','));
      while (text.endsWith(u',')) text.chop(1);
      break;
    }
    case stVar:
      text = FixedValueSQL(Column.Variable);
      break;
    case stTemplate:
      text = Column.TemplateName1 + u' ' + Column.TemplateName2;
      break;
    case stMaster:
      text = Column.LinkColumn;
      break;
    case stLink: {
      // Each dot comes with its own part, so an empty owner gives "table.column" without a leading
      // dot.
      if (!Column.LinkOwner.isEmpty()) text += Column.LinkOwner + u'.';
      if (!Column.LinkTable.isEmpty()) text += Column.LinkTable + u'.';
      text += Column.LinkColumn;
      break;
    }
    case stNone:
      break;
  }
  // Applies to every kind, stNone included; a share of 10 adds " NULL10%", the last percent sign
  // being literal.
  if (Column.NullPar != 0) text += QStringLiteral(" NULL%1%").arg(Column.NullPar);
  return text;
}
