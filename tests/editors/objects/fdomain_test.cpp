// The domain editor on the test server: a domain read as pg_dump writes it, into the window and
// into script output; compiles that alter it in place (its columns keep it), that re-create it
// when its base type changes and nothing uses it, and that refuse while something does; a new
// domain from its skeleton; delete; its dependency page.
#include "editors/objects/fdomain.h"
#include "controls/qocomctrls.h"
#include "frames/rcross.h"
#include "platform/ui/radiogroup.h"
#include "programs_fixture.h"
#include "services/qosub_objtype.h"
#include "workspace/fgrep.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/fobject_copy.h"

#include <QFocusEvent>
#include <QMdiArea>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

using namespace tvxtest;

namespace {

// SetUp runs this script before each test. The names hold a blank, quotes, a semicolon and
// Japanese letters, so a quoting mistake shows. The main domain carries one check with a name, one
// the server has to name and one NOT VALID; over and table t depend on it. The stored value 'ok'
// is what later validations run against. The function and the enum must come before the domains
// that use them.
const char* const kDomains = R"SQL(
CREATE SCHEMA "Sch a'b";
CREATE FUNCTION "Sch a'b"."ok;"(t text) RETURNS boolean LANGUAGE sql IMMUTABLE
  AS $$SELECT t <> ''$$;
CREATE TYPE "Sch a'b".mood AS ENUM ('low', 'high');
CREATE DOMAIN "Sch a'b"."年 ""x""" AS text COLLATE "C" DEFAULT 'a''b' NOT NULL
  CONSTRAINT "c;1" CHECK ("Sch a'b"."ok;"(VALUE)) CHECK (length(VALUE) < 20);
ALTER DOMAIN "Sch a'b"."年 ""x""" ADD CONSTRAINT late CHECK (VALUE <> 'zz') NOT VALID;
COMMENT ON DOMAIN "Sch a'b"."年 ""x""" IS 'ドメイン''s';
COMMENT ON CONSTRAINT "c;1" ON DOMAIN "Sch a'b"."年 ""x""" IS '関数で検査';
CREATE DOMAIN "Sch a'b".over AS "Sch a'b"."年 ""x""";
CREATE DOMAIN "Sch a'b".moods AS "Sch a'b".mood[] CHECK (cardinality(VALUE) < 3);
CREATE TABLE "Sch a'b".t (y "Sch a'b"."年 ""x""", m "Sch a'b".moods);
INSERT INTO "Sch a'b".t VALUES ('ok', '{low}');
)SQL";

const QString kSchema = "Sch a'b";
const QString kName = "年 \"x\"";
// The SQL spelling of the two names above, which are raw. A double quote inside a name is doubled,
// so 年 "x" becomes "年 ""x""". Use kSchema and kName for calls that take names, and kObject only
// inside statements.
const QString kObject = "\"Sch a'b\".\"年 \"\"x\"\"\"";

class DomainEditor : public ProgramsTest {
 protected:
  // A fatal assertion in the base SetUp only leaves that function, so HasFailure has to be asked
  // here before any SQL is sent.
  void SetUp() override {
    ProgramsTest::SetUp();
    if (HasFailure()) return;
    sql(kDomains);
  }

