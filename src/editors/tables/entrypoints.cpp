#include "entrypoints.h"

#include "editors/tables/findex.h"
#include "workspace/neighbours.h"

void RegisterTableEditors() {
  // Each window of this folder sets its slots here as it is built.

  // Indexes, constraints, triggers and rules.
  Neighbours.frmIndex.Create = [](TfrmObject* Owner, const QString& Schema, const QString& Name,
                                  TOpenMode Mode, const QString& TableName) -> TqoForm* {
    return TfrmIndex::Create(Owner, Schema, Name, Mode, TableName);
  };
  Neighbours.frmIndex.GetScript = &TfrmIndex::GetScript;
}
