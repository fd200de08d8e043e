#pragma once

// The object tree and the object list of a connection window, written against the few window
// fields they use, so that the window's ShowTree and ShowObject only hand their fields over.

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QComboBox;
class TFDQuery;
class TqoListAppend;
class TqoListView;
class TqoTreeView;

// The registry key of the tree settings of one database ("Disp", "Schema").
QString ObjectTreeKey(const QString& Database);
// The configured schema list of a database: value "Schema" of its tree key, one name per line;
// empty when the key or the value is missing.
QStringList ReadConfiguredSchemas(const QString& Database);
// The login schema as the tree compares it: the MetaDefSchema parameter without its quotes.
QString UnquoteSchemaName(const QString& Name);

namespace workspace {

// What ShowTree reads.
struct TObjectTreeContext {
  TqoTreeView* Tree = nullptr;
  QString Database;     // the connection's "Database" parameter: the root's text
  QString LoginSchema;  // the "MetaDefSchema" parameter as it stands
  int Disp = 0;         // 0 all schemas, 1 the login schema, 2 the configured list
  bool KindsFirst = false;
  int DBVer = 0;
  bool IsEDB = false;
  // The schema names of the tree (the window's GetSchemaInfo in its tree form).
  std::function<void(QStringList& Schemas)> GetSchemaInfo;
};

}  // namespace workspace
using workspace::TObjectTreeContext;

// Rebuilds the whole tree: the database, its schemas and the kinds the options show, in the
// order of the context. The tree's selection signals stay blocked while it is rebuilt, so the
// list does not follow the selection made here. A failing schema read leaves the tree as it was.
void BuildObjectTree(const TObjectTreeContext& Context);

namespace workspace {

// What ShowObject reads and writes.
struct TObjectListContext {
  TqoTreeView* Tree = nullptr;
  TqoListView* List = nullptr;
  QComboBox* Find = nullptr;      // the find box (its items are the find history)
  TFDQuery* Query = nullptr;      // the list query
  TFDQuery* TypeQuery = nullptr;  // the type lookup
  QString Database;
  QString LoginSchema;  // the "MetaDefSchema" parameter as it stands
  int Disp = 0;
  bool KindsFirst = false;
  int DBVer = 0;
  bool IsEDB = false;
  QString* ViewType = nullptr;       // FViewType
  QString* TreeDispState = nullptr;  // g_TreeDispState
  // Detaches and reattaches the list's change handler (selection changes of rows in the making
  // must not run the window's handler).
  std::function<void(bool Attached)> SetChangeHandler;
  // The six values of one sequence on servers before 10 (the window's OpenSQL); may throw.
  std::function<QStringList(const QString& Schema, const QString& Name)> ReadSequence;
};

}  // namespace workspace
using workspace::TObjectListContext;

class TqoListItem;

// A member of an extension is listed like the user's own objects, marked: its row is dimmed and
// its tool tip names the extension, which its row keeps beyond the sub items of every layout.
// Script output and object comparison leave such rows out.
void MarkExtensionMember(TqoListItem& Item, const QString& Extension);
// The extension of a listed object; empty for the user's own.
QString ListedExtension(const TqoListItem& Item);

// Rebuilds the list for the selected tree node: saves the widths of the list being replaced,
// builds the statement, the columns and the rows, sorts them. IsGrep leaves the find box out of
// the name filter and its history untouched. A failing query ends with its error after the rows
// read so far; the list, the cursor and the status text are put in order first. Esc stops the
// loading early, keeping the rows read so far.
void FillObjectList(const TObjectListContext& Context, bool IsGrep);

namespace workspace {

// Puts the rows made so far into the list once its updates are let go, at most every
// kShowEveryMilliseconds; while they are held the rows are kept back (the rows go in at the end,
// at once, or when the list is let go and this is called). Each time rows go into the list it is
// laid out whole, held or not, and a list that paints is painted, a few milliseconds more for
// every few thousand rows, while the next rows wait to be read: a person needs to see the list
// grow a few times a second, not at every rowset. Rows kept back go in when their time has come,
// also while the fill waits for the server.
class TRowShow {
 public:
  static constexpr int kShowEveryMilliseconds = 250;
  // Held: whether the list's updates are held now; read at each call.
  TRowShow(TqoListAppend& Append, const bool& Held);
  TRowShow(const TRowShow&) = delete;
  TRowShow& operator=(const TRowShow&) = delete;
  void operator()();

 private:
  TqoListAppend& append_;
  const bool& held_;
  QElapsedTimer shown_;  // when the rows last went into the list as it paints
  QTimer later_;
};

}  // namespace workspace
using workspace::TRowShow;

// The column widths of the list under GUI\OBJECT: the view type followed by the column index.
void SaveObjectListWidths(const TqoListView* List, const QString& ViewType);
