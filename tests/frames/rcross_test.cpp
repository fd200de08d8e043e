// The dependency frame against the real server: both trees of a view, a table, a trigger and an
// overloaded function to the configured depth, the kind filters, and opening a listed object.
#include "frames/rcross.h"
#include "controls/qocomctrls.h"
#include "frames_fixture.h"
#include "services/qosub_options.h"
#include "workspace/neighbours.h"

#include <QAction>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace tvxtest {
namespace {

// Needs no server: the functions under test only build text from the version, kind and oid handed
// to them.
TEST(CrossText, NodeTextsAndServerBranches) {
  // Arguments show in parentheses for routines alone, and stay as "()" when empty. The fourth
  // argument is the table of a trigger or rule, or the package of a member, and goes between
  // schema and name.
  EXPECT_EQ(CrossNodeText(ot::Function, "s", "f", "", "int4,text"), "s.f(int4,text)");
  EXPECT_EQ(CrossNodeText(ot::Aggregate, "s", "a", "", ""), "s.a()");
  EXPECT_EQ(CrossNodeText(ot::PackageBody, "s", "f", "pkg", "int4"), "s.pkg.f(int4)");
  EXPECT_EQ(CrossNodeText(ot::Trigger, "s", "tg", "t", ""), "s.t.tg");
  EXPECT_EQ(CrossNodeText(ot::Rule, "s", "r", "t", ""), "s.t.r");
  EXPECT_EQ(CrossNodeText(ot::View, "s", "v", "", ""), "s.v");

  // Routines, by server: aggregates are told from 9.4 on, EnterpriseDB adds procedures and
  // package members, whose namespace marks them from 9.2 on.
  const struct {
    // Versions are in PostgreSQL's numeric form: 90300 is 9.3, 150000 is 15.
    int version;
    bool edb;
    // Fragments that the statement must and must not hold. The absent ones count as much, since a
    // statement naming a catalog or column that the server lacks would fail as a whole.
    QStringList has, hasNot;
  } functionCases[] = {
      {90300, false, {"'FUNCTION' AS \"objtype\""}, {"pg_aggregate", "protype"}},
      {150000, false, {"'AGGREGATE'", "LEFT JOIN pg_catalog.pg_aggregate agg"}, {"protype", "psp"}},
      {90100,
       true,
       {"WHEN (nsp.nspparent != 0::pg_catalog.oid) THEN psp.nspname", "'PROCEDURE'"},
       {"nspobjecttype", "pg_aggregate"}},
      {90300,
       true,
       {"WHEN ((nsp.nspparent != 0::pg_catalog.oid) AND (nsp.nspobjecttype = 0)) THEN nsp.nspname"},
       {"'PACKAGE BODY'", "pg_aggregate"}},
      {90400, true, {"'PACKAGE BODY'", "'AGGREGATE'", "'PROCEDURE'"}, {}},
  };
  // 90300 stands in the cases twice, with and without EnterpriseDB, so the fragment in a failure
  // message is what tells the two apart.
  for (const auto& c : functionCases) {
    const QString sql = CrossFunctionSelectSQL(c.version, c.edb);
    for (const QString& s : c.has) EXPECT_TRUE(sql.contains(s)) << c.version << s.toStdString();
    for (const QString& s : c.hasNot) EXPECT_FALSE(sql.contains(s)) << c.version << s.toStdString();
  }
  // Packages live among the namespaces of EnterpriseDB servers only.
  EXPECT_TRUE(CrossDescribeSQL("pg_namespace", 7, 150000, false).isEmpty());
  // On 9.1 a parent namespace alone marks a package; the case for 9.2 below also asks for
  // nspobjecttype = 0. The 7 is an arbitrary oid that only has to come back in the condition.
  EXPECT_TRUE(
      CrossDescribeSQL("pg_namespace", 7, 90100, true)
          .endsWith(" WHERE pac.nspparent != 0::pg_catalog.oid AND pac.oid = 7::pg_catalog.oid"));
  EXPECT_TRUE(CrossDescribeSQL("pg_namespace", 7, 90200, true)
                  .endsWith(" WHERE (pac.nspparent != 0::pg_catalog.oid) AND (pac.nspobjecttype = "
                            "0) AND pac.oid = 7::pg_catalog.oid"));
  // An empty statement means there is nothing to ask: packages on a plain PostgreSQL server here,
  // a catalog the function gives no description for in the next line.
  EXPECT_TRUE(CrossObjectOidSQL(ot::Package, 150000, false).isEmpty());
  EXPECT_TRUE(CrossDescribeSQL("pg_constraint", 7, 150000, false).isEmpty());

  // An oid is an unsigned 32-bit number in every statement, also above 2^31 - 1.
  EXPECT_TRUE(CrossDescribeSQL("pg_class", 3000000000LL, 150000, false)
                  .contains("WHERE x.oid = 3000000000::pg_catalog.oid AND"));
  // The largest oid, 2^32 - 1. Passed through a signed 32-bit number it would print as -1, and
  // 3000000000 above as -1294967296.
  EXPECT_TRUE(CrossDescribeSQL("pg_trigger", 4294967295LL, 150000, false)
                  .endsWith("WHERE x.oid = 4294967295::pg_catalog.oid"));

  const QString kinds = "rtfpiISvcm";
  QStringList named;
  for (QChar k : kinds) named << CrossRelationKind(k);
  EXPECT_EQ(named, (QStringList{"TABLE", "TABLE", "TABLE", "TABLE", "INDEX", "INDEX", "SEQUENCE",
                                "VIEW", "TYPE", "MATERIALIZED VIEW"}));
  EXPECT_EQ(CrossRelationKind("t").isEmpty(), false);
  // An unknown letter gives an empty text and not some default kind.
  EXPECT_TRUE(CrossRelationKind("x").isEmpty());
}

// Holds one editor window with the dependency frame in it, over a schema whose objects refer to
// each other in known ways. Tests set the options, call show() and compare the trees as text;
// lstTree1 has what the object refers to, lstTree2 what refers to it.
class CrossFrame : public FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    // A fatal failure in the base only leaves the base's own SetUp, so it has to be asked for here
    // before the script runs.
    if (HasFailure()) return;
    // Deep enough to follow a chain such as v, t, t_id_seq, t; tests that want direct neighbours
    // alone lower it to 1.
    AppOption.CrossLevel = 3;
    // The expected trees follow from this script. The serial column makes t_id_seq and the key
    // makes t_pkey without naming them, and table and sequence refer to each other. Nothing uses
    // twice(text), so that overload has no referrers. A new object that touches app.t changes
    // several expectations. EXECUTE FUNCTION needs PostgreSQL 11 or later.
    exec(R"SQL(
      CREATE SCHEMA app;
      CREATE TYPE app.mood AS ENUM ('sad', 'happy');
      CREATE FUNCTION app.f_default() RETURNS int LANGUAGE sql AS 'SELECT 1';
      CREATE TABLE app.t (id serial PRIMARY KEY, m app.mood, n int DEFAULT app.f_default());
      CREATE FUNCTION app.twice(integer) RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT $1 * 2';
      CREATE FUNCTION app.twice(text) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT $1 || $1';
      CREATE VIEW app.v AS SELECT app.twice(id) AS d FROM app.t;
      CREATE MATERIALIZED VIEW app.mv AS SELECT * FROM app.v;
      CREATE INDEX t_m ON app.t (m);
      CREATE FUNCTION app.trg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';
      CREATE TRIGGER t_trg BEFORE INSERT ON app.t FOR EACH ROW EXECUTE FUNCTION app.trg();
      CREATE RULE r_log AS ON DELETE TO app.t DO INSTEAD NOTHING;
      CREATE TABLE app.parted (id int) PARTITION BY RANGE (id);
      CREATE TABLE app.part1 PARTITION OF app.parted FOR VALUES FROM (0) TO (10);
    )SQL");
  }
  void TearDown() override {
    // The host is made with the connection window as its owner, and that window goes in the base's
    // TearDown, so the host has to go first.
    host.reset();
    FramesTest::TearDown();
  }

  // Reads an object of schema app into both trees. A trigger or rule needs its table, a routine
  // its argument types as the catalog names them (int4, not integer).
  TfraCross* show(int objType, const QString& name, const QString& table = "",
                  const QString& args = "") {
    // The window is kept while the object type stays the same, so a filter button pressed before
    // is still in force at the next call, which the filter tests rely on. Another type builds a
    // new window and frame, and nodes or frame pointers taken earlier are no longer valid.
    if (!host || host->ObjType() != objType) {
      host = std::make_unique<THostEditor>(connection(), objType);
      frame = host->embed(new TfraCross(host.get()));
      host->InitForm();
      host->resize(900, 500);
    }
    frame->ShowData("app", name, table, args);
    return frame;
  }

  // The tree as indented lines, siblings sorted: the catalog does not order entries of one
  // catalog among themselves.
  static QStringList render(const QTreeWidgetItem* node, int level = 0) {
    // Two blanks a level: the root has none, a grandchild has four.
    QStringList out{QString(level * 2, ' ') + node->text(0)};
    QList<QStringList> children;
    for (int i = 0; i < node->childCount(); ++i) children << render(node->child(i), level + 1);
    // Lists compare by their first line first, which is the child's own text, so each subtree
    // moves as one block and stays under its parent.
    std::sort(children.begin(), children.end());
    for (const QStringList& child : children) out += child;
    return out;
  }
  // A tree without a root gives an empty list; otherwise the first root is the one rendered.
  static QStringList render(const TqoTreeView* tree) {
    return tree->topLevelItemCount() ? render(tree->topLevelItem(0)) : QStringList();
  }

  // The ASSERT leaves this helper only; the calling test goes on and fails later for want of the
  // opened object.
  static void doubleClick(TqoTreeView* tree, TqoTreeNode* node) {
    ASSERT_TRUE(node);
    // The rectangle is in viewport coordinates, and for a node scrolled out of sight it lies
    // outside the viewport, where the click would miss.
    tree->scrollToItem(node);
    const QPoint at = tree->visualItemRect(node).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
  }

  // A text can stand in a tree more than once, as app.t does again below its own sequence; the
  // first in the order of Nodes() is taken, and null when there is none.
  static TqoTreeNode* find(TqoTreeView* tree, const QString& text) {
    for (TqoTreeNode* node : tree->Nodes())
      if (node->Text() == text) return node;
    return nullptr;
  }

  std::unique_ptr<THostEditor> host;
  // Belongs to host and is replaced together with it; null until the first show().
  TfraCross* frame = nullptr;
};

