// The test-data generator against psql on a table of the common types, with the program's windows
// on a real display: the main window, the generator's window and, beside them, a probe window
// that is clicked every few hundred milliseconds while the generator works.
//
// Two cadences, each against its fair floor, in alternating pairs:
//  - a commit every 50 rows (the option's default) against psql sending the same rows one INSERT
//    at a time with a COMMIT every 50 rows: the row-by-row floor;
//  - one commit at the end against psql's set-based INSERT ... SELECT over generate_series.
// The rows are of one shape on every side: a key from the sequence, a zero-padded code, random
// texts, numbers of four kinds, a flag, a date, times and time stamps, a UUID and a JSON object
// made by the server. The table starts empty for every run (TRUNCATE ... RESTART IDENTITY).
//
// Goals: at the default cadence at most 1.5 times psql's row-by-row time, the program's own CPU
// time at most a quarter of the run; with one commit at most twice the set-based INSERT; a click
// on the probe window served within 200 ms at the 95th percentile while the generator works.
//
//   xvfb-run -a -s '-screen 0 1600x1000x24' bench_datagen [conninfo] [rows] [pairs]
//   defaults: $TARVENIX_TEST_PG, 1000000, 3
#include "benchkit.h"
#include "clickprobe.h"
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/entrypoints.h"
#include "datatools/fdatagen.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/prompt.h"
#include "services/qosub_options.h"
#include "workspace/neighbours.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace benchkit;

const char* const kDatabase = "tvx_bench_datagen";

const char* const kTable =
    "CREATE TABLE IF NOT EXISTS dg (id serial PRIMARY KEY, code varchar(12) NOT NULL UNIQUE,"
    " name varchar(40) NOT NULL, qty integer NOT NULL, small smallint NOT NULL,"
    " big bigint NOT NULL, price numeric(9,2) NOT NULL, ratio double precision NOT NULL,"
    " flag boolean NOT NULL, born date NOT NULL, created timestamp NOT NULL,"
    " updated timestamptz NOT NULL, at time NOT NULL, note text,"
    " uid uuid NOT NULL DEFAULT gen_random_uuid(),"
    " doc jsonb NOT NULL DEFAULT jsonb_build_object('n', (random() * 1000000)::int4,"
    " 's', md5(random()::text)))";

const char* const kColumns =
    "code, name, qty, small, big, price, ratio, flag, born, created, updated, at, note";

// The set-based floor: rows of the generator's shape made by the server in one statement.
std::string SetBasedInsert(long rows) {
  return std::string("INSERT INTO dg (") + kColumns +
         ") SELECT lpad(g::text, 12, '0'),"
         " left(upper(md5(g::text) || md5((g + 1)::text)), 1 + (random() * 39)::int),"
         " (random() * 2147483646)::int, (random() * 32766)::int,"
         " (random() * 2147483646)::bigint, round((random() * 9999999)::numeric, 2),"
         " random() * 1000000, random() < 0.5,"
         " date '2024-01-01' + (random() * 365)::int,"
         " timestamp '2024-01-01' + random() * interval '365 days',"
         " timestamptz '2024-01-01' + random() * interval '365 days',"
         " time '00:00' + random() * interval '24 hours',"
         " left(upper(repeat(md5(g::text), 4)), 1 + (random() * 99)::int)"
         " FROM generate_series(1, " +
         std::to_string(rows) + ") g";
}

