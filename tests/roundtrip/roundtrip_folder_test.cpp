// A file per object, as a user scripts a whole schema into a folder: every object is written
// once, objects of one name each into a file of their own, and the folder, its files run one by
// one in any order a user may pick (each file whole or not at all, the ones that wait for
// another run again after it), gives back what pg_dump shows of the original, with no file that
// never runs ("already exists" of an object two files make, among others).
#include "roundtrip/roundtrip_fixture.h"

#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "datatools/fsoption.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_objtype.h"
#include "services/qosub_tooloptions.h"
#include "support/appschema.h"
#include "support/prompts.h"
#include "support/scriptoptions.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace tvxtest::roundtrip {
namespace {

class FolderOfFiles : public RoundTrip {
 protected:
  // Every row of Schema's node scripted into the folder, a file per object in sub-folders by
  // schema and kind, with the privileges in each object's file.
  void ScriptIntoFolder(const std::string& Schema, bool Indexes, int Kind = -1) {
    TfrmObject* window = OriginalWindow();
    TqoTreeView* tree = window->lstTree;
    tree->SetSelected(tree->Nodes().front());
    TqoTreeNode* node = tree->Nodes().front()->FindName(Raw(Schema), false);
    ASSERT_NE(node, nullptr);
    tree->SetSelected(node);
    window->lstObject->clearSelection();
    for (int i = 0; i < window->lstObject->ItemCount(); ++i)
      if (Kind < 0 || window->lstObject->Item(i)->ImageIndex() == Kind)
        window->lstObject->Item(i)->SetSelected(true);
    const QString folder = dir_.path() + "/out";
    files_.clear();
    WhenScriptOptions([folder, Indexes](TfrmScriptOption& options) {
      SetChecked(options.chkOneScript, false);
      SetChecked(options.chkDir, true);
      options.txtDir->setText(folder);
      SetChecked(options.chkSameName, true);
      options.rdoOwner->SetItemIndex(0);
      SetChecked(options.chkIndex, Indexes);
      SetChecked(options.chkInsert, false);
      SetChecked(options.chkStorage, true);
      SetChecked(options.chkListViewCol, true);
      SetChecked(options.chkGrant, true);
      options.rdoGrant->SetItemIndex(0);
      SetChecked(options.chkNullLine, false);
    });
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    window->actScript->trigger();
    ASSERT_EQ(prompts.count(), 1);
    ASSERT_EQ(prompts.asked()[0].Text, "スクリプトが出力されました。");
    QDirIterator it(folder, {"*.SQL"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files_.push_back(it.next());
    // In the order of their names: an order a user picks that no dependency follows.
    std::sort(files_.begin(), files_.end());
    ASSERT_FALSE(files_.empty());
  }

  // Runs the files into Database, each whole or not at all; the files that fail run again after
  // a round in which another one ran, until none is left or a round runs none. The files that
  // never ran, with psql's last word on each.
  std::string ReplayFolder(const std::string& Database) {
    std::vector<QString> left = files_;
    std::map<QString, std::string> errors;
    for (bool progress = true; progress && !left.empty();) {
      progress = false;
      std::vector<QString> failed;
      for (const QString& file : left) {
        const TProgramResult r =
            RunProgram(ProgramPath("psql", ServerMajor()),
                       {"-X", "-q", "--no-password", "-1", "-v", "ON_ERROR_STOP=1", "-d", Database,
                        "-f", file.toStdString()},
                       {{"PGOPTIONS", "-c search_path=pg_catalog"}});
        if (r.ExitCode == 0 && r.Err.find("ERROR:") == std::string::npos) {
          progress = true;
        } else {
          failed.push_back(file);
          errors[file] = r.Err;
        }
      }
      left = failed;
    }
    std::string report;
    for (const QString& file : left)
      report += file.mid(dir_.path().size()).toStdString() + ": " + errors[file] + "\n";
    return report;
  }

  void RunFolderCase(const TCase& Case, const std::string& Schema, bool Indexes = false,
                     const std::string& Leave = {}) {
    ASSERT_NO_FATAL_FAILURE(BuildOriginal(Case));
    if (IsSkipped()) return;
    if (!Leave.empty()) db->session().exec(Leave);
    ASSERT_NO_FATAL_FAILURE(ScriptIntoFolder(Schema, Indexes));
    const TDump original = DumpOriginalNow(Case);
    std::unique_ptr<ScratchDatabase> replay = NewReplay(Case);
    const std::string never = ReplayFolder(replay->name());
    EXPECT_EQ(never, "") << "files that never ran";
    const std::vector<TDifference> differences = CompareDumps(original, Dump(replay->name(), Case));
    EXPECT_TRUE(differences.empty()) << Describe(differences);
  }

  QTemporaryDir dir_;
  std::vector<QString> files_;
};

// Two checks of one name on two tables, two overloads of one function, a trigger name on two
// tables, tables that reference each other, a partitioned table whose partitions get its key and
// index from the server.
TEST_F(FolderOfFiles, SameNamedObjectsGetFilesOfTheirOwnAndEachObjectComesOnce) {
  static const TCase sameNames{.Name = "same_names_in_a_folder",
                               .Fixture = R"SQL(
CREATE TABLE {S}.a (id int PRIMARY KEY, n int CONSTRAINT positive CHECK (n > 0), b_id int);
CREATE TABLE {S}.b (id int PRIMARY KEY, n int CONSTRAINT positive CHECK (n > 1),
                    a_id int CONSTRAINT to_a REFERENCES {S}.a);
ALTER TABLE {S}.a ADD CONSTRAINT to_b FOREIGN KEY (b_id) REFERENCES {S}.b;
CREATE FUNCTION {S}.calc(x int) RETURNS int LANGUAGE sql AS 'SELECT x';
CREATE FUNCTION {S}.calc(x text) RETURNS text LANGUAGE sql AS 'SELECT x';
CREATE FUNCTION {S}.stamp() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
CREATE TRIGGER touched BEFORE UPDATE ON {S}.a FOR EACH ROW EXECUTE FUNCTION {S}.stamp();
CREATE TRIGGER touched BEFORE UPDATE ON {S}.b FOR EACH ROW EXECUTE FUNCTION {S}.stamp();
CREATE TABLE {S}.p (id int, at date, PRIMARY KEY (id, at)) PARTITION BY RANGE (at);
CREATE TABLE {S}.p_1 PARTITION OF {S}.p FOR VALUES FROM ('2024-01-01') TO ('2024-02-01');
CREATE INDEX p_at ON {S}.p (at);
)SQL",
                               .Steps = {}};
  RunFolderCase(sameNames, "{S}");
  // The two triggers and the two overloads each in a file of their own; the checks come with
  // their tables, the foreign keys between the tables in files of their own.
  const auto count = [this](const QString& end) {
    return std::count_if(files_.begin(), files_.end(),
                         [&](const QString& f) { return f.endsWith(end); });
  };
  EXPECT_EQ(count("positive.SQL"), 0);
  EXPECT_EQ(count("/to_a.SQL") + count("/to_b.SQL"), 2);
  EXPECT_EQ(count("/a.touched.SQL") + count("/b.touched.SQL"), 2);
  EXPECT_EQ(count("/calc.SQL") + count("/calc_2.SQL"), 2);

  // The constraints alone: the two checks of one name each in a file of its own.
  ASSERT_TRUE(QDir(dir_.path() + "/out").removeRecursively());
  ASSERT_NO_FATAL_FAILURE(ScriptIntoFolder("{S}", false, ot::Constraint));
  const auto text = [this](const QString& end) {
    for (const QString& f : files_)
      if (f.endsWith(end)) {
        QFile file(f);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
      }
    return QString();
  };
  EXPECT_TRUE(text("/a.positive.SQL").contains("(n > 0)")) << text("/a.positive.SQL").toStdString();
  EXPECT_TRUE(text("/b.positive.SQL").contains("(n > 1)")) << text("/b.positive.SQL").toStdString();
}

// The run itself refuses a folder as the one file of all scripts, with that reason, and neither
// writes into it nor says it wrote.
TEST_F(FolderOfFiles, AFolderAsTheOneFileIsRefusedForWhatItIs) {
  static const TCase one{
      .Name = "one_table", .Fixture = "CREATE TABLE {S}.t (id int);", .Steps = {}};
  ASSERT_NO_FATAL_FAILURE(BuildOriginal(one));
  TfrmObject* window = OriginalWindow();
  TqoTreeView* tree = window->lstTree;
  tree->SetSelected(tree->Nodes().front());
  tree->SetSelected(tree->Nodes().front()->FindName(Raw("{S}"), false));
  ASSERT_GT(window->lstObject->ItemCount(), 0);
  window->lstObject->Item(0)->SetSelected(true);
  const QString folder = dir_.path();
  const auto kept = Neighbours.frmScriptOption.ShowOutputWindow;
  Neighbours.frmScriptOption.ShowOutputWindow = [folder](TfrmObject*, QString& path,
                                                         QString& table) {
    ScriptOption.OneScript = true;
    path = folder;
    table.clear();
    return true;
  };
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  window->actScript->trigger();
  Neighbours.frmScriptOption.ShowOutputWindow = kept;
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text,
            "出力先 " + folder +
                " はフォルダです。スクリプトを一つにまとめる場合は、出力先にファイル名を指定して"
                "下さい。");
  EXPECT_TRUE(QDir(folder).isEmpty());
}

// The suite's application schema, every row of its schema's node, into a folder.
TEST_F(FolderOfFiles, TheApplicationSchemaComesBackFromItsFolder) {
  static const std::string prelude = AppSchemaPrelude();
  static const std::string objects = AppSchemaObjects();
  static const TCase app{.Name = "application_schema_in_a_folder",
                         .Context = prelude.c_str(),
                         .Fixture = objects.c_str(),
                         .Steps = {},
                         .SchemaPrelude = false};
  // A base type and its input and output functions make one another (a function that returns
  // the type makes its shell): no set of separate files replays them in every order, and the
  // type is left out of the folder's round trip with what stands on it.
  RunFolderCase(app, kAppSchema, true, "DROP TYPE shop.geo CASCADE");
}

}  // namespace
}  // namespace tvxtest::roundtrip
