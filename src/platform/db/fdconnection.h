#pragma once

#include "cancelrequest.h"
#include "conninfo.h"
#include "fderrors.h"
#include "fdfield.h"
#include "pgcodec.h"
#include "pgresult.h"
#include "rowstore.h"
#include "sqlscan.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

class QWidget;
class TDataSet;

namespace fd {

class LastingWait;

// How a result read on demand stands.
enum class StreamEnd {
  Reading,    // rows remain: the statement is still open on the server
  Complete,   // every row was read (also a result left once all its rows had arrived)
  Failed,     // the statement failed on its own: its error went to the reader and is kept
              // (Stream.failure)
  Cut,        // left before its end, the statement had already completed on the server: rows
              // it sent were dropped
  Cancelled,  // ended early by a cancel (the leave of the result, Esc, a time-out): what the
              // statement itself did was rolled back
};

// A statement whose rows are read as they are asked for (libpq's single-row mode). While its
// rows still arrive (live) the connection serves nothing else. When it is left (its data set
// closes or stops reading) or another statement needs the connection, the statement is
// cancelled on the server: the rows that had already arrived are kept for the data set, those
// still coming are dropped as they arrive, and the data set is told where its result ends. A
// result known to be small (its statement holds the row limit of its page) is read to its end
// instead of cut.
struct Stream {
  TDataSet* owner = nullptr;
  QString sql;                        // for error positions
  std::optional<ScannedSql> scanned;  // the same, for a text with parameters
  bool extended = false;              // sent through the extended protocol
  bool guarded = false;               // runs under a savepoint of the open transaction
  QByteArray guard;                   // the savepoint's name
  bool pipelined = false;  // the sync follows the rows (after the guard's release, if any)
  bool live = false;
  // The program's own catalog read: each wait for its rows is bounded as its statement's would be.
  bool catalogRead = false;
  // The user's work (a text of the user's): once it succeeded, it may have written.
  bool work = false;
  // The statement began the user's transaction (its number): should it fail on its own, it leaves
  // none.
  bool opened = false;
  quint64 openedIn = 0;
  // Rows handed to the reader; read from other threads while a worker reads (progress).
  std::atomic<int> rowsRead{0};
  int rowsAffected = 0;
  // The most rows the statement returns (its LIMIT), so that reading the rest costs little; 0
  // when unknown.
  int rowLimit = 0;
  // Rows that arrived before the stream was left, not yet handed to the reader.
  RowStore kept;
  // The columns of the result (a result without rows), from its first rows or its end.
  PgResultPtr shape;
  StreamEnd end = StreamEnd::Reading;
  // The server's error when the statement failed on its own (Failed), or the reason the server
  // gave for a cancel the program did not ask for, a statement time-out (Cancelled).
  QString failure;
};

}  // namespace fd

// The connection parameters as "Name=Value" lines. Names compare without regard to case.
// Recognised names: Server, Port, Database, User_Name, Password, ApplicationName,
// LoginTimeout (seconds, default 15), CharacterSet (client encoding, default UTF8), and those of
// conninfo.h: ConnectString (a connection string or URI, whose settings take precedence over the
// fields), SSLMode, SSLRootCert, SSLCert and SSLKey.
// Every connection also asks the operating system to notice a dead peer within a minute
// (keepalives and tcp_user_timeout), which a network that went silent would otherwise hide for
// hours.
// Other lines (MetaDefSchema, DriverID, OSAuthent, ...) are kept for the callers that read
// them and not sent to the server.
class TFDConnectionDefParams {
 public:
  QString Values(const QString& name) const;
  // Sets a value; an empty value removes the line.
  void SetValues(const QString& name, const QString& value);
  void Add(const QString& line) { lines_.append(line); }
  void Clear() { lines_.clear(); }
  int Count() const { return int(lines_.size()); }
  QString Names(int index) const;
  QString Text() const;
  void SetText(const QString& text);
  const QStringList& Lines() const { return lines_; }

 private:
  int IndexOfName(const QString& name) const;
  QStringList lines_;
};

