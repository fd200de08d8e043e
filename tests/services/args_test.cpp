// Routine argument texts, the package catalog text and the reload broadcast.
#include "platform/db/dbtest.h"
#include "platform/ui/messages.h"
#include "services/qosub_args.h"
#include "support/pgtest.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

// A stand-in for the connection window class: the broadcast knows it by its class name only.
class TfrmObject : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  // Shared by all instances and by the derived class, and it outlives a test, so a test clears it
  // before counting on its content.
  static inline QStringList Log;

 protected:
  // The reload event is recorded and ends here; everything else must still reach QWidget, or the
  // windows would not show and activate normally.
  bool event(QEvent* e) override {
    if (e->type() == WM_RELOAD) {
      Log << objectName();
      return true;
    }
    return QWidget::event(e);
  }
};

// Q_OBJECT gives this class a meta-object of its own: its className() differs from the base's
// while inherits("TfrmObject") still holds. The broadcast has to reach it as well.
class TfrmObjectChild : public TfrmObject {
  Q_OBJECT
 public:
  using TfrmObject::TfrmObject;
};

namespace {

// Sets just the fields the formatting tests vary. The type is the catalog name, such as int4 or
// _int4, not the SQL spelling integer or integer[].
TFuncArgument Arg(const char* mode, const char* schema, const char* type, bool order = false) {
  TFuncArgument a;
  a.strMode = mode;
  a.strSchema = schema;
  a.strTypeNaOri = type;
  a.blnOrder = order;
  return a;
}

}  // namespace

