// The table's DDL text as a function of its facts and the options, without a server: what each
// kind of table, column and constraint becomes, and the pieces the text is made of.
#include "editors/tables/ftable_text.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Serves the failure messages alone. The assertions compare the lists themselves, so where one
// element ends and the next begins still counts, although the joined text hides it.
std::string Joined(const QStringList& Lines) {
  return Lines.join('\n').toStdString();
}

// AttNum is the number by which statistics and publications refer to a column, not its place in
// the list, so a test can leave gaps to stand for dropped columns. Length is kept apart from Type
// because it has to go inside an array type: "character varying[]" with "20" becomes "character
// varying(20)[]".
TTableColumnFacts Column(int AttNum, const QString& Name, const QString& Type,
                         const QString& Length = {}) {
  TTableColumnFacts c;
  c.AttNum = AttNum;
  c.Name = Name;
  c.Type = Type;
  c.Length = Length;
  return c;
}

// Definition is the whole clause, such as "FOREIGN KEY (n) REFERENCES other(id)", and Text the
// part without its leading key words, "(n) REFERENCES other(id)". Many cases fill just one of the
// two: the primary keys here carry a Definition and an empty Text, and most other constraints the
// reverse.
TTableConstraintFacts Constraint(const QString& Name, QChar Type, const QString& Definition,
                                 const QString& Text) {
  TTableConstraintFacts c;
  c.Name = Name;
  c.Type = Type;
  c.Definition = Definition;
  c.Text = Text;
  return c;
}

// The schema is fixed to "app", which is why the expected texts say app.t unless an option, a copy
// or a temporary table changes the qualifier.
TTableFacts Table(const QString& Name = QStringLiteral("t")) {
  TTableFacts f;
  f.Schema = QStringLiteral("app");
  f.Name = Name;
  return f;
}

// The layout of a column line: four spaces, the name filled up to 31 characters, then one space.
// "id" is thus followed by 29 filling spaces and the separator. A quoted name must be passed with
// its quotes, since they count towards the width. Longer names are not cut and still get the
// separating space.
QString Padded(const QString& Name) {
  return "    " + Name.leftJustified(31) + ' ';
}

// A table whose key was marked, and whose key columns the editor changed.
TTableFacts ChangedKeyFacts() {
  // Shared by two cases, one that writes the table itself and one that copies it, so that the
  // difference between their expected texts comes from the options alone.
  TTableFacts f = Table();
  TTableColumnFacts id = Column(1, "id", "integer");
  id.StatTarget = 10;
  f.Columns = {id};
  f.KeyColumns = {"id"};
  f.KeyName = "t_pkey";
  // With this off, the text takes the key's columns from KeyColumns and not from the definition
  // below: "PRIMARY KEY (a)" has to come out as "PRIMARY KEY  (id)".
  f.KeyAsRead = false;
  TTableConstraintFacts key = Constraint("t_pkey", u'p', "PRIMARY KEY (a)", {});
  // Both marks belong to the key as it was read. Since the key's columns changed, neither CLUSTER
  // ON nor REPLICA IDENTITY USING INDEX may appear in the expected text.
  key.Clustered = true;
  key.ReplicaIdentity = true;
  f.Constraints = {key};
  // The table's own setting is independent of the mark on the key, so REPLICA IDENTITY FULL is
  // still written for the table and is left out for a copy.
  f.ReplicaIdentity = u'f';
  TTableStatisticsFacts st;
  st.Schema = "app";
  st.Name = "st";
  // The expression already has its parentheses, and the statement adds a pair of its own, which
  // gives ON ((id + 1)).
  st.Expressions = {"(id + 1)"};
  f.Rare.Edit().Statistics = {st};
  return f;
}

struct TTextCase {
  // Doubles as the test's name once the characters other than letters and digits have become
  // underscores, so two titles must differ in more than their punctuation.
  const char* What;
  // A function rather than a value, so the facts are built while the test runs and each run gets a
  // fresh set.
  std::function<TTableFacts()> Facts;
  // May be null, which leaves the default options in force.
  std::function<void(TTableTextOptions&)> Options;
  // One element for each line of text, with the ";" that ends a statement as an element of its
  // own.
  QStringList Expected;
};

// A table with what PostgreSQL 18 attaches to tables: named, unchecked and NO INHERIT NOT NULL
// constraints, virtual and stored generated columns, a key over a period and constraints that
// are never checked.
TTableFacts Table18() {
  TTableFacts f = Table();
  // Takes the column by value and hands back the marked copy, so it can wrap a column right inside
  // the initializer list below as well as one that is changed further.
  const auto notNull = [](TTableColumnFacts c, const QString& name) {
    c.NotNull = true;
    c.NotNullName = name;
    return c;
  };
  // This name differs from the t_title_not_null the server would choose, so it has to be written
  // out, and the space and apostrophe force it into double quotes.
  TTableColumnFacts title = notNull(Column(2, "title", "text"), "title's required");
  title.Rare.Edit().NotNullComment = "必須";
  // This is the name the server would choose by itself, so the text says plain NOT NULL and adds
  // no CONSTRAINT clause.
  TTableColumnFacts code = notNull(Column(3, "code", "text"), "t_code_not_null");
  code.NotNullNoInherit = true;
  TTableColumnFacts minutes = Column(5, "minutes", "integer");
  minutes.Default = "GENERATED ALWAYS AS ((length * 60)) VIRTUAL";
  minutes.Generated = u'v';
  TTableColumnFacts seconds = Column(6, "seconds", "integer");
  seconds.Default = "GENERATED ALWAYS AS ((length * 3600)) STORED";
  seconds.Generated = u's';
  TTableColumnFacts note = notNull(Column(7, "note", "text"), "note_nn");
  // A NOT NULL the rows were not checked against cannot stand in the column's line: "note" is
  // declared as plain text, and the constraint follows in an ALTER TABLE ending in NOT VALID. Its
  // comment must come after that statement, because the constraint does not exist earlier.
  note.NotNullValidated = false;
  note.Rare.Edit().NotNullComment = "n";
  f.Columns = {notNull(Column(1, "room", "int4range"), "t_room_not_null"),
               title,
               code,
               notNull(Column(4, "during", "daterange"), "t_during_not_null"),
               minutes,
               seconds,
               note};
  f.KeyColumns = {"room", "during"};
  f.KeyName = "t_pkey";
  // WITHOUT OVERLAPS stands in the definition and not in KeyColumns, which holds the bare names.
  // The expected text must keep it, so the column list cannot simply be rebuilt from those names.
  TTableConstraintFacts key =
      Constraint("t_pkey", u'p', "PRIMARY KEY (room, during WITHOUT OVERLAPS)", {});
  key.Period = true;
  TTableConstraintFacts check =
      Constraint("len", u'c', "CHECK ((length > 0)) NOT ENFORCED", "(length > 0)");
  // Not validated, yet it stays inside CREATE TABLE: a constraint that is not enforced is written
  // there with NOT ENFORCED. Only one that is enforced but unchecked is put off to an ALTER TABLE.
  check.Enforced = check.Validated = false;
  // The text of a foreign key already ends in NOT ENFORCED, whereas the check above has the words
  // in its definition alone. Each must come out with them exactly once.
  TTableConstraintFacts fk = Constraint(
      "r_fk", u'f', {}, "(room, PERIOD during) REFERENCES app.o(room, PERIOD during) NOT ENFORCED");
  fk.Enforced = fk.Validated = false;
  fk.Period = true;
  // The key is given last but expected right after the columns, before the other constraints,
  // which keep the order given here.
  f.Constraints = {check, fk, key};
  return f;
}

