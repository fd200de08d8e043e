// Opening the object list of one kind over many tables in the program's connection window, with
// the main window shown on a real display, as a user meets it: the TABLE node of the window's tree
// is clicked and the list filled (statement, columns, rows, sort, paint), the work running as the
// program runs it (a job of the event loop, whose end is waited for), against the floor of the
// same facts: the same statement text on a warm connection of the same kind (the session settings
// the program's connection and its catalog reads have, the statement run once before) read to its
// end by libpq, in alternating pairs. The program lists on a connection it has held open, so a
// fresh backend (psql's whole run) would be no floor for a list read again; the first listing of
// a connection window is held to that one instead. The tree's wait before it lists a node the
// pointer or the arrow keys reach (a walk over nodes lists only the last) is set aside: it is the
// same at any size and no part of the list's work. Figures:
//   - a list read again, no click meanwhile, and the same with a click on another window every
//     300 ms while it fills (the first made as the list starts, as a user's hand moves on): a
//     probe window above the main window is clicked through the display's input (XTEST), and
//     each click's wait is measured;
//   - the first listing: a connection window opened anew lists the TABLE node for the first time,
//     against the statement's first run on a fresh backend (the connection made beforehand);
//   - growth: the same list over a tenth of the tables, in a database of its own;
//   - JIT: the program's own statements must pay none (counted by pg_stat_statements);
//   - memory: what the filled list keeps per row, and its peak while filling, against psql's
//     peak for the same rows, for the short and the detailed list;
//   - statements: one list sends as many for a tenth of the tables as for all of them.
// Nothing is pinned to a processor: the scheduler puts each side where it puts a user's program
// and server. (TARVENIX_BENCH_PIN=1 pins the server processes of the bench database to the
// processor where the statement runs fastest and this process to the next two, for a look at
// the program's own part without the luck of a virtual machine's unequal processors.)
// Prints medians of the pairs with their ranges and the machine's load, and exits with 1 when a
// goal is missed: from 10,000 tables on the detailed and the short list at most 1.5 times the
// warm statement, with and without clicks meanwhile, the first listing at most 1.5 times the fresh
// backend's, and each list's peak memory per row at most 1.5 times psql's; growth at most 11, or
// 1.1 times the statement's own growth where that is more; no JIT; statements the same at both
// sizes; a click on the probe served within 200 ms at the 95th percentile.
//
//   xvfb-run -a -s '-screen 0 1600x1000x24' bench_objectlist_tables [conninfo] [tables] [pairs]
//   defaults: $TARVENIX_TEST_PG, 10000, 5
//   TARVENIX_SCREENSHOT=<file.png>           also saves a picture of the main window, listed
//   TARVENIX_BENCH_PIN=1                     pins the processes as said above
//   TARVENIX_BENCH_SHORT=1                   the short list only (no detailed list, no memory)
//
// The tables live in the database tvx_bench_objlist_<tables> (10 schemas of a tenth of the tables
// each, each table with a primary key, an index and a comment); made on the first run and kept.
#include "benchkit.h"
#include "clickprobe.h"
#include "controls/qocomctrls.h"
#include "listwindow.h"
#include "platform/db/db.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/fobject_browse.h"
#include "workspace/fobject_listsql.h"

#include <libpq-fe.h>
#include <malloc.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using benchkit::Conn;
using benchkit::Connect;
using benchkit::ConnectToBenchDatabase;
using benchkit::Exec;
using benchkit::Goals;
using benchkit::Now;
using benchkit::Params;
using benchkit::ParseConninfo;
using benchkit::Ratios;
using benchkit::SpreadOf;
using benchkit::StatusKb;

constexpr int Schemas = 10;

std::string DatabaseOf(int tables) {
  return "tvx_bench_objlist_" + std::to_string(tables);
}

