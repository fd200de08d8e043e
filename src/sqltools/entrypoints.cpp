#include "entrypoints.h"

#include "sqltools/fsql.h"
#include "workspace/neighbours.h"

void RegisterSqlTools() {
  // The SQL window, the SQL reference and the script runner.
  Neighbours.frmSQL.Create = &TfrmSQL::Create;
  Neighbours.frmSQL.Execute = &TfrmSQL::ExecuteText;
}
