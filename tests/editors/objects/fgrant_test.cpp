// The object-privilege window against the test server: the privileges held on the objects
// selected in the connection window, the check states of a grantee over them, granting and
// revoking on every object, and revoking listed privileges.
#include "editors/objects/fgrant.h"

#include "controls/qocomctrls.h"
#include "platform/exceptions.h"
#include "platform/ui/prompt.h"
#include "security_fixture.h"
#include "support/prompts.h"

#include <QKeyEvent>
#include <QMdiSubWindow>

namespace {

using tvxtest::ScriptedPrompts;

class GrantWindow : public tvxtest::SecurityTest {
 protected:
  void SetUp() override {
    SecurityTest::SetUp();
    if (HasFailure()) return;
    usr = roleName("usr");
    grp = roleName("grp");
    tvxtest::PgConn(tvxtest::serverConnInfo())
        .exec("CREATE ROLE " + s(usr) + " LOGIN; CREATE ROLE " + s(grp));
    sql("CREATE TABLE t1 (a int); CREATE TABLE t2 (a int); CREATE TABLE t3 (a int);"
        " CREATE INDEX i1 ON t1 (a); CREATE SEQUENCE s1;"
        " CREATE FUNCTION f(x integer, y text) RETURNS int LANGUAGE sql AS 'SELECT 1';"
        " GRANT SELECT ON t1 TO " +
        s(usr) + "; GRANT SELECT ON t2 TO " + s(usr) +
        " WITH GRANT OPTION; GRANT INSERT ON t1 TO " + s(grp));
    AppOption.ShowLevel1 = true;
  }

  // Selects the named objects in the connection window's list of every kind in public.
  void select(const QStringList& names) {
    TqoTreeNode* schema = window->lstTree->Nodes().front()->FindName("public", false);
    ASSERT_NE(schema, nullptr);
    window->lstTree->SetSelected(schema);
    window->ShowObject(false);  // the node may have been selected before the objects existed
    int selected = 0;
    for (int i = 0; i < window->lstObject->ItemCount(); ++i) {
      TqoListItem* item = window->lstObject->Item(i);
      item->SetSelected(names.contains(item->Caption()));
      selected += item->Selected();
    }
    QStringList listed;
    for (int i = 0; i < window->lstObject->ItemCount(); ++i)
      listed << window->lstObject->Item(i)->Caption();
    ASSERT_EQ(selected, names.size()) << listed.join(',').toStdString();
  }

  TfrmGrant* open(const QStringList& names) {
    select(names);
    return TfrmGrant::Create(window);
  }

  // Chooses a grantee as the user does.
  static void choose(TfrmGrant* form, const QString& name) {
    for (int i = 0; i < form->lstUser->ItemCount(); ++i)
      if (form->lstUser->Item(i)->Caption() == name) {
        // As a click does: the one row selected.
        form->lstUser->setCurrentIndex(form->lstUser->model()->index(i, 0));
        return;
      }
    ADD_FAILURE() << "no grantee " << name.toStdString();
  }

  // The rows of the held privileges: grantee, privilege, grant option, object, arguments.
  static QStringList rowsOf(TfrmGrant* form, const QString& object) {
    QStringList rows;
    for (int i = 0; i < form->lstGrant->ItemCount(); ++i) {
      const TqoListItem* row = form->lstGrant->Item(i);
      if (row->SubItem(2) != object) continue;
      rows << row->Caption() + " " + row->SubItem(0) + " " + row->SubItem(1) +
                  (row->SubItem(3).isEmpty() ? QString() : " (" + row->SubItem(3) + ")");
    }
    rows.sort();
    return rows;
  }

  // The left and right states of the lines, "x" checked, "?" grayed, "-" clear, "#" for a
  // disabled box.
  static QString states(TfrmGrant* form) {
    QString text;
    for (int line = 0; line < form->chkGrant->count(); ++line) {
      if (line) text += u' ';
      const auto mark = [](Qt::CheckState s, bool enabled) {
        if (!enabled) return QChar(u'#');
        return s == Qt::Checked ? QChar(u'x') : s == Qt::Unchecked ? QChar(u'-') : QChar(u'?');
      };
      text += mark(form->chkGrant->StateL(line), form->chkGrant->ItemEnabledL(line));
      text += mark(form->chkGrant->StateR(line), form->chkGrant->ItemEnabledR(line));
    }
    return text;
  }

  bool has(const QString& who, const char* object, const char* privilege) const {
    return scalar("SELECT has_table_privilege('" + s(who) + "', '" + object + "', '" + privilege +
                  "')") == "t";
  }

  // The states of the nine lines of every server, and those of MAINTAIN, the tenth line from
  // PostgreSQL 17 on.
  static QString states(const char* nine, const char* maintain) {
    return QString(nine) + (tvxtest::serverMajor() >= 17 ? QString(" ") + maintain : QString());
  }

