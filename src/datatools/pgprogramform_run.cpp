// The runs of the backup and restore windows: a job of program runs carried by the event loop,
// so that the window shows its log growing, 中止 and Esc stop it, closing asks first, and every
// other window stays usable meanwhile.
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/pgprogramform.h"
#include "datatools/transfer.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/textfile.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_files_pgclient.h"
#include "services/qosub_files_run.h"
#include "workspace/fobject.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QThread>

namespace {

QString elapsedText(qint64 ms) {
  const qint64 seconds = ms / 1000;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString TfrmPgProgram::CommandText(const QString& Program, const TProgramStep& Step) {
  return transfer::CommandLineText(Program, Step.Args);
}

bool TfrmPgProgram::HasPendingWork() const {
  return Running() || TqoForm::HasPendingWork();
}

void TfrmPgProgram::StartJob(TProgramJob Job) {
  // The log-on is prepared first: a password that cannot be passed stops the run before
  // anything has changed.
  const TFDConnectionDefParams& params = OwnerForm()->dbsMain->Params;
  auto environment = std::make_unique<TClientProgramEnvironment>(
      transfer::ProgramEnvironment(params, ProgramUser()));
  // The connection string's other secrets (a key's passphrase) go by a private service file.
  auto services = std::make_unique<fd::TClientServiceFile>(
      params.Values(QLatin1String(fd::kConnectStringParam)));
  services->Apply(environment->Environment);
  environment_ = std::move(environment);
  services_ = std::move(services);
  job_ = std::make_unique<TProgramJob>(std::move(Job));
  jobProgram_ = programEdit_->text();
  step_ = 0;
  stepStopped_ = false;
  loggedSteps_ = 0;
  pendingLog_.clear();
  txtLog->Lines().Clear();
  {
    // Only the user's own page change shows the kept log file.
    const QSignalBlocker quiet(pages_);
    pages_->setCurrentWidget(tabLog);
  }
  // What the run was started with stays as it is until it ends; the log page stays readable.
  btnExec->setEnabled(false);
  btnStop->setEnabled(true);
  cmbDBName->setEnabled(false);
  tabSelect->setEnabled(false);
  tabOption->setEnabled(false);
  setCursor(Qt::BusyCursor);
  runTime_.start();
  runClock_.start();
  ShowRunState();
  NextStep();
}

void TfrmPgProgram::ShowRunState() {
  lblRun->setVisible(job_ != nullptr);
  if (!job_) {
    lblRun->clear();
    return;
  }
  const QString elapsed = elapsedText(runTime_.elapsed());
  if ((runner_ && runner_->StopRequested()) || (task_ && taskStop_.load()))
    lblRun->setText(QStringLiteral("中止しています… %1").arg(elapsed));
  else
    lblRun->setText(QStringLiteral("実行中 %1（Esc または 中止 で止めます）").arg(elapsed));
}

void TfrmPgProgram::AddLogLine(const QString& Line) {
  pendingLog_ << Line;
  if (!logFlush_.isActive()) logFlush_.start();
}

void TfrmPgProgram::FlushLog() {
  logFlush_.stop();
  if (pendingLog_.isEmpty()) return;
  // One insertion for all of them, and the caret once to the last.
  txtLog->Lines().Add(pendingLog_.join(u'\n'));
  pendingLog_.clear();
  txtLog->SetRowIndex(txtLog->Lines().Count() - 1, 0);
  txtLog->ScrollCaret();
}

void TfrmPgProgram::NextStep() {
  if (step_ >= job_->Steps.size()) {
    const QString error = job_->Finish ? job_->Finish() : QString();
    if (!error.isEmpty()) {
      const QString aftermath = job_->Aftermath ? job_->Aftermath(step_) : QString();
      EndJob(job_->Failed + QStringLiteral("（") + error + QStringLiteral("）"),
             job_->Failed + QStringLiteral("\r\n") + error +
                 (aftermath.isEmpty() ? QString() : QStringLiteral("\r\n") + aftermath),
             MB_ICONERROR);
      return;
    }
    const QString completed = job_->Completed ? job_->Completed() : QString();
    EndJob(QString(), completed, MB_ICONINFORMATION);
    return;
  }
  TProgramStep& step = job_->Steps[step_];
  if (step.Task) {
    taskStop_ = false;
    taskError_.clear();
    task_.reset(QThread::create([this, work = step.Task] { taskError_ = work(taskStop_); }));
    // Queued: the thread has ended when its end is looked at.
    connect(
        task_.get(), &QThread::finished, this, [this] { TaskFinished(); }, Qt::QueuedConnection);
    task_->start();
    return;
  }
  if (step.Arguments) step.Args = step.Arguments();
  const QString program = step.Program.isEmpty() ? jobProgram_ : step.Program;
  const bool logged = step.Logged;
  if (logged) {
    if (loggedSteps_++ > 0) {
      AddLogLine(QString());
      AddLogLine(QString(200, QLatin1Char('-')));
    }
    if (!step.Note.isEmpty()) AddLogLine(step.Note);
    AddLogLine(CommandText(program, step));
    AddLogLine(QString());
    // What runs now shows at once; its output follows a few times a second.
    FlushLog();
  }
  stepOutput_.clear();
  stepErrors_.clear();
  runner_ = std::make_unique<TExternalProgram>();
  connect(runner_.get(), &TExternalProgram::OutputLine, this, [this, logged](const QString& Line) {
    if (!job_) return;
    if (logged)
      AddLogLine(Line);
    else
      stepOutput_ << Line;
    const TProgramStep& running = job_->Steps.at(step_);
    if (running.Watch) running.Watch(Line);
  });
  connect(runner_.get(), &TExternalProgram::ErrorLine, this, [this, logged](const QString& Line) {
    if (!job_) return;
    if (logged)
      AddLogLine(Line);
    else
      stepErrors_ << Line;
    const TProgramStep& running = job_->Steps.at(step_);
    if (running.WatchError) running.WatchError(Line);
  });
  // Queued: the runner goes once it has finished emitting.
  connect(
      runner_.get(), &TExternalProgram::Finished, this, [this] { StepFinished(); },
      Qt::QueuedConnection);
  QProcessEnvironment environment = environment_->Environment;
  for (auto it = step.Environment.cbegin(); it != step.Environment.cend(); ++it)
    environment.insert(it.key(), it.value());
  if (!runner_->Start(program, step.Args, environment, step.Input)) {
    runner_.reset();
    if (!logged) {
      AddLogLine(CommandText(program, step));
      AddLogLine(QString());
    }
    // As before a run could start: the log keeps its command line, its file is not written.
    job_.reset();
    EndJob(QString(), program + QStringLiteral(" の実行に失敗しました。"), MB_ICONWARNING);
    return;
  }
}

void TfrmPgProgram::StepFinished() {
  // A run already settled (the window's close stopped it and ended the job).
  if (!runner_ || !job_) return;
  const TProgramRun run = runner_->Result();
  const bool stopped = runner_->StopRequested();
  runner_.reset();
  const TProgramStep step = job_->Steps.at(step_);
  const QString program = step.Program.isEmpty() ? jobProgram_ : step.Program;
  if (!step.Logged && (stopped || !run.Succeeded())) {
    // A look at the input that did not succeed shows in the log what it was and what it said.
    if (loggedSteps_++ > 0) {
      AddLogLine(QString());
      AddLogLine(QString(200, QLatin1Char('-')));
    }
    AddLogLine(CommandText(program, step));
    AddLogLine(QString());
    for (const QString& line : stepErrors_) AddLogLine(line);
  }
  stepStopped_ = stopped;
  if (stopped || !run.Succeeded()) {
    EndStep(step, stopped, &run, QString());
    return;
  }
  QString refusal;
  if (step.Check && !RunGuarded([&] { refusal = step.Check(stepOutput_); })) {
    // The check failed and has said so.
    EndJob(job_->Failed, QString(), 0);
    return;
  }
  if (!refusal.isEmpty()) {
    EndJob(refusal, refusal, MB_ICONWARNING);
    return;
  }
  ++step_;
  NextStep();
}

void TfrmPgProgram::TaskFinished() {
  // A task already settled (the window's close stopped it and ended the job).
  if (!task_ || !job_) return;
  task_->wait();
  task_.reset();
  const bool stopped = taskStop_.load();
  stepStopped_ = stopped;
  const TProgramStep step = job_->Steps.at(step_);
  if (stopped || !taskError_.isEmpty()) {
    EndStep(step, stopped, nullptr, taskError_);
    return;
  }
  ++step_;
  NextStep();
}

void TfrmPgProgram::EndStep(const TProgramStep& Step, bool Stopped, const TProgramRun* Run,
                            const QString& TaskError) {
  const QString aftermath = job_->Aftermath ? job_->Aftermath(step_) : QString();
  // The log of a job that ends here keeps the whole account, before the line that says how it
  // ended.
  const auto logAftermath = [this] {
    const QString full = job_->AftermathLog ? job_->AftermathLog(step_) : QString();
    if (full.isEmpty()) return;
    AddLogLine(QString());
    for (const QString& line : SplitLines(full)) AddLogLine(line);
  };
  QStringList about;
  if (!Step.Target.isEmpty()) about << QStringLiteral("対象: ") + Step.Target;
  if (Stopped) {
    const QString line =
        job_->Stopped + (about.isEmpty()
                             ? QString()
                             : QStringLiteral("（") + about.constFirst() + QStringLiteral("）"));
    logAftermath();
    QStringList message{job_->Stopped};
    if (!about.isEmpty()) message << about.constFirst();
    if (!aftermath.isEmpty()) message << aftermath;
    EndJob(line, message.join(QStringLiteral("\r\n")), MB_ICONWARNING);
    return;
  }
  // A step that did not finish ends them all: the entries after it are not run, and the log,
  // kept in its file too, says why.
  about << (Run ? ProgramFailureLines(*Run).constFirst() : SplitLines(TaskError).value(0));
  logAftermath();
  const QString title =
      about.size() > 1 ? job_->Failed + QStringLiteral("\r\n") + about.constFirst() : job_->Failed;
  QString message;
  if (Run) {
    message = transfer::ProgramFailureMessage(title, *Run, aftermath);
  } else {
    // The window's own work says in full why it failed.
    message = title + QStringLiteral("\r\n") + TaskError;
    if (!aftermath.isEmpty()) message += QStringLiteral("\r\n") + aftermath;
  }
  EndJob(
      job_->Failed + QStringLiteral("（") + about.join(QStringLiteral("、")) + QStringLiteral("）"),
      message, MB_ICONERROR);
}

void TfrmPgProgram::EndJob(const QString& Line, const QString& Message, int Icon) {
  if (!Line.isEmpty()) {
    AddLogLine(QString());
    for (const QString& line : SplitLines(Line)) AddLogLine(line);
  }
  FlushLog();
  // The job goes first: what it leaves (a partial backup) is removed before the user reads
  // what became of it.
  const bool keepLog = job_ != nullptr && chkLog->isChecked();
  job_.reset();
  environment_.reset();
  services_.reset();
  runClock_.stop();
  btnExec->setEnabled(true);
  btnStop->setEnabled(false);
  cmbDBName->setEnabled(true);
  tabSelect->setEnabled(true);
  tabOption->setEnabled(true);
  unsetCursor();
  ShowRunState();
  if (keepLog) RunGuarded([this] { transfer::SaveLog(txtLog, txtLogFile->text().trimmed()); });
  if (!Message.isEmpty()) ShowMessageBox(Message, Icon);
  if (closeWhenDone_) Close();
}

void TfrmPgProgram::btnStopClick() {
  if (task_) {
    // The task looks at the flag between its pieces and ends soon.
    taskStop_ = true;
    btnStop->setEnabled(false);
    ShowRunState();
    return;
  }
  if (!runner_ || runner_->StopRequested()) return;
  runner_->Stop();
  btnStop->setEnabled(false);
  ShowRunState();
}

void TfrmPgProgram::FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  if (Key == Qt::Key_Escape && Running()) {
    btnStopClick();
    Key = 0;
    return;
  }
  TqoForm::FormKeyDown(Key, Shift);
}

bool TfrmPgProgram::FormCloseQuery() {
  if (!Running()) return true;
  const int answer =
      ShowMessageBox(QStringLiteral("「") + windowTitle() + QStringLiteral("」\r\n") +
                         QStringLiteral("%1を実行中です。中止して閉じますか？").arg(program_),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  // The run may have ended while the question was open.
  if (answer != IDYES) return !Running();
  if (runner_) runner_->StopAndWait();
  if (task_) {
    taskStop_ = true;
    task_->wait();
  }
  if (job_) {
    // The window goes: the job ends without a message of its own, what it leaves removed.
    runner_.reset();
    task_.reset();
    EndJob(job_->Stopped, QString(), 0);
  }
  return true;
}
