/*
 * Gives editor windows built on TqoObjectForm their command bar, name fields and captions, and the
 * steps for changing, deleting, printing and saving an object. Construction has an order: the
 * output actions and their menu come first, then the command bar that attaches them, then the name
 * panel placed on that bar, and the layout last. A change passes through RunChangeRoad, from
 * preview through transaction and commit to reload and broadcast. DefinitionNotFound and Refuse
 * leave through Abort instead of returning to their caller.
 */
#include "editors/tables/qotableform.h"

#include "editors/tables/ftable.h"

#include "controls/fprint.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/application.h"
#include "platform/ui/textfile.h"
#include "services/qosub_args.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/fddlexec.h"
#include "workspace/fddlpreview.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/scripthead.h"
#include "workspace/waitcursor.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

// ---- Construction ----

TqoTableForm::TqoTableForm(TfrmObject* AOwner, const TEditorValues& Values)
    : TqoObjectForm(AOwner, Values.SettingsKey), FValues(Values) {
  setWindowTitle(FValues.Title + QStringLiteral(" - 新規"));
  SetObjType(FValues.ObjType);
  UpdateActionsWhenIdle();
}

TqoTableForm::~TqoTableForm() = default;

// The output command itself just opens the menu of its button. It looks up btnOutput when
// triggered, because the button does not exist before CreateCommandBar has run.
void TqoTableForm::CreateOutputActions() {
  actOutput = NewAction("actOutput", QStringLiteral("出力(&P)"),
                        QStringLiteral("オブジェクトの情報を外部に出力します。"), 36, [this] {
                          if (btnOutput) btnOutput->showMenu();
                        });
  actPrint = NewAction("actPrint", QStringLiteral("印刷(&P)"), QStringLiteral("印刷"), 98,
                       [this] { actPrintExecute(); });
  actSave = NewAction("actSave", QStringLiteral("ファイル保存(&S)"), QStringLiteral("ファイル保存"),
                      18, [this] { actSaveExecute(); });
  popOutput = new QMenu(this);
  popOutput->setObjectName(QStringLiteral("popOutput"));
  popOutput->addAction(actPrint);
  popOutput->addAction(actSave);
}

void TqoTableForm::CreateMenu(const QList<QAction*>& Actions) {
  CreateObjectMenu(FValues.Title, Actions);
}

// A null entry in Actions stands for a separator. Button names replace the first three letters of
// the action's name, so the actions need a three-letter prefix.
void TqoTableForm::CreateCommandBar(const QList<QAction*>& Actions) {
  tolCmd = new TCommandBar(this);
  tolCmd->setObjectName(QStringLiteral("tolCmd"));
  for (QAction* action : Actions) {
    if (!action) {
      tolCmd->AddSeparator();
      continue;
    }
    // btnCompile for actCompile, and so on.
    QToolButton* button =
        tolCmd->AddButton(action, QStringLiteral("btn") + action->objectName().mid(3));
    if (action == actOutput) {
      btnOutput = button;
      button->setMenu(popOutput);
      // With DelayedPopup a plain click triggers actOutput, whose handler then shows the menu;
      // holding the button down opens it as well.
      button->setPopupMode(QToolButton::DelayedPopup);
    }
  }
}

// Builds just the fields asked for, in the given order. The controls of the others are not
// created, so code that reads them has to allow for null, as TableText does. CreateCommandBar must
// have run before, since the panel goes onto tolCmd.
void TqoTableForm::CreateNamePanel(const QList<TNameField>& Fields) {
  pnlName = new QWidget(this);
  pnlName->setObjectName(QStringLiteral("pnlName"));
  auto* row = new QHBoxLayout(pnlName);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(4);
  const auto label = [this](const char* name, const QString& text) {
    auto* l = new QLabel(text, pnlName);
    l->setObjectName(QLatin1String(name));
    return l;
  };
  for (TNameField field : Fields) {
    if (row->count() > 0) row->addSpacing(6);
    switch (field) {
      case nfSchema:
        lblSchema = label("lblSchema", QStringLiteral("スキーマ"));
        cmbSchema = NewNameCombo(pnlName, "cmbSchema");
        row->addWidget(lblSchema);
        row->addWidget(cmbSchema);
        connect(cmbSchema, &TqoComboBox::DropDown, this,
                Guarded([this] { FillSchemaList(cmbSchema); }));
        break;
      case nfTable:
        lblTable = label("lblTable", QStringLiteral("テーブル"));
        cmbTable = NewNameCombo(pnlName, "cmbTable");
        cmbTable->setMinimumWidth(160);
        row->addWidget(lblTable);
        row->addWidget(cmbTable);
        break;
      case nfName:
        lblName = label("lblName", QStringLiteral("名前"));
        txtName = NewNameEdit(pnlName);
        row->addWidget(lblName);
        row->addWidget(txtName, 1);
        break;
    }
  }
  tolCmd->AddWidget(pnlName);
}

