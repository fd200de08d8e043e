// The connection services against the real server: statements and scripts, the shared query,
// the look-ups on a fixture of every kind, and the server facts as plain functions.
#include "connection_fixture.h"
#include "platform/db/fderrors.h"
#include "services/qosub_options.h"

namespace tvxtest {
namespace {

// Runs a connection window's services against a live database, then checks the server-fact
// functions as plain calls that need no server. The set-up fills the database through observer(),
// a session apart from the window's, and connects the window last. Tests act through form and
// mostly read the outcome back with rows() on the observer's session, so they see what the window
// has committed and not what it still holds open. The window has one shared query, so a result
// from OpenSQL must be read before the next service call.
class ConnectionServices : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    // A fatal failure in the base set-up ends only that function, so without this return the code
    // below would go on with an environment that is not ready.
    if (HasFailure()) return;
    // Each statement must commit by itself, or the observer's session would not see the rows that
    // the tests compare.
    AppOption.UpdateToCommit = true;
    // Zero keeps the keep-alive timer from sending statements of its own while a test runs.
    AppOption.KeepAliveInterval = 0;
    // Some names are there for their pattern characters. In LIKE an unescaped underscore matches
    // any character, so pgx and pgxtemp_1 would be taken for server schemas if a look-up forgot
    // the escape. The schema named "%" tells an exact comparison from a pattern.
    observer().exec(R"SQL(
      CREATE TABLE log (n int, s text);
      CREATE SCHEMA other;
      CREATE TABLE other.t1 (id int PRIMARY KEY);
      CREATE TABLE other.t2 (id int);
      CREATE VIEW other.v1 AS SELECT 1 AS one;
      CREATE MATERIALIZED VIEW other.mv1 AS SELECT 1 AS one;
      CREATE SEQUENCE other.s1;
      CREATE FUNCTION other.f1(int) RETURNS int LANGUAGE sql AS 'SELECT $1';
      CREATE PROCEDURE other.p1() LANGUAGE sql AS 'SELECT 1';
      CREATE AGGREGATE other.a1(int) (SFUNC = int4pl, STYPE = int);
      CREATE TYPE other.mood AS ENUM ('sad', 'happy');
      CREATE TYPE other.pair AS (a int, b text);
      CREATE SCHEMA "%";
      CREATE TABLE "%".pct (id int);
      -- Only the server's own names begin with "pg_"; these are the user's.
      CREATE SCHEMA pgx;
      CREATE SCHEMA pgxtemp_1;
    )SQL");
    form = connect("public");
  }

  // Each row comes back as one string, the columns joined by "|" and a null written as <NULL>, so
  // a log row holding 1 and no text reads "1|<NULL>".
  QStringList rows(const std::string& sql) const {
    QStringList out;
    for (const std::string& r : observer().rows(sql)) out << QString::fromStdString(r);
    return out;
  }

  // Stays null when the base set-up failed, because SetUp returns before connecting.
  TfrmObject* form = nullptr;
};

