#pragma once

// What the backup and the restore windows share: both run one PostgreSQL client program for the
// connection they choose themselves, built from a selection page, an option page and a log page.
// The command bar, the connection's user and role, the log file, the program's path, the boxes
// both programs know (sections, schema or data only, excluded objects), the checks of a run,
// the program's connection arguments and the logged runs are written here once; each window
// keeps its own controls, rules and argument lists.

#include "workspace/qoforms.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QTabWidget;
class QThread;
class QToolBar;
class QToolButton;
class TRadioGroup;
class TfrmObject;
class TqoCheckBox;
class TqoComboBox;
class TqoMemo;
class TqoStrEdit;
namespace fd {
class TClientServiceFile;
}  // namespace fd
namespace services {
class TClientProgramEnvironment;
class TExternalProgram;
struct TProgramRun;
using TProgramInput = std::function<QByteArray()>;
}  // namespace services

class TfrmPgProgram : public TqoForm {
  Q_OBJECT

 public:
  // The user the program connects as: the one typed under "ユーザーIDを指定", else the
  // connection's own.
  QString ProgramUser() const;

  ~TfrmPgProgram() override;

  void DBChange(QObject* Sender) override;
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;
  // A run going on is work the exit of the program asks about.
  bool HasPendingWork() const override;

  // A run of the program is going on: its log grows, 中止 and Esc stop it, the rest of the
  // program stays usable.
  bool Running() const { return job_ != nullptr; }

  // ---- Handlers ----
  // Checks the controls, asks, stores the options and runs the program.
  virtual void btnExecClick() = 0;
  // The selector's choice becomes the owner; the window is renamed and its controls follow.
  virtual void cmbDBNameChange() = 0;
  virtual void rdoModeClick() = 0;
  virtual void rdoFormatClick() = 0;
  // The boxes that exclude one another: data only, schema only and the sections.
  virtual void UpdateExclusions() = 0;
  // An empty item, the login roles and the other roles of the connection, sorted.
  void cmbRoleNameDropDown();
  void rdoUserIDClick();
  void chkLogClick();
  void btnLogFileClick();
  // "中止" (and Esc): the program and what it started are asked to stop; the run then ends
  // saying so.
  void btnStopClick();

  // ---- Components ----
  QToolBar* tolCmd = nullptr;
  QAction* btnExec = nullptr;
  QAction* btnExit = nullptr;
  QAction* btnStop = nullptr;
  // What the run is doing, below the pages while it goes on.
  QLabel* lblRun = nullptr;
  QComboBox* cmbDBName = nullptr;
  QWidget* tabSelect = nullptr;
  QWidget* tabOption = nullptr;
  QWidget* tabLog = nullptr;

  TRadioGroup* rdoMode = nullptr;
  TRadioGroup* rdoFormat = nullptr;
  TqoComboBox* cmbRoleName = nullptr;

  TRadioGroup* rdoUserID = nullptr;
  TqoStrEdit* txtUserID = nullptr;
  TqoCheckBox* chkLog = nullptr;
  TqoStrEdit* txtLogFile = nullptr;
  QToolButton* btnLogFile = nullptr;
  QGroupBox* grpSection = nullptr;
  TqoCheckBox* chkPreData = nullptr;
  TqoCheckBox* chkSecData = nullptr;
  TqoCheckBox* chkPostData = nullptr;
  TqoCheckBox* chkSchema = nullptr;
  TqoCheckBox* chkData = nullptr;
  TqoCheckBox* chkGrants = nullptr;
  TqoCheckBox* chkOwner = nullptr;
  TqoCheckBox* chkTablespaces = nullptr;
  TqoCheckBox* chkSecuritylbl = nullptr;
  TqoCheckBox* chkCreateDataBase = nullptr;
  TqoCheckBox* chkTrigger = nullptr;
  TqoCheckBox* chkAuthorization = nullptr;
  TqoCheckBox* chkIfexists = nullptr;

  TqoMemo* txtLog = nullptr;

 protected:
  // Title is the window's caption before the connection text, WindowKey its settings key,
  // Program the client program's name ("pg_dump").
  TfrmPgProgram(QWidget* AOwner, const QString& Title, const QString& WindowKey,
                const QString& Program);

