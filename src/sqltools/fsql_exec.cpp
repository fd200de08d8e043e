// The SQL window: running the editor's text statement by statement, and the plan of the first
// statement.
#include "sqltools/fsql.h"

#include "controls/qodbgrid.h"
#include "controls/qomemo.h"
#include "controls/qomemo_errorpos.h"
#include "controls/qostsbar.h"
#include "frames/rdata.h"
#include "frames/rexplan.h"
#include "platform/db/datasource.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fderrors.h"
#include "platform/db/fdquery.h"
#include "platform/db/sqlscan.h"
#include "platform/exceptions.h"
#include "platform/ui/jobs.h"
#include "platform/ui/messages.h"
#include "services/qosub_args.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_options.h"
#include "services/qosub_parser.h"
#include "services/qosub_quote.h"
#include "services/qosub_sqlhistory.h"
#include "sqltools/sqleditorparts.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/sqlrun.h"
#include "workspace/waitcursor.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <vector>

namespace {

// A remark line: its trimmed, upper-cased text is "REM" or "REMARK", or starts with one of them
// followed by a blank, a tab, CR or LF.
bool IsRemarkLine(const QString& Upper) {
  for (const QLatin1String word : {QLatin1String("REMARK"), QLatin1String("REM")}) {
    if (!Upper.startsWith(word)) continue;
    if (Upper.size() == word.size()) return true;
    const QChar next = Upper.at(word.size());
    if (next == u' ' || next == u'\t' || next == u'\r' || next == u'\n') return true;
  }
  return false;
}

bool StartsWithSelect(const QString& Line) {
  qsizetype i = 0;
  while (i < Line.size() && Line.at(i).isSpace()) ++i;
  return Line.mid(i, 6).compare(QLatin1String("select"), Qt::CaseInsensitive) == 0;
}

// A routine, package, trigger or type definition keeps its final ";": the body needs it. The
// test compares with case, as the definitions are usually written.
bool KeepsTerminator(const QString& Text) {
  if (!Text.contains(QLatin1String("CREATE "))) return false;
  for (const char* kind : {" PROCEDURE ", " FUNCTION ", " PACKAGE ", " TRIGGER ", " TYPE "})
    if (Text.contains(QLatin1String(kind))) return true;
  return false;
}

// Sets the query's text again (which builds its parameters anew) with the values the
// parameters had.
void SetTextKeepingParams(TFDQuery* Query, const QString& Text) {
  std::vector<TFDParam> kept;
  for (const auto& p : Query->Params()) kept.push_back(*p);
  Query->SQL.SetText(Text);
  for (const TFDParam& value : kept)
    if (TFDParam* p = Query->FindParam(value.Name())) {
      p->DataType = value.DataType;
      p->ParamType = value.ParamType;
      p->Size = value.Size;
      p->SetValue(value.Value());
    }
}

// The text of a list of lines as a query holds it.
QString StatementText(const QStringList& Lines) {
  return Lines.join(QLatin1Char('\n'));
}

// The statement was cancelled because the user asked for it (Esc), not by a time-out.
bool IsUsersCancel(const std::exception& e) {
  const auto* server = dynamic_cast<const EFDDBEngineException*>(&e);
  return server && server->Cancelled();
}

QString ErrorText(const std::exception& e) {
  if (const auto* ex = dynamic_cast<const Exception*>(&e)) return ex->Message();
  return QString::fromUtf8(e.what());
}

// A statement whose success changes what the catalogs hold of objects: their list may show
// something else now.
bool ChangesCatalog(const QString& Text) {
  static const QStringList kinds{QStringLiteral("CREATE"),   QStringLiteral("ALTER"),
                                 QStringLiteral("DROP"),     QStringLiteral("COMMENT"),
                                 QStringLiteral("GRANT"),    QStringLiteral("REVOKE"),
                                 QStringLiteral("SECURITY"), QStringLiteral("IMPORT")};
  return kinds.contains(fd::FirstKeyword(Text));
}

// The first line of a statement with text, as the heading of its messages.
QString StatementHeading(const QStringList& Lines) {
  for (const QString& line : Lines)
    if (!TrimBlanks(line).isEmpty()) {
      const QString text = TrimBlanks(line);
      return QStringLiteral("-- ") + (text.size() > 80 ? text.left(80) + QChar(0x2026) : text);
    }
  return QStringLiteral("--");
}

}  // namespace

