// Script output of a schema shaped like a real application's, against pg_dump -s -n of the same
// schema, in the same run: tables with keys, indexes and triggers, views over them and over each
// other, materialized views, SQL and PL/pgSQL functions; the connection window lists the schema
// (its node, every kind), all rows are selected and the object list's script command writes
// them into one file, headless. Wall time of each side in pairs, medians with their ranges, and
// the statements the program sent for every row and for a tenth of the rows; also the
// program's cold first run in a fresh process of its own (start, log-on, the list, the script)
// against pg_dump's whole process. Exits with 1 when a goal is missed: the warm ratio to pg_dump
// at most 1.5, and the statements the same for every row and for a tenth.
//
//   bench_script_mixed [conninfo] [objects] [pairs]   defaults: $TARVENIX_TEST_PG, 1000, 5
//   TARVENIX_SCRIPT_COPY=<file>   also keeps the script of the whole schema in that file
//
// The objects live in the database tvx_bench_mixed, schema bench_mixed: of `objects`, a tenth
// tables (a key, a unique code, an index, a comment; one in five with a trigger), three tenths
// views (each over a table or over the view before it, with a comment), a twentieth
// materialized views, and the rest functions (SQL and PL/pgSQL, with comments); made on the
// first run, kept after.
#include "scriptbench.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace scriptbench;

