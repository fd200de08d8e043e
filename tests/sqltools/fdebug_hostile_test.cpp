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

}  // namespace
}  // namespace tvxtest
