#include "entrypoints.h"

#include "datatools/fdatagen.h"
#include "workspace/neighbours.h"

void RegisterDataTools() {
  // Test-data generator.
  Neighbours.frmDataGenerate.ShowWindow = &TfrmDataGenerate::ShowWindow;
}
