// The role editor against the test server: reading a role into the controls, the statements of
// a change, the road of a change, new roles, the source page, revoking, deleting, script output.
#include "editors/objects/frole.h"

#include "controls/qomemo.h"
#include "controls/qomemo_assist.h"
#include "controls/qostdctl.h"
#include "editors/objects/frole_sql.h"
#include "editors/objects/fschema.h"
#include "platform/exceptions.h"
#include "security_fixture.h"
#include "services/qosub_globals.h"
#include "support/filemodes.h"
#include "support/prompts.h"

#include <QFile>

#include <QGroupBox>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <algorithm>
#include <functional>

namespace {

using tvxtest::ScriptedPrompts;

class RoleEditor : public tvxtest::SecurityTest {
 protected:
  void SetUp() override {
    SecurityTest::SetUp();
    if (HasFailure()) return;
    r = roleName("r");
    grp1 = roleName("grp1");
    grp2 = roleName("grp2");
    grp3 = roleName("grp3");
    const std::string R = s(r);
    tvxtest::PgConn(tvxtest::serverConnInfo())
        .exec("CREATE ROLE " + R + " NOLOGIN NOINHERIT; CREATE ROLE " + s(grp1) + "; CREATE ROLE " +
              s(grp2) + "; CREATE ROLE " + s(grp3) + "; GRANT " + s(grp1) + " TO " + R +
              " WITH ADMIN OPTION; GRANT " + s(grp2) + " TO " + R);
    sql("CREATE SCHEMA owned AUTHORIZATION " + R +
        "; CREATE SCHEMA shared;"
        " GRANT CREATE ON SCHEMA shared TO " +
        R + "; GRANT USAGE ON SCHEMA shared TO " + R +
        " WITH GRANT OPTION;"
        " CREATE TABLE owned.mine (a int); ALTER TABLE owned.mine OWNER TO " +
        R +
        ";"
        // Everything revoked: an empty list grants nothing, not the owner's defaults.
        " CREATE TABLE owned.bare (a int); ALTER TABLE owned.bare OWNER TO " +
        R + "; REVOKE ALL ON owned.bare FROM " + R +
        ";"
        " CREATE TABLE public.t (a int); GRANT SELECT ON public.t TO " +
        R + " WITH GRANT OPTION; GRANT INSERT ON public.t TO " + R +
        ";"
        " CREATE FUNCTION public.f(a integer, b text) RETURNS integer LANGUAGE sql AS 'SELECT 1';"
        " GRANT EXECUTE ON FUNCTION public.f(integer, text) TO " +
        R +
        ";"
        " CREATE PROCEDURE public.p(x integer) LANGUAGE sql AS 'SELECT 1';"
        " GRANT EXECUTE ON PROCEDURE public.p(integer) TO " +
        R);
    // From PostgreSQL 17 on a table has MAINTAIN as well.
    if (Maintain()) sql("GRANT MAINTAIN ON public.t TO " + R);
  }

  static bool Maintain() { return tvxtest::serverMajor() >= 17; }

  TfrmRole* open(const QString& name, TOpenMode mode = omDefine) {
    return TfrmRole::Create(window, name, mode);
  }

  QString r, grp1, grp2, grp3;
};

TEST_F(RoleEditor, ReadsTheRoleWithItsMembershipsAndPrivileges) {
  TfrmRole* form = open(r);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), "ROLE - " + r + " @ " + database() + "/" + host() + ":" + port());
  EXPECT_EQ(form->TaskCaption(), r.left(12) + QChar(0x2026));
  EXPECT_FALSE(form->pnlName->isEnabled());
  EXPECT_TRUE(form->pagObject->isTabVisible(form->pagObject->indexOf(form->tabSource)));

  EXPECT_FALSE(form->chkSucParRole->isChecked());
  for (TqoCheckBox* box :
       {form->chkSuperUser, form->chkCreateDB, form->chkCreateRole, form->chkReplication})
    EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
  // PostgreSQL 15: replication shown, the catalog-update box gone, no EnterpriseDB boxes; the
  // log-in user is a superuser and may change every attribute.
  EXPECT_FALSE(form->chkReplication->isHidden());
  EXPECT_TRUE(form->chkCatupdate->isHidden());
  EXPECT_TRUE(form->grpPpasPrivilege->isHidden());
  EXPECT_TRUE(form->chkSuperUser->isEnabled());
  EXPECT_TRUE(form->chkCreateDB->isEnabled());

  // The role is never offered as a membership of itself.
  EXPECT_EQ(lineOf(form->chkRole, r), -1);
  EXPECT_EQ(boxes(form->chkRole, lineOf(form->chkRole, grp1)), "xx");
  EXPECT_EQ(boxes(form->chkRole, lineOf(form->chkRole, grp2)), "x-");
  EXPECT_EQ(boxes(form->chkRole, lineOf(form->chkRole, grp3)), "--");
  // The owner of a schema without an access list holds both privileges; a "U*" grant shows
  // both boxes of the USAGE line.
  const struct {
    const char* line;
    const char* boxes;
  } schemaLines[] = {{"owned [CREATE]", "x-"},  {"owned [USAGE] ", "x-"},
                     {"shared [CREATE]", "x-"}, {"shared [USAGE] ", "xx"},
                     {"public [CREATE]", "--"}, {"pg_catalog [USAGE] ", "--"}};
  for (const auto& l : schemaLines)
    EXPECT_EQ(boxes(form->chkSchema, lineOf(form->chkSchema, l.line)), l.boxes) << l.line;
  // Schemas come in pairs, CREATE first.
  EXPECT_EQ(lineOf(form->chkSchema, "shared [USAGE] "),
            lineOf(form->chkSchema, "shared [CREATE]") + 1);

  QStringList objects;
  QStringList red;
  for (int i = 0; i < form->lstObj->count(); ++i) {
    objects << form->lstObj->item(i)->text();
    if (form->lstObj->item(i)->data(Qt::UserRole).toInt() == 1)
      red << form->lstObj->item(i)->text();
  }
  QStringList expected{"DELETE ON TABLE owned.mine",     "INSERT ON TABLE owned.mine",
                       "REFERENCES ON TABLE owned.mine", "SELECT ON TABLE owned.mine",
                       "TRIGGER ON TABLE owned.mine",    "TRUNCATE ON TABLE owned.mine",
                       "UPDATE ON TABLE owned.mine"};
  if (Maintain()) expected << "MAINTAIN ON TABLE owned.mine";
  expected << "EXECUTE ON FUNCTION public.f(int4,text)"
           << "EXECUTE ON PROCEDURE public.p(int4)"
           << "INSERT ON TABLE public.t"
           << "SELECT ON TABLE public.t";
  if (Maintain()) expected << "MAINTAIN ON TABLE public.t";
  EXPECT_EQ(objects, expected);
  EXPECT_EQ(red, QStringList{"SELECT ON TABLE public.t"});

  EXPECT_FALSE(form->Modified());
  EXPECT_FALSE(form->actCompile->isEnabled());
  EXPECT_TRUE(form->actDelete->isEnabled());
  form->MdiWindow()->resize(900, 560);
  shot(form, "role");
}

