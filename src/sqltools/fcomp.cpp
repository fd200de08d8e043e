// The object comparison's window: its components and layout, the two places, opening the
// listed objects, the list output and the window settings.
#include "sqltools/fcomp.h"

#include "controls/commandtoolbar.h"
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "frames/fxlssql.h"
#include "platform/db/fdquery.h"
#include "platform/excel/excel.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "platform/ui/icons.h"
#include "services/qoreg.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/connselector.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/listwindow.h"
#include "workspace/neighbours.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString kTitle = QStringLiteral("オブジェクト比較");
const QString kSettings = QStringLiteral("COMP");

// Sub-item positions of a row, not list columns: the caption fills list column 0, so a sub-item's
// column is its position plus one. colResult is 4 and stands in column 5.
enum { colSchema = 0, colKind, colExtra1, colExtra2, colResult, colOID1, colOID2 };

// Turns each CR LF pair into one blank. The clipboard output ends its rows with CR LF, so a pair
// inside a cell would read there as the end of a row.
QString OneLine(QString Text) {
  return Text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

}  // namespace

// A kind can be compared only if the window that writes its script has filled in its GetScript
// entry point. Functions, procedures, packages and types share the one of frmSource. An unlisted
// kind gives false, so a new kind needs a case here as well as a button in KindButtons.
bool CompKindScriptable(int Kind) {
  switch (Kind) {
    case ot::Table:
      return bool(Neighbours.frmTable.GetScript);
    case ot::Index:
      return bool(Neighbours.frmIndex.GetScript);
    case ot::View:
      return bool(Neighbours.frmView.GetScript);
    case ot::MView:
      return bool(Neighbours.frmMView.GetScript);
    case ot::Function:
    case ot::Procedure:
    case ot::Package:
    case ot::Type:
      return bool(Neighbours.frmSource.GetScript);
    case ot::Trigger:
      return bool(Neighbours.frmTrigger.GetScript);
    case ot::Sequence:
      return bool(Neighbours.frmSeq.GetScript);
    case ot::Rule:
      return bool(Neighbours.frmRule.GetScript);
    case ot::Aggregate:
      return bool(Neighbours.frmAggregate.GetScript);
    case ot::Synonym:
      return bool(Neighbours.frmSynonym.GetScript);
    case ot::Domain:
      return bool(Neighbours.frmDomain.GetScript);
    default:
      return false;
  }
}

// ---- Creation ----

TqoForm* TfrmComp::Create(TfrmObject* AOwner) {
  auto* form = new TfrmComp(AOwner);
  form->Show();
  return form;
}

TfrmComp::TfrmComp(TfrmObject* AOwner) : TqoForm(AOwner) {
  setObjectName(QStringLiteral("frmComp"));
  setWindowTitle(kTitle);
  CreateComponents();
  resize(860, 520);
  InitForm();
  CreateTaskButton();
  SetWindowImage(1);
  SetTaskCaption(kTitle);
  // Side 1 uses the form's own owner as its connection, side 2 this separate field. Starting both
  // from the same owner gives side 2 a connection even if its list yields no selection below.
  FOwnerForm2 = OwnerForm();

  chkEqurl->setChecked(CompOption.Equrl);
  chkNotEqurl->setChecked(CompOption.NotEqurl);
  chkOnly1->setChecked(CompOption.Only1);
  chkOnly2->setChecked(CompOption.Only2);

  CopyConnectionList(cmbDBName1, AOwner);
  CopyConnectionList(cmbDBName2, AOwner);
  // Called by hand because the lists' activated signal comes only from a choice by the user, not
  // from filling them in code. The calls set both connections and put the all-schemas text into
  // both schema boxes.
  cmbDBName1Change();
  cmbDBName2Change();
  // The list is still empty here, so this disables the output and open commands until there are
  // rows.
  UpdateActions();
}

