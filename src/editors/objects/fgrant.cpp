/*
 * Shows which privileges the objects selected in the object window carry, and grants or revokes
 * them for one grantee. Plain functions at the top hold the rules per object kind: which
 * privileges apply, what a missing access list implies, how to query the list and how to name the
 * object in SQL. On activation the window copies the selection into parallel lists; ShowGrantList
 * then reads the access lists into rows, and lstUserClick reads them again to set the check boxes
 * for the chosen grantee. Compile and popRevokeClick send the statements and then reload from the
 * server. GrantLineCount privileges are addressed by their position in kLines throughout.
 */
#include "editors/objects/fgrant.h"

#include "controls/commandtoolbar.h"
#include "controls/qochklst.h"
#include "controls/qocomctrls.h"
#include "editors/objects/frole.h"
#include "editors/objects/frole_sql.h"
#include "editors/objects/fuser.h"
#include "editors/objects/qoobjeditor.h"
#include "platform/db/fderrors.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "services/qohhelp.h"
#include "services/qosub_args.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/fmain.h"
#include "workspace/waitcursor.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace {

// Text is both what the check list shows and, up to its parenthesis, the SQL key word; Letter is
// the privilege's letter in an access list item.
struct TLineDef {
  const char* Text;
  char16_t Letter;
};
// The position of an entry is the line number that the functions below use as a bare 1, 4, 7 or 8,
// so reordering breaks them. MAINTAIN has to stay last, because GrantLinesFor hides it from older
// servers by shortening the count. Letters differ by case alone in places: x is REFERENCES and X
// is EXECUTE, d is DELETE and D is TRUNCATE.
constexpr TLineDef kLines[GrantLineCount] = {
    {"DELETE(データ削除権)", u'd'},   {"EXECUTE(プログラム実行権)", u'X'},
    {"INSERT(データ追加権)", u'a'},   {"REFERENCES(制約作成権)", u'x'},
    {"SELECT(データ問合せ権)", u'r'}, {"TRIGGER(トリガ作成権)", u't'},
    {"TRUNCATE(データ消去権)", u'D'}, {"UPDATE(データ更新権)", u'w'},
    {"USAGE(関数作成権)", u'U'},      {"MAINTAIN(メンテナンス権)", u'm'},
};

// Kinds that take the table privileges here. A synonym counts, unlike in Relation, so its boxes
// can be enabled although its own access list is read as empty.
bool TableLike(int kind) {
  return kind == ot::Table || kind == ot::View || kind == ot::Synonym || kind == ot::MView;
}

// The range test relies on the numeric order of the ot constants: a kind placed between Procedure
// and PackageBody would be offered EXECUTE as well. Packages are in the range, yet they are not a
// Routine, since they are found by name and take no arguments.
bool Executable(int kind) {
  return (kind >= ot::Procedure && kind <= ot::PackageBody) || kind == ot::Aggregate;
}

// Kinds identified by oid and argument types. LoadObjectList and OpenAcl both branch on this, so
// the form in which FItemsParam is written and read stays the same.
bool Routine(int kind) {
  return kind == ot::Procedure || kind == ot::Function || kind == ot::Aggregate;
}

// Kinds with an access list in pg_class that hold table privileges; sequences live there too but
// have their own rules.
bool Relation(int kind) {
  return kind == ot::Table || kind == ot::View || kind == ot::MView;
}

// What the owner of an object without an access list holds, and whether PUBLIC holds it too.
QList<int> OwnerDefaultLines(int kind, int lineCount) {
  // A relation's owner holds the table privileges, that is, the lines but EXECUTE (1) and USAGE
  // (8). MAINTAIN is added when the server's line count reaches it.
  if (Relation(kind)) {
    QList<int> lines{0, 2, 3, 4, 5, 6, 7};
    if (lineCount > GrantLineMaintain) lines << GrantLineMaintain;
    return lines;
  }
  if (Executable(kind)) return {1};
  // SELECT, UPDATE and USAGE, the three privileges a sequence knows.
  if (kind == ot::Sequence) return {4, 7, 8};
  if (kind == ot::Type || kind == ot::Domain) return {8};
  return {};
}
// PostgreSQL lets everybody run a new function and use a new type until an access list says
// otherwise. Relations and sequences give PUBLIC nothing, hence the empty list.
QList<int> PublicDefaultLines(int kind) {
  if (Executable(kind)) return {1};
  if (kind == ot::Type || kind == ot::Domain) return {8};
  return {};
}

// Compared exactly with captions of the user list and with grantees from access items, so the
// lower-case spelling matters.
const QString kPublic = QStringLiteral("public");

