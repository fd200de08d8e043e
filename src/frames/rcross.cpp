/*
 * Shows two trees for one database object: what it refers to on the left, what refers to it on the
 * right. ShowData takes the connection and the object type from the owner editor, turns the name
 * into an oid and lets BuildBelow fill both trees, which differ only in the Referring flag.
 * BuildBelow reads the dependency rows, has Describe complete them with names and kinds, drops
 * what the filter buttons exclude and calls itself for the children down to the configured level.
 * Each node points to a TNodeInfo held by FNodes, from which a double click or the menu opens an
 * editor. The queries share qryCross, so one result is copied out before the next query starts.
 */
#include "frames/rcross.h"

#include "controls/qocomctrls.h"
#include "frames/rframes.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// An oid as the catalogs hold it: an unsigned 32-bit number, read as such whatever its size;
// -1 for a text that is none.
qint64 OidValue(const QString& Text) {
  // "3000000000" stays positive in the qint64, while an empty text, "-1" or "4294967296" fails to
  // convert and gives -1, a value no oid can have.
  bool ok = false;
  const uint value = Text.trimmed().toUInt(&ok);
  return ok ? qint64(value) : -1;
}

}  // namespace

namespace {

// Has to equal the separator ArgumentNames writes into its array_to_string calls, because the same
// constant splits that result again.
const QString kLineBreak = QStringLiteral("\r\n");
// The kind column of the trees.
constexpr int kKindWidth = 150;

// Routines can share a name and differ in their arguments, so these kinds are looked up by
// FunctionOid instead of ObjectOid.
bool IsRoutine(int Code) {
  return Code == ot::Procedure || Code == ot::Function || Code == ot::Aggregate;
}

// One tree's title bar with the 2-pixel spacer below it.
QLabel* TitleBar(const QString& Text, QWidget* Parent) {
  auto* title = new QLabel(Text, Parent);
  title->setFrameShape(QFrame::Panel);
  title->setFrameShadow(QFrame::Raised);
  title->setMargin(2);
  return title;
}

TqoTreeView* DependencyTree(const char* Name, QWidget* Parent) {
  auto* tree = new TqoTreeView(Parent);
  tree->setObjectName(QLatin1String(Name));
  tree->SetImages(frames::MainImages());
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Makes the tree emit customContextMenuRequested, the signal that leads to TreeContextMenu.
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  // A double click opens the object's editor, so it must not fold or unfold the node as well.
  tree->setExpandsOnDoubleClick(false);
  return tree;
}

}  // namespace

