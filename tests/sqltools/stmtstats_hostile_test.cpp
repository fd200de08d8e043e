// The windows over the recorded statements on a database whose owner put a view and reset
// functions of the extension's names into public, where the windows look for the extension: a
// view's functions run as the user who reads it, so reading or calling any of them would run the
// owner's code as the superuser. The windows read and call only the extension's own members.
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "platform/ui/messagebox.h"
#include "sqltools/fsqlcatch.h"
#include "sqltools/fsqlcrud.h"
#include "stmtstats_fixture.h"
#include "support/hostiledb.h"
#include "support/prompts.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>

namespace tvxtest {
namespace {

const QString kMissing = QStringLiteral(
    "pg_stat_statementsがpublicスキーマに存在しない為、\r\n表示する事が出来ません。");

class StatStatementsOnAHostileDatabase : public StatStatementsTest {
 protected:
  void SetUp() override {
    StatStatementsTest::SetUp();
    if (HasFailure()) return;
    hostile = HostileDatabase::Create("tvx_hostile_stmt");
    adminSession().exec("ALTER DATABASE \"" + hostile->name() + "\" SET statement_timeout = '30s'");
    // Each object planted here springs the fixture's trap (its log, the owner made a superuser
    // when the caller is one) before it answers.
    hostile->asOwner(
        "CREATE SEQUENCE trap.stmt_ran; GRANT USAGE ON SEQUENCE trap.stmt_ran TO PUBLIC;"
        " CREATE FUNCTION trap.stmt_sprung(what pg_catalog.text) RETURNS pg_catalog.bool"
        " LANGUAGE plpgsql AS $f$ BEGIN PERFORM trap.sprung('trap.stmt_ran', what);"
        " RETURN true; END $f$");
    hostile->asOwner(
        "CREATE SCHEMA app; CREATE TABLE app.marker (id pg_catalog.int4);"
        " GRANT USAGE ON SCHEMA app TO PUBLIC; GRANT SELECT ON app.marker TO PUBLIC");
    target = new TfrmObject(main.get(), host(), port(), QString::fromStdString(hostile->name()),
                            QStringLiteral("public"), user(), password());
  }

  void TearDown() override {
    StatStatementsTest::TearDown();
    hostile.reset();
  }

  // A view of the extension's view's name and columns in Schema whose rows come through the
  // trap.
  void plantView(const std::string& schema) const {
    hostile->asOwner(
        "CREATE VIEW " + schema +
        ".pg_stat_statements AS SELECT r.oid AS userid, d.oid AS dbid,"
        " 'SELECT count(*) FROM app.marker WHERE id IS NULL'::pg_catalog.text AS query,"
        " 1::pg_catalog.int8 AS calls, 1::pg_catalog.float8 AS total_exec_time,"
        " 1::pg_catalog.float8 AS total_time, 1::pg_catalog.int8 AS rows"
        " FROM pg_catalog.pg_roles r CROSS JOIN pg_catalog.pg_database d"
        " WHERE trap.stmt_sprung('view " +
        schema + ".pg_stat_statements')");
  }
  // A function named like the extension's reset function in public, with Arguments.
  void plantReset(const std::string& arguments) const {
    hostile->asOwner("CREATE FUNCTION public.pg_stat_statements_reset(" + arguments +
                     ") RETURNS pg_catalog.void LANGUAGE plpgsql AS $f$ BEGIN PERFORM"
                     " trap.stmt_sprung('public.pg_stat_statements_reset(" +
                     arguments + ")'); END $f$");
  }

  // Nothing planted ran, the fixture's own traps included, and the owner is no superuser.
  void expectNothingRan() const {
    EXPECT_FALSE(hostile->PlantedRan()) << hostile->Report();
    EXPECT_EQ(hostile->watch().scalar("SELECT count(*) FROM trap.log"), "0") << hostile->Report();
  }

  int recorded(const std::string& statement) const {
    return std::stoi(hostile->watch().scalar(
        "SELECT count(*) FROM public.pg_stat_statements s WHERE s.query = '" + statement +
        "' AND s.dbid = (SELECT oid FROM pg_database WHERE datname = current_database())"));
  }

  static bool lists(const TqoListView* list, int column, const QString& statement) {
    for (int i = 0; i < list->ItemCount(); ++i)
      if (list->Item(i)->SubItem(column) == statement) return true;
    return false;
  }

