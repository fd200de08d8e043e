#pragma once

#include "workspace/fobject.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class TFDQuery;
class TfrmObject;
class TqoComboBox;
class TqoListView;
class TqoStrEdit;

// The table and column browser of one connection: a small stay-on-top window with the tables,
// views, materialized views and (EnterpriseDB) synonyms of a schema on the left and the columns
// of the chosen ones on the right, with their types, primary-key marks and comments. It copies
// names and writes SELECT, INSERT and UPDATE skeletons, formatted, to the clipboard. Each
// connection window has at most one (its FieldWindow), made on first use, hidden when closed and
// destroyed with the connection window.
class TfrmField : public QWidget {
  Q_OBJECT

 public:
  // Makes the connection's browser on first use, refreshes its schemas, selects TableSchema and
  // TableName (each when given and found) and shows it.
  static void ShowWindow(TfrmObject* AOwner, const QString& TableSchema, const QString& TableName);

  explicit TfrmField(TfrmObject* AOwner);
  ~TfrmField() override;

  // ---- Statements by server version ----
  // The objects of the chosen kinds in the schema bound to :SCHEMA.
  static QString TableListSQL(bool Tables, bool Views, bool MViews, bool Synonyms);
  // The columns of a relation: schema and name bound in that order.
  static QString ColumnSQL(int DBVer);
  // The primary-key columns of a table: schema and name bound in that order.
  static QString PrimaryKeySQL();
  // The table or view an EnterpriseDB synonym stands for: schema and synonym name.
  static QString SynonymSQL(int DBVer);

  // The list of tables for the shown schema and the chosen kinds (also the answer to
  // WM_RELOAD).
  void LoadTables();
  // The columns of the selected tables, in list order.
  void LoadColumns();
  // A kind button was clicked: the last kind chosen cannot be given up.
  void chkButtonClick(QToolButton* Sender);
  // The comment of the clicked column as the window's hint.
  void lstColumnClick();
  // The names of the focused list to the clipboard.
  void mnuCopyClick();
  void mnuCopySelectClick();
  void mnuCopyInsertClick();
  void mnuCopyUpdateClick();

  QToolBar* tolCmd = nullptr;
  QToolButton* btnCopy = nullptr;
  QAction* btnExit = nullptr;
  QToolButton* btnTable = nullptr;
  QToolButton* btnView = nullptr;
  QToolButton* btnMView = nullptr;
  QToolButton* btnSynonym = nullptr;
  TqoComboBox* cmbOwner = nullptr;
  QLabel* lblFind = nullptr;
  TqoStrEdit* txtFindTable = nullptr;
  TqoStrEdit* txtFindColumn = nullptr;
  QListWidget* lstTable = nullptr;
  QSplitter* splField = nullptr;
  TqoListView* lstColumn = nullptr;
  QMenu* popField = nullptr;
  QAction* mnuCopy = nullptr;
  QAction* mnuCopySelect = nullptr;
  QAction* mnuCopyInsert = nullptr;
  QAction* mnuCopyUpdate = nullptr;
  TFDQuery* qryTable = nullptr;
  TFDQuery* qryColumn = nullptr;
  TFDQuery* qryIndex = nullptr;
  TFDQuery* qrySynonym = nullptr;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // What a column row stands for: its table entry, its own name, and whether its caption
  // carries the entry's name (several tables were chosen).
  struct TColumnRef {
    QString Table;
    QString Column;
    bool Prefixed = false;
  };

  void CreateComponents();
  void LoadWindowPlace();
  void SaveWindowPlace() noexcept;
  void ShowFor(const QString& TableSchema, const QString& TableName);
  bool SelectTable(const QString& Name);
  void SelectSchema(const QString& Name);
  QList<QListWidgetItem*> SelectedTables() const;
  const TColumnRef* ColumnOf(int Row) const;
  // The schema text before a table name: empty for the connection's default schema.
  QString SchemaPrefix() const;
  // One alias per selected table, asked in list order; false when one question was cancelled.
  bool AskAliases(QHash<QString, QString>& Aliases) const;
  // The selected columns joined by ",", each with the alias of its table when it has one.
  QString ColumnList(const QHash<QString, QString>& Aliases) const;
  void CopyText(const QString& Text) const;

  QPointer<TfrmObject> FOwner;
  // Stable addresses: the column rows point at their entry.
  std::deque<TColumnRef> FColumns;
  bool FLoading = false;
};
