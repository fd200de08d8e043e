// The editors that drop and create their object again keep the whole object: an index, a
// constraint or a trigger compiled from its definition page, and every kind compiled unchanged
// from its source page, leave pg_dump of the database as it was.
#include "roundtrip/roundtrip_fixture.h"

#include "controls/qostdctl.h"
#include "editors/tables/fconst.h"
#include "editors/tables/findex.h"
#include "editors/tables/fmview.h"
#include "editors/tables/frule.h"
#include "editors/tables/ftrigger.h"
#include "editors/tables/fview.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "support/prompts.h"
#include "workspace/fddlexec.h"
#include "workspace/fobject.h"

#include <QTabWidget>

namespace tvxtest::roundtrip {
namespace {

// One table and the objects that hang on it, nearly all carrying something a plain DROP and CREATE
// would lose: comments, grants, a disabled or ENABLE ALWAYS trigger, NOT VALID, deferral, storage
// options. Names hold spaces, apostrophes, semicolons and double quotes, so an editor that quotes
// one wrongly fails on it. Steps is empty because the tests drive the editors themselves. NULLS
// NOT DISTINCT and security_invoker need PostgreSQL 15, hence MinMajor.
const TCase kObjects{
    .Name = "recreated",
    .Fixture = R"SQL(
CREATE TABLE {S}."t a'b" (id int PRIMARY KEY, a int, "a""b" text, r int4range, c text);
CREATE FUNCTION {S}.trg() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
CREATE UNIQUE INDEX "i a'b" ON {S}."t a'b" (a) INCLUDE (c) NULLS NOT DISTINCT WHERE (a > 0);
COMMENT ON INDEX {S}."i a'b" IS '索引';
CREATE INDEX plain_i ON {S}."t a'b" ("a""b");
CREATE INDEX """qt""" ON {S}."t a'b" (c);
ALTER TABLE {S}."t a'b" ADD CONSTRAINT "u;q" UNIQUE ("a""b") INCLUDE (a)
  DEFERRABLE INITIALLY DEFERRED;
COMMENT ON CONSTRAINT "u;q" ON {S}."t a'b" IS '制約';
ALTER TABLE {S}."t a'b" ADD CONSTRAINT fk FOREIGN KEY (a) REFERENCES {S}."t a'b" (id)
  MATCH FULL ON DELETE CASCADE NOT VALID;
ALTER TABLE {S}."t a'b" ADD CONSTRAINT ex EXCLUDE USING gist (r WITH &&) WHERE (id > 0);
CREATE TRIGGER "tr a'b" AFTER UPDATE ON {S}."t a'b" REFERENCING OLD TABLE AS o NEW TABLE AS n
  FOR EACH STATEMENT EXECUTE FUNCTION {S}.trg();
ALTER TABLE {S}."t a'b" DISABLE TRIGGER "tr a'b";
COMMENT ON TRIGGER "tr a'b" ON {S}."t a'b" IS 'トリガー';
CREATE TABLE {S}.log (id int, note text);
CREATE CONSTRAINT TRIGGER ct AFTER INSERT ON {S}."t a'b" FROM {S}.log
  DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION {S}.trg();
ALTER TABLE {S}."t a'b" ENABLE ALWAYS TRIGGER ct;
CREATE RULE "r a'b" AS ON DELETE TO {S}."t a'b" WHERE OLD.id < 0 DO ALSO
  INSERT INTO {S}.log VALUES (OLD.id, 'a;b');
COMMENT ON RULE "r a'b" ON {S}."t a'b" IS 'ルール';
CREATE TRIGGER """qt""" BEFORE INSERT ON {S}.log FOR EACH ROW EXECUTE FUNCTION {S}.trg();
ALTER TABLE {S}."t a'b" ADD CONSTRAINT """qt""" CHECK (a <> 7);
CREATE VIEW {S}."v a'b" WITH (security_invoker = true, security_barrier = true) AS
  SELECT id, "a""b" FROM {S}."t a'b" WHERE id > 0;
COMMENT ON VIEW {S}."v a'b" IS 'ビュー';
GRANT SELECT ON {S}."v a'b" TO {R};
CREATE MATERIALIZED VIEW {S}."mv a'b" WITH (fillfactor = 70) AS SELECT id, c FROM {S}."t a'b";
CREATE INDEX mv_i ON {S}."mv a'b" (c);
COMMENT ON MATERIALIZED VIEW {S}."mv a'b" IS 'マテビュー';
GRANT SELECT ON {S}."mv a'b" TO {R};
)SQL",
    .Steps = {},
    .MinMajor = 15,
};

// Builds the fixture afresh for each test and keeps its dump as the reference. The cases within
// one test share that database, so damage done by an early case shows again in the comparisons
// after it.
class Recreation : public RoundTrip {
 protected:
  void SetUp() override {
    RoundTrip::SetUp();
    // A failure or skip in the base SetUp only returns from the base, so it has to be tested here
    // before anything is built.
    if (HasFailure() || IsSkipped()) return;
    AppOption.ShowDDL = false;
    AppOption.CloseDDL = true;
    // Stops before the dump when the build fails; otherwise a half-built database would become the
    // reference.
    ASSERT_NO_FATAL_FAILURE(BuildOriginal(kObjects));
    before_ = DumpOriginalNow(kObjects);
  }

