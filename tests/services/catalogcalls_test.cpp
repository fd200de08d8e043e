// The program's own SQL calls the catalog's functions by their schema. A database's owner, or on
// older servers anyone, may create a function of a catalog function's name in a schema of the
// session's search path; the server then resolves an unqualified call to whichever candidate
// fits the arguments best, and a literal without a type, a NULL or a name column fits a planted
// overload better than the catalog's own (obj_description(oid, text) against (oid, name)): it
// runs as the program's user. Casts to the reg* types read a name by the search path too. This
// reads every string literal of the sources and names each call of a catalog function and each
// such cast that is not qualified with pg_catalog, and each call, qualified or not, of the
// catalog's functions the program does not call at all; and, below, each comparison and
// arithmetic whose operands have no operator of exactly their types in the catalog.
#include "support/pgtest.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tvxtest {
namespace {

struct TLiteral {
  int Line = 0;
  QString Text;
  // Where it stands in the source, its quotes and prefix included.
  qsizetype Start = 0;
  qsizetype End = 0;
};

bool IdentifierChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_';
}

// The string literals of a C++ source with the line each starts on: ordinary and raw ones,
// whatever their prefix; comments, character literals and digit separators are passed over.
std::vector<TLiteral> Literals(const QString& Source) {
  std::vector<TLiteral> out;
  const qsizetype n = Source.size();
  int line = 1;
  for (qsizetype i = 0; i < n;) {
    const QChar c = Source.at(i);
    if (c == u'\n') {
      ++line;
      ++i;
    } else if (c == u'/' && i + 1 < n && Source.at(i + 1) == u'/') {
      while (i < n && Source.at(i) != u'\n') ++i;
    } else if (c == u'/' && i + 1 < n && Source.at(i + 1) == u'*') {
      const qsizetype end = Source.indexOf(QLatin1String("*/"), i + 2);
      const qsizetype stop = end < 0 ? n : end + 2;
      line += int(QStringView(Source).mid(i, stop - i).count(u'\n'));
      i = stop;
    } else if (c == u'R' && i + 1 < n && Source.at(i + 1) == u'"' &&
               (i == 0 || !IdentifierChar(Source.at(i - 1)) || Source.at(i - 1) == u'u' ||
                Source.at(i - 1) == u'U' || Source.at(i - 1) == u'L' || Source.at(i - 1) == u'8')) {
      const qsizetype open = Source.indexOf(u'(', i + 2);
      if (open < 0) break;
      const QString close = u')' + Source.mid(i + 2, open - i - 2) + u'"';
      const qsizetype end = Source.indexOf(close, open + 1);
      const qsizetype stop = end < 0 ? n : end;
      out.push_back({line, Source.mid(open + 1, stop - open - 1), i, stop + close.size()});
      line += int(QStringView(Source).mid(i, stop - i).count(u'\n'));
      i = stop + close.size();
    } else if (c == u'"') {
      QString text;
      qsizetype j = i + 1;
      for (; j < n && Source.at(j) != u'"' && Source.at(j) != u'\n'; ++j) {
        if (Source.at(j) == u'\\' && j + 1 < n) text += Source.at(j++);
        text += Source.at(j);
      }
      out.push_back({line, text, i, j + 1});
      i = j + 1;
    } else if (c == u'\'') {
      // A digit separator stands inside a number; a character literal after anything else.
      qsizetype start = i;
      while (start > 0 && (IdentifierChar(Source.at(start - 1)) || Source.at(start - 1) == u'\''))
        --start;
      if (start < i && Source.at(start).isDigit()) {
        ++i;
        continue;
      }
      qsizetype j = i + 1;
      for (; j < n && Source.at(j) != u'\'' && Source.at(j) != u'\n'; ++j)
        if (Source.at(j) == u'\\') ++j;
      i = j + 1;
    } else {
      ++i;
    }
  }
  return out;
}

// Names the grammar turns into calls of the catalog's own functions itself (SUBSTRING(x FROM
// y), POSITION(a IN b), ...): written qualified, their special forms would not parse.
const QSet<QString>& GrammarNames() {
  static const QSet<QString> names{
      QStringLiteral("extract"),  QStringLiteral("normalize"),   QStringLiteral("overlay"),
      QStringLiteral("position"), QStringLiteral("substring"),   QStringLiteral("trim"),
      QStringLiteral("treat"),    QStringLiteral("xmlexists"),   QStringLiteral("xmlconcat"),
      QStringLiteral("coalesce"), QStringLiteral("nullif"),      QStringLiteral("greatest"),
      QStringLiteral("least"),    QStringLiteral("json_object"), QStringLiteral("json_array"),
      QStringLiteral("json"),     QStringLiteral("json_scalar"), QStringLiteral("json_serialize"),
  };
  return names;
}

// The arguments of a call from the text after its parenthesis hold a comma of their own before
// the call ends in this literal. unnest of several arrays in FROM is the grammar's form: the
// server expands it into the catalog's one-array unnest, and refuses it qualified.
bool SeveralArguments(const QString& Literal, qsizetype From) {
  int depth = 1;
  for (qsizetype i = From; i < Literal.size(); ++i) {
    const QChar c = Literal.at(i);
    if (c == u'(') ++depth;
    if (c == u')' && --depth == 0) return false;
    if (c == u',' && depth == 1) return true;
  }
  return false;
}

// The catalog's functions the program never calls, however qualified, each with the reason.
// The comment functions are SQL functions before PostgreSQL 14 whose bodies compare an oid with
// an integer by an unqualified operator, planned under the caller's search path: an exact
// oid = integer operator in a schema of the path runs as the caller, and qualifying the call
// does not qualify the body.
const char* const kCommentReason =
    "before PostgreSQL 14 its body resolves its operators by the caller's search path (a planted "
    "oid = integer runs as the user): read pg_description or pg_shdescription through "
    "services::CommentOf, CommentJoin or SharedCommentOf";
const struct {
  const char* Name;
  const char* Reason;
} kRefused[] = {
    {"obj_description", kCommentReason},
    {"col_description", kCommentReason},
    {"shobj_description", kCommentReason},
};

const char* RefusedReason(const QString& Name) {
  for (const auto& r : kRefused)
    if (Name == QLatin1String(r.Name)) return r.Reason;
  return nullptr;
}

