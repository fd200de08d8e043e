// The table editor on the test server: a table read into the grid and the constraint tree, the
// rules of the column grid and its validation, changes made in place, re-creations that keep the
// rows and restore what the drop removed, new tables, the source page, the script output and the
// policy scripts.
#include "editors/tables/ftable.h"
#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "editors/tables/fpolicy.h"
#include "editors/tables/qodatapage.h"
#include "frames/largevalues.h"
#include "frames/rdata.h"
#include "frames/rstorage.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "support/workbookreader.h"
#include "tables_fixture.h"
#include "workspace/errorstop.h"
#include "workspace/neighbours.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "frames/rcross.h"

using namespace tvxtest;

namespace {

const char* const kTables = R"SQL(
CREATE TABLE public.orders (
  dropped int,
  id int NOT NULL,
  code varchar(20) DEFAULT 'x',
  price numeric(10,2),
  amount numeric,
  stamp timestamp(3) with time zone,
  span interval,
  tags varchar(20)[],
  memo text DEFAULT NULL,
  CONSTRAINT orders_pkey PRIMARY KEY (id),
  CONSTRAINT a_chk CHECK (price > 0),
  CONSTRAINT c_uk UNIQUE (code));
ALTER TABLE public.orders DROP COLUMN dropped;
COMMENT ON COLUMN public.orders.code IS 'コード';
CREATE INDEX orders_memo ON public.orders (lower(memo));
CREATE TABLE public.lines (
  order_id int CONSTRAINT lines_fk REFERENCES public.orders (id),
  qty int);
)SQL";

class TableEditor : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    if (HasFailure()) return;
    AppOption.BackupData = false;
    AppOption.DefaultAutoQuote = false;
    sql(kTables);
  }

  TfrmTable* open(const QString& name, TOpenMode mode = omDefine) {
    return qobject_cast<TfrmTable*>(
        window->OpenObject(ot::Table, "public", name, mode, false, 0, -1, QString()));
  }
  static QStringList row(TfrmTable* form, int r) {
    QStringList cells;
    for (int c = 0; c < colColumnCount; ++c) cells << form->grdColumn->Cells(c, r);
    return cells;
  }
  // An edit of a cell as the user makes it: through the in-place editor when the cell opens one.
  static void edit(TfrmTable* form, int col, int r, const QString& text) {
    form->grdColumn->FocusCell(col, r, true);
    TqoInplaceEditor* editor = form->grdColumn->InplaceEditor();
    if (editor && !editor->isHidden())
      editor->setText(text);
    else
      form->grdColumn->SetEditText(col, r, text);
  }
  // A compile whose statements fail: the editor waits until the execution window is closed.
  int compileFailing(TfrmTable* form) {
    int closed = -1;
    QTimer::singleShot(300, [&] { closed = closeExecutionWindows(); });
    form->actCompile->trigger();
    return closed;
  }
  static QStringList tree(TfrmTable* form) {
    QStringList out;
    for (int i = 0; i < form->lstConst->topLevelItemCount(); ++i) {
      auto* group = static_cast<TqoTreeNode*>(form->lstConst->topLevelItem(i));
      out << group->Text();
      for (int c = 0; c < group->Count(); ++c)
        out << "  " + group->Item(c)->Text() + " | " + group->Item(c)->SubItems().join(" | ");
    }
    return out;
  }
};

TEST_F(TableEditor, ATableIsReadIntoTheGridAndTheConstraintTree) {
  sql("COMMENT ON TABLE public.lines IS NULL;"
      "COMMENT ON COLUMN public.lines.qty IS 'column only';"
      "ALTER TABLE public.orders ADD CONSTRAINT b_nn CHECK (memo IS NOT NULL) NOT VALID;");
  QPointer<TfrmTable> form = open("orders");
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(),
            "TABLE - public.orders @ " + database() + '/' + host() + ':' + port());
  EXPECT_EQ(form->grdColumn->RowCount(), 10);
  const QList<QStringList> expected = {
      {"1", "id", "integer", "", "1", "", ""},
      {"", "code", "character varying", "20", "", "'x'::character varying", "コード"},
      {"", "price", "numeric", "10,2", "", "", ""},
      {"", "amount", "numeric", "", "", "", ""},
      {"", "stamp", "timestamp(3) with time zone", "", "", "", ""},
      {"", "span", "interval", "", "", "", ""},
      {"", "tags", "character varying[]", "20", "", "", ""},
      // A default stored as NULL shows as none.
      {"", "memo", "text", "", "", "", ""},
      {"", "", "", "", "", "", ""},
  };
  for (int r = 1; r <= expected.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(row(form, r), expected[r - 1]);
    EXPECT_EQ(form->LoadPosition(r), r < expected.size() ? r : 0);
  }
  // The key first, then the others by name; a check that mentions NOT NULL is not listed.
  EXPECT_EQ(
      tree(form),
      (QStringList{"CONSTRAINT", "  orders_pkey | PRIMARY KEY | (id)",
                   "  a_chk | CHECK | (price > (0)::numeric)", "  c_uk | UNIQUE | (code)", "INDEX",
                   "  orders_memo | NONUNIQUE INDEX | \"lower\" | public", "TRIGGER"}));
  EXPECT_EQ(form->FPrimary, QStringList{"id"});
  EXPECT_TRUE(form->txtComment->text().isEmpty());
  EXPECT_EQ(form->fraStorage->cmbTBS->currentText(), "pg_default");
  EXPECT_FALSE(form->Modified());
  EXPECT_FALSE(form->actCompile->isEnabled());
  EXPECT_TRUE(form->actDelete->isEnabled());
  QTest::qWait(20);
  form->grab().save("/tmp/tvx_table.png");
  form->Close();

  // A column's comment is no comment of the table.
  form = open("lines");
  EXPECT_TRUE(form->txtComment->text().isEmpty());
  EXPECT_EQ(row(form, 2), (QStringList{"", "qty", "integer", "", "", "", "column only"}));
  EXPECT_EQ(tree(form),
            (QStringList{"CONSTRAINT",
                         "  lines_fk | FOREIGN KEY | (order_id) REFERENCES orders(id) | public",
                         "INDEX", "TRIGGER"}));
  form->Close();

  // An index deleted from the tree goes at once, without preview, and the tree is read again.
  form = open("orders");
  const QList<TqoTreeNode*> indexes = form->TreeEntries(ot::Index);
  ASSERT_EQ(indexes.size(), 1);
  form->lstConst->setCurrentItem(indexes[0]);
  form->popConstPopup();
  EXPECT_TRUE(form->mnuConstDelete->isEnabled());
  EXPECT_TRUE(form->mnuConstOpen->isEnabled());
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  form->mnuConstDelete->trigger();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Text, "インデックスを削除しますか？");
  EXPECT_EQ(prompts.asked()[1].Text, "インデックスが削除されました。");
  EXPECT_EQ(scalar("SELECT to_regclass('public.orders_memo') IS NULL"), "t");
  EXPECT_TRUE(form->TreeEntries(ot::Index).isEmpty());
  // A group entry offers only a new object of its kind.
  form->lstConst->setCurrentItem(form->lstConst->topLevelItem(0));
  form->popConstPopup();
  EXPECT_FALSE(form->mnuConstDelete->isEnabled());
  EXPECT_TRUE(form->mnuConstNew->isEnabled());
}

