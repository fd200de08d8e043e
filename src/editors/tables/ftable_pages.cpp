// The table editor's constraint tree and policy page, and the rows and indexes of its script.
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/tables/ftable.h"
#include "frames/rframes.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/textfile.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QToolButton>

namespace {

// Builds the table editor's constraint tree from the facts read into FFacts, acts on the selected
// entry through the tree's menu, and shows the table's row-level security policies with their
// roles. A node's image index says what kind it is, and its sub items hold what the menu handlers
// and PrimaryKeyName later need, so the order FillConstTree gives them is a contract. Changes come
// back through ShowConstTree, which reads the facts again before the tree is rebuilt. The policy
// page reads the policies through qryPolicy and role names through qryWork, and keeps the
// expressions in the list items for lstPolicySelectItem.
const QString kEnd = QStringLiteral(";");

// A list of oids read from the catalog, joined for an IN list; anything that is no number is
// left out.
QString OidList(const QString& Text) {
  QStringList oids;
  for (const QString& part : Text.split(u',', Qt::SkipEmptyParts)) {
    bool ok = false;
    // Only the success of the conversion counts; the trimmed text itself goes into the result. "1,
    // x,3" gives "1,3", and a text without numbers gives an empty string, for which the caller
    // must not build an IN list.
    part.trimmed().toULongLong(&ok);
    if (ok) oids << part.trimmed();
  }
  return oids.join(u',');
}

}  // namespace

// ---- Catalog statements ----

QString TableConstRefSQL() {
  // The foreign keys of other tables that point at this table, with their own tables: matched by
  // the referenced table's schema and name (a table of the same name elsewhere is another table),
  // and without the table's own keys on itself, which its CREATE text holds.
  return QStringLiteral(
      "SELECT N.nspname, C.conname, RT.relname FROM   pg_catalog.pg_constraint C LEFT JOIN "
      "pg_catalog.pg_namespace N "
      "ON C.connamespace = N.oid LEFT JOIN pg_catalog.pg_class CL ON C.confrelid = CL.oid LEFT "
      "JOIN "
      "pg_catalog.pg_namespace RN ON CL.relnamespace = RN.oid LEFT JOIN pg_catalog.pg_class RT ON "
      "C.conrelid = RT.oid "
      "WHERE C.contype = 'f' AND RN.nspname = :SCHEMA AND CL.relname = :TBLNAME AND C.conrelid "
      "<> C.confrelid ORDER BY N.nspname, RT.relname, C.conname");
}

// The policies are left-joined to the table's row, so a table without policies still returns one
// row, with its relrowsecurity and a null polname. ShowPolicy reads the columns by position, so
// their order must stay in step with it. The role oids arrive as one text such as "16384,16385".
QString TablePolicySQL() {
  return QStringLiteral(
      "SELECT  CLS.relrowsecurity, POL.polname, POL.polcmd, "
      "pg_catalog.array_to_string(POL.polroles , ',' ) "
      "AS ROLEOID, pg_catalog.pg_get_expr(POL.polqual, POL.polrelid) AS Qual, "
      "pg_catalog.pg_get_expr(POL.polwithcheck, "
      "POL.polrelid) AS WithCheck FROM pg_catalog.pg_class CLS LEFT JOIN pg_catalog.pg_namespace "
      "NMS ON "
      "CLS.relnamespace = NMS.oid LEFT JOIN pg_catalog.pg_policy POL ON CLS.oid = POL.polrelid "
      "WHERE "
      "NMS.nspname = :SCHEMA AND CLS.relname = :TBLNAME");
}

// ---- Constraint tree ----

QList<TqoTreeNode*> TfrmTable::TreeEntries(int Image) const {
  // Groups are recognised by their image index, not their caption. The nodes still belong to the
  // tree: the pointers hold only until FillConstTree clears it.
  QList<TqoTreeNode*> entries;
  for (int i = 0; i < lstConst->topLevelItemCount(); ++i) {
    auto* group = static_cast<TqoTreeNode*>(lstConst->topLevelItem(i));
    if (group->ImageIndex() != Image) continue;
    for (int c = 0; c < group->Count(); ++c) entries << group->Item(c);
  }
  return entries;
}

