/*
 * Reads the facts of views and materialized views from the PostgreSQL catalogs and turns such
 * facts into DDL text. ReadViewFacts fills TViewFacts records with one statement; ViewCreateSource
 * turns a record into the script of a whole view, while ViewCommentChangeLines writes comments
 * alone. Text is built as a list of lines, and the ";" of the statements written here stands on a
 * line of its own. No state is kept between calls.
 */
#include "editors/tables/fview_text.h"

#include "platform/ui/textfile.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"

#include <QJsonArray>
#include <QJsonDocument>

// Every name is appended with its comma, so the last line ends in one comma too many, which the
// final step swaps for ")". The names "a" and "b" give four blanks and then ("a","b"). An empty
// list gives no line at all rather than empty parentheses.
QStringList ViewColumnListLines(const QStringList& QuotedNames) {
  QStringList lines;
  QString line = QStringLiteral("    (");
  for (qsizetype i = 0; i < QuotedNames.size(); ++i) {
    line += QuotedNames[i] + u',';
    // The length is tested after a name is added, so a line can pass 70 characters by that name.
    // No break follows the last name: the closing step would then cut a blank instead of the
    // comma.
    if (i + 1 < QuotedNames.size() && line.size() > 70) {
      lines << line;
      line = QStringLiteral("    ");
    }
  }
  if (!QuotedNames.isEmpty()) lines << line.chopped(1) + u')';
  return lines;
}

// Blanks go first, because a ";" followed by a newline would not be found at the end. At most one
// ";" is removed, and blanks in front of it stay.
QString ViewQueryText(const QString& Definition) {
  QString text = Definition;
  while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
  if (text.endsWith(u';')) text.chop(1);
  return text;
}

namespace {

// "name=value" of a stored option, split.
void SplitOption(const QString& Option, QString& Name, QString& Value) {
  // Only the first "=" separates, so a value may hold more of them: a=b=c gives a and b=c. Without
  // one, the whole text is the name.
  const qsizetype at = Option.indexOf(u'=');
  Name = at < 0 ? Option : Option.left(at);
  Value = at < 0 ? QString() : Option.mid(at + 1);
}

// A view's WITH( ... ): the options in the order the catalog keeps them, which is the order
// they were given in.
void AppendViewOptions(QStringList& Source, const QStringList& Stored) {
  const QStringList& ordered = Stored;
  if (ordered.isEmpty()) return;
  Source << QStringLiteral("WITH(");
  bool first = true;
  for (const QString& option : ordered) {
    QString name, value;
    SplitOption(option, name, value);
    // The comma leads its line, so only the first option needs special treatment. Name and value
    // are trimmed here, unlike in AppendStorageOptions.
    Source << (first ? QString() : QStringLiteral(" , ")) + u' ' + name.trimmed().toLower() +
                  QStringLiteral(" = ") + QuoteLiteral(value.trimmed());
    first = false;
  }
  Source << QStringLiteral(")");
}

// A materialized view's storage parameters, as the storage page writes its own.
void AppendStorageOptions(QStringList& Source, const QStringList& Stored) {
  if (Stored.isEmpty()) return;
  Source << QStringLiteral("WITH (");
  for (qsizetype i = 0; i < Stored.size(); ++i) {
    QString name, value;
    SplitOption(Stored[i], name, value);
    // The name goes out as stored, including the "toast." prefix that ReadViewFacts adds, by which
    // the server tells the TOAST table's parameters from the view's own.
    Source << QStringLiteral("    ") + name + QStringLiteral(" = ") + QuoteLiteral(value) +
                  (i + 1 < Stored.size() ? QStringLiteral(",") : QString());
  }
  Source << QStringLiteral(")");
}

}  // namespace

QStringList ViewCreateSource(const TViewFacts& View, const TDdlOptions& Options,
                             bool OptionsEnabled) {
  QStringList source;
  const QString qualified = SchemaPrefix(View.Schema, Options) + QuoteName(View.Name, Options);
  source << (View.Materialized ? QStringLiteral("CREATE MATERIALIZED VIEW ")
                               : QStringLiteral("CREATE OR REPLACE VIEW ")) +
                qualified;
  if (Options.ViewColumns) {
    QStringList names;
    for (const TViewColumnFacts& column : View.Columns)
      if (!column.Name.isEmpty()) names << QuoteName(column.Name, Options);
    source << ViewColumnListLines(names);
  }
  // StorageClauses decides for a materialized view and OptionsEnabled for a view; each is ignored
  // for the other kind.
  if (View.Materialized) {
    if (Options.StorageClauses) {
      AppendStorageOptions(source, View.Options);
      if (!View.Tablespace.isEmpty())
        source << QStringLiteral("TABLESPACE ") + QuoteName(View.Tablespace, Options);
    }
  } else if (OptionsEnabled) {
    AppendViewOptions(source, View.Options);
  }
  source << QStringLiteral("AS");
  // A materialized view's query starts on the line's first character.
  const QString query = ViewQueryText(View.Definition);
  source << SplitLines(View.Materialized ? query.trimmed() : query);
  // This clause has to follow the query and precede the ";". Without it the script would fill a
  // view that holds no data.
  if (View.Materialized && !View.Populated) source << QStringLiteral("WITH NO DATA");
  source << QStringLiteral(";");
  // A column's default is no part of the query: CREATE OR REPLACE keeps one the view has, and a
  // view made anew gets it back.
  if (!View.Materialized)
    for (const TViewColumnFacts& column : View.Columns)
      if (!column.Name.isEmpty() && !column.Default.isEmpty())
        source << QStringLiteral("ALTER VIEW ") + qualified + QStringLiteral(" ALTER COLUMN ") +
                      QuoteName(column.Name, Options) + QStringLiteral(" SET DEFAULT ") +
                      column.Default
               << QStringLiteral(";");
  if (!TrimBlanks(View.Comment).isEmpty())
    AppendComment(
        source,
        (View.Materialized ? QStringLiteral("MATERIALIZED VIEW ") : QStringLiteral("VIEW ")) +
            qualified,
        View.Comment);
  for (const TViewColumnFacts& column : View.Columns)
    if (!TrimBlanks(column.Name).isEmpty() && !TrimBlanks(column.Comment).isEmpty())
      AppendComment(source,
                    QStringLiteral("COLUMN ") + qualified + u'.' + QuoteName(column.Name, Options),
                    column.Comment);
  return source;
}

