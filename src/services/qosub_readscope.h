#pragma once

// The settings under which the program reads the catalogs of thousands of objects at once. Such
// a read may cost more in the planner's estimate than jit_above_cost, and the JIT compilation
// then costs more than the read itself; and a parallel plan hands the rows to worker processes
// whose catalog caches are cold, so that every deparsing function (pg_get_indexdef,
// format_type, ...) they call reads the catalogs anew. The user's own statements keep the
// session's settings.

#include <QString>

#include <memory>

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

// A LEFT JOIN of the comment (pg_description) of the object ObjectOid of the catalog Catalog (and
// of its column SubId, 0 for the object itself), as Alias.description: for statements that read
// the comments of many objects, where obj_description and col_description would run a statement
// of their own for each row.
QString CommentJoin(const QString& Alias, const QString& ObjectOid, const char* Catalog,
                    const QString& SubId = QStringLiteral("0"));
// The same comment as a scalar subquery (for a select list whose rows keep the order the
// plan gives them: a join may change the plan).
QString CommentOf(const QString& ObjectOid, const char* Catalog);

}  // namespace services
using services::CommentJoin;
using services::CommentOf;
using services::TCatalogReadScope;
