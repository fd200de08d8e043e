// The actions of the connection window: creating them and their menus, binding their handlers,
// the selection loop they share, and the commands that open windows on the selected objects or
// create new ones.
#include "workspace/fobject.h"

#include "controls/qocomctrls.h"
#include "controls/qolistbatch.h"
#include "platform/db/fdconnection.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_options.h"
#include "workspace/fmain.h"
#include "workspace/fobject_copy.h"
#include "workspace/fobject_rowloop.h"
#include "workspace/neighbours.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QRegularExpression>

namespace {

// One action of the window: its component name, caption and picture in the main image list.
struct TActionDef {
  QAction* TfrmObject::*member;
  const char* name;
  const char* caption;
  int image;  // -1: none
};

constexpr int kNoImage = -1;

// The picture of an action, which for the new-object actions is also the kind they create.
void SetActionImage(QAction* action, int image) {
  if (frmMain) frmMain->SetImageIndex(action, image);
}

// A caption as a window title: without its accelerator ("データを開く(&T)" gives "データを開く").
QString WithoutAccelerator(QString caption) {
  static const QRegularExpression accelerator(QStringLiteral("\\(&[^&]\\)|&(?=[^&]|$)"));
  return caption.remove(accelerator);
}

// Kinds whose editor has a dependency page.
bool HasCrossPage(int kind) {
  switch (kind) {
    case ot::Table:
    case ot::View:
    case ot::MView:
    case ot::Procedure:
    case ot::Function:
    case ot::Package:
    case ot::Type:
    case ot::Domain:
    case ot::Trigger:
    case ot::Sequence:
    case ot::Rule:
    case ot::Aggregate:
      return true;
    default:
      return false;
  }
}

// Kinds a synonym may stand for.
bool SynonymTarget(int kind) {
  switch (kind) {
    case ot::Table:
    case ot::View:
    case ot::Procedure:
    case ot::Function:
    case ot::Type:
    case ot::Sequence:
    case ot::Synonym:
      return true;
    default:
      return false;
  }
}

// Runs the constructor of a window created directly by a row-by-row action. A window of that
// caption that is open already comes to the front and ends the constructor with the silent
// abort: that row is done and the next one follows. Any other failure ends the loop.
template <class F>
void CreateDirect(F&& create) {
  try {
    std::forward<F>(create)();
  } catch (const EAbort&) {
  }
}

}  // namespace

TObjectRow ObjectRowOf(const TqoListItem& Item) {
  TObjectRow row;
  row.Kind = Item.ImageIndex();
  row.Name = Item.Caption();
  row.Schema = Item.SubItem(0);
  row.TypeName = Item.SubItem(1);
  // A partition or a partitioned table or index shows its own type in the list; to every
  // action it is a table or an index.
  if (row.Kind == ot::Table || row.Kind == ot::Index) row.TypeName = ObjectTypeToName(row.Kind);
  switch (row.Kind) {
    case ot::Procedure:
    case ot::Function:
    case ot::Aggregate:
      // An oid is unsigned 32-bit; above the int range it wraps to a negative number, which the
      // server reads back as the same oid.
      row.OID = static_cast<int>(Item.SubItem(8).toUInt());
      break;
    case ot::Trigger:
    case ot::Constraint:
    case ot::Rule:
      row.TableName = Item.SubItem(11);
      break;
    default:
      break;
  }
  return row;
}

// ---- Creation ----

