#include "entrypoints.h"

#include "admin/fanalyze.h"
#include "admin/fcomment.h"
#include "admin/fdb.h"
#include "admin/ffield.h"
#include "admin/flock.h"
#include "admin/fmatrix.h"
#include "admin/fperform.h"
#include "admin/fproject.h"
#include "admin/fsession.h"
#include "admin/fsupport.h"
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
  // The dependency matrix, the comment extraction and the statistics monitor.
  Neighbours.frmMatrix.Create = &TfrmMatrix::Create;
  Neighbours.frmComment.Create = &TfrmComment::Create;
  Neighbours.frmPerform.Create = &TfrmPerform::Create;
}
