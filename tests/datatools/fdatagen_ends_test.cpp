// What a run of the test-data generator says of its rows is what the server holds, judged from
// another session: "確定" only for rows a COMMIT of the run's own has made visible, rows that
// wait for the user's COMMIT inside the user's transaction called so, and a run that a lost
// connection or a refused COMMIT ends told at once, with the error, what it cost and the end
// line in the log.
#include "datagen_fixture.h"

#include "platform/db/fdconnection.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace tvxtest {
namespace {

class DataGenEnds : public DataGenTest {
 protected:
  void SetUp() override {
    DataGenTest::SetUp();
    if (HasFailure()) return;
    exec("CREATE TABLE g (id integer PRIMARY KEY, v integer, tag text)");
  }

  // A window on a new connection for the table, its id (and v) numbered 1, 2, ... and nothing
  // else generated. A settings file of an earlier run is not read again.
  void openNumbered(const QString& table, ScriptedPrompts& prompts) {
    if (QFile::exists(DataGenDir() + table + ".prm")) prompts.answer(IDNO);
    open(table);
    clearAll();
    for (const char* column : {"id", "v"}) {
      TColParams& c = record(column);
      c.SetType = stSeqNum;
      c.NumFrom = 1;
      c.Marume = 1;
    }
  }
  int generated(const std::string& table) {
    return std::stoi(scalar("SELECT count(*) FROM " + table + " WHERE tag IS NULL"));
  }
  // The rows the log calls committed: the count of its last "確定" line; 0 without one.
  static int claimedCommitted(const QStringList& lines) {
    static const QRegularExpression committed("^(\\d+) 件のデータを確定$");
    int count = 0;
    for (const QString& line : lines)
      if (const QRegularExpressionMatch m = committed.match(line); m.hasMatch())
        count = m.captured(1).toInt();
    return count;
  }
  // The questions whether to go on after a failed row.
  static long questions(const ScriptedPrompts& prompts) {
    return std::count_if(prompts.asked().begin(), prompts.asked().end(),
                         [](const TPrompt& p) { return p.Text.contains("処理を継続しますか"); });
  }
  static QStringList tail(const QStringList& lines, qsizetype n) {
    return lines.mid(qMax<qsizetype>(0, lines.size() - n));
  }
};

// Outside a transaction each unit is committed and logged as such. Inside the user's
// transaction nothing is committed: the log says the rows wait for the user's COMMIT, another
// session sees none of them, and the user's own COMMIT or ROLLBACK decides, with the user's own
// pending row. With automatic commit off the connection's state decides, not the option.
TEST_F(DataGenEnds, TheLogCallsCommittedOnlyWhatOtherSessionsSee) {
  struct Case {
    const char* what;
    bool autoCommit;
    bool userBegins;  // the user has typed BEGIN
    bool userCommits;
  };
  const Case cases[] = {
      {"automatic commit", true, false, true},
      {"automatic commit off", false, false, true},
      {"the user's transaction, committed", true, true, true},
      {"the user's transaction, rolled back", true, true, false},
  };
  const QStringList waiting{"50 件のデータを登録（COMMIT 待ち）",
                            "100 件のデータを登録（COMMIT 待ち）",
                            "120 件のデータを登録（COMMIT 待ち）",
                            "トランザクション中のため、データは COMMIT するまで確定しません。"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec("TRUNCATE g");
    AppOption.UpdateToCommit = c.autoCommit;
    form.reset();
    window = connect();
    TFDConnection* connection = window->dbsMain;
    if (c.userBegins) connection->ExecScript("BEGIN");
    // The user's own work, pending in the user's transaction where there is one.
    connection->ExecScript("INSERT INTO g (id, tag) VALUES (1000, 'the user''s')");
    const bool usersTransaction = connection->InTransaction();
    ScriptedPrompts prompts;
    openNumbered("g", prompts);
    form->txtCount->setText("120");
    run(prompts);
    const QStringList lines = log();
    EXPECT_EQ(lines.back(), "データ作成処理が終了しました。");
    if (!usersTransaction) {
      EXPECT_EQ(
          lines.filter("件のデータを確定"),
          (QStringList{"50 件のデータを確定", "100 件のデータを確定", "120 件のデータを確定"}));
      EXPECT_TRUE(lines.filter("COMMIT").isEmpty()) << lines.join('\n').toStdString();
      EXPECT_EQ(generated("g"), claimedCommitted(lines));
      EXPECT_EQ(scalar("SELECT count(*) FROM g WHERE tag IS NOT NULL"), "1");
      continue;
    }
    ASSERT_FALSE(c.autoCommit && !c.userBegins);
    EXPECT_TRUE(lines.filter("確定").filter(QRegularExpression("^\\d+ 件")).isEmpty())
        << lines.join('\n').toStdString();
    EXPECT_EQ(lines.mid(2, 4), waiting) << lines.join('\n').toStdString();
    EXPECT_EQ(generated("g"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM g WHERE tag IS NOT NULL"), "0");
    // The run left the user's transaction open, with the user's row and the run's in it.
    ASSERT_TRUE(connection->InTransaction());
    EXPECT_EQ(connection->TransactionLevels(), 0);
    if (c.userCommits)
      connection->ExecScript("COMMIT");
    else
      connection->ExecScript("ROLLBACK");
    EXPECT_EQ(generated("g"), c.userCommits ? 120 : 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM g WHERE tag IS NOT NULL"), c.userCommits ? "1" : "0");
  }
}

// The backend goes while the rows go in (a trigger ends it at one row, as an administrator or a
// restart would): the run ends at once, without a question for each row left, and the log says
// what stayed committed and what was lost; another session sees exactly that.
TEST_F(DataGenEnds, ALostConnectionEndsTheRunAtOnceAndTheLogSaysWhatStayed) {
  exec(
      "CREATE FUNCTION public.end_session() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
      " IF NEW.id = CAST(TG_ARGV[0] AS integer) THEN"
      "  PERFORM pg_catalog.pg_terminate_backend(pg_catalog.pg_backend_pid());"
      " END IF; RETURN NEW; END $$");
  struct Case {
    const char* what;
    int commit;
    int count;
    int endAt;          // the row whose insert ends the session
    int refused;        // a row the table refuses before it (0: none)
    bool userBegins;    // the user's transaction is open
    int committed;      // rows another session sees afterwards
    QStringList after;  // the log's lines after the server's message, the end line before them
  };
  const QString stopped = "処理を中断しました。";
  const QString end = "データ作成処理が終了しました。";
  const Case cases[] = {
      {"units of 50", 50, 1000, 120, 0, false, 100, {"", stopped, "", end}},
      {"one commit at the end",
       0,
       30000,
       15000,
       0,
       false,
       0,
       {"確定していない 10000 件のデータは失われました。", "", stopped, "", end}},
      {"a refused row, then the loss",
       50,
       1000,
       115,
       110,
       false,
       100,
       {"確定していない 13 件のデータは失われました。", "", stopped, "エラー: 1 件", "", end}},
      {"the user's transaction",
       50,
       1000,
       120,
       0,
       true,
       0,
       {"COMMIT 待ちの 100 件のデータは、トランザクションとともに失われました。", "", stopped, "",
        end}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec(
        "DROP TABLE IF EXISTS lost; CREATE TABLE lost (id integer PRIMARY KEY, v integer, tag "
        "text" +
        std::string(c.refused ? ", CHECK (id <> " + std::to_string(c.refused) + ")" : "") +
        "); CREATE TRIGGER end_session BEFORE INSERT ON lost FOR EACH ROW"
        " EXECUTE FUNCTION public.end_session('" +
        std::to_string(c.endAt) + "')");
    AppOption.UpdateToCommit = true;
    AppOption.DataGenCommit = c.commit;
    form.reset();
    window = connect();
    if (c.userBegins) window->dbsMain->ExecScript("BEGIN");
    ScriptedPrompts prompts;
    openNumbered("lost", prompts);
    form->txtCount->setText(QString::number(c.count));
    prompts.answer(IDYES);
    if (c.refused) prompts.answer(IDYES);  // go on after the refused row
    prompts.answer(IDOK);                  // the loss, told once
    form->btnExecClick();
    ASSERT_GE(prompts.count(), 2);
    const TPrompt& told = prompts.asked().back();
    EXPECT_TRUE(told.Text.startsWith("データベースとの接続が切れました。")) << describe(told);
    EXPECT_EQ(questions(prompts), c.refused ? 1 : 0);
    EXPECT_TRUE(window->dbsMain->Lost());
    const QStringList lines = log();
    EXPECT_EQ(tail(lines, c.after.size()), c.after) << lines.join('\n').toStdString();
    // The server's message is in the log, and no row after the loss was tried.
    EXPECT_FALSE(lines.filter("データベースとの接続が切れました。").isEmpty())
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QRegularExpression("^\\d+ 行目")).size() == (c.refused ? 1 : 0))
        << lines.join('\n').toStdString();
    EXPECT_EQ(generated("lost"), c.committed);
    EXPECT_EQ(claimedCommitted(lines), c.committed);
    EXPECT_EQ(form->SuccessCount(), c.committed);
  }
}

// A deferred constraint is checked at the COMMIT of a unit, which the server refuses: the run
// ends with the server's error, the rows of that unit taken back and the end line in the log;
// the units committed before stay, as the log says.
TEST_F(DataGenEnds, ACommitTheServerRefusesEndsTheRunWithItsError) {
  exec(
      "CREATE TABLE d (id integer PRIMARY KEY, v integer, tag text,"
      " CONSTRAINT d_v UNIQUE (v) DEFERRABLE INITIALLY DEFERRED);"
      "INSERT INTO d VALUES (0, 75, 'earlier')");
  struct Case {
    int commit;
    int committed;
    QString takenBack;
    QStringList counts;
  };
  const Case cases[] = {
      {50, 50, "確定していない 50 件のデータは取り消されました。", {"50 件のデータを確定"}},
      {0, 0, "確定していない 120 件のデータは取り消されました。", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commit);
    exec("DELETE FROM d WHERE tag IS NULL");
    AppOption.DataGenCommit = c.commit;
    ScriptedPrompts prompts;
    openNumbered("d", prompts);
    form->txtCount->setText("120");
    prompts.answer(IDYES).answer(IDOK);
    form->btnExecClick();
    ASSERT_GE(prompts.count(), 2);
    EXPECT_EQ(questions(prompts), 0);
    const TPrompt& told = prompts.asked().back();
    EXPECT_TRUE(told.Text.startsWith("コミットできませんでした。")) << describe(told);
    EXPECT_TRUE(told.Text.contains("duplicate key value violates unique constraint \"d_v\""))
        << describe(told);
    const QStringList lines = log();
    EXPECT_EQ(lines.filter("件のデータを確定"), c.counts) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.filter("duplicate key value violates unique constraint \"d_v\"").isEmpty())
        << lines.join('\n').toStdString();
    EXPECT_EQ(tail(lines, 5), (QStringList{c.takenBack, "", "処理を中断しました。", "",
                                           "データ作成処理が終了しました。"}))
        << lines.join('\n').toStdString();
    EXPECT_EQ(generated("d"), c.committed);
    EXPECT_EQ(form->SuccessCount(), c.committed);
    EXPECT_FALSE(window->dbsMain->InTransaction());
  }
}

}  // namespace
}  // namespace tvxtest