bool IsBlankOrRemarkLine(const QString& Line) {
  const QString upper = TrimBlanks(Line).toUpper();
  return upper.isEmpty() || IsRemarkLine(upper);
}

void TrimStatementLines(QStringList& Lines) {
  bool select = false;
  while (!Lines.isEmpty() && IsBlankOrRemarkLine(Lines.constFirst())) Lines.removeFirst();
  if (!Lines.isEmpty()) select = StartsWithSelect(Lines.constFirst());
  while (!Lines.isEmpty() && IsBlankOrRemarkLine(Lines.constLast())) Lines.removeLast();
  if (!Lines.isEmpty()) select = select || StartsWithSelect(Lines.constLast());
  if (!select) return;
  for (QString& line : Lines) line.replace(u'\t', u' ');
}

// ---- Execute ----

namespace {

// How a run ended, as the history keeps it.
const QString kRunDone = QStringLiteral("正常終了");
const QString kRunFailed = QStringLiteral("エラー");
const QString kRunStopped = QStringLiteral("中断");

// Adds the end of the run to its history entry. A run file that cannot be written is not told:
// the text is kept, and the list shows only that no end was recorded for it.
void CompleteEntry(const services::TSQLHistoryMark& Entry, const QString& Result) {
  try {
    services::CompleteSQLHistory(Entry, Result);
  } catch (const Exception&) {
  }
}

}  // namespace

void TfrmSQL::actExecExecute(QObject* /*Sender*/) {
  // Another role's recorded statement runs, and is planned, with the user's rights: only when the
  // user agrees, every time. Whatever it did then, it did as the user, which the window says.
  const sqltools::TStatementRole role = FRecorded->Role();
  if (!sqltools::ConfirmStatementRole(role)) return;
  const auto ran = qScopeGuard([self = QPointer<TfrmSQL>(this), role] {
    if (self && role.Foreign()) self->FRecorded->MarkRan();
  });
  const TWaitCursor cursor(Qt::BusyCursor);
  // The text goes into the history before anything of it is sent: a run that does not end, the
  // program's crash during a long statement included, keeps it. Its end is added afterwards.
  const std::optional<services::TSQLHistoryMark> entry = RecordText();
  QString result;
  try {
    result = RunText();
  } catch (const EAbort&) {
    if (entry) CompleteEntry(*entry, kRunStopped);
    throw;
  } catch (...) {
    if (entry) CompleteEntry(*entry, kRunFailed);
    throw;
  }
  if (!entry) return;
  // The rows and the time the run took are painted first: the run file is made durable on the
  // disk, milliseconds (more on a slow disk) the user would wait for with the rows already read.
  // The window may be closed meanwhile; its entry is completed all the same.
  if (jobs::CanSuspend()) jobs::Yield();
  CompleteEntry(*entry, result);
}

QString TfrmSQL::RunText() {
  // A result still being read goes with the new run: the user learns where it was cut.
  const QString cut = StopReadingResults();
  ClearPreviousRun();
  const QStringList lines = LinesToRun();
  struct TCloseAssist {
    TqoMemo* memo;
    ~TCloseAssist() { memo->CloseCodeAssist(); }
  } closeAssist{txtSQL};
  struct TCutNote {
    const QString& note;
    ~TCutNote() {
      if (!note.isEmpty() && frmMain)
        ShowMainStatus(frmMain->MessagePanel()->Text() + QStringLiteral("　") + note);
    }
  } cutNote{cut};
  if (btnExplan->isChecked()) return ExplainFirstStatement(lines) ? kRunDone : kRunFailed;
  return RunStatements(lines);
}

QString TfrmSQL::StopReadingResults() {
  QList<TfraData*> frames{fraData};
  for (const QPointer<TfraData>& frame : fraDatas)
    if (frame && !frames.contains(frame.data())) frames.append(frame.data());
  QStringList cut;
  for (TfraData* frame : frames) {
    TFDQuery* query = frame->qryData;
    if (!query->Active() || query->ReadState() != fd::StreamEnd::Reading) continue;
    query->StopReading();
    // A result whose every row had arrived is whole, not cut.
    if (query->ReadState() == fd::StreamEnd::Complete) continue;
    cut.append(QString::number(query->RowsRead()));
  }
  if (cut.isEmpty()) return QString();
  return QStringLiteral("前の結果は %1 行目までで打ち切りました。")
      .arg(cut.join(QStringLiteral("、")));
}

