// The privilege frame against the real server: access lists read per role, boxes changed by
// mouse, the statements they give run on the server and read back.
#include "frames/rgrant.h"
#include "controls/qochklst.h"
#include "controls/qocomctrls.h"
#include "frames_fixture.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_options.h"

#include <QTest>

#include <memory>

namespace tvxtest {
namespace {

// A cell is empty for no privilege, "*" for the privilege and "G" for the privilege with grant
// option. Going from "G" to "*" takes a REVOKE and then a GRANT, because a plain GRANT does not
// take an existing option away. For public, "G" counts as "*", since PostgreSQL gives no grant
// option to PUBLIC: read as "*", it yields no statement.
TEST(GrantStatements, OneCellFromItsReadStateToItsShownState) {
  const QString table = "TABLE s.t";
  const struct {
    QString cell, read, role;
    QStringList lines;
  } cases[] = {
      {"", "*", "bob", {"REVOKE SELECT ON TABLE s.t FROM bob", ";"}},
      {"", "G", "bob", {"REVOKE SELECT ON TABLE s.t FROM bob", ";"}},
      {"*", "", "bob", {"GRANT SELECT ON TABLE s.t TO bob", ";"}},
      {"*",
       "G",
       "bob",
       {"REVOKE SELECT ON TABLE s.t FROM bob", ";", "GRANT SELECT ON TABLE s.t TO bob", ";"}},
      {"G", "", "bob", {"GRANT SELECT ON TABLE s.t TO bob WITH GRANT OPTION", ";"}},
      {"G", "*", "bob", {"GRANT SELECT ON TABLE s.t TO bob WITH GRANT OPTION", ";"}},
      {"G", "", "public", {"GRANT SELECT ON TABLE s.t TO public", ";"}},
      {"G", "*", "public", {}},
      {"*", "*", "bob", {}},
      {"*", "", "Bob", {"GRANT SELECT ON TABLE s.t TO \"Bob\"", ";"}},
  };
  for (const auto& c : cases) {
    // The entry already in the list shows that the function appends and leaves earlier statements
    // alone.
    QStringList s{"before"};
    AppendGrantChange(s, "SELECT", table, c.role, c.cell, c.read);
    EXPECT_EQ(s, QStringList{"before"} + c.lines)
        << c.cell.toStdString() << " <- " << c.read.toStdString() << " " << c.role.toStdString();
  }
}

// Each test gets a schema app with one object of each kind and opens the frame on one of them. The
// usual path is show, select, click, then GetSource for the statements, run to execute them and a
// reload to compare with the server.
class GrantFrame : public FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    // The base SetUp may have failed fatally and returned early; the statements below need its
    // connection.
    if (HasFailure()) return;
    // "Orders" needs quoting because of its capital letter. The table plain gets no GRANT, so its
    // access list stays null and the defaults apply. The function f exists twice, so its name
    // alone does not identify it. The roles tvx_alice, tvx_bob and tvx_group must exist before
    // this runs.
    exec(R"SQL(
      CREATE SCHEMA app;
      CREATE TABLE app."Orders" (id int);
      GRANT SELECT ON app."Orders" TO tvx_alice WITH GRANT OPTION;
      GRANT DELETE ON app."Orders" TO tvx_bob;
      GRANT TRUNCATE ON app."Orders" TO tvx_group;
      CREATE TABLE app.plain (id int);
      CREATE TABLE app.parted (id int) PARTITION BY RANGE (id);
      GRANT SELECT ON app.parted TO tvx_bob;
      CREATE VIEW app.v AS SELECT 1 AS one;
      CREATE MATERIALIZED VIEW app.mv AS SELECT 1 AS one;
      CREATE SEQUENCE app.s;
      CREATE FUNCTION app.f(integer, text) RETURNS int LANGUAGE sql AS 'SELECT 1';
      CREATE FUNCTION app.f(integer) RETURNS int LANGUAGE sql AS 'SELECT 1';
      CREATE PROCEDURE app.p(integer) LANGUAGE sql AS 'SELECT 1';
      CREATE AGGREGATE app.agg(integer) (SFUNC = int4pl, STYPE = integer);
      CREATE TYPE app.mood AS ENUM ('sad', 'happy');
    )SQL");
  }
  void TearDown() override {
    host.reset();
    FramesTest::TearDown();
  }

