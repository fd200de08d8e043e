#pragma once

// The connection selector of the list windows that choose their connection themselves (sessions,
// locks, server information, users, storage, ...). Such a window belongs to the main window,
// not to a connection window; its selector is a copy of the main window's connection list
// (cmbDBName: the connection text of each connection window, the window as its data), and the
// entry chosen there is the window's owner connection.

#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QString>

class QComboBox;

// Replaces the entries of Selector by those of the main window's connection list, texts and
// windows, and selects the entry of Connection (none when it is not listed). The entry is found
// by its window, so two connections that show the same text are still told apart.
void CopyConnectionList(QComboBox* Selector, TfrmObject* Connection);

// The connection window of the selected entry; none when no entry is selected or its window is
// gone.
TfrmObject* SelectedConnection(const QComboBox* Selector);

// The answer of a selector window to WM_DBCHANGE: copies the main window's list again and keeps
// the connection shown. False when that connection is no longer listed (or the list is empty):
// the window then closes.
bool RefreshConnectionList(QComboBox* Selector);

// The caption of a selector window for Connection: Title, " - " and the connection text.
QString ConnectionCaption(const QString& Title, const TfrmObject* Connection);

// Opens the selector window T for Connection, captioned ConnectionCaption(Title, Connection):
// none when one with that caption is open already (that one comes to the front, silent abort);
// else it is built (parent: the main window, or Connection without one), gets its task button
// and ImageIndex, its selector is filled, it is shown and then reads the connection chosen. The
// window class has a public constructor from its parent, a public selector cmbDBName and its
// answer cmbDBNameChange.
template <class T>
T* OpenSelectorWindow(TfrmObject* Connection, const QString& Title, int ImageIndex) {
  AbortIfWindowOpen<T>(ConnectionCaption(Title, Connection));
  T* form = new T(frmMain ? static_cast<QWidget*>(frmMain) : Connection);
  form->CreateTaskButton();
  form->SetWindowImage(ImageIndex);
  CopyConnectionList(form->cmbDBName, Connection);
  form->SetOwnerForm(Connection);
  form->Show();
  form->cmbDBNameChange();
  return form;
}