// The row-by-row floor: a script of one INSERT per row with a COMMIT every Commit rows, the
// values drawn here as the generator draws them.
void WriteRowByRowScript(const std::string& path, long rows, int commit) {
  std::ofstream out(path);
  std::mt19937_64 random(42);
  auto draw = [&](long n) { return long(random() % uint64_t(n)); };
  auto letters = [&](int most) {
    std::string s(size_t(1 + draw(most)), 'A');
    for (char& c : s) c = char('A' + draw(26));
    return s;
  };
  char line[512];
  out << "BEGIN;\n";
  for (long r = 1; r <= rows; ++r) {
    std::snprintf(line, sizeof line,
                  "INSERT INTO dg (%s) VALUES ('%012ld', '%s', %ld, %ld, %ld, %ld.%02ld, %.6f, %s,"
                  " '2024-%02ld-%02ld', '2024-%02ld-%02ld %02ld:%02ld:%02ld',"
                  " '2024-%02ld-%02ld %02ld:%02ld:%02ld+09', '%02ld:%02ld:%02ld', '%s');\n",
                  kColumns, r, letters(40).c_str(), draw(2147483646), draw(32766), draw(2147483646),
                  draw(9999999), draw(100), double(draw(1000000000)) / 1000,
                  draw(2) ? "true" : "false", 1 + draw(12), 1 + draw(28), 1 + draw(12),
                  1 + draw(28), draw(24), draw(60), draw(60), 1 + draw(12), 1 + draw(28), draw(24),
                  draw(60), draw(60), draw(24), draw(60), draw(60), letters(100).c_str());
    out << line;
    if (commit > 0 && r % commit == 0 && r < rows) out << "COMMIT;\nBEGIN;\n";
  }
  out << "COMMIT;\n";
  if (!out) throw std::runtime_error("cannot write " + path);
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One run of the generator: its wall time, its own CPU time and the probe's click latencies.
struct GeneratorRun {
  double seconds = 0, cpu = 0;
  std::vector<double> latencies;
};

// The program in this process (ProgramApp) with the data tools: its main window, a connection
// window on the bench database and the generator's window on the table, all shown, and the probe
// window beside them.
class GeneratorSession {
 public:
  explicit GeneratorSession(const Params& params)
      : answers_([this](const TPrompt& prompt) { return Answer(prompt); }) {
    RegisterDataTools();
    AppOption.KeepAliveInterval = 0;
    auto value = [&](const char* key) {
      const auto it = params.find(key);
      return it == params.end() ? QString() : QString::fromStdString(it->second);
    };
    // The main window logs on from its command line, as a user's shortcut would have it.
    main_ = std::make_unique<TfrmMain>(
        QStringList{"/U=" + value("user"), "/PS=" + value("password"), "/D=" + QString(kDatabase),
                    "/H=" + value("host"), "/P=" + value("port")});
    main_->setGeometry(0, 0, 1600, 1000);
    main_->show();
    RunInEventLoop([] {}, [this] { return !main_->findChildren<TfrmObject*>().isEmpty(); }, 60);
    owner_ = main_->findChildren<TfrmObject*>().first();
    // Opened as the program opens it: beside the other windows, not modal.
    Neighbours.frmDataGenerate.ShowWindow(owner_, QStringLiteral("public"), QStringLiteral("dg"));
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* g = qobject_cast<TfrmDataGenerate*>(w); g && g->isVisible()) form_ = g;
    if (!form_) throw std::runtime_error("the generator's window did not open");
    form_->setGeometry(40, 60, 1100, 860);
    // Its first activation reads the columns and the last settings (none yet: the defaults).
    RunInEventLoop([] {}, [this] { return form_->lstColumn->Selected() != nullptr; }, 60);
    probe_ = std::make_unique<ClickProbe>(QPoint(1250, 80), QSize(240, 120));
    QApplication::processEvents();
  }
  ~GeneratorSession() {
    probe_.reset();
    if (form_) form_->close();
  }
  GeneratorSession(const GeneratorSession&) = delete;
  GeneratorSession& operator=(const GeneratorSession&) = delete;

  // Rows rows with a commit every Commit rows (0: at the end), run by the window's run command.
  GeneratorRun Run(long rows, int commit) {
    AppOption.DataGenCommit = commit;
    form_->txtCount->setText(QString::number(rows));
    QApplication::processEvents();
    GeneratorRun run;
    Activate(form_);
    const double cpu0 = CpuSeconds();
    const double t0 = Now();
    probe_->Start(300);
    // The run command clicked as the user clicks it; the run goes on after the click's handler
    // has returned, and its end is the end of its job.
    RunInEventLoop([this] { QTest::mouseClick(form_->btnExec, Qt::LeftButton); },
                   [] { return true; }, 3600);
    run.seconds = Now() - t0;
    run.cpu = CpuSeconds() - cpu0;
    probe_->Stop();
    run.latencies = probe_->Latencies();
    if (!unexpected_.empty()) throw std::runtime_error("the generator asked: " + unexpected_);
    if (form_->SuccessCount() != rows)
      throw std::runtime_error("the generator made " + std::to_string(form_->SuccessCount()) +
                               " rows: " + form_->txtLog->Lines().Text().toStdString());
    return run;
  }

 private:
  // The run's question is answered Yes; anything else (an error of a row) ends the run.
  TPromptAnswer Answer(const TPrompt& prompt) {
    if (prompt.Text.startsWith(QStringLiteral("データを生成します"))) return {IDYES};
    unexpected_ = prompt.Text.toStdString();
    return {IDNO};
  }

  ProgramApp program_;
  TPromptAnswererScope answers_;
  std::unique_ptr<TfrmMain> main_;
  TfrmObject* owner_ = nullptr;
  QPointer<TfrmDataGenerate> form_;  // the window goes when it is closed
  std::unique_ptr<ClickProbe> probe_;
  std::string unexpected_;
};

