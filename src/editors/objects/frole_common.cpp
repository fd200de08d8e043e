/*
 * Builds the definition page shared by the group-role and log-in-user editors and turns its
 * controls into DDL. The constructor makes the queries and widgets, and InitQueries then fills the
 * query texts and the two check lists. ShowDefine reads the role into FFacts, copies it to the
 * controls and saves their states as the baseline. Values pairs each control's present state with
 * that baseline, and the statement builders work from the result. InitQueries has to run before
 * ShowDefine, because ShowFacts ticks lines that are already in the lists and adds none.
 */
#include "editors/objects/frole_common.h"

#include "controls/qochklst.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/objects/frole.h"
#include "editors/objects/fschema.h"
#include "platform/db/fdquery.h"
#include "services/qosub_args.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// The privilege letters of an access-list item in the order the list shows them.
struct TPrivilegeLetter {
  // Case matters here: d is DELETE but D is TRUNCATE, and x is REFERENCES but X is EXECUTE, so
  // searches for these letters must stay case-sensitive.
  QChar Letter;
  const char* Keyword;
};
constexpr TPrivilegeLetter kLetters[] = {
    {u'd', "DELETE"}, {u'X', "EXECUTE"},  {u'a', "INSERT"},   {u'x', "REFERENCES"},
    {u'r', "SELECT"}, {u't', "TRIGGER"},  {u'D', "TRUNCATE"}, {u'w', "UPDATE"},
    {u'U', "USAGE"},  {u'm', "MAINTAIN"},  // tables from PostgreSQL 17 on
};

// What the owner of an object without an access list holds, in the order of kLetters.
QStringList OwnerDefaults(int kind, int dbVer) {
  // PostgreSQL stores no access list until the first GRANT or REVOKE on an object, so these
  // built-in rights have to be supplied by code for the owner's lines.
  switch (kind) {
    case ot::Table:
      if (dbVer >= 170000)
        return {"DELETE",  "INSERT",   "REFERENCES", "SELECT",
                "TRIGGER", "TRUNCATE", "UPDATE",     "MAINTAIN"};
      return {"DELETE", "INSERT", "REFERENCES", "SELECT", "TRIGGER", "TRUNCATE", "UPDATE"};
    case ot::Procedure:
    case ot::Function:
    case ot::Package:
      return {"EXECUTE"};
    case ot::Sequence:
      return {"SELECT", "UPDATE", "USAGE"};
    case ot::Type:
      return {"USAGE"};
    // A kind without an entry gives an empty list, so the caller's loop adds no line for it.
    default:
      return {};
  }
}

}  // namespace

// FLogin is set in the initializer list because CreateDefinePage, called from the body, already
// reads it to name the schema panel. The queries have no SQL text until InitQueries runs.
TqoRoleEditor::TqoRoleEditor(TfrmObject* AOwner, bool Login, const QString& Title, int HelpContext,
                             QSize ClientSize)
    : TqoObjectEditor(AOwner, Title, Title, HelpContext, ClientSize), FLogin(Login) {
  qryUser = NewQuery("qryUser");
  qryRole = NewQuery("qryRole");
  qrySchema = NewQuery("qrySchema");
  qryUserObj = NewQuery("qryUserObj");
  qryFuncType = NewQuery("qryFuncType");
  CreateDefinePage();
}

