// The constraint editor on the test server: constraints of every type read into the controls,
// their scripts (which make the same constraints again), the storage clause for the table
// editor, re-creation in one transaction (and its rollback), new constraints, the refusals and
// delete.
#include "editors/tables/fconst.h"
#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "frames/rstorage.h"
#include "platform/exceptions.h"
#include "platform/ui/radiogroup.h"
#include "tables_fixture.h"
#include "workspace/errorstop.h"

#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace tvxtest;

namespace {

// The tables the tests rely on. p has two keys that can be referenced, and two indexes, one
// partial and one GiST, that must not be offered for a foreign key. The row in c matches the one
// in p, and its qty of 5 decides which new checks the server accepts. "Mixed" and "C_Mixed" need
// quotes wherever they are written.
const char* const kConstraints = R"SQL(
CREATE TABLE public.p (id int, code text, region int, CONSTRAINT p_pkey PRIMARY KEY (id),
                       CONSTRAINT p_code UNIQUE (code, region));
CREATE INDEX p_partial ON public.p (code) WHERE code > '';
CREATE INDEX p_gist ON public.p USING gist (int4range(id, id));
CREATE TABLE public.c (id int, pid int DEFAULT 0, pcode text, pregion int, qty int, "Mixed" int,
  CONSTRAINT c_pk PRIMARY KEY (id),
  CONSTRAINT c_fk FOREIGN KEY (pid) REFERENCES public.p (id) ON DELETE SET DEFAULT,
  CONSTRAINT c_fk2 FOREIGN KEY (pcode, pregion) REFERENCES public.p (code, region)
    ON UPDATE CASCADE,
  CONSTRAINT c_chk CHECK (qty > 0),
  CONSTRAINT "C_Mixed" UNIQUE ("Mixed", qty));
INSERT INTO public.p VALUES (0, 'a', 1);
INSERT INTO public.c VALUES (1, 0, 'a', 1, 5, 1);
CREATE TABLE public.r (room int4range, during tsrange, a int, b int,
  CONSTRAINT r_ex EXCLUDE USING gist (room WITH =, during WITH &&),
  CONSTRAINT r_bt EXCLUDE USING btree (a DESC NULLS LAST WITH =, b WITH =));
)SQL";

class ConstraintEditor : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    // A fatal failure in the base SetUp leaves only that function, so it has to be asked for here;
    // otherwise the SQL below would run without a working fixture.
    if (HasFailure()) return;
    // Two separate switches: the first rules the storage clause in the editor's compile and in
    // GetStorageScript, the second the one in scripts. Tests that turn one off rely on both being
    // on at the start.
    AppOption.ShowStorageSource = true;
    ScriptOption.Storage = true;
    sql(kConstraints);
  }

  // The table goes along because constraint names are unique only within a table. The result is
  // null when the opened window is no TfrmConst, so callers check it before use.
  TfrmConst* open(const QString& name, const QString& table) {
    return qobject_cast<TfrmConst*>(
        window->OpenObject(ot::Constraint, "public", name, omDefine, false, 0, -1, table));
  }
  // Looks the constraint up by name alone, so names must not repeat across the test tables. The
  // result is empty once the constraint is gone. The server leaves out "public." and default
  // actions, so this text is shorter than the editor's own.
  QString condef(const std::string& name) const {
    return scalar("SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conname = '" + name +
                  "'");
  }
  static QStringList column(TqoStringGrid* grid, int col) {
    // Row 0 holds the headings, so the data starts at row 1.
    QStringList out;
    for (int row = 1; row < grid->RowCount(); ++row) out << grid->Cells(col, row);
    return out;
  }
  static void pick(QListWidget* list, const QStringList& names) {
    // Clears the old selection first, and then selects by text. The order of the names does not
    // matter, since the list's own order counts, and a name that is not in the list is passed
    // over.
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
      if (names.contains(list->item(i)->text())) list->item(i)->setSelected(true);
  }
};

