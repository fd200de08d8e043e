/*
 * Shows which roles hold which privileges on one database object, lets check boxes edit them, and
 * turns the edits into GRANT and REVOKE statements. ShowData has to run first: it takes the
 * object's kind from the embedding editor, builds the columns with GrantKinds, lists the roles and
 * fills their cells from the statement of GrantAclSQL. Each line holds its cells twice, as shown
 * and as read; the box handlers change the shown half, and GetSource compares the halves. List
 * columns, check list lines and sub items share the order of GrantKinds, so one index k means the
 * same privilege in all of them.
 */
#include "frames/rgrant.h"

#include "controls/qochklst.h"
#include "controls/qocomctrls.h"
#include "frames/rframes.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/messages.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_args.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "workspace/waitcursor.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The separator of the access-list items in the text the ACL statements return, and the same as
// an SQL literal: the statement text itself keeps no line break inside a literal.
const QString kAclBreak = QStringLiteral("\r\n");
// In the statement this reads E'\r\n', an escape string that the server turns into CR and LF. It
// has to yield the same characters as kAclBreak, because ShowData splits the returned text there;
// with a mismatch the whole access list would arrive as one item.
const QString kAclBreakLiteral = QStringLiteral("E'\\r\\n'");

// The cell texts are display marks and state at once: the box counts and the statement builders
// compare against them, and the caption of lblComment explains them to the user. A changed mark
// needs a changed label.
const QString kGranted = QStringLiteral("*");
const QString kGrantOption = QStringLiteral("G");
// Compared with list captions as plain text, so it has to equal the caption of the line that
// stands for everybody.
const QString kPublic = QStringLiteral("public");

// Decides two things that must agree with GrantAclSQL: routines are looked up by oid instead of
// schema and name, and their statements carry an argument type list.
bool IsRoutine(int ObjType) {
  return ObjType == ot::Procedure || ObjType == ot::Function || ObjType == ot::Aggregate;
}

// A cell as the boxes of the check list count it.
bool HoldsPrivilege(const QString& Cell) {
  // The grant option includes the privilege itself, so "G" counts as held too. Without that, a
  // role with the grant option would show an empty left box.
  return Cell == kGranted || Cell == kGrantOption;
}

// Zero is tested first, so an empty selection gives Unchecked and not Checked. With three roles
// selected, a count of 0 gives Unchecked, 2 PartiallyChecked and 3 Checked.
Qt::CheckState CountState(int Count, int Selected) {
  if (Count == 0) return Qt::Unchecked;
  return Count == Selected ? Qt::Checked : Qt::PartiallyChecked;
}

// Suspends the list's painting for the scope.
struct TListUpdate {
  TqoListView* list;
  // ShowData can leave early or by an exception from the query; the destructor then still pairs
  // this BeginUpdate with its EndUpdate.
  explicit TListUpdate(TqoListView* l) : list(l) { list->BeginUpdate(); }
  ~TListUpdate() { list->EndUpdate(); }
};

}  // namespace

// The letters are those PostgreSQL writes in access lists, where case matters: 'd' is DELETE and
// 'D' is TRUNCATE. Name goes into the statements by way of the column captions, so it has to stay
// the bare SQL keyword, while Line is free text. An unknown kind yields no privileges, which makes
// ShowData skip the query and GetSource append nothing.
QList<TGrantKind> GrantKinds(int ObjType, int ServerVersion) {
  switch (ObjType) {
    case ot::Table:
    case ot::View:
    case ot::MView: {
      QList<TGrantKind> kinds{
          {u'd', QStringLiteral("DELETE"), QStringLiteral("DELETE(データ削除権)")},
          {u'a', QStringLiteral("INSERT"), QStringLiteral("INSERT(データ追加権)")},
          {u'x', QStringLiteral("REFERENCES"), QStringLiteral("REFERENCES(制約作成権)")},
          {u'r', QStringLiteral("SELECT"), QStringLiteral("SELECT(データ問合せ権)")},
          {u't', QStringLiteral("TRIGGER"), QStringLiteral("TRIGGER(トリガ作成権)")},
          {u'D', QStringLiteral("TRUNCATE"), QStringLiteral("TRUNCATE(データ消去権)")},
          {u'w', QStringLiteral("UPDATE"), QStringLiteral("UPDATE(データ更新権)")}};
      // VACUUM, ANALYZE, CLUSTER, REFRESH, REINDEX and LOCK TABLE by others than the owner.
      if (ServerVersion >= 170000)
        kinds.append(
            {u'm', QStringLiteral("MAINTAIN"), QStringLiteral("MAINTAIN(メンテナンス権)")});
      return kinds;
    }
    case ot::Procedure:
    case ot::Function:
    case ot::Package:
    case ot::PackageBody:
    case ot::Aggregate:
      return {{u'X', QStringLiteral("EXECUTE"), QStringLiteral("EXECUTE(関数実行権)")}};
    case ot::Type:
    case ot::Domain:
      return {{u'U', QStringLiteral("USAGE"), QStringLiteral("USAGE(関数実行権)")}};
    case ot::Sequence:
      return {{u'r', QStringLiteral("SELECT"), QStringLiteral("SELECT(データ問合せ権)")},
              {u'w', QStringLiteral("UPDATE"), QStringLiteral("UPDATE(データ更新権)")},
              {u'U', QStringLiteral("USAGE"), QStringLiteral("USAGE(関数実行権)")}};
    default:
      return {};
  }
}