  QString usr, grp;
};

TEST_F(GrantWindow, ListsHeldPrivilegesAndTheGranteesStatesOverTheObjects) {
  TfrmGrant* form = open({"t1", "t2"});
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(),
            "権限付与 - " + user() + " @ " + database() + "/" + host() + ":" + port());
  const QString admin = user();
  QStringList ownerRows = {admin + " DELETE NO", admin + " INSERT NO",  admin + " REFERENCES NO",
                           admin + " SELECT NO", admin + " TRIGGER NO", admin + " TRUNCATE NO",
                           admin + " UPDATE NO"};
  if (tvxtest::serverMajor() >= 17) ownerRows << admin + " MAINTAIN NO";
  QStringList t1 = ownerRows;
  t1 << usr + " SELECT NO" << grp + " INSERT NO";
  t1.sort();
  QStringList t2 = ownerRows;
  t2 << usr + " SELECT YES";
  t2.sort();
  EXPECT_EQ(rowsOf(form, "public.t1"), t1);
  EXPECT_EQ(rowsOf(form, "public.t2"), t2);

  // Grantees: log-in users (the connection's own with its picture), PUBLIC, group roles.
  bool listed = false;
  for (int i = 0; i < form->lstUser->ItemCount(); ++i) {
    const TqoListItem* item = form->lstUser->Item(i);
    if (item->Caption() == admin) {
      EXPECT_EQ(item->ImageIndex(), ot::User2);
    }
    if (item->Caption() == usr) {
      EXPECT_EQ(item->ImageIndex(), ot::User);
    }
    if (item->Caption() == grp) {
      EXPECT_EQ(item->SubItem(0), "ROLE");
      EXPECT_EQ(item->ImageIndex(), ot::Role);
      listed = true;
    }
  }
  EXPECT_TRUE(listed);

  // SELECT is held on both tables, with the grant option on one; no execute or usage lines.
  choose(form, usr);
  EXPECT_EQ(states(form), states("-- ## -- -- x? -- -- -- ##", "--"));
  EXPECT_TRUE(form->actExec->isEnabled());
  EXPECT_FALSE(form->Modified());
  // PUBLIC never gets a grant option.
  choose(form, "public");
  EXPECT_EQ(states(form), states("-# ## -# -# -# -# -# -# ##", "-#"));
  form->MdiWindow()->resize(720, 560);
  choose(form, usr);
  shot(form, "grant");

  // Objects without access lists: the owner's defaults, and PUBLIC may run functions.
  form->Close();
  settle();
  TfrmGrant* defaults = open({"t3", "f", "s1"});
  ASSERT_NE(defaults, nullptr);
  QStringList t3 = ownerRows;
  t3.sort();
  EXPECT_EQ(rowsOf(defaults, "public.t3"), t3);
  QStringList f = {admin + " EXECUTE NO (int4,text)", "public EXECUTE NO (int4,text)"};
  f.sort();
  EXPECT_EQ(rowsOf(defaults, "public.f"), f);
  EXPECT_EQ(rowsOf(defaults, "public.s1"),
            (QStringList{admin + " SELECT NO", admin + " UPDATE NO", admin + " USAGE NO"}));
  choose(defaults, "public");
  EXPECT_EQ(states(defaults), states("-# ?# -# -# -# -# -# -# -#", "-#"));
}

TEST_F(GrantWindow, AnIndexAmongTheObjectsLeavesEveryLineAtMostGrayed) {
  sql("GRANT ALL ON t1 TO " + s(usr));
  TfrmGrant* form = open({"t1", "i1"});
  ASSERT_NE(form, nullptr);
  choose(form, usr);
  EXPECT_EQ(states(form), states("?- ## ?- ?- ?- ?- ?- ?- ##", "?-"));
  EXPECT_EQ(rowsOf(form, "public.i1"), QStringList());
}