// One connection to a PostgreSQL server over libpq.
//
// The connection knows its state in one place: no transaction, the user's transaction, a level
// of the program's own (StartTransaction), a failed transaction, or a result being read on
// demand (a Stream). A result half read hides the transaction state from libpq, so before any
// statement, and before any decision that depends on the state, the stream is left: the
// statement is cancelled on the server and the rows it still sends are dropped. Every decision
// is then taken on the server's own transaction status.
//
// Transactions are explicit: StartTransaction sends BEGIN when no transaction is open and a
// SAVEPOINT inside one (a transaction held by a "BEGIN" the caller ran itself included); Commit
// and Rollback send COMMIT/ROLLBACK or RELEASE/ROLLBACK TO for the innermost level; both do
// nothing when no transaction is open. Nothing ever starts a transaction behind the caller's
// back, except the user's transaction of TxOptions.AutoCommit off, which begins with the user's
// work (see TxOptions).
//
// The user's transaction is one the layer did not begin through StartTransaction: one a BEGIN
// the user typed began, or one the user's work began because automatic commit is off. Every
// statement run inside it runs under a savepoint of its own (the guard), sent in the same round
// trip as the statement and released in it: a statement that fails is rolled back to the guard
// and reported, and the transaction with the work pending in it stays usable. A text that ends the
// transaction or names savepoints itself keeps the guard too; it is left alone only when the
// command tags show that the text ended the transaction or took over its savepoints. The few
// statements the server allows only at the top of a transaction (SET TRANSACTION before the
// transaction's first query, SELECT pg_export_snapshot()) run without the guard where the server
// allows them.
//
// Statements the server refuses inside a transaction block run on a short-lived side
// connection while a transaction is open, with the role and search path the session has; the
// user is told when such a statement waits for the user's own transaction, and Esc cancels it.
//
// Every wait on the server is bounded once a cancel was asked for: the user's Esc on the
// user-interface thread, AbortJob from any thread, a result that was left, or the bound of the
// program's own catalog reads (CatalogReadMilliseconds). A statement that does not end within
// CancelGraceMilliseconds of its cancel, because the server or the network does not answer, costs
// the connection: it is given up. A cancel request goes on a thread of its own and is known to
// be taken by the server before anything else is sent on the connection, so it can never stop the
// statement that follows. A wait of the user-interface thread that lasts holds the windows of the
// connection (WaitWindows) and the window that started it, which show that they run, with a stop
// button; the other windows stay usable meanwhile (platform/ui/escape.h). A wait that another
// wait started inside it delays this one's return; its bound is judged on what the server has
// sent by then, never on the time it spent under the other.
//
// A lost connection (a network that broke or went silent, a server that restarted, a backend
// that was terminated, or one given up) is one path: the statement that finds it raises an error
// that says in Japanese that the connection is lost, which one (Caption) and what that cost, the
// server's text below (none when the program itself gave the connection up: what libpq says of the
// socket it closed would only mislead); OnLost tells the connection's owner once; every later call
// raises the loss again in the program's words only.
//
// One thread uses a connection at a time: a call from another thread while a statement runs, or
// from an event handler that runs while this thread waits on the server, is refused (Busy tells a
// timer to wait for later). A call of another job of the user-interface thread while one job
// holds the connection waits its turn instead (TurnMilliseconds), and is refused as busy only when
// the turn does not come within that bound. AbortJob may be called from any thread.
class TFDConnection : public QObject {
  Q_OBJECT

 public:
  explicit TFDConnection(QObject* parent = nullptr);
  ~TFDConnection() override;
  TFDConnection(const TFDConnection&) = delete;
  TFDConnection& operator=(const TFDConnection&) = delete;

  TFDConnectionDefParams Params;

  // The option of automatic commit that the windows on this connection follow; the connection
  // window sets it from its option. On, a record change applied while no transaction is open
  // runs in a short transaction of its own (so a change that hits no row or more than one is
  // undone) and is committed. Off, the user's work waits in the user's transaction for the user
  // to commit or roll it back. That transaction begins with the user's first work, not before: a
  // level of StartTransaction (a record change, an editor's change), a text the user runs
  // (Request.script) or has run for him (Request.work), and a statement of the program's that
  // may change something (anything but a query, a SET or a CLOSE) each begin it when none is
  // open. The program's own reads run outside any transaction while none is open, so that they
  // hold no locks in the user's name; texts that begin or end a transaction themselves, and those
  // the server refuses inside a transaction block, begin nothing. Once the transaction has ended
  // (a COMMIT or ROLLBACK of the user's, the program's commit command) nothing begins until the
  // user's next work. A statement that began the transaction and failed leaves none, and the
  // rollback of a level that began it ends it. Inside an open transaction a change stays part of
  // it, so pending work is never committed behind the user's back.
  struct {
    bool AutoCommit = true;
  } TxOptions;