void PrepareDatabase(const Params& params, int tables) {
  const int perSchema = tables / Schemas;
  Conn conn = ConnectToBenchDatabase(params, DatabaseOf(tables));
  Exec(conn.get(), "CREATE EXTENSION IF NOT EXISTS pg_stat_statements");
  const std::string have = Exec(conn.get(),
                                "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON "
                                "n.oid = c.relnamespace WHERE n.nspname LIKE 'bench\\_%' "
                                "AND c.relkind = 'r'");
  if (have == std::to_string(Schemas * perSchema)) return;
  std::printf("creating %d tables ...\n", Schemas * perSchema);
  std::fflush(stdout);
  for (int s = 1; s <= Schemas; ++s) {
    const std::string schema = "bench_" + std::to_string(s);
    Exec(conn.get(), "DROP SCHEMA IF EXISTS " + schema + " CASCADE");
    Exec(conn.get(), "CREATE SCHEMA " + schema);
    // A few hundred tables per transaction keep the lock table within its default size.
    for (int from = 1; from <= perSchema; from += 200) {
      Exec(conn.get(), "DO $$ BEGIN FOR i IN " + std::to_string(from) + " .. " +
                           std::to_string(std::min(perSchema, from + 199)) +
                           " LOOP EXECUTE format('CREATE TABLE " + schema +
                           ".t_%s (id int PRIMARY KEY, v text); CREATE INDEX ON " + schema +
                           ".t_%s (v); COMMENT ON TABLE " + schema +
                           ".t_%s IS %L', i, i, i, 'テーブル ' || i); END LOOP; END $$");
    }
  }
  // Half the tables have rows but no statistics: their sizes come from their files.
  Exec(conn.get(), "ANALYZE");
}

// psql's peak memory in KiB for a statement's rows (through time(1)), JIT off.
struct TPsqlRun {
  long PeakKb = 0;
};

