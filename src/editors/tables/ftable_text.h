#pragma once

// Pieces of the table's DDL text that depend on nothing but their input: the parts of a
// constraint definition as the server writes it, and storage parameters as CREATE writes them.

#include <QString>
#include <QStringList>

// A primary-key, unique or exclusion constraint's definition (pg_get_constraintdef, with or
// without its leading key word) cut where CREATE TABLE puts the constraint's index parameters.
struct TConstraintParts {
  QString Head;        // up to the index parameters: "(a, b) INCLUDE (c)", "USING gist (c WITH &&)"
  QString With;        // "WITH (fillfactor='50')" of an exclusion constraint, as written
  QString Where;       // "WHERE ((d > 0))" of an exclusion constraint
  QString Attributes;  // "DEFERRABLE INITIALLY DEFERRED", "NOT VALID"
};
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
