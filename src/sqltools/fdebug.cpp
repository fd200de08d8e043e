// The debugger window: its components, layout, settings and closing.
#include "sqltools/fdebug.h"

#include "controls/commandtoolbar.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "platform/ui/messagebox.h"
#include "services/qohhelp.h"
#include "services/qoreg.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "sqltools/fexecprc.h"
#include "workspace/displayoptions.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// LoadSettings and SaveSettings both turn this name into their registry key through
// TqoForm::WindowSettingsKey, so a change here leaves the layouts already stored unread.
const QString kSettings = QStringLiteral("DEBUG");

}  // namespace

QString BreakPointKey(int Oid, int Line) {
  return QString::number(Oid) + u':' + QString::number(Line);
}

// The order matters: CreateComponents makes the widgets and the query that the later lines use,
// and AttachDebugSession comes last, when the query has its connection and FCurrentOid its
// starting value.
TfrmDebug::TfrmDebug(TfrmExecProc* AOwner, TfrmObject* OwnerForm)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), FRunner(AOwner) {
  // A window of its own, not a child of the runner: the main window is disabled while the
  // program runs, and that would disable its children as well.
  setObjectName(QStringLiteral("frmDebug"));
  // Closing only hides the window. It is deleted through the deleteLater in CloseWithoutQuestion,
  // so pointers to it outlive an accepted close.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QStringLiteral("デバッグ実行"));
  SetHelpContext(this, 20200);
  CreateComponents();
  ApplyDisplayOptions(txtSource);
  txtSource->SetPopupMenu(popSource);
  FOwner = OwnerForm;
  if (frmMain) setWindowIcon(frmMain->imgMain->Icon(43));
  // This size must be set before LoadSettings, which takes the current width and height as the
  // defaults for values that are not stored.
  resize(640, 560);
  LoadSettings();
  qryDebug->SetConnection(OwnerForm->dbsBG2);
  FCurrentOid = -1;
  AttachDebugSession();
}

// The stepping is stopped in the body because qryDebug is a child object and is deleted only
// afterwards, by the base class destructor.
TfrmDebug::~TfrmDebug() {
  // A step that still waits uses the debugger connection and this window's query.
  StopStepping();
}

