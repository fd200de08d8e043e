/*
 * Shows the inheritance or partition family of a table as a tree and, below it, the constraints,
 * indexes and triggers of the selected member, with commands to open, create and drop them.
 * prcShowData stores the editor's own table, then fills the upper tree and the lower one;
 * selecting a member refills the lower tree alone. The trees carry the state: a table node's text
 * is its quoted qualified name and is split again whenever the name is needed, the first sub item
 * is the oid, and in the lower tree the image index is also the object type. Commands that create
 * or drop something end by loading everything again.
 */
#include "frames/rpartition.h"

#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "frames/rframes.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "services/qosub_args.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QVBoxLayout>

#include <memory>

namespace {

// Goes into two catalog statements as the separator of column numbers; prcGetIndexCols splits the
// index one again.
const QString kLineBreak = QStringLiteral("\r\n");
// The schema of a trigger function's node.
constexpr int kFunctionSchemaRole = Qt::UserRole + 64;  // clear of the roles the tree node uses

// The family tree never goes deeper than this below a root, the search for a top ancestor never
// takes more lookups and the search for further roots never adds more root trees.
constexpr int kMaxLevel = 64;
constexpr int kMaxLookups = 101;
constexpr int kMaxRoots = 101;

// Statements made of pieces that each begin with a blank, joined directly.
QString Pieces(std::initializer_list<const char*> Parts) {
  // The leading blank separates each piece from the one before, so pieces need no blanks at their
  // ends. The statements open their conditions with "WHERE 0 = 0", so every real condition can
  // begin with AND and be added or removed alone.
  QString text;
  for (const char* part : Parts) text += QLatin1Char(' ') + QString::fromUtf8(part);
  return text;
}

// A sub item that is an oid.
bool ReadOid(const QString& Text, qint64& Oid) {
  // On text that is no number, such as the empty sub items of the group lines, it returns false
  // and leaves Oid as the caller set it.
  bool ok = false;
  const qint64 value = Text.toLongLong(&ok);
  if (ok) Oid = value;
  return ok;
}

// Both trees need the custom context menu policy, without which the signal behind the pop-up menus
// is not sent. Expanding on double click is off because a double click opens the object's editor.
TqoTreeView* ObjectTree(const char* Name, THeaderControl* Header, QWidget* Parent) {
  auto* tree = new TqoTreeView(Parent);
  tree->setObjectName(QLatin1String(Name));
  tree->SetImages(frames::MainImages());
  tree->SetHeaderControl(Header);
  tree->SetRowSelect(true);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  tree->setExpandsOnDoubleClick(false);
  return tree;
}

}  // namespace

// ---- Catalog statements ----

// Every kind of table that can stand in a family: ordinary, partitioned (whose family holds its
// partitions) and foreign tables.
QString PartitionTableOidSQL() {
  return Pieces(
      {"SELECT c.oid FROM pg_catalog.pg_class c LEFT OUTER JOIN pg_catalog.pg_namespace ns ON "
       "ns.oid = "
       "c.relnamespace",
       "WHERE 0 = 0", "AND relkind IN ('r', 'p', 'f')", "AND ns.nspname  = :nspname",
       "AND relname  = :relname"});
}

QString PartitionParentSQL() {
  return Pieces({"SELECT inhparent , inhseqno FROM pg_catalog.pg_inherits", "WHERE 0 = 0",
                 "AND inhrelid = :MY_OID"});
}

// The order by oid gives siblings the same sequence on every load.
QString PartitionChildrenSQL() {
  return Pieces({"SELECT inh.inhrelid FROM pg_catalog.pg_inherits inh", "WHERE 0 = 0",
                 "AND inh.inhparent = :OYA_OID", "ORDER BY inhrelid"});
}

// The NOT NULL constraints that PostgreSQL 18 keeps in pg_constraint (contype 'n') are no
// constraints of this page: they belong to their columns, as on every earlier server, and are
// neither listed nor counted.

QString PartitionDetailSQL(int ServerVersion) {
  // A table without a tablespace of its own lies in the default tablespace of its database. A
  // partitioned table (from PostgreSQL 10) shows its partition key, a partition its bound
  // (a default partition's is DEFAULT); a member of a plain inheritance family has neither.
  const char* const partitioning = ServerVersion >= 100000
                                       ? ", pg_catalog.pg_get_partkeydef(c.oid) AS \"partkey\" , "
                                         "pg_catalog.pg_get_expr(c.relpartbound, c.oid) AS "
                                         "\"partbound\""
                                       : ", NULL AS \"partkey\" , NULL AS \"partbound\"";
  // ReadDetails reads these columns by position, 0 to 9, and two of them even share the name
  // "hasindex", so new columns belong at the end. The first of the two counts indexes that back no
  // constraint, the second all indexes. Before PostgreSQL 10 two NULL columns stand in for the
  // partition key and bound, which keeps the positions the same on every server.
  return Pieces(
      {"SELECT c.relname , ns.nspname",
       ", (SELECT pg_catalog.count(indexrelid) FROM pg_catalog.pg_index ix WHERE ix.indrelid  = "
       "c.oid  AND "
       "NOT "
       "EXISTS(SELECT con.oid FROM pg_catalog.pg_constraint con WHERE con.conindid = "
       "ix.indexrelid)) AS "
       "\"hasindex\"",
       ", (SELECT pg_catalog.count(indexrelid) FROM pg_catalog.pg_index ix WHERE ix.indrelid  = "
       "c.oid) AS "
       "\"hasindex\"",
       ", EXISTS(SELECT oid FROM pg_catalog.pg_constraint con WHERE con.contype = 'p' AND "
       "con.conrelid  = "
       "c.oid) AS \"haspkey\"",
       ", (SELECT pg_catalog.count(oid) FROM pg_catalog.pg_constraint con WHERE con.conrelid  = "
       "c.oid AND "
       "con.contype "
       "<> 'n') AS \"hascons\"",
       ", (SELECT pg_catalog.count(oid) FROM pg_catalog.pg_trigger trg WHERE trg.tgrelid = c.oid "
       "AND "
       "trg.tgisinternal "
       "= False) AS \"hastrigger\"",
       ", COALESCE(ts.spcname , (SELECT spcname FROM pg_catalog.pg_database D LEFT JOIN "
       "pg_catalog.pg_tablespace tsd ON "
       "D.dattablespace = tsd.oid WHERE D.datname = pg_catalog.current_database() )) AS tbs_name",
       partitioning, "FROM pg_catalog.pg_class c",
       "LEFT JOIN pg_catalog.pg_namespace ns ON ns.oid = c.relnamespace",
       "LEFT JOIN pg_catalog.pg_tablespace ts ON ts.oid = c.reltablespace", "WHERE 0 = 0",
       "AND c.oid = :MY_OID"});
}

