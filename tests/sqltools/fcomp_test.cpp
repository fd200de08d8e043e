// The object comparison: the list statement by server facts, pairing and schema stripping as
// plain functions; against the real server two schemas (and two databases) with equal,
// differing and one-sided objects, the result filters, the input checks, a failing script,
// Esc, opening the objects and the clipboard output.
#include "sqltools/fcomp.h"

#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "editors/objects/entrypoints.h"
#include "editors/tables/fmview.h"
#include "fcomp_rows.h"
#include "platform/excel/excel.h"
#include "platform/exceptions.h"
#include "platform/ui/jobs.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_tooloptions.h"
#include "sqltools_fixture.h"
#include "workspace/script_writers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <set>

namespace tvxtest {
namespace {

// ---- Plain functions ----

TEST(CompStripSchema, OnlyWholeIdentifiersLeaveInEveryForm) {
  struct Case {
    QString schema, script, expected;
  };
  // A name leaves with its dot, and the quoted form leaves with its quotes. The match ignores case
  // (S1.f() becomes f()) and reaches into string literals ('s1.t' becomes 't'). Without a dot
  // after it just the name goes, so the search_path list keeps its comma. A letter, digit,
  // underscore or $ touching the name makes it part of another identifier: ab_owner and all four
  // words of the last case stay.
  const Case cases[] = {
      {"s1", "CREATE TABLE s1.t (cols1 int)", "CREATE TABLE t (cols1 int)"},
      {"s1", "SELECT S1.f(), 's1.t'", "SELECT f(), 't'"},
      {"Ab", "ALTER TABLE \"Ab\".t OWNER TO ab_owner", "ALTER TABLE t OWNER TO ab_owner"},
      {"e", "CREATE SEQUENCE e.seq", "CREATE SEQUENCE seq"},
      {"s1", "SET search_path = s1, public;", "SET search_path = , public;"},
      {"s1", "x_s1 s1x s1_y $s1", "x_s1 s1x s1_y $s1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StripSchemaName(c.schema, c.script), c.expected) << c.script.toStdString();
}

TEST(CompDefinition, AMaterializedViewLosesOnlyTheNoDataOfItsCreateStatement) {
  struct Case {
    const char* kind;
    QString script, expected;
  };
  // A script that does not say WITH NO DATA, used as input and as expected text alike: it must
  // come back unchanged.
  const QString loaded = "CREATE MATERIALIZED VIEW mv\nAS\nSELECT 1;\n;\n";
  // The first two cases are the same statement with \n and with \r\n line ends. The line taken out
  // goes with exactly one line break, so the semicolon still stands on a line of its own directly
  // after the query.
  const Case cases[] = {
      {"MATERIALIZED VIEW", "CREATE MATERIALIZED VIEW mv\nAS\nSELECT 1\nWITH NO DATA\n;\n",
       "CREATE MATERIALIZED VIEW mv\nAS\nSELECT 1\n;\n"},
      {"MATERIALIZED VIEW", "CREATE MATERIALIZED VIEW mv\r\nAS\r\nSELECT 1\r\nWITH NO DATA\r\n;",
       "CREATE MATERIALIZED VIEW mv\r\nAS\r\nSELECT 1\r\n;"},
      // Loaded: nothing to take out.
      {"MATERIALIZED VIEW", loaded, loaded},
      // Only a line of its own right before the end of the statement; the comment after it and
      // a query that mentions the words stay.
      {"MATERIALIZED VIEW",
       "SELECT 'WITH NO DATA'\nWITH NO DATA\n;\nCOMMENT ON MATERIALIZED VIEW mv IS 'WITH NO "
       "DATA\n;'\n;\n",
       "SELECT 'WITH NO DATA'\n;\nCOMMENT ON MATERIALIZED VIEW mv IS 'WITH NO DATA\n;'\n;\n"},
      {"MATERIALIZED VIEW", "SELECT 1\n  WITH NO DATA\n;\n", "SELECT 1\n  WITH NO DATA\n;\n"},
      // Other kinds compare as written.
      {"TABLE", "CREATE TABLE t AS\nSELECT 1\nWITH NO DATA\n;\n",
       "CREATE TABLE t AS\nSELECT 1\nWITH NO DATA\n;\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompDefinitionScript(c.kind, c.script), c.expected) << c.script.toStdString();
}

TEST(CompPairing, KindNameArgumentsTableAndSchemaDecide) {
  // Param and table stay empty for kinds that have neither. The pairing compares them too, so a
  // function's argument types or a trigger's table must be given for the record to find its
  // partner.
  auto obj = [](QString kind, QString schema, QString name, QString param = {},
                QString table = {}) {
    RecSelInf r;
    r.strObjTyp = kind;
    r.strSchemaNm = schema;
    r.strObjNm = name;
    r.strParam = param;
    r.strTblNm = table;
    return r;
  };
  // The expectations below are positions in this list, so the order counts: f(int4) is 0, the two
  // triggers are 2 and 3, table t1 is 4 in s2 and 5 in s3. The index named t1 comes last, where a
  // search that ignored the kind would take it instead of a table.
  const ColSelInf other = {
      obj("FUNCTION", "s2", "f", "int4"),
      obj("FUNCTION", "s2", "f", "text"),
      obj("TRIGGER", "s2", "trg", {}, "t1"),
      obj("TRIGGER", "s2", "trg", {}, "t2"),
      obj("TABLE", "s2", "t1"),
      obj("TABLE", "s3", "t1"),
      obj("INDEX", "s2", "t1"),
  };
  // With the last argument true, an object of s1 may pair with one of s2. The arguments still have
  // to agree: f(text) passes over position 0 and gives 1, and f(int8) has no partner, which is -1.
  EXPECT_EQ(FindCounterpart(obj("FUNCTION", "s1", "f", "text"), other, true), 1);
  EXPECT_EQ(FindCounterpart(obj("FUNCTION", "s1", "f", "int8"), other, true), -1);
  EXPECT_EQ(FindCounterpart(obj("TRIGGER", "s1", "trg", {}, "t1"), other, true), 2);
  EXPECT_EQ(FindCounterpart(obj("TRIGGER", "s1", "trg", {}, "t9"), other, true), -1);
  // Regardless of schema the last candidate wins; otherwise only the same schema pairs.
  EXPECT_EQ(FindCounterpart(obj("TABLE", "s1", "t1"), other, true), 5);
  // Now the schema has to match: s2.t1 gives 4 although position 5 has the same kind and name, and
  // s1.t1 finds nothing. Names compare with their case, so T1 is not t1.
  EXPECT_EQ(FindCounterpart(obj("TABLE", "s2", "t1"), other, false), 4);
  EXPECT_EQ(FindCounterpart(obj("TABLE", "s1", "t1"), other, false), -1);
  EXPECT_EQ(FindCounterpart(obj("TABLE", "s2", "T1"), other, false), -1);

  // The arguments are connection and schema of side 1, then of side 2. Two named schemas compare
  // without regard to schema, even when both are called s1 on different connections. Once side 1
  // stands for all schemas, an object's schema is part of its identity and has to count.
  EXPECT_TRUE(IsSchemaFreeComparison("c", "s1", "c", "s2"));
  EXPECT_TRUE(IsSchemaFreeComparison("c1", "s1", "c2", "s1"));
  EXPECT_FALSE(IsSchemaFreeComparison("c1", "(全て)", "c2", "s1"));
  EXPECT_FALSE(IsSchemaFreeComparison("c1", "(全て)", "c2", "(全て)"));
}

// The pairing through an index of side 2's objects pairs as the search through the whole of side
// 2 for every object did (FindCounterpart, the pairs taken out as they are found): the same pairs
// in the same order, the same objects left on each side in the same order. Random lists of few
// names, so that many objects pair with several.
TEST(CompPairing, TheIndexPairsAsTheSearchThroughTheWholeListDid) {
  // The reference the index is measured against. It takes both lists by value because it removes
  // the pairs it finds from them.
  const auto searched = [](ColSelInf list1, ColSelInf list2, bool schemaFree) {
    // The position each remaining object had in the full list. Removals shift the lists, so after
    // the first pair an index into them no longer says which object it was; the result is given in
    // these original positions.
    std::vector<int> at1(size_t(list1.size())), at2(size_t(list2.size()));
    std::iota(at1.begin(), at1.end(), 0);
    std::iota(at2.begin(), at2.end(), 0);
    sqltools::TCompPairing out;
    // From the end to the start, so that removing element i leaves the positions still to be
    // visited as they are. This also fixes the order of Pairs: the one with the highest position
    // on side 1 comes first.
    for (qsizetype i = list1.size() - 1; i >= 0; --i) {
      const int j = FindCounterpart(list1[i], list2, schemaFree);
      if (j < 0) continue;
      out.Pairs.emplace_back(at1[size_t(i)], at2[size_t(j)]);
      // Taking both partners out lets each object pair once at most: two equal functions on side 1
      // need two on side 2. A list and its positions must lose the same element together, or later
      // pairs would name the wrong objects.
      list1.removeAt(i);
      at1.erase(at1.begin() + i);
      list2.removeAt(j);
      at2.erase(at2.begin() + j);
    }
    // What is left is reported from last to first, the same direction as the pairs.
    out.Only1.assign(at1.rbegin(), at1.rend());
    out.Only2.assign(at2.rbegin(), at2.rend());
    return out;
  };
  // A fixed seed: the same lists are drawn on every run with the same library, so a round number
  // in a failure message leads back to its lists.
  std::mt19937 random(20240611);
  // The list given must not be empty: size() - 1 is unsigned and would wrap round to a huge upper
  // bound.
  const auto pick = [&random](std::initializer_list<const char*> from) {
    std::uniform_int_distribution<size_t> at(0, from.size() - 1);
    return QString::fromUtf8(*(from.begin() + at(random)));
  };
  // The values allow 5 * 2 * 3 * 3 * 2 = 180 different records. With up to 40 drawn into each
  // list, repeated objects and several candidates for one partner come up often, which is where
  // the order of the search decides the result.
  const auto list = [&](int size) {
    ColSelInf out;
    for (int i = 0; i < size; ++i) {
      RecSelInf r;
      r.strObjTyp = pick({"TABLE", "FUNCTION", "TRIGGER", "RULE", "AGGREGATE"});
      r.strSchemaNm = pick({"s1", "s2"});
      r.strObjNm = pick({"a", "b", "c"});
      r.strParam = pick({"", "int4", "int4,text"});
      r.strTblNm = pick({"t1", "t2"});
      out << r;
    }
    return out;
  };
  std::uniform_int_distribution<int> size(0, 40);
  // Each round tries its two lists with and without regard to schema. A size may be 0, so empty
  // lists belong to the possible input as well.
  for (int round = 0; round < 300; ++round) {
    const ColSelInf list1 = list(size(random)), list2 = list(size(random));
    for (const bool schemaFree : {false, true}) {
      const sqltools::TCompPairing expected = searched(list1, list2, schemaFree);
      const sqltools::TCompPairing paired = sqltools::PairObjectLists(list1, list2, schemaFree);
      ASSERT_EQ(paired.Pairs, expected.Pairs) << round << " " << schemaFree;
      ASSERT_EQ(paired.Only1, expected.Only1) << round << " " << schemaFree;
      ASSERT_EQ(paired.Only2, expected.Only2) << round << " " << schemaFree;
    }
  }
}

TEST(CompListStatement, KindsFollowTheServerAndWhatCanBeScripted) {
  // Stands in for the check of what can be scripted, so that the first expectations depend on the
  // server version and the pressed buttons alone.
  const auto all = [](int) { return true; };
  // A 9.2 server has no materialized views: pressing only that button lists every kind it has.
  EXPECT_EQ(CompObjectKinds({ot::MView}, 90200, false, all),
            QList<int>({ot::Table, ot::Index, ot::View, ot::Function, ot::Type, ot::Trigger,
                        ot::Sequence, ot::Rule, ot::Domain}));
  EXPECT_EQ(CompObjectKinds({}, 150000, true, all).size(), 14);
  // The kinds come back in the order of the list, not in the order they were pressed: Sequence,
  // Table gives Table, Sequence.
  EXPECT_EQ(CompObjectKinds({ot::Sequence, ot::Table}, 150000, false, all),
            QList<int>({ot::Table, ot::Sequence}));
  // Kinds without a script constructor are neither listed nor counted as pressed.
  const auto noTables = [](int kind) { return kind != ot::Table && kind != ot::Index; };
  EXPECT_EQ(CompObjectKinds({ot::Table}, 150000, false, noTables),
            CompObjectKinds({}, 150000, false, noTables));
  EXPECT_FALSE(CompObjectKinds({}, 150000, false, noTables).contains(ot::Table));
  // Without a kind there is no statement at all, not a lone ORDER BY that the server would refuse.
  EXPECT_TRUE(CompObjectListSQL({}, 150000, false, "(全て)").isEmpty());

  // Three kinds give nine lines: a query and its schema condition for each (6), two UNION ALL
  // between them and one ORDER BY at the end. The quote in o'k has to be doubled in each
  // condition.
  const QStringList lines =
      CompObjectListSQL({ot::Trigger, ot::Sequence, ot::Synonym}, 150000, false, "o'k").split('\n');
  ASSERT_EQ(lines.size(), 9);
  EXPECT_TRUE(lines[0].startsWith(" SELECT 'TRIGGER',       TrgInf.tgname,       CASE"));
  // A trigger's schema is looked for under two names. The parentheses keep the OR together;
  // without them the AND before it would bind to the first name alone and let rows through that
  // fail the other conditions.
  EXPECT_EQ(lines[1], " AND   (TblShe.schemaname = 'o''k' OR VieShe.schemaname = 'o''k')");
  EXPECT_EQ(lines[2], "UNION ALL");
  EXPECT_EQ(lines[4], " AND   N.nspname = 'o''k'");
  // The synonym catalog has no WHERE of its own.
  EXPECT_TRUE(lines[6].startsWith(" SELECT 'SYNONYM',"));
  EXPECT_EQ(lines[7], " WHERE Nms.nspname = 'o''k'");
  EXPECT_EQ(lines[8], "ORDER BY 4, 2, 3");
}

// ---- Against the server ----

const char* kObjects = R"(
CREATE SCHEMA s1; CREATE SCHEMA s2;
CREATE TABLE s1.t (id int PRIMARY KEY, name text);
CREATE TABLE s2.t (id int PRIMARY KEY, name text);
CREATE TABLE s1.wide (a int, b int);
CREATE TABLE s2.wide (a int);
CREATE TABLE s2.only2 (a int);
CREATE SEQUENCE s1.seq INCREMENT 5; CREATE SEQUENCE s2.seq INCREMENT 5;
CREATE FUNCTION s1.f(a int) RETURNS int LANGUAGE sql AS 'SELECT a + (SELECT count(*)::int FROM s1.t)';
CREATE FUNCTION s2.f(a int) RETURNS int LANGUAGE sql AS 'SELECT a + (SELECT count(*)::int FROM s2.t)';
CREATE FUNCTION s1.f(a text) RETURNS text LANGUAGE sql AS 'SELECT a';
CREATE FUNCTION s1.g() RETURNS int LANGUAGE sql AS 'SELECT 1';
CREATE FUNCTION s2.g() RETURNS int LANGUAGE sql AS 'SELECT 2';
CREATE FUNCTION s1.tf() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';
CREATE FUNCTION s2.tf() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';
CREATE TRIGGER trg BEFORE INSERT ON s1.t FOR EACH ROW EXECUTE FUNCTION s1.tf();
CREATE TRIGGER trg BEFORE INSERT ON s2.wide FOR EACH ROW EXECUTE FUNCTION s2.tf();
)";

class ObjectComparison : public SqlToolsTest {
 protected:
  void SetUp() override {
    SqlToolsTest::SetUp();
    // A fatal failure in the base SetUp ends that function but not this one, so it has to be asked
    // for before the server is used.
    if (HasFailure()) return;
    RegisterObjectEditors();
    // The table editors are not registered in this fixture. Tables and triggers are written by
    // these two functions instead, while kinds such as indexes stay without a script unless a test
    // sets one.
    Neighbours.frmTable.GetScript = writeTable;
    Neighbours.frmTrigger.GetScript = writeTrigger;
    observer().exec(kObjects);
    // A run stores the window's check boxes here, so each test has to start again from all four
    // results shown.
    CompOption = {true, true, true, true};
    // These differ from what a comparison writes with (no schema names, no indexes, no rows). An
    // option the run failed to put back therefore shows up in expectOptionsBack(), which expects
    // exactly these values; change both together.
    ScriptOption.Owner = 0;
    ScriptOption.Index = true;
    ScriptOption.Insert = true;
  }

  TfrmComp* open() { return static_cast<TfrmComp*>(TfrmComp::Create(form)); }

  // The names are typed, not picked, so the drop-down lists need not have been filled from the
  // server before.
  static void choose(TfrmComp* window, const QString& schema1, const QString& schema2) {
    window->cmbSchema1->setEditText(schema1);
    window->cmbSchema2->setEditText(schema2);
  }

  // Buttons pressed earlier stay pressed. With none pressed at all, a run takes every kind that
  // has a script.
  static void press(TfrmComp* window, std::initializer_list<QToolButton*> buttons) {
    for (QToolButton* button : buttons) button->setChecked(true);
  }

  // Rows as "kind name(補足①) schema: result", each once.
  static std::set<std::string> rowsOf(const TfrmComp* window) {
    // Equal rows become one here, so a row listed twice would go unnoticed; tests that care about
    // the number look at ItemCount() as well.
    const std::multiset<std::string> rows = CompRows(window);
    return {rows.begin(), rows.end()};
  }

  // The list's columns are 0 schema, 1 kind, 2 and 3 the two supplements, 4 the result, 5 and 6
  // the object ids on side 1 and side 2. The first supplement has to match exactly: a function
  // with arguments or a trigger is not found unless extra names its arguments or its table. Null
  // when no row fits.
  static const TqoListItem* row(const TfrmComp* window, const QString& kind, const QString& name,
                                const QString& extra = {}) {
    for (int i = 0; i < window->lstComp->ItemCount(); ++i) {
      const TqoListItem* item = window->lstComp->Item(i);
      if (item->SubItem(1) == kind && item->Caption() == name && item->SubItem(2) == extra)
        return item;
    }
    return nullptr;
  }

  void expectOptionsBack() const {
    EXPECT_EQ(ScriptOption.Owner, 0);
    EXPECT_TRUE(ScriptOption.Index);
    EXPECT_TRUE(ScriptOption.Insert);
    // Null means that no override cursor is left on the stack: each wait cursor the run set was
    // taken back, also after an error or a stop.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  }

  // The signature needs its argument types, since s1.f(int) and s1.f(text) are two functions with
  // different oids.
  QString oidOf(const std::string& signature) const {
    return QString::fromStdString(
        observer().scalar("SELECT '" + signature + "'::regprocedure::oid"));
  }
};

TEST_F(ObjectComparison, DomainsCompareByTheirTexts) {
  // After the schema names are stripped the two code domains read the same, the qty domains still
  // differ in their default (0 and 1), and d1 has no partner.
  observer().exec(
      "CREATE DOMAIN s1.code AS text CHECK (VALUE <> ''); "
      "CREATE DOMAIN s2.code AS text CHECK (VALUE <> ''); "
      "CREATE DOMAIN s1.qty AS int DEFAULT 0; CREATE DOMAIN s2.qty AS int DEFAULT 1; "
      "CREATE DOMAIN s1.d1 AS int");
  TfrmComp* window = open();
  choose(window, "s1", "s2");
  press(window, {window->btnDomain});
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  window->btnExecClick();
  EXPECT_EQ(rowsOf(window),
            (std::set<std::string>{"DOMAIN code() s1: 内容一致", "DOMAIN qty() s1: 内容不一致",
                                   "DOMAIN d1() s1: 比較先１にのみ存在"}));
  ASSERT_TRUE(row(window, "DOMAIN", "qty"));
  EXPECT_EQ(row(window, "DOMAIN", "qty")->ImageIndex(), ot::Domain);
}

TEST_F(ObjectComparison, TwoSchemasPairByNameAndCompareScriptsWithoutTheirSchemas) {
  TfrmComp* window = open();
  screenshot(window, "fcomp-empty.png");
  choose(window, "s1", "s2");
  press(window, {window->btnTable, window->btnFunc, window->btnSeq, window->btnTrigger});
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  // Called directly, outside the event loop, the run is over when this returns, so the result can
  // be read at once.
  window->btnExecClick();
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.asked()[0].Text, "オブジェクト比較を終了しました。");

  // A pair is shown once, under side 1's schema. The two triggers share their name but hang on
  // different tables, t and wide, so they do not pair and each gives a one-sided row.
  const std::set<std::string> expected = {
      "TABLE t() s1: 内容一致",
      "TABLE wide() s1: 内容不一致",
      "TABLE only2() s2: 比較先２にのみ存在",
      "SEQUENCE seq() s1: 内容一致",
      "FUNCTION f(int4) s1: 内容一致",  // each body names its own schema
      "FUNCTION f(text) s1: 比較先１にのみ存在",
      "FUNCTION g() s1: 内容不一致",
      "FUNCTION tf() s1: 内容一致",
      "TRIGGER trg(t) s1: 比較先１にのみ存在",
      "TRIGGER trg(wide) s2: 比較先２にのみ存在",
  };
  EXPECT_EQ(rowsOf(window), expected);

  const TqoListItem* f = row(window, "FUNCTION", "f", "int4");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->ImageIndex(), ot::Function);
  EXPECT_EQ(f->SubItem(3), "int4");
  EXPECT_EQ(f->SubItem(5), oidOf("s1.f(int)"));
  EXPECT_EQ(f->SubItem(6), oidOf("s2.f(int)"));
  const TqoListItem* only1 = row(window, "FUNCTION", "f", "text");
  ASSERT_TRUE(only1);
  EXPECT_EQ(only1->SubItem(6), "-1");
  // A table's ids are -1 on both sides although it exists on both. An id of -1 therefore does not
  // by itself say that the object is missing there; the result column does.
  const TqoListItem* table = row(window, "TABLE", "t");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->SubItem(5), "-1");
  EXPECT_EQ(table->SubItem(6), "-1");
  expectOptionsBack();
  EXPECT_EQ(CompOption.Only2, true);
  EXPECT_TRUE(window->actCopy->isEnabled());
  screenshot(window, "fcomp-result.png");
}

TEST_F(ObjectComparison, AMaterializedViewComparesByItsDefinitionNotByWhetherItIsLoaded) {
  // This editor belongs to the table editors, which SetUp does not register, so its script
  // function is set by hand. It has to be there before the window runs.
  Neighbours.frmMView.GetScript = &TfrmMView::GetScript;
  // The same view loaded on one side and made WITH NO DATA on the other; a second pair that
  // differs in its query stays different whatever its load state.
  observer().exec(
      "CREATE MATERIALIZED VIEW s1.mv AS SELECT id, name FROM s1.t;"
      "CREATE MATERIALIZED VIEW s2.mv AS SELECT id, name FROM s2.t WITH NO DATA;"
      "CREATE MATERIALIZED VIEW s1.other AS SELECT id FROM s1.t WITH NO DATA;"
      "CREATE MATERIALIZED VIEW s2.other AS SELECT name FROM s2.t;");
  TfrmComp* window = open();
  choose(window, "s1", "s2");
  press(window, {window->btnMView});
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  window->btnExecClick();
  const std::set<std::string> expected = {
      "MATERIALIZED VIEW mv() s1: 内容一致",
      "MATERIALIZED VIEW other() s1: 内容不一致",
  };
  EXPECT_EQ(rowsOf(window), expected);
  expectOptionsBack();
}

TEST_F(ObjectComparison, AllSchemasOfTwoDatabasesPairOnlyWithinTheSameSchema) {
  ScratchDatabase other("tvx_comp2");
  // Set against the sequences of the first database, s1.seq agrees (5 and 5), s2.seq differs (5
  // and 7) and s3.seq has no partner. Pairing without regard to schema would instead let the last
  // candidate win.
  other.session().exec(
      "CREATE SCHEMA s1; CREATE SCHEMA s2; CREATE SCHEMA s3;"
      "CREATE SEQUENCE s1.seq INCREMENT 5; CREATE SEQUENCE s2.seq INCREMENT 7;"
      "CREATE SEQUENCE s3.seq INCREMENT 5;");
  auto* second = new TfrmObject(main.get(), host(), port(), QString::fromStdString(other.name()),
                                QString(), user(), password());
  TfrmComp* window = open();
  window->cmbDBName2->setCurrentIndex(window->cmbDBName2->findText(second->ConnectionText()));
  // The change handler is called by hand. OwnerForm2() then shows whether the window took the
  // second connection as its side 2.
  window->cmbDBName2Change();
  ASSERT_EQ(window->OwnerForm2(), second);
  EXPECT_EQ(window->cmbSchema2->currentText(), "(全て)");
  // Sequences only: every schema includes the system's own, with thousands of functions.
  press(window, {window->btnSeq});
  window->chkOnly1->setChecked(false);
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  window->btnExecClick();

  // The scripts keep their schemas; only objects of the same schema pair.
  const std::set<std::string> expected = {
      "SEQUENCE seq() s1: 内容一致",
      "SEQUENCE seq() s2: 内容不一致",
      "SEQUENCE seq() s3: 比較先２にのみ存在",
  };
  EXPECT_EQ(rowsOf(window), expected);
  EXPECT_FALSE(CompOption.Only1);

  // The window closes when a place it compares disappears.
  QPointer<TfrmComp> guard(window);
  second->close();
  QApplication::processEvents();
  EXPECT_TRUE(guard.isNull());
}

TEST_F(ObjectComparison, ResultFiltersAndInputChecks) {
  TfrmComp* window = open();
  choose(window, "s1", "s2");
  press(window, {window->btnFunc});
  window->chkNotEqurl->setChecked(false);
  window->chkOnly1->setChecked(false);
  window->chkOnly2->setChecked(false);
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  window->btnExecClick();
  EXPECT_EQ(rowsOf(window),
            std::set<std::string>({"FUNCTION f(int4) s1: 内容一致", "FUNCTION tf() s1: 内容一致"}));

  struct Check {
    std::function<void()> setUp;
    QString warning;
  };
  // The checks build on each other and must stay in this order: the second ticks the box again
  // that the first cleared, the third restores side 1's schema before it empties side 2's, and the
  // last makes both sides s2 of the same connection.
  const Check checks[] = {
      {[&] { window->chkEqurl->setChecked(false); }, "表示するオブジェクト条件を指定して下さい。"},
      {[&] {
         window->chkEqurl->setChecked(true);
         choose(window, "", "s2");
       },
       "比較先１のスキーマを指定して下さい。"},
      {[&] { choose(window, "s1", ""); }, "比較先２のスキーマを指定して下さい。"},
      {[&] { choose(window, "s2", "s2"); }, "比較先が同一の場所を示しています。"},
  };
  for (const Check& check : checks) {
    check.setUp();
    prompts.answer(IDOK);
    window->btnExecClick();
    EXPECT_EQ(prompts.asked().last().Text, check.warning);
    EXPECT_EQ(prompts.asked().last().Icon, TPromptIcon::Warning);
  }
  // None of the refused runs touched the list.
  EXPECT_EQ(window->lstComp->ItemCount(), 2);
}

TEST_F(ObjectComparison, SchemaListsComeFromEachSideAndTheSizeIsKept) {
  TfrmComp* window = open();
  window->cmbSchema2->setEditText("s2");
  // Opening the list fetches the schemas. The text typed before must survive that, although
  // filling a combo box can easily change its current entry.
  window->cmbSchema2->showPopup();
  window->cmbSchema2->hidePopup();
  ASSERT_GT(window->cmbSchema2->count(), 2);
  EXPECT_EQ(window->cmbSchema2->itemText(0), "(全て)");
  EXPECT_GE(window->cmbSchema2->findText("s1"), 1);
  EXPECT_EQ(window->cmbSchema2->currentText(), "s2");

  window->resize(910, 610);
  window->SaveWindowSettings();
  window->Close();
  TfrmComp* next = open();
  EXPECT_EQ(next->size(), QSize(910, 610));
}

TEST_F(ObjectComparison, KindsWithoutScriptsAreNotComparedAtAll) {
  // Taken away before the window is made, as its buttons are expected to show what can be
  // scripted.
  Neighbours.frmTable.GetScript = nullptr;
  TfrmComp* window = open();
  EXPECT_FALSE(window->btnTable->isEnabled());
  EXPECT_FALSE(window->btnIndex->isEnabled());  // no index editor is registered here
  EXPECT_TRUE(window->btnSeq->isEnabled());
  // No kind is pressed, so the run takes all that are left. The trigger on t is compared although
  // its table is not: leaving out a kind does not take away the objects that depend on it.
  choose(window, "s1", "s2");
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  window->btnExecClick();
  EXPECT_EQ(row(window, "TABLE", "t"), nullptr);
  EXPECT_EQ(row(window, "TABLE", "only2"), nullptr);
  EXPECT_NE(row(window, "SEQUENCE", "seq"), nullptr);
  EXPECT_NE(row(window, "TRIGGER", "trg", "t"), nullptr);
}

TEST_F(ObjectComparison, AFailingScriptEndsTheRunWithItsErrorAndOptionsBack) {
  // A batch that is made without trouble and fails at the first script it writes.
  struct Broken : TScriptBatch {
    bool Write(const TObjectRow&, QIODevice&) override { throw Exception("ERROR: broken script"); }
  };
  struct Case {
    const char* what;
    std::function<void()> breakIt;
  };
  const Case cases[] = {
      {"the script constructor of an object read by itself",
       [] {
         // Without a batch function the run has each object written by GetScript, which is the
         // road this case wants to fail.
         Neighbours.frmSeq.GetScripts = nullptr;
         Neighbours.frmSeq.GetScript = [](TfrmObject*, const QString&, const QString&, QIODevice&) {
           throw Exception("ERROR: broken script");
         };
       }},
      {"reading the kind's facts at once",
       [] {
         Neighbours.frmSeq.GetScripts = [](TfrmObject*, const std::vector<TObjectRow>&,
                                           const TScriptOption&) -> std::unique_ptr<TScriptBatch> {
           throw Exception("ERROR: broken script");
         };
       }},
      {"writing a script from the facts read at once",
       [] {
         Neighbours.frmSeq.GetScripts = [](TfrmObject*, const std::vector<TObjectRow>&,
                                           const TScriptOption&) {
           return std::unique_ptr<TScriptBatch>(std::make_unique<Broken>());
         };
       }},
  };
  // Each case replaces functions of the sequence editor. Starting from this copy keeps the null
  // GetScripts of the first case out of the later ones.
  const TNeighbours registered = Neighbours;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Neighbours = registered;
    c.breakIt();
    TfrmComp* window = open();
    choose(window, "s1", "s2");
    press(window, {window->btnSeq});
    try {
      // The step below the button's handler, called directly so that its exception arrives in this
      // test.
      window->CompareObjectLists();
      ADD_FAILURE() << "the run went on";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "ERROR: broken script");
    }
    expectOptionsBack();
    // An error is no stop of the user's.
    EXPECT_FALSE(window->lblStopped->isVisibleTo(window));
    window->Close();
  }
}

// The functions' batch of a run, whose Nth script written (Nth counted from 1; 0: as the batch is
// made, before anything is read) presses Esc where the focus is (in Window when nothing has it).
// In a job the events then get their turn, as they do between the run's steps.
void PressEscAtScript(QWidget* window, int nth) {
  // The count is shared by every batch made during a run, for both sides, and outlives this
  // function: the lambdas below hold it for as long as they are registered.
  auto scripts = std::make_shared<int>(0);
  const TScriptBatchOf batchOf = Neighbours.frmSource.GetScripts;
  ASSERT_TRUE(batchOf);
  struct Pressing : TScriptBatch {
    std::unique_ptr<TScriptBatch> batch;
    std::function<void()> written;
    bool Write(const TObjectRow& row, QIODevice& stream) override {
      // Counted and pressed before the real batch writes, so the script in question is still
      // written after the key is posted.
      written();
      return batch->Write(row, stream);
    }
  };
  const auto press = [window = QPointer<QWidget>(window)] {
    QWidget* focus = QApplication::focusWidget();
    // Posted, not sent: the key waits in the event queue until the run lets events be handled, as
    // a real key press would. The queue takes over the event object.
    QCoreApplication::postEvent(focus ? focus : window.data(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
    if (jobs::CanSuspend()) jobs::Yield();
  };
  Neighbours.frmSource.GetScripts = [=](TfrmObject* owner, const std::vector<TObjectRow>& rows,
                                        const TScriptOption& options) {
    // Before batchOf, hence before any definition is read. The count starts at 1 for the first
    // script, so 0 cannot match there and the key is pressed nowhere else.
    if (nth == 0) press();
    auto pressing = std::make_unique<Pressing>();
    pressing->batch = batchOf(owner, rows, options);
    pressing->written = [=] {
      if (++*scripts == nth) press();
    };
    return std::unique_ptr<TScriptBatch>(std::move(pressing));
  };
}

TEST_F(ObjectComparison, EscKeepsTheRowsFoundShowsNoMessageAndTheWindowSaysItStopped) {
  struct Case {
    const char* what;
    int nth;  // the script written when Esc is pressed
    int rows;
  };
  const Case cases[] = {
      // With the first pair's second script: that pair's row stays, no one-sided rows.
      {"while the pairs are compared", 2, 1},
      // Before any script: nothing compared.
      {"while the definitions are read", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TScriptBatchOf batchOf = Neighbours.frmSource.GetScripts;
    TfrmComp* window = open();
    PressEscAtScript(form, c.nth);
    choose(window, "s1", "s2");
    press(window, {window->btnFunc});
    ScriptedPrompts prompts;  // no completion message
    window->btnExecClick();
    EXPECT_EQ(prompts.count(), 0);
    EXPECT_EQ(window->lstComp->ItemCount(), c.rows);
    EXPECT_TRUE(window->lblStopped->isVisibleTo(window));
    EXPECT_TRUE(window->lblStopped->text().contains("中断"))
        << window->lblStopped->text().toStdString();
    expectOptionsBack();

    // A run to its end says nothing of a stop.
    Neighbours.frmSource.GetScripts = batchOf;
    prompts.answer(IDOK);
    window->btnExecClick();
    EXPECT_EQ(prompts.count(), 1);
    EXPECT_FALSE(window->lblStopped->isVisibleTo(window));
    // The functions of the two schemas give four rows: f(int4), g and tf as pairs, and f(text) on
    // side 1 alone.
    EXPECT_EQ(window->lstComp->ItemCount(), 4);
    window->Close();
  }
}

// Run as the user runs it, from its button with the event loop running, the comparison is a job
// of its window: Esc there stops it as it does outside a job, and the window says so.
TEST_F(ObjectComparison, AsAJobOfItsWindowItStopsOnEscInIt) {
  TfrmComp* window = open();
  // The key goes to the widget that has the focus, so the window has to be shown and active and
  // its list focused for Esc to arrive inside it.
  window->MdiWindow()->showMaximized();
  QApplication::setActiveWindow(main.get());
  window->lstComp->setFocus();
  choose(window, "s1", "s2");
  press(window, {window->btnFunc});
  PressEscAtScript(window, 2);
  ScriptedPrompts none;
  bool job = false, started = false;
  QEventLoop loop;
  // Started from within the loop, since that is what makes the run a job; StartsJob() is asked at
  // the same place, directly before the button is triggered.
  QTimer::singleShot(0, &loop, [&] {
    job = jobs::StartsJob();
    window->btnExec->trigger();
    started = true;
  });
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    // No job is running before the button is triggered either. Without started the loop could end
    // before the comparison began.
    if (started && jobs::Running() == 0) loop.quit();
  });
  look.start(5);
  // A bound for a run that does not end. The loop then quits with the job still running, and the
  // check of Running() below fails instead of the test hanging.
  QTimer::singleShot(WaitLimit(60000), &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_TRUE(job);
  EXPECT_EQ(jobs::Running(), 0);
  EXPECT_EQ(none.count(), 0) << (none.count() ? describe(none.asked()[0]) : "");
  EXPECT_EQ(window->lstComp->ItemCount(), 1);
  EXPECT_TRUE(window->lblStopped->isVisibleTo(window));
  expectOptionsBack();
  screenshot(window, "fcomp-stopped.png");
}

TEST_F(ObjectComparison, RowsOpenTheirObjectsInTheComparedPlaces) {
  struct Opened {
    TfrmObject* owner;
    QString schema, name, table;
    int kind, oid;
  };
  // The functions registered below note what they are asked to open and return null, so no editor
  // window is made.
  auto opened = std::make_shared<QList<Opened>>();
  Neighbours.frmSource.Create = [opened](TfrmObject* o, const QString& s, const QString& n, int k,
                                         TOpenMode, int oid) -> TqoForm* {
    opened->append({o, s, n, {}, k, oid});
    return nullptr;
  };
  // A trigger is opened by schema, name and table. No kind or oid is passed, so the record gets
  // ot::Trigger and -1 from here.
  Neighbours.frmTrigger.Create = [opened](TfrmObject* o, const QString& s, const QString& n,
                                          TOpenMode, const QString& t) -> TqoForm* {
    opened->append({o, s, n, t, ot::Trigger, -1});
    return nullptr;
  };
  TfrmComp* window = open();
  choose(window, "s1", "s2");
  press(window, {window->btnFunc, window->btnTrigger});
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  window->btnExecClick();
  // A later change of the schema texts does not move the rows' objects.
  choose(window, "public", "public");

  auto select = [&](const QString& kind, const QString& name, const QString& extra) {
    const TqoListItem* item = row(window, kind, name, extra);
    ASSERT_TRUE(item);
    window->lstComp->Item(item->Index())->SetSelected(true);
  };
  select("FUNCTION", "f", "int4");
  select("TRIGGER", "trg", "wide");  // on side 2 only
  // Opens side 1's objects. The trigger on wide has none there and is passed over, which leaves
  // one call for two selected rows. The selection is cleared afterwards, so the rows have to be
  // selected again for the next command.
  window->mnuOpen1Click();
  ASSERT_EQ(opened->size(), 1);
  EXPECT_EQ((*opened)[0].schema, "s1");
  EXPECT_EQ((*opened)[0].oid, oidOf("s1.f(int)").toInt());
  EXPECT_EQ(window->lstComp->SelCount(), 0);

  opened->clear();
  select("FUNCTION", "f", "int4");
  select("TRIGGER", "trg", "wide");
  // Opens both sides: f in s1, f in s2 and the trigger, which exists in s2 alone, make three calls
  // in this order.
  window->mnuOpenClick();
  ASSERT_EQ(opened->size(), 3);
  EXPECT_EQ((*opened)[1].schema, "s2");
  EXPECT_EQ((*opened)[1].oid, oidOf("s2.f(int)").toInt());
  EXPECT_EQ((*opened)[2].kind, ot::Trigger);
  EXPECT_EQ((*opened)[2].schema, "s2");
  EXPECT_EQ((*opened)[2].table, "wide");
  EXPECT_EQ((*opened)[2].oid, -1);
}

TEST_F(ObjectComparison, ListOutputToAWorkbookAndTheClipboard) {
  TfrmComp* window = open();
  EXPECT_FALSE(window->actExcel->isEnabled());
  choose(window, "s1", "s2");
  press(window, {window->btnSeq, window->btnFunc});
  window->chkOnly1->setChecked(false);
  window->chkNotEqurl->setChecked(false);
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  window->btnExecClick();

  const QString dir = currentEnvironment().root() + "/comp/";
  AppOption.ExcelDir = currentEnvironment().root() + "/";
  AppOption.ExcelExt = ".XLSX";
  prompts.answer(IDOK);
  QString proposed;
  // Prepared before the action is triggered, because the file dialog blocks inside trigger() until
  // this function has filled in the name and accepted it.
  whenModal([&](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    proposed = files->findChild<QLineEdit*>("fileNameEdit")->text();
    files->findChild<QLineEdit*>("fileNameEdit")->setText(dir + "result.xlsx");
    QMetaObject::invokeMethod(files, "accept");
  });
  window->actExcel->trigger();
  EXPECT_EQ(proposed, "OBJECTCOMP.XLSX");
  EXPECT_EQ(prompts.asked().last().Text, "ファイルに出力しました。");
  // The folder chosen in the dialog replaces the one set above and is kept for the next output.
  EXPECT_EQ(AppOption.ExcelDir, dir);
  {
    TExcelApplication excel = TExcelApplication::Create();
    TExcelWorksheet sheet = excel.Workbooks().Open(dir + "result.xlsx").ActiveSheet();
    // g and f(text) are filtered out by the two cleared boxes. The rest is in order of name across
    // the kinds, with a function's argument types and its return type as the two supplements.
    const QStringList expected[] = {
        {"オブジェクト名", "スキーマ", "タイプ", "補足①", "補足②", "比較結果"},
        {"f", "s1", "FUNCTION", "int4", "int4", "内容一致"},
        {"seq", "s1", "SEQUENCE", "", "", "内容一致"},
        {"tf", "s1", "FUNCTION", "", "trigger", "内容一致"},
    };
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 6; ++c)
        EXPECT_EQ(sheet.Cells(r + 1, c + 1).Value().toString(), expected[r][c]) << r << "," << c;
    EXPECT_FALSE(sheet.Cells(1, 7).Value().isValid());  // no object-id columns
    excel.Quit();
  }

  AppOption.PasteDialog = true;
  AppOption.PasteColumn = 0;
  prompts.answer(IDYES, {true}).answer(IDOK);
  window->actCopyExecute();
  EXPECT_EQ(AppOption.PasteColumn, 1);
  // The copy has neither the headings nor the object ids. An empty supplement leaves nothing
  // between its commas, and every row, the last one too, ends with \r\n.
  EXPECT_EQ(QApplication::clipboard()->text(),
            "f,s1,FUNCTION,int4,int4,内容一致\r\n"
            "seq,s1,SEQUENCE,,,内容一致\r\n"
            "tf,s1,FUNCTION,,trigger,内容一致\r\n");

  prompts.answer(IDNO, {false});
  // A text of its own, so that a clipboard left alone can be told from one written again with the
  // same rows.
  QApplication::clipboard()->setText("kept");
  window->actCopyExecute();
  EXPECT_EQ(QApplication::clipboard()->text(), "kept");
}

TEST_F(ObjectComparison, WhatTheServerMadeItselfIsNoObjectOfEitherSide) {
  // One side holds an extension and a range type: the extension's members and the functions
  // the server made for the range type are not the schema's own objects; the type is.
  observer().exec(
      "CREATE EXTENSION pg_trgm SCHEMA s1;"
      "CREATE TYPE s1.band AS RANGE (subtype = numeric);");
  TfrmComp* window = open();
  choose(window, "s1", "s2");
  press(window, {window->btnFunc, window->btnType});
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  window->btnExecClick();
  // The functions of the extension and the range type's constructors exist in s1 alone. If they
  // counted as the schema's own, each would add a row saying that it exists on side 1 only.
  const std::set<std::string> expected = {
      "FUNCTION f(int4) s1: 内容一致",      "FUNCTION f(text) s1: 比較先１にのみ存在",
      "FUNCTION g() s1: 内容不一致",        "FUNCTION tf() s1: 内容一致",
      "TYPE band() s1: 比較先１にのみ存在",
  };
  EXPECT_EQ(rowsOf(window), expected);
}

}  // namespace
}  // namespace tvxtest