TEST_F(RoleEditor, ChangedControlsGiveTheirAlterStatements) {
  TfrmRole* form = open(r);
  ASSERT_NE(form, nullptr);
  const QString R = r;
  const struct {
    const char* what;
    std::function<void()> change;
    QStringList lines;
  } cases[] = {
      {"createdb", [&] { form->chkCreateDB->click(); }, {"ALTER ROLE " + R, "CREATEDB", ";"}},
      {"two attributes in statement order",
       [&] {
         form->chkSucParRole->click();
         form->chkCreateDB->click();
       },
       {"ALTER ROLE " + R, "CREATEDB", "INHERIT", ";"}},
      {"admin option withdrawn",
       [&] { clickBox(form->chkRole, lineOf(form->chkRole, grp1), true); },
       {"REVOKE " + grp1 + " FROM " + R, ";", "GRANT " + grp1 + " TO " + R, ";"}},
      {"right box of a new membership",
       [&] { clickBox(form->chkRole, lineOf(form->chkRole, grp3), true); },
       {"GRANT " + grp3 + " TO " + R + " WITH ADMIN OPTION", ";"}},
      {"membership ended",
       [&] { clickBox(form->chkRole, lineOf(form->chkRole, grp2), false); },
       {"REVOKE " + grp2 + " FROM " + R, ";"}},
      {"grant option withdrawn",
       [&] { clickBox(form->chkSchema, lineOf(form->chkSchema, "shared [USAGE] "), true); },
       {"REVOKE USAGE ON SCHEMA shared FROM " + R, ";", "GRANT USAGE ON SCHEMA shared TO " + R,
        ";"}},
      {"schema privilege ended with its option",
       [&] { clickBox(form->chkSchema, lineOf(form->chkSchema, "shared [USAGE] "), false); },
       {"REVOKE USAGE ON SCHEMA shared FROM " + R, ";"}},
      {"schema privilege given",
       [&] { clickBox(form->chkSchema, lineOf(form->chkSchema, "public [CREATE]"), false); },
       {"GRANT CREATE ON SCHEMA public TO " + R, ";"}},
      {"changed back",
       [&] {
         form->chkCreateDB->click();
         form->chkCreateDB->click();
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form->ShowDefine();
    c.change();
    EXPECT_EQ(form->GetSourceAlter(), c.lines);
    EXPECT_TRUE(form->Modified());
    EXPECT_TRUE(form->actCompile->isEnabled());
  }

  // Nothing to do: the message, and the role read again.
  form->ShowDefine();
  form->chkCreateDB->click();
  form->chkCreateDB->click();
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  form->Compile(nullptr);
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "変更箇所が見つかりませんでした。");
  EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Warning);
  EXPECT_FALSE(form->Modified());
}

TEST_F(RoleEditor, CompileRunsTheChangeKeepsBothScriptsAndReadsTheRoleAgain) {
  tvxtest::UsualUmask umask;
  const QString root = tvxtest::currentEnvironment().root();
  AppOption.SaveBeforeSrc = true;
  AppOption.SaveBeforeSrcDir = root + "/before/";
  AppOption.SaveAfterSrc = true;
  AppOption.SaveAfterSrcDir = root + "/after/";
  TfrmRole* form = open(r);
  ASSERT_NE(form, nullptr);
  form->chkCreateDB->click();
  clickBox(form->chkRole, lineOf(form->chkRole, grp1), true);   // admin option withdrawn
  clickBox(form->chkRole, lineOf(form->chkRole, grp2), false);  // membership ended
  clickBox(form->chkRole, lineOf(form->chkRole, grp3), true);   // new, with admin option
  clickBox(form->chkSchema, lineOf(form->chkSchema, "shared [USAGE] "), true);
  clickBox(form->chkSchema, lineOf(form->chkSchema, "public [CREATE]"), false);
  {
    ScriptedPrompts none;
    form->Compile(nullptr);
  }
  EXPECT_EQ(TfrmDDLExec::OpenCount(), 0);

  const std::string R = s(r);
  EXPECT_EQ(scalar("SELECT rolcreatedb FROM pg_roles WHERE rolname = '" + R + "'"), "t");
  std::vector<std::string> members = rows(
      "SELECT g.rolname || ':' || m.admin_option FROM pg_auth_members m"
      " JOIN pg_roles g ON g.oid = m.roleid JOIN pg_roles u ON u.oid = m.member"
      " WHERE u.rolname = '" +
      R + "'");
  std::sort(members.begin(), members.end());
  std::vector<std::string> expected = {s(grp1) + ":false", s(grp3) + ":true"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(members, expected);
  EXPECT_EQ(scalar("SELECT has_schema_privilege('" + R + "', 'shared', 'USAGE WITH GRANT OPTION')"),
            "f");
  EXPECT_EQ(scalar("SELECT has_schema_privilege('" + R + "', 'shared', 'USAGE')"), "t");
  EXPECT_EQ(scalar("SELECT has_schema_privilege('" + R + "', 'public', 'CREATE')"), "t");

  // Read again: the window shows the server's state as unchanged.
  EXPECT_FALSE(form->Modified());
  EXPECT_TRUE(form->GetSourceAlter().isEmpty());
  EXPECT_EQ(boxes(form->chkRole, lineOf(form->chkRole, grp3)), "xx");
  EXPECT_EQ(boxes(form->chkSchema, lineOf(form->chkSchema, "shared [USAGE] ")), "x-");

  // The scripts kept before and after the change are the role's script at each moment.
  const auto read = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<missing>");
  };
  const QString before = read(root + "/before/ROLE/" + r + ".SQL");
  const QString after = read(root + "/after/ROLE/" + r + ".SQL");
  EXPECT_TRUE(before.contains("\nNOCREATEDB\n")) << s(before);
  EXPECT_TRUE(before.contains("GRANT " + grp2 + " TO " + r + "\n")) << s(before);
  EXPECT_TRUE(after.contains("\nCREATEDB\n")) << s(after);
  EXPECT_FALSE(after.contains(grp2)) << s(after);
  EXPECT_TRUE(after.contains("GRANT " + grp3 + " TO " + r + " WITH ADMIN OPTION\n")) << s(after);
  // Kept without being asked for each time, they are the user's alone, in folders made so.
  for (const QString& path : {root + "/before", root + "/before/ROLE", root + "/after/ROLE"})
    EXPECT_EQ(tvxtest::fileMode(path), "0700") << s(path);
  for (const QString& path :
       {root + "/before/ROLE/" + r + ".SQL", root + "/after/ROLE/" + r + ".SQL"})
    EXPECT_EQ(tvxtest::fileMode(path), "0600") << s(path);
}

