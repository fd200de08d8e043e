#include "app/startup.h"

#include "admin/entrypoints.h"
#include "datatools/entrypoints.h"
#include "editors/objects/entrypoints.h"
#include "editors/tables/entrypoints.h"
#include "sqltools/entrypoints.h"

void RegisterEntryPoints() {
  // The windows above the workspace library reach it only through these entry points.
  RegisterTableEditors();
  RegisterSqlTools();
  RegisterObjectEditors();
  RegisterDataTools();
  RegisterAdminTools();
}
