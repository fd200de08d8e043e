#pragma once

// The settings of one column of the test-data generator: the kind of value the column receives
// and its parameters, the type classes by which the generator tells columns apart, the kinds a
// column may take, and the one-line summary the column list shows.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The kinds of value; the ordinal is what the settings file stores.
enum TSetType {
  stNone,      // 未指定: the column is left out of the statement
  stSeqNum,    // 連番
  stSeqDate,   // 連番(日付)
  stSeqTime,   // 連番(時間)
  stSeqDtTm,   // 連番(日時)
  stRandNum,   // 乱数値(数値)
  stRandStr,   // 乱数値(文字)
  stRandDate,  // 乱数値(日付)
  stRandTime,  // 乱数値(時間)
  stRandDtTm,  // 乱数値(日時)
  stIn,        // 選択値: one of a list of values
  stVar,       // 固定値: an SQL expression written into the statement
  stTemplate,  // テンプレート: lines of one or two template files
  stLink,      // リンクテーブル値: a column of another table
  stMaster,    // 親テーブル値: a column of the current row of the parent table
};
inline constexpr int SetTypeCount = 15;

// The display name of a kind ("未指定", "連番", ...).
QString SetTypeName(TSetType Kind);
// The kind a display name stands for; -1 for any other text.
int SetTypeOfName(const QString& Name);

// The string kinds of random strings, by their index: 0 letters, 1 digits, 2 letters and digits,
// 3 full-width characters, 4 URL, 5 mail address, 6 telephone number, 7 postal code.
QStringList StrTypeNames();

// One column of the target table: facts from the catalog, then the settings.
struct TColParams {
  // ---- From the catalog ----
  QString ColumnName;
  // The type name without modifiers, as format_type prints it for a null modifier.
  QString DataType;
  // The numbers of the type's modifier: a length or precision, and the scale of scaled types.
  int Length = 0;
  bool CharUsed = false;  // character types: lengths count characters
  int Scale = 0;
  bool NotNull = false;
  QString Default;  // the DEFAULT expression; empty when none
  // The server makes the value itself (a generated column, an identity GENERATED ALWAYS): no
  // value can be given, so the column can only be left out.
  bool ServerValue = false;
  // The type a value of the column is read as before the column takes it: the column's type,
  // or the type under a domain, without its modifier, as an SQL name (so that the column's own
  // length and checks apply as to a value of an INSERT).
  QString SendType;
  // The labels of an enum type, in their order; empty for other types.
  QStringList EnumLabels;

  // ---- The settings ----
  TSetType SetType = stNone;
  int NullPar = 0;     // share of NULLs in percent
  double NumFrom = 0;  // start of a sequence, lower bound of random numbers
  double NumTo = 0;    // upper bound of random numbers
  double Marume = 0;   // step of a sequence, rounding unit of random numbers
  int StrType = 0;     // string kind of random strings
  bool StrFull = false;
  QString StrDigit;  // most characters of a random string, as text
  QString StrPrefix;
  bool FlgPrefix = false;
  QDateTime DateFrom;  // invalid: none
  QDateTime DateTo;
  QStringList Variable;  // the value list, or the lines of the fixed expression
  QString TemplateName1;
  QStringList Template1;  // read when a run or test starts
  QString TemplateName2;
  QStringList Template2;
  QString TemplateSep;
  QString LinkOwner;
  QString LinkTable;
  QString LinkColumn;  // of the linked table, or of the parent table
  int LinkQueryTabPos = -1;
  int LinkQueryColPos = -1;

  // Every setting back to none; the catalog facts stay.
  void ResetSettings();
};

// ---- Type classes: DataType compared exactly ----
// The type of an array's elements ("integer" of "integer[]"); any other type itself.
QString ElementType(const QString& DataType);
bool IsArrayType(const QString& DataType);
// The types the generator makes values of; an array of one of them as well.
bool IsSupportedType(const QString& DataType);
bool IsCharType(const QString& DataType);
bool IsNumericType(const QString& DataType);
bool IsScaledType(const QString& DataType);
bool IsNumericOnlyType(const QString& DataType);  // "numeric", "numeric[]"
bool IsDateLikeType(const QString& DataType);     // "date" and the time and timestamp types
bool IsTimestampType(const QString& DataType);
// The character types and bytea, which takes the bytes of a text.
bool IsStringLikeType(const QString& DataType);
// A character column without a declared length ("text", "character varying" without one), or
// bytea: the server takes values of any length, so no length limit applies to it.
bool IsUnboundedText(const TColParams& Column);

// The sequence and random date kinds that fit a date-like type: date, time or date and time.
TSetType SeqDateKindOf(const QString& DataType);
TSetType RandDateKindOf(const QString& DataType);
bool IsDateKind(TSetType Kind);        // the six date, time and date-time kinds
bool IsRandomDateKind(TSetType Kind);  // the three random ones

// The kinds offered for a column, in the order of the kind list. KeyColumn: the column belongs to
// the primary key or a unique constraint; ParentMode: the generator follows a parent table.
QList<TSetType> OfferedKinds(const TColParams& Column, bool KeyColumn, bool ParentMode);

// ---- Texts ----
// A number as the settings panel shows it: the shortest decimal text; 0 as the empty text.
QString FormatPanelNumber(double Value);
// A date, time or date and time in the program's formats, by the kind's family.
QString FormatKindDateTime(const QDateTime& Value, TSetType Kind);
// The fixed value as it stands in a statement: the lines joined by blanks, trimmed, without one
// trailing comma.
QString FixedValueSQL(const QStringList& Lines);
// The parameter summary of the column list.
QString ColumnSummary(const TColParams& Column);
