// The script output options: the settings section TEXTOUT read into the dialog and written back
// after it, the rules between its controls, the folder it hands back and the name table probe.
#include "datatools/fsoption.h"
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/jobs.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_tooloptions.h"
#include "support/watchdog.h"
#include "transfer_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

namespace tvxtest {
namespace {

const QString kSection = SettingsKey + "\\TEXTOUT";

class ScriptOptions : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    if (HasFailure()) return;
    exec(R"(
      CREATE SCHEMA names;
      CREATE TABLE names.map (owner varchar(255), object_name varchar(255),
                              object_type varchar(255), script_name varchar(255));
      CREATE TABLE public.plain_map (owner text, object_name text, object_type text,
                                     script_name text);
      CREATE TABLE public.wrong (a int);
    )");
  }

  // Shows the start dialog for the connection; Act works it. ShowWindow's answer.
  bool start(const std::function<void(TfrmScriptOption*)>& Act, QString& Path, QString& Table) {
    whenModal([Act](QWidget* dialog) { Act(static_cast<TfrmScriptOption*>(dialog)); });
    return TfrmScriptOption::ShowWindow(connection(), Path, Table);
  }
  bool start(const std::function<void(TfrmScriptOption*)>& Act) {
    QString path, table;
    return start(Act, path, table);
  }
  bool optionsOnly(const std::function<void(TfrmScriptOption*)>& Act) {
    whenModal([Act](QWidget* dialog) { Act(static_cast<TfrmScriptOption*>(dialog)); });
    return TfrmScriptOption::ShowWindow();
  }

  QString line() const { return database() + "=" + TfrmScriptOption::NameTableOf(database()); }

  // The start button as the user clicks it, and the end of the work it started: its probe of the
  // name table may give the thread back while it waits for the server, and what the dialog does
  // after it (a message, its close) comes when that work has ended.
  static void clickStart(TfrmScriptOption* d) {
    d->btnOk->click();
    awaitJobs();
  }
};

TEST_F(ScriptOptions, SettingsTravelFromTheRegistryThroughTheDialogAndBack) {
  ASSERT_TRUE(AppRegistry->OpenKey(kSection, true));
  AppRegistry->WriteBool("OneScript", false);
  AppRegistry->WriteBool("SubDir", true);
  AppRegistry->WriteBool("SameName", false);
  AppRegistry->WriteString("Path", "/srv/scripts/");
  AppRegistry->WriteString("NameTable", "otherdb=x.y\r\n" + database() + "=names.map\r\n");
  AppRegistry->WriteInteger("Schema", 2);
  AppRegistry->WriteBool("Index", true);
  AppRegistry->WriteBool("Insert", true);
  AppRegistry->WriteInteger("InsertMode", 2);
  AppRegistry->WriteBool("Storage", false);
  AppRegistry->WriteBool("ViewCol", false);
  AppRegistry->WriteBool("Grant", true);
  AppRegistry->WriteInteger("GrantMode", 1);
  AppRegistry->WriteBool("NullLine", true);
  AppRegistry->CloseKey();
  LoadToolSection("TEXTOUT");

  QString path, table;
  const bool ok = start(
      [](TfrmScriptOption* d) {
        EXPECT_EQ(d->windowTitle(), "スクリプト出力");
        EXPECT_EQ(d->btnOk->text(), "開始");
        EXPECT_FALSE(d->chkOneScript->isChecked());
        EXPECT_TRUE(d->chkDir->isChecked());
        EXPECT_FALSE(d->chkSameName->isChecked());
        EXPECT_EQ(d->txtDir->text(), "/srv/scripts/");
        EXPECT_EQ(d->cmbNameTable->currentText(), "names.map");
        EXPECT_EQ(d->rdoOwner->ItemIndex(), 2);
        EXPECT_TRUE(d->chkIndex->isChecked());
        EXPECT_TRUE(d->chkInsert->isChecked());
        EXPECT_EQ(d->rdoInsert->ItemIndex(), 2);
        EXPECT_FALSE(d->chkStorage->isChecked());
        EXPECT_FALSE(d->chkListViewCol->isChecked());
        EXPECT_TRUE(d->chkGrant->isChecked());
        EXPECT_EQ(d->rdoGrant->ItemIndex(), 1);
        EXPECT_TRUE(d->chkNullLine->isChecked());

        d->txtDir->setText("  /srv/new ");
        d->rdoOwner->SetItemIndex(0);
        d->chkIndex->setChecked(false);
        d->chkStorage->setChecked(true);
        d->rdoGrant->SetItemIndex(2);
        d->chkSameName->setChecked(true);
        d->btnOk->click();
      },
      path, table);
  ASSERT_TRUE(ok);
  EXPECT_EQ(path, "/srv/new/");
  EXPECT_EQ(table, "names.map");

  SaveToolSection("TEXTOUT");
  ASSERT_TRUE(AppRegistry->OpenKey(kSection, false));
  EXPECT_EQ(AppRegistry->GetString("Path", "?"), "/srv/new/");
  EXPECT_EQ(AppRegistry->GetInteger("Schema", -1), 0);
  EXPECT_FALSE(AppRegistry->GetBool("Index", true));
  EXPECT_TRUE(AppRegistry->GetBool("Storage", false));
  EXPECT_TRUE(AppRegistry->GetBool("SameName", false));
  EXPECT_TRUE(AppRegistry->GetBool("SubDir", false));
  EXPECT_EQ(AppRegistry->GetInteger("GrantMode", -1), 2);
  EXPECT_EQ(AppRegistry->GetInteger("InsertMode", -1), 2);
  const QString names = AppRegistry->GetString("NameTable", "?");
  AppRegistry->CloseKey();
  EXPECT_TRUE(names.contains("otherdb=x.y")) << names.toStdString();
  EXPECT_TRUE(names.contains(database() + "=names.map")) << names.toStdString();

  // Cancel changes nothing.
  const TScriptOption before = ScriptOption;
  EXPECT_FALSE(start([](TfrmScriptOption* d) {
    d->chkNullLine->setChecked(false);
    d->txtDir->setText("/elsewhere");
    d->btnCancel->click();
  }));
  EXPECT_EQ(ScriptOption.Path, before.Path);
  EXPECT_EQ(ScriptOption.NullLine, before.NullLine);
}

