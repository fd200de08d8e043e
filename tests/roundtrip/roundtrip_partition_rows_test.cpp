// The rows of partitioned tables in the script output, run again by psql. A partitioned table
// holds no rows of its own; its partitions do. Scripted alone, its data script holds every row
// of its partitions, written into the partitioned table, which routes each again; scripted with
// some of its partitions, each row is written once: by its partition when that one is scripted
// as well, by the nearest partitioned table of the run above it otherwise.
#include "roundtrip/roundtrip_support.h"
#include "roundtrip/roundtrip_windows.h"

#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "datatools/fsoption.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_options.h"
#include "support/prompts.h"
#include "support/scriptoptions.h"
#include "support/tempenv.h"
#include "workspace/connection_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QPushButton>

namespace tvxtest::roundtrip {
namespace {

// Three levels: by year, the year 2022 by the id's hash, a default partition for the rest, and
// a foreign partition whose row lives with its server (here a program's output).
constexpr const char* kFixture = R"SQL(
CREATE SCHEMA shop;
CREATE TABLE shop.payment (id int NOT NULL, paid date NOT NULL, amount numeric(6,2))
  PARTITION BY RANGE (paid);
CREATE TABLE shop.payment_2022 PARTITION OF shop.payment
  FOR VALUES FROM ('2022-01-01') TO ('2023-01-01') PARTITION BY HASH (id);
CREATE TABLE shop.payment_2022_a PARTITION OF shop.payment_2022
  FOR VALUES WITH (MODULUS 2, REMAINDER 0);
CREATE TABLE shop.payment_2022_b PARTITION OF shop.payment_2022
  FOR VALUES WITH (MODULUS 2, REMAINDER 1);
CREATE TABLE shop.payment_2023 PARTITION OF shop.payment
  FOR VALUES FROM ('2023-01-01') TO ('2024-01-01');
CREATE TABLE shop.payment_rest PARTITION OF shop.payment DEFAULT;
CREATE EXTENSION file_fdw;
CREATE SERVER files FOREIGN DATA WRAPPER file_fdw;
CREATE FOREIGN TABLE shop.payment_2020 PARTITION OF shop.payment
  FOR VALUES FROM ('2020-01-01') TO ('2021-01-01')
  SERVER files OPTIONS (program 'echo 9001,2020-05-05,1.00', format 'csv');
)SQL";
constexpr const char* kRows = R"SQL(
INSERT INTO shop.payment
  SELECT g, date '2021-06-01' + g * 3, g * 1.25 FROM generate_series(1, 300) AS g;
)SQL";

// Every row of a table of shop, with the partition that holds it; but the foreign partition's,
// which its server gives to the original and the replay alike.
std::string RowsOf(const PgConn& Connection, const std::string& Table) {
  return Connection.scalar(
      "SELECT string_agg(format('%s %s %s %s', tableoid::regclass, id, paid, amount), E'\\n' "
      "ORDER BY id) FROM shop." +
      Table + " WHERE tableoid::regclass::text <> 'shop.payment_2020'");
}

