#pragma once

// The settings under which the program reads the catalogs of thousands of objects at once. Such
// a read may cost more in the planner's estimate than jit_above_cost, and the JIT compilation
// then costs more than the read itself; and a parallel plan hands the rows to worker processes
// whose catalog caches are cold, so that every deparsing function (pg_get_indexdef,
// format_type, ...) they call reads the catalogs anew. The user's own statements keep the
// session's settings.

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class TFDConnection;
class TFDQuery;

namespace services {

// JIT and parallel workers off on Connection for the scope, set back afterwards, also after a
// failure. The settings are read and switched off by one statement and set back by another (none
// when they were off already, none on servers before 9.6, which have neither). The user's
// transaction, when one is open, stays open: the settings are the session's, set back before
// the scope ends.
class TCatalogReadScope {
 public:
  TCatalogReadScope(TFDConnection* Connection, int ServerVersion);
  ~TCatalogReadScope();
  TCatalogReadScope(const TCatalogReadScope&) = delete;
  TCatalogReadScope& operator=(const TCatalogReadScope&) = delete;

 private:
  std::unique_ptr<TFDQuery> query_;
  // The session's settings, to set back; empty when nothing is to be set back.
  QString jit_;
  QString workers_;
};

// The same settings for one catalog read that is a single statement read on demand
// (TFDQuery::ResourceOptions.Settings): they go to the server in the statement's own round trip
// and end with it, so that such a read costs no round trip of its own to set them and none to
// set them back. Empty on servers before 9.6.
std::vector<std::pair<QByteArray, QByteArray>> CatalogReadSettings(int ServerVersion);

// The comments the program reads are read from pg_description and pg_shdescription themselves,
// never through obj_description, col_description or shobj_description: before PostgreSQL 14
// those are SQL functions whose bodies compare an oid with an integer constant by an unqualified
// operator, planned under the caller's search path, so that an exact operator of those types in
// a schema of that path (anyone's, in public) runs as the program's user. Every comparison below
// meets the catalog's own operator of exactly its types (oid = oid, integer = integer or
// smallint), which the server takes before any of another schema. Catalog is a catalog's name
// in pg_catalog (pg_class, pg_proc, ...); SubId a column number, 0 for the object itself.

// A LEFT JOIN of the comment of the object ObjectOid of the catalog Catalog (and of its column
// SubId), as Alias.description: for statements that read the comments of many objects, where a
// scalar subquery would be planned for each row.
QString CommentJoin(const QString& Alias, const QString& ObjectOid, const char* Catalog,
                    const QString& SubId = QStringLiteral("0"));
// The same comment as a scalar subquery (for a select list whose rows keep the order the
// plan gives them: a join may change the plan). NULL where there is none.
QString CommentOf(const QString& ObjectOid, const char* Catalog,
                  const QString& SubId = QStringLiteral("0"));
// The comment of a shared object (a database, role or tablespace: pg_database, pg_authid,
// pg_tablespace) as a scalar subquery; NULL where there is none.
QString SharedCommentOf(const QString& ObjectOid, const char* Catalog);

}  // namespace services
using services::CatalogReadSettings;
using services::CommentJoin;
using services::CommentOf;
using services::SharedCommentOf;
using services::TCatalogReadScope;
