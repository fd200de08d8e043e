#include "editors/tables/qotableform.h"

#include "controls/fprint.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/textfile.h"
#include "services/qoreg.h"
#include "services/qosub_args.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/codeassist.h"
#include "workspace/fddlexec.h"
#include "workspace/fddlpreview.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/waitcursor.h"

#include <QAbstractEventDispatcher>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Lays its items out in rows from left to right, a new row when the next one does not fit;
// hidden widgets take no place.
class TFlowLayout : public QLayout {
 public:
  explicit TFlowLayout(QWidget* Parent) : QLayout(Parent) {
    setContentsMargins(2, 2, 2, 2);
    setSpacing(2);
  }
  ~TFlowLayout() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
  }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
  }
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSize() const override {
    QSize size;
    for (const QLayoutItem* item : items_)
      if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
  }

 private:
  // Places the items inside Rect (when Apply) and returns the height they need.
  int Arrange(const QRect& Rect, bool Apply) const {
    const QMargins m = contentsMargins();
    const QRect area = Rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x(), y = area.y(), rowHeight = 0;
    for (QLayoutItem* item : items_) {
      if (item->isEmpty()) continue;
      const QSize hint = item->sizeHint();
      if (x > area.x() && x + hint.width() > area.right() + 1) {
        x = area.x();
        y += rowHeight + spacing();
        rowHeight = 0;
      }
      if (Apply) item->setGeometry(QRect(QPoint(x, y), hint));
      x += hint.width() + spacing();
      rowHeight = qMax(rowHeight, hint.height());
    }
    return y + rowHeight - Rect.y() + m.bottom();
  }

  QList<QLayoutItem*> items_;
};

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
      if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
        RunGuarded(handler_);
    }
    return false;
  }

 private:
  std::function<void()> handler_;
};

}  // namespace

// ---- Command bar ----

