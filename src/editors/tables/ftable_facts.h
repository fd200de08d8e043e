#pragma once

// What the catalogs say of a table, as the table's DDL text is built from it: its columns as the
// editor's column grid shows them and what the grid does not show (the sequences behind them,
// collations, inherited columns, the settings of each column), its constraints as the constraint
// tree shows them with their state, storage parameters, parents, partitioning, typed-table type,
// replica identity, extended statistics, publications, row-level security and privileges. Read
// for a set of tables of one schema at once, by a fixed number of statements whatever the number
// of tables; the editor gathers the same facts from its controls for a changed table.
//
// The texts the server writes (types, defaults, constraint definitions, the partition key) name
// what they use as the session's search path lets them: unqualified where that path finds it.
// Each is also read under an empty search path, where everything outside pg_catalog is named with
// its schema; a text that names its table with the schema uses those ("Qualified" fields, empty
// when they equal the others).

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TFDQuery;

namespace tables {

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
  bool Unlogged = false;  // from 15; a serial's sequence of an unlogged table is one

  bool IsEmpty() const { return Name.isEmpty(); }
  // The options that differ from what the server chooses for a new sequence of the type.
  QStringList ChangedOptions() const;
  // Every option, as a CREATE SEQUENCE of a script states them.
  QStringList AllOptions() const;
};

// Facts few tables, columns or constraints have, held apart from them: a script of thousands of
// tables keeps all their facts at once, where empty texts for what few of them have would be a
// third of those facts. Read through ->, which gives the empty facts where there are none; Edit
// gives the holder facts of its own to fill in, so a reader sets through Edit only a value it
// has. Copies are whole copies.
template <typename T>
class THeldApart {
 public:
  THeldApart() = default;
  THeldApart(const T& Value) { *this = Value; }
  THeldApart(const THeldApart& Other) { *this = Other; }
  THeldApart(THeldApart&&) noexcept = default;
  THeldApart& operator=(THeldApart&&) noexcept = default;
  ~THeldApart() = default;
  THeldApart& operator=(const THeldApart& Other) {
    if (this != &Other) value_ = Other.value_ ? std::make_unique<T>(*Other.value_) : nullptr;
    return *this;
  }
  THeldApart& operator=(const T& Value) {
    value_ = std::make_unique<T>(Value);
    return *this;
  }

  const T* operator->() const { return value_ ? value_.get() : &None(); }
  const T& operator*() const { return *operator->(); }
  T& Edit() {
    if (!value_) value_ = std::make_unique<T>();
    return *value_;
  }
  bool IsHeld() const { return value_ != nullptr; }
  void Clear() { value_.reset(); }

 private:
  static const T& None() {
    static const T none;
    return none;
  }
  std::unique_ptr<T> value_;
};

// A column's sequence: few columns have one.
using TColumnSequence = THeldApart<TTableSequence>;

// What few columns have: a collation of their own, a parent's default or NOT NULL, privileges,
// settings, texts an empty search path writes otherwise, a NOT NULL's comment, a foreign
// table's options.
struct TColumnRareFacts {
  QString Collation;      // schema-qualified and quoted; empty when the type's own
  QString ParentDefault;  // the default of a parent's column of this name
  QStringList Acl;        // the column's privileges, one access-list item each
  QStringList Options;    // the column's options ("n_distinct=-0.5")
  // Type and Default as an empty search path writes them; empty when they are the same.
  QString QualifiedType;
  QString QualifiedDefault;
  QString NotNullComment;     // the comment of the column's NOT NULL constraint (PostgreSQL 18)
  QString ParentNotNullName;  // the name of the parent's NOT NULL on the column of this name
  QStringList FdwOptions;     // a foreign table's column: its options for the foreign-data wrapper
};

