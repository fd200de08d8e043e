// The synonym editor on simulated EnterpriseDB catalogs: reading a synonym and the kinds its
// target names, the statements of private and public synonyms and of links, script output under
// the schema option, opening the target, a new synonym and the refusals.
#include "editors/objects/fsynonym.h"

#include "controls/qostdctl.h"
#include "edb_fixture.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QTabWidget>

namespace {

using namespace tvxtest;

const char* const kSynonyms = R"SQL(
CREATE SCHEMA app;
CREATE SCHEMA other;
CREATE TABLE app.orders (id int);
CREATE TABLE app.dup (id int);
CREATE TABLE other.t (id int);
INSERT INTO pg_catalog.pg_synonym
  SELECT 91001, s.name, s.nsp::regnamespace, (SELECT oid FROM pg_roles WHERE rolname = current_user),
         s.objschema, s.objname, s.link
  FROM (VALUES ('syn_orders', 'app', 'app', 'orders', NULL),
               ('pub_orders', 'public', 'app', 'orders', NULL),
               ('syn_other', 'app', 'other', 't', NULL),
               ('syn_both', 'app', 'app', 'dup', NULL),
               ('dup', 'app', 'app', 'orders', NULL),
               ('syn_remote', 'app', 'scott', 'emp', 'lnk')) AS s(name, nsp, objschema, objname, link);
)SQL";

class SynonymEditor : public EnterpriseDBTest {
 protected:
  void SetUp() override {
    EnterpriseDBTest::SetUp();
    if (HasFailure()) return;
    sql(kSynonyms);
  }
  TfrmSynonym* open(const QString& schema, const QString& name, TOpenMode mode = omDefine) {
    return TfrmSynonym::Create(window, schema, name, mode, QString(), QString(), QString());
  }
  QString caption(const QString& schema, const QString& name) const {
    return "SYNONYM - " + schema + "." + name + " @ " + database() + "/" + host() + ":" + port();
  }
};

TEST_F(SynonymEditor, ReadsASynonymAndItsTargetAndWritesItsScript) {
  TfrmSynonym* form = open("app", "syn_orders");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), caption("app", "syn_orders"));
  EXPECT_EQ(form->cmbTableOwner->currentText(), "app");
  EXPECT_EQ(form->cmbTableName->currentText(), "orders");
  EXPECT_EQ(form->cmbType->currentText(), "TABLE");
  EXPECT_EQ(form->cmbDBLink->currentText(), "");
  EXPECT_EQ(form->L_wObjType, QStringList{"TABLE"});
  EXPECT_EQ(form->L_wObjOID,
            QStringList{QString::fromStdString(scalar("SELECT 'app.orders'::regclass::oid"))});
  // An existing synonym keeps its name, schema and kind of synonym.
  EXPECT_FALSE(form->pnlName->isEnabled());
  EXPECT_FALSE(form->chkPublic->isEnabled());
  EXPECT_FALSE(form->Modified());
  EXPECT_TRUE(form->actOpen->isEnabled());
  EXPECT_TRUE(form->actDelete->isEnabled());
  EXPECT_EQ(form->mnuObject->title(), "SYNONYM(&O)");
  form->MdiWindow()->resize(760, 340);
  shot(form, "synonym");

  // The source page shows the CREATE text; a change there enables compiling.
  form->SetPage(form->tabSource);
  EXPECT_EQ(lines(form->txtSource),
            (QStringList{"CREATE SYNONYM app.syn_orders", " FOR app.orders", ";"}));
  // A second window of the same synonym brings the first to the front.
  EXPECT_THROW(open("app", "syn_orders"), EAbort);

  // Script output under the schema option: always, other schemas only, never.
  const struct {
    int owner;
    QString text;
  } cases[] = {{0, "CREATE SYNONYM app.syn_other\n FOR other.t\n;\n"},
               {1, "CREATE SYNONYM syn_other\n FOR other.t\n;\n"},
               {2, "CREATE SYNONYM syn_other\n FOR t\n;\n"}};
  ScriptedPrompts none;
  for (const auto& c : cases) {
    ScriptOption.Owner = c.owner;
    EXPECT_EQ(scriptOf(ot::Synonym, "app", "syn_other"), c.text) << c.owner;
  }
  // The same schema is left out under "other schemas only".
  ScriptOption.Owner = 1;
  EXPECT_EQ(scriptOf(ot::Synonym, "app", "syn_orders"),
            "CREATE SYNONYM syn_orders\n FOR orders\n;\n");
  EXPECT_EQ(scriptOf(ot::Synonym, "app", "no_such_synonym"), "");
}

