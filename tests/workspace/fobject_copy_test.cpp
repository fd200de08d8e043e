// Copying and pasting objects: the rewrite of a copied object's script, the copy list and the
// clipboard, and pastes that re-create objects through another connection window on a real
// server.
#include "workspace/fobject_copy.h"
#include "object_actions_fixture.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "script_writers.h"
#include "services/qosub_tooloptions.h"
#include "support/prompts.h"
#include "workspace/fddlexec.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

namespace tvxtest {
namespace {

TEST(PastedScript, NamesTheCopyAndMovesItsSchema) {
  AppOption.UseLowerName = false;
  struct Case {
    const char* name;
    TPasteNames names;
    QStringList lines;
    QStringList expected;
  };
  const auto names = [](int kind, const char* oldName, const char* newName) {
    TPasteNames n;
    n.Kind = kind;
    n.OldSchema = "app";
    n.OldName = oldName;
    n.Target = "hr";
    n.NewName = newName;
    return n;
  };
  TPasteNames table = names(ot::Table, "emp", "emp2");
  table.Indexes = {{"emp_name", "emp2_name"}, {"emp_name_x", "e_x"}, {"emp_pkey", "emp2_pkey"}};
  table.WithData = true;
  TPasteNames bareTable = names(ot::Table, "emp", "emp2");

  const Case cases[] = {
      // A new name with upper case for an all lower-case one is quoted; only the name that
      // follows the schema changes, and references to the old schema move in later lines, as
      // whole words only.
      {"function",
       names(ot::Function, "calc", "Calc2"),
       {"CREATE OR REPLACE FUNCTION app.calc(a integer, app app.t)", " RETURNS integer",
        "AS $$SELECT a FROM app.t, apple.x$$", ";"},
       {"CREATE OR REPLACE FUNCTION hr.\"Calc2\"(a integer, app hr.t)", " RETURNS integer",
        "AS $$SELECT a FROM hr.t, apple.x$$", ";"}},
      // An argument named like the function keeps its name.
      {"argument like the name",
       names(ot::Function, "a", "b"),
       {"CREATE FUNCTION app.a(a integer)", ";"},
       {"CREATE FUNCTION hr.b(a integer)", ";"}},
      // A quoted old name: the new one is put between its quotes as typed.
      {"quoted name",
       names(ot::Function, "Calc", "Calc3"),
       {"CREATE FUNCTION app.\"Calc\"(x integer)", ";"},
       {"CREATE FUNCTION hr.\"Calc3\"(x integer)", ";"}},
      // A trigger keeps no schema of its own: its name changes, its table moves.
      {"trigger",
       names(ot::Trigger, "trg", "trg2"),
       {"CREATE TRIGGER trg", "BEFORE INSERT", "ON app.orders",
        "FOR EACH ROW EXECUTE FUNCTION app.tf()", ";"},
       {"CREATE TRIGGER trg2", "BEFORE INSERT", "ON hr.orders",
        "FOR EACH ROW EXECUTE FUNCTION hr.tf()", ";"}},
      {"rule",
       names(ot::Rule, "r_lines", "r2"),
       {"CREATE RULE r_lines AS", "ON UPDATE TO app.lines DO INSTEAD NOTHING", ";"},
       {"CREATE RULE r2 AS ", "ON UPDATE TO app.lines DO INSTEAD NOTHING", ";"}},
      {"view",
       names(ot::View, "v", "V2"),
       {"CREATE VIEW hr.v", "AS", "SELECT 1", ";"},
       {"CREATE VIEW hr.\"V2\"", "AS", "SELECT 1", ";"}},
      // The package's body goes with it into the target schema.
      {"package",
       names(ot::Package, "pk", "pk2"),
       {"CREATE OR REPLACE PACKAGE app.pk IS", "END;", ";",
        "CREATE OR REPLACE PACKAGE BODY app.pk IS", "END;", ";"},
       {"CREATE OR REPLACE PACKAGE hr.pk2 IS", "END;", ";",
        "CREATE OR REPLACE PACKAGE BODY hr.pk2 IS", "END;", ";"}},
      // Index and constraint names; an index whose name begins with another's keeps its own;
      // the rows follow as a statement of their own.
      {"table",
       table,
       {"CREATE TABLE app.emp", "(", "    id integer NOT NULL,",
        "    CONSTRAINT emp_pkey PRIMARY KEY (id)", ")", ";", "CREATE INDEX emp_name", "ON app.emp",
        "USING btree (name)", ";", "CREATE INDEX emp_name_x", "ON app.emp",
        "USING btree (name, x)"},
       {"CREATE TABLE hr.emp2", "(", "    id integer NOT NULL,",
        "    CONSTRAINT emp2_pkey PRIMARY KEY (id)", ")", ";", "CREATE INDEX emp2_name",
        "ON hr.emp2", "USING btree (name)", ";", "CREATE INDEX e_x", "ON hr.emp2",
        "USING btree (name, x)", ";", "INSERT INTO hr.emp2 SELECT * FROM app.emp"}},
      // The domain's later statements name the copy; its checks keep their names, which are
      // the domain's own.
      {"domain",
       names(ot::Domain, "code", "code2"),
       {"CREATE DOMAIN app.code AS text DEFAULT 'app.code'::text",
        "    CONSTRAINT code_check CHECK (app.ok(VALUE))", ";", "ALTER DOMAIN app.code",
        "    ADD CONSTRAINT late CHECK ((VALUE <> ''::text)) NOT VALID", ";",
        "COMMENT ON DOMAIN app.code IS 'x'", ";"},
       {"CREATE DOMAIN hr.code2 AS text DEFAULT 'app.code'::text",
        "    CONSTRAINT code_check CHECK (app.ok(VALUE))", ";", "ALTER DOMAIN hr.code2",
        "    ADD CONSTRAINT late CHECK ((VALUE <> ''::text)) NOT VALID", ";",
        "COMMENT ON DOMAIN hr.code2 IS 'x'", ";"}},
      {"table without indexes and rows",
       bareTable,
       {"CREATE TABLE app.emp", "(", "    id integer", ")", ";"},
       {"CREATE TABLE hr.emp2", "(", "    id integer", ")", ";"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RewritePastedScript(c.lines, c.names), c.expected) << c.name;
}

class CopyPaste : public ObjectActionsTest {
 protected:
  void SetUp() override {
    ObjectActionsTest::SetUp();
    if (HasFailure()) return;
    registerScriptWriters();
    AppOption.UseLowerName = false;
    AppOption.ShowDDL = false;
    AppOption.CloseDDL = true;
    CopyObjectList.clear();
    observer().exec(
        "CREATE SCHEMA hr;"
        "CREATE TABLE app.emp (id int PRIMARY KEY, name text);"
        "CREATE INDEX emp_name ON app.emp (name);"
        "INSERT INTO app.emp VALUES (1, 'a'), (2, 'b'), (3, 'c')");
  }

  void TearDown() override {
    CopyObjectList.clear();
    ObjectActionsTest::TearDown();
  }

  // A second connection window on the same database, logged on in schema hr, with its hr node
  // selected: the target of the pastes.
  TfrmObject* openTarget() {
    TfrmObject* target = connect("hr");
    TqoTreeNode* node = target->lstTree->Nodes().front()->FindName("hr", false);
    EXPECT_NE(node, nullptr);
    target->lstTree->SetSelected(node);
    main->MdiArea()->setActiveSubWindow(target->MdiWindow());
    target->mnuObjectClick();
    return target;
  }

  std::string scalar(const std::string& sql) const { return observer().scalar(sql); }
};

TEST_F(CopyPaste, CopyKeepsWhatCanBeCopiedAndPutsEveryNameOnTheClipboard) {
  connectAndListAll();
  EXPECT_FALSE(form->actPaste->isEnabled());
  // A table of a session's temporary toast schema, as a list of all schemas shows it.
  TqoListItem* temp = form->lstObject->AddItem("t");
  temp->SetImageIndex(ot::Table);
  temp->SetSubItems({"pg_toast_temp_3", "TABLE"});
  ASSERT_NO_FATAL_FAILURE(selectRows({{"calc", ot::Function},
                                      {"orders", ot::Table},
                                      {"orders_pkey", ot::Index},
                                      {"orders_pkey", ot::Constraint},
                                      {"r_lines", ot::Rule},
                                      {"t", ot::Table}}));
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actCopy->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text,
            "コピーできないオブジェクトが選択されていました。\r\n"
            "pg_temp / pg_toast / pg_toast_tempスキーマに\r\n"
            "属するオブジェクト、INDEX / CONSTRAINT オブジェクトは\r\n"
            "コピーできないため、コピー対象から除外しました。");
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Warning);
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            "calc\r\norders\r\norders_pkey\r\norders_pkey\r\nr_lines\r\nt");
  ASSERT_EQ(CopyObjectList.size(), 3);
  const TCopyObjectList& calc = CopyObjectList[0];
  EXPECT_EQ(calc.FSchema, "app");
  EXPECT_EQ(calc.FObjectName, "calc");
  EXPECT_EQ(calc.FObjectType, ot::Function);
  EXPECT_EQ(QString::number(calc.FObjectOID), oidOf("app.calc(int)"));
  EXPECT_EQ(CopyObjectList[1].FObjectName, "orders");
  EXPECT_EQ(CopyObjectList[2].FObjectTable, "lines");
  EXPECT_TRUE(form->actPaste->isEnabled());