TEST_F(RoleEditor, NewRoleIsCreatedWithItsOptionsAndBecomesTheWindowsRole) {
  TfrmRole* form = open(QString());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), "ROLE - 新規");
  EXPECT_EQ(form->TaskCaption(), "新規");
  EXPECT_TRUE(form->pnlName->isEnabled());
  EXPECT_FALSE(form->pagObject->isTabVisible(form->pagObject->indexOf(form->tabSource)));
  EXPECT_FALSE(form->actDelete->isEnabled());

  // No name: refused before anything runs.
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    EXPECT_THROW(form->Compile(nullptr), EAbort);
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts.asked()[0].Text, "名前を入力して下さい。");
  }

  // Typed names become lower case; a name set with capitals is quoted in every statement.
  QTest::keyClicks(form->txtName, "AbC");
  EXPECT_EQ(form->txtName->text(), "abc");
  const QString name = roleName("Ops Team");
  form->txtName->setText(name);
  const QString q = "\"" + name + "\"";
  form->chkCreateDB->click();
  clickBox(form->chkRole, lineOf(form->chkRole, grp1), true);
  clickBox(form->chkSchema, lineOf(form->chkSchema, "shared [USAGE] "), false);
  EXPECT_EQ(form->GetSourceCreate(),
            (QStringList{"CREATE ROLE " + q, "NOSUPERUSER", "CREATEDB", "NOCREATEROLE", "NOINHERIT",
                         "NOREPLICATION", ";", "GRANT " + grp1 + " TO " + q + " WITH ADMIN OPTION",
                         ";", "GRANT USAGE ON SCHEMA shared TO " + q, ";"}));
  {
    ScriptedPrompts none;
    form->Compile(nullptr);
  }
  const std::string N = s(name);
  EXPECT_EQ(scalar("SELECT rolcreatedb::text || rolcanlogin::text || rolinherit::text"
                   " FROM pg_roles WHERE rolname = '" +
                   N + "'"),
            "truefalsefalse");
  EXPECT_EQ(scalar("SELECT pg_has_role('" + N + "', '" + s(grp1) + "', 'USAGE WITH ADMIN OPTION')"),
            "t");
  EXPECT_EQ(scalar("SELECT has_schema_privilege('" + N + "', 'shared', 'USAGE')"), "t");

  // The window now shows the role it created.
  EXPECT_EQ(form->windowTitle(),
            "ROLE - " + name + " @ " + database() + "/" + host() + ":" + port());
  EXPECT_FALSE(form->pnlName->isEnabled());
  EXPECT_TRUE(form->pagObject->isTabVisible(form->pagObject->indexOf(form->tabSource)));
  EXPECT_TRUE(form->actDelete->isEnabled());
  EXPECT_FALSE(form->Modified());
  EXPECT_EQ(boxes(form->chkRole, lineOf(form->chkRole, grp1)), "xx");
}

TEST_F(RoleEditor, SourcePageAltersTheRoleToMatchItsTextOrRollsBack) {
  const QString plain = roleName("plain");
  tvxtest::PgConn(tvxtest::serverConnInfo())
      .exec("CREATE ROLE " + s(plain) + "; COMMENT ON ROLE " + s(plain) + " IS 'kept'");
  TfrmRole* form = open(plain, omSource);
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->SourceActive());
  // On the source page compiling is always possible; the text is the role's CREATE text.
  EXPECT_TRUE(form->actCompile->isEnabled());
  EXPECT_EQ(form->txtSource->Lines().Text(),
            "CREATE ROLE " + plain +
                "\nNOSUPERUSER\nNOCREATEDB\nNOCREATEROLE\nINHERIT\n"
                "NOREPLICATION\n;\nCOMMENT ON ROLE " +
                plain + " IS 'kept'\n;");
  form->txtSource->Lines().SetText("CREATE ROLE " + plain + " CREATEROLE CONNECTION LIMIT 3\n;");
  EXPECT_TRUE(form->Modified());
  {
    ScriptedPrompts none;
    form->Compile(nullptr);
  }
  const std::string P = s(plain);
  EXPECT_EQ(scalar("SELECT rolcreaterole::text || rolconnlimit FROM pg_roles WHERE rolname = '" +
                   P + "'"),
            "true3");
  EXPECT_TRUE(form->txtSource->Lines().Text().contains("\nCREATEROLE\n"));
  // The role was altered, not dropped, and matches the text: the comment the text no longer
  // holds is gone.
  EXPECT_EQ(scalar("SELECT shobj_description(oid, 'pg_authid') IS NULL FROM pg_roles WHERE "
                   "rolname = '" +
                   P + "'"),
            "t");

  // A text the server refuses: nothing of it stays, the window stays modified.
  form->txtSource->Lines().SetText("CREATE ROLE " + plain + " NO_SUCH_OPTION\n;");
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES);  // closing the stopped execution window
    closeExecWindowSoon();
    form->Compile(nullptr);
  }
  EXPECT_EQ(TfrmDDLExec::OpenCount(), 0);
  EXPECT_EQ(scalar("SELECT rolcreaterole FROM pg_roles WHERE rolname = '" + P + "'"), "t");
  EXPECT_TRUE(form->Modified());
  EXPECT_TRUE(window->dbsMain->TransactionLevels() == 0);
}

