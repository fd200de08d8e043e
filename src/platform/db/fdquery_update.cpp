// Editing of query results: which results can be written, and the statements that write them.
#include "fderrors.h"
#include "fdquery.h"

#include <QMap>

#include <cstdlib>

namespace {

// The catalog facts of the one table behind a result: its columns and its usable keys
// (unique, valid, without predicate or expressions; primary key first, then shorter keys).
const char* const kTableFactsSql =
    "SELECT n.nspname, c.relname, c.relkind, a.attnum, a.attname, a.attnotnull, a.atthasdef,"
    " a.attidentity, a.attgenerated,"
    " (SELECT pg_catalog.string_agg(CASE WHEN i.indisprimary THEN 'p' ELSE 'u' END"
    "   || ':' || i.indnkeyatts::pg_catalog.text || ':' || i.indkey::pg_catalog.text, ';'"
    "   ORDER BY i.indisprimary DESC, i.indnkeyatts, i.indexrelid)"
    "  FROM pg_catalog.pg_index i WHERE i.indrelid = c.oid AND i.indisunique AND i.indisvalid"
    "  AND i.indpred IS NULL AND i.indexprs IS NULL) AS keys"
    " FROM pg_catalog.pg_class c"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0"
    " AND NOT a.attisdropped"
    " WHERE c.oid = :OID::pg_catalog.oid";

struct Column {
  QString name;
  bool notNull = false, hasDefault = false, identityAlways = false, identity = false,
       generated = false;
};

// Types whose text form compares equal exactly when the values are equal, so the value read
// can be used to check that nobody changed the column meanwhile.
bool Comparable(unsigned typeOid) {
  switch (typeOid) {
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 23:
    case 25:
    case 26:
    case 700:
    case 701:
    case 1042:
    case 1043:
    case 1082:
    case 1083:
    case 1114:
    case 1184:
    case 1186:
    case 1266:
    case 1700:
    case 2950:
    case 3802:
    case 650:
    case 869:
    case 829:
      return true;
    default:
      return false;
  }
}

QString Text(const PGresult* r, int row, int col) {
  return QString::fromUtf8(PQgetvalue(r, row, col));
}

}  // namespace

bool TFDQuery::CanModify() const {
  if (!Active() || UpdateOptions.ReadOnly) return false;
  EnsureUpdateInfo();
  return update_.updatable;
}

QString TFDQuery::ReadOnlyReason() const {
  if (!Active()) return "データセットが閉じているため、この操作は実行できません。";
  EnsureUpdateInfo();
  return update_.reason.isEmpty() ? QStringLiteral("この結果セットは更新できません。")
                                  : update_.reason;
}

void TFDQuery::FailUpdateInfo(const QString& reason, bool final) const {
  update_ = UpdateInfo();
  update_.done = final;
  update_.reason = reason;
  for (const auto& f : Fields()) f->SetUpdateFacts(false, false);
}

