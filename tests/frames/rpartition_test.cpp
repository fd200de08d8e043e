// The inheritance page against the real server: the families of a table with several parents,
// the objects of the selected table in their order, the child-table dialog and the deletes.
#include "frames/rpartition.h"
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "frames_fixture.h"
#include "platform/exceptions.h"
#include "platform/ui/messagebox.h"
#include "support/markupnames.h"
#include "support/prompts.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace tvxtest;

namespace {

const char* const kFamily = R"SQL(
CREATE SCHEMA app;
CREATE TABLE app.p (id int PRIMARY KEY, a int, b int, c int);
CREATE TABLE app.q (x int);
CREATE TABLE app.c1 () INHERITS (app.p, app.q);
CREATE TABLE app."C2" () INHERITS (app.p);
CREATE TABLE app.g () INHERITS (app."C2");
ALTER TABLE app.c1 ADD CONSTRAINT a_chk CHECK (a > 0), ADD CONSTRAINT b_pkey PRIMARY KEY (id),
  ADD CONSTRAINT c_fk FOREIGN KEY (b) REFERENCES app.p (id);
CREATE INDEX c1_ca ON app.c1 (c, a);
CREATE INDEX c1_expr ON app.c1 ((a + b));
CREATE INDEX c1_mixed ON app.c1 (b, (a + 1));
CREATE FUNCTION app.trg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';
CREATE TRIGGER t1 BEFORE INSERT ON app.c1 FOR EACH ROW EXECUTE FUNCTION app.trg();
CREATE TRIGGER t1 BEFORE INSERT ON app."C2" FOR EACH ROW EXECUTE FUNCTION app.trg();
CREATE FUNCTION public.ptrg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';
CREATE TRIGGER t2 BEFORE UPDATE ON app."C2" FOR EACH ROW EXECUTE FUNCTION public.ptrg();
)SQL";

// Declarative partitions, two levels deep, a foreign table and a default partition among them.
const char* const kPartitioned = R"SQL(
CREATE SCHEMA part;
CREATE TABLE part.sales (id int, region text, sold date) PARTITION BY RANGE (sold);
CREATE TABLE part.sales_2023 PARTITION OF part.sales
  FOR VALUES FROM ('2023-01-01') TO ('2024-01-01');
CREATE TABLE part.sales_2024 PARTITION OF part.sales
  FOR VALUES FROM ('2024-01-01') TO ('2025-01-01') PARTITION BY LIST (region);
CREATE TABLE part.sales_2024_east PARTITION OF part.sales_2024 FOR VALUES IN ('east');
CREATE FOREIGN DATA WRAPPER part_fdw;
CREATE SERVER part_srv FOREIGN DATA WRAPPER part_fdw;
CREATE FOREIGN TABLE part.sales_old PARTITION OF part.sales
  FOR VALUES FROM ('2000-01-01') TO ('2023-01-01') SERVER part_srv;
CREATE TABLE part.sales_rest PARTITION OF part.sales DEFAULT;
)SQL";

class PartitionFrame : public FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    if (HasFailure()) return;
    exec(kFamily);
    host = std::make_unique<THostEditor>(connection(), ot::Table);
    frame = host->embed(new TfraPartition(host.get()));
    host->InitForm();
    host->resize(900, 600);
  }
  void TearDown() override {
    host.reset();
    FramesTest::TearDown();
  }

  // The tree as indented lines: text, then the sub-items.
  static QStringList lines(TqoTreeView* tree) {
    QStringList out;
    for (TqoTreeNode* node : tree->Nodes())
      out << QString(node->Level() * 2, ' ') + node->Text() + " | " +
                 node->SubItems().mid(1).join(" | ");
    return out;
  }
  TqoTreeNode* find(TqoTreeView* tree, const QString& text) {
    for (TqoTreeNode* node : tree->Nodes())
      if (node->Text() == text) return node;
    return nullptr;
  }
  QString oid(const std::string& table) { return scalar("SELECT '" + table + "'::regclass::oid"); }

  std::unique_ptr<THostEditor> host;
  TfraPartition* frame = nullptr;
};

