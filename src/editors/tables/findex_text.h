#pragma once

// The facts of an index as the catalogs hold them, the CREATE text built from them, and the
// reader of the facts of many indexes at once.

#include "editors/tables/ddltext.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tables {

struct TIndexFacts {
  QString Schema;
  QString Name;
  QString TableSchema;
  QString Table;
  QString TableKind;         // relkind of the table: "t" for a TOAST table
  bool Partitioned = false;  // the index of a partitioned table
  bool Unique = false;
  QString Method = QStringLiteral("btree");
  // 0: the key is a list of plain columns (Columns); 1: the key is text (KeyLines): what follows
  // "USING <method> (" in the definition, one or more lines as the expression editor holds them.
  int Kind = 0;
  QStringList Columns;  // names as the catalog holds them
  QStringList KeyLines;
  // KeyLines as an empty search path writes them (functions, types, operator classes and
  // collations with their schemas); empty when they are the same.
  QStringList QualifiedKeyLines;
  // The tablespace the storage page shows: the index's own, else the database's default.
  QString Tablespace;
  bool OwnTablespace = false;  // the index names its tablespace (reltablespace is not 0)
  QString Comment;
  QString ConstraintType;  // p, u or x: the index of a constraint of that type
  // The table is clustered on the index; the index is the table's replica identity; the
  // statistics targets of its columns (by column number, those that are set).
  bool Clustered = false;
  bool ReplicaIdentity = false;
  QList<QPair<int, int>> StatTargets;
  QString Oid;
  QString TableOid;
};

}  // namespace tables
using tables::TIndexFacts;

// The CREATE INDEX text (its comment, the statistics targets of its columns and the marks the
// table puts on it). Existing: the index exists (its storage clause is written, a new index gets
// none). A text that names the table with its schema writes the key in its qualified form.
QStringList IndexCreateSource(const TIndexFacts& Index, const TDdlOptions& Options, bool Existing);

// Splits an index definition as pg_get_indexdef writes it into the facts' key: plain columns
// when the key after "USING <method> (" is exactly the list ColumnTexts (as pg_get_indexdef
// writes each column), else the key text.
void SetIndexKey(TIndexFacts& Index, const QString& Definition, bool HasExpressions,
                 const QStringList& ColumnTexts);

// The facts of the indexes Names of Schema, in the order of schema, table and index name. Read with
// one statement; Qualified: the keys are read under an empty search path as well (three
// statements more, only when an index keeps a key text).
std::vector<TIndexFacts> ReadIndexFacts(TfrmObject* Owner, const QString& Schema,
                                        const QStringList& Names, bool Qualified);

namespace tables {
// Many indexes' facts by a key of the caller's, for a run that looks them up by it.
using TIndexTable = QHash<QString, TIndexFacts>;
using TIndexKey = std::function<QString(const TIndexFacts&)>;
}  // namespace tables
using tables::TIndexKey;
using tables::TIndexTable;
// The same facts put straight into Into by Key (an index already there is replaced), in place of a
// list beside it. Returns the statements sent.
int ReadIndexFacts(TfrmObject* Owner, const QString& Schema, const QStringList& Names,
                   bool Qualified, TIndexTable& Into, const TIndexKey& Key);
// The facts of the indexes of the tables TableOids that a table's script writes (those of no key,
// unique or exclusion constraint of their table) into Into by Key, read as ReadIndexFacts reads
// them. Expected: about how many there are (Into is sized for them once, not grown as they come).
int ReadTableIndexFacts(TfrmObject* Owner, const QStringList& TableOids, bool Qualified,
                        TIndexTable& Into, const TIndexKey& Key, qsizetype Expected);