struct TTableColumnFacts {
  int AttNum = 0;  // 0: a column the user added
  QString Name;
  // The cells of the column grid: type and length texts, NOT NULL, the default (an expression,
  // or the GENERATED clause of an identity or generated column), comment and key mark.
  QString Type;
  QString Length;
  bool NotNull = false;
  QString Default;
  QString Comment;
  bool Key = false;
  bool Local = true;           // false: the column comes from a parent only
  bool ParentNotNull = false;  // a parent's column of this name is NOT NULL
  QChar SequenceKind;          // 'i' identity sequence, 'a' owned sequence, null: none
  TColumnSequence Sequence;
  // The column's settings: its statistics target (-1: the server's default), its storage where
  // it differs from its type's ('p', 'e', 'm', 'x') and its compression ('p' pglz, 'l' lz4;
  // null: the server's default); its options are among its rare facts.
  int StatTarget = -1;
  QChar Storage;
  QChar Compression;
  // What computes the column's values: 's' stored, 'v' virtual (PostgreSQL 18); null: nothing.
  QChar Generated;
  // From PostgreSQL 18 the column's NOT NULL is a constraint with a name: that name (empty: none
  // read, as before 18 or for a mark the user made), whether the table has it of its own rather
  // than only from a parent, whether the rows it found were checked, whether children go without
  // it; its comment and the parent's NOT NULL's name are among the rare facts.
  QString NotNullName;
  bool NotNullLocal = true;
  bool NotNullValidated = true;
  bool NotNullNoInherit = false;
  THeldApart<TColumnRareFacts> Rare;
};

// What few constraints have: an index stored apart or with settings of its own, texts an empty
// search path writes otherwise.
struct TConstraintRareFacts {
  QString IndexTablespace;   // the tablespace of the constraint's index, when not the default
  QStringList IndexOptions;  // the storage parameters of that index
  // Definition and Text as an empty search path writes them; empty when they are the same.
  QString QualifiedDefinition;
  QString QualifiedText;
};

struct TTableConstraintFacts {
  QString Name;
  QChar Type;          // contype: 'p', 'u', 'f', 'x', 'c' (a column's NOT NULL is the column's)
  QString Definition;  // pg_get_constraintdef
  // As the constraint tree shows it: the definition after its key word (after " USING " for an
  // exclusion constraint), a check's expression.
  QString Text;
  // A check whose expression mentions NOT NULL: the tree leaves it out, the table keeps it.
  bool Hidden = false;
  bool Validated = true;
  // A check or foreign key the server never checks (NOT ENFORCED, PostgreSQL 18): not validated
  // either, and nothing to validate later.
  bool Enforced = true;
  // A key whose last column is WITHOUT OVERLAPS, a foreign key with PERIOD (PostgreSQL 18).
  bool Period = false;
  bool Local = true;  // false: inherited from a parent (or the partitioned table) only
  bool NoInherit = false;
  QString Comment;
  // The table is clustered on the constraint's index; the index is the table's replica identity.
  bool Clustered = false;
  bool ReplicaIdentity = false;
  THeldApart<TConstraintRareFacts> Rare;
};

// A parent of table inheritance: from the catalogs by schema and name, or as typed on the
// storage page (Typed, written through the qualified-name quoting).
struct TTableParent {
  QString Schema;
  QString Name;
  QString Typed;
};

// An index of the table that backs no constraint, and a trigger: entries of the constraint tree.
struct TTableIndexFacts {
  QString Schema;
  QString Name;
  bool Unique = false;
  QString Columns;  // the tree's column list
};

struct TTableTriggerFacts {
  QString Schema;
  QString Name;
};

// An extended statistics object on the table's columns (by their attribute numbers) or on
// expressions.
struct TTableStatisticsFacts {
  QString Schema;
  QString Name;
  QStringList Kinds;  // "ndistinct", "dependencies", "mcv", in that order
  QList<int> Columns;
  QStringList Expressions;
  QStringList QualifiedExpressions;  // as an empty search path writes them; empty: the same
  int StatTarget = -1;               // -1: the server's default
  QString Comment;
  QString Owner;
};

// A publication the table is a member of, with the columns it publishes (by their attribute
// numbers; none: every column) and its row filter.
struct TTablePublicationFacts {
  QString Name;
  QList<int> Columns;
  QString Where;
};

// What few tables have: parents, partitioning, a composite type, a temporary table's ON COMMIT,
// a foreign server, policies, extended statistics and publications.
struct TTableRareFacts {
  QList<TTableParent> Parents;    // of table inheritance, in their order
  QString PartitionKey;           // of a partitioned table
  QString QualifiedPartitionKey;  // as an empty search path writes it; empty: the same
  QString PartitionOfSchema;      // of a partition: its partitioned table and bound
  QString PartitionOf;
  QString PartitionBound;
  QString OfTypeSchema;  // a typed table's composite type
  QString OfType;
  QString OnCommit;  // "ON COMMIT ..." of a new temporary table
  // A foreign table's server and its options for the foreign-data wrapper ("name=value").
  QString ForeignServer;
  QStringList ForeignOptions;
  QStringList Policies;                        // in name order
  QList<TTableStatisticsFacts> Statistics;     // in name order
  QList<TTablePublicationFacts> Publications;  // in name order
};