// A plain TEST without the fixture, as the function only reads a text. Column c has DESC alone and
// so gets FIRST, the server's default for a descending order; b has nothing and gets ASC and LAST.
TEST(ConstraintSortOrders, ReadFromTheIndexDefinition) {
  const auto orders = ExcludeSortOrders(
      "CREATE INDEX x ON t USING btree (a DESC NULLS LAST, b, c DESC, d NULLS FIRST)", 4);
  ASSERT_EQ(orders.size(), 4);
  EXPECT_EQ(orders[0], qMakePair(QString("DESC"), QString("LAST")));
  EXPECT_EQ(orders[1], qMakePair(QString("ASC"), QString("LAST")));
  EXPECT_EQ(orders[2], qMakePair(QString("DESC"), QString("FIRST")));
  EXPECT_EQ(orders[3], qMakePair(QString("ASC"), QString("FIRST")));
}

TEST_F(ConstraintEditor, ConstraintsOfEveryTypeAreReadIntoTheControls) {
  QPointer<TfrmConst> form = open("c_pk", "c");
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(),
            "CONSTRAINT - public.c.c_pk @ " + database() + '/' + host() + ':' + port());
  EXPECT_EQ(form->ConstType(), TfrmConst::ctPrimary);
  EXPECT_EQ(form->pagType->currentWidget(), form->tabPrimary);
  // There is one index panel for both key types, moved to the page of the current type, so its
  // parent shows whether the move took place.
  EXPECT_EQ(form->pnlIndex->parentWidget(), form->tabPrimary);
  EXPECT_EQ(items(form->lstIdxCol), (QStringList{"id"}));
  EXPECT_EQ(items(form->lstTabCol), (QStringList{"id", "pid", "pcode", "pregion", "qty", "Mixed"}));
  EXPECT_TRUE(tabShown(form->pagObject, form->tabStorage));
  EXPECT_EQ(form->fraStorage->cmbTBS->currentText(), "pg_default");
  EXPECT_FALSE(form->pnlType->isEnabled());
  // Filling the controls must not count as an edit, or each window would ask to compile when it is
  // closed.
  EXPECT_FALSE(form->Modified());
  EXPECT_FALSE(form->actCompile->isEnabled());
  // Lets the event loop paint the window before the picture is taken. The pictures are for looking
  // at; no check reads them.
  QTest::qWait(20);
  form->grab().save("/tmp/tvx_const_pk.png");

  form = open("C_Mixed", "c");
  EXPECT_EQ(form->ConstType(), TfrmConst::ctUnique);
  EXPECT_EQ(form->pnlIndex->parentWidget(), form->tabUnique);
  EXPECT_EQ(items(form->lstIdxCol), (QStringList{"Mixed", "qty"}));

  // Two foreign keys to one table, each with its own referenced index.
  form = open("c_fk", "c");
  EXPECT_EQ(form->ConstType(), TfrmConst::ctForeign);
  EXPECT_FALSE(tabShown(form->pagObject, form->tabStorage));
  EXPECT_EQ(form->cmbRefSchema->currentText(), "public");
  EXPECT_EQ(form->cmbRefTable->currentText(), "p");
  EXPECT_EQ(form->cmbRefIndex->currentText(), "p_pkey");
  EXPECT_EQ(form->rdoDeleteAction->ItemIndex(), 4);  // SET DEFAULT
  EXPECT_EQ(form->rdoUpdateAction->ItemIndex(), 0);
  // Column 0 of the grid holds the referenced column and column 1 the table's own. A row is one
  // pair, so for c_fk2 both lists must come in the same order.
  EXPECT_EQ(column(form->grdForeign, 0), (QStringList{"id"}));
  EXPECT_EQ(column(form->grdForeign, 1), (QStringList{"pid"}));
  form = open("c_fk2", "c");
  EXPECT_EQ(form->cmbRefIndex->currentText(), "p_code");
  EXPECT_EQ(form->rdoUpdateAction->ItemIndex(), 2);  // CASCADE
  EXPECT_EQ(column(form->grdForeign, 0), (QStringList{"code", "region"}));
  EXPECT_EQ(column(form->grdForeign, 1), (QStringList{"pcode", "pregion"}));
  QTest::qWait(20);
  form->grab().save("/tmp/tvx_const_fk.png");

  form = open("c_chk", "c");
  EXPECT_EQ(form->ConstType(), TfrmConst::ctCheck);
  EXPECT_EQ(form->txtCheck->Lines().Text().trimmed(), "(qty > 0)");

  // Exclusion constraints: one row per element with its own operator.
  form = open("r_ex", "r");
  EXPECT_EQ(form->ConstType(), TfrmConst::ctExclude);
  EXPECT_EQ(form->cmbAccessMethod->currentText(), "GIST");
  // For an existing constraint the box offers just its own method; a new one, further down, gets
  // four to choose from.
  EXPECT_EQ(form->cmbAccessMethod->count(), 1);
  EXPECT_EQ(column(form->grdExclude, 0), (QStringList{"room", "during"}));
  EXPECT_EQ(column(form->grdExclude, 4), (QStringList{"=", "&&"}));
  EXPECT_EQ(column(form->grdExclude, 3), (QStringList{"range_ops", "range_ops"}));
  EXPECT_EQ(column(form->grdExclude, 1), (QStringList{"", ""}));
  EXPECT_TRUE(tabShown(form->pagObject, form->tabStorage));
  QTest::qWait(20);
  form->grab().save("/tmp/tvx_const_ex.png");
  // GiST takes no order, NULL order or operator class; typing into the last row opens another;
  // the row buttons work on an existing constraint.
  form->grdExclude->FocusCell(1, 1, true);
  EXPECT_FALSE(form->grdExclude->CanEditShow());
  form->grdExclude->FocusCell(4, 2, true);
  EXPECT_TRUE(form->grdExclude->CanEditShow());
  form->btnAddRow->click();
  // The count includes the heading: one heading, two elements and the added row make 4. Typing
  // into row 3 then makes 5, and deleting that row leaves the empty one after it as the third
  // entry.
  ASSERT_EQ(form->grdExclude->RowCount(), 4);
  form->grdExclude->SetEditText(0, 3, "room");
  EXPECT_EQ(form->grdExclude->RowCount(), 5);
  EXPECT_TRUE(form->Modified());
  EXPECT_TRUE(form->btnDelRow->isEnabled());
  form->grdExclude->FocusCell(0, 3, true);
  form->btnDelRow->click();
  EXPECT_EQ(column(form->grdExclude, 0), (QStringList{"room", "during", ""}));
  ScriptedPrompts prompts;
  // The answer has to be queued before Close(), which asks the question while it runs.
  prompts.answer(IDNO);  // closing the changed window: no compile
  form->Close();

  form = open("r_bt", "r");
  EXPECT_EQ(column(form->grdExclude, 1), (QStringList{"DESC", "ASC"}));
  EXPECT_EQ(column(form->grdExclude, 2), (QStringList{"LAST", "LAST"}));
  form->grdExclude->FocusCell(1, 1, true);
  EXPECT_TRUE(form->grdExclude->CanEditShow());
}

