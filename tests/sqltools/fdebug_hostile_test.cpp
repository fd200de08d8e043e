// The debugger on a database whose owner planted copies of the debugger's functions (and the
// catalog's) on the paths a session of the program could look them up in, and overloads of
// them that take text beside the extension's own in public: a superuser's debug run of the
// owner's function, with every call the debugger window makes (attach, stack, source,
// variables, a value set, breakpoints set and removed, step over, step into, continue, abort),
// sets nothing planted off.
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "execproc_fixture.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "sqltools/entrypoints.h"
#include "sqltools/fdebug.h"
#include "sqltools/fexecprc.h"
#include "support/hostiledb.h"
#include "support/prompts.h"
#include "workspace/fobject.h"
#include "workspace/frame_fixture.h"

#include <QPointer>
#include <QTest>

namespace tvxtest {
namespace {

constexpr int kWaitMs = 20000;

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == separator)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

class DebuggerOnAHostileDatabase : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    requireServer();
    if (HasFailure()) return;
    if (!extensionAvailable("pldbgapi") || !libraryPreloaded("plugin_debugger"))
      GTEST_SKIP() << "the server has no PL/pgSQL debugger (extension pldbgapi, library "
                      "plugin_debugger)";
    hostile = HostileDatabase::Create();
    adminSession().exec("ALTER DATABASE \"" + hostile->name() + "\" SET statement_timeout = '30s'");
    hostile->asOwner(
        "CREATE SCHEMA app;"
        " CREATE FUNCTION app.g(a integer) RETURNS integer LANGUAGE plpgsql AS $$\n"
        "BEGIN\n"
        "  RETURN a + 100;\n"
        "END$$;"
        " CREATE FUNCTION app.f() RETURNS integer LANGUAGE plpgsql AS $$\n"
        "DECLARE\n"
        "  c integer := 20;\n"
        "BEGIN\n"
        "  c := c + 1;\n"
        "  c := app.g(c);\n"
        "  RETURN c * 2;\n"
        "END$$");
    RegisterSqlTools();
    AppOption.KeepAliveInterval = 0;
    AppOption.UseLowerName = false;
    const ServerParams server = serverParams();
    window = new TfrmObject(
        main.get(), QString::fromStdString(server.host), QString::fromStdString(server.port),
        QString::fromStdString(hostile->name()), QStringLiteral("public"),
        QString::fromStdString(server.user), QString::fromStdString(server.password));
    hostile->Rearm();
  }

  void TearDown() override {
    if (main)
      for (QMdiSubWindow* sub : main->MdiArea()->subWindowList())
        if (auto* runner = qobject_cast<TfrmExecProc*>(sub->widget())) delete runner;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FrameTest::TearDown();
    hostile.reset();
  }

  std::unique_ptr<HostileDatabase> hostile;
  TfrmObject* window = nullptr;
};

TEST_F(DebuggerOnAHostileDatabase, EveryCallOfADebugRunIsTheExtensionsOwn) {
  ASSERT_TRUE(hostile->debuggerInstalled());
  const int f = std::stoi(hostile->watch().scalar("SELECT 'app.f()'::regprocedure::oid"));
  TfrmExecProc* form = TfrmExecProc::Create(window, "app", "f", ot::Function, f, true);
  ASSERT_NE(form, nullptr);
  const auto step = [](TfrmDebug* debug, QAction* action) {
    action->trigger();
    ASSERT_TRUE(QTest::qWaitFor([debug] { return !debug->Stepping(); }, kWaitMs));
  };

  form->actDebug->trigger();
  QPointer<TfrmDebug> debug = form->FDebug.data();
  ASSERT_NE(debug, nullptr);
  EXPECT_EQ(debug->FStackInfo.TargetName, "app.f()");
  EXPECT_EQ(debug->FStackInfo.Line, 5);
  // A breakpoint on the line after the call of g, by a click in the margin.
  emit debug->txtSource->MarginClick(6);
  EXPECT_EQ(debug->FBreak, QStringList{BreakPointKey(f, 7)});
  ASSERT_NO_FATAL_FAILURE(step(debug, debug->actNextLine));
  EXPECT_EQ(debug->FStackInfo.Line, 6);
  ASSERT_NO_FATAL_FAILURE(editDebuggerVariable(debug, "c", "40"));
  // The value goes to the server once the grid has closed its editor: a call queued behind it.
  QCoreApplication::processEvents();
  EXPECT_EQ(debug->grdVariable->Rows(1).join(u'|'), "c|integer|40");
  ASSERT_NO_FATAL_FAILURE(step(debug, debug->actAnyCall));
  EXPECT_EQ(debug->FStackInfo.TargetName, "app.g(integer)");
  ASSERT_NO_FATAL_FAILURE(step(debug, debug->actNextLine));
  EXPECT_EQ(debug->FStackInfo.TargetName, "app.f()");
  EXPECT_EQ(debug->FStackInfo.Line, 7);
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES);
    debug->actDeleteBreakPointAll->trigger();
    EXPECT_EQ(prompts.count(), 1);
  }
  EXPECT_TRUE(debug->FBreak.isEmpty());
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    debug->actExec->trigger();
    ASSERT_TRUE(QTest::qWaitFor([form] { return !form->Debugging(); }, kWaitMs));
  }
  EXPECT_EQ(form->wExecStatus, TfrmExecProc::esComplete);
  EXPECT_TRUE(form->txtOutput->Lines().Text().contains("RESULT : 280"))
      << form->txtOutput->Lines().Text().toStdString();
  EXPECT_FALSE(hostile->PlantedRan()) << hostile->Report();

  // A second run, given up in the debugger.
  form->actDebug->trigger();
  debug = form->FDebug.data();
  ASSERT_NE(debug, nullptr);
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES);
    debug->actAbort->trigger();
    ASSERT_TRUE(QTest::qWaitFor([form] { return !form->Debugging(); }, kWaitMs));
  }
  EXPECT_EQ(form->wExecStatus, TfrmExecProc::esCancel);
  EXPECT_FALSE(hostile->PlantedRan()) << hostile->Report();
}