// Routines of every argument shape: the argument list read from the catalogs names each one so
// that DROP finds exactly it among its overloads.
TEST(GetFunctionArguments, ListsIdentifyRoutinesOnServer) {
  tvxtest::requireServer();
  tvxtest::ScratchDatabase db("args");
  auto conn = dbtest::Connect(db);
  // With finalfunc_extra the final function takes the state, the direct arguments and then one
  // argument for each aggregated input, hence os_f1(int[], float8, int) for os1(float8 ORDER BY
  // int). The os_ helpers are not dropped in the loop, and the closing count leaves them out by
  // their prefix; os0, os1 and os2 have no underscore there and are still counted.
  conn->ExecScript(R"SQL(
CREATE SCHEMA acct;
CREATE DOMAIN acct."Money" AS numeric(12,2);
CREATE TYPE public.mood AS ENUM ('a');
CREATE FUNCTION f() RETURNS int LANGUAGE sql AS 'SELECT 1';
CREATE FUNCTION f(a int) RETURNS int LANGUAGE sql AS 'SELECT 1';
CREATE FUNCTION f(a text, b public.mood DEFAULT 'a') RETURNS int LANGUAGE sql AS 'SELECT 1';
CREATE FUNCTION g(a integer, OUT b text) LANGUAGE sql AS 'SELECT ''x''';
CREATE FUNCTION h(INOUT x numeric, m acct."Money", OUT "Y" int) LANGUAGE sql AS 'SELECT 1::numeric, 2';
CREATE FUNCTION v(sep text, VARIADIC vals int[]) RETURNS int LANGUAGE sql AS 'SELECT 1';
CREATE FUNCTION t(x int) RETURNS TABLE (a int, "B" text) LANGUAGE sql AS 'SELECT 1, ''b''';
CREATE FUNCTION os_s(state int[], v int) RETURNS int[] LANGUAGE sql AS 'SELECT state || v';
CREATE FUNCTION os_f0(state int[], v int) RETURNS int LANGUAGE sql AS 'SELECT 0';
CREATE FUNCTION os_f1(state int[], d float8, v int) RETURNS int LANGUAGE sql AS 'SELECT 1';
CREATE FUNCTION os_f2(state int[], d float8, e text, v int) RETURNS int LANGUAGE sql AS 'SELECT 2';
CREATE AGGREGATE agg_sum(int) (sfunc = int4pl, stype = int);
CREATE AGGREGATE os0(ORDER BY int) (sfunc = os_s, stype = int[], finalfunc = os_f0, finalfunc_extra);
CREATE AGGREGATE os1(float8 ORDER BY int) (sfunc = os_s, stype = int[], finalfunc = os_f1, finalfunc_extra);
CREATE AGGREGATE os2(float8, text ORDER BY int) (sfunc = os_s, stype = int[], finalfunc = os_f2, finalfunc_extra);
)SQL");
  // Procedures take OUT arguments from PostgreSQL 14 on.
  const bool procedureOut = tvxtest::serverMajor() >= 14;
  // The same flag picks the row for p in the cases below, so the two must change together. The
  // signature is p(integer,text) either way, because an OUT argument is no part of it.
  conn->ExecSQL(procedureOut ? "CREATE PROCEDURE p(a int, INOUT b text, OUT c int) LANGUAGE "
                               "plpgsql AS 'BEGIN c := 1; END'"
                             : "CREATE PROCEDURE p(a int, INOUT b text) LANGUAGE plpgsql AS "
                               "'BEGIN NULL; END'");

  // Mode 5 holds what identifies a routine, mode 6 every argument. For h that is
  // "numeric",acct."Money" against the same list with int4 for the OUT argument at its end.
  struct Case {
    const char* signature;  // regprocedure text of the routine
    const char* kind;       // for DROP
    const char* mode5;      // FormatArgumentList mode 5, default schema public
    const char* mode6;
    const char* names;  // argument names joined by ","
    const char* modes;
  };
  // Unnamed arguments still count as empty names in the joined text: one gives "", two give ","
  // and three give ",,". An aggregate without direct arguments keeps the space before ORDER BY.
  const Case cases[] = {
      {"f()", "FUNCTION", "", "", "", ""},
      {"f(integer)", "FUNCTION", "int4", "int4", "a", "i"},
      {"f(text,mood)", "FUNCTION", "text,mood", "text,mood", "a,b", "i,i"},
      {"g(integer)", "FUNCTION", "int4", "int4,text", "a,b", "i,o"},
      {"h(numeric,acct.\"Money\")", "FUNCTION", "\"numeric\",acct.\"Money\"",
       "\"numeric\",acct.\"Money\",int4", "x,m,Y", "b,i,o"},
      {"v(text,integer[])", "FUNCTION", "text,_int4", "text,_int4", "sep,vals", "i,v"},
      {"t(integer)", "FUNCTION", "int4", "int4,int4,text", "x,a,B", "i,t,t"},
      procedureOut
          ? Case{"p(integer,text)", "PROCEDURE", "int4,text", "int4,text,int4", "a,b,c", "i,b,o"}
          : Case{"p(integer,text)", "PROCEDURE", "int4,text", "int4,text", "a,b", "i,b"},
      {"agg_sum(integer)", "AGGREGATE", "int4", "int4", "", "i"},
      {"os0(integer)", "AGGREGATE", " ORDER BY int4", " ORDER BY int4", "", "i"},
      {"os1(double precision,integer)", "AGGREGATE", "float8 ORDER BY int4", "float8 ORDER BY int4",
       ",", "i,i"},
      {"os2(double precision,text,integer)", "AGGREGATE", "float8,text ORDER BY int4",
       "float8,text ORDER BY int4", ",,", "i,i,i"},
  };

  // Declared after the connection, which is declared after the database: destruction runs in
  // reverse, so each goes before what it uses.
  TFDQuery query;
  query.SetConnection(conn.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    // Resolved before the DROP below, since the cast to regprocedure fails once the routine is
    // gone.
    const QString oid =
        dbtest::Scalar(*conn, QString("SELECT '%1'::regprocedure::oid").arg(c.signature));
    // Starts with one leftover element to show that the call replaces the array: an appended
    // result would turn the names "a" into ",a".
    FncArgArray args{TFuncArgument()};
    ASSERT_TRUE(GetFunctionArguments(oid.toUInt(), &query, args, tvxtest::serverVersionNum()));
    // The one query object serves every round, so each call has to leave it closed.
    EXPECT_FALSE(query.Active());
    QString mode5, mode6;
    FormatArgumentList(args, 5, "public", mode5, false);
    FormatArgumentList(args, 6, "public", mode6, false);
    EXPECT_EQ(mode5, c.mode5);
    EXPECT_EQ(mode6, c.mode6);
    QStringList names, modes, types;
    for (const TFuncArgument& a : args) {
      names << a.strArgName;
      modes << a.strMode;
      // Checked against the server's own format_type. proallargtypes is NULL when a routine has
      // input arguments only, so the expected text falls back to proargtypes, and the ordinality
      // keeps the argument order.
      types << a.strTypeNaCon;
    }
    EXPECT_EQ(names.join(','), c.names);
    EXPECT_EQ(modes.join(','), c.modes);
    // The format_type text of each argument, in argument order.
    EXPECT_EQ(types.join(','),
              dbtest::Scalar(*conn,
                             "SELECT string_agg(format_type(t, NULL), ',' ORDER BY n) "
                             "FROM pg_proc, unnest(COALESCE(proallargtypes, "
                             "proargtypes::oid[])) WITH ORDINALITY AS u(t, n) WHERE oid = " +
                                 oid));

    const QString name = QString(c.signature).section('(', 0, 0);
    // The real proof of mode 5: the server has to accept the list as it stands, as in DROP
    // AGGREGATE os1(float8 ORDER BY int4).
    EXPECT_NO_THROW(conn->ExecSQL(QString("DROP %1 %2(%3)").arg(c.kind, name, mode5)));
    // Counted by OID and not by name, so that dropping another of the three overloads of f would
    // be noticed.
    EXPECT_EQ(dbtest::Scalar(*conn, "SELECT count(*) FROM pg_proc WHERE oid = " + oid), "0");
  }
  // An OID no routine has (the largest unsigned one): no arguments, still a success.
  FncArgArray none{TFuncArgument()};
  EXPECT_TRUE(GetFunctionArguments(4294967295U, &query, none, 150000));
  EXPECT_TRUE(none.isEmpty());
  EXPECT_FALSE(query.Active());
  // Every overload went by its own list: nothing of the fixture is left.
  EXPECT_EQ(dbtest::Scalar(*conn,
                           "SELECT count(*) FROM pg_proc WHERE pronamespace = "
                           "'public'::regnamespace AND proname !~ '^os_'"),
            "0");
}