void TfrmObject::CreateActions() {
  actObject = new QObject(this);
  actObject->setObjectName(QStringLiteral("actObject"));
  const TActionDef defs[] = {
      {&TfrmObject::actNew, "actNew", "新規作成(&N)", kNoImage},
      {&TfrmObject::actNewTable, "actNewTable", "テーブル(&T)", ot::Table},
      {&TfrmObject::actNewIndex, "actNewIndex", "インデックス(&I)", ot::Index},
      {&TfrmObject::actNewView, "actNewView", "ビュー(&V)", ot::View},
      {&TfrmObject::actNewProc, "actNewProc", "プロシージャ(&P)", ot::Procedure},
      {&TfrmObject::actNewFunc, "actNewFunc", "ファンクション(&F)", ot::Function},
      {&TfrmObject::actNewPack, "actNewPack", "パッケージ(&K)", ot::Package},
      {&TfrmObject::actNewPackB, "actNewPackB", "パッケージ本体(&B)", kNoImage},
      {&TfrmObject::actNewType, "actNewType", "タイプ(&Y)", ot::Type},
      {&TfrmObject::actNewDomain, "actNewDomain", "ドメイン(&D)", ot::Domain},
      {&TfrmObject::actNewTrigger, "actNewTrigger", "トリガー(&G)", ot::Trigger},
      {&TfrmObject::actNewSeq, "actNewSeq", "シーケンス(&S)", ot::Sequence},
      {&TfrmObject::actNewSynonym, "actNewSynonym", "シノニム(&N)", ot::Synonym},
      {&TfrmObject::actNewMView, "actNewMView", "マテリアライズドビュー(&M)", ot::MView},
      {&TfrmObject::actNewConst, "actNewConst", "制約(&C)", ot::Constraint},
      {&TfrmObject::actNewRule, "actNewRule", "ルール(&R)", ot::Rule},
      {&TfrmObject::actNewAgrg, "actNewAgrg", "集約関数(&A)", ot::Aggregate},
      {&TfrmObject::actOpen, "actOpen", "開く(&O)", 17},
      {&TfrmObject::actOpenDefine, "actOpenDefine", "定義情報を開く(&O)", 17},
      {&TfrmObject::actOpenSource, "actOpenSource", "ソースを開く(&S)", kNoImage},
      {&TfrmObject::actOpenData, "actOpenData", "データを開く(&T)", kNoImage},
      {&TfrmObject::actOpenDataTop, "actOpenDataTop", "データを開く(件数指定)(&M)", kNoImage},
      {&TfrmObject::actExec, "actExec", "実行(&E)", 28},
      {&TfrmObject::actCross, "actCross", "相関(&Z)", 92},
      {&TfrmObject::actSynonym, "actSynonym", "シノニム作成(&Y)", 60},
      {&TfrmObject::actCopy, "actCopy", "コピー(&C)", 21},
      {&TfrmObject::actPaste, "actPaste", "貼り付け(&V)", 22},
      {&TfrmObject::actDelete, "actDelete", "削除(&D)", 41},
      {&TfrmObject::actRename, "actRename", "名前の変更(&H)", kNoImage},
      {&TfrmObject::actIndexFragment, "actIndexFragment", "インデックス再構築(&I)", kNoImage},
      {&TfrmObject::actScript, "actScript", "スクリプト出力(&B)", 18},
      {&TfrmObject::actPrint, "actPrint", "印刷(&P)", 98},
      {&TfrmObject::actExport, "actExport", "バックアップ(&R)", 7},
      {&TfrmObject::actLoad, "actLoad", "ロード(&L)", 9},
      {&TfrmObject::actGrant, "actGrant", "権限(&G)", 91},
      {&TfrmObject::actMatrix, "actMatrix", "マトリックス表(&M)", kNoImage},
      {&TfrmObject::actAnalyze, "actAnalyze", "統計情報(&A)", kNoImage},
      {&TfrmObject::actComment, "actComment", "コメントチェック(&O)", kNoImage},
      {&TfrmObject::actGrep, "actGrep", "全文検索(&F)", 24},
      {&TfrmObject::actAddWorkSpace, "actAddWorkSpace", "ワークスペースに追加(&W)", kNoImage},
      {&TfrmObject::actLogon, "actLogon", "接続(&C)", 13},
      {&TfrmObject::actUser, "actUser", "ユーザー情報(&U)", 2},
      {&TfrmObject::actStorage, "actStorage", "テーブルスペース情報(&T)", 69},
      {&TfrmObject::actSession, "actSession", "セッション情報(&S)", 5},
      {&TfrmObject::actLock, "actLock", "ロック情報(&L)", 6},
      {&TfrmObject::actDatabase, "actDatabase", "サーバ情報(&D)", 1},
      {&TfrmObject::actPerform, "actPerform", "パフォーマンス情報(&Q)", 107},
      {&TfrmObject::actDBLink, "actDBLink", "データベースリンク情報(&L)", 64},
      {&TfrmObject::actDBExport, "actDBExport", "バックアップ(&P)", 7},
  };
  for (const TActionDef& def : defs) {
    auto* action = new QAction(QString::fromUtf8(def.caption), actObject);
    action->setObjectName(QLatin1String(def.name));
    if (def.image != kNoImage) SetActionImage(action, def.image);
    action->setEnabled(false);
    // Shortcuts of the actions work while the focus is inside this window.
    addAction(action);
    connect(action, &QAction::triggered, this,
            Guarded([this, action](bool) { RunAction(action, action); }));
    this->*def.member = action;
  }
  actGrep->setToolTip(QStringLiteral("全文検索"));

  // The commands that open windows: each needs the windows it opens.
  const auto handler = [this](void (TfrmObject::*execute)(QObject*)) {
    return [this, execute](QObject* sender) { (this->*execute)(sender); };
  };
  SetActionHandler(actOpen, handler(&TfrmObject::actOpenExecute));
  SetActionHandler(actOpenDefine, handler(&TfrmObject::actOpenDefineExecute));
  SetActionHandler(actOpenSource, handler(&TfrmObject::actOpenSourceExecute));
  SetActionHandler(actOpenData, handler(&TfrmObject::actOpenDataExecute));
  SetActionHandler(actOpenDataTop, handler(&TfrmObject::actOpenDataTopExecute));
  SetActionHandler(actExec, handler(&TfrmObject::actExecExecute),
                   [] { return bool(Neighbours.frmExecProc.Create); });
  SetActionHandler(actCross, handler(&TfrmObject::actCrossExecute), [] {
    for (int kind : {ot::Table, ot::View, ot::MView, ot::Procedure, ot::Trigger, ot::Rule,
                     ot::Sequence, ot::Aggregate})
      if (Neighbours.HasEditor(kind)) return true;
    return false;
  });
  SetActionHandler(actSynonym, handler(&TfrmObject::actSynonymExecute),
                   [] { return bool(Neighbours.frmSynonym.Create); });
  SetActionHandler(actAddWorkSpace, handler(&TfrmObject::actAddWorkSpaceExecute));
  // A new object needs the editor of its kind; actNew's kind follows the tree.
  for (QAction* action : {actNew, actNewTable, actNewIndex, actNewView, actNewProc, actNewFunc,
                          actNewPack, actNewType, actNewDomain, actNewTrigger, actNewSeq,
                          actNewSynonym, actNewMView, actNewConst, actNewRule, actNewAgrg})
    SetActionHandler(action, handler(&TfrmObject::actNewExecute),
                     [action] { return Neighbours.HasEditor(ImageIndex(action)); });

  BindObjectActions();
  CreateActionMenus();
}

