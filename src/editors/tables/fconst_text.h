#pragma once

// The facts of a table constraint as the catalogs hold them, the ADD CONSTRAINT text built from
// them, and the reader of the facts of many constraints at once.

#include "editors/tables/ddltext.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <vector>

namespace tables {

// One element of an exclusion constraint.
struct TExcludeElement {
  QString Column;  // a column as the catalog names it, or an expression as written
  bool Expression = false;
  QString Order;  // "ASC", "DESC" or empty
  QString Nulls;  // "FIRST", "LAST" or empty
  // The operator class and the operator as SQL text: with the schema ("OPERATOR(s.===)" for an
  // operator) where the session's search path does not find them.
  QString OpClass;
  bool OpClassDefault = true;  // the operator class is the default of the column's type
  QString Operator;
  // The expression, the operator class and the operator as an empty search path writes them;
  // empty when they are the same.
  QString QualifiedColumn;
  QString QualifiedOpClass;
  QString QualifiedOperator;
};

struct TConstraintFacts {
  QString Schema;
  QString Table;
  QString TableOid;
  QString Name;
  QChar Type = u'p';  // p, u, f, c, x as contype
  QString Check;      // the CHECK expression
  bool NoInherit = false;
  QStringList Keys;     // key columns of a primary key or unique constraint
  QStringList Include;  // included (non-key) columns
  bool NullsNotDistinct = false;
  QString RefSchema;
  QString RefTable;
  QString RefIndex;
  QStringList Columns;     // the foreign key's columns
  QStringList RefColumns;  // the referenced columns, in step
  int UpdateAction = 0;    // 0 NO ACTION, 1 RESTRICT, 2 CASCADE, 3 SET NULL, 4 SET DEFAULT
  int DeleteAction = 0;
  QStringList DeleteSetColumns;  // the columns ON DELETE SET NULL / SET DEFAULT sets (15 and later)
  bool MatchFull = false;
  QString Method;  // access method of an exclusion constraint, upper case
  std::vector<TExcludeElement> Elements;
  QString ExcludeInclude;     // "INCLUDE (...)" of an exclusion constraint
  QString ExcludeWhere;       // "WHERE (...)" of an exclusion constraint
  QStringList IndexOptions;   // storage parameters of the constraint's index
  QString Tablespace;         // the index's tablespace, else the database's default
  QString DefaultTablespace;  // the database's default
  bool Partitioned = false;   // the constraint of a partitioned table
  // The table is clustered on the constraint's index; the index is the table's replica identity.
  bool Clustered = false;
  bool ReplicaIdentity = false;
  bool Deferrable = false;
  bool Deferred = false;
  bool Validated = true;
  // A check or foreign key the server never checks (NOT ENFORCED, PostgreSQL 18).
  bool Enforced = true;
  // A key whose last column is WITHOUT OVERLAPS, a foreign key whose last columns are PERIODs
  // (PostgreSQL 18).
  bool Period = false;
  QString Comment;
  // Check and ExcludeWhere as an empty search path writes them; empty when they are the same.
  QString QualifiedCheck;
  QString QualifiedExcludeWhere;
};

}  // namespace tables
using tables::TConstraintFacts;
using tables::TExcludeElement;

// The order and NULL order of the exclusion elements of a B-tree exclusion constraint, read from
// the text of its index definition: one pair per element, in element order.
QList<QPair<QString, QString>> ExcludeSortOrders(const QString& IndexDefinition, int Count);

// The referential actions by their catalog codes and their order in the editor.
int ReferentialActionIndex(const QString& Code);

// The ADD CONSTRAINT statement (and the comment). IndexClause: the index clause of a key or
// exclusion constraint is written (storage parameters, "USING INDEX" and the tablespace). A text
// that names the table with its schema writes the expressions, operator classes and operators in
// their qualified forms.
QStringList ConstraintCreateSource(const TConstraintFacts& Constraint, const TDdlOptions& Options,
                                   bool IndexClause);
// The lines of the index clause after "USING INDEX", as CREATE TABLE takes them.
QStringList ConstraintStorageLines(const TConstraintFacts& Constraint, const TDdlOptions& Options);

// The facts of the constraints Names (each of the table Tables at the same position) of
// Schema, or of every constraint of the tables TableOids, read with one statement. Qualified:
// the texts are read under an empty search path as well (three statements more).
std::vector<TConstraintFacts> ReadConstraintFacts(TfrmObject* Owner, const QString& Schema,
                                                  const QStringList& Tables,
                                                  const QStringList& Names, bool Qualified);
std::vector<TConstraintFacts> ReadTableConstraintFacts(TfrmObject* Owner,
                                                       const QStringList& TableOids);
