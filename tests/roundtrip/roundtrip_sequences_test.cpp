// Sequences keep their place through round trips: a schema's objects scripted through the
// connection window, replayed in an empty database, scripted again from there and replayed
// again, three times; every sequence, in every state a sequence can be in, hands out next in
// each replay what it hands out in the original, and the structure stays pg_dump's.
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "platform/ui/messagebox.h"
#include "roundtrip/roundtrip_support.h"
#include "roundtrip/roundtrip_windows.h"
#include "services/qosub_tooloptions.h"
#include "sqltools/fcomp.h"
#include "support/prompts.h"
#include "workspace/connection_fixture.h"
#include "workspace/fobject.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QToolButton>

#include <set>

namespace tvxtest::roundtrip {
namespace {

const char* const kSchema = "Sq a'b";

// Every state a sequence's position can be in, and the sequences of columns.
const char* const kSequences = R"SQL(
CREATE SCHEMA "Sq a'b";
SET search_path = "Sq a'b";
CREATE SEQUENCE never_called;
CREATE SEQUENCE started START 100;
CREATE SEQUENCE called;
SELECT nextval('called') FROM generate_series(1, 3);
CREATE SEQUENCE set_false;
SELECT setval('set_false', 40, false);
CREATE SEQUENCE set_true;
SELECT setval('set_true', 40, true);
CREATE SEQUENCE restarted;
SELECT nextval('restarted');
ALTER SEQUENCE restarted RESTART WITH 522;
CREATE SEQUENCE descending INCREMENT -3 MINVALUE -100 MAXVALUE -1 START -1;
SELECT nextval('descending') FROM generate_series(1, 2);
CREATE SEQUENCE cycling AS integer INCREMENT 5 MINVALUE 1 MAXVALUE 12 CYCLE;
SELECT nextval('cycling') FROM generate_series(1, 3);
CREATE SEQUENCE cycled_down INCREMENT -2 MINVALUE 1 MAXVALUE 9 START 3 CYCLE;
SELECT nextval('cycled_down') FROM generate_series(1, 2);
CREATE TABLE orders (id serial PRIMARY KEY, v text);
INSERT INTO orders (v) SELECT 'x' FROM generate_series(1, 7);
CREATE TABLE events (id int GENERATED ALWAYS AS IDENTITY (START 10 INCREMENT 10), v text);
INSERT INTO events (v) SELECT 'y' FROM generate_series(1, 4);
)SQL";

const char* const kNames[] = {"never_called", "started",       "called",       "set_false",
                              "set_true",     "restarted",     "descending",   "cycling",
                              "cycled_down",  "orders_id_seq", "events_id_seq"};

class SequenceTrips : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFailure()) return;
    PrepareProgram();
    major_ = std::stoi(observer().scalar("SHOW server_version_num")) / 10000;
    file_ = currentEnvironment().root() + "/trip.sql";
  }

  // Scripts every object of the schema's node of Database into the file, as a user does.
  void ScriptSchema(const std::string& Database) {
    auto* window = new TfrmObject(main.get(), host(), port(), QString::fromStdString(Database),
                                  QStringLiteral("public"), user(), password());
    TqoTreeView* tree = window->lstTree;
    tree->SetSelected(tree->Nodes().front());
    TqoTreeNode* node = tree->Nodes().front()->FindName(QString::fromUtf8(kSchema), false);
    ASSERT_NE(node, nullptr);
    tree->SetSelected(node);
    for (int i = 0; i < window->lstObject->ItemCount(); ++i)
      window->lstObject->Item(i)->SetSelected(true);
    QFile::remove(file_);
    RunScriptCommand(window->actScript, file_, false);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(QFile::exists(file_));
  }

  std::string Script() const {
    QFile file(file_);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }

  std::string Dump(const std::string& Database) const {
    std::string text = DumpSchema(Database, major_);
    for (size_t at = text.find(Database); at != std::string::npos; at = text.find(Database, at))
      text.replace(at, Database.size(), "<database>");
    return text;
  }

  int major_ = 15;
  QString file_;
};

