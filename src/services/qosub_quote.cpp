#include "services/qosub_quote.h"

#include "services/qosub_options.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The key words of PostgreSQL 12 to 18 as pg_get_keywords() of each major gives them (its manual's
// SQL Key Words appendix lists the same), one catcode per major from 12 on; "-" where the word is
// no key word yet. A test compares the column of the running server's major with that server.
// Words unreserved in every major are left out: they may stand as plain names anywhere.
// clang-format off
constexpr std::array<TQuotedKeyword, 164> kQuotedKeywords{{
    {"all", "RRRRRRR"}, {"analyse", "RRRRRRR"}, {"analyze", "RRRRRRR"}, {"and", "RRRRRRR"},
    {"any", "RRRRRRR"}, {"array", "RRRRRRR"}, {"as", "RRRRRRR"}, {"asc", "RRRRRRR"},
    {"asymmetric", "RRRRRRR"}, {"authorization", "TTTTTTT"}, {"between", "CCCCCCC"},
    {"bigint", "CCCCCCC"}, {"binary", "TTTTTTT"}, {"bit", "CCCCCCC"}, {"boolean", "CCCCCCC"},
    {"both", "RRRRRRR"}, {"case", "RRRRRRR"}, {"cast", "RRRRRRR"}, {"char", "CCCCCCC"},
    {"character", "CCCCCCC"}, {"check", "RRRRRRR"}, {"coalesce", "CCCCCCC"}, {"collate", "RRRRRRR"},
    {"collation", "TTTTTTT"}, {"column", "RRRRRRR"}, {"concurrently", "TTTTTTT"},
    {"constraint", "RRRRRRR"}, {"create", "RRRRRRR"}, {"cross", "TTTTTTT"},
    {"current_catalog", "RRRRRRR"}, {"current_date", "RRRRRRR"}, {"current_role", "RRRRRRR"},
    {"current_schema", "TTTTTTT"}, {"current_time", "RRRRRRR"}, {"current_timestamp", "RRRRRRR"},
    {"current_user", "RRRRRRR"}, {"dec", "CCCCCCC"}, {"decimal", "CCCCCCC"}, {"default", "RRRRRRR"},
    {"deferrable", "RRRRRRR"}, {"desc", "RRRRRRR"}, {"distinct", "RRRRRRR"}, {"do", "RRRRRRR"},
    {"else", "RRRRRRR"}, {"end", "RRRRRRR"}, {"except", "RRRRRRR"}, {"exists", "CCCCCCC"},
    {"extract", "CCCCCCC"}, {"false", "RRRRRRR"}, {"fetch", "RRRRRRR"}, {"float", "CCCCCCC"},
    {"for", "RRRRRRR"}, {"foreign", "RRRRRRR"}, {"freeze", "TTTTTTT"}, {"from", "RRRRRRR"},
    {"full", "TTTTTTT"}, {"grant", "RRRRRRR"}, {"greatest", "CCCCCCC"}, {"group", "RRRRRRR"},
    {"grouping", "CCCCCCC"}, {"having", "RRRRRRR"}, {"ilike", "TTTTTTT"}, {"in", "RRRRRRR"},
    {"initially", "RRRRRRR"}, {"inner", "TTTTTTT"}, {"inout", "CCCCCCC"}, {"int", "CCCCCCC"},
    {"integer", "CCCCCCC"}, {"intersect", "RRRRRRR"}, {"interval", "CCCCCCC"}, {"into", "RRRRRRR"},
    {"is", "TTTTTTT"}, {"isnull", "TTTTTTT"}, {"join", "TTTTTTT"}, {"json", "----UCC"},
    {"json_array", "----CCC"}, {"json_arrayagg", "----CCC"}, {"json_exists", "-----CC"},
    {"json_object", "----CCC"}, {"json_objectagg", "----CCC"}, {"json_query", "-----CC"},
    {"json_scalar", "-----CC"}, {"json_serialize", "-----CC"}, {"json_table", "-----CC"},
    {"json_value", "-----CC"}, {"lateral", "RRRRRRR"}, {"leading", "RRRRRRR"}, {"least", "CCCCCCC"},
    {"left", "TTTTTTT"}, {"like", "TTTTTTT"}, {"limit", "RRRRRRR"}, {"localtime", "RRRRRRR"},
    {"localtimestamp", "RRRRRRR"}, {"merge_action", "-----CC"}, {"national", "CCCCCCC"},
    {"natural", "TTTTTTT"}, {"nchar", "CCCCCCC"}, {"none", "CCCCCCC"}, {"normalize", "-CCCCCC"},
    {"not", "RRRRRRR"}, {"notnull", "TTTTTTT"}, {"null", "RRRRRRR"}, {"nullif", "CCCCCCC"},
    {"numeric", "CCCCCCC"}, {"offset", "RRRRRRR"}, {"on", "RRRRRRR"}, {"only", "RRRRRRR"},
    {"or", "RRRRRRR"}, {"order", "RRRRRRR"}, {"out", "CCCCCCC"}, {"outer", "TTTTTTT"},
    {"overlaps", "TTTTTTT"}, {"overlay", "CCCCCCC"}, {"placing", "RRRRRRR"},
    {"position", "CCCCCCC"}, {"precision", "CCCCCCC"}, {"primary", "RRRRRRR"}, {"real", "CCCCCCC"},
    {"references", "RRRRRRR"}, {"returning", "RRRRRRR"}, {"right", "TTTTTTT"}, {"row", "CCCCCCC"},
    {"select", "RRRRRRR"}, {"session_user", "RRRRRRR"}, {"setof", "CCCCCCC"},
    {"similar", "TTTTTTT"}, {"smallint", "CCCCCCC"}, {"some", "RRRRRRR"}, {"substring", "CCCCCCC"},
    {"symmetric", "RRRRRRR"}, {"system_user", "----RRR"}, {"table", "RRRRRRR"},
    {"tablesample", "TTTTTTT"}, {"then", "RRRRRRR"}, {"time", "CCCCCCC"}, {"timestamp", "CCCCCCC"},
    {"to", "RRRRRRR"}, {"trailing", "RRRRRRR"}, {"treat", "CCCCCCC"}, {"trim", "CCCCCCC"},
    {"true", "RRRRRRR"}, {"union", "RRRRRRR"}, {"unique", "RRRRRRR"}, {"user", "RRRRRRR"},
    {"using", "RRRRRRR"}, {"values", "CCCCCCC"}, {"varchar", "CCCCCCC"}, {"variadic", "RRRRRRR"},
    {"verbose", "TTTTTTT"}, {"when", "RRRRRRR"}, {"where", "RRRRRRR"}, {"window", "RRRRRRR"},
    {"with", "RRRRRRR"}, {"xmlattributes", "CCCCCCC"}, {"xmlconcat", "CCCCCCC"},
    {"xmlelement", "CCCCCCC"}, {"xmlexists", "CCCCCCC"}, {"xmlforest", "CCCCCCC"},
    {"xmlnamespaces", "CCCCCCC"}, {"xmlparse", "CCCCCCC"}, {"xmlpi", "CCCCCCC"},
    {"xmlroot", "CCCCCCC"}, {"xmlserialize", "CCCCCCC"}, {"xmltable", "CCCCCCC"},
}};
// clang-format on