// Reads the displayed tree rather than FFacts, by comparing the first sub item with the text
// FillConstTree writes there; the two literals must stay equal. Returns an empty name when the
// tree lists no key, as for a new table.
QString TfrmTable::PrimaryKeyName() const {
  for (TqoTreeNode* node : TreeEntries(ot::Constraint))
    if (node->SubItems().value(0) == u"PRIMARY KEY") return node->Text();
  return QString();
}

void TfrmTable::ShowConstTree() {
  if (!IsNew()) {
    // Declared before ReadFacts so that qryTable is closed even when reading throws; in that case
    // the old tree stays, as FillConstTree is not reached. The close is guarded because an
    // exception leaving a destructor would end the program.
    struct TClose {
      TFDQuery* q;
      ~TClose() {
        RunGuarded([this] { q->Close(); });
      }
    } close{qryTable};
    ReadFacts();
  }
  FillConstTree();
}

void TfrmTable::PartsChanged(TfrmObject* Owner, const QString& Schema, const QString& Table) {
  if (!frmMain || !Owner) return;
  // The matching editors are collected first and refreshed afterwards. A refresh runs queries, and
  // an editor destroyed in the meantime turns its QPointer null and is passed over instead of
  // being called.
  QList<QPointer<TfrmTable>> editors;
  for (QMdiSubWindow* sub : frmMain->MdiArea()->subWindowList())
    if (auto* table = qobject_cast<TfrmTable*>(sub->widget());
        table && table->Connection() == Owner && !table->IsNew() && table->SchemaText() == Schema &&
        table->NameText() == Table)
      editors << table;
  for (const QPointer<TfrmTable>& table : editors)
    if (table) RunGuarded([&] { table->ShowConstTree(); });
}

void TfrmTable::FillConstTree() {
  const frames::TUpdateScope updates(lstConst);
  // Deletes the nodes of the previous fill, so no node pointer taken earlier may be used after
  // this.
  lstConst->clear();
  const auto group = [this](const QString& text, int image) {
    TqoTreeNode* node = lstConst->AddChild(nullptr, text);
    node->SetImageIndex(image);
    return node;
  };
  // The three groups are added even when they stay empty or the table is new; an existing table's
  // empty group is still a place to call New from.
  TqoTreeNode* constraints = group(QStringLiteral("CONSTRAINT"), ot::Constraint);
  TqoTreeNode* indexes = group(QStringLiteral("INDEX"), ot::Index);
  TqoTreeNode* triggers = group(QStringLiteral("TRIGGER"), ot::Trigger);
  // Sub item 0 is the kind shown, 1 the definition or column list, 2 the schema where one is
  // given. Opening and deleting indexes and triggers rely on position 2.
  const auto entry = [](TqoTreeNode* parent, bool first, const QString& text, int image,
                        const QStringList& subItems) {
    auto* node = new TqoTreeNode;
    node->SetText(text);
    node->SetImageIndex(image);
    node->SetSubItems(subItems);
    if (first)
      parent->insertChild(0, node);
    else
      parent->addChild(node);
  };
  if (!IsNew()) {
    // The key first, then the others by name; a check that mentions NOT NULL is not listed.
    for (const TTableConstraintFacts& c : FFacts.Constraints) {
      if (c.Hidden) continue;
      switch (c.Type.unicode()) {
        case 'p':
          // The facts come in name order, so the key is inserted at the front: a_check, t_pkey,
          // u_name are shown as t_pkey, a_check, u_name.
          entry(constraints, true, c.Name, ot::Constraint, {QStringLiteral("PRIMARY KEY"), c.Text});
          break;
        case 'u':
          entry(constraints, false, c.Name, ot::Constraint, {QStringLiteral("UNIQUE"), c.Text});
          break;
        case 'f':
          entry(constraints, false, c.Name, ot::Constraint,
                {QStringLiteral("FOREIGN KEY"), c.Text, FFacts.Schema});
          break;
        case 'x':
          entry(constraints, false, c.Name, ot::Constraint,
                {QStringLiteral("EXCLUDE"), c.Text, FFacts.Schema});
          break;
        case 'c':
          entry(constraints, false, c.Name, ot::Constraint, {QStringLiteral("CHECK"), c.Text});
          break;
        default:
          break;
      }
    }
    // An index entry carries its own schema and its uniqueness as text; the open and delete
    // commands take the schema from here.
    for (const TTableIndexFacts& index : FFacts.Indexes)
      entry(indexes, false, index.Name, ot::Index,
            {index.Unique ? QStringLiteral("UNIQUE INDEX") : QStringLiteral("NONUNIQUE INDEX"),
             index.Columns, index.Schema});
    for (const TTableTriggerFacts& trigger : FFacts.Triggers)
      entry(triggers, false, trigger.Name, ot::Trigger,
            {QStringLiteral("TRIGGER"), QString(), trigger.Schema});
  }
  for (TqoTreeNode* g : {constraints, indexes, triggers}) g->setExpanded(true);
  lstConst->scrollToTop();
}

