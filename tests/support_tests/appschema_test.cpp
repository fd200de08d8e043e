// The suite's application schema loads on the test server and holds what the tests that use it
// count on: each shape below is one the script output and the editors have to get right.
#include "support/appschema.h"
#include "support/pgtest.h"

#include <gtest/gtest.h>

using namespace tvxtest;

TEST(AppSchema, LoadsWithEveryShapeItPromises) {
  requireServer();
  ScratchDatabase db("appschema");
  PgConn conn = db.connect();
  ASSERT_NO_THROW(LoadAppSchema(conn));

  // The prelude and the objects are the whole file, parted at a line.
  EXPECT_EQ(AppSchemaPrelude() + AppSchemaObjects(), AppSchemaSql());
  EXPECT_EQ(AppSchemaPrelude().find("CREATE TABLE"), std::string::npos);
  // Domains are objects of the list: the replays of the schema make them from its script.
  EXPECT_EQ(AppSchemaPrelude().find("CREATE DOMAIN"), std::string::npos);
  EXPECT_NE(AppSchemaObjects().find("CREATE DOMAIN"), std::string::npos);

  struct TShape {
    const char* What;
    const char* Sql;
    const char* Expected;
  };
  const TShape shapes[] = {
      {"monthly partitions and a default one",
       "SELECT count(*) FROM pg_inherits WHERE inhparent = 'shop.orders'::regclass", "7"},
      {"a partitioned index attached on every partition",
       "SELECT count(*) FROM pg_inherits WHERE inhparent = 'shop.orders_customer_idx'::regclass",
       "7"},
      {"domains in columns",
       "SELECT count(*) FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
       "WHERE t.typtype = 'd' AND t.typnamespace = 'shop'::regnamespace "
       "AND a.attrelid IN ('shop.customers'::regclass, 'shop.products'::regclass)",
       "2"},
      {"an enum, a range and a composite type in columns",
       "SELECT string_agg(DISTINCT t.typtype::text, ',' ORDER BY t.typtype::text) "
       "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
       "WHERE a.attrelid IN ('shop.orders'::regclass, 'shop.products'::regclass, "
       "'shop.customers'::regclass) AND t.typtype IN ('e', 'r', 'c')",
       "c,e,r"},
      {"an SQL function calling one that sorts after it",
       "SELECT prosrc LIKE '%shop.line_net(%' FROM pg_proc "
       "WHERE oid = 'shop.invoice_total(bigint)'::regprocedure",
       "t"},
      {"a trigger with arguments",
       "SELECT tgnargs FROM pg_trigger WHERE tgname = 'orders_guard' "
       "AND tgrelid = 'shop.orders'::regclass",
       "2"},
      {"a view over a view",
       "SELECT count(DISTINCT d.refobjid) FROM pg_depend d JOIN pg_rewrite r ON r.oid = d.objid "
       "WHERE r.ev_class = 'shop.customer_activity'::regclass "
       "AND d.refobjid = 'shop.order_totals'::regclass",
       "1"},
      {"a materialized view loaded WITH NO DATA and one loaded",
       "SELECT string_agg(relname || '=' || relispopulated, ',' ORDER BY relname) FROM pg_class "
       "WHERE relnamespace = 'shop'::regnamespace AND relkind = 'm'",
       "monthly_sales=false,product_rank=true"},
      {"two tables referencing each other",
       "SELECT count(*) FROM pg_constraint a JOIN pg_constraint b ON a.conrelid = b.confrelid "
       "AND b.conrelid = a.confrelid AND a.conrelid <> b.conrelid WHERE a.contype = 'f' "
       "AND b.contype = 'f'",
       "2"},
      {"gist and gin indexes for full text and trigrams",
       "SELECT string_agg(DISTINCT am.amname, ',' ORDER BY am.amname) FROM pg_class c "
       "JOIN pg_am am ON am.oid = c.relam WHERE c.relnamespace = 'shop'::regnamespace "
       "AND c.relkind = 'i' AND am.amname IN ('gin', 'gist')",
       "gin,gist"},
      {"an extension with members in the schema",
       "SELECT count(*) > 20 FROM pg_depend d JOIN pg_proc p ON p.oid = d.objid "
       "WHERE d.classid = 'pg_proc'::regclass AND d.deptype = 'e' "
       "AND p.pronamespace = 'shop'::regnamespace",
       "t"},
      {"a group role with members",
       "SELECT count(*) FROM pg_auth_members WHERE roleid = 'tvx_app_staff'::regrole "
       "AND member IN ('tvx_app_clerk'::regrole, 'tvx_app_auditor'::regrole)",
       "2"},
      {"row-level security with a policy calling a function",
       "SELECT count(*) FROM pg_policy WHERE polrelid = 'shop.audit_log'::regclass", "2"},
      {"thousands of rows",
       "SELECT (SELECT count(*) FROM shop.orders) + (SELECT count(*) FROM shop.order_lines) "
       "+ (SELECT count(*) FROM shop.customers) > 20000",
       "t"},
  };
  for (const TShape& shape : shapes)
    EXPECT_EQ(conn.scalar(shape.Sql), shape.Expected) << shape.What;
}