// A word that one of the majors keeps for itself is quoted for all of them: a name written by
// this program on one server may be run on another.
bool IsQuotedKeyword(const QString& Name) {
  if (Name.isEmpty() || Name.size() > 20) return false;
  const QByteArray word = Name.toLatin1();
  return std::binary_search(kQuotedKeywords.begin(), kQuotedKeywords.end(),
                            TQuotedKeyword{word.constData(), ""},
                            [](const TQuotedKeyword& a, const TQuotedKeyword& b) {
                              return std::strcmp(a.Word, b.Word) < 0;
                            });
}

// PostgreSQL reads a name without quotes as it is only when it starts with a lower-case letter,
// "_" or a non-ASCII character and goes on with those, digits and "$", and is no key word that
// the grammar keeps for itself. Other non-ASCII characters than letters are quoted as well,
// which costs nothing and keeps full-width punctuation and symbols out of plain names.
bool IsPlainIdentifier(const QString& Name) {
  if (Name.isEmpty()) return false;
  bool first = true;
  for (const char32_t c : Name.toUcs4()) {
    const bool ok = (c >= 'a' && c <= 'z') || c == '_' ||
                    (!first && ((c >= '0' && c <= '9') || c == '$')) ||
                    (c > 0x7F && QChar::isLetter(c));
    if (!ok) return false;
    first = false;
  }
  return !IsQuotedKeyword(Name);
}

