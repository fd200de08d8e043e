/*
 * Imports connection entries that earlier versions of the program left in the registry. ShowWindow
 * runs the steps in order: it restores the dialog's size, lists the old entries, waits for a
 * choice and copies the chosen ones into the present settings and the caller's list. Password text
 * is unscrambled while listing and scrambled again when stored. All steps share the one
 * AppRegistry object, so each closes the key it opened before the next key is opened.
 */
#include "workspace/fconnection.h"

#include "controls/qocomctrls.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "services/qosub_scramble.h"
#include "workspace/flogon.h"
#include "workspace/fmain.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kProductCode = QStringLiteral("QZT");
// IsEarlierVersionCode measures other codes against this one. It also stands in kEarlierCodes,
// where that test filters it out.
const QString kOwnCode = QStringLiteral("QZT19R");
const QString kCompanyKey = QStringLiteral("\\Software\\Morvane\\");
const QString kDatabaseKey = SettingsKey + QStringLiteral("\\DATABASE");
const QString kPlaceKey = SettingsKey + QStringLiteral("\\GUI\\CONNECTION");

// The codes of the versions before this one, newest first.
const char* const kEarlierCodes[] = {"QZT19R", "QZT19", "QZT18R", "QZT18", "QZT17R",
                                     "QZT17",  "QZT16", "QZT15",  "QZT14", "QZT"};

// Sub items of an entry of the dialog's list, after the version code in the caption.
enum { siUser, siHost, siDatabase, siSchema, siPort, siPassword };
// Sub items of an entry of the log-on dialog's list, after the user in the caption.
enum { lsHost, lsDatabase, lsSchema, lsPort, lsPassword, lsKeyName };

const int kDefaultColumnWidths[] = {90, 110, 120, 110, 60};

// Without a main window there is no image list, and an empty icon is returned.
QIcon MainIcon(int index) {
  return frmMain ? frmMain->imgMain->Icon(index) : QIcon();
}