// The unqualified calls and casts of one literal, and the calls of refused functions: each as
// "name(" or "::name".
QStringList Findings(const QString& Literal, const QSet<QString>& Functions) {
  static const QRegularExpression call(
      QStringLiteral(R"((?<![\w.$"])([A-Za-z_][A-Za-z0-9_]*)\s*\()"));
  // Quoted or not; a quote in a C++ literal is read with its backslash.
  static const QRegularExpression refused(
      [] {
        QStringList names;
        for (const auto& r : kRefused) names << QLatin1String(r.Name);
        return QStringLiteral(R"((?<![\w.$"])(?:\\?"?pg_catalog\\?"?\s*\.\s*)?()") +
               names.join(u'|') + QStringLiteral(R"()\s*\()");
      }(),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression cast(
      QStringLiteral(R"((?:::|\bAS\s+)\s*(reg(?:class|type|proc|procedure|oper|operator|namespace|)"
                     R"(role|config|dictionary|collation))\b)"),
      QRegularExpression::CaseInsensitiveOption);
  QStringList out;
  for (auto it = call.globalMatch(Literal); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString name = m.captured(1).toLower();
    if (!Functions.contains(name) || RefusedReason(name)) continue;
    if (name == u"unnest" && SeveralArguments(Literal, m.capturedEnd())) continue;
    out << name + u'(';
  }
  for (auto it = refused.globalMatch(Literal); it.hasNext();)
    out << it.next().captured(1).toLower() + u'(';
  for (auto it = cast.globalMatch(Literal); it.hasNext();)
    out << QStringLiteral("::") + it.next().captured(1).toLower();
  return out;
}

// The catalog's functions by name, as the server has them, without the names of its types (a
// type with its modifier, varchar(10), reads like a call) and without the grammar's forms.
QSet<QString> CatalogFunctions() {
  QSet<QString> names;
  for (const std::string& row :
       adminSession().rows("SELECT DISTINCT p.proname FROM pg_catalog.pg_proc p"
                           " WHERE p.pronamespace = 'pg_catalog'::pg_catalog.regnamespace"
                           " AND p.proname NOT IN (SELECT t.typname FROM pg_catalog.pg_type t"
                           " WHERE t.typnamespace = 'pg_catalog'::pg_catalog.regnamespace)"))
    names.insert(QString::fromStdString(row));
  return names - GrammarNames();
}

// Literals of the sources that hold a catalog function's name before a parenthesis but are no
// SQL the program sends, or SQL where that name is no call of the catalog's function; each with
// its reason.
struct TAllowed {
  const char* File;
  const char* Finding;
  const char* Reason;
};
const TAllowed kAllowed[] = {
    {"src/editors/tables/qodatapage.cpp", "like(",
     "the caption of a search kind, LIKE(部分一致), shown to the user"},
    {"src/services/qosub_args.cpp", "decode(",
     "DECODE(protype, ...) of an EnterpriseDB server's package catalog: that server's own "
     "conditional expression, not the catalog's decode(text, text)"},
    {"src/sqltools/fexecprc.cpp", "decode(",
     "DECODE(protype, ...) of an EnterpriseDB server's package catalog: that server's own "
     "conditional expression, not the catalog's decode(text, text)"},
};

bool Allowed(const QString& File, const QString& Finding) {
  for (const TAllowed& a : kAllowed)
    if (File == QLatin1String(a.File) && Finding == QLatin1String(a.Finding)) return true;
  return false;
}

TEST(CatalogCalls, TheScanFindsUnqualifiedCallsAndCastsInEveryKindOfLiteral) {
  requireServer();
  if (HasFailure()) return;
  const QSet<QString> functions = CatalogFunctions();
  ASSERT_TRUE(functions.contains("obj_description"));
  const struct {
    const char* source;
    std::vector<std::string> found;  // literal by literal, findings joined by blanks
  } cases[] = {
      {R"c(q("SELECT obj_description(c.oid, 'pg_class') FROM pg_class c");)c",
       {"obj_description("}},
      {R"c(q("SELECT pg_catalog.obj_description(c.oid, 'pg_class')");)c", {"obj_description("}},
      // The comment functions are refused however they are qualified; a function of another
      // schema of that name, a longer name or the name without a call are none of them.
      {R"c(q("SELECT pg_catalog . COL_DESCRIPTION (r, 1), \"pg_catalog\".shobj_description(o, 'x')");)c",
       {"col_description( shobj_description("}},
      {R"c(q("SELECT app.obj_description(o), my_obj_description(o), 'obj_description'");)c", {""}},
      // Split over lines, raw, with a prefix; the line of each literal's start.
      {"q(\"SELECT a,\"\n  \"  FORMAT_TYPE (t.oid, NULL)\");", {"", "format_type("}},
      {"q(R\"sql(SELECT\nversion(), x.version())sql\");", {"version("}},
      {"q(u\"SELECT upper(n.nspname)\");", {"upper("}},
      // Comments, character literals and digit separators are no literals.
      {"// SELECT version()\n/* \"SELECT version()\" */ char c = '\"'; int n = 1'000;"
       " q(\"SELECT 1\");",
       {""}},
      // Casts to reg* types; a qualified one, and a type name with its modifier.
      {R"c(q("SELECT :n::regclass, CAST(:f AS regprocedure), :t::pg_catalog.regtype");)c",
       {"::regclass ::regprocedure"}},
      {R"c(q("a varchar(10), b numeric(10, 2), c timestamp(6)");)c", {""}},
      // The grammar's own forms; a function of another schema; a name only ending in a
      // catalog function's.
      {R"c(q("SELECT substring(s FROM 2), position('a' IN s), app.version(), myversion()");)c",
       {""}},
      // unnest of several arrays is the grammar's form; of one array, a call like any other.
      {R"c(q("FROM unnest(CAST(:A AS text[]), f(x, y)) JOIN unnest(f(a, b)) u");)c", {"unnest("}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const std::vector<TLiteral> literals = Literals(QString::fromUtf8(c.source));
    std::vector<std::string> found;
    for (const TLiteral& l : literals)
      found.push_back(Findings(l.Text, functions).join(u' ').toStdString());
    EXPECT_EQ(found, c.found);
  }
  const std::vector<TLiteral> lines = Literals("q(\"a\"\n  \"b\");\n/*\n*/ q(R\"(c\nd)\", \"e\");");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].Line, 2);
  EXPECT_EQ(lines[2].Line, 4);
  EXPECT_EQ(lines[3].Line, 5);
}

