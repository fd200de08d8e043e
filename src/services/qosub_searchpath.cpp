#include "services/qosub_searchpath.h"

#include "platform/db/fdquery.h"

namespace services {

TEmptySearchPath::TEmptySearchPath(TFDConnection* Connection)
    : query_(std::make_unique<TFDQuery>()) {
  query_->SetConnection(Connection);
  // The path is read before it is set: the subquery is scanned before the outer list.
  query_->SQL.SetText(
      QStringLiteral("SELECT S.path, pg_catalog.set_config('search_path', '', false) FROM (SELECT "
                     "pg_catalog.current_setting('search_path') AS path OFFSET 0) S"));
  query_->Open();
  path_ = query_->Fields()[0]->AsString();
  query_->Close();
}

TEmptySearchPath::~TEmptySearchPath() {
  try {
    query_->SQL.SetText(
        QStringLiteral("SELECT pg_catalog.set_config('search_path', :PATH, false)"));
    query_->ParamByName(QStringLiteral("PATH")).SetAsString(path_);
    query_->Open();
    query_->Close();
  } catch (...) {
    // A connection that cannot take the statement has lost its session as well.
  }
}

}  // namespace services
