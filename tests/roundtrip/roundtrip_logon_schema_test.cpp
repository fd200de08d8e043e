// What stands on the tables and the views of the schema the connection window logged on to. The
// window's search path finds that schema, so the server writes the names of its functions, types,
// operator classes, operators and tables without their schema; a script that names its object
// with the schema must name what the object uses with theirs as well, and so runs in a session
// whose search path is pg_catalog alone. Scripted from the object list (a table's indexes and
// policies with its script) and from the editors' source pages, run again in an empty database
// and compared with pg_dump of the original.
#include "roundtrip/roundtrip_fixture.h"

#include "frames/objectform.h"
#include "services/qosub_objtype.h"
#include "workspace/fobject.h"

#include <QFile>
#include <QPointer>

namespace tvxtest::roundtrip {
namespace {

// What the objects use, all of the schema {S}, made with that schema alone on the path.
constexpr const char* kUsed = R"SQL(
SET search_path = {S};
CREATE FUNCTION twice(int) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT $1 * 2';
CREATE TYPE "Mood" AS ENUM ('a', 'b');
CREATE FUNCTION same(int, int) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT $1 = $2';
CREATE OPERATOR === (LEFTARG = int, RIGHTARG = int, FUNCTION = same, COMMUTATOR = ===);
CREATE FUNCTION "rev cmp"(int, int) RETURNS int LANGUAGE sql IMMUTABLE
  AS 'SELECT pg_catalog.btint4cmp($2, $1)';
CREATE OPERATOR CLASS "rev ops" FOR TYPE int USING btree AS
  OPERATOR 1 pg_catalog.>, OPERATOR 2 pg_catalog.>=, OPERATOR 3 ===,
  OPERATOR 4 pg_catalog.<=, OPERATOR 5 pg_catalog.<, FUNCTION 1 "rev cmp"(int, int);
CREATE FUNCTION trg() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
CREATE TABLE other (id int PRIMARY KEY);
CREATE TABLE log (a int, note text);
CREATE TABLE t (id int PRIMARY KEY, a int, m "Mood", r int4range);
)SQL";

const TCase kCases[] = {
    {.Name = "indexes",
     .Context = kUsed,
     .Fixture = R"SQL(
SET search_path = {S};
CREATE INDEX i_twice ON t (twice(a));
CREATE INDEX i_part ON t (id) WHERE m = 'a'::"Mood";
CREATE INDEX "i ops" ON t (a "rev ops");
)SQL",
     .Steps = {Objects({ot::Index}, {"i_twice", "i_part", "i ops"})},
     .LogOnToSchema = true},
    {.Name = "constraints",
     .Context = kUsed,
     .Fixture = R"SQL(
SET search_path = {S};
ALTER TABLE t ADD CONSTRAINT ck CHECK (twice(a) < 100 AND m <> 'b'::"Mood");
ALTER TABLE t ADD CONSTRAINT ex_where EXCLUDE USING gist (r WITH &&) WHERE (twice(id) > 0);
ALTER TABLE t ADD CONSTRAINT "ex ops" EXCLUDE USING btree (a "rev ops" WITH ===);
ALTER TABLE t ADD CONSTRAINT ex_expr EXCLUDE USING btree ((twice(id)) WITH =);
ALTER TABLE t ADD CONSTRAINT fk FOREIGN KEY (a) REFERENCES other (id);
)SQL",
     .Steps = {Objects({ot::Constraint}, {"ck", "ex_where", "ex ops", "ex_expr", "fk"})},
     .LogOnToSchema = true},
    {.Name = "triggers",
     .Context = kUsed,
     .Fixture = R"SQL(
SET search_path = {S};
CREATE TRIGGER tg BEFORE UPDATE ON t FOR EACH ROW
  WHEN (twice(NEW.a) > 0 AND NEW.m = 'a'::"Mood") EXECUTE FUNCTION trg();
)SQL",
     .Steps = {Objects({ot::Trigger})},
     .LogOnToSchema = true},
    {.Name = "rules",
     .Context = kUsed,
     .Fixture = R"SQL(
SET search_path = {S};
CREATE RULE r AS ON UPDATE TO t WHERE twice(NEW.a) > 0
  DO ALSO INSERT INTO log VALUES (NEW.a, 'x');
)SQL",
     .Steps = {Objects({ot::Rule}, {"r"})},
     .LogOnToSchema = true},
    {.Name = "views_and_materialized_views",
     .Context = kUsed,
     .Fixture = R"SQL(
SET search_path = {S};
CREATE VIEW v AS SELECT twice(t.id) AS d, t.m FROM t JOIN other ON other.id = t.a
  WHERE t.m = 'a';
CREATE VIEW vv AS SELECT d FROM v;
CREATE MATERIALIZED VIEW mv AS SELECT twice(id) AS d, m::"Mood" FROM t;
)SQL",
     .Steps = {Objects({ot::View}, {"v", "vv"}), Objects({ot::MView}, {"mv"})},
     .LogOnToSchema = true},
    {.Name = "table_with_its_indexes_and_policies",
     .Context = kUsed,
     .Fixture = R"SQL(
SET search_path = {S};
CREATE TABLE tix (id int, a int);
CREATE INDEX tix_twice ON tix (twice(a)) WHERE a > twice(1);
ALTER TABLE tix ENABLE ROW LEVEL SECURITY;
CREATE POLICY p ON tix USING (twice(a) > 0) WITH CHECK (a IN (SELECT id FROM other));
)SQL",
     .Steps = {TStep{.Kinds = {ot::Table}, .Names = {"tix"}, .TableIndexes = true}},
     .LogOnToSchema = true},
    // Routines, types, aggregates and a sequence's table name the types and functions they use.
    {.Name = "routines_types_sequences_and_aggregates",
     .Context = kUsed,
     .Fixture = R"SQL(
SET search_path = {S};
CREATE TYPE pair AS (m "Mood", n int);
CREATE FUNCTION twice_diff(a int, b int) RETURNS float8 LANGUAGE sql IMMUTABLE
  AS 'SELECT (twice($1) - twice($2))::float8';
CREATE TYPE span AS RANGE (subtype = int4, subtype_diff = twice_diff);
CREATE FUNCTION moods(m "Mood" DEFAULT 'a', n int DEFAULT twice(2)) RETURNS SETOF pair
  LANGUAGE sql STABLE AS 'SELECT m, n';
CREATE PROCEDURE keep(p pair, INOUT r "Mood" DEFAULT NULL) LANGUAGE plpgsql
  AS $$BEGIN r := p.m; END$$;
CREATE FUNCTION addup(s pair, v int) RETURNS pair LANGUAGE sql IMMUTABLE
  AS 'SELECT ROW(s.m, s.n + v)::pair';
CREATE FUNCTION last_n(s pair) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT s.n';
CREATE AGGREGATE total(int) (SFUNC = addup, STYPE = pair, FINALFUNC = last_n,
  INITCOND = '(a,0)');
CREATE SEQUENCE owned AS smallint;
CREATE TABLE tseq (id smallint DEFAULT nextval('owned') PRIMARY KEY, p pair, s span);
ALTER SEQUENCE owned OWNED BY tseq.id;
)SQL",
     .Steps = {Objects({ot::Type}, {"pair"}),
               Objects({ot::Function}, {"twice_diff", "moods", "addup", "last_n"}),
               Objects({ot::Type}, {"span"}), Objects({ot::Procedure}, {"keep"}),
               Objects({ot::Aggregate}, {"total"}), Objects({ot::Sequence}, {"owned"}),
               Objects({ot::Table}, {"tseq"})},
     .LogOnToSchema = true},
};