void TqoRoleEditor::CreateDefinePage() {
  // The lambdas and both check lists share this one handler, so a click on any of them reports a
  // change in the same way.
  const auto changed = [this] { OnChange(); };
  // Makes a plain attribute box whose click does nothing but report the change. A box with side
  // effects on other controls needs its own handler, as chkSuperUser has.
  const auto box = [this, changed](QWidget* parent, const char* name, const char* caption) {
    auto* check = new TqoCheckBox(QString::fromUtf8(caption), parent);
    check->setObjectName(QLatin1String(name));
    connect(check, &TqoCheckBox::Click, this, Guarded(changed));
    return check;
  };

  pnlTop = new QWidget(tabDefine);
  pnlTop->setObjectName(QStringLiteral("pnlTop"));
  grpPrivilege = new QGroupBox(QStringLiteral("ロール特権"), pnlTop);
  grpPrivilege->setObjectName(QStringLiteral("grpPrivilege"));
  // Built by hand rather than through box, since its click must also carry the catalog-update box
  // along. chkSuperUserClick calls OnChange itself, so the shared handler is not connected as
  // well.
  chkSuperUser = new TqoCheckBox(QStringLiteral("スーパーユーザ"), grpPrivilege);
  chkSuperUser->setObjectName(QStringLiteral("chkSuperUser"));
  connect(chkSuperUser, &TqoCheckBox::Click, this, Guarded([this] { chkSuperUserClick(); }));
  chkCreateDB = box(grpPrivilege, "chkCreateDB", "データベース作成権限");
  chkCreateRole = box(grpPrivilege, "chkCreateRole", "ロール作成権限");
  chkSucParRole = box(grpPrivilege, "chkSucParRole", "親ロール継承");
  chkCatupdate = box(grpPrivilege, "chkCatupdate", "システムカタログ更新権限");
  chkReplication = box(grpPrivilege, "chkReplication", "ストリーミングレプリケーション");
  auto* attributes = new QGridLayout(grpPrivilege);
  attributes->setContentsMargins(8, 4, 8, 4);
  attributes->setVerticalSpacing(2);
  attributes->addWidget(chkSuperUser, 0, 0);
  attributes->addWidget(chkCreateDB, 0, 1);
  attributes->addWidget(chkCreateRole, 1, 0);
  attributes->addWidget(chkSucParRole, 1, 1);
  attributes->addWidget(chkCatupdate, 2, 0);
  attributes->addWidget(chkReplication, 2, 1);

  grpPpasPrivilege = new QGroupBox(QStringLiteral("EDB Postgres 機能特権"), pnlTop);
  grpPpasPrivilege->setObjectName(QStringLiteral("grpPpasPrivilege"));
  chkCreateDbLink = box(grpPpasPrivilege, "chkCreateDbLink", "データベースリンク作成権限");
  chkCreatePublicDbLink =
      box(grpPpasPrivilege, "chkCreatePublicDbLink", "パブリックDBリンク作成権限");
  chkDeletePublicDbLink =
      box(grpPpasPrivilege, "chkDeletePublicDbLink", "パブリックDBリンク削除権限");
  auto* links = new QVBoxLayout(grpPpasPrivilege);
  links->setContentsMargins(8, 4, 8, 4);
  links->setSpacing(2);
  links->addWidget(chkCreateDbLink);
  links->addWidget(chkCreatePublicDbLink);
  links->addWidget(chkDeletePublicDbLink);

  auto* top = new QHBoxLayout(pnlTop);
  top->setContentsMargins(4, 4, 4, 4);
  top->addWidget(grpPrivilege);
  top->addWidget(grpPpasPrivilege);
  top->addStretch(1);

  pnlDefine = new QWidget(tabDefine);
  pnlDefine->setObjectName(QStringLiteral("pnlDefine"));
  // Both lists start without a parent and are handed to TitledPanel further down, which puts them
  // under their captions.
  chkRole = CreatePrivilegeList(nullptr, "chkRole", changed);
  chkSchema = CreatePrivilegeList(nullptr, "chkSchema", changed);
  connect(chkRole, &QListWidget::itemDoubleClicked, this,
          Guarded([this](QListWidgetItem*) { chkRoleDblClick(); }));
  connect(chkSchema, &QListWidget::itemDoubleClicked, this,
          Guarded([this](QListWidgetItem*) { chkSchemaDblClick(); }));
  lstObj = new QListWidget;
  lstObj->setObjectName(QStringLiteral("lstObj"));
  // Several lines may be selected at once, and popRevokeClick walks through the whole selection.
  lstObj->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // With this policy Qt emits customContextMenuRequested instead of handling the menu itself;
  // without it the connection below would never fire.
  lstObj->setContextMenuPolicy(Qt::CustomContextMenu);
  popObj = new QMenu(this);
  popObj->setObjectName(QStringLiteral("popObj"));
  popRevoke = popObj->addAction(QStringLiteral("取消(&R)"));
  popRevoke->setObjectName(QStringLiteral("popRevoke"));
  connect(popRevoke, &QAction::triggered, this, Guarded([this](bool) { popRevokeClick(); }));
  // For a scroll area such as a list widget Qt reports the position in viewport coordinates, so
  // the mapping to the screen goes through the viewport and not through the list.
  connect(lstObj, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { popObj->popup(lstObj->viewport()->mapToGlobal(pos)); });

  pnlRoleBack =
      TitledPanel(pnlDefine, "pnlRoleBack", QStringLiteral("ロール / Admin Option"), chkRole);
  // The object name depends on the kind of editor, so a lookup by name has to allow for both,
  // while the member pointer is the same in each.
  pnlSchemaBack = TitledPanel(pnlDefine, FLogin ? "pnlSysBack" : "pnlSchemaBack",
                              QStringLiteral("スキーマ / Grant Option"), chkSchema);
  pnlObjBack = TitledPanel(pnlDefine, "pnlObjBack", QStringLiteral("オブジェクト権限"), lstObj);
  // The two check lists take a third of the width each, the object privileges the rest.
  auto* lists = new QHBoxLayout(pnlDefine);
  lists->setContentsMargins(2, 2, 2, 2);
  lists->setSpacing(2);
  for (QWidget* panel : {pnlRoleBack, pnlSchemaBack, pnlObjBack}) {
    // Ignored drops the width hints from the layout's reckoning. With equal stretch factors the
    // three panels then stay equally wide, however long the lines in one list are.
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lists->addWidget(panel, 1);
  }

  auto* page = new QVBoxLayout(tabDefine);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  page->addWidget(pnlTop);
  // The stretch of 1 gives the lists all the spare height, while the group boxes above keep their
  // own.
  page->addWidget(pnlDefine, 1);
}

