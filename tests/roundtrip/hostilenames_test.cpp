// The program driven over a database whose names and texts were planted to make it act on
// something else (support/hostilenames.h): deleting, renaming, user commands and script output
// through the connection window, each judged from the server's state afterwards.
#include "roundtrip/roundtrip_support.h"
#include "roundtrip/roundtrip_windows.h"

#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "datatools/fsoption.h"
#include "editors/tables/ftable.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "support/hostilenames.h"
#include "support/prompts.h"
#include "support/scriptoptions.h"
#include "workspace/connection_fixture.h"
#include "workspace/usercmd.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

#include <gtest/gtest.h>

namespace tvxtest {
namespace {

const char* const kSchema = "hostile";

class HostileNames : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFailure()) return;
    roundtrip::PrepareProgram();
    AppOption.UpdateToCommit = true;
    AppOption.ShowDDL = false;
    AppOption.CloseDDL = true;
    AppOption.DelErr = false;
    marker_ = (currentEnvironment().root() + "/marker").toStdString();
    names_ = PlantHostileNames(observer(), kSchema, marker_);
    rows_ = OrdersRows(observer(), kSchema);
    ASSERT_EQ(std::count(rows_.begin(), rows_.end(), '\n'), PlantedNames::kOrderRows);
    form = connect(QStringLiteral("public"));
    form->lstTree->SetSelected(form->lstTree->Nodes().front());
    TqoTreeNode* schema = form->lstTree->Nodes().front()->FindName(kSchema, false);
    ASSERT_NE(schema, nullptr);
    form->lstTree->SetSelected(schema);
  }

  // The row of the table (or routine) of that name, as the list shows it.
  TqoListItem* row(const std::string& name, int kind = ot::Table) const {
    for (int i = 0; i < form->lstObject->ItemCount(); ++i) {
      TqoListItem* item = form->lstObject->Item(i);
      if (item->Caption() == QString::fromStdString(name) && item->ImageIndex() == kind)
        return item;
    }
    ADD_FAILURE() << "no row " << name;
    return nullptr;
  }

  void select(const std::vector<std::pair<std::string, int>>& rows) const {
    form->lstObject->clearSelection();
    for (const auto& [name, kind] : rows)
      if (TqoListItem* item = row(name, kind)) item->SetSelected(true);
  }

  // The tables of the schema, as the catalogs name them.
  std::vector<std::string> tables() const {
    return observer().rows(
        "SELECT tablename FROM pg_catalog.pg_tables WHERE schemaname = 'hostile' ORDER BY "
        "tablename COLLATE \"C\"");
  }

  // The planted tables but those named, in the catalog's order.
  std::vector<std::string> tablesBut(const std::vector<std::string>& gone) const {
    std::vector<std::string> all = names_.Tables();
    std::erase_if(all, [&](const std::string& t) {
      return std::find(gone.begin(), gone.end(), t) != gone.end();
    });
    return observer().rows("SELECT t FROM unnest(" + arrayOf(all) +
                           ") AS t ORDER BY t COLLATE \"C\"");
  }

  static std::string arrayOf(const std::vector<std::string>& values) {
    std::string out = "ARRAY[";
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) out += ", ";
      out += "'";
      for (const char c : values[i]) out += c == '\'' ? std::string("''") : std::string(1, c);
      out += "'";
    }
    return out + "]::text[]";
  }

  std::string marker_;
  PlantedNames names_;
  std::string rows_;
  TfrmObject* form = nullptr;
};