void TfrmObject::BindObjectActions() {
  const auto handler = [this](void (TfrmObject::*execute)(QObject*)) {
    return [this, execute](QObject* sender) { (this->*execute)(sender); };
  };
  // Scripts, printing, copying, deleting, renaming, rebuilding and searching.
  SetActionHandler(actScript, handler(&TfrmObject::actScriptExecute),
                   [] { return bool(Neighbours.frmScriptOption.ShowOutputWindow); });
  SetActionHandler(actPrint, handler(&TfrmObject::actPrintExecute));
  SetActionHandler(actCopy, handler(&TfrmObject::actCopyExecute));
  SetActionHandler(actPaste, handler(&TfrmObject::actPasteExecute),
                   [] { return !CopyObjectList.isEmpty(); });
  SetActionHandler(actDelete, handler(&TfrmObject::actDeleteExecute));
  SetActionHandler(actRename, handler(&TfrmObject::actRenameExecute));
  SetActionHandler(actIndexFragment, handler(&TfrmObject::actIndexFragmentExecute));
  SetActionHandler(actGrep, handler(&TfrmObject::actGrepExecute));
  // The renamed caption runs its statement. The list calls this while its editor commits, so
  // nothing may escape from it.
  lstObject->OnEdited = [this](TqoListItem* Item, QString& S) {
    const QString old = Item->Caption();
    if (!RunGuarded([&] { lstObjectEdited(*Item, S); })) S = old;
  };

  // Tool windows: each command needs its window.
  const auto slot = [](const auto& entry) { return [&entry] { return bool(entry); }; };
  SetActionHandler(actMatrix, handler(&TfrmObject::actMatrixExecute),
                   slot(Neighbours.frmMatrix.Create));
  SetActionHandler(actGrant, handler(&TfrmObject::actGrantExecute),
                   slot(Neighbours.frmGrant.Create));
  SetActionHandler(actAnalyze, handler(&TfrmObject::actAnalyzeExecute),
                   slot(Neighbours.frmAnalyze.ShowWindow));
  SetActionHandler(actComment, handler(&TfrmObject::actCommentExecute),
                   slot(Neighbours.frmComment.Create));
  SetActionHandler(actExport, handler(&TfrmObject::actExportExecute),
                   slot(Neighbours.frmExp.ShowWindow));
  SetActionHandler(actLoad, handler(&TfrmObject::actLoadExecute),
                   slot(Neighbours.frmLoader.ShowWindow));
  SetActionHandler(actDBExport, handler(&TfrmObject::actDBExportExecute),
                   [this] { return Neighbours.frmExp.ShowWindow && FRSelected; });
  SetActionHandler(actLogon, handler(&TfrmObject::actLogonExecute),
                   [this] { return FRSelected != nullptr; });
  SetActionHandler(actUser, handler(&TfrmObject::actUserExecute),
                   slot(Neighbours.frmUserList.Create));
  SetActionHandler(actStorage, handler(&TfrmObject::actStorageExecute),
                   slot(Neighbours.frmStorage.Create));
  SetActionHandler(actSession, handler(&TfrmObject::actSessionExecute),
                   slot(Neighbours.frmSession.Create));
  SetActionHandler(actLock, handler(&TfrmObject::actLockExecute), slot(Neighbours.frmLock.Create));
  SetActionHandler(actDatabase, handler(&TfrmObject::actDatabaseExecute),
                   slot(Neighbours.frmDB.Create));
  SetActionHandler(actPerform, handler(&TfrmObject::actPerformExecute),
                   slot(Neighbours.frmPerform.Create));
  SetActionHandler(actDBLink, handler(&TfrmObject::actDBLinkExecute),
                   slot(Neighbours.frmDBLinkList.Create));
}