// The name comes from the edit box and not from FFacts, because ShowDefine needs it before any
// facts have been read.
QString TqoRoleEditor::RoleName() const {
  return txtName->text();
}

// Versions are in the server's numeric form, 90100 being 9.1. At 90000 only the catalog-update box
// shows, at 90400 both it and the replication box, at 90500 only replication. Without an owner
// form the version counts as 0, which shows catalog update and hides the other two.
void TqoRoleEditor::ApplyServerVisibility() {
  TfrmObject* owner = OwnerForm();
  const int version = owner ? owner->DBVer : 0;
  chkReplication->setVisible(version >= 90100);
  chkCatupdate->setVisible(version <= 90499);
  grpPpasPrivilege->setVisible(owner && owner->g_bPostgresPlus);
}

void TqoRoleEditor::InitQueries(const QString& ExcludeName) {
  TfrmObject* owner = OwnerForm();
  // The lines below dereference owner, so this relies on Abort not returning.
  if (!owner) Abort();
  const int version = owner->DBVer;
  const bool edb = owner->g_bPostgresPlus;
  qryUser->SQL.SetText(RoleDefinitionSQL(version, edb, FLogin));
  qryRole->SQL.SetText(GroupRoleListSQL());
  qrySchema->SQL.SetText(SchemaListSQL(version, edb));
  qryUserObj->SQL.SetText(ObjectPrivilegeSQL(version, edb));
  // Looks up a single type name by OID. ShowObjectPrivileges hands this query to
  // GetFunctionArguments when it spells out a function's signature.
  qryFuncType->SQL.SetText(
      QStringLiteral("SELECT typname FROM pg_catalog.pg_type WHERE oid = :OID"));

  chkRole->clear();
  {
    TQueryCloser closer(qryRole);
    qryRole->Open();
    for (; !qryRole->Eof(); qryRole->Next()) {
      const QString role = qryRole->FieldByName(QStringLiteral("rolname"))->AsString();
      // PostgreSQL refuses a role as a member of itself, so the edited role is not offered as its
      // own parent.
      if (role != ExcludeName) chkRole->addItem(role);
    }
  }
  chkSchema->clear();
  {
    TQueryCloser closer(qrySchema);
    qrySchema->Open();
    for (; !qrySchema->Eof(); qrySchema->Next()) {
      const QString schema = qrySchema->FieldByName(QStringLiteral("nspname"))->AsString();
      // Each schema takes two neighbouring lines, CREATE at the even index and USAGE at the odd
      // one; the third schema sits at 4 and 5. ShowFacts steps through the list in pairs and
      // depends on this order.
      chkSchema->addItem(CreateLineText(schema));
      chkSchema->addItem(UsageLineText(schema));
    }
  }
}