// pg_get_constraintdef repeats the constraint's kind, which has a column of its own here, so it is
// cut off. "PRIMARY KEY " and "FOREIGN KEY " have 12 characters, so the rest starts at 13; "UNIQUE
// " has 7, so it starts at 8. For "EXCLUDE USING gist (...)" the text " USING " is found at 8, and
// 8 + 7 = 15 is where "gist" begins. A check constraint shows its bare expression.
QString PartitionConstraintSQL() {
  return QStringLiteral(
             " SELECT C.conname, C.contype, C.oid, CL2.oid AS \"table_oid\",  "
             "pg_catalog.array_to_string( "
             "c.conkey , '") +
         kLineBreak +
         QStringLiteral(
             "') AS \"strconkey\", N.nspname, CL.relname, C.confdeltype,CASE C.contype    WHEN "
             "'p' THEN substring(pg_catalog.pg_get_constraintdef(C.oid), 13)    WHEN 'u' THEN "
             "substring(pg_catalog.pg_get_constraintdef(C.oid), 8)    WHEN 'f' THEN "
             "substring(pg_catalog.pg_get_constraintdef(C.oid), 13)    WHEN 'c' THEN "
             "pg_catalog.pg_get_expr(C.conbin, "
             "C.conrelid)    WHEN 'x' THEN substring(pg_catalog.pg_get_constraintdef(C.oid), "
             "pg_catalog.strpos(pg_catalog.pg_get_constraintdef(C.oid), ' USING ') + 7) END AS "
             "\"constraintdef\" FROM "
             "pg_catalog.pg_constraint C LEFT JOIN pg_catalog.pg_namespace N ON C.connamespace = "
             "N.oid LEFT JOIN "
             "pg_catalog.pg_class CL    ON C.conindid = CL.oid LEFT JOIN pg_catalog.pg_class CL2   "
             "ON C.conrelid = "
             "CL2.oid WHERE 0 = 0 AND C.contype <> 'n' AND N.nspname = :SCHEMA AND CL2.relname = "
             ":TABNAME ORDER BY C.conname");
}

// Indexes that back a constraint are left out, since the constraint group already lists them.
// indkey gives the column numbers as text, joined by line breaks, and indexprs the text of indexed
// expressions.
QString PartitionIndexSQL() {
  return QStringLiteral(
             " SELECT C.relname , N.nspname , I.indisunique , I.indexrelid , C2.oid AS "
             "\"table_oid\" , pg_catalog.array_to_string( I.indkey , '") +
         kLineBreak +
         QStringLiteral(
             "') AS \"strindkey\" , pg_catalog.pg_get_expr(I.indexprs , I.indrelid) AS "
             "\"strindkey2\" FROM "
             "pg_catalog.pg_class C LEFT JOIN pg_catalog.pg_namespace N ON C.relnamespace = N.oid "
             "LEFT JOIN pg_catalog.pg_index I "
             "ON C.oid = I.indexrelid LEFT JOIN pg_catalog.pg_am AM ON C.relam = AM.oid LEFT JOIN "
             "pg_catalog.pg_tablespace T ON C.reltablespace = T.oid LEFT JOIN pg_catalog.pg_class "
             "C2 ON I.indrelid = "
             "C2.oid WHERE 0 = 0 AND C.relkind = 'i' AND NOT EXISTS(SELECT con.oid FROM "
             "pg_catalog.pg_constraint con WHERE con.conindid = C.oid) AND N.nspname = :SCHEMA AND "
             "C2.relname = :TBLNAME");
}

// System columns have negative numbers and are kept out by attnum > 0.
QString PartitionIndexColumnsSQL() {
  return Pieces({"SELECT a.attnum , a.attname FROM pg_catalog.pg_attribute a",
                 "LEFT JOIN pg_catalog.pg_class c ON c.oid = a.attrelid", "WHERE 0 = 0",
                 "AND a.attnum > 0", "AND c.oid = :TABLE_OID", "ORDER BY attnum"});
}

// Internal triggers, such as those PostgreSQL creates for foreign keys, are left out. The function
// comes with its own schema and oid, because it can be in another schema than the table and is
// opened by its oid.
QString PartitionTriggerSQL() {
  return Pieces(
      {"SELECT N.nspname , T.tgname , PN.nspname AS \"pronsp\" , P.oid AS \"procoid\" , "
       "P.proname , T.oid FROM pg_catalog.pg_trigger T",
       "LEFT JOIN pg_catalog.pg_class C ON C.oid = T.tgrelid",
       "LEFT JOIN pg_catalog.pg_namespace N ON N.oid = C.relnamespace",
       "LEFT JOIN pg_catalog.pg_proc P ON P.oid = T.tgfoid",
       "LEFT JOIN pg_catalog.pg_namespace PN ON PN.oid = P.pronamespace", "WHERE 0 = 0",
       "AND N.nspname = :SCHEMA", "AND C.relname = :TBLNAME", "AND T.tgisinternal = False",
       "ORDER BY T.tgname"});
}

// In the pattern the underscore is escaped, so it stands for itself and not for any character:
// pg_toast is left out, while a schema named pgdata stays. pg_catalog is let in again by name.
QString PartitionSchemaSQL() {
  return QStringLiteral(
      "SELECT NS.nspname FROM pg_catalog.pg_namespace NS LEFT JOIN pg_catalog.pg_roles RO ON "
      "RO.oid = NS.nspowner "
      "WHERE (NOT(NS.nspname LIKE 'pg\\_%'::pg_catalog.text) OR NS.nspname = 'pg_catalog') ORDER "
      "BY 1");
}

// Undoes the quoting of node and label texts. For "a.b"."c""d" the dot inside the first quotes is
// passed over, the schema becomes a.b and the name c"d. A doubled quote flips the flag twice and
// so does not end the quoted part. Text without a separating dot is taken as a name with an empty
// schema, which is how plain constraint or trigger names come out.
void SplitQualifiedText(const QString& Text, QString& Schema, QString& Name) {
  // Quoted parts may hold dots of their own: the separator is the dot outside double quotes.
  qsizetype at = -1;
  bool quoted = false;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    if (Text[i] == u'"')
      quoted = !quoted;
    else if (Text[i] == u'.' && !quoted) {
      at = i;
      break;
    }
  }
  const auto unquote = [](QString s) {
    s = StripDoubleQuotes(s);
    return s.replace(QStringLiteral("\"\""), QStringLiteral("\""));
  };
  if (at < 0) {
    Schema.clear();
    Name = unquote(Text);
    return;
  }
  Schema = unquote(Text.left(at));
  Name = unquote(Text.mid(at + 1));
}

// ---- Construction ----

