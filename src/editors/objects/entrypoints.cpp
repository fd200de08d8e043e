/*
 * Fills the slots of the global Neighbours registry, through which other code can open these
 * editors and write object scripts without including their headers. A kind's Create slot opens its
 * window, GetScript writes the script of one object and, where it is set, GetScripts serves
 * several. Registering only stores functions: no window is created until a slot is called.
 */
#include "entrypoints.h"

#include "editors/objects/faggregate.h"
#include "editors/objects/fdblinklist.h"
#include "editors/objects/fdomain.h"
#include "editors/objects/fgrant.h"
#include "editors/objects/frole.h"
#include "editors/objects/fschema.h"
#include "editors/objects/fseq.h"
#include "editors/objects/fsource.h"
#include "editors/objects/fsynonym.h"
#include "editors/objects/ftbs.h"
#include "editors/objects/fuser.h"
#include "editors/objects/scriptbatches.h"
#include "workspace/neighbours.h"

void RegisterObjectEditors() {
  // Each window of this folder sets its slots here as it is built.

  // Roles, users, schemas, tablespaces and the object-privilege window.
  Neighbours.frmRole.Create = [](TfrmObject* Owner, const QString& ObjectName, TOpenMode Mode) {
    // The cast makes the lambda return TqoForm*; without it the type would be deduced from
    // TfrmRole::Create. The later lambdas state the type after an arrow instead.
    return static_cast<TqoForm*>(TfrmRole::Create(Owner, ObjectName, Mode));
  };
  Neighbours.frmRole.GetScript = &TfrmRole::GetScript;
  // Roles and users share this batch function, so a change to RoleScriptBatch affects both kinds.
  Neighbours.frmRole.GetScripts = &RoleScriptBatch;
  Neighbours.frmUser.Create = [](TfrmObject* Owner, const QString& ObjectName, TOpenMode Mode) {
    return static_cast<TqoForm*>(TfrmUser::Create(Owner, ObjectName, Mode));
  };
  Neighbours.frmUser.GetScript = &TfrmUser::GetScript;
  Neighbours.frmUser.GetScripts = &RoleScriptBatch;
  Neighbours.frmSchema.Create = [](TfrmObject* Owner, const QString& ObjectName, TOpenMode Mode) {
    return static_cast<TqoForm*>(TfrmSchema::Create(Owner, ObjectName, Mode));
  };
  // Schemas and tablespaces set the single-object script here but no batch function.
  Neighbours.frmSchema.GetScript = &TfrmSchema::GetScript;
  Neighbours.frmTBS.Create = [](TfrmObject* Owner, const QString& ObjectName, TOpenMode Mode) {
    return static_cast<TqoForm*>(TfrmTBS::Create(Owner, ObjectName, Mode));
  };
  Neighbours.frmTBS.GetScript = &TfrmTBS::GetScript;
  // The privilege window is not opened for a named object: it takes just the owner, and no script
  // slot is set for it.
  Neighbours.frmGrant.Create = [](TfrmObject* Owner) {
    return static_cast<TqoForm*>(TfrmGrant::Create(Owner));
  };

  // Program sources, aggregates and sequences.
  Neighbours.frmSource.Create = [](TfrmObject* Owner, const QString& Schema, const QString& Name,
                                   int Kind, TOpenMode Mode, int OID) -> TqoForm* {
    return TfrmSource::Create(Owner, Schema, Name, Kind, Mode, OID);
  };
  Neighbours.frmSource.GetScript = &TfrmSource::GetScript;
  Neighbours.frmSource.GetScripts = &SourceScriptBatch;
  // Tells which existing procedure or function a window shows. The cast gives null for a null
  // pointer as well as for another kind of window, and its test must stay first because the later
  // ones dereference the result. A new routine, or a source of any other object type, gives no
  // value rather than a placeholder oid.
  Neighbours.frmSource.RoutineOID = [](const QWidget* Window) -> std::optional<int> {
    const auto* source = qobject_cast<const TfrmSource*>(Window);
    if (!source || source->IsNew() ||
        (source->ObjType() != ot::Procedure && source->ObjType() != ot::Function))
      return std::nullopt;
    return source->L_intOID;
  };
  Neighbours.frmAggregate.Create = [](TfrmObject* Owner, const QString& Schema, const QString& Name,
                                      int Kind, TOpenMode Mode, int OID) -> TqoForm* {
    return TfrmAggregate::Create(Owner, Schema, Name, Kind, Mode, OID);
  };
  Neighbours.frmAggregate.GetScript = &TfrmAggregate::GetScript;
  Neighbours.frmAggregate.GetScripts = &AggregateScriptBatch;
  Neighbours.frmSeq.Create = [](TfrmObject* Owner, const QString& Schema, const QString& Name,
                                TOpenMode Mode) -> TqoForm* {
    return TfrmSeq::Create(Owner, Schema, Name, Mode);
  };
  Neighbours.frmSeq.GetScript = &TfrmSeq::GetScript;
  Neighbours.frmSeq.GetScripts = &SequenceScriptBatch;
  Neighbours.frmDomain.Create = [](TfrmObject* Owner, const QString& Schema, const QString& Name,
                                   TOpenMode Mode) -> TqoForm* {
    return TfrmDomain::Create(Owner, Schema, Name, Mode);
  };
  Neighbours.frmDomain.GetScript = &TfrmDomain::GetScript;
  Neighbours.frmDomain.GetScripts = &DomainScriptBatch;

  // Synonyms and the database-link list, which opens the link editor itself.
  Neighbours.frmSynonym.Create = [](TfrmObject* Owner, const QString& Schema, const QString& Name,
                                    TOpenMode Mode, const QString& TableSchema,
                                    const QString& TableName,
                                    const QString& ObjectType) -> TqoForm* {
    return TfrmSynonym::Create(Owner, Schema, Name, Mode, TableSchema, TableName, ObjectType);
  };
  Neighbours.frmSynonym.GetScript = &TfrmSynonym::GetScript;
  // The list's own Create is stored directly, with no lambda to adapt it.
  Neighbours.frmDBLinkList.Create = &TfrmDBLinkList::Create;
}
