#include "workspace/fobject.h"

#include "controls/qocomctrls.h"
#include "platform/db/fdconnection.h"
#include "services/qosub_caption.h"

TfrmObject::TfrmObject(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmObject"));
  dbsMain = new TFDConnection(this);
  dbsMain->setObjectName(QStringLiteral("dbsMain"));
  lstObject = new TqoListView(this);
  lstObject->setObjectName(QStringLiteral("lstObject"));
}

TfrmObject::~TfrmObject() = default;

QString TfrmObject::ConnectionText() const {
  const TFDConnectionDefParams& p = dbsMain->Params;
  return FormatWindowCaption(
      MakeRecParam(p.Values(QStringLiteral("Server")), p.Values(QStringLiteral("Database")),
                   p.Values(QStringLiteral("MetaDefSchema")), p.Values(QStringLiteral("Port")),
                   p.Values(QStringLiteral("User_Name")), p.Values(QStringLiteral("Password")),
                   QString(), QString(), QString()),
      0, false);
}