// ---- Reading ----

void TqoRoleEditor::ShowDefine() {
  // Declared before the guard below, so the wait cursor is still up while the guard's destructor
  // updates the actions.
  TWaitCursor wait;
  // However the read ends, the window shows what it holds as unchanged.
  struct TDone {
    TqoRoleEditor* form;
    ~TDone() {
      form->SetModified(false);
      form->UpdateActions();
    }
  } done{this};

  // These are emptied first because a new role never reaches ShowFacts. Values then finds no entry
  // for a line and takes its option as not held.
  blAryRoleR.clear();
  blArySchemaR.clear();
  FFacts = TRoleFacts();
  // A new role reads nothing: FFacts keeps its defaults, and whatever the controls hold at this
  // point becomes the baseline in SaveStates.
  if (!IsNew()) {
    const QList<TRoleFacts> facts = ReadRoleFacts(OwnerForm(), {RoleName()});
    // An empty result means the role is not in the catalog. A differing log-in flag means the role
    // belongs to the other editor, so it is refused in the same way.
    if (facts.isEmpty() || facts.front().Login != FLogin) {
      // Script output stops without a message box; only the window reports the failure.
      if (SourceMode == smShow)
        ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
      Abort();
    }
    FFacts = facts.front();
    // Script output leaves the controls alone, because GetSourceCreate then works straight from
    // FFacts.
    if (SourceMode == smShow) {
      ShowFacts();
      ShowObjectPrivileges();
    }
  }
  // Must follow the filling of the controls: what is saved here is what Values later compares
  // with. Saved earlier, every value read would look like a change by the user.
  SaveStates();
  // Script output writes the object as read; the rights of the log-in user only enable the
  // window's controls.
  if (SourceMode == smShow) SetLoginUserRights();
  // Comes last because in the window GetSourceCreate reads the controls, which have to be filled
  // by now.
  if (SourceActive() || SourceMode == smText) FillSource(GetSourceCreate());
}

void TqoRoleEditor::ShowFacts() {
  // A hook for the log-in values; the base version does nothing, so a group role passes through
  // here untouched.
  ReadLoginValues(FFacts);
  chkSucParRole->setChecked(FFacts.Inherit);
  chkCreateRole->setChecked(FFacts.CreateRole);
  chkCreateDB->setChecked(FFacts.CreateDB);
  chkSuperUser->setChecked(FFacts.SuperUser);
  TfrmObject* owner = OwnerForm();
  // On other servers these boxes are hidden and ReadRoleFacts does not read their columns, so they
  // are left as they are.
  if (owner->g_bPostgresPlus) {
    chkCreateDbLink->setChecked(FFacts.CreateDbLink);
    chkCreatePublicDbLink->setChecked(FFacts.CreatePublicDbLink);
    chkDeletePublicDbLink->setChecked(FFacts.DropPublicDbLink);
  }
  if (owner->DBVer >= 90100) chkReplication->setChecked(FFacts.Replication);
  // After the super-user box, whose click handler follows it: the catalog's value stands.
  if (owner->DBVer < 90500) chkCatupdate->setChecked(FFacts.Catupdate);

  // Sized to the list, so that entry i belongs to line i and the writes below stay in range.
  blAryRoleR = QList<bool>(chkRole->count(), false);
  for (int i = 0; i < chkRole->count(); ++i) {
    chkRole->SetCheckedL(i, false);
    chkRole->SetCheckedR(i, false);
  }
  // Memberships are matched to lines by role name. The left box stands for the membership and the
  // right one for its admin option, which is also kept as read in blAryRoleR.
  for (const auto& [role, admin] : FFacts.Memberships)
    for (int i = 0; i < chkRole->count(); ++i) {
      if (chkRole->item(i)->text() != role) continue;
      chkRole->SetCheckedL(i, true);
      chkRole->SetCheckedR(i, admin);
      blAryRoleR[i] = admin;
      break;
    }

  blArySchemaR = QList<bool>(chkSchema->count(), false);
  for (int i = 0; i < chkSchema->count(); ++i) {
    chkSchema->SetCheckedL(i, false);
    chkSchema->SetCheckedR(i, false);
  }
  // Finds the pair by the text of its CREATE line and fills the USAGE line right after it. The
  // bound i + 1 keeps the second half of the pair inside the list.
  for (const TRoleFacts::TSchemaGrant& grant : FFacts.Schemas)
    for (int i = 0; i + 1 < chkSchema->count(); i += 2) {
      if (chkSchema->item(i)->text() != CreateLineText(grant.Schema)) continue;
      chkSchema->SetCheckedL(i, grant.Create);
      chkSchema->SetCheckedR(i, grant.CreateOption);
      chkSchema->SetCheckedL(i + 1, grant.Usage);
      chkSchema->SetCheckedR(i + 1, grant.UsageOption);
      blArySchemaR[i] = grant.CreateOption;
      blArySchemaR[i + 1] = grant.UsageOption;
      break;
    }
}

