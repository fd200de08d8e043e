// The stored-program runner: the call statement it builds, the argument tree it reads from the
// catalogue, and plain runs on the test server with the values the user types.
#include "execproc_fixture.h"

#include "controls/qostsbar.h"
#include "platform/db/fdconnection.h"
#include "workspace/fmain.h"
#include "workspace/neighbours.h"

#include <QKeyEvent>

using namespace tvxtest;

namespace {

using K = TCallArgument::TKind;

// Builds one argument for the table below. With value left out the argument is blank, the input
// for the NULL, empty array and left-out cases. Only the composite rows pass fields, and those
// rows leave value empty, since a composite is written from its fields alone.
TCallArgument Arg(K kind, const QString& value = QString(), bool hasDefault = false,
                  QStringList fields = {}) {
  TCallArgument a;
  a.Kind = kind;
  a.Value = value;
  a.HasDefault = hasDefault;
  a.Fields = std::move(fields);
  return a;
}

// One row of the table: the inputs of CallStatementLines and the statement expected from them, one
// list entry per line. The text in what is printed when the row fails.
struct CallCase {
  const char* what;
  bool procedure;
  bool package;
  bool arrayResult;
  QList<TCallArgument> args;
  QStringList lines;
};

// Checks the statement text alone, without a server: CallStatementLines gets all it needs as
// parameters, so a new rule can be covered by adding a row.
TEST(CallStatement, LinesForEachKindOfArgument) {
  // The qualified name goes into FROM or CALL. The bare name "f" is passed separately below,
  // because an array result is selected by it as a column: array_to_string(f, ...).
  const QString t = QStringLiteral("s.f");
  // Arguments are positional, so only a blank run at the end can be left out. The values 1, blank,
  // blank with defaults on the last two give s.f(1), while blank, 2 gives s.f(NULL, 2): dropping
  // the first would move 2 into its place. A blank argument without a default is always written
  // out in these rows, as NULL or as an array holding NULL.
  const QList<CallCase> cases = {
      {"function without arguments", false, false, false, {}, {"SELECT * ", "  FROM s.f()"}},
      {"scalar and array values as typed",
       false,
       false,
       false,
       {Arg(K::akInput, "1"), Arg(K::akArray, "'x'")},
       {"SELECT * ", "  FROM s.f(1, ARRAY['x'])"}},
      {"blanks: NULL, an empty array, NULL for a blank in/out",
       false,
       false,
       false,
       {Arg(K::akInput), Arg(K::akArray), Arg(K::akInOut, "  ")},
       {"SELECT * ", "  FROM s.f(NULL, '{ NULL }', NULL)"}},
      {"output arguments of a function are no arguments",
       false,
       false,
       false,
       {Arg(K::akOutput, "9"), Arg(K::akInput, "2")},
       {"SELECT * ", "  FROM s.f(2)"}},
      {"a composite is a row of its fields, the argument after it follows",
       false,
       false,
       false,
       {Arg(K::akComposite, {}, false, {"1", ""}), Arg(K::akInput, "3")},
       {"SELECT * ", "  FROM s.f(ROW(1, NULL), 3)"}},
      {"a composite of one field is a row as well",
       false,
       false,
       false,
       {Arg(K::akComposite, {}, false, {"5"})},
       {"SELECT * ", "  FROM s.f(ROW(5))"}},
      {"variadic elements go as one array",
       false,
       false,
       false,
       {Arg(K::akVariadic, "1, 2")},
       {"SELECT * ", "  FROM s.f(VARIADIC ARRAY[1, 2])"}},
      {"an array result is joined line by line",
       false,
       false,
       true,
       {Arg(K::akInput, "1")},
       {"SELECT pg_catalog.array_to_string(f,  E'\\r\\n')", "  FROM s.f(1)"}},
      {"trailing blank arguments with defaults are left out",
       false,
       false,
       false,
       {Arg(K::akInput, "1"), Arg(K::akInput, "", true), Arg(K::akInOut, " ", true)},
       {"SELECT * ", "  FROM s.f(1)"}},
      {"a blank default before a typed value stays NULL",
       false,
       false,
       false,
       {Arg(K::akInput, "", true), Arg(K::akInput, "2", true)},
       {"SELECT * ", "  FROM s.f(NULL, 2)"}},
      {"a procedure is called in a DO block",
       true,
       false,
       false,
       {Arg(K::akInput, "1"), Arg(K::akInput)},
       {"DO $$", "BEGIN", "CALL s.f(1, NULL);", "END", "$$;"}},
      {"a procedure without arguments",
       true,
       false,
       false,
       {},
       {"DO $$", "BEGIN", "CALL s.f();", "END", "$$;"}},
      {"a procedure with output arguments is called on its own, OUT places NULL",
       true,
       false,
       false,
       {Arg(K::akInput, "3"), Arg(K::akOutput), Arg(K::akInOut, "'x'")},
       {"CALL s.f(3, NULL, 'x')"}},
      {"a package procedure keeps its DO block",
       true,
       true,
       false,
       {Arg(K::akInput, "3"), Arg(K::akOutput)},
       {"DO $$", "BEGIN", "CALL s.f(3);", "END", "$$;"}},
      // The block's quote is a tag found nowhere in the values typed, so none can end it.
      {"a value holding $$ moves the block to another tag",
       true,
       false,
       false,
       {Arg(K::akInput, "$$it's$$")},
       {"DO $tvx$", "BEGIN", "CALL s.f($$it's$$);", "END", "$tvx$;"}},
      {"the next tag when that one is taken as well, in any argument or field",
       true,
       false,
       false,
       {Arg(K::akInput, "'$$'"), Arg(K::akComposite, {}, false, {"'$tvx$'"})},
       {"DO $tvx1$", "BEGIN", "CALL s.f('$$', ROW('$tvx$'));", "END", "$tvx1$;"}},
      {"and on",
       true,
       false,
       false,
       {Arg(K::akArray, "'$$', '$tvx$'"), Arg(K::akVariadic, "'$tvx1$'")},
       {"DO $tvx2$", "BEGIN", "CALL s.f(ARRAY['$$', '$tvx$'], VARIADIC ARRAY['$tvx1$']);", "END",
        "$tvx2$;"}},
      {"a tag other than $$ in a value leaves $$ in place",
       true,
       false,
       false,
       {Arg(K::akInput, "$tvx$a$tvx$")},
       {"DO $$", "BEGIN", "CALL s.f($tvx$a$tvx$);", "END", "$$;"}},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure. The whole list is
  // compared, so line order and trailing spaces such as the one in "SELECT * " count.
  for (const CallCase& c : cases)
    EXPECT_EQ(CallStatementLines(c.procedure, c.package, t, "f", c.arrayResult, c.args), c.lines)
        << c.what;
}

// The programs the tests open. Between them they cover each argument mode, set, table, array and
// scalar results, a default, a composite and a raised error. The attribute dropped from pair
// matters: PostgreSQL keeps a dropped column's row in pg_attribute, so a reader of the catalogue
// has to skip it. The procedure remember writes to log, which lets a test see that the call really
// ran.
const char* const kPrograms = R"SQL(
CREATE TYPE public.pair AS (x integer, y text, gone integer);
ALTER TYPE public.pair DROP ATTRIBUTE gone;
CREATE FUNCTION public.mix(a integer, INOUT b text, OUT c integer, VARIADIC v integer[])
  LANGUAGE plpgsql AS $$BEGIN b := b || a; c := a + (SELECT sum(x) FROM unnest(v) x); END$$;
CREATE FUNCTION public.evens(n integer) RETURNS SETOF integer LANGUAGE sql
  AS 'SELECT g * 2 FROM generate_series(1, n) g';
CREATE FUNCTION public.squares(n integer) RETURNS TABLE(i integer, sq integer) LANGUAGE sql
  AS 'SELECT g, g * g FROM generate_series(1, n) g';
CREATE FUNCTION public.seq3(base integer) RETURNS integer[] LANGUAGE sql
  AS 'SELECT ARRAY[base, base + 1, base + 2]';
CREATE FUNCTION public.greet(name text, greeting text DEFAULT 'hello') RETURNS text
  LANGUAGE sql AS $$SELECT greeting || ', ' || coalesce(name, 'nobody')$$;
CREATE FUNCTION public.describe(p public.pair, tags text[]) RETURNS text LANGUAGE sql
  AS $$SELECT coalesce(p.y, '-') || p.x || array_to_string(tags, '+', '?')$$;
CREATE FUNCTION public.noargs() RETURNS integer LANGUAGE sql AS 'SELECT 42';
CREATE FUNCTION public.boom(n integer) RETURNS integer LANGUAGE plpgsql
  AS $$BEGIN RAISE EXCEPTION 'boom %', n; END$$;
CREATE TABLE public.log(n integer);
CREATE PROCEDURE public.remember(n integer) LANGUAGE sql AS 'INSERT INTO public.log VALUES (n)';
)SQL";

// A procedure with an output argument: OUT from PostgreSQL 14 on, INOUT before it.
bool ProcedureOut() {
  // Both the CREATE text and the signature used to look the procedure up depend on this one
  // answer, so they cannot disagree about the mode of b.
  return serverMajor() >= 14;
}
// The body overwrites b without reading it, so both modes give the same result: a = 3 and c = 'x'
// return b = 6 and c = x!, whatever was passed for b.
std::string TwiceProcedure() {
  return std::string("CREATE PROCEDURE public.twice(IN a integer, ") +
         (ProcedureOut() ? "OUT" : "INOUT") +
         " b integer, INOUT c text) LANGUAGE plpgsql AS $$BEGIN b := a * 2; c := c || '!'; END$$";
}
// PostgreSQL identifies a routine by its input arguments. An OUT b is therefore missing from the
// signature, while an INOUT b counts as input and adds the second integer.
std::string TwiceSignature() {
  return ProcedureOut() ? "public.twice(integer,text)" : "public.twice(integer,integer,text)";
}

// Adds the programs above to the base fixture before each test. They are made with plain CREATE
// statements, so the schema must not hold these names already; a test that needs more programs
// creates them itself.
class ExecProc : public ExecProcTest {
 protected:
  void SetUp() override {
    ExecProcTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the statements below would run on a fixture that is not set up.
    if (HasFailure()) return;
    sql(kPrograms);
    sql(TwiceProcedure());
  }
};

// Compares the tree with one string per node. In these rows the fourth field is -1 for the
// composite p, the fifth is -1 for the arrays v and tags, and the last is the icon: 79 for the
// result, 80 for input and variadic, 81 for output, 82 for in/out.
TEST_F(ExecProc, TreeShowsEveryArgumentWithItsModeTypeAndFields) {
  TfrmExecProc* mix = open("public.mix(integer,text,integer[])");
  ASSERT_NE(mix, nullptr);
  EXPECT_EQ(tree(mix), (QStringList{"RESULT|record||0|0|79", "a|int4||0|0|80", "b|text||0|0|82",
                                    "c|int4||0|0|81", "v|int4[]||0|-1|80"}));
  // The caption lists every argument type, output arguments included.
  const auto p = [this](const char* n) { return window->dbsMain->Params.Values(n); };
  // The caption uses the catalogue's own type names, so the integer array reads _int4 here but
  // int4[] in the tree. The types also tell the windows of overloads apart.
  EXPECT_EQ(mix->windowTitle(), "ストアドプログラム実行 - public.mix(int4,text,int4,_int4) @ " +
                                    p("Database") + "/" + p("Server") + ":" + p("Port"));
  EXPECT_EQ(mix->TaskCaption(), "mix");
  EXPECT_TRUE(mix->actDebug->isEnabled());

  // A composite type of the schema shows its fields (not the dropped one); its own value cell
  // takes no edit.
  TfrmExecProc* describe = open("public.describe(public.pair,text[])");
  // The leading space marks x and y as children of p. The dropped attribute gone must not appear:
  // a field too many would also put a value too many into the ROW built for the call.
  EXPECT_EQ(tree(describe),
            (QStringList{"RESULT|text||0|0|79", "p|pair||-1|0|80", " x|int4||0|0|80",
                         " y|text||0|0|80", "tags|text[]||0|-1|80"}));
  describe->lstParam->setCurrentItem(node(describe, "p"));
  EXPECT_FALSE(describe->txtParam->isVisible());

  // Table columns are results of the call, no arguments.
  TfrmExecProc* squares = open("public.squares(integer)");
  // The columns of RETURNS TABLE are stored as arguments in the catalogue, so they appear as
  // output nodes after n.
  EXPECT_EQ(tree(squares), (QStringList{"RESULT|record||0|0|79", "n|int4||0|0|80", "i|int4||0|0|81",
                                        "sq|int4||0|0|81"}));
  // Only n reaches the call, and as it is blank and has no default it is written as NULL. The
  // nodes i and sq add nothing.
  EXPECT_EQ(callText(squares), "SELECT * \n  FROM public.squares(NULL)\n");

  // A procedure has no result node.
  TfrmExecProc* twice = open(TwiceSignature(), ot::Procedure);
  // The icon of b follows the mode the procedure was created with, 81 for OUT and 82 for INOUT.
  EXPECT_EQ(tree(twice),
            (QStringList{"a|int4||0|0|80", ProcedureOut() ? "b|int4||0|0|81" : "b|int4||0|0|82",
                         "c|text||0|0|82"}));
}

// Runs each program through the window with typed values, then checks the message, the status, the
// output pane and, for functions, the value shown in the tree.
TEST_F(ExecProc, RunsWithTypedValuesAndListsTheValuesAfterwards) {
  // The first part of a value pair is the path of a tree node, with a dot before a field: p.x is
  // field x of argument p. The output list leaves out the heading, which the comparison below puts
  // in front.
  struct RunCase {
    std::string signature;
    int kind;
    QList<std::pair<QString, QString>> values;
    QStringList output;
  };
  // Columns and rows of a result are joined by tabs, while an array result takes one line per
  // element. For mix with a = 2, b = 'x' and v = 1, 2, 3, b becomes x2 and c becomes 2 + 6 = 8,
  // shown as x2, a tab and 8. For describe, the blank p.y arrives as NULL, so the text is "-",
  // then 1, then a+? with ? for the NULL tag.
  const QList<RunCase> cases = {
      {"public.mix(integer,text,integer[])",
       ot::Function,
       {{"a", "2"}, {"b", "'x'"}, {"v", "1, 2, 3"}},
       {"RESULT : x2\t8", "a : 2", "b : 'x'", "c : ", "v : 1, 2, 3"}},
      {"public.evens(integer)", ot::Function, {{"n", "3"}}, {"RESULT : 2\t4\t6", "n : 3"}},
      {"public.squares(integer)",
       ot::Function,
       {{"n", "2"}},
       {"RESULT : 1\t1\t2\t4", "n : 2", "i : ", "sq : "}},
      {"public.seq3(integer)", ot::Function, {{"base", "7"}}, {"RESULT : 7", "8", "9", "base : 7"}},
      // Quotes are typed with the text; a blank argument with a default takes the default.
      {"public.greet(text,text)",
       ot::Function,
       {{"name", "'O''Brien'"}},
       {"RESULT : hello, O'Brien", "name : 'O''Brien'", "greeting : "}},
      {"public.greet(text,text)",
       ot::Function,
       {{"name", "NULL"}, {"greeting", "'bye'"}},
       {"RESULT : bye, nobody", "name : NULL", "greeting : 'bye'"}},
      {"public.describe(public.pair,text[])",
       ot::Function,
       {{"p.x", "1"}, {"tags", "'a', NULL"}},
       {"RESULT : -1a+?", "p.x : 1", "p.y : ", "tags : 'a', NULL"}},
      {"public.noargs()", ot::Function, {}, {"RESULT : 42"}},
      {TwiceSignature(),
       ot::Procedure,
       {{"a", "3"}, {"c", "'x'"}},
       {"a : 3", "b : 6\tx!", "c : 6\tx!"}},
      {"public.remember(integer)", ot::Procedure, {{"n", "5"}}, {"n : 5"}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.signature);
    TfrmExecProc* form = open(c.signature, c.kind);
    // Stops here if no window came back, since every step below uses the pointer.
    ASSERT_NE(form, nullptr);
    for (const auto& [path, value] : c.values) type(form, path, value);
    // The answer must be queued before the run starts, because the closing message is asked for
    // while the trigger is still being handled.
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actExec->trigger();
    // No wait is needed before this check: a plain run has ended, message included, by the time
    // trigger() returns. A debug run has to be waited for instead.
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "プログラムを実行しました。");
    EXPECT_EQ(prompts.asked()[0].Flags, MB_ICONINFORMATION);
    EXPECT_EQ(form->wExecStatus, TfrmExecProc::esComplete);
    EXPECT_EQ(output(form), QStringList{"【 実行後パラメータ値 】"} + c.output);
    // A function's result also stands in the value column of its RESULT node.
    const TqoTreeNode* first = form->lstParam->Nodes().value(0);
    // A procedure's tree starts with its first argument, so the comparison with the RESULT node
    // holds for functions only.
    if (c.kind == ot::Function) {
      ASSERT_EQ(first->ImageIndex(), 79);
      QString value = first->SubItems().value(1);
      // The tree value keeps the carriage returns that the call puts between array elements, while
      // the output lines are joined below with a bare line feed. Without this step the two texts
      // would differ for seq3.
      value.replace("\r\n", "\n");
      // A result can span several output lines, so its length is counted first. For seq3 the value
      // 7, 8, 9 holds two line feeds and makes three lines; mid(1, 3) skips the heading and takes
      // exactly those.
      const int lines = int(value.count('\n')) + 1;
      EXPECT_EQ("RESULT : " + value, output(form).mid(1, lines).join('\n'));
    }
    if (c.signature == "public.evens(integer)") tvxtest::screenshot(form, "execproc_result.png");
    // The status bar no longer says the program runs.
    EXPECT_NE(main->MessagePanel()->Text(), "ストアドプログラム実行中...");
    // The runner has to be gone before the next round. Two cases open greet with the same
    // signature, and opening a program whose window still exists raises EAbort.
    form->Close();
    settle();
  }
  // The procedure's DO block ran on the main connection.
  EXPECT_EQ(scalar("SELECT string_agg(n::text, ',') FROM public.log"), "5");
}

