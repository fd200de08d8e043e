// The column browser against the real server: the objects of a schema, the columns of the
// chosen ones with types, keys and comments, the copies and the generated statements.
#include "admin/ffield.h"
#include "admin_fixture.h"
#include "controls/qostdctl.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "services/qoreg.h"
#include "support/markupnames.h"

#include <QListWidget>
#include <QSplitter>
#include <QToolButton>

namespace tvxtest {
namespace {

const char* const kFieldFixture = R"SQL(
  CREATE SCHEMA app;
  CREATE TABLE app.orders (id int PRIMARY KEY, "Amount" numeric(10,2), note varchar(20));
  COMMENT ON COLUMN app.orders.note IS '備考欄';
  CREATE TABLE app.lines (order_id int, id int, qty int, PRIMARY KEY (order_id, qty));
  CREATE VIEW app.v_orders AS SELECT id, note FROM app.orders;
  CREATE MATERIALIZED VIEW app.mv AS SELECT 1 AS one;
  CREATE TABLE app.parted (id int, k int) PARTITION BY RANGE (k);
  CREATE TABLE public.pub_only (x int);
  CREATE SCHEMA other;
  CREATE TABLE other.stock (sku text PRIMARY KEY, "In Stock" int);
  CREATE SCHEMA "Mixed";
  CREATE TABLE "Mixed"."T1" (a int);
)SQL";

class ColumnBrowser : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    if (HasFailure()) return;
    observer().exec(kFieldFixture);
    // Names are quoted only where the server needs it.
    AppOption.UseLowerName = false;
    form = connect("app");
  }

  TfrmField* show(const QString& schema, const QString& table) {
    TfrmField::ShowWindow(form, schema, table);
    return qobject_cast<TfrmField*>(form->FieldWindow.data());
  }

  // The entries of the table list as "name:kind".
  static QStringList entries(const TfrmField* window) {
    QStringList texts;
    for (int i = 0; i < window->lstTable->count(); ++i)
      texts << window->lstTable->item(i)->text() + ":" +
                   window->lstTable->item(i)->data(Qt::UserRole).toString();
    return texts;
  }

  static QStringList selectedTables(const TfrmField* window) {
    QStringList names;
    for (int i = 0; i < window->lstTable->count(); ++i)
      if (window->lstTable->item(i)->isSelected()) names << window->lstTable->item(i)->text();
    return names;
  }

  // The column rows as "caption|type", with "*" after the caption of a key column.
  static QStringList columns(const TfrmField* window) {
    QStringList rows;
    for (int i = 0; i < window->lstColumn->ItemCount(); ++i) {
      const TqoListItem* item = window->lstColumn->Item(i);
      rows << item->Caption() + (item->ImageIndex() == 46 ? "*" : "") + "|" + item->SubItem(0);
    }
    return rows;
  }

  // Selects exactly the named entries (of the kind, when given) and loads their columns.
  static void chooseTables(TfrmField* window, const QStringList& names, int kind = -1) {
    window->lstTable->clearSelection();
    for (int i = 0; i < window->lstTable->count(); ++i) {
      QListWidgetItem* item = window->lstTable->item(i);
      if (names.contains(item->text()) && (kind < 0 || item->data(Qt::UserRole).toInt() == kind))
        item->setSelected(true);
    }
  }

  static void chooseColumns(TfrmField* window, const QStringList& captions) {
    window->lstColumn->clearSelection();
    for (int i = 0; i < window->lstColumn->ItemCount(); ++i)
      if (captions.contains(window->lstColumn->Item(i)->Caption()))
        window->lstColumn->Item(i)->SetSelected(true);
  }

  TfrmObject* form = nullptr;
};

