// Opening and scripting objects through the connection window: editors by kind, scripts without
// a window, and GRANT statements rebuilt from the catalogs of the test server.
#include "workspace/fobject.h"

#include "platform/db/dbtest.h"
#include "platform/exceptions.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/textfile.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_tooloptions.h"
#include "support/pgtest.h"
#include "support/prompts.h"
#include "workspace/ddltest.h"
#include "workspace/fmain.h"
#include "workspace/neighbours.h"
#include "workspace/testwindows.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>

#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using tvxtest::ScriptedPrompts;
using tvxtest::TDatabaseWindow;

// Puts the entry-point registry back as it was, whatever a test registers.
class NeighboursScope {
 public:
  NeighboursScope() : saved_(Neighbours) {}
  ~NeighboursScope() { Neighbours = saved_; }

 private:
  TNeighbours saved_;
};

class ObjectScripts : public ::testing::Test {
 protected:
  void SetUp() override { unit.emplace(); }
  void TearDown() override { unit.reset(); }

  std::optional<TqosubUnit> unit;
  NeighboursScope neighbours;
};

TEST_F(ObjectScripts, OpenObjectGivesTheEditorOrNothing) {
  ScriptedPrompts none;  // OpenObject shows nothing itself
  tvxtest::TTestConnection owner("db1", "sales", "alice");
  std::unique_ptr<tvxtest::TTestForm> opened;
  QString failure;
  Neighbours.frmSeq.Create = [&](TfrmObject* o, const QString& schema, const QString& name,
                                 TOpenMode mode) -> TqoForm* {
    EXPECT_EQ(o, &owner);
    if (failure == "open") Abort();  // the window of this caption is open already
    if (!failure.isEmpty()) throw Exception(failure);
    opened = std::make_unique<tvxtest::TTestForm>(o, schema + "." + name);
    EXPECT_EQ(mode, omData);
    return opened.get();
  };
  TqoForm* form = owner.OpenObject(ot::Sequence, "public", "s1", omData, false, 0, -1, "");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(form, opened.get());
  // A window of that caption open already: nothing to say. A real failure: said once.
  failure = "open";
  EXPECT_EQ(owner.OpenObject(ot::Sequence, "public", "s1", omData, false, 0, -1, ""), nullptr);
  {
    tvxtest::ScriptedPrompts prompts;
    prompts.answer(IDOK);
    failure = "ERROR: relation \"s1\" does not exist";
    EXPECT_EQ(owner.OpenObject(ot::Sequence, "public", "s1", omData, false, 0, -1, ""), nullptr);
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, failure);
  }
  // A partition opens the editor of its table: the name up to its first ".".
  QString tableOpened;
  Neighbours.frmTable.Create = [&](TfrmObject*, const QString& schema, const QString& name,
                                   TOpenMode, int) -> TqoForm* {
    tableOpened = schema + "|" + name;
    return nullptr;
  };
  owner.OpenObject(ot::TablePartition, "sales", "orders.orders_2024", omDefine, false, 0, -1, "");
  EXPECT_EQ(tableOpened, "sales|orders");
  Neighbours.frmTable.Create = nullptr;

  // Kinds without an editor, and kinds whose editor is not in this build.
  for (int kind : {ot::PackageBody, ot::DBLink, ot::Policy, ot::Unknown, ot::Table, ot::Role})
    EXPECT_EQ(owner.OpenObject(kind, "public", "x", omDefine, false, 0, -1, ""), nullptr) << kind;
}