// Builds the widgets first and the layout last: the layout at the end takes in tolCmd and
// pnlNewObj, which CreateOutputActions and CreateKindButtons make on the way, so those two calls
// must stay above it.
void TfrmComp::CreateComponents() {
  auto check = [this](TqoCheckBox*& member, const char* name, const QString& caption,
                      QWidget* parent) {
    member = new TqoCheckBox(caption, parent);
    member->setObjectName(QLatin1String(name));
  };
  grpOption = new QGroupBox(QStringLiteral(" 表示するオブジェクトの条件 "), this);
  grpOption->setObjectName(QStringLiteral("grpOption"));
  check(chkEqurl, "chkEqurl", QStringLiteral("内容一致"), grpOption);
  check(chkNotEqurl, "chkNotEqurl", QStringLiteral("内容不一致"), grpOption);
  check(chkOnly1, "chkOnly1", QStringLiteral("比較先１にのみ存在する"), grpOption);
  check(chkOnly2, "chkOnly2", QStringLiteral("比較先２にのみ存在する"), grpOption);
  auto* options = new QGridLayout(grpOption);
  options->setContentsMargins(8, 4, 8, 4);
  options->addWidget(chkEqurl, 0, 0);
  options->addWidget(chkNotEqurl, 0, 1);
  options->addWidget(chkOnly1, 1, 0);
  options->addWidget(chkOnly2, 1, 1);

  // Builds one of the two places. The pointers come in by reference, so the same code fills the
  // members of side 1 and side 2, and the number completes the object names, as in cmbDBName1 and
  // cmbSchema1.
  auto side = [this](QGroupBox*& group, QComboBox*& db, TqoComboBox*& schema, const char* name,
                     const QString& caption, int number) {
    group = new QGroupBox(caption, this);
    group->setObjectName(QLatin1String(name));
    db = new QComboBox(group);
    db->setObjectName(QStringLiteral("cmbDBName%1").arg(number));
    db->setEditable(false);
    // The width follows the ten characters set below instead of the longest entry, so a long
    // connection text does not force the window wider.
    db->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    db->setMinimumContentsLength(10);
    schema = new TqoComboBox(group);
    schema->setObjectName(QStringLiteral("cmbSchema%1").arg(number));
    schema->SetStyle(csDropDown);
    if (UseLowerName()) schema->SetCharCase(ecLowerCase);
    auto* grid = new QGridLayout(group);
    // The lists reach to 8 pixels from the group box's right edge.
    grid->setContentsMargins(8, 4, 8, 4);
    grid->addWidget(new QLabel(QStringLiteral("DB"), group), 0, 0);
    grid->addWidget(db, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("スキーマ"), group), 1, 0);
    grid->addWidget(schema, 1, 1);
    grid->setColumnStretch(1, 1);
  };
  side(grpComp1, cmbDBName1, cmbSchema1, "grpComp1", QStringLiteral("比較先１"), 1);
  side(grpComp2, cmbDBName2, cmbSchema2, "grpComp2", QStringLiteral("比較先２"), 2);
  // The activated signal also comes when the user picks the entry that is already current, so
  // doing that resets the schema box too.
  connect(cmbDBName1, &QComboBox::activated, this, Guarded([this](int) { cmbDBName1Change(); }));
  connect(cmbDBName2, &QComboBox::activated, this, Guarded([this](int) { cmbDBName2Change(); }));
  // The schema names are fetched each time the list drops down, not when the connection changes,
  // so choosing a database costs no query here. OwnerForm and OwnerForm2 are asked at that moment
  // and give the connection then in force.
  connect(cmbSchema1, &TqoComboBox::DropDown, this,
          Guarded([this] { FillSchemaList(cmbSchema1, OwnerForm()); }));
  connect(cmbSchema2, &TqoComboBox::DropDown, this,
          Guarded([this] { FillSchemaList(cmbSchema2, OwnerForm2()); }));

  CreateKindButtons();
  CreateOutputActions();

  lstComp = new TqoListView(this);
  lstComp->setObjectName(QStringLiteral("lstComp"));
  lstComp->SetReadOnly(true);
  lstComp->SetMultiSelect(true);
  lstComp->setSelectionBehavior(QAbstractItemView::SelectRows);
  if (frmMain) lstComp->SetSmallImages(frmMain->imgMain);
  lstComp->AddColumn(QStringLiteral("オブジェクト名"), 200);
  lstComp->AddColumn(QStringLiteral("スキーマ"), 120);
  lstComp->AddColumn(QStringLiteral("タイプ"), 120);
  lstComp->AddColumn(QStringLiteral("補足①"), 100);
  lstComp->AddColumn(QStringLiteral("補足②"), 100);
  lstComp->AddColumn(QStringLiteral("比較結果"), 100);
  // The two oid columns are hidden below but carry data: OpenSelected reads them to tell routines
  // apart. They must stay in the list, in the order of the column enumeration.
  lstComp->AddColumn(QStringLiteral("【比較先１】OID番号"), 0);
  lstComp->AddColumn(QStringLiteral("【比較先２】OID番号"), 0);
  // The result column takes what the named columns leave; the object ids stay out of sight.
  lstComp->header()->setStretchLastSection(false);
  lstComp->header()->setSectionResizeMode(colResult + 1, QHeaderView::Stretch);
  lstComp->header()->hideSection(colOID1 + 1);
  lstComp->header()->hideSection(colOID2 + 1);
  connect(lstComp, &QAbstractItemView::doubleClicked, this,
          Guarded([this](const QModelIndex&) { mnuOpenClick(); }));
  // The connection belongs to the selection model the list has now; giving the list another model
  // would replace that object and end these updates.
  connect(lstComp->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { UpdateActions(); });

  popObject = new QMenu(this);
  popObject->setObjectName(QStringLiteral("popObject"));
  mnuOpen = popObject->addAction(QStringLiteral("開く(&O)"));
  mnuOpen->setObjectName(QStringLiteral("mnuOpen"));
  mnuOpen1 = popObject->addAction(QStringLiteral("比較先１のオブジェクトを開く"));
  mnuOpen1->setObjectName(QStringLiteral("mnuOpen1"));
  mnuOpen2 = popObject->addAction(QStringLiteral("比較先２のオブジェクトを開く"));
  mnuOpen2->setObjectName(QStringLiteral("mnuOpen2"));
  connect(mnuOpen, &QAction::triggered, this, Guarded([this](bool) { mnuOpenClick(); }));
  connect(mnuOpen1, &QAction::triggered, this, Guarded([this](bool) { mnuOpen1Click(); }));
  connect(mnuOpen2, &QAction::triggered, this, Guarded([this](bool) { mnuOpen2Click(); }));
  lstComp->setContextMenuPolicy(Qt::CustomContextMenu);
  // A scroll area reports this position relative to its viewport, so the viewport does the
  // mapping; mapping from lstComp itself would shift the menu by the header's height.
  connect(lstComp, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { popObject->popup(lstComp->viewport()->mapToGlobal(pos)); });

  // The queries belong to the form and are marked read-only: the comparison only reads from the
  // two databases.
  auto query = [this](TFDQuery*& member, const char* name) {
    member = new TFDQuery(this);
    member->setObjectName(QLatin1String(name));
    member->UpdateOptions.ReadOnly = true;
  };
  query(qryObj1, "qryObj1");
  query(qryObj2, "qryObj2");
  query(qryArgument, "qryArgument");

  auto* places = new QHBoxLayout;
  places->setContentsMargins(0, 0, 0, 0);
  places->setSpacing(1);
  places->addWidget(grpOption);
  places->addWidget(grpComp1, 1);
  places->addWidget(grpComp2, 1);

  lblStopped = new QLabel(this);
  lblStopped->setObjectName(QStringLiteral("lblStopped"));
  // Plain text keeps Qt from taking a message that contains angle brackets for rich text and
  // swallowing parts of it.
  lblStopped->setTextFormat(Qt::PlainText);
  lblStopped->setContentsMargins(4, 2, 4, 2);
  lblStopped->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tolCmd);
  layout->addLayout(places);
  layout->addWidget(pnlNewObj);
  // Only the list has a stretch factor, so it takes the height that a larger window gains.
  layout->addWidget(lstComp, 1);
  layout->addWidget(lblStopped);
}

