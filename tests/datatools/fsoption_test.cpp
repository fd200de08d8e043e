// The script output options: the settings section TEXTOUT read into the dialog and written back
// after it, the rules between its controls, the folder it hands back and the name table probe.
#include "datatools/fsoption.h"
#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_globals.h"
#include "services/qosub_tooloptions.h"
#include "transfer_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>

namespace tvxtest {
namespace {

// Works the script output dialog as a user would and compares three places: its controls, the
// global ScriptOption and the stored settings. LoadToolSection carries the stored values into
// ScriptOption, the dialog fills its controls from there, OK writes them back, and SaveToolSection
// stores them again; Cancel stops before the write. ShowWindow blocks while the dialog is open, so
// each test hands over beforehand the function that operates it. Checks inside that function see
// the open dialog, those after it see the result.
const QString kSection = SettingsKey + "\\TEXTOUT";

class ScriptOptions : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    if (HasFailure()) return;
    // Three tables for the probe: a usable one in a schema of its own, a usable one in public
    // whose columns are text instead of varchar, and one without the needed columns.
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
    // Act is copied into the handler, which runs later, inside ShowWindow. It must close the
    // dialog itself, or the call would not return.
    whenModal([Act](QWidget* dialog) { Act(static_cast<TfrmScriptOption*>(dialog)); });
    return TfrmScriptOption::ShowWindow(connection(), Path, Table);
  }
  // For tests that look only at the answer or at ScriptOption and have no use for the path and
  // table handed back.
  bool start(const std::function<void(TfrmScriptOption*)>& Act) {
    QString path, table;
    return start(Act, path, table);
  }
  // The overload without a connection shows the same dialog for editing the options alone, so
  // there is no database whose name table could be chosen.
  bool optionsOnly(const std::function<void(TfrmScriptOption*)>& Act) {
    whenModal([Act](QWidget* dialog) { Act(static_cast<TfrmScriptOption*>(dialog)); });
    return TfrmScriptOption::ShowWindow();
  }

  // Puts the database in front of its table, the form in which the NameTable setting keeps each
  // line.
  QString line() const { return database() + "=" + TfrmScriptOption::NameTableOf(database()); }
};

// Follows one set of values the whole way. Some are changed in the dialog and some left alone, so
// that both the new values and the untouched ones are checked after saving.
TEST_F(ScriptOptions, SettingsTravelFromTheRegistryThroughTheDialogAndBack) {
  // The second argument creates the key if it is not there yet; the later call passes false,
  // because by then it must exist.
  ASSERT_TRUE(AppRegistry->OpenKey(kSection, true));
  AppRegistry->WriteBool("OneScript", false);
  AppRegistry->WriteBool("SubDir", true);
  AppRegistry->WriteBool("SameName", false);
  AppRegistry->WriteString("Path", "/srv/scripts/");
  // The setting holds one line for each database. The line of otherdb is there to show that saving
  // this database's table leaves the others in place.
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
  // The values written above reach ScriptOption only through this call, so it has to come after
  // them and before the dialog.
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

        // Typed with blanks around it and no separator at the end: trimming gives /srv/new, and
        // the separator makes it /srv/new/, which is both handed back and stored.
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

  // OK has changed only ScriptOption so far; this call writes it to the settings.
  SaveToolSection("TEXTOUT");
  ASSERT_TRUE(AppRegistry->OpenKey(kSection, false));
  // The fallback passed to each read differs from the value expected, so a setting that was not
  // written fails the check instead of passing by its default.
  EXPECT_EQ(AppRegistry->GetString("Path", "?"), "/srv/new/");
  EXPECT_EQ(AppRegistry->GetInteger("Schema", -1), 0);
  EXPECT_FALSE(AppRegistry->GetBool("Index", true));
  EXPECT_TRUE(AppRegistry->GetBool("Storage", false));
  EXPECT_TRUE(AppRegistry->GetBool("SameName", false));
  EXPECT_TRUE(AppRegistry->GetBool("SubDir", false));
  EXPECT_EQ(AppRegistry->GetInteger("GrantMode", -1), 2);
  // Not touched in the dialog, so the 2 from the start must come through unchanged.
  EXPECT_EQ(AppRegistry->GetInteger("InsertMode", -1), 2);
  const QString names = AppRegistry->GetString("NameTable", "?");
  AppRegistry->CloseKey();
  EXPECT_TRUE(names.contains("otherdb=x.y")) << names.toStdString();
  EXPECT_TRUE(names.contains(database() + "=names.map")) << names.toStdString();

  // Cancel changes nothing.
  const TScriptOption before = ScriptOption;
  // Both controls are changed before Cancel, so equal values afterwards show that the controls are
  // copied to ScriptOption on OK and not while typing.
  EXPECT_FALSE(start([](TfrmScriptOption* d) {
    d->chkNullLine->setChecked(false);
    d->txtDir->setText("/elsewhere");
    d->btnCancel->click();
  }));
  EXPECT_EQ(ScriptOption.Path, before.Path);
  EXPECT_EQ(ScriptOption.NullLine, before.NullLine);
}

