// The components of the main window that other windows use: status bar, connection list, task
// bar, image list, editor menu, and the commands that follow the connection list.
#include "controls/qoprinter.h"
#include "controls/qostsbar.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "services/qohhelp.h"
#include "services/qosub_editorsettings.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/taskbar.h"

#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Key of the dynamic property that carries an action's picture number. A QAction keeps an icon but
// not the number it came from, so SetImageIndex writes the number here and ImageIndex reads it
// back. Both must use the same key.
const char* const kImageIndex = "ImageIndex";

// One command of the main window: its component name, caption, picture, tool-tip (the short
// hint of its tool button), default shortcut, and the registered window its command opens.
struct TActionDef {
  // Pointer to the TfrmMain member that receives the created action. CreateActions writes through
  // it, so a new command needs a member of the window as well as a row in the table.
  QAction* TfrmMain::*member;
  const char* name;
  const char* caption;
  // Number in imgMain, or -1 for no picture. The rows of the new-object buttons put the ot:: kind
  // here, and the button's picture later tells which kind to create, so such a row cannot take
  // another picture without changing what it creates.
  int image;
  // May be nullptr. No tool-tip is set then, and Qt derives one from the caption.
  const char* hint;
  // The key set at creation, or kNone for a command that starts without one.
  QKeyCombination shortcut;
  // Asked each time CommandAvailable is called for a bound action. An empty function means the
  // command has no such requirement, and no entry goes into needs_.
  std::function<bool()> needs;
};

// Marks "no shortcut". CreateActions compares the key with Qt::Key_unknown and skips setShortcut
// for such a row.
constexpr QKeyCombination kNone(Qt::Key_unknown);

QKeyCombination ctrl(Qt::Key key) {
  return QKeyCombination(Qt::ControlModifier, key);
}

// The windows behind the commands: a command whose window is not built into this program has
// nothing to open and stays disabled.
template <class Slot>
std::function<bool()> registered(const Slot& slot) {
  // The lambda holds a reference to the slot and tests it when called, so a window registered
  // after CreateActions still counts. The slot passed in must outlive the stored function; a
  // temporary would not do. The members of Neighbours are passed here.
  return [&slot] { return bool(slot); };
}

std::function<bool()> editorOf(int kind) {
  // The kind is captured by value, and HasEditor is asked at the time of the call, so the answer
  // follows editors registered later.
  return [kind] { return Neighbours.HasEditor(kind); };
}

}  // namespace

// Reads the number that SetImageIndex stored. A null action, or one that was given no picture,
// yields -1; picture 0 stays distinct from that because the test is on the variant's validity and
// not on the number.
int ImageIndex(const QAction* action) {
  const QVariant v = action ? action->property(kImageIndex) : QVariant();
  return v.isValid() ? v.toInt() : -1;
}

// Makes an action owned by Parent. With an empty Hint neither tip is set, so the status tip stays
// empty and Qt shows the caption as tool-tip. The action is neither bound nor entered in needs_,
// so the caller has to connect it.
QAction* NewFormAction(QObject* Parent, const char* Name, const QString& Caption,
                       const QString& Hint, int Image) {
  auto* action = new QAction(Caption, Parent);
  action->setObjectName(QLatin1String(Name));
  if (!Hint.isEmpty()) {
    action->setToolTip(Hint);
    action->setStatusTip(Hint);
  }
  // The pictures belong to the main window. While frmMain is null, or with a negative Image, the
  // action gets no icon and ImageIndex returns -1 for it.
  if (frmMain && Image >= 0) frmMain->SetImageIndex(action, Image);
  return action;
}

// Sets number and icon together so that they cannot drift apart; an icon set directly on the
// action would leave the old number behind. imgMain must exist before the first call.
void TfrmMain::SetImageIndex(QAction* action, int Index) {
  action->setProperty(kImageIndex, Index);
  action->setIcon(imgMain->Icon(Index));
}

