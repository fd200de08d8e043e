/*
 * Shows the server behind a connection window on four tabs (databases, settings, the text of
 * postgresql.auto.conf, version data) and changes settings for the session or through ALTER
 * SYSTEM. Create sets the owner window before the first query runs. Afterwards a tab change, the
 * refresh action and a finished change of a setting all lead to Reload, which fills just the page
 * in front. The statement builders return SQL text, and the fill methods bind values to it, read
 * the rows and close the query. The selected row of the parameter list is shared state: the
 * actions are enabled from it and build their statements from it.
 */
#include "admin/fdb.h"

#include "admin/adminlist.h"
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_quote.h"
#include "workspace/connselector.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Goes both into the check for an open window and to the base class, so the two work from the same
// title.
const QString kTitle = QStringLiteral("サーバ情報");
// First entry of the category list and also a marker: FillParameters compares the combo's text
// with it to drop the category filter.
const QString kAllCategories = QStringLiteral("(全て)");

// Sub items of a parameter row.
constexpr int kParamName = 0;
// The running number is the item's caption and takes no index here, so the name is 0, the type 1,
// the value 2, the unit 3, the context 4 and the category 5. The order is that of the field list
// in FillParameters; the two must change together, since the actions build SQL from these
// positions.
constexpr int kParamType = 1;
constexpr int kParamValue = 2;
constexpr int kParamContext = 4;

// Adds no separator, so each piece of a statement brings its own leading blank. An empty piece
// leaves no trace, which DatabaseDetailSQL uses to drop a column.
QString Join(std::initializer_list<const char*> pieces) {
  QString text;
  for (const char* piece : pieces) text += QString::fromUtf8(piece);
  return text;
}

// A parameter name as SQL: each dotted part through the quoting routine, so that the names of
// the catalog come out as they stand and nothing else can pass as SQL.
QString ParameterName(const QString& Name) {
  // The dots stay outside the quoting: for a.b the parts a and b are quoted singly, while quoting
  // the whole could make one identifier with a dot in it.
  QStringList parts = Name.split(QLatin1Char('.'));
  for (QString& part : parts) part = QuoteObjectName(part, false);
  return parts.join(QLatin1Char('.'));
}

}  // namespace

// The check for an open window comes before anything is built.
TqoForm* TfrmDB::Create(TfrmObject* AOwner) {
  AbortIfWindowOpen<TfrmDB>(ConnectionCaption(kTitle, AOwner));
  // Until it is shown the window is nobody's: a failure on the way takes it along.
  std::unique_ptr<TfrmDB> form(new TfrmDB(frmMain ? static_cast<QWidget*>(frmMain) : AOwner));
  form->SetWindowImage(1);
  form->CreateTaskButton();
  // FillCategories runs the first query, so the owner is set ahead of it.
  form->SetOwnerForm(AOwner);
  form->FillCategories();
  // ALTER SYSTEM and postgresql.auto.conf exist since PostgreSQL 9.4, which is 90400 in this
  // numbering: 90324 hides the tab and the three actions, 90400 shows them.
  form->FAlterSystemShown = AOwner->DBVer > 90399;
  form->pagDB->setTabVisible(form->pagDB->indexOf(form->tabAutoConf), form->FAlterSystemShown);
  for (QAction* action :
       {form->actAlterSystem, form->actAlterSystemReset, form->actAlterSystemResetAll})
    action->setVisible(form->FAlterSystemShown);
  {
    // Changing the page would emit currentChanged and run Reload before the connection list is
    // filled; the first reading is left to cmbDBNameChange below.
    const QSignalBlocker blocker(form->pagDB);
    form->pagDB->setCurrentWidget(form->tabDB);
  }
  CopyConnectionList(form->cmbDBName, AOwner);
  form->Show();
  // From here the unique_ptr no longer owns the window, so a failure in the first reading leaves
  // it open.
  TfrmDB* shown = form.release();
  shown->cmbDBNameChange();
  return shown;
}

TfrmDB::TfrmDB(QWidget* AOwner)
    : TqoSelectorForm(AOwner, kTitle, QStringLiteral("DB"), QStringLiteral("frmDB"), 41200) {
  setWindowTitle(QStringLiteral("データベース情報"));
  CreateComponents();
  resize(820, 540);
  InitForm();
}

