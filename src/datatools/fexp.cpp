/*
 * Drives the window that sets up a pg_dump backup. ShowWindow builds the form, fits it to the
 * server's version, loads the saved settings from ExpOption and fills the two lists; StoreOptions
 * copies the controls back into ExpOption. The format and mode handlers keep the boxes consistent
 * with each other, and both read the format and mode straight from the radio groups instead of
 * keeping copies. A change of connection repeats the version setup and refills the lists from the
 * new server.
 */
#include "datatools/fexp.h"

#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/transfer.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/radiogroup.h"
#include "services/qoreg.h"
#include "services/qosub_catalog.h"
#include "services/qosub_files_pgclient.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_tooloptions.h"
#include "workspace/connselector.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

namespace {

const QString kTitle = QStringLiteral("バックアップ");
const QString kWindowKey = QStringLiteral("EXPORT");
constexpr int kImage = 7;

const QStringList kFormatLetters = {QStringLiteral("p"), QStringLiteral("c"), QStringLiteral("t"),
                                    QStringLiteral("d")};

}  // namespace

// The controls must exist before ConnectEvents, which connects to btnExpFile. Nothing here depends
// on a connection; that part waits for Prepare in ShowWindow.
TfrmExp::TfrmExp(QWidget* AOwner)
    : TfrmPgProgram(AOwner, kTitle, kWindowKey, QStringLiteral("pg_dump")) {
  setObjectName(QStringLiteral("frmExp"));
  CreateComponents();
  ConnectEvents();
  resize(684, 560);
}

// Schema and Table hold the preselected objects, separated by CR LF. In mode 2 they pair up by
// position: "s1\r\ns2" with "t1\r\nt2" selects s1/t1 and s2/t2. In other modes Table is not used.
// If preparation throws, the window is closed and the exception passes on to the caller.
void TfrmExp::ShowWindow(TfrmObject* AOwner, int Mode, const QString& Schema,
                         const QString& Table) {
  const QString caption = ConnectionCaption(kTitle, AOwner);
  AbortIfWindowOpen<TfrmExp>(caption);

  auto* form = new TfrmExp(frmMain);
  try {
    form->Prepare(AOwner, caption, kImage);
    // Comes before LoadOptions, because it empties the role name that LoadOptions then fills, and
    // because it selects the format that UpdateExclusions reads at the end of LoadOptions.
    form->InitVersionControls();
    form->LoadOptions();
    // The saved boxes obey the rules of the saved format as if the user had chosen it.
    form->rdoFormatClick();
    // Version numbers have the form of server_version_num, so this hides the box from 120000 on:
    // PostgreSQL 12 dropped OID columns in user tables.
    if (form->DBVer() > 119999) form->chkOid->hide();
    form->FindDumpProgram();

    form->Show();
    // Selecting the mode that is already current changes nothing, so its handler is called
    // directly to fill the lists; otherwise the change of index is relied on to run it.
    if (form->rdoMode->ItemIndex() == Mode)
      form->rdoModeClick();
    else
      form->rdoMode->SetItemIndex(Mode);
    // Empty parts are dropped, so an empty Schema selects nothing, although splitting an empty
    // Table still yields one empty entry.
    const QStringList schemas = Schema.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QStringList tables = Table.split(QStringLiteral("\r\n"));
    for (int i = 0; i < schemas.size(); ++i) {
      // Selected items are added only after the mode handler has run, since it clears both lists.
      TqoListItem* item = form->lstSelect->AddItem(schemas.at(i));
      // value(i) gives an empty string when Table has fewer entries than Schema, where at(i) would
      // go out of range.
      if (Mode == 2) item->AddSubItem(tables.value(i));
    }
    // Needs lstAll already filled for the current mode, as the selection is compared with what
    // that list offers.
    transfer::KeepOfferedItems(form->lstSelect, form->lstAll, Mode == 2);
  } catch (...) {
    form->Close();
    throw;
  }

  // Stands outside the try block, so an exception from here does not close the window.
  form->WarnWhenNoProgram(
      QStringLiteral("pg_dumpが見つかりませんでした。") + QStringLiteral("\r\n") +
      QStringLiteral("この画面ではpostgreSQL "
                     "のバックアップユーティリティである[pg_dump]およびパスワードフ"
                     "ァイルである[.pgpass]を使用します。クライアントPCにpostgreSQL"
                     "をインストールした後、使用ツールに「pg_dump」を選択して下さい"
                     "。"));
}

