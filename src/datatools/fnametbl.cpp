/*
 * Runs a modal window that names, creates, fills and shows a database's script name table.
 * Choosing a database, or pressing commit, leads to Reload, which looks the name up in the
 * catalogs, records the outcome in L_enmRelRes and opens the rows in the grid; the callers then
 * decide from that outcome what to tell the user. Editing the schema or name closes the rows, so
 * commands that need open rows test qryData first. The static functions only build SQL text, and
 * the chosen name is kept per database through TfrmScriptOption.
 */
#include "datatools/fnametbl.h"

#include "controls/commandtoolbar.h"
#include "controls/qodbgrid.h"
#include "controls/qostdctl.h"
#include "datatools/fsoption.h"
#include "frames/rdata.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "services/qohhelp.h"
#include "services/qoreg.h"
#include "services/qosub_caption.h"
#include "services/qosub_catalog.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "workspace/connselector.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QComboBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kTitle = QStringLiteral("スクリプト名テーブル");

// One kind of object in the initial rows: its code, the column of its schema, the column of
// its name, the column the schema filter compares, and whether the branch is there.
struct TNameBranch {
  // ot:: code; it selects the catalog clause and the type name written to the row.
  int Code;
  QString SchemaColumn;
  QString NameColumn;
  // Empty for triggers, whose schema can come from either of two joined columns; InitialDataSQL
  // writes their filter itself.
  QString FilterColumn;
};

// Lists the kinds of object the initial rows cover, in the order their SELECTs are joined. The
// column aliases must match the FROM clause that GetCatalogFromClause returns for the same code,
// so a change to one needs a change to the other. DBVer is the numeric server version, 90300 for
// 9.3 and 110000 for 11; a kind the server lacks has to be left out, because one reference to an
// absent catalog column would fail the whole INSERT.
QList<TNameBranch> NameBranches(int DBVer, bool IsEDB) {
  // A trigger sits on a table or on a view. When the table side of the join is null, the schema is
  // taken from the view side.
  const QString trigSchema = QStringLiteral(
      "CASE WHEN TblShe.schemaname IS NULL THEN VieShe.schemaname ELSE TblShe.schemaname END AS "
      "schemaname");
  QList<TNameBranch> branches = {
      {ot::Table, "TblNsp.nspname", "TblInf.relname", "TblNsp.nspname"},
      {ot::Index, "N.nspname", "C.relname", "N.nspname"},
      {ot::View, "TblNsp.nspname", "TblInf.relname", "TblNsp.nspname"},
  };
  // PostgreSQL has procedures of its own since 11.
  if (IsEDB || DBVer >= 110000)
    branches.append({ot::Procedure, "Nms.nspname", "Prc.proname", "Nms.nspname"});
  branches.append({ot::Function, "Nms.nspname", "Prc.proname", "Nms.nspname"});
  if (IsEDB) {
    branches.append({ot::Package, "Nms.nspname", "pac.pkgname", "Nms.nspname"});
    branches.append({ot::PackageBody, "Nms.nspname", "pac.pkgname", "Nms.nspname"});
  }
  branches.append({ot::Type, "N.nspname", "T.typname", "N.nspname"});
  branches.append({ot::Trigger, trigSchema, "TrgInf.tgname", QString()});
  branches.append({ot::Sequence, "N.nspname", "C.relname", "N.nspname"});
  if (IsEDB) branches.append({ot::Synonym, "Nms.nspname", "syn.synname", "Nms.nspname"});
  branches.append({ot::Constraint, "ConNsp.nspname", "ConInf.conname", "ConNsp.nspname"});
  branches.append({ot::Rule, "ns.nspname", "r.rulename", "ns.nspname "});
  // Materialized views exist from 9.3 on, so 90300 passes this test and 90299 does not.
  if (DBVer > 90299)
    branches.append({ot::MView, "TblNsp.nspname", "TblInf.relname", "TblNsp.nspname"});
  if (DBVer > 90399) branches.append({ot::Aggregate, "Nms.nspname", "Prc.proname", "Nms.nspname"});
  branches.append({ot::Domain, "N.nspname", "T.typname", "N.nspname"});
  return branches;
}

}  // namespace

