// The aggregate editor on the test server: aggregates of every kind read as CREATE AGGREGATE
// texts that run again, compiles from the source and the privilege page, errors, delete and a
// new aggregate.
#include "controls/qochklst.h"
#include "controls/qocomctrls.h"
#include "frames/rgrant.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/radiogroup.h"
#include "programs_fixture.h"

#include <QFocusEvent>
#include <QTest>

using namespace tvxtest;

namespace {

// Runs the aggregate editor against a real server. SetUp creates the aggregates below, and each
// test finds one by name through aggregateOid, reads its text through scriptOf or an open form,
// triggers compile or delete, and checks the catalog with scalar. Prompt answers are queued before
// the action, because the tests count the prompts as soon as trigger returns. Forms are held in
// QPointer, so a test can still ask whether a window closed itself. The statements are plain
// CREATEs, so none of these aggregates may exist beforehand.
const char* const kAggregates = R"SQL(
CREATE FUNCTION public.cat_step(state text, v text) RETURNS text
  LANGUAGE sql IMMUTABLE STRICT AS $$SELECT state || v$$;
CREATE AGGREGATE public.cat(text) (SFUNC = public.cat_step, STYPE = text, INITCOND = 'it''s:');
CREATE AGGREGATE public.msum(integer) (SFUNC = int4pl, STYPE = integer, INITCOND = '0',
  MSFUNC = int4pl, MINVFUNC = int4mi, MSTYPE = integer, MINITCOND = '0');
CREATE AGGREGATE public.mymax(integer) (SFUNC = int4larger, STYPE = integer, SORTOP = >);
CREATE AGGREGATE public.pct(float8 ORDER BY anyelement) (SFUNC = ordered_set_transition,
  STYPE = internal, FINALFUNC = percentile_disc_final, FINALFUNC_EXTRA);
CREATE AGGREGATE public.hrank(VARIADIC "any" ORDER BY VARIADIC "any") (
  SFUNC = ordered_set_transition_multi, STYPE = internal, FINALFUNC = rank_final,
  FINALFUNC_EXTRA, HYPOTHETICAL);
CREATE AGGREGATE public.avg2(numeric) (SFUNC = numeric_avg_accum, STYPE = internal,
  SSPACE = 128, FINALFUNC = numeric_avg, FINALFUNC_MODIFY = SHAREABLE,
  COMBINEFUNC = numeric_avg_combine, SERIALFUNC = numeric_avg_serialize,
  DESERIALFUNC = numeric_avg_deserialize, PARALLEL = SAFE);
COMMENT ON AGGREGATE public.avg2(numeric) IS '平均''s';
CREATE AGGREGATE public.joined(text) (SFUNC = textcat, STYPE = text, INITCOND = '');
CREATE AGGREGATE public.counted(*) (SFUNC = int8inc, STYPE = int8, INITCOND = '0');
COMMENT ON AGGREGATE public.counted(*) IS '件数';
)SQL";

class AggregateEditor : public ProgramsTest {
 protected:
  // An ASSERT that fails in the base SetUp leaves only that function, so HasFailure has to be
  // asked before the connection is used here.
  void SetUp() override {
    ProgramsTest::SetUp();
    if (HasFailure()) return;
    sql(kAggregates);
  }
  // Looks the aggregate up by name alone, without schema or argument types, so a test name must be
  // unique in pg_proc. With no matching row the result is 0, which the delete test uses as proof
  // that the aggregate is gone.
  int aggregateOid(const std::string& name) const {
    return scalar("SELECT oid FROM pg_proc WHERE proname = '" + name + "'").toInt();
  }
  // Fetches the oid on each call rather than taking one, so it still works after a drop and create
  // has given the aggregate a new oid.
  QStringList scriptOf(const std::string& name) {
    return script(ot::Aggregate, "public", QString::fromStdString(name), aggregateOid(name));
  }
  // Replaces the first occurrence only. The ASSERT keeps indexOf from yielding -1, but it returns
  // from this helper alone: the calling test goes on with unedited text and fails further down.
  static void edit(TfrmAggregate* form, const QString& what, const QString& with) {
    QString text = form->txtSource->Lines().Text();
    ASSERT_TRUE(text.contains(what)) << what.toStdString() << " in " << text.toStdString();
    form->txtSource->Lines().SetText(text.replace(text.indexOf(what), what.size(), with));
  }
};