  // How long a statement may take to end once a cancel was asked for before the connection is
  // given up.
  int CancelGraceMilliseconds = 10000;
  // How long a catalog read of the program's own (Request.catalogRead) may go without a word from
  // the server before it is cancelled, with a message that says so; 0: no bound. A catalog read
  // that hears nothing for half a minute waits for a lock or for a network that stopped forwarding
  // (the operating system's own checks of the connection see nothing wrong with a relay that
  // holds the traffic), and the server's own statement_timeout is never heard on such a network:
  // the bound is the client's. Half a minute is the connection's TCP user timeout too.
  int CatalogReadMilliseconds = 30000;
  // How long a call waits for its turn while another job of this thread holds the connection (its
  // work goes on between its statements, or waits on the server inside one) before it is refused
  // as busy; 0: refused at once. Only a job that can give the thread back waits (every command of
  // a window runs as one); the wait shows on the window that asked, and Esc ends it.
  int TurnMilliseconds = 30000;
  // The windows that work on this connection (set by its owner): while a statement of the
  // user-interface thread waits on the server, they wait with it.
  std::function<QList<QWidget*>()> WaitWindows;

  // How the connection's own messages name it (its owner's connection text); empty: they do not.
  QString Caption;

  // Connecting raises EFDLogonError: what happened in Japanese, then libpq's message (the
  // connection time-out says "timeout expired"). A connection that broke later reports false.
  bool Connected() const;
  // The connection was open and has been lost (see above) and not closed since.
  bool Lost() const { return lost_; }
  // The message of the loss, and whether an error that carried it has been raised (a loss found
  // where nothing can be raised, such as the close of a result, is for the owner to tell).
  QString LostMessage() const { return lostMessage_; }
  bool LossReported() const { return lossReported_; }
  // Called once when the connection is found lost, on the thread that found it, with the message.
  std::function<void(const QString& message)> OnLost;
  // Another thread uses the connection now, or this thread waits on it in a loop that lets
  // events run: what a timer or a queued call would do with it waits for later.
  bool Busy() const;
  // Refuses, with the words a second statement gets, what would use the connection while it is
  // Busy: for a command that must not start anything (or touch a query of the connection) then.
  void CheckFree() const;
  // The job that runs now (on the user-interface thread) takes the connection for itself until
  // it ends: another job's call is refused meanwhile, also between this one's statements, and the
  // connection's windows wait with the job. Every call of a job does this itself; a job whose
  // statements run on a worker thread calls it before it starts them.
  void Hold();
  void SetConnected(bool value);
  void Open();
  void Close();  // closes every data set of the connection, then disconnects

  int ServerVersion() const;  // PQserverVersion, e.g. 150004; 0 when not connected
  int BackendPID() const;     // PQbackendPID; 0 when not connected
  // Where the session ended up (host, port, database and user as libpq reports them) and
  // whether TLS protects it; empty when not connected.
  fd::TSessionTarget Target() const;
  fd::TSessionEncryption Encryption() const;

