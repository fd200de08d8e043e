// The program source editor on the test server: functions, procedures and types read into the
// window and into script output, compiles (replace, rename, errors, new objects, types dropped and
// created with their privileges), privileges after the commit, delete, and completion.
#include "controls/qochklst.h"
#include "controls/qocomctrls.h"
#include "controls/qomemo_assist.h"
#include "controls/qostdctl.h"
#include "frames/rcross.h"
#include "frames/rgrant.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/radiogroup.h"
#include "programs_fixture.h"
#include "services/qosub_globals.h"
#include "workspace/neighbours.h"

#include <QFileDialog>
#include <QFocusEvent>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

using namespace tvxtest;

namespace {

// Drives program source windows against a live server and compares what the window shows, which
// prompts appear and what the server answers afterwards. The SourceEditor fixture runs the SQL
// below before a test, which leaves two overloads of calc and one procedure to work on. A test
// opens a window with openSource, usually changes its text, triggers an action and then asks the
// server with scalar. Prompt answers have to be queued before the action that asks, because the
// action runs to its end inside trigger(). Windows are held in QPointer, so one that closes itself
// leaves no dangling pointer behind.
const char* const kRoutines = R"SQL(
CREATE FUNCTION public.calc(a integer) RETURNS integer LANGUAGE plpgsql
  AS $$BEGIN
  RETURN a * 2;
END$$;
CREATE FUNCTION public.calc(a text) RETURNS text LANGUAGE sql AS 'SELECT a';
CREATE PROCEDURE public.tidy(n integer) LANGUAGE sql AS 'SELECT 1';
)SQL";

// Leaving and entering a field as the user does by moving the focus.
void leave(QWidget* w) {
  // sendEvent delivers the event before it returns, so whatever the field does on losing the focus
  // is finished when the caller reads the result. Moving the real focus would need an active
  // window.
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(w, &out);
}
// Counterpart of leave(). The tests call enter, set the text and then leave, so that the field
// sees its old content on entry and the new one on exit, as with a user.
void enter(QWidget* w) {
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QCoreApplication::sendEvent(w, &in);
}

// Adds the routines and the helpers of this editor to ProgramsTest. The helpers build their
// expected texts from the server and the connection in use, so the expectations hold on whatever
// test server is configured.
class SourceEditor : public ProgramsTest {
 protected:
  void SetUp() override {
    ProgramsTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, not from this one.
    // Without this check the routines would be created although the preparation had already
    // failed.
    if (HasFailure()) return;
    sql(kRoutines);
  }

  QString connectionText() const {
    // Reads the values from the connection itself. Database d on server h with port 5432 gives " @
    // d/h:5432", the tail of the window titles.
    const auto p = [this](const char* n) { return window->dbsMain->Params.Values(n); };
    return " @ " + p("Database") + "/" + p("Server") + ":" + p("Port");
  }
  // As the server writes it under an empty search path (the subquery sets the path for the
  // statement before the definition is written), as pg_dump and the program read it.
  QStringList definition(const std::string& signature) const {
    // The signature goes into a quoted SQL literal unescaped, so it must not contain a quote, and
    // it names its schema and argument types to pick one overload. The last argument of set_config
    // limits the empty path to the transaction. The ";" is appended as a line of its own because
    // the editor ends a statement that way.
    return SplitLines(scalar("SELECT pg_get_functiondef('" + signature +
                             "'::regprocedure) FROM (SELECT pg_catalog.set_config("
                             "'search_path', '', true)) AS p"))
           << ";";
  }
  // Replaces the first occurrence of What in the editor's text, as typing would.
  static void edit(TfrmSource* form, const QString& what, const QString& with) {
    // Works on a copy of the whole text and writes it back in one go. If the text to replace is
    // missing, the assertion records a failure and leaves only this helper; the calling test goes
    // on.
    QString text = form->txtSource->Lines().Text();
    ASSERT_TRUE(text.contains(what)) << what.toStdString() << " in " << text.toStdString();
    form->txtSource->Lines().SetText(text.replace(text.indexOf(what), what.size(), with));
  }
  // The role's line of the privilege frame selected and its first privilege box clicked.
  static void grantFirst(TfraGrant* frame, const QString& role) {
    // Starting from an empty selection makes the count below meaningful: exactly 1 proves that the
    // role was found, and found once.
    frame->lstGrant->clearSelection();
    for (int i = 0; i < frame->lstGrant->ItemCount(); ++i)
      if (frame->lstGrant->Item(i)->Caption() == role) frame->lstGrant->Item(i)->SetSelected(true);
    ASSERT_EQ(frame->lstGrant->SelCount(), 1);
    TqoCheckListBox* list = frame->chkGrant;
    // The item's rectangle is in viewport coordinates, so the click goes to the viewport and not
    // to the list. A real click takes the user's path through the control instead of setting the
    // check state from outside.
    const QRect rect = list->visualItemRect(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->CellRect(rect, false).center());
  }
};