// One complete quoted identifier: opening quote, at least one character with inner quotes
// doubled, closing quote, nothing after it.
bool IsQuotedIdentifier(const QString& T) {
  if (T.size() < 3 || T.front() != u'"' || T.back() != u'"') return false;
  for (qsizetype i = 1; i < T.size() - 1; ++i) {
    if (T[i] != u'"') continue;
    if (i + 1 >= T.size() - 1 || T[i + 1] != u'"') return false;
    ++i;
  }
  return true;
}

bool IsTrimmed(QChar c) {
  return c.unicode() <= 0x20;
}

QString TrimControls(const QString& S) {
  qsizetype b = 0, e = S.size();
  while (b < e && IsTrimmed(S[b])) ++b;
  while (e > b && IsTrimmed(S[e - 1])) --e;
  return S.mid(b, e - b);
}

bool HasAlwaysQuotedCharacter(const QString& Name) {
  for (const QChar c : Name) {
    switch (c.unicode()) {
      case u'(':
      case u')':
      case u'\uFF08':  // full-width parentheses
      case u'\uFF09':
      case u' ':
      case u'@':
      case u'=':
      case NameListBlank:
        return true;
      default:
        break;
    }
  }
  return false;
}

QString DoubleQuoted(const QString& Name) {
  QString s = Name;
  s.replace(u'"', QStringLiteral("\"\""));
  return u'"' + s + u'"';
}

// Takes the quoted text at the start of S (doubled quotes undone) and returns the position
// after its closing quote; an unterminated text runs to the end.
qsizetype ExtractQuoted(const QString& S, qsizetype from, QString& out) {
  qsizetype i = from + 1;
  while (i < S.size()) {
    if (S[i] == u'"') {
      if (i + 1 < S.size() && S[i + 1] == u'"') {
        out += u'"';
        i += 2;
        continue;
      }
      return i + 1;
    }
    out += S[i++];
  }
  return i;
}

// Splits at Delimiter; an element written in double quotes may hold the delimiter and comes
// back without its quotes.
QStringList SplitQuotedList(const QString& Text, QChar Delimiter) {
  QStringList items;
  QString current;
  qsizetype i = 0;
  while (i < Text.size()) {
    const QChar c = Text[i];
    if (c == u'"') {
      i = ExtractQuoted(Text, i, current);
    } else if (c == Delimiter) {
      items << current;
      current.clear();
      ++i;
    } else {
      current += c;
      ++i;
    }
  }
  items << current;
  return items;
}

QString UnquoteGrantee(const QString& S) {
  if (!S.startsWith(u'"')) return S;
  QString out;
  ExtractQuoted(S, 0, out);
  return out;
}

}  // namespace

std::span<const TQuotedKeyword> QuotedKeywords() {
  return kQuotedKeywords;
}

char QuotedKeywordCategory(const TQuotedKeyword& Keyword, int Major) {
  const int at = Major - QuotedKeywordFirstMajor;
  if (at < 0 || at >= QuotedKeywordMajors) return 0;
  const char c = Keyword.Categories[at];
  return c == '-' ? 0 : c;
}

QString QuoteObjectName(const QString& Name, bool UseLowerName) {
  // Upper case anywhere, or a character the server would not keep in a plain name: quoted.
  const bool quote = UseLowerName || Name != QLocale().toLower(Name) || Name.contains(u'-') ||
                     (!Name.isEmpty() && !IsPlainIdentifier(Name)) ||
                     HasAlwaysQuotedCharacter(Name);
  return quote ? DoubleQuoted(Name) : Name;
}

