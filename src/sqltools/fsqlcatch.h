#pragma once

#include "workspace/qoforms.h"

#include <QString>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QSplitter;
class QToolBar;
class QToolButton;
class TFDQuery;
class TfrmObject;
class TqoComboBox;
class TqoListView;
class TqoMemo;
class TqoStrEdit;

// The statements the server has recorded for one database (the view pg_stat_statements): user,
// database, calls, total execution time, rows and text, filtered by a search word and a user.
// A listed statement can be explained in a new SQL window, handed to the index adviser or
// copied; the list can be copied or written to a workbook, and the recorded figures cleared.
// The window belongs to the main window and chooses its connection itself; one per connection.
class TfrmSQLCatch : public TqoForm {
  Q_OBJECT

 public:
  // The window for AOwner. When one with its caption is open, that one comes to the front and
  // the call ends with a silent abort; so does a database without the view (after a warning).
  // A failing list query ends the creation with its error.
  static TqoForm* Create(TfrmObject* AOwner);

  explicit TfrmSQLCatch(QWidget* AOwner);

  // The list statement: :datname the database, :kensaku the search pattern, :rolname the user
  // pattern. TimeColumn is the view's column of the total execution time in milliseconds; the
  // list shows it in seconds, and the search word is matched against the seconds too.
  static QString StatisticsSQL(const QString& TimeColumn);

  // ---- components ----
  QMenuBar* mnuTool = nullptr;
  QMenu* mnuObject = nullptr;  // "SQLキャッチ(&O)"
  QToolBar* tolCmd = nullptr;
  QToolButton* btnSQLClear = nullptr;
  QToolButton* btnOutput = nullptr;
  QMenu* popOutput = nullptr;
  QComboBox* cmbDBName = nullptr;
  QWidget* pnlFind = nullptr;
  TqoStrEdit* txtFind = nullptr;
  QToolButton* btnFind = nullptr;
  QLabel* lblUser = nullptr;
  TqoComboBox* cmbUser = nullptr;
  QSplitter* splTrace = nullptr;
  TqoListView* lstTrace = nullptr;
  QMenu* popTrace = nullptr;
  TqoMemo* txtQuery = nullptr;
  TFDQuery* qryTrace = nullptr;

  QAction* actRefresh = nullptr;
  QAction* actSQLClear = nullptr;
  QAction* actOutput = nullptr;
  QAction* actExit = nullptr;
  QAction* actExplan = nullptr;
  QAction* actSQLCopy = nullptr;
  QAction* actIndexAdviser = nullptr;
  QAction* actExcel = nullptr;
  QAction* actCopy = nullptr;
  QAction* actFind = nullptr;

  // ---- commands ----
  // Reads the list again with the trimmed search word and user.
  void Reload(QObject* Sender) override;
  void DBChange(QObject* Sender) override;
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;
  // The chosen connection becomes the owner; caption and list follow.
  void cmbDBNameChange();
  void actSQLClearExecute();
  void actExplanExecute();
  void actSQLCopyExecute();
  void actIndexAdviserExecute();
  void actExcelExecute();
  void actCopyExecute();

  // Fills the list with the recorded statements of the owner's database whose texts or figures
  // contain SearchWord (any case) and whose user name contains UserName (kAllUsers: any user).
  void LoadStatistics(const QString& SearchWord, const QString& UserName);

 protected:
  void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) override;
  void showEvent(QShowEvent* e) override;

 private:
  void CreateActions();
  void CreateComponents();
  void UpdateActions();
  void lstTraceSelectItem();
  QString SelectedStatement() const;
  bool FShown = false;
};
