// Script output of thousands of tables keeps the program listening between its statements as well
// as in them: turning the catalogs' answers into the tables' facts, and ordering the objects for
// the file, is work of the user-interface thread that gives the events their turn as it goes, so
// that a click on another window is served within a turn, not after the whole read.
//
// What is measured is the user-interface thread's own processor time between two runs of its
// event loop: it does not grow when a loaded machine hands the program less of a core, while a
// stretch that keeps the events out grows with the number of tables.
#include "platform/ui/jobs.h"
#include "program_fixture.h"
#include "services/qosub_options.h"
#include "services/qosub_tooloptions.h"
#include "support/waitbudget.h"
#include "workspace/neighbours.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>

#include <string>

namespace tvxtest {
namespace {

constexpr int kTables = 2000;
constexpr int kColumns = 30;

// Milliseconds of processor time the calling thread has used.
double ThreadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

class ScriptTurns : public ProgramTest {
 protected:
  // Tables as an application has them: a key, a unique column, a check, an index of their own,
  // a comment and many columns, so that the facts read for them are tens of thousands of rows.
  void Load(const PgConn& conn) override {
    conn.exec("CREATE SCHEMA wide");
    std::string columns;
    for (int c = 1; c <= kColumns; ++c)
      columns += ", c" + std::to_string(c) + (c % 3 == 0 ? " numeric(12, 2)" : " text");
    // A few hundred tables a transaction keep the server's lock table within its size.
    for (int from = 1; from <= kTables; from += 200) {
      const int to = std::min(kTables, from + 199);
      conn.exec("DO $$ BEGIN FOR i IN " + std::to_string(from) + " .. " + std::to_string(to) +
                " LOOP EXECUTE format('CREATE TABLE wide.t_%s (id int PRIMARY KEY, code text "
                "UNIQUE, n numeric CHECK (n >= 0)" +
                columns +
                "); CREATE INDEX ON wide.t_%s (c1); COMMENT ON TABLE wide.t_%s IS %L', i, i, i, "
                "'table ' || i); END LOOP; END $$");
    }
  }
};

// What a run of the script output gave the events: the longest stretch of the thread's own time
// between two runs of the event loop, and the number of runs.
struct TTurns {
  double longest = 0;
  int turns = 0;
};

// The script command on the selected rows, as the user gives it, with the event loop running; a
// timer that is due at every run of the loop notes the processor time the thread used since the
// run before.
TTurns RunScriptCommand(TfrmObject* form, ScriptedPrompts& prompts) {
  TTurns seen;
  QEventLoop loop;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  double last = 0;
  bool started = false;
  const qsizetype asked = prompts.count();
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    const double now = ThreadMilliseconds();
    if (started) {
      seen.longest = std::max(seen.longest, now - last);
      ++seen.turns;
    }
    last = now;
    if (started && jobs::Running() == 0 && prompts.count() > asked) loop.quit();
  });
  QTimer::singleShot(0, &loop, [&] {
    last = ThreadMilliseconds();
    started = true;
    form->actScript->trigger();
    tick.start();
  });
  QTimer::singleShot(WaitLimit(120000), &loop, &QEventLoop::quit);
  loop.exec();
  return seen;
}

// The text of a file, or of every file below a folder.
QString WrittenText(const QString& path) {
  QStringList files{path};
  if (QFileInfo(path).isDir()) {
    files.clear();
    QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
  }
  QString text;
  for (const QString& name : files) {
    QFile file(name);
    if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
  }
  return text;
}

// Into one file (the objects read and ordered for it) and into a file an object (ten thousand
// files put in place at the end).
TEST_F(ScriptTurns, ReadingOrderingAndWritingThousandsOfTablesGiveTheEventsTheirTurn) {
  AppOption.KeepAliveInterval = 0;
  TfrmObject* form = logOn(QStringLiteral("wide"));
  ASSERT_NE(form, nullptr);
  QTemporaryDir folder;
  QString target;
  Neighbours.frmScriptOption.ShowOutputWindow = [&](TfrmObject*, QString& path, QString& table) {
    path = target;
    table.clear();
    return true;
  };
  ScriptOption.SameName = true;
  ScriptOption.Index = true;
  clickNode(form, {QStringLiteral("wide"), QStringLiteral("TABLE")});
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return form->lstObject->ItemCount() == kTables; }, WaitLimit(60000)));
  ScriptedPrompts prompts;
  const struct {
    const char* what;
    bool oneFile;
    QString target;
  } cases[] = {{"one file", true, folder.path() + QStringLiteral("/wide.sql")},
               {"a file an object", false, folder.path() + QStringLiteral("/objects/")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptOption.OneScript = c.oneFile;
    target = c.target;
    if (!c.oneFile) {
      ASSERT_TRUE(QDir().mkpath(c.target));
    }
    form->lstObject->selectAll();
    prompts.answer(IDOK);  // the run's end
    const TTurns seen = RunScriptCommand(form, prompts);
    ASSERT_EQ(prompts.count(), c.oneFile ? 1 : 2) << "the script output did not end";
    EXPECT_TRUE(prompts.asked().back().Text.contains("出力されました"))
        << describe(prompts.asked().back());

    // A turn is 15 ms of the work's own; a stretch of several turns' worth kept every window
    // waiting for it.
    EXPECT_LE(seen.longest, 100.0)
        << "the longest stretch without a turn of the events took " << seen.longest
        << " ms of the thread's time (" << seen.turns << " turns in all)";
    // Every table is written with its index and its comment: the turns lost nothing.
    const QString text = WrittenText(c.target);
    EXPECT_EQ(text.count(QStringLiteral("CREATE TABLE ")), kTables);
    EXPECT_EQ(text.count(QStringLiteral("CREATE INDEX ")), kTables);
    EXPECT_EQ(text.count(QStringLiteral("COMMENT ON TABLE ")), kTables);
  }
}

}  // namespace
}  // namespace tvxtest
