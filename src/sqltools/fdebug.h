#pragma once

// The PL/pgSQL debugger window: attaches to the call that the runner's debug worker runs (it
// waits at the program's entry), and drives it over the connection window's second background
// connection with the server's pldbgapi functions: continue, step over, step into, breakpoints,
// variable values and abort. A plain window of its own that stays on top and stays usable while
// the main window is disabled for the run.

#include "workspace/fobject.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>

class QAction;
class QMenu;
class QSplitter;
class QThread;
class QToolBar;
class TFDConnection;
class TFDQuery;
class TfrmExecProc;
class TfrmObject;
class TqoMemo;
class TqoStringGrid;

// The top frame of the call stack.
struct TStackInfo {
  QString TargetName;
  int Line = 0;  // 1-based line of the stop
  QString Args;
  int Oid = 0;  // the function's oid
};

class TfrmDebug : public QWidget {
  Q_OBJECT

 public:
  // AOwner is the runner whose worker was just started, OwnerForm its connection window. Waits
  // for the call, connects the second background connection and attaches to the call before it
  // returns; when that cannot be done the run is ended and the constructor ends with a silent
  // abort.
  TfrmDebug(TfrmExecProc* AOwner, TfrmObject* OwnerForm);
  ~TfrmDebug() override;

  // ---- State ----
  int FSessionID = 0;
  int FCurrentOid = -1;
  TStackInfo FStackInfo;
  // Breakpoints set in this window: function oid ":" 1-based line.
  QStringList FBreak;
  QPointer<TfrmObject> FOwner;

  // ---- Components ----
  QToolBar* tolCmd = nullptr;
  QAction* actExec = nullptr;
  QAction* actNextLine = nullptr;
  QAction* actAnyCall = nullptr;
  QAction* actAnyReturn = nullptr;
  QAction* actAbort = nullptr;
  QAction* actSetBreakPoint = nullptr;
  QAction* actDeleteBreakPoint = nullptr;
  QAction* actDeleteBreakPointAll = nullptr;
  QAction* actCopy = nullptr;
  QAction* actSelectAll = nullptr;
  QSplitter* splMain = nullptr;    // source above, variables and log below
  QSplitter* splBottom = nullptr;  // variables left, log right
  TqoMemo* txtSource = nullptr;
  QMenu* popSource = nullptr;
  TqoStringGrid* grdVariable = nullptr;
  TqoMemo* txtLog = nullptr;
  TFDQuery* qryDebug = nullptr;  // on dbsBG2

  // 1 continue until a stop in the same function, 2 step over, 3 step into, 4 continue to the
  // next stop. Does nothing unless the call is running and stopped. The run-control statement
  // waits on a thread of its own: the window paints and takes the abort meanwhile, and shows the
  // next stop when the call stops again (Stepping() is true until then).
  void ContinueProgram(int BreakFlag);
  bool Stepping() const { return FStepThread != nullptr; }
  // Ends a run-control statement that still waits (its connection is going), and waits for it.
  void StopStepping();
  void ReadStackTop();
  void RefreshDebugView();
  void LoadVariables();

  // Breakpoints of the shown function at a 1-based line.
  void SetBreakPoint(int Line);
  void DeleteBreakPoint(int Line);
  void actSetBreakPointExecute();
  void actDeleteBreakPointExecute();
  void actDeleteBreakPointAllExecute();
  // Asks, then stops the call on the server; the end of the run closes the window.
  void actAbortExecute();

  // The runner's end of the run: the window goes without its question.
  void CloseWithoutQuestion();
  // Stops the call at once, without a question (the runner's window is going). A call stopped
  // in the debugger is aborted through it; a call running on (a step or continue waits) is
  // cancelled on the server.
  void AbortTarget();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void CreateComponents();
  void AttachDebugSession();
  // Waits until the worker has started the call (or ended), making its waiting calls meanwhile.
  void WaitForWorker();
  // The backend id the waiting call announced to its client, or 0.
  int AnnouncedBackend() const;
  // The backend id of the server process that runs the worker's call; 0 when unknown.
  int OwnBackendID();
  bool TryAttach(int Candidate);
  // Gives up the attach: unless the call ended by itself, the message, the cancel status and
  // the end of the run; then a silent abort.
  [[noreturn]] void AttachFailed();
  // The message, the cancel status and the end of the run; then a silent abort.
  [[noreturn]] void GiveUp();
  void ToggleBreakPoint(int Row);
  void grdVariableSetEditText(int ACol, int ARow);
  void DepositValue(int ARow, const QString& Value);
  void ResizeValueColumn();
  void LoadSettings();
  void SaveSettings();
  void CaretToCurrentLine();
  bool Running() const;
  // Starts the run-control statement of FStepFlag on its thread; StepFinished takes its end.
  void StartStep();
  void StepFinished();
  void UpdateActions();

  TfrmExecProc* FRunner;
  bool FCloseAllowed = false;
  bool FFirstShow = true;
  bool FLoading = false;
  int FPendingBottom = -1;
  int FPendingLog = -1;
  // The run-control statement waiting on its thread, with what it was asked and how it ended.
  QThread* FStepThread = nullptr;
  int FStepFlag = 0;
  int FContinuedIn = -1;
  bool FAbortRequested = false;
  std::exception_ptr FStepError;
};

// The key of a breakpoint in a window's list.
QString BreakPointKey(int Oid, int Line);
// Whether an error of a run-control call means the call has ended (the target is gone).
bool IsTargetGoneError(const QString& Message);
// Whether an error is the server's cancel of a statement (SQLSTATE 57014).
bool IsCancelledError(const std::exception_ptr& Error);
