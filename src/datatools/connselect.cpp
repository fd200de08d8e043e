/*
 * Copies the main window's connection list into a selector and reads the chosen connection window
 * back from it. Since an entry holds its window as data, a refresh can take the window shown,
 * rebuild the list and find it again.
 */
#include "datatools/connselect.h"

#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <QComboBox>
#include <QPointer>
#include <QSignalBlocker>

namespace datatools {

void CopyConnectionList(QComboBox* Selector, TfrmObject* Connection) {
  const QSignalBlocker blocker(Selector);
  Selector->clear();
  if (!frmMain) return;
  const QComboBox* list = frmMain->cmbDBName;
  int selected = -1;
  for (int i = 0; i < list->count(); ++i) {
    TfrmObject* form = frmMain->DBFormAt(i);
    Selector->addItem(list->itemText(i), TfrmMain::DBFormData(form));
    // A form that is gone must not match a null Connection, hence the first test.
    if (form && form == Connection) selected = i;
  }
  Selector->setCurrentIndex(selected);
}

TfrmObject* SelectedConnection(const QComboBox* Selector) {
  const int index = Selector->currentIndex();
  if (index < 0) return nullptr;
  return Selector->itemData(index).value<QPointer<TfrmObject>>().data();
}

bool RefreshConnectionList(QComboBox* Selector) {
  // Read before the copy, which clears the entries that hold the window.
  TfrmObject* shown = SelectedConnection(Selector);
  CopyConnectionList(Selector, shown);
  return shown && Selector->currentIndex() >= 0;
}

QString ConnectionCaption(const QString& Title, const TfrmObject* Connection) {
  return Title + QStringLiteral(" - ") + Connection->ConnectionText();
}

}  // namespace datatools
