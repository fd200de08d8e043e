// The object comparison reads each side's facts kind by kind, as the script output does: on two
// loads of the application's schema that differ in objects of every kind (changed, on one side
// only), its rows are those of the road that has each editor class write each object by itself;
// every object's text is the one its editor class writes; and the statements a run sends, counted
// on the wire, do not grow with the number of objects.
#include "sqltools/fcomp.h"

#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "editors/objects/entrypoints.h"
#include "editors/tables/entrypoints.h"
#include "fcomp_rows.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_objtype.h"
#include "services/qosub_tooloptions.h"
#include "sqltools_fixture.h"
#include "support/appschema.h"
#include "workspace/fobject_output.h"
#include "workspace/neighbours.h"

#include <QBuffer>
#include <QComboBox>
#include <QToolButton>

#include <set>
#include <string>
#include <vector>

namespace tvxtest {
namespace {

// What both loads of the application's schema gain, so that every kind has objects that agree.
const char* const kBothSides = R"SQL(
CREATE RULE stores_keep AS ON DELETE TO shop.stores DO INSTEAD NOTHING;
CREATE PROCEDURE shop.noop() LANGUAGE sql AS 'SELECT 1';
)SQL";

// Side 1 only: an object of every kind.
const char* const kSide1 = R"SQL(
CREATE TABLE shop.legacy (id int);
CREATE VIEW shop.old_orders AS SELECT id FROM shop.orders;
CREATE FUNCTION shop.legacy_fn() RETURNS int LANGUAGE sql AS 'SELECT 1';
CREATE TYPE shop.mood AS ENUM ('ok');
CREATE SEQUENCE shop.legacy_seq;
CREATE RULE closures_keep AS ON DELETE TO shop.closures DO INSTEAD NOTHING;
CREATE MATERIALIZED VIEW shop.legacy_mv AS SELECT 1 AS one;
CREATE AGGREGATE shop.legacy_sum(int) (SFUNC = int4pl, STYPE = int);
CREATE PROCEDURE shop.legacy_proc() LANGUAGE sql AS 'SELECT 1';
CREATE DOMAIN shop.fax AS text;
)SQL";

// Side 2: of every kind an object changed, one gone (on side 1 only) and one new.
const char* const kSide2 = R"SQL(
ALTER TABLE shop.closures ADD COLUMN note text;
CREATE TABLE shop.returns (id int PRIMARY KEY, order_id bigint);
DROP INDEX shop.order_lines_product_idx;
CREATE INDEX products_updated_idx ON shop.products (updated_at);
DROP INDEX shop.products_category_idx;
CREATE INDEX products_category_idx ON shop.products (category_id);
CREATE OR REPLACE VIEW shop.open_orders AS
  SELECT id, placed_at, status, note FROM shop.orders WHERE status = 'placed';
CREATE VIEW shop.recent_orders AS SELECT id FROM shop.orders WHERE placed_at > '2024-06-01';
CREATE OR REPLACE FUNCTION shop.touch() RETURNS trigger LANGUAGE plpgsql AS
  $$BEGIN NEW.updated_at := clock_timestamp(); RETURN NEW; END$$;
CREATE FUNCTION shop.line_net(quantity integer, unit_price integer) RETURNS integer
  LANGUAGE sql IMMUTABLE AS $$SELECT quantity * unit_price$$;
ALTER TYPE shop.order_status ADD VALUE 'returned';
CREATE TYPE shop.pair AS (a int, b int);
DROP TRIGGER customers_audit ON shop.customers;
DROP TRIGGER products_touch ON shop.products;
CREATE TRIGGER products_touch BEFORE INSERT OR UPDATE ON shop.products
  FOR EACH ROW EXECUTE FUNCTION shop.touch();
CREATE TRIGGER stock_touch BEFORE UPDATE ON shop.stock FOR EACH ROW EXECUTE FUNCTION shop.touch();
ALTER SEQUENCE shop.invoice_no_seq INCREMENT BY 2;
CREATE SEQUENCE shop.return_no_seq;
DROP RULE audit_log_keep ON shop.audit_log;
CREATE RULE audit_log_keep AS ON UPDATE TO shop.audit_log DO INSTEAD NOTHING;
CREATE RULE audit_log_guard AS ON DELETE TO shop.audit_log DO INSTEAD NOTHING;
REFRESH MATERIALIZED VIEW shop.monthly_sales;
DROP MATERIALIZED VIEW shop.product_rank;
CREATE MATERIALIZED VIEW shop.product_rank AS SELECT id, sku, sold FROM shop.best_sellers;
CREATE UNIQUE INDEX product_rank_id ON shop.product_rank (id);
CREATE MATERIALIZED VIEW shop.sold_out AS SELECT product_id FROM shop.stock WHERE quantity = 0;
DROP AGGREGATE shop.sku_list(text);
CREATE AGGREGATE shop.sku_list(text) (SFUNC = array_append, STYPE = text[], INITCOND = '{none}');
CREATE AGGREGATE shop.max_note(text) (SFUNC = textcat, STYPE = text);
CREATE OR REPLACE PROCEDURE shop.cancel_stale(older_than interval) LANGUAGE plpgsql AS
  $$BEGIN UPDATE shop.orders SET status = 'cancelled'
     WHERE status IN ('draft', 'placed') AND placed_at < now() - older_than; END$$;