// Builds the tabs from left to right; the place of each addTab, including the one inside
// CreateParameterPage, decides the tab order.
void TfrmDB::CreateComponents() {
  actRefresh = NewFormAction(this, "actRefresh", QStringLiteral("最新(&R)"), QString(), 16);
  actExit = NewFormAction(this, "actExit", QStringLiteral("終了(&X)"), QString(), 42);
  connect(actRefresh, &QAction::triggered, this, Guarded([this](bool) { Reload(actRefresh); }));
  connect(actExit, &QAction::triggered, this, Guarded([this](bool) { Close(); }));
  CreateCommandBar({actRefresh, actExit}, QStringLiteral("　データベース"));

  pagDB = new QTabWidget(this);
  pagDB->setObjectName(QStringLiteral("pagDB"));

  // Databases: the server and its databases on the left, the details of the chosen one.
  tabDB = new QWidget;
  tabDB->setObjectName(QStringLiteral("tabDB"));
  lstDbList = new TqoTreeView(tabDB);
  lstDbList->setObjectName(QStringLiteral("lstDbList"));
  lstDbList->setHeaderHidden(true);
  lstDbList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  if (frmMain) lstDbList->SetImages(frmMain->imgMain);
  lstDbInfo = new TqoListView(tabDB);
  lstDbInfo->setObjectName(QStringLiteral("lstDbInfo"));
  lstDbInfo->AddColumn(QStringLiteral("No."), 40);
  lstDbInfo->AddColumn(QStringLiteral("パラメータ名"), 250);
  lstDbInfo->AddColumn(QStringLiteral("値"), 180);
  lstDbInfo->SetReadOnly(true);
  auto* dbSplitter = new QSplitter(Qt::Horizontal, tabDB);
  dbSplitter->setChildrenCollapsible(false);
  dbSplitter->addWidget(lstDbList);
  dbSplitter->addWidget(lstDbInfo);
  dbSplitter->setStretchFactor(1, 1);
  dbSplitter->setSizes({197, 600});
  auto* dbLayout = new QVBoxLayout(tabDB);
  dbLayout->setContentsMargins(2, 2, 2, 2);
  dbLayout->addWidget(dbSplitter);
  connect(lstDbList, &QTreeWidget::itemSelectionChanged, this,
          Guarded([this] { lstDbListChange(); }));
  pagDB->addTab(tabDB, QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ情報"));

  CreateParameterPage();

  tabAutoConf = new QWidget;
  tabAutoConf->setObjectName(QStringLiteral("tabAutoConf"));
  txtAutoConfData = new TqoMemo(tabAutoConf);
  txtAutoConfData->setObjectName(QStringLiteral("txtAutoConfData"));
  txtAutoConfData->SetReadOnly(true);
  auto* confLayout = new QVBoxLayout(tabAutoConf);
  confLayout->setContentsMargins(2, 2, 2, 2);
  confLayout->addWidget(txtAutoConfData);
  pagDB->addTab(tabAutoConf, QStringLiteral("postgresql.auto.conf"));

  tabVersion = new QWidget;
  tabVersion->setObjectName(QStringLiteral("tabVersion"));
  lstVersion = new QListWidget(tabVersion);
  lstVersion->setObjectName(QStringLiteral("lstVersion"));
  auto* versionLayout = new QVBoxLayout(tabVersion);
  versionLayout->setContentsMargins(2, 2, 2, 2);
  versionLayout->addWidget(lstVersion);
  pagDB->addTab(tabVersion, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));

  // Connected only after all tabs are in: the first addTab makes its page current and emits
  // currentChanged, which would call Reload in the middle of construction.
  connect(pagDB, &QTabWidget::currentChanged, this, Guarded([this](int) { Reload(pagDB); }));

  // qryDbList serves both the database list and the details of one database, and qryParameter both
  // the categories and the settings. Each user therefore closes the query when done, before
  // another puts its own SQL into it.
  qryDbList = new TFDQuery(this);
  qryDbList->setObjectName(QStringLiteral("qryDbList"));
  qryParameter = new TFDQuery(this);
  qryParameter->setObjectName(QStringLiteral("qryParameter"));
  qryVersion = new TFDQuery(this);
  qryVersion->setObjectName(QStringLiteral("qryVersion"));

  LayOutWindow(nullptr)->addWidget(pagDB, 1);
}

