// "定義情報" and the select-all of a record grid against the real server: the definition lookup
// over every object kind with exact names, overloads, table-bound objects, the connection's
// schema, and the kinds of EnterpriseDB servers in a simulated catalog.
#include "connection_fixture.h"
#include "controls/qodbgrid.h"
#include "controls/qomemo.h"
#include "platform/db/datasource.h"
#include "services/qosub_options.h"

#include <QAction>
#include <QVBoxLayout>

#include <algorithm>

namespace tvxtest {
namespace {

const char* const kObjects = R"SQL(
CREATE SCHEMA app;
CREATE TABLE app."Orders" (id int PRIMARY KEY);
CREATE TABLE app.orders (id int);
CREATE TABLE app.items (id int, CONSTRAINT "Orders" CHECK (id > 0));
CREATE FUNCTION app.trg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';
CREATE TRIGGER "Orders" BEFORE INSERT ON app.items FOR EACH ROW EXECUTE FUNCTION app.trg();
CREATE FUNCTION app."Orders"(int) RETURNS int LANGUAGE sql AS 'SELECT 1';
CREATE FUNCTION app."Orders"(text) RETURNS int LANGUAGE sql AS 'SELECT 2';
CREATE VIEW app.v AS SELECT 1 AS one;
CREATE TRIGGER onview INSTEAD OF INSERT ON app.v FOR EACH ROW EXECUTE FUNCTION app.trg();
CREATE INDEX ix ON app.orders (id);
CREATE SEQUENCE app.sq;
CREATE TYPE app.mood AS ENUM ('a');
CREATE MATERIALIZED VIEW app.mv AS SELECT 1 AS one;
CREATE AGGREGATE app.agg(int) (SFUNC = int4pl, STYPE = int);
CREATE RULE rl AS ON UPDATE TO app.orders DO INSTEAD NOTHING;
CREATE SCHEMA other;
)SQL";

// Routines carry their kind in protype and packages are namespaces with a parent on
// EnterpriseDB servers; synonyms have a catalog of their own. The columns the catalog here lacks
// are functions of its row (n.nspparent is read as nspparent(n) where no column is) in a schema
// on the window connection's search path.
const char* const kEnterpriseDBCatalogs = R"SQL(
CREATE SCHEMA edbsim;
CREATE FUNCTION edbsim.nspparent(pg_catalog.pg_namespace) RETURNS oid LANGUAGE sql
  AS 'SELECT 0::oid';
CREATE FUNCTION edbsim.nspobjecttype(pg_catalog.pg_namespace) RETURNS int LANGUAGE sql
  AS 'SELECT 0';
CREATE FUNCTION edbsim.protype(p pg_catalog.pg_proc) RETURNS "char" LANGUAGE sql
  AS $$SELECT CASE p.prokind WHEN 'p' THEN '1' ELSE '0' END::"char"$$;
-- Before 13 only the server's start allows it (the sandbox does).
SELECT set_config('allow_system_table_mods', 'on', false)
  WHERE current_setting('allow_system_table_mods') <> 'on';
CREATE TABLE pg_catalog.pg_synonym (oid oid, synname name, synnamespace oid, synowner oid);
CREATE FUNCTION pg_catalog.edb_get_packageheaddef(oid) RETURNS text LANGUAGE sql AS 'SELECT NULL';
CREATE FUNCTION pg_catalog.edb_get_packagebodydef(oid) RETURNS text LANGUAGE sql AS 'SELECT NULL';
CREATE PROCEDURE app."Orders"() LANGUAGE sql AS 'SELECT 1';
INSERT INTO pg_catalog.pg_synonym
  SELECT 1, 'Orders', oid, nspowner FROM pg_catalog.pg_namespace WHERE nspname = 'app';
)SQL";

