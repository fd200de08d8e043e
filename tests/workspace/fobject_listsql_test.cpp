// The object list statements: every kind and layout runs on PostgreSQL 15 against a fixture with
// every object kind, the rows keep the sub-item positions the actions read, and the older-server
// and EnterpriseDB branches are checked as text (EnterpriseDB catalogs simulated to run for real).
#include "workspace/fobject_listsql.h"
#include "platform/db/db.h"
#include "services/qosub_objtype.h"
#include "support/pgtest.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include <map>
#include <memory>
#include <set>

#include <unistd.h>

using namespace tvxtest;

namespace {

// The order of statements matters. The two objects in "Other" are made before search_path is set,
// so each unqualified name after that lands in "AppSchema". Tables come before the views, indexes,
// triggers and rules on them, and trg_fn before its triggers. An object added here also belongs in
// kExpected, which is compared as a complete list. The single nextval on seq_a starts at 20 and,
// with INCREMENT 5 and CACHE 3, reserves 20, 25 and 30, so last_value reads 30. The 2000 rows give
// items a size above zero.
const char* const kFixture = R"SQL(
CREATE SCHEMA "AppSchema";
CREATE SCHEMA "Other";
CREATE TYPE "Other"."Money" AS (v numeric);
CREATE TABLE "Other".ledger (id int);
SET search_path = "AppSchema";
CREATE TABLE "Orders" (id int PRIMARY KEY, amount numeric CHECK (amount >= 0), code text UNIQUE,
                       during box, EXCLUDE USING gist (during WITH &&));
COMMENT ON TABLE "Orders" IS '注文';
CREATE TABLE items (id int PRIMARY KEY, order_id int REFERENCES "Orders" (id));
CREATE TABLE sales (id int, sold date) PARTITION BY RANGE (sold);
CREATE TABLE sales_2024 PARTITION OF sales FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');
CREATE INDEX sales_sold ON sales (sold);
CREATE VIEW v_orders AS SELECT id, amount FROM "Orders";
CREATE MATERIALIZED VIEW mv_orders AS SELECT id FROM "Orders";
CREATE INDEX idx_amount ON "Orders" (amount);
CREATE SEQUENCE seq_a INCREMENT 5 MINVALUE 10 MAXVALUE 1000 START 20 CACHE 3 CYCLE;
SELECT nextval('seq_a');
CREATE TYPE comp AS (a int, b text);
CREATE TYPE mood AS ENUM ('sad', 'happy');
CREATE TYPE floatrange AS RANGE (subtype = float8);
CREATE DOMAIN "Dom" AS numeric(10,2) DEFAULT 0 NOT NULL CONSTRAINT dom_pos CHECK (VALUE >= 0);
CREATE DOMAIN dom_c AS text COLLATE "C";
COMMENT ON DOMAIN dom_c IS '照合';
-- The extension's functions, operators and types are listed, marked as the extension's.
CREATE EXTENSION pg_trgm SCHEMA "AppSchema";
CREATE FUNCTION f_over(a int) RETURNS int LANGUAGE sql AS 'SELECT a';
CREATE FUNCTION f_over(a text) RETURNS text LANGUAGE sql AS 'SELECT a';
CREATE FUNCTION f_mixed(a integer, b text, OUT c boolean) LANGUAGE sql AS 'SELECT true';
CREATE FUNCTION f_other(m "Other"."Money", c comp) RETURNS TABLE (x int, y text)
  LANGUAGE sql AS 'SELECT 1, ''a''';
CREATE FUNCTION f_none() RETURNS int LANGUAGE sql AS 'SELECT 1';
CREATE FUNCTION trg_fn() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';
CREATE PROCEDURE p_do(x int) LANGUAGE sql AS 'SELECT 1';
CREATE AGGREGATE agg_sum(int) (sfunc = int4pl, stype = int);
-- Named like another timing and event: the list must read the real ones.
CREATE TRIGGER before_insert_audit AFTER UPDATE OR DELETE ON "Orders"
  FOR EACH ROW EXECUTE FUNCTION trg_fn();
CREATE TRIGGER trg_view INSTEAD OF INSERT ON v_orders FOR EACH ROW EXECUTE FUNCTION trg_fn();
CREATE RULE r_noop AS ON UPDATE TO items DO ALSO NOTHING;
ALTER TABLE "Orders" ENABLE ROW LEVEL SECURITY;
CREATE POLICY pol_all ON "Orders" USING (true);
INSERT INTO items (id) SELECT g FROM generate_series(1, 2000) g;
RESET search_path;
)SQL";

// EnterpriseDB catalogs, simulated in a schema on the search path: packages are schemas with a
// parent schema, pg_proc tells procedures by protype (columns the catalog here lacks, read as
// functions of its row: n.nspparent is nspparent(n) where no column is), synonyms have a catalog.
const char* const kEnterpriseDB = R"SQL(
CREATE SCHEMA edbsim;
CREATE SCHEMA pkg_a;
CREATE FUNCTION edbsim.nspparent(n pg_catalog.pg_namespace) RETURNS oid LANGUAGE sql
  AS $$SELECT CASE WHEN n.nspname = 'pkg_a' THEN '"AppSchema"'::regnamespace::oid ELSE 0::oid END$$;
CREATE FUNCTION edbsim.nspobjecttype(pg_catalog.pg_namespace) RETURNS int LANGUAGE sql
  AS 'SELECT 0';
CREATE FUNCTION edbsim.protype(p pg_catalog.pg_proc) RETURNS "char" LANGUAGE sql
  AS $$SELECT CASE p.prokind WHEN 'p' THEN '1' ELSE '0' END::"char"$$;
CREATE FUNCTION pg_catalog.edb_get_packageheaddef(oid) RETURNS text LANGUAGE sql
  AS $$SELECT 'PACKAGE ' || nspname FROM pg_catalog.pg_namespace WHERE oid = $1$$;
CREATE FUNCTION pg_catalog.edb_get_packagebodydef(oid) RETURNS text LANGUAGE sql
  AS $$SELECT NULL::text$$;
COMMENT ON SCHEMA pkg_a IS 'package a';
CREATE TABLE edbsim.pg_synonym (oid oid, synname name, synnamespace oid, synowner oid,
                                synobjschema name, synobjname name, synlink text);
