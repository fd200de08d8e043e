/*
 * Matches the statements recorded by the server against the tables of one schema and lists which
 * statement names which table. cmbDBNameChange takes over a connection and fills the schema, table
 * and user choices; Reload then runs BuildAccessMatrix, which reads the texts, has BuildAccessRows
 * compare them as plain text without parsing SQL, and fills lstCRUD. qryPlan serves the schema
 * lookup, the user list and the statements in turn, so one reading has to end before the next
 * begins.
 */
#include "sqltools/fsqlcrud.h"

#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "sqltools/stmtstats.h"
#include "workspace/connselector.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("テーブルアクセス表");
const QString kSettings = QStringLiteral("SQLCRUD");
const QString kEveryTable = QStringLiteral("*");
// Counted from 0: the four marks take 0 to 3, so this must change together with the sub items set
// in BuildAccessMatrix.
constexpr int kStatementColumn = 4;  // sub item of the statement text

QString CaptionFor(const TfrmObject* Owner) {
  return kTitle + QStringLiteral(" - ") + StatConnectionText(Owner, false);
}

// Upper case for the ASCII letters only: other letters stay as they are, as the server's
// identifiers would.
QString AsciiUpper(QString Text) {
  for (QChar& c : Text)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - (u'a' - u'A'));
  return Text;
}

// Line breaks as one LF, so that statements sent with LF (as clients on this system send them)
// and with CR LF are looked at alike.
QString UnifyLineBreaks(QString Text) {
  Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Text.replace(u'\r', u'\n');
  return Text;
}

}  // namespace

// Builds each accepted surrounding of the name and looks for it in the folded text. For the table
// orders, "select * from Orders where id = 1" matches between two blanks and "delete from orders"
// by the test of the end, while "from orders, items" does not match.
bool TableNameOccurs(const QString& Table, const QString& Statement) {
  const QString N = AsciiUpper(Table);
  const QString V = UnifyLineBreaks(AsciiUpper(Statement));
  // An empty name would shrink the forms to two blanks or two quotes and match unrelated
  // statements.
  if (N.isEmpty()) return false;
  const QString blank = QStringLiteral(" ");
  const QString lf = QStringLiteral("\n");
  const QString quote = QStringLiteral("\"");
  const QString dot = QStringLiteral(".");
  for (const QString& form : {blank + N + blank, lf + N + blank, blank + N + lf, quote + N + quote,
                              dot + N + blank, dot + N + lf})
    if (V.contains(form)) return true;
  return V.endsWith(blank + N);
}

// The words are looked for in the whole text, so the marks describe the statement and not what
// happens to the table: "INSERT INTO log SELECT id FROM orders" gives the rows of both log and
// orders the marks for insert and select.
QList<TAccessRow> BuildAccessRows(const QStringList& Tables, const QStringList& Statements) {
  QList<TAccessRow> rows;
  for (const QString& table : Tables) {
    for (const QString& statement : Statements) {
      if (!TableNameOccurs(table, statement)) continue;
      const QString U = AsciiUpper(statement.trimmed());
      TAccessRow row;
      row.Table = table;
      row.Insert = U.contains(QStringLiteral("INSERT"));
      row.Select = U.contains(QStringLiteral("SELECT"));
      row.Update = U.contains(QStringLiteral("UPDATE"));
      row.Delete = U.contains(QStringLiteral("DELETE"));
      row.Statement = statement;
      // A statement without any of the four words, such as "TRUNCATE orders", names the table but
      // gets no row.
      if (row.Insert || row.Select || row.Update || row.Delete) rows.append(row);
    }
  }
  return rows;
}

TqoForm* TfrmSQLCRUD::Create(TfrmObject* AOwner) {
  // An open window is recognised by this caption, so cmbDBNameChange has to build its new title
  // with CaptionFor too.
  return OpenWindow<TfrmSQLCRUD>(AOwner, CaptionFor(AOwner), 106, [](TfrmSQLCRUD&) {});
}

TfrmSQLCRUD::TfrmSQLCRUD(QWidget* AOwner)
    : TqoStatementListForm(AOwner, kSettings, {QStringLiteral("TBLACCESS"), {}, true}) {
  setObjectName(QStringLiteral("frmSQLCRUD"));
  setWindowTitle(kTitle);
  CreateStatementActions(QStringLiteral("クリア(&D)"), {});
  CreateComponents();
  resize(980, 560);
  InitForm();
  UpdateActions();
}