// Values typed into a procedure's call run inside its DO block; whatever dollar quotes they hold,
// the procedure gets each value as typed and nothing of it runs as a statement of its own.
TEST_F(ExecProc, AProcedureGetsValuesHoldingDollarQuotesAsTyped) {
  // The serial column numbers the received values in call order. The canary table is there to be
  // missed: one typed value contains a DROP TABLE for it, which would run if that value's $$ ended
  // the DO block.
  sql(R"SQL(
    CREATE TABLE public.notes(seq serial, t text);
    CREATE TABLE public.canary(n integer);
    CREATE PROCEDURE public.note(t text) LANGUAGE sql AS 'INSERT INTO public.notes(t) VALUES (t)';
  )SQL");
  // The typed text is an SQL expression and received is what the server makes of it. In the last
  // case the literal tagged $tvx1$ holds $tvx$$$, and appending '$$' gives $tvx followed by five
  // dollar signs. That input contains $$, $tvx$ and $tvx1$, so the block around it has to move on
  // to $tvx2$.
  const struct {
    QString typed;
    QString received;
  } cases[] = {
      {"'a $$ b'", "a $$ b"},
      {"$$O'Brien$$", "O'Brien"},
      {"'x $$; DROP TABLE public.canary; DO $$ BEGIN END'",
       "x $$; DROP TABLE public.canary; DO $$ BEGIN END"},
      {"$tvx$ $$ and 'quotes' $tvx$", " $$ and 'quotes' "},
      {"E'$tvx$ $tvx1$ \\\\ '' $$'", "$tvx$ $tvx1$ \\ ' $$"},
      {"$tvx1$$tvx$$$$tvx1$ || '$$'", "$tvx$$$$$"},
  };
  // One window serves all the cases, so this also shows that a value typed for a later run
  // replaces the earlier one.
  TfrmExecProc* form = open("public.note(text)", ot::Procedure);
  ASSERT_NE(form, nullptr);
  int seq = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    type(form, "t", c.typed);
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actExec->trigger();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "プログラムを実行しました。");
    EXPECT_EQ(form->wExecStatus, TfrmExecProc::esComplete);
    // Each call inserts one row, so the n-th case finds its text under seq n. The counter is
    // raised inside this query, before the lookup, and ends as the number of calls made.
    EXPECT_EQ(scalar("SELECT t FROM public.notes WHERE seq = " + std::to_string(++seq)),
              c.received);
  }
  // Comparing the total with the number of calls catches an additional insert that the lookups by
  // seq would not notice.
  EXPECT_EQ(scalar("SELECT count(*) FROM public.notes"), QString::number(seq));
  // to_regclass returns NULL for a missing table instead of raising an error, so a lost canary
  // shows up as a failed comparison with "t".
  EXPECT_EQ(scalar("SELECT to_regclass('public.canary') IS NOT NULL"), "t");
}

