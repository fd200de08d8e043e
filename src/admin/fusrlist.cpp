/*
 * Lists a database's login users, roles without login and schemas on three tabs, and opens,
 * creates, renames, drops, scripts or exports them. One list widget serves all tabs: a tab change
 * moves it there and refills it for the kind that ActiveKind() reports. ListSQL() and
 * ListColumns() must match column by column for each kind, server version and edition, because the
 * headings are set separately from the query. A row's image index also serves as its object kind,
 * which renaming and scripting read back, so the icons cannot be changed on their own.
 */
#include "admin/fusrlist.h"

#include "admin/adminlist.h"
#include "controls/qocomctrls.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "services/qosub_caption.h"
#include "services/qosub_codeassist.h"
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
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

const QString kTitle = QStringLiteral("ユーザー情報");

// The kind of each tab, in tab order: users, roles, schemas.
constexpr int kTabKinds[] = {ot::User2, ot::Role, ot::Schema};

}  // namespace

// ---- Creation ----

TqoForm* TfrmUserList::Create(TfrmObject* AOwner) {
  return OpenSelectorWindow<TfrmUserList>(AOwner, kTitle, ot::User2);
}

TfrmUserList::TfrmUserList(QWidget* AOwner)
    : TqoListForm(AOwner, kTitle, QStringLiteral("USERLIST"), QStringLiteral("frmUserList"),
                  40100) {
  // InitForm() comes last, when the widgets and actions made by CreateComponents() exist.
  CreateComponents();
  resize(820, 480);
  InitForm();
}

void TfrmUserList::CreateComponents() {
  CreateListCommands(ot::User2, TListHints());
  actExport = NewFormAction(this, "actExport", QStringLiteral("エクスポート(&R)"), QString(), 7);
  connect(actExport, &QAction::triggered, this, Guarded([this](bool) { actExportExecute(); }));

  CreateObjectMenu(QStringLiteral("ユーザー情報(&O)"), mnuTool, mnuObject);
  mnuObject->addAction(actNew);
  mnuObject->addAction(actOpen);
  mnuObject->addAction(actScript);
  mnuObject->addAction(actDelete);
  mnuObject->addSeparator();
  // The menu names the backup the action starts.
  mnuExport = new QAction(QStringLiteral("バックアップ(&B)"), mnuObject);
  mnuExport->setObjectName(QStringLiteral("mnuExport"));
  mnuExport->setIcon(actExport->icon());
  // The menu entry is a separate action with its own caption. It forwards its trigger to actExport
  // and copies that action's enabled state, so the work and its conditions are kept in one place.
  connect(mnuExport, &QAction::triggered, actExport, &QAction::trigger);
  connect(actExport, &QAction::changed, mnuExport,
          [this] { mnuExport->setEnabled(actExport->isEnabled()); });
  mnuObject->addAction(mnuExport);

  CreateCommandBar({actNew, actOpen, actDelete, actRefresh, actExit},
                   QStringLiteral("　データベース"));

  pagUsrList = new QTabWidget(this);
  pagUsrList->setObjectName(QStringLiteral("pagUsrList"));
  tabUser = AddListTab(pagUsrList, "tabUser", QStringLiteral("ユーザー"), kTabKinds[0]);
  tabRole = AddListTab(pagUsrList, "tabRole", QStringLiteral("ロール"), kTabKinds[1]);
  tabSchema = AddListTab(pagUsrList, "tabSchema", QStringLiteral("スキーマ"), kTabKinds[2]);

  // Made on the first tab only; pagUsrListChange() carries this same widget to whichever tab is
  // shown.
  lstObject = CreateObjectList(tabUser);
  // F2 and the list's own label editing rename the selected row.
  lstObject->SetReadOnly(false);
  // S is passed by reference and holds the text the row will take. When the rename throws, the
  // caption from before the edit is put back.
  lstObject->OnEdited = [this](TqoListItem* Item, QString& S) {
    const QString old = Item->Caption();
    if (!RunGuarded([&] { lstObjectEdited(*Item, S); })) S = old;
  };
  ConnectObjectList(
      lstObject, mnuObject, [this] { actOpenExecute(); }, [this] { UpdateActions(); });
  // Connected after the tabs and the list exist: QTabWidget already reports a current tab when the
  // first page is added, and the handler needs lstObject.
  connect(pagUsrList, &QTabWidget::currentChanged, this,
          Guarded([this](int) { pagUsrListChange(); }));

  CreateObjectQuery();
  qrySub = new TFDQuery(this);
  qrySub->setObjectName(QStringLiteral("qrySub"));
  // Names go into the statement quoted; a colon in one is no parameter marker.
  qrySub->ResourceOptions.ParamCreate = false;

  LayOutWindow(mnuTool)->addWidget(pagUsrList, 1);
  // Nothing is selected yet, so this starts the window with only those commands enabled that need
  // no row.
  UpdateActions();
}

