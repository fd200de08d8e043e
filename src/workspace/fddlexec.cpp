#include "workspace/fddlexec.h"

#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fderrors.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "platform/ui/jobs.h"
#include "platform/ui/textfile.h"
#include "services/qohhelp.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_options.h"
#include "services/qosub_script.h"
#include "workspace/fddlwindow.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString PlaceKey = QStringLiteral("\\GUI\\LOG");
const QString ContinueCaption = QStringLiteral("継続(&U)");
const QString StopCaption = QStringLiteral("中止(&A)");
const QString EndCaption = QStringLiteral("終了(&X)");

// The execution windows shown and not yet closed.
QList<TfrmDDLExec*>& openWindows() {
  static QList<TfrmDDLExec*> windows;
  return windows;
}

// The statement in progress was cancelled at the user's request (Esc or "中止(&A)").
bool CancelledByUser() {
  try {
    throw;
  } catch (const EFDDBEngineException& e) {
    return e.Cancelled();
  } catch (...) {
    return false;
  }
}

// The message of a failed statement, whatever was thrown.
QString FailureMessage() {
  try {
    throw;
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("不明なエラーが発生しました。");
  }
}

}  // namespace

TfrmDDLExec::TfrmDDLExec(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmDDLExec"));
  setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("スクリプト実行"));
  SetHelpContext(this, 50700);

  txtLog = ddlwindow::CreateLog(this);

  btnOK = new QPushButton(ContinueCaption, this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnCancel = new QPushButton(StopCaption, this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  chkErrorStop = new TqoCheckBox(QStringLiteral("エラー発生時に処理を中断する"), this);
  chkErrorStop->setObjectName(QStringLiteral("chkErrorStop"));
  chkErrorStop->setChecked(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(chkErrorStop);
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->addWidget(txtLog, 1);
  layout->addLayout(buttons);
  resize(592, 366);

  // While a statement runs, "中止(&A)" cancels it as Esc does; between statements it closes.
  SetStopButton(btnCancel);

  connect(btnOK, &QPushButton::clicked, this, Guarded([this](bool) { RunScript(); }));
  connect(btnCancel, &QPushButton::clicked, this, [this] { close(); });
}

TfrmDDLExec::~TfrmDDLExec() {
  openWindows().removeAll(this);
}

int TfrmDDLExec::OpenCount() {
  return int(openWindows().size());
}

bool TfrmDDLExec::ShowWindow(TfrmObject* AOwner, QStringList& ASQL, bool ATransaction) {
  // The log stays open after the call: "継続(&U)" must find out whether the connection window
  // is still there.
  const QPointer<TfrmObject> owner(AOwner);
  return ShowWindow(
      [owner, ATransaction](const QString& SQL) {
        if (!owner) throw Exception(QStringLiteral("接続ウィンドウが閉じられています。"));
        TFDConnection* connection = owner->dbsMain;
        if (!ATransaction || !connection->InTransaction()) {
          owner->ExecuteSQL(SQL);
          return;
        }
        // A failed statement spoils the whole transaction on the server: every later one would
        // fail with "current transaction is aborted". Each statement gets a savepoint, so that
        // with the box unchecked the log tells how each of the others fares; the caller rolls
        // the whole run back all the same.
        connection->StartTransaction();
        try {
          owner->ExecuteSQL(SQL);
        } catch (...) {
          try {
            connection->Rollback();
          } catch (...) {
            // The statement's own error is the one to log; the caller rolls back anyway.
          }
          throw;
        }
        connection->Commit();
      },
      ASQL, ATransaction);
}

bool TfrmDDLExec::ShowWindow(TDDLStatementRunner Runner, QStringList& ASQL, bool ATransaction) {
  auto* form = new TfrmDDLExec(frmMain);
  if (frmMain) {
    frmMain->setCursor(Qt::WaitCursor);
    frmMain->setEnabled(false);
    // Disabling the main window disables the windows it owns; this one must stay usable.
    form->setEnabled(true);
    form->move(frmMain->geometry().center() - form->rect().center());
  }
  form->setWindowIcon(ddlwindow::WindowIcon());
  ddlwindow::ApplyPlainTextSettings(form->txtLog);

  form->FRunner = std::move(Runner);
  form->FSQL = ASQL;
  form->FNext = 0;
  form->FTransaction = ATransaction;
  form->FSuccessCount = 0;
  form->FErrorCount = 0;

  form->LoadWindowPlace();
  openWindows().append(form);
  form->show();

  // However the run ends, the caller's list is left holding the statements not run yet.
  struct Handback {
    TfrmDDLExec* form;
    QStringList& sql;
    ~Handback() { sql = form->RemainingSQL(); }
  } handback{form, ASQL};
  form->RunScript();
  // The window is freed only once the events run again: its counts can still be read.
  return form->FErrorCount == 0;
}

void TfrmDDLExec::LogRollback() {
  if (openWindows().isEmpty()) return;
  TfrmDDLExec* form = openWindows().constLast();
  form->AddLog(QStringLiteral("エラーが発生したため、変更をロールバックしました。"));
}

void TfrmDDLExec::NoteResult(const QString& Text) {
  if (openWindows().isEmpty()) return;
  openWindows().constLast()->FNote = Text;
}

void TfrmDDLExec::WaitProc() {
  while (OpenCount() > 0) {
    // A job waits by giving the thread back (the window's close ends the wait), not by running
    // the events inside itself.
    if (jobs::CanSuspend())
      jobs::Suspend(50);
    else
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // Windows closed meanwhile are freed before the caller goes on.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList TfrmDDLExec::RemainingSQL() const {
  return FSQL.mid(FNext);
}

QStringList TfrmDDLExec::TakeStatement() {
  // A line that is exactly ";" ends the statement, unless it stands inside a literal, a quoted
  // name, a dollar-quoted body or a comment, which the script runner's splitter follows: a body
  // holding such a line stays one statement. Statements are taken whole, so each begins outside
  // any quote.
  TScriptSplitter splitter;
  qsizetype end = FNext;
  while (end < FSQL.size()) {
    const QString& line = FSQL.at(end);
    if (splitter.IsSeparator(line) && line == QLatin1String(";")) break;
    ++end;
  }
  QStringList lines = FSQL.mid(FNext, end - FNext);
  FNext = qMin(end + 1, FSQL.size());
  return lines;
}

void TfrmDDLExec::LogLines(const QStringList& lines) {
  for (const QString& line : lines) txtLog->Lines().Add(line);
  txtLog->SetRowCol(txtLog->Lines().Count() - 1, 0);
  txtLog->ScrollCaret();
}

void TfrmDDLExec::AddLog(const QString& Text) {
  LogLines({Text});
  // The line is to be seen now: a job gives the events their turn once its own is over (they
  // paint it), other code lets them run here.
  if (!jobs::CanSuspend())
    QCoreApplication::processEvents();
  else if (jobs::SliceUsed())
    jobs::Yield();
}

void TfrmDDLExec::RunScript() {
  btnOK->setEnabled(false);
  ++FRunDepth;
  struct Depth {
    TfrmDDLExec* form;
    ~Depth() {
      // A window closed during the run is freed once the run has let go of it.
      if (--form->FRunDepth == 0 && form->FClosed) form->deleteLater();
    }
  } depth{this};

  for (;;) {
    // A stop the user confirmed during the statement just run ends the run as an error stop
    // does, also when it was the last one: the user asked to abandon the change.
    if (FStopped) Abort();
    if (FNext >= FSQL.size()) break;
    const QStringList lines = TakeStatement();
    const QString sql = lines.join(QLatin1Char('\n'));
    // Two ";" lines in a row, or blank lines after the last one, hold nothing to run.
    if (sql.trimmed().isEmpty()) continue;

    LogLines(lines);
    FNote.clear();
    try {
      FRunner(sql);
    } catch (...) {
      if (CancelledByUser()) {
        // The user stopped the run: said in the program's words, and nothing more is run.
        AddLog(QStringLiteral("《中断》"));
        AddLog(QStringLiteral("処理を中断しました。"));
        AddLog(QString());
        ++FErrorCount;
        FEndProc = true;
        FStopped = true;
        btnCancel->setText(EndCaption);
        btnCancel->setFocus();
        Abort();
      }
      const QString message = FailureMessage();
      AddLog(QStringLiteral("《エラー》"));
      for (const QString& line : SplitLines(message)) AddLog(line);
      AddLog(QString());
      ++FErrorCount;
      if (chkErrorStop->isChecked()) {
        if (!FTransaction && !FClosed) {
          btnOK->setEnabled(true);
          btnOK->setFocus();
        }
        Abort();
      }
      continue;
    }
    AddLog(QStringLiteral("《正常終了》"));
    if (!FNote.isEmpty()) AddLog(FNote);
    AddLog(QString());
    ++FSuccessCount;
  }
  Finish();
}

void TfrmDDLExec::Finish() {
  AddLog(QStringLiteral("スクリプト実行が完了しました。"));
  // The count is printed also when it is 0: "エラー: 0 件" says the run was clean.
  AddLog(QStringLiteral("エラー: %1 件").arg(FErrorCount));
  btnCancel->setText(EndCaption);
  btnCancel->setFocus();
  FEndProc = true;
  if (FErrorCount == 0 && AppOption.CloseDDL) close();
}

void TfrmDDLExec::closeEvent(QCloseEvent* event) {
  if (FClosed) {
    event->accept();
    return;
  }
  if (!FEndProc) {
    if (ShowMessageBox(QStringLiteral("処理を中断しますか？"),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
      event->ignore();
      return;
    }
    FEndProc = true;
    FStopped = true;
  }
  event->accept();
  FClosed = true;
  openWindows().removeAll(this);
  if (frmMain) {
    frmMain->unsetCursor();
    frmMain->setEnabled(true);
  }
  SaveWindowPlace();
  if (FRunDepth == 0) deleteLater();
}

void TfrmDDLExec::LoadWindowPlace() {
  ddlwindow::LoadWindowPlace(this, PlaceKey);
}

void TfrmDDLExec::SaveWindowPlace() {
  ddlwindow::SaveWindowPlace(this, PlaceKey);
}
