// The index editor on the test server: indexes of every kind read into the controls, their
// scripts, a tablespace moved in place, re-creation in one transaction (and its rollback), new
// indexes from columns and from expressions, the refusals, the source page, delete and the
// indexes of a TOAST table.
#include "editors/tables/findex.h"
#include "controls/qostdctl.h"
#include "frames/rstorage.h"
#include "platform/exceptions.h"
#include "tables_fixture.h"
#include "workspace/errorstop.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace tvxtest;

namespace {

// The two rows agree in name and code but differ in id and qty. That lets i_unique be built on
// (id, qty), while a unique index on name and code must fail, which the re-creation test relies
// on. The quoted names "Mixed" and "I_Mixed" keep their case only while every statement quotes
// them.
const char* const kIndexes = R"SQL(
CREATE TABLE public.items (id int PRIMARY KEY, name text, code varchar(10), tags text[], qty int,
                           "Mixed" int, memo text);
INSERT INTO public.items VALUES (1, 'a', 'x', NULL, 1, 1), (2, 'a', 'x', NULL, 2, 2);
CREATE INDEX i_plain ON public.items (name, code);
CREATE UNIQUE INDEX i_unique ON public.items (id, qty);
CREATE INDEX i_hash ON public.items USING hash (name);
CREATE INDEX i_brin ON public.items USING brin (qty);
CREATE INDEX i_gin ON public.items USING gin (tags);
CREATE INDEX i_partial ON public.items (qty) WHERE qty > 0;
CREATE INDEX i_expr ON public.items (lower(name), code);
CREATE INDEX i_desc ON public.items (qty DESC, "Mixed");
CREATE INDEX "I_Mixed" ON public.items ("Mixed");
)SQL";

// Gives each test the items table with its indexes, and two ways into the editor: open goes
// through the main window's object opening, openNew calls Create with a table and no index name.
// What the editor did is then checked against the server's own catalog through indexdef and
// scalar.
class IndexEditor : public TablesTest {
 protected:
  // A fatal failure in the base SetUp only leaves that function, so HasFailure has to be asked
  // before any SQL is sent. Storage is switched on because the expected scripts carry a TABLESPACE
  // line; a test that wants none turns it off itself.
  void SetUp() override {
    TablesTest::SetUp();
    if (HasFailure()) return;
    AppOption.ShowStorageSource = true;
    ScriptOption.Storage = true;
    sql(kIndexes);
  }

  // The cast gives null when the window opened is not an index editor, so callers check the result
  // before using it. An empty name opens the editor for a new index.
  TfrmIndex* open(const QString& name, TOpenMode mode = omDefine,
                  const QString& schema = "public") {
    return qobject_cast<TfrmIndex*>(
        window->OpenObject(ot::Index, schema, name, mode, false, 0, -1, QString()));
  }
  // A new index on a table, as the table editor asks for one.
  TfrmIndex* openNew(const QString& table) {
    return TfrmIndex::Create(window, "public", QString(), omDefine, table);
  }
  // The name is put in double quotes so that mixed case is found as written. The regclass cast
  // raises an error for a missing index, so tests for absence query pg_class or to_regclass
  // instead.
  QString indexdef(const std::string& name) const {
    return scalar("SELECT pg_get_indexdef('public.\"" + name + "\"'::regclass)");
  }
  // Replaces the selection rather than adding to it. A name that is not in the list is passed over
  // silently, so tests compare the list or its count first where the loading itself is in
  // question.
  static void pick(QListWidget* list, const QStringList& names) {
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
      if (names.contains(list->item(i)->text())) list->item(i)->setSelected(true);
  }
};

