// The table editor's re-creation on every server major the suite runs on: what hangs on a table
// besides its columns and constraints (the settings of its columns, extended statistics, the
// publications it belongs to, its replica identity, the index it is clustered on, the statistics
// targets of an index, the states of its rules) is read from the catalogs by name before and after
// a column is moved, and must come back unchanged. The round-trip suite compares the same with
// pg_dump where a pg_dump of the server's major is at hand. And the texts that name what a table
// uses with its schema are read without the session noticing.
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "editors/tables/ftable.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "services/qosub_options.h"
#include "support/prompts.h"
#include "tables_fixture.h"
#include "workspace/errorstop.h"

#include <QPointer>

#include <unistd.h>

#include <functional>

using namespace tvxtest;

namespace {

// The table, with what each server major can hang on it.
std::string Fixture(int Major) {
  std::string sql =
      "CREATE TABLE public.kept (id int NOT NULL, code varchar(20), memo text, qty numeric,"
      "  CONSTRAINT kept_pk PRIMARY KEY (id), CONSTRAINT kept_u UNIQUE (id, qty));"
      "ALTER TABLE public.kept ALTER COLUMN code SET STATISTICS 321;"
      "ALTER TABLE public.kept ALTER COLUMN memo SET STORAGE EXTERNAL;"
      "ALTER TABLE public.kept ALTER COLUMN code SET STORAGE MAIN;"
      "ALTER TABLE public.kept ALTER COLUMN qty SET (n_distinct = -0.25);"
      "ALTER TABLE public.kept CLUSTER ON kept_u;"
      "ALTER TABLE public.kept REPLICA IDENTITY USING INDEX kept_pk;"
      "CREATE INDEX kept_expr ON public.kept (lower(memo), (qty + 1));"
      "ALTER INDEX public.kept_expr ALTER COLUMN 2 SET STATISTICS 77;"
      "CREATE RULE kept_rule AS ON UPDATE TO public.kept DO ALSO NOTIFY kept;"
      "ALTER TABLE public.kept DISABLE RULE kept_rule;"
      "CREATE STATISTICS public.kept_st (ndistinct, dependencies) ON code, qty"
      "  FROM public.kept;"
      "CREATE PUBLICATION kept_pub FOR TABLE public.kept WITH (publish = 'insert');"
      "INSERT INTO public.kept VALUES (1, 'a', 'x', 1.5), (2, NULL, NULL, NULL);";
  if (Major >= 13) sql += "ALTER STATISTICS public.kept_st SET STATISTICS 12;";
  if (Major >= 14)
    sql +=
        "ALTER TABLE public.kept ALTER COLUMN memo SET COMPRESSION pglz;"
        "CREATE STATISTICS public.kept_expr_st ON (lower(memo)), id FROM public.kept;";
  if (Major >= 15)
    sql +=
        "CREATE PUBLICATION kept_cols FOR TABLE public.kept (id, qty) WHERE (qty > 0)"
        "  WITH (publish = 'insert');";
  return sql;
}

// What hangs on the table, by names only (a moved column has another number), one line each.
std::string Facts(int Major) {
  const std::string compression = Major >= 14 ? "attcompression::text" : "''";
  const std::string statTarget = Major >= 13 ? "stxstattarget::text" : "''";
  const std::string published =
      Major >= 15 ? "(SELECT string_agg(attname, ',' ORDER BY attname) FROM pg_attribute"
                    " WHERE attrelid = prrelid AND attnum = ANY (prattrs)) || ' '"
                    " || coalesce(pg_get_expr(prqual, prrelid), '')"
                  : "''";
  return "SELECT string_agg(f, E'\\n' ORDER BY f) FROM ("
         " SELECT format('column %s statistics %s storage %s options %s compression %s', attname,"
         "  coalesce(attstattarget, -1), attstorage, ARRAY(SELECT o FROM unnest(attoptions) o"
         "  WHERE o NOT LIKE 'pg\\_%'), " +
         compression +
         ") AS f FROM pg_attribute WHERE attrelid = 'public.kept'::regclass AND attnum > 0"
         "  AND NOT attisdropped"
         " UNION ALL SELECT 'replica identity ' || relreplident::text FROM pg_class"
         "  WHERE oid = 'public.kept'::regclass"
         " UNION ALL SELECT format('index %s clustered %s identity %s', C.relname,"
         "  I.indisclustered, I.indisreplident) FROM pg_index I JOIN pg_class C"
         "  ON C.oid = I.indexrelid WHERE I.indrelid = 'public.kept'::regclass"
         " UNION ALL SELECT format('index column %s %s %s', C.relname, A.attnum,"
         "  coalesce(A.attstattarget, -1)) FROM pg_index I JOIN pg_class C ON C.oid = I.indexrelid"
         "  JOIN pg_attribute A ON A.attrelid = C.oid WHERE I.indrelid = 'public.kept'::regclass"
         " UNION ALL SELECT format('statistics %s %s %s', stxname, pg_get_statisticsobjdef(oid), " +
         statTarget +
         ") FROM pg_statistic_ext WHERE stxrelid = 'public.kept'::regclass"
         " UNION ALL SELECT format('publication %s %s', P.pubname, " +
         published +
         ") FROM pg_publication_rel R JOIN pg_publication P ON P.oid = R.prpubid"
         "  WHERE R.prrelid = 'public.kept'::regclass"
         " UNION ALL SELECT format('rule %s %s', rulename, ev_enabled) FROM pg_rewrite"
         "  WHERE ev_class = 'public.kept'::regclass) s";
}

class TableRecreationKeeps : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    if (HasFailure()) return;
    AppOption.BackupData = true;
    AppOption.DefaultAutoQuote = false;
  }

  // Moves the column of grid row Row of public.Table up one place in the table's editor, as the
  // user does, compiles the re-creation, which must go through without a stop, and closes.
  void MoveColumnUp(const QString& Table, int Row) {
    QPointer<TfrmTable> form = qobject_cast<TfrmTable*>(
        window->OpenObject(ot::Table, "public", Table, omDefine, false, 0, -1, QString()));
    ASSERT_FALSE(form.isNull());
    form->grdColumn->FocusCell(colName, Row, true);
    form->UpdateActions();
    form->actColUp->trigger();
    ASSERT_TRUE(form->IsRecreate());
    TStoppedRunCloser closer(main.get());
    form->actCompile->trigger();
    EXPECT_TRUE(closer.logs.isEmpty()) << joined(closer.logs);
    EXPECT_FALSE(form->Modified()) << "the compile did not go through";
    form->SetModified(false);
    form->Close();
    settle();
  }
};

