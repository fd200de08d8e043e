// The user, role and schema list against the real server: the three lists, opening and creating
// through the editors' entry points, renaming in place, dropping several rows with retry passes,
// script files, the backup of schemas and the connection selector.
#include "admin/fusrlist.h"
#include "admin_fixture.h"
#include "editors/objects/entrypoints.h"
#include "platform/exceptions.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/textfile.h"
#include "services/qoreg.h"
#include "services/qosub_tooloptions.h"
#include "workspace/neighbours.h"
#include "workspace/scripthead.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <atomic>
#include <vector>

namespace tvxtest {
namespace {

// Drives TfrmUserList against a real server, apart from two tests that check its static SQL and
// name helpers without a connection. A separate observer session creates the roles and schemas and
// afterwards confirms what the window's actions did there. The fixture puts recording functions
// into Neighbours in place of the editors, the backup window and the output dialog, so a test
// reads what the list handed over from opened and backups. Messages are answered by
// ScriptedPrompts, which has to be set up before the action that raises them. readFile gives
// "<missing>" for a file it cannot open, so its absence shows up in the comparison.
QString readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
  return QString::fromUtf8(file.readAll());
}

// Gives a test its connected form and the recording entry points. Tests that need real script text
// call RegisterObjectEditors() in their body, after SetUp has installed the simple ones.
class UserList : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    // A fatal assertion in the base SetUp leaves just that function, so without this check the
    // setup would go on without a usable session.
    if (HasFailure()) return;
    // These options outlive a single window, and a drop writes DelErr back from its check box, so
    // they are set to known values before the form connects.
    AppOption.UseLowerName = false;
    AppOption.DelErr = false;
    AppOption.OpenMode = omSource;
    form = connect();
    // The editors and the backup window answer through their entry points; what reached them
    // is recorded.
    const auto editor = [this](const char* kind) {
      return [this, kind](TfrmObject* owner, const QString& name, TOpenMode mode) -> TqoForm* {
        // Refusing comes before recording, so a refused name does not appear in opened. An empty
        // refusedName equals the empty name of a new object, so a test has to set it to something
        // else before it triggers actNew.
        if (name == refusedName) Abort();  // its window is open already
        opened << QString("%1 %2 %3 %4")
                      .arg(kind, name)
                      .arg(int(mode))
                      .arg(owner == form ? "own" : "other");
        // No editor is made; the list gets a null form back and has to go on with the next row.
        return nullptr;
      };
    };
    Neighbours.frmUser.Create = editor("user");
    Neighbours.frmRole.Create = editor("role");
    Neighbours.frmSchema.Create = editor("schema");
    const auto script = [](const char* kind) {
      // The abort comes after the line has been written. The script tests still expect that line
      // in the file and the closing message, so the list must keep the text and carry on.
      return [kind](TfrmObject*, const QString& name, QIODevice& stream) {
        WriteScriptText(stream, QString("-- %1 %2\n").arg(kind, name));
        Abort();
      };
    };
    Neighbours.frmUser.GetScript = script("user");
    Neighbours.frmRole.GetScript = script("role");
    Neighbours.frmSchema.GetScript = script("schema");
    // An entry reads mode|schemas|tables, with the schemas exactly as the list joined them.
    Neighbours.frmExp.ShowWindow = [this](TfrmObject* owner, int mode, const QString& schemas,
                                          const QString& tables) {
      backups << QString("%1|%2|%3").arg(mode).arg(schemas, tables);
      EXPECT_EQ(owner, form);
    };
    // Answers as if the user had confirmed a folder; the closing slash matters because file names
    // are appended to it. Tests with one common script file replace this function with one that
    // names a file.
    Neighbours.frmScriptOption.ShowOutputWindow = [this](TfrmObject*, QString& path,
                                                         QString& table) {
      path = outputDir.path() + "/";
      table = "ignored.names";
      return true;
    };
  }

  // PostgreSQL does not drop a role that still owns objects, so the roles go after the base class
  // has torn down its part. IF EXISTS covers roles that a test renamed or dropped itself, and
  // swallowing the error lets the loop reach the remaining roles when one cannot go.
  void TearDown() override {
    AdminTest::TearDown();
    const PgConn& admin = adminSession();
    for (const std::string& role : roles_) {
      try {
        admin.exec("DROP ROLE IF EXISTS " + role);
      } catch (...) {
      }
    }
  }

  // A cluster-wide role name of this test only; dropped at its end.
  QString roleName(const std::string& base) {
    // The process id keeps parallel runs on one server apart. Starting at 100 keeps the number at
    // three digits for the first 900 names, so names sort in the order they were made, for example
    // tvxul77_100_a before tvxul77_101_b. Tests that compare lists of rows rely on that order.
    static std::atomic<int> counter{0};
    const std::string name =
        "tvxul" + std::to_string(::getpid()) + "_" + std::to_string(100 + counter++) + "_" + base;
    roles_.push_back(name);
    return QString::fromStdString(name);
  }

  // Without an owner the window belongs to the fixture's form. The call throws EAbort when that
  // connection already has its window.
  TfrmUserList* open(TfrmObject* owner = nullptr) {
    return static_cast<TfrmUserList*>(TfrmUserList::Create(owner ? owner : form));
  }

  static void showTab(TfrmUserList* window, QWidget* tab) {
    window->pagUsrList->setCurrentWidget(tab);
  }

  // Replaces the selection instead of adding to it. A caption that is not found fails the test but
  // leaves just this helper, so the caller runs on with the rows selected so far.
  static void select(TfrmUserList* window, const QStringList& captions) {
    window->lstObject->clearSelection();
    for (const QString& caption : captions) {
      TqoListItem* row = rowOf(window->lstObject, caption);
      ASSERT_NE(row, nullptr) << caption.toStdString();
      row->SetSelected(true);
    }
  }

  // The captions come in the order SelectedItems yields them, which the tests expect to be the
  // list's order and not the order given to select.
  static QStringList selected(TfrmUserList* window) {
    QStringList out;
    for (const TqoListItem* row : window->lstObject->SelectedItems()) out << row->Caption();
    return out;
  }

  static QStringList columns(const TqoListView* list) {
    QStringList out;
    for (int i = 0; i < list->ColumnCount(); ++i) out << list->ColumnCaption(i);
    return out;
  }

  TfrmObject* form = nullptr;
  // An entry reads kind, name, open mode as a number, and whether the owner passed was the
  // fixture's form, for example "role  0 own" for a new role, whose name is empty.
  QStringList opened;
  QStringList backups;
  QString refusedName;
  QTemporaryDir outputDir;

 private:
  // The names given out by roleName, including those meant as the target of a rename, so that
  // teardown finds a role under its old or its new name.
  std::vector<std::string> roles_;
};