  // Gives null when what opened is not a domain window, so the tests assert on the result first.
  // They hold it in a QPointer, which also turns null once the form is destroyed.
  TfrmDomain* open(const QString& name, TOpenMode mode = omSource) {
    return qobject_cast<TfrmDomain*>(
        window->OpenObject(ot::Domain, kSchema, name, mode, false, 0, -1, QString()));
  }
  // Replaces the first occurrence only and writes the whole text back. The search is exact, blanks
  // and line breaks included. A text that isn't found fails the test, but the assertion leaves
  // only this helper, so the caller runs on.
  static void edit(TfrmDomain* form, const QString& what, const QString& with) {
    QString text = form->txtSource->Lines().Text();
    ASSERT_TRUE(text.contains(what)) << what.toStdString() << " in " << text.toStdString();
    form->txtSource->Lines().SetText(text.replace(text.indexOf(what), what.size(), with));
  }
  // A type's name as a literal.
  static std::string literal(const std::string& regtype) {
    // Single quotes are doubled and double quotes left alone: "Sch a'b".moods becomes '"Sch
    // a''b".moods'.
    std::string quoted;
    for (char c : regtype) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return "'" + quoted + "'";
  }
  // to_regtype gives NULL for a type that does not exist, where a cast to regtype would raise an
  // error. Tests compare this oid before and after a compile to tell an altered domain from a
  // re-created one.
  QString domainOid(const std::string& regtype) const {
    return scalar("SELECT to_regtype(" + literal(regtype) + ")::oid");
  }
  // All checks of a domain as one string, sorted by name, with "!" after one that is not
  // validated, as in: c;1 late! 年 "x"_check. The filter on contype 'c' keeps out NOT NULL, which
  // newer servers store as a constraint too.
  QString checks(const std::string& regtype) const {
    return scalar(
        "SELECT string_agg(conname || CASE WHEN convalidated THEN '' ELSE '!' END, ' ' "
        "ORDER BY conname) FROM pg_constraint WHERE contype = 'c' AND contypid = to_regtype(" +
        literal(regtype) + ")");
  }
};

// The expected text is the server's own spelling, not the one in kDomains: casts and parentheses
// are added, and the unnamed check has become the domain's name plus _check. The domain over shows
// a default although it was created without one, because PostgreSQL copies the base domain's
// default at creation. NOT NULL is not copied, so it is missing there.
TEST_F(DomainEditor, ReadAsPgDumpWritesItInTheWindowAndInScriptOutput) {
  const QString me = window->dbsMain->Params.Values("User_Name");
  const QString role = roleName("usage");
  sql("GRANT USAGE ON DOMAIN \"Sch a'b\".\"年 \"\"x\"\"\" TO " + role.toStdString());
  // The part that the window and the script output share. The check that is NOT VALID stands in an
  // ALTER of its own, since CREATE DOMAIN cannot take that mark.
  const QStringList create = {
      "CREATE DOMAIN " + kObject + " AS text COLLATE \"C\" NOT NULL DEFAULT 'a''b'::text",
      "    CONSTRAINT \"c;1\" CHECK (\"Sch a'b\".\"ok;\"(VALUE))",
      "    CONSTRAINT \"年 \"\"x\"\"_check\" CHECK ((length(VALUE) < 20))",
      ";",
      "ALTER DOMAIN " + kObject,
      "    ADD CONSTRAINT late CHECK ((VALUE <> 'zz'::text)) NOT VALID",
      ";",
      "COMMENT ON DOMAIN " + kObject + " IS 'ドメイン''s'",
      ";",
      "COMMENT ON CONSTRAINT \"c;1\" ON DOMAIN " + kObject + " IS '関数で検査'",
      ";"};
  QPointer<TfrmDomain> form = open(kName);
  ASSERT_FALSE(form.isNull());
  // Only the part before " @ " is compared, so what follows it in the title does not matter here.
  EXPECT_EQ(form->windowTitle().section(" @ ", 0, 0), "DOMAIN - " + kSchema + "." + kName);
  // The window adds the owner and the privileges after the shared part, and the GRANT made above
  // is the one expected here.
  const QStringList window =
      create + QStringList{"ALTER DOMAIN " + kObject + " OWNER TO " + me, ";",
                           "GRANT USAGE ON DOMAIN " + kObject + " TO " + role, ";"};
  EXPECT_EQ(lines(form->txtSource), window) << joined(lines(form->txtSource));
  // Filling the source box while opening must not count as an edit.
  EXPECT_FALSE(form->Modified());
  // Script output: the replaying user owns it, the privileges are the script option's.
  EXPECT_EQ(script(ot::Domain, kSchema, kName), create);
  // Over another domain, and over an enum's array with the enum's schema written.
  EXPECT_EQ(script(ot::Domain, kSchema, "over"),
            (QStringList{"CREATE DOMAIN \"Sch a'b\".over AS \"Sch a'b\".\"年 \"\"x\"\"\" DEFAULT "
                         "'a''b'::text",
                         ";"}));
  // cardinality accepts an array of any element type, so the check reads back without a cast. The
  // server has named it moods_check.
  EXPECT_EQ(script(ot::Domain, kSchema, "moods"),
            (QStringList{"CREATE DOMAIN \"Sch a'b\".moods AS \"Sch a'b\".mood[]",
                         "    CONSTRAINT moods_check CHECK ((cardinality(VALUE) < 3))", ";"}));
}

