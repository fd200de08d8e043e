// The storage page against the real server: kinds offered per host, values read from the
// catalogs, and the CREATE clauses and ALTER statements it writes, run on the server.
#include "frames/rstorage.h"
#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "frames_fixture.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_options.h"
#include "services/qosub_tooloptions.h"

#include <QComboBox>
#include <QListWidget>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace tvxtest {
namespace {

// StorageVacuumSQL, StorageBoolIsTrue and QuoteQualifiedName are checked here as plain text
// functions, so a failure in this test points at the wording and not at the server or the frame.
TEST(StorageText, OptionQueryAndNames) {
  // The number is a server version in the form of DBVer. Two versions are asked for because the
  // list of relation kinds depends on it.
  const QString sql = StorageVacuumSQL(150000);
  // PostgreSQL's substring() returns the first captured group, so the leading (?:^|,) must stay
  // non-capturing or the comma would come back in place of the value. From
  // 'autovacuum_enabled=true,autovacuum_vacuum_threshold=50' this pattern takes 'true'.
  EXPECT_TRUE(
      sql.startsWith(" SELECT substring(pg_catalog.array_to_string(REL.reloptions, ',') FROM "
                     "'(?:^|,)autovacuum_enabled=([^,]*)') AS autovacuum_enabled,"))
      << sql.toStdString();
  // The TOAST options come from a second pg_class row, TST, and get a toast_ prefix to keep their
  // column names apart from the table's. The text runs straight on into FROM, so this also pins
  // the last column, which must have no comma after it.
  EXPECT_TRUE(
      sql.contains(",       substring(pg_catalog.array_to_string(TST.reloptions, ',') FROM "
                   "'(?:^|,)autovacuum_freeze_table_age=([^,]*)') AS "
                   "toast_autovacuum_freeze_table_age FROM   pg_catalog.pg_class REL"));
  EXPECT_TRUE(sql.contains("AND    REL.relkind IN ('r','s','t','m')"));
  // Materialized views, relkind 'm', came with PostgreSQL 9.3, so a 9.2 server is asked without
  // them.
  EXPECT_TRUE(StorageVacuumSQL(90200).contains("AND    REL.relkind IN ('r','s','t') "));

  // The server keeps an option's value as it was typed, so the spellings PostgreSQL accepts for
  // true have to be recognized, in capitals too. An empty value counts as false.
  const struct {
    QString value;
    bool on;
  } bools[] = {{"true", true}, {"TRUE", true},   {"on", true},   {"1", true},  {"yes", true},
               {"t", true},    {"false", false}, {"off", false}, {"0", false}, {"", false}};
  for (const auto& b : bools) EXPECT_EQ(StorageBoolIsTrue(b.value), b.on) << b.value.toStdString();

  // Parts that need no quotes, or already have them, pass through unchanged. Parent gains quotes
  // because the server would fold it to parent, and the dot inside "a.b" must not be taken for the
  // one between schema and name.
  EXPECT_EQ(QuoteQualifiedName("app.p1"), "app.p1");
  EXPECT_EQ(QuoteQualifiedName("app.\"P2\""), "app.\"P2\"");
  EXPECT_EQ(QuoteQualifiedName("Parent"), "\"Parent\"");
  EXPECT_EQ(QuoteQualifiedName("\"a.b\".c"), "\"a.b\".c");
}

// Runs the storage frame inside a stand-alone host editor. A test opens or loads an object, works
// the controls, compares the lines the frame writes and often runs them and reads the catalogs
// back. The fixture frees only host; frame is a plain pointer that open() sets anew.
class StorageFrame : public FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so without this check the
    // script below would run on a fixture that failed to start.
    if (HasFailure()) return;
    // These options are global and tests change them, so they are set again before each test and
    // no result depends on the order in which the tests run.
    AppOption.ShowStorageSource = true;
    AppOption.flgCallFromTbl = false;
    ScriptOption.Storage = true;
    // The names are picked to catch mix-ups: child exists in two schemas with different parents,
    // and "P2" is lost without its quotes. The tables used as parents have just the column id int,
    // because INHERIT demands that the child already has the parent's columns. The text columns
    // give opts and mv a TOAST table, where the toast. options are kept.
    exec(R"SQL(
      CREATE SCHEMA app;
      CREATE SCHEMA other;
      CREATE TABLE app.opts (t text) WITH (autovacuum_enabled = true,
        autovacuum_vacuum_threshold = 50, autovacuum_vacuum_cost_delay = 2.5,
        toast.autovacuum_enabled = on,
        toast.autovacuum_freeze_min_age = 1000000);
      CREATE TABLE app.only_threshold (t text) WITH (autovacuum_vacuum_threshold = 10);
      CREATE TABLE app.multixact (t text) WITH (autovacuum_enabled = false,
        autovacuum_multixact_freeze_min_age = 5000);
      CREATE UNLOGGED TABLE app.loose (id int);
      CREATE TABLE app.p1 (id int);
      CREATE TABLE app."P2" (id int);
      CREATE TABLE app.p3 (id int);
      CREATE TABLE app.p4 (id int);
      CREATE TABLE app.child (id int) INHERITS (app.p1, app."P2");
      CREATE TABLE other.p9 (id int);
      CREATE TABLE other.child (id int) INHERITS (other.p9);
      CREATE MATERIALIZED VIEW app.mv AS SELECT 'x'::text AS t;
    )SQL");
  }
  void TearDown() override {
    AppOption.flgCallFromTbl = false;
    // The host was built on connection(), so it is destroyed before the base class takes its part
    // down.
    host.reset();
    FramesTest::TearDown();
  }

  // Builds a fresh host and frame for one object. The mode is set before the frame is created, and
  // Init() gets the names after InitForm(). Assigning host destroys the previous editor, so
  // control pointers taken from an earlier open() must not be used afterwards.
  TfraStorage* open(int objType, const QString& schema, const QString& name, bool isNew = false,
                    TSourceMode mode = smShow) {
    host = std::make_unique<THostEditor>(connection(), objType, isNew);
    host->SourceMode = mode;
    frame = host->embed(new TfraStorage(host.get()));
    host->InitForm();
    host->resize(640, 520);
    frame->Init(schema, name);
    return frame;
  }
  // An existing object loaded the way its editor does it: the table editor shows the ON COMMIT
  // choice for temporary tables only.
  TfraStorage* load(int objType, const QString& schema, const QString& name) {
    open(objType, schema, name);
    if (objType == ot::Table) frame->grpOnCommit->setVisible(schema.startsWith("pg_temp"));
    frame->ShowDefine();
    // Save() has to follow ShowDefine(): it makes the loaded values the state that later edits are
    // compared with. Clearing the host's flag then lets a test see that its own edit set
    // Modified().
    frame->Save();
    host->SetModified(false);
    return frame;
  }

  QStringList kinds() const {
    QStringList out;
    for (int i = 0; i < frame->cmbStorageType->count(); ++i)
      out << frame->cmbStorageType->itemText(i);
    return out;
  }
  // Row 0 is the heading, so reading starts at 1. The marker after each name ties a row to a
  // loaded parent: loaded rows count from 1, and the empty row at the end has 0.
  QStringList grid() const {
    QStringList out;
    for (int row = 1; row < frame->grdPartition->RowCount(); ++row)
      out << QString("%1 %2")
                 .arg(frame->grdPartition->Cells(0, row))
                 .arg(frame->PartitionMarker(row));
    return out;
  }
  // The cast from regclass to text adds quotes where a name needs them, so the results read like
  // the names typed in the grid. Sorting makes the comparison independent of the order in which
  // the parents were attached.
  QStringList parents(const std::string& table) const {
    return rows("SELECT inhparent::regclass::text FROM pg_catalog.pg_inherits WHERE inhrelid = '" +
                table + "'::regclass ORDER BY 1");
  }
  // Picks a kind and runs the change handler itself, as a choice by the user would. The text must
  // be one the host offers: findText() gives -1 for any other, which leaves the box without a
  // selection.
  void chooseKind(const QString& text) {
    frame->cmbStorageType->setCurrentIndex(frame->cmbStorageType->findText(text));
    frame->cmbStorageTypeChange();
  }

  std::unique_ptr<THostEditor> host;
  TfraStorage* frame = nullptr;
};