TEST_F(ScriptOptions, RulesBetweenTheControls) {
  ScriptOption.OneScript = false;
  ScriptOption.Dir = true;
  ScriptOption.Insert = false;
  ScriptOption.Grant = true;
  EXPECT_FALSE(start([](TfrmScriptOption* d) {
    EXPECT_TRUE(d->cmbNameTable->isEnabled());
    EXPECT_FALSE(d->rdoInsert->isEnabled());
    EXPECT_TRUE(d->rdoGrant->isEnabled());
    d->chkInsert->setChecked(true);
    EXPECT_TRUE(d->rdoInsert->isEnabled());
    d->chkGrant->setChecked(false);
    EXPECT_FALSE(d->rdoGrant->isEnabled());

    // One script: no sub-folders and no name table; back again, the sub-folders stay off.
    d->chkOneScript->setChecked(true);
    EXPECT_FALSE(d->chkDir->isChecked());
    EXPECT_FALSE(d->chkDir->isEnabled());
    EXPECT_FALSE(d->cmbNameTable->isEnabled());
    d->chkOneScript->setChecked(false);
    EXPECT_TRUE(d->chkDir->isEnabled());
    EXPECT_FALSE(d->chkDir->isChecked());
    EXPECT_TRUE(d->cmbNameTable->isEnabled());
    // The name table's own window is offered while the box names a table.
    d->cmbNameTable->setEditText("");
    EXPECT_FALSE(d->btnNameTable->isEnabled());
    d->cmbNameTable->setEditText("names.map");
    EXPECT_TRUE(d->btnNameTable->isEnabled());
    d->btnCancel->click();
  }));

  // The options alone: no connection, no name table.
  EXPECT_TRUE(optionsOnly([](TfrmScriptOption* d) {
    EXPECT_EQ(d->windowTitle(), "スクリプト出力オプション");
    EXPECT_EQ(d->btnOk->text(), "OK");
    EXPECT_FALSE(d->lblNameTable->isEnabled());
    EXPECT_FALSE(d->cmbNameTable->isEnabled());
    EXPECT_FALSE(d->btnNameTable->isEnabled());
    d->btnOk->click();
  }));
}

