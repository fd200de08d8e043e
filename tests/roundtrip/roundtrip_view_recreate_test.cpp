// A column moved in a table that views read, through the real table editor on the server: the
// table is made anew, and with it every view and materialized view over it and over them, each
// with its owner, privileges, comments, options, rules, triggers and indexes, and the rule of
// another table that writes into it. Afterwards the dump and the rows equal those of a database
// built directly in the state the change asked for.
#include "roundtrip/roundtrip_fixture.h"

#include "controls/qogrid.h"
#include "editors/tables/ftable.h"
#include "services/qosub_options.h"
#include "workspace/errorstop.h"
#include "workspace/fddlexec.h"

#include <QCoreApplication>
#include <QPointer>

namespace tvxtest::roundtrip {
namespace {

// {COLUMNS} is the table's list of columns, so that the expected state is built from the same
// text.
constexpr const char* kFixture = R"SQL(
CREATE TABLE {S}.base (
{COLUMNS},
  CONSTRAINT base_pk PRIMARY KEY (id)
);
INSERT INTO {S}.base (id, code, qty, note) VALUES (1, 'a', 2, 'x'), (2, 'b''s', 5, NULL);
CREATE VIEW {S}."v a'b" AS SELECT id, code, qty FROM {S}.base WHERE qty > 0;
COMMENT ON VIEW {S}."v a'b" IS 'ビュー';
COMMENT ON COLUMN {S}."v a'b".code IS '列';
CREATE VIEW {S}.v_two WITH (security_barrier = true) AS
  SELECT id, code FROM {S}."v a'b" WHERE id > 0 WITH LOCAL CHECK OPTION;
CREATE VIEW {S}.v_top AS
  SELECT t.code, count(*) AS n FROM {S}.v_two t JOIN {S}.base b ON b.id = t.id GROUP BY t.code;
GRANT SELECT ON {S}."v a'b" TO {R};
GRANT SELECT, INSERT ON {S}.v_two TO {R} WITH GRANT OPTION;
ALTER VIEW {S}.v_top OWNER TO {R};
CREATE RULE "ins a'b" AS ON INSERT TO {S}."v a'b" DO INSTEAD
  INSERT INTO {S}.base (id, code, qty) VALUES (new.id, new.code, new.qty);
COMMENT ON RULE "ins a'b" ON {S}."v a'b" IS 'ルール';
CREATE FUNCTION {S}.top_ins() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
CREATE TRIGGER "top ins" INSTEAD OF INSERT ON {S}.v_top FOR EACH ROW
  EXECUTE FUNCTION {S}.top_ins();
COMMENT ON TRIGGER "top ins" ON {S}.v_top IS 'トリガー';
CREATE MATERIALIZED VIEW {S}.mv AS SELECT code, qty FROM {S}.base;
CREATE INDEX mv_code ON {S}.mv (code);
COMMENT ON MATERIALIZED VIEW {S}.mv IS 'マテリアライズドビュー';
GRANT SELECT ON {S}.mv TO {R};
CREATE TABLE {S}.audit (id int);
CREATE RULE audit_copy AS ON INSERT TO {S}.audit DO ALSO
  INSERT INTO {S}.base (id, code, qty) VALUES (new.id + 1000, 'audit', 0);
)SQL";

constexpr const char* kColumns = "  id int NOT NULL,\n  code text,\n  qty int,\n  note text";
constexpr const char* kMoved = "  id int NOT NULL,\n  qty int,\n  code text,\n  note text";

// The rows of the table and of the materialized view, in a stable order.
constexpr const char* kRows =
    "SELECT (SELECT string_agg(format('%s %s %s %s', id, code, qty, note), ',' ORDER BY id) "
    "FROM {S}.base) || ' / ' || (SELECT string_agg(format('%s %s', code, qty), ',' ORDER BY "
    "code) FROM {S}.mv)";

std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
  const auto at = Text.find(From);
  if (at != std::string::npos) Text.replace(at, From.size(), To);
  return Text;
}

class ViewsOverATable : public EditorRoundTrip {
 protected:
  std::string fixture_;
  TCase case_{.Name = "views_over_a_table"};
};

TEST_F(ViewsOverATable, AMovedColumnBringsEveryViewBackAsItWas) {
  fixture_ = Replaced(kFixture, "{COLUMNS}", kColumns);
  case_.Fixture = fixture_.c_str();
  ASSERT_NO_FATAL_FAILURE(BuildOriginal(case_));
  expected_ = NewReplay(case_);
  RunSql(expected_->name(), Sql(Replaced(kFixture, "{COLUMNS}", kMoved)), ServerMajor());

  QPointer<TfrmTable> form = qobject_cast<TfrmTable*>(OriginalWindow()->OpenObject(
      ot::Table, Raw("{S}"), QStringLiteral("base"), omDefine, false, 0, -1, QString()));
  ASSERT_FALSE(form.isNull());
  for (int row = 1; row <= form->LastDataRow(); ++row)
    if (form->grdColumn->Cells(colName, row) == u"qty")
      form->grdColumn->FocusCell(colName, row, true);
  form->UpdateActions();
  form->actColUp->trigger();
  ASSERT_TRUE(form->IsRecreate());
  // A run that meets the server's error goes on to its end and its window closes: the test goes
  // on to say what differs instead of waiting for the user.
  RunWithoutErrorStop([&] { form->actCompile->trigger(); });
  EXPECT_FALSE(form->Modified()) << "the compile did not go through";

  const std::vector<TDifference> differences =
      CompareDumps(Dump(expected_->name(), case_), DumpOriginalNow(case_));
  EXPECT_TRUE(differences.empty()) << Describe(differences);
  EXPECT_EQ(db->session().scalar(Sql(kRows)), expected_->session().scalar(Sql(kRows)));
  EXPECT_EQ(db->session().scalar(Sql(kRows)), "1 a 2 x,2 b's 5  / a 2,b's 5");
  if (form) form->Close();
}

}  // namespace
}  // namespace tvxtest::roundtrip
