// The rule editor on the test server: rules of each event read into the controls and written
// back, the split of a definition into condition and action, re-creation in one transaction
// (and the rollback when the server refuses it), new rules, the refusals and delete.
#include "editors/tables/frule.h"
#include "controls/qostdctl.h"
#include "frames/rcross.h"
#include "platform/exceptions.h"
#include "tables_fixture.h"
#include "workspace/errorstop.h"

#include <QGroupBox>
#include <QTest>

using namespace tvxtest;

namespace {

const char* const kRules = R"SQL(
CREATE TABLE public.t (a int, b text, d float8);
CREATE TABLE public.log (a int);
CREATE VIEW public.v AS SELECT a FROM public.t;
CREATE RULE r_ins AS ON INSERT TO public.t WHERE (new.a > 0) DO INSTEAD NOTHING;
CREATE RULE r_upd AS ON UPDATE TO public.t WHERE starts_with(new.b, 'x') DO ALSO
  INSERT INTO public.log VALUES (old.a);
CREATE RULE r_del AS ON DELETE TO public.t DO INSTEAD
  (INSERT INTO public.log VALUES (old.a); UPDATE public.log SET a = 0 WHERE a IS NULL);
)SQL";

class RuleEditor : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    if (HasFailure()) return;
    sql(kRules);
  }

  TfrmRule* open(const QString& name, const QString& table = "t", TOpenMode mode = omDefine) {
    return qobject_cast<TfrmRule*>(
        window->OpenObject(ot::Rule, "public", name, mode, false, 0, -1, table));
  }
  QString ruledef(const std::string& name) const {
    return scalar("SELECT pg_get_ruledef(oid) FROM pg_rewrite WHERE rulename = '" + name + "'");
  }
};

TEST(RuleDefinition, SplitsIntoConditionAndAction) {
  const struct {
    const char* definition;
    bool select, instead;
    const char* condition;
    const char* action;
  } cases[] = {
      {"CREATE RULE r AS ON INSERT TO t WHERE (new.a > 0) DO INSTEAD NOTHING;", false, true,
       "new.a > 0", "NOTHING"},
      // Only one pair that encloses the whole condition goes.
      {"CREATE RULE r AS ON INSERT TO t WHERE (new.a > 0) AND (new.b < 1) DO  NOTHING;", false,
       false, "(new.a > 0) AND (new.b < 1)", "NOTHING"},
      {"CREATE RULE r AS ON UPDATE TO t WHERE isfinite(new.d) DO  INSERT INTO log VALUES (1);",
       false, false, "isfinite(new.d)", "INSERT INTO log VALUES (1)"},
      // A WHERE of the action is no condition of the rule; the blanks around the action go.
      {"CREATE RULE r AS ON DELETE TO t DO INSTEAD  DELETE FROM log WHERE (a = 1);", false, true,
       "", "DELETE FROM log WHERE (a = 1)"},
      {" SELECT t.a\n   FROM t\n  WHERE (t.a > 1);", true, true, "",
       "SELECT t.a\n   FROM t\n  WHERE (t.a > 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    const TRuleParts parts = SplitRuleDefinition(c.definition, c.select, c.instead);
    EXPECT_EQ(parts.Condition, c.condition);
    EXPECT_EQ(parts.Action, c.action);
  }
}

TEST_F(RuleEditor, RulesAreReadIntoTheControlsAndWrittenBack) {
  QPointer<TfrmRule> form = open("r_ins");
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(),
            "RULE - public.t.r_ins @ " + database() + '/' + host() + ':' + port());
  EXPECT_TRUE(form->rdoInsert->isChecked());
  EXPECT_TRUE(form->rdoInstead->isChecked());
  EXPECT_EQ(form->txtWhere->Lines().Text().trimmed(), "new.a > 0");
  EXPECT_EQ(form->txtAction->Lines().Text().trimmed(), "NOTHING");
  EXPECT_FALSE(form->pnlName->isEnabled());
  EXPECT_FALSE(form->Modified());
  QTest::qWait(20);
  form->grab().save("/tmp/tvx_rule.png");
  EXPECT_EQ(script(ot::Rule, "public", "r_ins", "t"),
            (QStringList{"CREATE OR REPLACE RULE r_ins AS", "ON INSERT TO public.t", "WHERE",
                         "new.a > 0", "DO INSTEAD", "NOTHING", ";"}));

  // An ALSO rule with an action, and an INSTEAD rule of several actions: what the script writes
  // makes the same rule again.
  for (const char* name : {"r_upd", "r_del"}) {
    SCOPED_TRACE(name);
    const QString before = ruledef(name);
    const QStringList text = script(ot::Rule, "public", name, "t");
    sql("DROP RULE " + std::string(name) + " ON public.t;");
    sql(text.join('\n').toStdString());
    EXPECT_EQ(ruledef(name), before);
  }
  form = open("r_upd");
  EXPECT_TRUE(form->rdoUpdate->isChecked());
  EXPECT_TRUE(form->rdoAlso->isChecked());
  EXPECT_EQ(form->txtWhere->Lines().Text().trimmed(), "starts_with(new.b, 'x'::text)");

  // A view's SELECT rule: its query as the action, no condition, INSTEAD only.
  form = open("_RETURN", "v");
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(form->rdoSelect->isChecked());
  EXPECT_TRUE(form->rdoInstead->isChecked());
  EXPECT_FALSE(form->rdoAlso->isEnabled());
  EXPECT_FALSE(form->txtWhere->isEnabled());
  // From PostgreSQL 16 on the server leaves a column of the only table unqualified.
  EXPECT_EQ(form->txtAction->Lines().Text().simplified(),
            serverMajor() >= 16 ? "SELECT a FROM t" : "SELECT t.a FROM t");

  EXPECT_TRUE(script(ot::Rule, "public", "no_such_rule", "t").isEmpty());
}

