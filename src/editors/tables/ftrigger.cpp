/*
 * Shows one PostgreSQL trigger in a form, turns the state of the controls into its CREATE TRIGGER
 * statement and runs that on the server. Data moves in a circle: ShowDefine lets ReadTrigger fill
 * the controls from the facts read from the catalog, ApplyTriggerRules brings the controls into
 * agreement, ShownFacts collects them into facts again, and Compile executes the text made from
 * those and reloads. The form's own lookups share the query qryAny, so each one closes it before
 * anything else can need it. Handlers that react to an edit first ask Live(), because filling a
 * box from code fires the same signals as typing. GetScript needs no form and writes the statement
 * of a stored trigger straight to a stream.
 */
#include "editors/tables/ftrigger.h"

#include "editors/tables/ftrigger_text.h"
#include "editors/tables/scriptfacts.h"

#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/tables/ffldlist.h"
#include "editors/tables/sqltext.h"
#include "frames/rcross.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "services/qosub_args.h"
#include "services/qosub_catalog.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_quote.h"
#include "workspace/fddlpreview.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Compile puts this as an entry of its own between the DROP and the CREATE, to end the first
// statement.
const QString kEnd = QStringLiteral(";");
// This spelling and the next are compared with the kind that TriggerRelationKindSQL returns and
// are passed to GetObject as well, so they must stay equal to the literals in that statement.
const QString kTable = QStringLiteral("TABLE");
const QString kView = QStringLiteral("VIEW");

// The bits of pg_trigger.tgtype.
constexpr int kTypeRow = 1 << 0;
constexpr int kTypeBefore = 1 << 1;
constexpr int kTypeInsert = 1 << 2;
constexpr int kTypeDelete = 1 << 3;
constexpr int kTypeUpdate = 1 << 4;
constexpr int kTypeTruncate = 1 << 5;
constexpr int kTypeInstead = 1 << 6;

// Closes a query when the scope ends, also when an exception leaves it. The destructor swallows
// what Close throws, because an exception that escapes a destructor ends the program.
struct TCloseQuery {
  TFDQuery* query;
  ~TCloseQuery() {
    try {
      query->Close();
    } catch (...) {
    }
  }
};

}  // namespace

// ---- Catalog statements ----

QString TriggerRelationKindSQL(int ServerVersion) {
  // Builds the SELECT for one kind of relation. GetCatalogFromClause supplies the FROM text and
  // perhaps a WHERE; the name conditions start with WHERE if it gave none and with AND otherwise.
  // They rely on the aliases TblInf and TblNsp being in that text.
  const auto part = [ServerVersion](int Code, const char* Kind) {
    QString from, where;
    GetCatalogFromClause(Code, from, where, ServerVersion, false);
    return QStringLiteral("SELECT TblInf.relname AS TblNm, '") + QLatin1String(Kind) +
           QStringLiteral("' AS TblType") + from + (where.isEmpty() ? QString() : where) +
           (where.isEmpty() ? QStringLiteral(" WHERE") : QStringLiteral(" AND")) +
           QStringLiteral(" TblNsp.nspname = :OWNER AND TblInf.relname = :TBLNM");
  };
  QString sql = QStringLiteral("SELECT TblNm, TblType FROM ( ") + part(ot::Table, "TABLE") +
                QStringLiteral(" ) AS Tbl UNION ALL ") + part(ot::View, "VIEW");
  // Materialized views exist from 9.3.
  if (ServerVersion >= 90300)
    sql += QStringLiteral(" UNION ALL ") + part(ot::MView, "MATERIALIZED VIEW");
  // The union yields the name in the first column and the kind in the second; GetRelationKind
  // reads the second by position. A name that no branch finds gives no row.
  return sql;
}

QString TriggerColumnNameSQL() {
  return QStringLiteral(
      "SELECT attname FROM pg_catalog.pg_attribute WHERE attrelid = :TBLOID AND attnum = :COLNO");
}

// With Named the statement also takes :FNCNM and tells whether one function exists; without it, it
// lists the functions of a schema. The conditions on Nms and Typ drop rows without a match, so the
// LEFT JOINs work as inner joins here.
QString TriggerFunctionsSQL(bool Named) {
  return QStringLiteral(
             "SELECT Prc.proname FROM pg_catalog.pg_proc AS Prc"
             " LEFT JOIN pg_catalog.pg_namespace AS Nms ON Prc.pronamespace = Nms.oid"
             " LEFT JOIN pg_catalog.pg_type AS Typ ON Prc.prorettype = Typ.oid"
             " WHERE Nms.nspname = :SCHEMA AND Typ.typname = :TYPENM") +
         (Named ? QStringLiteral(" AND Prc.proname = :FNCNM") : QString()) +
         QStringLiteral(" ORDER BY Prc.proname");
}

// Cuts the condition, with its outer parentheses, out of a trigger definition. The lambda returns
// true to go on and false at the first match. The searched text has seven characters with the
// parenthesis last, hence i + 6: " WHEN ((new.a > 0)) EXECUTE" gives "((new.a > 0))". Without a
// WHEN, or when no closing parenthesis is found, the result is empty.
QString TriggerWhenText(const QString& Definition) {
  QString when;
  WalkTopLevel(Definition, [&](qsizetype i, QChar c, int) {
    if (c != u' ' || Definition.mid(i, 7) != QLatin1String(" WHEN (")) return true;
    const qsizetype open = i + 6;
    const qsizetype close = ClosingParenthesis(Definition, open);
    if (close >= 0) when = Definition.mid(open, close - open + 1);
    return false;
  });
  return when;
}