// ---- Statements ----

QString TfrmUserList::ListSQL(int Kind, int DBVer, bool IsEDB) {
  QString sql;
  if (Kind == ot::Schema) {
    sql = QStringLiteral(
        " SELECT NS.nspname , RO.rolname FROM pg_catalog.pg_namespace NS"
        " LEFT JOIN pg_catalog.pg_roles RO ON RO.oid = NS.nspowner WHERE"
        " (NOT(NS.nspname LIKE 'pg\\_%'::pg_catalog.text) OR NS.nspname = 'pg_catalog')");
    // Packages of EnterpriseDB are namespaces with a parent.
    if (IsEDB)
      sql += DBVer < 90200
                 ? QStringLiteral(" AND ( NOT(NS.nspparent != 0::pg_catalog.oid) )")
                 : QStringLiteral(
                       " AND ( NOT((NS.nspparent != 0::pg_catalog.oid) AND (NS.nspobjecttype = "
                       "0)) )");
    return sql + QStringLiteral(" ORDER BY 1");
  }
  sql = QStringLiteral(" SELECT rolname, oid, rolsuper, rolcreatedb, rolcreaterole, rolinherit");
  // Servers from 9.5 on have no rolcatupdate column. NULL takes its place, so the columns after it
  // stay under their headings.
  sql += DBVer >= 90500 ? QStringLiteral(", NULL") : QStringLiteral(", rolcatupdate");
  // The expiry time is read for users only; ListColumns() likewise gives its heading to users
  // alone.
  if (Kind != ot::Role)
    sql += QStringLiteral(
        ", pg_catalog.to_char(rolvaliduntil, 'YYYY/MM/DD') || ' ' || "
        "pg_catalog.to_char(rolvaliduntil, 'HH24:MI:SS')"
        " AS rolvaliduntil");
  if (DBVer >= 90100) sql += QStringLiteral(", rolreplication");
  if (IsEDB)
    sql += QStringLiteral(
        " , pg_roles.rolcreatedblink , pg_roles.rolcreatepublicdblink ,"
        " pg_roles.roldroppublicdblink");
  sql += QStringLiteral(" FROM pg_catalog.pg_roles");
  // Users and roles come from the same view and differ only in the login right, so each entry
  // appears on exactly one of the two tabs.
  sql += Kind == ot::Role ? QStringLiteral(" WHERE rolcanlogin = False")
                          : QStringLiteral(" WHERE rolcanlogin = True");
  return sql + QStringLiteral(" ORDER BY rolname");
}

