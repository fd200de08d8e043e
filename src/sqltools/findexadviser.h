#pragma once

// The index adviser: runs one statement under EXPLAIN ANALYZE inside a transaction that is rolled
// back, lists the indexes of the statement's tables (each marked as used or not used by that
// plan) and proposes B-tree indexes from the columns named in the WHERE and JOIN ... ON
// conditions, one group of proposals per OR branch. A proposal can be renamed, created through
// the DDL preview and execution windows, or tested: the statement's execution time before and
// after creating the index, with everything rolled back afterwards. An existing index can be
// opened in its editor or dropped.
//
// The window belongs to the main window and chooses its connection in its own selector; any
// number of adviser windows may be open.

#include "platform/db/fderrors.h"
#include "sqltools/statementrole.h"
#include "workspace/qoforms.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QToolBar;
class TFDParams;
class TFDQuery;
class THeaderControl;
class TfrmObject;
class TqoMemo;
class TqoNumEdit;
class TqoStringGrid;
class TqoTreeNode;
class TqoTreeView;

// ---- plan and statement texts ----

// The names of the indexes a plan (the rows of EXPLAIN in text form) reaches through an index
// scan, an index-only scan (each also backward) or a bitmap index scan, in plan order.
QStringList UsedIndexNames(const QStringList& PlanRows);

// The column lists proposed for one group of columns: one per start position, the columns from
// there on taken cyclically, at most Limit of them and never more than there are. Columns a, b,
// c and the limit 2 give (a, b), (b, c), (c, a).
QList<QStringList> ProposedColumns(const QStringList& Columns, int Limit);

// The execution time in the rows of an EXPLAIN ANALYZE: the last row that contains the label of
// the server version ("Execution time: " from 9.4 on, "Total runtime: " before; any case).
// Value is the text after the label up to and including its first blank, Unit the rest from
// that blank on. False when no row has the label.
bool FindRuntime(const QStringList& PlanRows, int DBVer, QString& Value, QString& Unit);

// The runtime difference as the test reports it: "-" and the difference when Before is larger,
// "+" and the difference when it is smaller, " ±0" when both are equal.
QString RuntimeDifference(double Before, double After);

// Where Word stands as a word in Text: line breaks, tabs and comment markers count as blanks and
// "*" as a word of its own; letters compare without case. 0 when absent.
int ContainsSqlWord(const QString& Word, const QString& Text);

class TfrmIndexAdviser : public TqoForm {
  Q_OBJECT

 public:
  // A new adviser window working for AOwner's connection; any number may be open.
  static TqoForm* Create(TfrmObject* AOwner);

  explicit TfrmIndexAdviser(QWidget* AOwner);
  ~TfrmIndexAdviser() override;

  // S without a final ";", then lower-cased unless it begins with a double quote, in which case
  // it is the quoted name (ExtractDQuote).
  static QString EraseStr(QString S);
  // The name inside the double quotes S begins with, doubled quotes reduced to one and whatever
  // follows the closing quote dropped; S unchanged when it does not begin with a double quote.
  static QString ExtractDQuote(const QString& S);

  // ---- components ----
  QToolBar* tolCmd = nullptr;
  QWidget* pnlOption = nullptr;  // the column limit and the connection selector
  QLabel* lblColCount = nullptr;
  TqoNumEdit* txtColCount = nullptr;  // the most columns a proposal has
  QLabel* lblDBName = nullptr;
  QComboBox* cmbDBName = nullptr;
  QSplitter* splMain = nullptr;  // editor, existing indexes, proposals
  QWidget* pnlSQL = nullptr;
  // Whose rights the analysis uses while the editor holds another role's recorded statement.
  QLabel* lblRole = nullptr;
  QSplitter* splParam = nullptr;
  TqoMemo* txtSQL = nullptr;
  TqoStringGrid* grdParam = nullptr;
  QWidget* pnlIndex = nullptr;
  THeaderControl* hedIndex = nullptr;
  TqoTreeView* lstIndex = nullptr;
  QMenu* popIndex = nullptr;
  QAction* mnuIndexOpen = nullptr;
  QAction* mnuIndexDelete = nullptr;
  QWidget* pnlNewIndex = nullptr;
  THeaderControl* hedNewIndex = nullptr;
  TqoTreeView* lstNewIndex = nullptr;
  QMenu* popNewIndex = nullptr;
  QPushButton* btnCreate = nullptr;
  QPushButton* btnTest = nullptr;
  TFDQuery* qrySQL = nullptr;   // the plan and the catalog reads of the analysis
  TFDQuery* qryTest = nullptr;  // the plans of the test

