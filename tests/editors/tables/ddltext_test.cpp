// The DDL builders of indexes, constraints, triggers, rules and views as text: facts in, lines
// out, with no server. The round trip checks on the server that the texts come back whole.
#include "editors/tables/fconst_text.h"
#include "editors/tables/findex_text.h"
#include "editors/tables/frule_text.h"
#include "editors/tables/ftrigger_text.h"
#include "editors/tables/fview_text.h"
#include "services/qosub_quote.h"

#include <gtest/gtest.h>

namespace {

TDdlOptions Shown() {
  TDdlOptions options;
  options.DefaultSchema = QStringLiteral("public");
  return options;
}

// Owner decides when a script writes the schema: 0 writes it in each case, 1 only where it differs
// from DefaultSchema, 2 leaves it out. With "public" as the default, Script(1) gives "Other" a
// prefix and "public" none.
TDdlOptions Script(int Owner = 0) {
  TDdlOptions options = Shown();
  options.Script = true;
  options.Owner = Owner;
  return options;
}

// No newline follows the last line, so an expected text ends at its final ";" and an empty list
// gives "".
std::string Text(const QStringList& Lines) {
  return Lines.join(u'\n').toStdString();
}

// The prefix includes its dot, or is empty altogether, so it can stand straight before a name. The
// schema is quoted like any identifier: upper case forces quotes, and an inner quote is doubled.
TEST(DdlText, SchemaPrefixFollowsTheScriptOptionOnlyInScripts) {
  struct {
    TDdlOptions Options;
    const char* Schema;
    const char* Prefix;
  } cases[] = {
      {Shown(), "public", "public."}, {Script(0), "public", "public."},
      {Script(1), "public", ""},      {Script(1), "Other", "\"Other\"."},
      {Script(2), "Other", ""},       {Shown(), "a\"b", "\"a\"\"b\"."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SchemaPrefix(QString::fromUtf8(c.Schema), c.Options).toStdString(), c.Prefix)
        << c.Schema;
}

TEST(DdlText, NamesThatLookQuotedAreQuotedOnce) {
  // The quotes are part of the name. Each one in "qt" is doubled and a further pair goes around
  // the whole, which makes three on either side. If they were taken for finished quoting, the text
  // would name the column qt instead.
  EXPECT_EQ(QuoteName(QStringLiteral("\"qt\""), Shown()).toStdString(), "\"\"\"qt\"\"\"");
  EXPECT_EQ(QuoteName(QStringLiteral("a\"b"), Shown()).toStdString(), "\"a\"\"b\"");
  EXPECT_EQ(QuoteName(QStringLiteral("plain"), Shown()).toStdString(), "plain");
  // Array literals escape differently from identifiers: inside the double quotes, a quote or a
  // backslash takes a backslash before it, so c\d becomes c\\d. Text outside ASCII passes
  // unchanged.
  EXPECT_EQ(
      TextArrayLiteral({QStringLiteral("a\"b"), QStringLiteral("c\\d"), QStringLiteral("社員")})
          .toStdString(),
      "{\"a\\\"b\",\"c\\\\d\",\"社員\"}");
}

// ---- Indexes ----

TIndexFacts Index(const char* Definition, QStringList Columns, bool Expressions = false) {
  TIndexFacts index;
  index.Schema = index.TableSchema = QStringLiteral("public");
  index.Name = QStringLiteral("i");
  index.Table = QStringLiteral("t");
  // The method is the first word after "USING ": the outer text is cut from there to its end, then
  // up to the next space, so "... USING btree (a)" gives "btree".
  index.Method =
      QString::fromUtf8(Definition).section(QStringLiteral("USING "), 1).section(u' ', 0, 0);
  index.Tablespace = QStringLiteral("pg_default");
  SetIndexKey(index, QString::fromUtf8(Definition), Expressions, Columns);
  return index;
}

// The server's definition has no TABLESPACE clause, and the grammar wants one between WITH and
// WHERE. The builder therefore has to split off the predicate and put the clause in front of it.
// The last row has ") WHERE " inside a string literal, which must not be taken for the place to
// split.
TEST(IndexText, KeysComeBackWholeFromTheirDefinition) {
  struct {
    const char* Definition;
    QStringList Columns;  // as pg_get_indexdef writes each column
    bool Expressions;
    // 0 in the two rows whose index is nothing but plain key columns; 1 in those with an
    // expression, INCLUDE, a storage parameter, a predicate or NULLS NOT DISTINCT.
    int Kind;
    const char* KeyLines;  // the lines from the key on
  } cases[] = {
      {"CREATE INDEX i ON public.t USING btree (a, \"a\"\"b\")",
       {"a", "\"a\"\"b\""},
       false,
       0,
       "(a, \"a\"\"b\")\nTABLESPACE pg_default\n;"},
      {"CREATE INDEX i ON public.t USING btree (\"\"\"qt\"\"\")",
       {"\"\"\"qt\"\"\""},
       false,
       0,
       "(\"\"\"qt\"\"\")\nTABLESPACE pg_default\n;"},
      {"CREATE UNIQUE INDEX i ON public.t USING btree (a) NULLS NOT DISTINCT",
       {"a"},
       false,
       1,
       "(a) NULLS NOT DISTINCT\nTABLESPACE pg_default\n;"},
      {"CREATE INDEX i ON public.t USING btree (c) INCLUDE (b) WITH (fillfactor='60') WHERE (b > "
       "0)",
       {"c", "b"},
       false,
       1,
       "(c) INCLUDE (b) WITH (fillfactor='60')\nTABLESPACE pg_default\nWHERE (b > 0)\n;"},
      {"CREATE INDEX i ON public.t USING btree (lower(c), ((a + b)))",
       {"lower(c)", "(a + b)"},
       true,
       1,
       "(lower(c), ((a + b)))\nTABLESPACE pg_default\n;"},
      {"CREATE INDEX i ON public.t USING btree (c) WHERE (c <> 'x) WHERE y'::text)",
       {"c"},
       false,
       1,
       "(c)\nTABLESPACE pg_default\nWHERE (c <> 'x) WHERE y'::text)\n;"},
  };
  for (const auto& c : cases) {
    const TIndexFacts index = Index(c.Definition, c.Columns, c.Expressions);
    EXPECT_EQ(index.Kind, c.Kind) << c.Definition;
    const QStringList lines = IndexCreateSource(index, Shown(), true);
    // The first three lines are CREATE, ON and USING, so the comparison starts at the bracketed
    // key.
    EXPECT_EQ(Text(lines.mid(3)), c.KeyLines) << c.Definition;
  }
}

TEST(IndexText, HeadTablespaceAndComment) {
  TIndexFacts index = Index("CREATE UNIQUE INDEX i ON public.t USING hash (a)", {"a"});
  index.Unique = true;
  // One apostrophe rule for each kind of quoting: the space forces double quotes around the
  // identifier, in which the apostrophe stays single, while the one in the comment's string
  // literal is doubled.
  index.Name = QStringLiteral("i a'b");
  index.Comment = QStringLiteral("索引's");
  EXPECT_EQ(Text(IndexCreateSource(index, Script(1), true)),
            "CREATE UNIQUE INDEX \"i a'b\"\nON t\nUSING hash\n(a)\nTABLESPACE pg_default\n;\n"
            "COMMENT ON INDEX \"i a'b\" IS '索引''s'\n;");
  // A new index has no storage clause; a partitioned index none of the database's default.
  EXPECT_EQ(IndexCreateSource(index, Shown(), false).indexOf("TABLESPACE pg_default"), -1);
  // The flags pile up on one struct: Partitioned alone takes the clause away although the facts
  // name pg_default, and OwnTablespace brings it back. indexOf compares whole lines, so the clause
  // is found only on a line of its own.
  index.Partitioned = true;
  EXPECT_EQ(IndexCreateSource(index, Shown(), true).indexOf("TABLESPACE pg_default"), -1);
  index.OwnTablespace = true;
  EXPECT_NE(IndexCreateSource(index, Shown(), true).indexOf("TABLESPACE pg_default"), -1);
  // The index still has both flags, which just gave it the clause, so the option alone has to
  // remove it.
  TDdlOptions noStorage = Script();
  noStorage.StorageClauses = false;
  EXPECT_EQ(IndexCreateSource(index, noStorage, true).indexOf("TABLESPACE pg_default"), -1);
}

TEST(IndexText, ExpressionLinesAreJoinedAsTheEditorTakesThem) {
  TIndexFacts index;
  index.Name = QStringLiteral("i");
  index.Table = QStringLiteral("t");
  index.Kind = 1;
  // A comma is added only where a line lacks one: "lower(a)" and "b" give "(lower(a), b)", while
  // "lower(a)," keeps its own, the blank line drops out and "  b  " is trimmed. The lines come
  // without the outer brackets, so in the last row the bracket after a closes the key and the key
  // line ends there.
  struct {
    QStringList Lines;
    const char* Key;
  } cases[] = {
      {{"lower(a)", "b"}, "(lower(a), b)"},
      {{"lower(a),", "", "  b  "}, "(lower(a),b)"},
      {{"a) WHERE (b > 0"}, "(a)"},
  };
  for (const auto& c : cases) {
    index.KeyLines = c.Lines;
    EXPECT_EQ(IndexCreateSource(index, Shown(), false)[3].toStdString(), c.Key);
  }
}

// ---- Constraints ----

TConstraintFacts Constraint(QChar Type) {
  // Type takes the letters of pg_constraint.contype: u for unique, f for foreign key, c for check,
  // x for exclusion. Each test then fills in the clauses it needs.
  TConstraintFacts c;
  c.Schema = QStringLiteral("public");
  c.Table = QStringLiteral("t");
  c.Name = QStringLiteral("c");
  c.Type = Type;
  return c;
}

TEST(ConstraintText, EveryClauseInTheOrderTheServerTakesIt) {
  TConstraintFacts unique = Constraint(u'u');
  unique.Keys = QStringList{"a\"b", "\"qt\""};
  unique.Include = QStringList{"b"};
  unique.NullsNotDistinct = true;
  unique.IndexOptions = QStringList{"fillfactor=70"};
  unique.Tablespace = QStringLiteral("pg_default");
  unique.Deferrable = unique.Deferred = true;
  unique.Comment = QStringLiteral("制約");

  TConstraintFacts foreign = Constraint(u'f');
  foreign.Columns = QStringList{"b", "a"};
  foreign.RefColumns = QStringList{"id", "a"};
  foreign.RefSchema = QStringLiteral("public");
  foreign.RefTable = QStringLiteral("p");
  foreign.MatchFull = true;
  // The actions are numbers in the order of the editor's radio buttons: 2 is written as CASCADE, 3
  // as SET NULL and 4 as SET DEFAULT.
  foreign.UpdateAction = 2;
  foreign.DeleteAction = 4;
  foreign.Validated = false;
  // A copy, so only the differences are set. PostgreSQL takes a column list only after ON DELETE
  // SET NULL or SET DEFAULT, which is why it comes together with action 3. Validated set back to
  // true removes the NOT VALID line.
  TConstraintFacts setNull = foreign;
  setNull.DeleteAction = 3;
  setNull.DeleteSetColumns = QStringList{"a\"b"};
  setNull.Validated = true;
  setNull.MatchFull = false;

  TConstraintFacts check = Constraint(u'c');
  check.Check = QStringLiteral("(a > 0)");
  check.NoInherit = true;
  check.Validated = false;

  TConstraintFacts exclude = Constraint(u'x');
  exclude.Method = QStringLiteral("GIST");
  // The first element is a column and gets quoted; the second is flagged as an expression and goes
  // in as it stands. Under GIST the class int4_ops, flagged true, is left out, and gist_trgm_ops,
  // flagged false, is written. The last three texts are the schema-qualified forms, empty here.
  exclude.Elements = {{"a\"b", false, "", "", "int4_ops", true, "=", "", "", ""},
                      {"lower(c)", true, "", "", "gist_trgm_ops", false, "=", "", "", ""}};
  exclude.ExcludeInclude = QStringLiteral("INCLUDE (c)");
  exclude.ExcludeWhere = QStringLiteral("WHERE ((id > 0))");
  exclude.Tablespace = QStringLiteral("ts");

  struct {
    const TConstraintFacts* Facts;
    // Says whether the USING INDEX and TABLESPACE lines are wanted. The unique facts run both
    // ways: without the clause those two lines go, but WITH (fillfactor=70) stays. The foreign key
    // and check rows pass true and still get none.
    bool IndexClause;
    const char* Text;
  } cases[] = {
      {&unique, true,
       "ALTER TABLE public.t ADD CONSTRAINT c\n"
       "UNIQUE NULLS NOT DISTINCT (\"a\"\"b\", \"\"\"qt\"\"\") INCLUDE (b)\n"
       "WITH (fillfactor=70)\nUSING INDEX\nTABLESPACE pg_default\nDEFERRABLE\n"
       "INITIALLY DEFERRED\n;\nCOMMENT ON CONSTRAINT c ON public.t IS '制約'\n;"},
      {&unique, false,
       "ALTER TABLE public.t ADD CONSTRAINT c\n"
       "UNIQUE NULLS NOT DISTINCT (\"a\"\"b\", \"\"\"qt\"\"\") INCLUDE (b)\n"
       "WITH (fillfactor=70)\nDEFERRABLE\nINITIALLY DEFERRED\n;\n"
       "COMMENT ON CONSTRAINT c ON public.t IS '制約'\n;"},
      {&foreign, true,
       "ALTER TABLE public.t ADD CONSTRAINT c\n"
       "FOREIGN KEY (b, a) REFERENCES public.p(id, a) MATCH FULL ON UPDATE CASCADE"
       " ON DELETE SET DEFAULT\nNOT VALID\n;"},
      {&check, true,
       "ALTER TABLE public.t ADD CONSTRAINT c\nCHECK (a > 0) NO INHERIT\nNOT VALID\n;"},
      {&setNull, true,
       "ALTER TABLE public.t ADD CONSTRAINT c\n"
       "FOREIGN KEY (b, a) REFERENCES public.p(id, a) ON UPDATE CASCADE ON DELETE SET NULL"
       " (\"a\"\"b\")\n;"},
      {&exclude, true,
       "ALTER TABLE public.t ADD CONSTRAINT c\n"
       "EXCLUDE USING GIST (\"a\"\"b\" WITH =, lower(c) gist_trgm_ops WITH =) INCLUDE (c)\n"
       "USING INDEX\nTABLESPACE ts\nWHERE ((id > 0))\n;"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Text(ConstraintCreateSource(*c.Facts, Shown(), c.IndexClause)), c.Text);
}

TEST(ConstraintText, CheckTextIsWrappedOnceAndOnOneLine) {
  TConstraintFacts check = Constraint(u'c');
  // Brackets are added unless one pair already encloses the whole text. "(a > 0) AND (b > 0)"
  // starts and ends with a bracket, but the first one closes early, so it is wrapped. Each newline
  // becomes one space, hence the space before the last ")" in the third row.
  struct {
    const char* Text;
    const char* Line;
  } cases[] = {
      {"(a > 0)", "CHECK (a > 0)"},
      {"a > 0", "CHECK (a > 0)"},
      {"a > 0\nAND\nb > 0\n", "CHECK (a > 0 AND b > 0 )"},
      {"(a > 0) AND (b > 0)", "CHECK ((a > 0) AND (b > 0))"},
  };
  for (const auto& c : cases) {
    check.Check = QString::fromUtf8(c.Text);
    EXPECT_EQ(ConstraintCreateSource(check, Shown(), true)[1].toStdString(), c.Line) << c.Text;
  }
}

TEST(ConstraintText, ExclusionSortOrdersOfABtreeDefinition) {
  // The server leaves default orders out of a definition, so they have to be filled in: a bare
  // DESC means NULLS FIRST, and a column with nothing after it, like d, means ASC with NULLS LAST.
  const auto orders = ExcludeSortOrders(
      QStringLiteral(
          "CREATE INDEX x ON t USING btree (a DESC, b NULLS FIRST, c DESC NULLS LAST, d)"),
      4);
  ASSERT_EQ(orders.size(), 4);
  EXPECT_EQ(orders[0], qMakePair(QStringLiteral("DESC"), QStringLiteral("FIRST")));
  EXPECT_EQ(orders[1], qMakePair(QStringLiteral("ASC"), QStringLiteral("FIRST")));
  EXPECT_EQ(orders[2], qMakePair(QStringLiteral("DESC"), QStringLiteral("LAST")));
  EXPECT_EQ(orders[3], qMakePair(QStringLiteral("ASC"), QStringLiteral("LAST")));
}

// ---- Triggers ----

TEST(TriggerText, EveryClauseAndTheState) {
  TTriggerFacts t;
  t.Schema = QStringLiteral("public");
  t.Table = QStringLiteral("t a'b");
  t.Name = QStringLiteral("\"qt\"");
  t.Timing = QStringLiteral("AFTER");
  t.Update = t.Truncate = true;
  t.UpdateColumns = QStringList{"a\"b", "c"};
  t.OldTable = QStringLiteral("o");
  t.NewTable = QStringLiteral("New");
  t.FunctionSchema = QStringLiteral("public");
  t.Function = QStringLiteral("f");
  // Arguments are written as string literals: the quote in x'y is doubled, and the semicolon in
  // a;b stays inside the quotes, where it cannot end the statement.
  t.Arguments = QStringList{"x'y", "a;b"};
  // The letters are those of pg_trigger.tgenabled. CREATE TRIGGER has no clause for a disabled
  // trigger, so the state needs an ALTER TABLE of its own after it.
  t.Enabled = u'D';
  t.Comment = QStringLiteral("トリガー");
  EXPECT_EQ(Text(TriggerCreateSource(t, Shown())),
            "CREATE TRIGGER \"\"\"qt\"\"\"\n"
            "AFTER UPDATE OF \"a\"\"b\", c OR TRUNCATE \n"
            "ON public.\"t a'b\"\n"
            "REFERENCING OLD TABLE AS o NEW TABLE AS \"New\"\n"
            "EXECUTE PROCEDURE public.f('x''y', 'a;b')\n;\n"
            "ALTER TABLE public.\"t a'b\" DISABLE TRIGGER \"\"\"qt\"\"\"\n;\n"
            "COMMENT ON TRIGGER \"\"\"qt\"\"\" ON public.\"t a'b\" IS 'トリガー'\n;");

  TTriggerFacts c;
  c.Schema = c.RefSchema = c.FunctionSchema = QStringLiteral("public");
  c.Table = QStringLiteral("t");
  c.Name = QStringLiteral("ct");
  // PostgreSQL takes FROM and the deferral clauses only for a constraint trigger, and such a
  // trigger must be AFTER and FOR EACH ROW. The flags are therefore set together.
  c.Constraint = c.Row = c.Deferrable = c.Deferred = c.Insert = c.Delete = true;
  c.Timing = QStringLiteral("AFTER");
  c.RefTable = QStringLiteral("r");
  c.When = QStringLiteral("(new.a > 0)");
  c.Function = QStringLiteral("f");
  struct {
    // O is the state a new trigger has anyway and adds no statement; A and R add one ALTER TABLE
    // each. The CREATE part must stay the same in all three.
    QChar Enabled;
    const char* State;
  } states[] = {
      {u'O', ""}, {u'A', "ENABLE ALWAYS TRIGGER ct"}, {u'R', "ENABLE REPLICA TRIGGER ct"}};
  for (const auto& s : states) {
    c.Enabled = s.Enabled;
    const std::string state =
        *s.State ? std::string("\nALTER TABLE public.t ") + s.State + "\n;" : "";
    EXPECT_EQ(Text(TriggerCreateSource(c, Script())),
              "CREATE CONSTRAINT TRIGGER ct\nAFTER INSERT OR DELETE \nON public.t\n"
              "FROM public.r\nDEFERRABLE \nINITIALLY DEFERRED\nFOR EACH ROW\n"
              "WHEN (new.a > 0)\nEXECUTE PROCEDURE public.f()\n;" +
                  state);
  }
}

// ---- Rules ----

TEST(RuleText, DefinitionsSplitOnAnyWhiteSpace) {
  // WHERE and DO inside quotes must not be taken for keywords: the third row has them in a rule
  // name, a table name and a string. Its UPDATE also has a WHERE of its own, which belongs to the
  // action and not to the rule's condition.
  struct {
    const char* Definition;
    // Passed in beside the text. The action starts after INSTEAD where the rule has it, and loses
    // the closing ";" but not the one between two bracketed actions.
    bool Instead;
    const char* Condition;
    const char* Action;
  } cases[] = {
      {"CREATE RULE n AS\n    ON INSERT TO s.t DO\n NOTIFY \"a;b\";", false, "", "NOTIFY \"a;b\""},
      {"CREATE RULE r AS\n    ON UPDATE TO s.t\n   WHERE (new.a < 0) DO INSTEAD NOTHING;", true,
       "new.a < 0", "NOTHING"},
      {"CREATE RULE \"a DO b\" AS\n    ON DELETE TO s.\"WHERE x\" DO INSTEAD  UPDATE s.t SET c = ' "
       "DO '"
       " WHERE (t.id = old.id);",
       true, "", "UPDATE s.t SET c = ' DO ' WHERE (t.id = old.id)"},
      {"CREATE RULE r AS ON UPDATE TO s.t WHERE starts_with(new.b, 'x') DO  (NOTIFY a; NOTIFY b);",
       false, "starts_with(new.b, 'x')", "(NOTIFY a; NOTIFY b)"},
  };
  for (const auto& c : cases) {
    const TRuleParts parts = SplitRuleDefinition(QString::fromUtf8(c.Definition), false, c.Instead);
    // Brackets around the whole condition go, so "(new.a < 0)" gives "new.a < 0"; those of the
    // starts_with call are part of the expression and stay.
    EXPECT_EQ(parts.Condition.toStdString(), c.Condition) << c.Definition;
    EXPECT_EQ(parts.Action.toStdString(), c.Action) << c.Definition;
  }
}

TEST(RuleText, TextWithConditionActionAndComment) {
  // Action stays empty, which the builder writes as NOTHING. Without INSTEAD the line is "DO "
  // with its trailing space, and the expected text depends on it.
  TRuleFacts rule;
  rule.Schema = QStringLiteral("public");
  rule.Table = QStringLiteral("t");
  rule.Name = QStringLiteral("r a'b");
  rule.Event = QStringLiteral("UPDATE");
  rule.Condition = QStringLiteral("new.a < 0");
  rule.Comment = QStringLiteral("ルール");
  EXPECT_EQ(
      Text(RuleCreateSource(rule, Script(1))),
      "CREATE OR REPLACE RULE \"r a'b\" AS\nON UPDATE TO t\nWHERE\nnew.a < 0\nDO \nNOTHING\n;\n"
      "COMMENT ON RULE \"r a'b\" ON t IS 'ルール'\n;");
  rule.Instead = true;
  rule.Condition.clear();
  rule.Action = QStringLiteral("NOTIFY x");
  rule.Comment.clear();
  EXPECT_EQ(Text(RuleCreateSource(rule, Shown())),
            "CREATE OR REPLACE RULE \"r a'b\" AS\nON UPDATE TO public.t\nDO INSTEAD\nNOTIFY x\n;");
}

// ---- The texts the server writes, in the form that names what they use with its schema ----

// Facts of every kind that holds a server's text, in the schema "app", each text with a form that
// names what it uses with its schema (as an empty search path writes it).
struct TQualifiedFacts {
  TIndexFacts Index;
  TConstraintFacts Check;
  TConstraintFacts Exclude;
  TTriggerFacts Trigger;
  TRuleFacts Rule;

  TQualifiedFacts() {
    const QString app = QStringLiteral("app");
    // The "::" is needed because the member Index hides the function of that name. The function
    // puts the index in public, so both schemas are set again afterwards.
    Index = ::Index("CREATE INDEX i ON t USING btree (twice(a)) WHERE (m = 'a'::mood)",
                    {"twice(a)"}, true);
    Index.Schema = Index.TableSchema = app;
    // This is the text between the outermost brackets of key and predicate, so it closes the key
    // in its middle. With the builder's own pair around it, it gives "(app.twice(a)) WHERE (m =
    // 'a'::app.mood)".
    Index.QualifiedKeyLines = QStringList{"app.twice(a)) WHERE (m = 'a'::app.mood"};
    Check = Constraint(u'c');
    Check.Schema = app;
    Check.Check = QStringLiteral("(twice(a) < 100)");
    Check.QualifiedCheck = QStringLiteral("(app.twice(a) < 100)");
    Exclude = Constraint(u'x');
    Exclude.Schema = app;
    Exclude.Method = QStringLiteral("BTREE");
    // The qualified forms fall back one by one. The first element has them for class and operator
    // and keeps its column a; the second has one for its expression only, so int4_ops and = stay
    // plain in the qualified text too. Under BTREE the class is written even where it is flagged
    // true.
    Exclude.Elements = {
        {"a", false, "ASC", "LAST", "rev_ops", false, "===", "", "app.rev_ops",
         "OPERATOR(app.===)"},
        {"twice(id)", true, "ASC", "LAST", "int4_ops", true, "=", "app.twice(id)", "", ""}};
    Exclude.ExcludeWhere = QStringLiteral("WHERE ((twice(id) > 0))");
    Exclude.QualifiedExcludeWhere = QStringLiteral("WHERE ((app.twice(id) > 0))");
    // Timing is left at its default, which the expected texts show as BEFORE.
    Trigger.Schema = Trigger.FunctionSchema = app;
    Trigger.Table = QStringLiteral("t");
    Trigger.Name = QStringLiteral("tg");
    Trigger.Insert = true;
    Trigger.Row = true;
    Trigger.Function = QStringLiteral("trg");
    Trigger.When = QStringLiteral("(twice(new.a) > 0)");
    Trigger.QualifiedWhen = QStringLiteral("(app.twice(new.a) > 0)");
    Rule.Schema = app;
    Rule.Table = QStringLiteral("t");
    Rule.Name = QStringLiteral("r");
    Rule.Event = QStringLiteral("UPDATE");
    Rule.Condition = QStringLiteral("twice(new.a) > 0");
    Rule.QualifiedCondition = QStringLiteral("app.twice(new.a) > 0");
    Rule.Action = QStringLiteral("INSERT INTO log (a) VALUES (new.a)");
    Rule.QualifiedAction = QStringLiteral("INSERT INTO app.log (a) VALUES (new.a)");
  }

  std::string Texts(const TDdlOptions& Options) const {
    return Text(IndexCreateSource(Index, Options, false) +
                ConstraintCreateSource(Check, Options, false) +
                ConstraintCreateSource(Exclude, Options, false) +
                TriggerCreateSource(Trigger, Options) + RuleCreateSource(Rule, Options));
  }
};

// When the text names its object with the schema (a shown editor; a script under the option 0,
// or 1 outside the log-on schema) it writes the qualified forms; when it leaves the schema out
// (the option 2, or 1 in the log-on schema) it writes the texts as the session read them.
TEST(QualifiedText, FollowsTheSchemaOfTheObjectsOwnName) {
  const TQualifiedFacts facts;
  const std::string qualified =
      "CREATE INDEX i\nON app.t\nUSING btree\n(app.twice(a))\nWHERE (m = 'a'::app.mood)\n;\n"
      "ALTER TABLE app.t ADD CONSTRAINT c\nCHECK (app.twice(a) < 100)\n;\n"
      "ALTER TABLE app.t ADD CONSTRAINT c\nEXCLUDE USING BTREE (a app.rev_ops ASC NULLS LAST "
      "WITH OPERATOR(app.===), app.twice(id) int4_ops ASC NULLS LAST WITH =)\n"
      "WHERE ((app.twice(id) > 0))\n;\n"
      "CREATE TRIGGER tg\nBEFORE INSERT \nON app.t\nFOR EACH ROW\nWHEN (app.twice(new.a) > 0)\n"
      "EXECUTE PROCEDURE app.trg()\n;\n"
      "CREATE OR REPLACE RULE r AS\nON UPDATE TO app.t\nWHERE\napp.twice(new.a) > 0\nDO \n"
      "INSERT INTO app.log (a) VALUES (new.a)\n;";
  // The trigger function keeps "app." even here: its schema is a fact of its own, and the options
  // that drop the table's prefix do not touch it.
  const std::string plain =
      "CREATE INDEX i\nON t\nUSING btree\n(twice(a))\nWHERE (m = 'a'::mood)\n;\n"
      "ALTER TABLE t ADD CONSTRAINT c\nCHECK (twice(a) < 100)\n;\n"
      "ALTER TABLE t ADD CONSTRAINT c\nEXCLUDE USING BTREE (a rev_ops ASC NULLS LAST WITH ===, "
      "twice(id) int4_ops ASC NULLS LAST WITH =)\nWHERE ((twice(id) > 0))\n;\n"
      "CREATE TRIGGER tg\nBEFORE INSERT \nON t\nFOR EACH ROW\nWHEN (twice(new.a) > 0)\n"
      "EXECUTE PROCEDURE app.trg()\n;\n"
      "CREATE OR REPLACE RULE r AS\nON UPDATE TO t\nWHERE\ntwice(new.a) > 0\nDO \n"
      "INSERT INTO log (a) VALUES (new.a)\n;";
  // The option 1 compares with DefaultSchema, so with app as the default it drops the prefix,
  // while plain Script(1), whose default is public, keeps it.
  TDdlOptions logOnApp = Script(1);
  logOnApp.DefaultSchema = QStringLiteral("app");
  const struct {
    const char* How;
    TDdlOptions Options;
    const std::string& Expected;
  } cases[] = {
      {"shown", Shown(), qualified},
      {"script, always", Script(0), qualified},
      {"script, other schemas, logged on elsewhere", Script(1), qualified},
      {"script, other schemas, logged on to app", logOnApp, plain},
      {"script, never", Script(2), plain},
  };
  for (const auto& c : cases) EXPECT_EQ(facts.Texts(c.Options), c.Expected) << c.How;

  // Facts without qualified forms (the session's path found nothing of the schema) keep theirs.
  TQualifiedFacts bare;
  // Script(0) still asks for the qualified forms. With those empty, the builders have to take the
  // plain texts and must not write an empty condition or action.
  bare.Index.QualifiedKeyLines.clear();
  bare.Check.QualifiedCheck.clear();
  bare.Exclude.QualifiedExcludeWhere.clear();
  for (TExcludeElement& e : bare.Exclude.Elements)
    e.QualifiedColumn = e.QualifiedOpClass = e.QualifiedOperator = QString();
  bare.Trigger.QualifiedWhen.clear();
  bare.Rule.QualifiedCondition = bare.Rule.QualifiedAction = QString();
  // The search is for "app.twice" and not for "app." alone, since the tables and the trigger
  // function are still written with their schema.
  EXPECT_EQ(bare.Texts(Script(0)).find("app.twice"), std::string::npos);
}

// ---- Views ----

TEST(ViewText, OptionsColumnsAndComments) {
  TViewFacts view;
  view.Schema = QStringLiteral("public");
  view.Name = QStringLiteral("v");
  // The ";" at the end of the query has to go, because a line of its own closes the statement,
  // after WITH NO DATA in the second half. The leading space stays for a plain view and is trimmed
  // for a materialized one.
  view.Definition = QStringLiteral(" SELECT t.id\n   FROM t;");
  view.Options =
      QStringList{"security_invoker=true", "check_option=local", "security_barrier=true"};
  view.Comment = QStringLiteral("ビュー");
  // Column x has an empty comment: it still stands in the column list (id,x) but gets no COMMENT
  // ON COLUMN.
  view.Columns = {{"id", "列's"}, {"x", ""}};
  TDdlOptions options = Script();
  options.ViewColumns = true;
  EXPECT_EQ(Text(ViewCreateSource(view, options, true)),
            "CREATE OR REPLACE VIEW public.v\n    (id,x)\nWITH(\n security_invoker = 'true'\n"
            " ,  check_option = 'local'\n ,  security_barrier = 'true'\n)\nAS\n SELECT t.id\n"
            "   FROM t\n;\nCOMMENT ON VIEW public.v IS 'ビュー'\n;\n"
            "COMMENT ON COLUMN public.v.id IS '列''s'\n;");
  // Below 9.4 a view has no options to write.
  EXPECT_EQ(ViewCreateSource(view, Shown(), false).indexOf("WITH("), -1);

  // PostgreSQL has no OR REPLACE for materialized views, so the head changes too. The false
  // argument, which left out the options of the plain view, does not affect these storage
  // parameters.
  view.Materialized = true;
  view.Populated = false;
  view.Options = QStringList{"fillfactor=70", "toast.autovacuum_enabled=false"};
  view.Tablespace = QStringLiteral("ts");
  view.Comment.clear();
  view.Columns.clear();
  EXPECT_EQ(Text(ViewCreateSource(view, Script(), false)),
            "CREATE MATERIALIZED VIEW public.v\nWITH (\n    fillfactor = '70',\n"
            "    toast.autovacuum_enabled = 'false'\n)\nTABLESPACE ts\nAS\nSELECT t.id\n   FROM t\n"
            "WITH NO DATA\n;");
}

// The definition page of either editor writes only the comments it changed; an emptied one is
// written as '' so that it is removed, and a column called "qt" with its quotes keeps them.
TEST(ViewText, ChangedCommentsOfBothKinds) {
  struct {
    bool materialized;
    // std::nullopt means the comment was not changed and gives no statement, while an empty string
    // gives ''. In the column list an entry without a name is skipped.
    std::optional<QString> comment;
    std::vector<TViewColumnFacts> columns;
    const char* expected;
  } cases[] = {
      {false, "a'b", {}, "COMMENT ON VIEW public.\"v a\" IS 'a''b'\n;"},
      {true, "", {}, "COMMENT ON MATERIALIZED VIEW public.\"v a\" IS ''\n;"},
      {true,
       std::nullopt,
       {{"\"qt\"", "列"}, {"", "no column"}, {"Upper", ""}},
       "COMMENT ON COLUMN public.\"v a\".\"\"\"qt\"\"\" IS '列'\n;\n"
       "COMMENT ON COLUMN public.\"v a\".\"Upper\" IS ''\n;"},
      {false, std::nullopt, {}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Text(ViewCommentChangeLines(c.materialized, QStringLiteral("public.\"v a\""),
                                          c.comment, c.columns, Shown())),
              c.expected);
}

TEST(ViewText, ColumnListBreaksAfterSeventyCharactersButNotAtTheEnd) {
  QStringList names;
  // Zero padding makes each name nine characters, ten with its comma. After four spaces and the
  // bracket, six names reach 65 characters and seven reach 75, so a first line over 70 holds at
  // least seven of the twelve and the rest fit on the second.
  for (int i = 0; i < 12; ++i) names << QStringLiteral("column_%1").arg(i, 2, 10, QChar(u'0'));
  const QStringList lines = ViewColumnListLines(names);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("    (column_00,")));
  EXPECT_GT(lines[0].size(), 70);
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral("column_11)")));
}

}  // namespace
