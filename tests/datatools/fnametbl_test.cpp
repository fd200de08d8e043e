// The script name table against the real server: the table named by the option, created and
// filled from the catalogs, edited in the grid, the refusals, the button of the script output
// dialog that opens it, and script output taking the file names from it.
#include "datatools/fnametbl.h"

#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "datatools/entrypoints.h"
#include "datatools/fsoption.h"
#include "frames/rdata.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_files.h"
#include "services/qosub_tooloptions.h"
#include "transfer_fixture.h"
#include "workspace/connselector.h"
#include "workspace/neighbours.h"
#include "workspace/scripthead.h"

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>

namespace tvxtest {
namespace {

// Works the name table window and the script output dialog against a real database, calling the
// click handlers directly and answering message boxes from a queue of scripted replies. What the
// parts share is the option that names one table per database: the window reads it on opening and
// writes it on commit, the dialog shows it, and script output looks up its file names in that
// table. It must therefore be set before a window is opened. These objects give schema names
// something of many kinds to list, two tables of another layout (t and wrong), and one object in
// app outside the schema.
const char* const kObjects = R"SQL(
  CREATE SCHEMA names;
  CREATE SCHEMA app;
  CREATE TABLE names.t (id int);
  CREATE VIEW names.v AS SELECT id FROM names.t;
  CREATE FUNCTION names.f() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';
  CREATE TRIGGER trg BEFORE INSERT ON names.t FOR EACH ROW EXECUTE FUNCTION names.f();
  CREATE PROCEDURE names.p() LANGUAGE sql AS 'SELECT 1';
  CREATE MATERIALIZED VIEW names.mv AS SELECT 1 AS x;
  CREATE AGGREGATE names.agg(int) (sfunc = int4pl, stype = int);
  CREATE TABLE names.wrong (a int);
  CREATE TABLE names.map (owner varchar(255), object_name varchar(255),
                          object_type varchar(255), script_name varchar(255));
  INSERT INTO names.map VALUES ('names', 't', 'TABLE', 't.SQL');
  CREATE TABLE app.other (id int);
)SQL";

class NameTable : public TransferTest {
 protected:
  // A fatal assertion in the base SetUp only returns from that function, so the failure is checked
  // here before any SQL is sent.
  void SetUp() override {
    TransferTest::SetUp();
    if (HasFailure()) return;
    exec(kObjects);
    AppOption.UpdateMode = true;
    AppOption.UpdateToCommit = true;
    // The options are global, so they go back to their defaults here; otherwise a path or table
    // set by one test would reach the next.
    ScriptOption = TScriptOption();
  }
  // The window is a child of main and uses its connection, so it goes before the base fixture is
  // taken down. If the test has already deleted it, window_ is null and the delete does nothing.
  void TearDown() override {
    delete window_.data();
    TransferTest::TearDown();
  }

  // The window as ShowWindow makes it, without its modal loop.
  TfrmNameTable* open() {
    auto* window = new TfrmNameTable(main.get());
    window_ = window;
    window->CreateTaskButton();
    CopyConnectionList(window->cmbDBName, connection());
    // The handler is called by hand to do what choosing a database does: it takes the table from
    // the option and tries to load it. The list has to be copied first, and setLine has to be
    // called before open().
    window->cmbDBNameSelect();
    return window;
  }
  void setLine(const QString& table) { TfrmScriptOption::SetNameTableOf(database(), table); }
  QString line() const { return TfrmScriptOption::NameTableOf(database()); }
  // Joins each row to one text such as names|t|TABLE|t.SQL, so that a whole row is compared at
  // once. In SQL a NULL in one column would make the whole text NULL. The table name goes into the
  // query as it is, so it must be valid SQL already.
  QStringList rowsOf(const std::string& table) {
    return rows(
        "SELECT owner || '|' || object_name || '|' || object_type || '|' || script_name"
        " FROM " +
        table + " ORDER BY 1");
  }