// ---- Creation ----

void TfrmNameTable::ShowWindow(TfrmObject* AOwner) {
  // The smart pointer owns the window: ShowModal returns after the window is hidden, and the
  // window is destroyed at the end of this function. The main window is preferred as the parent,
  // with AOwner as the fallback.
  std::unique_ptr<TfrmNameTable> form(
      new TfrmNameTable(frmMain ? static_cast<QWidget*>(frmMain) : static_cast<QWidget*>(AOwner)));
  form->CreateTaskButton();
  // The list has to be filled before cmbDBNameSelect, which works on the entry selected in it.
  // That call is made by hand because the combo's activated signal comes only from a choice by the
  // user.
  CopyConnectionList(form->cmbDBName, AOwner);
  // A failure of the first read is shown; the window opens all the same.
  RunGuarded([&] { form->cmbDBNameSelect(); });
  form->ShowModal();
}

// The components must exist before InitForm runs, and the default size is set ahead of it as well.
TfrmNameTable::TfrmNameTable(QWidget* AOwner) : TqoForm(AOwner) {
  setObjectName(QStringLiteral("frmNameTable"));
  setWindowTitle(kTitle);
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  SetHelpContext(this, 50300);
  CreateComponents();
  resize(760, 480);
  InitForm();
}

void TfrmNameTable::CreateComponents() {
  tolCmd = NewCommandToolBar(this, "tolCmd");

  // The menu hangs on the commit button: with MenuButtonPopup, a click on the button itself
  // commits and the arrow beside it opens the menu.
  popDataGenerate = new QMenu(this);
  popDataGenerate->setObjectName(QStringLiteral("popDataGenerate"));
  mnuInstData = popDataGenerate->addAction(QStringLiteral("初期データ登録"));
  mnuInstData->setObjectName(QStringLiteral("mnuInstData"));
  if (frmMain) frmMain->SetImageIndex(mnuInstData, 39);
  // Offered exactly while rows are shown.
  connect(popDataGenerate, &QMenu::aboutToShow, this,
          [this] { mnuInstData->setEnabled(fraData->qryData->Active()); });
  connect(mnuInstData, &QAction::triggered, this, Guarded([this](bool) { mnuInstDataClick(); }));

  auto* actCommit = new QAction(QStringLiteral("登録(&C)"), this);
  actCommit->setObjectName(QStringLiteral("actCommit"));
  if (frmMain) frmMain->SetImageIndex(actCommit, 15);
  connect(actCommit, &QAction::triggered, this, Guarded([this](bool) { btnCommitClick(); }));
  btnCommit = new QToolButton(tolCmd);
  btnCommit->setObjectName(QStringLiteral("btnCommit"));
  btnCommit->setDefaultAction(actCommit);
  btnCommit->setMenu(popDataGenerate);
  btnCommit->setPopupMode(QToolButton::MenuButtonPopup);
  btnCommit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnCommit->setMinimumWidth(78);
  tolCmd->addWidget(btnCommit);
  btnExit = new QAction(QStringLiteral("終了(&X)"), this);
  btnExit->setObjectName(QStringLiteral("btnExit"));
  if (frmMain) frmMain->SetImageIndex(btnExit, 42);
  connect(btnExit, &QAction::triggered, this, Guarded([this](bool) { Close(); }));
  tolCmd->addAction(btnExit);
  if (auto* button = qobject_cast<QToolButton*>(tolCmd->widgetForAction(btnExit)))
    button->setMinimumWidth(78);

  Panel1 = new QWidget(tolCmd);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  cmbDBName = new QComboBox(Panel1);
  cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
  cmbDBName->setMinimumWidth(320);
  cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  auto* lblDB = new QLabel(QStringLiteral("　データベース"), Panel1);
  lblDB->setBuddy(cmbDBName);
  auto* dbRow = new QHBoxLayout(Panel1);
  dbRow->setContentsMargins(4, 0, 4, 0);
  dbRow->addWidget(lblDB);
  dbRow->addWidget(cmbDBName, 1);
  tolCmd->addWidget(Panel1);
  // activated, unlike currentIndexChanged, is not emitted when code changes the selection, so
  // filling the list does not start a read.
  connect(cmbDBName, &QComboBox::activated, this, Guarded([this](int) { cmbDBNameSelect(); }));

  pnlName = new QWidget(this);
  pnlName->setObjectName(QStringLiteral("pnlName"));
  // Both name boxes are built alike. NoInsert keeps a typed name from being added to the list when
  // Enter is pressed.
  const auto combo = [this](const char* name) {
    auto* box = new TqoComboBox(pnlName);
    box->setObjectName(QLatin1String(name));
    box->SetCharCase(ecLowerCase);
    box->setMaxVisibleItems(20);
    box->setMinimumWidth(200);
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
  };
  cmbSchema = combo("cmbSchema");
  cmbName = combo("cmbName");
  auto* lblOwner = new QLabel(QStringLiteral("スキーマ"), pnlName);
  lblOwner->setObjectName(QStringLiteral("lblOwner"));
  lblOwner->setBuddy(cmbSchema);
  auto* lblName = new QLabel(QStringLiteral("名前"), pnlName);
  lblName->setObjectName(QStringLiteral("lblName"));
  lblName->setBuddy(cmbName);
  auto* nameRow = new QHBoxLayout(pnlName);
  nameRow->setContentsMargins(6, 2, 6, 2);
  nameRow->addWidget(lblOwner);
  nameRow->addWidget(cmbSchema);
  nameRow->addSpacing(12);
  nameRow->addWidget(lblName);
  nameRow->addWidget(cmbName);
  nameRow->addStretch(1);
  // Typing and picking from the list both arrive here, so rows of the former name do not stay on
  // screen under a new one.
  for (TqoComboBox* box : {cmbSchema, cmbName})
    connect(box, &QComboBox::currentTextChanged, this,
            Guarded([this](const QString&) { NameChange(); }));
  // The schemas are read anew each time the list opens. Clearing and refilling the box would
  // change its text, so the text is saved and put back, and signals are blocked meanwhile;
  // otherwise opening the list would run NameChange and close the rows shown.
  connect(cmbSchema, &TqoComboBox::DropDown, this, Guarded([this] {
            if (!OwnerForm()) return;
            QStringList names;
            OwnerForm()->GetSchemaInfo(names, false);
            const QString text = cmbSchema->currentText();
            const QSignalBlocker blocker(cmbSchema);
            cmbSchema->clear();
            cmbSchema->addItems(names);
            cmbSchema->setEditText(text);
          }));
  // Works as for the schema box, but the tables offered are those of the schema currently entered,
  // so the list follows that box.
  connect(cmbName, &TqoComboBox::DropDown, this, Guarded([this] {
            if (!OwnerForm()) return;
            QStringList names;
            OwnerForm()->GetObject(names, cmbSchema->currentText(), QStringLiteral("TABLE"));
            const QString text = cmbName->currentText();
            const QSignalBlocker blocker(cmbName);
            cmbName->clear();
            cmbName->addItems(names);
            cmbName->setEditText(text);
          }));

  fraData = new TfraData(this);
  fraData->setObjectName(QStringLiteral("fraData"));
  // The two catalog queries are children of the window and are destroyed with it. cmbDBNameSelect
  // switches the connection, so neither is opened before a database has been selected.
  qryCheck = new TFDQuery(this);
  qryCheck->setObjectName(QStringLiteral("qryCheck"));
  qryCheck->UpdateOptions.ReadOnly = true;
  qryKey = new TFDQuery(this);
  qryKey->setObjectName(QStringLiteral("qryKey"));
  qryKey->UpdateOptions.ReadOnly = true;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tolCmd);
  layout->addWidget(pnlName);
  layout->addWidget(fraData, 1);
}

