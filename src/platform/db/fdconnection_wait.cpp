// Waiting for the server. Every wait of the connection comes through here: it sends what is still
// to be sent, lets the user-interface thread paint and take Esc once it lasts, bounds itself once
// a cancel was asked for, takes the notifications that arrive meanwhile, and is where a lost
// connection is found.
#include "fdconnection.h"
#include "fdconnection_sql.h"
#include "platform/ui/escape.h"
#include "platform/ui/jobs.h"

#include <QCoreApplication>
#include <QThread>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>

using fd::tx::LibpqText;

namespace {

using Clock = std::chrono::steady_clock;

// A wait shorter than this shows nothing and lets no event run: most statements end sooner.
constexpr int kQuietMilliseconds = 250;
// How often a lasting wait looks at Esc, at the cancel's bound and at the events.
constexpr int kSliceMilliseconds = 40;

qint64 Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

const char* const kEscHint = " [ESC]キーを押すと処理を中断";
const char* const kCancelHint =
    " 処理の中断を待っています（サーバーが応えない場合は、接続を切断します）";
const char* const kGaveUpStatement =
    "サーバーが処理の中断に応えないため、データベースとの接続を切断しました。";
const char* const kGaveUpCancel =
    "処理の中断の要求がサーバーに届かないため、データベースとの接続を切断しました。";
const char* const kTurnWait = "この接続の別の処理が終わるのを待っています";
const char* const kGaveUpRead =
    "カタログの読み込み中にサーバーからの応答が途絶え、処理の中断にも応えないため、"
    "データベースとの接続を切断しました。";

}  // namespace

namespace fd {

// The wait as the user sees it once it has lasted, on the user-interface thread: the Esc hint, and
// the windows of the connection (and the window that started it) waiting with it while the others
// stay usable.
class LastingWait {
 public:
  LastingWait(int& eventWaits, const std::function<void(const QString&)>& onWait,
              const QList<QWidget*>& windows, std::function<void()> stop)
      : eventWaits_(eventWaits), onWait_(onWait), wait_(windows, std::move(stop)) {
    Say(QString::fromUtf8(kEscHint));
  }
  ~LastingWait() {
    if (onWait_) onWait_(QString());
  }
  LastingWait(const LastingWait&) = delete;
  LastingWait& operator=(const LastingWait&) = delete;

  void Say(const QString& text) {
    if (text == said_) return;
    said_ = text;
    if (onWait_) onWait_(text);
  }
  // Lets the waiting events run; true when the user asked to stop. What they would do with the
  // connection meanwhile is refused (Busy).
  bool Poll() {
    ++eventWaits_;
    struct TDone {
      int& waits;
      ~TDone() { --waits; }
    } done{eventWaits_};
    return wait_.Poll();
  }
  void ShowStopping() { wait_.ShowStopping(); }

 private:
  int& eventWaits_;
  const std::function<void(const QString&)>& onWait_;
  TWaitScope wait_;
  QString said_;
};

}  // namespace fd

// ---- waiting for the turn ----

// Another job holds the connection: its work goes on between its statements (a list read in
// rowsets, a loop of statements) or waits on the server inside one. A call of a job that can give
// the thread back waits for that work to end, as a step of its window's work: the window that
// asked shows the wait once it has lasted, with a stop button, and Esc there ends it. Code that
// cannot give the thread back (a handler of a synchronous message, a window being taken apart)
// would keep the holder from going on by waiting here: it is refused at once.
void TFDConnection::AwaitTurn() {
  if (TurnMilliseconds <= 0 || !jobs::CanSuspend()) throw EConnectionBusy(fd::tx::kBusyRefusal);
  const qint64 bound = qint64(TurnMilliseconds) * 1000000;
  const qint64 start = Now();
  TEscapeScope escape;
  ShowWorkProgress(QString::fromUtf8(kTurnWait));
  struct TCleared {
    ~TCleared() { ShowWorkProgress(QString()); }
  } cleared;
  while (HeldElsewhere()) {
    if (IsEscapePressed()) Abort();
    if (Now() - start >= bound) throw EConnectionBusy(fd::tx::kBusyRefusal);
    // The holder's end is seen at the next look; Esc and the stop button wake the wait at once.
    jobs::Suspend(kSliceMilliseconds);
  }
}

// ---- waiting for results ----

qint64 TFDConnection::NowNanoseconds() {
  return Now();
}

bool TFDConnection::Flush(PGconn* conn) {
  return PQflush(conn) == 0;
}