CREATE PROCEDURE shop.archive() LANGUAGE sql AS 'SELECT 1';
ALTER DOMAIN shop.postal_code SET DEFAULT '000-0000';
CREATE DOMAIN shop.phone AS text;
)SQL";

// The rows of the result that do not say the two agree.
const std::set<std::string> kDisagreeing = {
    "TABLE closures() shop: 内容不一致",
    "TABLE legacy() shop: 比較先１にのみ存在",
    "TABLE returns() shop: 比較先２にのみ存在",
    "INDEX products_category_idx() shop: 内容不一致",
    "INDEX order_lines_product_idx() shop: 比較先１にのみ存在",
    "INDEX products_updated_idx() shop: 比較先２にのみ存在",
    "INDEX returns_pkey() shop: 比較先２にのみ存在",
    "VIEW open_orders() shop: 内容不一致",
    "VIEW old_orders() shop: 比較先１にのみ存在",
    "VIEW recent_orders() shop: 比較先２にのみ存在",
    "FUNCTION touch() shop: 内容不一致",
    "FUNCTION legacy_fn() shop: 比較先１にのみ存在",
    "FUNCTION line_net(int4,int4) shop: 比較先２にのみ存在",
    "TYPE order_status() shop: 内容不一致",
    "TYPE mood() shop: 比較先１にのみ存在",
    "TYPE pair() shop: 比較先２にのみ存在",
    "TRIGGER products_touch(products) shop: 内容不一致",
    "TRIGGER customers_audit(customers) shop: 比較先１にのみ存在",
    "TRIGGER stock_touch(stock) shop: 比較先２にのみ存在",
    "SEQUENCE invoice_no_seq() shop: 内容不一致",
    "SEQUENCE legacy_seq() shop: 比較先１にのみ存在",
    "SEQUENCE return_no_seq() shop: 比較先２にのみ存在",
    "RULE audit_log_keep(audit_log) shop: 内容不一致",
    "RULE closures_keep(closures) shop: 比較先１にのみ存在",
    "RULE audit_log_guard(audit_log) shop: 比較先２にのみ存在",
    "MATERIALIZED VIEW product_rank() shop: 内容不一致",
    "MATERIALIZED VIEW legacy_mv() shop: 比較先１にのみ存在",
    "MATERIALIZED VIEW sold_out() shop: 比較先２にのみ存在",
    "AGGREGATE sku_list(text) shop: 内容不一致",
    "AGGREGATE legacy_sum(int4) shop: 比較先１にのみ存在",
    "AGGREGATE max_note(text) shop: 比較先２にのみ存在",
    "PROCEDURE cancel_stale(interval) shop: 内容不一致",
    "PROCEDURE legacy_proc() shop: 比較先１にのみ存在",
    "PROCEDURE archive() shop: 比較先２にのみ存在",
    "DOMAIN postal_code() shop: 内容不一致",
    "DOMAIN fax() shop: 比較先１にのみ存在",
    "DOMAIN phone() shop: 比較先２にのみ存在",
};

class SetBasedComparison : public SqlToolsTest {
 protected:
  SetBasedComparison() { overTheWire = true; }

  void SetUp() override {
    SqlToolsTest::SetUp();
    if (HasFailure()) return;
    RegisterTableEditors();
    RegisterObjectEditors();
    CompOption = {true, true, true, true};
    ScriptOption.Owner = 0;
    ScriptOption.Index = true;
    ScriptOption.Insert = true;
  }

  // A connection window on Database through the relay.
  TfrmObject* connectTo(const std::string& database) {
    return new TfrmObject(main.get(), QStringLiteral("127.0.0.1"), QString::number(relay->Port()),
                          QString::fromStdString(database), QString(), user(), password());
  }

