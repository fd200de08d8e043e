#pragma once

// Names, literals and type texts: every generated SQL text puts object names and values through
// these routines, so that names keep their case and odd characters survive; the type texts turn
// a catalog type name and type modifier into what a user would write. Also the small string,
// list and variant helpers that every window shares.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <span>

class QComboBox;

// ---- Names and literals -------------------------------------------------------------------

// Stands in for a blank while a list of names is split; the quoting routine treats it as a blank.
inline constexpr char16_t NameListBlank = u'\uF8F3';

// A name as SQL text, every character of it kept: double-quoted (inner double quotes doubled)
// unless PostgreSQL reads it back unchanged without quotes, and every name when UseLowerName is
// on. This is the routine for every name the program did not just take from a name edit: a name
// read from the catalogs, a list, a file or a setting is data, and a name that looks like a
// quoted identifier ("orders" with its quotes) or begins with a tab is quoted as it stands, so
// that it never names another object.
QString QuoteObjectName(const QString& Name, bool UseLowerName);
// The same under the name-case option of AppOption.
QString QuoteObjectName(const QString& Name);
// A name as the user typed it into a name edit, for the object that edit creates or renames: a
// text that is one well-formed quoted identifier once outer blanks and control characters are
// trimmed is taken as quoted already and comes back trimmed, unless it holds a blank, "@", "="
// or a parenthesis; any other text is quoted as QuoteObjectName quotes it. Never for a name
// read from the catalogs.
QString QuoteTypedName(const QString& Name, bool UseLowerName);
QString QuoteTypedName(const QString& Name);

// S as an SQL string literal: single quotes around it, every inner single quote doubled.
QString QuoteLiteral(const QString& S);

// Each element of Text through QuoteObjectName: with CommaText the elements of a comma list
// (an element in double quotes may hold commas), joined by ","; otherwise Text split at the
// first character of Delimiter and joined with Delimiter. A text without Delimiter comes back
// unchanged.
QString QuoteNameList(const QString& Text, bool CommaText, const QString& Delimiter,
                      bool UseLowerName);
QString QuoteNameList(const QString& Text, bool CommaText, const QString& Delimiter);

// S for a LIKE pattern (escape character "\", the server's default) that matches S itself:
// "%", "_" and "\" each get a "\" before them. The pattern is bound as a value.
QString EscapeLikePattern(const QString& S);

// A table the user names by text, "name" or "schema.name", as SQL: each part through
// QuoteObjectName, so that whatever the text holds stays one name (an unqualified name is
// still found through the search path).
QString QuoteTableReference(const QString& Text);

// S without its first and last character when it begins and ends with a double quote.
QString StripDoubleQuotes(const QString& S);

// Values as the text of a PostgreSQL text array ("{...}", every element double-quoted, its
// double quotes and backslashes escaped): statements that read many objects at once bind their
// names or oids as one array.
QString TextArrayLiteral(const QStringList& Values);

// One key word that cannot stand as a plain identifier everywhere on at least one of the server
// majors from QuotedKeywordFirstMajor on. Categories holds one character per major, the catcode
// of pg_get_keywords(): 'U' unreserved, 'C' column name, 'T' type or function name, 'R' reserved,
// '-' no key word in that major.
inline constexpr int QuotedKeywordFirstMajor = 12;
inline constexpr int QuotedKeywordMajors = 7;  // 12 to 18
namespace services {

struct TQuotedKeyword {
  const char* Word;
  const char* Categories;
};

}  // namespace services
using services::TQuotedKeyword;
// The key words that some major from 12 to 18 does not leave unreserved, in alphabetical order.
// QuoteObjectName quotes every one of them, whatever server the text is meant for.
std::span<const TQuotedKeyword> QuotedKeywords();
// The catcode of Keyword in a major; 0 when it is no key word there or the major is not covered.
char QuotedKeywordCategory(const TQuotedKeyword& Keyword, int Major);

// Splits one item of an access-control list, grantee "=" privilege letters "/" grantor, at its
// unquoted separators. Grantee comes back without its quotes, "public" when it is empty;
// Privileges keeps the "*" that marks a grant option. The item names its own grantor, so
// Grantor is not needed to find where it begins.
void SplitAclItem(const QString& Item, const QString& Grantor, QString& Grantee,
                  QString& Privileges);

