// Catalog clauses: the test server's branch of every object kind runs on a fixture holding every
// kind; the other versions' and EnterpriseDB branches are checked as text, and the EnterpriseDB
// catalogs are simulated so that their clauses run for real as well.
#include "services/qosub_args.h"
#include "services/qosub_catalog.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "support/pgtest.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tvxtest;

namespace {

// Both database tests run this script as one batch, and their expected lists name every object it
// leaves in "AppSchema", including those that come implicitly: PRIMARY KEY and UNIQUE give
// Orders_pkey and Orders_code_key, the identity column gives ident_id_seq, the index on sales
// gives sales_2024_sold_idx on the partition, and the range type brings constructor functions. A
// new statement here therefore usually needs new expected rows. The foreign data wrapper and the
// direct INSERT into pg_description need a superuser.
const char* const kFixture = R"SQL(
CREATE SCHEMA "AppSchema";
SET search_path = "AppSchema";
CREATE TABLE "Orders" (id int PRIMARY KEY, amount numeric CHECK (amount >= 0), code text UNIQUE);
CREATE TABLE items (id int PRIMARY KEY, order_id int REFERENCES "Orders" (id));
CREATE TABLE sales (id int, sold date) PARTITION BY RANGE (sold);
CREATE TABLE sales_2024 PARTITION OF sales FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');
CREATE INDEX sales_sold_idx ON sales (sold);
CREATE TABLE ident (id int GENERATED ALWAYS AS IDENTITY);
CREATE FOREIGN DATA WRAPPER tvx_fdw;
CREATE SERVER tvx_srv FOREIGN DATA WRAPPER tvx_fdw;
CREATE FOREIGN TABLE remote_items (id int) SERVER tvx_srv;
CREATE VIEW v_orders AS SELECT id, amount FROM "Orders";
CREATE MATERIALIZED VIEW mv_orders AS SELECT id FROM "Orders";
CREATE INDEX idx_amount ON "Orders" (amount);
COMMENT ON INDEX idx_amount IS 'amount index';
CREATE SEQUENCE seq_a;
CREATE TYPE comp AS (a int, b text);
CREATE TYPE mood AS ENUM ('sad', 'happy');
CREATE TYPE floatrange AS RANGE (subtype = float8);
CREATE FUNCTION f_over(a int) RETURNS int LANGUAGE sql AS 'SELECT a';
CREATE FUNCTION f_over(a text) RETURNS text LANGUAGE sql AS 'SELECT a';
CREATE FUNCTION win_rn() RETURNS bigint LANGUAGE internal WINDOW IMMUTABLE AS 'window_row_number';
CREATE FUNCTION trg_fn() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';
CREATE PROCEDURE p_do(x int) LANGUAGE sql AS 'SELECT 1';
CREATE AGGREGATE agg_sum(int) (sfunc = int4pl, stype = int);
CREATE TRIGGER trg_orders BEFORE INSERT ON "Orders" FOR EACH ROW EXECUTE FUNCTION trg_fn();
COMMENT ON TRIGGER trg_orders ON "Orders" IS 'orders trigger';
CREATE CONSTRAINT TRIGGER ctrg_items AFTER INSERT ON items FOR EACH ROW EXECUTE FUNCTION trg_fn();
CREATE TRIGGER trg_view INSTEAD OF INSERT ON v_orders FOR EACH ROW EXECUTE FUNCTION trg_fn();
CREATE RULE r_noop AS ON UPDATE TO items DO ALSO NOTHING;
COMMENT ON RULE r_noop ON items IS 'no-op rule';
ALTER TABLE "Orders" ENABLE ROW LEVEL SECURITY;
CREATE POLICY pol_all ON "Orders" USING (true);
-- Comments of other catalogs that happen to carry the same object ids, and comments of a
-- column number under the object's own catalog: none is the object's own comment.
INSERT INTO pg_description VALUES
  ('idx_amount'::regclass, 'pg_proc'::regclass, 0, 'not mine'),
  ((SELECT oid FROM pg_trigger WHERE tgname = 'trg_orders'), 'pg_class'::regclass, 0, 'not mine'),
  ((SELECT oid FROM pg_rewrite WHERE rulename = 'r_noop'), 'pg_class'::regclass, 0, 'not mine'),
  ('idx_amount'::regclass, 'pg_class'::regclass, 1, 'a column'),
  ((SELECT oid FROM pg_trigger WHERE tgname = 'trg_orders'), 'pg_trigger'::regclass, 1,
   'a column'),
  ((SELECT oid FROM pg_rewrite WHERE rulename = 'r_noop'), 'pg_rewrite'::regclass, 1,
   'a column');
RESET search_path;
)SQL";

