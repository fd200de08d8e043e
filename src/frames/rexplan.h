#pragma once

// The explain-plan frame: the plan of one statement as a tree of operations with their cost,
// estimated rows and width, copied to the clipboard or written to a workbook on request. The view
// editor and the SQL window embed it.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QToolBar;
class QToolButton;
class TFDQuery;
class THeaderControl;
class TqoTreeView;

// One line of a plan: level 0 is the statement, 1 the top plan node and the lines beside it,
// 2 and more the nodes below it.
struct TTreDtlInf {
  int intLv = 0;
  QString strOperation;
  QString strCost;
  QString strRows;
  QString strWidth;
};
using TTreInf = QList<TTreDtlInf>;

// The statement's root line: its first word as typed ("CREATE" in any case becomes "CREATE TABLE
// AS") and " STATEMENT".
QString PlanRootText(const QString& Statement);

// The lines of a plan from the rows of EXPLAIN (FORMAT TEXT): the root line, then one line per
// plan node and per planning-time row; the other rows (conditions, keys, sub-plan headings)
// join the line above them after a blank.
QStringList CollectPlanLines(const QString& Statement, const QStringList& Rows);

// Each line split into operation, cost, rows and width, with its level in the tree.
TTreInf SplitPlanLines(const QStringList& Lines);

class TfraExplan : public QWidget {
  Q_OBJECT

 public:
  // AOwner is the window that embeds the frame; the frame's queries run on its connection.
  explicit TfraExplan(QWidget* AOwner);

  QToolBar* tolLeft = nullptr;
  QToolButton* btnPlan = nullptr;
  QWidget* pnlBody = nullptr;
  QWidget* pnlPlan = nullptr;
  THeaderControl* hedPlan = nullptr;
  TqoTreeView* lstPlan = nullptr;
  QToolButton* btnCopy = nullptr;
  QToolButton* btnExcel = nullptr;
  // qryData holds the statement; qryPlan runs EXPLAIN. The SQL window binds both to the
  // connection it selects and may give qryPlan parameter values, which the plan keeps.
  TFDQuery* qryData = nullptr;
  TFDQuery* qryPlan = nullptr;

  // The statement whose plan is shown. Setting it closes qryData and puts the text there, with
  // parameter creation off for a text that starts with "CREATE".
  QString SQL() const { return FSQL; }
  void SetSQL(const QString& Value);

  // Shows the plan while the plan button is down.
  void ShowData();
  // Runs EXPLAIN for the statement and rebuilds the tree. A statement the server cannot explain
  // raises its error; the tree is then left empty or partly built.
  void ShowPlan();

  // The plan button: the plan and the copy command are there while it is down.
  void btnPlanClick();
  // The plan as text on the clipboard, one line per node, columns separated by the paste
  // option's delimiter.
  void btnCopyClick();
  // The plan into a new workbook (rexplan_xls.cpp): the header texts in row 1, then one row per
  // node with its indented operation and its figures.
  void btnExcelClick();

 private:
  void BuildTree(const TTreInf& Plan);
  QPointer<QWidget> FOwner;
  QString FSQL;
};
