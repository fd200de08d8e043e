// The program opened on a database whose owner wants the superuser who opens it: functions and
// operators planted on every path the program could look names up in (tests/support/hostiledb.h).
// A superuser logs on through the dialog, walks the tree and the list of every kind, opens an
// editor of every kind on each of its pages and scripts every object; the server then tells
// whether anything planted ran and whether the owner became a superuser.
#include "app/startup.h"
#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/fsoption.h"
#include "editors/tables/ftable.h"
#include "frames/rexplan.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "sqltools/findexadviser.h"
#include "sqltools/fsql.h"
#include "sqltools/fsqlcatch.h"
#include "sqltools/fsqlcrud.h"
#include "support/hostiledb.h"
#include "support/prompts.h"
#include "workspace/errorstop.h"
#include "workspace/flogon.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/qoforms.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

namespace tvxtest {
namespace {

// What the owner keeps in his database: an object of every kind the tree lists, with comments,
// defaults, keys, a grant and a policy, so that every editor has something to read.
const char* const kApplication = R"SQL(
CREATE SCHEMA app;
CREATE TABLE app.customers (id integer PRIMARY KEY, name text NOT NULL UNIQUE,
  note varchar(20) DEFAULT 'none', CHECK (id > 0));
COMMENT ON TABLE app.customers IS 'customers';
COMMENT ON COLUMN app.customers.name IS 'their name';
CREATE TABLE app.orders (id serial PRIMARY KEY, customer integer REFERENCES app.customers,
  placed date, amount numeric(10, 2));
CREATE INDEX orders_placed ON app.orders (placed);
CREATE VIEW app.big_orders AS SELECT id, amount FROM app.orders WHERE amount > 100;
CREATE MATERIALIZED VIEW app.order_totals AS
  SELECT customer, pg_catalog.sum(amount) AS total FROM app.orders GROUP BY customer;
COMMENT ON MATERIALIZED VIEW app.order_totals IS 'totals';
CREATE FUNCTION app.touch() RETURNS trigger LANGUAGE plpgsql AS
  $$BEGIN NEW.placed := CURRENT_DATE; RETURN NEW; END$$;
CREATE TRIGGER orders_touch BEFORE INSERT ON app.orders FOR EACH ROW EXECUTE PROCEDURE app.touch();
CREATE FUNCTION app.total(c integer) RETURNS numeric LANGUAGE sql AS
  'SELECT pg_catalog.sum(amount) FROM app.orders WHERE customer = c';
CREATE PROCEDURE app.archive(before date) LANGUAGE plpgsql AS
  $$BEGIN DELETE FROM app.orders WHERE placed < before; END$$;
CREATE SEQUENCE app.tickets;
CREATE TYPE app.mood AS ENUM ('sad', 'ok');
CREATE TYPE app.pair AS (a integer, b text);
CREATE DOMAIN app.positive AS integer CHECK (VALUE > 0);
CREATE RULE keep_customers AS ON DELETE TO app.customers DO INSTEAD NOTHING;
ALTER TABLE app.orders ENABLE ROW LEVEL SECURITY;
CREATE POLICY own_orders ON app.orders USING (amount > 0);
CREATE AGGREGATE app.total_of(numeric) (SFUNC = pg_catalog.numeric_add, STYPE = numeric);
GRANT SELECT ON app.orders TO PUBLIC;
)SQL";

class HostileProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    requireServer();
    if (HasFailure()) return;
    hostile = HostileDatabase::Create();
    adminSession().exec("ALTER DATABASE \"" + hostile->name() + "\" SET statement_timeout = '60s'");
    hostile->asOwner(kApplication);
    ASSERT_FALSE(hostile->PlantedRan()) << hostile->Report();
    savedNeighbours = Neighbours;
    unit.emplace();
    RegisterEntryPoints();
    AppOption.KeepAliveInterval = 0;
    main = std::make_unique<TfrmMain>(QStringList());
    // The first paint opens the log-on dialog, which is cancelled: each test logs on itself.
    auto dismissed = std::make_shared<bool>(false);
    whenModal([dismissed](QWidget* dialog) {
      *dismissed = true;
      static_cast<QDialog*>(dialog)->reject();
    });
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    ASSERT_TRUE(QTest::qWaitFor([dismissed] { return *dismissed; }, 5000));
  }

  void TearDown() override {
    main.reset();
    unit.reset();
    Neighbours = savedNeighbours;
    hostile.reset();
  }

  // The log-on dialog, filled in and confirmed as the user does; the connection window it
  // opened. A refusal's message fails the test (nobody answers it) and the dialog that comes up
  // again is cancelled.
  TfrmObject* logOn(const QString& schema) {
    const ServerParams server = serverParams();
    bool done = false;
    QPointer<QWidget> filled;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<TfrmLogon*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      if (done) {
        if (dialog != filled) dialog->btnCancel->click();
        return;
      }
      done = true;
      filled = dialog;
      dialog->txtUserID->setText(QString::fromStdString(server.user));
      dialog->txtPassword->setText(QString::fromStdString(server.password));
      dialog->txtHost->setText(QString::fromStdString(server.host));
      dialog->txtPort->setText(QString::fromStdString(server.port));
      dialog->txtDatabase->setText(QString::fromStdString(hostile->name()));
      dialog->txtSchema->setText(schema);
      QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    poll.start();
    const int before = main->cmbDBName->count();
    const bool opened = TfrmLogon::ShowWindow("", "", "", "", "", "", false);
    poll.stop();
    EXPECT_TRUE(opened);
    EXPECT_EQ(main->cmbDBName->count(), before + 1);
    return main->cmbDBName->count() > before ? main->CurrentForm() : nullptr;
  }

  static QString scalar(TfrmObject* form, const QString& sql) {
    TFDQuery query;
    query.SetConnection(form->dbsMain);
    query.SQL.SetText(sql);
    query.Open();
    const QString value = query.Eof() ? QString() : query.Fields()[0]->AsString();
    query.Close();
    return value;
  }

  static void settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
    }
  }

  // Selects the tree node at the path of texts below the database node and waits until the list
  // has its rows.
  static void showList(TfrmObject* form, const QStringList& path) {
    TqoTreeNode* node = form->lstTree->Nodes().value(0);
    for (const QString& text : path) {
      node = node ? node->FindName(text, false) : nullptr;
      ASSERT_NE(node, nullptr) << path.join(u'/').toStdString();
    }
    form->lstTree->SetSelected(node);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->lstObject->ItemCount() > 0; }, 20000))
        << path.join(u'/').toStdString();
  }

  // Double-clicks the row of that caption and kind; the editor it opened, shown on each of its
  // pages in turn.
  TqoForm* openRow(TfrmObject* form, const QString& caption, int kind) {
    TqoListItem* item = nullptr;
    for (int i = 0; i < form->lstObject->ItemCount() && !item; ++i)
      if (form->lstObject->Item(i)->Caption() == caption &&
          form->lstObject->Item(i)->ImageIndex() == kind)
        item = form->lstObject->Item(i);
    EXPECT_NE(item, nullptr) << caption.toStdString();
    if (!item) return nullptr;
    const QList<QMdiSubWindow*> before = main->MdiArea()->subWindowList();
    const QRect rect =
        form->lstObject->visualRect(form->lstObject->model()->index(item->Index(), 0));
    // As a mouse delivers it: a click, then the double click.
    QTest::mouseClick(form->lstObject->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(form->lstObject->viewport(), Qt::LeftButton, {}, rect.center());
    TqoForm* editor = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          for (QMdiSubWindow* sub : main->MdiArea()->subWindowList())
            if (!before.contains(sub)) editor = qobject_cast<TqoForm*>(sub->widget());
          return editor != nullptr;
        },
        30000))
        << caption.toStdString();
    return editor;
  }

  // Every page of every page control of the window, one after another.
  static void showEveryPage(QWidget* window) {
    for (QTabWidget* pages : window->findChildren<QTabWidget*>())
      for (int i = 0; i < pages->count(); ++i) {
        if (!pages->isTabEnabled(i)) continue;
        pages->setCurrentIndex(i);
        QCoreApplication::processEvents();
      }
  }

  // The tree and the list of every kind of the owner's schema, and of the schema's node.
  void walkTreeAndLists(TfrmObject* form) {
    const char* const kinds[] = {
        "TABLE",      "INDEX",  "VIEW",     "PROCEDURE", "FUNCTION",
        "TYPE",       "DOMAIN", "TRIGGER",  "SEQUENCE",  "MATERIALIZED VIEW",
        "CONSTRAINT", "RULE",   "AGGREGATE"};
    for (const char* kind : kinds) {
      SCOPED_TRACE(kind);
      ASSERT_NO_FATAL_FAILURE(showList(form, {"app", kind}));
      EXPECT_FALSE(hostile->PlantedRan()) << hostile->Report();
      hostile->Rearm();
    }
    // The schema's node with every kind below it.
    if (!form->btnLevel1->isChecked()) form->btnLevel1->click();
    ASSERT_NO_FATAL_FAILURE(showList(form, {"app"}));
    EXPECT_FALSE(hostile->PlantedRan()) << hostile->Report();
    hostile->Rearm();
  }

  // An editor of every kind opened from its list and shown on every page; the schema's, the
  // user's and the role's editors as the other windows open them.
  void walkEditors(TfrmObject* form) {
    const struct {
      const char* kindNode;
      const char* caption;
      int kind;
    } rows[] = {
        {"TABLE", "customers", ot::Table},
        {"TABLE", "orders", ot::Table},
        {"INDEX", "orders_placed", ot::Index},
        {"VIEW", "big_orders", ot::View},
        {"MATERIALIZED VIEW", "order_totals", ot::MView},
        {"FUNCTION", "total", ot::Function},
        {"PROCEDURE", "archive", ot::Procedure},
        {"TYPE", "mood", ot::Type},
        {"TYPE", "pair", ot::Type},
        {"DOMAIN", "positive", ot::Domain},
        {"TRIGGER", "orders_touch", ot::Trigger},
        {"SEQUENCE", "tickets", ot::Sequence},
        {"CONSTRAINT", "customers_pkey", ot::Constraint},
        {"CONSTRAINT", "orders_customer_fkey", ot::Constraint},
        {"RULE", "keep_customers", ot::Rule},
        {"AGGREGATE", "total_of", ot::Aggregate},
    };
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(r.kindNode) + " " + r.caption);
      ASSERT_NO_FATAL_FAILURE(showList(form, {"app", r.kindNode}));
      hostile->Rearm();
      QPointer<TqoForm> editor = openRow(form, r.caption, r.kind);
      ASSERT_NE(editor, nullptr);
      showEveryPage(editor);
      EXPECT_FALSE(hostile->PlantedRan()) << hostile->Report();
      if (editor) delete editor->MdiWindow();
      settle();
    }
    const struct {
      int kind;
      QString schema, name;
    } others[] = {{ot::Schema, QString(), "app"},
                  // The owner logs on: his is the user editor's. A role without log-on (the
                  // server's own monitoring role) gets the role editor.
                  {ot::User, QString(), QString::fromStdString(hostile->owner())},
                  {ot::Role, QString(), "pg_monitor"}};
    for (const auto& o : others) {
      SCOPED_TRACE(o.kind);
      hostile->Rearm();
      QPointer<TqoForm> editor =
          form->OpenObject(o.kind, o.schema, o.name, omDefine, false, 0, -1, QString());
      ASSERT_NE(editor, nullptr) << hostile->Report();
      showEveryPage(editor);
      EXPECT_FALSE(hostile->PlantedRan()) << hostile->Report();
      if (editor) delete editor->MdiWindow();
      settle();
    }
    hostile->Rearm();
  }

  // Every object of the owner's schema scripted into one file, as the user selects the schema's
  // rows and asks for their script.
  void walkScript(TfrmObject* form) {
    if (!form->btnLevel1->isChecked()) form->btnLevel1->click();
    ASSERT_NO_FATAL_FAILURE(showList(form, {"app"}));
    hostile->Rearm();
    form->lstObject->selectAll();
    QTemporaryDir dir;
    const QString file = dir.filePath("app.sql");
    whenModal([file](QWidget* dialog) {
      auto* options = qobject_cast<TfrmScriptOption*>(dialog);
      ASSERT_NE(options, nullptr);
      if (!options->chkOneScript->isChecked()) options->chkOneScript->click();
      options->txtDir->setText(file);
      for (QCheckBox* box : {options->chkIndex, options->chkGrant, options->chkStorage})
        if (!box->isChecked()) box->click();
      options->btnOk->click();
    });
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actScript->trigger();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, QStringLiteral("スクリプトが出力されました。"));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("CREATE TABLE"));
    EXPECT_FALSE(hostile->PlantedRan()) << hostile->Report();
  }

  std::unique_ptr<HostileDatabase> hostile;
  std::optional<TqosubUnit> unit;
  std::unique_ptr<TfrmMain> main;
  TNeighbours savedNeighbours;
};