INSERT INTO edbsim.pg_synonym VALUES (90001, 'syn_orders', '"AppSchema"'::regnamespace,
  (SELECT oid FROM pg_roles WHERE rolname = current_user), 'AppSchema', 'Orders', 'lnk');
)SQL";

// Opens a session of its own on each call, with the test server's parameters and the given
// database name. The caller owns the connection, so settings and temporary tables made through it
// last no longer than that object's session.
std::unique_ptr<TFDConnection> Connect(const std::string& database) {
  const ServerParams p = serverParams();
  auto conn = std::make_unique<TFDConnection>();
  conn->Params.SetValues("Server", QString::fromStdString(p.host));
  conn->Params.SetValues("Port", QString::fromStdString(p.port));
  conn->Params.SetValues("Database", QString::fromStdString(database));
  conn->Params.SetValues("User_Name", QString::fromStdString(p.user));
  conn->Params.SetValues("Password", QString::fromStdString(p.password));
  conn->Open();
  // A statement that hangs, for example on a lock, ends with an error after 30 seconds instead of
  // stalling the whole test run.
  conn->ExecSQL("SET statement_timeout = '30s'");
  return conn;
}

// Builds the lookup that the row builder uses to turn the type numbers of a routine's arguments
// into names. It is read through the same connection as the list, because types created by the
// fixture have numbers that are valid only in that database.
TTypeLookup ReadTypes(TFDConnection& conn) {
  TFDQuery q;
  q.SetConnection(&conn);
  q.Open(TypeLookupSQL());
  TTypeLookup types;
  for (q.First(); !q.Eof(); q.Next()) {
    const QStringList v = CurrentRowValues(q);
    // The first column is the key and the next two form the value, so this depends on the column
    // order of TypeLookupSQL.
    types.insert(v[0], {v[1], v[2]});
  }
  return types;
}

// The rows of a list as the connection window builds them, sequence values read in one go; by
// default with the statements of the test server's own version.
std::vector<TObjectListRow> ListRows(TFDConnection& conn, const QString& kind, bool treeData,
                                     const TObjectListFilter& filter, int dbVer = 0,
                                     bool edb = false) {
  // Zero stands for the test server's own version. An explicit dbVer changes only which statements
  // are built. They still run on the test server, which is how the EnterpriseDB test runs its
  // branches against simulated catalogs.
  if (dbVer == 0) dbVer = serverVersionNum();
  const TObjectListStatement st = ObjectListStatement(kind, treeData, dbVer, edb, filter);
  // This has to be EXPECT: the ASSERT macros return without a value and do not compile in a
  // function that returns rows.
  EXPECT_FALSE(st.IsEmpty()) << kind.toStdString();
  const TTypeLookup types = ReadTypes(conn);
  // Sequence values are collected before the list is opened, keyed by schema and name, so the
  // callback below answers from memory and needs no query while the list's rows are being fetched.
  // If there is no such statement, as for servers before 10, the map stays empty.
  std::map<std::pair<QString, QString>, QStringList> sequences;
  const TObjectListStatement seq = SequenceValuesStatement(dbVer, filter);
  if (!seq.IsEmpty()) {
    TFDQuery q;
    q.SetConnection(&conn);
    OpenObjectListQuery(q, seq);
    for (q.First(); !q.Eof(); q.Next()) {
      const QStringList v = CurrentRowValues(q);
      // Columns 0 and 1 are the key, and the rest, from column 2 on, are handed to the row builder
      // in the order the statement selects them.
      sequences[{v[0], v[1]}] = v.mid(2);
    }
  }
  // The context points at types and captures sequences by reference. Both are locals, so the
  // context must not outlive this call; the rows are therefore all built before returning.
  TObjectListRowContext ctx;
  ctx.Layout = ObjectListLayout(kind, treeData);
  ctx.TreeData = treeData;
  // Types in the login schema are shown without a qualifier. That is why f_other's arguments read
  // "Other.Money,comp": comp is in "AppSchema" and Money is not.
  ctx.LoginSchema = "AppSchema";
  ctx.Types = &types;
  // at() throws for a sequence that the values statement did not return. A list and a values
  // statement that disagree about the filter thus fail the test instead of showing blank values.
  ctx.SequenceValues = [&](const QString& schema, const QString& name) {
    return sequences.at({schema, name});
  };
  TFDQuery q;
  q.SetConnection(&conn);
  OpenObjectListQuery(q, st);
  std::vector<TObjectListRow> rows;
  for (q.First(); !q.Eof(); q.Next()) rows.push_back(MakeObjectListRow(CurrentRowValues(q), ctx));
  return rows;
}

// Only the single-schema field is set. The name pattern keeps its default, which is bound as "%"
// and so matches every name.
TObjectListFilter InSchema(const QString& schema) {
  TObjectListFilter f;
  f.Schema = schema;
  return f;
}

// Returns the nth row with this caption, counting from 0, or nullptr if there are fewer. The
// pointer refers into rows and is valid only while that vector lives.
const TObjectListRow* Find(const std::vector<TObjectListRow>& rows, const QString& name,
                           int nth = 0) {
  // The name is compared first, so nth goes down only on a match. With nth = 1 and two f_over
  // rows, the first match sees 1 and lowers it to 0, and the second match sees 0 and is returned.
  for (const TObjectListRow& r : rows)
    if (r.Caption == name && nth-- == 0) return &r;
  return nullptr;
}

// A multiset drops the order, which the tests do not rely on, but keeps duplicates: two f_over
// overloads or two "_RETURN" rules must appear twice.
std::multiset<QString> Names(const std::vector<TObjectListRow>& rows) {
  std::multiset<QString> names;
  for (const TObjectListRow& r : rows) names.insert(r.Caption);
  return names;
}

