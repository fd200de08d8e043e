// The status bar and the result frame once the frame's own work on a result has ended: Esc while
// the rest of a result is read is a stop the user asked for, not an error (the rows read so far
// stay, the frame says where the result ends and the status bar that the reading stopped); a
// workbook written from a result leaves no progress on the bar when it says it is done.
#include "connection_state_fixture.h"
#include "controls/qodbgrid.h"
#include "controls/qostsbar.h"
#include "frames/fxlssql.h"
#include "frames/rdata.h"
#include "platform/ui/jobs.h"
#include "services/qosub_globals.h"
#include "services/qosub_sqlhistory.h"
#include "support/paintcount.h"
#include "support/prompts.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

namespace tvxtest {
namespace {

class ResultStatus : public ConnectionState {
 protected:
  // Types Text into the window and runs it from the event loop, as a click does (the run is a
  // job then); returns once the job has ended, and whether the run was a job.
  static bool RunAsJob(TfrmSQL* window, const QString& text) {
    window->txtSQL->Lines().SetText(text);
    QEventLoop loop;
    bool job = false;
    QTimer::singleShot(0, &loop, [&] {
      job = jobs::StartsJob();
      window->actExec->trigger();
    });
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
      if (jobs::Running() == 0 && window->fraData->qryData->Active()) loop.quit();
    });
    look.start(5);
    QTimer::singleShot(WaitLimit(60000), &loop, &QEventLoop::quit);
    loop.exec();
    return job && jobs::Running() == 0;
  }
};

TEST_F(ResultStatus, EscWhileTheRestOfAResultIsReadStopsItWithoutAnError) {
  TfrmObject* form = connectWith(true);
  TfrmSQL* window = sqlwindow::Open(form);
  window->MdiWindow()->showMaximized();
  QApplication::setActiveWindow(main.get());
  // The first rows come at once, the later ones slowly: reading to the end lasts.
  sqlwindow::Run(window,
                 "select g, case when g > 300 then pg_catalog.pg_sleep(0.02)::text end as s"
                 " from generate_series(1, 100000) g");
  TFDQuery* rows = window->fraData->qryData;
  ASSERT_TRUE(rows->Active());
  ASSERT_EQ(rows->ReadState(), fd::StreamEnd::Reading);
  const int first = rows->RecordCount();
  ASSERT_TRUE(main->MessagePanel()->Text().startsWith("処理時間"))
      << main->MessagePanel()->Text().toStdString();

  // Once the reading shows its wait, the user presses Esc where the focus is.
  bool pressed = false;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (pressed || !main->MessagePanel()->Text().contains("[ESC]")) return;
    pressed = true;
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : main.get();
    QCoreApplication::postEvent(target,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  });
  watch.start();
  ScriptedPrompts none;
  TqoDBGridV* grid = window->fraData->grdData1;
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  watch.stop();
  settle();

  EXPECT_TRUE(pressed);
  EXPECT_EQ(none.count(), 0) << (none.count() ? describe(none.asked()[0]) : "");
  EXPECT_EQ(rows->ReadState(), fd::StreamEnd::Cancelled);
  EXPECT_GE(rows->RecordCount(), first);
  EXPECT_LT(rows->RecordCount(), 100000);
  EXPECT_TRUE(window->fraData->lblRead->isVisible());
  EXPECT_TRUE(window->fraData->lblRead->text().contains("中断"))
      << window->fraData->lblRead->text().toStdString();
  const QString status = main->MessagePanel()->Text();
  EXPECT_FALSE(status.contains("処理時間")) << status.toStdString();
  EXPECT_TRUE(status.contains("中断")) << status.toStdString();
  // The connection is free for the next statement at once.
  ScriptedPrompts quiet;
  sqlwindow::Run(window, "select 1 as one");
  EXPECT_EQ(sqlwindow::Values(window->fraData), QStringList{"1"});
}

// A result still being read after one that was whole: the note under the grid takes its place,
// and the page paints the grid, the note and what they moved again, not every widget on it.
TEST_F(ResultStatus, ANoteUnderTheGridPaintsWhatChangedNotTheWholePage) {
  TfrmObject* form = connectWith(true);
  TfrmSQL* window = sqlwindow::Open(form);
  window->MdiWindow()->showMaximized();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  TfraData* frame = window->fraData;
  sqlwindow::Run(window, "select 1 as one");
  ASSERT_TRUE(frame->lblRead->isHidden());
  TPaintCount paints;
  for (QWidget* w : std::initializer_list<QWidget*>{frame->btnUpdate, frame->btnExcel,
                                                    frame->grdData1->viewport(), frame->lblRead})
    paints.Watch(w);
  settle();
  paints.Clear();

  sqlwindow::Run(window, "select g from generate_series(1, 1000) g");
  ASSERT_EQ(frame->qryData->ReadState(), fd::StreamEnd::Reading);
  ASSERT_TRUE(frame->lblRead->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return paints.Of(frame->lblRead) > 0; }));
  QApplication::processEvents();
  EXPECT_GT(paints.Of(frame->grdData1->viewport()), 0);
  // The frame's buttons that neither moved nor changed stay as they were painted.
  EXPECT_EQ(paints.Of(frame->btnUpdate), 0);
  EXPECT_EQ(paints.Of(frame->btnExcel), 0);
}

