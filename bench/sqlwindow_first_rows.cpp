// The first rows of a large SELECT in the SQL window: from the run command to the result grid
// painted with its first rows, in the real window (offscreen), against the first row of libpq
// in single-row mode on the same statement, in the same run; and the program's peak memory
// while it shows them, against what it held before the statement plus the rows it keeps. Each
// side runs in a child process of its own, so that memory is measured honestly.
//
//   bench_sqlwindow_first_rows [conninfo] [rows] [pairs]   defaults: $TARVENIX_TEST_PG,
//                                                          1000000, 5
//   TARVENIX_SCREENSHOT=<file.png>   also saves a picture of the window with its first rows
#include "benchkit.h"
#include "controls/qomemo.h"
#include "frames/rdata.h"
#include "platform/db/db.h"

#include <libpq-fe.h>

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace benchkit;

std::string Query(long rows) {
  return "SELECT g AS c1, g * 2 AS c2, 'text ' || g AS c3, g::numeric / 7 AS c4,"
         " now() AS c5, g % 2 = 0 AS c6, md5(g::text) AS c7, g::float8 / 3 AS c8,"
         " 'x'::varchar(10) AS c9, NULL::int AS c10 FROM generate_series(1, " +
         std::to_string(rows) + ") g";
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
  SqlWindowSession session(conninfo);
  TfrmSQL* window = session.Window();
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
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (!ParseArgs(argc, argv, 1000000, 5, 5, args)) return 2;
  const std::string& conninfo = args.conninfo;
  const long rows = args.rows;
  const int pairs = args.pairs;
  const std::string sql = Query(rows);
  RunChild("bench_sqlwindow_first_rows", RunLibpq, conninfo, sql);  // warm-up of the server
  std::vector<double> ours, libpq, peak, need;
  Outcome last;
  for (int i = 0; i < pairs; ++i) {
    last = RunChild("bench_sqlwindow_first_rows", RunWindow, conninfo, sql);
    ours.push_back(last.seconds);
    peak.push_back(double(last.peakKb));
    need.push_back(double(last.baselineKb) + last.keptKb);
    libpq.push_back(RunChild("bench_sqlwindow_first_rows", RunLibpq, conninfo, sql).seconds);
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
