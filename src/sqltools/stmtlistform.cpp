/*
 * Builds the common parts of a statement list window and carries out its commands. The actions
 * must exist before the bars that hold them, and the tool bar before the output button is added to
 * it. SetStatementList stores the list, its query and the statement column, which the handlers
 * read from then on. A selection change copies the statement text into the editor and then
 * recomputes which commands are enabled, while a double click goes straight to the plan.
 */
#include "sqltools/stmtlistform.h"

#include "controls/commandtoolbar.h"
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/ui/application.h"
#include "workspace/selectorwindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QVBoxLayout>

TqoStatementListForm::TqoStatementListForm(QWidget* AOwner, const QString& Settings,
                                           TWorkbookOutput Workbook)
    : TqoForm(AOwner), FSettings(Settings), FWorkbook(std::move(Workbook)) {}

void TqoStatementListForm::CreateStatementActions(const QString& ClearCaption,
                                                  const TStatementHints& Hints) {
  const auto action = [this](const char* name, const QString& caption, const QString& tip,
                             int image, void (TqoStatementListForm::*handler)()) {
    QAction* made = NewFormAction(this, name, caption, tip, image);
    // Refresh, output and exit come without a handler: refresh and exit get their own connections
    // below, and output serves to open its menu.
    if (handler)
      connect(made, &QAction::triggered, this,
              Guarded([this, handler](bool) { (this->*handler)(); }));
    return made;
  };
  actRefresh = action("actRefresh", QStringLiteral("表示(&V)"), Hints.Refresh, 86, nullptr);
  connect(actRefresh, &QAction::triggered, this, Guarded([this](bool) { Reload(actRefresh); }));
  actSQLClear =
      action("actSQLClear", ClearCaption, QString(), 41, &TqoStatementListForm::actSQLClearExecute);
  actOutput = action("actOutput", QStringLiteral("出力(&P)"), Hints.Output, 36, nullptr);
  actExit = action("actExit", QStringLiteral("終了(&X)"), Hints.Exit, 42, nullptr);
  connect(actExit, &QAction::triggered, this, Guarded([this](bool) { Close(); }));
  actExplan = action("actExplan", QStringLiteral("実行計画(&P)"), Hints.Explain, 89,
                     &TqoStatementListForm::actExplanExecute);
  actSQLCopy = action("actSQLCopy", QStringLiteral("SQL文をコピー(&C)"), Hints.SQLCopy, 21,
                      &TqoStatementListForm::actSQLCopyExecute);
  actExcel = action("actExcel", QStringLiteral("Excel出力"), Hints.Excel, 44,
                    &TqoStatementListForm::actExcelExecute);
  actCopy = action("actCopy", QStringLiteral("クリップボード出力"), Hints.Copy, 21,
                   &TqoStatementListForm::actCopyExecute);
}

void TqoStatementListForm::CreateCommandBars(const QString& MenuCaption) {
  mnuTool = new QMenuBar(this);
  mnuTool->setObjectName(QStringLiteral("mnuTool"));
  // Keeps the menu bar inside the window, where LayOut places it, also on platforms that would
  // move it to a global bar.
  mnuTool->setNativeMenuBar(false);
  mnuObject = mnuTool->addMenu(MenuCaption);
  mnuObject->setObjectName(QStringLiteral("mnuObject"));
  mnuObject->addActions({actRefresh, actSQLClear});
  mnuObject->addSeparator();
  mnuObject->addActions({actExcel, actCopy});

  tolCmd = NewCommandToolBar(this, "tolCmd");
  tolCmd->addAction(actRefresh);
}

void TqoStatementListForm::AddOutputAndExit() {
  // The call sets popOutput through its reference parameter; exit is added afterwards and so
  // stands behind the output button.
  btnOutput = AddOutputButton(this, tolCmd, actOutput, {actExcel, actCopy}, popOutput);
  tolCmd->addAction(actExit);
}

void TqoStatementListForm::CreateUserChoice(QWidget* Parent) {
  lblUser = new QLabel(QStringLiteral("ユーザー"), Parent);
  lblUser->setObjectName(QStringLiteral("lblUser"));
  cmbUser = new TqoComboBox(Parent);
  cmbUser->setObjectName(QStringLiteral("cmbUser"));
  lblUser->setBuddy(cmbUser);
}