TEST_F(IndexEditor, IndexesOfEveryKindAreReadIntoTheControls) {
  // Kind 0 is the page of plain columns, kind 1 the page of expression text; only one of columns
  // and expressions is filled in a row. For i_partial the definition ends in "(qty) WHERE (qty >
  // 0)", and the expected text is what lies between its first opening and last closing
  // parenthesis, so putting one pair around it gives the definition back.
  const struct {
    const char* name;
    int kind;
    bool unique, btree, hash, brin;
    QStringList columns;
    const char* expressions;
  } cases[] = {
      {"i_plain", 0, false, true, false, false, {"name", "code"}, ""},
      {"i_unique", 0, true, true, false, false, {"id", "qty"}, ""},
      {"i_hash", 0, false, false, true, false, {"name"}, ""},
      {"i_brin", 0, false, false, false, true, {"qty"}, ""},
      // Another method shows none of the three buttons.
      {"i_gin", 0, false, false, false, false, {"tags"}, ""},
      {"I_Mixed", 0, false, true, false, false, {"Mixed"}, ""},
      {"i_expr", 1, false, true, false, false, {}, "lower(name), code"},
      // Keys that are more than plain columns are shown by their definition text.
      {"i_partial", 1, false, true, false, false, {}, "qty) WHERE (qty > 0"},
      {"i_desc", 1, false, true, false, false, {}, "qty DESC, \"Mixed\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // QPointer turns null by itself if the window is destroyed, so a closed editor never leaves a
    // dangling pointer behind.
    QPointer<TfrmIndex> form = open(c.name);
    ASSERT_FALSE(form.isNull());
    EXPECT_EQ(form->GetIndexKind(), c.kind);
    EXPECT_EQ(form->pagIndexType->currentWidget(), c.kind == 0 ? form->tabNormal : form->tabFunc);
    EXPECT_EQ(form->chkUnique->isChecked(), c.unique);
    EXPECT_EQ(form->rdoBtree->isChecked(), c.btree);
    EXPECT_EQ(form->rdoHash->isChecked(), c.hash);
    EXPECT_EQ(form->rdoBrin->isChecked(), c.brin);
    EXPECT_EQ(form->cmbTableOwner->currentText(), "public");
    EXPECT_EQ(form->cmbTableName->currentText(), "items");
    EXPECT_EQ(items(form->lstIdxCol), c.columns);
    EXPECT_EQ(items(form->lstTabCol),
              (QStringList{"id", "name", "code", "tags", "qty", "Mixed", "memo"}));
    EXPECT_EQ(form->txtFunc->Lines().Text().trimmed(), c.expressions);
    // The indexes were created without a TABLESPACE clause, yet the box must name the default
    // tablespace instead of staying empty.
    EXPECT_EQ(form->fraStorage->cmbTBS->currentText(), "pg_default");
    EXPECT_EQ(form->windowTitle(), "INDEX - public." + QString(c.name) + " @ " + database() + '/' +
                                       host() + ':' + port());
    EXPECT_FALSE(form->Modified());
    // On the definition page compiling is enabled by a change, so a freshly read index must offer
    // only deletion. Reading the values into the controls must not count as a change.
    EXPECT_FALSE(form->actCompile->isEnabled());
    EXPECT_TRUE(form->actDelete->isEnabled());
    EXPECT_TRUE(form->rdoBrin->isVisibleTo(form));
    if (QLatin1String(c.name) == QLatin1String("i_plain")) {
      // Lets pending layout and paint events run before the picture is taken.
      QTest::qWait(20);
      form->grab().save("/tmp/tvx_index.png");
    }
    form->Close();
  }
}

TEST_F(IndexEditor, ScriptsCarryTheWholeDefinitionAndSurviveARecreation) {
  EXPECT_EQ(script(ot::Index, "public", "i_unique"),
            (QStringList{"CREATE UNIQUE INDEX i_unique", "ON public.items", "USING btree",
                         "(id, qty)", "TABLESPACE pg_default", ";"}));
  EXPECT_EQ(script(ot::Index, "public", "i_gin"),
            (QStringList{"CREATE INDEX i_gin", "ON public.items", "USING gin", "(tags)",
                         "TABLESPACE pg_default", ";"}));
  EXPECT_EQ(script(ot::Index, "public", "I_Mixed"),
            (QStringList{"CREATE INDEX \"I_Mixed\"", "ON public.items", "USING btree",
                         "(\"Mixed\")", "TABLESPACE pg_default", ";"}));
  // With Storage off the TABLESPACE line goes away, and with Owner at 2 the table loses its
  // schema: "ON items" instead of "ON public.items". The WHERE clause gets a line of its own.
  ScriptOption.Storage = false;
  ScriptOption.Owner = 2;
  EXPECT_EQ(script(ot::Index, "public", "i_partial"),
            (QStringList{"CREATE INDEX i_partial", "ON items", "USING btree", "(qty)",
                         "WHERE (qty > 0)", ";"}));
  EXPECT_TRUE(script(ot::Index, "public", "no_such_index").isEmpty());

  // The source page drops the index and creates it from the text it shows.
  for (const char* name : {"i_gin", "i_partial", "i_desc", "i_expr"}) {
    SCOPED_TRACE(name);
    const QString before = indexdef(name);
    QPointer<TfrmIndex> form = open(name, omSource);
    ASSERT_FALSE(form.isNull());
    // Unlike the definition page, the source page can be compiled without a change.
    EXPECT_TRUE(form->actCompile->isEnabled());
    withPreview([&] { form->actCompile->trigger(); });
    EXPECT_EQ(previewed.mid(0, 2), (QStringList{"DROP INDEX public." + QString(name), ";"}));
    // After the two lines of the DROP, the rest must be exactly the text on the page. The
    // definition compared next proves that this text rebuilds the same index, including the
    // predicate, the DESC key and the expression.
    EXPECT_EQ(previewed.mid(2), lines(form->txtSource));
    EXPECT_EQ(indexdef(name), before);
    EXPECT_EQ(closeExecutionWindows(), 0);
    form->Close();
  }
}

TEST_F(IndexEditor, TablespaceAloneMovesTheIndexOtherChangesRecreateIt) {
  const QString ts = tablespace();
  TReloadCounter reloads(window);
  QPointer<TfrmIndex> form = open("i_plain");
  ASSERT_FALSE(form.isNull());
  form->SetActivePage(form->tabStorage);
  form->fraStorage->cmbTBS->setEditText(ts);
  EXPECT_TRUE(form->Modified());
  withPreview([&] { form->actCompile->trigger(); });
  // No DROP may appear here: a change of tablespace alone is done with ALTER INDEX, which keeps
  // the index.
  EXPECT_EQ(previewed, (QStringList{"ALTER INDEX public.i_plain SET TABLESPACE " + ts, ";"}));
  // An index in the database's default tablespace has reltablespace 0 and joins no row, so a name
  // comes back only if the index really moved.
  EXPECT_EQ(scalar("SELECT t.spcname FROM pg_class c JOIN pg_tablespace t"
                   " ON t.oid = c.reltablespace WHERE c.relname = 'i_plain'"),
            ts);
  EXPECT_EQ(reloads.count, 1);
  EXPECT_FALSE(form->Modified());
  EXPECT_EQ(form->fraStorage->cmbTBS->currentText(), ts);

  // A new column order: the index is dropped and created again, in its tablespace.
  form->SetActivePage(form->tabDefine);
  // Added columns go to the end of the list, so taking name out of (name, code) and adding it
  // again gives (code, name).
  pick(form->lstIdxCol, {"name"});
  form->btnDel->click();
  pick(form->lstTabCol, {"name"});
  form->btnAdd->click();
  ASSERT_EQ(items(form->lstIdxCol), (QStringList{"code", "name"}));
  withPreview([&] { form->actCompile->trigger(); });
  // The script must carry the tablespace set in the first step, otherwise re-creation would move
  // the index back. The definition read from the server below does not show the tablespace, so
  // this is where it is checked.
  EXPECT_EQ(previewed, (QStringList{"DROP INDEX public.i_plain", ";", "CREATE INDEX i_plain",
                                    "ON public.items", "USING btree", "(code, name)",
                                    "TABLESPACE " + ts, ";"}));
  EXPECT_EQ(indexdef("i_plain"), "CREATE INDEX i_plain ON public.items USING btree (code, name)");
  EXPECT_EQ(items(form->lstIdxCol), (QStringList{"code", "name"}));

  // A re-creation the server refuses leaves the index as it was.
  form->chkUnique->click();
  EXPECT_TRUE(form->rdoBtree->isChecked());
  // Both rows hold code 'x' and name 'a', so the unique index fails after the DROP has already
  // run. Only the rollback of the shared transaction brings the old index back, and the window
  // stays modified because nothing was saved.
  form->actCompile->trigger();
  EXPECT_EQ(closeExecutionWindows(), 1);
  EXPECT_EQ(indexdef("i_plain"), "CREATE INDEX i_plain ON public.items USING btree (code, name)");
  EXPECT_TRUE(form->Modified());
  // Unticking the stop box during the run does not let the DROP through on its own.
  const QStringList log = RunWithoutErrorStop([&] { form->actCompile->trigger(); });
  EXPECT_EQ(log.mid(log.size() - 3), RolledBackEnd(1)) << joined(log);
  EXPECT_EQ(indexdef("i_plain"), "CREATE INDEX i_plain ON public.items USING btree (code, name)");
  EXPECT_TRUE(form->Modified());
}

TEST_F(IndexEditor, NewIndexesFromColumnsAndFromExpressions) {
  TReloadCounter reloads(window);
  QPointer<TfrmIndex> form = openNew("items");
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(), "INDEX - 新規");
  EXPECT_EQ(form->TaskCaption(), "新規");
  // The source and storage pages stay hidden until the index exists; after the compile the source
  // page appears and the name can no longer be edited.
  EXPECT_FALSE(tabShown(form->pagObject, form->tabSource));
  EXPECT_FALSE(tabShown(form->pagObject, form->tabStorage));
  EXPECT_TRUE(form->pnlName->isEnabled());
  EXPECT_EQ(items(form->lstTabCol),
            (QStringList{"id", "name", "code", "tags", "qty", "Mixed", "memo"}));

  form->txtName->setText("i_new");
  form->cmbIndexType->setCurrentIndex(1);
  EXPECT_EQ(form->pagIndexType->currentWidget(), form->tabFunc);
  form->txtFunc->Lines().SetText("lower(memo),\n\ncode\n");
  withPreview([&] { form->actCompile->trigger(); });
  // The lines of the expression box are joined without a separator and the blank one vanishes:
  // "lower(memo),", "" and "code" become "lower(memo),code".
  EXPECT_EQ(previewed, (QStringList{"CREATE INDEX i_new", "ON public.items", "USING btree",
                                    "(lower(memo),code)", ";"}));
  EXPECT_EQ(indexdef("i_new"),
            "CREATE INDEX i_new ON public.items USING btree (lower(memo), code)");
  EXPECT_EQ(form->windowTitle(),
            "INDEX - public.i_new @ " + database() + '/' + host() + ':' + port());
  EXPECT_TRUE(tabShown(form->pagObject, form->tabSource));
  EXPECT_FALSE(form->pnlName->isEnabled());
  EXPECT_EQ(reloads.count, 1);
  form->Close();

  // Table columns of a table chosen in the box; hash takes one column.
  QApplication::setActiveWindow(main.get());
  form = open("");
  form->txtName->setText("i_new2");
  // The box needs the focus before its text is set, because the columns are loaded when it loses
  // the focus. Clicking the hash button from code does not move the focus, so the load happens
  // only at the txtName call.
  form->cmbTableName->setFocus();
  form->cmbTableName->setEditText("items");
  form->rdoHash->click();
  form->txtName->setFocus();  // leaving the table box loads its columns
  ASSERT_EQ(form->lstTabCol->count(), 7);
  pick(form->lstTabCol, {"memo"});
  QTest::keyClick(form->lstTabCol, Qt::Key_Return);
  form->actCompile->trigger();
  EXPECT_EQ(indexdef("i_new2"), "CREATE INDEX i_new2 ON public.items USING hash (memo)");
}