TEST_F(TableRecreationKeeps, WhatHangsOnTheTableBesidesItsColumns) {
  sql(Fixture(serverMajor()));
  const QString before = scalar(Facts(serverMajor()));
  // Every kind is there to be lost.
  for (const char* fact :
       {"column code statistics 321 storage m", "column memo statistics -1 storage e",
        "options {n_distinct=-0.25}", "replica identity i", "index kept_u clustered t",
        "index kept_pk clustered f identity t", "index column kept_expr 2 77",
        "statistics kept_st CREATE STATISTICS public.kept_st (ndistinct, dependencies)",
        "publication kept_pub", "rule kept_rule D"})
    ASSERT_TRUE(before.contains(QLatin1String(fact))) << fact << "\n" << before.toStdString();

  QPointer<TfrmTable> form = qobject_cast<TfrmTable*>(
      window->OpenObject(ot::Table, "public", "kept", omDefine, false, 0, -1, QString()));
  ASSERT_FALSE(form.isNull());
  // Moving qty before memo can only be made by a new table.
  form->grdColumn->FocusCell(colName, 4, true);
  form->UpdateActions();
  form->actColUp->trigger();
  ASSERT_TRUE(form->IsRecreate());
  form->actCompile->trigger();
  EXPECT_FALSE(form->Modified()) << "the compile did not go through";

  EXPECT_EQ(rows("SELECT attname FROM pg_attribute WHERE attrelid = 'public.kept'::regclass"
                 " AND attnum > 0 AND NOT attisdropped ORDER BY attnum"),
            (QStringList{"id", "code", "qty", "memo"}));
  EXPECT_EQ(scalar(Facts(serverMajor())).toStdString(), before.toStdString());
  EXPECT_EQ(scalar("SELECT string_agg(id || ':' || coalesce(code, '-'), ',' ORDER BY id)"
                   " FROM public.kept"),
            "1:a,2:-");
}

