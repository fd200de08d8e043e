// The catalog read behind a lock: another session holds an ACCESS EXCLUSIVE lock on what a click
// on the tree of a connection window makes the program read, and the read waits for it. The
// program's own catalog reads are bounded (TFDConnection::CatalogReadMilliseconds): the read must
// end at its bound, with the message that says why, and the connection must serve the next click
// once the lock is gone; meanwhile every other window of the program stays usable. Two locks:
//   - a catalog: pg_catalog.pg_description, which the list reads for its comments (the statement
//     waits already for its parse);
//   - a table the detailed list reads the size of (its files), the rows before it sent.
// While the read waits, a probe window above the main window is clicked every 300 ms through the
// display's input (XTEST), and each click's wait is measured. Prints, per lock, how long the read
// waited before it ended against its bound, and the clicks' latencies, with the machine's load;
// exits with 1 when a goal is missed: the read ends by its bound (at least the bound, at most a
// tenth more) with the bound's message, the next list after the lock comes whole, and a click on
// the probe is served within 200 ms at the 95th percentile.
//
//   xvfb-run -a -s '-screen 0 1600x1000x24' bench_catalogread_lock [conninfo] [bound ms] [runs]
//   defaults: $TARVENIX_TEST_PG, the program's own bound, 1
//
// The tables live in the database tvx_bench_lockread (a schema of 200 tables with comments),
// made on the first run and kept.
#include "benchkit.h"
#include "clickprobe.h"
#include "listwindow.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/prompt.h"
#include "services/qosub_options.h"

#include <unistd.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using benchkit::Conn;
using benchkit::Exec;
using benchkit::Goals;
using benchkit::Now;
using benchkit::Params;

const char* const kDatabase = "tvx_bench_lockread";
const char* const kSchema = "bench_lock";
constexpr int kTables = 200;
constexpr int kClickMilliseconds = 300;

void PrepareDatabase(const Params& params) {
  Conn conn = benchkit::ConnectToBenchDatabase(params, kDatabase);
  if (Exec(conn.get(), std::string("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON ") +
                           "n.oid = c.relnamespace WHERE n.nspname = '" + kSchema +
                           "' AND c.relkind = 'r'") == std::to_string(kTables))
    return;
  Exec(conn.get(), std::string("DROP SCHEMA IF EXISTS ") + kSchema + " CASCADE");
  Exec(conn.get(), std::string("CREATE SCHEMA ") + kSchema);
  Exec(conn.get(), "DO $$ BEGIN FOR i IN 1 .. " + std::to_string(kTables) +
                       " LOOP EXECUTE format('CREATE TABLE " + kSchema +
                       ".t_%s (id int PRIMARY KEY, v text); COMMENT ON TABLE " + kSchema +
                       ".t_%s IS %L', i, i, 'テーブル ' || i); END LOOP; END $$");
}

// One lock held by a session of its own, from its construction to its destruction.
class THeldLock {
 public:
  THeldLock(const Params& params, const std::string& lock) : conn_(benchkit::Connect(params)) {
    Exec(conn_.get(), "BEGIN");
    Exec(conn_.get(), lock);
  }
  ~THeldLock() { Exec(conn_.get(), "ROLLBACK"); }
  THeldLock(const THeldLock&) = delete;
  THeldLock& operator=(const THeldLock&) = delete;

 private:
  Conn conn_;
};

// What one read behind the lock gave.
struct TOutcome {
  double Waited = 0;           // seconds from the click to the read's end (its message)
  bool BoundTold = false;      // the message says that the bound ended it
  QString Message;             // what the program said
  bool ListedAfter = false;    // the next click, the lock gone, listed every table
  std::vector<double> Clicks;  // the probe's latencies while the read waited
};

