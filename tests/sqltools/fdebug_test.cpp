// The PL/pgSQL debugger on the test server: a debug run from the runner, stops, steps, the stack,
// variables and breakpoints, the abort, the refusals before a run, and the hand-over between the
// worker thread and the windows.
#include "execproc_fixture.h"

#include "controls/qogrid.h"
#include "platform/db/fdconnection.h"
#include "services/qoreg.h"
#include "services/qosub_globals.h"

#include <QScopeGuard>
#include <QSplitter>

#include <unistd.h>

using namespace tvxtest;

namespace {

const char* const kPrograms = R"SQL(
CREATE FUNCTION public.g(a integer) RETURNS integer LANGUAGE plpgsql AS $$
BEGIN
  RETURN a + 100;
END$$;
CREATE FUNCTION public.f(a integer, b text DEFAULT 'zz') RETURNS text LANGUAGE plpgsql AS $$
DECLARE
  c integer := a * 2;
  k CONSTANT integer := 7;
BEGIN
  c := c + 1;
  c := c + g(a);
  c := c + g(c);
  RETURN b || c || k;
END$$;
CREATE FUNCTION public.plain(a integer) RETURNS integer LANGUAGE sql AS 'SELECT a + 1';
)SQL";

// Generous limits: each step is one round trip, the waits end as soon as the condition holds.
constexpr int kWaitMs = 20000;

class Debugger : public ExecProcTest {
 protected:
  void SetUp() override {
    ExecProcTest::SetUp();
    if (HasFailure()) return;
    if (NeedsDebugger() && !DebuggerAvailable())
      GTEST_SKIP() << "the server has no PL/pgSQL debugger (extension pldbgapi, library "
                      "plugin_debugger)";
    sql(kPrograms);
  }
  virtual bool NeedsDebugger() const { return true; }

  // Starts a debug run of f and waits until it has stopped at the program's first statement.
  TfrmDebug* startDebug(TfrmExecProc* form) {
    form->actDebug->trigger();
    return form->FDebug.data();
  }

  static QStringList variables(TfrmDebug* debug) {
    QStringList rows;
    for (int r = 1; r < debug->grdVariable->RowCount(); ++r)
      rows << debug->grdVariable->Rows(r).join(u'|');
    return rows;
  }

  // Triggers a step or continue and waits until the call has stopped again.
  static void step(TfrmDebug* debug, QAction* action) {
    action->trigger();
    ASSERT_TRUE(QTest::qWaitFor([debug] { return !debug->Stepping(); }, kWaitMs));
  }

  bool waitEnd(TfrmExecProc* form) {
    return QTest::qWaitFor([form] { return !form->Debugging(); }, kWaitMs);
  }
};