TEST(CatalogCalls, TheProgramsOwnSqlQualifiesEveryCatalogFunctionAndRegCast) {
  requireServer();
  if (HasFailure()) return;
  const QSet<QString> functions = CatalogFunctions();
  const QString root = QStringLiteral(TARVENIX_SOURCE_DIR);
  QStringList faults;
  std::set<std::string> allowedSeen;
  int files = 0;
  size_t literals = 0;
  QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                  QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString file = path.mid(root.size() + 1);
    QFile source(path);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << path.toStdString();
    ++files;
    const std::vector<TLiteral> found = Literals(QString::fromUtf8(source.readAll()));
    literals += found.size();
    for (const TLiteral& l : found)
      for (const QString& finding : Findings(l.Text, functions)) {
        if (Allowed(file, finding)) {
          allowedSeen.insert((file + u' ' + finding).toStdString());
          continue;
        }
        const char* reason = RefusedReason(finding.chopped(1));
        faults << QStringLiteral("%1:%2: %3%4")
                      .arg(file)
                      .arg(l.Line)
                      .arg(finding, reason ? QStringLiteral(" (") + QLatin1String(reason) + u')'
                                           : QString());
      }
  }
  // The sources were read, not an empty folder.
  EXPECT_GT(files, 400);
  EXPECT_GT(literals, 15000u);
  faults.sort();
  EXPECT_TRUE(faults.isEmpty()) << "calls of catalog functions and casts to reg* types without "
                                   "pg_catalog., and calls of refused catalog functions, in the "
                                   "program's SQL:\n"
                                << faults.join(u'\n').toStdString();
  // An entry of the list that no longer matches anything goes.
  for (const TAllowed& a : kAllowed)
    EXPECT_TRUE(allowedSeen.count(std::string(a.File) + " " + a.Finding))
        << a.File << " " << a.Finding << " is allowed but not found";
}

// ---- operators ----
//
// An operator is resolved like a function: the server takes an operator of exactly the operands'
// types wherever it stands on the search path before one of pg_catalog that needs an implicit
// cast. Where the catalog has no operator of the exact pair (oid = regclass, oid <> integer,
// double precision / integer, a count compared with an integer), one planted in a schema of the
// path runs as the program's user. The scan below reads the program's SQL text by text (string
// literals joined where the source concatenates them) and names each comparison or arithmetic
// whose operands it can type and for which the catalog has no operator of exactly those types,
// and each whose one operand is a bare number while the other's type cannot be seen: such an
// operand gets its type written out (CAST(0 AS pg_catalog.oid)), or the operator is named as
// OPERATOR(pg_catalog.=).

// What the server's catalog says: the types of the columns of its tables and views by name, and
// its operators as "name left right".
struct TCatalogTypes {
  QHash<QString, QSet<QString>> Columns;
  // The result types of the catalog's functions by name.
  QHash<QString, QSet<QString>> Functions;
  QSet<QString> Operators;
};

const TCatalogTypes& CatalogTypes() {
  static const TCatalogTypes types = [] {
    TCatalogTypes t;
    for (const std::string& row : adminSession().rows(
             "SELECT DISTINCT a.attname || ' ' || y.typname FROM pg_catalog.pg_attribute a"
             " JOIN pg_catalog.pg_class c ON c.oid = a.attrelid"
             " JOIN pg_catalog.pg_type y ON y.oid = a.atttypid"
             " WHERE c.relnamespace = 'pg_catalog'::pg_catalog.regnamespace"
             " AND c.relkind IN ('r', 'v', 'm', 'p') AND a.attnum > 0 AND NOT a.attisdropped")) {
      const QStringList parts = QString::fromStdString(row).split(u' ');
      t.Columns[parts[0].toLower()].insert(parts[1]);
    }
    // The columns of EnterpriseDB's catalogs the program reads, as the simulated catalogs of
    // the tests give them.
    t.Columns[QStringLiteral("nspparent")].insert(QStringLiteral("oid"));
    t.Columns[QStringLiteral("nspobjecttype")].insert(QStringLiteral("int4"));
    for (const std::string& row : adminSession().rows(
             "SELECT DISTINCT p.proname || ' ' || y.typname FROM pg_catalog.pg_proc p"
             " JOIN pg_catalog.pg_type y ON y.oid = p.prorettype"
             " WHERE p.pronamespace = 'pg_catalog'::pg_catalog.regnamespace")) {
      const QStringList parts = QString::fromStdString(row).split(u' ');
      t.Functions[parts[0].toLower()].insert(parts[1]);
    }
    for (const std::string& row : adminSession().rows(
             "SELECT o.oprname || ' ' || l.typname || ' ' || r.typname"
             " FROM pg_catalog.pg_operator o JOIN pg_catalog.pg_type l ON l.oid = o.oprleft"
             " JOIN pg_catalog.pg_type r ON r.oid = o.oprright"
             " WHERE o.oprnamespace = 'pg_catalog'::pg_catalog.regnamespace"))
      t.Operators.insert(QString::fromStdString(row));
    return t;
  }();
  return types;
}

// One word of SQL text.
struct TToken {
  enum TKind { Word, Number, String, Parameter, Operator, Punct } Kind;
  QString Text;  // words lower-cased, a quoted name without its quotes
};

bool IsOperatorChar(QChar c) {
  return QStringView(u"+-*/<>=~!@#%^&|`?").contains(c);
}

