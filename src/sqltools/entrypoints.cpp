#include "entrypoints.h"

#include "sqltools/fexecprc.h"
#include "workspace/neighbours.h"

void RegisterSqlTools() {
  // Each window of this folder sets its slots here as it is built.

  // Stored-program runner and its debugger.
  Neighbours.frmExecProc.Create = [](TfrmObject* Owner, const QString& Schema,
                                     const QString& ObjectName, int ObjectType, int OID,
                                     bool PLPGSQL) -> TqoForm* {
    return TfrmExecProc::Create(Owner, Schema, ObjectName, ObjectType, OID, PLPGSQL);
  };
}