// A name as the list shows it back to the name itself: the text inside its double quotes, with
// doubled quotes undone; a name without quotes as it is.
QString Unquote(const QString& name) {
  // For example, "a""b" in quotes loses its outer pair and becomes a"b. The catalog holds names in
  // this bare form, so a parameter bound with its quotes would find no row.
  if (!name.startsWith(u'"')) return name;
  QString inner = name.mid(1);
  if (inner.endsWith(u'"')) inner.chop(1);
  return inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

// The first three result columns that both readers expect: owner, access list as text, and the
// number of items. The third tells a missing list (NULL, built-in defaults hold) from an empty one
// (0, nobody holds anything). The coalesce is needed because array_length gives NULL for an empty
// array too.
QString AclColumns(const QString& owner, const QString& acl) {
  return QStringLiteral("SELECT ") + owner + QStringLiteral(", ") + AclText(acl) +
         QStringLiteral(
             ", CASE WHEN %1 IS NULL THEN NULL ELSE coalesce(pg_catalog.array_length(%1, 1), 0) "
             "END")
             .arg(acl);
}

}  // namespace

// ---- Plain rules ----

int GrantLinesFor(int DBVer) {
  // MAINTAIN exists from PostgreSQL 17 on; for an older server the last line of the table is left
  // out. A version of 0, used when there is no owner, also gives the shorter list.
  return DBVer >= 170000 ? GrantLineCount : GrantLineCount - 1;
}

// Line indexes the table without a range check, so callers stay below GrantLineCount.
QString GrantLineText(int Line) {
  return QString::fromUtf8(kLines[Line].Text);
}

// Cuts the shown text at its parenthesis: "DELETE(データ削除権)" gives DELETE. The result goes straight
// into GRANT and REVOKE, so a change to the front part of a text changes the SQL.
QString GrantLineKeyword(int Line) {
  const QString text = GrantLineText(Line);
  return text.left(text.indexOf(u'(')).trimmed();
}

// Looked up in the privilege string with case respected, which keeps x and X apart.
QChar GrantLineLetter(int Line) {
  return QChar(kLines[Line].Letter);
}

// True leaves the object out of the rows, the check states and the statements. Types and domains
// have privileges from PostgreSQL 9.2 on. TypeKind counts for ot::Type alone; for the other kinds
// the caller may pass whatever it has.
bool GrantObjectSkipped(int Kind, int DBVer, const QString& TypeKind) {
  if (Kind == ot::Type) return DBVer < 90200 || TypeKind == QLatin1String("p");
  if (Kind == ot::Domain) return DBVer < 90200;
  return !(TableLike(Kind) || Executable(Kind) || Kind == ot::Sequence);
}

// ShowGrantList enables boxes by this rule and Compile applies it again for each object. With a
// table and a function selected, both DELETE and EXECUTE are enabled, but DELETE is sent for the
// table alone and EXECUTE for the function alone.
bool GrantLineApplies(int Line, int Kind) {
  switch (Line) {
    case 1:
      return Executable(Kind);
    case 4:
    case 7:
      return TableLike(Kind) || Kind == ot::Sequence;
    case 8:
      return Kind == ot::Sequence || Kind == ot::Synonym || Kind == ot::Type || Kind == ot::Domain;
    case GrantLineMaintain:
      return Relation(Kind);
    default:
      return TableLike(Kind);
  }
}

// Object must come quoted and with its schema; Arguments is used for routines alone. Views and
// materialized views go under TABLE and aggregates under FUNCTION, because GRANT has no key words
// of their own for them. A synonym falls to the default and is named without a key word.
QString GrantTarget(int Kind, const QString& Object, const QString& Arguments) {
  switch (Kind) {
    case ot::Table:
    case ot::View:
    case ot::MView:
      return QStringLiteral("TABLE ") + Object;
    case ot::Procedure:
      return QStringLiteral("PROCEDURE ") + Object + u'(' + Arguments + u')';
    case ot::Function:
    case ot::Aggregate:
      return QStringLiteral("FUNCTION ") + Object + u'(' + Arguments + u')';
    case ot::Package:
    case ot::PackageBody:
      return QStringLiteral("PACKAGE ") + Object;
    case ot::Type:
      return QStringLiteral("TYPE ") + Object;
    case ot::Domain:
      return QStringLiteral("DOMAIN ") + Object;
    case ot::Sequence:
      return QStringLiteral("SEQUENCE ") + Object;
    default:
      return Object;
  }
}