TEST_F(ObjectScripts, OutputScriptKeepsWhatWasWrittenAndSwallowsTheEnd) {
  tvxtest::TTestConnection owner("db1", "sales", "alice");
  ScriptOption.Index = true;
  Neighbours.frmPolicy.GetScript = [](TfrmObject*, const QString& schema, const QString& name,
                                      QIODevice& stream, const QString& table) {
    stream.write(QString("CREATE POLICY %1 ON %2.%3;\n").arg(name, schema, table).toUtf8());
    Abort();
  };
  Neighbours.frmTable.GetScript = [](TfrmObject*, const QString&, const QString& name,
                                     QIODevice& stream, const QString& newSchema,
                                     const QString& newName, bool index) {
    stream.write(QString("CREATE TABLE %1.%2; -- %3 %4\n")
                     .arg(newSchema, newName, name, index ? "with indexes" : "")
                     .toUtf8());
    throw Exception("ERROR: connection lost");
  };
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(owner.OutputScript(ot::Policy, "public", "p1", buffer, "", "", -1, "orders"));
  EXPECT_FALSE(owner.OutputScript(ot::Table, "public", "t", buffer, "copy", "t2", -1, ""));
  EXPECT_TRUE(owner.OutputScript(ot::PackageBody, "public", "pk", buffer, "", "", -1, ""));
  EXPECT_EQ(QString::fromUtf8(buffer.data()),
            "CREATE POLICY p1 ON public.orders;\nCREATE TABLE copy.t2; -- t with indexes\n");
  // A policy has a script but no editor.
  EXPECT_EQ(owner.OpenObject(ot::Policy, "public", "p1", omDefine, false, 0, -1, "orders"),
            nullptr);
}

// The privileges of a small schema of objects, granted to the sandbox's roles.
class Grants : public ObjectScripts {
 protected:
  void SetUp() override {
    tvxtest::requireServer();
    ObjectScripts::SetUp();
    tvxtest::PgConn c = db.connect();
    owner = QString::fromStdString(c.scalar("SELECT current_user"));
    c.exec(R"(
      CREATE TABLE public.t_plain (a int);
      CREATE TABLE public."Orders" (a int);
      CREATE TABLE public.t_none (a int);
      REVOKE ALL ON public.t_none FROM CURRENT_USER;
      GRANT SELECT, INSERT ON public."Orders" TO tvx_alice;
      GRANT UPDATE ON public."Orders" TO tvx_bob WITH GRANT OPTION;
      GRANT SELECT ON public."Orders" TO tvx_group;
      CREATE VIEW public.v AS SELECT 1 AS x;
      GRANT SELECT ON public.v TO tvx_bob;
      CREATE SEQUENCE public.s1;
      GRANT USAGE ON SEQUENCE public.s1 TO tvx_alice WITH GRANT OPTION;
      GRANT SELECT ON SEQUENCE public.s1 TO tvx_bob;
      CREATE SCHEMA app;
      CREATE TYPE app.mood AS ENUM ('calm', 'busy');
      REVOKE USAGE ON TYPE app.mood FROM PUBLIC;
      GRANT USAGE ON TYPE app.mood TO tvx_bob;
      GRANT USAGE ON TYPE app.mood TO tvx_alice WITH GRANT OPTION;
      GRANT USAGE ON SCHEMA app TO tvx_alice WITH GRANT OPTION;
      GRANT CREATE, USAGE ON SCHEMA app TO tvx_group;
      CREATE TYPE app.pair AS (a int, b int);
      CREATE FUNCTION app.f(a integer, b app.mood, OUT c text) LANGUAGE sql AS 'SELECT ''x''';
      REVOKE EXECUTE ON FUNCTION app.f(integer, app.mood) FROM PUBLIC;
      GRANT EXECUTE ON FUNCTION app.f(integer, app.mood) TO tvx_alice WITH GRANT OPTION;
      GRANT EXECUTE ON FUNCTION app.f(integer, app.mood) TO tvx_group;
      CREATE FUNCTION public.g() RETURNS int LANGUAGE sql AS 'SELECT 1';
      CREATE PROCEDURE public.p(n int) LANGUAGE sql AS 'SELECT 1';
      GRANT EXECUTE ON PROCEDURE public.p(int) TO tvx_bob;
      CREATE FUNCTION app.os_s(s float8[], v float8) RETURNS float8[]
        LANGUAGE sql AS 'SELECT s || v';
      CREATE FUNCTION app.os_f(s float8[], p float8, v float8) RETURNS float8
        LANGUAGE sql AS 'SELECT s[1]';
      CREATE AGGREGATE app.pick(float8 ORDER BY float8) (SFUNC = app.os_s, STYPE = float8[],
        FINALFUNC = app.os_f, FINALFUNC_EXTRA, INITCOND = '{}');
      GRANT EXECUTE ON FUNCTION app.pick(float8, float8) TO tvx_group;
    )");
    window = std::make_unique<TDatabaseWindow>(db.name());
  }
  void TearDown() override {
    window.reset();
    ObjectScripts::TearDown();
  }