// ---- Statements by server facts ----

TEST(UserListStatements, FollowServerVersionAndEnterpriseDB) {
  // Versions are the server's integer form, so 150000 is 15.0 and 90400 is 9.4. NULL takes the
  // place of rolcatupdate, which keeps the later fields at the same positions on old and new
  // servers.
  EXPECT_EQ(TfrmUserList::ListSQL(ot::User2, 150000, false),
            " SELECT rolname, oid, rolsuper, rolcreatedb, rolcreaterole, rolinherit, NULL,"
            " pg_catalog.to_char(rolvaliduntil, 'YYYY/MM/DD') || ' ' ||"
            " pg_catalog.to_char(rolvaliduntil, 'HH24:MI:SS')"
            " AS rolvaliduntil, rolreplication FROM pg_catalog.pg_roles WHERE rolcanlogin = True"
            " ORDER BY rolname");
  // Before 9.5 the catalog-update column is read; before 9.1 there is no replication.
  EXPECT_EQ(TfrmUserList::ListSQL(ot::Role, 90400, false),
            " SELECT rolname, oid, rolsuper, rolcreatedb, rolcreaterole, rolinherit,"
            " rolcatupdate, rolreplication FROM pg_catalog.pg_roles WHERE rolcanlogin = False"
            " ORDER BY rolname");
  EXPECT_FALSE(TfrmUserList::ListSQL(ot::Role, 90000, false).contains("replication"));
  // The EnterpriseDB fields are written with the table name in front. The test on simulated
  // catalogs depends on this form, because there the fields are functions.
  EXPECT_TRUE(TfrmUserList::ListSQL(ot::User2, 90600, true)
                  .contains(", rolreplication , pg_roles.rolcreatedblink ,"
                            " pg_roles.rolcreatepublicdblink , pg_roles.roldroppublicdblink FROM"
                            " pg_catalog.pg_roles"));
  // Schemas: the pg_ schemas except pg_catalog; packages of EnterpriseDB left out.
  const QString schemas =
      " SELECT NS.nspname , RO.rolname FROM pg_catalog.pg_namespace NS LEFT JOIN "
      "pg_catalog.pg_roles RO ON RO.oid ="
      " NS.nspowner WHERE (NOT(NS.nspname LIKE 'pg\\_%'::pg_catalog.text) OR NS.nspname = "
      "'pg_catalog')";
  EXPECT_EQ(TfrmUserList::ListSQL(ot::Schema, 150000, false), schemas + " ORDER BY 1");
  // At 90100 a parent alone makes a namespace a package; at 90200 nspobjecttype must be 0 as well.
  EXPECT_EQ(TfrmUserList::ListSQL(ot::Schema, 90100, true),
            schemas + " AND ( NOT(NS.nspparent != 0::pg_catalog.oid) ) ORDER BY 1");
  EXPECT_EQ(TfrmUserList::ListSQL(ot::Schema, 90200, true),
            schemas +
                " AND ( NOT((NS.nspparent != 0::pg_catalog.oid) AND (NS.nspobjecttype = 0)) ) ORDER"
                " BY 1");

  // One column per field, whatever the server.
  for (int version : {90000, 90400, 150000})
    for (bool edb : {false, true})
      for (int kind : {ot::User2, ot::Role}) {
        const QString sql = TfrmUserList::ListSQL(kind, version, edb);
        // Counts the fields from the commas in the select list. The user list at 150000 without
        // EnterpriseDB has ten commas; less the two inside to_char and plus one, that makes nine
        // fields, and ListColumns must give nine captions.
        const int fields = int(sql.left(sql.indexOf(" FROM pg_catalog.pg_roles")).count(',')) -
                           (kind == ot::User2 ? 2 : 0) + 1;  // the date text holds two commas
        EXPECT_EQ(TfrmUserList::ListColumns(kind, version, edb).size(), fields)
            << kind << " " << version << " " << edb;
      }
}

TEST(UserListStatements, LoginUserSpelling) {
  const QStringList names = {"ADMIN", "Mixed", "plain", "zed"};
  // An unquoted log-on name takes the letter case of the listed role, so "admin" becomes "ADMIN".
  // Quotes are removed from a quoted one, and a name that is not listed comes back unchanged.
  const struct {
    const char* login;
    const char* listed;
  } cases[] = {
      {"plain", "plain"}, {"admin", "ADMIN"},   {"mixed", "Mixed"},
      {"\"zed\"", "zed"}, {"absent", "absent"}, {"\"Mixed\"", "Mixed"},
  };
  for (const auto& c : cases) EXPECT_EQ(TfrmUserList::LoginUserName(c.login, names), c.listed);
}

