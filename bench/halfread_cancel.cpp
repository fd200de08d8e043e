// Leaving a half-read result. A result of 20,000,000 rows is opened on demand (its first 200 rows
// read, as the SQL window shows them) and then
//   1. closed: the layer's close against libpq's own way out done as the layer does it (the
//      cancel request on a thread of its own while the rows still in flight are dropped, same
//      statement, same single-row mode; in a held transaction the same savepoint round trips and
//      the transaction restored), in the same run. Two figures each: until the close
//      returns, and until the connection may carry the next statement (the cancel request taken
//      by the server, which the layer waits for before it sends anything else);
//   2. cut by another statement on the same connection (a catalog read such as an editor or the
//      completion makes): that statement's time against its time alone, and the memory the
//      process gained meanwhile.
// Both run with no transaction and inside the user's held transaction. Goals: the layer's close
// within 1.5 times libpq's (plus 2 ms), and the other statement within 1.5 times (plus 2 ms)
// its floor: libpq's way to a connection ready again, then the statement alone; the bench exits
// with 1 when a figure misses its goal.
//
// With --dead-network (run by bench/dead_network.sh, in a network namespace of its own with its
// own server) it measures instead how long a connection takes to notice a network that went
// silent (every packet dropped): the layer's against plain libpq's with the system's defaults,
// for a statement sent into the silent network and for a statement whose answer is awaited when
// the network goes silent. Goal: the layer notices within a minute.
//
//   bench_halfread_cancel [conninfo] [rows] [rounds]   defaults: $TARVENIX_TEST_PG, 20000000, 7
//   bench_halfread_cancel --dead-network conninfo
#include "bench_connection.h"

#include <QApplication>

#include <poll.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace {

// Rows made as they are read (a recursive query is not materialised before its first row).
std::string Query(long rows) {
  return "WITH RECURSIVE r(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM r WHERE g < " +
         std::to_string(rows) + ") SELECT g, md5(g::text) AS h FROM r";
}

// A read of the catalogs of the size an editor's opening or the completion makes.
const char* const kCatalogRead =
    "SELECT c.relname, a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod),"
    " pg_catalog.col_description(c.oid, a.attnum)"
    " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0"
    " WHERE n.nspname IN ('pg_catalog', 'information_schema') ORDER BY 1, 2";

constexpr int kShown = 200;

// The two figures of a leave: until the close returns, and until the next statement may go.
struct Leave {
  double close = 0, ready = 0;
};

// Reads a pipeline's results up to its sync and leaves pipeline mode.
void FinishPipeline(PGconn* conn) {
  for (;;) {
    PGresult* r = PQgetResult(conn);
    if (!r) {
      if (PQstatus(conn) == CONNECTION_BAD) break;
      continue;
    }
    const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
    PQclear(r);
    if (sync) break;
  }
  PQexitPipelineMode(conn);
}