// A run given as the user gives it runs as a job: the time it took is painted on the status bar
// with the job's turn of the events, beside the rows, not by the job itself before them (a paint
// of another window of its own, and its wait for the display, ahead of the rows).
TEST_F(ResultStatus, TheTimeOfARunIsPaintedWithItsRowsNotBeforeThem) {
  TfrmObject* form = connectWith(true);
  TfrmSQL* window = sqlwindow::Open(form);
  window->MdiWindow()->showMaximized();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  struct TPaintsInJobs : QObject {
    QStringList texts;
    int inJobs = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) {
        texts << static_cast<TStatusPanel*>(watched)->Text();
        if (jobs::Current()) ++inJobs;
      }
      return false;
    }
  } paints;
  main->MessagePanel()->installEventFilter(&paints);
  ASSERT_TRUE(RunAsJob(window, "select g from generate_series(1, 10) g"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !paints.texts.isEmpty() && paints.texts.constLast().startsWith("処理時間"); }));
  main->MessagePanel()->removeEventFilter(&paints);
  EXPECT_EQ(sqlwindow::Values(window->fraData).size(), 10);
  EXPECT_EQ(paints.inJobs, 0) << paints.texts.join(" / ").toStdString();
}

// The text of a run goes into the history before its statement is sent; the end of the run is
// added after the rows are on the screen, not while the user waits for them: the run file is
// made durable on the disk.
TEST_F(ResultStatus, TheTextIsRecordedFirstAndItsEndAfterTheRowsArePainted) {
  AppOption.SQLBuf = 3;
  TfrmObject* form = connectWith(true);
  TfrmSQL* window = sqlwindow::Open(form);
  window->MdiWindow()->showMaximized();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  const qsizetype before = SQLHistoryList.size();
  struct TFirstRowsPaint : QObject {
    TFDQuery* rows = nullptr;
    qsizetype entries = -1;        // the history's entries when the rows were first painted
    std::optional<bool> endKnown;  // whether the newest entry's end was written by then
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint && entries < 0 && rows->Active() &&
          rows->RecordCount() > 0) {
        entries = SQLHistoryList.size();
        const std::optional<services::TSQLHistoryRun> run = services::SQLHistoryRunOf(0);
        endKnown = run && run->Ended.isValid();
      }
      return false;
    }
  } paint;
  paint.rows = window->fraData->qryData;
  window->fraData->grdData1->viewport()->installEventFilter(&paint);
  const QString text = "select g from generate_series(1, 10) g";
  ASSERT_TRUE(RunAsJob(window, text));
  window->fraData->grdData1->viewport()->removeEventFilter(&paint);
  EXPECT_EQ(paint.entries, before + 1);
  EXPECT_EQ(paint.endKnown, std::optional<bool>(false));
  ASSERT_EQ(SQLHistoryList.size(), before + 1);
  QStringList recorded;
  LoadSQLHistoryEntry(0, recorded);
  EXPECT_EQ(recorded.join("\n").trimmed(), text);
  const std::optional<services::TSQLHistoryRun> run = services::SQLHistoryRunOf(0);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->Result, "正常終了");
  EXPECT_EQ(run->Connection, form->ConnectionText());
  EXPECT_EQ(sqlwindow::Values(window->fraData).size(), 10);
}

// The workbook of a result whose rest is read for it: when the output says it is done, the bar
// shows the window's own text again, not the output's progress or its Esc hint.
TEST_F(ResultStatus, AWorkbookThatIsDoneLeavesNoProgressOnTheBar) {
  AppOption.ExcelDialog = false;
  AppOption.ExcelMode = 0;
  AppOption.ExcelRefresh = false;
  AppOption.ExcelForm.clear();
  AppOption.ExcelSheet.clear();
  TfrmObject* form = connectWith(true);
  TfrmSQL* window = sqlwindow::Open(form);
  sqlwindow::Run(window, "select g, 'value ' || g as v from generate_series(1, 20000) g");
  ASSERT_EQ(window->fraData->qryData->ReadState(), fd::StreamEnd::Reading);
  const QString ownText = main->MessagePanel()->Text();
  ASSERT_TRUE(ownText.startsWith("処理時間")) << ownText.toStdString();

  const QString file = QDir::tempPath() + QString("/tvx_status_%1.xlsx").arg(getpid());
  whenModal([&](QWidget* dialog) {
    auto* options = qobject_cast<TfrmXlsSQL*>(dialog);
    ASSERT_NE(options, nullptr);
    options->txtSaveFile->setText(file);
    options->btnOk->click();
  });
  QStringList said, shown;
  TPromptAnswererScope answerer([&](const TPrompt& prompt) {
    said << prompt.Text;
    shown << main->MessagePanel()->Text();
    return TPromptAnswer{IDOK, std::nullopt, std::nullopt};
  });
  window->fraData->btnExcelClick();
  QFile::remove(file);
  ASSERT_EQ(said.size(), 1);
  ASSERT_TRUE(said[0].startsWith("ファイルに出力しました。")) << said[0].toStdString();
  EXPECT_FALSE(shown[0].contains("[ESC]") || shown[0].contains(" / ")) << shown[0].toStdString();
  EXPECT_EQ(main->MessagePanel()->Text(), ownText);
}

}  // namespace
}  // namespace tvxtest