class OpenDefinitions : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFailure()) return;
    AppOption.UpdateToCommit = true;
    AppOption.KeepAliveInterval = 0;
    observer().exec(kObjects);
    connection = connect("app");
    main->cmbDBName->setCurrentIndex(main->cmbDBName->findData(TfrmMain::DBFormData(connection)));
    ASSERT_EQ(main->CurrentForm(), connection);
    registerEditors();
    window = open("SQL", connection);
    auto* column = new QVBoxLayout(window);
    memo = new TqoMemo(window);
    column->addWidget(memo);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    memo->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return memo->hasFocus(); }));
  }

  // Every editor records what it was asked to open: kind, schema.name, oid, table.
  void registerEditors() {
    auto record = [this](const QString& kind, const QString& schema, const QString& name, int oid,
                         const QString& table) {
      opened << QString("%1 %2.%3 %4 [%5]").arg(kind, schema, name).arg(oid).arg(table);
    };
    auto withTop = [record](const char* kind) {
      return [record, kind](TfrmObject*, const QString& s, const QString& n, TOpenMode,
                            int) -> TqoForm* {
        record(kind, s, n, -1, "");
        return nullptr;
      };
    };
    auto onTable = [record](const char* kind) {
      return [record, kind](TfrmObject*, const QString& s, const QString& n, TOpenMode,
                            const QString& t) -> TqoForm* {
        record(kind, s, n, -1, t);
        return nullptr;
      };
    };
    auto routine = [record](TfrmObject*, const QString& s, const QString& n, int type, TOpenMode,
                            int oid) -> TqoForm* {
      record(ObjectTypeToName(type), s, n, oid, "");
      return nullptr;
    };
    Neighbours.frmTable.Create = withTop("TABLE");
    Neighbours.frmView.Create = withTop("VIEW");
    Neighbours.frmMView.Create = withTop("MVIEW");
    Neighbours.frmIndex.Create = onTable("INDEX");
    Neighbours.frmTrigger.Create = onTable("TRIGGER");
    Neighbours.frmRule.Create = onTable("RULE");
    Neighbours.frmConst.Create = [record](TfrmObject*, const QString& s, const QString& n,
                                          const QString& t) -> TqoForm* {
      record("CONSTRAINT", s, n, -1, t);
      return nullptr;
    };
    Neighbours.frmSource.Create = routine;
    Neighbours.frmAggregate.Create = routine;
    Neighbours.frmSeq.Create = [record](TfrmObject*, const QString& s, const QString& n,
                                        TOpenMode) -> TqoForm* {
      record("SEQUENCE", s, n, -1, "");
      return nullptr;
    };
    Neighbours.frmSynonym.Create = [record](TfrmObject*, const QString& s, const QString& n,
                                            TOpenMode, const QString&, const QString&,
                                            const QString&) -> TqoForm* {
      record("SYNONYM", s, n, -1, "");
      return nullptr;
    };
  }

  // The windows the command opens for Selection, in the order it opens them.
  QStringList lookUp(const QString& selection) {
    opened.clear();
    memo->Lines().SetText("select * from " + selection + ";");
    memo->SetSelStart(14);
    memo->SetSelLength(int(selection.size()));
    memo->setFocus();
    main->UpdateEditCommands();
    if (selection.isEmpty()) {
      EXPECT_FALSE(main->actEditOpen->isEnabled());
      main->actEditOpenExecute();
    } else {
      EXPECT_TRUE(main->actEditOpen->isEnabled());
      main->actEditOpen->trigger();
    }
    return opened;
  }

  QString oidOf(const std::string& sql) const {
    const std::vector<std::string> rows = observer().rows(sql);
    return rows.empty() ? QString() : QString::fromStdString(rows.front());
  }

  TfrmObject* connection = nullptr;
  TTestForm* window = nullptr;
  TqoMemo* memo = nullptr;
  QStringList opened;
};

