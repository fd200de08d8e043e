// Editing query results: key-based writes, read-only results, concurrent changes, and the
// transaction a change runs in.
#include "dbtest.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace tvxtest;

namespace {

class Editing : public ::testing::Test {
 protected:
  void SetUp() override {
    requireServer();
    conn = dbtest::Connect(db);
    conn->ExecScript(
        "CREATE TABLE item (id int PRIMARY KEY, name text NOT NULL, qty int DEFAULT 5,"
        " note varchar(20), gen int GENERATED ALWAYS AS (qty * 2) STORED);"
        "INSERT INTO item VALUES (1, 'one', 1, NULL), (2, 'two', 2, 'n');"
        "CREATE TABLE ukey (code text NOT NULL UNIQUE, v int);"
        "INSERT INTO ukey VALUES ('a', 1), ('b', 2);"
        "CREATE TABLE idt (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, v text);"
        "CREATE TABLE nokey (a int, b int); INSERT INTO nokey VALUES (1, 2);"
        "CREATE TABLE nullkey (code text UNIQUE, v int); INSERT INTO nullkey VALUES ('a', 1);"
        "CREATE VIEW item_view AS SELECT id, name FROM item;");
    q.SetConnection(conn.get());
  }
  std::string Rows(const std::string& sql) {
    std::string out;
    for (const auto& r : other.rows(sql)) out += (out.empty() ? "" : ";") + r;
    return out;
  }