TEST_F(SourceEditor, OverloadsOpenTheirOwnWindowsAndTheSameOneComesToTheFront) {
  // The name calc alone fits two functions. The OID says which overload is meant, both when
  // opening the window and when checking which one it holds.
  const int oidInt = oidOf("public.calc(integer)");
  QPointer<TfrmSource> first = openSource(ot::Function, "calc", oidInt);
  ASSERT_FALSE(first.isNull());
  // The title writes the argument type by its internal name, int4, while the definition and the
  // SQL signature say integer.
  EXPECT_EQ(first->windowTitle(), "FUNCTION - public.calc(int4)" + connectionText());
  EXPECT_EQ(first->TaskCaption(), "calc");
  EXPECT_EQ(lines(first->txtSource), definition("public.calc(integer)"));
  EXPECT_EQ(first->L_intOID, oidInt);
  EXPECT_EQ(first->L_strTypLst, "int4");
  EXPECT_TRUE(first->L_bPLPGSQL);
  EXPECT_FALSE(first->Modified());
  EXPECT_FALSE(first->txtSource->Modified());
  EXPECT_FALSE(first->pnlName->isEnabled());
  EXPECT_TRUE(tabShown(first->pagObject, first->tabGrant));
  EXPECT_TRUE(tabShown(first->pagObject, first->tabCross));
  EXPECT_EQ(first->mnuObject->title(), "FUNCTION(&O)");
  // No procedure runner in this build: the command stays disabled.
  EXPECT_FALSE(first->actExec->isEnabled());
  EXPECT_TRUE(first->actPrint->isEnabled());
  EXPECT_TRUE(first->actDelete->isEnabled());
  EXPECT_FALSE(first->btnSample->isHidden());
  EXPECT_EQ(Neighbours.frmSource.RoutineOID(first), std::optional<int>(oidInt));
  // Lets the event loop run for a moment so that the window is laid out and painted before the
  // picture is taken. save() returns false if the file cannot be written, so the test needs a
  // writable /tmp.
  QTest::qWait(20);
  EXPECT_TRUE(main->grab().save("/tmp/tvx_source_function.png"));

  // The other overload, on its dependency page: the frame shows that routine.
  QPointer<TfrmSource> other =
      openSource(ot::Function, "calc", oidOf("public.calc(text)"), omCross);
  ASSERT_FALSE(other.isNull());
  EXPECT_NE(other.data(), first.data());
  EXPECT_EQ(other->windowTitle(), "FUNCTION - public.calc(text)" + connectionText());
  EXPECT_FALSE(other->L_bPLPGSQL);
  EXPECT_EQ(other->ActivePage(), other->tabCross);
  // Fatal on purpose: first() on an empty list in the next line would be undefined.
  ASSERT_FALSE(other->fraCross->lstTree1->Nodes().isEmpty());
  EXPECT_EQ(other->fraCross->lstTree1->Nodes().first()->Text(), "public.calc(text)");

  // The same overload again: the open window comes to the front, no second one.
  EXPECT_EQ(openSource(ot::Function, "calc", oidInt), nullptr);
  // The null result above says that no new window was made; this line says which window is in
  // front, and the count of 2 confirms that only the two overloads are open.
  EXPECT_EQ(current(), first.data());
  EXPECT_EQ(main->findChildren<TfrmSource*>().size(), 2);
}