TEST_F(RuleEditor, ExistingRulesAreDroppedAndCreatedAgainInOneTransaction) {
  TReloadCounter reloads(window);
  QPointer<TfrmRule> form = open("r_ins", "t", omSource);
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(form->actCompile->isEnabled());
  const QString before = ruledef("r_ins");
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(previewed.mid(0, 2), (QStringList{"DROP RULE r_ins ON public.t", ";"}));
  EXPECT_EQ(previewed.mid(2), lines(form->txtSource));
  EXPECT_EQ(ruledef("r_ins"), before);
  EXPECT_EQ(reloads.count, 1);

  // A change on the definition page.
  form->SetActivePage(form->tabDefine);
  form->rdoAlso->click();
  form->txtWhere->Lines().SetText("new.a > 5");
  EXPECT_TRUE(form->Modified());
  form->actCompile->trigger();
  EXPECT_EQ(ruledef("r_ins"),
            "CREATE RULE r_ins AS\n    ON INSERT TO public.t\n   WHERE (new.a > 5) DO NOTHING;");
  EXPECT_FALSE(form->Modified());
  EXPECT_EQ(form->txtWhere->Lines().Text().trimmed(), "new.a > 5");

  // A new text the server refuses, with the stop box unticked during the run: the DROP before it
  // is taken back with it.
  const QString kept = ruledef("r_ins");
  form->SetActivePage(form->tabSource);
  form->txtSource->Lines().SetText(
      "CREATE RULE r_ins AS ON INSERT TO public.t DO INSTEAD SELECT no_such_column");
  const QStringList log = RunWithoutErrorStop([&] { form->actCompile->trigger(); });
  EXPECT_EQ(log.mid(log.size() - 3), RolledBackEnd(1)) << joined(log);
  EXPECT_EQ(ruledef("r_ins"), kept);
  EXPECT_TRUE(form->Modified());

  // An empty source text drops nothing.
  form->SetActivePage(form->tabSource);
  form->txtSource->Lines().Clear();
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actCompile->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "変更箇所が見つかりませんでした。");
  EXPECT_FALSE(ruledef("r_ins").isEmpty());

  // The server refuses to drop a view's SELECT rule: everything is taken back.
  QPointer<TfrmRule> view = open("_RETURN", "v");
  view->rdoInstead->click();
  view->actCompile->trigger();
  EXPECT_EQ(closeExecutionWindows(), 1);
  EXPECT_TRUE(view->Modified());
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_rewrite WHERE rulename = '_RETURN'"
                   " AND ev_class = 'public.v'::regclass"),
            "1");
}

