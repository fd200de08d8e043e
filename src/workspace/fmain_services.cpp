// What the main window offers every other window: the current connection, finding open windows,
// the message panel, the enabling rules of the connection list and the task bar's pop-up.
#include "controls/qocomctrls.h"
#include "controls/qostsbar.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/taskbar.h"

#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <algorithm>

// Each entry of the connection list carries a QPointer, not a bare pointer: when the window is
// destroyed while its entry remains, the entry reads as null. DBFormAt must unpack exactly this
// type, or it gets an empty value.
QVariant TfrmMain::DBFormData(TfrmObject* form) {
  return QVariant::fromValue(QPointer<TfrmObject>(form));
}

// Null stands both for an index out of range, such as the -1 an empty choice gives, and for an
// entry whose window is gone. Callers have to check it in either case.
TfrmObject* TfrmMain::DBFormAt(int index) const {
  if (index < 0 || index >= cmbDBName->count()) return nullptr;
  return cmbDBName->itemData(index).value<QPointer<TfrmObject>>().data();
}

// A null form, or one that has no entry, leaves index at -1, which clears the choice.
void TfrmMain::SelectDBForm(const TfrmObject* form) {
  int index = -1;
  for (int i = 0; i < cmbDBName->count() && index < 0; ++i)
    if (form && DBFormAt(i) == form) index = i;
  cmbDBName->setCurrentIndex(index);
}

TfrmObject* TfrmMain::CurrentForm() const {
  return DBFormAt(cmbDBName->currentIndex());
}

// Qt lists the topmost window last in stacking order, so a search that stops at its first match
// finds the rearmost one.
QList<QMdiSubWindow*> TfrmMain::WindowsBackFirst() const {
  return mdiMain_->subWindowList(QMdiArea::StackingOrder);
}

// Several windows may have the same connection text. The current connection wins; after it comes
// the rearmost matching window.
TfrmObject* TfrmMain::GetDBForm(const QString& ServerName) const {
  if (TfrmObject* current = CurrentForm())
    if (current->ConnectionText() == ServerName) return current;
  for (QMdiSubWindow* sub : WindowsBackFirst())
    if (auto* form = qobject_cast<TfrmObject*>(sub->widget()))
      if (form->ConnectionText() == ServerName) return form;
  return nullptr;
}

QWidget* TfrmMain::FindWindow(const QMetaObject& AClass, const QString& ACaption, bool ShowWindow) {
  for (QMdiSubWindow* sub : WindowsBackFirst()) {
    QWidget* window = sub->widget();
    // Classes derived from AClass match too; a subwindow without a widget is passed over.
    if (!window || !window->metaObject()->inherits(&AClass)) continue;
    if (window->windowTitle() != ACaption) continue;
    if (ShowWindow) BringWindowToFront(window);
    return window;
  }
  return nullptr;
}

void TfrmMain::BringWindowToFront(QWidget* window) {
  if (!window) return;
  auto* sub = qobject_cast<QMdiSubWindow*>(window);
  // The caller may pass a document, its subwindow or a widget inside either, so the search climbs
  // the parents until it meets a subwindow.
  for (QWidget* w = window; !sub && w; w = w->parentWidget()) sub = qobject_cast<QMdiSubWindow*>(w);
  if (sub && sub->mdiArea() == mdiMain_) {
    // Showing the frame does not show a document that was hidden by itself.
    if (sub->widget()) sub->widget()->show();
    sub->show();
    mdiMain_->setActiveSubWindow(sub);
    sub->raise();
  } else {
    window->show();
    window->raise();
  }
}

TStatusPanel* TfrmMain::MessagePanel() const {
  return stsMain->Panel(2);
}

// The current connection's count is refreshed, but the text shown is the active document's, which
// may belong to another window.
void TfrmMain::SetDefMessage() {
  if (TfrmObject* current = CurrentForm()) RememberMessage(current, ObjectCountText(current));
  ShowWindowMessage(ActiveDocument());
}

void TfrmMain::cmbDBNameChange() {
  // This follows the number of entries, not the choice: with entries but none chosen, these
  // commands are on while the administration commands stay off.
  const bool connected = cmbDBName->count() > 0;
  for (QAction* button :
       {btnNewTable, btnNewIndex, btnNewView, btnNewFunc, btnNewType, btnNewTrigger, btnNewRule,
        btnNewSeq, btnNewConst, btnNewMView, btnNewAgrg, btnNewProc, btnNewPack, btnNewSynonym})
    EnableCommand(button, connected);
  for (QAction* action :
       {actDBCommit, actDBRollback, actDBLogoff, actViewSQL, actViewScript, actViewTemplate,
        actViewComp, actViewField, actViewSQLCatch, actViewSQLCRUD, actToolIndexAdviser})
    EnableCommand(action, connected);
  QAction* const adminActions[] = {actAdminUser,   actAdminStorage,  actAdminSession,
                                   actAdminLock,   actAdminDatabase, actAdminPerform,
                                   actAdminExport, actAdminImport,   actAdminLoad};
  // Switched off before the early return below, so that they stay off without a current
  // connection.
  for (QAction* action : adminActions) EnableCommand(action, false);
  EnableCommand(actAdminDBLink, false);
  EnableCommand(actToolCommandSetup, true);
  UpdateCommandItems();
  UpdateFreeCommands();
  mnuDisplayClick();

  TfrmObject* current = CurrentForm();
  if (!current) return;
  for (QAction* action : adminActions) EnableCommand(action, true);
  EnableCommand(actAdminDBLink, current->g_bPostgresPlus);
  // The type editor needs a server from 8.0 on.
  EnableCommand(btnNewType, connected && current->DBVer >= 80000);
  BringWindowToFront(current);
}

void TfrmMain::popTaskPopup(const QPoint& Pos) {
  // Only a convenience before the menu opens: nothing here may keep the menu from opening.
  try {
    QWidget* under = tolTask->childAt(Pos);
    TTaskButton* button = nullptr;
    // childAt gives the innermost widget, which may lie inside a button, hence the climb up to the
    // bar.
    for (QWidget* w = under; w && w != tolTask && !button; w = w->parentWidget())
      button = qobject_cast<TTaskButton*>(w);
    if (!button) return;
    const QList<TTaskButton*> buttons = tolTask->Buttons();
    // Buttons can share a window; the click goes to the first one in the bar's order, not
    // necessarily the one under the mouse.
    const auto first = std::find_if(buttons.begin(), buttons.end(), [button](TTaskButton* b) {
      return b->Window() == button->Window();
    });
    if (first != buttons.end()) (*first)->click();
  } catch (...) {
  }
}

void TfrmMain::mnuCloseWindowClick() {
  // close() only asks: the window can refuse in its close event.
  if (QMdiSubWindow* sub = mdiMain_->currentSubWindow()) sub->close();
}
