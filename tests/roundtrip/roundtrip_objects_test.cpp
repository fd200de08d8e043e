// The program, security and storage kinds in full: routines, types, aggregates, sequences,
// schemas, roles, users and tablespaces with every feature the server has for them and hostile
// names, scripted and replayed; and their editors' compiles, after which pg_dump (and
// pg_dumpall --globals-only) show the original again except for the change made.
#include "roundtrip/roundtrip_fixture.h"

#include "controls/qostdctl.h"
#include "editors/objects/faggregate.h"
#include "editors/objects/frole.h"
#include "editors/objects/fschema.h"
#include "editors/objects/fseq.h"
#include "editors/objects/fsource.h"
#include "editors/objects/ftbs.h"
#include "editors/objects/fuser.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_objtype.h"
#include "support/prompts.h"
#include "workspace/fobject.h"

#include <QPointer>

#include <functional>

namespace tvxtest::roundtrip {
namespace {

// Entries give RunCase the SQL that builds the objects, with placeholders such as {S} and {R} in
// place of names, and the Steps that script them. The Steps follow the dependencies: the domains
// case takes the function and the enum first, because a CHECK calls the one and a domain is based
// on an array of the other; the aggregates case takes the SFUNC first. The schema case turns
// SchemaPrelude off because its fixture creates {S} itself. MinMajor 14 and 13 match the servers
// that brought multirange_type_name and the tablespace option maintenance_io_concurrency.
const TCase kCases[] = {
    {.Name = "routines_with_hostile_names_and_overloads",
     .Context = "CREATE TABLE {S}.\"t;社員\" (id int, \"a\"\"b\" text)",
     .Fixture = R"SQL(
CREATE FUNCTION {S}."a;b"(x int) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT x';
CREATE FUNCTION {S}."a;b"(x text, "y""z" int DEFAULT 2) RETURNS SETOF {S}."t;社員"
  LANGUAGE sql STABLE ROWS 20 AS $$SELECT * FROM {S}."t;社員" WHERE "a""b" = x LIMIT "y""z"$$;
CREATE FUNCTION {S}."select"(VARIADIC v text[]) RETURNS TABLE ("Out" text, n bigint)
  LANGUAGE sql AS $$SELECT unnest(v), 1::bigint$$;
CREATE FUNCTION {S}.{N63}() RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = "a b", pg_temp SET statement_timeout = '5s'
  AS $$BEGIN PERFORM 1; END$$;
CREATE FUNCTION {S}."back\slash"(a anyelement, OUT r anyelement, OUT "s;t" text)
  LANGUAGE sql CALLED ON NULL INPUT AS $$SELECT a, 'x'$$;
COMMENT ON FUNCTION {S}."a;b"(int) IS 'オーバーロード''s';
GRANT EXECUTE ON FUNCTION {S}."select"(text[]) TO {R} WITH GRANT OPTION;
CREATE PROCEDURE {S}."Upper"(INOUT a int, INOUT "b c" text DEFAULT NULL)
  LANGUAGE plpgsql AS $$BEGIN a := a * 2; END$$;
COMMENT ON PROCEDURE {S}."Upper"(int, text) IS '手続き';
)SQL",
     .Steps = {Objects({ot::Function}), Objects({ot::Procedure})}},
    {.Name = "types_with_hostile_names",
     .Fixture = R"SQL(
CREATE TYPE {S}."a""b" AS ENUM ('''', '"', 'a b', '');
CREATE TYPE {S}.社員 AS ("a;b" text COLLATE "POSIX", {N63} {S}."a""b", c numeric(5,1)[]);
CREATE TYPE {S}."select" AS RANGE (subtype = text, collation = "C",
  multirange_type_name = {S}."select many");
COMMENT ON TYPE {S}.社員 IS '複合''s';
COMMENT ON TYPE {S}."a""b" IS '列挙';
GRANT USAGE ON TYPE {S}."select" TO {R};
)SQL",
     .Steps = {Objects({ot::Type})},
     .MinMajor = 14},
    // Domains over a domain and over an enum's array, a check calling a function, a check not
    // validated, a collation, comments, an owner and privileges.
    {.Name = "domains_with_hostile_names",
     .Fixture = R"SQL(
CREATE FUNCTION {S}."ok;"(t text) RETURNS boolean LANGUAGE sql IMMUTABLE AS $$SELECT t <> ''$$;
CREATE TYPE {S}."a""b" AS ENUM ('x', 'y');
CREATE DOMAIN {S}.社員 AS text COLLATE "C" DEFAULT 'a''b' NOT NULL
  CONSTRAINT "c;1" CHECK ({S}."ok;"(VALUE)) CHECK (length(VALUE) < 20);
ALTER DOMAIN {S}.社員 ADD CONSTRAINT late CHECK (VALUE <> 'zz') NOT VALID;
COMMENT ON DOMAIN {S}.社員 IS 'ドメイン''s';
COMMENT ON CONSTRAINT "c;1" ON DOMAIN {S}.社員 IS '検査';
CREATE DOMAIN {S}."select" AS {S}.社員;
ALTER DOMAIN {S}."select" OWNER TO {R};
CREATE DOMAIN {S}.{N63} AS {S}."a""b"[] CHECK (cardinality(VALUE) < 3);
GRANT USAGE ON DOMAIN {S}.社員 TO {R} WITH GRANT OPTION;
REVOKE USAGE ON DOMAIN {S}.{N63} FROM PUBLIC;
)SQL",
     .Steps = {Objects({ot::Function}), Objects({ot::Type}), Objects({ot::Domain})}},
    {.Name = "aggregates_with_hostile_names",
     .Fixture = R"SQL(
CREATE FUNCTION {S}."cat;3"(text, text, "x""y" text) RETURNS text LANGUAGE sql IMMUTABLE
  AS 'SELECT $1 || $2 || $3';
CREATE AGGREGATE {S}."a;b"(text, "x""y" text) (SFUNC = {S}."cat;3", STYPE = text,
  INITCOND = 'i''n');
CREATE AGGREGATE {S}."Upper"(float8) (SFUNC = float8_accum, STYPE = float8[],
  FINALFUNC = float8_avg, INITCOND = '{0,0,0}', COMBINEFUNC = float8_combine,
  PARALLEL = SAFE);
COMMENT ON AGGREGATE {S}."a;b"(text, text) IS '集約''s';
GRANT EXECUTE ON FUNCTION {S}."Upper"(float8) TO {R};
)SQL",
     .Steps = {Objects({ot::Function}), Objects({ot::Aggregate})}},
    {.Name = "sequences_with_hostile_names_and_numbers_handed_out",
     .Fixture = R"SQL(
CREATE SEQUENCE {S}."a""b;c" AS integer INCREMENT 3 START 7 MAXVALUE 1000 NO CYCLE CACHE 2;
SELECT nextval(oid) FROM pg_class WHERE relname = 'a"b;c';
SELECT nextval(oid) FROM pg_class WHERE relname = 'a"b;c';
CREATE SEQUENCE {S}.{N63} AS bigint MINVALUE -5 START -5;
CREATE SEQUENCE {S}."back\slash" AS smallint;
GRANT SELECT, UPDATE ON SEQUENCE {S}."back\slash" TO {R};
COMMENT ON SEQUENCE {S}.{N63} IS '順序''s';
)SQL",
     .Steps = {Objects({ot::Sequence})}},
    {.Name = "schema_with_grants_and_comment",
     .Fixture = R"SQL(
CREATE SCHEMA {S} AUTHORIZATION {R};
GRANT CREATE ON SCHEMA {S} TO PUBLIC;
GRANT USAGE ON SCHEMA {S} TO CURRENT_USER WITH GRANT OPTION;
COMMENT ON SCHEMA {S} IS 'スキーマ
二行目';
)SQL",
     .Steps = {FromList(TSource::Schemas, {"{S}"})},
     .SchemaPrelude = false},
    {.Name = "roles_and_users_with_every_attribute",
     .Fixture = R"SQL(
CREATE ROLE {G1} NOLOGIN CREATEDB CREATEROLE NOINHERIT CONNECTION LIMIT 2
  VALID UNTIL '2030-01-02 03:04:05+05:30';
CREATE ROLE {G2} NOLOGIN IN ROLE {G1};
CREATE ROLE {U1} LOGIN SUPERUSER REPLICATION BYPASSRLS PASSWORD 'pw''1'
  VALID UNTIL '2032-12-31 23:00:00-03' CONNECTION LIMIT 9;
CREATE ROLE {U2} LOGIN NOINHERIT;
GRANT {G1} TO {U1} WITH ADMIN OPTION;
GRANT {G2} TO {U2};
ALTER ROLE {U2} SET search_path = "a b", public, "$user";
ALTER ROLE {U2} SET statement_timeout = '5s';
ALTER ROLE {G1} SET DateStyle = 'ISO, DMY';
COMMENT ON ROLE {G1} IS 'グループ''s';
COMMENT ON ROLE {U1} IS 'ユーザー';
)SQL",
     .Steps = {FromList(TSource::Roles, {"{G1}", "{G2}"}),
               FromList(TSource::Users, {"{U1}", "{U2}"})}},
    {.Name = "tablespace_with_every_option",
     .Fixture = R"SQL(
CREATE TABLESPACE {TS} OWNER {R} LOCATION {DIR}
  WITH (seq_page_cost = 1.5, effective_io_concurrency = 4, maintenance_io_concurrency = 3);
COMMENT ON TABLESPACE {TS} IS '表''領域';
)SQL",
     .Steps = {FromList(TSource::Tablespaces, {"{TS}"})},
     .MinMajor = 13},
};

// Adds nothing to RoundTrip but the parameter. The class name is also the suite name in
// GoogleTest's registry, which the anonymous namespace does not hide, so another fixture linked
// into the same program needs a different one.
class ObjectKinds : public RoundTrip, public ::testing::WithParamInterface<TCase> {};

// Runs once per entry of kCases, so a new case needs a table entry and no new test body.
TEST_P(ObjectKinds, ComeBackAsPgDumpKeepsThem) {
  RunCase(GetParam());
}

// ValuesIn copies the table, and the lambda turns each case's Name into the last part of the
// test's name, as in Scripts/ObjectKinds.ComeBackAsPgDumpKeepsThem/types_with_hostile_names.
INSTANTIATE_TEST_SUITE_P(Scripts, ObjectKinds, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                           // GoogleTest accepts letters, digits and underscores here and refuses a
                           // name used twice in one suite, so hostile characters belong in the
                           // fixtures and not in Name.
                           return std::string(info.param.Name);
                         });

// ---- Compiles ----

class Compiles;

// A compile in an editor: the case that builds the object, what the user does in the window
// (which ends with the compile), and what pg_dump shows of it afterwards besides the original.
struct TCompile {
  // Goes to BuildOriginal and to both dumps. Its Steps stay empty, because here the object is
  // compiled in place on the original and not scripted into a replay.
  TCase Case;
  // Opens the editor on the original's connection window, changes it and compiles.
  std::function<void(Compiles&, TfrmObject*)> Act;
  // A statement on the original whose answer the change must give (empty: none).
  std::string Probe = {};
  // Compared with the Probe's answer as text and in full, so a boolean is written "t" and two
  // numbers joined by a space "41 41". It is not looked at when Probe is empty.
  std::string Expected = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TCompile. Without it a failing case would be printed as the raw bytes of the struct.
inline void PrintTo(const TCompile& Compile, std::ostream* Out) {
  *Out << Compile.Case.Name;
}

// Gives the Act lambdas what they need from outside the class: Compile drives an editor, Name
// yields the raw names that the Create functions take, and Scalar reads oids and probe answers.
// These are public because the lambdas are not members.
class Compiles : public RoundTrip, public ::testing::WithParamInterface<TCompile> {
 public:
  // Compiles the form as it stands, answering the prompts it shows with OK.
  void Compile(TqoForm* Form, int Prompts) {
    // A fatal assertion leaves only this function. An Act that compiles twice goes on to its
    // second editor, and the test learns of the failure through ASSERT_NO_FATAL_FAILURE around
    // Act.
    ASSERT_NE(Form, nullptr);
    // The form may be destroyed while it compiles. QPointer turns null in that event, whereas the
    // plain Form pointer would dangle, so the lines after the compile go through this one.
    QPointer<TqoForm> form = Form;
    ScriptedPrompts prompts;
    // The answers are queued before the compile starts, because the prompts come up while Compile
    // is still running and the test has no turn in between.
    for (int i = 0; i < Prompts; ++i) prompts.answer(IDOK);
    form->Compile(nullptr);
    // The modified mark is checked only for compiles that expect no prompt and whose form still
    // exists; with prompts, the dumps alone judge the result.
    if (form && Prompts == 0) {
      EXPECT_FALSE(form->Modified());
    }
    // Closing here lets an Act open its next editor on the same window with the previous one out
    // of the way, as the two sequences and the role and user do.
    if (form) form->close();
  }
  // The raw name of a placeholder.
  QString Name(const std::string& Placeholder) const { return Raw(Placeholder); }
  // A query on the original; {SL} and {U1L} stand for the literals of the names of {S} and {U1}.
  std::string Scalar(const std::string& Query) const {
    // Sql fills in the ordinary placeholders first; {SL} and {U1L} have to come through it
    // untouched for the loop below to find them.
    QString sql = QString::fromStdString(Sql(Query));
    // A catalog column such as schemaname holds the bare name, so it must be compared with a
    // string literal and not with a quoted identifier. Quotes inside the name are doubled: a'b
    // becomes 'a''b'.
    for (const auto& [mark, placeholder] : {std::pair{"{SL}", "{S}"}, std::pair{"{U1L}", "{U1}"}})
      sql.replace(QLatin1String(mark), u'\'' + Raw(placeholder).replace(u'\'', "''") + u'\'');
    // Asks through observer() and not through the editor's window, so a probe sees what the
    // compile left in the database, not what the form displays.
    return observer().scalar(sql.toStdString());
  }
};

// The cases named "unchanged" open the editor in omSource and compile the text as it stands; the
// owners, grants, settings and comments in their fixtures are there to show whether a compile
// loses them. The number passed to Compile is the count of prompts to answer: one for the routine,
// type and aggregate, none for the others. The designated initializers must keep the order in
// which the fields are declared.
const TCompile kCompiles[] = {
    {.Case = {.Name = "routine_source_unchanged",
              .Fixture = R"SQL(
CREATE FUNCTION {S}."a;b"(x int, "y""z" text DEFAULT 'q') RETURNS SETOF int LANGUAGE sql
  STABLE SECURITY DEFINER SET search_path = "a b", pg_temp AS 'SELECT x';
REVOKE EXECUTE ON FUNCTION {S}."a;b"(int, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION {S}."a;b"(int, text) TO {R};
COMMENT ON FUNCTION {S}."a;b"(int, text) IS '関数';
)SQL",
              .Steps = {}},
     .Act =
         [](Compiles& t, TfrmObject* window) {
           // The name finds a single row only because this fixture creates one function called
           // a;b; an overload would make the oid ambiguous. std::stoi throws if the answer is not
           // a number, which fails the test before an editor opens.
           const int oid = std::stoi(t.Scalar("SELECT oid FROM pg_proc WHERE proname = 'a;b'"));
           t.Compile(TfrmSource::Create(window, t.Name("{S}"), "a;b", ot::Function, omSource, oid),
                     1);
         }},
    {.Case = {.Name = "type_source_unchanged",
              .Fixture = R"SQL(
CREATE TYPE {S}.社員 AS ("a;b" text COLLATE "C", n int);
GRANT USAGE ON TYPE {S}.社員 TO {R};
COMMENT ON TYPE {S}.社員 IS '型';
)SQL",
              .Steps = {}},
     .Act =
         [](Compiles& t, TfrmObject* window) {
           // The array type that PostgreSQL makes along with the composite has a name of its own,
           // so typname picks out the composite alone.
           const int oid = std::stoi(t.Scalar("SELECT oid FROM pg_type WHERE typname = '社員'"));
           t.Compile(TfrmSource::Create(window, t.Name("{S}"), "社員", ot::Type, omSource, oid), 1);
         }},
    {.Case = {.Name = "aggregate_source_compile",
              .Fixture = R"SQL(
CREATE FUNCTION {S}.acc(internal, numeric) RETURNS internal LANGUAGE internal IMMUTABLE
  AS 'numeric_avg_accum';
CREATE AGGREGATE {S}."agg a'b"(numeric) (
  SFUNC = {S}.acc, STYPE = internal, SSPACE = 128,
  FINALFUNC = numeric_avg, FINALFUNC_MODIFY = READ_ONLY,
  COMBINEFUNC = numeric_avg_combine, SERIALFUNC = numeric_avg_serialize,
  DESERIALFUNC = numeric_avg_deserialize, PARALLEL = SAFE);
ALTER AGGREGATE {S}."agg a'b"(numeric) OWNER TO {R};
REVOKE EXECUTE ON FUNCTION {S}."agg a'b"(numeric) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION {S}."agg a'b"(numeric) TO CURRENT_USER WITH GRANT OPTION;
COMMENT ON AGGREGATE {S}."agg a'b"(numeric) IS '集約';
)SQL",
              .Steps = {}},
     .Act =
         [](Compiles& t, TfrmObject* window) {
           // The quote is doubled for the SQL literal here, while Create below gets the raw name
           // with a single one.
           const int oid =
               std::stoi(t.Scalar("SELECT oid FROM pg_proc WHERE proname = 'agg a''b'"));
           t.Compile(TfrmAggregate::Create(window, t.Name("{S}"), "agg a'b", ot::Aggregate,
                                           omSource, oid),
                     1);
         }},
    {.Case = {.Name = "sequence_new_last_number",
              .Fixture = R"SQL(
CREATE TABLE {S}."t a'b" (id smallserial, v text);
CREATE SEQUENCE {S}."s;q" AS smallint INCREMENT 2 START 3 CACHE 4;
SELECT nextval(oid) FROM pg_class WHERE relname = 's;q';
GRANT USAGE ON SEQUENCE {S}."s;q" TO {R};
COMMENT ON SEQUENCE {S}."s;q" IS '順序';
)SQL",
              .Steps = {}},
     .Act =
         [](Compiles& t, TfrmObject* window) {
           // Covers a free-standing sequence and one owned by the smallserial column whose default
           // reads it. The fixture's nextval hands out 3 and, with CACHE 4 and INCREMENT 2, stores
           // 9 as last value; the serial has never been called. pg_sequences shows NULL for an
           // uncalled sequence and string_agg skips NULLs, so "41 41" needs both numbers written
           // and marked as called.
           for (const char* name : {"s;q", "t a'b_id_seq"}) {
             TfrmSeq* form = TfrmSeq::Create(window, t.Name("{S}"), name, omDefine);
             // Checked here as well as in Compile, because the next line already dereferences the
             // form.
             ASSERT_NE(form, nullptr);
             form->txtLastNo->setText("41");
             t.Compile(form, 0);
           }
         },
     .Probe = "SELECT string_agg(last_value::text, ' ' ORDER BY sequencename) FROM pg_sequences "
              "WHERE schemaname = {SL}",
     .Expected = "41 41"},
    {.Case = {.Name = "sequence_source_unchanged",
              .Fixture = R"SQL(
CREATE SEQUENCE {S}."s;q" AS integer INCREMENT -1 MINVALUE -50 MAXVALUE 9 START 9 CYCLE;
SELECT nextval(oid) FROM pg_class WHERE relname = 's;q';
GRANT SELECT ON SEQUENCE {S}."s;q" TO {R} WITH GRANT OPTION;
COMMENT ON SEQUENCE {S}."s;q" IS '順序';
)SQL",
              .Steps = {}},
     .Act =
         [](Compiles& t, TfrmObject* window) {
           // The fixture's one nextval hands out the start value 9 of a descending sequence. The
           // probe expects 9 afterwards: a sequence left as never called would answer NULL, and
           // one moved on would answer 8.
           t.Compile(TfrmSeq::Create(window, t.Name("{S}"), "s;q", omSource), 0);
         },
     .Probe = "SELECT last_value FROM pg_sequences WHERE schemaname = {SL}",
     .Expected = "9"},
    {.Case = {.Name = "role_and_user_source_unchanged",
              .Fixture = R"SQL(
CREATE ROLE {G1} NOLOGIN CREATEDB CONNECTION LIMIT 2 VALID UNTIL '2030-01-02 03:04:05+05:30';
CREATE ROLE {U1} LOGIN PASSWORD 'pw' BYPASSRLS VALID UNTIL '2032-12-31 23:00:00-03'
  CONNECTION LIMIT 9 IN ROLE {G1};
GRANT USAGE ON SCHEMA {S} TO {U1};
ALTER ROLE {U1} SET search_path = "a b", public;
COMMENT ON ROLE {U1} IS 'ユーザー';
COMMENT ON ROLE {G1} IS 'グループ';
)SQL",
              .Steps = {}},
     .Act =
         [](Compiles& t, TfrmObject* window) {
           // Roles belong to the whole cluster, so no schema is passed. {G1} cannot log in and
           // opens in the role editor; {U1}, a member of it, opens in the user editor. The probe
           // then reads the start of the stored password, which would be NULL if the compile had
           // dropped it.
           t.Compile(TfrmRole::Create(window, t.Name("{G1}"), omSource), 0);
           t.Compile(TfrmUser::Create(window, t.Name("{U1}"), omSource), 0);
         },
     .Probe = "SELECT rolpassword LIKE 'SCRAM-SHA-256$%' FROM pg_authid WHERE rolname = {U1L}",
     .Expected = "t"},
    {.Case = {.Name = "tablespace_source_unchanged",
              .Fixture = R"SQL(
CREATE TABLESPACE {TS} OWNER {R} LOCATION {DIR}
  WITH (random_page_cost = 1.5, effective_io_concurrency = 4);
GRANT CREATE ON TABLESPACE {TS} TO PUBLIC;
COMMENT ON TABLESPACE {TS} IS '表領域';
)SQL",
              .Steps = {}},
     .Act =
         [](Compiles& t, TfrmObject* window) {
           t.Compile(TfrmTBS::Create(window, t.Name("{TS}"), omSource), 0);
         }},
};

// The order is fixed: build the original, dump it, let Act change and compile, dump again,
// compare. A change the user makes must be one the comparison does not report, such as a
// sequence's number, so the Probe has to prove it.
TEST_P(Compiles, LeaveTheObjectAsPgDumpShowedItButForTheChange) {
  const TCompile& compile = GetParam();
  ASSERT_NO_FATAL_FAILURE(BuildOriginal(compile.Case));
  // A skip raised inside BuildOriginal returns only from there and is no failure, so without this
  // line the test would go on with no original to dump.
  if (IsSkipped()) return;
  const TDump before = Dump(db->name(), compile.Case);
  ASSERT_NO_FATAL_FAILURE(compile.Act(*this, Original()));
  // An empty description means no difference. EXPECT and not ASSERT, so the Probe below still
  // reports when the dumps differ.
  EXPECT_EQ(Describe(CompareDumps(before, Dump(db->name(), compile.Case))), "");
  if (!compile.Probe.empty()) {
    EXPECT_EQ(Scalar(compile.Probe), compile.Expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Editors, Compiles, ::testing::ValuesIn(kCompiles),
                         [](const ::testing::TestParamInfo<TCompile>& info) {
                           return std::string(info.param.Case.Name);
                         });

}  // namespace
}  // namespace tvxtest::roundtrip