// A partitioned table stands among the tables of the box and takes an index like any table.
TEST_F(IndexEditor, APartitionedTableIsListedWithItsColumnsAndIndexed) {
  sql("CREATE TABLE public.parted (id int, day date) PARTITION BY RANGE (day);"
      "CREATE TABLE public.parted_1 PARTITION OF public.parted"
      " FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');");
  QApplication::setActiveWindow(main.get());
  QPointer<TfrmIndex> form = open("");
  ASSERT_FALSE(form.isNull());
  // Called directly to fill the list of tables without opening the popup.
  form->cmbTableNameDropDown();
  QStringList tables;
  for (int i = 0; i < form->cmbTableName->count(); ++i) tables << form->cmbTableName->itemText(i);
  EXPECT_TRUE(tables.contains("parted")) << tables.join(',').toStdString();
  form->txtName->setText("i_parted");
  form->cmbTableName->setFocus();
  form->cmbTableName->setEditText("parted");
  form->txtName->setFocus();  // leaving the table box loads its columns
  ASSERT_EQ(items(form->lstTabCol), (QStringList{"id", "day"}));
  pick(form->lstTabCol, {"day"});
  QTest::keyClick(form->lstTabCol, Qt::Key_Return);
  form->actCompile->trigger();
  // PostgreSQL prints ON ONLY for an index on a partitioned table, so the word does not come from
  // what was typed in the editor.
  EXPECT_EQ(indexdef("i_parted"), "CREATE INDEX i_parted ON ONLY public.parted USING btree (day)");
}