// Each statement returns the owner, the joined access list and its length as its first three
// columns, and ShowData reads them by position. Parameters are bound by position as well, so the
// schema has to come before the name in the text. In the shared fragment %1 occurs twice and arg()
// replaces both, for example with cl.relacl.
QString GrantAclSQL(int ObjType, int ServerVersion) {
  // The access list joined by line breaks and its length (NULL for none).
  const QString acl = QStringLiteral("pg_catalog.array_to_string(%1, ") + kAclBreakLiteral +
                      QStringLiteral("), pg_catalog.array_length(%1, 1)");
  switch (ObjType) {
    case ot::Table:
    case ot::View:
    case ot::MView:
      // Partitioned and foreign tables are tables of the object list as well.
      return QStringLiteral("SELECT ro.rolname, ") + acl.arg(QStringLiteral("cl.relacl")) +
             QStringLiteral(
                 " FROM pg_catalog.pg_class cl LEFT JOIN pg_catalog.pg_namespace na ON "
                 "cl.relnamespace = na.oid"
                 " LEFT JOIN pg_catalog.pg_roles ro ON cl.relowner = ro.oid"
                 " WHERE (cl.relkind = 'r' or cl.relkind = 'v' or cl.relkind = 'm'"
                 " or cl.relkind = 'p' or cl.relkind = 'f')"
                 " AND na.nspname = :SCHEMA AND cl.relname = :TABLE");
    case ot::Procedure:
    case ot::Function:
    case ot::Aggregate:
      return QStringLiteral("SELECT ro.rolname, ") + acl.arg(QStringLiteral("pr.proacl")) +
             QStringLiteral(
                 " FROM pg_catalog.pg_proc pr LEFT JOIN pg_catalog.pg_namespace na ON "
                 "pr.pronamespace = na.oid"
                 " LEFT JOIN pg_catalog.pg_roles ro ON pr.proowner = ro.oid WHERE pr.oid = "
                 ":FUNCTION");
    // GetPackageCatalogSQL supplies the source of the package rows for the server version; it
    // stands where a table name would and is aliased pkg, the prefix the columns around it rely
    // on.
    case ot::Package:
    case ot::PackageBody:
      return QStringLiteral(" SELECT rol.rolname , pg_catalog.array_to_string(pkg.pkgacl, ") +
             kAclBreakLiteral + QStringLiteral(") , pg_catalog.array_length(pkg.pkgacl, 1) FROM ") +
             GetPackageCatalogSQL(ServerVersion) + QStringLiteral(" pkg") +
             QStringLiteral(
                 " LEFT JOIN pg_catalog.pg_namespace nsp ON pkg.pkgnamespace = nsp.oid") +
             QStringLiteral(" LEFT JOIN pg_catalog.pg_roles rol ON pkg.pkgowner = rol.oid") +
             QStringLiteral(" WHERE") +
             QStringLiteral(" nsp.nspname = :SCHEMA_NAME AND pkg.pkgname = :OBJECT_NAME");
    // A table also has a row type in pg_type, so composite types count only where their pg_class
    // entry has relkind 'c', a type created on its own. Enums, ranges and other base types may
    // have no such entry, which is why pg_class is joined with LEFT JOIN. The category list keeps
    // out base types of the standard categories, such as arrays ('A') and numbers ('N').
    case ot::Type:
      return QStringLiteral("SELECT ro.rolname, ") + acl.arg(QStringLiteral("ty.typacl")) +
             QStringLiteral(
                 ", ty.typtype FROM pg_catalog.pg_type ty LEFT JOIN pg_catalog.pg_namespace na ON "
                 "ty.typnamespace = "
                 "na.oid LEFT JOIN pg_catalog.pg_class cl ON ty.typrelid = cl.oid LEFT JOIN "
                 "pg_catalog.pg_roles ro ON "
                 "ty.typowner = ro.oid WHERE (cl.relkind = 'c' OR ty.typtype = 'e' OR ty.typtype "
                 "= 'r' OR ( ty.typtype = 'b' AND ty.typcategory NOT "
                 "IN('A','B','C','D','E','G','I','N','P','R','S','T','V','X')) )AND na.nspname = "
                 ":SCHEMA AND ty.typname = :TYPE");
    case ot::Domain:
      return QStringLiteral("SELECT ro.rolname, ") + acl.arg(QStringLiteral("ty.typacl")) +
             QStringLiteral(
                 ", ty.typtype FROM pg_catalog.pg_type ty LEFT JOIN pg_catalog.pg_namespace na ON "
                 "ty.typnamespace = "
                 "na.oid LEFT JOIN pg_catalog.pg_roles ro ON ty.typowner = ro.oid WHERE ty.typtype "
                 "= 'd' "
                 "AND na.nspname = :SCHEMA AND ty.typname = :DOMAIN");
    case ot::Sequence:
      return QStringLiteral("SELECT ro.rolname, ") + acl.arg(QStringLiteral("cl.relacl")) +
             QStringLiteral(
                 " FROM pg_catalog.pg_class cl LEFT JOIN pg_catalog.pg_namespace na ON "
                 "cl.relnamespace = na.oid"
                 " LEFT JOIN pg_catalog.pg_roles ro ON cl.relowner = ro.oid WHERE  cl.relkind = 'S'"
                 " AND na.nspname = :SCHEMA AND cl.relname = :SEQUENCE");
    default:
      return QString();
  }
}

