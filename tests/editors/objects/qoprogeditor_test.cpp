// What the aggregate, sequence and source editors do alike, checked on each of them: the page
// an open mode names, and the name and schema a compile asks for before it runs anything.
#include "programs_fixture.h"

#include <functional>

using namespace tvxtest;

namespace {

// Each test walks the table from editors(), so one body checks the aggregate, sequence and
// function editors through their common base TqoProgramEditor. Whatever differs by kind, how to
// open it and its default page, belongs in the table.
class ProgramEditors : public ProgramsTest {
 protected:
  void SetUp() override {
    ProgramsTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the failure has to be
    // tested here before the statements run.
    if (HasFailure()) return;
    sql("CREATE AGGREGATE public.cat(text) (SFUNC = textcat, STYPE = text); "
        "CREATE SEQUENCE public.s1; "
        "CREATE FUNCTION public.calc(a int) RETURNS int LANGUAGE sql AS 'SELECT a + 1';");
  }

  // One editor of each kind, opened on an existing object or (Name empty) a new one.
  struct TEditorCase {
    const char* kind;
    std::function<TqoProgramEditor*(TOpenMode, bool)> open;
    // The page expected for omDefine: tabDefine for the sequence, tabSource for the other two. A
    // plain function pointer is enough because these lambdas capture nothing.
    QWidget* (*defaultPage)(TqoProgramEditor*);
  };
  // The open lambdas capture the fixture, so the table must not outlive the test. A new object is
  // an empty name, with -1 as the OID where the opener takes one.
  std::vector<TEditorCase> editors() {
    const auto sourcePage = [](TqoProgramEditor* form) -> QWidget* { return form->tabSource; };
    return {
        {"aggregate",
         [this](TOpenMode mode, bool existing) -> TqoProgramEditor* {
           return existing ? openAggregate("cat", oidOf("public.cat(text)"), mode)
                           : openAggregate("", -1, mode);
         },
         sourcePage},
        {"sequence",
         [this](TOpenMode mode, bool existing) -> TqoProgramEditor* {
           return openSeq(existing ? "s1" : "", mode);
         },
         [](TqoProgramEditor* form) -> QWidget* { return static_cast<TfrmSeq*>(form)->tabDefine; }},
        {"function",
         [this](TOpenMode mode, bool existing) -> TqoProgramEditor* {
           return existing ? openSource(ot::Function, "calc", oidOf("public.calc(integer)"), mode)
                           : openSource(ot::Function, "", -1, mode);
         },
         sourcePage},
    };
  }
};

TEST_F(ProgramEditors, EachOpensOnThePageItsModeNames) {
  for (const TEditorCase& c : editors()) {
    for (TOpenMode mode : {omSource, omGrant, omCross, omDefine}) {
      SCOPED_TRACE(std::string(c.kind) + " mode " + std::to_string(int(mode)));
      // Close() may delete the window; a QPointer then turns null instead of dangling in the
      // isOpen check.
      QPointer<TqoProgramEditor> form = c.open(mode, true);
      ASSERT_FALSE(form.isNull());
      QWidget* expected = mode == omSource  ? form->tabSource
                          : mode == omGrant ? form->tabGrant
                          : mode == omCross ? form->tabCross
                                            : c.defaultPage(form);
      EXPECT_EQ(form->ActivePage(), expected);
      EXPECT_EQ(form->pagObject->currentWidget(), expected);
      EXPECT_FALSE(form->Modified());
      form->Close();
      EXPECT_FALSE(isOpen(form));
    }
  }
}

TEST_F(ProgramEditors, ACompileAsksForTheNameThenTheSchemaAndRunsNothingWithout) {
  for (const TEditorCase& c : editors()) {
    SCOPED_TRACE(c.kind);
    QPointer<TqoProgramEditor> form = c.open(omSource, false);
    ASSERT_FALSE(form.isNull());
    ASSERT_TRUE(form->IsNew());
    ScriptedPrompts prompts;
    // One answer for each of the two compiles below. The count is asserted before asked() is
    // indexed.
    prompts.answer(IDOK).answer(IDOK);
    // Both empty (which also makes the window modified, so that every kind's compile command
    // is enabled): the name is asked for first.
    form->cmbSchema->setEditText(QString());
    ASSERT_TRUE(form->actCompile->isEnabled());
    form->actCompile->trigger();
    form->txtName->setText("made_by_" + QString::fromLatin1(c.kind));
    // The name is now filled in, so this compile gets as far as the schema, where a lone blank
    // counts as empty.
    form->cmbSchema->setEditText(" ");
    form->actCompile->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[0].Text, "名前を入力して下さい。");
    EXPECT_EQ(prompts.asked()[0].Flags, MB_ICONWARNING);
    EXPECT_EQ(prompts.asked()[1].Text, "スキーマ名を入力して下さい。");
    EXPECT_EQ(prompts.asked()[1].Flags, MB_ICONWARNING);
    EXPECT_TRUE(isOpen(form));
    EXPECT_TRUE(form->IsNew());
    EXPECT_FALSE(window->dbsMain->InTransaction());
    // A sequence would appear in pg_class, a function or aggregate in pg_proc, so the sum covers
    // each kind.
    EXPECT_EQ(scalar("SELECT (SELECT count(*) FROM pg_class WHERE relname LIKE 'made_by%') + "
                     "(SELECT count(*) FROM pg_proc WHERE proname LIKE 'made_by%')"),
              "0");
    // Both scripted answers are used up, so the modified flag is cleared before closing.
    form->SetModified(false);
    form->Close();
    EXPECT_FALSE(isOpen(form));
  }
}

}  // namespace
