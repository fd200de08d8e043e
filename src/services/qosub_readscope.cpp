#include "services/qosub_readscope.h"

#include "platform/db/fdquery.h"

namespace services {

TCatalogReadScope::TCatalogReadScope(TFDConnection* Connection, int ServerVersion) {
  if (!Connection || ServerVersion < 90600) return;
  query_ = std::make_unique<TFDQuery>();
  query_->SetConnection(Connection);
  // Part of the catalog read it frames: bounded as that read is.
  query_->ResourceOptions.CatalogRead = true;
  // The settings are read before they are set: the subquery is scanned before the outer list.
  // JIT came with PostgreSQL 11.
  const QString jit = ServerVersion >= 110000 ? QStringLiteral("pg_catalog.current_setting('jit')")
                                              : QStringLiteral("CAST('off' AS text)");
  query_->SQL.SetText(
      QStringLiteral(
          "SELECT S.jit, S.workers, CASE WHEN S.jit <> 'off' THEN pg_catalog.set_config('jit', "
          "'off', false) END, CASE WHEN S.workers <> '0' THEN pg_catalog.set_config("
          "'max_parallel_workers_per_gather', '0', false) END FROM (SELECT %1 AS jit, "
          "pg_catalog.current_setting('max_parallel_workers_per_gather') AS workers OFFSET 0) S")
          .arg(jit));
  query_->Open();
  const QString oldJit = query_->Fields()[0]->AsString();
  const QString oldWorkers = query_->Fields()[1]->AsString();
  query_->Close();
  if (oldJit != QLatin1String("off")) jit_ = oldJit;
  if (oldWorkers != QLatin1String("0")) workers_ = oldWorkers;
}

TCatalogReadScope::~TCatalogReadScope() {
  if (jit_.isEmpty() && workers_.isEmpty()) return;
  try {
    // A setting left as it was is set to what it is.
    query_->SQL.SetText(QStringLiteral(
        "SELECT CASE WHEN :JIT <> '' THEN pg_catalog.set_config('jit', :JIT, false) END, CASE "
        "WHEN :WORKERS <> '' THEN pg_catalog.set_config('max_parallel_workers_per_gather', "
        ":WORKERS, false) END"));
    query_->ParamByName(QStringLiteral("JIT")).SetAsString(jit_);
    query_->ParamByName(QStringLiteral("WORKERS")).SetAsString(workers_);
    query_->Open();
    query_->Close();
  } catch (...) {
    // A connection that cannot take the statement has lost its session as well.
  }
}

std::vector<std::pair<QByteArray, QByteArray>> CatalogReadSettings(int ServerVersion) {
  std::vector<std::pair<QByteArray, QByteArray>> settings;
  if (ServerVersion < 90600) return settings;
  // JIT came with PostgreSQL 11.
  if (ServerVersion >= 110000) settings.emplace_back("jit", "off");
  settings.emplace_back("max_parallel_workers_per_gather", "0");
  return settings;
}

namespace {

// The oid of the catalog Catalog of pg_catalog, read by its qualified name.
QString CatalogOid(const char* Catalog) {
  return QStringLiteral("CAST('pg_catalog.%1' AS pg_catalog.regclass)::pg_catalog.oid")
      .arg(QLatin1String(Catalog));
}

}  // namespace

QString CommentJoin(const QString& Alias, const QString& ObjectOid, const char* Catalog,
                    const QString& SubId) {
  return QStringLiteral(
             " LEFT JOIN pg_catalog.pg_description %1 ON %1.objoid = %2 AND %1.classoid = %3 AND "
             "%1.objsubid = %4 ")
      .arg(Alias, ObjectOid, CatalogOid(Catalog), SubId);
}

QString CommentOf(const QString& ObjectOid, const char* Catalog, const QString& SubId) {
  return QStringLiteral(
             "(SELECT Com.description FROM pg_catalog.pg_description Com WHERE Com.objoid = %1 "
             "AND Com.classoid = %2 AND Com.objsubid = %3)")
      .arg(ObjectOid, CatalogOid(Catalog), SubId);
}

QString SharedCommentOf(const QString& ObjectOid, const char* Catalog) {
  return QStringLiteral(
             "(SELECT Com.description FROM pg_catalog.pg_shdescription Com WHERE Com.objoid = %1 "
             "AND Com.classoid = %2)")
      .arg(ObjectOid, CatalogOid(Catalog));
}

}  // namespace services
