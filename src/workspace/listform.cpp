/*
 * Binds the six list commands to virtual handlers that a concrete window supplies, and sends Enter
 * and Delete on the list to the same handlers. CreateListCommands has to run first, because the
 * refresh handler and ListKeyDown use the actions it creates.
 */
#include "workspace/listform.h"

#include "controls/qocomctrls.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "workspace/listwindow.h"

#include <QAction>

void TqoListForm::actRefreshExecute() {
  Reload(actRefresh);
}

void TqoListForm::CreateListCommands(int NewImage, const TListHints& Hints) {
  ::CreateListCommands(this, NewImage, Hints, actNew, actOpen, actScript, actDelete, actRefresh,
                       actExit);
  // These connections must follow the global CreateListCommands, which is what sets the six
  // pointers.
  connect(actNew, &QAction::triggered, this, Guarded([this](bool) { actNewExecute(); }));
  connect(actOpen, &QAction::triggered, this, Guarded([this](bool) { actOpenExecute(); }));
  connect(actScript, &QAction::triggered, this, Guarded([this](bool) { actScriptExecute(); }));
  connect(actDelete, &QAction::triggered, this, Guarded([this](bool) {
            if (actDelete->isEnabled()) actDeleteExecute();
          }));
  connect(actRefresh, &QAction::triggered, this, Guarded([this](bool) { actRefreshExecute(); }));
  connect(actExit, &QAction::triggered, this, Guarded([this](bool) { Close(); }));
}

void TqoListForm::CreateObjectQuery() {
  // The form is the query's QObject parent, so the query is deleted with it.
  qryObject = new TFDQuery(this);
  qryObject->setObjectName(QStringLiteral("qryObject"));
  qryObject->UpdateOptions.ReadOnly = true;
}

bool TqoListForm::ListKeyDown(const TqoListView* List, int& Key, Qt::KeyboardModifiers Shift) {
  if (focusWidget() != List || Shift != Qt::NoModifier || List->IsEditing()) return false;
  if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
    Key = 0;
    actOpenExecute();
    return true;
  }
  // Delete counts as taken even while the command is disabled: Key becomes 0 and true is returned
  // although nothing is dropped.
  if (Key == Qt::Key_Delete) {
    Key = 0;
    if (actDelete->isEnabled()) actDeleteExecute();
    return true;
  }
  return false;
}
