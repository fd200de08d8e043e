// Opening the object list of one kind over many tables: the connection window's tree node is
// selected and the list filled (statement, columns, rows, sort, paint), against the floor of the
// same facts: the same statement text on a warm connection of the same kind (the session
// settings the program's connection and its catalog reads have, the statement run once before)
// read to its end by libpq, in alternating pairs. The program lists on a connection it has held
// open, so a fresh backend (psql's whole run) would be no floor. Also:
//   - growth: the same list over a tenth of the tables, in a database of its own;
//   - JIT: the program's own statements must pay none (counted by pg_stat_statements);
//   - memory: what the filled list keeps per row, and its peak while filling, against psql's
//     peak for the same rows;
//   - statements: one list sends as many for a tenth of the tables as for all of them.
// Prints medians of the pairs with their ranges, and exits with 1 when a goal is missed: from
// 10,000 tables on the detailed and the short list at most 1.5 times the warm statement; the
// detailed list's peak memory per row at most 1.5 times psql's; growth at most 11, or 1.1 times
// the statement's own growth where that is more; no JIT;
// statements the same at both sizes.
//
//   bench_objectlist_tables [conninfo] [tables] [pairs]   defaults: $TARVENIX_TEST_PG, 10000, 5
//   TARVENIX_SCREENSHOT=<file.png>           also saves a picture of the filled window
//
// The tables live in the database tvx_bench_objlist_<tables> (10 schemas of a tenth of the tables
// each, each table with a primary key, an index and a comment); made on the first run and kept.
#include "benchkit.h"
#include "controls/qocomctrls.h"
#include "platform/db/db.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "workspace/fobject_browse.h"
#include "workspace/fobject_listsql.h"

#include <libpq-fe.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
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
using benchkit::UseHome;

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