// The script is a list of lines, and a line holding nothing but a semicolon and blanks ends a
// piece. The lines of a piece are joined with line breaks: "INSERT INTO log" and "VALUES (3)"
// become one statement, and the quoted text spread over three lines is stored as "a\n;\nb".
TEST_F(ConnectionServices, ScriptRunsTheStatementsBetweenSeparatorLines) {
  const struct {
    const char* what;
    QStringList script;
    bool ignoreError;
    bool throws;
    // What the table holds afterwards, also when the call throws: statements that ran before the
    // failing one stay committed.
    QStringList logged;
  } cases[] = {
      {"a semicolon between blanks ends a statement",
       {"INSERT INTO log VALUES (1)", "  ;  ", "INSERT INTO log VALUES (2)"},
       false,
       false,
       {"1|<NULL>", "2|<NULL>"}},
      {"a trailing semicolon belongs to the statement",
       {"INSERT INTO log VALUES (1);"},
       false,
       false,
       {"1|<NULL>"}},
      // Each piece goes to the server as one statement: a second one in it is refused, and
      // nothing of the piece runs.
      {"a piece that holds two statements runs neither",
       {"INSERT INTO log VALUES (1);", "INSERT INTO log VALUES (2);"},
       false,
       true,
       {}},
      {"empty statements run nothing",
       {";", "INSERT INTO log", "VALUES (3)", ";", ";", "   "},
       false,
       false,
       {"3|<NULL>"}},
      {"the statement after a failing one does not run",
       {"INSERT INTO log VALUES (1)", ";", "INSERT INTO nowhere VALUES (1)", ";",
        "INSERT INTO log VALUES (2)"},
       false,
       true,
       {"1|<NULL>"}},
      {"unless errors are ignored",
       {"INSERT INTO log VALUES (1)", ";", "INSERT INTO nowhere VALUES (1)", ";",
        "INSERT INTO log VALUES (2)"},
       true,
       false,
       {"1|<NULL>", "2|<NULL>"}},
      {"a semicolon line inside a text or a body is part of it",
       {"INSERT INTO log VALUES (5, 'a", ";", "b')", ";", "DO $body$", "BEGIN",
        "  INSERT INTO log VALUES (6, 'c')", ";", "END", "$body$", ";",
        "INSERT INTO log VALUES (7) -- it's", ";", "INSERT INTO log VALUES (8)"},
       false,
       false,
       {"5|a\n;\nb", "6|c", "7|<NULL>", "8|<NULL>"}},
      {"a colon is no parameter marker",
       {"INSERT INTO log VALUES (4, array_to_string((ARRAY['a','b','c'])[2:3], ','))"},
       false,
       false,
       {"4|b,c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows of the case before are committed, so they have to be removed for the expected list to
    // hold.
    observer().exec("TRUNCATE log");
    if (c.throws)
      EXPECT_THROW(form->ExecuteSQL(c.script, c.ignoreError), EFDDBEngineException);
    else
      EXPECT_NO_THROW(form->ExecuteSQL(c.script, c.ignoreError));
    EXPECT_EQ(rows("SELECT n, s FROM log ORDER BY n"), c.logged);
  }

  // A text holding a second statement is refused whole, nothing of it runs.
  const QString twice = "INSERT INTO log VALUES (5); INSERT INTO log VALUES (6)";
  observer().exec("TRUNCATE log");
  // This overload takes one text instead of lines, so there is no separator line to split it and
  // both statements arrive as one piece.
  EXPECT_THROW(form->ExecuteSQL(twice), EFDDBEngineException);
  EXPECT_TRUE(rows("SELECT n FROM log").isEmpty());
}

// A marker that is repeated reuses its value: N takes "7" at both places and S takes "x", which
// gives the row "7|x/7". The third value has no marker and is ignored, and the double colon of a
// cast is not read as a marker.
TEST_F(ConnectionServices, ParametersTakeOneValueEachInOrderOfFirstUse) {
  form->ExecuteSQL("INSERT INTO log SELECT :N::int, :S || '/' || :N", {"7", "x", "unused"});
  EXPECT_EQ(rows("SELECT n, s FROM log"), QStringList{"7|x/7"});
  // A value is text whatever it is compared with.
  TFDQuery* query = form->OpenSQL("SELECT s FROM log WHERE n = :N", {"7"});
  EXPECT_EQ(query->Fields()[0]->AsString(), "x/7");
  // Too few values is the caller's fault, reported before anything is sent.
  EXPECT_THROW(form->ExecuteSQL("DELETE FROM log WHERE n = :A AND s = :B", {"7"}), Exception);
  // The query was still open from the SELECT above, so this also shows that the failed call had
  // closed the earlier result.
  EXPECT_FALSE(form->qryExec->Active());
  // The row with n = 7 is still there, so no DELETE ran.
  EXPECT_EQ(rows("SELECT count(*) FROM log"), QStringList{"1"});
  // A failing statement reaches the caller with the server's message; the query is closed.
  try {
    form->ExecuteSQL("SELECT * FROM nowhere");
    ADD_FAILURE() << "no error";
  } catch (const EFDDBEngineException& e) {
    // Only the start is compared, since the server's message may go on with further details.
    EXPECT_TRUE(e.Message().startsWith("ERROR: relation \"nowhere\" does not exist"))
        << e.Message().toStdString();
  }
  EXPECT_FALSE(form->qryExec->Active());
}

TEST_F(ConnectionServices, TheSharedQueryServesOneCallerAtATime) {
  TFDQuery* first = form->OpenSQL("SELECT generate_series(1, 3)");
  // The returned pointer is the window's own query and not a new one, which is why the next call
  // below ends this result.
  EXPECT_EQ(first, form->qryExec);
  EXPECT_EQ(first->RecordCount(), 3);
  form->ExecuteSQL("INSERT INTO log VALUES (1)");
  EXPECT_FALSE(first->Active());  // the first caller's result is gone
  // None of the services opens or ends a transaction.
  EXPECT_FALSE(form->dbsMain->InTransaction());
  // Inside a transaction the caller has begun, the automatic commit must hold back: row 2
  // disappears with the rollback, while row 1, committed before it, stays.
  form->dbsMain->StartTransaction();
  form->ExecuteSQL("INSERT INTO log VALUES (2)");
  EXPECT_TRUE(form->dbsMain->InTransaction());
  form->dbsMain->Rollback();
  EXPECT_EQ(rows("SELECT n FROM log"), QStringList{"1"});
}

TEST_F(ConnectionServices, RoleTablespaceAndSchemaLookUps) {
  QStringList list{"stale"};
  // With true the list gets "public" as an extra last entry, after the sorted roles that may log
  // on. The old content is replaced, not added to.
  form->GetUser(list, true);
  EXPECT_TRUE(list.contains("tvx_alice"));
  EXPECT_FALSE(list.contains("tvx_group"));
  EXPECT_EQ(list.last(), "public");
  // The expected names come from the server with its own sorting, so the check does not depend on
  // which roles the cluster has or on its collation.
  EXPECT_EQ(list.mid(0, list.size() - 1),
            rows("SELECT rolname FROM pg_roles WHERE rolcanlogin ORDER BY 1"));
  form->GetUser(list, false);
  EXPECT_FALSE(list.contains("public"));
  form->GetRole(list);
  EXPECT_TRUE(list.contains("tvx_group"));
  EXPECT_FALSE(list.contains("tvx_alice"));
  // Tablespaces belong to the cluster: tests running at the same time may have made their own.
  form->GetTBS(list);
  list.removeIf([](const QString& name) { return name.startsWith("tvx"); });
  EXPECT_EQ(list, (QStringList{"pg_default", "pg_global"}));

  // The tree's form folds the temporary schemas; the pick-list form leaves them out.
  form->ExecuteSQL("CREATE TEMP TABLE scratch (id int)");
  form->GetSchemaInfo(list, true);
  // Creating the temporary table gives the session numbered schemas for temporary objects and
  // their toast tables; the tree shows one entry for each of the two families, without the number.
  EXPECT_EQ(list, (QStringList{"%", "information_schema", "other", "pg_catalog", "pg_temp",
                               "pg_toast", "pg_toast_temp", "pgx", "pgxtemp_1", "public"}));
  form->GetSchemaInfo(list, false);
  EXPECT_EQ(list, (QStringList{"%", "information_schema", "other", "pg_catalog", "pgx", "pgxtemp_1",
                               "public"}));

  // A look-up that fails has emptied the list already.
  list = QStringList{"stale"};
  // A plain PostgreSQL server has no edb_dblink relation, so the look-up fails there.
  EXPECT_THROW(form->GetDBLink(list), EFDDBEngineException);
  EXPECT_TRUE(list.isEmpty());
}

TEST_F(ConnectionServices, ObjectNamesByKindAndSchema) {
  const struct {
    const char* kind;
    const char* schema;
    QStringList names;
  } cases[] = {
      {"TABLE", "other", {"t1", "t2"}},
      {"VIEW", "other", {"v1"}},
      {"MATERIALIZED VIEW", "other", {"mv1"}},
      {"FUNCTION", "other", {"f1"}},
      {"PROCEDURE", "other", {"p1"}},
      {"AGGREGATE", "other", {"a1"}},
      {"TYPE", "other", {"mood", "pair"}},
      {"SEQUENCE", "other", {"s1"}},
      {"table", "other", {"t1", "t2"}},  // the keyword in any case
      {"TABLE", "public", {"log"}},
      {"TABLE", "", {"pct"}},  // blank means "%", a schema of that very name
      {"TABLE", "oth%", {}},   // compared with "=", not LIKE
  };
  QStringList list;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " in " + c.schema);
    form->GetObject(list, c.schema, c.kind);
    EXPECT_EQ(list, c.names);
  }
  EXPECT_THROW(form->GetObject(list, "other", "RULE"), EDatabaseError);  // no list of that kind
  EXPECT_TRUE(list.isEmpty());
}