TEST_F(TableEditor, TheGridKeepsItsRulesAndTheValidationNamesTheFirstFault) {
  QPointer<TfrmTable> form = open("orders");
  ASSERT_FALSE(form.isNull());
  TqoStringGrid* grid = form->grdColumn;
  // A name typed into the empty last row makes it a new column with a fresh row below.
  edit(form, colName, 9, "extra");
  EXPECT_EQ(grid->RowCount(), 11);
  EXPECT_EQ(form->LoadPosition(9), 0);
  EXPECT_EQ(row(form, 10), QStringList(colColumnCount, QString()));
  EXPECT_TRUE(form->Modified());
  // A type without a length empties it; numeric keeps it.
  edit(form, colType, 3, "numeric");
  EXPECT_EQ(grid->Cells(colLength, 3), "10,2");
  edit(form, colType, 3, "text");
  EXPECT_EQ(grid->Cells(colLength, 3), "");
  // A key column is NOT NULL and stays so.
  grid->SetChecked(colPrimary, 2, true);
  EXPECT_EQ(grid->Cells(colNotNull, 2), "1");
  grid->SetChecked(colNotNull, 2, false);
  EXPECT_EQ(grid->Cells(colNotNull, 2), "1");
  grid->SetChecked(colNotNull, 4, true);
  grid->SetChecked(colNotNull, 4, false);
  EXPECT_EQ(grid->Cells(colNotNull, 4), "");

  // Moves keep the empty last row where it is.
  grid->FocusCell(colName, 9, true);
  form->UpdateActions();
  EXPECT_TRUE(form->actColUp->isEnabled());
  EXPECT_FALSE(form->actColDown->isEnabled());
  form->actColUp->trigger();
  EXPECT_EQ(grid->Cells(colName, 8), "extra");
  EXPECT_EQ(grid->Cells(colName, 9), "memo");
  grid->FocusCell(colName, 1, true);
  form->UpdateActions();
  EXPECT_FALSE(form->actColUp->isEnabled());
  grid->FocusCell(colName, 10, true);
  form->UpdateActions();
  EXPECT_FALSE(form->actColUp->isEnabled());
  EXPECT_FALSE(form->actColDown->isEnabled());

  // Deleting rows down to none leaves exactly the one empty row.
  for (int i = 0; i < 12; ++i) {
    grid->FocusCell(colName, 1, true);
    form->btnColDelete->click();
  }
  EXPECT_EQ(grid->RowCount(), 2);
  EXPECT_EQ(row(form, 1), QStringList(colColumnCount, QString()));
  form->SetModified(false);
  form->Close();
}

TEST_F(TableEditor, ValidationOfTheColumnsBeforeACompile) {
  const struct {
    const char* what;
    QList<QStringList> rows;  // name, type, length, not null, default, comment
    const char* message;
    int focusRow, focusCol;
  } cases[] = {
      {"type without name", {{"a", "int"}, {"", "text"}}, "列の名前を指定して下さい。", 2, colName},
      {"default without name", {{"", "", "", "", "1"}}, "列の名前を指定して下さい。", 1, colName},
      {"name without type", {{"a", "int"}, {"b", ""}}, "列の型を指定して下さい。", 2, colType},
      // A row with a comment only counts as empty.
      {"comment only", {{"", "", "", "", "", "note"}}, "項目列を１つ以上指定して下さい。", -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QPointer<TfrmTable> form = open("");
    ASSERT_FALSE(form.isNull());
    form->txtName->setText("t_new");
    const int columns[] = {colName, colType, colLength, colNotNull, colDefault, colComment};
    for (int r = 0; r < c.rows.size(); ++r)
      for (int i = 0; i < c.rows[r].size(); ++i)
        if (!c.rows[r][i].isEmpty()) edit(form, columns[i], r + 1, c.rows[r][i]);
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actCompile->trigger();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, c.message);
    EXPECT_EQ(prompts.asked()[0].Flags, MB_ICONWARNING);
    if (c.focusRow > 0) {
      EXPECT_EQ(form->grdColumn->Row(), c.focusRow);
      EXPECT_EQ(form->grdColumn->Col(), c.focusCol);
    }
    EXPECT_EQ(scalar("SELECT to_regclass('public.t_new') IS NULL"), "t");
    form->SetModified(false);
    form->Close();
    settle();
  }
}

TEST_F(TableEditor, ChangesThatTheServerCanMakeInPlaceBecomeAlterStatements) {
  sql("INSERT INTO public.orders (id, code, price) VALUES (1, 'a', 1.5), (2, 'b', 2);"
      "CREATE TABLE public.t_key (a int PRIMARY KEY, b int);");
  const auto padded = [](const QString& name) { return name.leftJustified(31); };
  QPointer<TfrmTable> form = open("orders");
  ASSERT_FALSE(form.isNull());
  ScriptedPrompts prompts;  // no data-loss question is asked

  form->grdColumn->SetChecked(colNotNull, 2, true);
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(previewed, (QStringList{"ALTER TABLE public.orders",
                                    "    ALTER COLUMN " + padded("code") + " SET NOT NULL", ";"}));
  EXPECT_EQ(scalar("SELECT attnotnull FROM pg_attribute WHERE attrelid = 'public.orders'::regclass"
                   " AND attname = 'code'"),
            "t");
  EXPECT_FALSE(form->Modified());

  // The type changes under the old name, then the column is renamed.
  edit(form, colName, 3, "cost");
  edit(form, colLength, 3, "12,3");
  edit(form, colDefault, 3, "0");
  edit(form, colComment, 3, "it's");
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(previewed, (QStringList{"ALTER TABLE public.orders",
                                    "    ALTER COLUMN " + padded("price") + " TYPE numeric(12,3)",
                                    ";", "ALTER TABLE public.orders",
                                    "    ALTER COLUMN " + padded("price") + " SET DEFAULT 0", ";",
                                    "ALTER TABLE public.orders RENAME COLUMN price TO cost", ";",
                                    "COMMENT ON COLUMN public.orders.cost IS 'it''s'", ";"}));
  EXPECT_EQ(scalar("SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid ="
                   " 'public.orders'::regclass AND attname = 'cost'"),
            "numeric(12,3)");
  EXPECT_EQ(scalar("SELECT string_agg(cost::text, ',' ORDER BY id) FROM public.orders"),
            "1.500,2.000");
  EXPECT_EQ(form->grdColumn->Cells(colName, 3), "cost");
  EXPECT_EQ(form->grdColumn->Cells(colDefault, 3), "0");

  // One column added at the end and the logging box: one statement with two actions.
  form->Close();
  form = open("lines");
  edit(form, colName, 3, "note");
  edit(form, colType, 3, "text");
  edit(form, colDefault, 3, "'-'");
  form->fraStorage->chkLog->click();
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(previewed, (QStringList{"ALTER TABLE public.lines",
                                    "ADD COLUMN " + padded("note") + " text DEFAULT '-',",
                                    "SET UNLOGGED", ";"}));
  EXPECT_EQ(scalar("SELECT relpersistence FROM pg_class WHERE oid = 'public.lines'::regclass"),
            "u");
  form->Close();

  // Unticking every key mark only drops the key.
  form = open("t_key");
  form->grdColumn->SetChecked(colPrimary, 1, false);
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(previewed, (QStringList{"ALTER TABLE public.t_key DROP CONSTRAINT t_key_pkey", ";"}));
  // A key added to a table without one is named after the table.
  form->grdColumn->SetChecked(colPrimary, 2, true);
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(previewed, (QStringList{"ALTER TABLE public.t_key",
                                    "    ALTER COLUMN " + padded("b") + " SET NOT NULL", ";",
                                    "ALTER TABLE public.t_key ADD CONSTRAINT \"PK_t_key\"",
                                    "PRIMARY KEY (b) ", ";"}));
  EXPECT_EQ(scalar("SELECT conname FROM pg_constraint WHERE contype = 'p'"
                   " AND conrelid = 'public.t_key'::regclass"),
            "PK_t_key");
  EXPECT_EQ(prompts.count(), 0);
}

