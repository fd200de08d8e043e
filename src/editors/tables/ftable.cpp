/*
 * Builds the table editor and steers its pages, from opening to resizing, printing and deleting.
 * The constructor makes the widgets page by page; Create and CreateHidden then set the names
 * before the new-or-existing state, and Create alone loads and shows the window. GetScript does
 * without the window and writes from catalog facts. IsNew and ToastReadOnly decide between them
 * which pages and actions are open. Columns are edited in grdColumn and constraints are listed in
 * lstConst, and the widths of both are fitted to their contents.
 */
#include "editors/tables/ftable.h"

#include "editors/tables/ftable_script.h"
#include "frames/openpage.h"

#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "frames/rcross.h"
#include "frames/rframes.h"
#include "frames/rgrant.h"
#include "frames/rpartition.h"
#include "frames/rstorage.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "services/qoreg.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Runs a handler on a key of a control: Enter opens, Delete deletes.
class TKeyHandler : public QObject {
 public:
  // The parent owns the handler, so it lives as long as the control it is installed on.
  TKeyHandler(QObject* Parent, QList<int> Keys, std::function<void()> Handler)
      : QObject(Parent), keys_(std::move(Keys)), handler_(std::move(Handler)) {}

 protected:
  // Returning true swallows the key, so the control does not act on it as well; other events pass
  // through. Modifier keys are not looked at. Qt does not support exceptions that leave an event
  // handler, hence the guarded call.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    if (!keys_.contains(static_cast<QKeyEvent*>(e)->key())) return false;
    RunGuarded(handler_);
    return true;
  }

 private:
  QList<int> keys_;
  std::function<void()> handler_;
};

// The designed widths of the column grid's columns; columns with longer texts grow to fit.
constexpr int kColumnWidths[colColumnCount] = {48, 175, 100, 92, 39, 107, 133};
// Name, type and parameter of a constraint. FitColumnWidths takes these as lower bounds.
constexpr int kConstWidths[] = {180, 120, 200};
// No column grows past this: a long default or constraint text stays readable by its hint
// and the column sizing.
constexpr int kMaxFitWidth = 420;

QToolButton* ToolButton(QWidget* Parent, const char* Name, const QString& Hint, int Image) {
  auto* button = new QToolButton(Parent);
  button->setObjectName(QLatin1String(Name));
  button->setToolTip(Hint);
  button->setIcon(frames::MainIcon(Image));
  button->setAutoRaise(true);
  return button;
}

}  // namespace

const TEditorValues TfrmTable::Values{ot::Table, QStringLiteral("TABLE"), 4,
                                      QStringLiteral("TABLE")};

// ---- Construction ----

TfrmTable::TfrmTable(TfrmObject* AOwner) : TqoTableForm(AOwner, Values) {
  setObjectName(QStringLiteral("frmTable"));
  resize(820, 600);
  CreateStandardActions();
  // Must exist before the menu and the command bar are built, since their lists take the pointer
  // itself.
  actDataGenerate = NewAction("actDataGenerate", QStringLiteral("生成(&W)"),
                              QStringLiteral("テーブルデータを自動生成します。"), 103,
                              [this] { actDataGenerateExecute(); });
  CreateOutputActions();
  CreateMenu({actCompile, actDelete, actDataGenerate, nullptr, actPrint});
  CreateCommandBar({actCompile, actDataGenerate, actOutput, actDelete, actRefresh, actExit});
  CreateNamePanel({nfSchema, nfName});
  CreatePages();
  // The pages are added empty and in tab order; the methods below need them as parents for their
  // controls.
  tabDefine = AddPage("tabDefine", QStringLiteral("定義情報"));
  AddSourcePage();
  tabData = AddPage("tabData", QStringLiteral("データ"));
  tabStorage = AddPage("tabStorage", QStringLiteral("領域情報"));
  tabPartition = AddPage("tabPartition", QStringLiteral("パーティション"));
  tabPolicy = AddPage("tabPolicy", QStringLiteral("行ポリシー"));
  tabGrant = AddPage("tabGrant", QStringLiteral("権限"));
  tabCross = AddPage("tabCross", QStringLiteral("相関"));
  CreateDefinePage();
  CreateDataPage();
  CreateFramePages();
  CreatePolicyPage();
  LayOut();

  // The queries are children of the window and are freed with it.
  const auto query = [this](const char* name) {
    auto* q = new TFDQuery(this);
    q->setObjectName(QLatin1String(name));
    return q;
  };
  qryTable = query("qryTable");
  qryConstRef = query("qryConstRef");
  qryPolicy = query("qryPolicy");
  qryWork = query("qryWork");

  // textChanged also fires when code sets the text, so loading a comment passes through OnChange
  // too. The next connection needs chkPolicy, which CreatePolicyPage has made by now.
  connect(txtComment, &QLineEdit::textChanged, this,
          Guarded([this](const QString&) { OnChange(); }));
  connect(chkPolicy, &TqoCheckBox::Click, this, Guarded([this] { OnChange(); }));
}

