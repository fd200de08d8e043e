// The trigger editor on the test server: triggers of every kind read into the controls (from
// the catalog's flags, not from words in the definition), their scripts, re-creation in one
// transaction and its failure, the rule engine, the column chooser, new triggers, the refusals
// and delete.
#include "editors/tables/ftrigger.h"
#include "controls/qostdctl.h"
#include "editors/tables/ffldlist.h"
#include "platform/exceptions.h"
#include "tables_fixture.h"

#include <QGroupBox>
#include <QTest>
#include <QToolButton>

using namespace tvxtest;

namespace {

// The tests count on this exact set of objects: the drop-down checks expect ref and t as the only
// tables, v as the only view, and trg and trg_stmt as the only functions, so an addition here
// changes those lists. "Mixed" is there because it must come out quoted. The literal 'WHEN (x'
// opens a parenthesis it never closes, which would mislead a plain search for the condition.
const char* const kTriggers = R"SQL(
CREATE TABLE public.t (a int, b text, "Mixed" int);
CREATE TABLE public.ref (id int);
CREATE VIEW public.v AS SELECT a, b FROM public.t;
CREATE FUNCTION public.trg() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
CREATE FUNCTION public.trg_stmt() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$;
CREATE TRIGGER tr_before BEFORE INSERT OR UPDATE ON public.t FOR EACH ROW
  WHEN (new.a > 0) EXECUTE FUNCTION public.trg('x');
CREATE TRIGGER before_insert_truncate AFTER UPDATE OF a, "Mixed" OR TRUNCATE ON public.t
  EXECUTE FUNCTION public.trg_stmt();
CREATE TRIGGER tr_view INSTEAD OF DELETE ON public.v FOR EACH ROW EXECUTE FUNCTION public.trg();
CREATE CONSTRAINT TRIGGER tr_con AFTER INSERT ON public.t FROM public.ref
  DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION public.trg();
CREATE TRIGGER tr_args BEFORE DELETE ON public.t FOR EACH ROW
  WHEN (old.b <> 'WHEN (x') EXECUTE FUNCTION public.trg('a', 'it''s');
)SQL";

class TriggerEditor : public TablesTest {
 protected:
  // A fatal failure in the base SetUp only returns from that function, so HasFailure is asked
  // before any SQL is sent.
  void SetUp() override {
    TablesTest::SetUp();
    if (HasFailure()) return;
    sql(kTriggers);
  }

  // The result is null when OpenObject gives nothing or a form of another class, so callers assert
  // on it before use.
  TfrmTrigger* open(const QString& name, const QString& table = "t", TOpenMode mode = omDefine) {
    return qobject_cast<TfrmTrigger*>(
        window->OpenObject(ot::Trigger, "public", name, mode, false, 0, -1, table));
  }
  TfrmTrigger* openNew(const QString& table = "t") {
    return TfrmTrigger::Create(window, "public", QString(), omDefine, table);
  }
  // Gives the server's own wording, which makes it a check independent of the editor's script. It
  // filters by trigger name alone, so names must stay unique across the tables. A dropped trigger
  // gives an empty string, which the delete test relies on.
  QString trigdef(const std::string& name) const {
    return scalar("SELECT pg_get_triggerdef(oid) FROM pg_trigger WHERE tgname = '" + name + "'");
  }
  // DropDown is emitted by hand because the choices depend on the other settings at that moment;
  // reading the items without it could show a list filled for earlier settings.
  static QStringList listed(TqoComboBox* combo) {
    emit combo->DropDown();
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
  }
};

TEST(TriggerText, WhenConditionAndStoredArguments) {
  // The condition comes back with its outer parentheses. The quoted ')' must not count: a plain
  // depth counter would reach zero one parenthesis too early and lose the last one.
  EXPECT_EQ(TriggerWhenText("CREATE TRIGGER x BEFORE INSERT ON t FOR EACH ROW WHEN ((new.a > 0)"
                            " AND (new.b = ')')) EXECUTE FUNCTION f()"),
            "((new.a > 0) AND (new.b = ')'))");
  // WHEN stands here only inside a quoted identifier and inside an argument literal, so there is
  // no condition and the result is empty.
  EXPECT_EQ(TriggerWhenText("CREATE TRIGGER \"x WHEN (y\" AFTER UPDATE ON t FOR EACH ROW"
                            " EXECUTE FUNCTION f('WHEN (z)')"),
            "");
  // The input is bytea in hex form, where a zero byte ends each argument: 78 00 is the single
  // argument x.
  EXPECT_EQ(TriggerArguments("\\x7800"), QStringList{"x"});
  // Splits as 61 00, then 69 74 27 73 00, then a lone 00. The last has nothing before its zero
  // byte and still counts, as an empty third argument.
  EXPECT_EQ(TriggerArguments("\\x6100697427730000"), (QStringList{"a", "it's", ""}));
  // No bytes at all means no arguments, not one empty argument.
  EXPECT_TRUE(TriggerArguments("\\x").isEmpty());
}

