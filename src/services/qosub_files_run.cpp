// The runner of external programs: a run carried by the event loop (TExternalProgram), the
// waiting runner the Parts of the file services name, and what a failed run says.
#include "services/qosub_files_run.h"

#include "platform/editor/editor.h"
#include "platform/exceptions.h"
#include "platform/ui/busycursor.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStringDecoder>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <exception>

namespace services {

// Turns the bytes of one output channel into lines. The decoder keeps its state between reads,
// so a character whose bytes arrive in two reads still comes out whole.
class TLineSplitter {
 public:
  explicit TLineSplitter(TLineSink sink) : sink_(std::move(sink)) {}

  void Feed(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    pending_ += decoder_.decode(bytes);
    qsizetype start = 0;
    for (qsizetype lf = pending_.indexOf(u'\n'); lf >= 0; lf = pending_.indexOf(u'\n', start)) {
      qsizetype end = lf;
      if (end > start && pending_[end - 1] == u'\r') --end;
      const QString line = pending_.mid(start, end - start);
      start = lf + 1;
      sink_(line);
    }
    pending_.remove(0, start);
  }

  // The last line, when the program ended without a line end after it.
  void Flush() {
    if (pending_.isEmpty()) return;
    QString rest;
    rest.swap(pending_);
    if (rest.endsWith(u'\r')) rest.chop(1);
    sink_(rest);
  }

 private:
  TLineSink sink_;
  QStringDecoder decoder_{QStringConverter::System};
  QString pending_;
};

struct TExternalProgram::TChannel {
  explicit TChannel(TLineSink Sink) : Lines(std::move(Sink)) {}
  ~TChannel() {
    Notifier.reset();
    for (int fd : {ReadEnd, WriteEnd})
      if (fd >= 0) ::close(fd);
  }
  TChannel(const TChannel&) = delete;
  TChannel& operator=(const TChannel&) = delete;