TEST_F(OpenDefinitions, EveryKindOfTheSelectedNameOpensWithItsExactCase) {
  const QString f1 = oidOf("SELECT 'app.\"Orders\"(int)'::regprocedure::oid");
  const QString f2 = oidOf("SELECT 'app.\"Orders\"(text)'::regprocedure::oid");
  const QString agg = oidOf("SELECT 'app.agg(int)'::regprocedure::oid");
  const struct {
    QString selection;
    QStringList opened;
  } cases[] = {
      // A mixed-case name: the table, both overloads by oid, the table-bound trigger and
      // constraint; the lower-case table of the same letters stays closed.
      {"app.Orders",
       {"TABLE app.Orders -1 []", "FUNCTION app.Orders " + f1 + " []",
        "FUNCTION app.Orders " + f2 + " []", "TRIGGER app.Orders -1 [items]",
        "CONSTRAINT app.Orders -1 [items]"}},
      // Without a schema: the connection's current one.
      {"orders", {"TABLE app.orders -1 []"}},
      {"ORDERS", {}},
      {"other.Orders", {}},
      {"app.v", {"VIEW app.v -1 []"}},
      {"app.onview", {"TRIGGER app.onview -1 [v]"}},
      {"app.ix", {"INDEX app.ix -1 []"}},
      {"app.sq", {"SEQUENCE app.sq -1 []"}},
      {"app.mood", {"TYPE app.mood -1 []"}},
      {"app.mv", {"MVIEW app.mv -1 []"}},
      {"app.agg", {"AGGREGATE app.agg " + agg + " []"}},
      {"app.rl", {"RULE app.rl -1 [orders]"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    QStringList got = lookUp(c.selection);
    QStringList want = c.opened;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.selection.toStdString();
  }
}

TEST_F(OpenDefinitions, EnterpriseDBServersAddProceduresPackagesAndSynonyms) {
  observer().exec(kEnterpriseDBCatalogs);
  connection->g_bPostgresPlus = true;
  connection->dbsMain->ExecSQL("SET search_path = edbsim, pg_catalog, app");
  const QString proc = oidOf("SELECT oid FROM pg_proc WHERE prokind = 'p'");
  QStringList got = lookUp("app.Orders");
  std::sort(got.begin(), got.end());
  ASSERT_EQ(got.size(), 7) << got.join(" | ").toStdString();
  EXPECT_EQ(got.filter("PROCEDURE"), QStringList{"PROCEDURE app.Orders " + proc + " []"});
  EXPECT_EQ(got.filter("SYNONYM"), QStringList{"SYNONYM app.Orders -1 []"});
  EXPECT_EQ(got.filter("FUNCTION").size(), 2);
}

TEST_F(OpenDefinitions, FailingLookupEndsSilently) {
  // A statement the server refuses (a broken catalog) opens nothing and says nothing.
  connection->g_bPostgresPlus = true;  // no EnterpriseDB catalogs on this server
  ScriptedPrompts prompts;
  EXPECT_EQ(lookUp("app.Orders"), QStringList());
  EXPECT_EQ(prompts.count(), 0);
  // The connection is fine afterwards.
  connection->g_bPostgresPlus = false;
  EXPECT_EQ(lookUp("orders"), QStringList{"TABLE app.orders -1 []"});
  // Ctrl+O in the editor runs the same lookup.
  opened.clear();
  memo->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([this] { return memo->hasFocus(); }));
  QTest::keyClick(memo, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(opened, QStringList{"TABLE app.orders -1 []"});
}

TEST_F(OpenDefinitions, StatementPartsFollowTheServer) {
  auto keywords = [](const QString& sql) {
    QStringList kinds;
    for (const QString& part : sql.split("UNION ALL\n")) {
      const qsizetype from = part.indexOf("'") + 1;
      kinds << part.mid(from, part.indexOf("'", from) - from) + "/" +
                   part.section(" AS ObjNo", 0, 0).section(", ", -1);
    }
    return kinds;
  };
  const QStringList base{"TABLE/1",   "VIEW/2",     "INDEX/3",      "FUNCTION/4", "TYPE/5",
                         "TRIGGER/6", "SEQUENCE/7", "CONSTRAINT/8", "RULE/9"};
  EXPECT_EQ(keywords(DefinitionLookupSQL(90200, false)), base + QStringList{"DOMAIN/15"});
  EXPECT_EQ(keywords(DefinitionLookupSQL(90300, false)),
            (base + QStringList{"MATERIALIZED VIEW/10", "DOMAIN/15"}));
  EXPECT_EQ(keywords(DefinitionLookupSQL(90400, true)),
            (base + QStringList{"MATERIALIZED VIEW/10", "AGGREGATE/11", "PROCEDURE/12",
                                "PACKAGE/13", "SYNONYM/14", "DOMAIN/15"}));
  // A catalog with a WHERE clause goes on with AND, one without (rules) begins its own; a
  // trigger is found in the schema of its table or of its view.
  const QString sql = DefinitionLookupSQL(150000, false);
  EXPECT_TRUE(sql.contains(" AND TblInf.relname =   :OBJNM\n AND TblNsp.nspname =   :OWNER\n"));
  EXPECT_TRUE(sql.contains(" WHERE r.rulename =   :OBJNM\n AND ns.nspname =   :OWNER\n"));
  EXPECT_TRUE(
      sql.contains("TrgInf.tgname =   :OBJNM\n AND (TblShe.schemaname =   :OWNER "
                   "OR VieShe.schemaname =   :OWNER)\n"));
}

TEST_F(OpenDefinitions, SelectAllOnARecordGridSelectsEveryRecord) {
  TFDQuery query;
  query.SetConnection(connection->dbsMain);
  query.SQL.SetText("SELECT g FROM generate_series(1, 250) g");
  query.Open();
  TDataSource source;
  source.SetDataSet(&query);
  auto* grid = new TqoDBGridV(window);
  window->layout()->addWidget(grid);
  grid->SetDataSource(&source);
  grid->show();
  grid->setFocus();
  // The focus is on the grid or on its cell editor.
  ASSERT_TRUE(QTest::qWaitFor([grid] {
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == grid || grid->isAncestorOf(focus));
  }));
  const bool onEditor = QApplication::focusWidget() != grid;
  main->actEditSelectAll->trigger();
  EXPECT_EQ(grid->SelectedRows()->Count(), 250) << onEditor;
  delete grid;
}

}  // namespace
}  // namespace tvxtest