TCommandBar::TCommandBar(QWidget* Parent) : QWidget(Parent) {
  new TFlowLayout(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QToolButton* TCommandBar::AddButton(QAction* Action, const QString& Name, int Width) {
  auto* button = new QToolButton(this);
  button->setObjectName(Name);
  button->setDefaultAction(Action);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  button->setIconSize(QSize(16, 16));
  if (Width > 0) button->setFixedWidth(Width);
  layout()->addWidget(button);
  return button;
}

QWidget* TCommandBar::AddSeparator() {
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setFixedSize(6, 22);
  layout()->addWidget(line);
  return line;
}

void TCommandBar::AddWidget(QWidget* Widget) {
  Widget->setParent(this);
  layout()->addWidget(Widget);
}

// ---- Construction ----

TqoTableForm::TqoTableForm(TfrmObject* AOwner, const TEditorValues& Values)
    : TqoForm(AOwner), FValues(Values) {
  setWindowTitle(FValues.Title + QStringLiteral(" - ") + kNew);
  SetObjType(FValues.ObjType);
  qrySQL = new TFDQuery(this);
  qrySQL->setObjectName(QStringLiteral("qrySQL"));
  // The enabling rules follow whatever changed the state (a frame's controls among them).
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { RunGuarded([this] { UpdateActions(); }); });
}

TqoTableForm::~TqoTableForm() = default;

QAction* TqoTableForm::NewAction(const char* Name, const QString& Caption, const QString& Hint,
                                 int Image, std::function<void()> Handler) {
  QAction* action = NewFormAction(this, Name, Caption, Hint, Image);
  connect(action, &QAction::triggered, this, Guarded([action, Handler](bool) {
            // A command runs only while its rule allows it, also through its shortcut.
            if (action->isEnabled()) Handler();
          }));
  return action;
}

void TqoTableForm::CreateStandardActions() {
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
  mnuMain = new QMenuBar(this);
  mnuMain->setObjectName(QStringLiteral("mnuMain"));
  mnuMain->setNativeMenuBar(false);
  mnuObject = mnuMain->addMenu(FValues.Title + QStringLiteral("(&O)"));
  mnuObject->setObjectName(QStringLiteral("mnuObject"));
  for (QAction* action : Actions) {
    if (action)
      mnuObject->addAction(action);
    else
      mnuObject->addSeparator();
  }
}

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
      button->setPopupMode(QToolButton::DelayedPopup);
    }
  }
}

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
  const auto combo = [this](const char* name) {
    auto* c = new TqoComboBox(pnlName);
    c->setObjectName(QLatin1String(name));
    c->SetCharCase(ecLowerCase);
    c->setMaxVisibleItems(20);
    c->setMinimumWidth(140);
    connect(c, &QComboBox::editTextChanged, this, Guarded([this](const QString&) { OnChange(); }));
    return c;
  };
  for (TNameField field : Fields) {
    if (row->count() > 0) row->addSpacing(6);
    switch (field) {
      case nfSchema:
        lblSchema = label("lblSchema", QStringLiteral("スキーマ"));
        cmbSchema = combo("cmbSchema");
        row->addWidget(lblSchema);
        row->addWidget(cmbSchema);
        connect(cmbSchema, &TqoComboBox::DropDown, this,
                Guarded([this] { FillSchemaList(cmbSchema); }));
        break;
      case nfTable:
        lblTable = label("lblTable", QStringLiteral("テーブル"));
        cmbTable = combo("cmbTable");
        cmbTable->setMinimumWidth(160);
        row->addWidget(lblTable);
        row->addWidget(cmbTable);
        break;
      case nfName:
        lblName = label("lblName", QStringLiteral("名前"));
        txtName = new TqoStrEdit(pnlName);
        txtName->setObjectName(QStringLiteral("txtName"));
        txtName->SetCharCase(ecLowerCase);
        txtName->setMinimumWidth(200);
        connect(txtName, &QLineEdit::textChanged, this,
                Guarded([this](const QString&) { OnChange(); }));
        row->addWidget(lblName);
        row->addWidget(txtName, 1);
        break;
    }
  }
  tolCmd->AddWidget(pnlName);
}

void TqoTableForm::CreatePages() {
  pagObject = new QTabWidget(this);
  pagObject->setObjectName(QStringLiteral("pagObject"));
  connect(pagObject, &QTabWidget::currentChanged, this,
          Guarded([this](int index) { PageChanged(index); }));
}

QWidget* TqoTableForm::AddPage(const char* Name, const QString& Caption) {
  auto* page = new QWidget;
  page->setObjectName(QLatin1String(Name));
  FPageGuard = true;
  pagObject->addTab(page, Caption);
  FPageGuard = false;
  FPageIndex = pagObject->currentIndex();
  return page;
}

QWidget* TqoTableForm::AddSourcePage() {
  tabSource = AddPage("tabSource", QStringLiteral("ソース"));
  txtSource = new TqoMemo(tabSource);
  txtSource->setObjectName(QStringLiteral("txtSource"));
  auto* box = new QVBoxLayout(tabSource);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(txtSource);
  // The editor announces its first change after the text was filled (its save point).
  connect(txtSource, &QsciScintilla::modificationChanged, this, Guarded([this](bool changed) {
            if (changed) OnChange();
          }));
  return tabSource;
}

void TqoTableForm::LayOut() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (mnuMain) column->setMenuBar(mnuMain);
  if (tolCmd) column->addWidget(tolCmd);
  column->addWidget(pagObject, 1);
}

void TqoTableForm::showEvent(QShowEvent* e) {
  TqoForm::showEvent(e);
  if (FShown) return;
  FShown = true;
  RunGuarded([this] { FormShow(); });
}

// ---- Names and captions ----

QString TqoTableForm::SchemaText() const {
  return cmbSchema ? cmbSchema->currentText() : QString();
}

QString TqoTableForm::NameText() const {
  return txtName ? txtName->text() : QString();
}

