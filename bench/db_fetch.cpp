// Fetching a large result: TFDQuery (open, walk every row, read every field AsString) against
// plain libpq (PQexec, walk PQgetvalue) on the same query, in the same run. Each side runs in
// a child process of its own, so its peak resident memory can be read honestly.
//
//   bench_db_fetch [conninfo] [rows]      conninfo defaults to $TARVENIX_TEST_PG
#include "platform/db/db.h"

#include <libpq-fe.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Query(long rows) {
  return "SELECT g AS c1, g * 2 AS c2, 'text ' || g AS c3, g::numeric / 7 AS c4,"
         " now() AS c5, g % 2 = 0 AS c6, md5(g::text) AS c7, g::float8 / 3 AS c8,"
         " 'x'::varchar(10) AS c9, NULL::int AS c10 FROM generate_series(1, " +
         std::to_string(rows) + ") g";
}

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double g_fetched = 0;  // set by a side when its result is in memory
double g_walked = 0;   // set by a side when it has read every value (before freeing anything)

// The reference: libpq alone.
long RunLibpq(const std::string& conninfo, const std::string& sql) {
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::fprintf(stderr, "libpq: %s", PQerrorMessage(conn));
    std::exit(2);
  }
  PGresult* res = PQexec(conn, sql.c_str());
  if (PQresultStatus(res) != PGRES_TUPLES_OK) {
    std::fprintf(stderr, "libpq: %s", PQerrorMessage(conn));
    std::exit(2);
  }
  g_fetched = Now();
  long sum = 0;
  const int rows = PQntuples(res), cols = PQnfields(res);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const char* v = PQgetvalue(res, r, c);
      sum += PQgetisnull(res, r, c) ? 0 : long(std::char_traits<char>::length(v));
    }
  g_walked = Now();
  PQclear(res);
  PQfinish(conn);
  return sum;
}

// The system: the data-access layer, reading every row when it opens (fmAll) or as the walk
// reaches them (fmOnDemand, the result grids' mode).
long RunLayerMode(const std::string& conninfo, const std::string& sql, TFDFetchMode mode) {
  PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), nullptr);
  TFDConnection conn;
  for (PQconninfoOption* o = opts; o && o->keyword; ++o) {
    if (!o->val) continue;
    const std::string k = o->keyword;
    const QString v = QString::fromUtf8(o->val);
    if (k == "host") conn.Params.SetValues("Server", v);
    if (k == "port") conn.Params.SetValues("Port", v);
    if (k == "dbname") conn.Params.SetValues("Database", v);
    if (k == "user") conn.Params.SetValues("User_Name", v);
    if (k == "password") conn.Params.SetValues("Password", v);
  }
  PQconninfoFree(opts);
  long sum = 0;
  try {
    conn.Open();
    TFDQuery q;
    q.SetConnection(&conn);
    q.UpdateOptions.ReadOnly = true;
    q.FetchOptions.Mode = mode;
    q.SQL.SetText(QString::fromStdString(sql));
    q.Open();
    g_fetched = Now();
    const int cols = q.FieldCount();
    std::vector<TField*> fields;
    for (int c = 0; c < cols; ++c) fields.push_back(q.Fields()[c]);
    while (!q.Eof()) {
      for (TField* f : fields) sum += f->AsString().size();
      q.Next();
    }
    g_walked = Now();
  } catch (const Exception& e) {
    std::fprintf(stderr, "layer: %s\n", e.what());
    std::exit(2);
  }
  return sum;
}

long RunLayer(const std::string& conninfo, const std::string& sql) {
  return RunLayerMode(conninfo, sql, fmAll);
}

long RunLayerOnDemand(const std::string& conninfo, const std::string& sql) {
  return RunLayerMode(conninfo, sql, fmOnDemand);
}

struct Outcome {
  double seconds = 0;
  double fetchSeconds = 0;  // until the whole result is in memory
  long maxRssKb = 0;
  long checksum = 0;  // keeps the walk from being optimised away
};

// Runs one side in a child; the parent reads the child's time and checksum from a pipe and
// its peak resident set from wait4.
Outcome RunChild(long (*side)(const std::string&, const std::string&), const std::string& conninfo,
                 const std::string& sql) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(2);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const double start = Now();
    Outcome o;
    o.checksum = side(conninfo, sql);
    o.seconds = g_walked - start;
    o.fetchSeconds = g_fetched - start;
    if (write(fds[1], &o, sizeof o) != sizeof o) _exit(3);
    _exit(0);
  }
  close(fds[1]);
  Outcome o;
  if (read(fds[0], &o, sizeof o) != sizeof o) {
    std::fprintf(stderr, "child failed\n");
    std::exit(2);
  }
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  o.maxRssKb = usage.ru_maxrss;
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("TARVENIX_TEST_PG");
  const std::string conninfo = argc > 1 ? argv[1] : (env ? env : "");
  const long rows = argc > 2 ? std::atol(argv[2]) : 1000000;
  if (conninfo.empty()) {
    std::fprintf(stderr, "usage: %s conninfo [rows]   (or set TARVENIX_TEST_PG)\n", argv[0]);
    return 2;
  }
  const std::string sql = Query(rows);
  constexpr int kRounds = 5;
  std::vector<Outcome> libpq, layer, onDemand;
  for (int i = 0; i < kRounds; ++i) {
    libpq.push_back(RunChild(RunLibpq, conninfo, sql));
    layer.push_back(RunChild(RunLayer, conninfo, sql));
    onDemand.push_back(RunChild(RunLayerOnDemand, conninfo, sql));
  }
  auto best = [](const std::vector<Outcome>& v) {
    return *std::min_element(v.begin(), v.end(), [](const Outcome& a, const Outcome& b) {
      return a.seconds < b.seconds;
    });
  };
  auto peak = [](const std::vector<Outcome>& v) {
    long m = 0;
    for (const auto& o : v) m = std::max(m, o.maxRssKb);
    return m;
  };
  const Outcome l = best(libpq), t = best(layer), d = best(onDemand);
  std::printf("%ld rows x 10 columns, best of %d rounds each\n", rows, kRounds);
  std::printf("  libpq PQexec + PQgetvalue : %7.3f s (fetch %.3f s)  peak RSS %8.1f MiB\n",
              l.seconds, l.fetchSeconds, peak(libpq) / 1024.0);
  std::printf("  TFDQuery Open + AsString  : %7.3f s (fetch %.3f s)  peak RSS %8.1f MiB\n",
              t.seconds, t.fetchSeconds, peak(layer) / 1024.0);
  std::printf("  TFDQuery on demand, walked : %7.3f s (first rows %.3f s)  peak RSS %8.1f MiB\n",
              d.seconds, d.fetchSeconds, peak(onDemand) / 1024.0);
  std::printf("  ratio time %.2f   ratio memory %.2f   (on demand: time %.2f, memory %.2f)\n",
              t.seconds / l.seconds, double(peak(layer)) / double(peak(libpq)),
              d.seconds / l.seconds, double(peak(onDemand)) / double(peak(libpq)));
  return 0;
}