// The EnterpriseDB catalogs, simulated in a schema on the search path: packages are schemas with
// a parent schema, pg_proc has the kind column protype and the access column proaccess (functions
// of the catalog's rows, which the server takes for the columns it lacks: n.nspparent is
// nspparent(n)), and synonyms, database links and package variables have catalogs of their own.
const char* const kEnterpriseDB = R"SQL(
CREATE SCHEMA edbsim;
CREATE SCHEMA pkg_a;
CREATE SCHEMA pkg_b;
CREATE FUNCTION pkg_a.get_total(x int) RETURNS int LANGUAGE sql AS 'SELECT x';
CREATE PROCEDURE pkg_a.do_it() LANGUAGE sql AS 'SELECT 1';
CREATE FUNCTION edbsim.nspparent(n pg_catalog.pg_namespace) RETURNS oid LANGUAGE sql
  AS $$SELECT CASE WHEN n.nspname IN ('pkg_a', 'pkg_b') THEN '"AppSchema"'::regnamespace::oid
                   ELSE 0::oid END$$;
CREATE FUNCTION edbsim.nspobjecttype(pg_catalog.pg_namespace) RETURNS int LANGUAGE sql
  AS 'SELECT 0';
CREATE FUNCTION edbsim.protype(p pg_catalog.pg_proc) RETURNS "char" LANGUAGE sql
  AS $$SELECT CASE p.prokind WHEN 'p' THEN '1' ELSE '0' END::"char"$$;
CREATE FUNCTION edbsim.proaccess(pg_catalog.pg_proc) RETURNS "char" LANGUAGE sql
  AS $$SELECT '+'::"char"$$;
CREATE FUNCTION pg_catalog.edb_get_packageheaddef(oid) RETURNS text LANGUAGE sql
  AS $$SELECT 'PACKAGE ' || nspname FROM pg_catalog.pg_namespace WHERE oid = $1$$;
CREATE FUNCTION pg_catalog.edb_get_packagebodydef(oid) RETURNS text LANGUAGE sql
  AS $$SELECT CASE WHEN nspname = 'pkg_a' THEN 'PACKAGE BODY pkg_a' END
       FROM pg_catalog.pg_namespace WHERE oid = $1$$;
CREATE FUNCTION edbsim.decode("char", text, text, text, text) RETURNS text LANGUAGE sql
  AS $$SELECT CASE $1::text WHEN $2 THEN $3 WHEN $4 THEN $5 END$$;
CREATE TABLE edbsim.pg_synonym (oid oid, synname name, synnamespace oid, synowner oid,
                                synobjschema name, synobjname name, synlink text);
INSERT INTO edbsim.pg_synonym VALUES (90001, 'syn_orders', '"AppSchema"'::regnamespace,
  (SELECT oid FROM pg_roles WHERE rolname = current_user), 'AppSchema', 'Orders', NULL);
CREATE TABLE edbsim.edb_dblink (oid oid, lnkname name, lnkowner oid, lnkuser name,
                                lnkconnstr text);
INSERT INTO edbsim.edb_dblink VALUES (90002, 'lnk_remote',
  (SELECT oid FROM pg_roles WHERE rolname = current_user), 'scott', 'host=remote');
CREATE TABLE edbsim.edb_variable (varpackage oid, varname name, varaccess "char", vartype oid);
INSERT INTO edbsim.edb_variable VALUES ('pkg_a'::regnamespace, 'counter', '+', 'int4'::regtype);
)SQL";

// The objects of one kind in the fixture schema, as the kind's clause finds them.
std::vector<std::string> ListKind(const PgConn& conn, int code, const QString& columns,
                                  const QString& schemaColumn, int version = 150000,
                                  bool edb = false) {
  // The version and edb arguments select the clause's branch, not the server it runs on. That is
  // how a branch for 90300 or for EnterpriseDB can be executed against the test server.
  QString from, where;
  GetCatalogFromClause(code, from, where, version, edb);
  // Some kinds come back with an empty condition (synonyms, rules) and others with their own, so
  // the schema filter opens with WHERE or continues with AND. A function at 90300 ends as "WHERE 1
  // = 1 AND Nms.nspname = 'AppSchema' ORDER BY 1". The blank before the condition is needed
  // because some conditions, like this one, start without one. The expected lists are written in
  // byte order, capitals first, and the server's sort has to agree.
  const QString sql = "SELECT " + columns + from + " " + where +
                      (where.isEmpty() ? " WHERE " : " AND ") + schemaColumn + " = " +
                      QuoteLiteral("AppSchema") + " ORDER BY 1";
  return conn.rows(sql.toStdString());
}