// Splits the stored argument bytes into texts. "\x61006200" becomes the bytes 61 00 62 00; the
// split gives "a", "b" and an empty rest, and the rest is dropped, leaving "a" and "b". "\x00" is
// one empty argument, while an empty text means no arguments at all. Text without the "\x" prefix
// is taken as its own UTF-8 bytes.
QStringList TriggerArguments(const QString& StoredText) {
  const QByteArray bytes = StoredText.startsWith(QLatin1String("\\x"))
                               ? QByteArray::fromHex(StoredText.mid(2).toLatin1())
                               : StoredText.toUtf8();
  if (bytes.isEmpty()) return {};
  QList<QByteArray> parts = bytes.split('\0');
  // Every argument ends with its zero byte.
  if (bytes.endsWith('\0')) parts.removeLast();
  QStringList out;
  for (const QByteArray& part : parts) out << QString::fromUtf8(part);
  return out;
}

// ---- Construction ----

const TEditorValues TfrmTrigger::Values{ot::Trigger, QStringLiteral("TRIGGER"), 6,
                                        QStringLiteral("TRIGGER")};

// The order of the steps matters: the actions must exist before the menu and the command bar take
// them, and tabDefine before CreateDefinePage fills it. The signals of cmbSchema and cmbTable are
// connected last, once the controls and qryAny, which their handlers use, are there.
TfrmTrigger::TfrmTrigger(TfrmObject* AOwner) : TqoTableForm(AOwner, Values) {
  setObjectName(QStringLiteral("frmTrigger"));
  resize(700, 640);
  CreateStandardActions();
  CreateMenu({actCompile, actDelete});
  CreateCommandBar({actCompile, actDelete, actRefresh, actExit, nullptr});
  CreateNamePanel({nfSchema, nfName, nfTable});
  CreatePages();
  tabDefine = AddPage("tabDefine", QStringLiteral("定義情報"));
  AddSourcePage();
  tabCross = AddPage("tabCross", QStringLiteral("相関"));
  fraCross = new TfraCross(this);
  PlaceFrame(tabCross, fraCross);
  CreateDefinePage();
  LayOut();

  qryAny = new TFDQuery(this);
  qryAny->setObjectName(QStringLiteral("qryAny"));

  connect(cmbSchema, &QComboBox::editTextChanged, this,
          Guarded([this](const QString&) { cmbSchemaChange(); }));
  connect(cmbTable, &QComboBox::editTextChanged, this,
          Guarded([this](const QString&) { RuleControlChange(); }));
  connect(cmbTable, &TqoComboBox::DropDown, this, Guarded([this] { cmbTableDropDown(); }));
}

