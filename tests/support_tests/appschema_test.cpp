// The suite's application schema loads on the test server and holds what the tests that use it
// count on: each shape below is one the script output and the editors have to get right.
#include "support/appschema.h"
#include "support/pgtest.h"

#include <gtest/gtest.h>

using namespace tvxtest;

// Builds the application schema in a scratch database and then questions the PostgreSQL catalogs
// about it. The text of the schema is checked first: its prelude and its objects must join to the
// whole script, with domains only in the second part. After that a table of queries runs over the
// one connection, each answer being compared as text with the expected one. Loading has to come
// first, because the queries name objects of the schema shop and roles directly.
TEST(AppSchema, LoadsWithEveryShapeItPromises) {
  requireServer();
  // Declared before the connection, so that the connection is destroyed first and the database
  // last. The roles the queries below look up do not live in it: PostgreSQL keeps roles for the
  // whole server, while the schema shop belongs to this database alone.
  ScratchDatabase db("appschema");
  PgConn conn = db.connect();
  // Fatal on purpose: without the schema, casts such as 'shop.orders'::regclass raise a server
  // error instead of giving a wrong answer, and the comparisons below would say nothing useful.
  ASSERT_NO_THROW(LoadAppSchema(conn));

  // The prelude and the objects are the whole file, parted at a line.
  EXPECT_EQ(AppSchemaPrelude() + AppSchemaObjects(), AppSchemaSql());
  // A plain, case-sensitive search of the text, so even a comment in the prelude with these words
  // would fail it.
  EXPECT_EQ(AppSchemaPrelude().find("CREATE TABLE"), std::string::npos);
  // Domains are objects of the list: the replays of the schema make them from its script.
  EXPECT_EQ(AppSchemaPrelude().find("CREATE DOMAIN"), std::string::npos);
  // The counterpart of the check before it, which a schema without a single domain would pass as
  // well.
  EXPECT_NE(AppSchemaObjects().find("CREATE DOMAIN"), std::string::npos);

  // One property of the loaded schema: a query that gives a single value, and the text of that
  // value.
  struct TShape {
    const char* What;
    // Where several values are gathered into one text, string_agg carries an ORDER BY, since the
    // server promises no order of rows without one.
    const char* Sql;
    // A boolean returned as it is reads "t", but one joined to a text with || reads "true" or
    // "false". Hence "t" for the row count and "true 2" for row-level security.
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
      {"row-level security on, with a policy calling a function",
       "SELECT c.relrowsecurity || ' ' || count(p.*) FROM pg_class c LEFT JOIN pg_policy p ON "
       "p.polrelid = c.oid WHERE c.oid = 'shop.audit_log'::regclass GROUP BY c.relrowsecurity",
       "true 2"},
      {"trigram indexes of both methods on the extension's operator classes",
       "SELECT string_agg(i.indexrelid::regclass || ' ' || am.amname || ' ' || o.opcname, ', ' "
       "ORDER BY i.indexrelid::regclass::text) FROM pg_index i JOIN pg_opclass o ON o.oid = "
       "i.indclass[0] JOIN pg_am am ON "
       "am.oid = o.opcmethod WHERE o.opcname LIKE '%trgm_ops' AND i.indrelid IN "
       "('shop.customers'::regclass, 'shop.products'::regclass)",
       "shop.customers_name_trgm gist gist_trgm_ops, shop.products_name_trgm gin gin_trgm_ops"},
      {"comments on a schema, a domain, a type, a sequence, a table, a column, a constraint, an "
       "index, a routine, a trigger, a view and a materialized view",
       "SELECT string_agg(coalesce(d, '<none>'), ' | ' ORDER BY n) FROM (VALUES "
       "(1, obj_description('shop'::regnamespace, 'pg_namespace')), "
       "(2, obj_description('shop.amount'::regtype, 'pg_type')), "
       "(3, obj_description('shop.order_status'::regtype, 'pg_type')), "
       "(4, obj_description('shop.invoice_no_seq'::regclass, 'pg_class')), "
       "(5, obj_description('shop.customers'::regclass, 'pg_class')), "
       "(6, col_description('shop.customers'::regclass, (SELECT attnum FROM pg_attribute WHERE "
       "attrelid = 'shop.customers'::regclass AND attname = 'code'))), "
       "(7, (SELECT obj_description(oid, 'pg_constraint') FROM pg_constraint WHERE conname = "
       "'products_sku_format' AND conrelid = 'shop.products'::regclass)), "
       "(8, obj_description('shop.products_search_idx'::regclass, 'pg_class')), "
       "(9, obj_description('shop.invoice_total(bigint)'::regprocedure, 'pg_proc')), "
       "(10, (SELECT obj_description(oid, 'pg_trigger') FROM pg_trigger WHERE tgname = "
       "'orders_guard' AND tgrelid = 'shop.orders'::regclass)), "
       "(11, obj_description('shop.order_totals'::regclass, 'pg_class')), "
       "(12, obj_description('shop.monthly_sales'::regclass, 'pg_class'))) v(n, d)",
       "受注管理 | 金額 (円) | 受注状態 | 請求書番号 | 顧客 | 顧客コード | 品番の形式 | 全文検索 | "
       "受注の合計金額 | 出荷済み・取消済みは変更不可 | 受注と合計 | 月別売上 (夜間に更新)"},
      {"grants to the application's roles on a schema, a type, a sequence, tables, a function "
       "and a procedure",
       "SELECT string_agg(o.what || ' ' || pg_get_userbyid(a.grantee) || ' ' || a.privilege_type, "
       "', ' ORDER BY o.what, pg_get_userbyid(a.grantee), a.privilege_type) FROM ("
       "SELECT 'schema' AS what, nspacl AS acl FROM pg_namespace WHERE nspname = 'shop' "
       "UNION ALL SELECT 'type', typacl FROM pg_type WHERE oid = 'shop.order_status'::regtype "
       "UNION ALL SELECT 'sequence', relacl FROM pg_class WHERE oid = "
       "'shop.invoice_no_seq'::regclass "
       "UNION ALL SELECT 'orders', relacl FROM pg_class WHERE oid = 'shop.orders'::regclass "
       "UNION ALL SELECT 'audit_log', relacl FROM pg_class WHERE oid = 'shop.audit_log'::regclass "
       "UNION ALL SELECT 'is_auditor', proacl FROM pg_proc WHERE oid = "
       "'shop.is_auditor()'::regprocedure "
       "UNION ALL SELECT 'cancel_stale', proacl FROM pg_proc WHERE oid = "
       "'shop.cancel_stale(interval)'::regprocedure) o, aclexplode(o.acl) a "
       "WHERE pg_get_userbyid(a.grantee) LIKE 'tvx\\_app\\_%'",
       "audit_log tvx_app_staff INSERT, audit_log tvx_app_staff SELECT, cancel_stale "
       "tvx_app_clerk EXECUTE, is_auditor tvx_app_staff EXECUTE, orders tvx_app_clerk INSERT, "
       "orders tvx_app_clerk UPDATE, orders tvx_app_staff SELECT, schema tvx_app_staff USAGE, "
       "sequence tvx_app_clerk USAGE, type tvx_app_staff USAGE"},
      {"thousands of rows",
       "SELECT (SELECT count(*) FROM shop.orders) + (SELECT count(*) FROM shop.order_lines) "
       "+ (SELECT count(*) FROM shop.customers) > 20000",
       "t"},
  };
  // Not fatal, so one run reports each shape whose answer differs, by its description. A new shape
  // needs only a row in the table above.
  for (const TShape& shape : shapes)
    EXPECT_EQ(conn.scalar(shape.Sql), shape.Expected) << shape.What;
}
