// The index adviser: components and layout, the connection selector, window settings, the SQL
// history, code completion, the bind-variable grid and the drawing of the two trees.
#include "sqltools/findexadviser.h"

#include "controls/commandtoolbar.h"
#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdparams.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/colors.h"
#include "platform/ui/escape.h"
#include "platform/ui/icons.h"
#include "services/qoreg.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "sqltools/findexadviser_nodes.h"
#include "sqltools/fsql.h"
#include "sqltools/sqleditorparts.h"
#include "workspace/connselector.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("インデックスアドバイザ");
// LoadWindowSettings and SaveWindowSettings both build their registry key from this name; if they
// used different names, a saved size would not be found again.
const QString kSettings = QStringLiteral("INDEXADVISER");

// The header of a tree: the name, the type, the parameters taking the rest, the state.
THeaderControl* MakeHeader(QWidget* Parent, const char* Name, const QString& First,
                           const QString& Last) {
  // Sections are numbered from 0 in the order they are added, and the stretch mode below picks the
  // parameters by index 2. A section put in front of them would move the stretch to another
  // column.
  auto* header = new THeaderControl(Parent);
  header->setObjectName(QLatin1String(Name));
  header->AddSection(First, 220);
  // The type column takes at least its longest text.
  header->AddSection(
      QStringLiteral("タイプ"),
      qMax(120, header->fontMetrics().horizontalAdvance(QStringLiteral("NONUNIQUE INDEX")) + 16));
  header->AddSection(QStringLiteral("パラメータ"), 200);
  header->AddSection(Last, 110);
  // Without this the state column, being the last, would stretch as well; so it keeps its 110
  // pixels and the parameters alone take up the spare width.
  header->setStretchLastSection(false);
  header->setSectionResizeMode(2, QHeaderView::Stretch);
  return header;
}

}  // namespace

// ---- creation ----

TqoForm* TfrmIndexAdviser::Create(TfrmObject* AOwner) {
  // The window belongs to the main window, so that it outlives the connection it started with.
  auto* form = new TfrmIndexAdviser(frmMain ? static_cast<QWidget*>(frmMain) : AOwner);
  form->CreateTaskButton();
  form->SetWindowImage(120);
  // Must come before cmbDBNameChange, which reads the chosen connection back from this selector.
  FillConnectionChoice(form->cmbDBName, AOwner);
  form->Show();
  // Called directly because QComboBox::activated reports only choices made by the user, not a
  // selection set by code. This call makes the chosen connection the window's owner and puts it
  // into the title.
  form->cmbDBNameChange();
  form->FLog = -1;
  form->txtSQL->setFocus();
  return form;
}

// The order of the steps matters. The tool bar, the pop-up menu and the buttons take the actions,
// the trees' final UpdateActions reads the editor, and the layout arranges widgets that must all
// exist. Nothing may change the editor's text before CreateTrees has run, because each change
// calls UpdateActions, which looks at the proposal tree.
TfrmIndexAdviser::TfrmIndexAdviser(QWidget* AOwner) : TqoForm(AOwner) {
  setObjectName(QStringLiteral("frmIndexAdviser"));
  setWindowTitle(kTitle);
  CreateActions();
  CreateComponents();
  CreateTrees();
  CreateLayout();
  resize(760, 600);
  InitForm();
}

TfrmIndexAdviser::~TfrmIndexAdviser() = default;