// What the user types into a cell goes to the server inside one statement: a default or a
// comment that tries to end its statement and start another is refused whole, also after the
// session turned standard_conforming_strings off (the statements the editors compose are read
// with it on).
TEST_F(TableEditor, ATypedValueCannotStartASecondStatement) {
  sql("CREATE TABLE public.victim (a int)");
  struct Case {
    const char* what;
    int column;
    QString typed;
    bool conformingOff;
  };
  const Case cases[] = {
      {"default", colDefault, "0; DROP TABLE public.victim", false},
      {"comment, strings not conforming", colComment, "a\\'; DROP TABLE public.victim; --", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.conformingOff) window->ExecuteSQL("SET standard_conforming_strings = off");
    QPointer<TfrmTable> form = open("orders");
    ASSERT_FALSE(form.isNull());
    edit(form, c.column, 3, c.typed);
    if (c.column == colDefault) {
      EXPECT_EQ(compileFailing(form), 1);
    } else {
      ScriptedPrompts prompts;
      form->actCompile->trigger();
      settle();
      // Stored as typed, backslash and all.
      EXPECT_EQ(scalar("SELECT col_description(attrelid, attnum) FROM pg_attribute"
                       " WHERE attrelid = 'public.orders'::regclass AND attname = 'price'"),
                c.typed);
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_class WHERE oid = 'public.victim'::regclass"), "1");
    form->SetModified(false);
    form->Close();
    settle();
  }
}

TEST_F(TableEditor, ARecreationKeepsTheRowsAndRestoresWhatTheDropRemoved) {
  sql("CREATE TABLE public.moved (id serial PRIMARY KEY, name text, qty int DEFAULT 1);"
      "INSERT INTO public.moved (name, qty) VALUES ('a', 1), ('b', 2);"
      "CREATE INDEX moved_qty ON public.moved (qty);"
      "ALTER TABLE public.moved ENABLE ROW LEVEL SECURITY;"
      "CREATE POLICY p_sel ON public.moved FOR SELECT TO tvx_alice USING (qty > 0);"
      "GRANT SELECT ON public.moved TO tvx_bob;");
  // From PostgreSQL 17 on a table has MAINTAIN as well; it must survive the re-creation too.
  if (serverMajor() >= 17) sql("GRANT MAINTAIN ON public.moved TO tvx_alice WITH GRANT OPTION");
  AppOption.BackupData = true;
  QPointer<TfrmTable> form = open("moved");
  ASSERT_FALSE(form.isNull());
  ScriptedPrompts prompts;  // with the backup nothing is asked
  form->grdColumn->FocusCell(colName, 3, true);
  form->UpdateActions();
  form->actColUp->trigger();
  edit(form, colName, 3, "title");
  EXPECT_TRUE(form->IsRecreate());
  withPreview([&] { form->actCompile->trigger(); });
  ASSERT_GE(previewed.size(), 3);
  EXPECT_TRUE(previewed[0].startsWith("CREATE TABLE public.moved_")) << joined(previewed);
  EXPECT_TRUE(previewed.contains("DROP TABLE public.moved")) << joined(previewed);
  // Each column takes the rows of the column it was at load, whatever its name and place now.
  EXPECT_TRUE(previewed.contains("  (id, title, qty)")) << joined(previewed);
  EXPECT_TRUE(previewed.contains("  SELECT id, name, qty FROM public." + previewed[0].mid(20)))
      << joined(previewed);
  EXPECT_FALSE(previewed.contains("COMMIT")) << joined(previewed);

  EXPECT_EQ(rows("SELECT attname FROM pg_attribute WHERE attrelid = 'public.moved'::regclass"
                 " AND attnum > 0 ORDER BY attnum"),
            (QStringList{"id", "qty", "title"}));
  EXPECT_EQ(scalar("SELECT string_agg(id || ':' || title || ':' || qty, ',' ORDER BY id)"
                   " FROM public.moved"),
            "1:a:1,2:b:2");
  EXPECT_EQ(scalar("SELECT pg_get_indexdef('public.moved_qty'::regclass)"),
            "CREATE INDEX moved_qty ON public.moved USING btree (qty)");
  EXPECT_EQ(scalar("SELECT relrowsecurity FROM pg_class WHERE oid = 'public.moved'::regclass"),
            "t");
  EXPECT_EQ(scalar("SELECT polcmd::text || ' ' || pg_get_expr(polqual, polrelid) FROM pg_policy"
                   " WHERE polname = 'p_sel'"),
            "r (qty > 0)");
  EXPECT_EQ(scalar("SELECT has_table_privilege('tvx_bob', 'public.moved', 'SELECT')"), "t");
  EXPECT_EQ(scalar("SELECT has_table_privilege('tvx_bob', 'public.moved', 'INSERT')"), "f");
  if (serverMajor() >= 17) {
    EXPECT_EQ(scalar("SELECT has_table_privilege('tvx_alice', 'public.moved', 'MAINTAIN WITH "
                     "GRANT OPTION')"),
              "t");
    EXPECT_EQ(scalar("SELECT has_table_privilege('tvx_bob', 'public.moved', 'MAINTAIN')"), "f");
  }
  // The serial's sequence stayed with its column and goes on after the copied rows.
  EXPECT_EQ(scalar("SELECT pg_get_serial_sequence('public.moved', 'id')"), "public.moved_id_seq");
  EXPECT_EQ(scalar("INSERT INTO public.moved (title) VALUES ('c') RETURNING id"), "3");
  // The backup is gone once its rows are back.
  EXPECT_EQ(
      scalar("SELECT count(*) FROM pg_class WHERE relname LIKE 'moved\\_%' AND relkind = 'r'"),
      "0");
  EXPECT_EQ(prompts.count(), 0);
  EXPECT_EQ(row(form, 3), (QStringList{"", "title", "text", "", "", "", ""}));
  EXPECT_FALSE(form->Modified());

  // Without the backup a removed column costs the rows: the question comes first.
  AppOption.BackupData = false;
  form->grdColumn->FocusCell(colName, 3, true);
  form->btnColDelete->click();
  prompts.answer(IDNO);
  form->actCompile->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text,
            "テーブルを再作成する為、既存のデータは全て失われます。\r\n"
            "また、テーブルの作成に失敗しても、テーブルは削除されますのでご注意ください。\r\n"
            "処理を続行しますか？");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  EXPECT_EQ(scalar("SELECT count(*) FROM public.moved"), "3");
  EXPECT_TRUE(form->Modified());
  prompts.answer(IDYES);
  form->actCompile->trigger();
  EXPECT_EQ(rows("SELECT attname FROM pg_attribute WHERE attrelid = 'public.moved'::regclass"
                 " AND attnum > 0 ORDER BY attnum"),
            (QStringList{"id", "qty"}));
  EXPECT_EQ(scalar("SELECT count(*) FROM public.moved"), "0");
  EXPECT_EQ(scalar("SELECT to_regclass('public.moved_qty') IS NOT NULL"), "t");
}

TEST_F(TableEditor, AFailedRecreationLeavesTheTableAsItWas) {
  sql("CREATE TABLE public.kept (a int, b text);"
      "INSERT INTO public.kept VALUES (1, 'x');"
      "CREATE INDEX kept_b ON public.kept (b);");
  AppOption.BackupData = true;
  QPointer<TfrmTable> form = open("kept");
  ASSERT_FALSE(form.isNull());
  // Removing b leaves its index without a column: the replay fails and all is rolled back.
  form->grdColumn->FocusCell(colName, 2, true);
  form->btnColDelete->click();
  EXPECT_EQ(compileFailing(form), 1);
  EXPECT_EQ(rows("SELECT attname FROM pg_attribute WHERE attrelid = 'public.kept'::regclass"
                 " AND attnum > 0 ORDER BY attnum"),
            (QStringList{"a", "b"}));
  EXPECT_EQ(scalar("SELECT a || b FROM public.kept"), "1x");
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_class WHERE relname LIKE 'kept\\_%' AND relkind = 'r'"),
            "0");
  EXPECT_TRUE(form->Modified());
}

TEST_F(TableEditor, ARecreationThatFailsHalfWayWithTheStopBoxUntickedKeepsEveryRow) {
  sql("CREATE TABLE public.kept (a int, b text);"
      "INSERT INTO public.kept VALUES (1, 'x'), (2, 'y');");
  AppOption.BackupData = true;
  QPointer<TfrmTable> form = open("kept");
  ASSERT_FALSE(form.isNull());
  // b moves up and becomes an integer: the table is made anew, and copying its text back from
  // the backup fails after the DROP and the CREATE, with more statements to come.
  form->grdColumn->FocusCell(colName, 2, true);
  form->UpdateActions();
  form->actColUp->trigger();
  edit(form, colType, 1, "integer");
  ASSERT_TRUE(form->IsRecreate());
  ScriptedPrompts none;  // with the backup nothing is asked
  const QStringList log = RunWithoutErrorStop([&] { form->actCompile->trigger(); });
  ASSERT_FALSE(log.isEmpty());
  EXPECT_TRUE(log.contains("《エラー》")) << joined(log);
  EXPECT_EQ(log.mid(log.size() - 3), RolledBackEnd(1)) << joined(log);
  // Nothing of the run stays: the table, its columns and its rows are as they were, and no
  // backup table is left behind.
  EXPECT_EQ(rows("SELECT attname || ' ' || format_type(atttypid, atttypmod) FROM pg_attribute"
                 " WHERE attrelid = 'public.kept'::regclass AND attnum > 0 ORDER BY attnum"),
            (QStringList{"a integer", "b text"}));
  EXPECT_EQ(scalar("SELECT string_agg(a::text || b::text, ',' ORDER BY a) FROM public.kept"),
            "1x,2y");
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_class WHERE relname LIKE 'kept\\_%' AND relkind = 'r'"),
            "0");
  EXPECT_FALSE(window->dbsMain->InTransaction());
  EXPECT_TRUE(form->Modified());
  EXPECT_EQ(form->grdColumn->Cells(colName, 1), "b");
}

