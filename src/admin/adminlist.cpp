#include "admin/adminlist.h"

#include "controls/qocomctrls.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "workspace/fobject.h"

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

bool IsOwnSession(const TqoListItem& Row, const TfrmObject* Owner) {
  return Owner && Row.Caption().trimmed().toInt() == Owner->MYSID;
}

void ReadFreshStatistics(TfrmObject* Connection) {
  TFDConnection* connection = Connection->dbsMain;
  // Outside a transaction every statement reads afresh; a failed one would refuse this too.
  if (!connection->InTransaction() || connection->TransactionFailed()) return;
  TFDQuery query;
  query.SetConnection(connection);
  query.UpdateOptions.ReadOnly = true;
  query.ExecSQL(QStringLiteral("SELECT pg_catalog.pg_stat_clear_snapshot()"));
}