// Builds the definition page and connects its controls. The connections fall into two groups:
// controls that the rules depend on run ApplyTriggerRules through RuleControlChange, and the
// others just report a change. A new control that a rule looks at belongs in the first group.
void TfrmTrigger::CreateDefinePage() {
  QWidget* page = tabDefine;
  auto* grpStart = new QGroupBox(QStringLiteral("起動条件"), page);
  grpStart->setObjectName(QStringLiteral("grpStart"));
  const auto group = [](QWidget* parent, const char* name, const QString& caption) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(QLatin1String(name));
    return g;
  };
  // The parent passed here decides which radio buttons exclude each other: Qt does that among
  // buttons with the same parent. The three timings therefore share grpTiming, and the two check
  // times share grpCheckTime.
  const auto radio = [](QGroupBox* parent, const char* name, const QString& caption) {
    auto* b = new TqoRadioButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
  };
  const auto check = [](QWidget* parent, const char* name, const QString& caption) {
    auto* b = new TqoCheckBox(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
  };
  const auto label = [](QWidget* parent, const char* name, const QString& caption) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    return l;
  };
  const auto combo = [this](QWidget* parent, const char* name) {
    auto* c = new TqoComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->SetCharCase(ecLowerCase);
    c->setMinimumWidth(140);
    c->setMaxVisibleItems(20);
    return c;
  };
  const auto edit = [](QWidget* parent, const char* name) {
    auto* e = new TqoStrEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->SetCharCase(ecUpperCase);
    return e;
  };

  grpTiming = group(grpStart, "grpTiming", QStringLiteral("タイミング"));
  rdoBefore = radio(grpTiming, "rdoBefore", QStringLiteral("前"));
  rdoAfter = radio(grpTiming, "rdoAfter", QStringLiteral("後"));
  rdoInstead = radio(grpTiming, "rdoInstead", QStringLiteral("代替"));
  // One button of the group is checked from the start, so a new trigger has a timing before the
  // user picks one.
  rdoBefore->setChecked(true);
  auto* timing = new QHBoxLayout(grpTiming);
  for (QWidget* w : {rdoBefore, rdoAfter, rdoInstead}) timing->addWidget(w);

  grpEvent = group(grpStart, "grpEvent", QStringLiteral("イベント"));
  chkInsert = check(grpEvent, "chkInsert", QStringLiteral("INSERT"));
  chkUpdate = check(grpEvent, "chkUpdate", QStringLiteral("UPDATE"));
  chkDelete = check(grpEvent, "chkDelete", QStringLiteral("DELETE"));
  chkTruncate = check(grpEvent, "chkTruncate", QStringLiteral("TRUNCATE"));
  auto* events = new QHBoxLayout(grpEvent);
  for (QWidget* w : {chkInsert, chkUpdate, chkDelete, chkTruncate}) events->addWidget(w);

  chkRow = check(grpStart, "chkRow", QStringLiteral("行トリガー"));
  chkConstraint = check(grpStart, "chkConstraint", QStringLiteral("制約トリガー"));

  grpConstraint = group(grpStart, "grpConstraint", QString());
  lblRefSkm = label(grpConstraint, "lblRefSkm", QStringLiteral("スキーマ"));
  cmbRefSkm = combo(grpConstraint, "cmbRefSkm");
  lblRefTblNm = label(grpConstraint, "lblRefTblNm", QStringLiteral("制約参照テーブル"));
  cmbRefTblNm = combo(grpConstraint, "cmbRefTblNm");
  auto* refs = new QHBoxLayout(grpConstraint);
  refs->addWidget(lblRefSkm);
  refs->addWidget(cmbRefSkm);
  refs->addWidget(lblRefTblNm);
  refs->addWidget(cmbRefTblNm, 1);

  grpDefault = group(grpStart, "grpDefault", QStringLiteral("デフォルトタイミング"));
  chkDeferrable = check(grpDefault, "chkDeferrable", QStringLiteral("制約遅延あり"));
  grpCheckTime = group(grpDefault, "grpCheckTime", QStringLiteral("制約検査時期"));
  rdoSentence = radio(grpCheckTime, "rdoSentence", QStringLiteral("各文実行後"));
  rdoTran = radio(grpCheckTime, "rdoTran", QStringLiteral("トランザクション終了時"));
  rdoSentence->setChecked(true);
  auto* checkTime = new QHBoxLayout(grpCheckTime);
  checkTime->addWidget(rdoSentence);
  checkTime->addWidget(rdoTran);
  auto* deferral = new QHBoxLayout(grpDefault);
  deferral->addWidget(chkDeferrable);
  deferral->addWidget(grpCheckTime, 1);

  lblUpdCol = label(grpStart, "lblUpdCol", QStringLiteral("変更列"));
  txtUpdCol = edit(grpStart, "txtUpdCol");
  btnField = new QToolButton(grpStart);
  btnField->setObjectName(QStringLiteral("btnField"));
  btnField->setToolTip(QStringLiteral("項目一覧"));
  btnField->setAutoRaise(true);
  // Without a main window or its image list the button simply stays without an icon.
  if (frmMain && frmMain->imgMain) btnField->setIcon(frmMain->imgMain->Icon(12));
  lblWhen = label(grpStart, "lblWhen", QStringLiteral("　制限"));
  txtWhen = edit(grpStart, "txtWhen");

  auto* start = new QGridLayout(grpStart);
  start->addWidget(grpTiming, 0, 0, 1, 2);
  start->addWidget(grpEvent, 0, 2, 1, 2);
  auto* levels = new QHBoxLayout;
  levels->addWidget(chkRow);
  levels->addWidget(chkConstraint);
  levels->addStretch(1);
  start->addLayout(levels, 1, 0, 1, 4);
  start->addWidget(grpConstraint, 2, 0, 1, 4);
  start->addWidget(grpDefault, 3, 0, 1, 4);
  start->addWidget(lblUpdCol, 4, 0);
  auto* columns = new QHBoxLayout;
  columns->addWidget(txtUpdCol, 1);
  columns->addWidget(btnField);
  start->addLayout(columns, 4, 1, 1, 3);
  start->addWidget(lblWhen, 5, 0);
  start->addWidget(txtWhen, 5, 1, 1, 3);
  start->setColumnStretch(3, 1);

  grpFunction = group(page, "grpFunction", QStringLiteral("ファンクション"));
  cmbFncSkm = combo(grpFunction, "cmbFncSkm");
  cmbFncNm = combo(grpFunction, "cmbFncNm");
  cmbFncNm->setMinimumWidth(200);
  lblParam = label(grpFunction, "lblParam", QStringLiteral("引数"));
  txtParam = edit(grpFunction, "txtParam");
  auto* function = new QGridLayout(grpFunction);
  function->addWidget(label(grpFunction, "lblFncSkm", QStringLiteral("スキーマ")), 0, 0);
  function->addWidget(cmbFncSkm, 0, 1);
  function->addWidget(label(grpFunction, "lblFncNm", QStringLiteral("使用ファンクション")), 0, 2);
  function->addWidget(cmbFncNm, 0, 3);
  function->addWidget(lblParam, 1, 0);
  function->addWidget(txtParam, 1, 1, 1, 3);
  function->setColumnStretch(3, 1);

  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(8, 8, 8, 8);
  column->addWidget(grpStart);
  column->addWidget(grpFunction);
  column->addStretch(1);

  // The rule engine follows every control it looks at.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
           rdoBefore, rdoAfter, rdoInstead, chkInsert, chkUpdate, chkDelete, chkTruncate, chkRow,
           chkConstraint, chkDeferrable})
    connect(b, &QAbstractButton::clicked, this, Guarded([this](bool) { RuleControlChange(); }));
  // The function name counts as a rule control because the argument box is enabled and cleared
  // according to it.
  connect(cmbFncNm, &QComboBox::editTextChanged, this,
          Guarded([this](const QString&) { RuleControlChange(); }));
  // For controls whose value no rule reads: the change is reported, but the rules need not run
  // again.
  const auto modifies = [this] {
    if (Live()) OnChange();
  };
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{rdoSentence, rdoTran})
    connect(b, &QAbstractButton::clicked, this, Guarded([modifies](bool) { modifies(); }));
  for (TqoStrEdit* e : {txtUpdCol, txtWhen, txtParam})
    connect(e, &QLineEdit::textChanged, this, Guarded([modifies](const QString&) { modifies(); }));
  connect(cmbRefTblNm, &QComboBox::editTextChanged, this,
          Guarded([modifies](const QString&) { modifies(); }));
  // The two schema boxes have handlers of their own, since the name chosen beside them may not
  // exist in the new schema.
  connect(cmbRefSkm, &QComboBox::editTextChanged, this,
          Guarded([this](const QString&) { cmbRefSkmChange(); }));
  connect(cmbFncSkm, &QComboBox::editTextChanged, this,
          Guarded([this](const QString&) { cmbFncSkmChange(); }));
  // The lists are read when a box is opened, not when the form loads, so they follow the schema
  // and the settings of that moment.
  connect(cmbRefSkm, &TqoComboBox::DropDown, this, Guarded([this] { FillSchemaList(cmbRefSkm); }));
  connect(cmbFncSkm, &TqoComboBox::DropDown, this, Guarded([this] { FillSchemaList(cmbFncSkm); }));
  connect(cmbRefTblNm, &TqoComboBox::DropDown, this, Guarded([this] { cmbRefTblNmDropDown(); }));
  connect(cmbFncNm, &TqoComboBox::DropDown, this, Guarded([this] { LoadTriggerFunctions(); }));
  connect(btnField, &QToolButton::clicked, this, Guarded([this](bool) { btnFieldClick(); }));
}