void TfrmComp::CreateKindButtons() {
  // Thirteen captioned buttons do not fit one row of a window of ordinary width: two rows.
  pnlNewObj = new QWidget(this);
  pnlNewObj->setObjectName(QStringLiteral("pnlNewObj"));
  auto* grid = new QGridLayout(pnlNewObj);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setSpacing(1);
  // Counts the buttons made so far and gives each its cell, seven to a row. btnSeq has index 6 and
  // ends row 0; btnMView has index 7, and 7 / 7 and 7 % 7 put it at row 1, column 0.
  int index = 0;
  auto button = [this, grid, &index](QToolButton*& member, const char* name, const QString& caption,
                                     int image) {
    auto* action = new QAction(caption, this);
    action->setCheckable(true);
    if (frmMain) frmMain->SetImageIndex(action, image);
    member = new QToolButton(pnlNewObj);
    member->setObjectName(QLatin1String(name));
    // The button takes caption, icon, checked and enabled state from its action. That is why the
    // loop at the end disables the action and not the button, while PressedKinds may still ask the
    // button.
    member->setDefaultAction(action);
    member->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    member->setIconSize(QSize(16, 16));
    member->setAutoRaise(true);
    member->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    grid->addWidget(member, index / 7, index % 7);
    ++index;
  };
  button(btnTable, "btnTable", QStringLiteral("テーブル"), 45);
  button(btnIndex, "btnIndex", QStringLiteral("インデックス"), 46);
  button(btnView, "btnView", QStringLiteral("ビュー"), 47);
  button(btnFunc, "btnFunc", QStringLiteral("ファンクション"), 52);
  button(btnType, "btnType", QStringLiteral("タイプ"), 55);
  button(btnTrigger, "btnTrigger", QStringLiteral("トリガー"), 57);
  button(btnSeq, "btnSeq", QStringLiteral("シーケンス"), 58);
  button(btnMView, "btnMView", QStringLiteral("マテリアライズドビュー"), 61);
  button(btnRule, "btnRule", QStringLiteral("ルール"), 127);
  button(btnAgrg, "btnAgrg", QStringLiteral("集約関数"), 128);
  button(btnProc, "btnProc", QStringLiteral("プロシージャ"), 51);
  button(btnPack, "btnPack", QStringLiteral("パッケージ"), 53);
  button(btnSynonym, "btnSynonym", QStringLiteral("シノニム"), 60);
  button(btnDomain, "btnDomain", QStringLiteral("ドメイン"), 130);
  // A kind whose scripts this program cannot write yet cannot be compared.
  for (const auto& [kindButton, code] : KindButtons())
    kindButton->defaultAction()->setEnabled(CompKindScriptable(code));
}