TEST_F(TriggerEditor, TriggersAreReadFromTheCatalogFlags) {
  const struct {
    const char* name;
    const char* table;
    // The rows below are filled by position, so a flag inserted here shifts every row. Exactly one
    // of before, after and instead is true in each row.
    bool before, after, instead, ins, upd, del, trunc, row, constraint;
    const char* columns;
    // Holds the server's rendering of the condition, not the text typed in the fixture: the
    // literal in tr_args gains ::text.
    const char* when;
    const char* function;
    // Arguments are shown without their quotes and joined by a comma and a space, so 'a', 'it''s'
    // appears as a, it's.
    const char* argument;
  } cases[] = {
      {"tr_before", "t", true, false, false, true, true, false, false, true, false, "",
       "(new.a > 0)", "trg", "x"},
      // Its name holds BEFORE, INSERT and TRUNCATE; the trigger is AFTER UPDATE OR TRUNCATE.
      {"before_insert_truncate", "t", false, true, false, false, true, false, true, false, false,
       "a, \"Mixed\"", "", "trg_stmt", ""},
      {"tr_view", "v", false, false, true, false, false, true, false, true, false, "", "", "trg",
       ""},
      {"tr_con", "t", false, true, false, true, false, false, false, true, true, "", "", "trg", ""},
      {"tr_args", "t", true, false, false, false, false, true, false, true, false, "",
       "(old.b <> 'WHEN (x'::text)", "trg", "a, it's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<TfrmTrigger> form = open(c.name, c.table);
    ASSERT_FALSE(form.isNull());
    EXPECT_EQ(form->TableText(), c.table);
    EXPECT_EQ(form->rdoBefore->isChecked(), c.before);
    EXPECT_EQ(form->rdoAfter->isChecked(), c.after);
    EXPECT_EQ(form->rdoInstead->isChecked(), c.instead);
    EXPECT_EQ(form->chkInsert->isChecked(), c.ins);
    EXPECT_EQ(form->chkUpdate->isChecked(), c.upd);
    EXPECT_EQ(form->chkDelete->isChecked(), c.del);
    EXPECT_EQ(form->chkTruncate->isChecked(), c.trunc);
    EXPECT_EQ(form->chkRow->isChecked(), c.row);
    EXPECT_EQ(form->chkConstraint->isChecked(), c.constraint);
    EXPECT_EQ(form->txtUpdCol->text(), c.columns);
    EXPECT_EQ(form->txtWhen->text(), c.when);
    EXPECT_EQ(form->cmbFncSkm->currentText(), "public");
    EXPECT_EQ(form->cmbFncNm->currentText(), c.function);
    EXPECT_EQ(form->txtParam->text(), c.argument);
    EXPECT_EQ(form->windowTitle(), "TRIGGER - public." + QString(c.table) + '.' + c.name + " @ " +
                                       database() + '/' + host() + ':' + port());
    // Filling the controls sets off their change handling, yet a form that has just been loaded
    // must not count as edited.
    EXPECT_FALSE(form->Modified());
    // Compares the characters; == on two const char pointers would compare addresses.
    if (QLatin1String(c.name) == QLatin1String("tr_con")) {
      EXPECT_EQ(form->cmbRefSkm->currentText(), "public");
      EXPECT_EQ(form->cmbRefTblNm->currentText(), "ref");
      EXPECT_TRUE(form->chkDeferrable->isChecked());
      EXPECT_TRUE(form->rdoTran->isChecked());
      EXPECT_FALSE(form->rdoBefore->isEnabled());
      // Lets pending events run so the form is laid out before it is grabbed. The picture is only
      // for looking at: the result of save is not checked.
      QTest::qWait(20);
      form->grab().save("/tmp/tvx_trigger.png");
    }
    form->Close();
  }
}

TEST_F(TriggerEditor, ScriptsMakeTheSameTriggersAgain) {
  // The lines are compared exactly, including the space that ends the event line. A
  // statement-level trigger simply has no FOR EACH ROW line. The script says EXECUTE PROCEDURE,
  // which servers before and after the arrival of EXECUTE FUNCTION accept.
  EXPECT_EQ(script(ot::Trigger, "public", "before_insert_truncate", "t"),
            (QStringList{"CREATE TRIGGER before_insert_truncate",
                         "AFTER UPDATE OF a, \"Mixed\" OR TRUNCATE ", "ON public.t",
                         "EXECUTE PROCEDURE public.trg_stmt()", ";"}));
  EXPECT_EQ(script(ot::Trigger, "public", "tr_con", "t"),
            (QStringList{"CREATE CONSTRAINT TRIGGER tr_con", "AFTER INSERT ", "ON public.t",
                         "FROM public.ref", "DEFERRABLE ", "INITIALLY DEFERRED", "FOR EACH ROW",
                         "EXECUTE PROCEDURE public.trg()", ";"}));
  EXPECT_TRUE(script(ot::Trigger, "public", "no_such", "t").isEmpty());
  // Before 9.1 there are no constraint-trigger clauses.
  const int version = window->DBVer;
  // Changes only the version the window holds; the server stays the same. It has to be put back
  // before the round trip below, or tr_con would be scripted without its constraint clauses and
  // come back as a different trigger.
  window->DBVer = 90000;
  EXPECT_EQ(script(ot::Trigger, "public", "tr_con", "t"),
            (QStringList{"CREATE TRIGGER tr_con", "AFTER INSERT ", "ON public.t", "FOR EACH ROW",
                         "EXECUTE PROCEDURE public.trg()", ";"}));
  window->DBVer = version;

  const struct {
    const char* name;
    const char* table;
  } cases[] = {{"tr_before", "t"},
               {"before_insert_truncate", "t"},
               {"tr_view", "v"},
               {"tr_con", "t"},
               {"tr_args", "t"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString before = trigdef(c.name);
    const QStringList text = script(ot::Trigger, "public", c.name, c.table);
    // Stops before the DROP, since an empty script would leave nothing to create the trigger
    // again.
    ASSERT_FALSE(text.isEmpty());
    sql("DROP TRIGGER " + std::string(c.name) + " ON public." + c.table + ";");
    sql(text.join('\n').toStdString());
    // Both sides are the server's text, so differences in spelling such as PROCEDURE against
    // FUNCTION do not matter, only differences in the trigger itself.
    EXPECT_EQ(trigdef(c.name), before) << joined(text);
  }
}

TEST_F(TriggerEditor, ExistingTriggersAreDroppedAndCreatedInOneTransaction) {
  TReloadCounter reloads(window);
  QPointer<TfrmTrigger> form = open("tr_before", "t", omSource);
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(form->actCompile->isEnabled());
  const QString before = trigdef("tr_before");
  // The source page runs its text without the preview.
  AppOption.ShowDDL = true;
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actCompile->trigger();
  // Reset before the first ASSERT, which would otherwise leave the test with this global option
  // still on for the tests that follow.
  AppOption.ShowDDL = false;
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "コンパイルは正常に終了しました。");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_ICONINFORMATION);
  EXPECT_EQ(trigdef("tr_before"), before);
  EXPECT_EQ(reloads.count, 1);

  // A change on the definition page: the preview shows the CREATE text.
  form->SetActivePage(form->tabDefine);
  // The fixture's trigger fires on INSERT OR UPDATE, so this click takes UPDATE away and leaves
  // INSERT alone.
  form->chkUpdate->click();
  EXPECT_TRUE(form->Modified());
  prompts.answer(IDOK);
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(previewed, (QStringList{"CREATE TRIGGER tr_before", "BEFORE INSERT ", "ON public.t",
                                    "FOR EACH ROW", "WHEN (new.a > 0)",
                                    "EXECUTE PROCEDURE public.trg('x')", ";"}));
  // With UPDATE still present the text would read BEFORE INSERT OR UPDATE ON, so this match proves
  // the event is gone.
  EXPECT_TRUE(trigdef("tr_before").contains("BEFORE INSERT ON"))
      << prompts.asked().last().Text.toStdString();
  EXPECT_FALSE(form->Modified());

  // A CREATE the server refuses: its message, the old trigger stays, the edits too.
  form->txtWhen->setText("(NEW.NOSUCH > 0)");
  prompts.answer(IDOK);
  form->actCompile->trigger();
  // The count runs over the whole test: two successful compilations and this refusal.
  ASSERT_EQ(prompts.count(), 3);
  EXPECT_TRUE(prompts.asked()[2].Text.contains("nosuch")) << prompts.asked()[2].Text.toStdString();
  EXPECT_EQ(prompts.asked()[2].Flags, MB_ICONERROR);
  // The DROP runs before the CREATE, so the old trigger is still there only because the failed
  // CREATE rolls both back.
  EXPECT_TRUE(trigdef("tr_before").contains("BEFORE INSERT ON"));
  EXPECT_TRUE(form->Modified());
  EXPECT_EQ(form->txtWhen->text(), "(NEW.NOSUCH > 0)");
  // Still the two reloads of the successful compilations; a refused one must not cause another.
  EXPECT_EQ(reloads.count, 2);

  // An argument is one quoted literal.
  form->txtWhen->clear();
  form->txtParam->setText("IT'S");
  prompts.answer(IDOK);
  form->actCompile->trigger();
  EXPECT_TRUE(trigdef("tr_before").endsWith("trg('IT''S')")) << trigdef("tr_before").toStdString();
}