TfraPartition::TfraPartition(QWidget* AOwner) : QWidget(AOwner), FOwner(AOwner) {
  setObjectName(QStringLiteral("fraPartition"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  splConst = new QSplitter(Qt::Vertical, this);
  splConst->setObjectName(QStringLiteral("splConst"));
  splConst->setChildrenCollapsible(false);
  layout->addWidget(splConst);

  auto* pnlTables = new QWidget(splConst);
  pnlTables->setObjectName(QStringLiteral("pnlTables"));
  auto* tables = new QVBoxLayout(pnlTables);
  tables->setContentsMargins(0, 0, 0, 0);
  tables->setSpacing(0);
  // Section 0 is the node's text and section i + 1 shows sub item i, so the sections have to be
  // added in the order in which ReadDetails fills the sub items.
  hedTables = new THeaderControl(pnlTables);
  hedTables->setObjectName(QStringLiteral("hedTables"));
  hedTables->AddSection(QStringLiteral("パーティションテーブル"), 340);
  hedTables->AddSection(QStringLiteral("OID"), 60);
  hedTables->AddSection(QStringLiteral("主キー"), 68);
  hedTables->AddSection(QStringLiteral("制約"), 80);
  hedTables->AddSection(QStringLiteral("インデックス"), 120);
  hedTables->AddSection(QStringLiteral("トリガー"), 80);
  hedTables->AddSection(QStringLiteral("テーブルスペース"), 140);
  hedTables->AddSection(QStringLiteral("パーティションキー"), 150);
  hedTables->AddSection(QStringLiteral("パーティション境界"), 300);
  // What tells the members of a partitioned family apart stands beside their names; the sub
  // items keep their order (the OID first), only the columns are shown in another.
  hedTables->moveSection(7, 1);
  // The first move shifts sections 1 to 6 one place to the right and leaves the bound at 8, so 8
  // is still correct here. The columns then read name, key, bound, OID and the rest. Done in the
  // other order, the key would already have moved from 7 to 8.
  hedTables->moveSection(8, 2);
  lstTables = ObjectTree("lstTables", hedTables, pnlTables);
  tables->addWidget(hedTables);
  tables->addWidget(lstTables, 1);
  splConst->addWidget(pnlTables);

  pnlConst = new QWidget(splConst);
  pnlConst->setObjectName(QStringLiteral("pnlConst"));
  auto* objects = new QVBoxLayout(pnlConst);
  objects->setContentsMargins(0, 2, 0, 0);
  objects->setSpacing(0);
  auto* selRow = new QHBoxLayout;
  selRow->setContentsMargins(4, 2, 4, 2);
  lblSelTitle = new QLabel(QStringLiteral("選択中のテーブル："), pnlConst);
  lblSelTitle->setObjectName(QStringLiteral("lblSelTitle"));
  lblSelTable = new QLabel(pnlConst);
  lblSelTable->setObjectName(QStringLiteral("lblSelTable"));
  lblSelTable->setTextFormat(Qt::PlainText);
  selRow->addWidget(lblSelTitle);
  selRow->addWidget(lblSelTable, 1);
  objects->addLayout(selRow);
  hedConst = new THeaderControl(pnlConst);
  hedConst->setObjectName(QStringLiteral("hedConst"));
  hedConst->AddSection(QStringLiteral("名前"), 260);
  hedConst->AddSection(QStringLiteral("OID"), 60);
  hedConst->AddSection(QStringLiteral("種別"), 90);
  hedConst->AddSection(QStringLiteral("パラメータ"), 448);  // takes the rest of the width
  lstConst = ObjectTree("lstConst", hedConst, pnlConst);
  objects->addWidget(hedConst);
  objects->addWidget(lstConst, 1);
  splConst->addWidget(pnlConst);
  // Extra height goes to the table tree, while the lower pane keeps its size.
  splConst->setStretchFactor(0, 1);
  splConst->setStretchFactor(1, 0);
  splConst->setSizes({300, 200});

  const auto action = [this](const char* name, const QString& caption, int image,
                             void (TfraPartition::*handler)()) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    a->setIcon(frames::MainIcon(image));
    // The action and the member pointer are captured by value, because the connection outlives
    // this call of the lambda and its parameters.
    connect(a, &QAction::triggered, this, Guarded([this, a, handler](bool) {
              if (a->isEnabled()) (this->*handler)();
            }));
    return a;
  };
  actOpenTable =
      action("actOpenTable", QStringLiteral("開く"), 17, &TfraPartition::actOpenTableExecute);
  // Object-type codes serve as image indexes in the shared image list, here and for the tree
  // nodes.
  actNewTable = action("actNewTable", QStringLiteral("新規作成"), ot::Table,
                       &TfraPartition::actNewTableExecute);
  actDeleteTable =
      action("actDeleteTable", QStringLiteral("削除"), 41, &TfraPartition::actDeleteTableExecute);
  actOpenConst =
      action("actOpenConst", QStringLiteral("開く"), 17, &TfraPartition::actOpenConstExecute);
  actNewConst = action("actNewConst", QStringLiteral("新規作成"), ot::Trigger,
                       &TfraPartition::actNewConstExecute);
  actDeleteConst =
      action("actDeleteConst", QStringLiteral("削除"), 41, &TfraPartition::actDeleteConstExecute);
  popTables = new QMenu(this);
  popTables->setObjectName(QStringLiteral("popTables"));
  popTables->addActions({actOpenTable, actNewTable, actDeleteTable});
  popConst = new QMenu(this);
  popConst->setObjectName(QStringLiteral("popConst"));
  popConst->addActions({actOpenConst, actNewConst, actDeleteConst});

  // The enabled states are refreshed before the menu shows. The position comes in viewport
  // coordinates, so it is the viewport and not the tree that maps it to the screen.
  connect(lstTables, &QWidget::customContextMenuRequested, this, Guarded([this](const QPoint& pos) {
            UpdateActions();
            popTables->popup(lstTables->viewport()->mapToGlobal(pos));
          }));
  connect(lstConst, &QWidget::customContextMenuRequested, this, Guarded([this](const QPoint& pos) {
            UpdateActions();
            popConst->popup(lstConst->viewport()->mapToGlobal(pos));
          }));
  connect(lstTables, &QTreeWidget::itemSelectionChanged, this,
          Guarded([this] { lstTablesChange(); }));
  connect(lstConst, &QTreeWidget::itemSelectionChanged, this,
          Guarded([this] { lstConstChange(); }));
  // Calls the handler directly and not through the action, so the enabled state has to be checked
  // here.
  connect(lstTables, &QAbstractItemView::doubleClicked, this, Guarded([this](const QModelIndex&) {
            if (actOpenTable->isEnabled()) actOpenTableExecute();
          }));
  connect(lstConst, &QAbstractItemView::doubleClicked, this, Guarded([this](const QModelIndex&) {
            if (actOpenConst->isEnabled()) actOpenConstExecute();
          }));

  // The queries get their text but no connection yet; Bound supplies that on each use, as the
  // frame may be built before its editor is connected.
  const auto query = [this](const char* name, const QString& sql) {
    auto* q = new TFDQuery(this);
    q->setObjectName(QLatin1String(name));
    q->SQL.SetText(sql);
    return q;
  };
  qryTableOid = query("qryTableOid", PartitionTableOidSQL());
  qryParent = query("qryParent", PartitionParentSQL());
  qryChildren = query("qryChildren", PartitionChildrenSQL());
  // Its text follows the server version, set when the details are read.
  qryDetail = query("qryDetail", QString());
  qryConst = query("qryConst", PartitionConstraintSQL());
  qryIndex = query("qryIndex", PartitionIndexSQL());
  qryIndexCols = query("qryIndexCols", PartitionIndexColumnsSQL());
  qryTrigger = query("qryTrigger", PartitionTriggerSQL());
  // Has no text of its own: CreateChildDialog sets one and fncGetFncArgument hands the query to
  // GetFunctionArguments. Both close it when done, so neither finds it open.
  qryExec = query("qryExec", QString());
  // Has to come last, since it reads both trees and sets all six actions.
  UpdateActions();
}

TqoForm* TfraPartition::Host() const {
  return frames::OwnerEditor(FOwner);
}

// Throws instead of returning null, so callers use the result without a check of their own.
TfrmObject* TfraPartition::Connection() const {
  TfrmObject* connection = frames::OwnerConnection(FOwner);
  if (!connection) throw Exception(QStringLiteral("接続がありません。"));
  return connection;
}

// Gives the query the current connection and closes it, ready for new parameters. The queries are
// shared members, so a method that is still reading one must not call another that binds the same
// one.
TFDQuery* TfraPartition::Bound(TFDQuery* Query) const {
  frames::BindQuery(Query, Connection());
  Query->Close();
  return Query;
}

// ---- Loading ----

void TfraPartition::prcShowData(const QString& i_sSchema, const QString& i_sTable) {
  // The own table has to be stored first, because painting and the delete command compare nodes
  // with it.
  const TWaitCursor wait;
  prcInitFrom(i_sSchema, i_sTable);
  prcShowTables(i_sSchema, i_sTable);
  prcShowConst(i_sSchema, i_sTable);
}

void TfraPartition::prcInitFrom(const QString& Schema, const QString& ObjectName) {
  L_sCurrentSchema = Schema;
  L_sCurrentTable = ObjectName;
  actOpenTable->setIcon(frames::MainIcon(17));
  actNewTable->setIcon(frames::MainIcon(ot::Table));
  actDeleteTable->setIcon(frames::MainIcon(41));
  actOpenConst->setIcon(frames::MainIcon(17));
  actNewConst->setIcon(frames::MainIcon(ot::Trigger));
  actDeleteConst->setIcon(frames::MainIcon(41));
}

// Builds the structure first, with nodes that carry nothing but an oid, and reads names and
// details afterwards in one pass. Each round adds one root with all its descendants, then looks
// for a member with a parent not yet in the tree. If B inherits from A and X, the first round
// shows A with B below it, and the second starts from X and shows X with B again. It ends when
// every parent is present or the limit of roots is reached.
void TfraPartition::prcShowTables(const QString& i_sSchema, const QString& i_sTable) {
  const TWaitCursor wait;
  const frames::TUpdateScope updates(lstTables);
  // The clean-up runs on every way out, exceptions included. Each Close is wrapped on its own,
  // since an exception leaving a destructor would end the program, and so that one failing query
  // does not keep the others open.
  struct TEnd {
    TfraPartition* frame;
    ~TEnd() {
      for (TFDQuery* q :
           {frame->qryTableOid, frame->qryParent, frame->qryChildren, frame->qryDetail})
        RunGuarded([q] { q->Close(); });
      frame->UpdateActions();
    }
  } end{this};
  lstTables->clear();

  TFDQuery* q = Bound(qryTableOid);
  q->ParamByName(QStringLiteral("nspname")).SetAsString(i_sSchema);
  q->ParamByName(QStringLiteral("relname")).SetAsString(i_sTable);
  q->Open();
  // A table that is not found ends the load here, with the tree already cleared.
  if (q->IsEmpty()) Abort();
  const qint64 own = q->Fields()[0]->AsLargeInt();
  q->Close();

  QList<qint64> collected;
  qint64 start = own;
  for (int roots = 0; roots < kMaxRoots; ++roots) {
    const qint64 top = TopAncestor(start);
    TqoTreeNode* root = lstTables->AddChild(nullptr, QString());
    root->SetSubItems(
        {QString::number(top), QString(), QString(), QString(), QString(), QString()});
    root->SetImageIndex(ot::Table);
    AddFamily(root);

    // A member with a parent outside the families shown so far starts one more family.
    collected.clear();
    // Collects all nodes again in each round, the earlier families included. Otherwise a parent
    // shown under an earlier root would count as missing and its family would be added a second
    // time.
    for (TqoTreeNode* node : lstTables->Nodes()) {
      qint64 oid = 0;
      if (ReadOid(node->SubItems().value(0), oid)) collected << oid;
    }
    bool found = false;
    for (qint64 member : collected) {
      for (qint64 parent : Parents(member)) {
        if (collected.contains(parent)) continue;
        start = parent;
        found = true;
        break;
      }
      if (found) break;
    }
    if (!found) break;
  }

  // A member for which no row comes back, for instance because it was dropped meanwhile, keeps its
  // empty text; lstTablesChange ignores such a node.
  for (TqoTreeNode* node : lstTables->Nodes()) {
    qint64 oid = 0;
    if (ReadOid(node->SubItems().value(0), oid)) ReadDetails(node, oid);
  }
  lstTables->expandAll();
  Paint();
}

// Climbs one parent per lookup. For C below B below A it finds B, then A, then nothing, and
// returns A after three lookups. A table without a parent is returned itself, and at the limit the
// result is the last table reached.
qint64 TfraPartition::TopAncestor(qint64 Oid) {
  TFDQuery* q = Bound(qryParent);
  for (int lookups = 0; lookups < kMaxLookups; ++lookups) {
    q->Close();
    q->ParamByName(QStringLiteral("MY_OID")).SetAsString(QString::number(Oid));
    q->Open();
    // Only the first parent is followed.
    const bool parent = !q->IsEmpty() && !q->Fields()[0]->IsNull();
    if (!parent) break;
    Oid = q->Fields()[0]->AsLargeInt();
  }
  q->Close();
  return Oid;
}

// Returns all direct parents, as a table can inherit from several. prcShowTables needs the whole
// list to find the families that TopAncestor did not follow.
QList<qint64> TfraPartition::Parents(qint64 Oid) {
  TFDQuery* q = Bound(qryParent);
  q->ParamByName(QStringLiteral("MY_OID")).SetAsString(QString::number(Oid));
  q->Open();
  QList<qint64> parents;
  for (; !q->Eof(); q->Next())
    if (!q->Fields()[0]->IsNull()) parents << q->Fields()[0]->AsLargeInt();
  q->Close();
  return parents;
}

// Adds the children of a node and calls itself for each of them. The oid in the first sub item is
// its input, so it has to be set before the call.
void TfraPartition::AddFamily(TqoTreeNode* Node) {
  qint64 oid = 0;
  if (!ReadOid(Node->SubItems().value(0), oid)) return;
  // All children are read before the first recursive call, because that call binds and closes the
  // same qryChildren; a loop over the open query would lose its place.
  QList<qint64> children;
  {
    TFDQuery* q = Bound(qryChildren);
    q->ParamByName(QStringLiteral("OYA_OID")).SetAsString(QString::number(oid));
    q->Open();
    for (; !q->Eof(); q->Next()) children << q->Fields()[0]->AsLargeInt();
    q->Close();
  }
  for (qint64 child : children) {
    TqoTreeNode* node = lstTables->AddChild(Node, QString());
    node->SetSubItems(
        {QString::number(child), QString(), QString(), QString(), QString(), QString()});
    node->SetImageIndex(ot::Table);
    // The root is level 0. Nodes down to level 64 are added, but those at level 64 are not
    // expanded further.
    if (node->Level() < kMaxLevel) AddFamily(node);
  }
}

void TfraPartition::ReadDetails(TqoTreeNode* Node, qint64 Oid) {
  TFDQuery* q = Bound(qryDetail);
  // The text is set on each call since it depends on the server version of the current connection.
  q->SQL.SetText(PartitionDetailSQL(Connection()->DBVer));
  q->ParamByName(QStringLiteral("MY_OID")).SetAsString(QString::number(Oid));
  q->Open();
  if (!q->IsEmpty()) {
    TObjInfo info;
    info.nOid = Oid;
    info.sName = q->Fields()[0]->AsString();
    info.sSchema = q->Fields()[1]->AsString();
    // The first of the two index counts: indexes that back no constraint.
    info.nIndexCount = q->Fields()[2]->AsInteger();
    info.bExistPKey = q->Fields()[4]->AsBoolean();
    info.nConstCount = q->Fields()[5]->AsInteger();
    info.nTriggerCount = q->Fields()[6]->AsInteger();
    info.sTableSpace = q->Fields()[7]->AsString();
    // Both parts are quoted, so that SplitQualifiedText can recover the exact names even if they
    // hold dots or quotes. The selection, the painting and the commands all rely on this text.
    Node->SetText(QuoteObjectName(info.sSchema) + u'.' + QuoteObjectName(info.sName));
    // Replaces the six placeholders with eight values in the order of the header sections: oid,
    // primary key mark, constraint, index and trigger counts, tablespace, partition key and
    // partition bound. Before PostgreSQL 10 the last two are NULL in the row.
    Node->SetSubItems({QString::number(info.nOid),
                       info.bExistPKey ? QStringLiteral("○") : QStringLiteral("－"),
                       QString::number(info.nConstCount), QString::number(info.nIndexCount),
                       QString::number(info.nTriggerCount), info.sTableSpace,
                       q->Fields()[8]->AsString(), q->Fields()[9]->AsString()});
  }
  q->Close();
}

// Rebuilds the lower tree for one table: the three group lines are added even when they stay
// empty, so that a new object of each kind can be created from them. Constraints, indexes and
// triggers then come from one query each.
void TfraPartition::prcShowConst(const QString& i_sSchema, const QString& i_sTable) {
  const TWaitCursor wait;
  const frames::TUpdateScope updates(lstConst);
  struct TEnd {
    TfraPartition* frame;
    ~TEnd() {
      for (TFDQuery* q : {frame->qryConst, frame->qryIndex, frame->qryIndexCols, frame->qryTrigger})
        RunGuarded([q] { q->Close(); });
      frame->UpdateActions();
    }
  } end{this};
  lstConst->clear();
  // More than a caption: prcSelectedObject splits this text again to learn which table the listed
  // objects belong to. It has to change together with the tree.
  lblSelTable->setText(QuoteObjectName(i_sSchema) + u'.' + QuoteObjectName(i_sTable));

  // The image passed here is also the type that actNewConstExecute later reads from the group
  // line.
  const auto group = [this](const QString& text, int image) {
    TqoTreeNode* node = lstConst->AddChild(nullptr, text);
    node->SetImageIndex(image);
    node->SetSubItems({QString(), QString(), QString()});
    return node;
  };
  TqoTreeNode* constraints = group(QStringLiteral("CONSTRAINT"), ot::Constraint);
  TqoTreeNode* indexes = group(QStringLiteral("INDEX"), ot::Index);
  TqoTreeNode* triggers = group(QStringLiteral("TRIGGER"), ot::Trigger);
  // A negative position appends and any other inserts at that place. The parent node owns the new
  // node from then on.
  const auto child = [](TqoTreeNode* parent, int at, const QString& text, int image,
                        const QStringList& subItems) {
    auto* node = new TqoTreeNode;
    node->SetText(text);
    node->SetImageIndex(image);
    node->SetSubItems(subItems);
    if (at < 0)
      parent->addChild(node);
    else
      parent->insertChild(at, node);
    return node;
  };

  // The primary key goes last, every other constraint first: the others in reverse name order.
  TFDQuery* q = Bound(qryConst);
  q->ParamByName(QStringLiteral("SCHEMA")).SetAsString(i_sSchema);
  q->ParamByName(QStringLiteral("TABNAME")).SetAsString(i_sTable);
  q->Open();
  for (; !q->Eof(); q->Next()) {
    const QString type = q->FieldByName(QStringLiteral("contype"))->AsString();
    // A constraint type not named below keeps an empty kind but is still listed.
    QString kind;
    if (type == u"p")
      kind = QStringLiteral("PRIMARY KEY");
    else if (type == u"c")
      kind = QStringLiteral("CHECK");
    else if (type == u"u")
      kind = QStringLiteral("UNIQUE");
    else if (type == u"f")
      kind = QStringLiteral("FOREIGN KEY");
    else if (type == u"x")
      kind = QStringLiteral("EXCLUDE");
    const QStringList sub{q->FieldByName(QStringLiteral("oid"))->AsString(), kind,
                          q->FieldByName(QStringLiteral("constraintdef"))->AsString()};
    // Rows arrive sorted by name. With a_chk, b_fk and t_pkey the first goes to place 0, the
    // second pushes it down, and the primary key is appended, giving b_fk, a_chk, t_pkey. Rows
    // after the primary key still go in at 0 and so stay ahead of it.
    child(constraints, type == u"p" ? -1 : 0, q->FieldByName(QStringLiteral("conname"))->AsString(),
          ot::Constraint, sub);
  }
  q->Close();

  q = Bound(qryIndex);
  q->ParamByName(QStringLiteral("SCHEMA")).SetAsString(i_sSchema);
  q->ParamByName(QStringLiteral("TBLNAME")).SetAsString(i_sTable);
  q->Open();
  for (; !q->Eof(); q->Next()) {
    const QString keys = q->FieldByName(QStringLiteral("strindkey"))->AsString();
    QString columns;
    // PostgreSQL puts 0 in indkey where the key is an expression and not a column. The text "0"
    // therefore means an index on a single expression, and the expression's text is shown instead
    // of column names.
    if (keys == u"0") {
      columns = q->FieldByName(QStringLiteral("strindkey2"))->AsString();
    } else {
      QStringList names;
      // Runs while qryIndex is still being read, which works because it has a query of its own.
      // The names come back unquoted and are quoted afterwards for display.
      prcGetIndexCols(q->FieldByName(QStringLiteral("table_oid"))->AsLargeInt(), keys, names);
      for (QString& name : names) name = QuoteObjectName(name);
      columns = names.join(u',');
    }
    const bool unique = q->FieldByName(QStringLiteral("indisunique"))->AsBoolean();
    child(indexes, -1, q->FieldByName(QStringLiteral("relname"))->AsString(), ot::Index,
          {q->FieldByName(QStringLiteral("indexrelid"))->AsString(),
           unique ? QStringLiteral("UNIQUE INDEX") : QStringLiteral("NONUNIQUE INDEX"), columns});
  }
  q->Close();

  q = Bound(qryTrigger);
  q->ParamByName(QStringLiteral("SCHEMA")).SetAsString(i_sSchema);
  q->ParamByName(QStringLiteral("TBLNAME")).SetAsString(i_sTable);
  q->Open();
  for (; !q->Eof(); q->Next()) {
    child(
        triggers, -1, q->FieldByName(QStringLiteral("tgname"))->AsString(), ot::Trigger,
        {q->FieldByName(QStringLiteral("oid"))->AsString(), QStringLiteral("TRIGGER"), QString()});
    // Each trigger is followed by a line for its function, so a function used by two triggers
    // appears twice. Its image index makes the commands treat the line as a function and not as a
    // trigger.
    TqoTreeNode* function =
        child(triggers, -1, q->FieldByName(QStringLiteral("proname"))->AsString(), ot::Function,
              {q->FieldByName(QStringLiteral("procoid"))->AsString(), QStringLiteral("T.FUNCTION"),
               QString()});
    // The function may live in another schema than the table: opening and dropping it go there.
    function->setData(0, kFunctionSchemaRole, q->FieldByName(QStringLiteral("pronsp"))->AsString());
  }
  q->Close();
  lstConst->expandAll();
  Paint();
}

void TfraPartition::prcGetIndexCols(qint64 i_nTableOid, const QString& i_sIndKeys,
                                    QStringList& o_wColList) {
  // The statement's text keeps its lines apart by LF alone, so the literal line break inside it
  // may reach the server as either.
  const QStringList keys = i_sIndKeys.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  TFDQuery* q = Bound(qryIndexCols);
  // Reads all columns of the table and keeps those whose number is among the keys, compared as
  // text. Keys 1 and 3 on a table with the columns id, name and day give id and day. Names are
  // appended without clearing the list, so the caller passes an empty one.
  q->ParamByName(QStringLiteral("TABLE_OID")).SetAsString(QString::number(i_nTableOid));
  q->Open();
  for (; !q->Eof(); q->Next()) {
    const QString number = q->Fields()[0]->AsString();
    for (const QString& key : keys)
      if (key == number) o_wColList << q->Fields()[1]->AsString();
  }
  q->Close();
}

// ---- Selection and commands ----

void TfraPartition::prcSelectedObject(TqoTreeNode* i_wItem, int& o_nObjType, QString& o_sSchema,
                                      QString& o_sTable, QString& o_sObjname,
                                      qint64& o_nOid) const {
  // The outputs are reset first, so without a node the type and oid are -1 and the names empty;
  // callers take a negative type as nothing selected. FunctionSchema is cleared with them, or the
  // schema of a function selected earlier would be used for the next object.
  o_nObjType = -1;
  o_sSchema.clear();
  o_sTable.clear();
  o_sObjname.clear();
  o_nOid = -1;
  FunctionSchema.clear();
  if (!i_wItem) return;
  // The image index set by prcShowConst is the object type, so giving a node another picture would
  // also change what the commands do with it.
  o_nObjType = i_wItem->ImageIndex();
  SplitQualifiedText(lblSelTable->text(), o_sSchema, o_sTable);
  o_sObjname = i_wItem->Text();
  FunctionSchema = i_wItem->data(0, kFunctionSchemaRole).toString();
  qint64 oid = 0;
  // Group lines have no oid text, so their oid stays -1.
  if (ReadOid(i_wItem->SubItems().value(0), oid)) o_nOid = oid;
}

// Depends on the last call of prcSelectedObject: for a function line it gives the function's own
// schema, for other lines the one passed in.
QString TfraPartition::FunctionSchemaOr(const QString& Schema) const {
  return FunctionSchema.isEmpty() ? Schema : FunctionSchema;
}

// An exact, case-sensitive comparison of unquoted names, so quoted node text has to go through
// SplitQualifiedText first.
bool TfraPartition::IsOwnTable(const QString& Schema, const QString& Table) const {
  return Schema == L_sCurrentSchema && Table == L_sCurrentTable;
}

// A new table needs a selected one as its parent, and the editor's own table cannot be dropped
// from here. In the lower tree the group lines are level 0: they allow a new object, but there is
// nothing to open or delete.
void TfraPartition::UpdateActions() {
  TqoTreeNode* table = lstTables->Selected();
  actOpenTable->setEnabled(table);
  actNewTable->setEnabled(table);
  bool own = false;
  if (table) {
    QString schema, name;
    SplitQualifiedText(table->Text(), schema, name);
    own = IsOwnTable(schema, name);
  }
  actDeleteTable->setEnabled(table && !own);

  TqoTreeNode* object = lstConst->Selected();
  const bool member = object && object->Level() >= 1;
  actOpenConst->setEnabled(member);
  actNewConst->setEnabled(object);
  actDeleteConst->setEnabled(member);
  // The picture of the new command follows the selected line, showing which kind of object it
  // would create. prcInitFrom sets it back to the trigger picture.
  if (object) actNewConst->setIcon(frames::MainIcon(object->ImageIndex()));
}

// Marks the editor's own table in blue wherever it occurs, which can be several places if it has
// several parents. It needs the final node texts, so it runs at the end of each load.
void TfraPartition::Paint() {
  for (TqoTreeView* tree : {lstTables, lstConst}) {
    for (TqoTreeNode* node : tree->Nodes()) {
      QString schema, name;
      SplitQualifiedText(node->Text(), schema, name);
      node->setForeground(0, IsOwnTable(schema, name) ? QColor(Qt::blue) : QColor(Qt::black));
    }
  }
}

// Also runs when clearing the tree drops the selection; there is no node then, and just the
// actions are updated.
void TfraPartition::lstTablesChange() {
  TqoTreeNode* node = lstTables->Selected();
  if (node && !node->Text().isEmpty()) {
    QString schema, name;
    SplitQualifiedText(node->Text(), schema, name);
    prcShowConst(schema, name);
  }
  UpdateActions();
}

void TfraPartition::lstConstChange() {
  UpdateActions();
}

void TfraPartition::OpenQuietly(const std::function<void()>& Open) {
  try {
    Open();
  } catch (...) {
    // An editor already open comes to the front instead; nothing else is reported either.
  }
}

void TfraPartition::actOpenTableExecute() {
  TqoTreeNode* node = lstTables->Selected();
  if (!node || !Neighbours.frmTable.Create) return;
  QString schema, name;
  SplitQualifiedText(node->Text(), schema, name);
  // Fetched outside OpenQuietly, so that a missing connection is still reported and not swallowed
  // with the editor's own exceptions.
  TfrmObject* connection = Connection();
  OpenQuietly([&] { Neighbours.frmTable.Create(connection, schema, name, omDefine, 0); });
}

// Builds the dialog but does not show it, and passes it to the caller, which deletes it. The
// object names of the two inputs are how actNewTableExecute finds them, so they have to match
// there.
QDialog* TfraPartition::CreateChildDialog(const QString& Schema, const QString& Table) {
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("dlgChildTable"));
  dialog->setWindowTitle(QStringLiteral("継承テーブルの作成"));
  // The caller holds the dialog in a unique_ptr; deleting itself on closing as well would free it
  // twice.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 10));
  dialog->setFixedSize(300, 140);
  auto* lblSchema = new QLabel(QStringLiteral("スキーマ"), dialog);
  auto* cmbSchema = new TqoComboBox(dialog);
  cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
  auto* lblTable = new QLabel(QStringLiteral("継承先テーブル"), dialog);
  auto* txtTable = new TqoStrEdit(dialog);
  txtTable->setObjectName(QStringLiteral("txtTable"));
  auto* btnOK = new QPushButton(QStringLiteral("OK"), dialog);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  auto* btnCancel = new QPushButton(QStringLiteral("キャンセル"), dialog);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  // Gives 251 / 2 = 125 in whole numbers. Two such buttons and the gap of 8 take 258 of the 260
  // pixels left between the side margins of 20.
  const int width = (300 - 50 + 1) / 2;
  btnOK->setFixedWidth(width);
  btnCancel->setFixedWidth(width);
  connect(btnOK, &QPushButton::clicked, dialog, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, dialog, &QDialog::reject);

  auto* box = new QVBoxLayout(dialog);
  box->setContentsMargins(20, 8, 20, 8);
  box->addWidget(lblSchema);
  box->addWidget(cmbSchema);
  box->addWidget(lblTable);
  box->addWidget(txtTable);
  box->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addStretch(1);
  box->addLayout(buttons);

  TFDQuery* q = Bound(qryExec);
  q->SQL.SetText(PartitionSchemaSQL());
  q->Open();
  for (; !q->Eof(); q->Next()) cmbSchema->addItem(q->Fields()[0]->AsString());
  q->Close();
  // findText gives -1 when the parent's schema is not in the list, as with a temporary schema such
  // as pg_temp_3. The edit text is then cleared, so that no other schema is offered by accident.
  cmbSchema->setCurrentIndex(cmbSchema->findText(Schema, Qt::MatchExactly));
  if (cmbSchema->currentIndex() < 0) cmbSchema->setEditText(QString());
  // A suggestion to complete: for a parent named orders the field starts as orders_.
  txtTable->setText(Table + u'_');
  return dialog;
}

