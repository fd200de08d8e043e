/*
 * Builds the frame shared by windows that run a PostgreSQL client program, and turns its controls
 * into that program's arguments. A derived window calls CreateFrame first, fills the pages between
 * the Begin and End calls, hands them to AddPages and then connects events, because each step uses
 * pointers the earlier ones set. Prepare binds the finished window to a connection, from which the
 * server version, host, port and default user are read whenever they are needed. Before a run,
 * CheckProgramAndLog validates the log file and program, and the argument methods read the
 * controls as they stand at that moment.
 */
#include "datatools/pgprogramform.h"

#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/transfer.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_files_pgclient.h"
#include "services/qosub_files_run.h"
#include "workspace/connselector.h"
#include "workspace/fddlwindow.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The main image list's red cross, for the button that stops a run.
constexpr int kImageStop = 41;

}  // namespace

TfrmPgProgram::TfrmPgProgram(QWidget* AOwner, const QString& Title, const QString& WindowKey,
                             const QString& Program)
    : TqoForm(AOwner), title_(Title), windowKey_(WindowKey), program_(Program) {
  setWindowTitle(Title);
  // The clock repeats every second to refresh the run display, while the flush timer below is
  // single-shot. At 250 ms it can fire about four times a second at most, however fast lines
  // arrive. Neither timer starts here.
  runClock_.setInterval(1000);
  connect(&runClock_, &QTimer::timeout, this, [this] { ShowRunState(); });
  logFlush_.setSingleShot(true);
  logFlush_.setInterval(250);
  connect(&logFlush_, &QTimer::timeout, this, [this] { FlushLog(); });
}

TfrmPgProgram::~TfrmPgProgram() {
  // A window that goes while its program runs (its close agreed to stop it) leaves nothing
  // running: the runner kills what is left of the program's session, and the window's own work
  // ends before what it works on goes.
  runner_.reset();
  // The flag has to be set before the wait, since the wait has no time limit and ends only when
  // the task returns. Destroying a QThread that is still running would abort the process.
  if (task_) {
    taskStop_ = true;
    task_->wait();
  }
}

// ---- building the window ----

QTabWidget* TfrmPgProgram::CreateFrame(const char* PagesName) {
  tolCmd = transfer::CreateCommandBar(this, btnExec, btnExit, cmbDBName);
  btnStop = new QAction(QStringLiteral("中止(&A)"), this);
  btnStop->setObjectName(QStringLiteral("btnStop"));
  btnStop->setToolTip(QStringLiteral("実行中のプログラムを中止します (Esc)"));
  btnStop->setEnabled(false);
  // insertAction puts the stop action in front of btnExit. The tool bar creates the button for it
  // at that point, so widgetForAction can find one only afterwards.
  tolCmd->insertAction(btnExit, btnStop);
  if (QWidget* button = tolCmd->widgetForAction(btnStop)) button->setMinimumWidth(78);
  if (frmMain) btnStop->setIcon(frmMain->imgMain->Icon(kImageStop));
  // Below the pages, where a narrow window still shows it; only while a run goes on.
  lblRun = new QLabel(this);
  lblRun->setObjectName(QStringLiteral("lblRun"));
  lblRun->setContentsMargins(6, 3, 6, 3);
  lblRun->hide();
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QLatin1String(PagesName));
  return pages_;
}