// Fixed statements in one round trip (a pipeline ended by its sync).
void RunPipelined(PGconn* conn, std::initializer_list<const char*> statements) {
  PQenterPipelineMode(conn);
  for (const char* sql : statements)
    PQsendQueryParams(conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
  PQpipelineSync(conn);
  FinishPipeline(conn);
}

// libpq's way out of a half-read result, as the layer takes it: the cancel request on a thread of
// its own while the rows still arriving are dropped; the next statement waits for the request.
// In a held transaction the statement runs as the layer runs it, under a savepoint made and
// released in the same round trip, and the leave restores the transaction (back to the
// savepoint, once the cancel is taken), as the layer does: a cancelled statement fails the whole
// transaction otherwise, and a floor that left it failed would skip work the layer owes.
Leave LibpqClose(const std::string& conninfo, const std::string& sql, bool held) {
  static const char* const kGuard = "SAVEPOINT bench_guard";
  static const char* const kRollback = "ROLLBACK TO SAVEPOINT bench_guard";
  static const char* const kRelease = "RELEASE SAVEPOINT bench_guard";
  PGconn* conn = bench::LibpqConnection(conninfo);
  if (held) PQclear(PQexec(conn, "BEGIN"));
  if (held) {
    PQenterPipelineMode(conn);
    PQsendQueryParams(conn, kGuard, 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQsendQueryParams(conn, kRelease, 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQpipelineSync(conn);
    while (PGresult* r = PQgetResult(conn)) PQclear(r);  // the savepoint's result
  } else {
    PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
  }
  PQsetSingleRowMode(conn);
  for (int read = 0; read < kShown;) {
    PGresult* r = PQgetResult(conn);
    if (!r) break;
    if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) ++read;
    PQclear(r);
  }
  Leave leave;
  const double start = bench::Now();
  PGcancel* cancel = PQgetCancel(conn);
  std::thread canceller([cancel] {
    char message[256];
    PQcancel(cancel, message, sizeof message);
  });
  while (PGresult* r = PQgetResult(conn)) PQclear(r);
  if (held) {
    FinishPipeline(conn);  // the release, skipped after the cancel
    canceller.join();
    RunPipelined(conn, {kRollback, kRelease});
    if (PQtransactionStatus(conn) != PQTRANS_INTRANS) {
      std::fprintf(stderr, "libpq's leave did not restore the transaction\n");
      std::exit(2);
    }
  }
  leave.close = bench::Now() - start;
  if (canceller.joinable()) canceller.join();
  PQfreeCancel(cancel);
  leave.ready = bench::Now() - start;
  if (held) PQclear(PQexec(conn, "ROLLBACK"));
  PQfinish(conn);
  return leave;
}

std::unique_ptr<TFDQuery> HalfRead(TFDConnection& conn, const std::string& sql) {
  auto q = std::make_unique<TFDQuery>();
  q->SetConnection(&conn);
  q->UpdateOptions.ReadOnly = true;
  q->FetchOptions.Mode = fmOnDemand;
  q->FetchOptions.RowsetSize = kShown;
  q->Open(QString::fromStdString(sql));
  if (q->RecordCount() != kShown || !conn.Streaming()) {
    std::fprintf(stderr, "the result did not open half read\n");
    std::exit(2);
  }
  return q;
}

// The layer's close, then the first thing the next statement does: wait for the cancel request
// (an empty statement, whose own time is taken off).
Leave LayerClose(const std::string& conninfo, const std::string& sql, bool held) {
  auto conn = bench::LayerConnection(conninfo);
  if (held) conn->ExecSQL("BEGIN");
  double empty = bench::Now();
  conn->ExecSQL("");
  empty = bench::Now() - empty;
  auto q = HalfRead(*conn, sql);
  Leave leave;
  const double start = bench::Now();
  q->Close();
  leave.close = bench::Now() - start;
  conn->ExecSQL("");
  leave.ready = std::max(leave.close, bench::Now() - start - empty);
  if (conn->Streaming() || (held && !conn->InTransaction())) {
    std::fprintf(stderr, "the close left the connection in a wrong state\n");
    std::exit(2);
  }
  return leave;
}

double CatalogRead(TFDConnection& conn) {
  TFDQuery q;
  q.SetConnection(&conn);
  q.UpdateOptions.ReadOnly = true;
  const double start = bench::Now();
  q.Open(kCatalogRead);
  const double seconds = bench::Now() - start;
  q.Close();
  return seconds;
}

struct Other {
  double alone = 0, whileHalfRead = 0;
  long grownKb = 0;
};

Other OtherStatement(const std::string& conninfo, const std::string& sql, bool held, int rounds) {
  auto conn = bench::LayerConnection(conninfo);
  if (held) conn->ExecSQL("BEGIN");
  CatalogRead(*conn);  // warm the catalog caches of the backend
  std::vector<double> alone, cut;
  Other o;
  for (int i = 0; i < rounds; ++i) {
    alone.push_back(CatalogRead(*conn));
    auto q = HalfRead(*conn, sql);
    const long before = bench::ResidentKb();
    cut.push_back(CatalogRead(*conn));
    o.grownKb = std::max(o.grownKb, bench::ResidentKb() - before);
    QCoreApplication::processEvents();  // the data set learns its result was cut
  }
  o.alone = bench::Median(alone);
  o.whileHalfRead = bench::Median(cut);
  return o;
}

// ---- a network that goes silent ----

// Drops every packet of this network namespace's loopback (the bench runs in one of its own):
// by netem where the kernel has it, else by taking the loopback down, which delivers nothing
// either while the connections' sockets stay open and retransmit as into a silent network.
void Silence(bool on) {
  static const bool netem = std::system(
                                "tc qdisc add dev lo root netem loss 0% 2>/dev/null && "
                                "tc qdisc del dev lo root") == 0;
  const char* command =
      netem ? (on ? "tc qdisc add dev lo root netem loss 100%" : "tc qdisc del dev lo root")
            : (on ? "ip link set dev lo down" : "ip link set dev lo up");
  if (std::system(command) != 0) {
    std::fprintf(stderr, "could not run: %s\n", command);
    std::exit(2);
  }
}

constexpr double kGiveUpSeconds = 150;

// Seconds until the layer's statement fails for the lost connection, the network silenced when
// the statement is sent (Send) or while its answer is awaited.
double LayerNotices(const std::string& conninfo, bool silentBeforeSend) {
  auto conn = bench::LayerConnection(conninfo);
  const double sent = bench::Now();
  std::thread silencer;
  if (silentBeforeSend)
    Silence(true);
  else
    silencer = std::thread([] {
      std::this_thread::sleep_for(std::chrono::seconds(1));  // the statement runs by then
      Silence(true);
    });
  double noticed = -1;
  try {
    conn->ExecSQL("SELECT pg_catalog.pg_sleep(600)");
  } catch (const EDatabaseError&) {
    noticed = bench::Now() - sent - (silentBeforeSend ? 0 : 1);
  }
  if (silencer.joinable()) silencer.join();
  Silence(false);
  if (!conn->Lost()) noticed = -1;
  return noticed;
}

// The same with plain libpq and the system's defaults, waited for at most kGiveUpSeconds.
double LibpqNotices(const std::string& conninfo, bool silentBeforeSend) {
  PGconn* conn = bench::LibpqConnection(conninfo);
  if (silentBeforeSend) Silence(true);
  PQsendQuery(conn, "SELECT pg_catalog.pg_sleep(600)");
  const double sent = bench::Now();
  if (!silentBeforeSend) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Silence(true);
  }
  double noticed = -1;
  while (bench::Now() - sent < kGiveUpSeconds) {
    pollfd p{PQsocket(conn), POLLIN, 0};
    ::poll(&p, 1, 500);
    if (PQconsumeInput(conn) != 1 || PQstatus(conn) == CONNECTION_BAD) {
      noticed = bench::Now() - sent - (silentBeforeSend ? 0 : 1);
      break;
    }
  }
  Silence(false);
  PQfinish(conn);
  return noticed;
}

int DeadNetwork(const std::string& conninfo) {
  std::printf("a network that goes silent (every packet dropped): seconds until it is noticed\n");
  bool met = true;
  for (const bool beforeSend : {true, false}) {
    const double layer = LayerNotices(conninfo, beforeSend);
    const double libpq = LibpqNotices(conninfo, beforeSend);
    const auto shown = [](double s) {
      return s < 0 ? std::string("not within ") + std::to_string(int(kGiveUpSeconds)) + " s"
                   : std::to_string(s).substr(0, 5) + " s";
    };
    std::printf("  %s: layer %s   libpq with the system's defaults %s\n",
                beforeSend ? "a statement sent into it" : "an answer awaited when it went silent",
                shown(layer).c_str(), shown(libpq).c_str());
    met = met && layer >= 0 && layer <= 60;
  }
  std::printf("goal (the layer within 60 s): %s\n", met ? "met" : "MISSED");
  return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A widget application, as the program is: a wait that lasts shows itself in the windows.
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (argc > 2 && std::strcmp(argv[1], "--dead-network") == 0) return DeadNetwork(argv[2]);
  const std::string conninfo = bench::Conninfo(argc, argv, "[conninfo] [rows] [rounds]");
  const long rows = argc > 2 ? std::atol(argv[2]) : 20000000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
  const std::string sql = Query(rows);
  std::printf("a result of %ld rows, its first %d read, median of %d rounds\n", rows, kShown,
              rounds);
  bool met = true;
  for (const bool held : {false, true}) {
    std::vector<double> libpqClose, libpqReady, layerClose, layerReady;
    for (int i = 0; i < rounds; ++i) {
      const Leave l = LibpqClose(conninfo, sql, held);
      const Leave t = LayerClose(conninfo, sql, held);
      libpqClose.push_back(l.close);
      libpqReady.push_back(l.ready);
      layerClose.push_back(t.close);
      layerReady.push_back(t.ready);
    }
    const double lc = bench::Median(libpqClose), lr = bench::Median(libpqReady);
    const double tc = bench::Median(layerClose), tr = bench::Median(layerReady);
    std::printf("%s\n", held ? "in the held transaction:" : "no transaction:");
    std::printf(
        "  close returns: libpq (cancel on a thread + drop) %7.2f ms   TFDQuery Close %7.2f ms"
        "   ratio %.2f\n",
        lc * 1e3, tc * 1e3, tc / lc);
    std::printf("  next statement may go: libpq %7.2f ms   layer %7.2f ms   ratio %.2f\n", lr * 1e3,
                tr * 1e3, tr / lr);
    const Other o = OtherStatement(conninfo, sql, held, rounds);
    std::printf(
        "  another statement: alone %7.2f ms   while a result is half read %7.2f ms   ratio %.2f"
        "   memory grown %ld KiB\n",
        o.alone * 1e3, o.whileHalfRead * 1e3, o.whileHalfRead / o.alone, o.grownKb);
    // The other statement has to wait for the cut of the result before it can go: its floor is
    // libpq's way to a connection ready again, then the statement's own time.
    const double otherFloor = lr + o.alone;
    std::printf("  another statement's floor (libpq ready + alone) %7.2f ms   ratio %.2f\n",
                otherFloor * 1e3, o.whileHalfRead / otherFloor);
    met = met && tc <= 1.5 * lc + 0.002 && tr <= 1.5 * lr + 0.002 &&
          o.whileHalfRead <= 1.5 * otherFloor + 0.002;
  }
  std::printf(
      "goals (close, readiness and the other statement within 1.5 times libpq's + 2 ms): %s\n",
      met ? "met" : "MISSED");
  return met ? 0 : 1;
}
