#include "entrypoints.h"

#include "admin/feoption.h"
#include "admin/foption.h"
#include "admin/fproject.h"
#include "admin/fusrcmd.h"
#include "admin/fxlssetup.h"
#include "workspace/neighbours.h"

void RegisterAdminTools() {
  Neighbours.frmProject.ShowWindow = &TfrmProject::ShowWindow;

  // Settings dialogs and the editors of the definition files.
  Neighbours.frmOption.ShowWindow = &TfrmOption::ShowWindow;
  Neighbours.frmEditorOption.ShowWindow = &TfrmEditorOption::ShowWindow;
  Neighbours.frmUserCommand.ShowWindow = &TfrmUserCommand::ShowWindow;
  Neighbours.frmXLSSetup.ShowWindow = &TfrmXLSSetup::ShowWindow;
}