void TFDQuery::EnsureUpdateInfo() const {
  if (update_.done || (!Active() && !describing_)) return;
  if (UpdateOptions.ReadOnly)
    return FailUpdateInfo("この結果セットは読み取り専用として開かれています。", true);
  unsigned table = 0;
  for (const auto& f : Fields()) {
    if (!f->TableOid()) continue;
    if (table && f->TableOid() != table)
      return FailUpdateInfo("複数の表の列を含む結果セットは更新できません。", true);
    table = f->TableOid();
  }
  if (!table) return FailUpdateInfo("表の列を含まない結果セットは更新できません。", true);
  if (!connection_ || !connection_->Connected())
    return FailUpdateInfo("データベースに接続されていないため、結果セットを更新できません。",
                          false);

  TFDConnection& conn = *connection_;
  // Reading the facts would cut the result being read.
  if (conn.Streaming())
    return FailUpdateInfo("結果の読み込み中は、結果セットの表の情報を読めません。", false);
  if (conn.TransactionFailed())
    return FailUpdateInfo(
        "トランザクションがエラーで中断されているため、結果セットを更新できません。", false);
  const fd::ScannedSql scanned = fd::ScanParams(kTableFactsSql);
  TFDConnection::Request request;
  request.sql = kTableFactsSql;
  request.scanned = &scanned;
  request.kind = skSelect;
  request.values.emplace_back(QByteArray::number(table));
  fd::PgResultPtr res;
  try {
    res = conn.Execute(request);
  } catch (const EDatabaseError& e) {
    // Asked again next time: a failed transaction, for one, can be rolled back.
    return FailUpdateInfo("結果セットの表の情報を読めないため、更新できません。\n" + e.Message(),
                          false);
  }
  const PGresult* r = res.get();
  if (!r || PQntuples(r) == 0)
    return FailUpdateInfo("結果セットの表が見つからないため、更新できません。", true);
  const QString relkind = Text(r, 0, 2);
  if (relkind != "r" && relkind != "p")
    return FailUpdateInfo("表以外（ビューなど）の結果セットは更新できません。", true);

  QMap<int, Column> columns;
  for (int i = 0; i < PQntuples(r); ++i) {
    if (PQgetisnull(r, i, 3)) continue;
    Column c;
    c.name = Text(r, i, 4);
    c.notNull = Text(r, i, 5) == "t";
    c.hasDefault = Text(r, i, 6) == "t";
    c.identity = !Text(r, i, 7).isEmpty();
    c.identityAlways = Text(r, i, 7) == "a";
    c.generated = !Text(r, i, 8).isEmpty();
    columns.insert(Text(r, i, 3).toInt(), c);
  }

  // Each table column is written through its first field only.
  QMap<int, int> fieldOfColumn;
  for (const auto& f : Fields())
    if (f->TableOid() == table && f->TableColumn() > 0 && !fieldOfColumn.contains(f->TableColumn()))
      fieldOfColumn.insert(f->TableColumn(), f->Index());

  std::vector<int> key;
  for (const QString& k : Text(r, 0, 9).split(';', Qt::SkipEmptyParts)) {
    const QStringList parts = k.split(':');
    if (parts.size() != 3) continue;
    const QStringList attnums = parts[2].split(' ', Qt::SkipEmptyParts).mid(0, parts[1].toInt());
    std::vector<int> candidate;
    bool usable = !attnums.isEmpty();
    for (const QString& a : attnums) {
      const int attnum = a.toInt();
      if (!fieldOfColumn.contains(attnum) || (parts[0] == "u" && !columns.value(attnum).notNull)) {
        usable = false;
        break;
      }
      candidate.push_back(fieldOfColumn.value(attnum));
    }
    if (usable) {
      key = candidate;
      break;
    }
  }
  if (key.empty())
    return FailUpdateInfo(
        "主キー、または NOT NULL 列の一意キーのすべての列が結果セットに"
        "含まれていないため、更新できません。",
        true);

  UpdateInfo info;
  info.done = true;
  info.updatable = true;
  info.table = fd::QuoteIdent(Text(r, 0, 0)) + "." + fd::QuoteIdent(Text(r, 0, 1));
  info.keyFields = key;
  for (int f : key)
    info.keyColumns.append(fd::QuoteIdent(columns[Fields()[f]->TableColumn()].name));
  info.columns.resize(size_t(FieldCount()));
  QStringList returning;
  for (const auto& f : Fields()) {
    bool writable = false, required = false;
    if (f->TableOid() == table && columns.contains(f->TableColumn())) {
      const Column& c = columns[f->TableColumn()];
      returning.append(fd::QuoteIdent(c.name));
      info.returningFields.push_back(f->Index());
      writable =
          fieldOfColumn.value(f->TableColumn()) == f->Index() && !c.generated && !c.identityAlways;
      required = c.notNull && !c.hasDefault && !c.identity && !c.generated;
      if (writable) info.columns[size_t(f->Index())] = fd::QuoteIdent(c.name);
    }
    f->SetUpdateFacts(writable, required);
  }
  if (!returning.isEmpty()) info.returning = " RETURNING " + returning.join(", ");
  update_ = std::move(info);
}

std::optional<QByteArray> TFDQuery::ToConnection(const std::optional<QByteArray>& raw) const {
  if (!raw) return std::nullopt;
  const auto conn = connection_->Codec();
  if (conn.get() == &RowCodec() || (conn->IsUtf8() && RowCodec().IsUtf8())) return raw;
  return conn->Encode(RowCodec().Decode(*raw));
}

std::optional<QByteArray> TFDQuery::FromConnection(const char* data, int length, bool null) const {
  if (null) return std::nullopt;
  const auto conn = connection_->Codec();
  if (conn.get() == &RowCodec() || (conn->IsUtf8() && RowCodec().IsUtf8()))
    return QByteArray(data, length);
  return RowCodec().Encode(conn->Decode(data, length));
}

