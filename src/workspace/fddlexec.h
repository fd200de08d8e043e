#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QPushButton;
class TfrmObject;
class TqoCheckBox;
class TqoMemo;

// Runs one statement on the connection the window works for; a failure is thrown.
using TDDLStatementRunner = std::function<void(const QString& SQL)>;

// The log window of a script run: runs DDL lines statement by statement, a line that is exactly
// ";" ending a statement unless it stands inside a literal, a quoted name, a dollar-quoted body or
// a comment (followed as the script runner follows them), and logs each statement with
// "《正常終了》" or "《エラー》" and the server's message. While it is open the main window is
// disabled; after the run it stays open so the user can read the log, and closes itself after a run
// without errors when `CloseDDL` is on. While a statement runs, "中止(&A)" cancels it as Esc does;
// a statement the user cancelled is logged as "《中断》" and ends the run as a stop.
//
// Transactions are the caller's: it begins one before ShowWindow, commits only when ShowWindow
// reports a clean run, and rolls back after a run with errors or the silent abort, then says so
// in the log through LogRollback. Whether it runs one is part of the call,
// because after an error stop the caller has already rolled back when the user could press
// "継続(&U)": the statements left would then run outside any transaction with nobody to commit
// them. So "継続(&U)" is offered after a stop only to callers that run no transaction.
class TfrmDDLExec : public QWidget {
  Q_OBJECT

 public:
  // Shows the window and runs ASQL through Runner. Returns when every statement was tried: true
  // when each of them succeeded, false when any failed (possible only with "エラー発生時に処理を
  // 中断する" unchecked); a caller in a transaction commits only after true. Ends with a silent
  // abort (EAbort) when it stopped on an error or the user stopped the run. Statements are taken
  // from the top of ASQL as they run, so on return it holds those not run yet.
  // ATransaction: the caller runs the statements inside its own transaction.
  // Each statement runs through AOwner's ExecuteSQL, without parameters; inside the caller's
  // transaction under a savepoint of its own, so that a failed statement does not spoil the
  // statements run after it.
  static bool ShowWindow(TfrmObject* AOwner, QStringList& ASQL, bool ATransaction);
  // The same with any statement runner.
  static bool ShowWindow(TDDLStatementRunner Runner, QStringList& ASQL, bool ATransaction);

  // Tells the user, in the log of the window still open, that the caller has rolled its
  // transaction back: after a run with errors nothing of it stays, not even the statements that
  // succeeded.
  static void LogRollback();

  // A line the runner has to say of the statement it has just run without error (the rows a
  // COPY moved): logged under "《正常終了》" in the window that runs it.
  static void NoteResult(const QString& Text);

  // Lets the program's events run until no execution window is open any more. Callers run it
  // after their commit or rollback, so their compile step ends when the log window has gone.
  static void WaitProc();
  // The execution windows that are open (shown and not yet closed).
  static int OpenCount();

  // Runs the statements left; also the action of "継続(&U)".
  void RunScript();
  // Appends one line to the log, shows it and lets waiting events run, so the log shows
  // progress and the buttons answer during the run.
  void AddLog(const QString& Text);

  // The statements not run yet.
  QStringList RemainingSQL() const;
  int SuccessCount() const { return FSuccessCount; }
  int ErrorCount() const { return FErrorCount; }

  TqoMemo* txtLog = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  TqoCheckBox* chkErrorStop = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  explicit TfrmDDLExec(QWidget* parent);
  ~TfrmDDLExec() override;

  // Takes the next statement's lines from the top of FSQL, its ending ";" line included.
  QStringList TakeStatement();
  void LogLines(const QStringList& lines);
  void Finish();
  void LoadWindowPlace();
  void SaveWindowPlace();

  TDDLStatementRunner FRunner;
  // The window keeps its own copy: "継続(&U)" can run long after the caller's list has gone.
  // FNext is the first line not taken yet; the caller's list gets the rest when ShowWindow
  // ends.
  QStringList FSQL;
  qsizetype FNext = 0;
  bool FTransaction = true;
  // The run has ended or a close has been confirmed: closing asks nothing any more.
  bool FEndProc = false;
  // A close was confirmed: no further statement is taken.
  bool FStopped = false;
  bool FClosed = false;
  int FRunDepth = 0;
  int FSuccessCount = 0;
  int FErrorCount = 0;
  QString FNote;  // NoteResult of the statement in progress
};
