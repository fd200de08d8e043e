// The runner of external programs: lines as they arrive, both output channels, start failures,
// exit codes, error output and the environment the program gets.
#include "platform/editor/editor.h"
#include "platform/exceptions.h"
#include "services/qosub_files.h"
#include "services/qosub_files_run.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include <signal.h>

#include <memory>
#include <string>

namespace {

struct TRun {
  bool Started = false;
  QStringList Lines;
  TProgramRun Result;
};

TRun runShell(const QString& script, const QStringList& extra = {},
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  TRun run;
  run.Result = RunExternalProgram(
      "/bin/sh", QStringList{"-c", script, "sh"} + extra,
      [&run](const QString& line) { run.Lines << line; }, environment);
  run.Started = run.Result.Started;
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

// Output far beyond what a pipe holds, on both channels at once, one line at a time and in large
// writes, arrives whole and in order: the reader's rests never leave a full pipe waiting, and
// what is left in the pipes when the program ends is read.
TEST(ExternalProgram, MuchOutputOnBothChannelsArrivesWholeAndInOrder) {
  TExternalProgram run;
  QStringList out, err;
  bool finished = false;
  QObject::connect(&run, &TExternalProgram::OutputLine, [&](const QString& l) { out << l; });
  QObject::connect(&run, &TExternalProgram::ErrorLine, [&](const QString& l) { err << l; });
  QObject::connect(&run, &TExternalProgram::Finished, [&] { finished = true; });
  ASSERT_TRUE(run.Start("/bin/sh",
                        {"-c",
                         "seq 1 200000 & i=0; while [ $i -lt 3000 ]; do i=$((i+1)); "
                         "echo \"e$i\" >&2; done; wait; printf last"},
                        QProcessEnvironment::systemEnvironment()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 120000));
  EXPECT_TRUE(run.Result().Succeeded());
  ASSERT_EQ(out.size(), 200001);
  for (int i = 0; i < 200000; ++i) ASSERT_EQ(out.at(i), QString::number(i + 1)) << i;
  EXPECT_EQ(out.constLast(), "last");
  ASSERT_EQ(err.size(), 3000);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(err.at(i), "e" + QString::number(i + 1)) << i;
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
    const TProgramRun run =
        RunExternalProgram(program, {"--version"}, [&](const QString&) { called = true; });
    EXPECT_FALSE(run.Started) << program.toStdString();
    EXPECT_FALSE(run.Succeeded());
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
      }).Succeeded();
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
      RunExternalProgram("/bin/sh", {"-c", R"(printf 'a\r\nb\n' ; printf 'エラー' >&2)"}, &memo)
          .Succeeded());
  EXPECT_EQ(str(QStringList{memo.Lines().Text()}), str({"pg_dump -f /tmp/x.dump\n\na\nb\nエラー"}));
  EXPECT_EQ(memo.Row(), 4);
  EXPECT_EQ(memo.CaretIndex(), 0);

  // An editor that goes away while the program runs takes no more lines; the program runs on.
  auto gone = std::make_unique<TEditor>();
  QTimer::singleShot(100, [&gone] { gone.reset(); });
  EXPECT_TRUE(
      RunExternalProgram("/bin/sh", {"-c", "echo 1; sleep 0.4; echo 2"}, gone.get()).Succeeded());
  EXPECT_EQ(gone, nullptr);
}

