// The table's DDL text as a function of its facts and the options, without a server: what each
// kind of table, column and constraint becomes, and the pieces the text is made of.
#include "editors/tables/ftable_text.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

std::string Joined(const QStringList& Lines) {
  return Lines.join('\n').toStdString();
}

TTableColumnFacts Column(int AttNum, const QString& Name, const QString& Type,
                         const QString& Length = {}) {
  TTableColumnFacts c;
  c.AttNum = AttNum;
  c.Name = Name;
  c.Type = Type;
  c.Length = Length;
  return c;
}

TTableConstraintFacts Constraint(const QString& Name, QChar Type, const QString& Definition,
                                 const QString& Text) {
  TTableConstraintFacts c;
  c.Name = Name;
  c.Type = Type;
  c.Definition = Definition;
  c.Text = Text;
  return c;
}

TTableFacts Table(const QString& Name = QStringLiteral("t")) {
  TTableFacts f;
  f.Schema = QStringLiteral("app");
  f.Name = Name;
  return f;
}

QString Padded(const QString& Name) {
  return "    " + Name.leftJustified(31) + ' ';
}

struct TTextCase {
  const char* What;
  std::function<TTableFacts()> Facts;
  std::function<void(TTableTextOptions&)> Options;
  QStringList Expected;
};

class TableText : public ::testing::TestWithParam<TTextCase> {};

TEST_P(TableText, IsWrittenFromTheFacts) {
  const TTextCase& c = GetParam();
  TTableTextOptions options;
  if (c.Options) c.Options(options);
  const QStringList text = TableCreateText(c.Facts(), options);
  EXPECT_EQ(text, c.Expected) << Joined(text);
}