  // ---- building the window ----
  // The command bar and the page control named PagesName; the pages come next.
  QTabWidget* CreateFrame(const char* PagesName);
  // The log page after the two pages, and the window's layout.
  void AddPages();
  // The selection page with its file row (the label, the edit named FileName and its browse
  // button ButtonName), the mode choice titled ModeCaption and the format choice; the window
  // adds its own controls, then EndSelectPage lays them out below the file row.
  QWidget* BeginSelectPage(const char* FileName, const char* ButtonName, const QString& ModeCaption,
                           QLabel*& Label, TqoStrEdit*& Edit, QToolButton*& Button);
  void EndSelectPage(QWidget* Page, QLayout* Values, QWidget* Objects);
  TqoComboBox* CreateRoleBox(QWidget* Page);
  // The option page with the program's row (the edit ProgramName, its browse button
  // ButtonName), the user row and the log row; EndOptionPage lays the window's groups below.
  QWidget* BeginOptionPage(const char* ProgramName, const char* ButtonName, TqoStrEdit*& Edit,
                           QToolButton*& Button);
  void EndOptionPage(QWidget* Page, QGridLayout* Groups);
  // The section boxes, and later their group.
  void CreateSectionBoxes(QWidget* Page);
  void CreateSectionGroup(QWidget* Page);
  // The events every such window answers alike.
  void ConnectSharedEvents();

  // ---- opening ----
  // The steps of opening for AOwner: the form's settings, the plain-text log, Caption, the
  // image, the task button, the connection list and the owner.
  void Prepare(TfrmObject* AOwner, const QString& Caption, int Image);
  // After opening: with no program found, Text says so and the program's edit takes the focus.
  void WarnWhenNoProgram(const QString& Text);

  int DBVer() const;
  void SetConnectionCaption();
  // The program shown stays unless it is missing or too old for the server; another one of the
  // installation then takes its place.
  void ProposeProgram();
  // The stored user and log file as the controls show them.
  void LoadUserID(const QString& UserID);
  void LoadLogFile(const QString& LogFile);
  // The exclusion rules; Allowed is false where the format takes neither schema nor data only.
  void ApplyExclusions(bool Allowed);
  // The page change: the log page shows the kept log file.
  void ShowKeptLog();
  void ChooseProgram();

  // ---- running ----
  // Shows the warning, then activates Page and focuses Control.
  void Refuse(const QString& Text, QWidget* Page, QWidget* Control);
  // The checks of the log file and the program: false after a message. NoProgram and Missing
  // are the window's texts for an empty path and a path that is no file.
  bool CheckProgramAndLog(const QString& NoProgram, const QString& Missing);
  // -h, -p and -U for the connection (what psql takes too).
  QStringList LogonArguments() const;
  // -h, -p, -U, --role, -w and -v for the connection.
  QStringList ConnectionArguments() const;
  // The sections (servers from 9.2), -a and -s.
  void AddContentArguments(QStringList& Args) const;

