/*
 * Shows PostgreSQL statistics of one connection on five pages: a list of items for the current
 * database and four searchable lists of tables or indexes. Reload fills the page in front through
 * the shared query qryStat; the column names come from the catalog first and the values are
 * matched to them by name, so a column the statement leaves out shows blank. The database page can
 * be saved as text snapshots, which come back as history columns. Its order is fixed:
 * AddLogColumns, rows, LoadLogValues, ShowIncrement. Reload needs a connection set with
 * SetOwnerForm and does nothing without one.
 */
#include "admin/fperform.h"

#include "admin/adminlist.h"
#include "admin/fstatlist.h"
#include "controls/commandtoolbar.h"
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "frames/fxlssql.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/excel/excel.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "platform/ui/textfile.h"
#include "services/qoreg.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/connselector.h"
#include "workspace/fmain.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString kTitle = QStringLiteral("パフォーマンス情報");
// Columns 0 to 2 of the database page are the number, the item name and the current value; history
// starts at column 3. Column c is subitem c - 1, because column 0 is the caption of the row.
constexpr int kFirstLogColumn = 3;
constexpr int kMarkImage = 118;

// The kind words of the pages, in page order: the stem of their default workbook names.
const QStringList kKindWords = {QStringLiteral("DBSTAT"), QStringLiteral("TBLIOSTAT"),
                                QStringLiteral("TBLACSTAT"), QStringLiteral("IDXIOSTAT"),
                                QStringLiteral("IDXACSTAT")};

QString Joined(const QStringList& Pieces, const QString& Separator = QString()) {
  return Pieces.join(Separator);
}

// Days since 1899-12-30, the fraction the time of day.
TDateTime Now() {
  // Noon on 1900-01-01 gives 2.5: two whole days since the base date, plus 43200000 of 86400000
  // milliseconds.
  const QDateTime now = QDateTime::currentDateTime();
  return double(QDate(1899, 12, 30).daysTo(now.date())) +
         now.time().msecsSinceStartOfDay() / 86400000.0;
}

// InstantPopup makes a click anywhere on the button open the menu. The two actions used this way
// have no handler of their own, so without it a click on the button's main part would do nothing.
QToolButton* DropDownButton(QToolBar* Bar, QAction* Action, QMenu* Menu) {
  Action->setMenu(Menu);
  Bar->addAction(Action);
  auto* button = qobject_cast<QToolButton*>(Bar->widgetForAction(Action));
  if (button) button->setPopupMode(QToolButton::InstantPopup);
  return button;
}

}  // namespace

// ---- Statements ----

QString TfrmPerform::ColumnNamesSQL(const QString& View) {
  // Lists the columns of a catalog view in their defined order; attnum > 0 leaves out system
  // columns. The names are read from the connected server, so the rows and headings follow its
  // version even where the value statements do not name a column.
  return QStringLiteral(" SELECT A.attname as ") + QStringLiteral("\"col_name\"") +
         QStringLiteral(
             " FROM pg_catalog.pg_class C LEFT JOIN pg_catalog.pg_namespace N ON C.relnamespace = "
             "N.oid LEFT JOIN "
             "pg_catalog.pg_attribute A ON C.oid = A.attrelid WHERE 0 = 0 AND (C.relkind = 'r' OR "
             "C.relkind = 'v') AND N.nspname = 'pg_catalog' AND C.relname = ") +
         QuoteLiteral(View) + QStringLiteral(" AND A.attnum > 0 ORDER BY A.attnum");
}

// Builds the statement for the one row of the current database. DBVer is compared as major * 10000
// for newer servers, 120000 being version 12, and 90200 is 9.2. A column the server does not know
// would make the whole statement fail, so each group is added only from the version that has it.
QString TfrmPerform::DbStatSQL(int DBVer, bool IsEDB) {
  QStringList pieces{
      QStringLiteral(" SELECT datid, datname, numbackends, xact_commit, "
                     "xact_rollback, blks_read, blks_hit,")};
  if (IsEDB && DBVer < 110000) pieces << QStringLiteral(" blks_icache_hit,");
  // The basic list ends without a comma. Each later group therefore has to bring its own leading
  // comma, whichever of them is added.
  pieces << QStringLiteral(" tup_returned,") << QStringLiteral(" tup_fetched,")
         << QStringLiteral(" tup_inserted,") << QStringLiteral(" tup_updated,")
         << QStringLiteral(" tup_deleted");
  // The alias repeats the column's own name. ShowDbStat finds fields by the catalog name, so under
  // another alias the formatted time would not be found and the row would stay blank.
  const QString reset =
      QStringLiteral(" pg_catalog.to_char( stats_reset , 'yyyy/mm/dd hh24:mi:ss') stats_reset");
  // The newer version is tested first, as the branches exclude each other: 90100 gets just
  // conflicts and stats_reset, while 90200 and above get the temporary file, deadlock and block
  // time columns as well.
  if (DBVer >= 90200)
    pieces << QStringLiteral(", ") << QStringLiteral(" conflicts,")
           << QStringLiteral(" temp_files,") << QStringLiteral(" temp_bytes,")
           << QStringLiteral(" deadlocks,") << QStringLiteral(" blk_read_time,")
           << QStringLiteral(" blk_write_time,") << reset;
  else if (DBVer >= 90100)
    pieces << QStringLiteral(", ") << QStringLiteral(" conflicts,") << reset;
  // The columns later servers added: a row whose column is not read would show blank although
  // the server keeps its figure.
  if (DBVer >= 120000)
    pieces << QStringLiteral(", checksum_failures,")
           << QStringLiteral(
                  " pg_catalog.to_char( checksum_last_failure , 'yyyy/mm/dd hh24:mi:ss') "
                  "checksum_last_failure");
  // The groups from here on add up instead of excluding each other: 150000 gets the checksum and
  // session columns but not the parallel worker ones.
  if (DBVer >= 140000)
    pieces << QStringLiteral(", session_time, active_time, idle_in_transaction_time,")
           << QStringLiteral(" sessions, sessions_abandoned, sessions_fatal, sessions_killed");
  if (DBVer >= 180000)
    pieces << QStringLiteral(", parallel_workers_to_launch, parallel_workers_launched");
  pieces << QStringLiteral(" FROM pg_catalog.pg_stat_database WHERE datname = :datname");
  return Joined(pieces, QStringLiteral("\n"));
}