QStringList SplitLines(const QString& text) {
  // The two-character break comes first in the pattern, so that CR LF counts as one break and not
  // as two.
  static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
  QStringList lines = text.split(breaks);
  // Text ending in a break yields an empty last part, which is dropped. Empty text therefore gives
  // an empty list, not one empty name.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Every line gets a closing CR LF, the last one too; SplitLines undoes exactly this.
QString JoinLines(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

}  // namespace

// Drops the three-letter prefix, without checking it, and a closing R: QZT18R gives 18 and QZT18
// also 18. The bare prefix counts as version 1, and a rest that is no number gives 0.
int VersionNumberOf(const QString& Code) {
  QString rest = Code.mid(kProductCode.size());
  if (rest.endsWith(QLatin1Char('R'), Qt::CaseInsensitive)) rest.chop(1);
  if (rest.isEmpty()) return 1;
  bool ok = false;
  const int number = rest.toInt(&ok);
  return ok ? number : 0;
}

// Equal numbers pass as long as the codes differ, so QZT19 is earlier than QZT19R, while QZT19R
// itself is not and a QZT20 would not be.
bool IsEarlierVersionCode(const QString& Code) {
  return VersionNumberOf(Code) <= VersionNumberOf(kOwnCode) &&
         Code.compare(kOwnCode, Qt::CaseInsensitive) != 0;
}

// ---- The dialog ----

TfrmConnection::TfrmConnection(QWidget* AOwner) : QDialog(AOwner) {
  for (const char* code : kEarlierCodes) FGuidList.Version.append(QLatin1String(code));
  FGuidList.Count = int(FGuidList.Version.size());
  CreateComponents();
}

TfrmConnection::~TfrmConnection() = default;

void TfrmConnection::CreateComponents() {
  setObjectName(QStringLiteral("frmConnection"));
  setWindowTitle(QStringLiteral("接続先リスト取込"));
  setWindowIcon(MainIcon(8));
  setModal(true);
  resize(777, 353);

  actImport = new QAction(MainIcon(28), QStringLiteral("取込(&I)"), this);
  actImport->setObjectName(QStringLiteral("actImport"));
  actExit = new QAction(MainIcon(42), QStringLiteral("終了(&X)"), this);
  actExit->setObjectName(QStringLiteral("actExit"));
  // accept only makes exec return; the import itself runs afterwards in ShowWindow, which still
  // reads the selection from the hidden dialog.
  connect(actImport, &QAction::triggered, this, [this](bool) {
    if (lstUserID->SelCount() > 0) accept();
  });
  connect(actExit, &QAction::triggered, this, [this](bool) { reject(); });

  tolCmd = new QToolBar(this);
  tolCmd->setObjectName(QStringLiteral("tolCmd"));
  tolCmd->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  tolCmd->setIconSize(QSize(16, 16));
  tolCmd->addAction(actImport);
  tolCmd->addAction(actExit);
  btnImport = qobject_cast<QToolButton*>(tolCmd->widgetForAction(actImport));
  btnImport->setObjectName(QStringLiteral("btnImport"));
  btnExit = qobject_cast<QToolButton*>(tolCmd->widgetForAction(actExit));
  btnExit->setObjectName(QStringLiteral("btnExit"));

  lblConnection = new QLabel(
      QStringLiteral(" 異なるバージョンのTarvenixに登録された接続先リストを取り込みます"), this);
  lblConnection->setObjectName(QStringLiteral("lblConnection"));

  lstUserID = new TqoListView(this);
  lstUserID->setObjectName(QStringLiteral("lstUserID"));
  lstUserID->SetReadOnly(true);
  lstUserID->SetMultiSelect(true);
  lstUserID->AddColumn(QStringLiteral("バージョン"), 90);
  lstUserID->AddColumn(QStringLiteral("ユーザーID"), 100);
  lstUserID->AddColumn(QStringLiteral("サーバー"), 120);
  lstUserID->AddColumn(QStringLiteral("データベース"), 100);
  lstUserID->AddColumn(QStringLiteral("スキーマ"), 100);
  lstUserID->AddColumn(QStringLiteral("ポート"), 60);
  // The selection stays visible when the list loses the focus.
  QPalette palette = lstUserID->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight,
                   palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  lstUserID->setPalette(palette);
  connect(lstUserID->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection&, const QItemSelection&) { UpdateActions(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(tolCmd);
  layout->addWidget(lblConnection);
  layout->addWidget(lstUserID, 1);
  // Nothing is selected yet, so this first call leaves the import action disabled; later calls
  // come from the selection signal.
  UpdateActions();
}

void TfrmConnection::UpdateActions() {
  actImport->setEnabled(lstUserID->SelCount() > 0);
}

// Both accept and reject end here, so the size and column widths are stored whichever way the
// dialog is left.
void TfrmConnection::done(int result) {
  RunGuarded([this] { SaveWindowPlace(); });
  QDialog::done(result);
}

void TfrmConnection::LoadWindowPlace() {
  // If the key cannot be opened, the size from CreateComponents stays and the default widths are
  // used. Otherwise each missing value falls back on its own default.
  if (!AppRegistry->OpenKey(kPlaceKey, false)) {
    for (int i = 0; i < 5; ++i) lstUserID->setColumnWidth(i, kDefaultColumnWidths[i]);
    return;
  }
  resize(AppRegistry->GetInteger(QStringLiteral("Width"), width()),
         AppRegistry->GetInteger(QStringLiteral("Height"), height()));
  for (int i = 0; i < 5; ++i)
    lstUserID->setColumnWidth(
        i, AppRegistry->GetInteger(QStringLiteral("Col%1").arg(i), kDefaultColumnWidths[i]));
  AppRegistry->CloseKey();
}

void TfrmConnection::SaveWindowPlace() {
  // A key that cannot be opened just means that the place is not remembered.
  if (!AppRegistry->OpenKey(kPlaceKey, true)) return;
  AppRegistry->WriteInteger(QStringLiteral("Width"), width());
  AppRegistry->WriteInteger(QStringLiteral("Height"), height());
  for (int i = 0; i < 5; ++i)
    AppRegistry->WriteInteger(QStringLiteral("Col%1").arg(i), lstUserID->columnWidth(i));
  AppRegistry->CloseKey();
}

// ---- Listing ----

void TfrmConnection::ListOldVersionConnections() {
  // The earlier versions' keys are only read; the shared registry object is back on the user's
  // settings with full access afterwards, whatever happens.
  struct TReadOnlyScope {
    ~TReadOnlyScope() {
      // A destructor must not let an exception out, since it may be running while another one
      // unwinds; the root key is set back even if closing fails.
      try {
        AppRegistry->CloseKey();
      } catch (...) {
      }
      AppRegistry->SetRootKey(HKEY_CURRENT_USER);
    }
  } scope;

  lstUserID->BeginUpdate();
  for (const QString& code : FGuidList.Version) {
    if (!IsEarlierVersionCode(code)) continue;
    const QString listKey = kCompanyKey + code + QStringLiteral("\\DATABASE");
    // Versions that were never installed have no such key and are passed over.
    if (!AppRegistry->OpenKeyReadOnly(listKey)) continue;
    // The names are taken in one go and the key is closed, because the loop below opens each
    // entry's key on the same registry object.
    const QStringList names = AppRegistry->GetKeyNames();
    AppRegistry->CloseKey();
    for (const QString& name : names) {
      if (!AppRegistry->OpenKeyReadOnly(listKey + QLatin1Char('\\') + name)) continue;
      try {
        auto value = [](const char* valueName) {
          return AppRegistry->GetString(QLatin1String(valueName), QString());
        };
        // The order must match the enum siUser to siPassword, by which ImportConnections reads the
        // items. The password comes last, beyond the columns the dialog adds, so it is carried
        // along without being displayed.
        const QStringList subItems{value("UserID"),   value("Host"),
                                   value("Database"), value("Schema"),
                                   value("Port"),     UnscramblePassword(value("Password"))};
        lstUserID->AddItem(code)->SetSubItems(subItems);
      } catch (...) {
        // An entry that cannot be read is left out.
      }
      // Reached after a failed read as well, so the next entry starts with no key open.
      AppRegistry->CloseKey();
    }
  }
  lstUserID->EndUpdate();
  UpdateActions();
  if (lstUserID->ItemCount() == 0) {
    ShowMessageBox(QStringLiteral("取込可能な接続情報が見つかりません。"),
                   MB_OK | MB_ICONINFORMATION);
    // Abort leaves by a silent exception, so ShowWindow does not get as far as opening an empty
    // dialog.
    Abort();
  }
}

// ---- Importing ----

void TfrmConnection::ImportConnections(TqoListView* AList) {
  // The selection is copied first, so deselecting items inside the loop does not disturb it.
  const QList<TqoListItem*> selected = lstUserID->SelectedItems();
  if (selected.isEmpty()) Abort();

  // sort holds the entry names in display order, as stored one per line in the value Sort, and
  // keys holds the names that exist as registry keys. The two can differ, so both are needed to
  // find a free name.
  QStringList sort;
  QStringList keys;
  if (AppRegistry->OpenKey(kDatabaseKey, true)) {
    sort = SplitLines(AppRegistry->GetString(QStringLiteral("Sort"), QString()));
    keys = AppRegistry->GetKeyNames();
    AppRegistry->CloseKey();
  }

  for (TqoListItem* item : selected) {
    const QString user = item->SubItem(siUser);
    const QString host = item->SubItem(siHost);
    const QString database = item->SubItem(siDatabase);
    const QString schema = item->SubItem(siSchema);
    const QString port = item->SubItem(siPort);
    const QString password = item->SubItem(siPassword);
    bool present = false;
    for (int i = 0; i < AList->ItemCount() && !present; ++i) {
      const TqoListItem* entry = AList->Item(i);
      // Five fields decide, and the password is not among them: an entry already listed keeps its
      // own password. As AList grows during the loop, the same connection chosen from both QZT18
      // and QZT17 is added only once.
      present = entry->Caption() == user && entry->SubItem(lsHost) == host &&
                entry->SubItem(lsDatabase) == database && entry->SubItem(lsSchema) == schema &&
                entry->SubItem(lsPort) == port;
    }
    if (!present) {
      // A name neither in the order nor among the entries: an entry missing from the order is
      // still an entry, and must not be overwritten.
      const QString name = NewEntryKeyName(sort + keys);
      if (!AppRegistry->OpenKey(kDatabaseKey + QLatin1Char('\\') + name, true))
        throw Exception(QStringLiteral("接続先リストを保存できません。"));
      AppRegistry->WriteString(QStringLiteral("Database"), database);
      AppRegistry->WriteString(QStringLiteral("Host"), host);
      AppRegistry->WriteString(QStringLiteral("Password"), ScramblePassword(password));
      AppRegistry->WriteString(QStringLiteral("Port"), port);
      AppRegistry->WriteString(QStringLiteral("Schema"), schema);
      AppRegistry->WriteString(QStringLiteral("UserID"), user);
      AppRegistry->CloseKey();
      // Both lists take the new name at once, so the next pass cannot be given it again.
      sort.append(name);
      keys.append(name);
      // The sub items follow the enum lsHost to lsKeyName, which differs from the dialog's order
      // because the user is the caption here. The list keeps the unscrambled password, the
      // registry the scrambled one.
      AList->AddItem(user)->SetSubItems({host, database, schema, port, password, name});
    }
    // Entries that were already present are deselected too.
    item->SetSelected(false);
  }

  // The order is written once, after all entries exist, so it does not name a key that has yet to
  // be created.
  if (!AppRegistry->OpenKey(kDatabaseKey, true))
    throw Exception(QStringLiteral("接続先リストを保存できません。"));
  AppRegistry->WriteString(QStringLiteral("Sort"), JoinLines(sort));
  AppRegistry->CloseKey();
}

bool TfrmConnection::ShowWindow(TqoListView* AList) {
  // The dialog has a parent but belongs to this pointer, so it is also destroyed when a step below
  // leaves by an exception.
  auto dialog = std::make_unique<TfrmConnection>(frmMain);
  dialog->LoadWindowPlace();
  dialog->ListOldVersionConnections();
  // Cancelling returns false with AList and the stored connections unchanged.
  if (dialog->exec() != QDialog::Accepted) return false;
  dialog->ImportConnections(AList);
  ShowMessageBox(QStringLiteral("接続情報を取り込みました。"), MB_OK | MB_ICONINFORMATION);
  return true;
}