TEST_F(ScriptOptions, FolderIsHandedBackWithItsSeparator) {
  struct Case {
    bool oneScript;
    QString typed;
    QString stored;
  };
  const Case cases[] = {
      {false, "  /srv/out  ", "/srv/out/"},
      {false, "/srv/out/", "/srv/out/"},
      // A cleared folder falls back to the documents folder instead of the file system's root.
      {false, "  ", DocumentsDir},
      {true, "/srv/all.sql", "/srv/all.sql"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    QString path, table;
    ASSERT_TRUE(start(
        [&c](TfrmScriptOption* d) {
          d->chkOneScript->setChecked(c.oneScript);
          d->txtDir->setText(c.typed);
          d->btnOk->click();
        },
        path, table));
    EXPECT_EQ(path, c.stored);
    EXPECT_EQ(ScriptOption.Path, c.stored);
    EXPECT_EQ(ScriptOption.OneScript, c.oneScript);
  }
}

TEST_F(ScriptOptions, AnUnusableNameTableKeepsTheStartDialogOpen) {
  // The user's own pending work on the connection must survive a failing probe.
  TfrmObject* form = connection();
  form->dbsMain->StartTransaction();
  form->ExecuteSQL("INSERT INTO public.wrong VALUES (1)");

  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK);
  QString path, table;
  const bool ok = start(
      [](TfrmScriptOption* d) {
        d->cmbNameTable->setEditText("names.nosuch");
        clickStart(d);
        EXPECT_TRUE(d->isVisible());
        d->cmbNameTable->setEditText("wrong");
        clickStart(d);
        EXPECT_TRUE(d->isVisible());
        // Without a schema the table is found through the search path.
        d->cmbNameTable->setEditText("plain_map");
        clickStart(d);
      },
      path, table);
  ASSERT_TRUE(ok);
  EXPECT_EQ(table, "plain_map");
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_TRUE(prompts.asked().at(0).Text.startsWith(
      "名前TBL名が無効です。\r\nERROR: relation \"names.nosuch\" does not exist"))
      << prompts.asked().at(0).Text.toStdString();
  EXPECT_TRUE(prompts.asked().at(1).Text.contains("column \"owner\" does not exist"))
      << prompts.asked().at(1).Text.toStdString();
  EXPECT_EQ(line(), database() + "=plain_map");

  EXPECT_TRUE(form->dbsMain->InTransaction());
  form->dbsMain->Commit();
  EXPECT_EQ(rows("SELECT count(*) FROM public.wrong"), QStringList({"1"}));

  // Clearing the box removes the database's line: the next run shows an empty box.
  ASSERT_TRUE(start([](TfrmScriptOption* d) {
    d->cmbNameTable->setEditText("");
    d->btnOk->click();
  }));
  EXPECT_TRUE(TfrmScriptOption::NameTableOf(database()).isEmpty());
  EXPECT_TRUE(start([](TfrmScriptOption* d) {
    EXPECT_TRUE(d->cmbNameTable->currentText().isEmpty());
    d->btnOk->click();
  }));
}

// One script is one file: a folder typed there (with or without its separator) is refused with
// that reason, and the dialog stays open until a file is named.
TEST_F(ScriptOptions, AFolderIsNoTargetForOneScript) {
  QTemporaryDir dir;
  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK).answer(IDOK);
  QString path, table;
  const bool ok = start(
      [&dir](TfrmScriptOption* d) {
        if (!d->chkOneScript->isChecked()) d->chkOneScript->click();
        for (const QString& folder : {dir.path(), dir.path() + "/", QString()}) {
          d->txtDir->setText(folder);
          d->btnOk->click();
          EXPECT_TRUE(d->isVisible()) << folder.toStdString();
        }
        d->txtDir->setText(dir.filePath("all.sql"));
        d->btnOk->click();
      },
      path, table);
  ASSERT_TRUE(ok);
  EXPECT_EQ(path, dir.filePath("all.sql"));
  ASSERT_EQ(prompts.count(), 3);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(prompts.asked().at(i).Text,
              "出力先 " + dir.path() + (i ? "/" : "") +
                  " はフォルダです。スクリプトを一つにまとめる場合は、出力先にファイル名を指定して"
                  "下さい。");
  EXPECT_EQ(prompts.asked().at(2).Text, "出力先のファイル名を入力して下さい。");
}

