// What the newer servers attach to tables and columns, scripted and replayed: a schema in the
// shape of a real one (films, payments in partitions, a table with children) with, as far as
// the server has them, stored and virtual generated columns, identity and uuidv7() defaults,
// named, unchecked and NO INHERIT NOT NULL constraints (also of partitions and children), checks
// and foreign keys that are never checked, keys over periods, checks the rows break (NOT VALID),
// the MAINTAIN privilege and a foreign table (whose rows are its server's, not the script's). The
// whole schema, unlogged sequences included, is scripted with its rows through the connection
// window, run in an empty database by psql and by the program's script runner, and both are
// compared with the original object by object through the server's own functions
// (pg_get_constraintdef, pg_get_expr, attgenerated, conenforced, convalidated, the names), so that
// the comparison does not wait for a pg_dump of the server's major.
#include "roundtrip/roundtrip_catalog.h"
#include "roundtrip/roundtrip_support.h"
#include "roundtrip/roundtrip_windows.h"

#include "controls/qocomctrls.h"
#include "platform/ui/textfile.h"
#include "services/qosub_options.h"
#include "workspace/connection_fixture.h"

#include <QFile>

#include <unistd.h>

namespace tvxtest::roundtrip {
namespace {

const std::string kSchema = "Sch 新 a'b";

// What the schema stands on in the original and in each replay: a foreign server.
constexpr const char* kContext = R"SQL(
CREATE EXTENSION IF NOT EXISTS file_fdw WITH SCHEMA public;
CREATE SERVER feed_files FOREIGN DATA WRAPPER file_fdw;
)SQL";

// What every server of the suite has (12 on).
constexpr const char* kFixture = R"SQL(
CREATE TABLE {S}.film (
  film_id int GENERATED ALWAYS AS IDENTITY CONSTRAINT film_pkey PRIMARY KEY,
  title text NOT NULL,
  rate numeric(4,2) NOT NULL DEFAULT 4.99,
  length int,
  seconds int GENERATED ALWAYS AS (length * 60) STORED,
  CONSTRAINT "rate's range" CHECK (rate >= 0)
);
COMMENT ON CONSTRAINT "rate's range" ON {S}.film IS 'レート';
INSERT INTO {S}.film (title, rate, length) VALUES ('a', 1, -5), ('b''s', 2.5, 100);
ALTER TABLE {S}.film ADD CONSTRAINT film_length CHECK (length > 0) NOT VALID;
COMMENT ON CONSTRAINT film_length ON {S}.film IS '未検証';
CREATE TABLE {S}.rental (film_id int CONSTRAINT rental_film REFERENCES {S}.film);
INSERT INTO {S}.rental VALUES (1);
CREATE TABLE {S}.payment (
  payment_id int NOT NULL, customer_id int NOT NULL, amount numeric, paid date NOT NULL
) PARTITION BY RANGE (paid);
CREATE TABLE {S}.payment_p1 PARTITION OF {S}.payment
  FOR VALUES FROM ('2022-01-01') TO ('2022-02-01');
CREATE TABLE {S}.payment_p2 (
  payment_id int NOT NULL, customer_id int NOT NULL, amount numeric NOT NULL DEFAULT 0,
  paid date NOT NULL);
ALTER TABLE {S}.payment ATTACH PARTITION {S}.payment_p2
  FOR VALUES FROM ('2022-02-01') TO ('2022-03-01');
INSERT INTO {S}.payment VALUES (1, 1, 1.5, '2022-01-05'), (2, 2, 3, '2022-02-10');
CREATE TABLE {S}.parent (id int NOT NULL, note text);
CREATE TABLE {S}.child (extra int) INHERITS ({S}.parent);
ALTER TABLE ONLY {S}.child ALTER COLUMN note SET NOT NULL;
INSERT INTO {S}.parent VALUES (1, NULL);
INSERT INTO {S}.child VALUES (2, 'c', 3);
CREATE FOREIGN TABLE {S}.feed (n int NOT NULL, label text) SERVER feed_files
  OPTIONS (program 'printf ''1,a\n2,b\n''', format 'csv');
GRANT SELECT ON {S}.feed TO {R};
)SQL";

// Unlogged sequences came with 15: one of its own, one a column owns, and the sequence of a
// serial column of an unlogged table, which the table makes unlogged.
constexpr const char* kFixture15 = R"SQL(
CREATE UNLOGGED SEQUENCE {S}.ticket_no START 100;
CREATE TABLE {S}.counter (id int);
CREATE SEQUENCE {S}.counter_id_seq OWNED BY {S}.counter.id;
ALTER SEQUENCE {S}.counter_id_seq SET UNLOGGED;
CREATE UNLOGGED TABLE {S}.scratch (id serial, note text);
INSERT INTO {S}.scratch (note) VALUES ('a');
)SQL";