// One compile carries a changed default, a renamed check, a validated one, a replaced one, a new
// comment and a new name. Each edit must pass for the stored 'ok', or the server would refuse the
// whole compile.
TEST_F(DomainEditor, CompileAltersTheDomainInPlaceSoItsColumnsKeepIt) {
  const std::string domain = "\"Sch a'b\".\"年 \"\"x\"\"\"";
  // Taken before the compile. Finding the same oid under the new name afterwards proves that the
  // domain was altered and not dropped and made again.
  const QString oid = domainOid(domain);
  QPointer<TfrmDomain> form = open(kName);
  ASSERT_FALSE(form.isNull());
  edit(form, "DEFAULT 'a''b'::text", "DEFAULT 'new'::text");
  // The pattern ends in CHECK, so it meets only the constraint clause. The COMMENT ON CONSTRAINT
  // statement further down still says "c;1", and the comment has to end up on "c;2" all the same.
  edit(form, "\"c;1\" CHECK", "\"c;2\" CHECK");  // renamed, its comment follows
  edit(form, " NOT VALID", "");                  // validated now
  // The line break is part of both texts, so one whole line is swapped for another. Name and
  // condition both differ, which makes this a drop and an add. The stored 'ok' has length 2 and
  // meets the new limit of 10.
  edit(form, "    CONSTRAINT \"年 \"\"x\"\"_check\" CHECK ((length(VALUE) < 20))\n",
       "    CONSTRAINT short CHECK ((length(VALUE) < 10))\n");
  edit(form, "IS 'ドメイン''s'", "IS '新'");
  // Only the CREATE statement gets the new name. The ALTER, COMMENT, OWNER and later statements in
  // the text keep the old one, and the compile must still take them as belonging to this domain.
  edit(form, "CREATE DOMAIN " + kObject, "CREATE DOMAIN \"Sch a'b\".\"新 名\"");
  EXPECT_TRUE(form->Modified());
  {
    // No answer is queued, and the count of 0 shows that altering in place asks the user nothing.
    ScriptedPrompts prompts;
    form->actCompile->trigger();
    EXPECT_EQ(prompts.count(), 0);
  }
  const std::string renamed = "\"Sch a'b\".\"新 名\"";
  // The same domain, renamed, its column still of it, its parts changed.
  EXPECT_EQ(domainOid(renamed), oid);
  // The column's type is read through its oid, so it prints the new name only if the column still
  // points at the same domain.
  EXPECT_EQ(scalar("SELECT atttypid::regtype::text FROM pg_attribute WHERE attrelid = "
                   "'\"Sch a''b\".t'::regclass AND attname = 'y'"),
            "\"Sch a'b\".\"新 名\"");
  EXPECT_EQ(
      scalar("SELECT pg_get_expr(typdefaultbin, 0) FROM pg_type WHERE oid = " + oid.toStdString()),
      "'new'::text");
  // late has lost its "!", so it was validated, and short stands in place of the check the server
  // had named.
  EXPECT_EQ(checks(renamed), "c;2 late short");
  EXPECT_EQ(scalar("SELECT obj_description(" + oid.toStdString() + ", 'pg_type')"), "新");
  EXPECT_EQ(scalar("SELECT obj_description(oid, 'pg_constraint') FROM pg_constraint WHERE "
                   "conname = 'c;2'"),
            "関数で検査");
  // The window follows the new name and shows the domain as the server holds it now.
  ASSERT_TRUE(isOpen(form));
  EXPECT_EQ(form->txtName->text(), "新 名");
  EXPECT_TRUE(form->windowTitle().startsWith("DOMAIN - Sch a'b.新 名"));
  EXPECT_FALSE(form->Modified());
  EXPECT_TRUE(lines(form->txtSource).contains("    CONSTRAINT short CHECK ((length(VALUE) < 10))"));
}