void TfrmExp::CreateComponents() {
  pagExp = CreateFrame("pagExp");
  tabSelect = CreateSelectPage();
  tabOption = CreateOptionPage();
  AddPages();
}

// Fills the page with the file row, the three values and the pair of lists. The lists start
// without columns; rdoModeClick sets those for the chosen mode.
QWidget* TfrmExp::CreateSelectPage() {
  QWidget* page = BeginSelectPage("txtExpFile", "btnExpFile", QStringLiteral("バックアップ方法 "),
                                  lblExpFile, txtExpFile, btnExpFile);
  txtCompres = new TqoNumEdit(page);
  txtCompres->setObjectName(QStringLiteral("txtCompres"));
  // One digit is enough for compression levels 0 to 9.
  txtCompres->setMaxLength(1);
  txtCompres->setFixedWidth(40);
  cmbEncoding = new QComboBox(page);
  cmbEncoding->setObjectName(QStringLiteral("cmbEncoding"));
  cmbEncoding->setEditable(true);
  cmbEncoding->addItems(transfer::EncodingItems());
  CreateRoleBox(page);
  auto* values = new QGridLayout;
  // Copies the pointers as they are now, so the three controls must be created before this list.
  const QList<QPair<QString, QWidget*>> rows = {{QStringLiteral("圧縮レベル"), txtCompres},
                                                {QStringLiteral("エンコーディング"), cmbEncoding},
                                                {QStringLiteral("ロール名"), cmbRoleName}};
  for (int i = 0; i < rows.size(); ++i) {
    auto* label = new QLabel(rows.at(i).first, page);
    label->setBuddy(rows.at(i).second);
    values->addWidget(label, i, 0);
    values->addWidget(rows.at(i).second, i, 1, Qt::AlignLeft);
  }
  cmbEncoding->setMinimumWidth(160);
  // The empty row below the last value and the empty third column take the spare space, which
  // keeps the labels and fields together at the top left.
  values->setRowStretch(rows.size(), 1);
  values->setColumnStretch(2, 1);

  transfer::TMoveButtons buttons;
  pnlSelect2 =
      transfer::CreateListPair(page, QString(), lstSelect, lblSelect, lstAll, lblAll, buttons);
  pnlSelect2->setObjectName(QStringLiteral("pnlSelect2"));
  EndSelectPage(page, values, pnlSelect2);
  return page;
}