void TfrmSQLCRUD::CreateComponents() {
  CreateCommandBars(QStringLiteral("テーブルアクセス表(&O)"));
  tolCmd->addAction(actSQLClear);
  AddOutputAndExit();

  QWidget* pnlName = AddDatabasePanel(tolCmd, cmbDBName, 220);
  CreateUserChoice(pnlName);
  cmbUser->SetStyle(csDropDownList);
  cmbUser->setMinimumWidth(140);
  auto* name = static_cast<QHBoxLayout*>(pnlName->layout());
  name->addSpacing(8);
  name->addWidget(lblUser);
  name->addWidget(cmbUser);
  tolCmd->addWidget(pnlName);
  connect(cmbDBName, &QComboBox::activated, this, Guarded([this](int) { cmbDBNameChange(); }));
  connect(cmbUser, &QComboBox::activated, this, Guarded([this](int) { cmbSchemaSelect(); }));

  pnlTable = new QWidget(this);
  pnlTable->setObjectName(QStringLiteral("pnlTable"));
  lblSchema = new QLabel(QStringLiteral("スキーマ"), pnlTable);
  lblSchema->setObjectName(QStringLiteral("lblSchema"));
  cmbSchema = new TqoComboBox(pnlTable);
  cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
  cmbSchema->SetStyle(csDropDownList);
  lblSchema->setBuddy(cmbSchema);
  lstTable = new QListWidget(pnlTable);
  lstTable->setObjectName(QStringLiteral("lstTable"));
  auto* table = new QVBoxLayout(pnlTable);
  table->setContentsMargins(2, 2, 2, 2);
  table->setSpacing(2);
  table->addWidget(lblSchema);
  table->addWidget(cmbSchema);
  table->addWidget(lstTable, 1);
  connect(cmbSchema, &QComboBox::activated, this, Guarded([this](int) { cmbSchemaSelect(); }));

  lstCRUD = new TqoListView(this);
  lstCRUD->setObjectName(QStringLiteral("lstCRUD"));
  lstCRUD->AddColumn(QStringLiteral("テーブル名"), 140);
  for (const char* mark : {"C", "R", "U", "D"})
    lstCRUD->AddColumn(QLatin1String(mark), 30, Qt::AlignHCenter);
  lstCRUD->AddColumn(QStringLiteral("SQL"), 400);
  qryPlan = new TFDQuery(this);
  qryPlan->setObjectName(QStringLiteral("qryPlan"));
  splCRUD = SetStatementList(lstCRUD, kStatementColumn, qryPlan, {actExplan, actSQLCopy},
                             QStringLiteral("splCRUD"));

  splTable = new QSplitter(Qt::Horizontal, this);
  splTable->setObjectName(QStringLiteral("splTable"));
  splTable->setChildrenCollapsible(false);
  splTable->addWidget(pnlTable);
  splTable->addWidget(splCRUD);
  splTable->setStretchFactor(0, 0);
  splTable->setStretchFactor(1, 1);
  splTable->setSizes({180, 720});

  LayOut({splTable}, splTable);
}

// The condition is appended with AND, so the text from StatStatementsFrom has to end inside a
// WHERE clause; it also has to bring :datname, which BuildAccessMatrix sets. That method reads the
// two fields by position, the text as 0 and the role as 1.
QString TfrmSQLCRUD::StatementsSQL(const QString& View) {
  return QStringLiteral(" SELECT") + QStringLiteral(" s.query, r.rolname") +
         StatStatementsFrom(View) +
         QStringLiteral(" AND pg_catalog.upper(rolname) LIKE pg_catalog.upper(:rolname)");
}

// With app and batch recorded for the selected text, a connection of batch yields batch and one of
// another user yields app, the first one read. A text without roles yields an empty string.
QString TfrmSQLCRUD::SelectedStatementRole() const {
  const QStringList roles = FStatementRoles.value(SelectedStatement());
  // The same text run by the user is the user's own.
  if (const TfrmObject* owner = OwnerForm())
    if (roles.contains(StatConnectionUser(owner))) return StatConnectionUser(owner);
  return roles.value(0);
}

void TfrmSQLCRUD::cmbDBNameChange() {
  TfrmObject* owner = SelectedConnection(cmbDBName);
  if (!owner) return;
  SetOwnerForm(owner);
  setWindowTitle(CaptionFor(owner));
  SetTaskCaption(ConnectionTaskCaption(kTitle, owner));
  {
    const QSignalBlocker blocker(cmbSchema);
    QStringList schemas;
    owner->GetSchemaInfo(schemas, false);
    cmbSchema->clear();
    schemas.sort();
    cmbSchema->addItems(schemas);
    // A current schema that is unknown or not in the list gives -1: no schema is chosen and
    // cmbSchemaSelect works with an empty name.
    cmbSchema->setCurrentIndex(
        cmbSchema->findText(GetCurrentSchema(), Qt::MatchExactly | Qt::MatchCaseSensitive));
  }
  cmbSchemaSelect();
  LoadUserList(*qryPlan, cmbUser, StatConnectionUser(owner));
  txtQuery->Lines().SetText(QString());
  lstCRUD->ClearItems();
  StatementSelected();
}