// A round trip: read the text, drop the aggregate, run the text, read again. Matching the expected
// lines both times shows that the script loses nothing it can express, comments included, since
// DROP removes those too.
TEST_F(AggregateEditor, EveryKindReadsAsATextThatCreatesItAgain) {
  const struct {
    const char* name;
    // The signature for DROP AGGREGATE, kept apart because it need not be spelled like the script:
    // pct is dropped with float8 while its text says double precision.
    const char* drop;
    QStringList text;
  } cases[] = {
      {"cat",
       "public.cat(text)",
       {"CREATE AGGREGATE public.cat(text)", "(", "  SFUNC         = public.cat_step",
        ", STYPE         = text", ", INITCOND      = 'it''s:'", ")", ";"}},
      {"msum",
       "public.msum(integer)",
       {"CREATE AGGREGATE public.msum(integer)", "(", "  SFUNC         = pg_catalog.int4pl",
        ", STYPE         = integer", ", INITCOND      = '0'", ", MSFUNC        = pg_catalog.int4pl",
        ", MINVFUNC      = pg_catalog.int4mi", ", MSTYPE        = integer", ", MINITCOND     = '0'",
        ")", ";"}},
      {"mymax",
       "public.mymax(integer)",
       {"CREATE AGGREGATE public.mymax(integer)", "(", "  SFUNC         = pg_catalog.int4larger",
        ", STYPE         = integer", ", SORTOP        = '>'", ")", ";"}},
      {"pct",
       "public.pct(float8 ORDER BY anyelement)",
       {"CREATE AGGREGATE public.pct(double precision ORDER BY anyelement)", "(",
        "  SFUNC         = pg_catalog.ordered_set_transition", ", STYPE         = internal",
        ", FINALFUNC     = pg_catalog.percentile_disc_final", ", FINALFUNC_EXTRA", ")", ";"}},
      // Partial aggregation, parallel safety, what the final function does to the state, and
      // the comment.
      {"avg2",
       "public.avg2(numeric)",
       {"CREATE AGGREGATE public.avg2(numeric)", "(",
        "  SFUNC         = pg_catalog.numeric_avg_accum", ", STYPE         = internal",
        ", SSPACE        = 128", ", FINALFUNC     = pg_catalog.numeric_avg",
        ", FINALFUNC_MODIFY = SHAREABLE", ", COMBINEFUNC   = pg_catalog.numeric_avg_combine",
        ", SERIALFUNC    = pg_catalog.numeric_avg_serialize",
        ", DESERIALFUNC  = pg_catalog.numeric_avg_deserialize", ", PARALLEL      = SAFE", ")", ";",
        "COMMENT ON AGGREGATE public.avg2(numeric) IS '平均''s'", ";"}},
      // An empty initial value is a value (over no rows the aggregate gives '' rather than
      // NULL); an aggregate over no column is named with (*).
      {"joined",
       "public.joined(text)",
       {"CREATE AGGREGATE public.joined(text)", "(", "  SFUNC         = pg_catalog.textcat",
        ", STYPE         = text", ", INITCOND      = ''", ")", ";"}},
      {"counted",
       "public.counted(*)",
       {"CREATE AGGREGATE public.counted(*)", "(", "  SFUNC         = pg_catalog.int8inc",
        ", STYPE         = bigint", ", INITCOND      = '0'", ")", ";",
        "COMMENT ON AGGREGATE public.counted(*) IS '件数'", ";"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QStringList text = scriptOf(c.name);
    EXPECT_EQ(text, c.text) << joined(text);
    // The drop has to come first, as a plain CREATE AGGREGATE fails while one with the same
    // signature exists.
    sql(std::string("DROP AGGREGATE ") + c.drop);
    window->ExecuteSQL(text, false);
    EXPECT_EQ(scriptOf(c.name), c.text);
  }
  // The loop has already replaced joined with the copy made from its own script, so this tests the
  // recreated aggregate, not the one from SetUp.
  EXPECT_EQ(scalar("SELECT public.joined(x) IS NOT NULL FROM (SELECT ''::text WHERE false) v(x)"),
            "t");
  // A hypothetical-set aggregate ends its options with HYPOTHETICAL and has no moving lines.
  const QStringList hypothetical = scriptOf("hrank");
  // Guards the mid() below, whose start would be negative for a text of fewer than three lines.
  ASSERT_GE(hypothetical.size(), 3);
  EXPECT_EQ(hypothetical.mid(hypothetical.size() - 3), (QStringList{", HYPOTHETICAL", ")", ";"}));
  // The filter matches substrings, but the ordinary SFUNC line does not contain MSFUNC and so
  // cannot trip it.
  EXPECT_TRUE(hypothetical.filter("MSFUNC").isEmpty());
}

TEST_F(AggregateEditor, WindowShowsTheAggregateAndCompilingFromTheSourceClosesIt) {
  TReloadSpy reloads(window);
  const int oid = aggregateOid("cat");
  QPointer<TfrmAggregate> form = openAggregate("cat", oid);
  ASSERT_FALSE(form.isNull());
  // The title is built from the connection's own parameters, so the test holds on whatever server,
  // port and database it runs.
  const auto p = [this](const char* n) { return window->dbsMain->Params.Values(n); };
  EXPECT_EQ(form->windowTitle(), "AGGREGATE - public.cat(text) @ " + p("Database") + "/" +
                                     p("Server") + ":" + p("Port"));
  EXPECT_EQ(form->L_strTypLst, "text");
  EXPECT_EQ(lines(form->txtSource), scriptOf("cat"));
  EXPECT_FALSE(form->pnlName->isEnabled());
  EXPECT_TRUE(form->actCompile->isEnabled());  // on the source page
  EXPECT_TRUE(form->actDelete->isEnabled());
  EXPECT_FALSE(form->Modified());
  // The same aggregate again: the open window comes to the front.
  EXPECT_EQ(openAggregate("cat", oid), nullptr);
  // Lets the event loop handle pending events before the picture is taken.
  QTest::qWait(20);
  EXPECT_TRUE(form->grab().save("/tmp/tvx_aggregate.png"));

  // The search text includes the outer quotes and the doubled inner one, exactly as the script
  // writes the literal it's: in SQL.
  edit(form, "'it''s:'", "'>'");
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actCompile->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "コンパイルは正常に終了しました。");
  EXPECT_FALSE(isOpen(form));
  // The state starts as the new '>' and cat_step appends each row: '>' then '>a' then '>ab'. The
  // old initial value would give it's:ab.
  EXPECT_EQ(scalar("SELECT public.cat(x) FROM (VALUES ('a'), ('b')) v(x)"), ">ab");
  EXPECT_EQ(reloads.count, 1);
  // Opened again it shows the new text.
  QPointer<TfrmAggregate> again = openAggregate("cat", aggregateOid("cat"));
  ASSERT_FALSE(again.isNull());
  // contains() on a string list compares whole lines, so the column padding is part of what is
  // expected.
  EXPECT_TRUE(lines(again->txtSource).contains(", INITCOND      = '>'"));
}

// Nothing is edited, so any difference after the compile comes from the drop and create itself. A
// freshly created aggregate would belong to its creator and have default privileges.
TEST_F(AggregateEditor, SourceCompileKeepsOwnerPrivilegesAndComment) {
  const QString owner = roleName("owner");
  const QString role = roleName("exec");
  // PostgreSQL has no GRANT form for aggregates; they are granted as functions.
  sql("ALTER AGGREGATE public.avg2(numeric) OWNER TO " + owner.toStdString() +
      "; GRANT EXECUTE ON FUNCTION public.avg2(numeric) TO " + role.toStdString() +
      " WITH GRANT OPTION");
  // Folds owner, privileges and comment into one string. The privileges are sorted as text, so
  // their stored order does not matter. A NULL part would make the whole string NULL, so avg2
  // needs both an explicit grant and a comment. The row is found by name because the oid changes.
  const std::string state =
      "SELECT proowner::regrole::text || ' ' || (SELECT array_agg(a ORDER BY a::text) FROM "
      "unnest(proacl) a)::text || ' ' || obj_description(oid, 'pg_proc') FROM pg_proc WHERE "
      "proname = 'avg2'";
  const QString before = scalar(state);
  QPointer<TfrmAggregate> form = openAggregate("avg2", aggregateOid("avg2"));
  ASSERT_FALSE(form.isNull());
  // Copied before the compile, since the form and its memo are gone afterwards.
  const QStringList text = lines(form->txtSource);
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actCompile->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "コンパイルは正常に終了しました。");
  EXPECT_FALSE(isOpen(form));
  // A new aggregate, the same in every respect.
  EXPECT_EQ(scalar(state), before);
  EXPECT_EQ(scriptOf("avg2"), text);
}