  QString oidOf(const char* signature) const {
    return QString::fromStdString(
        db.session().scalar(std::string("SELECT '") + signature + "'::regprocedure::oid"));
  }
  QStringList grant(const QString& schema, const QString& name, int mode, const QString& kind = {},
                    const QString& oid = {}) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    window->OutputGrant(schema, name, buffer, mode, kind, oid);
    return SplitLines(QString::fromUtf8(buffer.data()));
  }
  // Statement lines: each REVOKE or GRANT followed by its ";" line.
  static QStringList statements(const QStringList& grants) {
    QStringList lines;
    for (const QString& g : grants) lines << g << ";";
    return lines;
  }
  // Every privilege of a table taken from its owner: MAINTAIN as well from PostgreSQL 17 on.
  QStringList revokedFromOwner(const QString& object) const {
    QStringList privileges{"DELETE",  "INSERT",   "REFERENCES", "SELECT",
                           "TRIGGER", "TRUNCATE", "UPDATE"};
    if (tvxtest::serverMajor() >= 17) privileges << "MAINTAIN";
    QStringList lines;
    for (const QString& p : privileges)
      lines << QString("REVOKE %1 ON %2 FROM %3").arg(p, object, owner);
    return lines;
  }

  tvxtest::ScratchDatabase db{"tvx_grant"};
  QString owner;
  std::unique_ptr<TDatabaseWindow> window;
};

TEST_F(Grants, ObjectModeTurnsTheDefaultPrivilegesIntoTheHeldOnes) {
  const QString f = oidOf("app.f(integer, app.mood)");
  const QString g = oidOf("public.g()");
  const QString p = oidOf("public.p(integer)");
  const QString pick = oidOf("app.pick(float8, float8)");
  const struct {
    const char* schema;
    const char* name;
    const char* kind;
    QString oid;
    QStringList grants;
  } cases[] = {
      // Without an access list the object holds its default: nothing to write.
      {"public", "t_plain", "TABLE", {}, {}},
      // An access list emptied by revoking everything takes the owner's privileges away.
      {"public", "t_none", "TABLE", {}, revokedFromOwner("TABLE public.t_none")},
      // The owner's own item is its default: only the other grantees are written.
      {"public",
       "Orders",
       "TABLE",
       {},
       {"GRANT INSERT ON TABLE public.\"Orders\" TO tvx_alice",
        "GRANT SELECT ON TABLE public.\"Orders\" TO tvx_alice",
        "GRANT UPDATE ON TABLE public.\"Orders\" TO tvx_bob WITH GRANT OPTION",
        "GRANT SELECT ON TABLE public.\"Orders\" TO tvx_group"}},
      {"public", "v", "VIEW", {}, {"GRANT SELECT ON TABLE public.v TO tvx_bob"}},
      {"public",
       "s1",
       "SEQUENCE",
       {},
       {"GRANT USAGE ON SEQUENCE public.s1 TO tvx_alice WITH GRANT OPTION",
        "GRANT SELECT ON SEQUENCE public.s1 TO tvx_bob"}},
      // PUBLIC's default USAGE of a type, and EXECUTE of a routine, revoked.
      {"app",
       "mood",
       "TYPE",
       {},
       {"REVOKE USAGE ON TYPE app.mood FROM public", "GRANT USAGE ON TYPE app.mood TO tvx_bob",
        "GRANT USAGE ON TYPE app.mood TO tvx_alice WITH GRANT OPTION"}},
      {"app", "pair", "TYPE", {}, {}},
      // The argument types identify the routine; the schema of the log-on is left out of them.
      {"app",
       "f",
       "FUNCTION",
       f,
       {"REVOKE EXECUTE ON FUNCTION app.f(int4,app.mood) FROM public",
        "GRANT EXECUTE ON FUNCTION app.f(int4,app.mood) TO tvx_alice WITH GRANT OPTION",
        "GRANT EXECUTE ON FUNCTION app.f(int4,app.mood) TO tvx_group"}},
      {"public", "g", "FUNCTION", g, {}},
      {"public", "p", "PROCEDURE", p, {"GRANT EXECUTE ON PROCEDURE public.p(int4) TO tvx_bob"}},
      // An ordered-set aggregate is named by all its argument types in a row.
      {"app",
       "pick",
       "AGGREGATE",
       pick,
       {"GRANT EXECUTE ON FUNCTION app.pick(float8,float8) TO tvx_group"}},
      // Schemas (their own script carries their grants), and kinds without privileges here,
      // write nothing.
      {"app", "app", "SCHEMA", {}, {}},
      {"public", "pk", "PACKAGE", {}, {}},
      {"public", "no_such_table", "TABLE", {}, {}},
  };
  tvxtest::PgConn check = db.connect();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.name);
    const QStringList lines = grant(c.schema, c.name, 1, c.kind, c.oid);
    EXPECT_EQ(lines, statements(c.grants));
    // What was written runs on the server as it stands.
    for (const QString& statement : c.grants) check.exec(statement.toStdString());
  }
}