TEST_F(Debugger, StopsStepsShowsStackAndVariablesAndEndsWithTheResult) {
  const int f = oidOf("public.f(integer,text)");
  const int g = oidOf("public.g(integer)");
  TfrmExecProc* form = open("public.f(integer,text)");
  type(form, "a", "1");
  TfrmDebug* debug = startDebug(form);
  ASSERT_NE(debug, nullptr);
  EXPECT_TRUE(form->Debugging());
  EXPECT_EQ(form->wExecStatus, TfrmExecProc::esRunning);
  EXPECT_FALSE(main->isEnabled());
  EXPECT_TRUE(debug->isVisible());
  EXPECT_TRUE(debug->isEnabled());

  // Stopped at the first statement of f, whose source is shown with the current line marked.
  EXPECT_EQ(debug->FCurrentOid, f);
  EXPECT_EQ(debug->FStackInfo.TargetName, "f(integer,text)");
  EXPECT_EQ(debug->FStackInfo.Line, 6);
  EXPECT_EQ(debug->txtSource->Lines()[5], "  c := c + 1;");
  EXPECT_TRUE(debug->txtSource->RowMark(5, rmCurrentLine));
  EXPECT_EQ(debug->txtSource->Row(), 5);
  EXPECT_EQ(variables(debug),
            (QStringList{"a|integer|1", "b|text|zz", "c|integer|2", "k|integer|7"}));
  EXPECT_EQ(debug->txtLog->Lines().Text(),
            "<プログラム実行情報>\nName : f(integer,text)\nLine : 6\nArgs : a=1, b=zz");

  tvxtest::screenshot(debug, "debugger.png");
  // A breakpoint on line 9 by a click in the margin.
  emit debug->txtSource->MarginClick(8);
  EXPECT_EQ(debug->FBreak, QStringList{BreakPointKey(f, 9)});
  EXPECT_TRUE(debug->txtSource->RowMark(8, rmBreakpoint));

  // Step over, then into g.
  step(debug, debug->actNextLine);
  EXPECT_EQ(debug->FStackInfo.Line, 7);
  EXPECT_FALSE(debug->txtSource->RowMark(5, rmCurrentLine));
  EXPECT_TRUE(debug->txtSource->RowMark(6, rmCurrentLine));
  EXPECT_EQ(variables(debug).value(2), "c|integer|3");
  step(debug, debug->actAnyCall);
  EXPECT_EQ(debug->FStackInfo.TargetName, "g(integer)");
  EXPECT_EQ(debug->FStackInfo.Args, "a=1");
  EXPECT_EQ(debug->FCurrentOid, g);
  EXPECT_EQ(debug->txtSource->Lines()[2], "  RETURN a + 100;");
  EXPECT_EQ(debug->FStackInfo.Line, 3);
  // f's breakpoint is not drawn in g's source; a breakpoint of g at the caret's line is.
  EXPECT_FALSE(debug->txtSource->RowMark(8, rmBreakpoint));
  debug->txtSource->SetRowIndex(2, 0);
  debug->actSetBreakPoint->trigger();
  EXPECT_EQ(debug->FBreak, (QStringList{BreakPointKey(f, 9), BreakPointKey(g, 3)}));
  EXPECT_TRUE(debug->txtSource->RowMark(2, rmBreakpoint));
  // A breakpoint the server refuses (here: for a session it does not know) changes nothing and
  // says nothing.
  const int session = debug->FSessionID;
  debug->FSessionID = session + 1000;
  debug->SetBreakPoint(2);
  debug->FSessionID = session;
  EXPECT_EQ(debug->FBreak.size(), 2);
  EXPECT_FALSE(debug->txtSource->RowMark(1, rmBreakpoint));

  // Stepping over the end of g goes back to f.
  step(debug, debug->actNextLine);
  EXPECT_EQ(debug->FCurrentOid, f);
  EXPECT_EQ(debug->FStackInfo.Line, 8);
  EXPECT_EQ(variables(debug).value(2), "c|integer|104");
  EXPECT_TRUE(debug->txtSource->RowMark(8, rmBreakpoint));
  tvxtest::screenshot(debug, "debugger_step.png");

  // "実行" passes the stop in g (second call) and stops again in f, at its breakpoint.
  step(debug, debug->actExec);
  EXPECT_EQ(debug->FCurrentOid, f);
  EXPECT_EQ(debug->FStackInfo.Line, 9);
  EXPECT_EQ(variables(debug).value(2), "c|integer|308");
  tvxtest::screenshot(debug, "debugger_breakpoint.png");

  // A variable takes a new value; a constant keeps its own.
  editDebuggerVariable(debug, "c", "40");
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return variables(debug).value(2) == "c|integer|40"; }, kWaitMs));
  editDebuggerVariable(debug, "k", "99");
  ASSERT_TRUE(QTest::qWaitFor([&] { return variables(debug).value(3) == "k|integer|7"; }, kWaitMs));

  // Removing all breakpoints of f keeps g's.
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES);
    debug->actDeleteBreakPointAll->trigger();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "すべてのブレークポイントを解除しますか？");
    EXPECT_EQ(prompts.asked()[0].Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  }
  EXPECT_EQ(debug->FBreak, QStringList{BreakPointKey(g, 3)});
  EXPECT_FALSE(debug->txtSource->RowMark(8, rmBreakpoint));

  // To the end: the result carries the changed value.
  QPointer<TfrmDebug> alive(debug);
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  debug->actExec->trigger();
  ASSERT_TRUE(waitEnd(form));
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "プログラムを実行しました。");
  EXPECT_EQ(form->wExecStatus, TfrmExecProc::esComplete);
  EXPECT_EQ(output(form),
            (QStringList{"【 実行後パラメータ値 】", "RESULT : zz407", "a : 1", "b : "}));
  EXPECT_TRUE(main->isEnabled());
  EXPECT_EQ(form->FDebug, nullptr);
  settle();
  EXPECT_TRUE(alive.isNull());
  EXPECT_FALSE(window->dbsBG->Connected());
  EXPECT_FALSE(window->dbsBG2->Connected());
}

