// The object tree: both orders, the schema display modes, the kinds by option and server, the
// login schema's picture and selection.
#include "controls/qocomctrls.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "workspace/fobject_browse.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <stdexcept>

namespace {

// Builds the object tree with BuildObjectTree from a context held in memory and compares the node
// texts, pictures and selection with expected lists. Schema names come from a callback over a
// plain list, while the kinds and display modes come from the global options, the registry and the
// context. Tests change those inputs first and then build, and several build again into the same
// tree widget. The global options are set before a test and put back to their defaults after it,
// so one test's switches do not reach the next.
class ObjectTree : public ::testing::Test {
 protected:
  void SetUp() override {
    unit_ = std::make_unique<TqosubUnit>();
    AppOption = TqoOption{};
    for (bool TqoOption::*shown :
         {&TqoOption::ShowTable, &TqoOption::ShowIndex, &TqoOption::ShowView, &TqoOption::ShowProc,
          &TqoOption::ShowFunc, &TqoOption::ShowPack, &TqoOption::ShowType, &TqoOption::ShowDomain,
          &TqoOption::ShowTrigger, &TqoOption::ShowSeq, &TqoOption::ShowSynonym,
          &TqoOption::ShowMView, &TqoOption::ShowConst, &TqoOption::ShowRule, &TqoOption::ShowAgrg})
      AppOption.*shown = true;
    context_.Tree = &tree_;
    context_.Database = "shop";
    // The quotes belong to the value: SchemasFirst expects this quoted form to match the plain
    // schema name AppSchema.
    context_.LoginSchema = "\"AppSchema\"";
    context_.DBVer = 150000;
    // Reads schemas_ at the time of the call, so a changed list takes effect with the next build.
    context_.GetSchemaInfo = [this](QStringList& list) { list = schemas_; };
  }
  void TearDown() override {
    AppOption = TqoOption{};
    unit_.reset();
  }

  // Names are separated by CR LF, and the key uses the same database name as context_.Database.
  void Configure(const QString& schemas) {
    AppRegistry->OpenKey(ObjectTreeKey("shop"), true);
    AppRegistry->WriteString("Schema", schemas);
    AppRegistry->CloseKey();
  }

  // The tree as text: one line per node, indented by level, with its picture; "*" marks the
  // selected node.
  QString Dump() const {
    QStringList lines;
    for (TqoTreeNode* n : tree_.Nodes())
      lines.append(QString(n->Level() * 2, u' ') + n->Text() + u':' +
                   QString::number(n->ImageIndex()) + (n->Selected() ? "*" : ""));
    return lines.join('\n');
  }
  // The texts of a node's children.
  QStringList Children(const QString& path) const {
    // An empty path stays at the root. A part that is not found makes node null for the rest of
    // the path, so an empty result means either a missing node or one without children. The tree
    // must have been built, since front() needs a root.
    TqoTreeNode* node = tree_.Nodes().front();
    for (const QString& part : path.split('/', Qt::SkipEmptyParts))
      node = node ? node->FindName(part, false) : nullptr;
    QStringList texts;
    if (node)
      for (int i = 0; i < node->Count(); ++i) texts.append(node->Item(i)->Text());
    return texts;
  }

