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
#include "workspace/fddlwindow.h"
#include "workspace/fobject.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("リストア");
const QString kWindowKey = QStringLiteral("IMP");
constexpr int kImage = 8;

QStringList Lines(const QString& Text) {
  QStringList lines = Text.split(QStringLiteral("\r\n"));
  // Every line, the last one included, is followed by CR LF.
  if (!lines.isEmpty() && lines.constLast().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

TfrmImp::TfrmImp(QWidget* AOwner) : TqoForm(AOwner) {
  setObjectName(QStringLiteral("frmImp"));
  setWindowTitle(kTitle);
  CreateComponents();
  ConnectEvents();
  resize(668, 568);
}

void TfrmImp::ShowWindow(TfrmObject* AOwner) {
  const QString caption = ConnectionCaption(kTitle, AOwner);
  AbortIfWindowOpen<TfrmImp>(caption);

  auto* form = new TfrmImp(frmMain);
  try {
    form->InitForm();
    // The log shows a program's text output, not SQL.
    ddlwindow::ApplyPlainTextSettings(form->txtLog);
    form->setWindowTitle(caption);
    form->SetWindowImage(kImage);
    form->CreateTaskButton();
    form->SetTaskCaption(AOwner->ConnectionText());
    CopyConnectionList(form->cmbDBName, AOwner);
    form->SetOwnerForm(AOwner);
    form->InitVersionControls();
    form->LoadOptions();
    form->FindRestoreProgram();
    form->Show();
  } catch (...) {
    form->Close();
    throw;
  }

  if (form->txtImpPgm->text().isEmpty()) {
    form->Refuse(QStringLiteral("pg_restoreが見つかりませんでした。") + QStringLiteral("\r\n") +
                     QStringLiteral("この画面ではpostgreSQL "
                                    "のリストアユーティリティである[pg_restore]およびパスワードフ"
                                    "ァイルである[.pgpass]を使用します。クライアントPCにpostgreSQL"
                                    "をインストールした後、使用ツールに「pg_restore」を選択して下"
                                    "さい。"),
                 form->tabOption, form->txtImpPgm);
  }
}

void TfrmImp::CreateComponents() {
  tolCmd = transfer::CreateCommandBar(this, btnExec, btnExit, cmbDBName);

  pagImp = new QTabWidget(this);
  pagImp->setObjectName(QStringLiteral("pagImp"));
  tabSelect = CreateSelectPage();
  tabOption = CreateOptionPage();
  tabLog = new QWidget(pagImp);
  tabLog->setObjectName(QStringLiteral("tabLog"));
  txtLog = new TqoMemo(tabLog);
  txtLog->setObjectName(QStringLiteral("txtLog"));
  txtLog->SetReadOnly(true);
  auto* logLayout = new QVBoxLayout(tabLog);
  logLayout->setContentsMargins(2, 2, 2, 2);
  logLayout->addWidget(txtLog);
  pagImp->addTab(tabSelect, QStringLiteral("選択"));
  pagImp->addTab(tabOption, QStringLiteral("オプション"));
  pagImp->addTab(tabLog, QStringLiteral("結果ログ"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tolCmd);
  layout->addWidget(pagImp, 1);
}

QWidget* TfrmImp::CreateSelectPage() {
  auto* page = new QWidget(pagImp);
  page->setObjectName(QStringLiteral("tabSelect"));

  lblImpFile = new QLabel(QStringLiteral("ファイル名"), page);
  txtImpFile = new TqoStrEdit(page);
  txtImpFile->setObjectName(QStringLiteral("txtImpFile"));
  lblImpFile->setBuddy(txtImpFile);
  btnImpFile = transfer::CreateBrowseButton(page, "btnImpFile");

  rdoMode = new TRadioGroup(QStringLiteral(" リストア方法 "), page);
  rdoMode->setObjectName(QStringLiteral("rdoMode"));
  rdoMode->SetItems({QStringLiteral("接続中のデータベース"), QStringLiteral("スキーマ指定"),
                     QStringLiteral("テーブル指定")});
  rdoFormat = new TRadioGroup(QStringLiteral("フォーマット"), page);
  rdoFormat->setObjectName(QStringLiteral("rdoFormat"));

  txtJobNo = new TqoNumEdit(page);
  txtJobNo->setObjectName(QStringLiteral("txtJobNo"));
  txtJobNo->setMaxLength(5);
  txtJobNo->setFixedWidth(60);
  cmbRoleName = new TqoComboBox(page);
  cmbRoleName->setObjectName(QStringLiteral("cmbRoleName"));
  cmbRoleName->SetCharCase(ecLowerCase);
  cmbRoleName->setMinimumWidth(160);
  auto* values = new QGridLayout;
  auto* lblJobNo = new QLabel(QStringLiteral("ジョブ番号"), page);
  lblJobNo->setBuddy(txtJobNo);
  auto* lblRoleName = new QLabel(QStringLiteral("ロール名"), page);
  lblRoleName->setBuddy(cmbRoleName);
  values->addWidget(lblJobNo, 0, 0);
  values->addWidget(txtJobNo, 0, 1, Qt::AlignLeft);
  values->addWidget(lblRoleName, 1, 0);
  values->addWidget(cmbRoleName, 1, 1, Qt::AlignLeft);
  values->setRowStretch(2, 1);
  values->setColumnStretch(2, 1);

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

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(lblImpFile);
  fileRow->addWidget(txtImpFile, 1);
  fileRow->addWidget(btnImpFile);
  auto* choiceRow = new QHBoxLayout;
  choiceRow->addWidget(rdoMode);
  choiceRow->addWidget(rdoFormat);
  choiceRow->addLayout(values, 1);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(fileRow);
  layout->addLayout(choiceRow);
  layout->addWidget(grpSchema, 1);
  layout->addStretch(0);
  return page;
}

QWidget* TfrmImp::CreateOptionPage() {
  auto* page = new QWidget(pagImp);
  page->setObjectName(QStringLiteral("tabOption"));

  auto* lblImpPgm = new QLabel(QStringLiteral("使用ツール"), page);
  txtImpPgm = new TqoStrEdit(page);
  txtImpPgm->setObjectName(QStringLiteral("txtImpPgm"));
  lblImpPgm->setBuddy(txtImpPgm);
  btnImpPgm = transfer::CreateBrowseButton(page, "btnImpPgm");

  rdoUserID = new TRadioGroup(QStringLiteral(" 接続ユーザーID "), page);
  rdoUserID->setObjectName(QStringLiteral("rdoUserID"));
  rdoUserID->SetItems({QStringLiteral("現行ユーザーIDを使用"), QStringLiteral("ユーザーIDを指定")});
  rdoUserID->SetColumns(2);
  txtUserID = new TqoStrEdit(page);
  txtUserID->setObjectName(QStringLiteral("txtUserID"));

  chkLog = transfer::CreateCheckBox(page, "chkLog", QStringLiteral("ログ出力"));
  txtLogFile = new TqoStrEdit(page);
  txtLogFile->setObjectName(QStringLiteral("txtLogFile"));
  btnLogFile = transfer::CreateBrowseButton(page, "btnLogFile");

  chkPreData = transfer::CreateCheckBox(page, "chkPreData", QStringLiteral("pre-data"));
  chkSecData = transfer::CreateCheckBox(page, "chkSecData", QStringLiteral("data"));
  chkPostData = transfer::CreateCheckBox(page, "chkPostData", QStringLiteral("post-data"));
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

  grpSection = transfer::CreateGroup(page, QStringLiteral("セクション"),
                                     {chkPreData, chkSecData, chkPostData});
  grpSection->setObjectName(QStringLiteral("grpSection"));

  auto* programRow = new QHBoxLayout;
  programRow->addWidget(lblImpPgm);
  programRow->addWidget(txtImpPgm, 1);
  programRow->addWidget(btnImpPgm);
  auto* userRow = new QHBoxLayout;
  userRow->addWidget(rdoUserID);
  userRow->addWidget(txtUserID, 1, Qt::AlignBottom);
  auto* logRow = new QHBoxLayout;
  logRow->addWidget(chkLog);
  logRow->addWidget(txtLogFile, 1);
  logRow->addWidget(btnLogFile);

  auto* groups = new QGridLayout;
  groups->addWidget(grpSection, 0, 0);
  groups->addWidget(transfer::CreateGroup(page, QStringLiteral("リストアするオブジェクト "),
                                          {chkSchema, chkData}),
                    0, 1);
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

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(programRow);
  layout->addLayout(userRow);
  layout->addLayout(logRow);
  layout->addLayout(groups);
  layout->addStretch(1);
  return page;
}

void TfrmImp::ConnectEvents() {
  connect(btnExec, &QAction::triggered, this, Guarded([this](bool) { btnExecClick(); }));
  connect(btnExit, &QAction::triggered, this, [this] { Close(); });
  connect(cmbDBName, &QComboBox::activated, this, Guarded([this](int) { cmbDBNameChange(); }));
  connect(cmbRoleName, &TqoComboBox::DropDown, this, Guarded([this] { cmbRoleNameDropDown(); }));
  connect(cmbSchema, &TqoComboBox::DropDown, this, Guarded([this] { cmbSchemaDropDown(); }));
  rdoMode->OnClick = [this] { RunGuarded([this] { rdoModeClick(); }); };
  rdoFormat->OnClick = [this] { RunGuarded([this] { rdoFormatClick(); }); };
  rdoUserID->OnClick = [this] { RunGuarded([this] { rdoUserIDClick(); }); };
  connect(txtImpFile, &QLineEdit::textChanged, this,
          Guarded([this](const QString&) { lstSchema->ClearItems(); }));
  connect(txtJobNo, &QLineEdit::textChanged, this,
          Guarded([this](const QString&) { txtJobNoChange(); }));
  connect(chkTransaction, &TqoCheckBox::Click, this, Guarded([this] { chkTransactionClick(); }));
  connect(chkLog, &TqoCheckBox::Click, this, Guarded([this] { chkLogClick(); }));
  for (TqoCheckBox* box : {chkData, chkSchema, chkPreData, chkSecData, chkPostData})
    connect(box, &TqoCheckBox::Click, this, Guarded([this] { UpdateExclusions(); }));
  connect(btnAdd, &QPushButton::clicked, this, Guarded([this](bool) { btnAddClick(); }));
  connect(btnCancel, &QPushButton::clicked, this, Guarded([this](bool) { btnCancelClick(); }));
  connect(pagImp, &QTabWidget::currentChanged, this, Guarded([this](int) { pagImpChange(); }));
  connect(btnImpFile, &QToolButton::clicked, this, Guarded([this](bool) { btnImpFileClick(); }));
  connect(btnLogFile, &QToolButton::clicked, this, Guarded([this](bool) { btnLogFileClick(); }));
  connect(btnImpPgm, &QToolButton::clicked, this, Guarded([this](bool) { btnImpPgmClick(); }));
}

int TfrmImp::DBVer() const {
  return OwnerForm() ? OwnerForm()->DBVer : 0;
}

bool TfrmImp::IsDirectory() const {
  return rdoFormat->ItemIndex() == 1;
}

void TfrmImp::SetConnectionCaption() {
  setWindowTitle(ConnectionCaption(kTitle, OwnerForm()));
  SetTaskCaption(OwnerForm()->ConnectionText());
}

void TfrmImp::InitVersionControls() {
  const int version = DBVer();
  QStringList formats = {QStringLiteral("custom or tar")};
  if (version >= 90100) formats << QStringLiteral("directory");
  rdoFormat->SetItems(formats);
  chkSecuritylbl->setVisible(version >= 90100);
  grpSection->setVisible(version >= 90200);
  rdoFormat->SetItemIndex(ImpOption.Format == 1 && version < 90100 ? 0 : ImpOption.Format);
  if (version < 90400) chkIfexists->setChecked(false);
  chkIfexists->setVisible(version >= 90400);
  lstSchema->ClearItems();
  cmbRoleName->setEditText(QString());
  cmbSchema->setEditText(QString());
}

void TfrmImp::LoadOptions() {
  const bool named = !ImpOption.UserID.trimmed().isEmpty();
  rdoUserID->SetItemIndex(named ? 1 : 0);
  txtUserID->setText(named ? ImpOption.UserID : QString());
  txtUserID->setEnabled(named);

  txtJobNo->setText(ImpOption.JobNo);
  cmbRoleName->setEditText(ImpOption.RoleName);
  if (rdoMode->ItemIndex() == ImpOption.Mode)
    rdoModeClick();
  else
    rdoMode->SetItemIndex(ImpOption.Mode);
  txtImpFile->setText(ImpOption.ImpFile);

  const QStringList schemas = Lines(ImpOption.SchemaList);
  const QStringList tables = Lines(ImpOption.TableList);
  for (int i = 0; i < schemas.size(); ++i) {
    TqoListItem* item = lstSchema->AddItem(schemas.at(i));
    if (i < tables.size()) item->AddSubItem(tables.at(i));
  }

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
  UpdateExclusions();
  chkLog->setChecked(!ImpOption.LogFile.isEmpty());
  chkLogClick();
  txtLogFile->setText(ImpOption.LogFile);
  txtImpPgm->setText(ImpOption.ImpPgm);
}

void TfrmImp::StoreOptions() {
  ImpOption.Format = rdoFormat->ItemIndex();
  ImpOption.ImpFile = txtImpFile->text();
  ImpOption.Mode = rdoMode->ItemIndex();
  ImpOption.JobNo = txtJobNo->text();
  ImpOption.RoleName = cmbRoleName->currentText();
  QString schemas, tables;
  for (int i = 0; i < lstSchema->ItemCount(); ++i) {
    schemas += lstSchema->Item(i)->Caption() + QStringLiteral("\r\n");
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

void TfrmImp::FindRestoreProgram() {
  // The program shown stays unless it is missing or too old for the server; another one of
  // the installation then takes its place.
  txtImpPgm->setText(
      ProposeClientProgram(QStringLiteral("pg_restore"), txtImpPgm->text(), DBVer()));
}

// ---- Handlers ----

void TfrmImp::cmbDBNameChange() {
  TfrmObject* connection = SelectedConnection(cmbDBName);
  if (!connection) return;
  SetOwnerForm(connection);
  SetConnectionCaption();
  InitVersionControls();
  FindRestoreProgram();
}

void TfrmImp::DBChange(QObject* /*Sender*/) {
  if (!RefreshConnectionList(cmbDBName)) Close();
}

void TfrmImp::cmbRoleNameDropDown() {
  QStringList logins, roles;
  OwnerForm()->GetUser(logins, false);
  OwnerForm()->GetRole(roles);
  QStringList names{QString()};
  for (const QString& name : logins + roles) names << name.trimmed();
  names.sort();
  const QString text = cmbRoleName->currentText();
  const QSignalBlocker block(cmbRoleName);
  cmbRoleName->clear();
  cmbRoleName->addItems(names);
  cmbRoleName->setEditText(text);
}

void TfrmImp::cmbSchemaDropDown() {
  QStringList schemas;
  OwnerForm()->GetSchemaInfo(schemas, false);
  QStringList names;
  for (const QString& name : schemas) names << name.trimmed();
  names.sort();
  const QString text = cmbSchema->currentText();
  const QSignalBlocker block(cmbSchema);
  cmbSchema->clear();
  cmbSchema->addItems(names);
  cmbSchema->setEditText(text);
}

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
    lstSchema->AddColumn(QStringLiteral("テーブル"), 300);
  }
}

void TfrmImp::rdoFormatClick() {
  if (IsDirectory()) {
    lblImpFile->setText(QStringLiteral("フォルダ名"));
    txtJobNo->clear();
    txtJobNo->setEnabled(false);
  } else {
    lblImpFile->setText(QStringLiteral("ファイル名"));
    txtJobNo->setEnabled(true);
  }
}

void TfrmImp::txtJobNoChange() {
  if (txtJobNo->IsNull()) {
    chkTransaction->setEnabled(true);
  } else {
    chkTransaction->setChecked(false);
    chkTransaction->setEnabled(false);
  }
}

void TfrmImp::chkTransactionClick() {
  txtJobNo->setEnabled(!chkTransaction->isChecked() && !IsDirectory());
}

void TfrmImp::UpdateExclusions() {
  const bool data = chkData->isChecked();
  const bool schema = chkSchema->isChecked();
  const bool section =
      chkPreData->isChecked() || chkSecData->isChecked() || chkPostData->isChecked();
  chkTrigger->setEnabled(data);
  chkSchema->setEnabled(!data && !section);
  chkData->setEnabled(!schema && !section);
  for (TqoCheckBox* box : {chkPreData, chkSecData, chkPostData}) box->setEnabled(!data && !schema);
}

void TfrmImp::rdoUserIDClick() {
  const bool named = rdoUserID->ItemIndex() == 1;
  if (!named) txtUserID->clear();
  txtUserID->setEnabled(named);
}

void TfrmImp::chkLogClick() {
  const bool log = chkLog->isChecked();
  if (!log) txtLogFile->clear();
  txtLogFile->setEnabled(log);
  btnLogFile->setEnabled(log);
}

void TfrmImp::pagImpChange() {
  if (pagImp->currentWidget() != tabLog || !isEnabled()) return;
  const QString file = txtLogFile->text().trimmed();
  if (!file.isEmpty()) transfer::LoadLog(txtLog, file);
}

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
    lstSchema->ClearItems();
  }
}

void TfrmImp::btnLogFileClick() {
  QString name = txtLogFile->text();
  if (transfer::ChooseSaveFile(
          this, name,
          {QStringLiteral("ログファイル(*.LOG *.log)"), QStringLiteral("すべてのファイル(*.*)")}))
    txtLogFile->setText(name);
}

void TfrmImp::btnImpPgmClick() {
  QString name = txtImpPgm->text();
  if (transfer::ChooseOpenFile(
          this, name, {QStringLiteral("実行ファイル(*)"), QStringLiteral("すべてのファイル(*.*)")}))
    txtImpPgm->setText(name);
}

void TfrmImp::LoadWindowSettings() {
  transfer::LoadWindowSize(this, kWindowKey);
}

void TfrmImp::SaveWindowSettings() {
  transfer::SaveWindowSize(this, kWindowKey);
}
