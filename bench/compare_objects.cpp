// The object comparison of two schemas of N tables shaped like an application, against its floor
// in the same run: pg_dump -s -n of each side and diff of the two dumps. The program runs as the
// user has it: its main window shown on a display (1600 x 1000), a connection window on each
// database, the comparison window between them started by its own 実行 button with the event loop
// running (it goes on as a job after the click's handler has returned; its end is its completion
// message); a probe window above the main window is clicked every 300 ms while it works.
// Timed in alternating pairs, ours and the floor in turn, after a warm-up of each. The comparison
// runs once more on the same shape at a tenth of the tables, for the statements it sends.
//
// Prints the medians with their ranges, the ratio (the median of the pairs' ratios), the rows
// and what they say, the statements sent at both sizes, the click latencies and the machine's
// load; exits with 1 when a goal is missed: the ratio at most 1.5, the result the one the
// schemas were made to give, the statements the same at a tenth of the tables, a click on the
// probe served within 200 ms at the 95th percentile.
//
//   xvfb-run -a -s '-screen 0 1600x1000x24' bench_compare_objects [conninfo] [tables] [pairs]
//   defaults: $TARVENIX_TEST_PG, 1000, 3
//
// The schemas live in the databases tvx_bench_comp_<tables>_a and _b, schema app, made on the
// first run and kept after. Each table has a primary key, a foreign key to the first table, a
// unique and a check constraint, defaults, an index of two columns and a comment; every tenth
// table has a view over it, a function that reads it, a sequence and a trigger. Side b differs:
// a column more in every hundredth table (from the 7th), every hundredth table from the 13th
// missing, a hundredth of the tables' number of tables of its own, every 200th view, 300th
// function and 500th sequence changed.
#include "benchkit.h"
#include "clickprobe.h"

#include "admin/entrypoints.h"
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "datatools/entrypoints.h"
#include "editors/objects/entrypoints.h"
#include "editors/tables/entrypoints.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/prompt.h"
#include "services/qosub_options.h"
#include "sqltools/entrypoints.h"
#include "sqltools/fcomp.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <QAction>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using benchkit::Conn;
using benchkit::Exec;
using benchkit::Goals;
using benchkit::Now;
using benchkit::Params;