void TfrmTable::CreateDefinePage() {
  auto* page = new QVBoxLayout(tabDefine);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  pnlComment = new QWidget(tabDefine);
  pnlComment->setObjectName(QStringLiteral("pnlComment"));
  auto* comment = new QHBoxLayout(pnlComment);
  comment->setContentsMargins(4, 2, 4, 2);
  lblComment = new QLabel(QStringLiteral("コメント"), pnlComment);
  lblComment->setObjectName(QStringLiteral("lblComment"));
  txtComment = new TqoStrEdit(pnlComment);
  txtComment->setObjectName(QStringLiteral("txtComment"));
  comment->addWidget(lblComment);
  comment->addWidget(txtComment, 1);
  page->addWidget(pnlComment);

  splConst = new QSplitter(Qt::Vertical, tabDefine);
  splConst->setObjectName(QStringLiteral("splConst"));
  // Neither panel can be dragged down to nothing, so the grid and the constraints both stay
  // reachable.
  splConst->setChildrenCollapsible(false);
  page->addWidget(splConst, 1);

  auto* pnlColumn = new QWidget(splConst);
  pnlColumn->setObjectName(QStringLiteral("pnlColumn"));
  auto* columns = new QHBoxLayout(pnlColumn);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);
  tolColumn = new QWidget(pnlColumn);
  tolColumn->setObjectName(QStringLiteral("tolColumn"));
  auto* tools = new QVBoxLayout(tolColumn);
  tools->setContentsMargins(1, 1, 1, 1);
  tools->setSpacing(1);
  btnColInsert = ToolButton(tolColumn, "btnColInsert", QStringLiteral("列の追加"), 39);
  btnColDelete = ToolButton(tolColumn, "btnColDelete", QStringLiteral("列の削除"), 40);
  actColUp = NewAction("actColUp", QStringLiteral("上へ移動"), QStringLiteral("上へ移動"), 35,
                       [this] { actColUpExecute(); });
  actColDown = NewAction("actColDown", QStringLiteral("下へ移動"), QStringLiteral("下へ移動"), 36,
                         [this] { actColDownExecute(); });
  btnColUp = ToolButton(tolColumn, "btnColUp", QStringLiteral("上へ移動"), 35);
  // The default action takes over the button's icon, hint and enabled state, so UpdateActions has
  // only the action to switch. The insert and delete buttons have no action and are connected to
  // their clicks below.
  btnColUp->setDefaultAction(actColUp);
  btnColUp->setToolButtonStyle(Qt::ToolButtonIconOnly);
  btnColDown = ToolButton(tolColumn, "btnColDown", QStringLiteral("下へ移動"), 36);
  btnColDown->setDefaultAction(actColDown);
  btnColDown->setToolButtonStyle(Qt::ToolButtonIconOnly);
  for (QToolButton* b : {btnColInsert, btnColDelete, btnColUp, btnColDown}) tools->addWidget(b);
  tools->addStretch(1);
  connect(btnColInsert, &QToolButton::clicked, this,
          Guarded([this](bool) { btnColInsertClick(); }));
  connect(btnColDelete, &QToolButton::clicked, this,
          Guarded([this](bool) { btnColDeleteClick(); }));

  grdColumn = new TqoStringGrid(pnlColumn);
  grdColumn->setObjectName(QStringLiteral("grdColumn"));
  grdColumn->SetColCount(colColumnCount);
  // No column is fixed, because the first one holds the primary key check box and must be
  // editable.
  grdColumn->SetFixedCols(0);
  // One heading row and one empty data row, so there is a cell at row 1 for Create to put the
  // focus on.
  grdColumn->SetRowCount(2);
  grdColumn->SetFixedRows(1);
  grdColumn->SetDefaultRowHeight(20);
  grdColumn->SetOptions(grdColumn->Options() + goEditing + goColSizing + goTabs);
  grdColumn->SetHeader({QStringLiteral("主キー"), QStringLiteral("項目名"), QStringLiteral("型"),
                        QStringLiteral("長さ"), QStringLiteral("必須"), QStringLiteral("省略時値"),
                        QStringLiteral("コメント")});
  for (int c = 0; c < colColumnCount; ++c) grdColumn->SetColWidths(c, kColumnWidths[c]);
  grdColumn->SetGridMode(geAccess);
  SetEditStyles();
  grdColumn->OnSelectCell = [this](TCustomGrid*, int ACol, int ARow, bool& CanSelect) {
    grdColumnSelectCell(ACol, ARow, CanSelect);
  };
  grdColumn->OnSetEditText = [this](TCustomGrid*, int ACol, int ARow, const QString& Value) {
    grdColumnSetEditText(ACol, ARow, Value);
  };
  grdColumn->OnGetPickListitems = [this](int ACol, int ARow, QStringList& Items) {
    grdColumnGetPickListitems(ACol, ARow, Items);
  };
  grdColumn->OnEditButtonClick = [this](QObject*) { grdColumnEditButtonClick(); };
  grdColumn->OnShowEditor = [](TqoStringGrid*, int ACol, int, TqoInplaceEditor* Editor) {
    // Type names and lengths are typed without the input method.
    if (Editor)
      Editor->setAttribute(Qt::WA_InputMethodEnabled, ACol != colType && ACol != colLength);
  };
  columns->addWidget(tolColumn);
  columns->addWidget(grdColumn, 1);
  splConst->addWidget(pnlColumn);

  pnlConst = new QWidget(splConst);
  pnlConst->setObjectName(QStringLiteral("pnlConst"));
  auto* constraints = new QHBoxLayout(pnlConst);
  constraints->setContentsMargins(0, 0, 0, 0);
  constraints->setSpacing(0);
  auto* tolConst = new QWidget(pnlConst);
  tolConst->setObjectName(QStringLiteral("tolConst"));
  auto* constTools = new QVBoxLayout(tolConst);
  constTools->setContentsMargins(1, 1, 1, 1);
  constTools->setSpacing(1);
  btnConstOpen = ToolButton(tolConst, "btnConstOpen", QStringLiteral("開く"), 17);
  btnConstDelete = ToolButton(tolConst, "btnConstDelete", QStringLiteral("削除"), 41);
  constTools->addWidget(btnConstOpen);
  constTools->addWidget(btnConstDelete);
  constTools->addStretch(1);
  connect(btnConstOpen, &QToolButton::clicked, this,
          Guarded([this](bool) { mnuConstOpenClick(); }));
  connect(btnConstDelete, &QToolButton::clicked, this,
          Guarded([this](bool) { mnuConstDeleteClick(); }));
  auto* tree = new QVBoxLayout;
  tree->setContentsMargins(0, 0, 0, 0);
  tree->setSpacing(0);
  hedConst = new THeaderControl(pnlConst);
  hedConst->setObjectName(QStringLiteral("hedConst"));
  hedConst->AddSection(QStringLiteral("名前"), kConstWidths[0]);
  hedConst->AddSection(QStringLiteral("タイプ"), kConstWidths[1]);
  hedConst->AddSection(QStringLiteral("パラメータ"), kConstWidths[2]);
  lstConst = new TqoTreeView(pnlConst);
  lstConst->setObjectName(QStringLiteral("lstConst"));
  lstConst->SetImages(frames::MainImages());
  lstConst->SetHeaderControl(hedConst);
  lstConst->SetRowSelect(true);
  lstConst->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A double click opens the constraint and must not fold or unfold its node as well.
  lstConst->setExpandsOnDoubleClick(false);
  // Without this policy Qt does not emit customContextMenuRequested, and the menu would not
  // appear.
  lstConst->setContextMenuPolicy(Qt::CustomContextMenu);
  tree->addWidget(hedConst);
  tree->addWidget(lstConst, 1);
  constraints->addWidget(tolConst);
  constraints->addLayout(tree, 1);
  splConst->addWidget(pnlConst);
  splConst->setStretchFactor(0, 1);
  splConst->setStretchFactor(1, 0);

  popConst = new QMenu(this);
  popConst->setObjectName(QStringLiteral("popConst"));
  mnuConstOpen = popConst->addAction(frames::MainIcon(17), QStringLiteral("開く(&O)"));
  mnuConstOpen->setObjectName(QStringLiteral("mnuConstOpen"));
  mnuConstDelete = popConst->addAction(frames::MainIcon(41), QStringLiteral("削除(&D)"));
  mnuConstDelete->setObjectName(QStringLiteral("mnuConstDelete"));
  mnuConstNew = popConst->addAction(QStringLiteral("新規作成(&N)"));
  mnuConstNew->setObjectName(QStringLiteral("mnuConstNew"));
  // Tool buttons, menu items, the double click and the keys share the same two handlers for
  // opening and deleting, so a condition added there holds for all of these ways in. Creating a
  // constraint is offered by the menu alone.
  connect(mnuConstOpen, &QAction::triggered, this, Guarded([this](bool) { mnuConstOpenClick(); }));
  connect(mnuConstDelete, &QAction::triggered, this,
          Guarded([this](bool) { mnuConstDeleteClick(); }));
  connect(mnuConstNew, &QAction::triggered, this, Guarded([this](bool) { mnuConstNewClick(); }));
  // popConstPopup runs before the menu appears, so changes it makes to the items are seen at once.
  // The position is relative to the viewport, not to the whole tree with its frame.
  connect(lstConst, &QWidget::customContextMenuRequested, this, Guarded([this](const QPoint& pos) {
            popConstPopup();
            popConst->popup(lstConst->viewport()->mapToGlobal(pos));
          }));
  connect(lstConst, &QAbstractItemView::doubleClicked, this,
          Guarded([this](const QModelIndex&) { mnuConstOpenClick(); }));
  // Return is the main key and Enter the one on the number pad. The two filters have no key in
  // common, so the order in which Qt calls them does not matter.
  lstConst->installEventFilter(
      new TKeyHandler(lstConst, {Qt::Key_Return, Qt::Key_Enter}, [this] { mnuConstOpenClick(); }));
  lstConst->installEventFilter(
      new TKeyHandler(lstConst, {Qt::Key_Delete}, [this] { mnuConstDeleteClick(); }));
}