TEST_F(RuleEditor, NewRulesAndTheRefusals) {
  TReloadCounter reloads(window);
  QPointer<TfrmRule> form = TfrmRule::Create(window, "public", QString(), omDefine, "t");
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(), "RULE - 新規");
  EXPECT_FALSE(tabShown(form->pagObject, form->tabSource));
  EXPECT_FALSE(tabShown(form->pagObject, form->tabCross));
  EXPECT_TRUE(form->rdoInsert->isChecked());
  EXPECT_TRUE(form->rdoAlso->isChecked());

  // SELECT names the rule and takes the condition away; another event gives it back.
  form->txtWhere->Lines().SetText("x");
  form->rdoSelect->click();
  EXPECT_EQ(form->txtName->text(), "_RETURN");
  EXPECT_TRUE(form->rdoInstead->isChecked());
  EXPECT_FALSE(form->rdoAlso->isEnabled());
  EXPECT_FALSE(form->txtWhere->isEnabled());
  EXPECT_TRUE(form->txtWhere->Lines().Text().isEmpty());
  form->rdoDelete->click();
  EXPECT_TRUE(form->rdoAlso->isEnabled());
  EXPECT_TRUE(form->txtWhere->isEnabled());

  // The table list: tables first, then views.
  emit form->cmbTable->DropDown();
  QStringList listed;
  for (int i = 0; i < form->cmbTable->count(); ++i) listed << form->cmbTable->itemText(i);
  EXPECT_EQ(listed, (QStringList{"log", "t", "v"}));

  ScriptedPrompts prompts;
  const auto refused = [&](const QString& text) {
    const qsizetype before = prompts.count();
    prompts.answer(IDOK);
    form->actCompile->trigger();
    ASSERT_EQ(prompts.count(), before + 1);
    EXPECT_EQ(prompts.asked().last().Text, text);
    EXPECT_EQ(prompts.asked().last().Flags, MB_ICONWARNING);
  };
  form->cmbSchema->setEditText("");
  form->cmbTable->setEditText("");
  form->txtName->clear();
  refused("スキーマ名を入力して下さい。");
  form->cmbSchema->setEditText("public");
  refused("テーブル名を入力して下さい。");
  form->cmbTable->setEditText("t");
  refused("名前を入力して下さい。");

  // No condition and no action: no WHERE line, the action NOTHING.
  form->txtName->setText("r_new");
  form->rdoAlso->click();
  withPreview([&] { form->actCompile->trigger(); });
  EXPECT_EQ(previewed, (QStringList{"CREATE OR REPLACE RULE r_new AS", "ON DELETE TO public.t",
                                    "DO ", "NOTHING", ";"}));
  EXPECT_EQ(ruledef("r_new"), "CREATE RULE r_new AS\n    ON DELETE TO public.t DO NOTHING;");
  EXPECT_FALSE(form->IsNew());
  EXPECT_EQ(form->windowTitle(),
            "RULE - public.t.r_new @ " + database() + '/' + host() + ':' + port());
  EXPECT_TRUE(tabShown(form->pagObject, form->tabCross));
  EXPECT_EQ(reloads.count, 1);

  // The dependency page shows the rule's table.
  form->SetActivePage(form->tabCross);
  EXPECT_EQ(form->ActivePage(), form->tabCross);
  EXPECT_FALSE(form->Modified());
  form->UpdateActions();
  EXPECT_FALSE(form->actCompile->isEnabled());
}

TEST_F(RuleEditor, DeleteWithTheCascadeBox) {
  TReloadCounter reloads(window);
  QPointer<TfrmRule> form = open("r_upd");
  ScriptedPrompts prompts;
  prompts.answer(IDYES, {true}).answer(IDOK);
  form->actDelete->trigger();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Checks.size(), 1);
  EXPECT_EQ(prompts.asked()[1].Text, "オブジェクトが削除されました。");
  EXPECT_TRUE(ruledef("r_upd").isEmpty());
  EXPECT_EQ(reloads.count, 1);
  EXPECT_FALSE(isOpen(form));
}

}  // namespace
