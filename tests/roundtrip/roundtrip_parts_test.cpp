// What stands on a table and the views, beyond the cases of every kind: partitioned indexes,
// keys with included columns, deferrable and unvalidated constraints, exclusion constraints with
// a predicate, triggers with transition tables and states, rules with several actions and
// states, the marks a table puts on indexes and keys, keys of partitioned tables, view
// options and materialized views with storage, and hostile names everywhere.
#include "roundtrip/roundtrip_fixture.h"

#include "services/qosub_objtype.h"

namespace tvxtest::roundtrip {
namespace {

// Context shared by six cases, so a column changed here reaches index, constraint and trigger
// fixtures alike. The columns of "a'b" include names that go wrong without quoting: an inner
// double quote, a capital that would fold to lower case, outer spaces, a reserved word, a
// backslash. In SQL """qt""" means a name whose own first and last characters are double quotes,
// easily taken for one that is quoted already. The trigger function stands here because CREATE
// TRIGGER needs it to exist.
constexpr const char* kTables = R"SQL(
CREATE TABLE {S}."a'b" (id int NOT NULL, "a""b" text, "Upper" int, " outer " text,
                        "select" int, {N63} int, "back\slash" text, """qt""" int);
CREATE TABLE {S}.plain (id int PRIMARY KEY, a int, b int, c text, r int4range,
                        t tsvector, ts timestamptz);
CREATE FUNCTION {S}."trg a'b"() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
)SQL";

// Context of the rules case. The view leaves out b and c, so its INSTEAD rule can fill only id and
// a of plain. The log receives what rule two writes: an update of a from 1 to 2 adds (2, 'a;b')
// and then (1, 'x'), and one that keeps a adds nothing. That rule also has a semicolon inside a
// literal and another between its actions, neither of which ends the CREATE RULE statement.
constexpr const char* kTablesAndLog = R"SQL(
CREATE TABLE {S}.plain (id int PRIMARY KEY, a int, b int, c text);
CREATE TABLE {S}.log (a int, note text);
CREATE VIEW {S}.v AS SELECT id, a FROM {S}.plain;
)SQL";

// Objects takes raw names, so SQL's """qt""" is listed with one pair of quotes. Naming pt_v_idx
// leaves out the matching index PostgreSQL builds on partition pt1. The keys of pt contain k
// because a unique key on a partitioned table must include the partition key. In "m expr", ALTER
// COLUMN 2 is (a + 1), counted after lower(b); only expression columns take a statistics target,
// so 3, the plain a, would be refused. Constraint ab precedes the foreign keys because "fk;full"
// and "fk cols" reference (id, a), which needs a unique key.
const TCase kCases[] = {
    // ---- Indexes ----
    {.Name = "indexes_of_hostile_columns",
     .Context = kTables,
     .Fixture = R"SQL(
CREATE INDEX "i;q" ON {S}."a'b" ("a""b");
CREATE UNIQUE INDEX "Upper" ON {S}."a'b" ("""qt""", {N63});
CREATE INDEX 社員 ON {S}."a'b" (" outer ", "back\slash", "select");
CREATE INDEX brin_i ON {S}.plain USING brin (ts) WITH (pages_per_range = 16);
CREATE INDEX hash_i ON {S}.plain USING hash (c);
CREATE INDEX """qt""" ON {S}.plain (b);
)SQL",
     .Steps = {Objects({ot::Index}, {"i;q", "Upper", "社員", "brin_i", "hash_i", "\"qt\""})}},
    {.Name = "index_keys_with_every_clause",
     .Context = kTables,
     .Fixture = R"SQL(
CREATE UNIQUE INDEX nnd ON {S}.plain (a) INCLUDE (b) NULLS NOT DISTINCT WITH (fillfactor = 80)
  WHERE (a > 0 AND c <> 'x;y');
CREATE INDEX coll ON {S}.plain (c COLLATE "C" DESC NULLS FIRST, (a + b) NULLS LAST);
COMMENT ON INDEX {S}.coll IS '索引''s';
)SQL",
     .Steps = {Objects({ot::Index})}},
    {.Name = "partitioned_index",
     .Context = R"SQL(
CREATE TABLE {S}.pt (k int, v text) PARTITION BY RANGE (k);
CREATE TABLE {S}.pt1 PARTITION OF {S}.pt FOR VALUES FROM (0) TO (10);
)SQL",
     .Fixture = R"SQL(