  ScratchDatabase db{"tvx_db_edit"};
  std::unique_ptr<TFDConnection> conn;
  PgConn other{db.connInfo()};
  TFDQuery q;
};

TEST_F(Editing, UpdateInsertDeleteByPrimaryKey) {
  q.Open("SELECT id, name, qty, note, gen FROM item ORDER BY id");
  ASSERT_TRUE(q.CanModify());
  EXPECT_TRUE(q.FieldByName("gen")->ReadOnly());
  EXPECT_FALSE(q.FieldByName("name")->ReadOnly());
  EXPECT_TRUE(q.FieldByName("name")->Required());
  EXPECT_FALSE(q.FieldByName("qty")->Required());

  q.Edit();
  EXPECT_EQ(q.State(), dsEdit);
  q.FieldByName("name")->SetAsString("uno");
  q.FieldByName("qty")->SetAsInteger(10);
  EXPECT_TRUE(q.Modified());
  q.Post();
  EXPECT_EQ(q.State(), dsBrowse);
  EXPECT_EQ(q.FieldByName("gen")->AsInteger(), 20);  // read back from the server
  // No transaction was open: the change is committed at once.
  EXPECT_EQ(Rows("SELECT id, name, qty FROM item ORDER BY id"), "1|uno|10;2|two|2");

  q.Insert();
  EXPECT_EQ(q.State(), dsInsert);
  q.FieldByName("id")->SetAsInteger(3);
  q.FieldByName("name")->SetAsString("three");
  q.Post();
  EXPECT_EQ(q.FieldByName("qty")->AsInteger(), 5);  // the column default
  EXPECT_EQ(q.FieldByName("gen")->AsInteger(), 10);
  EXPECT_EQ(q.RecordCount(), 3);
  EXPECT_EQ(q.RecNo(), 1);  // inserted before the current record

  q.Last();
  EXPECT_EQ(q.FieldByName("id")->AsInteger(), 2);
  q.Delete();
  EXPECT_EQ(q.RecordCount(), 2);
  EXPECT_EQ(Rows("SELECT id, name, qty, gen FROM item ORDER BY id"), "1|uno|10|20;3|three|5|10");

  // NULL and empty texts: an empty text clears a number, but stays a text for strings.
  q.First();
  q.Edit();
  q.FieldByName("qty")->SetAsString("");
  q.FieldByName("note")->SetAsString("");
  EXPECT_THROW(q.FieldByName("qty")->SetAsString("12x"), EDatabaseError);
  EXPECT_THROW(q.FieldByName("gen")->SetAsInteger(1), EDatabaseError);  // generated column
  q.Post();
  EXPECT_EQ(Rows("SELECT id, qty IS NULL, note FROM item WHERE id = 3"), "3|t|");
}

// One rule for an empty (or blank) text written to a field, whatever the kind: it is the empty
// value of a type that has one, and NULL for every other type, whose input would refuse it.
TEST_F(Editing, EmptyTextIsTheEmptyValueOrNull) {
  conn->ExecScript(
      "CREATE TYPE mood AS ENUM ('sad', 'happy');"
      "CREATE TYPE pair AS (a text, b int);"
      "CREATE DOMAIN label AS varchar(10);"
      "CREATE TABLE kinds (id int PRIMARY KEY, t text, v varchar(5), c char(3), n name,"
      " b bytea, l label, x xml, j jsonb, e mood, p pair, u uuid, d date, ts timestamptz,"
      " a int[], i interval, num numeric, f float8, k int, flag boolean, r int4range, ip inet);"
      "INSERT INTO kinds VALUES (1, 't', 'v', 'c', 'n', '\\x01', 'l', '<x/>', '{}', 'sad',"
      " '(a,1)', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '2024-01-31', '2024-01-31 12:00+00',"
      " '{1}', '1 day', 1.5, 2.5, 3, true, '[1,2)', '127.0.0.1');");
  const struct {
    const char* column;
    const char* empty;  // the value's text after "" was written ("<NULL>" for NULL)
    const char* blank;  // after "  "
  } kinds[] = {
      {"t", "", "  "},
      {"v", "", "  "},
      {"c", "", ""},  // char(n) pads; its text drops the padding
      {"n", "", "  "},
      {"b", "\\x", "\\x2020"},
      {"l", "", "  "},
      {"x", "", "  "},
      {"j", "<NULL>", "<NULL>"},
      {"e", "<NULL>", "<NULL>"},
      {"p", "<NULL>", "<NULL>"},
      {"u", "<NULL>", "<NULL>"},
      {"d", "<NULL>", "<NULL>"},
      {"ts", "<NULL>", "<NULL>"},
      {"a", "<NULL>", "<NULL>"},
      {"i", "<NULL>", "<NULL>"},
      {"num", "<NULL>", "<NULL>"},
      {"f", "<NULL>", "<NULL>"},
      {"k", "<NULL>", "<NULL>"},
      {"flag", "<NULL>", "<NULL>"},
      {"r", "<NULL>", "<NULL>"},
      {"ip", "<NULL>", "<NULL>"},
  };
  for (const bool blank : {false, true}) {
    conn->ExecScript(
        "UPDATE kinds SET t = 't', v = 'v', c = 'c', n = 'n', b = '\\x01',"
        " l = 'l', x = '<x/>', j = '{}', e = 'sad', p = '(a,1)',"
        " u = 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', d = '2024-01-31',"
        " ts = '2024-01-31 12:00+00', a = '{1}', i = '1 day', num = 1.5,"
        " f = 2.5, k = 3, flag = true, r = '[1,2)', ip = '127.0.0.1'");
    q.Open("SELECT * FROM kinds");
    ASSERT_TRUE(q.CanModify());
    q.Edit();
    for (const auto& k : kinds) q.FieldByName(k.column)->SetAsString(blank ? "  " : "");
    q.Post();
    for (const auto& k : kinds)
      EXPECT_EQ(
          other.scalar(std::string("SELECT coalesce(") + k.column + "::text, '<NULL>') FROM kinds"),
          blank ? k.blank : k.empty)
          << k.column << (blank ? " after a blank text" : " after an empty text");
  }
}

TEST_F(Editing, UniqueNotNullKeyAndChangedKey) {
  q.Open("SELECT v, code FROM ukey ORDER BY code");
  ASSERT_TRUE(q.CanModify());
  q.Edit();
  q.FieldByName("code")->SetAsString("z");
  q.Post();
  q.Edit();  // found again by its new key
  q.FieldByName("v")->SetAsInteger(9);
  q.Post();
  EXPECT_EQ(Rows("SELECT code, v FROM ukey ORDER BY code"), "b|2;z|9");
}

TEST_F(Editing, IdentityKeyComesBackFromTheServer) {
  q.Open("SELECT id, v FROM idt");
  EXPECT_TRUE(q.FieldByName("id")->ReadOnly());
  q.Append();
  q.FieldByName("v")->SetAsString("first");
  q.Post();
  const int id = q.FieldByName("id")->AsInteger();
  EXPECT_GT(id, 0);
  q.Edit();
  q.FieldByName("v")->SetAsString("changed");
  q.Post();
  EXPECT_EQ(Rows("SELECT id, v FROM idt"), std::to_string(id) + "|changed");
}

TEST_F(Editing, ResultsWithoutAUsableKeyAreReadOnly) {
  const char* readOnly[] = {
      "SELECT i.id, i.name, u.code FROM item i JOIN ukey u ON u.v = i.qty",  // two tables
      "SELECT a, b FROM nokey",                                              // no key
      "SELECT code, v FROM nullkey",     // unique key on a nullable column
      "SELECT id, name FROM item_view",  // a view
      "SELECT name, qty FROM item",      // key not in the result
      "SELECT 1 AS a, 'x' AS b",         // no table at all
  };
  for (const char* sql : readOnly) {
    q.Open(sql);
    EXPECT_FALSE(q.CanModify()) << sql;
    EXPECT_TRUE(q.Fields()[0]->ReadOnly()) << sql;
    try {
      q.Edit();
      ADD_FAILURE() << "editing allowed: " << sql;
    } catch (const EDatabaseError& e) {
      EXPECT_FALSE(e.Message().isEmpty());
    }
    EXPECT_EQ(q.State(), dsBrowse) << sql;
    EXPECT_THROW(q.Delete(), EDatabaseError) << sql;
  }
  // Expression columns beside the key are shown but not written.
  q.Open("SELECT id, upper(name) AS up, name FROM item ORDER BY id");
  EXPECT_TRUE(q.CanModify());
  EXPECT_TRUE(q.FieldByName("up")->ReadOnly());
  // A query opened read-only never becomes editable.
  q.Close();
  q.UpdateOptions.ReadOnly = true;
  q.Open("SELECT id, name FROM item");
  EXPECT_FALSE(q.CanModify());
}

TEST_F(Editing, ChangesByOthersAreReportedNotOverwritten) {
  q.Open("SELECT id, name, qty FROM item ORDER BY id");
  other.exec("UPDATE item SET name = 'theirs' WHERE id = 1");
  other.exec("DELETE FROM item WHERE id = 2");

  q.Edit();
  q.FieldByName("name")->SetAsString("mine");
  EXPECT_THROW(q.Post(), EDatabaseError);
  EXPECT_EQ(q.State(), dsEdit);  // the user's input is kept
  q.Cancel();
  EXPECT_EQ(Rows("SELECT name FROM item WHERE id = 1"), "theirs");

  // A column nobody else touched can still be written; the re-read row shows their change.
  q.Edit();
  q.FieldByName("qty")->SetAsInteger(7);
  q.Post();
  EXPECT_EQ(q.FieldByName("name")->AsString(), "theirs");

  q.Next();
  EXPECT_THROW(q.Delete(), EDatabaseError);
  EXPECT_EQ(q.RecordCount(), 2);
  EXPECT_FALSE(conn->InTransaction());
}

TEST_F(Editing, ChangesInsideAHeldTransaction) {
  conn->ExecSQL("BEGIN");
  q.Open("SELECT id, name FROM item ORDER BY id");
  q.Append();
  q.FieldByName("id")->SetAsInteger(3);
  q.FieldByName("name")->SetAsString("three");
  q.Post();
  // Pending in the held transaction, whatever the automatic-commit switch says.
  conn->TxOptions.AutoCommit = true;
  q.Append();
  q.FieldByName("id")->SetAsInteger(1);  // duplicate key
  q.FieldByName("name")->SetAsString("dup");
  EXPECT_THROW(q.Post(), EFDDBEngineException);
  EXPECT_EQ(q.State(), dsInsert);
  q.FieldByName("id")->SetAsInteger(4);
  q.Post();  // the failure did not abort the transaction
  EXPECT_EQ(Rows("SELECT count(*) FROM item"), "2");
  conn->Commit();
  EXPECT_EQ(Rows("SELECT id FROM item ORDER BY id"), "1;2;3;4");

  // In a failed level of the program the result cannot be written, until it is rolled back.
  conn->ExecSQL("BEGIN");
  q.Open("SELECT id, name FROM item ORDER BY id");
  conn->StartTransaction();
  EXPECT_THROW(conn->ExecSQL("SELECT 1/0"), EFDDBEngineException);
  EXPECT_FALSE(q.CanModify());
  EXPECT_THROW(q.Edit(), EDatabaseError);
  conn->Rollback();
  EXPECT_TRUE(q.CanModify());
  // A failure of the user's transaction itself is taken back at once: a result opened then
  // is writable.
  q.Close();
  q.Open("SELECT id, name FROM item ORDER BY id");
  EXPECT_THROW(conn->ExecSQL("SELECT 1/0"), EFDDBEngineException);
  EXPECT_TRUE(q.CanModify());

  // A NOT NULL column left empty: the server says so, nothing is written.
  q.Append();
  q.FieldByName("id")->SetAsInteger(5);
  EXPECT_THROW(q.Post(), EFDDBEngineException);
  q.Cancel();
  EXPECT_EQ(q.RecordCount(), 4);
  EXPECT_EQ(Rows("SELECT count(*) FROM item"), "4");
  conn->Rollback();
}

// The automatic-commit switch decides what a change made while no transaction is open does:
// committed at once, or held in a transaction it begins for the user to end; once that ends,
// nothing begins before the next change.
TEST_F(Editing, AutoCommitOffHoldsAChangeMadeOutsideATransaction) {
  q.Open("SELECT id, name FROM item ORDER BY id");
  conn->TxOptions.AutoCommit = false;
  q.Append();
  q.FieldByName("id")->SetAsInteger(3);
  q.FieldByName("name")->SetAsString("three");
  q.Post();
  EXPECT_TRUE(conn->InTransaction());
  EXPECT_EQ(Rows("SELECT count(*) FROM item"), "2");
  // A failing change neither ends that transaction nor spoils it.
  q.Append();
  q.FieldByName("id")->SetAsInteger(1);
  q.FieldByName("name")->SetAsString("dup");
  EXPECT_THROW(q.Post(), EFDDBEngineException);
  q.Cancel();
  EXPECT_FALSE(conn->TransactionFailed());
  q.First();
  q.Edit();
  q.FieldByName("name")->SetAsString("uno");
  q.Post();
  EXPECT_EQ(Rows("SELECT name FROM item WHERE id = 1"), "one");
  conn->Commit();
  EXPECT_EQ(Rows("SELECT id, name FROM item ORDER BY id"), "1|uno;2|two;3|three");
  EXPECT_FALSE(conn->InTransaction());

  // Rolling back takes the held change away, and nothing begins after it.
  q.Last();
  q.Delete();
  EXPECT_TRUE(conn->InTransaction());
  conn->Rollback();
  EXPECT_EQ(Rows("SELECT count(*) FROM item"), "3");
  EXPECT_FALSE(conn->InTransaction());

  // On: committed at once, no transaction left open.
  conn->TxOptions.AutoCommit = true;
  q.Close();
  q.Open("SELECT id, name FROM item ORDER BY id");
  q.Last();
  q.Delete();
  EXPECT_FALSE(conn->InTransaction());
  EXPECT_EQ(Rows("SELECT count(*) FROM item"), "2");
}

// A record changed in the user's transaction and rolled back with it shows a value the server no
// longer holds: the query knows it, and a second change of the record says that the rollback, not
// another user, is why it finds nothing; read again, the record changes as any other. Whatever
// rolls the transaction back: a typed ROLLBACK, one to a savepoint, the layer's own.
TEST_F(Editing, ARecordWhoseChangeWasRolledBackIsNotBlamedOnOthers) {
  conn->TxOptions.AutoCommit = false;
  const std::pair<const char*, std::function<void()>> rollbacks[] = {
      {"typed rollback", [&] { conn->ExecSQL("ROLLBACK"); }},
      {"typed rollback to a savepoint", [&] { conn->ExecSQL("ROLLBACK TO SAVEPOINT before"); }},
      {"the layer's rollback", [&] { conn->Rollback(); }},
  };
  int told = 0;
  q.OnRolledBack = [&] { ++told; };
  for (const auto& [what, rollback] : rollbacks) {
    SCOPED_TRACE(what);
    told = 0;
    q.Close();
    q.Open("SELECT id, name FROM item ORDER BY id");
    conn->ExecSQL("SAVEPOINT before");
    q.Edit();
    q.FieldByName("name")->SetAsString("pending");
    q.Post();
    EXPECT_FALSE(q.ShowsRolledBack());
    rollback();
    EXPECT_TRUE(q.ShowsRolledBack());
    EXPECT_EQ(told, 1);
    q.Edit();
    q.FieldByName("name")->SetAsString("again");
    try {
      q.Post();
      ADD_FAILURE() << "a change of a rolled-back value went through";
    } catch (const EDatabaseError& e) {
      EXPECT_TRUE(e.Message().contains("ロールバック")) << e.Message().toStdString();
      EXPECT_FALSE(e.Message().contains("他のユーザー")) << e.Message().toStdString();
    }
    q.Cancel();
    conn->ExecSQL("ROLLBACK");
    // Read again, it is the server's record.
    q.Close();
    q.Open("SELECT id, name FROM item ORDER BY id");
    EXPECT_FALSE(q.ShowsRolledBack());
    EXPECT_EQ(q.FieldByName("name")->AsString(), "one");
    q.Edit();
    q.FieldByName("name")->SetAsString("again");
    q.Post();
    conn->ExecSQL("ROLLBACK");
  }
  // A commit keeps the changes: nothing shows rolled back.
  q.Close();
  q.Open("SELECT id, name FROM item ORDER BY id");
  q.Edit();
  q.FieldByName("name")->SetAsString("kept");
  q.Post();
  conn->ExecSQL("COMMIT");
  EXPECT_FALSE(q.ShowsRolledBack());
  EXPECT_EQ(Rows("SELECT name FROM item WHERE id = 1"), "kept");
}

}  // namespace
