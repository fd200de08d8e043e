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
#include "admin/entrypoints.h"
#include "controls/qocomctrls.h"
#include "datatools/entrypoints.h"
#include "editors/objects/entrypoints.h"
#include "editors/tables/entrypoints.h"
#include "platform/db/db.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/prompt.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_tooloptions.h"
#include "sqltools/entrypoints.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"

#include <libpq-fe.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* const BenchDatabase = "tvx_bench_script";
const char* const BenchSchema = "bench_script";

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

using Conn = std::unique_ptr<PGconn, void (*)(PGconn*)>;

Conn Connect(const std::map<std::string, std::string>& params) {
  std::vector<const char*> keys, values;
  for (const auto& [k, v] : params) {
    keys.push_back(k.c_str());
    values.push_back(v.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  Conn conn(PQconnectdbParams(keys.data(), values.data(), 0), PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn.get()));
  return conn;
}

std::string Exec(PGconn* conn, const std::string& sql) {
  PGresult* res = PQexec(conn, sql.c_str());
  const ExecStatusType st = PQresultStatus(res);
  std::string value;
  if (st == PGRES_TUPLES_OK && PQntuples(res) > 0) value = PQgetvalue(res, 0, 0);
  const std::string error = PQresultErrorMessage(res);
  PQclear(res);
  if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) throw std::runtime_error(error);
  return value;
}

std::map<std::string, std::string> ParseConninfo(const std::string& conninfo) {
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
  if (!opts) throw std::runtime_error(err ? err : "bad conninfo");
  std::map<std::string, std::string> params;
  for (PQconninfoOption* o = opts; o->keyword; ++o)
    if (o->val && *o->val) params[o->keyword] = o->val;
  PQconninfoFree(opts);
  return params;
}