// The stored 'ok' has length 2 and fails length(VALUE) > 5, so the server refuses the new check.
// The default changed in the same compile must be undone with it, which only holds if all the
// statements share one transaction.
TEST_F(DomainEditor, ChecksThatStoredValuesFailAreRefusedAndNothingChanges) {
  const std::string domain = "\"Sch a'b\".\"年 \"\"x\"\"\"";
  QPointer<TfrmDomain> form = open(kName);
  ASSERT_FALSE(form.isNull());
  // 'ok' is stored: a check it fails cannot be added, and the default changed with it stays.
  edit(form, "DEFAULT 'a''b'::text", "DEFAULT 'other'::text");
  edit(form, "CHECK ((length(VALUE) < 20))", "CHECK ((length(VALUE) > 5))");
  form->actCompile->trigger();
  // The log is looked up among the main window's children, because the compile hands back no
  // pointer to it.
  TfrmDDLExec* log = main->findChild<TfrmDDLExec*>();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->ErrorCount(), 1);
  // The failed transaction must be closed already while the log is still open, so that the queries
  // below run normally.
  EXPECT_FALSE(window->dbsMain->InTransaction());
  EXPECT_EQ(scalar("SELECT pg_get_expr(typdefaultbin, 0) FROM pg_type WHERE oid = " +
                   domainOid(domain).toStdString()),
            "'a''b'::text");
  EXPECT_EQ(checks(domain), "c;1 late! 年 \"x\"_check");
  // The edited text is still unsaved work after a refused compile, so the form must keep its mark.
  EXPECT_TRUE(form->Modified());
  // The answer is queued before the click, so that a question raised by cancelling finds it.
  ScriptedPrompts prompts;
  prompts.answer(IDYES);
  log->btnCancel->click();
  TfrmDDLExec::WaitProc();
}

// ALTER DOMAIN cannot change a base type, so this edit means drop and create. The same edited text
// is compiled twice: first while a table column uses the domain, then after that table is gone.
TEST_F(DomainEditor, ANewBaseTypeReCreatesOnlyWhatNothingUses) {
  const QString role = roleName("usage");
  sql("CREATE DOMAIN public.code AS varchar(4) CHECK (VALUE <> '');"
      "CREATE TABLE public.uses (c public.code);"
      "GRANT USAGE ON DOMAIN public.code TO " +
      role.toStdString());
  QPointer<TfrmDomain> form = qobject_cast<TfrmDomain*>(
      window->OpenObject(ot::Domain, "public", "code", omSource, false, 0, -1, QString()));
  ASSERT_FALSE(form.isNull());
  const QString oid = domainOid("public.code");
  // The text shows the server's name for the type, so the pattern is character varying(4) although
  // the domain was made with varchar(4).
  edit(form, "AS character varying(4)", "AS character varying(8)");
  {
    // In use: said, with what uses it, and nothing runs.
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    form->actCompile->trigger();
    ASSERT_EQ(prompts.count(), 1);
    // The flags are compared whole, so this is a plain message with an OK button and no question.
    EXPECT_EQ(prompts.asked()[0].Flags, MB_ICONWARNING);
    EXPECT_TRUE(prompts.asked()[0].Text.contains("column c of table uses"))
        << prompts.asked()[0].Text.toStdString();
    // The oid is the old one and the form is still modified, so the refusal came before any
    // statement ran and the edit is not lost.
    EXPECT_EQ(domainOid("public.code"), oid);
    EXPECT_TRUE(form->Modified());
  }
  sql("DROP TABLE public.uses");
  {
    // Unused: asked, made anew from the text, its privileges with it.
    ScriptedPrompts prompts;
    prompts.answer(IDYES);
    form->actCompile->trigger();
    ASSERT_EQ(prompts.count(), 1);
    // The mask keeps the icon bits and drops the button bits: MB_YESNO with MB_ICONQUESTION is
    // 0x24, and 0x24 & 0xF0 gives 0x20, the icon alone.
    EXPECT_EQ(prompts.asked()[0].Flags & 0xF0, MB_ICONQUESTION);
    // A new oid proves a new domain. A missing one would differ as well, so the next query also
    // reads the base type.
    EXPECT_NE(domainOid("public.code"), oid);
    EXPECT_EQ(scalar("SELECT format_type(typbasetype, typtypmod) FROM pg_type WHERE oid = "
                     "'public.code'::regtype"),
              "character varying(8)");
    EXPECT_EQ(
        scalar("SELECT has_type_privilege('" + role.toStdString() + "', 'public.code', 'USAGE')"),
        "t");
    EXPECT_FALSE(form->Modified());
  }
}