void TfraPartition::actNewTableExecute() {
  TqoTreeNode* node = lstTables->Selected();
  if (!node) return;
  QString schema, table;
  SplitQualifiedText(node->Text(), schema, table);
  const std::unique_ptr<QDialog> dialog(CreateChildDialog(schema, table));
  if (dialog->exec() != QDialog::Accepted) return;
  const QString newSchema =
      dialog->findChild<TqoComboBox*>(QStringLiteral("cmbSchema"))->currentText();
  const QString newName = dialog->findChild<TqoStrEdit*>(QStringLiteral("txtTable"))->text();
  const QString parent = QuoteObjectName(schema) + u'.' + QuoteObjectName(table);
  // A query of its own, taking the names as they stand: no ":" in them is a parameter.
  TFDQuery create;
  create.SetConnection(Connection()->dbsMain);
  create.ResourceOptions.ParamCreate = false;
  // For a parent s.t this gives CREATE TABLE with (LIKE s.t INCLUDING ALL) INHERITS (s.t).
  // INHERITS makes the table a member of the family, and LIKE copies what inheritance leaves out,
  // such as indexes.
  create.SQL.SetText(QStringLiteral("CREATE TABLE ") + QuoteObjectName(newSchema) + u'.' +
                     QuoteTypedName(newName) + QStringLiteral(" (LIKE ") + parent +
                     QStringLiteral(" INCLUDING ALL)") + QStringLiteral(" INHERITS (") + parent +
                     u')');
  create.ExecSQL();
  // Loads the editor's own table again and not the selected parent, so the tree stays centred on
  // the same family.
  prcShowData(L_sCurrentSchema, L_sCurrentTable);
}

