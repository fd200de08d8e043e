#include "admin/adminlist.h"

#include "controls/qocomctrls.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "workspace/fobject.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

void TRowColorDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  try {
    const QColor color = rowColor_(index.row());
    if (color.isValid()) option->palette.setColor(QPalette::Text, color);
  } catch (...) {
    // A row that cannot be coloured is drawn in the list's own colour.
  }
}

namespace admin {

TMonitorConnection::TMonitorConnection(QWidget* Window) : connection_(new TFDConnection(Window)) {
  connection_->setObjectName(QStringLiteral("dbsMonitor"));
  // A read that lasts holds the monitor window alone.
  connection_->WaitWindows = [Window] { return QList<QWidget*>{Window}; };
}

TFDConnection* TMonitorConnection::For(TfrmObject* Owner) {
  const QString params = Owner->dbsMain->Params.Text();
  if (owner_ != Owner || params_ != params || connection_->Lost() || !connection_->Connected()) {
    connection_->Close();
    connection_->Params = Owner->dbsMain->Params;
    // The server lists it under the program's name, as it does the main connection.
    connection_->Params.SetValues(QStringLiteral("ApplicationName"),
                                  QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    owner_ = Owner;
    params_ = params;
    connection_->Open();
  }
  return connection_;
}

int TMonitorConnection::BackendPID() const {
  return connection_->Connected() ? connection_->BackendPID() : 0;
}

}  // namespace admin

QSet<QString> ProgramSessions() {
  // Every connection of the program belongs to a window.
  QSet<QString> pids;
  for (QWidget* top : QApplication::topLevelWidgets())
    for (const TFDConnection* connection : top->findChildren<TFDConnection*>())
      if (connection->Connected()) pids.insert(QString::number(connection->BackendPID()));
  return pids;
}

bool IsOwnSession(const TqoListItem& Row, const TfrmObject* Owner) {
  return Owner && Row.Caption().trimmed().toInt() == Owner->MYSID;
}

void ReadFreshStatistics(TfrmObject* Connection) {
  ReadFreshStatistics(Connection->dbsMain);
}

void ReadFreshStatistics(TFDConnection* connection) {
  // Outside a transaction every statement reads afresh; a failed one would refuse this too.
  if (!connection->InTransaction() || connection->TransactionFailed()) return;
  TFDQuery query;
  query.SetConnection(connection);
  query.UpdateOptions.ReadOnly = true;
  query.ExecSQL(QStringLiteral("SELECT pg_catalog.pg_stat_clear_snapshot()"));
}
