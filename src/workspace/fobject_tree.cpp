/*
 * Builds the connection window's tree, which has the database at the top and below it either
 * schemas holding object kinds or kinds holding schemas. ShowTree collects the window's state in a
 * context and passes it to BuildObjectTree. That fetches the schemas through the context's
 * callback, orders and filters them, and only then clears and refills the tree with its signals
 * held. The kinds come from one fixed table, narrowed by the user's options, the server and the
 * schema.
 */
#include "controls/qocomctrls.h"
#include "platform/db/fdconnection.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"
#include "workspace/fobject_browse.h"
#include "workspace/fobject_listsql.h"

#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <optional>

namespace {

// Picture of the database node, of a schema and of the login schema.
constexpr int DatabaseImage = 1;
// Pictures are numbered by object-type code, and the kind nodes use their own code the same way,
// so the image list has to follow these codes.
constexpr int SchemaImage = ot::Schema;
constexpr int LoginSchemaImage = ot::Schema2;

// The kinds of the tree in the order they are added, with the option that shows each.
struct TTreeKind {
  int Code;
  // A pointer to the member rather than its value, so that each rebuild reads the option as it is
  // then.
  bool TqoOption::*Shown;
};
constexpr TTreeKind TreeKinds[] = {
    {ot::Table, &TqoOption::ShowTable},      {ot::Index, &TqoOption::ShowIndex},
    {ot::View, &TqoOption::ShowView},        {ot::Procedure, &TqoOption::ShowProc},
    {ot::Function, &TqoOption::ShowFunc},    {ot::Package, &TqoOption::ShowPack},
    {ot::Type, &TqoOption::ShowType},        {ot::Domain, &TqoOption::ShowDomain},
    {ot::Trigger, &TqoOption::ShowTrigger},  {ot::Sequence, &TqoOption::ShowSeq},
    {ot::Synonym, &TqoOption::ShowSynonym},  {ot::MView, &TqoOption::ShowMView},
    {ot::Constraint, &TqoOption::ShowConst}, {ot::Rule, &TqoOption::ShowRule},
    {ot::Aggregate, &TqoOption::ShowAgrg},
};

// Both must agree: an option that is on does not show a kind the server lacks.
bool KindShown(const TTreeKind& Kind, int DBVer, bool IsEDB) {
  return AppOption.*Kind.Shown && ObjectKindOnServer(Kind.Code, DBVer, IsEDB);
}

// The temporary and toast schemas hold only tables (and toast indexes).
bool KindInSchema(int Code, const QString& Schema) {
  // These are the folded names of SchemaInfoSQL; a numbered name such as pg_temp_3 would get every
  // kind.
  if (Schema == u"pg_temp") return Code == ot::Table;
  if (Schema == u"pg_toast" || Schema == u"pg_toast_temp")
    return Code == ot::Table || Code == ot::Index;
  return true;
}

bool ContainsText(const QStringList& List, const QString& S) {
  return List.contains(S, Qt::CaseInsensitive);
}

}  // namespace

// Only the database name is in the key, so databases of the same name on different servers share
// their settings.
QString ObjectTreeKey(const QString& Database) {
  return SettingsKey + QStringLiteral("\\OBJECTTREE\\") + Database;
}

// An empty list stands for a missing key as well as for an empty value; BuildObjectTree then
// filters nothing.
QStringList ReadConfiguredSchemas(const QString& Database) {
  QStringList schemas;
  if (!AppRegistry || !AppRegistry->OpenKeyReadOnly(ObjectTreeKey(Database))) return schemas;
  const QString text = AppRegistry->GetString(QStringLiteral("Schema"), QString());
  AppRegistry->CloseKey();
  for (QString line : text.split(u'\n')) {
    // Accepts lines ending in CR LF or LF alone.
    if (line.endsWith(u'\r')) line.chop(1);
    if (!line.isEmpty()) schemas.append(line);
  }
  return schemas;
}

