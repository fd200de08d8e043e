#pragma once

#include "admin/adminlist.h"
#include "workspace/fobject.h"
#include "workspace/selectorwindow.h"

#include <QString>

class QAction;
class QComboBox;
class QMenu;
class QMenuBar;
class QToolBar;
class TFDQuery;
class TfrmObject;
class TqoListView;
class TqoMemo;

// The locks of one database: every lock held or awaited in the database of the chosen
// connection (pg_locks), those on transaction ids included, with its session, relation, the
// sessions an awaited lock waits for, the age of the session's transaction and the query it
// runs. The window belongs to the main window and chooses its connection itself; it reads on a
// connection of its own, so that it works while the connection window's statement runs. The
// list is read again only on request. Awaited locks are red, the other locks of the
// connection's own main connection blue.
class TfrmLock : public TqoSelectorForm {
  Q_OBJECT

 public:
  // The window for AOwner; when one with its caption is open already, that one comes to the
  // front and the call ends with a silent abort.
  static TqoForm* Create(TfrmObject* AOwner);

  explicit TfrmLock(QWidget* AOwner);

  // The lock statement for a server version; its parameter :db_name is the database.
  static QString LockSQL(int DBVer);

  void Reload(QObject* Sender) override;

  QAction* actRefresh = nullptr;
  QAction* actExit = nullptr;
  TqoListView* lstLock = nullptr;
  TqoMemo* txtQuery = nullptr;
  QMenuBar* mnuTool = nullptr;
  QMenu* mnuObject = nullptr;
  TFDQuery* qryLock = nullptr;

  // The colour the row is drawn in; an invalid colour for the list's own.
  QColor RowColor(int Row) const;

 private:
  void CreateComponents();
  void FillList();
  void lstLockSelectItem();

  TMonitorConnection FMonitor;
};
