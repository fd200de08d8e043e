#pragma once

#include "dataset.h"
#include "fdconnection.h"
#include "fdparams.h"
#include "sqlscan.h"

#include <QPointer>

#include <atomic>
#include <functional>
#include <optional>

// A query on a connection: SQL text with ":name" parameters, opened into a data set or
// executed.
//
// Editing: the result of a query on one table whose primary key, or a unique key on NOT NULL
// columns, is wholly among the result columns can be edited. Post and Delete then write
// key-based UPDATE, INSERT and DELETE statements with bound values and read the row back
// (RETURNING), so server defaults and triggers show; a change must hit exactly one row, or it
// is undone and reported. An UPDATE also requires the changed columns to still hold the
// values that were read, so a change someone else made meanwhile is reported instead of
// being overwritten. Inside a transaction each change runs under a savepoint, so a failed
// change leaves the transaction usable. Every other result is read-only.
//
// Reading on demand (FetchOptions.Mode = fmOnDemand) applies to a text of one statement of the
// SELECT kind: the statement is described first (its columns, so that the kinds of the fields
// and whether the result can be edited are settled before any row arrives; a read-only catalog
// read takes its columns from its first rows instead), then run in libpq's single-row mode; the
// statement stays open on the server until its last row has been read. When the result is left
// before that (the query closes, StopReading, or another statement needs the connection) the
// statement is cancelled and the result ends where it was cut (ReadState). A change written through
// the query reads the rest first (TDataSet), so the user's own edit never cuts the result. Other
// texts read all rows.
class TFDQuery : public TDataSet {
 public:
  explicit TFDQuery(QObject* parent = nullptr);
  ~TFDQuery() override;

  TFDConnection* Connection() const { return connection_; }
  void SetConnection(TFDConnection* connection);

  // Setting the text closes the query; with ParamCreate on it builds the parameter list
  // (raising for a name of 256 or more characters), with ParamCreate off it empties it and
  // the text goes to the server unchanged.
  TFDSQLStrings SQL;
  struct {
    bool ParamCreate = true;
    // The text is a script the user runs as typed (the SQL window, the script runner, the DDL
    // execution window): without parameters it goes through the simple query protocol and may
    // hold several statements. Off, the text is one statement sent through the extended
    // protocol, which refuses a second one.
    bool UserScript = false;
    // The query reads the catalogs for the program itself (the tree, the lists, the facts of an
    // object): such a read that hears nothing from the server is cancelled after the connection's
    // CatalogReadMilliseconds, and the user told. Statements of other kinds are not bounded.
    bool CatalogRead = false;
    // The text is the user's own work that the program runs for him (a routine the user calls):
    // without automatic commit it begins the user's transaction as a text of the user's does
    // (TFDConnection::Request::work).
    bool UsersWork = false;
    // Settings (name, value) a query read on demand runs under for its own time only
    // (TFDConnection::Request::settings); a query that reads all its rows at once takes none.
    std::vector<std::pair<QByteArray, QByteArray>> Settings;
  } ResourceOptions;
  struct {
    bool ReadOnly = false;  // never editable, and no catalog look-up for it
  } UpdateOptions;

  TFDParams& Params() { return params_; }
  TFDParam& ParamByName(const QString& name) { return params_.ParamByName(name); }
  TFDParam* FindParam(const QString& name) { return params_.FindParam(name); }

  void Prepare();
  void Unprepare();
  bool Prepared() const { return prepared_; }
  TFDPhysCommandKind CommandKind();

  using TDataSet::Open;
  void Open(const QString& sql);
  // Runs the statement without keeping rows. RowsAffected is the server's row count.
  void ExecSQL();
  int ExecSQL(const QString& sql);
  int RowsAffected() const { return rowsAffected_; }
  // Cancels the statement running on the query's connection (from any thread).
  void AbortJob();

  // How the reading of the open result stands: Reading while rows remain (its statement is open
  // on the server), Complete once all were read (always so for a result read whole), Failed,
  // Cut or Cancelled when it was left before its end (see fd::StreamEnd).
  fd::StreamEnd ReadState() const;
  // The server's error of a result whose statement failed on its own after it was left
  // (ReadState Failed), empty otherwise.
  QString ReadError() const { return readError_; }
  // The rows of the result that were read (inserted records not counted).
  int RowsRead() const { return rowsRead_; }
  // The rows read so far, also while a worker thread reads further ones (for their progress).
  int RowsArrived() const;
  // Leaves the result where it is: its statement is cancelled (when it has not completed) and no
  // further rows are read.
  void StopReading();

  bool CanModify() const override;
  void EnsureUpdateInfo() const override;
  void ConnectionDestroyed(TFDConnection* connection) override;

  // Records this query changed wait in the user's transaction, and that transaction has been
  // rolled back since (all of it, or to a savepoint): its rows no longer show what the server
  // holds until the query opens again. OnRolledBack is called when that happens, on the thread
  // that ran the rollback.
  bool ShowsRolledBack() const { return rolledBack_; }
  std::function<void()> OnRolledBack;
  void TransactionRolledBack(quint64 Transaction) override;

 protected:
  void OpenCursor() override;
  void CloseCursor() override;
  bool FetchRows(int maxRows, fd::RowStore& into) override;
  fd::OwnedRow ApplyChange(const Change& change) override;
  QString ReadOnlyReason() const override;
  // A failed reading leaves the query usable unless it cost the connection.
  bool ContinuesAfterReadFailure() const override;

 private:
  struct UpdateInfo {
    bool done = false;
    bool updatable = false;
    QString reason;
    QString table;                     // "schema"."table"
    std::vector<int> keyFields;        // field indexes of the key
    QStringList keyColumns;            // their quoted column names
    std::vector<QString> columns;      // per field: quoted column name, empty when not writable
    std::vector<int> returningFields;  // fields read back by RETURNING, in order
    QString returning;                 // " RETURNING ..." or empty
  };

  TFDConnection& CheckConnection() const;
  void SQLChanged();
  TFDConnection::Request MakeRequest(TFDConnection& conn);
  fd::PgResultPtr Run();
  bool Streamable() const;
  void OpenStreamed(TFDConnection& conn);
  void EndStream() noexcept;
  void TakeStreamEnd();
  std::vector<TFieldDef> Describe(const PGresult* res) const;
  void FailUpdateInfo(const QString& reason, bool final) const;
  std::optional<QByteArray> ToConnection(const std::optional<QByteArray>& raw) const;
  std::optional<QByteArray> FromConnection(const char* data, int length, bool null) const;

  QPointer<TFDConnection> connection_;
  TFDParams params_;
  std::optional<fd::ScannedSql> scanned_;
  bool prepared_ = false;
  TFDPhysCommandKind kind_ = skUnknown;
  int rowsAffected_ = 0;
  std::shared_ptr<fd::Stream> stream_;
  // The stream of the open result for its progress: kept on this thread until the result closes,
  // while stream_ goes on the thread that reads the last row.
  std::shared_ptr<const fd::Stream> progress_;
  fd::StreamEnd readEnd_ = fd::StreamEnd::Complete;
  QString readError_;
  int rowsRead_ = 0;
  bool describing_ = false;  // the update facts are read while the query opens
  // The user's transaction (TFDConnection::TransactionSerial) that holds changes of this query's
  // records (0: none), and whether it has been rolled back since.
  quint64 changedIn_ = 0;
  std::atomic<bool> rolledBack_{false};
  mutable UpdateInfo update_;
};
