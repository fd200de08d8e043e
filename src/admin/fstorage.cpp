/*
 * Lists the tablespaces of the chosen connection's server and runs the create, open, rename, drop
 * and script commands on them. Reload fills the list through FillList, which first asks the server
 * whether the log-on user is a superuser and then builds the list statement from that answer, the
 * server version and the filter. The answer stays in FSuperUser, where the check before a rename
 * uses it. Row captions are the tablespace names, and the drop and rename statements are built
 * from them.
 */
#include "admin/fstorage.h"

#include "admin/adminlist.h"
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/connselector.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/fobject_output.h"
#include "workspace/listwindow.h"
#include "workspace/neighbours.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString kTitle = QStringLiteral("テーブルスペース情報");

}  // namespace

// ---- Creation ----

TqoForm* TfrmStorage::Create(TfrmObject* AOwner) {
  return OpenSelectorWindow<TfrmStorage>(AOwner, kTitle, ot::Tablespace);
}

TfrmStorage::TfrmStorage(QWidget* AOwner)
    : TqoListForm(AOwner, kTitle, QStringLiteral("STORAGE"), QStringLiteral("frmStorage"), 40500) {
  CreateComponents();
  resize(900, 440);
  InitForm();
}

void TfrmStorage::CreateComponents() {
  CreateListCommands(ot::Tablespace,
                     ObjectListHints(QStringLiteral("新しいオブジェクトを作成します。"),
                                     QStringLiteral("選択中のオブジェクトを開きます。")));
  actFind = NewFormAction(this, "actFind", QStringLiteral("検索"), QString(), 23);
  connect(actFind, &QAction::triggered, this, Guarded([this](bool) { actFindExecute(); }));

  CreateObjectMenu(QStringLiteral("テーブルスペース情報(&O)"), mnuTool, mnuObject);
  mnuObject->addAction(actNew);
  mnuObject->addAction(actOpen);
  mnuObject->addAction(actScript);
  mnuObject->addSeparator();
  mnuObject->addAction(actDelete);

  QWidget* panel = CreateCommandBar({actNew, actOpen, actDelete, actRefresh, actExit},
                                    QStringLiteral("　データベース"));
  // The unit of the sizes sits in the same panel.
  cmbSize = new QComboBox(panel);
  cmbSize->setObjectName(QStringLiteral("cmbSize"));
  cmbSize->addItems(
      {QStringLiteral("GB"), QStringLiteral("MB"), QStringLiteral("KB"), QStringLiteral("B")});
  cmbSize->setCurrentIndex(1);
  auto* lblSize = new QLabel(QStringLiteral("サイズ"), panel);
  lblSize->setBuddy(cmbSize);
  // Label and box join the row only when the command bar is laid out horizontally; otherwise they
  // remain plain children of the panel.
  if (auto* row = qobject_cast<QHBoxLayout*>(panel->layout())) {
    row->addWidget(lblSize);
    row->addWidget(cmbSize);
  }
  // The rows keep sizes only as formatted text, so another unit needs a new reading. The signal
  // comes for a user's choice only, so setting the index above reads nothing.
  connect(cmbSize, &QComboBox::activated, this, Guarded([this](int) { Reload(cmbSize); }));

  pnlFind = new QWidget(this);
  pnlFind->setObjectName(QStringLiteral("pnlFind"));
  txtFind = new TqoStrEdit(pnlFind);
  txtFind->setObjectName(QStringLiteral("txtFind"));
  txtFind->SetCharCase(ecLowerCase);
  auto* btnFind = new QToolButton(pnlFind);
  btnFind->setObjectName(QStringLiteral("btnFind"));
  btnFind->setDefaultAction(actFind);
  btnFind->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  auto* findRow = new QHBoxLayout(pnlFind);
  findRow->setContentsMargins(2, 2, 2, 2);
  findRow->setSpacing(4);
  findRow->addWidget(txtFind, 1);
  findRow->addWidget(btnFind);

  lstTbs = new TqoListView(this);
  lstTbs->setObjectName(QStringLiteral("lstTbs"));
  lstTbs->SetMultiSelect(true);
  // Captions are edited only through the rename command, for the rows that allow it.
  lstTbs->SetReadOnly(true);
  if (frmMain) lstTbs->SetSmallImages(frmMain->imgMain);
  lstTbs->AddColumn(QStringLiteral("ﾃｰﾌﾞﾙｽﾍﾟｰｽ名"), 180);
  lstTbs->AddColumn(QStringLiteral("所有者"), 100);
  lstTbs->AddColumn(QStringLiteral("ﾃﾞｨﾚｸﾄﾘ"), 240);
  lstTbs->AddColumn(QStringLiteral("使用量"), 100, Qt::AlignRight);
  lstTbs->AddColumn(QStringLiteral("ｱｸｾｽ権限"), 120);
  lstTbs->AddColumn(QStringLiteral("ｵﾌﾟｼｮﾝ"), 120);
  // S is both the typed text and the text the list takes over. The old caption is saved before the
  // call so that S can be set back when the guarded rename reports a failure.
  lstTbs->OnEdited = [this](TqoListItem* Item, QString& S) {
    const QString old = Item->Caption();
    if (!RunGuarded([&] { lstTbsEdited(*Item, S); })) S = old;
  };
  popTbs = new QMenu(this);
  popTbs->setObjectName(QStringLiteral("popTbs"));
  for (QAction* action : {actNew, actDelete, actOpen, actScript}) popTbs->addAction(action);
  ConnectObjectList(
      lstTbs, popTbs, [this] { actOpenExecute(); }, [this] { UpdateActions(); });

  CreateObjectQuery();
  qrySQL = new TFDQuery(this);
  qrySQL->setObjectName(QStringLiteral("qrySQL"));

  QVBoxLayout* layout = LayOutWindow(mnuTool);
  layout->addWidget(pnlFind);
  layout->addWidget(lstTbs, 1);
  // Reads the list and switches the actions, so it has to come after both exist.
  UpdateActions();
}

