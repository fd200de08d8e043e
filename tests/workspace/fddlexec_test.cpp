// The DDL execution window: statement loop, log, stop on error, continue, close and clean runs,
// against the test server.
#include "workspace/fddlexec.h"

#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/dbtest.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_args.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_tooloptions.h"
#include "support/pgtest.h"
#include "support/prompts.h"
#include "support/tempenv.h"
#include "workspace/ddltest.h"
#include "workspace/fddlpreview.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/frame_fixture.h"
#include "workspace/neighbours.h"
#include "workspace/scripthead.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

using tvxtest::ScriptedPrompts;

class DDLExec : public ::testing::Test {
 protected:
  void SetUp() override {
    unit.emplace();
    main = std::make_unique<TfrmMain>(QStringList());
    tvxtest::showMainWindow(*main);  // its log-on dialog is cancelled
  }
  void TearDown() override {
    // A window a failed test left open must not outlive the main window.
    TPromptAnswererScope yes([](const TPrompt&) {
      TPromptAnswer answer;
      answer.Result = IDYES;
      return answer;
    });
    for (TfrmDDLExec* w : main->findChildren<TfrmDDLExec*>()) w->close();
    TfrmDDLExec::WaitProc();
    main.reset();
    unit.reset();
  }

  static TfrmDDLExec* window() { return frmMain->findChild<TfrmDDLExec*>(); }
  static QStringList logLines(TfrmDDLExec* w) {
    QStringList lines;
    for (int i = 0; i < w->txtLog->Lines().Count(); ++i) lines << w->txtLog->Lines()[i];
    return lines;
  }

  std::optional<TqosubUnit> unit;
  std::unique_ptr<TfrmMain> main;
};

// A script on the test server through a connection window, run the way an editor does: in a
// transaction of its own or without one.
class DDLExecServer : public DDLExec {
 protected:
  void SetUp() override {
    tvxtest::requireServer();
    DDLExec::SetUp();
    tvxtest::PgConn(tvxtest::serverConnInfo())
        .exec("ALTER DATABASE " + db.name() + " SET statement_timeout = '60s'");
    const tvxtest::ServerParams p = tvxtest::serverParams();
    owner = new TfrmObject(main.get(), QString::fromStdString(p.host),
                           QString::fromStdString(p.port), QString::fromStdString(db.name()), "",
                           QString::fromStdString(p.user), QString::fromStdString(p.password));
    conn = owner->dbsMain;
  }

  // How a run ended for its caller.
  enum class Ended { Clean, WithErrors, Stopped };
  // Runs sql as the main road of a change does: in a transaction, a clean run is committed and
  // any other is rolled back, which the log is then told.
  Ended run(QStringList& sql, bool transaction) {
    if (transaction) conn->StartTransaction();
    bool clean = false;
    try {
      clean = TfrmDDLExec::ShowWindow(owner, sql, transaction);
    } catch (const EAbort&) {
      if (transaction) {
        conn->Rollback();
        TfrmDDLExec::LogRollback();
      }
      return Ended::Stopped;
    }
    if (!transaction) return clean ? Ended::Clean : Ended::WithErrors;
    if (clean) {
      conn->Commit();
      return Ended::Clean;
    }
    conn->Rollback();
    TfrmDDLExec::LogRollback();
    return Ended::WithErrors;
  }
  bool tableExists(const char* name) const {
    return db.session().scalar(std::string("SELECT to_regclass('public.") + name +
                               "') IS NOT NULL") == "t";
  }

  // The second of three statements fails.
  QStringList script() const {
    return {"CREATE TABLE t1 (a int)", ";", "INSERT INTO missing", "VALUES (1)", ";",
            "CREATE TABLE t3 (b int)", ";"};
  }
  // The log of the first two statements: the second fails, its error with the place in the
  // statement as psql shows it.
  static QStringList firstTwoLogged() {
    return {"CREATE TABLE t1 (a int)",
            "《正常終了》",
            "",
            "INSERT INTO missing",
            "VALUES (1)",
            "《エラー》",
            "ERROR: relation \"missing\" does not exist",
            "LINE 1: INSERT INTO missing",
            "                    ^",
            ""};
  }

  tvxtest::ScratchDatabase db{"tvx_ddlexec"};
  TfrmObject* owner = nullptr;  // freed with the main window
  TFDConnection* conn = nullptr;
};

