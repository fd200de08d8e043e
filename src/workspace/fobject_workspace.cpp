// The connection window's command that puts the selected objects into the user's work space.
#include "controls/qocomctrls.h"
#include "services/qosub_workspace.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

namespace {

// The sub item holding a routine's argument list as the list shows it, or -1. Its place depends
// on the list's layout (short kind list, kind list, all kinds with or without the OID column), so
// it is found by the column's caption.
int ArgumentSubItem(const TqoListView& List) {
  for (int column = 1; column < List.ColumnCount(); ++column)
    if (List.ColumnCaption(column) == QStringLiteral("引数")) return column - 1;
  return -1;
}

}  // namespace

void TfrmObject::actAddWorkSpaceExecute(QObject*) {
  const QList<TqoListItem*> rows = lstObject->SelectedItems();
  if (rows.isEmpty()) return;
  const QString connect = ConnectionText();
  const int arguments = ArgumentSubItem(*lstObject);
  // The settings hold the lasting list (another window or program may have changed it): the new
  // entries go onto what they hold now.
  LoadWorkSpace();
  bool appended = false;
  for (const TqoListItem* item : rows) {
    const TObjectRow row = ObjectRowOf(*item);
    TqoWorkSpace entry;
    entry.ObjectType = row.Kind;
    entry.ObjectName = row.Name;
    entry.Schema = row.Schema;
    entry.Connect = connect;
    entry.oid = row.OID;
    entry.TableName = row.TableName;
    if (IndexOfWorkSpaceObject(entry) >= 0) continue;
    entry.Title =
        WorkSpaceTitle(row.Kind, row.Name, row.Schema,
                       arguments >= 0 ? item->SubItem(arguments) : QString(), row.TableName);
    WorkSpaceList.append(entry);
    appended = true;
  }
  if (!appended) return;
  SaveWorkSpace();
  if (frmMain) frmMain->ShowWorkSpace(nullptr);
}
