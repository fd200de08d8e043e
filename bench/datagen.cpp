// The test-data generator against psql on the same table: a million new rows made by the
// generator's window (its run command, its default settings but two) against psql's set-based
// INSERT ... SELECT of rows of the same shape, in alternating pairs, and the ratio of each pair.
// The goal: the generator takes at most twice psql's time. The table starts empty for every run
// (TRUNCATE ... RESTART IDENTITY), so both sides pay for the same key and unique index.
//
// The generator commits only at the end here, as the single INSERT does; with the option's
// default of a commit every 50 rows the figure is printed beside it, without a goal: the commits
// the user asks for are the server's work, not the generator's.
//
//   bench_datagen [conninfo] [rows] [pairs]   defaults: $TARVENIX_TEST_PG, 1000000, 3
#include "benchkit.h"
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/entrypoints.h"
#include "datatools/fdatagen.h"
#include "services/qosub_options.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace benchkit;

const char* const kDatabase = "tvx_bench_datagen";

const char* const kTable =
    "CREATE TABLE IF NOT EXISTS dg (id serial PRIMARY KEY, code varchar(12) NOT NULL UNIQUE,"
    " name varchar(40) NOT NULL, qty integer NOT NULL, price numeric(9,2),"
    " created timestamp NOT NULL, note text)";

// Rows of the shape the generator makes: a key from the sequence, a zero-padded code, a random
// name of 1 to 40 letters, a number, a price, a time within a year and a text of up to 100
// letters.
std::string PsqlInsert(long rows) {
  return "INSERT INTO dg (code, name, qty, price, created, note)"
         " SELECT lpad(g::text, 12, '0'),"
         " left(upper(md5(g::text) || md5((g + 1)::text)), 1 + (random() * 39)::int),"
         " (random() * 2147483646)::int, round((random() * 10000000)::numeric, 2),"
         " timestamp '2024-01-01' + random() * interval '365 days',"
         " left(upper(repeat(md5(g::text), 4)), 1 + (random() * 99)::int)"
         " FROM generate_series(1, " +
         std::to_string(rows) + ") g";
}

// The program in this process (ProgramApp) with the data tools, a main window, a connection
// window on the bench database and the generator's window on the table.
class GeneratorSession {
 public:
  explicit GeneratorSession(const Params& params) {
    RegisterDataTools();
    AppOption.KeepAliveInterval = 0;
    auto value = [&](const char* key) {
      const auto it = params.find(key);
      return it == params.end() ? QString() : QString::fromStdString(it->second);
    };
    main_ = std::make_unique<TfrmMain>(QStringList());
    owner_ = new TfrmObject(main_.get(), value("host"), value("port"), kDatabase, QString(),
                            value("user"), value("password"));
    form_ = std::make_unique<TfrmDataGenerate>(owner_, "public", "dg");
    form_->Prepare();
    form_->FormActivate();  // the defaults, no settings file yet
    // The defaults but two: the nullable price gets random numbers too, and the created time a
    // range of a year.
    for (TColParams& c : form_->ColParams) {
      if (c.ColumnName == "price") {
        c.SetType = stRandNum;
      } else if (c.ColumnName == "created") {
        c.DateFrom = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
        c.DateTo = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59));
      } else if (c.ColumnName == "note") {
        c.StrDigit = "100";
      }
    }
  }
  ~GeneratorSession() {
    form_.reset();
    delete owner_;
  }
  GeneratorSession(const GeneratorSession&) = delete;
  GeneratorSession& operator=(const GeneratorSession&) = delete;

  // Seconds of one run of Rows rows with a commit every Commit rows (0: at the end).
  double Run(long rows, int commit) {
    AppOption.DataGenCommit = commit;
    form_->txtCount->setText(QString::number(rows));
    const double t0 = Now();
    form_->GenerateNormal();
    const double seconds = Now() - t0;
    if (form_->SuccessCount() != rows)
      throw std::runtime_error("the generator made " + std::to_string(form_->SuccessCount()) +
                               " rows: " + form_->txtLog->Lines().Text().toStdString());
    return seconds;
  }

 private:
  ProgramApp program_;
  std::unique_ptr<TfrmMain> main_;
  TfrmObject* owner_ = nullptr;
  std::unique_ptr<TfrmDataGenerate> form_;
};

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (!ParseArgs(argc, argv, 1000000, 3, 1, args)) return 2;
  try {
    Params params = ParseConninfo(args.conninfo);
    Conn conn = ConnectToBenchDatabase(params, kDatabase);
    Exec(conn.get(), "DROP TABLE IF EXISTS dg");
    Exec(conn.get(), kTable);
    Params bench = params;
    bench["dbname"] = kDatabase;
    QStringList psql{"-X", "-q", "-v", "ON_ERROR_STOP=1", "-d"};
    {
      std::string conninfo;
      for (const auto& [k, v] : bench) conninfo += k + "='" + v + "' ";
      psql << QString::fromStdString(conninfo) << "-c"
           << QString::fromStdString(PsqlInsert(args.rows));
    }
    auto empty = [&] {
      Exec(conn.get(), "TRUNCATE dg RESTART IDENTITY");
      Exec(conn.get(), "CHECKPOINT");
    };

    GeneratorSession session(bench);
    std::vector<double> ours, theirs;
    for (int pair = 0; pair < args.pairs; ++pair) {
      // The order alternates, so that neither side always meets the other's leftovers.
      for (int side = 0; side < 2; ++side) {
        empty();
        if ((side + pair) % 2 == 0)
          ours.push_back(session.Run(args.rows, 0));
        else
          theirs.push_back(TimeProcess("psql", psql));
      }
      std::printf("pair %d: generator %.2f s, psql INSERT ... SELECT %.2f s, ratio %.2f\n",
                  pair + 1, ours.back(), theirs.back(), ours.back() / theirs.back());
      std::fflush(stdout);
    }
    empty();
    const double committing = session.Run(args.rows, 50);
    std::printf("generator with a commit every 50 rows (the option's default): %.2f s\n",
                committing);

    const Spread a = SpreadOf(ours), b = SpreadOf(theirs);
    const double ratio = Median(Ratios(ours, theirs));
    std::printf("%ld rows: generator median %.2f s (%.2f-%.2f), psql median %.2f s (%.2f-%.2f)\n",
                args.rows, a.median, a.min, a.max, b.median, b.min, b.max);
    Goals goals;
    goals.AtMost("generator / psql INSERT ... SELECT (median of pairs)", ratio, 2.0);
    return goals.ExitCode();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_datagen: %s\n", e.what());
    return 2;
  }
}
