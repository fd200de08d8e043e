// The table editor's re-creation against pg_dump: a table with everything that hangs on it is
// compiled unchanged from its source page, or changed so that only a new table can take the
// change (a column moved; a column moved and given a type the server cannot convert in place),
// through the real editor window on the server. Afterwards the dump, the privileges and the rows
// equal those of a database built directly in the state the change asked for. What hangs on the
// table goes beyond its columns and constraints: the settings of its columns (statistics target,
// storage, options, compression), extended statistics, the publications it is a member of, its
// replica identity, the index it is clustered on, the states and comments of its rules,
// triggers, indexes and policies.
#include "roundtrip/roundtrip_fixture.h"

#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "editors/tables/ftable.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_options.h"
#include "support/prompts.h"
#include "workspace/fddlexec.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>

#include <functional>

namespace tvxtest::roundtrip {
namespace {

// The table and all that hangs on it. {COLUMNS} is its list of columns, so that the expected
// state of a change can be built from the same text.
constexpr const char* kFixture = R"SQL(
CREATE FUNCTION {S}."touch a'b"() RETURNS trigger LANGUAGE plpgsql
  AS $$BEGIN NEW.qty := coalesce(NEW.qty, 0); RETURN NEW; END$$;
CREATE TABLE {S}."t a'b" (
{COLUMNS},
  CONSTRAINT "pk;x" PRIMARY KEY ("Name", id),
  CONSTRAINT t_id_u UNIQUE (id),
  CONSTRAINT code_u UNIQUE (code) INCLUDE (qty) DEFERRABLE,
  CONSTRAINT ex EXCLUDE USING gist (r WITH &&) WHERE (qty > 0)
) WITH (fillfactor = 80, autovacuum_enabled = false);
ALTER TABLE {S}."t a'b" ADD CONSTRAINT nv CHECK (qty < 1000) NOT VALID;
COMMENT ON TABLE {S}."t a'b" IS 'テーブル''s';
COMMENT ON COLUMN {S}."t a'b"."Name" IS '名前';
COMMENT ON CONSTRAINT ex ON {S}."t a'b" IS 'ex';
CREATE INDEX "i a'b" ON {S}."t a'b" (lower("Name")) WHERE qty > 0;
CREATE TRIGGER "on a'b" BEFORE INSERT ON {S}."t a'b" FOR EACH ROW
  EXECUTE FUNCTION {S}."touch a'b"();
CREATE TRIGGER off_t BEFORE UPDATE ON {S}."t a'b" FOR EACH ROW EXECUTE FUNCTION {S}."touch a'b"();
ALTER TABLE {S}."t a'b" DISABLE TRIGGER off_t;
CREATE TRIGGER always_t BEFORE DELETE ON {S}."t a'b" FOR EACH ROW
  EXECUTE FUNCTION {S}."touch a'b"();
ALTER TABLE {S}."t a'b" ENABLE ALWAYS TRIGGER always_t;
CREATE INDEX "cl a'b" ON {S}."t a'b" (qty);
ALTER TABLE {S}."t a'b" CLUSTER ON "cl a'b";
ALTER TABLE {S}."t a'b" REPLICA IDENTITY USING INDEX t_id_u;
ALTER INDEX {S}."i a'b" ALTER COLUMN 1 SET STATISTICS 200;
COMMENT ON INDEX {S}."i a'b" IS '索引';
COMMENT ON TRIGGER off_t ON {S}."t a'b" IS 'トリガー';
CREATE RULE "r a'b" AS ON UPDATE TO {S}."t a'b" DO ALSO NOTIFY "t a'b";
ALTER TABLE {S}."t a'b" DISABLE RULE "r a'b";
COMMENT ON RULE "r a'b" ON {S}."t a'b" IS 'ルール';
ALTER TABLE {S}."t a'b" ALTER COLUMN code SET STATISTICS 500;
ALTER TABLE {S}."t a'b" ALTER COLUMN code SET STORAGE MAIN;
ALTER TABLE {S}."t a'b" ALTER COLUMN "Name" SET STORAGE EXTERNAL;
ALTER TABLE {S}."t a'b" ALTER COLUMN qty SET (n_distinct = -0.5);
CREATE STATISTICS {S}."st a'b" (ndistinct, dependencies) ON qty, code FROM {S}."t a'b";
COMMENT ON STATISTICS {S}."st a'b" IS '統計';
GRANT CREATE ON SCHEMA {S} TO {R};
ALTER STATISTICS {S}."st a'b" OWNER TO {R};
CREATE PUBLICATION "pub a'b" FOR TABLE {S}."t a'b" WITH (publish = 'insert');
ALTER TABLE {S}."t a'b" ENABLE ROW LEVEL SECURITY;
ALTER TABLE {S}."t a'b" FORCE ROW LEVEL SECURITY;
CREATE POLICY "p a'b" ON {S}."t a'b" FOR SELECT TO {R} USING (qty > 0);
COMMENT ON POLICY "p a'b" ON {S}."t a'b" IS 'ポリシー';
GRANT SELECT, INSERT ON {S}."t a'b" TO {R} WITH GRANT OPTION;
GRANT UPDATE ("Name", "a;b") ON {S}."t a'b" TO {R};
REVOKE TRUNCATE, DELETE ON {S}."t a'b" FROM CURRENT_USER;
CREATE TABLE {S}.ref (t_id int CONSTRAINT ref_fk REFERENCES {S}."t a'b" (id) ON DELETE CASCADE);
INSERT INTO {S}."t a'b" ("Name", qty, code, r, "a;b") VALUES
  ('a', 1.5, 'c1', '[1,2)', '10'), ('b''s', 0, NULL, NULL, '-3'), ('社員', 7, 'c3', '[5,9)', NULL);
INSERT INTO {S}.ref SELECT id FROM {S}."t a'b";
)SQL";

constexpr const char* kColumns =
    R"SQL(  id int GENERATED ALWAYS AS IDENTITY (START WITH 10 INCREMENT BY 2),
  ser serial,
  "Name" text COLLATE "C" NOT NULL DEFAULT 'x''y',
  qty numeric(10,2) CHECK (qty >= 0),
  code varchar(20),
  r int4range,
  doubled numeric GENERATED ALWAYS AS (qty * 2) STORED,
  "a;b" text)SQL";