  // Follows the window made last and becomes null when a test deletes it, which keeps TearDown
  // from deleting it twice.
  QPointer<TfrmNameTable> window_;
};

// Uses no fixture, because both functions only build text and need no server.
TEST(NameTableStatements, TheTableAndItsInitialRowsByServer) {
  // The plain lower-case schema stays bare while Map gets quotes, since PostgreSQL would fold it
  // to map without them. The comparison covers the spacing too.
  EXPECT_EQ(TfrmNameTable::CreateSQL("names", "Map"),
            "CREATE TABLE names.\"Map\"(  owner       VARCHAR(255),  object_name VARCHAR(255),"
            "  object_type VARCHAR(255),  script_name VARCHAR(255),  id          BIGSERIAL PRIMARY "
            "KEY)");
  // Reports which object kinds the statement covers for a server version. The kinds are searched
  // with their quotes, so 'PACKAGE' is not found inside 'PACKAGE BODY'. The result follows the
  // order of the probe list, not the order in the SQL.
  const auto kinds = [](int version, bool edb) {
    QStringList found;
    // The third argument asks for every schema; with false, as further down, the statement is
    // limited to the one given.
    const QString sql = TfrmNameTable::InitialDataSQL("s", "t", true, version, edb);
    for (const char* kind : {"'TABLE'", "'PROCEDURE'", "'PACKAGE'", "'PACKAGE BODY'", "'SYNONYM'",
                             "'MATERIALIZED VIEW'", "'AGGREGATE'"})
      if (sql.contains(QLatin1String(kind))) found << QString(kind).remove('\'');
    return found;
  };
  // Procedures are PostgreSQL's own from 11 on.
  EXPECT_EQ(kinds(150000, false),
            (QStringList{"TABLE", "PROCEDURE", "MATERIALIZED VIEW", "AGGREGATE"}));
  // 110000 is the first version with PROCEDURE, and 100000 on the next check must lack it, so the
  // two together fix the boundary.
  EXPECT_EQ(kinds(110000, false),
            (QStringList{"TABLE", "PROCEDURE", "MATERIALIZED VIEW", "AGGREGATE"}));
  EXPECT_EQ(kinds(100000, false), (QStringList{"TABLE", "MATERIALIZED VIEW", "AGGREGATE"}));
  EXPECT_EQ(kinds(90300, false), (QStringList{"TABLE", "MATERIALIZED VIEW"}));
  // Materialized views came with PostgreSQL 9.3, so at 90200 that branch has to be gone as well,
  // or the server would refuse the whole statement.
  EXPECT_EQ(kinds(90200, false), QStringList{"TABLE"});
  EXPECT_EQ(kinds(150000, true), (QStringList{"TABLE", "PROCEDURE", "PACKAGE", "PACKAGE BODY",
                                              "SYNONYM", "MATERIALIZED VIEW", "AGGREGATE"}));
  // The first branch, and the schema filter with the schema as a literal.
  const QString sql = TfrmNameTable::InitialDataSQL("o'k", "t", false, 150000, false);
  // The same schema appears in two forms: as an identifier it is put in double quotes with its
  // apostrophe unchanged, as a literal the apostrophe is doubled to 'o''k'.
  EXPECT_TRUE(sql.startsWith(
      " INSERT INTO \"o'k\".t  SELECT  TblNsp.nspname,         "
      "TblInf.relname,         'TABLE',         TblInf.relname::pg_catalog.text || '.SQL'  "
      "FROM pg_catalog.pg_class"))
      << sql.toStdString();
  EXPECT_TRUE(sql.contains("AND   TblNsp.nspname = 'o''k'  UNION ALL  SELECT  N.nspname"));
  // This branch can find its schema under either of two aliases, so the filter has to test both.
  EXPECT_TRUE(sql.contains("(TblShe.schemaname = 'o''k' OR VieShe.schemaname = 'o''k')"));
  EXPECT_TRUE(sql.contains(" WHERE ns.nspname  = 'o''k'"));
}

// Runs the window through each state the option can leave it in. An empty line or a name without a
// schema stays at DEFAULT with no message, a missing table gives NONE and an error, and a usable
// one gives SELECT.
TEST_F(NameTable, OpensOnTheTableTheOptionNames) {
  const struct {
    const char* line;
    const char *schema, *name;
    TfrmNameTable::L_ENM_RELOAD_RESULT result;
    const char* message;
  } cases[] = {
      {"", "", "", TfrmNameTable::DEFAULT, nullptr},
      {"map", "", "map", TfrmNameTable::DEFAULT, nullptr},
      {"names.absent", "names", "absent", TfrmNameTable::NONE, "表またはビューが存在しません。"},
      {"names.map", "names", "map", TfrmNameTable::SELECT, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    setLine(c.line);
    ScriptedPrompts prompts;
    // An answer is queued only where a message is expected, and the count below then shows that no
    // other prompt came up.
    if (c.message) prompts.answer(IDOK);
    TfrmNameTable* window = open();
    EXPECT_EQ(window->cmbSchema->currentText(), c.schema);
    EXPECT_EQ(window->cmbName->currentText(), c.name);
    EXPECT_EQ(window->L_enmRelRes, c.result);
    // Fatal on purpose, since the next lines index the first prompt.
    ASSERT_EQ(prompts.count(), c.message ? 1 : 0);
    if (c.message) {
      EXPECT_EQ(prompts.asked()[0].Text, c.message);
      EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Error);
    }
    // Each window goes before the next is opened, because window_ remembers only the last one.
    delete window;
  }
  // The option still holds names.map from the last case, so this window opens with the rows
  // loaded.
  TfrmNameTable* window = open();
  EXPECT_EQ(window->windowTitle(),
            "スクリプト名テーブル編集 - names.map @ " + database() + "/" + host() + ":" + port());
  EXPECT_TRUE(window->fraData->qryData->Active());
  // The one row is the entry for t that kObjects inserts.
  EXPECT_EQ(window->fraData->qryData->RecordCount(), 1);
  // A change of the name puts the rows away.
  window->cmbName->setEditText("other");
  // Closing the query keeps the rows of one table from being edited under the name of another.
  EXPECT_FALSE(window->fraData->qryData->Active());
}

// One long scenario whose steps build on each other: the table made first is filled, edited,
// filled again and finally used for a file name. A step cannot be moved without changing the
// counts after it.
TEST_F(NameTable, CreatesFillsAndEditsTheTableAndScriptOutputUsesIt) {
  TfrmNameTable* window = open();
  window->cmbSchema->setEditText("names");
  window->cmbName->setEditText("scripts");
  {
    // Missing: created after Yes; the initial rows are offered at once, only the table's own
    // schema while the box stays clear.
    ScriptedPrompts prompts;
    // Answers are used in the order they are queued: the first Yes creates the table, the second
    // accepts the initial rows with the box left clear.
    prompts.answer(IDYES).answer(IDYES);
    window->btnCommitClick();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[0].Text, "テーブルが見つかりません。新規作成しますか？");
    EXPECT_EQ(prompts.asked()[1].Text, "初期データを登録しますか？");
    ASSERT_EQ(prompts.asked()[1].Checks.size(), 1);
    EXPECT_EQ(prompts.asked()[1].Checks[0].Caption,
              "全オブジェクトを登録する(非チェック時は所有オブジェクトのみ)");
    EXPECT_FALSE(prompts.asked()[1].Checks[0].Checked);
  }
  // The commit also writes the chosen table to the option for this database.
  EXPECT_EQ(line(), "names.scripts");
  EXPECT_EQ(window->L_enmRelRes, TfrmNameTable::SELECT);
  const QStringList own = rowsOf("names.scripts");
  // The rows are read from the catalogs after the table was created, so it lists itself with the
  // index, constraint and sequence that its BIGSERIAL PRIMARY KEY brings. _RETURN is the rule
  // PostgreSQL keeps behind a view.
  for (const char* expected :
       {"names|v|VIEW|v.SQL", "names|trg|TRIGGER|trg.SQL", "names|f|FUNCTION|f.SQL",
        "names|p|PROCEDURE|p.SQL", "names|mv|MATERIALIZED VIEW|mv.SQL",
        "names|agg|AGGREGATE|agg.SQL", "names|_RETURN|RULE|_RETURN.SQL",
        "names|scripts|TABLE|scripts.SQL", "names|scripts_pkey|INDEX|scripts_pkey.SQL",
        "names|scripts_pkey|CONSTRAINT|scripts_pkey.SQL",
        "names|scripts_id_seq|SEQUENCE|scripts_id_seq.SQL"})
    EXPECT_TRUE(own.contains(expected)) << expected;
  EXPECT_FALSE(own.contains("names|p|FUNCTION|p.SQL"));  // a procedure is no function
  for (const QString& row : own) EXPECT_TRUE(row.startsWith("names|")) << row.toStdString();
  // The grid was loaded again after the fill, so it shows as many rows as a direct query finds.
  EXPECT_EQ(window->fraData->qryData->RecordCount(), own.size());
  window->resize(780, 420);
  window->show();
  // The picture is for looking at only; the result of save is ignored, so a failed write does not
  // fail the test.
  window->grab().save("/tmp/tvx-nametable.png");