TEST_F(DDLExecServer, ErrorStopInsideATransactionRollsBackAndOffersNoContinue) {
  QStringList sql = script();
  ASSERT_EQ(run(sql, true), Ended::Stopped);

  TfrmDDLExec* w = window();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(logLines(w), firstTwoLogged() << "エラーが発生したため、変更をロールバックしました。");
  // The caller's list and the window hold exactly the statement not run.
  EXPECT_EQ(sql, (QStringList{"CREATE TABLE t3 (b int)", ";"}));
  EXPECT_EQ(w->RemainingSQL(), sql);
  EXPECT_EQ(w->ErrorCount(), 1);
  // Nothing of the run is left after the caller's rollback, and nothing may run outside it.
  EXPECT_FALSE(tableExists("t1"));
  EXPECT_FALSE(w->btnOK->isEnabled());
  EXPECT_EQ(w->btnCancel->text(), "中止(&A)");
  EXPECT_FALSE(main->isEnabled());
  EXPECT_TRUE(w->isEnabled());

  // Closing while stopped asks; No keeps the window, Yes closes it and frees the main window.
  ScriptedPrompts prompts;
  prompts.answer(IDNO).answer(IDYES);
  w->btnCancel->click();
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(main->isEnabled());
  w->btnCancel->click();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Text, "処理を中断しますか？");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  EXPECT_EQ(TfrmDDLExec::OpenCount(), 0);
  TfrmDDLExec::WaitProc();
  EXPECT_EQ(window(), nullptr);
  EXPECT_TRUE(main->isEnabled());
  EXPECT_FALSE(tableExists("t3"));
}

TEST_F(DDLExecServer, ErrorStopWithoutATransactionContinuesWithTheRest) {
  QStringList sql = script();
  ASSERT_EQ(run(sql, false), Ended::Stopped);
  TfrmDDLExec* w = window();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->btnOK->isEnabled());
  EXPECT_EQ(w->btnOK->text(), "継続(&U)");
  EXPECT_TRUE(tableExists("t1"));
  EXPECT_FALSE(tableExists("t3"));

  AppOption.CloseDDL = true;  // an error happened: the window stays open all the same
  w->btnOK->click();
  EXPECT_TRUE(tableExists("t3"));
  QStringList expected = firstTwoLogged();
  expected << "CREATE TABLE t3 (b int)"
           << "《正常終了》"
           << ""
           << "スクリプト実行が完了しました。"
           << "エラー: 1 件";
  EXPECT_EQ(logLines(w), expected);
  EXPECT_TRUE(w->RemainingSQL().isEmpty());
  EXPECT_FALSE(w->btnOK->isEnabled());
  EXPECT_EQ(w->btnCancel->text(), "終了(&X)");
  EXPECT_TRUE(w->isVisible());

  // After the end closing asks nothing (an unexpected prompt fails the test).
  ScriptedPrompts none;
  w->btnCancel->click();
  EXPECT_EQ(TfrmDDLExec::OpenCount(), 0);
  EXPECT_TRUE(main->isEnabled());
}

TEST_F(DDLExecServer, UncheckedBoxTriesEveryStatementAndReportsTheFailure) {
  AppOption.CloseDDL = true;
  // Every statement is tried, and the caller learns that one failed. Without a transaction the
  // others stay in effect; inside one the caller rolls back, so nothing of the run is committed,
  // not even the statements that succeeded, and the log says so.
  for (const bool transaction : {false, true}) {
    SCOPED_TRACE(transaction);
    QStringList sql = script();
    // The box is read when a statement fails: the user unchecks it while the first one runs.
    QTimer::singleShot(0, [] { window()->chkErrorStop->setChecked(false); });
    EXPECT_EQ(run(sql, transaction), Ended::WithErrors);
    TfrmDDLExec* w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->SuccessCount(), 2);
    EXPECT_EQ(w->ErrorCount(), 1);
    QStringList tail = {"スクリプト実行が完了しました。", "エラー: 1 件"};
    if (transaction) tail << "エラーが発生したため、変更をロールバックしました。";
    EXPECT_EQ(logLines(w).mid(logLines(w).size() - tail.size()), tail);
    EXPECT_TRUE(sql.isEmpty());
    EXPECT_EQ(tableExists("t1"), !transaction);
    EXPECT_EQ(tableExists("t3"), !transaction);

    w->btnCancel->click();
    TfrmDDLExec::WaitProc();
    db.session().exec("DROP TABLE IF EXISTS t1, t3");
  }
}

TEST_F(DDLExecServer, CleanRunClosesItselfOnlyWithCloseDDL) {
  for (const bool closeDDL : {true, false}) {
    SCOPED_TRACE(closeDDL);
    AppOption.CloseDDL = closeDDL;
    QStringList sql = {"CREATE TABLE clean_" + QString::number(closeDDL) + " (a int)", ";",
                       "COMMENT ON TABLE clean_" + QString::number(closeDDL) + " IS 'x'"};
    ScriptedPrompts none;
    EXPECT_EQ(run(sql, true), Ended::Clean);
    EXPECT_TRUE(tableExists(closeDDL ? "clean_1" : "clean_0"));
    if (closeDDL) {
      EXPECT_EQ(TfrmDDLExec::OpenCount(), 0);
      EXPECT_TRUE(main->isEnabled());
    } else {
      TfrmDDLExec* w = window();
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(logLines(w).mid(logLines(w).size() - 2),
                (QStringList{"スクリプト実行が完了しました。", "エラー: 0 件"}));
      EXPECT_EQ(w->btnCancel->text(), "終了(&X)");
      EXPECT_FALSE(main->isEnabled());
      // The user closes the log some time after the caller has started waiting.
      QTimer::singleShot(50, w, [w] { w->btnCancel->click(); });
    }
    TfrmDDLExec::WaitProc();
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(main->isEnabled());
  }
}