TEST_F(CrossFrame, AViewsReferencesAndReferrersToTheConfiguredDepth) {
  // The table and its sequence refer to each other, so app.t comes up again on the third level;
  // the configured depth of 3 ends the branch there.
  show(ot::View, "v");
  // Through its query's rule: the table and the function it reads, never the rule itself; the
  // table's column defaults count as the table's own references.
  EXPECT_EQ(render(frame->lstTree1),
            (QStringList{"app.v", "  app.t", "    app.f_default()", "    app.mood",
                         "    app.t_id_seq", "      app.t", "  app.twice(int4)"}));
  EXPECT_EQ(render(frame->lstTree2), (QStringList{"app.v", "  app.mv"}));
  EXPECT_EQ(frame->lstTree1->topLevelItem(0)->childCount(), 2);
  // The image index of a node is its object-type code itself.
  EXPECT_EQ(find(frame->lstTree1, "app.t")->ImageIndex(), ot::Table);
  EXPECT_EQ(find(frame->lstTree1, "app.twice(int4)")->ImageIndex(), ot::Function);
  EXPECT_EQ(find(frame->lstTree2, "app.mv")->ImageIndex(), ot::MView);
  for (TqoTreeNode* node : frame->lstTree1->Nodes()) {
    // Leaves are skipped: only a node with children has something to unfold.
    if (node->Count()) {
      EXPECT_TRUE(node->isExpanded()) << node->Text().toStdString();
    }
  }

  // One level less, and the filters apply at the next reading.
  AppOption.CrossLevel = 1;
  // Switches tables off in the first tree. The click alone reads nothing; show() keeps the same
  // window, so the button is still off when the tree is read again.
  frame->btnTree1Table->click();
  show(ot::View, "v");
  EXPECT_EQ(render(frame->lstTree1), (QStringList{"app.v", "  app.twice(int4)"}));
}