// Checks which controls switch others on and off, first with a connection and then for the options
// alone.
TEST_F(ScriptOptions, RulesBetweenTheControls) {
  ScriptOption.OneScript = false;
  // Sub-folders start ticked, so that choosing one script has something to clear.
  ScriptOption.Dir = true;
  ScriptOption.Insert = false;
  ScriptOption.Grant = true;
  EXPECT_FALSE(start([](TfrmScriptOption* d) {
    EXPECT_TRUE(d->cmbNameTable->isEnabled());
    EXPECT_FALSE(d->rdoInsert->isEnabled());
    EXPECT_TRUE(d->rdoGrant->isEnabled());
    // Each group of choices follows its own check box at once, without waiting for OK.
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
    // The tick was removed and not just hidden, so going back enables the box but does not restore
    // it.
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
    // The title and the button text differ from the start dialog, where the same button reads 開始.
    EXPECT_EQ(d->windowTitle(), "スクリプト出力オプション");
    EXPECT_EQ(d->btnOk->text(), "OK");
    EXPECT_FALSE(d->lblNameTable->isEnabled());
    EXPECT_FALSE(d->cmbNameTable->isEnabled());
    EXPECT_FALSE(d->btnNameTable->isEnabled());
    d->btnOk->click();
  }));
}

// The same field means a folder or a file depending on the one-script box, and only a folder gets
// a separator added.
TEST_F(ScriptOptions, FolderIsHandedBackWithItsSeparator) {
  struct Case {
    bool oneScript;
    QString typed;
    QString stored;
  };
  // "  /srv/out  " becomes /srv/out/, while /srv/out/ does not get a second separator. With one
  // script, /srv/all.sql stays as typed because it names a file.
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
          // Set in every case, since ScriptOption keeps the value of the run before and the dialog
          // starts from it.
          d->chkOneScript->setChecked(c.oneScript);
          d->txtDir->setText(c.typed);
          d->btnOk->click();
        },
        path, table));
    EXPECT_EQ(path, c.stored);
    // The path handed to the caller and the one kept for the next run have to agree.
    EXPECT_EQ(ScriptOption.Path, c.stored);
    EXPECT_EQ(ScriptOption.OneScript, c.oneScript);
  }
}