class LogOnSchema : public RoundTrip, public ::testing::WithParamInterface<TCase> {};

TEST_P(LogOnSchema, ScriptsRunWhateverTheSearchPath) {
  RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Scripts, LogOnSchema, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                           return std::string(info.param.Name);
                         });

// The source page of each editor names its object with the schema, and so what the object uses.
class LogOnSchemaSourcePages : public RoundTrip {};

TEST_F(LogOnSchemaSourcePages, RunWhateverTheSearchPath) {
  // The harness keeps the case until the test's end: it lives as long as the program.
  static const TCase source{.Name = "source_pages_of_the_log_on_schema",
                            .Context = kUsed,
                            .Fixture = R"SQL(
SET search_path = {S};
CREATE INDEX i_twice ON t (twice(a)) WHERE m = 'a'::"Mood";
CREATE TRIGGER tg BEFORE UPDATE ON t FOR EACH ROW WHEN (twice(NEW.a) > 0) EXECUTE FUNCTION trg();
CREATE RULE r AS ON UPDATE TO t WHERE twice(NEW.a) > 0
  DO ALSO INSERT INTO log VALUES (NEW.a, 'x');
CREATE VIEW v AS SELECT twice(t.id) AS d, t.m FROM t JOIN other ON other.id = t.a;
CREATE MATERIALIZED VIEW mv AS SELECT twice(id) AS d, m::"Mood" FROM t;
)SQL",
                            .Steps = {},
                            .LogOnToSchema = true};
  struct TPage {
    int Kind;
    const char* Name;
    const char* Table;
  };
  // The constraint editor has no source page: its text reaches the user through the compile's
  // preview, which its own tests look at.
  const TPage pages[] = {{ot::Index, "i_twice", ""},
                         {ot::Trigger, "tg", "t"},
                         {ot::Rule, "r", "t"},
                         {ot::View, "v", ""},
                         {ot::MView, "mv", ""}};
  RunCase(source, [&] {
    QFile file(ScriptFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const TPage& page : pages) {
      QPointer<TqoObjectForm> form = qobject_cast<TqoObjectForm*>(
          Original()->OpenObject(page.Kind, Raw("{S}"), QString::fromUtf8(page.Name), omSource,
                                 false, 0, -1, QString::fromUtf8(page.Table)));
      ASSERT_FALSE(form.isNull()) << page.Name;
      file.write((form->SourceLines().join(u'\n') + u'\n').toUtf8());
      form->Close();
    }
  });
}

}  // namespace
}  // namespace tvxtest::roundtrip
