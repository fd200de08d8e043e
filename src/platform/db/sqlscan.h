#pragma once

#include "fdtypes.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace fd {

// A statement with its ":name" markers replaced by "$1", "$2", ... for libpq.
struct ScannedSql {
  struct Substitution {
    int origStart = 0, origLength = 0;  // the ":name" in the caller's text (UTF-16 units)
    int sentStart = 0, sentLength = 0;  // the "$n" in the text sent to the server
  };
  QString text;       // what goes to the server
  QStringList names;  // distinct parameter names, upper-cased, in order of first use
  std::vector<Substitution> substitutions;
};

// Finds the ":name" parameters of a statement. Markers inside '...', E'...', "...", dollar
// quotes, "--" and nested "/* */" comments do not count, nor do "::" casts, ":=" assignments
// and the colons of array slices (a[1:2], a[i:j], a[:2]). A name runs over ASCII letters and
// digits, "_", "#", "$", any Unicode letter and the full-width digits; it is upper-cased, and
// one name used twice is one parameter. A name of 256 or more characters is an error.
ScannedSql ScanParams(const QString& sql);

// Maps a 1-based character position the server reported for the sent text back to a 1-based
// position in the caller's text (UTF-16 units). 0 stays 0.
int MapServerPosition(const ScannedSql& scanned, int serverPosition);
// The same for a text sent unchanged: server characters are code points, QString counts
// UTF-16 units.
int CodePointToUtf16Position(const QString& text, int serverPosition);

// The first keyword of a statement, upper-cased (comments, blanks and opening parentheses
// before it skipped); empty when there is none.
QString FirstKeyword(const QString& sql);

// Classifies a statement by its first keyword (comments, blanks and opening parentheses
// before it are skipped).
TFDPhysCommandKind ClassifyCommand(const QString& sql);

// True for the statements the server refuses inside a transaction block: VACUUM,
// CREATE/DROP TABLESPACE, ALTER SYSTEM, CREATE/DROP DATABASE, ALTER DATABASE ... SET
// TABLESPACE, CREATE INDEX CONCURRENTLY, DROP INDEX CONCURRENTLY, REINDEX ... CONCURRENTLY,
// REINDEX SCHEMA/DATABASE/SYSTEM, CLUSTER of every table (no name), ALTER TABLE ... DETACH
// PARTITION ... CONCURRENTLY or FINALIZE, COMMIT PREPARED, ROLLBACK PREPARED,
// CREATE/DROP SUBSCRIPTION.
bool RefusedInTransactionBlock(const QString& sql);

// True for the statements the server refuses inside a transaction block for some objects only
// (a partitioned table or index): REINDEX TABLE/INDEX and CLUSTER of a named table. They are
// tried in the transaction first.
bool MayBeRefusedInTransactionBlock(const QString& sql);

// True when any statement of the text (statements end at a ";" outside quotes, comments and
// dollar quotes) begins, ends or shapes a transaction or names a savepoint: BEGIN, START,
// COMMIT, END, ROLLBACK, ABORT, SAVEPOINT, RELEASE, PREPARE TRANSACTION, SET TRANSACTION.
// The body of a BEGIN ATOMIC function counts as such too; only a false "no" would be harmful.
bool ControlsTransaction(const QString& sql);

// True for a text of one statement that the server accepts only at the top of a transaction,
// never under a savepoint: SET TRANSACTION (isolation, access mode, deferrable, snapshot), which
// must also come before the transaction's first query, and a plain SELECT of
// pg_export_snapshot().
bool RunsAtTransactionTop(const QString& sql);
// True for SET TRANSACTION (those of RunsAtTransactionTop that must come before the first query).
bool SetsTransaction(const QString& sql);

// True when every statement of the text leaves the transaction without a snapshot, so that SET
// TRANSACTION may still follow: SET, RESET, SHOW, BEGIN, START, SAVEPOINT and RELEASE.
bool TakesNoSnapshot(const QString& sql);

// True when the text holds at most one statement: nothing but blanks, comments and further
// ";" follows its first ";" outside quotes, comments and dollar quotes.
bool IsSingleStatement(const QString& sql);

// Quotes an identifier for generated SQL: always double-quoted, inner quotes doubled.
QString QuoteIdent(const QString& name);

}  // namespace fd