CREATE INDEX pt_v_idx ON {S}.pt (v);
COMMENT ON INDEX {S}.pt_v_idx IS 'partitioned';
)SQL",
     .Steps = {Objects({ot::Index}, {"pt_v_idx"})}},

    {.Name = "index_marks_and_column_statistics",
     .Context = "CREATE TABLE {S}.m (id int NOT NULL, a int, b text);",
     .Fixture = R"SQL(
CREATE UNIQUE INDEX "m id" ON {S}.m (id);
ALTER TABLE {S}.m REPLICA IDENTITY USING INDEX "m id";
CREATE INDEX "m expr" ON {S}.m (lower(b), (a + 1), a);
ALTER INDEX {S}."m expr" ALTER COLUMN 2 SET STATISTICS 300;
ALTER TABLE {S}.m CLUSTER ON "m expr";
)SQL",
     .Steps = {Objects({ot::Index}, {"m id", "m expr"})}},

    // ---- Constraints ----
    {.Name = "keys_of_a_partitioned_table_and_the_marks_of_key_indexes",
     .Context = R"SQL(
CREATE TABLE {S}.pt (k int NOT NULL, v text) PARTITION BY RANGE (k);
CREATE TABLE {S}.pt1 PARTITION OF {S}.pt FOR VALUES FROM (0) TO (10);
CREATE TABLE {S}.c (id int NOT NULL, a int);
)SQL",
     .Fixture = R"SQL(