TEST_F(SourceEditor, EditedTextDisablesTheCommandsOfTheTextAsReadAndAsksBeforeLeaving) {
  QPointer<TfrmSource> form = openSource(ot::Function, "calc", oidOf("public.calc(integer)"));
  ASSERT_FALSE(form.isNull());
  // Kept as the reference for the rest of the test: the text has to return to exactly these lines
  // after each discarded edit.
  const QStringList read = lines(form->txtSource);
  edit(form, "a * 2", "a * 5");
  EXPECT_TRUE(form->Modified());
  EXPECT_FALSE(form->actPrint->isEnabled());
  EXPECT_FALSE(form->actSave->isEnabled());

  ScriptedPrompts prompts;
  // The answers are used up in order: Cancel and No for the two attempts to change the page, then
  // No and Yes for the two refreshes. Going back to the source page uses none, because the edit is
  // already forgotten by then.
  prompts.answer(IDCANCEL).answer(IDNO).answer(IDNO).answer(IDYES);
  // Cancel keeps the page and the edit.
  form->pagObject->setCurrentWidget(form->tabGrant);
  // The form's own page and the tab control's page are checked separately, since after a refused
  // change the control has to be put back to the page the form still considers active.
  EXPECT_EQ(form->ActivePage(), form->tabSource);
  EXPECT_EQ(form->pagObject->currentWidget(), form->tabSource);
  // No forgets the edit; the text is read again on every page change.
  form->pagObject->setCurrentWidget(form->tabGrant);
  EXPECT_EQ(form->ActivePage(), form->tabGrant);
  form->pagObject->setCurrentWidget(form->tabSource);
  EXPECT_EQ(lines(form->txtSource), read);
  // "戻す": No keeps the edit, Yes reads the text again.
  edit(form, "a * 2", "a * 7");
  form->actRefresh->trigger();
  EXPECT_NE(lines(form->txtSource), read);
  form->actRefresh->trigger();
  EXPECT_EQ(lines(form->txtSource), read);
  EXPECT_FALSE(form->Modified());
  // Exactly four prompts also proves that the return to the source page asked nothing. Of these, 0
  // and 1 come from the page changes, 2 and 3 from the refreshes.
  ASSERT_EQ(prompts.count(), 4);
  EXPECT_EQ(prompts.asked()[0].Text, "情報が変更されています。コンパイルしますか？");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_YESNOCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(prompts.asked()[2].Text, "全ての変更を取り消しますか？");
  EXPECT_EQ(prompts.asked()[2].Flags, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(SourceEditor, CompileReplacesTheBodyAndClosesWhenTheSignatureChanged) {
  // Created before the first compile so that it counts both: 1 after the replaced body, 2 after
  // the new function.
  TReloadSpy reloads(window);
  QPointer<TfrmSource> form = openSource(ot::Function, "calc", oidOf("public.calc(integer)"));
  ASSERT_FALSE(form.isNull());
  {
    edit(form, "a * 2", "a * 3");
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actCompile->trigger();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "コンパイルは正常に終了しました。");
    EXPECT_EQ(prompts.asked()[0].Flags, MB_ICONINFORMATION);
  }
  // With the edited body calc(2) is 2 * 3 = 6. The server is asked, because the message alone
  // would not show that the change was committed.
  EXPECT_EQ(scalar("SELECT public.calc(2)"), "6");
  EXPECT_TRUE(isOpen(form));
  EXPECT_FALSE(form->Modified());
  EXPECT_TRUE(form->actPrint->isEnabled());
  EXPECT_EQ(reloads.count, 1);
  EXPECT_FALSE(window->dbsMain->InTransaction());

  // A new name inside the text creates another function; the window closes.
  edit(form, "public.calc(", "public.calc_twice(");
  ScriptedPrompts prompts;
  // Two answers this time: the success message, then the notice that the window closes because the
  // signature changed.
  prompts.answer(IDOK).answer(IDOK);
  form->actCompile->trigger();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[1].Text,
            "プログラム名または引数、戻り値情報が変更されたため、画面を閉じます。"
            "編集する場合は再度開きなおしてください。");
  EXPECT_FALSE(isOpen(form));
  // Both functions return 2 * 3 = 6, together 12. The sum needs both to exist, so it shows that
  // the new name made a second function and left calc as last compiled.
  EXPECT_EQ(scalar("SELECT public.calc_twice(2) + public.calc(2)"), "12");
  EXPECT_EQ(reloads.count, 2);
}

TEST_F(SourceEditor, CompileErrorRollsBackShowsTheErrorAndPointsAtIt) {
  QPointer<TfrmSource> form = openSource(ot::Function, "calc", oidOf("public.calc(integer)"));
  ASSERT_FALSE(form.isNull());
  edit(form, "RETURN a * 2;", "RETURN a * * 2;");
  const QStringList edited = lines(form->txtSource);
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actCompile->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text,
            "ERROR: syntax error at or near \"*\"\n"
            "LINE 5:   RETURN a * * 2;\n"
            "                     ^");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_ICONERROR);
  // 2 * 2 = 4 is the result of the original body, so the failed statement left the function as it
  // was.
  EXPECT_EQ(scalar("SELECT public.calc(2)"), "4");
  EXPECT_FALSE(window->dbsMain->InTransaction());
  EXPECT_TRUE(isOpen(form));
  // The window keeps the faulty text and stays modified, so the user can correct it instead of
  // typing it again.
  EXPECT_TRUE(form->Modified());
  EXPECT_EQ(lines(form->txtSource), edited);
  // The caret stands on the second "*".
  const int row = int(edited.indexOf(QRegularExpression(".*RETURN a \\* \\* 2;.*")));
  ASSERT_GE(row, 0);
  EXPECT_EQ(form->txtSource->Row(), row);
  // In "  RETURN a * * 2;" the first star is followed by another star, so "* 2" matches only the
  // second one, at index 13. That is the 21 of the message less its 8 characters of prefix.
  EXPECT_EQ(form->txtSource->CaretIndex(), edited[row].indexOf("* 2"));
}

