// Which texts may hold more than one statement: a statement the program composes goes alone,
// a script the user runs goes whole. And the string-literal setting every connection keeps.
#include "dbtest.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using tvxtest::requireServer;
using tvxtest::ScratchDatabase;

QString VictimRows(TFDConnection& conn) {
  return dbtest::Scalar(conn,
                        "SELECT CASE WHEN to_regclass('public.victim') IS NULL THEN 'dropped'"
                        " ELSE (SELECT count(*)::text FROM public.victim) END");
}

// Every way a composed statement reaches the server refuses a text with a second statement,
// and nothing of either runs.
TEST(Protocol, AComposedStatementNeverCarriesASecondOne) {
  requireServer();
  ScratchDatabase db("tvx_db_proto");
  auto conn = dbtest::Connect(db);
  conn->ExecSQL("CREATE TABLE public.victim (id int)");
  conn->ExecSQL("INSERT INTO public.victim VALUES (1)");

  struct Case {
    const char* name;
    std::function<void(TFDConnection&)> run;
  };
  const QString twice = "DELETE FROM public.victim; DROP TABLE public.victim";
  const Case cases[] = {
      {"connection ExecSQL", [&](TFDConnection& c) { c.ExecSQL(twice); }},
      {"query ExecSQL",
       [&](TFDConnection& c) {
         TFDQuery q;
         q.SetConnection(&c);
         q.ExecSQL(twice);
       }},
      {"query ExecSQL without parameter creation",
       [&](TFDConnection& c) {
         TFDQuery q;
         q.SetConnection(&c);
         q.ResourceOptions.ParamCreate = false;
         q.ExecSQL("DELETE FROM public.victim WHERE id = 1; DROP TABLE public.victim");
       }},
      {"query Open",
       [&](TFDConnection& c) {
         TFDQuery q;
         q.SetConnection(&c);
         q.Open("SELECT * FROM public.victim; DROP TABLE public.victim");
       }},
      {"query with a parameter",
       [&](TFDConnection& c) {
         TFDQuery q;
         q.SetConnection(&c);
         q.SQL.SetText("DELETE FROM public.victim WHERE id = :ID; DROP TABLE public.victim");
         q.ParamByName("ID").SetAsInteger(1);
         q.ExecSQL();
       }},
      {"inside a transaction",
       [&](TFDConnection& c) {
         c.StartTransaction();
         try {
           c.ExecSQL(twice);
         } catch (...) {
           c.Rollback();
           throw;
         }
         c.Commit();
       }},
  };
  for (const Case& c : cases) {
    try {
      c.run(*conn);
      ADD_FAILURE() << c.name << ": the server took two statements";
    } catch (const EFDDBEngineException& e) {
      EXPECT_EQ(e.SQLState(), "42601") << c.name << ": " << e.Message().toStdString();
    }
    EXPECT_EQ(VictimRows(*conn), "1") << c.name;
    EXPECT_FALSE(conn->InTransaction()) << c.name;
  }
  // One statement with its terminator is still one statement.
  EXPECT_EQ(conn->ExecSQL("UPDATE public.victim SET id = 2;"), 1);
}

// A script the user runs goes as written, every statement of it; with a parameter it is one
// statement again.
TEST(Protocol, AUserScriptRunsWhole) {
  requireServer();
  ScratchDatabase db("tvx_db_proto_script");
  auto conn = dbtest::Connect(db);
  conn->ExecSQL("CREATE TABLE public.victim (id int)");
  EXPECT_EQ(conn->ExecScript("INSERT INTO public.victim VALUES (1); INSERT INTO public.victim "
                             "VALUES (2), (3)"),
            2);
  EXPECT_EQ(VictimRows(*conn), "3");

  TFDQuery q;
  q.SetConnection(conn.get());
  q.ResourceOptions.UserScript = true;
  q.ExecSQL("DELETE FROM public.victim WHERE id = 1; DELETE FROM public.victim WHERE id = 2");
  EXPECT_EQ(q.RowsAffected(), 1);
  EXPECT_EQ(VictimRows(*conn), "1");

  q.SQL.SetText("DELETE FROM public.victim WHERE id = :ID; DROP TABLE public.victim");
  q.ParamByName("ID").SetAsInteger(3);
  EXPECT_THROW(q.ExecSQL(), EFDDBEngineException);
  EXPECT_EQ(VictimRows(*conn), "1");
}

// A query the program runs inside a transaction the user holds leaves no snapshot behind: the
// server would keep dead rows for it, and CREATE INDEX CONCURRENTLY anywhere would wait for it.
TEST(Protocol, AReadInsideAHeldTransactionKeepsNoSnapshot) {
  requireServer();
  ScratchDatabase db("tvx_db_proto_portal");
  auto conn = dbtest::Connect(db);
  conn->StartTransaction();
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT 42"), "42");
  const std::string xmin =
      db.session().scalar("SELECT backend_xmin IS NULL FROM pg_stat_activity WHERE pid = " +
                          std::to_string(conn->BackendPID()));
  EXPECT_EQ(xmin, "t");
  EXPECT_TRUE(conn->InTransaction());
  conn->Rollback();
}

// A database (or role) that turns standard_conforming_strings off does not change how the
// connection reads a literal, nor does a script of the user's that turns it off for a while.
TEST(Protocol, LiteralsReadWithStandardConformingStringsOn) {
  requireServer();
  ScratchDatabase db("tvx_db_proto_scs");
  tvxtest::adminSession().exec("ALTER DATABASE " + db.name() +
                               " SET standard_conforming_strings = off");
  auto conn = dbtest::Connect(db);
  EXPECT_EQ(dbtest::Scalar(*conn, "SHOW standard_conforming_strings"), "on");
  conn->ExecSQL("CREATE TABLE public.t (v text)");
  conn->ExecSQL(R"(INSERT INTO public.t VALUES ('C:\temp\new'))");
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT v FROM public.t"), R"(C:\temp\new)");

  conn->ExecScript("SET standard_conforming_strings = off");
  conn->ExecSQL(R"(UPDATE public.t SET v = 'x\''; DROP TABLE public.t; --')");
  EXPECT_EQ(dbtest::Scalar(*conn, "SELECT v FROM public.t"), R"(x\'; DROP TABLE public.t; --)");
  EXPECT_EQ(dbtest::Scalar(*conn, "SHOW standard_conforming_strings"), "on");
}

}  // namespace