TEST_F(CrossFrame, ATablesReferrersAndATriggersReferences) {
  AppOption.CrossLevel = 1;
  show(ot::Table, "t");
  // The index of its key stands on the key, which stands on the table.
  EXPECT_EQ(render(frame->lstTree2),
            (QStringList{"app.t", "  app.t.r_log", "  app.t.t_trg", "  app.t_id_seq", "  app.t_m",
                         "  app.t_pkey", "  app.v"}));
  EXPECT_EQ(find(frame->lstTree2, "app.t.t_trg")->ImageIndex(), ot::Trigger);
  EXPECT_EQ(find(frame->lstTree2, "app.t.r_log")->ImageIndex(), ot::Rule);

  // A trigger's name is unique only within its table, so the table is passed too.
  show(ot::Trigger, "t_trg", "t");
  EXPECT_EQ(render(frame->lstTree1), (QStringList{"app.t.t_trg", "  app.t", "  app.trg()"}));

  // A partition and its partitioned table are tables too.
  show(ot::Table, "parted");
  EXPECT_EQ(render(frame->lstTree2), (QStringList{"app.parted", "  app.part1"}));

  // An object that is not there: the roots alone.
  show(ot::Table, "nowhere");
  // The root's text comes from the names asked for, not from the catalog, so it is there even when
  // no such object is found.
  EXPECT_EQ(render(frame->lstTree1), QStringList{"app.nowhere"});
  EXPECT_EQ(render(frame->lstTree2), QStringList{"app.nowhere"});
}