void TfrmComp::CreateOutputActions() {
  auto action = [this](QAction*& member, const char* name, const QString& caption, int image) {
    member = new QAction(caption, this);
    member->setObjectName(QLatin1String(name));
    if (frmMain) frmMain->SetImageIndex(member, image);
  };
  action(btnExec, "btnExec", QStringLiteral("実行(&E)"), 28);
  action(actOutput, "actOutput", QStringLiteral("出力(&P)"), 36);
  action(actExcel, "actExcel", QStringLiteral("Excel出力"), 44);
  action(actCopy, "actCopy", QStringLiteral("クリップボード出力"), 21);
  action(btnExit, "btnExit", QStringLiteral("終了(&X)"), 42);
  // While the comparison runs it asks, as the close box does.
  SetCloseCommand(btnExit);
  popOutput = new QMenu(this);
  popOutput->setObjectName(QStringLiteral("popOutput"));
  popOutput->addActions({actExcel, actCopy});
  connect(btnExec, &QAction::triggered, this, Guarded([this](bool) { btnExecClick(); }));
  connect(actExcel, &QAction::triggered, this, Guarded([this](bool) { actExcelExecute(); }));
  connect(actCopy, &QAction::triggered, this, Guarded([this](bool) { actCopyExecute(); }));
  connect(btnExit, &QAction::triggered, this, Guarded([this](bool) { Close(); }));

  tolCmd = NewCommandToolBar(this, "tolCmd");
  tolCmd->addAction(btnExec);
  // actOutput has no handler of its own. It only carries the menu, and the instant popup mode set
  // below makes a click on any part of the button open it.
  actOutput->setMenu(popOutput);
  tolCmd->addAction(actOutput);
  if (auto* output = qobject_cast<QToolButton*>(tolCmd->widgetForAction(actOutput)))
    output->setPopupMode(QToolButton::InstantPopup);
  tolCmd->addAction(btnExit);
}