QString GrantObjectText(int ObjType, const QString& Schema, const QString& Name,
                        const QString& TypLst) {
  QString word;
  switch (ObjType) {
    case ot::Table:
    case ot::View:
    case ot::MView:
      word = QStringLiteral("TABLE ");
      break;
    case ot::Procedure:
      word = QStringLiteral("PROCEDURE ");
      break;
    // PostgreSQL accepts aggregates under the word FUNCTION in GRANT and REVOKE, but not
    // procedures, which therefore have a case of their own.
    case ot::Function:
    case ot::Aggregate:
      word = QStringLiteral("FUNCTION ");
      break;
    case ot::Package:
    case ot::PackageBody:
      word = QStringLiteral("PACKAGE ");
      break;
    case ot::Type:
      word = QStringLiteral("TYPE ");
      break;
    case ot::Domain:
      word = QStringLiteral("DOMAIN ");
      break;
    case ot::Sequence:
      word = QStringLiteral("SEQUENCE ");
      break;
    default:
      break;
  }
  QString text = word + QuoteObjectName(Schema) + u'.' + QuoteObjectName(Name);
  // Routines may be overloaded, so the schema and name alone would not tell which one is meant.
  // With the list "integer, text" the result ends in "(integer, text)"; an empty list still needs
  // the parentheses.
  if (IsRoutine(ObjType)) text += u'(' + TypLst + u')';
  return text;
}