TEST_F(CrossFrame, TheArgumentTypesPickTheOverload) {
  show(ot::Function, "twice", "", "int4");
  EXPECT_EQ(render(frame->lstTree2), (QStringList{"app.twice(int4)", "  app.v", "    app.mv"}));
  show(ot::Function, "twice", "", "text");
  // The view calls the integer overload, so this one has the root alone.
  EXPECT_EQ(render(frame->lstTree2), QStringList{"app.twice(text)"});
  show(ot::Function, "f_default");
  // Back at depth 3: the table is on level 1, its referrers on level 2 and theirs on level 3,
  // where app.t returns below the sequence.
  EXPECT_EQ(render(frame->lstTree2),
            (QStringList{"app.f_default()", "  app.t", "    app.t.r_log", "    app.t.t_trg",
                         "    app.t_id_seq", "      app.t", "    app.t_m", "    app.t_pkey",
                         "    app.v", "      app.mv"}));
}

// A table's references and referrers as its constraints, columns and indexes record them: the
// table its foreign key references (and the key it points at), the domain of a column, the
// tables whose foreign keys reference it and the index of its key, each with its kind. The
// server's triggers for the foreign keys are none of them.
TEST_F(CrossFrame, ATableThroughItsConstraintsColumnsAndIndexes) {
  // The rating column is an array of app.mood; the tree is expected to name the element type, not
  // the array type the server makes for it.
  exec(R"SQL(
    CREATE DOMAIN app.year AS int CHECK (VALUE > 1900);
    CREATE TABLE app.language (language_id int PRIMARY KEY, name text);
    CREATE TABLE app.film (film_id int PRIMARY KEY, release_year app.year,
                           language_id int REFERENCES app.language, rating app.mood[]);
    CREATE TABLE app.film_actor (film_id int REFERENCES app.film, actor_id int);
    CREATE TABLE app.inventory (inventory_id int, film_id int REFERENCES app.film);
  )SQL");
  AppOption.CrossLevel = 1;
  show(ot::Table, "film");
  EXPECT_EQ(render(frame->lstTree1),
            (QStringList{"app.film", "  app.language", "  app.language_pkey", "  app.mood",
                         "  app.year"}));
  EXPECT_EQ(render(frame->lstTree2),
            (QStringList{"app.film", "  app.film_actor", "  app.film_pkey", "  app.inventory"}));
  const std::pair<const char*, const char*> kinds[] = {
      {"app.language", "テーブル"},   {"app.language_pkey", "インデックス"},
      {"app.year", "ドメイン"},       {"app.mood", "タイプ"},
      {"app.film_actor", "テーブル"}, {"app.film_pkey", "インデックス"},
  };
  for (const auto& [text, kind] : kinds) {
    // The pairs mix both trees, so the second is searched when the first does not have the text.
    TqoTreeNode* node = find(frame->lstTree1, text);
    if (!node) node = find(frame->lstTree2, text);
    ASSERT_NE(node, nullptr) << text;
    EXPECT_EQ(node->SubItems().value(0), kind) << text;
  }
  EXPECT_EQ(find(frame->lstTree1, "app.year")->ImageIndex(), ot::Domain);
  EXPECT_EQ(static_cast<TqoTreeNode*>(frame->lstTree1->topLevelItem(0))->SubItems().value(0),
            "テーブル");
  // Types and domains have a filter each.
  frame->btnTree1Type->click();
  show(ot::Table, "film");
  EXPECT_EQ(render(frame->lstTree1),
            (QStringList{"app.film", "  app.language", "  app.language_pkey", "  app.year"}));
  // The type filter is still off from the step before, so now both the type and the domain are
  // gone.
  frame->btnTree1Domain->click();
  show(ot::Table, "film");
  EXPECT_EQ(render(frame->lstTree1),
            (QStringList{"app.film", "  app.language", "  app.language_pkey"}));
}

TEST_F(CrossFrame, FilterButtonsFollowTheServerVersion) {
  const struct {
    int version;
    bool mview, aggregate;
  } cases[] = {{90200, false, false}, {90300, true, false}, {90400, true, true}};
  for (const auto& c : cases) {
    // Only the number the program keeps is changed; the server stays the same. From the second
    // case on show() reuses the window, so the buttons must follow the version at each reading,
    // not just when the frame is made.
    connection()->DBVer = c.version;
    show(ot::View, "v");
    // The host is never shown here, so isVisible() would be false for every button; isHidden()
    // tells the button's own state.
    EXPECT_EQ(!frame->btnTree1MView->isHidden(), c.mview) << c.version;
    EXPECT_EQ(!frame->btnTree1Agrg->isHidden(), c.aggregate) << c.version;
  }
}