namespace {

const char* const kSchema = "app";

std::string DatabaseOf(int tables, char side) {
  return "tvx_bench_comp_" + std::to_string(tables) + "_" + side;
}

// What the comparison must say of the two schemas, by construction.
struct TExpected {
  int equal = 0, different = 0, only1 = 0, only2 = 0;
};

TExpected ExpectedOf(int tables) {
  // Side a: per table the table and three indexes (key, unique, the index); per tenth table a
  // view, a function, a sequence and a trigger; and the trigger function.
  const int tenths = tables / 10;
  const int missing = (tables + 100 - 13) / 100;  // i % 100 == 13
  const int widened = (tables + 100 - 7) / 100;   // i % 100 == 7
  TExpected e;
  e.only1 = 4 * missing;
  e.only2 = 2 * (tables / 100);  // the tables of side b's own and their keys
  e.different = widened + tables / 200 + tables / 300 + tables / 500;
  const int pairs = 4 * tables + 4 * tenths + 1 - e.only1;
  e.equal = pairs - e.different;
  return e;
}

// Makes the schema of one side when it is not there in that shape yet.
void PrepareSide(const Params& params, int tables, char side) {
  Conn conn = benchkit::ConnectToBenchDatabase(params, DatabaseOf(tables, side));
  const std::string mark = "comparison shape 1, " + std::to_string(tables) + " tables";
  if (Exec(conn.get(), std::string("SELECT pg_catalog.obj_description(oid, 'pg_namespace') FROM "
                                   "pg_catalog.pg_namespace WHERE nspname = '") +
                           kSchema + "'") == mark)
    return;
  std::printf("creating side %c of %d tables ...\n", side, tables);
  std::fflush(stdout);
  const std::string s = kSchema;
  const bool b = side == 'b';
  Exec(conn.get(), "DROP SCHEMA IF EXISTS " + s + " CASCADE");
  Exec(conn.get(), "CREATE SCHEMA " + s);
  Exec(conn.get(), "CREATE FUNCTION " + s +
                       ".touch() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$BEGIN NEW.at := pg_catalog.now(); RETURN NEW; END$$");
  // The table of each round trip's few hundred tables; a few hundred objects per transaction keep
  // the lock table within its default size.
  const std::string table =
      "EXECUTE format('CREATE TABLE " + s +
      ".t_%s (id int PRIMARY KEY, parent int %s, code text UNIQUE, v text NOT NULL DEFAULT "
      "''x'', n numeric(10,2) CHECK (n >= 0), at timestamptz NOT NULL DEFAULT now()%s); "
      "CREATE INDEX ON " +
      s + ".t_%s (v, at); COMMENT ON TABLE " + s +
      ".t_%s IS %L', i, CASE WHEN i > 1 THEN 'REFERENCES " + s +
      ".t_1 (id)' ELSE '' END, CASE WHEN " + (b ? "i % 100 = 7" : "false") +
      " THEN ', note text' ELSE '' END, i, i, 'テーブル ' || i);";
  const std::string tenth =
      "IF i % 10 = 0 THEN EXECUTE format('CREATE VIEW " + s + ".v_%s AS SELECT id, code, v FROM " +
      s + ".t_%s WHERE n %s 0; CREATE FUNCTION " + s +
      ".f_%s(p int) RETURNS bigint LANGUAGE sql STABLE AS ''SELECT count(*) FROM " + s +
      ".t_%s WHERE id > p%s''; CREATE SEQUENCE " + s + ".s_%s START %s INCREMENT %s; " +
      "CREATE TRIGGER trg_%s BEFORE UPDATE ON " + s + ".t_%s FOR EACH ROW EXECUTE FUNCTION " + s +
      ".touch()', i, i, CASE WHEN " + (b ? "i % 200 = 0" : "false") +
      " THEN '>=' ELSE '>' END, i, i, CASE WHEN " + (b ? "i % 300 = 0" : "false") +
      " THEN ' + 0' ELSE '' END, i, i, CASE WHEN " + (b ? "i % 500 = 0" : "false") +
      " THEN 2 ELSE 1 END, i, i); END IF;";
  for (int from = 1; from <= tables; from += 200) {
    const int to = std::min(tables, from + 199);
    Exec(conn.get(), "DO $$ BEGIN FOR i IN " + std::to_string(from) + " .. " + std::to_string(to) +
                         " LOOP " + (b ? "CONTINUE WHEN i % 100 = 13; " : "") + table + tenth +
                         " END LOOP; END $$");
  }
  if (b)
    Exec(conn.get(), "DO $$ BEGIN FOR i IN 1 .. " + std::to_string(tables / 100) +
                         " LOOP EXECUTE format('CREATE TABLE " + s +
                         ".x_%s (id int PRIMARY KEY, t_id int, what text)', i); END LOOP; END $$");
  Exec(conn.get(), "COMMENT ON SCHEMA " + s + " IS '" + mark + "'");
  Exec(conn.get(), "ANALYZE");
}

QString ConninfoOf(Params params, const std::string& database) {
  params["dbname"] = database;
  QString conninfo;
  for (const auto& [k, v] : params)
    conninfo += QString::fromStdString(k) + u'=' + QString::fromStdString(v) + u' ';
  return conninfo;
}

// Runs a program to its end; its exit status (at most MaxStatus is fine).
double TimeRun(const QString& program, const QStringList& arguments, int maxStatus = 0) {
  QProcess process;
  process.setStandardOutputFile(QProcess::nullDevice());
  const double t0 = Now();
  process.start(program, arguments);
  if (!process.waitForFinished(3600 * 1000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() > maxStatus)
    throw std::runtime_error(program.toStdString() +
                             " failed: " + process.readAllStandardError().toStdString());
  return Now() - t0;
}

// The floor: pg_dump -s -n of each side into a file, then diff of the two files.
double TimeFloor(const Params& params, int tables, const QString& folder) {
  double seconds = 0;
  for (const char side : {'a', 'b'})
    seconds += TimeRun(QStringLiteral("pg_dump"),
                       {QStringLiteral("-s"), QStringLiteral("-n"), QString::fromLatin1(kSchema),
                        QStringLiteral("-f"), folder + u'/' + QChar::fromLatin1(side) + ".sql",
                        QStringLiteral("-d"), ConninfoOf(params, DatabaseOf(tables, side))});
  // diff says 1 for files that differ.
  seconds += TimeRun(QStringLiteral("diff"), {folder + "/a.sql", folder + "/b.sql"}, 1);
  return seconds;
}

// The program in this process: every subsystem registered, the main window shown, every prompt
// answered with OK and noted.
class TProgram {
 public:
  TProgram()
      : answers_([this](const TPrompt& prompt) {
          prompts_.push_back(prompt.Text);
          return TPromptAnswer{IDOK, {}, {}};
        }) {
    RegisterTableEditors();
    RegisterSqlTools();
    RegisterObjectEditors();
    RegisterDataTools();
    RegisterAdminTools();
    AppOption.KeepAliveInterval = 0;
    main_ = std::make_unique<TfrmMain>(QStringList());
    benchkit::ShowMainWindow(*main_);
  }
  ~TProgram() { forms_.clear(); }
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  // A connection window on Database, logged on to the bench's schema, filling the main window.
  TfrmObject* Connect(const Params& params, const std::string& database) {
    const auto value = [&](const char* key) {
      const auto it = params.find(key);
      return it == params.end() ? QString() : QString::fromStdString(it->second);
    };
    auto* form =
        new TfrmObject(main_.get(), value("host"), value("port"), QString::fromStdString(database),
                       QString::fromLatin1(kSchema), value("user"), value("password"));
    forms_.emplace_back(form);
    if (QMdiSubWindow* sub = form->MdiWindow())
      sub->showMaximized();
    else
      form->show();
    QCoreApplication::processEvents();
    return form;
  }

  // The comparison window of Side1's schema with Side2's, in front.
  TfrmComp* Comparison(TfrmObject* side1, TfrmObject* side2) {
    // Owned by its connection window.
    auto* window = static_cast<TfrmComp*>(TfrmComp::Create(side1));
    window->cmbDBName2->setCurrentIndex(window->cmbDBName2->findText(side2->ConnectionText()));
    window->cmbDBName2Change();
    if (window->OwnerForm2() != side2) throw std::runtime_error("side 2 was not chosen");
    window->cmbSchema1->setEditText(QString::fromLatin1(kSchema));
    window->cmbSchema2->setEditText(QString::fromLatin1(kSchema));
    main_->BringWindowToFront(window);
    return window;
  }

  struct TRun {
    double seconds = 0;
    quint64 statements = 0;
    TExpected said;
  };

  // One comparison, started by a click on its 実行 with the event loop running; waited for
  // until its completion message has been shown and its job has ended.
  TRun Run(TfrmComp* window, TfrmObject* side1, TfrmObject* side2,
           benchkit::ClickProbe* probe = nullptr) {
    main_->BringWindowToFront(window);
    benchkit::Activate(window);
    const size_t asked = prompts_.size();
    const quint64 before = side1->dbsMain->SentStatements() + side2->dbsMain->SentStatements();
    TRun run;
    if (probe) probe->Start(300);
    run.seconds = benchkit::RunInEventLoop([window] { window->btnExec->trigger(); },
                                           [this, asked] { return prompts_.size() > asked; }, 3600);
    if (probe) probe->Stop();
    run.statements = side1->dbsMain->SentStatements() + side2->dbsMain->SentStatements() - before;
    if (prompts_.size() != asked + 1 || prompts_.back() != u"オブジェクト比較を終了しました。")
      throw std::runtime_error("the comparison said: " + prompts_.back().toStdString());
    for (int i = 0; i < window->lstComp->ItemCount(); ++i) {
      const QString result = window->lstComp->Item(i)->SubItem(4);
      if (result == u"内容一致")
        ++run.said.equal;
      else if (result == u"内容不一致")
        ++run.said.different;
      else if (result == u"比較先１にのみ存在")
        ++run.said.only1;
      else if (result == u"比較先２にのみ存在")
        ++run.said.only2;
    }
    return run;
  }

 private:
  TqosubUnit unit_;
  TPromptAnswererScope answers_;
  std::vector<QString> prompts_;
  std::unique_ptr<TfrmMain> main_;
  // Closed (with the comparison windows they own) before the main window.
  std::vector<std::unique_ptr<TfrmObject>> forms_;
};

bool Same(const TExpected& a, const TExpected& b) {
  return a.equal == b.equal && a.different == b.different && a.only1 == b.only1 &&
         a.only2 == b.only2;
}

void PrintResult(const char* what, const TExpected& e) {
  std::printf("  %-10s 内容一致 %d, 内容不一致 %d, 比較先１のみ %d, 比較先２のみ %d\n", what,
              e.equal, e.different, e.only1, e.only2);
}

}  // namespace

int main(int argc, char** argv) {
  if (!benchkit::UseDisplay(argv[0])) return 2;
  QTemporaryDir home;
  benchkit::UseHome(home);
  ::setenv("TARVENIX_NO_DESKTOP_OPEN", "1", 1);
  TApplication app(argc, argv);
  const char* env = std::getenv("TARVENIX_TEST_PG");
  const std::string conninfo = argc > 1 && *argv[1] ? argv[1] : env ? env : "";
  const int tables = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int pairs = std::max(3, argc > 3 ? std::atoi(argv[3]) : 3);
  if (conninfo.empty() || tables < 100) {
    std::fprintf(stderr, "usage: bench_compare_objects [conninfo] [tables >= 100] [pairs >= 3]\n");
    return 2;
  }
  try {
    const Params params = benchkit::ParseConninfo(conninfo);
    const int small = tables / 10;
    for (const char side : {'a', 'b'}) {
      PrepareSide(params, tables, side);
      PrepareSide(params, small, side);
    }
    Goals goals;
    TProgram program;
    benchkit::ClickProbe probe(QPoint(1300, 820), QSize(240, 120));
    TfrmObject* a = program.Connect(params, DatabaseOf(tables, 'a'));
    TfrmObject* b = program.Connect(params, DatabaseOf(tables, 'b'));
    TfrmComp* window = program.Comparison(a, b);

    // Warm-up of both sides: the server's caches, the program's first run.
    program.Run(window, a, b);
    TimeFloor(params, tables, home.path());
    std::vector<double> ours, floor, latencies;
    TProgram::TRun last;
    for (int i = 0; i < pairs; ++i) {
      last = program.Run(window, a, b, &probe);
      ours.push_back(last.seconds);
      const std::vector<double> clicks = probe.Latencies();
      latencies.insert(latencies.end(), clicks.begin(), clicks.end());
      floor.push_back(TimeFloor(params, tables, home.path()));
    }

    // The same comparison at a tenth of the tables, for the statements it sends.
    TfrmObject* smallA = program.Connect(params, DatabaseOf(small, 'a'));
    TfrmObject* smallB = program.Connect(params, DatabaseOf(small, 'b'));
    TfrmComp* smallWindow = program.Comparison(smallA, smallB);
    program.Run(smallWindow, smallA, smallB);
    const TProgram::TRun tenth = program.Run(smallWindow, smallA, smallB);

    const auto o = benchkit::SpreadOf(ours), f = benchkit::SpreadOf(floor);
    const auto r = benchkit::SpreadOf(benchkit::Ratios(ours, floor));
    std::printf(
        "object comparison of two schemas of %d tables (%d rows), main window shown, %d pairs\n",
        tables, last.said.equal + last.said.different + last.said.only1 + last.said.only2, pairs);
    std::printf(
        "  tarvenix %7.3f s [%.3f-%.3f]  pg_dump -s -n of each + diff %7.3f s [%.3f-%.3f]  "
        "ratio %.2f [%.2f-%.2f]\n",
        o.median, o.min, o.max, f.median, f.min, f.max, r.median, r.min, r.max);
    PrintResult("said", last.said);
    PrintResult("expected", ExpectedOf(tables));
    std::printf("  statements sent: %llu for %d tables, %llu for %d tables\n",
                static_cast<unsigned long long>(last.statements), tables,
                static_cast<unsigned long long>(tenth.statements), small);
    goals.AtMost("ratio to pg_dump -s -n of each side + diff", r.median, 1.5);
    goals.Holds("the result is the one the schemas were made to give",
                Same(last.said, ExpectedOf(tables)) && Same(tenth.said, ExpectedOf(small)));
    goals.Holds("the statements sent are the same at a tenth of the tables",
                last.statements == tenth.statements);
    benchkit::ReportClicks(goals, latencies);
    std::printf("load average at the end: %.1f (%ld cores)\n", benchkit::LoadAverage(),
                sysconf(_SC_NPROCESSORS_ONLN));
    return goals.ExitCode();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_compare_objects: %s\n", e.what());
    return 1;
  }
}
