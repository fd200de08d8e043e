// What a database holds is written into a script as the data it is: names, comments, defaults,
// check expressions, enum labels, routine bodies and role settings that hold a line break before
// a psql shell command and a second statement ({X}, {XL}, {XT}) come back the same after a replay
// by psql and by the program's runner, and nothing they hold runs (the harness watches the file
// the shell command would create; a second statement would show as a table of the replay).
#include "roundtrip/roundtrip_fixture.h"

#include "services/qosub_objtype.h"

namespace tvxtest::roundtrip {
namespace {

constexpr const char* kTable = R"SQL(
CREATE TABLE {S}.t (id int PRIMARY KEY, a text);
CREATE FUNCTION {S}.tf() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
)SQL";

const TCase kCases[] = {
    {.Name = "table_column_default_check_and_comments",
     .Fixture = R"SQL(
CREATE TABLE {S}.{X} (id int PRIMARY KEY, {X} text DEFAULT {XT} CONSTRAINT {X} CHECK ({X} <> {XL}),
                      b text DEFAULT {XL} COLLATE "C");
COMMENT ON TABLE {S}.{X} IS {XT};
COMMENT ON COLUMN {S}.{X}.{X} IS {XT};
COMMENT ON CONSTRAINT {X} ON {S}.{X} IS {XT};
ALTER TABLE {S}.{X} ENABLE ROW LEVEL SECURITY;
CREATE POLICY {X} ON {S}.{X} USING ({X} <> {XT});
COMMENT ON POLICY {X} ON {S}.{X} IS {XT};
)SQL",
     .Steps = {Objects({ot::Table})}},
    {.Name = "index_trigger_and_rule",
     .Context = kTable,
     .Fixture = R"SQL(
CREATE INDEX {X} ON {S}.t ((a || {XT})) WHERE a <> {XL};
COMMENT ON INDEX {S}.{X} IS {XT};
CREATE TRIGGER {X} BEFORE INSERT ON {S}.t FOR EACH ROW WHEN (NEW.a <> {XT})
  EXECUTE FUNCTION {S}.tf({XT});
COMMENT ON TRIGGER {X} ON {S}.t IS {XT};
CREATE RULE {X} AS ON UPDATE TO {S}.t WHERE NEW.a = {XT} DO INSTEAD NOTHING;
COMMENT ON RULE {X} ON {S}.t IS {XT};
)SQL",
     .Steps = {Objects({ot::Index}), Objects({ot::Trigger}), Objects({ot::Rule})}},
    {.Name = "views",
     .Fixture = R"SQL(
CREATE VIEW {S}.{X} AS SELECT {XT}::text AS {X}, 1 AS id;
ALTER VIEW {S}.{X} ALTER COLUMN id SET DEFAULT 0;
COMMENT ON VIEW {S}.{X} IS {XT};
COMMENT ON COLUMN {S}.{X}.{X} IS {XT};
CREATE MATERIALIZED VIEW {S}.mv AS SELECT {XT}::text AS {X};
COMMENT ON MATERIALIZED VIEW {S}.mv IS {XT};
)SQL",
     .Steps = {Objects({ot::View}), Objects({ot::MView})}},
    {.Name = "routines",
     .Fixture = R"SQL(
CREATE FUNCTION {S}.{X}({X} text DEFAULT {XT}) RETURNS text LANGUAGE plpgsql AS $q$
BEGIN
  /* $$ $_$ $function$ ' "
\! touch "$TVX_PWNED"
CREATE TABLE pwned_body();
  */
  RETURN {XT} || $1;
END
$q$;
COMMENT ON FUNCTION {S}.{X}(text) IS {XT};
CREATE FUNCTION {S}.s() RETURNS text LANGUAGE sql AS $q$SELECT {XL}$q$;
CREATE PROCEDURE {S}.{X}() LANGUAGE sql AS $q$SELECT {XT}$q$;
COMMENT ON PROCEDURE {S}.{X}() IS {XT};
CREATE AGGREGATE {S}.agg(text) (SFUNC = textcat, STYPE = text, INITCOND = {XT});
COMMENT ON AGGREGATE {S}.agg(text) IS {XT};
)SQL",
     .Steps = {Objects({ot::Function}), Objects({ot::Procedure}), Objects({ot::Aggregate})}},
    {.Name = "types_domains_and_sequences",
     .Fixture = R"SQL(
CREATE TYPE {S}.e AS ENUM ({XL}, 'plain');
COMMENT ON TYPE {S}.e IS {XT};
CREATE TYPE {S}.c AS ({X} text);
COMMENT ON COLUMN {S}.c.{X} IS {XT};
CREATE DOMAIN {S}.d AS text DEFAULT {XT} CONSTRAINT {X} CHECK (VALUE <> {XT});
COMMENT ON DOMAIN {S}.d IS {XT};
CREATE SEQUENCE {S}.{X};
COMMENT ON SEQUENCE {S}.{X} IS {XT};
)SQL",
     .Steps = {Objects({ot::Type}), Objects({ot::Domain}), Objects({ot::Sequence})}},
    {.Name = "schema",
     .Fixture = R"SQL(
CREATE SCHEMA {S};
COMMENT ON SCHEMA {S} IS {XT};
CREATE SCHEMA {X};
COMMENT ON SCHEMA {X} IS {XT};
)SQL",
     .Steps = {FromList(TSource::Schemas, {"{S}", "{X}"})},
     .SchemaPrelude = false},
    {.Name = "role_and_tablespace",
     .Fixture = R"SQL(
CREATE ROLE {U1} LOGIN VALID UNTIL 'infinity';
COMMENT ON ROLE {U1} IS {XT};
ALTER ROLE {U1} SET application_name = {XL};
CREATE TABLESPACE {TS} LOCATION {DIR};
COMMENT ON TABLESPACE {TS} IS {XT};
)SQL",
     .Steps = {FromList(TSource::Users, {"{U1}"}), FromList(TSource::Tablespaces, {"{TS}"})}},
};

class ReplayedTexts : public RoundTrip, public ::testing::WithParamInterface<TCase> {
 protected:
  // The case with the option set; the harness keeps a pointer to the case until the test ends.
  TCase stripped_;
};

TEST_P(ReplayedTexts, ComeBackAsDataAndRunNothing) {
  RunCase(GetParam());
}

// The option that leaves empty lines out of a script leaves those of the texts alone: the
// comments, defaults and bodies hold one.
TEST_P(ReplayedTexts, KeepTheirEmptyLinesWhereTheScriptHasNone) {
  stripped_ = GetParam();
  stripped_.WithoutEmptyLines = true;
  RunCase(stripped_);
}

INSTANTIATE_TEST_SUITE_P(CommandShaped, ReplayedTexts, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace tvxtest::roundtrip