// The words of Text as the server's lexer splits them; comments are passed over. A word of
// several dotted parts ("n.nspname", "pg_catalog.int4") is one word.
std::vector<TToken> Tokens(const QString& Text) {
  std::vector<TToken> out;
  const qsizetype n = Text.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = Text.at(i);
    if (c.isSpace()) {
      ++i;
    } else if (c == u'-' && i + 1 < n && Text.at(i + 1) == u'-') {
      while (i < n && Text.at(i) != u'\n') ++i;
    } else if (c == u'/' && i + 1 < n && Text.at(i + 1) == u'*') {
      const qsizetype end = Text.indexOf(QLatin1String("*/"), i + 2);
      i = end < 0 ? n : end + 2;
    } else if (c == u'\'') {
      qsizetype j = i + 1;
      for (; j < n; ++j) {
        if (Text.at(j) == u'\'' && j + 1 < n && Text.at(j + 1) == u'\'') {
          ++j;
          continue;
        }
        if (Text.at(j) == u'\'') break;
      }
      out.push_back({TToken::String, Text.mid(i + 1, j - i - 1)});
      i = j + 1;
    } else if (c == u':' && i + 1 < n && Text.at(i + 1) == u':') {
      out.push_back({TToken::Punct, QStringLiteral("::")});
      i += 2;
    } else if ((c == u':' || c == u'$' || c == u'%') && i + 1 < n &&
               (IdentifierChar(Text.at(i + 1)))) {
      // A parameter of the access layer, of the server, or a place of QString::arg.
      qsizetype j = i + 1;
      while (j < n && IdentifierChar(Text.at(j))) ++j;
      out.push_back({TToken::Parameter, Text.mid(i, j - i)});
      i = j;
    } else if (c.isDigit() || (c == u'.' && i + 1 < n && Text.at(i + 1).isDigit())) {
      qsizetype j = i;
      while (j < n && (Text.at(j).isDigit() || Text.at(j) == u'.')) ++j;
      if (j < n && (Text.at(j) == u'e' || Text.at(j) == u'E')) {
        ++j;
        if (j < n && (Text.at(j) == u'+' || Text.at(j) == u'-')) ++j;
        while (j < n && Text.at(j).isDigit()) ++j;
      }
      out.push_back({TToken::Number, Text.mid(i, j - i)});
      i = j;
    } else if (IdentifierChar(c) || c == u'"') {
      // Parts joined by dots, each a plain word or a quoted one.
      QString word;
      qsizetype j = i;
      for (;;) {
        if (j < n && Text.at(j) == u'"') {
          const qsizetype close = Text.indexOf(u'"', j + 1);
          const qsizetype stop = close < 0 ? n : close;
          word += Text.mid(j + 1, stop - j - 1);
          j = stop + 1;
        } else {
          const qsizetype start = j;
          while (j < n && IdentifierChar(Text.at(j))) ++j;
          if (j == start) break;
          word += Text.mid(start, j - start).toLower();
        }
        if (j < n && Text.at(j) == u'.' && j + 1 < n &&
            (IdentifierChar(Text.at(j + 1)) || Text.at(j + 1) == u'"')) {
          word += u'.';
          ++j;
          continue;
        }
        break;
      }
      if (j == i) {
        ++i;
        continue;
      }
      out.push_back({TToken::Word, word});
      i = j;
    } else if (IsOperatorChar(c)) {
      qsizetype j = i;
      while (j < n && IsOperatorChar(Text.at(j))) ++j;
      out.push_back({TToken::Operator, Text.mid(i, j - i)});
      i = j;
    } else {
      out.push_back({TToken::Punct, QString(c)});
      ++i;
    }
  }
  return out;
}

// The catalog's name of a type as a cast writes it (its last part), arrays with their "_".
QString TypeName(QString Name, bool Array) {
  static const QHash<QString, QString> aliases{
      {QStringLiteral("integer"), QStringLiteral("int4")},
      {QStringLiteral("int"), QStringLiteral("int4")},
      {QStringLiteral("smallint"), QStringLiteral("int2")},
      {QStringLiteral("bigint"), QStringLiteral("int8")},
      {QStringLiteral("boolean"), QStringLiteral("bool")},
      {QStringLiteral("real"), QStringLiteral("float4")},
      {QStringLiteral("double"), QStringLiteral("float8")},
      {QStringLiteral("decimal"), QStringLiteral("numeric")},
  };
  Name = Name.mid(Name.lastIndexOf(u'.') + 1);
  Name = aliases.value(Name, Name);
  return Array ? u'_' + Name : Name;
}

// The types an operand may have: one for a number, a cast or a column of the catalog (several
// where columns of that name differ); Seen false when the scan cannot tell; Unknown for a
// string literal, a parameter or NULL, which take the other operand's type.
struct TOperandType {
  bool Seen = false;
  bool Unknown = false;
  bool Number = false;
  bool Qualified = false;  // a qualified column ("alias.column") or call ("pg_catalog.f(x)")
  QSet<QString> Types;
};

TOperandType NumberType(const QString& Text) {
  TOperandType t;
  t.Seen = true;
  t.Number = true;
  bool ok = false;
  const qlonglong value = Text.toLongLong(&ok);
  t.Types = {!ok                    ? QStringLiteral("numeric")
             : value > 2147483647LL ? QStringLiteral("int8")
                                    : QStringLiteral("int4")};
  return t;
}

TOperandType CastType(const std::vector<TToken>& T, size_t TypeAt) {
  TOperandType t;
  if (TypeAt >= T.size() || T[TypeAt].Kind != TToken::Word) return t;
  const bool array =
      TypeAt + 2 < T.size() && T[TypeAt + 1].Text == u"[" && T[TypeAt + 2].Text == u"]";
  t.Seen = true;
  t.Types = {TypeName(T[TypeAt].Text, array)};
  return t;
}

// A word of the SQL grammar that stands where an operand could.
bool IsKeyword(const QString& Word) {
  static const QSet<QString> keywords{
      QStringLiteral("select"), QStringLiteral("from"),  QStringLiteral("where"),
      QStringLiteral("and"),    QStringLiteral("or"),    QStringLiteral("not"),
      QStringLiteral("on"),     QStringLiteral("when"),  QStringLiteral("then"),
      QStringLiteral("else"),   QStringLiteral("case"),  QStringLiteral("by"),
      QStringLiteral("as"),     QStringLiteral("is"),    QStringLiteral("in"),
      QStringLiteral("set"),    QStringLiteral("limit"), QStringLiteral("offset"),
      QStringLiteral("having"), QStringLiteral("end"),   QStringLiteral("return"),
      QStringLiteral("values"), QStringLiteral("like"),  QStringLiteral("between"),
      QStringLiteral("any"),    QStringLiteral("all"),   QStringLiteral("distinct"),
      QStringLiteral("join"),   QStringLiteral("using"), QStringLiteral("returning")};
  return keywords.contains(Word);
}

TOperandType ColumnType(const QString& Word) {
  TOperandType t;
  t.Qualified = Word.contains(u'.');
  if (IsKeyword(Word)) return t;
  if (Word == u"null") {
    t.Seen = t.Unknown = true;
    return t;
  }
  if (Word == u"true" || Word == u"false") {
    t.Seen = true;
    t.Types = {QStringLiteral("bool")};
    return t;
  }
  if (Word == u"current_user" || Word == u"session_user") {
    t.Seen = true;
    t.Types = {QStringLiteral("name")};
    return t;
  }
  const auto found = CatalogTypes().Columns.constFind(Word.mid(Word.lastIndexOf(u'.') + 1));
  if (found == CatalogTypes().Columns.constEnd()) return t;
  t.Seen = true;
  t.Types = *found;
  return t;
}