// ---- Lists ----

TEST_F(UserList, ListsUsersRolesAndSchemasOnTheirTabs) {
  const QString userName = roleName("user");
  const QString groupName = roleName("group");
  // The date carries no time zone. It is stored in the zone of the observer's session and shown in
  // that of the window's, so the two sessions must agree for 08:09:10 to come back.
  observer().exec("CREATE ROLE " + userName.toStdString() +
                  " LOGIN CREATEDB VALID UNTIL '2031-05-07 08:09:10'; CREATE ROLE " +
                  groupName.toStdString() + " NOLOGIN INHERIT; CREATE SCHEMA app AUTHORIZATION " +
                  groupName.toStdString());
  TfrmUserList* window = open();
  EXPECT_EQ(window->windowTitle(), "ユーザー情報 - " + form->ConnectionText());
  EXPECT_EQ(window->cmbDBName->currentText(), form->ConnectionText());
  EXPECT_EQ(columns(window->lstObject),
            (QStringList{"ユーザー名", "ユーザーID", "スーパーユーザ", "DB作成権限", "ロール作成",
                         "権限継承", "システムカタログ更新", "パスワードの有効期限",
                         "ストリーミングレプリケーション"}));
  TqoListItem* row = rowOf(window->lstObject, userName);
  ASSERT_NE(row, nullptr);
  // Login roles other than the log-on user get this image; the log-on user's own row is told apart
  // by ot::User2.
  EXPECT_EQ(row->ImageIndex(), ot::User);
  // Sub-items start at the second column, so the oid comes first. INHERIT is the server's default,
  // hence the True, and the empty text is the catalog-update column that the query fills with
  // NULL.
  EXPECT_EQ(row->SubItems(),
            (QStringList{
                QString::fromStdString(observer().scalar(
                    "SELECT oid FROM pg_roles WHERE rolname = '" + userName.toStdString() + "'")),
                "False", "True", "False", "True", "", "2031/05/07 08:09:10", "False"}));
  // The log-on user's own row, and no group role among the users.
  ASSERT_NE(rowOf(window->lstObject, user()), nullptr);
  EXPECT_EQ(rowOf(window->lstObject, user())->ImageIndex(), ot::User2);
  EXPECT_EQ(rowOf(window->lstObject, groupName), nullptr);
  // Nothing is selected yet, and both actions need a selection.
  EXPECT_FALSE(window->actOpen->isEnabled());
  EXPECT_FALSE(window->actExport->isEnabled());
  window->MdiWindow()->resize(900, 360);
  screenshot(window, "tvx-userlist.png");

  showTab(window, window->tabRole);
  // There is one list, which moves to the page shown and is filled anew, so rows have to be looked
  // up again after a change of tab.
  EXPECT_EQ(window->lstObject->parentWidget(), window->tabRole);
  EXPECT_EQ(window->lstObject->ColumnCaption(0), "ロール名");
  // The nine user columns without the password's expiry date.
  EXPECT_EQ(window->lstObject->ColumnCount(), 8);
  ASSERT_NE(rowOf(window->lstObject, groupName), nullptr);
  EXPECT_EQ(rowOf(window->lstObject, groupName)->ImageIndex(), ot::Role);
  EXPECT_EQ(rowOf(window->lstObject, userName), nullptr);

  showTab(window, window->tabSchema);
  EXPECT_EQ(columns(window->lstObject), (QStringList{"スキーマ名", "所有者"}));
  ASSERT_NE(rowOf(window->lstObject, "app"), nullptr);
  EXPECT_EQ(rowOf(window->lstObject, "app")->SubItems(), QStringList{groupName});
  EXPECT_EQ(rowOf(window->lstObject, "app")->ImageIndex(), ot::Schema);
  EXPECT_NE(rowOf(window->lstObject, "pg_catalog"), nullptr);
  // pg_toast exists on the server; its absence shows the pg_ filter at work, with pg_catalog as
  // the exception.
  EXPECT_EQ(rowOf(window->lstObject, "pg_toast"), nullptr);
  // Only schemas can be handed to the backup.
  select(window, {"app"});
  EXPECT_TRUE(window->actExport->isEnabled());
  EXPECT_TRUE(window->mnuExport->isEnabled());
  screenshot(window, "tvx-userlist-schemas.png");
}

