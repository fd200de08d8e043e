#include "workspace/flogon.h"

#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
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
#include <QGridLayout>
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

const QString kDatabaseKey = SettingsKey + QStringLiteral("\\DATABASE");
const QString kLogonKey = SettingsKey + QStringLiteral("\\GUI\\LOGON");

// Sub items of a list entry, after the user in the caption.
enum { siHost, siDatabase, siSchema, siPort, siPassword, siKeyName };

QIcon MainIcon(int index) {
  return frmMain ? frmMain->imgMain->Icon(index) : QIcon();
}

QStringList SplitLines(const QString& text) {
  static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
  QStringList lines = text.split(breaks);
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

QString JoinLines(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

}  // namespace

QStringList ReconcileSortOrder(const QStringList& Sort, const QStringList& KeyNames) {
  QStringList order = Sort;
  QStringList left = KeyNames;
  for (qsizetype i = order.size() - 1; i >= 0; --i) {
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

void TfrmLogon::CreateComponents() {
  setObjectName(QStringLiteral("frmLogon"));
  setWindowTitle(QStringLiteral("ログオン"));
  SetHelpContext(this, 200);
  setMinimumSize(220, 400);
  resize(594, 406);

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
  connect(lstUserID->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          Guarded([this](const QItemSelection&, const QItemSelection&) { ItemSelected(); }));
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

  chkSave = new TqoCheckBox(QStringLiteral("接続先リストに登録する"), this);
  chkSave->setObjectName(QStringLiteral("chkSave"));
  chkSave->setChecked(false);

  btnOk = new QPushButton(actOk->text(), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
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
  layout->addLayout(buttons);

  txtUserID->setFocus();
  UpdateActions();
}

void TfrmLogon::UpdateActions() {
  const bool ready = !txtUserID->text().isEmpty() && !txtPassword->text().isEmpty();
  actOk->setEnabled(ready);
  btnOk->setEnabled(ready);
  TqoListItem* item = lstUserID->Selected();
  actUp->setEnabled(item && item->Index() > 0);
  actDown->setEnabled(item && item->Index() < lstUserID->ItemCount() - 1);
  actDel->setEnabled(item != nullptr);
}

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

bool TfrmLogon::Matches(const TqoListItem* item) const {
  return item->Caption() == txtUserID->text() && item->SubItem(siDatabase) == txtDatabase->text() &&
         item->SubItem(siHost).compare(txtHost->text(), Qt::CaseInsensitive) == 0 &&
         item->SubItem(siSchema) == txtSchema->text() &&
         item->SubItem(siPort).compare(txtPort->text(), Qt::CaseInsensitive) == 0;
}

// ---- The list ----

void TfrmLogon::ItemSelected() {
  if (TqoListItem* item = lstUserID->Selected()) {
    txtUserID->setText(item->Caption());
    txtDatabase->setText(item->SubItem(siDatabase));
    txtPassword->setText(item->SubItem(siPassword));
    txtHost->setText(item->SubItem(siHost));
    txtPort->setText(item->SubItem(siPort));
    txtSchema->setText(item->SubItem(siSchema));
  }
  UpdateActions();
}

void TfrmLogon::MoveSelected(int step) {
  TqoListItem* item = lstUserID->Selected();
  if (!item) return;
  const int from = item->Index();
  const int to = from + step;
  if (to < 0 || to >= lstUserID->ItemCount()) return;
  const QString caption = item->Caption();
  const QStringList subItems = item->SubItems();
  lstUserID->BeginUpdate();
  lstUserID->DeleteItem(from);
  TqoListItem* moved = lstUserID->InsertItem(to, caption);
  moved->SetSubItems(subItems);
  lstUserID->EndUpdate();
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
    SaveConnectionList(false);
  } catch (...) {
    chkSave->setChecked(save);
    throw;
  }
  chkSave->setChecked(save);
  LoadConnectionList();
  if (TfrmConnection::ShowWindow(lstUserID)) LoadConnectionList();
}

void TfrmLogon::LoadConnectionList() {
  ReadPostgreSQLLocation();
  QStringList names;
  if (AppRegistry->OpenKey(kDatabaseKey, false)) {
    const QStringList keys = AppRegistry->GetKeyNames();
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
    if (!AppRegistry->OpenKey(kDatabaseKey + QLatin1Char('\\') + name, false)) continue;
    auto value = [](const char* valueName) {
      return AppRegistry->GetString(QLatin1String(valueName), QString());
    };
    TqoListItem* item = lstUserID->AddItem(value("UserID"));
    item->SetSubItems({value("Host"), value("DataBase"), value("Schema"), value("Port"),
                       UnscramblePassword(value("Password")), name});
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

void TfrmLogon::SaveConnectionList(bool Connected) {
  QStringList order;
  for (int i = 0; i < lstUserID->ItemCount(); ++i)
    order.append(lstUserID->Item(i)->SubItem(siKeyName));

  if (!AppRegistry->OpenKey(kDatabaseKey, true))
    throw Exception(QStringLiteral("接続先リストを保存できません。"));
  if (Connected) {
    AppRegistry->WriteString(QStringLiteral("UserID"), txtUserID->text());
    AppRegistry->WriteString(QStringLiteral("Database"), txtDatabase->text());
    AppRegistry->WriteString(QStringLiteral("Host"), txtHost->text());
    AppRegistry->WriteString(QStringLiteral("Port"), txtPort->text());
    AppRegistry->WriteString(QStringLiteral("Schema"), txtSchema->text());
  }
  AppRegistry->WriteString(QStringLiteral("Sort"), JoinLines(order));
  const QStringList keys = AppRegistry->GetKeyNames();
  AppRegistry->CloseKey();
  if (!chkSave->isChecked()) return;

  const QString scrambled = ScramblePassword(txtPassword->text());
  for (int i = 0; i < lstUserID->ItemCount(); ++i) {
    TqoListItem* item = lstUserID->Item(i);
    if (!Matches(item)) continue;
    if (AppRegistry->OpenKey(kDatabaseKey + QLatin1Char('\\') + item->SubItem(siKeyName), true)) {
      AppRegistry->WriteString(QStringLiteral("Password"), scrambled);
      AppRegistry->CloseKey();
    }
    return;
  }
  if (!Connected) return;
  // A new entry: the next load puts it at the end of the list.
  if (!AppRegistry->OpenKey(kDatabaseKey + QLatin1Char('\\') + NewEntryKeyName(keys), true))
    throw Exception(QStringLiteral("接続先リストを保存できません。"));
  AppRegistry->WriteString(QStringLiteral("UserID"), txtUserID->text());
  AppRegistry->WriteString(QStringLiteral("Database"), txtDatabase->text());
  AppRegistry->WriteString(QStringLiteral("Password"), scrambled);
  AppRegistry->WriteString(QStringLiteral("Host"), txtHost->text());
  AppRegistry->WriteString(QStringLiteral("Port"), txtPort->text());
  AppRegistry->WriteString(QStringLiteral("Schema"), txtSchema->text());
  AppRegistry->CloseKey();
}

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
  for (QLineEdit* e : {static_cast<QLineEdit*>(txtUserID), static_cast<QLineEdit*>(txtPassword),
                       static_cast<QLineEdit*>(txtDatabase), static_cast<QLineEdit*>(txtSchema),
                       static_cast<QLineEdit*>(txtHost), static_cast<QLineEdit*>(txtPort)})
    e->setText(e->text().trimmed());
  const struct {
    QLineEdit* edit;
    const char* name;
  } required[] = {{txtUserID, "ユーザー名"},
                  {txtDatabase, "データベース"},
                  {txtHost, "ホスト"},
                  {txtPort, "ポート"}};
  for (const auto& field : required) {
    if (!field.edit->text().isEmpty()) continue;
    ShowMessageFmt(QStringLiteral("%sを入力して下さい。"), {QString::fromUtf8(field.name)},
                   MB_OK | MB_ICONWARNING);
    field.edit->setFocus();
    return;
  }
  bool number = false;
  const int port = txtPort->text().toInt(&number);
  if (!number || port < 1 || port > 65535) {
    ShowMessageBox(QStringLiteral("ポートの範囲は1～65535です。"), MB_OK | MB_ICONWARNING);
    txtPort->setFocus();
    return;
  }
  accept();
}

bool TfrmLogon::ShowWindow(const QString& Host, const QString& Port, const QString& DBName,
                           const QString& Schema, const QString& UserID, const QString& Password,
                           bool AutoPass) {
  // What was typed, for the dialog that reopens after a failed connection.
  QString typed[6];
  {
    auto dialog = std::make_unique<TfrmLogon>(frmMain);
    if (!UserID.isEmpty()) {
      dialog->txtHost->setText(Host.trimmed());
      dialog->txtPort->setText(Port.trimmed());
      dialog->txtDatabase->setText(DBName.trimmed());
      dialog->txtSchema->setText(Schema.trimmed());
      dialog->txtUserID->setText(UserID.trimmed());
      dialog->txtPassword->setText(Password.trimmed());
    } else if (AppRegistry->OpenKey(kDatabaseKey, false)) {
      dialog->txtUserID->setText(AppRegistry->GetString(QStringLiteral("UserID"), QString()));
      dialog->txtDatabase->setText(AppRegistry->GetString(QStringLiteral("Database"), QString()));
      dialog->txtHost->setText(AppRegistry->GetString(QStringLiteral("Host"), QString()));
      dialog->txtPort->setText(AppRegistry->GetString(QStringLiteral("Port"), QString()));
      dialog->txtSchema->setText(AppRegistry->GetString(QStringLiteral("Schema"), QString()));
      AppRegistry->CloseKey();
    }
    dialog->LoadConnectionList();
    dialog->LoadWindowPlace();
    dialog->txtDatabase->deselect();

    if (!AutoPass && dialog->exec() != QDialog::Accepted) return false;
    RunGuarded([&] { dialog->SaveWindowPlace(); });

    try {
      new TfrmObject(frmMain, dialog->txtHost->text(), dialog->txtPort->text(),
                     dialog->txtDatabase->text(), dialog->txtSchema->text(),
                     dialog->txtUserID->text(), dialog->txtPassword->text());
      // The window is open: a list that cannot be stored is reported and costs nothing more.
      RunGuarded([&] { dialog->SaveConnectionList(true); });
      return true;
    } catch (const EAbort&) {
      return false;
    } catch (...) {
      HandleCurrentException();
    }
    typed[0] = dialog->txtHost->text();
    typed[1] = dialog->txtPort->text();
    typed[2] = dialog->txtDatabase->text();
    typed[3] = dialog->txtSchema->text();
    typed[4] = dialog->txtUserID->text();
    typed[5] = dialog->txtPassword->text();
  }
  return ShowWindow(typed[0], typed[1], typed[2], typed[3], typed[4], typed[5], false);
}