TEST_F(SourceEditor, NewFunctionStartsFromTheSkeletonAndClosesAfterItsCompile) {
  // An empty name without an OID opens the window for a new object. It then has no privilege or
  // dependency page, no delete command and no routine OID, because nothing exists on the server
  // yet.
  QPointer<TfrmSource> form = openSource(ot::Function, "");
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(), "FUNCTION - 新規");
  EXPECT_EQ(form->TaskCaption(), "新規");
  EXPECT_TRUE(form->pnlName->isEnabled());
  EXPECT_FALSE(tabShown(form->pagObject, form->tabGrant));
  EXPECT_FALSE(tabShown(form->pagObject, form->tabCross));
  EXPECT_FALSE(form->actDelete->isEnabled());
  EXPECT_EQ(Neighbours.frmSource.RoutineOID(form), std::nullopt);

  enter(form->txtName);
  form->txtName->setText("adder");
  leave(form->txtName);
  QStringList text = lines(form->txtSource);
  ASSERT_GE(text.size(), 3);
  EXPECT_EQ(text[0], "CREATE FUNCTION public.adder() /* (引数, 引数...) */");
  EXPECT_EQ(text[1], "RETURNS -- 戻り値のデータ型");
  EXPECT_TRUE(form->Modified());
  // A second name renames the function in the text; no second skeleton.
  enter(form->txtName);
  form->txtName->setText("Add2");
  leave(form->txtName);
  // An unchanged number of lines shows that leaving the field again replaced the name in place and
  // added no second skeleton.
  EXPECT_EQ(lines(form->txtSource).size(), text.size());
  // Add2 is quoted where adder was not: the server folds unquoted names to lower case, so a
  // capital letter survives only within quotes.
  EXPECT_EQ(lines(form->txtSource)[0], "CREATE FUNCTION public.\"Add2\"() /* (引数, 引数...) */");

  form->txtSource->Lines().SetText(
      "CREATE FUNCTION public.\"Add2\"(a int, b int) RETURNS int LANGUAGE sql AS 'SELECT a + b'");
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actCompile->trigger();
  // One prompt only. A new function closes its window right after the success message, without the
  // notice that a changed signature brings.
  EXPECT_EQ(prompts.count(), 1);
  EXPECT_FALSE(isOpen(form));
  EXPECT_EQ(scalar("SELECT public.\"Add2\"(2, 3)"), "5");
}

TEST_F(SourceEditor, CompileAsksForTheNameAndTheSchemaFirst) {
  QPointer<TfrmSource> form = openSource(ot::Procedure, "");
  ASSERT_FALSE(form.isNull());
  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK);
  form->actCompile->trigger();
  form->txtName->setText("p");
  // A schema of blanks counts as missing. With the name already filled in, this second compile
  // gets past the name check and stops at the schema.
  form->cmbSchema->setEditText(" ");
  form->actCompile->trigger();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Text, "名前を入力して下さい。");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_ICONWARNING);
  EXPECT_EQ(prompts.asked()[1].Text, "スキーマ名を入力して下さい。");
  EXPECT_TRUE(isOpen(form));
}