// The EnterpriseDB columns of the roles and its package namespaces, on catalogs simulated in
// front of pg_catalog.
TEST_F(UserList, EnterpriseDBColumnsAndPackagesOnSimulatedCatalogs) {
  // PostgreSQL reads pg_roles.rolcreatedblink as a call rolcreatedblink(pg_roles) when the table
  // has no such column. A function taking the catalog's row type can therefore stand in for an
  // EnterpriseDB column. nspparent gives pkg_a the oid of app as its parent and other namespaces
  // 0.
  observer().exec(R"SQL(
    CREATE SCHEMA edbsim;
    CREATE SCHEMA app;
    CREATE SCHEMA pkg_a;
    CREATE FUNCTION edbsim.rolcreatedblink(r pg_catalog.pg_roles) RETURNS bool LANGUAGE sql
      AS 'SELECT r.rolsuper';
    CREATE FUNCTION edbsim.rolcreatepublicdblink(pg_catalog.pg_roles) RETURNS bool
      LANGUAGE sql AS 'SELECT true';
    CREATE FUNCTION edbsim.roldroppublicdblink(pg_catalog.pg_roles) RETURNS bool
      LANGUAGE sql AS 'SELECT false';
    CREATE FUNCTION edbsim.nspparent(n pg_catalog.pg_namespace) RETURNS oid LANGUAGE sql
      AS $$SELECT CASE WHEN n.nspname = 'pkg_a' THEN 'app'::regnamespace::oid ELSE 0::oid END$$;
    CREATE FUNCTION edbsim.nspobjecttype(pg_catalog.pg_namespace) RETURNS int LANGUAGE sql
      AS 'SELECT 0';
  )SQL");
  // The flag makes the list build its EnterpriseDB statements, so it has to be set before the
  // window opens and runs its first query.
  form->g_bPostgresPlus = true;
  // The calls carry no schema, so the simulated functions are found through the search path alone.
  form->dbsMain->ExecSQL("SET search_path = edbsim, pg_catalog, public");
  TfrmUserList* window = open();
  // Nine user columns and the three for database links.
  EXPECT_EQ(window->lstObject->ColumnCount(), 12);
  EXPECT_EQ(window->lstObject->ColumnCaption(11), "パブリックDBリンク削除");
  ASSERT_NE(rowOf(window->lstObject, user()), nullptr);
  // Sub-item 8 is column 9, the first of the three. Its function returns rolsuper, so the first
  // True also says that the test's user is a superuser; the other two are the functions'
  // constants.
  EXPECT_EQ(rowOf(window->lstObject, user())->SubItems().mid(8),
            (QStringList{"True", "True", "False"}));
  showTab(window, window->tabSchema);
  EXPECT_NE(rowOf(window->lstObject, "app"), nullptr);
  EXPECT_EQ(rowOf(window->lstObject, "pkg_a"), nullptr);
}

// ---- Opening and creating ----

TEST_F(UserList, OpensTheSelectedRowsInTheirEditorsAndNewOnesByTab) {
  const QString a = roleName("a"), b = roleName("b"), c = roleName("c");
  observer().exec("CREATE ROLE " + a.toStdString() + " LOGIN; CREATE ROLE " + b.toStdString() +
                  " LOGIN; CREATE ROLE " + c.toStdString() + " LOGIN");
  TfrmUserList* window = open();
  select(window, {c, a, b});
  window->actOpen->trigger();
  // The rows open in the list's order a, b, c although they were selected as c, a, b.
  EXPECT_EQ(opened,
            (QStringList{"user " + a + " 1 own", "user " + b + " 1 own", "user " + c + " 1 own"}));
  // A row loses its selection once its editor has been opened, so what is still selected
  // afterwards is what was not opened.
  EXPECT_TRUE(selected(window).isEmpty());

  // A row whose editor is open already ends the loop there; the rows after it stay selected.
  opened.clear();
  // Row a is opened and deselected, then b aborts the loop. Return in the list has to do the same
  // as the open action.
  refusedName = b;
  select(window, {a, b, c});
  window->lstObject->setFocus();
  QTest::keyClick(window->lstObject, Qt::Key_Return);
  EXPECT_EQ(opened, QStringList{"user " + a + " 1 own"});
  EXPECT_EQ(selected(window), (QStringList{b, c}));

  // New: the editor of the tab's kind, empty, on its definition page; the button shows the kind.
  opened.clear();
  // refusedName still holds b here, so the empty name of a new object does not match it and the
  // calls are recorded.
  window->actNew->trigger();
  showTab(window, window->tabRole);
  window->actNew->trigger();
  showTab(window, window->tabSchema);
  window->actNew->trigger();
  EXPECT_EQ(opened, (QStringList{"user  0 own", "role  0 own", "schema  0 own"}));
  EXPECT_FALSE(window->actNew->icon().isNull());
}

// ---- Renaming ----

TEST_F(UserList, RenamesInPlaceInLowerCaseAndKeepsTheOldNameOnErrors) {
  const QString u = roleName("u"), g = roleName("g"), taken = roleName("taken");
  observer().exec("CREATE ROLE " + u.toStdString() + " LOGIN; CREATE ROLE " + g.toStdString() +
                  "; CREATE ROLE " + taken.toStdString() + "; CREATE SCHEMA app");
  TfrmUserList* window = open();
  // Taken from roleName although no role has this name yet, so that teardown drops the role after
  // the rename.
  const QString renamed = roleName("renamed");

  // As a user does it: F2, the new text, Enter. Letters go in lower case.
  select(window, {u});
  window->lstObject->setFocus();
  QTest::keyClick(window->lstObject, Qt::Key_F2);
  ASSERT_TRUE(window->lstObject->IsEditing());
  auto* editor = window->lstObject->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, renamed.toUpper());
  QTest::keyClick(editor, Qt::Key_Return);
  // The server is asked after the editor has closed, because the rename runs as part of ending the
  // edit; the wait gives up after two seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->lstObject->IsEditing(); }, 2000));
  EXPECT_NE(rowOf(window->lstObject, renamed), nullptr);
  EXPECT_EQ(observer().scalar("SELECT count(*) FROM pg_roles WHERE rolname = '" +
                              renamed.toStdString() + "'"),
            "1");

  // Writes through the model with EditRole, the way an item editor commits its text, so the rename
  // runs without key strokes. Column 0 holds the name.
  const auto rename = [&](const QString& caption, const QString& text) {
    TqoListItem* row = rowOf(window->lstObject, caption);
    ASSERT_NE(row, nullptr);
    window->lstObject->model()->setData(window->lstObject->model()->index(row->Index(), 0), text,
                                        Qt::EditRole);
  };
  // Roles and schemas by their own statements; the same name runs nothing.
  showTab(window, window->tabRole);
  const QString g2 = roleName("g2");
  rename(g, g2);
  EXPECT_EQ(
      observer().scalar("SELECT count(*) FROM pg_roles WHERE rolname = '" + g2.toStdString() + "'"),
      "1");
  showTab(window, window->tabSchema);
  rename("app", "app2");
  EXPECT_EQ(observer().scalar("SELECT count(*) FROM pg_namespace WHERE nspname = 'app2'"), "1");
  {
    // No answer is scripted because renaming to the same name must not raise a message.
    ScriptedPrompts none;
    rename("app2", "app2");
    // Gives a message posted to the event loop the chance to appear while the scripted prompts are
    // still in place.
    QTest::qWait(20);
  }

  // A name that is taken: the caption comes back and the server's error is shown.
  showTab(window, window->tabRole);
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  rename(g2, taken);
  // The old caption is back before the event loop runs; the server's message is looked for after
  // the wait below.
  EXPECT_NE(rowOf(window->lstObject, g2), nullptr);
  QTest::qWait(20);
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_TRUE(prompts.asked()[0].Text.contains("already exists")) << describe(prompts.asked()[0]);
}

