// The first rows of a large SELECT in the SQL window: from the run command to the result grid
// painted with its first rows, in the real window on a real display with the main window shown.
// The command is given as the user gives it, with the program's event loop running: the
// statement runs as a job that gives the thread back while the server works, so the command's
// handler returns before any row has come, and the bench waits for the rows themselves: the
// time is taken when the grid, attached to the result again, has been painted with its rows
// (what the job still does after that, writing the text into the history, is waited for before
// the next run and shown apart, as the run's end). The floor is the same statement's same first
// rows (the grid's first rowset) read by libpq in single-row mode on a warm connection: both sides
// connect first and run the statement once before they are timed, in alternating pairs, each run in
// a child process of its own so that its memory is measured honestly. Also the program's peak
// memory while it shows them, against what it held before the statement plus the rows it keeps,
// and the wait of a click on a probe window above the main window (clicked every 100 ms through
// the display's input, XTEST) while the statement runs. The clicks are made in a run of the same
// statement of their own: the first one is made as the run starts, and a click on another window
// takes the activation from the SQL window, which is then painted whole as an inactive window —
// milliseconds that belong to the click, not to the rows, and that would land in every timed run.
//
// Goals: the first rows painted at most 1.5 times libpq's first rows (medians of the pairs'
// ratios); a click served within 200 ms at the 95th percentile.
//
//   xvfb-run -a -s '-screen 0 1600x1000x24' bench_sqlwindow_first_rows [conninfo] [rows] [pairs]
//   defaults: $TARVENIX_TEST_PG, 100000, 5
//   TARVENIX_SCREENSHOT=<file.png>   also saves a picture of the window with its first rows
#include "benchkit.h"
#include "clickprobe.h"
#include "controls/qodbgrid.h"
#include "controls/qomemo.h"
#include "frames/rdata.h"
#include "platform/db/db.h"

#include <libpq-fe.h>

#include <QAction>

#include <algorithm>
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

// The rows libpq reads: as many as the window's grid showed (set by the parent from the window's
// first run before it starts a child).
long FirstRows = 1;

constexpr int kMostClicks = 64;

// What a child process reports (a plain struct, written through a pipe).
struct Outcome {
  double seconds = 0;   // until the first rows are on screen (libpq: read)
  double ended = 0;     // until the run's job has ended (the window)
  long baselineKb = 0;  // resident before the statement
  long peakKb = 0;      // peak resident from the statement on
  double keptKb = 0;    // bytes of the rows the data set keeps
  long rowsKept = 0;
  int clicks = 0;
  double latencies[kMostClicks] = {};
};

// Sends Sql in single-row mode and reads Rows rows; then cancels the rest and reads what is
// left, so that the connection is ready again. The seconds until the rows were read.
double FirstRowsOf(PGconn* conn, const std::string& sql, long rows) {
  const double t0 = Now();
  if (!PQsendQuery(conn, sql.c_str()) || !PQsetSingleRowMode(conn))
    throw std::runtime_error(PQerrorMessage(conn));
  for (long read = 0; read < rows; ++read) {
    PGresult* row = PQgetResult(conn);
    const bool single = PQresultStatus(row) == PGRES_SINGLE_TUPLE;
    PQclear(row);
    if (!single) throw std::runtime_error("fewer rows than the window showed");
  }
  const double seconds = Now() - t0;
  if (PGcancel* cancel = PQgetCancel(conn)) {
    char error[256];
    PQcancel(cancel, error, sizeof error);
    PQfreeCancel(cancel);
  }
  while (PGresult* rest = PQgetResult(conn)) PQclear(rest);
  return seconds;
}

Outcome RunLibpq(const std::string& conninfo, const std::string& sql) {
  Outcome o;
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn));
  FirstRowsOf(conn, sql, FirstRows);  // warm: plans and caches of this backend
  o.baselineKb = StatusKb("VmRSS");
  ResetPeak();
  o.seconds = FirstRowsOf(conn, sql, FirstRows);
  o.peakKb = StatusKb("VmHWM");
  o.rowsKept = FirstRows;
  PQfinish(conn);
  return o;
}

// The moment the window's paint that first showed the result's rows had ended (the whole pass,
// put on the display): the grid attached to the result again (it is not while the statement
// runs) and the result holding rows. The pass is the window's update request, delivered here
// so that its end is seen.
class RowsPainted : public QObject {
 public:
  RowsPainted(QWidget* window, TfraData* frame) : window_(window), frame_(frame) {
    window_->installEventFilter(this);
    frame_->grdData1->viewport()->installEventFilter(this);
  }
  ~RowsPainted() override {
    frame_->grdData1->viewport()->removeEventFilter(this);
    window_->removeEventFilter(this);
  }
  double At() const { return at_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::UpdateRequest && !delivering_ && at_ == 0) {
      delivering_ = true;
      QCoreApplication::sendEvent(window_, event);
      delivering_ = false;
      if (rows_) at_ = Now();
      return true;
    }
    TFDQuery* q = frame_->qryData;
    if (watched != window_ && event->type() == QEvent::Paint &&
        frame_->dsrTableData->DataSet() == q && q->Active() && q->RecordCount() > 0)
      rows_ = true;
    return false;
  }

 private:
  QWidget* window_;
  TfraData* frame_;
  bool delivering_ = false, rows_ = false;
  double at_ = 0;
};

