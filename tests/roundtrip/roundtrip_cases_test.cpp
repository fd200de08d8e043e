// Every kind the script output handles, scripted from its window, run again in an empty database
// and compared with pg_dump of the original. A case is its fixture and the rows a user selects.
#include "roundtrip/roundtrip_fixture.h"

#include "services/qosub_objtype.h"

namespace tvxtest::roundtrip {
namespace {

// The trigger functions and tables the trigger, rule, index and constraint cases stand on.
constexpr const char* kTables = R"SQL(
CREATE TABLE {S}."a'b" (id int NOT NULL, "a""b" text, "Upper" int, " outer " text,
                        "select" int, {N63} int, "back\slash" text, """qt""" int);
CREATE TABLE {S}.plain (id int PRIMARY KEY, a int, b int, c text, r int4range,
                        t tsvector, ts timestamptz);
CREATE FUNCTION {S}."trg a'b"() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
)SQL";

// What each known loss waits for.
constexpr const char* kTableWork = " (mended by the table kinds work)";

// Each entry is plain data: Context holds what the objects stand on, Fixture the objects
// themselves, and Steps what is picked for scripting. Designated initializers must follow the
// member order of TCase, so keep Name, Context, Fixture, Steps, MinMajor, SchemaPrelude in that
// order. Where one kind needs another, the order of Steps matters: functions come before the
// aggregate whose SFUNC is {S}.acc, and roles before the users created IN ROLE. MinMajor marks
// syntax older servers reject: 14 for OUT parameters of procedures, 15 for security_invoker and
// NULLS NOT DISTINCT. SchemaPrelude is false where the fixture creates {S} itself.
const TCase kCases[] = {
    // ---- Views and materialized views ----
    {.Name = "views",
     .Context = "CREATE TABLE {S}.\"a'b\" (id int PRIMARY KEY, \"Upper\" text, \"a;b\" "
                "numeric(10,2), \"a\"\"b\" text)",
     .Fixture = R"SQL(
CREATE VIEW {S}."v a""b" AS SELECT id, "Upper" FROM {S}."a'b" WHERE id > 0;
COMMENT ON VIEW {S}."v a""b" IS 'view''s comment';
COMMENT ON COLUMN {S}."v a""b"."Upper" IS '列';
GRANT SELECT ON {S}."v a""b" TO {R};
CREATE VIEW {S}."select" WITH (security_barrier = true) AS
  SELECT id, "a;b", "a""b" FROM {S}."a'b" WHERE "a;b" > 1 WITH CASCADED CHECK OPTION;
CREATE VIEW {S}.社員 WITH (check_option = local) AS
  SELECT id AS "Id", 'x;y' AS lit FROM {S}."a'b";
)SQL",
     .Steps = {Objects({ot::View})}},
    // A default of a view's column fills the column where an INSERT through the view leaves it
    // out: part of the view, set apart from its query.
    {.Name = "view_column_defaults",
     .Context = "CREATE TABLE {S}.\"a'b\" (id int PRIMARY KEY, \"Upper\" text, at date)",
     .Fixture = R"SQL(
CREATE VIEW {S}."v a""b" AS SELECT id, "Upper", at FROM {S}."a'b";
ALTER VIEW {S}."v a""b" ALTER COLUMN "Upper" SET DEFAULT 'x''y';
ALTER VIEW {S}."v a""b" ALTER COLUMN at SET DEFAULT current_date + 1;
COMMENT ON COLUMN {S}."v a""b"."Upper" IS '列';
)SQL",
     .Steps = {Objects({ot::View})}},
    {.Name = "view_security_invoker",
     .Context = "CREATE TABLE {S}.t (id int)",
     .Fixture = "CREATE VIEW {S}.inv WITH (security_invoker = true) AS SELECT id FROM {S}.t",
     .Steps = {Objects({ot::View})},
     .MinMajor = 15},
    {.Name = "materialized_views",
     .Context = "CREATE TABLE {S}.\"a'b\" (id int PRIMARY KEY, \"Upper\" text)",
     .Fixture = R"SQL(
CREATE MATERIALIZED VIEW {S}."mv a""b" AS SELECT id, "Upper" AS "U" FROM {S}."a'b";
COMMENT ON MATERIALIZED VIEW {S}."mv a""b" IS 'マテビュー';
GRANT SELECT ON {S}."mv a""b" TO {R};
CREATE MATERIALIZED VIEW {S}."Upper" AS SELECT count(*) AS n FROM {S}."a'b" WITH NO DATA;
)SQL",
     .Steps = {Objects({ot::MView})}},
    {.Name = "materialized_view_storage_parameters",
     .Context = "CREATE TABLE {S}.t (id int)",
     .Fixture = "CREATE MATERIALIZED VIEW {S}.mv WITH (fillfactor = 70) AS SELECT id FROM {S}.t",
     .Steps = {Objects({ot::MView})}},

    // ---- Routines ----
    {.Name = "procedures",
     .Fixture = R"SQL(
CREATE PROCEDURE {S}."p a'b"(INOUT x int, OUT w text, IN "y;z" text DEFAULT 'a''b')
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
  AS $$BEGIN x := x + 1; w := "y;z"; END$$;
CREATE PROCEDURE {S}.社員(VARIADIC a int[]) LANGUAGE sql AS $$SELECT 1$$;
GRANT EXECUTE ON PROCEDURE {S}.社員(int[]) TO {R};
)SQL",
     .Steps = {Objects({ot::Procedure})},
     .MinMajor = 14},
    {.Name = "functions",
     .Context = "CREATE TABLE {S}.t (id int, name text)",
     .Fixture = R"SQL(
CREATE FUNCTION {S}."f a'b"(a int, "b;c" text DEFAULT 'x''y', VARIADIC rest int[] DEFAULT '{}')
  RETURNS SETOF {S}.t LANGUAGE sql STABLE STRICT AS $$SELECT * FROM {S}.t WHERE id = a$$;
CREATE FUNCTION {S}."f a'b"(a text) RETURNS TABLE (id int, "Name" text)
  LANGUAGE sql IMMUTABLE PARALLEL SAFE COST 5 ROWS 10
  AS $$SELECT 1, a$$;
CREATE FUNCTION {S}."Upper"(x numeric) RETURNS numeric LANGUAGE plpgsql
  SECURITY DEFINER LEAKPROOF SET work_mem = '8MB' SET search_path = pg_catalog, pg_temp
  AS $$
BEGIN
  RETURN x * 2; -- a comment; and 'quotes'
END
$$;
GRANT EXECUTE ON FUNCTION {S}."Upper"(numeric) TO {R};
)SQL",
     .Steps = {Objects({ot::Function})}},
    {.Name = "function_comment",
     .Fixture = R"SQL(
CREATE FUNCTION {S}.f() RETURNS int LANGUAGE sql AS 'SELECT 1';
COMMENT ON FUNCTION {S}.f() IS '関数''s';
)SQL",
     .Steps = {Objects({ot::Function})}},
    {.Name = "function_body_with_a_bare_semicolon_line",
     .Fixture = R"SQL(
CREATE FUNCTION {S}.semi() RETURNS text LANGUAGE plpgsql AS $$
BEGIN
  RETURN 'a'
;
END
$$;
)SQL",
     .Steps = {Objects({ot::Function})}},
    {.Name = "aggregates",
     .Fixture = R"SQL(
CREATE AGGREGATE {S}."agg a'b"(int) (SFUNC = int4pl, STYPE = int, INITCOND = '0',
  MSFUNC = int4pl, MINVFUNC = int4mi, MSTYPE = int, MINITCOND = '0', SORTOP = >);
GRANT EXECUTE ON FUNCTION {S}."agg a'b"(int) TO {R};
CREATE AGGREGATE {S}."empty a'b"(text) (SFUNC = textcat, STYPE = text, INITCOND = '',
  MSFUNC = textcat, MINVFUNC = textcat, MSTYPE = text, MINITCOND = '');
CREATE AGGREGATE {S}.社員数(*) (SFUNC = int8inc, STYPE = int8, INITCOND = '0');
COMMENT ON AGGREGATE {S}.社員数(*) IS '件数';
GRANT EXECUTE ON FUNCTION {S}.社員数() TO {R};
)SQL",
     .Steps = {Objects({ot::Aggregate})}},
    {.Name = "aggregate_with_every_clause",
     .Fixture = R"SQL(
CREATE FUNCTION {S}.acc(internal, numeric) RETURNS internal LANGUAGE internal IMMUTABLE
  AS 'numeric_avg_accum';
CREATE AGGREGATE {S}.社員(numeric) (
  SFUNC = {S}.acc, STYPE = internal, SSPACE = 128,
  FINALFUNC = numeric_avg, FINALFUNC_MODIFY = READ_ONLY,
  COMBINEFUNC = numeric_avg_combine, SERIALFUNC = numeric_avg_serialize,
  DESERIALFUNC = numeric_avg_deserialize, PARALLEL = SAFE);
COMMENT ON AGGREGATE {S}.社員(numeric) IS '集計';
)SQL",
     .Steps = {Objects({ot::Function}), Objects({ot::Aggregate})}},

    // ---- Types and sequences ----
    {.Name = "types",
     .Fixture = R"SQL(
CREATE TYPE {S}."e a'b" AS ENUM ('x', 'y''z', 'a;b', '社員');
CREATE TYPE {S}."Upper" AS (a int, "b;c" text, d numeric(8,3)[]);
CREATE TYPE {S}.rng AS RANGE (subtype = float8);
GRANT USAGE ON TYPE {S}."e a'b" TO {R};
)SQL",
     .Steps = {Objects({ot::Type})}},
    {.Name = "range_type_subtype_diff",
     .Fixture = "CREATE TYPE {S}.rng AS RANGE (subtype = float8, subtype_diff = float8mi)",
     .Steps = {Objects({ot::Type})}},
    {.Name = "base_type",
     .Fixture = R"SQL(
CREATE TYPE {S}."b a'b";
CREATE FUNCTION {S}.b_in(cstring) RETURNS {S}."b a'b" LANGUAGE internal IMMUTABLE STRICT
  AS 'int4in';
CREATE FUNCTION {S}.b_out({S}."b a'b") RETURNS cstring LANGUAGE internal IMMUTABLE STRICT
  AS 'int4out';
CREATE TYPE {S}."b a'b" (INPUT = {S}.b_in, OUTPUT = {S}.b_out, LIKE = int4,
  DEFAULT = '0', CATEGORY = 'U');
)SQL",
     .Steps = {Objects({ot::Type}), Objects({ot::Function})}},
    {.Name = "type_comment_and_attribute_collation",
     .Fixture = R"SQL(
CREATE TYPE {S}.comp AS (a text COLLATE "C");
COMMENT ON TYPE {S}.comp IS '型';
)SQL",
     .Steps = {Objects({ot::Type})}},
    {.Name = "sequences",
     .Fixture = R"SQL(
CREATE SEQUENCE {S}."Upper";
GRANT USAGE ON SEQUENCE {S}."Upper" TO {R};
CREATE SEQUENCE {S}."a;b" INCREMENT BY 3 MAXVALUE 1000 NO CYCLE;
)SQL",
     .Steps = {Objects({ot::Sequence})}},
    {.Name = "sequence_options",
     .Fixture = R"SQL(
CREATE SEQUENCE {S}."s a'b" AS smallint INCREMENT BY -2 MINVALUE -100 MAXVALUE 50
  START WITH 10 CACHE 5 CYCLE;
SELECT nextval(oid) FROM pg_class WHERE relname = 's a''b';
COMMENT ON SEQUENCE {S}."s a'b" IS '順序';
)SQL",
     .Steps = {Objects({ot::Sequence})}},

    // ---- Tables (their other cases: roundtrip_tables_test.cpp) ----
    {.Name = "table_comment_with_a_bare_semicolon_line",
     .Fixture = R"SQL(
CREATE TABLE {S}.t (a int);
COMMENT ON TABLE {S}.t IS 'first line
;
last line';
)SQL",
     .Steps = {Objects({ot::Table})}},
    // ---- What stands on a table ----
    {.Name = "indexes",
     .Context = kTables,
     .Fixture = R"SQL(
CREATE INDEX "i a'b" ON {S}."a'b" ("a""b" DESC NULLS FIRST, "Upper");
CREATE UNIQUE INDEX partial ON {S}.plain (a) WHERE b > 0;
CREATE INDEX expr ON {S}.plain (lower(c), (a + b));
CREATE INDEX gin ON {S}.plain USING gin (t);
CREATE INDEX ops ON {S}.plain (c text_pattern_ops) INCLUDE (b) WITH (fillfactor = 60);
)SQL",
     .Steps = {Objects({ot::Index})}},
    {.Name = "index_comment",
     .Context = kTables,
     .Fixture = R"SQL(
CREATE INDEX i ON {S}.plain (a);
COMMENT ON INDEX {S}.i IS '索引';
)SQL",
     .Steps = {Objects({ot::Index}, {"i"})}},
    {.Name = "index_nulls_not_distinct",
     .Context = kTables,
     .Fixture = "CREATE UNIQUE INDEX nnd ON {S}.plain (a) NULLS NOT DISTINCT",
     .Steps = {Objects({ot::Index}, {"nnd"})},
     .MinMajor = 15},
    {.Name = "partitioned_index",
     .Context = R"SQL(
CREATE TABLE {S}.part (id int, at date) PARTITION BY RANGE (at);
CREATE TABLE {S}.part_2024 PARTITION OF {S}.part FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');
)SQL",
     .Fixture = "CREATE INDEX \"pi a'b\" ON {S}.part (id)",
     .Steps = {Objects({ot::Index})}},
    {.Name = "constraints",
     .Context = kTables,
     .Fixture = R"SQL(
ALTER TABLE {S}."a'b" ADD CONSTRAINT "c a'b" CHECK ("Upper" > 0);
ALTER TABLE {S}."a'b" ADD CONSTRAINT "u;q" UNIQUE ("Upper", "select");
ALTER TABLE {S}.plain ADD CONSTRAINT fk FOREIGN KEY (a) REFERENCES {S}.plain (id) ON DELETE SET NULL;
)SQL",
     .Steps = {Objects({ot::Constraint}, {"c a'b", "u;q", "fk"})}},
    {.Name = "constraint_on_a_column_named_with_a_quote",
     .Context = kTables,
     .Fixture = "ALTER TABLE {S}.\"a'b\" ADD CONSTRAINT uq UNIQUE (\"a\"\"b\")",
     .Steps = {Objects({ot::Constraint}, {"uq"})}},
    {.Name = "constraint_comment",
     .Context = kTables,
     .Fixture = R"SQL(
ALTER TABLE {S}.plain ADD CONSTRAINT c CHECK (a > 0);
COMMENT ON CONSTRAINT c ON {S}.plain IS '制約';
)SQL",
     .Steps = {Objects({ot::Constraint}, {"c"})}},
    {.Name = "triggers",
     .Context = kTables,
     .Fixture = R"SQL(
CREATE TRIGGER "t a'b" BEFORE INSERT OR UPDATE OF a, b ON {S}.plain
  FOR EACH ROW WHEN (NEW.a IS DISTINCT FROM 0) EXECUTE FUNCTION {S}."trg a'b"();
CREATE CONSTRAINT TRIGGER ct AFTER DELETE ON {S}.plain DEFERRABLE INITIALLY DEFERRED
  FOR EACH ROW EXECUTE FUNCTION {S}."trg a'b"();
)SQL",
     .Steps = {Objects({ot::Trigger})}},
    {.Name = "trigger_comment",
     .Context = kTables,
     .Fixture = R"SQL(
CREATE TRIGGER t BEFORE INSERT ON {S}.plain FOR EACH ROW EXECUTE FUNCTION {S}."trg a'b"();
COMMENT ON TRIGGER t ON {S}.plain IS 'トリガー';
)SQL",
     .Steps = {Objects({ot::Trigger})}},
    {.Name = "trigger_transition_tables_and_states",
     .Context = kTables,
     .Fixture = R"SQL(
CREATE TRIGGER st AFTER UPDATE ON {S}.plain REFERENCING OLD TABLE AS o NEW TABLE AS n
  FOR EACH STATEMENT EXECUTE FUNCTION {S}."trg a'b"();
CREATE TRIGGER off AFTER INSERT ON {S}.plain FOR EACH ROW EXECUTE FUNCTION {S}."trg a'b"();
ALTER TABLE {S}.plain DISABLE TRIGGER off;
CREATE TRIGGER always AFTER INSERT ON {S}.plain FOR EACH ROW EXECUTE FUNCTION {S}."trg a'b"();
ALTER TABLE {S}.plain ENABLE ALWAYS TRIGGER always;
)SQL",
     .Steps = {Objects({ot::Trigger})}},
    {.Name = "rules",
     .Context = kTables,
     .Fixture = R"SQL(
CREATE RULE "r a'b" AS ON UPDATE TO {S}.plain WHERE NEW.a < 0 DO INSTEAD NOTHING;
CREATE RULE "Upper" AS ON DELETE TO {S}."a'b" DO INSTEAD
  UPDATE {S}.plain SET c = 'a;b' WHERE id = OLD.id;
)SQL",
     .Steps = {Objects({ot::Rule})}},
    {.Name = "rule_notify_and_comment",
     .Context = kTables,
     .Fixture = R"SQL(
CREATE RULE n AS ON INSERT TO {S}.plain DO ALSO NOTIFY "a;b";
COMMENT ON RULE n ON {S}.plain IS 'ルール';
)SQL",
     .Steps = {Objects({ot::Rule})}},

    // ---- Schemas, roles, users and tablespaces, from their list windows ----
    {.Name = "schemas",
     .Fixture = R"SQL(
CREATE SCHEMA {S} AUTHORIZATION {R};
GRANT USAGE ON SCHEMA {S} TO PUBLIC;
)SQL",
     .Steps = {FromList(TSource::Schemas, {"{S}"})},
     .SchemaPrelude = false},
    {.Name = "schema_comment",
     .Fixture = R"SQL(
CREATE SCHEMA {S};
COMMENT ON SCHEMA {S} IS 'スキーマ''s';
)SQL",
     .Steps = {FromList(TSource::Schemas, {"{S}"})},
     .SchemaPrelude = false},
    {.Name = "roles_and_users",
     .Fixture = R"SQL(
CREATE ROLE {G2} NOLOGIN CREATEDB;
CREATE ROLE {U1} LOGIN CREATEROLE REPLICATION NOINHERIT CONNECTION LIMIT 5
  VALID UNTIL 'infinity' IN ROLE {G2};
CREATE ROLE {U2} LOGIN VALID UNTIL 'infinity';
GRANT {G2} TO {U2} WITH ADMIN OPTION;
)SQL",
     .Steps = {FromList(TSource::Roles, {"{G2}"}), FromList(TSource::Users, {"{U1}", "{U2}"})}},
    {.Name = "user_with_a_password",
     .Fixture = R"SQL(
CREATE ROLE {U1} LOGIN PASSWORD 'pw''s;secret' VALID UNTIL 'infinity';
)SQL",
     .Steps = {FromList(TSource::Users, {"{U1}"})}},
    {.Name = "role_named_as_a_quoted_identifier",
     .Fixture = R"SQL(
CREATE ROLE {G1} NOLOGIN;
CREATE ROLE {U1} LOGIN VALID UNTIL 'infinity' IN ROLE {G1};
)SQL",
     .Steps = {FromList(TSource::Roles, {"{G1}"}), FromList(TSource::Users, {"{U1}"})}},
    {.Name = "role_and_user_attributes_and_settings",
     .Fixture = R"SQL(
CREATE ROLE {G1} NOLOGIN CONNECTION LIMIT 3;
CREATE ROLE {U1} LOGIN BYPASSRLS;
CREATE ROLE {U2} LOGIN VALID UNTIL '2031-02-03 04:05:06+09';
COMMENT ON ROLE {U2} IS 'ユーザー''s';
ALTER ROLE {U2} SET work_mem = '16MB';
)SQL",
     .Steps = {FromList(TSource::Roles, {"{G1}"}), FromList(TSource::Users, {"{U1}", "{U2}"})}},
    {.Name = "tablespaces",
     .Fixture = R"SQL(
CREATE TABLESPACE {TS} OWNER {R} LOCATION {DIR};
REVOKE CREATE ON TABLESPACE {TS} FROM {R};
GRANT CREATE ON TABLESPACE {TS} TO PUBLIC;
)SQL",
     .Steps = {FromList(TSource::Tablespaces, {"{TS}"})}},
    {.Name = "tablespace_options_and_comment",
     .Fixture = R"SQL(
CREATE TABLESPACE {TS} LOCATION {DIR} WITH (random_page_cost = 1.5, seq_page_cost = 2);
COMMENT ON TABLESPACE {TS} IS '表領域';
)SQL",
     .Steps = {FromList(TSource::Tablespaces, {"{TS}"})}},

    // ---- Privileges narrower than a kind's default ----
    {.Name = "privileges_revoked_from_the_owner_and_public",
     .Fixture = R"SQL(
CREATE TABLE {S}."a'b" (a int, b int);
REVOKE UPDATE, DELETE ON {S}."a'b" FROM CURRENT_USER;
GRANT SELECT ON {S}."a'b" TO {R} WITH GRANT OPTION;
GRANT INSERT, TRUNCATE ON {S}."a'b" TO PUBLIC;
CREATE TABLE {S}.none (a int);
REVOKE ALL ON {S}.none FROM CURRENT_USER;
CREATE VIEW {S}."V" AS SELECT 1 AS x;
REVOKE ALL ON {S}."V" FROM CURRENT_USER;
GRANT SELECT, TRIGGER ON {S}."V" TO CURRENT_USER WITH GRANT OPTION;
CREATE FUNCTION {S}."sd;x"(a int) RETURNS int LANGUAGE sql SECURITY DEFINER AS 'SELECT a';
REVOKE EXECUTE ON FUNCTION {S}."sd;x"(int) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION {S}."sd;x"(int) TO {R};
CREATE PROCEDURE {S}.社員() LANGUAGE sql AS 'SELECT 1';
REVOKE ALL ON PROCEDURE {S}.社員() FROM PUBLIC, CURRENT_USER;
CREATE TYPE {S}.e AS ENUM ('a');
REVOKE USAGE ON TYPE {S}.e FROM PUBLIC;
CREATE SEQUENCE {S}.q;
REVOKE ALL ON SEQUENCE {S}.q FROM CURRENT_USER;
GRANT USAGE ON SEQUENCE {S}.q TO {R} WITH GRANT OPTION;
)SQL",
     .Steps = {Objects(
         {ot::Table, ot::View, ot::Function, ot::Procedure, ot::Type, ot::Sequence})}},
    {.Name = "privileges_of_columns",
     .Fixture = R"SQL(
CREATE TABLE {S}.t (a int, "b""c" int, 社員 text, "Upper;x" int);
GRANT SELECT (a, "b""c"), UPDATE (社員) ON {S}.t TO {R};
GRANT INSERT (a), REFERENCES ("Upper;x") ON {S}.t TO PUBLIC;
GRANT UPDATE ("b""c") ON {S}.t TO {R} WITH GRANT OPTION;
)SQL",
     .Steps = {Objects({ot::Table})}},
};

