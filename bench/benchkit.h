#pragma once

// What the benchmark programs share: the clock, medians, the process's memory, plain libpq for
// making their databases, the program's settings and folders in a temporary folder, a side of a
// comparison run in a child process of its own (so that its memory is measured honestly), and the
// program's SQL window on a connection, set up as the program sets it up; and work started as the
// user starts it, inside a running event loop, waited for as an event.

#include "platform/ui/application.h"
#include "platform/ui/jobs.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "sqltools/entrypoints.h"
#include "sqltools/fsql.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <libpq-fe.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace benchkit {

inline double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The machine's load over the last minute: the benches share it with other work.
inline double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : 0;
}

// A figure of several runs: its median and its range.
struct Spread {
  double median = 0, min = 0, max = 0;
};
inline Spread SpreadOf(const std::vector<double>& v) {
  Spread s;
  if (v.empty()) return s;
  s.median = Median(v);
  s.min = *std::min_element(v.begin(), v.end());
  s.max = *std::max_element(v.begin(), v.end());
  return s;
}
// The ratios of paired runs, pair by pair: what the machine's drift leaves alone.
inline std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(b[i] > 0 ? a[i] / b[i] : 0);
  return r;
}

// The goals a bench states: each figure is printed with its goal, and the bench's exit status
// is 1 when any goal was missed.
class Goals {
 public:
  // A figure that must stay at or below Limit.
  void AtMost(const std::string& what, double figure, double limit) {
    const bool met = figure <= limit;
    std::printf("  goal %-58s %8.2f <= %-6.2f %s\n", what.c_str(), figure, limit,
                met ? "met" : "MISSED");
    if (!met) ++missed_;
  }
  void Holds(const std::string& what, bool met) {
    std::printf("  goal %-58s %s\n", what.c_str(), met ? "met" : "MISSED");
    if (!met) ++missed_;
  }
  int ExitCode() const {
    if (missed_) std::printf("%d goal(s) missed\n", missed_);
    return missed_ ? 1 : 0;
  }

 private:
  int missed_ = 0;
};

// Wall time of a whole process: Program with Arguments, from its start to its end; it must end
// with status 0 within Timeout seconds. What it prints on standard output is kept in Output.
inline double TimeProcess(const QString& program, const QStringList& arguments,
                          QByteArray* output = nullptr, int timeout = 900) {
  QProcess process;
  const double t0 = Now();
  process.start(program, arguments);
  if (!process.waitForFinished(timeout * 1000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    throw std::runtime_error(program.toStdString() +
                             " failed: " + process.readAllStandardError().toStdString());
  const double seconds = Now() - t0;
  if (output) *output = process.readAllStandardOutput();
  return seconds;
}

// A value of /proc/self/status in KiB (VmRSS, VmHWM).
inline long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  return 0;
}

// From here on VmHWM is the peak of what follows.
inline void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// ---- Plain libpq, for making and inspecting the benches' databases ----

using Conn = std::unique_ptr<PGconn, void (*)(PGconn*)>;
using Params = std::map<std::string, std::string>;

inline Conn Connect(const Params& params) {
  std::vector<const char*> keys, values;
  for (const auto& [k, v] : params) {
    keys.push_back(k.c_str());
    values.push_back(v.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  Conn conn(PQconnectdbParams(keys.data(), values.data(), 0), PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn.get()));
  return conn;
}

// Runs Sql; the first value of its first row ("" for none).
inline std::string Exec(PGconn* conn, const std::string& sql) {
  PGresult* res = PQexec(conn, sql.c_str());
  const ExecStatusType st = PQresultStatus(res);
  std::string value;
  if (st == PGRES_TUPLES_OK && PQntuples(res) > 0) value = PQgetvalue(res, 0, 0);
  const std::string error = PQresultErrorMessage(res);
  PQclear(res);
  if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) throw std::runtime_error(error);
  return value;
}

inline Params ParseConninfo(const std::string& conninfo) {
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
  if (!opts) throw std::runtime_error(err ? err : "bad conninfo");
  Params params;
  for (PQconninfoOption* o = opts; o->keyword; ++o)
    if (o->val && *o->val) params[o->keyword] = o->val;
  PQconninfoFree(opts);
  return params;
}

// Makes the database when it is missing; a connection to it.
inline Conn ConnectToBenchDatabase(Params params, const std::string& database) {
  {
    Conn admin = Connect(params);
    if (Exec(admin.get(), "SELECT count(*) FROM pg_database WHERE datname = '" + database + "'") ==
        "0")
      Exec(admin.get(), "CREATE DATABASE " + database);
  }
  params["dbname"] = database;
  return Connect(params);
}

// The program's settings file and its folders in Home, so that a bench reads and leaves nothing
// of the user's own.
inline void UseHome(const QTemporaryDir& home) {
  ::setenv("TARVENIX_REGISTRY", (home.path() + "/registry.reg").toLocal8Bit().constData(), 1);
  ::setenv("TARVENIX_DOCUMENTS_DIR", home.path().toLocal8Bit().constData(), 1);
  ::setenv("TARVENIX_DATA_DIR", home.path().toLocal8Bit().constData(), 1);
}

// The arguments of a bench: [conninfo] [rows] [pairs], the connection from TARVENIX_TEST_PG when
// the first is empty or missing. Sets the offscreen platform unless another is asked for. False,
// with the usage on stderr, without a connection.
struct Args {
  std::string conninfo;
  long rows = 0;
  int pairs = 0;
};
inline bool ParseArgs(int argc, char** argv, long defaultRows, int defaultPairs, int minPairs,
                      Args& args) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const char* env = std::getenv("TARVENIX_TEST_PG");
  args.conninfo = argc > 1 && *argv[1] ? argv[1] : (env ? env : "");
  args.rows = argc > 2 ? std::atol(argv[2]) : defaultRows;
  args.pairs = std::max(minPairs, argc > 3 ? std::atoi(argv[3]) : defaultPairs);
  if (!args.conninfo.empty()) return true;
  std::fprintf(stderr, "usage: %s [conninfo] [rows] [pairs]   (or set TARVENIX_TEST_PG)\n",
               argv[0]);
  return false;
}