// ---- Statements and texts ----

QString TfrmStorage::ListSQL(int DBVer, bool SuperUser, bool Filtered) {
  QString sql = QStringLiteral(" SELECT t.spcname, a.rolname,");
  // 90200 stands for server 9.2, where the catalog column spclocation gave way to a function. The
  // alias keeps the field name the same for FillList in both cases.
  sql += DBVer >= 90200
             ? QStringLiteral(" pg_catalog.pg_tablespace_location(t.oid) as \"spclocation\", ")
             : QStringLiteral(" t.spclocation,");
  // By OID: a tablespace dropped by another session while the list is read gives NULL (shown
  // as 0) instead of failing the whole list, as the look-up by name does.
  sql += SuperUser ? QStringLiteral(" pg_catalog.pg_tablespace_size(t.oid) AS \"use_size\" , ")
                   : QStringLiteral(" -1 AS \"use_size\" , ");
  // The outer join keeps a tablespace whose owner has no row in pg_roles. The condition 0 = 0 is
  // always true and lets the filter below be appended with AND.
  sql += QStringLiteral(
      " pg_catalog.array_to_string(t.spcacl,', ') AS \"role_grant\", "
      "pg_catalog.array_to_string(t.spcoptions,', ') AS "
      "\"tbs_option\"  FROM pg_catalog.pg_tablespace t LEFT OUTER JOIN pg_catalog.pg_roles a ON "
      "a.oid = t.spcowner "
      "WHERE 0 = 0");
  // Name and owner are compared with the same parameter, so one value serves both, and a match in
  // either is enough.
  if (Filtered)
    sql += QStringLiteral(
        " AND ( ( spcname LIKE :kensaku::pg_catalog.text ) OR ( rolname LIKE "
        ":kensaku::pg_catalog.text )  )");
  return sql + QStringLiteral(" ORDER BY t.spcname ASC");
}

