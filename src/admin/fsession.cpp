#include "admin/fsession.h"

#include "admin/adminlist.h"
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "platform/ui/icons.h"
#include "platform/ui/jobs.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_quote.h"
#include "workspace/connselector.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSplitter>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("セッション情報");
constexpr int kQueryColumn = 10;  // sub item of the query text
// How long the end of a session is waited for before the window says it is still there.
constexpr int kEndWaitMs = 5000;

// The process Pid is still among the server's sessions. In a held transaction the server keeps
// the list it read first, so the list is asked afresh every time.
bool SessionListed(TFDConnection* Connection, int Pid) {
  ReadFreshStatistics(Connection);
  TFDQuery query;
  query.SetConnection(Connection);
  query.UpdateOptions.ReadOnly = true;
  query.SQL.SetText(QStringLiteral(
      "SELECT pg_catalog.count(*) AS n FROM pg_catalog.pg_stat_activity WHERE pid = :PID"));
  query.ParamByName(QStringLiteral("PID")).SetAsString(QString::number(Pid));
  query.Open();
  return query.FieldByName(QStringLiteral("n"))->AsInteger() > 0;
}

}  // namespace

TfrmSession::TEndWait TfrmSession::WaitForSessionEnd(TFDConnection* Connection, int Pid,
                                                     int TimeoutMs) {
  // The server answers the end request at once and the process leaves a moment later: a list
  // read in between would still show it as if nothing had happened.
  const QDeadlineTimer deadline(TimeoutMs);
  TEscapeScope escape;
  if (frmMain) frmMain->SetLoopMessage(0, 0);
  const auto restore = qScopeGuard([] {
    if (frmMain) frmMain->SetDefMessage();
  });
  while (SessionListed(Connection, Pid)) {
    if (IsEscapePressed()) return TEndWait::Stopped;
    if (deadline.hasExpired()) return TEndWait::StillThere;
    // A job gives the thread back meanwhile; other code sleeps between its looks.
    if (jobs::CanSuspend())
      jobs::Suspend(20);
    else
      QThread::msleep(20);
  }
  return TEndWait::Gone;
}

TqoForm* TfrmSession::Create(TfrmObject* AOwner) {
  return OpenSelectorWindow<TfrmSession>(AOwner, kTitle, 5);
}

TfrmSession::TfrmSession(QWidget* AOwner)
    : TqoSelectorForm(AOwner, kTitle, QStringLiteral("SESSION"), QStringLiteral("frmSession"),
                      40900),
      FMonitor(this) {
  CreateComponents();
  resize(900, 520);
  InitForm();
}