void TqoRoleEditor::AddObjectLine(const QString& Text, bool GrantOption) {
  // Constructing the item with the list as parent appends it and makes the list its owner, so
  // clear() deletes it.
  auto* item = new QListWidgetItem(Text, lstObj);
  item->setData(Qt::UserRole, GrantOption ? 1 : 0);
  // Red marks a privilege held with the grant option; the same fact is in the item's data for code
  // to read.
  if (GrantOption) item->setForeground(Qt::red);
}

// Rebuilds the list from the catalog each time, so it serves both the first display and the
// refresh after a revoke. The clear deletes all items, and pointers to them must not be used
// afterwards.
void TqoRoleEditor::ShowObjectPrivileges() {
  lstObj->clear();
  TfrmObject* owner = OwnerForm();
  const QString name = RoleName();
  const QString loginSchema = owner->dbsMain->Params.Values(QStringLiteral("MetaDefSchema"));
  TQueryCloser closer(qryUserObj);
  qryUserObj->ParamByName(QStringLiteral("UNAME")).SetAsString(name);
  qryUserObj->Open();
  for (; !qryUserObj->Eof(); qryUserObj->Next()) {
    const QString cls = qryUserObj->FieldByName(QStringLiteral("cls"))->AsString();
    const int kind = NameToObjectType(cls);
    const QString objectOwner = qryUserObj->FieldByName(QStringLiteral("rolname"))->AsString();
    // Both parts are quoted because the line is more than a label: popRevokeClick puts its text
    // into a REVOKE statement as it stands.
    const QString qualified =
        Quoted(qryUserObj->FieldByName(QStringLiteral("nspname"))->AsString()) + u'.' +
        Quoted(qryUserObj->FieldByName(QStringLiteral("relname"))->AsString());
    QString text;
    switch (kind) {
      case ot::Procedure:
      // Functions can be overloaded, so the argument list is needed to name exactly one of them in
      // the REVOKE built from this line.
      case ot::Function: {
        FncArgArray args;
        GetFunctionArguments(qryUserObj->FieldByName(QStringLiteral("oid"))->AsLongWord(),
                             qryFuncType, args, owner->DBVer);
        QString list;
        FormatArgumentList(args, 5, loginSchema, list, UseLowerName());
        text = cls + u' ' + qualified + u'(' + list + u')';
        break;
      }
      default:
        // Tables, views and materialized views all take their privileges as tables.
        text = cls + u' ' + qualified;
        break;
    }
    // A null access list means the object still has its built-in rights. They are listed for its
    // owner only, and without the grant option mark.
    if (qryUserObj->FieldByName(QStringLiteral("lenacl"))->IsNull() && objectOwner == name)
      for (const QString& keyword : OwnerDefaults(kind, owner->DBVer))
        AddObjectLine(keyword + QStringLiteral(" ON ") + text, false);
    const QStringList items = qryUserObj->FieldByName(QStringLiteral("stracl"))
                                  ->AsString()
                                  .split(AclLineBreak, Qt::SkipEmptyParts);
    for (const QString& item : items) {
      QString grantee, privileges;
      SplitAclItem(item, objectOwner, grantee, privileges);
      // Items for other grantees are skipped, so the list holds direct grants and not what the
      // role gains through its memberships.
      if (grantee != name) continue;
      // A letter followed by a star carries the grant option. With the privileges "ar*w" this adds
      // INSERT, SELECT in red and UPDATE, in the order of kLetters and not of the item.
      for (const TPrivilegeLetter& p : kLetters)
        if (privileges.contains(p.Letter))
          AddObjectLine(QLatin1String(p.Keyword) + QStringLiteral(" ON ") + text,
                        privileges.contains(QString(p.Letter) + u'*'));
    }
  }
}