// ---- Dropping ----

TEST_F(UserList, DropsWithRetryPassesWhenErrorsAreIgnored) {
  // s_a can go only once s_b and s_c are gone: an event trigger of the test database refuses it
  // before.
  observer().exec(R"SQL(
    CREATE SCHEMA s_a; CREATE SCHEMA s_b; CREATE SCHEMA s_c;
    CREATE FUNCTION guard() RETURNS event_trigger LANGUAGE plpgsql AS $$
    BEGIN
      IF current_query() LIKE '%s_a%' AND
         EXISTS (SELECT FROM pg_namespace WHERE nspname IN ('s_b', 's_c')) THEN
        RAISE EXCEPTION 's_a goes last';
      END IF;
    END $$;
    CREATE EVENT TRIGGER guard ON ddl_command_start WHEN TAG IN ('DROP SCHEMA')
      EXECUTE FUNCTION guard();
  )SQL");
  TfrmUserList* window = open();
  showTab(window, window->tabSchema);
  // s_a comes first in the list and is refused by the trigger while s_b and s_c exist. The same
  // pass drops those two, and the next pass can then drop s_a.
  select(window, {"s_a", "s_b", "s_c"});
  ScriptedPrompts prompts;
  // The two flags are the boxes of the question in their order: errors ignored, no CASCADE. The
  // second answer closes the final message.
  prompts.answer(IDYES, {true, false}).answer(IDOK);
  window->lstObject->setFocus();
  QTest::keyClick(window->lstObject, Qt::Key_Delete);
  ASSERT_EQ(prompts.count(), 2);
  const TPrompt& question = prompts.asked()[0];
  EXPECT_EQ(question.Text, "オブジェクトを削除しますか？");
  // DefaultButton is an index into Buttons, so the button is looked up before it is compared;
  // pressing Enter by mistake must not drop anything.
  EXPECT_EQ(question.Buttons.value(question.DefaultButton), IDNO);
  ASSERT_EQ(question.Checks.size(), 2);
  EXPECT_EQ(question.Checks[0].Caption, "削除時のエラーを無視する");
  // The box starts from AppOption.DelErr, which SetUp set to false; the drop then writes the
  // checked state back.
  EXPECT_FALSE(question.Checks[0].Checked);
  EXPECT_EQ(question.Checks[1].Caption, "CASCADE オプション");
  EXPECT_EQ(prompts.asked()[1].Text, "オブジェクトが削除されました。");
  EXPECT_TRUE(AppOption.DelErr);  // the box's state is kept
  for (const char* name : {"s_a", "s_b", "s_c"})
    EXPECT_EQ(rowOf(window->lstObject, name), nullptr) << name;
  // In LIKE an underscore matches any character. The backslash makes the first one literal, so the
  // pattern takes s_ followed by one character.
  EXPECT_EQ(observer().scalar("SELECT count(*) FROM pg_namespace WHERE nspname LIKE 's\\__'"), "0");
}