// Ties columns to editors: the pick list of the type column asks grdColumnGetPickListitems for its
// items, and the buttons of the default and comment columns lead to grdColumnEditButtonClick. Both
// the page construction and CreateHidden call it.
void TfrmTable::SetEditStyles() {
  grdColumn->SetEditStyles(colPrimary, geCheckBox);
  grdColumn->SetEditStyles(colName, geSimple);
  grdColumn->SetEditStyles(colType, gePickList);
  grdColumn->SetEditStyles(colLength, geSimple);
  grdColumn->SetEditStyles(colNotNull, geCheckBox);
  grdColumn->SetEditStyles(colDefault, geEllipsis);
  grdColumn->SetEditStyles(colComment, geEllipsis);
}

void TfrmTable::CreateFramePages() {
  fraStorage = new TfraStorage(this);
  PlaceFrame(tabStorage, fraStorage);
  fraPartition = new TfraPartition(this);
  PlaceFrame(tabPartition, fraPartition);
  fraGrant = new TfraGrant(this);
  PlaceFrame(tabGrant, fraGrant);
  fraCross = new TfraCross(this);
  PlaceFrame(tabCross, fraCross);
}

// Puts the list of policies above the details of the selected one. The list and the detail boxes
// are read-only; the check box is the one control here whose click counts as a change of the
// table.
void TfrmTable::CreatePolicyPage() {
  auto* page = new QVBoxLayout(tabPolicy);
  page->setContentsMargins(4, 4, 4, 4);
  page->setSpacing(4);
  auto* top = new QHBoxLayout;
  chkPolicy = new TqoCheckBox(QStringLiteral("行ポリシーを有効にする"), tabPolicy);
  chkPolicy->setObjectName(QStringLiteral("chkPolicy"));
  btnPolicyForm = new QPushButton(QStringLiteral("作成画面"), tabPolicy);
  btnPolicyForm->setObjectName(QStringLiteral("btnPolicyForm"));
  btnPolicyForm->setVisible(false);
  top->addWidget(chkPolicy);
  top->addStretch(1);
  top->addWidget(btnPolicyForm);
  page->addLayout(top);

  auto* split = new QSplitter(Qt::Vertical, tabPolicy);
  split->setObjectName(QStringLiteral("splPolicy"));
  lstPolicy = new TqoListView(split);
  lstPolicy->setObjectName(QStringLiteral("lstPolicy"));
  lstPolicy->AddColumn(QStringLiteral("ポリシー名"), 140);
  // The commands take columns 1 to 4, between the policy name in 0 and the roles in 5. Code that
  // fills the list by index depends on this order.
  for (const char* command : {"SELECT", "INSERT", "UPDATE", "DELETE"})
    lstPolicy->AddColumn(QLatin1String(command), 60, Qt::AlignHCenter);
  lstPolicy->AddColumn(QStringLiteral("ロール"), 140);
  lstPolicy->AddColumn(QStringLiteral("セキュリティバリア制約"), 200);
  lstPolicy->AddColumn(QStringLiteral("WITH CHECK制約"), 200);
  lstPolicy->SetReadOnly(true);
  split->addWidget(lstPolicy);

  pnlPolicyDetails = new QWidget(split);
  pnlPolicyDetails->setObjectName(QStringLiteral("pnlPolicyDetails"));
  auto* details = new QHBoxLayout(pnlPolicyDetails);
  details->setContentsMargins(0, 0, 0, 0);
  // The contents are created without a parent; setParent hands each to its box, which then frees
  // it with the page.
  const auto panel = [this, details](const QString& title, QWidget* content, int stretch) {
    auto* box = new QWidget(pnlPolicyDetails);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(new QLabel(title, box));
    content->setParent(box);
    column->addWidget(content, 1);
    details->addWidget(box, stretch);
  };
  lstRole = new TqoListView;
  lstRole->setObjectName(QStringLiteral("lstRole"));
  lstRole->AddColumn(QStringLiteral("ロール"), 160);
  lstRole->SetSmallImages(frames::MainImages());
  lstRole->SetReadOnly(true);
  txtSecurity = new TqoMemo;
  txtSecurity->setObjectName(QStringLiteral("txtSecurity"));
  txtWithCheck = new TqoMemo;
  txtWithCheck->setObjectName(QStringLiteral("txtWithCheck"));
  for (TqoMemo* memo : {txtSecurity, txtWithCheck}) memo->setReadOnly(true);
  // The role and USING panels take a third of the width each, WITH CHECK the rest.
  panel(QStringLiteral("ロール"), lstRole, 1);
  panel(QStringLiteral("セキュリティバリア制約"), txtSecurity, 1);
  panel(QStringLiteral("WITH CHECK制約"), txtWithCheck, 1);
  split->addWidget(pnlPolicyDetails);
  page->addWidget(split, 1);
  // The connection belongs to the present selection model. Giving the list another model would
  // replace that object, and the details would no longer follow the selection.
  connect(lstPolicy->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          Guarded([this](const QItemSelection&, const QItemSelection&) { lstPolicySelectItem(); }));
}

