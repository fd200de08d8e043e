// The code-assist engine: name folding, the look-up texts, and the candidate lists read from a
// real server for each shape of the word before the caret.
#include "platform/db/dbtest.h"
#include "services/qosub_codeassist.h"
#include "support/pgtest.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

namespace {

// Checks the candidate lists in two ways: the name and SQL text functions are called directly, and
// the whole engine is run against a scratch PostgreSQL database built from this script. The suite
// builds that database once, and each server test opens its own connection and query on it. Most
// server tests go through Read, which fills a request and runs the engine, and Rows, which
// flattens the result into comparable strings. The EnterpriseDB test builds a second database from
// both scripts. Names, column order and types in this script are repeated in the expected rows, so
// a change here has to be made there too.
const char* const kFixture = R"SQL(
CREATE SCHEMA sales;
CREATE TABLE sales.orders (order_id int PRIMARY KEY, "Customer" varchar(40),
                           amount numeric(10,2) CONSTRAINT amount_positive CHECK (amount >= 0),
                           note text);
CREATE TABLE sales.order_items (order_id int, line_no int, qty int, PRIMARY KEY (order_id, line_no));
ALTER TABLE sales.order_items DROP COLUMN qty;
ALTER TABLE sales.order_items ADD COLUMN quantity int;
CREATE VIEW sales.big_orders AS SELECT order_id, amount FROM sales.orders WHERE amount > 100;
CREATE MATERIALIZED VIEW sales.order_totals AS
  SELECT order_id, count(*) AS lines FROM sales.order_items GROUP BY order_id;
CREATE INDEX orders_amount_idx ON sales.orders (amount);
CREATE SEQUENCE sales.order_seq;
CREATE TYPE sales.mood AS ENUM ('a', 'b');
CREATE FUNCTION sales.touch() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';
CREATE TRIGGER orders_touch BEFORE UPDATE ON sales.orders FOR EACH ROW EXECUTE FUNCTION sales.touch();
CREATE RULE orders_keep AS ON DELETE TO sales.orders DO INSTEAD NOTHING;
CREATE AGGREGATE sales.total_sum(int) (sfunc = int4pl, stype = int);
CREATE PROCEDURE sales.archive(keep int) LANGUAGE sql AS 'SELECT 1';
CREATE TABLE sales.events (id int, at date) PARTITION BY RANGE (at);
CREATE SCHEMA empty_schema;
CREATE TABLE public.emp (empno int PRIMARY KEY, ename varchar(10), sal numeric(7,2));
CREATE TABLE public."Emp" (id int, "Name" text);
CREATE FUNCTION public.myfunc(a int, OUT b text, INOUT c int) LANGUAGE sql AS 'SELECT ''x'', 1';
COMMENT ON COLUMN sales.orders.amount IS 'the amount';
-- Comments under the catalogs of types and routines with the oids and column numbers of
-- relations: no comments of those relations, and no second row of any of their columns.
INSERT INTO pg_catalog.pg_description
  SELECT C.oid, K.catalog, S.subid, 'planted'
  FROM pg_catalog.pg_class C,
       (VALUES ('pg_catalog.pg_type'::regclass), ('pg_catalog.pg_proc'::regclass)) K(catalog),
       generate_series(0, 4) S(subid)
  WHERE C.oid IN ('public.emp'::regclass, 'sales.orders'::regclass, 'sales.big_orders'::regclass,
                  'sales.order_totals'::regclass, 'sales.events'::regclass);
)SQL";

// The EnterpriseDB catalogs the schema list reads, simulated in a schema on the search path:
// packages are child schemas and pg_proc knows protype (functions of the catalog's rows, which
// the server takes for the columns it lacks: n.nspparent is nspparent(n)), synonyms and links
// have tables.
const char* const kEnterpriseDB = R"SQL(
CREATE SCHEMA edbsim;
CREATE SCHEMA pkg_a;
CREATE FUNCTION edbsim.nspparent(n pg_catalog.pg_namespace) RETURNS oid LANGUAGE sql
  AS $$SELECT CASE WHEN n.nspname = 'pkg_a' THEN 'sales'::regnamespace::oid ELSE 0::oid END$$;