// Builds the filter row, the settings list and its popup menu. The filter controls only call
// Reload; FillParameters then reads their texts itself.
void TfrmDB::CreateParameterPage() {
  tabParam = new QWidget;
  tabParam->setObjectName(QStringLiteral("tabParam"));

  pnlFind = new QWidget(tabParam);
  pnlFind->setObjectName(QStringLiteral("pnlFind"));
  btnFind = new QToolButton(pnlFind);
  btnFind->setObjectName(QStringLiteral("btnFind"));
  btnFind->setToolTip(QStringLiteral("検索"));
  btnFind->setAutoRaise(true);
  if (frmMain) btnFind->setIcon(frmMain->imgMain->Icon(23));
  txtFind = new TqoStrEdit(pnlFind);
  txtFind->setObjectName(QStringLiteral("txtFind"));
  // Lower case does not change what is found, because ParameterSQL compares both sides in upper
  // case.
  txtFind->SetCharCase(ecLowerCase);
  txtFind->WantReturns = false;
  lblCategory = new QLabel(QStringLiteral("カテゴリー"), pnlFind);
  lblCategory->setObjectName(QStringLiteral("lblCategory"));
  cmbCategory = new TqoComboBox(pnlFind);
  cmbCategory->setObjectName(QStringLiteral("cmbCategory"));
  cmbCategory->SetStyle(csDropDown);
  // The marker kAllCategories has no letters with case, so it still compares equal after this
  // conversion.
  cmbCategory->SetCharCase(ecLowerCase);
  cmbCategory->WantReturns = false;
  // Typed text is only a filter; under Qt's default policy, Enter would add it to the list.
  cmbCategory->setInsertPolicy(QComboBox::NoInsert);
  cmbCategory->setMinimumWidth(200);
  lblCategory->setBuddy(cmbCategory);
  auto* findLayout = new QHBoxLayout(pnlFind);
  findLayout->setContentsMargins(0, 0, 0, 0);
  findLayout->setSpacing(4);
  findLayout->addWidget(btnFind);
  findLayout->addWidget(txtFind, 1);
  findLayout->addWidget(lblCategory);
  findLayout->addWidget(cmbCategory);
  connect(btnFind, &QToolButton::clicked, this, Guarded([this](bool) { Reload(btnFind); }));
  connect(txtFind, &QLineEdit::returnPressed, this, Guarded([this] { Reload(txtFind); }));
  // activated is emitted for a choice by the user, not for changes made by code, so FillCategories
  // can fill the combo without starting a search.
  connect(cmbCategory, &QComboBox::activated, this, Guarded([this](int) { Reload(cmbCategory); }));
  // Covers a category typed by hand. lineEdit() is null unless the combo is editable, so the style
  // has to be set before this line.
  connect(cmbCategory->lineEdit(), &QLineEdit::returnPressed, this,
          Guarded([this] { Reload(cmbCategory); }));

  lstParameter = new TqoListView(tabParam);
  lstParameter->setObjectName(QStringLiteral("lstParameter"));
  lstParameter->AddColumn(QStringLiteral("No."), 40);
  lstParameter->AddColumn(QStringLiteral("パラメータ名"), 250);
  lstParameter->AddColumn(QStringLiteral("型"), 100);
  lstParameter->AddColumn(QStringLiteral("値"), 180);
  lstParameter->AddColumn(QStringLiteral("単位"), 40);
  lstParameter->AddColumn(QStringLiteral("設定種別"), 100);
  lstParameter->AddColumn(QStringLiteral("カテゴリー"), 150);
  lstParameter->SetReadOnly(true);
  // The actions work on one row, the one Selected() returns.
  lstParameter->SetMultiSelect(false);
  connect(lstParameter->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          Guarded([this](auto&&...) { UpdateParamActions(); }));
  // The test keeps a double click without effect on settings that cannot be changed within a
  // session.
  connect(lstParameter, &QAbstractItemView::doubleClicked, this, Guarded([this](auto&&...) {
            if (actChangeParam->isEnabled()) actChangeParamExecute();
          }));

  actChangeParam = new QAction(QStringLiteral("値を変更する（現在のセッションのみ適用）"), this);
  actChangeParam->setObjectName(QStringLiteral("actChangeParam"));
  actAlterSystem = new QAction(QStringLiteral("ALTER SYSTEM SET"), this);
  actAlterSystem->setObjectName(QStringLiteral("actAlterSystem"));
  actAlterSystemReset = new QAction(QStringLiteral("ALTER SYSTEM RESET"), this);
  actAlterSystemReset->setObjectName(QStringLiteral("actAlterSystemReset"));
  actAlterSystemResetAll = new QAction(QStringLiteral("ALTER SYSTEM RESET ALL"), this);
  actAlterSystemResetAll->setObjectName(QStringLiteral("actAlterSystemResetAll"));
  connect(actChangeParam, &QAction::triggered, this,
          Guarded([this](bool) { actChangeParamExecute(); }));
  connect(actAlterSystem, &QAction::triggered, this,
          Guarded([this](bool) { actAlterSystemExecute(); }));
  connect(actAlterSystemReset, &QAction::triggered, this,
          Guarded([this](bool) { actAlterSystemResetExecute(); }));
  connect(actAlterSystemResetAll, &QAction::triggered, this,
          Guarded([this](bool) { actAlterSystemResetAllExecute(); }));
  popParam = new QMenu(this);
  popParam->setObjectName(QStringLiteral("popParam"));
  popParam->addActions(
      {actChangeParam, actAlterSystem, actAlterSystemReset, actAlterSystemResetAll});
  lstParameter->setContextMenuPolicy(Qt::CustomContextMenu);
  // For a scroll area Qt gives this position relative to the viewport, so the viewport must map
  // it; mapping from the list itself would shift the menu by the header and frame.
  connect(lstParameter, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    popParam->popup(lstParameter->viewport()->mapToGlobal(pos));
  });
  // Has to follow the creation of the four actions, which it dereferences. The list is still
  // empty, so the actions that need a row start disabled.
  UpdateParamActions();

  auto* layout = new QVBoxLayout(tabParam);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(pnlFind);
  layout->addWidget(lstParameter, 1);
  pagDB->addTab(tabParam, QStringLiteral("設定ﾊﾟﾗﾒｰﾀ"));
}

