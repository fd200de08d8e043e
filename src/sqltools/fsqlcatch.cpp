/*
 * Lists the statements PostgreSQL has counted, with their role, database, calls, time and rows,
 * narrowed by a search word and a user name. Create opens the window for a connection and fills
 * the user choice. The search button, the Enter key and a change of database all lead to Reload,
 * which passes the two filter texts to LoadStatistics; that runs the text from StatisticsSQL on
 * qryTrace and fills lstTrace. The selected row can then be handed to the index adviser together
 * with the role that ran it. The owner form supplies the connection, so it has to be switched
 * before reading again.
 */
#include "sqltools/fsqlcatch.h"

#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "services/qohhelp.h"
#include "services/qosub_caption.h"
#include "services/qosub_quote.h"
#include "sqltools/findexadviser.h"
#include "sqltools/stmtstats.h"
#include "workspace/connselector.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

namespace {

const QString kTitle = QStringLiteral("SQLキャッチ");
const QString kSettings = QStringLiteral("SQLCATCH");
// Counted from 0 without the caption, which is the role: database 0, calls 1, time 2, rows 3,
// statement 4. It has to change together with the AddColumn and AddSubItem calls.
constexpr int kQueryColumn = 4;  // sub item of the statement text

QString CaptionFor(const TfrmObject* Owner) {
  return kTitle + QStringLiteral(" - ") + StatConnectionText(Owner, false);
}

}  // namespace

TqoForm* TfrmSQLCatch::Create(TfrmObject* AOwner) {
  return OpenWindow<TfrmSQLCatch>(AOwner, CaptionFor(AOwner), 105, [AOwner](TfrmSQLCatch& form) {
    LoadUserList(*form.qryTrace, form.cmbUser, StatConnectionUser(AOwner));
  });
}

// The actions come first because CreateComponents takes the icon of actSQLClear and ties btnFind
// to actFind. UpdateActions comes after the components because it asks lstTrace for its selection.
TfrmSQLCatch::TfrmSQLCatch(QWidget* AOwner)
    : TqoStatementListForm(AOwner, kSettings, {QStringLiteral("SQLCATCH"), {2, 3, 4}, false}) {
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
  CreateStatementActions(
      QStringLiteral("クリア(&C)"),
      {.Refresh = QStringLiteral("トレース結果を表示します。"),
       .Output = QStringLiteral("表の結果を外部に出力します。"),
       .Exit = QStringLiteral("画面を閉じます。"),
       .Explain = QStringLiteral("トレース情報内で選択中のSQL文に対する実行計画を表示します。"),
       .SQLCopy = QStringLiteral("トレース情報内で選択中のSQL文を、クリップボードにコピーします。"),
       .Excel = QStringLiteral("実行結果をEXCELに出力します。"),
       .Copy = QStringLiteral("実行結果をクリップボードにコピーします。")});
  actIndexAdviser = NewFormAction(
      this, "actIndexAdviser", QStringLiteral("インデックスアドバイザ(&I)"),
      QStringLiteral("使用されているインデックスを調べ、最適なインデックスを作成します。"), -1);
  connect(actIndexAdviser, &QAction::triggered, this,
          Guarded([this](bool) { actIndexAdviserExecute(); }));
  actFind = NewFormAction(this, "actFind", QStringLiteral("検索"), QString(), 23);
  connect(actFind, &QAction::triggered, this, Guarded([this](bool) { Reload(actFind); }));
}