TfrmTable* TfrmTable::Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                             TOpenMode OpenMode, int DefTopRecord) {
  // Stands before the constructor, so an open window for this table ends the call before anything
  // is built.
  AbortIfWindowOpen<TfrmTable>(ObjectCaption(AOwner, Values, Schema, QString(), ObjectName));
  // Owns the window until it is shown, so an exception during the load does not leave a half-built
  // form behind.
  std::unique_ptr<TfrmTable> form(new TfrmTable(AOwner));
  form->InitForm();
  // The policy expressions are plain read-only text boxes: without the line numbers and the
  // ruler the editor options give every editor.
  for (TqoMemo* memo : {form->txtSecurity, form->txtWithCheck}) {
    TEditorProp plain = memo->Properties();
    plain.ShowRecNo = false;
    plain.ShowRuler = false;
    plain.Color = clBtnFace;
    memo->AssignProperties(plain);
  }
  form->CreateTaskButton();
  form->InitQueries();
  // The names go in before the state is set and the page loaded, as the load looks the table up by
  // them.
  form->cmbSchema->setEditText(Schema);
  form->txtName->setText(ObjectName);
  form->SetupDataPage(DefTopRecord);
  form->CopySchema.clear();
  form->CopyTable.clear();
  form->CopyIndex = false;
  form->SetToastReadOnly(false);
  form->grdColumn->FocusCell(colName, 1, true);
  form->SetInitialPage(OpenModePage(
      OpenMode, {form->tabDefine, form->tabSource, form->tabData, form->tabCross, form->tabGrant}));
  AppOption.flgCallFromTbl = false;
  // An empty name means a new table. This must be settled before ReloadPage, which otherwise would
  // work with the wrong state.
  form->SetIsNew(ObjectName.isEmpty());
  form->ReloadPage();
  form->SetReportList();
  form->Show();
  return form.release();
}

