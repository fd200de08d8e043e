// A model of the user's work (committed, pending in the user's transaction, or gone) checked
// after every step of a random sequence of user operations through the real windows: grid posts
// from several paths, compiles that succeed or fail, typed BEGIN, COMMIT, END, ROLLBACK,
// SAVEPOINT, RELEASE and ROLLBACK TO, a half-read result opened and left in several ways,
// another window's statement and the connection window's close, under both settings of
// automatic commit. Each run takes a seed of its own and prints it; TARVENIX_MODEL_SEED runs a
// given seed again.
#include "connection_state_fixture.h"
#include "controls/qodbgrid.h"
#include "editors/objects/fsource.h"
#include "frames/rdata.h"
#include "services/qosub_objtype.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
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
  bool held = false;
  TWork committed;
  std::optional<TWork> pending;   // the user's open transaction
  std::vector<TWork> savepoints;  // typed savepoints, oldest first

  bool InTransaction() const { return pending.has_value(); }
  const TWork& Seen() const { return pending ? *pending : committed; }
  TWork& Work() { return pending ? *pending : committed; }  // where a change lands
  void Begin() {
    if (!pending) pending = committed;
  }
  void Commit() {
    if (pending) committed = *pending;
    End();
  }
  void End() {
    pending.reset();
    savepoints.clear();
    if (held) pending = committed;
  }
};

class ConnectionModel : public ConnectionState {
 protected:
  void SetUp() override {
    ConnectionState::SetUp();
    if (HasFailure()) return;
    sql("CREATE TABLE m (id int PRIMARY KEY, v text)");
  }

  void OpenWindows(bool held) {
    W = connectWith(!held);
    S = sqlwindow::Open(W);
    S->fraData->btnUpdate->setChecked(true);
    S2 = sqlwindow::Open(W);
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

  void CloseConnectionWindow() {
    QPointer<TfrmObject> closing(W);
    W->MdiWindow()->close();
    settle();
    EXPECT_TRUE(closing.isNull() || !closing->isVisible());
  }

  // Runs Steps random operations, checking the model after each.
  void Walk(bool held, int steps) {
    const char* given = std::getenv("TARVENIX_MODEL_SEED");
    const unsigned long long seed =
        given ? std::strtoull(given, nullptr, 10) : std::random_device{}();
    std::cout << "model seed (" << (held ? "held" : "automatic commit") << "): " << seed
              << std::endl;
    RecordProperty(held ? "seed_held" : "seed_autocommit", std::to_string(seed));
    std::mt19937_64 random(seed);
    TModel model;
    model.held = held;
    OpenWindows(held);
    model.End();
    int nextId = 0, nextValue = 0, nextSavepoint = 0;
    std::vector<QString> savepointNames;

    for (int step = 0; step < steps; ++step) {
      QString did;
      switch (random() % 14) {
        case 0:
        case 1: {
          const int id = ++nextId;
          const QString v = "i" + QString::number(id);
          TfrmSQL* window = random() % 2 ? S : S2;  // this window or another one
          did = QString("insert %1 from %2").arg(id).arg(window == S ? "S" : "S2");
          EXPECT_EQ(runAnswered(window, QString("insert into m values (%1, '%2')").arg(id).arg(v)),
                    " SQLを実行しました。\r\n(対象：1 レコード )");
          model.Work().rows[id] = v;
          break;
        }
        case 2: {
          if (model.Seen().rows.empty()) continue;
          const int id = model.Seen().rows.begin()->first;
          did = QString("failing insert %1").arg(id);
          EXPECT_TRUE(runAnswered(S, QString("insert into m values (%1, 'x')").arg(id))
                          .startsWith("ERROR: duplicate key"));
          break;
        }
        case 3:
        case 4: {
          const int path = int(random() % 5);
          const QString v = "g" + QString::number(++nextValue);
          int id = 0;
          did = QString("grid post by path %1").arg(path);
          if (!GridPost(random, path, v, &id)) continue;
          model.Work().rows[id] = v;
          break;
        }
        case 5: {
          did = "typed begin";
          runAnswered(S, "begin");
          model.Begin();
          break;
        }
        case 6: {
          const bool end = random() % 2;
          did = end ? "typed end" : "typed commit";
          runAnswered(S, end ? "end" : "commit");
          model.Commit();
          break;
        }
        case 7: {
          const bool abort = random() % 2;
          did = abort ? "typed abort" : "typed rollback";
          runAnswered(S, abort ? "abort" : "rollback");
          model.End();
          break;
        }
        case 8: {
          if (!model.InTransaction()) continue;
          const QString name = "sp" + QString::number(++nextSavepoint);
          did = "typed savepoint " + name;
          runAnswered(S, "savepoint " + name);
          model.savepoints.push_back(*model.pending);
          savepointNames.push_back(name);
          break;
        }
        case 9: {
          if (model.savepoints.empty()) continue;
          const bool release = random() % 2;
          const QString name = savepointNames.back();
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
        case 10: {
          const bool fails = random() % 2;
          const int from = model.Seen().factor, to = from == 2 ? 3 : 2;
          did = fails ? "failing compile" : "clean compile";
          const QString message = compileCalc(W, "a * " + QString::number(from),
                                              (fails ? "a * * " : "a * ") + QString::number(to));
          EXPECT_EQ(message.startsWith("ERROR: "), fails) << message.toStdString();
          if (!fails) model.Work().factor = to;
          break;
        }
        case 11:
        case 12: {
          const int way = int(random() % 4);
          did = QString("half-read result left by way %1").arg(way);
          HalfReadAndLeave(way);
          break;
        }
        default: {
          did = "close and connect again";
          CloseConnectionWindow();
          model.pending.reset();
          model.savepoints.clear();
          OpenWindows(held);
          model.End();
          break;
        }
      }
      if (model.savepoints.empty()) savepointNames.clear();
      const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step) +
                                ": " + did.toStdString();
      ASSERT_FALSE(HasFailure()) << where;
      ASSERT_EQ(Committed(), model.committed.Text()) << where;
      ASSERT_EQ(SeenByTheWindow(), model.Seen().Text()) << where;
      ASSERT_EQ(W->dbsMain->InTransaction(), model.InTransaction()) << where;
      ASSERT_FALSE(W->dbsMain->TransactionFailed()) << where;
      ASSERT_FALSE(W->dbsMain->Streaming()) << where;
    }
  }

  TfrmObject* W = nullptr;
  TfrmSQL* S = nullptr;
  TfrmSQL* S2 = nullptr;
};

TEST_F(ConnectionModel, RandomUserSequencesWithAutomaticCommit) {
  Walk(false, 40);
}

TEST_F(ConnectionModel, RandomUserSequencesInTheHeldTransaction) {
  Walk(true, 40);
}

}  // namespace
}  // namespace tvxtest
