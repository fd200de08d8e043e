/*
 * Runs a query's SQL on its connection and gives the rows to the data set, either whole or as a
 * stream read in portions. OpenCursor chooses the way: Run fetches the complete result, while
 * OpenStreamed starts a stream that FetchRows reads on from. Changing the SQL text closes the
 * query and discards its parameters, so values have to be set after the text. When a stream ends,
 * TakeStreamEnd copies its outcome into the query, where ReadState and the row counts find it once
 * the stream is gone.
 */
#include "fdquery.h"

#include "fderrors.h"

#include <algorithm>
#include <cstdlib>

TFDQuery::TFDQuery(QObject* parent) : TDataSet(parent) {
  SQL.OnChange = [this] { SQLChanged(); };
}

// The stream is ended while connection_ is still set and registered, since ending it goes through
// the connection.
TFDQuery::~TFDQuery() {
  SQL.OnChange = nullptr;
  EndStream();
  if (connection_) connection_->UnregisterDataSet(this);
}

void TFDQuery::SetConnection(TFDConnection* connection) {
  if (connection == connection_) return;
  // The old result and stream belong to the old connection, so both are finished before the
  // pointer changes. Setting the same connection again returns above and leaves an open result
  // alone.
  Close();
  EndStream();
  if (connection_) connection_->UnregisterDataSet(this);
  connection_ = connection;
  if (connection_) connection_->RegisterDataSet(this);
  prepared_ = false;
}

void TFDQuery::TransactionRolledBack(quint64 Transaction) {
  // Concerns just an open query whose changes were made in this very transaction; 0 means that no
  // change is noted since the rows were read.
  if (changedIn_ == 0 || changedIn_ != Transaction || !Active()) return;
  rolledBack_ = true;
  if (OnRolledBack) OnRolledBack();
}

void TFDQuery::ConnectionDestroyed(TFDConnection* connection) {
  if (connection != connection_) return;
  // The connection is not asked to end the stream. From here FetchRows reports the end of the rows
  // and CheckConnection raises.
  connection_ = nullptr;
  stream_.reset();
}

TFDConnection& TFDQuery::CheckConnection() const {
  if (!connection_) throw EDatabaseError("クエリに接続が設定されていません。");
  connection_->CheckConnected();
  return *connection_;
}

void TFDQuery::SQLChanged() {
  Close();
  prepared_ = false;
  scanned_.reset();
  // Values set earlier are lost with the parameters, even when the new text uses the same names.
  params_.Clear();
  if (!ResourceOptions.ParamCreate) return;
  scanned_ = fd::ScanParams(SQL.Text());
  for (const QString& name : scanned_->names) params_.Add(name);
}

void TFDQuery::Prepare() {
  const QString text = SQL.Text();
  if (text.trimmed().isEmpty()) throw EDatabaseError("SQL 文が空です。");
  // Reached when ParamCreate was switched on after the text was set. Parameters already in the
  // list keep their values; missing ones are added.
  if (ResourceOptions.ParamCreate && !scanned_) {
    scanned_ = fd::ScanParams(text);
    for (const QString& name : scanned_->names)
      if (!params_.FindParam(name)) params_.Add(name);
  }
  kind_ = fd::ClassifyCommand(text);
  prepared_ = true;
}

void TFDQuery::Unprepare() {
  Close();
  prepared_ = false;
}

TFDPhysCommandKind TFDQuery::CommandKind() {
  if (!prepared_) Prepare();
  return kind_;
}

fd::PgResultPtr TFDQuery::Run() {
  TFDConnection& conn = CheckConnection();
  Prepare();
  fd::PgResultPtr res = conn.Execute(MakeRequest(conn));
  // PQcmdTuples gives an empty string for a command that counts no rows, which atoi turns into 0.
  rowsAffected_ = res ? std::atoi(PQcmdTuples(res.get())) : 0;
  return res;
}

