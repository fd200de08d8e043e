/*
 * Fills entries of the Neighbours table with the static functions that open the administration
 * windows. Code elsewhere can then open a window through the table without including its header.
 * Entries named Create and those named ShowWindow are both plain function addresses, so
 * registering builds no window; it has to run before one of these entries is called.
 */
#include "entrypoints.h"

#include "admin/fanalyze.h"
#include "admin/fdb.h"
#include "admin/feoption.h"
#include "admin/ffield.h"
#include "admin/flock.h"
#include "admin/foption.h"
#include "admin/fproject.h"
#include "admin/fsession.h"
#include "admin/fsupport.h"
#include "admin/fusrcmd.h"
#include "admin/fxlssetup.h"
#include "workspace/neighbours.h"

void RegisterAdminTools() {
  Neighbours.frmProject.ShowWindow = &TfrmProject::ShowWindow;
  // Sessions, locks and server information; the column browser, ANALYZE, support information.
  Neighbours.frmSession.Create = &TfrmSession::Create;
  Neighbours.frmLock.Create = &TfrmLock::Create;
  Neighbours.frmDB.Create = &TfrmDB::Create;
  Neighbours.frmField.ShowWindow = &TfrmField::ShowWindow;
  Neighbours.frmAnalyze.ShowWindow = &TfrmAnalyze::ShowWindow;
  Neighbours.frmSupport.ShowWindow = &TfrmSupport::ShowWindow;

  // Settings dialogs and the editors of the definition files.
  Neighbours.frmOption.ShowWindow = &TfrmOption::ShowWindow;
  Neighbours.frmEditorOption.ShowWindow = &TfrmEditorOption::ShowWindow;
  Neighbours.frmUserCommand.ShowWindow = &TfrmUserCommand::ShowWindow;
  Neighbours.frmXLSSetup.ShowWindow = &TfrmXLSSetup::ShowWindow;
}