// ---- Statements ----

QString TfrmNameTable::CreateSQL(const QString& Schema, const QString& Table) {
  // The key column lets the rows be edited in the grid, which changes a row by its key.
  return QStringLiteral("CREATE TABLE ") + QuoteObjectName(Schema) + u'.' + QuoteObjectName(Table) +
         QStringLiteral(
             "(  owner       VARCHAR(255),  object_name VARCHAR(255),  object_type VARCHAR(255),"
             "  script_name VARCHAR(255),  id          BIGSERIAL PRIMARY KEY)");
}

// Builds one SELECT for tables and one for views, joined by UNION ALL. The first column is the
// literal TABLE or VIEW, which Reload reads to decide whether to look for a primary key. Both
// halves use the same parameter names, so the caller sets SCHEMA and TBLNM once by name.
QString TfrmNameTable::CheckSQL(int DBVer) {
  QString sql;
  // The order matters: UNION ALL is put in front of the view half, so the view must come second.
  for (int code : {ot::Table, ot::View}) {
    QString from, where;
    // The condition returned may be empty; the schema test below then has to open the WHERE clause
    // instead of continuing it with AND.
    GetCatalogFromClause(code, from, where, DBVer, false);
    if (code == ot::View) sql += QStringLiteral(" UNION ALL");
    sql +=
        QStringLiteral(" ") +
        (code == ot::Table ? QStringLiteral("SELECT 'TABLE'") : QStringLiteral("SELECT 'VIEW'")) +
        QStringLiteral(",       TblNsp.nspname,       TblInf.relname ") + from + u' ' + where +
        u' ' +
        (where.isEmpty() ? QStringLiteral("WHERE   TblNsp.nspname    =   :SCHEMA")
                         : QStringLiteral("AND     TblNsp.nspname    =   :SCHEMA")) +
        QStringLiteral(" AND     TblInf.relname    =   :TBLNM");
  }
  return sql;
}

