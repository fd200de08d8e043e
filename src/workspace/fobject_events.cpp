// The connection window keeps its menus in step with the tree node and the selected rows, and
// maps the tree buttons, the schema display combo, the find box and the keys and mouse gestures
// of the object list to its actions.
#include "workspace/fobject.h"

#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "platform/ui/messages.h"
#include "services/qosub_editorsettings.h"
#include "services/qosub_options.h"
#include "workspace/fmain.h"
#include "workspace/neighbours.h"

#include <QAction>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <utility>

namespace {

constexpr int kDatabaseImage = 1;
// The entry "設定" of the schema display combo: the configured schema list.
constexpr int kConfiguredSchemas = 2;

bool IsSchemaImage(int image) {
  return image == ot::Schema || image == ot::Schema2;
}

// Hands the events of one object to a function before the object sees them; the function
// answers true to use an event up.
class TEventHook : public QObject {
 public:
  TEventHook(QObject* watched, std::function<bool(QEvent*)> hook)
      : QObject(watched), hook_(std::move(hook)) {
    watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // An event whose handling failed has been taken on: it goes no further.
    bool used = true;
    RunGuarded([&] { used = hook_(event); });
    return used;
  }

 private:
  std::function<bool(QEvent*)> hook_;
};

const QKeyEvent* KeyPress(const QEvent* event) {
  return event->type() == QEvent::KeyPress ? static_cast<const QKeyEvent*>(event) : nullptr;
}

bool IsEnter(const QKeyEvent& key) {
  return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

// The shortcut the main window's edit command of that settings name has now.
QKeySequence MainShortcut(const QString& valueName) {
  if (frmMain)
    if (const QAction* action = frmMain->ShortcutActions.value(valueName))
      return action->shortcut();
  return TextToShortCut(ShortcutOption.Text(valueName));
}

}  // namespace

void TfrmObject::ConnectEvents() {
  connect(btnTree1, &QToolButton::clicked, this, Guarded([this](bool) { btnTreeClick(btnTree1); }));
  connect(btnTree2, &QToolButton::clicked, this, Guarded([this](bool) { btnTreeClick(btnTree2); }));
  connect(btnLevel0, &QToolButton::clicked, this, Guarded([this](bool) { btnLevel0Click(); }));
  connect(btnLevel1, &QToolButton::clicked, this, Guarded([this](bool) { btnLevel1Click(); }));
  // Only the user's choice changes the display mode.
  connect(cmbTree, &QComboBox::activated, this, Guarded([this](int) { cmbTreeChange(); }));
  // The schema filter is a window of its own; without it there is nothing to configure.
  if (!Neighbours.frmProject.ShowWindow)
    if (auto* items = qobject_cast<QStandardItemModel*>(cmbTree->model()))
      if (QStandardItem* item = items->item(kConfiguredSchemas)) item->setEnabled(false);

  connect(lstTree, &TqoTreeView::Change, this, Guarded([this] { lstTreeChange(); }));
  connect(lstTree, &QWidget::customContextMenuRequested, this, Guarded([this](const QPoint& pos) {
            popTreePopup();
            for (const QAction* action : popTree->actions())
              if (action->isVisible() && !action->isSeparator()) {
                popTree->popup(lstTree->viewport()->mapToGlobal(pos));
                return;
              }
          }));

  connect(lstObject->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          Guarded([this](auto&&...) { lstObjectChange(); }));
  connect(lstObject, &QAbstractItemView::clicked, this,
          Guarded([this](const QModelIndex&) { lstObjectClick(); }));
  connect(lstObject, &QAbstractItemView::doubleClicked, this,
          Guarded([this](const QModelIndex&) { actOpenExecute(lstObject); }));
  lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lstObject, &QWidget::customContextMenuRequested, this,
          Guarded([this](const QPoint&) { lstObjectContextPopup(); }));
  // Nothing may be dropped on the list.
  lstObject->setAcceptDrops(false);
  new TEventHook(lstObject, [this](QEvent* event) {
    if (event->type() == QEvent::FocusIn) lstObjectEnter();
    if (QAction* command = lstObjectRequestCommand(event->type())) {
      if (command->isEnabled()) RunAction(command, lstObject);
      return true;
    }
    const QKeyEvent* key = KeyPress(event);
    return key && lstObjectKeyDown(*key);
  });
  // The list's copy, paste and delete show the keys of the main window's edit commands, whose
  // requests reach the list as its own commands (above): registered twice, a key would run
  // neither command.
  for (QAction* action : {actCopy, actPaste, actDelete})
    action->setShortcutContext(Qt::WidgetShortcut);

