#pragma once

// What the catalog readers of the program kinds share: a read-only query on the main connection
// of a connection window that closes however the read ends, read under an empty search path so
// that the types and functions the server names in a definition carry their schemas (a text must
// mean the same in the session that runs it, whatever its path), and the array literal that
// hands a set of oids to one statement.

#include "editors/objects/qoobjeditor.h"
#include "platform/db/fdquery.h"
#include "services/qosub_searchpath.h"

#include <QList>
#include <QString>

class TfrmObject;

namespace objects {

class TCatalogRead {
 public:
  explicit TCatalogRead(TfrmObject* Owner);
  TCatalogRead(const TCatalogRead&) = delete;
  TCatalogRead& operator=(const TCatalogRead&) = delete;

  TFDQuery& Query() { return query_; }

 private:
  TEmptySearchPath empty_;  // set back after the query is closed
  TFDQuery query_;
  TQueryCloser close_{&query_};
};

}  // namespace objects
using objects::TCatalogRead;

// "{oid,oid,...}": Oids as the text of an oid[] parameter ("CAST(:OIDS AS oid[])").
QString OidArrayLiteral(const QList<quint32>& Oids);
