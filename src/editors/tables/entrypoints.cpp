/*
 * Connects the windows of this folder to the shared Neighbours registry, so code elsewhere can
 * open them or ask for their scripts through its slots. A Create slot holds a captureless lambda
 * that forwards its arguments and hands the window back as TqoForm*, while script and Excel slots
 * take function addresses directly. Nothing is opened or read while the slots are being filled,
 * and the order of the assignments does not matter.
 */
#include "entrypoints.h"

#include "editors/tables/fconst.h"
#include "editors/tables/findex.h"
#include "editors/tables/fmview.h"
#include "editors/tables/fpolicy.h"
#include "editors/tables/frule.h"
#include "editors/tables/ftable.h"
#include "editors/tables/ftable_script.h"
#include "editors/tables/ftrigger.h"
#include "editors/tables/fview.h"
#include "editors/tables/scriptfacts.h"
#include "workspace/fobject.h"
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
    // There is no open mode to pass on: TfrmConst::Create treats an empty Name as a new constraint
    // and a filled one as an existing constraint to load.
    return TfrmConst::Create(Owner, Schema, Name, TableName);
  };
  Neighbours.frmConst.GetScript = &TfrmConst::GetScript;
  Neighbours.frmTrigger.Create = [](TfrmObject* Owner, const QString& Schema, const QString& Name,
                                    TOpenMode Mode, const QString& TableName) -> TqoForm* {
    return TfrmTrigger::Create(Owner, Schema, Name, Mode, TableName);
  };
  Neighbours.frmTrigger.GetScript = &TfrmTrigger::GetScript;

  // Tables and policies.
  Neighbours.frmTable.Create = [](TfrmObject* Owner, const QString& Schema, const QString& Name,
                                  TOpenMode Mode, int DefTopRecord) -> TqoForm* {
    return TfrmTable::Create(Owner, Schema, Name, Mode, DefTopRecord);
  };
  Neighbours.frmTable.GetScript = &TfrmTable::GetScript;
  // Unlike the slots around it, this one takes a free function, which stands beside the
  // single-object GetScript of the same window.
  Neighbours.frmTable.GetScripts = &TableScriptBatch;
  Neighbours.frmTable.GetExcelFile = &TfrmTable::GetExcelFile;
  Neighbours.frmTable.GetExcelSheet = &TfrmTable::GetExcelSheet;
  Neighbours.frmPolicy.GetScript = &TfrmPolicy::GetScript;
  // The caller owns the returned preparation. TfrmConst::GetScript, for one, looks for such a
  // store through TScriptFacts::Of and reads the catalog itself when there is none, so a script
  // can still be written without this step.
  Neighbours.PrepareScripts =
      [](TfrmObject* Owner, const std::vector<TObjectRow>& Rows,
         const TScriptOption& Options) -> std::unique_ptr<TScriptPreparation> {
    return std::make_unique<TScriptFacts>(Owner, Rows, Options);
  };

  // Views.
  Neighbours.frmView.Create = [](TfrmObject* Owner, const QString& Schema, const QString& Name,
                                 TOpenMode Mode, int DefTopRecord) -> TqoForm* {
    // Views and materialized views take the same arguments as tables, with DefTopRecord passed
    // through untouched.
    return TfrmView::Create(Owner, Schema, Name, Mode, DefTopRecord);
  };
  Neighbours.frmView.GetScript = &TfrmView::GetScript;
  Neighbours.frmView.GetExcelFile = &TfrmView::GetExcelFile;
  Neighbours.frmView.GetExcelSheet = &TfrmView::GetExcelSheet;
  Neighbours.frmMView.Create = [](TfrmObject* Owner, const QString& Schema, const QString& Name,
                                  TOpenMode Mode, int DefTopRecord) -> TqoForm* {
    return TfrmMView::Create(Owner, Schema, Name, Mode, DefTopRecord);
  };
  Neighbours.frmMView.GetScript = &TfrmMView::GetScript;
  Neighbours.frmMView.GetExcelFile = &TfrmMView::GetExcelFile;
}