CREATE FUNCTION edbsim.nspobjecttype(pg_catalog.pg_namespace) RETURNS int LANGUAGE sql
  AS 'SELECT 0';
CREATE FUNCTION edbsim.protype(p pg_catalog.pg_proc) RETURNS "char" LANGUAGE sql
  AS $$SELECT CASE p.prokind WHEN 'p' THEN '1' ELSE '0' END::"char"$$;
CREATE FUNCTION pg_catalog.edb_get_packageheaddef(oid) RETURNS text LANGUAGE sql
  AS $$SELECT 'PACKAGE ' || nspname FROM pg_catalog.pg_namespace WHERE oid = $1$$;
CREATE FUNCTION pg_catalog.edb_get_packagebodydef(oid) RETURNS text LANGUAGE sql
  AS $$SELECT NULL::text$$;
CREATE TABLE edbsim.pg_synonym (oid oid, synname name, synnamespace oid, synowner oid);
INSERT INTO edbsim.pg_synonym VALUES (90001, 'syn_orders', 'sales'::regnamespace,
  (SELECT oid FROM pg_roles WHERE rolname = current_user));
CREATE TABLE edbsim.edb_dblink (oid oid, lnkname name, lnkowner oid);
INSERT INTO edbsim.edb_dblink VALUES (90002, 'lnk_remote',
  (SELECT oid FROM pg_roles WHERE rolname = current_user));
)SQL";

// The database is shared by the whole suite while the connection and query are new for each test.
// The tests only read the fixture's objects, so they can run in any order; one that added or
// dropped objects would change the exact lists the others compare.
class CodeAssistServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tvxtest::requireServer();
    db = new tvxtest::ScratchDatabase("codeassist");
    db->session().exec(kFixture);
  }
  static void TearDownTestSuite() {
    delete db;
    // Cleared so that no later use finds a pointer to the deleted database; SetUp tests for null.
    db = nullptr;
  }
  void SetUp() override {
    // If creating the database threw, db is still null. The fatal failure here ends SetUp and
    // gtest then skips the test body, so no test runs without a connection.
    ASSERT_NE(db, nullptr);
    conn = dbtest::Connect(*db);
    query.SetConnection(conn.get());
  }

  // The list for a token and editor text, with the public schema as the default schema.
  bool Read(const QString& token, TCodeAssistList& list, const QString& text = {},
            std::optional<quint32> routine = std::nullopt) {
    TCodeAssistRequest r;
    r.Token = token;
    r.EditorText = text;
    // Given in an order that is not alphabetical, so the check of the list's tail also shows that
    // the words are neither sorted nor upset on the way.
    r.ReserveWords = {"SELECT", "FROM"};
    r.RoutineOid = routine;
    r.DefaultSchema = "public";
    // A fixed number, not asked of the server: the look-up texts are those for version 15
    // whichever server the tests run on.
    r.ServerVersion = 150000;
    // The result tells whether there is anything to show; false is an ordinary answer, while a
    // failed query arrives as an exception.
    return ReadCodeAssistList(r, query, list);
  }

  // "caption|second column|image" of every candidate.
  static QStringList Rows(const TCodeAssistList& list) {
    QStringList rows;
    // The three lists run in parallel and are read by one index, so each must be as long as
    // CaptionList. Caption "emp", second column "TABLE" and image 45 become "emp|TABLE|45".
    for (int i = 0; i < list.CaptionList.size(); ++i)
      rows << list.CaptionList[i] + '|' + list.SubItemList[i] + '|' +
                  QString::number(list.ImageList[i]);
    return rows;
  }

  static inline tvxtest::ScratchDatabase* db = nullptr;
  std::unique_ptr<TFDConnection> conn;
  // Declared after conn and therefore destroyed before it, so the query never outlives the
  // connection it was given.
  TFDQuery query;
};

}  // namespace

