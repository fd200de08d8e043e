#pragma once

#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QString>

class QEventLoop;
class QLabel;
class QPushButton;
class TFDQuery;
class TfrmObject;
class TqoCheckBox;
class TqoComboBox;
class TqoListView;

// Collects planner statistics with ANALYZE: for one table or materialized view of a schema,
// optionally for chosen columns only, or for every table and materialized view selected in the
// connection window's object list. A modal window over the connection window.
class TfrmAnalyze : public TqoForm {
  Q_OBJECT

 public:
  // With a schema or a table name: the one-object mode for that schema, the table chosen when
  // the object selected in AOwner's list is that table or materialized view. Without both: the
  // objects selected in AOwner's list.
  static void ShowWindow(TfrmObject* AOwner, const QString& i_sSchema, const QString& i_sTable);

  explicit TfrmAnalyze(TfrmObject* AOwner);

  // Prepares the mode of ShowWindow without showing the window.
  void Prepare(const QString& i_sSchema, const QString& i_sTable);

  // The column names of :TBLNAME in :SCHEMA.
  static QString ColumnSQL(int DBVer);
  // The relation :TBL_NAME of schema :SCHEMA_NAME that ANALYZE takes.
  static QString TableExistsSQL(int DBVer);

  // The field's choices: the tables and materialized views of the schema.
  void LoadTables();
  // The columns of the chosen table while "列を指定する" is ticked; an empty list otherwise.
  void LoadColumns();
  bool TableExists();
  // "開始".
  void btnOkClick();

  QString L_sSchema;
  bool L_bOnly = false;

  QLabel* lblMessage = nullptr;
  QLabel* lblTable = nullptr;
  TqoComboBox* cmbTableName = nullptr;
  TqoCheckBox* chkColumn = nullptr;
  TqoListView* lstColumn = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
  TFDQuery* qryAnalyze = nullptr;

 protected:
  void FormClose(TCloseAction& Action) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void CreateComponents();
  void AnalyzeOne();
  void AnalyzeSelected();
  void ShowModal();

  QEventLoop* FLoop = nullptr;
};