void TfrmIndexAdviser::CreateActions() {
  // Fills the member passed as target, so an action exists only after its line below has run. A
  // negative image number, or a missing main window, leaves the action without an icon.
  auto action = [this](QAction*& target, const char* name, const QString& caption, int image,
                       auto handler) {
    target = new QAction(caption, this);
    target->setObjectName(QLatin1String(name));
    if (frmMain && image >= 0) frmMain->SetImageIndex(target, image);
    // The handler is captured by value because the connection lives on after this helper and its
    // parameters are gone.
    connect(target, &QAction::triggered, this, Guarded([this, handler](bool) { handler(); }));
  };
  action(actExec, "actExec", QStringLiteral("解析(&E)"), 28, [this] { actExecExecute(actExec); });
  action(actPrev, "actPrev", QStringLiteral("前(&P)"), 35, [this] { actPrevExecute(); });
  action(actNext, "actNext", QStringLiteral("次(&N)"), 36, [this] { actNextExecute(); });
  action(actLog, "actLog", QStringLiteral("履歴(&L)"), 72, [this] { actLogExecute(); });
  action(actExit, "actExit", QStringLiteral("終了(&X)"), 42, [this] { Close(); });
  // While the analysis runs it asks, as the close box does.
  SetCloseCommand(actExit);
  action(actCreate, "actCreate", QStringLiteral("作成"), 46, [this] { actCreateExecute(); });
  action(actTest, "actTest", QStringLiteral("テスト"), 89, [this] { actTestExecute(); });
  action(actNameChange, "actNameChange", QStringLiteral("名前の変更"), 86,
         [this] { actNameChangeExecute(); });
}

void TfrmIndexAdviser::CreateComponents() {
  tolCmd = NewCommandToolBar(this, "tolCmd");
  // Create, test and rename are left out here: they need a selected proposal and are offered by
  // the proposal tree's menu, the first two also by the buttons under it.
  tolCmd->addActions({actExec, actPrev, actNext, actLog, actExit});
  // The column limit and the connection selector: the tool bar's second row (the whole bar
  // does not fit the window's width).
  pnlOption = new QWidget(this);
  pnlOption->setObjectName(QStringLiteral("pnlOption"));
  lblColCount = new QLabel(QStringLiteral("作成するインデックス列の上限数"), pnlOption);
  lblColCount->setObjectName(QStringLiteral("lblColCount"));
  txtColCount = new TqoNumEdit(pnlOption);
  txtColCount->setObjectName(QStringLiteral("txtColCount"));
  txtColCount->setText(QStringLiteral("2"));
  txtColCount->setFixedWidth(40);
  connect(txtColCount, &QLineEdit::textChanged, this,
          Guarded([this](const QString&) { txtColCountChange(); }));
  lblDBName = new QLabel(QStringLiteral("　データベース"), pnlOption);
  lblDBName->setObjectName(QStringLiteral("lblDBName"));
  cmbDBName = new QComboBox(pnlOption);
  cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
  cmbDBName->setEditable(false);
  cmbDBName->setMinimumWidth(240);
  cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  auto* option = new QHBoxLayout(pnlOption);
  option->setContentsMargins(6, 2, 6, 4);
  option->addWidget(lblColCount);
  option->addWidget(txtColCount);
  option->addWidget(lblDBName);
  option->addWidget(cmbDBName, 1);
  connect(cmbDBName, &QComboBox::activated, this, Guarded([this](int) { cmbDBNameChange(); }));

  pnlSQL = new QWidget(this);
  pnlSQL->setObjectName(QStringLiteral("pnlSQL"));
  splParam = new QSplitter(Qt::Horizontal, pnlSQL);
  splParam->setObjectName(QStringLiteral("splParam"));
  splParam->setChildrenCollapsible(false);
  txtSQL = new TqoMemo(splParam);
  txtSQL->setObjectName(QStringLiteral("txtSQL"));
  grdParam = new TqoStringGrid(splParam);
  grdParam->setObjectName(QStringLiteral("grdParam"));
  // The type list is passed as a function, not as a finished list, because Create sets the owner
  // connection only after this constructor, and BindTypeList needs that connection.
  SetUpBindGrid(grdParam, [this] { return BindTypeList(); });
  splParam->addWidget(txtSQL);
  splParam->addWidget(grdParam);
  // Extra width goes to the editor when the window grows; the grid keeps the share CheckBind gave
  // it.
  splParam->setStretchFactor(0, 1);
  splParam->setStretchFactor(1, 0);
  grdParam->hide();

  qrySQL = new TFDQuery(this);
  qrySQL->setObjectName(QStringLiteral("qrySQL"));
  qryTest = new TFDQuery(this);
  qryTest->setObjectName(QStringLiteral("qryTest"));

  connect(txtSQL, &QsciScintilla::textChanged, this, [this] { UpdateActions(); });
  lblRole = new QLabel(pnlSQL);
  lblRole->setObjectName(QStringLiteral("lblRole"));
  FRecorded = new sqltools::TStatementRoleBinding(txtSQL, lblRole);
}