// Gives captions and widths in the order in which ListSQL() selects. For a user on 9.1 or later
// that is 8 columns plus replication, and 3 more on EnterpriseDB, 12 in all; a role has one fewer.
QList<QPair<QString, int>> TfrmUserList::ListColumns(int Kind, int DBVer, bool IsEDB) {
  if (Kind == ot::Schema)
    return {{QStringLiteral("スキーマ名"), 200}, {QStringLiteral("所有者"), 160}};
  QList<QPair<QString, int>> columns;
  if (Kind == ot::Role)
    columns = {{QStringLiteral("ロール名"), 160},
               {QStringLiteral("ロールID"), 80},
               {QStringLiteral("スーパーユーザ"), 120},
               {QStringLiteral("DB作成権限"), 100},
               {QStringLiteral("ロール作成"), 100},
               {QStringLiteral("権限継承"), 80},
               {QStringLiteral("システムカタログ更新"), 160}};
  else
    columns = {{QStringLiteral("ユーザー名"), 160},
               {QStringLiteral("ユーザーID"), 90},
               {QStringLiteral("スーパーユーザ"), 120},
               {QStringLiteral("DB作成権限"), 90},
               {QStringLiteral("ロール作成"), 100},
               {QStringLiteral("権限継承"), 80},
               {QStringLiteral("システムカタログ更新"), 160},
               {QStringLiteral("パスワードの有効期限"), 160}};
  // For whole version numbers this is the same limit as the 90100 in ListSQL(); the two have to
  // change together.
  if (DBVer > 90099) columns.append({QStringLiteral("ストリーミングレプリケーション"), 230});
  if (IsEDB)
    columns << QPair<QString, int>{QStringLiteral("DBリンク作成"), 100}
            << QPair<QString, int>{QStringLiteral("パブリックDBリンク作成"), 100}
            << QPair<QString, int>{QStringLiteral("パブリックDBリンク削除"), 100};
  return columns;
}

// Finds which listed user the login name means: first the exact spelling, then upper case, then
// the first match ignoring case. With "SCOTT" and "Scott" listed, "scott" gives "SCOTT"; with
// "Scott" alone it gives "Scott". An unlisted name comes back unquoted and marks no row.
QString TfrmUserList::LoginUserName(const QString& Login, QStringList Names) {
  const QString name = UnquoteName(Login);
  // binary_search needs sorted input in the same case-sensitive order. Names is a copy, so the
  // caller's list keeps its order.
  Names.sort(Qt::CaseSensitive);
  if (std::binary_search(Names.cbegin(), Names.cend(), name)) return name;
  const QString upper = name.toUpper();
  if (std::binary_search(Names.cbegin(), Names.cend(), upper)) return upper;
  for (const QString& listed : Names)
    if (listed.compare(name, Qt::CaseInsensitive) == 0) return listed;
  return name;
}

// ---- Reading ----

int TfrmUserList::ActiveKind() const {
  const int index = pagUsrList->currentIndex();
  // Without a current tab QTabWidget reports -1; the users' kind is used then, so the array is
  // never read out of range.
  return kTabKinds[index >= 0 && index < 3 ? index : 0];
}

void TfrmUserList::pagUsrListChange() {
  // The one list moves onto the tab shown.
  MoveListToCurrentTab(pagUsrList, lstObject);
  // The commands depend on the kind of the tab, so they are adjusted before the read, which may
  // fail.
  UpdateActions();
  Reload(pagUsrList);
}

void TfrmUserList::Reload(QObject* /*Sender*/) {
  ReadOwner([this](TfrmObject*) { FillList(); });
}

void TfrmUserList::FillList() {
  TfrmObject* owner = OwnerForm();
  const int kind = ActiveKind();
  // Rows and columns are both rebuilt, since each kind has its own set of columns.
  lstObject->ClearItems();
  lstObject->ClearColumns();
  qryObject->SQL.SetText(ListSQL(kind, owner->DBVer, owner->g_bPostgresPlus));
  for (const auto& [caption, width] : ListColumns(kind, owner->DBVer, owner->g_bPostgresPlus))
    lstObject->AddColumn(caption, width);

  // Ordinary users are listed as ot::User, because ot::User2 is kept for marking the user who is
  // logged in.
  FillListFromQuery(lstObject, qryObject, kind == ot::User2 ? ot::User : kind,
                    [this] { UpdateActions(); });
  if (kind == ot::User2) {
    // The mark has to wait until the list is full, because the login name may differ in case from
    // the listed one and is matched against all rows.
    QStringList names;
    for (int i = 0; i < lstObject->ItemCount(); ++i) names << lstObject->Item(i)->Caption();
    const QString login =
        LoginUserName(owner->dbsMain->Params.Values(QStringLiteral("User_Name")), names);
    for (int i = 0; i < lstObject->ItemCount(); ++i)
      if (lstObject->Item(i)->Caption() == login) lstObject->Item(i)->SetImageIndex(ot::User2);
  }
}