TEST(GetFunctionArguments, OlderServersAsText) {
  // 90300 is PostgreSQL 9.3 in server_version_num form. For it the order number is a constant 0
  // and pg_aggregate is not read. The texts are compared to the letter, so even a change in the
  // spacing of the query fails here.
  const QString sql = GetFunctionArgumentsSQL(90300);
  EXPECT_TRUE(
      sql.endsWith(",       0                                     AS OrderNum FROM   "
                   "pg_catalog.pg_proc           AS Prc WHERE  Prc.oid = :OID ORDER BY     "
                   "Prc.proname"));
  EXPECT_FALSE(sql.contains("pg_aggregate"));
  EXPECT_TRUE(
      sql.startsWith(" SELECT Prc.oid,       CASE          WHEN Prc.proallargtypes IS NULL"
                     "            THEN  pg_catalog.array_to_string(Prc.proargtypes, '\r\n')"));
  EXPECT_EQ(GetArgumentTypesSQL(0), "");
}

TEST(FormatArgumentList, SelectsModesAndQualifiesTypes) {
  // One argument of each mode letter, in the order in which modes 0 to 4 select them: i, o, b, v,
  // t. Mode 5 joins i, b and v, and mode 6 takes all five.
  const FncArgArray inOut{Arg("i", "pg_catalog", "int4"), Arg("o", "pg_catalog", "text"),
                          Arg("b", "acct", "Money"), Arg("v", "public", "_int4"),
                          Arg("t", "pg_catalog", "bool")};
  struct Case {
    int mode;
    QString omit;
    QString expected;
  };
  // The omitted schema decides the prefix: _int4 from public is bare when public is omitted and
  // public._int4 when acct is. Types of pg_catalog stay bare in every row.
  const Case cases[] = {
      {0, "public", "int4"},
      {1, "public", "text"},
      {2, "public", "acct.\"Money\""},
      {2, "acct", "\"Money\""},
      {3, "public", "_int4"},
      {3, "acct", "public._int4"},
      {4, "public", "bool"},
      {5, "public", "int4,acct.\"Money\",_int4"},
      {6, "public", "int4,text,acct.\"Money\",_int4,bool"},
  };
  for (const Case& c : cases) {
    // Filled beforehand to show that the result overwrites the text instead of being added to it.
    QString text = "stale";
    FormatArgumentList(inOut, c.mode, c.omit, text, false);
    EXPECT_EQ(text, c.expected) << c.mode;
  }
  QString text;
  // The last argument set to true quotes even a name that needs no quotes.
  FormatArgumentList(inOut, 0, "public", text, true);
  EXPECT_EQ(text, "\"int4\"");
  // The text still holds the previous result here, so an empty list has to clear it.
  FormatArgumentList({}, 6, "public", text, false);
  EXPECT_EQ(text, "");
}

