// The texts of what stands on a table of the log-on schema (indexes, constraints, triggers,
// rules, policies) and of its views name what they use with its schema whenever they name their
// object with it. The server's texts are read under an empty search path, which the session does
// not notice; an editor keeps that form while its control shows the text as read, and writes a
// text the user edited as typed.
#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "editors/tables/fconst.h"
#include "editors/tables/findex.h"
#include "editors/tables/frule.h"
#include "editors/tables/ftrigger.h"
#include "editors/tables/scriptfacts.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "tables_fixture.h"

using namespace tvxtest;

namespace {

constexpr const char* kApp = R"SQL(
CREATE SCHEMA "App a'b";
SET search_path = "App a'b";
CREATE FUNCTION twice(int) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT $1 * 2';
CREATE FUNCTION same(int, int) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT $1 = $2';
CREATE OPERATOR === (LEFTARG = int, RIGHTARG = int, FUNCTION = same, COMMUTATOR = ===);
CREATE FUNCTION rev_cmp(int, int) RETURNS int LANGUAGE sql IMMUTABLE
  AS 'SELECT pg_catalog.btint4cmp($2, $1)';
CREATE OPERATOR CLASS "rev ops" FOR TYPE int USING btree AS
  OPERATOR 1 pg_catalog.>, OPERATOR 2 pg_catalog.>=, OPERATOR 3 ===,
  OPERATOR 4 pg_catalog.<=, OPERATOR 5 pg_catalog.<, FUNCTION 1 rev_cmp(int, int);
CREATE FUNCTION trg() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
CREATE TABLE log (a int, note text);
CREATE TABLE t (id int PRIMARY KEY, a int);
CREATE INDEX i_twice ON t (twice(a));
ALTER TABLE t ADD CONSTRAINT ck CHECK (twice(a) < 100);
ALTER TABLE t ADD CONSTRAINT ex EXCLUDE USING btree (a "rev ops" WITH ===, (twice(id)) WITH =)
  WHERE (twice(id) > 0);
CREATE TRIGGER tg BEFORE UPDATE ON t FOR EACH ROW WHEN (twice(NEW.a) > 0) EXECUTE FUNCTION trg();
CREATE RULE r AS ON UPDATE TO t WHERE twice(NEW.a) > 0 DO ALSO INSERT INTO log VALUES (NEW.a, 'x');
ALTER TABLE t ENABLE ROW LEVEL SECURITY;
CREATE POLICY p ON t USING (twice(a) > 0);
CREATE VIEW v AS SELECT twice(id) AS d FROM t;
CREATE MATERIALIZED VIEW mv AS SELECT twice(id) AS d FROM t;
)SQL";

const QString kSchema = QStringLiteral("App a'b");
const QString kTwice = QStringLiteral("\"App a'b\".twice(");

class QualifiedTexts : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    if (HasFailure()) return;
    sql(kApp);
    // The window works on the schema's own connection: its search path finds the schema.
    window = connect(kSchema);
    ASSERT_NE(window, nullptr);
  }

  QString path() const {
    TFDQuery* query = window->OpenSQL(QStringLiteral("SHOW search_path"));
    const QString value = query->Fields()[0]->AsString();
    query->Close();
    return value;
  }

  static TObjectRow Row(int Kind, const QString& Name, const QString& Table = QString()) {
    TObjectRow row;
    row.Kind = Kind;
    row.Schema = kSchema;
    row.Name = Name;
    row.TableName = Table;
    return row;
  }
};