  // Closing any connection window forgets the copied objects.
  TfrmObject* other = connect("app");
  other->MdiWindow()->close();
  settle();
  EXPECT_TRUE(CopyObjectList.isEmpty());
  form->mnuObjectClick();
  EXPECT_FALSE(form->actPaste->isEnabled());
}

TEST_F(CopyPaste, PasteReCreatesTheObjectsThroughAnotherWindow) {
  connectAndListAll();
  ASSERT_NO_FATAL_FAILURE(
      selectRows({{"calc", ot::Function}, {"emp", ot::Table}, {"v_orders", ot::View}}));
  form->actCopy->trigger();
  TfrmObject* target = openTarget();
  ASSERT_TRUE(target->actPaste->isEnabled());
  EXPECT_EQ(target->lstObject->ItemCount(), 0);

  ScriptedPrompts prompts;
  prompts.answerInput(IDOK, "Calc2")
      .answerInput(IDOK, "emp2", {true, true})
      .answerInput(IDOK, "emp2_name")
      .answerInput(IDOK, "emp2_pkey")
      .answerInput(IDOK, "v2");
  const TScriptOption before = ScriptOption;
  target->actPaste->trigger();

  ASSERT_EQ(prompts.count(), 5);
  const TPrompt& first = prompts.asked()[0];
  EXPECT_EQ(first.Caption, ApplicationTitle());
  EXPECT_EQ(first.Text, "新規オブジェクト名");
  EXPECT_EQ(first.Input, "calc");
  EXPECT_TRUE(first.Checks.isEmpty());
  const TPrompt& table = prompts.asked()[1];
  EXPECT_EQ(table.Input, "emp");
  ASSERT_EQ(table.Checks.size(), 2);
  EXPECT_EQ(table.Checks[0].Caption, "インデックスも含める");
  EXPECT_TRUE(table.Checks[0].Checked);
  EXPECT_EQ(table.Checks[1].Caption, "テーブルデータも含める");
  EXPECT_TRUE(table.Checks[1].Checked);
  EXPECT_EQ(prompts.asked()[2].Text, "新規インデックス名");
  EXPECT_EQ(prompts.asked()[2].Input, "emp_name");
  EXPECT_EQ(prompts.asked()[3].Input, "emp_pkey");

  // The copies exist in hr under their new names, with their indexes and rows; the originals
  // are untouched.
  EXPECT_EQ(scalar("SELECT hr.\"Calc2\"(7)"), "7");
  EXPECT_EQ(scalar("SELECT count(*) FROM hr.emp2"), "3");
  EXPECT_EQ(scalar("SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes "
                   "WHERE schemaname = 'hr' AND tablename = 'emp2'"),
            "emp2_name,emp2_pkey");
  EXPECT_EQ(scalar("SELECT contype FROM pg_constraint WHERE conname = 'emp2_pkey'"), "p");
  EXPECT_EQ(scalar("SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes "
                   "WHERE schemaname = 'app' AND tablename = 'emp'"),
            "emp_name,emp_pkey");
  EXPECT_EQ(scalar("SELECT count(*) FROM hr.v2"), "0");
  // The options of the script output are back as they were.
  EXPECT_EQ(ScriptOption.Index, before.Index);
  EXPECT_EQ(ScriptOption.Owner, before.Owner);
  // The active window has read its list again: the new objects show.
  QStringList listed;
  for (int i = 0; i < target->lstObject->ItemCount(); ++i)
    listed << target->lstObject->Item(i)->Caption();
  EXPECT_TRUE(listed.contains("emp2")) << listed.join(",").toStdString();
  EXPECT_TRUE(listed.contains("Calc2"));
  // The copies can be pasted again.
  EXPECT_EQ(CopyObjectList.size(), 3);
}

// A node that names no schema (the database, or a kind with kinds first) pastes into the
// log-on schema, not into a schema named after the user.
TEST_F(CopyPaste, NodesWithoutASchemaPasteIntoTheLogOnSchema) {
  connectAndListAll();
  ASSERT_NO_FATAL_FAILURE(selectRows({{"lines", ot::Table}}));
  form->actCopy->trigger();
  TfrmObject* target = openTarget();
  // A statement that fails leaves its log open; closing it keeps a wrong target from hanging.
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    for (auto* log : main->findChildren<TfrmDDLExec*>())
      if (log->isVisible() && log->ErrorCount() > 0) {
        ADD_FAILURE() << "the paste failed";
        ScriptedPrompts stop;
        stop.answer(IDYES);  // "処理を中断しますか？"
        log->close();
      }
  });
  closer.start();
  const auto paste = [&](const char* name) {
    ScriptedPrompts prompts;
    prompts.answerInput(IDOK, name, {false, false});
    target->actPaste->trigger();
    EXPECT_EQ(prompts.count(), 1);
  };
  target->lstTree->SetSelected(target->lstTree->Nodes().front());
  paste("lines_db");
  target->btnTree2->click();
  TqoTreeNode* kind = target->lstTree->Nodes().front()->FindName("TABLE", false);
  ASSERT_NE(kind, nullptr);
  target->lstTree->SetSelected(kind);
  paste("lines_kind");
  EXPECT_EQ(scalar("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class"
                   " WHERE relnamespace = 'hr'::regnamespace AND relkind = 'r'"),
            "lines_db,lines_kind");
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_namespace WHERE nspname = current_user"), "0");
}