// The schema holds exactly `tables` tables t_1 .. t_<tables>.
void PrepareDatabase(std::map<std::string, std::string> params, int tables) {
  {
    Conn admin = Connect(params);
    if (Exec(admin.get(), std::string("SELECT count(*) FROM pg_database WHERE datname = '") +
                              BenchDatabase + "'") == "0")
      Exec(admin.get(), std::string("CREATE DATABASE ") + BenchDatabase);
  }
  params["dbname"] = BenchDatabase;
  Conn conn = Connect(params);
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

double TimePgDump(const std::map<std::string, std::string>& params) {
  QStringList args{QStringLiteral("-s"), QStringLiteral("-n"), QString::fromLatin1(BenchSchema),
                   QStringLiteral("-f"), QStringLiteral("/dev/null")};
  QString conninfo;
  for (const auto& [k, v] : params)
    conninfo += QString::fromStdString(k) + u'=' + QString::fromStdString(v) + u' ';
  args << QStringLiteral("-d") << conninfo;
  const double t0 = Now();
  QProcess dump;
  dump.start(QStringLiteral("pg_dump"), args);
  if (!dump.waitForFinished(600000) || dump.exitCode() != 0)
    throw std::runtime_error("pg_dump failed: " + dump.readAllStandardError().toStdString());
  return Now() - t0;
}

struct TRun {
  double seconds = 0;
  quint64 statements = 0;
  qint64 bytes = 0;
};

// The object list's script command on the first `rows` tables of the list (all when -1), or
// on its rows of the kind `kind` (every one of them).
TRun RunScript(TfrmObject& form, const QString& file, int rows, int kind = -1) {
  form.lstObject->clearSelection();
  const int n =
      rows < 0 ? form.lstObject->ItemCount() : std::min(rows, form.lstObject->ItemCount());
  for (int i = 0; i < n; ++i)
    if (kind < 0 || form.lstObject->Item(i)->ImageIndex() == kind)
      form.lstObject->Item(i)->SetSelected(true);
  const quint64 before = form.dbsMain->SentStatements();
  const double t0 = Now();
  form.actScript->trigger();
  TRun run;
  run.seconds = Now() - t0;
  run.statements = form.dbsMain->SentStatements() - before;
  if (!QFileInfo(file).isFile()) throw std::runtime_error("the script output wrote no file");
  run.bytes = QFileInfo(file).size();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir home;
  ::setenv("TARVENIX_REGISTRY", (home.path() + "/registry.reg").toLocal8Bit().constData(), 1);
  ::setenv("TARVENIX_DOCUMENTS_DIR", home.path().toLocal8Bit().constData(), 1);
  ::setenv("TARVENIX_DATA_DIR", home.path().toLocal8Bit().constData(), 1);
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
    TqosubUnit unit;
    RegisterTableEditors();
    RegisterSqlTools();
    RegisterObjectEditors();
    RegisterDataTools();
    RegisterAdminTools();
    AppOption.ShowLevel0 = AppOption.ShowLevel1 = true;
    AppOption.KeepAliveInterval = 0;
    std::map<std::string, std::string> params = ParseConninfo(conninfo);
    PrepareDatabase(params, tables);
    params["dbname"] = BenchDatabase;

    const QString file = home.path() + "/bench_script.sql";
    Neighbours.frmScriptOption.ShowOutputWindow = [&](TfrmObject*, QString& path, QString& table) {
      path = file;
      table.clear();
      return true;
    };
    const TPromptAnswererScope answers([](const TPrompt&) { return TPromptAnswer{IDOK, {}, {}}; });

    auto value = [&](const char* key) {
      auto it = params.find(key);
      return it == params.end() ? QString() : QString::fromStdString(it->second);
    };
    TfrmMain main{QStringList()};
    auto* form = new TfrmObject(&main, value("host"), value("port"), BenchDatabase,
                                QString::fromLatin1(BenchSchema), value("user"), value("password"));
    // The script options of one file for all, with the indexes (set after the main window has
    // read the options); the dialog answers itself.
    ScriptOption = TScriptOption{};
    ScriptOption.OneScript = true;
    ScriptOption.SameName = true;
    ScriptOption.Index = true;
    // The kind node TABLE of the schema lists its tables.
    TqoTreeNode* node = form->lstTree->Nodes().front();
    node = node ? node->FindName(QString::fromLatin1(BenchSchema), false) : nullptr;
    node = node ? node->FindName(QStringLiteral("TABLE"), false) : nullptr;
    if (!node) throw std::runtime_error("no TABLE node for the schema");
    form->lstTree->SetSelected(node);
    if (form->lstObject->ItemCount() != tables)
      throw std::runtime_error("the list holds " + std::to_string(form->lstObject->ItemCount()) +
                               " rows, not " + std::to_string(tables));

    RunScript(*form, file, -1);  // warm-up of both sides
    // TARVENIX_SCRIPT_COPY=<file>: keeps the script of the whole schema for a look.
    if (const char* copy = std::getenv("TARVENIX_SCRIPT_COPY")) {
      QFile::remove(QString::fromLocal8Bit(copy));
      if (!QFile::copy(file, QString::fromLocal8Bit(copy)))
        std::fprintf(stderr, "cannot copy the script to %s\n", copy);
    }
    TimePgDump(params);
    std::vector<double> ours, dump;
    TRun last;
    for (int i = 0; i < pairs; ++i) {
      last = RunScript(*form, file, -1);
      ours.push_back(last.seconds);
      dump.push_back(TimePgDump(params));
    }
    const TRun tenth = RunScript(*form, file, tables / 10);
    const double a = Median(ours), b = Median(dump);
    std::printf(
        "script output of %d tables (one file, indexes on, %.1f KiB), medians of %d pairs\n",
        tables, last.bytes / 1024.0, pairs);
    std::printf("  tarvenix %8.3f s   pg_dump -s -n %8.3f s   ratio %.2f\n", a, b, a / b);
    std::printf("  statements sent: %llu for %d tables, %llu for %d tables\n",
                static_cast<unsigned long long>(last.statements), tables,
                static_cast<unsigned long long>(tenth.statements), tables / 10);

    // The same tables among the rows of the schema's node.
    node = form->lstTree->Nodes().front()->FindName(QString::fromLatin1(BenchSchema), false);
    if (!node) throw std::runtime_error("no node for the schema");
    form->lstTree->SetSelected(node);
    const int listed = form->lstObject->ItemCount();
    RunScript(*form, file, -1, ot::Table);  // warm-up
    std::vector<double> fromSchema;
    TRun inSchema;
    for (int i = 0; i < pairs; ++i) {
      inSchema = RunScript(*form, file, -1, ot::Table);
      fromSchema.push_back(inSchema.seconds);
    }
    const double c = Median(fromSchema);
    std::printf("the same %d tables selected among the %d rows of the schema's node\n", tables,
                listed);
    std::printf("  tarvenix %8.3f s   ratio to the TABLE node %.2f   statements sent: %llu\n", c,
                c / a, static_cast<unsigned long long>(inSchema.statements));
    delete form;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_script_output: %s\n", e.what());
    return 1;
  }
  return 0;
}