TEST_F(TableEditor, ARecreationBringsBackItsTriggersRulesKeysIndexesAndIncomingForeignKeys) {
  const std::string space = tablespace().toStdString();
  sql("CREATE TABLE public.stock (id int PRIMARY KEY, code text, qty int, seen int DEFAULT 0,"
      "  CONSTRAINT stock_qty_chk CHECK (qty >= 0),"
      "  CONSTRAINT stock_code_uk UNIQUE (code) USING INDEX TABLESPACE " +
      space +
      ");"
      "CREATE INDEX stock_low ON public.stock (lower(code)) WHERE qty > 0;"
      "CREATE FUNCTION public.stock_touch() RETURNS trigger LANGUAGE plpgsql AS"
      "  $$BEGIN NEW.seen := NEW.seen + 1; RETURN NEW; END$$;"
      "CREATE TRIGGER stock_touch BEFORE UPDATE OF qty ON public.stock FOR EACH ROW"
      "  WHEN (OLD.qty IS DISTINCT FROM NEW.qty) EXECUTE FUNCTION public.stock_touch();"
      "CREATE RULE stock_keep AS ON DELETE TO public.stock WHERE OLD.qty > 0 DO INSTEAD NOTHING;"
      "CREATE TABLE public.moves (stock_id int CONSTRAINT moves_stock_fk"
      "  REFERENCES public.stock (id) ON DELETE CASCADE, n int);"
      "INSERT INTO public.stock VALUES (1, 'A', 5, 0), (2, 'b', 0, 0);"
      "INSERT INTO public.moves VALUES (1, 10), (2, 20);");
  // Every definition that hangs on the table, as the server itself writes it.
  const std::string definitions =
      "SELECT string_agg(d, E'\\n| ' ORDER BY d) FROM ("
      " SELECT 'constraint ' || conname || ' ' || pg_get_constraintdef(oid) AS d FROM pg_constraint"
      "  WHERE conrelid = 'public.stock'::regclass OR confrelid = 'public.stock'::regclass"
      " UNION ALL SELECT 'trigger ' || pg_get_triggerdef(oid) || ' ' || tgenabled::text"
      "  FROM pg_trigger WHERE tgrelid = 'public.stock'::regclass AND NOT tgisinternal"
      " UNION ALL SELECT 'rule ' || pg_get_ruledef(oid) FROM pg_rewrite"
      "  WHERE ev_class = 'public.stock'::regclass"
      " UNION ALL SELECT 'index ' || pg_get_indexdef(I.indexrelid) || ' '"
      "  || coalesce(T.spcname, '') FROM pg_index I JOIN pg_class C ON C.oid = I.indexrelid"
      "  LEFT JOIN pg_tablespace T ON T.oid = C.reltablespace"
      "  WHERE I.indrelid = 'public.stock'::regclass) s";
  const QString before = scalar(definitions);
  // PostgreSQL 18 keeps the key column's NOT NULL as a constraint of its own.
  ASSERT_EQ(before.count("\n| "), serverMajor() >= 18 ? 9 : 8) << before.toStdString();
  ASSERT_TRUE(before.contains(QString::fromStdString(space))) << before.toStdString();

  AppOption.BackupData = true;
  // As the options stand unless changed: the key's place is part of its definition.
  AppOption.ShowStorageSource = true;
  QPointer<TfrmTable> form = open("stock");
  ASSERT_FALSE(form.isNull());
  ScriptedPrompts prompts;
  // Moving qty before code can only be made by a new table.
  form->grdColumn->FocusCell(colName, 3, true);
  form->UpdateActions();
  form->actColUp->trigger();
  ASSERT_TRUE(form->IsRecreate());
  form->actCompile->trigger();
  EXPECT_EQ(prompts.count(), 0);
  EXPECT_FALSE(form->Modified());

  EXPECT_EQ(rows("SELECT attname FROM pg_attribute WHERE attrelid = 'public.stock'::regclass"
                 " AND attnum > 0 AND NOT attisdropped ORDER BY attnum"),
            (QStringList{"id", "qty", "code", "seen"}));
  EXPECT_EQ(scalar(definitions), before);
  // A table never granted anything keeps exactly what the server gives an owner (on newer
  // servers that includes MAINTAIN).
  EXPECT_EQ(scalar("SELECT coalesce(relacl, acldefault('r', relowner)) = acldefault('r', relowner)"
                   " FROM pg_class WHERE oid = 'public.stock'::regclass"),
            "t");
  EXPECT_EQ(
      scalar("SELECT string_agg(id || code || qty || seen, ',' ORDER BY id) FROM public.stock"),
      "1A50,2b00");
  EXPECT_EQ(scalar("SELECT string_agg(stock_id || ':' || n, ',' ORDER BY n) FROM public.moves"),
            "1:10,2:20");
  // The objects work on the new table, not only read back alike.
  sql("UPDATE public.stock SET qty = 6 WHERE id = 1; DELETE FROM public.stock;");
  EXPECT_EQ(scalar("SELECT string_agg(id || ':' || seen, ',' ORDER BY id) FROM public.stock"),
            "1:1");
  EXPECT_EQ(scalar("SELECT string_agg(stock_id::text, ',') FROM public.moves"), "1");
  EXPECT_EQ(
      scalar("SELECT count(*) FROM pg_class WHERE relname LIKE 'stock\\_%' AND relkind = 'r'"),
      "0");
}

TEST_F(TableEditor, IdentityColumnsAndTypedParentsChangeInPlace) {
  sql("CREATE TABLE public.ident (id bigint GENERATED ALWAYS AS IDENTITY"
      " (START WITH 100 INCREMENT BY 5), v int);"
      "CREATE TABLE public.\"Parent Tab\" (v int);");
  const QString identity =
      "SELECT attidentity::text || ' ' || seqincrement || ' ' || seqstart"
      " FROM pg_attribute a JOIN pg_depend d ON d.refobjid = a.attrelid"
      " AND d.refobjsubid = a.attnum AND d.deptype = 'i'"
      " JOIN pg_sequence s ON s.seqrelid = d.objid"
      " WHERE a.attrelid = 'public.ident'::regclass AND a.attname = 'id'";
  QPointer<TfrmTable> form = open("ident");
  ASSERT_FALSE(form.isNull());
  // The identity clause shows the options its sequence was given.
  EXPECT_EQ(form->grdColumn->Cells(colDefault, 1),
            "GENERATED ALWAYS AS IDENTITY (START WITH 100 INCREMENT BY 5)");
  const auto padded = [](const QString& name) { return name.leftJustified(31); };

  const struct {
    const char* what;
    const char* clause;
    QStringList statements;
    const char* state;  // attidentity, increment and start afterwards; empty: no identity
  } steps[] = {
      {"kind and increment",
       "GENERATED BY DEFAULT AS IDENTITY (START WITH 100 INCREMENT BY 10)",
       {"ALTER TABLE public.ident",
        "    ALTER COLUMN " + padded("id") + " SET GENERATED BY DEFAULT", ";",
        "ALTER TABLE public.ident", "    ALTER COLUMN " + padded("id") + " SET INCREMENT BY 10",
        ";"},
       "d 10 100"},
      // An option taken away goes back to its default.
      {"increment removed",
       "GENERATED BY DEFAULT AS IDENTITY (START WITH 100)",
       {"ALTER TABLE public.ident", "    ALTER COLUMN " + padded("id") + " SET INCREMENT BY 1",
        ";"},
       "d 1 100"},
      // A plain default in its place: the identity goes first.
      {"plain default",
       "7",
       {"ALTER TABLE public.ident", "    ALTER COLUMN " + padded("id") + " DROP IDENTITY", ";",
        "ALTER TABLE public.ident", "    ALTER COLUMN " + padded("id") + " SET DEFAULT 7", ";"},
       ""},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    edit(form, colDefault, 1, step.clause);
    withPreview([&] { form->actCompile->trigger(); });
    EXPECT_EQ(previewed, step.statements) << joined(previewed);
    EXPECT_EQ(scalar(identity.toStdString()), step.state);
    EXPECT_FALSE(form->Modified());
  }
  EXPECT_EQ(scalar("SELECT pg_get_expr(adbin, adrelid) FROM pg_attrdef"
                   " WHERE adrelid = 'public.ident'::regclass"),
            "7");

  // A parent typed on the storage page goes through the quoting, not as SQL text.
  form->SetActivePage(form->tabStorage);
  form->fraStorage->grdPartition->SetCells(0, 1, "public.Parent Tab");
  form->fraStorage->grdPartition->SetRowCount(3);
  form->SetModified(true);
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(previewed, (QStringList{"ALTER TABLE public.ident INHERIT public.\"Parent Tab\"", ";"}))
      << joined(previewed);
  EXPECT_EQ(scalar("SELECT inhparent::regclass::text FROM pg_inherits"
                   " WHERE inhrelid = 'public.ident'::regclass"),
            "\"Parent Tab\"");
}