  void StartTransaction();
  void Commit();
  void Rollback();
  // The transaction state. While a result is being read they tell the state the connection is
  // in once the result is left (a statement that returns rows does not change it).
  bool InTransaction() const;      // a transaction is open (also when it has failed)
  bool TransactionFailed() const;  // an open transaction had an error and awaits its rollback
  int TransactionLevels() const { return int(levels_.size()); }
  // The number of the transaction open now, or of the last one: each transaction the connection
  // has opened counts one.
  quint64 TransactionSerial() const { return transactions_; }
  // The transaction state last told by TransactionChanged, whichever thread told it.
  bool TransactionTold() const { return toldOpen_.load(); }
  // The open transaction holds changes that its end keeps or throws away, as the server knows
  // them: it has given the transaction an id (a row written or locked, a table made, a sequence
  // of its own...). Asked of the server itself, so that a change made by any path counts and a
  // transaction that only read does not; a server before 10 cannot tell, and then any statement
  // run in the transaction that may write counts. A statement that failed or was cancelled gave
  // the transaction its id too, though what it did was taken back: once one has, the id alone
  // tells nothing, and the transaction holds changes when a statement that may write succeeded
  // in it as well and, from server 16 on, the server still holds the subtransaction of such a
  // statement. A failed transaction counts until it is rolled back. False without a transaction
  // and for a connection that is closed or lost. A result still being read is left first, as
  // before any statement.
  bool HoldsChanges();

  // Statements that have succeeded on this connection (its side connection not counted). A
  // caller that saw a failure can tell from it that the connection has worked again since.
  quint64 SucceededStatements() const { return succeeded_; }
  // Every statement sent to the server, the layer's own savepoints and descriptions included
  // (side connection too).
  quint64 SentStatements() const { return sent_; }
  // Each time the layer sent statements and waited for the server's answer to them (one for a
  // pipeline of several): what a run of the program costs in round trips.
  quint64 RoundTrips() const { return roundTrips_; }
  // A result is being read row by row (see Stream); the connection is busy with it.
  bool Streaming() const { return stream_ != nullptr; }

  // Runs one statement the program composed (no parameters) and returns the rows it
  // affected. It goes through the extended query protocol, so the server refuses a text that
  // holds a second statement and runs nothing of it.
  int ExecSQL(const QString& sql);
  // Runs a script as the user wrote it (no parameters; several statements allowed) through the
  // simple query protocol and returns the rows affected by its last statement; inside the
  // user's transaction a text of one statement goes through the extended protocol with its
  // guard. Only texts the user runs as scripts come here.
  int ExecScript(const QString& sql);

  // The verifier the server stores for the password Password of the role Role (the name as the
  // server keeps it), computed here by libpq with the server's password_encryption, as psql's
  // \password does: a statement that sets a password carries this instead of the password,
  // which so never reaches the server's log or statement statistics. Raises EDatabaseError when
  // it cannot be computed.
  QString EncryptPassword(const QString& Password, const QString& Role);

  // Asks the server to cancel the statement running now on this connection (or on its side
  // connection). Safe to call from any thread; does nothing when nothing runs.
  void AbortJob();

  // Called on the thread that runs a statement on the side connection when that statement
  // waits for the user's transaction on this connection to end (with the text to show), and
  // again with an empty text when it no longer waits.
  std::function<void(const QString& message)> OnSideWait;
  // Called on the user-interface thread when a wait on the server has lasted long enough to be
  // seen (with the Esc hint to show), and again with an empty text when it has ended.
  std::function<void(const QString& message)> OnWait;

  // Messages the server sent besides results (NOTICE, WARNING, INFO ...), oldest first, each
  // as "SEVERITY: message", followed by "DETAIL: " and "HINT: " lines when the server sent them.
  QStringList Notices() const;
  QStringList TakeNotices();
  void ClearNotices();

