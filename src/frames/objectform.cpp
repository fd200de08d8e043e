/*
 * Gives the windows that edit one database object their common frame: actions, menu, pages, name
 * and source editors, captions, access to the connection and saved sizes. An edit ends in
 * OnChange, which marks the window as modified and updates the actions. A change of page runs
 * through PageChanged, which first settles pending edits and then lets pagObjectChange read the
 * new page; FPageIndex holds the accepted page and FPageGuard silences switches made by the code
 * itself. CreatePages has to run before pages are added, and LayOutFrame after the menu and pages
 * exist. CommitCleanRun stands apart and wraps a change in commit or rollback.
 */
#include "frames/objectform.h"

#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/textfile.h"
#include "services/qoreg.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "services/qosub_quote.h"
#include "workspace/codeassist.h"
#include "workspace/fddlexec.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFocusEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kNew = QStringLiteral("新規");

// Runs a handler when the watched control loses the focus to another control of the program.
class TExitFilter : public QObject {
 public:
  TExitFilter(QObject* Parent, std::function<void()> Handler)
      : QObject(Parent), handler_(std::move(Handler)) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::FocusOut) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
      // Opening a popup, such as a context menu, or switching to another window is not leaving the
      // control: the user comes back to it, and the handler would run in the middle of an entry.
      if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
        RunGuarded(handler_);
    }
    // The event is only watched; the control still has to get it to finish its own focus handling.
    return false;
  }

 private:
  std::function<void()> handler_;
};

}  // namespace

// ---- Construction ----

TqoObjectForm::TqoObjectForm(TfrmObject* AOwner, const QString& SettingsKey)
    : TqoForm(AOwner), FSettingsKey(SettingsKey) {
  // The window is the parent, so the query is deleted with it.
  qrySQL = new TFDQuery(this);
  qrySQL->setObjectName(QStringLiteral("qrySQL"));
  // After the call that rolled back, whichever thread ran it.
  if (AOwner && AOwner->dbsMain)
    connect(
        AOwner->dbsMain, &TFDConnection::RolledBack, this, [this] { TransactionRolledBack(); },
        Qt::QueuedConnection);
}

// A rollback on the connection may have taken back what the window shows (a comment it
// compiled, rows it changed): the window reads again what the server has, unless the user's own
// changes wait in it, which a reload would drop. While the connection works for another window
// the reading waits for it.
void TqoObjectForm::TransactionRolledBack() {
  // A new object has nothing on the server to read again.
  if (IsNew() || HasPendingWork()) return;
  TfrmObject* owner = OwnerForm();
  if (!owner || !owner->dbsMain->Connected()) return;
  // An open modal dialog also delays the reading, since it would change the page behind a question
  // the user is still answering. The retry after 100 ms runs all the checks again, so edits begun
  // in the meantime cancel the reload. The timer is tied to this window and is dropped when the
  // window goes away.
  if (owner->dbsMain->Busy() || QApplication::activeModalWidget()) {
    QTimer::singleShot(100, this, [this] { TransactionRolledBack(); });
    return;
  }
  RunGuarded([this] { ReloadPage(); });
}

TqoObjectForm::~TqoObjectForm() = default;

void TqoObjectForm::UpdateActionsWhenIdle() {
  // aboutToBlock comes each time the event loop has nothing left to do, so the actions follow
  // states that no signal announces, such as a selection. It comes often, so UpdateActions has to
  // stay cheap.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { RunGuarded([this] { UpdateActions(); }); });
}

QAction* TqoObjectForm::NewAction(const char* Name, const QString& Caption, const QString& Hint,
                                  int Image, std::function<void()> Handler) {
  QAction* action = NewFormAction(this, Name, Caption, Hint, Image);
  connect(action, &QAction::triggered, this, Guarded([action, Handler](bool) {
            // A command runs only while its rule allows it, also through its shortcut.
            if (action->isEnabled()) Handler();
          }));
  return action;
}