TfraCross::TfraCross(QWidget* AOwner) : QWidget(AOwner), FOwner(AOwner) {
  setObjectName(QStringLiteral("fraCross"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  pnlTop = new QWidget(this);
  pnlTop->setObjectName(QStringLiteral("pnlTop"));
  auto* top = new QHBoxLayout(pnlTop);
  top->setContentsMargins(2, 2, 2, 0);
  grpShowObject = new QGroupBox(QStringLiteral(" 表示対象オブジェクト "), pnlTop);
  grpShowObject->setObjectName(QStringLiteral("grpShowObject"));
  auto* group = new QHBoxLayout(grpShowObject);
  group->setContentsMargins(4, 2, 4, 2);
  pnlTree1Obj = new QToolBar(grpShowObject);
  pnlTree1Obj->setObjectName(QStringLiteral("pnlTree1Obj"));
  pnlTree1Obj->setIconSize(QSize(16, 16));
  group->addWidget(pnlTree1Obj);
  top->addWidget(grpShowObject);
  top->addStretch(1);
  layout->addWidget(pnlTop);

  // AddFilter places its button on pnlTree1Obj, so the toolbar has to exist by now, and the order
  // of the calls is the order on the bar. The object type code serves as the picture index too.
  btnTree1Table = AddFilter("btnTree1Table", QStringLiteral("テーブル"), ot::Table);
  btnTree1Index = AddFilter("btnTree1Index", QStringLiteral("インデックス"), ot::Index);
  btnTree1View = AddFilter("btnTree1View", QStringLiteral("ビュー"), ot::View);
  btnTree1Func = AddFilter("btnTree1Func", QStringLiteral("ファンクション"), ot::Function);
  btnTree1Type = AddFilter("btnTree1Type", QStringLiteral("タイプ"), ot::Type);
  btnTree1Domain = AddFilter("btnTree1Domain", QStringLiteral("ドメイン"), ot::Domain);
  btnTree1Trigger = AddFilter("btnTree1Trigger", QStringLiteral("トリガー"), ot::Trigger);
  btnTree1Seq = AddFilter("btnTree1Seq", QStringLiteral("シーケンス"), ot::Sequence);
  btnTree1MView = AddFilter("btnTree1MView", QStringLiteral("マテリアライズドビュー"), ot::MView);
  btnTree1Rule = AddFilter("btnTree1Rule", QStringLiteral("ルール"), ot::Rule);
  btnTree1Agrg = AddFilter("btnTree1Agrg", QStringLiteral("集約関数"), ot::Aggregate);
  btnTree1Proc = AddFilter("btnTree1Proc", QStringLiteral("プロシージャ"), ot::Procedure);
  btnTree1Pack = AddFilter("btnTree1Pack", QStringLiteral("パッケージ"), ot::Package);
  btnTree1PackB = AddFilter("btnTree1PackB", QStringLiteral("パッケージボディ"), ot::PackageBody);

  splTree = new QSplitter(Qt::Horizontal, this);
  splTree->setObjectName(QStringLiteral("splTree"));
  // Together with the minimum width of 30 set in makePanel, this keeps either tree from being
  // dragged out of sight.
  splTree->setChildrenCollapsible(false);
  // Builds one half of the splitter and hands its parts back through the reference parameters. The
  // member pointers for titles, headers and trees are set only by the two calls below, so whatever
  // uses them has to come after those calls.
  auto makePanel = [this](const char* name, QLabel*& title, QWidget*& spacer, const QString& text,
                          THeaderControl*& header, const char* headerName, TqoTreeView*& tree,
                          const char* treeName) {
    auto* panel = new QWidget(splTree);
    panel->setObjectName(QLatin1String(name));
    panel->setMinimumWidth(30);
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    title = TitleBar(text, panel);
    spacer = new QWidget(panel);
    spacer->setFixedHeight(2);
    header = new THeaderControl(panel);
    header->setObjectName(QLatin1String(headerName));
    header->AddSection(QStringLiteral("オブジェクト"), 300);
    header->AddSection(QStringLiteral("種別"), kKindWidth);
    tree = DependencyTree(treeName, panel);
    // The header is a separate widget above the tree, so the two have to be tied together for the
    // columns to follow the sections.
    tree->SetHeaderControl(header);
    tree->SetRowSelect(true);
    box->addWidget(title);
    box->addWidget(spacer);
    box->addWidget(header);
    box->addWidget(tree, 1);
    splTree->addWidget(panel);
    return panel;
  };
  pnlTree1 = makePanel("pnlTree1", pnlTree1Top, pnlTree1Top2, QStringLiteral(" 【 参\u3000照 】"),
                       hedTree1, "hedTree1", lstTree1, "lstTree1");
  pnlTree2 = makePanel("pnlTree2", pnlTree2Top, pnlTree2Top2, QStringLiteral(" 【 被参照 】"),
                       hedTree2, "hedTree2", lstTree2, "lstTree2");
  // The headers are watched themselves because dragging the splitter handle changes their width
  // without a resize event for the frame.
  hedTree1->installEventFilter(this);
  hedTree2->installEventFilter(this);
  pnlTree1Top->setObjectName(QStringLiteral("pnlTree1Top"));
  pnlTree1Top2->setObjectName(QStringLiteral("pnlTree1Top2"));
  pnlTree2Top->setObjectName(QStringLiteral("pnlTree2Top"));
  pnlTree2Top2->setObjectName(QStringLiteral("pnlTree2Top2"));
  layout->addWidget(splTree, 1);
  // Gives the menu commands a tree to work on before the user has touched either one.
  FActiveTree = lstTree1;

  popTree = new QMenu(this);
  popTree->setObjectName(QStringLiteral("popTree"));
  popOpen = popTree->addAction(frames::MainIcon(17), QStringLiteral("オブジェクト情報を表示"));
  popB1 = popTree->addSeparator();
  popExpand = popTree->addAction(QStringLiteral("開く"));
  popCollapse = popTree->addAction(QStringLiteral("閉じる"));
  popExpandAll = popTree->addAction(QStringLiteral("全て開く"));
  popCollapseAll = popTree->addAction(QStringLiteral("全て閉じる"));
  connect(popOpen, &QAction::triggered, this, Guarded([this](bool) { lstTreeDblClick(); }));
  connect(popExpand, &QAction::triggered, this, Guarded([this](bool) { popExpandClick(); }));
  connect(popCollapse, &QAction::triggered, this, Guarded([this](bool) { popCollapseClick(); }));
  connect(popExpandAll, &QAction::triggered, this, Guarded([this](bool) { popExpandAllClick(); }));
  connect(popCollapseAll, &QAction::triggered, this,
          Guarded([this](bool) { popCollapseAllClick(); }));

  // The lambdas capture the loop's pointer by value, so each connection keeps its own tree after
  // the loop has ended.
  for (TqoTreeView* tree : {lstTree1, lstTree2}) {
    connect(tree, &QAbstractItemView::doubleClicked, this,
            Guarded([this, tree](const QModelIndex&) {
              // Has to come first: lstTreeDblClick takes its node from FActiveTree, not from the
              // index of the signal.
              FActiveTree = tree;
              lstTreeDblClick();
            }));
    connect(tree, &QWidget::customContextMenuRequested, this,
            Guarded([this, tree](const QPoint& pos) { TreeContextMenu(tree, pos); }));
    connect(tree, &QTreeWidget::itemPressed, this,
            [this, tree](QTreeWidgetItem*, int) { FActiveTree = tree; });
    tree->installEventFilter(this);
  }

  // The one query behind Rows and ObjectOid. It gets its connection from BindQuery at each use, as
  // the owner's connection is not known before ShowData.
  qryCross = new TFDQuery(this);
  qryCross->setObjectName(QStringLiteral("qryCross"));
}

TfraCross::~TfraCross() = default;

// Each filter starts checked, so at first no kind with a button is left out. ShowsKind reads the
// state while the trees are being built.
QToolButton* TfraCross::AddFilter(const char* name, const QString& hint, int image) {
  auto* button = new QToolButton(pnlTree1Obj);
  button->setObjectName(QLatin1String(name));
  button->setToolTip(hint);
  button->setIcon(frames::MainIcon(image));
  button->setCheckable(true);
  button->setChecked(true);
  button->setAutoRaise(true);
  pnlTree1Obj->addWidget(button);
  return button;
}

// Kind is compared exactly, including case, with the kind names Describe stores in sType. A kind
// without a button gives null, which ShowsKind takes as "show it".
QToolButton* TfraCross::FilterOf(const QString& Kind) const {
  const std::pair<const char*, QToolButton*> filters[] = {{"TABLE", btnTree1Table},
                                                          {"INDEX", btnTree1Index},
                                                          {"VIEW", btnTree1View},
                                                          {"FUNCTION", btnTree1Func},
                                                          {"TYPE", btnTree1Type},
                                                          {"DOMAIN", btnTree1Domain},
                                                          {"TRIGGER", btnTree1Trigger},
                                                          {"SEQUENCE", btnTree1Seq},
                                                          {"MATERIALIZED VIEW", btnTree1MView},
                                                          {"RULE", btnTree1Rule},
                                                          {"AGGREGATE", btnTree1Agrg},
                                                          {"PROCEDURE", btnTree1Proc},
                                                          {"PACKAGE", btnTree1Pack},
                                                          {"PACKAGE BODY", btnTree1PackB}};
  for (const auto& [kind, button] : filters)
    if (Kind == QLatin1String(kind)) return button;
  return nullptr;
}

// Synonyms are left out whatever the buttons say. Any other kind is hidden only by a button that
// exists and is unchecked.
bool TfraCross::ShowsKind(const QString& Kind) const {
  if (Kind == QLatin1String("SYNONYM")) return false;
  const QToolButton* button = FilterOf(Kind);
  return !button || button->isChecked();
}

// Sets both trees to equal width, undoing an earlier drag of the handle. The odd pixel goes to the
// right: 801 usable pixels become 400 and 401. Before the splitter has a width there is nothing to
// share out.
void TfraCross::HalveTrees() {
  const int width = splTree->width() - splTree->handleWidth();
  if (width <= 0) return;
  splTree->setSizes({width / 2, width - width / 2});
}

// The kind column keeps its 150 pixels and the object column takes the rest, but at least 100: a
// header of 500 gives 350, one of 200 would give 50 and gets 100.
void TfraCross::FitHeaders() {
  for (THeaderControl* header : {hedTree1, hedTree2})
    header->resizeSection(0, std::max(100, header->width() - kKindWidth));
}

void TfraCross::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The splitter has its new width once the layout has run.
  if (QLayout* l = layout()) l->activate();
  HalveTrees();
}

void TfraCross::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  HalveTrees();
}