// ---- Statements ----

QString TfrmDB::DatabaseListSQL() {
  // The condition 0 = 0 is true for every row and lets each real condition begin with AND.
  // Template databases are left out, and the order is whatever the server returns.
  return Join({" SELECT", " datname", " FROM", " pg_database", " WHERE 0 = 0",
               " AND datistemplate = False"});
}

QString TfrmDB::DatabaseDetailSQL(int DBVer) {
  // The last system OID of a database is gone from the catalog since 15.
  const char* lastSysOid = DBVer >= 150000 ? "" : " db.datlastsysoid,";
  // The outer joins keep the database's row even when no role or tablespace matches; the joined
  // name is then null. The name of the database is bound by lstDbListChange.
  return Join({" SELECT",
               " db.datname,",
               " db.oid,",
               " db.datdba,",
               " au.rolname,",
               " pg_catalog.pg_encoding_to_char(db.encoding) as \"encode_name\",",
               " db.datcollate,",
               " db.datctype,",
               " db.datistemplate,",
               " db.datallowconn,",
               " db.datconnlimit,",
               lastSysOid,
               " db.datfrozenxid,",
               " db.dattablespace,",
               " ts.spcname",
               " FROM",
               " pg_catalog.pg_database db",
               " LEFT OUTER JOIN",
               " pg_catalog.pg_roles au",
               " ON db.datdba = au.oid",
               " LEFT OUTER JOIN",
               " pg_catalog.pg_tablespace ts",
               " ON db.dattablespace = ts.oid",
               " WHERE 0 = 0",
               " AND datname = :datname"});
}

// Returns the full category texts, subcategories included; CategoryItems shortens them.
QString TfrmDB::CategorySQL() {
  return QStringLiteral(
      "SELECT DISTINCT(category) as \"category\" FROM pg_catalog.pg_settings ORDER BY category");
}

// One search text is compared with six columns, and :kensaku is bound once for all of them. A null
// unit makes its own comparison null but does not drop the row, since the columns are joined by
// OR.
QString TfrmDB::ParameterSQL() {
  return Join({" SELECT",
               " name,",
               " vartype,",
               " setting,",
               " unit,",
               " context,",
               " category",
               " FROM",
               " pg_settings",
               " WHERE 0 = 0",
               " AND ( pg_catalog.upper(name) LIKE pg_catalog.upper(:kensaku)",
               " OR pg_catalog.upper(vartype) LIKE pg_catalog.upper(:kensaku)",
               " OR pg_catalog.upper(setting) LIKE pg_catalog.upper(:kensaku)",
               " OR pg_catalog.upper(unit) LIKE pg_catalog.upper(:kensaku)",
               " OR pg_catalog.upper(context) LIKE pg_catalog.upper(:kensaku)",
               " OR pg_catalog.upper(category) LIKE pg_catalog.upper(:kensaku)",
               " )",
               " AND pg_catalog.upper(category) LIKE pg_catalog.upper(:category)",
               " ORDER BY",
               " name"});
}