// The cases use open() and not load(), so the ON COMMIT group is seen as the frame itself sets it.
// That is why an existing table still shows the group here, while load() hides it.
TEST_F(StorageFrame, KindsAndControlsByHost) {
  const struct {
    const char* what;
    int objType;
    bool isNew;
    QString schema;
    QStringList kinds;
    QString current;
    // A pointer to member lets a case name its page before any frame exists; it is applied to the
    // current frame in the loop.
    QWidget* TfraStorage::*page;
    bool log, autoVacuum, onCommit;
  } cases[] = {
      {"new table",
       ot::Table,
       true,
       "app",
       {"標準", "一時表", "継承"},
       "標準",
       &TfraStorage::tabDefault,
       true,
       true,
       true},
      {"existing table",
       ot::Table,
       false,
       "app",
       {"標準", "継承"},
       "標準",
       &TfraStorage::tabDefault,
       true,
       true,
       true},
      {"existing temporary table",
       ot::Table,
       false,
       "pg_temp_3",
       {"一時表"},
       "一時表",
       &TfraStorage::tabTemporary,
       false,
       false,
       false},
      {"materialized view",
       ot::MView,
       false,
       "app",
       {"標準"},
       "標準",
       &TfraStorage::tabDefault,
       false,
       true,
       true},
      {"index",
       ot::Index,
       false,
       "app",
       {"標準"},
       "",
       &TfraStorage::tabDefault,
       false,
       false,
       true},
      {"constraint",
       ot::Constraint,
       true,
       "app",
       {"標準"},
       "",
       &TfraStorage::tabDefault,
       false,
       false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.objType, c.schema, "x", c.isNew);
    EXPECT_TRUE(frame->IsInit);
    EXPECT_EQ(kinds(), c.kinds);
    EXPECT_EQ(frame->cmbStorageType->currentText(), c.current);
    EXPECT_EQ(frame->pagStorage->currentWidget(), frame->*(c.page));
    // The host is never shown in this test, so Qt's isVisible() would be false for every control.
    // StorageShown() is asked instead.
    EXPECT_EQ(StorageShown(frame->chkLog), c.log);
    EXPECT_EQ(StorageShown(frame->chkAutoVacuum), c.autoVacuum);
    EXPECT_EQ(StorageShown(frame->grpOnCommit), c.onCommit);
    if (c.objType == ot::Table && c.isNew) {
      EXPECT_TRUE(frame->chkLog->isChecked());
    }
  }

  // Only a table's kinds are prepared again; the other hosts only take the new name.
  open(ot::Index, "app", "x");
  frame->Init("other", "y");
  EXPECT_EQ(frame->TableName, "y");
  EXPECT_EQ(kinds(), QStringList{"標準"});
}