QString UnquoteSchemaName(const QString& Name) {
  // The length test keeps a single quote mark from counting as both the opening and the closing
  // one. "My""App" in quotes becomes My"App.
  if (Name.size() >= 2 && Name.startsWith(u'"') && Name.endsWith(u'"'))
    return Name.mid(1, Name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
  return Name;
}

void BuildObjectTree(const TObjectTreeContext& Context) {
  TqoTreeView* tree = Context.Tree;
  QStringList schemas;
  // Called before the tree is cleared, so an error from the server leaves the old nodes standing.
  if (Context.GetSchemaInfo) Context.GetSchemaInfo(schemas);
  std::sort(schemas.begin(), schemas.end(), [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });
  // The catalog returns names without quotes, so the login schema is compared in that form.
  const QString login = UnquoteSchemaName(Context.LoginSchema);
  if (AppOption.UserFirst && schemas.contains(login)) {
    schemas.removeOne(login);
    schemas.prepend(login);
  }
  const QStringList configured = ReadConfiguredSchemas(Context.Database);

  // No selection change reaches the window while the tree is rebuilt: the tree's own signals are
  // held (its selection model goes on telling the tree, so the nodes know their state).
  const QSignalBlocker blockTree(tree);
  tree->setUpdatesEnabled(false);
  tree->SetChangeDelay(0);
  // Walking the tree with the arrow keys lists the objects of the node where the walk stops,
  // not of every node passed on the way.
  struct Restore {
    TqoTreeView* tree;
    // Runs on an exception too. Declared after the signal blocker, it is destroyed before it, so
    // the signals are still held here.
    ~Restore() {
      tree->SetChangeDelay(50);
      tree->setUpdatesEnabled(true);
    }
  } restore{tree};
  tree->clear();

  TqoTreeNode* root = tree->AddChild(nullptr, Context.Database);
  // Mode 2 with nothing configured shows every schema; an unknown mode shows none.
  auto shown = [&](const QString& schema) {
    switch (Context.Disp) {
      case 0:
        return true;
      case 1:
        return schema == login;
      case 2:
        return configured.isEmpty() || ContainsText(configured, schema);
      default:
        return false;
    }
  };
  QStringList visible;
  for (const QString& s : schemas)
    if (shown(s)) visible.append(s);
  auto schemaImage = [&](const QString& s) { return s == login ? LoginSchemaImage : SchemaImage; };

  TqoTreeNode* selected = nullptr;
  if (!Context.KindsFirst) {
    for (const QString& schema : visible) {
      TqoTreeNode* node = tree->AddChild(root, schema);
      for (const TTreeKind& kind : TreeKinds) {
        if (!KindShown(kind, Context.DBVer, Context.IsEDB) || !KindInSchema(kind.Code, schema))
          continue;
        tree->AddChild(node, ObjectTypeToName(kind.Code))->SetImageIndex(kind.Code);
      }
      node->SetImageIndex(schemaImage(schema));
      // If the filter hides the login schema, nothing is selected and the root is not expanded
      // here.
      if (schema == login && !selected) {
        root->setExpanded(true);
        node->setExpanded(true);
        selected = node;
      }
    }
  } else {
    for (const TTreeKind& kind : TreeKinds) {
      if (!KindShown(kind, Context.DBVer, Context.IsEDB)) continue;
      TqoTreeNode* kindNode = tree->AddChild(root, ObjectTypeToName(kind.Code));
      kindNode->SetImageIndex(kind.Code);
      for (const QString& schema : visible)
        if (KindInSchema(kind.Code, schema))
          tree->AddChild(kindNode, schema)->SetImageIndex(schemaImage(schema));
      // PUBLIC is not among the schemas read, so public synonyms get a node of their own when it
      // is configured; the test ignores case.
      if (kind.Code == ot::Synonym && ContainsText(configured, QStringLiteral("PUBLIC")))
        tree->AddChild(kindNode, QStringLiteral("PUBLIC"))->SetImageIndex(SchemaImage);
    }
    selected = root;
  }
  root->SetImageIndex(DatabaseImage);
  if (selected) {
    // Selected after the last node is added, so the scroll below works on the finished tree.
    tree->SetSelected(selected);
    if (selected != root) tree->scrollToItem(selected, QAbstractItemView::PositionAtTop);
  }
}

void TfrmObject::ShowTree() {
  // The rebuild frees every node; the node the tree menu was opened for goes with them.
  FRSelected = nullptr;
  TObjectTreeContext c;
  c.Tree = lstTree;
  c.Database = dbsMain->Params.Values(QStringLiteral("Database"));
  c.LoginSchema = dbsMain->Params.Values(QStringLiteral("MetaDefSchema"));
  c.Disp = Disp;
  c.KindsFirst = btnTree2->isChecked();
  c.DBVer = DBVer;
  c.IsEDB = g_bPostgresPlus;
  // Asks for the variant with the temporary and toast schemas. The context is local, so the
  // captured window outlives it.
  c.GetSchemaInfo = [this](QStringList& list) { GetSchemaInfo(list, true); };
  BuildObjectTree(c);
}
