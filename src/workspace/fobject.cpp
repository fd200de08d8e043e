// The connection window itself: connecting and registering, activation, closing and the
// remembered window state.
#include "workspace/fobject.h"

#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "controls/qostsbar.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/db/logonfailure.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "platform/ui/icons.h"
#include "platform/ui/messages.h"
#include "platform/ui/plaintext.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"
#include "services/qosub_searchpath.h"
#include "workspace/controlbar.h"
#include "workspace/fobject_browse.h"
#include "workspace/fobject_copy.h"
#include "workspace/qoforms.h"
#include "workspace/taskbar.h"
#include "workspace/waitcursor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

const QString kObjectKey = SettingsKey + QStringLiteral("\\GUI\\OBJECT");

// The program's file name without its folder: the application name the server shows.
QString ProgramName() {
  return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

void ShowStatus(const QString& text) {
  if (!frmMain) return;
  frmMain->MessagePanel()->SetText(text);
  // The connection blocks the thread: the text has to be painted now to be seen.
  frmMain->MessagePanel()->repaint();
}

// Whatever the outcome of the construction: the cursor comes back and the main window shows its
// default status text.
class TConnectingScope {
 public:
  TConnectingScope() = default;
  ~TConnectingScope() {
    if (!frmMain) return;
    // Without a current connection window the default text is no text at all.
    frmMain->MessagePanel()->SetText(QString());
    RunGuarded([] { frmMain->SetDefMessage(); });
  }

 private:
  TWaitCursor cursor_;
};

}  // namespace

TfrmObject::TfrmObject(QWidget* AOwner, const QString& Host, const QString& Port,
                       const QString& SID, const QString& Schema, const QString& UserID,
                       const QString& Password, const fd::TTlsSettings& Tls)
    : QWidget(nullptr) {
  // The window lives in the main window's area, whoever asks for it.
  Q_UNUSED(AOwner);
  CreateComponents();
  // Ends after Abandon, so a failure leaves the status of the windows that remain.
  TConnectingScope scope;
  try {
    Connect(Host, Port, SID, Schema, UserID, Password, Tls);
  } catch (...) {
    Abandon();
    throw;
  }
}

TfrmObject::~TfrmObject() {
  // The connection goes with the window: what it says as it closes is for nobody.
  dbsMain->disconnect(this);
  delete FTaskButton.data();
  // A window freed directly takes its sub-window along; while the sub-window itself is being
  // destroyed (the usual way) it is no QMdiSubWindow any more and nothing is done.
  if (QMdiSubWindow* sub = MdiWindow()) {
    sub->hide();
    sub->deleteLater();
  }
}

QString TfrmObject::ConnectionText() const {
  const TFDConnectionDefParams& p = dbsMain->Params;
  return FormatWindowCaption(
      MakeRecParam(p.Values(QStringLiteral("Server")), p.Values(QStringLiteral("Database")),
                   p.Values(QStringLiteral("MetaDefSchema")), p.Values(QStringLiteral("Port")),
                   p.Values(QStringLiteral("User_Name")), p.Values(QStringLiteral("Password")),
                   QString(), QString(), QString()),
      0, false);
}

QMdiSubWindow* TfrmObject::MdiWindow() const {
  return qobject_cast<QMdiSubWindow*>(parentWidget());
}