  // Makes the pipe (both ends closed in the program's child once it runs another program).
  bool Open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    ReadEnd = fds[0];
    WriteEnd = fds[1];
    ::fcntl(ReadEnd, F_SETFL, ::fcntl(ReadEnd, F_GETFL) | O_NONBLOCK);
    return true;
  }
  // The program has its own end now: this one's goes, so that only the program holds it.
  void CloseWriteEnd() {
    if (WriteEnd >= 0) ::close(WriteEnd);
    WriteEnd = -1;
  }
  // Reads what the pipe holds; the bytes read, -1 when the pipe has no writer any more.
  qint64 ReadAll() {
    if (ReadEnd < 0) return 0;
    qint64 total = 0;
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(ReadEnd, buffer, sizeof buffer);
      if (n > 0) {
        total += n;
        Lines.Feed(QByteArray::fromRawData(buffer, n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {
        // Every writer has gone: nothing more comes.
        Notifier.reset();
        ::close(ReadEnd);
        ReadEnd = -1;
        return total > 0 ? total : -1;
      }
      return total;
    }
  }

  TLineSplitter Lines;
  int ReadEnd = -1;
  int WriteEnd = -1;
  std::unique_ptr<QSocketNotifier> Notifier;
};

}  // namespace services

namespace {

// How long the readers rest after a read that emptied a pipe, and what counts as a full one.
constexpr int kReadPauseMs = 40;
constexpr qint64 kFullPipe = 48 * 1024;

}  // namespace

namespace services {

TExternalProgram::TExternalProgram(QObject* Parent) : QObject(Parent) {
  // The output goes into pipes of this object's own (QProcess would read each line as it comes).
  process_.setStandardOutputFile(QProcess::nullDevice());
  process_.setStandardErrorFile(QProcess::nullDevice());
  killTimer_.setSingleShot(true);
  connect(&killTimer_, &QTimer::timeout, this, [this] { KillSession(); });
  resume_.setSingleShot(true);
  resume_.setInterval(kReadPauseMs);
  connect(&resume_, &QTimer::timeout, this, [this] {
    for (TChannel* channel : {out_.get(), err_.get()})
      if (channel->Notifier) channel->Notifier->setEnabled(true);
  });
  out_ = std::make_unique<TChannel>([this](const QString& Line) { emit OutputLine(Line); });
  err_ = std::make_unique<TChannel>([this](const QString& Line) {
    result_.ErrorLines << Line;
    emit ErrorLine(Line);
  });
  connect(&process_, &QProcess::finished, this, [this] { End(); });
}

TExternalProgram::~TExternalProgram() {
  // Nothing is passed on any more: the receivers may be going as well.
  process_.disconnect(this);
  if (Running()) {
    KillSession();
    process_.waitForFinished(-1);
  }
}

bool TExternalProgram::Start(const QString& Program, const QStringList& Args,
                             const QProcessEnvironment& Environment, TProgramInput Input) {
  if (!out_->Open() || !err_->Open()) return false;
  // A session of its own has no terminal: a program that wants a password reads the empty
  // standard input and fails instead of waiting on a terminal nobody watches. Its process group
  // is the session's, so that a stop reaches whatever it started (parallel workers, a shell's
  // children). Its output goes into the pipes (the copies lose their close-on-exec).
  const int out = out_->WriteEnd;
  const int err = err_->WriteEnd;
  process_.setChildProcessModifier([out, err] {
    ::setsid();
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
  });
  process_.setProcessEnvironment(Environment);
  input_ = std::move(Input);
  inputEnded_ = !input_;
  if (input_)
    connect(&process_, &QProcess::bytesWritten, this, [this] { Feed(); });
  else
    process_.setStandardInputFile(QProcess::nullDevice());
  process_.start(Program, Args, input_ ? QIODevice::ReadWrite : QIODevice::ReadOnly);
  const bool started = process_.waitForStarted(-1);
  out_->CloseWriteEnd();
  err_->CloseWriteEnd();
  if (!started) return false;
  result_.Started = true;
  pid_ = process_.processId();
  for (TChannel* channel : {out_.get(), err_.get()}) {
    channel->Notifier = std::make_unique<QSocketNotifier>(channel->ReadEnd, QSocketNotifier::Read);
    connect(channel->Notifier.get(), &QSocketNotifier::activated, this,
            [this, channel] { Read(*channel, true); });
  }
  Feed();
  return true;
}

void TExternalProgram::Feed() {
  // Little is held in memory, however large the input: a piece is read only when the program
  // has taken most of what it was given.
  constexpr qint64 kWaiting = 256 * 1024;
  while (!inputEnded_ && process_.state() == QProcess::Running &&
         process_.bytesToWrite() < kWaiting) {
    QByteArray piece;
    try {
      piece = input_();
    } catch (const Exception& e) {
      inputEnded_ = true;
      result_.InputError = e.Message();
      KillSession();
      return;
    }
    if (piece.isEmpty()) {
      inputEnded_ = true;
      process_.closeWriteChannel();
      return;
    }
    process_.write(piece);
  }
}

bool TExternalProgram::Running() const {
  return result_.Started && !ended_;
}

void TExternalProgram::Stop() {
  if (!Running()) return;
  stopRequested_ = true;
  if (pid_ > 0) ::kill(static_cast<pid_t>(-pid_), SIGINT);
  if (!killTimer_.isActive()) killTimer_.start(StopGraceMs);
}

void TExternalProgram::Kill() {
  if (!Running()) return;
  stopRequested_ = true;
  KillSession();
  process_.waitForFinished(-1);
}

void TExternalProgram::StopAndWait() {
  if (!Running()) return;
  Stop();
  if (!process_.waitForFinished(StopGraceMs)) Kill();
}

void TExternalProgram::KillSession() {
  if (pid_ > 0) ::kill(static_cast<pid_t>(-pid_), SIGKILL);
  if (process_.state() != QProcess::NotRunning) process_.kill();
}

void TExternalProgram::Read(TChannel& Channel, bool Pause) {
  const qint64 read = Channel.ReadAll();
  if (!Pause || !Channel.Notifier || read >= kFullPipe) return;
  // What comes meanwhile waits in the pipe and is read in one go.
  Channel.Notifier->setEnabled(false);
  if (!resume_.isActive()) resume_.start();
}

void TExternalProgram::End() {
  if (ended_) return;
  // What the program wrote before it ended is in the pipes; what it started may still hold them
  // open, so they are read as far as they go now, not to their end.
  resume_.stop();
  for (TChannel* channel : {out_.get(), err_.get()}) {
    Read(*channel, false);
    channel->Notifier.reset();
    channel->Lines.Flush();
  }
  killTimer_.stop();
  inputEnded_ = true;
  // What a stopped program started may outlive it (a worker between two steps): the session
  // goes as a whole.
  if (stopRequested_ && pid_ > 0) ::kill(static_cast<pid_t>(-pid_), SIGKILL);
  result_.Crashed = process_.exitStatus() == QProcess::CrashExit;
  result_.ExitCode = result_.Crashed ? -1 : process_.exitCode();
  ended_ = true;
  emit Finished();
}

}  // namespace services

TProgramRun RunExternalProgram(const QString& program, const QStringList& args,
                               const TLineSink& AddLine, const QProcessEnvironment& Environment) {
  const TBusyCursor cursor;
  TExternalProgram run;
  QEventLoop loop;
  std::exception_ptr failure;
  const auto deliver = [&](const QString& Line) {
    if (failure) return;
    try {
      AddLine(Line);
    } catch (...) {
      // Nothing may leave through the event loop: the program is ended after it.
      failure = std::current_exception();
      loop.quit();
    }
  };
  QObject::connect(&run, &TExternalProgram::OutputLine, &loop, deliver);
  QObject::connect(&run, &TExternalProgram::ErrorLine, &loop, deliver);
  QObject::connect(&run, &TExternalProgram::Finished, &loop, &QEventLoop::quit);
  if (!run.Start(program, args, Environment)) return run.Result();
  // The end of the program arrives as an event, so it cannot be missed before exec starts.
  // Waiting here holds back the user's input; a window that lets the user work on, or stop the
  // program, runs a TExternalProgram itself.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (failure) {
    run.Kill();
    std::rethrow_exception(failure);
  }
  return run.Result();
}