// Each line taken out of the source text, or an option taken out of a line, is taken back from
// the role by the compile; what the text still holds stays as it is.
TEST_F(RoleEditor, LinesDeletedFromTheSourceAreTakenBackFromTheRole) {
  const std::string R = s(r);
  const auto reset = [&] {
    sql("ALTER ROLE " + R + " CREATEDB CONNECTION LIMIT 5; ALTER ROLE " + R +
        " SET work_mem = '16MB'; COMMENT ON ROLE " + R + " IS 'c'; GRANT " + s(grp1) + " TO " + R +
        " WITH ADMIN OPTION; GRANT " + s(grp2) + " TO " + R +
        "; GRANT CREATE ON SCHEMA shared TO " + R + "; GRANT USAGE ON SCHEMA shared TO " + R +
        " WITH GRANT OPTION; GRANT " + R + " TO " + s(grp3) + " WITH ADMIN OPTION");
  };
  // The facts the text shows, by name.
  const auto state = [&] {
    const std::string role = "(SELECT oid FROM pg_roles WHERE rolname = '" + R + "')";
    const auto member = [&](const QString& group) {
      return "coalesce((SELECT CASE WHEN admin_option THEN 'admin' ELSE 'member' END "
             "FROM pg_auth_members WHERE member = " +
             role + " AND roleid = '" + s(group) + "'::regrole), '-')";
    };
    const auto schema = [&](const char* privilege) {
      return std::string("CASE WHEN has_schema_privilege(") + role + ", 'shared', '" + privilege +
             " WITH GRANT OPTION') THEN '*' WHEN has_schema_privilege(" + role + ", 'shared', '" +
             privilege + "') THEN 'x' ELSE '-' END";
    };
    return QString::fromStdString(
        scalar("SELECT concat_ws(' ', 'createdb=' || rolcreatedb, 'limit=' || rolconnlimit, "
               "'grp1=' || " +
               member(grp1) + ", 'grp2=' || " + member(grp2) + ", 'create=' || " +
               schema("CREATE") + ", 'usage=' || " + schema("USAGE") +
               ", 'settings=' || coalesce((SELECT setconfig::text FROM pg_db_role_setting "
               "WHERE setrole = r.oid AND setdatabase = 0), '-'), "
               "'comment=' || coalesce(shobj_description(r.oid, 'pg_authid'), '-'), "
               "'grp3=' || coalesce((SELECT CASE WHEN admin_option THEN 'admin' ELSE 'member' "
               "END FROM pg_auth_members WHERE roleid = r.oid AND member = '" +
               s(grp3) +
               "'::regrole), '-')) "
               "FROM pg_roles r WHERE r.oid = " +
               role));
  };
  const QString held =
      "createdb=true limit=5 grp1=admin grp2=member create=x usage=* "
      "settings={work_mem=16MB} comment=c";
  const QString all = held + " grp3=admin";
  // Removes the first line that begins with Start; with Statement, the ";" line after it too.
  const auto remove = [](const QString& text, const QString& start, bool statement) {
    QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i)
      if (lines[i].startsWith(start)) {
        lines.remove(i, statement ? 2 : 1);
        break;
      }
    return lines.join('\n');
  };
  const auto without = [&](const QString& text, const QString& start) {
    return remove(text, start, true);
  };
  const auto withoutLine = [&](const QString& text, const QString& start) {
    return remove(text, start, false);
  };
  const QString G1 = grp1, G2 = grp2, G3 = grp3, N = r;
  const struct {
    const char* what;
    std::function<QString(QString)> edit;
    QString after;
    const char* member = "admin";  // grp3 as a member of the role
  } cases[] = {
      {"the text as it is", [](QString t) { return t; }, held},
      {"a membership", [&](QString t) { return without(t, "GRANT " + G2 + " TO "); },
       "createdb=true limit=5 grp1=admin grp2=- create=x usage=* settings={work_mem=16MB} "
       "comment=c"},
      {"the admin option of a membership",
       [&](QString t) { return t.replace(" TO " + N + " WITH ADMIN OPTION", " TO " + N); },
       "createdb=true limit=5 grp1=member grp2=member create=x usage=* "
       "settings={work_mem=16MB} comment=c"},
      {"a schema privilege and the grant option of another",
       [&](QString t) {
         t = without(t, "GRANT CREATE ON SCHEMA shared");
         return t.replace("shared TO " + N + " WITH GRANT OPTION", "shared TO " + N);
       },
       "createdb=true limit=5 grp1=admin grp2=member create=- usage=x "
       "settings={work_mem=16MB} comment=c"},
      {"a setting and the comment",
       [&](QString t) { return without(without(t, "ALTER ROLE " + N + " SET"), "COMMENT ON"); },
       "createdb=true limit=5 grp1=admin grp2=member create=x usage=* settings=- comment=-"},
      {"an attribute and the connection limit",
       [&](QString t) { return withoutLine(withoutLine(t, "CREATEDB"), "CONNECTION LIMIT"); },
       "createdb=false limit=-1 grp1=admin grp2=member create=x usage=* "
       "settings={work_mem=16MB} comment=c"},
      {"everything but the CREATE statement's first line",
       [&](QString) { return "CREATE ROLE " + N + " NOINHERIT\n;"; },
       "createdb=false limit=-1 grp1=- grp2=- create=- usage=- settings=- comment=-", "-"},
      // The text writes a member's grant as a block that waits for the member to exist.
      {"a member's grant", [&](QString t) { return without(t, "DO "); }, held, "-"},
      {"the admin option of a member's grant",
       [&](QString t) { return t.replace(" TO " + G3 + " WITH ADMIN OPTION", " TO " + G3); }, held,
       "member"},
  };
  TfrmRole* form = open(r, omSource);
  ASSERT_NE(form, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    ASSERT_EQ(state(), all);
    form->ShowDefine();
    const QString text = form->txtSource->Lines().Text();
    form->txtSource->Lines().SetText(c.edit(text));
    {
      ScriptedPrompts none;
      form->actCompile->trigger();
    }
    EXPECT_FALSE(form->Modified());
    EXPECT_EQ(state(), c.after + " grp3=" + c.member) << s(c.edit(text));
  }
}