// MAINTAIN, a privilege of tables from PostgreSQL 17 on, is written like the others: in the
// object's script and in the script of the role that holds it.
TEST_F(Grants, MaintainIsWrittenWhereTheServerHasIt) {
  if (tvxtest::serverMajor() < 17) GTEST_SKIP() << "MAINTAIN came with PostgreSQL 17";
  db.session().exec("GRANT MAINTAIN ON public.v TO tvx_alice WITH GRANT OPTION");
  // The owner's own item is its default (MAINTAIN included): only the grantees are written.
  const QStringList grants{"GRANT SELECT ON TABLE public.v TO tvx_bob",
                           "GRANT MAINTAIN ON TABLE public.v TO tvx_alice WITH GRANT OPTION"};
  EXPECT_EQ(grant("public", "v", 1, "VIEW"), statements(grants));
  EXPECT_TRUE(grant("tvx_alice", "%", 2)
                  .contains("GRANT MAINTAIN ON TABLE public.v TO tvx_alice WITH GRANT OPTION"));
  // Run on a copy, the script gives it the same access list.
  tvxtest::PgConn check = db.connect();
  check.exec("CREATE VIEW public.v2 AS SELECT 1 AS x");
  for (QString statement : grants)
    check.exec(statement.replace("public.v ", "public.v2 ").toStdString());
  EXPECT_EQ(check.scalar("SELECT relacl::text FROM pg_class WHERE oid = 'public.v2'::regclass"),
            check.scalar("SELECT relacl::text FROM pg_class WHERE oid = 'public.v'::regclass"));
}

TEST_F(Grants, OwnerOptionDecidesTheSchemaOfTheObjectText) {
  const QString f = oidOf("app.f(integer, app.mood)");
  ScriptOption.Owner = 1;  // only outside the log-on schema ("public")
  EXPECT_EQ(grant("public", "v", 1, "VIEW"), statements({"GRANT SELECT ON TABLE v TO tvx_bob"}));
  EXPECT_EQ(grant("app", "f", 1, "FUNCTION", f).value(0),
            "REVOKE EXECUTE ON FUNCTION app.f(int4,app.mood) FROM public");
  ScriptOption.Owner = 2;  // never
  EXPECT_EQ(grant("app", "f", 1, "FUNCTION", f).value(0),
            "REVOKE EXECUTE ON FUNCTION f(int4,app.mood) FROM public");
}