// Nothing to prepare: each lookup sets its own statement in qryAny just before opening it.
void TfrmTrigger::InitQueries() {}

// Hides what is offered from server version 9.1 on. ShownFacts asks isHidden() of these controls
// and not isVisible(), because isVisible() is also false while the page or the form itself is not
// on screen.
void TfrmTrigger::ShowVersionControls() {
  const bool from91 = ServerVersion() >= 90100;
  for (QWidget* w : {static_cast<QWidget*>(rdoInstead), static_cast<QWidget*>(chkConstraint),
                     static_cast<QWidget*>(grpConstraint), static_cast<QWidget*>(grpDefault)})
    w->setVisible(from91);
}

// Opens the form for an existing trigger, or for a new one when ObjectName is empty. L_blnIsLoad
// is set before the boxes are filled and is cleared by ShowDefine after the load.
// ShowVersionControls comes before ReloadPage, because the source text made from the controls
// leaves the hidden ones out. The unique_ptr deletes the form if a step throws, and gives it up
// once it is shown.
TfrmTrigger* TfrmTrigger::Create(TfrmObject* AOwner, const QString& Schema,
                                 const QString& ObjectName, TOpenMode OpenMode,
                                 const QString& TableName) {
  AbortIfWindowOpen<TfrmTrigger>(ObjectCaption(AOwner, Values, Schema, TableName, ObjectName));
  std::unique_ptr<TfrmTrigger> form(new TfrmTrigger(AOwner));
  form->InitForm();
  form->L_blnIsLoad = true;
  form->CreateTaskButton();
  form->InitQueries();
  for (TqoComboBox* box : {form->cmbSchema, form->cmbRefSkm, form->cmbFncSkm})
    box->setEditText(Schema);
  form->txtName->setText(ObjectName);
  QWidget* page = form->tabDefine;
  if (OpenMode == omSource)
    page = form->tabSource;
  else if (OpenMode == omCross)
    page = form->tabCross;
  form->SetInitialPage(page);
  form->cmbTable->setEditText(TableName);
  form->SetIsNew(ObjectName.isEmpty());
  form->ShowVersionControls();
  form->ReloadPage();
  form->Show();
  return form.release();
}

// Writes the CREATE statement of one trigger to Stream, from the facts already collected for
// AOwner if the trigger is among them, else from the catalog. Both ways end in Abort(), so a
// caller gets the result through Stream and not by a normal return. The first Abort() also keeps
// the code below from writing the script a second time.
void TfrmTrigger::GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                            QIODevice& Stream, const QString& p_strTableName) {
  if (const TScriptFacts* store = TScriptFacts::Of(AOwner))
    if (const TTriggerFacts* trigger = store->Trigger(Schema, p_strTableName, ObjectName)) {
      WriteScript(TriggerCreateSource(*trigger, ScriptDdlOptions(AOwner)), Stream);
      Abort();
    }
  const TDdlOptions options = ScriptDdlOptions(AOwner);
  const std::vector<TTriggerFacts> read = ReadTriggerFacts(
      AOwner, Schema, {p_strTableName}, {ObjectName}, NamesSchema(Schema, options));
  // A trigger that the catalog does not have leaves Stream untouched.
  if (!read.empty()) WriteScript(TriggerCreateSource(read.front(), options), Stream);
  Abort();
}

// A new trigger has no stored source and no cross references yet, so both pages stay hidden until
// Compile calls SetIsNew(false).
void TfrmTrigger::ChangedIsNew() {
  TqoTableForm::ChangedIsNew();
  SetPageVisible(tabSource, !IsNew());
  SetPageVisible(tabCross, !IsNew());
}

QWidget* TfrmTrigger::FirstFocusControl() const {
  return cmbTable;
}

TqoMemo* TfrmTrigger::CodeAssistMemo() const {
  return SourceActive() || ActivePage() == tabCross ? txtSource : nullptr;
}

// ---- Catalog reads ----

QString TfrmTrigger::GetRelationKind(const QString& TableName, const QString& Schema) {
  // Returns "TABLE", "VIEW", "MATERIALIZED VIEW", or an empty text when the schema has no such
  // relation. One row is enough, since relation names are unique within a schema.
  qryAny->Close();
  qryAny->SQL.SetText(TriggerRelationKindSQL(ServerVersion()));
  qryAny->ParamByName(QStringLiteral("OWNER")).SetAsString(Schema);
  qryAny->ParamByName(QStringLiteral("TBLNM")).SetAsString(TableName);
  qryAny->Open();
  const TCloseQuery close{qryAny};
  // The returned text is built before the guard closes the query, so the field can still be read
  // here.
  return qryAny->IsEmpty() ? QString() : qryAny->Fields()[1]->AsString();
}

QString TfrmTrigger::GetColumnName(const QString& TableOid, const QString& ColumnNumber) {
  qryAny->Close();
  qryAny->SQL.SetText(TriggerColumnNameSQL());
  qryAny->ParamByName(QStringLiteral("TBLOID")).SetAsString(TableOid);
  qryAny->ParamByName(QStringLiteral("COLNO")).SetAsString(ColumnNumber);
  qryAny->Open();
  const TCloseQuery close{qryAny};
  return qryAny->IsEmpty() ? QString() : qryAny->Fields()[0]->AsString();
}