// Only listens: the base call returns false, so the headers and trees still handle the events
// themselves.
bool TfraCross::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Resize && (watched == hedTree1 || watched == hedTree2)) FitHeaders();
  if (e->type() == QEvent::FocusIn && (watched == lstTree1 || watched == lstTree2)) {
    FActiveTree = static_cast<TqoTreeView*>(watched);
    // The focus entering the frame halves its trees again.
    HalveTrees();
  }
  return QWidget::eventFilter(watched, e);
}

void TfraCross::TreeContextMenu(TqoTreeView* Tree, const QPoint& Pos) {
  // A right click selects the node under it first.
  FActiveTree = Tree;
  // A click on empty space finds no item and keeps the former selection, which the menu then acts
  // on.
  if (QTreeWidgetItem* item = Tree->itemAt(Pos)) Tree->setCurrentItem(item);
  // Pos is relative to the viewport, hence the mapping through it. popup returns at once and the
  // chosen action runs later, so the tree has to be remembered in FActiveTree.
  popTree->popup(Tree->viewport()->mapToGlobal(Pos));
}

// Runs SQL and returns its rows as text, one list per row in column order. As the rows are copies
// and the query is closed on return, a caller may call Rows again while it walks through a result,
// which FunctionOid, Describe and BuildBelow all do. FOwnerForm must be set before.
QList<QStringList> TfraCross::Rows(const QString& SQL, const QStringList& Params) {
  frames::BindQuery(qryCross, FOwnerForm);
  // Closes the query however the function is left, an exception from Open included.
  struct TClose {
    TFDQuery* query;
    ~TClose() { query->Close(); }
  } close{qryCross};
  qryCross->Close();
  qryCross->SQL.SetText(SQL);
  // Values are bound by position, and the loop ends with the shorter of the two lists.
  for (int i = 0; i < Params.size() && i < qryCross->Params().Count(); ++i)
    qryCross->Params()[i].SetAsString(Params[i]);
  qryCross->Open();
  QList<QStringList> rows;
  for (qryCross->First(); !qryCross->Eof(); qryCross->Next()) {
    QStringList row;
    for (int c = 0; c < qryCross->FieldCount(); ++c) row << qryCross->Fields()[c]->AsString();
    rows << row;
  }
  return rows;
}

