// A model of the user's work (committed, pending in the user's transaction, or gone) checked
// after every step of a random sequence of user operations through the real windows: grid posts
// from several paths and from the table editor's data page, compiles that succeed or fail, typed
// BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT, RELEASE and ROLLBACK TO, typos and failing scripts,
// statements that time out, a half-read result opened and left in several ways, a statement that
// ignores its cancel, a backend the server terminates, another window's statement, browsing (the
// tree, the table editor's pages read and read again), the main window's commit and rollback, the
// switch of automatic commit either way and the connection window's close, starting under either
// setting of automatic commit. Without automatic commit the user's transaction begins with the
// user's first statement or edit, never with a read of the program's own.
//
// After each step the state of the window's session is read from the server first (its row in
// pg_stat_activity: no statement still active, in a transaction exactly when the model says so,
// never aborted; and outside a transaction no lock held on a table), before anything else runs on
// the window; then the window's sign of an open transaction (its task button), what is committed
// and what the window's session sees. Each setting runs a fixed set of seeds and a random one
// (printed; TARVENIX_MODEL_SEED runs a given seed again), and at the end every kind of step must
// have run in every state it is meant for.
#include "connection_state_fixture.h"
#include "controls/qodbgrid.h"
#include "editors/objects/fsource.h"
#include "editors/tables/entrypoints.h"
#include "editors/tables/ftable.h"
#include "editors/tables/qodatapage.h"
#include "frames/rdata.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "workspace/neighbours.h"
#include "workspace/taskbar.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tvxtest {
namespace {

// The user's work: the rows of m and the factor the function calc multiplies by.
struct TWork {
  std::map<int, QString> rows;
  int factor = 2;
  bool operator==(const TWork&) const = default;
  QString Text() const {
    QStringList parts;
    for (const auto& [id, v] : rows) parts << QString::number(id) + "=" + v;
    return parts.join(',') + ";calc*" + QString::number(factor);
  }
};

// What must be committed, and what the user's session must see.
struct TModel {
  bool held = false;  // automatic commit off: the user's work waits for the user's commit
  TWork committed;
  std::optional<TWork> pending;   // the user's open transaction
  std::vector<TWork> savepoints;  // typed savepoints, oldest first

  bool InTransaction() const { return pending.has_value(); }
  bool HoldsChanges() const { return pending && *pending != committed; }
  const TWork& Seen() const { return pending ? *pending : committed; }
  // A statement or an edit of the user's: without automatic commit it begins the transaction.
  void UsersWork() {
    if (held) Begin();
  }
  TWork& Work() {  // where a change lands
    UsersWork();
    return pending ? *pending : committed;
  }
  void Begin() {
    if (!pending) pending = committed;
  }
  void Commit() {
    if (pending) committed = *pending;
    End();
  }
  // Nothing begins again before the user's next work.
  void End() {
    pending.reset();
    savepoints.clear();
  }
};

class ConnectionModel : public ConnectionState {
 protected:
  void SetUp() override {
    ConnectionState::SetUp();
    if (HasFailure()) return;
    RegisterTableEditors();
    sql("CREATE TABLE m (id int PRIMARY KEY, v text)");
    createStubborn();
  }

  void OpenWindows(bool held) {
    W = connectWith(!held);
    S = sqlwindow::Open(W);
    S->fraData->btnUpdate->setChecked(true);
    S2 = sqlwindow::Open(W);
  }

  // What the server says of the window's session, read before anything runs on the window.
  void CheckTheSession(const TModel& model, const std::string& where) {
    const QStringList row = rows(
        "SELECT state, backend_xid IS NOT NULL, xact_start IS NOT NULL,"
        " (SELECT count(*) FROM pg_catalog.pg_locks l WHERE l.pid = a.pid"
        "  AND l.locktype = 'relation' AND l.relation IN ('m'::regclass, 'big'::regclass))"
        " FROM pg_catalog.pg_stat_activity a WHERE pid = " +
        std::to_string(W->MYSID));
    ASSERT_EQ(row.size(), 1) << where;
    const QStringList f = row[0].split('|');
    // Nothing but the user's own transaction holds a lock on the user's tables.
    if (!model.InTransaction()) {
      ASSERT_EQ(f[3], "0") << where;
    }
    // No result is left half read: its statement would still be active.
    ASSERT_NE(f[0], "active") << where;
    ASSERT_NE(f[0], "idle in transaction (aborted)") << where;
    ASSERT_EQ(f[0] == "idle in transaction", model.InTransaction()) << where;
    ASSERT_EQ(f[2] == "t", model.InTransaction()) << where;
    // A transaction that wrote has its own id; one that holds nothing of the user's may have
    // none, but outside a transaction there is none.
    if (!model.InTransaction()) {
      ASSERT_EQ(f[1], "f") << where;
    }
  }