// A table of another role with a serial column, moved by a superuser: the new table is the
// user's until the owner gets it back, while the server lets a column own only a sequence of the
// table's owner. The move succeeds; table and sequence are the role's again, the column owns the
// sequence, its numbers go on where they were, and what the role granted on it stays.
TEST_F(TableRecreationKeeps, ATableOfAnotherRoleKeepsItsSerialAndItsOwner) {
  const std::string role = "tvx_seq_owner_" + std::to_string(::getpid());
  sql("DROP ROLE IF EXISTS " + role + "; CREATE ROLE " + role +
      "; GRANT CREATE ON SCHEMA public TO " + role + "; SET ROLE " + role +
      "; CREATE TABLE public.numbered (id serial PRIMARY KEY, note text, qty int);"
      "INSERT INTO public.numbered (note, qty) VALUES ('a', 1), ('b', 2);"
      "GRANT USAGE ON SEQUENCE public.numbered_id_seq TO PUBLIC; RESET ROLE");
  const std::string facts =
      "SELECT format('%s %s %s %s', C.relowner::regrole, S.relowner::regrole, "
      "pg_get_serial_sequence('public.numbered', 'id'), S.relacl::text) FROM pg_class C, pg_class "
      "S "
      "WHERE C.oid = 'public.numbered'::regclass AND S.oid = 'public.numbered_id_seq'::regclass";
  const QString before = scalar(facts);
  ASSERT_TRUE(
      before.startsWith(QString::fromStdString(role + " " + role + " public.numbered_id_seq")))
      << before.toStdString();

  ASSERT_NO_FATAL_FAILURE(MoveColumnUp("numbered", 3));

  EXPECT_EQ(rows("SELECT attname FROM pg_attribute WHERE attrelid = 'public.numbered'::regclass"
                 " AND attnum > 0 AND NOT attisdropped ORDER BY attnum"),
            (QStringList{"id", "qty", "note"}));
  EXPECT_EQ(scalar(facts).toStdString(), before.toStdString());
  sql("INSERT INTO public.numbered (note) VALUES ('c')");
  EXPECT_EQ(scalar("SELECT string_agg(id || note, ',' ORDER BY id) FROM public.numbered"),
            "1a,2b,3c");
  sql("DROP TABLE public.numbered; REVOKE CREATE ON SCHEMA public FROM " + role + "; DROP ROLE " +
      role);
}

// A table whose foreign key is checked at the end of the transaction, with rows and an index:
// moving a column copies the rows back under that key, and the index and everything after it
// are made on a table the server would refuse while the key's checks of the copy were pending.
// The change leaves a transaction the user holds open as it was: the work pending in it stays
// uncommitted, the user's own deferred checks stay deferred, and so does the moved table's key.
TEST_F(TableRecreationKeeps, AColumnMoveUnderADeferredForeignKeyKeepsTheUsersTransaction) {
  sql("CREATE TABLE public.owner_t (id int PRIMARY KEY);"
      "INSERT INTO public.owner_t VALUES (1), (2);"
      "CREATE TABLE public.item (id int PRIMARY KEY, owner_id int, note text, qty int,"
      "  CONSTRAINT item_owner_fk FOREIGN KEY (owner_id) REFERENCES public.owner_t (id)"
      "  DEFERRABLE INITIALLY DEFERRED);"
      "CREATE INDEX item_owner ON public.item (owner_id);"
      "INSERT INTO public.item VALUES (1, 1, 'a', 10), (2, 2, 'b', 20);"
      "CREATE TABLE public.parent_t (id int PRIMARY KEY);"
      "CREATE TABLE public.child_t (parent_id int REFERENCES public.parent_t"
      "  DEFERRABLE INITIALLY DEFERRED);");
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "in the user's transaction" : "on its own");
    if (held) {
      // The user's pending work: a child whose parent comes later in the same transaction.
      window->ExecuteSQL("BEGIN");
      window->ExecuteSQL("INSERT INTO public.child_t VALUES (5)");
    }
    // The last column goes up one place, and back again on the second turn.
    ASSERT_NO_FATAL_FAILURE(MoveColumnUp("item", 4));
    if (held) {
      // The moved table's key and the user's own still wait for the end of the transaction.
      window->ExecuteSQL("INSERT INTO public.item (id, owner_id) VALUES (3, 9)");
      window->ExecuteSQL("INSERT INTO public.owner_t VALUES (9)");
      window->ExecuteSQL("INSERT INTO public.parent_t VALUES (5)");
      EXPECT_EQ(scalar("SELECT count(*) FROM public.child_t"), "0") << "committed behind the user";
      window->ExecuteSQL("COMMIT");
      EXPECT_EQ(scalar("SELECT count(*) FROM public.child_t"), "1");
    }
    EXPECT_EQ(rows("SELECT attname FROM pg_attribute WHERE attrelid = 'public.item'::regclass"
                   " AND attnum > 0 AND NOT attisdropped ORDER BY attnum"),
              held ? (QStringList{"id", "owner_id", "note", "qty"})
                   : (QStringList{"id", "owner_id", "qty", "note"}));
    EXPECT_EQ(scalar("SELECT string_agg(id || ':' || owner_id || ':' || coalesce(note, '-'), ','"
                     " ORDER BY id) FROM public.item"),
              held ? "1:1:a,2:2:b,3:9:-" : "1:1:a,2:2:b");
    EXPECT_EQ(scalar("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class"
                     " WHERE oid IN (SELECT indexrelid FROM pg_index"
                     " WHERE indrelid = 'public.item'::regclass)"),
              "item_owner,item_pkey");
    EXPECT_EQ(scalar("SELECT condeferrable::text || condeferred::text FROM pg_constraint"
                     " WHERE conname = 'item_owner_fk'"),
              "truetrue");
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_class WHERE relname LIKE 'item\\_%'"
                     " AND relkind = 'r'"),
              "0")
        << "the backup table stayed";
  }
}