std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
  const auto at = Text.find(From);
  if (at != std::string::npos) Text.replace(at, From.size(), To);
  return Text;
}

// What the table has only on newer servers: statistics targets of extended statistics (13),
// column compression and statistics on expressions (14), column lists and row filters of
// publications (15).
std::string Newer(int Major) {
  std::string sql;
  if (Major >= 13) sql += "ALTER STATISTICS {S}.\"st a'b\" SET STATISTICS 40;\n";
  if (Major >= 14)
    sql +=
        "ALTER TABLE {S}.\"t a'b\" ALTER COLUMN \"Name\" SET COMPRESSION pglz;\n"
        "CREATE STATISTICS {S}.st_expr ON (lower(\"Name\")), qty FROM {S}.\"t a'b\";\n";
  if (Major >= 15)
    sql +=
        "CREATE PUBLICATION pub_cols FOR TABLE {S}.\"t a'b\" (id, \"Name\", qty) WHERE (qty > 0)"
        " WITH (publish = 'insert');\n";
  return sql;
}

// A child of table inheritance with a key, REPLICA IDENTITY FULL and the mark of the index it is
// clustered on; its parent has another child, which the re-creation does not touch.
constexpr const char* kChildFixture = R"SQL(
CREATE TABLE {S}.parent (id int NOT NULL, note text DEFAULT 'p');
CREATE TABLE {S}.kid (
{COLUMNS},
  CONSTRAINT kid_pkey PRIMARY KEY (id)
) INHERITS ({S}.parent);
ALTER TABLE {S}.kid REPLICA IDENTITY FULL;
ALTER TABLE {S}.kid CLUSTER ON kid_pkey;
ALTER TABLE {S}.kid ALTER COLUMN b SET STATISTICS 0;
CREATE TABLE {S}.other_kid () INHERITS ({S}.parent);
INSERT INTO {S}.kid (id, note, a, b) VALUES (1, 'n', 2, 'x'), (2, NULL, NULL, 'y');
)SQL";