// What the actions read of a row, the same in every layout.
QString ReadPositions(const TObjectListRow& r) {
  // value() gives an empty string past the end of the list, so a row that is too short yields a
  // different text and a failed comparison, not an out-of-range access.
  QStringList v{r.Caption, QString::number(r.ImageIndex), r.SubItems.value(0), r.SubItems.value(1)};
  // For routines, position 8 holds the OID and position 12 the argument list for dropping.
  // Together they tell overloads of one name apart.
  if (r.ImageIndex == ot::Function || r.ImageIndex == ot::Procedure ||
      r.ImageIndex == ot::Aggregate)
    v << r.SubItems.value(8) << r.SubItems.value(12);
  // Position 13 holds the letter of the type's sort, such as "c" for comp and "e" for mood.
  if (r.ImageIndex == ot::Type) v << r.SubItems.value(8) << r.SubItems.value(13);
  // Position 11 repeats the name of the table the object belongs to, such as "Orders" for
  // before_insert_audit, whatever columns the layout shows.
  if (r.ImageIndex == ot::Trigger || r.ImageIndex == ot::Constraint || r.ImageIndex == ot::Rule)
    v << r.SubItems.value(11);
  return v.join('|');
}

// One scratch database with the fixture is shared by the whole suite, because building it is slow
// compared with the queries, while every test gets a new connection. Tests must leave the shared
// objects unchanged; session state such as a temporary table ends with the test's own connection.
class ObjectListServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    requireServer();
    db_ = new ScratchDatabase("objlist");
    db_->session().exec(kFixture);
    // VACUUM cannot run inside a transaction block, and a string of several statements is run as
    // one transaction, so it cannot be part of kFixture. It also brings the page count recorded
    // for items up to date after the inserts.
    db_->session().exec("VACUUM \"AppSchema\".items");
  }
  static void TearDownTestSuite() {
    // By now each test's conn_ is gone, since it is destroyed with its test object, so no session
    // of these tests is left on the database. Deleting a null pointer does nothing, which covers a
    // setup that ended before creating it.
    delete db_;
    db_ = nullptr;
  }
  void SetUp() override {
    requireServer();
    conn_ = Connect(db_->name());
  }
  static ScratchDatabase* db_;
  std::unique_ptr<TFDConnection> conn_;
};
ScratchDatabase* ObjectListServer::db_ = nullptr;

// Names are expected by type code, as complete lists for "AppSchema". Several come from the
// server, not from the fixture's text: "Orders_code_key" from UNIQUE, "Orders_during_excl" from
// EXCLUDE, and sales_2024_sold_idx because an index on a partitioned table is repeated on its
// partitions. Key and exclusion names stand under both Index and Constraint, since each such
// constraint has an index. "ledger" is absent because it is in "Other".
const std::map<int, std::multiset<QString>> kExpected{
    {ot::Table, {"Orders", "items", "sales", "sales_2024"}},
    {ot::Index,
     {"Orders_code_key", "Orders_during_excl", "Orders_pkey", "idx_amount", "items_pkey",
      "sales_2024_sold_idx", "sales_sold"}},
    {ot::View, {"v_orders"}},
    // Not the functions the server makes for the range type; the extension's are listed beside
    // these (kMembers).
    {ot::Function, {"f_mixed", "f_none", "f_other", "f_over", "f_over", "trg_fn"}},
    {ot::Procedure, {"p_do"}},
    {ot::Type, {"comp", "floatrange", "mood"}},
    {ot::Domain, {"Dom", "dom_c"}},
    {ot::Trigger, {"before_insert_audit", "trg_view"}},
    // The rules that are the views' and the materialized view's queries as well: event SELECT.
    {ot::Rule, {"_RETURN", "_RETURN", "r_noop"}},
    {ot::Sequence, {"seq_a"}},
    {ot::Constraint,
     {"Orders_amount_check", "Orders_code_key", "Orders_during_excl", "Orders_pkey", "dom_pos",
      "items_order_id_fkey", "items_pkey"}},
    {ot::MView, {"mv_orders"}},
    {ot::Aggregate, {"agg_sum"}},
};

// The type the list shows where it is not the kind's keyword: partitioned tables and indexes
// and their partitions.
const QHash<QString, QString> kShownTypes{{"sales", "PARTITIONED TABLE"},
                                          {"sales_2024", "TABLE PARTITION"},
                                          {"sales_sold", "PARTITIONED INDEX"},
                                          {"sales_2024_sold_idx", "INDEX PARTITION"}};

// The members of the fixture's extension of a kind, by name, as the catalog records them.
std::multiset<QString> ExtensionMembers(TFDConnection& conn, int code) {
  // Each branch ends inside a WHERE clause and names pg_depend as d, so the common conditions can
  // be appended with AND. A new branch must keep both properties.
  const char* select = nullptr;
  switch (code) {
    // prokind = 'f' leaves out aggregates, procedures and window functions. The column exists from
    // PostgreSQL 11 on, so this query needs at least that version.
    case ot::Function:
      select =
          "SELECT p.proname FROM pg_depend d JOIN pg_proc p ON p.oid = d.objid WHERE d.classid = "
          "'pg_proc'::regclass AND p.prokind = 'f'";
      break;
    // Array types are base types too, with typtype 'b', but their category is 'A'; asking for
    // category 'U' keeps them out of the expected names.
    case ot::Type:
      select =
          "SELECT t.typname FROM pg_depend d JOIN pg_type t ON t.oid = d.objid WHERE d.classid = "
          "'pg_type'::regclass AND t.typtype = 'b' AND t.typcategory = 'U'";
      break;
    default:
      // For the other kinds no member is expected. If the extension brought an object of such a
      // kind, the name comparison in the test would fail.
      return {};
  }
  TFDQuery q;
  q.SetConnection(&conn);
  // Dependency type 'e' is how PostgreSQL records that an object belongs to an extension; refobjid
  // then says which one.
  q.Open(QString::fromLatin1(select) +
         " AND d.deptype = 'e' AND d.refobjid = (SELECT oid FROM pg_extension WHERE extname = "
         "'pg_trgm')");
  std::multiset<QString> names;
  for (q.First(); !q.Eof(); q.Next()) names.insert(q.Fields()[0]->AsString());
  return names;
}