// Sets the baseline for change detection: Values reads the SaveValue of the boxes and the change
// marks of the lists against what is saved here.
void TqoRoleEditor::SaveStates() {
  for (TqoCheckBox* box :
       {chkSuperUser, chkCreateDB, chkCreateRole, chkSucParRole, chkCatupdate, chkReplication,
        chkCreateDbLink, chkCreatePublicDbLink, chkDeletePublicDbLink})
    box->Save();
  chkRole->Save();
  chkSchema->Save();
  SaveLoginValues();
}

// Works from the G_ flags, which start as false, so a call before the rights are read would
// disable all of these boxes.
void TqoRoleEditor::EnableAttributeBoxes() {
  chkSuperUser->setEnabled(G_SuperUser);
  chkReplication->setEnabled(G_SuperUser);
  for (TqoCheckBox* box : {chkCreateDB, chkCreateRole, chkSucParRole})
    box->setEnabled(G_CreateRole || G_SuperUser);
  // Needs both rights and a ticked super-user box, the same condition that chkSuperUserClick keeps
  // up while the user clicks.
  chkCatupdate->setEnabled(G_Catupdate && G_SuperUser && chkSuperUser->isChecked());
}

void TqoRoleEditor::chkSuperUserClick() {
  OnChange();
  // The catalog-update box follows the super-user box both ways: ticking one ticks the other,
  // clearing it clears the other. ShowFacts therefore sets it after the super-user box.
  chkCatupdate->setChecked(chkSuperUser->isChecked());
  // Without the two rights the box stays disabled as EnableAttributeBoxes left it; a click must
  // not open it up.
  if (G_Catupdate && G_SuperUser) chkCatupdate->setEnabled(chkSuperUser->isChecked());
}

// ---- DDL ----

TRoleValues TqoRoleEditor::Values() const {
  TRoleValues v;
  v.Name = txtName->text();
  // Pairs the state now with the saved one. A box read as ticked and since cleared gives {false,
  // true}, from which the ALTER text can tell that the attribute was taken away.
  const auto state = [](const TqoCheckBox* box) {
    return TBoxState{box->isChecked(), box->SaveValue == Qt::Checked};
  };
  v.SuperUser = state(chkSuperUser);
  v.CreateDB = state(chkCreateDB);
  v.CreateRole = state(chkCreateRole);
  v.Inherit = state(chkSucParRole);
  v.Replication = state(chkReplication);
  v.Catupdate = state(chkCatupdate);
  v.CreateDbLink = state(chkCreateDbLink);
  v.CreatePublicDbLink = state(chkCreatePublicDbLink);
  v.DropPublicDbLink = state(chkDeletePublicDbLink);
  // Each entry holds the name, left box, right box, whether the line changed, and the right box as
  // read. Both lines of a schema carry the same name, so CREATE and USAGE are told apart by
  // position alone and no line may be left out.
  const auto lines = [](const TqoCheckListBox* list, const QList<bool>& readR, bool schemas) {
    QList<TPrivilegeLine> result;
    for (int i = 0; i < list->count(); ++i) {
      const QString text = list->item(i)->text();
      result.append({schemas ? PrivilegeLineName(text) : text, list->CheckedL(i), list->CheckedR(i),
                     list->IsChangedLines(i), readR.value(i, false)});
    }
    return result;
  };
  v.Roles = lines(chkRole, blAryRoleR, false);
  v.RolesChanged = chkRole->IsChanged();
  v.Schemas = lines(chkSchema, blArySchemaR, true);
  v.SchemasChanged = chkSchema->IsChanged();
  // Empty for a group role, since the base version returns nullopt; the user editor supplies its
  // own values.
  v.Login = LoginValues();
  // What the window does not show stays as read.
  const TRoleValues read = RoleValuesOf(FFacts);
  v.BypassRLS = read.BypassRLS;
  v.ConnectionLimit = read.ConnectionLimit;
  v.ValidUntil = read.ValidUntil;
  v.Settings = read.Settings;
  v.Comment = read.Comment;
  v.Grants = read.Grants;
  return v;
}

