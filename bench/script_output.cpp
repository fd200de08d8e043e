// Script output of the tables of one schema, against pg_dump -s -n of the same schema, in the
// same run: the connection window lists the schema's tables, all of them are selected and the
// object list's script command writes them into one file (indexes on), headless. Wall time of
// each side, medians of the pairs, and the statements the program sent (counted by its
// connection) for the full schema and for a tenth of its tables. Then the same tables selected
// in the list of the schema's node, which shows their indexes and constraints as well (seven
// rows a table): the rows not selected must cost nothing.
//
//   bench_script_output [conninfo] [tables] [pairs]   defaults: $TARVENIX_TEST_PG, 1000, 5
//   TARVENIX_SCRIPT_COPY=<file>   also keeps the script of the whole schema in that file
//
// The tables live in the database tvx_bench_script, schema bench_script (each table with a
// primary key, a unique and a check constraint, a second column with an index, a comment);
// made on the first run, kept after.
#include "scriptbench.h"
#include "services/qosub_objtype.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace scriptbench;

namespace {

const char* const BenchDatabase = "tvx_bench_script";
const char* const BenchSchema = "bench_script";

// The schema holds exactly `tables` tables t_1 .. t_<tables>.
void PrepareDatabase(const Params& params, int tables) {
  Conn conn = ConnectToBenchDatabase(params, BenchDatabase);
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

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir home;
  UseHome(home);
  QApplication app(argc, argv);
  const char* env = std::getenv("TARVENIX_TEST_PG");
  const std::string conninfo = argc > 1 && *argv[1] ? argv[1] : env ? env : "";
  const int tables = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int pairs = std::max(5, argc > 3 ? std::atoi(argv[3]) : 5);
  if (conninfo.empty() || tables < 10) {
    std::fprintf(stderr, "usage: bench_script_output [conninfo] [tables >= 10] [pairs >= 5]\n");
    return 2;
  }
  try {
    Params params = ParseConninfo(conninfo);
    PrepareDatabase(params, tables);
    params["dbname"] = BenchDatabase;

    const QString file = home.path() + "/bench_script.sql";
    TScriptBench bench(file);
    // The kind node TABLE of the schema lists its tables.
    TfrmObject* form =
        bench.Open(params, BenchDatabase, {QString::fromLatin1(BenchSchema), "TABLE"});
    ScriptOption.Index = true;
    if (form->lstObject->ItemCount() != tables)
      throw std::runtime_error("the list holds " + std::to_string(form->lstObject->ItemCount()) +
                               " rows, not " + std::to_string(tables));

    const auto all = [](int) { return true; };
    bench.Run(file, all);  // warm-up of both sides
    // TARVENIX_SCRIPT_COPY=<file>: keeps the script of the whole schema for a look.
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
    const TScriptBench::TRun tenth =
        bench.Run(file, [tables](int row) { return row < tables / 10; });
    const double a = Median(ours), b = Median(dump);
    std::printf(
        "script output of %d tables (one file, indexes on, %.1f KiB), medians of %d pairs\n",
        tables, last.bytes / 1024.0, pairs);
    std::printf("  tarvenix %8.3f s   pg_dump -s -n %8.3f s   ratio %.2f\n", a, b, a / b);
    std::printf("  statements sent: %llu for %d tables, %llu for %d tables\n",
                static_cast<unsigned long long>(last.statements), tables,
                static_cast<unsigned long long>(tenth.statements), tables / 10);

    // The same tables among the rows of the schema's node, which lists their indexes and
    // constraints too: the rows not selected must cost nothing.
    TqoTreeNode* node =
        form->lstTree->Nodes().front()->FindName(QString::fromLatin1(BenchSchema), false);
    if (!node) throw std::runtime_error("no node for the schema");
    form->lstTree->SetSelected(node);
    const int listed = form->lstObject->ItemCount();
    const auto tablesOnly = [form](int row) {
      return form->lstObject->Item(row)->ImageIndex() == ot::Table;
    };
    bench.Run(file, tablesOnly);  // warm-up
    std::vector<double> fromSchema;
    TScriptBench::TRun inSchema;
    for (int i = 0; i < pairs; ++i) {
      inSchema = bench.Run(file, tablesOnly);
      fromSchema.push_back(inSchema.seconds);
    }
    const double c = Median(fromSchema);
    std::printf("the same %d tables selected among the %d rows of the schema's node\n",
                inSchema.rows, listed);
    std::printf("  tarvenix %8.3f s   ratio to the TABLE node %.2f   statements sent: %llu\n", c,
                c / a, static_cast<unsigned long long>(inSchema.statements));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_script_output: %s\n", e.what());
    return 1;
  }
  return 0;
}