// RoundTrip brings the machinery and WithParamInterface the case, so a new kind or edge needs only
// another entry in kCases and no new test body. GoogleTest builds a fresh Kinds object for each
// entry, so non-static members set during one case do not reach the next. Anything kept in static
// members or on the database server does outlast a case, and a new entry must not count on the
// entries before it having run, because a filter can select it alone.
class Kinds : public RoundTrip, public ::testing::WithParamInterface<TCase> {};

// TEST_P only registers a pattern. It runs once for each value the instantiation below supplies,
// and GoogleTest by default reports a pattern without an instantiation as a failure, so the two
// must stay together and name the same fixture class. An entry's differences must therefore be
// expressed in its data: a branch on the case's name here would hide from the table what that
// entry really checks.
TEST_P(Kinds, ComeBackAsPgDumpKeepsThem) {
  // GetParam returns a const reference to the entry held by GoogleTest for this instance, so a
  // case cannot be altered here for a later one. It is valid only inside a parameterized test,
  // which is why the case is handed on as an argument.
  RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Scripts, Kinds, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in this
                           // suffix and stops at registration if it is empty or repeated. Names in
                           // kCases must therefore be unique and free of spaces, dashes and dots,
                           // even though the fixtures are full of quotes and semicolons. Without
                           // this function the suffix would be the entry's index, and inserting a
                           // case in the middle would rename all those after it.
                           return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace tvxtest::roundtrip
