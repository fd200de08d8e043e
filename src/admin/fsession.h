#pragma once

#include "admin/adminlist.h"
#include "workspace/fobject.h"
#include "workspace/selectorwindow.h"

#include <QString>

class QAction;
class QComboBox;
class QMenu;
class QMenuBar;
class QSplitter;
class QToolBar;
class TFDConnection;
class TFDQuery;
class TfrmObject;
class TqoListView;
class TqoMemo;

// The sessions of one database: the server processes connected to the database of the chosen
// connection (pg_stat_activity), with what each one waits for and on whom, and the query it runs,
// and the command that ends one of them. The window belongs to the main window and chooses its
// connection itself; it reads and ends sessions on a connection of its own, so that it works while
// the connection window's statement runs. The list is read again only on request. The session of
// the connection's own main connection is blue.
class TfrmSession : public TqoSelectorForm {
  Q_OBJECT

 public:
  // The window for AOwner; when one with its caption is open already, that one comes to the
  // front and the call ends with a silent abort.
  static TqoForm* Create(TfrmObject* AOwner);

  explicit TfrmSession(QWidget* AOwner);

  // The session statement for a server version; its parameter :datname is the database.
  static QString SessionSQL(int DBVer);
  // What a session waits for as the list shows it: "Lock: transactionid"; empty when it waits
  // for nothing.
  static QString WaitText(const QString& Type, const QString& Event);

  void Reload(QObject* Sender) override;

  // Ends the session of the selected row after the question, waits until its process has left
  // the server's list, then reads the list again.
  void actKillExecute();

  // Waits until the process Pid is no longer among the sessions Connection's server lists, for at
  // most TimeoutMs; Esc stops the wait.
  enum class TEndWait { Gone, StillThere, Stopped };
  static TEndWait WaitForSessionEnd(TFDConnection* Connection, int Pid, int TimeoutMs);

  QAction* actKill = nullptr;
  QAction* actRefresh = nullptr;
  QAction* actExit = nullptr;
  TqoListView* lstSession = nullptr;
  QMenu* popSession = nullptr;
  QSplitter* Splitter1 = nullptr;
  TqoMemo* txtQuery = nullptr;
  QMenuBar* mnuTool = nullptr;
  QMenu* mnuObject = nullptr;
  TFDQuery* qrySession = nullptr;

  // The colour the row is drawn in; an invalid colour for the list's own.
  QColor RowColor(int Row) const;

 protected:
  void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) override;

 private:
  void CreateComponents();
  void FillList();
  // Ends the session of the window's own connection: a lost connection, told as such.
  void EndOwnSession(TfrmObject* Owner, int Pid);
  void lstSessionSelectItem();

  TMonitorConnection FMonitor;
};