TEST_F(Debugger, AbortAsksFirstAndTheCloseBoxAsksTheSame) {
  TfrmExecProc* form = open("public.f(integer,text)");
  type(form, "a", "2");
  TfrmDebug* debug = startDebug(form);
  ASSERT_NE(debug, nullptr);
  {
    ScriptedPrompts prompts;
    prompts.answer(IDNO);
    debug->close();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "デバッグを終了しますか？");
    EXPECT_EQ(prompts.asked()[0].Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  }
  EXPECT_TRUE(debug->isVisible());
  EXPECT_TRUE(form->Debugging());

  // Yes: the call is cancelled on the server; the end of the run says nothing.
  ScriptedPrompts prompts;
  prompts.answer(IDYES);
  debug->actAbort->trigger();
  ASSERT_TRUE(waitEnd(form));
  EXPECT_EQ(prompts.count(), 1);
  EXPECT_EQ(form->wExecStatus, TfrmExecProc::esCancel);
  EXPECT_EQ(form->FDebug, nullptr);
  EXPECT_TRUE(main->isEnabled());
  EXPECT_EQ(output(form), (QStringList{"【 実行後パラメータ値 】", "RESULT : ", "a : 2", "b : "}));
  // The main connection and the window work on; a plain run follows.
  prompts.answer(IDOK);
  form->actExec->trigger();
  EXPECT_EQ(output(form).value(1), "RESULT : zz3147");
}

// A program that runs long after "実行" leaves the window working: it paints, takes the abort
// while the call runs, and the abort ends the call on the server.
TEST_F(Debugger, ALongRunKeepsTheWindowWorkingAndItsAbortEndsTheCall) {
  sql(R"SQL(
CREATE FUNCTION public.spin(n integer) RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  i integer := 0;
BEGIN
  LOOP
    i := i + 1;
    PERFORM pg_sleep(0.01);
    EXIT WHEN i > n;
  END LOOP;
  RETURN i;
END$$;
)SQL");
  TfrmExecProc* form = open("public.spin(integer)");
  type(form, "n", "1000000");
  TfrmDebug* debug = startDebug(form);
  ASSERT_NE(debug, nullptr);
  const QPointer<TfrmDebug> alive(debug);
  const int worker = form->WorkerBackendPID();
  ASSERT_GT(worker, 0);

  // No breakpoint: the call runs on in its loop.
  debug->actExec->trigger();
  EXPECT_TRUE(debug->Stepping());
  EXPECT_FALSE(debug->actNextLine->isEnabled());
  EXPECT_FALSE(debug->actExec->isEnabled());
  EXPECT_TRUE(debug->actAbort->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return scalar("SELECT wait_event FROM pg_stat_activity WHERE pid = " +
                      std::to_string(worker)) == "PgSleep";
      },
      kWaitMs));
  // The window paints while the call runs.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  debug->txtSource->viewport()->installEventFilter(&counter);
  debug->txtSource->viewport()->update();
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, kWaitMs));
  debug->txtSource->viewport()->removeEventFilter(&counter);
  tvxtest::screenshot(debug, "debugger_running.png");
  EXPECT_TRUE(debug->Stepping());
  EXPECT_TRUE(form->Debugging());

  // The abort is taken at once and ends the call.
  ScriptedPrompts prompts;
  prompts.answer(IDYES);
  debug->actAbort->trigger();
  ASSERT_EQ(prompts.count(), 1);
  ASSERT_TRUE(waitEnd(form));
  EXPECT_EQ(prompts.count(), 1);  // a cancelled run ends without a message
  EXPECT_EQ(form->wExecStatus, TfrmExecProc::esCancel);
  EXPECT_EQ(output(form).value(1), "RESULT : ");
  EXPECT_TRUE(main->isEnabled());
  settle();
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return scalar("SELECT count(*) FROM pg_stat_activity WHERE pid = " +
                      std::to_string(worker) + " AND state = 'active'") == "0";
      },
      kWaitMs));
  // The window runs on without the debugger.
  prompts.answer(IDOK);
  type(form, "n", "2");
  form->actExec->trigger();
  EXPECT_EQ(output(form).value(1), "RESULT : 3");
}