TEST_F(StorageFrame, ReadsLoggingOptionsAndParents) {
  load(ot::Table, "app", "opts");
  EXPECT_TRUE(frame->chkAutoVacuum->isChecked());
  EXPECT_TRUE(frame->chkEnabled->isChecked());
  // Each number is read back as the text of its field, and an option that is not set, like the
  // analyze threshold below, leaves its field empty.
  EXPECT_EQ(frame->txtVacuumThreshold->text(), "50");
  EXPECT_EQ(frame->txtVaccumDelay->text(), "2.5");  // a fraction stays whole
  EXPECT_EQ(frame->txtAnalyzeThreshold->text(), "");
  EXPECT_TRUE(frame->chkToastEnabled->isChecked());  // stored as "on"
  EXPECT_EQ(frame->txtToastFreezeMin->text(), "1000000");
  EXPECT_TRUE(frame->chkLog->isChecked());
  EXPECT_TRUE(frame->txtVacuumThreshold->isEnabled());

  // Options without autovacuum_enabled on the table or its TOAST table stay unseen.
  load(ot::Table, "app", "only_threshold");
  EXPECT_FALSE(frame->chkAutoVacuum->isChecked());
  EXPECT_EQ(frame->txtVacuumThreshold->text(), "");
  EXPECT_FALSE(frame->txtVacuumThreshold->isEnabled());

  // A multixact age is no freeze age of its own.
  load(ot::Table, "app", "multixact");
  EXPECT_TRUE(frame->chkAutoVacuum->isChecked());
  EXPECT_FALSE(frame->chkEnabled->isChecked());
  EXPECT_EQ(frame->txtFreezeMin->text(), "");

  load(ot::Table, "app", "loose");
  EXPECT_FALSE(frame->chkLog->isChecked());

  // The parents of this table alone, not those of a table of the same name elsewhere.
  load(ot::Table, "app", "child");
  // The table was created with INHERITS (app.p1, app."P2"), so the grid does not keep the order of
  // that clause: "P2" is row 1 and p1 is row 2. An empty row follows for the next parent.
  EXPECT_EQ(grid(), (QStringList{"app.\"P2\" 1", "app.p1 2", " 0"}));
  EXPECT_EQ(frame->cmbStorageType->currentText(), "標準");

  // A cell picks from the tables of the database, or takes what is typed.
  host->show();
  // This local hides the grid() helper for the rest of the test.
  TqoStringGrid* grid = frame->grdPartition;
  grid->setFocus();
  // Rows 1 and 2 hold the loaded parents, so row 3 is the empty one. The cell editor needs a shown
  // host and a focused grid before it can take keys.
  grid->FocusCell(0, 3, true);
  TqoInplaceEditor* editor = grid->InplaceEditor();
  ASSERT_TRUE(editor && !editor->isHidden());
  // Alt+Down opens the pick list, and Return in the list below puts the chosen name into the cell.
  QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(editor->ListVisible());
  QStringList picks;
  for (int i = 0; i < editor->PickList()->count(); ++i)
    picks << editor->PickList()->item(i)->text();
  EXPECT_TRUE(picks.contains("app.\"P2\"") && picks.contains("other.p9"));
  EXPECT_TRUE(picks.filter("pg_catalog.").isEmpty());
  editor->PickList()->setCurrentRow(int(picks.indexOf("other.p9")));
  QTest::keyClick(editor->PickList(), Qt::Key_Return);
  EXPECT_EQ(frame->grdPartition->Cells(0, 3), "other.p9");
  // load() cleared the flag, so it is the pick that set it.
  EXPECT_TRUE(host->Modified());
}

