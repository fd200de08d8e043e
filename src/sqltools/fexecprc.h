#pragma once

// The stored-program runner: runs one function, procedure or package sub-program of a
// connection with argument values typed into an argument tree (each value an SQL expression,
// placed into the call as it stands), lists the argument values after the run, and starts the
// PL/pgSQL debugger, which runs the same call on a worker thread over the connection window's
// first background connection while the debugger window drives it over the second.

#include "platform/db/fdconnection.h"
#include "platform/db/fderrors.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class QAction;
class QSplitter;
class QToolBar;
class THeaderControl;
class TFDQuery;
class TfrmDebug;
class TfrmObject;
class TqoComboBox;
class TqoMemo;
class TqoStrEdit;
class TqoTreeNode;
class TqoTreeView;

// One field of a composite argument.
struct RecArgDtl {
  QString strArgNm;
  QString strArgTyp;
  bool blnArray = false;
  QString strTypKind;
};

// One entry of the argument tree while it is built.
struct RecArgInf {
  bool blnRtn = false;  // the return value
  QString strArgNm;
  QString strArgTyp;   // type name (the element type of an array)
  QString strArgMode;  // "IN", "OUT", "IN/OUT", "VARIADIC", "TABLE" or empty
  bool blnArray = false;
  bool blnType = false;     // the type has rows in the type catalogue query of the runner's schema
  bool blnDefault = false;  // an input argument with a default value
  QList<RecArgDtl> recDtl;
};

namespace sqltools {

// Calls the user-interface thread makes for the debug worker: the worker never touches a window.
// It queues a call (a message to show) and waits until the user-interface thread has made it,
// or until the channel is closed; the user-interface thread makes the waiting calls when its
// event loop runs them or when a wait loop of its own asks (Deliver).
class TWorkerCalls : public std::enable_shared_from_this<TWorkerCalls> {
 public:
  // Worker thread: has Call run on the user-interface thread and waits for its end. Returns at
  // once, without the call, once the channel is closed.
  void Run(std::function<void()> Call);
  // User-interface thread: makes every waiting call now.
  void Deliver();
  // User-interface thread: no further call is made; a waiting worker goes on at once.
  void Close();

 private:
  struct TItem {
    quint64 Id;
    std::function<void()> Call;
  };
  std::mutex FLock;
  std::condition_variable FDone;
  std::deque<TItem> FQueue;
  quint64 FNext = 0;
  quint64 FFinished = 0;
  bool FClosed = false;
};

}  // namespace sqltools
using sqltools::TWorkerCalls;

class TfrmExecProc;

// The debug worker: runs the call of the runner's qryExec on the background connection dbsBG
// after setting the server's debugger breakpoint on the program, so that the call waits at the
// program's entry for the debugger window. It touches no window; its messages go through the
// runner's TWorkerCalls.
class TtrdExec : public QThread {
  Q_OBJECT

 public:
  // Sets the owner's status to esNone. The owner starts the thread once it has connected its
  // end-of-run handler. Params are the connection parameters for dbsBG when it is not connected;
  // SearchPathSQL the statement that sets the search path (empty: none).
  TtrdExec(TfrmExecProc* OwnerForm, TFDConnection* Connection, TFDQuery* Query, TFDQuery* QueryExec,
           int Oid, TFDConnectionDefParams Params, QString SearchPathSQL);

  // The backend process id of the worker's connection once it has connected; 0 before.
  int BackendPID() const { return FBackendPID.load(); }

 protected:
  void run() override;

 private:
  void Execute();
  bool PrepareDebug();
  void RunCall();
  void ReleaseDebugger();

  TfrmExecProc* FOwner;
  TFDConnection* FConnection;
  TFDQuery* FQuery;
  TFDQuery* FQueryExec;
  int FOid;
  TFDConnectionDefParams FParams;
  QString FSearchPathSQL;
  std::shared_ptr<TWorkerCalls> FCalls;
  std::atomic<int> FBackendPID{0};
};

class TfrmExecProc : public TqoForm {
  Q_OBJECT

 public:
  enum TExecStatus { esNone, esRunning, esComplete, esCancel, esError };

  struct TItemInfDtl {
    quint32 intOID = 0;
    QString strItemNm;
    QString strTypKind;
  };
  using TItemInf = QList<TItemInfDtl>;

