#pragma once

#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QToolButton;
class TFDQuery;
class TRadioGroup;
class TfrmObject;
class TqoCheckBox;
class TqoComboBox;
class TqoListView;
class TqoMemo;
class TqoStrEdit;

// The loader: moves table data between the database and files with the server's COPY. Its page
// "DB→ファイル" unloads whole tables, chosen columns of one table or a query's result into
// files, its page "ファイル→DB" loads one file into a table or chosen columns of it. The window
// writes the COPY statements and hands them to the DDL execution window, which runs them on the
// owner connection (in whatever transaction state it is) and logs each one. Every file name is a
// path on the database server; the window never touches the data files itself.
//
// The window belongs to the main window and chooses its connection itself.
class TfrmLoader : public TqoForm {
  Q_OBJECT

 public:
  // Opens the window for AOwner. Schema and Table are line lists paired by line naming tables
  // to preselect for unloading; objects that are no tables drop out. When a window with this
  // caption is open it comes to the front and the call ends with a silent abort.
  static void ShowWindow(TfrmObject* AOwner, const QString& Schema, const QString& Table);

  explicit TfrmLoader(QWidget* AOwner);

  // The unload folder as the server's path: a final "/" on a Linux server, else a final "\"
  // (before 9.1 also "/"), and before 9.1 every "\" turned into "/".
  static QString NormalizeSaveDir(const QString& Text, bool LinuxServer, int DBVer);
  // The live columns of one ordinary table (:SCHEMA, :TABLE) that COPY takes, in column order,
  // with their type names; Strings: only those of a string type.
  static QString ColumnSQL(int DBVer, bool Strings);

  // The COPY options of a page (Unload: "DB→ファイル"), one per line, from its controls. The
  // load page's FORCE NOT NULL column list reads the table's columns in table mode.
  QStringList OptionLines(bool Unload);
  // The statements of a run of each page, each a block of lines ended by a line ";". The
  // unload folder is taken as it stands (normalised by the run before).
  // Files: when given, gets the file of each statement, in their order; Sources what each one
  // writes (a table "schema.table"; empty for the query's result).
  QStringList UnloadStatements(QStringList* Files = nullptr, QStringList* Sources = nullptr);
  QStringList LoadStatements();
  // The load page's data file as the server's path: before 9.1 every "\" turned into "/".
  QString DataFilePath() const;

  void DBChange(QObject* Sender) override;
  void WMCodeAssist(TMessageEvent& Message) override;
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;

  // ---- Handlers ----
  // Checks the active page, asks, stores the page's options and runs its statements.
  void btnExecClick();
  void cmbDBNameChange();
  void rdoOutputClick();
  void rdoInputClick();
  void btnSaveDirClick();
  void btnDataFileClick();

  // ---- Components ----
  QToolBar* tolCmd = nullptr;
  QAction* btnExec = nullptr;
  QAction* btnExit = nullptr;
  QComboBox* cmbDBName = nullptr;
  QTabWidget* pagLoader = nullptr;
  QWidget* tabUnload = nullptr;
  QWidget* tabLoad = nullptr;

  TqoStrEdit* txtSaveDir = nullptr;
  QToolButton* btnSaveDir = nullptr;
  TRadioGroup* rdoOutput = nullptr;
  QGroupBox* grpColumnTo = nullptr;
  TqoComboBox* cmbSchemaTo = nullptr;
  TqoComboBox* cmbTableTo = nullptr;
  QStackedWidget* pagOutput = nullptr;
  TqoListView* lstSelectTo = nullptr;
  TqoListView* lstAllTo = nullptr;
  TqoMemo* txtQuery = nullptr;
  TRadioGroup* rdoFormatTo = nullptr;
  QLabel* lblEncodingTo = nullptr;
  QComboBox* cmbEncodingTo = nullptr;
  TqoStrEdit* txtDelimiterTo = nullptr;
  TqoStrEdit* txtNullTo = nullptr;
  TqoCheckBox* chkOidTo = nullptr;
  QGroupBox* grpCSVTo = nullptr;
  TqoCheckBox* chkHeaderTo = nullptr;
  TqoCheckBox* chkForceQuote = nullptr;
  TqoStrEdit* txtQuoteTo = nullptr;
  TqoStrEdit* txtEscapeTo = nullptr;

  TqoStrEdit* txtDataFile = nullptr;
  QToolButton* btnDataFile = nullptr;
  TRadioGroup* rdoInput = nullptr;
  QGroupBox* grpColumnFrom = nullptr;
  TqoComboBox* cmbSchemaFrom = nullptr;
  TqoComboBox* cmbTableFrom = nullptr;
  QWidget* pagInput = nullptr;
  TqoListView* lstSelectFrom = nullptr;
  TqoListView* lstAllFrom = nullptr;
  TRadioGroup* rdoFormatFrom = nullptr;
  QLabel* lblEncodingFrom = nullptr;
  QComboBox* cmbEncodingFrom = nullptr;
  TqoStrEdit* txtDelimiterFrom = nullptr;
  TqoStrEdit* txtNullFrom = nullptr;
  TqoCheckBox* chkOidFrom = nullptr;
  QGroupBox* grpCSVFrom = nullptr;
  TqoCheckBox* chkHeaderFrom = nullptr;
  TqoCheckBox* chkForceNotNull = nullptr;
  TqoStrEdit* txtQuoteFrom = nullptr;
  TqoStrEdit* txtEscapeFrom = nullptr;

  // Code completion of the query editor only.
  TFDQuery* qrySQL = nullptr;

 private:
  // The controls of one page's format part, which both pages share in their make-up.
  struct TFormatControls {
    TRadioGroup* Format;
    QComboBox* Encoding;
    TqoStrEdit* Delimiter;
    TqoStrEdit* Null;
    TqoCheckBox* Oid;
    TqoCheckBox* Header;
    TqoStrEdit* Quote;
    TqoStrEdit* Escape;
  };
  TFormatControls Controls(bool Unload) const;

  void CreateComponents();
  QWidget* CreateUnloadPage();
  QWidget* CreateLoadPage();
  QWidget* CreateFormatPart(QWidget* Page, bool Unload);
  void ConnectEvents();
  void SetConnectionCaption();
  void LoadOptions();
  void SetColumnSQL();
  void InitControls();
  void ShowTableList();
  // The columns of the page's table into its available list.
  void ShowColumnList(bool Load);
  // The schema and table pick lists of a page.
  void FillSchemas(TqoComboBox* Combo);
  void FillTables(TqoComboBox* Combo, const QString& Schema);
  bool CheckUnload();
  bool CheckLoad();
  // The one-byte rule of the delimiter, quote and escape characters of a page.
  bool CheckCharacters(bool Unload);
  // The save folder as the server sees it: a folder that is there, not a file.
  bool CheckSaveDir();
  void ExecUnload();
  void ExecLoad();
  void Refuse(const QString& Text, QWidget* Page, QWidget* Control);
  int DBVer() const;

  QString g_strColumSQL;
};