// The queries return owner, access list and item count in this order, whatever the kind; a type
// adds one column behind them. FirstParam and SecondParam name the parameters that OpenAcl binds
// to schema and name. A kind without a case gives an empty query.
TGrantAclQuery GrantAclQuery(int Kind, int DBVer) {
  const QString relation = QStringLiteral(
      " FROM pg_catalog.pg_class cl LEFT JOIN pg_catalog.pg_namespace na ON cl.relnamespace = "
      "na.oid"
      " LEFT JOIN pg_catalog.pg_roles ro ON cl.relowner = ro.oid");
  switch (Kind) {
    case ot::Table:
    case ot::View:
    case ot::MView:
      return {AclColumns("ro.rolname", "cl.relacl") + relation +
                  QStringLiteral(" WHERE cl.relkind IN ('r', 'v', 'm', 'f', 'p')"
                                 " AND na.nspname = :SCHEMA AND cl.relname = :TABLE"),
              QStringLiteral("SCHEMA"), QStringLiteral("TABLE")};
    // Found by oid, because overloaded routines share schema and name. SecondParam stays empty
    // since one value is enough.
    case ot::Procedure:
    case ot::Function:
    case ot::Aggregate:
      return {AclColumns("ro.rolname", "pr.proacl") +
                  QStringLiteral(" FROM pg_catalog.pg_proc pr LEFT JOIN pg_catalog.pg_namespace na "
                                 "ON pr.pronamespace ="
                                 " na.oid LEFT JOIN pg_catalog.pg_roles ro ON pr.proowner = ro.oid"
                                 " WHERE pr.oid = :FUNCTION"),
              QStringLiteral("FUNCTION"), QString()};
    case ot::Package:
    case ot::PackageBody:
      return {AclColumns("rol.rolname", "pkg.pkgacl") + QStringLiteral(" FROM ") +
                  GetPackageCatalogSQL(DBVer) +
                  QStringLiteral(
                      " pkg LEFT JOIN pg_catalog.pg_namespace nsp ON pkg.pkgnamespace = nsp.oid"
                      " LEFT JOIN pg_catalog.pg_roles rol ON pkg.pkgowner = rol.oid"
                      " WHERE nsp.nspname = :SCHEMA_NAME AND pkg.pkgname = :OBJECT_NAME"),
              QStringLiteral("SCHEMA_NAME"), QStringLiteral("OBJECT_NAME")};
    // Limits the result to composite, enum and range types and to base types outside the listed
    // categories. The join to pg_class tells a stand-alone composite type (relkind c) from the row
    // type of a table; it is a left join because the other types have no such entry.
    case ot::Type:
      return {AclColumns("ro.rolname", "ty.typacl") +
                  QStringLiteral(", ty.typtype FROM pg_catalog.pg_type ty LEFT JOIN "
                                 "pg_catalog.pg_namespace na ON ty.typnamespace ="
                                 " na.oid LEFT JOIN pg_catalog.pg_class cl ON ty.typrelid = cl.oid"
                                 " LEFT JOIN pg_catalog.pg_roles ro ON ty.typowner = ro.oid"
                                 " WHERE (cl.relkind = 'c' OR ty.typtype = 'e' OR ty.typtype = 'r'"
                                 " OR ( ty.typtype = 'b' AND ty.typcategory NOT IN"
                                 "('A','B','C','D','E','G','I','N','P','R','S','T','V','X')) )"
                                 " AND na.nspname = :SCHEMA AND ty.typname = :TYPE"),
              QStringLiteral("SCHEMA"), QStringLiteral("TYPE")};
    case ot::Domain:
      return {AclColumns("ro.rolname", "ty.typacl") +
                  QStringLiteral(
                      " FROM pg_catalog.pg_type ty LEFT JOIN pg_catalog.pg_namespace na ON "
                      "ty.typnamespace = na.oid"
                      " LEFT JOIN pg_catalog.pg_roles ro ON ty.typowner = ro.oid"
                      " WHERE ty.typtype = 'd' AND na.nspname = :SCHEMA AND ty.typname = :DOMAIN"),
              QStringLiteral("SCHEMA"), QStringLiteral("DOMAIN")};
    case ot::Sequence:
      return {AclColumns("ro.rolname", "cl.relacl") + relation +
                  QStringLiteral(" WHERE cl.relkind = 'S' AND na.nspname = :SCHEMA"
                                 " AND cl.relname = :SEQUENCE"),
              QStringLiteral("SCHEMA"), QStringLiteral("SEQUENCE")};
    // The constant 1 is not null, so no default rights are assumed, and the empty text splits into
    // no items: a synonym adds no rows.
    case ot::Synonym:
      // A synonym has no privileges of its own here.
      return {QStringLiteral("SELECT syn.synname , '', 1 FROM pg_synonym syn"
                             " LEFT JOIN pg_catalog.pg_namespace na ON syn.synnamespace = na.oid"
                             " LEFT JOIN pg_catalog.pg_roles ro ON syn.synowner = ro.oid"
                             " WHERE na.nspname = :SCHEMA AND syn.synname = :SYNONYM"),
              QStringLiteral("SCHEMA"), QStringLiteral("SYNONYM")};
    default:
      return {};
  }
}

// ---- The window ----

TfrmGrant::TfrmGrant(TfrmObject* AOwner)
    : TqoForm(AOwner), FLineCount(GrantLinesFor(AOwner ? AOwner->DBVer : 0)) {
  setObjectName(QStringLiteral("frmGrant"));
  SetHelpContext(this, 20800);
  QFont face(QStringLiteral("ＭＳ ゴシック"));
  face.setPixelSize(13);
  setFont(face);
  resize(640, 520);
  // Has to follow the initialization of FLineCount, which decides how many lines the check list
  // gets.
  CreateComponents();
}