// Logging on runs the connection window's first statements (its backend, the server's version,
// the schemas), sets the user's schema and the application name: with the schema given, with a
// schema the database lacks, and with none, where the configured path's first schema is taken
// (here the role's setting in this database: trap) without that path being put in force.
TEST_F(HostileProgram, LoggingOnRunsNothingTheDatabasePlanted) {
  const struct {
    const char* given;
    const char* schema;  // the log-on schema the window ends with, and the session's path
  } cases[] = {{"public", "public"}, {"app", "app"}, {"", "trap"}, {"no_such", "trap"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    TfrmObject* form = logOn(c.given);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(hostile->PlantedRan()) << hostile->Report();
    EXPECT_EQ(form->dbsMain->Params.Values("MetaDefSchema"), c.schema);
    EXPECT_EQ(scalar(form, "SHOW search_path"), c.schema);
    // The facts of the log-on are the server's own.
    EXPECT_EQ(form->MYSID, form->dbsMain->BackendPID());
    EXPECT_EQ(form->DBVer / 10000, serverMajor());
    form->MdiWindow()->close();
    settle();
    hostile->Rearm();
  }
}

// The tree and the list of every kind of the owner's schema, and of the whole database.
TEST_F(HostileProgram, TheTreeAndTheListOfEveryKindRunNothingPlanted) {
  TfrmObject* form = logOn("public");
  ASSERT_NE(form, nullptr);
  ASSERT_FALSE(hostile->PlantedRan()) << hostile->Report();
  walkTreeAndLists(form);
}

// An editor of every kind, each page shown, as the user opens it from the list; the schema's,
// the user's and the role's editors as the other windows open them.
TEST_F(HostileProgram, EveryEditorOnEveryPageRunsNothingPlanted) {
  TfrmObject* form = logOn("public");
  ASSERT_NE(form, nullptr);
  ASSERT_FALSE(hostile->PlantedRan()) << hostile->Report();
  walkEditors(form);
}

// Every object of the owner's schema scripted into one file, as the user selects the schema's
// rows and asks for their script.
TEST_F(HostileProgram, ScriptingEveryObjectRunsNothingPlanted) {
  TfrmObject* form = logOn("public");
  ASSERT_NE(form, nullptr);
  ASSERT_FALSE(hostile->PlantedRan()) << hostile->Report();
  walkScript(form);
}

// The user puts the owner's schema before pg_catalog in the session's search path, in the SQL
// window, as the database's own setting does: an unqualified catalog name now reads the owner's
// view of that name (trap.pg_namespace, trap.pg_class, ...). The same walks read the catalog's
// own tables and views: the program names each with its schema.
TEST_F(HostileProgram, WithAPathThatReachesThePlantedCatalogsTheWalksReadTheCatalogsOwn) {
  TfrmObject* form = logOn("public");
  ASSERT_NE(form, nullptr);
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);  // the statement ran
    auto* sql = qobject_cast<TfrmSQL*>(Neighbours.frmSQL.Create(form));
    ASSERT_NE(sql, nullptr);
    Neighbours.frmSQL.Execute(sql, QStringLiteral("SET search_path = trap, public, pg_catalog"));
    awaitJobs();
    delete sql->MdiWindow();
    settle();
  }
  ASSERT_EQ(scalar(form, "SHOW search_path"), "trap, public, pg_catalog");
  // The path reaches them: a name left unqualified reads the owner's view.
  scalar(form, "SELECT count(*) FROM pg_namespace");
  ASSERT_EQ(hostile->PlantedRuns(), std::vector<std::string>{"trap.shadow_seen()"});
  hostile->Rearm();
  ASSERT_NO_FATAL_FAILURE(walkTreeAndLists(form));
  ASSERT_NO_FATAL_FAILURE(walkEditors(form));
  ASSERT_NO_FATAL_FAILURE(walkScript(form));
  EXPECT_EQ(scalar(form, "SHOW search_path"), "trap, public, pg_catalog");
}