TEST_F(UserList, DropFailuresFollowTheIgnoreOption) {
  // Role a owns the schema app and b the table app.t, so the server refuses both; free owns
  // nothing and could go at any time.
  const QString a = roleName("a"), b = roleName("b"), free = roleName("free");
  // Roles that own objects cannot be dropped.
  observer().exec("CREATE ROLE " + a.toStdString() + "; CREATE ROLE " + b.toStdString() +
                  "; CREATE ROLE " + free.toStdString() + "; CREATE SCHEMA app AUTHORIZATION " +
                  a.toStdString() + "; CREATE TABLE app.t (id int); ALTER TABLE app.t OWNER TO " +
                  b.toStdString());
  TfrmUserList* window = open();
  showTab(window, window->tabRole);

  // Two rows that fail with the box checked: one pass, both stay selected, the message follows.
  // The users' and roles' tabs offer no CASCADE.
  select(window, {a, b});
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES, {true}).answer(IDOK);
    // Neither role can go in any pass, so the retries have to end once a pass has dropped nothing.
    // The closing message comes even then, and the rows left selected show what failed.
    window->actDelete->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[0].Checks.size(), 1);
    EXPECT_EQ(prompts.asked()[1].Text, "オブジェクトが削除されました。");
    EXPECT_EQ(selected(window), (QStringList{a, b}));
  }
  // One failing row: its error even with the box checked, and no closing message.
  select(window, {a});
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES, {true}).answer(IDOK);
    window->actDelete->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_TRUE(prompts.asked()[1].Text.contains("cannot be dropped"))
        << describe(prompts.asked()[1]);
    EXPECT_EQ(prompts.asked()[1].Icon, TPromptIcon::Error);
  }
  // Without the option the first failure ends the action: the rows after it stay.
  select(window, {a, free});
  {
    ScriptedPrompts prompts;
    // Role a was named first and so sorts before free. Its failure ends the loop before free is
    // tried, although free could be dropped.
    prompts.answer(IDYES, {false}).answer(IDOK);
    window->actDelete->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[1].Icon, TPromptIcon::Error);
  }
  EXPECT_NE(rowOf(window->lstObject, free), nullptr);
  // Answered No: nothing runs.
  select(window, {free});
  {
    ScriptedPrompts prompts;
    prompts.answer(IDNO);
    window->actDelete->trigger();
  }
  EXPECT_EQ(observer().scalar("SELECT count(*) FROM pg_roles WHERE rolname = '" +
                              free.toStdString() + "'"),
            "1");
  // A held transaction (automatic commit off) survives the failures and keeps the drop pending.
  form->ExecuteSQL("BEGIN");
  // In PostgreSQL an error makes the whole open transaction unusable until it is rolled back, at
  // least to a savepoint. The failure of a must therefore be undone on its own, or the drop of
  // free could not run in the same transaction.
  select(window, {a, free});
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES, {true}).answer(IDOK);
    window->actDelete->trigger();
  }
  // free has left the selection although its drop is not committed yet. The observer sees it gone
  // after the commit below.
  EXPECT_EQ(selected(window), QStringList{a});
  EXPECT_FALSE(form->dbsMain->TransactionFailed());
  form->dbsMain->Commit();
  EXPECT_EQ(observer().scalar("SELECT count(*) FROM pg_roles WHERE rolname = '" +
                              free.toStdString() + "'"),
            "0");
}

// ---- Scripts and backup ----

TEST_F(UserList, AGroupRolesScriptBringsBackItsMembersAndItsOwnMemberships) {
  // Puts the real script constructors in place of the one-line ones from SetUp, because this test
  // runs the scripts on the server.
  RegisterObjectEditors();
  // Made in the order of their names: the member sorts before its group, the group before the
  // group it belongs to.
  const QString member = roleName("member"), group = roleName("group"), parent = roleName("parent"),
                u1 = roleName("u1"), u2 = roleName("u2"), u3 = roleName("u3");
  const auto q = [](const QString& name) { return name.toStdString(); };
  std::string fixture = "CREATE ROLE " + q(member) + "; CREATE ROLE " + q(group) +
                        "; CREATE ROLE " + q(parent) + "; CREATE ROLE " + q(u1) +
                        " LOGIN; CREATE ROLE " + q(u2) + " LOGIN NOINHERIT; CREATE ROLE " + q(u3) +
                        " LOGIN; GRANT " + q(group) + " TO " + q(member) + "; GRANT " + q(group) +
                        " TO " + q(u1) + "; GRANT " + q(group) + " TO " + q(u2) +
                        " WITH ADMIN OPTION; GRANT " + q(parent) + " TO " + q(group) + ";";
  // The options of a membership of their own from PostgreSQL 16 on.
  const bool options = serverMajor() >= 16;
  // u2 is NOINHERIT, so its membership would not inherit by default, and u3's would. Both grants
  // turn the default round, so a script that left the options out would bring back different
  // memberships. The second grant to u2 changes its existing membership and adds no row.
  if (options)
    fixture += "GRANT " + q(group) + " TO " + q(u3) + " WITH INHERIT FALSE, SET FALSE;" + "GRANT " +
               q(group) + " TO " + q(u2) + " WITH INHERIT TRUE;";
  else
    fixture += "GRANT " + q(group) + " TO " + q(u3) + ";";
  observer().exec(fixture);
  const std::string ours = "('" + q(member) + "', '" + q(group) + "', '" + q(parent) + "')";
  // Makes one sorted text per membership that touches the three groups, so the state before and
  // after can be compared as plain lists.
  const std::string memberships =
      "SELECT R.rolname || ' > ' || M.rolname || ' admin ' || A.admin_option" +
      std::string(options ? " || ' inherit ' || A.inherit_option || ' set ' || A.set_option" : "") +
      " FROM pg_auth_members A JOIN pg_roles R ON R.oid = A.roleid JOIN pg_roles M ON M.oid = "
      "A.member WHERE R.rolname IN " +
      ours + " OR M.rolname IN " + ours + " ORDER BY 1";
  const QStringList before = rows(memberships);
  // member, u1, u2 and u3 in group, and group in parent. Without this check an empty result on
  // both sides would pass as equal.
  ASSERT_EQ(before.size(), 5);

  ScriptOption = TScriptOption();
  ScriptOption.OneScript = true;
  const QString file = outputDir.path() + "/roles.sql";
  Neighbours.frmScriptOption.ShowOutputWindow = [&](TfrmObject*, QString& path, QString&) {
    path = file;
    return true;
  };
  TfrmUserList* window = open();
  showTab(window, window->tabRole);
  // The old file is removed first because one common script is appended to. Dropping a role also
  // removes its memberships. An assertion in here leaves just the lambda, which is why the calls
  // are wrapped in ASSERT_NO_FATAL_FAILURE.
  const auto scriptAndDrop = [&](const QStringList& roles) {
    QFile::remove(file);
    select(window, roles);
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    window->actScriptExecute();
    ASSERT_EQ(prompts.asked().value(0).Text, "スクリプトが出力されました。");
    const PgConn& admin = adminSession();
    for (const QString& role : roles) admin.exec("DROP ROLE " + q(role));
  };

  // The group alone, made again from its script: its members and its own group are back.
  ASSERT_NO_FATAL_FAILURE(scriptAndDrop({group}));
  // All five memberships have group on one side, so dropping that single role removes them all.
  EXPECT_TRUE(rows(memberships).isEmpty());
  const QString text = readFile(file);
  observer().exec(text.toStdString());
  EXPECT_EQ(rows(memberships), before) << text.toStdString();

  // The three groups at once into one file, in the list's order: each membership between them
  // comes once, after both of its roles.
  window->actRefresh->trigger();
  ASSERT_NO_FATAL_FAILURE(scriptAndDrop({member, group, parent}));
  EXPECT_TRUE(rows(memberships).isEmpty());
  const QString all = readFile(file);
  observer().exec(all.toStdString());
  EXPECT_EQ(rows(memberships), before) << all.toStdString();
  // The membership concerns the scripts of both member and group. Written into one file it must
  // come from one of them alone.
  EXPECT_EQ(all.count(" TO " + member), 1) << all.toStdString();
}

