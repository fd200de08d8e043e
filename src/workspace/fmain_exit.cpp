// The exit of the program: every window is asked once, the connection windows close, then the
// main window stores what it keeps between runs.
#include "workspace/fmain.h"

#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_options.h"
#include "services/qosub_sqlhistory.h"
#include "workspace/fobject.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <algorithm>
#include <functional>

QList<QMdiSubWindow*> TfrmMain::WindowsFrontFirst() const {
  QList<QMdiSubWindow*> windows = mdiMain_->subWindowList(QMdiArea::StackingOrder);
  std::reverse(windows.begin(), windows.end());
  return windows;
}

bool TfrmMain::QueryWindowClose(QWidget* window) {
  if (!window) return true;
  if (exiting_ && agreed_.contains(window)) return true;
  bool agrees;
  if (auto* exitWindow = dynamic_cast<TExitWindow*>(window)) {
    agrees = exitWindow->CloseQuery();
  } else {
    QCloseEvent query;
    QCoreApplication::sendEvent(window, &query);
    agrees = query.isAccepted();
  }
  if (agrees && exiting_) agreed_.insert(window);
  return agrees;
}

bool TfrmMain::QueryWindowsClose(const QList<QWidget*>& windows) {
  int pending = 0;
  for (QWidget* window : windows)
    if (auto* exitWindow = dynamic_cast<TExitWindow*>(window))
      if (!(exiting_ && agreed_.contains(window)) && exitWindow->HasPendingWork()) ++pending;
  struct TNaming {
    int& count;
    bool on;
    TNaming(int& c, bool o) : count(c), on(o) { count += on; }
    ~TNaming() { count -= on; }
  } naming{namesWindows_, pending > 1};
  for (QWidget* window : windows)
    if (!QueryWindowClose(window)) return false;
  return true;
}

bool TfrmMain::AskPhase() {
  QList<QWidget*> windows;
  for (QMdiSubWindow* sub : WindowsFrontFirst()) windows << (sub->widget() ? sub->widget() : sub);
  QList<QPointer<TfrmObject>> connections;
  for (QWidget* window : windows)
    if (auto* connection = qobject_cast<TfrmObject*>(window)) connections << connection;
  if (!QueryWindowsClose(windows)) return false;
  // Once every window has agreed (a record posted on the way adds to a transaction), the changes
  // each connection's transaction holds are asked about: the close would roll them back.
  for (const QPointer<TfrmObject>& connection : connections)
    if (connection && !connection->TransactionCloseQuery()) return false;
  return true;
}

void TfrmMain::FormCloseQuery() {
  QList<QMdiSubWindow*> windows = WindowsFrontFirst();
  std::reverse(windows.begin(), windows.end());
  for (QMdiSubWindow* sub : windows) {
    auto* exitWindow = dynamic_cast<TExitWindow*>(sub->widget());
    // Has agreed in the ask phase, so its close handling does not ask again.
    if (exitWindow && exitWindow->IsConnectionWindow()) sub->close();
  }
}

void TfrmMain::FormClose() {
  // Each step runs on its own: a failing one must not cost the user the settings or the
  // history that the others can still save. Every failure is reported in one message.
  const std::function<void()> steps[] = {
      [this] { SaveMainLayout(); },
      [this] { SaveSettings(prpEditor, ShortcutActions); },
      [] { MakeWorkFolder(); },
      [] { SaveSQLHistoryIndex(); },
  };
  QStringList failures;
  for (const auto& step : steps) {
    try {
      step();
    } catch (const Exception& e) {
      failures.append(e.Message());
    } catch (const std::exception& e) {
      failures.append(QString::fromUtf8(e.what()));
    }
  }
  if (!failures.isEmpty()) ShowMessageBox(failures.join(QLatin1Char('\n')), MB_OK | MB_ICONSTOP);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (exited_) {
    event->accept();
    return;
  }
  if (exiting_) {
    // Asked to close again while a window's question is open: the running attempt decides.
    event->ignore();
    return;
  }
  // Refused until the ask phase has agreed: a window failing to answer keeps the program running.
  event->ignore();
  exiting_ = true;
  agreed_.clear();
  bool mayClose = false;
  RunGuarded([&] { mayClose = AskPhase(); });
  if (mayClose) {
    FormCloseQuery();
    FormClose();
    exited_ = true;
  }
  exiting_ = false;
  agreed_.clear();
  if (mayClose) event->accept();
}
