#pragma once

// The windows that list objects of one connection and act on the selected rows (users, roles
// and schemas; tablespaces; database links): the six list commands, each bound to its handler,
// the window's menu bar with its object menu, the reading query, and the list's own keys.

// fobject.h completes the owner type the form keeps a guarded pointer to.
#include "workspace/fobject.h"
#include "workspace/selectorwindow.h"

#include <Qt>

class QAction;
class QMenu;
class QMenuBar;
class TFDQuery;
class TqoListView;
namespace workspace {
struct TListHints;
}
using workspace::TListHints;

class TqoListForm : public TqoSelectorForm {
  Q_OBJECT

 public:
  // ---- Handlers ----
  virtual void actNewExecute() = 0;
  virtual void actOpenExecute() = 0;
  virtual void actScriptExecute() = 0;
  virtual void actDeleteExecute() = 0;
  // The list read again (a window may first reset what filters it).
  virtual void actRefreshExecute();

  // ---- Components ----
  QAction* actNew = nullptr;
  QAction* actOpen = nullptr;
  QAction* actScript = nullptr;
  QAction* actDelete = nullptr;
  QAction* actRefresh = nullptr;
  QAction* actExit = nullptr;
  QMenuBar* mnuTool = nullptr;
  QMenu* mnuObject = nullptr;
  TFDQuery* qryObject = nullptr;

 protected:
  using TqoSelectorForm::TqoSelectorForm;

  // The six commands (listwindow.h's CreateListCommands) bound to the handlers; Delete runs only
  // while it is enabled and Exit closes the window.
  void CreateListCommands(int NewImage, const TListHints& Hints);
  // qryObject, the read-only query the list is read with.
  void CreateObjectQuery();
  // Enter and Delete on List while it has the focus, no modifier is held and no caption is being
  // edited: Enter opens the selected objects, Delete drops them when the command is enabled.
  // True (and Key 0) when the key was taken.
  bool ListKeyDown(const TqoListView* List, int& Key, Qt::KeyboardModifiers Shift);
};
