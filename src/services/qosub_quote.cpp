#include "services/qosub_quote.h"

#include "services/qosub_options.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Taken from pg_get_keywords() of PostgreSQL 15; a test compares it with the running server.
// Unreserved key words are left out: they may stand as plain names anywhere.
// clang-format off
constexpr std::array<TQuotedKeyword, 151> kQuotedKeywords{{
    {"all", 'R'}, {"analyse", 'R'}, {"analyze", 'R'}, {"and", 'R'}, {"any", 'R'}, {"array", 'R'},
    {"as", 'R'}, {"asc", 'R'}, {"asymmetric", 'R'}, {"authorization", 'T'}, {"between", 'C'},
    {"bigint", 'C'}, {"binary", 'T'}, {"bit", 'C'}, {"boolean", 'C'}, {"both", 'R'}, {"case", 'R'},
    {"cast", 'R'}, {"char", 'C'}, {"character", 'C'}, {"check", 'R'}, {"coalesce", 'C'},
    {"collate", 'R'}, {"collation", 'T'}, {"column", 'R'}, {"concurrently", 'T'},
    {"constraint", 'R'}, {"create", 'R'}, {"cross", 'T'}, {"current_catalog", 'R'},
    {"current_date", 'R'}, {"current_role", 'R'}, {"current_schema", 'T'}, {"current_time", 'R'},
    {"current_timestamp", 'R'}, {"current_user", 'R'}, {"dec", 'C'}, {"decimal", 'C'},
    {"default", 'R'}, {"deferrable", 'R'}, {"desc", 'R'}, {"distinct", 'R'}, {"do", 'R'},
    {"else", 'R'}, {"end", 'R'}, {"except", 'R'}, {"exists", 'C'}, {"extract", 'C'}, {"false", 'R'},
    {"fetch", 'R'}, {"float", 'C'}, {"for", 'R'}, {"foreign", 'R'}, {"freeze", 'T'}, {"from", 'R'},
    {"full", 'T'}, {"grant", 'R'}, {"greatest", 'C'}, {"group", 'R'}, {"grouping", 'C'},
    {"having", 'R'}, {"ilike", 'T'}, {"in", 'R'}, {"initially", 'R'}, {"inner", 'T'},
    {"inout", 'C'}, {"int", 'C'}, {"integer", 'C'}, {"intersect", 'R'}, {"interval", 'C'},
    {"into", 'R'}, {"is", 'T'}, {"isnull", 'T'}, {"join", 'T'}, {"lateral", 'R'}, {"leading", 'R'},
    {"least", 'C'}, {"left", 'T'}, {"like", 'T'}, {"limit", 'R'}, {"localtime", 'R'},
    {"localtimestamp", 'R'}, {"national", 'C'}, {"natural", 'T'}, {"nchar", 'C'}, {"none", 'C'},
    {"normalize", 'C'}, {"not", 'R'}, {"notnull", 'T'}, {"null", 'R'}, {"nullif", 'C'},
    {"numeric", 'C'}, {"offset", 'R'}, {"on", 'R'}, {"only", 'R'}, {"or", 'R'}, {"order", 'R'},
    {"out", 'C'}, {"outer", 'T'}, {"overlaps", 'T'}, {"overlay", 'C'}, {"placing", 'R'},
    {"position", 'C'}, {"precision", 'C'}, {"primary", 'R'}, {"real", 'C'}, {"references", 'R'},
    {"returning", 'R'}, {"right", 'T'}, {"row", 'C'}, {"select", 'R'}, {"session_user", 'R'},
    {"setof", 'C'}, {"similar", 'T'}, {"smallint", 'C'}, {"some", 'R'}, {"substring", 'C'},
    {"symmetric", 'R'}, {"table", 'R'}, {"tablesample", 'T'}, {"then", 'R'}, {"time", 'C'},
    {"timestamp", 'C'}, {"to", 'R'}, {"trailing", 'R'}, {"treat", 'C'}, {"trim", 'C'},
    {"true", 'R'}, {"union", 'R'}, {"unique", 'R'}, {"user", 'R'}, {"using", 'R'}, {"values", 'C'},
    {"varchar", 'C'}, {"variadic", 'R'}, {"verbose", 'T'}, {"when", 'R'}, {"where", 'R'},
    {"window", 'R'}, {"with", 'R'}, {"xmlattributes", 'C'}, {"xmlconcat", 'C'}, {"xmlelement", 'C'},
    {"xmlexists", 'C'}, {"xmlforest", 'C'}, {"xmlnamespaces", 'C'}, {"xmlparse", 'C'},
    {"xmlpi", 'C'}, {"xmlroot", 'C'}, {"xmlserialize", 'C'}, {"xmltable", 'C'},
}};
// clang-format on

bool IsQuotedKeyword(const QString& Name) {
  if (Name.isEmpty() || Name.size() > 20) return false;
  const QByteArray word = Name.toLatin1();
  return std::binary_search(kQuotedKeywords.begin(), kQuotedKeywords.end(),
                            TQuotedKeyword{word.constData(), 0},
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

QString QuoteObjectName(const QString& Name, bool UseLowerName) {
  const QString T = TrimControls(Name);
  bool quote = false;
  // A text that is already one quoted identifier is taken as quoted; a text that only begins
  // with a double quote is an ordinary name.
  if (!IsQuotedIdentifier(T)) {
    quote = UseLowerName || T != QLocale().toLower(Name) || Name.contains(u'-') ||
            (!Name.isEmpty() && !IsPlainIdentifier(Name));
  }
  if (!quote) quote = HasAlwaysQuotedCharacter(Name);
  return quote ? DoubleQuoted(Name) : Name;
}

QString QuoteObjectName(const QString& Name) {
  return QuoteObjectName(Name, AppOption.UseLowerName);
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
