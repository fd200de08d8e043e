#pragma once

// The connection selector of the transfer windows (loader, backup, restore). Such a window
// belongs to the main window, not to a connection window: its selector is a copy of the main
// window's connection list (the connection text of each connection window, the window as its
// data), and the entry chosen there is the window's owner connection.
//
// Kept to these four routines so that a selector shared by every such window can take their
// place without touching the windows' logic.

#include <QString>

class QComboBox;
class TfrmObject;

namespace datatools {

// Replaces the entries of Selector by those of the main window's connection list, texts and
// windows, and selects the entry of Connection (none when it is not listed). The entry is found
// by its window, so two connections that show the same text are still told apart. The
// selector's change handler does not run.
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

}  // namespace datatools