void TqoTableForm::LayOut() {
  LayOutFrame(tolCmd);
}

// ---- Names and captions ----

QString TqoTableForm::TableText() const {
  return cmbTable ? cmbTable->currentText() : QString();
}

QString TqoTableForm::ObjectCaption(TfrmObject* Owner, const TEditorValues& Values,
                                    const QString& Schema, const QString& Table,
                                    const QString& Name) {
  return OwnerCaption(Owner, Values.Title, Values.CaptionMode, Schema, Table, Name);
}

void TqoTableForm::ChangedIsNew() {
  ShowIsNew(FValues.Title,
            ObjectCaption(OwnerForm(), FValues, SchemaText(), TableText(), NameText()));
  if (IsNew())
    if (QWidget* control = FirstFocusControl()) control->setFocus();
  UpdateActions();
}

void TqoTableForm::FollowConnection(TfrmObject* Next) {
  // The base class goes first, as the caption below is made from OwnerForm().
  TqoObjectForm::FollowConnection(Next);
  ShowIsNew(FValues.Title,
            ObjectCaption(OwnerForm(), FValues, SchemaText(), TableText(), NameText()));
}

bool TqoTableForm::DeleteAllowed() const {
  // The data page's own delete takes rows, not the object.
  return !(tabData && ActivePage() == tabData);
}

QWidget* TqoTableForm::FirstFocusControl() const {
  return txtName;
}

// ---- Actions ----

void TqoTableForm::UpdateActions() {
  TqoObjectForm::UpdateActions();
  // Output is offered for an existing object without pending edits. The null test allows for a
  // window that has no output actions.
  const bool output = !Modified() && !IsNew();
  for (QAction* action : {actOutput, actPrint, actSave})
    if (action) action->setEnabled(output);
}

QString TqoTableForm::Quote(const QString& Name) const {
  return QuoteObjectName(Name, UseLowerName());
}

TqoMemo* TqoTableForm::CodeAssistMemo() const {
  return SourceActive() ? txtSource : nullptr;
}

// ---- Steps shared by the editors ----

void TqoTableForm::DefinitionNotFound() const {
  // The user is told in smShow mode alone; in other modes the caller's work stops without a word,
  // since Abort follows either way.
  if (SourceMode == smShow)
    ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
  Abort();
}

// Abort ends the operation that called this, so a caller can put its checks in a row without
// testing a result. The focus moves after the message is closed and leaves the user at the field
// to correct.
void TqoTableForm::Refuse(const QString& Text, QWidget* Focus) {
  ShowMessageBox(Text, MB_ICONWARNING);
  if (Focus) Focus->setFocus();
  Abort();
}

// Returns true once the change is committed, even if a later step fails, and false when the
// preview is declined, the transaction cannot start or the run fails.
bool TqoTableForm::RunChangeRoad(QStringList& Lines, const TChangeRoad& Road) {
  if (!TfrmDDLPreview::ShowWindow(Lines, Road.Schema, Road.Name)) return false;
  // The owner may be destroyed while the windows below are open; the QPointer then turns null,
  // which is tested before SaveAfterSource.
  const QPointer<TfrmObject> owner = Connection();
  if (!IsNew()) owner->SaveBeforeSource(Road.Schema, Road.Name, ObjType(), -1, Road.TableName);
  TFDConnection* connection = owner->dbsMain;
  if (!RunGuarded([connection] { connection->StartTransaction(); })) return false;
  try {
    CommitCleanRun(connection, [&] {
      // False marks a run with errors. The code behind the handler counts the change as made, so
      // it relies on CommitCleanRun throwing in that case.
      if (!TfrmDDLExec::ShowWindow(owner, Lines, true)) return false;
      if (Road.CommitAfterClose) TfrmDDLExec::WaitProc();
      return true;
    });
  } catch (...) {
    // A run with errors has been logged by the execution window and ends silently; anything
    // else (a refused commit) must not pass for a change that was made.
    HandleCurrentException();
    if (Road.WaitAfterFailure) RunGuarded([] { TfrmDDLExec::WaitProc(); });
    return false;
  }
  // The change is made: whatever fails from here on is shown and the remaining steps still run.
  if (owner)
    RunGuarded(
        [&] { owner->SaveAfterSource(Road.Schema, Road.Name, ObjType(), -1, Road.TableName); });
  // Runs before SetIsNew(false), so it can still tell a created object from a changed one through
  // IsNew(); AfterSuccess runs with the flag already cleared.
  if (Road.AfterCommit) RunGuarded(Road.AfterCommit);
  SetIsNew(false);
  if (Road.AfterSuccess) RunGuarded(Road.AfterSuccess);
  const QPointer<TqoTableForm> self(this);
  RunGuarded([this] { ReloadPage(); });
  // Before the broadcast: a window that closes itself once its object is made (a temporary
  // table's) is taken apart while the broadcast lets events run.
  if (self) TableListsParts();
  BroadcastReload();
  RunGuarded([] { TfrmDDLExec::WaitProc(); });
  return true;
}