// Needs kind_ from Prepare. The request points into scanned_, so the SQL text must not change
// while the request is in use. Values follow the order of the scanned names, with nullopt standing
// for NULL.
TFDConnection::Request TFDQuery::MakeRequest(TFDConnection& conn) {
  TFDConnection::Request request;
  request.sql = SQL.Text();
  request.kind = kind_;
  request.script = ResourceOptions.UserScript;
  request.catalogRead = ResourceOptions.CatalogRead && kind_ == skSelect;
  request.work = ResourceOptions.UsersWork;
  if (ResourceOptions.ParamCreate && scanned_ && !scanned_->names.isEmpty()) {
    request.scanned = &*scanned_;
    const auto codec = conn.Codec();
    for (const QString& name : scanned_->names) {
      const std::optional<QString> text = params_.ParamByName(name).BindText();
      if (!text) {
        request.values.emplace_back(std::nullopt);
        continue;
      }
      // A text parameter ends at its first NUL byte, so "a", NUL, "b" would otherwise arrive as
      // "a".
      if (text->contains(QChar(0)))
        throw EDatabaseError(
            QString("パラメータ '%1' の値に文字コード 0 (NUL) の文字が含まれているため、"
                    "サーバーに送信できません。")
                .arg(name));
      request.values.emplace_back(codec->Encode(*text));
    }
  }
  return request;
}

void TFDQuery::Open(const QString& sql) {
  Close();
  // Rebuilds the parameters without values, so a statement that has any runs here with NULL for
  // each.
  SQL.SetText(sql);
  Open();
}

// Reads kind_, so Prepare must have run for the current text.
bool TFDQuery::Streamable() const {
  if (FetchOptions.Mode != fmOnDemand || kind_ != skSelect) return false;
  const QString text = SQL.Text();
  return fd::IsSingleStatement(text) && !fd::ControlsTransaction(text);
}

void TFDQuery::OpenStreamed(TFDConnection& conn) {
  TFDConnection::Request request = MakeRequest(conn);
  request.settings = ResourceOptions.Settings;
  // A read-only read of the catalogs is not described first: its columns are of the catalogs'
  // own types, which the layer knows without the server, and they come with its first rows (or
  // its end). A list the program reads for itself is one round trip then, not two.
  const bool describeFirst = !(UpdateOptions.ReadOnly && ResourceOptions.CatalogRead);
  std::vector<TFieldDef> defs;
  if (describeFirst) {
    TFDConnection::Request describe = request;
    describe.describe = true;
    fd::PgResultPtr described = conn.Execute(describe);
    if (described) defs = Describe(described.get());
    conn.ResolveTypeKinds(defs);
    SetRows(nullptr, conn.Codec(), defs);
    if (!UpdateOptions.ReadOnly && !defs.empty()) {
      describing_ = true;
      try {
        // Done before the stream starts, while the connection is not yet reading this result. The
        // flag is reset on failure too, so that it does not outlast this call.
        EnsureUpdateInfo();
      } catch (...) {
        describing_ = false;
        throw;
      }
      describing_ = false;
    }
  }
  stream_ = conn.StartStream(request, this);
  // A second reference, from which RowsArrived can still read the count after stream_ is dropped.
  progress_ = stream_;
  readEnd_ = fd::StreamEnd::Reading;
  fd::RowStore rows(int(defs.size()));
  bool ended = false;
  try {
    // A RowsetSize of 0 or less still asks for one row.
    ended = conn.ReadStream(*stream_, std::max(1, FetchOptions.RowsetSize), rows);
  } catch (...) {
    TakeStreamEnd();
    throw;
  }
  if (!describeFirst) {
    if (stream_->shape) defs = Describe(stream_->shape.get());
    // The connection may still be reading the result: no look-up of another type meanwhile.
    conn.ResolveTypeKinds(defs, false);
    SetRows(nullptr, conn.Codec(), defs);
  }
  // Comes after the shape has been read above, because this drops the stream.
  if (ended) TakeStreamEnd();
  rowsRead_ = rows.Rows();
  SetFetchedRows(std::move(rows), ended);
}

// The stream has ended one way or another: how it ended stays for ReadState.
void TFDQuery::TakeStreamEnd() {
  if (!stream_) return;
  // A stream let go while still marked Reading is recorded as Complete; any other end is kept as
  // it is.
  readEnd_ = stream_->end == fd::StreamEnd::Reading ? fd::StreamEnd::Complete : stream_->end;
  readError_ = stream_->failure;
  rowsRead_ = stream_->rowsRead;
  rowsAffected_ = stream_->rowsAffected;
  stream_.reset();
}