using Rows = std::vector<std::string>;

// Rows, and from PostgreSQL 14 on also the functions of the multirange type that comes with
// every range type, in the order of the listing.
Rows WithMultirange(Rows rows, const Rows& multirange) {
  // From 14 on, CREATE TYPE ... AS RANGE also creates a multirange type and its constructors in
  // the same schema. The extra rows cannot simply stay at the end: "floatmultirange" sorts after
  // "f_over" but before "floatrange", so the whole list is sorted again. Duplicates are kept,
  // since overloads such as the two f_over rows must each be counted.
  if (serverMajor() >= 14) rows.insert(rows.end(), multirange.begin(), multirange.end());
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace

TEST(CatalogClause, EveryKindOnTheTestServer) {
  requireServer();
  ScratchDatabase db("catalog");
  PgConn conn = db.connect();
  conn.exec(kFixture);
  // The fixture's objects belong to the role that ran it, so the owner is asked from the server
  // and the expected rows hold under whatever role the tests connect with.
  const std::string owner = conn.scalar("SELECT current_user");

  // One case per object kind. The columns text uses the table aliases of that kind's FROM clause,
  // and schemaColumn the alias its namespace has there (TblNsp, N, Nms, ConNsp or ns), so renaming
  // an alias in the clause breaks the query here. The parts are joined with ||, which yields NULL
  // as soon as one part is NULL: COALESCE marks the columns that may lack a joined row, while the
  // bare ones, such as the owner's name, also prove that their join found its row.
  struct Kind {
    int code;
    const char* columns;
    const char* schemaColumn;
    Rows expected;
  };
  // The suffix of rows that end with the owner: for a role named tester, the view's row becomes
  // "v_orders|tester".
  const std::string o = "|" + owner;
  // The lists matter as much for what they leave out. Tables exclude views and indexes; types
  // exclude the row types of tables and the multirange type; functions include the window function
  // win_rn but neither p_do nor agg_sum; triggers exclude the internal ones behind the foreign
  // key; constraints exclude the entry that ctrg_items has in pg_constraint. For idx_amount,
  // trg_orders and r_noop, a comment join that ignored the catalog or the column number would
  // return additional rows with the fixture's foreign comments.
  const Kind kinds[] = {
      {ot::Table,
       "TblInf.relname || '|' || TblInf.relkind::text || '|' || TblRol.rolname",
       "TblNsp.nspname",
       {"Orders|r" + o, "ident|r" + o, "items|r" + o, "remote_items|f" + o, "sales_2024|r" + o,
        "sales|p" + o}},
      {ot::View, "TblInf.relname || '|' || TblRol.rolname", "TblNsp.nspname", {"v_orders" + o}},
      {ot::MView, "TblInf.relname || '|' || TblRol.rolname", "TblNsp.nspname", {"mv_orders" + o}},
      {ot::Index,
       "C.relname || '|' || C2.relname || '|' || AM.amname || '|' || COALESCE(D.description, '') "
       "|| '|' || TblRol.rolname",
       "N.nspname",
       // The index of the partitioned table (relkind 'I') beside the one of its partition.
       {"Orders_code_key|Orders|btree|" + o, "Orders_pkey|Orders|btree|" + o,
        "idx_amount|Orders|btree|amount index" + o, "items_pkey|items|btree|" + o,
        "sales_2024_sold_idx|sales_2024|btree|" + o, "sales_sold_idx|sales|btree|" + o}},
      {ot::Sequence,
       "C.relname || '|' || TblRol.rolname",
       "N.nspname",
       {"ident_id_seq" + o, "seq_a" + o}},
      {ot::Type,
       "T.typname || '|' || T.typtype::text || '|' || TblRol.rolname",
       "N.nspname",
       {"comp|c" + o, "floatrange|r" + o, "mood|e" + o}},
      {ot::Function, "Prc.proname || '/' || Prc.pronargs || '|' || Prc.prokind::text",
       "Nms.nspname",
       // the constructors of the range type are functions of the schema as well
       WithMultirange({"f_over/1|f", "f_over/1|f", "floatrange/2|f", "floatrange/3|f", "trg_fn/0|f",
                       "win_rn/0|w"},
                      {"floatmultirange/0|f", "floatmultirange/1|f", "floatmultirange/1|f"})},
      {ot::Procedure, "Prc.proname || '|' || TblRol.rolname", "Nms.nspname", {"p_do" + o}},
      {ot::Aggregate,
       "Prc.proname || '|' || Typ.typname || '|' || TblRol.rolname",
       "Nms.nspname",
       {"agg_sum|int4" + o}},
      {ot::Trigger,
       "TrgInf.tgname || '|' || COALESCE(TblShe.tablename, '') || '|' || "
       "COALESCE(VieShe.viewname, '') || '|' || FncInf.proname || '|' || FncNms.nspname || '|' || "
       "COALESCE(TrgCom.description, '') || '|' || TblRol.rolname",
       "Nms.nspname",
       {"ctrg_items|items||trg_fn|AppSchema|" + o,
        "trg_orders|Orders||trg_fn|AppSchema|orders trigger" + o,
        "trg_view||v_orders|trg_fn|AppSchema|" + o}},
      {ot::Constraint,
       "ConInf.conname || '|' || ConInf.contype::text || '|' || TblInf.relname",
       "ConNsp.nspname",
       {"Orders_amount_check|c|Orders", "Orders_code_key|u|Orders", "Orders_pkey|p|Orders",
        "items_order_id_fkey|f|items", "items_pkey|p|items"}},
      {ot::Rule,
       "r.rulename || '|' || c.relname || '|' || COALESCE(cm.description, '') || '|' || "
       "TblRol.rolname",
       "ns.nspname",
       {"_RETURN|mv_orders|" + o, "_RETURN|v_orders|" + o, "r_noop|items|no-op rule" + o}},
  };
  // Whole lists are compared, so a missing row, an extra one and one doubled by a join all fail.
  for (const Kind& k : kinds) {
    SCOPED_TRACE("code " + std::to_string(k.code));
    // The clauses of the test server's own version, as the connection window asks for them.
    EXPECT_EQ(ListKind(conn, k.code, k.columns, k.schemaColumn, serverVersionNum()), k.expected);
  }

  // Kinds without a catalog clause of their own, policies among them, give nothing to run.
  for (const int code : {ot::User, ot::User2, ot::Role, ot::Tablespace, ot::Policy, 999}) {
    // Filled beforehand so that a call which returns without touching its output arguments fails:
    // both strings must be emptied, not merely left alone.
    QString from = "stale", where = "stale";
    GetCatalogFromClause(code, from, where, 150000, false);
    EXPECT_TRUE(from.isEmpty() && where.isEmpty()) << code;
  }
}

TEST(CatalogClause, EnterpriseDBCatalogsRunOnSimulation) {
  requireServer();
  ScratchDatabase db("catalog_edb");
  PgConn conn = db.connect();
  conn.exec(kFixture);
  // Must follow the fixture: the synonym's row casts '"AppSchema"' to regnamespace while it is
  // inserted, which fails if the schema does not exist yet.
  conn.exec(kEnterpriseDB);
  // The simulated columns are functions found through the search path, so edbsim has to be on it.
  // "AppSchema" is left out, so the clauses must reach its objects through the catalogs and not by
  // an unqualified name.
  conn.exec("SET search_path = edbsim, pg_catalog, public");
  const std::string owner = conn.scalar("SELECT current_user");

  // Both package schemas are listed under "AppSchema" because nspparent gives its oid for them,
  // and the source text comes from the simulated edb_get_packageheaddef. The parentheses around
  // the two-element Rows are required: the preprocessor does not treat braces as grouping, so the
  // comma would otherwise split the macro's arguments.
  EXPECT_EQ(
      ListKind(conn, ot::Package,
               "pac.pkgname || '|' || pac.pkgheadsrc || '|' || pac.pkgproperties::text || '|' || "
               "TblRol.rolname",
               "Nms.nspname", 150000, true),
      (Rows{"pkg_a|PACKAGE pkg_a|P|" + owner, "pkg_b|PACKAGE pkg_b|P|" + owner}));
  // Only pkg_a appears: for pkg_b the simulated edb_get_packagebodydef falls through its CASE to
  // NULL, and the clause keeps only packages whose body is not null.
  EXPECT_EQ(ListKind(conn, ot::PackageBody, "pac.pkgname || '|' || pac.pkgbodysrc", "Nms.nspname",
                     150000, true),
            Rows{"pkg_a|PACKAGE BODY pkg_a"});
  EXPECT_EQ(ListKind(conn, ot::Synonym, "Syn.synname || '|' || TblRol.rolname", "Nms.nspname",
                     150000, true),
            Rows{"syn_orders|" + owner});
  EXPECT_EQ(
      ListKind(conn, ot::DBLink, "Lnk.lnkname || '|' || Rol.rolname", "Nsp.nspname", 150000, true),
      Rows{"lnk_remote|" + owner});
  // get_total is missing because its own schema is pkg_a, not "AppSchema". agg_sum has protype '0'
  // in the simulation just like a function, so protype alone would list it; the clause's other
  // conditions have to keep it out.
  EXPECT_EQ(ListKind(conn, ot::Function, "Prc.proname", "Nms.nspname", 150000, true),
            WithMultirange({"f_over", "f_over", "floatrange", "floatrange", "trg_fn", "win_rn"},
                           {"floatmultirange", "floatmultirange", "floatmultirange"}));
  EXPECT_EQ(ListKind(conn, ot::Procedure, "Prc.proname", "Nms.nspname", 150000, true),
            Rows{"p_do"});
  // Below 9.4 functions, procedures and aggregates are told apart by nothing but protype.
  EXPECT_EQ(ListKind(conn, ot::Procedure, "Prc.proname", "Nms.nspname", 90300, true), Rows{"p_do"});

  // Package elements: variables, functions and procedures of one package.
  EXPECT_EQ(conn.rows(("SELECT \"eltname\" || '|' || \"eltclass\" || '|' || "
                       "\"eltdatatype\"::regtype::text || '|' || \"visibilty\"::text FROM" +
                       GetPackageElementSQL(150000) +
                       "elt WHERE \"packageoid\" = 'pkg_a'::regnamespace::int8 ORDER BY 1")
                          .toStdString()),
            (Rows{"counter|V|integer|+", "do_it|P|void|+", "get_total|F|integer|+"}));
}

// Needs no server, since nothing is executed. The comparisons are exact down to the runs of
// blanks, so even a change of spacing in a clause has to be repeated here.
TEST(CatalogClause, VersionBranchesAsText) {
  QString from, where;
  // Versions are in the server's numeric form: 90600 is 9.6 and 100000 is 10, the first release
  // with partitioned tables, whose relkind 'p' joins the list in the next check.
  GetCatalogFromClause(ot::Table, from, where, 90600, false);
  EXPECT_EQ(from,
            " FROM pg_catalog.pg_class            AS TblInf LEFT JOIN pg_catalog.pg_namespace   AS "
            "TblNsp  ON  TblNsp.oid"
            "          =   TblInf.relnamespace LEFT JOIN pg_catalog.pg_tablespace  AS TblSpe  ON  "
            "TblSpe.oid"
            "          =   TblInf.reltablespace LEFT JOIN pg_catalog.pg_roles       AS TblRol  ON  "
            "TblRol.oid"
            "          =  TblInf.relowner");
  EXPECT_EQ(where, " WHERE  TblInf.relkind    IN  ('r', 'f', 't')");
  GetCatalogFromClause(ot::Table, from, where, 100000, false);
  EXPECT_EQ(where, " WHERE  TblInf.relkind    IN  ('r', 'f', 't', 'p')");
  // Servers before 11 have no partitioned indexes, and no relkind 'I' to name.
  GetCatalogFromClause(ot::Index, from, where, 100000, false);
  EXPECT_EQ(where, " WHERE  C.relkind         =   'i'");
  GetCatalogFromClause(ot::Index, from, where, 110000, false);
  EXPECT_EQ(where, " WHERE  C.relkind         IN  ('i', 'I')");

  // Functions and procedures share this FROM text in every case below; only the aggregate join is
  // added to it, depending on the version.
  const QString routineFrom =
      " FROM pg_catalog.pg_proc             AS Prc LEFT JOIN pg_catalog.pg_namespace   AS Nms  ON  "
      "Prc.pronamespace    "
      "=   Nms.oid LEFT JOIN pg_catalog.pg_type        AS Typ  ON  Prc.prorettype      =   Typ.oid "
      "LEFT "
      "JOIN pg_catalog.pg_roles       AS TblRol  ON  TblRol.oid          =  Prc.proowner";
  // A left join, so an ordinary routine keeps its row with a NULL aggfnoid, and the condition
  // "Agr.aggfnoid IS NULL" drops exactly the aggregates. aggfnoid is a regproc, hence the cast
  // before it is compared with an oid.
  const QString aggregateJoin =
      " LEFT JOIN pg_catalog.pg_aggregate   AS Agr  ON  Prc.oid             =  "
      "Agr.aggfnoid::pg_catalog.oid";
  struct Case {
    int code, version;
    bool edb;
    QString where;
  };
  // The neutral "1 = 1" lets each branch append its conditions with AND. At 90300 a plain server
  // gets no condition at all; from 110000 on prokind separates the kinds, and with EnterpriseDB
  // protype is tested in addition. The uneven double blanks are part of the expected text.
  const Case cases[] = {
      {ot::Function, 90300, false, "WHERE 1 = 1"},
      {ot::Procedure, 90300, false, "WHERE 1 = 1"},
      {ot::Procedure, 90300, true, "WHERE 1 = 1 AND Prc.protype = '1'"},
      {ot::Function, 90300, true, "WHERE 1 = 1 AND Prc.protype = '0'"},
      {ot::Function, 100000, false, "WHERE 1 = 1  AND Agr.aggfnoid IS NULL"},
      {ot::Function, 100000, true, "WHERE 1 = 1 AND Prc.protype = '0'  AND  Agr.aggfnoid IS NULL"},
      {ot::Procedure, 100000, false, "WHERE 1 = 1 AND Agr.aggfnoid IS NULL"},
      {ot::Function, 110000, false,
       "WHERE 1 = 1 AND Prc.prokind IN ('f', 'w')  AND Agr.aggfnoid IS NULL"},
      {ot::Function, 110000, true,
       "WHERE 1 = 1 AND Prc.prokind IN ('f', 'w') AND Prc.protype = '0'  AND  Agr.aggfnoid IS "
       "NULL"},
      {ot::Procedure, 110000, true,
       "WHERE 1 = 1 AND  Prc.prokind = 'p' AND Prc.protype = '1' AND Agr.aggfnoid IS NULL"},
  };
  for (const Case& c : cases) {
    GetCatalogFromClause(c.code, from, where, c.version, c.edb);
    SCOPED_TRACE(std::to_string(c.code) + " at " + std::to_string(c.version));
    EXPECT_EQ(where, c.where);
    // The aggregate join is expected from 90400 on. The cases lie on either side of that limit, at
    // 90300 and 100000, and none sits on it.
    EXPECT_EQ(from, c.version >= 90400 ? routineFrom + aggregateJoin : routineFrom);
  }

  // The expected text calls GetPackageCatalogSQL itself, so this checks where the package query is
  // placed and how it is joined for each version, not what the query says.
  for (const int version : {90100, 90200}) {
    GetCatalogFromClause(ot::PackageBody, from, where, version, true);
    EXPECT_EQ(
        from,
        " FROM " + GetPackageCatalogSQL(version) +
            "         AS pac LEFT JOIN pg_catalog.pg_namespace   AS Nms  ON  pac.pkgnamespace    "
            "= Nms.oid LEFT JOIN pg_catalog.pg_roles       AS TblRol  ON  pac.pkgowner        = "
            "TblRol.oid");
    EXPECT_EQ(where, "WHERE pac.pkgbodysrc IS NOT null");
    GetCatalogFromClause(ot::Package, from, where, version, true);
    // The preceding package body call left a condition in this variable, so the empty string also
    // shows that the call replaces old content.
    EXPECT_EQ(where, "");
  }
  // An empty condition is what makes ListKind start its schema filter with WHERE for these kinds.
  // Their FROM text is only checked for presence here; the tests above execute it.
  for (const int code : {ot::Synonym, ot::DBLink, ot::Rule}) {
    GetCatalogFromClause(code, from, where, 150000, true);
    EXPECT_FALSE(from.isEmpty());
    EXPECT_EQ(where, "") << code;
  }
  GetCatalogFromClause(ot::Trigger, from, where, 90300, false);
  // Foreign keys are enforced by internal triggers, which this condition hides; without it, the
  // one from items to "Orders" would add generated triggers to the listing.
  EXPECT_EQ(where, " WHERE  NOT TrgInf.tgisinternal");
}