QString TfrmPerform::TblAcStatSQL(int DBVer) {
  QStringList items{QStringLiteral(" schemaname"), QStringLiteral(" relname"),
                    QStringLiteral(" seq_scan"),   QStringLiteral(" seq_tup_read"),
                    QStringLiteral(" idx_scan"),   QStringLiteral(" idx_tup_fetch"),
                    QStringLiteral(" n_tup_ins"),  QStringLiteral(" n_tup_upd"),
                    QStringLiteral(" n_tup_del"),  QStringLiteral(" n_tup_hot_upd"),
                    QStringLiteral(" n_live_tup"), QStringLiteral(" n_dead_tup")};
  if (DBVer >= 90400) items << QStringLiteral(" n_mod_since_analyze");
  // The single arg call fills both places of %1, the argument of to_char and the alias. The alias
  // keeps the catalog name, by which ShowObjectStat looks the value up.
  for (const char* column : {"last_vacuum", "last_autovacuum", "last_analyze", "last_autoanalyze"})
    items << QStringLiteral(" pg_catalog.to_char( %1 , 'yyyy/mm/dd hh24:mi:ss') %1")
                 .arg(QLatin1String(column));
  // relid stands outside the list so that each item can be added with a comma in front, with no
  // special case for the first one.
  QString sql = QStringLiteral(" ") + QStringLiteral("SELECT relid");
  for (const QString& item : items) sql += u',' + item;
  if (DBVer >= 90100)
    sql += QStringLiteral(", ") + QStringLiteral(" vacuum_count,") +
           QStringLiteral(" autovacuum_count,") + QStringLiteral(" analyze_count,") +
           QStringLiteral(" autoanalyze_count");
  // The condition that is always true lets TableSearchSQL be appended as it is, since its text
  // begins with "and".
  return sql + QStringLiteral(" FROM pg_catalog.pg_stat_user_tables ") +
         QStringLiteral(" WHERE 0 = 0");
}

QString TfrmPerform::TableSearchSQL() {
  // The outer parentheses keep the three alternatives together behind the "and". The parameter
  // kensaku appears three times but is bound once by name in ShowObjectStat. relid is cast to text
  // so that a part of an OID can be searched for as well.
  return Joined(
      {QStringLiteral(" and ( ( cast(relid as pg_catalog.text) like :kensaku )"),
       QStringLiteral(" or ( pg_catalog.upper(schemaname) like pg_catalog.upper(:kensaku) )"),
       QStringLiteral(" or ( pg_catalog.upper(relname)    like pg_catalog.upper(:kensaku) )"),
       QStringLiteral("  )")});
}

QString TfrmPerform::IndexSearchSQL(bool Access) {
  // The gap is white space in the statement text and does not change what is found.
  const QString gap = Access ? QStringLiteral("    ") : QString();
  return Joined(
      {QStringLiteral(" and ( ( cast(relid as pg_catalog.text) like :kensaku )"),
       QStringLiteral(" or ( pg_catalog.upper(schemaname) like pg_catalog.upper(:kensaku) )"),
       QStringLiteral(" or ( pg_catalog.upper(relname)") + gap +
           QStringLiteral(" like pg_catalog.upper(:kensaku) )"),
       QStringLiteral(" or ( cast(indexrelid as pg_catalog.text) like :kensaku )"),
       QStringLiteral(" or ( pg_catalog.upper(indexrelname)") + gap +
           QStringLiteral(" like pg_catalog.upper(:kensaku) )"),
       QStringLiteral("  )")});
}

