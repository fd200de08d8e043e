/*
 * Prepares the owner window's main connection for read-only catalog queries, and writes oid lists
 * as array text: 10 and 20 give "{10,20}", none gives "{}".
 */
#include "editors/objects/catalogread.h"

#include "platform/db/fdconnection.h"
#include "workspace/fobject.h"

#include <QStringList>

TCatalogRead::TCatalogRead(TfrmObject* Owner) : empty_(Owner->dbsMain) {
  query_.SetConnection(Owner->dbsMain);
  query_.UpdateOptions.ReadOnly = true;
}

QString OidArrayLiteral(const QList<quint32>& Oids) {
  QStringList oids;
  oids.reserve(Oids.size());
  for (quint32 oid : Oids) oids << QString::number(oid);
  return u'{' + oids.join(u',') + u'}';
}