ALTER TABLE {S}.pt ADD CONSTRAINT "pt pk" PRIMARY KEY (k);
ALTER TABLE {S}.pt ADD CONSTRAINT pt_u UNIQUE (k, v);
ALTER TABLE {S}.c ADD CONSTRAINT c_pk PRIMARY KEY (id);
ALTER TABLE {S}.c ADD CONSTRAINT c_u UNIQUE (id, a);
ALTER TABLE {S}.c CLUSTER ON c_u;
ALTER TABLE {S}.c REPLICA IDENTITY USING INDEX c_pk;
)SQL",
     .Steps = {Objects({ot::Constraint}, {"pt pk", "pt_u", "c_pk", "c_u"})}},
    {.Name = "key_constraints_with_every_clause",
     .Context = kTables,
     .Fixture = R"SQL(
ALTER TABLE {S}.plain ADD CONSTRAINT "u a'b" UNIQUE NULLS NOT DISTINCT (a) INCLUDE (b)
  WITH (fillfactor = 70) DEFERRABLE INITIALLY DEFERRED;
ALTER TABLE {S}."a'b" ADD CONSTRAINT q UNIQUE ("a""b", """qt""");
COMMENT ON CONSTRAINT q ON {S}."a'b" IS '制約';
ALTER TABLE {S}.plain ADD CONSTRAINT """qt""" UNIQUE (c);
)SQL",
     .Steps = {Objects({ot::Constraint}, {"u a'b", "q", "\"qt\""})}},
    {.Name = "foreign_keys_and_checks",
     .Context = kTables,
     .Fixture = R"SQL(
ALTER TABLE {S}.plain ADD CONSTRAINT ab UNIQUE (id, a);
ALTER TABLE {S}.plain ADD CONSTRAINT "fk;full" FOREIGN KEY (b, a) REFERENCES {S}.plain (id, a)
  MATCH FULL ON UPDATE CASCADE ON DELETE SET DEFAULT DEFERRABLE;
ALTER TABLE {S}.plain ADD CONSTRAINT fk_nv FOREIGN KEY (a) REFERENCES {S}.plain (id)
  ON DELETE CASCADE NOT VALID;
ALTER TABLE {S}.plain ADD CONSTRAINT "fk cols" FOREIGN KEY (a, b) REFERENCES {S}.plain (id, a)
  ON DELETE SET NULL (b);
ALTER TABLE {S}."a'b" ADD CONSTRAINT "Upper" CHECK ("Upper" > 0 AND " outer " <> 'a;b')
  NOT VALID;
ALTER TABLE {S}."a'b" ADD CONSTRAINT noinh CHECK ({N63} IS NOT NULL) NO INHERIT;
)SQL",
     .Steps = {Objects({ot::Constraint}, {"ab", "fk;full", "fk_nv", "fk cols", "Upper", "noinh"})}},
    {.Name = "exclusion_constraints",
     .Context = "CREATE EXTENSION IF NOT EXISTS btree_gist;\n"
                "CREATE TABLE {S}.ex (id int, r int4range, c text, \"a\"\"b\" int);\n"
                "CREATE TABLE {S}.other (id int);",
     .Fixture = R"SQL(
ALTER TABLE {S}.ex ADD CONSTRAINT ex_where EXCLUDE USING gist (r WITH &&) WHERE (id > 0);
ALTER TABLE {S}.ex ADD CONSTRAINT "ex a'b" EXCLUDE USING gist ("a""b" WITH =, r WITH &&)
  INCLUDE (c) DEFERRABLE;
ALTER TABLE {S}.ex ADD CONSTRAINT ex_bt EXCLUDE (id DESC NULLS LAST WITH =);
-- The same name on another table: each definition is its own table's.
ALTER TABLE {S}.other ADD CONSTRAINT ex_where CHECK (id > 0);
)SQL",
     .Steps = {Objects({ot::Constraint}, {"ex_where", "ex a'b", "ex_bt"})}},

    // ---- Triggers ----
    {.Name = "triggers_with_arguments_and_hostile_names",
     .Context = kTables,
     .Fixture = R"SQL(
CREATE TRIGGER "Upper" BEFORE UPDATE OF "a""b", """qt""" ON {S}."a'b"
  FOR EACH ROW EXECUTE FUNCTION {S}."trg a'b"('x''y', 'a;b', '社員');
CREATE TRIGGER 社員 AFTER INSERT OR DELETE OR TRUNCATE ON {S}."a'b"
  FOR EACH STATEMENT EXECUTE FUNCTION {S}."trg a'b"();
CREATE TRIGGER rep AFTER INSERT ON {S}.plain FOR EACH ROW EXECUTE FUNCTION {S}."trg a'b"();
ALTER TABLE {S}.plain ENABLE REPLICA TRIGGER rep;
COMMENT ON TRIGGER rep ON {S}.plain IS 'レプリカ';
CREATE TRIGGER """qt""" BEFORE DELETE ON {S}.plain FOR EACH ROW EXECUTE FUNCTION {S}."trg a'b"();
)SQL",
     .Steps = {Objects({ot::Trigger})}},
    {.Name = "constraint_trigger_from_another_table",
     .Context = kTables,
     .Fixture = R"SQL(
CREATE CONSTRAINT TRIGGER ct AFTER INSERT OR UPDATE ON {S}.plain FROM {S}."a'b"
  DEFERRABLE FOR EACH ROW WHEN (NEW.a > 0) EXECUTE FUNCTION {S}."trg a'b"();
)SQL",
     .Steps = {Objects({ot::Trigger})}},

    // ---- Rules ----
    {.Name = "rules_on_views_and_tables",
     .Context = kTablesAndLog,
     .Fixture = R"SQL(
CREATE RULE "ins a'b" AS ON INSERT TO {S}.v DO INSTEAD
  INSERT INTO {S}.plain (id, a) VALUES (NEW.id, NEW.a);
CREATE RULE two AS ON UPDATE TO {S}.plain WHERE OLD.a IS DISTINCT FROM NEW.a DO ALSO
  (INSERT INTO {S}.log VALUES (NEW.a, 'a;b'); INSERT INTO {S}.log VALUES (OLD.a, 'x'));
COMMENT ON RULE two ON {S}.plain IS 'ルール';
CREATE RULE """qt""" AS ON DELETE TO {S}.log DO INSTEAD NOTHING;
ALTER TABLE {S}.plain DISABLE RULE two;
ALTER TABLE {S}.log ENABLE ALWAYS RULE """qt""";
)SQL",
     .Steps = {Objects({ot::Rule}, {"ins a'b", "two", "\"qt\""})}},

    // ---- Views and materialized views ----
    {.Name = "view_options_together",
     .Context = "CREATE TABLE {S}.t (id int, \"a\"\"b\" text)",
     .Fixture = R"SQL(
CREATE VIEW {S}."v;q" WITH (security_barrier = true, security_invoker = true,
  check_option = local) AS SELECT id, "a""b" FROM {S}.t WHERE id > 0;
COMMENT ON COLUMN {S}."v;q"."a""b" IS '列''s';
)SQL",
     .Steps = {Objects({ot::View})}},
    {.Name = "view_named_as_a_quoted_identifier",
     .Context = "CREATE TABLE {S}.t (id int)",
     .Fixture = R"SQL(
CREATE VIEW {S}."""qt""" AS SELECT id AS """qt""" FROM {S}.t;
COMMENT ON VIEW {S}."""qt""" IS 'quoted';
)SQL",
     .Steps = {Objects({ot::View})}},
    {.Name = "materialized_view_storage_parameters_and_no_data",
     .Context = "CREATE TABLE {S}.t (id int)",
     .Fixture = R"SQL(
CREATE MATERIALIZED VIEW {S}."mv a'b" WITH (fillfactor = 70, autovacuum_enabled = false,
  toast.autovacuum_enabled = false) AS SELECT id, 'x;y' AS lit FROM {S}.t WITH NO DATA;
COMMENT ON COLUMN {S}."mv a'b".lit IS 'リテラル';
)SQL",
     .Steps = {Objects({ot::MView})}},
};

// A class of its own, though it adds only the parameter to RoundTrip: GoogleTest registers suites
// by class name across the program, so this name must differ from those of other fixtures linked
// with it. The table kCases can share its name with another file's because it sits in an anonymous
// namespace.
class Parts : public RoundTrip, public ::testing::WithParamInterface<TCase> {};

// One test per entry of kCases, each reported by itself, so a failure in one kind of object does
// not keep the others from running.
TEST_P(Parts, ComeBackAsPgDumpKeepsThem) {
  // GetParam refers to GoogleTest's copy of the entry, which outlives the test. Nothing follows
  // the call, so a fatal failure or a skip inside RunCase needs no check here.
  RunCase(GetParam());
}

// The case name ends the test's full name, so one entry can be run alone with a filter such as
// Scripts/Parts.ComeBackAsPgDumpKeepsThem/partitioned_index.
INSTANTIATE_TEST_SUITE_P(Scripts, Parts, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                           // Name must be unique within the table and made of letters, digits and
                           // underscores, or GoogleTest refuses to register the suite; the quotes
                           // and semicolons under test stay in the SQL.
                           return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace tvxtest::roundtrip
