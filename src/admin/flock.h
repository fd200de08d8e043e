#pragma once

#include "admin/adminlist.h"
#include "workspace/fobject.h"
#include "workspace/selectorwindow.h"

#include <QSet>
#include <QString>

#include <vector>

class QAction;
class QCheckBox;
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
// sessions an awaited lock waits for, how long it has waited (a held lock: the age of the
// session's transaction) and the query it runs. The window belongs to the main window and
// chooses its connection itself; it reads on a connection of its own, so that it opens and works
// while the connection window's statement runs (or waits for a lock: what one opens it for). The
// list is read again only on request. Awaited locks are red, the other locks of the
// connection's own main connection blue. The locks the program's own sessions hold on the system
// catalogs (what its catalog reads leave in a held transaction, a hundred and more) can be hidden,
// as they are at first: they bury the lock that matters, and they are shown again wherever a
// session waits for that catalog.
class TfrmLock : public TqoSelectorForm {
  Q_OBJECT

 public:
  // The window for AOwner; when one with its caption is open already, that one comes to the
  // front and the call ends with a silent abort.
  static TqoForm* Create(TfrmObject* AOwner);

  explicit TfrmLock(QWidget* AOwner);

  // The lock statement for a server version; its parameter :db_name is the database.
  static QString LockSQL(int DBVer);

  // One lock as the statement read it.
  struct TLockRow {
    QString Pid, LockType, UserName, Database, Relation, Mode, Blocking, Duration, Query;
    bool Granted = false;
    // The lock is on a relation made with the database cluster: a system catalog, its index or
    // its TOAST table (an object id below the first one a user's object can get).
    bool SystemRelation = false;
    QString RelationId;  // the relation's object id; empty for a lock on no relation
  };
  // The rows the list shows: all of Rows, or, with HideOwnCatalog, all but the held locks on
  // system relations of the sessions OwnPids, except on a relation for which some session waits.
  static std::vector<const TLockRow*> ShownRows(const std::vector<TLockRow>& Rows,
                                                const QSet<QString>& OwnPids, bool HideOwnCatalog);

  void Reload(QObject* Sender) override;

  QAction* actRefresh = nullptr;
  QAction* actExit = nullptr;
  // Hides the locks of the program's own sessions on the system catalogs; on at first.
  QCheckBox* chkHideOwnCatalog = nullptr;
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
  // Fills the list from the rows read last, as the check box says.
  void ShowRows();
  void lstLockSelectItem();

  TMonitorConnection FMonitor;
  std::vector<TLockRow> FRows;
  QSet<QString> FOwnPids;  // the program's sessions when the rows were read
};