// Moving a column makes the table anew, and with it the views over it; what would not come back
// as it was stops the change before anything reaches the server, named in the user's words:
// a column a view reads that the change removes, renames or retypes, and what depends on the
// table or its views that a re-creation cannot make again.
TEST_F(TableRecreationKeeps, WhatCannotComeBackStopsTheChangeBeforeAnythingIsSent) {
  sql("CREATE TABLE public.base (id int NOT NULL, code text, qty int, note text);"
      "INSERT INTO public.base VALUES (1, 'a', 2, 'n');"
      "CREATE VIEW public.v_base AS SELECT id, code FROM public.base;"
      "CREATE VIEW public.v_top AS SELECT code FROM public.v_base;"
      "CREATE TABLE public.other (id int);");
  const auto moveUp = [](TfrmTable* form, const QString& column) {
    for (int row = 1; row <= form->LastDataRow(); ++row)
      if (form->grdColumn->Cells(colName, row) == column) {
        form->grdColumn->FocusCell(colName, row, true);
        form->UpdateActions();
        form->actColUp->trigger();
        return;
      }
    ADD_FAILURE() << "no column " << column.toStdString();
  };
  const auto rowOf = [](TfrmTable* form, const QString& column) {
    for (int row = 1; row <= form->LastDataRow(); ++row)
      if (form->grdColumn->Cells(colName, row) == column) return row;
    return -1;
  };
  const struct {
    const char* name;
    const char* setup;  // what the case adds to the fixture, undone afterwards
    const char* undo;
    std::function<void(TfrmTable*)> change;
    const char* message;
  } cases[] = {
      {"a column a view reads, removed", "", "",
       [&](TfrmTable* form) {
         moveUp(form, "note");
         form->grdColumn->FocusCell(colName, rowOf(form, "code"), true);
         form->btnColDelete->click();
       },
       "ビュー public.v_base が列「code」を参照しているため、列を削除してテーブルを再作成する"
       "ことはできません。"},
      {"a column a view reads, renamed", "", "",
       [&](TfrmTable* form) {
         moveUp(form, "note");
         form->grdColumn->FocusCell(colName, rowOf(form, "code"), true);
         TqoInplaceEditor* editor = form->grdColumn->InplaceEditor();
         if (editor && !editor->isHidden())
           editor->setText("label");
         else
           form->grdColumn->SetEditText(colName, rowOf(form, "code"), "label");
         form->grdColumn->FocusCell(colName, rowOf(form, "id"), true);
       },
       "ビュー public.v_base が列「code」を参照しているため、テーブルの再作成と同時に列名を"
       "変更することはできません。列名の変更だけを先に作成して下さい。"},
      {"a routine of a view's row type",
       "CREATE FUNCTION public.f_top() RETURNS SETOF public.v_top"
       " LANGUAGE sql AS 'SELECT * FROM public.v_top';",
       "DROP FUNCTION public.f_top();", [&](TfrmTable* form) { moveUp(form, "note"); },
       "次のオブジェクトがテーブル（またはテーブルを参照するビュー）に依存しており、再作成"
       "できないため、テーブルを再作成できません。\r\n    ファンクション public.f_top()"},
      {"a child table and a policy that reads the table",
       "CREATE TABLE public.kid () INHERITS (public.base);"
       "CREATE POLICY reads ON public.other USING (id IN (SELECT id FROM public.base));",
       "DROP TABLE public.kid; DROP POLICY reads ON public.other;",
       [&](TfrmTable* form) { moveUp(form, "note"); },
       "次のオブジェクトがテーブル（またはテーブルを参照するビュー）に依存しており、再作成"
       "できないため、テーブルを再作成できません。\r\n    ポリシー reads on public.other\r\n"
       "    テーブル public.kid"},
  };
  const QString oid = scalar("SELECT 'public.base'::regclass::oid");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sql(c.setup);
    QPointer<TfrmTable> form = qobject_cast<TfrmTable*>(
        window->OpenObject(ot::Table, "public", "base", omDefine, false, 0, -1, QString()));
    ASSERT_FALSE(form.isNull());
    c.change(form);
    ASSERT_TRUE(form->IsRecreate());
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    // Should a run start, it goes on past the server's errors and its window closes: the test
    // says what went wrong instead of waiting for the user.
    RunWithoutErrorStop([&] { form->actCompile->trigger(); });
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, QString::fromUtf8(c.message));
    EXPECT_TRUE(form->Modified());
    // Nothing was sent: the same table, no backup of its rows, the views as they were.
    EXPECT_EQ(scalar("SELECT 'public.base'::regclass::oid"), oid);
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_class WHERE relname LIKE 'base\\_%'"), "0");
    EXPECT_EQ(scalar("SELECT string_agg(code, ',') FROM public.v_top"), "a");
    form->SetModified(false);
    form->Close();
    settle();
    sql(c.undo);
  }
}