TEST_F(RoleEditor, RevokesTheSelectedObjectPrivileges) {
  TfrmRole* form = open(r);
  ASSERT_NE(form, nullptr);
  QStringList lines{"INSERT ON TABLE public.t", "SELECT ON TABLE public.t",
                    "EXECUTE ON FUNCTION public.f(int4,text)"};
  if (Maintain()) lines << "MAINTAIN ON TABLE public.t";
  for (const QString& line : lines) {
    const int row = lineOf(form->lstObj, line);
    ASSERT_GE(row, 0) << line.toStdString();
    form->lstObj->item(row)->setSelected(true);
  }
  ScriptedPrompts prompts;
  prompts.answer(IDYES, {true}).answer(IDOK);
  form->popRevoke->trigger();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Kind, TPromptKind::CheckMessageBox);
  EXPECT_EQ(prompts.asked()[0].Text, "オブジェクト権限を取り消しますか？");
  ASSERT_EQ(prompts.asked()[0].Checks.size(), 1);
  EXPECT_EQ(prompts.asked()[0].Checks[0].Caption, "CASCADE オプション");
  EXPECT_FALSE(prompts.asked()[0].Checks[0].Checked);
  EXPECT_EQ(prompts.asked()[1].Text, "権限を取り消しました。");

  const std::string R = s(r);
  EXPECT_EQ(scalar("SELECT has_table_privilege('" + R +
                   "', 'public.t', 'SELECT') OR"
                   " has_table_privilege('" +
                   R + "', 'public.t', 'INSERT')"),
            "f");
  // PUBLIC still may run the function; the role's own grant is gone.
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_proc p, aclexplode(p.proacl) a"
                   " WHERE p.proname = 'f' AND a.grantee = '" +
                   R + "'::regrole"),
            "0");
  if (Maintain()) {
    EXPECT_EQ(scalar("SELECT has_table_privilege('" + R + "', 'public.t', 'MAINTAIN')"), "f");
  }
  EXPECT_EQ(lineOf(form->lstObj, "SELECT ON TABLE public.t"), -1);
  EXPECT_NE(lineOf(form->lstObj, "EXECUTE ON PROCEDURE public.p(int4)"), -1);
}