TEST_F(AggregateEditor, OrderedSetAggregateCompilesFromItsOwnText) {
  QPointer<TfrmAggregate> form = openAggregate("pct", aggregateOid("pct"));
  ASSERT_FALSE(form.isNull());
  // The argument list keeps ORDER BY between the direct and the aggregated arguments, the form
  // DROP AGGREGATE needs to name an ordered-set aggregate.
  EXPECT_EQ(form->L_strTypLst, "float8 ORDER BY anyelement");
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actCompile->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Flags, MB_ICONINFORMATION) << prompts.asked()[0].Text.toStdString();
  EXPECT_FALSE(isOpen(form));
  // The discrete percentile takes the first value whose share of rows reaches 0.5: for 1 to 9, 4/9
  // is 0.44 and 5/9 is 0.56, so the answer is 5.
  EXPECT_EQ(scalar("SELECT public.pct(0.5) WITHIN GROUP (ORDER BY x) FROM generate_series(1, 9) x"),
            "5");
}

TEST_F(AggregateEditor, CompileErrorKeepsTheAggregateAndTheEdit) {
  // Kept for the comparison at the end: a recreated aggregate would have another oid, so an equal
  // one proves that the original row survived.
  const int oid = aggregateOid("cat");
  QPointer<TfrmAggregate> form = openAggregate("cat", oid);
  ASSERT_FALSE(form.isNull());
  edit(form, "public.cat_step", "public.no_such_step");
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actCompile->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Flags, MB_ICONERROR);
  // The server looks for the step function by state type and input type, both text here, hence
  // (text, text).
  EXPECT_EQ(prompts.asked()[0].Text,
            "ERROR: function public.no_such_step(text, text) does not exist");
  EXPECT_TRUE(isOpen(form));
  EXPECT_TRUE(form->Modified());
  EXPECT_EQ(aggregateOid("cat"), oid);  // the drop went back with the failed create
  EXPECT_FALSE(window->dbsMain->InTransaction());
}