TEST_F(SourceEditor, TypesReadAsTheirCreateText) {
  // Its range type names its multirange, which came with PostgreSQL 14.
  if (serverMajor() < 14) GTEST_SKIP() << "multirange types came with PostgreSQL 14";
  // The order matters for vtext: its shell has to exist before the input and output functions can
  // mention it, and both functions before the full type can name them. shell_only stays a shell to
  // cover that state.
  sql(R"SQL(
CREATE TYPE public.addr AS (zip varchar(8), a_very_long_attribute_name_of_thirty numeric(10,2),
                            "Town" text);
CREATE TYPE public.mood AS ENUM ('it''s ok');
CREATE TYPE public.textrange AS RANGE (subtype = text, collation = "C");
CREATE TYPE public.vtext;
CREATE FUNCTION public.vtext_in(cstring) RETURNS public.vtext AS 'textin'
  LANGUAGE internal IMMUTABLE STRICT;
CREATE FUNCTION public.vtext_out(public.vtext) RETURNS cstring AS 'textout'
  LANGUAGE internal IMMUTABLE STRICT;
CREATE TYPE public.vtext (INPUT = public.vtext_in, OUTPUT = public.vtext_out,
  INTERNALLENGTH = VARIABLE, STORAGE = extended, CATEGORY = 'U', DELIMITER = ',',
  DEFAULT = 'it''s');
CREATE TYPE public.shell_only;
CREATE TYPE public.coll AS (a text COLLATE "C", b text, c public.mood[]);
COMMENT ON TYPE public.coll IS '型''s';
COMMENT ON COLUMN public.coll.b IS 'b''s 説明';
CREATE TYPE public.frange AS RANGE (subtype = float8, subtype_diff = float8mi,
  multirange_type_name = public."Many");
)SQL");
  // The support functions of a base type come with its script, between its shell and itself.
  const QStringList vtextIn = definition("public.vtext_in(cstring)");
  // Taken from the server instead of being written out here, because the expected script of vtext
  // contains both definitions exactly as the server prints them, input before output.
  const QStringList vtextOut = definition("public.vtext_out(public.vtext)");
  const struct {
    const char* name;
    QStringList text;
  } cases[] = {
      {"addr",
       {"CREATE TYPE public.addr", "AS (",
        "    " + QString("zip").leftJustified(30) + "character varying(8),",
        // A name of 30 characters or more keeps one blank before its type.
        "    a_very_long_attribute_name_of_thirty numeric(10,2),",
        "    " + QString("\"Town\"").leftJustified(30) + "text", ")", ";"}},
      {"mood", {"CREATE TYPE public.mood", "AS ENUM (", "    'it''s ok'", ")", ";"}},
      {"textrange",
       {"CREATE TYPE public.textrange", "AS RANGE (", "    SUBTYPE = text",
        "  , SUBTYPE_OPCLASS = text_ops", "  , COLLATION = \"C\"",
        "  , MULTIRANGE_TYPE_NAME = public.textmultirange", ")", ";"}},
      {"frange",
       {"CREATE TYPE public.frange", "AS RANGE (", "    SUBTYPE = double precision",
        "  , SUBTYPE_OPCLASS = float8_ops", "  , SUBTYPE_DIFF = float8mi",
        "  , MULTIRANGE_TYPE_NAME = public.\"Many\"", ")", ";"}},
      {"vtext", QStringList{"CREATE TYPE public.vtext", ";"} + vtextIn + vtextOut +
                    QStringList{"CREATE TYPE public.vtext", "(", "    INPUT = public.vtext_in",
                                "  , OUTPUT = public.vtext_out", "  , INTERNALLENGTH = -1",
                                "  , ALIGNMENT = int4", "  , STORAGE = extended",
                                "  , CATEGORY = 'U'", "  , PREFERRED = FALSE",
                                "  , DEFAULT = 'it''s'", "  , DELIMITER = ','", ")", ";"}},
      {"shell_only", {"CREATE TYPE public.shell_only", ";"}},
      {"coll",
       {"CREATE TYPE public.coll", "AS (",
        "    " + QString("a").leftJustified(30) + "text COLLATE \"C\",",
        "    " + QString("b").leftJustified(30) + "text,",
        "    " + QString("c").leftJustified(30) + "public.mood[]", ")", ";",
        "COMMENT ON TYPE public.coll IS '型''s'", ";",
        "COMMENT ON COLUMN public.coll.b IS 'b''s 説明'", ";"}},
  };
  for (const auto& c : cases) {
    // Names the type in a failure message, since all cases share the same comparison.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(script(ot::Type, "public", c.name), c.text)
        << joined(script(ot::Type, "public", c.name));
  }
  // The window shows the same text; a type has privileges of its own on this server.
  QPointer<TfrmSource> form = openSource(ot::Type, "addr");
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(), "TYPE - public.addr" + connectionText());
  // Index 0 is addr, here and in the run after the drop below. A new case therefore belongs after
  // it, not before.
  EXPECT_EQ(lines(form->txtSource), cases[0].text);
  // "c" is the code pg_type uses for a composite type.
  EXPECT_EQ(form->L_strDataType, "c");
  EXPECT_TRUE(tabShown(form->pagObject, form->tabGrant));
  EXPECT_FALSE(form->actExec->isEnabled());
  QTest::qWait(20);
  EXPECT_TRUE(form->grab().save("/tmp/tvx_source_type.png"));
  // Below 9.2 a type has no privileges of its own: no privilege page.
  window->DBVer = 90100;
  QPointer<TfrmSource> older = openSource(ot::Type, "mood");
  ASSERT_FALSE(older.isNull());
  EXPECT_FALSE(tabShown(older->pagObject, older->tabGrant));
  // Only the window's idea of the version was changed, not the server. Here 90100 means 9.1 and
  // 150000 means 15, so from this point types have privileges again.
  window->DBVer = 150000;
  // The text runs again after a drop.
  sql("DROP TYPE public.addr");
  window->ExecuteSQL(cases[0].text, false);
  EXPECT_EQ(script(ot::Type, "public", "addr"), cases[0].text);
}