// The matching parenthesis of the one at At, searching in Step's direction.
std::optional<size_t> Matching(const std::vector<TToken>& T, size_t At, int Step) {
  const QString open = T[At].Text;
  static const QHash<QString, QString> pairs{{QStringLiteral("("), QStringLiteral(")")},
                                             {QStringLiteral(")"), QStringLiteral("(")},
                                             {QStringLiteral("["), QStringLiteral("]")},
                                             {QStringLiteral("]"), QStringLiteral("[")}};
  const QString close = pairs.value(open);
  int depth = 0;
  for (qsizetype i = qsizetype(At); i >= 0 && i < qsizetype(T.size()); i += Step) {
    if (T[size_t(i)].Kind != TToken::Punct) continue;
    if (T[size_t(i)].Text == open) ++depth;
    if (T[size_t(i)].Text == close && --depth == 0) return size_t(i);
  }
  return std::nullopt;
}

// CAST(x AS type) whose parenthesis opens at Open: its type.
TOperandType CastCallType(const std::vector<TToken>& T, size_t Open) {
  const std::optional<size_t> close = Matching(T, Open, 1);
  if (!close) return {};
  // The last AS at the cast's own depth.
  int depth = 0;
  std::optional<size_t> as;
  for (size_t i = Open + 1; i < *close; ++i) {
    if (T[i].Text == u"(") ++depth;
    if (T[i].Text == u")") --depth;
    if (depth == 0 && T[i].Kind == TToken::Word && T[i].Text == u"as") as = i;
  }
  return as ? CastType(T, *as + 1) : TOperandType{};
}

// An element of an array or vector of Array's types.
TOperandType ElementType(TOperandType Array) {
  QSet<QString> types;
  for (const QString& type : std::as_const(Array.Types))
    types.insert(type == u"int2vector"   ? QStringLiteral("int2")
                 : type == u"oidvector"  ? QStringLiteral("oid")
                 : type.startsWith(u'_') ? type.mid(1)
                                         : type);
  Array.Types = types;
  return Array;
}

// What a call of the catalog's function Name gives.
TOperandType CallType(const QString& Name) {
  TOperandType t;
  t.Qualified = Name.contains(u'.');
  if (Name == u"cast") return t;
  const auto found = CatalogTypes().Functions.constFind(Name.mid(Name.lastIndexOf(u'.') + 1));
  if (found == CatalogTypes().Functions.constEnd()) return t;
  t.Seen = true;
  t.Types = *found;
  return t;
}

// The operand that ends just before At, and the one that starts just after it.
TOperandType LeftOperand(const std::vector<TToken>& T, size_t At) {
  if (At == 0) return {};
  size_t i = At - 1;
  // A cast binds tighter than any operator: "x::pg_catalog.int4".
  if (T[i].Kind == TToken::Punct && T[i].Text == u"]" && i >= 2 && T[i - 1].Text == u"[")
    return CastType(T, i - 2 >= 1 && T[i - 3].Text == u"::" ? i - 2 : T.size());
  if (T[i].Kind == TToken::Word && i >= 1 && T[i - 1].Text == u"::") return CastType(T, i);
  if (T[i].Kind == TToken::Number) return NumberType(T[i].Text);
  if (T[i].Kind == TToken::String || T[i].Kind == TToken::Parameter) {
    TOperandType t;
    t.Seen = t.Unknown = true;
    return t;
  }
  if (T[i].Kind == TToken::Word) return ColumnType(T[i].Text);
  if (T[i].Kind == TToken::Punct && T[i].Text == u"]") {
    // An element of an array column.
    const std::optional<size_t> open = Matching(T, i, -1);
    if (open && *open >= 1 && T[*open - 1].Kind == TToken::Word)
      return ElementType(ColumnType(T[*open - 1].Text));
    return {};
  }
  if (T[i].Kind == TToken::Punct && T[i].Text == u")") {
    const std::optional<size_t> open = Matching(T, i, -1);
    if (!open || *open == 0 || T[*open - 1].Kind != TToken::Word) return {};
    if (T[*open - 1].Text == u"cast") return CastCallType(T, *open);
    return CallType(T[*open - 1].Text);
  }
  return {};
}

TOperandType RightOperand(const std::vector<TToken>& T, size_t At) {
  size_t i = At + 1;
  if (i >= T.size()) return {};
  TOperandType t;
  size_t last = i;
  const bool call = T[i].Kind == TToken::Word && i + 1 < T.size() && T[i + 1].Text == u"(";
  if (T[i].Kind == TToken::Number) {
    t = NumberType(T[i].Text);
  } else if (T[i].Kind == TToken::String || T[i].Kind == TToken::Parameter) {
    t.Seen = t.Unknown = true;
  } else if (call) {
    t = T[i].Text == u"cast" ? CastCallType(T, i + 1) : CallType(T[i].Text);
    const std::optional<size_t> close = Matching(T, i + 1, 1);
    if (!close) return {};
    last = *close;
  } else if (T[i].Kind == TToken::Word) {
    t = ColumnType(T[i].Text);
    if (i + 1 < T.size() && T[i + 1].Text == u"[") {
      const std::optional<size_t> close = Matching(T, i + 1, 1);
      if (!close) return {};
      t = ElementType(t);
      last = *close;
    }
  } else {
    return {};
  }
  // Casts after the operand decide its type, the last one.
  while (last + 2 < T.size() && T[last + 1].Text == u"::") {
    t = CastType(T, last + 2);
    last += 2;
    if (last + 2 < T.size() && T[last + 1].Text == u"[" && T[last + 2].Text == u"]") last += 2;
  }
  return t;
}

// The findings of one text: "left op right" with the types the scan saw ("?" for none).
// The words around the At-th of T, for a finding's message.
QString Around(const std::vector<TToken>& T, size_t At) {
  QStringList words;
  for (size_t i = At >= 4 ? At - 4 : 0; i < T.size() && i <= At + 4; ++i) words << T[i].Text;
  return words.join(u' ');
}