void TfrmTable::popConstPopup() {
  // Everything starts disabled, so the early return for no selection or a new table leaves no
  // command available.
  for (QAction* item : {mnuConstOpen, mnuConstDelete, mnuConstNew}) item->setEnabled(false);
  mnuConstNew->setIcon(QIcon());
  TqoTreeNode* node = lstConst->Selected();
  if (!node || IsNew()) return;
  const bool change = !ToastReadOnly();
  // Level 1 is an entry, level 0 a group. A group offers only New, and opening an entry stays
  // possible when changes are not.
  if (node->Level() == 1) {
    mnuConstOpen->setEnabled(true);
    mnuConstDelete->setEnabled(change);
  }
  mnuConstNew->setEnabled(change);
  // A group and its entries share one image, so New shows the icon of the kind it will create
  // wherever in the group the selection is.
  mnuConstNew->setIcon(frames::MainIcon(node->ImageIndex()));
}

void TfrmTable::mnuConstOpenClick() {
  TqoTreeNode* node = lstConst->Selected();
  if (!node || node->Level() != 1 || IsNew()) return;
  TfrmObject* owner = Connection();
  // Empty for primary key, unique and check entries, which get no third sub item; only the index
  // and trigger branches use it.
  const QString entrySchema = node->SubItems().value(2);
  switch (node->ImageIndex()) {
    case ot::Index:
    case 115:
      // The window's Create hook may be unset, in which case the command does nothing.
      if (Neighbours.frmIndex.Create)
        Neighbours.frmIndex.Create(owner, entrySchema, node->Text(), TOpenMode(AppOption.OpenMode),
                                   QString());
      break;
    case ot::Trigger:
      // The table's name goes along because a trigger's name is unique only within its table.
      if (Neighbours.frmTrigger.Create)
        Neighbours.frmTrigger.Create(owner, entrySchema, node->Text(),
                                     TOpenMode(AppOption.OpenMode), NameText());
      break;
    case ot::Constraint:
      // Uses the table's schema, not the entry's, since not every constraint entry carries one.
      if (Neighbours.frmConst.Create)
        Neighbours.frmConst.Create(owner, SchemaText(), node->Text(), NameText());
      break;
    default:
      break;
  }
}