void TfrmGrant::CreateComponents() {
  actExec = new QAction(QStringLiteral("実行(&E)"), this);
  actExec->setObjectName(QStringLiteral("actExec"));
  actExec->setToolTip(QStringLiteral("権限の付与を行います。"));
  actExec->setStatusTip(actExec->toolTip());
  actExit = new QAction(QStringLiteral("終了(&X)"), this);
  actExit->setObjectName(QStringLiteral("actExit"));
  actExit->setToolTip(QStringLiteral("画面を閉じます。"));
  actExit->setStatusTip(actExit->toolTip());
  // Without a main window the actions simply keep no image.
  if (frmMain) {
    frmMain->SetImageIndex(actExec, 28);
    frmMain->SetImageIndex(actExit, 42);
  }
  // Stays off until a grantee is selected; lstUserChange turns it on and off.
  actExec->setEnabled(false);
  connect(actExec, &QAction::triggered, this, Guarded([this](bool) { Compile(actExec); }));
  connect(actExit, &QAction::triggered, this, Guarded([this](bool) { Close(); }));

  mnuMain = new QMenuBar(this);
  mnuMain->setObjectName(QStringLiteral("mnuMain"));
  mnuMain->setNativeMenuBar(false);
  mnuGrant = mnuMain->addMenu(QStringLiteral("権限付与(&O)"));
  mnuGrant->setObjectName(QStringLiteral("mnuGrant"));
  mnuGrant->addAction(actExec);

  tolCmd = NewCommandToolBar(this, "tolCmd");
  tolCmd->addAction(actExec);
  tolCmd->addAction(actExit);

  const auto header = [](QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Raised);
    label->setContentsMargins(2, 2, 2, 2);
    return label;
  };

  // Made without a parent: the splitter below takes ownership of it, as it does of the lower half.
  pnlGrant = new QWidget;
  pnlGrant->setObjectName(QStringLiteral("pnlGrant"));
  pnlTop = header(pnlGrant, "pnlTop", QStringLiteral(" ユーザー一覧"));
  lblTopRight = header(pnlGrant, "lblTopRight", QStringLiteral(" 権限一覧"));
  lstUser = new TqoListView(pnlGrant);
  lstUser->setObjectName(QStringLiteral("lstUser"));
  lstUser->AddColumn(QStringLiteral("名前"), 200);
  lstUser->AddColumn(QStringLiteral("タイプ"), 70);
  lstUser->SetReadOnly(true);
  if (frmMain) lstUser->SetSmallImages(frmMain->imgMain);
  // The callback marks the window as modified; lstUserClick clears the mark once it has put in the
  // states it read.
  chkGrant = CreatePrivilegeList(pnlGrant, "chkGrant", [this] { SetModified(true); });
  chkGrant->Style = lbStandard;
  chkGrant->OnDrawItem = nullptr;
  // Row number and privilege line are the same number from here on, so nothing else may be
  // inserted into this list.
  for (int line = 0; line < FLineCount; ++line) chkGrant->addItem(GrantLineText(line));
  chkGrant->setFixedWidth(250);
  auto* grid = new QGridLayout(pnlGrant);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(1);
  grid->addWidget(pnlTop, 0, 0);
  grid->addWidget(lblTopRight, 0, 1);
  grid->addWidget(lstUser, 1, 0);
  grid->addWidget(chkGrant, 1, 1);
  grid->setColumnStretch(0, 1);

  auto* bottom = new QWidget;
  pnlBottom = header(bottom, "pnlBottom", QStringLiteral(" 付与済みの権限"));
  lstGrant = new TqoListView(bottom);
  lstGrant->setObjectName(QStringLiteral("lstGrant"));
  lstGrant->AddColumn(QStringLiteral("権限付与先"), 140);
  lstGrant->AddColumn(QStringLiteral("権限名"), 100);
  lstGrant->AddColumn(QStringLiteral("GRANT"), 50);
  lstGrant->AddColumn(QStringLiteral("オブジェクト名"), 200);
  lstGrant->AddColumn(QStringLiteral("引数"), 140);
  lstGrant->SetReadOnly(true);
  // popRevokeClick works through all rows selected.
  lstGrant->SetMultiSelect(true);
  lstGrant->setContextMenuPolicy(Qt::CustomContextMenu);
  popObj = new QMenu(this);
  popObj->setObjectName(QStringLiteral("popObj"));
  popRevoke = popObj->addAction(QStringLiteral("権限の取消(&R)"));
  popRevoke->setObjectName(QStringLiteral("popRevoke"));
  connect(popRevoke, &QAction::triggered, this, Guarded([this](bool) { popRevokeClick(); }));
  connect(lstGrant, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { popObj->popup(lstGrant->viewport()->mapToGlobal(pos)); });
  auto* bottomColumn = new QVBoxLayout(bottom);
  bottomColumn->setContentsMargins(0, 0, 0, 0);
  bottomColumn->setSpacing(1);
  bottomColumn->addWidget(pnlBottom);
  bottomColumn->addWidget(lstGrant, 1);

  auto* split = new QSplitter(Qt::Vertical, this);
  split->setObjectName(QStringLiteral("splGrant"));
  split->addWidget(pnlGrant);
  split->addWidget(bottom);
  split->setChildrenCollapsible(false);
  split->setSizes({260, 240});

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->setMenuBar(mnuMain);
  column->addWidget(tolCmd);
  column->addWidget(split, 1);

  // Shared by ShowGrantList and lstUserClick. OpenAcl closes it before setting the next text, so
  // one reader has to finish before the other begins.
  qryGAll = new TFDQuery(this);
  qryGAll->setObjectName(QStringLiteral("qryGAll"));

  // The check states follow the grantee however it is chosen, by mouse or by keyboard: the
  // statements are built from them for the grantee selected.
  connect(lstUser->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          Guarded([this](const QItemSelection&, const QItemSelection&) {
            lstUserChange();
            lstUserClick();
          }));
  connect(lstUser, &QAbstractItemView::doubleClicked, this,
          Guarded([this](const QModelIndex&) { lstUserDblClick(); }));
}