TEST_F(ObjectListServer, EveryKindListsInEveryLayoutWithTheSamePositions) {
  // Indexed by treeData: element 0 collects the rows of the short layout, element 1 those of the
  // layout with OID. The two are compared after both passes.
  std::multiset<QString> fromKinds[2];
  for (const bool treeData : {true, false}) {
    for (const auto& [code, own] : kExpected) {
      const QString kind = ObjectTypeToName(code);
      SCOPED_TRACE(kind.toStdString() + (treeData ? " kind list" : " short list"));
      const auto rows = ListRows(*conn_, kind, treeData, InSchema("AppSchema"));
      // The user's own objects, and the members of the extension, marked with its name.
      const std::multiset<QString> members = ExtensionMembers(*conn_, code);
      std::multiset<QString> names = own;
      names.insert(members.begin(), members.end());
      EXPECT_EQ(Names(rows), names);
      // Makes sure the catalog query found members at all. With an empty set, the checks on the
      // extension mark below would pass without having looked at one extension object.
      if (code == ot::Function || code == ot::Type) {
        EXPECT_FALSE(members.empty());
      }
      // The first column is the caption, which is not a sub-item, so N columns need N - 1
      // sub-items. Rows may hold more, because the values read by the actions can stand beyond the
      // columns shown.
      const int shown = int(ObjectListColumns(kind, treeData).size()) - 1;
      for (const TObjectListRow& r : rows) {
        EXPECT_EQ(r.ImageIndex, code);
        EXPECT_EQ(r.SubItems.value(0), "AppSchema");
        // The type text is the kind's keyword unless kShownTypes names another: "Orders" gives
        // "TABLE", while "sales" gives "PARTITIONED TABLE".
        EXPECT_EQ(r.SubItems.value(1), kShownTypes.value(r.Caption, kind))
            << r.Caption.toStdString();
        EXPECT_GE(r.SubItems.size(), shown) << r.Caption.toStdString();
        // Ownership is told by name alone, so a fixture object must not share its name with a
        // member of pg_trgm of the same kind.
        EXPECT_EQ(r.Extension, own.count(r.Caption) ? "" : "pg_trgm") << r.Caption.toStdString();
        fromKinds[treeData].insert(ReadPositions(r));
      }
    }
    // The all-kinds list holds the same objects with the same values at the read positions.
    const auto all = ListRows(*conn_, AllObjectKinds, treeData, InSchema("AppSchema"));
    // Equality in both directions matters here: a kind missing from the combined list fails, and
    // so does one that the combined list has but kExpected does not.
    std::multiset<QString> fromAll;
    for (const TObjectListRow& r : all) fromAll.insert(ReadPositions(r));
    EXPECT_EQ(fromAll, fromKinds[treeData]) << (treeData ? "with OID" : "without OID");
  }
  // The layouts show different columns, yet the texts built from the read positions must be
  // identical, so an action can read a row without knowing which layout made it.
  EXPECT_EQ(fromKinds[0], fromKinds[1]);
}

// Sub-items 0 to 2 are schema, type and OID in this layout, so the comparisons with mid(3) begin
// at the first column that is particular to the kind.
TEST_F(ObjectListServer, KindListRowsShowTheKindsColumns) {
  // Lists the kind anew on each call and returns the sub-items by value, because the rows that
  // Find points into are destroyed when the lambda returns.
  const auto sub = [&](const QString& kind, const QString& name, int nth = 0) {
    const auto rows = ListRows(*conn_, kind, true, InSchema("AppSchema"));
    const TObjectListRow* r = Find(rows, name, nth);
    return r ? r->SubItems : QStringList{"<missing>"};
  };
  const QStringList orders = sub("TABLE", "Orders");
  // "Orders" has indexes and a trigger but no rule and no inheritance, hence two circles and two
  // dashes. The size is compared with itself here, only to fill its place; its value is checked on
  // items below.
  EXPECT_EQ(orders.mid(3), (QStringList{"pg_default", orders[4], "○", "○", "－", "－",
                                        QString::fromStdString(serverParams().user), "注文"}));
  EXPECT_EQ(sub("TABLE", "items")[7], "○");  // the rule r_noop
  EXPECT_EQ(sub("TABLE", "sales")[8], "○");  // partitions inherit
  // Sizes are pages of the server's block size, in kilobytes.
  const std::string bytes = db_->session().scalar("SELECT pg_table_size('\"AppSchema\".items')");
  // Guards the size comparison that follows: were the table empty, a list that showed 0 for
  // everything would pass as well.
  EXPECT_NE(bytes, "0");
  EXPECT_EQ(sub("TABLE", "items")[4], FormatSizeKB(QString::fromStdString(bytes)));
  EXPECT_EQ(sub("INDEX", "idx_amount").mid(5, 2), (QStringList{"Orders", "AppSchema"}));

  EXPECT_EQ(sub("FUNCTION", "f_mixed").mid(3, 2), (QStringList{"int4,text,bool", "bool"}));
  // The OUT argument c appears in the full list as bool but not here, since PostgreSQL identifies
  // a function by its input arguments.
  EXPECT_EQ(sub("FUNCTION", "f_mixed")[12], "int4,text");
  // Types outside pg_catalog and the login schema are qualified; RETURNS TABLE columns and OUT
  // arguments are no part of the argument list for dropping.
  EXPECT_EQ(sub("FUNCTION", "f_other")[3], "Other.Money,comp,int4,text");
  // The shown form at position 3 is plain text, while this one is quoted: without quotes the
  // server would fold Other and Money to lower case and not find the type.
  EXPECT_EQ(sub("FUNCTION", "f_other")[12], "\"Other\".\"Money\",comp");
  EXPECT_EQ(sub("FUNCTION", "f_none")[3], "");
  EXPECT_EQ(sub("FUNCTION", "f_none")[12], "");
  // Both overloads have the same caption and their order is not fixed, so the argument texts are
  // compared as a set.
  const QStringList over0 = sub("FUNCTION", "f_over", 0), over1 = sub("FUNCTION", "f_over", 1);
  EXPECT_EQ(QSet<QString>({over0[3], over1[3]}), QSet<QString>({"int4", "text"}));
  EXPECT_EQ(over0[8], over0[2]);  // the OID at the read position
  EXPECT_NE(over0[8], over1[8]);

  EXPECT_EQ(sub("TYPE", "comp")[13], "c");
  EXPECT_EQ(sub("TYPE", "mood")[13], "e");
  EXPECT_EQ(sub("TYPE", "floatrange")[3], "r");
  // A domain: its base type, default, NOT NULL, checks and a collation of its own.
  const QString user = QString::fromStdString(serverParams().user);
  // The check is the server's own rendering of the expression, with its parentheses and cast, not
  // the text written in the fixture. The empty string after it is the collation, which Dom does
  // not set, unlike dom_c.
  EXPECT_EQ(sub("DOMAIN", "Dom").mid(3),
            (QStringList{"numeric(10,2)", "0", "○", "dom_pos CHECK ((VALUE >= (0)::numeric))", "",
                         user, ""}));
  EXPECT_EQ(sub("DOMAIN", "dom_c").mid(3), (QStringList{"text", "", "－", "", "C", user, "照合"}));

  // The trigger's name says before and insert, but it fires after update or delete, so a list that
  // searched the name would show the wrong timing and events. The final "Orders" is position 11,
  // the one the actions read.
  EXPECT_EQ(sub("TRIGGER", "before_insert_audit").mid(3),
            (QStringList{"Orders", "AppSchema", "AFTER", "UPDATE, DELETE", "AppSchema", "trg_fn",
                         QString::fromStdString(serverParams().user), "", "Orders"}));
  EXPECT_EQ(sub("TRIGGER", "trg_view").mid(5, 2), (QStringList{"INSTEAD", "INSERT"}));
  EXPECT_EQ(sub("RULE", "r_noop").mid(3, 5),
            (QStringList{"items", "AppSchema", "UPDATE", "ALSO", "Origin"}));
  EXPECT_EQ(sub("RULE", "r_noop")[11], "items");
  // A view's query is its rule "_RETURN", which fires on SELECT instead of the view.
  std::set<QString> queries;
  // The two "_RETURN" rules differ only in their relation and come in no fixed order, so both are
  // fetched by number and compared as a set.
  for (int nth : {0, 1}) queries.insert(sub("RULE", "_RETURN", nth).mid(3, 5).join('|'));
  EXPECT_EQ(queries, (std::set<QString>{"mv_orders|AppSchema|SELECT|INSTEAD|Origin",
                                        "v_orders|AppSchema|SELECT|INSTEAD|Origin"}));

  // Keyed by name, which works because the constraint names in this schema are unique; two
  // constraints of the same name on different tables would overwrite each other.
  std::map<QString, QString> letters;
  for (const TObjectListRow& r : ListRows(*conn_, "CONSTRAINT", true, InSchema("AppSchema")))
    letters[r.Caption] = r.SubItems[3];
  EXPECT_EQ(letters, (std::map<QString, QString>{{"Orders_amount_check", "C"},
                                                 {"Orders_code_key", "U"},
                                                 {"Orders_during_excl", "X"},
                                                 {"Orders_pkey", "P"},
                                                 {"dom_pos", "C"},
                                                 {"items_order_id_fkey", "F"},
                                                 {"items_pkey", "P"}}));
  // The first nextval wrote three cached values.
  EXPECT_EQ(sub("SEQUENCE", "seq_a").mid(3, 6), (QStringList{"30", "10", "1000", "5", "YES", "3"}));
}