// Gives a single row. Each setting is a scalar subquery, so one that pg_settings does not return
// yields null instead of losing the row. The setting's name is also the column alias that
// FillVersion reads, so the two lists must agree.
QString TfrmDB::VersionSQL() {
  const auto setting = [](const char* name) {
    return QStringLiteral("(SELECT setting FROM pg_catalog.pg_settings WHERE name = '") +
           QLatin1String(name) + QStringLiteral("') AS ") + QLatin1String(name);
  };
  return QStringLiteral("SELECT pg_catalog.version() AS version, ") +
         QStringLiteral(
             "pg_catalog.to_char( pg_catalog.pg_conf_load_time() , 'yyyy/mm/dd hh24:mi:ss') AS "
             "conf_load_time, ") +
         QStringLiteral(
             "pg_catalog.to_char( pg_catalog.pg_postmaster_start_time() , 'yyyy/mm/dd hh24:mi:ss') "
             "AS "
             "postmaster_start_time, ") +
         setting("config_file") + QStringLiteral(", ") + setting("data_directory") +
         QStringLiteral(", ") + setting("external_pid_file") + QStringLiteral(", ") +
         setting("hba_file") + QStringLiteral(", ") + setting("ident_file");
}

// Keeps the part before the first slash, once each and in the order of first appearance: "Resource
// Usage / Memory" and "Resource Usage / Disk" give one entry, "Resource Usage". The marker for all
// categories comes first.
QStringList TfrmDB::CategoryItems(const QStringList& Categories) {
  QStringList items{kAllCategories};
  for (const QString& category : Categories) {
    const QString head = category.section(QLatin1Char('/'), 0, 0).trimmed();
    if (!items.contains(head)) items << head;
  }
  return items;
}

// ---- Creation, selector, reading ----

void TfrmDB::FillCategories() {
  QStringList categories;
  // Declared before Open, so the query is closed even if opening or reading throws.
  const auto tidy = qScopeGuard([this] { qryParameter->Close(); });
  qryParameter->SQL.SetText(CategorySQL());
  qryParameter->Open();
  for (; !qryParameter->Eof(); qryParameter->Next())
    categories << qryParameter->FieldByName(QStringLiteral("category"))->AsString();
  cmbCategory->clear();
  cmbCategory->addItems(CategoryItems(categories));
  // Index 0 is kAllCategories, so the first reading of the settings has no category filter.
  cmbCategory->setCurrentIndex(0);
}

// The sender plays no part; the page in front decides what is read. The other pages keep their
// content until they come to the front, when currentChanged calls this again.
void TfrmDB::Reload(QObject* /*Sender*/) {
  TfrmObject* owner = OwnerForm();
  // FillDatabases and ReadAutoConf use the owner without a test of their own and rely on this one.
  if (!owner) return;
  TWaitCursor cursor;
  ShowConnection(owner);
  UpdateParamActions();
  QWidget* page = pagDB->currentWidget();
  if (page == tabDB)
    FillDatabases();
  else if (page == tabVersion)
    FillVersion();
  else if (page == tabParam)
    FillParameters();
  else if (page == tabAutoConf)
    ReadAutoConf();
}