TEST_F(ConstraintEditor, ScriptsMakeTheSameConstraintsAgain) {
  EXPECT_EQ(script(ot::Constraint, "public", "c_fk", "c"),
            (QStringList{"ALTER TABLE public.c ADD CONSTRAINT c_fk",
                         "FOREIGN KEY (pid) REFERENCES public.p(id) ON UPDATE NO ACTION"
                         " ON DELETE SET DEFAULT",
                         ";"}));
  EXPECT_EQ(script(ot::Constraint, "public", "C_Mixed", "c"),
            (QStringList{"ALTER TABLE public.c ADD CONSTRAINT \"C_Mixed\"",
                         "UNIQUE (\"Mixed\", qty)", "USING INDEX", "TABLESPACE pg_default", ";"}));
  // Storage off removes the USING INDEX and TABLESPACE lines, and Owner 2 removes the schema. Both
  // are set back below, before the scripts are run on the server.
  ScriptOption.Storage = false;
  ScriptOption.Owner = 2;
  EXPECT_EQ(script(ot::Constraint, "public", "c_pk", "c"),
            (QStringList{"ALTER TABLE c ADD CONSTRAINT c_pk", "PRIMARY KEY (id)", ";"}));
  EXPECT_EQ(script(ot::Constraint, "public", "r_ex", "r"),
            (QStringList{"ALTER TABLE r ADD CONSTRAINT r_ex",
                         "EXCLUDE USING GIST (room WITH =, during WITH &&)", ";"}));
  EXPECT_TRUE(script(ot::Constraint, "public", "no_such", "c").isEmpty());
  ScriptOption.Storage = true;
  ScriptOption.Owner = 0;

  const struct {
    const char* name;
    const char* table;
  } cases[] = {{"c_pk", "c"},  {"C_Mixed", "c"}, {"c_fk", "c"}, {"c_fk2", "c"},
               {"c_chk", "c"}, {"r_ex", "r"},    {"r_bt", "r"}};
  // Each constraint is dropped and made again from its own script, and the server's definition
  // before and after must be equal. The keys of p are not among them, because the foreign keys of
  // c depend on them and the server would refuse the DROP.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString before = condef(c.name);
    const QStringList text = script(ot::Constraint, "public", c.name, c.table);
    ASSERT_FALSE(text.isEmpty());
    // The name is quoted for C_Mixed, which the server would otherwise look up in lower case.
    sql("ALTER TABLE public." + std::string(c.table) + " DROP CONSTRAINT \"" + c.name + "\";");
    sql(text.join('\n').toStdString());
    EXPECT_EQ(condef(c.name), before) << joined(text);
  }
}

