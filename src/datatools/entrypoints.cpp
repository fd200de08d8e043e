/*
 * Fills the Neighbours table with the functions that open the data tool windows, so that a caller
 * needs the table and not the window classes. Until RegisterDataTools has run, these entries are
 * not set.
 */
#include "entrypoints.h"

#include "datatools/fdatagen.h"
#include "datatools/fexp.h"
#include "datatools/fimp.h"
#include "datatools/floader.h"
#include "datatools/fsoption.h"
#include "workspace/neighbours.h"

void RegisterDataTools() {
  Neighbours.frmExp.ShowWindow = &TfrmExp::ShowWindow;
  Neighbours.frmImp.ShowWindow = &TfrmImp::ShowWindow;
  Neighbours.frmLoader.ShowWindow = &TfrmLoader::ShowWindow;
  // The lambdas pick between two overloads of ShowWindow by their arguments.
  Neighbours.frmScriptOption.ShowWindow = [] { return TfrmScriptOption::ShowWindow(); };
  Neighbours.frmScriptOption.ShowOutputWindow = [](TfrmObject* Owner, QString& ScriptPath,
                                                   QString& NameTable) {
    return TfrmScriptOption::ShowWindow(Owner, ScriptPath, NameTable);
  };
  // Test-data generator.
  Neighbours.frmDataGenerate.ShowWindow = &TfrmDataGenerate::ShowWindow;
}
