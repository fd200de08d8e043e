// The user's own result, through the real windows on the server: a change posted while the
// result is still being read reads the rest first (Esc ends that reading, not the change) instead
// of cutting the result; a page within its row limit is read to its end whatever needs the
// connection; a result whose every row had arrived is whole; a copy or workbook of a result that
// was cut says so; select-all takes every column. Beside them: a cancel that cannot reach the
// server costs the connection within its bound and the user is told, the editors show what the
// server has after a rollback, and each overload of a function has its own comment in the list.
#include "connection_state_fixture.h"
#include "controls/qocomctrls.h"
#include "controls/qodbgrid.h"
#include "controls/qostdctl.h"
#include "controls/qostsbar.h"
#include "editors/tables/entrypoints.h"
#include "editors/tables/ftable.h"
#include "editors/tables/fview.h"
#include "editors/tables/qodatapage.h"
#include "frames/fxlssql.h"
#include "platform/excel/excel.h"
#include "services/qosub_objtype.h"
#include "support/tcprelay.h"
#include "support/watchdog.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tvxtest {
namespace {

using namespace std::chrono_literals;

// Presses Esc, as the user does, once the status bar shows Text while the program waits (the wait
// lets timers run); Then runs once the key has been taken (at the next turn of the wait).
class EscWhenShown {
 public:
  EscWhenShown(TfrmMain* main, const QString& text, std::function<void()> then = {}) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this, main, text, then = std::move(then)] {
      if (pressed) {
        timer_.stop();
        if (then) then();
        return;
      }
      if (!main->MessagePanel()->Text().contains(text)) return;
      pressed = true;
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : main;
      QCoreApplication::postEvent(target,
                                  new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    timer_.start();
  }
  bool pressed = false;

 private:
  QTimer timer_;
};

class ResultKeeping : public ConnectionState {
 protected:
  void SetUp() override {
    ConnectionState::SetUp();
    if (HasFailure()) return;
    RegisterTableEditors();
    AppOption.UpdateMode = true;
    AppOption.PasteDialog = false;
    AppOption.PasteTitle = tmColumnName;
    AppOption.PasteColumn = 0;
  }

  // Waits until a query on a session of the test's own gives "t".
  bool serverSays(const std::string& query) const {
    return QTest::qWaitFor([&] { return scalar(query) == "t"; }, 30000);
  }
  // The window's statement has sent everything: the server waits for nothing but its end.
  bool allSent(TfrmObject* form) const {
    return serverSays("SELECT state <> 'active' FROM pg_catalog.pg_stat_activity WHERE pid = " +
                      std::to_string(form->MYSID));
  }

  void activate(TqoForm* window) {
    QApplication::setActiveWindow(main.get());
    if (QMdiSubWindow* sub = window->MdiWindow()) main->MdiArea()->setActiveSubWindow(sub);
  }

  // The table's data page (no row limit unless one is given), its first rows shown.
  TfraData* dataPage(TfrmObject* form, const QString& table, int limit = 0) {
    auto* editor = qobject_cast<TfrmTable*>(
        form->OpenObject(ot::Table, "public", table, omData, false, limit, -1, QString()));
    if (!editor) return nullptr;
    activate(editor);
    return editor->fraDataPage->fraData;
  }
  // The SQL window's result of Text, editable.
  TfraData* sqlResult(TfrmObject* form, const QString& text) {
    TfrmSQL* window = sqlwindow::Open(form);
    window->fraData->btnUpdate->setChecked(true);
    activate(window);
    sqlwindow::Run(window, text);
    return window->fraData;
  }

  // Types Value into the cell of the vertical grid's data column Column (1-based) on grid row
  // Row and leaves the record for the one below, as the user does.
  static void typeAndLeave(TfraData* frame, int column, int row, const QString& value) {
    TqoDBGridV* grid = frame->grdData1;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(column, row).center());
    QTest::keyClicks(QApplication::focusWidget(), value);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  }

