/*
 * Restores a backup through pg_restore: builds the restore window, keeps its controls consistent
 * with each other and moves their values to and from ImpOption, which outlives the window. Opening
 * follows a fixed order, from connection to version-dependent controls to stored options to the
 * program, because the earlier steps empty controls that the later ones fill. The object list
 * holds schemas in mode 1 and pairs of schema and table in mode 2. It belongs to one backup and
 * one connection, so a change of mode, file or connection empties it.
 */
#include "datatools/fimp.h"

#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/transfer.h"
#include "platform/ui/application.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_files_pgclient.h"
#include "services/qosub_tooloptions.h"
#include "workspace/connselector.h"
#include "workspace/fobject.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("リストア");
const QString kWindowKey = QStringLiteral("IMP");
constexpr int kImage = 8;

// Reads back the lists that StoreOptions() writes. The text "a", CR LF, "b", CR LF splits into a,
// b and an empty rest, which is dropped; an empty text gives an empty list. Just one empty line is
// removed, so an entry that is itself empty keeps its place and the schema and table lists stay
// paired.
QStringList Lines(const QString& Text) {
  QStringList lines = Text.split(QStringLiteral("\r\n"));
  // Every line, the last one included, is followed by CR LF.
  if (!lines.isEmpty() && lines.constLast().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

// The controls exist before the events are connected, since each connection needs its sender. No
// connection is chosen yet; ShowWindow() supplies it through Prepare().
TfrmImp::TfrmImp(QWidget* AOwner)
    : TfrmPgProgram(AOwner, kTitle, kWindowKey, QStringLiteral("pg_restore")) {
  setObjectName(QStringLiteral("frmImp"));
  CreateComponents();
  ConnectEvents();
  resize(668, 568);
}

void TfrmImp::ShowWindow(TfrmObject* AOwner) {
  const QString caption = ConnectionCaption(kTitle, AOwner);
  // This comes before the window is created, so an abort leaves no second window behind.
  AbortIfWindowOpen<TfrmImp>(caption);

  auto* form = new TfrmImp(frmMain);
  try {
    // The order matters. InitVersionControls() needs the connection's version and empties the list
    // and the role, so LoadOptions() must follow it. The program is looked for last, once the
    // stored path is in its field.
    form->Prepare(AOwner, caption, kImage);
    form->InitVersionControls();
    form->LoadOptions();
    form->FindRestoreProgram();
    form->Show();
  } catch (...) {
    // If a step fails, the half-prepared window is closed and the exception passed on to the
    // caller.
    form->Close();
    throw;
  }

  // The warning comes after the window is shown and outside the try block, so the window stays
  // open and a program can still be chosen in it.
  form->WarnWhenNoProgram(
      QStringLiteral("pg_restoreが見つかりませんでした。") + QStringLiteral("\r\n") +
      QStringLiteral("この画面ではpostgreSQL "
                     "のリストアユーティリティである[pg_restore]およびパスワードフ"
                     "ァイルである[.pgpass]を使用します。クライアントPCにpostgreSQL"
                     "をインストールした後、使用ツールに「pg_restore」を選択して下"
                     "さい。"));
}

void TfrmImp::CreateComponents() {
  pagImp = CreateFrame("pagImp");
  tabSelect = CreateSelectPage();
  tabOption = CreateOptionPage();
  AddPages();
  txtLog->SetReadOnly(true);
}

QWidget* TfrmImp::CreateSelectPage() {
  QWidget* page = BeginSelectPage("txtImpFile", "btnImpFile", QStringLiteral(" リストア方法 "),
                                  lblImpFile, txtImpFile, btnImpFile);

  txtJobNo = new TqoNumEdit(page);
  txtJobNo->setObjectName(QStringLiteral("txtJobNo"));
  txtJobNo->setMaxLength(5);
  txtJobNo->setFixedWidth(60);
  CreateRoleBox(page);
  auto* values = new QGridLayout;
  auto* lblJobNo = new QLabel(QStringLiteral("ジョブ番号"), page);
  lblJobNo->setBuddy(txtJobNo);
  auto* lblRoleName = new QLabel(QStringLiteral("ロール名"), page);
  lblRoleName->setBuddy(cmbRoleName);
  values->addWidget(lblJobNo, 0, 0);
  values->addWidget(txtJobNo, 0, 1, Qt::AlignLeft);
  values->addWidget(lblRoleName, 1, 0);
  values->addWidget(cmbRoleName, 1, 1, Qt::AlignLeft);
  // The empty third row and column take up the spare space, which keeps the two fields together at
  // the upper left.
  values->setRowStretch(2, 1);
  values->setColumnStretch(2, 1);

  // The box gets no title and the list no columns here; rdoModeClick() sets both to suit the mode
  // and hides the box when neither schemas nor tables are chosen.
  grpSchema = new QGroupBox(page);
  grpSchema->setObjectName(QStringLiteral("grpSchema"));
  cmbSchema = new TqoComboBox(grpSchema);
  cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
  cmbSchema->SetCharCase(ecLowerCase);
  cmbSchema->setMinimumWidth(160);
  auto* lblSchema = new QLabel(QStringLiteral("スキーマ"), grpSchema);
  lblSchema->setBuddy(cmbSchema);
  lblFromTable = new QLabel(QStringLiteral("テーブル"), grpSchema);
  txtFromTable = new TqoStrEdit(grpSchema);
  txtFromTable->setObjectName(QStringLiteral("txtFromTable"));
  txtFromTable->SetCharCase(ecLowerCase);
  lblFromTable->setBuddy(txtFromTable);
  btnAdd = new QPushButton(QStringLiteral("追加"), grpSchema);
  btnAdd->setObjectName(QStringLiteral("btnAdd"));
  btnCancel = new QPushButton(QStringLiteral("取消"), grpSchema);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  lstSchema = new TqoListView(grpSchema);
  lstSchema->setObjectName(QStringLiteral("lstSchema"));
  lstSchema->SetMultiSelect(true);
  lstSchema->SetReadOnly(true);
  lstSchema->setRootIsDecorated(false);
  auto* entry = new QHBoxLayout;
  entry->addWidget(lblSchema);
  entry->addWidget(cmbSchema, 1);
  entry->addWidget(lblFromTable);
  entry->addWidget(txtFromTable, 1);
  entry->addWidget(btnAdd);
  entry->addWidget(btnCancel);
  auto* schemaLayout = new QVBoxLayout(grpSchema);
  schemaLayout->addLayout(entry);
  schemaLayout->addWidget(lstSchema, 1);
  EndSelectPage(page, values, grpSchema);
  return page;
}

QWidget* TfrmImp::CreateOptionPage() {
  QWidget* page = BeginOptionPage("txtImpPgm", "btnImpPgm", txtImpPgm, btnImpPgm);
  CreateSectionBoxes(page);
  chkSchema = transfer::CreateCheckBox(page, "chkSchema", QStringLiteral("スキーマのみ"));
  chkData = transfer::CreateCheckBox(page, "chkData", QStringLiteral("データのみ"));
  chkGrants = transfer::CreateCheckBox(page, "chkGrants", QStringLiteral("権限"));
  chkOwner = transfer::CreateCheckBox(page, "chkOwner", QStringLiteral("所有権"));
  chkTablespaces =
      transfer::CreateCheckBox(page, "chkTablespaces", QStringLiteral("テーブルスペース"));
  chkSecuritylbl =
      transfer::CreateCheckBox(page, "chkSecuritylbl", QStringLiteral("セキュリティラベル"));
  chkClean = transfer::CreateCheckBox(page, "chkClean",
                                      QStringLiteral("リストア前にオブジェクトをクリア"));
  chkCreateDataBase = transfer::CreateCheckBox(page, "chkCreateDataBase",
                                               QStringLiteral("CREATE DATABASE 構文を含む"));
  chkTransaction =
      transfer::CreateCheckBox(page, "chkTransaction", QStringLiteral("単一トランザクション"));
  chkNoData = transfer::CreateCheckBox(page, "chkNoData",
                                       QStringLiteral("テーブル作成失敗のデータはリストアしない"));
  chkTrigger = transfer::CreateCheckBox(page, "chkTrigger", QStringLiteral("トリガ"));
  chkTrigger->setEnabled(false);
  chkError = transfer::CreateCheckBox(page, "chkError", QStringLiteral("エラー発生時処理を終了"));
  chkAuthorization = transfer::CreateCheckBox(page, "chkAuthorization",
                                              QStringLiteral("SET SESSION AUTHORIZATION "));
  chkIfexists = transfer::CreateCheckBox(page, "chkIfexists", QStringLiteral("エラーを無視する"));

  CreateSectionGroup(page);

  auto* groups = new QGridLayout;
  groups->addWidget(grpSection, 0, 0);
  groups->addWidget(transfer::CreateGroup(page, QStringLiteral("リストアするオブジェクト "),
                                          {chkSchema, chkData}),
                    0, 1);
  // A check in this group leaves something out of the restore, while a check in the group before
  // it limits the restore to that kind. Keep the two senses apart when adding a box.
  groups->addWidget(transfer::CreateGroup(page, QStringLiteral("リストアから除外するオブジェクト "),
                                          {chkGrants, chkOwner, chkTablespaces, chkSecuritylbl}),
                    0, 2);
  groups->addWidget(transfer::CreateGroup(page, QStringLiteral("クエリー実行"),
                                          {chkClean, chkCreateDataBase, chkTransaction}),
                    1, 0);
  groups->addWidget(
      transfer::CreateGroup(page, QStringLiteral("無効にするコマンド"), {chkNoData, chkTrigger}), 1,
      1);
  groups->addWidget(transfer::CreateGroup(page, QStringLiteral("その他"),
                                          {chkError, chkAuthorization, chkIfexists}),
                    1, 2);
  EndOptionPage(page, groups);
  return page;
}

// Connects the events particular to the restore window; those it has in common with the base class
// are left to ConnectSharedEvents().
void TfrmImp::ConnectEvents() {
  ConnectSharedEvents();
  connect(cmbSchema, &TqoComboBox::DropDown, this, Guarded([this] { cmbSchemaDropDown(); }));
  // The entries were chosen for the backup named before, so a new name empties the list. The
  // signal also comes when code sets a different text, which is why LoadOptions() sets the file
  // name before it fills the list.
  connect(txtImpFile, &QLineEdit::textChanged, this,
          Guarded([this](const QString&) { lstSchema->ClearItems(); }));
  connect(txtJobNo, &QLineEdit::textChanged, this,
          Guarded([this](const QString&) { txtJobNoChange(); }));
  connect(chkTransaction, &TqoCheckBox::Click, this, Guarded([this] { chkTransactionClick(); }));
  connect(btnAdd, &QPushButton::clicked, this, Guarded([this](bool) { btnAddClick(); }));
  connect(btnCancel, &QPushButton::clicked, this, Guarded([this](bool) { btnCancelClick(); }));
  connect(btnImpFile, &QToolButton::clicked, this, Guarded([this](bool) { btnImpFileClick(); }));
}

bool TfrmImp::IsDirectory() const {
  return rdoFormat->ItemIndex() == 1;
}

// Fits the window to the connection's server version and empties what belonged to the previous
// connection. It runs at opening and again on each change of connection.
void TfrmImp::InitVersionControls() {
  const int version = DBVer();
  QStringList formats = {QStringLiteral("custom or tar")};
  if (version >= 90100) formats << QStringLiteral("directory");
  rdoFormat->SetItems(formats);
  chkSecuritylbl->setVisible(version >= 90100);
  grpSection->setVisible(version >= 90200);
  // The items must be in place before one is selected. A stored directory format (1) falls back to
  // 0 on a server such as 90000, where the second entry does not exist.
  rdoFormat->SetItemIndex(ImpOption.Format == 1 && version < 90100 ? 0 : ImpOption.Format);
  // The check is removed as well as the box hidden, because StoreOptions() reads the box whether
  // or not it can be seen.
  if (version < 90400) chkIfexists->setChecked(false);
  chkIfexists->setVisible(version >= 90400);
  lstSchema->ClearItems();
  cmbRoleName->setEditText(QString());
  cmbSchema->setEditText(QString());
}

// Fills the controls from ImpOption. Setting the mode or the file name can empty the object list,
// so both come before the loop that fills it.
void TfrmImp::LoadOptions() {
  LoadUserID(ImpOption.UserID);
  txtJobNo->setText(ImpOption.JobNo);
  cmbRoleName->setEditText(ImpOption.RoleName);
  // Selecting the index that is already set would be no change, so the handler is called directly
  // in that case. It has to run here because it creates the columns the entries below need.
  if (rdoMode->ItemIndex() == ImpOption.Mode)
    rdoModeClick();
  else
    rdoMode->SetItemIndex(ImpOption.Mode);
  txtImpFile->setText(ImpOption.ImpFile);

  const QStringList schemas = Lines(ImpOption.SchemaList);
  const QStringList tables = Lines(ImpOption.TableList);
  // Entries are paired by position. In mode 1 the stored table list is empty, so the entries get a
  // schema and no sub-item.
  for (int i = 0; i < schemas.size(); ++i) {
    TqoListItem* item = lstSchema->AddItem(schemas.at(i));
    if (i < tables.size()) item->AddSubItem(tables.at(i));
  }

  // The last pair needs version 9.4 as well as the stored value, so that a check saved with a
  // newer server does not return in a box that is hidden here.
  const QList<QPair<TqoCheckBox*, bool>> boxes = {
      {chkPreData, ImpOption.PreData},
      {chkSecData, ImpOption.SecData},
      {chkPostData, ImpOption.PostData},
      {chkData, ImpOption.Data},
      {chkSchema, ImpOption.Schema},
      {chkOwner, ImpOption.Owner},
      {chkGrants, ImpOption.Grants},
      {chkTablespaces, ImpOption.Tablespaces},
      {chkSecuritylbl, ImpOption.Securitylbl},
      {chkCreateDataBase, ImpOption.CreateDataBase},
      {chkClean, ImpOption.Clean},
      {chkTransaction, ImpOption.Transaction},
      {chkTrigger, ImpOption.Trigger},
      {chkNoData, ImpOption.NoData},
      {chkAuthorization, ImpOption.Authorization},
      {chkError, ImpOption.Error},
      {chkIfexists, ImpOption.Ifexists && DBVer() >= 90400}};
  for (const auto& [box, value] : boxes) box->setChecked(value);
  // Runs after the loop so that it works on the complete set of stored checks.
  UpdateExclusions();
  LoadLogFile(ImpOption.LogFile);
  txtImpPgm->setText(ImpOption.ImpPgm);
}

// Copies the controls to ImpOption in the form LoadOptions() expects. The mode is stored before
// the loop, which reads it back to decide whether tables are written.
void TfrmImp::StoreOptions() {
  ImpOption.Format = rdoFormat->ItemIndex();
  ImpOption.ImpFile = txtImpFile->text();
  ImpOption.Mode = rdoMode->ItemIndex();
  ImpOption.JobNo = txtJobNo->text();
  ImpOption.RoleName = cmbRoleName->currentText();
  QString schemas, tables;
  for (int i = 0; i < lstSchema->ItemCount(); ++i) {
    schemas += lstSchema->Item(i)->Caption() + QStringLiteral("\r\n");
    // In mode 2 both texts get one line per entry. The pairs sales/orders and sales/items are
    // stored as the schema lines sales, sales and the table lines orders, items; a repeated schema
    // is kept so that the lines still match.
    if (ImpOption.Mode == 2) tables += lstSchema->Item(i)->SubItem(0) + QStringLiteral("\r\n");
  }
  ImpOption.SchemaList = schemas;
  ImpOption.TableList = tables;
  ImpOption.UserID = txtUserID->text();
  ImpOption.PreData = chkPreData->isChecked();
  ImpOption.SecData = chkSecData->isChecked();
  ImpOption.PostData = chkPostData->isChecked();
  ImpOption.Data = chkData->isChecked();
  ImpOption.Schema = chkSchema->isChecked();
  ImpOption.Owner = chkOwner->isChecked();
  ImpOption.Grants = chkGrants->isChecked();
  ImpOption.Tablespaces = chkTablespaces->isChecked();
  ImpOption.Securitylbl = chkSecuritylbl->isChecked();
  ImpOption.CreateDataBase = chkCreateDataBase->isChecked();
  ImpOption.Clean = chkClean->isChecked();
  ImpOption.Transaction = chkTransaction->isChecked();
  ImpOption.Trigger = chkTrigger->isChecked();
  ImpOption.NoData = chkNoData->isChecked();
  ImpOption.Authorization = chkAuthorization->isChecked();
  ImpOption.Error = chkError->isChecked();
  ImpOption.Ifexists = chkIfexists->isChecked();
  ImpOption.ImpPgm = txtImpPgm->text();
  ImpOption.LogFile = txtLogFile->text().trimmed();
}

// ---- Handlers ----

void TfrmImp::cmbDBNameChange() {
  // Without a selected connection the window keeps its present owner and contents.
  TfrmObject* connection = SelectedConnection(cmbDBName);
  if (!connection) return;
  // The owner is replaced first, since the caption and the version controls are worked out from
  // it. InitVersionControls() then also sets the format back to the stored one, not the one last
  // clicked.
  SetOwnerForm(connection);
  SetConnectionCaption();
  InitVersionControls();
  FindRestoreProgram();
}

// Reads the schemas from the connection each time the list drops down, so newly created ones
// appear without reopening the window.
void TfrmImp::cmbSchemaDropDown() {
  QStringList schemas;
  OwnerForm()->GetSchemaInfo(schemas, false);
  QStringList names;
  for (const QString& name : schemas) names << name.trimmed();
  names.sort();
  // Clearing the box also loses the typed text, so it is saved and put back; a half-typed "sal"
  // survives the refill. The blocker keeps the box's own signals quiet meanwhile.
  const QString text = cmbSchema->currentText();
  const QSignalBlocker block(cmbSchema);
  cmbSchema->clear();
  cmbSchema->addItems(names);
  cmbSchema->setEditText(text);
}

// Resets the object selection for the new mode. Entries are dropped along with the columns,
// because a schema entry from mode 1 has no table to show in mode 2. Mode 0 hides the whole box
// and leaves the list without columns.
void TfrmImp::rdoModeClick() {
  const int mode = rdoMode->ItemIndex();
  lstSchema->ClearItems();
  cmbSchema->setEditText(QString());
  txtFromTable->clear();
  grpSchema->setVisible(mode == 1 || mode == 2);
  lblFromTable->setVisible(mode == 2);
  txtFromTable->setVisible(mode == 2);
  lstSchema->ClearColumns();
  if (mode == 1) {
    grpSchema->setTitle(QStringLiteral(" 対象スキーマ指定 "));
    lstSchema->AddColumn(QStringLiteral("スキーマ"), 200);
  } else if (mode == 2) {
    grpSchema->setTitle(QStringLiteral(" 対象テーブル指定 "));
    lstSchema->AddColumn(QStringLiteral("スキーマ"), 200);
    // This second column shows sub-item 0 of an entry; the schema in the first column is the
    // entry's caption.
    lstSchema->AddColumn(QStringLiteral("テーブル"), 300);
  }
}

void TfrmImp::rdoFormatClick() {
  if (IsDirectory()) {
    lblImpFile->setText(QStringLiteral("フォルダ名"));
    // Clearing a filled field triggers txtJobNoChange(), which makes the single transaction
    // available again before the field is disabled.
    txtJobNo->clear();
    txtJobNo->setEnabled(false);
  } else {
    lblImpFile->setText(QStringLiteral("ファイル名"));
    txtJobNo->setEnabled(true);
  }
}

// pg_restore does not accept parallel jobs together with a single transaction, so a job number
// rules the transaction out. Typing 4 unchecks and disables the box; emptying the field enables it
// again, still unchecked.
void TfrmImp::txtJobNoChange() {
  if (txtJobNo->IsNull()) {
    chkTransaction->setEnabled(true);
  } else {
    chkTransaction->setChecked(false);
    chkTransaction->setEnabled(false);
  }
}

// The other half of the rule in txtJobNoChange(): a checked transaction locks the job number. The
// format is tested too, so that unchecking the box does not reopen the field for a directory.
void TfrmImp::chkTransactionClick() {
  txtJobNo->setEnabled(!chkTransaction->isChecked() && !IsDirectory());
}

void TfrmImp::UpdateExclusions() {
  ApplyExclusions(true);
}

// The dialogs start from the current name and return the choice in the same variable. When one is
// cancelled, the field and the object list stay as they are.
void TfrmImp::btnImpFileClick() {
  QString name = txtImpFile->text();
  if (IsDirectory()) {
    if (transfer::ChooseFolder(this, QStringLiteral("フォルダの選択"), name))
      txtImpFile->setText(name);
    return;
  }
  if (transfer::ChooseOpenFile(this, name,
                               {QStringLiteral("エクスポートファイル(*.DMP *.dmp)"),
                                QStringLiteral("すべてのファイル(*.*)")})) {
    txtImpFile->setText(name);
    // Choosing the same file again does not change the text and so sends no signal; the list is
    // emptied here to cover that case.
    lstSchema->ClearItems();
  }
}