  // Enter in the find box fills the list (and does not move the focus on).
  new TEventHook(cmbFind, [this](QEvent* event) {
    if (event->type() == QEvent::FocusIn) cmbFindEnter();
    const QKeyEvent* key = KeyPress(event);
    return key && txtFindKeyPress(*key);
  });
  btnWhere->setEnabled(true);
  connect(btnWhere, &QToolButton::clicked, this, Guarded([this](bool) { btnWhereClick(); }));
  btnGrep->setDefaultAction(actGrep);

  // Opening the menu from the main window's menu bar.
  connect(mnuTool, &QMenu::aboutToShow, this, Guarded([this] { mnuObjectClick(); }));
}

// ---- Menu states ----

void TfrmObject::mnuObjectClick() {
  // Below a schema (schemas first) or below the database (kinds first) the node names the kind:
  // one new-object command for it instead of the whole sub-menu.
  const TqoTreeNode* node = lstTree->Selected();
  const bool kindsFirst = btnTree2->isChecked();
  const bool newOfNode = node && (kindsFirst ? node->Level() > 0 : node->Level() == 2);
  mnuNew1->menuAction()->setVisible(!newOfNode);
  actNew->setVisible(newOfNode);
  if (newOfNode) SetNewKind(node->ImageIndex());
  for (QAction* action :
       {actNew, actNewTable, actNewIndex, actNewView, actNewProc, actNewFunc, actNewPack,
        actNewPackB, actNewType, actNewDomain, actNewTrigger, actNewSeq, actNewSynonym, actNewMView,
        actNewConst, actNewRule, actNewAgrg})
    EnableAction(action, true);

  const TqoListItem* row = lstObject->Selected();
  const bool selection = row != nullptr;
  const int kind = selection ? row->ImageIndex() : -1;
  EnableAction(actRename,
               selection && kind != ot::Package && kind != ot::Synonym && kind != ot::Rule);
  for (QAction* action : {actOpen, actOpenDefine, actOpenSource, actOpenData, actOpenDataTop,
                          actScript, actPrint, actSynonym, actCross, actMatrix, actGrant,
                          actAnalyze, actCopy, actDelete, actExport, actLoad, actAddWorkSpace})
    EnableAction(action, selection);
  EnableAction(actExec, selection && kind >= ot::Procedure && kind <= ot::Package);
  EnableAction(actComment, selection && kind >= ot::Procedure && kind <= ot::PackageBody);
  EnableAction(actIndexFragment, selection && kind == ot::Index);
  // The search asks which objects to search; with none selected it searches the listed ones.
  EnableAction(actGrep, true);

  actCopy->setShortcut(MainShortcut(QStringLiteral("EditCopy")));
  actPaste->setShortcut(MainShortcut(QStringLiteral("EditPaste")));
  // Whether anything was copied is the paste command's own condition.
  EnableAction(actPaste, true);

  mnuReport->setEnabled(!mnuReport->isEmpty() && selection);
  mnuCommand->setEnabled(!mnuCommand->isEmpty());
}

void TfrmObject::popTreePopup() {
  FRSelected = lstTree->Selected();
  const TqoTreeNode* node = FRSelected;
  const int image = node ? node->ImageIndex() : -1;

  const bool below = node && node->Level() > 0;
  actNew->setVisible(below);
  if (below) SetNewKind(image);
  EnableAction(actNew, true);

  const bool schema = IsSchemaImage(image);
  const bool database = image == kDatabaseImage;
  actLogon->setVisible(schema);
  mnuTB1->setVisible(schema);
  for (QAction* action : {actUser, actStorage, actSession, actLock, actDatabase, actPerform})
    action->setVisible(database);
  actDBLink->setVisible(database && g_bPostgresPlus);
  actDBExport->setVisible(database || schema);
  for (QAction* action : {actLogon, actUser, actStorage, actSession, actLock, actDatabase,
                          actPerform, actDBLink, actDBExport})
    EnableAction(action, true);
}

// ---- Tree tool bar ----

