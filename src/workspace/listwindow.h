#pragma once

// What the list windows of objects outside the connection window's own list share (users,
// roles and schemas; tablespaces; database links): their list's menu and answers, their tabs,
// walking the selected rows with progress and Esc, dropping the selected objects, writing their
// scripts into files as the script output options lay them out, and renaming in place.

#include <QString>

#include <functional>
#include <memory>

class QAction;
class QIODevice;
class QMenu;
class QObject;
class QTabWidget;
class QWidget;
class TFDQuery;
class TfrmObject;
class TqoListItem;
class TqoListView;
namespace workspace {
class TScriptBatch;
}
using workspace::TScriptBatch;

// Fills List with the rows of Query (prepared, not open): the first column is a row's caption,
// the others its sub-items, every row with the image Image; then the list is sorted. The main
// window shows the Esc message, and Esc stops the fill; the rows go in as one update unless the
// option Progress shows each as it comes. However the fill ends (Esc, a failing statement) the
// rows read so far stay, the list's update ends, the query is closed, the default status text
// comes back and Done (the window's enabling rules) runs; an exception travels on.
void FillListFromQuery(TqoListView* List, TFDQuery* Query, int Image,
                       const std::function<void()>& Done);

// The selected rows of List in list order, each handed to Row and then deselected, until Esc
// is pressed. The main window shows the progress; with ScrollIntoView each row is scrolled into
// view first. The hourglass shows meanwhile; cursor and the default status text come back
// however the loop ends. An exception of Row ends the loop at that row (it stays selected) and
// travels on.
void SelectedRowsLoop(TqoListView* List, bool ScrollIntoView,
                      const std::function<void(TqoListItem& Row)>& Row);

// Drops the objects of the selected rows of List, one statement per row (Statement) run on
// Owner's main connection, in list order while Esc is not pressed. A row whose statement
// succeeded leaves the list. A failure ends the action with its error when only one row is
// selected or the option DelErr is off; otherwise the row stays selected and the walk goes on,
// and the rows left selected get further passes while each pass drops some. The closing
// message is the caller's.
void DeleteSelectedRows(TqoListView* List, TfrmObject* Owner,
                        const std::function<QString(const TqoListItem& Row)>& Statement);

namespace workspace {

// What the script output writes for one row.
struct TListScript {
  QString Name;      // the object's name: the file is Name + ".SQL"
  QString TypeName;  // the kind's type name: the sub-folder with the option Dir; may be empty
  std::function<void(QIODevice& Stream)> Script;
  // The object's privileges; none for a kind whose privileges are not written.
  std::function<void(QIODevice& Stream)> Grant;
};

}  // namespace workspace
using workspace::TListScript;

// Writes the scripts of the selected rows of List as the script output options say, through
// SelectedRowsLoop (scrolled into view), then "スクリプトが出力されました。":
//   - OneScript: every script goes to the end of the file ScriptPath (created when missing,
//     never emptied first);
//   - otherwise one file Name + ".SQL" per row in ScriptPath, below TypeName with the option
//     Dir, always written anew;
//   - with the option Grant the privileges follow: in the same file with GrantMode 0 or
//     OneScript, in a new file "GRANT/" + Name + ".SQL" below ScriptPath with GrantMode 1, at
//     the end of "_GRANT.SQL" in the row's folder with GrantMode 2.
// A file that cannot be created or written raises an Exception naming it.
void OutputSelectedScripts(TqoListView* List, const QString& ScriptPath,
                           const std::function<TListScript(const TqoListItem& Row)>& ScriptOf);

namespace workspace {

// The hints of a list window's commands; an empty one gives none.
struct TListHints {
  QString New, Open, Script, Delete, Refresh, Exit;
};

}  // namespace workspace
using workspace::TListHints;
// The hints of the lists of database objects, with New and Open naming the kind.
TListHints ObjectListHints(const QString& New, const QString& Open);

// The commands of a list window, named actNew, actOpen, actScript, actDelete, actRefresh and
// actExit: "新規(&N)" with the main window's image NewImage, "開く(&O)", "スクリプト出力(&S)",
// "削除(&D)", "最新(&R)" and "終了(&X)" with theirs, each with its hint of Hints.
void CreateListCommands(QObject* Parent, int NewImage, const TListHints& Hints, QAction*& New,
                        QAction*& Open, QAction*& Script, QAction*& Delete, QAction*& Refresh,
                        QAction*& Exit);

// The list lstObject of a window's objects on Page, several rows selectable, with the main
// window's small images.
TqoListView* CreateObjectList(QWidget* Page);

// The window's one list moves onto the tab Pages shows.
void MoveListToCurrentTab(QTabWidget* Pages, TqoListView* List);

// The answers of a window's object list: the context menu Menu at the pointer, a double click
// runs Open, a change of the selection runs Changed.
void ConnectObjectList(TqoListView* List, QMenu* Menu, const std::function<void()>& Open,
                       const std::function<void()>& Changed);

// A tab named Name with the caption and the main window's image Image at the end of Pages; its
// page holds the list of the window when the tab is shown.
QWidget* AddListTab(QTabWidget* Pages, const char* Name, const QString& Caption, int Image);

// Asks the script output options for Owner's selected rows of List: false when there is no
// owner, no dialog or no selected row, or when the user cancels; else ScriptPath is where the
// scripts go.
bool AskScriptPath(TfrmObject* Owner, const TqoListView* List, QString& ScriptPath);

// The script of the object Name of Kind as the connection window writes it; taken from Batch
// when it holds the object.
std::function<void(QIODevice& Stream)> ObjectScript(
    TfrmObject* Owner, int Kind, const QString& Name,
    const std::shared_ptr<TScriptBatch>& Batch = nullptr);
// The script batch of the selected rows of List (objects without a schema, named by their
// captions, of the kind their pictures tell), read at once; null when their kind has none.
std::shared_ptr<TScriptBatch> SelectedScripts(TfrmObject* Owner, const TqoListView* List);

// Inside the catch of a rename in place: the caption goes back to Old and the error is shown
// once the caption edit has closed (the editor is still committing its text now).
void RefuseRename(QObject* Context, QString& Caption, const QString& Old);