  // Opens the runner of a procedure (51), function (52) or package (53, 54) of AOwner's
  // connection; p_intOID is the program's oid (-1 for a package), p_bPLPGSQL enables the debug
  // button. A runner with the same caption comes to the front instead (silent abort).
  static TfrmExecProc* Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                              int ObjectType, int p_intOID, bool p_bPLPGSQL);
  ~TfrmExecProc() override;

  // ---- State ----
  // Error text of a debug run, shown at its end. Written by the worker before the status that
  // reports it; read on the user-interface thread only after the worker has ended.
  QString DebugErrorMessage;
  // The call of the program that a run sends: made before the run starts, read by its worker.
  fd::WrappedSql FCall;
  int FObjType = 0;
  int FSubObjType = -1;
  TqoTreeNode* FPreNode = nullptr;
  QPointer<TfrmDebug> FDebug;
  int L_intOID = -1;
  QString L_strTypLst;
  std::atomic<TExecStatus> wExecStatus{esNone};
  // Backend process id of the debugger window's server connection.
  std::atomic<int> FDebugPid{0};
  // The schema of the server's debugger extension in this database as SQL, followed by ".": set
  // on the user-interface thread before a debug run starts, read by its worker and its debugger
  // window. Every call of a debugger function names it, so that a function of the same name on
  // a session's search path is never called instead.
  QString DebugApi;

  // ---- Components ----
  QToolBar* tolCmd = nullptr;
  QAction* actExec = nullptr;
  QAction* actDebug = nullptr;
  QAction* actExit = nullptr;
  QWidget* pnlName = nullptr;
  TqoComboBox* cmbSchema = nullptr;
  TqoStrEdit* txtName = nullptr;
  QWidget* pnlSubProgram = nullptr;
  TqoComboBox* cmbSubProgram = nullptr;
  QWidget* pnlParam = nullptr;
  THeaderControl* hedParam = nullptr;
  TqoTreeView* lstParam = nullptr;
  TqoStrEdit* txtParam = nullptr;
  QSplitter* splOutput = nullptr;
  TqoMemo* txtOutput = nullptr;
  TFDQuery* qryExec = nullptr;   // the call; during a debug run on dbsBG
  TFDQuery* qryDebug = nullptr;  // control statements of the debug worker
  TFDQuery* qryArgs = nullptr;   // argument catalogue reads
  TFDQuery* qryType = nullptr;   // type catalogue reads

  // Ends every run: re-enables the main window, closes the debugger window, lists the argument
  // values, reports the outcome and closes the background connections. Stops a debug worker
  // that still runs first.
  void EndExecSQL(QObject* Sender);

  void LoadArguments();
  void LoadSubPrograms();
  QString GetArgumentTypeList(int OID);
  // Type name, array flag and the fields of a type of the runner's schema; false without a type.
  bool GetArgTypeInfo(quint32 OID, QString& TypeName, bool& IsArray, TItemInf& Items,
                      bool& HasRows);
  // Puts the statement that runs the program into qryExec.
  void BuildCallText();
  // The name of a node in the output: its ancestors' texts and its own, joined by ".".
  QString GetParamPath(const TqoTreeNode* Node) const;

  void actExecExecute();
  void actDebugExecute();
  // The oid of the program a debug run stops in: the program's own, or for a package the
  // selected sub-program's (the package's oid is read first when it is not known yet).
  int DebugTargetOid();
  // The functions beside the debugger extension's own, in its schema, that a call of a debug
  // run fits as exactly as the extension's (same name, the call's argument types, defaults for
  // the rest): the server refuses such a call as ambiguous. Each as schema.name(arguments).
  QStringList AmbiguousDebuggerFunctions();

  // A debug run is under way (its worker started and not yet ended).
  bool Debugging() const { return FWorker != nullptr; }
  // The worker's message channel; the debugger window's wait loops deliver its calls.
  std::shared_ptr<TWorkerCalls> WorkerCalls() const { return FCalls; }
  // The backend process id of the worker's connection (0 before it has connected).
  int WorkerBackendPID() const;

  void LoadWindowSettings() override;
  void SaveWindowSettings() override;

 protected:
  bool FormCloseQuery() override;
  void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TfrmExecProc(TfrmObject* AOwner, int ObjectType);
  void CreateComponents();
  void CreateParamTree();
  void lstParamChange(TqoTreeNode* Node);
  void PlaceValueEdit();
  void StoreEditedValue();
  void SelectNeighbour(int Step);
  void cmbSubProgramChange();
  // Reads the rows of the argument query into the entries of the tree.
  QList<RecArgInf> ReadArguments();
  void FillTree(const QList<RecArgInf>& Args);
  QString SubProgramKey() const;
  QString RowsAndFieldsText() const;
  void WriteOutput();
  // Ends a worker that still runs (its call aborted on the server) and waits for it.
  void StopWorker();
  void ReleaseCall();
  void WorkerFinished(TtrdExec* Worker);
  void CloseBackgroundConnections();
  TFDConnection* Background(bool Second) const;

  QStringList FSubProgramKeys;
  QPointer<TtrdExec> FWorker;
  std::shared_ptr<TWorkerCalls> FCalls;
  bool FStartingDebug = false;  // the debugger window is being created
  bool FEndPending = false;     // the worker ended meanwhile; its end waits for the window
  bool FFirstShow = true;
  int FProcArgDefaults = 0;
};

// The backend id that a call waiting at a program's entry for a debugger announced to its
// client on Connection (the latest announcement), or 0. The notices of a connection may be read
// from any thread.
int AnnouncedDebugTarget(const TFDConnection& Connection);

namespace sqltools {

// One argument of a call as the runner's tree gives it, for CallStatementLines.
struct TCallArgument {
  enum TKind { akInput, akOutput, akInOut, akVariadic, akArray, akComposite };
  TKind Kind = akInput;
  QString Value;            // the typed SQL expression
  QStringList Fields;       // a composite: the values of its fields
  bool HasDefault = false;  // an input argument the program gives a default value
};

}  // namespace sqltools
using sqltools::TCallArgument;

// The statement that runs a program, as lines. Target is the quoted, qualified program;
// ProgramName its quoted name, the column of an array result (ArrayResult: the function returns
// an array, written through array_to_string). Procedure: a procedure or package procedure,
// called in a DO block unless it has output arguments, which come back only from a CALL of its
// own (with NULL in the places of the OUT arguments). Blank input arguments with a default at
// the end of the list are left out, so the program's defaults apply.
QStringList CallStatementLines(bool Procedure, bool PackageMember, const QString& Target,
                               const QString& ProgramName, bool ArrayResult,
                               const QList<TCallArgument>& Arguments);
// The same statement as one text that knows the values the user typed in it.
fd::WrappedSql CallStatement(bool Procedure, bool PackageMember, const QString& Target,
                             const QString& ProgramName, bool ArrayResult,
                             const QList<TCallArgument>& Arguments);
// Whether Statement, as CallStatement builds it, is the anonymous block, which returns no rows.
bool IsCallBlock(const QString& Statement);