void TqoTableForm::TableListsParts() {
  // An empty name means that there is no table whose window would have to be told.
  const QString table = PartOfTable();
  if (!table.isEmpty()) TfrmTable::PartsChanged(Connection(), SchemaText(), table);
}

// The second button, No, is the default, so pressing Enter does not delete. A caller that passes
// Cascade gets the check box too; its value counts when the result is true.
bool TqoTableForm::ConfirmDelete(bool* Cascade) {
  const QString text = QStringLiteral("オブジェクトを削除しますか？");
  const int flags = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
  if (!Cascade) return ShowMessageBox(text, flags) == IDYES;
  *Cascade = false;
  return ShowCheckMessageBox(text, flags, {{QStringLiteral("CASCADE オプション"), Cascade}}) ==
         IDYES;
}

void TqoTableForm::RunDelete(const QString& SQL, bool Broadcast) {
  {
    // The inner block ends the wait cursor before the message box appears. If ExecuteSQL throws,
    // the window stays open and nothing is broadcast.
    const TWaitCursor wait;
    Connection()->ExecuteSQL(SQL);
  }
  ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
  // Cleared before Close, so that closing finds no unsaved edits for an object that is gone.
  SetModified(false);
  TableListsParts();
  if (Broadcast) BroadcastReload();
  Close();
}

void TqoTableForm::PrintLines(const QString& Title, const std::function<QStringList()>& Lines) {
  // The callback holds Title and Lines by reference, so it has to run before PrintLines returns.
  // The lines are gathered inside it, once printing has begun.
  TfrmPrint::ShowWindow(Title, [&] {
    TfrmPrint::BeginPrint();
    // Set up after BeginPrint, so EndPrint runs when printing has really begun, and also when
    // Lines() or PrintSource throws. RunGuarded keeps an error of EndPrint inside the destructor.
    struct TEnd {
      ~TEnd() {
        RunGuarded([] { TfrmPrint::EndPrint(); });
      }
    } end;
    TfrmPrint::PrintSource(Title, Lines(), true);
  });
}

void TqoTableForm::SaveLinesToFile(const QString& Schema, const QString& Name,
                                   const QStringList& Lines,
                                   const std::optional<QString>& PathSchema) {
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("dlgSave"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(
      {QStringLiteral("SQLファイル(*.sql)"), QStringLiteral("すべてのファイル(*.*)")});
  const QString folder = AppOption.FileDir.isEmpty() ? DocumentsDir : AppOption.FileDir;
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  // Schema and name are made a file name together and the extension is added afterwards: schema a
  // and name b propose "a.b.sql".
  dialog.selectFile(SanitizeFileName(Schema + u'.' + Name) + QStringLiteral(".sql"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().constFirst();
  // A saved script begins as every script file does, so that it means the same wherever it is
  // replayed.
  const QString text = JoinLines(ScriptFileHead(GetFileEncoding())) +
                       JoinLines(ScriptSearchPath(PathSchema)) + JoinLines(Lines);
  // The same encoding goes into the script head and into the writing, so that the two agree. An
  // exception here skips the message and leaves FileDir as it was.
  WriteTextFile(path, text, GetFileEncoding(), false);
  ShowMessageBox(QStringLiteral("スクリプトが出力されました。"), MB_ICONINFORMATION);
  AppOption.FileDir = QFileInfo(path).absolutePath() + u'/';
}