TEST_F(AggregateEditor, PrivilegePageCompileKeepsTheWindow) {
  const QString role = roleName("agg");
  QPointer<TfrmAggregate> form = openAggregate("cat", aggregateOid("cat"), omGrant);
  ASSERT_FALSE(form.isNull());
  EXPECT_FALSE(form->actCompile->isEnabled());  // nothing changed, not the source page
  form->fraGrant->rdoShowMode->SetItemIndex(1);
  TfraGrant* frame = form->fraGrant;
  for (int i = 0; i < frame->lstGrant->ItemCount(); ++i)
    if (frame->lstGrant->Item(i)->Caption() == role) frame->lstGrant->Item(i)->SetSelected(true);
  TqoCheckListBox* list = frame->chkGrant;
  // A real mouse click in the cell of the first entry, so the change passes through the list's own
  // input handling, and compile becomes available away from the source page.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->CellRect(list->visualItemRect(list->item(0)), false).center());
  EXPECT_TRUE(form->actCompile->isEnabled());
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actCompile->trigger();
  EXPECT_EQ(prompts.count(), 1);
  // Unlike a successful compile from the source, this one leaves the window open and only clears
  // its modified state.
  EXPECT_TRUE(isOpen(form));
  EXPECT_FALSE(form->Modified());
  EXPECT_EQ(scalar("SELECT has_function_privilege('" + role.toStdString() +
                   "', 'public.cat(text)', 'EXECUTE')"),
            "t");
}

