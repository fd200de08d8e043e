// The table editor's data page: the rows under the condition panel.
#include "controls/qogrid.h"
#include "editors/tables/ftable.h"
#include "editors/tables/qodatapage.h"


// Creates the frame that the other methods here reach through fraDataPage without a null test, so
// it has to run before them.
void TfrmTable::CreateDataPage() {
  fraDataPage = new TqoDataPage(this);
  fraDataPage->setObjectName(QStringLiteral("fraDataPage"));
  PlaceFrame(tabData, fraDataPage);
}

void TfrmTable::SetupDataPage(int DefTopRecord) {
  fraDataPage->Setup(DefTopRecord, SchemaText(), NameText());
}

void TfrmTable::CloseConditionEditor() {
  fraDataPage->CloseConditionEditor();
}

// Sends the grid's current cells as two parallel lists, entry 0 of both from row 1, so edited
// names and types reach the conditions too.
void TfrmTable::RebuildDataConditions() {
  QStringList names, types;
  for (int row = 1; row <= LastDataRow(); ++row) {
    names << grdColumn->Cells(colName, row);
    types << grdColumn->Cells(colType, row);
  }
  fraDataPage->RebuildConditions(names, types);
}

void TfrmTable::ShowData() {
  fraDataPage->OpenData();
}

void TfrmTable::ClearColumnChoice() {
  fraDataPage->FShowFld.clear();
}

void TfrmTable::CloseDataPage() {
  fraDataPage->CloseData();
}