TEST_F(TriggerEditor, TheRulesKeepTheSettingsConsistent) {
  QPointer<TfrmTrigger> form = openNew("v");
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(), "TRIGGER - 新規");
  EXPECT_FALSE(tabShown(form->pagObject, form->tabSource));
  EXPECT_FALSE(tabShown(form->pagObject, form->tabCross));
  EXPECT_TRUE(form->rdoBefore->isChecked());
  EXPECT_FALSE(form->cmbRefSkm->isEnabled());
  EXPECT_FALSE(form->txtParam->isEnabled());

  // A constraint trigger: AFTER, row level, no TRUNCATE, and a table, not a view.
  form->chkTruncate->click();
  form->chkConstraint->click();
  EXPECT_TRUE(form->rdoAfter->isChecked());
  EXPECT_FALSE(form->rdoBefore->isEnabled());
  EXPECT_TRUE(form->chkRow->isChecked());
  EXPECT_FALSE(form->chkRow->isEnabled());
  EXPECT_FALSE(form->chkTruncate->isChecked());
  EXPECT_FALSE(form->chkTruncate->isEnabled());
  EXPECT_TRUE(form->cmbRefSkm->isEnabled());
  EXPECT_TRUE(form->TableText().isEmpty());
  EXPECT_EQ(listed(form->cmbTable), (QStringList{"ref", "t"}));
  EXPECT_FALSE(form->rdoTran->isEnabled());
  form->chkDeferrable->click();
  EXPECT_TRUE(form->rdoTran->isEnabled());

  // INSTEAD OF: a view; the table named is emptied, the list shows views.
  form->chkConstraint->click();
  EXPECT_FALSE(form->chkDeferrable->isChecked());
  form->cmbTable->setEditText("t");
  form->rdoInstead->click();
  EXPECT_TRUE(form->TableText().isEmpty());
  EXPECT_TRUE(form->chkRow->isChecked());
  EXPECT_EQ(listed(form->cmbTable), (QStringList{"v"}));
  // PostgreSQL allows neither a column list nor WHEN with INSTEAD OF, so both boxes stay disabled
  // even with UPDATE ticked.
  form->chkUpdate->click();
  EXPECT_FALSE(form->txtUpdCol->isEnabled());
  EXPECT_FALSE(form->txtWhen->isEnabled());

  // Statement level BEFORE: tables and views; row level: tables.
  form->rdoBefore->click();
  // The row box is still ticked from INSTEAD OF, so this click turns it off. UPDATE is still
  // ticked too, which is why the column box opens again below.
  form->chkRow->click();
  EXPECT_FALSE(form->chkRow->isChecked());
  EXPECT_TRUE(form->txtUpdCol->isEnabled());
  EXPECT_EQ(listed(form->cmbTable), (QStringList{"ref", "t", "v"}));
  form->chkRow->click();
  EXPECT_EQ(listed(form->cmbTable), (QStringList{"ref", "t"}));

  // Another schema without the table empties the table box.
  sql("CREATE SCHEMA other;");
  form->cmbTable->setEditText("t");
  form->cmbSchema->setEditText("other");
  EXPECT_TRUE(form->TableText().isEmpty());
  form->cmbSchema->setEditText("public");

  // A function brings the argument; a schema without that function takes it away.
  form->cmbFncNm->setEditText("trg");
  EXPECT_TRUE(form->txtParam->isEnabled());
  form->cmbFncSkm->setEditText("other");
  EXPECT_TRUE(form->cmbFncNm->currentText().isEmpty());
  EXPECT_FALSE(form->txtParam->isEnabled());
  form->cmbFncSkm->setEditText("public");
  EXPECT_EQ(listed(form->cmbFncNm), (QStringList{"trg", "trg_stmt"}));
  ScriptedPrompts prompts;
  // Queued before Close because the form holds unsaved edits and closing it may ask about them.
  prompts.answer(IDNO);
  form->Close();
}