// Each unit step is one division by 1024: 1572864 bytes in MB are divided twice and shown as 1.5.
// A unit not named here is not divided at all.
QString TfrmStorage::FormatSize(double Bytes, const QString& Unit) {
  // ListSQL delivers -1 for a user who is not a superuser, so this is tested before any division
  // could change the value.
  if (Bytes == -1) return QStringLiteral("(非表示)");
  if (Unit == QLatin1String("B")) return QString::number(Bytes, 'f', 0);
  int divisions = 0;
  if (Unit == QLatin1String("KB")) divisions = 1;
  if (Unit == QLatin1String("MB")) divisions = 2;
  if (Unit == QLatin1String("GB")) divisions = 3;
  double value = Bytes;
  for (int i = 0; i < divisions; ++i) value /= 1024;
  // Zero has to be caught before the next test, or an empty tablespace would be shown as "less
  // than 0.1". 51200 bytes in MB come to about 0.049 and do get that text.
  if (value == 0) return QStringLiteral("0");
  if (value < 0.1) return QStringLiteral("0.1未満");
  return QString::number(value, 'f', 1);
}

// ---- Reading ----

QString TfrmStorage::LoginUser() const {
  return OwnerForm() ? OwnerForm()->dbsMain->Params.Values(QStringLiteral("User_Name")) : QString();
}

// The unit box, the search and the refresh command come through here. The filter is read from the
// field at that moment, so a change of unit also applies a text that was typed but not yet
// searched for.
void TfrmStorage::Reload(QObject* /*Sender*/) {
  ReadOwner([this](TfrmObject*) { FillList(txtFind->text()); });
}

void TfrmStorage::FillList(const QString& Filter) {
  TfrmObject* owner = OwnerForm();
  lstTbs->BeginUpdate();
  lstTbs->ClearItems();
  // Runs on every way out, also when a statement fails: the query is closed, BeginUpdate gets its
  // EndUpdate, and the actions follow the new selection. As the rows were cleared before reading,
  // a failure does not bring the old ones back.
  const auto tidy = qScopeGuard([this] {
    qryObject->Close();
    lstTbs->EndUpdate();
    UpdateActions();
  });
  qryObject->SQL.SetText(
      QStringLiteral("SELECT usesuper FROM pg_catalog.pg_user WHERE usename = :USER_NAME"));
  qryObject->ParamByName(QStringLiteral("USER_NAME")).SetAsString(LoginUser());
  qryObject->Open();
  // A user without a row in pg_user counts as an ordinary user.
  FSuperUser = !qryObject->Eof() && qryObject->Fields()[0]->AsBoolean();
  // The same query object carries the list statement next, so the first result is closed before
  // the text changes.
  qryObject->Close();

  qryObject->SQL.SetText(ListSQL(owner->DBVer, FSuperUser, !Filter.isEmpty()));
  // The parameter exists only in the filtered statement, so this condition must stay the same as
  // the one handed to ListSQL. The filter "ab" becomes "%ab%" and matches anywhere in the text.
  if (!Filter.isEmpty())
    qryObject->ParamByName(QStringLiteral("kensaku"))
        .SetAsString(QStringLiteral("%") + Filter + QStringLiteral("%"));
  qryObject->Open();
  const QString unit = cmbSize->currentText();
  for (; !qryObject->Eof(); qryObject->Next()) {
    const auto text = [this](const char* name) {
      return qryObject->FieldByName(QLatin1String(name))->AsString();
    };
    TqoListItem* item = lstTbs->AddItem(text("spcname"));
    item->SetImageIndex(ot::Tablespace);
    // The order follows the columns after the name. The owner must stay at index 0, because
    // lstTbsEditing compares that sub-item with the log-on user.
    item->SetSubItems({text("rolname"), text("spclocation"),
                       FormatSize(text("use_size").toDouble(), unit), text("role_grant"),
                       text("tbs_option")});
  }
}

void TfrmStorage::UpdateActions() {
  const bool selected = lstTbs->SelCount() > 0;
  actOpen->setEnabled(selected);
  actScript->setEnabled(selected);
  actDelete->setEnabled(selected);
}

void TfrmStorage::actRefreshExecute() {
  // Has to come before Reload, which takes its filter from this field.
  txtFind->clear();
  Reload(actRefresh);
}

void TfrmStorage::actFindExecute() {
  Reload(actFind);
}

// ---- Opening ----

void TfrmStorage::actNewExecute() {
  // The editor is called through a function slot; while that is empty the command does nothing.
  if (OwnerForm() && Neighbours.frmTBS.Create)
    Neighbours.frmTBS.Create(OwnerForm(), QString(), omDefine);
}