// A server error has to reach the user complete with its context, and must not keep the parameter
// list from being written.
TEST_F(ExecProc, AFailedRunShowsTheServerErrorAndStillListsTheValues) {
  TfrmExecProc* form = open("public.boom(integer)");
  type(form, "n", "7");
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actExec->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text,
            "ERROR: boom 7\nCONTEXT: PL/pgSQL function boom(integer) line 1 at RAISE");
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Error);
  EXPECT_EQ(form->wExecStatus, TfrmExecProc::esError);
  // RESULT stays empty because the call returned nothing, while n still shows the value typed
  // before the run.
  EXPECT_EQ(output(form), (QStringList{"【 実行後パラメータ値 】", "RESULT : ", "n : 7"}));
  // The main connection is usable afterwards.
  EXPECT_EQ(window->dbsMain->ExecSQL("SELECT 1"), 1);
}

// The place of an error in the call is shown in the value the user typed; where it lies in the
// program's own words of the call, no line is shown.
TEST_F(ExecProc, AnErrorInATypedValueShowsItsPlaceInThatValue) {
  const struct {
    const char* value;
    QString message;
  } cases[] = {
      {"1 + * 2",
       "ERROR: syntax error at or near \"*\"\nLINE 1: 1 + * 2\n" + QString(12, ' ') + '^'},
      {"(1 +", "ERROR: syntax error at or near \")\""},
  };
  TfrmExecProc* form = open("public.boom(integer)");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    type(form, "n", c.value);
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actExec->trigger();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, c.message);
    EXPECT_EQ(form->wExecStatus, TfrmExecProc::esError);
  }
}