std::optional<services::TSQLHistoryMark> TfrmSQL::RecordText() {
  std::optional<services::TSQLHistoryMark> entry;
  if (txtSQL->Modified() && AppOption.SQLBuf > 0) {
    QStringList lines;
    for (int i = 0; i < txtSQL->Lines().Count(); ++i) lines.append(txtSQL->Lines().Strings(i));
    // Which connection ran it: the history of several connections is one list.
    const QString connection = OwnerForm() ? OwnerForm()->ConnectionText() : QString();
    try {
      entry = RecordSQLHistory(lines, connection);
      FLog = 0;
    } catch (const Exception& e) {
      // Which file, and why: a full disk wants another remedy than the rights of a folder. The
      // run goes on.
      ShowMessageBox(
          QStringLiteral("ファイルのアクセスに失敗しました。OSの権限を見直してください。\n") +
              e.Message(),
          MB_ICONERROR);
    }
  }
  txtSQL->SetModified(false);
  return entry;
}

void TfrmSQL::ClearPreviousRun() {
  // The messages of the last run go first: the result pages are taken from the end.
  if (MessagePage()) pagData->removeTab(pagData->indexOf(tabMessage));
  for (int i = 0; i < FSQLCount && i < fraDatas.size(); ++i) {
    TfraData* frame = fraDatas.at(i).data();
    if (!frame || frame == fraData) continue;
    frame->grdData1->SetDataSource(nullptr);
    frame->grdData2->SetDataSource(nullptr);
    delete frame;
  }
  fraDatas.clear();
  FSQLCount = 0;
  for (int i = 0; i < FTab - 1 && pagData->count() > 1; ++i)
    delete pagData->widget(pagData->count() - 1);
  FTab = 0;
}

QStringList TfrmSQL::LinesToRun() const {
  if (AppOption.UsePartial && txtSQL->Selected()) {
    QString text = txtSQL->SelText();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.split(QLatin1Char('\n'));
  }
  QStringList lines;
  for (int i = 0; i < txtSQL->Lines().Count(); ++i) lines << txtSQL->Lines().Strings(i);
  return lines;
}

QString TfrmSQL::RunStatements(const QStringList& Lines) {
  TRun run;
  run.Lines = Lines;
  FIsSelect = false;
  // The messages the server sent before the run are no statement's of the run.
  if (TfrmObject* owner = OwnerForm()) owner->dbsMain->ClearNotices();
  const auto end = qScopeGuard([&] { EndRun(run); });
  const auto result = [&run] {
    return run.Stopped ? kRunStopped : run.Failed ? kRunFailed : kRunDone;
  };
  for (int i = 0; i < Lines.size(); ++i) {
    if (TrimBlanks(Lines.at(i)) == QLatin1String(";")) {
      run.LastLine = i;
      if (!ExecuteStatement(run)) return result();
      run.FirstLine = i + 1;
    } else {
      run.Buffer.append(Lines.at(i));
    }
  }
  run.LastLine = int(Lines.size()) - 1;
  ExecuteStatement(run);
  return result();
}

void TfrmSQL::TakeMessages(TRun& Run) {
  TfrmObject* owner = OwnerForm();
  if (!owner) return;
  const QStringList messages = owner->dbsMain->TakeNotices();
  if (messages.isEmpty()) return;
  Run.Messages << StatementHeading(Run.Buffer) << messages << QString();
}

QWidget* TfrmSQL::MessagePage() const {
  return tabMessage && pagData->indexOf(tabMessage) >= 0 ? tabMessage : nullptr;
}

void TfrmSQL::EndRun(const TRun& Run) {
  if (!Run.Messages.isEmpty()) {
    if (!tabMessage) {
      tabMessage = new QWidget(this);
      tabMessage->setObjectName(QStringLiteral("tabMessage"));
      auto* layout = new QVBoxLayout(tabMessage);
      layout->setContentsMargins(0, 0, 0, 0);
      txtMessage = new TqoMemo(tabMessage);
      txtMessage->setObjectName(QStringLiteral("txtMessage"));
      txtMessage->SetReadOnly(true);
      layout->addWidget(txtMessage);
    }
    QStringList lines = Run.Messages;
    while (!lines.isEmpty() && lines.constLast().isEmpty()) lines.removeLast();
    txtMessage->Lines().SetText(lines.join(QLatin1Char('\n')));
    pagData->addTab(tabMessage, QStringLiteral("メッセージ"));
    // A run without a result set (VACUUM VERBOSE, a procedure's notices) shows its messages.
    if (FTab == 0) pagData->setCurrentWidget(tabMessage);
  }
  if (!Run.CatalogChanged) return;
  // The own connection window sees the change at once; the others once it is committed, which
  // it is already when no transaction is open.
  TfrmObject* owner = OwnerForm();
  if (owner && owner->dbsMain->Connected() && !owner->dbsMain->InTransaction())
    BroadcastReload();
  else if (owner)
    SendMessage(owner, WM_RELOAD);
}

