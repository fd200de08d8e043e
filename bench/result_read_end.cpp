// A large result read to its end: the SQL window shows the first rows of a SELECT of 10,000,000
// rows x 3 columns, then its 'last record' button is clicked, as the user clicks it, with the
// program's event loop running and the main window shown on a real display; the time runs from
// the click until every row is in the window's result and the reading's job has ended. The
// floor is libpq reading the same statement's every row in single-row mode (as the program's
// reading does) on a warm connection. Both sides run in alternating pairs, each in a child
// process of its own.
//
// Then the same reading once more with a click every 300 ms on another window (a probe window
// above the main window, whose button is clicked through the display's input, XTEST), the SQL
// window being a document of the main window as the program opens it. The user was in the other
// window before and clicks 'last record' through the display as well, so that the click arrives
// before the desktop has made the SQL window the active one: every click on the other window
// must reach its button, none lost, and within 200 ms.
//
// Goals: the reading at most 1.5 times libpq's (median of the pairs' ratios); no click lost; a
// click served within 200 ms at the 95th percentile.
//
//   xvfb-run -a -s '-screen 0 1600x1000x24' bench_result_read_end [conninfo] [rows] [pairs]
//   defaults: $TARVENIX_TEST_PG, 10000000, 3
#include "benchkit.h"
#include "clickprobe.h"
#include "controls/qomemo.h"
#include "frames/rdata.h"
#include "platform/db/db.h"

#include <libpq-fe.h>

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace benchkit;

std::string Query(long rows) {
  return "SELECT g AS id, g * 2 AS twice, md5(g::text) AS code FROM generate_series(1, " +
         std::to_string(rows) + ") g";
}

constexpr int kMostClicks = 256;

struct Outcome {
  double seconds = 0;
  long rows = 0;
  int clicks = 0;
  double latencies[kMostClicks] = {};
};

// Every row of Sql in single-row mode; the seconds from the send to the last row.
double ReadAll(PGconn* conn, const std::string& sql, long* rows) {
  const double t0 = Now();
  if (!PQsendQuery(conn, sql.c_str()) || !PQsetSingleRowMode(conn))
    throw std::runtime_error(PQerrorMessage(conn));
  long n = 0;
  while (PGresult* r = PQgetResult(conn)) {
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_SINGLE_TUPLE) ++n;
    const bool failed = status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK;
    PQclear(r);
    if (failed) throw std::runtime_error(PQerrorMessage(conn));
  }
  if (rows) *rows = n;
  return Now() - t0;
}

Outcome RunLibpq(const std::string& conninfo, const std::string& sql) {
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn));
  ReadAll(conn, "SELECT 1", nullptr);  // warm
  Outcome o;
  o.seconds = ReadAll(conn, sql, &o.rows);
  PQfinish(conn);
  return o;
}

// The SQL window's document made the active one, as the user's click into it does.
void ActivateDocument(TfrmSQL* window) {
  auto* document = qobject_cast<QMdiSubWindow*>(window->parentWidget());
  Activate(document);
  document->mdiArea()->setActiveSubWindow(document);
}

// The statement run in the window, its first rows shown and its job ended.
void ShowFirstRows(TfrmSQL* window, const std::string& sql) {
  window->txtSQL->Lines().SetText(QString::fromStdString(sql));
  TFDQuery* q = window->fraData->qryData;
  ActivateDocument(window);
  RunInEventLoop([window] { window->actExec->trigger(); },
                 [q] { return q->Active() && q->RecordCount() > 0; });
}

// The 'last record' button clicked, as the user clicks it; the seconds until every row is in the
// result and the reading's job has ended.
double ReadToEnd(TfrmSQL* window, long rows) {
  TfraData* frame = window->fraData;
  TFDQuery* q = frame->qryData;
  ActivateDocument(window);
  return RunInEventLoop([frame] { QTest::mouseClick(frame->btnLast, Qt::LeftButton); },
                        [q, rows] { return q->Active() && q->RecordCount() >= rows; });
}