QString QuoteObjectName(const QString& Name) {
  return QuoteObjectName(Name, AppOption.UseLowerName);
}

QString QuoteTypedName(const QString& Name, bool UseLowerName) {
  // A user who writes the quotes means the name inside them; a text that only begins with a
  // double quote is an ordinary name.
  const QString T = TrimControls(Name);
  if (IsQuotedIdentifier(T) && !HasAlwaysQuotedCharacter(T)) return T;
  return QuoteObjectName(Name, UseLowerName);
}

QString QuoteTypedName(const QString& Name) {
  return QuoteTypedName(Name, AppOption.UseLowerName);
}

QString QuoteLiteral(const QString& S) {
  QString s = S;
  s.replace(u'\'', QStringLiteral("''"));
  return u'\'' + s + u'\'';
}

QString QuoteNameList(const QString& Text, bool CommaText, const QString& Delimiter,
                      bool UseLowerName) {
  QString text = Text;
  text.replace(u' ', NameListBlank);
  QString result;
  if (CommaText) {
    QStringList items = SplitQuotedList(text, u',');
    for (QString& item : items) item = QuoteObjectName(item, UseLowerName);
    result = items.join(u',');
  } else if (Delimiter.isEmpty() || !text.contains(Delimiter)) {
    return Text;
  } else {
    QStringList items = SplitQuotedList(text, Delimiter.front());
    for (QString& item : items) item = QuoteObjectName(item, UseLowerName);
    result = items.join(Delimiter);
  }
  result.replace(NameListBlank, u' ');
  return result;
}

QString QuoteNameList(const QString& Text, bool CommaText, const QString& Delimiter) {
  return QuoteNameList(Text, CommaText, Delimiter, AppOption.UseLowerName);
}

QString EscapeLikePattern(const QString& S) {
  QString out;
  out.reserve(S.size());
  for (const QChar c : S) {
    if (c == u'\\' || c == u'%' || c == u'_') out += u'\\';
    out += c;
  }
  return out;
}

QString QuoteTableReference(const QString& Text) {
  // A list without the delimiter comes back from QuoteNameList as it is.
  if (!Text.contains(u'.')) return QuoteObjectName(Text);
  return QuoteNameList(Text, false, QStringLiteral("."));
}

QString TextArrayLiteral(const QStringList& Values) {
  QStringList elements;
  for (QString value : Values) {
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u'"', QStringLiteral("\\\""));
    elements << u'"' + value + u'"';
  }
  return u'{' + elements.join(u',') + u'}';
}

QString StripDoubleQuotes(const QString& S) {
  if (S.startsWith(u'"') && S.endsWith(u'"'))
    return S.size() <= 2 ? QString() : S.mid(1, S.size() - 2);
  return S;
}

void SplitAclItem(const QString& Item, const QString& /*Grantor*/, QString& Grantee,
                  QString& Privileges) {
  Grantee.clear();
  Privileges.clear();
  // Role names that need it are written in double quotes and may then hold "=" and "/" of
  // their own, so only separators outside quotes count.
  qsizetype slash = -1;
  bool quoted = false;
  for (qsizetype i = 0; i < Item.size(); ++i) {
    if (Item[i] == u'"')
      quoted = !quoted;
    else if (!quoted && Item[i] == u'/')
      slash = i;
  }
  const QString rest = slash < 0 ? Item : Item.left(slash);
  qsizetype equals = -1;
  quoted = false;
  for (qsizetype i = 0; i < rest.size(); ++i) {
    if (rest[i] == u'"')
      quoted = !quoted;
    else if (!quoted && rest[i] == u'=')
      equals = i;
  }
  Grantee = equals < 0 ? QString() : UnquoteGrantee(rest.left(equals));
  Privileges = rest.mid(equals + 1);
  if (Grantee.isEmpty()) Grantee = QStringLiteral("public");
}