constexpr const char* kChildColumns = R"SQL(  a int,
  b text)SQL";

// The rows of every table of the schema (each its own, not its children's), as text in a
// stable order.
constexpr const char* kRowsQuery =
    "SELECT string_agg(format('%s: %s', c.relname, query_to_xml(format("
    "'SELECT * FROM ONLY %I.%I x ORDER BY x::text', n.nspname, c.relname), true, false, '')), "
    "E'\\n' ORDER BY c.relname) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE n.nspname = 'Sch a''b\"c;社員' AND c.relkind = 'r'";

struct TRecreation {
  const char* Name;
  // The table and what hangs on it; {COLUMNS} is its list of columns, so that the expected state
  // of a change can be built from the same text.
  const char* Fixture = kFixture;
  const char* Columns = kColumns;
  const char* Table = "t a'b";
  // What the user does in the open editor; it ends with the compile.
  std::function<void(TfrmTable*)> Change;
  // The table's columns as the change leaves them.
  std::string ExpectedColumns;
  // The compile was made from the source page: the rows wait in the backup table.
  bool FromSource = false;
};

void PrintTo(const TRecreation& R, std::ostream* Out) {
  *Out << R.Name;
}

// Moves the grid row of a column up by one, as the toolbar button does.
void MoveUp(TfrmTable* Form, const QString& Column) {
  for (int row = 1; row <= Form->LastDataRow(); ++row)
    if (Form->grdColumn->Cells(colName, row) == Column) {
      Form->grdColumn->FocusCell(colName, row, true);
      Form->UpdateActions();
      Form->actColUp->trigger();
      return;
    }
  ADD_FAILURE() << "no column " << Column.toStdString();
}

void SetType(TfrmTable* Form, const QString& Column, const QString& Type) {
  for (int row = 1; row <= Form->LastDataRow(); ++row)
    if (Form->grdColumn->Cells(colName, row) == Column) {
      Form->grdColumn->FocusCell(colType, row, true);
      TqoInplaceEditor* editor = Form->grdColumn->InplaceEditor();
      if (editor && !editor->isHidden())
        editor->setText(Type);
      else
        Form->grdColumn->SetEditText(colType, row, Type);
      return;
    }
  ADD_FAILURE() << "no column " << Column.toStdString();
}

const TRecreation kRecreations[] = {
    {.Name = "unchanged_from_the_source_page",
     .Change =
         [](TfrmTable* Form) {
           Form->SetActivePage(Form->tabSource);
           ScriptedPrompts prompts;
           prompts.answer(IDYES);  // the rows wait in a backup table
           Form->actCompile->trigger();
         },
     .ExpectedColumns = kColumns,
     .FromSource = true},
    {.Name = "a_column_moved",
     .Change =
         [](TfrmTable* Form) {
           MoveUp(Form, "code");
           Form->actCompile->trigger();
         },
     .ExpectedColumns =
         Replaced(kColumns, "  qty numeric(10,2) CHECK (qty >= 0),\n  code varchar(20),",
                  "  code varchar(20),\n  qty numeric(10,2) CHECK (qty >= 0),")},
    {.Name = "a_column_moved_to_a_type_without_an_assignment_cast",
     .Change =
         [](TfrmTable* Form) {
           MoveUp(Form, "a;b");
           SetType(Form, "a;b", "integer");
           Form->actCompile->trigger();
         },
     .ExpectedColumns = Replaced(
         kColumns, "  doubled numeric GENERATED ALWAYS AS (qty * 2) STORED,\n  \"a;b\" text",
         "  \"a;b\" integer,\n  doubled numeric GENERATED ALWAYS AS (qty * 2) STORED")},
    {.Name = "a_column_of_a_child_table_moved",
     .Fixture = kChildFixture,
     .Columns = kChildColumns,
     .Table = "kid",
     .Change =
         [](TfrmTable* Form) {
           MoveUp(Form, "b");
           Form->actCompile->trigger();
         },
     .ExpectedColumns = "  b text,\n  a int"},
};

