// Script output of a schema of routines, sequences and types, against pg_dump -s -n of the same
// schema, in the same run: the connection window lists the schema (its node, every kind), all
// rows are selected and the object list's script command writes them into one file, headless.
// Wall time of each side, medians of the pairs, and the statements the program sent (counted by
// its connection) for every row and for a tenth of the rows.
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

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir home;
  UseHome(home);
  QApplication app(argc, argv);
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
    params["dbname"] = BenchDatabase;

    const QString file = home.path() + "/bench_kinds.sql";
    TScriptBench bench(file);
    AppOption.ShowFunc = AppOption.ShowProc = AppOption.ShowSeq = AppOption.ShowType = true;
    TfrmObject* form = bench.Open(params, BenchDatabase, {QString::fromLatin1(BenchSchema)});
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
    const double a = Median(ours), b = Median(dump);
    std::printf(
        "script output of %d routines, %d sequences and %d types (%d rows, one file, %.1f KiB), "
        "medians of %d pairs\n",
        routines, routines * 3 / 10, routines * 3 / 10, last.rows, last.bytes / 1024.0, pairs);
    std::printf("  tarvenix %8.3f s   pg_dump -s -n %8.3f s   ratio %.2f\n", a, b, a / b);
    std::printf("  statements sent: %llu for %d rows, %llu for %d rows\n",
                static_cast<unsigned long long>(last.statements), last.rows,
                static_cast<unsigned long long>(tenth.statements), tenth.rows);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_script_kinds: %s\n", e.what());
    return 1;
  }
  return 0;
}