// Sql false: a text that does not read as SQL (a piece of a statement the source puts together,
// or no SQL at all), where only an operand that is a qualified column counts.
QStringList OperatorFindings(const QString& Text, QStringList* Context = nullptr, bool Sql = true) {
  static const QSet<QString> checked{
      QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<"),
      QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("+"),
      QStringLiteral("-"), QStringLiteral("*"),  QStringLiteral("/"),  QStringLiteral("%")};
  const std::vector<TToken> t = Tokens(Text);
  QStringList out;
  size_t at = 0;
  const auto judge = [&](const QString& op, const TOperandType& l, const TOperandType& r) {
    const qsizetype before = out.size();
    const auto note = qScopeGuard([&] {
      if (Context && out.size() > before) *Context << Around(t, at);
    });
    if (!l.Seen && !r.Seen) return;
    if (!Sql && !l.Qualified && !r.Qualified) return;
    if (l.Unknown || r.Unknown) return;  // takes the other operand's type
    const QString name = op == u"!=" ? QStringLiteral("<>") : op;
    const auto types = [](const TOperandType& o) {
      return o.Seen ? QStringList(o.Types.begin(), o.Types.end()).join(u'|') : QStringLiteral("?");
    };
    if (!l.Seen || !r.Seen) {
      // A bare number against an operand of a type not seen here.
      if (l.Number || r.Number) out << types(l) + u' ' + name + u' ' + types(r);
      return;
    }
    // Columns of one name in several catalogs, and functions of one name, may have several
    // types: one pair with the exact operator clears it.
    for (const QString& a : l.Types)
      for (const QString& b : r.Types)
        if (CatalogTypes().Operators.contains(name + u' ' + a + u' ' + b)) return;
    out << types(l) + u' ' + name + u' ' + types(r);
  };
  for (size_t i = 0; i < t.size(); ++i) {
    at = i;
    if (t[i].Kind == TToken::Word && t[i].Text == u"nullif" && i + 1 < t.size() &&
        t[i + 1].Text == u"(") {
      // NULLIF(a, b) compares with "=": its two arguments when each is one operand.
      const std::optional<size_t> close = Matching(t, i + 1, 1);
      size_t comma = i + 2;
      while (close && comma < *close && t[comma].Text != u",") ++comma;
      if (close && comma < *close)
        judge(QStringLiteral("="), LeftOperand(t, comma), RightOperand(t, comma));
      continue;
    }
    if (t[i].Kind != TToken::Operator || !checked.contains(t[i].Text)) continue;
    // Named as OPERATOR(schema.op): the catalog's own, whatever the operands.
    if (i >= 1 && t[i - 1].Text.endsWith(u'.')) continue;
    if (i >= 2 && t[i - 1].Text == u"(" && t[i - 2].Text == u"operator") continue;
    // A sign, or the star of a select list or count(*).
    if (i == 0 || t[i - 1].Kind == TToken::Operator ||
        (t[i - 1].Kind == TToken::Punct && t[i - 1].Text != u")" && t[i - 1].Text != u"]") ||
        (t[i - 1].Kind == TToken::Word && IsKeyword(t[i - 1].Text)))
      continue;
    if (t[i].Text == u"*" && (i + 1 >= t.size() || t[i + 1].Text == u")" || t[i + 1].Text == u"," ||
                              (t[i + 1].Kind == TToken::Word && t[i + 1].Text == u"from")))
      continue;
    judge(t[i].Text, LeftOperand(t, i), RightOperand(t, i));
  }
  return out;
}

// Operators the scan names that are no operator of the program's SQL, or whose operand's type
// the scan cannot see but the catalog has the exact operator for; by file and the words around
// them, each with its reason.
struct TOperatorAllowed {
  const char* File;
  const char* Around;
  const char* Reason;
};
const TOperatorAllowed kOperatorAllowed[] = {
    {"src/admin/foption.cpp", "by col1 having col1 > 1 and col2 is",
     "a sample text the editor options show, never sent"},
    {"src/platform/db/fdconnection.cpp", "postgres - c extra_float_digits = 3 - c bytea_output",
     "the server's startup options (-c name=value), no SQL"},
    {"src/platform/db/fdconnection.cpp", "c extra_float_digits = 3 - c bytea_output = hex",
     "the server's startup options (-c name=value), no SQL"},
};

bool OperatorAllowed(const QString& File, const QString& Around) {
  for (const TOperatorAllowed& a : kOperatorAllowed)
    if (File == QLatin1String(a.File) && Around == QLatin1String(a.Around)) return true;
  return false;
}

// Whether a text reads as SQL: it holds one of the words every statement or condition of the
// program's has.
bool LooksLikeSql(const QString& Text) {
  static const QRegularExpression words(
      QStringLiteral(R"(\b(SELECT|FROM|WHERE|AND|OR|JOIN|ON|CASE|WHEN|THEN|SET|UPDATE|DELETE|)"
                     R"(VALUES|NULLIF|COALESCE|HAVING|RETURN)\b)"),
      QRegularExpression::CaseInsensitiveOption);
  return words.match(Text).hasMatch();
}

// The texts of a source the program sends: its string literals, one text for those the source
// concatenates ("a" "b", QStringLiteral("a") + x + QStringLiteral("b")), where what comes
// between them in the source stands as a word of unknown type. Each with its first line.
std::vector<TLiteral> SqlTexts(const QString& Source) {
  static const QRegularExpression wrappers(QStringLiteral(
      R"(QStringLiteral|QLatin1String|QString::fromUtf8|QString|\bu8\b|\bu\b|[()\s+])"));
  const std::vector<TLiteral> literals = Literals(Source);
  std::vector<TLiteral> out;
  for (size_t k = 0; k < literals.size(); ++k) {
    // Escapes as the compiler reads them.
    QString text = literals[k].Text;
    text.replace(QLatin1String("\\n"), QLatin1String(" "))
        .replace(QLatin1String("\\t"), QLatin1String(" "));
    text.replace(QLatin1String("\\\""), QLatin1String("\""));
    if (k > 0 && !out.empty()) {
      const QString gap = Source.mid(literals[k - 1].End, literals[k].Start - literals[k - 1].End);
      if (!gap.contains(u';') && !gap.contains(u'{') && !gap.contains(u'}') &&
          !gap.contains(u',') && (gap.trimmed().isEmpty() || gap.contains(u'+'))) {
        QString rest = gap;
        rest.remove(wrappers);
        out.back().Text += rest.isEmpty() ? text : QStringLiteral("__unseen__") + text;
        out.back().End = literals[k].End;
        continue;
      }
    }
    out.push_back({literals[k].Line, text, literals[k].Start, literals[k].End});
  }
  return out;
}