TEST_F(CrossFrame, OpeningAListedObject) {
  QStringList opened;
  // The three functions that would open editors are replaced by recorders; the null they return
  // means that no window was made.
  Neighbours.frmSource.Create = [&](TfrmObject*, const QString& schema, const QString& name,
                                    int type, TOpenMode mode, int oid) -> TqoForm* {
    opened << QString("source %1.%2 %3 %4 %5").arg(schema, name).arg(type).arg(mode).arg(oid);
    return nullptr;
  };
  Neighbours.frmTrigger.Create = [&](TfrmObject*, const QString& schema, const QString& name,
                                     TOpenMode, const QString& table) -> TqoForm* {
    opened << QString("trigger %1.%2 on %3").arg(schema, name, table);
    return nullptr;
  };
  Neighbours.frmSeq.Create = [&](TfrmObject*, const QString& schema, const QString& name,
                                 TOpenMode) -> TqoForm* {
    opened << QString("sequence %1.%2").arg(schema, name);
    return nullptr;
  };
  AppOption.OpenMode = omSource;
  AppOption.CrossLevel = 1;
  show(ot::View, "v");
  // The oid differs from one database to the next, so it is asked of the server; regprocedure
  // picks the overload by its argument type.
  const int twice = scalar("SELECT 'app.twice(integer)'::regprocedure::oid").toInt();

  host->show();
  doubleClick(frame->lstTree1, find(frame->lstTree1, "app.twice(int4)"));
  // The root is the shown object itself: nothing opens.
  doubleClick(frame->lstTree1, frame->lstTree1->Nodes().first());
  // The pop-up opens on the node under the mouse, in the tree it was asked for.
  show(ot::Table, "t");
  doubleClick(frame->lstTree2, find(frame->lstTree2, "app.t.t_trg"));
  TqoTreeNode* sequence = find(frame->lstTree1, "app.t_id_seq");
  const QPoint at = frame->lstTree1->visualItemRect(sequence).center();
  // Sent as a signal instead of a right click. The handler must select the node at this point,
  // because the open command then works on the selection.
  emit frame->lstTree1->customContextMenuRequested(at);
  EXPECT_EQ(frame->lstTree1->Selected(), sequence);
  frame->popOpen->trigger();
  frame->popTree->close();
  // In the first entry 52 is the object type, 1 the open mode omSource, and the oid tells the
  // overload. Three entries for four attempts: the double click on the root added none.
  EXPECT_EQ(opened, (QStringList{QString("source app.twice 52 1 %1").arg(twice),
                                 "trigger app.t_trg on t", "sequence app.t_id_seq"}));
}

TEST_F(CrossFrame, PopUpCommandsAndLook) {
  show(ot::View, "v");
  TqoTreeNode* table = find(frame->lstTree1, "app.t");
  frame->lstTree1->setFocus();
  frame->lstTree1->SetSelected(table);
  // Folds the nodes below as well, which shows in the next steps: expanding the table alone leaves
  // its sequence folded, and expanding all opens both.
  frame->popCollapseAllClick();
  EXPECT_FALSE(table->isExpanded());
  EXPECT_FALSE(find(frame->lstTree1, "app.t_id_seq")->isExpanded());
  frame->popExpandClick();
  EXPECT_TRUE(table->isExpanded());
  EXPECT_FALSE(find(frame->lstTree1, "app.t_id_seq")->isExpanded());
  frame->popExpandAllClick();
  EXPECT_TRUE(find(frame->lstTree1, "app.t_id_seq")->isExpanded());
  frame->popCollapseClick();
  EXPECT_FALSE(table->isExpanded());
  // Unfolds the tree again for the picture saved at the end.
  frame->popExpandAllClick();

  host->show();
  QApplication::processEvents();
  // The sizes are meaningful only once the window is shown and laid out. One pixel of difference
  // is allowed, since an odd width cannot be halved: 895 gives 447 and 448.
  const QList<int> sizes = frame->splTree->sizes();
  EXPECT_LE(std::abs(sizes[0] - sizes[1]), 1);
  EXPECT_TRUE(frame->grab().save("/tmp/frames_cross.png"));
}

}  // namespace
}  // namespace tvxtest