// Runs the same list with different filters and compares complete name sets, so a condition that
// is too wide fails as surely as one that is too narrow.
TEST_F(ObjectListServer, FiltersAreBoundValues) {
  struct Case {
    TObjectListFilter filter;
    std::multiset<QString> tables;
  };
  // Sets the list of schemas instead of the single one. "ledger" from "Other" appears in this case
  // only, which shows that the second schema really takes part.
  TObjectListFilter both;
  both.Schemas = QStringList{"AppSchema", "Other"};
  // No schema is set, so the pattern is tried in every schema. LIKE compares with case, and
  // "Orders" is the one table name containing "rder".
  TObjectListFilter named;
  named.NamePattern = "%rder%";
  // Put into the statement as text, this pattern would end the literal and make the condition true
  // for every row. Bound as a value, it is just a strange name that matches nothing.
  TObjectListFilter injected;
  injected.NamePattern = "x' OR '1'='1";
  const std::vector<Case> cases{
      {both, {"Orders", "items", "ledger", "sales", "sales_2024"}},
      {InSchema("AppSchema"), {"Orders", "items", "sales", "sales_2024"}},
      {InSchema("App%"), {}},       // a schema's name is no pattern
      {InSchema("appschema"), {}},  // schema names compare with their case
      {named, {"Orders"}},
      {injected, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Names(ListRows(*conn_, "TABLE", false, c.filter)), c.tables)
        << c.filter.Schemas.join(',').toStdString()
        << c.filter.Schema.value_or("(every)").toStdString() << c.filter.NamePattern.toStdString();
  }

  // The tree's one node of the temporary schemas stands for those of every session.
  conn_->ExecSQL("CREATE TEMP TABLE scratch_tmp (id int)");
  // PostgreSQL keeps temporary tables in schemas named pg_temp_ and a number, so this filter has
  // to match by prefix; an equal comparison with "pg_temp" would find nothing.
  EXPECT_EQ(Names(ListRows(*conn_, "TABLE", true, InSchema("pg_temp"))),
            std::multiset<QString>{"scratch_tmp"});
}

TEST(ObjectListDatabaseName, AQuoteInTheDatabaseNameDoesNotBreakTheLists) {
  requireServer();
  // The process number keeps test runs at the same time from using the same name. The name holds a
  // single quote but no double quote, so wrapping it in double quotes is enough for CREATE
  // DATABASE.
  const std::string name = "tvx_o'q_" + std::to_string(::getpid());
  const PgConn& admin = adminSession();
  admin.exec("CREATE DATABASE \"" + name + "\"");
  // Drops the database from a destructor, because a failed ASSERT returns from the test early and
  // would skip a plain call at the end.
  struct Drop {
    const PgConn& admin;
    std::string name;
    ~Drop() { dropDatabase(admin, name); }
  } drop{admin, name};
  {
    // Lives in an inner block so that the connection object is destroyed before the drop guard
    // runs; PostgreSQL does not drop a database that still has sessions unless told to force it.
    auto conn = Connect(name);
    conn->ExecSQL("CREATE TABLE t (id int PRIMARY KEY)");
    const auto tables = ListRows(*conn, "TABLE", true, InSchema("public"));
    ASSERT_EQ(tables.size(), 1u);
    // A relation in the database's default tablespace records 0 as its tablespace, so this name
    // cannot come from the relation's own catalog row alone.
    EXPECT_EQ(tables[0].SubItems[3], "pg_default");
    const auto indexes = ListRows(*conn, "INDEX", true, InSchema("public"));
    ASSERT_EQ(indexes.size(), 1u);
    EXPECT_EQ(indexes[0].SubItems[3], "pg_default");
  }
}