class TableText : public ::testing::TestWithParam<TTextCase> {};

// Compares the whole list at once, so a missing, extra or reordered statement fails as surely as a
// wrong word. The options are made anew for each case and no setting leaks into the next.
TEST_P(TableText, IsWrittenFromTheFacts) {
  const TTextCase& c = GetParam();
  TTableTextOptions options;
  if (c.Options) c.Options(options);
  const QStringList text = TableCreateText(c.Facts(), options);
  EXPECT_EQ(text, c.Expected) << Joined(text);
}

// The odd spacing in the expected lines, such as the two blanks after PRIMARY KEY, the blanks
// inside CHECK ( ... ) and the blank before a comma, is part of the text compared. Changing it in
// the writer means changing it here.
const TTextCase kCases[] = {
    {"a table with every kind of column and constraint",
     [] {
       TTableFacts f = Table();
       f.Comment = "the t's";
       // Three kinds of value: a number is written bare (70), a boolean in capitals (FALSE), and
       // other words as a quoted string ('auto'). The parameter's name is put in capitals together
       // with its toast prefix.
       f.Options = {"fillfactor=70", "autovacuum_enabled=false", "toast.vacuum_index_cleanup=auto"};
       f.Tablespace = "Fast";
       TTableColumnFacts id = Column(1, "id", "bigint");
       id.NotNull = true;
       id.Default = "GENERATED ALWAYS AS IDENTITY (START WITH 100 INCREMENT BY 5)";
       // Marks an identity column. Its sequence has the name the server would give it, t_id_seq
       // for column id of table t, so neither a CREATE SEQUENCE nor a SEQUENCE NAME option is
       // expected.
       id.SequenceKind = u'i';
       id.Sequence.Edit().Schema = "app";
       id.Sequence.Edit().Name = "t_id_seq";
       TTableColumnFacts name = Column(2, "Name", "text");
       // The collation arrives already quoted and is copied as it stands, while the column's name
       // arrives raw and is quoted by the writer. COLLATE must come before DEFAULT and NOT NULL.
       name.Rare.Edit().Collation = "pg_catalog.\"C\"";
       name.Default = "'x'::text";
       name.NotNull = true;
       name.Comment = "名前";
       TTableColumnFacts tags = Column(3, "tags", "character varying[]", "20");
       // A name of exactly 31 characters uses up the whole padding, leaving just the single
       // separating space before the type.
       TTableColumnFacts wide = Column(4, QString(31, 'w'), "integer");
       TTableColumnFacts twice = Column(5, "twice", "numeric");
       twice.Default = "GENERATED ALWAYS AS ((id * 2)) STORED";
       f.Columns = {id, name, tags, wide, twice};
       // The key's order differs from that of the columns and has to survive: "Name" comes before
       // id in the constraint although id is the first column.
       f.KeyColumns = {"Name", "id"};
       f.KeyName = "t_pkey";
       f.KeyTablespace = "Fast";
       // DEFERRABLE ends the definition, but the index parameters must come before it. The
       // definition therefore has to be cut open: head, WITH, USING INDEX TABLESPACE, then
       // DEFERRABLE.
       TTableConstraintFacts key =
           Constraint("t_pkey", u'p', "PRIMARY KEY (\"Name\", id) INCLUDE (tags) DEFERRABLE", {});
       // Index parameters keep their small letters and get quoted values, fillfactor='80', unlike
       // the table's own FILLFACTOR = 70.
       key.Rare.Edit().IndexOptions = {"fillfactor=80"};
       key.Rare.Edit().IndexTablespace = "Fast";
       key.Comment = "key's";
       TTableConstraintFacts check =
           Constraint("a_chk", u'c', "CHECK ((id > 0)) NO INHERIT", "(id > 0)");
       check.NoInherit = true;
       // The tablespace has to go in the middle of this text, between the element list and WHERE,
       // as the syntax of an exclusion constraint demands.
       TTableConstraintFacts excl =
           Constraint("b_ex", u'x', {}, "gist (tags WITH =) WHERE ((id > 0))");
       excl.Rare.Edit().IndexTablespace = "Fast";
       TTableConstraintFacts fk =
           Constraint("c_fk", u'f', {}, "(id) REFERENCES app.o(id) MATCH FULL ON DELETE CASCADE");
       TTableConstraintFacts nv = Constraint("d_nv", u'c', {}, "(id < 9)");
       // Moves the constraint out of CREATE TABLE to the very end, after the comments. This text
       // does not say NOT VALID, so the writer has to add it.
       nv.Validated = false;
       TTableConstraintFacts uk =
           Constraint("e_uk", u'u', {}, "NULLS NOT DISTINCT (tags) INCLUDE (id) DEFERRABLE");
       uk.Rare.Edit().IndexTablespace = "Fast";
       uk.Comment = "u";
       // Here the text already ends in NOT VALID, and it must not be written twice.
       TTableConstraintFacts nvfk =
           Constraint("f_fk", u'f', {}, "(id) REFERENCES app.o(id) NOT VALID");
       nvfk.Validated = false;
       TTableConstraintFacts hidden = Constraint("g_nn", u'c', {}, "(\"Name\" IS NOT NULL)");
       // A hidden constraint is still part of the table's text and is written like an ordinary
       // check.
       hidden.Hidden = true;
       f.Constraints = {check, excl, fk, nv, uk, nvfk, hidden, key};
       return f;
     },
     nullptr,
     {"CREATE TABLE app.t", "(",
      Padded("id") +
          "bigint GENERATED ALWAYS AS IDENTITY (START WITH 100 INCREMENT BY 5) NOT NULL,",
      Padded("\"Name\"") + "text COLLATE pg_catalog.\"C\" DEFAULT 'x'::text NOT NULL,",
      Padded("tags") + "character varying(20)[],", "    " + QString(31, 'w') + " integer,",
      Padded("twice") + "numeric GENERATED ALWAYS AS ((id * 2)) STORED,",
      "    CONSTRAINT t_pkey PRIMARY KEY  (\"Name\", id) INCLUDE (tags) WITH (fillfactor='80') "
      "USING INDEX TABLESPACE \"Fast\" DEFERRABLE,",
      "    CONSTRAINT a_chk CHECK ( (id > 0) ) NO INHERIT ,",
      "    CONSTRAINT b_ex EXCLUDE USING gist (tags WITH =) USING INDEX TABLESPACE \"Fast\" WHERE "
      "((id > 0)),",
      "    CONSTRAINT c_fk FOREIGN KEY (id) REFERENCES app.o(id) MATCH FULL ON DELETE CASCADE,",
      "    CONSTRAINT e_uk UNIQUE NULLS NOT DISTINCT (tags) INCLUDE (id)", "    USING INDEX",
      "        TABLESPACE \"Fast\" DEFERRABLE,",
      "    CONSTRAINT g_nn CHECK ( (\"Name\" IS NOT NULL) ) ", ")", "WITH (",
      "    FILLFACTOR = 70,", "    AUTOVACUUM_ENABLED = FALSE,",
      "    TOAST.VACUUM_INDEX_CLEANUP = 'auto'", ")", "TABLESPACE \"Fast\"", ";",
      "COMMENT ON TABLE app.t IS 'the t''s'", ";", "COMMENT ON COLUMN app.t.\"Name\" IS '名前'",
      ";", "COMMENT ON CONSTRAINT e_uk ON app.t IS 'u'", ";",
      "COMMENT ON CONSTRAINT t_pkey ON app.t IS 'key''s'", ";",
      // The constraints the rows were not checked against come last, after any rows.
      "ALTER TABLE app.t ADD CONSTRAINT d_nv CHECK ( (id < 9) ) NOT VALID", ";",
      "ALTER TABLE app.t ADD CONSTRAINT f_fk FOREIGN KEY (id) REFERENCES app.o(id) NOT VALID",
      ";"}},
    {"without storage clauses the table and its indexes keep only their definitions",
     [] {
       // Storage details are set at each level, on the table, the key and the unique constraint,
       // so that turning the option off is seen to drop the WITH list, the table's tablespace and
       // both indexes' parameters.
       TTableFacts f = Table();
       f.Options = {"fillfactor=70"};
       f.Tablespace = "Fast";
       f.Columns = {Column(1, "id", "integer"), Column(2, "code", "text")};
       f.KeyColumns = {"id"};
       f.KeyName = "t_pkey";
       f.KeyTablespace = "Fast";
       TTableConstraintFacts key = Constraint("t_pkey", u'p', "PRIMARY KEY (id)", {});
       key.Rare.Edit().IndexOptions = {"fillfactor=80"};
       TTableConstraintFacts uk = Constraint("uk", u'u', {}, "(code)");
       uk.Rare.Edit().IndexTablespace = "Fast";
       f.Constraints = {key, uk};
       return f;
     },
     [](TTableTextOptions& o) { o.Storage = false; },
     {"CREATE TABLE app.t", "(", Padded("id") + "integer,", Padded("code") + "text,",
      "    CONSTRAINT t_pkey PRIMARY KEY  (id) ,", "    CONSTRAINT uk UNIQUE (code)", ")", ";"}},
    {"the schema follows the script option, a shown editor always writes it",
     [] {
       TTableFacts f = Table();
       f.Columns = {Column(1, "a", "integer")};
       f.Comment = "c";
       return f;
     },
     [](TTableTextOptions& o) {
       // With this setting a schema equal to DefaultSchema is left out. The comment's statement
       // must follow the same rule, or it would name the table differently from the CREATE TABLE
       // before it.
       o.Owner = 1;
       o.DefaultSchema = "app";
     },
     {"CREATE TABLE t", "(", Padded("a") + "integer", ")", ";", "COMMENT ON TABLE t IS 'c'", ";"}},
    {"a name that looks like a quoted identifier is quoted as itself",
     [] {
       // The quotes are characters of the name itself. Each is doubled and the whole is quoted
       // again, so "qt" comes out with three quotes on either side. Taking the name for one that
       // is already quoted would create a table called qt.
       TTableFacts f = Table("\"qt\"");
       // Inside a quoted identifier only the double quote is doubled; the space and the apostrophe
       // stay as they are.
       f.Schema = "Sch a'b\"c";
       f.Columns = {Column(1, "\"qt\"", "integer")};
       // The constraint's name is raw and gets quoted, whereas its expression is SQL text with the
       // quoting already done and must be copied unchanged.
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
       // Marks a sequence owned by the column. The default refers to it, so it must exist before
       // the table; the ownership refers to the column, so it can be set only after the table.
       // That is why statements stand on both sides of CREATE TABLE.
       id.SequenceKind = u'a';
       // In order: schema, name, type, start, increment, minimum, maximum, cache and cycle. 1 and
       // 32767 are the bounds a rising smallint sequence has by default, so they come out as NO
       // MINVALUE and NO MAXVALUE.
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
       id.Sequence.Edit().Schema = "app";
       // For table "renamed" the server would choose renamed_id_seq. As the sequence is called
       // something else, SEQUENCE NAME is added in front of the option that was already in the
       // parentheses.
       id.Sequence.Edit().Name = "old_id_seq";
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
       // The copy's default goes on drawing from the original's sequence. No CREATE SEQUENCE and
       // no OWNED BY is expected, as the latter would take the sequence away from the original
       // table.
       id.Default = "nextval('app.t_id_seq'::regclass)";
       id.SequenceKind = u'a';
       id.Sequence = {"app", "t_id_seq", "integer", "1", "1", "1", "2147483647", "1", false};
       f.Columns = {id, Column(2, "b", "integer")};
       f.KeyColumns = {"id"};
       f.KeyName = "t_pkey";
       TTableConstraintFacts key = Constraint("t_pkey", u'p', "PRIMARY KEY (id)", {});
       key.Comment = "k";
       // The check and the foreign key are dropped. The unique constraints are numbered in their
       // order: "UK_" + "t2" + 1 gives UK_t21 and the next is UK_t22. The capitals make the quotes
       // necessary.
       f.Constraints = {Constraint("a_chk", u'c', {}, "(b > 0)"),
                        Constraint("b_fk", u'f', {}, "(b) REFERENCES app.o(b)"),
                        Constraint("c_uk", u'u', {}, "(b)"),
                        Constraint("d_uk", u'u', {}, "(id, b)"), key};
       return f;
     },
     [](TTableTextOptions& o) {
       // Setting the copy's schema and table is what turns the text into that of a copy. CopyIndex
       // stays at its default here, so the key is renamed to PK_t2.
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
       // Not local means the column comes from a parent, so it is left out of the list. Its NOT
       // NULL comes from the parent too, and nothing at all is written for this column.
       id.Local = false;
       id.NotNull = true;
       id.ParentNotNull = true;
       TTableColumnFacts note = Column(2, "note", "text");
       note.Local = false;
       // The parent does not have this NOT NULL, nor is the column in the list where it could be
       // stated. It is set by ALTER TABLE ONLY after the table is made, and the default likewise.
       note.NotNull = true;
       note.Default = "'n'::text";
       TTableColumnFacts extra = Column(3, "extra", "integer");
       f.Columns = {id, note, extra};
       // A parent is a schema, a name and a third text, which stays empty when the first two are
       // known.
       f.Rare.Edit().Parents = {{"app", "parent", {}}, {"lib", "Other", {}}};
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
       // Only the third text is filled, as typed. It is split at the dot and each part is quoted
       // where needed, giving app."Parent Tab".
       f.Rare.Edit().Parents = {{{}, {}, "app.Parent Tab"}};
       return f;
     },
     nullptr,
     {"CREATE TABLE app.t", "(", Padded("a") + "integer", ")", "INHERITS (app.\"Parent Tab\")",
      ";"}},
    {"a partition writes its bound and its own constraints, not its columns",
     [] {
       TTableFacts f = Table("p2024");
       // These columns are not marked as inherited, yet none is listed: for a partition the
       // columns come from the partitioned table in any case.
       f.Columns = {Column(1, "id", "integer"), Column(2, "at", "date")};
       f.Rare.Edit().PartitionOfSchema = "app";
       f.Rare.Edit().PartitionOf = "part";
       f.Rare.Edit().PartitionBound = "FOR VALUES FROM ('2024-01-01') TO ('2025-01-01')";
       // The partition is itself partitioned, so its own PARTITION BY clause is expected, and it
       // must come after the bound.
       f.Kind = u'p';
       f.Rare.Edit().PartitionKey = "LIST (id)";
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
       f.Rare.Edit().OfTypeSchema = "app";
       f.Rare.Edit().OfType = "comp";
       TTableColumnFacts a = Column(1, "a", "integer");
       // The type supplies names and types, so a column is listed only to add something to it.
       // This one has a default and NOT NULL; the second column has neither and is passed over.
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
       f.Rare.Edit().OfTypeSchema = "app";
       f.Rare.Edit().OfType = "comp";
       // With nothing to add, the parentheses must go as well, since PostgreSQL accepts no empty
       // list after OF.
       f.Columns = {Column(1, "a", "integer")};
       return f;
     },
     nullptr,
     {"CREATE TABLE app.typed OF app.comp", ";"}},
    {"a temporary table has no schema and no tablespace, and keeps its ON COMMIT",
     [] {
       TTableFacts f = Table("tmp");
       // A temporary table lives in a schema of the session's own, so "app" must vanish from both
       // the CREATE and the COMMENT. The tablespace set below is left out too.
       f.Persistence = u't';
       f.Tablespace = "Fast";
       f.Rare.Edit().OnCommit = "ON COMMIT DELETE ROWS";
       f.Columns = {Column(0, "a", "integer")};
       f.Comment = "c";
       return f;
     },
     nullptr,
     {"CREATE TEMPORARY TABLE tmp", "(", Padded("a") + "integer", ")", "ON COMMIT DELETE ROWS", ";",
      "COMMENT ON TABLE tmp IS 'c'", ";"}},
    {"a foreign table is made on its server with its options and its columns' options",
     [] {
       TTableFacts f = Table("remote");
       f.Kind = u'f';
       // Set although it must have no effect: no REPLICA IDENTITY statement is expected for a
       // foreign table.
       f.ReplicaIdentity = u'n';
       // The name appears twice: as it stands in the leading comment line, and as a quoted
       // identifier after SERVER.
       f.Rare.Edit().ForeignServer = "files a'b";
       // Each option is cut at its first "=", so "Odd Key=x=y" has the value x=y. Names are quoted
       // as identifiers when needed and values as strings, which turns the single apostrophe into
       // ''''.
       f.Rare.Edit().ForeignOptions = {"filename=/tmp/a b.csv", "quote='", "Odd Key=x=y"};
       TTableColumnFacts a = Column(1, "a", "integer");
       a.NotNull = true;
       a.Rare.Edit().FdwOptions = {"force_not_null=true"};
       f.Columns = {a, Column(2, "b", "text")};
       f.Comment = "c";
       return f;
     },
     nullptr,
     {"-- 外部サーバー files a'b が必要です。", "CREATE FOREIGN TABLE app.remote", "(",
      Padded("a") + "integer OPTIONS (force_not_null 'true') NOT NULL,", Padded("b") + "text", ")",
      "SERVER \"files a'b\"", "OPTIONS (filename '/tmp/a b.csv', quote '''', \"Odd Key\" 'x=y')",
      ";", "COMMENT ON FOREIGN TABLE app.remote IS 'c'", ";"}},
    {"a unique constraint on the key's columns or on another's is added to the table made",
     [] {
       TTableFacts f = Table();
       f.Columns = {Column(1, "id", "integer"), Column(2, "a", "integer")};
       f.KeyColumns = {"id"};
       f.KeyName = "t_pkey";
       // It covers the same column as "u a", so it is added by a statement of its own after the
       // table; stated inside CREATE TABLE, the server could merge the two. "u id" repeats the
       // key's column and is put off in the same way.
       TTableConstraintFacts again =
           Constraint("u a2", u'u', "UNIQUE (a) DEFERRABLE", "(a) DEFERRABLE");
       TTableConstraintFacts key = Constraint("u id", u'u', "UNIQUE (id)", "(id)");
       // The comment must wait for the ALTER TABLE that makes the constraint, so it follows that
       // statement directly.
       key.Comment = "k";
       f.Constraints = {Constraint("t_pkey", u'p', "PRIMARY KEY (id)", {}),
                        Constraint("u a", u'u', "UNIQUE (a)", "(a)"), again, key,
                        Constraint("u both", u'u', "UNIQUE (id, a)", "(id, a)")};
       // "u both" stays in the table: the column lists are compared as wholes, and (id, a) equals
       // neither (id) nor (a).
       return f;
     },
     nullptr,
     {"CREATE TABLE app.t", "(", Padded("id") + "integer,", Padded("a") + "integer,",
      "    CONSTRAINT t_pkey PRIMARY KEY  (id) ,", "    CONSTRAINT \"u a\" UNIQUE (a),",
      "    CONSTRAINT \"u both\" UNIQUE (id, a)", ")", ";",
      "ALTER TABLE app.t ADD CONSTRAINT \"u a2\" UNIQUE (a) DEFERRABLE", ";",
      "ALTER TABLE app.t ADD CONSTRAINT \"u id\" UNIQUE (id)", ";",
      "COMMENT ON CONSTRAINT \"u id\" ON app.t IS 'k'", ";"}},
    {"column settings, the marks on the key's indexes, replica identity and statistics follow",
     [] {
       TTableFacts f = Table();
       TTableColumnFacts id = Column(1, "id", "integer");
       id.NotNull = true;
       TTableColumnFacts name = Column(2, "Name", "text");
       name.StatTarget = 500;
       // The one-letter settings are spelled out in the text: this one becomes EXTERNAL, and the
       // compression below becomes lz4.
       name.Storage = u'e';
       name.Rare.Edit().Options = {"n_distinct=-0.5", "n_distinct_inherited=100"};
       name.Compression = u'l';
       TTableColumnFacts zero = Column(3, "z", "integer");
       // Zero is a real target that switches the column's statistics off, so it must be written
       // and not be taken for "not set".
       zero.StatTarget = 0;
       f.Columns = {id, name, zero};
       f.KeyColumns = {"id"};
       f.KeyName = "t_pkey";
       TTableConstraintFacts key = Constraint("t_pkey", u'p', "PRIMARY KEY (id)", {});
       key.Clustered = true;
       TTableConstraintFacts uk = Constraint("u k", u'u', {}, "(id, z)");
       // The mark says which index is meant, and the table's setting below says that an index is
       // used at all. Together they give REPLICA IDENTITY USING INDEX "u k".
       uk.ReplicaIdentity = true;
       f.Constraints = {key, uk};
       f.ReplicaIdentity = u'i';
       TTableStatisticsFacts st;
       st.Schema = "stats";
       st.Name = "St";
       st.Kinds = {"ndistinct", "mcv"};
       // Column numbers, looked up in the table's columns: 1 and 2 become id and "Name".
       st.Columns = {1, 2};
       st.StatTarget = 40;
       st.Comment = "it's";
       TTableStatisticsFacts gone = st;
       gone.Name = "gone";
       // No column has the number 4, so the whole statistics object is left out rather than
       // written with the one column that remains.
       gone.Columns = {1, 4};
       gone.Comment.clear();
       TTableStatisticsFacts one;
       one.Schema = "app";
       one.Name = "one";
       // Three kinds are given, but with a single expression and no columns the syntax has no
       // place for them, so the text goes straight to ON.
       one.Kinds = {"ndistinct", "dependencies", "mcv"};
       one.Expressions = {"lower(\"Name\")"};
       TTableStatisticsFacts mixed = one;
       mixed.Name = "mixed";
       // The added column number makes this more than a lone expression, so the kinds are written
       // again. Columns come before expressions.
       mixed.Columns = {3};
       f.Rare.Edit().Statistics = {st, gone, one, mixed};
       return f;
     },
     nullptr,
     {"CREATE TABLE app.t", "(", Padded("id") + "integer NOT NULL,", Padded("\"Name\"") + "text,",
      Padded("z") + "integer,", "    CONSTRAINT t_pkey PRIMARY KEY  (id) ,",
      "    CONSTRAINT \"u k\" UNIQUE (id, z)", ")", ";",
      "ALTER TABLE ONLY app.t ALTER COLUMN \"Name\" SET STATISTICS 500", ";",
      "ALTER TABLE ONLY app.t ALTER COLUMN \"Name\" SET STORAGE EXTERNAL", ";",
      "ALTER TABLE ONLY app.t ALTER COLUMN \"Name\" SET (n_distinct=-0.5, "
      "n_distinct_inherited=100)",
      ";", "ALTER TABLE ONLY app.t ALTER COLUMN \"Name\" SET COMPRESSION lz4", ";",
      "ALTER TABLE ONLY app.t ALTER COLUMN z SET STATISTICS 0", ";",
      "ALTER TABLE app.t CLUSTER ON t_pkey", ";",
      "ALTER TABLE ONLY app.t REPLICA IDENTITY USING INDEX \"u k\"", ";",
      // Statistics on a column that is gone go with it; one expression takes no kinds.
      "CREATE STATISTICS stats.\"St\" (ndistinct, mcv) ON id, \"Name\" FROM app.t", ";",
      "ALTER STATISTICS stats.\"St\" SET STATISTICS 40", ";",
      "COMMENT ON STATISTICS stats.\"St\" IS 'it''s'", ";",
      "CREATE STATISTICS app.one ON (lower(\"Name\")) FROM app.t", ";",
      "CREATE STATISTICS app.mixed (ndistinct, dependencies, mcv) ON z, (lower(\"Name\")) FROM "
      "app.t",
      ";"}},
    {"a key whose columns changed leaves the marks of the key it replaces",
     ChangedKeyFacts,
     nullptr,
     {"CREATE TABLE app.t", "(", Padded("id") + "integer,",
      "    CONSTRAINT t_pkey PRIMARY KEY  (id) ", ")", ";",
      "ALTER TABLE ONLY app.t ALTER COLUMN id SET STATISTICS 10", ";",
      "ALTER TABLE ONLY app.t REPLICA IDENTITY FULL", ";",
      "CREATE STATISTICS app.st ON ((id + 1)) FROM app.t", ";"}},
    {"a copy keeps its columns' settings and takes no marks, replica identity or statistics",
     ChangedKeyFacts,
     [](TTableTextOptions& o) {
       o.CopySchema = "app";
       o.CopyTable = "t2";
       // Keeps the constraint's own name, t_pkey, where the copy without this option gets PK_t2.
       o.CopyIndex = true;
     },
     {"CREATE TABLE app.t2", "(", Padded("id") + "integer,",
      "    CONSTRAINT t_pkey PRIMARY KEY  (id) ", ")", ";",
      "ALTER TABLE ONLY app.t2 ALTER COLUMN id SET STATISTICS 10", ";"}},
    {"replica identity nothing",
     [] {
       TTableFacts f = Table();
       f.Columns = {Column(1, "a", "integer")};
       f.ReplicaIdentity = u'n';
       return f;
     },
     nullptr,
     {"CREATE TABLE app.t", "(", Padded("a") + "integer", ")", ";",
      "ALTER TABLE ONLY app.t REPLICA IDENTITY NOTHING", ";"}},
    {"an unlogged table",
     [] {
       TTableFacts f = Table();
       f.Persistence = u'u';
       f.Columns = {Column(1, "a", "integer")};
       return f;
     },
     nullptr,
     {"CREATE UNLOGGED TABLE app.t", "(", Padded("a") + "integer", ")", ";"}},
    {"PostgreSQL 18 NOT NULL constraints keep their names, NO INHERIT, unchecked rows, comments",
     Table18,
     nullptr,
     {"CREATE TABLE app.t",
      "(",
      Padded("room") + "int4range NOT NULL,",
      Padded("title") + "text CONSTRAINT \"title's required\" NOT NULL,",
      Padded("code") + "text NOT NULL NO INHERIT,",
      Padded("during") + "daterange NOT NULL,",
      Padded("minutes") + "integer GENERATED ALWAYS AS ((length * 60)) VIRTUAL,",
      Padded("seconds") + "integer GENERATED ALWAYS AS ((length * 3600)) STORED,",
      Padded("note") + "text,",
      "    CONSTRAINT t_pkey PRIMARY KEY  (room, during WITHOUT OVERLAPS) ,",
      "    CONSTRAINT len CHECK ( (length > 0) ) NOT ENFORCED ,",
      "    CONSTRAINT r_fk FOREIGN KEY (room, PERIOD during) REFERENCES app.o(room, PERIOD during) "
      "NOT ENFORCED",
      ")",
      ";",
      "COMMENT ON CONSTRAINT \"title's required\" ON app.t IS '必須'",
      ";",
      "ALTER TABLE app.t ADD CONSTRAINT note_nn NOT NULL note NOT VALID",
      ";",
      "COMMENT ON CONSTRAINT note_nn ON app.t IS 'n'",
      ";"}},
    {"a copy of it lets the server name its NOT NULL constraints",
     Table18,
     [](TTableTextOptions& o) {
       // For the copy, the names "title's required" and note_nn are dropped, which leaves NOT NULL
       // and ADD NOT NULL note NOT VALID. The comments, the check and the foreign key do not come
       // along either.
       o.CopySchema = "app";
       o.CopyTable = "t2";
     },
     {"CREATE TABLE app.t2", "(", Padded("room") + "int4range NOT NULL,",
      Padded("title") + "text NOT NULL,", Padded("code") + "text NOT NULL NO INHERIT,",
      Padded("during") + "daterange NOT NULL,",
      Padded("minutes") + "integer GENERATED ALWAYS AS ((length * 60)) VIRTUAL,",
      Padded("seconds") + "integer GENERATED ALWAYS AS ((length * 3600)) STORED,",
      Padded("note") + "text,",
      "    CONSTRAINT \"PK_t2\" PRIMARY KEY  (room, during WITHOUT OVERLAPS) ", ")", ";",
      "ALTER TABLE app.t2 ADD NOT NULL note NOT VALID", ";"}},
    {"a PostgreSQL 18 partition states the NOT NULL names and defaults that are its own",
     [] {
       TTableFacts f = Table("pay_c");
       f.Rare.Edit().PartitionOfSchema = "app";
       f.Rare.Edit().PartitionOf = "pay";
       f.Rare.Edit().PartitionBound = "FOR VALUES FROM (1) TO (2)";
       // Attached from a table of its own: an inherited constraint under the partition's name.
       TTableColumnFacts id = Column(1, "id", "integer");
       id.Local = false;
       id.NotNull = id.ParentNotNull = true;
       id.NotNullName = "pay_c_id_not_null";
       // Together with the two differing names this is what calls for the detour: the partition
       // cannot give the inherited constraint its name in PARTITION OF, so the text detaches it,
       // renames pay_id_required to pay_c_id_not_null and attaches it again with the same bound.
       id.NotNullLocal = false;
       id.Rare.Edit().ParentNotNullName = "pay_id_required";
       // Made by PARTITION OF: the parent's constraint under the parent's name.
       TTableColumnFacts at = Column(2, "at", "date");
       at.Local = false;
       at.NotNull = at.ParentNotNull = true;
       // The same name on both sides and nothing of its own, so this column leaves no trace in the
       // text.
       at.NotNullName = at.Rare.Edit().ParentNotNullName = "pay_at_not_null";
       at.NotNullLocal = false;
       // NOT NULL and a default the parent does not have.
       TTableColumnFacts amount = Column(3, "amount", "numeric");
       amount.Local = false;
       // ParentNotNull stays off, so the partition has to state the constraint itself, with its
       // name, next to the default.
       amount.NotNull = true;
       amount.NotNullName = "amount's";
       amount.Default = "0";
       // Before 18: a mark the parent does not have.
       TTableColumnFacts old = Column(4, "old", "integer");
       old.Local = false;
       // There is no constraint name to give, so the plain words NOT NULL are enough.
       old.NotNull = true;
       // Its own under a name of its own as well as the parent's.
       TTableColumnFacts code = Column(5, "code", "text");
       code.Local = false;
       // NotNullLocal keeps its default, which makes the constraint the partition's own as well as
       // the parent's. It is stated in the list, and after the table is attached again it needs
       // the closing SET NOT NULL to be its own once more.
       code.NotNull = code.ParentNotNull = true;
       code.NotNullName = "pay_c_code_own";
       code.Rare.Edit().ParentNotNullName = "pay_code_not_null";
       f.Columns = {id, at, amount, old, code};
       return f;
     },
     nullptr,
     // The inherited constraint keeps its name and stays the parent's only: PARTITION OF names
     // it as the parent's, and it can be renamed only while the partition is detached; being
     // attached again makes the one it has of its own as well its parent's only, until it is set
     // again.
     {"CREATE TABLE app.pay_c PARTITION OF app.pay", "(",
      "    amount WITH OPTIONS DEFAULT 0 CONSTRAINT \"amount's\" NOT NULL,",
      "    old WITH OPTIONS NOT NULL,", "    code WITH OPTIONS CONSTRAINT pay_c_code_own NOT NULL",
      ")", "FOR VALUES FROM (1) TO (2)", ";", "ALTER TABLE app.pay DETACH PARTITION app.pay_c", ";",
      "ALTER TABLE app.pay_c RENAME CONSTRAINT pay_id_required TO pay_c_id_not_null", ";",
      "ALTER TABLE app.pay ATTACH PARTITION app.pay_c FOR VALUES FROM (1) TO (2)", ";",
      "ALTER TABLE ONLY app.pay_c ALTER COLUMN code SET NOT NULL", ";"}},
    {"a PostgreSQL 18 child states the NOT NULL constraints that are its own, not its parent's",
     [] {
       TTableFacts f = Table("kid");
       f.Rare.Edit().Parents = {{"app", "parent", {}}};
       // The parent's, only inherited.
       TTableColumnFacts id = Column(1, "id", "integer");
       id.Local = false;
       id.NotNull = id.ParentNotNull = true;
       id.NotNullName = id.Rare.Edit().ParentNotNullName = "parent_id_not_null";
       id.NotNullLocal = false;
       // Its own as well as the parent's.
       TTableColumnFacts own = id;
       // Copied from the column above, so it is inherited in the same way; what follows changes
       // just its identity and who owns the NOT NULL.
       own.AttNum = 2;
       own.Name = "own";
       own.NotNullName = own.Rare.Edit().ParentNotNullName = "parent_own_not_null";
       // The single difference that matters: being its own as well, the constraint is stated by
       // SET NOT NULL after the table is made, while the first column needs no statement.
       own.NotNullLocal = true;
       // Its own on a column of the parent's that the parent lets be NULL.
       TTableColumnFacts note = Column(3, "note", "text");
       note.Local = false;
       note.NotNull = true;
       // This is the default name for column note of table kid, so the constraint is added without
       // a name and the server arrives at the same one.
       note.NotNullName = "kid_note_not_null";
       // A column it merged with its parent's, whose NOT NULL is only inherited.
       TTableColumnFacts merged = Column(4, "merged", "integer");
       // The column is still local and is therefore declared, but its NOT NULL is not its own, so
       // the declaration leaves it out and relies on the parent.
       merged.NotNull = merged.ParentNotNull = true;
       merged.NotNullName = merged.Rare.Edit().ParentNotNullName = "parent_merged_not_null";
       merged.NotNullLocal = false;
       f.Columns = {id, own, note, merged};
       return f;
     },
     nullptr,
     {"CREATE TABLE app.kid", "(", Padded("merged") + "integer", ")", "INHERITS (app.parent)", ";",
      "ALTER TABLE ONLY app.kid ALTER COLUMN own SET NOT NULL", ";",
      "ALTER TABLE app.kid ADD NOT NULL note", ";"}},
};