TEST_F(StorageFrame, CreateClausesRunOnTheServer) {
  // The capitals in the name make the TABLESPACE clause depend on quoting: without quotes the
  // server would look for tvx_space.
  const QString space = createTablespace("Tvx_Space");
  open(ot::Table, "app", "made", true);
  frame->chkAutoVacuum->click();
  frame->chkEnabled->setChecked(true);
  frame->txtVacuumThreshold->setText("100");
  frame->txtVaccumDelay->setText("2.5");
  // Index 1 switches the page from the table's options to those of its TOAST table; index 0
  // switches back.
  frame->rdoVacuumTarget->SetItemIndex(1);
  frame->chkToastEnabled->setChecked(true);
  frame->txtToastVacuumLimit->setText("200");
  frame->cmbTBS->setCurrentText(space);
  frame->grdPartition->SetCells(0, 1, "app.p1");
  // The second parent needs a row of its own, so one is inserted before row 2 is written.
  frame->btnPartIns->click();
  frame->grdPartition->SetCells(0, 2, "app.\"P2\"");
  EXPECT_TRUE(host->Modified());

  QStringList ddl;
  frame->GetSourceCreate(ddl);
  EXPECT_EQ(
      ddl,
      (QStringList{
          "INHERITS (app.p1, app.\"P2\")", "WITH (", "    AUTOVACUUM_ENABLED = TRUE,",
          "    AUTOVACUUM_VACUUM_THRESHOLD = 100,", "    AUTOVACUUM_VACUUM_COST_DELAY = 2.5,",
          "    TOAST.AUTOVACUUM_ENABLED = TRUE,", "    TOAST.AUTOVACUUM_VACUUM_COST_LIMIT = 200",
          ")", "TABLESPACE \"" + space + "\""}));
  // The clauses follow the column list in the order PostgreSQL's grammar demands: INHERITS, WITH,
  // TABLESPACE. The text column matters, since a table of fixed-width columns gets no TOAST table
  // and the query on reltoastrelid below would find no row.
  run(QStringList{"CREATE TABLE app.made (n text)"} + ddl + QStringList{";"});
  EXPECT_EQ(scalar("SELECT reloptions FROM pg_class WHERE oid = 'app.made'::regclass"),
            "{autovacuum_enabled=true,autovacuum_vacuum_threshold=100,"
            "autovacuum_vacuum_cost_delay=2.5}");
  // The server stores the toast. options on the TOAST table's own pg_class row, without the
  // prefix.
  EXPECT_EQ(scalar("SELECT t.reloptions FROM pg_class c JOIN pg_class t ON t.oid = "
                   "c.reltoastrelid WHERE c.oid = 'app.made'::regclass"),
            "{autovacuum_enabled=true,autovacuum_vacuum_cost_limit=200}");
  // reltablespace is 0 for a table in the database's default tablespace, so the join finds a row
  // only if the clause took effect.
  EXPECT_EQ(scalar("SELECT spcname FROM pg_class c JOIN pg_tablespace s ON s.oid = "
                   "c.reltablespace WHERE c.oid = 'app.made'::regclass"),
            space);
  EXPECT_EQ(parents("app.made"), (QStringList{"app.\"P2\"", "app.p1"}));

  // A temporary table keeps its rows to the end of the transaction only.
  open(ot::Table, "app", "scratch", true);
  chooseKind("一時表");
  EXPECT_FALSE(StorageShown(frame->chkLog));
  frame->rdoTransaction->setChecked(true);
  ddl.clear();
  frame->GetSourceCreate(ddl);
  EXPECT_EQ(ddl, QStringList{"ON COMMIT DELETE ROWS"});
  // A temporary table belongs to its session, so every statement on it goes through the same
  // connection.
  TfrmObject* window = connection();
  window->ExecuteSQL("CREATE TEMP TABLE scratch (id int) " + ddl.join(' '));
  // Without an explicit transaction the INSERT would commit on its own and the rows would be gone
  // before the first count. Inside it the count is 1, and after Commit() it is 0.
  window->dbsMain->StartTransaction();
  window->ExecuteSQL("INSERT INTO scratch VALUES (1)");
  EXPECT_EQ(window->OpenSQL("SELECT count(*) FROM scratch")->Fields()[0]->AsString(), "1");
  window->dbsMain->Commit();
  EXPECT_EQ(window->OpenSQL("SELECT count(*) FROM scratch")->Fields()[0]->AsString(), "0");
}

