#pragma once

// What a table's re-creation takes down and makes again beside the table itself: the views and
// materialized views that read it, those that read them and so on to the top, each with its
// owner, privileges, comments, rules, triggers and indexes, and the rules of other tables and
// views that name any of them. What a re-creation cannot make again (a routine or a column of
// the table's row type, a child table, a policy of another table that reads it ...) is named
// before anything is sent, and so is a column that a view reads and the change removes,
// renames or gives another type: the views would not come back as they were.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TfrmObject;

namespace tables {

// A column of the table at load and what the change makes of it.
struct TColumnFate {
  QString Name;     // its name at load
  QString NewName;  // its name after the change; empty: removed
  bool Retyped = false;
};

struct TDependentScripts {
  QStringList Drops;    // run before the table's DROP: what reads another first
  QStringList Creates;  // run once the table and its rows are back: what is read first
};

// The script of one object as the re-creation restores it (kind code, schema, name, the table
// or view it belongs to); throws when it cannot be written.
using TDependentScript = std::function<QStringList(int Kind, const QString& Schema,
                                                   const QString& Name, const QString& Table)>;

// The statements for the table TableOid of Owner's main connection. Columns: what the change
// makes of each column (empty: not known, as for a table written on the source page); Self: the
// user the statements run as (the views of other owners get their owner back); Quote quotes a
// name read from the catalogs. Throws Exception with a text for the user when the re-creation
// cannot bring back what depends on the table.
TDependentScripts ScriptDependentViews(TfrmObject* Owner, unsigned TableOid,
                                       const QList<TColumnFate>& Columns, const QString& Self,
                                       const std::function<QString(const QString&)>& Quote,
                                       const TDependentScript& Script);

}  // namespace tables
using tables::TColumnFate;
using tables::TDependentScripts;