// For an existing role in the window this gives the complete definition including unsaved edits,
// and not just the differences.
QStringList TqoRoleEditor::GetSourceCreate() const {
  TWaitCursor wait;
  TfrmObject* owner = OwnerForm();
  // Script output writes the role as read; the window what its controls show.
  const TRoleValues values = SourceMode == smText ? RoleValuesOf(FFacts) : Values();
  return RoleCreateText(values, owner->DBVer, owner->g_bPostgresPlus, UseLowerName());
}

// Always works from the controls, because the differences lie in the pairs of present and saved
// states that Values collects.
QStringList TqoRoleEditor::GetSourceAlter() const {
  TWaitCursor wait;
  TfrmObject* owner = OwnerForm();
  return RoleAlterText(Values(), owner->DBVer, owner->g_bPostgresPlus, UseLowerName());
}

QStringList TqoRoleEditor::GetSourceDrop() const {
  return RoleDropText(Values(), UseLowerName());
}

// For a new object this only selects CREATE over ALTER; Compile checks IsNew separately before it
// adds the drop.
bool TqoRoleEditor::NeedsRecreate() const {
  return IsNew() || SourceMode == smText || SourceActive();
}

// ---- Compile, delete, revoke ----

void TqoRoleEditor::Compile(QObject* Sender) {
  PostActiveControl();
  if (txtName->IsNull()) {
    ShowMessageBox(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING);
    txtName->setFocus();
    Abort();
  }
  // On the source page the text is what runs, so the input checks of the definition page do not
  // apply.
  if (!SourceActive()) CheckDefineInput();
  QStringList lines;
  // The order of the conditions matters: AlterFromSource is tried only for an existing role on the
  // source page, and it leaves lines empty when it returns false, so the other branch starts
  // clean.
  if (SourceActive() && !IsNew() && AlterFromSource(lines)) {
    // The role stays, with its password and the objects it owns; what it holds beyond the text
    // is taken back first.
  } else {
    // A new role gets its create text alone, an existing one on the definition page its ALTER
    // lines. A drop is put in front when the source page does not begin by creating this role.
    if (!IsNew() && NeedsRecreate()) lines << GetSourceDrop();
    if (SourceActive())
      lines << SourceLines();
    else
      lines << (NeedsRecreate() ? GetSourceCreate() : GetSourceAlter());
  }
  if (NothingToCompile(lines)) return;
  if (!CheckLines(lines)) return;
  ExecuteChange(lines, txtName->text(), ObjType(),
                SourceActive() ? QList<TSecretLine>() : SecretLines());
}

