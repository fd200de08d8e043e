// A script replays where it was read, whatever path the user's session had when it was made: a
// user who set "SET search_path TO app, public" on the connection gets from the script output
// and from the view editor's ファイル保存 files whose names without a schema are found by the
// path the file pins; and a script written without schemas whose view names its own schema's
// table with the schema (a WITH query of the same name hides it) says so as it is made.
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "datatools/fsoption.h"
#include "editors/tables/qoviewform.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "roundtrip/roundtrip_support.h"
#include "roundtrip/roundtrip_windows.h"
#include "services/qosub_objtype.h"
#include "services/qosub_tooloptions.h"
#include "support/prompts.h"
#include "support/scriptoptions.h"
#include "workspace/connection_fixture.h"
#include "workspace/fobject.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>

namespace tvxtest::roundtrip {
namespace {

// What the application schema stands on in public: a function and a table.
const char* const kPublic = R"SQL(
CREATE FUNCTION public.pf(a integer) RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT a * 2';
CREATE TABLE public.pt (id integer PRIMARY KEY, n integer DEFAULT public.pf(1));
)SQL";

class ScriptPath : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFailure()) return;
    PrepareProgram();
    major_ = std::stoi(observer().scalar("SHOW server_version_num")) / 10000;
    file_ = currentEnvironment().root() + "/path.sql";
  }

  void SelectAll(TfrmObject* Window, const QString& Schema) {
    TqoTreeView* tree = Window->lstTree;
    tree->SetSelected(tree->Nodes().front());
    TqoTreeNode* node = tree->Nodes().front()->FindName(Schema, false);
    ASSERT_NE(node, nullptr);
    tree->SetSelected(node);
    for (int i = 0; i < Window->lstObject->ItemCount(); ++i)
      Window->lstObject->Item(i)->SetSelected(true);
  }

  // The script command into the file with the schema option Owner; the prompts it showed.
  QList<TPrompt> Script(TfrmObject* Window, int Owner) {
    QFile::remove(file_);
    const QString file = file_;
    WhenScriptOptions([file, Owner](TfrmScriptOption& options) {
      SetChecked(options.chkOneScript, true);
      options.txtDir->setText(file);
      SetChecked(options.chkSameName, true);
      options.rdoOwner->SetItemIndex(Owner);
      SetChecked(options.chkGrant, false);
    });
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    Window->actScript->trigger();
    return prompts.asked();
  }

  // A database with what the scripts stand on, the file run in it by psql from a session whose
  // path is pg_catalog alone: psql's error, empty when every statement ran.
  std::string Replay(ScratchDatabase& Target, const std::string& Context) {
    Target.session().exec(kPublic + Context);
    return ReplayWithPsql(Target.name(), file_.toStdString(), major_);
  }

  std::string Text() const {
    QFile file(file_);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }

  int major_ = 15;
  QString file_;
};

TEST_F(ScriptPath, AScriptMadeUnderTheUsersPathReplaysUnderThePathItPins) {
  observer().exec(std::string(kPublic) + R"SQL(
    CREATE SCHEMA app;
    CREATE TABLE app.orders (id integer PRIMARY KEY, pt_id integer REFERENCES public.pt,
                             doubled integer DEFAULT public.pf(2) CHECK (public.pf(doubled) > 0));
    CREATE VIEW app.v_orders AS SELECT o.id, public.pf(o.id) AS twice, p.n
      FROM app.orders o JOIN public.pt p ON p.id = o.pt_id;
  )SQL");
  TfrmObject* window = connect("app");
  ASSERT_NE(window, nullptr);
  // The user's own path on the connection, as the SQL window sets it.
  window->ExecuteSQL("SET search_path TO app, public");

  // Script output, the schema written only outside the log-on schema.
  ASSERT_NO_FATAL_FAILURE(SelectAll(window, "app"));
  const QList<TPrompt> asked = Script(window, 1);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].Text, "スクリプトが出力されました。");
  {
    ScratchDatabase target("tvx_path");
    EXPECT_EQ(Replay(target, "CREATE SCHEMA app;"), "") << Text();
    EXPECT_EQ(target.session().scalar("SELECT count(*) FROM pg_views WHERE schemaname = 'app'"),
              "1");
  }

  // The view editor's ファイル保存, the same option.
  ScriptOption.Owner = 1;
  QPointer<TqoViewForm> form = qobject_cast<TqoViewForm*>(
      window->OpenObject(ot::View, "app", "v_orders", omDefine, false, 0, -1, QString()));
  ASSERT_FALSE(form.isNull());
  QFile::remove(file_);
  const QString file = file_;
  whenModal([file](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    files->findChild<QLineEdit*>("fileNameEdit")->setText(file);
    QMetaObject::invokeMethod(files, "accept");
  });
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actSave->trigger();
    ASSERT_EQ(prompts.count(), 1);
  }
  form->Close();
  ScratchDatabase target("tvx_path");
  EXPECT_EQ(Replay(target,
                   "CREATE SCHEMA app; CREATE TABLE app.orders (id integer PRIMARY KEY, "
                   "pt_id integer);"),
            "")
      << Text();
  // The user's path is the user's again.
  EXPECT_EQ(window->OpenSQL("SHOW search_path")->Fields()[0]->AsString(), "app, public");
}

TEST_F(ScriptPath, AScriptWithoutSchemasSaysWhichViewsKeepTheirOwnSchema) {
  observer().exec(R"SQL(
    CREATE SCHEMA shop;
    CREATE TABLE shop.items (id integer, price integer);
    CREATE VIEW shop.plain AS SELECT id FROM shop.items WHERE price > 0;
    CREATE VIEW shop.shadowed AS
      WITH items AS (SELECT 1 AS id)
      SELECT i.id, (SELECT count(*) FROM shop.items) AS n FROM items i;
  )SQL");
  TfrmObject* window = connect("public");
  ASSERT_NE(window, nullptr);
  ASSERT_NO_FATAL_FAILURE(SelectAll(window, "shop"));
  const QList<TPrompt> asked = Script(window, 2);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].Text.startsWith("スクリプトが出力されました。"))
      << asked[0].Text.toStdString();
  EXPECT_TRUE(asked[0].Text.contains("shop.shadowed")) << asked[0].Text.toStdString();
  EXPECT_FALSE(asked[0].Text.contains("shop.plain")) << asked[0].Text.toStdString();
  // The plain view follows the replay into another schema.
  ScratchDatabase target("tvx_path");
  PgConn replay = target.connect();
  target.session().exec("CREATE SCHEMA shop; CREATE TABLE shop.items (id integer, price integer)");
  replay.exec("CREATE SCHEMA elsewhere; SET search_path = elsewhere");
  ASSERT_NO_THROW(replay.exec(Text())) << Text();
  EXPECT_EQ(target.session().scalar(
                "SELECT c.relnamespace::regnamespace::text FROM pg_depend d JOIN pg_rewrite r ON "
                "r.oid = d.objid JOIN pg_class c ON c.oid = d.refobjid WHERE r.ev_class = "
                "'elsewhere.plain'::regclass AND c.relname = 'items'"),
            "elsewhere");
}

}  // namespace
}  // namespace tvxtest::roundtrip
