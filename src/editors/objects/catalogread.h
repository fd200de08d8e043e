#pragma once

// What the catalog readers of the program kinds share: a read-only query on the main connection
// of a connection window that closes however the read ends, and the array literal that hands a
// set of oids to one statement.

#include "editors/objects/qoobjeditor.h"
#include "platform/db/fdquery.h"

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
  TFDQuery query_;
  TQueryCloser close_{&query_};
};

}  // namespace objects
using objects::TCatalogRead;

// "{oid,oid,...}": Oids as the text of an oid[] parameter ("CAST(:OIDS AS oid[])").
QString OidArrayLiteral(const QList<quint32>& Oids);