TEST_F(SourceEditor, TypeCompileDropsOnlyAChangedTextAndStatesItsPrivilegesAgain) {
  const QString role = roleName("usage");
  sql("CREATE TYPE public.mood AS ENUM ('low', 'high');"
      "GRANT USAGE ON TYPE public.mood TO " +
      role.toStdString());
  // The OID is the type's identity: it stays the same as long as the type is not dropped, and a
  // type created again under the same name gets a new one. The comparisons below rest on this.
  const QString oid = scalar("SELECT 'public.mood'::regtype::oid");
  const std::string usage =
      "SELECT has_type_privilege('" + role.toStdString() + "', 'public.mood', 'USAGE')";
  QPointer<TfrmSource> form = openSource(ot::Type, "mood");
  ASSERT_FALSE(form.isNull());
  {
    // Unchanged: no DROP, no CREATE, the privileges stated again.
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actCompile->trigger();
    EXPECT_EQ(prompts.count(), 1);
    EXPECT_EQ(scalar("SELECT 'public.mood'::regtype::oid"), oid);
    EXPECT_EQ(scalar(usage), "t");
  }
  {
    // A new label: dropped and created, the role keeps its privilege.
    edit(form, "'high'", "'high',\n    'top'");
    // A script of answers for this compile only. The block ends it before the next step queues its
    // own.
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actCompile->trigger();
    EXPECT_EQ(prompts.count(), 1);
    EXPECT_NE(scalar("SELECT 'public.mood'::regtype::oid"), oid);
    EXPECT_EQ(scalar("SELECT enum_range(null::public.mood)::text"), "{low,high,top}");
    // Dropping the type took its grants along, so a "t" here means that the compile granted the
    // privilege again after creating the type.
    EXPECT_EQ(scalar(usage), "t");
    EXPECT_TRUE(isOpen(form));
  }
  {
    // A type in use cannot be dropped: nothing happens and the error is shown.
    sql("CREATE TABLE public.uses (m public.mood)");
    // Read anew, because the compile before gave the type another OID than the one kept at the
    // start.
    const QString inUse = scalar("SELECT 'public.mood'::regtype::oid");
    edit(form, "'top'", "'peak'");
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actCompile->trigger();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Flags, MB_ICONERROR);
    // Compares the beginning only, because the server adds detail about the dependent objects
    // after this sentence.
    EXPECT_TRUE(prompts.asked()[0].Text.startsWith(
        "ERROR: cannot drop type mood because other objects depend on it"));
    EXPECT_EQ(scalar("SELECT 'public.mood'::regtype::oid"), inUse);
    EXPECT_EQ(scalar("SELECT enum_range(null::public.mood)::text"), "{low,high,top}");
    EXPECT_TRUE(form->Modified());
  }
}

TEST_F(SourceEditor, PrivilegeChangesRunAfterTheSourceIsCommitted) {
  const QString role = roleName("exec");
  QPointer<TfrmSource> form =
      openSource(ot::Function, "calc", oidOf("public.calc(integer)"), omGrant);
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->ActivePage(), form->tabGrant);
  // Has to come before grantFirst, which looks for the role among the lines the frame lists at
  // that moment.
  form->fraGrant->rdoShowMode->SetItemIndex(1);  // every role, read again
  grantFirst(form->fraGrant, role);
  EXPECT_TRUE(form->Modified());
  // A changed privilege counts as an unsaved change like edited text does, so it disables printing
  // as well.
  EXPECT_FALSE(form->actPrint->isEnabled());
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actCompile->trigger();
  EXPECT_EQ(prompts.count(), 1);
  EXPECT_EQ(scalar("SELECT has_function_privilege('" + role.toStdString() +
                   "', 'public.calc(integer)', 'EXECUTE')"),
            "t");
  EXPECT_FALSE(form->Modified());
}