  QString SeenByTheWindow() {
    return seen(W,
                "select coalesce(string_agg(id || '=' || v, ',' order by id), '')"
                " || ';calc*' || public.calc(1) from m");
  }
  QString Committed() const {
    return scalar(
        "SELECT coalesce(string_agg(id || '=' || v, ',' ORDER BY id), '')"
        " || ';calc*' || public.calc(1) FROM m");
  }

  // Edits the value of a random row of m in the SQL window's grid and posts it through Path.
  bool GridPost(std::mt19937_64& random, int path, const QString& value, int* id) {
    sqlwindow::Run(S, "select id, v from m order by id");
    TFDQuery* q = S->fraData->qryData;
    if (!q->Active() || q->RecordCount() == 0) return false;
    const int recNo = int(random() % unsigned(q->RecordCount())) + 1;
    q->SetRecNo(recNo);
    *id = q->FieldByName("id")->AsInteger();
    q->Edit();
    q->FieldByName("v")->SetAsString(value);
    switch (path) {
      case 0:
        S->fraData->btnFirst->click();
        break;
      case 1:
        S->fraData->btnNext->click();
        break;
      case 2:
        S->fraData->btnLast->click();
        break;
      case 3: {
        ScriptedPrompts prompts;
        prompts.answer(IDOK);  // "copied to the clipboard"
        S->fraData->btnCopy->click();
        break;
      }
      default:
        S->fraData->btnIns->click();
        q->Cancel();
        break;
    }
    EXPECT_EQ(q->State(), dsBrowse);
    return true;
  }

  // Edits the value of a random row of m on the table editor's data page and posts it.
  bool DataPagePost(std::mt19937_64& random, const QString& value, int* id) {
    QPointer<TfrmTable> table = qobject_cast<TfrmTable*>(
        W->OpenObject(ot::Table, "public", "m", omData, false, 1000, -1, QString()));
    if (table.isNull()) return false;
    TFDQuery* q = table->fraDataPage->fraData->qryData;
    bool posted = false;
    if (q->Active() && q->RecordCount() > 0) {
      q->SetRecNo(int(random() % unsigned(q->RecordCount())) + 1);
      *id = q->FieldByName("id")->AsInteger();
      q->Edit();
      q->FieldByName("v")->SetAsString(value);
      q->Post();
      EXPECT_EQ(q->State(), dsBrowse);
      posted = true;
    }
    table->Close();
    settle();
    return posted;
  }

  // A statement that ignores its cancel, its result left: the connection is given up after its
  // bound, and the user told. The work of its transaction is gone once its backend has ended:
  // until then its locks would hold the next steps' writes of the same rows.
  void StubbornLeft() {
    const int pid = W->MYSID;
    // The bound of a statement that ignores its cancel, short for the test's sake, and only here:
    // a loaded machine may take more than that to end a statement that honours its cancel (a
    // half-read result left), which the program then rightly waits for. The connection is given
    // up at the end of this step, and the next log-on has the program's own bound.
    W->dbsMain->CancelGraceMilliseconds = 1000;
    sqlwindow::Run(S, kStubbornStatement);
    EXPECT_TRUE(W->dbsMain->Streaming());
    ASSERT_TRUE(stubbornLoops(W));
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    QTest::keyClick(S->fraData->grdData1, Qt::Key_Escape);
    settle();
    EXPECT_EQ(prompts.count(), 1);
    ASSERT_TRUE(releaseStubborn(pid));
  }

  // The server ends the window's backend (as a restart does); the next statement finds it.
  void BackendTerminated() {
    sql("SELECT pg_terminate_backend(" + std::to_string(W->MYSID) + ")");
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    sqlwindow::Run(S, "select 1 as one");
    settle();
    EXPECT_EQ(prompts.count(), 1);
    if (prompts.count()) {
      EXPECT_TRUE(prompts.asked()[0].Text.startsWith("データベースとの接続が切れました。"))
          << prompts.asked()[0].Text.toStdString();
    }
  }