// Needs CreateFrame to have run and tabSelect and tabOption to be assigned by the derived window,
// as both are added here. The order of the addTab calls is the order of the tabs, with the log
// last.
void TfrmPgProgram::AddPages() {
  tabLog = new QWidget(pages_);
  tabLog->setObjectName(QStringLiteral("tabLog"));
  txtLog = new TqoMemo(tabLog);
  txtLog->setObjectName(QStringLiteral("txtLog"));
  auto* logLayout = new QVBoxLayout(tabLog);
  logLayout->setContentsMargins(2, 2, 2, 2);
  logLayout->addWidget(txtLog);
  pages_->addTab(tabSelect, QStringLiteral("選択"));
  pages_->addTab(tabOption, QStringLiteral("オプション"));
  pages_->addTab(tabLog, QStringLiteral("結果ログ"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tolCmd);
  layout->addWidget(pages_, 1);
  layout->addWidget(lblRun);
}

// Each file control is stored twice: in the caller's reference, so the derived window can use its
// own name for it, and in a private member, so EndSelectPage can lay it out. rdoFormat gets no
// items here; the window has to supply them.
QWidget* TfrmPgProgram::BeginSelectPage(const char* FileName, const char* ButtonName,
                                        const QString& ModeCaption, QLabel*& Label,
                                        TqoStrEdit*& Edit, QToolButton*& Button) {
  auto* page = new QWidget(pages_);
  page->setObjectName(QStringLiteral("tabSelect"));

  Label = fileLabel_ = new QLabel(QStringLiteral("ファイル名"), page);
  Edit = fileEdit_ = new TqoStrEdit(page);
  fileEdit_->setObjectName(QLatin1String(FileName));
  fileLabel_->setBuddy(fileEdit_);
  Button = fileButton_ = transfer::CreateBrowseButton(page, ButtonName);

  rdoMode = new TRadioGroup(ModeCaption, page);
  rdoMode->setObjectName(QStringLiteral("rdoMode"));
  rdoMode->SetItems({QStringLiteral("接続中のデータベース"), QStringLiteral("スキーマ指定"),
                     QStringLiteral("テーブル指定")});
  rdoFormat = new TRadioGroup(QStringLiteral("フォーマット"), page);
  rdoFormat->setObjectName(QStringLiteral("rdoFormat"));
  return page;
}

// Lays out what BeginSelectPage created, so it must follow that call on the same page. Values goes
// to the right of the two radio groups and takes the spare width; Objects takes the spare height
// below them.
void TfrmPgProgram::EndSelectPage(QWidget* Page, QLayout* Values, QWidget* Objects) {
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(fileLabel_);
  fileRow->addWidget(fileEdit_, 1);
  fileRow->addWidget(fileButton_);
  auto* choiceRow = new QHBoxLayout;
  choiceRow->addWidget(rdoMode);
  choiceRow->addWidget(rdoFormat);
  choiceRow->addLayout(Values, 1);
  auto* layout = new QVBoxLayout(Page);
  layout->addLayout(fileRow);
  layout->addLayout(choiceRow);
  layout->addWidget(Objects, 1);
  layout->addStretch(0);
}

TqoComboBox* TfrmPgProgram::CreateRoleBox(QWidget* Page) {
  cmbRoleName = new TqoComboBox(Page);
  cmbRoleName->setObjectName(QStringLiteral("cmbRoleName"));
  cmbRoleName->SetCharCase(ecLowerCase);
  cmbRoleName->setMinimumWidth(160);
  return cmbRoleName;
}

// As on the selection page, the program's edit and button go both to the caller and to private
// members. The checks, the file chooser and the proposal of a program all work through
// programEdit_, whatever name the derived window gives it.
QWidget* TfrmPgProgram::BeginOptionPage(const char* ProgramName, const char* ButtonName,
                                        TqoStrEdit*& Edit, QToolButton*& Button) {
  auto* page = new QWidget(pages_);
  page->setObjectName(QStringLiteral("tabOption"));

  programLabel_ = new QLabel(QStringLiteral("使用ツール"), page);
  Edit = programEdit_ = new TqoStrEdit(page);
  programEdit_->setObjectName(QLatin1String(ProgramName));
  programLabel_->setBuddy(programEdit_);
  Button = programButton_ = transfer::CreateBrowseButton(page, ButtonName);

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
  return page;
}

void TfrmPgProgram::EndOptionPage(QWidget* Page, QGridLayout* Groups) {
  auto* programRow = new QHBoxLayout;
  programRow->addWidget(programLabel_);
  programRow->addWidget(programEdit_, 1);
  programRow->addWidget(programButton_);
  auto* userRow = new QHBoxLayout;
  userRow->addWidget(rdoUserID);
  // Aligned to the bottom so that the edit sits level with the radio buttons rather than with the
  // middle of the group including its title.
  userRow->addWidget(txtUserID, 1, Qt::AlignBottom);
  auto* logRow = new QHBoxLayout;
  logRow->addWidget(chkLog);
  logRow->addWidget(txtLogFile, 1);
  logRow->addWidget(btnLogFile);

  auto* layout = new QVBoxLayout(Page);
  layout->addLayout(programRow);
  layout->addLayout(userRow);
  layout->addLayout(logRow);
  layout->addLayout(Groups);
  layout->addStretch(1);
}

void TfrmPgProgram::CreateSectionBoxes(QWidget* Page) {
  chkPreData = transfer::CreateCheckBox(Page, "chkPreData", QStringLiteral("pre-data"));
  chkSecData = transfer::CreateCheckBox(Page, "chkSecData", QStringLiteral("data"));
  chkPostData = transfer::CreateCheckBox(Page, "chkPostData", QStringLiteral("post-data"));
}

// CreateSectionBoxes must have run first, because the group is built from the three box pointers.
void TfrmPgProgram::CreateSectionGroup(QWidget* Page) {
  grpSection = transfer::CreateGroup(Page, QStringLiteral("セクション"),
                                     {chkPreData, chkSecData, chkPostData});
  grpSection->setObjectName(QStringLiteral("grpSection"));
}

// Call this last when building: it uses controls this class declares but leaves to the derived
// window to create, such as chkData and chkSchema, as well as the role box and the section boxes
// from their own create methods. A pointer still null here would leave its event unconnected or
// crash.
void TfrmPgProgram::ConnectSharedEvents() {
  connect(btnExec, &QAction::triggered, this, Guarded([this](bool) { btnExecClick(); }));
  connect(btnExit, &QAction::triggered, this, [this] { Close(); });
  connect(btnStop, &QAction::triggered, this, Guarded([this](bool) { btnStopClick(); }));
  // activated fires only when the user picks an entry, so filling the list or selecting an item
  // from code does not switch the connection.
  connect(cmbDBName, &QComboBox::activated, this, Guarded([this](int) { cmbDBNameChange(); }));
  connect(cmbRoleName, &TqoComboBox::DropDown, this, Guarded([this] { cmbRoleNameDropDown(); }));
  rdoMode->OnClick = [this] { RunGuarded([this] { rdoModeClick(); }); };
  rdoFormat->OnClick = [this] { RunGuarded([this] { rdoFormatClick(); }); };
  rdoUserID->OnClick = [this] { RunGuarded([this] { rdoUserIDClick(); }); };
  connect(chkLog, &TqoCheckBox::Click, this, Guarded([this] { chkLogClick(); }));
  for (TqoCheckBox* box : {chkData, chkSchema, chkPreData, chkSecData, chkPostData})
    connect(box, &TqoCheckBox::Click, this, Guarded([this] { UpdateExclusions(); }));
  connect(pages_, &QTabWidget::currentChanged, this, Guarded([this](int) { ShowKeptLog(); }));
  connect(btnLogFile, &QToolButton::clicked, this, Guarded([this](bool) { btnLogFileClick(); }));
  connect(programButton_, &QToolButton::clicked, this, Guarded([this](bool) { ChooseProgram(); }));
}

// ---- opening ----

void TfrmPgProgram::Prepare(TfrmObject* AOwner, const QString& Caption, int Image) {
  // The connection list is filled before the owner is set. Caption is only the first window title;
  // SetConnectionCaption later rebuilds it from title_ and the owner.
  InitForm();
  // The log shows a program's text output, not SQL.
  ddlwindow::ApplyPlainTextSettings(txtLog);
  setWindowTitle(Caption);
  SetWindowImage(Image);
  CreateTaskButton();
  SetTaskCaption(ConnectionTaskCaption(title_, AOwner));
  CopyConnectionList(cmbDBName, AOwner);
  SetOwnerForm(AOwner);
}

void TfrmPgProgram::WarnWhenNoProgram(const QString& Text) {
  if (programEdit_->text().isEmpty()) Refuse(Text, tabOption, programEdit_);
}

int TfrmPgProgram::DBVer() const {
  // Without an owner the version is 0, which fails every minimum-version test, such as the one for
  // --section.
  return OwnerForm() ? OwnerForm()->DBVer : 0;
}

void TfrmPgProgram::SetConnectionCaption() {
  setWindowTitle(ConnectionCaption(title_, OwnerForm()));
  SetTaskCaption(ConnectionTaskCaption(title_, OwnerForm()));
}

void TfrmPgProgram::ProposeProgram() {
  programEdit_->setText(ProposeClientProgram(program_, programEdit_->text(), DBVer()));
}

void TfrmPgProgram::LoadUserID(const QString& UserID) {
  // A name of blanks counts as none: "  " selects the first choice and leaves the edit empty and
  // disabled. Any other name is shown as stored, and ProgramUser trims it when it is used.
  const bool named = !UserID.trimmed().isEmpty();
  rdoUserID->SetItemIndex(named ? 1 : 0);
  txtUserID->setText(named ? UserID : QString());
  txtUserID->setEnabled(named);
}

void TfrmPgProgram::LoadLogFile(const QString& LogFile) {
  chkLog->setChecked(!LogFile.isEmpty());
  // Called directly so that the enabled state matches the box however it was set. The text comes
  // afterwards, since chkLogClick clears the edit when the box is off.
  chkLogClick();
  txtLogFile->setText(LogFile);
}

QString TfrmPgProgram::ProgramUser() const {
  // The connection's own user is read from the owner's parameters, so an owner must be set unless
  // a user ID is specified. The result is trimmed in both cases.
  return rdoUserID->ItemIndex() == 1
             ? txtUserID->text().trimmed()
             : OwnerForm()->dbsMain->Params.Values(QStringLiteral("User_Name")).trimmed();
}

// ---- Handlers ----

void TfrmPgProgram::DBChange(QObject* /*Sender*/) {
  // A true answer leaves the window open and unchanged; only a false one leads to closing it, now
  // or after the run.
  if (RefreshConnectionList(cmbDBName)) return;
  // A run goes on without the connection window (the program has a connection of its own): the
  // window closes when the run has ended.
  if (Running())
    closeWhenDone_ = true;
  else
    Close();
}

// The list is read afresh from the connection each time it drops down. The empty name sorts to the
// top and lets the user choose no role, in which case ConnectionArguments omits --role.
void TfrmPgProgram::cmbRoleNameDropDown() {
  QStringList logins, roles;
  OwnerForm()->GetUser(logins, false);
  OwnerForm()->GetRole(roles);
  QStringList names{QString()};
  for (const QString& name : logins + roles) names << name.trimmed();
  names.sort();
  // Clearing and refilling the box would lose what the user typed, so the text is saved and put
  // back. Signals are blocked meanwhile so that nothing reacts to the passing states.
  const QString text = cmbRoleName->currentText();
  const QSignalBlocker block(cmbRoleName);
  cmbRoleName->clear();
  cmbRoleName->addItems(names);
  cmbRoleName->setEditText(text);
}

// Only enables and disables; no tick is changed. With pre-data ticked, schema and data are
// disabled but the other two sections stay available, since sections may be combined. With data
// ticked, schema and all sections are disabled, while data itself stays enabled so that it can be
// unticked. The trigger box is usable only together with data.
void TfrmPgProgram::ApplyExclusions(bool Allowed) {
  const bool data = chkData->isChecked();
  const bool schema = chkSchema->isChecked();
  const bool section =
      chkPreData->isChecked() || chkSecData->isChecked() || chkPostData->isChecked();
  chkTrigger->setEnabled(Allowed && data);
  chkSchema->setEnabled(Allowed && !data && !section);
  chkData->setEnabled(Allowed && !schema && !section);
  for (TqoCheckBox* box : {chkPreData, chkSecData, chkPostData}) box->setEnabled(!data && !schema);
}

void TfrmPgProgram::rdoUserIDClick() {
  const bool named = rdoUserID->ItemIndex() == 1;
  if (!named) txtUserID->clear();
  txtUserID->setEnabled(named);
}

void TfrmPgProgram::chkLogClick() {
  const bool log = chkLog->isChecked();
  if (!log) txtLogFile->clear();
  txtLogFile->setEnabled(log);
  btnLogFile->setEnabled(log);
}

// Runs on every page change but acts only when the log page comes to the front. With no log file
// named, the page keeps the text it already shows.
void TfrmPgProgram::ShowKeptLog() {
  // The log of a run going on is not replaced by the file of an earlier one.
  if (pages_->currentWidget() != tabLog || !isEnabled() || Running()) return;
  const QString file = txtLogFile->text().trimmed();
  if (!file.isEmpty()) transfer::LoadLog(txtLog, file);
}

void TfrmPgProgram::btnLogFileClick() {
  QString name = txtLogFile->text();
  // The dialog starts from the current name and returns the choice in the same variable; on cancel
  // the edit is left alone.
  if (transfer::ChooseSaveFile(
          this, name,
          {QStringLiteral("ログファイル(*.LOG *.log)"), QStringLiteral("すべてのファイル(*.*)")}))
    txtLogFile->setText(name);
}

void TfrmPgProgram::ChooseProgram() {
  QString name = programEdit_->text();
  if (transfer::ChooseOpenFile(
          this, name, {QStringLiteral("実行ファイル(*)"), QStringLiteral("すべてのファイル(*.*)")}))
    programEdit_->setText(name);
}

// Loading and saving use the same windowKey_, so windows with different keys keep separate sizes.
void TfrmPgProgram::LoadWindowSettings() {
  transfer::LoadWindowSize(this, windowKey_);
}

void TfrmPgProgram::SaveWindowSettings() {
  transfer::SaveWindowSize(this, windowKey_);
}

// ---- running ----

void TfrmPgProgram::Refuse(const QString& Text, QWidget* Page, QWidget* Control) {
  ShowMessageBox(Text, MB_ICONWARNING);
  // The page comes forward before the focus is set, so the control is visible when it receives it.
  // Control may be null, and then only the page changes.
  pages_->setCurrentWidget(Page);
  if (Control) Control->setFocus();
}

// Stops at the first failure, so the user sees one message at a time. The path tests come before
// the version test, which therefore only ever gets a path that names a file.
bool TfrmPgProgram::CheckProgramAndLog(const QString& NoProgram, const QString& Missing) {
  if (chkLog->isChecked() && txtLogFile->text().trimmed().isEmpty()) {
    Refuse(QStringLiteral("ログ出力ファイルを入力して下さい。"), tabOption, txtLogFile);
    return false;
  }
  if (programEdit_->text().trimmed().isEmpty()) {
    Refuse(NoProgram, tabOption, programEdit_);
    return false;
  }
  // isFile is false for a directory as well as for a path that does not exist, so both get the
  // Missing text.
  if (!QFileInfo(programEdit_->text()).isFile()) {
    Refuse(Missing, tabOption, programEdit_);
    return false;
  }
  // A program older than the server refuses to serve it: say which one is needed instead.
  if (const QString refusal = ClientProgramRefusal(program_, programEdit_->text(), DBVer());
      !refusal.isEmpty()) {
    Refuse(refusal, tabOption, programEdit_);
    return false;
  }
  return true;
}

// Each option and its value are separate list entries, so a value containing spaces needs no
// quoting. An owner must be set. No password is passed here, as a command line can be seen by
// other processes.
QStringList TfrmPgProgram::LogonArguments() const {
  const TFDConnectionDefParams& params = OwnerForm()->dbsMain->Params;
  QStringList args;
  args << QStringLiteral("-h") << params.Values(QStringLiteral("Server")).trimmed();
  args << QStringLiteral("-p") << params.Values(QStringLiteral("Port")).trimmed();
  args << QStringLiteral("-U") << ProgramUser();
  return args;
}

QStringList TfrmPgProgram::ConnectionArguments() const {
  QStringList args = LogonArguments();
  const QString role = cmbRoleName->currentText().trimmed();
  if (!role.isEmpty()) args << QStringLiteral("--role") << role;
  // -w stops the program from prompting for a password, which would leave a run without a terminal
  // waiting or failing. -v makes it report progress. It is added here and not in LogonArguments
  // because psql takes -v as a variable assignment.
  args << QStringLiteral("-w") << QStringLiteral("-v");
  return args;
}

void TfrmPgProgram::AddContentArguments(QStringList& Args) const {
  // The version is compared as a number: 90105 is below 90200 and gets no --section, while 90603
  // does. The option is repeated for each ticked box, so pre-data and data give "--section
  // pre-data --section data".
  if (DBVer() >= 90200) {
    if (chkPreData->isChecked()) Args << QStringLiteral("--section") << QStringLiteral("pre-data");
    if (chkSecData->isChecked()) Args << QStringLiteral("--section") << QStringLiteral("data");
    if (chkPostData->isChecked())
      Args << QStringLiteral("--section") << QStringLiteral("post-data");
  }
  // -a and -s contradict each other, and nothing here checks for that: this relies on
  // ApplyExclusions having kept the boxes apart.
  if (chkData->isChecked()) Args << QStringLiteral("-a");
  if (chkSchema->isChecked()) Args << QStringLiteral("-s");
}