// Fills two lists in step: entry i of one belongs to entry i of the other, which is what
// GetItemDesc relies on. Clearing both first keeps a second call from adding duplicates. A column
// without an entry here, such as checksum_failures, still gets its row, but with no mark and an
// empty description.
void TfrmPerform::GetItemDescTable(QStringList& o_wValueName, QStringList& o_wHint) {
  o_wValueName.clear();
  o_wHint.clear();
  const QString br = QStringLiteral("\r\n");
  const QList<QPair<QString, QString>> table = {
      {"datid", "データベースのOIDです。"},
      {"datname", "データベースの名前です。"},
      {"numbackends", "現在データベースに接続しているバックエンドの個数です。" + br +
                          "これは、このビューの中で、現在の状態を反映した値を返す唯一の列です。" +
                          br + " 他の列はすべて、最後にリセットされてから累積された値を返します。"},
      {"xact_commit", "このデータベースの中でコミットされたトランザクション数です。"},
      {"xact_rollback", "このデータベースの中でロールバックされたトランザクション数です。 "},
      {"blks_read", "データベース内で読み取られたディスクブロック数です。"},
      {"blks_hit", "読み取りが不要だったディスクブロック数です。" + br +
                       "バッファキャッシュに既にあることが分かっているために" + br +
                       "読み取りが不要だったディスクブロック数です。" + br +
                       "（これにはPostgreSQLのバッファキャッシュにおけるヒットのみが含まれ、" + br +
                       "オペレーティングシステムのファイルシステムキャッシュは含まれません）"},
      {"tup_returned", "データベース内の問い合わせで返された行数です。"},
      {"tup_fetched", "データベース内の問い合わせで取り出された行数です。"},
      {"tup_inserted", "データベース内の問い合わせで挿入された行数です。"},
      {"tup_updated", "データベース内の問い合わせで更新された行数です。"},
      {"tup_deleted", "データベース内の問い合わせで削除された行数です。"},
      {"conflicts", "データベース内のリカバリで競合したためキャンセルされた問い合わせ数です。" +
                        br + "（競合はスタンバイサーバ上でのみ起こります。）"},
      {"temp_files", "データベース内の問い合わせによって書き出された一時ファイルの個数です。" + br +
                         "一時ファイルが作成された理由（ソート処理やハッシュ処理）や" + br +
                         "log_temp_filesの設定に関わらず、すべての一時ファイルが計上されます。"},
      {"temp_bytes", "データベース内の問い合わせによって一時ファイルに書き出されたデータ量です。" +
                         br + "一時ファイルが作成された理由やlog_temp_filesの設定に関わらず、" +
                         br + "すべての一時ファイルが計上されます。"},
      {"deadlocks", "データベース内で検知されたデッドロック数です。"},
      {"blk_read_time",
       "データベース内でバックエンドによりデータファイルブロックの読み取りに費や"
       "された、ミリ秒単位の時間です。"},
      {"blk_write_time",
       "データベース内でバックエンドによりデータファイルブロックの書き出しに費や"
       "された、ミリ秒単位の時間です。"},
      {"stats_reset", "統計情報がリセットされた最終時刻です。"},
  };
  for (const auto& [name, hint] : table) {
    o_wValueName << name;
    o_wHint << hint;
  }
}

// ---- Creation ----

TqoForm* TfrmPerform::Create(TfrmObject* AOwner) {
  // This check comes before the form is constructed, so that nothing has to be undone if it ends
  // the call. It compares by the caption that Reload later gives the window, so both must build it
  // the same way.
  AbortIfWindowOpen<TfrmPerform>(ConnectionCaption(kTitle, AOwner));
  auto* form = new TfrmPerform(frmMain ? static_cast<QWidget*>(frmMain) : AOwner);
  form->SetWindowImage(107);
  form->CreateTaskButton();
  CopyConnectionList(form->cmbDBName, AOwner);
  form->SetOwnerForm(AOwner);
  form->Show();
  // The combo box signal used here reports user choices only, so the first read has to be started
  // by hand. It takes the connection from the combo box, which must be filled by then.
  form->cmbDBNameChange();
  return form;
}

TfrmPerform::TfrmPerform(QWidget* AOwner) : TqoForm(AOwner) {
  setObjectName(QStringLiteral("frmPerform"));
  setWindowTitle(kTitle);
  // The descriptions have to be there before the first rows are made, because ShowDbStat copies
  // them into the rows and marks the items that have one.
  GetItemDescTable(ItemList, DescList);
  CreateComponents();
  resize(820, 560);
  InitForm();
}