void TfrmTrigger::LoadTriggerFunctions() {
  qryAny->Close();
  qryAny->SQL.SetText(TriggerFunctionsSQL(false));
  qryAny->ParamByName(QStringLiteral("SCHEMA")).SetAsString(cmbFncSkm->currentText());
  qryAny->ParamByName(QStringLiteral("TYPENM")).SetAsString(QStringLiteral("trigger"));
  qryAny->Open();
  // The names are collected and the query is closed before the box is filled: a change of the
  // box's text can run the rules, which open qryAny again.
  QStringList names;
  {
    const TCloseQuery close{qryAny};
    for (; !qryAny->Eof(); qryAny->Next()) names << qryAny->Fields()[0]->AsString();
  }
  SetComboItems(cmbFncNm, names);
}

// A given Kind lists just that kind, and IncludeMViews then has no effect. An empty Kind lists
// tables, then views, then materialized views if they are wanted and the server is 9.3 or later.
void TfrmTrigger::FillRelationList(QStringList& Items, const QString& Schema, const QString& Kind,
                                   bool IncludeMViews) {
  Items.clear();
  if (!Kind.isEmpty()) {
    Connection()->GetObject(Items, Schema, Kind);
    return;
  }
  QStringList views, mviews;
  Connection()->GetObject(Items, Schema, kTable);
  Connection()->GetObject(views, Schema, kView);
  Items << views;
  if (IncludeMViews && ServerVersion() >= 90300) {
    Connection()->GetObject(mviews, Schema, QStringLiteral("MATERIALIZED VIEW"));
    Items << mviews;
  }
}

// ---- Loading ----

void TfrmTrigger::ShowDefine() {
  const TWaitCursor wait;
  // Runs on each way out, also when reading the trigger throws: the form does not stay in its
  // loading state, and the values that the load and the rules put in do not count as the user's
  // changes.
  struct TEnd {
    TfrmTrigger* form;
    ~TEnd() {
      form->FLoading = false;
      form->SetModified(false);
    }
  } end{this};

  // The rule engine runs once on the whole loaded state, not on each control as it is filled.
  FLoading = true;
  // A new trigger has nothing to read; its boxes keep what Create or the user put in them.
  if (!IsNew()) ReadTrigger();
  FLoading = false;
  ApplyTriggerRules();
  L_blnIsLoad = false;
  txtSource->Lines().Clear();
  // The text is made from the controls, so it has to come after the rules. If neither condition
  // holds, the source box stays empty instead of showing the text from before the load.
  if (SourceActive() || SourceMode == smText) {
    QStringList lines;
    GetSourceCreate(lines);
    FillSource(lines);
  }
  if (ActivePage() == tabCross)
    fraCross->ShowData(SchemaText(), NameText(), TableText(), QString());
}

// Fills the controls from the one trigger that the boxes name, and keeps all its facts in FFacts.
// FFactsRead tells ShownFacts that it may start from them.
void TfrmTrigger::ReadTrigger() {
  std::vector<TTriggerFacts> read =
      ReadTriggerFacts(Connection(), SchemaText(), {TableText()}, {NameText()},
                       NamesSchema(SchemaText(), DdlOptionsOf(*this)));
  // DefinitionNotFound must not return, since the next line takes the first element.
  if (read.empty()) DefinitionNotFound();
  FFacts = std::move(read.front());
  FFactsRead = true;
  cmbSchema->setEditText(FFacts.Schema);
  cmbTable->setEditText(FFacts.Table);
  // The order of these three lines does not matter. Qt ignores unchecking the checked button of an
  // exclusive group, so for an AFTER trigger the first line leaves rdoBefore checked, and checking
  // rdoAfter then releases it.
  rdoBefore->setChecked(FFacts.Timing == QLatin1String("BEFORE"));
  rdoInstead->setChecked(FFacts.Timing == QLatin1String("INSTEAD OF"));
  rdoAfter->setChecked(FFacts.Timing == QLatin1String("AFTER"));
  chkInsert->setChecked(FFacts.Insert);
  chkUpdate->setChecked(FFacts.Update);
  chkDelete->setChecked(FFacts.Delete);
  chkTruncate->setChecked(FFacts.Truncate);
  chkConstraint->setChecked(FFacts.Constraint);
  chkRow->setChecked(FFacts.Row);
  cmbRefSkm->setEditText(FFacts.RefSchema);
  cmbRefTblNm->setEditText(FFacts.RefTable);
  txtUpdCol->setText(QuoteNames(FFacts.UpdateColumns, DdlOptionsOf(*this)));
  txtWhen->setText(FFacts.When);
  cmbFncSkm->setEditText(FFacts.FunctionSchema);
  cmbFncNm->setEditText(FFacts.Function);
  // The list is kept beside the joined text because the text cannot be split again for certain: an
  // argument may itself contain a comma. ArgumentText compares the box with FArgumentsText to see
  // whether the list still holds.
  FArguments = FFacts.Arguments;
  FArgumentsText = FArguments.join(QStringLiteral(", "));
  txtParam->setText(FArgumentsText);
  chkDeferrable->setChecked(FFacts.Deferrable);
  rdoTran->setChecked(FFacts.Deferred);
  rdoSentence->setChecked(!FFacts.Deferred);
}

// ---- The rule engine ----

bool TfrmTrigger::Timing() const {
  return rdoBefore->isChecked() || rdoAfter->isChecked();
}

