// Opening the object list of one kind over 10,000 tables: the connection window's tree node is
// selected and the list filled (statement, columns, rows, sort, paint), against psql running the
// same catalog statement in the same run (its whole run, and the statement alone as its \timing
// reports it). Also counts the statements one list sends, for 1,000 and for 10,000 tables, which
// must be the same.
//
//   bench_objectlist_tables [conninfo]      conninfo defaults to $TARVENIX_TEST_PG
//   TARVENIX_SCREENSHOT=<file.png>           also saves a picture of the filled window
//
// The tables live in the database tvx_bench_objlist (10 schemas × 1,000 tables, each with a
// primary key, an index and a comment); it is made on the first run and kept for later ones.
#include "benchkit.h"
#include "controls/qocomctrls.h"
#include "platform/db/db.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "workspace/fobject_browse.h"
#include "workspace/fobject_listsql.h"

#include <libpq-fe.h>

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
using benchkit::Median;
using benchkit::Now;
using benchkit::Params;
using benchkit::ParseConninfo;
using benchkit::UseHome;

constexpr int Schemas = 10;
constexpr int TablesPerSchema = 1000;
const char* const BenchDatabase = "tvx_bench_objlist";

void PrepareDatabase(const Params& params) {
  Conn conn = ConnectToBenchDatabase(params, BenchDatabase);
  Exec(conn.get(), "CREATE EXTENSION IF NOT EXISTS pg_stat_statements");
  const std::string have = Exec(conn.get(),
                                "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON "
                                "n.oid = c.relnamespace WHERE n.nspname LIKE 'bench\\_%' "
                                "AND c.relkind = 'r'");
  if (have == std::to_string(Schemas * TablesPerSchema)) return;
  std::printf("creating %d tables ...\n", Schemas * TablesPerSchema);
  std::fflush(stdout);
  for (int s = 1; s <= Schemas; ++s) {
    Exec(conn.get(), "DROP SCHEMA IF EXISTS bench_" + std::to_string(s) + " CASCADE");
    Exec(conn.get(), "CREATE SCHEMA bench_" + std::to_string(s));
    // A few hundred tables per transaction keep the lock table within its default size.
    for (int from = 1; from <= TablesPerSchema; from += 200) {
      Exec(conn.get(),
           "DO $$ BEGIN FOR i IN " + std::to_string(from) + " .. " + std::to_string(from + 199) +
               " LOOP EXECUTE format('CREATE TABLE bench_" + std::to_string(s) +
               ".t_%s (id int PRIMARY KEY, v text); CREATE INDEX ON bench_" + std::to_string(s) +
               ".t_%s (v); COMMENT ON TABLE bench_" + std::to_string(s) +
               ".t_%s IS %L', i, i, i, 'テーブル ' || i); END LOOP; END $$");
    }
  }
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

// psql's whole run (start, connection, statement, output) and the statement alone as psql's
// \timing reports it, both in seconds.
struct TPsqlTime {
  double Run = 0;
  double Statement = 0;
};

TPsqlTime TimePsql(const Params& params, const QString& sql) {
  QString conninfo;
  for (const auto& [k, v] : params)
    conninfo += QString::fromStdString(k) + u'=' + QString::fromStdString(v) + u' ';
  const double t0 = Now();
  QProcess psql;
  psql.start(
      QStringLiteral("psql"),
      {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
       QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-c"),
       QStringLiteral("\\timing on"), QStringLiteral("-c"), sql, QStringLiteral("-d"), conninfo});
  if (!psql.waitForFinished(120000) || psql.exitCode() != 0)
    throw std::runtime_error("psql failed: " + psql.readAllStandardError().toStdString());
  TPsqlTime time;
  time.Run = Now() - t0;
  // "Time: 123.456 ms" on standard output (the rows go to /dev/null).
  const QString out = QString::fromLocal8Bit(psql.readAllStandardOutput());
  const qsizetype at = out.indexOf(QStringLiteral("Time: "));
  if (at < 0) throw std::runtime_error("psql printed no time: " + out.toStdString());
  time.Statement = out.mid(at + 6).section(u' ', 0, 0).toDouble() / 1000;
  return time;
}

struct TWindow {
  QWidget window;
  TqoTreeView* tree = new TqoTreeView(&window);
  TqoListView* list = new TqoListView(&window);
  QComboBox* find = new QComboBox(&window);
  TFDConnection conn;
  TFDQuery query, types;
  QString viewType, state;
  TObjectListContext context;

  explicit TWindow(const Params& params) {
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
    conn.Params.SetValues("Database", BenchDatabase);
    conn.Params.SetValues("User_Name", value("user"));
    conn.Params.SetValues("Password", value("password"));
    conn.Open();
    query.SetConnection(&conn);
    types.SetConnection(&conn);
    context = {tree,  list,      find,   &query, &types, BenchDatabase, "public", 2, true, 150000,
               false, &viewType, &state, {},     {}};
  }

  // The kind node TABLE, or the node of one schema under it.
  void Select(const QString& schema) {
    TObjectTreeContext t{
        tree, BenchDatabase, "public", 2, true, 150000, false, [&](QStringList& list) {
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

int StatementCount(PGconn* stats) {
  return std::stoi(Exec(stats,
                        "SELECT coalesce(sum(calls), 0) FROM pg_stat_statements s JOIN "
                        "pg_database d ON d.oid = s.dbid WHERE d.datname = current_database() "
                        "AND s.query NOT LIKE '%pg_stat_statements%'"));
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir home;
  UseHome(home);
  QApplication app(argc, argv);
  const char* env = std::getenv("TARVENIX_TEST_PG");
  const std::string conninfo = argc > 1 ? argv[1] : env ? env : "";
  if (conninfo.empty()) {
    std::fprintf(stderr, "usage: bench_objectlist_tables conninfo (or set TARVENIX_TEST_PG)\n");
    return 2;
  }
  try {
    TqosubUnit unit;
    AppOption.ShowLevel0 = AppOption.ShowLevel1 = true;
    AppOption.ShowTable = true;
    AppOption.Find = AppOption.FindAuto = true;
    Params params = ParseConninfo(conninfo);
    PrepareDatabase(params);
    params["dbname"] = BenchDatabase;
    Conn stats = Connect(params);

    // The tree shows the ten schemas of the tables (the configured list, display mode 2), so the
    // list of the kind node holds exactly the 10,000 tables.
    TObjectListFilter all;
    for (int s = 1; s <= Schemas; ++s) all.Schemas.append(QStringLiteral("bench_%1").arg(s));
    AppRegistry->OpenKey(ObjectTreeKey(BenchDatabase), true);
    AppRegistry->WriteString(QStringLiteral("Schema"), all.Schemas.join(QStringLiteral("\r\n")));
    AppRegistry->CloseKey();
    TWindow w(params);
    for (const bool treeData : {false, true}) {
      for (const bool progress : {true, false}) {
        AppOption.TreeData = treeData;
        AppOption.Progress = progress;
        const QString sql =
            Literal(ObjectListStatement(ObjectTypeToName(ot::Table), treeData, 150000, false, all));
        w.Select({});
        w.Open();  // warm-up of both sides
        TimePsql(params, sql);
        std::vector<double> ours, psql, statement;
        for (int i = 0; i < 5; ++i) {
          w.Select({});
          ours.push_back(w.Open());
          const TPsqlTime p = TimePsql(params, sql);
          psql.push_back(p.Run);
          statement.push_back(p.Statement);
        }
        const double a = Median(ours), b = Median(psql), c = Median(statement);
        std::printf(
            "%-16s Progress %-3s rows %6d  tarvenix %7.1f ms  psql %7.1f ms  ratio %.2f"
            "  (statement alone in psql %7.1f ms, ratio %.2f)\n",
            treeData ? "kind list" : "short kind list", progress ? "on" : "off",
            w.list->ItemCount(), a * 1000, b * 1000, a / b, c * 1000, a / c);
      }
    }

    // TARVENIX_SCREENSHOT=<file.png>: a picture of the tree and the filled kind list.
    if (const char* shot = std::getenv("TARVENIX_SCREENSHOT")) {
      AppOption.TreeData = true;
      w.Select(QStringLiteral("bench_1"));
      w.Open();
      w.window.grab().save(QString::fromLocal8Bit(shot));
    }

    // Statements per list: one schema (1,000 tables) against all (10,000 tables).
    AppOption.TreeData = true;
    int counts[2];
    int rows[2];
    for (int i = 0; i < 2; ++i) {
      w.Select(i == 0 ? QStringLiteral("bench_1") : QString());
      Exec(stats.get(), "SELECT pg_stat_statements_reset()");
      w.Open();
      counts[i] = StatementCount(stats.get());
      rows[i] = w.list->ItemCount();
    }
    std::printf("statements per list: %d for %d tables, %d for %d tables\n", counts[0], rows[0],
                counts[1], rows[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_objectlist_tables: %s\n", e.what());
    return 1;
  }
  return 0;
}
