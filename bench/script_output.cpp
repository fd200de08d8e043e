// Script output of the tables of one schema, against pg_dump -s -n of the same schema, in the
// same run, with the main window shown and painted as the program always runs (1600 x 1000, the
// connection window maximized in it): the connection window lists the schema's tables (the
// TABLE node), all of them are selected as one block and the object list's script command writes
// them (indexes on). Then the same tables picked one by one in the list of the schema's node,
// sorted by name among their indexes and constraints (seven rows a table; t_1, t_10, t_100, ...
// neighbour, but each is a range of its own, as a control-click each makes it): the rows not
// selected must cost nothing, nor the ranges held. Both into one file, and warm into a file an
// object as well.
// Each side is timed in pairs, ours and pg_dump's in turn:
//   - cold: the program's first run in a fresh process of its own (start, log-on, the list, the
//     script), against pg_dump's whole process;
//   - warm: the script command again in a program that has run it before;
//   - growth: the warm time at the size asked for against the same at a tenth of it, in a
//     database of its own of that size; the two sizes take turns, and the growth is the median
//     of the ratios of neighbouring runs (pg_dump's own growth is printed beside it).
// The command runs as the user gives it, with the program's event loop running (it goes on after
// its handler has returned; its end is waited for), the windows on a real display, and a probe
// window above the main window is clicked every 100 ms while the warm runs work.
// Prints medians of the pairs with their ranges, the statements the program sent, the peak
// resident memory of each cold process against pg_dump's and the machine's load, and exits with 1
// when a goal is missed: each ratio to pg_dump at most 1.5 of time and 1.4 of peak memory from
// 10,000 tables on, each growth at most 11 (a tenth of the tables in a tenth of the time, give or
// take), statements the same at both sizes, the list painted while the command ran, a click on
// the probe served within 200 ms at the 95th percentile.
//
//   xvfb-run -a -s '-screen 0 1600x1000x24' bench_script_output [conninfo] [tables] [pairs]
//   defaults: $TARVENIX_TEST_PG, 1000, 5
//   TARVENIX_SCRIPT_COPY=<file>   also keeps the script of the whole schema in that file
//
// The tables live in the database tvx_bench_script_<tables>, schema bench_script (each table with
// a primary key, a unique and a check constraint, a second column with an index, a comment); made
// on the first run, kept after.
#include "scriptbench.h"
#include "services/qosub_objtype.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace scriptbench;
using benchkit::Goals;
using benchkit::Ratios;
using benchkit::SpreadOf;

