#pragma once

// The editor window of one table (object-type code 45): the table's comment and columns (primary
// key mark, name, type, length, NOT NULL, default, comment) in a grid with the constraint tree
// below it, the CREATE text, the rows, the storage parameters, the inheritance family, the
// row-level security policies, the privileges and the dependencies. A change becomes ALTER
// statements where the server can make it in place; otherwise the table is dropped and created
// again, its rows kept in a backup table and its indexes, triggers, foreign keys, rules,
// policies and privileges replayed. Without a window the editor writes the table's script (with
// its rows and indexes on request) and its Excel reports.
//
// The editor's units: ftable.cpp (construction, pages, windowless generators), ftable_define.cpp
// (catalog reads and the column grid), ftable_ddl.cpp (the DDL texts), ftable_compile.cpp (the
// road of a change and the re-creation), ftable_pages.cpp (constraint tree, policies, rows and
// indexes of the script), ftable_report.cpp (Excel reports), ftable_data.cpp (the data page).

#include "editors/tables/ftable_text.h"
#include "editors/tables/qotableform.h"

#include <QDateTime>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QIODevice;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;
class TExcelWorksheet;
class TFDQuery;
class THeaderControl;
class TfraCross;
class TfraGrant;
class TfraPartition;
class TfraStorage;
class TqoCheckBox;
class TqoDataPage;
class TqoListView;
class TqoStringGrid;
class TqoTreeNode;
class TqoTreeView;
namespace tables {
struct TObjReportData;
}
using tables::TObjReportData;

// Columns of the column grid.
enum TTableColumn {
  colPrimary = 0,  // "主キー": "1" when the column is part of the primary key
  colName,         // "項目名"
  colType,         // "型"
  colLength,       // "長さ"
  colNotNull,      // "必須": "1" when NOT NULL
  colDefault,      // "省略時値"; an identity or generated column holds its GENERATED clause
  colComment,      // "コメント"
  colColumnCount
};

// The catalog statements of the table editor beyond those of its facts (ftable_facts.h).
QString TableConstRefSQL();
QString TablePolicySQL();

// Name of the backup table of a re-creation: the table name's first 19 characters, "_" and the
// local time as month, day, hour, minute and second.
QString BackupTableName(const QString& Table, const QDateTime& Now);

class TfrmTable : public TqoTableForm {
  Q_OBJECT

 public:
  // An index, constraint or trigger of Schema.Table was made, changed or dropped in another
  // window on Owner's connection: every editor of that table lists them again (and writes its
  // texts from what the catalogs hold now).
  static void PartsChanged(TfrmObject* Owner, const QString& Schema, const QString& Table);

  static const TEditorValues Values;