// Finds a routine's oid, or -1. A single routine of that name is taken without looking at Args;
// only among several do the arguments decide.
qint64 TfraCross::FunctionOid(const QString& Schema, const QString& Name, const QString& Args) {
  const QList<QStringList> routines = Rows(CrossFunctionSearchSQL(), {Schema, Name});
  if (routines.isEmpty()) return -1;
  if (routines.size() == 1) return OidValue(routines.first().value(0));
  // Overloads: the argument types decide.
  for (const QStringList& routine : routines) {
    // Column 1 holds the type oids, one to a line. A routine without arguments gives an empty
    // list, whose joined names are the empty text and so match empty Args.
    const QStringList types = routine.value(1).split(kLineBreak, Qt::SkipEmptyParts);
    QStringList names;
    if (!types.isEmpty())
      for (const QStringList& row : Rows(CrossTypeNamesSQL(int(types.size())), types))
        names << QuoteObjectName(row.value(0));
    // The comparison is textual: quoted names with a comma and no blank, as in "int4,text".
    // ArgumentNames builds the same form, so the Args kept in a node lead back to its routine.
    if (names.join(u',') == Args) return OidValue(routine.value(0));
  }
  return -1;
}

qint64 TfraCross::ObjectOid(int Code, const QString& Schema, const QString& Name,
                            const QString& Table) {
  const QString sql = CrossObjectOidSQL(Code, FOwnerForm->DBVer, FOwnerForm->g_bPostgresPlus);
  // An empty statement means there is no look-up for this kind; BuildBelow then stops at once on
  // the -1.
  if (sql.isEmpty()) return -1;
  frames::BindQuery(qryCross, FOwnerForm);
  struct TClose {
    TFDQuery* query;
    ~TClose() { query->Close(); }
  } close{qryCross};
  qryCross->Close();
  qryCross->SQL.SetText(sql);
  // The statements for the kinds name their parameters differently, so schema and object name are
  // offered under two names each, and FindParam passes over those the statement does not have.
  const std::pair<const char*, QString> values[] = {{"schema", Schema},
                                                    {"table", Table},
                                                    {"objname", Name},
                                                    {"nspname", Schema},
                                                    {"relname", Name}};
  for (const auto& [name, value] : values)
    if (TFDParam* param = qryCross->FindParam(QLatin1String(name))) param->SetAsString(value);
  qryCross->Open();
  // Read as unsigned, so that an oid above 2147483647 does not turn negative and pass for "not
  // found".
  return qryCross->IsEmpty() ? -1 : qint64(qryCross->Fields()[0]->AsLongWord());
}