  // A comparison window of Side1's Schema1 with Side2's Schema2.
  TfrmComp* open(TfrmObject* side1, const QString& schema1, TfrmObject* side2,
                 const QString& schema2) {
    auto* window = static_cast<TfrmComp*>(TfrmComp::Create(side1));
    window->cmbDBName2->setCurrentIndex(window->cmbDBName2->findText(side2->ConnectionText()));
    window->cmbDBName2Change();
    EXPECT_EQ(window->OwnerForm2(), side2);
    window->cmbSchema1->setEditText(schema1);
    window->cmbSchema2->setEditText(schema2);
    return window;
  }

  // Runs the comparison to its end; the statements it sent, counted on the wire.
  qint64 run(TfrmComp* window) {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    const qint64 before = relay->Counts().Statements;
    window->btnExecClick();
    const qint64 sent = relay->Counts().Statements - before;
    EXPECT_EQ(prompts.count(), 1);
    if (prompts.count() == 1) {
      EXPECT_EQ(prompts.asked()[0].Text, "オブジェクト比較を終了しました。");
    }
    return sent;
  }

  // The road without read-ahead: every script written by its editor class by itself.
  static void objectByObject() {
    // The editor classes write with the user's options: those the comparison writes with.
    ScriptOption.Index = false;
    ScriptOption.Insert = false;
    Neighbours.PrepareScripts = nullptr;
    Neighbours.frmTable.GetScripts = nullptr;
    Neighbours.frmSource.GetScripts = nullptr;
    Neighbours.frmAggregate.GetScripts = nullptr;
    Neighbours.frmSeq.GetScripts = nullptr;
    Neighbours.frmDomain.GetScripts = nullptr;
  }
};

TEST_F(SetBasedComparison, EveryKindAsTheObjectByObjectRoadSaysIt) {
  LoadAppSchema(observer());
  ScratchDatabase other("tvx_comp_app");
  LoadAppSchema(other.session());
  observer().exec(std::string(kBothSides) + kSide1);
  other.session().exec(std::string(kBothSides) + kSide2);
  TfrmObject* second = connectTo(other.name());
  TfrmComp* window = open(form, "shop", second, "shop");

  run(window);
  const std::multiset<std::string> setBased = CompRows(window);
  std::set<std::string> disagreeing;
  for (const std::string& row : setBased)
    if (row.find(": 内容一致") == std::string::npos) disagreeing.insert(row);
  EXPECT_EQ(disagreeing, kDisagreeing);
  // Every kind has objects the two loads agree on.
  std::set<std::string> kinds;
  for (const std::string& row : setBased)
    if (row.find(": 内容一致") != std::string::npos)
      for (const char* kind :
           {"TABLE ", "INDEX ", "VIEW ", "FUNCTION ", "TYPE ", "TRIGGER ", "SEQUENCE ", "RULE ",
            "MATERIALIZED VIEW ", "AGGREGATE ", "PROCEDURE ", "DOMAIN "})
        if (row.rfind(kind, 0) == 0) kinds.insert(kind);
  EXPECT_EQ(kinds.size(), 12u);
  EXPECT_EQ(setBased.count("MATERIALIZED VIEW monthly_sales() shop: 内容一致"), 1u);
  EXPECT_EQ(setBased.count("INDEX product_rank_id() shop: 内容一致"), 1u);

  objectByObject();
  run(window);
  EXPECT_EQ(CompRows(window), setBased);
}

// Each object's script, read with the others of its side at once, is the text its editor class
// writes for it alone as a run with the same options does (read under the same search path),
// under the comparison's options (without schema names when the places differ) and the script
// output's; and once the facts are read, writing the scripts sends nothing.
TEST_F(SetBasedComparison, EachScriptIsTheTextItsEditorClassWritesAndWritingSendsNothing) {
  LoadAppSchema(observer());
  observer().exec(kBothSides);
  const int version = form->DBVer;
  const QList<int> kinds = CompObjectKinds({}, version, false, &CompKindScriptable);
  ASSERT_EQ(kinds.size(), 12);
  std::vector<TObjectRow> rows;
  std::set<int> kindsListed;
  for (const QString& line :
       this->rows(CompObjectListSQL(kinds, version, false, "shop").toStdString())) {
    const QStringList cells = line.split('|');
    ASSERT_EQ(cells.size(), 8) << line.toStdString();
    TObjectRow row;
    row.TypeName = cells[0];
    row.Kind = NameToObjectType(cells[0]);
    row.Name = cells[1];
    row.Schema = cells[2];
    row.OID = static_cast<int>(static_cast<quint32>(cells[6].toLongLong()));
    row.TableName = cells[7];
    rows.push_back(row);
    kindsListed.insert(row.Kind);
  }
  EXPECT_EQ(kindsListed.size(), 12u);

  const auto scriptOf = [this](const TObjectRow& row) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteRunObjectScript(*form, row.Kind, row, buffer, ScriptOption);
    return ScriptBufferText(buffer.data());
  };
  struct Options {
    const char* what;
    int owner;
  };
  for (const Options& options : {Options{"without schema names", 2}, Options{"with them", 0}}) {
    SCOPED_TRACE(options.what);
    ScriptOption.Owner = options.owner;
    ScriptOption.Index = false;
    ScriptOption.Insert = false;
    std::vector<QString> alone;
    for (const TObjectRow& row : rows) alone.push_back(scriptOf(row));
    const sqltools::TCompScripts scripts(form, rows, ScriptOption);
    const qint64 before = relay->Counts().Statements;
    for (size_t i = 0; i < rows.size(); ++i) {
      const QString text = scripts.Script(rows[i]);
      EXPECT_FALSE(text.trimmed().isEmpty())
          << rows[i].TypeName.toStdString() << " " << rows[i].Name.toStdString();
      EXPECT_EQ(text, alone[i]) << rows[i].TypeName.toStdString() << " "
                                << rows[i].Name.toStdString();
    }
    EXPECT_EQ(relay->Counts().Statements - before, 0);
  }
}