// Each kind's script, alone and as part of a selection, reads its texts under an empty search
// path inside the user's open transaction; the session's path and the transaction are as they
// were afterwards, and a rollback takes back only the user's own work.
TEST_F(QualifiedTexts, ReadingThemLeavesTheSessionAsItWas) {
  const QString before = path();
  ASSERT_EQ(before, QStringLiteral("\"App a'b\""));
  window->ExecuteSQL(QStringLiteral("BEGIN"));
  window->ExecuteSQL(QStringLiteral("CREATE TABLE \"App a'b\".pending (a int)"));
  ASSERT_TRUE(window->dbsMain->InTransaction());

  ScriptOption.Index = true;
  const std::vector<TObjectRow> rows = {
      Row(ot::Index, "i_twice"),      Row(ot::Constraint, "ck", "t"),
      Row(ot::Constraint, "ex", "t"), Row(ot::Trigger, "tg", "t"),
      Row(ot::Rule, "r", "t"),        Row(ot::View, "v"),
      Row(ot::MView, "mv"),           Row(ot::Table, "t")};
  QStringList single;
  for (const TObjectRow& r : rows) {
    const QString text = script(r.Kind, r.Schema, r.Name, r.TableName).join(u'\n');
    EXPECT_TRUE(text.contains(kTwice)) << r.Name.toStdString() << ":\n" << text.toStdString();
    single << text;
  }
  // The table's script holds its check and exclusion constraints (the element and the predicate),
  // its index and its policy, each naming the function with its schema.
  EXPECT_EQ(single.last().count(kTwice), 5) << single.last().toStdString();
  EXPECT_EQ(path(), before);
  EXPECT_TRUE(window->dbsMain->InTransaction());

  {
    const TScriptFacts facts(window, rows, ScriptOption);
    const std::unique_ptr<TScriptBatch> tables =
        Neighbours.GetScripts(window, ot::Table, {rows.back()}, ScriptOption);
    for (size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(script(facts, tables.get(), rows[i]).join(u'\n'), single[qsizetype(i)])
          << rows[i].Name.toStdString();
  }
  EXPECT_EQ(path(), before);
  EXPECT_TRUE(window->dbsMain->InTransaction());

  window->ExecuteSQL(QStringLiteral("ROLLBACK"));
  EXPECT_EQ(path(), before);
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_class WHERE relname = 'pending'"), "0");
}

// An editor writes the qualified forms for what the user left as read, and the user's own text
// for what was edited; the compile runs either on the window's session.
TEST_F(QualifiedTexts, EditorsKeepThemUntilTheUserEditsTheText) {
  // The exclusion constraint: its second element made descending; the first keeps its operator
  // class and operator with their schema, the second its expression, the predicate its function.
  QPointer<TfrmConst> constraint = qobject_cast<TfrmConst*>(
      window->OpenObject(ot::Constraint, kSchema, "ex", omDefine, false, 0, -1, "t"));
  ASSERT_FALSE(constraint.isNull());
  EXPECT_EQ(constraint->grdExclude->Cells(3, 1), "\"rev ops\"");
  EXPECT_EQ(constraint->grdExclude->Cells(4, 1), "===");
  EXPECT_EQ(constraint->grdExclude->Cells(0, 2), "twice(id)");
  constraint->grdExclude->SetEditText(1, 2, "DESC");
  ASSERT_TRUE(constraint->Modified());
  withPreview([&] { constraint->actCompile->trigger(); });
  EXPECT_EQ(previewed.mid(2, 2),
            (QStringList{"ALTER TABLE \"App a'b\".t ADD CONSTRAINT ex",
                         "EXCLUDE USING BTREE (a \"App a'b\".\"rev ops\" ASC NULLS LAST WITH "
                         "OPERATOR(\"App a'b\".===), \"App a'b\".twice(id) int4_ops DESC NULLS "
                         "LAST WITH =)"}))
      << joined(previewed);
  EXPECT_TRUE(previewed.contains("WHERE ((\"App a'b\".twice(id) > 0))")) << joined(previewed);
  EXPECT_FALSE(constraint->Modified());
  EXPECT_TRUE(scalar("SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conname = 'ex'")
                  .contains("twice(id) DESC"));

  // The check: an edited expression is written as typed.
  constraint = qobject_cast<TfrmConst*>(
      window->OpenObject(ot::Constraint, kSchema, "ck", omDefine, false, 0, -1, "t"));
  ASSERT_FALSE(constraint.isNull());
  constraint->txtCheck->Lines().SetText("twice(a) < 50");
  withPreview([&] { constraint->actCompile->trigger(); });
  EXPECT_EQ(previewed.mid(2, 2),
            (QStringList{"ALTER TABLE \"App a'b\".t ADD CONSTRAINT ck", "CHECK (twice(a) < 50)"}))
      << joined(previewed);

  // The trigger: another event keeps the condition's qualified form; an edited condition is the
  // user's.
  QPointer<TfrmTrigger> trigger = qobject_cast<TfrmTrigger*>(
      window->OpenObject(ot::Trigger, kSchema, "tg", omDefine, false, 0, -1, "t"));
  ASSERT_FALSE(trigger.isNull());
  EXPECT_EQ(trigger->txtWhen->text(), "(twice(new.a) > 0)");
  ScriptedPrompts prompts;
  trigger->chkInsert->click();
  prompts.answer(IDOK);  // the compile's word that it went through
  withPreview([&] { trigger->actCompile->trigger(); });
  EXPECT_TRUE(previewed.contains("WHEN (\"App a'b\".twice(new.a) > 0)")) << joined(previewed);
  trigger->txtWhen->setText("(twice(new.a) > 1)");
  prompts.answer(IDOK);
  withPreview([&] { trigger->actCompile->trigger(); });
  EXPECT_TRUE(previewed.contains("WHEN (twice(new.a) > 1)")) << joined(previewed);

  // The rule: a changed event keeps the condition and the action qualified; an edited action is
  // the user's, the condition still qualified.
  QPointer<TfrmRule> rule = qobject_cast<TfrmRule*>(
      window->OpenObject(ot::Rule, kSchema, "r", omDefine, false, 0, -1, "t"));
  ASSERT_FALSE(rule.isNull());
  rule->rdoInstead->click();
  withPreview([&] { rule->actCompile->trigger(); });
  EXPECT_TRUE(previewed.contains("\"App a'b\".twice(new.a) > 0")) << joined(previewed);
  EXPECT_EQ(previewed.filter("INSERT INTO \"App a'b\".log").size(), 1) << joined(previewed);
  rule->txtAction->Lines().SetText("INSERT INTO log VALUES (new.a, 'y')");
  withPreview([&] { rule->actCompile->trigger(); });
  EXPECT_TRUE(previewed.contains("\"App a'b\".twice(new.a) > 0")) << joined(previewed);
  EXPECT_TRUE(previewed.contains("INSERT INTO log VALUES (new.a, 'y')")) << joined(previewed);

  // The index: another kind of key (unique) keeps the expression's qualified form; an edited
  // expression is the user's.
  QPointer<TfrmIndex> index = qobject_cast<TfrmIndex*>(
      window->OpenObject(ot::Index, kSchema, "i_twice", omDefine, false, 0, -1, QString()));
  ASSERT_FALSE(index.isNull());
  index->chkUnique->click();
  withPreview([&] { index->actCompile->trigger(); });
  EXPECT_TRUE(previewed.contains("(\"App a'b\".twice(a))")) << joined(previewed);
  index->txtFunc->Lines().SetText("twice(a + 1)");
  withPreview([&] { index->actCompile->trigger(); });
  EXPECT_TRUE(previewed.contains("(twice(a + 1))")) << joined(previewed);
}

}  // namespace
