#pragma once

// A run of an external program that the event loop carries: its output arrives line by line as
// events while every window stays usable, and it can be stopped with everything it started.
// RunExternalProgram (qosub_files.h) waits for one of these. The program's output is read from
// pipes of this object's own a few dozen times a second, or at once when a pipe fills: a program
// that writes a line for each of its thousands of items (pg_restore -v) costs this program one
// wake-up for many lines, not one for each.

#include "services/qosub_files.h"

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace services {

class TLineSplitter;

// The standard input of a run, given piece by piece: the next piece each time the program has
// taken most of the earlier ones, an empty piece at the end. An Exception ends the run: the
// program is stopped rather than left to act on an input cut short.
using TProgramInput = std::function<QByteArray()>;

class TExternalProgram : public QObject {
  Q_OBJECT

 public:
  // How long a stopped program may take to end by itself (a PostgreSQL program cancels its
  // server work on the interrupt) before it and its session are killed.
  static constexpr int StopGraceMs = 5000;

  explicit TExternalProgram(QObject* Parent = nullptr);
  // A program still running is killed with its whole session and waited for.
  ~TExternalProgram() override;
  TExternalProgram(const TExternalProgram&) = delete;
  TExternalProgram& operator=(const TExternalProgram&) = delete;

  // Starts Program with Args (no shell: every argument reaches the program as it is) and
  // Environment, in a session of its own so that it can ask for nothing on a terminal and can
  // be stopped with every process it starts. Its standard input is Input, or none. False when it
  // could not be started (Finished is not emitted then). One run per object.
  bool Start(const QString& Program, const QStringList& Args,
             const QProcessEnvironment& Environment, TProgramInput Input = {});
  bool Running() const;

  // Asks the program and its session to stop (SIGINT: the PostgreSQL programs cancel what the
  // server does for them and exit) and kills the session when it has not ended StopGraceMs later.
  // Finished follows as usual.
  void Stop();
  // Kills the program and its session at once and returns when the program has ended; Finished
  // is emitted before the call returns.
  void Kill();
  // Stop, waiting at most StopGraceMs for the program to end before Kill.
  void StopAndWait();
  bool StopRequested() const { return stopRequested_; }

  // How the run ended, its error output included; complete after Finished.
  const TProgramRun& Result() const { return result_; }

 signals:
  // A complete line of standard output or standard error, without its line end (LF or CR LF);
  // a last line without one comes when the program ends, before Finished.
  void OutputLine(const QString& Line);
  void ErrorLine(const QString& Line);
  // The program has ended and every line of it has been passed on.
  void Finished();

 private:
  // One output channel: the pipe the program writes into, its reader and its lines.
  struct TChannel;
  // Reads what Channel's pipe holds; Pause: then waits a moment before it looks again, unless
  // the pipe was full (the program may be waiting for room).
  void Read(TChannel& Channel, bool Pause);
  // Gives the program more of its input while little of it is waiting to be written.
  void Feed();
  void End();
  void KillSession();

  QProcess process_;
  QTimer killTimer_;
  QTimer resume_;
  std::unique_ptr<TChannel> out_;
  std::unique_ptr<TChannel> err_;
  TProgramRun result_;
  TProgramInput input_;
  bool inputEnded_ = true;
  bool stopRequested_ = false;
  bool ended_ = false;
  qint64 pid_ = 0;
};

}  // namespace services
using services::TExternalProgram;