  // One run of a program within a job.
  struct TProgramStep {
    // Empty: the window's program.
    QString Program;
    QStringList Args;
    // The entry of the window's list the step works on, for the messages; empty: none.
    QString Target;
    // A logged step shows its command line and output in the log (after an empty line and a
    // rule when another logged step came before). An unlogged one is a look at the input whose
    // command line and error output the log shows only when it fails.
    bool Logged = true;
    // Variables the step's environment has beside those of the log-on.
    QMap<QString, QString> Environment;
    // Each line of standard output, and of standard error, as it arrives.
    std::function<void(const QString& Line)> Watch;
    std::function<void(const QString& Line)> WatchError;
    // The program's standard input; none by default.
    services::TProgramInput Input;
    // A line the log shows above the step's command line (what the program reads, and why).
    QString Note;
    // The arguments as they stand when the step starts, in place of Args: they follow what an
    // earlier step found out (or what the user answered to a question it asked).
    std::function<QStringList()> Arguments;
    // Work of the window's own in place of a program (a private copy of the input), run on a
    // thread of its own with a flag that asks it to stop: an error text for the user, empty when
    // it succeeded. Nothing of it shows in the log unless it fails.
    std::function<QString(const std::atomic<bool>& Stop)> Task;
    // After the step succeeded, with its standard output when it is not logged: a refusal (why
    // the job cannot go on) ends the job with that message; empty lets it go on.
    std::function<QString(const QStringList& Output)> Check;
  };
  // The runs of one 実行, one after another, carried by the event loop.
  struct TProgramJob {
    QList<TProgramStep> Steps;
    // The heads of the closing messages: "バックアップに失敗しました。", "バックアップを中止しま
    // した。".
    QString Failed;
    QString Stopped;
    // What became of the work when it did not finish (the earlier file kept, a restore partly
    // done), for the closing message; may be empty. AftermathLog: the same in full for the log.
    std::function<QString(int Step)> Aftermath;
    std::function<QString(int Step)> AftermathLog;
    // After the last step: finishes the work (puts a backup in place); an error text when that
    // failed.
    std::function<QString()> Finish;
    // The closing message of a job that finished ("バックアップを完了しました。").
    std::function<QString()> Completed;
  };
  // Starts Job with the connection's log-on and returns at once: the log is cleared and shown,
  // the window shows the run until it ends. A step that cannot start, fails or
  // is stopped ends the job: the steps after it do not run, the log says why and keeps its
  // file when asked, and the message says how it ended and what became of the work. Raises
  // (before anything runs) when the program's log-on cannot be prepared.
  void StartJob(TProgramJob Job);

  // The step that ended the job was stopped by the user (中止, Esc, a close): known to Aftermath.
  bool StepStopped() const { return stepStopped_; }

  // The window's own answer to a close while a run goes on: the question, then the run stopped
  // (the window closes) or kept (the window stays).
  bool FormCloseQuery() override;
  // Esc stops a run.
  void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) override;

 private:
  // A step's command line as the log shows it.
  static QString CommandText(const QString& Program, const TProgramStep& Step);

  QString title_;
  QString windowKey_;
  QString program_;
  QTabWidget* pages_ = nullptr;
  QLabel* programLabel_ = nullptr;
  TqoStrEdit* programEdit_ = nullptr;
  QToolButton* programButton_ = nullptr;
  QLabel* fileLabel_ = nullptr;
  TqoStrEdit* fileEdit_ = nullptr;
  QToolButton* fileButton_ = nullptr;

  // ---- the running job ----
  void NextStep();
  void StepFinished();
  void TaskFinished();
  // The end of a step that was stopped or failed, a program's (Run) or the window's own work
  // (TaskError: why it failed): the log's account, the line and the message.
  void EndStep(const TProgramStep& Step, bool Stopped, const services::TProgramRun* Run,
               const QString& TaskError);
  // A line for the log. The lines of a run reach the log page together a few times a second:
  // a restore writes a line for each of its thousands of items, and the page's work for each
  // one would cost more than the program's own.
  void AddLogLine(const QString& Line);
  void FlushLog();
  // The job's end: the log line Line (when not empty), the log file when asked, the window out
  // of its running state, then Message (when not empty) with Icon.
  void EndJob(const QString& Line, const QString& Message, int Icon);
  void ShowRunState();

  std::unique_ptr<TProgramJob> job_;
  std::unique_ptr<services::TClientProgramEnvironment> environment_;
  // The connection string's secrets other than the password (a key's passphrase), for as long
  // as the job runs.
  std::unique_ptr<fd::TClientServiceFile> services_;
  std::unique_ptr<services::TExternalProgram> runner_;
  // A step's own work on its thread, the flag that asks it to stop, and what it said.
  std::unique_ptr<QThread> task_;
  std::atomic<bool> taskStop_{false};
  QString taskError_;
  QString jobProgram_;
  int step_ = 0;
  int loggedSteps_ = 0;
  bool stepStopped_ = false;
  QStringList stepOutput_;
  QStringList stepErrors_;
  QTimer runClock_;
  QStringList pendingLog_;
  QTimer logFlush_;
  QElapsedTimer runTime_;
  // The window's connection went during a run that the user kept: the window closes once the
  // run has ended.
  bool closeWhenDone_ = false;
};
