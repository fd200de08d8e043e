// A script written without schemas ("出力しない") is meant to land where it is run: scripted
// through the connection window with the editors' own scripts, it pins no schema of the source,
// and run by a session whose path begins with another schema, in a database without the source
// schema, it makes every object there.
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "datatools/fsoption.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "roundtrip/roundtrip_windows.h"
#include "services/qosub_objtype.h"
#include "support/prompts.h"
#include "support/scriptoptions.h"
#include "workspace/connection_fixture.h"
#include "workspace/fobject.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

namespace tvxtest::roundtrip {
namespace {

class UnqualifiedScript : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFailure()) return;
    PrepareProgram();
  }
};

TEST_F(UnqualifiedScript, LandsInTheSchemaOfTheSessionThatRunsIt) {
  observer().exec(R"(
    CREATE SCHEMA app;
    CREATE TABLE app.orders (id int PRIMARY KEY, amount numeric);
    CREATE VIEW app.v_orders AS SELECT id, amount FROM app.orders WHERE amount > 0;
    CREATE FUNCTION app.calc(a int) RETURNS int LANGUAGE sql AS 'SELECT a * 2';
    CREATE SEQUENCE app.seq;
  )");
  TfrmObject* form = connect("app");
  ASSERT_NE(form, nullptr);
  TqoTreeView* tree = form->lstTree;
  tree->SetSelected(tree->Nodes().front());
  TqoTreeNode* node = tree->Nodes().front()->FindName("app", false);
  ASSERT_NE(node, nullptr);
  tree->SetSelected(node);
  for (int i = 0; i < form->lstObject->ItemCount(); ++i)
    form->lstObject->Item(i)->SetSelected(true);

  QTemporaryDir dir;
  const QString file = dir.filePath("never.sql");
  WhenScriptOptions([file](TfrmScriptOption& options) {
    SetChecked(options.chkOneScript, true);
    options.txtDir->setText(file);
    options.rdoOwner->SetItemIndex(2);
  });
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->actScript->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "スクリプトが出力されました。");
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const std::string script = written.readAll().toStdString();
  EXPECT_EQ(script.find("search_path"), std::string::npos) << script;
  EXPECT_EQ(script.find("app."), std::string::npos) << script;

  ScratchDatabase target("tvx_elsewhere");
  PgConn replay = target.connect();
  replay.exec("CREATE SCHEMA elsewhere; SET search_path = elsewhere");
  ASSERT_NO_THROW(replay.exec(script)) << script;
  EXPECT_EQ(target.session().rows(
                "SELECT n.nspname || '.' || c.relname FROM pg_class c JOIN pg_namespace n"
                " ON n.oid = c.relnamespace WHERE c.relname IN ('orders', 'v_orders', 'seq')"
                " ORDER BY 1"),
            (std::vector<std::string>{"elsewhere.orders", "elsewhere.seq", "elsewhere.v_orders"}));
  EXPECT_EQ(target.session().scalar("SELECT elsewhere.calc(21)"), "42");
}

}  // namespace
}  // namespace tvxtest::roundtrip