TEST_F(DomainEditor, NewDomainFromItsSkeletonThenShownAsMade) {
  QPointer<TfrmDomain> form = qobject_cast<TfrmDomain*>(
      window->OpenObject(ot::Domain, "public", QString(), omDefine, false, 0, -1, QString()));
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(form->IsNew());
  // A domain that does not exist yet has no privileges to show, so the grant page stays hidden.
  EXPECT_FALSE(tabShown(form->pagObject, form->tabGrant));
  // The focus events are sent by hand around setText, since the box has no real keyboard focus
  // here. Leaving the box is what carries the name into the skeleton, so the text is read only
  // after the FocusOut.
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QCoreApplication::sendEvent(form->txtName, &in);
  form->txtName->setText("postal");
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(form->txtName, &out);
  ASSERT_EQ(lines(form->txtSource).value(0), "CREATE DOMAIN public.postal AS text");
  // The check is written without a name and varchar in its short form, so the lines compared below
  // can only come from reading the domain back from the server.
  edit(form, "AS text", "AS varchar(8) CHECK (VALUE ~ '^[0-9-]+$')");
  form->actCompile->trigger();
  EXPECT_EQ(scalar("SELECT format_type(typbasetype, typtypmod) FROM pg_type WHERE oid = "
                   "to_regtype('public.postal')"),
            "character varying(8)");
  // The same window stays open after the compile and turns from a new domain's window into one for
  // an existing domain.
  ASSERT_TRUE(isOpen(form));
  EXPECT_FALSE(form->IsNew());
  EXPECT_EQ(lines(form->txtSource).value(1),
            "    CONSTRAINT postal_check CHECK "
            "(((VALUE)::text ~ '^[0-9-]+$'::text))");
}

TEST_F(DomainEditor, DeleteWithCascadeTakesTheColumnsThatUseIt) {
  QPointer<TfrmDomain> form = open("moods");
  ASSERT_FALSE(form.isNull());
  {
    ScriptedPrompts prompts;
    // Two answers are queued in the order they are asked: yes with a true option, then OK. Without
    // CASCADE the server would refuse the drop, because column m of table t is of this type.
    prompts.answer(IDYES, {true}).answer(IDOK);
    form->actDelete->trigger();
  }
  EXPECT_EQ(scalar("SELECT to_regtype(" + literal("\"Sch a'b\".moods") + ") IS NULL"), "t");
  // PostgreSQL keeps the row of a dropped column in pg_attribute and marks it attisdropped, so the
  // count has to leave such rows out.
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_attribute WHERE attrelid = '\"Sch a''b\".t'::regclass "
                   "AND attname = 'm' AND NOT attisdropped"),
            "0");
  EXPECT_FALSE(isOpen(form));
}

TEST_F(DomainEditor, DependencyPageShowsWhatItsChecksCallAndWhatUsesIt) {
  QPointer<TfrmDomain> form = open(kName, omCross);
  ASSERT_FALSE(form.isNull());
  // Texts of the nodes right below the root, sorted so that the tree's order does not matter. An
  // empty tree has no root and gives an empty list.
  const auto children = [](QTreeWidget* tree) {
    QStringList texts;
    QTreeWidgetItem* root = tree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i) texts << root->child(i)->text(0);
    texts.sort();
    return texts;
  };
  // The first tree holds what the domain needs, and it may list more than the function, so only
  // its presence is tested. The second holds what uses the domain and is compared whole: over
  // through its base type, t through column y.
  EXPECT_TRUE(children(form->fraCross->lstTree1).contains("Sch a'b.ok;(text)"))
      << joined(children(form->fraCross->lstTree1));
  EXPECT_EQ(children(form->fraCross->lstTree2), (QStringList{"Sch a'b.over", "Sch a'b.t"}));
}

