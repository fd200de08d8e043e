// The schema editor against the test server: owner and access list read into the controls,
// changes turned into statements and run, new schemas, deleting with CASCADE, script output.
#include "editors/objects/fschema.h"

#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/exceptions.h"
#include "security_fixture.h"
#include "support/prompts.h"
#include "workspace/errorstop.h"

#include <QMdiSubWindow>

namespace {

using tvxtest::ScriptedPrompts;

// Three roles and two schemas cover the cases an access list can show. The schema shop has a list
// with its owner usr, PUBLIC, usr2 holding a grant option and the group grp; plain belongs to grp
// and has no list at all.
class SchemaEditor : public tvxtest::SecurityTest {
 protected:
  void SetUp() override {
    SecurityTest::SetUp();
    if (HasFailure()) return;
    grp = roleName("grp");
    usr = roleName("usr");
    usr2 = roleName("usr2");
    // Roles belong to the whole server and not to one database, and they must exist before the
    // schemas below name them. LOGIN decides where the editor lists a role: usr and usr2 appear in
    // chkUser, grp in chkRole.
    tvxtest::PgConn(tvxtest::serverConnInfo())
        .exec("CREATE ROLE " + s(grp) + "; CREATE ROLE " + s(usr) + " LOGIN; CREATE ROLE " +
              s(usr2) + " LOGIN");
    sql("CREATE SCHEMA plain AUTHORIZATION " + s(grp) + "; CREATE SCHEMA shop AUTHORIZATION " +
        s(usr) + "; GRANT USAGE ON SCHEMA shop TO PUBLIC; GRANT USAGE ON SCHEMA shop TO " +
        s(usr2) + " WITH GRANT OPTION; GRANT CREATE ON SCHEMA shop TO " + s(grp));
  }

  // An empty name opens the editor for a new schema. A schema that already has a window makes this
  // throw EAbort, so a test that needs a second window has to open another schema.
  TfrmSchema* open(const QString& name, TOpenMode mode = omDefine) {
    return TfrmSchema::Create(window, name, mode);
  }
  static QString create(const QString& name) { return name + " [CREATE]"; }
  // Has to match the line in the editor's list to the character, including the blank after the
  // bracket; lineOf gives -1 for a text it does not find.
  static QString usage(const QString& name) { return name + " [USAGE] "; }
  std::string acl(const char* schema) const {
    return scalar(std::string("SELECT array_to_string(nspacl, ',') FROM pg_namespace WHERE"
                              " nspname = '") +
                  schema + "'");
  }

  QString grp, usr, usr2;
};

TEST_F(SchemaEditor, ReadsOwnerPublicAndEveryGranteesPrivileges) {
  TfrmSchema* form = open("shop");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), "SCHEMA - shop @ " + database() + "/" + host() + ":" + port());
  EXPECT_EQ(form->cmbOwner->currentText(), usr);
  EXPECT_FALSE(form->chkCreate->isChecked());
  EXPECT_TRUE(form->chkUsage->isChecked());
  // The first mark is the privilege, the second its grant option. The owner usr has "x-", usr2 has
  // "xx" for USAGE, which was granted WITH GRANT OPTION, and "--" for CREATE, which it was never
  // given.
  EXPECT_EQ(boxes(form->chkUser, lineOf(form->chkUser, create(usr))), "x-");
  EXPECT_EQ(boxes(form->chkUser, lineOf(form->chkUser, usage(usr))), "x-");
  EXPECT_EQ(boxes(form->chkUser, lineOf(form->chkUser, create(usr2))), "--");
  EXPECT_EQ(boxes(form->chkUser, lineOf(form->chkUser, usage(usr2))), "xx");
  EXPECT_EQ(boxes(form->chkRole, lineOf(form->chkRole, create(grp))), "x-");
  EXPECT_EQ(boxes(form->chkRole, lineOf(form->chkRole, usage(grp))), "--");
  EXPECT_EQ(lineOf(form->chkRole, create(usr)), -1);
  EXPECT_FALSE(form->Modified());
  form->MdiWindow()->resize(700, 540);
  shot(form, "schema");

  // Without an access list the owner holds both privileges, PUBLIC none.
  TfrmSchema* plain = open("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(boxes(plain->chkRole, lineOf(plain->chkRole, create(grp))), "x-");
  EXPECT_EQ(boxes(plain->chkRole, lineOf(plain->chkRole, usage(grp))), "x-");
  EXPECT_FALSE(plain->chkCreate->isChecked());
  EXPECT_FALSE(plain->chkUsage->isChecked());

  // The owner list drops down with every role, keeping the owner shown.
  form->FillOwnerList();
  EXPECT_GE(form->cmbOwner->findText(grp), 0);
  EXPECT_GE(form->cmbOwner->findText(usr2), 0);
  EXPECT_EQ(form->cmbOwner->currentText(), usr);
  // Filling the list must not count as an edit of the owner.
  EXPECT_FALSE(form->cmbOwner->IsChanged());
}