// Makes the form as a source of text for an existing table. It gets no task button and no data
// page setup, and it is not checked against open windows, so it can stand beside an editor of the
// same table. Nothing is loaded yet: the caller owns the result and starts the load itself.
std::unique_ptr<TfrmTable> TfrmTable::CreateHidden(TfrmObject* AOwner, const QString& Schema,
                                                   const QString& ObjectName) {
  std::unique_ptr<TfrmTable> form(new TfrmTable(AOwner));
  form->InitForm();
  form->InitQueries();
  form->cmbSchema->setEditText(Schema);
  form->txtName->setText(ObjectName);
  // In text mode the form is meant to produce its source although no source page is showing.
  form->SourceMode = smText;
  form->SetEditStyles();
  form->SetInitialPage(form->tabDefine);
  form->SetIsNew(false);
  return form;
}

void TfrmTable::GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                          QIODevice& Stream, const QString& NewSchema, const QString& NewObjectName,
                          bool Index) {
  // No window: the facts from the catalogs and the text from them, as for many tables at once.
  // A table that cannot be read writes nothing.
  TFDQuery query;
  // Uses the owner's main connection, so the script comes from the database the user is working
  // in.
  query.SetConnection(AOwner->dbsMain);
  query.UpdateOptions.ReadOnly = true;
  const QHash<QString, TTableFacts> facts =
      ReadTableFacts(query, AOwner->DBVer, Schema, {ObjectName},
                     AOwner->dbsMain->Params.Values(QStringLiteral("Database")));
  // The facts are keyed by table name, and a table that was not read has no entry.
  if (facts.contains(ObjectName))
    WriteTableScript(AOwner, facts.value(ObjectName), ScriptOption, Stream, NewSchema,
                     NewObjectName, Index);
  // Ends the call whether or not a script was written, so callers must not expect a normal return.
  Abort();
}

