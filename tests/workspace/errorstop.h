// Drives the execution window as a user who unticks "エラー発生時に処理を中断する" while the first
// statement runs: every statement of the run is then tried, failed ones included.
#pragma once

#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "workspace/fddlexec.h"
#include "workspace/fmain.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <cstdlib>
#include <functional>

namespace tvxtest {

// Runs Command; the execution window it opens gets its box unticked as soon as the events run
// during the run (after its first statement), and once the run has ended its log is read and
// the window closed, whether Command is still waiting for it or has returned. Gives that log.
inline QStringList RunWithoutErrorStop(const std::function<void()>& Command) {
  QStringList log;
  QSet<TfrmDDLExec*> unticked;
  const auto look = [&] {
    if (!frmMain) return;
    for (TfrmDDLExec* w : frmMain->findChildren<TfrmDDLExec*>()) {
      if (!w->isVisible()) continue;
      if (!unticked.contains(w)) {
        unticked.insert(w);
        w->chkErrorStop->setChecked(false);
      }
      if (w->btnCancel->text() != QStringLiteral("終了(&X)")) continue;
      log.clear();
      for (int i = 0; i < w->txtLog->Lines().Count(); ++i) log << w->txtLog->Lines()[i];
      if (const char* dir = std::getenv("TARVENIX_TEST_SCREENSHOT_DIR"))
        w->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/ddlexec-rolled-back.png"));
      w->close();
    }
  };
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, look);
  timer.start();
  Command();
  timer.stop();
  look();
  // A window that stopped on an error instead stays open for the test to see.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return log;
}

// The last lines of the log of a run with errors inside a transaction.
inline QStringList RolledBackEnd(int Errors) {
  return {QStringLiteral("スクリプト実行が完了しました。"),
          QStringLiteral("エラー: %1 件").arg(Errors),
          QStringLiteral("エラーが発生したため、変更をロールバックしました。")};
}

}  // namespace tvxtest