QString TqoTableForm::TableText() const {
  return cmbTable ? cmbTable->currentText() : QString();
}

QString TqoTableForm::ObjectCaption(TfrmObject* Owner, const TEditorValues& Values,
                                    const QString& Schema, const QString& Table,
                                    const QString& Name) {
  const auto param = [Owner](const char* name) {
    return Owner ? Owner->dbsMain->Params.Values(QLatin1String(name)) : QString();
  };
  const TRecParam rec = MakeRecParam(param("Server"), param("Database"), Schema, param("Port"),
                                     param("User_Name"), param("Password"), Name, QString(), Table);
  return Values.Title + QStringLiteral(" - ") + FormatWindowCaption(rec, Values.CaptionMode, false);
}

void TqoTableForm::ChangedIsNew() {
  if (IsNew()) {
    setWindowTitle(FValues.Title + QStringLiteral(" - ") + kNew);
    SetTaskCaption(kNew);
  } else {
    setWindowTitle(ObjectCaption(OwnerForm(), FValues, SchemaText(), TableText(), NameText()));
    SetTaskCaption(NameText());
  }
  // An existing object keeps its name and schema in its editor.
  if (pnlName) pnlName->setEnabled(IsNew());
  if (IsNew())
    if (QWidget* control = FirstFocusControl()) control->setFocus();
  UpdateActions();
}

QWidget* TqoTableForm::FirstFocusControl() const {
  return txtName;
}

// ---- Pages ----

QWidget* TqoTableForm::ActivePage() const {
  return pagObject ? pagObject->widget(FPageIndex) : nullptr;
}

void TqoTableForm::SetActivePage(QWidget* Page) {
  pagObject->setCurrentWidget(Page);
}

void TqoTableForm::SetInitialPage(QWidget* Page) {
  FPageGuard = true;
  pagObject->setCurrentWidget(Page);
  FPageGuard = false;
  FPageIndex = pagObject->currentIndex();
}

void TqoTableForm::SetPageVisible(QWidget* Page, bool Visible) {
  const int index = pagObject->indexOf(Page);
  if (index < 0) return;
  FPageGuard = true;
  pagObject->setTabVisible(index, Visible);
  if (!Visible && FPageIndex == index) pagObject->setCurrentIndex(0);
  FPageGuard = false;
  FPageIndex = pagObject->currentIndex();
}

bool TqoTableForm::PageVisible(QWidget* Page) const {
  const int index = pagObject->indexOf(Page);
  return index >= 0 && pagObject->isTabVisible(index);
}

void TqoTableForm::PageChanged(int Index) {
  if (FPageGuard || Index == FPageIndex) return;
  // Until the question is answered the page left is the window's page; refused, it comes back.
  struct TRevert {
    TqoTableForm* form;
    bool keep = false;
    ~TRevert() {
      if (keep) return;
      form->FPageGuard = true;
      form->pagObject->setCurrentIndex(form->FPageIndex);
      form->FPageGuard = false;
    }
  } revert{this};
  if (!pagObjectChanging()) return;
  revert.keep = true;
  FPageIndex = Index;
  UpdateActions();
  pagObjectChange();
}

bool TqoTableForm::pagObjectChanging() {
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
  return !Modified();
}

void TqoTableForm::ReloadPage() {
  pagObjectChange();
  UpdateActions();
}