// Opens the window for the connection of AOwner. The unique_ptr deletes the half-built form if a
// step throws, and release hands it over at the very end. The user list is filled before Show,
// because the activation that follows already looks at the selected grantee.
TfrmGrant* TfrmGrant::Create(TfrmObject* AOwner) {
  const auto param = [AOwner](const char* name) {
    return AOwner->dbsMain->Params.Values(QLatin1String(name));
  };
  const TRecParam rec =
      MakeRecParam(param("Server"), param("Database"), param("MetaDefSchema"), param("Port"),
                   param("User_Name"), param("Password"), QString(), QString(), QString());
  const QString caption = QStringLiteral("権限付与 - ") + FormatWindowCaption(rec, 0, false);
  AbortIfWindowOpen<TfrmGrant>(caption);
  std::unique_ptr<TfrmGrant> form(new TfrmGrant(AOwner));
  form->InitForm();
  form->CreateTaskButton();
  form->SetWindowImage(91);
  form->setWindowTitle(caption);
  form->SetTaskCaption(ConnectionTaskCaption(QStringLiteral("権限付与"), AOwner));
  form->LoadUserList();
  form->Show();
  // The first activation takes the selection; a window shown without becoming active does it
  // here.
  if (form->FActivations == 0) form->FormActivate();
  return form.release();
}

// The base class goes first. Create calls FormActivate directly when showing the window brought no
// activation.
void TfrmGrant::Activate() {
  TqoForm::Activate();
  RunGuarded([this] { FormActivate(); });
}

// Takes over the object window's current selection at each activation, so check marks set but not
// executed give way to the states read from the server. The counter goes up before the owner is
// tested: Create looks at it to see whether an activation has come.
void TfrmGrant::FormActivate() {
  ++FActivations;
  if (!OwnerForm()) return;
  LoadObjectList();
  ShowGrantList();
}

void TfrmGrant::LoadWindowSettings() {
  if (!AppRegistry || !AppRegistry->OpenKey(WindowSettingsKey(QStringLiteral("GRANT")), true))
    return;
  // The present size serves as default, so a value not stored yet leaves that dimension as it is.
  const int w = AppRegistry->GetInteger(QStringLiteral("Width"), width());
  const int h = AppRegistry->GetInteger(QStringLiteral("Height"), height());
  AppRegistry->CloseKey();
  resize(w, h);
}

void TfrmGrant::SaveWindowSettings() {
  if (!AppRegistry) return;
  // The size of a maximized or minimized window is not worth keeping: the next one would open with
  // it as its normal size. Tested before the key is opened, so this return leaves no key open.
  if (QMdiSubWindow* sub = MdiWindow(); sub && (sub->isMaximized() || sub->isMinimized())) return;
  if (!AppRegistry->OpenKey(WindowSettingsKey(QStringLiteral("GRANT")), true)) return;
  AppRegistry->WriteInteger(QStringLiteral("Width"), width());
  AppRegistry->WriteInteger(QStringLiteral("Height"), height());
  AppRegistry->CloseKey();
}

// ---- Lists ----

void TfrmGrant::LoadUserList() {
  lstUser->ClearItems();
  TfrmObject* owner = OwnerForm();
  if (!owner) return;
  const QString me = owner->dbsMain->Params.Values(QStringLiteral("User_Name"));
  QStringList names;
  owner->GetUser(names, true);
  for (const QString& name : names) {
    TqoListItem* item = lstUser->AddItem(name);
    item->AddSubItem(QStringLiteral("USER"));
    item->SetImageIndex(name == me ? ot::User2 : ot::User);
  }
  owner->GetRole(names);
  for (const QString& name : names) {
    TqoListItem* item = lstUser->AddItem(name);
    item->AddSubItem(QStringLiteral("ROLE"));
    // The image also serves as the kind: lstUserDblClick reads it to choose between the role and
    // the user window.
    item->SetImageIndex(ot::Role);
  }
}