TPsqlRun RunPsql(const Params& params, const QString& sql) {
  std::string conninfo;
  for (const auto& [k, v] : params) conninfo += k + "='" + v + "' ";
  const std::string text = sql.toStdString();
  const std::string peakFile =
      QDir::temp()
          .filePath(QStringLiteral("bench_psql_peak_%1").arg(QCoreApplication::applicationPid()))
          .toStdString();
  const pid_t pid = fork();
  if (pid == 0) {
    ::setenv("PGOPTIONS", "-c jit=off", 1);
    // psql's own peak through time(1): this child still holds the bench's pages until it runs
    // another program, and they would count as psql's.
    execlp("/usr/bin/time", "time", "-f", "%M", "-o", peakFile.c_str(), "psql", "-X", "-q", "-A",
           "-t", "-o", "/dev/null", "-c", text.c_str(), "-d", conninfo.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  TPsqlRun run;
  std::ifstream peak(peakFile);
  peak >> run.PeakKb;
  std::remove(peakFile.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("psql failed");
  return run;
}

// The floor: a connection of the program's kind (its session settings, and those its catalog
// reads set for their time), held open as the program holds its own, and the same statement
// text sent by the extended protocol and read to its end.
class TWarmStatement {
 public:
  // Warm: the statement runs once before (plans and catalog caches warm, as on the program's
  // connection); otherwise the backend is fresh, its connection made.
  TWarmStatement(Params params, const QString& sql, bool warm = true)
      : conn_(nullptr, PQfinish), sql_(sql.toStdString()) {
    params["client_encoding"] = "UTF8";
    params["options"] =
        "-c DateStyle=ISO -c standard_conforming_strings=on -c search_path=\"$user\",public "
        "-c jit=off -c max_parallel_workers_per_gather=0";
    conn_ = Connect(params);
    if (warm) Run();
  }

  // Seconds from the statement's sending to its last row read and the result freed.
  double Run() {
    const double t0 = Now();
    if (PQsendQueryParams(conn_.get(), sql_.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
      throw std::runtime_error(PQerrorMessage(conn_.get()));
    int rows = -1;
    while (PGresult* res = PQgetResult(conn_.get())) {
      if (PQresultStatus(res) == PGRES_TUPLES_OK)
        rows = PQntuples(res);
      else if (PQresultStatus(res) != PGRES_COMMAND_OK) {
        const std::string error = PQresultErrorMessage(res);
        PQclear(res);
        throw std::runtime_error(error);
      }
      PQclear(res);
    }
    const double seconds = Now() - t0;
    rows_ = rows;
    return seconds;
  }
  int Rows() const { return rows_; }

 private:
  Conn conn_;
  std::string sql_;
  int rows_ = -1;
};

// Asked for (TARVENIX_BENCH_PIN=1): the server processes of the bench database — the program's
// connections, the floor's and the statistics' one — on one processor. On a virtual machine whose
// processors differ in speed (by half, from one to another, on the machines this bench has run on),
// the program's backend and the floor's would otherwise sit on processors of different speeds, and
// the ratio would measure that luck rather than the program. The processor taken is the one on
// which the short list's statement runs fastest; the bench's own process goes on the next two. Only
// a server on this machine whose backends this user may move is pinned; elsewhere nothing is, and
// the output says so.
class TServerPin {
 public:
  TServerPin(const Params& params, PGconn* stats, const QString& sql) : stats_(stats) {
    const char* asked = std::getenv("TARVENIX_BENCH_PIN");
    if (!asked || std::string(asked) != "1") {
      why_ = "as a user's machine runs them (TARVENIX_BENCH_PIN=1 pins them)";
      return;
    }
    const auto host = params.find("host");
    const std::string h = host == params.end() ? std::string() : host->second;
    if (!(h.empty() || h[0] == '/' || h == "localhost" || h == "127.0.0.1" || h == "::1")) {
      why_ = "the server is not on this machine";
      return;
    }
    TWarmStatement probe(params, sql);
    std::vector<std::pair<double, int>> speeds;  // the statement's median on each processor
    for (int cpu = 0; cpu < CPU_SETSIZE && cpu < sysconf(_SC_NPROCESSORS_ONLN); ++cpu) {
      if (!PinAll(cpu)) return;
      std::vector<double> runs;
      for (int i = 0; i < 3; ++i) runs.push_back(probe.Run());
      speeds.emplace_back(SpreadOf(runs).median, cpu);
    }
    std::sort(speeds.begin(), speeds.end());
    cpu_ = speeds.front().second;
    // This process — the program, and the floor's reading of its rows — on the next two
    // fastest processors, beside the server's rather than on it, for the same reason: every
    // thread it has, and those it makes later, which take the affinity of their maker.
    if (speeds.size() > 2) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (const int k : {1, 2}) CPU_SET(speeds[size_t(k)].second, &set);
      bool pinned = true;
      for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        pinned =
            sched_setaffinity(std::stoi(task.path().filename().string()), sizeof set, &set) == 0 &&
            pinned;
      if (pinned)
        client_ = std::to_string(speeds[1].second) + " and " + std::to_string(speeds[2].second);
    }
  }

  // Pins every backend of the database now there, the floor's just made among them; true when
  // all could be.
  bool PinAll(int cpu = -1) {
    if (cpu < 0) cpu = cpu_;
    if (cpu < 0) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    const std::string pids =
        Exec(stats_,
             "SELECT string_agg(pid::text, ' ') FROM pg_stat_activity WHERE "
             "datname = current_database() AND backend_type = 'client backend'");
    std::istringstream in(pids);
    for (int pid = 0; in >> pid;) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      comm >> name;
      if (name != "postgres") {
        why_ = "the backends are not this machine's postgres processes";
        cpu_ = -1;
        return false;
      }
      if (sched_setaffinity(pid, sizeof set, &set) != 0) {
        why_ = "the backends may not be moved by this user";
        cpu_ = -1;
        return false;
      }
    }
    return true;
  }

  std::string Said() const {
    if (cpu_ < 0) return "server processes not pinned: " + why_;
    return "server processes on processor " + std::to_string(cpu_) +
           (client_.empty() ? std::string() : ", this process on " + client_);
  }

 private:
  PGconn* stats_;
  int cpu_ = -1;
  std::string client_;  // the processors of this process
  std::string why_;
};

QStringList BenchSchemas() {
  QStringList schemas;
  for (int s = 1; s <= Schemas; ++s) schemas.append(QStringLiteral("bench_%1").arg(s));
  return schemas;
}

using TProgram = benchkit::ListProgram;

// The connection window on the bench database of Tables: the list of its TABLE node holds
// exactly the tables, that of its node of the first schema a tenth of them.
class TListWindow : public benchkit::ListWindow {
 public:
  TListWindow(TProgram& program, const Params& params, int tables)
      : ListWindow(program, params, QString::fromStdString(DatabaseOf(tables)), BenchSchemas()),
        tables_(tables) {}

  // The TABLE node clicked (all the tables), or its node of the first schema (a tenth of them):
  // the seconds from the click to the list filled and painted (see benchkit::ListWindow).
  double Open(bool whole, int interval = 0, std::vector<double>* latencies = nullptr) {
    return ListWindow::Open(whole, whole ? tables_ : tables_ / Schemas, interval, latencies);
  }

 private:
  int tables_;
};

// The statements of the current database in pg_stat_statements, and the JIT functions they
// compiled (-1 on servers whose statistics do not count them).
struct TStatementCount {
  int Calls = 0;
  long JitFunctions = 0;
};

TStatementCount CountStatements(PGconn* stats) {
  const std::string where =
      " FROM pg_stat_statements s JOIN pg_database d ON d.oid = s.dbid WHERE d.datname = "
      "current_database() AND s.query NOT LIKE '%pg_stat_statements%'";
  TStatementCount count;
  count.Calls = std::stoi(Exec(stats, "SELECT coalesce(sum(calls), 0)" + where));
  const bool counted = Exec(stats,
                            "SELECT count(*) FROM pg_attribute WHERE attrelid = "
                            "'pg_stat_statements'::regclass AND attname = 'jit_functions'") == "1";
  count.JitFunctions =
      counted ? std::stol(Exec(stats, "SELECT coalesce(sum(jit_functions), 0)" + where)) : -1;
  return count;
}

long ResidentKb() {
  malloc_trim(0);
  return StatusKb("VmRSS");
}

// The memory of one list: what the filled list keeps per row, its peak per row while filling,
// and psql's peak per row for the same statement's rows.
struct TMemory {
  double RetainedKbPerRow = 0, PeakKbPerRow = 0, PsqlKbPerRow = 0;
};

// A block of pairs: the list's layout (detailed or short), the option Progress, and whether the
// probe clicked while the program listed.
using TBlock = std::tuple<bool, bool, bool>;

std::string BlockName(const TBlock& block) {
  const auto [treeData, progress, clicked] = block;
  return std::string(treeData ? "detailed" : "short") + " list, Progress " +
         (progress ? "on" : "off") + (clicked ? ", clicks" : "");
}

// The figures of one size of the schema.
struct TSize {
  int Tables = 0;
  std::map<TBlock, std::vector<double>> Ours, Warm;
  // The first listing of new connection windows, and the statement's first run on fresh backends.
  std::vector<double> FirstOurs, FirstFresh;
  std::map<bool, TMemory> Memory;  // by layout
  std::vector<double> Latencies;   // of the probe's clicks while the program listed
  TStatementCount Counted;         // one list of the whole kind node
  std::string Pinned;              // where the server processes ran
};

// Every clicked list is timed: the interval of the clicks, as the user who measured it clicked.
constexpr int kClickMilliseconds = 300;

bool ShortOnly() {
  const char* only = std::getenv("TARVENIX_BENCH_SHORT");
  return only && std::string(only) == "1";
}

TSize Measure(TProgram& program, const Params& base, int tables, int pairs) {
  TSize size;
  size.Tables = tables;
  Params params = base;
  params["dbname"] = DatabaseOf(tables);
  Conn stats = Connect(params);
  AppOption.TreeData = false;
  AppOption.Progress = TqoOption{}.Progress;

  // The first listing, before any other window of this size has listed: a connection window
  // opened anew (untimed) lists its TABLE node, against a fresh backend's first run of the same
  // statement (its connection made untimed), in alternating order.
  for (int i = 0; i < pairs; ++i) {
    TListWindow anew(program, params, tables);
    const auto fresh = [&] {
      TWarmStatement first(params, anew.Statement(false), false);
      size.FirstFresh.push_back(first.Run());
    };
    if (i % 2 == 1) fresh();
    size.FirstOurs.push_back(anew.Open(true));
    if (i % 2 == 0) fresh();
  }

  TListWindow w(program, params, tables);
  TServerPin pin(params, stats.get(), w.Statement(false));
  size.Pinned = pin.Said();
  for (const bool treeData : {false, true}) {
    if (treeData && ShortOnly()) continue;
    for (const bool progress : {true, false}) {
      AppOption.TreeData = treeData;
      AppOption.Progress = progress;
      w.Open(true);  // warm-up of both sides
      TWarmStatement warm(params, w.Statement(treeData));
      pin.PinAll();
      for (const bool clicked : {false, true}) {
        const TBlock block{treeData, progress, clicked};
        auto& ours = size.Ours[block];
        auto& floor = size.Warm[block];
        const auto list = [&] {
          ours.push_back(w.Open(true, clicked ? kClickMilliseconds : 0, &size.Latencies));
        };
        for (int i = 0; i < pairs; ++i) {
          // The order alternates, so that neither side always meets the other's leftovers.
          if (i % 2 == 0) list();
          floor.push_back(warm.Run());
          if (i % 2 == 1) list();
        }
      }
      if (w.List().ItemCount() != tables || warm.Rows() != tables)
        throw std::runtime_error("the list holds " + std::to_string(w.List().ItemCount()) +
                                 " rows, not " + std::to_string(tables));
      std::printf("  %d tables, %s list, Progress %s: done, load %.1f\n", tables,
                  treeData ? "detailed" : "short", progress ? "on" : "off",
                  benchkit::LoadAverage());
      std::fflush(stdout);
    }
  }

  // Memory of each list: kept by the filled list, and at its peak while filling, from the empty
  // list on; psql's peak for the same rows beyond its peak for one row.
  AppOption.Progress = false;
  const long psqlBase = RunPsql(params, QStringLiteral("SELECT 1")).PeakKb;
  for (const bool treeData : {false, true}) {
    if (ShortOnly()) continue;
    AppOption.TreeData = treeData;
    w.Open(false);  // the columns of the layout made, a tenth of the rows listed
    w.Clear();
    const long before = ResidentKb();
    benchkit::ResetPeak();
    w.Open(true);
    const long peak = StatusKb("VmHWM");
    const long after = ResidentKb();
    TMemory& m = size.Memory[treeData];
    m.RetainedKbPerRow = double(after - before) / tables;
    m.PeakKbPerRow = double(peak - before) / tables;
    m.PsqlKbPerRow = double(RunPsql(params, w.Statement(treeData)).PeakKb - psqlBase) / tables;
  }

  // TARVENIX_SCREENSHOT=<file.png>: a picture of the main window with the list of one schema.
  if (const char* shot = std::getenv("TARVENIX_SCREENSHOT")) {
    w.Open(false);
    program.Main().grab().save(QString::fromLocal8Bit(shot));
  }

  // The statements of one list of the whole kind node, and the JIT they paid.
  AppOption.TreeData = !ShortOnly();
  w.Clear();
  Exec(stats.get(), "SELECT pg_stat_statements_reset()");
  w.Open(true);
  size.Counted = CountStatements(stats.get());
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  if (!benchkit::UseDisplay(argv[0])) return 2;
  const char* env = std::getenv("TARVENIX_TEST_PG");
  const std::string conninfo = argc > 1 && *argv[1] ? argv[1] : env ? env : "";
  const int tables = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int pairs = std::max(5, argc > 3 ? std::atoi(argv[3]) : 5);
  if (conninfo.empty() || tables < 100) {
    std::fprintf(stderr,
                 "usage: bench_objectlist_tables [conninfo] [tables >= 100] [pairs >= 5]\n");
    return 2;
  }
  try {
    benchkit::ProgramApp app;
    AppOption.ShowLevel1 = true;
    AppOption.ShowTable = true;
    AppOption.Find = AppOption.FindAuto = true;
    AppOption.KeepAliveInterval = 0;
    const Params params = ParseConninfo(conninfo);
    PrepareDatabase(params, tables);
    PrepareDatabase(params, tables / 10);
    TProgram program;
    const double load0 = benchkit::LoadAverage();
    const TSize large = Measure(program, params, tables, pairs);
    const TSize small = Measure(program, params, tables / 10, pairs);

    Goals goals;
    const auto ratio = [](const std::vector<double>& ours, const std::vector<double>& floor) {
      return SpreadOf(Ratios(ours, floor));
    };
    for (const TSize* size : {&large, &small}) {
      std::printf("object list of %d tables, %d pairs each (medians [ranges]), %s\n", size->Tables,
                  pairs, size->Pinned.c_str());
      const auto print = [](const std::string& what, const std::string& floorName,
                            const std::vector<double>& ours, const std::vector<double>& floor) {
        const auto a = SpreadOf(ours), b = SpreadOf(floor), r = SpreadOf(Ratios(ours, floor));
        std::printf(
            "  %-34s tarvenix %7.1f ms [%.1f-%.1f]  %s %7.1f ms [%.1f-%.1f]  ratio %.2f "
            "[%.2f-%.2f]\n",
            what.c_str(), a.median * 1000, a.min * 1000, a.max * 1000, floorName.c_str(),
            b.median * 1000, b.min * 1000, b.max * 1000, r.median, r.min, r.max);
      };
      print("first listing, short list", "fresh backend", size->FirstOurs, size->FirstFresh);
      for (const auto& [block, ours] : size->Ours)
        print(BlockName(block), "warm statement", ours, size->Warm.at(block));
      for (const auto& [treeData, m] : size->Memory)
        std::printf(
            "  memory per row of the %-8s list: %.2f KiB kept, %.2f KiB at the peak; psql's "
            "peak %.2f KiB\n",
            treeData ? "detailed" : "short", m.RetainedKbPerRow, m.PeakKbPerRow, m.PsqlKbPerRow);
      std::printf("  one list: %d statements, %ld JIT functions compiled\n", size->Counted.Calls,
                  size->Counted.JitFunctions);
    }
    std::printf("load average: %.1f at the start, %.1f at the end (%ld cores)\n", load0,
                benchkit::LoadAverage(), sysconf(_SC_NPROCESSORS_ONLN));
    // The ratios are goals from ten thousand tables on; below, the statement weighs little
    // beside the rest, and they are printed for a look.
    if (tables >= 10000) {
      goals.AtMost("first listing: ratio to a fresh backend's statement",
                   ratio(large.FirstOurs, large.FirstFresh).median, 1.5);
      for (const auto& [block, ours] : large.Ours)
        goals.AtMost(BlockName(block) + ": ratio to the warm statement",
                     ratio(ours, large.Warm.at(block)).median, 1.5);
    }
    // The detailed list's statement reads every table's files for its size, and grows faster
    // than its rows once the file system's caches no longer hold them all: the program's growth
    // may follow the statement's own, and no more.
    for (const bool progress : {true, false}) {
      const TBlock block{true, progress, false};
      if (!large.Ours.count(block)) continue;
      const double warmGrowth =
          SpreadOf(large.Warm.at(block)).median / SpreadOf(small.Warm.at(block)).median;
      goals.AtMost(BlockName(block) + ": growth at ten times the tables (the statement's own " +
                       std::to_string(warmGrowth).substr(0, 5) + ")",
                   SpreadOf(large.Ours.at(block)).median / SpreadOf(small.Ours.at(block)).median,
                   std::max(11.0, 1.1 * warmGrowth));
    }
    for (const auto& [treeData, m] : large.Memory)
      goals.AtMost(
          std::string(treeData ? "detailed" : "short") + " list: peak memory per row to psql's",
          m.PeakKbPerRow / m.PsqlKbPerRow, 1.5);
    goals.Holds("the program's statements paid no JIT",
                large.Counted.JitFunctions <= 0 && small.Counted.JitFunctions <= 0);
    goals.Holds("one list sends as many statements at both sizes",
                large.Counted.Calls == small.Counted.Calls);
    std::vector<double> latencies = large.Latencies;
    latencies.insert(latencies.end(), small.Latencies.begin(), small.Latencies.end());
    benchkit::ReportClicks(goals, latencies);
    return goals.ExitCode();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_objectlist_tables: %s\n", e.what());
    return 1;
  }
}