TEST_F(TableEditor, ANewTableIsCreatedWithItsKeyAndComments) {
  AppOption.DefaultAutoQuote = true;
  TReloadCounter reloads(window);
  QPointer<TfrmTable> form = open("");
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(), "TABLE - 新規");
  EXPECT_FALSE(tabShown(form->pagObject, form->tabSource));
  EXPECT_FALSE(tabShown(form->pagObject, form->tabData));
  form->txtName->setText("t_new");
  form->txtComment->setText("新しい表");
  edit(form, colName, 1, "id");
  edit(form, colType, 1, "integer");
  form->grdColumn->SetChecked(colPrimary, 1, true);
  edit(form, colName, 2, "名前");
  edit(form, colType, 2, "character varying");
  edit(form, colLength, 2, "20");
  edit(form, colDefault, 2, "abc");
  edit(form, colComment, 2, "名前の列");
  edit(form, colName, 3, "rate");
  edit(form, colType, 3, "numeric");
  edit(form, colDefault, 3, "12.5");
  withPreview([&] { form->actCompile->trigger(); });
  // A name as wide as the column of names or wider is followed by one blank.
  EXPECT_EQ(previewed.mid(0, 7),
            (QStringList{"CREATE TABLE public.t_new", "(",
                         "    id" + QString(29, ' ') + " integer NOT NULL,",
                         "    名前" + QString(27, ' ') + " character varying(20) DEFAULT 'abc',",
                         "    rate" + QString(27, ' ') + " numeric DEFAULT 12.5,",
                         "    CONSTRAINT \"PK_t_new\" PRIMARY KEY  (id) ", ")"}))
      << joined(previewed);
  EXPECT_TRUE(previewed.contains("COMMENT ON TABLE public.t_new IS '新しい表'"))
      << joined(previewed);
  EXPECT_TRUE(previewed.contains("COMMENT ON COLUMN public.t_new.名前 IS '名前の列'"))
      << joined(previewed);
  EXPECT_EQ(form->grdColumn->Cells(colDefault, 2), "'abc'::character varying");
  EXPECT_EQ(scalar("SELECT obj_description('public.t_new'::regclass, 'pg_class')"), "新しい表");
  EXPECT_EQ(scalar("SELECT conname FROM pg_constraint WHERE contype = 'p'"
                   " AND conrelid = 'public.t_new'::regclass"),
            "PK_t_new");
  EXPECT_EQ(form->windowTitle(),
            "TABLE - public.t_new @ " + database() + '/' + host() + ':' + port());
  EXPECT_TRUE(tabShown(form->pagObject, form->tabSource));
  EXPECT_EQ(form->grdColumn->Cells(colPrimary, 1), "1");
  EXPECT_EQ(reloads.count, 1);
  form->Close();

  // A temporary table lives in the session's own schema: the window closes after telling so.
  form = open("");
  form->txtName->setText("t_temp");
  edit(form, colName, 1, "a");
  edit(form, colType, 1, "integer");
  TqoComboBox* kind = form->fraStorage->cmbStorageType;
  kind->setCurrentIndex(kind->findText("一時表"));
  emit kind->activated(kind->currentIndex());
  ASSERT_TRUE(form->IsTemporary());
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(previewed.mid(0, 1), QStringList{"CREATE TEMPORARY TABLE t_temp"}) << joined(previewed);
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text,
            "一時表は「pg_temp」スキーマから\r\n画面を呼び出してご確認ください。");
  EXPECT_FALSE(isOpen(form));
}

TEST_F(TableEditor, TheSourcePageRecreatesFromTheTypedText) {
  sql("INSERT INTO public.lines VALUES (NULL, 5);");
  AppOption.BackupData = true;
  QPointer<TfrmTable> form = open("lines", omSource);
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->ActivePage(), form->tabSource);
  EXPECT_TRUE(form->actCompile->isEnabled());
  QStringList text = form->SourceLines();
  ASSERT_TRUE(text.contains("    qty                             integer,")) << joined(text);
  text.replaceInStrings("    qty                             integer,",
                        "    qty                             bigint,");
  form->txtSource->Lines().SetText(text.join('\n'));
  ScriptedPrompts prompts;
  prompts.answer(IDYES);
  form->actCompile->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(
      prompts.asked()[0].Text,
      "ソース修正時には、既存のデータは別テーブルに退避され、再作成後のテーブルは空になります。\r\n"
      "処理を続行しますか？");
  EXPECT_EQ(scalar("SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid ="
                   " 'public.lines'::regclass AND attname = 'qty'"),
            "bigint");
  EXPECT_EQ(scalar("SELECT count(*) FROM public.lines"), "0");
  // The rows wait in the backup table.
  const QString backup =
      scalar("SELECT relname FROM pg_class WHERE relname LIKE 'lines\\_%' AND relkind = 'r'");
  ASSERT_FALSE(backup.isEmpty());
  EXPECT_EQ(scalar("SELECT qty FROM public." + backup.toStdString()), "5");
}

TEST_F(TableEditor, ScriptsOfATableItsCopyAndItsRows) {
  sql("INSERT INTO public.orders (id, code, price, stamp, memo) VALUES"
      " (1, 'a', 1.5, '2024-01-02 03:04:05+00', 'it''s'), (2, NULL, NULL, NULL, NULL);");
  const QStringList create = script(ot::Table, "public", "orders");
  EXPECT_EQ(create.mid(0, 14),
            (QStringList{"CREATE TABLE public.orders", "(",
                         "    id                              integer NOT NULL,",
                         "    code                            character varying(20) DEFAULT "
                         "'x'::character varying,",
                         "    price                           numeric(10,2),",
                         "    amount                          numeric,",
                         "    stamp                           timestamp(3) with time zone,",
                         "    span                            interval,",
                         "    tags                            character varying(20)[],",
                         "    memo                            text,",
                         "    CONSTRAINT orders_pkey PRIMARY KEY  (id) ,",
                         "    CONSTRAINT a_chk CHECK ( (price > (0)::numeric) ) ,",
                         "    CONSTRAINT c_uk UNIQUE (code)", ")"}))
      << joined(create);
  EXPECT_TRUE(create.contains("COMMENT ON COLUMN public.orders.code IS 'コード'"))
      << joined(create);

  // A copy names its unique constraints after itself and leaves the checks out.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  try {
    Neighbours.frmTable.GetScript(window, "public", "orders", buffer, "public", "orders2", false);
  } catch (const EAbort&) {
  }
  const QStringList copy = SplitLines(DecodeText(buffer.data(), teUTF16LE));
  EXPECT_EQ(copy[0], "CREATE TABLE public.orders2");
  EXPECT_TRUE(copy.contains("    CONSTRAINT \"UK_orders21\" UNIQUE (code)")) << joined(copy);
  // Its key is named after it too: the source's key name is taken in the schema.
  EXPECT_TRUE(copy.contains("    CONSTRAINT \"PK_orders2\" PRIMARY KEY  (id) ,")) << joined(copy);
  EXPECT_FALSE(copy.join('\n').contains("CHECK")) << joined(copy);
  sql(copy.join('\n').toStdString());
  // The key and the unique constraint; PostgreSQL 18 adds the key column's NOT NULL.
  EXPECT_EQ(
      scalar("SELECT count(*) FROM pg_constraint WHERE conrelid = 'public.orders2'::regclass"),
      serverMajor() >= 18 ? "3" : "2");

  // The rows follow the CREATE text.
  ScriptOption.Insert = true;
  ScriptOption.OneScript = true;
  const QStringList withRows = script(ot::Table, "public", "orders");
  ScriptOption.Insert = false;
  const QString inserts =
      withRows.mid(withRows.indexOf("INSERT INTO public.orders VALUES(1,'a',1.50,")).join('\n');
  EXPECT_TRUE(inserts.contains("'it''s'")) << joined(withRows);
  EXPECT_TRUE(inserts.contains("INSERT INTO public.orders VALUES(2,null,null,null,null,null,null,"))
      << joined(withRows);
}