  // The rows are edited in the grid and posted to the table.
  TFDQuery* data = window->fraData->qryData;
  // Stops on the row of the view. If none is found the loop runs to the end, which the assertion
  // after it catches before anything is edited.
  for (data->First(); !data->Eof(); data->Next())
    if (data->FieldByName("object_name")->AsString() == "v") break;
  ASSERT_FALSE(data->Eof());
  // The dataset must be in edit mode before a field is set, and Post is what sends the change to
  // the table.
  data->Edit();
  data->FieldByName("script_name")->SetAsString("custom_v.sql");
  data->Post();
  EXPECT_EQ(rows("SELECT script_name FROM names.scripts WHERE object_name = 'v'"),
            QStringList{"custom_v.sql"});

  // Again, with every schema: the rows come twice, and other schemas join.
  {
    ScriptedPrompts prompts;
    // The value in braces ticks the box of the prompt, which asks for the objects of all schemas.
    prompts.answer(IDYES, {true});
    window->mnuInstDataClick();
  }
  // The fill adds rows without removing those already there: trg came once from the first run and
  // once from this one. app was left out the first time and holds a single table without a key, so
  // it counts 1.
  EXPECT_EQ(rows("SELECT count(*) FROM names.scripts WHERE object_name = 'trg'"), QStringList{"2"});
  EXPECT_EQ(rows("SELECT count(*) FROM names.scripts WHERE owner = 'app'"), QStringList{"1"});

