// User commands and reports: the menus built from the files of the data folder, the connection
// windows' copies, and running a command on the selected objects of a real connection.
#include "workspace/usercmd.h"
#include "controls/qocomctrls.h"
#include "object_actions_fixture.h"
#include "platform/exceptions.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_globals.h"
#include "services/qosub_shortcutcode.h"
#include "support/countingselection.h"
#include "support/prompts.h"

#include <QAction>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMenu>

namespace tvxtest {
namespace {

void writeFile(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(text);
}

// A definition file as the editors write it: root "QODOC" of the given version (none when
// empty) with one element and its attributes.
QByteArray definition(const QString& element, const QList<QPair<QString, QString>>& attributes,
                      const QString& version = "2") {
  QDomDocument document;
  QDomElement root = document.createElement("QODOC");
  if (!version.isEmpty()) root.setAttribute("QODOC-VERSION", version);
  document.appendChild(root);
  if (!element.isEmpty()) {
    QDomElement child = document.createElement(element);
    for (const auto& [name, value] : attributes) child.setAttribute(name, value);
    root.appendChild(child);
  }
  return document.toByteArray();
}

void writeCommand(const QString& name, const QList<QPair<QString, QString>>& attributes,
                  const QString& version = "2") {
  writeFile(UserCommandFolder() + name + ".cmd", definition("USERCMD", attributes, version));
}

void writeReport(const QString& name, const QList<QPair<QString, QString>>& attributes,
                 const QString& version = "2") {
  writeFile(ReportFolder() + name + ".def", definition("XLSDEF", attributes, version));
}

// The items of a menu in front of its separator: caption, shortcut and tag.
QStringList items(const QMenu* menu) {
  QStringList texts;
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator()) break;
    texts << QString("%1 [%2] %3")
                 .arg(action->text(), action->shortcut().toString())
                 .arg(action->data().toInt());
  }
  return texts;
}