void TfrmSQLCatch::CreateComponents() {
  CreateCommandBars(QStringLiteral("SQLキャッチ(&O)"));
  // The clear button carries its own caption; it follows its action otherwise.
  btnSQLClear = new QToolButton(tolCmd);
  btnSQLClear->setObjectName(QStringLiteral("btnSQLClear"));
  btnSQLClear->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnSQLClear->setAutoRaise(true);
  btnSQLClear->setText(QStringLiteral("クリア(&D)"));
  btnSQLClear->setIcon(actSQLClear->icon());
  // Click and enabled state are connected one by one, since setDefaultAction would also replace
  // the button's caption with the action's.
  connect(btnSQLClear, &QToolButton::clicked, actSQLClear, &QAction::trigger);
  connect(actSQLClear, &QAction::enabledChanged, btnSQLClear, &QWidget::setEnabled);
  tolCmd->addWidget(btnSQLClear);
  AddOutputAndExit();
  tolCmd->addWidget(AddDatabasePanel(tolCmd, cmbDBName, 300));
  // The activated signal comes only from a choice by the user, so setting the combo's index in
  // code does not start a reading.
  connect(cmbDBName, &QComboBox::activated, this, Guarded([this](int) { cmbDBNameChange(); }));

  pnlFind = new QWidget(this);
  pnlFind->setObjectName(QStringLiteral("pnlFind"));
  txtFind = new TqoStrEdit(pnlFind);
  txtFind->setObjectName(QStringLiteral("txtFind"));
  // Forcing lower case loses no matches, because the query puts both sides of its comparisons into
  // upper case. The same holds for the user box.
  txtFind->SetCharCase(ecLowerCase);
  btnFind = new QToolButton(pnlFind);
  btnFind->setObjectName(QStringLiteral("btnFind"));
  btnFind->setDefaultAction(actFind);
  btnFind->setToolButtonStyle(Qt::ToolButtonIconOnly);
  CreateUserChoice(pnlFind);
  cmbUser->SetStyle(csDropDown);
  cmbUser->SetCharCase(ecLowerCase);
  cmbUser->setMinimumWidth(160);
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
  // The first column shows the item's caption and the others its sub items, in the order
  // LoadStatistics adds them.
  lstTrace->AddColumn(QStringLiteral("ﾕｰｻﾞｰ"), 100);
  lstTrace->AddColumn(QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ"), 100);
  lstTrace->AddColumn(QStringLiteral("実行回数"), 100, Qt::AlignRight);
  lstTrace->AddColumn(QStringLiteral("処理時間(秒)"), 100, Qt::AlignRight);
  lstTrace->AddColumn(QStringLiteral("影響を受けた行"), 120, Qt::AlignRight);
  lstTrace->AddColumn(QStringLiteral("SQL"), 392);
  qryTrace = new TFDQuery(this);
  qryTrace->setObjectName(QStringLiteral("qryTrace"));
  splTrace = SetStatementList(lstTrace, kQueryColumn, qryTrace,
                              {actExplan, actSQLCopy, actIndexAdviser}, QStringLiteral("splTrace"));

  LayOut({pnlFind, splTrace}, splTrace);
}

// View and TimeColumn are inserted as text because a parameter cannot stand for an identifier; the
// filter values stay parameters. The time is always returned as total_time, whatever the source
// column is called, so LoadStatistics can read it by one name. For example, 1500 milliseconds come
// back as 1.5.
QString TfrmSQLCatch::StatisticsSQL(const QString& View, const QString& TimeColumn) {
  // The view counts milliseconds; the list's column is headed in seconds.
  const QString seconds =
      QStringLiteral("s.") + TimeColumn + QStringLiteral(" / CAST(1000 AS pg_catalog.float8)");
  // The search word may match any of the six columns, numbers being compared as text; to_char pads
  // them with blanks, which the "%" around the word absorbs. The parentheses keep the OR terms
  // together, so the role condition after them applies to each match. The leading AND needs the
  // text from StatStatementsFrom to end in a condition.
  return QStringLiteral(" SELECT") + QStringLiteral(" r.rolname,") + QStringLiteral(" d.datname,") +
         QStringLiteral(" s.calls,") + QStringLiteral(" ") + seconds +
         QStringLiteral(" AS total_time,") + QStringLiteral(" s.rows,") +
         QStringLiteral(" s.query") + StatStatementsFrom(View) +
         QStringLiteral(" AND ( pg_catalog.upper(rolname) LIKE pg_catalog.upper(:kensaku)") +
         QStringLiteral(" OR pg_catalog.upper(datname) LIKE pg_catalog.upper(:kensaku)") +
         QStringLiteral(
             " OR pg_catalog.upper( pg_catalog.to_char( calls , '999999999999' ) ) LIKE "
             "pg_catalog.upper(:kensaku)") +
         QStringLiteral(" OR pg_catalog.upper( pg_catalog.to_char(") + seconds +
         QStringLiteral(" , '999999D999999') ) LIKE pg_catalog.upper(:kensaku)") +
         QStringLiteral(
             " OR pg_catalog.upper( pg_catalog.to_char(rows , '999999999999') ) LIKE "
             "pg_catalog.upper(:kensaku)") +
         QStringLiteral(" OR pg_catalog.upper(query) LIKE pg_catalog.upper(:kensaku)") +
         QStringLiteral(" )") +
         QStringLiteral(" AND pg_catalog.upper(rolname) LIKE pg_catalog.upper(:rolname)");
}

// An empty search word turns into "%%", which matches any value that is not null. The old rows are
// cleared before the query runs, so a failed reading leaves an empty list, not outdated figures.
void TfrmSQLCatch::LoadStatistics(const QString& SearchWord, const QString& UserName) {
  TfrmObject* owner = OwnerForm();
  const TWaitCursor wait;
  if (frmMain) frmMain->SetLoopMessage(0, 0);
  lstTrace->BeginUpdate();
  lstTrace->ClearItems();
  // Runs on each way out, including an exception from the query, so that EndUpdate always answers
  // BeginUpdate. StatementSelected is called because the row selected earlier went with
  // ClearItems.
  const auto tidy = qScopeGuard([this] {
    qryTrace->Close();
    lstTrace->EndUpdate();
    StatementSelected();
    if (frmMain) frmMain->SetDefMessage();
  });
  // This return stands after the guard, so the list is released for drawing even when there is no
  // owner.
  if (!owner) return;
  // Looked up on every reading: the window may have changed its connection since it opened.
  const TStatStatements view = CheckStatStatements(*qryTrace);
  // CheckStatStatements was given the same query object, so the statement's text is set only after
  // it has finished.
  qryTrace->SQL.SetText(StatisticsSQL(view.View, view.TimeColumn));
  // This parameter does not occur in the text StatisticsSQL writes itself; it belongs to the part
  // added by StatStatementsFrom.
  qryTrace->ParamByName(QStringLiteral("datname")).SetAsString(owner->DBName);
  // The search word and the user name are found as typed: "%", "_" and "\" in them are no
  // wildcards.
  qryTrace->ParamByName(QStringLiteral("kensaku"))
      .SetAsString(QStringLiteral("%") + EscapeLikePattern(SearchWord) + QStringLiteral("%"));
  // A user name is searched for as a part of the role name: "app" also finds "app_admin". The
  // entry for all users becomes "%%" and excludes no role.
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
    // A null time shows as an empty cell rather than as zero. Other values get six decimals and a
    // point in any locale, so 1.5 reads "1.500000".
    item->AddSubItem(field("total_time")->IsNull()
                         ? QString()
                         : QString::number(field("total_time")->AsFloat(), 'f', 6));
    item->AddSubItem(field("rows")->AsString());
    item->AddSubItem(field("query")->AsString());
  }
}