// Everything made here gets a parent, so Qt deletes it with the window. The actions come first
// because the toolbar and the popup menu share them.
void TfrmDebug::CreateComponents() {
  // Makes one action whose handler runs through Guarded and ignores the checked flag of the
  // signal. An image of -1, as for actSelectAll, or a missing main window leaves the action
  // without an icon.
  const auto action = [this](const char* name, const QString& text, const QString& hint, int image,
                             auto handler) {
    auto* a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    if (frmMain && image >= 0) frmMain->SetImageIndex(a, image);
    connect(a, &QAction::triggered, this, Guarded([handler](bool) { handler(); }));
    return a;
  };
  // The number given to ContinueProgram selects how far the program runs: 1 runs on, 2 steps, 3
  // traces into calls and 4 runs until the return to the caller.
  actExec = action("actExec", QStringLiteral("実行(&E)"), QStringLiteral("継続して実行"), 28,
                   [this] { ContinueProgram(1); });
  actNextLine = action("actNextLine", QStringLiteral("ステップ(&S)"),
                       QStringLiteral("ステップ実行"), 83, [this] { ContinueProgram(2); });
  actAnyCall = action("actAnyCall", QStringLiteral("トレース(&T)"), QStringLiteral("トレース実行"),
                      84, [this] { ContinueProgram(3); });
  actAnyReturn =
      action("actAnyReturn", QStringLiteral("戻る(&R)"), QStringLiteral("呼び出し元に戻るまで実行"),
             85, [this] { ContinueProgram(4); });
  actAbort = action("actAbort", QStringLiteral("中断(&A)"), QStringLiteral("処理を中断"), 42,
                    [this] { actAbortExecute(); });
  actSetBreakPoint =
      action("actSetBreakPoint", QStringLiteral("ブレークポイントを追加"),
             QStringLiteral("ブレークポイントを追加"), 39, [this] { actSetBreakPointExecute(); });
  actDeleteBreakPoint = action("actDeleteBreakPoint", QStringLiteral("ブレークポイントを解除"),
                               QStringLiteral("ブレークポイントを解除"), 40,
                               [this] { actDeleteBreakPointExecute(); });
  actDeleteBreakPointAll =
      action("actDeleteBreakPointAll", QStringLiteral("すべてのブレークポイントを解除"),
             QStringLiteral("すべてのブレークポイントを解除"), 117,
             [this] { actDeleteBreakPointAllExecute(); });
  actCopy = action("actCopy", QStringLiteral("コピー(&C)"), QStringLiteral("コピー"), 21,
                   [this] { txtSource->copy(); });
  actSelectAll = action("actSelectAll", QStringLiteral("すべて選択(&A)"),
                        QStringLiteral("すべて選択"), -1, [this] { txtSource->selectAll(); });

  tolCmd = NewCommandToolBar(this, "tolCmd");
  // The actions must be added before widgetForAction is asked, since the toolbar has no button for
  // an action until then.
  for (QAction* a : {actExec, actNextLine, actAnyCall, actAnyReturn, actAbort})
    tolCmd->addAction(a);
  // The abort button reads as the window's exit.
  if (auto* button = qobject_cast<QToolButton*>(tolCmd->widgetForAction(actAbort)))
    button->setText(QStringLiteral("終了(&X)"));
  tolCmd->addSeparator();
  for (QAction* a : {actSetBreakPoint, actDeleteBreakPoint, actDeleteBreakPointAll}) {
    tolCmd->addAction(a);
    if (auto* button = qobject_cast<QToolButton*>(tolCmd->widgetForAction(a)))
      button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }

  txtSource = new TqoMemo(this);
  txtSource->setObjectName(QStringLiteral("txtSource"));
  txtSource->SetReadOnly(true);
  popSource = new QMenu(this);
  popSource->setObjectName(QStringLiteral("popSource"));
  popSource->addAction(actCopy);
  popSource->addAction(actSelectAll);
  popSource->addSeparator();
  popSource->addAction(actSetBreakPoint);
  popSource->addAction(actDeleteBreakPoint);
  // A click in the margin toggles the breakpoint of the clicked row, while the menu entries act
  // through their own handlers without a row.
  connect(txtSource, &TEditor::MarginClick, this,
          Guarded([this](int row) { ToggleBreakPoint(row); }));

  grdVariable = new TqoStringGrid(this);
  grdVariable->setObjectName(QStringLiteral("grdVariable"));
  grdVariable->SetColCount(3);
  grdVariable->SetRowCount(2);
  grdVariable->SetFixedCols(0);
  grdVariable->SetFixedRows(1);
  grdVariable->SetHeader({QStringLiteral("変数名"), QStringLiteral("型"), QStringLiteral("値")});
  grdVariable->SetColWidths(0, 80);
  grdVariable->SetColWidths(1, 100);
  grdVariable->SetColWidths(2, 100);
  // Options are changed in a copy, so they take effect only with the SetOptions call below.
  TGridOptions options = grdVariable->Options();
  options += goEditing;
  options += goColSizing;
  grdVariable->SetOptions(options);
  grdVariable->SetCol(2);  // the values are what may be edited
  // The handler gets only the position of the edited cell; the new text is not passed on.
  grdVariable->OnSetEditText = [this](TCustomGrid*, int ACol, int ARow, const QString&) {
    grdVariableSetEditText(ACol, ARow);
  };

  txtLog = new TqoMemo(this);
  txtLog->setObjectName(QStringLiteral("txtLog"));
  txtLog->SetReadOnly(true);

  splBottom = new QSplitter(Qt::Horizontal, this);
  splBottom->setObjectName(QStringLiteral("splBottom"));
  splBottom->setChildrenCollapsible(false);
  splBottom->addWidget(grdVariable);
  splBottom->addWidget(txtLog);
  // When the window is resized, the grid takes the change in width and the log keeps its own.
  splBottom->setStretchFactor(0, 1);
  splBottom->setStretchFactor(1, 0);
  splBottom->setSizes({380, 240});

  splMain = new QSplitter(Qt::Vertical, this);
  splMain->setObjectName(QStringLiteral("splMain"));
  splMain->setChildrenCollapsible(false);
  splMain->addWidget(txtSource);
  splMain->addWidget(splBottom);
  // Likewise the source takes the change in height, and the lower pane keeps the height that was
  // set or restored.
  splMain->setStretchFactor(0, 1);
  splMain->setStretchFactor(1, 0);
  splMain->setSizes({340, 180});
  connect(splBottom, &QSplitter::splitterMoved, this, [this] { ResizeValueColumn(); });
  connect(splMain, &QSplitter::splitterMoved, this, [this] { ResizeValueColumn(); });

  qryDebug = new TFDQuery(this);
  qryDebug->setObjectName(QStringLiteral("qryDebug"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tolCmd);
  layout->addWidget(splMain, 1);
}

// Gives the value column what the other two leave. With a viewport of 400 and widths of 80 and
// 100, it gets 400 - 80 - 100 - 3 = 217. If nothing is left, the column keeps its width.
void TfrmDebug::ResizeValueColumn() {
  const int width =
      grdVariable->viewport()->width() - grdVariable->ColWidths(0) - grdVariable->ColWidths(1) - 3;
  if (width > 0) grdVariable->SetColWidths(2, width);
}

void TfrmDebug::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ResizeValueColumn();
}