// MAINTAIN came with 17.
constexpr const char* kFixture17 = R"SQL(
GRANT MAINTAIN ON {S}.film TO {R};
GRANT SELECT, MAINTAIN ON {S}.rental TO {R} WITH GRANT OPTION;
)SQL";

// What 18 attaches to tables and columns.
constexpr const char* kFixture18 = R"SQL(
ALTER TABLE {S}.film ADD COLUMN minutes int GENERATED ALWAYS AS (length * 60) VIRTUAL;
ALTER TABLE {S}.film ADD COLUMN uid uuid DEFAULT uuidv7();
CREATE TABLE {S}.film18 (
  film_id int CONSTRAINT "film id's nn" NOT NULL,
  title text CONSTRAINT title_required NOT NULL,
  code text NOT NULL NO INHERIT,
  length int,
  minutes int GENERATED ALWAYS AS (length * 60) VIRTUAL,
  note text,
  CONSTRAINT film18_len CHECK (length > 0) NOT ENFORCED,
  CONSTRAINT film18_film FOREIGN KEY (film_id) REFERENCES {S}.film (film_id) NOT ENFORCED
);
COMMENT ON CONSTRAINT title_required ON {S}.film18 IS '必須';
INSERT INTO {S}.film18 (film_id, title, code, length, note) VALUES (99, 't', 'c', -1, NULL);
ALTER TABLE {S}.film18 ADD CONSTRAINT "note's nn" NOT NULL note NOT VALID;
COMMENT ON CONSTRAINT "note's nn" ON {S}.film18 IS '未検証';
CREATE TABLE {S}.booking (
  room int4range, during daterange,
  CONSTRAINT booking_pk PRIMARY KEY (room, during WITHOUT OVERLAPS));
CREATE TABLE {S}.booking_use (
  room int4range, during daterange,
  CONSTRAINT booking_use_fk FOREIGN KEY (room, PERIOD during)
    REFERENCES {S}.booking (room, PERIOD during));
INSERT INTO {S}.booking VALUES ('[1,2)', '[2024-01-01,2024-02-01)');
INSERT INTO {S}.booking_use VALUES ('[1,2)', '[2024-01-05,2024-01-10)');
CREATE TABLE {S}.pay18 (id int CONSTRAINT pay18_id_required NOT NULL, at date NOT NULL)
  PARTITION BY RANGE (at);
CREATE TABLE {S}.pay18_a PARTITION OF {S}.pay18 (
  id WITH OPTIONS CONSTRAINT pay18_a_id_own NOT NULL) FOR VALUES FROM ('2022-01-01') TO ('2022-02-01');
CREATE TABLE {S}.pay18_b PARTITION OF {S}.pay18 FOR VALUES FROM ('2022-02-01') TO ('2022-03-01');
CREATE TABLE {S}.pay18_c (id int NOT NULL, at date NOT NULL);
ALTER TABLE {S}.pay18 ATTACH PARTITION {S}.pay18_c FOR VALUES FROM ('2022-03-01') TO ('2022-04-01');
CREATE TABLE {S}.kid18 (
  id int CONSTRAINT kid18_id_own NOT NULL, extra int CONSTRAINT "extra nn" NOT NULL
) INHERITS ({S}.parent);
)SQL";

// The partitions that were tables of their own before they were attached.
const char* const kAttached[] = {"payment_p2", "pay18_c"};