// The one place that ties a button to its object-type code. CreateKindButtons uses it to enable
// buttons and PressedKinds to read them, so a button left out here would be neither checked for a
// script writer nor compared.
QList<QPair<QToolButton*, int>> TfrmComp::KindButtons() const {
  return {{btnTable, ot::Table},     {btnIndex, ot::Index},    {btnView, ot::View},
          {btnFunc, ot::Function},   {btnType, ot::Type},      {btnTrigger, ot::Trigger},
          {btnSeq, ot::Sequence},    {btnMView, ot::MView},    {btnRule, ot::Rule},
          {btnAgrg, ot::Aggregate},  {btnProc, ot::Procedure}, {btnPack, ot::Package},
          {btnSynonym, ot::Synonym}, {btnDomain, ot::Domain}};
}

// The codes come in the order of KindButtons, not in the order the user pressed the buttons; with
// nothing pressed the list is empty.
QList<int> TfrmComp::PressedKinds() const {
  QList<int> codes;
  for (const auto& [button, code] : KindButtons())
    if (button->isChecked()) codes << code;
  return codes;
}

void TfrmComp::showEvent(QShowEvent* e) {
  TqoForm::showEvent(e);
  // Qt sends a show event each time a hidden window is shown again; the flag limits the width
  // setting to the first one.
  if (FShown) return;
  FShown = true;
  for (QAction* action : tolCmd->actions())
    if (auto* button = qobject_cast<QToolButton*>(tolCmd->widgetForAction(action)))
      button->setMinimumWidth(78);
}

// The output commands depend on the number of rows, the open commands on the selection. Only
// selection changes call this by signal, so code that adds or removes rows without touching the
// selection has to call it itself.
void TfrmComp::UpdateActions() {
  const bool rows = lstComp->ItemCount() > 0;
  actOutput->setEnabled(rows);
  actExcel->setEnabled(rows);
  actCopy->setEnabled(rows);
  const bool selected = lstComp->SelCount() > 0;
  mnuOpen->setEnabled(selected);
  mnuOpen1->setEnabled(selected);
  mnuOpen2->setEnabled(selected);
}

// ---- The places ----

void TfrmComp::cmbDBName1Change() {
  TfrmObject* connection = SelectedConnection(cmbDBName1);
  // Without a selected connection everything stays as it was, including the schema text.
  if (!connection) return;
  SetOwnerForm(connection);
  // A schema chosen for the former database need not exist in the new one, so the box goes back to
  // all schemas.
  cmbSchema1->setEditText(kCompAllSchemas);
}

void TfrmComp::cmbDBName2Change() {
  TfrmObject* connection = SelectedConnection(cmbDBName2);
  if (!connection) return;
  // The counterpart of SetOwnerForm on side 1: only this field changes, and the form's own owner
  // remains the connection of side 1.
  FOwnerForm2 = connection;
  cmbSchema2->setEditText(kCompAllSchemas);
}