void TfrmIndexAdviser::SetRecordedStatement(const QString& Text,
                                            const sqltools::TStatementRole& Role) {
  FRecorded->Bind(Text, Role);
}

void TfrmIndexAdviser::CreateTrees() {
  const auto tree = [this](QWidget* Panel, const char* Name, THeaderControl* Header) {
    auto* view = new TqoTreeView(Panel);
    view->setObjectName(QLatin1String(Name));
    view->SetHeaderControl(Header);
    view->SetRowSelect(true);
    // Nodes are not edited in place. A double click runs a command instead: open for an existing
    // index, rename for a proposal.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    if (frmMain) view->SetImages(frmMain->imgMain);
    // The selected node in white on the highlight colour, whatever colour it has otherwise.
    QPalette palette = view->palette();
    palette.setColor(QPalette::HighlightedText, Qt::white);
    view->setPalette(palette);
    // Both trees get the filter, but eventFilter acts only on keys of lstIndex; the proposal tree
    // keeps its normal key handling.
    view->installEventFilter(this);
    return view;
  };

  pnlIndex = new QWidget(this);
  pnlIndex->setObjectName(QStringLiteral("pnlIndex"));
  hedIndex = MakeHeader(pnlIndex, "hedIndex", QStringLiteral("現在のインデックス"),
                        QStringLiteral("使用 / 未使用"));
  lstIndex = tree(pnlIndex, "lstIndex", hedIndex);
  popIndex = new QMenu(lstIndex);
  popIndex->setObjectName(QStringLiteral("popIndex"));
  mnuIndexOpen = popIndex->addAction(QStringLiteral("開く(&O)"));
  mnuIndexOpen->setObjectName(QStringLiteral("mnuIndexOpen"));
  mnuIndexDelete = popIndex->addAction(QStringLiteral("削除(&D)"));
  mnuIndexDelete->setObjectName(QStringLiteral("mnuIndexDelete"));
  if (frmMain) {
    frmMain->SetImageIndex(mnuIndexOpen, 17);
    frmMain->SetImageIndex(mnuIndexDelete, 41);
  }
  connect(mnuIndexOpen, &QAction::triggered, this, Guarded([this](bool) { mnuIndexOpenClick(); }));
  connect(mnuIndexDelete, &QAction::triggered, this,
          Guarded([this](bool) { mnuIndexDeleteClick(); }));
  // The menu commands work on the selected node, so the node under the pointer is selected first.
  // A click on the empty area finds no node and leaves the selection as it was.
  connect(lstIndex, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    if (TqoTreeNode* node = lstIndex->NodeFromIndex(lstIndex->indexAt(At)))
      lstIndex->SetSelected(node);
    const TqoTreeNode* index = SelectedIndex();
    // Opening also needs an editor registered in Neighbours.frmIndex; deleting needs only a
    // selected index.
    mnuIndexOpen->setEnabled(index && Neighbours.frmIndex.Create);
    mnuIndexDelete->setEnabled(index != nullptr);
    popIndex->exec(lstIndex->viewport()->mapToGlobal(At));
  });
  connect(lstIndex, &QTreeWidget::itemDoubleClicked, this,
          Guarded([this](QTreeWidgetItem*, int) { mnuIndexOpenClick(); }));

  pnlNewIndex = new QWidget(this);
  pnlNewIndex->setObjectName(QStringLiteral("pnlNewIndex"));
  hedNewIndex = MakeHeader(pnlNewIndex, "hedNewIndex", QStringLiteral("作成するインデックス"),
                           QStringLiteral("未作成/作成済"));
  lstNewIndex = tree(pnlNewIndex, "lstNewIndex", hedNewIndex);
  popNewIndex = new QMenu(lstNewIndex);
  popNewIndex->setObjectName(QStringLiteral("popNewIndex"));
  popNewIndex->addActions({actCreate, actTest, actNameChange});
  connect(lstNewIndex, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    if (TqoTreeNode* node = lstNewIndex->NodeFromIndex(lstNewIndex->indexAt(At)))
      lstNewIndex->SetSelected(node);
    // Brings the three commands up to date for the node just selected, before the menu shows them.
    UpdateActions();
    popNewIndex->exec(lstNewIndex->viewport()->mapToGlobal(At));
  });
  connect(lstNewIndex, &QTreeWidget::itemDoubleClicked, this,
          Guarded([this](QTreeWidgetItem*, int) { actNameChangeExecute(); }));
  connect(lstNewIndex, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });

  btnCreate = new QPushButton(actCreate->text(), pnlNewIndex);
  btnCreate->setObjectName(QStringLiteral("btnCreate"));
  btnTest = new QPushButton(actTest->text(), pnlNewIndex);
  btnTest->setObjectName(QStringLiteral("btnTest"));
  for (QPushButton* button : {btnCreate, btnTest}) {
    button->setAutoDefault(false);
    button->setMinimumWidth(90);
  }
  // The buttons hold no logic of their own: a click triggers the action, and enabledChanged copies
  // the action's state to the button. Enable or disable the action, not the button, or the two
  // drift apart.
  connect(btnCreate, &QPushButton::clicked, actCreate, &QAction::trigger);
  connect(btnTest, &QPushButton::clicked, actTest, &QAction::trigger);
  connect(actCreate, &QAction::enabledChanged, btnCreate, &QWidget::setEnabled);
  connect(actTest, &QAction::enabledChanged, btnTest, &QWidget::setEnabled);
  // The proposal commands follow the focus: they act on the proposal tree and its buttons.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget*) { UpdateActions(); });

  // Actions start out enabled, and enabledChanged fires only on a change. This first call turns
  // the proposal commands off and, through the connections above, the two buttons with them, so it
  // has to stay after those connections.
  UpdateActions();
}