void TqoObjectForm::CreateStandardActions() {
  // Compile gets the action as its sender here, while a compile started by a page change passes
  // the window itself.
  actCompile = NewAction("actCompile", QStringLiteral("作成(&C)"),
                         QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。"), 15,
                         [this] { Compile(actCompile); });
  actDelete =
      NewAction("actDelete", QStringLiteral("削除(&D)"),
                QStringLiteral("オブジェクトを削除します。"), 41, [this] { actDeleteExecute(); });
  actRefresh = NewAction("actRefresh", QStringLiteral("戻す(&R)"),
                         QStringLiteral("表示中の情報を変更前の状態に戻します。"), 16,
                         [this] { Reload(actRefresh); });
  actExit = NewAction("actExit", QStringLiteral("終了(&X)"), QStringLiteral("画面を閉じます。"), 42,
                      [this] { Close(); });
}

void TqoObjectForm::CreateObjectMenu(const QString& Title, const QList<QAction*>& Actions) {
  mnuMain = new QMenuBar(this);
  mnuMain->setObjectName(QStringLiteral("mnuMain"));
  // Keeps the menu inside this window; a native menu bar would move it to the top of the screen on
  // platforms that have one.
  mnuMain->setNativeMenuBar(false);
  mnuObject = mnuMain->addMenu(Title + QStringLiteral("(&O)"));
  mnuObject->setObjectName(QStringLiteral("mnuObject"));
  // A null entry in the list stands for a separator.
  for (QAction* action : Actions) {
    if (action)
      mnuObject->addAction(action);
    else
      mnuObject->addSeparator();
  }
}

TqoStrEdit* TqoObjectForm::NewNameEdit(QWidget* Parent) {
  auto* edit = new TqoStrEdit(Parent);
  edit->setObjectName(QStringLiteral("txtName"));
  edit->SetCharCase(ecLowerCase);
  edit->setMinimumWidth(200);
  // textChanged also comes when code sets the text, so filling the name runs OnChange as well.
  connect(edit, &QLineEdit::textChanged, this, Guarded([this](const QString&) { OnChange(); }));
  return edit;
}

TqoComboBox* TqoObjectForm::NewNameCombo(QWidget* Parent, const char* Name) {
  auto* combo = new TqoComboBox(Parent);
  combo->setObjectName(QLatin1String(Name));
  combo->SetCharCase(ecLowerCase);
  combo->setMaxVisibleItems(20);
  combo->setMinimumWidth(140);
  connect(combo, &QComboBox::editTextChanged, this,
          Guarded([this](const QString&) { OnChange(); }));
  return combo;
}

void TqoObjectForm::CreatePages() {
  pagObject = new QTabWidget(this);
  pagObject->setObjectName(QStringLiteral("pagObject"));
  connect(pagObject, &QTabWidget::currentChanged, this,
          Guarded([this](int index) { PageChanged(index); }));
}

QWidget* TqoObjectForm::AddPage(const char* Name, const QString& Caption) {
  auto* page = new QWidget;
  page->setObjectName(QLatin1String(Name));
  // The first page added becomes the current one at once, and currentChanged would start
  // PageChanged while the window is still being built.
  FPageGuard = true;
  pagObject->addTab(page, Caption);
  FPageGuard = false;
  FPageIndex = pagObject->currentIndex();
  return page;
}

void TqoObjectForm::PlaceFrame(QWidget* Page, QWidget* Frame) {
  auto* box = new QVBoxLayout(Page);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(Frame);
}

QWidget* TqoObjectForm::AddSourcePage(const QString& Caption) {
  tabSource = AddPage("tabSource", Caption);
  txtSource = new TqoMemo(tabSource);
  txtSource->setObjectName(QStringLiteral("txtSource"));
  PlaceFrame(tabSource, txtSource);
  // The editor announces its first change after the text was filled (its save point).
  connect(txtSource, &QsciScintilla::modificationChanged, this, Guarded([this](bool changed) {
            // Only the change to modified counts. FillSource resets the flag, and the signal for
            // that must not mark the window as changed.
            if (changed) OnChange();
          }));
  return tabSource;
}

// pagObject has to exist by now; the menu and the bar are optional. The pages get the only
// stretch, so they take all the height that is left.
void TqoObjectForm::LayOutFrame(QWidget* Bar) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (mnuMain) column->setMenuBar(mnuMain);
  if (Bar) column->addWidget(Bar);
  column->addWidget(pagObject, 1);
}

