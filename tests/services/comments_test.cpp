// The reads of comments that the program's statements are built from: each gives the text the
// server keeps for that object (or column), NULL where there is none, and runs nothing a
// database's owner planted on the session's search path, whose operators of exactly the types a
// careless comparison meets (oid = integer, ...) would win over the catalog's.
#include "services/qosub_readscope.h"
#include "support/hostiledb.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <string>

namespace tvxtest {
namespace {

TEST(CommentReads, GiveTheServersTextsAndRunNothingPlanted) {
  requireServer();
  if (HasFailure()) return;
  const std::unique_ptr<HostileDatabase> hostile = HostileDatabase::Create("tvx_comments");
  hostile->asOwner(R"SQL(
CREATE SCHEMA notes;
CREATE TABLE notes.t (a integer, b text, c integer);
COMMENT ON TABLE notes.t IS 'the table';
COMMENT ON COLUMN notes.t.a IS 'column a';
COMMENT ON COLUMN notes.t.c IS 'column c';
CREATE TABLE notes.bare (x integer);
CREATE FUNCTION notes.f() RETURNS integer LANGUAGE sql AS 'SELECT 1';
COMMENT ON FUNCTION notes.f() IS 'the function';
)SQL");
  const std::string database = hostile->name();
  const std::string role = hostile->owner();
  hostile->watch().exec("COMMENT ON DATABASE \"" + database + "\" IS 'the database'");
  hostile->watch().exec("COMMENT ON ROLE \"" + role + "\" IS 'the role'");
  ASSERT_FALSE(hostile->PlantedRan()) << hostile->Report();

  // The test's own conditions name the catalog's operator: only the fragments are under test.
  const QString table = QStringLiteral(
      " FROM pg_catalog.pg_class C WHERE C.oid OPERATOR(pg_catalog.=) "
      "CAST('notes.t' AS pg_catalog.regclass)");
  const QString bare = QStringLiteral(
      " FROM pg_catalog.pg_class C WHERE C.oid OPERATOR(pg_catalog.=) "
      "CAST('notes.bare' AS pg_catalog.regclass)");
  const QString function = QStringLiteral(
      " FROM pg_catalog.pg_proc P WHERE P.oid OPERATOR(pg_catalog.=) "
      "CAST('notes.f()' AS pg_catalog.regprocedure)");
  const QString thisDatabase = QStringLiteral(
      " FROM pg_catalog.pg_database D WHERE D.datname OPERATOR(pg_catalog.=) "
      "pg_catalog.current_database()");
  const QString owner =
      QStringLiteral(" FROM pg_catalog.pg_roles R WHERE R.rolname OPERATOR(pg_catalog.=) ") +
      QStringLiteral("'%1'").arg(QString::fromStdString(role));
  const struct {
    const char* what;
    QString read;    // the fragment under test, with its FROM
    QString server;  // the same read by the server's own function
    const char* expected;
  } cases[] = {
      {"a table", CommentOf("C.oid", "pg_class") + table,
       "pg_catalog.obj_description(C.oid, 'pg_class')" + table, "the table"},
      {"its first column", CommentOf("C.oid", "pg_class", "1") + table,
       "pg_catalog.col_description(C.oid, 1)" + table, "column a"},
      {"a column without one", CommentOf("C.oid", "pg_class", "2") + table,
       "pg_catalog.col_description(C.oid, 2)" + table, "<NULL>"},
      {"its third column", CommentOf("C.oid", "pg_class", "3") + table,
       "pg_catalog.col_description(C.oid, 3)" + table, "column c"},
      {"a table without one", CommentOf("C.oid", "pg_class") + bare,
       "pg_catalog.obj_description(C.oid, 'pg_class')" + bare, "<NULL>"},
      {"a table's oid read as a type's", CommentOf("C.oid", "pg_type") + table,
       "pg_catalog.obj_description(C.oid, 'pg_type')" + table, "<NULL>"},
      {"a function", CommentOf("P.oid", "pg_proc") + function,
       "pg_catalog.obj_description(P.oid, 'pg_proc')" + function, "the function"},
      {"the database", SharedCommentOf("D.oid", "pg_database") + thisDatabase,
       "pg_catalog.shobj_description(D.oid, 'pg_database')" + thisDatabase, "the database"},
      {"a role", SharedCommentOf("R.oid", "pg_authid") + owner,
       "pg_catalog.shobj_description(R.oid, 'pg_authid')" + owner, "the role"},
      {"the database's oid read as a role's", SharedCommentOf("D.oid", "pg_authid") + thisDatabase,
       "pg_catalog.shobj_description(D.oid, 'pg_authid')" + thisDatabase, "<NULL>"},
  };
  // A superuser's session in the database as it gives one: its path (the database's and the
  // role's setting) is trap, public, pg_catalog.
  const PgConn user(connInfoFor(database));
  ASSERT_EQ(user.scalar("SHOW search_path"), "trap, public, pg_catalog");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The server's functions are safe on the watch session's path, pg_catalog alone.
    EXPECT_EQ(hostile->watch().scalar(("SELECT " + c.server).toStdString()), c.expected);
    EXPECT_EQ(user.scalar(("SELECT " + c.read).toStdString()), c.expected);
  }
  // The join form, column by column, in one statement.
  EXPECT_EQ(user.rows(("SELECT A.attname, D.description FROM pg_catalog.pg_attribute A" +
                       CommentJoin("D", "A.attrelid", "pg_class", "A.attnum") +
                       "WHERE A.attrelid OPERATOR(pg_catalog.=) CAST('notes.t' AS "
                       "pg_catalog.regclass) AND A.attnum OPERATOR(pg_catalog.>) 0 ORDER BY "
                       "A.attnum")
                          .toStdString()),
            (std::vector<std::string>{"a|column a", "b|<NULL>", "c|column c"}));
  EXPECT_FALSE(hostile->PlantedRan()) << hostile->Report();
}

}  // namespace
}  // namespace tvxtest
