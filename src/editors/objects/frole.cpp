/*
 * Opens the editor window of a group role, or renders the role's script from a form that is never
 * shown. Both entry points prepare the form in the same order: InitForm, object type, queries,
 * server visibility, initial page, then ShowDefine. They share the base editor's fields, and
 * SourceMode tells the two uses apart.
 */
#include "editors/objects/frole.h"

#include "controls/qochklst.h"
#include "controls/qostdctl.h"
#include "platform/db/fdquery.h"
#include "services/qosub_dialogs.h"
#include "workspace/fobject.h"

#include <QTabWidget>

#include <memory>

TfrmRole::TfrmRole(TfrmObject* AOwner)
    : TqoRoleEditor(AOwner, false, QStringLiteral("ROLE"), 40400, QSize(754, 511)) {
  setObjectName(QStringLiteral("frmRole"));
  qryLoginUser = NewQuery("qryLoginUser");
}

TfrmRole* TfrmRole::Create(TfrmObject* AOwner, const QString& ObjectName, TOpenMode OpenMode) {
  AbortIfWindowOpen<TfrmRole>(ObjectCaption(AOwner, QStringLiteral("ROLE"), ObjectName));
  // The pointer owns the form until release() at the end, so an abort during loading destroys the
  // half-built window.
  std::unique_ptr<TfrmRole> form(new TfrmRole(AOwner));
  form->InitForm();
  form->CreateTaskButton();
  form->SetObjType(ot::Role);
  form->txtName->setText(ObjectName);
  // The role is never offered as a membership of itself.
  form->InitQueries(ObjectName);
  form->ApplyServerVisibility();
  form->SetInitialPage(OpenMode == omSource ? form->tabSource : form->tabDefine);
  form->SetIsNew(ObjectName.isEmpty());
  form->ShowDefine();
  form->Show();
  return form.release();
}

void TfrmRole::GetScript(TfrmObject* AOwner, const QString& ObjectName, QIODevice& Stream) {
  std::unique_ptr<TfrmRole> form(new TfrmRole(AOwner));
  form->InitForm();
  form->SetObjType(ot::Role);
  // The name comes after the lists: a script offers every group role.
  form->InitQueries(QString());
  form->txtName->setText(ObjectName);
  // Set before ShowDefine so that a failed rights query aborts without a message box.
  form->SourceMode = smText;
  form->ApplyServerVisibility();
  form->SetInitialPage(form->tabDefine);
  form->ShowDefine();
  WriteScript(form->SourceLines(), Stream);
  Abort();
}

void TfrmRole::SetLoginUserRights() {
  // Cleared first, so an aborted read leaves no rights from an earlier call.
  G_SuperUser = false;
  G_CreateRole = false;
  G_Catupdate = false;
  TfrmObject* owner = OwnerForm();
  qryLoginUser->SQL.SetText(LoginUserRightsSQL(owner->DBVer));
  qryLoginUser->ParamByName(QStringLiteral("USERNAME"))
      .SetAsString(owner->dbsMain->Params.Values(QStringLiteral("User_Name")));
  TQueryCloser closer(qryLoginUser);
  qryLoginUser->Open();
  if (qryLoginUser->Eof()) {
    if (SourceMode == smShow)
      ShowMessageBox(QStringLiteral("ログインユーザーの権限を読み込めませんでした。"),
                     MB_ICONERROR);
    Abort();
  }
  // Columns are read by position: create role, superuser, catupdate. Only the exact text "True"
  // grants a right; "true" or "t" would count as no.
  G_CreateRole = qryLoginUser->Fields()[0]->AsString() == QLatin1String("True");
  G_SuperUser = qryLoginUser->Fields()[1]->AsString() == QLatin1String("True");
  G_Catupdate = qryLoginUser->Fields()[2]->AsString() == QLatin1String("True");
  EnableAttributeBoxes();
}
