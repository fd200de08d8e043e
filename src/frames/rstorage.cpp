/*
 * Fills a stacked page of PostgreSQL storage settings from the catalogs and keeps its controls
 * consistent while the user switches storage kind and autovacuum target. The free functions at the
 * top build the catalog queries, and the order of their select items is a contract with the code
 * that reads fields by number. Init has to run before ShowDefine: it stores the names and the
 * object kind and sets the query texts that ShowDefine binds and opens. Handlers report edits to
 * the host editor through SetModified, while Save sets the state that IsCreate and IsChanged
 * compare against.
 */
#include "frames/rstorage.h"

#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "frames/rframes.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "workspace/waitcursor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These labels are keys as well as captions: GetStorageType and ToastSelected compare the shown
// text with them, and ShowDefine looks list items up by them. Filling a list with any other
// spelling would make those comparisons fail silently.
const QString kNormal = QStringLiteral("標準");
const QString kPartition = QStringLiteral("継承");
const QString kTemp = QStringLiteral("一時表");
const QString kTargetTable = QStringLiteral("テーブル");
const QString kTargetToast = QStringLiteral("トーストテーブル");

// The rows of the two ANALYZE options, which a TOAST table does not have.
constexpr int kAnalyzeThreshold = 1;
// Both numbers index VacuumOptions and the edit and label arrays, so they must move along with any
// reordering of that table.
constexpr int kAnalyzeFactor = 3;

// Pieces of a statement joined as the catalog statements of the page are: the first select item
// after a blank, each further one after a comma, every later piece after a blank.
QString JoinPieces(const QStringList& Items, const QStringList& Rest) {
  // Items {"A", "B"} with Rest {"FROM t"} give " A,B FROM t". The result starts with a blank,
  // which StoragePersistenceSQL cuts off again.
  QString sql;
  for (int i = 0; i < Items.size(); ++i) sql += (i == 0 ? u' ' : u',') + Items[i];
  for (const QString& piece : Rest) sql += u' ' + piece;
  return sql;
}

// One option of the reloptions text: anchored at the start or a comma, so that
// autovacuum_freeze_min_age is not read out of autovacuum_multixact_freeze_min_age, and taking
// the whole value (fractions and negative numbers included).
QString OptionItem(const QString& Table, const QString& Option, const QString& Column) {
  // With a parenthesized group in the pattern, substring returns what the group matched, so the
  // prefix stays in a non-capturing (?:) and only the value comes back. For
  // "fillfactor=70,autovacuum_enabled=false" and the option autovacuum_enabled the result is
  // "false". An option that is not stored, or a relation without reloptions, yields NULL.
  return QStringLiteral(
             "       substring(pg_catalog.array_to_string(%1.reloptions, ',') FROM "
             "'(?:^|,)%2=([^,]*)') AS %3")
      .arg(Table, Option, Column);
}

}  // namespace

// Qt also sets the hidden state on a widget that has merely not been shown yet, so that flag
// counts only together with the one that records an explicit show() or hide(). A control nobody
// has hidden thus reads as shown, even on a page that is not current.
bool StorageShown(const QWidget* Control) {
  return !Control->testAttribute(Qt::WA_WState_ExplicitShowHide) ||
         !Control->testAttribute(Qt::WA_WState_Hidden);
}

// isEnabled() would also be false below a disabled parent; this attribute is set only when the
// control itself was disabled.
bool StorageEnabled(const QWidget* Control) {
  return !Control->testAttribute(Qt::WA_ForceDisabled);
}

namespace {

// A parameter that the query's text does not contain is skipped, so one set of calls serves
// differing statements.
void BindIfPresent(TFDQuery* Query, const char* Name, const QString& Value) {
  if (TFDParam* param = Query->FindParam(QLatin1String(Name))) param->SetAsString(Value);
}

}  // namespace

// The position in this table ties several places together: the edit arrays and labels of the
// constructor, the select items of StorageVacuumSQL, the field offsets in ShowDefine and the two
// ANALYZE row constants. Inserting or moving an entry means changing all of them, and the arrays
// have exactly nine places.
const std::array<TVacuumOption, 9> VacuumOptions{{
    {"autovacuum_vacuum_threshold", "VACUUMベースの境界値"},
    {"autovacuum_analyze_threshold", "ANALYZEベースの境界値"},
    {"autovacuum_vacuum_scale_factor", "VACUUMスケール因数"},
    {"autovacuum_analyze_scale_factor", "ANALYZEスケール因数"},
    {"autovacuum_vacuum_cost_delay", "VACUUMコスト・ディレイ"},
    {"autovacuum_vacuum_cost_limit", "VACUUMコスト・リミット"},
    {"autovacuum_freeze_min_age", "最小フリーズ年数"},
    {"autovacuum_freeze_max_age", "最大フリーズ年数"},
    {"autovacuum_freeze_table_age", "テーブルフリーズ年数"},
}};