// Runs at every show, but the stored pane sizes are applied once and the part after the FFirstShow
// test runs only the first time.
void TfrmDebug::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (FPendingBottom > 0 || FPendingLog > 0) {
    // The sizes read with the settings, once the window has its own size.
    const QList<int> main = splMain->sizes();
    if (FPendingBottom > 0) {
      const int total = main.value(0) + main.value(1);
      // With a total of 520 and a stored height of 200, the panes get 320 and 200. If the stored
      // height exceeds the total, the upper pane is still asked for 1, never zero or less.
      splMain->setSizes({std::max(1, total - FPendingBottom), FPendingBottom});
    }
    if (FPendingLog > 0) {
      const QList<int> bottom = splBottom->sizes();
      const int total = bottom.value(0) + bottom.value(1);
      splBottom->setSizes({std::max(1, total - FPendingLog), FPendingLog});
    }
    // Cleared so that a later show does not undo splitter positions the user has changed since.
    FPendingBottom = FPendingLog = -1;
  }
  ResizeValueColumn();
  if (!FFirstShow) return;
  FFirstShow = false;
  // Separators have no QToolButton, so the cast skips them; the icon-only breakpoint buttons keep
  // their narrow width.
  for (QAction* a : tolCmd->actions())
    if (auto* button = qobject_cast<QToolButton*>(tolCmd->widgetForAction(a));
        button && button->toolButtonStyle() != Qt::ToolButtonIconOnly)
      button->setMinimumWidth(78);
  RunGuarded([this] {
    RefreshDebugView();
    CaretToCurrentLine();
  });
}

// Without a registry or a stored key, the size from the constructor stays. Pane sizes are only
// remembered here, because the splitters have no real size until showEvent.
void TfrmDebug::LoadSettings() {
  if (!AppRegistry || !AppRegistry->OpenKeyReadOnly(TqoForm::WindowSettingsKey(kSettings))) return;
  const int state = AppRegistry->GetInteger(QStringLiteral("WindowState"), 0);
  const int width = AppRegistry->GetInteger(QStringLiteral("Width"), this->width());
  const int height = AppRegistry->GetInteger(QStringLiteral("Height"), this->height());
  FPendingBottom = AppRegistry->GetInteger(QStringLiteral("BottomHeight"), -1);
  FPendingLog = AppRegistry->GetInteger(QStringLiteral("LogWidth"), -1);
  AppRegistry->CloseKey();
  if (width > 0 && height > 0) resize(width, height);
  // A minimized window comes back in its normal state.
  if (state == 2) setWindowState(Qt::WindowMaximized);
}

void TfrmDebug::SaveSettings() {
  if (!AppRegistry || !AppRegistry->OpenKey(TqoForm::WindowSettingsKey(kSettings), true)) return;
  // Maximized is tested first, so a window that is minimized from the maximized state is stored as
  // 2 and comes back maximized.
  const int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
  AppRegistry->WriteInteger(QStringLiteral("WindowState"), state);
  // Width and height are written only in the normal state; otherwise the last normal size stays
  // stored.
  if (state == 0) {
    AppRegistry->WriteInteger(QStringLiteral("Width"), width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), height());
  }
  // The height of splBottom is the lower pane of splMain, and the width of txtLog the right pane
  // of splBottom, matching what showEvent restores.
  AppRegistry->WriteInteger(QStringLiteral("BottomHeight"), splBottom->height());
  AppRegistry->WriteInteger(QStringLiteral("LogWidth"), txtLog->width());
  AppRegistry->CloseKey();
}

void TfrmDebug::closeEvent(QCloseEvent* e) {
  if (FCloseAllowed) {
    e->accept();
    return;
  }
  // The close box asks like the abort button; the window goes when the run has ended.
  e->ignore();
  RunGuarded([this] { actAbortExecute(); });
}

// The flag is set first, so that a close event arriving from now on is accepted instead of
// starting the abort again.
void TfrmDebug::CloseWithoutQuestion() {
  FCloseAllowed = true;
  // A window that was never shown has not applied its stored pane sizes, and saving would
  // overwrite them with sizes nobody chose.
  if (!FFirstShow) RunGuarded([this] { SaveSettings(); });
  hide();
  // Later: the window may be in the middle of one of its own handlers.
  deleteLater();
}