void TfrmUserList::UpdateActions() {
  const bool selected = lstObject->SelCount() > 0;
  // The icon of the New command follows the tab, since that decides whether a user, a role or a
  // schema is created.
  if (frmMain) frmMain->SetImageIndex(actNew, ActiveKind());
  actOpen->setEnabled(selected);
  actScript->setEnabled(selected);
  actDelete->setEnabled(selected);
  // Only schemas can be exported, so on the other tabs a selection is not enough.
  actExport->setEnabled(selected && ActiveKind() == ot::Schema);
  mnuExport->setEnabled(actExport->isEnabled());
}

// ---- Opening ----

void TfrmUserList::OpenEditor(int Kind, const QString& Name, TOpenMode OpenMode) {
  TfrmObject* owner = OwnerForm();
  if (!owner) return;
  // A creator that is not set is skipped by the test below, and nothing opens. Any kind other than
  // ot::User2 and ot::Role ends up at the schema editor.
  const auto& create = Kind == ot::User2  ? Neighbours.frmUser.Create
                       : Kind == ot::Role ? Neighbours.frmRole.Create
                                          : Neighbours.frmSchema.Create;
  if (create) create(owner, Name, OpenMode);
}

void TfrmUserList::actNewExecute() {
  OpenEditor(ActiveKind(), QString(), omDefine);
}

void TfrmUserList::actOpenExecute() {
  // The tab's kind is passed on, not the row's image index: ordinary users carry ot::User, which
  // OpenEditor() does not test for and would treat as a schema.
  const int kind = ActiveKind();
  SelectedRowsLoop(lstObject, false,
                   [&](TqoListItem& row) { OpenEditor(kind, row.Caption(), AppOption.OpenMode); });
}

// ---- Changing ----

void TfrmUserList::actDeleteExecute() {
  TfrmObject* owner = OwnerForm();
  if (!owner || lstObject->SelCount() == 0) return;
  const int kind = ActiveKind();
  bool ignoreErrors = AppOption.DelErr;
  // Stays false for users and roles, whose message box does not offer the option.
  bool cascade = false;
  TCheckList checks = {{QStringLiteral("削除時のエラーを無視する"), &ignoreErrors}};
  if (kind == ot::Schema) checks.append({QStringLiteral("CASCADE オプション"), &cascade});
  const int answer = ShowCheckMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, checks);
  // Stored before the answer is looked at, so the tick is remembered even when the user says No.
  AppOption.DelErr = ignoreErrors;
  if (answer != IDYES) return;
  // Builds one statement per selected row. A schema with the option ticked gives DROP SCHEMA, the
  // quoted name and CASCADE.
  DeleteSelectedRows(lstObject, owner, [kind, cascade](const TqoListItem& row) {
    const QString name = QuoteObjectName(row.Caption());
    if (kind == ot::User2) return QStringLiteral("DROP USER ") + name;
    if (kind == ot::Schema)
      return QStringLiteral("DROP SCHEMA ") + name +
             (cascade ? QStringLiteral(" CASCADE") : QString());
    return QStringLiteral("DROP ROLE ") + name;
  });
  ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_OK | MB_ICONINFORMATION);
  // The database window shows these objects as well, so its tree is rebuilt after the deletion.
  owner->ShowTree();
}