TEST_F(PartitionFrame, FamiliesOfEveryParentAndTheDetailsOfEachTable) {
  frame->prcShowData("app", "c1");
  // One family per parent's top ancestor: the table with two parents shows in both.
  EXPECT_EQ(lines(frame->lstTables),
            (QStringList{"app.p | ○ | 1 | 0 | 0 | pg_default |  | ",
                         "  app.c1 | ○ | 3 | 3 | 1 | pg_default |  | ",
                         "  app.\"C2\" | － | 0 | 0 | 2 | pg_default |  | ",
                         "    app.g | － | 0 | 0 | 0 | pg_default |  | ",
                         "app.q | － | 0 | 0 | 0 | pg_default |  | ",
                         "  app.c1 | ○ | 3 | 3 | 1 | pg_default |  | "}));
  EXPECT_EQ(frame->lstTables->Nodes()[1]->SubItems().value(0), oid("app.c1"));

  // The other constraints in reverse name order, then the key; indexes by column order.
  EXPECT_EQ(frame->lblSelTable->text(), "app.c1");
  QStringList objects = lines(frame->lstConst);
  EXPECT_EQ(
      objects.mid(0, 5),
      (QStringList{"CONSTRAINT |  | ", "  c_fk | FOREIGN KEY | (b) REFERENCES app.p(id)",
                   "  a_chk | CHECK | (a > 0)", "  b_pkey | PRIMARY KEY | (id)", "INDEX |  | "}))
      << objects.join('\n').toStdString();
  QStringList indexes = objects.mid(5, 3);
  indexes.sort();
  EXPECT_EQ(indexes,
            (QStringList{"  c1_ca | NONUNIQUE INDEX | a,c", "  c1_expr | NONUNIQUE INDEX | (a + b)",
                         "  c1_mixed | NONUNIQUE INDEX | b"}));
  EXPECT_EQ(objects.mid(8),
            (QStringList{"TRIGGER |  | ", "  t1 | TRIGGER | ", "  trg | T.FUNCTION | "}));
  EXPECT_EQ(find(frame->lstConst, "trg")->SubItems().value(0),
            scalar("SELECT 'app.trg'::regproc::oid"));

  // Selecting another member shows its objects; the editor's own table cannot be deleted.
  frame->lstTables->setCurrentItem(frame->lstTables->Nodes()[0]);
  frame->lstTablesChange();
  EXPECT_EQ(frame->lblSelTable->text(), "app.p");
  EXPECT_TRUE(frame->actDeleteTable->isEnabled());
  frame->lstTables->setCurrentItem(frame->lstTables->Nodes()[1]);
  frame->lstTablesChange();
  EXPECT_FALSE(frame->actDeleteTable->isEnabled());
  EXPECT_TRUE(frame->actOpenTable->isEnabled());
  host->show();
  QTest::qWait(20);
  host->grab().save("/tmp/tvx_partition.png");

  // No such table: nothing is shown.
  EXPECT_THROW(frame->prcShowData("app", "no_such"), EAbort);
  EXPECT_EQ(frame->lstTables->topLevelItemCount(), 0);
}

TEST_F(PartitionFrame, EveryMemberOfAPartitionedTableShowsTheWholeFamily) {
  exec(kPartitioned);
  // A partitioned table shows its key, a partition its bound: a sub-partitioned partition both.
  const QStringList family{
      "part.sales | － | 0 | 0 | 0 | pg_default | RANGE (sold) | ",
      "  part.sales_2023 | － | 0 | 0 | 0 | pg_default |  | "
      "FOR VALUES FROM ('2023-01-01') TO ('2024-01-01')",
      "  part.sales_2024 | － | 0 | 0 | 0 | pg_default | LIST (region) | "
      "FOR VALUES FROM ('2024-01-01') TO ('2025-01-01')",
      "    part.sales_2024_east | － | 0 | 0 | 0 | pg_default |  | FOR VALUES IN ('east')",
      "  part.sales_old | － | 0 | 0 | 0 | pg_default |  | "
      "FOR VALUES FROM ('2000-01-01') TO ('2023-01-01')",
      "  part.sales_rest | － | 0 | 0 | 0 | pg_default |  | DEFAULT"};
  // The partitioned root and the partitioned partition, a leaf, the foreign partition and the
  // default one.
  for (const char* table : {"sales", "sales_2024", "sales_2024_east", "sales_old", "sales_rest"}) {
    SCOPED_TRACE(table);
    EXPECT_NO_THROW(frame->prcShowData("part", table));
    EXPECT_EQ(lines(frame->lstTables), family);
    EXPECT_EQ(frame->lblSelTable->text(), QString("part.") + table);
  }
}