  // Opens the editor of Schema.ObjectName on AOwner's connection (a new table when ObjectName is
  // empty); DefTopRecord above 0 presets the row limit of the data page. A window of the same
  // caption comes to the front instead (silent abort).
  static TfrmTable* Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                           TOpenMode OpenMode, int DefTopRecord);
  // Appends the table's script to Stream without a window and ends with a silent abort. With
  // NewSchema and NewObjectName both given the script creates a copy of that name; Index then
  // keeps the names of the copied constraints. The script options add the rows and the indexes.
  static void GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                        QIODevice& Stream, const QString& NewSchema, const QString& NewObjectName,
                        bool Index);
  // The report RepName of the table as a workbook in the folder Path / into Sheet; both end with
  // a silent abort.
  static void GetExcelFile(TfrmObject* AOwner, const QString& RepName, const QString& Schema,
                           const QString& ObjectName, const QString& Path);
  static void GetExcelSheet(TfrmObject* AOwner, const QString& RepName, const QString& Schema,
                            const QString& ObjectName, const QVariant& Sheet);

  // ---- Components ----
  QAction* actDataGenerate = nullptr;  // "生成(&W)"
  QAction* actColUp = nullptr;         // "上へ移動"
  QAction* actColDown = nullptr;       // "下へ移動"
  QWidget* tabDefine = nullptr;
  QWidget* tabStorage = nullptr;
  QWidget* tabPartition = nullptr;
  QWidget* tabPolicy = nullptr;
  QWidget* tabGrant = nullptr;
  QWidget* tabCross = nullptr;
  QWidget* pnlComment = nullptr;
  QLabel* lblComment = nullptr;
  TqoStrEdit* txtComment = nullptr;
  QSplitter* splConst = nullptr;
  QWidget* tolColumn = nullptr;
  QToolButton* btnColInsert = nullptr;  // "列の追加"
  QToolButton* btnColDelete = nullptr;  // "列の削除"
  QToolButton* btnColUp = nullptr;
  QToolButton* btnColDown = nullptr;
  TqoStringGrid* grdColumn = nullptr;
  QWidget* pnlConst = nullptr;
  THeaderControl* hedConst = nullptr;
  TqoTreeView* lstConst = nullptr;
  QToolButton* btnConstOpen = nullptr;
  QToolButton* btnConstDelete = nullptr;
  QMenu* popConst = nullptr;
  QAction* mnuConstOpen = nullptr;    // "開く(&O)"
  QAction* mnuConstDelete = nullptr;  // "削除(&D)"
  QAction* mnuConstNew = nullptr;     // "新規作成(&N)"
  TfraStorage* fraStorage = nullptr;
  TfraPartition* fraPartition = nullptr;
  TfraGrant* fraGrant = nullptr;
  TfraCross* fraCross = nullptr;
  TqoDataPage* fraDataPage = nullptr;
  TqoCheckBox* chkPolicy = nullptr;  // "行ポリシーを有効にする"
  TqoListView* lstPolicy = nullptr;
  QWidget* pnlPolicyDetails = nullptr;
  TqoListView* lstRole = nullptr;
  TqoMemo* txtSecurity = nullptr;
  TqoMemo* txtWithCheck = nullptr;
  QPushButton* btnPolicyForm = nullptr;  // "作成画面": never shown
  // Reads the table's facts (the statements of ftable_facts.h, for a set of one table).
  TFDQuery* qryTable = nullptr;
  TFDQuery* qryConstRef = nullptr;
  TFDQuery* qryPolicy = nullptr;
  TFDQuery* qryWork = nullptr;  // the look-ups of one step

  // ---- Fields ----
  QStringList FPrimary;   // the primary key's columns, refilled by ShowConstTree
  QStringList FDataType;  // the pick list of the type column, filled at its first drop-down
  QString CopySchema;     // the script is written for a copy of this schema and name
  QString CopyTable;
  bool CopyIndex = false;  // the copy keeps the constraint names

  // The relation kind the loader read ('r', 'p', 'f', 't').
  QString FRelKind;
  // What the catalogs say of the table beyond the grid and the tree, as the loader read it.
  TTableFacts FFacts;
  // The attribute number of each column of the grid, by load position (index 0: position 1).
  QList<int> FAttNums;

  // ---- Operations ----
  void ChangedIsNew() override;
  void Compile(QObject* Sender) override;
  void ShowDefine() override;
  void UpdateActions() override;

  void InitQueries();
  // Reads the table's facts from the catalogs into FFacts; a table that is gone shows
  // "定義情報を読み込めませんでした。" (in a shown editor) and ends with a silent abort.
  void ReadFacts();
  // The column grid's row of a load position: 0 for a row the user added.
  int LoadPosition(int Row) const;
  void SetLoadPosition(int Row, int Position);
  // Rows 1 to RowCount-2 hold columns; the last row is always the empty one for a new column.
  int LastDataRow() const;
  bool IsTemporary() const;
  bool IsPartitioned() const { return FFacts.IsPartitioned(); }
  bool IsPartition() const { return FFacts.IsPartition(); }
  // The first-level entries of the constraint tree of one kind ("CONSTRAINT", "INDEX",
  // "TRIGGER").
  QList<TqoTreeNode*> TreeEntries(int Image) const;
  QString PrimaryKeyName() const;
  // A cell of a grid row as it was loaded, wherever the row stands now (empty for a row the user
  // added), and whether the row's cell differs from it.
  QString LoadedCell(int Col, int Row) const;
  bool ColumnChanged(int Col, int Row) const;
  // The catalog facts of the column of a grid row; none for a row the user added.
  const TTableColumnFacts* ColumnFacts(int Row) const;
  // The names of the table and of what belongs to it as SQL text: a name is always taken as
  // itself, also one that looks like a quoted identifier.
  QString Quote(const QString& Name) const;
  // The storage clauses of the CREATE text are written (the display and script options, or a
  // re-creation, which keeps what the table has).
  bool StorageClauses() const;
  // The storage parameters of the CREATE text: the table's, with the autovacuum options of the
  // storage page when the user changed them there.
  QStringList TableOptions() const;
  // The tablespace of the CREATE text: the table's own (none for the database's default), or
  // the one the user chose.
  QString TableTablespace() const;

  // DDL (ftable_ddl.cpp).
  // The table's facts as the controls show them now: the catalog's, with the user's edits.
  TTableFacts EditedFacts() const;
  // How this window writes its text: a shown editor's or a script's rules and options.
  TTableTextOptions TextOptions() const;
  void GetSourceCreate(QStringList& Lines);
  void GetSourceAlter(QStringList& Lines);
  void GetSourceDrop(QStringList& Lines, bool Cascade) const;
  bool IsRecreate() const;
  // The table has check constraints (as read).
  bool HasChecks() const;

  // Pages (ftable_pages.cpp).
  // Reads the table's facts again and fills the constraint tree from them.
  void ShowConstTree();
  void FillConstTree();
  // The column grid's and the constraint tree's columns as wide as their texts need.
  void FitColumnWidths();
  void FitCommentColumn();
  void ShowPolicy();
  void lstPolicySelectItem();
  void popConstPopup();
  void mnuConstOpenClick();
  void mnuConstDeleteClick();
  void mnuConstNewClick();

  // The column grid (ftable_define.cpp).
  void grdColumnSelectCell(int ACol, int ARow, bool& CanSelect);
  void grdColumnSetEditText(int ACol, int ARow, const QString& Value);
  void grdColumnGetPickListitems(int ACol, int ARow, QStringList& Items);
  void grdColumnEditButtonClick();
  void btnColInsertClick();
  void btnColDeleteClick();
  void actColUpExecute();
  void actColDownExecute();
  // The validation of the definition page before a compile.
  void CheckColumns();

  // Test data (ftable_compile.cpp).
  void actDataGenerateExecute();

  // Reports (ftable_report.cpp).
  void SetReportList();
  void ReportClick(QAction* Sender);
  void WriteExcelFile(const QString& RepName, const QString& FileName);
  void WriteExcelSheet(const QString& RepName, TExcelWorksheet& Sheet);

 protected:
  void actDeleteExecute() override;
  void actPrintExecute() override;
  void actSaveExecute() override;
  void pagObjectChange() override;
  void ReadWindowValues() override;
  void WriteWindowValues() override;
  void FormShow() override;
  bool FormCloseQuery() override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  explicit TfrmTable(TfrmObject* AOwner);
  // Builds a windowless editor for scripts and reports (steps of the windowless generator).
  static std::unique_ptr<TfrmTable> CreateHidden(TfrmObject* AOwner, const QString& Schema,
                                                 const QString& ObjectName);
  void CreateDefinePage();
  void CreatePolicyPage();
  void CreateFramePages();
  void SetEditStyles();

  // Loading from the facts (ftable_define.cpp).
  void ShowTable();
  void ShowColumns();

  // The re-creation (ftable_compile.cpp).
  struct TRecreation;
  void QuoteDefaults();
  void PrepareRecreation(TRecreation& R, QStringList& Lines);
  void CompleteRecreation(TRecreation& R, QStringList& Lines);
  QStringList CopiedRowsCheckedNow() const;
  // The privileges of the table and its columns as they are, for the table made anew.
  QStringList PrivilegeScript(const TTableFacts& Facts);
  // The triggers that are not simply enabled, set back to their state after their scripts.
  QStringList TriggerStateScript();

  // The data page (ftable_data.cpp).
  void CreateDataPage();
  void SetupDataPage(int DefTopRecord);
  void CloseConditionEditor();
  void RebuildDataConditions();
  void ShowData();
  void ClearColumnChoice();
  void CloseDataPage();

  // The report's values (ftable_report.cpp).
  TObjReportData ReportData();

  QList<QAction*> FReportItems;
  // The window closes after its change (a new temporary table): nothing is loaded any more.
  bool FClosing = false;
  // The CREATE text being built is that of a re-creation.
  bool FRecreating = false;
  int FConstHeight = -1;
};
