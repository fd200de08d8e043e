#pragma once

#include "sqltools/stmtlistform.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;
class QSplitter;
class TFDQuery;
class TfrmObject;
class TqoComboBox;
class TqoListView;

// Whether the statement text names the table: the name, compared without regard to the case of
// ASCII letters, stands between blanks, between a line break and a blank or a blank and a line
// break, in double quotes, after a "." and before a blank or a line break, or after a blank at
// the very end of the text. A name next to a comma, a semicolon, a parenthesis or a tab does
// not count.
bool TableNameOccurs(const QString& Table, const QString& Statement);

namespace sqltools {

// One row of the access matrix: a table, the statement that names it and which of the words
// INSERT, SELECT, UPDATE and DELETE the statement contains (anywhere, in any case).
struct TAccessRow {
  QString Table;
  bool Insert = false;
  bool Select = false;
  bool Update = false;
  bool Delete = false;
  QString Statement;
};

}  // namespace sqltools
using sqltools::TAccessRow;

// For each table in order and each statement in order that names it and contains at least one
// of the four words, one row.
QList<TAccessRow> BuildAccessRows(const QStringList& Tables, const QStringList& Statements);

// Which recorded statements (the view pg_stat_statements) of the connection's database and one
// user or all users touch which of the chosen tables of a schema, with marks for insert (C),
// select (R), update (U) and delete (D). A listed statement can be shown, copied or explained in
// a new SQL window; the recorded figures can be cleared; the list can be copied or written to a
// workbook. The window belongs to the main window and chooses its connection itself; one per
// connection.
class TfrmSQLCRUD : public TqoStatementListForm {
  Q_OBJECT

 public:
  // The window for AOwner. When one with its caption is open, that one comes to the front and
  // the call ends with a silent abort; so does a database without the view (after a warning).
  static TqoForm* Create(TfrmObject* AOwner);

  explicit TfrmSQLCRUD(QWidget* AOwner);

  // The statement texts of View (of TStatStatements): :datname the database, :rolname the user
  // pattern.
  static QString StatementsSQL(const QString& View);

  // ---- components (the menu "テーブルアクセス表(&O)" and the rest of the base's) ----
  QWidget* pnlTable = nullptr;
  QLabel* lblSchema = nullptr;
  TqoComboBox* cmbSchema = nullptr;
  QListWidget* lstTable = nullptr;  // "*" first: every table
  QSplitter* splTable = nullptr;
  QSplitter* splCRUD = nullptr;
  TqoListView* lstCRUD = nullptr;
  TFDQuery* qryPlan = nullptr;

  // ---- commands ----
  // Builds the access matrix of the ticked tables (BuildAccessMatrix).
  void Reload(QObject* Sender) override;
  // The chosen connection becomes the owner: schemas, tables and users are read again and the
  // matrix emptied.
  void cmbDBNameChange() override;
  // The table list of the chosen schema, "*" alone ticked.
  void cmbSchemaSelect();

 protected:
  // A role that ran the chosen statement: the connection's own user when that one did.
  QString SelectedStatementRole() const override;

 private:
  void CreateComponents();
  void BuildAccessMatrix();
  QStringList ChosenTables() const;
  QString GetCurrentSchema();

  // The roles that ran each listed statement, by its text.
  QHash<QString, QStringList> FStatementRoles;
};