void TfrmDB::FillDatabases() {
  TfrmObject* owner = OwnerForm();
  QString wanted;
  {
    // Clearing the tree and setting the selection would otherwise call lstDbListChange from
    // within, and that method puts other SQL into qryDbList. It is called once by hand at the end
    // instead, after the inner block has closed the query.
    const QSignalBlocker blocker(lstDbList);
    lstDbList->clear();
    lstDbInfo->ClearItems();
    TqoTreeNode* root = lstDbList->AddChild(
        nullptr, QStringLiteral("サーバ(") +
                     owner->dbsMain->Params.Values(QStringLiteral("Server")) + QStringLiteral(")"));
    root->SetImageIndex(5);
    {
      const auto tidy = qScopeGuard([this] { qryDbList->Close(); });
      qryDbList->SQL.SetText(DatabaseListSQL());
      qryDbList->Open();
      for (; !qryDbList->Eof(); qryDbList->Next())
        lstDbList->AddChild(root, qryDbList->FieldByName(QStringLiteral("datname"))->AsString())
            ->SetImageIndex(1);
    }
    root->setExpanded(true);
    const QString database = owner->dbsMain->Params.Values(QStringLiteral("Database"));
    // Looks for the connection's own database by exact name and stops at the first match. Without
    // one, for instance when connected to a template database, this stays null.
    TqoTreeNode* selected = nullptr;
    for (int i = 0; i < root->Count() && !selected; ++i)
      if (root->Item(i)->Text() == database) selected = root->Item(i);
    lstDbList->SetSelected(selected);
  }
  lstDbListChange();
}

// Runs on a selection by the user and at the end of FillDatabases. The old details are cleared
// first, so they do not stay beside a node that yields nothing.
void TfrmDB::lstDbListChange() {
  lstDbInfo->ClearItems();
  const TqoTreeNode* node = lstDbList->Selected();
  TfrmObject* owner = OwnerForm();
  if (!node || !owner) return;
  TWaitCursor cursor;
  const auto tidy = qScopeGuard([this] { qryDbList->Close(); });
  qryDbList->SQL.SetText(DatabaseDetailSQL(owner->DBVer));
  qryDbList->ParamByName(QStringLiteral("datname")).SetAsString(node->Text());
  qryDbList->Open();
  // The root node carries the server caption instead of a database name; selecting it normally
  // finds no row and leaves the details empty.
  if (qryDbList->Eof()) return;
  struct TDetail {
    const char* label;
    const char* field;
  };
  // The order here is the order of the rows shown. Each field must be named as DatabaseDetailSQL
  // returns it, because a name that is not found shows as an empty value without an error.
  static const TDetail details[] = {
      {"データベース名", "datname"},
      {"OID", "oid"},
      {"所有者", "rolname"},
      {"デフォルトテーブル空間", "spcname"},
      {"エンコーディング", "encode_name"},
      {"コーレーション", "datcollate"},
      {"文字型", "datctype"},
      {"接続制限数", "datconnlimit"},
      {"データベース最終のシステムOID", "datlastsysoid"},
  };
  int number = 0;
  for (const TDetail& detail : details) {
    // A value the server no longer has (the last system OID since 15) keeps its row, empty.
    const TField* field = qryDbList->FindField(QLatin1String(detail.field));
    TqoListItem* item = lstDbInfo->AddItem(QString::number(++number));
    item->AddSubItem(QString::fromUtf8(detail.label));
    item->AddSubItem(field ? field->AsString() : QString());
  }
}

void TfrmDB::FillParameters() {
  lstParameter->BeginUpdate();
  lstParameter->ClearItems();
  // Runs on failure too; otherwise an exception would leave the list between BeginUpdate and
  // EndUpdate. The actions are refreshed last, as the refill has replaced the row they referred
  // to.
  const auto tidy = qScopeGuard([this] {
    qryParameter->Close();
    lstParameter->EndUpdate();
    UpdateParamActions();
  });
  const QString find = txtFind->text();
  const QString category = cmbCategory->currentText();
  qryParameter->SQL.SetText(ParameterSQL());
  // The text may stand anywhere in a column: work becomes %work%. An empty text becomes %%, which
  // matches every name and so lists every setting of the chosen category.
  qryParameter->ParamByName(QStringLiteral("kensaku"))
      .SetAsString(find.isEmpty() ? QStringLiteral("%%")
                                  : QStringLiteral("%") + find + QStringLiteral("%"));
  // The surrounding % signs bring the subcategories back: %Resource Usage% also finds "Resource
  // Usage / Memory".
  qryParameter->ParamByName(QStringLiteral("category"))
      .SetAsString(category == kAllCategories
                       ? QStringLiteral("%%")
                       : QStringLiteral("%") + category + QStringLiteral("%"));
  qryParameter->Open();
  int number = 0;
  for (; !qryParameter->Eof(); qryParameter->Next()) {
    // Padded to three places so that the numbers line up: 7 becomes two blanks and a 7.
    // CopyParameterRow copies the caption with these blanks.
    TqoListItem* item = lstParameter->AddItem(QString::asprintf("%3d", ++number));
    for (const char* name : {"name", "vartype", "setting", "unit", "context", "category"})
      item->AddSubItem(qryParameter->FieldByName(QLatin1String(name))->AsString());
  }
}