  // Script output of the connection window: the start dialog shows the table, the file takes
  // the name from it.
  RegisterDataTools();
  QTemporaryDir out;
  ScriptOption.Path = out.path() + "/";
  // Stands in for the view window's script builder. It writes one known line and then raises
  // EAbort; the check at the end shows that the text written before it stays in the file.
  Neighbours.frmView.GetScript = [](TfrmObject*, const QString&, const QString& name,
                                    QIODevice& stream, const QString&, const QString&) {
    WriteScriptText(stream, "-- view " + name + "\n");
    Abort();
  };
  TfrmObject* form = connection();
  // A row of the view as the object list shows one.
  if (form->lstObject->ColumnCount() == 0) form->lstObject->AddColumn("オブジェクト名");
  TqoListItem* item = form->lstObject->AddItem("v");
  item->SetImageIndex(ot::View);
  // Owner and type together with the name v are what the row in names.scripts holds for this view.
  item->SetSubItems({"names", "VIEW"});
  // Clears what was selected before, so that exactly one object goes to the output.
  form->lstObject->clearSelection();
  item->SetSelected(true);
  QString shownTable;
  // Has to be set up before actScriptExecute, which does not return while the dialog is open. The
  // text is copied out because the dialog is gone by the time it is checked.
  whenModal([&](QWidget* dialog) {
    auto* options = static_cast<TfrmScriptOption*>(dialog);
    shownTable = options->cmbNameTable->currentText();
    options->btnOk->click();
  });
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  ASSERT_EQ(form->lstObject->SelCount(), 1);
  form->actScriptExecute(nullptr);
  EXPECT_EQ(shownTable, "names.scripts");
  // The file begins as every script file does; the view's script follows its search path.
  const QByteArray written = readFile(out.path() + "/custom_v.sql");
  EXPECT_TRUE(written.startsWith(JoinLines(ScriptFileHead(GetFileEncoding())).toUtf8()))
      << written.toStdString();
  EXPECT_TRUE(written.endsWith("\n;\n-- view v\n")) << written.toStdString();
}

