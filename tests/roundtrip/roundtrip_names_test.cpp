// A schema's name is a name: the node of schema ab_c lists (and its script output writes) the
// objects of ab_c, not those of its LIKE-twin abxc; the node of a schema whose name holds "\"
// lists its own objects, not those of the schema that name would match as a pattern. Every row
// of such a node scripted into one file and run in a database where the twins' objects exist
// already gives back the original; a twin's object in the file stops the replay. A view's
// query rule, listed among the rules, is written by the view's script alone.
#include "roundtrip/roundtrip_fixture.h"

namespace tvxtest::roundtrip {
namespace {

// The twins and their objects exist in the original and in every replay.
constexpr const char* kTwins = R"SQL(
CREATE SCHEMA ab_c;
CREATE SCHEMA abxc;
CREATE SCHEMA "b\s";
CREATE SCHEMA bs;
CREATE SCHEMA "q""t";
CREATE TABLE abxc.own (id int);
CREATE VIEW abxc.v_own AS SELECT id FROM abxc.own;
CREATE TABLE bs.own (id int);
)SQL";

const TCase kCase = {
    .Name = "schemas_named_like_patterns",
    .Context = kTwins,
    .Fixture = R"SQL(
CREATE TABLE ab_c.own (id int PRIMARY KEY, note text);
COMMENT ON TABLE ab_c.own IS 'ab_c';
CREATE VIEW ab_c.v_own AS SELECT id, note FROM ab_c.own;
CREATE FUNCTION ab_c.f_own() RETURNS int LANGUAGE sql AS 'SELECT 1';
CREATE SEQUENCE ab_c.s_own;
CREATE TABLE "b\s".own (id int REFERENCES ab_c.own);
CREATE TABLE "q""t".own (id int);
CREATE RULE r_own AS ON DELETE TO "q""t".own DO INSTEAD NOTHING;
)SQL",
    .Steps = {WholeSchema("ab_c"), WholeSchema("b\\s"), WholeSchema("q\"t")},
};

class SchemaNames : public RoundTrip {};

TEST_F(SchemaNames, ANodeScriptsItsOwnSchemaOnly) {
  RunCase(kCase);
  // The node lists the view's query rule with the rules; the view's script writes it.
  EXPECT_EQ(ScriptText().find("_RETURN"), std::string::npos) << ScriptText();
}

}  // namespace
}  // namespace tvxtest::roundtrip
