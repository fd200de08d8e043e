/*
 * Fills a list of database objects from a query and runs actions over its selected rows. The row
 * loops ask for Escape before each row and show the progress in frmMain; a finished row is
 * deselected or deleted, so what is still selected afterwards is what was not done. For script
 * output, ObjectScript makes writers that can draw on the batch SelectedScripts gathers
 * beforehand, and OutputSelectedScripts decides which file they write to. The remaining functions
 * build the list, its tabs and its commands.
 */
#include "workspace/listwindow.h"

#include "controls/qocomctrls.h"
#include "controls/qolistbatch.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "platform/ui/filewriter.h"
#include "platform/ui/icons.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_options.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fddlwindow.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/fobject_output.h"
#include "workspace/neighbours.h"
#include "workspace/scripthead.h"
#include "workspace/waitcursor.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace {

// The default status text comes back however a loop ends.
struct TDefaultStatus {
  TDefaultStatus() = default;
  // Not copyable, since a copy would reset the status text a second time when its own scope ends.
  TDefaultStatus(const TDefaultStatus&) = delete;
  TDefaultStatus& operator=(const TDefaultStatus&) = delete;
  ~TDefaultStatus() {
    if (frmMain) frmMain->SetDefMessage();
  }
};

// The search begins at after + 1: passing -1 starts with the first row, and passing i - 1 tests
// index i itself. The result is -1 when no selected row follows.
int NextSelected(const TqoListView* list, int after) {
  for (int i = after + 1; i < list->ItemCount(); ++i)
    if (list->Item(i)->Selected()) return i;
  return -1;
}

// A file of the run, its missing folders made first; it begins with the head of a script.
TFileWriter& OpenFile(TFileSet& Files, const QString& Path, bool Anew, bool Keep) {
  const QString folder = QFileInfo(Path).absolutePath();
  if (!QDir().mkpath(folder))
    throw Exception(QStringLiteral("フォルダを作成できません: ") + folder);
  return OpenScriptFile(Files, Path, Anew, Keep);
}

}  // namespace

// Rows are added to what List already holds; nothing is cleared here. Done runs after a failed
// Open as well, and because it is called from a scope guard's destructor it must not throw.
void FillListFromQuery(TqoListView* List, TFDQuery* Query, int Image,
                       const std::function<void()>& Done) {
  if (frmMain) frmMain->SetLoopMessage(0, 0);
  // With the progress option on, every row is repainted as it arrives; otherwise painting waits
  // until the whole list is filled.
  const bool batch = !AppOption.Progress;
  if (batch) List->BeginUpdate();
  // Set up directly after BeginUpdate so that an error in Open or in the reading still reaches the
  // matching EndUpdate. Done comes last, when the query is closed and the status text is back.
  const auto tidy = qScopeGuard([&] {
    if (batch) List->EndUpdate();
    Query->Close();
    if (frmMain) frmMain->SetDefMessage();
    if (Done) Done();
  });
  const TEscapeScope escape;
  Query->Open();
  while (!Query->Eof() && !IsEscapePressed()) {
    TqoListItem* item = List->AddItem(Query->Fields()[0]->AsString());
    item->SetImageIndex(Image);
    QStringList subItems;
    // Field 0 is the caption, so field i becomes sub item i - 1: a query with three columns gives
    // a caption and the sub items 0 and 1.
    for (int i = 1; i < Query->FieldCount(); ++i) subItems << Query->Fields()[i]->AsString();
    item->SetSubItems(subItems);
    if (!batch) List->viewport()->repaint();
    Query->Next();
  }
  // After Escape the rows read so far stay and are sorted; an exception skips the sort.
  List->CustomSort();
}

void SelectedRowsLoop(TqoListView* List, bool ScrollIntoView,
                      const std::function<void(TqoListItem& Row)>& Row) {
  // The rows are collected before the loop, so deselecting them cannot disturb the walk. Row must
  // not delete items of the list, because the collected pointers are still used afterwards.
  const QList<TqoListItem*> rows = List->SelectedItems();
  if (rows.isEmpty()) return;
  const TWaitCursor wait;
  const TDefaultStatus status;
  const TEscapeScope escape;
  // The rows done leave the selection in groups: one by one they would cost the square of
  // their number.
  const TDeselectBatch deselect(List);
  int count = 0;
  for (TqoListItem* item : rows) {
    if (IsEscapePressed()) break;
    if (frmMain) frmMain->SetLoopMessage(++count, int(rows.size()));
    if (ScrollIntoView) item->MakeVisible();
    Row(*item);
    // Reached only when Row returned normally: a row that throws keeps its selection, as do the
    // rows after it.
    item->SetSelected(false);
  }
}