TEST_F(SourceEditor, DeleteAsksWithCascadeForFunctionsAndClosesTheWindow) {
  TReloadSpy reloads(window);
  // The view depends on calc(integer), so a plain DROP would be refused. It shows that the CASCADE
  // box really reaches the statement.
  sql("CREATE VIEW public.v_calc AS SELECT public.calc(1) AS c");
  QPointer<TfrmSource> function = openSource(ot::Function, "calc", oidOf("public.calc(integer)"));
  ASSERT_FALSE(function.isNull());
  {
    ScriptedPrompts prompts;
    // The list in the first answer ticks the CASCADE box before Yes is given. The box is offered
    // unticked, as checked below.
    prompts.answer(IDYES, {true}).answer(IDOK);
    function->actDelete->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[0].Text, "オブジェクトを削除しますか？");
    // MB_DEFBUTTON2 makes No the default button, so pressing Enter out of habit deletes nothing.
    EXPECT_EQ(prompts.asked()[0].Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    ASSERT_EQ(prompts.asked()[0].Checks.size(), 1);
    EXPECT_EQ(prompts.asked()[0].Checks[0].Caption, "CASCADE オプション");
    EXPECT_FALSE(prompts.asked()[0].Checks[0].Checked);
    EXPECT_EQ(prompts.asked()[1].Text, "オブジェクトが削除されました。");
  }
  EXPECT_FALSE(isOpen(function));
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_proc WHERE proname = 'calc'"), "1");
  // to_regclass returns null for a missing relation where a regclass cast would raise an error, so
  // the query can ask for something that is gone.
  EXPECT_EQ(scalar("SELECT to_regclass('public.v_calc') IS NULL"), "t");
  EXPECT_EQ(reloads.count, 1);

  // A procedure offers no CASCADE box; No deletes nothing; an overload of it stays.
  sql("CREATE PROCEDURE public.tidy(a text) LANGUAGE sql AS 'SELECT 1'");
  QPointer<TfrmSource> procedure = openSource(ot::Procedure, "tidy", oidOf("public.tidy(integer)"));
  ASSERT_FALSE(procedure.isNull());
  ScriptedPrompts prompts;
  // The first delete uses up only the No. The second takes Yes and then OK for the message that
  // the object was deleted, which makes three prompts.
  prompts.answer(IDNO).answer(IDYES).answer(IDOK);
  procedure->actDelete->trigger();
  EXPECT_TRUE(isOpen(procedure));
  procedure->actDelete->trigger();
  ASSERT_EQ(prompts.count(), 3);
  EXPECT_TRUE(prompts.asked()[0].Checks.isEmpty());
  EXPECT_FALSE(isOpen(procedure));
  EXPECT_EQ(scalar("SELECT string_agg(oid::regprocedure::text, ',') FROM pg_proc"
                   " WHERE proname = 'tidy'"),
            "tidy(text)");
}

TEST_F(SourceEditor, ScriptOutputWritesTheSchemaAsTheOptionSays) {
  // The schema name also appears in the argument type, the result type and the comment's text. A
  // plain search and replace of "app." would damage these, and the comparison below would show it.
  sql("CREATE SCHEMA app; CREATE TYPE app.pair AS (a int);"
      "CREATE FUNCTION app.swap(x app.pair) RETURNS app.pair LANGUAGE sql AS 'SELECT x';"
      "COMMENT ON FUNCTION app.swap(app.pair) IS 'app.swap''s';"
      "CREATE PROCEDURE app.tidy() LANGUAGE sql AS 'SELECT 1';"
      "COMMENT ON PROCEDURE app.tidy() IS e'two\\n\\nlines'");
  // Looked up while the function exists. The last step of the test uses the same OID after the
  // drop, when it leads to nothing.
  const int oid = oidOf("app.swap(app.pair)");
  const QStringList read = definition("app.swap(app.pair)");
  ASSERT_EQ(read[0], "CREATE OR REPLACE FUNCTION app.swap(x app.pair)");
  ScriptOption.Owner = 2;  // never
  QStringList expected = read;
  // Only the routine's own name loses its schema: the argument and result types keep theirs, and
  // nothing else of the definition is rewritten (the file's search path finds the schema).
  expected[0] = "CREATE OR REPLACE FUNCTION swap(x app.pair)";
  // The comment names the function as its definition does; its text stays as it is.
  expected << "COMMENT ON FUNCTION swap(x app.pair) IS 'app.swap''s'"
           << ";";
  EXPECT_EQ(script(ot::Function, "app", "swap", oid), expected);
  ScriptOption.Owner = 1;  // other schemas than the log-on schema
  const QStringList commented =
      read + QStringList{"COMMENT ON FUNCTION app.swap(x app.pair) IS 'app.swap''s'", ";"};
  EXPECT_EQ(script(ot::Function, "app", "swap", oid), commented);
  // A procedure's comment, with empty lines that the removal of empty lines leaves alone.
  ScriptOption.NullLine = true;
  const QStringList tidy = script(ot::Procedure, "app", "tidy", oidOf("app.tidy()"));
  // The comment holds two line breaks in a row, so it covers three lines, and the last four lines
  // are these and the ";". Its empty line is part of the stored text; removing it would change the
  // comment.
  EXPECT_EQ(tidy.mid(tidy.size() - 4),
            (QStringList{"COMMENT ON PROCEDURE app.tidy() IS 'two", "", "lines'", ";"}));
  ScriptOption.NullLine = false;
  // A routine that is gone writes nothing and shows nothing.
  sql("DROP FUNCTION app.swap(app.pair)");
  // No answer is queued because a missing routine must not raise a prompt.
  ScriptedPrompts none;
  EXPECT_TRUE(script(ot::Function, "app", "swap", oid).isEmpty());
}

