#pragma once

// What the connection's source files share: the fixed statements it sends of its own, and the
// scope of a call that uses it.
#include "fdconnection.h"
#include "fderrors.h"

#include <QByteArray>
#include <QString>

#include <libpq-fe.h>

#include <thread>

namespace fd::tx {

// The savepoint every statement of an open transaction runs under (the guard). Each guard has a
// name of its own, so that the recovery of a statement goes back to that statement's guard and
// never to an older one left below a savepoint of the user's.
inline QByteArray CreateGuard(const QByteArray& guard) {
  return "SAVEPOINT " + guard;
}
inline QByteArray ReleaseGuard(const QByteArray& guard) {
  return "RELEASE SAVEPOINT " + guard;
}
inline QByteArray RollbackGuard(const QByteArray& guard) {
  return "ROLLBACK TO SAVEPOINT " + guard;
}
// The release written behind a script of the user's in its own text: it starts with a line
// break, so a comment at the end of the script stays a comment.
inline QByteArray ScriptGuardSuffix(const QByteArray& guard) {
  return "\n;RELEASE SAVEPOINT " + guard;
}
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

// What a second use of a busy connection gets (also one whose turn did not come in time).
inline constexpr const char* kBusyRefusal =
    "この接続では別の処理が実行中のため、実行できません。その処理が終わってから、もう一度"
    "実行してください。";

inline QString LibpqText(const char* text) {
  return QString::fromUtf8(text ? text : "").trimmed();
}

inline bool IsError(ExecStatusType status) {
  return status == PGRES_FATAL_ERROR || status == PGRES_NONFATAL_ERROR ||
         status == PGRES_BAD_RESPONSE;
}

}  // namespace fd::tx

// One thread at a time: the scope of a call that uses the connection. A call from another thread
// while one runs, or from an event handler that runs while this thread waits on the server, is
// refused; calls nested in one another on the same thread are the same use. A call of another job
// while one job holds the connection waits for its turn (AwaitTurn), unless it is a call that
// must never wait (the leave of a result, which is made as its data set closes).
class TFDConnection::TUse {
 public:
  explicit TUse(TFDConnection& connection, bool waitsTurn = true) : c_(connection) {
    const std::thread::id me = std::this_thread::get_id();
    std::thread::id expected{};
    if (c_.HeldElsewhere()) {
      if (!waitsTurn) throw EConnectionBusy(fd::tx::kBusyRefusal);
      c_.AwaitTurn();
    }
    if (!c_.user_.compare_exchange_strong(expected, me) && (expected != me || c_.eventWaits_ > 0))
      throw EConnectionBusy(fd::tx::kBusyRefusal);
    if (c_.useDepth_++ == 0) {
      c_.operationStart_ = NowNanoseconds();
      c_.EndOfCall();
      c_.useJob_ = c_.CurrentJob();
      c_.Hold();
    }
  }
  ~TUse() {
    if (--c_.useDepth_ > 0) return;
    c_.EndOfCall();
    c_.user_ = std::thread::id{};
  }
  TUse(const TUse&) = delete;
  TUse& operator=(const TUse&) = delete;

 private:
  TFDConnection& c_;
};

// The bound of a catalog read of the program's own, for the call that runs it; a read that hit it
// says so in front of the server's text.
class TFDConnection::TReadBound {
 public:
  TReadBound(TFDConnection& c, const TFDConnection::Request& request) : c_(c) {
    if (!request.catalogRead || request.script || c.CatalogReadMilliseconds <= 0) return;
    c.readBound_ = qint64(c.CatalogReadMilliseconds) * 1000000;
    c.lastHeard_ = NowNanoseconds();
    c.readTimedOut_ = false;
    on_ = true;
  }
  ~TReadBound() {
    if (!on_) return;
    c_.readBound_ = 0;
    c_.readTimedOut_ = false;
  }
  TReadBound(const TReadBound&) = delete;
  TReadBound& operator=(const TReadBound&) = delete;

  // The error ended the read because of its bound (not a loss, which says so itself).
  bool Hit(const EFDDBEngineException& e) const {
    return on_ && c_.readTimedOut_ && e.Lead().isEmpty();
  }
  EFDDBEngineException Told(const EFDDBEngineException& e) const {
    return e.WithLead(QString("サーバーから %1 秒間応答がないため、カタログの読み込みを中断しました"
                              "（ロックの解放待ち、またはネットワークの途絶が考えられます）。")
                          .arg(c_.CatalogReadMilliseconds / 1000.0));
  }

 private:
  TFDConnection& c_;
  bool on_ = false;
};
