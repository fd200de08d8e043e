#include "admin/flock.h"

#include "admin/adminlist.h"
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "services/qosub_caption.h"
#include "services/qosub_quote.h"
#include "workspace/connselector.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("ロック情報");
const QString kWaiting = QStringLiteral("待ち");
constexpr int kGrantedColumn = 5;  // sub items of the lock state and the query text
constexpr int kQueryColumn = 8;

}  // namespace

TqoForm* TfrmLock::Create(TfrmObject* AOwner) {
  return OpenSelectorWindow<TfrmLock>(AOwner, kTitle, 6);
}

TfrmLock::TfrmLock(QWidget* AOwner)
    : TqoSelectorForm(AOwner, kTitle, QStringLiteral("LOCK"), QStringLiteral("frmLock"), 41100),
      FMonitor(this) {
  CreateComponents();
  resize(900, 520);
  InitForm();
}

void TfrmLock::CreateComponents() {
  actRefresh = NewFormAction(this, "btnRollback", QStringLiteral("最新(&R)"), QString(), 16);
  actExit = NewFormAction(this, "btnExit", QStringLiteral("終了(&X)"), QString(), 42);
  connect(actRefresh, &QAction::triggered, this, Guarded([this](bool) { Reload(actRefresh); }));
  connect(actExit, &QAction::triggered, this, Guarded([this](bool) { Close(); }));

  CreateObjectMenu(QStringLiteral("ロック情報(&O)"), mnuTool, mnuObject);
  mnuObject->addAction(QStringLiteral("（機能無し）"))->setEnabled(false);

  CreateCommandBar({actRefresh, actExit}, QStringLiteral(" データベース"));

  lstLock = new TqoListView(this);
  lstLock->setObjectName(QStringLiteral("lstLock"));
  lstLock->AddColumn(QStringLiteral("ﾌﾟﾛｾｽID"), 70);
  lstLock->AddColumn(QStringLiteral("ﾛｯｸ種別"), 100);
  lstLock->AddColumn(QStringLiteral("ﾕｰｻﾞｰ名"), 90);
  lstLock->AddColumn(QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ名"), 120);
  lstLock->AddColumn(QStringLiteral("ﾃｰﾌﾞﾙ名"), 120);
  lstLock->AddColumn(QStringLiteral("ﾓｰﾄﾞ"), 160);
  lstLock->AddColumn(QStringLiteral("ﾛｯｸ保持"), 80);
  // The sessions an awaited lock waits for.
  lstLock->AddColumn(QStringLiteral("ﾌﾞﾛｯｸ元"), 90);
  lstLock->AddColumn(QStringLiteral("経過時間"), 110);
  lstLock->AddColumn(QStringLiteral("ｸｴﾘ"), 140);
  lstLock->SetReadOnly(true);
  lstLock->setItemDelegate(
      new TRowColorDelegate([this](int row) { return RowColor(row); }, lstLock));
  connect(lstLock->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          Guarded([this](auto&&...) { lstLockSelectItem(); }));

  txtQuery = new TqoMemo(this);
  txtQuery->setObjectName(QStringLiteral("txtQuery"));
  txtQuery->SetReadOnly(true);
  txtQuery->setFixedHeight(179);

  qryLock = new TFDQuery(this);
  qryLock->setObjectName(QStringLiteral("qryLock"));

  QVBoxLayout* layout = LayOutWindow(mnuTool);
  layout->addWidget(lstLock, 1);
  layout->addWidget(txtQuery);
}

QString TfrmLock::LockSQL(int DBVer) {
  const bool v92 = DBVer >= 90200;
  const QString pid = v92 ? QStringLiteral("pid") : QStringLiteral("procpid");
  const QString query = v92 ? QStringLiteral("query") : QStringLiteral("current_query");
  // The sessions an awaited lock waits for; the server tells them from 9.6 on.
  const QString blocking =
      DBVer >= 90600
          ? QStringLiteral(
                "  CASE WHEN NOT l.granted THEN "
                "pg_catalog.array_to_string(pg_catalog.pg_blocking_pids(l.pid), ', ') END "
                "AS blocking, ")
          : QStringLiteral("  NULL::pg_catalog.text AS blocking, ");
  // The age is measured against the clock, not against the start of this connection's own
  // transaction, which may have been open for a long time when automatic commit is off.
  // A lock on a transaction id (what a session waits on for another's row lock) or on a shared
  // catalog names no database of its own: it belongs to the database of its session.
  return QStringLiteral("SELECT ") + QStringLiteral("  l.pid, ") +
         QStringLiteral("  l.locktype, ") + QStringLiteral("  a.usename, ") +
         QStringLiteral("  COALESCE(d.datname, a.datname) AS datname, ") +
         QStringLiteral("  c.relname, ") + QStringLiteral("  l.mode, ") +
         QStringLiteral("  l.granted, ") + blocking +
         QStringLiteral(
             "  pg_catalog.to_char((pg_catalog.clock_timestamp() - "
             "xact_start)::interval(3),'HH24:MI:SS.MS') "
             "AS duration, ") +
         QStringLiteral("  a.") + query + QStringLiteral(" ") + QStringLiteral("FROM ") +
         QStringLiteral("  pg_catalog.pg_locks l ") +
         QStringLiteral("  LEFT OUTER JOIN pg_catalog.pg_database d") +
         QStringLiteral("  ON l.database = d.oid ") +
         QStringLiteral("  LEFT OUTER JOIN pg_catalog.pg_stat_activity a ") +
         QStringLiteral("  ON l.pid = a.") + pid + QStringLiteral(" ") +
         QStringLiteral("  LEFT OUTER JOIN pg_catalog.pg_class c ") +
         QStringLiteral("  ON l.relation = c.oid ") + QStringLiteral("WHERE ") +
         QStringLiteral("  COALESCE(d.datname, a.datname) = :db_name ") +
         QStringLiteral("ORDER BY ") + QStringLiteral("  l.pid ");
}

void TfrmLock::Reload(QObject* /*Sender*/) {
  ReadOwner([this](TfrmObject*) { FillList(); });
}

void TfrmLock::FillList() {
  TfrmObject* owner = OwnerForm();
  lstLock->BeginUpdate();
  lstLock->ClearItems();
  // A failing statement leaves the rows read so far; the query and the list are put in order.
  const auto tidy = qScopeGuard([this] {
    qryLock->Close();
    lstLock->EndUpdate();
    lstLockSelectItem();
  });
  qryLock->SetConnection(FMonitor.For(owner));
  const QString monitor = QString::number(FMonitor.BackendPID());
  qryLock->SQL.SetText(LockSQL(owner->DBVer));
  qryLock->ParamByName(QStringLiteral("db_name")).SetAsString(owner->DBName);
  qryLock->Open();
  const QString query =
      owner->DBVer >= 90200 ? QStringLiteral("query") : QStringLiteral("current_query");
  while (!qryLock->Eof()) {
    const auto text = [this](const QString& name) {
      return qryLock->FieldByName(name)->AsString();
    };
    // The locks of the window's own reading are none of the database's business.
    if (text(QStringLiteral("pid")) == monitor) {
      qryLock->Next();
      continue;
    }
    TqoListItem* item = lstLock->AddItem(text(QStringLiteral("pid")));
    for (const char* name : {"locktype", "usename", "datname", "relname", "mode"})
      item->AddSubItem(text(QLatin1String(name)));
    item->AddSubItem(IfThenVariant(qryLock->FieldByName(QStringLiteral("granted"))->AsBoolean(),
                                   QStringLiteral("保持"), kWaiting)
                         .toString());
    item->AddSubItem(text(QStringLiteral("blocking")));
    item->AddSubItem(text(QStringLiteral("duration")));
    item->AddSubItem(text(query));
    qryLock->Next();
  }
  lstLock->CustomSort();
}

QColor TfrmLock::RowColor(int Row) const {
  const TqoListItem* item = lstLock->Item(Row);
  if (!item) return QColor();
  if (item->SubItem(kGrantedColumn) == kWaiting) return QColor(Qt::red);
  return IsOwnSession(*item, OwnerForm()) ? QColor(Qt::blue) : QColor();
}

void TfrmLock::lstLockSelectItem() {
  const TqoListItem* item = lstLock->Selected();
  txtQuery->Lines().SetText(item ? item->SubItem(kQueryColumn) : QString());
}
