#include "entrypoints.h"

#include "editors/tables/fconst.h"
#include "editors/tables/findex.h"
#include "editors/tables/frule.h"
#include "editors/tables/ftrigger.h"
#include "workspace/neighbours.h"

void RegisterTableEditors() {
  // Each window of this folder sets its slots here as it is built.

  // Indexes, constraints, triggers and rules.
  Neighbours.frmIndex.Create = [](TfrmObject* Owner, const QString& Schema, const QString& Name,
                                  TOpenMode Mode, const QString& TableName) -> TqoForm* {
    return TfrmIndex::Create(Owner, Schema, Name, Mode, TableName);
  };
  Neighbours.frmIndex.GetScript = &TfrmIndex::GetScript;
  Neighbours.frmRule.Create = [](TfrmObject* Owner, const QString& Schema, const QString& Name,
                                 TOpenMode Mode, const QString& TableName) -> TqoForm* {
    return TfrmRule::Create(Owner, Schema, Name, Mode, TableName);
  };
  Neighbours.frmRule.GetScript = &TfrmRule::GetScript;
  Neighbours.frmConst.Create = [](TfrmObject* Owner, const QString& Schema, const QString& Name,
                                  const QString& TableName) -> TqoForm* {
    return TfrmConst::Create(Owner, Schema, Name, TableName);
  };
  Neighbours.frmConst.GetScript = &TfrmConst::GetScript;
  Neighbours.frmTrigger.Create = [](TfrmObject* Owner, const QString& Schema, const QString& Name,
                                    TOpenMode Mode, const QString& TableName) -> TqoForm* {
    return TfrmTrigger::Create(Owner, Schema, Name, Mode, TableName);
  };
  Neighbours.frmTrigger.GetScript = &TfrmTrigger::GetScript;
}