TEST(CodeAssistNames, UnquoteAndFold) {
  // Each input has two expected results. Folding lower-cases only a name without quotes: Emp gives
  // emp, but "Emp" in quotes stays Emp. A doubled quote inside quotes stands for one, and a
  // missing closing quote costs only the opening one. For emp; the two functions differ: unquoting
  // leaves the semicolon, folding drops it.
  struct Case {
    QString in, unquoted, folded;
  } cases[] = {
      {"Emp", "Emp", "emp"},      {"\"Emp\"", "Emp", "Emp"},  {"\"a\"\"b\"", "a\"b", "a\"b"},
      {"\"Emp\";", "Emp", "Emp"},  // the semicolon ends the statement, not the name
      {"emp;", "emp;", "emp"},    {"\"open", "open", "open"}, {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.toStdString());
    EXPECT_EQ(UnquoteName(c.in), c.unquoted);
    EXPECT_EQ(FoldIdentifier(c.in), c.folded);
  }
  // The prefix keeps its length, so it still mirrors what was typed.
  EXPECT_EQ(UpperCaseKeepLength(QString::fromUtf8("straße_ä")), QString::fromUtf8("STRAßE_Ä"));
}

TEST(CodeAssistSQL, FixedTexts) {
  // Kind 2 looks for a schema and takes a single parameter. The SQL holds pg\_%, where the
  // backslash makes the underscore literal instead of LIKE's any-character sign. So pg_toast is
  // refused, a name like pgbench passes, and pg_catalog is let back in by the OR.
  EXPECT_EQ(GetObjectLookupSQL(2, false, 150000),
            " SELECT nspname FROM   pg_catalog.pg_namespace WHERE  (              NOT(nspname LIKE "
            "'pg\\_%'::pg_catalog.text)"
            "          OR  nspname = 'pg_catalog'        ) AND    nspname           =   :SCHNM");
  // The tabs and runs of spaces belong to the compared text, so even a change of layout in this
  // look-up fails here. The condition on attnum keeps out system columns, whose numbers are
  // negative.
  const QString keys = GetObjectLookupSQL(18, false, 150000);
  EXPECT_TRUE(keys.contains(" WHERE  Con.contype\t\t\t  =\t'p' AND    Att.attnum        > 0"));
  EXPECT_TRUE(keys.endsWith(" ORDER BY     Cls2.relname,       Att.attnum"));
  // These four kinds have a text only when the EnterpriseDB flag is set; for plain PostgreSQL the
  // empty text says there is nothing to run.
  for (int kind : {12, 13, 14, 15}) {
    EXPECT_TRUE(GetObjectLookupSQL(kind, false, 150000).isEmpty()) << kind;
    EXPECT_FALSE(GetObjectLookupSQL(kind, true, 150000).isEmpty()) << kind;
  }
  EXPECT_TRUE(GetObjectLookupSQL(19, false, 150000).isEmpty());
}

// Which kinds of object the schema list reads, in its order, by server and EnterpriseDB flag.
TEST(CodeAssistSQL, ObjectListBlocksByServer) {
  // Takes the kind names out of the SQL by its layout: it cuts at each comma, run of spaces and
  // quote, drops what stands before the first cut, and keeps each piece up to its next quote. A
  // piece starting with TABLE' yields TABLE. Different spacing before a kind name in the SQL would
  // make that kind vanish from the result.
  auto blocks = [](bool edb, int version) {
    const QString sql = GetObjectLookupSQL(16, edb, version);
    QStringList words;
    for (const QString& piece : sql.split(",       '").mid(1)) words << piece.section('\'', 0, 0);
    return words.join(',');
  };
  EXPECT_EQ(blocks(false, 90200),
            "TABLE,VIEW,INDEX,FUNCTION,TYPE,TRIGGER,SEQUENCE,CONSTRAINT,RULE");
  EXPECT_EQ(blocks(false, 90400),
            "TABLE,VIEW,INDEX,FUNCTION,TYPE,TRIGGER,SEQUENCE,CONSTRAINT,RULE,MATERIALIZED "
            "VIEW,AGGREGATE");
  EXPECT_EQ(blocks(false, 110000),
            "TABLE,VIEW,INDEX,FUNCTION,PROCEDURE,TYPE,TRIGGER,SEQUENCE,CONSTRAINT,RULE,"
            "MATERIALIZED VIEW,AGGREGATE");
  // With the flag set, procedures are listed even at 9.4, where the plain list above has none, and
  // packages, synonyms and links join in.
  EXPECT_EQ(blocks(true, 90400),
            "TABLE,VIEW,INDEX,FUNCTION,PROCEDURE,PACKAGE,TYPE,TRIGGER,SEQUENCE,CONSTRAINT,RULE,"
            "MATERIALIZED VIEW,AGGREGATE,SYNONYM,DBLINK");
  // Materialized views have their own part of the column list from 9.3 on.
  EXPECT_FALSE(GetObjectLookupSQL(17, false, 90200).contains("UNION ALL"));
  EXPECT_TRUE(GetObjectLookupSQL(17, false, 90300).contains("Cls2.relkind      =   'm'"));
}