// Yields twenty columns: 0 is the table's autovacuum_enabled and 1 to 9 its options in
// VacuumOptions order, then 10 and 11 to 19 the same for the TOAST table. ShowDefine relies on
// these positions.
QString StorageVacuumSQL(int ServerVersion) {
  QStringList items;
  for (const char* table : {"REL", "TST"}) {
    // REL and TST carry the same option names, so the prefix keeps the column names of the two
    // halves apart.
    const QString prefix =
        QLatin1String(table) == QLatin1String("TST") ? QStringLiteral("toast_") : QString();
    items << OptionItem(QLatin1String(table), QStringLiteral("autovacuum_enabled"),
                        prefix + QStringLiteral("autovacuum_enabled"));
    for (const TVacuumOption& option : VacuumOptions)
      items << OptionItem(QLatin1String(table), QLatin1String(option.Name),
                          prefix + QLatin1String(option.Name));
  }
  // The keyword is put into the first item itself, because JoinPieces would set a comma after it
  // if it were an item of its own. Trimming removes the indentation that OptionItem adds.
  items.first() = QStringLiteral("SELECT ") + items.first().trimmed();
  // The outer join to TST keeps the row of a relation that has no TOAST table; its toast_ columns
  // are then NULL. The server version counts as major * 10000 + minor * 100, so 90300 is 9.3, and
  // an unknown version of 0 takes the list without 'm'.
  return JoinPieces(
      items, {QStringLiteral("FROM   pg_catalog.pg_class REL"),
              QStringLiteral("LEFT OUTER JOIN pg_catalog.pg_tablespace    SPC"),
              QStringLiteral(" ON  SPC.oid   = REL.reltablespace"),
              QStringLiteral("LEFT OUTER JOIN pg_catalog.pg_class         TST"),
              QStringLiteral(" ON  TST.oid   = REL.reltoastrelid"),
              QStringLiteral("LEFT OUTER JOIN pg_catalog.pg_namespace     NMS"),
              QStringLiteral(" ON  NMS.oid   = REL.relnamespace"),
              QStringLiteral("WHERE  NMS.nspname = :SCHEMA"),
              QStringLiteral("AND    REL.relname = :TBLNAME"),
              ServerVersion >= 90300 ? QStringLiteral("AND    REL.relkind IN ('r','s','t','m')")
                                     : QStringLiteral("AND    REL.relkind IN ('r','s','t')"),
              QStringLiteral("AND    REL.relname = :TBLNAME"), QStringLiteral("ORDER"),
              QStringLiteral("BY     REL.relname")});
}

// C is the parent and C2 the child. ReadParents reads the columns by position: schema, name,
// ordinal.
QString StoragePartitionSQL() {
  // The child is found by schema and name: a table of the same name in another schema has
  // parents of its own. Parents of one name are ordered by their schema, so that the ordinals
  // stay the same from one reading to the next.
  return QStringLiteral(
      "SELECT N.nspname, C.relname, pg_catalog.row_number() OVER (order by C.relname, N.nspname) "
      "FROM "
      "pg_catalog.pg_inherits I LEFT JOIN pg_catalog.pg_class C ON C.oid = I.inhparent LEFT JOIN "
      "pg_catalog.pg_namespace N ON "
      "N.oid = C.relnamespace LEFT JOIN pg_catalog.pg_class C2 ON C2.oid = I.inhrelid LEFT JOIN "
      "pg_catalog.pg_namespace N2 ON N2.oid = C2.relnamespace WHERE C2.relname = :TBLNAME AND "
      "N2.nspname = "
      ":SCHEMA");
}

// ShowDefine reads field 0 as persistence, 1 as relation kind and 2 as the partition flag. The
// final mid(1) drops the leading blank that JoinPieces produces.
QString StoragePersistenceSQL() {
  // A partition is a child of a partitioned table ('p' exists from PostgreSQL 10 only, so the
  // text is the same on every server).
  return JoinPieces({QStringLiteral("SELECT CLS.relpersistence"), QStringLiteral("CLS.relkind"),
                     QStringLiteral("EXISTS (SELECT 1 FROM pg_catalog.pg_inherits INH JOIN "
                                    "pg_catalog.pg_class PAR ON "
                                    "PAR.oid = INH.inhparent WHERE INH.inhrelid = CLS.oid AND "
                                    "PAR.relkind = 'p') AS is_partition")},
                    {QStringLiteral("FROM   pg_catalog.pg_class CLS"),
                     QStringLiteral("LEFT OUTER JOIN pg_catalog.pg_namespace     NMS"),
                     QStringLiteral(" ON  NMS.oid   = CLS.relnamespace"),
                     QStringLiteral("WHERE  NMS.nspname = :SCHEMA"),
                     QStringLiteral("AND    CLS.relname = :TBLNAME")})
      .mid(1);
}

bool StorageBoolIsTrue(const QString& Value) {
  // The server takes unique prefixes of true and yes, on and 1, in any case.
  const QString v = Value.trimmed().toLower();
  // Each string starts with the empty string, so without this test an empty value would pass the
  // prefix checks below and count as on.
  if (v.isEmpty()) return false;
  // The stored value is the prefix being tested: "t", "tr" and "ye" are true, "yesno" is not. A
  // lone "o" is not accepted, since it could begin either on or off.
  return QStringLiteral("true").startsWith(v) || QStringLiteral("yes").startsWith(v) ||
         v == QLatin1String("on") || v == QLatin1String("1");
}

