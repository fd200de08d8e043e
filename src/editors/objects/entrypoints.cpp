#include "entrypoints.h"

#include "editors/objects/fgrant.h"
#include "editors/objects/frole.h"
#include "editors/objects/fschema.h"
#include "editors/objects/ftbs.h"
#include "editors/objects/fuser.h"
#include "workspace/neighbours.h"

void RegisterObjectEditors() {
  // Each window of this folder sets its slots here as it is built.

  // Roles, users, schemas, tablespaces and the object-privilege window.
  Neighbours.frmRole.Create = [](TfrmObject* Owner, const QString& ObjectName, TOpenMode Mode) {
    return static_cast<TqoForm*>(TfrmRole::Create(Owner, ObjectName, Mode));
  };
  Neighbours.frmRole.GetScript = &TfrmRole::GetScript;
  Neighbours.frmUser.Create = [](TfrmObject* Owner, const QString& ObjectName, TOpenMode Mode) {
    return static_cast<TqoForm*>(TfrmUser::Create(Owner, ObjectName, Mode));
  };
  Neighbours.frmUser.GetScript = &TfrmUser::GetScript;
  Neighbours.frmSchema.Create = [](TfrmObject* Owner, const QString& ObjectName, TOpenMode Mode) {
    return static_cast<TqoForm*>(TfrmSchema::Create(Owner, ObjectName, Mode));
  };
  Neighbours.frmSchema.GetScript = &TfrmSchema::GetScript;
  Neighbours.frmTBS.Create = [](TfrmObject* Owner, const QString& ObjectName, TOpenMode Mode) {
    return static_cast<TqoForm*>(TfrmTBS::Create(Owner, ObjectName, Mode));
  };
  Neighbours.frmTBS.GetScript = &TfrmTBS::GetScript;
  Neighbours.frmGrant.Create = [](TfrmObject* Owner) {
    return static_cast<TqoForm*>(TfrmGrant::Create(Owner));
  };
}