std::string QuoteIdent(const std::string& Name) {
  std::string quoted = "\"";
  for (char c : Name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + '"';
}

std::string QuoteLiteral(const std::string& Text) {
  std::string quoted = "'";
  for (char c : Text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + '\'';
}

void ReplaceAll(std::string& Text, const std::string& From, const std::string& To) {
  for (size_t at = Text.find(From); at != std::string::npos; at = Text.find(From, at + To.size()))
    Text.replace(at, From.size(), To);
}

// A partition made by PARTITION OF has its columns from its parent only; one attached from a
// table of its own may have had them as its own as well. Nothing else may differ (its NOT NULL
// constraints keep their names and stay its parent's only), and only for the attached
// partitions.
bool AttachedPartitionDifference(const TDifference& D) {
  for (const char* table : kAttached) {
    const std::string name = table;
    if (D.Key.rfind("col " + name + ".", 0) != 0) continue;
    std::string expected = D.Original;
    ReplaceAll(expected, "local=true inherited=1", "local=false inherited=1");
    if (expected != D.Original && expected == D.Replay) return true;
  }
  return false;
}

class NewerServers : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFailure()) return;
    roundtrip::PrepareProgram();
    major_ = serverMajor();
    role_ = "Gr nn a'b " + std::to_string(::getpid());
    const PgConn& admin = adminSession();
    admin.exec("DROP ROLE IF EXISTS " + QuoteIdent(role_));
    admin.exec("CREATE ROLE " + QuoteIdent(role_));
    scriptFile_ = currentEnvironment().root() + "/newer.sql";
  }

  void TearDown() override {
    ConnectionTest::TearDown();
    replays_.clear();
    try {
      adminSession().exec("DROP ROLE IF EXISTS " + QuoteIdent(role_));
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }

  std::string Sql(std::string Text) const {
    ReplaceAll(Text, "{S}", QuoteIdent(kSchema));
    ReplaceAll(Text, "{R}", QuoteIdent(role_));
    return Text;
  }

  std::string Fixture() const {
    return std::string(kFixture) + (major_ >= 15 ? kFixture15 : "") +
           (major_ >= 17 ? kFixture17 : "") + (major_ >= 18 ? kFixture18 : "");
  }

  // Every row of the schema's node, scripted into one file with the tables' rows, the
  // privileges and the storage clauses, as a user scripts a schema to build it elsewhere.
  void ScriptSchema(TfrmObject* Window) {
    TqoTreeView* tree = Window->lstTree;
    ASSERT_FALSE(tree->Nodes().isEmpty());
    tree->SetSelected(tree->Nodes().front());
    TqoTreeNode* node = tree->Nodes().front()->FindName(QString::fromStdString(kSchema), false);
    ASSERT_NE(node, nullptr);
    tree->SetSelected(node);
    TqoListView* list = Window->lstObject;
    list->clearSelection();
    for (int i = 0; i < list->ItemCount(); ++i) list->Item(i)->SetSelected(true);
    ASSERT_GT(list->SelCount(), 0);
    QFile::remove(scriptFile_);
    ASSERT_NO_FATAL_FAILURE(RunScriptCommand(Window->actScript, scriptFile_, false, true));
    ASSERT_TRUE(QFile::exists(scriptFile_));
  }

  // Only the tables Names of the schema, as a user scripts a few objects.
  void ScriptTables(TfrmObject* Window, const QStringList& Names) {
    TqoTreeView* tree = Window->lstTree;
    ASSERT_FALSE(tree->Nodes().isEmpty());
    TqoTreeNode* node = tree->Nodes().front()->FindName(QString::fromStdString(kSchema), false);
    ASSERT_NE(node, nullptr);
    tree->SetSelected(node);
    TqoListView* list = Window->lstObject;
    list->clearSelection();
    for (int i = 0; i < list->ItemCount(); ++i)
      if (Names.contains(list->Item(i)->Caption())) list->Item(i)->SetSelected(true);
    ASSERT_EQ(list->SelCount(), Names.size());
    QFile::remove(scriptFile_);
    ASSERT_NO_FATAL_FAILURE(RunScriptCommand(Window->actScript, scriptFile_, false, true));
    ASSERT_TRUE(QFile::exists(scriptFile_));
  }

  std::string ScriptText() const {
    QFile file(scriptFile_);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<no script>";
  }

  // An empty database with the schema, as the script expects to find it.
  const ScratchDatabase& NewReplay() {
    replays_.push_back(std::make_unique<ScratchDatabase>("tvx_replay"));
    PgConn connection = replays_.back()->connect();
    connection.exec("ALTER DATABASE " + replays_.back()->name() + " SET statement_timeout = '60s'");
    connection.exec(Sql(std::string("CREATE SCHEMA {S};") + kContext));
    return *replays_.back();
  }

  void ExpectSameAsOriginal(const ScratchDatabase& Replay, const char* How) {
    const std::vector<TDifference> differences =
        Unexpected(CompareCatalogs(ReadCatalog(db->connInfo(), kSchema, major_),
                                   ReadCatalog(Replay.connInfo(), kSchema, major_)),
                   AttachedPartitionDifference);
    EXPECT_TRUE(differences.empty()) << How << ":\n"
                                     << Describe(differences) << "==== the script:\n"
                                     << ScriptText();
  }

  int major_ = 15;
  std::string role_;
  QString scriptFile_;
  std::vector<std::unique_ptr<ScratchDatabase>> replays_;
};