// Walks the selection in passes, because one object may be droppable only after another. Say A
// needs B gone first and both are selected, with the option to go on set. Pass 1 fails on A, drops
// B and leaves 1 of 2 rows, so pass 2 follows and drops A. Should A fail again, it is the single
// row left and its error is thrown.
void DeleteSelectedRows(TqoListView* List, TfrmObject* Owner,
                        const std::function<QString(const TqoListItem& Row)>& Statement) {
  if (List->SelCount() == 0) return;
  const TWaitCursor wait;
  const TDefaultStatus status;
  const TEscapeScope escape;
  for (;;) {
    const int passSize = List->SelCount();
    int counter = 0;
    bool stopped = false;
    for (int i = NextSelected(List, -1); i >= 0;) {
      if (IsEscapePressed()) {
        stopped = true;
        break;
      }
      TqoListItem* item = List->Item(i);
      item->MakeVisible();
      if (frmMain) frmMain->SetLoopMessage(++counter, passSize);
      const QString sql = Statement(*item);
      try {
        Owner->ExecuteSQL(sql);
      } catch (const Exception&) {
        // Alone, or without the option to go on, the error ends the action.
        if (List->SelCount() == 1 || !AppOption.DelErr) throw;
        // The failed row stays selected, which is how the next pass finds it again.
        i = NextSelected(List, i);
        continue;
      }
      List->DeleteItem(i);
      // Deleting row i moves the following rows up by one, so the search has to test index i
      // again. After row 4 is deleted, the former row 5 is found by starting after 3.
      i = NextSelected(List, i - 1);
    }
    // Objects that could not go because of others dropped later in the walk get another pass
    // while passes still drop something.
    const int left = List->SelCount();
    // A pass that dropped nothing ends the loop; without this test, rows that keep failing would
    // be tried forever.
    if (stopped || left == 0 || left == passSize) break;
  }
}

void OutputSelectedScripts(TqoListView* List, const QString& ScriptPath,
                           const std::function<TListScript(const TqoListItem& Row)>& ScriptOf) {
  // Without one script the path is a folder: the files go below it, never beside it.
  QString path = ScriptPath;
  // Without the slash, "out" and "EMP.SQL" would join to "outEMP.SQL". An empty path stays empty,
  // since a slash alone would mean the root folder.
  if (!ScriptOption.OneScript && !path.isEmpty() && !path.endsWith(u'/')) path += u'/';
  // Each row is one step of the run's files: a row that fails leaves none of its text in them,
  // and what the rows before it wrote is put in place all the same.
  TFileSet files;
  std::exception_ptr failure;
  try {
    SelectedRowsLoop(List, true, [&](TqoListItem& row) {
      files.BeginStep();
      try {
        const TListScript script = ScriptOf(row);
        // A name as one part of a path: it may hold characters a file name cannot, and must not
        // climb out of the output folder.
        const QString fileName = ddlwindow::FileNamePart(script.Name) + QStringLiteral(".SQL");
        QString folder = path;
        if (ScriptOption.Dir && !script.TypeName.isEmpty())
          folder += ddlwindow::FileNamePart(script.TypeName) + u'/';
        // The one file of a run is only ever added to; a file per object is always written anew.
        TFileWriter& file = ScriptOption.OneScript
                                ? OpenFile(files, path, false, true)
                                : OpenFile(files, folder + fileName, true, false);
        script.Script(file);
        if (ScriptOption.Grant && script.Grant) {
          // With a file per object, mode 1 starts from path and not from the type's folder:
          // out/TABLE/EMP.SQL gets its grants in out/GRANT/EMP.SQL. Modes other than 0 and 1
          // collect the grants of a folder in one _GRANT.SQL that each row adds to.
          if (ScriptOption.GrantMode == 0 || ScriptOption.OneScript) {
            script.Grant(file);
          } else {
            TFileWriter& grant =
                ScriptOption.GrantMode == 1
                    ? OpenFile(files, path + QStringLiteral("GRANT/") + fileName, true, false)
                    : OpenFile(files, folder + QStringLiteral("_GRANT.SQL"), false, true);
            script.Grant(grant);
          }
        }
      } catch (...) {
        // The step is failed before the error travels on, and the error then ends
        // SelectedRowsLoop, so later rows are not tried.
        files.FailStep();
        throw;
      }
      files.EndStep();
    });
  } catch (...) {
    // The error is held here so that Finish is reached and told of it. Escape ends the loop
    // without an exception and leaves failure null.
    failure = std::current_exception();
  }
  files.Finish(failure);
  ShowMessageBox(QStringLiteral("スクリプトが出力されました。"), MB_OK | MB_ICONINFORMATION);
}

TListHints ObjectListHints(const QString& New, const QString& Open) {
  // The texts are given by position, so their order has to match that of TListHints.
  return {New,
          Open,
          QStringLiteral("選択したオブジェクトのスクリプトを出力します。"),
          QStringLiteral("選択中のオブジェクトを削除します。"),
          QStringLiteral("リストの内容を最新の状態に変更します。"),
          QStringLiteral("画面を閉じます。")};
}

