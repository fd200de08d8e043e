#pragma once

// The inheritance page of the table editor: the table-inheritance family of the edited table as
// pg_inherits records it (every ancestor up to the topmost table and every descendant, with its
// oid, primary-key mark, numbers of constraints, indexes and triggers, its tablespace, and for
// declarative partitioning the partition key of a partitioned table and the bound of each
// partition, sub-partitions included), and
// the constraints, indexes and triggers of the table selected in that tree. From both trees the
// user opens, creates and deletes those objects and creates a child table of a family member.
//
// The host editor calls prcShowData whenever it loads while the page is shown; nothing else
// drives the frame. Its queries run on the main connection of the host's connection window, and
// the editors it opens belong to that connection window.

#include "services/qosub_objinfo.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QSplitter;
class TFDQuery;
class THeaderControl;
class TfrmObject;
class TqoForm;
class TqoTreeNode;
class TqoTreeView;

// The catalog statements of the frame, each assembled from pieces that begin with a blank.
QString PartitionTableOidSQL();
QString PartitionParentSQL();
QString PartitionChildrenSQL();
QString PartitionDetailSQL(int ServerVersion);
QString PartitionConstraintSQL();
QString PartitionIndexSQL();
QString PartitionIndexColumnsSQL();
QString PartitionTriggerSQL();
QString PartitionSchemaSQL();

// Schema and name of a node text or of the selected-table label: quoted schema "." quoted name,
// split at the dot between the parts, each part without its enclosing double quotes.
void SplitQualifiedText(const QString& Text, QString& Schema, QString& Name);

class TfraPartition : public QWidget {
  Q_OBJECT

 public:
  // AOwner is the host editor.
  explicit TfraPartition(QWidget* AOwner);

  // ---- Components ----
  THeaderControl* hedTables = nullptr;
  TqoTreeView* lstTables = nullptr;  // the family tree
  QSplitter* splConst = nullptr;
  QWidget* pnlConst = nullptr;
  QLabel* lblSelTitle = nullptr;  // "選択中のテーブル："
  QLabel* lblSelTable = nullptr;  // quoted schema "." quoted name of the selected table
  THeaderControl* hedConst = nullptr;
  TqoTreeView* lstConst = nullptr;  // group nodes CONSTRAINT, INDEX, TRIGGER and their objects
  QMenu* popTables = nullptr;
  QAction* actOpenTable = nullptr;    // "開く"
  QAction* actNewTable = nullptr;     // "新規作成": a child table of the selected table
  QAction* actDeleteTable = nullptr;  // "削除"
  QMenu* popConst = nullptr;
  QAction* actOpenConst = nullptr;
  QAction* actNewConst = nullptr;
  QAction* actDeleteConst = nullptr;
  TFDQuery* qryTableOid = nullptr;
  TFDQuery* qryParent = nullptr;
  TFDQuery* qryChildren = nullptr;
  TFDQuery* qryDetail = nullptr;
  TFDQuery* qryConst = nullptr;
  TFDQuery* qryIndex = nullptr;
  TFDQuery* qryIndexCols = nullptr;
  TFDQuery* qryTrigger = nullptr;
  TFDQuery* qryExec = nullptr;  // the child-table statement and the argument list of a function

  // The editor's table, as last passed to prcShowData.
  QString L_sCurrentSchema;
  QString L_sCurrentTable;

  // Rebuilds both trees for the editor's table Schema.Table (wait cursor).
  void prcShowData(const QString& i_sSchema, const QString& i_sTable);
  void prcInitFrom(const QString& Schema, const QString& ObjectName);
  // The family tree; a table that is not an ordinary table ends in a silent abort with the tree
  // left empty.
  void prcShowTables(const QString& i_sSchema, const QString& i_sTable);
  // The constraints, indexes and triggers of one table, and the selected-table label.
  void prcShowConst(const QString& i_sSchema, const QString& i_sTable);
  // What a node of the object tree names: kind (its picture), the selected table, its text and
  // its oid (-1 when none). Without a node: kind -1, empty texts, oid -1.
  void prcSelectedObject(TqoTreeNode* i_wItem, int& o_nObjType, QString& o_sSchema,
                         QString& o_sTable, QString& o_sObjname, qint64& o_nOid) const;
  void prcOpenObject(int i_ObjType, const QString& i_sSchema, const QString& i_sTableName,
                     const QString& i_sObjname, qint64 i_nOid);
  void prcNewObject(int i_ObjType, const QString& i_sSchema, const QString& i_sTableName,
                    const QString& i_sObjname, qint64 i_nOid);
  void prcDeleteObject(int i_ObjType, const QString& i_sSchema, const QString& i_sTableName,
                       const QString& i_sObjname, qint64 i_nOid);
  // The argument types that identify a function, for DROP FUNCTION.
  QString fncGetFncArgument(qint64 p_intOID);
  // The names of the key columns of an index, in column order: the key text holds one attribute
  // number per line; expression keys (0) give nothing.
  void prcGetIndexCols(qint64 i_nTableOid, const QString& i_sIndKeys, QStringList& o_wColList);

  // ---- Handlers ----
  void actOpenTableExecute();
  void actNewTableExecute();
  void actDeleteTableExecute();
  void actOpenConstExecute();
  void actNewConstExecute();
  void actDeleteConstExecute();
  void lstTablesChange();
  void lstConstChange();
  // The dialog of the child table; the frame fills and runs it. Exposed for the window tests.
  QDialog* CreateChildDialog(const QString& Schema, const QString& Table);

 private:
  TqoForm* Host() const;
  TfrmObject* Connection() const;
  TFDQuery* Bound(TFDQuery* Query) const;
  qint64 TopAncestor(qint64 Oid);
  void AddFamily(TqoTreeNode* Node);
  QList<qint64> Parents(qint64 Oid);
  void ReadDetails(TqoTreeNode* Node, qint64 Oid);
  bool IsOwnTable(const QString& Schema, const QString& Table) const;
  void UpdateActions();
  void Paint();
  // Runs an editor constructor; whatever it raises (an editor already open included) is dropped.
  static void OpenQuietly(const std::function<void()>& Open);

  QPointer<QWidget> FOwner;
  // The schema of the trigger function last named by prcSelectedObject (empty for other nodes).
  mutable QString FunctionSchema;
  QString FunctionSchemaOr(const QString& Schema) const;
};