void TfraPartition::actDeleteTableExecute() {
  TqoTreeNode* node = lstTables->Selected();
  if (!node) return;
  QString schema, table;
  SplitQualifiedText(node->Text(), schema, table);
  // Repeats the test of UpdateActions, so that the own table is kept however the handler is
  // reached.
  if (IsOwnTable(schema, table)) return;
  // The message box writes the state of its check box through this pointer, so the value counts
  // only after the call. MB_DEFBUTTON2 makes "No" the default answer.
  bool cascade = false;
  const int answer = ShowCheckMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                                         {{QStringLiteral("CASCADE オプション"), &cascade}});
  if (answer == IDYES)
    Connection()->ExecuteSQL(QStringLiteral("DROP TABLE ") + QuoteObjectName(schema) + u'.' +
                             QuoteObjectName(table) +
                             (cascade ? QStringLiteral(" CASCADE") : QString()));
  prcShowData(L_sCurrentSchema, L_sCurrentTable);
}

void TfraPartition::actOpenConstExecute() {
  int type = -1;
  QString schema, table, name;
  qint64 oid = -1;
  prcSelectedObject(lstConst->Selected(), type, schema, table, name, oid);
  TqoTreeNode* node = lstConst->Selected();
  // Group lines carry a type but no object, so they are turned away by their level and not by the
  // type.
  if (!node || node->Level() < 1) return;
  prcOpenObject(type, schema, table, name, oid);
}

