#pragma once

// What the frames share: the way to their editor and its connection, pictures of the main image
// list, and a scope that suspends the painting of a control.

#include "platform/db/fdquery.h"
#include "platform/ui/icons.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QIcon>
#include <QWidget>

namespace frames {

// The editor a frame works for: its owner, when that is an object window.
inline TqoForm* OwnerEditor(QObject* Owner) {
  return qobject_cast<TqoForm*>(Owner);
}

// The connection window of that editor; none without one.
inline TfrmObject* OwnerConnection(QObject* Owner) {
  TqoForm* form = OwnerEditor(Owner);
  return form ? form->OwnerForm() : nullptr;
}

// The editor binds the frame's queries when it gets its connection; a frame made after that
// binds a query of its own to the same connection before using it.
inline void BindQuery(TFDQuery* Query, TfrmObject* Connection) {
  if (Connection && !Query->Connection()) Query->SetConnection(Connection->dbsMain);
}

// Picture Index of the main image list; a null icon without a main window.
inline QIcon MainIcon(int Index) {
  return frmMain && frmMain->imgMain ? frmMain->imgMain->Icon(Index) : QIcon();
}

inline const TImageList* MainImages() {
  return frmMain ? frmMain->imgMain : nullptr;
}

// Suspends the painting of a control for its lifetime, however the scope ends.
class TUpdateScope {
 public:
  explicit TUpdateScope(QWidget* Control) : control_(Control) {
    control_->setUpdatesEnabled(false);
  }
  ~TUpdateScope() { control_->setUpdatesEnabled(true); }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;

 private:
  QWidget* control_;
};

}  // namespace frames
