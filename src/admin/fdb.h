#pragma once

#include "workspace/fobject.h"
#include "workspace/selectorwindow.h"

#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class TFDQuery;
class TfrmObject;
class TqoComboBox;
class TqoListView;
class TqoMemo;
class TqoStrEdit;
class TqoTreeView;

// The server information of one connection: the databases of the server with their details,
// the run-time parameters (pg_settings) with a search and a category filter, the file
// postgresql.auto.conf, and the version with the start and configuration times and the
// configuration files. From the parameter list a parameter is changed for the session
// (set_config) or, from 9.4, for the whole server (ALTER SYSTEM, then pg_reload_conf()). The
// window belongs to the main window and chooses its connection itself.
class TfrmDB : public TqoSelectorForm {
  Q_OBJECT

 public:
  // The window for AOwner; when one with its caption is open already, that one comes to the
  // front and the call ends with a silent abort.
  static TqoForm* Create(TfrmObject* AOwner);

  explicit TfrmDB(QWidget* AOwner);

  // ---- Statements by server version ----
  static QString DatabaseListSQL();
  // The details of the database named by :datname. Servers from 15 have no datlastsysoid.
  static QString DatabaseDetailSQL(int DBVer);
  static QString CategorySQL();
  // The parameters whose name, type, value, unit, context or category is LIKE :kensaku and
  // whose category is LIKE :category, both without regard to case.
  static QString ParameterSQL();
  static QString VersionSQL();
  // The categories of the filter from the catalog's categories: each one's part before the
  // first "/", trimmed, once, in the order given, after "(全て)".
  static QStringList CategoryItems(const QStringList& Categories);

  void Reload(QObject* Sender) override;

  // The parameter of the selected row for this session, after asking its new value.
  void actChangeParamExecute();
  // ALTER SYSTEM SET of the selected parameter, its reset to the default, the reset of all.
  void actAlterSystemExecute();
  void actAlterSystemResetExecute();
  void actAlterSystemResetAllExecute();
  // Ctrl+C on the parameter page: the selected row's number, name, type and value joined by
  // TAB go to the clipboard; false when there is nothing to copy.
  bool CopyParameterRow();

  QAction* actRefresh = nullptr;
  QAction* actExit = nullptr;
  QAction* actChangeParam = nullptr;
  QAction* actAlterSystem = nullptr;
  QAction* actAlterSystemReset = nullptr;
  QAction* actAlterSystemResetAll = nullptr;
  QTabWidget* pagDB = nullptr;
  QWidget* tabDB = nullptr;
  TqoTreeView* lstDbList = nullptr;
  TqoListView* lstDbInfo = nullptr;
  QWidget* tabParam = nullptr;
  QWidget* pnlFind = nullptr;
  QToolButton* btnFind = nullptr;
  TqoStrEdit* txtFind = nullptr;
  QLabel* lblCategory = nullptr;
  TqoComboBox* cmbCategory = nullptr;
  TqoListView* lstParameter = nullptr;
  QMenu* popParam = nullptr;
  QWidget* tabAutoConf = nullptr;
  TqoMemo* txtAutoConfData = nullptr;
  QWidget* tabVersion = nullptr;
  QListWidget* lstVersion = nullptr;
  TFDQuery* qryDbList = nullptr;
  TFDQuery* qryParameter = nullptr;
  TFDQuery* qryVersion = nullptr;

 protected:
  void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) override;

 private:
  void CreateComponents();
  void CreateParameterPage();
  void FillCategories();
  void FillDatabases();
  void lstDbListChange();
  void FillParameters();
  void FillVersion();
  void ReadAutoConf();
  void UpdateParamActions();
  // The setting of the selected parameter row: name, value and context; false without a row.
  bool SelectedParameter(QString& Name, QString& Value, QString& Context) const;
  // ALTER SYSTEM statement, then pg_reload_conf() and a new reading of the page.
  void RunAlterSystem(const QString& Statement);

  // The server allows ALTER SYSTEM: decided once, for the connection the window was made for.
  bool FAlterSystemShown = false;
};
