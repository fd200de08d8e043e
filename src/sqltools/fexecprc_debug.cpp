// The debug run of the stored-program runner: the worker thread that runs the call under the
// server's debugger, the calls it hands to the user-interface thread, and the start and end of
// a debug run.
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "platform/db/fderrors.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_args.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "sqltools/fdebug.h"
#include "sqltools/fexecprc.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

const QString kConnectFailed = QStringLiteral("デバッグセッションの接続に失敗しました。");

// pldbg_oid_debug did not find the program: "Inaccessible value" (EnterpriseDB) or the cache
// lookup failure PostgreSQL reports for an oid that is gone (the program was re-created).
bool IsProgramMissingError(const Exception& E) {
  if (const auto* server = dynamic_cast<const EFDDBEngineException*>(&E)) {
    const QString& primary = server->PrimaryMessage();
    return primary == u"Inaccessible value" || (primary.startsWith(QLatin1String("cache lookup")) &&
                                                primary.contains(QLatin1String("for function")));
  }
  return E.Message() == u"Inaccessible value";
}

// The calls of the debugger's functions a debug run makes (the runner's and the debugger
// window's), by the function's name and the types of the arguments they pass, as the catalog
// writes a function's argument types (oids: 23 int4, 25 text, 26 oid).
const struct {
  const char* Name;
  const char* Types;
} kDebuggerCalls[] = {
    {"pldbg_oid_debug", "26"},
    {"pldbg_attach_to_port", "23"},
    {"pldbg_abort_target", "23"},
    {"pldbg_continue", "23"},
    {"pldbg_step_over", "23"},
    {"pldbg_step_into", "23"},
    {"pldbg_get_stack", "23"},
    {"pldbg_get_source", "23 26"},
    {"pldbg_get_variables", "23"},
    {"pldbg_deposit_value", "23 25 23 25"},
    {"pldbg_set_breakpoint", "23 26 23"},
    {"pldbg_drop_breakpoint", "23 26 23"},
};

// Whether a function of Name whose arguments are ArgTypes (the catalog's text of them, "23 25"),
// Defaults of them with defaults, fits a call of the debugger exactly as well as the extension's
// own: the argument types of the call in its first places, defaults for the rest. The server
// cannot choose between two such functions of one schema and refuses the call, schema-qualified
// or not.
bool FitsADebuggerCall(const QString& Name, const QString& ArgTypes, int Defaults) {
  const QStringList types = ArgTypes.split(u' ', Qt::SkipEmptyParts);
  for (const auto& call : kDebuggerCalls) {
    if (Name != QLatin1String(call.Name)) continue;
    const QStringList given = QString::fromLatin1(call.Types).split(u' ');
    if (given.size() > types.size() || given.size() < types.size() - Defaults) continue;
    if (types.mid(0, given.size()) == given) return true;
  }
  return false;
}

}  // namespace

QStringList TfrmExecProc::AmbiguousDebuggerFunctions() {
  TfrmObject* owner = OwnerForm();
  QStringList names;
  QString list;
  for (const auto& call : kDebuggerCalls)
    list += (list.isEmpty() ? QString() : QStringLiteral(", ")) + u'\'' + QLatin1String(call.Name) +
            u'\'';
  // The functions of those names in the extension's schema that are none of its members.
  TFDQuery* q = owner->OpenSQL(
      QStringLiteral(
          "SELECT p.proname, p.proargtypes::pg_catalog.text, p.pronargdefaults,"
          " pg_catalog.quote_ident(n.nspname) OPERATOR(pg_catalog.||) '.' OPERATOR(pg_catalog.||)"
          " pg_catalog.quote_ident(p.proname) OPERATOR(pg_catalog.||) '(' OPERATOR(pg_catalog.||)"
          " pg_catalog.pg_get_function_identity_arguments(p.oid) OPERATOR(pg_catalog.||) ')'"
          " FROM pg_catalog.pg_extension e"
          " JOIN pg_catalog.pg_proc p ON p.pronamespace = e.extnamespace"
          " JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace"
          " WHERE e.extname = 'pldbgapi' AND p.proname IN (") +
      list +
      QStringLiteral(
          ") AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend d"
          " WHERE d.classid = CAST('pg_catalog.pg_proc' AS pg_catalog.regclass)::pg_catalog.oid"
          " AND d.objid = p.oid AND d.deptype = 'e'"
          " AND d.refclassid = CAST('pg_catalog.pg_extension' AS"
          " pg_catalog.regclass)::pg_catalog.oid AND d.refobjid = e.oid)"
          " ORDER BY 4"));
  for (; !q->Eof(); q->Next())
    if (FitsADebuggerCall(q->Fields()[0]->AsString(), q->Fields()[1]->AsString(),
                          q->Fields()[2]->AsInteger()))
      names << q->Fields()[3]->AsString();
  q->Close();
  return names;
}