void TfrmStorage::actOpenExecute() {
  TfrmObject* owner = OwnerForm();
  const auto& create = Neighbours.frmTBS.Create;
  if (!owner || !create) return;
  SelectedRowsLoop(lstTbs, false,
                   [&](TqoListItem& row) { create(owner, row.Caption(), AppOption.OpenMode); });
}

// ---- Changing ----

void TfrmStorage::actDeleteExecute() {
  TfrmObject* owner = OwnerForm();
  if (!owner || lstTbs->SelCount() == 0) return;
  // The second button is the default, so Return alone answers No.
  if (ShowMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  // One DROP statement per selected row. The server itself refuses to drop a tablespace that still
  // contains objects.
  DeleteSelectedRows(lstTbs, owner, [](const TqoListItem& row) {
    return QStringLiteral("DROP TABLESPACE ") + QuoteObjectName(row.Caption());
  });
  ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_OK | MB_ICONINFORMATION);
}

// Judges by the state of the last reading: both the superuser flag and the owner in the row come
// from FillList.
bool TfrmStorage::lstTbsEditing(const TqoListItem& Item) const {
  return FSuperUser || Item.SubItem(0) == LoginUser();
}

void TfrmStorage::RenameSelected() {
  // The focused row when it is selected, else the first selected one.
  TqoListItem* item = lstTbs->ItemFocused();
  // With the focus on an unselected row 3 and row 5 selected, row 5 is renamed.
  if (!item || !item->Selected()) item = lstTbs->Selected();
  if (!item || !lstTbsEditing(*item)) return;
  // The list is writable only around this call. Left writable, a caption could be edited in place
  // without passing the check above.
  lstTbs->SetReadOnly(false);
  lstTbs->EditCaption(item);
  lstTbs->SetReadOnly(true);
}

void TfrmStorage::lstTbsEdited(TqoListItem& Item, QString& S) {
  // Lower-casing comes before the comparison, so typing "ABC" over "abc" counts as no change and
  // sends no statement.
  if (!AppOption.UseLowerName) S = S.toLower();
  const QString old = Item.Caption();
  if (S == old) return;
  TfrmObject* owner = OwnerForm();
  try {
    // Thrown inside the try block so that a missing connection takes the same way out as a
    // statement the server refuses.
    if (!owner) Abort();
    const QString sql = QStringLiteral("ALTER TABLESPACE ") + QuoteObjectName(old) +
                        QStringLiteral(" RENAME TO ") + QuoteTypedName(S);
    owner->ExecuteSQL(sql);
  } catch (...) {
    RefuseRename(this, S, old);
  }
}

// ---- Output ----

void TfrmStorage::actScriptExecute() {
  TfrmObject* owner = OwnerForm();
  QString scriptPath;
  if (!AskScriptPath(owner, lstTbs, scriptPath)) return;
  OutputSelectedScripts(lstTbs, scriptPath, [owner](const TqoListItem& row) {
    TListScript script;
    script.Name = row.Caption();
    script.TypeName = ObjectTypeToName(ot::Tablespace);
    script.Script = ObjectScript(owner, ot::Tablespace, row.Caption());
    // The privileges are written later, into a stream handed to this callback. It holds its own
    // copy of the name because row is only a reference for the current call.
    script.Grant = [owner, name = row.Caption()](QIODevice& stream) {
      owner->OutputGrant(QStringLiteral("%"), name, stream, 3, QString(), QString());
    };
    return script;
  });
}

// ---- Window ----

void TfrmStorage::FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  // The keys common to the lists come first; what they have handled goes no further.
  if (ListKeyDown(lstTbs, Key, Shift)) return;
  if (Shift == Qt::NoModifier) {
    // Return searches only while the filter field has the focus. The key is cleared and the base
    // form is not called, so it cannot act on it as well.
    if (focusWidget() == txtFind && (Key == Qt::Key_Return || Key == Qt::Key_Enter)) {
      Key = 0;
      actFindExecute();
      return;
    }
    // During an open caption edit F2 is left alone, so a second edit is not started over the
    // first.
    if (focusWidget() == lstTbs && !lstTbs->IsEditing() && Key == Qt::Key_F2) {
      Key = 0;
      RenameSelected();
      return;
    }
  }
  TqoForm::FormKeyDown(Key, Shift);
}