// The run command of the window with Sql, given in the event loop: the seconds until the grid
// was painted with the first rows (a paint is whole before the loop looks again), and in Ended
// until the run's job had ended, which the call waits for.
double RunInWindow(TfrmSQL* window, const std::string& sql, double* Ended = nullptr) {
  window->txtSQL->Lines().SetText(QString::fromStdString(sql));
  TFDQuery* q = window->fraData->qryData;
  Activate(window);
  const RowsPainted rows(window, window->fraData);
  double t0 = 0;
  const double ended = RunInEventLoop(
      [window, &t0] {
        t0 = Now();
        window->actExec->trigger();
      },
      [&] { return rows.At() > 0 && q->Active() && q->RecordCount() > 0; });
  if (Ended) *Ended = ended;
  return rows.At() - t0;
}

Outcome RunWindow(const std::string& conninfo, const std::string& sql) {
  SqlWindowSession session(conninfo);
  TfrmSQL* window = session.Window();
  ClickProbe probe(QPoint(1300, 820), QSize(240, 120));
  RunInWindow(window, sql);  // warm: plans and caches of this backend, the grid's columns
  // The half-read result of the warm run goes with a short statement, not with the timed one.
  RunInWindow(window, "SELECT 1");

  Outcome o;
  o.baselineKb = StatusKb("VmRSS");
  ResetPeak();
  o.seconds = RunInWindow(window, sql, &o.ended);
  o.peakKb = StatusKb("VmHWM");
  TFDQuery* q = window->fraData->qryData;
  o.rowsKept = q->RecordCount();

  // The clicks on another window while the statement runs again.
  RunInWindow(window, "SELECT 1");
  probe.Start(100);
  RunInWindow(window, sql);
  probe.Stop();
  const std::vector<double> latencies = probe.Latencies();
  o.clicks = int(std::min<size_t>(latencies.size(), kMostClicks));
  std::copy_n(latencies.begin(), o.clicks, o.latencies);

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
  if (!UseDisplay(argv[0])) return 2;
  Args args;
  if (!ParseArgs(argc, argv, 100000, 5, 5, args)) return 2;
  const std::string& conninfo = args.conninfo;
  const long rows = args.rows;
  const int pairs = args.pairs;
  const std::string sql = Query(rows);
  const char* const name = "bench_sqlwindow_first_rows";
  // The window's first run: warms the server and tells how many rows its grid shows first.
  FirstRows = RunChild(name, RunWindow, conninfo, sql).rowsKept;
  std::vector<double> ours, ends, libpq, peak, need, latencies;
  Outcome last;
  const double load0 = LoadAverage();
  for (int i = 0; i < pairs; ++i) {
    // The order alternates, so that neither side always meets the other's leftovers.
    for (int side = 0; side < 2; ++side) {
      if ((side + i) % 2 == 0) {
        last = RunChild(name, RunWindow, conninfo, sql);
        ours.push_back(last.seconds);
        ends.push_back(last.ended);
        peak.push_back(double(last.peakKb));
        need.push_back(double(last.baselineKb) + last.keptKb);
        latencies.insert(latencies.end(), last.latencies, last.latencies + last.clicks);
      } else {
        libpq.push_back(RunChild(name, RunLibpq, conninfo, sql).seconds);
      }
    }
  }
  const Spread a = SpreadOf(ours), b = SpreadOf(libpq), r = SpreadOf(Ratios(ours, libpq));
  const Spread e = SpreadOf(ends), re = SpreadOf(Ratios(ends, libpq));
  std::printf("first rows of a %ld-row SELECT x 10 columns, %d pairs (medians [ranges])\n", rows,
              pairs);
  std::printf("  SQL window, run to painted grid   : %8.1f ms [%.1f-%.1f]  (%ld rows, %.1f KiB)\n",
              a.median * 1000, a.min * 1000, a.max * 1000, last.rowsKept, last.keptKb);
  std::printf("  SQL window, run to its job's end  : %8.1f ms [%.1f-%.1f]\n", e.median * 1000,
              e.min * 1000, e.max * 1000);
  std::printf("  libpq single-row mode, same rows  : %8.1f ms [%.1f-%.1f]\n", b.median * 1000,
              b.min * 1000, b.max * 1000);
  std::printf("  ratio time %.2f [%.2f-%.2f]  (to the job's end %.2f [%.2f-%.2f])\n", r.median,
              r.min, r.max, re.median, re.min, re.max);
  std::printf(
      "  peak resident %.1f MiB against %.1f MiB before the statement plus the rows kept:"
      " ratio memory %.3f\n",
      Median(peak) / 1024, Median(need) / 1024, Median(peak) / Median(need));
  std::printf("load average: %.1f at the start, %.1f at the end (%ld cores)\n", load0,
              LoadAverage(), sysconf(_SC_NPROCESSORS_ONLN));
  Goals goals;
  goals.AtMost("first rows painted / libpq's same first rows (median of the pairs)", r.median, 1.5);
  ReportClicks(goals, latencies);
  return goals.ExitCode();
}