TEST_F(GrantWindow, ChangedLinesAreGrantedAndRevokedOnEveryObject) {
  TfrmGrant* form = open({"t1", "t2"});
  ASSERT_NE(form, nullptr);
  choose(form, usr);
  clickBox(form->chkGrant, 4, true);   // SELECT with grant option everywhere
  clickBox(form->chkGrant, 0, false);  // DELETE
  EXPECT_TRUE(form->Modified());
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    form->Compile(nullptr);
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[0].Text, "権限を付与しますか？");
    EXPECT_EQ(prompts.asked()[1].Text, "権限を付与しました。");
  }
  for (const char* table : {"public.t1", "public.t2"}) {
    EXPECT_TRUE(has(usr, table, "SELECT WITH GRANT OPTION")) << table;
    EXPECT_TRUE(has(usr, table, "DELETE")) << table;
  }
  // The states are read again after the run.
  EXPECT_EQ(states(form), states("x- ## -- -- xx -- -- -- ##", "--"));
  EXPECT_FALSE(form->Modified());

  // A grayed line left grayed sends nothing; cleared, it is revoked everywhere.
  sql("GRANT INSERT ON t1 TO " + s(usr));
  choose(form, grp);
  choose(form, usr);
  EXPECT_EQ(states(form), states("x- ## ?- -- xx -- -- -- ##", "--"));
  clickBox(form->chkGrant, 5, false);  // TRIGGER
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    form->Compile(nullptr);
  }
  EXPECT_TRUE(has(usr, "public.t1", "INSERT"));
  EXPECT_FALSE(has(usr, "public.t2", "INSERT"));
  EXPECT_TRUE(has(usr, "public.t2", "TRIGGER"));
  clickBox(form->chkGrant, 2, false);  // INSERT: grayed to checked
  clickBox(form->chkGrant, 2, false);  // and to clear
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    form->Compile(nullptr);
  }
  EXPECT_FALSE(has(usr, "public.t1", "INSERT"));

  // Without a grantee nothing runs.
  form->lstUser->clearSelection();
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  EXPECT_THROW(form->Compile(nullptr), EAbort);
  EXPECT_EQ(prompts.asked().value(0).Text, "ユーザーを選択して下さい。");
}

TEST_F(GrantWindow, FunctionsAndSequencesTakeTheirOwnKeywords) {
  TfrmGrant* form = open({"f", "s1"});
  ASSERT_NE(form, nullptr);
  choose(form, grp);
  EXPECT_EQ(states(form), states("## -- ## ## -- ## ## -- --", "##"));
  clickBox(form->chkGrant, 1, false);  // EXECUTE on the function
  clickBox(form->chkGrant, 8, true);   // USAGE with grant option on the sequence
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    form->Compile(nullptr);
  }
  const std::string G = s(grp);
  EXPECT_EQ(scalar("SELECT has_function_privilege('" + G + "', 'f(integer, text)', 'EXECUTE')"),
            "t");
  EXPECT_EQ(scalar("SELECT has_sequence_privilege('" + G + "', 's1', 'USAGE WITH GRANT OPTION')"),
            "t");
  // Each line applies to one of the two objects: at most grayed.
  EXPECT_EQ(states(form), states("## ?- ## ## -- ## ## -- ??", "##"));
}

// MAINTAIN came with PostgreSQL 17: from there on it is a line of its own for tables, views and
// materialized views, read from the access lists and granted like the others.
TEST_F(GrantWindow, MaintainIsALineOfItsOwnFromPostgreSQL17) {
  if (tvxtest::serverMajor() < 17) {
    TfrmGrant* form = open({"t1"});
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->chkGrant->count(), 9);
    return;
  }
  sql("GRANT MAINTAIN ON t1 TO " + s(grp) + " WITH GRANT OPTION");
  TfrmGrant* form = open({"t1", "t2", "s1"});
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->chkGrant->count(), 10);
  EXPECT_EQ(form->chkGrant->item(9)->text(), "MAINTAIN(メンテナンス権)");
  EXPECT_TRUE(rowsOf(form, "public.t1").contains(grp + " MAINTAIN YES"));
  choose(form, grp);
  EXPECT_EQ(states(form), "-- ## ?- -- -- -- -- -- -- ??");

  // Checked for every object it applies to: revoked and granted on both tables, not the sequence.
  clickBox(form->chkGrant, 9, false);
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDOK);
    form->Compile(nullptr);
  }
  EXPECT_TRUE(has(grp, "public.t1", "MAINTAIN"));
  EXPECT_FALSE(has(grp, "public.t1", "MAINTAIN WITH GRANT OPTION"));
  EXPECT_TRUE(has(grp, "public.t2", "MAINTAIN"));
  EXPECT_EQ(states(form), "-- ## ?- -- -- -- -- -- -- ?-");
}