// Enables, checks and clears the controls so that they agree with each other. The steps build on
// one another from top to bottom: a constraint trigger sets AFTER in step 1, and the later steps
// already see that timing. Checking a box from code does not emit clicked, so these changes do not
// start the rules again; changing the text of a combo box does reach its handler.
void TfrmTrigger::ApplyTriggerRules() {
  // Read once, so the whole pass works with one kind, even when step 8 empties the table box. It
  // is empty for a relation that is not found.
  const QString K = GetRelationKind(TableText(), SchemaText());
  const bool constraint = chkConstraint->isChecked();

  // 1. Timing.
  if (constraint) {
    // PostgreSQL takes constraint triggers as AFTER triggers for each row, hence this timing and
    // the fixed row box in step 4.
    rdoAfter->setChecked(true);
    rdoBefore->setEnabled(false);
    rdoAfter->setEnabled(true);
    rdoInstead->setEnabled(false);
  } else {
    for (TqoRadioButton* b : {rdoBefore, rdoAfter, rdoInstead}) b->setEnabled(true);
    // An existing trigger cannot switch between INSTEAD OF and the other two. One loaded as AFTER
    // may still become BEFORE, while one loaded as INSTEAD OF has both others disabled.
    if (!IsNew()) {
      if (Timing()) rdoInstead->setEnabled(false);
      if (rdoInstead->isChecked()) {
        rdoBefore->setEnabled(false);
        rdoAfter->setEnabled(false);
      }
    }
  }
  // 2. TRUNCATE: statement level of a table only.
  if (constraint || (Timing() && chkRow->isChecked()) || rdoInstead->isChecked()) {
    chkTruncate->setEnabled(false);
    chkTruncate->setChecked(false);
  } else if (Timing() && !chkRow->isChecked()) {
    // An empty K, as when no table has been entered, leaves TRUNCATE available; only a found
    // relation that is not a table rules it out.
    if (K != kTable && !K.isEmpty()) {
      chkTruncate->setEnabled(false);
      chkTruncate->setChecked(false);
    } else {
      chkTruncate->setEnabled(true);
    }
  }
  // 3. The FROM table of a constraint trigger.
  for (QWidget* w : {static_cast<QWidget*>(lblRefSkm), static_cast<QWidget*>(cmbRefSkm),
                     static_cast<QWidget*>(lblRefTblNm), static_cast<QWidget*>(cmbRefTblNm)})
    w->setEnabled(constraint);
  // Needed for the statement and not just for the display: ShownFacts takes over the referenced
  // table whenever its box has text, without asking whether this is a constraint trigger.
  if (!constraint) {
    cmbRefSkm->setEditText(QString());
    cmbRefTblNm->setEditText(QString());
  }
  // 4. Row level.
  if (constraint) {
    chkRow->setEnabled(false);
    chkRow->setChecked(true);
  } else {
    if (Timing()) {
      // TRUNCATE and row level lock each other. With TRUNCATE checked the row box is cleared and
      // disabled here; with the row box checked step 2 has already cleared TRUNCATE. The user has
      // to uncheck one to reach the other.
      if (chkTruncate->isChecked()) {
        chkRow->setEnabled(false);
        chkRow->setChecked(false);
      } else {
        chkRow->setEnabled(true);
      }
    } else {
      // INSTEAD OF triggers exist only for each row.
      chkRow->setEnabled(false);
      chkRow->setChecked(true);
    }
    // BEFORE and AFTER triggers of a view work per statement and INSTEAD OF per row, so on an
    // existing view trigger the level follows from the timing.
    if (!IsNew() && K == kView) chkRow->setEnabled(false);
  }
  // 5. Deferral.
  if (constraint) {
    chkDeferrable->setEnabled(true);
    for (TqoRadioButton* b : {rdoSentence, rdoTran}) b->setEnabled(chkDeferrable->isChecked());
  } else {
    // Clearing the box also settles the check time, because ShownFacts counts rdoTran only
    // together with chkDeferrable.
    chkDeferrable->setEnabled(false);
    chkDeferrable->setChecked(false);
    for (TqoRadioButton* b : {rdoSentence, rdoTran}) b->setEnabled(false);
  }
  // 6. UPDATE OF.
  const bool updateOf = chkUpdate->isChecked() && !rdoInstead->isChecked();
  // PostgreSQL accepts a column list for UPDATE events, but not with INSTEAD OF.
  for (QWidget* w : {static_cast<QWidget*>(lblUpdCol), static_cast<QWidget*>(txtUpdCol),
                     static_cast<QWidget*>(btnField)})
    w->setEnabled(updateOf);
  // 7. WHEN.
  const bool when = constraint || !rdoInstead->isChecked();
  lblWhen->setEnabled(when);
  txtWhen->setEnabled(when);
  // A checked box stays enabled so that it can be unchecked. Otherwise it is closed for an
  // existing trigger on a view, as constraint triggers belong to tables.
  chkConstraint->setEnabled(constraint || IsNew() || K != kView);
  // 8. A table box that names a relation these settings cannot take is emptied.
  bool empty = false;
  const bool anyRowEvent =
      chkInsert->isChecked() || chkUpdate->isChecked() || chkDelete->isChecked();
  // Example: BEFORE INSERT for each row with a view in the box gives true and the name goes; the
  // same trigger per statement gives false and the view stays. Kinds are compared exactly, so a
  // materialized view or a name that is not found fails wherever a table or a view is required.
  if (constraint)
    empty = K != kTable;
  else if (rdoInstead->isChecked())
    empty = K != kView;
  else if (anyRowEvent)
    empty = chkRow->isChecked() && K != kTable;
  else if (chkTruncate->isChecked())
    empty = K != kTable;
  else
    empty = chkRow->isChecked() && K != kTable;
  // Emptying the box fires its change handler, which may run the rules once more from within this
  // pass. The test for an empty text ends that chain.
  if (empty && !TableText().isEmpty()) cmbTable->setEditText(QString());
  // 9. The argument goes with a function.
  const bool function = !cmbFncNm->currentText().isEmpty();
  lblParam->setEnabled(function);
  txtParam->setEnabled(function);
  if (!function) txtParam->clear();
}

// ---- DDL ----