void TfrmDB::FillVersion() {
  lstVersion->clear();
  const auto tidy = qScopeGuard([this] { qryVersion->Close(); });
  qryVersion->SQL.SetText(VersionSQL());
  qryVersion->Open();
  for (; !qryVersion->Eof(); qryVersion->Next()) {
    // Reads the current row by the column aliases of VersionSQL.
    const auto value = [this](const char* name) {
      return qryVersion->FieldByName(QLatin1String(name))->AsString();
    };
    lstVersion->addItems({
        QStringLiteral("バージョン      ：") + value("version"),
        QString(),
        QStringLiteral("サーバの起動時刻：") + value("postmaster_start_time"),
        QStringLiteral("設定の読込時刻　：") + value("conf_load_time"),
        QString(),
        QStringLiteral("Dataディレクトリ：") + value("data_directory"),
        QStringLiteral("構成設定ファイル：") + value("config_file"),
        QStringLiteral("接続設定ファイル：") + value("hba_file"),
        QStringLiteral("UserMapファイル ：") + value("ident_file"),
        QStringLiteral("拡張設定ファイル：") + value("external_pid_file"),
    });
  }
}

// Empties the memo first, so a failed reading does not leave the text of an earlier one on view.
void TfrmDB::ReadAutoConf() {
  txtAutoConfData->Lines().Clear();
  TFDQuery query;
  query.SetConnection(OwnerForm()->dbsMain);
  // The server reads the file, and a relative path counts from its data directory; by default
  // PostgreSQL allows this function to superusers only. Reading bytes and converting them from
  // UTF8 makes the decoding independent of the encoding of the connected database.
  query.Open(QStringLiteral(
      "SELECT pg_catalog.convert_from(pg_catalog.pg_read_binary_file('postgresql.auto.conf'), "
      "'UTF8')"));
  const auto tidy = qScopeGuard([&query] { query.Close(); });
  if (query.Eof()) {
    ShowMessageBox(QStringLiteral("postgresql.auto.confファイルを読み込めませんでした。"),
                   MB_ICONWARNING);
    return;
  }
  txtAutoConfData->Lines().SetText(query.Fields()[0]->AsString());
}

// ---- Parameter changes ----

bool TfrmDB::SelectedParameter(QString& Name, QString& Value, QString& Context) const {
  // Without a selected row the result is false and the three arguments stay as they were. The
  // value is the number without its unit, as pg_settings gives it: 4096 with the unit kB beside
  // it.
  const TqoListItem* item = lstParameter->Selected();
  if (!item) return false;
  Name = item->SubItem(kParamName);
  Value = item->SubItem(kParamValue);
  Context = item->SubItem(kParamContext);
  return true;
}

// Called on each change of the selection, after each fill and again at the start of each action,
// so the enabled state fits the row at that moment.
void TfrmDB::UpdateParamActions() {
  QString name, value, context;
  const bool row = SelectedParameter(name, value, context);
  // These are the two contexts whose settings SET can change in a running session. Others, such as
  // postmaster or sighup, are left to the ALTER SYSTEM actions.
  actChangeParam->setEnabled(
      row && (context == QStringLiteral("user") || context == QStringLiteral("superuser")));
  const TfrmObject* owner = OwnerForm();
  // Taken from the current owner at each call, whereas Create sets the visibility of the actions
  // from the owner it was given.
  const bool alter = owner && owner->DBVer > 90399;
  actAlterSystem->setEnabled(alter && row);
  actAlterSystemReset->setEnabled(alter && row);
  actAlterSystemResetAll->setEnabled(alter);
}

