#pragma once

#include "platform/exceptions.h"

#include <QString>

#include <vector>

struct pg_result;
class PgCodec;

// An error of the data-access layer itself: bad use (a field that does not exist, editing a
// read-only result, a value that cannot be sent) or a failed connection.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// The connection serves other work and could not take this call: nothing of it reached the
// server. The input that led to it is not at fault; the call may be made again once that work
// has ended.
class EConnectionBusy : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// An error reported by the server (or by libpq on its behalf: a lost connection).
// Message() begins with the line "<SEVERITY>: <primary message>", the severity in its
// untranslated form ("ERROR", "FATAL"), so callers can test the text the same way whatever
// lc_messages says. The lines psql shows follow it, each only when the server sent it: the
// statement's line at the error's position with a caret under the place ("LINE 3: ..."), then
// "DETAIL: " (the values of a violated key, the objects that depend on a role), "HINT: ",
// "QUERY: " (a statement a function ran) and "CONTEXT: " (where in a function, or the line of a
// COPY's data). When the program has something to say of the error (Lead), its words come first
// and the server's text follows after a blank line; an error with no text of the server's (an
// empty primary message) is the program's words alone.
class EFDDBEngineException : public EDatabaseError {
 public:
  struct Details {
    QString severity;  // untranslated severity, "ERROR" when unknown
    QString sqlState;  // five characters; empty when libpq reported no code
    QString primary;   // the primary message
    QString detail;
    QString hint;
    QString context;        // the call stack of functions, or the line of a COPY's data
    QString internalQuery;  // a statement that a function ran, in which the error arose
    int internalPosition = 0;
    int position = 0;  // 1-based character position in the caller's SQL text; 0 when none
    // The line of the caller's SQL text at the position, with the caret line under it, as the
    // message shows them; empty without a position.
    QString excerpt;
    // The server ended the statement because this connection asked it to: the user's Esc or
    // stop, not a time-out or an administrator's cancel.
    bool cancelled = false;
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
  const QString& Context() const { return d_.context; }
  int Position() const { return d_.position; }
  // The statement was cancelled at the program's request (see Details.cancelled).
  bool Cancelled() const { return d_.cancelled; }
  // Cancelled, and the program has nothing to add (a loss or a time-out of its own would say so
  // in the lead): the user's own stop.
  bool StoppedByUser() const noexcept override { return d_.cancelled && d_.lead.isEmpty(); }
  const QString& Lead() const { return d_.lead; }
  // The same error with the program's words in front of the server's text.
  EFDDBEngineException WithLead(const QString& lead) const;
  // The same error with its place moved into another text: Position (1-based, 0 for none) and
  // the excerpt of that text at it.
  EFDDBEngineException AtPosition(const QString& Sql, int Position) const;

 private:
  Details d_;
};

namespace fd {

// Builds the details of a failed result. `fallbackMessage` is libpq's connection error text,
// used when the result carries no fields (a connection lost before the server could answer).
EFDDBEngineException::Details ErrorDetails(const pg_result* res, const PgCodec& codec,
                                           const QString& fallbackMessage);

// A lost connection in the program's words, from libpq's text of the loss. libpq writes what the
// server said last (the FATAL it sent as it ended the session, whatever language the server
// speaks) and then its own words about the socket: that it closed (which reads as if the server
// had crashed, whatever happened), that it was reset, timed out or lost its TLS session.
struct LossWords {
  // What happened: the server ended the session, or the link to it broke.
  QString cause;
  // What is shown below the program's words: the server's message as it stands, with libpq's
  // words about the socket other than the closed one; empty when there is nothing to add.
  QString detail;
  // The text held nothing but libpq's words about the socket: the cause is all there is to say.
  bool socketOnly = true;
};
LossWords DescribeLoss(const QString& LibpqText);
// The message of such a detail without its severity ("FATAL: "), as an error's primary message.
QString LossPrimary(const QString& Detail);

// The text of an error as Message() shows it (see EFDDBEngineException), without the lead.
QString ErrorText(const EFDDBEngineException::Details& d);

// The line of Sql that holds the 1-based character Position, as psql shows it under an error:
// "LINE <n>: <the line>" and a second line with a caret under the character, a long line cut
// around it with "..."; tabs count as one blank and wide characters as two columns, so that the
// caret stands under its character in a fixed-pitch font. Empty when Position is outside Sql.
QString PositionExcerpt(const QString& Sql, int Position);

// A statement the program writes around text of the user's: an EXPLAIN in front of the user's
// statement, a routine's call around the argument values typed for it. The server counts an
// error's position from the start of the whole statement, which the user never saw, so that the
// excerpt would show the program's own line, or a line of the user's with a number and a caret
// that do not fit it. Built piece by piece, the statement knows which characters are the user's:
// an error then shows the line of the user's own text (numbered within that text) with the caret
// under the character the server meant, and no line at all where the server meant the program's
// words. Line breaks are kept as "\n", as a query's SQL text keeps them, so that the server's
// positions count the same characters.
class WrappedSql {
 public:
  // The program's own words, then the user's text.
  WrappedSql& Own(const QString& Text);
  WrappedSql& User(const QString& Text);
  // The whole statement.
  const QString& Text() const { return text_; }
  // Error, raised by running Text(), with its place in the user's text.
  EFDDBEngineException Unwrapped(const EFDDBEngineException& Error) const;
  // Runs Work (which runs Text()); an error of the server comes out of it Unwrapped.
  template <typename F>
  void Run(F&& Work) const {
    try {
      Work();
    } catch (const EFDDBEngineException& e) {
      throw Unwrapped(e);
    }
  }

 private:
  struct Piece {
    qsizetype start;  // 0-based, in text_
    qsizetype length;
  };
  QString text_;
  std::vector<Piece> users_;
  bool endsWithUser_ = false;
};

// The harmless error of closing a cursor that a commit or rollback has already closed, in the
// server's English and Japanese wording. Only a CLOSE statement may have it dropped.
bool IsMissingCursorError(const QString& message);

}  // namespace fd