void TfrmUserList::lstObjectEdited(TqoListItem& Item, QString& S) {
  // Folded before the comparison: with UseLowerName off, typing "Sales" over "sales" gives "sales"
  // again and no statement is sent.
  if (!AppOption.UseLowerName) S = S.toLower();
  const QString old = Item.Caption();
  if (S == old) return;
  QString keyword;
  // The image index tells what the row is. Users can have either of two values, since the
  // logged-in one is marked with ot::User2; for an unknown value the old name is put back.
  switch (Item.ImageIndex()) {
    case ot::User:
    case ot::User2:
      keyword = QStringLiteral("ALTER USER ");
      break;
    case ot::Schema:
      keyword = QStringLiteral("ALTER SCHEMA ");
      break;
    case ot::Role:
      keyword = QStringLiteral("ALTER ROLE ");
      break;
    default:
      S = old;
      return;
  }
  TfrmObject* owner = OwnerForm();
  try {
    // Throws into the handler below, so a missing owner window is treated like a statement the
    // server refused.
    if (!owner) Abort();
    // The old name is quoted as the catalog gave it, whereas the new one goes through the function
    // for typed names.
    qrySub->SQL.SetText(keyword + QuoteObjectName(old) + QStringLiteral(" RENAME TO ") +
                        QuoteTypedName(S));
    qrySub->ExecSQL();
  } catch (...) {
    RefuseRename(this, S, old);
  }
}

// ---- Output ----

void TfrmUserList::actScriptExecute() {
  TfrmObject* owner = OwnerForm();
  QString scriptPath;
  // No path means that no output is wanted, so nothing has been read from the server up to here.
  if (!AskScriptPath(owner, lstObject, scriptPath)) return;
  const bool schemas = ActiveKind() == ot::Schema;
  // The selected users or roles are read at once.
  const std::shared_ptr<TScriptBatch> batch = SelectedScripts(owner, lstObject);
  // The callback holds the batch by shared pointer and by value, so the scripts read in advance
  // live as long as the callback does.
  OutputSelectedScripts(lstObject, scriptPath, [owner, schemas, batch](const TqoListItem& row) {
    TListScript script;
    const int kind = row.ImageIndex();
    script.Name = row.Caption();
    script.TypeName = ObjectTypeToName(kind);
    script.Script = ObjectScript(owner, kind, row.Caption(), batch);
    // Everything granted to the user or role; schemas carry no privileges of their own here.
    if (!schemas)
      script.Grant = [owner, name = row.Caption()](QIODevice& stream) {
        owner->OutputGrant(name, QStringLiteral("%"), stream, 2, QString(), QString());
      };
    return script;
  });
}

void TfrmUserList::actExportExecute() {
  TfrmObject* owner = OwnerForm();
  if (!owner || !Neighbours.frmExp.ShowWindow || ActiveKind() != ot::Schema) return;
  QString schemas;
  // Joins the names into one text with CR LF after each: "a" and "b" give "a\r\nb\r\n". An empty
  // selection leaves the text empty and opens no window.
  for (const TqoListItem* row : lstObject->SelectedItems())
    schemas += row->Caption() + QStringLiteral("\r\n");
  if (schemas.isEmpty()) return;
  Neighbours.frmExp.ShowWindow(owner, 1, schemas, QString());
}

// ---- Window ----

void TfrmUserList::FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  // The keys common to all list windows come first; whatever ListKeyDown() handles never reaches
  // the tests below.
  if (ListKeyDown(lstObject, Key, Shift)) return;
  // While a caption is being edited F2 is left alone, so it cannot start a second edit on top of
  // the first.
  if (focusWidget() == lstObject && Shift == Qt::NoModifier && !lstObject->IsEditing()) {
    if (Key == Qt::Key_F2) {
      // The focused row when it is selected, else the first selected one.
      TqoListItem* item = lstObject->ItemFocused();
      if (!item || !item->Selected()) item = lstObject->Selected();
      // Key is a reference, so the caller also sees 0 and finds no key left to act on.
      Key = 0;
      if (item) lstObject->EditCaption(item);
      return;
    }
  }
  TqoForm::FormKeyDown(Key, Shift);
}