  // The windows of Form go, then Form itself, answering nothing.
  void logOff(TfrmObject* form) {
    for (QMdiSubWindow* sub : main->MdiArea()->subWindowList()) {
      auto* window = qobject_cast<TqoForm*>(sub->widget());
      if (!window || window->OwnerForm() != form) continue;
      if (auto* sqlWindow = qobject_cast<TfrmSQL*>(window)) sqlWindow->txtSQL->SetModified(false);
      window->SetModified(false);
    }
    // Changes the transaction still holds are asked about: rolled back.
    ScriptedPrompts prompts;
    if (holdsChanges(form)) prompts.answer(IDNO);
    form->MdiWindow()->close();
    settle();
  }
};

// ---- the user's own post never cuts the user's own result ----

// 20,000 rows of about 1 KB: when the user changes the third row, a fraction of them has arrived.
// The post reads the rest first, in every transaction state and in both windows: the grid holds
// every row, says nothing of a cut, and the change is where it belongs (committed, or pending in
// the user's transaction).
TEST_F(ResultKeeping, TheUsersOwnPostNeverCutsTheUsersOwnResult) {
  sql("CREATE TABLE wide (id int PRIMARY KEY, v text, pad text);"
      "INSERT INTO wide SELECT g, 'v' || g, repeat('x', 1000) FROM generate_series(1, 20000) g");
  struct Case {
    const char* what;
    bool held, sqlWindow;
  };
  const Case cases[] = {
      {"data page, automatic commit", false, false},
      {"data page, held transaction", true, false},
      {"SQL window, automatic commit", false, true},
      {"SQL window, held transaction", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TfrmObject* form = connectWith(!c.held);
    TfraData* frame = c.sqlWindow ? sqlResult(form, "select id, v, pad from wide order by id")
                                  : dataPage(form, "wide");
    ASSERT_NE(frame, nullptr);
    TFDQuery* rows = frame->qryData;
    ASSERT_EQ(rows->ReadState(), fd::StreamEnd::Reading);
    ASSERT_LT(rows->RecordCount(), 20000);
    ScriptedPrompts prompts;
    typeAndLeave(frame, 2, 3, "edited");
    settle();
    EXPECT_EQ(prompts.count(), 0) << (prompts.count() ? describe(prompts.asked()[0]) : "");
    EXPECT_EQ(rows->State(), dsBrowse);
    EXPECT_EQ(rows->RecordCount(), 20000);
    EXPECT_EQ(rows->ReadState(), fd::StreamEnd::Complete);
    EXPECT_TRUE(frame->lblRead->isHidden()) << frame->lblRead->text().toStdString();
    EXPECT_EQ(frame->lblCount->text(), "20000 行");
    rows->SetRecNo(20000);
    EXPECT_EQ(rows->FieldByName("v")->AsString(), "v20000");
    // The change: in the user's transaction when one is held, committed otherwise.
    EXPECT_EQ(seen(form, "select v from wide where id = 3"), "edited");
    EXPECT_EQ(scalar("SELECT v FROM wide WHERE id = 3"), c.held ? "v3" : "edited");
    if (c.held) {
      EXPECT_EQ(sessionState(form), "idle in transaction");
    }
    logOff(form);
    // The row takes its value back and its place: the data page reads the table in its stored
    // order, which the update changed.
    sql("UPDATE wide SET v = 'v3' WHERE id = 3; CLUSTER wide USING wide_pkey");
  }
}

// Esc while the rest is read before a post ends the reading, not the change: the change is
// committed, no error is shown for the stopped reading, and the grid says where the result ends
// without taking the change for rolled back.
TEST_F(ResultKeeping, EscWhileTheRestIsReadForAPostStopsTheReadingNotThePost) {
  sql("CREATE TABLE wide (id int PRIMARY KEY, v text);"
      "INSERT INTO wide SELECT g, 'v' || g FROM generate_series(1, 20000) g;"
      // After its first rows the statement takes its time: the whole would take minutes.
      "CREATE FUNCTION slow(id int) RETURNS boolean LANGUAGE plpgsql AS $$BEGIN"
      " IF id > 400 THEN PERFORM pg_catalog.pg_sleep(0.005); END IF; RETURN true; END$$");
  TfrmObject* form = connectWith(true);
  TfraData* frame = sqlResult(form, "select id, v from wide where slow(id)");
  TFDQuery* rows = frame->qryData;
  ASSERT_EQ(rows->ReadState(), fd::StreamEnd::Reading);
  ScriptedPrompts prompts;
  EscWhenShown esc(main.get(), "変更を保存する前に");
  typeAndLeave(frame, 2, 3, "edited");
  settle();
  EXPECT_TRUE(esc.pressed) << "the reading before the post never showed";
  EXPECT_EQ(prompts.count(), 0) << (prompts.count() ? describe(prompts.asked()[0]) : "");
  EXPECT_EQ(scalar("SELECT v FROM wide WHERE id = 3"), "edited");
  EXPECT_EQ(rows->State(), dsBrowse);
  EXPECT_EQ(rows->ReadState(), fd::StreamEnd::Cancelled);
  EXPECT_LT(rows->RecordCount(), 20000);
  EXPECT_EQ(rows->RecordCount(), rows->RowsRead());
  const QString note = frame->lblRead->text();
  EXPECT_TRUE(frame->lblRead->isVisible()) << note.toStdString();
  EXPECT_TRUE(note.contains(QString::number(rows->RowsRead()))) << note.toStdString();
  EXPECT_FALSE(form->dbsMain->Streaming());
  EXPECT_EQ(seen(form, "select 'after'"), "after");
}

// A page within its row limit (1,000 rows of 20 KB) is read to its end whatever needs the
// connection, the user's own post or another window's statement: what had arrived by then is
// well short of the page.
TEST_F(ResultKeeping, APageWithinItsLimitIsReadToItsEndWhenItsConnectionIsNeeded) {
  sql("CREATE TABLE heavy (id int PRIMARY KEY, v text, pad text);"
      "INSERT INTO heavy SELECT g, 'v' || g, repeat('x', 20000) FROM generate_series(1, 1200) g");
  struct Case {
    const char* what;
    std::function<void(TfrmObject*, TfraData*)> need;
  };
  const Case cases[] = {
      {"the user's post",
       [](TfrmObject*, TfraData* frame) { typeAndLeave(frame, 2, 3, "edited"); }},
      {"a statement of the connection's SQL window",
       [](TfrmObject* form, TfraData*) {
         sqlwindow::Run(sqlwindow::Open(form), "select 1 as one");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TfrmObject* form = connectWith(true);
    TfraData* frame = dataPage(form, "heavy", 1000);
    ASSERT_NE(frame, nullptr);
    TFDQuery* rows = frame->qryData;
    ASSERT_EQ(rows->ReadState(), fd::StreamEnd::Reading);
    ScriptedPrompts prompts;
    c.need(form, frame);
    settle();
    EXPECT_EQ(prompts.count(), 0) << (prompts.count() ? describe(prompts.asked()[0]) : "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows->FetchedAll(); }, 30000));
    EXPECT_EQ(rows->RecordCount(), 1000);
    EXPECT_EQ(rows->ReadState(), fd::StreamEnd::Complete);
    EXPECT_TRUE(frame->lblRead->isHidden()) << frame->lblRead->text().toStdString();
    logOff(form);
  }
}

// ---- a cut result is told as cut, a whole one as whole ----

// A result the user stopped (Esc) is cut: its copy and its workbook hold the rows read, and their
// closing messages say that the result ends there. A result whose every row had arrived when it
// was left is whole: no note of a cut under the grid, none when the next run leaves it, and its
// copy is the whole result with the plain message.
TEST_F(ResultKeeping, AnOutputOfACutResultSaysSoAndAWholeResultIsNeverCalledCut) {
  AppOption.ExcelDialog = false;
  AppOption.ExcelMode = 0;
  AppOption.ExcelTitle = tmColumnName;
  AppOption.ExcelRefresh = false;
  AppOption.ExcelForm.clear();
  AppOption.ExcelSheet.clear();
  AppOption.ExcelTop = 0;
  AppOption.ExcelLeft = 0;
  TfrmObject* form = connectWith(true);
  TfrmSQL* window = sqlwindow::Open(form);
  activate(window);
  TfraData* frame = window->fraData;
  TFDQuery* rows = frame->qryData;
  const QString folder = QDir::tempPath() + QString("/tvx_keeping_%1/").arg(getpid());
  QDir().mkpath(folder);
  // The copy's lines and the workbook's rows, titles included; the closing messages.
  const auto copy = [&] {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    frame->btnCopy->click();
    const int lines = int(QApplication::clipboard()->text().count("\r\n"));
    return std::make_pair(lines, prompts.count() ? prompts.asked()[0].Text : QString());
  };
  const auto workbook = [&](const QString& name) {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    whenModal([&](QWidget* dialog) {
      auto* options = qobject_cast<TfrmXlsSQL*>(dialog);
      ASSERT_NE(options, nullptr);
      options->txtSaveFile->setText(folder + name);
      options->btnOk->click();
    });
    frame->btnExcelClick();
    TExcelApplication excel = TExcelApplication::Create();
    TExcelWorksheet sheet = excel.Workbooks().Open(folder + name).ActiveSheet();
    int last = 0;
    while (!sheet.Cells(last + 1, 1).Value().toString().isEmpty()) ++last;
    return std::make_pair(last, prompts.count() ? prompts.asked()[0].Text : QString());
  };

  {
    SCOPED_TRACE("cut by Esc");
    // Rows of 10 KB: what the leave keeps of those that have arrived stays a few hundred.
    sqlwindow::Run(window,
                   "select g, repeat('x', 10000) as pad from generate_series(1, 10000000) g");
    ASSERT_EQ(rows->ReadState(), fd::StreamEnd::Reading);
    QTest::keyClick(frame->grdData1, Qt::Key_Escape);
    settle();
    ASSERT_NE(rows->ReadState(), fd::StreamEnd::Reading);
    ASSERT_NE(rows->ReadState(), fd::StreamEnd::Complete);
    const QString read = QString::number(rows->RowsRead());
    const auto [lines, said] = copy();
    EXPECT_EQ(lines, rows->RowsRead() + 1);
    EXPECT_TRUE(said.startsWith("クリップボードに出力しました。")) << said.toStdString();
    EXPECT_TRUE(said.contains("打ち切られ") && said.contains(read)) << said.toStdString();
    const auto [sheetRows, written] = workbook("cut.xlsx");
    EXPECT_EQ(sheetRows, rows->RowsRead() + 1);
    EXPECT_TRUE(written.startsWith("ファイルに出力しました。")) << written.toStdString();
    EXPECT_TRUE(written.contains("打ち切られ") && written.contains(read)) << written.toStdString();
  }
  {
    SCOPED_TRACE("whole when left");
    sqlwindow::Run(window, "select id, v from big order by id");
    ASSERT_EQ(rows->RecordCount(), 200);
    ASSERT_TRUE(allSent(form));
    QTest::keyClick(frame->grdData1, Qt::Key_Escape);
    settle();
    EXPECT_EQ(rows->ReadState(), fd::StreamEnd::Complete);
    EXPECT_EQ(rows->RecordCount(), 1000);
    EXPECT_TRUE(frame->lblRead->isHidden()) << frame->lblRead->text().toStdString();
    EXPECT_EQ(frame->lblCount->text(), "1000 行");
    const auto [lines, said] = copy();
    EXPECT_EQ(lines, 1001);
    EXPECT_EQ(said, "クリップボードに出力しました。");
    const auto [sheetRows, written] = workbook("whole.xlsx");
    EXPECT_EQ(sheetRows, 1001);
    EXPECT_EQ(written, "ファイルに出力しました。");

    // The next run leaves such a result whole as well, and says nothing of a cut.
    sqlwindow::Run(window, "select id, v from big order by id");
    ASSERT_TRUE(allSent(form));
    sqlwindow::Run(window, "select 1 as one");
    const QString status = main->MessagePanel()->Text();
    EXPECT_FALSE(status.contains("打ち切")) << status.toStdString();
  }
  QDir(folder).removeRecursively();
  logOff(form);
}

// Select-all on a result grid selects every record whole: the copy that follows takes every
// column of them, in both layouts, not the column of the cell the user had clicked.
TEST_F(ResultKeeping, SelectAllThenCopyTakesEveryColumnOfEveryRecord) {
  TfrmObject* form = connectWith(true);
  TfrmSQL* window = sqlwindow::Open(form);
  activate(window);
  TfraData* frame = window->fraData;
  sqlwindow::Run(window, "select id, v from big where id <= 3 order by id");
  struct Case {
    const char* what;
    bool vertical;
  };
  for (const Case& c : {Case{"records in rows", true}, Case{"records in columns", false}}) {
    SCOPED_TRACE(c.what);
    if (frame->GridType() != c.vertical) frame->btnGridTypeClick();
    TqoDBGridBase* grid = frame->VisibleGrid();
    // The second field of the first record.
    const QRect cell = c.vertical ? grid->GetCellRect(2, 1) : grid->GetCellRect(1, 2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    // The first press selects the cell's text, the second every record.
    main->actEditSelectAll->trigger();
    main->actEditSelectAll->trigger();
    EXPECT_EQ(grid->SelectedRows()->Count(), 3);
    QApplication::clipboard()->clear();
    main->actEditCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "1\tv1\r\n2\tv2\r\n3\tv3\r\n");
  }
  logOff(form);
}

// ---- nothing holds a cancel back for good ----

// The user stops a statement, but the cancel request cannot reach the server (the network holds
// new connections), and the statement ends on its own meanwhile. The next statement must not be
// the one that late request stops: it waits for the request, within its bound; then the
// connection is given up and the user told why, instead of the window waiting for the network.
TEST_F(ResultKeeping, ACancelThatCannotReachTheServerCostsTheConnectionWithinItsBound) {
  TcpRelay relay(host().toStdString(), port().toStdString());
  AppOption.UpdateToCommit = true;
  auto* form = new TfrmObject(main.get(), host(), QString::fromStdString(relay.Port()), database(),
                              QStringLiteral("public"), user(), password());
  form->dbsMain->CancelGraceMilliseconds = 3000;
  const int pid = form->MYSID;
  TfrmSQL* window = sqlwindow::Open(form);
  activate(window);
  window->txtSQL->setFocus();
  PgConn holder = db->connect();
  holder.exec("SELECT pg_catalog.pg_advisory_lock(46)");
  relay.SwallowNew(true);
  const int accepted = relay.Accepted();
  Watchdog dog(
      [&] {
        relay.SwallowNew(false);
        db->connect().exec(
            "SELECT pg_catalog.pg_terminate_backend(pid) FROM "
            "pg_catalog.pg_locks WHERE locktype = 'advisory' AND granted");
      },
      40s);
  // Once the cancel request has reached the network (which keeps it), the statement gets its
  // lock and ends on its own. A thread of its own sees it: the program's wait for its cancel runs
  // no timers.
  std::atomic<bool> over{false};
  std::thread unlock([&] {
    while (relay.Accepted() <= accepted && !over) std::this_thread::sleep_for(10ms);
    holder.exec("SELECT pg_catalog.pg_advisory_unlock(46)");
  });
  struct TJoin {
    std::atomic<bool>& over;
    std::thread& thread;
    ~TJoin() {
      over = true;
      thread.join();
    }
  } join{over, unlock};
  {
    ScriptedPrompts prompts;
    EscWhenShown esc(main.get(), "[ESC]");
    sqlwindow::Run(window, "select pg_catalog.pg_advisory_lock(46)::text as locked");
    ASSERT_TRUE(esc.pressed) << "the statement never showed its wait";
    ASSERT_EQ(prompts.count(), 0) << describe(prompts.asked()[0]);
    ASSERT_GT(relay.Accepted(), accepted);
  }
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  QElapsedTimer took;
  took.start();
  sqlwindow::Run(window, "select 'next' as next");
  EXPECT_TRUE(QTest::qWaitFor([&] { return prompts.count() > 0; }, 20000));
  EXPECT_FALSE(dog.Fired()) << "the statement waited until the network let the request through";
  EXPECT_LT(took.elapsed(), 15000);
  ASSERT_EQ(prompts.count(), 1);
  const QString message = prompts.asked()[0].Text;
  EXPECT_TRUE(message.contains("処理の中断の要求がサーバーに届かない")) << message.toStdString();
  EXPECT_TRUE(form->dbsMain->Lost());
  EXPECT_TRUE(serverSays("SELECT NOT EXISTS (SELECT FROM pg_catalog.pg_stat_activity WHERE pid = " +
                         std::to_string(pid) + ")"));
  relay.SwallowNew(false);
  window->txtSQL->SetModified(false);
}

// ---- after a rollback the windows show what the server has ----

// In the user's transaction the table and view editors compile a new comment and show it. The
// rollback takes it back, whether the main window's command or a typed ROLLBACK ends the
// transaction: the editors then show the comment the server has. An editor with the user's own
// unsaved change keeps it.
TEST_F(ResultKeeping, AfterARollbackTheEditorsShowTheCommentTheServerHas) {
  sql("CREATE TABLE towns (id int PRIMARY KEY, name text);"
      "COMMENT ON TABLE towns IS 'old table';"
      "CREATE VIEW v_towns AS SELECT id, name FROM towns;"
      "COMMENT ON VIEW v_towns IS 'old view'");
  AppOption.ShowDDL = false;
  AppOption.CloseDDL = true;
  TfrmObject* form = connectWith(false);
  TfrmSQL* sqlWindow = sqlwindow::Open(form);
  struct Case {
    const char* what;
    std::function<void()> rollback;
  };
  const Case cases[] = {
      {"the main window's rollback",
       [&] {
         main->SelectDBForm(form);
         main->actDBRollback->trigger();
       }},
      {"a typed rollback", [&] { runAnswered(sqlWindow, "rollback"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QPointer<TfrmTable> table = qobject_cast<TfrmTable*>(
        form->OpenObject(ot::Table, "public", "towns", omDefine, false, 0, -1, QString()));
    QPointer<TfrmView> view = qobject_cast<TfrmView*>(
        form->OpenObject(ot::View, "public", "v_towns", omDefine, false, 0, -1, QString()));
    ASSERT_FALSE(table.isNull() || view.isNull());
    for (TqoViewForm* editor : {static_cast<TqoViewForm*>(view.data())}) {
      ScriptedPrompts prompts;
      editor->txtComment->setText("new view");
      editor->actCompile->trigger();
      EXPECT_EQ(prompts.count(), 0) << (prompts.count() ? describe(prompts.asked()[0]) : "");
    }
    {
      ScriptedPrompts prompts;
      table->txtComment->setText("new table");
      table->actCompile->trigger();
      EXPECT_EQ(prompts.count(), 0) << (prompts.count() ? describe(prompts.asked()[0]) : "");
    }
    ASSERT_EQ(seen(form, "select obj_description('towns'::regclass, 'pg_class')"), "new table");
    ASSERT_EQ(table->txtComment->text(), "new table");
    ASSERT_EQ(view->txtComment->text(), "new view");
    // A third editor holds a change the user has not compiled.
    QPointer<TfrmTable> typing = qobject_cast<TfrmTable*>(
        form->OpenObject(ot::Table, "public", "big", omDefine, false, 0, -1, QString()));
    ASSERT_FALSE(typing.isNull());
    typing->txtComment->setText("being typed");
    ASSERT_TRUE(typing->Modified());

    c.rollback();
    settle();
    EXPECT_EQ(scalar("SELECT obj_description('towns'::regclass, 'pg_class')"), "old table");
    EXPECT_TRUE(QTest::qWaitFor([&] { return table->txtComment->text() == "old table"; }, 10000))
        << table->txtComment->text().toStdString();
    // Each editor reads its object again as its own work, which ends when its reads do.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->txtComment->text() == "old view"; }, 10000))
        << view->txtComment->text().toStdString();
    EXPECT_FALSE(table->Modified());
    EXPECT_EQ(typing->txtComment->text(), "being typed");
    for (TqoForm* editor : {static_cast<TqoForm*>(table.data()), static_cast<TqoForm*>(view.data()),
                            static_cast<TqoForm*>(typing.data())}) {
      editor->SetModified(false);
      editor->Close();
    }
    settle();
  }
  sqlWindow->txtSQL->SetModified(false);
}

// ---- each overload its own comment ----

// Two overloads of one function with comments of their own: the connection window's function
// list shows each with its own comment, told apart by its arguments.
TEST_F(ResultKeeping, EachOverloadOfAFunctionHasItsOwnCommentInTheList) {
  sql("CREATE FUNCTION twin(a integer) RETURNS integer LANGUAGE sql AS 'SELECT a';"
      "CREATE FUNCTION twin(a text) RETURNS text LANGUAGE sql AS 'SELECT a';"
      "COMMENT ON FUNCTION twin(integer) IS 'the integer twin';"
      "COMMENT ON FUNCTION twin(text) IS 'the text twin'");
  TfrmObject* form = connectWith(true);
  form->MdiWindow()->showMaximized();
  QApplication::setActiveWindow(main.get());
  form->lstTree->expandAll();
  TqoTreeNode* functions = nullptr;
  for (TqoTreeNode* node : form->lstTree->Nodes())
    if (node->Text() == ObjectTypeToName(ot::Function) && node->parent() &&
        node->parent()->text(0) == "public")
      functions = node;
  ASSERT_NE(functions, nullptr);
  form->lstObject->ClearItems();
  form->lstTree->setFocus();
  form->lstTree->scrollToItem(functions);
  QTest::mouseClick(form->lstTree->viewport(), Qt::LeftButton, {},
                    form->lstTree->visualItemRect(functions).center());
  TqoListView* list = form->lstObject;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        int twins = 0;
        for (int i = 0; i < list->ItemCount(); ++i) twins += list->Item(i)->Caption() == "twin";
        return twins == 2;
      },
      30000));
  int arguments = -1, comment = -1;
  for (int column = 1; column < list->ColumnCount(); ++column) {
    if (list->ColumnCaption(column) == "引数") arguments = column - 1;
    if (list->ColumnCaption(column) == "コメント") comment = column - 1;
  }
  ASSERT_GE(arguments, 0);
  ASSERT_GE(comment, 0);
  QMap<QString, QString> comments;
  for (int i = 0; i < list->ItemCount(); ++i)
    if (list->Item(i)->Caption() == "twin")
      comments.insert(list->Item(i)->SubItem(arguments), list->Item(i)->SubItem(comment));
  EXPECT_EQ(comments,
            (QMap<QString, QString>{{"int4", "the integer twin"}, {"text", "the text twin"}}));
}

}  // namespace
}  // namespace tvxtest