const TTextCase kCases[] = {
    {"a table with every kind of column and constraint",
     [] {
       TTableFacts f = Table();
       f.Comment = "the t's";
       f.Options = {"fillfactor=70", "autovacuum_enabled=false", "toast.vacuum_index_cleanup=auto"};
       f.Tablespace = "Fast";
       TTableColumnFacts id = Column(1, "id", "bigint");
       id.NotNull = true;
       id.Default = "GENERATED ALWAYS AS IDENTITY (START WITH 100 INCREMENT BY 5)";
       id.SequenceKind = u'i';
       id.Sequence.Schema = "app";
       id.Sequence.Name = "t_id_seq";
       TTableColumnFacts name = Column(2, "Name", "text");
       name.Collation = "pg_catalog.\"C\"";
       name.Default = "'x'::text";
       name.NotNull = true;
       name.Comment = "名前";
       TTableColumnFacts tags = Column(3, "tags", "character varying[]", "20");
       TTableColumnFacts wide = Column(4, QString(31, 'w'), "integer");
       TTableColumnFacts twice = Column(5, "twice", "numeric");
       twice.Default = "GENERATED ALWAYS AS ((id * 2)) STORED";
       f.Columns = {id, name, tags, wide, twice};
       f.KeyColumns = {"Name", "id"};
       f.KeyName = "t_pkey";
       f.KeyTablespace = "Fast";
       TTableConstraintFacts key =
           Constraint("t_pkey", u'p', "PRIMARY KEY (\"Name\", id) INCLUDE (tags) DEFERRABLE", {});
       key.IndexOptions = {"fillfactor=80"};
       key.IndexTablespace = "Fast";
       key.Comment = "key's";
       TTableConstraintFacts check =
           Constraint("a_chk", u'c', "CHECK ((id > 0)) NO INHERIT", "(id > 0)");
       check.NoInherit = true;
       TTableConstraintFacts excl =
           Constraint("b_ex", u'x', {}, "gist (tags WITH =) WHERE ((id > 0))");
       excl.IndexTablespace = "Fast";
       TTableConstraintFacts fk =
           Constraint("c_fk", u'f', {}, "(id) REFERENCES app.o(id) MATCH FULL ON DELETE CASCADE");
       TTableConstraintFacts nv = Constraint("d_nv", u'c', {}, "(id < 9)");
       nv.Validated = false;
       TTableConstraintFacts uk =
           Constraint("e_uk", u'u', {}, "NULLS NOT DISTINCT (tags) INCLUDE (id) DEFERRABLE");
       uk.IndexTablespace = "Fast";
       uk.Comment = "u";
       TTableConstraintFacts nvfk =
           Constraint("f_fk", u'f', {}, "(id) REFERENCES app.o(id) NOT VALID");
       nvfk.Validated = false;
       TTableConstraintFacts hidden = Constraint("g_nn", u'c', {}, "(\"Name\" IS NOT NULL)");
       hidden.Hidden = true;
       f.Constraints = {check, excl, fk, nv, uk, nvfk, hidden, key};
       return f;
     },
     nullptr,
     {"CREATE TABLE app.t",
      "(",
      Padded("id") +
          "bigint GENERATED ALWAYS AS IDENTITY (START WITH 100 INCREMENT BY 5) NOT NULL,",
      Padded("\"Name\"") + "text COLLATE pg_catalog.\"C\" DEFAULT 'x'::text NOT NULL,",
      Padded("tags") + "character varying(20)[],",
      "    " + QString(31, 'w') + " integer,",
      Padded("twice") + "numeric GENERATED ALWAYS AS ((id * 2)) STORED,",
      "    CONSTRAINT t_pkey PRIMARY KEY  (\"Name\", id) INCLUDE (tags) WITH (fillfactor='80') "
      "USING INDEX TABLESPACE \"Fast\" DEFERRABLE,",
      "    CONSTRAINT a_chk CHECK ( (id > 0) ) NO INHERIT ,",
      "    CONSTRAINT b_ex EXCLUDE USING gist (tags WITH =) USING INDEX TABLESPACE \"Fast\" WHERE "
      "((id > 0)),",
      "    CONSTRAINT c_fk FOREIGN KEY (id) REFERENCES app.o(id) MATCH FULL ON DELETE CASCADE,",
      "    CONSTRAINT e_uk UNIQUE NULLS NOT DISTINCT (tags) INCLUDE (id)",
      "    USING INDEX",
      "        TABLESPACE \"Fast\" DEFERRABLE,",
      "    CONSTRAINT g_nn CHECK ( (\"Name\" IS NOT NULL) ) ",
      ")",
      "WITH (",
      "    FILLFACTOR = 70,",
      "    AUTOVACUUM_ENABLED = FALSE,",
      "    TOAST.VACUUM_INDEX_CLEANUP = 'auto'",
      ")",
      "TABLESPACE \"Fast\"",
      ";",
      "ALTER TABLE app.t ADD CONSTRAINT d_nv CHECK ( (id < 9) ) NOT VALID",
      ";",
      "ALTER TABLE app.t ADD CONSTRAINT f_fk FOREIGN KEY (id) REFERENCES app.o(id) NOT VALID",
      ";",
      "COMMENT ON TABLE app.t IS 'the t''s'",
      ";",
      "COMMENT ON COLUMN app.t.\"Name\" IS '名前'",
      ";",
      "COMMENT ON CONSTRAINT e_uk ON app.t IS 'u'",
      ";",
      "COMMENT ON CONSTRAINT t_pkey ON app.t IS 'key''s'",
      ";"}},
    {"without storage clauses the table and its indexes keep only their definitions",
     [] {
       TTableFacts f = Table();
       f.Options = {"fillfactor=70"};
       f.Tablespace = "Fast";
       f.Columns = {Column(1, "id", "integer")};
       f.KeyColumns = {"id"};
       f.KeyName = "t_pkey";
       f.KeyTablespace = "Fast";
       TTableConstraintFacts key = Constraint("t_pkey", u'p', "PRIMARY KEY (id)", {});
       key.IndexOptions = {"fillfactor=80"};
       TTableConstraintFacts uk = Constraint("uk", u'u', {}, "(id)");
       uk.IndexTablespace = "Fast";
       f.Constraints = {key, uk};
       return f;
     },
     [](TTableTextOptions& o) { o.Storage = false; },
     {"CREATE TABLE app.t", "(", Padded("id") + "integer,",
      "    CONSTRAINT t_pkey PRIMARY KEY  (id) ,", "    CONSTRAINT uk UNIQUE (id)", ")", ";"}},
    {"the schema follows the script option, a shown editor always writes it",
     [] {
       TTableFacts f = Table();
       f.Columns = {Column(1, "a", "integer")};
       f.Comment = "c";
       return f;
     },
     [](TTableTextOptions& o) {
       o.Owner = 1;
       o.DefaultSchema = "app";
     },
     {"CREATE TABLE t", "(", Padded("a") + "integer", ")", ";", "COMMENT ON TABLE t IS 'c'", ";"}},
    {"a name that looks like a quoted identifier is quoted as itself",
     [] {
       TTableFacts f = Table("\"qt\"");
       f.Schema = "Sch a'b\"c";
       f.Columns = {Column(1, "\"qt\"", "integer")};
       f.Constraints = {Constraint("\"ck\"", u'c', {}, "(\"\"\"qt\"\"\" > 0)")};
       return f;
     },
     [](TTableTextOptions& o) { o.Show = true; },
     {"CREATE TABLE \"Sch a'b\"\"c\".\"\"\"qt\"\"\"", "(", Padded("\"\"\"qt\"\"\"") + "integer,",
      "    CONSTRAINT \"\"\"ck\"\"\" CHECK ( (\"\"\"qt\"\"\" > 0) ) ", ")", ";"}},
    {"a sequence owned by a column is made when missing and owned again after the table",
     [] {
       TTableFacts f = Table();
       TTableColumnFacts id = Column(1, "id", "integer");
       id.Default = "nextval('app.t_id_seq'::regclass)";
       id.NotNull = true;
       id.SequenceKind = u'a';
       id.Sequence = {"app", "t_id_seq", "smallint", "7", "10", "1", "32767", "2", false};
       f.Columns = {id};
       return f;
     },
     nullptr,
     {"CREATE SEQUENCE IF NOT EXISTS app.t_id_seq", "    AS smallint", "    START WITH 7",
      "    INCREMENT BY 10", "    NO MINVALUE", "    NO MAXVALUE", "    CACHE 2", ";",
      "CREATE TABLE app.t", "(",
      Padded("id") + "integer DEFAULT nextval('app.t_id_seq'::regclass) NOT NULL", ")", ";",
      "ALTER SEQUENCE app.t_id_seq OWNED BY app.t.id", ";"}},
    {"an identity column whose sequence the server would name otherwise names it",
     [] {
       TTableFacts f = Table("renamed");
       TTableColumnFacts id = Column(1, "id", "integer");
       id.Default = "GENERATED BY DEFAULT AS IDENTITY (CYCLE)";
       id.SequenceKind = u'i';
       id.Sequence.Schema = "app";
       id.Sequence.Name = "old_id_seq";
       f.Columns = {id};
       return f;
     },
     nullptr,
     {"CREATE TABLE app.renamed", "(",
      Padded("id") +
          "integer GENERATED BY DEFAULT AS IDENTITY (SEQUENCE NAME app.old_id_seq CYCLE)",
      ")", ";"}},
    {"a copy names its key and unique constraints after itself and takes nothing else along",
     [] {
       TTableFacts f = Table();
       TTableColumnFacts id = Column(1, "id", "integer");
       id.Default = "nextval('app.t_id_seq'::regclass)";
       id.SequenceKind = u'a';
       id.Sequence = {"app", "t_id_seq", "integer", "1", "1", "1", "2147483647", "1", false};
       f.Columns = {id, Column(2, "b", "integer")};
       f.KeyColumns = {"id"};
       f.KeyName = "t_pkey";
       TTableConstraintFacts key = Constraint("t_pkey", u'p', "PRIMARY KEY (id)", {});
       key.Comment = "k";
       f.Constraints = {Constraint("a_chk", u'c', {}, "(b > 0)"),
                        Constraint("b_fk", u'f', {}, "(b) REFERENCES app.o(b)"),
                        Constraint("c_uk", u'u', {}, "(b)"),
                        Constraint("d_uk", u'u', {}, "(id, b)"), key};
       return f;
     },
     [](TTableTextOptions& o) {
       o.CopySchema = "other";
       o.CopyTable = "t2";
     },
     {"CREATE TABLE other.t2", "(",
      Padded("id") + "integer DEFAULT nextval('app.t_id_seq'::regclass),", Padded("b") + "integer,",
      "    CONSTRAINT \"PK_t2\" PRIMARY KEY  (id) ,", "    CONSTRAINT \"UK_t21\" UNIQUE (b),",
      "    CONSTRAINT \"UK_t22\" UNIQUE (id, b)", ")", ";"}},
    {"a child declares only its own columns and constraints; the rest it takes from its parents",
     [] {
       TTableFacts f = Table("kid");
       TTableColumnFacts id = Column(1, "id", "integer");
       id.Local = false;
       id.NotNull = true;
       id.ParentNotNull = true;
       TTableColumnFacts note = Column(2, "note", "text");
       note.Local = false;
       note.NotNull = true;
       note.Default = "'n'::text";
       TTableColumnFacts extra = Column(3, "extra", "integer");
       f.Columns = {id, note, extra};
       f.Parents = {{"app", "parent", {}}, {"lib", "Other", {}}};
       TTableConstraintFacts inherited = Constraint("p_chk", u'c', {}, "(id > 0)");
       inherited.Local = false;
       f.Constraints = {inherited, Constraint("own_chk", u'c', {}, "(extra > 1)")};
       return f;
     },
     nullptr,
     {"CREATE TABLE app.kid", "(", Padded("extra") + "integer,",
      "    CONSTRAINT own_chk CHECK ( (extra > 1) ) ", ")", "INHERITS (app.parent, lib.\"Other\")",
      ";", "ALTER TABLE ONLY app.kid ALTER COLUMN note SET NOT NULL", ";",
      "ALTER TABLE ONLY app.kid ALTER COLUMN note SET DEFAULT 'n'::text", ";"}},
    {"a parent typed on the storage page goes through the quoting",
     [] {
       TTableFacts f = Table();
       f.Columns = {Column(0, "a", "integer")};
       f.Parents = {{{}, {}, "app.Parent Tab"}};
       return f;
     },
     nullptr,
     {"CREATE TABLE app.t", "(", Padded("a") + "integer", ")", "INHERITS (app.\"Parent Tab\")",
      ";"}},
    {"a partition writes its bound and its own constraints, not its columns",
     [] {
       TTableFacts f = Table("p2024");
       f.Columns = {Column(1, "id", "integer"), Column(2, "at", "date")};
       f.PartitionOfSchema = "app";
       f.PartitionOf = "part";
       f.PartitionBound = "FOR VALUES FROM ('2024-01-01') TO ('2025-01-01')";
       f.Kind = u'p';
       f.PartitionKey = "LIST (id)";
       TTableConstraintFacts inherited = Constraint("u", u'u', {}, "(id, at)");
       inherited.Local = false;
       f.Constraints = {inherited, Constraint("v_len", u'c', {}, "(id < 10)")};
       f.Tablespace = {};
       return f;
     },
     nullptr,
     {"CREATE TABLE app.p2024 PARTITION OF app.part", "(",
      "    CONSTRAINT v_len CHECK ( (id < 10) ) ", ")",
      "FOR VALUES FROM ('2024-01-01') TO ('2025-01-01')", "PARTITION BY LIST (id)", ";"}},
    {"a typed table writes its columns' options only",
     [] {
       TTableFacts f = Table("typed");
       f.OfTypeSchema = "app";
       f.OfType = "comp";
       TTableColumnFacts a = Column(1, "a", "integer");
       a.NotNull = true;
       a.Default = "0";
       f.Columns = {a, Column(2, "b", "text")};
       return f;
     },
     nullptr,
     {"CREATE TABLE app.typed OF app.comp", "(", "    a WITH OPTIONS DEFAULT 0 NOT NULL", ")",
      ";"}},
    {"a typed table without options has no list",
     [] {
       TTableFacts f = Table("typed");
       f.OfTypeSchema = "app";
       f.OfType = "comp";
       f.Columns = {Column(1, "a", "integer")};
       return f;
     },
     nullptr,
     {"CREATE TABLE app.typed OF app.comp", ";"}},
    {"a temporary table has no schema and no tablespace, and keeps its ON COMMIT",
     [] {
       TTableFacts f = Table("tmp");
       f.Persistence = u't';
       f.Tablespace = "Fast";
       f.OnCommit = "ON COMMIT DELETE ROWS";
       f.Columns = {Column(0, "a", "integer")};
       f.Comment = "c";
       return f;
     },
     nullptr,
     {"CREATE TEMPORARY TABLE tmp", "(", Padded("a") + "integer", ")", "ON COMMIT DELETE ROWS", ";",
      "COMMENT ON TABLE tmp IS 'c'", ";"}},
    {"a foreign table says that it is not scripted",
     [] {
       TTableFacts f = Table("remote");
       f.Kind = u'f';
       f.Columns = {Column(1, "a", "integer")};
       return f;
     },
     nullptr,
     {"-- app.remote は外部テーブルのため、スクリプトを出力できません。"}},
    {"an unlogged table",
     [] {
       TTableFacts f = Table();
       f.Persistence = u'u';
       f.Columns = {Column(1, "a", "integer")};
       return f;
     },
     nullptr,
     {"CREATE UNLOGGED TABLE app.t", "(", Padded("a") + "integer", ")", ";"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TableText, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TTextCase>& info) {
                           std::string name;
                           for (const char* c = info.param.What; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

TEST(TableTextPieces, SecurityStatementsFollowTheTable) {
  TTableFacts f = Table("Sec");
  EXPECT_TRUE(TableSecurityText(f, {}).isEmpty());
  f.RowSecurity = true;
  f.ForceRowSecurity = true;
  EXPECT_EQ(TableSecurityText(f, {}),
            (QStringList{"ALTER TABLE app.\"Sec\" ENABLE ROW LEVEL SECURITY", ";",
                         "ALTER TABLE app.\"Sec\" FORCE ROW LEVEL SECURITY", ";"}));
}

TEST(TableTextPieces, ConstraintDefinitionsAreCutWhereTheIndexParametersGo) {
  const struct {
    const char* definition;
    TConstraintParts parts;
  } cases[] = {
      {"(a, b) INCLUDE (c) DEFERRABLE INITIALLY DEFERRED",
       {"(a, b) INCLUDE (c)", "", "", "DEFERRABLE INITIALLY DEFERRED"}},
      {"USING gist (c WITH &&) WITH (fillfactor='50') WHERE ((d > 0)) DEFERRABLE",
       {"USING gist (c WITH &&)", "WITH (fillfactor='50')", "WHERE ((d > 0))", "DEFERRABLE"}},
      // Key words inside names, strings and parentheses are no cut.
      {"(\"x WHERE (y\", \" DEFERRABLE\") WHERE ((a = ' WITH ('::text))",
       {"(\"x WHERE (y\", \" DEFERRABLE\")", "", "WHERE ((a = ' WITH ('::text))", ""}},
      {"(b) REFERENCES o(b) NOT VALID", {"(b) REFERENCES o(b)", "", "", "NOT VALID"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    const TConstraintParts parts = SplitConstraintDefinition(c.definition);
    EXPECT_EQ(parts.Head, c.parts.Head);
    EXPECT_EQ(parts.With, c.parts.With);
    EXPECT_EQ(parts.Where, c.parts.Where);
    EXPECT_EQ(parts.Attributes, c.parts.Attributes);
  }
  EXPECT_EQ(KeyColumnNames("(b, \"a\"\"c\", \"x, y\") INCLUDE (d)"),
            (QStringList{"b", "a\"c", "x, y"}));
}

TEST(TableTextPieces, StorageParametersAndIdentityOptions) {
  EXPECT_EQ(StorageOptionLine("fillfactor=70"), "    FILLFACTOR = 70");
  EXPECT_EQ(StorageOptionLine("autovacuum_vacuum_scale_factor=0.1"),
            "    AUTOVACUUM_VACUUM_SCALE_FACTOR = 0.1");
  EXPECT_EQ(StorageOptionLine("toast.autovacuum_enabled=false"),
            "    TOAST.AUTOVACUUM_ENABLED = FALSE");
  EXPECT_EQ(StorageOptionLine("vacuum_index_cleanup=it's"), "    VACUUM_INDEX_CLEANUP = 'it''s'");

  EXPECT_EQ(IdentityOptions("GENERATED ALWAYS AS IDENTITY (START WITH 5 NO MAXVALUE CYCLE)"),
            (QStringList{"START WITH 5", "NO MAXVALUE", "CYCLE"}));
  EXPECT_TRUE(IdentityOptions("GENERATED ALWAYS AS IDENTITY").isEmpty());
  EXPECT_EQ(IdentityOptionChanges({"START WITH 5", "INCREMENT BY 2", "MAXVALUE 9", "CYCLE"},
                                  {"START WITH 6", "CACHE 3"}),
            (QStringList{"SET START WITH 6", "SET CACHE 3", "SET INCREMENT BY 1", "SET NO MAXVALUE",
                         "SET NO CYCLE"}));

  // A sequence states only what differs from the defaults of its type and direction.
  TTableSequence up{"s", "q", "integer", "1", "1", "1", "2147483647", "1", false};
  EXPECT_TRUE(up.ChangedOptions().isEmpty());
  TTableSequence down{"s", "q", "bigint", "-1", "-1", "-9223372036854775808", "-1", "1", true};
  EXPECT_EQ(down.ChangedOptions(), (QStringList{"INCREMENT BY -1", "CYCLE"}));
  EXPECT_EQ(down.AllOptions(), (QStringList{"START WITH -1", "INCREMENT BY -1", "NO MINVALUE",
                                            "NO MAXVALUE", "CACHE 1", "CYCLE"}));
}

}  // namespace