void TfrmSession::CreateComponents() {
  actKill = NewFormAction(this, "actKill", QStringLiteral("切断(&D)"), QString(), 41);
  actRefresh = NewFormAction(this, "actRefresh", QStringLiteral("最新(&R)"), QString(), 16);
  actExit = NewFormAction(this, "actExit", QStringLiteral("終了(&X)"), QString(), 42);
  actKill->setEnabled(false);
  connect(actKill, &QAction::triggered, this, Guarded([this](bool) { actKillExecute(); }));
  connect(actRefresh, &QAction::triggered, this, Guarded([this](bool) { Reload(actRefresh); }));
  connect(actExit, &QAction::triggered, this, Guarded([this](bool) { Close(); }));

  CreateObjectMenu(QStringLiteral("セッション情報(&O)"), mnuTool, mnuObject);
  mnuObject->addAction(actKill);

  CreateCommandBar({actKill, actRefresh, actExit}, QStringLiteral("　データベース"));

  lstSession = new TqoListView(this);
  lstSession->setObjectName(QStringLiteral("lstSession"));
  lstSession->AddColumn(QStringLiteral("ﾌﾟﾛｾｽID"), 70);
  lstSession->AddColumn(QStringLiteral("状態"), 80);
  // What a session waits for (a lock, a client, input or output) and the sessions that hold the
  // lock it waits for.
  lstSession->AddColumn(QStringLiteral("待機イベント"), 130);
  lstSession->AddColumn(QStringLiteral("ﾌﾞﾛｯｸ元"), 90);
  lstSession->AddColumn(QStringLiteral("ﾕｰｻﾞｰID"), 70, Qt::AlignRight);
  lstSession->AddColumn(QStringLiteral("ﾕｰｻﾞｰ名"), 100);
  lstSession->AddColumn(QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽID"), 90, Qt::AlignRight);
  lstSession->AddColumn(QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ名"), 100);
  lstSession->AddColumn(QStringLiteral("ｸﾗｲｱﾝﾄIP"), 120);
  lstSession->AddColumn(QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝ名"), 120);
  lstSession->AddColumn(QStringLiteral("開始時間"), 170);
  lstSession->AddColumn(QStringLiteral("クエリ"), 120);
  lstSession->SetReadOnly(true);
  lstSession->SetMultiSelect(false);
  lstSession->setItemDelegate(
      new TRowColorDelegate([this](int row) { return RowColor(row); }, lstSession));
  popSession = new QMenu(this);
  popSession->setObjectName(QStringLiteral("popSession"));
  popSession->addAction(actKill);
  lstSession->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lstSession, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    popSession->popup(lstSession->viewport()->mapToGlobal(pos));
  });
  connect(lstSession->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          Guarded([this](auto&&...) { lstSessionSelectItem(); }));

  txtQuery = new TqoMemo(this);
  txtQuery->setObjectName(QStringLiteral("txtQuery"));
  txtQuery->SetReadOnly(true);

  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setChildrenCollapsible(false);
  Splitter1->addWidget(lstSession);
  Splitter1->addWidget(txtQuery);
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  Splitter1->setSizes({391, 129});

  qrySession = new TFDQuery(this);
  qrySession->setObjectName(QStringLiteral("qrySession"));

  LayOutWindow(mnuTool)->addWidget(Splitter1, 1);
}

QString TfrmSession::SessionSQL(int DBVer) {
  const bool v92 = DBVer >= 90200;
  const QString pid = v92 ? QStringLiteral("pid") : QStringLiteral("procpid");
  const QString query = v92 ? QStringLiteral("query") : QStringLiteral("current_query");
  // The server names what a session waits for, and whom it waits for, from 9.6 on.
  const QString wait =
      DBVer >= 90600
          ? QStringLiteral("  wait_event_type, ") + QStringLiteral("  wait_event, ") +
                QStringLiteral("  pg_catalog.array_to_string(pg_catalog.pg_blocking_pids(") + pid +
                QStringLiteral("), ', ') AS blocking, ")
          : QStringLiteral("  NULL::pg_catalog.text AS wait_event_type, ") +
                QStringLiteral("  NULL::pg_catalog.text AS wait_event, ") +
                QStringLiteral("  NULL::pg_catalog.text AS blocking, ");
  return QStringLiteral("SELECT ") + QStringLiteral(" ") + pid + QStringLiteral(",") +
         QStringLiteral("  usesysid, ") + QStringLiteral("  usename, ") +
         QStringLiteral("  datid, ") + QStringLiteral("  datname, ") +
         QStringLiteral("  pg_catalog.host(client_addr) AS client_ip, ") +
         QStringLiteral("  application_name, ") +
         QStringLiteral(
             "  pg_catalog.to_char( backend_start , 'yyyy/mm/dd hh24:mi:ss') backend_start, ") +
         (v92 ? QString() : QStringLiteral("  waiting, ")) +
         (v92 ? QStringLiteral("  state, ") : QString()) + wait + QStringLiteral(" ") + query +
         QStringLiteral(" ") + QStringLiteral("FROM ") +
         QStringLiteral("  pg_catalog.pg_stat_activity ") + QStringLiteral("WHERE 0 = 0 ") +
         QStringLiteral("  AND datname = :datname ") + QStringLiteral("ORDER BY ") +
         QStringLiteral(" ") + pid;
}

QString TfrmSession::WaitText(const QString& Type, const QString& Event) {
  if (Type.isEmpty()) return Event;
  return Event.isEmpty() ? Type : Type + QStringLiteral(": ") + Event;
}

void TfrmSession::Reload(QObject* /*Sender*/) {
  ReadOwner([this](TfrmObject*) { FillList(); });
}

void TfrmSession::FillList() {
  TfrmObject* owner = OwnerForm();
  lstSession->BeginUpdate();
  lstSession->ClearItems();
  // A failing statement leaves the rows read so far; the query and the list are put in order.
  const auto tidy = qScopeGuard([this] {
    qrySession->Close();
    lstSession->EndUpdate();
    lstSessionSelectItem();
  });
  const bool v92 = owner->DBVer >= 90200;
  qrySession->SetConnection(FMonitor.For(owner));
  const QString monitor = QString::number(FMonitor.BackendPID());
  qrySession->SQL.SetText(SessionSQL(owner->DBVer));
  qrySession->ParamByName(QStringLiteral("datname")).SetAsString(owner->DBName);
  qrySession->Open();
  const QString pid = v92 ? QStringLiteral("pid") : QStringLiteral("procpid");
  const QString query = v92 ? QStringLiteral("query") : QStringLiteral("current_query");
  while (!qrySession->Eof()) {
    const auto text = [this](const QString& name) {
      return qrySession->FieldByName(name)->AsString();
    };
    // The window's own reading is no session of the user's.
    if (text(pid) == monitor) {
      qrySession->Next();
      continue;
    }
    TqoListItem* item = lstSession->AddItem(text(pid));
    item->AddSubItem(
        v92 ? text(QStringLiteral("state"))
            : IfThenVariant(qrySession->FieldByName(QStringLiteral("waiting"))->AsBoolean(),
                            QStringLiteral("wait"), QStringLiteral("not wait"))
                  .toString());
    item->AddSubItem(
        WaitText(text(QStringLiteral("wait_event_type")), text(QStringLiteral("wait_event"))));
    item->AddSubItem(text(QStringLiteral("blocking")));
    for (const char* name : {"usesysid", "usename", "datid", "datname", "client_ip",
                             "application_name", "backend_start"})
      item->AddSubItem(text(QLatin1String(name)));
    item->AddSubItem(text(query));
    qrySession->Next();
  }
  lstSession->CustomSort();
}

QColor TfrmSession::RowColor(int Row) const {
  const TqoListItem* item = lstSession->Item(Row);
  return item && IsOwnSession(*item, OwnerForm()) ? QColor(Qt::blue) : QColor();
}

void TfrmSession::lstSessionSelectItem() {
  const TqoListItem* item = lstSession->Selected();
  actKill->setEnabled(item != nullptr);
  txtQuery->Lines().SetText(item ? item->SubItem(kQueryColumn) : QString());
}

void TfrmSession::actKillExecute() {
  const TqoListItem* item = lstSession->Selected();
  TfrmObject* owner = OwnerForm();
  if (!item || !owner) return;
  // The process id is the server's number; it goes back as a number, never as typed text.
  const int pid = item->Caption().trimmed().toInt();
  // The question says when the session is the program's own, and what its transaction holds;
  // another session's transaction is read on the window's own connection.
  TFDConnection* reader = nullptr;
  RunGuarded([&] { reader = FMonitor.For(owner); });
  if (!ConfirmSessionEnd(owner, pid, reader)) return;
  if (pid == owner->MYSID) {
    EndOwnSession(owner, pid);
    return;
  }
  // Another session is ended from the window's own connection, which is free while the
  // connection window's statement runs (a session that blocks it, say).
  TFDConnection* monitor = nullptr;
  bool requested = false;
  try {
    monitor = FMonitor.For(owner);
    TFDQuery query;
    query.SetConnection(monitor);
    query.UpdateOptions.ReadOnly = true;
    query.ExecSQL(QStringLiteral("SELECT pg_catalog.pg_terminate_backend(") + QString::number(pid) +
                  QStringLiteral(")"));
    requested = true;
  } catch (const Exception&) {
    ShowMessageBox(QStringLiteral("切断に失敗しました。"), MB_ICONERROR);
    // The connection's own id is read again only where it can be: a running statement holds it.
    if (!owner->dbsMain->Busy()) owner->MYSID = owner->GetMySID();
  }
  if (requested && WaitForSessionEnd(monitor, pid, kEndWaitMs) == TEndWait::StillThere)
    ShowMessageBox(QStringLiteral("切断を要求しましたが、セッションはまだ終了していません。"),
                   MB_ICONWARNING);
  Reload(actKill);
}

// The server ends the session that asks for its own end as it answers (or at the next
// statement): the connection is lost, and goes the one way a lost connection goes. Its window
// takes it out of the connection list, which closes this window too; the user is told here what
// happened and what it cost, once.
void TfrmSession::EndOwnSession(TfrmObject* Owner, int Pid) {
  TFDConnection* connection = Owner->dbsMain;
  try {
    Owner->ExecuteSQL(QStringLiteral("SELECT pg_catalog.pg_terminate_backend(") +
                      QString::number(Pid) + QStringLiteral(")"));
    WaitForSessionEnd(connection, Pid, kEndWaitMs);
  } catch (const Exception&) {
    if (!connection->Lost()) throw;
  }
  if (!connection->Lost()) {
    // Refused, or not ended yet: the session is still there and the list says so.
    ShowMessageBox(QStringLiteral("切断に失敗しました。"), MB_ICONERROR);
    Reload(actKill);
    return;
  }
  ShowMessageBox(
      QStringLiteral("このウィンドウの接続のセッション（プロセスID %1）を切断しました。").arg(Pid) +
          QStringLiteral("\n\n") + connection->LostMessage(),
      MB_ICONWARNING);
}

void TfrmSession::FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  if (Key == Qt::Key_Delete && Shift == Qt::NoModifier && focusWidget() == lstSession) {
    Key = 0;
    actKillExecute();
    return;
  }
  TqoForm::FormKeyDown(Key, Shift);
}