QWidget* TfrmExp::CreateOptionPage() {
  QWidget* page = BeginOptionPage("txtExpPgm", "btnExpPgm", txtExpPgm, btnExpPgm);
  chkGrants = transfer::CreateCheckBox(page, "chkGrants", QStringLiteral("権限"));
  chkOwner = transfer::CreateCheckBox(page, "chkOwner", QStringLiteral("所有権"));
  chkTablespaces =
      transfer::CreateCheckBox(page, "chkTablespaces", QStringLiteral("テーブルスペース"));
  chkUnlogTbl =
      transfer::CreateCheckBox(page, "chkUnlogTbl", QStringLiteral("Unlogged table data"));
  chkSecuritylbl =
      transfer::CreateCheckBox(page, "chkSecuritylbl", QStringLiteral("セキュリティラベル"));
  CreateSectionBoxes(page);
  chkSchema = transfer::CreateCheckBox(page, "chkSchema", QStringLiteral("スキーマのみ"));
  chkData = transfer::CreateCheckBox(page, "chkData", QStringLiteral("データのみ"));
  chkBlobs =
      transfer::CreateCheckBox(page, "chkBlobs", QStringLiteral("ラージオブジェクトを含める"));
  chkDropDataBase =
      transfer::CreateCheckBox(page, "chkDropDataBase", QStringLiteral("DROP DATABASE 構文を含む"));
  chkCreateDataBase = transfer::CreateCheckBox(page, "chkCreateDataBase",
                                               QStringLiteral("CREATE DATABASE 構文を含む"));
  chkColumnInserts =
      transfer::CreateCheckBox(page, "chkColumnInserts", QStringLiteral("列名インサート使用"));
  chkInserts =
      transfer::CreateCheckBox(page, "chkInserts", QStringLiteral("インサートコマンド使用"));
  chkDollarQuoting = transfer::CreateCheckBox(page, "chkDollarQuoting", QStringLiteral("$引用符"));
  chkTrigger = transfer::CreateCheckBox(page, "chkTrigger", QStringLiteral("トリガ"));
  chkTrigger->setEnabled(false);
  chkOid = transfer::CreateCheckBox(page, "chkOid", QStringLiteral("OIDを含める"));
  chkAuthorization = transfer::CreateCheckBox(page, "chkAuthorization",
                                              QStringLiteral("SET SESSION AUTHORIZATION "));
  chkQuote = transfer::CreateCheckBox(page, "chkQuote", QStringLiteral("識別子に引用符を付与"));
  chkSerializable =
      transfer::CreateCheckBox(page, "chkSerializable", QStringLiteral("serializable-deferrable"));
  chkIfexists = transfer::CreateCheckBox(page, "chkIfexists", QStringLiteral("エラーを無視する"));
  txtTimeOut = new TqoNumEdit(page);
  txtTimeOut->setObjectName(QStringLiteral("txtTimeOut"));
  txtTimeOut->setFixedWidth(80);
  // Label and field share one widget so that they can go into the group of check boxes below as a
  // single entry. The zero margins line them up with the boxes.
  auto* timeOut = new QWidget(page);
  auto* timeOutRow = new QHBoxLayout(timeOut);
  timeOutRow->setContentsMargins(0, 0, 0, 0);
  auto* lblTimeOut = new QLabel(QStringLiteral("タイムアウトを指定(ミリ秒)"), timeOut);
  lblTimeOut->setBuddy(txtTimeOut);
  timeOutRow->addWidget(lblTimeOut);
  timeOutRow->addWidget(txtTimeOut);
  timeOutRow->addStretch(1);

  // Must run before the grid is filled, which places grpSection in its first row.
  CreateSectionGroup(page);

  auto* groups = new QGridLayout;
  groups->addWidget(
      transfer::CreateGroup(page, QStringLiteral("バックアップから除外するオブジェクト "),
                            {chkGrants, chkOwner, chkTablespaces, chkUnlogTbl, chkSecuritylbl}),
      0, 0);
  groups->addWidget(grpSection, 0, 1);
  groups->addWidget(transfer::CreateGroup(page, QStringLiteral("バックアップするオブジェクト "),
                                          {chkSchema, chkData, chkBlobs}),
                    0, 2);
  groups->addWidget(
      transfer::CreateGroup(page, QStringLiteral("クエリー作成"),
                            {chkDropDataBase, chkCreateDataBase, chkColumnInserts, chkInserts}),
      1, 0);
  groups->addWidget(transfer::CreateGroup(page, QStringLiteral("無効にするコマンド"),
                                          {chkDollarQuoting, chkTrigger}),
                    1, 1);
  groups->addWidget(transfer::CreateGroup(page, QStringLiteral("その他"),
                                          {chkOid, chkAuthorization, chkQuote, chkSerializable,
                                           chkIfexists, timeOut}),
                    1, 2);
  EndOptionPage(page, groups);
  return page;
}

void TfrmExp::ConnectEvents() {
  ConnectSharedEvents();
  connect(btnExpFile, &QToolButton::clicked, this, Guarded([this](bool) { btnExpFileClick(); }));
}

bool TfrmExp::IsPlain() const {
  return rdoFormat->ItemIndex() == 0;
}

// Index 3 exists only when InitVersionControls has offered the directory format, from 9.1 on.
bool TfrmExp::IsDirectory() const {
  return rdoFormat->ItemIndex() == 3;
}

// True for the modes that work on a picked list: 1 for schemas, 2 for tables. Mode 0 has no list.
bool TfrmExp::ListMode() const {
  return rdoMode->ItemIndex() == 1 || rdoMode->ItemIndex() == 2;
}

