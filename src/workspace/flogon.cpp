/*
 * Asks for the data of a connection, opens it and keeps the list of known connections in the
 * registry. Run is the centre: it fills the edits from its arguments or the last log-on, loads the
 * list, shows the dialog, opens a TfrmObject with the result and, when that fails, starts again
 * with what was typed. The edits are the working state: selecting an entry copies it into them,
 * and saving compares them with the entries. Passwords and other secrets found in a connection
 * string are taken out of the shown text and kept apart until connecting. AppRegistry is shared
 * and works on its open key, so each method closes a key before opening the next.
 */
#include "workspace/flogon.h"

#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "platform/db/fderrors.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "services/qohhelp.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "services/qosub_scramble.h"
#include "workspace/fconnection.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// This key holds the values of the last log-on and the list's order in "Sort"; below it, each list
// entry has a key of its own.
const QString kDatabaseKey = SettingsKey + QStringLiteral("\\DATABASE");
const QString kLogonKey = SettingsKey + QStringLiteral("\\GUI\\LOGON");

// Sub items of a list entry, after the user in the caption. The TLS settings follow the key
// name, so that the positions others read stay where they are.
enum {
  // Counting starts after the caption, so siHost is 0, siKeyName 5 and siSSLMode 6. The list has
  // columns for the caption and the first four only; the password and what follows travel with the
  // entry unseen. LoadConnectionList fills the sub items in this same order.
  siHost,
  siDatabase,
  siSchema,
  siPort,
  siPassword,
  siKeyName,
  siSSLMode,
  siSSLRootCert,
  siSSLCert,
  siSSLKey
};

// The names of the TLS settings in an entry's key and in the last log-on's values.
constexpr const char* kTlsValueNames[] = {fd::kSslModeParam, fd::kSslRootCertParam,
                                          fd::kSslCertParam, fd::kSslKeyParam};

// The order mode, root certificate, certificate, key is shared by kTlsValueNames, TlsFromValues
// and the last four sub items; a change in one place has to be made in all of them.
QStringList TlsValues(const fd::TTlsSettings& Tls) {
  return {Tls.Mode, Tls.RootCert, Tls.Cert, Tls.Key};
}

// value() gives an empty string past the end, so a list entry with fewer sub items yields empty
// settings instead of failing.
fd::TTlsSettings TlsFromValues(const QStringList& Values) {
  return {Values.value(0), Values.value(1), Values.value(2), Values.value(3)};
}

// The TLS settings of the key the registry has open.
fd::TTlsSettings ReadTls() {
  QStringList values;
  for (const char* name : kTlsValueNames)
    values << AppRegistry->GetString(QLatin1String(name), QString());
  return TlsFromValues(values);
}

// Writes the TLS settings into the key the registry has open; an empty one leaves no value.
void WriteTls(const fd::TTlsSettings& Tls) {
  const QStringList values = TlsValues(Tls);
  for (int i = 0; i < values.size(); ++i) {
    const QString name = QLatin1String(kTlsValueNames[i]);
    // A setting that was emptied must lose its old value, or the next ReadTls would bring it back.
    if (!values[i].isEmpty())
      AppRegistry->WriteString(name, values[i]);
    else if (AppRegistry->ValueExists(name))
      AppRegistry->DeleteValue(name);
  }
}

// Without a main window there is no image list, and the action simply gets no picture.
QIcon MainIcon(int index) {
  return frmMain ? frmMain->imgMain->Icon(index) : QIcon();
}