// The user-interface thread, once the call it makes has lasted: the wait shows (its windows and
// the Esc hint, for the rest of the call), and every slice the events run and Esc asks for a
// cancel.
void TFDConnection::Pace() {
  if (!jobs::OnUserInterfaceThread()) return;
  // A job whose turn is over gives the events a turn, also while the server keeps it busy with
  // rows that are there at once.
  if (!lasting_ && jobs::SliceUsed() && jobs::CanSuspend()) jobs::Yield();
  const qint64 now = Now();
  if (!lasting_) {
    if (now - operationStart_ < qint64(kQuietMilliseconds) * 1000000) return;
    lasting_ = std::make_shared<fd::LastingWait>(eventWaits_, OnWait,
                                                 WaitWindows ? WaitWindows() : QList<QWidget*>(),
                                                 [this] { AskCancel(); });
  }
  if (now - lastPoll_ < qint64(kSliceMilliseconds) * 1000000) return;
  lastPoll_ = now;
  if (lasting_->Poll() && cancelAskedAt_ == 0) AskCancel();
  if (cancelAskedAt_ != 0) {
    lasting_->Say(QString::fromUtf8(kCancelHint));
    lasting_->ShowStopping();
  }
}

void TFDConnection::EndOfCall() {
  lasting_.reset();
}

bool TFDConnection::Await(PGconn* conn) {
  for (;;) {
    // The events of a lasting wait may start a wait of their own that keeps this one from looking
    // for a while: what the server sent meanwhile is read before any bound is judged. (Only when
    // what libpq holds is not enough: a result read row by row would otherwise move libpq's buffer
    // at every row.)
    Pace();
    const int flushed = PQflush(conn);  // 0: all sent, 1: more to send, -1: failed
    if (flushed < 0 || PQstatus(conn) == CONNECTION_BAD) break;
    if (flushed == 0 && PQisBusy(conn) && PQconsumeInput(conn) != 1) break;
    if (flushed == 0 && !PQisBusy(conn)) break;
    if (CancelOverdue()) {
      GiveUp(conn, QString::fromUtf8(readTimedOut_ ? kGaveUpRead : kGaveUpStatement));
      break;
    }
    WatchReadBound();
    DrainNotifications(conn);
    int timeout = kSliceMilliseconds;
    if (jobs::OnUserInterfaceThread() && !lasting_)
      timeout = int(std::clamp<qint64>(
          (qint64(kQuietMilliseconds) * 1000000 - (Now() - operationStart_)) / 1000000, 1,
          kSliceMilliseconds));
    if (WaitSocket(conn, flushed == 1, timeout)) {
      lastHeard_ = Now();
      if (PQconsumeInput(conn) != 1) break;
    }
  }
  DrainNotifications(conn);
  return PQstatus(conn) != CONNECTION_BAD;
}

// A catalog read that has heard nothing from the server for its bound is cancelled; from then on
// the bound of a cancel applies, and the message says why the read stopped.
void TFDConnection::WatchReadBound() {
  if (readBound_ <= 0 || cancelAskedAt_ != 0 || Now() - lastHeard_ < readBound_) return;
  readTimedOut_ = true;
  AskCancel();
}

// Waits for the server on Conn's socket for at most Timeout: true when it has sent something (or
// the socket failed). A job waits by giving the thread back (a short wait blocks within its
// turn): the other windows are served meanwhile, and it goes on once the server has answered.
bool TFDConnection::WaitSocket(PGconn* conn, bool sending, int timeout) {
  if (jobs::OnUserInterfaceThread() && jobs::CanSuspend()) {
    // While more is to be sent, the socket's room to write is what the wait is for.
    return jobs::WaitFd(PQsocket(conn), sending, timeout, !lasting_) && !sending;
  }
  pollfd p{PQsocket(conn), short(POLLIN | (sending ? POLLOUT : 0)), 0};
  return ::poll(&p, 1, timeout) > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP));
}

PGresult* TFDConnection::NextResult(PGconn* conn) {
  Await(conn);
  return PQgetResult(conn);
}

// A cancel sent before (by Esc, AbortJob or the leave of a result) must have been taken by the
// server before anything else is sent, or it could stop the next statement; it is waited for here
// (bounded: a request that cannot reach the server costs the connection).
void TFDConnection::BeforeSend(PGconn* conn) {
  if (conn != conn_.get()) return;
  if (cancelling_.Pending()) {
    const Clock::time_point deadline =
        cancelling_.SentAt() + std::chrono::milliseconds(CancelGraceMilliseconds);
    for (;;) {
      // Taken while a wait started inside this one kept it from looking: in time.
      if (!cancelling_.Pending()) break;
      const Clock::time_point now = Clock::now();
      if (now >= deadline) {
        GiveUp(conn, QString::fromUtf8(kGaveUpCancel));
        MarkLost(conn, LibpqText(PQerrorMessage(conn)));
        ThrowLost();
      }
      if (cancelling_.WaitUntil(
              std::min(deadline, now + std::chrono::milliseconds(kSliceMilliseconds))))
        break;
      Pace();
      if (lasting_) lasting_->Say(QString::fromUtf8(kCancelHint));
    }
  }
  {
    // The statement sent next starts with no cancel asked for.
    const std::lock_guard lock(cancelMutex_);
    cancelAskedAt_ = 0;
  }
  lastHeard_ = Now();
  DrainNotifications(conn);
}