// ---- Type texts ---------------------------------------------------------------------------

extern const QStringList CharTypeNames;      // character types with a length
extern const QStringList LengthTypeNames;    // types whose column list shows a length
extern const QStringList IntervalTypeNames;  // "interval", "interval[]"
extern const QStringList NumericTypeNames;   // "numeric", "numeric[]"
extern const QStringList TimeTypeNames;      // time and timestamp, with and without zone

// The modifier alone, without parentheses, for a length column; empty for Typmod -1.
QString FormatTypmod(const QString& TypeName, int Typmod);

// The type of a column as a user writes it, modifier included; a trailing "[]" stays last.
// Typmod -1 gives the name with each dotted part quoted as needed.
QString FormatTypeName(const QString& TypeName, int Typmod, bool UseLowerName);
QString FormatTypeName(const QString& TypeName, int Typmod);

// An interval type with the field qualifier of its modifier and no precision.
QString AppendIntervalFields(const QString& TypeName, int Typmod);

// The length column of a column list from the catalog's length, precision and scale (a null
// value reads as empty).
QString GetTypeLengthText(const QString& TypeName, const QVariant& LengthValue,
                          const QVariant& PrecisionValue, const QVariant& ScaleValue);
// The same for callers that hand over every length field of their column query; Length2 and
// CharUsed play no part.
void GetTypeLengthText(const QString& TypeName, const QVariant& Length, const QVariant& Precision,
                       const QVariant& Scale, const QVariant& Length2, const QVariant& CharUsed,
                       QString& Text);

// ---- Small helpers ------------------------------------------------------------------------

// Runs the exit handling of the focused control, so that a value being typed is taken over
// before a command reads the controls.
void PostActiveControl();

// Characters First to Last of S (1-based, inclusive; First below 1 counts as 1).
QString CopyRange(const QString& S, int First, int Last);

// Position (1-based) of SubStr in S: from the start when Index <= 0, otherwise the first
// occurrence that starts after character Index (after Index + 1 when character Index is the
// first half of a surrogate pair); 0 when none.
int PosAfter(const QString& SubStr, const QString& S, int Index);

// Position (1-based) of SubStr in the byte text S at or after byte Offset; 0 when none or when
// Offset lies outside S.
int AnsiPosEx(const QByteArray& SubStr, const QByteArray& S, int Offset);

// S without blanks, tabs, CR and LF at both ends; other control characters stay.
QString TrimBlanks(const QString& S);

// S equals one of Values exactly (case-sensitive).
bool IsOneOf(const QString& S, const QStringList& Values);

QVariant IfThenVariant(bool Condition, const QVariant& ATrue, const QVariant& AFalse);

// Display width in half-width units: 1 for printable ASCII and half-width katakana and
// punctuation (U+FF61 to U+FF9F), 2 for every other character.
int GetDisplayLength(const QString& S);

// The UTF-16 little-endian bytes of S as upper-case hexadecimal pairs; MaxBytes >= 0 first cuts
// the bytes to MaxBytes or pads them with zero bytes.
QString StringToHex(const QString& S, int MaxBytes);

// V as a number or a date-time; Default when V is null or cannot be converted.
double VarToFloatDef(const QVariant& V, double Default);
int VarToIntDef(const QVariant& V, int Default);
QDateTime VarToDateTimeDef(const QVariant& V, const QDateTime& Default);

// Index of the first line equal to Text (exact, case-sensitive); -1 when none.
int IndexOfText(const QStringList& Strings, const QString& Text);

// IndexOfText over the items of a combo box (the system's own combo box derives from it).
int IndexOfComboItem(const QComboBox* Combo, const QString& Text);

// Selects the item equal to Text; no item is selected when there is none.
void SelectComboItem(QComboBox* Combo, const QString& Text);

// With NullLine on, deletes every empty line that stands between texts; lines of blanks stay,
// and so does an empty line inside a string literal (E'...' too), a quoted name, a dollar-quoted
// body or a block comment, which is part of that text.
void DeleteNullLines(QStringList& Lines, bool NullLine);
// The same under the script option NullLine.
void DeleteNullLines(QStringList& Lines);
