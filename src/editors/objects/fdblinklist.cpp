/*
 * One list widget serves both tabs of the window: a tab change moves it onto the tab shown and
 * reads the links again, so which tab is current decides both the query and the kind handed to the
 * editor. A fill writes name, owner and public flag into fixed row positions, and opening,
 * dropping and scripting take a link's identity back from those positions. The commands ask for
 * the connection's form anew each time they run. Changing the column order therefore means
 * changing the handlers too.
 */
#include "editors/objects/fdblinklist.h"

#include "controls/qocomctrls.h"
#include "editors/objects/fdblink.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "services/qoreg.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/connselector.h"
#include "workspace/fobject.h"
#include "workspace/listwindow.h"
#include "workspace/neighbours.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by Create and the constructor: an open window is found by its caption, so both must use
// the same text.
const QString kTitle = QStringLiteral("データベースリンク情報");

}  // namespace

// ---- Creation ----

TqoForm* TfrmDBLinkList::Create(TfrmObject* AOwner) {
  return OpenSelectorWindow<TfrmDBLinkList>(AOwner, kTitle, ot::DBLink);
}

TfrmDBLinkList::TfrmDBLinkList(QWidget* AOwner)
    : TqoListForm(AOwner, kTitle, QStringLiteral("DBLINKLIST"), QStringLiteral("frmDBLinkList"),
                  42200) {
  CreateComponents();
  resize(900, 400);
  InitForm();
}

void TfrmDBLinkList::CreateComponents() {
  CreateListCommands(ot::DBLink,
                     ObjectListHints(QStringLiteral("新しいデータベースリンクを作成します。"),
                                     QStringLiteral("選択中のデータベースリンクを開きます。")));

  CreateObjectMenu(QStringLiteral("データベースリンク情報(&L)"), mnuTool, mnuObject);
  for (QAction* action : {actNew, actOpen, actScript, actDelete}) mnuObject->addAction(action);

  CreateCommandBar({actNew, actOpen, actDelete, actRefresh, actExit},
                   QStringLiteral("　データベース"));

  pagDBLinkList = new QTabWidget(this);
  pagDBLinkList->setObjectName(QStringLiteral("pagDBLinkList"));
  tabOci = AddListTab(pagDBLinkList, "tabOci", QStringLiteral("OCI DBリンク"), ot::DBLink);
  tabLibpq = AddListTab(pagDBLinkList, "tabLibpq", QStringLiteral("libpq DBリンク"), ot::DBLink);

  lstObject = CreateObjectList(tabOci);
  lstObject->SetReadOnly(true);
  ConnectObjectList(
      lstObject, mnuObject, [this] { actOpenExecute(); }, [this] { UpdateActions(); });
  // Connected after the tabs and the list exist: QTabWidget emits currentChanged for the first
  // page it gets, when lstObject would still be null.
  connect(pagDBLinkList, &QTabWidget::currentChanged, this,
          Guarded([this](int) { pagDBLinkListChange(); }));

  CreateObjectQuery();

  LayOutWindow(mnuTool)->addWidget(pagDBLinkList, 1);
  UpdateActions();
}

// ---- Statements ----

QString TfrmDBLinkList::ListSQL(int LinkType) {
  // The first three columns are read back by position: name as the caption, owner as SubItem(0),
  // PUBLIC as SubItem(1). The LEFT JOIN keeps a link in the list even when its owner has no row in
  // pg_roles.
  return QStringLiteral(
             "SELECT Lnk.lnkname               AS DBLINK_NAME, Rol.rolname               AS "
             "DBLINK_NAME, Lnk.lnkispublic           AS PUBLIC, Lnk.lnkuser               AS "
             "CONNECT_USER, Lnk.lnkconnstr            AS CONNECT, CAST(Lnk.oid AS int8)     AS "
             "DBLINK_OID, CAST(Lnk.lnktype AS int8) AS DBLINK_TYPE FROM edb_dblink           AS "
             "Lnk LEFT JOIN pg_catalog.pg_roles        AS Rol  ON  Rol.oid              =  "
             "Lnk.lnkowner "
             "WHERE Lnk.lnktype         =  ") +
         QString::number(LinkType) + QStringLiteral(" ORDER BY 1");
}

// The public flag selects a different statement, not just a different name; a private link is
// named without its owner.
QString TfrmDBLinkList::DropStatement(const QString& Name, bool Public) {
  return (Public ? QStringLiteral("DROP PUBLIC DATABASE LINK ")
                 : QStringLiteral("DROP DATABASE LINK ")) +
         QuoteObjectName(Name);
}

// ---- Reading ----

bool TfrmDBLinkList::OciActive() const {
  return pagDBLinkList->currentWidget() == tabOci;
}