// The list's connection window goes through a relay that counts what reaches the server.
class UserListOnTheWire : public UserList {
 protected:
  // Set in the constructor because the connection is made in SetUp, which runs before the body of
  // a test.
  UserListOnTheWire() { overTheWire = true; }
};

TEST_F(UserListOnTheWire, RolesAreReadAtOnceAndWrittenAsTheirOwnScriptsWriteThem) {
  RegisterObjectEditors();
  constexpr int kCount = 20;
  QStringList groups;
  std::string fixture = "CREATE SCHEMA app;";
  for (int i = 0; i < kCount; ++i) {
    const QString group = roleName("g"), user = roleName("u");
    groups << group;
    const std::string g = group.toStdString(), u = user.toStdString();
    // Gives the group a limit, a member, a comment, a setting and a privilege. If one of these
    // were read role by role, the number of statements would grow with the number of roles.
    fixture += "CREATE ROLE " + g + " CREATEDB CONNECTION LIMIT 4; CREATE ROLE " + u +
               " LOGIN; GRANT " + g + " TO " + u + "; COMMENT ON ROLE " + g + " IS 'グループ " +
               std::to_string(i) + "'; ALTER ROLE " + g + " SET work_mem = '8MB'; GRANT USAGE " +
               "ON SCHEMA app TO " + g + ";";
  }
  observer().exec(fixture);
  ScriptOption = TScriptOption();
  ScriptOption.Dir = true;
  ScriptOption.SameName = true;
  AppOption.Encoding = teUTF8;
  TfrmUserList* window = open();
  showTab(window, window->tabRole);
  const QString dir = outputDir.path() + "/";
  // Returns how many statements one script run sent to the server. The selection is made first, so
  // it stays outside the count.
  const auto run = [&](const QStringList& roles) {
    select(window, roles);
    // Every statement that reached the server from the window's connections.
    const TWireCounts before = relay->Counts();
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    window->actScriptExecute();
    EXPECT_EQ(prompts.asked().value(0).Text, "スクリプトが出力されました。");
    return quint64((relay->Counts() - before).Statements);
  };
  const quint64 all = run(groups);
  // Two of the twenty roles. An equal count for both runs means the facts are read for the whole
  // selection at once.
  const quint64 tenth = run(groups.mid(0, kCount / 10));
  EXPECT_EQ(all, tenth);
  // Equality alone would also hold for a large fixed number of statements, so the total is bounded
  // too.
  EXPECT_LT(all, 12u);

  // Each file holds what the role's own script constructor writes.
  for (const QString& group : groups) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Writes one role by itself, the path that the batched reading must reproduce.
    ASSERT_TRUE(form->OutputScript(ot::Role, QString(), group, buffer, QString(), QString(), -1,
                                   QString()));
    // The buffer holds UTF-16 text while the files are UTF-8, so both are brought to plain text
    // before they are compared. The file additionally starts with the common head.
    const QString alone = DecodeText(buffer.data(), teUTF16LE);
    EXPECT_TRUE(alone.contains("GRANT " + group + " TO ")) << alone.toStdString();  // its member
    EXPECT_EQ(readFile(dir + "ROLE/" + group + ".SQL").toStdString(),
              (JoinLines(ScriptFileHead(teUTF8)) + alone).toStdString());
  }
}