void TfrmIndexAdviser::CreateLayout() {
  auto* sql = new QVBoxLayout(pnlSQL);
  sql->setContentsMargins(0, 0, 0, 0);
  sql->addWidget(lblRole);
  sql->addWidget(splParam);

  auto* index = new QVBoxLayout(pnlIndex);
  index->setContentsMargins(0, 0, 0, 0);
  index->setSpacing(0);
  index->addWidget(hedIndex);
  index->addWidget(lstIndex, 1);

  auto* proposals = new QVBoxLayout(pnlNewIndex);
  proposals->setContentsMargins(0, 0, 0, 0);
  proposals->setSpacing(0);
  proposals->addWidget(hedNewIndex);
  proposals->addWidget(lstNewIndex, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(4, 4, 4, 4);
  buttons->addStretch(1);
  buttons->addWidget(btnCreate);
  buttons->addWidget(btnTest);
  proposals->addLayout(buttons);

  splMain = new QSplitter(Qt::Vertical, this);
  splMain->setObjectName(QStringLiteral("splMain"));
  splMain->setChildrenCollapsible(false);
  // The order of the three panels is the order of the heights LoadWindowSettings passes to
  // setSizes.
  splMain->addWidget(pnlSQL);
  splMain->addWidget(pnlIndex);
  splMain->addWidget(pnlNewIndex);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tolCmd);
  layout->addWidget(pnlOption);
  layout->addWidget(splMain, 1);
}