void TfrmObject::btnTreeClick(QObject*) {
  if (btnTree1->isChecked()) {
    AppOption.TreeSort = 0;
    btnLevel1->setToolTip(QStringLiteral("スキーマ選択時にオブジェクト一覧を表示する"));
  } else if (btnTree2->isChecked()) {
    AppOption.TreeSort = 1;
    btnLevel1->setToolTip(QStringLiteral("オブジェクトタイプ選択時にオブジェクト一覧を表示する"));
  }
  ShowTree();
}

void TfrmObject::btnLevel0Click() {
  AppOption.ShowLevel0 = btnLevel0->isChecked();
}

void TfrmObject::btnLevel1Click() {
  AppOption.ShowLevel1 = btnLevel1->isChecked();
}

void TfrmObject::cmbTreeChange() {
  struct TTreeFocus {
    QWidget* tree;
    ~TTreeFocus() { tree->setFocus(); }
  } focus{lstTree};
  const int index = cmbTree->currentIndex();
  if (index == kConfiguredSchemas) {
    bool accepted = false;
    try {
      const auto& filter = Neighbours.frmProject.ShowWindow;
      accepted = filter && filter(this, QString());
    } catch (...) {
      cmbTree->setCurrentIndex(Disp);
      throw;
    }
    if (!accepted) {
      cmbTree->setCurrentIndex(Disp);
      return;
    }
  }
  Disp = index;
  ShowTree();
}

// ---- Tree and list ----

void TfrmObject::lstTreeChange() {
  // The tree's change comes from its timer, which also runs while a statement runs on this
  // connection (a statement on the worker thread lets timers run while it polls Esc): the list
  // waits for the connection instead of using it beside that statement.
  if (dbsMain->Busy()) {
    auto* later = findChild<QTimer*>(QStringLiteral("tmrTreeChange"));
    if (!later) {
      later = new QTimer(this);
      later->setObjectName(QStringLiteral("tmrTreeChange"));
      later->setSingleShot(true);
      later->setInterval(50);
      connect(later, &QTimer::timeout, this, Guarded([this](auto&&...) { lstTreeChange(); }));
    }
    later->start();
    return;
  }
  // The change comes from a timer, after the click on the node: the user may be in another
  // window by then. The list is this window's work and waits with this window only; taken for
  // the window in front, it held that window (its clicks dropped) until the list was filled.
  const TWaitOrigin origin(this);
  mnuObjectClick();
  ShowObject(false);
}

void TfrmObject::lstObjectChange() {
  if (FObjectChangeHold > 0) return;
  if (frmMain) frmMain->SetDefMessage();
  // Rows chosen with the keyboard enable the commands, and their shortcuts, as a click does.
  mnuObjectClick();
}

void TfrmObject::lstObjectClick() {
  mnuObjectClick();
}

void TfrmObject::lstObjectContextPopup() {
  mnuObjectClick();
  mnuTool->popup(QCursor::pos());
}

bool TfrmObject::lstObjectKeyDown(const QKeyEvent& Key) {
  // The keys of a caption being edited belong to the edit.
  if (lstObject->IsEditing()) return false;
  switch (Key.key()) {
    case Qt::Key_F2:
      if (!lstObject->Selected()) return false;
      RunAction(actRename, lstObject);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      actOpenExecute(lstObject);
      return true;
    case Qt::Key_Delete:
      RunAction(actDelete, lstObject);
      return true;
    default:
      return false;
  }
}

QAction* TfrmObject::lstObjectRequestCommand(QEvent::Type Request) const {
  if (Request == WM_COPY) return actCopy;
  if (Request == WM_PASTE) return actPaste;
  if (Request == WM_CLEAR) return actDelete;
  return nullptr;
}

void TfrmObject::lstObjectEnter() {
  if (actCopy->shortcut().isEmpty()) actCopy->setShortcut(MainShortcut(QStringLiteral("EditCopy")));
  if (actPaste->shortcut().isEmpty())
    actPaste->setShortcut(MainShortcut(QStringLiteral("EditPaste")));
}

// ---- Find box ----

void TfrmObject::cmbFindEnter() {
  cmbFind->SetCharCase(AppOption.UseLowerName ? ecNormal : ecLowerCase);
  // The usual copy and paste keys work on the text of the box.
  actCopy->setShortcut(QKeySequence());
  actPaste->setShortcut(QKeySequence());
}

bool TfrmObject::txtFindKeyPress(const QKeyEvent& Key) {
  if (!IsEnter(Key)) return false;
  ShowObject(false);
  return true;
}

void TfrmObject::btnWhereClick() {
  ShowObject(false);
}