// The figures of one cadence.
struct Cadence {
  const char* name;
  int commit;
  const char* floor;
  double goal;
  std::vector<double> ours, theirs, cpu, latencies;
};

}  // namespace

int main(int argc, char** argv) {
  if (!UseDisplay(argv[0])) return 2;
  Args args;
  if (!ParseArgs(argc, argv, 1000000, 3, 1, args)) return 2;
  try {
    Params params = ParseConninfo(args.conninfo);
    Conn conn = ConnectToBenchDatabase(params, kDatabase);
    Exec(conn.get(), "DROP TABLE IF EXISTS dg");
    Exec(conn.get(), kTable);
    Params bench = params;
    bench["dbname"] = kDatabase;
    std::string conninfo;
    for (const auto& [k, v] : bench) conninfo += k + "='" + v + "' ";
    const QStringList psql{
        "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", QString::fromStdString(conninfo)};
    QTemporaryDir scripts;
    const std::string rowByRow = scripts.path().toStdString() + "/rows.sql";
    WriteRowByRowScript(rowByRow, args.rows, 50);
    auto empty = [&] {
      Exec(conn.get(), "TRUNCATE dg RESTART IDENTITY");
      Exec(conn.get(), "CHECKPOINT");
    };

    GeneratorSession session(bench);
    std::vector<Cadence> cadences = {
        {"commit every 50 rows", 50, "psql row by row, COMMIT every 50", 1.5, {}, {}, {}, {}},
        {"one commit at the end", 0, "psql INSERT ... SELECT generate_series", 2.0, {}, {}, {}, {}},
    };
    for (int pair = 0; pair < args.pairs; ++pair) {
      for (Cadence& c : cadences) {
        // The order alternates, so that neither side always meets the other's leftovers.
        for (int side = 0; side < 2; ++side) {
          empty();
          if ((side + pair) % 2 == 0) {
            const GeneratorRun run = session.Run(args.rows, c.commit);
            c.ours.push_back(run.seconds);
            c.cpu.push_back(run.cpu / run.seconds);
            c.latencies.insert(c.latencies.end(), run.latencies.begin(), run.latencies.end());
          } else {
            QStringList arguments = psql;
            if (c.commit > 0)
              arguments << "-f" << QString::fromStdString(rowByRow);
            else
              arguments << "-c" << QString::fromStdString(SetBasedInsert(args.rows));
            c.theirs.push_back(TimeProcess("psql", arguments, nullptr, 3600));
          }
        }
        std::printf(
            "pair %d, %s: generator %.2f s (own CPU %.0f %%), %s %.2f s, ratio %.2f, load %.1f\n",
            pair + 1, c.name, c.ours.back(), c.cpu.back() * 100, c.floor, c.theirs.back(),
            c.ours.back() / c.theirs.back(), LoadAverage());
        std::fflush(stdout);
      }
    }

    Goals goals;
    std::vector<double> latencies;
    for (const Cadence& c : cadences) {
      const Spread a = SpreadOf(c.ours), b = SpreadOf(c.theirs);
      std::printf(
          "%ld rows, %s: generator median %.2f s (%.2f-%.2f), %s median %.2f s (%.2f-%.2f)\n",
          args.rows, c.name, a.median, a.min, a.max, c.floor, b.median, b.min, b.max);
      goals.AtMost(std::string("generator / floor, ") + c.name, Median(Ratios(c.ours, c.theirs)),
                   c.goal);
      latencies.insert(latencies.end(), c.latencies.begin(), c.latencies.end());
    }
    goals.AtMost("generator's own CPU / its time, commit every 50 rows (median)",
                 Median(cadences[0].cpu), 0.25);
    ReportClicks(goals, latencies);
    return goals.ExitCode();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_datagen: %s\n", e.what());
    return 2;
  }
}