TEST_F(ConnectionServices, DataTypePickList) {
  QStringList list;
  form->GetDataType(list, 45);
  // These are pseudo-types, which a table column cannot have.
  for (const char* absent : {"void", "record", "trigger", "anyarray", "cstring"})
    EXPECT_FALSE(list.contains(absent)) << absent;
  // The list holds more than catalog names: serial and bigserial are shorthands and not real
  // types, and the interval and time forms carry qualifiers. Array forms end in "[]", and user
  // types outside public carry their schema.
  for (const char* present :
       {"integer", "text", "character varying", "serial", "bigserial", "interval DAY TO SECOND[]",
        "interval YEAR", "time(6) with time zone", "timestamp(6) without time zone[]", "other.mood",
        "other.pair", "other.mood[]"})
    EXPECT_TRUE(list.contains(present)) << present;
  // Built-in forms first, then the user-defined types.
  EXPECT_LT(list.indexOf("text"), list.indexOf("other.mood"));
  EXPECT_FALSE(list.contains("log"));  // a table's row type is no pick-list type
  EXPECT_FALSE(list.contains("public.log"));
}

// The version is set by hand to test the boundary: 90300 itself already takes the new text, and
// 90299 still takes the old one.
TEST_F(ConnectionServices, VersionChoiceAndObjectComment) {
  form->DBVer = 90300;
  EXPECT_EQ(form->VerStr(90300, "new", "old"), "new");
  form->DBVer = 90299;
  EXPECT_EQ(form->VerStr(90300, "new", "old"), "old");

  observer().exec("COMMENT ON TABLE other.t1 IS 'the first'");
  const int oid = std::stoi(observer().scalar("SELECT 'other.t1'::regclass::oid"));
  EXPECT_EQ(form->GetObjComment(45, oid), "the first");
  // An object without a comment gives an empty text and not an error.
  EXPECT_EQ(form->GetObjComment(45, 1), "");
  EXPECT_EQ(form->GetObjComment(2, oid), "");  // a kind without a catalog asks nothing
}