// A table whose name looks like markup is shown as it is named: the label of the selected table
// reads no tag in it, and opens nothing the tag names.
TEST_F(PartitionFrame, TheSelectedTableShowsItsNameAsItIs) {
  TMarkupBait bait;
  const std::string name = bait.Name().toStdString();
  exec("CREATE TABLE app.\"" + name + "\" () INHERITS (app.p)");
  frame->prcShowData("app", bait.Name());
  host->show();
  EXPECT_EQ(ShownText(frame->lblSelTable), "app.\"" + bait.Name() + "\"");
  EXPECT_EQ(bait.Opens(), 0);
}

TEST_F(PartitionFrame, AChildTableFromTheDialogAndTheDeletes) {
  frame->prcShowData("app", "c1");
  TqoTreeNode* c2 = find(frame->lstTables, "app.\"C2\"");
  ASSERT_NE(c2, nullptr);
  frame->lstTables->setCurrentItem(c2);
  frame->lstTablesChange();

  const std::unique_ptr<QDialog> dialog(frame->CreateChildDialog("app", "C2"));
  EXPECT_EQ(dialog->windowTitle(), "継承テーブルの作成");
  EXPECT_EQ(dialog->findChild<TqoComboBox*>("cmbSchema")->currentText(), "app");
  EXPECT_EQ(dialog->findChild<TqoStrEdit*>("txtTable")->text(), "C2_");
  EXPECT_EQ(dialog->size(), QSize(300, 140));

  whenModal([](QWidget* w) {
    auto* d = qobject_cast<QDialog*>(w);
    ASSERT_NE(d, nullptr);
    d->findChild<QPushButton*>("btnOK")->click();
  });
  frame->actNewTable->trigger();
  EXPECT_EQ(scalar("SELECT inhparent::regclass::text FROM pg_inherits"
                   " WHERE inhrelid = 'app.\"C2_\"'::regclass"),
            "app.\"C2\"");
  EXPECT_NE(find(frame->lstTables, "app.\"C2_\""), nullptr);

  // Deleting an object of another member of the family, with CASCADE when asked.
  frame->lstTables->setCurrentItem(find(frame->lstTables, "app.\"C2\""));
  frame->lstTablesChange();
  frame->lstConst->setCurrentItem(find(frame->lstConst, "t1"));
  frame->lstConstChange();
  ScriptedPrompts prompts;
  prompts.answer(IDYES, {false});
  frame->actDeleteConst->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "オブジェクトを削除しますか？");
  EXPECT_EQ(scalar("SELECT string_agg(tgname, ',') FROM pg_trigger"
                   " WHERE tgrelid = 'app.\"C2\"'::regclass"),
            "t2");

  // A trigger function is dropped in its own schema, whatever the table's (the delete showed
  // the editor's own table again).
  EXPECT_EQ(frame->lblSelTable->text(), "app.c1");
  frame->lstTables->setCurrentItem(find(frame->lstTables, "app.\"C2\""));
  frame->lstTablesChange();
  frame->lstConst->setCurrentItem(find(frame->lstConst, "ptrg"));
  frame->lstConstChange();
  prompts.answer(IDYES, {true});
  frame->actDeleteConst->trigger();
  EXPECT_EQ(scalar("SELECT to_regproc('public.ptrg') IS NULL"), "t");

  // The objects of the editor's own table are left alone.
  frame->lstTables->setCurrentItem(find(frame->lstTables, "app.c1"));
  frame->lstTablesChange();
  frame->lstConst->setCurrentItem(find(frame->lstConst, "a_chk"));
  frame->lstConstChange();
  frame->actDeleteConst->trigger();
  EXPECT_EQ(prompts.count(), 2);
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_constraint WHERE conname = 'a_chk'"), "1");

  // A member table goes with its children when CASCADE is ticked.
  frame->lstTables->setCurrentItem(find(frame->lstTables, "app.\"C2\""));
  frame->lstTablesChange();
  prompts.answer(IDYES, {true});
  frame->actDeleteTable->trigger();
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_class WHERE relname IN ('C2', 'g', 'C2_')"), "0");
  EXPECT_EQ(find(frame->lstTables, "app.g"), nullptr);
}

}  // namespace