TEST(ObjectListEnterpriseDB, PackagesAndSynonymsListOnSimulatedCatalogs) {
  requireServer();
  ScratchDatabase db("objlist_edb");
  db.session().exec(kFixture);
  // Has to follow kFixture: the simulated package is a child of "AppSchema" and the synonym row
  // refers to that schema's OID.
  db.session().exec(kEnterpriseDB);
  auto conn = Connect(db.name());
  // With edbsim on the path, an expression such as n.nspparent resolves to the function of that
  // name, as PostgreSQL tries a function of the row when there is no such column. The setting
  // belongs to this session, so the lists must run through this connection.
  conn->ExecSQL("SET search_path = edbsim, pg_catalog, public");
  const QString owner = QString::fromStdString(serverParams().user);

  const auto packages = ListRows(*conn, "PACKAGE", true, InSchema("AppSchema"), 150000, true);
  ASSERT_EQ(packages.size(), 1u);
  EXPECT_EQ(packages[0].Caption, "pkg_a");
  EXPECT_EQ(packages[0].SubItems.mid(3), (QStringList{owner, "package a"}));
  // The cast to int8 gives the schema's number; a plain regnamespace value would print as its
  // name.
  EXPECT_EQ(packages[0].SubItems[2],
            QString::fromStdString(db.session().scalar("SELECT 'pkg_a'::regnamespace::int8")));
  const auto synonyms = ListRows(*conn, "SYNONYM", true, InSchema("AppSchema"), 150000, true);
  ASSERT_EQ(synonyms.size(), 1u);
  EXPECT_EQ(synonyms[0].SubItems.mid(2, 5),
            (QStringList{"90001", "Orders", "AppSchema", "lnk", owner}));
  // The short layout has no OID, so the target's name moves from sub-item 3 to sub-item 2.
  EXPECT_EQ(ListRows(*conn, "SYNONYM", false, InSchema("AppSchema"), 150000, true)[0].SubItems[2],
            "Orders");
  // Procedures are told from functions by protype on any EnterpriseDB version.
  EXPECT_EQ(Names(ListRows(*conn, "PROCEDURE", false, InSchema("AppSchema"), 100000, true)),
            std::multiset<QString>{"p_do"});

  // Counts rows per kind in the combined list. One each is expected: pkg_a is the only schema with
  // a parent, pg_synonym holds one row, and p_do is the only procedure.
  std::multiset<int> kinds;
  for (const TObjectListRow& r :
       ListRows(*conn, AllObjectKinds, false, InSchema("AppSchema"), 150000, true))
    kinds.insert(r.ImageIndex);
  EXPECT_EQ(kinds.count(ot::Package), 1u);
  EXPECT_EQ(kinds.count(ot::Synonym), 1u);
  EXPECT_EQ(kinds.count(ot::Procedure), 1u);
}

// Checks which kinds each server version contributes, from the statement's text alone and without
// a connection. Materialized views come with 90300 and procedures with 110000, while EnterpriseDB
// has procedures, packages and synonyms at 90200 already. Aggregates are absent at 90300 and
// present at 100000; these cases do not fix the version between.
TEST(ObjectListText, ServerGatesOfTheAllKindsList) {
  struct Case {
    int dbVer;
    bool edb;
    QStringList kinds;
  };
  const std::vector<Case> cases{
      {90200,
       false,
       {"TABLE", "INDEX", "VIEW", "FUNCTION", "TYPE", "DOMAIN", "TRIGGER", "RULE", "SEQUENCE",
        "CONSTRAINT"}},
      {90300,
       false,
       {"TABLE", "INDEX", "VIEW", "FUNCTION", "TYPE", "DOMAIN", "TRIGGER", "RULE", "SEQUENCE",
        "CONSTRAINT", "MATERIALIZED VIEW"}},
      {100000,
       false,
       {"TABLE", "INDEX", "VIEW", "FUNCTION", "TYPE", "DOMAIN", "TRIGGER", "RULE", "SEQUENCE",
        "CONSTRAINT", "MATERIALIZED VIEW", "AGGREGATE"}},
      {110000,
       false,
       {"TABLE", "INDEX", "VIEW", "FUNCTION", "PROCEDURE", "TYPE", "DOMAIN", "TRIGGER", "RULE",
        "SEQUENCE", "CONSTRAINT", "MATERIALIZED VIEW", "AGGREGATE"}},
      {90200,
       true,
       {"TABLE", "INDEX", "VIEW", "FUNCTION", "PROCEDURE", "PACKAGE", "TYPE", "DOMAIN", "TRIGGER",
        "RULE", "SEQUENCE", "SYNONYM", "CONSTRAINT"}},
  };
  for (const Case& c : cases) {
    const QString sql = ObjectListStatement(AllObjectKinds, true, c.dbVer, c.edb, {}).SQL;
    const QStringList parts = sql.split("\nUNION ALL\n");
    QStringList kinds;
    // Takes the text between the first and second single quote, so a part starting SELECT 'TABLE'
    // yields TABLE. This relies on the kind being the first quoted text of each part.
    for (const QString& part : parts) kinds.append(part.section('\'', 1, 1));
    EXPECT_EQ(kinds, c.kinds) << c.dbVer;
    // Since the last kinds depend on the version, leaving one out must not leave its separator
    // behind. The count then shows that UNION ALL occurs only between parts, never inside one.
    EXPECT_FALSE(sql.trimmed().endsWith("UNION ALL"));
    EXPECT_EQ(sql.count("UNION ALL"), parts.size() - 1);
  }
  // A kind the server does not have gives no statement.
  EXPECT_TRUE(ObjectListStatement("PACKAGE", true, 150000, false, {}).IsEmpty());
  EXPECT_TRUE(ObjectListStatement("MATERIALIZED VIEW", true, 90200, false, {}).IsEmpty());
  EXPECT_TRUE(ObjectListStatement("DATABASE LINK", true, 150000, true, {}).IsEmpty());
}