void TfrmObject::CreateActionMenus() {
  mnuNew1 = new QMenu(QStringLiteral("新規作成(&N)"), this);
  mnuNew1->setObjectName(QStringLiteral("mnuNew1"));
  mnuNew1->addActions({actNewTable, actNewIndex, actNewView, actNewProc, actNewFunc, actNewPack,
                       actNewPackB, actNewType, actNewDomain, actNewTrigger, actNewSeq,
                       actNewSynonym, actNewMView, actNewConst, actNewRule, actNewAgrg});
  mnuReport = new QMenu(QStringLiteral("レポート出力(&X)"), this);
  mnuReport->setObjectName(QStringLiteral("mnuReport"));
  mnuCommand = new QMenu(QStringLiteral("ユーザー定義コマンド(&U)"), this);
  mnuCommand->setObjectName(QStringLiteral("mnuCommand"));
  // Empty until the report and command lists fill them.
  mnuReport->setEnabled(false);
  mnuCommand->setEnabled(false);

  mnuTool->addMenu(mnuNew1);
  mnuTool->addActions({actNew, actCopy, actPaste, actDelete, actRename});
  mnuTool->addSeparator();
  mnuTool->addActions(
      {actOpenDefine, actOpenData, actOpenDataTop, actOpenSource, actIndexFragment});
  mnuTool->addSeparator();
  mnuTool->addAction(actScript);
  mnuTool->addMenu(mnuReport);
  mnuTool->addActions({actPrint, actExport, actLoad});
  mnuTool->addSeparator();
  // The main window's column browser, as its own menu shows it.
  if (frmMain) mnuTool->addAction(frmMain->actViewField);
  mnuTool->addActions({actGrant, actCross, actMatrix, actAnalyze, actComment});
  mnuTool->addMenu(mnuCommand);
  mnuTool->addSeparator();
  mnuTool->addActions({actExec, actSynonym, actGrep, actAddWorkSpace});
  actNew->setVisible(false);

  popTree->addActions({actLogon, actNew});
  mnuTB1 = popTree->addSeparator();
  mnuTB1->setObjectName(QStringLiteral("mnuTB1"));
  popTree->addActions(
      {actUser, actStorage, actSession, actLock, actDatabase, actPerform, actDBLink, actDBExport});
}