// 削除 and the list's rename act on the table whose name looks quoted (or begins with a tab),
// never on "orders", which keeps its rows.
TEST_F(HostileNames, DeleteAndRenameActOnTheNamedTableOnly) {
  select({{PlantedNames::kQuotedOrders, ot::Table}, {PlantedNames::kTabOrders, ot::Table}});
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    form->actDelete->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[1].Text, "オブジェクトが削除されました。");
  }
  EXPECT_EQ(tables(), tablesBut({PlantedNames::kQuotedOrders, PlantedNames::kTabOrders}));
  EXPECT_EQ(OrdersRows(observer(), kSchema), rows_);

  // A name typed in quotes is the name inside them; the table renamed is the one of the row.
  observer().exec("CREATE TABLE hostile.\"\"\"orders\"\"\" (id int)");
  form->ShowObject(false);
  TqoListItem* quoted = row(PlantedNames::kQuotedOrders);
  ASSERT_NE(quoted, nullptr);
  QString typed = QStringLiteral("\"renamed\"");
  form->lstObjectEdited(*quoted, typed);
  EXPECT_EQ(observer().scalar("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = "
                              "'hostile' AND tablename IN ('renamed', '\"orders\"')"),
            "1");
  EXPECT_EQ(observer().scalar("SELECT to_regclass('hostile.renamed') IS NOT NULL"), "t");
  EXPECT_EQ(OrdersRows(observer(), kSchema), rows_);
}

// The commands' own example, DROP TABLE &OWNER.&NAME, on a table named like a list of tables:
// that one table goes, tmp1 and orders stay.
TEST_F(HostileNames, UserCommandsPutNamesInAsNames) {
  QDomDocument document;
  QDomElement root = document.createElement("QODOC");
  root.setAttribute("QODOC-VERSION", "2");
  document.appendChild(root);
  QDomElement command = document.createElement("USERCMD");
  command.setAttribute("SQL", "DROP TABLE &OWNER.&NAME");
  root.appendChild(command);
  QDir().mkpath(UserCommandFolder());
  QFile file(UserCommandFolder() + "drop.cmd");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(document.toByteArray());
  file.close();
  main->SetCommandList();
  form->SetCommandList();

  select({{names_.CommandShaped(), ot::Table}});
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  QAction* drop = nullptr;
  for (QAction* item : form->mnuCommand->actions())
    if (item->text() == "drop") drop = item;
  ASSERT_NE(drop, nullptr);
  drop->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "コマンドを実行しました。");
  EXPECT_EQ(tables(), tablesBut({names_.CommandShaped()}));
  EXPECT_EQ(OrdersRows(observer(), kSchema), rows_);
}

// Script output without schema names (the option that requalifies routines), with the rows and
// without empty lines, replayed by psql into a database whose standard_conforming_strings is off,
// by a session whose path puts it in the schema (a script without schemas lands where it is run):
// every object comes back as it was, the routine's body byte for byte, and nothing planted runs.
TEST_F(HostileNames, ScriptOutputReplaysAsWrittenWhereverItRuns) {
  select({{PlantedNames::kOrders, ot::Table},
          {PlantedNames::kQuotedOrders, ot::Table},
          {PlantedNames::kTabOrders, ot::Table},
          {PlantedNames::kRoutine, ot::Function}});
  const QString file = currentEnvironment().root() + "/hostile.sql";
  WhenScriptOptions([file](TfrmScriptOption& options) {
    SetChecked(options.chkOneScript, true);
    options.txtDir->setText(file);
    SetChecked(options.chkSameName, true);
    options.rdoOwner->SetItemIndex(2);  // 出力しない
    SetChecked(options.chkIndex, true);
    SetChecked(options.chkInsert, true);
    options.rdoInsert->SetItemIndex(0);
    SetChecked(options.chkGrant, false);
    SetChecked(options.chkNullLine, true);
  });
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actScript->trigger();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "スクリプトが出力されました。");
  }

  ScratchDatabase replay("tvx_hostile_replay");
  adminSession().exec("ALTER DATABASE " + replay.name() + " SET standard_conforming_strings = off");
  replay.session().exec("CREATE SCHEMA hostile");
  const int major = serverMajor();
  EXPECT_EQ(roundtrip::ReplayWithPsql(replay.name(), file.toStdString(), major, "hostile"), "");

  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(marker_)))
      << "the routine's body ran a shell command";
  EXPECT_EQ(PwnedTables(replay.session()), std::vector<std::string>{});
  EXPECT_EQ(RoutineBody(replay.session(), kSchema), RoutineBody(observer(), kSchema));
  EXPECT_EQ(OrdersComment(replay.session(), kSchema), OrdersComment(observer(), kSchema));
  EXPECT_EQ(OrdersRows(replay.session(), kSchema), rows_);
  EXPECT_EQ(replay.session().rows("SELECT tablename FROM pg_catalog.pg_tables WHERE schemaname = "
                                  "'hostile' ORDER BY 1"),
            observer().rows("SELECT tablename FROM pg_catalog.pg_tables WHERE schemaname = "
                            "'hostile' AND tablename IN ('orders', '\"orders\"', E'\\t\"orders\"') "
                            "ORDER BY 1"));
}