// Appends nothing when the cell is unchanged, and otherwise one or two statements, each as two
// list entries: the text and ";". From "" to "G" gives one GRANT with grant option; from "G" to
// "*" gives a REVOKE followed by a plain GRANT; from "*" to "" gives one REVOKE. The order in the
// second case matters, since a REVOKE coming last would take the privilege away altogether.
void AppendGrantChange(QStringList& S, const QString& Privilege, const QString& Object,
                       const QString& Role, const QString& Cell, const QString& Read) {
  const QString role = QuoteObjectName(Role);
  const QString grant = QStringLiteral("GRANT ") + Privilege + QStringLiteral(" ON ") + Object +
                        QStringLiteral(" TO ") + role;
  const QString revoke = QStringLiteral("REVOKE ") + Privilege + QStringLiteral(" ON ") + Object +
                         QStringLiteral(" FROM ") + role;
  const QString end = QStringLiteral(";");
  if (Cell == Read) return;
  if (Cell.isEmpty()) {
    S << revoke << end;
  } else if (Cell == kGranted) {
    // Taking the grant option away leaves the privilege: revoked, then granted again.
    if (Read == kGrantOption) S << revoke << end;
    S << grant << end;
  } else if (Cell == kGrantOption) {
    // Everybody cannot pass a privilege on: the grant option of "public" is the privilege.
    if (Role != kPublic)
      S << grant + QStringLiteral(" WITH GRANT OPTION") << end;
    else if (Read.isEmpty())
      S << grant << end;
  }
}

