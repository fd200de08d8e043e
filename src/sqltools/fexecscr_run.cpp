// The script runner: running the scripts statement by statement with the log, and the schema
// the shared connection works in while the window is active.
#include "sqltools/fexecscr.h"

#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdquery.h"
#include "platform/db/sqlscan.h"
#include "platform/exceptions.h"
#include "platform/ui/escape.h"
#include "platform/ui/textfile.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_script.h"
#include "sqltools/fsql.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/sqlrun.h"
#include "workspace/waitcursor.h"

#include <QListWidget>
#include <QMdiArea>

#include <exception>

namespace {

const QString kSelectRefused = QStringLiteral("SELECT 文は処理対象外です。");

QString ErrorText(const std::exception& e) {
  if (const auto* ex = dynamic_cast<const Exception*>(&e)) return ex->Message();
  return QString::fromUtf8(e.what());
}

}  // namespace

void TrimScriptLines(QStringList& Lines) {
  while (!Lines.isEmpty() && IsBlankOrRemarkLine(Lines.constFirst())) Lines.removeFirst();
  while (!Lines.isEmpty() && IsBlankOrRemarkLine(Lines.constLast())) Lines.removeLast();
}

QStringList EchoedStatementLines(const QStringList& Lines) {
  if (Lines.size() <= 4) return Lines;
  return {Lines.at(0), Lines.at(1), Lines.at(2), QStringLiteral("  -- (中略) --"),
          Lines.constLast()};
}

// ---- the log ----

void TfrmExecScript::Log(const QString& Line) {
  txtLog->Lines().Add(Line);
}

void TfrmExecScript::LogToEnd() {
  txtLog->setFocus();
  txtLog->SetRowCol(qMax(0, txtLog->Lines().Count() - 1), 0);
}

// ---- running ----

void TfrmExecScript::actExecExecute() {
  bool compDel = AppOption.ScriptCompDel;
  bool errStop = AppOption.ScriptErrStop;
  const int answer = ShowCheckMessageBox(
      QStringLiteral("スクリプトを実行しますか？"), MB_YESNO | MB_ICONQUESTION,
      {{QStringLiteral("正常終了したスクリプトをリストから削除する "), &compDel},
       {QStringLiteral("エラーが発生した時点で処理を中断する"), &errStop}});
  AppOption.ScriptCompDel = compDel;
  AppOption.ScriptErrStop = errStop;
  if (answer != IDYES) return;

  std::exception_ptr failure;
  {
    const TWaitCursor cursor;
    FRun = TRun();
    txtLog->Lines().Clear();
    // Marks of an earlier run say nothing about this one.
    for (int row = 0; row < lstScript->count(); ++row) SetMark(row, false);
    const TEscapeScope escape;
    try {
      const int count = lstScript->count();
      for (int k = 0; k < count; ++k) {
        FRun.Script = k;
        const QString path = lstScript->item(k)->text();
        const QStringList lines = SplitLines(ReadTextFile(path, GetFileEncoding()));
        FRun.Buffer.clear();
        SetMark(k, true);
        Log(QString());
        Log(QStringLiteral("スクリプト実行 [ ") + path + QStringLiteral(" ]"));
        LogToEnd();
        bool stopped = false;
        // A ";" line inside a quoted text or a body is part of that text, not the statement's
        // end.
        TScriptSplitter splitter;
        for (const QString& line : lines) {
          if (IsEscapePressed()) {
            stopped = true;
            break;
          }
          if (frmMain) frmMain->SetLoopMessage(k, count);
          if (splitter.IsSeparator(line))
            ExecuteScriptStatement();
          else
            FRun.Buffer.append(line);
        }
        if (stopped) {
          // A script stopped half-way did not end normally.
          SetMark(k, false);
          break;
        }
        ExecuteScriptStatement();
      }
    } catch (const EAbort&) {
      // The stop at the first error.
    } catch (...) {
      failure = std::current_exception();
    }
  }

  if (frmMain) frmMain->SetDefMessage();
  if (AppOption.ScriptCompDel)
    for (int row = lstScript->count() - 1; row >= 0; --row)
      if (Marked(row)) delete lstScript->takeItem(row);
  UpdateActions();
  QString message = QStringLiteral("スクリプトの実行を終了しました。");
  if (FRun.Errors > 0)
    message += QStringLiteral("\r\n( ") + QString::number(FRun.Errors) +
               QStringLiteral("個のエラーが発生しました )");
  ShowMessageBox(message, MB_ICONINFORMATION);
  if (!FFolder.isEmpty()) AppOption.ScrExecDir = FFolder.endsWith(u'/') ? FFolder : FFolder + u'/';
  if (failure) std::rethrow_exception(failure);
}