// The texts are read under an empty search path; the session's own path, and a transaction the
// user holds open, are as they were afterwards.
TEST_F(TableRecreationKeeps, ReadingTheQualifiedTextsLeavesTheSessionAsItWas) {
  sql("CREATE SCHEMA \"App a'b\";"
      "CREATE TYPE \"App a'b\".mood AS ENUM ('a');"
      "CREATE TABLE \"App a'b\".t (m \"App a'b\".mood DEFAULT 'a');");
  TfrmObject* own = connect(QStringLiteral("App a'b"));
  ASSERT_NE(own, nullptr);
  const auto path = [own] {
    TFDQuery* query = own->OpenSQL(QStringLiteral("SHOW search_path"));
    const QString value = query->Fields()[0]->AsString();
    query->Close();
    return value;
  };
  const QString before = path();
  ASSERT_EQ(before, QStringLiteral("\"App a'b\""));
  own->ExecuteSQL(QStringLiteral("BEGIN"));
  own->ExecuteSQL(QStringLiteral("CREATE TABLE \"App a'b\".pending (a int)"));
  ASSERT_TRUE(own->dbsMain->InTransaction());

  QPointer<TfrmTable> form = qobject_cast<TfrmTable*>(
      own->OpenObject(ot::Table, "App a'b", "t", omSource, false, 0, -1, QString()));
  ASSERT_FALSE(form.isNull());
  // The source page names the type with its schema; the session's path finds it without.
  EXPECT_TRUE(form->SourceLines().join(u'\n').contains(
      QStringLiteral("\"App a'b\".mood DEFAULT 'a'::\"App a'b\".mood")))
      << form->SourceLines().join(u'\n').toStdString();
  EXPECT_EQ(path(), before);
  EXPECT_TRUE(own->dbsMain->InTransaction());
  form->Close();
  own->ExecuteSQL(QStringLiteral("ROLLBACK"));
  EXPECT_EQ(path(), before);
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_class WHERE relname = 'pending'"), "0");
}

}  // namespace