  // ---- for the data-access classes ----
  struct Request {
    QString sql;                                    // the caller's text (for error positions)
    const fd::ScannedSql* scanned = nullptr;        // parameters: the scanned text is sent
    std::vector<std::optional<QByteArray>> values;  // encoded in Codec(); nullopt is NULL
    TFDPhysCommandKind kind = skUnknown;
    // A script the user runs: without parameters it goes through the simple query protocol
    // and may hold several statements. Everything else is one statement, sent through the
    // extended protocol (also without parameters), which refuses a second one.
    bool script = false;
    // Only parse the statement and describe its result columns (an unnamed prepared
    // statement); nothing runs.
    bool describe = false;
    // A read of the catalogs that the program makes for itself (the tree, the lists, the facts of
    // an object): bounded by CatalogReadMilliseconds.
    bool catalogRead = false;
    // The user's own work that the program runs for him (a routine the user calls): without
    // automatic commit it begins the user's transaction as a text of the user's does, whatever
    // its kind.
    bool work = false;
    // Settings (name, value) the statement runs under, for its own time only: a read that
    // changes nothing and must not pay the session's own (JIT, parallel workers). They are set
    // in the round trip of the statement, read on demand (StartStream), and are the session's
    // own again once it has ended, however it ends (read to its end, left, cancelled, failed):
    // outside a transaction they are local to the implicit transaction of the statement's
    // pipeline, inside one to the statement's guard, which is rolled back to afterwards. In a
    // failed transaction nothing is set: the statement fails as any would.
    std::vector<std::pair<QByteArray, QByteArray>> settings;
  };
  // Runs one request and returns the result of its last statement (tuples or command status).
  fd::PgResultPtr Execute(const Request& request);
  // Starts one statement of the SELECT kind whose rows are then read with ReadStream. It runs
  // under the guard of the open transaction, sent in one round trip with it.
  std::shared_ptr<fd::Stream> StartStream(const Request& request, TDataSet* owner);
  // Reads up to MaxRows further rows of the stream into Into; true when no row remains (also
  // when the stream was left). A statement that fails raises its error here (after its guard
  // was rolled back to), with the rows read before the failure already in Into.
  bool ReadStream(fd::Stream& stream, int maxRows, fd::RowStore& into);
  // Leaves the stream: its statement is cancelled on the server (unless it has already
  // completed) and the rows still arriving are dropped. Stream.end tells how it ended.
  void EndStream(fd::Stream& stream) noexcept;
  // The codec of the connection's current client encoding.
  std::shared_ptr<const PgCodec> Codec() const { return codec_; }
  // Completes the kind facts of columns whose type the layer does not know by its OID
  // (domains, enums, user-defined arrays) from the catalog, once per type and connection.
  // Without AskServer only the types looked up before are completed (the connection is busy
  // with a result); the others read as their text.
  void ResolveTypeKinds(std::vector<TFieldDef>& defs, bool AskServer = true);
  void RegisterDataSet(TDataSet* dataSet);
  void UnregisterDataSet(TDataSet* dataSet);
  // Raises the layer's error when the connection is not open; a lost one raises its loss.
  void CheckConnected();

 Q_SIGNALS:
  // A text run on the connection rolled back work of an open transaction (ROLLBACK, ROLLBACK TO
  // SAVEPOINT, a COMMIT the server answered by rolling back or that failed): what windows show
  // of that work is no longer on the server. Emitted on the thread that ran the text.
  void RolledBack();
  // The connection's transaction has opened (true) or ended (false), as the server's status
  // reports it after a statement; a connection that closes or is lost has none. Emitted on the
  // thread that ran the statement: a receiver on another thread may get the words of two threads
  // out of their order, and goes by TransactionTold() when it gets one.
  void TransactionChanged(bool Open);

 private:
  // One statement of a pipeline: a request of the caller's, or a fixed statement of the
  // layer's own.
  struct Step {
    const Request* request = nullptr;
    QByteArray fixed;
  };
  class TUse;
  friend class TUse;
  enum class Recovery { Recovered, NotNeeded, Lost };
  // What a pipeline brought back.
  struct Outcome {
    std::vector<fd::PgResultPtr> results;  // per step: its last result that is no error
    int failedStep = -1;                   // the first step that failed
    fd::PgResultPtr error;
    QString connMessage;  // libpq's text, for a failure without a result
  };