TEST(ExternalProgram, HowTheProgramEndedAndItsErrorOutputReachTheCaller) {
  const struct {
    const char* script;
    bool succeeded, crashed;
    int exitCode;
    QStringList errors;
  } cases[] = {
      {"echo fine", true, false, 0, {}},
      {"echo out; echo 'pg_dump: error: no' >&2; exit 1", false, false, 1, {"pg_dump: error: no"}},
      // Error output alone is no failure: verbose programs write their progress there.
      {"echo 'pg_dump: reading schemas' >&2", true, false, 0, {"pg_dump: reading schemas"}},
      {"exit 3", false, false, 3, {}},
      {"kill -9 $$", false, true, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const TRun run = runShell(c.script);
    EXPECT_TRUE(run.Result.Started);
    EXPECT_EQ(run.Result.Succeeded(), c.succeeded);
    EXPECT_EQ(run.Result.Crashed, c.crashed);
    EXPECT_EQ(run.Result.ExitCode, c.exitCode);
    EXPECT_EQ(str(run.Result.ErrorLines), str(c.errors));
  }
}

TEST(ExternalProgram, TheProgramGetsTheEnvironmentItIsGiven) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("TVX_SECRET", "s3cr et");
  const TRun given = runShell(R"(printf '<%s>\n' "$TVX_SECRET")", {}, environment);
  EXPECT_EQ(str(given.Lines), str({"<s3cr et>"}));
  // By default it gets this program's own.
  qputenv("TVX_OWN", "own");
  const TRun own = runShell(R"(printf '<%s><%s>\n' "$TVX_OWN" "$TVX_SECRET")");
  qunsetenv("TVX_OWN");
  EXPECT_EQ(str(own.Lines), str({"<own><>"}));
}

TEST(ExternalProgram, FailureLinesTellHowItEndedAndWhatWentWrong) {
  TProgramRun run;
  run.Started = true;
  run.ExitCode = 1;
  run.ErrorLines = {"pg_dump: last built-in OID is 16383", "pg_dump: reading extensions",
                    "pg_dump: error: query failed: ERROR:  permission denied for table t",
                    "pg_dump: detail: Query was: LOCK TABLE public.t IN ACCESS SHARE MODE"};
  EXPECT_EQ(str(ProgramFailureLines(run)),
            str({"終了コード: 1",
                 "pg_dump: error: query failed: ERROR:  permission denied for table t"}));
  // Without a line that reports an error, the last lines say what there is to say.
  run.ErrorLines.clear();
  for (int i = 1; i <= 7; ++i) run.ErrorLines << QString("line %1").arg(i);
  EXPECT_EQ(str(ProgramFailureLines(run)),
            str({"終了コード: 1", "line 3", "line 4", "line 5", "line 6", "line 7"}));
  run.Crashed = true;
  run.ErrorLines.clear();
  EXPECT_EQ(str(ProgramFailureLines(run)), str({"プログラムが異常終了しました。"}));
}

namespace {

// The process runs and is no zombie waiting for its parent.
bool alive(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  const qsizetype end = text.lastIndexOf(')');
  return end < 0 || text.mid(end + 2, 1) != "Z";
}

}  // namespace

// A run the user stops ends with everything the program started, however the program takes the
// interrupt: one that ends on it, one that ignores it (it is killed once its grace is over).
// Each leaves a child in the background that ignores the interrupt, as a shell's background
// jobs do.
TEST(ExternalProgram, AStoppedRunEndsWithEverythingTheProgramStarted) {
  const struct {
    const char* what;
    const char* script;
  } cases[] = {
      {"ends on the interrupt", "sleep 60 & echo $!; wait"},
      {"ignores the interrupt", "trap '' INT; sleep 60 & echo $!; wait"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TExternalProgram run;
    QStringList lines;
    bool finished = false;
    QObject::connect(&run, &TExternalProgram::OutputLine, [&](const QString& l) { lines << l; });
    QObject::connect(&run, &TExternalProgram::Finished, [&] { finished = true; });
    ASSERT_TRUE(run.Start("/bin/sh", {"-c", c.script}, QProcessEnvironment::systemEnvironment()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lines.isEmpty(); }, 10000));
    const pid_t child = lines.constFirst().toInt();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(alive(child));
    EXPECT_TRUE(run.Running());
    run.Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
    EXPECT_FALSE(run.Running());
    EXPECT_TRUE(run.StopRequested());
    EXPECT_FALSE(run.Result().Succeeded());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alive(child); }, 10000)) << child;
  }
}