TEST_F(TableEditor, TheRowsOfAScriptReadBackAsTheyWere) {
  sql("CREATE TYPE public.mood AS ENUM ('a''b', 'x');"
      "CREATE TABLE public.kinds (n int, b bytea, f float8, m numeric, tz timestamptz,"
      " ts timestamp(6), t time(6), d date, i interval, u uuid, a int[], e public.mood,"
      " ok boolean, s text);"
      "INSERT INTO public.kinds VALUES"
      " (1, '\\x00ff27', 'NaN', 'NaN', '2024-01-02 03:04:05.123456+09',"
      "  '2024-01-02 03:04:05.5', '12:34:56.789', '2024-02-29', '1 day 02:00',"
      "  'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '{1,2}', 'a''b', true, E'it''s\\n;'),"
      " (2, '', '-Infinity', 1.5, '2024-01-02 03:04:05+00', '2024-01-02 03:04:05',"
      "  '12:00:00', NULL, NULL, NULL, '{}', 'x', false, ''),"
      " (3, NULL, 2.5, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);");
  // The rows of a copy's script go into the copy: read back, the two tables hold the same.
  ScriptOption.Insert = true;
  ScriptOption.OneScript = true;
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  try {
    Neighbours.frmTable.GetScript(window, "public", "kinds", buffer, "public", "kinds_copy", false);
  } catch (const EAbort&) {
  }
  ScriptOption.Insert = false;
  const QStringList text = SplitLines(DecodeText(buffer.data(), teUTF16LE));
  // Statements end at the lines that hold only ";", as the program's runners cut them.
  QString statement;
  for (const QString& line : text) {
    if (line.trimmed() == ";") {
      sql(statement.toStdString());
      statement.clear();
    } else {
      statement += line + '\n';
    }
  }
  const std::string rows = "SELECT string_agg(r::text, ' | ' ORDER BY n) FROM public.%1 r";
  EXPECT_EQ(scalar(QString::fromStdString(rows).arg("kinds_copy").toStdString()),
            scalar(QString::fromStdString(rows).arg("kinds").toStdString()))
      << joined(text);
  EXPECT_EQ(scalar("SELECT count(*) FROM public.kinds_copy"), "3");
}

// The rows of a table's script give the same rows back when the script runs again: every kind
// of value goes in as a literal its column reads, bytea as its bytes; also where the database
// sets how values are written (a rounding float format, bytea as escapes, another interval and
// date style), which the program's sessions do not take over. (In the SQL standard's interval
// style one sign stands for every field: -1 day -03:00 is written "-1 3:00:00", which a session
// of the server's own style reads back as -1 days +03:00.)
TEST_F(TableEditor, TheRowsOfTheScriptComeBackAsTheyWere) {
  sql(R"SQL(
CREATE EXTENSION IF NOT EXISTS citext;
CREATE EXTENSION IF NOT EXISTS hstore;
CREATE TYPE public.mood AS ENUM ('sad', 'o''k');
CREATE DOMAIN public.label AS text CHECK (VALUE <> '');
)SQL");
  const char* const table = R"SQL(
CREATE TABLE public.kinds (
  id int PRIMARY KEY, u uuid, span interval, nums int[], words text[], m public.mood,
  ci public.citext, h public.hstore, l public.label, raw bytea, f float8, n numeric, b boolean,
  j jsonb, t text, r int4range, p point, ip inet, x float8, y float4, d date, ts timestamptz);
INSERT INTO public.kinds VALUES
  (1, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '1 day 02:03:04.5', '{1,NULL,3}',
   '{"a b","c''d","e\\f"}', 'o''k', 'MiXeD', 'k=>"v w"', 'C:\temp\new', '\x00275c27ff'::bytea,
   'NaN', 'NaN', true, '{"k": [1, "x"]}', 'it''s C:\temp\new', '[1,5)', '(1.5,2)', '10.0.0.1/8',
   0.1234567890123, 0.12345679, '2024-02-03', '2024-02-03 04:05:06.789+09'),
  (2, NULL, '-1 mons -2 days +03:00', '{}', NULL, 'sad', NULL, '', 'x', '', '-Infinity',
   -1.5e-3, false, 'null', '', 'empty', NULL, NULL, 1e-300, 3.4e38, NULL, NULL),
  (3, NULL, '-1 day -03:00', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1.25e30,
   12345678901234567890.5, NULL, NULL, NULL, NULL, NULL, NULL, 2.0000000000000004, NULL, NULL,
   NULL);
)SQL";
  const std::string rowsQuery = "SELECT k::text FROM public.kinds k ORDER BY id";
  const struct {
    const char* name;
    const char* settings;  // of the database, for the sessions opened after
  } cases[] = {
      {"the server's settings", nullptr},
      {"settings that change how values are written",
       "SET extra_float_digits = -15; ALTER DATABASE {DB} SET bytea_output = escape;"
       " ALTER DATABASE {DB} SET IntervalStyle = sql_standard;"
       " ALTER DATABASE {DB} SET DateStyle = 'SQL, DMY'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sql("DROP TABLE IF EXISTS public.kinds");
    sql(table);
    const QStringList before = rows(rowsQuery);
    ASSERT_EQ(before.size(), 3);
    if (c.settings) {
      sql("ALTER DATABASE " + db->name() + " " +
          QString::fromUtf8(c.settings)
              .replace(QStringLiteral("{DB}"), QString::fromStdString(db->name()))
              .toStdString());
      // A connection window opened now starts with them.
      window = connect("public");
      ASSERT_NE(window, nullptr);
    }

    ScriptOption.Insert = true;
    ScriptOption.OneScript = true;
    const QStringList text = script(ot::Table, "public", "kinds");
    ScriptOption.Insert = false;
    sql("DROP TABLE public.kinds");
    sql(text.join('\n').toStdString());
    EXPECT_EQ(rows(rowsQuery), before) << joined(text);
    EXPECT_EQ(scalar("SELECT encode(raw, 'hex') FROM public.kinds WHERE id = 1"), "00275c27ff");
  }
}

// A comment typed in the table editor is stored exactly as typed, also on a database that sets
// standard_conforming_strings off: a backslash stays a backslash and cannot end the literal.
TEST_F(TableEditor, ACommentIsStoredAsTypedWhateverTheDatabaseSetsForBackslashes) {
  adminSession().exec("ALTER DATABASE " + db->name() + " SET standard_conforming_strings = off");
  db->closeSession();  // the next one takes the database's setting
  sql("CREATE TABLE public.victim (id int); INSERT INTO public.victim VALUES (1)");
  window = connect("public");
  ASSERT_NE(window, nullptr);
  const QString comments[] = {R"(C:\temp\new)", R"(x\'; DROP TABLE public.victim; --)",
                              R"(\\ and ' and \)"};
  for (const QString& comment : comments) {
    QPointer<TfrmTable> form = open("lines");
    ASSERT_FALSE(form.isNull());
    ScriptedPrompts prompts;
    form->txtComment->setText(comment);
    form->actCompile->trigger();
    EXPECT_EQ(prompts.count(), 0) << comment.toStdString();
    EXPECT_EQ(scalar("SELECT obj_description('public.lines'::regclass, 'pg_class')"), comment);
    EXPECT_EQ(scalar("SELECT count(*) FROM public.victim"), "1");
    form->Close();
    ASSERT_FALSE(isOpen(form));
  }
}