namespace {

const char* const BenchSchema = "bench_script";

std::string DatabaseOf(int tables) {
  return "tvx_bench_script_" + std::to_string(tables);
}

// The schema holds exactly `tables` tables t_1 .. t_<tables>.
void PrepareDatabase(const Params& params, int tables) {
  Conn conn = ConnectToBenchDatabase(params, DatabaseOf(tables));
  // The tables, and the unique constraints that tell the current shape of the schema.
  const std::string in =
      std::string("(SELECT oid FROM pg_namespace WHERE nspname = '") + BenchSchema + "')";
  const std::string have = Exec(conn.get(),
                                "SELECT (SELECT count(*) FROM pg_class WHERE relkind = 'r' AND "
                                "relnamespace = " +
                                    in +
                                    ") || '/' || (SELECT count(*) FROM pg_constraint "
                                    "WHERE contype = 'u' AND connamespace = " +
                                    in + ")");
  if (have == std::to_string(tables) + "/" + std::to_string(tables)) return;
  std::printf("creating %d tables ...\n", tables);
  std::fflush(stdout);
  Exec(conn.get(), std::string("DROP SCHEMA IF EXISTS ") + BenchSchema + " CASCADE");
  Exec(conn.get(), std::string("CREATE SCHEMA ") + BenchSchema);
  // A few hundred tables per transaction keep the lock table within its default size.
  for (int from = 1; from <= tables; from += 200) {
    const int to = std::min(tables, from + 199);
    Exec(conn.get(),
         "DO $$ BEGIN FOR i IN " + std::to_string(from) + " .. " + std::to_string(to) +
             " LOOP EXECUTE format('CREATE TABLE " + BenchSchema +
             ".t_%s (id int PRIMARY KEY, v text NOT NULL DEFAULT ''x'', n numeric(10,2) CHECK (n "
             ">= 0), code text UNIQUE);"
             " CREATE INDEX ON " +
             BenchSchema + ".t_%s (v); COMMENT ON TABLE " + BenchSchema +
             ".t_%s IS %L', i, i, i, 'テーブル ' || i); END LOOP; END $$");
  }
  Exec(conn.get(), "ANALYZE");
}

// The script output of the bench's tables in this process: the TABLE node's list with all its rows
// selected as a block, or the schema node's list with the tables picked one by one, in a
// connection window of its own in Bench.
class TTableScripts {
 public:
  TTableScripts(TScriptBench& bench, const Params& params, int tables, const QString& file,
                bool schemaNode)
      : file_(file), bench_(bench), tables_(tables), inSchema_(schemaNode) {
    Params p = params;
    p["dbname"] = DatabaseOf(tables);
    QStringList path{QString::fromLatin1(BenchSchema)};
    if (!schemaNode) path << QStringLiteral("TABLE");
    form_ = bench_.Open(p, DatabaseOf(tables), path);
    ScriptOption.Index = true;
    int listed = 0;
    for (int i = 0; i < form_->lstObject->ItemCount(); ++i)
      listed += form_->lstObject->Item(i)->ImageIndex() == ot::Table;
    if (listed != tables)
      throw std::runtime_error("the list holds " + std::to_string(listed) + " tables, not " +
                               std::to_string(tables));
  }

  // The script command on every table of the list, into the file (or the folder, a file an
  // object).
  TScriptBench::TRun Run(TScriptBench::TFiles Files = TScriptBench::TFiles::One) {
    TqoListView* list = form_->lstObject;
    const QString target =
        Files == TScriptBench::TFiles::One ? file_ : file_ + QStringLiteral(".objects");
    const TScriptBench::TRun run = bench_.Run(
        *form_, target,
        [&](int row) { return !inSchema_ || list->Item(row)->ImageIndex() == ot::Table; },
        inSchema_ ? TScriptBench::TPick::OneByOne : TScriptBench::TPick::Block, Files);
    if (run.rows != tables_)
      throw std::runtime_error("selected " + std::to_string(run.rows) + " tables, not " +
                               std::to_string(tables_));
    return run;
  }

  int Listed() const { return form_->lstObject->ItemCount(); }