// Schema has two roles here: it is the schema of the table filled and, unless All is set, the
// filter for the objects listed. The INSERT names no columns, so the four values go by position
// into owner, object_name, object_type and script_name, and the id column of a table made by
// CreateSQL takes its default. For a table orders in schema app, the row holds app, orders, the
// type name and orders.SQL.
QString TfrmNameTable::InitialDataSQL(const QString& Schema, const QString& Table, bool All,
                                      int DBVer, bool IsEDB) {
  QString sql =
      QStringLiteral(" INSERT INTO ") + QuoteObjectName(Schema) + u'.' + QuoteObjectName(Table);
  bool first = true;
  const QString item = QStringLiteral(",         ");
  // The schema compared is a value: it goes in as a literal.
  const QString value = QuoteLiteral(Schema);
  for (const TNameBranch& branch : NameBranches(DBVer, IsEDB)) {
    if (!first) sql += QStringLiteral("  UNION ALL");
    first = false;
    QString from, where;
    GetCatalogFromClause(branch.Code, from, where, DBVer, false);
    // The cast binds tighter than the concatenation, so the name becomes text first and then gets
    // its suffix.
    sql += QStringLiteral("  SELECT  ") + branch.SchemaColumn + item + branch.NameColumn + item +
           QuoteLiteral(ObjectTypeToName(branch.Code)) + item + branch.NameColumn +
           QStringLiteral("::pg_catalog.text || '.SQL'") + u' ' + from + u' ' + where;
    // The filter extends the branch's own condition when there is one and otherwise starts the
    // clause. The trigger filter is in parentheses because AND binds tighter than OR: without
    // them, the view alternative would escape the conditions before it.
    if (!All) {
      sql += u' ';
      sql += where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND   ");
      if (branch.Code == ot::Trigger)
        sql += QStringLiteral("(TblShe.schemaname = ") + value +
               QStringLiteral(" OR VieShe.schemaname = ") + value + u')';
      else
        sql += branch.FilterColumn + QStringLiteral(" = ") + value;
    }
  }
  return sql;
}