// Builds the parts in an order the later ones depend on. The image list comes first because
// SetImageIndex draws from it, and CreateActions comes last because it needs that list and,
// through BindEditCommands, popEditor.
void TfrmMain::CreateComponents() {
  imgMain = CreateMainImageList(this);
  imgMain->setObjectName(QStringLiteral("imgMain"));

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  mdiMain_ = new QMdiArea(central);
  mdiMain_->setObjectName(QStringLiteral("mdiMain"));
  // A window that closes gives the area back to the one the user was in before it (not to the
  // first one made), which stays maximised when it was.
  mdiMain_->setActivationOrder(QMdiArea::ActivationHistoryOrder);
  // The stretch of 1 gives the work space the height that the task bar, added below it with a
  // fixed height and no stretch, leaves over.
  column->addWidget(CreateWorkSpace(central), 1);

  scrTask = new TPageScroller(central);
  scrTask->setObjectName(QStringLiteral("scrTask"));
  tolTask = new TTaskBar;
  tolTask->setObjectName(QStringLiteral("tolTask"));
  scrTask->SetContent(tolTask);
  // The height is at least 21 pixels: a size hint of 18 gives 21, one of 30 stays 30. A widget
  // without a hint reports -1 and also gets 21. The hint is read once, after the content is set,
  // so later changes of it do not move the height.
  scrTask->setFixedHeight(qMax(21, scrTask->sizeHint().height()));
  column->addWidget(scrTask);
  // The main window takes ownership of the central widget, and with it of the column and the
  // widgets parented to it.
  setCentralWidget(central);

  popTask = new QMenu(this);
  popTask->setObjectName(QStringLiteral("popTask"));
  mnuCloseWindow = popTask->addAction(QStringLiteral("閉じる"));
  mnuCloseWindow->setObjectName(QStringLiteral("mnuCloseWindow"));
  mnuCloseWindow->setToolTip(QStringLiteral("閉じる"));
  mnuCloseWindow->setStatusTip(QStringLiteral("選択中のウィンドウを閉じます。"));
  connect(mnuCloseWindow, &QAction::triggered, this,
          Guarded([this](bool) { mnuCloseWindowClick(); }));
  // The pop-up belongs to the whole bar; the empty part right of the buttons opens it too.
  for (QWidget* bar : {static_cast<QWidget*>(tolTask), static_cast<QWidget*>(scrTask)}) {
    // Qt emits customContextMenuRequested under this policy alone; with the default one the
    // connection below would not fire.
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this, [this, bar](const QPoint& pos) {
      // The position arrives in the coordinates of whichever widget was clicked, the bar or its
      // scroller. It goes through global coordinates so that popTaskPopup gets it relative to
      // tolTask in both cases. A click beside the buttons can therefore give a point outside
      // tolTask.
      const QPoint global = bar->mapToGlobal(pos);
      // Runs before the menu is shown, so whatever it prepares for the clicked position is in
      // place when the user sees the menu. QMenu::popup returns at once and does not wait for a
      // choice.
      popTaskPopup(tolTask->mapFromGlobal(global));
      popTask->popup(global);
    });
  }

  stsMain = new TqoStatusBar(this);
  stsMain->setObjectName(QStringLiteral("stsMain"));
  stsMain->AddPanel(100, Qt::AlignRight);
  stsMain->AddPanel(20, Qt::AlignHCenter);
  stsMain->AddPanel(50, Qt::AlignLeft);
  setStatusBar(stsMain);

  popEditor = new QMenu(this);
  popEditor->setObjectName(QStringLiteral("popEditor"));

  hlpMain = new THTMLHelp(this);
  hlpMain->setObjectName(QStringLiteral("hlpMain"));

  prtData = new TqoPrintdata(this);
  prtData->setObjectName(QStringLiteral("prtData"));
  // Hands over the address of the window's own prpEditor and not a copy of the settings.
  prtData->EditorProp = &prpEditor;

  cmbDBName = new QComboBox(this);
  cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
  // A combo box that is not editable has no line edit. LineEditOf in the editor commands returns
  // null for it, and a clipboard request made while it has the focus ends in the plain SendMessage
  // of EditRequest.
  cmbDBName->setEditable(false);
  cmbDBName->setFixedWidth(340);
  cmbDBName->setToolTip(QStringLiteral("現行データベース"));
  // Keeps the box out of the Tab order; a mouse click can still focus it.
  cmbDBName->setFocusPolicy(Qt::ClickFocus);
  // Only the user's choice runs the change handler; entries selected by the windows do not.
  connect(cmbDBName, &QComboBox::activated, this, Guarded([this](int) { cmbDBNameChange(); }));

  // Must stay behind the creation of imgMain and popEditor: the actions take their icons from the
  // first, and BindEditCommands connects to the second.
  CreateActions();
}