  // The lost connection's windows go, and the user logs on again.
  void LogOnAgain(TModel& model) {
    for (TfrmSQL* window : {S, S2}) window->Close();
    model.pending.reset();
    model.savepoints.clear();
    CloseConnectionWindow(model);
    OpenWindows(model.held);
  }

  // A result of a million rows opened in the SQL window and left in one of several ways.
  void HalfReadAndLeave(int way) {
    sqlwindow::Run(S, "select g from generate_series(1, 1000000) g");
    EXPECT_TRUE(W->dbsMain->Streaming());
    switch (way) {
      case 0:
        sqlwindow::Run(S, "select 1 as one");
        break;
      case 1:
        sqlwindow::Run(S2, "select count(*) from m");
        break;
      case 2:
        QTest::keyClick(S->fraData->grdData1, Qt::Key_Escape);
        break;
      default:
        S->Close();
        settle();
        S = sqlwindow::Open(W);
        S->fraData->btnUpdate->setChecked(true);
        break;
    }
    settle();
  }

  // The window's sign of an open transaction follows the server's state, once the access
  // layer's word of it has arrived.
  void CheckTheSign(const TModel& model, const std::string& where) {
    const auto shows = [&] { return W->TaskButton()->text().startsWith("●"); };
    QTest::qWaitFor([&] { return shows() == model.InTransaction(); }, WaitLimit(5000));
    ASSERT_EQ(shows(), model.InTransaction()) << where;
    ASSERT_EQ(W->TaskButton()->toolTip().contains("トランザクション中"), model.InTransaction())
        << where;
  }

  // Whether the close or the switch of automatic commit asks about the transaction's changes (as
  // the window judges them from the server): it must whenever the model's transaction changed
  // something.
  bool AsksAboutChanges(const TModel& model) {
    const bool asks = model.InTransaction() && W->dbsMain->HoldsChanges();
    EXPECT_TRUE(asks || !model.HoldsChanges()) << "changes left unasked";
    return asks;
  }

  void CloseConnectionWindow(const TModel& model) {
    QPointer<TfrmObject> closing(W);
    // Changes the transaction holds are asked about; the model drops them.
    ScriptedPrompts prompts;
    if (AsksAboutChanges(model)) prompts.answer(IDNO);
    W->MdiWindow()->close();
    settle();
    EXPECT_TRUE(closing.isNull() || !closing->isVisible());
  }

  // Reads of the program's own: the tree's tables, the table editor of m on its data page and on
  // its definition page, each read again. They change nothing and begin nothing.
  void Browse() {
    if (TqoTreeNode* node = tablesNode(W)) click(W, node);
    settle();
    QPointer<TfrmTable> table = qobject_cast<TfrmTable*>(
        W->OpenObject(ot::Table, "public", "m", omData, false, 1000, -1, QString()));
    if (table.isNull()) {
      ADD_FAILURE() << "no table editor";
      return;
    }
    table->fraDataPage->btnExec->click();
    settle();
    table->pagObject->setCurrentIndex(0);
    settle();
    table->Close();
    settle();
  }

  // The switch of automatic commit through the options command, to On: the user answers Answer
  // when asked about the transaction's changes; a cancel keeps automatic commit off.
  void SwitchAutomaticCommit(TModel& model, bool on, int answer) {
    // The options dialog, closed with OK after its box was set.
    Neighbours.frmOption.ShowWindow = [on] {
      AppOption.UpdateToCommit = on;
      return true;
    };
    main->cmbDBNameChange();
    EXPECT_TRUE(main->actToolOption->isEnabled());
    const bool asks = on && model.held && AsksAboutChanges(model);
    ScriptedPrompts prompts;
    if (asks) prompts.answer(answer);
    main->actToolOption->trigger();
    settle();
    if (!on) {
      model.held = true;
    } else if (model.held && !(asks && answer == IDCANCEL)) {
      model.held = false;
      if (asks && answer == IDNO)
        model.End();
      else
        model.Commit();
    }
    EXPECT_EQ(AppOption.UpdateToCommit, !model.held);
    EXPECT_EQ(W->dbsMain->TxOptions.AutoCommit, !model.held);
    if (asks && prompts.count()) {
      EXPECT_TRUE(prompts.asked()[0].Text.contains(W->ConnectionText()))
          << prompts.asked()[0].Text.toStdString();
    }
  }