TEST_F(NewerServers, ASchemaScriptedWithItsRowsComesBackObjectByObject) {
  ASSERT_NO_THROW(db->session().exec(Sql("CREATE SCHEMA {S};" + (kContext + Fixture()))));
  TfrmObject* window = connect(QStringLiteral("public"));
  ASSERT_NE(window, nullptr);
  ASSERT_NO_FATAL_FAILURE(ScriptSchema(window));

  const ScratchDatabase& byPsql = NewReplay();
  const std::string psqlError = ReplayWithPsql(byPsql.name(), scriptFile_.toStdString(), major_);
  EXPECT_EQ(psqlError, "") << ScriptText();
  if (psqlError.empty()) ExpectSameAsOriginal(byPsql, "run by psql");

  const ScratchDatabase& byRunner = NewReplay();
  const std::string runnerError = RunWithScriptRunner(main.get(), host(), port(), byRunner.name(),
                                                      user(), password(), scriptFile_);
  EXPECT_EQ(runnerError, "") << ScriptText();
  if (runnerError.empty()) ExpectSameAsOriginal(byRunner, "run by the program's script runner");

  // The comparison sees what it is meant to: the features of the server are in the original.
  const TCatalog original = ReadCatalog(db->connInfo(), kSchema, major_);
  EXPECT_NE(original.at("col film.seconds").find("generated=s"), std::string::npos);
  EXPECT_NE(original.at("rows child").find("<extra>3</extra>"), std::string::npos);
  // The foreign table has rows to read, which are its server's, not the script's to write.
  EXPECT_EQ(db->session().scalar(Sql("SELECT count(*) FROM {S}.feed")), "2");
  EXPECT_NE(original.at("rel feed").find("kind=f"), std::string::npos);
  if (major_ >= 15) {
    for (const char* sequence : {"rel ticket_no", "rel counter_id_seq", "rel scratch_id_seq"})
      EXPECT_NE(original.at(sequence).find("persistence=u"), std::string::npos)
          << original.at(sequence);
  }
  if (major_ >= 17) {
    EXPECT_NE(original.at("rel film").find("=m/"), std::string::npos) << original.at("rel film");
  }
  if (major_ >= 18) {
    EXPECT_NE(original.at("col film.minutes").find("generated=v"), std::string::npos);
    EXPECT_NE(original.at("con film18.note's nn").find("validated=false"), std::string::npos);
    EXPECT_NE(original.at("con film18.film18_len").find("enforced=false"), std::string::npos);
    EXPECT_NE(original.at("con booking.booking_pk").find("WITHOUT OVERLAPS"), std::string::npos);
    EXPECT_NE(original.at("con pay18_c.pay18_c_id_not_null").find("local=false"),
              std::string::npos);
    EXPECT_NE(original.at("con payment_p2.payment_p2_payment_id_not_null").find("local=false"),
              std::string::npos);
    EXPECT_NE(original.at("con pay18_a.pay18_a_id_own").find("local=true inherited=1"),
              std::string::npos);
  }
}

// A table scripted on its own makes the sequence its column owns as the original is: an unlogged
// one stays unlogged, whether the user made it so or the unlogged table did.
TEST_F(NewerServers, ATableScriptedAloneMakesItsOwnSequenceAsItIs) {
  if (major_ < 15) GTEST_SKIP() << "unlogged sequences came with 15";
  ASSERT_NO_THROW(db->session().exec(Sql("CREATE SCHEMA {S};" + (kContext + Fixture()))));
  TfrmObject* window = connect(QStringLiteral("public"));
  ASSERT_NE(window, nullptr);
  ASSERT_NO_FATAL_FAILURE(ScriptTables(window, {"counter", "scratch"}));
  const ScratchDatabase& replay = NewReplay();
  EXPECT_EQ(ReplayWithPsql(replay.name(), scriptFile_.toStdString(), major_), "") << ScriptText();
  const std::string persistence =
      "SELECT pg_catalog.string_agg(c.relname || '=' || c.relpersistence::text, ' ' ORDER BY c.relname) "
      "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE c.relkind = 'S' AND n.nspname = " +
      QuoteLiteral(kSchema);
  EXPECT_EQ(replay.connect().scalar(persistence), "counter_id_seq=u scratch_id_seq=u")
      << ScriptText();
}

}  // namespace
}  // namespace tvxtest::roundtrip