// The free condition of the data page is one condition in parentheses: an OR in it does not
// widen the grid's conditions, and a ";" in it cannot start a second statement.
TEST_F(TableEditor, TheDataPagesFreeConditionStaysOneConditionOfOneStatement) {
  AppOption.ShowWhereGrid = true;
  sql("INSERT INTO public.orders (id, code, price) VALUES (1, 'a', 1), (2, 'b', 2), (3, 'c', 3);"
      "CREATE TABLE public.victim (id int);");
  QPointer<TfrmTable> form = open("orders", omData);
  ASSERT_FALSE(form.isNull());
  TqoDataPage* page = form->fraDataPage;
  ASSERT_NE(page, nullptr);
  const auto shownIds = [page] {
    QStringList ids;
    TFDQuery* q = page->fraData->qryData;
    if (!q->Active()) return QStringList{"<closed>"};
    for (q->First(); !q->Eof(); q->Next()) ids << q->FieldByName("id")->AsString();
    return ids;
  };
  const auto enter = [page](const QString& condition) {
    page->cmbWhere->setEditText(condition);
    QTest::keyClick(page->cmbWhere->lineEdit(), Qt::Key_Return);
  };
  for (int row = 1; row < page->grdWhere->RowCount(); ++row)
    if (page->grdWhere->Cells(0, row) == "code") page->grdWhere->SetCells(1, row, "'b'");
  enter("id = 1 OR id = 3");
  EXPECT_EQ(shownIds(), QStringList{});
  enter("id = 2 OR id = 3 -- either");
  EXPECT_EQ(shownIds(), QStringList{"2"});

  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  enter("true; DROP TABLE public.victim; SELECT 1");
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_TRUE(prompts.asked()[0].Text.contains("syntax error"))
      << prompts.asked()[0].Text.toStdString();
  EXPECT_EQ(scalar("SELECT to_regclass('public.victim') IS NOT NULL"), "t");
  QTest::qWait(20);
  form->grab().save("/tmp/tvx_failsql_datapage.png");
}

// A row of a 200 MB text and one of a 100 MB bytea on the data page: a click, a copy and the
// viewer come back within a bound, with the memory they add bounded.
TEST_F(TableEditor, TheDataPageShowsHugeValuesWithinBounds) {
  largevalues::Create(observer(), "public.big", db->name(),
                      [this] { window->ExecuteSQL("SET statement_timeout = 0"); });
  QPointer<TfrmTable> form = open("big", omData);
  ASSERT_FALSE(form.isNull());
  largevalues::CheckFrame(form->fraDataPage->fraData);
}

// The indexes of the table follow its CREATE text on request, a plain index on one column as
// much as an expression index; the scripts make them again.
TEST_F(TableEditor, TheTableScriptCarriesItsIndexes) {
  sql("CREATE TABLE public.visits (id int PRIMARY KEY, day date NOT NULL, who text);"
      "CREATE INDEX visits_day ON public.visits (day);"
      "CREATE INDEX visits_who ON public.visits (lower(who));");
  ScriptOption.Index = true;
  const QStringList lines = script(ot::Table, "public", "visits");
  ScriptOption.Index = false;
  const QString text = lines.join('\n');
  EXPECT_TRUE(text.contains("CREATE INDEX visits_day")) << joined(lines);
  EXPECT_TRUE(text.contains("CREATE INDEX visits_who")) << joined(lines);
  EXPECT_FALSE(text.contains("CREATE INDEX visits_pkey")) << joined(lines);  // the key's own
  sql("DROP TABLE public.visits;");
  sql(text.toStdString());
  EXPECT_EQ(scalar("SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes WHERE "
                   "tablename = 'visits'"),
            "visits_day,visits_pkey,visits_who");

  // A partitioned table's index (relkind 'I') is the table's as well: in its tree and script.
  sql("CREATE TABLE public.events (id int, day date) PARTITION BY RANGE (day);"
      "CREATE TABLE public.events_2024 PARTITION OF public.events"
      " FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');"
      "CREATE INDEX events_day ON public.events (day);");
  QPointer<TfrmTable> form = open("events");
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(tree(form).contains("  events_day | NONUNIQUE INDEX | day | public"))
      << tree(form).join('\n').toStdString();
  form->Close();
  ScriptOption.Index = true;
  const QStringList parted = script(ot::Table, "public", "events");
  ScriptOption.Index = false;
  EXPECT_TRUE(parted.join('\n').contains("CREATE INDEX events_day")) << joined(parted);
}

// The dependency page of a real table lists what it refers to and what refers to it.
TEST_F(TableEditor, TheDependencyPageOfATable) {
  sql("CREATE VIEW public.v_orders AS SELECT id, code FROM public.orders;");
  QPointer<TfrmTable> form = open("orders", omCross);
  ASSERT_FALSE(form.isNull());
  ASSERT_EQ(form->ActivePage(), form->tabCross);
  QStringList referring;
  const QTreeWidgetItem* root = form->fraCross->lstTree2->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text(0), "public.orders");
  for (int i = 0; i < root->childCount(); ++i) referring << root->child(i)->text(0);
  for (const char* name : {"public.v_orders", "public.orders_memo"})
    EXPECT_TRUE(referring.contains(name)) << name << " in " << referring.join(',').toStdString();
  form->MdiWindow()->grab().save("/tmp/table_cross.png");
}

// The type, default and constraint columns are as wide as their longest text.
TEST_F(TableEditor, ColumnsAreWideEnoughForTheirTexts) {
  sql("CREATE TABLE public.wide (id bigserial PRIMARY KEY, label character varying(200) DEFAULT "
      "'unknown'::character varying, stamp timestamp(3) with time zone DEFAULT now(),"
      " CONSTRAINT wide_label_must_not_be_empty_or_blank CHECK (length(btrim(label)) > 0));");
  QPointer<TfrmTable> form = open("wide");
  ASSERT_FALSE(form.isNull());
  const QFontMetrics metrics = form->grdColumn->fontMetrics();
  for (int c : {int(colName), int(colType), int(colDefault)})
    for (int r = 1; r < form->grdColumn->RowCount(); ++r) {
      EXPECT_GE(form->grdColumn->ColWidths(c),
                metrics.horizontalAdvance(form->grdColumn->Cells(c, r)) + 4)
          << form->grdColumn->Cells(c, r).toStdString();
    }
  const QFontMetrics tree = form->lstConst->fontMetrics();
  for (const TqoTreeNode* node : form->lstConst->Nodes()) {
    EXPECT_GE(form->hedConst->sectionSize(0),
              form->lstConst->visualItemRect(node).left() + tree.horizontalAdvance(node->Text()))
        << node->Text().toStdString();
    EXPECT_GE(form->hedConst->sectionSize(2), tree.horizontalAdvance(node->SubItems().value(1)))
        << node->SubItems().value(1).toStdString();
  }
  form->MdiWindow()->grab().save("/tmp/table_wide_columns.png");
  main->grab().save("/tmp/table_in_main.png");
}

