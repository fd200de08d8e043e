// Leaving a half-read result. A result of 20,000,000 rows is opened on demand (its first 200 rows
// read, as the SQL window shows them) and then
//   1. closed: the layer's close against libpq's own way out, PQcancel and the rows still in
//      flight dropped (same statement, same single-row mode), in the same run;
//   2. cut by another statement on the same connection (a catalog read such as an editor or the
//      completion makes): that statement's time against its time alone, and the memory the
//      process gained meanwhile.
// Both run with no transaction and inside the user's held transaction.
//
//   bench_halfread_cancel [conninfo] [rows] [rounds]   defaults: $TARVENIX_TEST_PG, 20000000, 7
#include "bench_connection.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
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

// libpq's way out of a half-read result: cancel, then drop what still arrives.
double LibpqClose(const std::string& conninfo, const std::string& sql, bool held) {
  PGconn* conn = bench::LibpqConnection(conninfo);
  if (held) PQclear(PQexec(conn, "BEGIN"));
  PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
  PQsetSingleRowMode(conn);
  for (int read = 0; read < kShown;) {
    PGresult* r = PQgetResult(conn);
    if (!r) break;
    if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) ++read;
    PQclear(r);
  }
  const double start = bench::Now();
  PGcancel* cancel = PQgetCancel(conn);
  char message[256];
  PQcancel(cancel, message, sizeof message);
  PQfreeCancel(cancel);
  while (PGresult* r = PQgetResult(conn)) PQclear(r);
  if (held) PQclear(PQexec(conn, "ROLLBACK"));
  const double seconds = bench::Now() - start;
  PQfinish(conn);
  return seconds;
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

double LayerClose(const std::string& conninfo, const std::string& sql, bool held) {
  auto conn = bench::LayerConnection(conninfo);
  if (held) conn->ExecSQL("BEGIN");
  auto q = HalfRead(*conn, sql);
  const double start = bench::Now();
  q->Close();
  const double seconds = bench::Now() - start;
  if (conn->Streaming() || (held && !conn->InTransaction())) {
    std::fprintf(stderr, "the close left the connection in a wrong state\n");
    std::exit(2);
  }
  return seconds;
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string conninfo = bench::Conninfo(argc, argv, "[conninfo] [rows] [rounds]");
  const long rows = argc > 2 ? std::atol(argv[2]) : 20000000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
  const std::string sql = Query(rows);
  std::printf("a result of %ld rows, its first %d read, median of %d rounds\n", rows, kShown,
              rounds);
  for (const bool held : {false, true}) {
    std::vector<double> libpq, layer;
    for (int i = 0; i < rounds; ++i) {
      libpq.push_back(LibpqClose(conninfo, sql, held));
      layer.push_back(LayerClose(conninfo, sql, held));
    }
    const double l = bench::Median(libpq), t = bench::Median(layer);
    std::printf("%s\n", held ? "in the held transaction:" : "no transaction:");
    std::printf("  close: libpq PQcancel + drop %7.2f ms   TFDQuery Close %7.2f ms   ratio %.2f\n",
                l * 1e3, t * 1e3, t / l);
    const Other o = OtherStatement(conninfo, sql, held, rounds);
    std::printf(
        "  another statement: alone %7.2f ms   while a result is half read %7.2f ms   ratio %.2f"
        "   memory grown %ld KiB\n",
        o.alone * 1e3, o.whileHalfRead * 1e3, o.whileHalfRead / o.alone, o.grownKb);
  }
  return 0;
}