  // Table defaults to the table that most of the triggers and constraints belong to. A null result
  // is recorded here but does not stop the test, so callers assert the pointer before using it.
  TqoTableForm* Open(int Kind, const std::string& Name, TOpenMode Mode,
                     const std::string& Table = "t a'b") {
    auto* form = dynamic_cast<TqoTableForm*>(
        OriginalWindow()->OpenObject(Kind, Raw("{S}"), QString::fromStdString(Name), Mode, false, 0,
                                     -1, QString::fromStdString(Table)));
    EXPECT_NE(form, nullptr) << Name;
    return form;
  }

  // Compiles the form as it stands; the trigger's compile reports its success in a message.
  // A compile that failed leaves the dump as it was, so the failure itself is checked here.
  void CompileAndClose(TqoTableForm* Form, bool Reports) {
    {
      // The scripted answers last only for this block and are gone before the form closes.
      ScriptedPrompts prompts;
      if (Reports) prompts.answer(IDOK);
      Form->Compile(nullptr);
      // The count guards front(), which must not be called on an empty list.
      if (Reports && prompts.count() == 1) {
        EXPECT_EQ(prompts.asked().front().Text.toStdString(), "コンパイルは正常に終了しました。");
      }
    }
    // deleteLater leaves the windows alive until the event loop runs, so the pointers in this list
    // stay valid while it is walked.
    for (TfrmDDLExec* w : OriginalWindow()->window()->findChildren<TfrmDDLExec*>()) {
      EXPECT_EQ(w->ErrorCount(), 0) << Form->windowTitle().toStdString();
      w->deleteLater();
    }
    Form->SetModified(false);
    Form->close();
  }

  // Compares the whole fixture, so a side effect on another object counts too. A difference does
  // not end the test, and the caller's loop goes on to its next case.
  void ExpectUnchanged(const std::string& What) {
    const std::vector<TDifference> differences = CompareDumps(before_, DumpOriginalNow(kObjects));
    EXPECT_TRUE(differences.empty()) << What << "\n" << Describe(differences);
  }

  // Taken once in SetUp and not refreshed after a compile.
  TDump before_;
};

// Dropping an object takes what depends on it along: the materialized view loses its index mv_i,
// its comment and its grant, and the source page must bring all three back. Table is filled for
// triggers and rules, whose names are unique only within their table.
TEST_F(Recreation, FromTheSourcePageEveryKindComesBackWhole) {
  struct {
    int Kind;
    const char* Name;
    const char* Table;
    bool Reports;  // the compile ends with its own message
  } cases[] = {
      {ot::Index, "i a'b", "", false},
      {ot::Index, "plain_i", "", false},
      {ot::Trigger, "tr a'b", "t a'b", true},
      {ot::Trigger, "ct", "t a'b", true},
      {ot::Rule, "r a'b", "t a'b", false},
      {ot::View, "v a'b", "", false},
      // Names that look like quoted identifiers are dropped under the name they are created with.
      {ot::Index, "\"qt\"", "", false},
      {ot::Trigger, "\"qt\"", "log", true},
      {ot::MView, "mv a'b", "", true},
  };
  for (const auto& c : cases) {
    TqoTableForm* form = Open(c.Kind, c.Name, omSource, c.Table);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->SourceActive()) << c.Name;
    // Compiling a blank page could leave the dump unchanged and pass without having recreated
    // anything.
    ASSERT_FALSE(form->SourceLines().join(u'\n').trimmed().isEmpty()) << c.Name;
    CompileAndClose(form, c.Reports);
    ExpectUnchanged(std::string("source page of ") + c.Name);
  }
}

// All of these sit on the default table, so the cases need no Table; the trigger named "qt" is on
// log and is left out.
TEST_F(Recreation, TheDefinitionPageCompileRecreatesWhatItCannotShow) {
  struct {
    int Kind;
    const char* Name;
    bool Reports;
  } cases[] = {
      {ot::Constraint, "u;q", false}, {ot::Constraint, "fk", false},
      {ot::Constraint, "ex", false},  {ot::Constraint, "\"qt\"", false},
      {ot::Trigger, "tr a'b", true},  {ot::Trigger, "ct", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TqoTableForm* form = Open(c.Kind, c.Name, omDefine);
    ASSERT_NE(form, nullptr);
    // Every compile of these editors drops the object and creates it again.
    form->SetModified(true);
    // An exception would end the test at this case. Recorded as a failure instead, it still lets
    // the dump be compared and the remaining cases run.
    try {
      CompileAndClose(form, c.Reports);
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.Name << ": " << e.what();
    }
    ExpectUnchanged(std::string("definition page of ") + c.Name);
  }
}

// Here the dump has to change, but in one place only: plain_i moves from column a"b to c and
// everything else stays.
TEST_F(Recreation, AnIndexWhoseColumnsChangeIsRecreatedWithWhatItKeeps) {
  auto* form = dynamic_cast<TfrmIndex*>(Open(ot::Index, "plain_i", omDefine, ""));
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->lstIdxCol->count(), 1);
  // The list shows the bare name: "a""b" in SQL is a"b here.
  EXPECT_EQ(form->lstIdxCol->item(0)->text().toStdString(), "a\"b");
  form->lstIdxCol->item(0)->setText(QStringLiteral("c"));
  form->SetModified(true);
  CompileAndClose(form, false);
  const std::vector<TDifference> differences = CompareDumps(before_, DumpOriginalNow(kObjects));
  // Asserted rather than expected, because the next line reads the first element.
  ASSERT_EQ(differences.size(), 1u) << Describe(differences);
  EXPECT_NE(differences[0].Replay.find("(c)"), std::string::npos) << Describe(differences);
}

}  // namespace
}  // namespace tvxtest::roundtrip