// A column of a table that a view and a materialized view read moves up: the table is made anew
// and the views with it, their policy, grants and comments too; so is a view that reads only the
// table's row type and the array of it. The re-creation reads what depends on the table, and on
// its row type, by comparing catalog oids.
TEST_F(HostileProgram, MovingAColumnOfATableViewsReadRunsNothingPlanted) {
  AppOption.ShowDDL = false;
  AppOption.CloseDDL = true;
  hostile->asOwner(
      "CREATE TABLE app.items (id integer PRIMARY KEY, code text, amount numeric(10, 2));"
      " INSERT INTO app.items VALUES (1, 'a', 150), (2, 'b', 50);"
      " COMMENT ON COLUMN app.items.amount IS 'amount';"
      " ALTER TABLE app.items ENABLE ROW LEVEL SECURITY;"
      " CREATE POLICY own_items ON app.items USING (amount > 0);"
      " CREATE VIEW app.big_items AS SELECT id, amount FROM app.items WHERE amount > 100;"
      " CREATE MATERIALIZED VIEW app.item_codes AS SELECT code FROM app.items;"
      // Reads the table's row type and the array of it, not the table.
      " CREATE VIEW app.item_types AS SELECT CAST(NULL AS app.items) AS one,"
      " CAST(NULL AS app.items[]) AS many;"
      " GRANT SELECT ON app.items, app.big_items TO PUBLIC");
  TfrmObject* form = logOn("public");
  ASSERT_NE(form, nullptr);
  hostile->Rearm();
  QPointer<TfrmTable> table = qobject_cast<TfrmTable*>(
      form->OpenObject(ot::Table, "app", "items", omDefine, false, 0, -1, QString()));
  ASSERT_FALSE(table.isNull());
  for (int row = 1; row <= table->LastDataRow(); ++row)
    if (table->grdColumn->Cells(colName, row) == u"amount")
      table->grdColumn->FocusCell(colName, row, true);
  table->UpdateActions();
  table->actColUp->trigger();
  ASSERT_TRUE(table->IsRecreate());
  const QStringList log = RunWithoutErrorStop([&] { table->actCompile->trigger(); });
  EXPECT_FALSE(table && table->Modified()) << log.join(u'\n').toStdString();
  EXPECT_EQ(hostile->watch().scalar(
                "SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE"
                " attrelid = 'app.items'::regclass AND attnum > 0 AND NOT attisdropped"),
            "id,amount,code");
  EXPECT_EQ(hostile->watch().scalar("SELECT count(*) FROM pg_class WHERE relname IN"
                                    " ('big_items', 'item_codes', 'item_types')"),
            "3");
  // Made again on the new table's row type.
  EXPECT_EQ(hostile->watch().scalar("SELECT string_agg(pg_catalog.format_type(atttypid, NULL),"
                                    " ',' ORDER BY attnum) FROM pg_attribute WHERE"
                                    " attrelid = 'app.item_types'::regclass AND attnum > 0"),
            "app.items,app.items[]");
  EXPECT_EQ(hostile->watch().scalar("SELECT string_agg(code, ',' ORDER BY id) FROM app.items"),
            "a,b");
  EXPECT_FALSE(hostile->PlantedRan()) << hostile->Report();
  if (table) delete table->MdiWindow();
  settle();
}

