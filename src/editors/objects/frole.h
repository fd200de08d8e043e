#pragma once

// The editor of one group role (a role without the log-in right).

#include "editors/objects/frole_common.h"
#include "services/qosub_objtype.h"

class QIODevice;

class TfrmRole : public TqoRoleEditor {
  Q_OBJECT

 public:
  TFDQuery* qryLoginUser = nullptr;

  // Opens the role ObjectName of the connection window AOwner (a new role for an empty name)
  // on the page of OpenMode. A window of the same caption comes to the front instead, and the
  // call ends with a silent abort; so does a role that cannot be read (no window is left).
  static TfrmRole* Create(TfrmObject* AOwner, const QString& ObjectName, TOpenMode OpenMode);
  // Appends the role's CREATE text to Stream without showing a window; ends with a silent
  // abort, also when the role cannot be read (nothing is written then).
  static void GetScript(TfrmObject* AOwner, const QString& ObjectName, QIODevice& Stream);

 protected:
  explicit TfrmRole(TfrmObject* AOwner);
  void SetLoginUserRights() override;
};