// A failing query counts as no schema, so that changing the connection goes on instead of ending
// with an error.
QString TfrmSQLCRUD::GetCurrentSchema() {
  try {
    qryPlan->Close();
    const auto close = qScopeGuard([this] { qryPlan->Close(); });
    qryPlan->SQL.SetText(QStringLiteral("SELECT pg_catalog.current_schema() as \"MySchema\""));
    qryPlan->Open();
    return qryPlan->Eof() ? QString()
                          : qryPlan->FieldByName(QStringLiteral("MySchema"))->AsString();
  } catch (const Exception&) {
    return QString();
  }
}

void TfrmSQLCRUD::cmbSchemaSelect() {
  TfrmObject* owner = OwnerForm();
  lstTable->clear();
  if (!owner) return;
  const QString schema = cmbSchema->currentText();
  QStringList names;
  owner->GetObject(names, schema, ObjectTypeToName(45));
  if (owner->DBVer >= 90300) {
    QStringList views;
    owner->GetObject(views, schema, ObjectTypeToName(61));
    names += views;
  }
  // Row 0 must stay the entry for every table: ChosenTables takes its tick from there and starts
  // reading names at row 1.
  names.prepend(kEveryTable);
  for (int i = 0; i < names.size(); ++i) {
    auto* item = new QListWidgetItem(names[i], lstTable);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(i == 0 ? Qt::Checked : Qt::Unchecked);
  }
}

// With rows "*", a and b, a tick on b alone gives b, and a tick on "*" gives a and b whatever
// their own ticks are. The "*" itself is not returned as a name.
QStringList TfrmSQLCRUD::ChosenTables() const {
  QStringList tables;
  if (lstTable->count() == 0) return tables;
  const bool every = lstTable->item(0)->checkState() == Qt::Checked;
  for (int i = 1; i < lstTable->count(); ++i) {
    const QListWidgetItem* item = lstTable->item(i);
    if (every || item->checkState() == Qt::Checked) tables << item->text();
  }
  return tables;
}

void TfrmSQLCRUD::Reload(QObject* /*Sender*/) {
  const TWaitCursor wait;
  BuildAccessMatrix();
}

void TfrmSQLCRUD::BuildAccessMatrix() {
  lstCRUD->BeginUpdate();
  lstCRUD->ClearItems();
  // Runs on each way out, the early returns and a failing query included; without it the list
  // would stay in its update state and the query open.
  const auto tidy = qScopeGuard([this] {
    qryPlan->Close();
    lstCRUD->EndUpdate();
    StatementSelected();
    if (frmMain) frmMain->SetDefMessage();
  });
  // Asks for ticks and not for tables: with "*" ticked in a schema without tables there is no
  // message, only an empty matrix.
  bool ticked = false;
  for (int i = 0; i < lstTable->count() && !ticked; ++i)
    ticked = lstTable->item(i)->checkState() == Qt::Checked;
  if (!ticked) {
    ShowMessageBox(QStringLiteral("対象テーブルを選択して下さい。"), MB_ICONWARNING);
    return;
  }
  TfrmObject* owner = OwnerForm();
  if (!owner) return;
  const QStringList tables = ChosenTables();

  // Looked up on every reading: the window may have changed its connection since it opened.
  const TStatStatements view = CheckStatStatements(*qryPlan);
  qryPlan->SQL.SetText(StatementsSQL(view.View));
  qryPlan->ParamByName(QStringLiteral("datname")).SetAsString(owner->DBName);
  // The name is compared with LIKE, so a _ or % in a user name is escaped to stand for itself; the
  // choice of all users becomes the bare pattern %.
  qryPlan->ParamByName(QStringLiteral("rolname"))
      .SetAsString(cmbUser->currentText() == kAllUsers ? QStringLiteral("%")
                                                       : EscapeLikePattern(cmbUser->currentText()));
  qryPlan->Open();
  QStringList statements;
  FStatementRoles.clear();
  for (; !qryPlan->Eof(); qryPlan->Next()) {
    const QString statement = qryPlan->Fields()[0]->AsString();
    statements << statement;
    // One text may be recorded for several roles; they gather under one key in reading order,
    // which SelectedStatementRole relies on.
    FStatementRoles[statement] << qryPlan->Fields()[1]->AsString();
  }

  const auto mark = [](bool flag) { return flag ? QStringLiteral("*") : QString(); };
  for (const TAccessRow& row : BuildAccessRows(tables, statements)) {
    TqoListItem* item = lstCRUD->AddItem(row.Table);
    item->SetSubItems(
        {mark(row.Insert), mark(row.Select), mark(row.Update), mark(row.Delete), row.Statement});
  }
}