// Compares statement text exactly, spaces and line breaks included, so any change of wording in
// the builder must be repeated here even if the server would treat both alike.
TEST(ObjectListText, OlderServerAndEnterpriseDBStatements) {
  TObjectListFilter f;
  // Two schemas produce numbered parameters, :SCHEMA1 and :SCHEMA2, in an IN list; a single schema
  // is compared with a plain :SCHEMA.
  f.Schemas = QStringList{"a", "b"};
  // Before 9.4: no aggregate join, routines not told apart but by the EnterpriseDB kind column.
  EXPECT_EQ(
      ObjectListStatement("PROCEDURE", false, 90300, true, f).SQL,
      QString(
          "SELECT 'PROCEDURE', Prc.proname, Nms.nspname, 'PROCEDURE', CASE   WHEN "
          "Prc.proallargtypes IS NULL     THEN  pg_catalog.array_to_string(Prc.proargtypes, "
          "'\r\n')   ELSE    pg_catalog.array_to_string(Prc.proallargtypes, '\r\n') END AS "
          "AryType, Typ.typname, TblRol.rolname AS OWNER, (SELECT Com.description "
          "FROM pg_catalog.pg_description Com WHERE Com.objoid = Prc.oid AND "
          "Com.classoid = CAST('pg_catalog.pg_proc' AS pg_catalog.regclass)::pg_catalog.oid AND "
          "Com.objsubid = 0) AS "
          "Comment, NULL , NULL , Prc.oid, NULL , NULL , NULL , CASE   "
          "WHEN Prc.proargmodes IS NULL     THEN  ''   ELSE    "
          "pg_catalog.array_to_string(Prc.proargmodes, '\r\n') END AS AryMode, "
          "ExtMbr.extname::text AS EXTENSION_NAME  FROM pg_catalog.pg_proc        "
          "     AS Prc LEFT JOIN pg_catalog.pg_namespace   AS Nms  ON  Prc.pronamespace    =   "
          "Nms.oid LEFT JOIN pg_catalog.pg_type        AS Typ  ON  Prc.prorettype      =   Typ.oid "
          "LEFT JOIN pg_catalog.pg_roles       AS TblRol  ON  TblRol.oid          =  Prc.proowner "
          "LEFT JOIN (SELECT ExtDep.classid, ExtDep.objid, Ext.extname FROM pg_catalog.pg_depend "
          "AS ExtDep JOIN pg_catalog.pg_extension AS Ext ON Ext.oid = ExtDep.refobjid WHERE "
          "ExtDep.refclassid = 'pg_catalog.pg_extension'::pg_catalog.regclass::pg_catalog.oid AND "
          "ExtDep.deptype = 'e') AS "
          "ExtMbr ON (ExtMbr.classid = 'pg_catalog.pg_proc'::pg_catalog.regclass::pg_catalog.oid "
          "AND ExtMbr.objid = Prc.oid) "
          "WHERE 1 = 1 AND Prc.protype = '1' AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend "
          "AS UsrDep WHERE UsrDep.classid = "
          "'pg_catalog.pg_proc'::pg_catalog.regclass::pg_catalog.oid AND UsrDep.objid = "
          "Prc.oid AND UsrDep.deptype IN ('i')) AND   Nms.nspname IN "
          "(:SCHEMA1,:SCHEMA2) AND   Prc.proname LIKE :NAME::pg_catalog.text"));
  const TObjectListStatement st =
      ObjectListStatement("TRIGGER", false, 90600, false, InSchema("a_b"));
  // The triggers of an extension's tables are listed and marked as the tables are.
  EXPECT_TRUE(st.SQL.endsWith(
      " AS ExtMbr ON (ExtMbr.classid = 'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid "
      "AND ExtMbr.objid = "
      "TrgInf.tgrelid)  WHERE  NOT TrgInf.tgisinternal AND   (     "
      "        "
      "TblShe.schemaname = :SCHEMA         OR  VieShe.schemaname "
      "= :SCHEMA       ) AND   TrgInf.tgname LIKE :NAME::pg_catalog.text"))
      << st.SQL.toStdString();
  // The statement uses :SCHEMA twice, for tables and for views, but the parameter is listed once.
  // The underscore in a_b stays unescaped, because the comparison is an equality and not LIKE.
  EXPECT_EQ(st.Params, (QList<QPair<QString, QString>>{{"SCHEMA", "a_b"}, {"NAME", "%"}}));
  // Every schema: no schema condition at all.
  const TObjectListStatement every = ObjectListStatement("TRIGGER", false, 90600, false, {});
  EXPECT_TRUE(every.SQL.endsWith(
      "WHERE  NOT TrgInf.tgisinternal AND   TrgInf.tgname LIKE :NAME::pg_catalog.text"))
      << every.SQL.toStdString();
  EXPECT_EQ(every.Params, (QList<QPair<QString, QString>>{{"NAME", "%"}}));
  // Rules have no WHERE part of their own; a view's ON SELECT rule is listed with the rest.
  // Before 9.1 there are no extensions to mark. The temporary schemas' node stands for every
  // schema whose name begins with it, "_" no wildcard.
  const QString rules = ObjectListStatement("RULE", false, 90600, false, InSchema("a_b")).SQL;
  EXPECT_TRUE(rules.endsWith(
      "cm.classoid = CAST('pg_catalog.pg_rewrite' AS pg_catalog.regclass)::pg_catalog.oid AND "
      "cm.objsubid = 0  LEFT JOIN "
      "pg_catalog.pg_roles       AS TblRol  ON  TblRol.oid          =  c.relowner "
      "LEFT JOIN (SELECT ExtDep.classid, ExtDep.objid, Ext.extname FROM pg_catalog.pg_depend "
      "AS ExtDep JOIN pg_catalog.pg_extension AS Ext ON Ext.oid = ExtDep.refobjid WHERE "
      "ExtDep.refclassid = 'pg_catalog.pg_extension'::pg_catalog.regclass::pg_catalog.oid AND "
      "ExtDep.deptype = 'e') AS "
      "ExtMbr ON (ExtMbr.classid = 'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid AND "
      "ExtMbr.objid = "
      "r.ev_class)  WHERE ns.nspname = :SCHEMA AND   r.rulename LIKE :NAME::pg_catalog.text"))
      << rules.toStdString();
  const TObjectListStatement oldRules =
      ObjectListStatement("RULE", false, 90000, false, InSchema("pg_temp"));
  EXPECT_TRUE(
      oldRules.SQL.endsWith("=  c.relowner  WHERE ns.nspname LIKE :SCHEMA::pg_catalog.text AND   "
                            "r.rulename LIKE :NAME::pg_catalog.text"))
      << oldRules.SQL.toStdString();
  // The escaped underscore matches only itself and the final % takes any ending: pg_temp_3
  // matches, pgxtemp does not. The doubled backslash is C++ spelling for one in the bound value.
  EXPECT_EQ(oldRules.Params,
            (QList<QPair<QString, QString>>{{"SCHEMA", "pg\\_temp%"}, {"NAME", "%"}}));
  // The column remains, filled with NULL, so the rows keep the same width on servers that have no
  // extensions.
  EXPECT_TRUE(oldRules.SQL.contains("NULL::text AS EXTENSION_NAME")) << oldRules.SQL.toStdString();
  // Sequence values before 10 are read from each sequence, every name quoted.
  EXPECT_TRUE(SequenceValuesStatement(90600, {}).IsEmpty());
  // The name user is a reserved word that would mean the current user without quotes, and App
  // would be folded to lower case, so both show that the quoting is needed. The columns come in
  // the order in which the sequence row shows them.
  EXPECT_EQ(SequenceValuesRowSQL("App", "user"),
            "SELECT last_value, min_value, max_value, increment_by, CASE WHEN is_cycled THEN "
            "'YES' ELSE 'NO' END CYCLED, cache_value FROM \"App\".\"user\"");
}