// Asks the server to cancel what runs now, on a thread of its own; from now on the statement has
// CancelGraceMilliseconds to end.
void TFDConnection::AskCancel() {
  const std::lock_guard lock(cancelMutex_);
  if (!activeCancel_) return;
  if (cancelAskedAt_ == 0) cancelAskedAt_ = Now();
  cancelling_.Send(activeCancel_);
}

bool TFDConnection::CancelOverdue() const {
  const qint64 asked = cancelAskedAt_;
  return asked != 0 && Now() - asked > qint64(CancelGraceMilliseconds) * 1000000;
}

// The server or the network does not answer: the connection is given up. Its socket is shut, so
// that whatever waits on it ends at once, as on a connection the server closed.
void TFDConnection::GiveUp(PGconn* conn, const QString& why) {
  if (conn == conn_.get() && gaveUp_.isEmpty()) gaveUp_ = why;
  ::shutdown(PQsocket(conn), SHUT_RDWR);
  PQconsumeInput(conn);
}

// A session that listens (LISTEN) gets notifications; nobody here reads them, and kept they
// would grow for the life of the connection.
void TFDConnection::DrainNotifications(PGconn* conn) {
  while (PGnotify* n = PQnotifies(conn)) PQfreemem(n);
}

// ---- a lost connection ----

void TFDConnection::MarkLost(PGconn* conn, const QString& serverText) {
  if (lost_ || conn != conn_.get()) return;
  lost_ = true;
  broken_ = true;
  // The program closed a connection that did not answer: libpq's words for the socket it found
  // closed are not what happened, and its own first line says what did.
  const fd::LossWords words = gaveUp_.isEmpty() ? fd::DescribeLoss(serverText) : fd::LossWords{};
  lostLead_ = LossText(words.cause);
  lostServerText_ = words.detail;
  lostMessage_ =
      lostServerText_.isEmpty() ? lostLead_ : lostLead_ + QStringLiteral("\n\n") + lostServerText_;
  // Nothing of the transaction is left to end.
  lostLevels_ += int(levels_.size());
  levels_.clear();
  fresh_ = false;
  if (stream_) {
    stream_->live = false;
    stream_->end = fd::StreamEnd::Cancelled;
    streamLive_ = false;
  }
  cancelling_.Forget();
  if (OnLost) OnLost(lostMessage_);
}

// What the loss means to the user: what happened (Cause: why, when the program did not give the
// connection up itself), what it cost (the transaction the server rolled back with it) and what
// to do.
QString TFDConnection::LossText(const QString& Cause) const {
  QStringList lines;
  lines << (gaveUp_.isEmpty() ? QStringLiteral("データベースとの接続が切れました。") : gaveUp_);
  if (!Cause.isEmpty()) lines << Cause;
  // Which connection: the message may come while the user works with another one.
  if (!Caption.isEmpty()) lines << QStringLiteral("接続: ") + Caption;
  const PGTransactionStatusType status = stream_ && stream_->live ? streamStatus_ : knownStatus_;
  const bool inTransaction = status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
  if (!gaveUp_.isEmpty()) {
    // The program left a statement that did not take its cancel: its backend runs it on until it
    // ends or writes to the closed socket, holding its locks, and only then ends its transaction.
    // Nothing here can say that has happened yet.
    lines << QStringLiteral(
        "中断を受け付けなかった文は、サーバー側でまだ動いている場合があります。"
        "その文が終わるまで、ロックは保持されたままです。");
    lines << (inTransaction
                  ? QStringLiteral(
                        "開いていたトランザクションは、その文が終わった時点でサーバー側でロールバッ"
                        "クされます。コミットしていなかった変更は失われます。")
                  : QStringLiteral("その文の変更は、文が最後まで終わった場合には確定します。"
                                   "それ以前にコミットした変更は失われていません。"));
  } else if (inTransaction) {
    lines << (pendingWork_
                  ? QStringLiteral(
                        "コミットしていなかったトランザクションはサーバー側でロールバックさ"
                        "れ、その中の変更は失われました。")
                  : QStringLiteral(
                        "開いていたトランザクションはサーバー側でロールバックされました。"));
  } else {
    lines << QStringLiteral("コミット済みの変更は失われていません。");
  }
  lines << QStringLiteral(
      "続けるには、もう一度ログオンしてください。入力中のテキストはそのまま残っています。");
  return lines.join(QLatin1Char('\n'));
}

void TFDConnection::ThrowLost() {
  EFDDBEngineException::Details d;
  d.severity = QStringLiteral("FATAL");
  d.sqlState = QStringLiteral("08006");
  // Without a text of the server's (the program gave the connection up) the message is the
  // program's words alone.
  d.primary = fd::LossPrimary(lostServerText_);
  if (d.primary.size() < lostServerText_.size())
    d.severity = lostServerText_.left(lostServerText_.size() - d.primary.size() - 2);
  d.lead = lostLead_;
  lossReported_ = true;
  throw EFDDBEngineException(d);
}