void TfrmTable::mnuConstDeleteClick() {
  TqoTreeNode* node = lstConst->Selected();
  if (!node || node->Level() != 1 || IsNew() || ToastReadOnly()) return;
  QString question, sql, done;
  const QString table = Quote(SchemaText()) + u'.' + Quote(NameText());
  switch (node->ImageIndex()) {
    case ot::Index:
    case 115:
      question = QStringLiteral("インデックスを削除しますか？");
      // An index is dropped by its schema and name alone, without the table.
      sql = QStringLiteral("DROP INDEX ") + Quote(node->SubItems().value(2)) + u'.' +
            Quote(node->Text());
      done = QStringLiteral("インデックスが削除されました。");
      break;
    case ot::Trigger:
      question = QStringLiteral("トリガーを削除しますか？");
      // A trigger has no schema of its own in SQL, so the schema qualifies the table after ON.
      sql = QStringLiteral("DROP TRIGGER ") + Quote(node->Text()) + QStringLiteral(" ON ") +
            Quote(node->SubItems().value(2)) + u'.' + Quote(NameText());
      done = QStringLiteral("トリガーが削除されました。");
      break;
    case ot::Constraint:
      question = QStringLiteral("制約を削除しますか？");
      sql = QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP CONSTRAINT ") +
            Quote(node->Text());
      done = QStringLiteral("制約が削除されました。");
      break;
    default:
      // Leaves before the question, so an empty statement is never run.
      return;
  }
  // No is the default button, and any answer but Yes leaves the database untouched.
  if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
  // If this throws, neither the success message nor the refresh below is reached.
  Connection()->ExecuteSQL(sql);
  ShowMessageBox(done, MB_ICONINFORMATION);
  // Rebuilding deletes the selected node, so node must not be used after this call.
  ShowConstTree();
}

void TfrmTable::mnuConstNewClick() {
  TqoTreeNode* node = lstConst->Selected();
  if (!node || IsNew() || ToastReadOnly()) return;
  TfrmObject* owner = Connection();
  // Works from a group as well as from an entry, as both carry the kind's image. The empty name
  // passed on stands for a new object, and the schema is the table's, not the selected entry's.
  switch (node->ImageIndex()) {
    case ot::Index:
    case 115:
      if (Neighbours.frmIndex.Create)
        Neighbours.frmIndex.Create(owner, SchemaText(), QString(), omDefine, NameText());
      break;
    case ot::Trigger:
      if (Neighbours.frmTrigger.Create)
        Neighbours.frmTrigger.Create(owner, SchemaText(), QString(), omDefine, NameText());
      break;
    case ot::Constraint:
      if (Neighbours.frmConst.Create)
        Neighbours.frmConst.Create(owner, SchemaText(), QString(), NameText());
      break;
    default:
      break;
  }
}

// ---- Policies ----

