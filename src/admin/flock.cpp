#include "admin/flock.h"

#include "admin/adminlist.h"
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "services/qosub_caption.h"
#include "workspace/connselector.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QCheckBox>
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
const QString kHideCaption = QStringLiteral("自プログラムのカタログロックを隠す");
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

  QWidget* panel = CreateCommandBar({actRefresh, actExit}, QStringLiteral(" データベース"));
  chkHideOwnCatalog = new QCheckBox(kHideCaption, tolCmd);
  chkHideOwnCatalog->setObjectName(QStringLiteral("chkHideOwnCatalog"));
  chkHideOwnCatalog->setChecked(true);
  chkHideOwnCatalog->setToolTip(
      QStringLiteral("このプログラムの接続が保持しているシステムカタログのロックを表示しません。"
                     "そのカタログを待っているセッションがあるときは表示します。"));
  // Beside the commands, before the connection panel that takes the rest of the bar.
  for (QAction* action : tolCmd->actions())
    if (tolCmd->widgetForAction(action) == panel) {
      tolCmd->insertWidget(action, chkHideOwnCatalog);
      break;
    }
  // The rows read last are shown again: the box changes what is shown, not what was read.
  connect(chkHideOwnCatalog, &QCheckBox::toggled, this, Guarded([this](bool) { ShowRows(); }));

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
  // A held lock counts from the start of its session's transaction, an awaited one from the
  // start of its wait: the lock's own wait start from 14 on (read from pg_locks, which every role
  // may see whole), else the start of the statement that waits. The age is measured against the
  // clock, not against the start of this connection's own transaction.
  const QString waitStart = DBVer >= 140000 ? QStringLiteral("COALESCE(l.waitstart, a.query_start)")
                                            : QStringLiteral("a.query_start");
  // A lock on a transaction id (what a session waits on for another's row) or on a shared
  // catalog names no database of its own: it belongs to the database of its session.
  return QStringLiteral("SELECT ") + QStringLiteral("  l.pid, ") +
         QStringLiteral("  l.locktype, ") + QStringLiteral("  a.usename, ") +
         QStringLiteral("  COALESCE(d.datname, a.datname) AS datname, ") +
         QStringLiteral("  c.relname, ") + QStringLiteral("  l.relation, ") +
         QStringLiteral("  l.relation < 16384::pg_catalog.oid AS system_relation, ") +
         QStringLiteral("  l.mode, ") + QStringLiteral("  l.granted, ") + blocking +
         QStringLiteral(
             "  pg_catalog.to_char((pg_catalog.clock_timestamp() - CASE WHEN "
             "l.granted THEN a.xact_start ELSE ") +
         waitStart + QStringLiteral(" END)::interval(3),'HH24:MI:SS.MS') AS duration, ") +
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

std::vector<const TfrmLock::TLockRow*> TfrmLock::ShownRows(const std::vector<TLockRow>& Rows,
                                                           const QSet<QString>& OwnPids,
                                                           bool HideOwnCatalog) {
  // A catalog some session waits for: whoever holds it matters, the program included.
  QSet<QString> awaited;
  for (const TLockRow& row : Rows)
    if (!row.Granted && !row.RelationId.isEmpty()) awaited.insert(row.RelationId);
  std::vector<const TLockRow*> shown;
  shown.reserve(Rows.size());
  for (const TLockRow& row : Rows) {
    const bool hidden = HideOwnCatalog && row.Granted && row.SystemRelation &&
                        OwnPids.contains(row.Pid) && !awaited.contains(row.RelationId);
    if (!hidden) shown.push_back(&row);
  }
  return shown;
}

void TfrmLock::Reload(QObject* /*Sender*/) {
  ReadOwner([this](TfrmObject*) { FillList(); });
}

void TfrmLock::FillList() {
  TfrmObject* owner = OwnerForm();
  FRows.clear();
  // A failing statement leaves the rows read so far; the query and the list are put in order.
  const auto tidy = qScopeGuard([this] {
    qryLock->Close();
    ShowRows();
  });
  qryLock->SetConnection(FMonitor.For(owner));
  const QString monitor = QString::number(FMonitor.BackendPID());
  FOwnPids = ProgramSessions();
  qryLock->SQL.SetText(LockSQL(owner->DBVer));
  qryLock->ParamByName(QStringLiteral("db_name")).SetAsString(owner->DBName);
  qryLock->Open();
  const QString query =
      owner->DBVer >= 90200 ? QStringLiteral("query") : QStringLiteral("current_query");
  while (!qryLock->Eof()) {
    const auto text = [this](const QString& name) {
      return qryLock->FieldByName(name)->AsString();
    };
    const auto flag = [this](const QString& name) {
      return qryLock->FieldByName(name)->AsBoolean();
    };
    // The locks of the window's own reading are none of the database's business.
    if (text(QStringLiteral("pid")) != monitor) {
      TLockRow row;
      row.Pid = text(QStringLiteral("pid"));
      row.LockType = text(QStringLiteral("locktype"));
      row.UserName = text(QStringLiteral("usename"));
      row.Database = text(QStringLiteral("datname"));
      row.Relation = text(QStringLiteral("relname"));
      row.RelationId = text(QStringLiteral("relation"));
      row.SystemRelation = flag(QStringLiteral("system_relation"));
      row.Mode = text(QStringLiteral("mode"));
      row.Granted = flag(QStringLiteral("granted"));
      row.Blocking = text(QStringLiteral("blocking"));
      row.Duration = text(QStringLiteral("duration"));
      row.Query = text(query);
      FRows.push_back(std::move(row));
    }
    qryLock->Next();
  }
}

void TfrmLock::ShowRows() {
  const bool hide = chkHideOwnCatalog->isChecked();
  const std::vector<const TLockRow*> shown = ShownRows(FRows, FOwnPids, hide);
  lstLock->BeginUpdate();
  lstLock->ClearItems();
  for (const TLockRow* row : shown) {
    TqoListItem* item = lstLock->AddItem(row->Pid);
    for (const QString& value : {row->LockType, row->UserName, row->Database, row->Relation,
                                 row->Mode, row->Granted ? QStringLiteral("保持") : kWaiting,
                                 row->Blocking, row->Duration, row->Query})
      item->AddSubItem(value);
  }
  lstLock->CustomSort();
  lstLock->EndUpdate();
  lstLockSelectItem();
  // How many the box hides, so that a short list is never taken for the whole.
  const qsizetype hidden = qsizetype(FRows.size()) - qsizetype(shown.size());
  chkHideOwnCatalog->setText(hidden > 0 ? kHideCaption + QStringLiteral("（%1 件）").arg(hidden)
                                        : kHideCaption);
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
