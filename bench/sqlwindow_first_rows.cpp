// The first rows of a large SELECT in the SQL window: from the run command to the result grid
// painted with its first rows, in the real window (offscreen), against the first row of libpq
// in single-row mode on the same statement, in the same run; and the program's peak memory
// while it shows them, against what it held before the statement plus the rows it keeps. Each
// side runs in a child process of its own, so that memory is measured honestly.
//
//   bench_sqlwindow_first_rows [conninfo] [rows] [pairs]   defaults: $TARVENIX_TEST_PG,
//                                                          1000000, 5
//   TARVENIX_SCREENSHOT=<file.png>   also saves a picture of the window with its first rows
#include "controls/qomemo.h"
#include "frames/rdata.h"
#include "platform/db/db.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "sqltools/entrypoints.h"
#include "sqltools/fsql.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <libpq-fe.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A value of /proc/self/status in KiB (VmRSS, VmHWM).
long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  return 0;
}

// From here on VmHWM is the peak of what follows.
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

struct Outcome {
  double seconds = 0;   // until the first rows are on screen (libpq: the first row is read)
  long baselineKb = 0;  // resident before the statement
  long peakKb = 0;      // peak resident from the statement on
  double keptKb = 0;    // bytes of the rows the data set keeps
  long rowsKept = 0;
};

Outcome RunLibpq(const std::string& conninfo, const std::string& sql) {
  Outcome o;
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn));
  o.baselineKb = StatusKb("VmRSS");
  ResetPeak();
  const double t0 = Now();
  if (!PQsendQuery(conn, sql.c_str()) || !PQsetSingleRowMode(conn))
    throw std::runtime_error(PQerrorMessage(conn));
  PGresult* first = PQgetResult(conn);
  if (PQresultStatus(first) != PGRES_SINGLE_TUPLE) throw std::runtime_error("no first row");
  o.seconds = Now() - t0;
  o.peakKb = StatusKb("VmHWM");
  o.rowsKept = 1;
  PQclear(first);
  PQfinish(conn);  // the rest is not read
  return o;
}

Outcome RunWindow(const std::string& conninfo, const std::string& sql) {
  QTemporaryDir home;
  ::setenv("TARVENIX_REGISTRY", (home.path() + "/registry.reg").toLocal8Bit().constData(), 1);
  ::setenv("TARVENIX_DOCUMENTS_DIR", home.path().toLocal8Bit().constData(), 1);
  ::setenv("TARVENIX_DATA_DIR", home.path().toLocal8Bit().constData(), 1);
  int argc = 1;
  char name[] = "bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  TqosubUnit unit;
  RegisterSqlTools();
  AppOption.KeepAliveInterval = 0;
  AppOption.SQLBuf = 0;  // no history file in the measurement
  std::map<std::string, QString> params;
  PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), nullptr);
  for (PQconninfoOption* o = opts; o && o->keyword; ++o)
    if (o->val) params[o->keyword] = QString::fromUtf8(o->val);
  PQconninfoFree(opts);
  TfrmMain main{QStringList()};
  auto* form = new TfrmObject(&main, params["host"], params["port"], params["dbname"], QString(),
                              params["user"], params["password"]);
  auto* window = static_cast<TfrmSQL*>(TfrmSQL::Create(form));
  window->setParent(nullptr);
  window->resize(1600, 1000);
  window->show();
  app.processEvents();
  window->txtSQL->Lines().SetText(QString::fromStdString(sql));
  window->grab();

  Outcome o;
  o.baselineKb = StatusKb("VmRSS");
  ResetPeak();
  const double t0 = Now();
  window->actExecExecute(nullptr);
  window->grab();  // the grid painted with its first rows
  o.seconds = Now() - t0;
  o.peakKb = StatusKb("VmHWM");

  TFDQuery* q = window->fraData->qryData;
  o.rowsKept = q->RecordCount();
  double bytes = 0;
  for (int r = 1; r <= q->RecordCount(); ++r) {
    q->SetRecNo(r);
    for (const auto& f : q->Fields()) bytes += f->AsString().toUtf8().size() + 1;
  }
  o.keptKb = bytes / 1024.0;
  if (const char* shot = std::getenv("TARVENIX_SCREENSHOT")) {
    q->First();
    window->grab().save(QString::fromLocal8Bit(shot));
  }
  delete window;
  delete form;
  return o;
}

Outcome RunChild(Outcome (*side)(const std::string&, const std::string&),
                 const std::string& conninfo, const std::string& sql) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(2);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Outcome o;
    try {
      o = side(conninfo, sql);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_sqlwindow_first_rows: %s\n", e.what());
      _exit(3);
    }
    if (write(fds[1], &o, sizeof o) != sizeof o) _exit(3);
    _exit(0);
  }
  close(fds[1]);
  Outcome o;
  const bool got = read(fds[0], &o, sizeof o) == sizeof o;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!got) {
    std::fprintf(stderr, "a child failed\n");
    std::exit(2);
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const char* env = std::getenv("TARVENIX_TEST_PG");
  const std::string conninfo = argc > 1 && *argv[1] ? argv[1] : (env ? env : "");
  const long rows = argc > 2 ? std::atol(argv[2]) : 1000000;
  const int pairs = std::max(5, argc > 3 ? std::atoi(argv[3]) : 5);
  if (conninfo.empty()) {
    std::fprintf(stderr, "usage: %s [conninfo] [rows] [pairs]   (or set TARVENIX_TEST_PG)\n",
                 argv[0]);
    return 2;
  }
  const std::string sql = Query(rows);
  RunChild(RunLibpq, conninfo, sql);  // warm-up of the server
  std::vector<double> ours, libpq, peak, need;
  Outcome last;
  for (int i = 0; i < pairs; ++i) {
    last = RunChild(RunWindow, conninfo, sql);
    ours.push_back(last.seconds);
    peak.push_back(double(last.peakKb));
    need.push_back(double(last.baselineKb) + last.keptKb);
    libpq.push_back(RunChild(RunLibpq, conninfo, sql).seconds);
  }
  const double a = Median(ours), b = Median(libpq);
  std::printf("first rows of a %ld-row SELECT x 10 columns, medians of %d pairs\n", rows, pairs);
  std::printf("  SQL window, run to painted grid : %8.1f ms   (%ld rows kept, %.1f KiB)\n",
              a * 1000, last.rowsKept, last.keptKb);
  std::printf("  libpq single-row mode, 1st row  : %8.1f ms\n", b * 1000);
  std::printf("  ratio time %.2f\n", a / b);
  std::printf(
      "  peak resident %.1f MiB against %.1f MiB before the statement plus the rows kept:"
      " ratio memory %.3f\n",
      Median(peak) / 1024, Median(need) / 1024, Median(peak) / Median(need));
  return 0;
}