void TfrmGrant::LoadObjectList() {
  TfrmObject* owner = OwnerForm();
  if (!owner) return;
  // Four parallel lists with one index per selected object. Each branch below must append to all
  // of them, an empty string where it has nothing, or later entries would belong to the wrong
  // object.
  FItems.clear();
  FItemKinds.clear();
  FItemsParam.clear();
  G_FunArgDel.clear();
  // The argument types stand in the list's column "引数", wherever the list's layout puts it.
  TqoListView* list = owner->lstObject;
  // Sub items do not count the first column, hence c - 1: the caption in column 3 means sub item
  // 2. It stays -1 when the list has no such column, and the argument types are then empty.
  int argumentItem = -1;
  for (int c = 1; c < list->ColumnCount(); ++c)
    if (list->ColumnCaption(c) == QStringLiteral("引数")) argumentItem = c - 1;
  for (int i = 0; i < list->ItemCount(); ++i) {
    const TqoListItem* item = list->Item(i);
    if (!item->Selected()) continue;
    // The image index of the object list doubles as the ot kind.
    const int kind = item->ImageIndex();
    FItems << Quoted(item->SubItem(0)) + u'.' + Quoted(item->Caption());
    FItemKinds << kind;
    if (Routine(kind)) {
      QStringList types;
      const QString arguments = argumentItem >= 0 ? item->SubItem(argumentItem) : QString();
      for (const QString& type : arguments.split(u',', Qt::SkipEmptyParts))
        types << QuoteNameList(type.trimmed(), false, QStringLiteral("."), UseLowerName());
      // Oid, a comma, then the argument types. A routine without arguments gives "16385,", and the
      // comma still matters: OpenAcl takes the part before the first one, AddGrantRow the part
      // after it.
      FItemsParam << item->SubItem(8) + u',' + types.join(u',');
      // The argument text for GrantTarget, kept apart from the types shown in the list.
      G_FunArgDel << item->SubItem(12);
    } else if (kind == ot::Type) {
      FItemsParam << item->SubItem(13);
      G_FunArgDel << QString();
    } else {
      FItemsParam << QString();
      G_FunArgDel << QString();
    }
  }
}

// FItemsParam holds a type's kind for ot::Type alone; for routines it holds oid and arguments,
// which GrantObjectSkipped does not look at.
bool TfrmGrant::Skipped(int Index) const {
  return GrantObjectSkipped(FItemKinds[Index], OwnerForm()->DBVer, FItemsParam[Index]);
}

// Opens the access list of one object and leaves the query on its first row; the caller reads and
// closes it. FItems holds quoted SQL text, so schema and name are taken apart and unquoted again
// for the parameters.
void TfrmGrant::OpenAcl(int Index) {
  const int kind = FItemKinds[Index];
  const TGrantAclQuery query = GrantAclQuery(kind, OwnerForm()->DBVer);
  qryGAll->Close();
  qryGAll->SQL.SetText(query.SQL);
  if (Routine(kind)) {
    const QString param = FItemsParam[Index];
    qryGAll->ParamByName(query.FirstParam).SetAsString(param.left(param.indexOf(u',')));
  } else {
    const QString object = FItems[Index];
    // A quoted schema may hold a dot: the name starts after the dot that ends the schema.
    qsizetype dot = -1;
    // For "a.b".t the dot at position 2 lies inside quotes and the one at 5 ends the schema: a.b
    // and t are bound. A doubled quote inside a name flips the flag twice and so changes nothing.
    bool quoted = false;
    for (qsizetype i = 0; i < object.size(); ++i) {
      if (object[i] == u'"') quoted = !quoted;
      if (object[i] == u'.' && !quoted) {
        dot = i;
        break;
      }
    }
    qryGAll->ParamByName(query.FirstParam).SetAsString(Unquote(object.left(dot)));
    qryGAll->ParamByName(query.SecondParam).SetAsString(Unquote(object.mid(dot + 1)));
  }
  qryGAll->Open();
}

// Adds one row for one privilege of one grantee. Behind the visible columns it stores two more sub
// items, the kind's name (4) and the argument text (5), from which popRevokeClick rebuilds the
// statement; their positions must match there. Arguments are filled in for EXECUTE alone.
void TfrmGrant::AddGrantRow(int Index, const QString& Grantee, int Line, bool GrantOption) {
  const int kind = FItemKinds[Index];
  const bool execute = Line == 1;
  TqoListItem* row = lstGrant->AddItem(Grantee);
  const QString param = FItemsParam[Index];
  row->SetSubItems({GrantLineKeyword(Line),
                    GrantOption ? QStringLiteral("YES") : QStringLiteral("NO"), FItems[Index],
                    execute ? param.mid(param.indexOf(u',') + 1) : QString(),
                    ObjectTypeToName(kind), execute ? G_FunArgDel[Index] : QString()});
}