void TqoTableForm::Reload(QObject* Sender) {
  if (Modified() && ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"),
                                   MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  ReloadPage();
}

void TqoTableForm::OnChange() {
  SetModified(true);
  UpdateActions();
}

void TqoTableForm::UpdateActions() {
  const bool toast = ToastReadOnly();
  if (actCompile) actCompile->setEnabled((Modified() || SourceActive()) && !toast);
  if (actDelete) actDelete->setEnabled(!IsNew() && !toast && !(tabData && ActivePage() == tabData));
  const bool output = !Modified() && !IsNew();
  for (QAction* action : {actOutput, actPrint, actSave})
    if (action) action->setEnabled(output);
}

// ---- Source text ----

QStringList TqoTableForm::SourceLines() const {
  QStringList lines;
  const int count = txtSource->Lines().Count();
  lines.reserve(count);
  for (int i = 0; i < count; ++i) lines << txtSource->Lines()[i];
  return lines;
}

void TqoTableForm::FillSource(const QStringList& Lines) {
  txtSource->BeginUpdate();
  txtSource->Lines().Clear();
  txtSource->Lines().SetText(Lines.join(QLatin1Char('\n')));
  txtSource->EndUpdate();
  txtSource->ClearUndo();
  txtSource->SetRowCol(0, 0);
  txtSource->SetModified(false);
}

// ---- Connection ----

TfrmObject* TqoTableForm::Connection() const {
  TfrmObject* owner = OwnerForm();
  if (!owner) throw Exception(QStringLiteral("接続がありません。"));
  return owner;
}

QString TqoTableForm::ConnectionParam(const char* Name) const {
  TfrmObject* owner = OwnerForm();
  return owner ? owner->dbsMain->Params.Values(QLatin1String(Name)) : QString();
}

QString TqoTableForm::DefaultSchema() const {
  return ConnectionParam("MetaDefSchema");
}

int TqoTableForm::ServerVersion() const {
  TfrmObject* owner = OwnerForm();
  return owner ? owner->DBVer : 0;
}

QString TqoTableForm::Quote(const QString& Name) const {
  return QuoteObjectName(Name, UseLowerName());
}

void TqoTableForm::OnControlExit(QWidget* Control, std::function<void()> Handler) {
  Control->installEventFilter(new TExitFilter(Control, std::move(Handler)));
}

void TqoTableForm::SetComboItems(TqoComboBox* Combo, const QStringList& Items) {
  const QString text = Combo->currentText();
  const QSignalBlocker block(Combo);
  Combo->clear();
  Combo->addItems(Items);
  if (Combo->isEditable())
    Combo->setEditText(text);
  else
    Combo->setCurrentIndex(Combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
}

void TqoTableForm::FillSchemaList(TqoComboBox* Combo) {
  QStringList names;
  Connection()->GetSchemaInfo(names, false);
  SetComboItems(Combo, names);
}

// ---- Window settings and completion ----

void TqoTableForm::LoadWindowSettings() {
  if (!AppRegistry) return;
  if (!AppRegistry->OpenKey(WindowSettingsKey(FValues.SettingsKey), true)) return;
  const QMdiSubWindow* sub = MdiWindow();
  if (!sub || !(sub->isMaximized() || sub->isMinimized())) {
    const int width = AppRegistry->GetInteger(QStringLiteral("Width"), this->width());
    const int height = AppRegistry->GetInteger(QStringLiteral("Height"), this->height());
    resize(width, height);
  }
  ReadWindowValues();
  AppRegistry->CloseKey();
}

void TqoTableForm::SaveWindowSettings() {
  if (!AppRegistry) return;
  if (!AppRegistry->OpenKey(WindowSettingsKey(FValues.SettingsKey), true)) return;
  // A maximised or minimised window keeps the last normal size.
  const QMdiSubWindow* sub = MdiWindow();
  if (!sub || !(sub->isMaximized() || sub->isMinimized())) {
    AppRegistry->WriteInteger(QStringLiteral("Width"), width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), height());
  }
  WriteWindowValues();
  AppRegistry->CloseKey();
}

TqoMemo* TqoTableForm::CodeAssistMemo() const {
  return SourceActive() ? txtSource : nullptr;
}

void TqoTableForm::WMCodeAssist(TMessageEvent& Message) {
  TqoMemo* memo = CodeAssistMemo();
  TfrmObject* owner = OwnerForm();
  if (!memo || !owner) return;
  RunCodeAssist(memo, this, qrySQL, DefaultSchema(), owner->DBVer, owner->g_bPostgresPlus,
                owner->DBAMODE, int(Message.WParam), int(Message.LParam));
}

// ---- Steps shared by the editors ----

void TqoTableForm::DefinitionNotFound() const {
  if (SourceMode == smShow)
    ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
  Abort();
}

void TqoTableForm::Refuse(const QString& Text, QWidget* Focus) {
  ShowMessageBox(Text, MB_ICONWARNING);
  if (Focus) Focus->setFocus();
  Abort();
}

bool TqoTableForm::NothingToCompile(const QStringList& Lines, int Icon) {
  if (!TrimBlanks(Lines.join(QStringLiteral("\r\n"))).isEmpty()) return false;
  ShowMessageBox(QStringLiteral("変更箇所が見つかりませんでした。"), Icon);
  SetIsNew(false);
  ReloadPage();
  return true;
}

bool TqoTableForm::RunChangeRoad(QStringList& Lines, const TChangeRoad& Road) {
  if (!TfrmDDLPreview::ShowWindow(Lines, Road.Schema, Road.Name)) return false;
  const QPointer<TfrmObject> owner = Connection();
  if (!IsNew()) owner->SaveBeforeSource(Road.Schema, Road.Name, ObjType(), -1, Road.TableName);
  TFDConnection* connection = owner->dbsMain;
  if (!RunGuarded([connection] { connection->StartTransaction(); })) return false;
  try {
    // A run with errors is no change made: nothing of it may be committed, or a re-created
    // table would lose its rows and a dropped object would stay dropped.
    if (!TfrmDDLExec::ShowWindow(owner, Lines, true)) Abort();
    if (Road.CommitAfterClose) TfrmDDLExec::WaitProc();
    connection->Commit();
  } catch (...) {
    try {
      connection->Rollback();
      TfrmDDLExec::LogRollback();
    } catch (...) {
      // The connection is gone; the first failure is the one to report.
    }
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
  if (Road.AfterCommit) RunGuarded(Road.AfterCommit);
  SetIsNew(false);
  if (Road.AfterSuccess) RunGuarded(Road.AfterSuccess);
  RunGuarded([this] { ReloadPage(); });
  BroadcastReload();
  RunGuarded([] { TfrmDDLExec::WaitProc(); });
  return true;
}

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
    const TWaitCursor wait;
    Connection()->ExecuteSQL(SQL);
  }
  ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
  SetModified(false);
  if (Broadcast) BroadcastReload();
  Close();
}

