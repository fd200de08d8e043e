// The backup and restore windows against the PostgreSQL programs run directly, on a database of
// many small tables (by default 2,000: a key from a sequence, a text and an index each, about
// 14,000 items in a backup), with the program's windows on a real display: the main window, the
// backup or restore window and, beside them, a probe window that is clicked every 300 ms while
// the window works.
//
// Three kinds of run, each against its floor, in alternating pairs:
//  - backup in the custom format through the backup window against pg_dump -F c with the same
//    arguments;
//  - restore of that backup into an empty database through the restore window against
//    pg_restore with the same arguments (-v included: the window shows every item's line);
//  - restore of a plain backup through the restore window (psql, restricted, reading a private
//    copy of the file) against psql -f on the file.
// Each run's own CPU time (this process) is set against the CPU time of the programs it ran.
//
// Goals: each window's run at most 1.25 times its floor; the program's own CPU time at most three
// quarters of its programs' own (before the log took a run's lines a few times a second and the
// runner read them the same way, a restore cost the program eight times pg_restore's CPU time);
// a click on the probe window served within 200 ms at the 95th percentile while the windows work.
//
//   xvfb-run -a -s '-screen 0 1600x1000x24' bench_transfer_windows [conninfo] [tables] [pairs]
//   defaults: $TARVENIX_TEST_PG, 2000, 3
#include "benchkit.h"
#include "clickprobe.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/entrypoints.h"
#include "datatools/fexp.h"
#include "datatools/fimp.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/prompt.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_files_pgclient.h"
#include "services/qosub_options.h"

#include <QAction>
#include <QFile>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace benchkit;

const char* const kSource = "tvx_bench_transfer";
const char* const kTarget = "tvx_bench_transfer_target";