// Returns the quoted argument type names of a routine, joined by commas. proallargtypes is filled
// only when there are arguments other than plain input ones; for the rest it is null and
// proargtypes is read instead.
QString TfraCross::ArgumentNames(qint64 Oid) {
  const QList<QStringList> rows =
      Rows(QStringLiteral(
               " SELECT  CASE           WHEN proallargtypes IS NULL             THEN "
               " pg_catalog.array_to_string(proargtypes, E'\\r\\n')           ELSE    "
               "pg_catalog.array_to_string(proallargtypes, E'\\r\\n')         END AS AryType FROM "
               "   pg_catalog.pg_proc WHERE   oid = :OID"),
           {QString::number(Oid)});
  QStringList names;
  const QStringList types =
      rows.isEmpty() ? QStringList() : rows.first().value(0).split(kLineBreak, Qt::SkipEmptyParts);
  // One query per type keeps the order of the arguments and keeps repeated types, which a single
  // query over a set of oids would not ensure. Escape ends the look-ups, and the names found so
  // far are joined.
  for (const QString& type : types) {
    if (IsEscapePressed()) break;
    const QList<QStringList> found =
        Rows(QStringLiteral(
                 " SELECT  oid,        typname FROM    pg_catalog.pg_type WHERE   oid = :OID"),
             {type});
    // A type that is not found still adds an entry, so the names after it keep their position.
    names << QuoteObjectName(found.isEmpty() ? QString() : found.last().value(1));
  }
  return names.join(u',');
}