// Builds the widgets and connects the handlers without touching the database; the list has no
// columns and the check list no lines until ShowData. The object names are set for lookup from
// outside, and the Qt parents own the raw pointers kept in the members.
TfraGrant::TfraGrant(QWidget* AOwner) : QWidget(AOwner), FOwner(AOwner) {
  setObjectName(QStringLiteral("fraGrant"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  pnlTop = new QWidget(this);
  pnlTop->setObjectName(QStringLiteral("pnlTop"));
  pnlTop->setFixedHeight(209);
  auto* top = new QHBoxLayout(pnlTop);
  top->setContentsMargins(4, 4, 4, 0);
  grpGrantOption = new QGroupBox(QStringLiteral(" 選択したユーザーの権限 / GRANT OPTION "), pnlTop);
  grpGrantOption->setObjectName(QStringLiteral("grpGrantOption"));
  auto* option = new QVBoxLayout(grpGrantOption);
  chkGrant = new TqoCheckListBox(grpGrantOption);
  chkGrant->setObjectName(QStringLiteral("chkGrant"));
  chkGrant->setEnabled(false);
  option->addWidget(chkGrant);
  top->addWidget(grpGrantOption, 1);

  auto* right = new QVBoxLayout;
  rdoShowMode = new TRadioGroup(QStringLiteral(" 表示対象 "), pnlTop);
  rdoShowMode->setObjectName(QStringLiteral("rdoShowMode"));
  rdoShowMode->SetItems(
      {QStringLiteral("権限付与済みのユーザーのみ表示"), QStringLiteral("全てのユーザーを表示")});
  rdoShowMode->SetItemIndex(0);
  right->addWidget(rdoShowMode);
  right->addStretch(1);
  top->addLayout(right);
  layout->addWidget(pnlTop);

  lblComment = new QLabel(QStringLiteral("\u3000* : 権限付与済\u3000G : GRANT OPTION\u3000"), this);
  lblComment->setObjectName(QStringLiteral("lblComment"));
  lblComment->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(lblComment);

  lstGrant = new TqoListView(this);
  lstGrant->setObjectName(QStringLiteral("lstGrant"));
  lstGrant->SetMultiSelect(true);
  lstGrant->SetReadOnly(true);
  lstGrant->setSelectionBehavior(QAbstractItemView::SelectRows);
  lstGrant->SetSmallImages(frames::MainImages());
  layout->addWidget(lstGrant, 1);

  qryGrant = new TFDQuery(this);
  qryGrant->setObjectName(QStringLiteral("qryGrant"));

  // The signal belongs to the selection model the list has at this moment. A model set on the list
  // later would bring a new selection model, and this connection would have to be made again.
  connect(lstGrant->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          Guarded([this](const QItemSelection&, const QItemSelection&) { lstGrantSelectItem(); }));
  connect(lstGrant, &QAbstractItemView::clicked, this,
          Guarded([this](const QModelIndex&) { lstGrantClick(); }));
  // Both boxes lead to the same handler, because it reads the left and the right state of each
  // line together and derives one cell from them.
  chkGrant->OnClickCheckL = [this] { RunGuarded([this] { chkGrantClick(); }); };
  chkGrant->OnClickCheckR = [this] { RunGuarded([this] { chkGrantClick(); }); };
  rdoShowMode->OnClick = [this] { RunGuarded([this] { rdoShowModeClick(); }); };
}

// Fills the frame in a fixed order: fields, columns, roles, cells, captions, and last the filter
// of the show mode. The object and its kind are kept in fields because GetSource and
// GetSourceReregist build their statements from them later. It rebuilds the whole list, so cells
// edited before are replaced by what the server reports.
void TfraGrant::ShowData(const QString& Schema, const QString& ObjName, int pintOid,
                         const QString& pstrTypLst, const QString& pstrDataType) {
  TqoForm* owner = frames::OwnerEditor(FOwner);
  if (!owner) return;
  L_intOID = pintOid;
  L_strTypLst = pstrTypLst;
  FOwnerForm = owner->OwnerForm();
  FSchema = Schema;
  FObjName = ObjName;
  FObjType = owner->ObjType();
  L_strDataType = FObjType == ot::Type ? pstrDataType : QString();
  FKinds = GrantKinds(FObjType, FOwnerForm ? FOwnerForm->DBVer : 0);
  FOwnerRole.clear();
  const int n = KindCount();

  const TWaitCursor wait;
  const TListUpdate update(lstGrant);
  lstGrant->ClearItems();
  lstGrant->ClearColumns();
  lstGrant->AddColumn(QStringLiteral("ユーザー名"), 200);
  for (const TGrantKind& kind : FKinds) lstGrant->AddColumn(kind.Letter, 90, Qt::AlignHCenter);
  chkGrant->clear();
  for (const TGrantKind& kind : FKinds) chkGrant->addItem(kind.Line);
  chkGrant->setEnabled(false);
  if (!FOwnerForm) return;

  // Every role: the log-in roles (the connected one marked) with everybody, then the others.
  const QStringList empty(2 * n, QString());
  const QString me = FOwnerForm->dbsMain->Params.Values(QStringLiteral("User_Name"));
  QStringList names;
  FOwnerForm->GetUser(names, true);
  for (const QString& name : names) {
    TqoListItem* item = lstGrant->AddItem(name);
    item->SetImageIndex(name == me ? 3 : 2);
    item->SetSubItems(empty);
  }
  FOwnerForm->GetRole(names);
  for (const QString& name : names) {
    TqoListItem* item = lstGrant->AddItem(name);
    item->SetImageIndex(ot::Role);
    item->SetSubItems(empty);
  }
  // Finds a role's line by an exact match of the caption and gives null for a role that is not
  // listed; the callers below skip such a role.
  auto lineOf = [this](const QString& role) -> TqoListItem* {
    for (int i = 0; i < lstGrant->ItemCount(); ++i)
      if (lstGrant->Item(i)->Caption() == role) return lstGrant->Item(i);
    return nullptr;
  };
  // Writes both halves, so a freshly read cell counts as unchanged. With n = 7 privileges, kind 3
  // goes to sub items 3 (shown) and 10 (as read). State index 1 keeps the line when the show mode
  // filters the list.
  auto setCell = [n](TqoListItem* item, int kind, const QString& cell) {
    item->SetSubItem(kind, cell);
    item->SetSubItem(n + kind, cell);
    item->SetStateIndex(1);
  };

  const QString sql = GrantAclSQL(FObjType, FOwnerForm->DBVer);
  if (!sql.isEmpty() && n > 0) {
    frames::BindQuery(qryGrant, FOwnerForm);
    // Closes the query however this block is left, also when reading a field or splitting an item
    // throws.
    struct TClose {
      TFDQuery* query;
      ~TClose() { query->Close(); }
    } close{qryGrant};
    qryGrant->Close();
    qryGrant->SQL.SetText(sql);
    if (IsRoutine(FObjType)) {
      qryGrant->Params()[0].SetAsLargeInt(pintOid);
    } else {
      qryGrant->Params()[0].SetAsString(Schema);
      qryGrant->Params()[1].SetAsString(ObjName);
    }
    qryGrant->Open();
    if (!qryGrant->IsEmpty()) {
      const QString ownerRole = qryGrant->Fields()[0]->AsString();
      FOwnerRole = ownerRole;
      if (qryGrant->Fields()[2]->IsNull()) {
        // No access list: the defaults, the owner's privileges and, for routines and types,
        // those of everybody.
        QList<TqoListItem*> lines{lineOf(ownerRole)};
        // The first test is a range over the numeric object-type codes, so renumbering them would
        // change which kinds get the line of everybody. Aggregates and domains are named one by
        // one beside the range.
        if ((FObjType >= ot::Procedure && FObjType <= ot::Type) || FObjType == ot::Aggregate ||
            FObjType == ot::Domain)
          lines << lineOf(kPublic);
        for (TqoListItem* item : lines)
          if (item)
            for (int k = 0; k < n; ++k) setCell(item, k, kGranted);
      } else {
        const QStringList items =
            qryGrant->Fields()[1]->AsString().split(kAclBreak, Qt::SkipEmptyParts);
        for (const QString& aclItem : items) {
          QString grantee, privileges;
          SplitAclItem(aclItem, ownerRole, grantee, privileges);
          TqoListItem* item = lineOf(grantee);
          if (!item) continue;
          for (int k = 0; k < n; ++k) {
            // The search is case-sensitive and finds the letter's first place; a '*' directly
            // after it marks the grant option. For the privileges "ar*w" the letter 'a' gives "*",
            // 'r' gives "G", 'w' gives "*", and 'd' is not found and leaves its cell empty.
            const qsizetype at = privileges.indexOf(FKinds[k].Letter);
            if (at < 0) continue;
            const bool option = at + 1 < privileges.size() && privileges[at + 1] == u'*';
            setCell(item, k, option ? kGrantOption : kGranted);
          }
          // A role with an access-list item stays visible even when none of its letters belongs to
          // a listed privilege.
          item->SetStateIndex(1);
        }
      }
    }
  }
  // Replaces the single letters set as captions above. GetSource and GetSourceReregist take the
  // privilege keyword from these captions, so they are part of the statements and not just
  // display. Column 0 is the role name, hence k + 1.
  for (int k = 0; k < n; ++k) lstGrant->SetColumnCaption(k + 1, FKinds[k].Name);
  // Runs from the last line to the first, because deleting a line moves the later ones up and a
  // forward loop would skip the line after each deletion.
  if (rdoShowMode->ItemIndex() == 0)
    for (int i = lstGrant->ItemCount() - 1; i >= 0; --i)
      if (lstGrant->Item(i)->StateIndex() != 1) lstGrant->DeleteItem(i);
}

// Runs on each selection change and derives the boxes from the shown cells, so edits not yet saved
// are reflected as well.
void TfraGrant::lstGrantSelectItem() {
  // The privileges of a pseudo-type cannot be changed.
  if (L_strDataType == QLatin1String("p")) return;
  const QList<TqoListItem*> selected = lstGrant->SelectedItems();
  chkGrant->setEnabled(!selected.isEmpty());
  if (selected.isEmpty()) return;
  // Each box shows whether all, some or none of the selected roles hold the privilege.
  for (int k = 0; k < KindCount() && k < chkGrant->count(); ++k) {
    // A role with "G" adds to both counts. With three roles selected holding "*", "*" and "G", the
    // left count is 3 and its box checked, while the right count is 1 and its box partially
    // checked.
    int held = 0, option = 0;
    for (const TqoListItem* item : selected) {
      const QString cell = item->SubItem(k);
      if (HoldsPrivilege(cell)) ++held;
      if (cell == kGrantOption) ++option;
    }
    chkGrant->SetStateL(k, CountState(held, int(selected.size())));
    chkGrant->SetStateR(k, CountState(option, int(selected.size())));
  }
  lstGrantClick();
}

// PostgreSQL has no grant option for everybody, so the right boxes are locked when "public" is the
// sole selection. In a mixed selection they stay usable for the other roles, and chkGrantClick
// treats the public line separately.
void TfraGrant::lstGrantClick() {
  const QList<TqoListItem*> selected = lstGrant->SelectedItems();
  if (selected.isEmpty()) return;
  const bool publicAlone = selected.size() == 1 && selected.first()->Caption() == kPublic;
  for (int k = 0; k < chkGrant->count(); ++k) chkGrant->SetItemEnabledR(k, !publicAlone);
}

// Applies every box to every selected role, not just the box that was clicked. That works because
// a partially checked box leaves the cells alone, so roles that differ in another privilege keep
// their difference. Only the shown half is written; the half as read has to stay untouched for
// GetSource to find the change.
void TfraGrant::chkGrantClick() {
  if (TqoForm* owner = frames::OwnerEditor(FOwner)) owner->SetModified(true);
  for (TqoListItem* item : lstGrant->SelectedItems()) {
    const bool isPublic = item->Caption() == kPublic;
    for (int k = 0; k < KindCount() && k < chkGrant->count(); ++k) {
      QString cell = item->SubItem(k);
      switch (chkGrant->StateL(k)) {
        case Qt::Unchecked:
          cell.clear();
          break;
        case Qt::Checked:
          // A role that holds the grant option keeps it while the option's box leaves it.
          if (cell.isEmpty()) cell = kGranted;
          break;
        default:
          break;
      }
      // Evaluated after the left box and on its result: a checked option sets "G" even on an empty
      // cell, since the option includes the privilege. Unchecking it lowers "G" to "*" and leaves
      // "" and "*" as they are.
      switch (chkGrant->StateR(k)) {
        case Qt::Checked:
          cell = isPublic ? kGranted : kGrantOption;
          break;
        case Qt::Unchecked:
          if (cell == kGrantOption) cell = kGranted;
          break;
        default:
          break;
      }
      item->SetSubItem(k, cell);
    }
  }
}

void TfraGrant::rdoShowModeClick() {
  // The editor reads its object again, and with it the privileges in the new mode.
  SendMessage(FOwner, WM_RELOAD);
  // The reload may have rebuilt the list, so the check list follows whatever selection is left
  // afterwards.
  chkGrant->setEnabled(lstGrant->SelCount() > 0);
}

// Looks at the lines present in the list. In the mode that hides roles without privileges those
// lines are missing, which loses nothing, as their cells could not be edited.
void TfraGrant::GetSource(QStringList& S) {
  const QString object = GrantObjectText(FObjType, FSchema, FObjName, L_strTypLst);
  const int n = KindCount();
  for (int i = 0; i < lstGrant->ItemCount(); ++i) {
    const TqoListItem* item = lstGrant->Item(i);
    for (int k = 0; k < n; ++k)
      AppendGrantChange(S, lstGrant->ColumnCaption(k + 1).trimmed(), object, item->Caption(),
                        item->SubItem(k), item->SubItem(n + k));
  }
}

// Unlike GetSource it ignores the cells as read: a newly created type has none of the earlier
// grants, so the full wanted state has to be written out.
void TfraGrant::GetSourceReregist(QStringList& S) {
  const QString object = GrantObjectText(ot::Type, FSchema, FObjName, QString());
  auto state = [&](const QString& Role, const QStringList& Cells) {
    const QString role = QuoteObjectName(Role);
    for (int k = 0; k < KindCount(); ++k) {
      const QString privilege = lstGrant->ColumnCaption(k + 1).trimmed();
      // value(k) gives an empty text past the end of the list, so passing {} for Cells revokes
      // every privilege of the role. SubItems() holds 2N entries, of which the loop reads the
      // first N, the shown ones.
      const QString cell = Cells.value(k);
      if (cell.isEmpty())
        S << QStringLiteral("REVOKE ") + privilege + QStringLiteral(" ON ") + object +
                 QStringLiteral(" FROM ") + role;
      else
        S << QStringLiteral("GRANT ") + privilege + QStringLiteral(" ON ") + object +
                 QStringLiteral(" TO ") + role +
                 (cell == kGrantOption ? QStringLiteral(" WITH GRANT OPTION") : QString());
      S << QStringLiteral(";");
    }
  };
  bool ownerShown = false, publicShown = false;
  for (int i = 0; i < lstGrant->ItemCount(); ++i) {
    const TqoListItem* item = lstGrant->Item(i);
    ownerShown = ownerShown || item->Caption() == FOwnerRole;
    publicShown = publicShown || item->Caption() == kPublic;
    state(item->Caption(), item->SubItems());
  }
  // A new object gives its owner and everybody their defaults; a role left out of the list
  // held nothing, so the defaults go again.
  if (!FOwnerRole.isEmpty() && !ownerShown) state(FOwnerRole, {});
  if (!publicShown) state(kPublic, {});
}