void CreateListCommands(QObject* Parent, int NewImage, const TListHints& Hints, QAction*& New,
                        QAction*& Open, QAction*& Script, QAction*& Delete, QAction*& Refresh,
                        QAction*& Exit) {
  // The actions are only created here; connecting them to handlers is left to the caller.
  New = NewFormAction(Parent, "actNew", QStringLiteral("新規(&N)"), Hints.New, NewImage);
  Open = NewFormAction(Parent, "actOpen", QStringLiteral("開く(&O)"), Hints.Open, 17);
  Script =
      NewFormAction(Parent, "actScript", QStringLiteral("スクリプト出力(&S)"), Hints.Script, 18);
  Delete = NewFormAction(Parent, "actDelete", QStringLiteral("削除(&D)"), Hints.Delete, 41);
  Refresh = NewFormAction(Parent, "actRefresh", QStringLiteral("最新(&R)"), Hints.Refresh, 16);
  Exit = NewFormAction(Parent, "actExit", QStringLiteral("終了(&X)"), Hints.Exit, 42);
}

TqoListView* CreateObjectList(QWidget* Page) {
  auto* list = new TqoListView(Page);
  list->setObjectName(QStringLiteral("lstObject"));
  list->SetMultiSelect(true);
  if (frmMain) list->SetSmallImages(frmMain->imgMain);
  // Page must already have a layout, as the pages made by AddListTab do.
  Page->layout()->addWidget(list);
  return list;
}

// One list serves several tabs by moving to the page in front. Nothing happens when there is no
// page or the list is already on it.
void MoveListToCurrentTab(QTabWidget* Pages, TqoListView* List) {
  QWidget* page = Pages->currentWidget();
  if (!page || List->parentWidget() == page) return;
  List->setParent(page);
  page->layout()->addWidget(List);
  // Qt hides a widget when setParent gives it a new parent, so it has to be shown again.
  List->show();
}

void ConnectObjectList(TqoListView* List, QMenu* Menu, const std::function<void()>& Open,
                       const std::function<void()>& Changed) {
  List->setContextMenuPolicy(Qt::CustomContextMenu);
  // Menu is the context object of these connections, so they end when it is destroyed.
  QObject::connect(
      List, &QWidget::customContextMenuRequested, Menu,
      [List, Menu](const QPoint& pos) { Menu->popup(List->viewport()->mapToGlobal(pos)); });
  QObject::connect(List, &QAbstractItemView::doubleClicked, Menu,
                   Guarded([Open](const QModelIndex&) { Open(); }));
  // This binds to the selection model the list has now; giving the list another model later would
  // leave Changed unconnected.
  QObject::connect(List->selectionModel(), &QItemSelectionModel::selectionChanged, Menu,
                   [Changed](auto&&...) { Changed(); });
}

QWidget* AddListTab(QTabWidget* Pages, const char* Name, const QString& Caption, int Image) {
  auto* page = new QWidget;
  page->setObjectName(QLatin1String(Name));
  auto* box = new QVBoxLayout(page);
  box->setContentsMargins(0, 0, 0, 0);
  const int index = Pages->addTab(page, Caption);
  if (frmMain) Pages->setTabIcon(index, frmMain->imgMain->Icon(Image));
  return page;
}

bool AskScriptPath(TfrmObject* Owner, const TqoListView* List, QString& ScriptPath) {
  // The dialog is a replaceable function; while it is not set, the answer is the same as a
  // cancelled dialog.
  const auto& dialog = Neighbours.frmScriptOption.ShowOutputWindow;
  if (!Owner || !dialog || List->SelCount() == 0) return false;
  QString nameTable;  // the list windows write no name-table file names
  return dialog(Owner, ScriptPath, nameTable);
}

std::function<void(QIODevice& Stream)> ObjectScript(TfrmObject* Owner, int Kind,
                                                    const QString& Name,
                                                    const std::shared_ptr<TScriptBatch>& Batch) {
  // Kind, Name and the shared batch are captured by value and outlast the call, but Owner is a
  // plain pointer and must still exist when the function runs.
  return [Owner, Kind, Name, Batch](QIODevice& stream) {
    TObjectRow object;
    object.Kind = Kind;
    object.Name = Name;
    // The object is scripted singly when there is no batch or Write returns false. Both use the
    // same stream, so a Write that returns false must not have put text into it.
    if (!Batch || !Batch->Write(object, stream)) WriteObjectScript(*Owner, Kind, object, stream);
  };
}

std::shared_ptr<TScriptBatch> SelectedScripts(TfrmObject* Owner, const TqoListView* List) {
  std::vector<TObjectRow> rows;
  for (const TqoListItem* item : List->SelectedItems()) {
    TObjectRow row;
    // The row's image index doubles as its object kind.
    row.Kind = item->ImageIndex();
    row.Name = item->Caption();
    rows.push_back(row);
  }
  if (!Owner || rows.empty()) return nullptr;
  // The first row's kind is passed for the whole batch, so this suits lists whose rows are of one
  // kind.
  return Neighbours.GetScripts(Owner, rows.front().Kind, rows, ScriptOption);
}

void RefuseRename(QObject* Context, QString& Caption, const QString& Old) {
  Caption = Old;
  // Must be called from within a catch block: elsewhere current_exception is null, and rethrowing
  // a null pointer is undefined.
  const std::exception_ptr error = std::current_exception();
  // The zero timer reports the error from the event loop, after the rename handler has returned
  // with the old caption. If Context is destroyed first, the report is dropped.
  QTimer::singleShot(0, Context, [error] { RunGuarded([&] { std::rethrow_exception(error); }); });
}