// Every look-up the engine runs on PostgreSQL 15 is valid SQL and finds what it should.
TEST_F(CodeAssistServer, EveryLookupRunsAndFindsItsKind) {
  // The rows with found = false show that a look-up is bound to its kind and schema: big_orders is
  // a view and no table, total_sum is stored in pg_proc like a function but is an aggregate, and
  // orders exists in sales, not in public. The partitioned table events counts as a table.
  struct Case {
    int kind;
    QString owner, name;
    bool found;
  } cases[] = {
      {0, "sales", "orders", true},
      {0, "sales", "events", true},
      {0, "sales", "big_orders", false},
      {1, "sales", "big_orders", true},
      {3, "sales", "orders_amount_idx", true},
      {4, "sales", "touch", true},
      {4, "sales", "total_sum", false},
      {5, "sales", "mood", true},
      {6, "sales", "orders_touch", true},
      {7, "sales", "order_seq", true},
      {8, "sales", "amount_positive", true},
      {9, "sales", "orders_keep", true},
      {10, "sales", "order_totals", true},
      {11, "sales", "total_sum", true},
      {0, "public", "orders", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("%1 %2.%3").arg(c.kind).arg(c.owner, c.name).toStdString());
    query.SQL.SetText(GetObjectLookupSQL(c.kind, false, 150000));
    // Parameters are set by position, schema first and object name second. The assertion stops the
    // test before an index could go past the end.
    ASSERT_EQ(query.Params().Count(), 2);
    query.Params()[0].SetAsString(c.owner);
    query.Params()[1].SetAsString(c.name);
    query.Open();
    EXPECT_EQ(!query.IsEmpty(), c.found);
  }
  query.SQL.SetText(GetObjectLookupSQL(2, false, 150000));
  ASSERT_EQ(query.Params().Count(), 1);
  for (const char* schema : {"sales", "pg_catalog", "pg_toast"}) {
    // The text stays the same in this loop and only the value changes, so the open result is
    // closed before the next schema is set.
    query.Close();
    query.Params()[0].SetAsString(schema);
    query.Open();
    EXPECT_EQ(!query.IsEmpty(), QString(schema) != "pg_toast") << schema;
  }
}

TEST_F(CodeAssistServer, PlainWordListsDefaultSchemaThenReservedWords) {
  TCodeAssistList list;
  ASSERT_TRUE(Read("", list));
  EXPECT_FALSE(list.Columns);
  // An empty word still counts as a prefix request, unlike the empty rest after "sales.", where
  // the flag is false.
  EXPECT_TRUE(list.PrefixRequest);
  EXPECT_EQ(list.Prefix, "");
  const QStringList rows = Rows(list);
  EXPECT_TRUE(rows.contains("emp|TABLE|45"));
  EXPECT_TRUE(rows.contains("Emp|TABLE|45"));
  EXPECT_TRUE(rows.contains("myfunc|FUNCTION|52"));
  // The reserved words follow all objects, in the order of the request, with the second column
  // KEYWORD and image 10.
  EXPECT_EQ(rows.mid(rows.size() - 2), (QStringList{"SELECT|KEYWORD|10", "FROM|KEYWORD|10"}));
  EXPECT_FALSE(rows.contains("orders|TABLE|45"));  // another schema's

  // A prefix is upper-cased for the pop-up, which filters by it.
  ASSERT_TRUE(Read("em", list));
  EXPECT_EQ(list.Prefix, "EM");
  // This name does not start with EM; its presence shows that the engine returns the full list and
  // leaves the narrowing to the pop-up.
  EXPECT_TRUE(list.CaptionList.contains("myfunc"));
}