// Two schemas of Count objects of every kind, the same but for one table.
std::string TwoSchemas(const std::string& prefix, int count) {
  std::string sql;
  for (const std::string& schema : {prefix + "1", prefix + "2"}) {
    sql += "CREATE SCHEMA " + schema + ";" + "CREATE FUNCTION " + schema +
           ".trg() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;";
    for (int k = 1; k <= count; ++k) {
      const std::string n = std::to_string(k);
      const std::string t = schema + ".t" + n;
      const std::string extra = schema.back() == '2' && k == 1 ? ", added date" : "";
      sql += "CREATE TABLE " + t + " (id int PRIMARY KEY, v text, n int CHECK (n >= 0)" + extra +
             ");" + "CREATE INDEX t" + n + "_v ON " + t + " (v);" + "CREATE TRIGGER g" + n +
             " BEFORE UPDATE ON " + t + " FOR EACH ROW EXECUTE FUNCTION " + schema + ".trg();" +
             "CREATE RULE r" + n + " AS ON DELETE TO " + t +
             " WHERE OLD.id < 0 DO INSTEAD NOTHING;" + "CREATE VIEW " + schema + ".v" + n +
             " AS SELECT id, v FROM " + t + ";" + "CREATE MATERIALIZED VIEW " + schema + ".m" + n +
             " AS SELECT id FROM " + t + ";" + "CREATE FUNCTION " + schema + ".f" + n +
             "(a int) RETURNS int LANGUAGE sql AS 'SELECT a + " + n + "';" + "CREATE PROCEDURE " +
             schema + ".p" + n + "() LANGUAGE sql AS 'SELECT " + n + "';" + "CREATE AGGREGATE " +
             schema + ".a" + n + "(int) (SFUNC = int4pl, STYPE = int);" + "CREATE SEQUENCE " +
             schema + ".q" + n + ";" + "CREATE TYPE " + schema + ".ty" + n +
             " AS (a int, b text);" + "CREATE DOMAIN " + schema + ".d" + n +
             " AS int CHECK (VALUE > 0);";
    }
  }
  return sql;
}

TEST_F(SetBasedComparison, TheStatementsDoNotGrowWithTheObjects) {
  struct Size {
    const char* prefix;
    int count;
  };
  const Size sizes[] = {{"small", 2}, {"large", 12}};
  std::vector<qint64> sent;
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.prefix);
    observer().exec(TwoSchemas(size.prefix, size.count));
    const QString prefix = QString::fromLatin1(size.prefix);
    TfrmComp* window = open(form, prefix + "1", form, prefix + "2");
    sent.push_back(run(window));
    // Every object of the twelve kinds pairs (each table with its key's index besides); only the
    // table with a column more differs.
    const std::multiset<std::string> rows = CompRows(window);
    EXPECT_EQ(rows.size(), size_t(13 * size.count + 1));
    EXPECT_EQ(rows.count("TABLE t1() " + std::string(size.prefix) + "1: 内容不一致"), 1u);
    size_t agreeing = 0;
    for (const std::string& row : rows) agreeing += row.find(": 内容一致") != std::string::npos;
    EXPECT_EQ(agreeing, rows.size() - 1);
    window->Close();
  }
  EXPECT_EQ(sent[0], sent[1]);
  // A few statements a kind and schema (each schema's texts read under its own path), not some
  // for every object.
  EXPECT_LT(sent[1], 13 * sizes[1].count);
}

}  // namespace
}  // namespace tvxtest
