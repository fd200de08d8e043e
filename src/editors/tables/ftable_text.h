#pragma once

// The table's DDL text as a plain function of its facts and the options: the CREATE text (the
// source page, print, file, the script output of one table or of many, and the re-creation),
// and the pieces it is made of.

#include "editors/tables/ftable_facts.h"

#include <QString>
#include <QStringList>

namespace tables {

// How the text is written.
struct TTableTextOptions {
  // A shown editor's text names every object with its schema; a script follows Owner (the
  // script option: 0 always, 1 only outside DefaultSchema, anything else never).
  bool Show = false;
  int Owner = 0;
  QString DefaultSchema;
  bool UseLowerName = false;
  // Storage parameters, tablespaces and the storage of constraint indexes; ON COMMIT of a
  // temporary table.
  bool Storage = true;
  bool OnCommit = true;
  // The foreign keys are left out of the CREATE text, for TableForeignKeyText to add them once
  // every table of a file of many is there.
  bool ForeignKeysApart = false;
  // The constraints the table's rows were not checked against (NOT VALID) are left out, for
  // TableUnvalidatedText to add them after the rows.
  bool UnvalidatedApart = false;
  // The text creates a copy under these names; CopyIndex keeps the names of the constraints.
  QString CopySchema;
  QString CopyTable;
  bool CopyIndex = false;

  bool Copy() const { return !CopySchema.isEmpty() && !CopyTable.isEmpty(); }
};

}  // namespace tables
using tables::TTableTextOptions;

// The CREATE text: the sequences owned by its columns (created when missing), CREATE TABLE, the
// statements that need the table (inherited columns' own settings, constraints not validated
// yet, the owned sequences given back to their columns) and the comments. A statement ends with
// a line ";".
QStringList TableCreateText(const TTableFacts& Facts, const TTableTextOptions& Options);
// What a table made anew gets back beyond its own text, for the end of a re-creation: its
// membership in publications (the published columns by their names in Facts), and the owners of
// its extended statistics that are not the role Connected, which creates them.
QStringList TableReplayText(const TTableFacts& Facts, const TTableTextOptions& Options,
                            const QString& Connected);
// The table's own foreign keys as ALTER TABLE ... ADD CONSTRAINT statements, with their
// comments: what the CREATE text leaves out under ForeignKeysApart.
QStringList TableForeignKeyText(const TTableFacts& Facts, const TTableTextOptions& Options);
// The constraints the table's rows were not checked against, added NOT VALID with their
// comments: what the CREATE text leaves out under UnvalidatedApart.
QStringList TableUnvalidatedText(const TTableFacts& Facts, const TTableTextOptions& Options);
// ENABLE and FORCE ROW LEVEL SECURITY as the table has them, for the end of its script.
QStringList TableSecurityText(const TTableFacts& Facts, const TTableTextOptions& Options);
// The schema qualifier of a name under the options: the quoted schema and ".", or nothing.
QString TableSchemaPrefix(const QString& Schema, const TTableTextOptions& Options);
// The type text of a column: the type (each dotted part quoted as needed) with the length in
// parentheses, before "[]" for an array type.
QString ColumnTypeText(const QString& Type, const QString& Length, bool UseLowerName);
// A default cell that is a GENERATED clause (identity or generated column) rather than an
// expression: the CREATE text writes it without DEFAULT.
bool IsGeneratedClause(const QString& Default);
bool IsIdentityClause(const QString& Default);
// The clause of a column computed from Expression: "GENERATED ALWAYS AS (...)" and STORED, or
// VIRTUAL (PostgreSQL 18), as the column keeps its values.
QString GeneratedClause(const QString& Expression, bool Virtual);
// A GENERATED clause of a computed column (not of an identity column), its expression as written
// between the parentheses after AS, and whether it keeps no values (VIRTUAL, which PostgreSQL 18
// also takes when the clause says neither).
bool IsComputedClause(const QString& Default);
QString ComputedExpression(const QString& Clause);
bool IsVirtualClause(const QString& Clause);
// What ALTER COLUMN states to change a column's default cell from Before to Now on the server
// version (with or without check constraints on the table): the action, or nothing where only a
// new table can take the change (a column that becomes or stops being computed, changes how it
// keeps its values, or a change the server cannot make in place).
QString ComputedColumnChange(const QString& Before, const QString& Now, int ServerVersion,
                             bool Checks);
// Whether a change of the default cell from Before to Now is a computed column's that
// ComputedColumnChange cannot state.
bool NeedsNewTable(const QString& Before, const QString& Now, int ServerVersion, bool Checks);
// The name the server gives the NOT NULL constraint of a column (PostgreSQL 18), when it is
// plainly that.
QString DefaultNotNullName(const QString& Table, const QString& Column);
// The name the server gives the sequence of a new identity column, when it is plainly that.
QString DefaultSequenceName(const QString& Table, const QString& Column);

namespace tables {

// A primary-key, unique or exclusion constraint's definition (pg_get_constraintdef, with or
// without its leading key word) cut where CREATE TABLE puts the constraint's index parameters.
struct TConstraintParts {
  QString Head;        // up to the index parameters: "(a, b) INCLUDE (c)", "USING gist (c WITH &&)"
  QString With;        // "WITH (fillfactor='50')" of an exclusion constraint, as written
  QString Where;       // "WHERE ((d > 0))" of an exclusion constraint
  QString Attributes;  // "DEFERRABLE INITIALLY DEFERRED", "NOT VALID"
};

}  // namespace tables
using tables::TConstraintParts;
TConstraintParts SplitConstraintDefinition(const QString& Definition);

// The definition again, with the index's storage parameters and tablespace where they belong.
// Tablespace is written as it stands (quoted by the caller).
QString JoinConstraintDefinition(const TConstraintParts& Parts, const QStringList& IndexOptions,
                                 const QString& Tablespace);

// The names of the first parenthesised column list of a key definition ("(b, "a""c")" gives
// b and a"c), unquoted.
QStringList KeyColumnNames(const QString& Head);

// A storage parameter "name=value" as a line of CREATE's WITH list: the name in upper case
// ("TOAST." before an option of the TOAST table), numbers and truth values as they stand,
// anything else as a literal; four blanks before it.
QString StorageOptionLine(const QString& Option);
// The options as a WITH list: "WITH (", one line each (commas between), ")".
QStringList StorageOptionClause(const QStringList& Options);
// The name of a storage parameter, in lower case, "toast." kept.
QString StorageOptionName(const QString& Option);

// The clause of an identity column: "GENERATED ALWAYS AS IDENTITY" (or "BY DEFAULT") with its
// sequence options in parentheses when it has any.
QString IdentityClause(bool Always, const QStringList& Options);
// The sequence options of an identity clause, one element each ("START WITH 100", "NO
// MAXVALUE", "CYCLE").
QStringList IdentityOptions(const QString& Clause);
// The key of a sequence option, whatever its value: "START", "INCREMENT", "MINVALUE" (also for
// NO MINVALUE), "MAXVALUE", "CACHE", "CYCLE" (also for NO CYCLE), "AS", "SEQUENCE".
QString SequenceOptionKey(const QString& Option);
// What an ALTER COLUMN states to turn the identity options Before into Now: "SET <option>" for
// each added or changed option, the default again for one that was removed.
QStringList IdentityOptionChanges(const QStringList& Before, const QStringList& Now);