TEST_F(TableEditor, PoliciesBecomeTheirScripts) {
  sql("CREATE TABLE public.secret (owner name, v int);"
      "CREATE POLICY p_ins ON public.secret FOR INSERT TO tvx_group WITH CHECK (v > 0);"
      "CREATE POLICY p_sel ON public.secret FOR SELECT USING (owner = current_user);"
      "CREATE POLICY p_all ON public.secret TO tvx_group, tvx_bob, tvx_alice"
      " USING (v > 1) WITH CHECK (v > 2);"
      "CREATE POLICY p_res ON public.secret AS RESTRICTIVE FOR DELETE TO tvx_bob USING (v < 9);");
  const struct {
    const char* name;
    QStringList lines;
  } cases[] = {
      {"p_ins",
       {"CREATE POLICY p_ins ON public.secret", "FOR INSERT", "TO tvx_group", "WITH CHECK (",
        "(v > 0)", ")", ";"}},
      // For PUBLIC: no TO line; SELECT never writes WITH CHECK.
      {"p_sel",
       {"CREATE POLICY p_sel ON public.secret", "FOR SELECT", "USING (", "(owner = CURRENT_USER)",
        ")", ";"}},
      // Users before roles, each by name.
      {"p_all",
       {"CREATE POLICY p_all ON public.secret", "FOR ALL", "TO tvx_alice, tvx_bob, tvx_group",
        "USING (", "(v > 1)", ")", "WITH CHECK (", "(v > 2)", ")", ";"}},
      // A restrictive policy stays restrictive.
      {"p_res",
       {"CREATE POLICY p_res ON public.secret", "AS RESTRICTIVE", "FOR DELETE", "TO tvx_bob",
        "USING (", "(v < 9)", ")", ";"}},
      {"p_none", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(script(ot::Policy, "public", c.name, "secret"), c.lines);
  }

  // The policy page lists them, read-only, with the switch of the table.
  sql("ALTER TABLE public.secret ENABLE ROW LEVEL SECURITY;");
  QPointer<TfrmTable> form = open("secret");
  ASSERT_FALSE(form.isNull());
  form->SetActivePage(form->tabPolicy);
  EXPECT_TRUE(form->chkPolicy->isChecked());
  ASSERT_EQ(form->lstPolicy->ItemCount(), 4);
  QStringList listed;
  for (int i = 0; i < form->lstPolicy->ItemCount(); ++i)
    listed << form->lstPolicy->Item(i)->Caption() + ":" +
                  form->lstPolicy->Item(i)->SubItems().join("|");
  listed.sort();
  EXPECT_EQ(listed, (QStringList{"p_all:*|*|*|*|tvx_alice, tvx_bob, tvx_group|(v > 1)|(v > 2)",
                                 "p_ins:|*|||tvx_group||(v > 0)", "p_res:|||*|tvx_bob|(v < 9)|",
                                 "p_sel:*|||||(owner = CURRENT_USER)|"}));
  // A selected policy shows its roles, users before the connection's own user, and its texts.
  for (int i = 0; i < form->lstPolicy->ItemCount(); ++i)
    if (form->lstPolicy->Item(i)->Caption() == "p_all") form->lstPolicy->Item(i)->SetSelected(true);
  QStringList roles;
  for (int i = 0; i < form->lstRole->ItemCount(); ++i)
    roles << form->lstRole->Item(i)->Caption() + ":" +
                 QString::number(form->lstRole->Item(i)->ImageIndex());
  EXPECT_EQ(roles, (QStringList{"tvx_alice:" + QString::number(ot::User2),
                                "tvx_bob:" + QString::number(ot::User2),
                                "tvx_group:" + QString::number(ot::Role)}));
  EXPECT_EQ(form->txtSecurity->Lines().Text().trimmed(), "(v > 1)");
  EXPECT_EQ(form->txtWithCheck->Lines().Text().trimmed(), "(v > 2)");
  QTest::qWait(20);
  form->grab().save("/tmp/tvx_table_policy.png");
  // Only the switch is compiled from this page.
  form->chkPolicy->click();
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(previewed, (QStringList{"ALTER TABLE public.secret DISABLE ROW LEVEL SECURITY", ";"}));
  EXPECT_EQ(scalar("SELECT relrowsecurity FROM pg_class WHERE oid = 'public.secret'::regclass"),
            "f");
}

TEST_F(TableEditor, ReportsOfTheTableAsWorkbooks) {
  sql("COMMENT ON COLUMN public.orders.memo IS '=1+1';"
      "COMMENT ON TABLE public.orders IS '受注';");
  const QString folder = ProgramDataDir + "xlsdef/";
  ASSERT_TRUE(QDir().mkpath(folder));
  const auto write = [&](const QString& name, const QString& type, const QString& body) {
    QFile file(folder + name + ".def");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("<QODOC QODOC-VERSION=\"2\"><XLSDEF XLSFILE=\"none.xlsx\" BODYTOP=\"3\" "
                "BODYCOUNT=\"3\" TYPE=\"" +
                type + "\">" + body + "</XLSDEF></QODOC>")
                   .toUtf8());
  };
  write("table_a", "TABLE",
        "<HEADER NAME=\"TABLENAME\" ROW=\"1\" COL=\"1\"/><HEADER NAME=\"COMMENT\" ROW=\"1\" "
        "COL=\"2\"/><BODY NAME=\"SEQ\" ROW=\"1\" COL=\"1\"/><BODY NAME=\"COLUMNNAME\" ROW=\"1\" "
        "COL=\"2\"/><BODY NAME=\"PK\" ROW=\"1\" COL=\"3\"/><BODY NAME=\"COMMENT\" ROW=\"1\" "
        "COL=\"4\"/><BODY2 NAME=\"CONSTNAME\" ROW=\"1\" COL=\"2\"/><BODY2 NAME=\"CONSTVALUE\" "
        "ROW=\"1\" COL=\"3\"/>");
  write("table_b", "TABLE", "<HEADER NAME=\"TABLENAME\" ROW=\"1\" COL=\"1\"/>");
  write("view_a", "VIEW", "<HEADER NAME=\"VIEWNAME\" ROW=\"1\" COL=\"1\"/>");

  // One command per table report in the window menu and the output menu; none for a new table.
  QPointer<TfrmTable> form = open("orders");
  ASSERT_FALSE(form.isNull());
  QStringList reports;
  for (QAction* item : form->popOutput->actions())
    if (item->text().startsWith("table_")) reports << item->text();
  reports.sort();
  EXPECT_EQ(reports, (QStringList{"table_a", "table_b"}));
  form->Close();
  form = open("");
  for (QAction* item : form->mnuObject->actions())
    if (item->text().startsWith("table_")) {
      EXPECT_FALSE(item->isEnabled());
    }
  form->Close();

  // The windowless writer: one record per column, then the constraints and indexes by kind.
  const QString out = currentEnvironment().root() + "/reports/";
  ASSERT_TRUE(QDir().mkpath(out));
  EXPECT_THROW(Neighbours.frmTable.GetExcelFile(window, "table_a", "public", "orders", out),
               EAbort);
  QString error;
  const QJsonObject book = InspectXlsx(out + "orders" + AppOption.ExcelExt, &error);
  ASSERT_FALSE(book.isEmpty()) << error.toStdString();
  const QJsonObject cells =
      book.value("sheets").toArray().at(0).toObject().value("cells").toObject();
  const auto cell = [&](const char* ref) {
    return cells.value(ref).toObject().value("v").toString();
  };
  EXPECT_EQ(cell("A1"), "orders");
  EXPECT_EQ(cell("B1"), "受注");
  EXPECT_EQ(cell("A3"), "1");
  EXPECT_EQ(cell("B3"), "id");
  EXPECT_EQ(cell("C3"), "1");
  EXPECT_EQ(cell("B4"), "code");
  EXPECT_EQ(cell("D4"), "コード");
  EXPECT_EQ(cell("B10"), "memo");
  // A comment that looks like a formula stays text.
  EXPECT_TRUE(cell("D10").endsWith("=1+1")) << cell("D10").toStdString();
  EXPECT_TRUE(cells.value("D10").toObject().value("f").toString().isEmpty())
      << QJsonDocument(cells.value("D10").toObject()).toJson().toStdString();
  // After the columns, an empty record, the constraints, an empty record and the indexes.
  EXPECT_EQ(cell("B11"), "");
  EXPECT_EQ(cell("B12"), "orders_pkey");
  EXPECT_EQ(cell("C12"), "(id)");
  EXPECT_EQ(cell("B14"), "c_uk");
  EXPECT_EQ(cell("B15"), "");
  EXPECT_EQ(cell("B16"), "orders_memo");
}

// The name of the workbook a report writes for each table comes from the catalog: a name
// holding "/" or ".." is made a file name, and the workbook lands in the folder chosen, never
// above it.
TEST_F(TableEditor, AReportWorkbookStaysInTheChosenFolderWhateverTheTableIsCalled) {
  const QString folder = ProgramDataDir + "xlsdef/";
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile definition(folder + "table_name.def");
  ASSERT_TRUE(definition.open(QIODevice::WriteOnly));
  definition.write(
      "<QODOC QODOC-VERSION=\"2\"><XLSDEF XLSFILE=\"none.xlsx\" BODYTOP=\"3\" "
      "BODYCOUNT=\"3\" TYPE=\"TABLE\"><HEADER NAME=\"TABLENAME\" ROW=\"1\" COL=\"1\"/>"
      "</XLSDEF></QODOC>");
  definition.close();
  const QString root = currentEnvironment().root() + "/chosen";
  const QString out = root + "/reports/";
  ASSERT_TRUE(QDir().mkpath(out));
  const struct {
    const char* name;
    const char* file;
  } cases[] = {{"../../escaped", "....escaped"}, {"a/b", "ab"}, {"..", ".."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sql(std::string("CREATE TABLE public.\"") + c.name + "\" (id int)");
    EXPECT_THROW(Neighbours.frmTable.GetExcelFile(window, "table_name", "public", c.name, out),
                 EAbort);
    QString error;
    const QJsonObject book = InspectXlsx(out + c.file + AppOption.ExcelExt, &error);
    ASSERT_FALSE(book.isEmpty()) << error.toStdString();
    EXPECT_EQ(book.value("sheets")
                  .toArray()
                  .at(0)
                  .toObject()
                  .value("cells")
                  .toObject()
                  .value("A1")
                  .toObject()
                  .value("v")
                  .toString(),
              c.name);
  }
  // Nothing was written beside or above the chosen folder.
  EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"reports"});
  EXPECT_FALSE(QFileInfo::exists(currentEnvironment().root() + "/escaped" + AppOption.ExcelExt));
  EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

}  // namespace