TEST(CatalogOperators, TheScanFindsOperandsWithoutTheCatalogsExactOperator) {
  requireServer();
  if (HasFailure()) return;
  ASSERT_TRUE(CatalogTypes().Columns.value("typarray").contains("oid"));
  const struct {
    const char* text;
    const char* found;  // the findings joined by "; "
  } cases[] = {
      // An oid compared with an integer or a reg* value; NULLIF compares too.
      {"WHERE t.typarray <> 0 AND c.relnamespace = 11", "oid <> int4; oid = int4"},
      // != is the server's other spelling of <>, with or without blanks around it.
      {"WHERE t.typarray != 0 AND c.relnamespace!=11 AND p.pronamespace != CAST(0 AS "
       "pg_catalog.oid)",
       "oid <> int4; oid <> int4"},
      {"WHERE d.classid = CAST('pg_catalog.pg_class' AS pg_catalog.regclass)", "oid = regclass"},
      {"WHERE d.classid = 'pg_catalog.pg_class'::pg_catalog.regclass AND x = '1'",
       "oid = regclass"},
      {"SELECT COALESCE(NULLIF(t.typrelid, 0), e.typrelid)", "oid = int4"},
      // Arithmetic on a value whose type the text does not show, with a bare number.
      {"SELECT s.__unseen__ / 1000, app.total(x) > 0, u.depth + 1", "? / int4; ? > int4; ? + int4"},
      // A catalog function's result, an element of an array or vector, a cast after a cast.
      {"WHERE c.oid = pg_catalog.to_regclass(:N) AND pg_catalog.strpos(s, 'x') > 0"
       " AND pg_catalog.count(*) > 1 AND a.attnum = i.indkey[1] AND o.oid = x.conexclop[2]"
       " AND d.classid = 'pg_class'::pg_catalog.regclass::pg_catalog.oid",
       "oid = regclass"},
      // Exact types, the operator named, operands that take the other's type, signs, stars.
      {"WHERE a.attnum > 0 AND 0 = 0 AND t.typarray <> CAST(0 AS pg_catalog.oid)"
       " AND d.classid = CAST(CAST('pg_catalog.pg_class' AS pg_catalog.regclass) AS"
       " pg_catalog.oid) AND c.oid = :OID AND c.relname = 'x' AND n.oid = $1",
       ""},
      {"SELECT n.*, pg_catalog.count(*), -1, s.__unseen__ / CAST(1000 AS pg_catalog.float8),"
       " x.total OPERATOR(pg_catalog./) 1000, a.atttypmod - 4, p.pronargs - 1",
       ""},
      // Comments and quoted texts are no SQL operators.
      {"SELECT 1 -- t.typarray <> 0\n, '/* x = 1 */' /* c.oid = 0 */", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(OperatorFindings(QString::fromUtf8(c.text)).join(QStringLiteral("; ")).toStdString(),
              c.found);
  }
  // A sign after a keyword; a text that is no statement counts only for a qualified column.
  EXPECT_TRUE(OperatorFindings("ALTER ROLE r CONNECTION LIMIT -1").isEmpty());
  // pi() has one result type on every server (random() gained overloads in 17).
  EXPECT_EQ(OperatorFindings("s.__unseen__ / 1000, (pg_catalog.pi() * 100)::pg_catalog.int4",
                             nullptr, false),
            (QStringList{"? / int4", "float8 * int4"}));
  EXPECT_TRUE(OperatorFindings("ISO-8859-1, UTF-8, 10 / 2006", nullptr, false).isEmpty());
  // Concatenated literals are read as one text; what comes between them is of no type seen.
  const std::vector<TLiteral> texts = SqlTexts(
      "q(\"SELECT \" \"t.typarray <> 0\");\n"
      "q(QStringLiteral(\"s.\") + Column + QStringLiteral(\" / 1000\"), \"x\");");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].Text, "SELECT t.typarray <> 0");
  EXPECT_EQ(texts[1].Text, "s.__unseen__ / 1000");
  EXPECT_EQ(texts[1].Line, 2);
}

TEST(CatalogOperators, TheProgramsOwnSqlComparesAndComputesInTheCatalogsExactTypes) {
  requireServer();
  if (HasFailure()) return;
  const QString root = QStringLiteral(TARVENIX_SOURCE_DIR);
  QStringList faults;
  int texts = 0;
  std::set<std::string> allowedSeen;
  QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                  QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString file = path.mid(root.size() + 1);
    QFile source(path);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << path.toStdString();
    for (const TLiteral& l : SqlTexts(QString::fromUtf8(source.readAll()))) {
      ++texts;
      QStringList context;
      const QStringList found = OperatorFindings(l.Text, &context, LooksLikeSql(l.Text));
      for (qsizetype i = 0; i < found.size(); ++i) {
        if (OperatorAllowed(file, context.value(i))) {
          allowedSeen.insert((file + u' ' + context.value(i)).toStdString());
          continue;
        }
        faults << QStringLiteral("%1:%2: %3 (in: %4)")
                      .arg(file)
                      .arg(l.Line)
                      .arg(found[i], context.value(i));
      }
    }
  }
  EXPECT_GT(texts, 1500);
  faults.sort();
  EXPECT_TRUE(faults.isEmpty())
      << "comparisons and arithmetic in the program's SQL whose operands have no operator of "
         "exactly their types in the catalog (give the operand its type, CAST(0 AS "
         "pg_catalog.oid), or name the operator, OPERATOR(pg_catalog.=)):\n"
      << faults.join(u'\n').toStdString();
  for (const TOperatorAllowed& a : kOperatorAllowed)
    EXPECT_TRUE(allowedSeen.count(std::string(a.File) + " " + a.Around))
        << a.File << " " << a.Around << " is allowed but not found";
}

// ---- relations ----
//
// A relation is found by the search path like a function: a view or table of a catalog's name in
// a schema the path names before pg_catalog (the user may put one there in the SQL window, and a
// database's owner may create in it) is read in place of the catalog, and the functions its query
// calls run as the program's user. The scan names each catalog table or view the program's SQL
// names without pg_catalog.