void TfrmObject::Connect(const QString& Host, const QString& Port, const QString& SID,
                         const QString& Schema, const QString& UserID, const QString& Password,
                         const fd::TTlsSettings& Tls) {
  // The first period is the option in milliseconds; the handler sets the later ones.
  tmrKeepAlive->setInterval(qMax(0, AppOption.KeepAliveInterval));
  if (AppOption.KeepAliveInterval > 0) tmrKeepAlive->start();

  ShowStatus(QStringLiteral("データベースに接続中です．．．"));

  // A connection string is shown without the password it may hold.
  const TRecParam record = MakeRecParam(Host, fd::StripPassword(SID).Text, Schema, Port, UserID,
                                        Password, QString(), QString(), QString());
  setWindowTitle(QStringLiteral("オブジェクトリスト - ") + FormatWindowCaption(record, 0, false));

  TFDConnectionDefParams& params = dbsMain->Params;
  params.SetValues(QStringLiteral("Server"), Host);
  fd::SetLogonDatabase(params, SID);
  params.SetValues(QStringLiteral("MetaDefSchema"), Schema);
  params.SetValues(QStringLiteral("Port"), Port);
  params.SetValues(QStringLiteral("User_Name"), UserID);
  params.SetValues(QStringLiteral("Password"), Password);
  fd::SetTlsSettings(params, Tls);
  params.SetValues(QStringLiteral("ApplicationName"), ProgramName());
  params.SetValues(QStringLiteral("LoginTimeout"), QStringLiteral("15"));
  params.Add(QStringLiteral("CharacterSet=") + AppOption.CharacterSet);

  try {
    dbsMain->Open();
  } catch (const EFDLogonError& e) {
    if (e.Kind() == fd::LogonFailure::TimedOut) {
      const TWaitCursor arrow(Qt::ArrowCursor);  // the message is no wait
      ShowMessageBox(e.Message(), MB_OK | MB_ICONWARNING);
      Abort();
    }
    throw;
  }
  // A connection string, its service or libpq's defaults chose the server, port, database and
  // user: every window names them, and reads the catalogs of that database, as the server has
  // them. The string stays for every later connection of this window (the fields fill in only
  // what it leaves out, so they never turn it elsewhere).
  if (!params.Values(QLatin1String(fd::kConnectStringParam)).isEmpty()) {
    const fd::TSessionTarget target = dbsMain->Target();
    params.SetValues(QStringLiteral("Server"), target.Host);
    params.SetValues(QStringLiteral("Port"), target.Port);
    params.SetValues(QStringLiteral("Database"), target.Database);
    params.SetValues(QStringLiteral("User_Name"), target.User);
  }
  setWindowTitle(QStringLiteral("オブジェクトリスト - ") + ConnectionText() +
                 EncryptionCaption(dbsMain->Encryption()));
  // The connection's own messages (its loss) say which connection they are about.
  dbsMain->Caption = ConnectionText();
  // The debugger's connections reach the same server as the same user.
  dbsBG->Params = params;
  dbsBG2->Params = params;

  DBName = params.Values(QStringLiteral("Database"));
  MYSID = GetMySID();
  ReadServerVersion();
  // Without automatic commit the user's work waits in a transaction the user ends himself; it
  // begins with that work, so that browsing holds no locks in the user's name.
  dbsMain->TxOptions.AutoCommit = AppOption.UpdateToCommit;
  // Changing parameters from here on never reconnects: the data-access layer keeps the open
  // connection, so MYSID stays valid.
  SetLoginSchema(Schema);
  if (params.Values(QStringLiteral("User_Name")).isEmpty())
    params.SetValues(QStringLiteral("OSAuthent"), QStringLiteral("Yes"));
  if (DBVer > 119999) {
    try {
      ExecuteSQL(QStringLiteral("SELECT pg_catalog.set_config('application_name',") +
                 QuoteLiteral(ProgramName()) + QStringLiteral(",false)"));
    } catch (const Exception&) {
      // Only the name shown in the server's session list is at stake.
    }
  }

  Register();

  // Tree order, schema display mode and level buttons from the options.
  if (AppOption.TreeSort == 0) btnTree1->setChecked(true);
  if (AppOption.TreeSort == 1) btnTree2->setChecked(true);
  Disp = 0;
  const QString treeKey = ObjectTreeKey(params.Values(QStringLiteral("Database")));
  if (AppRegistry->KeyExists(treeKey) && AppRegistry->OpenKey(treeKey, false)) {
    Disp = AppRegistry->GetInteger(QStringLiteral("Disp"), 0);
    AppRegistry->CloseKey();
  }
  cmbTree->setCurrentIndex(Disp);
  // The list waits until the user selects a node.
  ShowTree();
  btnLevel0->setChecked(AppOption.ShowLevel0);
  btnLevel1->setChecked(AppOption.ShowLevel1);

  LoadWindowState();
  ApplyListOptions();
  SetCommandList();
  SetReportList();
  SetShortCut();
  CreateTaskButton();
  // The entries of this connection join the work space; a panel that cannot be filled costs
  // the connection nothing.
  if (frmMain) RunGuarded([] { frmMain->ShowWorkSpace(nullptr); });
  // The log-on has finished: connections lost before it offer it their windows, once the events
  // run again.
  if (frmMain)
    for (QMdiSubWindow* sub : frmMain->MdiArea()->subWindowList())
      if (auto* lost = qobject_cast<TfrmObject*>(sub->widget()); lost && lost->lostTold_)
        QMetaObject::invokeMethod(lost, Guarded([lost] { lost->OfferFollowing(); }),
                                  Qt::QueuedConnection);
}

void TfrmObject::ReadServerVersion() {
  try {
    TFDQuery* query = OpenSQL(QStringLiteral("SELECT pg_catalog.version()"));
    QString version;
    if (!query->Eof()) {
      const QString text = query->Fields()[0]->AsString();
      g_bPostgresPlus = IsEnterpriseDB(text);
      version = ParseServerVersion(text, g_Linux_Ver);
    }
    DBVer = ServerVersionNumber(version);
    query->Close();
  } catch (const Exception&) {
    // DBVer stays 0: the server could not be asked.
    qryExec->Close();
  }
}