void TqoObjectForm::showEvent(QShowEvent* e) {
  TqoForm::showEvent(e);
  if (FShown) return;
  // Set before FormShow runs, so that a second show event arriving while it works, for instance
  // during a message box, does not start it again.
  FShown = true;
  RunGuarded([this] { FormShow(); });
}

// ---- Names and captions ----

QString TqoObjectForm::SchemaText() const {
  return cmbSchema ? cmbSchema->currentText() : QString();
}

QString TqoObjectForm::NameText() const {
  return txtName ? txtName->text() : QString();
}

void TqoObjectForm::ShowIsNew(const QString& Title, const QString& Caption) {
  if (IsNew()) {
    setWindowTitle(Title + QStringLiteral(" - ") + kNew);
    SetTaskCaption(kNew);
  } else {
    setWindowTitle(Caption);
    SetTaskCaption(NameText());
  }
  // An existing object keeps its name (and schema) in its editor.
  if (pnlName) pnlName->setEnabled(IsNew());
}

// ---- Pages ----

QWidget* TqoObjectForm::ActivePage() const {
  // Uses FPageIndex and not the tab widget's current index. While PageChanged asks its question
  // the tab widget already shows the new page, but the edits to be compiled belong to the page
  // being left.
  return pagObject ? pagObject->widget(FPageIndex) : nullptr;
}

// Goes through PageChanged like a click on the tab, so it may ask about pending edits and the user
// may refuse it.
void TqoObjectForm::SetActivePage(QWidget* Page) {
  pagObject->setCurrentWidget(Page);
}

// Selects a page without a question and without reading it; the caller has to fill it.
void TqoObjectForm::SetInitialPage(QWidget* Page) {
  FPageGuard = true;
  pagObject->setCurrentWidget(Page);
  FPageGuard = false;
  FPageIndex = pagObject->currentIndex();
}

void TqoObjectForm::SetPageVisible(QWidget* Page, bool Visible) {
  const int index = pagObject->indexOf(Page);
  if (index < 0) return;
  FPageGuard = true;
  // Hiding the current tab makes the tab widget choose another one by itself. The guard covers
  // that switch too, and FPageIndex is taken over afterwards.
  pagObject->setTabVisible(index, Visible);
  // A hidden page hands over to the first page; what it showed is read again by the caller.
  if (!Visible && FPageIndex == index) pagObject->setCurrentIndex(0);
  FPageGuard = false;
  FPageIndex = pagObject->currentIndex();
}

bool TqoObjectForm::PageVisible(QWidget* Page) const {
  const int index = pagObject->indexOf(Page);
  return index >= 0 && pagObject->isTabVisible(index);
}

void TqoObjectForm::PageChanged(int Index) {
  // The signal comes after the tab widget has switched. An index equal to FPageIndex means that
  // nothing was left.
  if (FPageGuard || Index == FPageIndex) return;
  // Until the question is answered the page left is the window's page; refused, it comes back.
  struct TRevert {
    // Being a destructor, the way back also covers an exception from pagObjectChanging. With page
    // 0 accepted and tab 2 clicked, a cancel sets the tab widget to 0 again; the guard keeps that
    // step from asking once more.
    TqoObjectForm* form;
    bool keep = false;
    ~TRevert() {
      if (keep) return;
      form->FPageGuard = true;
      form->pagObject->setCurrentIndex(form->FPageIndex);
      form->FPageGuard = false;
    }
  } revert{this};
  if (!pagObjectChanging()) return;
  // Set before pagObjectChange, so a failure while reading the new page leaves the user on it
  // instead of jumping back.
  revert.keep = true;
  FPageIndex = Index;
  UpdateActions();
  pagObjectChange();
}

bool TqoObjectForm::pagObjectChanging() {
  if (Modified() && !ToastReadOnly()) {
    const int answer =
        ShowMessageBox(QStringLiteral("情報が変更されています。コンパイルしますか？"),
                       MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDYES)
      RunGuarded([this] { Compile(this); });
    else if (answer == IDNO)
      SetModified(false);
    else
      return false;
  }
  // A compile that failed under RunGuarded leaves the window modified, so the result is false and
  // the user stays on the page with the edits.
  return !Modified();
}

