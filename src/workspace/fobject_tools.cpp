// The commands of the connection window that open a tool window of another part of the program
// for this connection, for the selected objects or for the node of the tree's pop-up menu.
#include "controls/qocomctrls.h"
#include "platform/db/fdconnection.h"
#include "workspace/flogon.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"

namespace {

// The selected rows' schemas and names, each trimmed and followed by CR LF, in list order.
void SelectedTables(const TqoListView& list, QString& schemas, QString& tables) {
  for (const TqoListItem* item : list.SelectedItems()) {
    schemas += item->SubItem(0).trimmed() + QStringLiteral("\r\n");
    tables += item->Caption().trimmed() + QStringLiteral("\r\n");
  }
}

// Opens a window of the connection; a window of that kind that is open already has come to
// the front and ended its constructor with the silent abort, which ends the command as quietly.
void Open(const TCreateForConnection& create, TfrmObject* owner) {
  if (create) create(owner);
}

}  // namespace

void TfrmObject::actMatrixExecute(QObject*) {
  if (lstObject->SelCount() > 0) Open(Neighbours.frmMatrix.Create, this);
}

void TfrmObject::actGrantExecute(QObject*) {
  if (lstObject->SelCount() > 0) Open(Neighbours.frmGrant.Create, this);
}

void TfrmObject::actCommentExecute(QObject*) {
  if (lstObject->SelCount() > 0) Open(Neighbours.frmComment.Create, this);
}

void TfrmObject::actAnalyzeExecute(QObject*) {
  const auto& show = Neighbours.frmAnalyze.ShowWindow;
  if (!show || lstObject->SelCount() == 0) return;
  // One table by its name; several as the window finds them selected in the list.
  if (lstObject->SelCount() == 1) {
    const TqoListItem* item = lstObject->Selected();
    show(this, item->SubItem(0), item->Caption());
  } else {
    show(this, QString(), QString());
  }
}

void TfrmObject::actExportExecute(QObject*) {
  const auto& show = Neighbours.frmExp.ShowWindow;
  if (!show || lstObject->SelCount() == 0) return;
  QString schemas;
  QString tables;
  SelectedTables(*lstObject, schemas, tables);
  show(this, 2, schemas, tables);
}

void TfrmObject::actLoadExecute(QObject*) {
  const auto& show = Neighbours.frmLoader.ShowWindow;
  if (!show || lstObject->SelCount() == 0) return;
  QString schemas;
  QString tables;
  SelectedTables(*lstObject, schemas, tables);
  show(this, schemas, tables);
}

void TfrmObject::actDBExportExecute(QObject*) {
  const auto& show = Neighbours.frmExp.ShowWindow;
  // The node the pop-up menu was opened on, while the tree still holds it.
  if (!show || !FRSelected || !lstTree->Nodes().contains(FRSelected)) return;
  if (FRSelected->Level() == 0)
    show(this, 0, QString(), QString());
  else
    show(this, 1, FRSelected->Text(), QString());
}

void TfrmObject::actLogonExecute(QObject*) {
  if (!FRSelected || !lstTree->Nodes().contains(FRSelected)) return;
  const TFDConnectionDefParams& p = dbsMain->Params;
  // A connection string logs on as it did: the server and user it chose only fill in.
  TfrmLogon::ShowWindow(p.Values(QStringLiteral("Server")), p.Values(QStringLiteral("Port")),
                        fd::StripPassword(fd::LogonDatabase(p)).Text, FRSelected->Text(),
                        p.Values(QStringLiteral("User_Name")), QString(), false,
                        fd::TlsSettingsOf(p));
}

void TfrmObject::actUserExecute(QObject*) {
  Open(Neighbours.frmUserList.Create, this);
}

void TfrmObject::actStorageExecute(QObject*) {
  Open(Neighbours.frmStorage.Create, this);
}

void TfrmObject::actSessionExecute(QObject*) {
  Open(Neighbours.frmSession.Create, this);
}

void TfrmObject::actLockExecute(QObject*) {
  Open(Neighbours.frmLock.Create, this);
}

void TfrmObject::actDatabaseExecute(QObject*) {
  Open(Neighbours.frmDB.Create, this);
}

void TfrmObject::actPerformExecute(QObject*) {
  Open(Neighbours.frmPerform.Create, this);
}

void TfrmObject::actDBLinkExecute(QObject*) {
  Open(Neighbours.frmDBLinkList.Create, this);
}