// Headings and row values are built separately, so a column added to one and not to the other
// would put values under the wrong heading. Sub-item n belongs to column n + 1, because column 0
// is the caption; the OID column moves the arguments one place to the right.
TEST(ObjectListText, ColumnsMatchTheRowPositions) {
  // The argument column of routines sits where the rows put the argument names.
  struct Case {
    QString kind;
    bool treeData;
    int argumentSubItem;
  };
  for (const Case& c : std::vector<Case>{{"FUNCTION", false, 2},
                                         {"AGGREGATE", true, 3},
                                         {AllObjectKinds, false, 3},
                                         {AllObjectKinds, true, 4}}) {
    const auto cols = ObjectListColumns(c.kind, c.treeData);
    // ASSERT ends the test here if the column list is too short, since the following check indexes
    // into it.
    ASSERT_GT(cols.size(), c.argumentSubItem + 1);
    EXPECT_EQ(cols[c.argumentSubItem + 1].Caption, "引数") << c.kind.toStdString();
  }
  QStringList captions;
  for (const auto& col : ObjectListColumns("TABLE", true)) captions.append(col.Caption);
  EXPECT_EQ(captions.join(','),
            "オブジェクト名,スキーマ,タイプ,OID,テーブルスペース,サイズ(KB),インデックス,トリガー,"
            "ルール,継承,作成者,コメント");
  // Column 5 is the size, aligned right like other numbers; column 6 is the first of the circle or
  // dash marks, which are centred.
  EXPECT_EQ(ObjectListColumns("TABLE", true)[5].Alignment, Qt::AlignRight);
  EXPECT_EQ(ObjectListColumns("TABLE", true)[6].Alignment, Qt::AlignHCenter);
  EXPECT_EQ(ObjectListColumns("SEQUENCE", true)[8].Alignment, Qt::AlignRight);
  // Only the list of one kind with OID has a view type of its own; the short layout and the
  // combined list share "SOURCE".
  EXPECT_EQ(ObjectListViewType("TABLE", true), "TABLE");
  EXPECT_EQ(ObjectListViewType("TABLE", false), "SOURCE");
  EXPECT_EQ(ObjectListViewType(AllObjectKinds, true), "SOURCE");
  EXPECT_TRUE(ObjectListColumns("DATABASE LINK", true).isEmpty());
}

TEST(ObjectListText, TriggerTimingAndEventsComeFromTheStructure) {
  struct Case {
    const char* definition;
    const char* timing;
    const char* events;
  };
  // The first three cases put misleading words where a plain search would find them: before_insert
  // as the trigger's name, "DELETE" as a quoted column after UPDATE OF, a name with doubled quotes
  // around AFTER, and a function called before. Only the words in the timing and event places may
  // count, so the first gives AFTER with UPDATE and TRUNCATE.
  for (const Case& c : std::vector<Case>{
           {"CREATE TRIGGER before_insert AFTER UPDATE OF \"DELETE\", b OR TRUNCATE ON s.t FOR "
            "EACH STATEMENT EXECUTE FUNCTION f()",
            "AFTER", "UPDATE, TRUNCATE"},
           {"CREATE CONSTRAINT TRIGGER \"a \"\"AFTER\"\" b\" AFTER INSERT ON t FROM u "
            "NOT DEFERRABLE INITIALLY IMMEDIATE FOR EACH ROW EXECUTE FUNCTION before()",
            "AFTER", "INSERT"},
           {"CREATE TRIGGER t INSTEAD OF INSERT OR UPDATE OR DELETE ON v FOR EACH ROW EXECUTE "
            "FUNCTION f()",
            "INSTEAD", "INSERT, UPDATE, DELETE"},
           // Text of another shape falls back to searching the whole text.
           {"something before delete", "BEFORE", "DELETE"},
           {"", "", ""},
       }) {
    EXPECT_EQ(TriggerTiming(c.definition), c.timing) << c.definition;
    EXPECT_EQ(TriggerEvents(c.definition), c.events) << c.definition;
  }
}

// The result is padded on the left to 12 characters and grouped by thousands: 1073741824 / 1024 =
// 1048576 becomes "1,048,576" after three spaces. 1536 bytes are 1.5 KB and show as 2. Empty text
// and text that is no whole number, such as "12.5", show as 0 instead of failing.
TEST(ObjectListText, SizesInKilobytes) {
  EXPECT_EQ(FormatSizeKB("8192"), "           8");
  EXPECT_EQ(FormatSizeKB("1073741824"), "   1,048,576");
  EXPECT_EQ(FormatSizeKB("1536"), "           2");
  EXPECT_EQ(FormatSizeKB(""), "           0");
  EXPECT_EQ(FormatSizeKB("12.5"), "           0");
}

}  // namespace