struct TTableFacts {
  unsigned Oid = 0;
  QString Schema;
  QString Name;
  QChar Kind = u'r';         // relkind
  QChar Persistence = u'p';  // 'p', 'u' unlogged, 't' temporary
  QString Comment;
  QString Tablespace;         // the table's own; empty: the database's default
  QString DefaultTablespace;  // the database's default, which the storage page shows
  bool HasToast = false;
  QStringList Options;  // storage parameters "name=value", those of the TOAST table "toast."
  bool RowSecurity = false;
  bool ForceRowSecurity = false;
  QChar ReplicaIdentity = u'd';  // 'd' default, 'n' nothing, 'f' full, 'i' an index
  QString Owner;
  QStringList Acl;  // the table's privileges, one access-list item each
  bool AclNull = true;
  QList<TTableColumnFacts> Columns;  // in attribute order (the grid's order for a changed table)
  // The key's columns in the key's order, its constraint's name (empty: none yet), and whether
  // the key still has the columns it was read with (its definition's tail then holds).
  QStringList KeyColumns;
  QString KeyName;
  bool KeyAsRead = true;
  QString KeyTablespace;                     // the tablespace the key's index is written with
  QList<TTableConstraintFacts> Constraints;  // in name order
  QList<TTableIndexFacts> Indexes;
  QList<TTableTriggerFacts> Triggers;  // in name order
  THeldApart<TTableRareFacts> Rare;

  bool IsPartition() const { return !Rare->PartitionOf.isEmpty(); }
  bool IsPartitioned() const { return Kind == u'p'; }
  bool IsForeign() const { return Kind == u'f'; }
  const TTableColumnFacts* ColumnByNumber(int AttNum) const;
  const TTableColumnFacts* ColumnByName(const QString& Name) const;
  const TTableConstraintFacts* Constraint(const QString& Name) const;
  const TTableConstraintFacts* PrimaryKey() const;
};

}  // namespace tables
using tables::TColumnRareFacts;
using tables::TConstraintRareFacts;
using tables::TTableColumnFacts;
using tables::TTableConstraintFacts;
using tables::TTableFacts;
using tables::TTableIndexFacts;
using tables::TTableParent;
using tables::TTablePublicationFacts;
using tables::TTableRareFacts;
using tables::TTableSequence;
using tables::TTableStatisticsFacts;
using tables::TTableTriggerFacts;

// The statements that read the facts, each for every table of the set :NAMES (a text[] literal)
// of the schema :SCHEMA: the relations (with the default tablespace of the database :DATABASE),
// their columns, constraints, indexes that back no constraint, triggers, parents and policies.
QString TableSQL(int ServerVersion);
QString TableColumnSQL(int ServerVersion);
QString TableConst1SQL(int ServerVersion);
QString TableConst2SQL(int ServerVersion);
QString TableConst3SQL();
QString TableParentSQL(int ServerVersion);
QString TablePolicyNamesSQL();
QString TableStatisticsSQL(int ServerVersion);
QString TablePublicationSQL(int ServerVersion);
// The texts the server writes with the names they use, read under an empty search path: the
// columns' types and defaults, the constraints' definitions, the partition key and the
// expressions of extended statistics.
QString TableQualifiedSQL(int ServerVersion);

// Reads the facts of the tables Names of Schema, one statement per topic for all of them; tables
// that do not exist are missing from the result. DatabaseName names the database whose default
// tablespace the storage page shows. The query is closed afterwards.
QHash<QString, TTableFacts> ReadTableFacts(TFDQuery& Query, int ServerVersion,
                                           const QString& Schema, const QStringList& Names,
                                           const QString& DatabaseName = QString());

// A name read from the catalogs (or typed into the column grid) as SQL text: always taken as the
// name itself, so a name that looks like a quoted identifier ("qt", with its quotes) is quoted
// again instead of being read back as qt.
QString QuoteTableName(const QString& Name, bool UseLowerName);