// Test names may hold only letters, digits and underscores, and must be unique within the suite,
// so each title is turned into such a name.
INSTANTIATE_TEST_SUITE_P(Cases, TableText, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TTextCase>& info) {
                           std::string name;
                           // The cast matters because isalnum is undefined for negative values,
                           // which a plain char can have.
                           for (const char* c = info.param.What; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// A table of the schema the session's search path finds: the server wrote its texts with and
// without the schemas of what they use.
TTableFacts UsingFacts() {
  // Each text comes in a pair: the plain field holds the form without schemas and the Qualified
  // one the form with them. Where a piece has no pair, as with the type of column g, the plain
  // form serves both texts.
  TTableFacts f = Table("uses");
  TTableColumnFacts n = Column(1, "n", "pos");
  n.Rare.Edit().QualifiedType = "app.pos";
  n.Default = "nextval('counter'::regclass)";
  n.Rare.Edit().QualifiedDefault = "nextval('app.counter'::regclass)";
  TTableColumnFacts m = Column(2, "m", "\"Mood\"[]");
  m.Rare.Edit().QualifiedType = "app.\"Mood\"[]";
  TTableColumnFacts g = Column(3, "g", "integer");
  g.Default = "GENERATED ALWAYS AS (twice(n)) STORED";
  g.Rare.Edit().QualifiedDefault = "GENERATED ALWAYS AS (app.twice(n)) STORED";
  f.Columns = {n, m, g};
  TTableConstraintFacts fk =
      Constraint("fk", u'f', "FOREIGN KEY (n) REFERENCES other(id)", "(n) REFERENCES other(id)");
  fk.Rare.Edit().QualifiedDefinition = "FOREIGN KEY (n) REFERENCES app.other(id)";
  fk.Rare.Edit().QualifiedText = "(n) REFERENCES app.other(id)";
  TTableConstraintFacts ck = Constraint("ck", u'c', "CHECK ((twice(n) < 9))", "(twice(n) < 9)");
  ck.Rare.Edit().QualifiedDefinition = "CHECK ((app.twice(n) < 9))";
  ck.Rare.Edit().QualifiedText = "(app.twice(n) < 9)";
  f.Constraints = {ck, fk};
  f.Kind = u'p';
  f.Rare.Edit().PartitionKey = "RANGE (twice(n))";
  f.Rare.Edit().QualifiedPartitionKey = "RANGE (app.twice(n))";
  return f;
}

TEST(TableTextPieces, ATextThatNamesTheTableWithItsSchemaNamesWhatItUsesWithTheirs) {
  const QStringList qualified = {"CREATE TABLE app.uses",
                                 "(",
                                 Padded("n") + "app.pos DEFAULT nextval('app.counter'::regclass),",
                                 Padded("m") + "app.\"Mood\"[],",
                                 Padded("g") + "integer GENERATED ALWAYS AS (app.twice(n)) STORED,",
                                 "    CONSTRAINT ck CHECK ( (app.twice(n) < 9) ) ,",
                                 "    CONSTRAINT fk FOREIGN KEY (n) REFERENCES app.other(id)",
                                 ")",
                                 "PARTITION BY RANGE (app.twice(n))",
                                 ";"};
  // Not const, because its first line is replaced further down for the last comparison.
  QStringList unqualified = {"CREATE TABLE uses",
                             "(",
                             Padded("n") + "pos DEFAULT nextval('counter'::regclass),",
                             Padded("m") + "\"Mood\"[],",
                             Padded("g") + "integer GENERATED ALWAYS AS (twice(n)) STORED,",
                             "    CONSTRAINT ck CHECK ( (twice(n) < 9) ) ,",
                             "    CONSTRAINT fk FOREIGN KEY (n) REFERENCES other(id)",
                             ")",
                             "PARTITION BY RANGE (twice(n))",
                             ";"};
  const struct {
    bool show;
    int owner;
    // A reference, so the cases share the two lists above rather than copy them.
    const QStringList& expected;
  } cases[] = {
      {true, 2, qualified},     // a shown editor names every object with its schema
      {false, 0, qualified},    // a script that always writes the schema
      {false, 1, unqualified},  // a script that leaves out the log-on schema
      {false, 2, unqualified},  // a script that never writes a schema
  };
  for (const auto& c : cases) {
    TTableTextOptions options;
    options.Show = c.show;
    options.Owner = c.owner;
    options.DefaultSchema = "app";
    SCOPED_TRACE(std::to_string(c.show) + " " + std::to_string(c.owner));
    EXPECT_EQ(TableCreateText(UsingFacts(), options), c.expected)
        << Joined(TableCreateText(UsingFacts(), options));
  }
  // The same texts where the server wrote no other form.
  TTableFacts plain = UsingFacts();
  // Clears each qualified form in turn, on the columns, the constraints and the partition key. The
  // writer must then fall back to the plain texts rather than write nothing in their place.
  for (TTableColumnFacts& column : plain.Columns) {
    column.Rare.Edit().QualifiedType.clear();
    column.Rare.Edit().QualifiedDefault.clear();
  }
  for (TTableConstraintFacts& constraint : plain.Constraints) {
    constraint.Rare.Edit().QualifiedDefinition.clear();
    constraint.Rare.Edit().QualifiedText.clear();
  }
  plain.Rare.Edit().QualifiedPartitionKey.clear();
  // The default options still write the table's own schema, so this first line is the only one
  // that differs from the unqualified text.
  unqualified[0] = "CREATE TABLE app.uses";
  EXPECT_EQ(TableCreateText(plain, {}), unqualified);
}

TEST(TableTextPieces, TypeTextsQuoteEachPartOfTheNameAndKeepTheBracketsOutside) {
  // The length belongs to the element type and goes in front of the brackets.
  EXPECT_EQ(ColumnTypeText("character varying[]", "20", false), "character varying(20)[]");
  EXPECT_EQ(ColumnTypeText("\"Mood\"[]", "", false), "\"Mood\"[]");
  // Parts that are already quoted are kept as they are; the doubled quote is not doubled again.
  EXPECT_EQ(ColumnTypeText("\"Sch a'b\"\"c\".\"Mood\"[]", "", false),
            "\"Sch a'b\"\"c\".\"Mood\"[]");
  // The last argument asks for quotes around each part even where the name does not need them.
  EXPECT_EQ(ColumnTypeText("app.pos", "", true), "\"app\".\"pos\"");
}

TEST(TableTextPieces, ARecreatedTableRejoinsItsPublicationsAndGivesItsStatisticsBack) {
  TTableFacts f = Table("T");
  TTableColumnFacts a = Column(1, "a", "integer");
  // Number 3 follows 1, which leaves 2 as a column that no longer exists.
  TTableColumnFacts b = Column(3, "B b", "integer");
  f.Columns = {a, b};
  // Three situations: no column list publishes the whole table; {3, 1, 2} becomes ("B b", a),
  // keeping its order and losing the missing 2; and {2} has nothing left, so that publication is
  // skipped. Writing it without a list would publish all columns instead.
  f.Rare.Edit().Publications = {{"all", {}, {}}, {"Cols", {3, 1, 2}, "(a > 0)"}, {"gone", {2}, {}}};
  TTableStatisticsFacts mine;
  mine.Schema = "app";
  mine.Name = "mine";
  // The same as the user named in the call, so the recreated statistics already have the right
  // owner and need no statement. The other object does need its OWNER TO.
  mine.Owner = "me";
  TTableStatisticsFacts theirs = mine;
  theirs.Name = "theirs";
  theirs.Owner = "Other";
  f.Rare.Edit().Statistics = {mine, theirs};
  EXPECT_EQ(TableReplayText(f, {}, "me"),
            (QStringList{"ALTER STATISTICS app.theirs OWNER TO \"Other\"", ";",
                         "ALTER PUBLICATION \"all\" ADD TABLE ONLY app.\"T\"", ";",
                         "ALTER PUBLICATION \"Cols\" ADD TABLE ONLY app.\"T\" (\"B b\", a) "
                         "WHERE ((a > 0))",
                         ";"}))
      << Joined(TableReplayText(f, {}, "me"));
}

TEST(TableTextPieces, SecurityStatementsFollowTheTable) {
  TTableFacts f = Table("Sec");
  // With neither flag set there is nothing to say, and the result is an empty list.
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
    // The expected pieces in the order head, WITH, WHERE and attributes; a piece the definition
    // lacks is empty. In the second case the WITH inside the parentheses is an operator clause and
    // stays in the head, while the WITH after them starts the second piece.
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
  // The names come back without their quotes: "a""c" is a"c, and the comma inside "x, y" separates
  // nothing. The INCLUDE columns are not part of the key and are left out.
  EXPECT_EQ(KeyColumnNames("(b, \"a\"\"c\", \"x, y\") INCLUDE (d)"),
            (QStringList{"b", "a\"c", "x, y"}));
}

// Rows follow the table: what they were not checked against comes after them.
TEST(TableTextPieces, UncheckedConstraintsWaitForTheRows) {
  TTableTextOptions apart;
  // Takes the unchecked constraints out of the CREATE text so that rows can be loaded in between;
  // TableUnvalidatedText then gives them.
  apart.UnvalidatedApart = true;
  const QStringList create = TableCreateText(Table18(), apart);
  const QStringList later = TableUnvalidatedText(Table18(), apart);
  EXPECT_FALSE(create.join('\n').contains("NOT VALID")) << Joined(create);
  EXPECT_EQ(later, (QStringList{"ALTER TABLE app.t ADD CONSTRAINT note_nn NOT NULL note NOT VALID",
                                ";", "COMMENT ON CONSTRAINT note_nn ON app.t IS 'n'", ";"}))
      << Joined(later);
  // Splitting must lose and reorder nothing: the two parts put together are the text written in
  // one piece.
  EXPECT_EQ(create + later, TableCreateText(Table18(), {}));
}

// A computed column changes in place only as far as the server can change it; the rest takes a
// new table.
TEST(TableTextPieces, ComputedColumnsChangeInPlaceWhereTheServerCan) {
  const QString stored = "GENERATED ALWAYS AS ((a * 2)) STORED";
  const QString stored3 = "GENERATED ALWAYS AS ((a * 3)) STORED";
  const QString virt = "GENERATED ALWAYS AS ((a * 2)) VIRTUAL";
  const QString virt3 = "GENERATED ALWAYS AS ((a * 3)) VIRTUAL";
  const QString bare = "GENERATED ALWAYS AS ((a * 3))";  // VIRTUAL on 18
  const QString identity = "GENERATED ALWAYS AS IDENTITY";
  const struct {
    // The column's default or generation clause before and after the change; an empty text means
    // it has none.
    QString before, now;
    int version;
    // When set, the change of a virtual column's expression that is possible on 180000 without it
    // gives no action.
    bool checks;
    QString action;  // empty: a new table
  } cases[] = {
      {stored, stored3, 170000, false, " SET EXPRESSION AS ((a * 3))"},
      {stored, stored3, 160000, false, ""},
      {stored, "", 130000, false, " DROP EXPRESSION"},
      {stored, "", 120000, false, ""},
      {virt, virt3, 180000, false, " SET EXPRESSION AS ((a * 3))"},
      {virt, bare, 180000, false, " SET EXPRESSION AS ((a * 3))"},
      {virt, virt3, 180000, true, ""},
      {virt, "", 180000, false, ""},
      {stored, virt3, 180000, false, ""},
      {virt, stored3, 180000, false, ""},
      {"", stored, 180000, false, ""},
      {"5", virt, 180000, false, ""},
      {virt, "5", 180000, false, ""},
      {identity, stored, 180000, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.before + " -> " + c.now + " on " + QString::number(c.version)).toStdString());
    EXPECT_EQ(ComputedColumnChange(c.before, c.now, c.version, c.checks), c.action);
    // The two functions must agree: a new table is needed exactly when there is no action in
    // place.
    EXPECT_EQ(NeedsNewTable(c.before, c.now, c.version, c.checks), c.action.isEmpty());
  }
  // Defaults and identities are no computed columns' changes.
  EXPECT_FALSE(NeedsNewTable("1", "2", 180000, false));
  // Without a computed column on either side the answer is no, although the same identity turned
  // into a stored column does need a new table.
  EXPECT_FALSE(NeedsNewTable(identity, "", 180000, false));
  // The expression keeps its own parentheses inside those of the clause, so two pairs are
  // expected.
  EXPECT_EQ(GeneratedClause("(a + 1)", true), "GENERATED ALWAYS AS ((a + 1)) VIRTUAL");
  EXPECT_EQ(GeneratedClause("(a + 1)", false), "GENERATED ALWAYS AS ((a + 1)) STORED");
  EXPECT_EQ(DefaultNotNullName("t", "a"), "t_a_not_null");
  // Thirty characters of three UTF-8 bytes each make 90 bytes, more than the 63 a PostgreSQL name
  // can hold. The name is then not predicted, and the result is empty.
  EXPECT_EQ(DefaultNotNullName(QString(30, u'社'), "a"), QString());
}

// The editor keeps the facts it read beside the copy the user changes: a change to the copy's
// sequence must leave the facts read, and the text written from them, as they were.
TEST(TableTextPieces, AColumnCopyHasASequenceOfItsOwn) {
  TTableFacts read = Table();
  TTableColumnFacts id = Column(1, "id", "integer");
  id.Default = "nextval('app.t_id_seq'::regclass)";
  id.SequenceKind = u'a';
  id.Sequence = {"app", "t_id_seq", "integer", "1", "1", "1", "2147483647", "1", false};
  read.Columns = {id, Column(2, "b", "integer")};
  const QStringList before = TableCreateText(read, {});
  // Makes sure that the text really depends on the sequence; otherwise the last comparison would
  // pass whatever happened to it.
  ASSERT_TRUE(before.contains("CREATE SEQUENCE IF NOT EXISTS app.t_id_seq")) << Joined(before);

  TTableFacts changed = read;
  // Edit has to give this copy a sequence of its own before the name is changed. If the copies
  // still shared it, the name would change in the facts read as well.
  changed.Columns[0].Sequence.Edit().Name = "other_seq";
  TTableFacts cleared = read;
  cleared.Columns[0].Sequence.Clear();
  EXPECT_EQ(changed.Columns[0].Sequence->Name, "other_seq");
  // A cleared sequence can still be read through the arrow and shows up as an empty one, so
  // callers ask IsEmpty rather than test for null.
  EXPECT_TRUE(cleared.Columns[0].Sequence->IsEmpty());
  EXPECT_TRUE(read.Columns[1].Sequence->IsEmpty());  // a column without one reads empty
  EXPECT_EQ(TableCreateText(read, {}), before);
}

TEST(TableTextPieces, StorageParametersAndIdentityOptions) {
  EXPECT_EQ(StorageOptionLine("fillfactor=70"), "    FILLFACTOR = 70");
  EXPECT_EQ(StorageOptionLine("autovacuum_vacuum_scale_factor=0.1"),
            "    AUTOVACUUM_VACUUM_SCALE_FACTOR = 0.1");
  EXPECT_EQ(StorageOptionLine("toast.autovacuum_enabled=false"),
            "    TOAST.AUTOVACUUM_ENABLED = FALSE");
  // A value that is neither a number nor a boolean becomes a string, with its apostrophe doubled.
  EXPECT_EQ(StorageOptionLine("vacuum_index_cleanup=it's"), "    VACUUM_INDEX_CLEANUP = 'it''s'");

  // Each option stays together with its value, and two-word forms such as NO MAXVALUE are one
  // entry.
  EXPECT_EQ(IdentityOptions("GENERATED ALWAYS AS IDENTITY (START WITH 5 NO MAXVALUE CYCLE)"),
            (QStringList{"START WITH 5", "NO MAXVALUE", "CYCLE"}));
  EXPECT_TRUE(IdentityOptions("GENERATED ALWAYS AS IDENTITY").isEmpty());
  // First come the options of the new list that are changed or added, in that list's order. Then
  // each option that is no longer stated is set back to its default: INCREMENT BY 1, NO MAXVALUE
  // and NO CYCLE.
  EXPECT_EQ(IdentityOptionChanges({"START WITH 5", "INCREMENT BY 2", "MAXVALUE 9", "CYCLE"},
                                  {"START WITH 6", "CACHE 3"}),
            (QStringList{"SET START WITH 6", "SET CACHE 3", "SET INCREMENT BY 1", "SET NO MAXVALUE",
                         "SET NO CYCLE"}));

  // A sequence states only what differs from the defaults of its type and direction.
  TTableSequence up{"s", "q", "integer", "1", "1", "1", "2147483647", "1", false};
  EXPECT_TRUE(up.ChangedOptions().isEmpty());
  // For a falling bigint sequence the defaults are a start and maximum of -1 and the type's lowest
  // value as minimum. Against these, only the increment and the cycle differ, while AllOptions
  // writes the default bounds as NO MINVALUE and NO MAXVALUE.
  TTableSequence down{"s", "q", "bigint", "-1", "-1", "-9223372036854775808", "-1", "1", true};
  EXPECT_EQ(down.ChangedOptions(), (QStringList{"INCREMENT BY -1", "CYCLE"}));
  EXPECT_EQ(down.AllOptions(), (QStringList{"START WITH -1", "INCREMENT BY -1", "NO MINVALUE",
                                            "NO MAXVALUE", "CACHE 1", "CYCLE"}));
}

}  // namespace