  fd::PgConnPtr Connect() const;
  fd::PgResultPtr ExecuteInUse(const Request& request);
  void Settle();
  PGTransactionStatusType SettledStatus() const;
  fd::PgResultPtr RunOn(PGconn* conn, const Request& request, bool dropMissingCursor);
  std::vector<fd::PgResultPtr> RunAll(PGconn* conn, const Request& request, const QString& sql,
                                      int prefix);
  Outcome RunPipeline(PGconn* conn, const std::vector<Step>& steps);
  static bool HasParameters(const Request& request);
  static bool Extended(const Request& request);
  QByteArray EncodedText(const Request& request) const;
  int Send(PGconn* conn, const Request& request, const QByteArray& text);
  int SendInPipeline(PGconn* conn, const Request& request, const QByteArray& text);
  EFDDBEngineException StatementError(PGconn* conn, const PGresult* error, const QString& sql,
                                      const fd::ScannedSql* scanned, int prefix = 0);
  fd::PgResultPtr RunControl(const QString& sql);
  void RunControl(std::initializer_list<QByteArray> statements);
  void KeepConformingStrings();
  fd::PgResultPtr RunInTransaction(const Request& request);
  fd::PgResultPtr RunGuarded(const Request& request);
  fd::PgResultPtr RunGuardedScript(const Request& request);
  fd::PgResultPtr RunUnguarded(const Request& request);
  fd::PgResultPtr RunAtTop(const Request& request);
  fd::PgResultPtr RunInLevel(const Request& request);
  QByteArray NewGuard();
  Recovery RecoverGuard(const QByteArray& guard) noexcept;
  [[noreturn]] void FailGuarded(const EFDDBEngineException& error, const QByteArray& guard);
  void RestoreSettings(const fd::PgResultPtr& before);
  void ReleaseUserSavepointGuard(const QByteArray& guard, const Request& request);
  void AfterUsersText(const Request& request, const PGresult* last, bool wasInTransaction);
  void SyncLevels();
  // The user's transaction (automatic commit off).
  bool BeginsUsersWork(const Request& request) const;
  bool OpenUsersTransaction(const Request& request);
  void EndOpenedTransaction(const Request& request) noexcept;
  void NoteWork(const Request& request, bool wasInTransaction);
  bool SubtransactionsKeepWork();
  void TellTransaction(bool open);
  void TellRolledBack();
  void AfterRun(PGconn* conn);
  void SetActiveCancel(std::shared_ptr<PGcancel> cancel);
  static void NoticeReceiver(void* arg, const PGresult* res);

  // Waiting (fdconnection_wait.cpp).
  static qint64 NowNanoseconds();
  bool Await(PGconn* conn);
  bool WaitSocket(PGconn* conn, bool sending, int timeout);
  PGresult* NextResult(PGconn* conn);
  bool Flush(PGconn* conn);
  void Pace();
  void EndOfCall();
  void BeforeSend(PGconn* conn);
  void AskCancel();
  bool CancelOverdue() const;
  void GiveUp(PGconn* conn, const QString& why);
  void WatchReadBound();
  class TReadBound;
  friend class TReadBound;
  bool ReadStreamRows(fd::Stream& stream, int maxRows, fd::RowStore& into);
  static void DrainNotifications(PGconn* conn);
  void MarkLost(PGconn* conn, const QString& serverText);
  QString StillLostText() const;
  QString LossText(const QString& Cause) const;
  [[noreturn]] void ThrowLost();

  // Streams (fdconnection_stream.cpp).
  static QByteArray SettingsText(const std::vector<std::pair<QByteArray, QByteArray>>& settings);
  fd::PgResultPtr FinishPipeline(PGconn* conn);
  void FinishStream(fd::Stream& stream, fd::PgResultPtr failure);
  void LeaveStream(fd::Stream& stream) noexcept;
  void ReadRest(fd::Stream& stream) noexcept;
  void EndLeft(fd::Stream& stream, fd::PgResultPtr failure, fd::PgResultPtr released,
               bool dropped) noexcept;
  std::shared_ptr<fd::Stream> StartStreamIn(const Request& request, TDataSet* owner);
  void NoteStreamWork(const fd::Stream& stream);

  // The side connection (fdconnection_side.cpp).
  fd::PgResultPtr RunOnSideConnection(const Request& request);
  fd::PgConnPtr OpenSideConnection();
  fd::PgResultPtr WaitOnSide(PGconn* side, std::shared_ptr<PGcancel> cancel,
                             const Request& request);
  bool WaitsForThisSession(int sidePid);
  fd::PgResultPtr SessionSettings();