// The name typed for the name table is a name, whatever it holds: the probe runs nothing else.
// A name without a schema keeps its case, as one with a schema does.
TEST_F(ScriptOptions, TheNameTableIsOneNameWhateverItHolds) {
  exec(R"(CREATE TABLE public.x (a int); INSERT INTO public.x VALUES (1);
          CREATE TABLE public."Map" (owner text, object_name text, object_type text,
                                     script_name text);)");
  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK);
  QString path, table;
  const bool ok = start(
      [](TfrmScriptOption* d) {
        for (const char* text : {"t;truncate x", "public.t;truncate x"}) {
          d->cmbNameTable->setEditText(text);
          clickStart(d);
          EXPECT_TRUE(d->isVisible()) << text;
        }
        d->cmbNameTable->setEditText("Map");
        clickStart(d);
      },
      path, table);
  ASSERT_TRUE(ok);
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_TRUE(prompts.asked().at(0).Text.startsWith(
      "名前TBL名が無効です。\r\nERROR: relation \"t;truncate x\" does not exist"))
      << prompts.asked().at(0).Text.toStdString();
  EXPECT_TRUE(prompts.asked().at(1).Text.startsWith(
      "名前TBL名が無効です。\r\nERROR: relation \"public.t;truncate x\" does not exist"))
      << prompts.asked().at(1).Text.toStdString();
  EXPECT_EQ(rows("SELECT count(*) FROM public.x"), QStringList({"1"}));
  EXPECT_EQ(table, "Map");
}

// ---- the probe while the connection serves the window's own work ----

// The connection window fills its list of a schema of a real size, held on the server by a lock
// another session takes on a catalog that list reads: the fill holds the connection until the
// test lets the lock go. The tests run inside an event loop, as the program's handlers do, so that
// the fill and the start button's probe run as the work of their windows, as in the program.
class ScriptOptionsBesideTheListFill : public ScriptOptions {
 protected:
  void SetUp() override {
    ScriptOptions::SetUp();
    if (HasFailure()) return;
    exec(R"(DO $$BEGIN
              FOR i IN 1..1000 LOOP
                EXECUTE pg_catalog.format('CREATE TABLE public.t%s (id int)', i);
              END LOOP;
            END$$)");
    tables = rows("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = 'public'")
                 .value(0)
                 .toInt();
    form = connection();
    // The lock is the test's own: the fill waits for it as long as the test says.
    form->dbsMain->CatalogReadMilliseconds = 0;
    form->MdiWindow()->showMaximized();
    QApplication::setActiveWindow(main.get());
    holder = std::make_unique<PgConn>(db->connect());
  }

  // Starts the fill of the list of public's tables with a click on its node, and returns once
  // the fill waits for the lock on the server.
  void startHeldFill() {
    holder->exec("BEGIN; LOCK TABLE pg_catalog.pg_description IN ACCESS EXCLUSIVE MODE");
    form->lstTree->expandAll();
    TqoTreeNode* node = nullptr;
    for (TqoTreeNode* n : form->lstTree->Nodes())
      if (n->Text() == ObjectTypeToName(ot::Table) && n->parent() &&
          n->parent()->text(0) == "public")
        node = n;
    ASSERT_NE(node, nullptr);
    TqoTreeView* tree = form->lstTree;
    tree->setFocus();
    tree->scrollToItem(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return fillWaits(); }, WaitLimit(60000)))
        << "the list's fill never reached the server";
  }
  bool fillWaits() const {
    return adminSession().scalar(
               "SELECT wait_event_type FROM pg_catalog.pg_stat_activity WHERE pid = " +
               std::to_string(form->MYSID)) == "Lock";
  }
  void releaseFill() { holder->exec("ROLLBACK"); }

  TfrmObject* form = nullptr;
  int tables = 0;
  // The session that holds the lock.
  std::unique_ptr<PgConn> holder;
};