TOutcome ReadBehind(benchkit::ListProgram& program, benchkit::ListWindow& w, const Params& params,
                    const std::string& lock, bool treeData) {
  TOutcome outcome;
  AppOption.TreeData = treeData;
  w.Open(true, kTables);  // both sides warm, the columns of the layout made
  w.Clear();
  double told = 0;
  const TPromptAnswererScope answerer([&](const TPrompt& prompt) {
    if (told == 0) {
      told = Now();
      outcome.Message = prompt.Text;
    }
    TPromptAnswer answer;
    answer.Result = IDOK;
    return answer;
  });
  {
    const THeldLock held(params, lock);
    benchkit::Activate(&w.Form());
    program.Probe().Start(kClickMilliseconds);
    outcome.Waited = benchkit::RunInEventLoop([&] { w.ClickAt(w.TablesNode(), false); },
                                              [&] { return told > 0; });
    w.TakeClicks(&outcome.Clicks);
  }
  outcome.BoundTold = outcome.Message.contains(QStringLiteral("カタログの読み込みを中断しました"));
  // The lock gone, the same click lists the tables.
  try {
    w.Open(true, kTables);
    outcome.ListedAfter = w.List().ItemCount() == kTables;
  } catch (const std::exception& e) {
    std::printf("  the list after the lock did not come: %s\n", e.what());
  }
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  if (!benchkit::UseDisplay(argv[0])) return 2;
  const char* env = std::getenv("TARVENIX_TEST_PG");
  const std::string conninfo = argc > 1 && *argv[1] ? argv[1] : env ? env : "";
  const int boundArg = argc > 2 ? std::atoi(argv[2]) : 0;
  const int runs = std::max(1, argc > 3 ? std::atoi(argv[3]) : 1);
  if (conninfo.empty()) {
    std::fprintf(stderr, "usage: bench_catalogread_lock [conninfo] [bound ms] [runs]\n");
    return 2;
  }
  try {
    benchkit::ProgramApp app;
    AppOption.ShowLevel1 = true;
    AppOption.ShowTable = true;
    AppOption.KeepAliveInterval = 0;
    Params params = benchkit::ParseConninfo(conninfo);
    PrepareDatabase(params);
    params["dbname"] = kDatabase;
    benchkit::ListProgram program;
    benchkit::ListWindow w(program, params, QString::fromLatin1(kDatabase),
                           {QString::fromLatin1(kSchema)});
    if (boundArg > 0) w.Form().dbsMain->CatalogReadMilliseconds = boundArg;
    const double bound = w.Form().dbsMain->CatalogReadMilliseconds / 1000.0;
    const double load0 = benchkit::LoadAverage();

    struct TCase {
      const char* name;
      std::string lock;
      bool treeData;
    };
    const TCase cases[] = {
        {"a catalog the list reads (pg_description)",
         "LOCK TABLE pg_catalog.pg_description IN ACCESS EXCLUSIVE MODE", false},
        {"a table whose size the detailed list reads",
         std::string("LOCK TABLE ") + kSchema + ".t_" + std::to_string(kTables / 2) +
             " IN ACCESS EXCLUSIVE MODE",
         true},
    };
    Goals goals;
    std::vector<double> clicks;
    std::printf("catalog read behind a lock, bound %.1f s, %d run(s) each\n", bound, runs);
    for (const TCase& c : cases) {
      for (int run = 0; run < runs; ++run) {
        const TOutcome o = ReadBehind(program, w, params, c.lock, c.treeData);
        clicks.insert(clicks.end(), o.Clicks.begin(), o.Clicks.end());
        const double p95 = benchkit::ClickProbe::Percentile(o.Clicks, 0.95);
        std::printf(
            "  %s: the read ended after %.2f s (bound %.1f s), %zu clicks meanwhile, "
            "p95 %.3f s, load %.1f\n    said: %s\n",
            c.name, o.Waited, bound, o.Clicks.size(), p95, benchkit::LoadAverage(),
            o.Message.left(160).simplified().toStdString().c_str());
        const std::string what = std::string(c.name) + ": ";
        goals.AtMost(what + "the read's wait past its bound (s)", o.Waited - bound, bound * 0.1);
        goals.Holds(what + "the read waited its bound", o.Waited >= bound);
        goals.Holds(what + "the message says the bound ended it", o.BoundTold);
        goals.Holds(what + "the list comes whole once the lock is gone", o.ListedAfter);
      }
    }
    std::printf("load average: %.1f at the start, %.1f at the end (%ld cores)\n", load0,
                benchkit::LoadAverage(), sysconf(_SC_NPROCESSORS_ONLN));
    benchkit::ReportClicks(goals, clicks);
    return goals.ExitCode();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_catalogread_lock: %s\n", e.what());
    return 1;
  }
}
