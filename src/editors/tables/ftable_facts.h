#pragma once

// What the catalogs say of a table beyond the cells of the editor's column grid and the entries
// of its constraint tree: the sequences behind its columns, collations, inherited columns, the
// state of its constraints, its storage parameters, parents, typed-table type, row-level
// security and privileges. Read for a set of tables of one schema at once, by a fixed number of
// statements whatever the number of tables.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TFDQuery;

// A sequence behind a column: the identity sequence of an identity column, or a sequence owned
// by the column (a serial).
struct TTableSequence {
  QString Schema;
  QString Name;
  QString Type;  // "smallint", "integer", "bigint"
  QString Start;
  QString Increment;
  QString Min;
  QString Max;
  QString Cache;
  bool Cycle = false;

  bool IsEmpty() const { return Name.isEmpty(); }
  // The options that differ from what the server chooses for a new sequence of the type.
  QStringList ChangedOptions() const;
  // Every option, as a CREATE SEQUENCE of a script states them.
  QStringList AllOptions() const;
};

struct TTableColumnFacts {
  int AttNum = 0;
  QString Name;
  QString Collation;           // schema-qualified and quoted; empty when the type's own
  bool Local = true;           // false: the column comes from a parent only
  bool ParentNotNull = false;  // a parent's column of this name is NOT NULL
  QString ParentDefault;       // the default of a parent's column of this name
  QChar SequenceKind;          // 'i' identity sequence, 'a' owned sequence, null: none
  TTableSequence Sequence;
  QStringList Acl;  // the column's privileges, one access-list item each
};

struct TTableConstraintFacts {
  QString Name;
  QChar Type;  // contype
  bool Validated = true;
  bool Local = true;  // false: inherited from a parent (or the partitioned table) only
  bool NoInherit = false;
  QString Comment;
  QString Definition;        // pg_get_constraintdef
  QString IndexTablespace;   // the tablespace of the constraint's index, when not the default
  QStringList IndexOptions;  // the storage parameters of that index
};

struct TTableFacts {
  unsigned Oid = 0;
  QString Schema;
  QString Name;
  bool RowSecurity = false;
  bool ForceRowSecurity = false;
  QString OwnTablespace;  // empty: the database's default
  QStringList Options;    // storage parameters: "name=value", those of the TOAST table "toast."
  QStringList Parents;    // of table inheritance, in their order, as schema and name
  QStringList ParentSchemas;
  QString OfTypeSchema;  // a typed table's composite type
  QString OfType;
  QString Owner;
  QStringList Acl;  // the table's privileges; empty with AclNull when never granted
  bool AclNull = true;
  QList<TTableColumnFacts> Columns;  // in attribute order
  QList<TTableConstraintFacts> Constraints;
  QStringList Policies;  // names, in name order

  const TTableColumnFacts* ColumnByNumber(int AttNum) const;
  const TTableColumnFacts* ColumnByName(const QString& Name) const;
  const TTableConstraintFacts* Constraint(const QString& Name) const;
};

// Reads the facts of the tables Names of Schema, one statement per topic for all of them; tables
// that do not exist are missing from the result. The query is closed afterwards.
QHash<QString, TTableFacts> ReadTableFacts(TFDQuery& Query, int ServerVersion,
                                           const QString& Schema, const QStringList& Names);

// A list of names as a text[] literal for a bound parameter: every element double-quoted, its
// double quotes and backslashes escaped.
QString TextArrayLiteral(const QStringList& Items);

// A name read from the catalogs (or typed into the column grid) as SQL text: always taken as the
// name itself, so a name that looks like a quoted identifier ("qt", with its quotes) is quoted
// again instead of being read back as qt.
QString QuoteTableName(const QString& Name, bool UseLowerName);