// Group lines are accepted here, since type and table are all that a new object needs; without a
// selection the type is negative.
void TfraPartition::actNewConstExecute() {
  int type = -1;
  QString schema, table, name;
  qint64 oid = -1;
  prcSelectedObject(lstConst->Selected(), type, schema, table, name, oid);
  if (type < 0) return;
  prcNewObject(type, schema, table, name, oid);
}

void TfraPartition::actDeleteConstExecute() {
  int type = -1;
  QString schema, table, name;
  qint64 oid = -1;
  TqoTreeNode* node = lstConst->Selected();
  if (!node || node->Level() < 1) return;
  prcSelectedObject(node, type, schema, table, name, oid);
  prcDeleteObject(type, schema, table, name, oid);
}

// Constraints, indexes and triggers are passed by name together with their table. A function goes
// by its own schema and its oid, as overloads can share a name. A kind whose Create hook is not
// set is skipped.
void TfraPartition::prcOpenObject(int i_ObjType, const QString& i_sSchema,
                                  const QString& i_sTableName, const QString& i_sObjname,
                                  qint64 i_nOid) {
  TfrmObject* connection = Connection();
  OpenQuietly([&] {
    switch (i_ObjType) {
      case ot::Constraint:
        if (Neighbours.frmConst.Create)
          Neighbours.frmConst.Create(connection, i_sSchema, i_sObjname, i_sTableName);
        break;
      case ot::Index:
        if (Neighbours.frmIndex.Create)
          Neighbours.frmIndex.Create(connection, i_sSchema, i_sObjname, omDefine, i_sTableName);
        break;
      case ot::Trigger:
        if (Neighbours.frmTrigger.Create)
          Neighbours.frmTrigger.Create(connection, i_sSchema, i_sObjname, omDefine, i_sTableName);
        break;
      case ot::Function:
        if (Neighbours.frmSource.Create)
          Neighbours.frmSource.Create(connection, FunctionSchemaOr(i_sSchema), i_sObjname,
                                      ot::Function, omDefine, int(i_nOid));
        break;
      default:
        break;
    }
  });
}