  fd::PgConnPtr conn_;
  std::shared_ptr<PGcancel> cancel_;
  // The cancel request sent last (for a statement of this connection or of its side connection),
  // which the server must have taken before anything else is sent.
  fd::CancelRequest cancelling_;
  // When a cancel was asked for the statement running now (steady clock, nanoseconds; 0: none).
  std::atomic<qint64> cancelAskedAt_{0};
  bool broken_ = false;
  bool lost_ = false;
  bool lossReported_ = false;
  QString lostLead_, lostServerText_, lostMessage_;
  QString gaveUp_;  // why the layer gave the connection up, when it did
  // The transaction status last seen on a working connection, and whether work was done in it
  // that the server rolls back when the connection is lost.
  PGTransactionStatusType knownStatus_ = PQTRANS_IDLE;
  bool pendingWork_ = false;
  quint64 guards_ = 0;
  quint64 succeeded_ = 0;
  quint64 sent_ = 0;
  quint64 roundTrips_ = 0;
  std::shared_ptr<fd::Stream> stream_;
  // The transaction status under the stream being read: what the connection is in once the
  // stream is left.
  PGTransactionStatusType streamStatus_ = PQTRANS_IDLE;
  std::shared_ptr<const PgCodec> codec_ = PgCodec::Utf8();
  int clientEncoding_ = -1;
  // Per StartTransaction level: the transaction it began (automatic commit on), a savepoint
  // inside an open transaction, or the user's transaction it began (automatic commit off) with a
  // savepoint of the level's own inside it: its commit leaves that transaction to the user, its
  // rollback ends it.
  enum class Level { Begin, Savepoint, Opened };
  std::vector<Level> levels_;
  // Levels whose transaction a statement inside them ended: their Commit or Rollback has
  // nothing left to end (and must not end the next transaction).
  int lostLevels_ = 0;
  // The open transaction has run nothing that takes a snapshot yet (only BEGIN, SET, SHOW and
  // savepoints), and the text that began it, to begin it again after a statement that only the
  // top of a fresh transaction takes failed there.
  bool fresh_ = false;
  QString beginText_;
  // What the open transaction has seen, for HoldsChanges: a statement that may write succeeded
  // in it and stayed (not inside a level that may still be rolled back), a statement failed in it
  // and was taken back (its writes had given the transaction its id all the same), and a text of
  // the user's wrote at its top, where no subtransaction of the server's keeps count of it.
  bool keptWork_ = false;
  bool failedWork_ = false;
  bool topWork_ = false;
  // The transaction state last told (TransactionChanged), and the transactions opened.
  std::atomic<bool> toldOpen_ = false;
  quint64 transactions_ = 0;
  std::vector<TDataSet*> dataSets_;

  struct TypeKind {
    unsigned oid = 0;
    int modifier = -1;
    TFieldType fallback = ftUnknown;
  };
  std::unordered_map<unsigned, TypeKind> typeKinds_;

  mutable std::mutex cancelMutex_;
  std::shared_ptr<PGcancel> activeCancel_;
  // The thread that uses the connection now (none: no call is running), the depth of its calls
  // and of its waits that let events run.
  std::atomic<std::thread::id> user_{};
  int useDepth_ = 0;
  int eventWaits_ = 0;
  // On the user-interface thread, the job whose call uses the connection now (0: none, or the
  // thread's own stack), and the job that has used it and has not ended: between its statements
  // (a loop that walks what it read, a result it reads on demand) the connection is still its own,
  // and another job's call is refused until it ends.
  quint64 useJob_ = 0;
  quint64 holderJob_ = 0;
  // The holder's or the use's job runs now: another stack's call must wait.
  bool HeldElsewhere() const;
  // Waits until no other job holds the connection (see TurnMilliseconds); raises
  // EConnectionBusy when the turn does not come, or where the code cannot wait, and ends silently
  // (EAbort) when the user stops the wait.
  void AwaitTurn();
  // The job whose code runs now on the user-interface thread (0: none, or another thread).
  static quint64 CurrentJob();
  std::atomic<bool> streamLive_{false};
  // The call of the user-interface thread that has lasted shows its wait until it ends.
  qint64 operationStart_ = 0;
  qint64 lastPoll_ = 0;
  std::shared_ptr<fd::LastingWait> lasting_;
  // The catalog read running now: its bound (nanoseconds; 0: none), when the server was last
  // heard, and whether the bound asked for its cancel.
  qint64 readBound_ = 0;
  qint64 lastHeard_ = 0;
  bool readTimedOut_ = false;
  mutable std::mutex noticeMutex_;
  QStringList notices_;
};
