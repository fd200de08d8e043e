#pragma once

// Pieces shared by the administration list windows: row colours of a list and fresh statistics.
// The connection selector on their tool bar and the size kept under GUI\<WINDOW> are those of
// every window that chooses its connection itself (selectorwindow.h).

#include "workspace/selectorwindow.h"

#include <QColor>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>

class QComboBox;
class QToolBar;
class QWidget;
class TFDConnection;
class TqoForm;
class TfrmObject;
class TqoListItem;

namespace admin {

// Draws the text of each row in the colour RowColor gives for it (an invalid colour: the
// list's own). A failure of RowColor leaves the row as it is: colouring never stops painting.
class TRowColorDelegate : public QStyledItemDelegate {
 public:
  TRowColorDelegate(std::function<QColor(int Row)> RowColor, QObject* parent)
      : QStyledItemDelegate(parent), rowColor_(std::move(RowColor)) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  std::function<QColor(int Row)> rowColor_;
};

// The connection a monitor window (sessions, locks) reads on: a connection of the window's own to
// the server and database of its owner's main connection, as the same user. One looks at the
// sessions and locks exactly while a statement of the connection window runs and holds its main
// connection; this one is free then, holds no transaction, and so always sees the server as it
// is now. It is opened when first asked for, and again for another owner, after a new log-on of
// the owner and after a loss.
class TMonitorConnection {
 public:
  explicit TMonitorConnection(QWidget* Window);
  TMonitorConnection(const TMonitorConnection&) = delete;
  TMonitorConnection& operator=(const TMonitorConnection&) = delete;

  // The connection for Owner, open; raises the layer's error when it cannot be opened.
  TFDConnection* For(TfrmObject* Owner);
  // The server process of the connection; 0 while it is not open.
  int BackendPID() const;

 private:
  TFDConnection* connection_;  // a child of the window
  QPointer<TfrmObject> owner_;
  QString params_;  // the owner's parameters it was opened with
};

}  // namespace admin
using admin::TMonitorConnection;
using admin::TRowColorDelegate;

// The server processes of every connection the program holds open now (its connection windows'
// main and background connections, the monitors' own), as text.
QSet<QString> ProgramSessions();

// Whether the row (its caption a process id) is the session of Owner's own main connection;
// false without an owner.
bool IsOwnSession(const TqoListItem& Row, const TfrmObject* Owner);

// Makes the next read of the server's statistics views on Connection (for a connection window,
// on its main connection) see them as they are now: the sessions of pg_stat_activity, the
// counters of pg_stat_database and of tables and indexes. The server keeps the statistics a
// transaction read first until that transaction ends, so on a connection held in a transaction
// (automatic commit off) every refresh would otherwise show the same old state.
void ReadFreshStatistics(TfrmObject* Connection);
void ReadFreshStatistics(TFDConnection* Connection);