// An empty object name goes to the editors where prcOpenObject passes the existing name. The type
// comes from the selected line, be it a group or a member.
void TfraPartition::prcNewObject(int i_ObjType, const QString& i_sSchema,
                                 const QString& i_sTableName, const QString& i_sObjname,
                                 qint64 i_nOid) {
  Q_UNUSED(i_sObjname);
  TfrmObject* connection = Connection();
  const auto newFunction = [&](int oid) {
    OpenQuietly([&] {
      if (Neighbours.frmSource.Create)
        Neighbours.frmSource.Create(connection, i_sSchema, QString(), ot::Function, omDefine, oid);
    });
  };
  switch (i_ObjType) {
    case ot::Constraint:
      OpenQuietly([&] {
        if (Neighbours.frmConst.Create)
          Neighbours.frmConst.Create(connection, i_sSchema, QString(), i_sTableName);
      });
      break;
    case ot::Index:
      OpenQuietly([&] {
        if (Neighbours.frmIndex.Create)
          Neighbours.frmIndex.Create(connection, i_sSchema, QString(), omDefine, i_sTableName);
      });
      break;
    case ot::Trigger:
      // A new trigger opens two editors, one for the trigger and one for its function. Each call
      // is wrapped on its own, so an exception from the first does not keep the second from
      // opening.
      OpenQuietly([&] {
        if (Neighbours.frmTrigger.Create)
          Neighbours.frmTrigger.Create(connection, i_sSchema, QString(), omDefine, i_sTableName);
      });
      newFunction(0);
      break;
    case ot::Function:
      // From a function line the oid of the selected function is handed on, where a new trigger
      // passes 0.
      newFunction(int(i_nOid));
      break;
    default:
      break;
  }
}