// Runs side(conninfo, sql) in a child process and returns its outcome (a plain struct); a child
// that fails ends the program with its message, under the name Program.
template <class Outcome>
Outcome RunChild(const char* program, Outcome (*side)(const std::string&, const std::string&),
                 const std::string& conninfo, const std::string& sql) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(2);
  // What the parent printed so far is out before the child gets a copy of the buffer.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Outcome o;
    try {
      o = side(conninfo, sql);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", program, e.what());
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
    std::fprintf(stderr, "%s: a child failed\n", program);
    std::exit(2);
  }
  return o;
}

// Runs Start inside a running event loop, as a user's click or key is handled, and waits for the
// work it started to end: Done holds and no job runs. The work runs as a job of the program's
// application object and the handler returns as soon as it first waits, so the call's return
// says nothing. Returns the seconds from Start's call to the end seen; the end is looked for
// every millisecond at first, later at most a hundredth of the time so far apart. Throws after
// Timeout seconds.
inline double RunInEventLoop(const std::function<void()>& Start, const std::function<bool()>& Done,
                             double Timeout = 900) {
  QEventLoop loop;
  double t0 = 0, t1 = 0;
  QTimer look;
  look.setTimerType(Qt::PreciseTimer);
  look.setInterval(1);
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (t1 > 0) return;
    if (jobs::Running() == 0 && Done()) {
      t1 = Now();
      loop.quit();
    } else if (Now() - t0 > Timeout) {
      loop.quit();
    } else {
      // A look costs the program a wake-up: as the work lasts, fewer looks, each at most a
      // hundredth of the time so far late (and at most 10 ms).
      look.setInterval(std::clamp(int((Now() - t0) * 10), 1, 10));
    }
  });
  QTimer::singleShot(0, &loop, [&] {
    t0 = Now();
    Start();
    look.start();
  });
  loop.exec();
  if (t1 == 0) throw std::runtime_error("the work did not end within its bound");
  return t1 - t0;
}

// Shows the program's main window at the size of a desktop's window, as the program always runs,
// and waits for its first paint; the log-on dialog that paint opens is cancelled (the benches'
// connection windows log on themselves).
inline void ShowMainWindow(TfrmMain& main) {
  main.setGeometry(0, 0, 1600, 1000);
  bool dismissed = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&dismissed] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      dialog->reject();
      dismissed = true;
    }
  });
  poll.start();
  RunInEventLoop([&main] { main.show(); }, [&] { return dismissed; }, 60);
}

// The program's application in this process: its settings and folders in a temporary folder,
// the program's own application object (without it no work runs as a job: every wait would hold
// all the windows) and the shared units.
class ProgramApp {
 public:
  ProgramApp() : app_(Prepare(home_), argv_) {}
  ProgramApp(const ProgramApp&) = delete;
  ProgramApp& operator=(const ProgramApp&) = delete;

  QString Home() const { return home_.path(); }

 private:
  static int& Prepare(const QTemporaryDir& home) {
    UseHome(home);
    ::setenv("TARVENIX_NO_DESKTOP_OPEN", "1", 1);
    static int argc = 1;
    return argc;
  }

  QTemporaryDir home_;
  char name_[6] = "bench";
  char* argv_[2] = {name_, nullptr};
  TApplication app_;
  TqosubUnit unit_;
};

// The program in this process (ProgramApp) with the SQL tools, its main window shown
// (ShowMainWindow), and an SQL window (1600 x 1000, shown above it) on a connection window for
// conninfo. No history file is written.
class SqlWindowSession {
 public:
  explicit SqlWindowSession(const std::string& conninfo) {
    RegisterSqlTools();
    AppOption.KeepAliveInterval = 0;
    AppOption.SQLBuf = 0;
    std::map<std::string, QString> params;
    PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), nullptr);
    for (PQconninfoOption* o = opts; o && o->keyword; ++o)
      if (o->val) params[o->keyword] = QString::fromUtf8(o->val);
    PQconninfoFree(opts);
    main_ = std::make_unique<TfrmMain>(QStringList());
    ShowMainWindow(*main_);
    form_ = new TfrmObject(main_.get(), params["host"], params["port"], params["dbname"], QString(),
                           params["user"], params["password"]);
    window_ = static_cast<TfrmSQL*>(TfrmSQL::Create(form_));
    window_->setParent(nullptr);
    window_->setGeometry(0, 0, 1600, 1000);
    window_->show();
    RunInEventLoop([] {}, [this] { return window_->isVisible(); }, 60);
  }
  ~SqlWindowSession() {
    delete window_;
    delete form_;
  }
  SqlWindowSession(const SqlWindowSession&) = delete;
  SqlWindowSession& operator=(const SqlWindowSession&) = delete;

  TfrmSQL* Window() const { return window_; }
  TfrmMain* Main() const { return main_.get(); }
  QString Home() const { return program_.Home(); }

 private:
  ProgramApp program_;
  std::unique_ptr<TfrmMain> main_;
  TfrmObject* form_ = nullptr;
  TfrmSQL* window_ = nullptr;
};

}  // namespace benchkit