// ---- New or existing ----

void TfrmTable::ChangedIsNew() {
  TqoTableForm::ChangedIsNew();
  const bool exists = !IsNew();
  // These pages describe a stored table and have nothing to show before it is created.
  for (QWidget* page : {tabSource, tabData, tabGrant, tabCross, tabPartition})
    SetPageVisible(page, exists);
  // Only hides the policy page. For an existing table its visibility is left as it is, unlike that
  // of the pages above.
  if (!exists) SetPageVisible(tabPolicy, false);
  // Report items outside the object menu keep their state.
  for (QAction* item : FReportItems)
    if (item->parent() == mnuObject) item->setEnabled(exists);
}

void TfrmTable::UpdateActions() {
  TqoTableForm::UpdateActions();
  // Test data for an existing table that is not a TOAST table, once the generator is built.
  if (actDataGenerate)
    actDataGenerate->setEnabled(!IsNew() && !ToastReadOnly() &&
                                bool(Neighbours.frmDataGenerate.ShowWindow));
  // The actions can be updated before CreateDefinePage has made the grid, and the row below is
  // read from it.
  if (!grdColumn) return;
  const int row = grdColumn->Row();
  // Row 0 is the heading, so row 1 cannot move up. With a last data row of 3, up is enabled on
  // rows 2 and 3 and down on rows 1 and 2.
  if (actColUp) actColUp->setEnabled(row > 1 && row <= LastDataRow());
  if (actColDown) actColDown->setEnabled(row >= 1 && row < LastDataRow());
  // A new table has no stored constraint to open or delete; a TOAST table lets them be opened
  // only.
  const bool tree = !IsNew();
  if (btnConstOpen) btnConstOpen->setEnabled(tree);
  if (btnConstDelete) btnConstDelete->setEnabled(tree && !ToastReadOnly());
}