TEST_F(AggregateEditor, DeleteWithCascadeTakesTheDependentViewAndBroadcastsNothing) {
  TReloadSpy reloads(window);
  // The view depends on cat, so a DROP without CASCADE would be refused.
  sql("CREATE VIEW public.v_cat AS SELECT public.cat(relname::text) AS c FROM pg_class");
  QPointer<TfrmAggregate> form = openAggregate("cat", aggregateOid("cat"));
  ASSERT_FALSE(form.isNull());
  ScriptedPrompts prompts;
  // Yes with the box ticked answers the question; OK closes the message that follows.
  prompts.answer(IDYES, {true}).answer(IDOK);
  form->actDelete->trigger();
  ASSERT_EQ(prompts.count(), 2);
  // value(0) gives an empty entry when the prompt has no checkbox, so the test fails on the
  // caption instead of reading past the end.
  EXPECT_EQ(prompts.asked()[0].Checks.value(0).Caption, "CASCADE オプション");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  EXPECT_EQ(prompts.asked()[1].Text, "オブジェクトが削除されました。");
  EXPECT_FALSE(isOpen(form));
  EXPECT_EQ(aggregateOid("cat"), 0);
  // to_regclass returns NULL for a missing relation where a cast to regclass would raise an error.
  EXPECT_EQ(scalar("SELECT to_regclass('public.v_cat') IS NULL"), "t");
  EXPECT_EQ(reloads.count, 0);
  // An ordered-set aggregate goes by its direct and aggregated arguments.
  QPointer<TfrmAggregate> ordered = openAggregate("pct", aggregateOid("pct"));
  ASSERT_FALSE(ordered.isNull());
  ScriptedPrompts more;
  more.answer(IDYES).answer(IDOK);
  ordered->actDelete->trigger();
  EXPECT_EQ(more.count(), 2);
  EXPECT_EQ(aggregateOid("pct"), 0);
}

TEST_F(AggregateEditor, NewAggregateFromTheSkeletonFollowsSchemaAndName) {
  sql("CREATE SCHEMA stats");
  // An empty name with oid -1 opens the editor on a new aggregate.
  QPointer<TfrmAggregate> form = openAggregate("", -1);
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(), "AGGREGATE - 新規");
  EXPECT_EQ(form->TaskCaption(), "新規");
  EXPECT_TRUE(form->pnlName->isEnabled());
  EXPECT_FALSE(tabShown(form->pagObject, form->tabGrant));
  EXPECT_FALSE(tabShown(form->pagObject, form->tabCross));
  EXPECT_FALSE(form->actDelete->isEnabled());
  // Sends the focus events straight to the field, with the change between them, so the result does
  // not depend on which window is active. sendEvent returns after delivery, so the source can be
  // read at once.
  const auto leaveWith = [](QWidget* field, const std::function<void()>& type) {
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(field, &in);
    type();
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(field, &out);
  };
  leaveWith(form->txtName, [&] { form->txtName->setText("total"); });
  QStringList text = lines(form->txtSource);
  const QStringList headers = text.filter("CREATE AGGREGATE");
  // The skeleton offers three variants, and the last header ends at the name without parentheses,
  // so the renaming has to cope with both forms.
  EXPECT_EQ(headers, (QStringList{"CREATE AGGREGATE public.total() /* (引数, 引数...) */",
                                  "CREATE AGGREGATE public.total() /* (引数, 引数...) */",
                                  "CREATE AGGREGATE public.total"}));
  EXPECT_EQ(text.value(0), "-- ORDER BYなしの場合");
  // Every CREATE AGGREGATE line follows a new schema and a new name.
  leaveWith(form->cmbSchema, [&] { form->cmbSchema->setEditText("stats"); });
  leaveWith(form->txtName, [&] { form->txtName->setText("grand"); });
  // Schema and name changed in separate steps. A rewrite that reached only the first header, or
  // lost the schema when the name changed, would show here.
  EXPECT_EQ(lines(form->txtSource).filter("CREATE AGGREGATE"),
            (QStringList{"CREATE AGGREGATE stats.grand() /* (引数, 引数...) */",
                         "CREATE AGGREGATE stats.grand() /* (引数, 引数...) */",
                         "CREATE AGGREGATE stats.grand"}));

  // Replaces the whole skeleton, variants and placeholder comments included, with one runnable
  // statement.
  form->txtSource->Lines().SetText(
      "CREATE AGGREGATE stats.grand(integer) (SFUNC = int4pl, STYPE = integer)");
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actCompile->trigger();
  EXPECT_EQ(prompts.count(), 1);
  EXPECT_FALSE(isOpen(form));
  // Without INITCOND the strict int4pl takes the first row as its state: 1, then 3, 6 and 10.
  EXPECT_EQ(scalar("SELECT stats.grand(x) FROM generate_series(1, 4) x"), "10");
}

}  // namespace
