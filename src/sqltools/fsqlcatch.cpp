#include "sqltools/fsqlcatch.h"

#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "services/qohhelp.h"
#include "services/qosub_caption.h"
#include "services/qosub_quote.h"
#include "sqltools/stmtstats.h"
#include "workspace/connselector.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/selectorwindow.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kTitle = QStringLiteral("SQLキャッチ");
const QString kSettings = QStringLiteral("SQLCATCH");
constexpr int kQueryColumn = 4;  // sub item of the statement text

QString CaptionFor(const TfrmObject* Owner) {
  return kTitle + QStringLiteral(" - ") + StatConnectionText(Owner, false);
}

}  // namespace

TqoForm* TfrmSQLCatch::Create(TfrmObject* AOwner) {
  AbortIfWindowOpen<TfrmSQLCatch>(CaptionFor(AOwner));
  // Until it is shown, a window that cannot open is dropped again with everything it made.
  std::unique_ptr<TfrmSQLCatch> form(
      new TfrmSQLCatch(frmMain ? static_cast<QWidget*>(frmMain) : AOwner));
  form->SetOwnerForm(AOwner);
  CheckStatStatements(*form->qryTrace);
  form->CreateTaskButton();
  form->SetWindowImage(105);
  LoadUserList(*form->qryTrace, form->cmbUser, StatConnectionUser(AOwner));
  CopyConnectionList(form->cmbDBName, AOwner);
  form->cmbDBNameChange();
  TfrmSQLCatch* window = form.release();
  window->Show();
  return window;
}

TfrmSQLCatch::TfrmSQLCatch(QWidget* AOwner) : TqoForm(AOwner) {
  setObjectName(QStringLiteral("frmSQLCatch"));
  setWindowTitle(kTitle);
  SetHelpContext(this, 51200);
  CreateActions();
  CreateComponents();
  resize(940, 560);
  InitForm();
  UpdateActions();
}

void TfrmSQLCatch::CreateActions() {
  auto action = [this](QAction*& target, const char* name, const QString& caption,
                       const QString& hint, int image, void (TfrmSQLCatch::*handler)()) {
    target = new QAction(caption, this);
    target->setObjectName(QLatin1String(name));
    target->setToolTip(hint.isEmpty() ? QString(caption).remove(u'&') : hint);
    target->setStatusTip(hint);
    if (frmMain && image >= 0) frmMain->SetImageIndex(target, image);
    if (handler)
      connect(target, &QAction::triggered, this,
              Guarded([this, handler](bool) { (this->*handler)(); }));
  };
  action(actRefresh, "actRefresh", QStringLiteral("表示(&V)"),
         QStringLiteral("トレース結果を表示します。"), 86, nullptr);
  connect(actRefresh, &QAction::triggered, this, Guarded([this](bool) { Reload(actRefresh); }));
  action(actSQLClear, "actSQLClear", QStringLiteral("クリア(&C)"), QString(), 41,
         &TfrmSQLCatch::actSQLClearExecute);
  action(actOutput, "actOutput", QStringLiteral("出力(&P)"),
         QStringLiteral("表の結果を外部に出力します。"), 36, nullptr);
  action(actExit, "actExit", QStringLiteral("終了(&X)"), QStringLiteral("画面を閉じます。"), 42,
         nullptr);
  connect(actExit, &QAction::triggered, this, Guarded([this](bool) { Close(); }));
  action(actExplan, "actExplan", QStringLiteral("実行計画(&P)"),
         QStringLiteral("トレース情報内で選択中のSQL文に対する実行計画を表示します。"), 89,
         &TfrmSQLCatch::actExplanExecute);
  action(actSQLCopy, "actSQLCopy", QStringLiteral("SQL文をコピー(&C)"),
         QStringLiteral("トレース情報内で選択中のSQL文を、クリップボードにコピーします。"), 21,
         &TfrmSQLCatch::actSQLCopyExecute);
  action(actIndexAdviser, "actIndexAdviser", QStringLiteral("インデックスアドバイザ(&I)"),
         QStringLiteral("使用されているインデックスを調べ、最適なインデックスを作成します。"), -1,
         &TfrmSQLCatch::actIndexAdviserExecute);
  action(actExcel, "actExcel", QStringLiteral("Excel出力"),
         QStringLiteral("実行結果をEXCELに出力します。"), 44, &TfrmSQLCatch::actExcelExecute);
  action(actCopy, "actCopy", QStringLiteral("クリップボード出力"),
         QStringLiteral("実行結果をクリップボードにコピーします。"), 21,
         &TfrmSQLCatch::actCopyExecute);
  action(actFind, "actFind", QStringLiteral("検索"), QString(), 23, nullptr);
  connect(actFind, &QAction::triggered, this, Guarded([this](bool) { Reload(actFind); }));
}