// Runs when the window opens and again after each change of connection, so it must set visibility
// both ways: a box hidden for an old server has to come back for a newer one.
void TfrmExp::InitVersionControls() {
  const int version = DBVer();
  QStringList formats = {QStringLiteral("plain"), QStringLiteral("custom"), QStringLiteral("tar")};
  if (version >= 90100) formats << QStringLiteral("directory");
  rdoFormat->SetItems(formats);
  chkUnlogTbl->setVisible(version >= 90100);
  chkSecuritylbl->setVisible(version >= 90100);
  chkQuote->setVisible(version >= 90100);
  chkSerializable->setVisible(version >= 90100);
  grpSection->setVisible(version >= 90200);
  // Starts from the saved format, not the one now selected, so a change of connection returns to
  // the saved choice. A saved 3 on a 9.0 server (90000) becomes 0, plain, because the list then
  // ends at index 2.
  const int format = ExpOption.Format == 3 && version < 90100 ? 0 : ExpOption.Format;
  rdoFormat->SetItemIndex(format);
  // LoadOptions does not run after a change of connection, so a role entered for the previous
  // server is dropped here.
  cmbRoleName->setEditText(QString());
  // Hiding a box does not uncheck it, and StoreOptions reads the check mark whether the box is
  // visible or not.
  if (version < 90400) chkIfexists->setChecked(false);
  chkIfexists->setVisible(version >= 90400);
}

// The format is not loaded here, because InitVersionControls has already selected it from the same
// options.
void TfrmExp::LoadOptions() {
  LoadUserID(ExpOption.UserID);
  txtExpFile->setText(ExpOption.ExpFile);
  txtExpPgm->setText(ExpOption.ExpPgm);
  LoadLogFile(ExpOption.LogFile);
  txtCompres->setText(ExpOption.Compres);
  cmbEncoding->setEditText(ExpOption.Encoding);
  cmbRoleName->setEditText(ExpOption.RoleName);
  txtTimeOut->setText(ExpOption.TimeOutMil);
  const QList<QPair<TqoCheckBox*, bool>> boxes = {
      {chkPreData, ExpOption.PreData},
      {chkSecData, ExpOption.SecData},
      {chkPostData, ExpOption.PostData},
      {chkData, ExpOption.Data},
      {chkSchema, ExpOption.Schema},
      {chkBlobs, ExpOption.Blobs},
      {chkOwner, ExpOption.Owner},
      {chkGrants, ExpOption.Grants},
      {chkTablespaces, ExpOption.Tablespaces},
      {chkUnlogTbl, ExpOption.UnlogTbl},
      {chkSecuritylbl, ExpOption.Securitylbl},
      {chkCreateDataBase, ExpOption.CreateDataBase},
      {chkDropDataBase, ExpOption.DropDataBase},
      {chkColumnInserts, ExpOption.ColumnInserts},
      {chkInserts, ExpOption.Inserts},
      {chkTrigger, ExpOption.Trigger},
      {chkDollarQuoting, ExpOption.DollarQuoting},
      {chkAuthorization, ExpOption.Authorization},
      {chkOid, ExpOption.Oid},
      {chkQuote, ExpOption.Quote},
      {chkSerializable, ExpOption.Serializable},
      {chkIfexists, ExpOption.Ifexists && DBVer() >= 90400}};
  for (const auto& [box, value] : boxes) box->setChecked(value);
  // Works on the boxes just set, so it has to follow the loop.
  UpdateExclusions();
}

