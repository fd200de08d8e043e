// The program as the user meets it, linked as the program is linked (every library, in the
// program's order, with the program's own start): the main window, the log-on dialog with the
// default options, the connection window's tree and list, and a table editor with every page
// checked against the catalog, closed with work pending.
#include "program_fixture.h"

#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/tables/qodatapage.h"
#include "frames/rcross.h"
#include "frames/rdata.h"
#include "frames/rgrant.h"
#include "frames/rpartition.h"
#include "frames/rstorage.h"
#include "platform/db/fdquery.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"

#include <QPointer>
#include <QPushButton>

namespace tvxtest {
namespace {

// A small application schema: a partitioned table with two partitions, a key, a foreign key and
// a number from a sequence, an index, a view over it, a row policy, a grant and rows.
const char* const kShop = R"SQL(
CREATE SCHEMA shop;
CREATE TABLE shop.customer (id int PRIMARY KEY, name text NOT NULL);
CREATE SEQUENCE shop.order_no;
CREATE TABLE shop.orders (
  id          int DEFAULT nextval('shop.order_no'),
  customer_id int REFERENCES shop.customer,
  ordered     date NOT NULL,
  amount      numeric(10, 2),
  PRIMARY KEY (id, ordered)
) PARTITION BY RANGE (ordered);
COMMENT ON TABLE shop.orders IS 'orders of the shop';
CREATE TABLE shop.orders_2023 PARTITION OF shop.orders
  FOR VALUES FROM ('2023-01-01') TO ('2024-01-01');
CREATE TABLE shop.orders_2024 PARTITION OF shop.orders
  FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');
CREATE INDEX orders_customer ON shop.orders (customer_id);
CREATE VIEW shop.big_orders AS SELECT id, amount FROM shop.orders WHERE amount > 100;
CREATE POLICY own_rows ON shop.orders USING (amount > 0);
GRANT SELECT ON shop.orders TO tvx_alice;
INSERT INTO shop.customer VALUES (1, 'one'), (2, 'two');
INSERT INTO shop.orders
  SELECT g, 1 + g % 2, date '2023-06-01' + g * 3, g * 10 FROM generate_series(1, 150) g;
)SQL";

class Program : public ProgramTest {
 protected:
  void Load(const PgConn& Conn) override { Conn.exec(kShop); }
};

TEST_F(Program, ATableEditorShowsTheCatalogOnEveryPageAndKeepsPendingWork) {
  TfrmObject* form = logOn("shop");
  ASSERT_NE(form, nullptr);
  ASSERT_NO_FATAL_FAILURE(clickNode(form, {"shop", "TABLE"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->lstObject->ItemCount() > 0; }, 10000));
  ASSERT_NO_FATAL_FAILURE(openRow(form, "orders", ot::Table));
  ASSERT_TRUE(QTest::qWaitFor([&] { return tableEditor() != nullptr; }, 30000));
  QPointer<TfrmTable> editor = tableEditor();

  // Definition: the columns in the catalog's order, the keys and the index.
  ASSERT_NO_FATAL_FAILURE(showPage(editor, editor->tabDefine));
  QStringList columns;
  for (int row = 1; row <= editor->LastDataRow(); ++row)
    columns << editor->grdColumn->Cells(colName, row);
  EXPECT_EQ(columns,
            rows("SELECT attname FROM pg_attribute WHERE attrelid = 'shop.orders'::regclass"
                 " AND attnum > 0 AND NOT attisdropped ORDER BY attnum"));
  const QStringList objects = treeLines(editor->lstConst);
  for (const QString& name :
       rows("SELECT conname FROM pg_constraint WHERE conrelid = 'shop.orders'::regclass"
            " AND contype IN ('p', 'f') UNION ALL SELECT 'orders_customer'"))
    EXPECT_TRUE(objects.contains("  " + name)) << name.toStdString() << " in\n"
                                               << objects.join('\n').toStdString();
  EXPECT_EQ(editor->txtComment->text(), "orders of the shop");

  // Source: the table's CREATE text.
  ASSERT_NO_FATAL_FAILURE(showPage(editor, editor->tabSource));
  EXPECT_TRUE(QTest::qWaitFor([&] { return editor->txtSource->text().contains("CREATE TABLE"); }));
  EXPECT_TRUE(editor->txtSource->text().contains("PARTITION BY RANGE"))
      << editor->txtSource->text().toStdString();

  // Data: the rows of every partition.
  ASSERT_NO_FATAL_FAILURE(showPage(editor, editor->tabData));
  TFDQuery* data = editor->fraDataPage->fraData->qryData;
  EXPECT_TRUE(QTest::qWaitFor([&] { return data->Active() && data->RecordCount() > 0; }, 10000));
  EXPECT_EQ(data->FieldCount(), 4);

  // Storage: the table's tablespace, the database's default.
  ASSERT_NO_FATAL_FAILURE(showPage(editor, editor->tabStorage));
  EXPECT_FALSE(editor->fraStorage->cmbStorageType->currentText().isEmpty());

  // Partitions: the table and each of its partitions.
  ASSERT_NO_FATAL_FAILURE(showPage(editor, editor->tabPartition));
  QStringList family{"shop.orders"};
  for (const QString& partition :
       rows("SELECT inhrelid::regclass::text FROM pg_inherits"
            " WHERE inhparent = 'shop.orders'::regclass ORDER BY inhrelid"))
    family << "  " + partition;
  EXPECT_TRUE(QTest::qWaitFor([&] { return editor->fraPartition->lstTables->Nodes().size() > 1; }));
  EXPECT_EQ(treeLines(editor->fraPartition->lstTables), family);

  // Row policies and privileges.
  ASSERT_NO_FATAL_FAILURE(showPage(editor, editor->tabPolicy));
  EXPECT_EQ(listCaptions(editor->lstPolicy),
            rows("SELECT polname FROM pg_policy WHERE polrelid = 'shop.orders'::regclass"));
  ASSERT_NO_FATAL_FAILURE(showPage(editor, editor->tabGrant));
  EXPECT_TRUE(listCaptions(editor->fraGrant->lstGrant).contains("tvx_alice"))
      << listCaptions(editor->fraGrant->lstGrant).join(',').toStdString();

  // Dependencies: the sequence its default takes numbers from on the left, the view and the
  // partitions on the right, each below the table itself.
  ASSERT_NO_FATAL_FAILURE(showPage(editor, editor->tabCross));
  TfraCross* cross = editor->fraCross;
  EXPECT_TRUE(QTest::qWaitFor([&] { return cross->lstTree2->Nodes().size() > 1; }));
  const QStringList referred = treeLines(cross->lstTree1);
  const QStringList referring = treeLines(cross->lstTree2);
  EXPECT_TRUE(referred.contains("  shop.order_no")) << referred.join('\n').toStdString();
  for (const char* name : {"  shop.big_orders", "  shop.orders_2023", "  shop.orders_2024"})
    EXPECT_TRUE(referring.contains(name)) << name << " in\n" << referring.join('\n').toStdString();

  // A change of the comment is pending when the window is closed: Cancel keeps the window and
  // the change, No closes it and leaves the table as it was.
  ASSERT_NO_FATAL_FAILURE(showPage(editor, editor->tabDefine));
  editor->txtComment->setFocus();
  editor->txtComment->selectAll();
  QTest::keyClicks(editor->txtComment, "changed");
  ASSERT_TRUE(editor->Modified());
  {
    ScriptedPrompts prompts;
    prompts.answer(IDCANCEL).answer(IDNO);
    editor->MdiWindow()->close();
    QCoreApplication::processEvents();
    ASSERT_FALSE(editor.isNull());
    EXPECT_TRUE(editor->Modified());
    EXPECT_EQ(editor->txtComment->text(), "changed");
    editor->MdiWindow()->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); }));
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[0].Text, "情報が変更されています。コンパイルしますか？");
  }
  EXPECT_EQ(rows("SELECT obj_description('shop.orders'::regclass, 'pg_class')"),
            QStringList{"orders of the shop"});
}

}  // namespace
}  // namespace tvxtest
