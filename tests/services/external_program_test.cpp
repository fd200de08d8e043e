// The runner of external programs: lines as they arrive, both output channels, start failures.
#include "platform/editor/editor.h"
#include "platform/exceptions.h"
#include "services/qosub_files.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <memory>
#include <string>

namespace {

struct TRun {
  bool Started = false;
  QStringList Lines;
};

TRun runShell(const QString& script, const QStringList& extra = {}) {
  TRun run;
  run.Started = RunExternalProgram("/bin/sh", QStringList{"-c", script, "sh"} + extra,
                                   [&run](const QString& line) { run.Lines << line; });
  return run;
}

std::string str(const QStringList& list) {
  return "[" + list.join("] [").toStdString() + "]";
}

}  // namespace

TEST(ExternalProgram, LinesEndWithLFOrCRLFAndTheLastOneIsNotLost) {
  struct Case {
    const char* script;
    QStringList lines;
  };
  const Case cases[] = {
      {R"(printf 'a\r\nb')", {"a", "b"}},
      {R"(printf 'a\nb\r\n\nc\r\n')", {"a", "b", "", "c"}},
      {R"(printf 'x\r')", {"x"}},
      {"true", {}},
      // A character whose bytes arrive in two writes comes out whole.
      {R"(printf '\343\201'; sleep 0.2; printf '\202\344\270\200\n')", {"あ一"}},
  };
  for (const Case& c : cases) {
    const TRun run = runShell(c.script);
    EXPECT_TRUE(run.Started) << c.script;
    EXPECT_EQ(str(run.Lines), str(c.lines)) << c.script;
  }
}

TEST(ExternalProgram, ErrorOutputIsShownAsWell) {
  const TRun run = runShell(R"(printf 'out 1\nout 2\n'; printf 'pg_dump: error: 失敗\nlast' >&2)");
  EXPECT_TRUE(run.Started);
  QStringList errors = run.Lines.filter("pg_dump") + run.Lines.filter("last");
  EXPECT_EQ(str(errors), str({"pg_dump: error: 失敗", "last"}));
  EXPECT_EQ(str(run.Lines.filter("out")), str({"out 1", "out 2"}));
  EXPECT_EQ(run.Lines.size(), 4);
}

TEST(ExternalProgram, ArgumentsReachTheProgramAsTheyAre) {
  const QStringList args{"a b", "\"quoted\"", "$HOME", "x; rm -rf y", "日本語", ""};
  const TRun run = runShell(R"(for a in "$@"; do printf '<%s>\n' "$a"; done)", args);
  QStringList expected;
  for (const QString& a : args) expected << "<" + a + ">";
  EXPECT_EQ(str(run.Lines), str(expected));
}

TEST(ExternalProgram, NoStandardInputAndNoTerminal) {
  // Standard input is empty; the program leads a session of its own, without a terminal.
  const TRun run =
      runShell(R"sh(cat; [ "$(cut -d' ' -f6 /proc/$$/stat)" = "$$" ] && echo own-session;)sh"
               R"sh( (: < /dev/tty) 2>/dev/null || echo no-terminal)sh");
  EXPECT_EQ(str(run.Lines), str({"own-session", "no-terminal"}));
}

TEST(ExternalProgram, AProgramThatCannotStartGivesFalse) {
  for (const QString& program : {QString("/nonexistent/pg_dump"), QString("/etc/hostname")}) {
    bool called = false;
    EXPECT_FALSE(RunExternalProgram(program, {"--version"}, [&](const QString&) { called = true; }))
        << program.toStdString();
    EXPECT_FALSE(called);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  }
}

TEST(ExternalProgram, WaitCursorWhileTimersAndPaintGoOn) {
  bool timerRan = false;
  QTimer::singleShot(50, [&] { timerRan = true; });
  int shapeDuringRun = -1;
  bool timerBeforeEnd = false;
  const bool started =
      RunExternalProgram("/bin/sh", {"-c", "sleep 0.5; echo done"}, [&](const QString&) {
        const QCursor* c = QGuiApplication::overrideCursor();
        shapeDuringRun = c ? c->shape() : -1;
        timerBeforeEnd = timerRan;
      });
  EXPECT_TRUE(started);
  EXPECT_EQ(shapeDuringRun, Qt::WaitCursor);
  EXPECT_TRUE(timerBeforeEnd);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(ExternalProgram, AFailingSinkStopsTheProgram) {
  QElapsedTimer clock;
  clock.start();
  EXPECT_THROW(RunExternalProgram("/bin/sh", {"-c", "echo first; sleep 30; echo never"},
                                  [](const QString&) { throw Exception("memo gone"); }),
               Exception);
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(ExternalProgram, LinesGoToTheEndOfAnEditorWithTheCaretOnTheLast) {
  TEditor memo;
  memo.Lines().Add("pg_dump -f /tmp/x.dump");  // what the caller wrote before the run
  memo.Lines().Add("");
  memo.SetRowIndex(0, 5);
  EXPECT_TRUE(
      RunExternalProgram("/bin/sh", {"-c", R"(printf 'a\r\nb\n' ; printf 'エラー' >&2)"}, &memo));
  EXPECT_EQ(str(QStringList{memo.Lines().Text()}), str({"pg_dump -f /tmp/x.dump\n\na\nb\nエラー"}));
  EXPECT_EQ(memo.Row(), 4);
  EXPECT_EQ(memo.CaretIndex(), 0);

  // An editor that goes away while the program runs takes no more lines; the program runs on.
  auto gone = std::make_unique<TEditor>();
  QTimer::singleShot(100, [&gone] { gone.reset(); });
  EXPECT_TRUE(RunExternalProgram("/bin/sh", {"-c", "echo 1; sleep 0.4; echo 2"}, gone.get()));
  EXPECT_EQ(gone, nullptr);
}