void TfrmGrant::ShowGrantList() {
  bool failed = false;
  {
    TWaitCursor wait;
    lstGrant->ClearItems();
    // Everything starts disabled and unchecked, because the loop over the objects only ever
    // enables lines.
    for (int line = 0; line < FLineCount; ++line) {
      chkGrant->SetItemEnabledL(line, false);
      chkGrant->SetItemEnabledR(line, false);
      chkGrant->SetStateL(line, Qt::Unchecked);
      chkGrant->SetStateR(line, Qt::Unchecked);
    }
    for (int i = 0; i < FItems.size(); ++i) {
      if (Skipped(i)) continue;
      const int kind = FItemKinds[i];
      try {
        TQueryCloser closer(qryGAll);
        OpenAcl(i);
        for (; !qryGAll->Eof(); qryGAll->Next()) {
          const QString owner = qryGAll->Fields()[0]->AsString();
          // NULL means the object has no access list and the server applies its built-in defaults.
          // Nothing in the catalog spells them out, so the rows are made from the default tables.
          if (qryGAll->Fields()[2]->IsNull()) {
            for (int line : OwnerDefaultLines(kind, FLineCount)) AddGrantRow(i, owner, line, false);
            for (int line : PublicDefaultLines(kind)) AddGrantRow(i, kPublic, line, false);
          }
          for (const QString& item :
               qryGAll->Fields()[1]->AsString().split(AclLineBreak, Qt::SkipEmptyParts)) {
            QString grantee, privileges;
            SplitAclItem(item, owner, grantee, privileges);
            // A star after a letter is the grant option. From ar*w come INSERT with NO, SELECT
            // with YES and UPDATE with NO.
            for (int line = 0; line < FLineCount; ++line)
              if (privileges.contains(GrantLineLetter(line)))
                AddGrantRow(i, grantee, line,
                            privileges.contains(QString(GrantLineLetter(line)) + u'*'));
          }
        }
      } catch (const Exception& e) {
        // The remaining objects are still read, so each failure gets its message; the window
        // closes after the loop.
        ShowMessageBox(e.Message(), MB_ICONWARNING);
        failed = true;
        continue;
      }
      // A union over the objects: one that can take the privilege is enough to enable its line.
      for (int line = 0; line < FLineCount; ++line)
        if (GrantLineApplies(line, kind)) chkGrant->SetItemEnabledL(line, true);
    }
    for (int line = 0; line < FLineCount; ++line)
      chkGrant->SetItemEnabledR(line, chkGrant->ItemEnabledL(line));
  }
  if (failed) {
    Close();
    return;
  }
  // The rows came in object order; sorting waits until the list is complete.
  lstGrant->CustomSort();
  // The reset above wiped the states of the selected grantee. lstUserChange sets the grant option
  // boxes from the lines just enabled, and lstUserClick then reads the states anew.
  lstUserChange();
  lstUserClick();
}

QString TfrmGrant::Quoted(const QString& Name) const {
  return QuoteObjectName(Name, UseLowerName());
}

// Empty when nothing is selected; callers test for that before building a statement.
QString TfrmGrant::SelectedGrantee() const {
  const TqoListItem* item = lstUser->Selected();
  return item ? item->Caption() : QString();
}

// The grant option boxes are worked out from the left ones each time, so going from PUBLIC to a
// role enables them again.
void TfrmGrant::lstUserChange() {
  const TqoListItem* item = lstUser->Selected();
  actExec->setEnabled(item != nullptr);
  if (!item) return;
  // PUBLIC never holds a grant option.
  const bool everybody = item->Caption() == kPublic;
  for (int line = 0; line < FLineCount; ++line)
    chkGrant->SetItemEnabledR(line, chkGrant->ItemEnabledL(line) && !everybody);
}

// Reads the access lists once more and counts, per privilege, the objects on which the grantee
// holds it. With three tables selected and SELECT held on two of them, its box becomes partially
// checked.
void TfrmGrant::lstUserClick() {
  const QString grantee = SelectedGrantee();
  if (grantee.isEmpty()) return;
  std::array<int, GrantLineCount> held{}, option{};
  for (int i = 0; i < FItems.size(); ++i) {
    if (Skipped(i)) continue;
    const int kind = FItemKinds[i];
    // Per object: an item of every grantor may repeat a privilege, which still counts once.
    std::array<bool, GrantLineCount> L{}, R{};
    {
      TQueryCloser closer(qryGAll);
      OpenAcl(i);
      for (; !qryGAll->Eof(); qryGAll->Next()) {
        const QString owner = qryGAll->Fields()[0]->AsString();
        if (qryGAll->Fields()[2]->IsNull()) {
          // Without an access list the owner and PUBLIC hold rights that no item names, as in
          // ShowGrantList.
          if (owner == grantee)
            for (int line : OwnerDefaultLines(kind, FLineCount)) L[line] = true;
          if (grantee == kPublic)
            for (int line : PublicDefaultLines(kind)) L[line] = true;
        }
        for (const QString& item :
             qryGAll->Fields()[1]->AsString().split(AclLineBreak, Qt::SkipEmptyParts)) {
          QString name, privileges;
          SplitAclItem(item, owner, name, privileges);
          // Counts items in the grantee's own name: a right that comes through PUBLIC or through
          // membership in a role does not tick a box.
          if (name != grantee) continue;
          for (int line = 0; line < FLineCount; ++line) {
            if (!privileges.contains(GrantLineLetter(line))) continue;
            L[line] = true;
            if (privileges.contains(QString(GrantLineLetter(line)) + u'*')) R[line] = true;
          }
        }
      }
    }
    for (int line = 0; line < FLineCount; ++line) {
      held[line] += L[line];
      option[line] += R[line];
    }
  }
  const int total = FItems.size();
  const auto state = [total](int count) {
    return count == total ? Qt::Checked : count > 0 ? Qt::PartiallyChecked : Qt::Unchecked;
  };
  for (int line = 0; line < FLineCount; ++line) {
    chkGrant->SetStateL(line, state(held[line]));
    chkGrant->SetStateR(line, state(option[line]));
  }
  // Comes after the states are set: they are the starting point against which Compile asks
  // IsChangedLines what to send.
  chkGrant->Save();
  // Last, because setting the states may itself have marked the window as modified.
  SetModified(false);
}