class TableRecreation : public EditorRoundTrip, public ::testing::WithParamInterface<TRecreation> {
 protected:
  static std::string Rows(const ScratchDatabase& Database) {
    return Database.session().scalar(kRowsQuery);
  }

  // The case of the original, alive until the harness has cleaned up after it.
  std::string fixture_;
  TCase built_;
};

TEST_P(TableRecreation, KeepsTheDumpPrivilegesAndRows) {
  const TRecreation& change = GetParam();
  // Rows of another table that point at the table's rows would stop a source-page compile, which
  // leaves the table empty: there the other table has none.
  const std::string refRows = "INSERT INTO {S}.ref SELECT id FROM {S}.\"t a'b\";";
  const bool main = std::string(change.Fixture) == kFixture;
  const auto fixture = [&](const std::string& columns) {
    const std::string text =
        Replaced(change.Fixture, "{COLUMNS}", columns) + (main ? Newer(ServerMajor()) : "");
    return change.FromSource ? Replaced(text, refRows, "") : text;
  };
  fixture_ = fixture(change.Columns);
  const TCase before{.Name = change.Name, .Fixture = "", .Steps = {}};
  built_ = before;
  built_.Fixture = fixture_.c_str();
  ASSERT_NO_FATAL_FAILURE(BuildOriginal(built_));
  const std::string rowsBefore = Rows(*db);

  // The state the change asks for, built directly.
  expected_ = NewReplay(before);
  RunSql(expected_->name(), Sql(fixture(change.ExpectedColumns)), ServerMajor());

  QPointer<TfrmTable> form = qobject_cast<TfrmTable*>(OriginalWindow()->OpenObject(
      ot::Table, Raw("{S}"), QString::fromUtf8(change.Table), omDefine, false, 0, -1, QString()));
  ASSERT_FALSE(form.isNull());
  change.Change(form);
  EXPECT_FALSE(form->Modified()) << "the compile did not go through";

  TDump after = Dump(db->name(), before);
  // A compile from the source page leaves the rows in a backup table of the table's name and the
  // time: that table is the one difference, and it holds the rows the table had.
  const QRegularExpression backup(QStringLiteral("t a'b_[0-9]{10}"));
  QString backupName;
  if (change.FromSource) {
    for (auto it = after.begin(); it != after.end();) {
      const QRegularExpressionMatch m = backup.match(QString::fromStdString(it->Key));
      if (m.hasMatch()) {
        backupName = m.captured();
        it = after.erase(it);
      } else {
        ++it;
      }
    }
    ASSERT_FALSE(backupName.isEmpty()) << "no backup table";
  }
  const std::vector<TDifference> differences = CompareDumps(Dump(expected_->name(), before), after);
  EXPECT_TRUE(differences.empty()) << Describe(differences);

  if (change.FromSource) {
    PgConn connection = db->connect();
    EXPECT_EQ(connection.scalar(Sql("SELECT count(*) FROM {S}.\"t a'b\"")), "0");
    EXPECT_EQ(connection.scalar(Sql("SELECT count(*) FROM {S}.") + "\"" + backupName.toStdString() +
                                "\""),
              "3");
  } else {
    EXPECT_EQ(Rows(*db), Rows(*expected_));
  }
  // The comparison sees rows: the table had them.
  EXPECT_NE(rowsBefore.find("<row>"), std::string::npos) << rowsBefore;
  if (form) form->Close();
}

INSTANTIATE_TEST_SUITE_P(Tables, TableRecreation, ::testing::ValuesIn(kRecreations),
                         [](const ::testing::TestParamInfo<TRecreation>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace tvxtest::roundtrip
