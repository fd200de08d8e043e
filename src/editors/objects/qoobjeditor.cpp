#include "editors/objects/qoobjeditor.h"

#include "editors/objects/objecttext.h"

#include "controls/qochklst.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/textfile.h"
#include "services/qohhelp.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_quote.h"
#include "workspace/codeassist.h"
#include "workspace/fddlexec.h"
#include "workspace/fddlpreview.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TqoObjectEditor::TqoObjectEditor(TfrmObject* AOwner, const QString& Title,
                                 const QString& SettingsName, int HelpContext, QSize ClientSize)
    : TqoForm(AOwner), FTitle(Title), FSettingsName(SettingsName) {
  SetHelpContext(this, HelpContext);
  QFont face(QStringLiteral("ＭＳ ゴシック"));
  face.setPixelSize(13);
  setFont(face);
  CreateFrame(ClientSize);
}

void TqoObjectEditor::CreateFrame(QSize ClientSize) {
  resize(ClientSize);
  setWindowTitle(FTitle + QStringLiteral(" - 新規"));

  actCompile =
      NewFormAction(this, "actCompile", QStringLiteral("作成(&C)"),
                    QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。"), 15);
  actDelete = NewFormAction(this, "actDelete", QStringLiteral("削除(&D)"),
                            QStringLiteral("オブジェクトを削除します。"), 41);
  actRefresh = NewFormAction(this, "actRefresh", QStringLiteral("戻す(&R)"),
                             QStringLiteral("表示中の情報を変更前の状態に戻します。"), 16);
  actExit = NewFormAction(this, "actExit", QStringLiteral("終了(&X)"),
                          QStringLiteral("画面を閉じます。"), 42);
  connect(actCompile, &QAction::triggered, this, Guarded([this](bool) { Compile(actCompile); }));
  connect(actDelete, &QAction::triggered, this, Guarded([this](bool) {
            if (actDelete->isEnabled()) actDeleteExecute();
          }));
  connect(actRefresh, &QAction::triggered, this, Guarded([this](bool) { Reload(actRefresh); }));
  connect(actExit, &QAction::triggered, this, Guarded([this](bool) { Close(); }));

  mnuMain = new QMenuBar(this);
  mnuMain->setObjectName(QStringLiteral("mnuMain"));
  mnuMain->setNativeMenuBar(false);
  mnuObject = mnuMain->addMenu(FTitle + QStringLiteral("(&O)"));
  mnuObject->setObjectName(QStringLiteral("mnuObject"));
  mnuObject->addAction(actCompile);
  mnuObject->addAction(actDelete);

  tolCmd = new QToolBar(this);
  tolCmd->setObjectName(QStringLiteral("tolCmd"));
  tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tolCmd->setIconSize(QSize(16, 16));
  tolCmd->setFloatable(false);
  tolCmd->setMovable(false);
  for (QAction* action : {actCompile, actDelete, actRefresh, actExit}) {
    tolCmd->addAction(action);
    // The buttons are 78 pixels wide, captions beside their pictures.
    if (auto* button = qobject_cast<QToolButton*>(tolCmd->widgetForAction(action)))
      button->setFixedWidth(78);
  }
  tolCmd->addSeparator();

  pnlName = new QWidget(tolCmd);
  pnlName->setObjectName(QStringLiteral("pnlName"));
  auto* nameRow = new QHBoxLayout(pnlName);
  nameRow->setContentsMargins(2, 0, 2, 0);
  nameRow->setSpacing(4);
  lblName = new QLabel(QStringLiteral("　名前"), pnlName);
  lblName->setObjectName(QStringLiteral("lblName"));
  txtName = new TqoStrEdit(pnlName);
  txtName->setObjectName(QStringLiteral("txtName"));
  txtName->SetCharCase(ecLowerCase);
  txtName->setMinimumWidth(200);
  nameRow->addWidget(lblName);
  nameRow->addWidget(txtName, 1);
  tolCmd->addWidget(pnlName);
  connect(txtName, &QLineEdit::textChanged, this, Guarded([this](const QString&) { OnChange(); }));

  pagObject = new QTabWidget(this);
  pagObject->setObjectName(QStringLiteral("pagObject"));
  tabDefine = new QWidget;
  tabDefine->setObjectName(QStringLiteral("tabDefine"));
  tabSource = new QWidget;
  tabSource->setObjectName(QStringLiteral("tabSource"));
  pagObject->addTab(tabDefine, QStringLiteral("定義情報"));
  pagObject->addTab(tabSource, QStringLiteral("ソース"));
  txtSource = new TqoMemo(tabSource);
  txtSource->setObjectName(QStringLiteral("txtSource"));
  qrySQL = NewQuery("qrySQL");
  auto* sourceBox = new QVBoxLayout(tabSource);
  sourceBox->setContentsMargins(0, 0, 0, 0);
  sourceBox->addWidget(txtSource);
  // The editor announces its first change after the text was filled (its save point).
  connect(txtSource, &QsciScintilla::modificationChanged, this, Guarded([this](bool changed) {
            if (changed) OnChange();
          }));
  connect(pagObject, &QTabWidget::currentChanged, this,
          Guarded([this](int index) { PageChanged(index); }));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->setMenuBar(mnuMain);
  column->addWidget(tolCmd);
  column->addWidget(pagObject, 1);
}

QString TqoObjectEditor::ObjectCaption(TfrmObject* Owner, const QString& Title,
                                       const QString& Name) {
  const auto param = [Owner](const char* name) {
    return Owner ? Owner->dbsMain->Params.Values(QLatin1String(name)) : QString();
  };
  const TRecParam rec =
      MakeRecParam(param("Server"), param("Database"), param("MetaDefSchema"), param("Port"),
                   param("User_Name"), param("Password"), Name, QString(), QString());
  return Title + QStringLiteral(" - ") + FormatWindowCaption(rec, 7, false);
}

TFDQuery* TqoObjectEditor::NewQuery(const char* Name) {
  auto* query = new TFDQuery(this);
  query->setObjectName(QLatin1String(Name));
  return query;
}

void TqoObjectEditor::MoveNamePanelBelowToolBar() {
  const QList<QAction*> actions = tolCmd->actions();
  for (qsizetype i = 0; i < actions.size(); ++i) {
    if (tolCmd->widgetForAction(actions[i]) != pnlName) continue;
    tolCmd->removeAction(actions[i]);
    // The separator before the panel goes with it.
    if (i > 0 && actions[i - 1]->isSeparator()) tolCmd->removeAction(actions[i - 1]);
    break;
  }
  pnlName->setParent(this);
  pnlName->layout()->setContentsMargins(6, 2, 6, 2);
  if (auto* column = qobject_cast<QVBoxLayout*>(layout()))
    column->insertWidget(column->indexOf(tolCmd) + 1, pnlName);
  pnlName->show();
}

QString TqoObjectEditor::Quoted(const QString& Name) const {
  // An existing object's names are those of the catalogs; a new one's as typed.
  return IsNew() ? QuoteObjectName(Name, UseLowerName()) : QuoteCatalogName(Name, UseLowerName());
}

QString TqoObjectEditor::QuotedName() const {
  return Quoted(txtName->text());
}

// ---- Actions and pages ----

void TqoObjectEditor::OnChange() {
  SetModified(true);
  UpdateActions();
}

void TqoObjectEditor::UpdateActions() {
  actCompile->setEnabled(Modified() || SourceActive());
  actDelete->setEnabled(!IsNew());
}

bool TqoObjectEditor::SourceActive() const {
  return FPageIndex == pagObject->indexOf(tabSource);
}

void TqoObjectEditor::SetPage(QWidget* Page) {
  pagObject->setCurrentWidget(Page);
}

void TqoObjectEditor::SetInitialPage(QWidget* Page) {
  FPageGuard = true;
  pagObject->setCurrentWidget(Page);
  FPageGuard = false;
  FPageIndex = pagObject->currentIndex();
}

void TqoObjectEditor::PageChanged(int Index) {
  if (FPageGuard || Index == FPageIndex) return;
  // Until the question is answered the page left is the window's page; refused, it comes back.
  struct TRevert {
    TqoObjectEditor* form;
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

bool TqoObjectEditor::pagObjectChanging() {
  if (Modified()) {
    const int answer =
        ShowMessageBox(QStringLiteral("情報が変更されています。コンパイルしますか？"),
                       MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDYES)
      Compile(this);
    else if (answer == IDNO)
      SetModified(false);
    else
      return false;
  }
  return !Modified();
}

void TqoObjectEditor::pagObjectChange() {
  ShowDefine();
}

void TqoObjectEditor::Reload(QObject* Sender) {
  if (Modified() && ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"),
                                   MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // The page shown is read again, as when it is chosen.
  pagObjectChange();
}

void TqoObjectEditor::ChangedIsNew() {
  if (IsNew()) {
    setWindowTitle(FTitle + QStringLiteral(" - 新規"));
    SetTaskCaption(QStringLiteral("新規"));
  } else {
    setWindowTitle(ObjectCaption(OwnerForm(), FTitle, txtName->text()));
    SetTaskCaption(txtName->text());
  }
  // The name of an existing object cannot be changed.
  pnlName->setEnabled(IsNew());
  pagObject->setTabVisible(pagObject->indexOf(tabSource), !IsNew());
  // A new object has no source page: its window shows the definition.
  if (IsNew() && SourceActive()) SetInitialPage(tabDefine);
  if (IsNew()) txtName->setFocus();
  UpdateActions();
}

void TqoObjectEditor::WMCodeAssist(TMessageEvent& Message) {
  TfrmObject* owner = OwnerForm();
  if (!owner) return;
  RunCodeAssist(txtSource, this, qrySQL,
                owner->dbsMain->Params.Values(QStringLiteral("MetaDefSchema")), owner->DBVer,
                owner->g_bPostgresPlus, owner->DBAMODE, int(Message.WParam), int(Message.LParam));
}

void TqoObjectEditor::LoadWindowSettings() {
  if (!AppRegistry) return;
  if (!AppRegistry->OpenKey(WindowSettingsKey(FSettingsName), true)) return;
  const int width = AppRegistry->GetInteger(QStringLiteral("Width"), this->width());
  const int height = AppRegistry->GetInteger(QStringLiteral("Height"), this->height());
  AppRegistry->CloseKey();
  resize(width, height);
}

void TqoObjectEditor::SaveWindowSettings() {
  if (!AppRegistry) return;
  if (QMdiSubWindow* sub = MdiWindow(); sub && (sub->isMaximized() || sub->isMinimized())) return;
  if (!AppRegistry->OpenKey(WindowSettingsKey(FSettingsName), true)) return;
  AppRegistry->WriteInteger(QStringLiteral("Width"), width());
  AppRegistry->WriteInteger(QStringLiteral("Height"), height());
  AppRegistry->CloseKey();
}

// ---- Source text ----

void TqoObjectEditor::FillSource(const QStringList& Lines) {
  txtSource->Lines().Clear();
  txtSource->Lines().SetText(Lines.join(QLatin1Char('\n')));
  txtSource->ClearUndo();
  txtSource->SetRowCol(0, 0);
  txtSource->SetModified(false);
}

QStringList TqoObjectEditor::SourceLines() const {
  QStringList lines;
  const int count = txtSource->Lines().Count();
  for (int i = 0; i < count; ++i) lines << txtSource->Lines()[i];
  return lines;
}

// ---- The road of a change ----

bool TqoObjectEditor::NothingToCompile(const QStringList& Lines) {
  if (!TrimBlanks(Lines.join(QStringLiteral("\r\n"))).isEmpty()) return false;
  ShowMessageBox(QStringLiteral("変更箇所が見つかりませんでした。"), MB_ICONWARNING);
  SetIsNew(false);
  SetModified(false);
  ShowDefine();
  return true;
}

void TqoObjectEditor::ExecuteChange(QStringList& Lines, const QString& Name, int ObjectType,
                                    const QList<TSecretLine>& Secrets, const QString& Schema,
                                    const std::function<void()>& Committed) {
  // What the user sees, in the preview, in a file saved from it and in the log, is the text with
  // its secrets masked; the statements run with them.
  for (QString& line : Lines)
    for (const TSecretLine& secret : Secrets)
      if (line == secret.Run) line = secret.Shown;
  if (!TfrmDDLPreview::ShowWindow(Lines, Schema, Name)) return;
  const QPointer<TfrmObject> owner = OwnerForm();
  if (!owner) Abort();
  if (!IsNew()) owner->SaveBeforeSource(Schema, Name, ObjectType, -1, QString());
  const TDDLStatementRunner runner = [owner, Secrets](const QString& SQL) {
    if (!owner) throw Exception(QStringLiteral("接続ウィンドウが閉じられています。"));
    QStringList lines = SQL.split(u'\n');
    for (QString& line : lines)
      for (const TSecretLine& secret : Secrets)
        if (line == secret.Shown) line = secret.Run;
    // Each statement under a savepoint of its own: a failure takes back only itself.
    TFDConnection* connection = owner->dbsMain;
    connection->StartTransaction();
    try {
      owner->ExecuteSQL(lines.join(u'\n'));
    } catch (...) {
      try {
        connection->Rollback();
      } catch (...) {
        // The statement's own error is the one to log.
      }
      throw;
    }
    connection->Commit();
  };
  // A failure of the transaction start or of the wait is shown; the window stays modified.
  RunGuarded([&] {
    TFDConnection* connection = owner->dbsMain;
    connection->StartTransaction();
    try {
      // Only a clean run is a change made; after any error nothing of it is kept.
      if (!TfrmDDLExec::ShowWindow(runner, Lines, true)) Abort();
      connection->Commit();
    } catch (...) {
      try {
        connection->Rollback();
        TfrmDDLExec::LogRollback();
      } catch (...) {
        // The connection is gone; the first failure is the one to report.
      }
      // A run with errors has been logged by the execution window; it ends silently. Anything
      // else (a refused commit among them) must not pass for a change that was made.
      throw;
    }
    owner->SaveAfterSource(Schema, Name, ObjectType, -1, QString());
    if (Committed) Committed();
    SetIsNew(false);
    SetModified(false);
    ShowDefine();
  });
  RunGuarded([] { TfrmDDLExec::WaitProc(); });
}

void TqoObjectEditor::WriteScript(QStringList Lines, QIODevice& Stream) {
  DeleteNullLines(Lines);
  const TTextEncoding encoding = qobject_cast<QBuffer*>(&Stream) ? teUTF16LE : GetFileEncoding();
  Stream.write(EncodeText(JoinLines(Lines), encoding, false));
}

TQueryCloser::~TQueryCloser() {
  try {
    query_->Close();
  } catch (...) {
    // Closing only frees the rows; there is nothing to report.
  }
}

// ---- Privilege check lists ----

TqoCheckListBox* CreatePrivilegeList(QWidget* Parent, const char* Name,
                                     const std::function<void()>& Changed) {
  auto* list = new TqoCheckListBox(Parent);
  list->setObjectName(QLatin1String(Name));
  list->Style = lbOwnerDrawFixed;
  list->OnDrawItem = DrawPrivilegeLine;
  list->OnClickCheckL = [Changed] { RunGuarded(Changed); };
  list->OnClickCheckR = [list, Changed] {
    RunGuarded(Changed);
    // The colour of the line follows its right box.
    list->viewport()->update();
  };
  return list;
}

void DrawPrivilegeLine(TqoCheckListBox* Control, int Index, QPainter* Canvas, const QRect& Rect,
                       QStyle::State State) {
  if (Control->CheckedR(Index)) Canvas->setPen(Qt::red);
  // Two pixels right of the boxes; centred in the line, so that descenders and underscores are
  // not cut off at its lower edge.
  Canvas->drawText(Rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   Control->item(Index)->text());
}

QString CreateLineText(const QString& Name) {
  return Name + QStringLiteral(" [CREATE]");
}

QString UsageLineText(const QString& Name) {
  return Name + QStringLiteral(" [USAGE] ");
}

QString PrivilegeLineName(const QString& Text) {
  return Text.left(Text.size() - 9);
}

void AppendGrantChange(QStringList& Lines, bool Left, bool Right, bool ReadRight,
                       const QString& Grant, const QString& Revoke, const QString& Option) {
  if (Left) {
    if (!Right && ReadRight) Lines << Revoke << StatementEnd;
    Lines << (Right ? Grant + Option : Grant) << StatementEnd;
  } else {
    Lines << Revoke << StatementEnd;
  }
}

QWidget* TitledPanel(QWidget* Parent, const char* Name, const QString& Title, QWidget* Content) {
  auto* panel = new QWidget(Parent);
  panel->setObjectName(QLatin1String(Name));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(1);
  auto* title = new QLabel(Title, panel);
  title->setFrameShape(QFrame::Panel);
  title->setFrameShadow(QFrame::Raised);
  title->setContentsMargins(4, 2, 4, 2);
  column->addWidget(title);
  Content->setParent(panel);
  column->addWidget(Content, 1);
  return panel;
}