  // Which kind of step ran in which state (in the user's transaction or not).
  using Coverage = std::map<std::string, std::set<bool>>;

  // The kind of step of each case of the walk.
  static constexpr const char* kKinds[] = {"insert",
                                           "insert",
                                           "failing insert",
                                           "typo",
                                           "statement timeout",
                                           "grid post",
                                           "grid post",
                                           "data page post",
                                           "typed begin",
                                           "typed commit",
                                           "typed rollback",
                                           "typed savepoint",
                                           "typed release or rollback to",
                                           "compile",
                                           "half-read result left",
                                           "half-read result left",
                                           "statement ignoring its cancel",
                                           "backend terminated",
                                           "browse",
                                           "browse",
                                           "main window's commit",
                                           "main window's rollback",
                                           "switch of automatic commit",
                                           "close and connect again",
                                           "close and connect again"};
  static constexpr int kCases = int(std::size(kKinds));

  // The kinds meant to run in a state (in the user's transaction or not).
  static bool MeantFor(const std::string& kind, bool inTransaction) {
    return inTransaction || (kind != "typed savepoint" && kind != "typed release or rollback to");
  }

  // The next case: a quarter of the time any, else one whose kind has not run in the state the
  // connection is in yet (or the step that makes it possible: rows to work on, a savepoint to go
  // back to, a transaction), so that a walk of a few dozen steps covers every kind in every state
  // it is meant for.
  static int Pick(std::mt19937_64& random, const TModel& model, const Coverage& coverage) {
    const int any = int(random() % kCases);
    if (random() % 4 == 0) return any;
    const bool in = model.InTransaction();
    const auto ran = [&](const std::string& kind, bool state) {
      const auto it = coverage.find(kind);
      return it != coverage.end() && it->second.count(state);
    };
    const int from = int(random() % kCases);
    for (int i = 0; i < kCases; ++i) {
      const int c = (from + i) % kCases;
      const std::string kind = kKinds[c];
      if (!MeantFor(kind, in) || ran(kind, in)) continue;
      if ((kind == "failing insert" || kind == "grid post" || kind == "data page post") &&
          model.Seen().rows.empty())
        return 0;
      if (kind == "typed release or rollback to" && model.savepoints.empty()) return 11;
      return c;
    }
    // Everything ran in this state: on to the other one, where something is left.
    for (const char* kind : kKinds)
      if (MeantFor(kind, !in) && !ran(kind, !in)) return in ? 9 : 8;
    return any;
  }