// The statement's form follows the type: constraints are dropped through their table, triggers by
// name ON their table, indexes by schema and name, and functions with their argument types.
// CASCADE is appended to any of them if it was ticked.
void TfraPartition::prcDeleteObject(int i_ObjType, const QString& i_sSchema,
                                    const QString& i_sTableName, const QString& i_sObjname,
                                    qint64 i_nOid) {
  // The objects of the editor's own table are its own editor's business.
  if (IsOwnTable(i_sSchema, i_sTableName)) return;
  bool cascade = false;
  if (ShowCheckMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                          {{QStringLiteral("CASCADE オプション"), &cascade}}) != IDYES)
    return;
  const QString table = QuoteObjectName(i_sSchema) + u'.' + QuoteObjectName(i_sTableName);
  QString sql;
  switch (i_ObjType) {
    case ot::Constraint:
      sql = QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP CONSTRAINT ") +
            QuoteObjectName(i_sObjname);
      break;
    case ot::Index:
      // PostgreSQL keeps an index in the schema of its table, so the table's schema is the right
      // qualifier.
      sql = QStringLiteral("DROP INDEX ") + QuoteObjectName(i_sSchema) + u'.' +
            QuoteObjectName(i_sObjname);
      break;
    case ot::Trigger:
      sql = QStringLiteral("DROP TRIGGER ") + QuoteObjectName(i_sObjname) + QStringLiteral(" ON ") +
            table;
      break;
    case ot::Function:
      // The argument list selects one function among overloads, and the schema may differ from the
      // table's, hence FunctionSchemaOr.
      sql = QStringLiteral("DROP FUNCTION ") + QuoteObjectName(FunctionSchemaOr(i_sSchema)) + u'.' +
            QuoteObjectName(i_sObjname) + u'(' + fncGetFncArgument(i_nOid) + u')';
      break;
    default:
      return;
  }
  if (cascade) sql += QStringLiteral(" CASCADE");
  Connection()->ExecuteSQL(sql);
  // The whole page is loaded again, as CASCADE may have removed more than the selected object and
  // the counts in the upper tree change too.
  prcShowData(L_sCurrentSchema, L_sCurrentTable);
}

// Reads the function's arguments by oid and formats them for the parentheses of DROP FUNCTION. A
// function without arguments should leave that list empty, as trigger functions are declared
// without any.
QString TfraPartition::fncGetFncArgument(qint64 p_intOID) {
  FncArgArray args;
  TFDQuery* q = Bound(qryExec);
  GetFunctionArguments(quint32(p_intOID), q, args, Connection()->DBVer);
  q->Close();
  QString text;
  FormatArgumentList(args, 5, QString(), text);
  return text;
}