TEST_F(IndexEditor, RefusalsAndTheRulesOfUniqueAndTheMethods) {
  QPointer<TfrmIndex> form = openNew("items");
  ASSERT_FALSE(form.isNull());
  ScriptedPrompts prompts;
  // The answer is queued before the trigger because the message is asked while the trigger runs.
  // Comparing the count shows that exactly one message came, so a refusal cannot be followed by a
  // second one unnoticed.
  const auto refused = [&](const QString& text) {
    const qsizetype before = prompts.count();
    prompts.answer(IDOK);
    form->actCompile->trigger();
    ASSERT_EQ(prompts.count(), before + 1);
    EXPECT_EQ(prompts.asked().last().Text, text);
    EXPECT_EQ(prompts.asked().last().Flags, MB_ICONWARNING);
  };
  form->txtName->setText("x");  // marks the window modified
  // Each step from here repairs what the last refusal named and leaves the next fault in place, so
  // the order of the checks is tested too.
  form->txtName->clear();
  refused("名前を入力して下さい。");
  form->txtName->setText("i_x");
  form->cmbSchema->setEditText("");
  refused("スキーマ名を入力して下さい。");
  form->cmbSchema->setEditText("public");
  form->cmbTableName->setEditText("");
  refused("テーブル名を入力して下さい。");
  form->cmbTableName->setEditText("items");
  refused("インデックス列を指定して下さい。");
  pick(form->lstTabCol, {"name", "code"});
  form->btnAdd->click();
  form->rdoHash->click();
  refused("ハッシュ使用時は1項目のみ指定して下さい。");
  // Two columns and the hash method are still set, but on the expression page the empty text is
  // what gets refused.
  form->cmbIndexType->setCurrentIndex(1);
  refused("式列を指定して下さい。");
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_class WHERE relname = 'i_x'"), "0");

  // UNIQUE goes with B-tree only.
  form->chkUnique->click();
  // The rule works both ways: ticking UNIQUE while hash is chosen switches to B-tree, and choosing
  // BRIN afterwards unticks UNIQUE.
  EXPECT_TRUE(form->rdoBtree->isChecked());
  form->rdoBrin->click();
  EXPECT_FALSE(form->chkUnique->isChecked());
  // The window is modified: closing asks whether to compile.
  prompts.answer(IDNO);
  form->Close();
  EXPECT_FALSE(isOpen(form));

  // Before 9.5 there is no BRIN.
  window->DBVer = 90400;
  // The version is changed before opening, so that the new window is built for a 9.4 server.
  form = open("i_plain");
  EXPECT_FALSE(form->rdoBrin->isVisibleTo(form));
}