TEST_F(ConstraintEditor, StorageClauseOfKeysForTheTableEditor) {
  QPointer<TfrmConst> table = open("c_chk", "c");  // any shown editor of the connection
  ASSERT_FALSE(table.isNull());
  // GetStorageScript hands over its result in the list and then leaves by EAbort even when it
  // succeeds, so a caller has to catch that. "kept" shows that lines are added and the earlier
  // ones stay.
  const auto storage = [&](const QString& name) {
    QStringList out{"kept"};
    EXPECT_THROW(TfrmConst::GetStorageScript(table, "public", name, "c", out), EAbort);
    return out;
  };
  EXPECT_EQ(storage("c_pk"), (QStringList{"kept", "        TABLESPACE pg_default"}));
  EXPECT_EQ(storage("c_fk"), (QStringList{"kept"}));
  EXPECT_EQ(storage("c_chk"), (QStringList{"kept"}));
  AppOption.ShowStorageSource = false;
  EXPECT_EQ(storage("c_pk"), (QStringList{"kept"}));
}

TEST_F(ConstraintEditor, ExistingConstraintsAreDroppedAndAddedAgain) {
  TReloadCounter reloads(window);
  QPointer<TfrmConst> form = open("c_fk", "c");
  ASSERT_FALSE(form.isNull());
  // Button 2 is CASCADE. The editor's text spells out ON UPDATE NO ACTION, while the server's
  // definition below leaves that default out.
  form->rdoDeleteAction->SetItemIndex(2);
  EXPECT_TRUE(form->Modified());
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(previewed, (QStringList{"ALTER TABLE public.c DROP CONSTRAINT c_fk", ";",
                                    "ALTER TABLE public.c ADD CONSTRAINT c_fk",
                                    "FOREIGN KEY (pid) REFERENCES public.p(id) ON UPDATE NO ACTION"
                                    " ON DELETE CASCADE",
                                    ";"}));
  EXPECT_EQ(condef("c_fk"), "FOREIGN KEY (pid) REFERENCES p(id) ON DELETE CASCADE");
  // The DROP and the ADD together count as one change, so the lists are reloaded once.
  EXPECT_EQ(reloads.count, 1);
  EXPECT_FALSE(form->Modified());
  EXPECT_EQ(form->rdoDeleteAction->ItemIndex(), 2);

  // A check over three lines becomes one line; enclosed in parentheses it is not wrapped again,
  // and "(a) AND (b)" is no enclosed text.
  form = open("c_chk", "c");
  form->txtCheck->Lines().SetText("(qty > 0\nAND\nqty < 100)");
  withPreview([&] { form->actCompile->trigger(); });
  // The first three lines are the DROP, its ";" and the ALTER TABLE, so the comparison begins at
  // the check itself.
  EXPECT_EQ(previewed.mid(3), (QStringList{"CHECK (qty > 0 AND qty < 100)", ";"}));
  form->txtCheck->Lines().SetText("(qty > 0) AND (qty < 50)");
  form->actCompile->trigger();
  EXPECT_EQ(condef("c_chk"), "CHECK (((qty > 0) AND (qty < 50)))");

  // Rows that break the new check: the server refuses and the old check stays.
  form->txtCheck->Lines().SetText("qty > 10");
  // The row in c has qty 5, so the ADD fails after the DROP has already run. Both must be undone
  // together, and the form stays modified so that the typed text can still be corrected.
  form->actCompile->trigger();
  EXPECT_EQ(closeExecutionWindows(), 1);
  EXPECT_EQ(condef("c_chk"), "CHECK (((qty > 0) AND (qty < 50)))");
  EXPECT_TRUE(form->Modified());
  // Unticking the stop box during the run does not let the DROP through on its own.
  const QStringList log = RunWithoutErrorStop([&] { form->actCompile->trigger(); });
  // Only the end of the log counts here: its last three lines must be those of a rollback after
  // one error.
  EXPECT_EQ(log.mid(log.size() - 3), RolledBackEnd(1)) << joined(log);
  EXPECT_EQ(condef("c_chk"), "CHECK (((qty > 0) AND (qty < 50)))");
  EXPECT_TRUE(form->Modified());

  // Without the storage option a compile writes no index clause.
  AppOption.ShowStorageSource = false;
  form = open("c_pk", "c");
  // pid is added behind id, which gives the key (id, pid). The preview is compared from its third
  // line on, past the DROP and its ";".
  pick(form->lstTabCol, {"pid"});
  form->btnAdd->click();
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(previewed.mid(2), (QStringList{"ALTER TABLE public.c ADD CONSTRAINT c_pk",
                                           "PRIMARY KEY (id, pid)", ";"}));
  EXPECT_EQ(condef("c_pk"), "PRIMARY KEY (id, pid)");
}