  // Runs Steps random operations of the seed, checking the model after each.
  void Walk(const bool held, unsigned long long seed, int steps, Coverage& coverage) {
    std::cout << "model seed (" << (held ? "held" : "automatic commit") << "): " << seed
              << std::endl;
    RecordProperty(held ? "seed_held" : "seed_autocommit", std::to_string(seed));
    std::mt19937_64 random(seed);
    // Each seed starts from the same work.
    sql(R"SQL(
      TRUNCATE m;
      CREATE OR REPLACE FUNCTION public.calc(a integer) RETURNS integer LANGUAGE plpgsql
        AS $$BEGIN
        RETURN a * 2;
      END$$)SQL");
    TModel model;
    model.held = held;
    OpenWindows(held);
    model.End();
    int nextId = 0, nextValue = 0, nextSavepoint = 0;
    std::vector<QString> savepointNames;

    for (int step = 0; step < steps; ++step) {
      QString did;
      std::string kind;
      const bool inTransaction = model.InTransaction();
      switch (Pick(random, model, coverage)) {
        case 0:
        case 1: {
          const int id = ++nextId;
          const QString v = "i" + QString::number(id);
          TfrmSQL* window = random() % 2 ? S : S2;  // this window or another one
          kind = "insert";
          did = QString("insert %1 from %2").arg(id).arg(window == S ? "S" : "S2");
          EXPECT_EQ(runAnswered(window, QString("insert into m values (%1, '%2')").arg(id).arg(v)),
                    " SQLを実行しました。\r\n(対象：1 レコード )");
          model.Work().rows[id] = v;
          break;
        }
        case 2: {
          if (model.Seen().rows.empty()) continue;
          const int id = model.Seen().rows.begin()->first;
          kind = "failing insert";
          did = QString("failing insert %1").arg(id);
          EXPECT_TRUE(runAnswered(S, QString("insert into m values (%1, 'x')").arg(id))
                          .startsWith("ERROR: duplicate key"));
          break;
        }
        case 3: {
          // A typo the server refuses before it runs anything, alone or in a script whose
          // first statement would have changed a row.
          const bool script = random() % 2;
          kind = "typo";
          did = script ? "typo in a script" : "typo";
          const QString error = runAnswered(S, script ? "update m set v = 'lost';\nselect 1 frm m"
                                                      : "update m set v = 'lost' wher id = 1");
          EXPECT_TRUE(error.startsWith("ERROR: syntax error")) << error.toStdString();
          break;
        }
        case 4: {
          // A statement that runs out of its time after it changed rows.
          kind = "statement timeout";
          did = "statement timeout";
          // The setting is the user's own statement.
          runAnswered(S, "set statement_timeout = '200ms'");
          model.UsersWork();
          const QString error =
              runAnswered(S, "update m set v = 'lost' where pg_catalog.pg_sleep(0.5) is not null");
          runAnswered(S, "reset statement_timeout");
          if (!model.Seen().rows.empty()) {
            EXPECT_EQ(error, "ERROR: canceling statement due to statement timeout");
          }
          break;
        }
        case 5:
        case 6: {
          const int path = int(random() % 5);
          const QString v = "g" + QString::number(++nextValue);
          int id = 0;
          kind = "grid post";
          did = QString("grid post by path %1").arg(path);
          // The grid's rows come from the user's query.
          model.UsersWork();
          // Without rows the user's query still ran, and what it did is checked all the same.
          if (!GridPost(random, path, v, &id)) {
            kind.clear();
            did = "grid query without rows";
            break;
          }
          model.Work().rows[id] = v;
          break;
        }
        case 7: {
          const QString v = "d" + QString::number(++nextValue);
          int id = 0;
          kind = "data page post";
          did = "data page post";
          if (!DataPagePost(random, v, &id)) {
            kind.clear();
            did = "data page without rows";
            break;
          }
          model.Work().rows[id] = v;
          break;
        }
        case 8: {
          kind = "typed begin";
          did = "typed begin";
          runAnswered(S, "begin");
          model.Begin();
          break;
        }
        case 9: {
          const bool end = random() % 2;
          kind = "typed commit";
          did = end ? "typed end" : "typed commit";
          runAnswered(S, end ? "end" : "commit");
          model.Commit();
          break;
        }
        case 10: {
          const bool abort = random() % 2;
          kind = "typed rollback";
          did = abort ? "typed abort" : "typed rollback";
          runAnswered(S, abort ? "abort" : "rollback");
          model.End();
          break;
        }
        case 11: {
          if (!model.InTransaction()) continue;
          const QString name = "sp" + QString::number(++nextSavepoint);
          kind = "typed savepoint";
          did = "typed savepoint " + name;
          runAnswered(S, "savepoint " + name);
          model.savepoints.push_back(*model.pending);
          savepointNames.push_back(name);
          break;
        }
        case 12: {
          if (model.savepoints.empty()) continue;
          const bool release = random() % 2;
          const QString name = savepointNames.back();
          kind = "typed release or rollback to";
          did = (release ? "typed release " : "typed rollback to ") + name;
          runAnswered(S, (release ? "release savepoint " : "rollback to savepoint ") + name);
          if (release) {
            model.savepoints.pop_back();
            savepointNames.pop_back();
          } else {
            *model.pending = model.savepoints.back();
          }
          break;
        }
        case 13: {
          const bool fails = random() % 2;
          const int from = model.Seen().factor, to = from == 2 ? 3 : 2;
          kind = "compile";
          did = fails ? "failing compile" : "clean compile";
          const QString message = compileCalc(W, "a * " + QString::number(from),
                                              (fails ? "a * * " : "a * ") + QString::number(to));
          EXPECT_EQ(message.startsWith("ERROR: "), fails) << message.toStdString();
          if (!fails) model.Work().factor = to;
          break;
        }
        case 14:
        case 15: {
          const int way = int(random() % 4);
          kind = "half-read result left";
          did = QString("half-read result left by way %1").arg(way);
          model.UsersWork();
          HalfReadAndLeave(way);
          break;
        }
        case 16: {
          kind = "statement ignoring its cancel";
          did = "statement ignoring its cancel, left";
          StubbornLeft();
          LogOnAgain(model);
          break;
        }
        case 17: {
          kind = "backend terminated";
          did = "backend terminated";
          BackendTerminated();
          LogOnAgain(model);
          break;
        }
        case 18:
        case 19: {
          kind = "browse";
          did = "browse";
          Browse();
          break;
        }
        case 20: {
          kind = "main window's commit";
          did = "main window's commit";
          main->SelectDBForm(W);
          main->actDBCommit->trigger();
          settle();
          model.Commit();
          break;
        }
        case 21: {
          kind = "main window's rollback";
          did = "main window's rollback";
          main->SelectDBForm(W);
          main->actDBRollback->trigger();
          // The grids whose edits went back read again.
          settle();
          model.End();
          break;
        }
        case 22: {
          const bool on = model.held;
          const int answer = std::vector<int>{IDYES, IDNO, IDCANCEL}[random() % 3];
          kind = "switch of automatic commit";
          did = QString("automatic commit switched %1, answering %2")
                    .arg(on ? "on" : "off")
                    .arg(answer);
          SwitchAutomaticCommit(model, on, answer);
          break;
        }
        default: {
          kind = "close and connect again";
          did = "close and connect again";
          CloseConnectionWindow(model);
          model.pending.reset();
          model.savepoints.clear();
          OpenWindows(model.held);
          model.End();
          break;
        }
      }
      if (!kind.empty()) coverage[kind].insert(inTransaction);
      if (model.savepoints.empty()) savepointNames.clear();
      const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step) +
                                ": " + did.toStdString();
      ASSERT_FALSE(HasFailure()) << where;
      CheckTheSession(model, where);
      ASSERT_FALSE(HasFailure()) << where;
      CheckTheSign(model, where);
      ASSERT_FALSE(HasFailure()) << where;
      ASSERT_EQ(Committed(), model.committed.Text()) << where;
      ASSERT_EQ(SeenByTheWindow(), model.Seen().Text()) << where;
    }
    CloseConnectionWindow(model);
  }