// ---------------------------------------------------------------------------------------------
// Calls for the user-interface thread

void TWorkerCalls::Run(std::function<void()> Call) {
  quint64 id = 0;
  {
    std::lock_guard lock(FLock);
    if (FClosed) return;
    id = ++FNext;
    FQueue.push_back({id, std::move(Call)});
  }
  std::weak_ptr<TWorkerCalls> self = shared_from_this();
  QMetaObject::invokeMethod(
      qApp,
      [self] {
        if (auto calls = self.lock()) calls->Deliver();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(FLock);
  FDone.wait(lock, [&] { return FClosed || FFinished >= id; });
}

void TWorkerCalls::Deliver() {
  for (;;) {
    TItem item;
    {
      std::lock_guard lock(FLock);
      if (FClosed || FQueue.empty()) return;
      item = std::move(FQueue.front());
      FQueue.pop_front();
    }
    RunGuarded(item.Call);
    {
      std::lock_guard lock(FLock);
      FFinished = std::max(FFinished, item.Id);
    }
    FDone.notify_all();
  }
}

void TWorkerCalls::Close() {
  {
    std::lock_guard lock(FLock);
    FClosed = true;
    FQueue.clear();
  }
  FDone.notify_all();
}

// ---------------------------------------------------------------------------------------------
// The worker

TtrdExec::TtrdExec(TfrmExecProc* OwnerForm, TFDConnection* Connection, TFDQuery* Query,
                   TFDQuery* QueryExec, int Oid, TFDConnectionDefParams Params,
                   QString SearchPathSQL)
    : QThread(OwnerForm),
      FOwner(OwnerForm),
      FConnection(Connection),
      FQuery(Query),
      FQueryExec(QueryExec),
      FOid(Oid),
      FParams(std::move(Params)),
      FSearchPathSQL(std::move(SearchPathSQL)),
      FCalls(OwnerForm->WorkerCalls()) {
  FOwner->wExecStatus = TfrmExecProc::esNone;
}

void TtrdExec::run() {
  // Nothing may leave a thread's body.
  try {
    Execute();
  } catch (...) {
  }
}

namespace {

// The worker's final status, unless the debugger window has given the run up meanwhile.
void Finish(std::atomic<TfrmExecProc::TExecStatus>& Status, TfrmExecProc::TExecStatus Value) {
  for (TfrmExecProc::TExecStatus seen = Status.load();
       seen == TfrmExecProc::esNone || seen == TfrmExecProc::esRunning;)
    if (Status.compare_exchange_weak(seen, Value)) return;
}

}  // namespace

void TtrdExec::Execute() {
  FOwner->DebugErrorMessage.clear();
  if (!PrepareDebug()) return;
  RunCall();
  ReleaseDebugger();
}

bool TtrdExec::PrepareDebug() {
  try {
    if (!FConnection->Connected()) {
      FConnection->Params = FParams;
      try {
        FConnection->Open();
      } catch (const Exception&) {
      }
      if (!FConnection->Connected()) {
        FCalls->Run([] { ShowMessageBox(kConnectFailed, MB_ICONWARNING); });
        Abort();
      }
    }
    FBackendPID = FConnection->BackendPID();
    FQuery->Close();
    FQuery->ExecSQL(QStringLiteral("SET statement_timeout TO 86400000"));

    try {
      // The extension's own function rather than its SQL wrapper plpgsql_oid_debug, which
      // calls it by the session's search path.
      FQuery->SQL.SetText(QStringLiteral("SELECT ") + FOwner->DebugApi +
                          QStringLiteral("pldbg_oid_debug(:OID::pg_catalog.oid)"));
      FQuery->ParamByName(QStringLiteral("OID")).SetAsLargeInt(quint32(FOid));
      FQuery->Open();
    } catch (const Exception& e) {
      const auto* server = dynamic_cast<const EFDDBEngineException*>(&e);
      FOwner->DebugErrorMessage =
          IsProgramMissingError(e)
              ? QStringLiteral(
                    "対象のプログラムが見つかりません。\r\n"
                    "再コンパイルなどによりOIDが変更されている可能性があります。\r\n"
                    "ストアドプログラム実行画面を終了し、ストアドプログラム画面を"
                    "再表示の上、再実行してください。")
          // A function of the same name set beside the extension's since the run checked.
          : server && server->SQLState() == u"42725"
              ? QStringLiteral(
                    "デバッガの関数と同じ名前で、同じ引数で呼び出せる関数がある為、"
                    "デバッガの関数の呼び出しがあいまいです。\r\n") +
                    server->PrimaryMessage()
              : QStringLiteral("パッケージの実行権限がありません。");
      Finish(FOwner->wExecStatus, TfrmExecProc::esError);
      FQuery->Close();
      return false;
    }
    FQuery->Close();
    if (!FSearchPathSQL.isEmpty()) FQuery->ExecSQL(FSearchPathSQL);
    return true;
  } catch (...) {
    // Shown before the status reports the failure: the debugger window delivers the worker's
    // messages only while it waits for the status to change.
    const std::exception_ptr error = std::current_exception();
    FCalls->Run([error] { std::rethrow_exception(error); });
    Finish(FOwner->wExecStatus, TfrmExecProc::esError);
    return false;
  }
}

void TtrdExec::RunCall() {
  // The call waits at the program's entry and tells its client which backend to attach to.
  FConnection->ClearNotices();
  TfrmExecProc::TExecStatus expected = TfrmExecProc::esNone;
  // The debugger window may have given the run up already: then the call is not made.
  if (!FOwner->wExecStatus.compare_exchange_strong(expected, TfrmExecProc::esRunning)) return;
  try {
    FOwner->FCall.Run([this] {
      if (!IsCallBlock(FQueryExec->SQL.Text()))
        FQueryExec->Open();
      else
        FQueryExec->ExecSQL();
    });
    Finish(FOwner->wExecStatus, TfrmExecProc::esComplete);
  } catch (const Exception& e) {
    // The debugger's abort cancels the call on the server (SQLSTATE 57014), whatever language
    // the server words its message in.
    if (IsCancelledError(std::current_exception())) {
      Finish(FOwner->wExecStatus, TfrmExecProc::esCancel);
    } else {
      FOwner->DebugErrorMessage = e.Message();
      Finish(FOwner->wExecStatus, TfrmExecProc::esError);
    }
  }
}

void TtrdExec::ReleaseDebugger() {
  // A debugger window waiting in a run-control call for a call that has ended is released.
  const int pid = FOwner->FDebugPid;
  if (pid <= 0) return;
  try {
    FQuery->Close();
    FQuery->SQL.SetText(QStringLiteral("SELECT pg_catalog.pg_cancel_backend(:PID)"));
    FQuery->ParamByName(QStringLiteral("PID")).SetAsInteger(pid);
    FQuery->Open();
    FQuery->Close();
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------------------------
// Start and end of a debug run

TFDConnection* TfrmExecProc::Background(bool Second) const {
  TfrmObject* owner = OwnerForm();
  if (!owner) return nullptr;
  return Second ? owner->dbsBG2 : owner->dbsBG;
}

int TfrmExecProc::DebugTargetOid() {
  if (FObjType != ot::Package) return L_intOID;
  TfrmObject* owner = OwnerForm();
  if (L_intOID == -1) {
    TFDQuery* q = owner->OpenSQL(
        QStringLiteral(" SELECT pac.oid FROM") + GetPackageCatalogSQL(owner->DBVer) +
            QStringLiteral(" pac") +
            QStringLiteral(" LEFT JOIN pg_catalog.pg_namespace nsp ON pac.pkgnamespace = nsp.oid") +
            QStringLiteral(" WHERE nsp.nspname = :schema AND pac.pkgname = :name"),
        {cmbSchema->currentText(), txtName->text()});
    if (!q->Eof()) L_intOID = int(quint32(q->Fields()[0]->AsLargeInt()));
    q->Close();
  }
  const QString key = SubProgramKey();
  TFDQuery* q = owner->OpenSQL(
      QStringLiteral(
          "SELECT oid FROM pg_catalog.pg_proc WHERE pronamespace = :pkgoid and proname = :proname "
          "and proargtypes::pg_catalog.text = :proargtypes"),
      {QString::number(quint32(L_intOID)), cmbSubProgram->currentText(),
       key.mid(key.indexOf(u',') + 1)});
  const int oid = q->Eof() ? -1 : int(quint32(q->Fields()[0]->AsLargeInt()));
  q->Close();
  return oid;
}

void TfrmExecProc::actDebugExecute() {
  TfrmObject* owner = OwnerForm();
  if (!owner || Debugging()) return;
  {
    // Installed in this database, and where.
    TFDQuery* q =
        owner->OpenSQL(QStringLiteral("SELECT n.nspname FROM pg_catalog.pg_extension e"
                                      " JOIN pg_catalog.pg_namespace n ON n.oid = e.extnamespace"
                                      " WHERE e.extname = 'pldbgapi'"));
    const bool installed = !q->Eof();
    if (installed) DebugApi = QuoteObjectName(q->Fields()[0]->AsString(), false) + u'.';
    q->Close();
    if (!installed) {
      ShowMessageBox(QStringLiteral("デバッグ実行に必要なパッケージが見つかりません。"),
                     MB_ICONERROR);
      return;
    }
  }
  // A function beside the extension's own that the server could take as well makes every call of
  // that name fail: the run would not start, or stop half-way, for a reason no message names.
  if (const QStringList twins = AmbiguousDebuggerFunctions(); !twins.isEmpty()) {
    ShowMessageBox(QStringLiteral("デバッガの関数と同じ名前で、同じ引数で呼び出せる関数が"
                                  "デバッガのスキーマにある為、デバッガの関数の呼び出しが"
                                  "あいまいになり、デバッグ実行できません。\r\n"
                                  "次の関数を削除するか、名前を変えてください。\r\n") +
                       twins.join(QStringLiteral("\r\n")),
                   MB_ICONERROR);
    return;
  }
  StoreEditedValue();
  const int oid = DebugTargetOid();
  BuildCallText();
  DebugErrorMessage.clear();

  // The worker gets the queries on dbsBG from here: binding them touches the connections'
  // lists, which the user-interface thread uses as well.
  TFDConnection* bg = owner->dbsBG;
  qryExec->Close();
  qryDebug->Close();
  qryExec->SetConnection(bg);
  qryDebug->SetConnection(bg);
  TFDConnectionDefParams params = bg->Params;
  for (const char* name :
       {"Server", "Database", "MetaDefSchema", "Port", "User_Name", "Password", "ApplicationName"})
    params.SetValues(QLatin1String(name), owner->dbsMain->Params.Values(QLatin1String(name)));
  const QString schema =
      (bg->Connected() ? bg->Params : params).Values(QStringLiteral("MetaDefSchema"));
  const QString searchPath = schema.isEmpty() ? QString()
                                              : QStringLiteral("set search_path to ") +
                                                    QuoteObjectName(schema, UseLowerName());

  FCalls = std::make_shared<TWorkerCalls>();
  FDebugPid = 0;
  auto* worker = new TtrdExec(this, bg, qryDebug, qryExec, oid, params, searchPath);
  FWorker = worker;
  // A slot without parameters: a queued delivery of the thread's private signal tag hands the
  // slot no object for it, and a slot that takes every argument would bind a reference to null.
  connect(
      worker, &QThread::finished, this,
      [this, worker] { RunGuarded([&] { WorkerFinished(worker); }); }, Qt::QueuedConnection);
  worker->start();

  FStartingDebug = true;
  FEndPending = false;
  try {
    FDebug = new TfrmDebug(this, owner);
  } catch (...) {
    FStartingDebug = false;
    // No debugger: a call that still waits for one is given up; the run ends now, with the
    // outcome of a call that ended by itself meanwhile.
    if (Debugging()) {
      for (TExecStatus seen = wExecStatus; seen == esNone || seen == esRunning;)
        if (wExecStatus.compare_exchange_weak(seen, esCancel)) break;
      EndExecSQL(this);
    }
    throw;
  }
  FStartingDebug = false;
  if (FEndPending) {
    EndExecSQL(this);
    return;
  }
  if (frmMain) frmMain->setEnabled(false);
  FDebug->show();
  FDebug->raise();
  FDebug->activateWindow();
}

void TfrmExecProc::WorkerFinished(TtrdExec* Worker) {
  if (Worker != FWorker) return;  // that run was ended already
  if (FStartingDebug) {
    FEndPending = true;
    return;
  }
  EndExecSQL(Worker);
}

int AnnouncedDebugTarget(const TFDConnection& Connection) {
  static const QRegularExpression announce(QStringLiteral("^NOTICE: PLDBGBREAK:(\\d+)$"));
  const QStringList notices = Connection.Notices();
  for (auto it = notices.rbegin(); it != notices.rend(); ++it)
    if (const auto match = announce.match(*it); match.hasMatch()) return match.captured(1).toInt();
  return 0;
}

void TfrmExecProc::ReleaseCall() {
  TfrmObject* owner = OwnerForm();
  if (!owner) return;
  // A statement that runs hears a cancel request.
  owner->dbsBG->AbortJob();
  // The debugger's waiting step uses the debugger connection until it has returned.
  if (FDebug) FDebug->StopStepping();
  // A program that waits for a debugger hears none (nor a request to end its process): a
  // debugger attached to it aborts it. A debugger connection that still holds it lets it go
  // first, and it waits for the next one.
  if (owner->dbsBG2->Connected()) owner->dbsBG2->Close();
  const int target = AnnouncedDebugTarget(*owner->dbsBG);
  if (target <= 0) return;
  const QString abort = QStringLiteral("SELECT * FROM ") + DebugApi +
                        QStringLiteral("pldbg_abort_target(") + DebugApi +
                        QStringLiteral("pldbg_attach_to_port(") + QString::number(target) +
                        QStringLiteral("::pg_catalog.int4))");
  try {
    TFDConnection side;
    side.Params = owner->dbsMain->Params;
    side.Open();
    side.ExecSQL(abort);
    return;
  } catch (const Exception&) {
    // No connection of its own (the server may take no more): the main one does it below.
  }
  // The call may have ended meanwhile, or wait no more; the next round looks again. The user's
  // transaction on the main connection is kept whatever happens.
  TFDConnection* main = owner->dbsMain;
  try {
    if (!main->InTransaction()) {
      main->ExecSQL(abort);
      return;
    }
    main->StartTransaction();
    try {
      main->ExecSQL(abort);
      main->Commit();
    } catch (const Exception&) {
      main->Rollback();
    }
  } catch (const Exception&) {
  }
}

void TfrmExecProc::StopWorker() {
  if (!FWorker) return;
  TtrdExec* worker = FWorker;
  // No message of the worker waits for this thread any more.
  if (FCalls) FCalls->Close();
  if (worker->isRunning() && FDebug) {
    // A call stopped in the debugger ends through it.
    try {
      FDebug->AbortTarget();
    } catch (const Exception&) {
    }
  }
  while (!worker->wait(1000)) ReleaseCall();
  FWorker = nullptr;
  worker->deleteLater();
}

void TfrmExecProc::CloseBackgroundConnections() {
  for (const bool second : {false, true})
    if (TFDConnection* connection = Background(second); connection && connection->Connected())
      connection->Close();
}