// Tries a missing table, then one without the needed columns, then a usable one, all in a single
// run of the dialog. Only the last lets it close.
TEST_F(ScriptOptions, AnUnusableNameTableKeepsTheStartDialogOpen) {
  // The user's own pending work on the connection must survive a failing probe.
  TfrmObject* form = connection();
  form->dbsMain->StartTransaction();
  // Left uncommitted on purpose; this row is what the failing probes must not lose.
  form->ExecuteSQL("INSERT INTO public.wrong VALUES (1)");

  ScriptedPrompts prompts;
  // Two answers for the two refusals. The third name must pass without a message, which the count
  // of 2 confirms.
  prompts.answer(IDOK).answer(IDOK);
  QString path, table;
  const bool ok = start(
      [](TfrmScriptOption* d) {
        d->cmbNameTable->setEditText("names.nosuch");
        d->btnOk->click();
        EXPECT_TRUE(d->isVisible());
        // The table exists, so the probe fails on its first missing column instead, and the
        // message names owner.
        d->cmbNameTable->setEditText("wrong");
        d->btnOk->click();
        EXPECT_TRUE(d->isVisible());
        // Without a schema the table is found through the search path.
        d->cmbNameTable->setEditText("plain_map");
        d->btnOk->click();
      },
      path, table);
  ASSERT_TRUE(ok);
  // The name comes back as it was typed, without the schema it was found in.
  EXPECT_EQ(table, "plain_map");
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_TRUE(prompts.asked().at(0).Text.startsWith(
      "名前TBL名が無効です。\r\nERROR: relation \"names.nosuch\" does not exist"))
      << prompts.asked().at(0).Text.toStdString();
  EXPECT_TRUE(prompts.asked().at(1).Text.contains("column \"owner\" does not exist"))
      << prompts.asked().at(1).Text.toStdString();
  EXPECT_EQ(line(), database() + "=plain_map");

  // In PostgreSQL an error inside a transaction makes its later COMMIT roll back. The transaction
  // being open is therefore not enough; the count of 1 after the commit shows that the probe
  // errors did not spoil it.
  EXPECT_TRUE(form->dbsMain->InTransaction());
  form->dbsMain->Commit();
  EXPECT_EQ(rows("SELECT count(*) FROM public.wrong"), QStringList({"1"}));

  // Clearing the box removes the database's line: the next run shows an empty box.
  ASSERT_TRUE(start([](TfrmScriptOption* d) {
    // An empty box is allowed and means that no name table is used, so OK closes the dialog
    // without a probe message.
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
        // click() toggles the box, so it is used only when the box is still clear.
        if (!d->chkOneScript->isChecked()) d->chkOneScript->click();
        // The empty text is refused here, whereas with separate files it falls back to the
        // documents folder: a folder can be assumed, a file name cannot.
        for (const QString& folder : {dir.path(), dir.path() + "/", QString()}) {
          d->txtDir->setText(folder);
          d->btnOk->click();
          EXPECT_TRUE(d->isVisible()) << folder.toStdString();
        }
        // The file does not exist yet and is accepted all the same.
        d->txtDir->setText(dir.filePath("all.sql"));
        d->btnOk->click();
      },
      path, table);
  ASSERT_TRUE(ok);
  EXPECT_EQ(path, dir.filePath("all.sql"));
  ASSERT_EQ(prompts.count(), 3);
  // The first two messages repeat the folder exactly as typed, so only the second one, i = 1,
  // carries the separator.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(prompts.asked().at(i).Text,
              "出力先 " + dir.path() + (i ? "/" : "") +
                  " はフォルダです。スクリプトを一つにまとめる場合は、出力先にファイル名を指定して"
                  "下さい。");
  // An empty target has a message of its own, since there is no folder to name in it.
  EXPECT_EQ(prompts.asked().at(2).Text, "出力先のファイル名を入力して下さい。");
}

// The name typed for the name table is a name, whatever it holds: the probe runs nothing else.
// A name without a schema keeps its case, as one with a schema does.
TEST_F(ScriptOptions, TheNameTableIsOneNameWhateverItHolds) {
  // The one row in x is the marker: if the text behind the semicolon ran as a statement, the table
  // would be empty at the end. Map has a capital so that a name folded to lower case would not
  // find it.
  exec(R"(CREATE TABLE public.x (a int); INSERT INTO public.x VALUES (1);
          CREATE TABLE public."Map" (owner text, object_name text, object_type text,
                                     script_name text);)");
  ScriptedPrompts prompts;
  prompts.answer(IDOK).answer(IDOK);
  QString path, table;
  const bool ok = start(
      [](TfrmScriptOption* d) {
        // One text has a schema and one has not, so both ways of building the name are tried. Each
        // error must quote the whole text as the relation, semicolon included.
        for (const char* text : {"t;truncate x", "public.t;truncate x"}) {
          d->cmbNameTable->setEditText(text);
          d->btnOk->click();
          EXPECT_TRUE(d->isVisible()) << text;
        }
        // Found only if the name is quoted in the probe, because PostgreSQL would otherwise look
        // for map.
        d->cmbNameTable->setEditText("Map");
        d->btnOk->click();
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
  // Still one row, so neither text was run as a second statement.
  EXPECT_EQ(rows("SELECT count(*) FROM public.x"), QStringList({"1"}));
  EXPECT_EQ(table, "Map");
}

}  // namespace
}  // namespace tvxtest
