// The debugger window's session: attaching to the waiting call, run control, the stack, the
// source, variables and breakpoints, and the abort.
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "platform/db/fderrors.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_dialogs.h"
#include "sqltools/fdebug.h"
#include "sqltools/fexecprc.h"
#include "workspace/fobject.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <utility>

namespace {

const QString kConnectFailed = QStringLiteral("デバッグセッションの接続に失敗しました。");

// How long the window waits for the call to reach the program's entry and announce itself.
constexpr int kAnnounceWaitMs = 20000;

// Lets the event loop run for a while without user input: the worker's messages, painting and
// the worker's end are delivered meanwhile.
void Pause(int Milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(Milliseconds, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Text with every debugger function named with the schema of the server's debugger extension
// that the run found: no function of that name on the session's search path is called instead.
QString DebuggerCall(const TfrmExecProc* Runner, QString Text) {
  return Text.replace(QLatin1String("pldbg_"), Runner->DebugApi + QLatin1String("pldbg_"));
}

}  // namespace

bool IsCancelledError(const std::exception_ptr& Error) {
  try {
    if (Error) std::rethrow_exception(Error);
  } catch (const EFDDBEngineException& e) {
    return e.SQLState() == u"57014";
  } catch (...) {
  }
  return false;
}

bool IsTargetGoneError(const QString& Message) {
  return Message.contains(QLatin1String("ERROR: select() failed waiting for target")) ||
         Message.contains(QLatin1String("debugger connection terminated"));
}

bool TfrmDebug::Running() const {
  return FRunner->wExecStatus == TfrmExecProc::esRunning;
}

// ---------------------------------------------------------------------------------------------
// Attaching

void TfrmDebug::WaitForWorker() {
  while (FRunner->wExecStatus == TfrmExecProc::esNone) {
    if (auto calls = FRunner->WorkerCalls()) calls->Deliver();
    Pause(100);
  }
  if (auto calls = FRunner->WorkerCalls()) calls->Deliver();
}

int TfrmDebug::AnnouncedBackend() const {
  return FOwner ? AnnouncedDebugTarget(*FOwner->dbsBG) : 0;
}

bool TfrmDebug::TryAttach(int Candidate) {
  try {
    qryDebug->Close();
    qryDebug->SQL.SetText(DebuggerCall(
        FRunner, QStringLiteral("SELECT pldbg_attach_to_port(:backendid::pg_catalog.int4)")));
    qryDebug->ParamByName(QStringLiteral("backendid")).SetAsInteger(Candidate);
    qryDebug->Open();
    FSessionID = qryDebug->Fields()[0]->AsInteger();
    qryDebug->Close();
    return true;
  } catch (const Exception&) {
    qryDebug->Close();
    return false;
  }
}

void TfrmDebug::GiveUp() {
  ShowMessageBox(kConnectFailed, MB_ICONWARNING);
  // The call may have ended by itself while the message was shown; its outcome stands then.
  auto running = TfrmExecProc::esRunning;
  FRunner->wExecStatus.compare_exchange_strong(running, TfrmExecProc::esCancel);
  FRunner->EndExecSQL(this);
  Abort();
}

void TfrmDebug::AttachFailed() {
  // A call that has ended by itself (done, or failed before it reached the program) is
  // reported by the end of the run; only a call still waiting is given up here.
  if (Running()) GiveUp();
  Abort();
}

void TfrmDebug::AttachDebugSession() {
  WaitForWorker();
  // The worker could not start the call; its end reports why.
  if (!Running()) Abort();

  TFDConnection* bg2 = FOwner->dbsBG2;
  if (!bg2->Connected()) {
    for (const char* name : {"Server", "Database", "MetaDefSchema", "Port", "User_Name", "Password",
                             "ApplicationName"})
      bg2->Params.SetValues(QLatin1String(name),
                            FOwner->dbsMain->Params.Values(QLatin1String(name)));
    try {
      bg2->Open();
    } catch (const Exception&) {
    }
    if (!bg2->Connected()) GiveUp();
  }

  qryDebug->Close();
  qryDebug->Open(QStringLiteral("SELECT pg_catalog.pg_backend_pid()"));
  FRunner->FDebugPid = qryDebug->Fields()[0]->AsInteger();
  qryDebug->Close();
  // The extension's functions look their result types (frame, breakpoint, var) up by name on
  // the session's path, which starts on pg_catalog alone: its schema goes after pg_catalog.
  // Every call of this window is qualified, so nothing else of that schema is reached.
  qryDebug->SQL.SetText(
      QStringLiteral("SELECT pg_catalog.set_config('search_path', :PATH, false)"));
  qryDebug->ParamByName(QStringLiteral("PATH"))
      .SetAsString(QStringLiteral("pg_catalog, ") + FRunner->DebugApi.chopped(1));
  qryDebug->Open();
  qryDebug->Close();

  // The call waits at the program's entry once it has announced its backend; until then no
  // attach can succeed. Only the backend of this window's own call is tried: by its
  // announcement, or found by its process id when the announcement is held back (a
  // client_min_messages above NOTICE). Trying every backend in use would attach to whatever call
  // of another session waits for a debugger.
  const int own = OwnBackendID();
  QElapsedTimer waited;
  waited.start();
  while (Running() && waited.elapsed() < kAnnounceWaitMs) {
    const int announced = AnnouncedBackend();
    if (announced > 0 ? TryAttach(announced) : own > 0 && TryAttach(own)) return;
    if (auto calls = FRunner->WorkerCalls()) calls->Deliver();
    Pause(50);
  }
  AttachFailed();
}

int TfrmDebug::OwnBackendID() {
  const int pid = FRunner->WorkerBackendPID();
  if (pid <= 0) return 0;
  qryDebug->Close();
  qryDebug->SQL.SetText(QStringLiteral(
      "SELECT s.backendid FROM pg_catalog.pg_stat_get_backend_idset() AS s(backendid) "
      "WHERE pg_catalog.pg_stat_get_backend_pid(s.backendid) = :pid"));
  qryDebug->ParamByName(QStringLiteral("pid")).SetAsInteger(pid);
  qryDebug->Open();
  const int id = qryDebug->Eof() ? 0 : qryDebug->Fields()[0]->AsInteger();
  qryDebug->Close();
  return id;
}

// ---------------------------------------------------------------------------------------------
// Run control

void TfrmDebug::ContinueProgram(int BreakFlag) {
  if (!Running() || Stepping()) return;
  const int lines = txtSource->Lines().Count();
  if (FStackInfo.Line >= 1 && FStackInfo.Line <= lines) {
    txtSource->SetRowMark(FStackInfo.Line - 1, rmCurrentLine, false);
    txtSource->viewport()->update();
  }
  FStepFlag = BreakFlag;
  // "実行" runs on until the program stops again in the function it was continued in.
  FContinuedIn = FStackInfo.Oid;
  StartStep();
}

void TfrmDebug::StartStep() {
  QString statement;
  switch (FStepFlag) {
    case 2:
      statement = DebuggerCall(
          FRunner, QStringLiteral(
                       "SELECT p.linenumber FROM pldbg_step_over(:sessionid::pg_catalog.int4) p"));
      break;
    case 3:
      statement = DebuggerCall(
          FRunner, QStringLiteral(
                       "SELECT p.linenumber FROM pldbg_step_into(:sessionid::pg_catalog.int4) p"));
      break;
    default:
      statement = DebuggerCall(
          FRunner,
          QStringLiteral("SELECT p.linenumber FROM pldbg_continue(:sessionid::pg_catalog.int4) p"));
      break;
  }
  qryDebug->Close();
  qryDebug->SQL.SetText(statement);
  qryDebug->ParamByName(QStringLiteral("sessionid")).SetAsInteger(FSessionID);
  FStepError = nullptr;
  // The statement returns when the call stops again, which may take as long as the program
  // runs: it waits on its own thread, which alone uses the debugger connection until it ends.
  FStepThread = QThread::create([this] {
    try {
      qryDebug->Open();
      qryDebug->Close();
    } catch (...) {
      FStepError = std::current_exception();
      try {
        qryDebug->Close();
      } catch (...) {
      }
    }
  });
  // A slot without parameters: a queued delivery of the thread's private signal tag hands the
  // slot no object for it, and a slot that takes every argument would bind a reference to null.
  connect(
      FStepThread, &QThread::finished, this, [this] { RunGuarded([&] { StepFinished(); }); },
      Qt::QueuedConnection);
  UpdateActions();
  FStepThread->start();
}

void TfrmDebug::StepFinished() {
  if (!FStepThread) return;
  FStepThread->wait();
  delete FStepThread;
  FStepThread = nullptr;
  UpdateActions();
  if (FStepError) {
    const std::exception_ptr error = std::exchange(FStepError, nullptr);
    QString message;
    try {
      std::rethrow_exception(error);
    } catch (const Exception& e) {
      message = e.Message();
    } catch (...) {
    }
    // The call has ended (its worker released this statement, the target went away, or the
    // abort cancelled it): the end of the run reports it and closes the window.
    if (IsTargetGoneError(message) || IsCancelledError(error) || !Running() || FAbortRequested)
      return;
    std::rethrow_exception(error);
  }
  if (FAbortRequested) {
    // The call stopped before the cancel reached it: stopped, it is aborted through the
    // debugger.
    AbortTarget();
    return;
  }
  if (FStepFlag == 1) {
    ReadStackTop();
    if (FStackInfo.Oid != FContinuedIn) {
      StartStep();
      return;
    }
  }
  RefreshDebugView();
  CaretToCurrentLine();
}

void TfrmDebug::UpdateActions() {
  const bool stopped = !Stepping();
  for (QAction* a : {actExec, actNextLine, actAnyCall, actAnyReturn, actSetBreakPoint,
                     actDeleteBreakPoint, actDeleteBreakPointAll})
    a->setEnabled(stopped);
  grdVariable->setEnabled(stopped);
}

void TfrmDebug::StopStepping() {
  if (!FStepThread) return;
  // Cancelled on the server, the waiting statement returns; a cancel that came before the
  // statement reached the server is sent again.
  while (!FStepThread->wait(200))
    if (FOwner) FOwner->dbsBG2->AbortJob();
  delete FStepThread;
  FStepThread = nullptr;
  FStepError = nullptr;
  UpdateActions();
}

void TfrmDebug::ReadStackTop() {
  qryDebug->Close();
  qryDebug->SQL.SetText(
      DebuggerCall(FRunner, QStringLiteral("select p.func, p.targetName, p.linenumber, p.args from "
                                           "pldbg_get_stack(:sessionid::pg_catalog.int4) p")));
  qryDebug->ParamByName(QStringLiteral("sessionid")).SetAsInteger(FSessionID);
  const auto close = qScopeGuard([this] { qryDebug->Close(); });
  qryDebug->Open();
  if (qryDebug->Eof()) return;
  FStackInfo.Oid = int(quint32(qryDebug->Fields()[0]->AsLargeInt()));
  FStackInfo.TargetName = qryDebug->Fields()[1]->AsString();
  FStackInfo.Line = qryDebug->Fields()[2]->AsInteger();
  FStackInfo.Args = qryDebug->Fields()[3]->AsString();
}

void TfrmDebug::RefreshDebugView() {
  // The debugger connection belongs to a waiting step until it returns.
  if (Stepping()) return;
  ReadStackTop();
  if (FCurrentOid != FStackInfo.Oid) {
    qryDebug->Close();
    qryDebug->SQL.SetText(
        DebuggerCall(FRunner, QStringLiteral("select pldbg_get_source(:sessionid::pg_catalog.int4, "
                                             ":oid::pg_catalog.oid) as src from "
                                             "pldbg_get_stack(:sessionid::pg_catalog.int4) p")));
    qryDebug->ParamByName(QStringLiteral("sessionid")).SetAsInteger(FSessionID);
    qryDebug->ParamByName(QStringLiteral("oid")).SetAsLargeInt(quint32(FStackInfo.Oid));
    qryDebug->Open();
    if (!qryDebug->Eof()) txtSource->Lines().SetText(qryDebug->Fields()[0]->AsString());
    qryDebug->Close();
    FCurrentOid = FStackInfo.Oid;
  }
  txtSource->setFocus();
  txtSource->ClearRowMarks(rmCurrentLine);
  const int lines = txtSource->Lines().Count();
  if (FStackInfo.Line >= 1 && FStackInfo.Line <= lines)
    txtSource->SetRowMark(FStackInfo.Line - 1, rmCurrentLine, true);
  txtSource->ClearRowMarks(rmBreakpoint);
  for (int n = 1; n <= lines; ++n)
    if (FBreak.contains(BreakPointKey(FStackInfo.Oid, n)))
      txtSource->SetRowMark(n - 1, rmBreakpoint, true);
  txtSource->viewport()->update();
  LoadVariables();
  txtLog->Lines().SetText(QStringList{QStringLiteral("<プログラム実行情報>"),
                                      QStringLiteral("Name : ") + FStackInfo.TargetName,
                                      QStringLiteral("Line : ") + QString::number(FStackInfo.Line),
                                      QStringLiteral("Args : ") + FStackInfo.Args}
                              .join(u'\n'));
}

void TfrmDebug::CaretToCurrentLine() {
  const int row = FStackInfo.Line - 1;
  if (row < 0 || row >= txtSource->Lines().Count()) return;
  txtSource->SetRowIndex(row, 0);
  txtSource->ScrollCaret();
}

// ---------------------------------------------------------------------------------------------
// Variables

void TfrmDebug::LoadVariables() {
  FLoading = true;
  const auto attach = qScopeGuard([this] { FLoading = false; });
  grdVariable->SetEditorMode(false);
  grdVariable->SetRowCount(2);
  for (int c = 0; c < grdVariable->ColCount(); ++c) {
    grdVariable->SetCells(c, 1, QString());
    grdVariable->SetObjects(c, 1, nullptr);
  }
  qryDebug->Close();
  qryDebug->SQL.SetText(DebuggerCall(
      FRunner,
      QStringLiteral(
          "SELECT name, varClass, value, pg_catalog.format_type(dtype, NULL) as dtype, "
          "isconst FROM pldbg_get_variables(:sessionid::pg_catalog.int4) ORDER BY varClass")));
  qryDebug->ParamByName(QStringLiteral("sessionid")).SetAsInteger(FSessionID);
  const auto close = qScopeGuard([this] { qryDebug->Close(); });
  qryDebug->Open();
  int row = 1;
  for (; !qryDebug->Eof(); qryDebug->Next(), ++row) {
    if (row >= grdVariable->RowCount()) grdVariable->SetRowCount(row + 1);
    grdVariable->SetCells(0, row, qryDebug->FieldByName(QStringLiteral("name"))->AsString());
    grdVariable->SetCells(1, row, qryDebug->FieldByName(QStringLiteral("dtype"))->AsString());
    grdVariable->SetCells(2, row, qryDebug->FieldByName(QStringLiteral("value"))->AsString());
    // The value cell remembers whether the variable is a constant.
    const bool constant = qryDebug->FieldByName(QStringLiteral("isconst"))->AsBoolean();
    grdVariable->SetObjects(2, row, constant ? reinterpret_cast<void*>(intptr_t(1)) : nullptr);
  }
}

void TfrmDebug::grdVariableSetEditText(int ACol, int ARow) {
  // Only a finished edit of a value counts; the grid calls this for every change as well.
  if (FLoading || Stepping() || grdVariable->EditorMode() || ACol != 2 || ARow < 1) return;
  const QString value = grdVariable->Cells(ACol, ARow);
  // After the grid has finished closing its editor: the re-read changes its rows.
  QMetaObject::invokeMethod(
      this, [this, ARow, value] { RunGuarded([&] { DepositValue(ARow, value); }); },
      Qt::QueuedConnection);
}

void TfrmDebug::DepositValue(int ARow, const QString& Value) {
  if (ARow >= grdVariable->RowCount() || !Running()) return;
  const QString name = grdVariable->Cells(0, ARow);
  const bool constant = grdVariable->Objects(2, ARow) != nullptr;
  if (!constant) {
    try {
      qryDebug->Close();
      qryDebug->SQL.SetText(DebuggerCall(
          FRunner,
          QStringLiteral(
              "SELECT pldbg_deposit_value(:sessionid::pg_catalog.int4, :varname::pg_catalog.text, "
              ":linenumber::pg_catalog.int4, :value::pg_catalog.text)")));
      qryDebug->ParamByName(QStringLiteral("sessionid")).SetAsInteger(FSessionID);
      qryDebug->ParamByName(QStringLiteral("varname")).SetAsString(name);
      qryDebug->ParamByName(QStringLiteral("linenumber")).SetAsInteger(-1);
      qryDebug->ParamByName(QStringLiteral("value")).SetAsString(Value);
      qryDebug->Open();
      qryDebug->Close();
    } catch (const Exception& e) {
      qryDebug->Close();
      const QPointer<TfrmDebug> alive(this);
      ShowMessageBox(e.Message(), MB_ICONWARNING);
      if (!alive || !Running()) return;
    }
  }
  LoadVariables();
  grdVariable->setFocus();
  if (ARow < grdVariable->RowCount()) {
    grdVariable->SetRow(ARow);
    grdVariable->SetCol(2);
  }
}

// ---------------------------------------------------------------------------------------------
// Breakpoints

void TfrmDebug::SetBreakPoint(int Line) {
  if (Stepping()) return;
  const QString key = BreakPointKey(FCurrentOid, Line);
  if (FBreak.contains(key)) return;
  bool set = false;
  try {
    qryDebug->Close();
    qryDebug->SQL.SetText(DebuggerCall(
        FRunner, QStringLiteral("SELECT pldbg_set_breakpoint(:sessionid::pg_catalog.int4, "
                                ":oid::pg_catalog.oid, :linenumber::pg_catalog.int4)")));
    qryDebug->ParamByName(QStringLiteral("sessionid")).SetAsInteger(FSessionID);
    qryDebug->ParamByName(QStringLiteral("oid")).SetAsLargeInt(quint32(FCurrentOid));
    qryDebug->ParamByName(QStringLiteral("linenumber")).SetAsInteger(Line);
    qryDebug->Open();
    set = qryDebug->Fields()[0]->AsBoolean();
    qryDebug->Close();
  } catch (const Exception&) {
    qryDebug->Close();
    return;
  }
  // The server may also refuse by its answer.
  if (!set) return;
  FBreak << key;
  RefreshDebugView();
}

void TfrmDebug::DeleteBreakPoint(int Line) {
  if (Stepping()) return;
  const QString key = BreakPointKey(FCurrentOid, Line);
  if (!FBreak.contains(key)) return;
  try {
    qryDebug->Close();
    qryDebug->SQL.SetText(DebuggerCall(
        FRunner, QStringLiteral("SELECT pldbg_drop_breakpoint(:sessionid::pg_catalog.int4, "
                                ":oid::pg_catalog.oid, :linenumber::pg_catalog.int4)")));
    qryDebug->ParamByName(QStringLiteral("sessionid")).SetAsInteger(FSessionID);
    qryDebug->ParamByName(QStringLiteral("oid")).SetAsLargeInt(quint32(FCurrentOid));
    qryDebug->ParamByName(QStringLiteral("linenumber")).SetAsInteger(Line);
    qryDebug->Open();
    qryDebug->Close();
  } catch (const Exception&) {
    qryDebug->Close();
    return;
  }
  FBreak.removeAll(key);
  RefreshDebugView();
}

void TfrmDebug::actSetBreakPointExecute() {
  if (!Running()) return;
  SetBreakPoint(txtSource->Row() + 1);
}

void TfrmDebug::actDeleteBreakPointExecute() {
  if (!Running()) return;
  DeleteBreakPoint(txtSource->Row() + 1);
}

void TfrmDebug::ToggleBreakPoint(int Row) {
  if (!Running() || Stepping()) return;
  if (FBreak.contains(BreakPointKey(FCurrentOid, Row + 1)))
    DeleteBreakPoint(Row + 1);
  else
    SetBreakPoint(Row + 1);
  txtSource->CleanSelection();
}

void TfrmDebug::actDeleteBreakPointAllExecute() {
  if (!Running() || Stepping()) return;
  const QPointer<TfrmDebug> alive(this);
  const int answer = ShowMessageBox(QStringLiteral("すべてのブレークポイントを解除しますか？"),
                                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  if (!alive || !Running()) return;
  if (answer == IDYES) {
    const QString prefix = QString::number(FCurrentOid) + u':';
    const QStringList keys = FBreak;
    for (const QString& key : keys) {
      if (!key.startsWith(prefix)) continue;
      try {
        qryDebug->Close();
        qryDebug->SQL.SetText(DebuggerCall(
            FRunner, QStringLiteral("SELECT pldbg_drop_breakpoint(:sessionid::pg_catalog.int4, "
                                    ":oid::pg_catalog.oid, :linenumber::pg_catalog.int4)")));
        qryDebug->ParamByName(QStringLiteral("sessionid")).SetAsInteger(FSessionID);
        qryDebug->ParamByName(QStringLiteral("oid")).SetAsLargeInt(quint32(FCurrentOid));
        qryDebug->ParamByName(QStringLiteral("linenumber"))
            .SetAsInteger(key.mid(prefix.size()).toInt());
        qryDebug->Open();
        qryDebug->Close();
        FBreak.removeAll(key);
      } catch (const Exception&) {
        qryDebug->Close();
      }
    }
  }
  RefreshDebugView();
}

// ---------------------------------------------------------------------------------------------
// Abort

void TfrmDebug::actAbortExecute() {
  const QPointer<TfrmDebug> alive(this);
  const int answer = ShowMessageBox(QStringLiteral("デバッグを終了しますか？"),
                                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  if (!alive || answer != IDYES) return;
  AbortTarget();
}

void TfrmDebug::AbortTarget() {
  if (!Running()) return;
  if (Stepping()) {
    // The program runs on and hears no debugger until it stops: its statement is cancelled on
    // the server, which ends the call; the step that waits for it returns then.
    FAbortRequested = true;
    if (FOwner) FOwner->dbsBG->AbortJob();
    return;
  }
  try {
    qryDebug->Close();
    qryDebug->SQL.SetText(DebuggerCall(
        FRunner, QStringLiteral("SELECT pldbg_abort_target(:sessinid::pg_catalog.int4)")));
    qryDebug->ParamByName(QStringLiteral("sessinid")).SetAsInteger(FSessionID);
    qryDebug->Open();
    qryDebug->Close();
  } catch (const Exception& e) {
    qryDebug->Close();
    if (IsTargetGoneError(e.Message()) || !Running()) return;
    throw;
  }
}