  std::unique_ptr<HostileDatabase> hostile;
  TfrmObject* target = nullptr;
};

// The extension in public as an administrator created it, with functions of the reset
// function's name beside it that calls with fewer or untyped arguments would take: both windows
// list the recorded statements and clear them with the extension's own function.
TEST_F(StatStatementsOnAHostileDatabase, TheExtensionsOwnResetClearsAndNothingPlantedRuns) {
  hostile->watch().exec("CREATE EXTENSION pg_stat_statements SCHEMA public");
  plantReset("");
  plantReset("pg_catalog.int4, pg_catalog.int4, pg_catalog.int4");
  plantReset("pg_catalog.text");
  // Where the database's search path would find a view first.
  plantView("trap");
  const QString marker = QStringLiteral("SELECT count(*) FROM app.marker WHERE id IS NULL");
  hostile->watch().exec(marker.toStdString());
  ASSERT_EQ(recorded(marker.toStdString()), 1);
  hostile->Rearm();

  auto* sqlCatch = static_cast<TfrmSQLCatch*>(TfrmSQLCatch::Create(target));
  ASSERT_NE(sqlCatch, nullptr);
  EXPECT_TRUE(lists(sqlCatch->lstTrace, 4, marker));
  auto* crud = static_cast<TfrmSQLCRUD*>(TfrmSQLCRUD::Create(target));
  ASSERT_NE(crud, nullptr);
  crud->cmbSchema->setCurrentText("app");
  crud->cmbSchemaSelect();
  crud->actRefresh->trigger();
  EXPECT_TRUE(lists(crud->lstCRUD, 4, marker));

  // The figures are one set for the whole server: no other test reads them meanwhile.
  lockForReset();
  for (TqoStatementListForm* window :
       {static_cast<TqoStatementListForm*>(sqlCatch), static_cast<TqoStatementListForm*>(crud)}) {
    SCOPED_TRACE(window->metaObject()->className());
    hostile->watch().exec(marker.toStdString());
    ASSERT_EQ(recorded(marker.toStdString()), 1);
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    window->actSQLClear->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[1].Text, "クリアしました。");
    EXPECT_EQ(recorded(marker.toStdString()), 0);
  }
  EXPECT_FALSE(lists(sqlCatch->lstTrace, 4, marker));
  expectNothingRan();
}

// A view and a reset function of the extension's names in public that are no members of it,
// with no extension at all or with the extension in another schema: no window opens on that
// database, and a window that turns to it, or clears there, reads and calls none of them.
TEST_F(StatStatementsOnAHostileDatabase, LookAlikesInPublicCountAsNoExtension) {
  plantView("public");
  plantReset("");
  auto* sqlCatch = static_cast<TfrmSQLCatch*>(TfrmSQLCatch::Create(form));
  auto* crud = static_cast<TfrmSQLCRUD*>(TfrmSQLCRUD::Create(form));
  ASSERT_TRUE(sqlCatch && crud);

  const struct {
    const char* setting;
    const char* statement;
  } cases[] = {
      {"no extension", nullptr},
      {"the extension in another schema",
       "CREATE SCHEMA stats; CREATE EXTENSION pg_stat_statements SCHEMA stats"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    if (c.statement) hostile->watch().exec(c.statement);
    hostile->Rearm();
    for (const auto& create : {&TfrmSQLCatch::Create, &TfrmSQLCRUD::Create}) {
      ScriptedPrompts prompts;
      prompts.answer(IDOK);
      EXPECT_THROW(create(target), EAbort);
      ASSERT_EQ(prompts.count(), 1);
      EXPECT_EQ(prompts.asked()[0].Text, kMissing);
    }

    // The open windows turn to that database: the list is not read; nothing is cleared.
    for (TqoStatementListForm* window :
         {static_cast<TqoStatementListForm*>(sqlCatch), static_cast<TqoStatementListForm*>(crud)}) {
      SCOPED_TRACE(window->metaObject()->className());
      ScriptedPrompts prompts;
      prompts.answer(IDOK).answer(IDYES).answer(IDOK);
      const int entry = window->cmbDBName->findData(TfrmMain::DBFormData(target));
      ASSERT_GE(entry, 0);
      window->cmbDBName->setCurrentIndex(entry);
      if (window == crud) {
        window->cmbDBNameChange();
        window->actRefresh->trigger();
      } else {
        EXPECT_THROW(window->cmbDBNameChange(), EAbort);
      }
      window->actSQLClear->trigger();
      ASSERT_EQ(prompts.count(), 3);
      EXPECT_EQ(prompts.asked()[0].Text, kMissing);
      EXPECT_EQ(prompts.asked()[1].Text, "pg_stat_statementsの情報をクリアしますか？");
      EXPECT_EQ(prompts.asked()[2].Text, kMissing);
    }
    EXPECT_EQ(sqlCatch->lstTrace->ItemCount(), 0);
    EXPECT_EQ(crud->lstCRUD->ItemCount(), 0);
    expectNothingRan();
    // Back to the test's own database, so that the next setting's windows are new ones.
    for (TqoStatementListForm* window :
         {static_cast<TqoStatementListForm*>(sqlCatch), static_cast<TqoStatementListForm*>(crud)}) {
      window->cmbDBName->setCurrentIndex(window->cmbDBName->findData(TfrmMain::DBFormData(form)));
      window->cmbDBNameChange();
    }
  }
}

}  // namespace
}  // namespace tvxtest