void TfrmDB::actChangeParamExecute() {
  UpdateParamActions();
  if (!actChangeParam->isEnabled()) return;
  QString name, value, context;
  // The result can be ignored, since the action is enabled only when a row is selected.
  SelectedParameter(name, value, context);
  // The current value is offered for editing, and nothing is run when the dialog returns false. A
  // number entered without a unit is read by the server in the setting's base unit, the one shown
  // in the list.
  if (!InputBoxCheck(ApplicationTitle(), name + QStringLiteral("の値を変更します。"), value, false,
                     {}))
    return;
  // set_config takes the name as a text value, so it is quoted as a literal here and not as an
  // identifier. The third argument, False, makes the value last for the session instead of the
  // current transaction. Setting work_mem to 8192 gives set_config( 'work_mem','8192',False ).
  OwnerForm()->ExecuteSQL(QStringLiteral("SELECT pg_catalog.set_config( ") + QuoteLiteral(name) +
                          QStringLiteral(",") + QuoteLiteral(value) + QStringLiteral(",") +
                          QStringLiteral("False") + QStringLiteral(" )"));
  Reload(actChangeParam);
}

void TfrmDB::actAlterSystemExecute() {
  UpdateParamActions();
  if (!actAlterSystem->isEnabled()) return;
  QString name, value, context;
  SelectedParameter(name, value, context);
  if (!InputBoxCheck(ApplicationTitle(), name + QStringLiteral("の値を変更します。"), value, false,
                     {}))
    return;
  // ALTER SYSTEM accepts no bind parameters, so both parts go into the text: the name as an
  // identifier through ParameterName, the value as a literal.
  RunAlterSystem(QStringLiteral("ALTER SYSTEM SET ") + ParameterName(name) + QStringLiteral(" = ") +
                 QuoteLiteral(value));
}

void TfrmDB::actAlterSystemResetExecute() {
  UpdateParamActions();
  if (!actAlterSystemReset->isEnabled()) return;
  QString name, value, context;
  SelectedParameter(name, value, context);
  if (ShowMessageBox(name + QStringLiteral(" の\r\nALTER SYSTEM 設定を削除しますか？"),
                     MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // Setting a parameter to DEFAULT removes its entry from postgresql.auto.conf, the same as ALTER
  // SYSTEM RESET for that name.
  RunAlterSystem(QStringLiteral("ALTER SYSTEM SET ") + ParameterName(name) +
                 QStringLiteral(" = DEFAULT"));
}

void TfrmDB::actAlterSystemResetAllExecute() {
  UpdateParamActions();
  // Needs no selected row, only a server version that has ALTER SYSTEM.
  if (!actAlterSystemResetAll->isEnabled()) return;
  if (ShowMessageBox(QStringLiteral("全ての ALTER SYSTEM 設定を削除しますか？"),
                     MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  RunAlterSystem(QStringLiteral("ALTER SYSTEM RESET ALL"));
}

// The order matters: ALTER SYSTEM only writes postgresql.auto.conf, and pg_reload_conf then makes
// the server read it. They are sent separately because ALTER SYSTEM cannot run inside a
// transaction block. Settings with the context postmaster still wait for a server restart.
void TfrmDB::RunAlterSystem(const QString& Statement) {
  TfrmObject* owner = OwnerForm();
  owner->ExecuteSQL(Statement);
  owner->ExecuteSQL(QStringLiteral("SELECT pg_catalog.pg_reload_conf()"));
  Reload(this);
}

// Puts number, name, type and value on the clipboard, separated by tabs. False means that nothing
// was copied, and FormKeyDown then leaves the key to others.
bool TfrmDB::CopyParameterRow() {
  if (pagDB->currentWidget() != tabParam) return false;
  const TqoListItem* item = lstParameter->Selected();
  if (!item) return false;
  QApplication::clipboard()->setText(QStringList{item->Caption(), item->SubItem(kParamName),
                                                 item->SubItem(kParamType),
                                                 item->SubItem(kParamValue)}
                                         .join(QLatin1Char('\t')));
  return true;
}

void TfrmDB::FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  // The modifiers must be exactly Ctrl, so Ctrl+Shift+C goes on to the base class. Key is set to
  // 0, meaning handled, only if a row was copied; on the other tabs the focused control still gets
  // its Ctrl+C.
  if (Key == Qt::Key_C && Shift == Qt::ControlModifier) {
    if (CopyParameterRow()) Key = 0;
    return;
  }
  // Applies only while the list itself has the focus, so Enter in the filter fields still starts a
  // search. The key counts as handled even when the setting cannot be changed.
  if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && focusWidget() == lstParameter) {
    Key = 0;
    if (actChangeParam->isEnabled()) actChangeParamExecute();
    return;
  }
  TqoForm::FormKeyDown(Key, Shift);
}