// ---- Pages and layout ----

void TfrmTable::pagObjectChange() {
  // Page changes while the window is closing must not start another load.
  if (FClosing) return;
  if (ActivePage() == tabData) CloseConditionEditor();
  // Runs for the data page too. There the change mark is cleared afterwards, before the rows are
  // loaded, so what the definition load left behind does not count as an edit.
  ShowDefine();
  if (ActivePage() == tabData) {
    SetModified(false);
    ShowData();
  }
}

// Closing is not refused here: the guarded call keeps a failure while the data page closes from
// stopping the window, and the answer is true in either case.
bool TfrmTable::FormCloseQuery() {
  RunGuarded([this] { CloseDataPage(); });
  return true;
}

void TfrmTable::ReadWindowValues() {
  // -1 stands for no stored height; FormShow then chooses one.
  FConstHeight = AppRegistry->GetInteger(QStringLiteral("ConstHeight"), -1);
}

void TfrmTable::WriteWindowValues() {
  // Stores the height the user left the panel at, under the key ReadWindowValues reads.
  AppRegistry->WriteInteger(QStringLiteral("ConstHeight"), pnlConst->height());
}

void TfrmTable::FormShow() {
  // The constraint panel keeps its stored height; a third of the definition page at first.
  const int total = splConst->height();
  // With 600 pixels and no stored height the constraints get 200 and the grid 400. A stored height
  // of 580 would leave 20, so the grid is given 40 instead and QSplitter scales both to the room
  // there is.
  const int height = FConstHeight > 0 ? FConstHeight : total / 3;
  splConst->setSizes({qMax(40, total - height), height});
}

void TfrmTable::FitCommentColumn() {
  // The comment column takes what the others leave, less 8 pixels, but at least 60. With the
  // designed widths the others use 561, so a viewport of 800 leaves 231.
  int used = 0;
  for (int c = colPrimary; c < colComment; ++c) used += grdColumn->ColWidths(c);
  grdColumn->SetColWidths(colComment, qMax(60, grdColumn->viewport()->width() - used - 8));
}

