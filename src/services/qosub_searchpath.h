#pragma once

// A scope in which the server names everything it writes (types, functions, operators, tables in
// definitions and formatted types) with its schema: what a text read there says does not depend
// on the search path of the session that runs it later.

#include <QString>
#include <QStringList>

#include <memory>

class TFDConnection;
class TFDQuery;

namespace services {

// The session's search path empty for the scope and set back afterwards, also after a failure:
// under it the server names everything outside pg_catalog with its schema. The path is read and
// emptied by one statement on Connection and set back by another. The user's transaction, when
// one is open, stays open: the path is a setting of the session, set back before the scope ends.
class TEmptySearchPath {
 public:
  // Path: the path of the scope instead of the empty one (a search_path text, its names
  // quoted), for a text read as a script that pins that path will replay it.
  explicit TEmptySearchPath(TFDConnection* Connection, const QString& Path = QString());
  ~TEmptySearchPath();
  TEmptySearchPath(const TEmptySearchPath&) = delete;
  TEmptySearchPath& operator=(const TEmptySearchPath&) = delete;

 private:
  std::unique_ptr<TFDQuery> query_;
  QString path_;
};

// The schema names of a search_path setting as the server reads them, in order: names split at
// commas, blanks around them dropped, a double-quoted name taken as it stands ("" for a quote),
// any other name in lower case and cut to the server's 63 bytes; "$user" stands for User. An
// empty list for a text the server would refuse. The text is only read: a path is worked out
// without putting it in force.
QStringList SearchPathSchemas(const QString& Setting, const QString& User);

}  // namespace services
using services::SearchPathSchemas;
using services::TEmptySearchPath;