TProgramRun RunExternalProgram(const QString& program, const QStringList& args, TEditor* Memo,
                               const QProcessEnvironment& Environment) {
  const QPointer<TEditor> memo(Memo);
  return RunExternalProgram(
      program, args,
      [memo](const QString& Line) {
        if (!memo) return;
        memo->Lines().Add(Line);
        memo->SetRowIndex(memo->Lines().Count() - 1, 0);
        memo->ScrollCaret();
        memo->viewport()->update();
      },
      Environment);
}

QStringList ProgramFailureLines(const TProgramRun& Run) {
  constexpr int kShown = 5;
  QStringList lines;
  if (Run.Crashed)
    lines << QStringLiteral("プログラムが異常終了しました。");
  else
    lines << QStringLiteral("終了コード: %1").arg(Run.ExitCode);
  if (!Run.InputError.isEmpty()) lines << Run.InputError;
  // A verbose program writes its progress on the error output too: the lines that report an
  // error say what went wrong, and they come last when the program gave up.
  static const QRegularExpression reported(QStringLiteral("error|fatal|エラー"),
                                           QRegularExpression::CaseInsensitiveOption);
  QStringList errors;
  for (const QString& line : Run.ErrorLines)
    if (reported.match(line).hasMatch()) errors << line;
  if (errors.isEmpty()) errors = Run.ErrorLines;
  for (qsizetype i = qMax<qsizetype>(0, errors.size() - kShown); i < errors.size(); ++i)
    if (!errors.at(i).trimmed().isEmpty()) lines << errors.at(i);
  return lines;
}