class PartitionRows : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFailure()) return;
    PrepareProgram();
    major_ = serverMajor();
    db->session().exec(kFixture);
    db->session().exec(kRows);
    window_ = connect(QStringLiteral("public"));
    ASSERT_NE(window_, nullptr);
    output_ = currentEnvironment().root() + QStringLiteral("/out/");
  }

  // Selects the captions among the rows of shop's node.
  void Select(const QStringList& Captions) {
    TqoTreeView* tree = window_->lstTree;
    tree->SetSelected(tree->Nodes().front());
    TqoTreeNode* node = tree->Nodes().front()->FindName(QStringLiteral("shop"), false);
    ASSERT_NE(node, nullptr);
    tree->SetSelected(node);
    TqoListView* list = window_->lstObject;
    list->clearSelection();
    int selected = 0;
    for (int i = 0; i < list->ItemCount(); ++i)
      if (list->Item(i)->ImageIndex() == ot::Table && Captions.contains(list->Item(i)->Caption())) {
        list->Item(i)->SetSelected(true);
        ++selected;
      }
    ASSERT_EQ(selected, Captions.size());
  }

  // Scripts the selection into a file per object with the rows apart: a file per table below
  // "DATA" (InsertMode 1) or one "_DATA.SQL" (InsertMode 2).
  void ScriptRowsApart(int InsertMode) {
    QDir(output_).removeRecursively();
    WhenScriptOptions([this, InsertMode](TfrmScriptOption& options) {
      SetChecked(options.chkOneScript, false);
      SetChecked(options.chkDir, false);
      options.txtDir->setText(output_);
      SetChecked(options.chkSameName, true);
      options.rdoOwner->SetItemIndex(0);
      SetChecked(options.chkIndex, false);
      SetChecked(options.chkInsert, true);
      options.rdoInsert->SetItemIndex(InsertMode);
      SetChecked(options.chkGrant, false);
    });
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    window_->actScript->trigger();
    ASSERT_EQ(prompts.count(), 1);
  }

  // The data files the run wrote, in the order of their names.
  QStringList DataFiles() const {
    QStringList files;
    QDirIterator it(output_, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      if (file.contains(QLatin1String("/DATA/")) || file.endsWith(QLatin1String("/_DATA.SQL")))
        files << file;
    }
    files.sort();
    return files;
  }

  // A database with the original's schema and no rows, the data files run in it by psql. The
  // schema is made by the fixture itself: pg_dump 18.0 writes the columns of a foreign partition
  // an ALTER ... SET with options of its own invention, which the replay refuses.
  std::unique_ptr<ScratchDatabase> ReplayData(const QStringList& Files) {
    auto replay = std::make_unique<ScratchDatabase>("tvx_rows");
    replay->session().exec(kFixture);
    for (const QString& file : Files) {
      const std::string error = ReplayWithPsql(replay->name(), file.toStdString(), major_);
      EXPECT_EQ(error, "") << file.toStdString();
    }
    return replay;
  }

  int major_ = 15;
  TfrmObject* window_ = nullptr;
  QString output_;
};

TEST_F(PartitionRows, ComeOnceThroughThePartitionedTableOrTheirPartition) {
  const struct {
    const char* name;
    QStringList tables;  // the selection
    int insertMode;
    std::string rows;  // the table of the original whose rows the replay holds, all of them
  } cases[] = {
      // The partitioned table alone: every row, through it.
      {"alone", {"payment"}, 1, "payment"},
      {"alone into one data file", {"payment"}, 2, "payment"},
      // With some partitions: those write theirs, the partitioned table the rest but the
      // foreign partition's.
      {"with partitions", {"payment", "payment_2022_a", "payment_2023"}, 2, "payment"},
      // A partitioned partition with one of its partitions: the rows below it, each once.
      {"a partitioned partition", {"payment_2022", "payment_2022_b"}, 2, "payment_2022"},
      // The root with a partitioned partition but none of that one's partitions: the rows
      // below the partitioned partition are its to write, not the root's as well.
      {"the root and a partitioned partition", {"payment", "payment_2022"}, 2, "payment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Select(c.tables));
    ASSERT_NO_FATAL_FAILURE(ScriptRowsApart(c.insertMode));
    const QStringList files = DataFiles();
    ASSERT_FALSE(files.isEmpty()) << "no data file was written";
    const std::unique_ptr<ScratchDatabase> replay = ReplayData(files);
    EXPECT_EQ(RowsOf(replay->session(), "payment"), RowsOf(db->session(), c.rows));
  }
  // The original holds rows in every partition, so each case has some to write.
  EXPECT_EQ(db->session().scalar("SELECT count(DISTINCT tableoid) FROM shop.payment"), "5");

  // The whole schema in one file with its rows, run in an empty database: every row once. (The
  // foreign partition goes first: its server is no object of the list.)
  db->session().exec("DROP FOREIGN TABLE shop.payment_2020");
  ASSERT_NO_FATAL_FAILURE(window_->ShowObject(false));
  TqoTreeView* tree = window_->lstTree;
  tree->SetSelected(tree->Nodes().front()->FindName(QStringLiteral("shop"), false));
  window_->lstObject->clearSelection();
  for (int i = 0; i < window_->lstObject->ItemCount(); ++i)
    window_->lstObject->Item(i)->SetSelected(true);
  const QString file = output_ + QStringLiteral("schema.sql");
  ASSERT_NO_FATAL_FAILURE(RunScriptCommand(window_->actScript, file, false, true));
  ScratchDatabase replay("tvx_rows");
  replay.session().exec("CREATE SCHEMA shop");
  EXPECT_EQ(ReplayWithPsql(replay.name(), file.toStdString(), major_), "");
  EXPECT_EQ(RowsOf(replay.session(), "payment"), RowsOf(db->session(), "payment"));
}

}  // namespace
}  // namespace tvxtest::roundtrip