void TfrmExecScript::ExecuteScriptStatement() {
  TrimScriptLines(FRun.Buffer);
  const QStringList statement = FRun.Buffer;
  FRun.Buffer.clear();
  const QString text = statement.join(QLatin1Char('\n'));
  if (TrimBlanks(text).isEmpty()) return;

  QString error;
  if (fd::ClassifyCommand(text) == skSelect) {
    // A statement that returns rows has nowhere to show them.
    error = kSelectRefused;
  } else {
    try {
      qryScript->Close();
      qryScript->SQL.SetText(text);
      sqlrun::ExecQuery(OwnerForm(), qryScript);
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception& e) {
      // A lost connection ends the run: the statements after it have nothing to run on.
      if (OwnerForm() && OwnerForm()->dbsMain->Lost()) throw;
      error = ErrorText(e);
      if (error.isEmpty()) error = QStringLiteral("ERROR");
    }
  }
  if (error.isEmpty()) {
    Log(QStringLiteral("《正常終了》"));
  } else {
    Log(QStringLiteral("《エラー》"));
    txtLog->SetRowMark(txtLog->Lines().Count() - 1, rmCurrentLine, true);
    SetMark(FRun.Script, false);
    ++FRun.Errors;
    for (const QString& line : EchoedStatementLines(statement)) Log(line);
    for (const QString& line : SplitLines(error)) Log(line);
  }
  LogToEnd();
  if (!error.isEmpty() && AppOption.ScriptErrStop) Abort();
}

// ---- the schema of the shared connection ----

QString TfrmExecScript::CurrentSchemaOf(TfrmObject* Connection) {
  if (!Connection) return QString();
  try {
    TFDQuery* query =
        Connection->OpenSQL(QStringLiteral("SELECT pg_catalog.current_schema() AS SchemaName"));
    const QString schema = query->Eof() ? QString() : query->Fields()[0]->AsString();
    query->Close();
    return schema;
  } catch (const Exception&) {
    return QString();
  }
}

void TfrmExecScript::SwitchSchema(const QString& OldSchema, const QString& NewSchema) {
  TfrmObject* connection = OwnerForm();
  if (!connection || NewSchema.isEmpty() || NewSchema == OldSchema) return;
  if (!FSwitched) {
    // What the connection had before the window moved it, to give it back exactly.
    try {
      TFDQuery* query = connection->OpenSQL(QStringLiteral("SHOW search_path"));
      FRestorePath = query->Eof() ? QString() : query->Fields()[0]->AsString();
      query->Close();
    } catch (const Exception&) {
      FRestorePath.clear();
    }
    FSwitched = true;
  }
  connection->dbsMain->Params.SetValues(QStringLiteral("MetaDefSchema"), NewSchema);
  try {
    connection->ExecuteSQL(QStringLiteral("set search_path to ") + QuoteObjectName(NewSchema));
  } catch (const Exception&) {
    // The schema may be gone or the transaction failed: the run shows what follows.
  }
}

void TfrmExecScript::RestoreConnectionSchema() {
  if (!FSwitched) return;
  FSwitched = false;
  TfrmObject* connection = OwnerForm();
  if (!connection) return;
  connection->dbsMain->Params.SetValues(QStringLiteral("MetaDefSchema"), L_sOpenSchema);
  if (FRestorePath.isEmpty()) return;
  try {
    connection->ExecuteSQL(
        QStringLiteral("SELECT pg_catalog.set_config('search_path', :PATH, false)"),
        {FRestorePath});
  } catch (const Exception&) {
    // A failed transaction refuses it; the connection window's rollback ends that.
  }
}

void TfrmExecScript::Activate() {
  TqoForm::Activate();
  TfrmObject* connection = OwnerForm();
  if (!connection || FSwitched) return;
  L_sOpenSchema = connection->dbsMain->Params.Values(QStringLiteral("MetaDefSchema"));
  SwitchSchema(L_sOpenSchema, cmbSchema->currentText());
}

void TfrmExecScript::Deactivate() {
  RestoreConnectionSchema();
}

void TfrmExecScript::cmbSchemaSelect() {
  TfrmObject* connection = OwnerForm();
  if (!connection) return;
  // From the schema the connection works in now, so that choosing the first one again goes
  // back to it.
  SwitchSchema(connection->dbsMain->Params.Values(QStringLiteral("MetaDefSchema")),
               cmbSchema->currentText());
}

void TfrmExecScript::FormClose(TCloseAction& /*Action*/) {
  RestoreConnectionSchema();
}