TEST_F(SequenceTrips, EverySequenceHandsOutTheSameNumbersAfterThreeRoundTrips) {
  observer().exec(kSequences);
  const std::string original = db->name();
  std::vector<std::unique_ptr<ScratchDatabase>> replays;
  std::string from = original;
  for (int trip = 1; trip <= 3; ++trip) {
    SCOPED_TRACE("trip " + std::to_string(trip));
    ASSERT_NO_FATAL_FAILURE(ScriptSchema(from));
    replays.push_back(std::make_unique<ScratchDatabase>("tvx_seqtrip"));
    const std::string into = replays.back()->name();
    replays.back()->session().exec("CREATE SCHEMA \"Sq a'b\"");
    // The second trip runs through the program's own script runner, the others through psql.
    const std::string error =
        trip == 2 ? RunWithScriptRunner(main.get(), host(), port(), into, user(), password(), file_)
                  : ReplayWithPsql(into, file_.toStdString(), major_);
    ASSERT_EQ(error, "") << Script();
    const std::vector<TDifference> differences =
        CompareDumps(ParseSchemaDump(Dump(original)), ParseSchemaDump(Dump(into)));
    EXPECT_TRUE(differences.empty()) << Describe(differences) << Script();
    from = into;
  }

  // Each sequence of each replay hands out the numbers the original's hands out, the step after
  // the next one included (a wrong increment or a missed cycle shows there).
  const auto numbers = [](const ScratchDatabase& database) {
    std::vector<std::string> handed;
    for (const char* name : kNames)
      handed.push_back(database.session().scalar(std::string("SELECT nextval('\"Sq a''b\".") +
                                                 name + "') || ' ' || nextval('\"Sq a''b\"." +
                                                 name + "')"));
    return handed;
  };
  const std::vector<std::string> expected = numbers(*db);
  EXPECT_EQ(expected[0], "1 2");
  EXPECT_EQ(expected[5], "522 523");
  EXPECT_EQ(expected[7], "1 6");
  for (size_t i = 0; i < replays.size(); ++i) {
    const std::vector<std::string> handed = numbers(*replays[i]);
    for (size_t s = 0; s < std::size(kNames); ++s)
      EXPECT_EQ(handed[s], expected[s]) << kNames[s] << " after " << i + 1 << " round trips";
  }
}

// The object comparison holds two sequences equal when they hand out the same number next,
// whichever of the two positions that hand it out each is in (one restarted at 522, the other
// having handed out 521), and different when they do not.
TEST_F(SequenceTrips, TheComparisonComparesWhatTheSequencesHandOutNext) {
  observer().exec(R"SQL(
    CREATE SCHEMA s1; CREATE SCHEMA s2;
    CREATE SEQUENCE s1.pos; SELECT nextval('s1.pos'); ALTER SEQUENCE s1.pos RESTART WITH 522;
    CREATE SEQUENCE s2.pos; SELECT setval('s2.pos', 521);
    CREATE SEQUENCE s1.off; SELECT setval('s1.off', 5);
    CREATE SEQUENCE s2.off; SELECT setval('s2.off', 6);
  )SQL");
  TfrmObject* window = connect();
  ASSERT_NE(window, nullptr);
  auto* comparison = static_cast<TfrmComp*>(TfrmComp::Create(window));
  ASSERT_NE(comparison, nullptr);
  comparison->cmbSchema1->setEditText("s1");
  comparison->cmbSchema2->setEditText("s2");
  comparison->btnSeq->setChecked(true);
  CompOption = {true, true, true, true};
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  comparison->btnExecClick();
  std::set<std::string> rows;
  for (int i = 0; i < comparison->lstComp->ItemCount(); ++i) {
    const TqoListItem* item = comparison->lstComp->Item(i);
    rows.insert((item->Caption() + ": " + item->SubItem(4)).toStdString());
  }
  EXPECT_EQ(rows, (std::set<std::string>{"pos: 内容一致", "off: 内容不一致"}));
}

}  // namespace
}  // namespace tvxtest::roundtrip