TEST(UserCommandText, PlaceholdersAreReadLongestNumberFirstIgnoringCase) {
  const QStringList sub = {"app", "TABLE", "x2", "x3",  "x4",  "x5", "x6",
                           "x7",  "x8",    "x9", "x10", "x11", "x12"};
  const struct {
    const char* sql;
    const char* expected;
  } cases[] = {
      {"DROP &TYPE &OWNER.&NAME", "DROP TABLE app.orders"},
      {"drop &type &owner.&name", "drop TABLE app.orders"},
      {"&1.&0 is a &2", "app.orders is a TABLE"},
      // "&12" is not "&1" followed by "2"; the last sub item has its number too; "&14" is "&1"
      // and a "4". Values other than names go in as literals.
      {"&12 &1 &13 &14", "'x11' app 'x12' app4"},
      {"SELECT 1", "SELECT 1"},
      {"a & b, a &&0", "a & b, a &orders"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandUserCommand(c.sql, "orders", sub), QString::fromUtf8(c.expected)) << c.sql;
}

// A value is data wherever it stands: a name as an identifier, other values as literals, and in
// quotes or comments only what those can hold, so that no name of the database ends a quote or
// a comment and runs as SQL.
TEST(UserCommandText, ValuesAreQuotedForWhereTheyStand) {
  const struct {
    const char* sql;
    const char* name;
    const char* schema;
    const char* type;
    const char* expected;
  } cases[] = {
      {"DROP TABLE &OWNER.&NAME", "tmp1, public.orders", "public", "TABLE",
       "DROP TABLE public.\"tmp1, public.orders\""},
      {"DROP TABLE &OWNER.&NAME", "\"orders\"", "Sales", "TABLE",
       "DROP TABLE \"Sales\".\"\"\"orders\"\"\""},
      {"SELECT '&NAME', &3", "it's", "s", "TABLE", "SELECT 'it''s', 'c''d'"},
      {"SELECT E'&NAME\\n'", "a\\'b", "s", "TABLE", "SELECT E'a\\\\''b\\n'"},
      {"SELECT * FROM \"&OWNER\".\"&NAME\"", "a\"b", "s", "TABLE",
       "SELECT * FROM \"s\".\"a\"\"b\""},
      {"SELECT 1 -- &NAME\nFROM x", "x\nDROP TABLE orders", "s", "TABLE",
       "SELECT 1 -- \"x DROP TABLE orders\"\nFROM x"},
      {"SELECT /* &NAME */ 1", "*/ DROP TABLE orders; /*", "s", "TABLE",
       "SELECT /* \"* / DROP TABLE orders; / *\" */ 1"},
      {"DO $$BEGIN EXECUTE 'ANALYZE ' || '&NAME'; END$$", "x'; DROP TABLE orders; --", "s", "TABLE",
       "DO $$BEGIN EXECUTE 'ANALYZE ' || 'x''; DROP TABLE orders; --'; END$$"},
      {"DO $f$BEGIN PERFORM &NAME; END$f$ ; SELECT '&NAME'", "a'b", "s", "TABLE",
       "DO $f$BEGIN PERFORM \"a'b\"; END$f$ ; SELECT 'a''b'"},
      // the kind keyword stays a keyword only while it is one
      {"DROP &TYPE x", "n", "s", "TABLE; DROP TABLE orders", "DROP 'TABLE; DROP TABLE orders' x"},
      {"DROP &TYPE x", "n", "s", "MATERIALIZED VIEW", "DROP MATERIALIZED VIEW x"},
      // a value is put in once: placeholders it holds stay text
      {"SELECT '&NAME'", "&OWNER", "s", "TABLE", "SELECT '&OWNER'"},
      // the raw form says what it does
      {"DROP FUNCTION &OWNER.&NAME(&RAW:3)", "f", "s", "FUNCTION", "DROP FUNCTION s.f(c'd)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandUserCommand(QString::fromUtf8(c.sql), QString::fromUtf8(c.name),
                                {c.schema, c.type, "c'd"}),
              QString::fromUtf8(c.expected))
        << c.sql << " / " << c.name;
  // A value that would end the dollar quote it stands in is refused.
  EXPECT_THROW(ExpandUserCommand("DO $$BEGIN PERFORM '&NAME'; END$$", "x$$; DROP TABLE t; --",
                                 {"s", "TABLE"}),
               Exception);
}

TEST(UserCommandText, ShortcutCodesOfTheFiles) {
  const struct {
    int code;
    const char* shortcut;
  } cases[] = {
      {0, ""},
      {0x4000 + 'K', "Ctrl+K"},
      {0x2000 + 0x8000 + 0x74, "Shift+Alt+F5"},
      {0x4000 + 0x31, "Ctrl+1"},
      {0x2E, "Del"},
      {0x4000 + 0xBD, "Ctrl+-"},
      {0x4000 + 0xFF, ""},  // no such key
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShortCutFromCode(c.code), QKeySequence(c.shortcut)) << c.code;
}

using UserCommandMenus = FrameTest;

TEST_F(UserCommandMenus, CommandsAreOrderedByNumberAfterTheirNames) {
  const struct {
    const char* what;
    std::function<void()> files;
    QStringList expected;
  } cases[] = {
      {"a command without its element counts 0",
       [] {
         writeCommand("b", {{"SEQ", "1"}});
         writeCommand("a", {{"SEQ", "2"}});
         writeFile(UserCommandFolder() + "c.cmd", definition("", {}));
       },
       {"c [] 0", "b [] 1", "a [] 2"}},
      {"the exchange sort decides between equal numbers",
       [] {
         writeCommand("A", {{"SEQ", "2"}});
         writeCommand("B", {{"SEQ", "2"}});
         writeCommand("C", {{"SEQ", "1"}});
       },
       {"C [] 1", "B [] 2", "A [] 2"}},
      {"foreign, newer and broken files are listed at 0 without a shortcut",
       [] {
         writeFile(UserCommandFolder() + "foreign.cmd",
                   "<OTHER QODOC-VERSION=\"2\"><USERCMD SEQ=\"-5\" SHORTCUT=\"16459\"/></OTHER>");
         writeCommand("newer", {{"SEQ", "-4"}, {"SHORTCUT", "16459"}}, "2.5");
         writeFile(UserCommandFolder() + "broken.cmd", "<QODOC");
         writeCommand("keyed", {{"SEQ", "-1"}, {"SHORTCUT", "16459"}});
         // A missing or unreadable version counts as 0 here.
         writeCommand("old", {{"SEQ", "3"}}, "");
       },
       {"keyed [Ctrl+K] -1", "foreign [] 0", "broken [] 0", "newer [] 0", "old [] 3"}},
      {"names sort ignoring case; the extension's case does not matter; hidden files are not "
       "commands",
       [] {
         writeFile(UserCommandFolder() + "Zeta.CMD", definition("USERCMD", {}));
         writeCommand("alpha", {});
         writeCommand("Beta", {});
         writeCommand(".hidden", {});
         writeFile(UserCommandFolder() + "notes.txt", "");
       },
       {"alpha [] 0", "Beta [] 0", "Zeta [] 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(UserCommandFolder()).removeRecursively();
    c.files();
    main->SetCommandList();
    EXPECT_EQ(items(main->mnuCommandMenu), c.expected);
    // The registration item stays last.
    EXPECT_EQ(main->mnuCommandMenu->actions().last(), main->actToolCommandSetup);
  }

  // The folder gone: separator and registration only.
  QDir(UserCommandFolder()).removeRecursively();
  main->SetCommandList();
  EXPECT_TRUE(items(main->mnuCommandMenu).isEmpty());
  EXPECT_EQ(main->mnuCommandMenu->actions().size(), 2);
}

TEST_F(UserCommandMenus, ReportKindsFromTheirDefinitions) {
  writeReport("b_table", {{"TYPE", "TABLE"}, {"OUTPUTTYPE", "1"}});
  writeReport("a_list", {{"TYPE", "OBJECT"}, {"OUTPUTTYPE", "1"}});
  writeReport("C_view", {{"TYPE", "VIEW"}});
  writeReport("d_noversion", {{"TYPE", "TABLE"}}, "");
  writeReport("e_newer", {{"TYPE", "TABLE"}}, "3");
  writeReport("f_unknown", {{"TYPE", "table"}, {"OUTPUTTYPE", "1"}});
  writeReport("g_emptytype", {{"TYPE", ""}, {"OUTPUTTYPE", "1"}});
  writeReport("h_notype", {{"OUTPUTTYPE", "1"}});
  main->SetReportList();
  EXPECT_EQ(items(main->mnuReportMenu),
            (QStringList{"a_list [] 0", "b_table [] 2", "C_view [] 1", "d_noversion [] 0",
                         "e_newer [] 0", "f_unknown [] 0", "g_emptytype [] 2", "h_notype [] 0"}));
  EXPECT_EQ(main->mnuReportMenu->actions().last(), main->mnuReportSetup);

  // The report items need a selected object of the current connection, and the reports of
  // tables and views their report writers.
  TTestConnection* conn = addConnection("db1", "sales", "alice");
  main->cmbDBName->setCurrentIndex(0);
  const auto enabled = [this] {
    emit main->mnuReportMenu->aboutToShow();
    QStringList names;
    for (QAction* item : main->ReportItems())
      if (item->isEnabled()) names << item->text();
    return names;
  };
  EXPECT_TRUE(enabled().isEmpty());
  conn->lstObject->AddColumn("名前");
  conn->lstObject->AddItem("orders")->SetSelected(true);
  EXPECT_EQ(enabled(), (QStringList{"a_list", "d_noversion", "e_newer", "f_unknown", "h_notype"}));
  Neighbours.frmTable.GetExcelSheet = [](TfrmObject*, const QString&, const QString&,
                                         const QString&, const QVariant&) {};
  EXPECT_EQ(enabled().size(), 7);  // the workbooks with a sheet per object, not one per object
  EXPECT_FALSE(main->ReportItems()[2]->isEnabled());

  // A click hands the report to the current connection window: here it asks for its workbook.
  bool asked = false;
  whenModal([&asked](QWidget* dialog) {
    asked = true;
    static_cast<QDialog*>(dialog)->reject();
  });
  main->ReportItems()[0]->trigger();
  EXPECT_TRUE(asked);
}

TEST_F(UserCommandMenus, ConnectionWindowsCopyTheMenusAndTheShortcuts) {
  TTestConnection* first = addConnection("db1", "sales", "alice");
  TTestConnection* second = addConnection("db2", "hr", "bob");
  writeCommand("grant", {{"SEQ", "1"}, {"SHORTCUT", QString::number(0x4000 + 'G')}});
  writeCommand("vacuum", {{"SEQ", "2"}, {"SQLWINDOW", "True"}});
  writeReport("tables", {{"TYPE", "TABLE"}, {"OUTPUTTYPE", "1"}});
  main->SetCommandList();
  main->SetReportList();
  for (TTestConnection* form : {first, second}) {
    EXPECT_EQ(items(form->mnuCommand), (QStringList{"grant [Ctrl+G] 0", "vacuum [] 0"}));
    EXPECT_EQ(items(form->mnuReport), QStringList{"tables [] 2"});
    // The copies show the key; the main window's item answers it.
    EXPECT_EQ(form->mnuCommand->actions()[0]->shortcutContext(), Qt::WidgetShortcut);
  }
  // A command for the SQL window waits for that window to be part of the program.
  main->cmbDBName->setCurrentIndex(0);
  main->cmbDBNameChange();
  EXPECT_TRUE(main->CommandItems()[0]->isEnabled());
  EXPECT_FALSE(main->CommandItems()[1]->isEnabled());
  Neighbours.frmSQL.Create = [](TfrmObject*) -> TqoForm* { return nullptr; };
  Neighbours.frmSQL.Execute = [](TqoForm*, const QString&) {};
  main->cmbDBNameChange();
  EXPECT_TRUE(main->CommandItems()[1]->isEnabled());

  // Shortcuts from the options reach every connection window.
  main->actOpenData->setShortcut(QKeySequence("Ctrl+Shift+D"));
  main->actEditDelete->setShortcut(QKeySequence("Ctrl+Del"));
  main->SetShortCut();
  for (TTestConnection* form : {first, second}) {
    EXPECT_EQ(form->actOpenData->shortcut(), QKeySequence("Ctrl+Shift+D"));
    EXPECT_EQ(form->actDelete->shortcut(), QKeySequence("Ctrl+Del"));
  }

  // Without a current connection a click does nothing, not even its question.
  writeCommand("ask", {{"DIALOG", "True"}, {"SQL", "SELECT 1"}});
  main->SetCommandList();
  main->cmbDBName->setCurrentIndex(-1);
  ScriptedPrompts prompts;
  main->CommandItems()[0]->trigger();
  EXPECT_EQ(prompts.count(), 0);
}

// Commands run by a connection window on tables of its schema.
class UserCommands : public ObjectActionsTest {
 protected:
  void SetUp() override {
    ObjectActionsTest::SetUp();
    if (HasFailure()) return;
    AppOption.UpdateToCommit = true;
    observer().exec(
        "CREATE TABLE app.t1 (id int); CREATE TABLE app.t2 (id int); CREATE TABLE app.t3 (id int);"
        "CREATE VIEW app.v2 AS SELECT id FROM app.t2;");
    form = connect("app");
    form->lstTree->SetSelected(form->lstTree->Nodes().front());
    ASSERT_NO_FATAL_FAILURE(selectNode({"app", "TABLE"}));
  }

  // Runs the command of that name as the connection window's menu does.
  void run(const QString& name) {
    main->SetCommandList();
    for (QAction* item : form->mnuCommand->actions())
      if (item->text() == name) return item->trigger();
    ADD_FAILURE() << "no command " << name.toStdString();
  }

  QString tables() {
    return QString::fromStdString(
        observer().scalar("SELECT string_agg(tablename, ',' ORDER BY tablename) FROM pg_tables "
                          "WHERE schemaname = 'app' AND tablename LIKE 't_'"));
  }
};

TEST_F(UserCommands, OncePerSelectedObjectUntilAFailureUnlessErrorsCountAsDone) {
  for (bool held : {false, true}) {
    for (bool errorsDone : {false, true}) {
      SCOPED_TRACE(QString("held %1, errors done %2").arg(held).arg(errorsDone).toStdString());
      observer().exec(
          "CREATE TABLE IF NOT EXISTS app.t1 (id int);"
          "CREATE TABLE IF NOT EXISTS app.t3 (id int);");
      if (held) form->ExecuteSQL("BEGIN");
      form->ShowObject(false);
      writeCommand("drop",
                   {{"SQL", "DROP TABLE &OWNER.&NAME"}, {"ERROR", errorsDone ? "True" : "False"}});
      selectRows({{"t1", ot::Table}, {"t2", ot::Table}, {"t3", ot::Table}});
      ScriptedPrompts prompts;
      prompts.answer(IDOK);
      run("drop");
      ASSERT_EQ(prompts.count(), 1);
      if (held) form->ExecuteSQL("COMMIT");
      if (errorsDone) {
        // The second fails and stays selected; the third runs all the same.
        EXPECT_EQ(prompts.asked()[0].Text, "コマンドを実行しました。");
        EXPECT_EQ(tables(), "t2");
        EXPECT_EQ(selectedCaptions(), QStringList{"t2"});
      } else {
        EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Error);
        EXPECT_TRUE(prompts.asked()[0].Text.startsWith(
            "ERROR: cannot drop table t2 because other objects depend on it"))
            << prompts.asked()[0].Text.toStdString();
        // The names go in as identifiers, all quoted under the name-case option.
        EXPECT_TRUE(prompts.asked()[0].Text.endsWith("\n\nDROP TABLE \"app\".\"t2\""));
        // The first stays done, the third undone; both the failed and the undone stay selected.
        EXPECT_EQ(tables(), "t2,t3");
        EXPECT_EQ(selectedCaptions(), (QStringList{"t2", "t3"}));
      }
      EXPECT_EQ(main->MessagePanel()->Text(), QString("%1個中 %2個のオブジェクトを選択中。")
                                                  .arg(form->lstObject->ItemCount())
                                                  .arg(form->lstObject->SelCount()));
    }
  }
}

TEST_F(UserCommands, EachObjectCostsTheSelectionTheSameAtTenTimesTheObjects) {
  // The command takes each object's row out of the selection once it has run for it. Rows picked
  // one by one among others (as many ranges of the selection as rows) must cost the same each at
  // ten times the rows: about ten times the selection model's work, not a hundred.
  observer().exec(
      "DO $$ BEGIN FOR i IN 1 .. 264 LOOP EXECUTE format('CREATE TABLE app.w%s (id int)', "
      "lpad(i::text, 3, '0')); END LOOP; END $$");
  form->ShowObject(false);
  writeCommand("touch", {{"SQL", "SELECT '&NAME'"}});
  TqoListView* list = form->lstObject;
  auto* counting = CountSelectionOf(form);
  qint64 work[2] = {0, 0};
  for (const int n : {12, 120}) {
    // Every other one of the first 2n tables.
    ASSERT_EQ(PickEveryOtherW(list, n), n);
    ASSERT_EQ(list->SelCount(), n);
    counting->work = 0;
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    run("touch");
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "コマンドを実行しました。");
    EXPECT_EQ(list->SelCount(), 0);
    EXPECT_TRUE(counting->selectedRows(0).isEmpty());
    work[n == 12 ? 0 : 1] = counting->work;
  }
  EXPECT_LE(work[1], 10 * work[0]) << work[0] << " then " << work[1];
}

TEST_F(UserCommands, ACommandWithoutPlaceholdersRunsOnceWithoutASelection) {
  form->lstObject->clearSelection();
  writeCommand("make", {{"SQL", "CREATE TABLE app.t9 (id int)"}, {"DIALOG", "1"}});
  writeCommand("fail", {{"SQL", "CREATE TABLE app.t1 (id int)"}});
  writeCommand("fail quietly", {{"SQL", "CREATE TABLE app.t1 (id int)"}, {"ERROR", "true"}});

  ScriptedPrompts prompts;
  prompts.answer(IDNO);  // not now
  run("make");
  EXPECT_EQ(prompts.asked().last().Text, "make を実行しますか？");
  EXPECT_EQ(prompts.asked().last().Icon, TPromptIcon::Question);
  EXPECT_EQ(tables(), "t1,t2,t3");

  prompts.answer(IDYES).answer(IDOK);
  run("make");
  EXPECT_EQ(prompts.asked().last().Text, "コマンドを実行しました。");
  EXPECT_EQ(prompts.asked().last().Icon, TPromptIcon::Information);
  EXPECT_EQ(tables(), "t1,t2,t3,t9");

  prompts.answer(IDOK);
  run("fail");
  EXPECT_EQ(prompts.asked().last().Text,
            "ERROR: relation \"t1\" already exists\n\nCREATE TABLE app.t1 (id int)");
  prompts.answer(IDOK);
  run("fail quietly");
  EXPECT_EQ(prompts.asked().last().Text, "コマンドを実行しました。");

  // A placeholder and no selection: nothing runs, nothing is said.
  writeCommand("drop", {{"SQL", "DROP TABLE &OWNER.&NAME"}});
  const qsizetype asked = prompts.count();
  run("drop");
  EXPECT_EQ(prompts.count(), asked);
}

TEST_F(UserCommands, TheKindIsTheKeywordOfSQLForPartitionedTablesAndPartitions) {
  // The list tells a partitioned table and a partition apart from a plain table; a command
  // names them all as what SQL calls them.
  observer().exec(
      "CREATE TABLE app.pt (id int) PARTITION BY RANGE (id);"
      "CREATE TABLE app.pt_1 PARTITION OF app.pt FOR VALUES FROM (0) TO (10);");
  form->ShowObject(false);
  writeCommand("note", {{"SQL", "COMMENT ON &TYPE &OWNER.&NAME IS '&2 noted'"}});
  selectRows({{"pt", ot::Table}, {"pt_1", ot::Table}, {"t1", ot::Table}});
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  run("note");
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "コマンドを実行しました。");
  for (const char* table : {"pt", "pt_1", "t1"})
    EXPECT_EQ(observer().scalar(std::string("SELECT obj_description('app.") + table +
                                "'::regclass, 'pg_class')"),
              "TABLE noted")
        << table;
  EXPECT_TRUE(selectedCaptions().isEmpty());
}

