#pragma once

#include "platform/exceptions.h"

#include <QString>

struct pg_result;
class PgCodec;

// An error of the data-access layer itself: bad use (a field that does not exist, editing a
// read-only result, a value that cannot be sent) or a failed connection.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// An error reported by the server (or by libpq on its behalf: a lost connection).
// Message() is "<SEVERITY>: <primary message>", the severity in its untranslated form
// ("ERROR", "FATAL"), so callers can test the text the same way whatever lc_messages says; when
// the program has something to say of the error (Lead), its words come first and the server's
// text follows on a line of its own.
class EFDDBEngineException : public EDatabaseError {
 public:
  struct Details {
    QString severity;  // untranslated severity, "ERROR" when unknown
    QString sqlState;  // five characters; empty when libpq reported no code
    QString primary;   // the primary message
    QString detail;
    QString hint;
    int position = 0;  // 1-based character position in the caller's SQL text; 0 when none
    // What the program says of the error, in front of the server's text (a lost connection, a
    // transaction that could not be kept); empty for a plain error of the statement.
    QString lead;
  };

  explicit EFDDBEngineException(Details d);

  const QString& SQLState() const { return d_.sqlState; }
  const QString& Severity() const { return d_.severity; }
  const QString& PrimaryMessage() const { return d_.primary; }
  const QString& Detail() const { return d_.detail; }
  const QString& Hint() const { return d_.hint; }
  int Position() const { return d_.position; }
  const QString& Lead() const { return d_.lead; }
  // The same error with the program's words in front of the server's text.
  EFDDBEngineException WithLead(const QString& lead) const;

 private:
  Details d_;
};

namespace fd {

// Builds the details of a failed result. `fallbackMessage` is libpq's connection error text,
// used when the result carries no fields (a connection lost before the server could answer).
EFDDBEngineException::Details ErrorDetails(const pg_result* res, const PgCodec& codec,
                                           const QString& fallbackMessage);

// The harmless error of closing a cursor that a commit or rollback has already closed, in the
// server's English and Japanese wording. Only a CLOSE statement may have it dropped.
bool IsMissingCursorError(const QString& message);

}  // namespace fd