  std::unique_ptr<TqosubUnit> unit_;
  TqoTreeView tree_;
  TObjectTreeContext context_;
  // Deliberately unsorted, so the sorted order in the expected lists has to come from the build.
  QStringList schemas_{"public", "pg_temp", "AppSchema", "other", "pg_toast", "pg_catalog"};
};

// List comparison includes the order. PACKAGE and SYNONYM are absent although their options are
// on, because they are expected only with IsEDB.
const QStringList kAllKinds{"TABLE",      "INDEX",  "VIEW",     "PROCEDURE", "FUNCTION",
                            "TYPE",       "DOMAIN", "TRIGGER",  "SEQUENCE",  "MATERIALIZED VIEW",
                            "CONSTRAINT", "RULE",   "AGGREGATE"};

TEST_F(ObjectTree, SchemasFirst) {
  // Connected before the build, because a spy counts only what is emitted afterwards; the build
  // does select a node, shown by the asterisk in the dump below.
  QSignalSpy selections(&tree_, &QTreeWidget::itemSelectionChanged);
  BuildObjectTree(context_);
  EXPECT_EQ(selections.count(), 0);  // the list does not follow the tree's own selection
  EXPECT_EQ(Children(""),
            (QStringList{"AppSchema", "other", "pg_catalog", "pg_temp", "pg_toast", "public"}));
  EXPECT_EQ(Children("AppSchema"), kAllKinds);
  // These two schemas offer fewer kinds even with every option on.
  EXPECT_EQ(Children("pg_temp"), QStringList{"TABLE"});
  EXPECT_EQ(Children("pg_toast"), (QStringList{"TABLE", "INDEX"}));
  const QString dump = Dump();
  EXPECT_TRUE(dump.startsWith("shop:1\n  AppSchema:126*\n    TABLE:45\n    INDEX:46\n"))
      << dump.toStdString();
  EXPECT_TRUE(dump.contains("\n  other:4\n")) << dump.toStdString();
  EXPECT_TRUE(tree_.Nodes().front()->FindName("AppSchema", false)->isExpanded());
}

TEST_F(ObjectTree, KindsFirst) {
  context_.KindsFirst = true;
  context_.IsEDB = true;
  Configure("AppSchema\r\npublic\r\nother");
  context_.Disp = 2;
  BuildObjectTree(context_);
  EXPECT_EQ(Children(""), (QStringList{"TABLE", "INDEX", "VIEW", "PROCEDURE", "FUNCTION", "PACKAGE",
                                       "TYPE", "DOMAIN", "TRIGGER", "SEQUENCE", "SYNONYM",
                                       "MATERIALIZED VIEW", "CONSTRAINT", "RULE", "AGGREGATE"}));
  EXPECT_EQ(Children("VIEW"), (QStringList{"AppSchema", "other", "public"}));
  // The configured list names PUBLIC: the public synonyms get a node of their own.
  EXPECT_EQ(Children("SYNONYM"), (QStringList{"AppSchema", "other", "public", "PUBLIC"}));
  const QString dump = Dump();
  EXPECT_TRUE(dump.startsWith("shop:1*\n  TABLE:45\n    AppSchema:126\n    other:4\n"))
      << dump.toStdString();
}

TEST_F(ObjectTree, DisplayModes) {
  struct Case {
    int disp;
    QString login;
    QString configured;
    QStringList shown;
  };
  // Mode 1 shows the login schema alone. Mode 2 shows the configured names, matched without regard
  // to case, so APPSCHEMA finds AppSchema; an empty configuration shows every schema.
  const std::vector<Case> cases{
      {1, "AppSchema", "", {"AppSchema"}},
      {1, "appschema", "", {}},  // the login schema compares exactly
      {2, "AppSchema", "APPSCHEMA\r\nPG_TEMP", {"AppSchema", "pg_temp"}},
      {2, "AppSchema", "", {"AppSchema", "other", "pg_catalog", "pg_temp", "pg_toast", "public"}},
  };
  for (const Case& c : cases) {
    Configure(c.configured);
    context_.Disp = c.disp;
    context_.LoginSchema = c.login;
    for (const bool kindsFirst : {false, true}) {
      context_.KindsFirst = kindsFirst;
      BuildObjectTree(context_);
      // TABLE is the kind to look under because pg_temp has no other, and the third case expects
      // it in both orders.
      EXPECT_EQ(Children(kindsFirst ? "TABLE" : ""), c.shown) << c.disp << c.login.toStdString();
    }
    // Without the login schema on show, nothing is selected in schema-first order.
    context_.KindsFirst = false;
    // The loop ended with kinds first, where the root is selected, so the selection check needs a
    // new build.
    BuildObjectTree(context_);
    EXPECT_EQ(tree_.Selected() != nullptr, c.shown.contains("AppSchema") && c.login == "AppSchema");
  }
}

TEST_F(ObjectTree, KindsFollowOptionsAndServer) {
  struct Case {
    int dbVer;
    bool edb;
    QStringList kinds;
  };
  AppOption.ShowView = false;
  AppOption.ShowRule = false;
  const QStringList base{"TABLE", "INDEX", "FUNCTION", "TYPE", "DOMAIN", "TRIGGER", "SEQUENCE"};
  // The versions sit around the changes: MATERIALIZED VIEW is missing at 90200 and there at 90300,
  // AGGREGATE appears by 100000. The IsEDB case is written out in full because PROCEDURE and
  // PACKAGE fall in the middle of the base list.
  const std::vector<Case> cases{
      {90200, false, base + QStringList{"CONSTRAINT"}},
      {90300, false, base + QStringList{"MATERIALIZED VIEW", "CONSTRAINT"}},
      {100000, false, base + QStringList{"MATERIALIZED VIEW", "CONSTRAINT", "AGGREGATE"}},
      {90200,
       true,
       {"TABLE", "INDEX", "PROCEDURE", "FUNCTION", "PACKAGE", "TYPE", "DOMAIN", "TRIGGER",
        "SEQUENCE", "SYNONYM", "CONSTRAINT"}},
  };
  for (const Case& c : cases) {
    context_.DBVer = c.dbVer;
    context_.IsEDB = c.edb;
    context_.KindsFirst = false;
    BuildObjectTree(context_);
    EXPECT_EQ(Children("public"), c.kinds) << c.dbVer;
    context_.KindsFirst = true;
    BuildObjectTree(context_);
    EXPECT_EQ(Children(""), c.kinds) << c.dbVer;
  }
}

TEST_F(ObjectTree, LoginSchemaFirstAndFailingSchemaRead) {
  AppOption.UserFirst = true;
  // Sorted last otherwise, so finding it in front proves that UserFirst moved it.
  context_.LoginSchema = "public";
  BuildObjectTree(context_);
  EXPECT_EQ(Children("").front(), "public");
  EXPECT_EQ(tree_.Selected()->Text(), "public");

  // The error has to reach the caller with the earlier nodes still in place; clearing the tree
  // before reading the schemas would fail the last check.
  context_.GetSchemaInfo = [](QStringList&) { throw std::runtime_error("gone"); };
  EXPECT_THROW(BuildObjectTree(context_), std::runtime_error);
  EXPECT_EQ(Children("").front(), "public");  // the tree stays as it was
}

}  // namespace
