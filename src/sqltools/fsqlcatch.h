#pragma once

#include "sqltools/stmtlistform.h"

#include <QString>

class QAction;
class QSplitter;
class QToolButton;
class TFDQuery;
class TfrmObject;
class TqoListView;
class TqoStrEdit;

// The statements the server has recorded for one database (the view pg_stat_statements): user,
// database, calls, total execution time, rows and text, filtered by a search word and a user.
// A listed statement can be explained in a new SQL window, handed to the index adviser or
// copied; the list can be copied or written to a workbook, and the recorded figures cleared.
// The window belongs to the main window and chooses its connection itself; one per connection.
class TfrmSQLCatch : public TqoStatementListForm {
  Q_OBJECT

 public:
  // The window for AOwner. When one with its caption is open, that one comes to the front and
  // the call ends with a silent abort; so does a database without the view (after a warning).
  // A failing list query ends the creation with its error.
  static TqoForm* Create(TfrmObject* AOwner);

  explicit TfrmSQLCatch(QWidget* AOwner);

  // The list statement over View (of TStatStatements): :datname the database, :kensaku the
  // search pattern, :rolname the user pattern. TimeColumn is the view's column of the total
  // execution time in milliseconds; the list shows it in seconds, and the search word is matched
  // against the seconds too.
  static QString StatisticsSQL(const QString& View, const QString& TimeColumn);

  // ---- components (the menu "SQLキャッチ(&O)" and the rest of the base's) ----
  QToolButton* btnSQLClear = nullptr;
  QWidget* pnlFind = nullptr;
  TqoStrEdit* txtFind = nullptr;
  QToolButton* btnFind = nullptr;
  QSplitter* splTrace = nullptr;
  TqoListView* lstTrace = nullptr;
  TFDQuery* qryTrace = nullptr;

  QAction* actIndexAdviser = nullptr;
  QAction* actFind = nullptr;

  // ---- commands ----
  // Reads the list again with the trimmed search word and user.
  void Reload(QObject* Sender) override;
  // The chosen connection becomes the owner; caption and list follow.
  void cmbDBNameChange() override;
  void actIndexAdviserExecute();

  // Fills the list with the recorded statements of the owner's database whose texts or figures
  // contain SearchWord (any case) and whose user name contains UserName (kAllUsers: any user).
  void LoadStatistics(const QString& SearchWord, const QString& UserName);

 protected:
  // The list's user: the role the statement was recorded for.
  QString SelectedStatementRole() const override;
  void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) override;
  void UpdateActions() override;

 private:
  void CreateActions();
  void CreateComponents();
};
