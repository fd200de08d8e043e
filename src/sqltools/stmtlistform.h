#pragma once

// The base of the windows that list the server's recorded statements: a menu and a tool bar with
// the same commands, the connection and user choices, a list of statements above a read-only
// editor that shows the chosen one, and what is done with a listed statement or the whole list
// (plan, copy, clear the recorded figures, clipboard and workbook output). Each window adds its
// own list columns, filters and reading.

#include "sqltools/stmtstats.h"
#include "workspace/connselector.h"
#include "workspace/fmain.h"
#include "workspace/qoforms.h"

#include <QList>
#include <QString>

#include <memory>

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

class TqoStatementListForm : public TqoForm {
  Q_OBJECT

 public:
  // ---- components ----
  QMenuBar* mnuTool = nullptr;
  QMenu* mnuObject = nullptr;
  QToolBar* tolCmd = nullptr;
  QToolButton* btnOutput = nullptr;
  QMenu* popOutput = nullptr;
  QComboBox* cmbDBName = nullptr;
  QLabel* lblUser = nullptr;
  TqoComboBox* cmbUser = nullptr;
  QMenu* popTrace = nullptr;
  TqoMemo* txtQuery = nullptr;

  QAction* actRefresh = nullptr;
  QAction* actSQLClear = nullptr;
  QAction* actOutput = nullptr;
  QAction* actExit = nullptr;
  QAction* actExplan = nullptr;
  QAction* actSQLCopy = nullptr;
  QAction* actExcel = nullptr;
  QAction* actCopy = nullptr;

  // ---- commands ----
  void DBChange(QObject* Sender) override;
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;
  // The chosen connection becomes the owner; the window follows it.
  virtual void cmbDBNameChange() = 0;
  void actSQLClearExecute();
  void actExplanExecute();
  void actSQLCopyExecute();
  void actExcelExecute();
  void actCopyExecute();

 protected:
  // How the workbook of the list is written: its proposed name, the columns written as numbers
  // and whether the chosen folder is remembered.
  struct TWorkbookOutput {
    QString BaseName;
    QList<int> NumberColumns;
    bool RememberFolder = false;
  };
  // Settings: the key the window keeps its size under.
  TqoStatementListForm(QWidget* AOwner, const QString& Settings, TWorkbookOutput Workbook);

  // The window for AOwner: when one with Caption is open, that one comes to
  // the front and the call ends with a silent abort; so does a database without the view (after
  // a warning). Prepare runs before the window takes its connection; a failure on the way drops
  // the window with everything it made.
  template <class TForm, class TPrepare>
  static TqoForm* OpenWindow(TfrmObject* AOwner, const QString& Caption, int Image,
                             TPrepare Prepare) {
    AbortIfWindowOpen<TForm>(Caption);
    std::unique_ptr<TForm> form(new TForm(frmMain ? static_cast<QWidget*>(frmMain) : AOwner));
    form->SetOwnerForm(AOwner);
    CheckStatStatements(*form->StatementQuery());
    form->CreateTaskButton();
    form->SetWindowImage(Image);
    Prepare(*form);
    CopyConnectionList(form->cmbDBName, AOwner);
    form->cmbDBNameChange();
    TForm* window = form.release();
    window->Show();
    return window;
  }

  // The tool tips of the commands (none where empty).
  struct TStatementHints {
    QString Refresh;
    QString Output;
    QString Exit;
    QString Explain;
    QString SQLCopy;
    QString Excel;
    QString Copy;
  };
  // The commands above; ClearCaption is the clear command's.
  void CreateStatementActions(const QString& ClearCaption, const TStatementHints& Hints);
  // The menu bar with the window's menu (MenuCaption) and the tool bar holding the refresh
  // command; the window adds its clear command, then AddOutputAndExit.
  void CreateCommandBars(const QString& MenuCaption);
  void AddOutputAndExit();
  // The user choice: a label and a combo on Parent.
  void CreateUserChoice(QWidget* Parent);
  // List becomes the window's statement list (the statement text in sub item StatementColumn,
  // read by Query): its context menu holds PopupActions and a splitter named SplitterName puts
  // it above the statement editor; the splitter is returned.
  QSplitter* SetStatementList(TqoListView* List, int StatementColumn, TFDQuery* Query,
                              const QList<QAction*>& PopupActions, const QString& SplitterName);
  // The menu and tool bars on top, then Rows stretched in that order of which Stretch takes the
  // rest.
  void LayOut(const QList<QWidget*>& Rows, QWidget* Stretch);

  TFDQuery* StatementQuery() const { return FQuery; }
  TqoListView* StatementList() const { return FList; }
  // The text of the chosen statement (empty without a choice).
  QString SelectedStatement() const;
  // The role that ran the chosen statement (empty: a role the server no longer knows).
  virtual QString SelectedStatementRole() const = 0;
  // The chosen statement into the editor and the commands' states after.
  void StatementSelected();
  // The commands' states: the plan and copy of a statement need a choice, the outputs rows.
  virtual void UpdateActions();

  void showEvent(QShowEvent* e) override;

 private:
  QString FSettings;
  TWorkbookOutput FWorkbook;
  TqoListView* FList = nullptr;
  TFDQuery* FQuery = nullptr;
  int FStatementColumn = 0;
  bool FShown = false;
};