Outcome RunWindow(const std::string& conninfo, const std::string& sql) {
  SqlWindowSession session(conninfo);
  TfrmSQL* window = session.Window();
  // The SQL window is a document of the main window, as the program opens it.
  QMdiArea* area = session.Main()->MdiArea();
  QMdiSubWindow* document = area->addSubWindow(window);
  document->setGeometry(0, 0, 1000, 760);
  document->show();
  ClickProbe probe(QPoint(1300, 820), QSize(240, 120));
  const long rows = std::atol(sql.substr(sql.rfind(", ") + 2).c_str());
  // Warm: this backend's plans and caches, the grid's columns.
  ShowFirstRows(window, "SELECT 1 AS id, 2 AS twice, md5('1') AS code");

  Outcome o;
  ShowFirstRows(window, sql);
  o.seconds = ReadToEnd(window, rows);
  o.rows = window->fraData->qryData->RecordCount();
  if (o.rows != rows) throw std::runtime_error("the result was not read to its end");

  // The clicks on another window while the result is read to its end again. The user has
  // worked in the other window before: it is the active one, its button has the keyboard focus,
  // when 'last record' is clicked.
  ShowFirstRows(window, sql);
  probe.Start(300);
  RunInEventLoop([] {},
                 [&probe] {
                   const std::vector<double> l = probe.Latencies();
                   return std::count_if(l.begin(), l.end(),
                                        [](double x) { return std::isfinite(x); }) >= 2;
                 },
                 60);
  probe.Stop();
  TFDQuery* q = window->fraData->qryData;
  RunInEventLoop(
      [&] {
        probe.ClickOn(window->fraData->btnLast);
        probe.Start(300);
      },
      [q, rows] { return q->Active() && q->RecordCount() >= rows; });
  probe.Stop();
  const std::vector<double> latencies = probe.Latencies();
  o.clicks = int(std::min<size_t>(latencies.size(), kMostClicks));
  std::copy_n(latencies.begin(), o.clicks, o.latencies);
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  if (!UseDisplay(argv[0])) return 2;
  Args args;
  if (!ParseArgs(argc, argv, 10000000, 3, 1, args)) return 2;
  const std::string sql = Query(args.rows);
  const char* const name = "bench_result_read_end";
  std::vector<double> ours, libpq, latencies;
  const double load0 = LoadAverage();
  for (int i = 0; i < args.pairs; ++i) {
    for (int side = 0; side < 2; ++side) {
      if ((side + i) % 2 == 0) {
        const Outcome o = RunChild(name, RunWindow, args.conninfo, sql);
        ours.push_back(o.seconds);
        latencies.insert(latencies.end(), o.latencies, o.latencies + o.clicks);
      } else {
        libpq.push_back(RunChild(name, RunLibpq, args.conninfo, sql).seconds);
      }
    }
  }
  const Spread a = SpreadOf(ours), b = SpreadOf(libpq), r = SpreadOf(Ratios(ours, libpq));
  std::printf("a %ld-row x 3-column result read to its end, %d pairs (medians [ranges])\n",
              args.rows, args.pairs);
  std::printf("  SQL window, 'last record' to every row : %8.3f s [%.3f-%.3f]\n", a.median, a.min,
              a.max);
  std::printf("  libpq single-row mode, every row       : %8.3f s [%.3f-%.3f]\n", b.median, b.min,
              b.max);
  std::printf("  ratio time %.2f [%.2f-%.2f]\n", r.median, r.min, r.max);
  std::printf("load average: %.1f at the start, %.1f at the end\n", load0, LoadAverage());
  const long lost =
      std::count_if(latencies.begin(), latencies.end(), [](double l) { return std::isinf(l); });
  Goals goals;
  goals.AtMost("reading to the end / libpq's (median of the pairs)", r.median, 1.5);
  goals.AtMost("clicks on another window that never arrived", double(lost), 0);
  ReportClicks(goals, latencies);
  return goals.ExitCode();
}
