#include "entrypoints.h"

#include "admin/fanalyze.h"
#include "admin/fcomment.h"
#include "admin/fdb.h"
#include "admin/feoption.h"
#include "admin/ffield.h"
#include "admin/flock.h"
#include "admin/fmatrix.h"
#include "admin/foption.h"
#include "admin/fperform.h"
#include "admin/fproject.h"
#include "admin/fsession.h"
#include "admin/fstorage.h"
#include "admin/fsupport.h"
#include "admin/fusrcmd.h"
#include "admin/fusrlist.h"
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

  // Users, roles and schemas; tablespaces.
  Neighbours.frmUserList.Create = &TfrmUserList::Create;
  Neighbours.frmStorage.Create = &TfrmStorage::Create;

  // The dependency matrix, the comment extraction and the statistics monitor.
  Neighbours.frmMatrix.Create = &TfrmMatrix::Create;
  Neighbours.frmComment.Create = &TfrmComment::Create;
  Neighbours.frmPerform.Create = &TfrmPerform::Create;
}