// ---- Handlers ----

void TfrmObject::SetActionHandler(QAction* Action, std::function<void(QObject* Sender)> Handler,
                                  std::function<bool()> Available) {
  FActionHandlers.insert(Action, TActionHandler{std::move(Handler), std::move(Available)});
}

bool TfrmObject::ActionAvailable(const QAction* Action) const {
  const auto handler = FActionHandlers.constFind(Action);
  if (handler == FActionHandlers.constEnd() || !handler->Run) return false;
  return !handler->Available || handler->Available();
}

void TfrmObject::EnableAction(QAction* Action, bool Rule) {
  Action->setEnabled(Rule && ActionAvailable(Action));
}

void TfrmObject::SetNewKind(int Kind) {
  SetActionImage(actNew, Kind);
}

void TfrmObject::RunAction(QAction* Action, QObject* Sender) {
  if (!ActionAvailable(Action)) return;
  // A copy: the handler may bind handlers itself.
  const std::function<void(QObject*)> run = FActionHandlers.value(Action).Run;
  run(Sender);
}

// ---- The selection loop ----

int TfrmObject::NextSelectedRow(int After) const {
  for (int i = After + 1; i < lstObject->ItemCount(); ++i)
    if (lstObject->Item(i)->Selected()) return i;
  return -1;
}

void TfrmObject::SelectionLoop(bool ScrollIntoView,
                               const std::function<void(TqoListItem& Row)>& Row) {
  if (lstObject->SelCount() == 0) return;
  const TRowLoopScope scope(*this, FObjectChangeHold);

  // The selected rows from the selection itself, so that the rows not selected cost nothing; a
  // row is still selected when its turn comes, or the list was read again meanwhile.
  QList<int> rows;
  for (const TqoListItem* item : lstObject->SelectedItems()) rows << item->Index();
  const int total = int(rows.size());
  int count = 0;
  TScrollFollower scroll(ScrollIntoView);
  for (const int i : rows) {
    if (i >= lstObject->ItemCount() || !lstObject->Item(i)->Selected()) continue;
    if (IsEscapePressed()) break;
    if (frmMain) frmMain->SetLoopMessage(++count, total);
    TqoListItem* item = lstObject->Item(i);
    scroll.Follow(*item);
    Row(*item);
    // The row may be gone when a window the row opened had the list read again.
    if (i < lstObject->ItemCount()) lstObject->Item(i)->SetSelected(false);
  }
}