// A function beside the extension's own in its schema that fits a call of the debugger as well
// (the call's argument types first, defaults for the rest) makes the server refuse that call as
// ambiguous, however it is qualified: the run does not start and the message names the function
// and why, not a lack of rights. One that fits no call (no default for its extra argument) stays
// out of the way. Nothing planted runs either way.
TEST_F(DebuggerOnAHostileDatabase, AFunctionThatMakesADebuggerCallAmbiguousIsNamed) {
  ASSERT_TRUE(hostile->debuggerInstalled());
  hostile->asOwner(
      "CREATE SEQUENCE trap.twin_ran; GRANT USAGE ON SEQUENCE trap.twin_ran TO PUBLIC;"
      " CREATE FUNCTION trap.twin(what pg_catalog.text) RETURNS pg_catalog.int4"
      " LANGUAGE plpgsql AS $f$ BEGIN PERFORM trap.sprung('trap.twin_ran', what); RETURN 0;"
      " END $f$");
  const int f = std::stoi(hostile->watch().scalar("SELECT 'app.f()'::regprocedure::oid"));
  TfrmExecProc* form = TfrmExecProc::Create(window, "app", "f", ot::Function, f, true);
  ASSERT_NE(form, nullptr);
  const struct {
    const char* arguments;  // of a function public.<name>(...)
    const char* name;
    const char* returns;
    const char* named;  // as the message names it; empty: no refusal
  } cases[] = {
      {"pg_catalog.int4, pg_catalog.text DEFAULT ''", "pldbg_get_stack", "SETOF public.frame",
       "public.pldbg_get_stack(integer, text)"},
      {"pg_catalog.oid, pg_catalog.int4 DEFAULT 0", "pldbg_oid_debug", "pg_catalog.int4",
       "public.pldbg_oid_debug(oid, integer)"},
      {"pg_catalog.int4, pg_catalog.text, pg_catalog.int4, pg_catalog.text,"
       " pg_catalog.bool DEFAULT false",
       "pldbg_deposit_value", "pg_catalog.bool",
       "public.pldbg_deposit_value(integer, text, integer, text, boolean)"},
      {"pg_catalog.int4, pg_catalog.text", "pldbg_continue", "public.breakpoint", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string signature = std::string("public.") + c.name + "(" + c.arguments + ")";
    const bool set = std::string(c.returns).rfind("SETOF ", 0) == 0;
    hostile->asOwner("CREATE FUNCTION " + signature + " RETURNS " + c.returns +
                     " LANGUAGE plpgsql AS $f$ BEGIN PERFORM trap.twin('" + c.name + "'); " +
                     (set ? "RETURN; " : "RETURN NULL; ") + "END $f$");
    hostile->Rearm();
    if (*c.named) {
      ScriptedPrompts prompts;
      prompts.answer(IDOK);
      form->actDebug->trigger();
      ASSERT_EQ(prompts.count(), 1);
      const TPrompt& told = prompts.asked()[0];
      EXPECT_EQ(told.Icon, TPromptIcon::Error);
      EXPECT_TRUE(told.Text.contains("あいまい")) << told.Text.toStdString();
      EXPECT_TRUE(told.Text.contains(QString::fromUtf8(c.named))) << told.Text.toStdString();
      EXPECT_FALSE(told.Text.contains("権限")) << told.Text.toStdString();
      EXPECT_FALSE(form->Debugging());
      EXPECT_EQ(form->FDebug.data(), nullptr);
    } else {
      // Fits no call: the run starts and is given up in the debugger.
      form->actDebug->trigger();
      QPointer<TfrmDebug> debug = form->FDebug.data();
      ASSERT_NE(debug, nullptr);
      EXPECT_EQ(debug->FStackInfo.TargetName, "app.f()");
      ScriptedPrompts prompts;
      prompts.answer(IDYES);
      debug->actAbort->trigger();
      ASSERT_TRUE(QTest::qWaitFor([form] { return !form->Debugging(); }, kWaitMs));
      EXPECT_EQ(form->wExecStatus, TfrmExecProc::esCancel);
    }
    EXPECT_FALSE(hostile->PlantedRan()) << hostile->Report();
    EXPECT_EQ(hostile->watch().scalar("SELECT is_called FROM trap.twin_ran"), "f");
    // The signature without its defaults.
    std::string types;
    for (const std::string& argument : Split(c.arguments, ','))
      types += (types.empty() ? "" : ",") + argument.substr(0, argument.find(" DEFAULT"));
    hostile->asOwner(std::string("DROP FUNCTION public.") + c.name + "(" + types + ")");
  }
}

}  // namespace
}  // namespace tvxtest
