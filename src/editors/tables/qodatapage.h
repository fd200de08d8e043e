#pragma once

// The data page of the table, view and materialized-view editors: the object's rows in the
// result-data frame under a condition panel. The user chooses the shown columns, types
// conditions per column and a sort order in a grid, adds a free WHERE condition with a history
// and sets a row limit; MakeSelectSQL turns them into one SELECT statement.
//
// The page works for its editor (the host): the object is the host's schema and name, its
// reloads are the host's, and the result-data frame belongs to the host, whose object name
// ("frmTable...", "frmView...", "frmMView...") tells the frame where the row limit is. The host
// places the page on its data page and calls RebuildConditions from its load, after its column
// grid has been filled.

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QSplitter;
class QToolButton;
class TfraData;
class TqoComboBox;
class TqoNumEdit;
class TqoStringGrid;
class TqoTableForm;

class TqoDataPage : public QWidget {
  Q_OBJECT

 public:
  // Host is the editor the page works for; the page is its child.
  explicit TqoDataPage(TqoTableForm* Host);

  // ---- Components ----
  QSplitter* splWhere = nullptr;  // the condition panel above the data frame
  QWidget* pnlWhere = nullptr;    // the condition panel
  QWidget* tolField = nullptr;
  QToolButton* btnExec = nullptr;   // "データを表示": the host's Reload
  QToolButton* btnField = nullptr;  // "表示項目の指定": the column chooser
  QToolButton* btnWhere = nullptr;  // "抽出条件・ソート順設定": shows the grid while down
  QToolButton* btnGrdWhereClear = nullptr;  // "抽出条件・ソート順設定クリア"
  QToolButton* btnExecSQL = nullptr;        // the SELECT text to the clipboard
  QWidget* pnlCondition = nullptr;          // the strip " 条件": free condition and row limit
  QLabel* lblWhere = nullptr;
  TqoComboBox* cmbWhere = nullptr;  // the free condition; its items are the object's history
  QLabel* lblRecord = nullptr;      // "表示件数"
  TqoNumEdit* txtRecord = nullptr;  // the row limit, at most 9 characters; empty: no limit
  // One row per column of the object: "項目名" (read-only), "＝(一致)", "＜＞(不一致)",
  // "≦(下限値)", "≧(上限値)", "LIKE(部分一致)", "ソート順序". The cells are SQL fragments.
  TqoStringGrid* grdWhere = nullptr;
  TfraData* fraData = nullptr;

  // The columns the statement selects, in select order; all of them when empty at a load.
  QStringList FShowFld;

  // The constructor's part: the grid shown when the option ShowWhereGrid is on, a DefTopRecord
  // above 0 as the row limit, and the condition history of Schema.Name.
  void Setup(int DefTopRecord, const QString& Schema, const QString& Name);

  // At every load of an existing object, after the host's column grid is filled: the condition
  // grid gets one row per column, keeping the conditions of the columns by name; character
  // columns get their conditions quoted (option WhereAutoQuote); chosen columns that are gone are
  // forgotten, and with none left every column is chosen.
  void RebuildConditions(const QStringList& Names, const QStringList& Types);

  // The SELECT statement of the choices. A row limit of 0 (or one that is no number) is refused
  // with a warning and a silent abort. Writes the sort cells anew (1, 2, ... and " DESC") and
  // stores a free condition in the object's history.
  QString MakeSelectSQL();

  // Showing the data, after the host has loaded the object: the frame runs the statement (the
  // frame adds the row limit) and the grid goes to its first condition cell.
  void OpenData();
  // Closes the grid's cell editor when the grid has the focus, so its text is taken.
  void CloseConditionEditor();
  // The frame's query closed and its grids detached, before the window goes.
  void CloseData();

  // The panel on another page of the host (the view editor's explain page): the top of Splitter;
  // PlacePanelHome puts it back above the data frame.
  void PlacePanel(QSplitter* Splitter);
  void PlacePanelHome();

  // ---- Handlers ----
  void btnWhereClick();
  void btnFieldClick();
  void btnGrdWhereClearClick();
  void btnExecSQLClick();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void CreateComponents();

  TqoTableForm* FHost;
};