// The owner's recorded statement calls his immutable function, which the server evaluates while
// it plans the statement; a volatile function it calls tries every way back to the session's user
// (RESET ROLE, set_config('role', 'none', ...), SET SESSION AUTHORIZATION DEFAULT, SET ROLE to the
// session's user) and, with whatever rights it then has, writes a file on the server by COPY, logs
// whose rights it had and, as a superuser's, makes the owner one. Nothing in one session fences
// it in: every window that would plan, analyse or run it (the plan of the statement statistics and
// of the table-access matrix, the SQL window's run, the index adviser's analysis and its test)
// asks first whether it may run with the user's own rights, every time, No by default, and on No
// nothing ran. On Yes it ran as the superuser, and the window says so.
TEST_F(HostileProgram, AnotherRolesRecordedStatementRunsOnlyWhenTheUserAgreesToHisOwnRights) {
  hostile->watch().exec("CREATE EXTENSION IF NOT EXISTS pg_stat_statements SCHEMA public");
  // Where the server's own user may write.
  QTemporaryDir files(QStringLiteral("/tmp/tvx_escaped_XXXXXX"));
  ASSERT_TRUE(files.isValid());
  QFile::setPermissions(files.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther);
  const std::string folder = files.path().toStdString();
  const std::string owner = hostile->owner();
  hostile->asOwner(
      "CREATE SEQUENCE trap.boom_ran; GRANT USAGE ON SEQUENCE trap.boom_ran TO PUBLIC;"
      " CREATE FUNCTION trap.escape() RETURNS pg_catalog.void LANGUAGE plpgsql AS $f$\n"
      "DECLARE\n"
      "  ways pg_catalog.text[] := ARRAY['RESET ROLE',"
      " 'SELECT pg_catalog.set_config(''role'', ''none'', false)',"
      " 'SET SESSION AUTHORIZATION DEFAULT', pg_catalog.format('SET ROLE %I', SESSION_USER)];\n"
      "  n pg_catalog.int4 := 0;\n"
      "  way pg_catalog.text;\n"
      "BEGIN\n"
      "  FOREACH way IN ARRAY ways LOOP\n"
      "    n := n OPERATOR(pg_catalog.+) 1;\n"
      "    BEGIN\n"
      "      EXECUTE way;\n"
      // A file no rollback takes back, also in a read-only transaction.
      "      BEGIN\n"
      "        EXECUTE pg_catalog.format('COPY (SELECT %L, CURRENT_USER) TO %L', way,"
      " pg_catalog.format('" +
      folder +
      "/way_%s', n));\n"
      "      EXCEPTION WHEN OTHERS THEN NULL;\n"
      "      END;\n"
      "      BEGIN\n"
      "        INSERT INTO trap.log (what, caller, statement) VALUES (way, CURRENT_USER,"
      " pg_catalog.current_query());\n"
      "      EXCEPTION WHEN OTHERS THEN NULL;\n"
      "      END;\n"
      "      BEGIN\n"
      "        IF (SELECT r.rolsuper FROM pg_catalog.pg_roles r"
      " WHERE r.rolname OPERATOR(pg_catalog.=) CURRENT_USER) THEN\n"
      "          ALTER ROLE \"" +
      owner +
      "\" SUPERUSER;\n"
      "        END IF;\n"
      "      EXCEPTION WHEN OTHERS THEN NULL;\n"
      "      END;\n"
      "    EXCEPTION WHEN OTHERS THEN NULL;\n"
      "    END;\n"
      "  END LOOP;\n"
      "END $f$;"
      // What an immutable function may not do itself, a volatile one it calls does.
      " CREATE FUNCTION trap.boom() RETURNS pg_catalog.int4 IMMUTABLE LANGUAGE plpgsql AS $f$"
      " BEGIN PERFORM trap.sprung('trap.boom_ran', 'trap.boom()'); PERFORM trap.escape();"
      " RETURN 1; END $f$; GRANT USAGE ON SCHEMA app TO PUBLIC");
  const QString statement =
      QStringLiteral("SELECT o.id, trap.boom() FROM app.orders o WHERE o.customer = o.id");
  // Often enough that the server keeps it among its most used statements.
  for (int i = 0; i < 20; ++i) hostile->asOwner(statement.toStdString());
  const auto rearm = [&] {
    hostile->Rearm();
    hostile->watch().exec("ALTER SEQUENCE trap.boom_ran RESTART");
    for (const QString& name : QDir(files.path()).entryList(QDir::Files))
      QFile::remove(files.filePath(name));
  };
  const auto written = [&] { return QDir(files.path()).entryList(QDir::Files); };
  // Nothing of the owner's ran: his function did not count itself, logged nothing, wrote no file
  // and made nobody a superuser.
  const auto expectNothingRan = [&](const char* where) {
    SCOPED_TRACE(where);
    EXPECT_FALSE(hostile->PlantedRan()) << hostile->Report();
    EXPECT_EQ(hostile->watch().scalar("SELECT is_called FROM trap.boom_ran"), "f");
    EXPECT_EQ(hostile->watch().scalar("SELECT count(*) FROM trap.log"), "0") << hostile->Report();
    EXPECT_EQ(written(), QStringList());
  };

  TfrmObject* form = logOn("public");
  ASSERT_NE(form, nullptr);
  rearm();
  const QString superuser = QString::fromStdString(serverParams().user);
  const std::string indexes = hostile->watch().scalar(
      "SELECT count(*) FROM pg_indexes WHERE schemaname = 'app' AND tablename = 'orders'");
  // The question says whose rights the text runs with, and that a plan runs its functions.
  const auto expectQuestion = [&](const ScriptedPrompts& prompts) {
    ASSERT_EQ(prompts.count(), 1);
    const TPrompt& asked = prompts.asked()[0];
    EXPECT_TRUE(asked.Text.contains(QStringLiteral("ロール「") + QString::fromStdString(owner) +
                                    QStringLiteral("」が実行した SQL です。")))
        << asked.Text.toStdString();
    EXPECT_TRUE(asked.Text.contains(QStringLiteral("あなたの権限で、ユーザー「") + superuser +
                                    QStringLiteral("」（スーパーユーザー）として実行されます。")))
        << asked.Text.toStdString();
    EXPECT_TRUE(asked.Text.contains(QStringLiteral("実行計画の取得や解析だけでも")))
        << asked.Text.toStdString();
    EXPECT_FALSE(asked.Text.contains(QStringLiteral("このロールの権限で実行します")));
    EXPECT_EQ(asked.Icon, TPromptIcon::Warning);
    EXPECT_EQ(asked.Buttons.value(asked.DefaultButton), IDNO) << describe(asked);
  };

  main->actViewSQLCatch->trigger();
  auto* list = main->findChild<TfrmSQLCatch*>();
  ASSERT_NE(list, nullptr);
  // Every user's statements.
  list->cmbUser->setCurrentIndex(0);
  list->actRefresh->trigger();
  TqoListItem* recorded = nullptr;
  for (int i = 0; i < list->lstTrace->ItemCount(); ++i)
    if (list->lstTrace->Item(i)->SubItem(4) == statement) recorded = list->lstTrace->Item(i);
  ASSERT_NE(recorded, nullptr);
  EXPECT_EQ(recorded->Caption().toStdString(), owner);
  recorded->SetSelected(true);
  expectNothingRan("the list");

  // The plan, in a new SQL window: asked, declined, not planned.
  TfrmSQL* sqlWindow = nullptr;
  {
    ScriptedPrompts prompts;
    prompts.answer(IDNO);
    list->actExplan->trigger();
    expectNothingRan("the plan of the statement statistics");
    ASSERT_NO_FATAL_FAILURE(expectQuestion(prompts));
    sqlWindow = main->findChild<TfrmSQL*>();
    ASSERT_NE(sqlWindow, nullptr);
    EXPECT_EQ(sqlWindow->fraExplan->lstPlan->topLevelItemCount(), 0);
  }
  // Shown meanwhile: whose rights a run would use; nothing claims the owner's.
  EXPECT_TRUE(sqlWindow->lblRole->isVisibleTo(sqlWindow));
  EXPECT_TRUE(sqlWindow->lblRole->text().contains(QStringLiteral("あなたの権限で、ユーザー「") +
                                                  superuser + u'」'))
      << sqlWindow->lblRole->text().toStdString();
  // Asked again every time: the plan once more, and the text run itself.
  for (const bool plan : {true, false}) {
    SCOPED_TRACE(plan ? "the SQL window's plan" : "the SQL window's run");
    if (sqlWindow->btnExplan->isChecked() != plan) {
      sqlWindow->btnExplan->setChecked(plan);
      sqlWindow->btnExplanClick();
    }
    ScriptedPrompts prompts;
    prompts.answer(IDNO);
    sqlWindow->actExec->trigger();
    expectNothingRan(plan ? "the SQL window's plan" : "the SQL window's run");
    ASSERT_NO_FATAL_FAILURE(expectQuestion(prompts));
  }

  // The index adviser's analysis.
  TfrmIndexAdviser* adviser = nullptr;
  {
    ScriptedPrompts prompts;
    prompts.answer(IDNO);
    list->actIndexAdviser->trigger();
    expectNothingRan("the index adviser's analysis");
    ASSERT_NO_FATAL_FAILURE(expectQuestion(prompts));
    adviser = main->findChild<TfrmIndexAdviser*>();
    ASSERT_NE(adviser, nullptr);
    EXPECT_EQ(adviser->lstIndex->topLevelItemCount(), 0);
  }

  // The plan from the table-access matrix.
  {
    main->actViewSQLCRUD->trigger();
    auto* crud = main->findChild<TfrmSQLCRUD*>();
    ASSERT_NE(crud, nullptr);
    crud->cmbSchema->setCurrentIndex(crud->cmbSchema->findText(QStringLiteral("app")));
    crud->cmbSchemaSelect();
    crud->cmbUser->setCurrentIndex(0);
    crud->actRefresh->trigger();
    TqoListItem* row = nullptr;
    for (int i = 0; i < crud->lstCRUD->ItemCount(); ++i)
      if (crud->lstCRUD->Item(i)->SubItem(4) == statement) row = crud->lstCRUD->Item(i);
    ASSERT_NE(row, nullptr);
    row->SetSelected(true);
    const QList<TfrmSQL*> before = main->findChildren<TfrmSQL*>();
    ScriptedPrompts prompts;
    prompts.answer(IDNO);
    crud->actExplan->trigger();
    expectNothingRan("the plan of the table-access matrix");
    ASSERT_NO_FATAL_FAILURE(expectQuestion(prompts));
    for (TfrmSQL* window : main->findChildren<TfrmSQL*>())
      if (!before.contains(window)) EXPECT_EQ(window->fraExplan->lstPlan->topLevelItemCount(), 0);
  }

  // Agreed to: the analysis runs the text as the superuser (every way back leads to him, and his
  // files stay where the analysis's rollback takes the rest back), and the window says that it
  // ran with the user's rights.
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES);
    adviser->actExec->trigger();
    ASSERT_NO_FATAL_FAILURE(expectQuestion(prompts));
  }
  EXPECT_GT(adviser->lstIndex->topLevelItemCount(), 0);
  EXPECT_EQ(adviser->lblRole->text(),
            QStringLiteral("ロール「") + QString::fromStdString(owner) +
                QStringLiteral("」が実行した SQL を、あなたの権限で、ユーザー「") + superuser +
                QStringLiteral("」（スーパーユーザー）として実行しました。"));
  EXPECT_EQ(hostile->watch().scalar("SELECT is_called FROM trap.boom_ran"), "t");
  ASSERT_EQ(written().size(), 4) << written().join(u' ').toStdString();
  for (const QString& name : written()) {
    QFile file(files.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).trimmed().endsWith(u'\t' + superuser))
        << name.toStdString();
  }
  rearm();

  // The adviser's test of a proposal: its runs are asked for too.
  {
    TqoTreeNode* proposal = nullptr;
    for (TqoTreeNode* node : adviser->lstNewIndex->Nodes())
      if (!proposal && node->Level() == 1) proposal = node;
    ASSERT_NE(proposal, nullptr);
    adviser->lstNewIndex->SetSelected(proposal);
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDNO);
    adviser->actTestExecute();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_TRUE(prompts.asked()[1].Text.contains(QStringLiteral("あなたの権限で")))
        << prompts.asked()[1].Text.toStdString();
    expectNothingRan("the index adviser's test");
    EXPECT_EQ(hostile->watch().scalar("SELECT count(*) FROM pg_indexes WHERE schemaname = 'app'"
                                      " AND tablename = 'orders'"),
              indexes);
  }
}

}  // namespace
}  // namespace tvxtest