// Missing input stops the commit with EAbort, while a wrong layout or a No lets the handler return
// normally. The option tells them apart: it stays after a wrong layout and changes after a No.
TEST_F(NameTable, RefusalsAndTablesOfAnotherLayout) {
  TfrmNameTable* window = open();
  window->cmbSchema->setEditText("names");
  window->cmbName->setEditText("");
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    EXPECT_THROW(window->btnCommitClick(), EAbort);
    // value(0) gives an empty prompt if none was shown, so the check fails instead of reading past
    // the end.
    EXPECT_EQ(prompts.asked().value(0).Text, "名前を入力して下さい。");
  }
  window->cmbSchema->setEditText("");
  window->cmbName->setEditText("map");
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    EXPECT_THROW(window->btnCommitClick(), EAbort);
    EXPECT_EQ(prompts.asked().value(0).Text, "スキーマ名を入力して下さい。");
  }
  // Another layout: the warning, and the option stays as it was.
  setLine("names.map");
  window->cmbSchema->setEditText("names");
  window->cmbName->setEditText("wrong");
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    window->btnCommitClick();
    EXPECT_EQ(prompts.asked().value(0).Text, "テーブルレイアウトが一致しません。");
  }
  EXPECT_EQ(window->L_enmRelRes, TfrmNameTable::LAYOUT);
  EXPECT_EQ(line(), "names.map");

  // A missing table answered No: nothing is created, the option names it all the same, and
  // the start of script output then refuses it.
  window->cmbName->setEditText("absent");
  {
    ScriptedPrompts prompts;
    prompts.answer(IDNO);
    window->btnCommitClick();
  }
  EXPECT_EQ(line(), "names.absent");
  // to_regclass gives NULL for a relation that does not exist, so t proves that No created
  // nothing.
  EXPECT_TRUE(rows("SELECT to_regclass('names.absent') IS NULL") == QStringList{"t"});
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  // The refused OK leaves the dialog open, so Cancel has to follow or the modal loop would not
  // end. ShowWindow then answers false.
  whenModal([](QWidget* dialog) {
    auto* options = static_cast<TfrmScriptOption*>(dialog);
    options->btnOk->click();
    options->btnCancel->click();
  });
  QString path, table;
  EXPECT_FALSE(TfrmScriptOption::ShowWindow(connection(), path, table));
  EXPECT_TRUE(prompts.asked().value(0).Text.startsWith("名前TBL名が無効です。"));
}

// Two modal windows are nested here, so the work for the inner one is set up from inside the outer
// one, before the click that opens it.
TEST_F(NameTable, TheScriptOutputDialogOpensItModally) {
  whenModal([&](QWidget* dialog) {
    auto* options = static_cast<TfrmScriptOption*>(dialog);
    options->cmbNameTable->setEditText("names.map");
    ASSERT_TRUE(options->btnNameTable->isEnabled());
    // The window opens on the table in the box, and names another before it closes.
    whenModal([&](QWidget* inner) {
      // The cast proves which window the button opened; the dialogs elsewhere are cast without a
      // check.
      auto* names = qobject_cast<TfrmNameTable*>(inner);
      ASSERT_NE(names, nullptr);
      EXPECT_EQ(names->cmbName->currentText(), "map");
      EXPECT_TRUE(names->fraData->qryData->Active());
      names->cmbName->setEditText("t");
      ScriptedPrompts prompts;
      prompts.answer(IDOK);  // the table t has another layout
      names->btnCommitClick();
      names->cmbName->setEditText("map2");
      // Queued only after the first message was used up. map2 does not exist, and answering No to
      // its creation still writes names.map2 to the option.
      prompts.answer(IDNO);
      names->btnCommitClick();
      names->btnExit->trigger();
    });
    options->btnNameTable->click();
    // Pending jobs have to finish before the box is read, because it takes its new text from the
    // window that was just closed.
    awaitJobs();
    EXPECT_EQ(options->cmbNameTable->currentText(), "names.map2");
    options->btnCancel->click();
  });
  QString path, table;
  EXPECT_FALSE(TfrmScriptOption::ShowWindow(connection(), path, table));
}

}  // namespace
}  // namespace tvxtest