// Refills a schema box without losing what the user has typed. The names are fetched before the
// box is touched, so an error in GetSchemaInfo leaves the old list in place.
void TfrmComp::FillSchemaList(TqoComboBox* Schema, TfrmObject* Connection) {
  if (!Connection) return;
  QStringList names;
  Connection->GetSchemaInfo(names, false);
  names.prepend(kCompAllSchemas);
  // Clearing the box also empties its edit field, and filling it can select the first entry. The
  // text is therefore saved here and put back last, with the signals blocked so that listeners do
  // not see the states between.
  const QString text = Schema->currentText();
  const QSignalBlocker blocker(Schema);
  Schema->clear();
  Schema->addItems(names);
  Schema->setEditText(text);
}

void TfrmComp::DBChange(QObject* /*Sender*/) {
  // Both lists are refreshed before the results are tested; joining the two calls in one condition
  // could skip the second. If either call returns false the window closes, as a comparison needs
  // both places.
  const bool keep1 = RefreshConnectionList(cmbDBName1);
  const bool keep2 = RefreshConnectionList(cmbDBName2);
  if (!keep1 || !keep2) Close();
}

// Judges the texts now in the boxes. Commands on the listed rows use FRun.SchemaFree instead,
// which belongs to the run that filled the list.
bool TfrmComp::SchemaFree() const {
  return IsSchemaFreeComparison(cmbDBName1->currentText(), cmbSchema1->currentText(),
                                cmbDBName2->currentText(), cmbSchema2->currentText());
}

// ---- Run ----

void TfrmComp::btnExecClick() {
  if (!chkEqurl->isChecked() && !chkNotEqurl->isChecked() && !chkOnly1->isChecked() &&
      !chkOnly2->isChecked()) {
    ShowMessageBox(QStringLiteral("表示するオブジェクト条件を指定して下さい。"),
                   MB_OK | MB_ICONWARNING);
    chkEqurl->setFocus();
    return;
  }
  if (cmbSchema1->IsNull()) {
    ShowMessageBox(QStringLiteral("比較先１のスキーマを指定して下さい。"), MB_OK | MB_ICONWARNING);
    cmbSchema1->setFocus();
    return;
  }
  if (cmbSchema2->IsNull()) {
    ShowMessageBox(QStringLiteral("比較先２のスキーマを指定して下さい。"), MB_OK | MB_ICONWARNING);
    cmbSchema2->setFocus();
    return;
  }
  // Only the same database text together with the same schema text counts as one place. Two
  // schemas of one database may be compared, and so may the same schema name in two databases.
  if (cmbDBName1->currentText() == cmbDBName2->currentText() &&
      cmbSchema1->currentText() == cmbSchema2->currentText()) {
    ShowMessageBox(QStringLiteral("比較先が同一の場所を示しています。"), MB_OK | MB_ICONWARNING);
    cmbSchema1->setFocus();
    return;
  }
  CompareObjectLists();
}

// ---- Opening objects ----

void TfrmComp::mnuOpenClick() {
  OpenSelected(true, true);
}

void TfrmComp::mnuOpen1Click() {
  OpenSelected(true, false);
}

void TfrmComp::mnuOpen2Click() {
  OpenSelected(false, true);
}