// ---- Reading ----

QString TfrmNameTable::Database() const {
  // Without a connection the name is empty, and NameTableOf finds no line for an empty name.
  return OwnerForm() ? OwnerForm()->dbsMain->Params.Values(QStringLiteral("Database")) : QString();
}

// The captions are built from the boxes as they stand, so this has to run again after a name is
// changed; Reload does that before it checks anything. The task caption carries the table name
// alone.
void TfrmNameTable::SetCaptions() {
  TfrmObject* owner = OwnerForm();
  if (!owner) return;
  const auto param = [owner](const char* name) {
    return owner->dbsMain->Params.Values(QLatin1String(name));
  };
  const TRecParam rec = MakeRecParam(param("Server"), param("Database"), cmbSchema->currentText(),
                                     param("Port"), param("User_Name"), param("Password"),
                                     cmbName->currentText(), QString(), QString());
  setWindowTitle(QStringLiteral("スクリプト名テーブル編集 - ") +
                 FormatWindowCaption(rec, 4, false));
  SetTaskCaption(cmbName->currentText());
}

void TfrmNameTable::cmbDBNameSelect() {
  TfrmObject* connection = SelectedConnection(cmbDBName);
  if (!connection) return;
  // Both queries are closed while the former connection is still the owner; only then is the owner
  // switched.
  fraData->qryData->Close();
  fraData->qryLob->Close();
  SetOwnerForm(connection);
  const QString table = TfrmScriptOption::NameTableOf(Database());
  // The option holds schema and name joined by a dot. "app.names" has its dot at 3 and splits into
  // "app" and "names"; "names" without a dot leaves the schema empty, and Reload then stops before
  // any query.
  const qsizetype dot = table.indexOf(u'.');
  {
    // Without the blockers, each of the two assignments would run NameChange while the boxes hold
    // a half-changed name.
    const QSignalBlocker schemaBlocker(cmbSchema);
    const QSignalBlocker nameBlocker(cmbName);
    cmbSchema->setEditText(dot < 0 ? QString() : table.left(dot));
    cmbName->setEditText(dot < 0 ? table : table.mid(dot + 1));
  }
  SetCaptions();
  Reload(cmbDBName);
  // Only a complete name that was looked up and not found is reported. An incomplete name leaves
  // DEFAULT and stays silent, as when a database has no table recorded yet.
  if (L_enmRelRes == NONE)
    ShowMessageBox(QStringLiteral("表またはビューが存在しません。"), MB_ICONERROR);
}

void TfrmNameTable::NameChange() {
  fraData->qryData->Close();
}

// Returns the extra columns as text to append to a select list, each with a leading comma, or an
// empty string when there are none. For a table made by CreateSQL that is the single column id.
// The four standard columns are excluded because Reload selects them already and they would appear
// twice.
QString TfrmNameTable::KeyColumns() {
  // The primary-key columns beyond the four: the grid can change a row only by its key.
  qryKey->SQL.SetText(QStringLiteral(
      "SELECT a.attname FROM pg_catalog.pg_index i"
      " JOIN pg_catalog.pg_class c ON c.oid = i.indrelid"
      " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
      " JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum = ANY (i.indkey)"
      " WHERE i.indisprimary AND n.nspname = :SCHEMA AND c.relname = :TBLNM"
      " AND a.attname NOT IN ('owner', 'object_name', 'object_type', 'script_name')"
      " ORDER BY a.attnum"));
  qryKey->ParamByName(QStringLiteral("SCHEMA")).SetAsString(cmbSchema->currentText());
  qryKey->ParamByName(QStringLiteral("TBLNM")).SetAsString(cmbName->currentText());
  QString columns;
  qryKey->Open();
  // The guard closes the query when reading a row throws, too.
  const auto close = qScopeGuard([this] { qryKey->Close(); });
  for (; !qryKey->Eof(); qryKey->Next())
    columns += QStringLiteral(",       ") + QuoteObjectName(qryKey->Fields()[0]->AsString());
  return columns;
}