bool TqoRoleEditor::AlterFromSource(QStringList& Lines) const {
  // The text's first statement creates this very role: it becomes ALTER with the same options,
  // which the server takes for an existing role, where a drop would lose its password and what
  // it owns (or be refused for it). Before the text, what the role holds and the text does not
  // is taken back, as a drop would.
  QStringList source = SourceLines();
  // Leading blank lines are skipped so that first points at the opening statement; a text with
  // nothing but blanks returns false below.
  qsizetype first = 0;
  while (first < source.size() && source[first].trimmed().isEmpty()) ++first;
  if (first >= source.size()) return false;
  // Group 1 keeps the keyword and group 2 the rest of that line. Keyword and name must share the
  // line with CREATE, otherwise the caller falls back to drop and create.
  static const QRegularExpression create(QStringLiteral("^\\s*CREATE\\s+(ROLE|USER)\\s+(.*)$"),
                                         QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = create.match(source[first]);
  if (!match.hasMatch()) return false;
  // The name, then the end of the line or the options.
  const QString rest = match.captured(2);
  const QString name = QuotedName();
  // The comparison is exact and uses the quoted spelling. A text that writes the name in another
  // case or quoting does not count as this role.
  if (!rest.startsWith(name)) return false;
  const QString options = rest.mid(name.size());
  // Guards against a name that is only a prefix: for role r1 the line "CREATE ROLE r10 LOGIN"
  // leaves "0 LOGIN", which is rejected, while "r1;" and "r1 LOGIN" pass.
  if (!options.isEmpty() && !options.front().isSpace() && options.front() != u';') return false;
  TfrmObject* owner = OwnerForm();
  // Compares the facts with the text while its first statement is still the CREATE; the removals
  // go in front so that the text has the last word.
  Lines << RoleSourceRemovals(FFacts, source, owner->DBVer, owner->g_bPostgresPlus, UseLowerName());
  // Keeps the options as typed: "create user bob LOGIN" becomes "ALTER USER bob LOGIN".
  source[first] = QStringLiteral("ALTER ") + match.captured(1).toUpper() + u' ' + name + options;
  Lines << source;
  return true;
}

bool TqoRoleEditor::ConfirmDelete() {
  // The second button, No, is the default, so a stray Enter deletes nothing.
  return ShowMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void TqoRoleEditor::actDeleteExecute() {
  if (!ConfirmDelete()) return;
  {
    // The block ends the wait cursor before the message box appears. If the statement throws,
    // neither the message nor the closing below is reached, and the window stays.
    TWaitCursor wait;
    // Runs just the first line of the drop text, so that line has to be the statement itself.
    OwnerForm()->ExecuteSQL(GetSourceDrop().constFirst());
  }
  ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
  SetModified(false);
  Close();
}

void TqoRoleEditor::popRevokeClick() {
  QList<QListWidgetItem*> selected;
  // Collected by row, so the statements run in the order shown.
  for (int i = 0; i < lstObj->count(); ++i)
    if (lstObj->item(i)->isSelected()) selected << lstObj->item(i);
  if (selected.isEmpty()) return;
  bool cascade = false;
  // The box writes the state of its CASCADE check into cascade through the pointer, so the value
  // is valid only after the call returns.
  if (ShowCheckMessageBox(QStringLiteral("オブジェクト権限を取り消しますか？"),
                          MB_YESNO | MB_ICONQUESTION,
                          {{QStringLiteral("CASCADE オプション"), &cascade}}) != IDYES)
    return;
  const QString name = QuotedName();
  try {
    // One statement per line: "SELECT ON TABLE s.t" becomes "REVOKE SELECT ON TABLE s.t FROM bob".
    // The list must not be refreshed inside this loop, since that would delete the items still
    // waiting in selected.
    for (QListWidgetItem* item : selected)
      OwnerForm()->ExecuteSQL(QStringLiteral("REVOKE ") + item->text() + QStringLiteral(" FROM ") +
                              name + (cascade ? QStringLiteral(" CASCADE") : QString()));
  } catch (...) {
    // The lines that were revoked before the failure leave the list too.
    ShowObjectPrivileges();
    // Rethrown so that the error still reaches the caller after the list has been brought up to
    // date.
    throw;
  }
  ShowMessageBox(QStringLiteral("権限を取り消しました。"), MB_ICONINFORMATION);
  ShowObjectPrivileges();
}

// ---- Navigation and layout ----

void TqoRoleEditor::chkRoleDblClick() {
  if (QListWidgetItem* item = chkRole->currentItem())
    TfrmRole::Create(OwnerForm(), item->text(), AppOption.OpenMode);
}

void TqoRoleEditor::chkSchemaDblClick() {
  // Either line of a pair opens the same schema, because PrivilegeLineName reduces the line's text
  // to the schema name.
  if (QListWidgetItem* item = chkSchema->currentItem())
    TfrmSchema::Create(OwnerForm(), PrivilegeLineName(item->text()), AppOption.OpenMode);
}

void TqoRoleEditor::FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  // The focus test leaves the Delete key to the edit fields and the other lists.
  if (Key == Qt::Key_Delete && lstObj->hasFocus()) {
    // Clearing the key marks it as used up, and the base handler is skipped for the same reason.
    Key = 0;
    popRevokeClick();
    return;
  }
  TqoObjectEditor::FormKeyDown(Key, Shift);
}