TEST_F(SourceEditor, ExecuteHandsTheRoutineToTheRunnerAndSaveWritesTheText) {
  struct {
    QString schema, name;
    int kind = 0, oid = 0;
    bool plpgsql = false;
  } ran;
  // Assigning this function is what provides a runner: the first test finds the execute command
  // disabled without one. It only records what the window hands over and returns null, so no
  // runner window appears.
  Neighbours.frmExecProc.Create = [&ran](TfrmObject*, const QString& schema, const QString& name,
                                         int kind, int oid, bool plpgsql) -> TqoForm* {
    ran = {schema, name, kind, oid, plpgsql};
    return nullptr;
  };
  const int oid = oidOf("public.calc(integer)");
  QPointer<TfrmSource> form = openSource(ot::Function, "calc", oid);
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(form->actExec->isEnabled());
  form->actExec->trigger();
  EXPECT_EQ(ran.name, "calc");
  EXPECT_EQ(ran.kind, ot::Function);
  EXPECT_EQ(ran.oid, oid);
  EXPECT_TRUE(ran.plpgsql);

  const QString folder = currentEnvironment().root() + "/out/";
  QDir().mkpath(folder);
  AppOption.FileDir = folder;
  AppOption.Encoding = 2;
  QString proposed;
  // Has to be set up before the save is triggered, because the modal dialog keeps trigger() from
  // returning until it is closed. The function notes the proposed name first and then types
  // another one, so both can be checked.
  whenModal([&](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    proposed = files->selectedFiles().value(0);
    typeFileName(files, folder + "kept.sql");
  });
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actSave->trigger();
  // The proposed name is made of schema and routine name, public.calc, with .sql added.
  EXPECT_EQ(proposed, folder + "public.calc.sql");
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "スクリプトが出力されました。");
  QFile file(folder + "kept.sql");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // These three bytes are the UTF-8 byte order mark. With the encoding chosen above the file is
  // UTF-8 without it.
  EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_EQ(SplitLines(QString::fromUtf8(bytes)), definition("public.calc(integer)"));
  EXPECT_EQ(AppOption.FileDir, folder);
}

TEST_F(SourceEditor, CompletionOffersTheRoutinesArguments) {
  AppOption.CodeAssist = true;
  QPointer<TfrmSource> form = openSource(ot::Function, "calc", oidOf("public.calc(integer)"));
  ASSERT_FALSE(form.isNull());
  main->activateWindow();
  // Key events and focus reach the memo reliably only in an active window, so the test stops here
  // if the window does not become active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
  TqoMemo* memo = form->txtSource;
  memo->setFocus();
  memo->SetSelIndex(1, 0);
  QTest::keyClick(memo, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_NE(memo->CodeAssist.data(), nullptr);
  // The first suggestion is a, the argument of calc(a integer), which the list takes from the
  // routine and not from a table or keyword.
  EXPECT_EQ(memo->CodeAssist->model()->index(0, 0).data().toString(), "a");
  // Sent to the list itself, not to the memo, so that it closes before the option is switched off
  // again.
  QTest::keyClick(memo->CodeAssist.data(), Qt::Key_Escape);
  AppOption.CodeAssist = false;
}

}  // namespace