// The result is reset first, so an early return or a failing catalog check leaves DEFAULT and not
// the outcome of an earlier call. On every path the old rows are closed before anything else is
// read.
void TfrmNameTable::Reload(QObject* /*Sender*/) {
  L_enmRelRes = DEFAULT;
  fraData->qryData->Close();
  SetCaptions();
  fraData->SetTableName(cmbName->currentText());
  TfrmObject* owner = OwnerForm();
  if (!owner || cmbSchema->currentText().isEmpty() || cmbName->currentText().isEmpty()) return;

  const TWaitCursor wait;
  bool found = false;
  bool isTable = false;
  {
    qryCheck->SQL.SetText(CheckSQL(owner->DBVer));
    qryCheck->ParamByName(QStringLiteral("SCHEMA")).SetAsString(cmbSchema->currentText());
    qryCheck->ParamByName(QStringLiteral("TBLNM")).SetAsString(cmbName->currentText());
    qryCheck->Open();
    // Closes the check at the end of this block, before the rows themselves are opened.
    const auto close = qScopeGuard([this] { qryCheck->Close(); });
    for (; !qryCheck->Eof(); qryCheck->Next()) {
      found = true;
      if (qryCheck->Fields()[0]->AsString() == QLatin1String("TABLE")) isTable = true;
    }
  }
  if (!found) {
    L_enmRelRes = NONE;
    return;
  }
  L_enmRelRes = SELECT;
  // The name exists by now, so a failure in here is recorded as LAYOUT before it is passed on.
  // btnCommitClick relies on that mark to tell a table with other columns from a failed catalog
  // check.
  try {
    // A view has no primary key, so the lookup is left out for it.
    const QString key = isTable ? KeyColumns() : QString();
    fraData->SetSQL(QStringLiteral(" SELECT owner,       object_name,       object_type,"
                                   "       script_name") +
                    key + QStringLiteral(" FROM ") + QuoteObjectName(cmbSchema->currentText()) +
                    u'.' + QuoteObjectName(cmbName->currentText()));
    fraData->Prepare();
    fraData->Open();
  } catch (...) {
    L_enmRelRes = LAYOUT;
    throw;
  }
}

// ---- Commands ----

void TfrmNameTable::btnCommitClick() {
  TfrmObject* owner = OwnerForm();
  if (!owner) return;
  if (cmbName->IsNull()) {
    ShowMessageBox(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING);
    cmbName->setFocus();
    Abort();
  }
  if (cmbSchema->IsNull()) {
    ShowMessageBox(QStringLiteral("スキーマ名を入力して下さい。"), MB_ICONWARNING);
    cmbSchema->setFocus();
    Abort();
  }
  try {
    Reload(this);
    if (L_enmRelRes == NONE &&
        ShowMessageBox(QStringLiteral("テーブルが見つかりません。新規作成しますか？"),
                       MB_YESNO | MB_ICONQUESTION) == IDYES) {
      owner->ExecuteSQL(CreateSQL(cmbSchema->currentText(), cmbName->currentText()));
      // The new table has to be open before the initial data is offered: mnuInstDataClick returns
      // at once while qryData is inactive.
      Reload(this);
      mnuInstDataClick();
      Reload(this);
    }
  } catch (const EAbort&) {
    throw;
  } catch (...) {
    if (L_enmRelRes == LAYOUT) {
      ShowMessageBox(QStringLiteral("テーブルレイアウトが一致しません。"), MB_ICONWARNING);
      return;
    }
    throw;
  }
  TfrmScriptOption::SetNameTableOf(Database(),
                                   cmbSchema->currentText() + u'.' + cmbName->currentText());
}

