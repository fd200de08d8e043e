// The SQL window: components and layout, the connection selector, window settings, closing and
// dropped files.
#include "sqltools/fsql.h"

#include "controls/commandtoolbar.h"
#include "controls/qocomctrls.h"
#include "controls/qodbgrid.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/tabrelayout.h"
#include "frames/rdata.h"
#include "frames/rexplan.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "platform/ui/icons.h"
#include "services/qoreg.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "services/qosub_quote.h"
#include "sqltools/qosqlbld.h"
#include "sqltools/sqleditorparts.h"
#include "workspace/connselector.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <QAction>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Stands alone as the title until a connection is chosen; cmbDBNameSelect then appends the
// connection's text to it and passes it on for the task caption.
const QString kTitle = QStringLiteral("SQL 実行");
// LoadWindowSettings and SaveWindowSettings both build their registry key from this name. Changing
// it leaves the users' stored sizes unread.
const QString kSettings = QStringLiteral("EXECSQL");

// The local files among dropped data.
QStringList DroppedFiles(const QMimeData* Data) {
  // An empty list is how the callers learn that a drop isn't theirs: it results from missing data,
  // from plain text and from URLs that are all remote. In a mixed drop the remote URLs are skipped
  // and the local files kept.
  QStringList files;
  if (!Data || !Data->hasUrls()) return files;
  for (const QUrl& url : Data->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

}  // namespace

// ---- creation ----

TqoForm* TfrmSQL::Create(TfrmObject* AOwner) {
  // The main window becomes the parent, so the SQL window isn't deleted along with the connection
  // window it was opened from. AOwner is the parent only when there is no main window.
  auto* form = new TfrmSQL(frmMain ? static_cast<QWidget*>(frmMain) : AOwner);
  form->CreateTaskButton();
  form->SetWindowImage(10);
  // The list has to be filled before cmbDBNameSelect runs below, because that method takes the
  // owner connection from the list's current entry.
  FillConnectionChoice(form->cmbDBName, AOwner);
  form->Show();
  // Filling the list from code doesn't emit QComboBox::activated, so the first connection has to
  // be taken over by hand. Without this call the window would have neither the owner form nor the
  // title that belong to the chosen entry.
  form->cmbDBNameSelect();
  form->txtSQL->setFocus();
  return form;
}

// A window of another class, or none, is ignored silently. The text replaces what the editor holds
// without a question, and the run takes the same path as the command, only without a sender.
void TfrmSQL::ExecuteText(TqoForm* Window, const QString& Text) {
  auto* form = qobject_cast<TfrmSQL*>(Window);
  if (!form) return;
  form->txtSQL->Lines().SetText(Text);
  form->actExecExecute(nullptr);
}

// The order of the three Create calls matters: the menu and the tool bars take the finished
// actions, and the layout places widgets that CreateComponents has made, the builder page among
// them.
TfrmSQL::TfrmSQL(QWidget* AOwner) : TqoForm(AOwner) {
  setObjectName(QStringLiteral("frmSQL"));
  setWindowTitle(kTitle);
  setAcceptDrops(true);
  CreateActions();
  CreateComponents();
  CreateLayout();
  resize(760, 560);
  InitForm();
}

TfrmSQL::~TfrmSQL() = default;

void TfrmSQL::CreateActions() {
  // Makes an action whose handler is a member without parameters. actExec and actExit are written
  // out instead, since one passes itself as the sender and the other calls Close. Without a main
  // window the actions simply have no image.
  auto action = [this](QAction*& target, const char* name, const QString& caption, int image,
                       void (TfrmSQL::*handler)()) {
    target = new QAction(caption, this);
    target->setObjectName(QLatin1String(name));
    if (frmMain) frmMain->SetImageIndex(target, image);
    connect(target, &QAction::triggered, this,
            Guarded([this, handler](bool) { (this->*handler)(); }));
  };
  actExec = new QAction(QStringLiteral("実行(&E)"), this);
  actExec->setObjectName(QStringLiteral("actExec"));
  if (frmMain) frmMain->SetImageIndex(actExec, 28);
  connect(actExec, &QAction::triggered, this, Guarded([this](bool) { actExecExecute(actExec); }));
  action(actPrev, "actPrev", QStringLiteral("前(&P)"), 35, &TfrmSQL::actPrevExecute);
  action(actNext, "actNext", QStringLiteral("次(&N)"), 36, &TfrmSQL::actNextExecute);
  action(actLog, "actLog", QStringLiteral("履歴(&L)"), 72, &TfrmSQL::actLogExecute);
  action(actOpen, "actOpen", QStringLiteral("開く(&O)"), 17, &TfrmSQL::actOpenExecute);
  action(actSave, "actSave", QStringLiteral("保存(&S)"), 18, &TfrmSQL::actSaveExecute);
  actExit = new QAction(QStringLiteral("終了(&X)"), this);
  actExit->setObjectName(QStringLiteral("actExit"));
  if (frmMain) frmMain->SetImageIndex(actExit, 42);
  connect(actExit, &QAction::triggered, this, Guarded([this](bool) { Close(); }));
  // While a statement runs it asks, as the close box does, instead of being refused.
  SetCloseCommand(actExit);
}

void TfrmSQL::CreateComponents() {
  mnuTool = new QMenuBar(this);
  mnuTool->setObjectName(QStringLiteral("mnuTool"));
  // Keeps the menu inside this window on platforms that would otherwise move it to a menu bar
  // shared by the whole desktop.
  mnuTool->setNativeMenuBar(false);
  mnuSQL = mnuTool->addMenu(QStringLiteral("SQL実行(&O)"));
  mnuSQL->setObjectName(QStringLiteral("mnuSQL"));
  mnuSQL->addActions({actExec, actPrev, actNext, actLog});
  mnuSQL->addSeparator();
  mnuSQL->addActions({actOpen, actSave});

  tolCmd = NewCommandToolBar(this, "tolCmd");
  tolCmd->addActions({actExec, actPrev, actNext, actLog, actExit});
  tolFile = NewCommandToolBar(this, "tolFile");
  tolFile->addActions({actOpen, actSave});
  // Makes a checkable button and appends it to tolFile at once, so the order of the calls is the
  // order on the bar.
  auto check = [this](const char* name, const QString& hint, int image) {
    auto* button = new QToolButton(tolFile);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(true);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    if (frmMain && frmMain->imgMain) button->setIcon(frmMain->imgMain->Icon(image));
    tolFile->addWidget(button);
    return button;
  };
  btnShowDesign = check("btnShowDesign", QStringLiteral("クエリビルダー"), 95);
  btnExplan = check("btnExplan", QStringLiteral("実行計画"), 89);
  // The signal clicked comes after the button has changed its state, so btnExplanClick can read
  // the new state from isChecked. It does not come when code calls setChecked.
  connect(btnExplan, &QToolButton::clicked, this, Guarded([this](bool) { btnExplanClick(); }));

  pnlName = new QWidget(tolFile);
  pnlName->setObjectName(QStringLiteral("pnlName"));
  cmbDBName = new QComboBox(pnlName);
  cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
  cmbDBName->setEditable(false);
  cmbDBName->setMinimumWidth(240);
  cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  pnlName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* name = new QHBoxLayout(pnlName);
  name->setContentsMargins(4, 0, 4, 0);
  name->addWidget(cmbDBName, 1);
  tolFile->addWidget(pnlName);
  // The signal activated reports only a choice made by the user. Code that changes the current
  // entry, such as FollowConnection, must call cmbDBNameSelect itself.
  connect(cmbDBName, &QComboBox::activated, this, Guarded([this](int) { cmbDBNameSelect(); }));

  pnlSQL = new QWidget(this);
  pnlSQL->setObjectName(QStringLiteral("pnlSQL"));
  pnlSQL->setMinimumHeight(30);
  splParam = new QSplitter(Qt::Horizontal, pnlSQL);
  splParam->setObjectName(QStringLiteral("splParam"));
  splParam->setChildrenCollapsible(false);
  txtSQL = new TqoMemo(splParam);
  txtSQL->setObjectName(QStringLiteral("txtSQL"));
  grdParam = new TqoStringGrid(splParam);
  grdParam->setObjectName(QStringLiteral("grdParam"));
  SetUpBindGrid(grdParam, [this] { return BindTypeList(); });
  splParam->addWidget(txtSQL);
  splParam->addWidget(grdParam);
  splParam->setStretchFactor(0, 1);
  splParam->setStretchFactor(1, 0);
  grdParam->hide();
  // Drag and drop events of a scrolling editor arrive at its viewport, not at the editor widget,
  // so eventFilter has to watch the viewport.
  txtSQL->viewport()->installEventFilter(this);

  pagData = new QTabWidget(this);
  pagData->setObjectName(QStringLiteral("pagData"));
  tabData = new QWidget(pagData);
  tabData->setObjectName(QStringLiteral("tabData"));
  fraData = new TfraData(this);
  // The frame is constructed with the window but moves to the page here, which from now on owns
  // and deletes it. The plan's frame below is handled the same way.
  fraData->setParent(tabData);
  fraData->SetTableName(QStringLiteral("SQL"));
  auto* data = new QVBoxLayout(tabData);
  data->setContentsMargins(0, 0, 0, 0);
  data->addWidget(fraData);
  pagData->addTab(tabData, QStringLiteral("結果"));
  TTabRelayoutFilter::Install(pagData);

  pagExplan = new QTabWidget(this);
  pagExplan->setObjectName(QStringLiteral("pagExplan"));
  tabExplan = new QWidget(pagExplan);
  tabExplan->setObjectName(QStringLiteral("tabExplan"));
  fraExplan = new TfraExplan(this);
  fraExplan->setParent(tabExplan);
  auto* plan = new QVBoxLayout(tabExplan);
  plan->setContentsMargins(0, 0, 0, 0);
  plan->addWidget(fraExplan);
  pagExplan->addTab(tabExplan, QStringLiteral("実行計画"));
  pagExplan->hide();

  qrySQL = new TFDQuery(this);
  qrySQL->setObjectName(QStringLiteral("qrySQL"));

  // Has to come before the connect below, since SQLDesign is still null up to this call, and
  // before CreateLayout, which puts pnlBuild into a splitter.
  CreateBuildPage();
  connect(SQLDesign, &TqoSQLDesigner::DesignChanged, this, [this] { UpdateBuildActions(); });

  connect(txtSQL, &QsciScintilla::textChanged, this, [this] { UpdateActions(); });
  lblRole = new QLabel(pnlSQL);
  lblRole->setObjectName(QStringLiteral("lblRole"));
  FRecorded = new sqltools::TStatementRoleBinding(txtSQL, lblRole);
  // The signal textChanged hasn't fired for the empty editor, so the first state is set by hand:
  // running and saving both start disabled.
  UpdateActions();
}

void TfrmSQL::SetRecordedStatement(const QString& Text, const sqltools::TStatementRole& Role) {
  FRecorded->Bind(Text, Role);
}

// An editor holding a single line feed can be saved but not run. Other blank text, such as two
// spaces, leaves both actions enabled.
void TfrmSQL::UpdateActions() {
  const QString text = txtSQL->Lines().Text();
  actExec->setEnabled(!text.isEmpty() && text != QLatin1String("\n"));
  actSave->setEnabled(!text.isEmpty());
}

void TfrmSQL::CreateLayout() {
  auto* sql = new QVBoxLayout(pnlSQL);
  sql->setContentsMargins(0, 0, 0, 0);
  sql->setSpacing(0);
  sql->addWidget(lblRole);
  splBuild = new QSplitter(Qt::Vertical, pnlSQL);
  splBuild->setObjectName(QStringLiteral("splBuild"));
  splBuild->setChildrenCollapsible(false);
  splBuild->addWidget(pnlBuild);
  splBuild->addWidget(splParam);
  // With the factors 0 and 1 the builder page keeps its height when the window grows, and the
  // editor below it takes the extra space. splSQL shares its space the same way: the results grow,
  // the SQL part stays.
  splBuild->setStretchFactor(0, 0);
  splBuild->setStretchFactor(1, 1);
  pnlBuild->setMinimumHeight(kMinPaneHeight);
  sql->addWidget(splBuild, 1);

  auto* results = new QWidget(this);
  auto* stack = new QVBoxLayout(results);
  stack->setContentsMargins(0, 0, 0, 0);
  // Both page controls lie in one stack and the plan's starts hidden; btnExplanClick shows one and
  // hides the other, so each gets the full area when it is visible.
  stack->addWidget(pagData);
  stack->addWidget(pagExplan);

  splSQL = new QSplitter(Qt::Vertical, this);
  splSQL->setObjectName(QStringLiteral("splSQL"));
  splSQL->setChildrenCollapsible(false);
  splSQL->addWidget(pnlSQL);
  splSQL->addWidget(results);
  splSQL->setStretchFactor(0, 0);
  splSQL->setStretchFactor(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(mnuTool);
  layout->addWidget(tolCmd);
  layout->addWidget(tolFile);
  layout->addWidget(splSQL, 1);
}

// The list holds QPointers, so the result can be null for an index in range too, once that frame
// has been destroyed. Callers have to check it in either case.
TfraData* TfrmSQL::DataFrame(int Index) const {
  if (Index < 0 || Index >= fraDatas.size()) return nullptr;
  return fraDatas.at(Index).data();
}

// ---- the connection ----

void TfrmSQL::cmbDBNameSelect() {
  TfrmObject* connection = SelectedConnection(cmbDBName);
  // With no connection selected, the window keeps its previous owner, designer database and title.
  if (!connection) return;
  SetOwnerForm(connection);
  SQLDesign->SetDatabase(connection->dbsMain);
  setWindowTitle(kTitle + QStringLiteral(" - ") + ConnectionTextOf(connection, 0, false));
  SetTaskCaption(ConnectionTaskCaption(kTitle, connection));
}

namespace {

// The connection window of an entry of a connection list.
TfrmObject* ConnectionAt(const QComboBox* List, int Index) {
  // Gives null for an entry whose connection window has been destroyed, and for one that carries
  // no such pointer.
  return List->itemData(Index).value<QPointer<TfrmObject>>().data();
}

}  // namespace

// The window stays open when RefreshConnectionChoice returns true, or when its owner's connection
// counts as lost. It closes in the remaining cases, which include having no owner at all.
void TfrmSQL::DBChange(QObject* /*Sender*/) {
  if (RefreshConnectionChoice(cmbDBName)) return;
  // A connection that was lost keeps its SQL windows and what the user typed in them; its
  // connection window offers them a connection logged on since.
  if (TfrmObject* owner = OwnerForm(); owner && owner->dbsMain->Lost()) return;
  Close();
}

void TfrmSQL::FollowConnection(TfrmObject* Next) {
  // Stays -1 when Next isn't in the list, and then nothing changes. Should Next be listed twice,
  // the later entry is taken.
  int index = -1;
  for (int i = 0; i < cmbDBName->count(); ++i)
    if (ConnectionAt(cmbDBName, i) == Next) index = i;
  if (index < 0) return;
  cmbDBName->setCurrentIndex(index);
  // setCurrentIndex doesn't emit activated, so the owner, the designer's database and the titles
  // are brought in line here.
  cmbDBNameSelect();
}

// Agrees without asking when the text is unmodified or consists of blanks only. Otherwise only the
// answer Yes gives true; any other result keeps the connection.
bool TfrmSQL::ConnectionCloseQuery() {
  if (!txtSQL->Modified() || TrimBlanks(txtSQL->Lines().Text()).isEmpty()) return true;
  // Several SQL windows can be open, so the one in question comes to the front before the message,
  // letting the user see which text would be lost.
  if (frmMain) frmMain->BringWindowToFront(this);
  return ShowMessageBox(QStringLiteral("SQL 実行ウィンドウに、実行も保存もしていないテキストがあり"
                                       "ます。接続を切断すると、このウィンドウも閉じます。"
                                       "\n切断してよろしいですか？"),
                        MB_YESNO | MB_ICONQUESTION) == IDYES;
}

QString TfrmSQL::ConnectionUserName() const {
  TfrmObject* owner = OwnerForm();
  return owner ? owner->dbsMain->Params.Values(QStringLiteral("User_Name")) : QString();
}

void TfrmSQL::WMCodeAssist(TMessageEvent& Message) {
  RunOwnerCodeAssist(txtSQL, this, qrySQL, OwnerForm(), Message);
}

// ---- status bar ----

void TfrmSQL::ShowElapsed(qint64 Milliseconds) const {
  ShowMainStatus(QStringLiteral("処理時間(HH:MM:SS.Ms)：") + FormatElapsed(Milliseconds));
}

QString FormatElapsed(qint64 Milliseconds) {
  // A negative time counts as zero. Example: 3725042 ms gives 1 hour, 62 % 60 = 2 minutes, 3725 %
  // 60 = 5 seconds and 42 ms, shown as "01:02:05.042". Hours aren't wrapped at 24, and from 100 on
  // they simply take more digits.
  const qint64 ms = qMax<qint64>(0, Milliseconds);
  return QStringLiteral("%1:%2:%3.%4")
      .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
      .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
      .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
      .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// ---- the plan page ----

void TfrmSQL::btnExplanClick() {
  // The button's state alone decides which pages show, so calling this again without a change of
  // the button does no harm to the display.
  const bool plan = btnExplan->isChecked();
  if (plan) ResizePlanHeader();
  pagData->setVisible(!plan);
  pagExplan->setVisible(plan);
  txtSQL->CloseCodeAssist();
}

void TfrmSQL::ResizePlanHeader() {
  THeaderControl* header = fraExplan->hedPlan;
  // Four sections are sized below, so a header that has fewer is left alone.
  if (!header || header->count() < 4) return;
  // The first section takes what the fixed ones leave: a window 760 wide gives 431, 100, 80 and
  // 80. At a width of 300 the first value would be -29, which qMax turns into 0.
  const int widths[] = {width() - 329, 100, 80, 80};
  for (int i = 0; i < 4; ++i) header->resizeSection(i, qMax(0, widths[i]));
}

void TfrmSQL::resizeEvent(QResizeEvent* e) {
  TqoForm::resizeEvent(e);
  ResizePlanHeader();
}

// ---- window settings ----

void TfrmSQL::LoadWindowSettings() {
  // Comes before the registry check, so the bind grid starts hidden even when no settings can be
  // read.
  grdParam->hide();
  if (!AppRegistry || !AppRegistry->OpenKey(WindowSettingsKey(kSettings), true)) return;
  const QMdiSubWindow* sub = MdiWindow();
  // A maximized or minimized window keeps its present size. A window without an MDI frame counts
  // as normal.
  const bool normal = !sub || !(sub->isMaximized() || sub->isMinimized());
  if (normal) {
    const int width = AppRegistry->GetInteger(QStringLiteral("Width"), this->width());
    const int height = AppRegistry->GetInteger(QStringLiteral("Height"), this->height());
    if (width > 0 && height > 0) resize(width, height);
  }
  const bool build = AppRegistry->GetBool(QStringLiteral("ShowBuild"), false);
  btnShowDesign->setChecked(build);
  // setChecked doesn't emit clicked, so the page's visibility has to be set here along with the
  // button.
  pnlBuild->setVisible(build);
  // Measured after the resize above, so the limits below fit the restored size. The minimum of 1
  // covers a window lower than its own menu and bars.
  const int client = qMax(1, height() - mnuTool->sizeHint().height() - tolCmd->sizeHint().height() -
                                 tolFile->sizeHint().height());
  const int quarter = client / 4;
  // Each height is limited by the one around it: the SQL part by client, the builder by the SQL
  // part, the designer by the builder. With client 500 and only SQLHeight stored, as 300, quarter
  // is 125, the builder gets min(250, 300) = 250 and the designer min(125, 250) = 125.
  const int sql =
      qMax(30, qMin(AppRegistry->GetInteger(QStringLiteral("SQLHeight"), quarter), client));
  const int buildHeight =
      qMax(60, qMin(AppRegistry->GetInteger(QStringLiteral("BuildHeight"), 2 * quarter), sql));
  const int designHeight =
      qMax(splDesign->handleWidth(),
           qMin(AppRegistry->GetInteger(QStringLiteral("DesignHeight"), quarter), buildHeight));
  AppRegistry->CloseKey();
  // Only the upper pane of each splitter is stored; the lower one gets the rest, at least 1. In
  // the example above that makes 300 and 200, 250 and 50, 125 and 125.
  splSQL->setSizes({sql, qMax(1, client - sql)});
  splBuild->setSizes({buildHeight, qMax(1, sql - buildHeight)});
  splDesign->setSizes({designHeight, qMax(1, buildHeight - designHeight)});
}

void TfrmSQL::SaveWindowSettings() {
  if (!AppRegistry || !AppRegistry->OpenKey(WindowSettingsKey(kSettings), true)) return;
  const QMdiSubWindow* sub = MdiWindow();
  // While the window is maximized or minimized, the stored width and height stay as they were, so
  // the last normal size survives. The splitter heights are written in any state.
  if (!sub || !(sub->isMaximized() || sub->isMinimized())) {
    AppRegistry->WriteInteger(QStringLiteral("Width"), width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), height());
  }
  AppRegistry->WriteInteger(QStringLiteral("SQLHeight"), splSQL->sizes().value(0));
  AppRegistry->WriteBool(QStringLiteral("ShowBuild"), btnShowDesign->isChecked());
  AppRegistry->WriteInteger(QStringLiteral("BuildHeight"), splBuild->sizes().value(0));
  AppRegistry->WriteInteger(QStringLiteral("DesignHeight"), splDesign->sizes().value(0));
  AppRegistry->CloseKey();
}

void TfrmSQL::showEvent(QShowEvent* e) {
  TqoForm::showEvent(e);
  // Show events come again whenever the window is hidden and shown; the button widths and the
  // first focus are set only once, so a later show doesn't move the focus to the editor.
  if (FShown) return;
  FShown = true;
  for (QAction* action : tolCmd->actions())
    if (auto* button = qobject_cast<QToolButton*>(tolCmd->widgetForAction(action)))
      button->setMinimumWidth(78);
  txtSQL->setFocus();
}

// ---- closing ----

void TfrmSQL::FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  // Esc ends a result still being read wherever the focus is in the window.
  if (Key == Qt::Key_Escape && Shift == Qt::NoModifier && !StopReadingResults().isEmpty()) {
    // Key is a reference, and zero marks the key as used up. The condition calls
    // StopReadingResults last, so only a plain Esc cancels anything; when no result was being
    // read, Esc goes on to the base class.
    Key = 0;
    return;
  }
  TqoForm::FormKeyDown(Key, Shift);
}

bool TfrmSQL::FormCloseQuery() {
  // The grids let go of their data source before the window closes. This method never refuses; the
  // question about unsaved text belongs to ConnectionCloseQuery.
  fraData->grdData1->SetDataSource(nullptr);
  fraData->grdData2->SetDataSource(nullptr);
  ShowMainStatus(QString());
  return true;
}

// ---- dropped files ----

void TfrmSQL::dragEnterEvent(QDragEnterEvent* e) {
  // A drag without local files isn't accepted, so Qt offers no drop here.
  if (!DroppedFiles(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void TfrmSQL::dropEvent(QDropEvent* e) {
  const QStringList files = DroppedFiles(e->mimeData());
  if (files.isEmpty()) return;
  e->acceptProposedAction();
  RunGuarded([&] { WMDropFiles(files); });
}

bool TfrmSQL::eventFilter(QObject* Watched, QEvent* E) {
  // Files dropped on the editor come to the window; text dropped there stays the editor's.
  // (The filter sees every event of the application, also before the editor exists.)
  if (txtSQL && Watched == txtSQL->viewport()) {
    switch (E->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(E);
        // Leaves the switch for the base class's filter, so that dragged text can still reach the
        // editor.
        if (DroppedFiles(drag->mimeData()).isEmpty()) break;
        drag->acceptProposedAction();
        // Returning true keeps the event from the editor, which would otherwise handle the drag
        // itself and could undo the acceptance.
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(E);
        const QStringList files = DroppedFiles(drop->mimeData());
        if (files.isEmpty()) break;
        drop->acceptProposedAction();
        RunGuarded([&] { WMDropFiles(files); });
        return true;
      }
      default:
        break;
    }
  }
  return TqoForm::eventFilter(Watched, E);
}