TEST_F(CopyPaste, CancelEndsThePasteAndFailuresAreReported) {
  ScriptOption.Owner = 1;
  ScriptOption.Insert = true;
  connectAndListAll();
  ASSERT_NO_FATAL_FAILURE(
      selectRows({{"calc", ot::Function}, {"emp", ot::Table}, {"v_orders", ot::View}}));
  form->actCopy->trigger();
  TfrmObject* target = openTarget();
  // A kind node below a schema pastes into that schema.
  TqoTreeNode* kind = target->lstTree->Selected()->FindName("VIEW", false);
  ASSERT_NE(kind, nullptr);
  target->lstTree->SetSelected(kind);
  // A row a reload would drop.
  target->lstObject->AddItem("marker");
  {
    ScriptedPrompts prompts;
    prompts.answerInput(IDOK, "calc").answer(IDCANCEL);
    target->actPaste->trigger();
  }
  // The first object is there, the rest is not, and nothing was read again.
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_proc WHERE proname = 'calc' AND "
                   "pronamespace = 'hr'::regnamespace"),
            "1");
  EXPECT_EQ(scalar("SELECT to_regclass('hr.emp') IS NULL"), "t");
  EXPECT_EQ(target->lstObject->ItemCount(), 1);
  EXPECT_EQ(ScriptOption.Owner, 1);
  EXPECT_TRUE(ScriptOption.Insert);

  // A statement the server refuses is reported by the execution window, which stays open until
  // the user closes it; then the paste goes on with the next object.
  observer().exec("CREATE TABLE hr.emp (x int)");
  int errors = -1;
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* log = main->findChild<TfrmDDLExec*>();
    if (!log || !log->isVisible() || log->ErrorCount() == 0) return;
    errors = log->ErrorCount();
    log->close();
  });
  closer.start();
  {
    ScriptedPrompts prompts;
    prompts.answerInput(IDOK, "calc")
        .answerInput(IDOK, "emp", {false, false})
        .answer(IDYES)  // "処理を中断しますか？" when the log is closed after the error
        .answerInput(IDOK, "v_orders");
    target->actPaste->trigger();
    ASSERT_EQ(prompts.count(), 4);
    EXPECT_EQ(prompts.asked()[2].Text, "処理を中断しますか？");
  }
  closer.stop();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(scalar("SELECT relkind FROM pg_class WHERE oid = 'hr.v_orders'::regclass"), "v");
  // Read again: the views of hr.
  ASSERT_EQ(target->lstObject->ItemCount(), 1);
  EXPECT_EQ(target->lstObject->Item(0)->Caption(), "v_orders");

  // Pasting into another database, where the copied object does not exist: its script cannot
  // be made there, and the user is told so instead of seeing nothing happen.
  ScratchDatabase other("tvx_paste");
  TfrmObject* elsewhere =
      new TfrmObject(main.get(), host(), port(), QString::fromStdString(other.name()), "public",
                     user(), password());
  main->MdiArea()->setActiveSubWindow(elsewhere->MdiWindow());
  elsewhere->lstTree->SetSelected(elsewhere->lstTree->Nodes().front());
  elsewhere->mnuObjectClick();
  ASSERT_TRUE(elsewhere->actPaste->isEnabled());
  {
    ScriptedPrompts prompts;
    prompts.answerInput(IDOK, "calc").answer(IDOK);
    elsewhere->actPaste->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_TRUE(prompts.asked()[1].Text.contains("が見つかりません"))
        << describe(prompts.asked()[1]);
  }
  elsewhere->MdiWindow()->close();
  settle();
}

}  // namespace
}  // namespace tvxtest