TfraData* TfrmSQL::FrameForStatement() {
  if (!FIsSelect) return fraData;
  // A frame of its own for each statement after the first result set of the run.
  int n = FSQLCount;
  while (findChild<QObject*>(QStringLiteral("fraData") + QString::number(n))) ++n;
  auto* frame = new TfraData(this);
  frame->setObjectName(QStringLiteral("fraData") + QString::number(n));
  frame->hide();
  frame->SetTableName(fraData->TableName());
  if (frame->GridType() != fraData->GridType()) frame->btnGridTypeClick();
  if (TfrmObject* owner = OwnerForm())
    for (TFDQuery* query : {frame->qryData, frame->qryLob, frame->qryTemp})
      query->SetConnection(owner->dbsMain);
  return frame;
}

bool TfrmSQL::ExecuteStatement(TRun& Run) {
  TrimStatementLines(Run.Buffer);
  if (TrimBlanks(StatementText(Run.Buffer)).isEmpty()) return true;
  const QString text = StatementText(Run.Buffer);
  const bool linesFollow = Run.LastLine < Run.Lines.size() - 1;
  TFDPhysCommandKind kind = skUnknown;
  bool goOn = true;

  TfraData* frame = FrameForStatement();
  fraDatas.append(frame);
  TFDQuery* query = frame->qryData;
  QElapsedTimer timer;
  bool timing = false;
  try {
    query->Close();
    query->ResourceOptions.ParamCreate = text.left(6).toUpper() != QLatin1String("CREATE");
    // The user runs the text as typed; the frame's own re-runs (sorting) compose theirs.
    query->ResourceOptions.UserScript = true;
    query->SQL.SetText(text);
    ApplyBindVariables(query->Params());
    timer.start();
    timing = true;
    query->Prepare();
    kind = query->CommandKind();
    switch (kind) {
      case skDelete:
      case skInsert:
      case skUpdate:
      case skCreate:
      case skAlter:
      case skDrop:
      case skCommit:
      case skRollback: {
        const QString trimmed = TrimBlanks(query->SQL.Text());
        if (!KeepsTerminator(trimmed) && trimmed.endsWith(u';'))
          SetTextKeepingParams(query, trimmed.chopped(1));
        break;
      }
      default:
        break;
    }
    if (kind == skSelect) {
      OpenResult(frame, text);
      // The next statement needs the connection: this result is read whole now, so that a
      // failure in its later rows is reported here, as this statement's.
      if (linesFollow) query->FetchAll();
    } else {
      frame->SetSQL(QString());
      sqlrun::ExecQuery(OwnerForm(), query);
      WriteBackParams(query->Params());
    }
    Run.Elapsed += timer.elapsed();
    ShowElapsed(Run.Elapsed);
    TakeMessages(Run);
    if (kind != skSelect && ChangesCatalog(text)) Run.CatalogChanged = true;
    if (kind != skSelect && !Run.NoMoreDialogs) {
      const QString message = QStringLiteral(" SQLを実行しました。\r\n(対象：") +
                              QString::number(query->RowsAffected()) +
                              QStringLiteral(" レコード )");
      TCheckList checks;
      if (linesFollow)
        checks.append({QStringLiteral("以降の結果ダイアログを表示しない"), &Run.NoMoreDialogs});
      ShowCheckMessageBox(message, MB_OK | MB_ICONINFORMATION, checks);
    }
  } catch (const EAbort&) {
    Run.Stopped = true;
    goOn = false;
  } catch (const std::exception& e) {
    // The time a failed or cancelled statement ran was spent all the same.
    if (timing) {
      Run.Elapsed += timer.elapsed();
      ShowElapsed(Run.Elapsed);
    }
    // What the server said before the failure (a procedure's notices up to its error) is kept.
    TakeMessages(Run);
    if (IsUsersCancel(e)) {
      // The user stopped the run: the statement is shown, and what follows it is not run.
      txtSQL->setFocus();
      LocateSQLError(txtSQL, qrySQL, ConnectionUserName(), Run.FirstLine, Run.LastLine, QString());
      ShowMessageBox(QStringLiteral("処理を中断しました。"), MB_OK | MB_ICONINFORMATION);
      Run.Stopped = true;
      goOn = false;
    } else {
      Run.Failed = true;
      goOn = ReportFailure(Run, ErrorText(e));
    }
  }
  Run.Buffer.clear();
  if (kind == skSelect) FIsSelect = true;
  ++FSQLCount;
  return goOn;
}