TEST_F(ColumnBrowser, ShowsTheChosenTableWithKeysTypesAndComments) {
  TfrmField* window = show("", "orders");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(window->windowTitle(),
            "表・列 - app @ " + database() + " / " + host() + " : " + port());
  EXPECT_EQ(window->cmbOwner->currentText(), "app");
  EXPECT_TRUE(window->cmbOwner->findText("other") >= 0 &&
              window->cmbOwner->findText("public") >= 0);
  // Tables (partitioned ones too), views and materialized views; synonyms only on EnterpriseDB.
  EXPECT_EQ(entries(window),
            QStringList({"lines:45", "mv:61", "orders:45", "parted:45", "v_orders:47"}));
  EXPECT_FALSE(window->btnSynonym->isVisible());
  EXPECT_EQ(selectedTables(window), QStringList({"orders"}));
  EXPECT_EQ(columns(window),
            QStringList({"id*|integer", "Amount|numeric(10,2)", "note|character varying(20)"}));
  window->lstColumn->SetItemFocused(window->lstColumn->Item(2));
  window->lstColumnClick();
  EXPECT_EQ(ShownToolTip(window), "備考欄");
  screenshot(window, "tvx-field.png");

  // A partitioned table lists its columns too.
  chooseTables(window, {"parted"});
  EXPECT_EQ(columns(window), QStringList({"id|integer", "k|integer"}));

  // The window is made once per connection; closing it only hides it.
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(show("", "v_orders"), window);
  EXPECT_EQ(columns(window), QStringList({"id|integer", "note|character varying(20)"}));

  // It goes with its connection window, keeping its size and the width of the table list.
  window->resize(610, 377);
  window->splField->setSizes({150, 460});
  delete form->FieldWindow.data();
  ASSERT_TRUE(AppRegistry->OpenKeyReadOnly(TqoForm::WindowSettingsKey("FIELD")));
  EXPECT_EQ(AppRegistry->ReadInteger("WindowState"), 0);
  EXPECT_EQ(AppRegistry->ReadInteger("Width"), 610);
  EXPECT_EQ(AppRegistry->ReadInteger("Height"), 377);
  EXPECT_EQ(AppRegistry->ReadInteger("TableWidth"), 150);
  AppRegistry->CloseKey();
  window = show("", "");
  EXPECT_EQ(window->size(), QSize(610, 377));
  EXPECT_EQ(window->splField->sizes().value(0), 150);
}

// A table, a column and a comment that look like markup are shown as they are written: the
// comment's tool tip reads no tag in it, and nothing the tag names is opened.
TEST_F(ColumnBrowser, NamesAndCommentsShowAsTheyAreWritten) {
  TMarkupBait bait;
  const std::string name = bait.Name().toStdString();
  observer().exec("CREATE TABLE app.\"" + name + "\" (\"" + name +
                  "\" int); COMMENT ON COLUMN app.\"" + name + "\".\"" + name + "\" IS '" + name +
                  "\n<b>second</b> line'");
  TfrmField* window = show("app", bait.Name());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(selectedTables(window), QStringList({bait.Name()}));
  ASSERT_EQ(window->lstColumn->ItemCount(), 1);
  window->lstColumn->SetItemFocused(window->lstColumn->Item(0));
  window->lstColumnClick();
  EXPECT_EQ(ShownToolTip(window), bait.Name() + "\n<b>second</b> line");
  EXPECT_EQ(bait.Opens(), 0);
}

TEST_F(ColumnBrowser, FindsATableInPublicOrInTheGivenSchema) {
  TfrmField* window = show("", "pub_only");
  EXPECT_EQ(window->cmbOwner->currentText(), "public");
  EXPECT_EQ(selectedTables(window), QStringList({"pub_only"}));

  show("OTHER", "stock");
  EXPECT_EQ(window->cmbOwner->currentText(), "other");
  EXPECT_EQ(columns(window), QStringList({"sku*|text", "In Stock|integer"}));

  // Schema names are shown as the catalog has them, so one in capitals is found too.
  show("Mixed", "T1");
  EXPECT_EQ(window->cmbOwner->currentText(), "Mixed");
  EXPECT_EQ(columns(window), QStringList({"a|integer"}));

  // Nowhere to be found: the default schema, nothing chosen.
  show("", "nothing");
  EXPECT_EQ(window->cmbOwner->currentText(), "app");
  EXPECT_TRUE(selectedTables(window).isEmpty());

  // The search box keeps the names that hold its text; Enter reads again.
  window->txtFindTable->setText(" ORD ");
  QTest::keyClick(window->txtFindTable, Qt::Key_Return);
  EXPECT_EQ(entries(window), QStringList({"orders:45", "v_orders:47"}));
  // A new table shows after the reload message.
  observer().exec("CREATE TABLE app.records (id int)");
  SendMessage(window, WM_RELOAD);
  EXPECT_EQ(entries(window), QStringList({"orders:45", "records:45", "v_orders:47"}));
}

TEST_F(ColumnBrowser, KindButtonsChooseTheListedKindsAndOneStaysDown) {
  TfrmField* window = show("", "");
  window->btnView->click();
  EXPECT_EQ(entries(window), QStringList({"lines:45", "mv:61", "orders:45", "parted:45"}));
  window->btnTable->click();
  EXPECT_EQ(entries(window), QStringList({"mv:61"}));
  window->btnMView->click();  // the last one chosen: it stays down
  EXPECT_TRUE(window->btnMView->isChecked());
  EXPECT_EQ(entries(window), QStringList({"mv:61"}));
}