void TfrmObject::SetLoginSchema(const QString& Schema) {
  QStringList schemas;
  GetSchemaInfo(schemas, true);
  QString schema = Schema;
  if (!schemas.contains(schema) && !schemas.isEmpty()) {
    // Without a usable log-on schema the user lands where the configured search path would put
    // him, not in whichever system schema sorts first.
    schema = schemas.first();
    const QString configured = ConfiguredSchema();
    if (schemas.contains(configured)) schema = configured;
    dbsMain->Params.SetValues(QStringLiteral("MetaDefSchema"), schema);
  }
  try {
    ExecuteSQL(QStringLiteral("set search_path to ") + QuoteObjectName(schema));
  } catch (const Exception&) {
    // A database without any schema: the server's own search path stays.
  }
}

// The first schema of the search path the server would have given this session, which starts
// on pg_catalog alone: the setting of the role in this database, else of the role, else of the
// database (the order in which the server applies them), else the server's own; its first
// schema that exists and that the user may use, "$user" standing for the log-on role. The path
// is read as text, never put in force: the database's owner may have written it to run his
// functions as whoever logs on. Empty when nothing fits or the server cannot tell.
QString TfrmObject::ConfiguredSchema() {
  QString setting, user;
  bool fileReadable = false;
  try {
    TFDQuery* query = OpenSQL(
        QStringLiteral(
            "SELECT (SELECT pg_catalog.substr(c.setting, 13) FROM pg_catalog.pg_db_role_setting s"
            " CROSS JOIN LATERAL pg_catalog.unnest(s.setconfig) AS c(setting)"
            " WHERE s.setrole IN (0::pg_catalog.oid, r.oid)"
            " AND s.setdatabase IN (0::pg_catalog.oid, d.oid)"
            " AND pg_catalog.substr(c.setting, 1, 12) = 'search_path='"
            " ORDER BY s.setrole = 0::pg_catalog.oid, s.setdatabase = 0::pg_catalog.oid LIMIT 1),"
            " (SELECT p.boot_val FROM pg_catalog.pg_settings p WHERE p.name = 'search_path'),"
            " r.rolname, ") +
        VerStr(90500,
               QStringLiteral("pg_catalog.has_function_privilege("
                              "'pg_catalog.pg_show_all_file_settings()', 'EXECUTE')"),
               QStringLiteral("false")) +
        QStringLiteral(" FROM pg_catalog.pg_roles r, pg_catalog.pg_database d"
                       " WHERE r.rolname = session_user"
                       " AND d.datname = pg_catalog.current_database()"));
    if (!query->Eof()) {
      const QString own = query->Fields()[0]->AsString();
      setting = query->Fields()[0]->IsNull() ? query->Fields()[1]->AsString() : own;
      user = query->Fields()[2]->AsString();
      fileReadable = query->Fields()[0]->IsNull() && query->Fields()[3]->AsBoolean();
    }
    query->Close();
    if (fileReadable) {
      // The configuration files' value stands where no role or database set one.
      query =
          OpenSQL(QStringLiteral("SELECT f.setting FROM pg_catalog.pg_file_settings f"
                                 " WHERE f.name = 'search_path' AND f.applied"));
      if (!query->Eof()) setting = query->Fields()[0]->AsString();
      query->Close();
    }
    const QStringList names = SearchPathSchemas(setting, user);
    if (names.isEmpty()) return QString();
    query = OpenSQL(QStringLiteral("SELECT n.nspname FROM pg_catalog.pg_namespace n"
                                   " WHERE n.nspname = ANY (CAST(:NAMES AS pg_catalog.text[]))"
                                   " AND pg_catalog.has_schema_privilege(n.oid, 'USAGE')"),
                    {TextArrayLiteral(names)});
    QStringList usable;
    for (; !query->Eof(); query->Next()) usable.append(query->Fields()[0]->AsString());
    query->Close();
    for (const QString& name : names)
      if (usable.contains(name)) return name;
  } catch (const Exception&) {
    qryExec->Close();
  }
  return QString();
}

void TfrmObject::AddToArea() {
  if (!frmMain || MdiWindow()) return;
  QMdiSubWindow* sub = frmMain->MdiArea()->addSubWindow(this);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setWindowIcon(windowIcon());
  sub->resize(QSize(616, 561) + (sub->size() - size()).expandedTo(QSize(0, 0)));
  connect(sub, &QMdiSubWindow::windowStateChanged, this,
          Guarded([this](Qt::WindowStates before, Qt::WindowStates now) {
            if (now.testFlag(Qt::WindowActive) && !before.testFlag(Qt::WindowActive))
              FormActivate();
          }));
  sub->show();
}

void TfrmObject::Register() {
  AddToArea();
  if (!frmMain) return;
  QComboBox* list = frmMain->cmbDBName;
  list->addItem(ConnectionText(), TfrmMain::DBFormData(this));
  listed_ = true;
  list->setCurrentIndex(list->count() - 1);
  frmMain->cmbDBNameChange();
  SendDBChange();
}

