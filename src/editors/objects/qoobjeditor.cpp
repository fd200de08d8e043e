#include "editors/objects/qoobjeditor.h"

#include "controls/commandtoolbar.h"
#include "editors/objects/objecttext.h"

#include "controls/qochklst.h"
#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "services/qohhelp.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_quote.h"
#include "workspace/fddlexec.h"
#include "workspace/fddlpreview.h"
#include "workspace/fobject.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TqoObjectEditor::TqoObjectEditor(TfrmObject* AOwner, const QString& Title,
                                 const QString& SettingsName, int HelpContext, QSize ClientSize)
    : TqoObjectForm(AOwner, SettingsName), FTitle(Title) {
  SetHelpContext(this, HelpContext);
  QFont face(QStringLiteral("ＭＳ ゴシック"));
  face.setPixelSize(13);
  setFont(face);
  CreateFrame(ClientSize);
}

void TqoObjectEditor::CreateFrame(QSize ClientSize) {
  resize(ClientSize);
  setWindowTitle(FTitle + QStringLiteral(" - 新規"));

  CreateStandardActions();
  CreateObjectMenu(FTitle, {actCompile, actDelete});

  tolCmd = NewCommandToolBar(this, "tolCmd");
  tolCmd->setFloatable(false);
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
  txtName = NewNameEdit(pnlName);
  nameRow->addWidget(lblName);
  nameRow->addWidget(txtName, 1);
  tolCmd->addWidget(pnlName);

  CreatePages();
  tabDefine = AddPage("tabDefine", QStringLiteral("定義情報"));
  AddSourcePage();
  LayOutFrame(tolCmd);
}

QString TqoObjectEditor::ObjectCaption(TfrmObject* Owner, const QString& Title,
                                       const QString& Name) {
  return OwnerCaption(Owner, Title, 7, OwnerParam(Owner, "MetaDefSchema"), QString(), Name);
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
  return QuoteObjectName(Name, UseLowerName());
}

QString TqoObjectEditor::QuotedName() const {
  // An existing object's name is the catalogs'; a new one's as the user typed it.
  return IsNew() ? QuoteTypedName(txtName->text(), UseLowerName()) : Quoted(txtName->text());
}

// ---- New and existing objects ----

void TqoObjectEditor::ChangedIsNew() {
  // The name of an existing object cannot be changed.
  ShowIsNew(FTitle, ObjectCaption(OwnerForm(), FTitle, NameText()));
  pagObject->setTabVisible(pagObject->indexOf(tabSource), !IsNew());
  // A new object has no source page: its window shows the definition.
  if (IsNew() && SourceActive()) SetInitialPage(tabDefine);
  if (IsNew()) txtName->setFocus();
  UpdateActions();
}

// ---- The road of a change ----

void TqoObjectEditor::ExecuteChange(QStringList& Lines, const QString& Name, int ObjectType,
                                    const QList<TSecretLine>& Secrets, const QString& Schema,
                                    const std::function<void()>& Committed) {
  // What the user sees, in the preview, in a file saved from it and in the log, is the text with
  // its secrets masked; the statements run with them.
  for (QString& line : Lines)
    for (const TSecretLine& secret : Secrets)
      if (line == (secret.Written.isEmpty() ? secret.Run : secret.Written)) line = secret.Shown;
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
    // A run with errors has been logged by the execution window; it ends silently. Anything
    // else (a refused commit among them) must not pass for a change that was made.
    CommitCleanRun(connection, [&] { return TfrmDDLExec::ShowWindow(runner, Lines, true); });
    owner->SaveAfterSource(Schema, Name, ObjectType, -1, QString());
    if (Committed) Committed();
    SetIsNew(false);
    SetModified(false);
    ShowDefine();
  });
  RunGuarded([] { TfrmDDLExec::WaitProc(); });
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
