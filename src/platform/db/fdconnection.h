#pragma once

#include "fderrors.h"
#include "fdfield.h"
#include "pgcodec.h"
#include "pgresult.h"
#include "rowstore.h"
#include "sqlscan.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

class TDataSet;

namespace fd {

// A statement whose rows are read as they are asked for (libpq's single-row mode). While its
// rows still arrive (Live) the connection serves nothing else: a statement that needs the
// connection first reads the rest into Pending (and the error that ended it, if any, into
// Error), and the owning data set is told to take them.
struct Stream {
  TDataSet* owner = nullptr;
  QString sql;                        // for error positions
  std::optional<ScannedSql> scanned;  // the same, for a text with parameters
  bool extended = false;              // sent through the extended protocol
  bool guarded = false;               // runs under the savepoint of the user's transaction
  bool live = false;
  RowStore pending;
  std::exception_ptr error;
  int rowsAffected = 0;
};

}  // namespace fd

// The connection parameters as "Name=Value" lines. Names compare without regard to case.
// Recognised names: Server, Port, Database, User_Name, Password, ApplicationName,
// LoginTimeout (seconds, default 15), CharacterSet (client encoding, default UTF8).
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
// Transactions are explicit and follow the server's own transaction status: StartTransaction
// sends BEGIN when no transaction is open and a SAVEPOINT inside one (a transaction held by a
// "BEGIN" the caller ran itself included); Commit and Rollback send COMMIT/ROLLBACK or
// RELEASE/ROLLBACK TO for the innermost level; both do nothing when no transaction is open.
// Nothing ever starts a transaction behind the caller's back.
//
// The user's transaction is one the layer did not begin through StartTransaction: the held
// transaction of a connection without automatic commit, a BEGIN the user typed, or one a
// record change opened because AutoCommit was off. Every statement run inside it, outside any
// StartTransaction level, runs under a savepoint of its own: a statement that fails is rolled
// back to that savepoint and reported, and the transaction with the work pending in it stays
// usable. Texts that begin, end or shape a transaction or name savepoints themselves run as
// they are. The savepoint of the last statement is left standing and released together with
// the next one's creation, so that the protection costs one round trip per statement.
// Statements the server refuses inside a transaction block run on a short-lived side
// connection with the same parameters while a transaction is open.
//
// One thread uses a connection at a time; AbortJob may be called from any thread.
class TFDConnection : public QObject {
 public:
  explicit TFDConnection(QObject* parent = nullptr);
  ~TFDConnection() override;
  TFDConnection(const TFDConnection&) = delete;
  TFDConnection& operator=(const TFDConnection&) = delete;

  TFDConnectionDefParams Params;

  // Whether a record change applied while no transaction is open is committed at once. On,
  // the change runs in a short transaction of its own (so a change that hits no row or more
  // than one is undone) and is committed; off, the change opens a transaction that stays open
  // for the user to commit or roll back. Inside an open transaction a change stays part of
  // it, whatever the flag says, so pending work is never committed behind the user's back.
  // The record grids set it to the option of automatic commit while they handle the user's
  // input. Only record changes read it; statements run as they are.
  struct {
    bool AutoCommit = true;
  } TxOptions;

  // Connecting raises EDatabaseError with libpq's message (the connection time-out says
  // "timeout expired"). A connection that broke later reports false.
  bool Connected() const;
  void SetConnected(bool value);
  void Open();
  void Close();  // closes every data set of the connection, then disconnects

  int ServerVersion() const;  // PQserverVersion, e.g. 150004; 0 when not connected
  int BackendPID() const;     // PQbackendPID; 0 when not connected

  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const;      // a transaction is open (also when it has failed)
  bool TransactionFailed() const;  // an open transaction had an error and awaits its rollback
  int TransactionLevels() const { return int(levels_.size()); }

  // Statements that have succeeded on this connection (its side connection not counted). A
  // caller that saw a failure can tell from it that the connection has worked again since.
  quint64 SucceededStatements() const { return succeeded_; }
  // Every statement sent to the server, the layer's own savepoints and descriptions included
  // (side connection too): what a run of the program costs in round trips.
  quint64 SentStatements() const { return sent_; }
  // A result is being read row by row (see Stream); the connection is busy with it.
  bool Streaming() const { return stream_ != nullptr; }