// A program is recognised by more than its name: the same routine leads back to its open window,
// while an overload with other argument types gets a window of its own.
TEST_F(ExecProc, TheSameProgramOpensOnceAndOverloadsApart) {
  sql("CREATE FUNCTION public.evens(n text) RETURNS text LANGUAGE sql AS 'SELECT n'");
  // The QPointers become null if a window is destroyed, so the later comparisons cannot be made
  // against a stale address.
  QPointer<TfrmExecProc> first = open("public.evens(integer)");
  ASSERT_FALSE(first.isNull());
  // Another runner comes to the front meanwhile.
  QPointer<TfrmExecProc> other = open("public.evens(text)");
  ASSERT_FALSE(other.isNull());
  EXPECT_NE(first->windowTitle(), other->windowTitle());
  EXPECT_EQ(current(), other.data());
  // EAbort is how a second request ends. Instead of returning a new form it brings the existing
  // one to the front, which the next line checks.
  EXPECT_THROW(open("public.evens(integer)"), EAbort);
  EXPECT_EQ(current(), first.data());
  // Through the entry point the connection window uses.
  EXPECT_THROW(Neighbours.frmExecProc.Create(window, "public", "evens", ot::Function,
                                             oidOf("public.evens(text)"), true),
               EAbort);
  EXPECT_EQ(current(), other.data());
}