void TqoObjectForm::ReloadPage() {
  pagObjectChange();
  UpdateActions();
}

void TqoObjectForm::Reload(QObject* Sender) {
  if (Modified() && ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"),
                                   MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  ReloadPage();
}

void TqoObjectForm::OnChange() {
  SetModified(true);
  UpdateActions();
}

void TqoObjectForm::UpdateActions() {
  const bool toast = ToastReadOnly();
  // The source page can be compiled without a change, so that an existing text can be run again as
  // it stands.
  if (actCompile) actCompile->setEnabled((Modified() || SourceActive()) && !toast);
  if (actDelete) actDelete->setEnabled(!IsNew() && !toast && DeleteAllowed());
}

// ---- Source text ----

QStringList TqoObjectForm::SourceLines() const {
  QStringList lines;
  const int count = txtSource->Lines().Count();
  lines.reserve(count);
  for (int i = 0; i < count; ++i) lines << txtSource->Lines()[i];
  return lines;
}

void TqoObjectForm::FillSource(const QStringList& Lines) {
  txtSource->BeginUpdate();
  txtSource->Lines().Clear();
  txtSource->Lines().SetText(Lines.join(QLatin1Char('\n')));
  txtSource->EndUpdate();
  // Without this, undo could go back past the filling to the empty editor or to the text shown
  // before.
  txtSource->ClearUndo();
  txtSource->SetRowCol(0, 0);
  // Has to come after the text is set: it makes this text the save point, from which the next edit
  // is announced as the first change.
  txtSource->SetModified(false);
}

// Returns true when the script has no content, which tells the caller to stop. The window then
// counts as showing an existing, unmodified object, and both flags are reset before the reload so
// that the page is read in that state.
bool TqoObjectForm::NothingToCompile(const QStringList& Lines, int Icon) {
  if (!TrimBlanks(Lines.join(QStringLiteral("\r\n"))).isEmpty()) return false;
  ShowMessageBox(QStringLiteral("変更箇所が見つかりませんでした。"), Icon);
  SetIsNew(false);
  SetModified(false);
  ReloadPage();
  return true;
}

// Lines comes by value because the empty lines are deleted from it, and the caller's list has to
// stay as it is.
void TqoObjectForm::WriteScript(QStringList Lines, QIODevice& Stream) {
  DeleteNullLines(Lines);
  WriteScriptText(Stream, JoinLines(Lines));
}

// ---- Connection ----

TfrmObject* TqoObjectForm::Connection() const {
  TfrmObject* owner = OwnerForm();
  // For callers that cannot work without a connection. OwnerParam and ServerVersion answer an
  // empty text or 0 instead, so captions and defaults still work without an owner.
  if (!owner) throw Exception(QStringLiteral("接続がありません。"));
  return owner;
}

QString TqoObjectForm::OwnerParam(TfrmObject* Owner, const char* Name) {
  return Owner ? Owner->dbsMain->Params.Values(QLatin1String(Name)) : QString();
}

QString TqoObjectForm::ConnectionParam(const char* Name) const {
  return OwnerParam(OwnerForm(), Name);
}

QString TqoObjectForm::DefaultSchema() const {
  return ConnectionParam("MetaDefSchema");
}

int TqoObjectForm::ServerVersion() const {
  TfrmObject* owner = OwnerForm();
  return owner ? owner->DBVer : 0;
}

TRecParam TqoObjectForm::OwnerRecParam(TfrmObject* Owner, const QString& Schema,
                                       const QString& Name, const QString& Params,
                                       const QString& Table) {
  // Without an owner the connection's fields come out empty, while the schema, name and table
  // given are kept.
  const auto param = [Owner](const char* name) { return OwnerParam(Owner, name); };
  return MakeRecParam(param("Server"), param("Database"), Schema, param("Port"), param("User_Name"),
                      param("Password"), Name, Params, Table);
}

QString TqoObjectForm::OwnerCaption(TfrmObject* Owner, const QString& Title, int Mode,
                                    const QString& Schema, const QString& Table,
                                    const QString& Name) {
  return Title + QStringLiteral(" - ") +
         FormatWindowCaption(OwnerRecParam(Owner, Schema, Name, QString(), Table), Mode, false);
}

void TqoObjectForm::OnControlExit(QWidget* Control, std::function<void()> Handler) {
  // The control owns its filter, so the two end together. Each call installs a further filter, so
  // a second handler adds to the first.
  Control->installEventFilter(new TExitFilter(Control, std::move(Handler)));
}

void TqoObjectForm::SetComboItems(TqoComboBox* Combo, const QStringList& Items) {
  const QString text = Combo->currentText();
  // Clearing and refilling would send editTextChanged and so run OnChange, and a mere refresh of
  // the list would mark the window as modified.
  const QSignalBlocker block(Combo);
  Combo->clear();
  Combo->addItems(Items);
  // An editable box keeps its text even when the new list lacks it. A fixed list looks for the
  // same text, including upper and lower case, and ends with no selection when it is gone.
  if (Combo->isEditable())
    Combo->setEditText(text);
  else
    Combo->setCurrentIndex(Combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
}

void TqoObjectForm::FillSchemaList(TqoComboBox* Combo) {
  QStringList names;
  Connection()->GetSchemaInfo(names, false);
  SetComboItems(Combo, names);
}

// ---- Window settings and completion ----

void TqoObjectForm::LoadWindowSettings() {
  if (!AppRegistry) return;
  if (!AppRegistry->OpenKey(WindowSettingsKey(FSettingsKey), true)) return;
  const QMdiSubWindow* sub = MdiWindow();
  // A maximised or minimised window gets its size from its state, so the stored normal size is not
  // applied. A window without an MDI frame is always resized.
  if (!sub || !(sub->isMaximized() || sub->isMinimized())) {
    // The present size is the default, so a first run without stored values changes nothing.
    const int width = AppRegistry->GetInteger(QStringLiteral("Width"), this->width());
    const int height = AppRegistry->GetInteger(QStringLiteral("Height"), this->height());
    resize(width, height);
  }
  // Runs while the key is open, so that further values are read from this window's own key;
  // WriteWindowValues has the same place when saving.
  ReadWindowValues();
  AppRegistry->CloseKey();
}

void TqoObjectForm::SaveWindowSettings() {
  if (!AppRegistry) return;
  if (!AppRegistry->OpenKey(WindowSettingsKey(FSettingsKey), true)) return;
  // A maximised or minimised window keeps the last normal size.
  const QMdiSubWindow* sub = MdiWindow();
  if (!sub || !(sub->isMaximized() || sub->isMinimized())) {
    AppRegistry->WriteInteger(QStringLiteral("Width"), width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), height());
  }
  WriteWindowValues();
  AppRegistry->CloseKey();
}

TqoMemo* TqoObjectForm::CodeAssistMemo() const {
  return txtSource;
}

void TqoObjectForm::WMCodeAssist(TMessageEvent& Message) {
  TqoMemo* memo = CodeAssistMemo();
  TfrmObject* owner = OwnerForm();
  // A window without a source page has no editor to offer here and ignores the message.
  if (!memo || !owner) return;
  RunCodeAssist(memo, this, qrySQL, DefaultSchema(), owner->DBVer, owner->g_bPostgresPlus,
                owner->DBAMODE, int(Message.WParam), int(Message.LParam));
}

// ---- The transaction of a change ----

void CommitCleanRun(TFDConnection* Connection, const std::function<bool()>& Execute) {
  try {
    // A run with errors is no change made: nothing of it may be committed, or a re-created
    // table would lose its rows and a dropped object would stay dropped.
    if (!Execute()) Abort();
    // Stays inside the try, so a commit that fails is rolled back like a failed run.
    Connection->Commit();
  } catch (...) {
    try {
      Connection->Rollback();
      // Logged only once the rollback has gone through; when Rollback throws, this step is
      // skipped.
      TfrmDDLExec::LogRollback();
    } catch (...) {
      // The connection is gone; the first failure is the one to report.
    }
    // Passes on the exception that led here, so the caller learns of the failure and does not take
    // the change as done.
    throw;
  }
}