void TfrmDBLinkList::pagDBLinkListChange() {
  // The one list moves onto the tab shown.
  MoveListToCurrentTab(pagDBLinkList, lstObject);
  // FillList asks which tab is current, so this read returns the links of the tab just shown.
  Reload(pagDBLinkList);
}

void TfrmDBLinkList::Reload(QObject* /*Sender*/) {
  ReadOwner([this](TfrmObject*) { FillList(); });
}

void TfrmDBLinkList::FillList() {
  lstObject->ClearItems();
  // The columns are added again below on each fill; without this a second fill would leave ten
  // instead of five.
  lstObject->ClearColumns();
  qryObject->SQL.SetText(ListSQL(OciActive() ? 0 : 1));
  lstObject->AddColumn(QStringLiteral("データベースリンク名"), 160);
  lstObject->AddColumn(QStringLiteral("所有者"), 90);
  lstObject->AddColumn(QStringLiteral("PUBLIC"), 60);
  lstObject->AddColumn(QStringLiteral("接続ユーザ"), 90);
  // The last column takes the rest of the list's width.
  lstObject->AddColumn(QStringLiteral("接続先データベース"), 200);

  FillListFromQuery(lstObject, qryObject, ot::DBLink, [this] { UpdateActions(); });
}

// Runs after a fill as well as on selection changes, since refilling the list can leave nothing
// selected.
void TfrmDBLinkList::UpdateActions() {
  const bool selected = lstObject->SelCount() > 0;
  actOpen->setEnabled(selected);
  actScript->setEnabled(selected);
  actDelete->setEnabled(selected);
}

// ---- Opening ----

void TfrmDBLinkList::actNewExecute() {
  TfrmObject* owner = OwnerForm();
  if (!owner) return;
  // A new link starts as a private one of the login user, with the kind of the tab shown.
  TfrmDBLink::Create(owner, owner->dbsMain->Params.Values(QStringLiteral("User_Name")), QString(),
                     OciActive() ? ptOci : ptLibpq, false, omDefine);
}

void TfrmDBLinkList::actOpenExecute() {
  TfrmObject* owner = OwnerForm();
  if (!owner) return;
  const TDbLinkKind kind = OciActive() ? ptOci : ptLibpq;
  SelectedRowsLoop(lstObject, false, [&](TqoListItem& row) {
    // The flag is compared as text: "True" opens the public link, and any other value is taken as
    // private.
    TfrmDBLink::Create(owner, row.SubItem(0), row.Caption(), kind,
                       row.SubItem(1) == QLatin1String("True"), AppOption.OpenMode);
  });
}

// ---- Changing ----

void TfrmDBLinkList::actDeleteExecute() {
  TfrmObject* owner = OwnerForm();
  if (!owner || lstObject->SelCount() == 0) return;
  // The check box works on a copy, which is stored back before the answer is tested: the choice is
  // kept even when the user answers No.
  bool ignoreErrors = AppOption.DelErr;
  const int answer = ShowCheckMessageBox(
      QStringLiteral("オブジェクトを削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
      {{QStringLiteral("削除時のエラーを無視する"), &ignoreErrors}});
  AppOption.DelErr = ignoreErrors;
  if (answer != IDYES) return;
  DeleteSelectedRows(lstObject, owner, [](const TqoListItem& row) {
    return DropStatement(row.Caption(), row.SubItem(1) == QLatin1String("True"));
  });
  ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_OK | MB_ICONINFORMATION);
  owner->ShowTree();
}

// ---- Output ----

void TfrmDBLinkList::actScriptExecute() {
  TfrmObject* owner = OwnerForm();
  QString scriptPath;
  if (!AskScriptPath(owner, lstObject, scriptPath)) return;
  const TDbLinkKind kind = OciActive() ? ptOci : ptLibpq;
  // Links carry no privileges of their own: nothing is written for them under the Grant option.
  OutputSelectedScripts(lstObject, scriptPath, [owner, kind](const TqoListItem& row) {
    TListScript script;
    script.Name = row.Caption();
    script.TypeName = ObjectTypeToName(ot::DBLink);
    // The values are copied out of the row because the script runs after this callback has
    // returned, when the row reference may no longer hold.
    script.Script = [owner, kind, name = row.Caption(), linkOwner = row.SubItem(0),
                     isPublic = row.SubItem(1) == QLatin1String("True")](QIODevice& stream) {
      try {
        // GetScript ends with a silent abort even when it succeeds, so the catch below is also the
        // normal way out; without it the first link would end the whole output.
        TfrmDBLink::GetScript(owner, linkOwner, name, kind, isPublic, stream);
      } catch (...) {
        // A link whose script cannot be made leaves its file as far as written.
      }
    };
    return script;
  });
}

// ---- Window ----

void TfrmDBLinkList::FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  // The list gets the key first; the form's own handling sees just what the list did not take.
  if (ListKeyDown(lstObject, Key, Shift)) return;
  TqoForm::FormKeyDown(Key, Shift);
}