// Splits at the dots outside double quotes and quotes each part separately: public."a.b" becomes
// the two parts public and "a.b", not three.
QString QuoteQualifiedName(const QString& Name) {
  QStringList parts;
  QString part;
  bool quoted = false;
  for (const QChar c : Name) {
    // A doubled quote inside a quoted part flips the flag twice and so leaves it as it was. The
    // quote characters stay in the part, which lets QuoteTypedName see that it was typed with
    // quotes.
    if (c == u'"') quoted = !quoted;
    if (c == u'.' && !quoted) {
      parts << part;
      part.clear();
    } else {
      part += c;
    }
  }
  // The last part has no dot after it and is added here; a name without dots therefore gives one
  // part, and an empty name one empty part.
  parts << part;
  for (QString& p : parts) {
    const QString t = p.trimmed();
    p = QuoteTypedName(t);
  }
  return parts.join(u'.');
}

// ---------------------------------------------------------------------------------------------

TfraStorage::TfraStorage(QWidget* AOwner) : QWidget(AOwner), FOwner(AOwner) {
  // Builds all controls first and connects the handlers at the end, because the handlers reach for
  // edits, labels and pages that must exist by then.
  setObjectName(QStringLiteral("fraStorage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);

  auto* head = new QGridLayout;
  lblStorageType = new QLabel(QStringLiteral("種類"), this);
  cmbStorageType = new TqoComboBox(this);
  cmbStorageType->setObjectName(QStringLiteral("cmbStorageType"));
  cmbStorageType->SetStyle(csDropDownList);
  cmbStorageType->SetCharCase(ecUpperCase);
  cmbStorageType->setMinimumWidth(120);
  chkLog = new TqoCheckBox(QStringLiteral("ログに記録"), this);
  chkLog->setObjectName(QStringLiteral("chkLog"));
  lblTBS = new QLabel(QStringLiteral("表領域"), this);
  cmbTBS = new TqoComboBox(this);
  cmbTBS->setObjectName(QStringLiteral("cmbTBS"));
  cmbTBS->setMinimumWidth(200);
  head->addWidget(lblStorageType, 0, 0);
  head->addWidget(cmbStorageType, 0, 1);
  head->addWidget(chkLog, 0, 2);
  head->addWidget(lblTBS, 1, 0);
  head->addWidget(cmbTBS, 1, 1, 1, 2);
  head->setColumnStretch(3, 1);
  layout->addLayout(head);

  pagStorage = new QStackedWidget(this);
  pagStorage->setObjectName(QStringLiteral("pagStorage"));
  layout->addWidget(pagStorage, 1);

  // Standard storage: the autovacuum options.
  tabDefault = new QWidget(pagStorage);
  tabDefault->setObjectName(QStringLiteral("tabDefault"));
  tabDefault->setWindowTitle(QStringLiteral("格納領域"));
  auto* defaults = new QVBoxLayout(tabDefault);
  defaults->setContentsMargins(0, 4, 0, 0);
  chkAutoVacuum = new TqoCheckBox(QStringLiteral("自動バキューム"), tabDefault);
  chkAutoVacuum->setObjectName(QStringLiteral("chkAutoVacuum"));
  // An explicit hide, so that StorageShown reports it as hidden; cmbStorageTypeChange shows it
  // once the object turns out to have such options.
  chkAutoVacuum->hide();
  defaults->addWidget(chkAutoVacuum);
  grpAutoVacuum = new QGroupBox(tabDefault);
  grpAutoVacuum->setObjectName(QStringLiteral("grpAutoVacuum"));
  grpAutoVacuum->hide();
  auto* options = new QGridLayout(grpAutoVacuum);
  rdoVacuumTarget = new TRadioGroup(QStringLiteral("バキューム対象"), grpAutoVacuum);
  rdoVacuumTarget->setObjectName(QStringLiteral("rdoVacuumTarget"));
  rdoVacuumTarget->SetColumns(2);
  rdoVacuumTarget->SetItems({kTargetTable, kTargetToast});
  // Set while OnClick is still unassigned: the handler would touch option edits that are created
  // only further down.
  rdoVacuumTarget->SetItemIndex(0);
  options->addWidget(rdoVacuumTarget, 0, 0, 1, 2);
  auto* lblEnabled = new QLabel(QStringLiteral("自動バキュームデーモン"), grpAutoVacuum);
  chkEnabled = new TqoCheckBox(grpAutoVacuum);
  chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
  chkToastEnabled = new TqoCheckBox(grpAutoVacuum);
  chkToastEnabled->setObjectName(QStringLiteral("chkToastEnabled"));
  options->addWidget(lblEnabled, 1, 0);
  // The table's and the TOAST table's controls share one grid cell, here and in the option rows
  // below. rdoVacuumTargetClick keeps one of the two visible.
  options->addWidget(chkEnabled, 1, 1);
  options->addWidget(chkToastEnabled, 1, 1);
  // The addresses of the members are listed, not their values, since the members are still null
  // and the loop assigns them. The three lists must follow the order of VacuumOptions, or a value
  // would appear beside the wrong label.
  TqoNumEdit** tableEdits[] = {&txtVacuumThreshold, &txtAnalyzeThreshold, &txtVacuumFactor,
                               &txtAnalyzeFactor,   &txtVaccumDelay,      &txtVacuumLimit,
                               &txtFreezeMin,       &txtFreezeMax,        &txtFreezeTable};
  TqoNumEdit** toastEdits[] = {
      &txtToastVacuumThreshold, &txtToastAnalyzeThreshold, &txtToastVacuumFactor,
      &txtToastAnalyzeFactor,   &txtToastVaccumDelay,      &txtToastVacuumLimit,
      &txtToastFreezeMin,       &txtToastFreezeMax,        &txtToastFreezeTable};
  const char* tableNames[] = {"txtVacuumThreshold", "txtAnalyzeThreshold", "txtVacuumFactor",
                              "txtAnalyzeFactor",   "txtVaccumDelay",      "txtVacuumLimit",
                              "txtFreezeMin",       "txtFreezeMax",        "txtFreezeTable"};
  for (int i = 0; i < int(VacuumOptions.size()); ++i) {
    lblOptions[i] = new QLabel(QString::fromUtf8(VacuumOptions[i].Label), grpAutoVacuum);
    auto makeEdit = [this](const QString& name) {
      auto* edit = new TqoNumEdit(grpAutoVacuum);
      edit->setObjectName(name);
      edit->SetAllowMinus(true);
      edit->setMaximumWidth(120);
      connect(edit, &QLineEdit::textChanged, this, [this](const QString&) { SetModified(); });
      return edit;
    };
    // The TOAST edit's object name is derived from the table's by replacing the "txt" prefix:
    // txtVacuumLimit gives txtToastVacuumLimit.
    const QString name = QLatin1String(tableNames[i]);
    *tableEdits[i] = makeEdit(name);
    *toastEdits[i] = makeEdit(QStringLiteral("txtToast") + name.mid(3));
    FTableEdits[i] = *tableEdits[i];
    FToastEdits[i] = *toastEdits[i];
    // Grid rows 0 and 1 hold the target choice and the daemon switch, so option i sits in row i +
    // 2.
    options->addWidget(lblOptions[i], i + 2, 0);
    options->addWidget(FTableEdits[i], i + 2, 1);
    options->addWidget(FToastEdits[i], i + 2, 1);
  }
  options->setColumnStretch(2, 1);
  defaults->addWidget(grpAutoVacuum);
  defaults->addStretch(1);
  pagStorage->addWidget(tabDefault);

  // Temporary table: what a commit leaves.
  tabTemporary = new QWidget(pagStorage);
  tabTemporary->setObjectName(QStringLiteral("tabTemporary"));
  tabTemporary->setWindowTitle(QStringLiteral("一時表"));
  auto* temporary = new QVBoxLayout(tabTemporary);
  temporary->setContentsMargins(0, 4, 0, 0);
  grpOnCommit = new QGroupBox(QStringLiteral("データ保持期間"), tabTemporary);
  grpOnCommit->setObjectName(QStringLiteral("grpOnCommit"));
  auto* onCommit = new QVBoxLayout(grpOnCommit);
  rdoTransaction = new TqoRadioButton(QStringLiteral("コミット後にデータ削除"), grpOnCommit);
  rdoTransaction->setObjectName(QStringLiteral("rdoTransaction"));
  rdoSession = new TqoRadioButton(QStringLiteral("セッション終了後にデータ削除"), grpOnCommit);
  rdoSession->setObjectName(QStringLiteral("rdoSession"));
  onCommit->addWidget(rdoTransaction);
  onCommit->addWidget(rdoSession);
  temporary->addWidget(grpOnCommit);
  temporary->addStretch(1);
  pagStorage->addWidget(tabTemporary);

  // Parent tables.
  tabPartition = new QWidget(pagStorage);
  tabPartition->setObjectName(QStringLiteral("tabPartition"));
  tabPartition->setWindowTitle(QStringLiteral("パーティション"));
  auto* partition = new QVBoxLayout(tabPartition);
  partition->setContentsMargins(0, 4, 0, 0);
  tolPartition = new QToolBar(tabPartition);
  tolPartition->setIconSize(QSize(16, 16));
  btnPartIns = new QToolButton(tolPartition);
  btnPartIns->setObjectName(QStringLiteral("btnPartIns"));
  btnPartIns->setToolTip(QStringLiteral("パーティションの追加"));
  btnPartIns->setIcon(frames::MainIcon(39));
  btnPartIns->setAutoRaise(true);
  btnPartDel = new QToolButton(tolPartition);
  btnPartDel->setObjectName(QStringLiteral("btnPartDel"));
  btnPartDel->setToolTip(QStringLiteral("パーティションの削除"));
  btnPartDel->setIcon(frames::MainIcon(40));
  btnPartDel->setAutoRaise(true);
  tolPartition->addWidget(btnPartIns);
  tolPartition->addWidget(btnPartDel);
  grdPartition = new TqoStringGrid(tabPartition);
  grdPartition->setObjectName(QStringLiteral("grdPartition"));
  grdPartition->SetColCount(1);
  grdPartition->SetFixedCols(0);
  // One title row and one empty data row, the smallest state the grid is kept in; btnPartDelClick
  // does not go below it.
  grdPartition->SetRowCount(2);
  grdPartition->SetFixedRows(1);
  grdPartition->SetOptions(grdPartition->Options() + goEditing);
  grdPartition->SetCells(0, 0, QStringLiteral("親テーブル名"));
  grdPartition->SetColWidths(0, 389);
  // Together with goEditing this lets a parent be typed or picked from the list, which
  // FillPickList supplies on request.
  grdPartition->SetEditStyles(0, gePickList);
  grdPartition->OnGetPickListitems = [this](int ACol, int ARow, QStringList& Items) {
    FillPickList(ACol, ARow, Items);
  };
  grdPartition->OnSetEditText = [this](TCustomGrid*, int, int, const QString&) { SetModified(); };
  partition->addWidget(tolPartition);
  partition->addWidget(grdPartition, 1);
  pagStorage->addWidget(tabPartition);
  pagStorage->setCurrentWidget(tabDefault);

  qryPartition = new TFDQuery(this);
  qryPartition->setObjectName(QStringLiteral("qryPartition"));
  qryVacuum = new TFDQuery(this);
  qryVacuum->setObjectName(QStringLiteral("qryVacuum"));
  qryStorage = new TFDQuery(this);
  qryStorage->setObjectName(QStringLiteral("qryStorage"));

  // activated is emitted for a choice by the user only, not for setCurrentIndex. Code that selects
  // a kind itself has to call cmbStorageTypeChange afterwards, as Init and ShowDefine do.
  connect(cmbStorageType, &QComboBox::activated, this,
          Guarded([this](int) { cmbStorageTypeChange(); }));
  connect(cmbTBS, &TqoComboBox::DropDown, this, Guarded([this] { FillTablespaces(); }));
  // Unlike activated, this signal also fires for changes made by code, which is why
  // FillTablespaces blocks it while it rebuilds the list.
  connect(cmbTBS, &QComboBox::currentTextChanged, this, [this](const QString&) { SetModified(); });
  // clicked does not fire for setChecked, so ShowDefine calls the handler itself after loading the
  // options.
  connect(chkAutoVacuum, &QCheckBox::clicked, this,
          Guarded([this](bool) { chkAutoVacuumClick(); }));
  for (TqoCheckBox* box : {chkEnabled, chkToastEnabled, chkLog})
    connect(box, &TqoCheckBox::Click, this, [this] { SetModified(); });
  for (TqoRadioButton* radio : {rdoTransaction, rdoSession})
    connect(radio, &QRadioButton::toggled, this, [this](bool) { SetModified(); });
  rdoVacuumTarget->OnClick = [this] { RunGuarded([this] { rdoVacuumTargetClick(); }); };
  connect(btnPartIns, &QToolButton::clicked, this, Guarded([this](bool) { btnPartInsClick(); }));
  connect(btnPartDel, &QToolButton::clicked, this, Guarded([this](bool) { btnPartDelClick(); }));

  IsInit = false;
  // Brings the option controls into their starting state: the TOAST side hidden and the table's
  // edits disabled while the box is unchecked.
  chkAutoVacuumClick();
}

TqoForm* TfraStorage::Host() const {
  return frames::OwnerEditor(FOwner);
}

// Returns 0 when there is no host or connection form. Callers compare with "at least" or "below",
// so 0 is treated as a very old server: no materialized views in the option query, and a logging
// change counted as needing a new table.
int TfraStorage::HostVersion() const {
  TqoForm* host = Host();
  return host && host->OwnerForm() ? host->OwnerForm()->DBVer : 0;
}

// Does nothing without a host, so it can be called from any handler, including those that run
// during construction.
void TfraStorage::SetModified() {
  if (TqoForm* host = Host()) host->SetModified(true);
}

// Goes by the text, not the index, because the list varies: index 1 is the temporary kind for a
// new table but the inheriting kind for an existing one. No selection counts as ptNormal.
TStorageType TfraStorage::GetStorageType() const {
  const QString text = cmbStorageType->currentText();
  if (text == kTemp) return ptTemp;
  if (text == kPartition) return ptPartition;
  return ptNormal;
}

// With nothing selected the index is -1, which counts as the table side.
bool TfraStorage::ToastSelected() const {
  const int index = rdoVacuumTarget->ItemIndex();
  return index >= 0 && rdoVacuumTarget->Items().value(index) == kTargetToast;
}

QString TfraStorage::QualifiedName() const {
  return QuoteObjectName(FSchema) + u'.' + QuoteObjectName(FObjectName);
}

void TfraStorage::Init(const QString& Schema, const QString& ObjectName) {
  FSchema = Schema;
  FObjectName = ObjectName;
  TableName = ObjectName;
  // FObjType is -1 until a call has found a host. After that, objects other than tables stop here
  // with just their names renewed, while a table goes on each time because its schema decides
  // which kinds are offered.
  if (FObjType != -1 && FObjType != ot::Table) return;
  TqoForm* host = Host();
  if (!host) return;
  IsInit = true;
  FObjType = host->ObjType();
  // PostgreSQL keeps a session's temporary tables in schemas such as pg_temp_3, so the schema name
  // tells an existing temporary table.
  const bool temporarySchema = Schema.contains(QStringLiteral("pg_temp"));
  const bool isNew = host->IsNew();
  {
    cmbStorageType->clear();
    // A new table gets all three kinds, an existing one the standard and inheriting kinds, and an
    // existing temporary table only the temporary kind. Other objects get the standard kind alone.
    if (!(FObjType == ot::Table && !isNew && temporarySchema)) cmbStorageType->addItem(kNormal);
    if (FObjType == ot::Table) {
      if (isNew) {
        cmbStorageType->addItem(kTemp);
        cmbStorageType->addItem(kPartition);
        chkLog->setChecked(true);
      } else {
        cmbStorageType->addItem(temporarySchema ? kTemp : kPartition);
      }
    }
    // Adding to an empty combo box selects its first item by itself. This takes the selection
    // back, so indexes and constraints start without one.
    cmbStorageType->setCurrentIndex(-1);
  }
  if (FObjType == ot::Table || FObjType == ot::MView) {
    cmbStorageType->setCurrentIndex(0);
    cmbStorageTypeChange();
  }
  if (FObjType == ot::Index || FObjType == ot::Constraint) chkLog->hide();

  qryPartition->SQL.SetText(StoragePartitionSQL());
  // ShowDefine opens this query without setting its text, so the text and the server version it
  // depends on are fixed here.
  qryVacuum->SQL.SetText(StorageVacuumSQL(HostVersion()));
  qryStorage->SQL.SetText(StoragePersistenceSQL());
}

void TfraStorage::cmbStorageTypeChange() {
  btnPartIns->setEnabled(true);
  btnPartDel->setEnabled(true);
  // Hidden first for every kind; only the standard branch below may show it again.
  grpAutoVacuum->hide();
  const bool table = FObjType == ot::Table;
  switch (GetStorageType()) {
    case ptNormal: {
      pagStorage->setCurrentWidget(tabDefault);
      // The server refuses storage parameters for a partitioned table, and its logging cannot
      // be changed (before PostgreSQL 18 the change is taken and does nothing).
      const bool options = (table && !FPartitioned) || FObjType == ot::MView;
      // FPartitioned comes from the last ShowDefine, so these settings are final only after the
      // table has been read, when ShowDefine calls this method again.
      chkAutoVacuum->setVisible(options);
      grpAutoVacuum->setVisible(options);
      chkLog->setVisible(table && !FPartitioned);
      break;
    }
    case ptPartition:
      pagStorage->setCurrentWidget(tabPartition);
      chkLog->setVisible(table && !FPartitioned);
      break;
    case ptTemp: {
      pagStorage->setCurrentWidget(tabTemporary);
      TqoForm* host = Host();
      grpOnCommit->setVisible((host && host->IsNew()) ||
                              !FSchema.contains(QStringLiteral("pg_temp")));
      chkLog->hide();
      break;
    }
  }
  SetModified();
}

// Only the side currently shown is switched. That is enough because the target choice is disabled
// along with it, so the user cannot reach the other side while the box is unchecked.
void TfraStorage::chkAutoVacuumClick() {
  const bool on = chkAutoVacuum->isChecked();
  rdoVacuumTarget->setEnabled(on);
  const bool toast = ToastSelected();
  (toast ? chkToastEnabled : chkEnabled)->setEnabled(on);
  for (TqoNumEdit* edit : toast ? FToastEdits : FTableEdits) edit->setEnabled(on);
  // Has to follow the loop, which on the TOAST side has just enabled the two ANALYZE edits as
  // well; this call disables them again.
  rdoVacuumTargetClick();
  SetModified();
}

void TfraStorage::rdoVacuumTargetClick() {
  const bool toast = ToastSelected();
  chkEnabled->setVisible(!toast);
  chkToastEnabled->setVisible(toast);
  for (int i = 0; i < int(VacuumOptions.size()); ++i) {
    FTableEdits[i]->setVisible(!toast);
    FToastEdits[i]->setVisible(toast);
  }
  // A TOAST table is never analyzed.
  for (int row : {kAnalyzeThreshold, kAnalyzeFactor}) {
    // The labels are shared by both targets, so they must be enabled again when the table side
    // returns, not just disabled for TOAST.
    lblOptions[row]->setEnabled(!toast);
    if (toast)
      FToastEdits[row]->setEnabled(false);
    else
      FTableEdits[row]->setEnabled(chkAutoVacuum->isChecked());
  }
}

QList<QPair<int, QString>> TfraStorage::ReadParents() {
  QList<QPair<int, QString>> parents;
  frames::BindQuery(qryPartition, Host() ? Host()->OwnerForm() : nullptr);
  // Closes the query on every way out, including an exception from Open or from reading a field.
  struct TClose {
    TFDQuery* query;
    ~TClose() { query->Close(); }
  } close{qryPartition};
  qryPartition->Close();
  // The text is set again here, so reading the parents does not depend on what Init assigned.
  qryPartition->SQL.SetText(StoragePartitionSQL());
  BindIfPresent(qryPartition, "TBLNAME", FObjectName);
  BindIfPresent(qryPartition, "SCHEMA", FSchema);
  qryPartition->Open();
  for (qryPartition->First(); !qryPartition->Eof(); qryPartition->Next())
    parents.append({qryPartition->Fields()[2]->AsInteger(),
                    QuoteObjectName(qryPartition->Fields()[0]->AsString()) + u'.' +
                        QuoteObjectName(qryPartition->Fields()[1]->AsString())});
  return parents;
}

void TfraStorage::ShowDefine() {
  const TWaitCursor wait;
  TqoForm* host = Host();
  TfrmObject* connection = host ? host->OwnerForm() : nullptr;
  const bool table = FObjType == ot::Table;
  // Closes before binding, so that a query left open by an earlier reading is run again with the
  // present names.
  auto open = [&](TFDQuery* query) {
    frames::BindQuery(query, connection);
    query->Close();
    BindIfPresent(query, "TBLNAME", TableName);
    BindIfPresent(query, "SCHEMA", FSchema);
    query->Open();
  };
  // Covers an exception between open and the explicit Close calls below; closing a second time on
  // the normal way out is intended.
  struct TClose {
    TFDQuery* a;
    TFDQuery* b;
    ~TClose() {
      a->Close();
      b->Close();
    }
  } close{qryStorage, qryVacuum};

  // Reset before reading, so that a table without a catalog row does not keep the flags of the one
  // read before.
  FPartitioned = false;
  FPartition = false;
  if (table) {
    // Taken before the query runs: where the logging box is already hidden, as for a temporary
    // table, the persistence read below leaves it alone.
    const bool logShown = StorageShown(chkLog);
    open(qryStorage);
    if (!qryStorage->IsEmpty()) {
      FPartitioned = qryStorage->Fields()[1]->AsString() == QLatin1String("p");
      FPartition = qryStorage->Fields()[2]->AsBoolean();
    }
    if (logShown && !qryStorage->IsEmpty()) {
      const QString persistence = qryStorage->Fields()[0]->AsString();
      // relpersistence is 'p' for permanent, 'u' for unlogged and 't' for temporary relations;
      // only 'u' clears the box.
      if (persistence == QLatin1String("p")) {
        chkLog->show();
        chkLog->setChecked(true);
      } else if (persistence == QLatin1String("u")) {
        chkLog->show();
        chkLog->setChecked(false);
      } else if (persistence == QLatin1String("t")) {
        chkLog->hide();
        chkLog->setChecked(true);
      }
    }
    qryStorage->Close();
    // The parents of a partitioned table or a partition cannot be changed: the server refuses
    // INHERIT and NO INHERIT for both.
    if (FPartitioned || FPartition) {
      // Looked up by text and possibly absent, since an existing temporary table is not offered
      // this kind. Init rebuilds the list for each table, so the removal does not carry over to
      // the next.
      const int inherited = cmbStorageType->findText(kPartition);
      if (inherited >= 0) cmbStorageType->removeItem(inherited);
    }
  }

  const QString select =
      table && host && !host->IsNew() && StorageShown(grpOnCommit) ? kTemp : kNormal;

  if (table || FObjType == ot::MView) {
    open(qryVacuum);
    if (!qryVacuum->IsEmpty()) {
      const TFields& f = qryVacuum->Fields();
      if (!f[0]->IsNull() || !f[10]->IsNull()) {
        chkAutoVacuum->setChecked(true);
        chkEnabled->setChecked(StorageBoolIsTrue(f[0]->AsString()));
        // Field 0 is the enabled flag, so option i is field i + 1, and i + 11 on the TOAST side.
        // The cost delay, option 4, comes from fields 5 and 15.
        for (int i = 0; i < int(VacuumOptions.size()); ++i)
          FTableEdits[i]->setText(f[i + 1]->AsString());
        chkToastEnabled->setChecked(StorageBoolIsTrue(f[10]->AsString()));
        for (int i = 0; i < int(VacuumOptions.size()); ++i)
          FToastEdits[i]->setText(f[i + 11]->AsString());
      }
      // Called by hand to enable the edits according to the box, since setChecked does not run the
      // click handler.
      chkAutoVacuumClick();
    }
    qryVacuum->Close();
  }

  if (table) {
    grdPartition->Clear();
    // Row 0 is the title. With two parents, rows 1 and 2 receive them with markers 1 and 2, row
    // ends at 3, and the grid gets four rows, the last one blank for a new entry. Without parents
    // just the blank row 1 remains.
    int row = 1;
    for (const auto& [ordinal, name] : ReadParents()) {
      if (grdPartition->RowCount() <= row) grdPartition->SetRowCount(row + 1);
      grdPartition->SetCells(0, row, name);
      SetPartitionMarker(row, ordinal);
      ++row;
    }
    grdPartition->SetRowCount(row + 1);
    grdPartition->SetCells(0, row, QString());
    // Marker 0 sets the blank row apart from loaded parents, whose ordinals start at 1.
    SetPartitionMarker(row, 0);
  }

  cmbStorageType->setCurrentIndex(cmbStorageType->findText(select));
  // Runs after the reading above because it decides by the fresh FPartitioned which controls to
  // show.
  cmbStorageTypeChange();
}

// Includes the hidden TOAST or table side, since IsChanged tests both. The target choice is left
// out: it only switches the view and is no stored value.
void TfraStorage::Save() {
  cmbStorageType->Save();
  rdoTransaction->Save();
  rdoSession->Save();
  cmbTBS->Save();
  chkLog->Save();
  chkAutoVacuum->Save();
  chkEnabled->Save();
  chkToastEnabled->Save();
  for (TqoNumEdit* edit : FTableEdits) edit->Save();
  for (TqoNumEdit* edit : FToastEdits) edit->Save();
  grdPartition->Save();
}

// 90500 stands for 9.5, the first server with ALTER TABLE ... SET LOGGED; from there on a logging
// change does not require a new table.
bool TfraStorage::IsCreate() const {
  return cmbTBS->IsChanged() || rdoTransaction->IsChanged() || rdoSession->IsChanged() ||
         (HostVersion() < 90500 && chkLog->IsChanged());
}

bool TfraStorage::IsChanged(TStorageType p_Mode) const {
  if (p_Mode != ptNormal) return false;
  // Every option counts, whichever target is shown: a value changed on the TOAST side and left
  // there must not be dropped.
  if (chkAutoVacuum->IsChanged() || chkEnabled->IsChanged() || chkToastEnabled->IsChanged())
    return true;
  for (const TqoNumEdit* edit : FTableEdits)
    if (edit->IsChanged()) return true;
  for (const TqoNumEdit* edit : FToastEdits)
    if (edit->IsChanged()) return true;
  return false;
}

void TfraStorage::FillTablespaces() {
  TqoForm* host = Host();
  if (!host || !host->OwnerForm()) return;
  QStringList names;
  host->OwnerForm()->GetTBS(names);
  names.sort();
  // Kept and put back, because clear() would drop the tablespace already chosen.
  const QString text = cmbTBS->currentText();
  // Without the blocker, merely opening the list would emit currentTextChanged and mark the object
  // as modified.
  const QSignalBlocker quiet(cmbTBS);
  cmbTBS->clear();
  cmbTBS->addItems(names);
  cmbTBS->setCurrentText(text);
}

void TfraStorage::FillPickList(int ACol, int ARow, QStringList& Items) {
  Items.clear();
  // Row 0 is the title and gets no list.
  if (ARow < 1) return;
  TqoForm* host = Host();
  if (!host || !host->OwnerForm()) return;
  const TWaitCursor wait;
  // The backslashes are halved twice: C++ passes E'pg\\_%' to the server, whose escape string
  // yields pg\_%, where the underscore is literal. So pg_catalog and pg_toast are left out, but a
  // schema named pgdata is not. Only ordinary tables, relkind 'r', are offered.
  TFDQuery* query = host->OwnerForm()->OpenSQL(
      QStringLiteral("SELECT  nspname, c.relname FROM pg_catalog.pg_class C JOIN "
                     "pg_catalog.pg_namespace N ON N.oid = "
                     "C.relnamespace WHERE C.relkind = 'r' AND (N.nspname NOT LIKE "
                     "E'pg\\\\_%'::pg_catalog.text AND N.nspname "
                     "NOT IN ('information_schema')) ORDER BY C.relnamespace, C.relname"));
  // Schema and name are quoted just as ReadParents does it, so a picked parent is written like a
  // loaded one.
  for (query->First(); !query->Eof(); query->Next())
    Items << QuoteObjectName(query->Fields()[0]->AsString()) + u'.' +
                 QuoteObjectName(query->Fields()[1]->AsString());
  query->Close();
}

// The cell's object slot holds a plain number cast to a pointer, not an address, so it must not be
// dereferenced or deleted. An empty slot is a null pointer and reads as 0.
int TfraStorage::PartitionMarker(int ARow) const {
  return int(reinterpret_cast<intptr_t>(grdPartition->Objects(0, ARow)));
}

void TfraStorage::SetPartitionMarker(int ARow, int Value) {
  grdPartition->SetObjects(0, ARow, reinterpret_cast<void*>(intptr_t(Value)));
}

void TfraStorage::btnPartInsClick() {
  grdPartition->setFocus();
  // The index equals the row count, one past the last row, so the new row goes to the end.
  grdPartition->InsertRow(grdPartition->RowCount());
  SetPartitionMarker(grdPartition->RowCount() - 1, 0);
}

void TfraStorage::btnPartDelClick() {
  // Keeps the title and at least one data row: with three rows one can go, with two nothing is
  // removed.
  if (grdPartition->RowCount() > 2) grdPartition->DeleteRow(grdPartition->Row());
  SetModified();
}
