#pragma once

#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class TFDQuery;
class TfrmObject;
class TqoCheckBox;
class TqoListItem;
class TqoListView;
class TqoMemo;
class TqoNumEdit;
class TqoStrEdit;

// The statistics monitor of one connection: the cumulative statistics views of the server on
// five pages (the current database, table I/O, table access, index I/O, index access). On the
// database page the current values are saved as snapshot files ("DBSTAT" + database + time
// stamp + ".log" in the data folder's "stat" folder) and the newest snapshots stand as further
// columns beside the current values, as saved or as differences between neighbours. Any page
// goes to a workbook. The window belongs to the main window and chooses its connection itself.
class TfrmPerform : public TqoForm {
  Q_OBJECT

 public:
  // The window for AOwner; when one with its caption is open already, that one comes to the
  // front and the call ends with a silent abort.
  static TqoForm* Create(TfrmObject* AOwner);

  explicit TfrmPerform(QWidget* AOwner);

  // ---- Statements by server version ----
  // The column names of a view of pg_catalog, in catalog order (parameter-free).
  static QString ColumnNamesSQL(const QString& View);
  // The values of pg_stat_database for :datname.
  static QString DbStatSQL(int DBVer, bool IsEDB);
  // The value statements of the four object pages, and their search conditions (:kensaku).
  static QString TblAcStatSQL(int DBVer);
  static QString TableSearchSQL();
  static QString IndexSearchSQL(bool Access);

  // The 19 described statistics and their descriptions, at the same index.
  static void GetItemDescTable(QStringList& o_wValueName, QStringList& o_wHint);

  // The time stamp of a snapshot file name of the current database as yy/mm/dd HH:nn.
  QString FileNameToDate(const QString& S) const;
  // The snapshot files of the current database in the stat folder, oldest first.
  QStringList SnapshotFiles() const;
  // The stat folder of the data folder, ending in "/".
  static QString StatDir();

  void Reload(QObject* Sender) override;
  void DBChange(QObject* Sender) override;
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;

  // The selector's choice: its connection becomes the owner, then the active page is read.
  void cmbDBNameChange();
  // The database page as a snapshot file; AutoSave asks nothing and says nothing at the end.
  void SaveExecute(bool AutoSave);
  // The deletion dialog over the snapshot files; the checked ones are deleted.
  void actDeleteExecute();
  // The active page into a new workbook.
  void actExcelExecute();

  QAction* actRefresh = nullptr;
  QAction* actLog = nullptr;
  QMenu* popLog = nullptr;
  QAction* actSave = nullptr;
  QAction* actDelete = nullptr;
  QAction* actOutput = nullptr;
  QMenu* popOutput = nullptr;
  QAction* actExcel = nullptr;
  QAction* actExit = nullptr;
  QToolBar* tolCmd = nullptr;
  QWidget* pnlName = nullptr;
  QComboBox* cmbDBName = nullptr;
  QLabel* lblLogCount = nullptr;
  TqoNumEdit* txtLogCount = nullptr;
  TqoCheckBox* chkInc = nullptr;
  QTabWidget* pagStat = nullptr;
  QWidget* tabDbStat = nullptr;
  QWidget* tabTblIoSTAT = nullptr;
  QWidget* tabTblAcStat = nullptr;
  QWidget* tabIdxIoSTAT = nullptr;
  QWidget* tabIdxAcStat = nullptr;
  TqoListView* lstDbStat = nullptr;
  TqoListView* lstTblIoStat = nullptr;
  TqoListView* lstTblAcStat = nullptr;
  TqoListView* lstIdxIoStat = nullptr;
  TqoListView* lstIdxAcStat = nullptr;
  QSplitter* splHint = nullptr;
  TqoMemo* txtHint = nullptr;
  QWidget* pnlFind = nullptr;
  TqoStrEdit* txtFind = nullptr;
  QToolButton* btnFind = nullptr;
  TFDQuery* qryStat = nullptr;

  // The names of the described statistics and their descriptions, at the same index.
  QStringList ItemList;
  QStringList DescList;

 private:
  void CreateComponents();
  TqoListView* ActiveList() const;
  QString DatabaseName() const;
  QString GetItemDesc(const QString& Name) const;
  void ShowMark(TqoListItem* Item, const QString& Name);
  void pagStatChange();
  void lstDbStatSelectItem();

  void ShowDbStat();
  // One object page: the view's columns as list columns, one row per row of the view.
  void ShowObjectStat(TqoListView* View, const QString& ViewName, const QString& ValueSQL,
                      const QString& SearchSQL, int LeftColumns, const QString& Search);
  QStringList ColumnNames(const QString& View);
  void AddLogColumns(TqoListView* View, int First);
  void LoadLogValues(TqoListView* View, int First);
  void ShowIncrement(TqoListView* View, int First);
};