TEST_F(IndexEditor, DeleteAndTheIndexesOfAToastTable) {
  TReloadCounter reloads(window);
  QPointer<TfrmIndex> form = open("i_hash");
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  form->actDelete->trigger();
  EXPECT_EQ(prompts.asked()[0].Text, "オブジェクトを削除しますか？");
  EXPECT_TRUE(prompts.asked()[0].Checks.isEmpty());
  // to_regclass gives NULL for a missing name instead of an error, so the absence can be read as a
  // value.
  EXPECT_EQ(scalar("SELECT to_regclass('public.i_hash') IS NULL"), "t");
  EXPECT_EQ(reloads.count, 1);
  EXPECT_FALSE(isOpen(form));

  // The name of a TOAST index contains the OID of its table and differs from run to run, so it is
  // looked up through the table's reltoastrelid.
  const QString toast = scalar(
      "SELECT i.relname FROM pg_class t JOIN pg_index x ON x.indrelid = t.reltoastrelid"
      " JOIN pg_class i ON i.oid = x.indexrelid WHERE t.relname = 'items'");
  ASSERT_FALSE(toast.isEmpty());
  form = open(toast, omDefine, "pg_toast");
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(form->ToastReadOnly());
  form->txtFunc->Lines().SetText("changed");
  EXPECT_TRUE(form->Modified());
  // A change still marks the window as modified, but for a TOAST index it enables neither
  // compiling nor deleting.
  EXPECT_FALSE(form->actCompile->isEnabled());
  EXPECT_FALSE(form->actDelete->isEnabled());
  form->Close();  // asks nothing
  EXPECT_FALSE(isOpen(form));
}

}  // namespace