TEST_F(Debugger, RunsThatCannotBeDebuggedEndWithTheirReason) {
  struct Case {
    const char* what;
    std::function<TfrmExecProc*()> prepare;
    QString text;  // the one message; empty for the success message
    TPromptIcon icon;
    TfrmExecProc::TExecStatus status;
  };
  const QList<Case> cases = {
      {"a program that is not PL/pgSQL runs to its end",
       [this] {
         TfrmExecProc* form = open("public.plain(integer)");
         type(form, "a", "4");
         return form;
       },
       "プログラムを実行しました。", TPromptIcon::Information, TfrmExecProc::esComplete},
      {"a call the server refuses before the program starts",
       [this] {
         TfrmExecProc* form = open("public.g(integer)");
         type(form, "a", "'x'");
         return form;
       },
       // The place in the value the user typed, not in the call around it.
       "ERROR: invalid input syntax for type integer: \"x\"\n"
       "LINE 1: 'x'\n"
       "        ^",
       TPromptIcon::Error, TfrmExecProc::esError},
      {"a program re-created under another oid",
       [this] {
         TfrmExecProc* form = open("public.g(integer)");
         sql("DROP FUNCTION public.g(integer) CASCADE; CREATE FUNCTION public.g(a integer) RETURNS "
             "integer LANGUAGE plpgsql AS 'BEGIN RETURN a; END'");
         return form;
       },
       "対象のプログラムが見つかりません。\r\n再コンパイルなどによりOIDが変更されている可能性があり"
       "ます。\r\nストアドプログラム実行画面を終了し、ストアドプログラム画面を再表示の上、再実行し"
       "て"
       "ください。",
       TPromptIcon::Error, TfrmExecProc::esError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TfrmExecProc* form = c.prepare();
    ASSERT_NE(form, nullptr);
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actDebug->trigger();
    ASSERT_TRUE(waitEnd(form));
    EXPECT_EQ(form->FDebug, nullptr);
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, c.text);
    EXPECT_EQ(prompts.asked()[0].Icon, c.icon);
    EXPECT_EQ(form->wExecStatus, c.status);
    EXPECT_TRUE(main->isEnabled());
    EXPECT_FALSE(window->dbsBG->Connected());
    form->Close();
    settle();
  }
}

TEST_F(Debugger, ProgramsOfOtherOwnersAreRefused) {
  // A role that may run f but not set the server's breakpoint on it.
  TfrmObject* alice = new TfrmObject(main.get(), host(), port(), database(), "public",
                                     QStringLiteral("tvx_alice"), QStringLiteral("alice_pw"));
  TfrmExecProc* form =
      TfrmExecProc::Create(alice, "public", "g", ot::Function, oidOf("public.g(integer)"), true);
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actDebug->trigger();
  ASSERT_TRUE(waitEnd(form));
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "パッケージの実行権限がありません。");
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Error);
}

TEST_F(Debugger, BackgroundConnectionsThatCannotOpenEndTheRunWithTheirMessage) {
  // A role of this test that may hold one or two sessions: the worker's connection, or then the
  // debugger window's, is refused. The worker's message reaches the user through the window.
  const std::string role = "tvxdbg_" + std::to_string(::getpid());
  sql("CREATE ROLE " + role + " LOGIN PASSWORD 'dbg_pw'");
  const auto dropRole = qScopeGuard([&] {
    try {
      sql("REASSIGN OWNED BY " + role + " TO CURRENT_USER; DROP OWNED BY " + role + "; DROP ROLE " +
          role);
    } catch (...) {
    }
  });
  sql("ALTER FUNCTION public.f(integer,text) OWNER TO " + role);
  struct Case {
    const char* what;
    int limit;
    TfrmExecProc::TExecStatus status;
  };
  for (const Case& c : {Case{"the worker's connection", 1, TfrmExecProc::esError},
                        Case{"the debugger's connection", 2, TfrmExecProc::esCancel}}) {
    SCOPED_TRACE(c.what);
    sql("ALTER ROLE " + role + " CONNECTION LIMIT " + std::to_string(c.limit));
    TfrmObject* user = new TfrmObject(main.get(), host(), port(), database(), "public",
                                      QString::fromStdString(role), QStringLiteral("dbg_pw"));
    TfrmExecProc* form = TfrmExecProc::Create(user, "public", "f", ot::Function,
                                              oidOf("public.f(integer,text)"), true);
    type(form, "a", "1");
    {
      ScriptedPrompts prompts;
      prompts.answer(IDOK);
      form->actDebug->trigger();
      ASSERT_TRUE(waitEnd(form));
      ASSERT_EQ(prompts.count(), 1);
      EXPECT_EQ(prompts.asked()[0].Text, "デバッグセッションの接続に失敗しました。");
      EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Warning);
    }
    EXPECT_EQ(form->wExecStatus, c.status);
    EXPECT_EQ(form->FDebug, nullptr);
    EXPECT_TRUE(main->isEnabled());
    EXPECT_FALSE(user->dbsBG->Connected());
    EXPECT_FALSE(user->dbsBG2->Connected());
    EXPECT_EQ(output(form).value(2), "a : 1");
    user->close();
    settle();
    // No call of the run is left waiting on the server, and the next round counts from no
    // session of the role.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return scalar("SELECT count(*) FROM pg_stat_activity WHERE usename = '" + role + "'") ==
                 "0";
        },
        kWaitMs));
  }
}