TEST_F(UserCommands, FilesThatAreNoCommandOfThisVersionEndSilently) {
  selectRows({{"t1", ot::Table}});
  writeCommand("newer", {{"SQL", "DROP TABLE &OWNER.&NAME"}}, "3");
  writeCommand("unversioned", {{"SQL", "DROP TABLE &OWNER.&NAME"}}, "");
  writeCommand("odd flag", {{"SQL", "DROP TABLE &OWNER.&NAME"}, {"ERROR", "maybe"}});
  ScriptedPrompts prompts;
  for (const char* name : {"newer", "unversioned", "odd flag"}) run(name);
  EXPECT_EQ(prompts.count(), 0);
  EXPECT_EQ(tables(), "t1,t2,t3");
}

TEST_F(UserCommands, SQLWindowCommandsOpenOneWindowPerObject) {
  QStringList ran;
  Neighbours.frmSQL.Create = [](TfrmObject* owner) -> TqoForm* {
    auto* window = new TTestForm(owner, "SQL");
    window->Show();
    return window;
  };
  Neighbours.frmSQL.Execute = [&ran](TqoForm* window, const QString& sql) {
    window->setWindowTitle("SQL " + sql);
    ran << sql;
  };
  writeCommand("count", {{"SQL", "SELECT count(*) FROM &1.&0"}, {"SQLWINDOW", "True"}});
  selectRows({{"t1", ot::Table}, {"t3", ot::Table}});
  ScriptedPrompts prompts;
  run("count");
  EXPECT_EQ(ran, (QStringList{"SELECT count(*) FROM \"app\".\"t1\"",
                              "SELECT count(*) FROM \"app\".\"t3\""}));
  EXPECT_EQ(prompts.count(), 0);  // the windows report for themselves
  EXPECT_TRUE(selectedCaptions().isEmpty());
  EXPECT_NE(main->FindWindow<TTestForm>("SQL SELECT count(*) FROM \"app\".\"t3\"", false), nullptr);
}

}  // namespace
}  // namespace tvxtest