  TfraGrant* open(int objType) {
    // Replaces the host of an earlier call, so a frame pointer taken before is no longer valid.
    // The host is shown at a fixed size because click needs laid-out lines.
    host = std::make_unique<THostEditor>(connection(), objType);
    frame = host->embed(new TfraGrant(host.get()));
    host->InitForm();
    host->resize(900, 650);
    host->show();
    return frame;
  }

  // Opens the frame on one object and keeps reloading it the way the editor does.
  void show(int objType, const QString& name, int oid = -1, const QString& types = "",
            const QString& dataType = "") {
    open(objType);
    // The lambda outlives this call, so it copies the arguments, the referenced strings included.
    // The first load below takes the same way as every later reload.
    host->onReload = [=, this] { frame->ShowData("app", name, oid, types, dataType); };
    host->onReload();
  }

  // The regprocedure cast picks one overload by its argument types, as in app.f(integer), and
  // fails if there is none.
  int oid(const std::string& regprocedure) const {
    return scalar("SELECT '" + regprocedure + "'::regprocedure::oid").toInt();
  }

  // Each shown line: role, a blank and its cells ("." for none).
  QStringList lines() const {
    QStringList out;
    // The first column is the role's name, so there is one cell fewer than columns, and SubItem(0)
    // belongs to column 1.
    const int n = frame->lstGrant->ColumnCount() - 1;
    for (int i = 0; i < frame->lstGrant->ItemCount(); ++i) {
      const TqoListItem* item = frame->lstGrant->Item(i);
      QString cells;
      for (int k = 0; k < n; ++k) cells += item->SubItem(k).isEmpty() ? "." : item->SubItem(k);
      out << item->Caption() + " " + cells;
    }
    return out;
  }
  QString line(const QString& role) const {
    // The role goes into the pattern as it is, so it must not contain special characters. The
    // blank after it keeps a role from matching a longer name that begins the same way. A role
    // that is not shown gives an empty string.
    const QStringList found = lines().filter(QRegularExpression("^" + role + " "));
    return found.isEmpty() ? QString() : found.first();
  }

  void select(const QStringList& roles) {
    // Cleared first, so that exactly the named roles are selected afterwards; names that are not
    // in the list are ignored.
    frame->lstGrant->clearSelection();
    for (int i = 0; i < frame->lstGrant->ItemCount(); ++i)
      if (roles.contains(frame->lstGrant->Item(i)->Caption()))
        frame->lstGrant->Item(i)->SetSelected(true);
  }

  // A mouse click on the privilege box (left) or the grant-option box (right) of line k.
  void click(int k, bool right) {
    TqoCheckListBox* list = frame->chkGrant;
    // The rectangle is in viewport coordinates, so the event goes to the viewport, and line k must
    // be inside it for the click to land.
    const QRect rect = list->visualItemRect(list->item(k));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->CellRect(rect, right).center());
  }

  // The connected user created the objects in SetUp and therefore owns them.
  QString owner() const { return user(); }

  // A table's cells: the seven privileges of every server, and MAINTAIN (its own column from
  // PostgreSQL 17 on) as given.
  static QString rel(const QString& cells, char maintain = '.') {
    // rel("*******", '*') gives eight cells on server 17 and seven on 16. The text may begin with
    // the role, since the extra cell is only added at the end.
    return serverMajor() >= 17 ? cells + maintain : cells;
  }

  std::unique_ptr<THostEditor> host;
  TfraGrant* frame = nullptr;
};