// Needs open rows, which shows that the table named in the boxes exists and has the expected
// columns. The rows are added to those already there; nothing is deleted first. The check box
// fills all: unticked, only objects in the name table's own schema are taken.
void TfrmNameTable::mnuInstDataClick() {
  TfrmObject* owner = OwnerForm();
  if (!owner || !fraData->qryData->Active()) return;
  bool all = false;
  if (ShowCheckMessageBox(
          QStringLiteral("初期データを登録しますか？"), MB_YESNO | MB_ICONQUESTION,
          {{QStringLiteral("全オブジェクトを登録する(非チェック時は所有オブジェクトのみ)"),
            &all}}) != IDYES)
    return;
  {
    // The wait cursor is limited to the INSERT and is gone before Reload sets its own.
    const TWaitCursor wait;
    owner->ExecuteSQL(QStringList{InitialDataSQL(cmbSchema->currentText(), cmbName->currentText(),
                                                 all, owner->DBVer, owner->g_bPostgresPlus)},
                      false);
  }
  Reload(this);
}

// ---- Window ----

void TfrmNameTable::ShowModal() {
  // Modality has to be set before show, because Qt does not apply a change to a window already
  // visible.
  setWindowModality(Qt::ApplicationModal);
  QWidget::show();
  // Centres the window on the usable part of its screen. With 1920 by 1080 at the origin and a 760
  // by 480 window, the centres (959, 539) and (379, 239) give a top left corner of (580, 300).
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - rect().center());
  // The loop lives on the stack and hideEvent reaches it through FLoop. The guard clears the
  // pointer when exec returns, so a later hide, such as one during destruction, does not touch a
  // dead loop.
  QEventLoop loop;
  FLoop = &loop;
  const auto done = qScopeGuard([this] { FLoop = nullptr; });
  loop.exec(QEventLoop::DialogExec);
}

void TfrmNameTable::FormClose(TCloseAction& Action) {
  // The grids let go of the rows first; the modal loop ends when the window hides and its
  // caller frees it.
  fraData->grdData1->SetDataSource(nullptr);
  fraData->grdData2->SetDataSource(nullptr);
  // Hiding, not freeing, is required: ShowWindow's smart pointer owns the window and would
  // otherwise delete it a second time.
  Action = caHide;
}

// Every way of hiding the window ends the modal loop here, not just the exit button. FLoop is null
// outside ShowModal.
void TfrmNameTable::hideEvent(QHideEvent* e) {
  TqoForm::hideEvent(e);
  if (FLoop) FLoop->quit();
}

// The current size serves as the default for a missing value, so a partly filled key changes one
// dimension only. Sizes of zero or less are ignored.
void TfrmNameTable::LoadWindowSettings() {
  if (!AppRegistry || !AppRegistry->OpenKeyReadOnly(WindowSettingsKey(QStringLiteral("NAMETABLE"))))
    return;
  const int width = AppRegistry->GetInteger(QStringLiteral("Width"), this->width());
  const int height = AppRegistry->GetInteger(QStringLiteral("Height"), this->height());
  AppRegistry->CloseKey();
  if (width > 0 && height > 0) resize(width, height);
}

void TfrmNameTable::SaveWindowSettings() {
  // A maximized or minimized size is not stored, which keeps the last normal size for the next
  // opening. The position is not stored either, as ShowModal centres the window.
  if (!AppRegistry || isMaximized() || isMinimized()) return;
  if (!AppRegistry->OpenKey(WindowSettingsKey(QStringLiteral("NAMETABLE")), true)) return;
  AppRegistry->WriteInteger(QStringLiteral("Width"), width());
  AppRegistry->WriteInteger(QStringLiteral("Height"), height());
  AppRegistry->CloseKey();
}
