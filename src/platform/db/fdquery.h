#pragma once

#include "dataset.h"
#include "fdconnection.h"
#include "fdparams.h"
#include "sqlscan.h"

#include <QPointer>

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

  bool CanModify() const override;
  void EnsureUpdateInfo() const override;
  void ConnectionDestroyed(TFDConnection* connection) override;

 protected:
  void OpenCursor() override;
  fd::OwnedRow ApplyChange(const Change& change) override;
  QString ReadOnlyReason() const override;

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
  fd::PgResultPtr Run();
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
  mutable UpdateInfo update_;
};