void TfrmObject::SendDBChange() {
  if (!frmMain) return;
  for (QMdiSubWindow* sub : frmMain->MdiArea()->subWindowList())
    if (QWidget* window = sub->widget(); window && window != this) SendMessage(window, WM_DBCHANGE);
}

void TfrmObject::CreateTaskButton() {
  if (!frmMain || FTaskButton) return;
  auto* button = new TTaskButton(this);
  FTaskButton = button;
  button->setIcon(frmMain->imgMain->Icon(94));
  // The role at the caption's end tells two connections to one database apart.
  button->SetElideMode(Qt::ElideMiddle);
  button->setText(TaskText());
  button->setToolTip(TaskTip());
  frmMain->tolTask->AddButton(button);
  button->setChecked(true);
  connect(button, &QToolButton::clicked, this, Guarded([this](bool) { TaskButtonClick(); }));
  frmMain->scrTask->ScrollToEnd();
}

void TfrmObject::TaskButtonClick() {
  if (frmMain) frmMain->BringWindowToFront(this);
}

void TfrmObject::RemoveFromConnectionList() {
  if (!frmMain || !listed_) return;
  listed_ = false;
  QComboBox* list = frmMain->cmbDBName;
  for (int i = list->count() - 1; i >= 0; --i) {
    if (frmMain->DBFormAt(i) == this) {
      list->removeItem(i);
      break;
    }
  }
  list->setCurrentIndex(list->count() - 1);
  frmMain->cmbDBNameChange();
}

void TfrmObject::Abandon() noexcept {
  RunGuarded([this] {
    tmrKeepAlive->stop();
    if (listed_) {
      RemoveFromConnectionList();
      SendDBChange();
    }
    delete FTaskButton.data();
    if (QMdiSubWindow* sub = MdiWindow()) {
      sub->hide();
      sub->deleteLater();
    }
    dbsMain->Close();
  });
}

void TfrmObject::FormActivate() {
  if (!frmMain) return;
  frmMain->SelectDBForm(this);
  if (FTaskButton) FTaskButton->setChecked(true);

  // The menu states, the new-object buttons and the link administration follow this window.
  const bool updates = frmMain->updatesEnabled();
  frmMain->setUpdatesEnabled(false);
  mnuObjectClick();
  frmMain->btnNewMView->setVisible(DBVer > 90299);
  frmMain->btnNewAgrg->setVisible(DBVer > 90399);
  frmMain->btnNewProc->setVisible(g_bPostgresPlus || DBVer > 109999);
  frmMain->btnNewPack->setVisible(g_bPostgresPlus);
  frmMain->btnNewSynonym->setVisible(g_bPostgresPlus);
  frmMain->actAdminDBLink->setVisible(g_bPostgresPlus);
  frmMain->actAdminDBLink->setEnabled(g_bPostgresPlus &&
                                      frmMain->CommandAvailable(frmMain->actAdminDBLink));
  actNewMView->setVisible(frmMain->btnNewMView->isVisible());
  actNewAgrg->setVisible(frmMain->btnNewAgrg->isVisible());
  actNewProc->setVisible(frmMain->btnNewProc->isVisible());
  actNewPack->setVisible(frmMain->btnNewPack->isVisible());
  // A package body exists only where packages do.
  actNewPackB->setVisible(frmMain->btnNewPack->isVisible());
  actNewSynonym->setVisible(frmMain->btnNewSynonym->isVisible());
  // The bars as wide as the buttons they show: 24 pixels a button.
  int optional = 0;
  for (const QAction* button : {frmMain->btnNewMView, frmMain->btnNewAgrg, frmMain->btnNewProc,
                                frmMain->btnNewPack, frmMain->btnNewSynonym})
    if (button->isVisible()) ++optional;
  frmMain->ctlTop->SetBarWidth(frmMain->pnlNewObj, 220 + 24 * optional);
  frmMain->ctlTop->SetBarWidth(frmMain->pnlAdmin, 145 + (g_bPostgresPlus ? 24 : 0));
  frmMain->setUpdatesEnabled(updates);
}

bool TfrmObject::event(QEvent* e) {
  if (e->type() == WM_RELOAD) {
    // A lost connection has nothing to read again, and its loss is told once, by whatever found
    // it (a read of this window's own may have found it and not yet said so): a word of another
    // window's change does not say it again.
    if (dbsMain->Lost()) return true;
    // A failing list is shown here, a loss over this window; the sender goes on with the other
    // windows.
    RunGuarded([this] {
      try {
        ShowObject(false);
      } catch (...) {
        if (dbsMain->Lost() && frmMain) frmMain->BringWindowToFront(this);
        throw;
      }
    });
    return true;
  }
  // The button's caption names the database; its tip is the whole caption.
  if (e->type() == QEvent::WindowTitleChange && FTaskButton) FTaskButton->setToolTip(TaskTip());
  return QWidget::event(e);
}

