// The SQL history list window: its items, the choice, deleting, moving and searching entries.
#include "sqltools/fsqllog.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/formatsettings.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_sqlhistory.h"
#include "support/prompts.h"
#include "support/tempenv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>

#include <optional>

namespace tvxtest {
namespace {

class SqlLogWindow : public ::testing::Test {
 protected:
  std::optional<TqosubUnit> unit;
  void SetUp() override {
    unit.emplace();
    AppOption.TempDir = currentEnvironment().root() + "/work/";
    AppOption.SQLBuf = 10;
    AppOption.Encoding = 2;
    // Oldest first: the list ends newest first.
    RecordSQLHistory({"select 1", "from a", "where x", "and y", "and z", "order by 1"});
    RecordSQLHistory({"select 'two'"});
    RecordSQLHistory({"update t set a = 3"});
  }

  // Shows the list and runs act on it while it is up; the list's answer.
  static int show(std::function<void(TfrmSQLLog*)> act) {
    whenModal([act](QWidget* dialog) {
      auto* log = qobject_cast<TfrmSQLLog*>(dialog);
      ASSERT_NE(log, nullptr);
      act(log);
      if (log->isVisible()) log->close();
    });
    return TfrmSQLLog::ShowWindow(nullptr);
  }
};

TEST_F(SqlLogWindow, ItemsShowTheTimeAndFiveLinesAndAChoiceReturnsTheEntry) {
  QFile::remove(AppOption.TempDir + "SQLLOG2.SQL");  // the entry shows as an empty item
  QStringList items;
  QString preview;
  const int chosen = show([&](TfrmSQLLog* log) {
    EXPECT_EQ(log->windowTitle(), "SQL 一覧");
    for (int i = 0; i < log->lstSQL->count(); ++i) items << log->lstSQL->item(i)->text();
    log->lstSQL->setCurrentRow(2);
    preview = log->txtSQL->Lines().Text();
    log->btnSelectClick();
  });
  EXPECT_EQ(chosen, 2);
  ASSERT_EQ(items.size(), 3);
  const QString time =
      QFileInfo(AppOption.TempDir + "SQLLOG1.SQL")
          .lastModified()
          .toString(FormatSettings.ShortDateFormat + " " + FormatSettings.LongTimeFormat);
  EXPECT_EQ(items[2], time + "    select 1 from a where x and y and z");
  EXPECT_TRUE(items[0].endsWith("    update t set a = 3"));
  EXPECT_TRUE(items[1].isEmpty());
  EXPECT_EQ(preview, "select 1\nfrom a\nwhere x\nand y\nand z\norder by 1\n");

  // Closing without the choice gives no entry, whatever is current.
  EXPECT_EQ(show([](TfrmSQLLog* log) { log->lstSQL->setCurrentRow(1); }), -1);
  EXPECT_EQ(show([](TfrmSQLLog* log) {
              log->lstSQL->setCurrentRow(0);
              log->btnExitClick();
            }),
            -1);
}

TEST_F(SqlLogWindow, EntriesAreDeletedMovedAndMarkedByASearch) {
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  QList<bool> marks;
  const int chosen = show([&](TfrmSQLLog* log) {
    // Upper-case search word against lower-case text: found.
    log->txtFind->setText("select");
    log->btnFindClick();
    for (int i = 0; i < log->lstSQL->count(); ++i) marks << log->Marked(i);
    EXPECT_EQ(log->lstSQL->item(1)->foreground().color(), QColor(Qt::blue));

    // Two selected: no move.
    log->lstSQL->item(0)->setSelected(true);
    log->lstSQL->item(1)->setSelected(true);
    log->btnDownClick();
    EXPECT_EQ(SQLHistoryList, QStringList({"SQLLOG3.SQL", "SQLLOG2.SQL", "SQLLOG1.SQL"}));
    log->lstSQL->clearSelection();
    log->lstSQL->item(0)->setSelected(true);
    log->btnDownClick();
    EXPECT_EQ(SQLHistoryList, QStringList({"SQLLOG2.SQL", "SQLLOG3.SQL", "SQLLOG1.SQL"}));
    EXPECT_EQ(log->lstSQL->currentRow(), 1);
    log->btnUpClick();
    log->btnUpClick();  // already the first
    EXPECT_EQ(SQLHistoryList, QStringList({"SQLLOG3.SQL", "SQLLOG2.SQL", "SQLLOG1.SQL"}));

    log->lstSQL->clearSelection();
    log->lstSQL->item(0)->setSelected(true);
    log->lstSQL->item(2)->setSelected(true);
    log->btnDelClick();
    EXPECT_EQ(log->lstSQL->count(), 1);
    log->lstSQL->setCurrentRow(0);
    log->btnSelectClick();
  });
  EXPECT_EQ(marks, QList<bool>({false, true, true}));
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text,
            "同時に複数行を移動する事は出来ません。１行だけ選択して下さい。");
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Warning);
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(SQLHistoryList, QStringList({"SQLLOG2.SQL"}));
  // The files stay until their numbers are used again; the next recording takes number 1.
  EXPECT_TRUE(QFile::exists(AppOption.TempDir + "SQLLOG3.SQL"));
  RecordSQLHistory({"select 4"});
  EXPECT_EQ(SQLHistoryList, QStringList({"SQLLOG1.SQL", "SQLLOG2.SQL"}));
}

// Texts of several connections share the list: each item says where its text ran, and the
// preview says when its run began and when and how it ended. An older entry, without a run file,
// reads as before.
TEST_F(SqlLogWindow, EachItemSaysOnWhichConnectionItsTextRan) {
  const QString shop = "app @ shop/db1:5432";
  const QString audit = "audit @ shop/db1:5432";
  const std::optional<services::TSQLHistoryMark> ended = RecordSQLHistory({"select 'ended'"}, shop);
  ASSERT_TRUE(ended.has_value());
  services::CompleteSQLHistory(*ended, "正常終了");
  RecordSQLHistory({"select 'running'", "from t"}, audit);
  QFile::remove(AppOption.TempDir + "SQLLOG1.RUN");  // the oldest: an entry of an older program
  QStringList items, runs;
  show([&](TfrmSQLLog* log) {
    for (int i = 0; i < log->lstSQL->count(); ++i) {
      items << log->lstSQL->item(i)->text();
      log->lstSQL->setCurrentRow(i);
      runs << log->lblRun->text();
    }
  });
  ASSERT_EQ(items.size(), 5);
  const QString format = FormatSettings.ShortDateFormat + " " + FormatSettings.LongTimeFormat;
  const auto fileTime = [&](int Index) {
    return QFileInfo(SQLHistoryFilePath(Index)).lastModified().toString(format);
  };
  EXPECT_EQ(items[0], fileTime(0) + "    [" + audit + "]    select 'running' from t");
  EXPECT_EQ(items[1], fileTime(1) + "    [" + shop + "]    select 'ended'");
  EXPECT_EQ(items[4], fileTime(4) + "    select 1 from a where x and y and z");
  const std::optional<services::TSQLHistoryRun> running = services::SQLHistoryRunOf(0),
                                                done = services::SQLHistoryRunOf(1);
  ASSERT_TRUE(running && done);
  EXPECT_EQ(runs[0], "接続: " + audit + "　　開始: " + running->Started.toString(format) +
                         "　　終了: 記録なし");
  EXPECT_EQ(runs[1], "接続: " + shop + "　　開始: " + done->Started.toString(format) +
                         "　　終了: " + done->Ended.toString(format) + "（正常終了）");
  EXPECT_EQ(runs[4], "");
}

}  // namespace
}  // namespace tvxtest