TEST_F(CodeAssistServer, SchemaMembersAreItsObjectsByKind) {
  TCodeAssistList list;
  ASSERT_TRUE(Read("sales.", list));
  EXPECT_FALSE(list.Columns);
  EXPECT_FALSE(list.PrefixRequest);
  const QStringList rows = Rows(list);
  // Rows are looked for one by one because PostgreSQL adds objects of its own, such as the index
  // orders_pkey behind the primary key, which a comparison of the whole list would have to name.
  for (const char* row :
       {"orders|TABLE|45", "events|TABLE|45", "big_orders|VIEW|47", "orders_amount_idx|INDEX|46",
        "touch|FUNCTION|52", "archive|PROCEDURE|51", "mood|TYPE|55", "orders_touch|TRIGGER|57",
        "order_seq|SEQUENCE|58", "amount_positive|CONSTRAINT|66", "orders_keep|RULE|127",
        "order_totals|MATERIALIZED VIEW|61", "total_sum|AGGREGATE|128"})
    EXPECT_TRUE(rows.contains(row)) << row;
  // In the order of the kinds: tables first, aggregates last; no reserved words.
  EXPECT_TRUE(rows.first().endsWith("|TABLE|45"));
  EXPECT_EQ(rows.last(), "total_sum|AGGREGATE|128");
  EXPECT_FALSE(list.SubItemList.contains("KEYWORD"));

  ASSERT_TRUE(Read("sales.Or", list));
  EXPECT_TRUE(list.PrefixRequest);
  EXPECT_EQ(list.Prefix, "OR");
  EXPECT_TRUE(list.CaptionList.contains("orders"));
}

