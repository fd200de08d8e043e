#include "entrypoints.h"

#include "sqltools/fcomp.h"
#include "sqltools/fexecprc.h"
#include "sqltools/fexecscr.h"
#include "sqltools/findexadviser.h"
#include "sqltools/fsql.h"
#include "sqltools/fsqlcatch.h"
#include "sqltools/fsqlcrud.h"
#include "sqltools/ftmplate.h"
#include "workspace/neighbours.h"

void RegisterSqlTools() {
  // The SQL window, the SQL reference and the script runner.
  Neighbours.frmSQL.Create = &TfrmSQL::Create;
  Neighbours.frmSQL.Execute = &TfrmSQL::ExecuteText;
  Neighbours.frmTemplate.ShowWindow = [](const QString& Word) { TfrmTemplate::ShowWindow(Word); };
  Neighbours.frmExecScript.ShowWindow = [](TfrmObject* Owner) {
    TfrmExecScript::ShowWindow(Owner);
  };

  // Stored-program runner and its debugger.
  Neighbours.frmExecProc.Create = [](TfrmObject* Owner, const QString& Schema,
                                     const QString& ObjectName, int ObjectType, int OID,
                                     bool PLPGSQL) -> TqoForm* {
    return TfrmExecProc::Create(Owner, Schema, ObjectName, ObjectType, OID, PLPGSQL);
  };

  // The object comparison.
  Neighbours.frmComp.Create = &TfrmComp::Create;

  // Recorded statement statistics and the table-access matrix over them.
  Neighbours.frmSQLCatch.Create = &TfrmSQLCatch::Create;
  Neighbours.frmSQLCRUD.Create = &TfrmSQLCRUD::Create;

  // The index adviser.
  Neighbours.frmIndexAdviser.Create = &TfrmIndexAdviser::Create;
}
