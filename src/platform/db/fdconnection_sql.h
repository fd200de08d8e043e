#pragma once

// The fixed statements the connection sends of its own, shared by its source files.
#include <QString>

#include <libpq-fe.h>

namespace fd::tx {

// The savepoint every statement of an open transaction runs under (the guard).
inline constexpr const char* kCreateGuard = "SAVEPOINT tvx_stmt";
inline constexpr const char* kReleaseGuard = "RELEASE SAVEPOINT tvx_stmt";
inline constexpr const char* kRollbackGuard = "ROLLBACK TO SAVEPOINT tvx_stmt";
// The same around a script of the user's, sent in its text: the prefix ends with a line break,
// the suffix starts with one, so a comment at either end of the script stays a comment.
inline constexpr const char* kScriptGuardPrefix = "SAVEPOINT tvx_stmt;\n";
inline constexpr const char* kScriptGuardSuffix = "\n;RELEASE SAVEPOINT tvx_stmt";
// The levels of StartTransaction inside a transaction.
inline constexpr const char* kLevelPrefix = "tvx_sp_";

// A command tag that shows the text ended the transaction or took its savepoints over: after
// it the guard is gone, or belongs under a savepoint of the user's.
inline bool EndsOrTakesOver(const char* tag) {
  const QString t = QString::fromLatin1(tag ? tag : "");
  return t == QLatin1String("COMMIT") || t == QLatin1String("ROLLBACK") ||
         t == QLatin1String("SAVEPOINT") || t == QLatin1String("RELEASE") ||
         t == QLatin1String("PREPARE TRANSACTION");
}

inline QString LibpqText(const char* text) {
  return QString::fromUtf8(text ? text : "").trimmed();
}

inline bool IsError(ExecStatusType status) {
  return status == PGRES_FATAL_ERROR || status == PGRES_NONFATAL_ERROR ||
         status == PGRES_BAD_RESPONSE;
}

}  // namespace fd::tx