  // Runs one statement the program composed (no parameters) and returns the rows it
  // affected. It goes through the extended query protocol, so the server refuses a text that
  // holds a second statement and runs nothing of it.
  int ExecSQL(const QString& sql);
  // Runs a script as the user wrote it (no parameters; several statements allowed) through the
  // simple query protocol and returns the rows affected by its last statement. Only texts the
  // user runs as scripts come here.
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

  // Messages the server sent besides results (NOTICE, WARNING, INFO ...), oldest first, each
  // as "SEVERITY: message".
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
  };
  // Runs one request and returns the result of its last statement (tuples or command status).
  fd::PgResultPtr Execute(const Request& request);
  // Starts one statement of the SELECT kind whose rows are then read with ReadStream; Columns is
  // the column count its description gave. It runs under the savepoint of the user's
  // transaction like any statement.
  std::shared_ptr<fd::Stream> StartStream(const Request& request, TDataSet* owner, int columns);
  // Reads up to MaxRows further rows of the stream into Into; true when no row remains. A
  // statement that fails raises its error here (after its savepoint was rolled back to), with
  // the rows read before the failure already in Into.
  bool ReadStream(fd::Stream& stream, int maxRows, fd::RowStore& into);
  // Ends the stream without keeping its remaining rows: they are read and dropped, so that the
  // statement completes as the server runs it (a cancel would roll back what it did).
  void EndStream(fd::Stream& stream) noexcept;
  // The codec of the connection's current client encoding.
  std::shared_ptr<const PgCodec> Codec() const { return codec_; }
  // Completes the kind facts of columns whose type the layer does not know by its OID
  // (domains, enums, user-defined arrays) from the catalog, once per type and connection.
  void ResolveTypeKinds(std::vector<TFieldDef>& defs);
  void RegisterDataSet(TDataSet* dataSet);
  void UnregisterDataSet(TDataSet* dataSet);
  void CheckConnected() const;

 private:
  struct ConnectKeywords;
  fd::PgConnPtr Connect() const;
  fd::PgResultPtr RunOn(PGconn* conn, const Request& request, bool dropMissingCursor);
  static bool HasParameters(const Request& request);
  static bool Extended(const Request& request);
  QByteArray EncodedText(const Request& request) const;
  int Send(PGconn* conn, const Request& request, const QByteArray& text);
  EFDDBEngineException StatementError(PGconn* conn, const PGresult* error, const QString& sql,
                                      const fd::ScannedSql* scanned) const;
  void SettleStream();
  void FinishStream(fd::Stream& stream, fd::PgResultPtr failure);
  fd::PgResultPtr RunControl(const QString& sql);
  void KeepConformingStrings();
  void ReleaseUnnamedPortal(PGconn* conn);
  fd::PgResultPtr RunOnSideConnection(const Request& request);
  fd::PgResultPtr RunProtected(const Request& request);
  fd::PgResultPtr RunGuarded(const Request& request);
  void RecoverGuard() noexcept;
  void SettleGuard();
  void RunControl(std::initializer_list<const char*> statements);
  void SyncLevels();
  void AfterRun(PGconn* conn);
  void SetActiveCancel(PGcancel* cancel);
  static void NoticeReceiver(void* arg, const PGresult* res);

  fd::PgConnPtr conn_;
  fd::PgCancelPtr cancel_;
  bool broken_ = false;
  quint64 succeeded_ = 0;
  quint64 sent_ = 0;
  std::shared_ptr<fd::Stream> stream_;
  std::shared_ptr<const PgCodec> codec_ = PgCodec::Utf8();
  int clientEncoding_ = -1;
  std::vector<bool> levels_;  // per StartTransaction level: true = savepoint, false = BEGIN
  // The savepoint of the last guarded statement stands as the innermost savepoint of the
  // user's transaction.
  bool guardStanding_ = false;
  std::vector<TDataSet*> dataSets_;

  struct TypeKind {
    unsigned oid = 0;
    int modifier = -1;
    TFieldType fallback = ftUnknown;
  };
  std::unordered_map<unsigned, TypeKind> typeKinds_;

  mutable std::mutex cancelMutex_;
  PGcancel* activeCancel_ = nullptr;
  mutable std::mutex noticeMutex_;
  QStringList notices_;
};