TEST_F(ConstraintEditor, NewConstraintsAndTheRefusals) {
  // An empty name makes the editor start a new constraint, with the name and type open for input;
  // for an existing one the type is locked.
  QPointer<TfrmConst> form = TfrmConst::Create(window, "public", QString(), "c");
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(), "CONSTRAINT - 新規");
  EXPECT_TRUE(form->pnlName->isEnabled());
  EXPECT_TRUE(form->pnlType->isEnabled());
  EXPECT_EQ(form->ConstType(), TfrmConst::ctPrimary);
  EXPECT_EQ(form->cmbRefSchema->currentText(), "public");
  EXPECT_EQ(items(form->lstTabCol), (QStringList{"id", "pid", "pcode", "pregion", "qty", "Mixed"}));
  // The list of tables is read when the box opens, so the signal stands in for the click.
  emit form->cmbTable->DropDown();
  QStringList tables;
  for (int i = 0; i < form->cmbTable->count(); ++i) tables << form->cmbTable->itemText(i);
  EXPECT_EQ(tables, (QStringList{"c", "p", "r"}));

  ScriptedPrompts prompts;
  // Triggers a compile that must stop with one warning. The answer is queued first because the
  // prompt waits for it. An ASSERT in here leaves only the lambda and not the test. A page of
  // nullptr means that the page shown afterwards is not checked.
  const auto refused = [&](const QString& text, QWidget* page) {
    const qsizetype before = prompts.count();
    prompts.answer(IDOK);
    form->actCompile->trigger();
    ASSERT_EQ(prompts.count(), before + 1);
    EXPECT_EQ(prompts.asked().last().Text, text);
    EXPECT_EQ(prompts.asked().last().Flags, MB_ICONWARNING);
    if (page) {
      EXPECT_EQ(form->ActivePage(), page);
    }
  };
  form->cmbConstType->setCurrentIndex(TfrmConst::ctUnique);
  EXPECT_EQ(form->pnlIndex->parentWidget(), form->tabUnique);
  EXPECT_TRUE(tabShown(form->pagObject, form->tabStorage));
  prompts.answer(IDNO);  // leaving the changed page: no compile
  // The storage page is brought up so that the first refusal has to switch back to the definition
  // page. The refusals then come in the order of the checks: table, name, schema, columns, each
  // mended before the next one is tried.
  form->SetActivePage(form->tabStorage);
  ASSERT_EQ(form->ActivePage(), form->tabStorage);
  form->cmbTable->setEditText("");
  refused("テーブルを設定して下さい。", form->tabDefine);
  form->cmbTable->setEditText("c");
  refused("名前を入力して下さい。", nullptr);
  form->txtName->setText("c_new");
  form->cmbSchema->setEditText("");
  refused("スキーマ名を入力して下さい。", nullptr);
  form->cmbSchema->setEditText("public");
  refused("列を指定して下さい。", form->tabDefine);

  // The picker: all, one out, all out, chosen ones in list order.
  form->btnAddAll->click();
  EXPECT_EQ(items(form->lstIdxCol), items(form->lstTabCol));
  form->btnDelAll->click();
  EXPECT_TRUE(items(form->lstIdxCol).isEmpty());
  // Picked as qty, pid but added in list order as pid, qty. The Delete key then takes qty out
  // again and the Return key adds pregion, which leaves pid, pregion.
  pick(form->lstTabCol, {"qty", "pid"});
  form->btnAdd->click();
  pick(form->lstIdxCol, {"qty"});
  QTest::keyClick(form->lstIdxCol, Qt::Key_Delete);
  pick(form->lstTabCol, {"pregion"});
  QTest::keyClick(form->lstTabCol, Qt::Key_Return);
  EXPECT_EQ(items(form->lstIdxCol), (QStringList{"pid", "pregion"}));
  withPreview([&] { form->actCompile->trigger(); });
  // A new constraint has nothing to drop, so the text starts with the ALTER TABLE. After the
  // compile the same window goes on as the editor of an existing constraint.
  EXPECT_EQ(previewed, (QStringList{"ALTER TABLE public.c ADD CONSTRAINT c_new",
                                    "UNIQUE (pid, pregion)", ";"}));
  EXPECT_EQ(condef("c_new"), "UNIQUE (pid, pregion)");
  EXPECT_FALSE(form->IsNew());
  EXPECT_FALSE(form->pnlType->isEnabled());
  EXPECT_EQ(form->windowTitle(),
            "CONSTRAINT - public.c.c_new @ " + database() + '/' + host() + ':' + port());
  form->Close();

  // A foreign key: the referenced index fills the grid; only btree and hash indexes without a
  // predicate can be referenced.
  QApplication::setActiveWindow(main.get());
  form = TfrmConst::Create(window, "public", QString(), "c");
  form->txtName->setText("c_fk3");
  form->cmbConstType->setCurrentIndex(TfrmConst::ctForeign);
  EXPECT_FALSE(tabShown(form->pagObject, form->tabStorage));
  form->cmbRefSchema->setEditText("");
  refused("スキーマを設定して下さい。", form->tabDefine);
  form->cmbRefSchema->setEditText("public");
  refused("親テーブルを設定して下さい。", nullptr);
  form->cmbRefTable->setEditText("p");
  refused("インデックスを設定して下さい。", nullptr);
  // The indexes of the chosen parent table are read when the box opens. They are sorted here
  // because their order is not part of the check.
  emit form->cmbRefIndex->DropDown();
  QStringList indexes;
  for (int i = 0; i < form->cmbRefIndex->count(); ++i) indexes << form->cmbRefIndex->itemText(i);
  indexes.sort();
  EXPECT_EQ(indexes, (QStringList{"p_code", "p_pkey"}));
  // The grid is filled when the box loses the focus, so setting the text is not enough: the box
  // must have the focus first and then give it up to another control.
  form->cmbRefIndex->setFocus();
  form->cmbRefIndex->setEditText("p_code");
  form->txtName->setFocus();  // leaving the box fills the grid
  EXPECT_EQ(column(form->grdForeign, 0), (QStringList{"code", "region"}));
  EXPECT_EQ(column(form->grdForeign, 1), (QStringList{"", ""}));
  form->grdForeign->SetCells(1, 1, "pcode");
  form->grdForeign->SetCells(1, 2, "pregion");
  form->rdoUpdateAction->SetItemIndex(3);
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(previewed[1],
            "FOREIGN KEY (pcode, pregion) REFERENCES public.p(code, region) ON UPDATE SET NULL"
            " ON DELETE NO ACTION");
  EXPECT_EQ(condef("c_fk3"),
            "FOREIGN KEY (pcode, pregion) REFERENCES p(code, region) ON UPDATE SET NULL");
  form->Close();

  // An exclusion constraint: index methods only, the first chosen; GiST takes pairs only.
  QApplication::setActiveWindow(main.get());
  form = TfrmConst::Create(window, "public", QString(), "r");
  form->txtName->setText("r_new");
  form->cmbConstType->setCurrentIndex(TfrmConst::ctExclude);
  // GIN and BRIN are absent, as PostgreSQL cannot use them for exclusion constraints.
  QStringList methods;
  for (int i = 0; i < form->cmbAccessMethod->count(); ++i)
    methods << form->cmbAccessMethod->itemText(i);
  EXPECT_EQ(methods, (QStringList{"BTREE", "GIST", "HASH", "SPGIST"}));
  EXPECT_EQ(form->cmbAccessMethod->currentText(), "BTREE");
  form->cmbAccessMethod->setCurrentIndex(1);
  form->grdExclude->SetCells(0, 1, "during");
  // A sort order is set although GiST has none. It must not reach the text, so only the column and
  // its operator appear in the preview.
  form->grdExclude->SetCells(1, 1, "DESC");
  form->grdExclude->SetCells(4, 1, "&&");
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(previewed[1], "EXCLUDE USING GIST (during WITH &&)");
  EXPECT_EQ(condef("r_new"), "EXCLUDE USING gist (during WITH &&)");
}