void TfrmSQL::OpenResult(TfraData* Frame, const QString& Text) {
  if (FTab > 0) {
    auto* page = new QWidget(pagData);
    page->setObjectName(QStringLiteral("tabData") + QString::number(FTab + 1));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    Frame->setParent(page);
    layout->addWidget(Frame);
    Frame->show();
    pagData->addTab(page, QStringLiteral("結果") + QString::number(FTab + 1));
  }
  ++FTab;
  Frame->SetSQL(Text);

  TFDQuery* query = Frame->qryData;
  const bool readOnly = !Frame->btnUpdate->isChecked();
  query->UpdateOptions.ReadOnly = readOnly;
  for (TqoDBGridBase* grid : {static_cast<TqoDBGridBase*>(Frame->grdData1),
                              static_cast<TqoDBGridBase*>(Frame->grdData2)}) {
    if (readOnly) {
      grid->SetOptions(grid->Options() - TDBGridOptions{dgEditing, dgAlwaysShowEditor});
      grid->SetEditorMode(false);
    } else {
      grid->SetOptions(grid->Options() + TDBGridOptions{dgEditing, dgAlwaysShowEditor});
    }
  }
  const QString trimmed = TrimBlanks(query->SQL.Text());
  if (trimmed.endsWith(u';')) SetTextKeepingParams(query, trimmed.chopped(1));
  // Rows read later (the grid scrolls, Last, copy, Excel) can be cancelled with Esc like the
  // statement itself.
  query->FetchOptions.Runner = [this, Frame](const std::function<void()>& Work) {
    Frame->RunReading(OwnerForm(), Work);
  };
  sqlrun::OpenQuery(OwnerForm(), query, Frame->dsrTableData);
  for (const auto& field : query->Fields()) {
    const TFieldType type = field->DataType();
    if (type == ftBytes || type == ftOraBlob || type == ftOraClob) field->SetReadOnly(true);
  }
}

bool TfrmSQL::ReportFailure(TRun& Run, const QString& Message) {
  txtSQL->setFocus();
  LocateSQLError(txtSQL, qrySQL, ConnectionUserName(), Run.FirstLine, Run.LastLine, Message);
  // A lost connection ends the run: the statements after it have nothing to run on.
  const bool lost = OwnerForm() && OwnerForm()->dbsMain->Lost();
  TCheckList checks;
  if (Run.LastLine < Run.Lines.size() - 1 && !lost)
    checks.append({QStringLiteral("処理を続行する"), &Run.ContinueAfterError});
  ShowCheckMessageBox(Message, MB_OK | MB_ICONWARNING, checks);
  return Run.ContinueAfterError && !lost;
}

// ---- the plan ----

bool TfrmSQL::ExplainFirstStatement(const QStringList& Lines) {
  QStringList statement;
  for (const QString& line : Lines) {
    if (TrimBlanks(line) == QLatin1String(";")) break;
    statement.append(line);
  }
  TrimStatementLines(statement);
  // Only the first statement is explained: a ";" at the end of a line ends it as well, and
  // what follows it is never sent.
  const QString text = FirstStatement(StatementText(statement));
  fraExplan->SetSQL(text);
  TFDQuery* plan = fraExplan->qryPlan;
  plan->Close();
  plan->SQL.SetText(text);
  ApplyBindVariables(plan->Params());
  QElapsedTimer timer;
  timer.start();
  try {
    fraExplan->ShowData();
    ShowElapsed(timer.elapsed());
  } catch (const std::exception& e) {
    ShowElapsed(timer.elapsed());
    const QString message = ErrorText(e);
    txtSQL->setFocus();
    LocateSQLError(txtSQL, qrySQL, ConnectionUserName(), 0, txtSQL->Lines().Count() - 1, message);
    ShowMessageBox(message, MB_ICONERROR);
    return false;
  }
  return true;
}
