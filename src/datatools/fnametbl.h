#pragma once

#include "workspace/qoforms.h"

#include <QString>

class QAction;
class QComboBox;
class QEventLoop;
class QMenu;
class QToolBar;
class QToolButton;
class TFDQuery;
class TfraData;
class TfrmObject;
class TqoComboBox;

// The script name table of a database: a table of the database (owner, object_name,
// object_type, script_name) that gives the file name script output writes each object's script
// under. The window names the table for the chosen database (the script option NameTable),
// creates it when it does not exist, fills it with one row per object and shows its rows for
// editing. A modal window over the script output dialog.
class TfrmNameTable : public TqoForm {
  Q_OBJECT

 public:
  // What the last Reload found: nothing checked (schema or name empty), no table or view of
  // that name, the rows shown, or a table whose rows cannot be read as the four columns.
  enum L_ENM_RELOAD_RESULT { DEFAULT, NONE, SELECT, LAYOUT };

  // The window for AOwner's database, shown modally until it is closed. The table chosen last
  // is left in ScriptOption.NameTable.
  static void ShowWindow(TfrmObject* AOwner);

  explicit TfrmNameTable(QWidget* AOwner);

  // The statement that creates the table.
  static QString CreateSQL(const QString& Schema, const QString& Table);
  // The tables and views named :SCHEMA.:TBLNM.
  static QString CheckSQL(int DBVer);
  // The initial rows: one per object of the catalogs, of every schema (All) or of Schema only.
  static QString InitialDataSQL(const QString& Schema, const QString& Table, bool All, int DBVer,
                                bool IsEDB);

  L_ENM_RELOAD_RESULT L_enmRelRes = DEFAULT;

  // Checks the table named in the boxes and shows its rows.
  void Reload(QObject* Sender) override;
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;

  // ---- Handlers ----
  // The database chosen: its connection and its table from the option.
  void cmbDBNameSelect();
  // "登録": names the table for the database, creating it when it is missing.
  void btnCommitClick();
  // "初期データ登録": fills the table shown from the catalogs.
  void mnuInstDataClick();
  // The schema or the name changed: the rows shown no longer belong to them.
  void NameChange();

  // ---- Components ----
  QToolBar* tolCmd = nullptr;
  QToolButton* btnCommit = nullptr;
  QMenu* popDataGenerate = nullptr;
  QAction* mnuInstData = nullptr;
  QAction* btnExit = nullptr;
  QWidget* Panel1 = nullptr;
  QComboBox* cmbDBName = nullptr;
  QWidget* pnlName = nullptr;
  TqoComboBox* cmbSchema = nullptr;
  TqoComboBox* cmbName = nullptr;
  TfraData* fraData = nullptr;
  TFDQuery* qryCheck = nullptr;
  TFDQuery* qryKey = nullptr;

 protected:
  void FormClose(TCloseAction& Action) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void CreateComponents();
  void SetCaptions();
  QString Database() const;
  QString KeyColumns();
  void ShowModal();

  QEventLoop* FLoop = nullptr;
};