// First compares whole lists for several kinds of object, then checks the captions, pictures and
// check box texts of a table, and last the mode that lists every role.
TEST_F(GrantFrame, ReadsEachRolesPrivilegesFromTheAccessList) {
  // The seven cells stand in the order DELETE, INSERT, REFERENCES, SELECT, TRIGGER, TRUNCATE,
  // UPDATE, so "...G..." is SELECT with grant option. DELETE and TRUNCATE are the letters d and D
  // in PostgreSQL's access list, so reading them without regard to case would mix them up.
  const struct {
    const char* what;
    int objType;
    QString name;
    std::string routine;
    QStringList expected;
  } cases[] = {
      {"grant option, DELETE and TRUNCATE told apart",
       ot::Table,
       "Orders",
       "",
       {rel("*******", '*'), rel("tvx_alice ...G..."), rel("tvx_bob *......"),
        rel("tvx_group .....*.")}},
      {"no access list: the owner's defaults", ot::Table, "plain", "", {rel("*******", '*')}},
      {"a partitioned table is a table",
       ot::Table,
       "parted",
       "",
       {rel("*******", '*'), rel("tvx_bob ...*...")}},
      {"no access list on a function: everybody executes",
       ot::Function,
       "f",
       "app.f(integer)",
       {"*", "public *"}},
      {"a sequence", ot::Sequence, "s", "", {"***"}},
      {"no access list on a type: everybody uses it", ot::Type, "mood", "", {"*", "public *"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    show(c.objType, c.name, c.routine.empty() ? -1 : oid(c.routine));
    // The owner's name is known only at run time, so it is put before the first expected line; the
    // owner must therefore be listed first.
    QStringList expected = c.expected;
    expected[0] = owner() + " " + expected[0];
    EXPECT_EQ(lines(), expected);
  }

  // The loop ended on a type, so the table is opened again for its columns.
  show(ot::Table, "Orders");
  QStringList captions;
  for (int i = 0; i < frame->lstGrant->ColumnCount(); ++i)
    captions << frame->lstGrant->ColumnCaption(i);
  QStringList expectedCaptions{"ユーザー名", "DELETE",  "INSERT",   "REFERENCES",
                               "SELECT",     "TRIGGER", "TRUNCATE", "UPDATE"};
  if (serverMajor() >= 17) expectedCaptions << "MAINTAIN";
  EXPECT_EQ(captions, expectedCaptions);
  EXPECT_EQ(frame->lstGrant->Item(0)->ImageIndex(), 3);  // the connected user
  EXPECT_EQ(frame->lstGrant->Item(1)->ImageIndex(), 2);
  EXPECT_EQ(frame->lstGrant->Item(3)->ImageIndex(), ot::Role);
  QStringList kinds;
  for (int i = 0; i < frame->chkGrant->count(); ++i) kinds << frame->chkGrant->item(i)->text();
  EXPECT_EQ(kinds.first(), "DELETE(データ削除権)");
  // One box line for each privilege column, so MAINTAIN adds an eighth on server 17.
  EXPECT_EQ(kinds.size(), serverMajor() >= 17 ? 8 : 7);

  // Every role in the other mode: the editor reloads, and roles without privileges show.
  const int reloads = host->reloads;
  frame->rdoShowMode->SetItemIndex(1);
  // Changing the mode asks the editor for exactly one reload.
  EXPECT_EQ(host->reloads, reloads + 1);
  EXPECT_EQ(line("public"), rel("public ......."));
  EXPECT_EQ(line("tvx_alice"), rel("tvx_alice ...G..."));
  // A role built into PostgreSQL that has no privilege here, so it can appear only in this mode.
  EXPECT_EQ(line("pg_monitor"), rel("pg_monitor ......."));
}

// Starts from the privileges granted in SetUp, changes four lines by mouse, runs the statements
// and reads the list again.
TEST_F(GrantFrame, ChangedBoxesBecomeStatementsThatRunOnTheServer) {
  show(ot::Table, "Orders");
  QStringList ddl;
  frame->GetSource(ddl);
  EXPECT_TRUE(ddl.isEmpty());
  frame->rdoShowMode->SetItemIndex(1);
  // Cleared so that the flag checked after the first click can come only from that click.
  host->SetModified(false);
  // The reload left no role selected, and without one there is nothing to change.
  EXPECT_FALSE(frame->chkGrant->isEnabled());

  // Two roles: a box shows whether all, some or none of them hold the privilege.
  select({"tvx_alice", "tvx_bob"});
  EXPECT_TRUE(frame->chkGrant->isEnabled());
  EXPECT_EQ(frame->chkGrant->StateL(0), Qt::PartiallyChecked);  // DELETE: bob
  EXPECT_EQ(frame->chkGrant->StateL(1), Qt::Unchecked);         // INSERT: nobody
  EXPECT_EQ(frame->chkGrant->StateL(3), Qt::PartiallyChecked);  // SELECT: alice
  EXPECT_EQ(frame->chkGrant->StateR(3), Qt::PartiallyChecked);  // with grant option
  // A click on a partially checked box gives the privilege to every selected role: alice gets it
  // and bob keeps his.
  click(0, false);
  EXPECT_TRUE(host->Modified());
  // Both delete now; alice's grant option of SELECT stays as it was.
  EXPECT_EQ(line("tvx_alice"), rel("tvx_alice *..G..."));
  EXPECT_EQ(line("tvx_bob"), rel("tvx_bob *......"));

  select({"tvx_alice"});
  EXPECT_EQ(frame->chkGrant->StateR(3), Qt::Checked);
  click(3, true);  // the grant option goes, the privilege stays
  EXPECT_EQ(line("tvx_alice"), rel("tvx_alice *..*..."));

  // Everybody cannot pass a privilege on: alone, its option boxes are off; with another role,
  // the option gives everybody the privilege itself.
  select({"public"});
  EXPECT_FALSE(frame->chkGrant->ItemEnabledR(1));
  select({"public", "tvx_bob"});
  EXPECT_TRUE(frame->chkGrant->ItemEnabledR(1));
  // One click, two results: bob goes from nothing to "G" and public from nothing to "*".
  click(1, true);
  EXPECT_EQ(frame->chkGrant->StateL(1), Qt::Checked);
  EXPECT_EQ(line("public"), rel("public .*....."));
  EXPECT_EQ(line("tvx_bob"), rel("tvx_bob *G....."));

  select({"tvx_group"});
  click(5, false);
  EXPECT_EQ(line("tvx_group"), rel("tvx_group ......."));

  frame->GetSource(ddl);
  const QString t = "TABLE app.\"Orders\"";
  // Only cells that differ from what was read give statements. Alice's SELECT went from "G" to "*"
  // and needs two; bob's DELETE was there before and needs none.
  EXPECT_EQ(ddl, (QStringList{"GRANT DELETE ON " + t + " TO tvx_alice", ";",
                              "REVOKE SELECT ON " + t + " FROM tvx_alice", ";",
                              "GRANT SELECT ON " + t + " TO tvx_alice", ";",
                              "GRANT INSERT ON " + t + " TO tvx_bob WITH GRANT OPTION", ";",
                              "GRANT INSERT ON " + t + " TO public", ";",
                              "REVOKE TRUNCATE ON " + t + " FROM tvx_group", ";"}));
  run(ddl);

  // Read again, the server holds exactly what was shown, and nothing is left to change.
  frame->rdoShowMode->SetItemIndex(0);
  EXPECT_EQ(lines(), (QStringList{owner() + " " + rel("*******", '*'), rel("tvx_alice *..*..."),
                                  rel("tvx_bob *G....."), rel("public .*.....")}));
  ddl.clear();
  frame->GetSource(ddl);
  EXPECT_TRUE(ddl.isEmpty());
}

// MAINTAIN (VACUUM, ANALYZE, REINDEX, REFRESH, LOCK by others) came with PostgreSQL 17: there it is
// read, shown and granted like the other privileges of a table; before it there is no such column.
TEST_F(GrantFrame, MaintainIsAPrivilegeOfTablesFromPostgreSQL17) {
  // An older server is checked on the materialized view: the role's name plus seven privileges
  // makes eight columns.
  if (serverMajor() < 17) {
    show(ot::MView, "mv");
    EXPECT_EQ(frame->lstGrant->ColumnCount(), 8);
    EXPECT_EQ(frame->chkGrant->count(), 7);
    return;
  }
  // Granted before the frame opens, so that both are read from the access list.
  exec(R"SQL(
    GRANT MAINTAIN ON app."Orders" TO tvx_bob;
    GRANT MAINTAIN ON app.mv TO tvx_group WITH GRANT OPTION;
  )SQL");
  show(ot::Table, "Orders");
  // The caption has index 8 but the box line index 7, because column 0 holds the role's name.
  EXPECT_EQ(frame->lstGrant->ColumnCaption(8), "MAINTAIN");
  EXPECT_EQ(frame->chkGrant->item(7)->text(), "MAINTAIN(メンテナンス権)");
  EXPECT_EQ(line("tvx_bob"), "tvx_bob *......*");

  // Taken from bob, given to alice with its grant option.
  select({"tvx_bob"});
  EXPECT_EQ(frame->chkGrant->StateL(7), Qt::Checked);
  click(7, false);
  select({"tvx_alice"});
  // The option box brings the privilege with it: alice goes from nothing straight to "G", which
  // takes a single GRANT.
  click(7, true);
  QStringList ddl;
  frame->GetSource(ddl);
  const QString t = "TABLE app.\"Orders\"";
  // Alice comes before bob although bob was changed first: the statements follow the lines, not
  // the clicks.
  EXPECT_EQ(ddl, (QStringList{"GRANT MAINTAIN ON " + t + " TO tvx_alice WITH GRANT OPTION", ";",
                              "REVOKE MAINTAIN ON " + t + " FROM tvx_bob", ";"}));
  run(ddl);
  // A boolean cast to text gives true or false, so the joined "truefalse" means that alice may
  // pass it on and bob has lost it.
  EXPECT_EQ(scalar("SELECT has_table_privilege('tvx_alice', 'app.\"Orders\"', 'MAINTAIN WITH "
                   "GRANT OPTION')::text || has_table_privilege('tvx_bob', 'app.\"Orders\"', "
                   "'MAINTAIN')::text"),
            "truefalse");

  // A materialized view: the right to refresh it.
  show(ot::MView, "mv");
  EXPECT_EQ(line("tvx_group"), "tvx_group .......G");
}

// Gives alice every privilege with grant option on each kind of object, takes the default away
// from public where there is one, and asks the server's own functions whether it worked.
TEST_F(GrantFrame, EveryKindGrantsAndRevokesOnTheServer) {
  // Every name quoted, "public" too: the server still reads it as everybody.
  AppOption.UseLowerName = true;
  // For a routine the oid finds the access list to read, and types holds the argument types as
  // text. An empty publicCheck marks a kind on which public has no privilege by default.
  const struct {
    int objType;
    QString name;
    std::string routine;
    QString types;
    std::string check;  // alice's grant option, as the server sees it
    std::string publicCheck;
  } cases[] = {
      {ot::View, "v", "", "",
       "has_table_privilege('tvx_alice', 'app.v', 'TRUNCATE WITH GRANT OPTION')", ""},
      {ot::MView, "mv", "", "",
       "has_table_privilege('tvx_alice', 'app.mv', 'SELECT WITH GRANT OPTION')", ""},
      {ot::Sequence, "s", "", "",
       "has_sequence_privilege('tvx_alice', 'app.s', 'USAGE WITH GRANT OPTION')", ""},
      {ot::Function, "f", "app.f(integer,text)", "integer,text",
       "has_function_privilege('tvx_alice', 'app.f(integer,text)', 'EXECUTE WITH GRANT OPTION')",
       "has_function_privilege('tvx_bob', 'app.f(integer,text)', 'EXECUTE')"},
      {ot::Procedure, "p", "app.p(integer)", "integer",
       "has_function_privilege('tvx_alice', 'app.p(integer)', 'EXECUTE WITH GRANT OPTION')",
       "has_function_privilege('tvx_bob', 'app.p(integer)', 'EXECUTE')"},
      {ot::Aggregate, "agg", "app.agg(integer)", "integer",
       "has_function_privilege('tvx_alice', 'app.agg(integer)', 'EXECUTE WITH GRANT OPTION')",
       "has_function_privilege('tvx_bob', 'app.agg(integer)', 'EXECUTE')"},
      {ot::Type, "mood", "", "",
       "has_type_privilege('tvx_alice', 'app.mood', 'USAGE WITH GRANT OPTION')",
       "has_type_privilege('tvx_bob', 'app.mood', 'USAGE')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // The last argument is the letter PostgreSQL keeps in pg_type.typtype: e for an enum such as
    // mood, c for a composite type, p for a pseudo-type. Here "e" is passed for all kinds alike.
    show(c.objType, c.name, c.routine.empty() ? -1 : oid(c.routine), c.types, "e");
    frame->rdoShowMode->SetItemIndex(1);
    select({"tvx_alice"});
    // Alice starts with nothing on these objects, so each click takes one cell from empty to "G".
    for (int k = 0; k < frame->chkGrant->count(); ++k) click(k, true);
    if (!c.publicCheck.empty()) {
      select({"public"});
      // Functions and types are open to everybody by default, so this click removes the first
      // box's privilege, EXECUTE or USAGE.
      click(0, false);
    }
    QStringList ddl;
    frame->GetSource(ddl);
    // ASSERT, because the next line reads the first statement.
    ASSERT_FALSE(ddl.isEmpty());
    EXPECT_TRUE(ddl.first().contains("\"app\".\"" + c.name + "\"")) << ddl.first().toStdString();
    run(ddl);
    EXPECT_EQ(scalar("SELECT " + c.check), "t");
    if (!c.publicCheck.empty()) {
      // Bob was given nothing himself and could use the object only through public, so f shows
      // that the REVOKE reached everybody.
      EXPECT_EQ(scalar("SELECT " + c.publicCheck), "f");
    }
    host->onReload();
    // One G for each box, so the expected text fits every kind and server version.
    EXPECT_EQ(line("tvx_alice"), "tvx_alice " + QString(frame->chkGrant->count(), 'G'));
  }
}

// Dropping a type loses its access list, so GetSourceReregist has to give all the privileges again
// and not only the changed ones.
TEST_F(GrantFrame, ATypeMadeAnewGetsItsPrivilegesBack) {
  // Revoking from PUBLIC makes the list differ from a new type's default, under which everybody
  // may use it.
  exec(R"SQL(
    CREATE TYPE app.pair AS (a int, b text);
    GRANT USAGE ON TYPE app.pair TO tvx_alice WITH GRANT OPTION;
    REVOKE USAGE ON TYPE app.pair FROM PUBLIC;
  )SQL");
  const std::string acl = "SELECT typacl FROM pg_type WHERE typname = 'pair'";
  const QString before = scalar(acl);
  show(ot::Type, "pair", -1, "", "c");
  EXPECT_EQ(lines(), (QStringList{owner() + " *", "tvx_alice G"}));

  QStringList ddl;
  frame->GetSourceReregist(ddl);
  // The REVOKE from public belongs here although public has no line in the frame: without it the
  // new type would be open to everybody.
  EXPECT_EQ(ddl, (QStringList{"GRANT USAGE ON TYPE app.pair TO " + owner(), ";",
                              "GRANT USAGE ON TYPE app.pair TO tvx_alice WITH GRANT OPTION", ";",
                              "REVOKE USAGE ON TYPE app.pair FROM public", ";"}));
  exec("DROP TYPE app.pair; CREATE TYPE app.pair AS (a int, b text);");
  run(ddl);
  // The lists are compared as text, so the order of the entries and the grant option have to match
  // as well.
  EXPECT_EQ(scalar(acl), before);
}

// The type is really an enum; the frame goes by the letter "p" it is given. Selecting a role is
// what enables the boxes for a table, so here the letter keeps them off.
TEST_F(GrantFrame, APseudoTypesPrivilegesStayUnchangeable) {
  show(ot::Type, "mood", -1, "", "p");
  frame->rdoShowMode->SetItemIndex(1);
  select({"tvx_alice"});
  EXPECT_FALSE(frame->chkGrant->isEnabled());
}

// Saves a picture to look at, with two roles selected so that partially checked boxes appear; only
// the saving is checked.
TEST_F(GrantFrame, Look) {
  show(ot::Table, "Orders");
  select({"tvx_alice", "tvx_bob"});
  QApplication::processEvents();
  EXPECT_TRUE(frame->grab().save("/tmp/frames_grant.png"));
}

}  // namespace
}  // namespace tvxtest