// "\r\n" comes first in the pattern so that the pair counts as one break. "DB001\r\nDB000\r\n"
// splits into three parts, the last one empty; dropping it leaves the two names. An empty text
// gives an empty list.
QStringList SplitLines(const QString& text) {
  static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
  QStringList lines = text.split(breaks);
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Every line gets its break, the last one too, which is why SplitLines drops one empty part at the
// end.
QString JoinLines(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

}  // namespace

// Brings a saved order in line with the keys that exist: names without a key and repeated names
// go, keys the order does not know come last. Sort DB002, DB000, DB009, DB002 with the keys DB000,
// DB001, DB002 gives DB000, DB002, DB001.
QStringList ReconcileSortOrder(const QStringList& Sort, const QStringList& KeyNames) {
  QStringList order = Sort;
  QStringList left = KeyNames;
  // Going backwards, a removal does not shift the positions still to come. It also means that of a
  // repeated name the last one stays, since its first hit takes the name out of left.
  for (qsizetype i = order.size() - 1; i >= 0; --i) {
    // A plain indexOf would compare case-sensitively. The anchors demand the whole name, and
    // escaping keeps characters that mean something in a pattern literal.
    const qsizetype at = left.indexOf(QRegularExpression(
        QStringLiteral("^") + QRegularExpression::escape(order[i]) + QStringLiteral("$"),
        QRegularExpression::CaseInsensitiveOption));
    if (at < 0)
      order.removeAt(i);
    else
      left.removeAt(at);
  }
  return order + left;
}

// Takes the lowest free number: with DB000, DB001 and DB003 in use it returns DB002. Three digits
// are a minimum width, so DB999 is followed by DB1000, and the loop ends because the list of names
// is finite.
QString NewEntryKeyName(const QStringList& KeyNames) {
  for (int n = 0;; ++n) {
    const QString name = QStringLiteral("DB%1").arg(n, 3, 10, QLatin1Char('0'));
    if (!KeyNames.contains(name, Qt::CaseInsensitive)) return name;
  }
}

// ---- The dialog ----

TfrmLogon::TfrmLogon(QWidget* AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  CreateComponents();
}

TfrmLogon::~TfrmLogon() = default;

// UpdateActions reads the list, the edits and the buttons, so it is called only at the end, when
// they exist; nothing before that may change a text, because the edits are already connected to
// it.
void TfrmLogon::CreateComponents() {
  setObjectName(QStringLiteral("frmLogon"));
  setWindowTitle(QStringLiteral("ログオン"));
  SetHelpContext(this, 200);
  setMinimumSize(220, 400);
  resize(594, 406);

  // A negative image number leaves the action without an icon.
  auto makeAction = [this](const char* name, const char* caption, int image) {
    auto* action = new QAction(QString::fromUtf8(caption), this);
    action->setObjectName(QLatin1String(name));
    if (image >= 0) action->setIcon(MainIcon(image));
    return action;
  };
  actOk = makeAction("actOk", "接続", -1);
  actCancel = makeAction("actCancel", "キャンセル", -1);
  actUp = makeAction("actUp", "上へ移動", 35);
  actDown = makeAction("actDown", "下へ移動", 36);
  actDel = makeAction("actDel", "削除", 41);
  actImport = makeAction("actImport", "接続先リストの取込", 8);
  connect(actOk, &QAction::triggered, this, Guarded([this](bool) { actOkExecute(); }));
  connect(actCancel, &QAction::triggered, this, [this](bool) { reject(); });
  connect(actUp, &QAction::triggered, this, Guarded([this](bool) { actUpExecute(); }));
  connect(actDown, &QAction::triggered, this, Guarded([this](bool) { actDownExecute(); }));
  connect(actDel, &QAction::triggered, this, Guarded([this](bool) { actDelExecute(); }));
  connect(actImport, &QAction::triggered, this, Guarded([this](bool) { actImportExecute(); }));

  auto* listLabel = new QLabel(QStringLiteral("接続先リスト"), this);
  auto toolButton = [this](const char* name, QAction* action) {
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    return button;
  };
  btnUp = toolButton("btnUp", actUp);
  btnDown = toolButton("btnDown", actDown);
  btnDel = toolButton("btnDel", actDel);
  btnImport = toolButton("btnImport", actImport);
  auto* listBar = new QHBoxLayout;
  listBar->addWidget(listLabel);
  listBar->addStretch(1);
  for (QToolButton* button : {btnUp, btnDown, btnDel, btnImport}) listBar->addWidget(button);

  lstUserID = new TqoListView(this);
  lstUserID->setObjectName(QStringLiteral("lstUserID"));
  lstUserID->SetReadOnly(true);
  lstUserID->SetMultiSelect(false);
  lstUserID->AddColumn(QStringLiteral("ユーザーID"), 100);
  lstUserID->AddColumn(QStringLiteral("サーバー"), 120);
  lstUserID->AddColumn(QStringLiteral("データベース"), 100);
  lstUserID->AddColumn(QStringLiteral("スキーマ"), 100);
  lstUserID->AddColumn(QStringLiteral("ポート"), 50);
  listLabel->setBuddy(lstUserID);
  // The connection is made to the selection model the list has at this moment; giving the view
  // another model later would cut the edits off from the selection.
  connect(lstUserID->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          Guarded([this](const QItemSelection&, const QItemSelection&) { ItemSelected(); }));
  // This calls the method and does not trigger actOk, so it works whether or not the action is
  // enabled; actOkExecute has to make its own checks. Enter in the list goes the same way.
  connect(lstUserID, &QAbstractItemView::doubleClicked, this,
          Guarded([this](const QModelIndex&) { actOkExecute(); }));
  lstUserID->installEventFilter(this);

  auto edit = [this](const char* name) {
    auto* e = new TqoStrEdit(this);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(255);
    connect(e, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    return e;
  };
  txtUserID = edit("txtUserID");
  txtPassword = edit("txtPassword");
  txtPassword->SetPasswordChar(QLatin1Char('*'));
  txtHost = edit("txtHost");
  txtPort = new TqoNumEdit(this);
  txtPort->setObjectName(QStringLiteral("txtPort"));
  txtPort->setMaxLength(5);
  // The validator holds back typed characters other than digits, but setText() is not bound by it,
  // and five digits still allow 99999. The range is therefore checked in actOkExecute. The port
  // has no part in enabling the button, so its changes are not connected to UpdateActions.
  txtPort->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), txtPort));
  txtDatabase = edit("txtDatabase");
  txtSchema = edit("txtSchema");

  auto* fields = new QGridLayout;
  const struct {
    const char* caption;
    QLineEdit* edit;
    int row, column;
  } places[] = {
      {"ユーザーＩＤ", txtUserID, 0, 0},   {"パスワード", txtPassword, 0, 2},
      {"サーバー", txtHost, 1, 0},         {"ポート", txtPort, 1, 2},
      {"データベース", txtDatabase, 2, 0}, {"接続スキーマ", txtSchema, 2, 2},
  };
  // A label goes into the named column and its edit into the next, so 0 and 2 in the table fill
  // the four columns of the grid.
  for (const auto& place : places) {
    auto* label = new QLabel(QString::fromUtf8(place.caption), this);
    label->setBuddy(place.edit);
    fields->addWidget(label, place.row, place.column);
    fields->addWidget(place.edit, place.row, place.column + 1);
  }
  fields->setColumnStretch(1, 1);
  fields->setColumnStretch(3, 1);
  QWidget::setTabOrder(txtUserID, txtPassword);
  QWidget::setTabOrder(txtPassword, txtHost);
  QWidget::setTabOrder(txtHost, txtPort);
  QWidget::setTabOrder(txtPort, txtDatabase);
  QWidget::setTabOrder(txtDatabase, txtSchema);
  txtDatabase->setToolTip(QStringLiteral(
      "データベース名、または接続文字列（host=… dbname=… sslmode=…、service=サービス名）か "
      "postgresql:// で始まる URI。接続文字列の設定はほかの欄より優先されます。"));
  grpSSL = CreateTlsGroup();
  QWidget::setTabOrder(txtSchema, cmbSSLMode);

  chkSave = new TqoCheckBox(QStringLiteral("接続先リストに登録する"), this);
  chkSave->setObjectName(QStringLiteral("chkSave"));
  chkSave->setChecked(false);

  btnOk = new QPushButton(actOk->text(), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  // The button passes its click on to the action but does not take over its enabled state;
  // UpdateActions sets both.
  connect(btnOk, &QPushButton::clicked, actOk, &QAction::trigger);
  btnCancel = new QPushButton(actCancel->text(), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  connect(btnCancel, &QPushButton::clicked, actCancel, &QAction::trigger);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(chkSave);
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(listBar);
  layout->addWidget(lstUserID, 1);
  layout->addLayout(fields);
  layout->addWidget(grpSSL);
  layout->addLayout(buttons);

  txtUserID->setFocus();
  UpdateActions();
}

QGroupBox* TfrmLogon::CreateTlsGroup() {
  auto* group = new QGroupBox(QStringLiteral("SSL/TLS"), this);
  group->setObjectName(QStringLiteral("grpSSL"));
  cmbSSLMode = new QComboBox(group);
  cmbSSLMode->setObjectName(QStringLiteral("cmbSSLMode"));
  // The first item sends no mode: libpq's default (PGSSLMODE, else prefer) decides.
  cmbSSLMode->addItem(QStringLiteral("既定"), QString());
  // Each mode is stored as item data too. TlsSettings and SetTlsSettings go by the data, so the
  // caption of the first item never reaches the connection.
  for (const QString& mode : fd::TlsModes()) cmbSSLMode->addItem(mode, mode);
  cmbSSLMode->setToolTip(QStringLiteral(
      "require 以上は暗号化しない接続を拒否し、verify-ca はサーバー証明書の発行元を、"
      "verify-full はそのうえ証明書の名前が接続先のサーバー名と一致することを確かめます。"));

  auto* grid = new QGridLayout(group);
  grid->addWidget(new QLabel(QStringLiteral("SSLモード"), group), 0, 0);
  grid->addWidget(cmbSSLMode, 0, 1);
  // target and chooser point at the members to fill, so that one loop can build the three rows.
  // column 0 means the left half of the grid, any other value the right half.
  const struct {
    const char* edit;
    const char* button;
    const char* caption;
    TqoStrEdit** target;
    QToolButton** chooser;
    int row, column;
  } files[] = {
      {"txtSSLRootCert", "btnSSLRootCert", "ルート証明書", &txtSSLRootCert, &btnSSLRootCert, 0, 3},
      {"txtSSLCert", "btnSSLCert", "クライアント証明書", &txtSSLCert, &btnSSLCert, 1, 0},
      {"txtSSLKey", "btnSSLKey", "秘密鍵", &txtSSLKey, &btnSSLKey, 1, 3},
  };
  QWidget* previous = cmbSSLMode;
  for (const auto& file : files) {
    auto* edit = new TqoStrEdit(group);
    edit->setObjectName(QLatin1String(file.edit));
    edit->setMaxLength(1024);
    // The certificate path counts in UpdateActions, since it can stand in for a password.
    connect(edit, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    auto* button = new QToolButton(group);
    button->setObjectName(QLatin1String(file.button));
    button->setText(QStringLiteral("..."));
    const QString caption = QString::fromUtf8(file.caption);
    // edit and caption are captured by value because both variables end with this turn of the
    // loop, long before a click.
    connect(button, &QToolButton::clicked, this,
            Guarded([this, edit, caption](bool) { ChooseFile(edit, caption); }));
    auto* label = new QLabel(caption, group);
    label->setBuddy(edit);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(edit, 1);
    row->addWidget(button);
    grid->addWidget(label, file.row, file.column == 0 ? 0 : 2);
    grid->addLayout(row, file.row, file.column == 0 ? 1 : 3);
    QWidget::setTabOrder(previous, edit);
    previous = edit;
    *file.target = edit;
    *file.chooser = button;
  }
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  return group;
}

// Lets the user pick one existing file and puts its full path into Edit; a cancelled dialog leaves
// the text as it was.
void TfrmLogon::ChooseFile(TqoStrEdit* Edit, const QString& Caption) {
  QFileDialog dialog(this, Caption);
  dialog.setObjectName(QStringLiteral("dlgSSLFile"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({QStringLiteral("証明書・鍵 (*.crt *.pem *.key *.cer)"),
                         QStringLiteral("すべてのファイル (*)")});
  const QString current = Edit->text().trimmed();
  // An empty edit starts in the folder libpq looks in by default on Unix-like systems; otherwise
  // the dialog opens beside the current file, with a relative path resolved against the working
  // directory.
  dialog.setDirectory(current.isEmpty() ? QDir::home().filePath(QStringLiteral(".postgresql"))
                                        : QFileInfo(current).absolutePath());
  if (!current.isEmpty()) dialog.selectFile(QFileInfo(current).fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  Edit->setText(dialog.selectedFiles().constFirst());
}

fd::TTlsSettings TfrmLogon::TlsSettings() const {
  return {cmbSSLMode->currentData().toString(), txtSSLRootCert->text().trimmed(),
          txtSSLCert->text().trimmed(), txtSSLKey->text().trimmed()};
}

void TfrmLogon::SetTlsSettings(const fd::TTlsSettings& Tls) {
  // A mode this program does not know (written by hand) shows as typed and is sent as it is.
  int index = cmbSSLMode->findData(Tls.Mode);
  // findData() compares case-sensitively, so a known mode in other letter case also gets an item
  // of its own. The added item stays for the life of the dialog, and setting the same mode again
  // finds it.
  if (index < 0) {
    cmbSSLMode->addItem(Tls.Mode, Tls.Mode);
    index = cmbSSLMode->count() - 1;
  }
  cmbSSLMode->setCurrentIndex(index);
  txtSSLRootCert->setText(Tls.RootCert);
  txtSSLCert->setText(Tls.Cert);
  txtSSLKey->setText(Tls.Key);
}

// Trimmed because UpdateActions asks while the user is still typing, before actOkExecute has cut
// the blanks off.
bool TfrmLogon::HasConnectionString() const {
  return fd::IsConnectionString(txtDatabase->text().trimmed());
}

// The form of the database text that goes to the registry and is compared with the entries. It
// leaves out a password in the text, so a string typed with its password still matches the entry
// saved without it.
QString TfrmLogon::KeptDatabase() const {
  return fd::StripPassword(txtDatabase->text()).Text;
}

void TfrmLogon::UpdateActions() {
  // Without a password the log-on may still hold: a connection string can bring its own (or a
  // service, or the password file), and a client certificate needs none.
  const bool ready =
      HasConnectionString() ||
      (!txtUserID->text().isEmpty() &&
       (!txtPassword->text().isEmpty() || (txtSSLCert && !txtSSLCert->text().trimmed().isEmpty())));
  // btnOk follows the same condition by hand, because it is a plain button and not bound to the
  // action.
  actOk->setEnabled(ready);
  btnOk->setEnabled(ready);
  TqoListItem* item = lstUserID->Selected();
  // With three entries and the first one selected, only down is possible (0 > 0 fails, 0 < 2
  // holds); a single entry allows neither. Without a selection the null check switches all three
  // list actions off.
  actUp->setEnabled(item && item->Index() > 0);
  actDown->setEnabled(item && item->Index() < lstUserID->ItemCount() - 1);
  actDel->setEnabled(item != nullptr);
}

// Enter and Delete act on the list only while it has the focus. Returning true ends the key there;
// passed on, Enter would also reach the dialog and press its default button.
bool TfrmLogon::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lstUserID && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      RunGuarded([this] { actOkExecute(); });
      return true;
    }
    if (key == Qt::Key_Delete) {
      RunGuarded([this] { actDelExecute(); });
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Decides whether an entry is the connection in the edits. User, database and schema must be equal
// to the letter, server and port may differ in case: DB1 matches db1, but the schema Public does
// not match public. Password and TLS settings take no part, so changing them updates an entry,
// while another port makes a different one.
bool TfrmLogon::Matches(const TqoListItem* item) const {
  return item->Caption() == txtUserID->text() && item->SubItem(siDatabase) == KeptDatabase() &&
         item->SubItem(siHost).compare(txtHost->text(), Qt::CaseInsensitive) == 0 &&
         item->SubItem(siSchema) == txtSchema->text() &&
         item->SubItem(siPort).compare(txtPort->text(), Qt::CaseInsensitive) == 0;
}

// ---- The list ----

void TfrmLogon::ItemSelected() {
  // When the selection is merely lost, the edits keep their text.
  if (TqoListItem* item = lstUserID->Selected()) {
    secrets_.clear();  // another connection's: no passphrase of the one typed before
    txtUserID->setText(item->Caption());
    txtDatabase->setText(item->SubItem(siDatabase));
    txtPassword->setText(item->SubItem(siPassword));
    txtHost->setText(item->SubItem(siHost));
    txtPort->setText(item->SubItem(siPort));
    txtSchema->setText(item->SubItem(siSchema));
    // mid(siSSLMode) drops the first six sub items, so the TLS values start at 0 as TlsFromValues
    // expects.
    SetTlsSettings(TlsFromValues(item->SubItems().mid(siSSLMode)));
  }
  UpdateActions();
}

// Moves an entry by deleting it and inserting a copy at the target position. Only the list on the
// screen changes; the order reaches the registry with the next SaveConnectionList.
void TfrmLogon::MoveSelected(int step) {
  TqoListItem* item = lstUserID->Selected();
  if (!item) return;
  const int from = item->Index();
  // The target needs no correction for the deletion: moving entry 2 of 0 to 3 down, the former 3
  // becomes 2, and inserting at 3 puts the entry behind it.
  const int to = from + step;
  if (to < 0 || to >= lstUserID->ItemCount()) return;
  // Caption and sub items are copied first, since the item is gone after DeleteItem.
  const QString caption = item->Caption();
  const QStringList subItems = item->SubItems();
  lstUserID->BeginUpdate();
  lstUserID->DeleteItem(from);
  TqoListItem* moved = lstUserID->InsertItem(to, caption);
  moved->SetSubItems(subItems);
  lstUserID->EndUpdate();
  // The inserted item is a new one, so selection and focus are set again; the next press then
  // moves the same entry on.
  moved->SetSelected(true);
  moved->SetFocused(true);
  moved->MakeVisible();
  lstUserID->setFocus();
  UpdateActions();
}

void TfrmLogon::actUpExecute() {
  MoveSelected(-1);
}

void TfrmLogon::actDownExecute() {
  MoveSelected(1);
}

void TfrmLogon::actDelExecute() {
  TqoListItem* item = lstUserID->Selected();
  if (!item) return;
  // With an empty key name this path would name no entry, only the key above them all, so the
  // registry is left alone then. Otherwise the entry's key is deleted at once, and cancelling the
  // dialog does not bring it back.
  const QString key = kDatabaseKey + QLatin1Char('\\') + item->SubItem(siKeyName);
  // The order keeps the name until the next save; the next load drops it.
  if (!item->SubItem(siKeyName).isEmpty()) AppRegistry->DeleteKey(key);
  lstUserID->DeleteItem(item->Index());
  UpdateActions();
}

void TfrmLogon::actImportExecute() {
  // The list's order and the password of the entry matching the edits are kept first, so that
  // the reload below loses nothing; an empty password edit never replaces a saved password.
  const bool save = chkSave->isChecked();
  chkSave->setChecked(!txtPassword->text().isEmpty());
  try {
    // With false, nothing but the order and the password of a matching entry is written: no last
    // log-on, no new entry. The box is only borrowed to steer this, so it gets its old state back
    // on failure as well.
    SaveConnectionList(false);
  } catch (...) {
    chkSave->setChecked(save);
    throw;
  }
  chkSave->setChecked(save);
  LoadConnectionList();
  if (TfrmConnection::ShowWindow(lstUserID)) LoadConnectionList();
}

// Rebuilds the list from the registry and completes an empty password edit from the matching
// entry. The other edits must be filled before the call, because Matches compares each entry with
// them.
void TfrmLogon::LoadConnectionList() {
  ReadPostgreSQLLocation();
  QStringList names;
  if (AppRegistry->OpenKey(kDatabaseKey, false)) {
    const QStringList keys = AppRegistry->GetKeyNames();
    // Without a saved order the keys' own order serves as the default, which ReconcileSortOrder
    // then leaves unchanged.
    const QStringList sort =
        SplitLines(AppRegistry->GetString(QStringLiteral("Sort"), JoinLines(keys)));
    AppRegistry->CloseKey();
    names = ReconcileSortOrder(sort, keys);
  }

  lstUserID->BeginUpdate();
  lstUserID->ClearItems();
  QString password;
  bool matched = false;
  for (const QString& name : names) {
    // An entry whose key cannot be opened is left out, and the others still load.
    if (!AppRegistry->OpenKey(kDatabaseKey + QLatin1Char('\\') + name, false)) continue;
    auto value = [](const char* valueName) {
      return AppRegistry->GetString(QLatin1String(valueName), QString());
    };
    TqoListItem* item = lstUserID->AddItem(value("UserID"));
    // The order here must be that of the sub item enum. ReadTls reads from the open key, so it has
    // to run before CloseKey.
    item->SetSubItems(QStringList{value("Host"), value("DataBase"), value("Schema"), value("Port"),
                                  UnscramblePassword(value("Password")), name} +
                      TlsValues(ReadTls()));
    AppRegistry->CloseKey();
    // The last matching entry wins.
    if (Matches(item)) {
      password = item->SubItem(siPassword);
      matched = true;
    }
  }
  lstUserID->EndUpdate();
  // A password the user gave is never replaced by a saved one.
  if (matched && txtPassword->text().isEmpty()) txtPassword->setText(password);
  UpdateActions();
}

// Stores the list's order, with Connected also the last log-on, and with the box checked the entry
// itself. Connected says that the values have proved themselves: only then are TLS settings stored
// or a new entry made. Throws when a key that has to be written cannot be opened, apart from that
// of an existing entry, which is passed over.
void TfrmLogon::SaveConnectionList(bool Connected) {
  QStringList order;
  for (int i = 0; i < lstUserID->ItemCount(); ++i)
    order.append(lstUserID->Item(i)->SubItem(siKeyName));

  if (!AppRegistry->OpenKey(kDatabaseKey, true))
    throw Exception(QStringLiteral("接続先リストを保存できません。"));
  if (Connected) {
    AppRegistry->WriteString(QStringLiteral("UserID"), txtUserID->text());
    AppRegistry->WriteString(QStringLiteral("Database"), KeptDatabase());
    AppRegistry->WriteString(QStringLiteral("Host"), txtHost->text());
    AppRegistry->WriteString(QStringLiteral("Port"), txtPort->text());
    AppRegistry->WriteString(QStringLiteral("Schema"), txtSchema->text());
    WriteTls(TlsSettings());
  }
  AppRegistry->WriteString(QStringLiteral("Sort"), JoinLines(order));
  // The names are taken while the key is still open; NewEntryKeyName needs them further down,
  // after it has been closed.
  const QStringList keys = AppRegistry->GetKeyNames();
  AppRegistry->CloseKey();
  if (!chkSave->isChecked()) return;

  const QString scrambled = ScramblePassword(txtPassword->text());
  for (int i = 0; i < lstUserID->ItemCount(); ++i) {
    TqoListItem* item = lstUserID->Item(i);
    if (!Matches(item)) continue;
    if (AppRegistry->OpenKey(kDatabaseKey + QLatin1Char('\\') + item->SubItem(siKeyName), true)) {
      AppRegistry->WriteString(QStringLiteral("Password"), scrambled);
      // The TLS settings are the entry's as its password is: the last ones that connected.
      if (Connected) WriteTls(TlsSettings());
      AppRegistry->CloseKey();
    }
    // The matching entry has been dealt with, so no second one is made for the same connection.
    return;
  }
  if (!Connected) return;
  // A new entry: the next load puts it at the end of the list.
  if (!AppRegistry->OpenKey(kDatabaseKey + QLatin1Char('\\') + NewEntryKeyName(keys), true))
    throw Exception(QStringLiteral("接続先リストを保存できません。"));
  AppRegistry->WriteString(QStringLiteral("UserID"), txtUserID->text());
  AppRegistry->WriteString(QStringLiteral("Database"), KeptDatabase());
  AppRegistry->WriteString(QStringLiteral("Password"), scrambled);
  AppRegistry->WriteString(QStringLiteral("Host"), txtHost->text());
  AppRegistry->WriteString(QStringLiteral("Port"), txtPort->text());
  AppRegistry->WriteString(QStringLiteral("Schema"), txtSchema->text());
  WriteTls(TlsSettings());
  AppRegistry->CloseKey();
}

// Only the size is kept, not the position. A missing key leaves the size from CreateComponents, a
// missing value the present width or height, and the minimum size still holds for a smaller saved
// one.
void TfrmLogon::LoadWindowPlace() {
  if (!AppRegistry->OpenKey(kLogonKey, false)) return;
  resize(AppRegistry->GetInteger(QStringLiteral("Width"), width()),
         AppRegistry->GetInteger(QStringLiteral("Height"), height()));
  AppRegistry->CloseKey();
}

void TfrmLogon::SaveWindowPlace() {
  if (!AppRegistry->OpenKey(kLogonKey, true)) return;
  AppRegistry->WriteInteger(QStringLiteral("Width"), width());
  AppRegistry->WriteInteger(QStringLiteral("Height"), height());
  AppRegistry->CloseKey();
}

// ---- Connecting ----

void TfrmLogon::actOkExecute() {
  // The password is taken byte for byte: a server password may begin or end with blanks.
  for (QLineEdit* e : {static_cast<QLineEdit*>(txtUserID), static_cast<QLineEdit*>(txtDatabase),
                       static_cast<QLineEdit*>(txtSchema), static_cast<QLineEdit*>(txtHost),
                       static_cast<QLineEdit*>(txtPort)})
    e->setText(e->text().trimmed());
  // One decision for the whole method: it settles both which fields are required and whether the
  // port may stay empty.
  const bool string = HasConnectionString();
  if (string) {
    // A text libpq cannot read is said before anything is sent.
    try {
      // The result is dropped; the call is made for the exception it throws on an unreadable text.
      fd::ConnectionStringOptions(txtDatabase->text());
    } catch (const EDatabaseError& e) {
      ShowMessageBox(e.Message(), MB_OK | MB_ICONWARNING);
      txtDatabase->setFocus();
      return;
    }
    // The secrets leave the text: the password for the password field, the others (the key's
    // passphrase) for the dialog's keeping. What is shown, kept and logged from here on holds
    // them nowhere in clear, and the connection gets them all the same.
    const fd::TStrippedConnectionString stripped = fd::StripPassword(txtDatabase->text());
    if (stripped.Password || !stripped.Others.isEmpty()) txtDatabase->setText(stripped.Text);
    // A password in the string takes the place of one typed into the field.
    if (stripped.Password) txtPassword->setText(*stripped.Password);
    // Assigned only when there is something new. If a later check fails, the user presses OK again
    // with a text already stripped, and the passphrase taken out the first time must not be lost.
    if (!stripped.Others.isEmpty()) secrets_ = stripped.Others;
  }
  // A connection string can name the server, port and user itself (or leave them to its
  // service and libpq's defaults): only the database field is needed then.
  const struct {
    QLineEdit* edit;
    const char* name;
    bool needed;
  } required[] = {{txtUserID, "ユーザー名", !string},
                  {txtDatabase, "データベース", true},
                  {txtHost, "ホスト", !string},
                  {txtPort, "ポート", !string}};
  // Stops at the first missing field and puts the focus there. Blanks alone count as missing,
  // because the texts were trimmed above.
  for (const auto& field : required) {
    if (!field.needed || !field.edit->text().isEmpty()) continue;
    ShowMessageFmt(QStringLiteral("%sを入力して下さい。"), {QString::fromUtf8(field.name)},
                   MB_OK | MB_ICONWARNING);
    field.edit->setFocus();
    return;
  }
  bool number = false;
  const int port = txtPort->text().toInt(&number);
  // An empty port passes only beside a connection string. Otherwise toInt() must succeed: an empty
  // text fails there, 0 and 99999 fail on the range.
  if ((!string || !txtPort->text().isEmpty()) && (!number || port < 1 || port > 65535)) {
    ShowMessageBox(QStringLiteral("ポートの範囲は1～65535です。"), MB_OK | MB_ICONWARNING);
    txtPort->setFocus();
    return;
  }
  // This only ends exec(); the connection is opened afterwards in Run.
  accept();
}

// Takes the database with its secrets put back, so that the next Run can strip them again and hand
// them to the new dialog.
TfrmLogon::TValues TfrmLogon::Typed() const {
  return {txtHost->text(),   txtPort->text(),     ConnectDatabase(), txtSchema->text(),
          txtUserID->text(), txtPassword->text(), TlsSettings()};
}

// The inverse of the stripping in actOkExecute and Run: the kept secrets rejoin the text for
// connecting, while the edit goes on showing it without them.
QString TfrmLogon::ConnectDatabase() const {
  return fd::WithSecrets(txtDatabase->text(), secrets_);
}

bool TfrmLogon::ShowWindow(const QString& Host, const QString& Port, const QString& DBName,
                           const QString& Schema, const QString& UserID, const QString& Password,
                           bool AutoPass, const fd::TTlsSettings& Tls) {
  // The user decides where the values come from: with an empty UserID the other connection
  // arguments are ignored and the last log-on is used.
  return Run({Host, Port, DBName, Schema, UserID, Password, Tls}, !UserID.isEmpty(), AutoPass);
}

// One round of the log-on. True means a connection window is open; false means the user cancelled
// or the opening ended with EAbort.
bool TfrmLogon::Run(const TValues& Values, bool FromValues, bool AutoPass) {
  // What was typed, for the dialog that reopens after a failed connection.
  TValues typed;
  {
    auto dialog = std::make_unique<TfrmLogon>(frmMain);
    if (FromValues) {
      dialog->txtHost->setText(Values.Host.trimmed());
      dialog->txtPort->setText(Values.Port.trimmed());
      dialog->txtSchema->setText(Values.Schema.trimmed());
      dialog->txtUserID->setText(Values.UserID.trimmed());
      // A password inside a connection string (of the command line) is shown only masked.
      const fd::TStrippedConnectionString database = fd::StripPassword(Values.Database.trimmed());
      dialog->txtDatabase->setText(database.Text);
      // secrets_ is set in step with the text it was taken from, since ConnectDatabase later joins
      // the two.
      dialog->secrets_ = database.Others;
      dialog->txtPassword->setText(database.Password.value_or(Values.Password));
      dialog->SetTlsSettings(Values.Tls);
    } else if (AppRegistry->OpenKey(kDatabaseKey, false)) {
      dialog->txtUserID->setText(AppRegistry->GetString(QStringLiteral("UserID"), QString()));
      dialog->txtDatabase->setText(AppRegistry->GetString(QStringLiteral("Database"), QString()));
      dialog->txtHost->setText(AppRegistry->GetString(QStringLiteral("Host"), QString()));
      dialog->txtPort->setText(AppRegistry->GetString(QStringLiteral("Port"), QString()));
      dialog->txtSchema->setText(AppRegistry->GetString(QStringLiteral("Schema"), QString()));
      dialog->SetTlsSettings(ReadTls());
      AppRegistry->CloseKey();
    }
    // Comes after the edits are filled, as a saved password is looked up by their values.
    dialog->LoadConnectionList();
    dialog->LoadWindowPlace();
    dialog->txtDatabase->deselect();

    // AutoPass skips the dialog and with it the checks of actOkExecute; the values go to the
    // connection as they stand in the edits. The size is stored after an accepted dialog even if
    // connecting then fails, but not after a cancelled one.
    if (!AutoPass && dialog->exec() != QDialog::Accepted) return false;
    RunGuarded([&] { dialog->SaveWindowPlace(); });

    try {
      // The exceptions of this constructor steer the rest: EAbort gives up quietly, any other is
      // reported and leads to a new round.
      new TfrmObject(frmMain, dialog->txtHost->text(), dialog->txtPort->text(),
                     dialog->ConnectDatabase(), dialog->txtSchema->text(),
                     dialog->txtUserID->text(), dialog->txtPassword->text(), dialog->TlsSettings());
      // The window is open: a list that cannot be stored is reported and costs nothing more.
      RunGuarded([&] { dialog->SaveConnectionList(true); });
      return true;
    } catch (const EAbort&) {
      return false;
    } catch (...) {
      HandleCurrentException();
    }
    // Read while the dialog still exists; the block's end destroys it before the next one is
    // created.
    typed = dialog->Typed();
  }
  // The typed values are used even with an empty user, and AutoPass is off, so a failed automatic
  // log-on turns into a visible dialog. Each failure goes one call deeper, until a connection
  // holds or the user cancels.
  return Run(typed, true, false);
}