void TfrmSQLCatch::CreateComponents() {
  mnuTool = new QMenuBar(this);
  mnuTool->setObjectName(QStringLiteral("mnuTool"));
  mnuTool->setNativeMenuBar(false);
  mnuObject = mnuTool->addMenu(QStringLiteral("SQLキャッチ(&O)"));
  mnuObject->setObjectName(QStringLiteral("mnuObject"));
  mnuObject->addActions({actRefresh, actSQLClear});
  mnuObject->addSeparator();
  mnuObject->addActions({actExcel, actCopy});

  tolCmd = new QToolBar(this);
  tolCmd->setObjectName(QStringLiteral("tolCmd"));
  tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tolCmd->setIconSize(QSize(16, 16));
  tolCmd->setMovable(false);
  tolCmd->addAction(actRefresh);
  // The clear button carries its own caption; it follows its action otherwise.
  btnSQLClear = new QToolButton(tolCmd);
  btnSQLClear->setObjectName(QStringLiteral("btnSQLClear"));
  btnSQLClear->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnSQLClear->setAutoRaise(true);
  btnSQLClear->setText(QStringLiteral("クリア(&D)"));
  btnSQLClear->setIcon(actSQLClear->icon());
  connect(btnSQLClear, &QToolButton::clicked, actSQLClear, &QAction::trigger);
  connect(actSQLClear, &QAction::enabledChanged, btnSQLClear, &QWidget::setEnabled);
  tolCmd->addWidget(btnSQLClear);
  btnOutput = AddOutputButton(this, tolCmd, actOutput, {actExcel, actCopy}, popOutput);
  tolCmd->addAction(actExit);
  tolCmd->addWidget(AddDatabasePanel(tolCmd, cmbDBName, 300));
  connect(cmbDBName, &QComboBox::activated, this, Guarded([this](int) { cmbDBNameChange(); }));

  pnlFind = new QWidget(this);
  pnlFind->setObjectName(QStringLiteral("pnlFind"));
  txtFind = new TqoStrEdit(pnlFind);
  txtFind->setObjectName(QStringLiteral("txtFind"));
  txtFind->SetCharCase(ecLowerCase);
  btnFind = new QToolButton(pnlFind);
  btnFind->setObjectName(QStringLiteral("btnFind"));
  btnFind->setDefaultAction(actFind);
  btnFind->setToolButtonStyle(Qt::ToolButtonIconOnly);
  lblUser = new QLabel(QStringLiteral("ユーザー"), pnlFind);
  lblUser->setObjectName(QStringLiteral("lblUser"));
  cmbUser = new TqoComboBox(pnlFind);
  cmbUser->setObjectName(QStringLiteral("cmbUser"));
  cmbUser->SetStyle(csDropDown);
  cmbUser->SetCharCase(ecLowerCase);
  cmbUser->setMinimumWidth(160);
  lblUser->setBuddy(cmbUser);
  // The search box takes what the button, the user label and combo leave.
  auto* find = new QHBoxLayout(pnlFind);
  find->setContentsMargins(2, 2, 2, 2);
  find->setSpacing(0);
  find->addWidget(txtFind, 1);
  find->addWidget(btnFind);
  find->addSpacing(8);
  find->addWidget(lblUser);
  find->addSpacing(2);
  find->addWidget(cmbUser);

  lstTrace = new TqoListView(this);
  lstTrace->setObjectName(QStringLiteral("lstTrace"));
  lstTrace->AddColumn(QStringLiteral("ﾕｰｻﾞｰ"), 100);
  lstTrace->AddColumn(QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ"), 100);
  lstTrace->AddColumn(QStringLiteral("実行回数"), 100, Qt::AlignRight);
  lstTrace->AddColumn(QStringLiteral("処理時間(秒)"), 100, Qt::AlignRight);
  lstTrace->AddColumn(QStringLiteral("影響を受けた行"), 120, Qt::AlignRight);
  lstTrace->AddColumn(QStringLiteral("SQL"), 392);
  lstTrace->SetReadOnly(true);
  lstTrace->SetMultiSelect(false);
  popTrace = new QMenu(this);
  popTrace->setObjectName(QStringLiteral("popTrace"));
  popTrace->addActions({actExplan, actSQLCopy, actIndexAdviser});
  ConnectStatementList(
      this, lstTrace, popTrace, [this] { lstTraceSelectItem(); }, [this] { actExplanExecute(); });

  splTrace = AddStatementSplitter(this, QStringLiteral("splTrace"), lstTrace, txtQuery);

  qryTrace = new TFDQuery(this);
  qryTrace->setObjectName(QStringLiteral("qryTrace"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(mnuTool);
  layout->addWidget(tolCmd);
  layout->addWidget(pnlFind);
  layout->addWidget(splTrace, 1);
}

QString TfrmSQLCatch::StatisticsSQL(const QString& TimeColumn) {
  // The view counts milliseconds; the list's column is headed in seconds.
  const QString seconds = QStringLiteral("s.") + TimeColumn + QStringLiteral(" / 1000");
  return QStringLiteral(" SELECT") + QStringLiteral(" r.rolname,") + QStringLiteral(" d.datname,") +
         QStringLiteral(" s.calls,") + QStringLiteral(" ") + seconds +
         QStringLiteral(" AS total_time,") + QStringLiteral(" s.rows,") +
         QStringLiteral(" s.query") + StatStatementsFrom() +
         QStringLiteral(" AND ( UPPER(rolname) LIKE UPPER(:kensaku)") +
         QStringLiteral(" OR UPPER(datname) LIKE UPPER(:kensaku)") +
         QStringLiteral(" OR UPPER( to_char( calls , '999999999999' ) ) LIKE UPPER(:kensaku)") +
         QStringLiteral(" OR UPPER( to_char(") + seconds +
         QStringLiteral(" , '999999D999999') ) LIKE UPPER(:kensaku)") +
         QStringLiteral(" OR UPPER( to_char(rows , '999999999999') ) LIKE UPPER(:kensaku)") +
         QStringLiteral(" OR UPPER(query) LIKE UPPER(:kensaku)") + QStringLiteral(" )") +
         QStringLiteral(" AND UPPER(rolname) LIKE UPPER(:rolname)");
}

void TfrmSQLCatch::LoadStatistics(const QString& SearchWord, const QString& UserName) {
  TfrmObject* owner = OwnerForm();
  const TWaitCursor wait;
  if (frmMain) frmMain->SetLoopMessage(0, 0);
  lstTrace->BeginUpdate();
  lstTrace->ClearItems();
  const auto tidy = qScopeGuard([this] {
    qryTrace->Close();
    lstTrace->EndUpdate();
    lstTraceSelectItem();
    if (frmMain) frmMain->SetDefMessage();
  });
  if (!owner) return;
  const QString timeColumn = StatTimeColumn(*qryTrace);
  qryTrace->SQL.SetText(StatisticsSQL(timeColumn));
  qryTrace->ParamByName(QStringLiteral("datname")).SetAsString(owner->DBName);
  // The search word and the user name are found as typed: "%", "_" and "\" in them are no
  // wildcards.
  qryTrace->ParamByName(QStringLiteral("kensaku"))
      .SetAsString(QStringLiteral("%") + EscapeLikePattern(SearchWord) + QStringLiteral("%"));
  qryTrace->ParamByName(QStringLiteral("rolname"))
      .SetAsString(UserName == kAllUsers
                       ? QStringLiteral("%%")
                       : QStringLiteral("%") + EscapeLikePattern(UserName) + QStringLiteral("%"));
  qryTrace->Open();
  for (; !qryTrace->Eof(); qryTrace->Next()) {
    const auto field = [this](const char* name) {
      return qryTrace->FieldByName(QLatin1String(name));
    };
    TqoListItem* item = lstTrace->AddItem(field("rolname")->AsString());
    item->AddSubItem(field("datname")->AsString());
    item->AddSubItem(field("calls")->AsString());
    item->AddSubItem(field("total_time")->IsNull()
                         ? QString()
                         : QString::number(field("total_time")->AsFloat(), 'f', 6));
    item->AddSubItem(field("rows")->AsString());
    item->AddSubItem(field("query")->AsString());
  }
}

void TfrmSQLCatch::Reload(QObject* /*Sender*/) {
  LoadStatistics(txtFind->text().trimmed(), cmbUser->currentText().trimmed());
}

void TfrmSQLCatch::cmbDBNameChange() {
  TfrmObject* owner = SelectedConnection(cmbDBName);
  if (!owner) return;
  SetOwnerForm(owner);
  setWindowTitle(CaptionFor(owner));
  SetTaskCaption(StatConnectionText(owner, true));
  Reload(cmbDBName);
}

void TfrmSQLCatch::DBChange(QObject* /*Sender*/) {
  if (!RefreshConnectionList(cmbDBName)) Close();
}

void TfrmSQLCatch::UpdateActions() {
  const bool selected = lstTrace->Selected() != nullptr;
  actExplan->setEnabled(selected);
  actSQLCopy->setEnabled(selected);
  actIndexAdviser->setEnabled(selected && bool(Neighbours.frmIndexAdviser.Create));
  const bool rows = lstTrace->ItemCount() > 0;
  actOutput->setEnabled(rows);
  actExcel->setEnabled(rows);
  actCopy->setEnabled(rows);
}

void TfrmSQLCatch::lstTraceSelectItem() {
  txtQuery->Lines().SetText(SelectedStatement());
  UpdateActions();
}

QString TfrmSQLCatch::SelectedStatement() const {
  const TqoListItem* item = lstTrace->Selected();
  return item ? item->SubItem(kQueryColumn) : QString();
}

void TfrmSQLCatch::actSQLClearExecute() {
  if (ResetStatStatements(*qryTrace)) Reload(actSQLClear);
}

void TfrmSQLCatch::actExplanExecute() {
  if (!lstTrace->Selected()) return;
  ShowStatementPlan(OwnerForm(), SelectedStatement());
}

void TfrmSQLCatch::actSQLCopyExecute() {
  if (!lstTrace->Selected()) return;
  QApplication::clipboard()->setText(SelectedStatement());
}

void TfrmSQLCatch::actIndexAdviserExecute() {
  if (!lstTrace->Selected() || !OwnerForm() || !Neighbours.frmIndexAdviser.Create) return;
  const QString statement = SelectedStatement();
  TqoForm* adviser = Neighbours.frmIndexAdviser.Create(OwnerForm());
  if (!adviser) return;
  // The adviser takes the statement into its editor and analyses it as its own run command does.
  if (auto* editor = adviser->findChild<TqoMemo*>(QStringLiteral("txtSQL")))
    editor->Lines().SetText(statement);
  if (auto* run = adviser->findChild<QAction*>(QStringLiteral("actExec"))) run->trigger();
}

void TfrmSQLCatch::actExcelExecute() {
  if (lstTrace->ItemCount() == 0) return;
  ExcelOutputList(this, lstTrace, QStringLiteral("SQLCATCH"), {2, 3, 4}, false);
}

void TfrmSQLCatch::actCopyExecute() {
  if (lstTrace->ItemCount() == 0) return;
  CopyListToClipboard(lstTrace);
}

void TfrmSQLCatch::FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && Shift == Qt::NoModifier) {
    const QWidget* focus = window()->focusWidget();
    if (focus && (focus == txtFind || focus == cmbUser || cmbUser->isAncestorOf(focus))) {
      Key = 0;
      Reload(txtFind);
      return;
    }
  }
  TqoForm::FormKeyDown(Key, Shift);
}

void TfrmSQLCatch::showEvent(QShowEvent* e) {
  TqoForm::showEvent(e);
  if (FShown) return;
  FShown = true;
  SetToolButtonWidths(tolCmd);
}

void TfrmSQLCatch::LoadWindowSettings() {
  LoadWindowSize(this, kSettings);
}

void TfrmSQLCatch::SaveWindowSettings() {
  SaveWindowSize(this, kSettings);
}