void TfrmGrant::lstUserDblClick() {
  const TqoListItem* item = lstUser->Selected();
  // PUBLIC is no role of its own, so there is no definition to open.
  if (!item || item->Caption() == kPublic) return;
  if (item->ImageIndex() == ot::Role)
    TfrmRole::Create(OwnerForm(), item->Caption(), AppOption.OpenMode);
  else
    TfrmUser::Create(OwnerForm(), item->Caption(), AppOption.OpenMode);
}

// ---- Statements ----

void TfrmGrant::Compile(QObject* Sender) {
  PostActiveControl();
  const QString selected = SelectedGrantee();
  if (selected.isEmpty()) {
    ShowMessageBox(QStringLiteral("ユーザーを選択して下さい。"), MB_ICONWARNING);
    Abort();
  }
  if (ShowMessageBox(QStringLiteral("権限を付与しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  TfrmObject* owner = OwnerForm();
  const QString grantee = Quoted(selected);
  {
    TEscapeScope escape;
    // A destructor puts the status text back on every way out, also when ExecuteSQL throws.
    struct TStatus {
      ~TStatus() {
        if (frmMain) frmMain->SetDefMessage();
      }
    } status;
    for (int i = 0; i < FItems.size(); ++i) {
      // Looked at between two objects, so the REVOKE and GRANT pairs of one object are not split.
      // What has been executed by then is not undone here.
      if (IsEscapePressed()) break;
      if (frmMain) frmMain->SetLoopMessage(i + 1, int(FItems.size()));
      if (Skipped(i)) continue;
      const int kind = FItemKinds[i];
      const QString target = GrantTarget(kind, FItems[i], G_FunArgDel[i]);
      for (int line = 0; line < FLineCount; ++line) {
        // The kind is tested again because a mixed selection enables lines that do not suit each
        // object. Lines the user left alone send nothing.
        if (!GrantLineApplies(line, kind) || !chkGrant->ItemEnabledL(line) ||
            !chkGrant->IsChangedLines(line))
          continue;
        const QString privilege = GrantLineKeyword(line) + QStringLiteral(" ON ") + target;
        // The REVOKE comes first even when the privilege is granted again: a plain GRANT would
        // leave an existing grant option in place. Going from SELECT with the option to SELECT
        // without it thus takes both statements, while an unchecked line ends with the REVOKE.
        owner->ExecuteSQL(QStringLiteral("REVOKE ") + privilege + QStringLiteral(" FROM ") +
                          grantee);
        if (chkGrant->StateL(line) == Qt::Checked)
          owner->ExecuteSQL(
              QStringLiteral("GRANT ") + privilege + QStringLiteral(" TO ") + grantee +
              (chkGrant->StateR(line) == Qt::Checked ? QStringLiteral(" WITH GRANT OPTION")
                                                     : QString()));
      }
    }
  }
  // Reads back what the server now holds, which also gives the check list a new starting point.
  ShowGrantList();
  ShowMessageBox(QStringLiteral("権限を付与しました。"), MB_ICONINFORMATION);
}

void TfrmGrant::popRevokeClick() {
  const QList<TqoListItem*> rows = lstGrant->SelectedItems();
  if (rows.isEmpty()) return;
  // CASCADE also takes back what the grantee has passed on to others; without it PostgreSQL
  // refuses the REVOKE when such grants exist.
  bool cascade = false;
  if (ShowCheckMessageBox(QStringLiteral("オブジェクト権限を取り消しますか？"),
                          MB_YESNO | MB_ICONQUESTION,
                          {{QStringLiteral("CASCADE オプション"), &cascade}}) != IDYES)
    return;
  // Each row leaves the list once its privilege is revoked; the first failure ends the run.
  for (TqoListItem* row : rows) {
    // Turns the name stored by AddGrantRow back into the kind, so ObjectTypeToName and
    // NameToObjectType have to agree for the kinds listed.
    const int kind = NameToObjectType(row->SubItem(4));
    OwnerForm()->ExecuteSQL(
        QStringLiteral("REVOKE ") + row->SubItem(0).trimmed() + QStringLiteral(" ON ") +
        GrantTarget(kind, row->SubItem(2), row->SubItem(5)) + QStringLiteral(" FROM ") +
        Quoted(row->Caption()) + (cascade ? QStringLiteral(" CASCADE") : QString()));
    // The index is asked for at this moment, since earlier deletions have moved the rows up.
    lstGrant->DeleteItem(row->Index());
  }
  // A cascade may have removed rights in rows that were not selected, so the whole list is read
  // again.
  ShowGrantList();
  ShowMessageBox(QStringLiteral("権限を取り消しました。"), MB_ICONINFORMATION);
}

void TfrmGrant::FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  // Delete revokes while the list of grants has the focus; elsewhere the key goes on to the base
  // class. Key set to 0 marks it as used.
  if (Key == Qt::Key_Delete && lstGrant->hasFocus()) {
    Key = 0;
    popRevokeClick();
    return;
  }
  TqoForm::FormKeyDown(Key, Shift);
}
