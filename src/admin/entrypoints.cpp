#include "entrypoints.h"

#include "admin/fproject.h"
#include "workspace/neighbours.h"

void RegisterAdminTools() {
  Neighbours.frmProject.ShowWindow = &TfrmProject::ShowWindow;
}