// A table named to climb out of the folder chosen for the script output, scripted a file per
// object with its rows and privileges in files of their own: every file lands inside the folder,
// none beside it.
TEST_F(HostileNames, AFilePerObjectStaysInTheChosenFolder) {
  observer().exec(
      "CREATE TABLE hostile.\"../escaped\" (id int); INSERT INTO hostile.\"../escaped\" VALUES "
      "(1); GRANT SELECT ON hostile.\"../escaped\" TO PUBLIC;");
  form->ShowObject(false);
  select({{"../escaped", ot::Table}});
  const QString root = currentEnvironment().root() + "/climb";
  const QString folder = root + "/a/b/out/";
  QDir().mkpath(folder);
  WhenScriptOptions([folder](TfrmScriptOption& options) {
    SetChecked(options.chkOneScript, false);
    SetChecked(options.chkDir, false);
    options.txtDir->setText(folder);
    SetChecked(options.chkSameName, true);
    options.rdoOwner->SetItemIndex(0);
    SetChecked(options.chkIndex, false);
    SetChecked(options.chkInsert, true);
    options.rdoInsert->SetItemIndex(1);  // the rows in a file of each table
    SetChecked(options.chkGrant, true);
    options.rdoGrant->SetItemIndex(1);  // the privileges in a file of each object
  });
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actScript->trigger();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "スクリプトが出力されました。");
  }
  QStringList inside, all;
  for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
       it.hasNext();) {
    const QString file = it.next();
    all << file.mid(root.size());
    if (file.startsWith(folder)) inside << file.mid(folder.size());
  }
  all.sort();
  EXPECT_EQ(all.size(), inside.size()) << all.join("\n").toStdString();
  // The table's script, its rows and its privileges.
  EXPECT_EQ(inside.size(), 3) << all.join("\n").toStdString();
  EXPECT_TRUE(std::any_of(inside.begin(), inside.end(), [](const QString& f) {
    return f.contains("escaped");
  })) << all.join("\n").toStdString();
}

// The table editor's script saved to a file (its 保存) is replayed by psql into a database whose
// standard_conforming_strings is off: the comment comes back as it was and creates nothing.
TEST_F(HostileNames, SavedTableScriptReplaysAsWrittenWhereverItRuns) {
  QPointer<TfrmTable> editor = qobject_cast<TfrmTable*>(form->OpenObject(
      ot::Table, kSchema, PlantedNames::kOrders, omDefine, false, 0, -1, QString()));
  ASSERT_FALSE(editor.isNull());
  const QString file = currentEnvironment().root() + "/orders.sql";
  whenModal([file](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    if (!files) {
      ADD_FAILURE() << "no file dialog";
      dialog->close();
      return;
    }
    auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(file);
    QMetaObject::invokeMethod(files, "accept");
  });
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    editor->actSave->trigger();
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "スクリプトが出力されました。");
  }
  editor->Close();

  ScratchDatabase replay("tvx_hostile_saved");
  adminSession().exec("ALTER DATABASE " + replay.name() + " SET standard_conforming_strings = off");
  replay.session().exec("CREATE SCHEMA hostile");
  EXPECT_EQ(roundtrip::ReplayWithPsql(replay.name(), file.toStdString(), serverMajor()), "");
  EXPECT_EQ(PwnedTables(replay.session()), std::vector<std::string>{});
  EXPECT_EQ(OrdersComment(replay.session(), kSchema), OrdersComment(observer(), kSchema));
}

}  // namespace
}  // namespace tvxtest