TEST_F(GrantWindow, EscapeStopsTheRunBetweenObjects) {
  TfrmGrant* form = open({"t1", "t2"});
  ASSERT_NE(form, nullptr);
  choose(form, grp);
  clickBox(form->chkGrant, 7, false);  // UPDATE
  // Esc comes while the question is up, before the first object.
  int asked = 0;
  TPromptAnswererScope answers([&](const TPrompt& prompt) {
    ++asked;
    if (prompt.Text == "権限を付与しますか？")
      QCoreApplication::postEvent(form->lstUser,
                                  new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    TPromptAnswer answer;
    answer.Result = prompt.Text == "権限を付与しますか？" ? IDYES : IDOK;
    return answer;
  });
  form->Compile(nullptr);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(has(grp, "public.t1", "UPDATE"));
  EXPECT_FALSE(has(grp, "public.t2", "UPDATE"));
}

TEST_F(GrantWindow, RevokesTheSelectedRowsAndOneWindowPerConnection) {
  // The connection window's privilege command opens the window for its selection.
  select({"t1", "t2"});
  window->mnuObjectClick();
  ASSERT_TRUE(window->actGrant->isEnabled());
  window->actGrant->trigger();
  auto* form = main->FindWindow<TfrmGrant>(
      "権限付与 - " + user() + " @ " + database() + "/" + host() + ":" + port(), false);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->FItems, (QStringList{"public.t1", "public.t2"}));
  EXPECT_THROW(TfrmGrant::Create(window), EAbort);
  for (int i = 0; i < form->lstGrant->ItemCount(); ++i) {
    TqoListItem* row = form->lstGrant->Item(i);
    row->SetSelected(row->Caption() == usr);
  }
  ASSERT_EQ(form->lstGrant->SelCount(), 2);
  ScriptedPrompts prompts;
  prompts.answer(IDYES, {true}).answer(IDOK);
  form->popRevoke->trigger();
  ASSERT_EQ(prompts.count(), 2);
  EXPECT_EQ(prompts.asked()[0].Text, "オブジェクト権限を取り消しますか？");
  EXPECT_EQ(prompts.asked()[0].Checks.value(0).Caption, "CASCADE オプション");
  EXPECT_EQ(prompts.asked()[1].Text, "権限を取り消しました。");
  EXPECT_FALSE(has(usr, "public.t1", "SELECT"));
  EXPECT_FALSE(has(usr, "public.t2", "SELECT"));
  EXPECT_TRUE(rowsOf(form, "public.t1").filter(usr).isEmpty());
  EXPECT_FALSE(rowsOf(form, "public.t1").filter(grp).isEmpty());
}

TEST(GrantRules, KindsLinesAndTargets) {
  // Skipped: objects without privileges here, types before 9.2 and shell types.
  for (int kind : {ot::Index, ot::Trigger, ot::Constraint, ot::Rule, ot::Schema})
    EXPECT_TRUE(GrantObjectSkipped(kind, 150000, QString())) << kind;
  EXPECT_TRUE(GrantObjectSkipped(ot::Type, 90100, "c"));
  EXPECT_TRUE(GrantObjectSkipped(ot::Type, 150000, "p"));
  EXPECT_FALSE(GrantObjectSkipped(ot::Type, 90200, "e"));
  EXPECT_FALSE(GrantObjectSkipped(ot::Synonym, 150000, QString()));

  const auto lines = [](int kind) {
    QString text;
    for (int line = 0; line < GrantLineCount; ++line)
      text += GrantLineApplies(line, kind) ? '1' : '0';
    return text;
  };
  EXPECT_EQ(lines(ot::Table), "1011111101");
  EXPECT_EQ(lines(ot::MView), "1011111101");
  EXPECT_EQ(lines(ot::Synonym), "1011111110");
  EXPECT_EQ(lines(ot::Sequence), "0000100110");
  EXPECT_EQ(lines(ot::Package), "0100000000");
  EXPECT_EQ(lines(ot::Aggregate), "0100000000");
  EXPECT_EQ(lines(ot::Type), "0000000010");
  EXPECT_EQ(GrantLineKeyword(3), "REFERENCES");
  EXPECT_EQ(GrantLineText(8), "USAGE(関数作成権)");
  // MAINTAIN, the tenth line, only on a server that has it.
  EXPECT_EQ(GrantLinesFor(160014), 9);
  EXPECT_EQ(GrantLinesFor(170000), 10);
  EXPECT_EQ(GrantLineKeyword(9), "MAINTAIN");
  EXPECT_EQ(GrantLineLetter(9), QChar(u'm'));

  EXPECT_EQ(GrantTarget(ot::MView, "s.m", ""), "TABLE s.m");
  EXPECT_EQ(GrantTarget(ot::Procedure, "s.p", "int4"), "PROCEDURE s.p(int4)");
  EXPECT_EQ(GrantTarget(ot::Aggregate, "s.a", "int4"), "FUNCTION s.a(int4)");
  EXPECT_EQ(GrantTarget(ot::PackageBody, "s.k", ""), "PACKAGE s.k");
  // A synonym is named without a kind keyword.
  EXPECT_EQ(GrantTarget(ot::Synonym, "s.syn", ""), "s.syn");
  EXPECT_TRUE(GrantAclQuery(ot::Synonym, 150000).SQL.startsWith("SELECT syn.synname , '', 1 FROM"));
  EXPECT_TRUE(GrantAclQuery(ot::Package, 90100)
                  .SQL.contains(" pg_namespace.nspparent != 0::pg_catalog.oid ) "));
  EXPECT_TRUE(GrantAclQuery(ot::Index, 150000).SQL.isEmpty());
}

}  // namespace