// The statement with its values written in, for psql.
QString Literal(const TObjectListStatement& st) {
  QString sql = st.SQL;
  // Longer names first, so that :SCHEMA1 does not take the front of :SCHEMA10.
  auto params = st.Params;
  std::sort(params.begin(), params.end(),
            [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  for (const auto& [name, value] : params)
    sql.replace(u':' + name, u'\'' + QString(value).replace(u'\'', QStringLiteral("''")) + u'\'');
  return sql;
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
  TWarmStatement(Params params, const QString& sql)
      : conn_(nullptr, PQfinish), sql_(sql.toStdString()) {
    params["client_encoding"] = "UTF8";
    params["options"] =
        "-c DateStyle=ISO -c standard_conforming_strings=on -c search_path=\"$user\",public "
        "-c jit=off -c max_parallel_workers_per_gather=0";
    conn_ = Connect(params);
    Run();  // once before: plans and catalog caches warm, as on the program's connection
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

struct TWindow {
  QWidget window;
  TqoTreeView* tree = new TqoTreeView(&window);
  TqoListView* list = new TqoListView(&window);
  QComboBox* find = new QComboBox(&window);
  TFDConnection conn;
  TFDQuery query, types;
  QString database, viewType, state;
  TObjectListContext context;

  TWindow(const Params& params, const std::string& Database)
      : database(QString::fromStdString(Database)) {
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(tree, 1);
    layout->addWidget(list, 3);
    find->hide();
    window.resize(1200, 800);
    window.show();
    auto value = [&](const char* key) {
      auto it = params.find(key);
      return it == params.end() ? QString() : QString::fromStdString(it->second);
    };
    conn.Params.SetValues("Server", value("host"));
    conn.Params.SetValues("Port", value("port"));
    conn.Params.SetValues("Database", database);
    conn.Params.SetValues("User_Name", value("user"));
    conn.Params.SetValues("Password", value("password"));
    conn.Open();
    query.SetConnection(&conn);
    types.SetConnection(&conn);
    context = {tree, list,        find,  &query,    &types, database, "public", 2,
               true, DBVersion(), false, &viewType, &state, {},       {}};
  }

  int DBVersion() {
    TFDQuery q;
    q.SetConnection(&conn);
    q.SQL.SetText(QStringLiteral("SELECT current_setting('server_version_num')"));
    q.Open();
    const int version = q.Fields()[0]->AsString().toInt();
    q.Close();
    return version;
  }

  // The kind node TABLE, or the node of one schema under it.
  void Select(const QString& schema) {
    TObjectTreeContext t{
        tree, database, "public", 2, true, context.DBVer, false, [&](QStringList& list) {
          list.clear();
          for (int s = 1; s <= Schemas; ++s) list.append(QStringLiteral("bench_%1").arg(s));
        }};
    BuildObjectTree(t);
    TqoTreeNode* node = tree->Nodes().front()->FindName(QStringLiteral("TABLE"), false);
    if (!schema.isEmpty()) node = node->FindName(schema, false);
    tree->SetSelected(node);
  }

  // From the click to the painted list.
  double Open() {
    const double t0 = Now();
    FillObjectList(context, false);
    QApplication::processEvents();
    return Now() - t0;
  }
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

// The figures of one size of the schema.
struct TSize {
  int Tables = 0;
  std::map<std::pair<bool, bool>, std::vector<double>> Ours, Warm;  // by layout and progress
  double RetainedKbPerRow = 0, PeakKbPerRow = 0, PsqlKbPerRow = 0;
  TStatementCount Counted;  // one list of the whole kind node
  int Rows = 0;
};

TSize Measure(const Params& base, int tables, int pairs) {
  TSize size;
  size.Tables = tables;
  Params params = base;
  params["dbname"] = DatabaseOf(tables);
  Conn stats = Connect(params);
  // The tree shows the ten schemas of the tables (the configured list, display mode 2), so the
  // list of the kind node holds exactly the tables.
  TObjectListFilter all;
  for (int s = 1; s <= Schemas; ++s) all.Schemas.append(QStringLiteral("bench_%1").arg(s));
  AppRegistry->OpenKey(ObjectTreeKey(QString::fromStdString(DatabaseOf(tables))), true);
  AppRegistry->WriteString(QStringLiteral("Schema"), all.Schemas.join(QStringLiteral("\r\n")));
  AppRegistry->CloseKey();
  TWindow w(params, DatabaseOf(tables));
  for (const bool treeData : {false, true}) {
    for (const bool progress : {true, false}) {
      AppOption.TreeData = treeData;
      AppOption.Progress = progress;
      const QString sql = Literal(
          ObjectListStatement(ObjectTypeToName(ot::Table), treeData, w.context.DBVer, false, all));
      w.Select({});
      w.Open();  // warm-up of both sides
      TWarmStatement warm(params, sql);
      for (int i = 0; i < pairs; ++i) {
        w.Select({});
        size.Ours[{treeData, progress}].push_back(w.Open());
        size.Warm[{treeData, progress}].push_back(warm.Run());
      }
      if (w.list->ItemCount() != tables || warm.Rows() != tables)
        throw std::runtime_error("the list holds " + std::to_string(w.list->ItemCount()) +
                                 " rows, not " + std::to_string(tables));
    }
  }

  // Memory of the detailed list: kept by the filled list, and at its peak while filling; psql's
  // peak for the same rows beyond its peak for one row.
  AppOption.TreeData = true;
  AppOption.Progress = false;
  w.Select(QStringLiteral("bench_1"));  // a small list in place of the large one
  w.Open();
  const long before = ResidentKb();
  benchkit::ResetPeak();
  w.Select({});
  w.Open();
  const long peak = StatusKb("VmHWM");
  const long after = ResidentKb();
  size.Rows = w.list->ItemCount();
  size.RetainedKbPerRow = double(after - before) / size.Rows;
  size.PeakKbPerRow = double(peak - before) / size.Rows;
  const QString sql =
      Literal(ObjectListStatement(ObjectTypeToName(ot::Table), true, w.context.DBVer, false, all));
  size.PsqlKbPerRow =
      double(RunPsql(params, sql).PeakKb - RunPsql(params, QStringLiteral("SELECT 1")).PeakKb) /
      size.Rows;

  // TARVENIX_SCREENSHOT=<file.png>: a picture of the tree and the filled kind list.
  if (const char* shot = std::getenv("TARVENIX_SCREENSHOT")) {
    w.Select(QStringLiteral("bench_1"));
    w.Open();
    w.window.grab().save(QString::fromLocal8Bit(shot));
  }

  // The statements of one list of the whole kind node, and the JIT they paid.
  w.Select({});
  Exec(stats.get(), "SELECT pg_stat_statements_reset()");
  w.Open();
  size.Counted = CountStatements(stats.get());
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir home;
  UseHome(home);
  QApplication app(argc, argv);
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
    TqosubUnit unit;
    AppOption.ShowLevel0 = AppOption.ShowLevel1 = true;
    AppOption.ShowTable = true;
    AppOption.Find = AppOption.FindAuto = true;
    const Params params = ParseConninfo(conninfo);
    PrepareDatabase(params, tables);
    PrepareDatabase(params, tables / 10);
    const TSize large = Measure(params, tables, pairs);
    const TSize small = Measure(params, tables / 10, pairs);

    Goals goals;
    for (const TSize* size : {&large, &small}) {
      std::printf("object list of %d tables, %d pairs each (medians [ranges])\n", size->Tables,
                  pairs);
      for (const bool treeData : {false, true})
        for (const bool progress : {true, false}) {
          const auto& ours = size->Ours.at({treeData, progress});
          const auto& warm = size->Warm.at({treeData, progress});
          const auto a = SpreadOf(ours), b = SpreadOf(warm), r = SpreadOf(Ratios(ours, warm));
          std::printf(
              "  %-16s Progress %-3s tarvenix %7.1f ms [%.1f-%.1f]  warm statement %7.1f ms "
              "[%.1f-%.1f]  ratio %.2f [%.2f-%.2f]\n",
              treeData ? "detailed list" : "short list", progress ? "on" : "off", a.median * 1000,
              a.min * 1000, a.max * 1000, b.median * 1000, b.min * 1000, b.max * 1000, r.median,
              r.min, r.max);
        }
      std::printf(
          "  memory per row of the detailed list: %.2f KiB kept, %.2f KiB at the peak; "
          "psql's peak %.2f KiB\n",
          size->RetainedKbPerRow, size->PeakKbPerRow, size->PsqlKbPerRow);
      std::printf("  one list: %d statements, %ld JIT functions compiled\n", size->Counted.Calls,
                  size->Counted.JitFunctions);
    }
    for (const bool treeData : {true, false}) {
      for (const bool progress : {true, false}) {
        const std::string what = std::string(treeData ? "detailed" : "short") + " list, Progress " +
                                 (progress ? "on" : "off");
        const std::pair<bool, bool> key{treeData, progress};
        // The ratio is a goal from ten thousand tables on; below, the statement weighs little
        // beside the rest, and the ratio is printed for a look.
        if (tables >= 10000)
          goals.AtMost(what + ": ratio to the warm statement",
                       SpreadOf(Ratios(large.Ours.at(key), large.Warm.at(key))).median, 1.5);
        // The detailed list's statement reads every table's files for its size, and grows faster
        // than its rows once the file system's caches no longer hold them all: the program's
        // growth may follow the statement's own, and no more.
        if (treeData) {
          const double warmGrowth =
              SpreadOf(large.Warm.at(key)).median / SpreadOf(small.Warm.at(key)).median;
          goals.AtMost(what + ": growth at ten times the tables (the statement's own " +
                           std::to_string(warmGrowth).substr(0, 5) + ")",
                       SpreadOf(large.Ours.at(key)).median / SpreadOf(small.Ours.at(key)).median,
                       std::max(11.0, 1.1 * warmGrowth));
        }
      }
    }
    goals.AtMost("detailed list: peak memory per row to psql's",
                 large.PeakKbPerRow / large.PsqlKbPerRow, 1.5);
    goals.Holds("the program's statements paid no JIT",
                large.Counted.JitFunctions <= 0 && small.Counted.JitFunctions <= 0);
    goals.Holds("one list sends as many statements at both sizes",
                large.Counted.Calls == small.Counted.Calls);
    return goals.ExitCode();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_objectlist_tables: %s\n", e.what());
    return 1;
  }
}