// EnterpriseDB catalogs simulated in the test database: the reading code runs for real.
TEST_F(ConnectionServices, DatabaseLinksAndSynonymsOnSimulatedCatalogs) {
  // The tables have just the columns named here. The links are inserted in reverse order, so that
  // the ascending result shows the look-up sorts them.
  observer().exec(R"SQL(
    CREATE TABLE edb_dblink (lnkname name, lnkowner oid);
    INSERT INTO edb_dblink SELECT 'zlink', oid FROM pg_roles WHERE rolname = current_user;
    INSERT INTO edb_dblink SELECT 'alink', oid FROM pg_roles WHERE rolname = current_user;
    CREATE TABLE pg_synonym (synname name, synnamespace oid, synowner oid);
    INSERT INTO pg_synonym SELECT 'syn1', oid, nspowner FROM pg_namespace WHERE nspname = 'other';
  )SQL");
  QStringList list;
  form->GetDBLink(list);
  EXPECT_EQ(list, (QStringList{"alink", "zlink"}));
  form->GetObject(list, "other", "SYNONYM");
  EXPECT_EQ(list, QStringList{"syn1"});
  // Links belong to no schema, so the schema argument does not narrow the list.
  form->GetObject(list, "other", "DATABASE LINK");
  EXPECT_EQ(list, (QStringList{"alink", "zlink"}));
}