// ---- Closing ----

QList<QWidget*> TfrmObject::OwnedWindows() const {
  QList<QWidget*> owned;
  if (!frmMain) return owned;
  auto ownedByThis = [this](const TqoForm* form) {
    for (QWidget* owner = form->Owner(); owner;) {
      if (owner == this) return true;
      auto* next = qobject_cast<TqoForm*>(owner);
      owner = next ? next->Owner() : nullptr;
    }
    return false;
  };
  for (QMdiSubWindow* sub : frmMain->MdiArea()->subWindowList(QMdiArea::CreationOrder))
    if (auto* form = qobject_cast<TqoForm*>(sub->widget()); form && ownedByThis(form))
      owned.append(form);
  return owned;
}

bool TfrmObject::CloseQuery() {
  QList<QWidget*> owned = OwnedWindows();
  std::reverse(owned.begin(), owned.end());
  if (frmMain && !frmMain->QueryWindowsClose(owned)) return false;
  // At the exit each window is asked on its own, and the transactions once all have agreed; a
  // log-off asks here, after the windows (a record they post adds to the transaction).
  if (frmMain && frmMain->Exiting()) return true;
  return FollowersCloseQuery() && TransactionCloseQuery();
}

int AskAboutTransactionChanges(const QString& Lead, const QString& Losing, const QString& Keeping) {
  return ShowMessageBox(Lead +
                            QStringLiteral("\nこの接続のトランザクションには、コミットしていない"
                                           "変更があります。コミットしますか？\n（「いいえ」"
                                           "を選ぶと") +
                            Losing + QStringLiteral("。「キャンセル」を選ぶと") + Keeping +
                            QStringLiteral("）"),
                        MB_YESNOCANCEL | MB_ICONQUESTION);
}

std::optional<bool> TransactionHoldsChanges(TfrmObject* Connection) {
  bool holds = false;
  if (!RunGuarded([&] { holds = Connection->dbsMain->HoldsChanges(); })) return std::nullopt;
  return holds;
}

bool TfrmObject::TransactionCloseQuery() {
  const std::optional<bool> holds = TransactionHoldsChanges(this);
  // A loss found now has been told with what it cost; nothing is left to keep.
  if (!holds) return dbsMain->Lost();
  if (!*holds) return true;
  if (frmMain) frmMain->BringWindowToFront(this);
  const int answer = AskAboutTransactionChanges(
      QStringLiteral("接続 %1 を閉じます。").arg(ConnectionText()),
      QStringLiteral("変更をロールバックします"), QStringLiteral("閉じません"));
  // A commit the server refuses has rolled back, and says so: the window stays for the user to
  // see it. A rollback is the close's own (an exit another window cancels keeps the changes).
  if (answer == IDYES) return RunGuarded([this] { ExecuteSQL(QStringLiteral("COMMIT")); });
  return answer == IDNO;
}

namespace {

// What the server says of another session's transaction, read on Reader: when it began and
// whether it has written ("t"); nothing when the session is in none or cannot be read.
std::optional<std::pair<QString, bool>> SessionTransaction(TFDConnection* Reader, int Pid) {
  if (!Reader) return std::nullopt;
  try {
    TFDQuery query;
    query.SetConnection(Reader);
    query.UpdateOptions.ReadOnly = true;
    query.SQL.SetText(
        QStringLiteral("SELECT pg_catalog.to_char(a.xact_start, 'YYYY-MM-DD HH24:MI:SS'),"
                       " a.backend_xid IS NOT NULL FROM pg_catalog.pg_stat_activity a"
                       " WHERE a.pid OPERATOR(pg_catalog.=) CAST(:PID AS pg_catalog.int4)"
                       " AND a.xact_start IS NOT NULL"));
    query.ParamByName(QStringLiteral("PID")).SetAsString(QString::number(Pid));
    query.Open();
    std::optional<std::pair<QString, bool>> found;
    if (!query.Eof())
      found = std::make_pair(query.Fields()[0]->AsString(), query.Fields()[1]->AsBoolean());
    query.Close();
    return found;
  } catch (const Exception&) {
    // The plain question is asked then.
    return std::nullopt;
  }
}

}  // namespace