// The start button's probe of the name table meets the connection busy with the window's list:
// it waits for its turn, without a word and without cutting the list, and then runs.
TEST_F(ScriptOptionsBesideTheListFill, TheStartWaitsItsTurnWhileTheListFills) {
  ScriptedPrompts prompts;
  bool waitedQuietly = false, ok = false;
  QString path, table;
  Watchdog dog([this] { releaseFill(); }, std::chrono::seconds(60));
  inEventLoop([&] {
    ASSERT_NO_FATAL_FAILURE(startHeldFill());
    ok = start(
        [&](TfrmScriptOption* d) {
          d->cmbNameTable->setEditText("names.map");
          d->btnOk->click();
          // The click's work waits now: the dialog is open, nothing was said, and the fill
          // still waits on the server, untouched.
          waitedQuietly = d->isVisible() && prompts.count() == 0 && fillWaits();
          releaseFill();
          awaitJobs();
        },
        path, table);
  });
  EXPECT_FALSE(dog.Fired());
  EXPECT_TRUE(waitedQuietly);
  EXPECT_EQ(prompts.count(), 0) << (prompts.count() ? describe(prompts.asked()[0]) : "");
  ASSERT_TRUE(ok);
  EXPECT_EQ(table, "names.map");
  EXPECT_EQ(line(), database() + "=names.map");
  // The list came whole: the probe took its turn after the fill, not in the middle of it.
  EXPECT_EQ(form->lstObject->ItemCount(), tables);
}

// A turn that does not come within its bound is refused with the reason, which is the
// connection's, not the name's; Esc on the waiting dialog ends the wait without a word. Either
// way the dialog stays open, the user's pending work is untouched, and the start succeeds once the
// connection is free.
TEST_F(ScriptOptionsBesideTheListFill, AStartWithoutATurnSaysTheConnectionIsBusy) {
  form->dbsMain->StartTransaction();
  form->ExecuteSQL("INSERT INTO public.wrong VALUES (7)");
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  bool ok = false, openAfterRefusal = false, waitedForEsc = false, openAfterEsc = false;
  int promptsAfterEsc = -1;
  QString path, table;
  Watchdog dog([this] { releaseFill(); }, std::chrono::seconds(90));
  inEventLoop([&] {
    ASSERT_NO_FATAL_FAILURE(startHeldFill());
    const int fillJobs = jobs::Running();
    ok = start(
        [&](TfrmScriptOption* d) {
          d->cmbNameTable->setEditText("names.map");
          form->dbsMain->TurnMilliseconds = 300;
          d->btnOk->click();
          EXPECT_TRUE(
              QTest::qWaitFor([&] { return jobs::Running() == fillJobs; }, WaitLimit(60000)));
          openAfterRefusal = d->isVisible();

          // A bound far beyond the test: only Esc ends this wait.
          form->dbsMain->TurnMilliseconds = 600000;
          d->btnOk->click();
          waitedForEsc = jobs::Running() > fillJobs;
          QTest::keyClick(d, Qt::Key_Escape);
          EXPECT_TRUE(
              QTest::qWaitFor([&] { return jobs::Running() == fillJobs; }, WaitLimit(60000)));
          openAfterEsc = d->isVisible();
          promptsAfterEsc = int(prompts.count());

          releaseFill();
          awaitJobs();
          clickStart(d);
        },
        path, table);
  });
  EXPECT_FALSE(dog.Fired());
  ASSERT_GE(prompts.count(), 1);
  const QString refusal = prompts.asked()[0].Text;
  EXPECT_TRUE(refusal.contains("別の処理が実行中")) << refusal.toStdString();
  EXPECT_FALSE(refusal.contains("無効")) << refusal.toStdString();
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_TRUE(waitedForEsc) << "the second start did not wait for its turn";
  EXPECT_TRUE(openAfterEsc);
  EXPECT_EQ(promptsAfterEsc, 1);
  ASSERT_TRUE(ok);
  EXPECT_EQ(table, "names.map");
  EXPECT_EQ(form->lstObject->ItemCount(), tables);
  // The user's transaction went through all of it with its row.
  EXPECT_TRUE(form->dbsMain->InTransaction());
  form->dbsMain->Commit();
  EXPECT_EQ(rows("SELECT count(*) FROM public.wrong WHERE a = 7"), QStringList({"1"}));
}

}  // namespace
}  // namespace tvxtest