TEST_F(RoleEditor, DeleteDropsTheRoleAndClosesTheWindow) {
  const QString plain = roleName("gone");
  tvxtest::PgConn(tvxtest::serverConnInfo()).exec("CREATE ROLE " + s(plain));
  QPointer<TfrmRole> form = open(plain);
  ASSERT_NE(form, nullptr);
  {
    // No keeps everything.
    ScriptedPrompts prompts;
    prompts.answer(IDNO);
    form->actDelete->trigger();
    EXPECT_EQ(prompts.asked()[0].Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_roles WHERE rolname = '" + s(plain) + "'"), "1");
  ScriptedPrompts prompts;
  prompts.answer(IDYES).answer(IDOK);
  form->actDelete->trigger();
  EXPECT_EQ(prompts.asked()[1].Text, "オブジェクトが削除されました。");
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_roles WHERE rolname = '" + s(plain) + "'"), "0");
  settle();
  EXPECT_TRUE(form.isNull());
}

TEST_F(RoleEditor, OneWindowPerRoleAndTheScriptOfARole) {
  TfrmRole* first = open(r);
  ASSERT_NE(first, nullptr);
  EXPECT_THROW(open(r), EAbort);
  int windows = 0;
  for (QMdiSubWindow* sub : main->MdiArea()->subWindowList())
    if (qobject_cast<TfrmRole*>(sub->widget())) ++windows;
  EXPECT_EQ(windows, 1);
  // Two new roles are two windows.
  EXPECT_NE(open(QString()), nullptr);
  EXPECT_NE(open(QString()), nullptr);
  // The connection window opens roles through its opening service; an open one quietly.
  EXPECT_NE(qobject_cast<TfrmRole*>(
                window->OpenObject(ot::Role, QString(), grp3, omDefine, false, 0, -1, QString())),
            nullptr);
  EXPECT_EQ(window->OpenObject(ot::Role, QString(), r, omDefine, false, 0, -1, QString()), nullptr);

  ScriptedPrompts none;  // script output never asks anything
  const QString text = script(ot::Role, r);
  EXPECT_TRUE(
      text.startsWith("CREATE ROLE " + r +
                      "\nNOSUPERUSER\nNOCREATEDB\nNOCREATEROLE\nNOINHERIT\nNOREPLICATION\n;\n"))
      << s(text);
  EXPECT_TRUE(text.contains("\nGRANT " + grp1 + " TO " + r + " WITH ADMIN OPTION\n;\n")) << s(text);
  EXPECT_TRUE(text.contains("\nGRANT USAGE ON SCHEMA shared TO " + r + " WITH GRANT OPTION\n;\n"))
      << s(text);
  EXPECT_TRUE(text.contains("\nGRANT CREATE ON SCHEMA owned TO " + r + "\n;\n")) << s(text);
  EXPECT_TRUE(text.endsWith(";\n"));
  // A role that does not exist gives no text and no message.
  EXPECT_EQ(script(ot::Role, roleName("missing")), "");
}

// What an edited source text no longer holds of a role, in the ways a user may write it.
TEST(RoleStatements, WhatTheSourceNoLongerHoldsIsTakenBack) {
  TRoleFacts read;
  read.Name = "app";
  read.Inherit = read.CreateDB = true;
  read.ConnectionLimit = "5";
  read.ValidUntil = "2030-01-01 00:00:00.000000 +00:00";
  read.Memberships = {{"g1", true}, {"G2", false}};
  // A member with the admin option, and a log-in role the role is a member of: the role's text
  // writes both as blocks that wait for the other role.
  read.Grants = {
      TRoleGrant{.Role = "app", .Member = "m1", .Admin = true, .Inherit = {}, .Set = true},
      TRoleGrant{.Role = "login1", .Member = "app", .Admin = false, .Inherit = {}, .Set = true}};
  TRoleFacts::TSchemaGrant grant;
  grant.Schema = "s";
  grant.Create = grant.Usage = grant.UsageOption = true;
  read.Schemas = {grant};
  read.Settings = {"search_path=a, b", "work_mem=16MB"};
  read.Comment = "c";
  const QStringList everything{"ALTER ROLE app",
                               "NOCREATEDB",
                               "CONNECTION LIMIT -1",
                               "VALID UNTIL 'infinity'",
                               ";",
                               "REVOKE g1 FROM app",
                               ";",
                               "REVOKE \"G2\" FROM app",
                               ";",
                               "REVOKE app FROM m1",
                               ";",
                               "REVOKE login1 FROM app",
                               ";",
                               "REVOKE CREATE ON SCHEMA s FROM app",
                               ";",
                               "REVOKE USAGE ON SCHEMA s FROM app",
                               ";",
                               "ALTER ROLE app RESET search_path",
                               ";",
                               "ALTER ROLE app RESET work_mem",
                               ";",
                               "COMMENT ON ROLE app IS NULL",
                               ";"};
  const struct {
    const char* what;
    QString text;
    QStringList removals;
  } cases[] = {
      {"the text as written for the role",
       RoleCreateText(RoleValuesOf(read), 150000, false, false).join('\n'),
       {}},
      {"other spellings of the same",
       "create role app with createdb inherit connection limit 5 valid until '2030-01-01';\n"
       "-- a comment; with a semicolon\n"
       "grant g1, \"G2\" to group app with admin option;\n"
       "do $b$begin grant app to m1 with admin option; end$b$; Grant Login1 To App;\n"
       "grant all privileges on schema s to app with grant option; /* ; */\n"
       "alter user app set search_path to a, b; ALTER ROLE app SET WORK_MEM = '1MB';\n"
       "comment on role app is 'other'",
       {}},
      {"only the CREATE statement", "CREATE ROLE app", everything},
      {"settings of one database only",
       "CREATE ROLE app CREATEDB CONNECTION LIMIT 5 VALID UNTIL 'x';"
       " GRANT g1 TO app WITH ADMIN TRUE; GRANT \"G2\" TO app;"
       " GRANT CREATE, USAGE ON SCHEMA s TO app WITH GRANT OPTION;"
       " GRANT app TO m1 WITH ADMIN OPTION; GRANT login1 TO app;"
       " COMMENT ON ROLE app IS NULL;"
       " ALTER ROLE app IN DATABASE d SET work_mem = 1; ALTER ROLE app SET search_path = a",
       {"ALTER ROLE app RESET work_mem", ";"}},
      {"options withdrawn, names of other roles",
       "CREATE ROLE app CREATEDB CONNECTION LIMIT 5 VALID UNTIL 'x';"
       " GRANT g1, \"G2\" TO app; GRANT g1 TO other WITH ADMIN OPTION;"
       " DO 'BEGIN IF true THEN GRANT app TO m1; END IF; END'; GRANT login1 TO app;"
       " GRANT CREATE, USAGE ON SCHEMA s TO app; GRANT USAGE ON SCHEMA s TO other WITH GRANT "
       "OPTION; ALTER ROLE app SET search_path = 'a'; ALTER ROLE app SET work_mem = 1;"
       " COMMENT ON ROLE app IS NULL;",
       {"REVOKE ADMIN OPTION FOR g1 FROM app", ";", "REVOKE ADMIN OPTION FOR app FROM m1", ";",
        "REVOKE GRANT OPTION FOR USAGE ON SCHEMA s FROM app", ";"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RoleSourceRemovals(read, c.text.split('\n'), 150000, false, false), c.removals);
  }

  // A log-in user keeps logging in with CREATE USER and stops with CREATE ROLE; one that does
  // not inherit inherits after a text without the word, as a new one would.
  TRoleFacts user;
  user.Name = "Bob";
  user.Login = user.Inherit = true;
  EXPECT_EQ(RoleSourceRemovals(user, {"CREATE USER \"Bob\";"}, 150000, false, false),
            QStringList{});
  EXPECT_EQ(RoleSourceRemovals(user, {"CREATE ROLE \"Bob\" NOINHERIT;"}, 150000, false, false),
            (QStringList{"ALTER USER \"Bob\"", "NOLOGIN", ";"}));
  user.Inherit = false;
  EXPECT_EQ(RoleSourceRemovals(user, {"CREATE USER \"Bob\";"}, 150000, false, false),
            (QStringList{"ALTER USER \"Bob\"", "INHERIT", ";"}));
}

TEST(RoleStatements, WhatTheWindowDoesNotShowIsWrittenAsRead) {
  // Settings go out as ALTER ROLE reads them back: a list setting element by element, any other
  // one as a single literal.
  const struct {
    const char* Setting;
    const char* Expected;
  } settings[] = {
      {"work_mem=16MB", "ALTER ROLE \"a;b\" SET work_mem TO '16MB'"},
      {"search_path=\"a b\", public, \"$user\", \"x\"\"y\"",
       "ALTER ROLE \"a;b\" SET search_path TO 'a b', 'public', '$user', 'x\"y'"},
      {"DateStyle=ISO, DMY", "ALTER ROLE \"a;b\" SET DateStyle TO 'ISO, DMY'"},
      {"app.note=it's", "ALTER ROLE \"a;b\" SET app.note TO 'it''s'"},
  };
  for (const auto& c : settings)
    EXPECT_EQ(RoleSettingStatement("ROLE", "\"a;b\"", c.Setting, false), c.Expected) << c.Setting;

  // A group role with its limit, validity, row-security bypass, settings and comment; a user
  // as read: no password clause, whatever the server stores.
  TRoleFacts group;
  group.Name = "\"qt\"";
  group.ConnectionLimit = "3";
  group.ValidUntil = "2030-01-02 03:04:05.000000 +05:30";
  group.BypassRLS = true;
  group.Settings = {"work_mem=8MB"};
  group.Comment = "グループ's";
  EXPECT_EQ(RoleCreateText(RoleValuesOf(group), 150000, false, false),
            (QStringList{"CREATE ROLE \"\"\"qt\"\"\"", "NOSUPERUSER", "NOCREATEDB", "NOCREATEROLE",
                         "NOINHERIT", "NOREPLICATION", "BYPASSRLS", "CONNECTION LIMIT 3",
                         "VALID UNTIL '2030-01-02 03:04:05.000000 +05:30'", ";",
                         "ALTER ROLE \"\"\"qt\"\"\" SET work_mem TO '8MB'", ";",
                         "COMMENT ON ROLE \"\"\"qt\"\"\" IS 'グループ''s'", ";"}));
  TRoleFacts user;
  user.Name = "u";
  user.Login = true;
  user.Inherit = true;
  user.ConnectionLimit = "-1";
  user.Memberships = {{"Grp ;a", true}};
  EXPECT_EQ(RoleCreateText(RoleValuesOf(user), 150000, false, false),
            (QStringList{"CREATE USER u", "NOSUPERUSER", "NOCREATEDB", "NOCREATEROLE", "INHERIT",
                         "NOREPLICATION", "CONNECTION LIMIT -1", ";",
                         "GRANT \"Grp ;a\" TO u WITH ADMIN OPTION", ";"}));
}

TEST(RoleStatements, OlderServersAndEnterpriseDB) {
  TRoleValues v;
  v.Name = "O'Neil";
  v.SuperUser = {true, false};
  v.Catupdate = {false, false};
  // Below 9.5 a superuser without catalog updates gets the catalog update; below 9.1 there is no
  // replication attribute; the name is a literal there.
  EXPECT_EQ(
      RoleCreateText(v, 90000, false, false),
      (QStringList{
          "CREATE ROLE \"O'Neil\"", "SUPERUSER", "NOCREATEDB", "NOCREATEROLE", "NOINHERIT", ";",
          "UPDATE pg_catalog.pg_authid SET rolcatupdate = FALSE WHERE rolname = 'O''Neil'", ";"}));
  EXPECT_EQ(RoleCreateText(v, 90500, false, false).size(), 7);
  // Without a change of the super-user box a changed catalog box writes its own value.
  TRoleValues c;
  c.Name = "ops";
  c.SuperUser = {true, true};
  c.Catupdate = {true, false};
  EXPECT_EQ(RoleAlterText(c, 90400, false, false),
            (QStringList{
                "UPDATE pg_catalog.pg_authid SET rolcatupdate = TRUE WHERE rolname = 'ops'", ";"}));
  EXPECT_TRUE(RoleAlterText(c, 90500, false, false).isEmpty());
  // EnterpriseDB: the link privileges, granted or revoked; in the alter text only when changed.
  c.CreateDbLink = {true, false};
  c.DropPublicDbLink = {false, true};
  EXPECT_EQ(RoleAlterText(c, 90500, true, false),
            (QStringList{"GRANT CREATE DATABASE LINK TO ops", ";",
                         "REVOKE DROP PUBLIC DATABASE LINK FROM ops", ";"}));
  EXPECT_EQ(RoleCreateText(c, 90500, true, false).mid(7),
            (QStringList{"GRANT CREATE DATABASE LINK TO ops", ";",
                         "REVOKE CREATE PUBLIC DATABASE LINK FROM ops", ";",
                         "REVOKE DROP PUBLIC DATABASE LINK FROM ops", ";"}));

  // The catalog reads by version and server kind.
  EXPECT_EQ(LoginUserRightsSQL(90400),
            "SELECT rolcreaterole, rolsuper, rolcatupdate FROM pg_catalog.pg_roles WHERE"
            " rolcanlogin = True"
            " AND rolname = :USERNAME");
  EXPECT_TRUE(LoginUserRightsSQL(150000).contains("rolsuper, NULL FROM"));
  EXPECT_FALSE(RoleDefinitionSQL(90000, false, false).contains("rolreplication"));
  EXPECT_TRUE(RoleDefinitionSQL(90400, true, true).contains(", rolcatupdate , rolconnlimit"));
  EXPECT_TRUE(
      RoleDefinitionSQL(90400, true, true)
          .contains(
              " , pg_roles.rolcreatedblink , pg_roles.rolcreatepublicdblink ,"
              " pg_roles.roldroppublicdblink FROM pg_catalog.pg_roles WHERE rolcanlogin = True AND"
              " rolname = :USERNAME"));
  EXPECT_EQ(PackageNamespaceFilter(90100, true, "n"),
            " AND ( NOT(n.nspparent != 0::pg_catalog.oid) )");
  EXPECT_EQ(PackageNamespaceFilter(90200, true, "n"),
            " AND ( NOT((n.nspparent != 0::pg_catalog.oid) AND (n.nspobjecttype = 0)) )");
  EXPECT_EQ(PackageNamespaceFilter(150000, false, "n"), "");
  const QString edb = ObjectPrivilegeSQL(100000, true);
  EXPECT_TRUE(
      edb.contains("AND pr.protype = '0' AND pr.pronamespace NOT IN (SELECT oid FROM  ( SELECT"));
  EXPECT_TRUE(edb.contains("SELECT 'PROCEDURE' AS cls"));
  EXPECT_TRUE(edb.contains("SELECT 'PACKAGE' AS cls"));
  EXPECT_TRUE(edb.contains("THEN 'PROCEDURE' ELSE 'FUNCTION' END AS cls"));
  // Before 11 every routine is a function; before 9.2 types have no privileges.
  EXPECT_FALSE(ObjectPrivilegeSQL(100000, false).contains("'PROCEDURE'"));
  EXPECT_FALSE(ObjectPrivilegeSQL(90100, false).contains("'TYPE'"));
  EXPECT_TRUE(ObjectPrivilegeSQL(90200, false).contains("'TYPE'"));
}

}  // namespace

namespace {

TEST_F(RoleEditor, PageChangeAndRefreshAskBeforeAChangeIsLost) {
  TfrmRole* form = open(r);
  ASSERT_NE(form, nullptr);
  form->chkCreateDB->click();
  {
    // Cancel keeps the page and the change.
    ScriptedPrompts prompts;
    prompts.answer(IDCANCEL);
    form->SetPage(form->tabSource);
    EXPECT_EQ(prompts.asked().value(0).Text, "情報が変更されています。コンパイルしますか？");
    EXPECT_EQ(prompts.asked().value(0).Flags, MB_YESNOCANCEL | MB_ICONQUESTION);
  }
  EXPECT_EQ(form->pagObject->currentWidget(), form->tabDefine);
  EXPECT_TRUE(form->chkCreateDB->isChecked());
  {
    // No drops the change: the source page shows the role as it is.
    ScriptedPrompts prompts;
    prompts.answer(IDNO);
    form->SetPage(form->tabSource);
  }
  EXPECT_EQ(form->pagObject->currentWidget(), form->tabSource);
  EXPECT_TRUE(form->txtSource->Lines().Text().contains("\nNOCREATEDB\n"));
  EXPECT_FALSE(form->Modified());

  // Refresh asks only while something changed; No keeps the change.
  form->SetPage(form->tabDefine);
  form->chkCreateDB->click();
  {
    ScriptedPrompts prompts;
    prompts.answer(IDNO);
    form->actRefresh->trigger();
    EXPECT_EQ(prompts.asked().value(0).Text, "全ての変更を取り消しますか？");
  }
  EXPECT_TRUE(form->chkCreateDB->isChecked());
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES);
    form->actRefresh->trigger();
  }
  EXPECT_FALSE(form->chkCreateDB->isChecked());
  EXPECT_FALSE(form->Modified());

  // Yes compiles before the page changes.
  form->chkCreateDB->click();
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES);
    form->SetPage(form->tabSource);
  }
  EXPECT_EQ(form->pagObject->currentWidget(), form->tabSource);
  EXPECT_EQ(scalar("SELECT rolcreatedb FROM pg_roles WHERE rolname = '" + s(r) + "'"), "t");
}