// Walks the single value edit through the tree with the keyboard. Leaving a node must store the
// text in that node, and arriving must load the text of the new one.
TEST_F(ExecProc, ValueEditFollowsTheSelectedNode) {
  TfrmExecProc* form = open("public.describe(public.pair,text[])");
  form->Show();
  // The visibility, geometry and key checks below need a window that is really on screen, so the
  // test waits until it is exposed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  type(form, "p.x", "1");
  // Down and Tab move on and keep what was typed; Up and Shift+Tab go back.
  QTest::keyClick(form->txtParam, Qt::Key_Down);
  EXPECT_EQ(form->lstParam->Selected(), node(form, "p.y"));
  // The second sub-item is the value column, after the type. The call is built from the stored
  // values, so text left only in the edit would be lost.
  EXPECT_EQ(node(form, "p.x")->SubItems().value(1), "1");
  form->txtParam->insert("'b'");
  QTest::keyClick(form->txtParam, Qt::Key_Tab);
  // Tab from the last field of p leaves the composite and goes on to the next argument.
  EXPECT_EQ(form->lstParam->Selected(), node(form, "tags"));
  EXPECT_EQ(node(form, "p.y")->SubItems().value(1), "'b'");
  QTest::keyClick(form->txtParam, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(form->lstParam->Selected(), node(form, "p.y"));
  EXPECT_EQ(form->txtParam->text(), "'b'");
  // The edit lies over the value column of its node.
  const QRect cell = form->lstParam->visualItemRect(node(form, "p.y"));
  // Section 2 of the header is the value column, after name and type; the edit starts 2 pixels
  // inside it.
  EXPECT_EQ(form->txtParam->x(), form->hedParam->SectionLeft(2) + 2);
  EXPECT_EQ(form->txtParam->height(), cell.height());
  tvxtest::screenshot(form, "execproc.png");
  QTest::keyClick(form->txtParam, Qt::Key_Up);
  QTest::keyClick(form->txtParam, Qt::Key_Up);
  // The first Up goes from p.y to p.x and the second to p itself. A composite has no value of its
  // own to type, so the edit is hidden there.
  EXPECT_EQ(form->lstParam->Selected(), node(form, "p"));
  EXPECT_FALSE(form->txtParam->isVisible());
  // The values stored along the way make up the call: 1 and 'b' become the row, and the untouched
  // tags is written as an array holding one NULL.
  EXPECT_EQ(callText(form), "SELECT * \n  FROM public.describe(ROW(1, 'b'), '{ NULL }')\n");
}

// EnterpriseDB packages, from catalogs simulated on the window connection's search path (the
// columns the catalog here lacks are functions of its rows: n.nspparent is nspparent(n)): a
// package is a schema with a parent schema, its sub-programs the routines in it.
const char* const kPackage = R"SQL(
CREATE SCHEMA app;
CREATE SCHEMA pkg_a;
CREATE SCHEMA edbsim;
CREATE FUNCTION edbsim.nspparent(n pg_catalog.pg_namespace) RETURNS oid LANGUAGE sql
  AS $$SELECT CASE WHEN n.nspname = 'pkg_a' THEN 'app'::regnamespace::oid ELSE 0::oid END$$;
CREATE FUNCTION edbsim.nspobjecttype(pg_catalog.pg_namespace) RETURNS int LANGUAGE sql
  AS 'SELECT 0';
CREATE FUNCTION edbsim.proaccess(pg_catalog.pg_proc) RETURNS char LANGUAGE sql
  AS $$SELECT '+'::char$$;
CREATE FUNCTION edbsim.protype(p pg_catalog.pg_proc) RETURNS text LANGUAGE sql
  AS $$SELECT CASE WHEN p.prokind = 'p' THEN '1' ELSE '0' END$$;
CREATE TABLE edbsim.edb_variable (varpackage oid, varname text, varaccess char, vartype oid);
INSERT INTO edbsim.edb_variable VALUES ('pkg_a'::regnamespace, 'counter', '+', 23);
CREATE FUNCTION edbsim.decode(text, text, text, text, text) RETURNS text LANGUAGE sql
  AS $$SELECT CASE WHEN $1 = $2 THEN $3 WHEN $1 = $4 THEN $5 END$$;
CREATE FUNCTION pg_catalog.edb_get_packageheaddef(oid) RETURNS text LANGUAGE sql AS $$SELECT ''$$;
CREATE FUNCTION pg_catalog.edb_get_packagebodydef(oid) RETURNS text LANGUAGE sql AS $$SELECT ''$$;
CREATE FUNCTION pkg_a.add(x integer, y integer DEFAULT 1) RETURNS integer LANGUAGE plpgsql
  AS $$BEGIN RETURN x + y; END$$;
CREATE PROCEDURE pkg_a.bump(n integer) LANGUAGE plpgsql AS $$BEGIN NULL; END$$;
)SQL";