TEST_F(SchemaEditor, ChangesBecomeTheirStatementsAndRunOnTheServer) {
  TfrmSchema* form = open("shop");
  ASSERT_NE(form, nullptr);
  // Each case pairs one edit with the exact lines it must produce. The last argument of clickBox
  // picks the grant option box when true and the privilege box when false. Ticking the option for
  // grp, which has no USAGE yet, grants both in one statement; unticking it for usr2 revokes USAGE
  // and grants it again without the option.
  const struct {
    const char* what;
    std::function<void()> change;
    QStringList lines;
  } cases[] = {
      {"owner",
       [&] { form->cmbOwner->setEditText(grp); },
       {"ALTER SCHEMA shop", "OWNER TO " + grp, ";"}},
      {"PUBLIC loses USAGE",
       [&] { form->chkUsage->click(); },
       {"REVOKE USAGE ON SCHEMA shop FROM public", ";"}},
      {"PUBLIC gets CREATE",
       [&] { form->chkCreate->click(); },
       {"GRANT CREATE ON SCHEMA shop TO public", ";"}},
      {"grant option withdrawn",
       [&] { clickBox(form->chkUser, lineOf(form->chkUser, usage(usr2)), true); },
       {"REVOKE USAGE ON SCHEMA shop FROM " + usr2, ";", "GRANT USAGE ON SCHEMA shop TO " + usr2,
        ";"}},
      {"grant option given with the privilege",
       [&] { clickBox(form->chkRole, lineOf(form->chkRole, usage(grp)), true); },
       {"GRANT USAGE ON SCHEMA shop TO " + grp + " WITH GRANT OPTION", ";"}},
      {"privilege taken",
       [&] { clickBox(form->chkRole, lineOf(form->chkRole, create(grp)), false); },
       {"REVOKE CREATE ON SCHEMA shop FROM " + grp, ";"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Reads the schema again before each edit. Otherwise the statements of earlier cases would
    // pile up in GetSourceAlter.
    form->ShowDefine();
    c.change();
    EXPECT_EQ(form->GetSourceAlter(), c.lines);
  }

  // Everything at once, on the server.
  form->ShowDefine();
  // The edits touch different controls, so none undoes another. They start from a fresh ShowDefine
  // because the last case's click is still in the boxes, and a second click would take it back.
  for (const auto& c : cases) c.change();
  {
    ScriptedPrompts none;
    form->Compile(nullptr);
  }
  EXPECT_EQ(scalar("SELECT nspowner::regrole::text FROM pg_namespace WHERE nspname = 'shop'"),
            s(grp));
  const std::string G = s(grp), U2 = s(usr2);
  EXPECT_EQ(scalar("SELECT has_schema_privilege('" + U2 + "', 'shop', 'USAGE WITH GRANT OPTION')"),
            "f");
  // PUBLIC lost USAGE in the same run, so this privilege can only come from the grant made again
  // to usr2 itself.
  EXPECT_EQ(scalar("SELECT has_schema_privilege('" + U2 + "', 'shop', 'USAGE')"), "t");
  // aclexplode gives one row per grantee and privilege, and grantee 0 stands for PUBLIC.
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_namespace n, aclexplode(n.nspacl) a WHERE"
                   " n.nspname = 'shop' AND a.grantee = 0 AND a.privilege_type = 'CREATE'"),
            "1");
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_namespace n, aclexplode(n.nspacl) a WHERE"
                   " n.nspname = 'shop' AND a.grantee = 0 AND a.privilege_type = 'USAGE'"),
            "0");
  EXPECT_FALSE(form->Modified());
  // After the run the state on the server is the new basis for comparison, so no difference is
  // left to write.
  EXPECT_TRUE(form->GetSourceAlter().isEmpty());

  // With the name-case option on every name is quoted, the word public too, and the server
  // still takes it for PUBLIC.
  AppOption.UseLowerName = true;
  TfrmSchema* quoted = open("plain");
  ASSERT_NE(quoted, nullptr);
  quoted->chkUsage->click();
  EXPECT_EQ(quoted->GetSourceAlter(),
            (QStringList{"GRANT USAGE ON SCHEMA \"plain\" TO \"public\"", ";"}));
  {
    ScriptedPrompts none;
    quoted->Compile(nullptr);
  }
  // usr neither owns plain nor has a grant of its own there, so it can have USAGE only through
  // PUBLIC.
  EXPECT_EQ(scalar("SELECT has_schema_privilege('" + s(usr) + "', 'plain', 'USAGE')"), "t");
}