QString TfrmTrigger::ArgumentText() const {
  // Several stored arguments stay as they are while the box shows them unchanged.
  if (FArguments.size() > 1 && txtParam->text() == FArgumentsText) {
    // With the stored arguments a and b the untouched box shows "a, b" and gives 'a', 'b'. Once
    // edited to "a, b, c" it gives the single literal 'a, b, c', because a comma may be part of an
    // argument.
    QStringList quoted;
    for (const QString& argument : FArguments) quoted << QuoteLiteral(argument);
    return quoted.join(QStringLiteral(", "));
  }
  return txtParam->text().isEmpty() ? QString() : QuoteLiteral(txtParam->text());
}

// Turns the controls into facts for TriggerCreateSource. An existing trigger starts from FFacts,
// so whatever has no control on the page is carried over; a new one starts from empty facts.
TTriggerFacts TfrmTrigger::ShownFacts() const {
  TTriggerFacts t = IsNew() || !FFactsRead ? TTriggerFacts() : FFacts;
  t.Schema = SchemaText();
  t.Table = TableText();
  t.Name = NameText();
  t.Constraint = chkConstraint->isChecked() && !chkConstraint->isHidden();
  t.Timing.clear();
  if (rdoBefore->isChecked())
    t.Timing = QStringLiteral("BEFORE");
  else if (rdoAfter->isChecked())
    t.Timing = QStringLiteral("AFTER");
  else if (rdoInstead->isChecked() && !rdoInstead->isHidden())
    t.Timing = QStringLiteral("INSTEAD OF");
  t.Insert = chkInsert->isChecked();
  t.Update = chkUpdate->isChecked();
  t.Delete = chkDelete->isChecked();
  t.Truncate = chkTruncate->isChecked();
  // The list read from the catalog gives way to the text of the box, which may have been edited.
  // Arguments and ArgumentsText below are handled the same way.
  t.UpdateColumns.clear();
  t.UpdateOfText = txtUpdCol->text();
  t.Row = chkRow->isChecked();
  // The schema is taken only together with a table, as a schema alone names nothing to reference.
  const bool from = !grpConstraint->isHidden() && !cmbRefTblNm->currentText().isEmpty();
  t.RefSchema = from ? cmbRefSkm->currentText() : QString();
  t.RefTable = from ? cmbRefTblNm->currentText() : QString();
  t.Deferrable = !grpDefault->isHidden() && chkDeferrable->isChecked();
  t.Deferred = t.Deferrable && rdoTran->isChecked();
  t.When = txtWhen->text();
  // An edited condition is the user's text; the qualified form holds for the one read.
  t.QualifiedWhen = QualifiedWhileUnchanged(t.When, FFacts.When, t.QualifiedWhen);
  t.FunctionSchema = cmbFncSkm->currentText();
  t.Function = cmbFncNm->currentText();
  t.Arguments.clear();
  t.ArgumentsText = ArgumentText();
  return t;
}

// Serves both the source page and Compile, so the text shown and the text executed come from the
// same facts.
void TfrmTrigger::GetSourceCreate(QStringList& Source) {
  Source << TriggerCreateSource(ShownFacts(), DdlOptionsOf(*this));
}

QString TfrmTrigger::GetSourceDrop() const {
  return QStringLiteral(" DROP TRIGGER ") + FormName(*this, NameText()) + QStringLiteral(" ON ") +
         FormName(*this, SchemaText()) + u'.' + FormName(*this, TableText());
}

// ---- Compile and delete ----

void TfrmTrigger::Compile(QObject* Sender) {
  // Takes over an edit still open in the focused control before the checks read the boxes.
  PostActiveControl();
  if (NameText().isEmpty()) Refuse(QStringLiteral("名前を入力して下さい。"), txtName);
  if (SchemaText().isEmpty()) Refuse(QStringLiteral("スキーマ名を入力して下さい。"), cmbSchema);
  // The remaining checks concern controls that make up the statement on this page. On the source
  // page the user's text is executed, so just the name and the schema are required there.
  if (ActivePage() == tabDefine) {
    if (TableText().isEmpty()) Refuse(QStringLiteral("テーブル名を入力して下さい。"), cmbTable);
    if (!chkInsert->isChecked() && !chkUpdate->isChecked() && !chkDelete->isChecked() &&
        !chkTruncate->isChecked())
      Refuse(QStringLiteral("トリガーの起動イベントを指定して下さい。"), chkInsert);
    if (chkConstraint->isChecked()) {
      if (cmbRefSkm->currentText().isEmpty())
        Refuse(QStringLiteral("スキーマ名を入力して下さい。"), cmbRefSkm);
      if (cmbRefTblNm->currentText().isEmpty())
        Refuse(QStringLiteral("制約参照テーブル名を入力して下さい。"), cmbRefTblNm);
    }
    if (cmbFncSkm->currentText().isEmpty())
      Refuse(QStringLiteral("スキーマ名を入力して下さい。"), cmbFncSkm);
    if (cmbFncNm->currentText().isEmpty())
      Refuse(QStringLiteral("ファンクション名を入力して下さい。"), cmbFncNm);
  }

  // On a page other than these two the list stays empty, and NothingToCompile gets to judge that.
  QStringList text;
  if (ActivePage() == tabDefine)
    GetSourceCreate(text);
  else if (SourceActive())
    text = SourceLines();
  if (NothingToCompile(text, MB_ICONWARNING)) return;
  // The preview is for generated text, which the user has not seen yet; source typed by hand goes
  // without it. Closing the preview with a refusal ends here, before anything has been sent.
  if (!SourceActive() && !TfrmDDLPreview::ShowWindow(text, SchemaText(), NameText())) return;

  TfrmObject* owner = Connection();
  // Copies, so that the saves before and after the change refer to the same trigger whatever
  // happens to the boxes in between.
  const QString schema = SchemaText(), name = NameText(), table = TableText();
  // Has to come before the DROP, while the old definition can still be read from the server.
  if (!IsNew()) owner->SaveBeforeSource(schema, name, ObjType(), -1, table);
  QStringList script;
  if (!IsNew()) script << GetSourceDrop() << kEnd;
  script << text;

  TFDConnection* connection = owner->dbsMain;
  // The DROP and the CREATE share one transaction. If the new statement fails, the rollback brings
  // the old trigger back, since PostgreSQL undoes DDL too.
  connection->StartTransaction();
  try {
    owner->ExecuteSQL(script, false);
    connection->Commit();
  } catch (const Exception& e) {
    try {
      connection->Rollback();
    } catch (...) {
      // The connection is gone; the first failure is the one to report.
    }
    ShowMessageBox(e.Message(), MB_ICONERROR);
    return;
  } catch (...) {
    try {
      connection->Rollback();
    } catch (...) {
    }
    // Whatever is not an Exception goes on to the caller after the rollback, without a message
    // from here.
    throw;
  }
  ShowMessageBox(QStringLiteral("コンパイルは正常に終了しました。"), MB_ICONINFORMATION);
  // The change is already committed, so a failure while saving is handled on its own and does not
  // keep the form from reloading.
  RunGuarded([&] { owner->SaveAfterSource(schema, name, ObjType(), -1, table); });
  // Comes before the reload: ShowDefine reads the trigger from the catalog only when it is not
  // new.
  SetIsNew(false);
  BroadcastReload();
  ReloadPage();
}