// The number is major * 10000 + minor * 100 + patch, so 9.6.15 gives 90615 and 12.1 gives 120100.
// Fourth parts and beta or rc suffixes are dropped. A text that cannot be read, such as a devel
// build, gives 999999, which compares as newer than any real version.
TEST(ServerFacts, VersionNumberFromTheVersionText) {
  const struct {
    const char* text;
    int number;
    bool linux;
  } cases[] = {
      {"PostgreSQL 9.6.15 on x86_64-pc-linux-gnu, compiled by gcc", 90615, true},
      {"PostgreSQL 12.1, compiled by Visual C++ build 1914, 64-bit", 120100, false},
      {"PostgreSQL 15.4 (Debian 15.4-1.pgdg120+1) on x86_64-pc-linux-gnu", 150400, true},
      {"PostgreSQL 12beta2 on x86_64", 120000, false},
      {"PostgreSQL 11rc1 on x86_64", 110000, false},
      {"PostgreSQL 13devel on x86_64", 999999, false},
      {"PostgreSQL 9.6.2.7 on x86_64", 90602, false},
      {"PostgreSQL 10 on x86_64", 100000, false},
      {"PostgreSQL 12.1", 999999, false},  // nothing ends the number
      {"", 999999, false},
      {"EnterpriseDB 9.5.0.5 on x86_64-Linux", 90500, false},  // "linux" in exact case only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from the opposite value makes the check fail if the function leaves its output
    // argument untouched.
    bool linux = !c.linux;
    EXPECT_EQ(ServerVersionNumber(ParseServerVersion(c.text, linux)), c.number);
    EXPECT_EQ(linux, c.linux);
  }
  EXPECT_TRUE(IsEnterpriseDB("PostgreSQL 9.5.0.5 (enterprisedb advanced server)"));
  EXPECT_TRUE(IsEnterpriseDB("EnterpriseDB 9.5"));
  EXPECT_FALSE(IsEnterpriseDB("PostgreSQL 15.4 on x86_64-pc-linux-gnu"));
}

TEST(ServerFacts, EnterpriseDBBranchesOfTheLookUps) {
  const QString packages =
      " AND ( NOT((pg_namespace.nspparent != 0::pg_catalog.oid) AND"
      " (pg_namespace.nspobjecttype = 0)) )";
  const QString old = " AND ( NOT(pg_namespace.nspparent != 0::pg_catalog.oid)  )";
  // A plain server's pg_namespace has no nspparent column, so the condition may appear only for
  // EnterpriseDB.
  EXPECT_FALSE(SchemaInfoSQL(true, 150000, false).contains("nspparent"));
  // The form of the condition changes at 90200: that version gets the test on nspobjecttype as
  // well, while 90199 below gets the one on the parent alone.
  EXPECT_TRUE(SchemaInfoSQL(true, 90200, true).endsWith(packages + " ORDER BY 1"));
  EXPECT_TRUE(SchemaInfoSQL(false, 90199, true).endsWith(old + " ORDER BY 1"));
  EXPECT_EQ(
      SchemaInfoSQL(false, 150000, false),
      " SELECT nspname AS \"schema_name\" FROM pg_catalog.pg_namespace WHERE"
      " ( NOT(nspname LIKE 'pg\\_%'::pg_catalog.text) OR nspname = 'pg_catalog' ) ORDER BY 1");
  // Package bodies read the package catalog with its schema joined as Nms.
  const QString body = GetObjectSQL("PACKAGE BODY", 150000, true);
  EXPECT_TRUE(body.startsWith(" SELECT  pac.pkgname ")) << body.toStdString();
  EXPECT_TRUE(body.contains(" WHERE Nms.nspname = :SCHEMA"));
  EXPECT_TRUE(body.endsWith(" ORDER BY      pac.pkgname"));
  // A kind without a list gives an empty statement here, whereas asking the window for such a kind
  // raises an error, as the RULE look-up above shows.
  EXPECT_TRUE(GetObjectSQL("INDEX", 150000, false).isEmpty());
}

}  // namespace
}  // namespace tvxtest