void TfrmTable::FitColumnWidths() {
  // Names, types ("character varying", "timestamp(3) with time zone"), defaults and constraint
  // texts are shown whole: their columns grow from the designed width to fit the longest text.
  const QFontMetrics grid = grdColumn->fontMetrics();
  for (int c : {int(colName), int(colType), int(colDefault)}) {
    // Starts from the designed width and not from the current one, so a column shrinks again once
    // its long text is gone.
    int width = kColumnWidths[c];
    // Starts below the heading, which is not measured. A text of 100 pixels needs 112 and leaves
    // the name column at its 175; one of 500 needs 512 and is cut to 420.
    for (int r = grdColumn->FixedRows(); r < grdColumn->RowCount(); ++r)
      width = qMax(width, grid.horizontalAdvance(grdColumn->Cells(c, r)) + 12);
    grdColumn->SetColWidths(c, qMin(width, kMaxFitWidth));
  }
  // Has to come after the loop, because the comment column gets the width the other columns have
  // left over.
  FitCommentColumn();

  const QFontMetrics tree = lstConst->fontMetrics();
  int widths[3] = {kConstWidths[0], kConstWidths[1], kConstWidths[2]};
  for (const TqoTreeNode* node : lstConst->Nodes()) {
    // The name starts behind its indentation and icon: at level 1, with steps of 20 pixels and an
    // icon of 16, that is 2 * 20 + 16 = 56.
    const int indent = lstConst->indentation() * (node->Level() + 1) + lstConst->iconSize().width();
    widths[0] = qMax(widths[0], indent + tree.horizontalAdvance(node->Text()) + 16);
    // Sub-items 0 and 1 belong to header sections 1 and 2. value gives an empty text where a node
    // has fewer, so the width stays as it was.
    for (int i = 0; i < 2; ++i)
      widths[i + 1] = qMax(widths[i + 1], tree.horizontalAdvance(node->SubItems().value(i)) + 16);
  }
  for (int i = 0; i < 3; ++i) hedConst->resizeSection(i, qMin(widths[i], kMaxFitWidth));
}

void TfrmTable::resizeEvent(QResizeEvent* e) {
  TqoTableForm::resizeEvent(e);
  // A resize can arrive before the grid is built. The queued call below is tied to this window and
  // is dropped if the window is destroyed first.
  if (!grdColumn) return;
  // The grid has its new size only once the layout has run.
  QMetaObject::invokeMethod(
      this, [this] { FitCommentColumn(); }, Qt::QueuedConnection);
  if (lstPolicy && ActivePage() == tabPolicy) lstPolicy->viewport()->update();
}

// ---- Delete, print, file ----

void TfrmTable::actDeleteExecute() {
  // A new table has nothing to drop, and PostgreSQL manages a TOAST table along with the table it
  // belongs to.
  if (IsNew() || ToastReadOnly()) return;
  bool cascade = false;
  // The dialog also sets cascade; if it is declined, no statement is built.
  if (!ConfirmDelete(&cascade)) return;
  RunDelete(QStringLiteral("DROP TABLE ") + Quote(SchemaText()) + u'.' + Quote(NameText()) +
                (cascade ? QStringLiteral(" CASCADE") : QString()),
            false);
}

void TfrmTable::actPrintExecute() {
  // The text is passed as a function, so the source is put together when PrintLines calls for it
  // and not before.
  PrintLines(SchemaText() + u'.' + NameText(), [this] {
    QStringList lines;
    GetSourceCreate(lines);
    return lines;
  });
}

void TfrmTable::actSaveExecute() {
  // The source is generated anew, so the file gets the current definition even when the source
  // page was not opened.
  QStringList lines;
  GetSourceCreate(lines);
  // The shown window writes every name with its schema.
  SaveLinesToFile(SchemaText(), NameText(), lines, QString());
}