// Qualified goes into the text verbatim, so it must be quoted already; column names are quoted
// here. Unlike ViewCreateSource, this writes a statement for an empty comment too.
QStringList ViewCommentChangeLines(bool Materialized, const QString& Qualified,
                                   const std::optional<QString>& Comment,
                                   const std::vector<TViewColumnFacts>& ChangedColumns,
                                   const TDdlOptions& Options) {
  QStringList lines;
  if (Comment)
    lines << (Materialized ? QStringLiteral("COMMENT ON MATERIALIZED VIEW ")
                           : QStringLiteral("COMMENT ON VIEW ")) +
                 Qualified + QStringLiteral(" IS ") + QuoteLiteral(*Comment)
          << QStringLiteral(";");
  for (const TViewColumnFacts& column : ChangedColumns)
    if (!column.Name.isEmpty())
      lines << QStringLiteral("COMMENT ON COLUMN ") + Qualified + u'.' +
                   QuoteName(column.Name, Options) + QStringLiteral(" IS ") +
                   QuoteLiteral(column.Comment)
            << QStringLiteral(";");
  return lines;
}

// Records come in the query's name order, not that of Names, and a name with no match gives no
// record, so match results by Name and not by position.
std::vector<TViewFacts> ReadViewFacts(TfrmObject* Owner, bool Materialized, const QString& Schema,
                                      const QStringList& Names, bool Qualified) {
  if (Names.isEmpty()) return {};
  // Lists travel as JSON text in one cell: the options, and for each column a triple of name,
  // comment and default. array_cat returns the other array when reloptions is null, so TOAST
  // options survive alone. The SELECT order fixes the indexes row[0] to row[8] below.
  const std::vector<QStringList> rows = (Qualified ? ReadQualifiedCatalogRows : ReadCatalogRows)(
      Owner,
      QStringLiteral("SELECT NS.nspname, CL.relname, pg_catalog.pg_get_viewdef(CL.oid),"
                     " pg_catalog.array_to_json(pg_catalog.array_cat(CL.reloptions, ARRAY(SELECT"
                     " 'toast.' || O.o FROM pg_catalog.unnest(TT.reloptions) AS O(o))))::text,"
                     " ") +
          CommentOf(QStringLiteral("CL.oid"), "pg_class") +
          QStringLiteral(
              ", pg_catalog.array_to_json(ARRAY(SELECT pg_catalog.json_build_array(AT.attname,"
              " D.description, pg_catalog.pg_get_expr(DF.adbin, DF.adrelid))"
              " FROM pg_catalog.pg_attribute AT") +
          CommentJoin(QStringLiteral("D"), QStringLiteral("CL.oid"), "pg_class",
                      QStringLiteral("AT.attnum")) +
          QStringLiteral("LEFT JOIN pg_catalog.pg_attrdef DF ON DF.adrelid = CL.oid"
                         " AND DF.adnum = AT.attnum"
                         " WHERE AT.attrelid = CL.oid AND AT.attnum > 0 AND NOT AT.attisdropped"
                         " ORDER BY AT.attnum))::text,"
                         " CL.relispopulated, TS.spcname, CL.reltoastrelid <> 0::pg_catalog.oid"
                         " FROM pg_catalog.pg_class CL JOIN pg_catalog.pg_namespace NS ON NS.oid = "
                         "CL.relnamespace"
                         " LEFT JOIN pg_catalog.pg_tablespace TS ON TS.oid = CL.reltablespace"
                         " LEFT JOIN pg_catalog.pg_class TT ON TT.oid = CL.reltoastrelid"
                         " WHERE CL.relkind = :KIND AND NS.nspname = :SCHEMA"
                         " AND CL.relname = ANY (CAST(:NAMES AS text[])) ORDER BY CL.relname"),
      {Materialized ? QStringLiteral("m") : QStringLiteral("v"), Schema, TextArrayLiteral(Names)});
  std::vector<TViewFacts> out;
  out.reserve(rows.size());
  for (const QStringList& row : rows) {
    TViewFacts view;
    view.Materialized = Materialized;
    view.Schema = row[0];
    view.Name = row[1];
    view.Definition = ViewQueryText(row[2]);
    for (const QJsonValue& v : QJsonDocument::fromJson(row[3].toUtf8()).array())
      view.Options << v.toString();
    view.Comment = row[4];
    // The triple's order must match the member order of TViewColumnFacts. A JSON null, as for a
    // column without a default, reads as an empty string.
    for (const QJsonValue& v : QJsonDocument::fromJson(row[5].toUtf8()).array())
      view.Columns.push_back({v.toArray().at(0).toString(), v.toArray().at(1).toString(),
                              v.toArray().at(2).toString()});
    // Any text but False counts as populated, so an unexpected one adds no WITH NO DATA; HasToast
    // needs True.
    view.Populated = row[6] != QLatin1String("False");
    view.Tablespace = row[7];
    view.HasToast = row[8] == QLatin1String("True");
    out.push_back(std::move(view));
  }
  return out;
}