// The road of a change as an editor walks it through the connection window's services: the
// preview, the script before, a transaction around the log window, the commit, the script after
// and the reload of every connection window's list.
TEST_F(DDLExecServer, MainRoadOfAChangeEndsInTheKeptScriptsAndTheList) {
  const TNeighbours saved = Neighbours;
  struct Restore {
    const TNeighbours& saved;
    ~Restore() { Neighbours = saved; }
  } restore{saved};
  // The table's script as its editor writes it: the columns the connection sees now.
  Neighbours.frmTable.GetScript = [](TfrmObject* o, const QString& schema, const QString& name,
                                     QIODevice& stream, const QString&, const QString&, bool) {
    TFDQuery* q = o->OpenSQL(
        "SELECT string_agg(attname, ', ' ORDER BY attnum) FROM pg_attribute"
        " WHERE attrelid = to_regclass(:NAME) AND attnum > 0",
        {schema + "." + name});
    stream.write(QString("CREATE TABLE %1.%2 (%3);\n")
                     .arg(schema, name, q->Fields()[0]->AsString())
                     .toUtf8());
    q->Close();
    Abort();
  };
  db.session().exec("CREATE TABLE public.orders (a int)");
  TqoTreeNode* tables = owner->lstTree->Nodes().front()->FindName("public", false);
  ASSERT_NE(tables, nullptr);
  tables = tables->FindName("TABLE", false);
  ASSERT_NE(tables, nullptr);
  owner->lstTree->SetSelected(tables);
  ASSERT_EQ(owner->lstObject->ItemCount(), 1);

  const QString root = tvxtest::currentEnvironment().root();
  AppOption.ShowDDL = true;
  AppOption.CloseDDL = true;
  AppOption.SaveBeforeSrc = true;
  AppOption.SaveBeforeSrcDir = root + "/before/";
  AppOption.SaveAfterSrc = true;
  AppOption.SaveAfterSrcDir = root + "/after/";
  QStringList lines = {"ALTER TABLE public.orders ADD COLUMN b int", ";",
                       "CREATE TABLE public.items (c int)", ";"};
  QString caption;
  tvxtest::whenModal([&](QWidget* dialog) {
    caption = dialog->windowTitle();
    qobject_cast<TfrmDDLPreview*>(dialog)->btnOK->click();
  });
  ASSERT_TRUE(TfrmDDLPreview::ShowWindow(lines, "public", "orders"));
  EXPECT_EQ(caption, "public.orders のコンパイル");
  owner->SaveBeforeSource("public", "orders", ot::Table, -1, "");
  ASSERT_EQ(run(lines, true), Ended::Clean);
  owner->SaveAfterSource("public", "orders", ot::Table, -1, "");
  BroadcastReload();
  TfrmDDLExec::WaitProc();

  const auto read = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<missing>");
  };
  // Each kept script begins as every script file does, with the search path of the script
  // option (the connection logged on to public).
  const QString head =
      JoinLines(ScriptFileHead(teUTF8)) +
      JoinLines(ScriptSearchPath(ScriptPathSchema(ScriptOption.Owner, "public", "public")));
  EXPECT_EQ(read(root + "/before/public/TABLE/orders.SQL"),
            head + "CREATE TABLE public.orders (a);\n");
  EXPECT_EQ(read(root + "/after/public/TABLE/orders.SQL"),
            head + "CREATE TABLE public.orders (a, b);\n");
  QStringList listed;
  for (int i = 0; i < owner->lstObject->ItemCount(); ++i)
    listed << owner->lstObject->Item(i)->Caption();
  listed.sort();
  EXPECT_EQ(listed, (QStringList{"items", "orders"}));
  EXPECT_EQ(window(), nullptr);
  EXPECT_TRUE(main->isEnabled());
}