TEST_F(Grants, RoleModeWritesWhatTheRoleHoldsOrOwns) {
  EXPECT_EQ(grant("tvx_bob", "%", 2),
            statements({"GRANT USAGE ON TYPE app.mood TO tvx_bob",
                        "GRANT UPDATE ON TABLE public.\"Orders\" TO tvx_bob WITH GRANT OPTION",
                        "GRANT EXECUTE ON PROCEDURE public.p(int4) TO tvx_bob",
                        "GRANT SELECT ON SEQUENCE public.s1 TO tvx_bob",
                        "GRANT SELECT ON TABLE public.v TO tvx_bob"}));

  // An owner holds its default unless some of it was revoked; privileges on columns alone
  // count; a role whose name is only part of another's holds nothing of that one.
  const std::string longer = "tvx_bob_" + std::to_string(::getpid());
  tvxtest::PgConn c = db.connect();
  c.exec("CREATE ROLE " + longer);
  struct DropRole {
    tvxtest::PgConn& c;
    std::string role;
    ~DropRole() { c.exec("DROP OWNED BY " + role + "; DROP ROLE " + role); }
  } dropRole{c, longer};
  c.exec(
      "CREATE TABLE public.bobs (a int); ALTER TABLE public.bobs OWNER TO tvx_bob;"
      "CREATE TABLE public.bobs_all (a int); ALTER TABLE public.bobs_all OWNER TO tvx_bob;"
      "REVOKE UPDATE ON public.bobs FROM tvx_bob; GRANT SELECT ON public.bobs TO tvx_alice;"
      "GRANT SELECT (a) ON public.t_none TO tvx_bob;"
      "GRANT SELECT ON public.t_plain TO " +
      longer);
  const QStringList lines = grant("tvx_bob", "%", 2);
  EXPECT_EQ(lines.filter("public.bobs"),
            statements({"REVOKE UPDATE ON TABLE public.bobs FROM tvx_bob"}).filter("bobs"));
  EXPECT_EQ(lines.filter("t_none"),
            statements({"GRANT SELECT (a) ON TABLE public.t_none TO tvx_bob"}).filter("t_none"));
  EXPECT_TRUE(lines.filter("t_plain").isEmpty());
}

TEST_F(Grants, TablespaceModeWritesCreateGrantsInTheFileEncoding) {
  const QString root = qEnvironmentVariable("TARVENIX_TEST_TABLESPACE_DIR");
  ASSERT_FALSE(root.isEmpty()) << "TARVENIX_TEST_TABLESPACE_DIR is not set";
  const QString name = QString("tvx_ts_grant_%1").arg(::getpid());
  const QString dir = root + "/" + name;
  ASSERT_TRUE(QDir().mkpath(dir));
  // The folder belongs to the server's user, as the sandbox's own folder does.
  struct stat rootOwner {};
  ASSERT_EQ(::stat(root.toLocal8Bit().constData(), &rootOwner), 0);
  ASSERT_EQ(::chown(dir.toLocal8Bit().constData(), rootOwner.st_uid, rootOwner.st_gid), 0);
  tvxtest::PgConn c = db.connect();
  c.exec(QString("CREATE TABLESPACE %1 LOCATION '%2'").arg(name, dir).toStdString());
  struct Drop {
    tvxtest::PgConn& c;
    QString name;
    ~Drop() { c.exec(("DROP TABLESPACE " + name).toStdString()); }
  } drop{c, name};
  c.exec(QString("GRANT CREATE ON TABLESPACE %1 TO tvx_alice WITH GRANT OPTION;"
                 "GRANT CREATE ON TABLESPACE %1 TO tvx_group")
             .arg(name)
             .toStdString());

  AppOption.Encoding = 3;  // UTF-16LE, without a byte-order mark
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  window->OutputGrant("ignored", name, buffer, 3, "", "");
  const QString expected = QString(
                               "GRANT CREATE ON TABLESPACE %1 TO tvx_alice WITH GRANT OPTION\n;\n"
                               "GRANT CREATE ON TABLESPACE %1 TO tvx_group\n;\n")
                               .arg(name);
  EXPECT_EQ(buffer.data(), EncodeText(expected, teUTF16LE, false));
}

TEST_F(Grants, ADatabaseErrorWritesNothing) {
  window->dbsMain->Close();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_THROW(window->OutputGrant("public", "t_plain", buffer, 1, "TABLE", ""), Exception);
  EXPECT_TRUE(buffer.data().isEmpty());
}

}  // namespace