// CPU seconds of this process, and of its children that have ended.
struct Cpu {
  double self = 0, children = 0;
};
Cpu CpuNow() {
  auto seconds = [](const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return {seconds(self), seconds(children)};
}

// The bench database: Tables tables of 20 rows each, made once and kept for later runs.
void MakeSource(const Params& params, int tables) {
  Conn conn = ConnectToBenchDatabase(params, kSource);
  if (Exec(conn.get(), "SELECT count(*) FROM pg_tables WHERE schemaname = 'bench'") ==
      std::to_string(tables))
    return;
  Exec(conn.get(), "DROP SCHEMA IF EXISTS bench CASCADE");
  Exec(conn.get(), "CREATE SCHEMA bench");
  Exec(conn.get(),
       "DO $$ BEGIN FOR i IN 1.." + std::to_string(tables) +
           " LOOP EXECUTE format('CREATE TABLE bench.t%s (id serial PRIMARY KEY, v text);"
           " CREATE INDEX ON bench.t%s (v);"
           " INSERT INTO bench.t%s (v) SELECT md5(g::text) FROM generate_series(1, 20) g',"
           " i, i, i); END LOOP; END $$");
}

// An empty target database for the next restore (no session is on the last one).
void EmptyTarget(const Params& params) {
  Conn admin = Connect(params);
  Exec(admin.get(), std::string("DROP DATABASE IF EXISTS ") + kTarget);
  Exec(admin.get(), std::string("CREATE DATABASE ") + kTarget + " TEMPLATE template0");
  Exec(admin.get(), "CHECKPOINT");
}

// One run through a window: its wall time, its own CPU time, its programs' CPU time, and the
// probe's clicks.
struct WindowRun {
  double seconds = 0, cpu = 0, children = 0;
  std::vector<double> latencies;
};

// The program in this process with the data tools: its main window, and the probe window beside
// it. Each run opens a connection window on its database and the backup or restore window on it,
// and closes both when it has ended.
class TransferSession {
 public:
  explicit TransferSession(const Params& params)
      : params_(params), answers_([this](const TPrompt& prompt) { return Answer(prompt); }) {
    RegisterDataTools();
    AppOption.KeepAliveInterval = 0;
    main_ = std::make_unique<TfrmMain>(QStringList());
    ShowMainWindow(*main_);
    probe_ = std::make_unique<ClickProbe>(QPoint(1250, 80), QSize(240, 120));
  }
  ~TransferSession() { probe_.reset(); }
  TransferSession(const TransferSession&) = delete;
  TransferSession& operator=(const TransferSession&) = delete;

  // A backup of Database in the custom format into File through the backup window.
  WindowRun Backup(const char* database, const QString& file) {
    TfrmObject* owner = Connect(database);
    TfrmExp::ShowWindow(owner, 0, QString(), QString());
    QPointer<TfrmExp> form = Find<TfrmExp>();
    form->chkLog->setChecked(false);
    form->chkLogClick();
    form->rdoFormat->SetItemIndex(1);
    form->rdoFormatClick();
    form->txtExpFile->setText(file);
    return RunAndClose(form, owner, "バックアップを完了しました。");
  }

  // A restore of File (custom or plain) into Database through the restore window.
  WindowRun Restore(const char* database, const QString& file) {
    TfrmObject* owner = Connect(database);
    TfrmImp::ShowWindow(owner);
    QPointer<TfrmImp> form = Find<TfrmImp>();
    form->chkLog->setChecked(false);
    form->chkLogClick();
    form->rdoFormat->SetItemIndex(0);
    form->rdoFormatClick();
    form->txtImpFile->setText(file);
    form->rdoMode->SetItemIndex(0);
    form->rdoModeClick();
    return RunAndClose(form, owner, "インポートを完了しました。");
  }

 private:
  TfrmObject* Connect(const char* database) {
    auto value = [&](const char* key) {
      const auto it = params_.find(key);
      return it == params_.end() ? QString() : QString::fromStdString(it->second);
    };
    return new TfrmObject(main_.get(), value("host"), value("port"), QString::fromUtf8(database),
                          QStringLiteral("public"), value("user"), value("password"));
  }

  template <class TForm>
  TForm* Find() {
    const QList<TForm*> forms = main_->findChildren<TForm*>();
    if (forms.isEmpty()) throw std::runtime_error("the window did not open");
    return forms.constFirst();
  }

  WindowRun RunAndClose(TfrmPgProgram* form, TfrmObject* owner, const char* done) {
    const WindowRun run = Run(form, done);
    form->Close();
    owner->MdiWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    return run;
  }

  WindowRun Run(TfrmPgProgram* form, const char* done) {
    ended_.clear();
    unexpected_.clear();
    QApplication::processEvents();
    Activate(form);
    WindowRun run;
    const Cpu cpu0 = CpuNow();
    const double t0 = Now();
    probe_->Start(300);
    QWidget* button = form->tolCmd->widgetForAction(form->btnExec);
    RunInEventLoop([button] { QTest::mouseClick(button, Qt::LeftButton); },
                   [this, form] {
                     return (!ended_.isEmpty() || !unexpected_.isEmpty()) &&
                            form->btnExec->isEnabled();
                   },
                   3600);
    run.seconds = Now() - t0;
    const Cpu cpu1 = CpuNow();
    run.cpu = cpu1.self - cpu0.self;
    run.children = cpu1.children - cpu0.children;
    probe_->Stop();
    run.latencies = probe_->Latencies();
    if (!unexpected_.isEmpty())
      throw std::runtime_error("the window asked: " + unexpected_.toStdString());
    if (!ended_.startsWith(QString::fromUtf8(done)))
      throw std::runtime_error("the window ended with: " + ended_.toStdString() + "\n" +
                               form->txtLog->Lines().Text().right(4000).toStdString());
    return run;
  }

  // The run's questions are answered Yes, its closing message noted; any other question ends the
  // bench.
  TPromptAnswer Answer(const TPrompt& prompt) {
    TPromptAnswer answer;
    // The run's question, and the backup window's over the file of the run before.
    if (prompt.Text.endsWith(QStringLiteral("よろしいですか？")) ||
        prompt.Text.endsWith(QStringLiteral("上書きしますか？"))) {
      answer.Result = IDYES;
    } else if ((prompt.Flags & 0x0f) == MB_OK) {
      ended_ = prompt.Text;
      answer.Result = IDOK;
    } else {
      unexpected_ = prompt.Text;
      answer.Result = IDNO;
    }
    return answer;
  }

  Params params_;
  ProgramApp program_;
  TPromptAnswererScope answers_;
  std::unique_ptr<TfrmMain> main_;
  std::unique_ptr<ClickProbe> probe_;
  QString ended_, unexpected_;
};

// The figures of one kind of run.
struct Kind {
  const char* name;
  const char* floor;
  std::vector<double> ours, theirs, cpu, latencies;
  double ownSeconds = 0, programSeconds = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (!UseDisplay(argv[0])) return 2;
  Args args;
  if (!ParseArgs(argc, argv, 2000, 3, 1, args)) return 2;
  try {
    Params params = ParseConninfo(args.conninfo);
    MakeSource(params, int(args.rows));
    const int serverVersion = std::stoi(Exec(Connect(params).get(), "SHOW server_version_num"));
    auto value = [&](const char* key) { return QString::fromStdString(params[key]); };
    // The programs the windows propose for this server, run directly with the same log-on.
    ::setenv("PGPASSWORD", params["password"].c_str(), 1);
    QTemporaryDir files;
    const QString dump = files.filePath("bench.dmp");
    const QString plain = files.filePath("bench.sql");
    const QString pgDump = ProposeClientProgram("pg_dump", QString(), serverVersion);
    const QString pgRestore = QFileInfo(pgDump).dir().filePath("pg_restore");
    const QString psql = QFileInfo(pgDump).dir().filePath("psql");
    const QStringList logon = {"-h", value("host"), "-p", value("port"), "-U", value("user"), "-w"};
    TimeProcess(pgDump,
                logon + QStringList{"-F", "p", "-f", plain, "--dbname=" + QString(kSource)});

    std::printf("%ld tables; %s\n", args.rows, pgDump.toLocal8Bit().constData());
    TransferSession session(params);
    std::vector<Kind> kinds = {
        {"backup, custom format", "pg_dump -F c", {}, {}, {}, {}},
        {"restore, custom format", "pg_restore -v", {}, {}, {}, {}},
        {"restore, plain format", "psql -f", {}, {}, {}, {}},
    };
    for (int pair = 0; pair < args.pairs; ++pair) {
      for (size_t k = 0; k < kinds.size(); ++k) {
        Kind& kind = kinds[k];
        // The order alternates, so that neither side always meets the other's leftovers.
        for (int side = 0; side < 2; ++side) {
          const bool window = (side + pair) % 2 == 0;
          if (k > 0) EmptyTarget(params);
          if (window) {
            const WindowRun run = k == 0 ? session.Backup(kSource, dump)
                                         : session.Restore(kTarget, k == 1 ? dump : plain);
            kind.ours.push_back(run.seconds);
            kind.cpu.push_back(run.children > 0 ? run.cpu / run.children : 0);
            kind.ownSeconds = run.cpu;
            kind.programSeconds = run.children;
            kind.latencies.insert(kind.latencies.end(), run.latencies.begin(), run.latencies.end());
          } else if (k == 0) {
            kind.theirs.push_back(TimeProcess(
                pgDump,
                logon + QStringList{"-v", "-F", "c", "-f", dump, "--dbname=" + QString(kSource)}));
          } else if (k == 1) {
            kind.theirs.push_back(TimeProcess(
                pgRestore, logon + QStringList{"-v", "--dbname=" + QString(kTarget), dump}));
          } else {
            kind.theirs.push_back(TimeProcess(
                psql, logon + QStringList{"-X", "--set=ON_ERROR_STOP=1",
                                          "--dbname=" + QString(kTarget), "-f", plain}));
          }
        }
        std::printf(
            "pair %d, %s: window %.2f s (own CPU %.2f s, its programs' %.2f s), %s %.2f s,"
            " ratio %.2f, load %.1f\n",
            pair + 1, kind.name, kind.ours.back(), kind.ownSeconds, kind.programSeconds, kind.floor,
            kind.theirs.back(), kind.ours.back() / kind.theirs.back(), LoadAverage());
        std::fflush(stdout);
      }
    }

    Goals goals;
    std::vector<double> latencies;
    for (const Kind& kind : kinds) {
      const Spread a = SpreadOf(kind.ours), b = SpreadOf(kind.theirs);
      std::printf("%s: window median %.2f s (%.2f-%.2f), %s median %.2f s (%.2f-%.2f)\n", kind.name,
                  a.median, a.min, a.max, kind.floor, b.median, b.min, b.max);
      goals.AtMost(std::string("window / floor, ") + kind.name,
                   Median(Ratios(kind.ours, kind.theirs)), 1.25);
      goals.AtMost(std::string("own CPU / its programs' CPU, ") + kind.name, Median(kind.cpu),
                   0.75);
      latencies.insert(latencies.end(), kind.latencies.begin(), kind.latencies.end());
    }
    ReportClicks(goals, latencies);
    return goals.ExitCode();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_transfer_windows: %s\n", e.what());
    return 2;
  }
}