// Opens a package, which offers its routines in a combo box, and checks that tree, call text and
// debug target all follow the selected one.
TEST_F(ExecProc, PackageSubProgramsHaveTheirOwnArgumentsAndCalls) {
  sql(kPackage);
  // This must come before Create, which reads the catalogue over this connection. PostgreSQL
  // searches pg_catalog first unless the path names it, so it is listed after edbsim to let the
  // simulated objects be found first.
  window->dbsMain->ExecSQL("SET search_path = edbsim, pg_catalog, public");
  // The caller passes -1 for an oid it does not know and asks for the package body; the checks
  // below show the runner working with the package and its real oid.
  TfrmExecProc* form = TfrmExecProc::Create(window, "app", "pkg_a", ot::PackageBody, -1, true);
  ASSERT_NE(form, nullptr);
  const auto p = [this](const char* n) { return window->dbsMain->Params.Values(n); };
  EXPECT_EQ(form->windowTitle(), "ストアドプログラム実行 - app.pkg_a @ " + p("Database") + "/" +
                                     p("Server") + ":" + p("Port"));
  EXPECT_EQ(form->FObjType, ot::Package);
  EXPECT_FALSE(form->pnlSubProgram->isHidden());
  // The package's variable is no sub-program.
  ASSERT_EQ(form->cmbSubProgram->count(), 2);
  EXPECT_EQ(form->cmbSubProgram->itemText(0), "add");
  EXPECT_EQ(form->cmbSubProgram->itemText(1), "bump");
  // The first sub-program is selected on opening, so its kind and arguments are in place without
  // any choice by the user.
  EXPECT_EQ(form->FSubObjType, ot::Function);
  EXPECT_EQ(tree(form), (QStringList{"RESULT|int4||0|0|79", "x|int4||0|0|80", "y|int4||0|0|80"}));
  type(form, "x", "2");
  // The blank y has a default and stands last, so it is left out and the server uses 1. The call
  // names schema, package and routine.
  EXPECT_EQ(callText(form), "SELECT * \n  FROM app.pkg_a.add(2)\n");
  // A debug run stops in the sub-program; the package's oid is read once.
  EXPECT_EQ(form->DebugTargetOid(), oidOf("pkg_a.add(integer,integer)"));
  // The package is a schema here, so its oid comes from pg_namespace and differs from the
  // routine's oid that a debug run needs.
  EXPECT_EQ(form->L_intOID, scalar("SELECT 'pkg_a'::regnamespace::oid").toInt());

  // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so the
  // test sends the signal itself to make the runner load the other sub-program.
  form->cmbSubProgram->setCurrentIndex(1);
  emit form->cmbSubProgram->activated(1);
  EXPECT_EQ(form->FSubObjType, ot::Procedure);
  // The tree is rebuilt rather than extended: the nodes of add are gone, and a procedure brings no
  // RESULT node.
  EXPECT_EQ(tree(form), QStringList{"n|int4||0|0|80"});
  type(form, "n", "3");
  EXPECT_EQ(callText(form), "DO $$\nBEGIN\nCALL app.pkg_a.bump(3);\nEND\n$$;\n");
  EXPECT_EQ(form->DebugTargetOid(), oidOf("pkg_a.bump(integer)"));
}

}  // namespace