TEST_F(RoleEditor, ListsOpenTheirRolesAndSchemasAndTheWindowKeepsItsSize) {
  TfrmRole* form = open(r);
  ASSERT_NE(form, nullptr);
  const auto doubleClick = [](TqoCheckListBox* list, int row) {
    ASSERT_GE(row, 0);
    list->scrollToItem(list->item(row));
    const QRect line = list->visualItemRect(list->item(row));
    // As a mouse delivers it: a click, then the double click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->TextRect(line).center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->TextRect(line).center());
  };
  doubleClick(form->chkRole, lineOf(form->chkRole, grp1));
  EXPECT_NE(main->FindWindow<TfrmRole>(
                "ROLE - " + grp1 + " @ " + database() + "/" + host() + ":" + port(), false),
            nullptr);
  doubleClick(form->chkSchema, lineOf(form->chkSchema, "shared [USAGE] "));
  EXPECT_NE(main->FindWindow<TfrmSchema>(
                "SCHEMA - shared @ " + database() + "/" + host() + ":" + port(), false),
            nullptr);
  // A double click on a line opens; it changes no box.
  EXPECT_FALSE(form->Modified());

  // The size is kept under GUI\ROLE when the window closes.
  form->resize(700, 450);
  form->Close();
  settle();
  ASSERT_TRUE(AppRegistry->OpenKey(TqoForm::WindowSettingsKey("ROLE"), false));
  EXPECT_EQ(AppRegistry->GetInteger("Width", 0), 700);
  EXPECT_EQ(AppRegistry->GetInteger("Height", 0), 450);
  AppRegistry->CloseKey();
  TfrmRole* again = open(r);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->size(), QSize(700, 450));
}

}  // namespace

namespace {

TEST_F(RoleEditor, SourceEditorCompletesFromTheCatalogs) {
  const bool saved = AppOption.CodeAssist;
  struct TRestore {
    bool saved;
    ~TRestore() { AppOption.CodeAssist = saved; }
  } restore{saved};
  AppOption.CodeAssist = true;
  TfrmRole* form = open(r, omSource);
  ASSERT_NE(form, nullptr);
  main->MdiArea()->setActiveSubWindow(form->MdiWindow());
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
  form->txtSource->Lines().SetText(QString());
  form->txtSource->setFocus();
  QTest::keyClicks(form->txtSource, "GRANT SELECT ON owned.");
  TqoCodeAssist* popup = form->txtSource->CodeAssist.data();
  ASSERT_NE(popup, nullptr);
  QStringList rows;
  for (int i = 0; i < popup->RowCount(); ++i) rows << popup->model()->index(i, 0).data().toString();
  EXPECT_TRUE(rows.contains("mine")) << rows.join(',').toStdString();
  EXPECT_TRUE(rows.contains("bare")) << rows.join(',').toStdString();
}

}  // namespace