void TfrmPerform::CreateComponents() {
  auto action = [this](QAction*& member, const char* name, const QString& caption, int image) {
    member = new QAction(caption, this);
    member->setObjectName(QLatin1String(name));
    if (frmMain) frmMain->SetImageIndex(member, image);
  };
  action(actRefresh, "actRefresh", QStringLiteral("最新(&R)"), 16);
  actRefresh->setToolTip(QStringLiteral("最新"));
  actRefresh->setStatusTip(QStringLiteral("リストの内容を最新の状態に変更します。"));
  action(actLog, "actLog", QStringLiteral("履歴(&L)"), 18);
  action(actSave, "actSave", QStringLiteral("データベース統計の保存(&S)"), 18);
  action(actDelete, "actDelete", QStringLiteral("履歴の削除(&D)"), 41);
  action(actOutput, "actOutput", QStringLiteral("出力(&O)"), 36);
  action(actExcel, "actExcel", QStringLiteral("Excel出力(&E)"), 44);
  action(actExit, "actExit", QStringLiteral("終了(&X)"), 42);
  popLog = new QMenu(this);
  popLog->setObjectName(QStringLiteral("popLog"));
  popLog->addActions({actSave, actDelete});
  popOutput = new QMenu(this);
  popOutput->setObjectName(QStringLiteral("popOutput"));
  popOutput->addAction(actExcel);

  connect(actRefresh, &QAction::triggered, this, Guarded([this](bool) { Reload(actRefresh); }));
  connect(actSave, &QAction::triggered, this, Guarded([this](bool) { SaveExecute(false); }));
  connect(actDelete, &QAction::triggered, this, Guarded([this](bool) { actDeleteExecute(); }));
  connect(actExcel, &QAction::triggered, this, Guarded([this](bool) { actExcelExecute(); }));
  connect(actExit, &QAction::triggered, this, Guarded([this](bool) { Close(); }));

  tolCmd = NewCommandToolBar(this, "tolCmd");
  tolCmd->addAction(actRefresh);
  DropDownButton(tolCmd, actLog, popLog);
  DropDownButton(tolCmd, actOutput, popOutput);
  tolCmd->addAction(actExit);
  SetToolButtonWidths(tolCmd);

  pnlName = new QWidget(this);
  pnlName->setObjectName(QStringLiteral("pnlName"));
  auto* database = new QLabel(QStringLiteral("データベース"), pnlName);
  cmbDBName = new QComboBox(pnlName);
  cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
  cmbDBName->setFixedWidth(340);
  database->setBuddy(cmbDBName);
  lblLogCount = new QLabel(QStringLiteral("履歴数"), pnlName);
  lblLogCount->setObjectName(QStringLiteral("lblLogCount"));
  txtLogCount = new TqoNumEdit(pnlName);
  txtLogCount->setObjectName(QStringLiteral("txtLogCount"));
  txtLogCount->setText(QStringLiteral("10"));
  txtLogCount->setFixedWidth(48);
  lblLogCount->setBuddy(txtLogCount);
  chkInc = new TqoCheckBox(QStringLiteral("増分値表示"), pnlName);
  chkInc->setObjectName(QStringLiteral("chkInc"));
  auto* nameRow = new QHBoxLayout(pnlName);
  nameRow->setContentsMargins(6, 2, 6, 2);
  nameRow->addWidget(database);
  nameRow->addWidget(cmbDBName);
  nameRow->addSpacing(12);
  nameRow->addWidget(lblLogCount);
  nameRow->addWidget(txtLogCount);
  nameRow->addSpacing(12);
  nameRow->addWidget(chkInc);
  nameRow->addStretch(1);
  // The signal activated comes from a choice by the user, not from code that fills or changes the
  // list. Refreshing the connections therefore does not start a read through this signal.
  connect(cmbDBName, &QComboBox::activated, this, Guarded([this](int) { cmbDBNameChange(); }));
  // clicked is not sent by setChecked, so loading the settings can set the box without reading the
  // statistics.
  connect(chkInc, &QCheckBox::clicked, this, Guarded([this](bool) { Reload(chkInc); }));

  pagStat = new QTabWidget(this);
  pagStat->setObjectName(QStringLiteral("pagStat"));
  // Makes one page with its list, but leaves the list out of the layout: the list of the database
  // page goes into a splitter further down, the others directly into their page. The layout must
  // stay a QVBoxLayout, as Reload casts it to put the search panel on top.
  auto page = [this](QWidget*& tab, const char* name, const QString& caption, TqoListView*& list,
                     const char* listName) {
    tab = new QWidget(pagStat);
    tab->setObjectName(QLatin1String(name));
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    list = new TqoListView(tab);
    list->setObjectName(QLatin1String(listName));
    list->SetReadOnly(true);
    list->SetMultiSelect(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    pagStat->addTab(tab, caption);
  };
  page(tabDbStat, "tabDbStat", QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ統計"), lstDbStat, "lstDbStat");
  page(tabTblIoSTAT, "tabTblIoSTAT", QStringLiteral("ﾃｰﾌﾞﾙIO統計"), lstTblIoStat, "lstTblIoStat");
  page(tabTblAcStat, "tabTblAcStat", QStringLiteral("ﾃｰﾌﾞﾙｱｸｾｽ統計"), lstTblAcStat, "lstTblAcStat");
  page(tabIdxIoSTAT, "tabIdxIoSTAT", QStringLiteral("ｲﾝﾃﾞｯｸｽIO統計"), lstIdxIoStat, "lstIdxIoStat");
  page(tabIdxAcStat, "tabIdxAcStat", QStringLiteral("ｲﾝﾃﾞｯｸｽｱｸｾｽ統計"), lstIdxAcStat,
       "lstIdxAcStat");

  lstDbStat->AddColumn(QStringLiteral("No."), 60);
  lstDbStat->AddColumn(QStringLiteral("項目名"), 280);
  lstDbStat->AddColumn(QStringLiteral("現在値"), 150, Qt::AlignRight);
  if (frmMain) lstDbStat->SetSmallImages(frmMain->imgMain);
  // The memo shows the description of the selected item and shares the page with the list through
  // the splitter. With stretch factors 1 and 0 the list takes the extra height when the window
  // grows.
  txtHint = new TqoMemo(tabDbStat);
  txtHint->setObjectName(QStringLiteral("txtHint"));
  txtHint->SetReadOnly(true);
  splHint = new QSplitter(Qt::Vertical, tabDbStat);
  splHint->setObjectName(QStringLiteral("splHint"));
  splHint->setChildrenCollapsible(false);
  splHint->addWidget(lstDbStat);
  splHint->addWidget(txtHint);
  splHint->setStretchFactor(0, 1);
  splHint->setStretchFactor(1, 0);
  splHint->setSizes({400, 125});
  tabDbStat->layout()->addWidget(splHint);
  for (TqoListView* list : {lstTblIoStat, lstTblAcStat, lstIdxIoStat, lstIdxAcStat})
    list->parentWidget()->layout()->addWidget(list);
  connect(lstDbStat->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          Guarded([this](auto&&...) { lstDbStatSelectItem(); }));

  // There is one search panel for the four object pages. Reload moves it to the page in front; on
  // the database page it is hidden.
  pnlFind = new QWidget(tabDbStat);
  pnlFind->setObjectName(QStringLiteral("pnlFind"));
  txtFind = new TqoStrEdit(pnlFind);
  txtFind->setObjectName(QStringLiteral("txtFind"));
  txtFind->SetCharCase(ecLowerCase);
  txtFind->WantReturns = false;
  btnFind = new QToolButton(pnlFind);
  btnFind->setObjectName(QStringLiteral("btnFind"));
  btnFind->setToolTip(QStringLiteral("検索"));
  btnFind->setAutoRaise(true);
  if (frmMain) btnFind->setIcon(frmMain->imgMain->Icon(23));
  auto* findRow = new QHBoxLayout(pnlFind);
  findRow->setContentsMargins(2, 1, 2, 1);
  findRow->addWidget(txtFind, 1);
  findRow->addWidget(btnFind);
  connect(btnFind, &QToolButton::clicked, this, Guarded([this](bool) { Reload(btnFind); }));
  connect(txtFind, &QLineEdit::returnPressed, this, Guarded([this] { Reload(txtFind); }));
  // Connected after the pages are added: the first addTab already changes the current index, and
  // that would call Reload while the query and other controls do not exist yet.
  connect(pagStat, &QTabWidget::currentChanged, this, Guarded([this](int) { pagStatChange(); }));

  qryStat = new TFDQuery(this);
  qryStat->setObjectName(QStringLiteral("qryStat"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tolCmd);
  layout->addWidget(pnlName);
  layout->addWidget(pagStat, 1);
}

// ---- Helpers ----

TqoListView* TfrmPerform::ActiveList() const {
  // The page numbers follow the order of the addTab calls. kKindWords and the switch in Reload
  // count on the same order, so moving a page means changing all of them. Anything outside 1 to 4
  // means the database page.
  switch (pagStat->currentIndex()) {
    case 1:
      return lstTblIoStat;
    case 2:
      return lstTblAcStat;
    case 3:
      return lstIdxIoStat;
    case 4:
      return lstIdxAcStat;
    default:
      return lstDbStat;
  }
}

QString TfrmPerform::DatabaseName() const {
  const TfrmObject* owner = OwnerForm();
  // The name becomes part of the snapshot file names, hence the clean-up of characters. Saving,
  // searching and FileNameToDate must all use this same form, or the files would no longer be
  // found or their dates cut at the wrong place.
  return owner ? SanitizeFileName(owner->dbsMain->Params.Values(QStringLiteral("Database")))
               : QString();
}

QString TfrmPerform::StatDir() {
  return ProgramDataDir + QStringLiteral("stat/");
}

QStringList TfrmPerform::SnapshotFiles() const {
  const QString stem = QStringLiteral("DBSTAT") + DatabaseName();
  // The time stamp, and the number a second save in the same minute adds, follow the name
  // directly: a database whose name merely begins with this one's has files of its own.
  const QRegularExpression own(QStringLiteral("^") + QRegularExpression::escape(stem) +
                               QStringLiteral("[0-9]{12}([0-9]{2})?\\.log$"));
  QStringList files;
  for (const QString& name :
       QDir(StatDir()).entryList({stem + QStringLiteral("*.log")}, QDir::Files, QDir::Name))
    if (own.match(name).hasMatch()) files << name;
  // The stamps have a fixed width with the year first, so sorting by name is sorting by time,
  // oldest first. Of two files from the same minute the one without a number comes first, since
  // "." sorts before the digits. AddLogColumns needs this order.
  files.sort();
  return files;
}

QString TfrmPerform::FileNameToDate(const QString& S) const {
  // Skips "DBSTAT", six characters, and the database name. DBSTATsales202403051430.log gives the
  // stamp 202403051430 and the text 24/03/05 14:30. An added number after the minute is not shown,
  // so two saves in one minute have the same heading.
  const QString stamp = S.mid(DatabaseName().size() + 6, 12);
  return stamp.mid(2, 2) + u'/' + stamp.mid(4, 2) + u'/' + stamp.mid(6, 2) + u' ' +
         stamp.mid(8, 2) + u':' + stamp.mid(10, 2);
}

QString TfrmPerform::GetItemDesc(const QString& Name) const {
  const qsizetype i = ItemList.indexOf(Name);
  return i < 0 ? QString() : DescList.value(i);
}

void TfrmPerform::ShowMark(TqoListItem* Item, const QString& Name) {
  Item->SetImageIndex(ItemList.contains(Name) ? kMarkImage : -1);
}

QStringList TfrmPerform::ColumnNames(const QString& View) {
  QStringList names;
  // Uses the same query object as the value statements. Callers must fetch the names before they
  // set their own statement, since this replaces the text and closes the result set.
  qryStat->Close();
  qryStat->SQL.SetText(ColumnNamesSQL(View));
  qryStat->Open();
  const auto close = qScopeGuard([this] { qryStat->Close(); });
  for (; !qryStat->Eof(); qryStat->Next()) names << qryStat->Fields()[0]->AsString();
  return names;
}

// ---- Reading ----

void TfrmPerform::cmbDBNameChange() {
  // Reload and the methods below it read the connection from OwnerForm, so the new one must be set
  // first.
  SetOwnerForm(SelectedConnection(cmbDBName));
  Reload(cmbDBName);
}

void TfrmPerform::pagStatChange() {
  actLog->setEnabled(pagStat->currentIndex() == 0);
  // A search text belongs to the page it was typed on; left in place it would filter the next page
  // too.
  txtFind->clear();
  Reload(pagStat);
}

void TfrmPerform::Reload(QObject* /*Sender*/) {
  const TWaitCursor wait;
  TfrmObject* owner = OwnerForm();
  // Without a connection the window keeps what it shows, titles included.
  if (!owner) return;
  setWindowTitle(ConnectionCaption(kTitle, owner));
  SetTaskCaption(ConnectionTaskCaption(kTitle, owner));
  ReadFreshStatistics(owner);
  const bool database = pagStat->currentIndex() == 0;
  lblLogCount->setVisible(database);
  txtLogCount->setVisible(database);
  chkInc->setVisible(database);
  actLog->setEnabled(database);

  QWidget* tab = pagStat->currentWidget();
  // Changing the parent takes the panel out of its old page and also hides it, which is why show
  // follows below for the object pages. The test avoids inserting it again when the same page is
  // read anew.
  if (pnlFind->parentWidget() != tab) {
    pnlFind->setParent(tab);
    qobject_cast<QVBoxLayout*>(tab->layout())->insertWidget(0, pnlFind);
  }
  if (database) {
    pnlFind->setEnabled(false);
    // History and increments exist on this page alone, and the search on the others. Returning
    // here keeps the focus from being moved to the hidden search box.
    pnlFind->setFixedHeight(0);
    pnlFind->hide();
    ShowDbStat();
    return;
  }
  pnlFind->setEnabled(true);
  pnlFind->setFixedHeight(24);
  pnlFind->show();
  setTabOrder(txtFind, ActiveList());
  txtFind->setFocus();
  const QString search = txtFind->text().trimmed();
  switch (pagStat->currentIndex()) {
    case 1:
      // The number passed is the count of identifying columns: 3 for tables (OID, schema, name)
      // and 5 for indexes, which add the OID and name of the index.
      ShowObjectStat(lstTblIoStat, QStringLiteral("pg_statio_user_tables"),
                     QStringLiteral(" SELECT * FROM pg_catalog.pg_statio_user_tables WHERE 0 = 0"),
                     TableSearchSQL(), 3, search);
      break;
    case 2:
      ShowObjectStat(lstTblAcStat, QStringLiteral("pg_stat_user_tables"),
                     TblAcStatSQL(owner->DBVer), TableSearchSQL(), 3, search);
      break;
    case 3:
      ShowObjectStat(lstIdxIoStat, QStringLiteral("pg_statio_user_indexes"),
                     QStringLiteral(" SELECT * FROM pg_catalog.pg_statio_user_indexes WHERE 0 = 0"),
                     IndexSearchSQL(false), 5, search);
      break;
    case 4:
      ShowObjectStat(lstIdxAcStat, QStringLiteral("pg_stat_user_indexes"),
                     QStringLiteral("SELECT * FROM pg_catalog.pg_stat_user_indexes  WHERE 0 = 0"),
                     IndexSearchSQL(true), 5, search);
      break;
    default:
      break;
  }
}

void TfrmPerform::ShowDbStat() {
  TfrmObject* owner = OwnerForm();
  lstDbStat->BeginUpdate();
  // Runs on an exception too, so the list never stays locked in its update state. The description
  // is refreshed at the end because clearing the rows may have dropped the selection it belonged
  // to.
  const auto end = qScopeGuard([this] {
    qryStat->Close();
    lstDbStat->EndUpdate();
    lstDbStatSelectItem();
  });
  lstDbStat->ClearItems();
  // The history columns must exist before the rows are made: their number decides how many empty
  // subitems each row gets and where the description lies.
  AddLogColumns(lstDbStat, kFirstLogColumn);
  const QStringList names = ColumnNames(QStringLiteral("pg_stat_database"));

  qryStat->SQL.SetText(DbStatSQL(owner->DBVer, owner->g_bPostgresPlus));
  qryStat->ParamByName(QStringLiteral("datname")).SetAsString(owner->DBName);
  qryStat->Open();
  // If the server has no row for this database, the items are still listed, with empty values.
  const bool found = !qryStat->Eof();
  const int history = lstDbStat->ColumnCount() - kFirstLogColumn;
  for (int i = 0; i < names.size(); ++i) {
    const QString& name = names[i];
    // The number is padded to three characters, so that as text "  2" also comes before " 10".
    TqoListItem* item = lstDbStat->AddItem(QStringLiteral("%1").arg(i + 1, 3));
    item->AddSubItem(name);
    const TField* field = found ? qryStat->FindField(name) : nullptr;
    item->AddSubItem(field ? field->AsString() : QString());
    for (int h = 0; h < history; ++h) item->AddSubItem(QString());
    // The description is put one place past the last visible column. With two history columns
    // there are five columns and the subitems are name, value, two histories and the description
    // at index 4, which is ColumnCount() - 1. lstDbStatSelectItem reads it from there.
    item->AddSubItem(GetItemDesc(name));
    ShowMark(item, name);
  }
  qryStat->Close();
  // Needs the finished rows, because a snapshot is accepted by its number of lines. The increments
  // come last, as they overwrite the values with differences.
  LoadLogValues(lstDbStat, kFirstLogColumn);
  ShowIncrement(lstDbStat, kFirstLogColumn);
}

void TfrmPerform::ShowObjectStat(TqoListView* View, const QString& ViewName,
                                 const QString& ValueSQL, const QString& SearchSQL, int LeftColumns,
                                 const QString& Search) {
  View->BeginUpdate();
  const auto end = qScopeGuard([this, View] {
    qryStat->Close();
    View->EndUpdate();
  });
  View->ClearItems();
  View->ClearColumns();
  const QStringList names = ColumnNames(ViewName);
  // The number of left-aligned columns also tells the two kinds of view apart: 5 stands for an
  // index view. A table view with five identifying columns would need a flag of its own.
  const bool index = LeftColumns == 5;
  for (int i = 0; i < names.size(); ++i) {
    QString caption = names[i];
    if (caption == u"relid")
      caption = QStringLiteral("ﾃｰﾌﾞﾙOID");
    else if (caption == u"schemaname")
      caption = QStringLiteral("ｽｷｰﾏ名");
    else if (caption == u"relname")
      caption = QStringLiteral("ﾃｰﾌﾞﾙ名");
    else if (index && caption == u"indexrelid")
      caption = QStringLiteral("ｲﾝﾃﾞｯｸｽOID");
    else if (index && caption == u"indexrelname")
      caption = QStringLiteral("ｲﾝﾃﾞｯｸｽ名");
    View->AddColumn(caption, 120, i >= LeftColumns ? Qt::AlignRight : Qt::AlignLeft);
  }
  qryStat->SQL.SetText(Search.isEmpty() ? ValueSQL : ValueSQL + SearchSQL);
  // The parameter exists only when the search clause was appended, so it is set under the same
  // condition.
  if (!Search.isEmpty())
    qryStat->ParamByName(QStringLiteral("kensaku")).SetAsString(u'%' + Search + u'%');
  qryStat->Open();
  for (; !qryStat->Eof(); qryStat->Next()) {
    // Looks up by name, so the order of the statement's columns does not matter. A column that the
    // view has but TblAcStatSQL does not name gives an empty cell.
    auto value = [this](const QString& name) {
      const TField* field = qryStat->FindField(name);
      return field ? field->AsString() : QString();
    };
    TqoListItem* item = View->AddItem(names.isEmpty() ? QString() : value(names[0]));
    for (int i = 1; i < names.size(); ++i) item->AddSubItem(value(names[i]));
  }
}

void TfrmPerform::AddLogColumns(TqoListView* View, int First) {
  QStringList files = SnapshotFiles();
  // Drops the oldest files until the wanted number is left; 0 shows no history at all.
  const int keep = std::max(0, txtLogCount->ValueInt());
  while (files.size() > keep) files.removeFirst();
  // The fixed columns keep their widths (the last column's stretched width does not count);
  // the history columns are made anew, newest first, as wide as the current values.
  QList<int> widths = {60, 280, 150};
  // With just the three fixed columns, widths are taken from the first two and the current value
  // falls back to 150, since it is the stretched last column then.
  for (int c = 0; c < First && c < View->ColumnCount() - 1; ++c) widths[c] = View->columnWidth(c);
  QStringList captions;
  QList<Qt::Alignment> alignments;
  for (int c = 0; c < First; ++c) {
    captions << View->ColumnCaption(c);
    alignments << View->ColumnAlignment(c);
  }
  View->ClearColumns();
  for (int c = 0; c < First; ++c) View->AddColumn(captions[c], widths.value(c, 100), alignments[c]);
  // The full file name serves as heading for now. LoadLogValues needs it to open the file and then
  // replaces it with the date.
  for (int n = 0; n < files.size(); ++n)
    View->AddColumn(files[files.size() - 1 - n], widths.value(First - 1, 150), Qt::AlignRight);
}

void TfrmPerform::LoadLogValues(TqoListView* View, int First) {
  for (int c = First; c < View->ColumnCount(); ++c) {
    const QString name = View->ColumnCaption(c);
    try {
      const QStringList lines = SplitLines(ReadTextFile(StatDir() + name, teSystem));
      // Lines are matched to rows by position, not by name. A snapshot with another number of
      // lines, for example from a server version with other columns, is left blank rather than
      // shown against the wrong items.
      if (lines.size() == View->ItemCount()) {
        for (int k = 0; k < lines.size(); ++k) {
          // A line is the item name, a tab and the value. Cutting at the first tab keeps further
          // tabs as part of the value.
          const qsizetype tab = lines[k].indexOf(u'\t');
          View->Item(k)->SetSubItem(c - 1, tab < 0 ? QString() : lines[k].mid(tab + 1));
        }
      }
    } catch (const std::exception&) {
      // A snapshot that cannot be read leaves its column empty.
    }
    View->SetColumnCaption(c, FileNameToDate(name));
  }
}

void TfrmPerform::ShowIncrement(TqoListView* View, int First) {
  // Without history there is nothing to subtract, so the current values stay as they are.
  if (!chkInc->isChecked() || View->ColumnCount() <= First) return;
  auto number = [](const QString& text) {
    // Text that is not a whole number counts as 0.
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
  };
  // Left to right: each column takes the difference to its right-hand neighbour before that
  // one changes; the oldest column keeps its values.
  for (int c = First - 1; c < View->ColumnCount() - 1; ++c)
    for (int k = 0; k < View->ItemCount(); ++k) {
      TqoListItem* item = View->Item(k);
      // Values 120, 100 and 70, newest first, become 20, 30 and 70. Going from right to left would
      // subtract differences instead of counts.
      item->SetSubItem(c - 1,
                       QString::number(number(item->SubItem(c - 1)) - number(item->SubItem(c))));
    }
}

void TfrmPerform::lstDbStatSelectItem() {
  const TqoListItem* item = lstDbStat->Selected();
  txtHint->Lines().SetText(item ? item->SubItem(lstDbStat->ColumnCount() - 1) : QString());
}

// ---- Snapshots ----

void TfrmPerform::SaveExecute(bool AutoSave) {
  if (!AutoSave && ShowMessageBox(QStringLiteral("現在のデータベース統計を保存しますか？"),
                                  MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // The rows are read as plain current values first.
  const bool inc = chkInc->isChecked();
  {
    // Blocking the signals keeps this temporary change from being noticed elsewhere. With the box
    // off, ShowIncrement leaves the values alone; otherwise differences would be written to the
    // snapshot.
    const QSignalBlocker block(chkInc);
    chkInc->setChecked(false);
  }
  txtFind->clear();
  Reload(actSave);
  QStringList lines;
  for (int k = 0; k < lstDbStat->ItemCount(); ++k)
    lines << lstDbStat->Item(k)->SubItem(0) + u'\t' + lstDbStat->Item(k)->SubItem(1);
  if (!QDir().mkpath(StatDir()))
    throw Exception(QStringLiteral("フォルダーを作成できません: ") + StatDir());
  const QString file =
      GetUniqueFileName(StatDir() + QStringLiteral("DBSTAT") + DatabaseName() +
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmm")) +
                        QStringLiteral(".log"));
  // Snapshots are written in the system's code page without byte-order mark, whatever the
  // text-file option says.
  WriteTextFile(file, JoinLines(lines, QStringLiteral("\r\n")), teSystem, false);
  {
    // The user's choice is put back before the second Reload, which shows the new snapshot as a
    // history column and works out the increments again.
    const QSignalBlocker block(chkInc);
    chkInc->setChecked(inc);
  }
  Reload(actSave);
  if (!AutoSave) ShowMessageBox(QStringLiteral("保存が完了しました。"), MB_OK | MB_ICONINFORMATION);
  // Set after a save by hand as well, so both kinds of save move this time forward.
  LastAutoSave = Now();
}

void TfrmPerform::actDeleteExecute() {
  const QStringList files = SnapshotFiles();
  QList<bool> marks;
  // marks answers files by position, so the same list must be used for the removal; reading the
  // folder again could shift the entries. Nothing is removed when the window returns false.
  if (!TfrmStatList::ShowWindow(this, files, marks)) return;
  for (int i = 0; i < files.size() && i < marks.size(); ++i)
    if (marks[i]) QFile::remove(StatDir() + files[i]);
  Reload(actDelete);
}

// ---- Excel ----

void TfrmPerform::actExcelExecute() {
  // The default name is the kind word of the page in front, so each page suggests a workbook of
  // its own.
  QString fileName = GetUniqueFileName(
      AppOption.ExcelDir + kKindWords.value(pagStat->currentIndex()) + AppOption.ExcelExt);
  if (!ExcelSaveDialog(this, fileName)) return;
  const auto status = qScopeGuard([] {
    if (frmMain) frmMain->SetDefMessage();
  });
  RunExcelOutput([&] {
    const TWaitCursor wait;
    TExcelApplication excel = TExcelApplication::Create();
    // The failure is kept until Excel has been ended, then thrown on. This way the Excel instance
    // is not left behind after an error, and the success message and the remembered folder are
    // skipped.
    std::exception_ptr failure;
    try {
      TExcelWorksheet sheet = excel.Workbooks().Add().ActiveSheet();
      sheet.Activate();
      const TqoListView* list = ActiveList();
      const int columns = list->ColumnCount();
      const int rows = list->ItemCount();
      // One extra row for the headings: 20 rows and 5 columns fill a 21 by 5 array. It is written
      // with one assignment to the range, whose cells count from 1 while the array counts from 0.
      TExcelArray values(rows + 1, columns);
      auto oneLine = [](QString text) {
        return text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
      };
      for (int c = 0; c < columns; ++c) values(0, c) = ExcelTextValue(list->ColumnCaption(c));
      for (int k = 0; k < rows; ++k) {
        const TqoListItem* item = list->Item(k);
        values(k + 1, 0) = ExcelTextValue(item->Caption());
        // Stops at the last visible column, so the description kept behind it on the database page
        // is not put out.
        for (int c = 1; c < columns; ++c)
          values(k + 1, c) = ExcelTextValue(oneLine(item->SubItem(c - 1)));
      }
      if (columns > 0)
        sheet.Range(sheet.Cells(1, 1), sheet.Cells(rows + 1, columns)).SetValue(values);
      SaveExcelWorkbook(excel, fileName);
    } catch (...) {
      failure = std::current_exception();
    }
    TfrmObject::TerminateExcel(excel);
    if (failure) std::rethrow_exception(failure);
    ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_OK | MB_ICONINFORMATION);
    RememberExcelDir(fileName);
  });
}

// ---- Connections and settings ----

void TfrmPerform::DBChange(QObject* /*Sender*/) {
  if (!RefreshConnectionList(cmbDBName)) Close();
}

void TfrmPerform::LoadWindowSettings() {
  LoadWindowSize(this, QStringLiteral("PERFORM"));
  if (!AppRegistry || !AppRegistry->OpenKeyReadOnly(WindowSettingsKey(QStringLiteral("PERFORM"))))
    return;
  // At least one history column is asked for after loading, even if 0 was stored. If the key
  // cannot be opened, the 10 set when the controls were created remains.
  txtLogCount->SetValueInt(std::max(1, AppRegistry->GetInteger(QStringLiteral("LogCount"), 10)));
  chkInc->setChecked(AppRegistry->GetBool(QStringLiteral("Inc"), false));
  AppRegistry->CloseKey();
}

void TfrmPerform::SaveWindowSettings() {
  SaveWindowSize(this, QStringLiteral("PERFORM"));
  if (!AppRegistry || !AppRegistry->OpenKey(WindowSettingsKey(QStringLiteral("PERFORM")), true))
    return;
  AppRegistry->WriteInteger(QStringLiteral("LogCount"), txtLogCount->ValueInt());
  AppRegistry->WriteBool(QStringLiteral("Inc"), chkInc->isChecked());
  AppRegistry->CloseKey();
}
