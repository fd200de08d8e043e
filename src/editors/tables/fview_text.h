#pragma once

// What the view and the materialized-view editors share: the facts of a view as the catalogs
// hold them, its CREATE text (script form) with its comments, and the reader of the facts of
// many views at once.

#include "editors/tables/ddltext.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tables {

struct TViewColumnFacts {
  QString Name;
  QString Comment;
  // The default an INSERT through the view takes for the column (a view's only): an expression
  // as the server writes it; empty for none.
  QString Default = {};
};

struct TViewFacts {
  bool Materialized = false;
  QString Schema;
  QString Name;
  QString Definition;   // the query as the server writes it, without its closing ";"
  QStringList Options;  // the stored options ("name=value"), in catalog order
  QString Comment;
  std::vector<TViewColumnFacts> Columns;
  // Materialized views only.
  bool Populated = true;
  QString Tablespace;  // empty: the database's default
  bool HasToast = false;
};

}  // namespace tables
using tables::TViewColumnFacts;
using tables::TViewFacts;

// The column list of the script form: "    (" and the quoted names each followed by ",", a new
// line after a line longer than 70 characters unless at the last column, ")" at the end.
QStringList ViewColumnListLines(const QStringList& QuotedNames);

// The script form: CREATE OR REPLACE VIEW or CREATE MATERIALIZED VIEW with the column list
// (when the options ask for it), the options (a view's WITH(...) when OptionsEnabled; a
// materialized view's storage parameters and tablespace when the options ask for storage
// clauses), AS and the query, the defaults of a view's columns, then the comments of the view and
// its columns.
QStringList ViewCreateSource(const TViewFacts& View, const TDdlOptions& Options,
                             bool OptionsEnabled);
// What the definition page writes for the comments it changed: the view's own comment when
// Comment holds one (an emptied comment as '', which removes it), then the comments of
// ChangedColumns in their order. Qualified is the view's name as the page writes it.
QStringList ViewCommentChangeLines(bool Materialized, const QString& Qualified,
                                   const std::optional<QString>& Comment,
                                   const std::vector<TViewColumnFacts>& ChangedColumns,
                                   const TDdlOptions& Options);
// The definition as the server writes it, without the ";" that closes it and trailing blanks.
QString ViewQueryText(const QString& Definition);

// The facts of the views (or materialized views) Names of Schema, read with one statement.
// Qualified: read under an empty search path (two statements more), so that the query names
// what it uses with its schema, for a text that names the view with its own.
std::vector<TViewFacts> ReadViewFacts(TfrmObject* Owner, bool Materialized, const QString& Schema,
                                      const QStringList& Names, bool Qualified);