TEST_F(Debugger, AttachesToItsOwnCallWhenTheServerHoldsBackItsNotice) {
  // Another session's call already waits for a debugger. With client_min_messages above NOTICE
  // the run's own call does not announce itself: the debugger still finds exactly that call and
  // leaves the other one alone.
  const int f = oidOf("public.f(integer,text)");
  PgConn other(db->connInfo());
  other.exec("SELECT plpgsql_oid_debug(" + std::to_string(f) + ")");
  ASSERT_TRUE(PQsendQuery(other.get(), "SELECT public.f(42)"));
  const std::string otherPid = std::to_string(PQbackendPID(other.get()));
  // A call that waits for a debugger ignores cancel and terminate requests; left waiting it
  // would hold up every later DROP DATABASE on the server. Attach to it and abort it instead.
  const auto releaseOther = qScopeGuard([&] {
    try {
      PgConn(db->connInfo())
          .exec(
              "SELECT pldbg_abort_target(pldbg_attach_to_port(s.id)) "
              "FROM pg_stat_get_backend_idset() AS s(id) WHERE pg_stat_get_backend_pid(s.id) = " +
              otherPid);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the other call could not be released: " << e.what();
      return;  // reading its result could wait for ever
    }
    while (PGresult* r = PQgetResult(other.get())) PQclear(r);
  });
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return scalar("SELECT count(*) FROM pg_stat_activity WHERE pid = " + otherPid +
                      " AND state = 'active'") == "1";
      },
      kWaitMs));
  adminSession().exec("ALTER DATABASE " + db->name() + " SET client_min_messages = warning");
  db->closeSession();  // the next one takes the database's setting
  window->dbsBG->Close();

  TfrmExecProc* form = open("public.f(integer,text)");
  type(form, "a", "3");
  TfrmDebug* debug = startDebug(form);
  ASSERT_NE(debug, nullptr);
  EXPECT_EQ(debug->FStackInfo.Args, "a=3, b=zz");
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    debug->actExec->trigger();
    ASSERT_TRUE(waitEnd(form));
  }
  EXPECT_EQ(output(form).value(1), "RESULT : zz3207");
  // The other call still waits where it was.
  EXPECT_EQ(scalar("SELECT state FROM pg_stat_activity WHERE pid = " + otherPid), "active");
}

// What a server without the debugger gives, whether its build lacks it or it was dropped.
class DebuggerWithoutTheExtension : public Debugger {
 protected:
  bool NeedsDebugger() const override { return false; }
};

TEST_F(DebuggerWithoutTheExtension, NoRunStarts) {
  TfrmExecProc* form = open("public.f(integer,text)");
  sql("DROP EXTENSION IF EXISTS pldbgapi");
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actDebug->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "デバッグ実行に必要なパッケージが見つかりません。");
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Error);
  EXPECT_FALSE(form->Debugging());
  EXPECT_FALSE(window->dbsBG->Connected());
}