// The tables and views of the catalog by name, as the server has them.
const QSet<QString>& CatalogRelations() {
  static const QSet<QString> names = [] {
    QSet<QString> n;
    for (const std::string& row :
         adminSession().rows("SELECT c.relname FROM pg_catalog.pg_class c"
                             " WHERE c.relnamespace = 'pg_catalog'::pg_catalog.regnamespace"
                             " AND c.relkind IN ('r', 'v', 'm', 'p', 'f')"))
      n.insert(QString::fromStdString(row));
    return n;
  }();
  return names;
}

// The catalog relations Text names without a schema. A word followed by a parenthesis is a call
// (pg_timezone_names() is a function and a view); the list's placeholders
// {COMMENT alias.oid catalog} name the catalog of a comment, which their read qualifies.
QStringList RelationFindings(const QString& Text) {
  const std::vector<TToken> t = Tokens(Text);
  QStringList out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].Kind != TToken::Word || t[i].Text.contains(u'.')) continue;
    if (!CatalogRelations().contains(t[i].Text)) continue;
    if (i + 1 < t.size() && t[i + 1].Text == u"(") continue;
    if (i >= 3 && t[i - 3].Text == u"{" && t[i - 2].Text == u"comment") continue;
    out << t[i].Text;
  }
  return out;
}

// Source with each literal that holds a catalog's name alone and is handed to code as data (an
// argument, an element of a list, the operand of a comparison: CommentOf(x, "pg_class"),
// {"pg_class", ...}, Catalog == u"pg_class") made neutral: no SQL of its own, it is placed by the
// code, whose SQL the scan reads. A name alone that is concatenated into SQL stays.
QString WithoutNameData(QString Source) {
  static const QRegularExpression opener(
      QStringLiteral(R"((?:(?:QStringLiteral|QLatin1String|QString)\s*\(\s*)?(?:u8|u|U|L)?$)"));
  const std::vector<TLiteral> literals = Literals(Source);
  for (auto it = literals.rbegin(); it != literals.rend(); ++it) {
    const std::vector<TToken> t = Tokens(it->Text);
    if (t.size() != 1 || t[0].Kind != TToken::Word || !CatalogRelations().contains(t[0].Text))
      continue;
    // What stands before the literal and its wrapper.
    const qsizetype from = std::max<qsizetype>(0, it->Start - 80);
    const QString before = Source.mid(from, it->Start - from).remove(opener).trimmed();
    if (before.isEmpty() || !QStringView(u",({=").contains(before.back())) continue;
    Source.replace(it->Start, it->End - it->Start, QStringLiteral("\"a_catalog_name\""));
  }
  return Source;
}

// The findings of a source, each as "line: name".
QStringList RelationFindingsOfSource(const QString& Source) {
  QStringList out;
  for (const TLiteral& l : SqlTexts(WithoutNameData(Source)))
    for (const QString& found : RelationFindings(l.Text))
      out << QStringLiteral("%1: %2").arg(l.Line).arg(found);
  return out;
}

TEST(CatalogRelations, TheScanFindsCatalogRelationsNamedWithoutTheirSchema) {
  requireServer();
  if (HasFailure()) return;
  ASSERT_TRUE(CatalogRelations().contains("pg_namespace"));
  ASSERT_TRUE(CatalogRelations().contains("pg_roles"));
  const struct {
    const char* source;
    const char* found;  // the findings joined by blanks
  } cases[] = {
      {R"c(q("SELECT n.nspname FROM pg_namespace n");)c", "1: pg_namespace"},
      // In a join, a list of FROM items, a subquery, an UPDATE; of any case; views too.
      {R"c(q("FROM pg_catalog.pg_class c LEFT JOIN PG_Attribute a ON a.attrelid = c.oid, pg_index i");)c",
       "1: pg_attribute 1: pg_index"},
      {R"c(q("WHERE x IN (SELECT oid FROM pg_roles)",
  "AND NOT EXISTS (SELECT 1 FROM pg_user)", "UPDATE pg_authid SET rolcatupdate = false");)c",
       "1: pg_roles 2: pg_user 2: pg_authid"},
      // Qualified, quoted by the schema, a column qualified by its relation, a call of a
      // function of a view's name, a text in quotes, a comment, a relation of another schema.
      {R"c(q("FROM pg_catalog.pg_class c JOIN \"pg_catalog\".pg_namespace n ON true"
  " WHERE pg_proc.oid = 1 AND c.oid = 'pg_catalog.pg_class'::pg_catalog.regclass"
  " AND x = 'pg_type' /* FROM pg_type */ AND EXISTS (SELECT 1 FROM"
  " pg_catalog.pg_timezone_names() t, public.pg_stat_statements s)");)c",
       ""},
      // The name alone: concatenated into SQL, or in adjacent literals, it is a relation of the
      // text; as data (an argument, a list's element, a comparison's operand) it is none.
      {R"c(q(QStringLiteral(" SELECT c.oid FROM") + QStringLiteral(" pg_class") +
  QStringLiteral(" c"));)c",
       "1: pg_class"},
      {R"c(q("SELECT 1 FROM " "pg_class");)c", "1: pg_class"},
      {R"c(q(CommentOf(QStringLiteral("C.oid"), "pg_class") + QStringLiteral(" FROM x"));
  Keys k{{"pg_proc", "Prc.oid"}}; if (Catalog == u"pg_class") f(QLatin1String("pg_type"));)c",
       ""},
      // The object list's comment placeholders.
      {R"c(q("SELECT {COMMENT Prc.oid pg_proc} AS Comment FROM pg_catalog.pg_proc Prc");)c", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(RelationFindingsOfSource(QString::fromUtf8(c.source)).join(u' ').toStdString(),
              c.found);
  }
}

TEST(CatalogRelations, TheProgramsOwnSqlQualifiesEveryCatalogRelation) {
  requireServer();
  if (HasFailure()) return;
  const QString root = QStringLiteral(TARVENIX_SOURCE_DIR);
  QStringList faults;
  int files = 0;
  QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                  QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString file = path.mid(root.size() + 1);
    QFile source(path);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << path.toStdString();
    ++files;
    for (const QString& found : RelationFindingsOfSource(QString::fromUtf8(source.readAll())))
      faults << file + u':' + found;
  }
  EXPECT_GT(files, 400);
  faults.sort();
  EXPECT_TRUE(faults.isEmpty())
      << "catalog tables and views named without pg_catalog. in the program's SQL:\n"
      << faults.join(u'\n').toStdString();
}

}  // namespace
}  // namespace tvxtest