// A partitioned table's key stands on a partitioned index (relkind 'I'): its columns are read
// like any table's, and a foreign key may reference it.
TEST_F(ConstraintEditor, KeysOfAPartitionedTable) {
  // The key has to include the partition column, here id. The row with id 0 goes into pp1 and is
  // the parent of the row in c whose pid is 0; without it the foreign key added below would be
  // refused.
  sql("CREATE TABLE public.pp (id int, code text, CONSTRAINT pp_pkey PRIMARY KEY (id))"
      " PARTITION BY RANGE (id);"
      "CREATE TABLE public.pp1 PARTITION OF public.pp FOR VALUES FROM (0) TO (10);"
      "INSERT INTO public.pp VALUES (0, 'a');");
  QPointer<TfrmConst> form = open("pp_pkey", "pp");
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->ConstType(), TfrmConst::ctPrimary);
  EXPECT_EQ(items(form->lstTabCol), (QStringList{"id", "code"}));
  EXPECT_EQ(items(form->lstIdxCol), (QStringList{"id"}));
  form->Close();

  // After the last window has closed, the main window is made active again, because the focus
  // changes further down need an active window to take effect.
  QApplication::setActiveWindow(main.get());
  form = TfrmConst::Create(window, "public", QString(), "c");
  form->txtName->setText("c_pp");
  form->cmbConstType->setCurrentIndex(TfrmConst::ctForeign);
  form->cmbRefSchema->setEditText("public");
  form->cmbRefTable->setEditText("pp");
  emit form->cmbRefIndex->DropDown();
  QStringList indexes;
  for (int i = 0; i < form->cmbRefIndex->count(); ++i) indexes << form->cmbRefIndex->itemText(i);
  EXPECT_EQ(indexes, (QStringList{"pp_pkey"}));
  form->cmbRefIndex->setFocus();
  form->cmbRefIndex->setEditText("pp_pkey");
  form->txtName->setFocus();  // leaving the box fills the grid
  EXPECT_EQ(column(form->grdForeign, 0), (QStringList{"id"}));
  form->grdForeign->SetCells(1, 1, "pid");
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(condef("c_pp"), "FOREIGN KEY (pid) REFERENCES pp(id)");
  form->Close();
}

TEST_F(ConstraintEditor, DeleteAsksWithoutTheCascadeBox) {
  TReloadCounter reloads(window);
  QPointer<TfrmConst> form = open("c_chk", "c");
  ScriptedPrompts prompts;
  // The answers are used in the order they are queued: Yes to the question, then OK to a second
  // prompt. The empty list of checks shows that no box for CASCADE was offered.
  prompts.answer(IDYES).answer(IDOK);
  form->actDelete->trigger();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Text, "オブジェクトを削除しますか？");
  EXPECT_TRUE(prompts.asked()[0].Checks.isEmpty());
  // An empty definition means that the catalog no longer has the constraint. The deletion must
  // also reload the lists once and close the editor.
  EXPECT_TRUE(condef("c_chk").isEmpty());
  EXPECT_EQ(reloads.count, 1);
  EXPECT_FALSE(isOpen(form));
}

}  // namespace