void TqoTableForm::PrintLines(const QString& Title, const std::function<QStringList()>& Lines) {
  TfrmPrint::ShowWindow(Title, [&] {
    TfrmPrint::BeginPrint();
    struct TEnd {
      ~TEnd() {
        RunGuarded([] { TfrmPrint::EndPrint(); });
      }
    } end;
    TfrmPrint::PrintSource(Title, Lines(), true);
  });
}

void TqoTableForm::SaveLinesToFile(const QString& Schema, const QString& Name,
                                   const QStringList& Lines) {
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("dlgSave"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(
      {QStringLiteral("SQLファイル(*.sql)"), QStringLiteral("すべてのファイル(*.*)")});
  const QString folder = AppOption.FileDir.isEmpty() ? DocumentsDir : AppOption.FileDir;
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  dialog.selectFile(SanitizeFileName(Schema + u'.' + Name) + QStringLiteral(".sql"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().constFirst();
  WriteTextFile(path, JoinLines(Lines), GetFileEncoding(), false);
  ShowMessageBox(QStringLiteral("スクリプトが出力されました。"), MB_ICONINFORMATION);
  AppOption.FileDir = QFileInfo(path).absolutePath() + u'/';
}

void TqoTableForm::WriteScript(QStringList Lines, QIODevice& Stream) {
  DeleteNullLines(Lines);
  WriteScriptText(Stream, JoinLines(Lines));
}