TEST_F(SchemaEditor, NewSchemaTakesTheLogInUserAsOwnerUnlessAnotherIsChosen) {
  TfrmSchema* form = open(QString());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), "SCHEMA - 新規");
  EXPECT_EQ(form->cmbOwner->currentText(), user());
  form->txtName->setText("sales");
  form->cmbOwner->setEditText(QString());
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    EXPECT_THROW(form->Compile(nullptr), EAbort);
    // value(0) gives an empty entry if nothing was asked, so the comparison fails instead of
    // reading past the end.
    EXPECT_EQ(prompts.asked().value(0).Text, "オーナーを入力して下さい。");
  }
  form->cmbOwner->setEditText(usr);
  form->chkUsage->click();
  clickBox(form->chkRole, lineOf(form->chkRole, create(grp)), true);
  // The schema has to come first, as the grants name it. The owner gets no GRANT of its own.
  EXPECT_EQ(form->GetSourceCreate(),
            (QStringList{"CREATE SCHEMA sales", "AUTHORIZATION " + usr, ";",
                         "GRANT USAGE ON SCHEMA sales TO public", ";",
                         "GRANT CREATE ON SCHEMA sales TO " + grp + " WITH GRANT OPTION", ";"}));
  {
    ScriptedPrompts none;
    form->Compile(nullptr);
  }
  // Each item reads grantee=privileges/grantor, with U for USAGE, C for CREATE and a star for the
  // grant option; an empty grantee is PUBLIC. The owner's own entry appears because PostgreSQL
  // writes out its default rights at the first grant.
  EXPECT_EQ(acl("sales"),
            s(usr) + "=UC/" + s(usr) + ",=U/" + s(usr) + "," + s(grp) + "=C*/" + s(usr));
  EXPECT_EQ(form->windowTitle(), "SCHEMA - sales @ " + database() + "/" + host() + ":" + port());
  EXPECT_EQ(boxes(form->chkRole, lineOf(form->chkRole, create(grp))), "xx");
}

TEST_F(SchemaEditor, ARunWithAnErrorIsTakenBackWholeAlsoWithTheStopBoxUnticked) {
  QPointer<TfrmSchema> form = open("plain", omSource);
  ASSERT_NE(form, nullptr);
  // The source page drops the schema first; the text typed then names a role that does not
  // exist, and a statement follows it.
  form->txtSource->Lines().SetText(
      "CREATE SCHEMA plain AUTHORIZATION tvx_no_such_role\n;\n"
      "COMMENT ON SCHEMA plain IS 'x'");
  ScriptedPrompts none;
  const QStringList log = tvxtest::RunWithoutErrorStop([&] { form->Compile(nullptr); });
  // Both typed statements fail, hence the 2: CREATE SCHEMA names a missing role, and PostgreSQL
  // then refuses the COMMENT because the transaction is already aborted.
  EXPECT_EQ(log.mid(log.size() - 3), tvxtest::RolledBackEnd(2)) << log.join("\n").toStdString();
  // The owner can be read only if the schema is still there, which shows that the DROP run before
  // the typed text was undone too.
  EXPECT_EQ(scalar("SELECT nspowner::regrole::text FROM pg_namespace WHERE nspname = 'plain'"),
            s(grp));
  EXPECT_FALSE(window->dbsMain->InTransaction());
  EXPECT_TRUE(form->Modified());
}

TEST_F(SchemaEditor, DeleteWithCascadeDropsTheSchemaAndItsObjects) {
  // With a table inside, a plain DROP SCHEMA would be refused, so the schema can only go if the
  // ticked CASCADE box reaches the statement.
  sql("CREATE TABLE plain.t (a int)");
  QPointer<TfrmSchema> form = open("plain");
  ASSERT_NE(form, nullptr);
  ScriptedPrompts prompts;
  // The first answer also ticks the one check box of the question; the second closes the message
  // that follows the delete.
  prompts.answer(IDYES, {true}).answer(IDOK);
  form->actDelete->trigger();
  ASSERT_EQ(prompts.count(), 2);
  ASSERT_EQ(prompts.asked()[0].Checks.size(), 1);
  EXPECT_EQ(prompts.asked()[0].Checks[0].Caption, "CASCADE オプション");
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_namespace WHERE nspname = 'plain'"), "0");
  settle();
  EXPECT_TRUE(form.isNull());
}

TEST_F(SchemaEditor, OneWindowPerSchemaAndTheScriptOfASchema) {
  ASSERT_NE(open("shop"), nullptr);
  EXPECT_THROW(open("shop"), EAbort);
  ScriptedPrompts none;
  // PUBLIC comes first, then the group, then the users. The owner's rights are written as well,
  // since they stand in the access list of shop.
  EXPECT_EQ(script(ot::Schema, "shop"), "CREATE SCHEMA shop\nAUTHORIZATION " + usr +
                                            "\n;\nGRANT USAGE ON SCHEMA shop TO public\n;\n"
                                            "GRANT CREATE ON SCHEMA shop TO " +
                                            grp + "\n;\nGRANT CREATE ON SCHEMA shop TO " + usr +
                                            "\n;\nGRANT USAGE ON SCHEMA shop TO " + usr +
                                            "\n;\nGRANT USAGE ON SCHEMA shop TO " + usr2 +
                                            " WITH GRANT OPTION\n;\n");
  EXPECT_EQ(script(ot::Schema, "no_such_schema"), "");
}

}  // namespace
