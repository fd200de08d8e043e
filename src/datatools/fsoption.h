#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class TRadioGroup;
class TfrmObject;
class TqoCheckBox;
class TqoComboBox;
class TqoStrEdit;

// The options of script output (the record ScriptOption, settings section TEXTOUT): where the
// scripts go and what they contain. Shown before every script output run as "スクリプト出力"
// with the start button "開始", which hands the output path and the name table of the owner's
// database back to the caller; and from the main window as "スクリプト出力オプション" only to
// change the settings. The dialog changes the record on OK only and never writes the registry
// itself.
class TfrmScriptOption : public QDialog {
  Q_OBJECT

 public:
  // The dialog before a script output of AOwner's objects. On OK the options are stored,
  // ScriptPath gets the output folder (ending in "/") or file and NameTable the name table
  // ("schema.table", or a table name alone) of AOwner's database, and the answer is true;
  // Cancel changes nothing.
  static bool ShowWindow(TfrmObject* AOwner, QString& ScriptPath, QString& NameTable);
  // The options alone, without a connection; true on OK.
  static bool ShowWindow();

  // Owner: the connection the dialog works for, none for the options alone.
  TfrmObject* OwnerForm() const;

  // The name table line of Database in ScriptOption.NameTable ("database=schema.table"), found
  // without regard to letter case; setting an empty table removes the line.
  static QString NameTableOf(const QString& Database);
  static void SetNameTableOf(const QString& Database, const QString& Table);

  // The controls from the record, and the record from the controls.
  void ShowOption();
  void SetOption();
  // The enabling rules between the controls.
  void UpdateControls();

  // ---- Handlers ----
  // With a name table: probes it first; an unusable one keeps the dialog open.
  void btnOkClick();
  void btnDialogClick();
  // The name table's own window for the database, starting from the table in the box; the box
  // shows the table that window leaves named.
  void btnNameTableClick();
  void cmbNameTableDropDown();

  // ---- Components ----
  QGroupBox* grpFile = nullptr;
  TqoCheckBox* chkOneScript = nullptr;
  TqoCheckBox* chkDir = nullptr;
  QLabel* lblNameTable = nullptr;
  TqoComboBox* cmbNameTable = nullptr;
  QPushButton* btnNameTable = nullptr;
  QLabel* lblDir = nullptr;
  TqoStrEdit* txtDir = nullptr;
  QToolButton* btnDialog = nullptr;
  TqoCheckBox* chkSameName = nullptr;
  TRadioGroup* rdoOwner = nullptr;
  TqoCheckBox* chkIndex = nullptr;
  TqoCheckBox* chkInsert = nullptr;
  TRadioGroup* rdoInsert = nullptr;
  TqoCheckBox* chkStorage = nullptr;
  TqoCheckBox* chkListViewCol = nullptr;
  TqoCheckBox* chkGrant = nullptr;
  TRadioGroup* rdoGrant = nullptr;
  TqoCheckBox* chkNullLine = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

 private:
  TfrmScriptOption(QWidget* AParent, TfrmObject* AOwner);
  void CreateComponents();
  QString Database() const;

  QPointer<TfrmObject> FOwnerForm;
};
