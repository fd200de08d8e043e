#include "entrypoints.h"

#include "datatools/fexp.h"
#include "datatools/fimp.h"
#include "datatools/floader.h"
#include "workspace/neighbours.h"

void RegisterDataTools() {
  Neighbours.frmExp.ShowWindow = &TfrmExp::ShowWindow;
  Neighbours.frmImp.ShowWindow = &TfrmImp::ShowWindow;
  Neighbours.frmLoader.ShowWindow = &TfrmLoader::ShowWindow;
}