bool TfrmObject::StepLoop(bool ScrollIntoView, const std::vector<int>& Steps,
                          const std::function<void(TqoListItem& Row, size_t Step)>& Step) {
  if (Steps.empty()) return true;
  const TRowLoopScope scope(*this, FObjectChangeHold);

  // A row is done with its last step (by row: a list of thousands of rows is no place for a
  // hash's scattered nodes).
  std::vector<size_t> last(size_t(lstObject->ItemCount()), Steps.size());
  for (size_t i = 0; i < Steps.size(); ++i)
    if (Steps[i] >= 0 && Steps[i] < lstObject->ItemCount()) last[size_t(Steps[i])] = i;
  const int total = int(Steps.size());
  TScrollFollower scroll(ScrollIntoView);
  for (size_t i = 0; i < Steps.size(); ++i) {
    if (IsEscapePressed()) return false;
    const int row = Steps[i];
    if (row < 0 || row >= lstObject->ItemCount()) continue;
    if (frmMain) frmMain->SetLoopMessage(int(i) + 1, total);
    TqoListItem* item = lstObject->Item(row);
    scroll.Follow(*item);
    Step(*item, i);
    if (size_t(row) < last.size() && last[size_t(row)] == i && row < lstObject->ItemCount())
      lstObject->Item(row)->SetSelected(false);
  }
  return true;
}

// ---- Opening and creating ----

void TfrmObject::actNewExecute(QObject* Sender) {
  const int kind = ImageIndex(qobject_cast<QAction*>(Sender));
  OpenObject(kind, dbsMain->Params.Values(QStringLiteral("MetaDefSchema")), QString(), omDefine,
             false, 0, -1, QString());
}

void TfrmObject::OpenSelected(TOpenMode OpenMode, int DefTopRecord) {
  SelectionLoop(false, [&](TqoListItem& item) {
    const TObjectRow row = ObjectRowOf(item);
    OpenObject(row.Kind, row.Schema, row.Name, OpenMode, false, DefTopRecord, row.OID,
               row.TableName);
  });
}

void TfrmObject::actOpenExecute(QObject*) {
  OpenSelected(AppOption.OpenMode, 0);
}

void TfrmObject::actOpenDefineExecute(QObject*) {
  OpenSelected(omDefine, 0);
}

void TfrmObject::actOpenSourceExecute(QObject*) {
  OpenSelected(omSource, 0);
}

void TfrmObject::actOpenDataExecute(QObject*) {
  OpenSelected(omData, 0);
}

void TfrmObject::actOpenDataTopExecute(QObject*) {
  if (lstObject->SelCount() == 0) return;
  QString count = QString::number(AppOption.DefTopRecord);
  bool asDefault = false;
  if (!InputBoxCheck(WithoutAccelerator(actOpenDataTop->text()), QStringLiteral("レコード件数"),
                     count, /*Numeric=*/true, {{QStringLiteral("既定値にする"), &asDefault}}))
    return;
  const int rows = count.isEmpty() ? 0 : count.toInt();
  if (asDefault && rows > 0) AppOption.DefTopRecord = rows;
  OpenSelected(omData, rows);
}

void TfrmObject::actExecExecute(QObject*) {
  const auto& create = Neighbours.frmExecProc.Create;
  if (!create) return;
  SelectionLoop(true, [&](TqoListItem& item) {
    const TObjectRow row = ObjectRowOf(item);
    int oid = row.OID;
    if (row.Kind == ot::Package)
      oid = -1;
    else if (row.Kind != ot::Procedure && row.Kind != ot::Function)
      return;
    CreateDirect([&] { create(this, row.Schema, row.Name, row.Kind, oid, /*PLPGSQL=*/true); });
  });
}

void TfrmObject::actCrossExecute(QObject*) {
  SelectionLoop(true, [&](TqoListItem& item) {
    const TObjectRow row = ObjectRowOf(item);
    if (!HasCrossPage(row.Kind)) return;
    // Kinds whose editor is not in this build are passed over like kinds without one.
    CreateDirect([&] {
      Neighbours.OpenEditor(this, row.Kind, row.Schema, row.Name, omCross, 0, row.OID,
                            row.TableName);
    });
  });
}

void TfrmObject::actSynonymExecute(QObject*) {
  const auto& create = Neighbours.frmSynonym.Create;
  if (!create) return;
  SelectionLoop(false, [&](TqoListItem& item) {
    const TObjectRow row = ObjectRowOf(item);
    if (!SynonymTarget(row.Kind)) return;
    CreateDirect(
        [&] { create(this, row.Schema, QString(), omDefine, row.Schema, row.Name, row.TypeName); });
  });
}