namespace {

const char* const BenchDatabase = "tvx_bench_mixed";
const char* const BenchSchema = "bench_mixed";

struct TShape {
  int Tables, Views, MViews, Functions;
};

TShape ShapeOf(int objects) {
  TShape shape;
  shape.Tables = objects / 10;
  shape.Views = objects * 3 / 10;
  shape.MViews = objects / 20;
  shape.Functions = objects - shape.Tables - shape.Views - shape.MViews;
  return shape;
}

// The schema holds exactly the objects for `objects`; its comment tells the count.
void PrepareDatabase(const Params& params, int objects) {
  Conn conn = ConnectToBenchDatabase(params, BenchDatabase);
  const std::string mark = "mixed objects: " + std::to_string(objects);
  if (Exec(conn.get(), std::string("SELECT obj_description(oid, 'pg_namespace') FROM "
                                   "pg_namespace WHERE nspname = '") +
                           BenchSchema + "'") == mark)
    return;
  std::printf("creating %s ...\n", mark.c_str());
  std::fflush(stdout);
  const TShape shape = ShapeOf(objects);
  const std::string s = BenchSchema;
  Exec(conn.get(), "DROP SCHEMA IF EXISTS " + s + " CASCADE");
  Exec(conn.get(), "CREATE SCHEMA " + s);
  Exec(conn.get(), "CREATE FUNCTION " + s +
                       ".touch() RETURNS trigger LANGUAGE plpgsql AS "
                       "'BEGIN NEW.v := coalesce(NEW.v, ''x''); RETURN NEW; END'");
  const auto loop = [&](int count, const std::string& body) {
    // A few hundred objects per transaction keep the lock table within its default size.
    for (int from = 1; from <= count; from += 200)
      Exec(conn.get(), "DO $$ BEGIN FOR i IN " + std::to_string(from) + " .. " +
                           std::to_string(std::min(count, from + 199)) + " LOOP " + body +
                           " END LOOP; END $$");
  };
  loop(shape.Tables,
       "EXECUTE format('CREATE TABLE " + s +
           ".t_%s (id int PRIMARY KEY, v text, n numeric(10,2) CHECK (n >= 0), code text "
           "UNIQUE); CREATE INDEX ON " +
           s + ".t_%s (v); COMMENT ON TABLE " + s +
           ".t_%s IS %L', i, i, i, 'テーブル ' || i); IF i % 5 = 0 THEN EXECUTE "
           "format('CREATE TRIGGER touch BEFORE INSERT ON " +
           s + ".t_%s FOR EACH ROW EXECUTE FUNCTION " + s + ".touch()', i); END IF;");
  // Each view reads a table, or (one in three) the view before it and a table.
  loop(shape.Views,
       "IF i % 3 = 0 THEN EXECUTE format('CREATE VIEW " + s +
           ".v_%s AS SELECT v.id, v.v, t.n FROM " + s + ".v_%s v JOIN " + s +
           ".t_%s t ON t.id = v.id WHERE t.n > 0', i, i - 1, 1 + i % " +
           std::to_string(shape.Tables) + "); ELSE EXECUTE format('CREATE VIEW " + s +
           ".v_%s AS SELECT id, v, n FROM " + s + ".t_%s WHERE code IS NOT NULL', i, 1 + i % " +
           std::to_string(shape.Tables) + "); END IF; EXECUTE format('COMMENT ON VIEW " + s +
           ".v_%s IS %L', i, 'ビュー ' || i);");
  loop(shape.MViews, "EXECUTE format('CREATE MATERIALIZED VIEW " + s +
                         ".m_%s AS SELECT id, count(*) AS c FROM " + s +
                         ".v_%s GROUP BY id', i, i);");
  loop(shape.Functions,
       "IF i % 2 = 0 THEN EXECUTE format('CREATE FUNCTION " + s +
           ".f_%s(a int, b text DEFAULT ''x'') RETURNS text LANGUAGE sql STABLE AS "
           "''SELECT b || (a + %s)''', i, i); ELSE EXECUTE format('CREATE FUNCTION " +
           s +
           ".f_%s(a int, b text DEFAULT ''x'') RETURNS text LANGUAGE plpgsql AS "
           "''BEGIN RETURN b || (a + %s); END''', i, i); END IF; EXECUTE format('COMMENT ON "
           "FUNCTION " +
           s + ".f_%s(int, text) IS %L', i, '関数 ' || i);");
  Exec(conn.get(), "COMMENT ON SCHEMA " + s + " IS '" + mark + "'");
  Exec(conn.get(), "ANALYZE");
}

// The connection window on the schema's node, every kind shown, as the user opens it.
TfrmObject* OpenSchema(TScriptBench& bench, Params params) {
  params["dbname"] = BenchDatabase;
  AppOption.ShowTable = AppOption.ShowView = AppOption.ShowMView = AppOption.ShowIndex = true;
  AppOption.ShowFunc = AppOption.ShowTrigger = AppOption.ShowConst = AppOption.ShowRule = true;
  return bench.Open(params, BenchDatabase, {QString::fromLatin1(BenchSchema)});
}

// The child process of a cold run: the program's first script output of every row of the
// schema's node in a process of its own.
int ColdChild(const Params& params) {
  QTemporaryDir home;
  UseHome(home);
  const QString file = home.path() + "/cold.sql";
  const double t0 = Now();
  TScriptBench bench(file);
  const double t1 = Now();
  OpenSchema(bench, params);
  const double t2 = Now();
  bench.Run(file, [](int) { return true; });
  const double t3 = Now();
  if (std::getenv("TARVENIX_BENCH_PHASES"))
    std::fprintf(stderr, "phases: windows %.3f s, log-on and list %.3f s, script %.3f s\n", t1 - t0,
                 t2 - t1, t3 - t2);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // bench_script_mixed --cold conninfo: one cold run (see ColdChild).
  const bool cold = argc == 3 && std::strcmp(argv[1], "--cold") == 0;
  QTemporaryDir home;
  UseHome(home);
  TApplication app(argc, argv);
  if (cold) {
    try {
      return ColdChild(ParseConninfo(argv[2]));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_script_mixed --cold: %s\n", e.what());
      return 1;
    }
  }
  const char* env = std::getenv("TARVENIX_TEST_PG");
  const std::string conninfo = argc > 1 && *argv[1] ? argv[1] : env ? env : "";
  const int objects = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int pairs = std::max(5, argc > 3 ? std::atoi(argv[3]) : 5);
  if (conninfo.empty() || objects < 100) {
    std::fprintf(stderr, "usage: bench_script_mixed [conninfo] [objects >= 100] [pairs >= 5]\n");
    return 2;
  }
  try {
    Params params = ParseConninfo(conninfo);
    PrepareDatabase(params, objects);
    const TShape shape = ShapeOf(objects);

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

    const QString file = home.path() + "/bench_mixed.sql";
    TScriptBench bench(file);
    OpenSchema(bench, params);
    params["dbname"] = BenchDatabase;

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
        "script output of %d tables, %d views, %d materialized views and %d functions (%d rows, "
        "one file, %.1f KiB), %d pairs each\n",
        shape.Tables, shape.Views, shape.MViews, shape.Functions, last.rows, last.bytes / 1024.0,
        pairs);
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
    side("cold process", coldOurs, coldDump);
    const double warmRatio = side("warm", ours, dump);
    std::printf("  statements sent: %llu for %d rows, %llu for %d rows\n",
                static_cast<unsigned long long>(last.statements), last.rows,
                static_cast<unsigned long long>(tenth.statements), tenth.rows);
    benchkit::Goals goals;
    goals.AtMost("warm: ratio to pg_dump", warmRatio, 1.5);
    goals.Holds("the statements sent are the same for every row and for a tenth",
                last.statements == tenth.statements);
    return goals.ExitCode();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_script_mixed: %s\n", e.what());
    return 1;
  }
}