TEST_F(DomainEditor, TheSearchFindsADomainByItsCheck) {
  window->ShowTree();  // the schema came after the log-on
  TqoTreeNode* schema = window->lstTree->Nodes().front()->FindName(kSchema, false);
  ASSERT_NE(schema, nullptr);
  TqoTreeNode* domains = schema->FindName("DOMAIN", false);
  ASSERT_NE(domains, nullptr);
  window->lstTree->SetSelected(domains);
  // All three domains of the script are listed before the search, so that the single row left
  // afterwards is the search's doing.
  ASSERT_EQ(window->lstObject->ItemCount(), 3);
  main->MdiArea()->setActiveSubWindow(window->MdiWindow());
  // Set up before the action is triggered, because the dialog holds the call up until it is
  // closed. A failed assertion in here leaves only this lambda.
  whenModal([](QWidget* w) {
    auto* dialog = qobject_cast<TfrmGrep*>(w);
    ASSERT_TRUE(dialog);
    // Upper case on purpose: the check calls "ok;", so the match must ignore case. The word stands
    // in the text of only one of the three domains.
    dialog->txtGrepWord->setText("OK;");
    dialog->rdoObject->SetItemIndex(TfrmGrep::gmListed);
    dialog->btnOk->click();
  });
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  window->actGrep->trigger();
  ASSERT_EQ(prompts.count(), 1);
  ASSERT_EQ(window->lstObject->ItemCount(), 1);
  EXPECT_EQ(window->lstObject->Item(0)->Caption(), kName);
  EXPECT_EQ(window->lstObject->Item(0)->ImageIndex(), ot::Domain);
}

TEST_F(DomainEditor, CopiedAndPastedIntoAnotherSchemaWithItsChecks) {
  window->ShowTree();  // the schema came after the log-on
  window->lstTree->SetSelected(window->lstTree->Nodes().front()->FindName(kSchema, false));
  // Caption and image are both compared, since a list of a whole schema can hold objects of
  // different kinds.
  TqoListItem* row = nullptr;
  for (int i = 0; i < window->lstObject->ItemCount(); ++i)
    if (window->lstObject->Item(i)->Caption() == kName &&
        window->lstObject->Item(i)->ImageIndex() == ot::Domain)
      row = window->lstObject->Item(i);
  ASSERT_NE(row, nullptr);
  // Cleared first so that the copy takes this one row and nothing selected earlier.
  window->lstObject->clearSelection();
  row->SetSelected(true);
  window->actCopy->trigger();

  TfrmObject* target = connect("public");
  ASSERT_NE(target, nullptr);
  target->lstTree->SetSelected(target->lstTree->Nodes().front()->FindName("public", false));
  main->MdiArea()->setActiveSubWindow(target->MdiWindow());
  target->mnuObjectClick();
  ScriptedPrompts prompts;
  // The paste asks for a name, and the queued input gives it a new one.
  prompts.answerInput(IDOK, "年2");
  target->actPaste->trigger();
  ASSERT_EQ(prompts.count(), 1);
  // The copy with its checks, the one not validated too, its default and its comment; the
  // original as it was.
  EXPECT_EQ(checks("public.\"年2\""), "c;1 late! 年 \"x\"_check");
  // Both values are joined with ||, which gives NULL if either is NULL, so a lost default or a
  // lost comment fails this test alike.
  EXPECT_EQ(scalar("SELECT pg_get_expr(typdefaultbin, 0) || ' ' || obj_description(oid, "
                   "'pg_type') FROM pg_type WHERE oid = to_regtype('public.\"年2\"')"),
            "'a''b'::text ドメイン's");
  EXPECT_EQ(checks("\"Sch a'b\".\"年 \"\"x\"\"\""), "c;1 late! 年 \"x\"_check");
}

}  // namespace