bool ConfirmSessionEnd(TfrmObject* From, int Pid, TFDConnection* Reader) {
  // The process id is the server's: a connection of the program on the same server.
  TfrmObject* own = nullptr;
  const auto value = [](const TfrmObject* form, const char* name) {
    return form->dbsMain->Params.Values(QLatin1String(name));
  };
  for (int i = 0; frmMain && From && i < frmMain->cmbDBName->count(); ++i) {
    TfrmObject* form = frmMain->DBFormAt(i);
    if (form && form->MYSID == Pid && !form->dbsMain->Lost() &&
        value(form, "Server").compare(value(From, "Server"), Qt::CaseInsensitive) == 0 &&
        value(form, "Port") == value(From, "Port"))
      own = form;
  }
  if (!own) {
    // Another session's transaction, open or running a statement, is rolled back by its end.
    const auto transaction =
        SessionTransaction(Reader ? Reader : (From ? From->dbsMain : nullptr), Pid);
    if (!transaction)
      return ShowMessageBox(QStringLiteral("指定したセッションを切断しますか？"),
                            MB_YESNO | MB_ICONQUESTION) == IDYES;
    return ShowMessageBox(
               QStringLiteral("指定したセッションはトランザクション中です（%1 開始）。\n"
                              "切断すると、このトランザクションはロールバックされ%2。\n"
                              "切断しますか？")
                   .arg(transaction->first,
                        transaction->second ? QStringLiteral("、コミットしていない変更は失われます")
                                            : QString()),
               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
  }
  const QString lead = QStringLiteral(
                           "指定したセッションは、このプログラムの接続 %1 のセッションです。"
                           "切断すると、この接続とそのウィンドウはデータベースを使えなくなります。")
                           .arg(own->ConnectionText());
  const std::optional<bool> holds = TransactionHoldsChanges(own);
  if (!holds) return false;
  if (!*holds)
    return ShowMessageBox(lead + QStringLiteral("\n切断しますか？"),
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
  const int answer = AskAboutTransactionChanges(lead, QStringLiteral("変更は失われます"),
                                                QStringLiteral("切断しません"));
  if (answer == IDYES) return RunGuarded([own] { own->ExecuteSQL(QStringLiteral("COMMIT")); });
  return answer == IDNO;
}

bool TfrmObject::FollowersCloseQuery() {
  if (!frmMain) return true;
  const QList<QWidget*> owned = OwnedWindows();
  for (QMdiSubWindow* sub : frmMain->MdiArea()->subWindowList(QMdiArea::CreationOrder)) {
    auto* form = qobject_cast<TqoForm*>(sub->widget());
    if (!form || form->OwnerForm() != this || owned.contains(form)) continue;
    if (form->metaObject()->indexOfMethod("ConnectionCloseQuery()") < 0) continue;
    bool agrees = true;
    QMetaObject::invokeMethod(form, "ConnectionCloseQuery", Qt::DirectConnection,
                              Q_RETURN_ARG(bool, agrees));
    if (!agrees) return false;
  }
  return true;
}

void TfrmObject::ConnectionLost(const QString& Message) {
  if (closed_) return;
  // Asked again once no dialog is open and nothing uses the connection: the message of the
  // operation that found the loss may be up, and the windows it works with must not change
  // under it.
  if (QApplication::activeModalWidget() || dbsMain->Busy()) {
    QTimer::singleShot(100, this, [this, Message] { ConnectionLost(Message); });
    return;
  }
  if (lostTold_) return;
  lostTold_ = true;
  tmrKeepAlive->stop();
  RunGuarded([this] {
    if (listed_) {
      RemoveFromConnectionList();
      SendDBChange();
    }
  });
  if (frmMain)
    for (int i = 0; i < frmMain->cmbDBName->count(); ++i) knownPeers_ << frmMain->DBFormAt(i);
  setWindowTitle(windowTitle() + QStringLiteral("（切断）"));
  // The task bar tells the dead connection from the live ones.
  if (FTaskButton) FTaskButton->setText(TaskText());
  // What the windows show of the lost transaction is gone with it.
  dbsMain->Close();
  if (!dbsMain->LossReported()) {
    // Told over its own window: the user may be working in another connection's.
    if (frmMain) frmMain->BringWindowToFront(this);
    ShowMessageBox(Message, MB_OK | MB_ICONERROR);
  }
}

QList<TqoForm*> TfrmObject::WorkingWindows() const {
  QList<TqoForm*> windows;
  for (QWidget* window : WindowsWorkingFor(const_cast<TfrmObject*>(this)))
    if (auto* form = qobject_cast<TqoForm*>(window)) windows << form;
  return windows;
}

void TfrmObject::OfferFollowing() {
  if (!lostTold_ || closed_ || !frmMain) return;
  TfrmObject* next = nullptr;
  QList<QPointer<TfrmObject>> listed;
  for (int i = 0; i < frmMain->cmbDBName->count(); ++i) {
    TfrmObject* form = frmMain->DBFormAt(i);
    listed << form;
    if (!next && form && !knownPeers_.contains(form)) next = form;
  }
  if (!next) return;
  // The windows' reads wait for a statement the new connection runs meanwhile.
  if (next->dbsMain->Busy()) {
    QTimer::singleShot(100, this, Guarded([this] { OfferFollowing(); }));
    return;
  }
  // Each log-on is offered once.
  knownPeers_ = listed;
  const QPointer<TfrmObject> target(next);
  QList<QPointer<TqoForm>> windows;
  for (TqoForm* form : WorkingWindows())
    if (!IsWindowBusy(form)) windows << form;
  if (!windows.isEmpty() && !SameTarget(this, next)) {
    // Asked where the user is: the question names both connections, and the new one stays the
    // current connection whatever the answer.
    const QString question = QStringLiteral(
                                 "接続 %1 は切れています。\n"
                                 "この接続で開いていたウィンドウを、新しい接続 %2 で続けますか？")
                                 .arg(ConnectionText(), next->ConnectionText());
    if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  }
  for (const QPointer<TqoForm>& form : windows)
    if (form && target && form->OwnerForm() == this)
      RunGuarded([&] { form->FollowConnection(target); });
  // Nothing works for the dead connection any more: its window goes.
  if (WorkingWindows().isEmpty())
    if (QMdiSubWindow* sub = MdiWindow()) sub->close();
}

QString TfrmObject::TaskText() const {
  const QString database = dbsMain->Params.Values(QStringLiteral("Database"));
  if (lostTold_) return ShortenText(QStringLiteral("（切断）") + database, 12, 10);
  // The mark of an open transaction goes before the database, inside the caption's length.
  const QString mark = transactionOpen_ ? QStringLiteral("●") : QString();
  return ConnectionButtonText(mark + database, dbsMain->Params.Values(QStringLiteral("User_Name")));
}

QString TfrmObject::TaskTip() const {
  QString tip = windowTitle();
  if (transactionOpen_ && !lostTold_)
    tip += QStringLiteral(
        "\n● トランザクション中（コミットまたはロールバックするまで、この接続の"
        "変更とロックは保持されます）");
  return PlainToolTip(tip);
}

void TfrmObject::ShowTransactionState(bool Open) {
  transactionOpen_ = Open;
  if (!FTaskButton) return;
  FTaskButton->setText(TaskText());
  FTaskButton->setToolTip(TaskTip());
}

QString ConnectionTaskCaption(const QString& Title, const TfrmObject* Connection) {
  const QString database =
      Connection ? Connection->dbsMain->Params.Values(QStringLiteral("Database")) : QString();
  return database.isEmpty() ? Title : database + QLatin1Char(' ') + Title;
}

bool SameTarget(const TfrmObject* A, const TfrmObject* B) {
  const auto value = [](const TfrmObject* form, const char* name) {
    return form->dbsMain->Params.Values(QLatin1String(name));
  };
  if (value(A, "Server").compare(value(B, "Server"), Qt::CaseInsensitive) != 0) return false;
  for (const char* name : {"Port", "Database", "User_Name", "ConnectString"})
    if (value(A, name) != value(B, name)) return false;
  return true;
}

void TfrmObject::closeEvent(QCloseEvent* e) {
  // Refused until every owned window has agreed.
  e->ignore();
  if (closed_) return e->accept();
  const bool agreed = frmMain ? frmMain->QueryWindowClose(this) : CloseQuery();
  if (!agreed) return;
  FormClose();
  e->accept();
}

void TfrmObject::FormClose() {
  closed_ = true;
  tmrKeepAlive->stop();
  ShowStatus(QString());
  if (frmMain) RunGuarded([this] { frmMain->ShowWorkSpace(this); });
  // What cannot be stored is reported; the window closes all the same.
  RunGuarded([this] { SaveWindowState(); });
  RunGuarded([this] { SaveColumnWidths(); });
  RunGuarded([this] { SaveTreeMode(); });
  // The copied objects are pasted through the window that pastes them; none outlives a close.
  CopyObjectList.clear();
  // What the user's transaction still holds has been asked about: it goes with the window.
  if (!dbsMain->Lost() && dbsMain->InTransaction()) {
    try {
      qryObject->ExecSQL(QStringLiteral("ROLLBACK"));
    } catch (const Exception&) {
      // The server rolls back on disconnecting anyway.
    }
  }
  dbsMain->Close();
  dbsBG->Close();
  dbsBG2->Close();
  dbsTrace->Close();
  RunGuarded([this] {
    RemoveFromConnectionList();
    SendDBChange();
  });
  delete FTaskButton.data();
  // The windows working for this connection go with it; they have agreed already.
  const QList<QWidget*> owned = OwnedWindows();
  for (QWidget* window : owned) delete window;
}

void TfrmObject::SaveColumnWidths() {
  if (lstObject->ColumnCount() == 0) return;
  if (!AppRegistry->OpenKey(kObjectKey, true)) return;
  for (int i = 0; i < lstObject->ColumnCount(); ++i)
    AppRegistry->WriteInteger(FViewType + QString::number(i), lstObject->columnWidth(i));
  AppRegistry->CloseKey();
}

void TfrmObject::SaveTreeMode() {
  if (!AppRegistry->OpenKey(ObjectTreeKey(dbsMain->Params.Values(QStringLiteral("Database"))),
                            true))
    return;
  AppRegistry->WriteInteger(QStringLiteral("Disp"), Disp);
  AppRegistry->CloseKey();
}

// ---- Window state ----

void TfrmObject::LoadWindowState() {
  if (!AppRegistry->OpenKey(kObjectKey, true)) return;
  QMdiSubWindow* sub = MdiWindow();
  if (sub && frmMain && frmMain->MdiArea()->subWindowList().size() == 1) {
    // A remembered minimized state opens as normal.
    if (AppRegistry->GetInteger(QStringLiteral("WindowState"), 0) == 2)
      sub->showMaximized();
    else
      sub->showNormal();
  }
  if (sub && !sub->isMaximized() && !sub->isMinimized()) {
    if (!AppRegistry->ValueExists(QStringLiteral("Width")) && frmMain) {
      // The first connection window of a first start has no size of its own yet: it takes the
      // work area, where its tree and the object list's columns have room.
      sub->setGeometry(QRect(QPoint(0, 0), frmMain->MdiArea()->viewport()->size()));
    } else {
      const int width = AppRegistry->GetInteger(QStringLiteral("Width"), sub->width());
      const int height = AppRegistry->GetInteger(QStringLiteral("Height"), sub->height());
      sub->resize(width, height);
    }
  }
  QList<int> sizes = spl1->sizes();
  const int total = sizes.value(0) + sizes.value(1);
  const int tree = qMax(30, AppRegistry->GetInteger(QStringLiteral("TreeWidth"), sizes.value(0)));
  spl1->setSizes({tree, qMax(0, total - tree)});
  AppRegistry->CloseKey();
}

void TfrmObject::SaveWindowState() {
  if (!AppRegistry->OpenKey(kObjectKey, true)) return;
  QMdiSubWindow* sub = MdiWindow();
  const int state = !sub ? 0 : sub->isMinimized() ? 1 : sub->isMaximized() ? 2 : 0;
  AppRegistry->WriteInteger(QStringLiteral("WindowState"), state);
  if (sub && state == 0) {
    AppRegistry->WriteInteger(QStringLiteral("Width"), sub->width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), sub->height());
  }
  AppRegistry->WriteInteger(QStringLiteral("TreeWidth"), spl1->sizes().value(0));
  AppRegistry->CloseKey();
}

// ---- Facts ----

int TfrmObject::GetMySID() {
  try {
    TFDQuery* query = OpenSQL(QStringLiteral("SELECT pg_catalog.pg_backend_pid()"));
    const int pid = query->Eof() ? 0 : query->Fields()[0]->AsInteger();
    query->Close();
    return pid;
  } catch (const Exception&) {
    qryExec->Close();
    return -1;
  }
}

QString TfrmObject::GetObjComment(int i_nObjType, int i_nOid) {
  const char* catalog = nullptr;
  switch (i_nObjType) {
    case ot::Table:
    case ot::Index:
    case ot::View:
    case ot::Sequence:
    case ot::MView:
      catalog = "pg_class";
      break;
    case ot::Procedure:
    case ot::Function:
    case ot::Aggregate:
      catalog = "pg_proc";
      break;
    case ot::PackageBody:
      catalog = "pg_namespace";
      break;
    case ot::Type:
    case ot::Domain:
      catalog = "pg_type";
      break;
    case ot::Trigger:
      catalog = "pg_trigger";
      break;
    case ot::Synonym:
      catalog = "pg_synonym";
      break;
    case ot::Constraint:
      catalog = "pg_constraint";
      break;
    case ot::Rule:
      catalog = "pg_rewrite";
      break;
    default:
      return QString();
  }
  // The background connection opens when it is first needed.
  dbsBG->Open();
  qrySQL1->Close();
  qrySQL1->ResourceOptions.ParamCreate = true;
  qrySQL1->SQL.SetText(QStringLiteral(" SELECT ") + CommentOf(QStringLiteral("x.oid"), catalog) +
                       QStringLiteral(" AS obj_comment FROM pg_catalog.") + QLatin1String(catalog) +
                       QStringLiteral(" x WHERE x.oid = :OID"));
  qrySQL1->ParamByName(QStringLiteral("OID")).SetAsLargeInt(static_cast<quint32>(i_nOid));
  QString comment;
  try {
    qrySQL1->Open();
    if (!qrySQL1->Eof()) comment = qrySQL1->FieldByName(QStringLiteral("obj_comment"))->AsString();
  } catch (...) {
    qrySQL1->Close();
    throw;
  }
  qrySQL1->Close();
  return comment;
}