TEST_F(ColumnBrowser, CopiesNamesAndWritesStatementsOfOneTable) {
  TfrmField* window = show("", "orders");
  ScriptedPrompts prompts;

  chooseColumns(window, {"Amount", "id"});
  window->lstColumn->setFocus();
  QTest::keyClick(window->lstColumn, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard(), "id,\"Amount\"");
  window->mnuCopyInsert->trigger();
  EXPECT_EQ(clipboard(), "INSERT INTO orders\r\n       (id\r\n       ,\"Amount\")\r\nVALUES ()");
  window->mnuCopyUpdate->trigger();
  EXPECT_EQ(clipboard(), "UPDATE orders\r\n   SET id =\r\n      , \"Amount\" =");
  window->mnuCopySelect->trigger();
  EXPECT_EQ(clipboard(), "SELECT id\r\n      ,\"Amount\"\r\n  FROM orders");
  window->lstColumn->clearSelection();
  window->mnuCopySelect->trigger();
  EXPECT_EQ(clipboard(), "SELECT *\r\n  FROM orders");

  // Another schema than the connection's goes before the table.
  show("other", "stock");
  chooseColumns(window, {"In Stock"});
  window->mnuCopySelect->trigger();
  EXPECT_EQ(clipboard(), "SELECT \"In Stock\"\r\n  FROM other.stock");
  window->mnuCopyInsert->trigger();
  EXPECT_EQ(clipboard(), "INSERT INTO other.stock\r\n       (\"In Stock\")\r\nVALUES ()");

  // From the table list: the chosen names.
  show("", "orders");
  chooseTables(window, {"orders", "lines"});
  window->lstTable->setFocus();
  window->btnCopy->click();
  EXPECT_EQ(clipboard(), "lines,orders");
  EXPECT_EQ(prompts.count(), 0);
}

TEST_F(ColumnBrowser, SeveralTablesAskAnAliasEach) {
  TfrmField* window = show("", "orders");
  chooseTables(window, {"orders", "lines"});
  EXPECT_EQ(columns(window),
            QStringList({"lines.order_id*|integer", "lines.id|integer", "lines.qty*|integer",
                         "orders.id*|integer", "orders.Amount|numeric(10,2)",
                         "orders.note|character varying(20)"}));
  EXPECT_FALSE(window->mnuCopyInsert->isEnabled());
  EXPECT_FALSE(window->mnuCopyUpdate->isEnabled());

  ScriptedPrompts prompts;
  chooseColumns(window, {"lines.qty", "orders.Amount"});
  prompts.answerInput(IDOK, "l").answerInput(IDOK, " o\t");
  window->mnuCopySelect->trigger();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Caption, "別名の指定");
  EXPECT_EQ(prompts.asked()[0].Text, "lines の別名を指定して下さい。");
  EXPECT_EQ(prompts.asked()[0].Input, "lines");
  EXPECT_EQ(clipboard(),
            "SELECT l.qty\r\n      ,o.\"Amount\"\r\n  FROM lines l\r\n      ,orders o");

  // An empty alias leaves the bare name; a cancelled question copies nothing.
  window->lstColumn->setFocus();
  prompts.answerInput(IDOK, "").answerInput(IDOK, "o");
  window->mnuCopy->trigger();
  EXPECT_EQ(clipboard(), "qty,o.\"Amount\"");
  QApplication::clipboard()->setText("before");
  prompts.answerInput(IDOK, "l").answerInput(IDCANCEL, "o");
  window->mnuCopySelect->trigger();
  EXPECT_EQ(clipboard(), "before");
}

TEST_F(ColumnBrowser, SynonymsListTheColumnsOfTheirTarget) {
  // The synonym catalog of EnterpriseDB, made in the login schema that the statements find.
  observer().exec(R"SQL(
    CREATE TABLE app.pg_synonym (synname name, synnamespace oid, synobjschema name,
                                 synobjname name, synlink text);
    INSERT INTO app.pg_synonym
      SELECT s, (SELECT oid FROM pg_namespace WHERE nspname = 'app'), 'other', t, NULL
      FROM (VALUES ('syn_stock', 'stock'), ('lines', 'gone'), ('syn_lost', 'gone')) v(s, t);
  )SQL");
  // The browser takes its kinds from the server once, when it is made; the rest of the
  // connection stays a PostgreSQL one.
  form->g_bPostgresPlus = true;
  form->FieldWindow = new TfrmField(form);
  form->g_bPostgresPlus = false;
  TfrmField* window = show("", "");
  EXPECT_TRUE(window->btnSynonym->isChecked());
  EXPECT_TRUE(entries(window).contains("syn_stock:60"));

  chooseTables(window, {"syn_stock"});
  EXPECT_EQ(columns(window), QStringList({"sku*|text", "In Stock|integer"}));
  // Without a target: a table of the synonym's own name in the shown schema, else nothing.
  chooseTables(window, {"lines"}, 60);
  EXPECT_EQ(columns(window), QStringList({"order_id*|integer", "id|integer", "qty*|integer"}));
  chooseTables(window, {"syn_lost"});
  EXPECT_TRUE(columns(window).isEmpty());
}

}  // namespace
}  // namespace tvxtest