void TfrmTrigger::actDeleteExecute() {
  bool cascade = false;
  if (!ConfirmDelete(&cascade)) return;
  RunDelete(GetSourceDrop() + (cascade ? QStringLiteral(" CASCADE") : QString()), true);
}

// ---- Handlers ----

void TfrmTrigger::RuleControlChange() {
  // Leaves at once while code is filling the form, so that a half-loaded state is neither reported
  // as a change nor put through the rules.
  if (!Live()) return;
  OnChange();
  ApplyTriggerRules();
}

void TfrmTrigger::cmbSchemaChange() {
  if (!Live()) return;
  OnChange();
  // The table name survives a change of schema if the new schema has a relation of that name.
  // Otherwise the box is emptied, which in turn fires the handler of cmbTable.
  if (GetRelationKind(TableText(), SchemaText()).isEmpty()) cmbTable->setEditText(QString());
}

void TfrmTrigger::cmbRefSkmChange() {
  if (!Live()) return;
  OnChange();
  if (GetRelationKind(cmbRefTblNm->currentText(), cmbRefSkm->currentText()).isEmpty())
    cmbRefTblNm->setEditText(QString());
}

// Keeps the function name if the new schema has a function of that name that returns trigger, and
// empties the box otherwise.
void TfrmTrigger::cmbFncSkmChange() {
  if (!Live()) return;
  OnChange();
  qryAny->Close();
  qryAny->SQL.SetText(TriggerFunctionsSQL(true));
  qryAny->ParamByName(QStringLiteral("SCHEMA")).SetAsString(cmbFncSkm->currentText());
  qryAny->ParamByName(QStringLiteral("TYPENM")).SetAsString(QStringLiteral("trigger"));
  qryAny->ParamByName(QStringLiteral("FNCNM")).SetAsString(cmbFncNm->currentText());
  qryAny->Open();
  // The answer is kept in a variable and the query closed first, because emptying the box runs the
  // rules, and those open qryAny again.
  bool found = false;
  {
    const TCloseQuery close{qryAny};
    found = !qryAny->IsEmpty();
  }
  if (!found) cmbFncNm->setEditText(QString());
}

// Offers the relations that the current settings can take. The cases follow the same order as step
// 8 of ApplyTriggerRules, so that a name picked here is not removed again there; the two must be
// changed together. An empty kind means tables and views: on 9.1 AFTER INSERT per statement lists
// both, per row just tables.
void TfrmTrigger::cmbTableDropDown() {
  QString kind;
  const bool row = chkRow->isChecked();
  // Views take row-level triggers only instead of the change; before 9.1 no trigger at all.
  const QString statementKinds = ServerVersion() >= 90100 ? QString() : kTable;
  if (chkConstraint->isChecked())
    kind = kTable;
  else if (!Timing())
    kind = kView;
  else if (chkInsert->isChecked() || chkUpdate->isChecked() || chkDelete->isChecked())
    kind = row ? kTable : statementKinds;
  else if (chkTruncate->isChecked())
    kind = kTable;
  else
    kind = row ? kTable : statementKinds;
  QStringList names;
  FillRelationList(names, SchemaText(), kind, false);
  SetComboItems(cmbTable, names);
}

void TfrmTrigger::cmbRefTblNmDropDown() {
  QStringList names;
  // The empty kind lists everything that the schema of the reference offers, including
  // materialized views, whatever timing and events are set.
  FillRelationList(names, cmbRefSkm->currentText(), QString(), true);
  SetComboItems(cmbRefTblNm, names);
}

// Passes the columns in the box to the field list and writes its choice back. Blank parts are
// skipped, so "a,, b" is passed as a and b.
void TfrmTrigger::btnFieldClick() {
  QStringList names;
  for (const QString& part : txtUpdCol->text().split(u',', Qt::SkipEmptyParts))
    if (!part.trimmed().isEmpty()) names << part.trimmed();
  const QStringList passed = names;
  TfrmFieldList::ShowWindow(Connection(), SchemaText(), TableText(), names);
  // With an unchanged choice the user's own spacing and quoting stay as typed.
  if (names == passed) return;
  QStringList quoted;
  for (const QString& name : names) quoted << Quote(name);
  const QString text = quoted.join(QStringLiteral(", "));
  // An empty choice leaves the box as it was; to remove the column list the user clears the box
  // itself.
  if (!text.isEmpty() && text != txtUpdCol->text()) txtUpdCol->setText(text);
}