TEST_F(CodeAssistServer, ColumnsOfTablesViewsAndAliases) {
  // A column list opens with a star that has no type and image -1. Image 46 marks primary key
  // columns, and lengths and precisions are part of the type text.
  const QStringList emp = {"*||-1", "empno|int4|46", "ename|varchar(10)|-1", "sal|numeric(7,2)|-1"};
  const QStringList orders = {"*||-1", "order_id|int4|46", "Customer|varchar(40)|-1",
                              "amount|numeric(10,2)|-1", "note|text|-1"};
  // Each case gives the word before the caret, the editor text that aliases are resolved from, the
  // exact rows and the upper-cased prefix. Views carry no key image, even for order_id. The
  // materialized view's types read integer and bigint where the other relations show int4.
  struct Case {
    QString token, text;
    QStringList rows;
    QString prefix;
  } cases[] = {
      {"emp.", "", emp, ""},
      {"sales.orders.", "", orders, ""},
      {"sales.orders.am", "", orders, "AM"},
      {"emp.en", "", emp, "EN"},
      {"e.", "select * from emp e where e.", emp, ""},
      {"E.", "select *\nfrom emp e -- the staff\nwhere E.", emp, ""},
      {"o.", "select o.* from sales.orders o where o.", orders, ""},
      {"o.am", "SELECT o.am FROM sales.orders AS o", orders, "AM"},
      {"x.", "select * from \"Emp\" x where x.", {"*||-1", "id|int4|-1", "Name|text|-1"}, ""},
      // A lone period: the first table written without an alias.
      {".", "select * from emp, sales.orders o where .", emp, ""},
      {"sales.big_orders.", "", {"*||-1", "order_id|int4|-1", "amount|numeric(10,2)|-1"}, ""},
      {"sales.order_totals.", "", {"*||-1", "order_id|integer|-1", "lines|bigint|-1"}, ""},
      {"sales.events.", "", {"*||-1", "id|int4|-1", "at|date|-1"}, ""},
      // Dropped columns stay out; the key spans two columns.
      {"sales.order_items.",
       "",
       {"*||-1", "order_id|int4|46", "line_no|int4|46", "quantity|int4|-1"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token.toStdString());
    TCodeAssistList list;
    ASSERT_TRUE(Read(c.token, list, c.text));
    EXPECT_TRUE(list.Columns);
    // Compares the whole list, so a doubled row fails as well. The fixture plants descriptions
    // under pg_type and pg_proc with the oid of emp; a join to descriptions that ignored the
    // catalog would give empno, column 1, twice.
    EXPECT_EQ(Rows(list), c.rows);
    EXPECT_EQ(list.PrefixRequest, !c.prefix.isEmpty());
    EXPECT_EQ(list.Prefix, c.prefix);
  }
}

TEST_F(CodeAssistServer, NothingToShow) {
  // The words fail for different reasons: routines have no columns, empty_schema exists but holds
  // nothing, others name no object or go on past a column. The text defines only the alias o, so
  // "e." stays unresolved.
  for (const char* token :
       {"myfunc.", "a.b.c.d.e", "..", "nosuch.", "nosuch.x", "empty_schema.", "empty_schema.x",
        "sales.nosuch.", "sales.orders.order_id.", "sales.touch.", "e.", "sales.orders.x.y"}) {
    TCodeAssistList list;
    EXPECT_FALSE(Read(token, list, "select * from sales.orders o")) << token;
  }
}

TEST_F(CodeAssistServer, RoutineArgumentsComeFirst) {
  const quint32 oid =
      dbtest::Scalar(*conn, "SELECT 'public.myfunc(int, int)'::regprocedure::oid").toUInt();
  TCodeAssistList list;
  ASSERT_TRUE(Read("", list, {}, oid));
  // The image tells the argument's mode: 80 for input, 81 for output, 82 for both.
  EXPECT_EQ(Rows(list).mid(0, 3), (QStringList{"a|integer|80", "b|text|81", "c|integer|82"}));
  EXPECT_TRUE(list.CaptionList.contains("emp"));
  // Members of a name never list the arguments.
  ASSERT_TRUE(Read("sales.", list, {}, oid));
  EXPECT_FALSE(list.ImageList.contains(80));
}

TEST_F(CodeAssistServer, EnterpriseDBObjectsOnSimulatedCatalogs) {
  // A database of its own, since the second script adds functions to pg_catalog and tables that
  // the shared database must not have.
  tvxtest::ScratchDatabase edb("codeassist_edb");
  edb.session().exec(kFixture);
  edb.session().exec(kEnterpriseDB);
  auto edbConn = dbtest::Connect(edb);
  // Naming pg_catalog puts it behind edbsim; left out, PostgreSQL would search it first. The
  // setting holds for this session only, so the query has to use this same connection.
  edbConn->ExecSQL("SET search_path = edbsim, pg_catalog, public");
  TFDQuery q;
  q.SetConnection(edbConn.get());
  TCodeAssistRequest r;
  r.Token = "sales.";
  r.DefaultSchema = "public";
  r.ServerVersion = 150000;
  r.IsEDB = true;
  TCodeAssistList list;
  ASSERT_TRUE(ReadCodeAssistList(r, q, list));
  const QStringList rows = Rows(list);
  for (const char* row : {"archive|PROCEDURE|51", "pkg_a|PACKAGE|53", "syn_orders|SYNONYM|60",
                          "touch|FUNCTION|52", "orders|TABLE|45"})
    EXPECT_TRUE(rows.contains(row)) << row;
  // PostgreSQL keeps procedures and functions together in pg_proc. The simulated protype gives '1'
  // for archive, and it must appear under that kind alone.
  EXPECT_FALSE(rows.contains("archive|FUNCTION|52"));
}

TEST_F(CodeAssistServer, CatalogFailuresReachTheCaller) {
  const QString pid = dbtest::Scalar(*conn, "SELECT pg_backend_pid()");
  // The backend is ended from the suite's other session, so only this test's connection is lost;
  // the next test opens a new one in SetUp.
  db->session().exec("SELECT pg_terminate_backend(" + pid.toStdString() + ")");
  TCodeAssistList list;
  // An exception and not a false result, because false would look like a name with no candidates.
  EXPECT_THROW(Read("emp.", list), Exception);
}