TEST_F(Debugger, RepeatedRunsHandTheStatusOverCleanly) {
  // Runs that end before, while and after the window attaches, one after the other: each ends
  // once, with its own outcome, and leaves nothing running.
  TfrmExecProc* plain = open("public.plain(integer)");
  TfrmExecProc* f = open("public.f(integer,text)");
  type(plain, "a", "1");
  type(f, "a", "3");
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    {
      ScriptedPrompts prompts;
      prompts.answer(IDOK);
      plain->actDebug->trigger();
      ASSERT_TRUE(waitEnd(plain));
      EXPECT_EQ(prompts.count(), 1);
      EXPECT_EQ(plain->wExecStatus, TfrmExecProc::esComplete);
      EXPECT_EQ(output(plain).value(1), "RESULT : 2");
    }
    TfrmDebug* debug = startDebug(f);
    ASSERT_NE(debug, nullptr);
    const bool toTheEnd = round % 2 == 0;
    {
      ScriptedPrompts prompts;
      if (toTheEnd) {
        prompts.answer(IDOK);  // the end of the run
        debug->actExec->trigger();
      } else {
        prompts.answer(IDYES);  // the abort question; a cancelled run ends without a message
        debug->actAbort->trigger();
      }
      ASSERT_TRUE(waitEnd(f));
    }
    EXPECT_EQ(f->wExecStatus, toTheEnd ? TfrmExecProc::esComplete : TfrmExecProc::esCancel);
    EXPECT_EQ(output(f).value(1), toTheEnd ? "RESULT : zz3207" : "RESULT : ");
    settle();
    EXPECT_TRUE(main->isEnabled());
    if (!toTheEnd) {
      // The window runs on without the debugger.
      ScriptedPrompts prompts;
      prompts.answer(IDOK);
      f->actExec->trigger();
      EXPECT_EQ(output(f).value(1), "RESULT : zz3207");
    }
  }
  // No server process of the runs is left behind.
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                   "query LIKE '%pldbg%' AND pid <> pg_backend_pid()"),
            "0");
}

TEST_F(Debugger, WindowSizesComeBack) {
  const auto setting = [](const char* window, const char* name) {
    EXPECT_TRUE(AppRegistry->OpenKeyReadOnly(TqoForm::WindowSettingsKey(window)));
    const int value = AppRegistry->GetInteger(name, -1);
    AppRegistry->CloseKey();
    return value;
  };
  TfrmExecProc* form = open("public.f(integer,text)");
  form->MdiWindow()->resize(720, 540);
  QTest::qWait(20);
  const QSize size = form->size();
  TfrmDebug* debug = startDebug(form);
  ASSERT_NE(debug, nullptr);
  debug->resize(820, 600);
  QTest::qWait(20);
  const int bottom = debug->splBottom->height();
  const int log = debug->txtLog->width();
  ScriptedPrompts prompts;
  prompts.answer(IDYES);
  debug->actAbort->trigger();
  ASSERT_TRUE(waitEnd(form));
  const int output = form->txtOutput->height();
  form->Close();
  settle();
  EXPECT_EQ(setting("EXECPROC", "Width"), size.width());
  EXPECT_EQ(setting("EXECPROC", "Height"), size.height());
  EXPECT_EQ(setting("EXECPROC", "OutputHeight"), output);
  EXPECT_EQ(setting("DEBUG", "WindowState"), 0);
  EXPECT_EQ(setting("DEBUG", "Width"), 820);
  EXPECT_EQ(setting("DEBUG", "Height"), 600);
  EXPECT_EQ(setting("DEBUG", "BottomHeight"), bottom);
  EXPECT_EQ(setting("DEBUG", "LogWidth"), log);

  form = open("public.f(integer,text)");
  EXPECT_EQ(form->size(), size);
  EXPECT_EQ(form->txtOutput->height(), output);
  debug = startDebug(form);
  ASSERT_NE(debug, nullptr);
  EXPECT_EQ(debug->size(), QSize(820, 600));
  EXPECT_EQ(debug->splBottom->height(), bottom);
  EXPECT_EQ(debug->txtLog->width(), log);
}

TEST_F(Debugger, ClosingTheRunnerEndsARunThatWaits) {
  QPointer<TfrmExecProc> form = open("public.f(integer,text)");
  type(form, "a", "1");
  ASSERT_NE(startDebug(form), nullptr);
  QPointer<TfrmDebug> debug = form->FDebug;
  const int worker = form->WorkerBackendPID();
  ASSERT_GT(worker, 0);
  // The runner goes with its connection window's close; the run stops first, without messages.
  delete form.data();
  settle();
  EXPECT_TRUE(debug.isNull());
  EXPECT_TRUE(main->isEnabled());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return scalar("SELECT count(*) FROM pg_stat_activity WHERE pid = " +
                      std::to_string(worker) + " AND state = 'active'") == "0";
      },
      kWaitMs));
}

}  // namespace
