// Many objects scripted into one file at once, as a user does it: rows of a schema's node in the
// connection window's list selected together, script output into one file. The file must run
// as written in an empty database, by psql and by the program's own script runner, and give
// back what pg_dump shows of the original, whatever order the list shows the objects in.
#include "roundtrip/roundtrip_fixture.h"

#include "services/qosub_objtype.h"
#include "support/appschema.h"

namespace tvxtest::roundtrip {
namespace {

// Each case selects rows whose list order (by name) is not an order a file runs in.
const TCase kCases[] = {
    // Each table's script holds its foreign keys: neither table can come first.
    {.Name = "tables_referencing_each_other",
     .Fixture = R"SQL(
CREATE TABLE {S}."a'b" (id int PRIMARY KEY, "b id" int, n int);
CREATE TABLE {S}.b (id int PRIMARY KEY, a_id int REFERENCES {S}."a'b" ON DELETE SET NULL,
                    CONSTRAINT "self;ref" FOREIGN KEY (id) REFERENCES {S}.b NOT VALID);
ALTER TABLE {S}."a'b" ADD CONSTRAINT "to b" FOREIGN KEY ("b id") REFERENCES {S}.b
  DEFERRABLE INITIALLY DEFERRED;
COMMENT ON CONSTRAINT "to b" ON {S}."a'b" IS '相互参照';
)SQL",
     .Steps = {Objects({ot::Table})}},
    // Views over views, a sequence and types that tables use, all sorting before what they
    // stand on.
    {.Name = "objects_listed_before_what_they_stand_on",
     .Fixture = R"SQL(
CREATE TYPE {S}.z_state AS ENUM ('new', 'done');
CREATE TYPE {S}.z_span AS RANGE (subtype = int4);
CREATE SEQUENCE {S}.z_seq;
SET search_path = {S};
CREATE TABLE {S}.y_items (id int DEFAULT nextval('z_seq') PRIMARY KEY, state {S}.z_state,
                          span {S}.z_span);
RESET search_path;
CREATE VIEW {S}.m_open AS SELECT id, span FROM {S}.y_items WHERE state = 'new';
CREATE VIEW {S}.a_summary AS SELECT count(*) AS n FROM {S}.m_open;
CREATE MATERIALIZED VIEW {S}.b_spans AS SELECT span FROM {S}.m_open WITH NO DATA;
CREATE INDEX a_spans ON {S}.b_spans USING gist (span);
)SQL",
     .Steps = {WholeSchema("{S}")}},
    // The server checks an SQL body as the routine is created: one calling a routine written
    // after it fails unless the file tells it not to.
    {.Name = "sql_function_calling_one_written_after_it",
     .Fixture = R"SQL(
CREATE FUNCTION {S}.z_net(q int, p numeric) RETURNS numeric LANGUAGE sql IMMUTABLE
  AS 'SELECT q * p';
CREATE FUNCTION {S}.a_total(q int) RETURNS numeric LANGUAGE sql
  AS $$SELECT {S}.z_net(q, 2.5)$$;
CREATE PROCEDURE {S}.b_run() LANGUAGE sql AS $$SELECT {S}.a_total(1)$$;
)SQL",
     .Steps = {Objects({ot::Function, ot::Procedure})}},
    // A table's default, check and policy call functions; a function returns the table's rows.
    {.Name = "tables_and_the_functions_they_call",
     .Fixture = R"SQL(
CREATE FUNCTION {S}.z_code() RETURNS text LANGUAGE sql AS $$SELECT 'c' || random()::text$$;
CREATE FUNCTION {S}.z_valid(t text) RETURNS boolean LANGUAGE sql IMMUTABLE
  AS $$SELECT t <> ''$$;
CREATE FUNCTION {S}.z_mine(o name) RETURNS boolean LANGUAGE sql STABLE
  AS $$SELECT o = current_user$$;
CREATE TABLE {S}.a_docs (code text DEFAULT {S}.z_code() CHECK ({S}.z_valid(code)), owner name,
                         twice text GENERATED ALWAYS AS (code || code) STORED);
ALTER TABLE {S}.a_docs ENABLE ROW LEVEL SECURITY;
CREATE POLICY mine ON {S}.a_docs USING ({S}.z_mine(owner));
CREATE FUNCTION {S}.b_all() RETURNS SETOF {S}.a_docs LANGUAGE sql
  AS $$SELECT * FROM {S}.a_docs$$;
CREATE INDEX a_code ON {S}.a_docs ({S}.z_valid(code));
)SQL",
     .Steps = {WholeSchema("{S}")}},
    // A domain after the function its check calls and the domain it stands on, before the table
    // and the function that use it.
    {.Name = "domains_between_what_they_call_and_what_uses_them",
     .Fixture = R"SQL(
CREATE FUNCTION {S}.z_valid(t text) RETURNS boolean LANGUAGE sql IMMUTABLE
  AS $$SELECT t <> ''$$;
CREATE DOMAIN {S}.m_code AS text CHECK ({S}.z_valid(VALUE));
CREATE DOMAIN {S}.a_short AS {S}.m_code CHECK (length(VALUE) < 5) DEFAULT 'x';
CREATE TABLE {S}.b_items (code {S}.a_short, other {S}.m_code NOT NULL);
CREATE FUNCTION {S}.a_first(c {S}.a_short) RETURNS {S}.m_code LANGUAGE sql AS $$SELECT c::{S}.m_code$$;
)SQL",
     .Steps = {WholeSchema("{S}")}},
    // The tables' scripts hold their keys, checks and exclusions, and the server makes the
    // partitions' indexes, keys, foreign keys and triggers for the partitioned table's: the
    // rows of all of them come once.
    {.Name = "what_the_tables_of_the_file_make",
     .Fixture = R"SQL(
CREATE FUNCTION {S}.trg() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$;
CREATE TABLE {S}.c_ref (id int PRIMARY KEY, code text UNIQUE, during tsrange,
                        CHECK (id > 0), EXCLUDE USING gist (during WITH &&));
CREATE TABLE {S}.b_part (id int, at date, ref int REFERENCES {S}.c_ref, PRIMARY KEY (id, at))
  PARTITION BY RANGE (at);
CREATE TABLE {S}.b_part_1 PARTITION OF {S}.b_part FOR VALUES FROM ('2024-01-01') TO ('2024-02-01');
CREATE TABLE {S}.b_part_2 PARTITION OF {S}.b_part FOR VALUES FROM ('2024-02-01') TO ('2024-03-01');
CREATE INDEX a_part_ref ON {S}.b_part (ref);
CREATE TRIGGER a_part_trg AFTER UPDATE ON {S}.b_part FOR EACH ROW EXECUTE FUNCTION {S}.trg();
CREATE TABLE {S}.a_lines (id int, at date, FOREIGN KEY (id, at) REFERENCES {S}.b_part);
)SQL",
     .Steps = {WholeSchema("{S}")}},
    // The privileges of a sequence that a table's identity or serial column makes come after
    // the table that makes it.
    {.Name = "granted_sequences_of_identity_and_serial_columns",
     .Fixture = R"SQL(
CREATE TABLE {S}.b_items (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
                          n bigserial, v text);
GRANT SELECT, USAGE ON SEQUENCE {S}.b_items_id_seq TO {R};
GRANT UPDATE ON SEQUENCE {S}.b_items_n_seq TO {R} WITH GRANT OPTION;
)SQL",
     .Steps = {WholeSchema("{S}")}},
    // The same with the tables' indexes in their scripts: an index row of the file's table and a
    // partition's index come once as well.
    {.Name = "what_the_tables_of_the_file_make_with_their_indexes",
     .Fixture = R"SQL(
CREATE TABLE {S}.b_part (id int, at date, ref int, PRIMARY KEY (id, at)) PARTITION BY RANGE (at);
CREATE TABLE {S}.b_part_1 PARTITION OF {S}.b_part FOR VALUES FROM ('2024-01-01') TO ('2024-02-01');
CREATE INDEX a_part_ref ON {S}.b_part (ref);
CREATE TABLE {S}.c_plain (id int PRIMARY KEY, v text);
CREATE UNIQUE INDEX a_plain_v ON {S}.c_plain (lower(v));
)SQL",
     .Steps = {{.Kinds = {}, .Names = {}, .Schema = "{S}", .TableIndexes = true}}},
};

class OneFile : public RoundTrip, public ::testing::WithParamInterface<TCase> {};

TEST_P(OneFile, RunsAsWrittenAndComesBackAsPgDumpKeepsIt) {
  RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Selections, OneFile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                           return std::string(info.param.Name);
                         });

// The suite's application schema, every row of its schema's node at once. The prelude (the
// schema, the extension and the roles, which the object list does not offer) is built in the
// replays as well; the domains, with their checks and the tables that use them, come from the
// script.
class ApplicationSchema : public RoundTrip {
 protected:
  void SetUp() override {
    RoundTrip::SetUp();
    prelude_ = AppSchemaPrelude();
    objects_ = AppSchemaObjects();
    case_.Context = prelude_.c_str();
    case_.Fixture = objects_.c_str();
  }

  std::string prelude_;
  std::string objects_;
  TCase case_{.Name = "application_schema",
              .Steps = {roundtrip::WholeSchema(kAppSchema)},
              .SchemaPrelude = false};
};

TEST_F(ApplicationSchema, ScriptedAtOnceReplaysWithoutAnErrorAndComesBackAsPgDumpKeepsIt) {
  RunCase(case_);
}

}  // namespace
}  // namespace tvxtest::roundtrip
