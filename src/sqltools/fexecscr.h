#pragma once

// The script runner: runs a list of SQL script files, statement by statement, on the main
// connection of a chosen connection window, and logs each statement that ends normally or
// fails. A statement ends at a line holding only ";" (a ";" at the end of a line stays part of
// the statement). The user picks the files in a folder and file list beside the script list (or
// drops them on the window), orders them, and chooses the connection and the schema to run in.
// While the window is the active one the shared connection works in that schema; when the user
// leaves it the connection gets its own schema and search path back. Esc ends a run, also in
// the middle of a long statement.

#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QDir>
#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QListWidget;
class QMenu;
class QMenuBar;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFDQuery;
class TqoComboBox;
class TqoMemo;

// Removes the lines a statement leaves out at its ends (empty and remark lines); remark lines
// inside the statement stay.
void TrimScriptLines(QStringList& Lines);

// The lines of a failed statement echoed in the log: the first three, "  -- (中略) --" and the
// last one when it has more than four lines, otherwise all of them.
QStringList EchoedStatementLines(const QStringList& Lines);

class TfrmExecScript : public TqoForm {
  Q_OBJECT

 public:
  // A new runner for AOwner's connection (several may be open).
  static TfrmExecScript* ShowWindow(TfrmObject* AOwner);

  explicit TfrmExecScript(QWidget* AOwner);
  ~TfrmExecScript() override;

  // The connection's default schema as it was when the window last became active.
  QString L_sOpenSchema;

  // ---- components ----
  QMenuBar* mnuTool = nullptr;
  QMenu* mnuScript = nullptr;  // "スクリプト実行(&O)"
  QToolBar* tolCmd = nullptr;
  QComboBox* cmbDBName = nullptr;
  TqoComboBox* cmbSchema = nullptr;
  QSplitter* splLog = nullptr;   // the list and the picker above, the log below
  QSplitter* splList = nullptr;  // the script list, "≪" and the picker
  QListWidget* lstScript = nullptr;
  QToolButton* btnSelect = nullptr;  // "≪"
  QComboBox* cmbFolder = nullptr;
  QTreeWidget* lstFile = nullptr;
  TqoMemo* txtLog = nullptr;
  TFDQuery* qryScript = nullptr;

  QAction* actExec = nullptr;
  QAction* actSelect = nullptr;
  QAction* actUp = nullptr;
  QAction* actDown = nullptr;
  QAction* actDelete = nullptr;
  QAction* actExit = nullptr;

  // ---- the script list ----
  QStringList Scripts() const;
  // The mark of an entry: its run began and none of its statements failed.
  bool Marked(int Row) const;
  // Appends files to the list, sorted by their full paths.
  void AddScripts(QStringList Files);
  void actSelectExecute();
  void actUpExecute();
  void actDownExecute();
  void actDeleteExecute();
  // Opens the selected scripts in the desktop's program for them.
  void OpenSelectedScripts();
  void WMDropFiles(const QStringList& Files);

  // ---- the picker ----
  QString CurrentFolder() const { return FFolder; }
  // Shows the folders and files of Folder; false when it cannot be read.
  bool OpenFolder(const QString& Folder);
  // A double click or Enter on the picker: a folder opens, files join the list.
  void lstFileOpen(QTreeWidgetItem* Item);
  void lstFileColumnClick(int Column);

  // ---- running ----
  void actExecExecute();
  // Runs the statement buffer of the current script and logs how it ended.
  void ExecuteScriptStatement();
  // Moves the shared connection to another default schema while the window is active.
  void SwitchSchema(const QString& OldSchema, const QString& NewSchema);
  void cmbDBNameChange();
  void cmbSchemaSelect();

  void DBChange(QObject* Sender) override;
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;

 protected:
  void Activate() override;
  void FormClose(TCloseAction& Action) override;
  void showEvent(QShowEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool eventFilter(QObject* Watched, QEvent* E) override;

 private:
  struct TRun {
    int Script = -1;     // row of the running script
    QStringList Buffer;  // the statement collected so far
    int Errors = 0;
  };

  void CreateActions();
  void CreateComponents();
  void UpdateActions();
  void MoveSelected(int Delta);
  void SetMark(int Row, bool Value);
  void Log(const QString& Line);
  void LogToEnd();
  void Deactivate();
  void RestoreConnectionSchema();
  QString CurrentSchemaOf(TfrmObject* Connection);

  TRun FRun;
  QString FFolder;
  // The search path to give back when the window is left; empty: nothing was switched.
  QString FRestorePath;
  bool FSwitched = false;
  int FSortColumn = -1;
  bool FSortDescending = false;
  bool FShown = false;
};