  QAction* actExec = nullptr;
  QAction* actPrev = nullptr;
  QAction* actNext = nullptr;
  QAction* actLog = nullptr;
  QAction* actExit = nullptr;
  QAction* actCreate = nullptr;
  QAction* actTest = nullptr;
  QAction* actNameChange = nullptr;

  // Position in the SQL history of the text in the editor; -1 at creation.
  int Log() const { return FLog; }

  // Puts a statement the server recorded for Role into the editor: while the editor holds it, its
  // analysis and its test run with the user's rights only after the user agreed, each time.
  void SetRecordedStatement(const QString& Text, const sqltools::TStatementRole& Role);

  // ---- commands ----
  // The analysis of the editor's text (its selection when text is selected). Sender is none
  // for callers outside the window.
  void actExecExecute(QObject* Sender);
  void actPrevExecute();
  void actNextExecute();
  void actLogExecute();
  // The selected proposal: created through the DDL windows, tested, renamed.
  void actCreateExecute();
  void actTestExecute();
  void actNameChangeExecute();
  // The selected existing index: opened in its editor, dropped.
  void mnuIndexOpenClick();
  void mnuIndexDeleteClick();
  // The connection chosen in cmbDBName becomes the window's owner connection.
  void cmbDBNameChange();
  void txtColCountChange();

  // ---- overrides ----
  void DBChange(QObject* Sender) override;
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;
  void WMCodeAssist(TMessageEvent& Message) override;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* Watched, QEvent* E) override;
  bool FormCloseQuery() override;

 private:
  // One condition word of the analysis.
  struct TCondition {
    QString FTableName;   // the qualifier before the column, normalised; empty when none
    int FIndexNo = 0;     // the OR branch, the first being 0
    QString FColumnName;  // normalised
    bool FFind = false;   // given to a table already
  };
  // A FROM or JOIN item split into its parts.
  struct TTableItem {
    QString ObjectName;  // as written
    QString Schema;      // normalised; the connection's default schema when none was written
    QString Table;       // normalised
    QString Alias;       // normalised
    bool Qualified = false;
    QString Text() const;  // the node text: [schema "."] table
  };

  void CreateActions();
  void CreateComponents();
  void CreateLayout();
  void CreateTrees();
  void UpdateActions();
  void SetEditorText(const QString& Text);
  void LoadHistoryEntry();
  QString StatementText() const;
  QStringList StatementLines() const;
  // "EXPLAIN ANALYZE " and the first statement of the text: a COMMIT or anything else after
  // it never reaches the server, so the transaction around the plan stays the adviser's own.
  fd::WrappedSql PlanStatement() const;
  TqoTreeNode* SelectedProposal() const;
  TqoTreeNode* SelectedIndex() const;
  bool ProposalActionsAllowed() const;

  // Analysis (findexadviser_analysis.cpp).
  // Shows the grid for the parameters; ends the operation silently while a value still has to
  // be typed, otherwise gives every parameter its value from the grid.
  void CheckBind(TFDParams& Params);
  // Runs the plan in a transaction that is rolled back; false when it failed (shown already).
  bool RunPlan(QStringList& UsedIndexes);
  TTableItem SplitTableItem(const QString& ObjectName, const QString& Alias) const;
  bool TableExists(const TTableItem& Item);
  void AddExistingIndexes(const TTableItem& Item, const QStringList& UsedIndexes);
  QList<TCondition> ConditionEntries(const QStringList& Tokens) const;
  void AddProposals(const TTableItem& Item, QList<TCondition>& Conditions, int Branches, int Limit);
  bool ColumnExists(const TTableItem& Item, const QString& Column);
  QString FreeIndexName(const TTableItem& Item);
  // The table's node: always a new one in lstIndex (one per FROM item), the one with its text
  // in lstNewIndex.
  TqoTreeNode* TableNode(TqoTreeView* Tree, const TTableItem& Item);
  void MarkCreated(TqoTreeNode* Proposal, const TTableItem& Item, const QString& Columns);

  // The proposal's commands (findexadviser_actions.cpp).
  QString TableReference(const TqoTreeNode* TableNode) const;
  QString ColumnReference(const TqoTreeNode* Proposal) const;
  QStringList PlanRows(bool IgnoreAbortedTransaction);
  void SaveTestReport(const TqoTreeNode* Proposal, const QStringList& Before,
                      const QStringList& After, const QString& Result, const QString& Unit);

  QStringList BindTypeList();

  int FLog = -1;
  QStringList L_tstrTypLst;
  bool FTypeListBuilt = false;
  bool FShown = false;
  // The plan statement the analysis or the test runs, whose errors show the user's own text.
  fd::WrappedSql FPlan;
  sqltools::TStatementRoleBinding* FRecorded = nullptr;
};