 private:
  QString file_;
  TScriptBench& bench_;
  int tables_;
  bool inSchema_;
  TfrmObject* form_ = nullptr;
};

// The child process of a cold run: the program's first script output of the tables of the node
// (TABLE or SCHEMA) in a process of its own. Prints the run's own seconds and statements and the
// seconds from the log-on to the list shown, a line a run: Runs > 1 runs the command again in the
// same process (for a profiler's look at the warm path).
int ColdChild(const Params& params, int tables, bool schemaNode, int runs) {
  QTemporaryDir home;
  UseHome(home);
  const double t0 = Now();
  TScriptBench bench(home.path() + "/cold.sql");
  TTableScripts scripts(bench, params, tables, home.path() + "/cold.sql", schemaNode);
  const double listed = Now() - t0;
  // The peak of the list alone: what the script output adds to it is the rest.
  const long listedKb = benchkit::StatusKb("VmHWM");
  for (int i = 0; i < std::max(1, runs); ++i) {
    const TScriptBench::TRun run = scripts.Run();
    // The process's peak resident memory so far, for the comparison with pg_dump's.
    std::printf("%.6f %llu %.6f %ld %ld\n", run.seconds,
                static_cast<unsigned long long>(run.statements), listed,
                benchkit::StatusKb("VmHWM"), listedKb);
    // TARVENIX_SCRIPT_COPY=<file>: the script is kept as <file>.table or <file>.schema as well.
    if (const char* copy = std::getenv("TARVENIX_SCRIPT_COPY")) {
      const QString kept = QString::fromLocal8Bit(copy) +
                           (schemaNode ? QStringLiteral(".schema") : QStringLiteral(".table"));
      QFile::remove(kept);
      QFile::copy(home.path() + "/cold.sql", kept);
    }
    std::fflush(stdout);
  }
  return 0;
}

// The peak resident memory (KiB) of a whole process: Program with Arguments (its output
// dropped), waited for by wait4, which reports the peak of the child it reaped.
long PeakKbOfProcess(const std::vector<std::string>& Arguments) {
  std::vector<char*> argv;
  for (const std::string& a : Arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(Arguments.front() + " failed");
  return usage.ru_maxrss;
}

// The peak of pg_dump -s -n Schema of the database of Params.
long PgDumpPeakKb(const Params& params, const std::string& schema) {
  return PeakKbOfProcess(
      {"pg_dump", "-s", "-n", schema, "-f", "/dev/null", "-d", ConninfoText(params).toStdString()});
}

struct TSide {
  std::vector<double> ours, dump, latencies;
  std::vector<double> oursKb, dumpKb;  // peak resident memory of the cold processes
  std::vector<double> listedKb;        // ours once the list was shown, before the command
  TScriptBench::TRun last;
  int paintless = 0;  // runs of ours during which the list was never painted
};

void PrintSide(const char* what, const TSide& side) {
  const auto a = SpreadOf(side.ours), b = SpreadOf(side.dump);
  const auto r = SpreadOf(Ratios(side.ours, side.dump));
  std::printf(
      "  %-36s tarvenix %7.3f s [%.3f-%.3f]  pg_dump %7.3f s [%.3f-%.3f]  ratio %.2f "
      "[%.2f-%.2f]\n",
      what, a.median, a.min, a.max, b.median, b.min, b.max, r.median, r.min, r.max);
}

}  // namespace

int main(int argc, char** argv) {
  if (!benchkit::UseDisplay(argv[0])) return 2;
  // bench_script_output --cold conninfo tables table|schema [runs]: a cold run (see ColdChild).
  const bool cold = (argc == 5 || argc == 6) && std::strcmp(argv[1], "--cold") == 0;
  QTemporaryDir home;
  UseHome(home);
  TApplication app(argc, argv);
  if (cold) {
    try {
      return ColdChild(ParseConninfo(argv[2]), std::atoi(argv[3]),
                       std::strcmp(argv[4], "schema") == 0, argc == 6 ? std::atoi(argv[5]) : 1);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_script_output --cold: %s\n", e.what());
      return 1;
    }
  }
  const char* env = std::getenv("TARVENIX_TEST_PG");
  const std::string conninfo = argc > 1 && *argv[1] ? argv[1] : env ? env : "";
  const int tables = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int pairs = std::max(5, argc > 3 ? std::atoi(argv[3]) : 5);
  if (conninfo.empty() || tables < 100) {
    std::fprintf(stderr, "usage: bench_script_output [conninfo] [tables >= 100] [pairs >= 5]\n");
    return 2;
  }
  try {
    const Params params = ParseConninfo(conninfo);
    const int small = tables / 10;
    PrepareDatabase(params, tables);
    PrepareDatabase(params, small);
    Params dumped = params;
    dumped["dbname"] = DatabaseOf(tables);
    Params dumpedSmall = params;
    dumpedSmall["dbname"] = DatabaseOf(small);
    Goals goals;

    // ---- Cold: a fresh process for each run of ours ----
    const auto coldSide = [&](const char* node) {
      TSide side;
      const QStringList args{QStringLiteral("--cold"), ConninfoText(params),
                             QString::number(tables), QString::fromLatin1(node)};
      const QString self = QCoreApplication::applicationFilePath();
      benchkit::TimeProcess(self, args);  // warm-up of the server's caches, both sides
      TimePgDump(dumped, BenchSchema);
      for (int i = 0; i < pairs; ++i) {
        QByteArray out;
        side.ours.push_back(benchkit::TimeProcess(self, args, &out));
        const QList<QByteArray> fields = QByteArray(out).trimmed().split(' ');
        side.last.statements = fields.value(1).toULongLong();
        side.oursKb.push_back(fields.value(3).toDouble());
        side.listedKb.push_back(fields.value(4).toDouble());
        side.dump.push_back(TimePgDump(dumped, BenchSchema));
        side.dumpKb.push_back(double(PgDumpPeakKb(dumped, BenchSchema)));
      }
      return side;
    };
    const TSide coldTable = coldSide("table");
    const TSide coldSchema = coldSide("schema");

    // ---- Warm: in this process ----
    // Each node's command at both sizes, in two connection windows of one process. A round runs
    // ours and pg_dump at the size asked for, then both at a tenth of it: the growth is the
    // median of the rounds' ratios, so that a machine whose speed drifts over the minutes of a
    // bench does not make it up.
    const QString file = home.path() + "/bench_script.sql";
    const QString smallFile = home.path() + "/bench_script_small.sql";
    struct TWarm {
      TSide large, small;
      int listed = 0;
    };
    using TFiles = TScriptBench::TFiles;
    const auto warmSides = [&](bool schemaNode, TFiles files) {
      TScriptBench bench(file);
      bench.AddProbe();
      TTableScripts large(bench, params, tables, file, schemaNode);
      TTableScripts smaller(bench, params, small, smallFile, schemaNode);
      TWarm warm;
      warm.listed = large.Listed();
      large.Run(files);  // warm-up of both sides at both sizes
      TimePgDump(dumped, BenchSchema);
      smaller.Run(files);
      TimePgDump(dumpedSmall, BenchSchema);
      const auto round = [&](TTableScripts& scripts, const Params& dump, TSide& side) {
        side.last = scripts.Run(files);
        side.ours.push_back(side.last.seconds);
        side.paintless += side.last.paints == 0;
        side.latencies.insert(side.latencies.end(), side.last.latencies.begin(),
                              side.last.latencies.end());
        side.dump.push_back(TimePgDump(dump, BenchSchema));
      };
      for (int i = 0; i < pairs; ++i) {
        round(large, dumped, warm.large);
        round(smaller, dumpedSmall, warm.small);
      }
      return warm;
    };
    const TWarm warmTable = warmSides(false, TFiles::One);
    // TARVENIX_SCRIPT_COPY=<file>: keeps the script of the whole schema for a look.
    if (const char* copy = std::getenv("TARVENIX_SCRIPT_COPY")) {
      QFile::remove(QString::fromLocal8Bit(copy));
      if (!QFile::copy(file, QString::fromLocal8Bit(copy)))
        std::fprintf(stderr, "cannot copy the script to %s\n", copy);
    }
    const TWarm warmSchema = warmSides(true, TFiles::One);
    const TWarm filesTable = warmSides(false, TFiles::PerObject);
    const TWarm filesSchema = warmSides(true, TFiles::PerObject);

    std::printf(
        "script output of %d tables (indexes on; one file %.1f KiB, a file an object %.1f KiB), "
        "main window shown, %d pairs each\n",
        tables, warmTable.large.last.bytes / 1024.0, filesTable.large.last.bytes / 1024.0, pairs);
    const std::string smallTables = ", " + std::to_string(small) + " tables";
    PrintSide("cold process, one block, one file", coldTable);
    PrintSide("cold process, one by one, one file", coldSchema);
    // What each whole process held at its peak: the program (its windows, the list, the script
    // run) against pg_dump of the schema.
    const auto memory = [](const char* what, const TSide& side) {
      const auto ours = SpreadOf(side.oursKb), dump = SpreadOf(side.dumpKb);
      const double ratio = SpreadOf(Ratios(side.oursKb, side.dumpKb)).median;
      std::printf(
          "  peak memory, %-29s tarvenix %7.1f MiB (%.1f MiB with the list alone)  pg_dump "
          "%7.1f MiB  ratio %.2f\n",
          what, ours.median / 1024, SpreadOf(side.listedKb).median / 1024, dump.median / 1024,
          ratio);
      return ratio;
    };
    const double memoryTable = memory("cold process, one block", coldTable);
    const double memorySchema = memory("cold process, one by one", coldSchema);
    const struct {
      const char* what;
      const TWarm& warm;
    } warms[] = {{"warm, one block, one file", warmTable},
                 {"warm, one by one, one file", warmSchema},
                 {"warm, one block, a file an object", filesTable},
                 {"warm, one by one, a file an object", filesSchema}};
    for (const auto& w : warms) PrintSide(w.what, w.warm.large);
    for (const auto& w : warms) PrintSide((w.what + smallTables).c_str(), w.warm.small);
    std::printf(
        "  statements sent: %llu (one block), %llu (one by one, %d rows listed), "
        "%llu for %d tables\n",
        static_cast<unsigned long long>(warmTable.large.last.statements),
        static_cast<unsigned long long>(warmSchema.large.last.statements), warmSchema.listed,
        static_cast<unsigned long long>(warmTable.small.last.statements), small);
    const auto growth = [&](const char* what, const TWarm& warm) {
      const auto ours = SpreadOf(Ratios(warm.large.ours, warm.small.ours));
      const auto dump = SpreadOf(Ratios(warm.large.dump, warm.small.dump));
      std::printf(
          "  growth from %d to %d tables, %-36s tarvenix %.2f [%.2f-%.2f]  pg_dump %.2f "
          "[%.2f-%.2f]\n",
          small, tables, what, ours.median, ours.min, ours.max, dump.median, dump.min, dump.max);
      return ours.median;
    };
    double growths[4];
    for (size_t i = 0; i < 4; ++i) growths[i] = growth(warms[i].what, warms[i].warm);

    // The ratios to pg_dump are goals from ten thousand tables on; below, the start of a
    // process of the program (its libraries, fonts, pictures, the log-on) weighs more than the
    // tables, and the ratios are printed for a look.
    if (tables >= 10000) {
      goals.AtMost("cold process, one block: ratio to pg_dump",
                   SpreadOf(Ratios(coldTable.ours, coldTable.dump)).median, 1.5);
      goals.AtMost("cold process, one by one: ratio to pg_dump",
                   SpreadOf(Ratios(coldSchema.ours, coldSchema.dump)).median, 1.5);
      // Peak memory is held to a margin below 1.5: pg_dump's own peak moves by a few MiB from
      // run to run.
      goals.AtMost("cold process, one block: peak memory to pg_dump's", memoryTable, 1.4);
      goals.AtMost("cold process, one by one: peak memory to pg_dump's", memorySchema, 1.4);
      for (const auto& w : warms)
        goals.AtMost(std::string(w.what) + ": ratio to pg_dump",
                     SpreadOf(Ratios(w.warm.large.ours, w.warm.large.dump)).median, 1.5);
    }
    for (size_t i = 0; i < 4; ++i)
      goals.AtMost(std::string("growth at ten times the tables, ") + (warms[i].what + 6),
                   growths[i], 11);
    bool sameStatements = true, painted = true;
    for (const auto& w : warms) {
      sameStatements =
          sameStatements && w.warm.large.last.statements == w.warm.small.last.statements;
      // A run of a tenth of the tables may end before the list's next paint is due.
      painted = painted && w.warm.large.paintless == 0;
      std::printf("  paints of the list in the last run, %-36s %d\n", w.what,
                  w.warm.large.last.paints);
    }
    goals.Holds("the statements sent do not grow with the tables", sameStatements);
    goals.Holds("the list was painted while each warm run at full size went", painted);
    std::vector<double> latencies;
    for (const auto& w : warms)
      for (const TSide* side : {&w.warm.large, &w.warm.small})
        latencies.insert(latencies.end(), side->latencies.begin(), side->latencies.end());
    benchkit::ReportClicks(goals, latencies);
    std::printf("load average at the end: %.1f (%ld cores)\n", benchkit::LoadAverage(),
                sysconf(_SC_NPROCESSORS_ONLN));
    return goals.ExitCode();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_script_output: %s\n", e.what());
    return 1;
  }
}