// Completes the entries in place with kind, name, schema, parent and arguments, using one UNION
// ALL statement for the whole list instead of a query per entry. An entry without a statement or a
// result row is left as it was, and BuildBelow skips it for its empty fields.
void TfraCross::Describe(frames::TAryRefObj& Entries) {
  QStringList selects;
  for (const frames::TRefObj& entry : Entries) {
    const QString select = CrossDescribeSQL(entry.sCatalog, entry.nOid, FOwnerForm->DBVer,
                                            FOwnerForm->g_bPostgresPlus);
    if (!select.isEmpty()) selects << select;
  }
  if (selects.isEmpty()) return;
  // The entries are matched by the oid they were found with: a column default turns into its
  // table on the way.
  QList<qint64> found;
  // Example: a default with oid 1300 on table 1200 has its nOid changed to 1200 below, while found
  // still holds 1300, so it cannot be mistaken for an entry that was found as 1200.
  for (const frames::TRefObj& entry : Entries) found << entry.nOid;
  for (const QStringList& row : Rows(selects.join(QStringLiteral(" UNION ALL ")))) {
    // oid, nspname, objname, objtype, objsubtype, add_info, add_oid
    const qint64 oid = OidValue(row.value(0));
    // The loop does not stop at the first match, because the same oid may be listed more than once
    // and each such entry needs its data.
    for (int i = 0; i < Entries.size(); ++i) {
      if (found[i] != oid) continue;
      frames::TRefObj& entry = Entries[i];
      const QString type = row.value(3);
      // A column default stands for its table, an array type for its element.
      const qint64 addOid = OidValue(row.value(6));
      // An empty text gives -1 and "0" gives 0; both leave the entry's own oid in place.
      if (addOid > 0) entry.nOid = addOid;
      if (type != QLatin1String("CLASS")) {
        entry.sType = type;
      } else {
        // Tables, indexes, views and sequences all arrive as CLASS, and the subtype column tells
        // them apart. It is kept in sRelKind because the caption needs it later.
        entry.sType = CrossRelationKind(row.value(4));
        entry.sRelKind = row.value(4);
      }
      entry.sName = row.value(2);
      entry.sSchema = row.value(1);
      if (entry.sType == QLatin1String("TRIGGER") || entry.sType == QLatin1String("RULE"))
        entry.sParent = row.value(5);
      // Asks with the oid of the row, as nOid may have been replaced above. The nested queries do
      // not disturb the loop, which runs over copied rows.
      if (entry.sType == QLatin1String("FUNCTION") || entry.sType == QLatin1String("AGGREGATE") ||
          entry.sType == QLatin1String("PROCEDURE"))
        entry.sFncArg = ArgumentNames(oid);
      if (entry.sType == QLatin1String("PACKAGE BODY")) {
        entry.sParent = row.value(5);
        entry.sFncArg = ArgumentNames(oid);
      }
    }
  }
}

// Adds a node under Parent, or a root when Parent is null, and gives it its own copy of Info.
TqoTreeNode* TfraCross::AddNode(TqoTreeView* Tree, TqoTreeNode* Parent, const TNodeInfo& Info) {
  TqoTreeNode* node = Tree->AddChild(
      Parent, CrossNodeText(Info.Code, Info.Schema, Info.Name, Info.Parent, Info.Args));
  // A kind without a picture of its own (a domain, while no editor offers domains) shows the
  // types' picture; its caption tells it apart.
  node->SetImageIndex(Info.Code == ot::Unknown ? ot::Type : Info.Code);
  node->SetSubItems({Info.Caption});
  // The record is allocated on its own, so the raw pointer in node->Data stays valid while FNodes
  // grows. It ends when ShowData clears FNodes.
  FNodes.push_back(std::make_unique<TNodeInfo>(Info));
  node->Data = FNodes.back().get();
  return node;
}

// Accepts null and answers null, so callers can pass a missing selection or parent straight in.
// The cast relies on AddNode being what fills Data.
const TfraCross::TNodeInfo* TfraCross::InfoOf(const TqoTreeNode* Node) const {
  return Node ? static_cast<const TNodeInfo*>(Node->Data) : nullptr;
}