  // Every kind of step ran in every state it is meant for.
  static void CheckCoverage(const Coverage& coverage) {
    const std::set<std::string> kinds(std::begin(kKinds), std::end(kKinds));
    for (const std::string& kind : kinds) {
      for (const bool state : {false, true}) {
        if (!MeantFor(kind, state)) continue;
        const auto it = coverage.find(kind);
        EXPECT_TRUE(it != coverage.end() && it->second.count(state))
            << kind << (state ? " in a transaction" : " outside a transaction") << " never ran";
      }
    }
  }

  // A fixed seed, after which every kind of step must have run in every state it is meant for.
  void WalkSeed(bool held, unsigned long long seed) {
    Coverage coverage;
    Walk(held, seed, 80, coverage);
    if (HasFatalFailure()) return;
    CheckCoverage(coverage);
  }

  void WalkRandom(bool held) {
    const char* given = std::getenv("TARVENIX_MODEL_SEED");
    const unsigned long long seed =
        given ? std::strtoull(given, nullptr, 10) : std::random_device{}();
    Coverage coverage;
    Walk(held, seed, 30, coverage);
  }

  TfrmObject* W = nullptr;
  TfrmSQL* S = nullptr;
  TfrmSQL* S2 = nullptr;
};

TEST_F(ConnectionModel, AFirstFixedSeedWithAutomaticCommit) {
  WalkSeed(false, 1);
}

TEST_F(ConnectionModel, ASecondFixedSeedWithAutomaticCommit) {
  WalkSeed(false, 2);
}

TEST_F(ConnectionModel, AFirstFixedSeedWithoutAutomaticCommit) {
  WalkSeed(true, 1);
}

TEST_F(ConnectionModel, ASecondFixedSeedWithoutAutomaticCommit) {
  WalkSeed(true, 2);
}

TEST_F(ConnectionModel, ARandomSeedWithAutomaticCommit) {
  WalkRandom(false);
}

TEST_F(ConnectionModel, ARandomSeedWithoutAutomaticCommit) {
  WalkRandom(true);
}

}  // namespace
}  // namespace tvxtest
