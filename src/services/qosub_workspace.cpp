/*
 * Keeps a list of database objects in the settings store, one numbered sub-key per entry, and
 * answers questions about it. Loading fills the shared WorkSpaceList and saving writes that same
 * list back, so a change made only in memory is lost at the next load unless it is saved first.
 * The two kind tests decide for loading, saving, comparing and titling alike whether an entry is
 * told apart by an oid, by a table name or by neither.
 */
#include "services/qosub_workspace.h"

#include "services/qosub_globals.h"

QList<TqoWorkSpace> WorkSpaceList;

namespace {

const QString kWorkSpaceKey = QStringLiteral("WORKSPACE");

// The full path of one entry's sub-key. SaveWorkSpace passes a list position such as "0",
// LoadWorkSpace whatever sub-key names it finds.
QString EntryKey(const QString& Name) {
  return SettingsKey + QLatin1Char('\\') + kWorkSpaceKey + QLatin1Char('\\') + Name;
}

}  // namespace

bool WorkSpaceKindHasOid(int ObjectType) {
  return ObjectType == ot::Procedure || ObjectType == ot::Function || ObjectType == ot::Aggregate;
}

bool WorkSpaceKindHasTable(int ObjectType) {
  return ObjectType == ot::Trigger || ObjectType == ot::Constraint || ObjectType == ot::Rule;
}

void LoadWorkSpace() {
  QStringList names;
  // The names are copied out and the key closed before the loop, which opens each entry by its
  // full path.
  if (AppRegistry->OpenKey(SettingsKey + QLatin1Char('\\') + kWorkSpaceKey, true)) {
    names = AppRegistry->GetKeyNames();
    AppRegistry->CloseKey();
  }
  // Built apart and assigned at the end, so WorkSpaceList keeps its old entries if a read raises
  // an error midway.
  QList<TqoWorkSpace> list;
  list.reserve(names.size());
  for (const QString& name : names) {
    // A sub-key that cannot be opened holds nothing to show; it is left out.
    if (!AppRegistry->OpenKey(EntryKey(name), false)) continue;
    TqoWorkSpace entry;
    entry.ObjectType = AppRegistry->GetInteger(QStringLiteral("ObjectType"), ot::Table);
    entry.Title = AppRegistry->GetString(QStringLiteral("Title"), QString());
    entry.Schema = AppRegistry->GetString(QStringLiteral("Schema"), QString());
    entry.ObjectName = AppRegistry->GetString(QStringLiteral("ObjectName"), QString());
    entry.Connect = AppRegistry->GetString(QStringLiteral("Connect"), QString());
    if (WorkSpaceKindHasOid(entry.ObjectType))
      entry.oid = AppRegistry->GetInteger(QStringLiteral("oid"), -1);
    else if (WorkSpaceKindHasTable(entry.ObjectType))
      entry.TableName = AppRegistry->GetString(QStringLiteral("TableName"), QString());
    AppRegistry->CloseKey();
    list.append(entry);
  }
  WorkSpaceList = list;
}

void SaveWorkSpace() {
  if (AppRegistry->OpenKey(SettingsKey, true)) {
    // The whole key goes first: a list cut from five entries to three would otherwise leave
    // sub-keys 3 and 4 behind, and the next load would bring them back.
    AppRegistry->DeleteKey(kWorkSpaceKey);
    AppRegistry->CloseKey();
  }
  for (qsizetype i = 0; i < WorkSpaceList.size(); ++i) {
    const TqoWorkSpace& entry = WorkSpaceList[i];
    if (!AppRegistry->OpenKey(EntryKey(QString::number(i)), true))
      throw ERegistryException(QStringLiteral("ワークスペースを保存できません。"));
    AppRegistry->WriteInteger(QStringLiteral("ObjectType"), entry.ObjectType);
    AppRegistry->WriteString(QStringLiteral("Title"), entry.Title);
    AppRegistry->WriteString(QStringLiteral("Schema"), entry.Schema);
    AppRegistry->WriteString(QStringLiteral("ObjectName"), entry.ObjectName);
    AppRegistry->WriteString(QStringLiteral("Connect"), entry.Connect);
    if (WorkSpaceKindHasOid(entry.ObjectType))
      AppRegistry->WriteInteger(QStringLiteral("oid"), entry.oid);
    else if (WorkSpaceKindHasTable(entry.ObjectType))
      AppRegistry->WriteString(QStringLiteral("TableName"), entry.TableName);
    AppRegistry->CloseKey();
  }
}

bool SameWorkSpaceObject(const TqoWorkSpace& A, const TqoWorkSpace& B) {
  // Title takes no part, so two entries with different titles can still name the same object.
  if (A.ObjectType != B.ObjectType || A.ObjectName != B.ObjectName || A.Schema != B.Schema ||
      A.Connect != B.Connect)
    return false;
  if (WorkSpaceKindHasOid(A.ObjectType)) return A.oid == B.oid;
  if (WorkSpaceKindHasTable(A.ObjectType)) return A.TableName == B.TableName;
  return true;
}

int IndexOfWorkSpaceObject(const TqoWorkSpace& Key) {
  for (qsizetype i = 0; i < WorkSpaceList.size(); ++i)
    if (SameWorkSpaceObject(WorkSpaceList[i], Key)) return int(i);
  return -1;
}

QString WorkSpaceTitle(int ObjectType, const QString& ObjectName, const QString& Schema,
                       const QString& Arguments, const QString& TableName) {
  if (WorkSpaceKindHasOid(ObjectType))
    return ObjectName + QLatin1Char('(') + Arguments + QStringLiteral(") (") + Schema +
           QLatin1Char(')');
  if (WorkSpaceKindHasTable(ObjectType))
    return ObjectName + QStringLiteral(" (") + Schema + QLatin1Char('.') + TableName +
           QLatin1Char(')');
  return ObjectName + QStringLiteral(" (") + Schema + QLatin1Char(')');
}