// Adds the dependencies of Oid below Node, then those of each child. Referring chooses the
// direction and stays the same throughout one tree.
void TfraCross::BuildBelow(TqoTreeView* Tree, TqoTreeNode* Node, int Code, qint64 Oid,
                           bool Referring) {
  // An object that was not found keeps its bare node.
  if (Oid == -1) return;
  if (Code == ot::View || Code == ot::MView) {
    // A view's query lives in its "_RETURN" rule: what the view refers to is what the rule
    // refers to; what refers to the rule refers to the view.
    const QList<QStringList> rule = Rows(CrossViewRuleSQL(Referring), {QString::number(Oid)});
    // Without a rule row the view's own oid stays in use.
    if (!rule.isEmpty()) Oid = OidValue(rule.first().value(0));
  }
  frames::TAryRefObj entries;
  for (const QStringList& row : Rows(CrossDependSQL(Referring), {QString::number(Oid)})) {
    frames::TRefObj entry;
    entry.sCatalog = row.value(1);
    entry.nOid = OidValue(row.value(2));
    // Drops 0 and unreadable oids, which name no object.
    if (entry.nOid > 0) entries << entry;
  }
  Describe(entries);
  const TNodeInfo* own = InfoOf(Node);
  for (const frames::TRefObj& entry : entries) {
    if (entry.sType.isEmpty() || entry.sName.isEmpty() || entry.sSchema.isEmpty()) continue;
    // Leaving out a child leaves out everything below it too, because the recursion starts from
    // added nodes only.
    if (!ShowsKind(entry.sType)) continue;
    // Describe turns a column default into its table, so a table would otherwise appear below
    // itself. Only the direct parent is compared, not the nodes further up.
    if (own && entry.sName == own->Name && entry.sSchema == own->Schema) continue;
    TNodeInfo info;
    info.Code = NameToObjectType(entry.sType);
    info.Schema = entry.sSchema;
    info.Name = entry.sName;
    info.Parent = entry.sParent;
    info.Args = entry.sFncArg;
    info.Caption = CrossKindCaption(entry.sType, entry.sRelKind);
    TqoTreeNode* child = AddNode(Tree, Node, info);
    // Counting the root as level 0, a CrossLevel of 2 reads below the children of level 1 and
    // stops at level 2. The limit also ends circles: two objects that refer to each other would
    // otherwise recurse without end. The first level is built whatever the option says, since
    // ShowData calls without this test.
    if (child->Level() < AppOption.CrossLevel)
      BuildBelow(Tree, child, info.Code, entry.nOid, Referring);
  }
}

// Rebuilds both trees for the given object. Without an owner editor or its connection window it
// returns early and leaves the trees as they are.
void TfraCross::ShowData(const QString& Schema, const QString& ObjName, const QString& ObjTable,
                         const QString& ObjPalams) {
  TqoForm* owner = frames::OwnerEditor(FOwner);
  if (!owner) return;
  FOwnerForm = owner->OwnerForm();
  FObjType = owner->ObjType();
  if (!FOwnerForm) return;
  const int version = FOwnerForm->DBVer;
  // DBVer follows the server's numbering, 90300 being 9.3, the first release with materialized
  // views. Hiding a button does not change its checked state, which ShowsKind goes on reading.
  btnTree1MView->setVisible(version >= 90300);
  btnTree1Agrg->setVisible(version >= 90400);

  const TWaitCursor wait;
  const frames::TUpdateScope updates1(lstTree1);
  const frames::TUpdateScope updates2(lstTree2);
  // The trees go first, because their nodes point to the records that FNodes frees.
  lstTree1->clear();
  lstTree2->clear();
  FNodes.clear();

  // A package body is shown as its package.
  const int code =
      FObjType == NameToObjectType(QStringLiteral("PACKAGE BODY")) ? ot::Package : FObjType;
  // ObjPalams matters only for routines and ObjTable only for the other kinds.
  const qint64 oid = IsRoutine(code) ? FunctionOid(Schema, ObjName, ObjPalams)
                                     : ObjectOid(code, Schema, ObjName, ObjTable);
  TNodeInfo root;
  root.Code = code;
  root.Schema = Schema;
  root.Name = ObjName;
  root.Parent = ObjTable;
  root.Args = ObjPalams;
  root.Caption = CrossKindCaption(ObjectTypeToName(code));
  // Each tree gets a root of its own for the same object, and the second is the one built with
  // Referring true. Expanding comes last, as it reaches only nodes that already exist.
  for (TqoTreeView* tree : {lstTree1, lstTree2}) {
    TqoTreeNode* node = AddNode(tree, nullptr, root);
    BuildBelow(tree, node, code, oid, tree == lstTree2);
    tree->expandRecursively(tree->indexFromItem(node));
  }
}