// The sender makes no difference: each caller gets a reading with the current contents of both
// boxes.
void TfrmSQLCatch::Reload(QObject* /*Sender*/) {
  LoadStatistics(txtFind->text().trimmed(), cmbUser->currentText().trimmed());
}

// The new owner has to be set before Reload, because LoadStatistics takes the connection's
// database from OwnerForm. If the combo yields no connection, the window keeps its present one.
void TfrmSQLCatch::cmbDBNameChange() {
  TfrmObject* owner = SelectedConnection(cmbDBName);
  if (!owner) return;
  SetOwnerForm(owner);
  setWindowTitle(CaptionFor(owner));
  SetTaskCaption(ConnectionTaskCaption(kTitle, owner));
  Reload(cmbDBName);
}

void TfrmSQLCatch::UpdateActions() {
  TqoStatementListForm::UpdateActions();
  // The Create entry for the adviser may be empty, and the action is then disabled even with a row
  // selected.
  actIndexAdviser->setEnabled(lstTrace->Selected() && bool(Neighbours.frmIndexAdviser.Create));
}

// The role is the item's caption, as LoadStatistics stores it; with no selection the result is
// empty.
QString TfrmSQLCatch::SelectedStatementRole() const {
  const TqoListItem* item = lstTrace->Selected();
  return item ? item->Caption() : QString();
}

// Repeats the tests of UpdateActions and adds one for the owner, whose connection is needed both
// to work out the role and to open the adviser. The statement must be handed over before the run
// action is triggered, since that analyses what the editor holds.
void TfrmSQLCatch::actIndexAdviserExecute() {
  if (!lstTrace->Selected() || !OwnerForm() || !Neighbours.frmIndexAdviser.Create) return;
  const QString statement = SelectedStatement();
  const sqltools::TStatementRole role =
      sqltools::StatementRoleOf(OwnerForm()->dbsMain, SelectedStatementRole());
  auto* adviser = qobject_cast<TfrmIndexAdviser*>(Neighbours.frmIndexAdviser.Create(OwnerForm()));
  if (!adviser) return;
  // The adviser takes the statement into its editor and analyses it as its own run command does.
  adviser->SetRecordedStatement(statement, role);
  adviser->actExec->trigger();
}

// Enter without modifiers starts the search only while the focus is in one of the two filter
// boxes; other keys go on to TqoForm. In an editable combo the focus sits on the inner line edit,
// hence the ancestor test. Setting Key to 0 reports the key as used.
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