void TfrmIndexAdviser::UpdateActions() {
  const QString text = txtSQL->Lines().Text();
  // A lone line break counts as an empty editor. Other blank text, such as a single space, still
  // enables the analysis.
  actExec->setEnabled(!text.isEmpty() && text != QLatin1String("\n"));
  const bool proposal = ProposalActionsAllowed();
  for (QAction* action : {actCreate, actTest, actNameChange}) action->setEnabled(proposal);
}

bool TfrmIndexAdviser::ProposalActionsAllowed() const {
  // A selected proposal is not enough: once the focus moves to the editor, for example, the
  // commands go off although the node stays selected. The focusChanged connection in CreateTrees
  // triggers the new check.
  const QWidget* focus = QApplication::focusWidget();
  // The pop-up menu takes the focus while it is open; its commands stay as they were opened.
  const bool onProposals = focus == lstNewIndex || focus == btnCreate || focus == btnTest ||
                           (popNewIndex && popNewIndex->isVisible());
  return onProposals && SelectedProposal();
}

TqoTreeNode* TfrmIndexAdviser::SelectedProposal() const {
  TqoTreeNode* node = lstNewIndex->Selected();
  // Level 0 holds the tables and level 1 the proposals, so a selected table gives no proposal.
  if (!node || node->Level() != 1) return nullptr;
  // The sub-items follow the header after the name: 0 is the type, 1 the parameters, 2 the state.
  // Only a proposal still marked as not created is returned, so one marked as created can no
  // longer be created, tested or renamed. The text must match the one written into the node
  // exactly.
  return node->SubItems().value(2) == QStringLiteral("未作成") ? node : nullptr;
}

TqoTreeNode* TfrmIndexAdviser::SelectedIndex() const {
  TqoTreeNode* node = lstIndex->Selected();
  // A node without sub-items is not taken for an index, so callers can rely on at least one being
  // there.
  if (!node || node->Level() != 1 || node->SubItems().isEmpty()) return nullptr;
  return node;
}

// ---- the connection ----

void TfrmIndexAdviser::cmbDBNameChange() {
  TfrmObject* connection = SelectedConnection(cmbDBName);
  // With no connection chosen the window keeps the owner and the title it has.
  if (!connection) return;
  // Rebinds every query of the window, qrySQL and qryTest included, to the new connection.
  qrySQL->Close();
  // Both queries are closed while they still belong to the old connection; a result left open
  // would come from a database the window no longer works on.
  qryTest->Close();
  SetOwnerForm(connection);
  setWindowTitle(kTitle + QStringLiteral(" - ") + ConnectionTextOf(connection, 0, false));
  SetTaskCaption(ConnectionTaskCaption(kTitle, connection));
}

void TfrmIndexAdviser::DBChange(QObject* /*Sender*/) {
  if (!RefreshConnectionChoice(cmbDBName)) Close();
}

void TfrmIndexAdviser::WMCodeAssist(TMessageEvent& Message) {
  // Completion is handed qrySQL, the query the analysis uses too, so no code should expect a
  // result to stay open in it between commands.
  RunOwnerCodeAssist(txtSQL, this, qrySQL, OwnerForm(), Message);
}

// ---- the column limit ----

void TfrmIndexAdviser::txtColCountChange() {
  // Runs at every keystroke and objects only to the exact text "0". An empty field passes, so the
  // user can clear the old number and type a new one; typing 10 passes through "1" without a
  // warning.
  if (txtColCount->text() != QLatin1String("0")) return;
  ShowMessageBox(adviser::ColCountMessage(), MB_ICONWARNING);
  txtColCount->setFocus();
  // With the zero selected, the next digit typed replaces it.
  txtColCount->selectAll();
}

// ---- the SQL history ----