// The counterpart of LoadOptions, plus the format index. Encoding, role name and log file are
// trimmed; the other texts are stored as typed. The mode and the selected objects are not saved.
void TfrmExp::StoreOptions() {
  ExpOption.ExpFile = txtExpFile->text();
  ExpOption.UserID = txtUserID->text();
  ExpOption.Format = rdoFormat->ItemIndex();
  ExpOption.Compres = txtCompres->text();
  ExpOption.Encoding = cmbEncoding->currentText().trimmed();
  ExpOption.RoleName = cmbRoleName->currentText().trimmed();
  ExpOption.PreData = chkPreData->isChecked();
  ExpOption.SecData = chkSecData->isChecked();
  ExpOption.PostData = chkPostData->isChecked();
  ExpOption.Data = chkData->isChecked();
  ExpOption.Schema = chkSchema->isChecked();
  ExpOption.Blobs = chkBlobs->isChecked();
  ExpOption.Owner = chkOwner->isChecked();
  ExpOption.Grants = chkGrants->isChecked();
  ExpOption.Tablespaces = chkTablespaces->isChecked();
  ExpOption.UnlogTbl = chkUnlogTbl->isChecked();
  ExpOption.Securitylbl = chkSecuritylbl->isChecked();
  ExpOption.CreateDataBase = chkCreateDataBase->isChecked();
  ExpOption.DropDataBase = chkDropDataBase->isChecked();
  ExpOption.ColumnInserts = chkColumnInserts->isChecked();
  ExpOption.Inserts = chkInserts->isChecked();
  ExpOption.Trigger = chkTrigger->isChecked();
  ExpOption.DollarQuoting = chkDollarQuoting->isChecked();
  ExpOption.Authorization = chkAuthorization->isChecked();
  ExpOption.Oid = chkOid->isChecked();
  ExpOption.Quote = chkQuote->isChecked();
  ExpOption.Serializable = chkSerializable->isChecked();
  ExpOption.Ifexists = chkIfexists->isChecked();
  ExpOption.TimeOutMil = txtTimeOut->text();
  ExpOption.ExpPgm = txtExpPgm->text();
  ExpOption.LogFile = txtLogFile->text().trimmed();
}

// ---- Handlers ----

void TfrmExp::cmbDBNameChange() {
  TfrmObject* connection = SelectedConnection(cmbDBName);
  // Without a connection behind the chosen name, the window stays with its present owner and
  // lists.
  if (!connection) return;
  // The new owner must be set first, since the queries of rdoModeClick go through OwnerForm().
  SetOwnerForm(connection);
  SetConnectionCaption();
  InitVersionControls();
  FindDumpProgram();
  // Reloads the lists from the new server. This also empties the selection, whose names belong to
  // the old one.
  rdoModeClick();
}

// Lists the schemas offered for mode 1: names starting with "pg_" are left out, except pg_catalog.
// The backslash makes the underscore literal; as a wildcard it would also drop a schema called
// "pgadmin". The outer parentheses keep the OR together when another AND condition is appended.
QString TfrmExp::SchemaListSQL(int DBVer, bool IsEDB) {
  QString sql = QStringLiteral(
      "SELECT nspname FROM pg_catalog.pg_namespace WHERE (NOT(nspname LIKE "
      "'pg\\_%'::pg_catalog.text) OR "
      "nspname = "
      "'pg_catalog')");
  // Rows whose nspparent is 0 always stay. Below 9.2 the others are dropped; from 9.2 on they are
  // dropped only when nspobjecttype is 0.
  if (IsEDB)
    sql += DBVer < 90200
               ? QStringLiteral(" AND ( NOT(pg_namespace.nspparent != 0::pg_catalog.oid) )")
               : QStringLiteral(
                     " AND ( NOT((pg_namespace.nspparent != 0::pg_catalog.oid) AND"
                     " (pg_namespace.nspobjecttype = 0)) )");
  return sql + QStringLiteral(" ORDER BY 1");
}

// Returns schema and table name in that order, which rdoModeClick reads by position as columns 0
// and 1.
QString TfrmExp::TableListSQL(int DBVer) {
  QString sql = QStringLiteral(
      "SELECT schemaname, tablename FROM   pg_catalog.pg_tables WHERE (NOT(schemaname LIKE "
      "'pg\\_%'::pg_catalog.text) OR "
      "schemaname = 'pg_catalog') ");
  // Materialized views exist from 9.3 (90300) on and do not appear in pg_tables, so they are added
  // by a second query. Its select list depends on the aliases TblNsp and TblInf being defined in
  // the FROM text that GetCatalogFromClause supplies.
  if (DBVer > 90299) {
    QString from, where;
    GetCatalogFromClause(ot::MView, from, where, DBVer, false);
    sql += QStringLiteral(" UNION ALL") +
           QStringLiteral(" SELECT TblNsp.nspname      AS schemaname") +
           QStringLiteral(",       TblInf.relname      AS tablename") + QStringLiteral(" ") + from +
           QStringLiteral(" ") + where + QStringLiteral(" ");
  }
  // The sort comes after the union so that it covers both halves, with tables and materialized
  // views mixed by name.
  return sql + QStringLiteral("ORDER BY schemaname, tablename");
}