// Works in two stages. The table loop creates the actions, disabled, and fills the members, needs_
// and ShortcutActions. The calls after it build the bars and menus and attach the commands. An
// action that no SetCommand call reaches stays unavailable to EnableCommand, whatever its row
// says.
void TfrmMain::CreateActions() {
  // The table is local and gone when the method returns. What outlives it is copied out: the needs
  // functions into needs_, the strings into the actions.
  const TActionDef defs[] = {
      {&TfrmMain::actDBLogoff,
       "actDBLogoff",
       "データベース切断(&D)",
       14,
       "データベース切断",
       kNone,
       {}},
      {&TfrmMain::actDBCommit, "actDBCommit", "コミット(&C)", 15, "COMMIT", kNone, {}},
      {&TfrmMain::actDBRollback, "actDBRollback", "ロールバック(&R)", 16, "ROLLBACK", kNone, {}},
      {&TfrmMain::actViewSQL, "actViewSQL", "SQL実行(&S)", 10, "SQL実行", ctrl(Qt::Key_S),
       registered(Neighbours.frmSQL.Create)},
      {&TfrmMain::actViewScript, "actViewScript", "スクリプト実行", 11, "スクリプト実行", kNone,
       registered(Neighbours.frmExecScript.ShowWindow)},
      {&TfrmMain::actViewField, "actViewField", "表・列", 12, "表・列", ctrl(Qt::Key_T),
       registered(Neighbours.frmField.ShowWindow)},
      {&TfrmMain::actViewTemplate, "actViewTemplate", "SQLリファレンス", -1, nullptr,
       ctrl(Qt::Key_J), registered(Neighbours.frmTemplate.ShowWindow)},
      {&TfrmMain::actAdminUser, "actAdminUser", "ユーザー情報(&U)", 3, "ユーザー情報", kNone,
       registered(Neighbours.frmUserList.Create)},
      {&TfrmMain::actAdminStorage, "actAdminStorage", "テーブルスペース情報(&T)", 69,
       "テーブルスペース情報", kNone, registered(Neighbours.frmStorage.Create)},
      {&TfrmMain::actAdminSession, "actAdminSession", "セッション情報(&S)", 5, "セッション情報",
       kNone, registered(Neighbours.frmSession.Create)},
      {&TfrmMain::actAdminLock, "actAdminLock", "ロック情報(&L)", 6, "ロック情報", kNone,
       registered(Neighbours.frmLock.Create)},
      {&TfrmMain::actAdminDatabase, "actAdminDatabase", "サーバ情報(&D)", 1, "サーバ情報", kNone,
       registered(Neighbours.frmDB.Create)},
      {&TfrmMain::actAdminPerform, "actAdminPerform", "パフォーマンス情報(&Q)", 107,
       "パフォーマンス情報", kNone, registered(Neighbours.frmPerform.Create)},
      {&TfrmMain::actAdminDBLink, "actAdminDBLink", "データベースリンク情報(&L)", 64,
       "データベースリンク情報", kNone, registered(Neighbours.frmDBLinkList.Create)},
      {&TfrmMain::actAdminExport, "actAdminExport", "バックアップ(&B)", 7, nullptr, kNone,
       registered(Neighbours.frmExp.ShowWindow)},
      {&TfrmMain::actAdminImport, "actAdminImport", "リストア(&E)", 8, nullptr, kNone,
       registered(Neighbours.frmImp.ShowWindow)},
      {&TfrmMain::actAdminLoad, "actAdminLoad", "ロード(&O)", 9, nullptr, kNone,
       registered(Neighbours.frmLoader.ShowWindow)},
      {&TfrmMain::actViewComp, "actViewComp", "オブジェクト比較(&C)", 119, "オブジェクト比較",
       kNone, registered(Neighbours.frmComp.Create)},
      {&TfrmMain::actToolIndexAdviser, "actToolIndexAdviser", "インデックスアドバイザ(&I)", 120,
       "インデックスアドバイザ", kNone, registered(Neighbours.frmIndexAdviser.Create)},
      {&TfrmMain::actViewSQLCatch, "actViewSQLCatch", "SQLキャッチ(&T)", 105, "SQLキャッチ", kNone,
       registered(Neighbours.frmSQLCatch.Create)},
      {&TfrmMain::actViewSQLCRUD, "actViewSQLCRUD", "テーブルアクセス表(&A)", 106,
       "テーブルアクセス表", kNone, registered(Neighbours.frmSQLCRUD.Create)},
      {&TfrmMain::actToolCommandSetup, "actToolCommandSetup", "ユーザー定義コマンドの登録(&M)", -1,
       nullptr, kNone, registered(Neighbours.frmUserCommand.ShowWindow)},
      // ---- Menus, tool bars and window-opening commands ----
      {&TfrmMain::actDBLogon,
       "actDBLogon",
       "データベース接続(&L)",
       13,
       "データベース接続",
       kNone,
       {}},
      {&TfrmMain::actFileExit, "actFileExit", "終了(&X)", -1, nullptr, kNone, {}},
      {&TfrmMain::actToolReportSetup, "actToolReportSetup", "レポート定義の登録(&R)", -1, nullptr,
       kNone, registered(Neighbours.frmXLSSetup.ShowWindow)},
      {&TfrmMain::actToolOption, "actToolOption", "オプション(&P)...", -1, nullptr, kNone,
       registered(Neighbours.frmOption.ShowWindow)},
      {&TfrmMain::actToolEditorOption, "actToolEditorOption", "エディタオプション(&E)...", -1,
       nullptr, kNone, registered(Neighbours.frmEditorOption.ShowWindow)},
      {&TfrmMain::actToolScriptOption, "actToolScriptOption", "スクリプト出力オプション(&S)...", -1,
       nullptr, kNone, registered(Neighbours.frmScriptOption.ShowWindow)},
      {&TfrmMain::actHelp, "actHelp", "Tarvenix ヘルプ(&C)", -1, nullptr, kNone, {}},
      {&TfrmMain::actHelpSupport, "actHelpSupport", "サポート情報(&S)...", -1, nullptr, kNone,
       registered(Neighbours.frmSupport.ShowWindow)},
      {&TfrmMain::actHelpHomePageTop,
       "actHelpHomePageTop",
       "Tarvenix ホームページ(&P)",
       -1,
       nullptr,
       kNone,
       {}},
      {&TfrmMain::actHelpHomePageTech,
       "actHelpHomePageTech",
       "Tarvenix 便利機能紹介(&T)",
       -1,
       nullptr,
       kNone,
       {}},
      {&TfrmMain::actHelpHomePageFAQ,
       "actHelpHomePageFAQ",
       "Tarvenix FAQ(&F)",
       -1,
       nullptr,
       kNone,
       {}},
      {&TfrmMain::actWindowCascade, "actWindowCascade", "重ねて表示(&C)", 25, nullptr, kNone, {}},
      {&TfrmMain::actWindowTileH, "actWindowTileH", "上下に並べて表示(&H)", 26, nullptr, kNone, {}},
      {&TfrmMain::actWindowTileV, "actWindowTileV", "左右に並べて表示(&V)", 27, nullptr, kNone, {}},
      {&TfrmMain::actWindowMinimizeAll,
       "actWindowMinimizeAll",
       "全てを最小化(&M)",
       -1,
       nullptr,
       kNone,
       {}},
      {&TfrmMain::actWindowClose, "actWindowClose", "閉じる(&L)", -1, nullptr, kNone, {}},
      // The editor commands on the focused control (fmain_edit.cpp).
      {&TfrmMain::actEditUndo, "actEditUndo", "元に戻す(&U)", 19, "元に戻す", ctrl(Qt::Key_Z), {}},
      {&TfrmMain::actEditRedo, "actEditRedo", "やり直し(&R)", -1, nullptr, ctrl(Qt::Key_Y), {}},
      {&TfrmMain::actEditCut, "actEditCut", "切り取り(&T)", 20, "切り取り", ctrl(Qt::Key_X), {}},
      {&TfrmMain::actEditCopy, "actEditCopy", "コピー(&C)", 21, "コピー", ctrl(Qt::Key_C), {}},
      {&TfrmMain::actEditPaste,
       "actEditPaste",
       "貼り付け(&P)",
       22,
       "貼り付け",
       ctrl(Qt::Key_V),
       {}},
      {&TfrmMain::actEditDelete, "actEditDelete", "削除(&D)", -1, nullptr, kNone, {}},
      {&TfrmMain::actEditRename, "actEditRename", "名前の変更(&H)", -1, nullptr, kNone, {}},
      {&TfrmMain::actEditSelectAll,
       "actEditSelectAll",
       "すべて選択(&L)",
       -1,
       nullptr,
       ctrl(Qt::Key_A),
       {}},
      {&TfrmMain::actEditSelectMode,
       "actEditSelectMode",
       "矩形選択モード(&B)",
       -1,
       nullptr,
       kNone,
       {}},
      {&TfrmMain::actEditFind, "actEditFind", "検索(&F)", 23, nullptr, ctrl(Qt::Key_F), {}},
      {&TfrmMain::actEditFindNext,
       "actEditFindNext",
       "次を検索(&S)",
       -1,
       nullptr,
       QKeyCombination(Qt::Key_F3),
       {}},
      {&TfrmMain::actEditFindPrev,
       "actEditFindPrev",
       "前を検索(&P)",
       -1,
       nullptr,
       QKeyCombination(Qt::ShiftModifier, Qt::Key_F3),
       {}},
      {&TfrmMain::actEditReplace,
       "actEditReplace",
       "置換(&E)...",
       -1,
       nullptr,
       ctrl(Qt::Key_R),
       {}},
      {&TfrmMain::actEditJump,
       "actEditJump",
       "行ジャンプ(&J)...",
       -1,
       nullptr,
       ctrl(Qt::Key_G),
       {}},
      {&TfrmMain::actEditFormat, "actEditFormat", "SQL整形(&O)", -1, nullptr, kNone, {}},
      {&TfrmMain::actEditComment,
       "actEditComment",
       "コメント挿入/削除",
       -1,
       nullptr,
       ctrl(Qt::Key_Minus),
       {}},
      {&TfrmMain::actEditUpperCase, "actEditUpperCase", "大文字に変更", -1, nullptr, kNone, {}},
      {&TfrmMain::actEditLowerCase, "actEditLowerCase", "小文字に変更", -1, nullptr, kNone, {}},
      {&TfrmMain::actEditIndentF, "actEditIndentF", "インデント", -1, nullptr, kNone, {}},
      {&TfrmMain::actEditIndentR, "actEditIndentR", "逆インデント", -1, nullptr, kNone, {}},
      {&TfrmMain::actEditMacroSave,
       "actEditMacroSave",
       "マクロ記録開始",
       -1,
       "マクロ記録開始",
       kNone,
       {}},
      {&TfrmMain::actEditMacroExec, "actEditMacroExec", "マクロ実行", -1, nullptr, kNone, {}},
      {&TfrmMain::actEditOpen, "actEditOpen", "定義情報", -1, nullptr, kNone, {}},
      // The object-list commands: their shortcuts are the connection windows' (SetShortCut).
      {&TfrmMain::actNew, "actNew", "新規作成(&N)", -1, nullptr, kNone, {}},
      {&TfrmMain::actOpen, "actOpen", "開く(&O)", 17, nullptr, kNone, {}},
      {&TfrmMain::actOpenDefine, "actOpenDefine", "定義情報を開く(&O)", 17, nullptr, kNone, {}},
      {&TfrmMain::actOpenSource, "actOpenSource", "ソースを開く(&S)", -1, nullptr, kNone, {}},
      {&TfrmMain::actOpenData, "actOpenData", "データを開く(&T)", -1, nullptr, kNone, {}},
      {&TfrmMain::actOpenDataTop,
       "actOpenDataTop",
       "データを開く(件数指定)(&M)",
       -1,
       nullptr,
       kNone,
       {}},
      {&TfrmMain::actExec, "actExec", "実行(&E)", 28, nullptr, kNone, {}},
      {&TfrmMain::actScript, "actScript", "スクリプト出力(&B)", 18, nullptr, kNone, {}},
      {&TfrmMain::actPrint, "actPrint", "印刷(&P)", 98, nullptr, kNone, {}},
      {&TfrmMain::actCross, "actCross", "相関(&Z)", 92, nullptr, kNone, {}},
      {&TfrmMain::actMatrix, "actMatrix", "マトリックス表(&M)", -1, nullptr, kNone, {}},
      {&TfrmMain::actGrant, "actGrant", "権限(&G)", 91, nullptr, kNone, {}},
      {&TfrmMain::actAnalyze, "actAnalyze", "統計情報(&A)", -1, nullptr, kNone, {}},
      {&TfrmMain::actDelete,
       "actDelete",
       "削除(&D)",
       41,
       nullptr,
       QKeyCombination(Qt::Key_Delete),
       {}},
      {&TfrmMain::actGrep, "actGrep", "全文検索(&F)", 24, nullptr, kNone, {}},
      {&TfrmMain::actExport, "actExport", "バックアップ(&R)", 7, nullptr, kNone, {}},
      {&TfrmMain::actLoad, "actLoad", "ロード(&L)", 9, nullptr, kNone, {}},
      {&TfrmMain::actSynonym, "actSynonym", "シノニム作成(&Y)", 60, nullptr, kNone, {}},
      // The new-object buttons, in the order of their bar: the object is created in an editor
      // of its kind.
      {&TfrmMain::btnNewTable, "btnNewTable", "新規テーブル", ot::Table, "新規テーブル", kNone,
       editorOf(ot::Table)},
      {&TfrmMain::btnNewIndex, "btnNewIndex", "新規インデックス", ot::Index, "新規インデックス",
       kNone, editorOf(ot::Index)},
      {&TfrmMain::btnNewView, "btnNewView", "新規ビュー", ot::View, "新規ビュー", kNone,
       editorOf(ot::View)},
      {&TfrmMain::btnNewFunc, "btnNewFunc", "新規ファンクション", ot::Function,
       "新規ファンクション", kNone, editorOf(ot::Function)},
      {&TfrmMain::btnNewType, "btnNewType", "新規タイプ", ot::Type, "新規タイプ", kNone,
       editorOf(ot::Type)},
      {&TfrmMain::btnNewTrigger, "btnNewTrigger", "新規トリガー", ot::Trigger, "新規トリガー",
       kNone, editorOf(ot::Trigger)},
      {&TfrmMain::btnNewSeq, "btnNewSeq", "新規シーケンス", ot::Sequence, "新規シーケンス", kNone,
       editorOf(ot::Sequence)},
      {&TfrmMain::btnNewMView, "btnNewMView", "新規マテリアライズドビュー", ot::MView,
       "新規マテリアライズドビュー", kNone, editorOf(ot::MView)},
      {&TfrmMain::btnNewConst, "btnNewConst", "新規制約", ot::Constraint, "新規制約", kNone,
       editorOf(ot::Constraint)},
      {&TfrmMain::btnNewRule, "btnNewRule", "新規ルール", ot::Rule, "新規ルール", kNone,
       editorOf(ot::Rule)},
      {&TfrmMain::btnNewAgrg, "btnNewAgrg", "新規集約関数", ot::Aggregate, "新規集約関数", kNone,
       editorOf(ot::Aggregate)},
      {&TfrmMain::btnNewProc, "btnNewProc", "新規プロシージャ", ot::Procedure, "新規プロシージャ",
       kNone, editorOf(ot::Procedure)},
      {&TfrmMain::btnNewPack, "btnNewPack", "新規パッケージ", ot::Package, "新規パッケージ", kNone,
       editorOf(ot::Package)},
      {&TfrmMain::btnNewSynonym, "btnNewSynonym", "新規シノニム", ot::Synonym, "新規シノニム",
       kNone, editorOf(ot::Synonym)},
  };

  // Collects the value names of the shortcut table once, so that the loop below can test two
  // candidate names per action without searching the table again.
  QSet<QString> valueNames;
  for (const TShortcutDef& def : ShortcutTable())
    valueNames.insert(QString::fromLatin1(def.ValueName));

  for (const TActionDef& def : defs) {
    auto* action = new QAction(QString::fromUtf8(def.caption), this);
    action->setObjectName(QLatin1String(def.name));
    if (def.hint) action->setToolTip(QString::fromUtf8(def.hint));
    // Called on this window directly, not through frmMain as NewFormAction does, so it does not
    // depend on that global being set yet.
    if (def.image >= 0) SetImageIndex(action, def.image);
    if (def.shortcut.key() != Qt::Key_unknown) action->setShortcut(QKeySequence(def.shortcut));
    // Starts disabled, since neither its command nor its rule is known yet. EnableCommand decides
    // later; until then its shortcut does nothing either.
    action->setEnabled(false);
    // Attaching the action to the window lets its shortcut work even when no menu or tool bar
    // contains it.
    addAction(action);
    // Fills the member named by the row. The loop over the new-object buttons further down reads
    // these members, so it must come after this one.
    this->*def.member = action;
    // A row without a requirement gets no entry; CommandAvailable takes a missing entry as
    // "nothing needed".
    if (def.needs) needs_.insert(action, def.needs);
    // The settings keep the shortcut of an action under its name without "act", those of the
    // object-list commands with "Object" in front.
    const QString name = QLatin1String(def.name);
    // The new-object buttons are named btn..., so they are left out of ShortcutActions.
    if (!name.startsWith(QLatin1String("act"))) continue;
    // For actOpen the candidates are "Open" and then "ObjectOpen". The plain name wins if the
    // table has both, and an action with neither is not entered, so the shortcut settings do not
    // reach it through this map.
    if (valueNames.contains(name.mid(3)))
      ShortcutActions.insert(name.mid(3), action);
    else if (valueNames.contains(QStringLiteral("Object") + name.mid(3)))
      ShortcutActions.insert(QStringLiteral("Object") + name.mid(3), action);
  }

  // Comes after the loop, when the action members are filled.
  CreateToolBars();

  // btnNewClick: the current connection window creates the object; the button's picture is the
  // kind. The opening service has told the user of a failure already.
  for (QAction* button :
       {btnNewTable, btnNewIndex, btnNewView, btnNewFunc, btnNewType, btnNewTrigger, btnNewSeq,
        btnNewMView, btnNewConst, btnNewRule, btnNewAgrg, btnNewProc, btnNewPack, btnNewSynonym})
    SetCommand(button, [this, button] {
      // Looked up when the button is pressed, not when it is bound, so the object goes to the
      // connection window current at that moment. Without one the press does nothing.
      TfrmObject* form = CurrentForm();
      if (!form) return;
      // A new editor reads the catalogs at once: not beside a statement of its connection.
      CheckWindowFree(form);
      // This check and the one before it stand outside the try block: an exception from either
      // goes on to the Guarded wrapper of SetCommand, whereas one from actNewExecute ends in the
      // empty handler.
      form->dbsMain->CheckFree();
      try {
        form->actNewExecute(button);
      } catch (...) {
      }
    });

  // BindEditCommands connects to the aboutToShow signal of mnuEdit, so the menus are made before
  // the commands are bound.
  CreateMenus();
  BindCommands();
  // Ends with a first UpdateEditCommands. That one can enable an editor command only after
  // SetCommand has recorded it, which is why the states are computed after the binding.
  BindEditCommands();
}

// Connects the command through Guarded and records the action as bound. It does not enable the
// action; EnableCommand does that. Calling it twice for one action adds a second handler, and both
// would run on a trigger.
void TfrmMain::SetCommand(QAction* action, std::function<void()> command) {
  connect(action, &QAction::triggered, this,
          Guarded([command = std::move(command)](bool) { command(); }));
  bound_.insert(action);
}

// A command is available when something is bound to it and its requirement, if it has one, holds
// now. For btnNewTable that means the handler set in CreateActions and an editor registered for
// ot::Table. The result is not cached.
bool TfrmMain::CommandAvailable(QAction* action) const {
  if (!bound_.contains(action)) return false;
  const auto need = needs_.constFind(action);
  // The comparison with the end comes first, so the iterator is not dereferenced for an action
  // without an entry.
  return need == needs_.constEnd() || (*need)();
}

// Combines the caller's rule for the moment with the lasting availability. UpdateEditCommands
// passes true for actEditCopy, for example, yet the action is enabled only if it is bound. Calling
// setEnabled directly would bypass that test.
void TfrmMain::EnableCommand(QAction* action, bool rule) {
  action->setEnabled(rule && CommandAvailable(action));
}