void TfrmIndexAdviser::actPrevExecute() {
  // The flag gives the direction: true steps back here, false steps forward in actNextExecute. The
  // two callbacks let the shared stepper either load the entry FLog stands at or empty the editor.
  StepSQLHistory(
      FLog, true, txtSQL, [this] { LoadHistoryEntry(); }, [this] { SetEditorText(QString()); });
}

void TfrmIndexAdviser::actNextExecute() {
  StepSQLHistory(
      FLog, false, txtSQL, [this] { LoadHistoryEntry(); }, [this] { SetEditorText(QString()); });
}

void TfrmIndexAdviser::actLogExecute() {
  // When no entry is chosen, the editor keeps its text.
  if (ChooseSQLHistory(this, FLog)) LoadHistoryEntry();
}

void TfrmIndexAdviser::LoadHistoryEntry() {
  // FLog must already stand at the wanted entry, since the text is fetched by that position.
  const TWaitCursor cursor;
  txtSQL->Lines().Clear();
  SetEditorText(SQLHistoryText(FLog));
}

// A text from the history is nothing new to record and nothing to undo.
void TfrmIndexAdviser::SetEditorText(const QString& Text) {
  SetUnrecordedText(txtSQL, Text);
  UpdateActions();
}

// ---- the bind-variable grid ----

void TfrmIndexAdviser::CheckBind(TFDParams& Params) {
  // Works over two runs of the same command. For a statement with the parameters id and day, the
  // first run shows the grid with three rows, a heading and one per name, and aborts so that the
  // values can be typed. The second run finds the same names in the same rows, so nothing has
  // changed and the values go to the parameters.
  const int count = Params.Count();
  if (count == 0) {
    grdParam->hide();
    return;
  }
  bool changed = false;
  if (grdParam->isHidden()) {
    // Shown first: a splitter gives no width to a hidden widget.
    grdParam->show();
    // A third of the panel, but at least 90 pixels. With a panel 600 wide the grid gets 200, and
    // each of its three columns 200 / 3 - 2 = 64.
    const int width = qMax(90, pnlSQL->width() / 3);
    splParam->setSizes({qMax(1, splParam->width() - width), width});
    for (int c = 0; c < 3; ++c) grdParam->SetColWidths(c, width / 3 - 2);
    changed = true;
  }
  // One row more than there are parameters, for the heading in row 0.
  if (grdParam->RowCount() != count + 1) {
    grdParam->SetRowCount(count + 1);
    changed = true;
  }
  grdParam->SetHeader(
      {QStringLiteral("バインド変数名"), QStringLiteral("値"), QStringLiteral("型")});
  for (int k = 1; k <= count; ++k) {
    const QString name = Params[k - 1].Name();
    // A typed value is kept only while its row still holds the same name. If another parameter has
    // moved into the row, the old value is cleared, and the user is asked again.
    if (grdParam->Cells(0, k) != name) {
      changed = true;
      grdParam->SetCells(1, k, QString());
    }
    grdParam->SetCells(0, k, name);
  }
  grdParam->SetFixedRows(1);
  grdParam->SetCol(1);
  // Row 1 is there in any case, because a statement without parameters has already returned above.
  grdParam->SetRow(1);
  grdParam->show();
  if (changed) {
    ShowMainStatus(QStringLiteral("バインド変数値を入力して下さい。"));
    // Leaves through an exception, so nothing the caller has after CheckBind runs with values
    // still missing.
    Abort();
  }
  // Grid rows start at 1 below the heading while Params counts from 0. A value left empty is
  // passed on as it is; the user is not asked a second time.
  for (int k = 1; k <= count; ++k)
    SetBindParamValue(Params[k - 1], grdParam->Cells(2, k), grdParam->Cells(1, k));
}

QStringList TfrmIndexAdviser::BindTypeList() {
  if (!FTypeListBuilt) {
    TfrmObject* owner = OwnerForm();
    // Returns before the list is marked as built, so a call without a connection does not fix an
    // empty list for good.
    if (!owner) return {};
    L_tstrTypLst = BindTypeNames(owner, ObjType());
    FTypeListBuilt = true;
  }
  return L_tstrTypLst;
}