void TfrmTable::ShowPolicy() {
  // Row-level security came with PostgreSQL 9.5; the catalog columns and pg_policy do not exist
  // before it.
  if (ServerVersion() < 90500) return;
  {
    // Signals are blocked so that setting the box from code does not run what a user's click
    // would.
    const QSignalBlocker block(chkPolicy);
    chkPolicy->setChecked(false);
  }
  lstPolicy->BeginUpdate();
  // Pairs EndUpdate with BeginUpdate and closes both queries on every way out, including an
  // exception from Open.
  struct TEnd {
    TfrmTable* form;
    ~TEnd() {
      form->lstPolicy->EndUpdate();
      RunGuarded([this] { form->qryPolicy->Close(); });
      RunGuarded([this] { form->qryWork->Close(); });
    }
  } end{this};
  lstPolicy->ClearItems();
  lstRole->ClearItems();
  txtSecurity->Lines().Clear();
  txtWithCheck->Lines().Clear();

  struct TRow {
    QString name, command, roles, qual, check;
  };
  // The policies are copied out first, so qryPolicy is closed before qryWork looks up the roles of
  // each one.
  QList<TRow> rows;
  qryPolicy->Close();
  qryPolicy->ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
  qryPolicy->ParamByName(QStringLiteral("TBLNAME")).SetAsString(NameText());
  qryPolicy->Open();
  for (; !qryPolicy->Eof(); qryPolicy->Next()) {
    {
      const QSignalBlocker block(chkPolicy);
      // The same table setting is on every row, so setting it repeatedly changes nothing. It comes
      // before the null check, because a table without policies has its setting only on that one
      // row.
      chkPolicy->setChecked(qryPolicy->Fields()[0]->AsBoolean());
    }
    if (qryPolicy->Fields()[1]->IsNull()) continue;
    rows.append({qryPolicy->Fields()[1]->AsString(), qryPolicy->Fields()[2]->AsString(),
                 qryPolicy->Fields()[3]->AsString(), qryPolicy->Fields()[4]->AsString(),
                 qryPolicy->Fields()[5]->AsString()});
  }
  qryPolicy->Close();
  for (const TRow& row : rows) {
    TqoListItem* item = lstPolicy->AddItem(row.name);
    // The codes are those of polcmd: r SELECT, a INSERT, w UPDATE, d DELETE, * all commands. A
    // policy with "w" is marked only in the third column, one with "*" in all four.
    const auto mark = [&row](const char* command) {
      return row.command == QLatin1String(command) || row.command == u"*" ? QStringLiteral("*")
                                                                          : QString();
    };
    QStringList names;
    const QString oids = OidList(row.roles);
    // IN () is a syntax error, so without oids no query runs and the role text stays empty.
    if (!oids.isEmpty()) {
      qryWork->Close();
      // Parameter creation is off while the text is set, as the values are already in it and the
      // colons of the cast name no parameter. It is switched on again because qryWork is shared.
      qryWork->ResourceOptions.ParamCreate = false;
      qryWork->SQL.SetText(
          QStringLiteral(
              "SELECT rolname FROM pg_catalog.pg_roles WHERE OID::pg_catalog.int8 IN (") +
          oids + QStringLiteral(") ORDER BY rolname"));
      qryWork->ResourceOptions.ParamCreate = true;
      qryWork->Open();
      for (; !qryWork->Eof(); qryWork->Next()) names << qryWork->Fields()[0]->AsString();
      qryWork->Close();
    }
    // Positions 0 to 3 are the command marks, 4 the role names, 5 the USING expression, 6 the WITH
    // CHECK expression; lstPolicySelectItem reads 4, 5 and 6 by number.
    item->SetSubItems({mark("r"), mark("a"), mark("w"), mark("d"), names.join(QStringLiteral(", ")),
                       row.qual, row.check});
  }
  // Reached only when the box and the whole list were filled; an exception above skips it.
  chkPolicy->Save();
}

void TfrmTable::lstPolicySelectItem() {
  lstRole->ClearItems();
  txtSecurity->Lines().Clear();
  txtWithCheck->Lines().Clear();
  TqoListItem* item = lstPolicy->Selected();
  // With nothing selected the details stay cleared rather than showing the previous policy.
  if (!item) return;
  QStringList literals;
  for (const QString& name :
       item->SubItem(4).split(QRegularExpression(QStringLiteral("[, ]")), Qt::SkipEmptyParts))
    literals << QuoteLiteral(name);
  // A policy without listed roles skips the query but still gets its expressions shown below.
  if (!literals.isEmpty()) {
    TFDQuery* q = qryWork;
    q->Close();
    // The names stand in the text as literals and may contain a colon, which must not become a
    // parameter.
    q->ResourceOptions.ParamCreate = false;
    q->SQL.SetText(
        QStringLiteral(
            " SELECT CASE rolcanlogin          WHEN TRUE THEN 'USER'          ELSE "
            "'ROLE'        END AS OBJTYPE,       rolname FROM   pg_catalog.pg_roles WHERE  rolname "
            "IN  (") +
        literals.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY     rolname"));
    q->ResourceOptions.ParamCreate = true;
    q->Open();
    const QString self = ConnectionParam("User_Name");
    for (; !q->Eof(); q->Next()) {
      const QString name = q->Fields()[1]->AsString();
      TqoListItem* role = lstRole->AddItem(name);
      // A role that cannot log in gets the role image; of those that can, the connection's own
      // user gets User and the others User2.
      if (q->Fields()[0]->AsString() == u"ROLE")
        role->SetImageIndex(ot::Role);
      else
        role->SetImageIndex(name == self ? ot::User : ot::User2);
    }
    q->Close();
  }
  // Both expressions come from the list item, as ShowPolicy read them, so selecting a policy does
  // not query it again.
  txtSecurity->Lines().SetText(item->SubItem(5));
  txtWithCheck->Lines().SetText(item->SubItem(6));
}