// Checks which option decides about the storage clauses. A shown editor follows ShowStorageSource
// and a script follows ScriptOption.Storage, unless flgCallFromTbl is set, when the script follows
// ShowStorageSource as well. The first and last cases give the two options opposite values to
// prove it.
TEST_F(StorageFrame, CreateClausesFollowTheSourceOptions) {
  // Opens a new temporary table with one choice of each sort: rdoSession stands for ON COMMIT
  // PRESERVE ROWS, and the tablespace for a storage clause. In a script the first is written even
  // when the second is left out.
  auto prepare = [this](TSourceMode mode) {
    open(ot::Table, "app", "made", true, mode);
    chooseKind("一時表");
    frame->rdoSession->setChecked(true);
    frame->cmbTBS->setCurrentText("pg_default");
  };
  const struct {
    const char* what;
    TSourceMode mode;
    bool showStorage, scriptStorage, calledFromTable;
    QStringList ddl;
  } cases[] = {
      {"shown editor, storage clauses off", smShow, false, true, false, {}},
      {"script without storage clauses: ON COMMIT still",
       smText,
       false,
       false,
       false,
       {"ON COMMIT PRESERVE ROWS"}},
      {"script with storage clauses",
       smText,
       false,
       true,
       false,
       {"ON COMMIT PRESERVE ROWS", "TABLESPACE pg_default"}},
      {"scripted from a table's compile: a shown editor's rules",
       smText,
       true,
       false,
       true,
       {"ON COMMIT PRESERVE ROWS", "TABLESPACE pg_default"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AppOption.ShowStorageSource = c.showStorage;
    ScriptOption.Storage = c.scriptStorage;
    AppOption.flgCallFromTbl = c.calledFromTable;
    prepare(c.mode);
    QStringList ddl;
    frame->GetSourceCreate(ddl);
    EXPECT_EQ(ddl, c.ddl);
    // For a table still to be created the two ALTER writers add nothing, so the list stays as
    // GetSourceCreate() left it.
    frame->GetSourceAlterP(ddl);
    frame->GetSourceAlterN(ddl);
    EXPECT_EQ(ddl, c.ddl);
  }
}

TEST_F(StorageFrame, OptionChangesRunOnTheServer) {
  load(ot::Table, "app", "opts");
  EXPECT_FALSE(frame->IsChanged(ptNormal));
  // One value is changed from 50 to 60 and one, 2.5, is emptied. The first belongs in the SET
  // list; an emptied field has no value to set, so its option goes into a RESET statement after
  // it.
  frame->txtVacuumThreshold->setText("60");
  frame->txtVaccumDelay->clear();
  EXPECT_TRUE(frame->IsChanged(ptNormal));
  // IsChanged() answers for the kind it is given: an edit of the vacuum options counts for a
  // normal table and not for a temporary one.
  EXPECT_FALSE(frame->IsChanged(ptTemp));
  QStringList ddl;
  frame->GetSourceAlterV(ddl);
  // With the options in force, every value is stated again.
  EXPECT_EQ(
      ddl,
      (QStringList{"ALTER TABLE app.opts SET (", "    AUTOVACUUM_ENABLED = TRUE,",
                   "    AUTOVACUUM_VACUUM_THRESHOLD = 60,", "    TOAST.AUTOVACUUM_ENABLED = TRUE,",
                   "    TOAST.AUTOVACUUM_FREEZE_MIN_AGE = 1000000", ")", ";",
                   "ALTER TABLE app.opts RESET (", "    AUTOVACUUM_VACUUM_COST_DELAY", ")", ";"}));
  run(ddl);
  const std::string options = "SELECT reloptions FROM pg_class WHERE oid = 'app.opts'::regclass";
  EXPECT_EQ(scalar(options), "{autovacuum_enabled=true,autovacuum_vacuum_threshold=60}");

  // Switched off for the table: all its options go back to their defaults.
  load(ot::Table, "app", "opts");
  frame->chkAutoVacuum->click();
  EXPECT_FALSE(frame->txtVacuumThreshold->isEnabled());
  ddl.clear();
  frame->GetSourceAlterV(ddl);
  // The expected text is built from VacuumOptions, so an option added there is expected here too,
  // in the same order. AUTOVACUUM_ENABLED is written apart, ahead of the loop, and chop(1) takes
  // the comma off the last line.
  QStringList reset{"ALTER TABLE app.opts RESET (", "    AUTOVACUUM_ENABLED,"};
  for (const TVacuumOption& o : VacuumOptions) reset << "    " + QString(o.Name).toUpper() + ",";
  reset.last().chop(1);
  reset << ")"
        << ";";
  EXPECT_EQ(ddl, reset);
  run(ddl);
  // Resetting the last option leaves reloptions null, which scalar() returns as the text <NULL>.
  EXPECT_EQ(scalar(options), "<NULL>");

  // Looking at the TOAST options changes nothing; switching the options off there resets them.
  exec("ALTER TABLE app.opts SET (autovacuum_enabled = true, toast.autovacuum_enabled = true)");
  load(ot::Table, "app", "opts");
  frame->rdoVacuumTarget->SetItemIndex(1);
  ddl.clear();
  frame->GetSourceAlterV(ddl);
  EXPECT_EQ(ddl, (QStringList{"ALTER TABLE app.opts SET (", "    AUTOVACUUM_ENABLED = TRUE,",
                              "    TOAST.AUTOVACUUM_ENABLED = TRUE,",
                              "    TOAST.AUTOVACUUM_FREEZE_MIN_AGE = 1000000", ")", ";"}));
  // With the TOAST page chosen, the click switches off the TOAST options alone: the statement
  // resets TOAST. names and has no line for the table's own.
  frame->chkAutoVacuum->click();
  ddl.clear();
  frame->GetSourceAlterV(ddl);
  QStringList toastReset{"ALTER TABLE app.opts RESET (", "    TOAST.AUTOVACUUM_ENABLED,"};
  for (const TVacuumOption& o : VacuumOptions)
    toastReset << "    TOAST." + QString(o.Name).toUpper() + ",";
  toastReset.last().chop(1);
  toastReset << ")"
             << ";";
  EXPECT_EQ(ddl, toastReset);
  run(ddl);
  EXPECT_EQ(scalar("SELECT t.reloptions FROM pg_class c JOIN pg_class t ON t.oid = "
                   "c.reltoastrelid WHERE c.oid = 'app.opts'::regclass"),
            "<NULL>");

  // A TOAST value changed and left behind the table's page is a change all the same.
  load(ot::Table, "app", "opts");
  frame->rdoVacuumTarget->SetItemIndex(1);
  // The reset just run left the TOAST table without options, so this field loads disabled.
  // setText() works on a field whether or not it is enabled, so the edit below goes through.
  EXPECT_FALSE(frame->txtToastAnalyzeThreshold->isEnabled());
  frame->txtToastFreezeMin->setText("2000000");
  frame->rdoVacuumTarget->SetItemIndex(0);
  EXPECT_TRUE(frame->IsChanged(ptNormal));

  // A materialized view has its own statement head.
  load(ot::MView, "app", "mv");
  frame->chkAutoVacuum->click();
  frame->txtVacuumLimit->setText("300");
  ddl.clear();
  frame->GetSourceAlterV(ddl);
  // Only the limit was filled in and chkEnabled was left alone, so no AUTOVACUUM_ENABLED line is
  // written.
  EXPECT_EQ(ddl, (QStringList{"ALTER MATERIALIZED VIEW app.mv SET (",
                              "    AUTOVACUUM_VACUUM_COST_LIMIT = 300", ")", ";"}));
  run(ddl);
  EXPECT_EQ(scalar("SELECT reloptions FROM pg_class WHERE oid = 'app.mv'::regclass"),
            "{autovacuum_vacuum_cost_limit=300}");
}

TEST_F(StorageFrame, ParentChangesRunOnTheServer) {
  load(ot::Table, "app", "child");
  QStringList ddl;
  frame->GetSourceAlterP(ddl);
  EXPECT_TRUE(ddl.isEmpty());

  // The loaded second parent replaced, the first one deleted, a new one added.
  frame->grdPartition->SetCells(0, 2, "app.p3");
  frame->grdPartition->SetRow(1);
  frame->btnPartDel->click();
  EXPECT_TRUE(host->Modified());
  frame->grdPartition->SetCells(0, 2, "app.p4");
  frame->GetSourceAlterP(ddl);
  // A new parent gets one INHERIT, a replaced one gets NO INHERIT for the old name followed by
  // INHERIT for the new, and the deleted one comes last.
  EXPECT_EQ(ddl, (QStringList{"ALTER TABLE app.child INHERIT app.p4", ";",
                              "ALTER TABLE app.child NO INHERIT app.p1", ";",
                              "ALTER TABLE app.child INHERIT app.p3", ";",
                              "ALTER TABLE app.child NO INHERIT app.\"P2\"", ";"}));
  run(ddl);
  EXPECT_EQ(parents("app.child"), (QStringList{"app.p3", "app.p4"}));
  // The table of the same name in the other schema must keep its parent, which shows that the
  // statements named the schema.
  EXPECT_EQ(parents("other.child"), QStringList{"other.p9"});

  // The last data row stays; the host is marked modified all the same.
  load(ot::Table, "app", "loose");
  // Two rows are the heading and one empty data row, which is what a table without parents shows.
  ASSERT_EQ(frame->grdPartition->RowCount(), 2);
  frame->btnPartDel->click();
  EXPECT_EQ(frame->grdPartition->RowCount(), 2);
  EXPECT_TRUE(host->Modified());
  frame->btnPartIns->click();
  EXPECT_EQ(frame->grdPartition->RowCount(), 3);
}

TEST_F(StorageFrame, LoggingAndRecreation) {
  load(ot::Table, "app", "p4");
  EXPECT_FALSE(frame->IsCreate());
  frame->chkLog->click();
  QStringList clause;
  // GetSourceAlterN() gives a bare clause with no statement head, so the test puts ALTER TABLE and
  // the name before it.
  frame->GetSourceAlterN(clause);
  EXPECT_EQ(clause, QStringList{"SET UNLOGGED"});
  EXPECT_FALSE(frame->IsCreate());
  run({"ALTER TABLE app.p4 " + clause.join(' ')});
  // relpersistence is 'u' for an unlogged table and 'p' for a permanent one.
  EXPECT_EQ(scalar("SELECT relpersistence FROM pg_class WHERE oid = 'app.p4'::regclass"), "u");

  // Before 9.5 logging cannot change in place.
  connection()->DBVer = 90400;
  clause.clear();
  frame->GetSourceAlterN(clause);
  EXPECT_TRUE(clause.isEmpty());
  EXPECT_TRUE(frame->IsCreate());
  // The real server is asked again by the next load(), so the version is put back first.
  connection()->DBVer = 150000;

  load(ot::Table, "app", "p4");
  // The logging is as loaded this time, so the tablespace alone makes IsCreate() true.
  frame->cmbTBS->setCurrentText("pg_default");
  EXPECT_TRUE(frame->IsCreate());
}

// Saves pictures of the options page and the parents page to be looked at; the only check is that
// the files could be written. load() builds a new host, so the second picture needs its own
// show(), and processEvents() lets pending layout and painting finish before each grab.
TEST_F(StorageFrame, Look) {
  load(ot::Table, "app", "opts");
  host->show();
  QApplication::processEvents();
  EXPECT_TRUE(frame->grab().save("/tmp/frames_storage.png"));
  load(ot::Table, "app", "child");
  chooseKind("継承");
  host->show();
  QApplication::processEvents();
  EXPECT_TRUE(frame->grab().save("/tmp/frames_storage_parents.png"));
}

}  // namespace
}  // namespace tvxtest