// ---- keys of the trees ----

bool TfrmIndexAdviser::eventFilter(QObject* Watched, QEvent* E) {
  if (Watched == lstIndex && E->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(E);
    // The Enter key of the numeric keypad arrives with KeypadModifier, so that modifier is
    // accepted too. Combinations such as Ctrl+Delete go on to the base class.
    if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // RunGuarded handles errors here because Qt does not support exceptions leaving an event
        // handler.
        RunGuarded([this] { mnuIndexOpenClick(); });
        // Reports the key as handled, so the tree does not react to it as well.
        return true;
      }
      if (key->key() == Qt::Key_Delete) {
        RunGuarded([this] { mnuIndexDeleteClick(); });
        return true;
      }
    }
  }
  return TqoForm::eventFilter(Watched, E);
}

// ---- window settings ----

void TfrmIndexAdviser::LoadWindowSettings() {
  grdParam->hide();
  // Without the registry key the method ends here, and the size, the column limit and the splitter
  // keep what the constructor gave them.
  if (!AppRegistry || !AppRegistry->OpenKey(WindowSettingsKey(kSettings), true)) return;
  const QMdiSubWindow* sub = MdiWindow();
  // The stored size applies only to a window in its normal state; a window without an MDI frame
  // counts as normal.
  if (!sub || !(sub->isMaximized() || sub->isMinimized())) {
    const int width = AppRegistry->GetInteger(QStringLiteral("Width"), this->width());
    const int height = AppRegistry->GetInteger(QStringLiteral("Height"), this->height());
    if (width > 0 && height > 0) resize(width, height);
  }
  // A stored 0 or negative limit becomes 1, so loading never puts in the value txtColCountChange
  // warns about.
  txtColCount->SetValueInt(qMax(1, AppRegistry->GetInteger(QStringLiteral("ColCount"), 2)));
  AppRegistry->CloseKey();
  // The editor, the existing indexes and the proposals share the height; the lists a little
  // more than the editor.
  const int client =
      qMax(3, height() - tolCmd->sizeHint().height() - pnlOption->sizeHint().height());
  // The editor gets 2/7, each list 5/14. The last part is what remains, so rounding loses no
  // pixel: a height of 500 gives 142, 178 and 180.
  splMain->setSizes({client * 2 / 7, client * 5 / 14, client - client * 2 / 7 - client * 5 / 14});
}

void TfrmIndexAdviser::SaveWindowSettings() {
  if (!AppRegistry || !AppRegistry->OpenKey(WindowSettingsKey(kSettings), true)) return;
  const QMdiSubWindow* sub = MdiWindow();
  // The size of a maximized or minimized window is not written, so the last normal size stays
  // stored for the next window. The column limit below is written in every state.
  if (!sub || !(sub->isMaximized() || sub->isMinimized())) {
    AppRegistry->WriteInteger(QStringLiteral("Width"), width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), height());
  }
  AppRegistry->WriteInteger(QStringLiteral("ColCount"), txtColCount->ValueInt());
  AppRegistry->CloseKey();
}

void TfrmIndexAdviser::showEvent(QShowEvent* e) {
  TqoForm::showEvent(e);
  // The rest is done at the first showing only; a window shown again does not pull the focus back
  // to the editor.
  if (FShown) return;
  FShown = true;
  for (QAction* action : tolCmd->actions())
    if (auto* button = qobject_cast<QToolButton*>(tolCmd->widgetForAction(action)))
      button->setMinimumWidth(78);
  txtSQL->setFocus();
}

bool TfrmIndexAdviser::FormCloseQuery() {
  // Clears the main window's status line, where CheckBind may have left its request for values,
  // and then agrees to the closing.
  ShowMainStatus(QString());
  return true;
}