TEST_F(UserList, ScriptFilesFollowTheOptions) {
  const QString u = roleName("u"), g = roleName("g");
  observer().exec("CREATE ROLE " + u.toStdString() + " LOGIN; CREATE ROLE " + g.toStdString() +
                  "; CREATE SCHEMA app; CREATE TABLE app.t (id int); GRANT SELECT ON app.t TO " +
                  u.toStdString());
  const QString dir = outputDir.path() + "/";
  TfrmUserList* window = open();
  ScriptOption = TScriptOption();
  ScriptOption.Dir = true;
  ScriptOption.Grant = true;
  ScriptOption.GrantMode = 2;
  // Each file begins as every script file does.
  const QString head = JoinLines(ScriptFileHead(teUTF8));

  // Per object: below the kind's folder, always written anew; the privileges of each user or
  // role are added to "_GRANT.SQL" of the folder.
  QDir().mkpath(dir + "USER");
  {
    QFile old(dir + "USER/" + u + ".SQL");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old text that must go\n");
  }
  select(window, {u});
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    window->actScriptExecute();
    EXPECT_EQ(prompts.asked().value(0).Text, "スクリプトが出力されました。");
  }
  EXPECT_EQ(readFile(dir + "USER/" + u + ".SQL"), head + "-- user " + u + "\n");
  // The simple script function writes nothing but its own line, so this privilege can only come
  // from the list's own reading of the server.
  EXPECT_TRUE(readFile(dir + "USER/_GRANT.SQL").contains("GRANT SELECT ON TABLE app.t TO " + u))
      << readFile(dir + "USER/_GRANT.SQL").toStdString();
  // Rows whose script was written are deselected, as after opening.
  EXPECT_TRUE(selected(window).isEmpty());

  // Roles in their own folder; schemas have no type name and land in the folder itself,
  // without privileges.
  showTab(window, window->tabRole);
  select(window, {g});
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    window->actScriptExecute();
  }
  EXPECT_EQ(readFile(dir + "ROLE/" + g + ".SQL"), head + "-- role " + g + "\n");
  showTab(window, window->tabSchema);
  select(window, {"app"});
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    window->actScriptExecute();
  }
  EXPECT_EQ(readFile(dir + "app.SQL"), head + "-- schema app\n");
  EXPECT_FALSE(QFile::exists(dir + "_GRANT.SQL"));

  // One script: the file is added to, never emptied, privileges in the same file.
  ScriptOption.OneScript = true;
  // The path now names a file and not a folder. It is built from dir, which lives as long as the
  // script runs below.
  Neighbours.frmScriptOption.ShowOutputWindow = [&](TfrmObject*, QString& path, QString&) {
    path = dir + "all.sql";
    return true;
  };
  {
    // Text already in the file has to survive in front of the new script.
    QFile all(dir + "all.sql");
    ASSERT_TRUE(all.open(QIODevice::WriteOnly));
    all.write("-- before\n");
  }
  showTab(window, window->tabUser);
  select(window, {u});
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    window->actScriptExecute();
  }
  const QString all = readFile(dir + "all.sql");
  // The head is written even when the file already has content, directly after the old text.
  EXPECT_TRUE(all.startsWith("-- before\n" + head + "-- user " + u + "\n")) << all.toStdString();
  EXPECT_TRUE(all.contains("GRANT SELECT ON TABLE app.t TO " + u)) << all.toStdString();
}

TEST_F(UserList, HandsTheSelectedSchemasToTheBackup) {
  observer().exec("CREATE SCHEMA app; CREATE SCHEMA sales; CREATE SCHEMA other");
  TfrmUserList* window = open();
  showTab(window, window->tabSchema);
  select(window, {"sales", "app"});
  window->mnuExport->trigger();
  // The schemas come in the list's order, not in that of the selection, and a CR LF follows each
  // name, the last one included. The tables part is empty.
  EXPECT_EQ(backups, QStringList{"1|app\r\nsales\r\n|"});
}

// ---- The window ----

TEST_F(UserList, OneWindowPerConnectionThatFollowsTheConnectionList) {
  TfrmUserList* window = open();
  EXPECT_THROW(open(), EAbort);
  TfrmObject* alice =
      new TfrmObject(main.get(), host(), port(), database(), QString(), "tvx_alice", "alice_pw");
  // A QPointer turns null when its window is destroyed, so it can be asked after the close below,
  // where a plain pointer would dangle.
  QPointer<TfrmUserList> first(window);
  ASSERT_EQ(window->cmbDBName->count(), 2);
  window->cmbDBName->setCurrentIndex(window->cmbDBName->findText(alice->ConnectionText()));
  // Setting the index from code does not emit activated, the signal of a user's choice, so the
  // handler is called directly.
  window->cmbDBNameChange();
  EXPECT_EQ(window->OwnerForm(), alice);
  EXPECT_EQ(window->windowTitle(), "ユーザー情報 - " + alice->ConnectionText());
  // The log-on user's row follows the connection.
  ASSERT_NE(rowOf(window->lstObject, "tvx_alice"), nullptr);
  EXPECT_EQ(rowOf(window->lstObject, "tvx_alice")->ImageIndex(), ot::User2);
  EXPECT_EQ(rowOf(window->lstObject, user())->ImageIndex(), ot::User);

  // The first window now belongs to alice's connection, so form has none and may open one again
  // without an abort.
  QPointer<TfrmUserList> second(open(form));
  // Closing a connection takes the list window that currently belongs to it along, here the first
  // one, although it was opened from form. The second stays and loses the entry from its
  // connection list.
  alice->MdiWindow()->close();
  settle();
  EXPECT_TRUE(first.isNull());
  ASSERT_FALSE(second.isNull());
  EXPECT_EQ(second->cmbDBName->count(), 1);

  second->MdiWindow()->resize(640, 333);
  // Taken from the form itself, since the surrounding MDI window that was resized is larger by its
  // frame; the saved width is the form's.
  const QSize size = second->size();
  // Closing writes the size to the settings, so the key is read after the close has been
  // processed.
  second->Close();
  settle();
  ASSERT_TRUE(AppRegistry->OpenKeyReadOnly(TqoForm::WindowSettingsKey("USERLIST")));
  EXPECT_EQ(AppRegistry->ReadInteger("Width"), size.width());
  AppRegistry->CloseKey();
}

}  // namespace
}  // namespace tvxtest