TEST_F(TriggerEditor, NewTriggersTheColumnChooserAndTheRefusals) {
  TReloadCounter reloads(window);
  QPointer<TfrmTrigger> form = openNew();
  ASSERT_FALSE(form.isNull());
  ScriptedPrompts prompts;
  // Expects exactly one warning per attempt. The calls below depend on their order: each fills or
  // clears just enough for the next check to be the one that refuses, from the name through the
  // schema, event and reference table to the function.
  const auto refused = [&](const QString& text) {
    const qsizetype before = prompts.count();
    prompts.answer(IDOK);
    form->actCompile->trigger();
    ASSERT_EQ(prompts.count(), before + 1);
    EXPECT_EQ(prompts.asked().last().Text, text);
    EXPECT_EQ(prompts.asked().last().Flags, MB_ICONWARNING);
  };
  form->rdoAfter->click();
  refused("名前を入力して下さい。");
  form->txtName->setText("tr_new");
  form->cmbSchema->setEditText("");
  refused("スキーマ名を入力して下さい。");
  form->cmbSchema->setEditText("public");
  form->cmbTable->setEditText("t");
  refused("トリガーの起動イベントを指定して下さい。");
  form->chkUpdate->click();
  form->chkConstraint->click();
  // A reference schema without a table is refused. The constraint box is cleared again afterwards
  // so that the function checks can be reached.
  form->cmbRefSkm->setEditText("public");
  refused("制約参照テーブル名を入力して下さい。");
  form->chkConstraint->click();
  form->cmbFncSkm->setEditText("");
  refused("スキーマ名を入力して下さい。");
  form->cmbFncSkm->setEditText("public");
  refused("ファンクション名を入力して下さい。");
  form->cmbFncNm->setEditText("trg");

  // The column chooser fills UPDATE OF with the chosen columns.
  whenModal([](QWidget* dialog) {
    auto* chooser = qobject_cast<TfrmFieldList*>(dialog);
    ASSERT_NE(chooser, nullptr);
    // Selects every column but b, which leaves a and Mixed; only the second needs quotes in the
    // result.
    for (int i = 0; i < chooser->lstAll->count(); ++i)
      chooser->lstAll->item(i)->setSelected(chooser->lstAll->item(i)->text() != "b");
    chooser->btnAdd->click();
    chooser->btnSelect->click();
  });
  form->btnField->click();
  EXPECT_EQ(form->txtUpdCol->text(), "a, \"Mixed\"");

  EXPECT_TRUE(form->chkRow->isChecked());  // kept from the constraint trigger
  prompts.answer(IDOK);
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(previewed,
            (QStringList{"CREATE TRIGGER tr_new", "AFTER UPDATE OF a, \"Mixed\" ", "ON public.t",
                         "FOR EACH ROW", "EXECUTE PROCEDURE public.trg()", ";"}));
  ASSERT_EQ(prompts.asked().last().Text, "コンパイルは正常に終了しました。");
  // The server leaves out the schema of a function found on the search path, hence trg() here
  // against public.trg() in the script.
  EXPECT_EQ(trigdef("tr_new"),
            "CREATE TRIGGER tr_new AFTER UPDATE OF a, \"Mixed\" ON public.t FOR EACH ROW EXECUTE "
            "FUNCTION trg()");
  // After a successful CREATE the same form goes on as the editor of an existing trigger, with its
  // source page shown and its full title.
  EXPECT_FALSE(form->IsNew());
  EXPECT_TRUE(tabShown(form->pagObject, form->tabSource));
  EXPECT_EQ(form->windowTitle(),
            "TRIGGER - public.t.tr_new @ " + database() + '/' + host() + ':' + port());
  // Only the successful compilation reloads; the refusals before it do not.
  EXPECT_EQ(reloads.count, 1);
}

TEST_F(TriggerEditor, DeleteWithTheCascadeBox) {
  TReloadCounter reloads(window);
  QPointer<TfrmTrigger> form = open("tr_view", "v");
  ScriptedPrompts prompts;
  // The first answer confirms the deletion with the cascade box left unticked, the second closes
  // the closing message. Nothing depends on tr_view, so the drop succeeds without cascade.
  prompts.answer(IDYES, {false}).answer(IDOK);
  form->actDelete->trigger();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Checks.size(), 1);
  EXPECT_EQ(prompts.asked()[1].Text, "オブジェクトが削除されました。");
  EXPECT_TRUE(trigdef("tr_view").isEmpty());
  EXPECT_EQ(reloads.count, 1);
  EXPECT_FALSE(isOpen(form));
}

}  // namespace