// Opens the selected rows' objects on the wanted sides. Connections and schemas come from FRun,
// not from the boxes, because the user may have changed the boxes since the list was made.
void TfrmComp::OpenSelected(bool Side1, bool Side2) {
  struct TPlace {
    TfrmObject* Connection;
    QString Schema;
    int OIDColumn;
    QString Only;
  };
  const TPlace places[2] = {
      {FRun.Side1.data(), FRun.Schema1, colOID1, QStringLiteral("比較先１にのみ存在")},
      {FRun.Side2.data(), FRun.Schema2, colOID2, QStringLiteral("比較先２にのみ存在")}};
  const bool sides[2] = {Side1, Side2};
  SelectedRowsLoop(lstComp, false, [&](TqoListItem& Row) {
    const QString result = Row.SubItem(colResult);
    // The row's image index doubles as its object-type code, so the image of a row must not be
    // chosen freely.
    const int kind = Row.ImageIndex();
    for (int s = 0; s < 2; ++s) {
      const TPlace& place = places[s];
      // A side that was not asked for, or whose connection is null, is passed over without a
      // message; the other side still opens.
      if (!sides[s] || !place.Connection) continue;
      // An object is opened only where the comparison found it. A row marked as existing only in
      // place 1 matches Only of places[0] but not of places[1], so opening both sides opens it
      // once. These texts must equal those in the result column.
      if (!IsOneOf(result, {QStringLiteral("内容一致"), QStringLiteral("内容不一致"), place.Only}))
        continue;
      // Overloaded routines share schema and name, so they need the oid of their own side. It is
      // read as unsigned because oids reach 4294967295: 3000000000 would fail as a signed number
      // and read as 0, while the cast keeps its 32 bits as -1294967296. Other kinds pass -1.
      const bool routine = kind == ot::Function || kind == ot::Procedure || kind == ot::Aggregate;
      // Triggers and rules are named per table, so their first extra column goes along as the
      // table name; other kinds pass an empty text.
      const bool tableBound = kind == ot::Trigger || kind == ot::Rule;
      // In a schema-free comparison each side uses the schema of its own place, since one schema
      // cell cannot name both; otherwise the row's schema applies to either side.
      place.Connection->OpenObject(kind, FRun.SchemaFree ? place.Schema : Row.SubItem(colSchema),
                                   Row.Caption(), AppOption.OpenMode, false, 0,
                                   routine ? int(Row.SubItem(place.OIDColumn).toUInt()) : -1,
                                   tableBound ? Row.SubItem(colExtra1) : QString());
    }
  });
}

// ---- List output ----

void TfrmComp::actExcelExecute() {
  if (lstComp->ItemCount() == 0) return;
  QString fileName =
      GetUniqueFileName(AppOption.ExcelDir + QStringLiteral("OBJECTCOMP") + AppOption.ExcelExt);
  if (!ExcelSaveDialog(this, fileName)) return;
  // Runs on every way out from here, errors included, so the main window's status line returns to
  // its default text.
  const auto status = qScopeGuard([] {
    if (frmMain) frmMain->SetDefMessage();
  });
  RunExcelOutput([&] {
    const TWaitCursor wait;
    TExcelApplication excel = TExcelApplication::Create();
    // An error is kept here instead of leaving at once, because Excel has to be ended first; it
    // would otherwise go on running without a user. The sheet object lives inside the try block,
    // so it is released before TerminateExcel.
    std::exception_ptr failure;
    try {
      TExcelWorksheet sheet = excel.Workbooks().Add().ActiveSheet();
      sheet.Activate();
      const int rows = lstComp->ItemCount() + 1;
      // The caption plus sub-items 0 to colResult: 4 + 2 gives six columns, which leaves out the
      // two oid columns.
      const int columns = colResult + 2;
      TExcelArray values(rows, columns);
      for (int c = 0; c < columns; ++c) values(0, c) = ExcelCellText(lstComp->ColumnCaption(c));
      // Row 0 of the array holds the headings, so item r - 1 goes to row r: three items give four
      // rows, and the last one reads item 2.
      for (int r = 1; r < rows; ++r) {
        const TqoListItem* item = lstComp->Item(r - 1);
        values(r, 0) = ExcelTextValue(OneLine(item->Caption()));
        for (int c = colSchema; c <= colResult; ++c)
          values(r, c + 1) = ExcelTextValue(OneLine(item->SubItem(c)));
      }
      // The array counts from 0 and Excel's cells from 1, so values(0, 0) lands in cell (1, 1).
      // The whole range is set in one call, as a call to Excel for each cell would be slow.
      sheet.Range(sheet.Cells(1, 1), sheet.Cells(rows, columns)).SetValue(values);
      SaveExcelWorkbook(excel, fileName);
    } catch (...) {
      failure = std::current_exception();
    }
    TfrmObject::TerminateExcel(excel);
    // The success message and the remembered folder come after this line, so a failed output
    // reaches neither.
    if (failure) std::rethrow_exception(failure);
    ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_OK | MB_ICONINFORMATION);
    RememberExcelDir(fileName);
  });
}