// A ";" line inside a body, a literal, a quoted name or a comment belongs to its statement: the
// server gets each statement whole, as written.
TEST_F(DDLExecServer, ASemicolonLineInsideQuotesOrACommentStaysInItsStatement) {
  QStringList sql = {"CREATE FUNCTION f() RETURNS int LANGUAGE plpgsql AS $fn$",
                     "BEGIN",
                     "  RETURN 1",
                     ";",
                     "END;",
                     "$fn$",
                     ";",
                     "COMMENT ON FUNCTION f() IS 'first",
                     ";",
                     "last'",
                     ";",
                     "/* made",
                     ";",
                     "here */ CREATE TABLE t1 (a int)",
                     ";",
                     "CREATE TABLE \"t",
                     ";",
                     "\" (a int)",
                     ";"};
  EXPECT_EQ(run(sql, true), Ended::Clean);
  EXPECT_EQ(db.session().scalar("SELECT prosrc FROM pg_proc WHERE proname = 'f'"),
            "\nBEGIN\n  RETURN 1\n;\nEND;\n");
  EXPECT_EQ(db.session().scalar("SELECT obj_description('f'::regproc, 'pg_proc')"),
            "first\n;\nlast");
  EXPECT_TRUE(tableExists("t1"));
  EXPECT_EQ(db.session().scalar("SELECT count(*) FROM pg_class WHERE relname = E't\\n;\\n'"), "1");
}

TEST_F(DDLExec, StatementsEndAtLinesThatAreExactlyASemicolon) {
  QStringList ran;
  const TDDLStatementRunner runner = [&](const QString& s) { ran << s; };
  QStringList sql = {";", "SELECT 1", " ;", "SELECT 2;", ";", ";",
                     "",  "  ",       ";",  "SELECT 3",  ";", ""};
  AppOption.CloseDDL = true;
  TfrmDDLExec::ShowWindow(runner, sql, true);
  // " ;" and a trailing ";" belong to the statement; empty and blank statements run nothing.
  EXPECT_EQ(ran, (QStringList{"SELECT 1\n ;\nSELECT 2;", "SELECT 3"}));
  EXPECT_EQ(TfrmDDLExec::OpenCount(), 0);
}

TEST_F(DDLExec, ConfirmedCloseDuringTheRunStopsAfterTheStatementInProgress) {
  // The user closes the window while the first, or the last, statement runs: either way the
  // caller gets the silent abort and rolls back, and the statements not run stay listed.
  const struct {
    int closeDuring;
    QStringList ran;
    QStringList left;
  } cases[] = {
      {1, {"S1"}, {"S2", ";", "S3"}},
      {3, {"S1", "S2", "S3"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.closeDuring);
    QStringList ran;
    ScriptedPrompts prompts;
    prompts.answer(IDYES);
    const TDDLStatementRunner runner = [&](const QString& s) {
      ran << s;
      if (ran.size() == c.closeDuring) QTimer::singleShot(0, [] { window()->close(); });
    };
    QStringList sql = {"S1", ";", "S2", ";", "S3"};
    EXPECT_THROW(TfrmDDLExec::ShowWindow(runner, sql, true), EAbort);
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(sql, c.left);
    EXPECT_EQ(prompts.count(), 1);
    EXPECT_EQ(TfrmDDLExec::OpenCount(), 0);
    EXPECT_TRUE(main->isEnabled());
    TfrmDDLExec::WaitProc();
    EXPECT_EQ(window(), nullptr);
  }
}

TEST_F(DDLExec, LogIsPlainTextAndWindowPlaceIsKept) {
  AppOption.CloseDDL = false;
  ASSERT_TRUE(AppRegistry->OpenKey(SettingsKey + "\\GUI\\LOG", true));
  AppRegistry->WriteInteger("Left", 40);
  AppRegistry->WriteInteger("Top", 30);
  AppRegistry->WriteInteger("Width", 700);
  AppRegistry->WriteInteger("Height", 400);
  AppRegistry->CloseKey();

  QStringList sql = {"SELECT 1 -- comment"};
  TfrmDDLExec::ShowWindow([](const QString&) {}, sql, true);
  TfrmDDLExec* w = window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "スクリプト実行");
  EXPECT_EQ(w->chkErrorStop->text(), "エラー発生時に処理を中断する");
  EXPECT_EQ(w->pos(), QPoint(40, 30));
  EXPECT_EQ(w->size(), QSize(700, 400));
  const TEditorProp& look = w->txtLog->Properties();
  EXPECT_EQ(look.ReserveColor, look.FontColor);
  EXPECT_EQ(look.CommentColor, look.FontColor);
  EXPECT_EQ(look.ConstColor, look.FontColor);
  EXPECT_TRUE(look.Brackets.isEmpty());
  EXPECT_TRUE(w->txtLog->ReadOnly());

  w->resize(640, 380);
  w->close();
  ASSERT_TRUE(AppRegistry->OpenKeyReadOnly(SettingsKey + "\\GUI\\LOG"));
  EXPECT_EQ(AppRegistry->ReadInteger("Width"), 640);
  EXPECT_EQ(AppRegistry->ReadInteger("Height"), 380);
  AppRegistry->CloseKey();
}

}  // namespace