// Rebuilds both lists for the chosen mode and discards the selection, because schema rows and
// table rows have different columns. Mode 0 leaves the lists empty and hides them.
void TfrmExp::rdoModeClick() {
  TWaitCursor cursor;
  const int mode = rdoMode->ItemIndex();
  lstSelect->ClearItems();
  lstAll->ClearItems();
  pnlSelect2->setVisible(mode == 1 || mode == 2);
  if (mode == 1) {
    transfer::SetListColumns(lstSelect, lstAll, {{QStringLiteral("スキーマ"), 200}});
    TFDQuery* query = OwnerForm()->OpenSQL(SchemaListSQL(DBVer(), OwnerForm()->g_bPostgresPlus));
    // Holds back updates of the list while the rows are added, which matters for databases with
    // many objects.
    lstAll->BeginUpdate();
    for (query->First(); !query->Eof(); query->Next())
      lstAll->AddItem(query->Fields().Fields(0)->AsString());
    lstAll->EndUpdate();
    query->Close();
  } else if (mode == 2) {
    transfer::SetListColumns(
        lstSelect, lstAll, {{QStringLiteral("スキーマ"), 200}, {QStringLiteral("テーブル"), 200}});
    TFDQuery* query = OwnerForm()->OpenSQL(TableListSQL(DBVer()));
    lstAll->BeginUpdate();
    for (query->First(); !query->Eof(); query->Next())
      lstAll->AddItem(query->Fields().Fields(0)->AsString())
          ->AddSubItem(query->Fields().Fields(1)->AsString());
    lstAll->EndUpdate();
    query->Close();
  }
  // pg_dump includes large objects by itself in a dump of the whole database, but not when schemas
  // or tables are picked, so the box is offered only in modes 1 and 2 and not for plain.
  const bool blobs = !IsPlain() && ListMode();
  if (!blobs) chkBlobs->setChecked(false);
  chkBlobs->setEnabled(blobs);
}

// Applies the rules of the selected format. It is also called directly after loading, so it must
// give the same result when the format has not changed.
void TfrmExp::rdoFormatClick() {
  const bool compressed = rdoFormat->ItemIndex() == 1 || IsDirectory();
  // Only custom and directory keep a level: going from custom to tar empties the field, and going
  // back does not restore it.
  if (!compressed) txtCompres->clear();
  txtCompres->setEnabled(compressed);
  if (IsPlain()) {
    // Only enables the boxes; check marks cleared by another format do not return. The trigger box
    // is absent because its state is left to UpdateExclusions below.
    for (TqoCheckBox* box : {chkDropDataBase, chkOwner, chkData, chkSchema, chkTablespaces})
      box->setEnabled(true);
    chkBlobs->setChecked(false);
    chkBlobs->setEnabled(false);
  } else {
    for (TqoCheckBox* box :
         {chkDropDataBase, chkOwner, chkData, chkSchema, chkTrigger, chkTablespaces}) {
      // Cleared as well as disabled, because StoreOptions saves the check mark of a disabled box
      // too.
      box->setChecked(false);
      box->setEnabled(false);
    }
    chkBlobs->setEnabled(ListMode());
  }
  lblExpFile->setText(IsDirectory() ? QStringLiteral("フォルダ名") : QStringLiteral("ファイル名"));
  // Comes last, so that the exclusions work on the enabled states and check marks set above.
  UpdateExclusions();
}

// Only the plain format takes schema or data only and the trigger box.
void TfrmExp::UpdateExclusions() {
  ApplyExclusions(IsPlain());
}

// The dialog starts from the present name and writes its choice into the same variable; on cancel
// the field keeps its text. The directory format asks for a folder because pg_dump then writes
// several files instead of one.
void TfrmExp::btnExpFileClick() {
  QString name = txtExpFile->text();
  const bool chosen =
      IsDirectory() ? transfer::ChooseFolder(this, QStringLiteral("フォルダの選択"), name)
                    : transfer::ChooseSaveFile(this, name,
                                               {QStringLiteral("エクスポートファイル(*.DMP *.dmp)"),
                                                QStringLiteral("すべてのファイル(*.*)")});
  if (chosen) txtExpFile->setText(name);
}