// The root stands for the object whose editor is already open, so it counts as no selection here.
TqoTreeNode* TfraCross::SelectedBelowRoot() const {
  TqoTreeNode* node = FActiveTree ? FActiveTree->Selected() : nullptr;
  return node && node->Parent() ? node : nullptr;
}

void TfraCross::lstTreeDblClick() {
  TqoTreeNode* node = SelectedBelowRoot();
  const TNodeInfo* info = InfoOf(node);
  // InfoOf answers null for a null node, so this test also guards the node->Parent() call below.
  if (!info || !FOwnerForm) return;
  const TNodeInfo* parent = InfoOf(node->Parent());
  // AddNode uses the type code as the picture index, so the index identifies a package parent.
  if (IsRoutine(info->Code) && parent && node->Parent()->ImageIndex() == ot::Package) {
    // A routine of a package opens the package body.
    FOwnerForm->OpenObject(ot::PackageBody, parent->Schema, parent->Name, AppOption.OpenMode, true,
                           0, -1, QString());
  } else if (IsRoutine(info->Code)) {
    // The node keeps names and arguments but no oid, so the oid is looked up again now; it tells
    // overloads of one name apart.
    const qint64 oid = FunctionOid(info->Schema, info->Name, info->Args);
    FOwnerForm->OpenObject(info->Code, info->Schema, info->Name, AppOption.OpenMode, true, 0,
                           int(oid), QString());
  } else if (info->Code == ot::Trigger || info->Code == ot::Rule) {
    // Trigger and rule names are unique only within their table, so the parent has to go along.
    FOwnerForm->OpenObject(info->Code, info->Schema, info->Name, AppOption.OpenMode, true, 0, -1,
                           info->Parent);
  } else {
    FOwnerForm->OpenObject(info->Code, info->Schema, info->Name, AppOption.OpenMode, true, 0, -1,
                           QString());
  }
}

// Opens one level only. Unlike lstTreeDblClick, the expand and collapse commands accept the root
// as well.
void TfraCross::popExpandClick() {
  if (TqoTreeNode* node = FActiveTree ? FActiveTree->Selected() : nullptr) node->setExpanded(true);
}

void TfraCross::popCollapseClick() {
  if (TqoTreeNode* node = FActiveTree ? FActiveTree->Selected() : nullptr) node->setExpanded(false);
}

void TfraCross::popExpandAllClick() {
  if (TqoTreeNode* node = FActiveTree ? FActiveTree->Selected() : nullptr)
    FActiveTree->expandRecursively(FActiveTree->indexFromItem(node));
}

void TfraCross::popCollapseAllClick() {
  TqoTreeNode* node = FActiveTree ? FActiveTree->Selected() : nullptr;
  if (!node) return;
  // Works through the branch with a list instead of recursion. Closed descendants are visited too,
  // so opening the node again later shows just its direct children.
  QList<QTreeWidgetItem*> pending{node};
  while (!pending.isEmpty()) {
    QTreeWidgetItem* item = pending.takeLast();
    item->setExpanded(false);
    for (int i = 0; i < item->childCount(); ++i) pending << item->child(i);
  }
}
