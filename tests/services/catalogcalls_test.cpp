// The program's own SQL calls the catalog's functions by their schema. A database's owner, or on
// older servers anyone, may create a function of a catalog function's name in a schema of the
// session's search path; the server then resolves an unqualified call to whichever candidate
// fits the arguments best, and a literal without a type, a NULL or a name column fits a planted
// overload better than the catalog's own (obj_description(oid, text) against (oid, name)): it
// runs as the program's user. Casts to the reg* types read a name by the search path too. This
// reads every string literal of the sources and names each call of a catalog function and each
// such cast that is not qualified with pg_catalog, and each call, qualified or not, of the
// catalog's functions the program does not call at all.
#include "support/pgtest.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <set>
#include <string>
#include <vector>

namespace tvxtest {
namespace {

struct TLiteral {
  int Line = 0;
  QString Text;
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
      out.push_back({line, Source.mid(open + 1, stop - open - 1)});
      line += int(QStringView(Source).mid(i, stop - i).count(u'\n'));
      i = stop + close.size();
    } else if (c == u'"') {
      QString text;
      qsizetype j = i + 1;
      for (; j < n && Source.at(j) != u'"' && Source.at(j) != u'\n'; ++j) {
        if (Source.at(j) == u'\\' && j + 1 < n) text += Source.at(j++);
        text += Source.at(j);
      }
      out.push_back({line, text});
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

}  // namespace
}  // namespace tvxtest