TEST_F(SynonymEditor, PublicSynonymsAndLinksHaveTheirOwnStatements) {
  TfrmSynonym* pub = open("public", "pub_orders");
  ASSERT_NE(pub, nullptr);
  EXPECT_TRUE(pub->chkPublic->isChecked());
  EXPECT_EQ(pub->GetSourceDrop(), (QStringList{"DROP PUBLIC SYNONYM pub_orders", ";"}));
  EXPECT_EQ(pub->GetSourceCreate(),
            (QStringList{"CREATE PUBLIC SYNONYM pub_orders", " FOR app.orders", ";"}));
  // A change drops and creates, after the preview (cancelled here: nothing runs).
  pub->cmbTableName->setEditText("dup");
  EXPECT_TRUE(pub->Modified());
  EXPECT_FALSE(pub->actOpen->isEnabled());
  EXPECT_EQ(previewOf([&] { pub->Compile(nullptr); }),
            (QStringList{"DROP PUBLIC SYNONYM pub_orders", ";", "CREATE PUBLIC SYNONYM pub_orders",
                         " FOR app.dup", ";"}));
  EXPECT_TRUE(pub->Modified());

  TfrmSynonym* remote = open("app", "syn_remote");
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(remote->GetSourceDrop(), (QStringList{"DROP SYNONYM app.syn_remote", ";"}));
  EXPECT_EQ(remote->GetSourceCreate(),
            (QStringList{"CREATE SYNONYM app.syn_remote", " FOR scott.emp@lnk", ";"}));
  // A synonym through a link cannot open what it stands for.
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  remote->actOpen->trigger();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text,
            "データベースリンクを使用したシノニムについては、\r\n参照オブジェクトを開くことは出来ま"
            "せん。");
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Warning);
}

TEST_F(SynonymEditor, ATargetOfSeveralKindsOpensEveryOne) {
  QStringList tables;
  Neighbours.frmTable.Create = [&](TfrmObject*, const QString& schema, const QString& name,
                                   TOpenMode mode, int) -> TqoForm* {
    tables << schema + "." + name + " " + QString::number(int(mode));
    return nullptr;
  };
  AppOption.OpenMode = omData;
  TfrmSynonym* form = open("app", "syn_both");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->cmbType->currentText(), TfrmSynonym::SeveralTargets);
  QStringList kinds = form->L_wObjType;
  kinds.sort();
  EXPECT_EQ(kinds, (QStringList{"SYNONYM", "TABLE"}));
  form->actOpen->trigger();
  EXPECT_EQ(tables, QStringList{"app.dup 2"});
  // The synonym of that name opens in an editor of its own.
  EXPECT_NE(main->FindWindow<TfrmSynonym>(caption("app", "dup"), false), nullptr);
}

TEST_F(SynonymEditor, ANewSynonymForAnObjectAndTheRefusals) {
  TfrmSynonym* form =
      TfrmSynonym::Create(window, "app", QString(), omDefine, "app", "orders", "TABLE");
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->IsNew());
  EXPECT_EQ(form->windowTitle(), "SYNONYM - 新規");
  EXPECT_TRUE(form->pnlName->isEnabled());
  EXPECT_FALSE(form->pagObject->isTabVisible(form->pagObject->indexOf(form->tabSource)));
  EXPECT_EQ(form->txtName->text(), "orders");
  EXPECT_EQ(form->cmbTableName->currentText(), "orders");
  EXPECT_EQ(form->cmbType->currentText(), "TABLE");
  EXPECT_TRUE(form->Modified());
  EXPECT_FALSE(form->actOpen->isEnabled());
  EXPECT_FALSE(form->actDelete->isEnabled());
  EXPECT_EQ(form->GetSourceCreate(),
            (QStringList{"CREATE SYNONYM app.orders", " FOR app.orders", ";"}));

  // The public box moves the synonym into "public" and back to the log-on schema.
  form->chkPublic->click();
  EXPECT_EQ(form->cmbSchema->currentText(), "public");
  EXPECT_FALSE(form->cmbSchema->isEnabled());
  EXPECT_EQ(form->GetSourceCreate().constFirst(), "CREATE PUBLIC SYNONYM orders");
  form->chkPublic->click();
  EXPECT_TRUE(form->cmbSchema->isEnabled());
  EXPECT_EQ(form->cmbSchema->currentText(),
            window->dbsMain->Params.Values(QStringLiteral("MetaDefSchema")));

  form->cmbSchema->setEditText("app");
  form->cmbTableName->setEditText("");
  refused([&] { form->Compile(nullptr); }, "オブジェクト名を入力して下さい。");
  form->cmbSchema->setEditText("");
  refused([&] { form->Compile(nullptr); }, "スキーマ名を入力して下さい。");
  form->txtName->clear();
  refused([&] { form->Compile(nullptr); }, "名前を入力して下さい。");
  // Typed names take capitals unless the name-case option keeps them.
  form->txtName->setFocus();
  QTest::keyClicks(form->txtName, "syn");
  EXPECT_EQ(form->txtName->text(), "SYN");
  EXPECT_EQ(form->GetSourceCreate().constFirst(), "CREATE SYNONYM \"SYN\"");
}

TEST_F(SynonymEditor, AFailedDeleteKeepsTheWindowAndTheHeldTransaction) {
  QPointer<TfrmSynonym> form = open("app", "syn_orders");
  ASSERT_FALSE(form.isNull());
  window->ExecuteSQL("BEGIN");  // held, as without automatic commit
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  form->actDelete->trigger();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Text, "オブジェクトを削除しますか？");
  // The server has no such statement: its error, and the window stays.
  EXPECT_TRUE(prompts.asked()[1].Text.contains("syntax error")) << describe(prompts.asked()[1]);
  settle();
  EXPECT_FALSE(form.isNull());
  EXPECT_FALSE(window->dbsMain->TransactionFailed());
  window->dbsMain->Rollback();
}

}  // namespace