TEST(FormatArgumentList, AggregatedArgumentsFollowOrderBy) {
  QString text;
  // The flag on the second argument puts ORDER BY where the comma would have been.
  FormatArgumentList({Arg("i", "pg_catalog", "float8"), Arg("i", "pg_catalog", "int4", true)}, 5,
                     "public", text, false);
  EXPECT_EQ(text, "float8 ORDER BY int4");
  // With every argument flagged nothing precedes ORDER BY, and its leading space remains.
  FormatArgumentList({Arg("i", "pg_catalog", "int4", true), Arg("i", "sales", "Money", true)}, 5,
                     "public", text, false);
  EXPECT_EQ(text, " ORDER BY int4,\"Money\"");  // never schema-qualified
}

TEST(PackageCatalog, TextForOlderServers) {
  EXPECT_EQ(GetPackageCatalogSQL(90100),
            " ( SELECT oid                                    AS \"oid\""
            " , nspname                                AS \"pkgname\""
            " , pg_namespace.nspparent                 AS \"pkgnamespace\""
            " , nspowner                               AS \"pkgowner\""
            " , pg_catalog.edb_get_packageheaddef(oid) AS \"pkgheadsrc\""
            " , pg_catalog.edb_get_packagebodydef(oid) AS \"pkgbodysrc\""
            " , 'P'::char                              AS pkgproperties"
            " , nspacl                                 AS \"pkgacl\""
            " FROM pg_catalog.pg_namespace WHERE pg_namespace.nspparent != 0::pg_catalog.oid ) ");
  // From 90200 on a second condition on nspobjecttype joins the one on nspparent.
  EXPECT_TRUE(GetPackageCatalogSQL(90200).endsWith(
      " FROM pg_catalog.pg_namespace WHERE (pg_namespace.nspparent != 0::pg_catalog.oid) AND"
      " (pg_namespace.nspobjecttype = 0) ) "));
  // The element query does not differ between these two versions, and it ends in AS, so an alias
  // has to follow it.
  EXPECT_EQ(GetPackageElementSQL(90100), GetPackageElementSQL(150000));
  EXPECT_TRUE(GetPackageElementSQL(0).endsWith(" ) AS "));
}

TEST(BroadcastReload, ReachesEveryConnectionWindowFrontFirst) {
  BroadcastReload();  // no main window at all: nothing happens
  TfrmObject::Log.clear();

  QMainWindow main;
  auto* area = new QMdiArea;
  main.setCentralWidget(area);
  // The subwindow takes over the widget, the area the subwindow and the main window the area, so
  // nothing is deleted by hand.
  auto add = [area](QWidget* w, const char* name) {
    w->setObjectName(name);
    area->addSubWindow(w)->show();
  };
  add(new TfrmObject, "first");
  add(new QWidget, "editor");
  add(new TfrmObjectChild, "second");
  add(new TfrmObject, "third");
  main.show();
  // subWindowList() is in creation order by default, so this brings "first" to the front. Behind
  // it the windows stand latest shown first, which gives first, third, second; creation order
  // would give first, second, third.
  area->setActiveSubWindow(area->subWindowList().at(0));

  BroadcastReload();
  EXPECT_EQ(TfrmObject::Log, (QStringList{"first", "third", "second"}));
}

TEST(IsMultiByteChar, ByEncodedLength) {
  // Positions count from 1 in UTF-16 units, so 4 is the first half of the emoji's surrogate pair.
  // The half-width ｱ is multi-byte too, as its encoding counts and not its width on screen.
  // Positions 0 and 99 lie outside the text and give false.
  const QString s = QString::fromUtf8("aあｱ😀");
  EXPECT_FALSE(IsMultiByteChar(s, 1));
  EXPECT_TRUE(IsMultiByteChar(s, 2));
  EXPECT_TRUE(IsMultiByteChar(s, 3));
  EXPECT_TRUE(IsMultiByteChar(s, 4));
  EXPECT_FALSE(IsMultiByteChar(s, 0));
  EXPECT_FALSE(IsMultiByteChar(s, 99));
}

#include "args_test.moc"
#include "support/qtprint.h"
