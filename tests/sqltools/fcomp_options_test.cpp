// The script options a comparison writes its scripts with (no schema names, no indexes, no rows)
// are its own: a script output started in another connection window while the comparison waits
// on the server writes with the user's options, and the user's options are as they were.
#include "sqltools/fcomp.h"

#include "controls/qocomctrls.h"
#include "editors/objects/entrypoints.h"
#include "editors/tables/entrypoints.h"
#include "fcomp_rows.h"
#include "platform/ui/jobs.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_tooloptions.h"
#include "sqltools_fixture.h"
#include "workspace/neighbours.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <set>
#include <string>

namespace tvxtest {
namespace {

const char* const kTwoSchemas = R"SQL(
CREATE SCHEMA s1; CREATE SCHEMA s2;
CREATE SEQUENCE s1.seq; CREATE SEQUENCE s2.seq;
CREATE TABLE s1.t (id int PRIMARY KEY, v text);
CREATE INDEX t_v ON s1.t (v);
INSERT INTO s1.t VALUES (1, 'one');
)SQL";

class ComparisonOptions : public SqlToolsTest {
 protected:
  void SetUp() override {
    SqlToolsTest::SetUp();
    AppOption.ShowLevel0 = AppOption.ShowLevel1 = true;
    AppOption.TreeSort = 0;
    AppOption.UseLowerName = false;
    if (HasFailure()) return;
    RegisterTableEditors();
    RegisterObjectEditors();
    observer().exec(kTwoSchemas);
    CompOption = {true, true, true, true};
    // The user's options: every name with its schema, the indexes and the rows of a table.
    ScriptOption = TScriptOption{};
    ScriptOption.OneScript = true;
    ScriptOption.SameName = true;
    ScriptOption.Owner = 0;
    ScriptOption.Index = true;
    ScriptOption.Insert = true;
    Neighbours.frmScriptOption.ShowOutputWindow = [this](TfrmObject*, QString& path,
                                                         QString& table) {
      path = file;
      table.clear();
      return true;
    };
  }

  // Runs the event loop until Done holds, looking again each few milliseconds; false when it
  // did not come within the test's bound.
  static bool waitFor(const std::function<bool()>& Done) {
    if (Done()) return true;
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
      if (Done()) loop.quit();
    });
    look.start(5);
    QTimer::singleShot(WaitLimit(60000), &loop, &QEventLoop::quit);
    loop.exec();
    return Done();
  }

  // A second connection window whose list shows the tables of s1, table t selected.
  TfrmObject* tableOfAnotherWindow() {
    TfrmObject* other = connect();
    TqoTreeNode* node = other->lstTree->Nodes().front();
    for (const char* text : {"s1", "TABLE"}) node = node ? node->FindName(text, false) : nullptr;
    if (!node) {
      ADD_FAILURE() << "no node s1/TABLE";
      return other;
    }
    if (other->lstTree->Selected() == node)
      other->ShowObject(false);
    else
      other->lstTree->SetSelected(node);
    for (int i = 0; i < other->lstObject->ItemCount(); ++i)
      if (other->lstObject->Item(i)->Caption() == "t") other->lstObject->Item(i)->SetSelected(true);
    EXPECT_EQ(other->lstObject->SelectedItems().size(), 1);
    return other;
  }

  QString file = QDir::temp().filePath(
      QStringLiteral("tvx_fcomp_options_%1.sql").arg(QCoreApplication::applicationPid()));
};

TEST_F(ComparisonOptions, AScriptOutputWhileAComparisonWaitsWritesWithTheUsersOptions) {
  TfrmObject* other = tableOfAnotherWindow();
  auto* window = static_cast<TfrmComp*>(TfrmComp::Create(form));
  window->cmbSchema1->setEditText("s1");
  window->cmbSchema2->setEditText("s2");
  window->btnSeq->setChecked(true);
  QFile::remove(file);

  // The comparison reads where each sequence stands from the sequence itself: a transaction that
  // holds the sequence (a change of its owner, which changes nothing here) holds the comparison
  // there, after it has listed both sides.
  PgConn locker = db->connect();
  locker.exec("BEGIN; ALTER SEQUENCE s1.seq OWNER TO CURRENT_USER");
  const auto comparisonWaits = [this] {
    return observer().scalar(
               "SELECT count(*) FROM pg_locks WHERE NOT granted AND relation = "
               "'s1.seq'::regclass") == "1";
  };

  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  prompts.answer(IDOK);
  bool started = false;
  QTimer::singleShot(0, window, [&] {
    window->btnExec->trigger();
    started = true;
  });
  ASSERT_TRUE(waitFor([&] { return started && comparisonWaits(); }));
  ASSERT_EQ(jobs::Running(), 1);

  // Meanwhile the user's script output in the other window runs to its end.
  QTimer::singleShot(0, other, [other] { other->actScript->trigger(); });
  ASSERT_TRUE(waitFor([&] { return prompts.count() == 1; }));
  EXPECT_EQ(prompts.asked()[0].Text, "スクリプトが出力されました。");
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QString script = QString::fromUtf8(written.readAll());
  EXPECT_TRUE(script.contains("CREATE TABLE s1.t")) << script.toStdString();
  EXPECT_TRUE(script.contains(QRegularExpression("CREATE INDEX t_v\\s+ON s1\\.t\\s")))
      << script.toStdString();
  EXPECT_TRUE(script.contains("INSERT INTO s1.t VALUES(1,'one')")) << script.toStdString();
  EXPECT_TRUE(comparisonWaits());

  // The comparison goes on once the sequence is free, with its own options, and leaves the
  // user's as they were.
  locker.exec("COMMIT");
  ASSERT_TRUE(waitFor([&] { return jobs::Running() == 0 && prompts.count() == 2; }));
  EXPECT_EQ(prompts.asked()[1].Text, "オブジェクト比較を終了しました。");
  const std::multiset<std::string> rows = CompRows(window);
  EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()),
            (std::set<std::string>{"SEQUENCE seq() s1: 内容一致"}));
  EXPECT_EQ(ScriptOption.Owner, 0);
  EXPECT_TRUE(ScriptOption.Index);
  EXPECT_TRUE(ScriptOption.Insert);
  QFile::remove(file);
}

}  // namespace
}  // namespace tvxtest