QSplitter* TqoStatementListForm::SetStatementList(TqoListView* List, int StatementColumn,
                                                  TFDQuery* Query,
                                                  const QList<QAction*>& PopupActions,
                                                  const QString& SplitterName) {
  // FList is null up to this point, which is why SelectedStatement and UpdateActions test it
  // first.
  FList = List;
  FStatementColumn = StatementColumn;
  FQuery = Query;
  List->SetReadOnly(true);
  List->SetMultiSelect(false);
  popTrace = new QMenu(this);
  popTrace->setObjectName(QStringLiteral("popTrace"));
  popTrace->addActions(PopupActions);
  ConnectStatementList(
      this, List, popTrace, [this] { StatementSelected(); }, [this] { actExplanExecute(); });
  // This creates txtQuery through the reference parameter, so StatementSelected must not run
  // before it.
  return AddStatementSplitter(this, SplitterName, List, txtQuery);
}

void TqoStatementListForm::LayOut(const QList<QWidget*>& Rows, QWidget* Stretch) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(mnuTool);
  layout->addWidget(tolCmd);
  // With two rows of which the second is Stretch, the factors are 0 and 1, and extra height goes
  // to the second.
  for (QWidget* row : Rows) layout->addWidget(row, row == Stretch ? 1 : 0);
}

QString TqoStatementListForm::SelectedStatement() const {
  const TqoListItem* item = FList ? FList->Selected() : nullptr;
  // The column counts sub items, not list columns: 0 is the column right after the caption.
  return item ? item->SubItem(FStatementColumn) : QString();
}

void TqoStatementListForm::StatementSelected() {
  txtQuery->Lines().SetText(SelectedStatement());
  UpdateActions();
}

void TqoStatementListForm::UpdateActions() {
  // Without a list both conditions are false and the five commands below are disabled, so this can
  // run before SetStatementList.
  const bool selected = FList && FList->Selected() != nullptr;
  actExplan->setEnabled(selected);
  actSQLCopy->setEnabled(selected);
  const bool rows = FList && FList->ItemCount() > 0;
  actOutput->setEnabled(rows);
  actExcel->setEnabled(rows);
  actCopy->setEnabled(rows);
}

void TqoStatementListForm::DBChange(QObject* /*Sender*/) {
  if (!RefreshConnectionList(cmbDBName)) Close();
}

void TqoStatementListForm::actSQLClearExecute() {
  // A declined or failed clear returns false and leaves the listed rows as they are.
  if (ResetStatStatements(*FQuery)) Reload(actSQLClear);
}

void TqoStatementListForm::actExplanExecute() {
  // The double click calls this directly and not through actExplan, so the disabled action alone
  // would not keep out a call without a choice.
  if (!FList->Selected()) return;
  ShowStatementPlan(OwnerForm(), SelectedStatement(), SelectedStatementRole());
}

void TqoStatementListForm::actSQLCopyExecute() {
  if (!FList->Selected()) return;
  QApplication::clipboard()->setText(SelectedStatement());
}

void TqoStatementListForm::actExcelExecute() {
  // Without rows no file name is asked for and no workbook is made.
  if (FList->ItemCount() == 0) return;
  ExcelOutputList(this, FList, FWorkbook.BaseName, FWorkbook.NumberColumns,
                  FWorkbook.RememberFolder);
}

void TqoStatementListForm::actCopyExecute() {
  if (FList->ItemCount() == 0) return;
  CopyListToClipboard(FList);
}

void TqoStatementListForm::showEvent(QShowEvent* e) {
  TqoForm::showEvent(e);
  // The widths are set at the first show only; later shows stop here, after the base class has had
  // its turn.
  if (FShown) return;
  FShown = true;
  SetToolButtonWidths(tolCmd);
}

void TqoStatementListForm::LoadWindowSettings() {
  LoadWindowSize(this, FSettings);
}

void TqoStatementListForm::SaveWindowSettings() {
  SaveWindowSize(this, FSettings);
}