fd::OwnedRow TFDQuery::ApplyChange(const Change& change) {
  EnsureUpdateInfo();
  if (!update_.updatable) throw EDatabaseError(ReadOnlyReason());
  TFDConnection& conn = CheckConnection();

  fd::ScannedSql statement;
  std::vector<std::optional<QByteArray>> values;
  auto bind = [&](const std::optional<QByteArray>& raw) {
    values.push_back(ToConnection(raw));
    statement.names.append("P" + QString::number(values.size()));
    return "$" + QString::number(values.size());
  };
  auto oldValue = [&](int field) -> std::optional<QByteArray> {
    const fd::CellView v = Cell(change.id, field);
    if (v.null) return std::nullopt;
    return QByteArray(v.data, v.length);
  };
  auto keyCondition = [&]() {
    QStringList terms;
    // The key as it was read: a record whose key is being changed is found by its old key.
    for (size_t k = 0; k < update_.keyFields.size(); ++k)
      terms.append(update_.keyColumns[k] + " = " + bind(oldValue(update_.keyFields[k])));
    return terms;
  };

  QString& sql = statement.text;
  if (change.kind == ChangeKind::Insert) {
    QStringList names, markers;
    for (const auto& f : Fields()) {
      const size_t i = size_t(f->Index());
      if (!(*change.changed)[i] || update_.columns[i].isEmpty()) continue;
      names.append(update_.columns[i]);
      markers.append(bind((*change.values)[i]));
    }
    sql = "INSERT INTO " + update_.table +
          (names.isEmpty() ? QString(" DEFAULT VALUES")
                           : " (" + names.join(", ") + ") VALUES (" + markers.join(", ") + ")") +
          update_.returning;
  } else if (change.kind == ChangeKind::Update) {
    QStringList sets;
    std::vector<int> changedFields;
    for (const auto& f : Fields()) {
      const size_t i = size_t(f->Index());
      if (!(*change.changed)[i] || update_.columns[i].isEmpty()) continue;
      sets.append(update_.columns[i] + " = " + bind((*change.values)[i]));
      changedFields.push_back(f->Index());
    }
    if (sets.isEmpty()) return *change.values;
    QStringList where = keyCondition();
    for (int f : changedFields)
      if (Comparable(Fields()[f]->TypeOid()))
        where.append(update_.columns[size_t(f)] + " IS NOT DISTINCT FROM " + bind(oldValue(f)));
    sql = "UPDATE " + update_.table + " SET " + sets.join(", ") + " WHERE " + where.join(" AND ") +
          update_.returning;
  } else {
    sql = "DELETE FROM " + update_.table + " WHERE " + keyCondition().join(" AND ");
  }

  TFDConnection::Request request;
  request.sql = sql;
  request.scanned = &statement;
  request.values = std::move(values);
  request.kind = change.kind == ChangeKind::Insert   ? skInsert
                 : change.kind == ChangeKind::Update ? skUpdate
                                                     : skDelete;

  // A change made while no transaction is open is committed at once when the connection's
  // automatic commit is on; off, it begins the user's transaction, which the user then commits or
  // rolls back. The change itself runs in a level of its own (a short transaction, or a
  // savepoint inside the user's), so that one hitting no row or several is undone and a failure
  // leaves an open transaction usable, and one that began the user's transaction ends it again.
  conn.StartTransaction();
  fd::PgResultPtr res;
  try {
    res = conn.Execute(request);
    const int affected = res ? std::atoi(PQcmdTuples(res.get())) : 0;
    // A record whose values came from a change the user rolled back since is no other user's
    // doing.
    if (affected == 0 && rolledBack_)
      throw EDatabaseError(
          "このレコードへの変更はロールバックされたため、表示している値はサーバーの値と異なり"
          "ます。データを再取得してください。");
    if (affected == 0)
      throw EDatabaseError(
          "対象のレコードが見つかりません。他のユーザーによって変更または削除された可能性が"
          "あります。データを再取得してください。");
    if (affected != 1)
      throw EDatabaseError(
          QString("キーに一致するレコードが %1 件あったため、変更を取り消しました。")
              .arg(affected));
  } catch (...) {
    if (conn.Connected()) {
      try {
        conn.Rollback();
      } catch (const EDatabaseError&) {
        // The first error is the one worth reporting.
      }
    }
    throw;
  }
  conn.Commit();
  // The change waits in the user's transaction: its rollback takes it back.
  if (conn.InTransaction() && changedIn_ != conn.TransactionSerial()) {
    changedIn_ = conn.TransactionSerial();
    rolledBack_ = false;
  }

  if (change.kind == ChangeKind::Delete) return {};
  fd::OwnedRow row = *change.values;
  const PGresult* r = res.get();
  if (r && PQntuples(r) == 1)
    for (size_t k = 0; k < update_.returningFields.size(); ++k)
      row[size_t(update_.returningFields[k])] = FromConnection(
          PQgetvalue(r, 0, int(k)), PQgetlength(r, 0, int(k)), PQgetisnull(r, 0, int(k)));
  return row;
}