void TfrmComp::actCopyExecute() {
  if (lstComp->ItemCount() == 0) return;
  // Starts from the stored choice, where 1 means commas. The dialog's check box changes it through
  // the pointer; any answer but yes leaves before the option is stored, and with the dialog
  // switched off the stored choice applies.
  bool comma = AppOption.PasteColumn == 1;
  if (AppOption.PasteDialog &&
      ShowCheckMessageBox(
          QStringLiteral("結果をクリップボードにコピーしますか？"), MB_YESNO | MB_ICONQUESTION,
          {{QStringLiteral("カンマ区切りにする(非チェック時はタブ区切り)"), &comma}}) != IDYES)
    return;
  AppOption.PasteColumn = comma ? 1 : 0;
  const QString separator = comma ? QStringLiteral(",") : QStringLiteral("\t");

  // Emptied before the rows are gathered, so after a stop with Escape the clipboard is empty and
  // does not still hold older content that could be taken for the result.
  QApplication::clipboard()->clear();
  const auto status = qScopeGuard([] {
    if (frmMain) frmMain->SetDefMessage();
  });
  const TEscapeScope escape;
  QString text;
  const int rows = lstComp->ItemCount();
  for (int r = 0; r < rows; ++r) {
    // A list stopped half-way would pass for the whole result: nothing is put on the clipboard.
    if (IsEscapePressed()) return;
    if (frmMain) frmMain->SetLoopMessage(r + 1, rows);
    const TqoListItem* item = lstComp->Item(r);
    // The same six columns as the Excel output, but without a heading row.
    QStringList cells{OneLine(item->Caption())};
    for (int c = colSchema; c <= colResult; ++c) cells << OneLine(item->SubItem(c));
    text += cells.join(separator) + QStringLiteral("\r\n");
  }
  // The text is handed over once, after the last row; each row, the last included, ends with CR
  // LF.
  QApplication::clipboard()->setText(text);
  ShowMessageBox(QStringLiteral("クリップボードに出力しました。"), MB_OK | MB_ICONINFORMATION);
}

// ---- Settings ----

void TfrmComp::LoadWindowSettings() {
  if (!AppRegistry || !AppRegistry->OpenKeyReadOnly(WindowSettingsKey(kSettings))) return;
  // A missing value falls back on the present size, so a key that holds only one of the two
  // changes only that dimension.
  const int width = AppRegistry->GetInteger(QStringLiteral("Width"), this->width());
  const int height = AppRegistry->GetInteger(QStringLiteral("Height"), this->height());
  AppRegistry->CloseKey();
  // A stored zero or negative size is ignored, and the window keeps the size it has.
  if (width > 0 && height > 0) resize(width, height);
}

void TfrmComp::SaveWindowSettings() {
  if (!AppRegistry) return;
  // A maximised or minimised window does not have its normal size. Nothing is written then, so the
  // size stored earlier stays for the next time.
  if (const QMdiSubWindow* sub = MdiWindow(); sub && (sub->isMaximized() || sub->isMinimized()))
    return;
  if (!AppRegistry->OpenKey(WindowSettingsKey(kSettings), true)) return;
  AppRegistry->WriteInteger(QStringLiteral("Width"), this->width());
  AppRegistry->WriteInteger(QStringLiteral("Height"), this->height());
  AppRegistry->CloseKey();
}
