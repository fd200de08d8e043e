// Script output of a schema of routines, sequences and types, against pg_dump -s -n of the same
// schema, in the same run: the connection window lists the schema (its node, every kind), all
// rows are selected and the object list's script command writes them into one file, headless.
// Wall time of each side in pairs, medians with their ranges, and the statements the program
// sent (counted by its connection) for every row and for a tenth of the rows; also the program's
// cold first run in a fresh process of its own (start, log-on, the list, the script) against
// pg_dump's whole process. Exits with 1 when a goal is missed: the warm ratio to pg_dump at most
// 1.5, the cold one too from 10,000 routines on (below, the start of the program's process
// weighs more than the objects), and the statements the same for every row and for a tenth.
//
//   bench_script_kinds [conninfo] [routines] [pairs]   defaults: $TARVENIX_TEST_PG, 1000, 5
//   TARVENIX_SCRIPT_COPY=<file>   also keeps the script of the whole schema in that file
//
// The objects live in the database tvx_bench_kinds, schema bench_kinds: the routines (SQL
// functions with arguments, defaults and comments, one in ten a procedure), and three tenths of
// their number each of sequences (with comments) and of types (composite and enum, half each);
// made on the first run, kept after.
#include "scriptbench.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace scriptbench;

namespace {

const char* const BenchDatabase = "tvx_bench_kinds";
const char* const BenchSchema = "bench_kinds";

// The schema holds exactly the objects for `routines` routines; its comment tells the count.
void PrepareDatabase(const Params& params, int routines) {
  Conn conn = ConnectToBenchDatabase(params, BenchDatabase);
  const std::string mark = "objects for " + std::to_string(routines) + " routines";
  if (Exec(conn.get(), std::string("SELECT obj_description(oid, 'pg_namespace') FROM "
                                   "pg_namespace WHERE nspname = '") +
                           BenchSchema + "'") == mark)
    return;
  std::printf("creating %s ...\n", mark.c_str());
  std::fflush(stdout);
  const std::string s = BenchSchema;
  Exec(conn.get(), "DROP SCHEMA IF EXISTS " + s + " CASCADE");
  Exec(conn.get(), "CREATE SCHEMA " + s);
  const auto loop = [&](int count, const std::string& body) {
    // A few hundred objects per transaction keep the lock table within its default size.
    for (int from = 1; from <= count; from += 200)
      Exec(conn.get(), "DO $$ BEGIN FOR i IN " + std::to_string(from) + " .. " +
                           std::to_string(std::min(count, from + 199)) + " LOOP " + body +
                           " END LOOP; END $$");
  };
  loop(routines,
       "IF i % 10 = 0 THEN EXECUTE format('CREATE PROCEDURE " + s +
           ".p_%s(INOUT x int, y text DEFAULT ''a'') LANGUAGE sql AS ''SELECT x + %s''', i, i); "
           "ELSE EXECUTE format('CREATE FUNCTION " +
           s +
           ".f_%s(a int, b text DEFAULT ''x'') RETURNS text LANGUAGE sql STABLE AS "
           "''SELECT b || (a + %s)''; COMMENT ON FUNCTION " +
           s + ".f_%s(int, text) IS %L', i, i, i, '関数 ' || i); END IF;");
  const int others = routines * 3 / 10;
  loop(others, "EXECUTE format('CREATE SEQUENCE " + s + ".s_%s INCREMENT 5 CACHE 10; " +
                   "COMMENT ON SEQUENCE " + s + ".s_%s IS %L', i, i, 'シーケンス ' || i);");
  loop(others, "IF i % 2 = 0 THEN EXECUTE format('CREATE TYPE " + s +
                   ".c_%s AS (id int, name text, at timestamptz)', i); ELSE EXECUTE "
                   "format('CREATE TYPE " +
                   s + ".e_%s AS ENUM (''a'', ''b'', ''c'')', i); END IF;");
  Exec(conn.get(), "COMMENT ON SCHEMA " + s + " IS '" + mark + "'");
  Exec(conn.get(), "ANALYZE");
}

// The connection window on the schema's node, every kind shown, as the user opens it.
TfrmObject* OpenSchema(TScriptBench& bench, Params params) {
  params["dbname"] = BenchDatabase;
  AppOption.ShowFunc = AppOption.ShowProc = AppOption.ShowSeq = AppOption.ShowType = true;
  return bench.Open(params, BenchDatabase, {QString::fromLatin1(BenchSchema)});
}

// The child process of a cold run: the program's first script output of every row of the
// schema's node in a process of its own.
int ColdChild(const Params& params) {
  QTemporaryDir home;
  UseHome(home);
  const QString file = home.path() + "/cold.sql";
  TScriptBench bench(file);
  OpenSchema(bench, params);
  bench.Run(file, [](int) { return true; });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // bench_script_kinds --cold conninfo: one cold run (see ColdChild).
  const bool cold = argc == 3 && std::strcmp(argv[1], "--cold") == 0;
  QTemporaryDir home;
  UseHome(home);
  TApplication app(argc, argv);
  if (cold) {
    try {
      return ColdChild(ParseConninfo(argv[2]));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_script_kinds --cold: %s\n", e.what());
      return 1;
    }
  }
  const char* env = std::getenv("TARVENIX_TEST_PG");
  const std::string conninfo = argc > 1 && *argv[1] ? argv[1] : env ? env : "";
  const int routines = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int pairs = std::max(5, argc > 3 ? std::atoi(argv[3]) : 5);
  if (conninfo.empty() || routines < 10) {
    std::fprintf(stderr, "usage: bench_script_kinds [conninfo] [routines >= 10] [pairs >= 5]\n");
    return 2;
  }
  try {
    Params params = ParseConninfo(conninfo);
    PrepareDatabase(params, routines);

    // ---- Cold: a fresh process for each run of ours ----
    Params dumped = params;
    dumped["dbname"] = BenchDatabase;
    std::vector<double> coldOurs, coldDump;
    {
      const QStringList args{QStringLiteral("--cold"), ConninfoText(params)};
      const QString self = QCoreApplication::applicationFilePath();
      benchkit::TimeProcess(self, args);  // warm-up of the server's caches, both sides
      TimePgDump(dumped, BenchSchema);
      for (int i = 0; i < pairs; ++i) {
        coldOurs.push_back(benchkit::TimeProcess(self, args));
        coldDump.push_back(TimePgDump(dumped, BenchSchema));
      }
    }

    const QString file = home.path() + "/bench_kinds.sql";
    TScriptBench bench(file);
    TfrmObject* form = OpenSchema(bench, params);
    params["dbname"] = BenchDatabase;
    const int rows = form->lstObject->ItemCount();
    const int expected = routines + 2 * (routines * 3 / 10);
    if (rows != expected)
      throw std::runtime_error("the list holds " + std::to_string(rows) + " rows, not " +
                               std::to_string(expected));

    const auto all = [](int) { return true; };
    bench.Run(file, all);  // warm-up of both sides
    if (const char* copy = std::getenv("TARVENIX_SCRIPT_COPY")) {
      QFile::remove(QString::fromLocal8Bit(copy));
      if (!QFile::copy(file, QString::fromLocal8Bit(copy)))
        std::fprintf(stderr, "cannot copy the script to %s\n", copy);
    }
    TimePgDump(params, BenchSchema);
    std::vector<double> ours, dump;
    TScriptBench::TRun last;
    for (int i = 0; i < pairs; ++i) {
      last = bench.Run(file, all);
      ours.push_back(last.seconds);
      dump.push_back(TimePgDump(params, BenchSchema));
    }
    const TScriptBench::TRun tenth = bench.Run(file, [](int row) { return row % 10 == 0; });
    std::printf(
        "script output of %d routines, %d sequences and %d types (%d rows, one file, %.1f KiB), "
        "%d pairs each\n",
        routines, routines * 3 / 10, routines * 3 / 10, last.rows, last.bytes / 1024.0, pairs);
    const auto side = [](const char* what, const std::vector<double>& a,
                         const std::vector<double>& b) {
      const auto x = benchkit::SpreadOf(a), y = benchkit::SpreadOf(b);
      const auto r = benchkit::SpreadOf(benchkit::Ratios(a, b));
      std::printf(
          "  %-14s tarvenix %7.3f s [%.3f-%.3f]  pg_dump -s -n %7.3f s [%.3f-%.3f]  ratio "
          "%.2f [%.2f-%.2f]\n",
          what, x.median, x.min, x.max, y.median, y.min, y.max, r.median, r.min, r.max);
      return r.median;
    };
    const double coldRatio = side("cold process", coldOurs, coldDump);
    const double warmRatio = side("warm", ours, dump);
    std::printf("  statements sent: %llu for %d rows, %llu for %d rows\n",
                static_cast<unsigned long long>(last.statements), last.rows,
                static_cast<unsigned long long>(tenth.statements), tenth.rows);
    benchkit::Goals goals;
    goals.AtMost("warm: ratio to pg_dump", warmRatio, 1.5);
    if (routines >= 10000) goals.AtMost("cold process: ratio to pg_dump", coldRatio, 1.5);
    goals.Holds("the statements sent are the same for every row and for a tenth",
                last.statements == tenth.statements);
    return goals.ExitCode();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_script_kinds: %s\n", e.what());
    return 1;
  }
}