// Returns true when no more rows will come, which includes having no stream. A failed read records
// how the stream ended before the error goes on to the caller.
bool TFDQuery::FetchRows(int maxRows, fd::RowStore& into) {
  if (!stream_ || !connection_) return true;
  bool ended = true;
  try {
    ended = connection_->ReadStream(*stream_, maxRows, into);
  } catch (...) {
    TakeStreamEnd();
    throw;
  }
  // Copied before TakeStreamEnd, which may leave stream_ null.
  rowsRead_ = stream_->rowsRead;
  if (ended) TakeStreamEnd();
  return ended;
}

void TFDQuery::EndStream() noexcept {
  if (!stream_) return;
  if (connection_) connection_->EndStream(*stream_);
  TakeStreamEnd();
}

int TFDQuery::RowsArrived() const {
  // Relaxed order is enough for a bare progress number; it does not promise that the rows counted
  // can already be read.
  return progress_ ? progress_->rowsRead.load(std::memory_order_relaxed) : rowsRead_;
}

bool TFDQuery::ContinuesAfterReadFailure() const {
  return connection_ && connection_->Connected();
}

fd::StreamEnd TFDQuery::ReadState() const {
  if (stream_) return stream_->live ? fd::StreamEnd::Reading : stream_->end;
  return readEnd_;
}

void TFDQuery::StopReading() {
  if (!stream_ || !Active()) return;
  // Ends the reading but keeps stream_, so that FetchAll can still take the rows that had arrived.
  // The EndStream at the end does nothing if that already used up the stream.
  if (connection_) connection_->EndStream(*stream_);
  // The rest of the result is not coming: the data set reads its end, and the rows that had
  // arrived.
  FetchAll();
  EndStream();
}

void TFDQuery::CloseCursor() {
  EndStream();
  progress_.reset();
}

void TFDQuery::OpenCursor() {
  update_ = UpdateInfo();
  // The rows read now are the server's.
  changedIn_ = 0;
  rolledBack_ = false;
  EndStream();
  progress_.reset();
  readEnd_ = fd::StreamEnd::Complete;
  readError_.clear();
  rowsRead_ = 0;
  if (FetchOptions.Mode == fmOnDemand) {
    TFDConnection& conn = CheckConnection();
    // Streamable needs the command kind this sets. A statement that cannot be streamed falls
    // through to Run below.
    Prepare();
    if (Streamable()) {
      OpenStreamed(conn);
      return;
    }
  }
  fd::PgResultPtr res = Run();
  if (!res || PQresultStatus(res.get()) != PGRES_TUPLES_OK) {
    // A statement without a result set (SELECT INTO, a data-modifying WITH without
    // RETURNING) has run; the data set opens without fields.
    SetRows(nullptr, connection_->Codec(), {});
    return;
  }
  // Described before res is moved into SetRows.
  std::vector<TFieldDef> defs = Describe(res.get());
  connection_->ResolveTypeKinds(defs);
  SetRows(std::move(res), connection_->Codec(), defs);
}

void TFDQuery::ExecSQL() {
  Close();
  Run();
}

int TFDQuery::ExecSQL(const QString& sql) {
  Close();
  SQL.SetText(sql);
  ExecSQL();
  return rowsAffected_;
}

void TFDQuery::AbortJob() {
  if (connection_) connection_->AbortJob();
}

std::vector<TFieldDef> TFDQuery::Describe(const PGresult* res) const {
  const auto codec = connection_->Codec();
  const int n = PQnfields(res);
  std::vector<TFieldDef> defs(static_cast<size_t>(n));
  QStringList used;
  for (int i = 0; i < n; ++i) {
    TFieldDef& d = defs[size_t(i)];
    const char* name = PQfname(res, i);
    const QString base = codec->Decode(name, int(qstrlen(name)));
    // Names are compared without regard to case: "id", "ID", "id" become "id", "ID_1", "id_2", as
    // "id_1" already counts as taken by "ID_1".
    d.name = base;
    // A repeated column name gets a number, so every field can be found by its name.
    for (int k = 1; used.contains(d.name, Qt::CaseInsensitive); ++k)
      d.name = base + "_" + QString::number(k);
    used.append(d.name);
    d.typeOid = PQftype(res, i);
    d.typeModifier = PQfmod(res, i);
    d.tableOid = PQftable(res, i);
    d.tableColumn = PQftablecol(res, i);
  }
  return defs;
}
