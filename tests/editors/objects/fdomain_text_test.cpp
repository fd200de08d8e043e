// The texts of the domain editor that need no server: the text of a domain's facts in a window
// and in script output, that text read back, and the statements a compile makes of an edited
// text.
#include "editors/objects/fdomain.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

namespace {

// A domain with every part a text can hold, and hostile names.
TDomainFacts Hostile() {
  // Schema, Name, Owner and Comment are raw here and DomainText has to quote them. BaseType,
  // Collation, Default and the check definitions are SQL already and go into the text as they
  // stand.
  TDomainFacts f;
  f.Schema = "Sch a'b\"c;社員";
  f.Name = "年 \"x\"";
  f.Owner = "Own;er";
  f.BaseType = "\"Sch a'b\"\"c;社員\".base";
  f.Collation = "\"C\"";
  f.HasDefault = true;
  f.Default = "'a''b;c'::text";
  f.NotNull = true;
  // Each check is name, definition, whether it is validated, and comment. The second has no
  // comment, so no COMMENT ON CONSTRAINT may appear for it.
  f.Checks = {{"c;1", "CHECK ((VALUE <> ''::text))", true, "一'つ"},
              {"late", "CHECK ((length(VALUE) < 9))", false, QString()}};
  f.Comment = "コメント';DROP";
  // Complete statements, each followed by ";" as a line of its own, the form in which DomainText
  // gives its result.
  f.Privileges = {"REVOKE USAGE ON DOMAIN \"Sch a'b\"\"c;社員\".\"年 \"\"x\"\"\" FROM public", ";",
                  "GRANT USAGE ON DOMAIN \"Sch a'b\"\"c;社員\".\"年 \"\"x\"\"\" TO \"Gr;x\"", ";"};
  return f;
}

TObjectTextOptions WindowOptions() {
  TObjectTextOptions o;
  o.User = "me";
  return o;
}

TObjectTextOptions ScriptOptions(int Owner) {
  // DefaultSchema is the schema of the domain in Hostile, so with Owner 1 that domain's own name
  // is written without it.
  TObjectTextOptions o = WindowOptions();
  o.Script = true;
  o.Owner = Owner;
  o.DefaultSchema = "Sch a'b\"c;社員";
  return o;
}

// Raw name to SQL: each double quote is doubled, while the single quote and the semicolon stay as
// they are inside the quoted name.
const QString kObject = "\"Sch a'b\"\"c;社員\".\"年 \"\"x\"\"\"";

// The order is what makes the text run: the domain first, then the check CREATE DOMAIN cannot take
// as NOT VALID, then comments, owner and privileges. In literals the single quote is doubled, so
// コメント';DROP becomes 'コメント'';DROP'.
TEST(DomainText, WindowTextIsWhatPgDumpWrites) {
  EXPECT_EQ(DomainText(Hostile(), WindowOptions()),
            (QStringList{
                "CREATE DOMAIN " + kObject +
                    " AS \"Sch a'b\"\"c;社員\".base COLLATE \"C\" NOT NULL DEFAULT 'a''b;c'::text",
                "    CONSTRAINT \"c;1\" CHECK ((VALUE <> ''::text))",
                ";",
                "ALTER DOMAIN " + kObject,
                "    ADD CONSTRAINT late CHECK ((length(VALUE) < 9)) NOT VALID",
                ";",
                "COMMENT ON DOMAIN " + kObject + " IS 'コメント'';DROP'",
                ";",
                "COMMENT ON CONSTRAINT \"c;1\" ON DOMAIN " + kObject + " IS '一''つ'",
                ";",
                "ALTER DOMAIN " + kObject + " OWNER TO \"Own;er\"",
                ";",
                "REVOKE USAGE ON DOMAIN " + kObject + " FROM public",
                ";",
                "GRANT USAGE ON DOMAIN " + kObject + " TO \"Gr;x\"",
                ";",
            }));
}

TEST(DomainText, ScriptOutputLeavesPrivilegesAndTheReplayingOwnerToTheReplay) {
  // The schema as the option says; privileges are the script option's; the owner only when it
  // is not the user who replays.
  TDomainFacts f = Hostile();
  // The domain loses its schema in this mode but the base type keeps its own, even though both are
  // in the same one.
  const QStringList lines = DomainText(f, ScriptOptions(1));
  EXPECT_EQ(lines.first(),
            "CREATE DOMAIN \"年 \"\"x\"\"\" AS \"Sch a'b\"\"c;社員\".base COLLATE \"C\" NOT NULL "
            "DEFAULT 'a''b;c'::text");
  EXPECT_TRUE(lines.contains("ALTER DOMAIN \"年 \"\"x\"\"\" OWNER TO \"Own;er\""));
  EXPECT_FALSE(lines.join('\n').contains("GRANT"));
  // The owner is now the user in the options. Script output leaves the OWNER TO out in that case,
  // while the window text still writes it.
  f.Owner = "me";
  EXPECT_FALSE(DomainText(f, ScriptOptions(0)).join('\n').contains("OWNER TO"));
  EXPECT_TRUE(DomainText(f, WindowOptions()).contains("ALTER DOMAIN " + kObject + " OWNER TO me"));
  // A named NOT NULL (PostgreSQL 17 on) keeps its name, unless the server would give it that
  // name anyway.
  TDomainFacts named;
  // The schema here differs from DefaultSchema, so the name is written as s.d.
  named.Schema = "s";
  named.Name = "d";
  named.BaseType = "integer";
  named.NotNull = true;
  named.NotNullName = "d_nn";
  EXPECT_EQ(DomainText(named, ScriptOptions(0)),
            (QStringList{"CREATE DOMAIN s.d AS integer CONSTRAINT d_nn NOT NULL", ";"}));
  // The server's own name is the domain's name plus _not_null. For d that is d_not_null, so
  // writing it out would add nothing.
  named.NotNullName = "d_not_null";
  EXPECT_EQ(DomainText(named, ScriptOptions(0)),
            (QStringList{"CREATE DOMAIN s.d AS integer NOT NULL", ";"}));
}

// Writes the facts as text and parses them back. The form of the parts differs: Schema, Name and
// check names come back without quotes, while Owner, Comment, Default and the types stay as SQL.
TEST(DomainText, ReadBackTheTextGivesItsParts) {
  TDomainDefinition d;
  QString error;
  ASSERT_TRUE(ParseDomainText(DomainText(Hostile(), WindowOptions()), d, error))
      << error.toStdString();
  EXPECT_EQ(d.Schema, "Sch a'b\"c;社員");
  EXPECT_EQ(d.Name, "年 \"x\"");
  EXPECT_EQ(d.BaseType, "\"Sch a'b\"\"c;社員\".base");
  EXPECT_EQ(d.Collation, "\"C\"");
  EXPECT_TRUE(d.HasDefault);
  EXPECT_EQ(d.Default, "'a''b;c'::text");
  EXPECT_TRUE(d.NotNull);
  ASSERT_EQ(d.Checks.size(), 2);
  EXPECT_EQ(d.Checks[0].Name, "c;1");
  EXPECT_EQ(d.Checks[0].Definition, "CHECK ((VALUE <> ''::text))");
  // NOT VALID is not part of a definition. It is taken off and kept as Validated, which lets a
  // later comparison tell a check that only needs validating from a changed one.
  EXPECT_TRUE(d.Checks[0].Validated);
  EXPECT_EQ(d.Checks[1].Name, "late");
  EXPECT_FALSE(d.Checks[1].Validated);
  // Still a literal, quotes and doubling included, so it can go into a new COMMENT statement
  // unchanged.
  EXPECT_EQ(d.Comment, "'コメント'';DROP'");
  // Only the check that has a comment gets an entry, as a pair whose first part is the check's
  // name.
  ASSERT_EQ(d.CheckComments.size(), 1);
  EXPECT_EQ(d.CheckComments[0].first, "c;1");
  EXPECT_EQ(d.Owner, "\"Own;er\"");
  // The REVOKE and the GRANT. Their ";" lines are separators and are not counted.
  EXPECT_EQ(d.Others.size(), 2);
  // Nothing changed, nothing to do.
  EXPECT_EQ(DomainAlterText(d, d, 150000), QStringList());
  EXPECT_FALSE(DomainNeedsRecreate(d, d));
}

TEST(DomainText, ClausesOfTheCreateStatementAsUsersWriteThem) {
  // The hard part is to find where a default ends. In DEFAULT (1 + 2) * 3 NULL CHECK it stops
  // before NULL, which is a clause here; in 1 IS NOT DISTINCT FROM 2 NOT NULL the first NOT
  // belongs to the expression and the second starts a clause. The last case has a semicolon in a
  // comment, which must not end the statement.
  const struct {
    const char* text;
    const char* type;
    const char* collation;
    const char* defaultValue;  // nullptr: none
    bool notNull;
    int checks;
  } cases[] = {
      {"create domain d as character varying(10)[] default 'x' not null", "character varying(10)[]",
       "", "'x'", true, 0},
      {"CREATE DOMAIN d double precision DEFAULT (1 + 2) * 3 NULL CHECK (VALUE > 0)",
       "double precision", "", "(1 + 2) * 3", false, 1},
      {"CREATE DOMAIN d AS timestamp with time zone COLLATE pg_catalog.\"C\" DEFAULT now()",
       "timestamp with time zone", "pg_catalog.\"C\"", "now()", false, 0},
      // A default that holds IS NOT DISTINCT FROM, then NOT NULL.
      {"CREATE DOMAIN d AS boolean DEFAULT 1 IS NOT DISTINCT FROM 2 NOT NULL", "boolean", "",
       "1 IS NOT DISTINCT FROM 2", true, 0},
      {"CREATE DOMAIN d AS int -- comment; with a semicolon\n  CHECK (VALUE IN (1, 2)) "
       "CONSTRAINT n CHECK (VALUE <> 3)",
       "int", "", nullptr, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TDomainDefinition d;
    QString error;
    // The text is given as one line and without a closing ";", so the parser must accept both.
    ASSERT_TRUE(ParseDomainText({c.text}, d, error)) << error.toStdString();
    EXPECT_EQ(d.BaseType, c.type);
    EXPECT_EQ(d.Collation, c.collation);
    // The flag is compared apart from the text, as a domain without a default is not the same as
    // one whose default is empty.
    EXPECT_EQ(d.HasDefault, c.defaultValue != nullptr);
    if (c.defaultValue) {
      EXPECT_EQ(d.Default, c.defaultValue);
    }
    EXPECT_EQ(d.NotNull, c.notNull);
    EXPECT_EQ(d.Checks.size(), c.checks);
  }
  // What cannot be followed is said, not guessed.
  for (const char* text : {"COMMENT ON DOMAIN d IS 'x'", "CREATE DOMAIN d AS int CHECK VALUE > 0",
                           "CREATE DOMAIN d AS int; CREATE DOMAIN e AS int"}) {
    // The three refusals are a text without CREATE DOMAIN, a CHECK without its parentheses, and
    // two domains in one text. Each must also set a message.
    SCOPED_TRACE(text);
    TDomainDefinition d;
    QString error;
    EXPECT_FALSE(ParseDomainText({text}, d, error));
    EXPECT_FALSE(error.isEmpty());
  }
}

// The statements of one edit of the text of a read domain.
struct TEdit {
  // Names the case in a failure message, since all cases run in one loop.
  const char* what;
  QStringList now;
  // Compared whole, with order and ";" lines, so an extra statement fails as much as a missing
  // one.
  QStringList expected;
};

// The starting text of each edit. Its three checks differ on purpose: positive has no comment,
// small has one, and later is not validated, so each takes another path when it changes.
const QStringList kRead = {
    "CREATE DOMAIN s.d AS integer DEFAULT 0",
    "    CONSTRAINT positive CHECK ((VALUE > 0))",
    "    CONSTRAINT small CHECK ((VALUE < 100))",
    ";",
    "ALTER DOMAIN s.d",
    "    ADD CONSTRAINT later CHECK ((VALUE <> 7)) NOT VALID",
    ";",
    "COMMENT ON DOMAIN s.d IS 'old'",
    ";",
    "COMMENT ON CONSTRAINT small ON DOMAIN s.d IS 'cap'",
    ";",
    "ALTER DOMAIN s.d OWNER TO me",
    ";",
    "GRANT USAGE ON DOMAIN s.d TO r1 WITH GRANT OPTION",
    ";",
};

// Replaces each occurrence in every line, so "small" to "tiny" changes the constraint and the
// comment on it together. The lines are a copy and kRead stays as it is.
QStringList Replaced(const QString& from, const QString& to) {
  QStringList lines = kRead;
  for (QString& line : lines) line.replace(from, to);
  return lines;
}

TEST(DomainText, EditsBecomeAlterStatementsInAnOrderThatRuns) {
  // Order matters in several cases. A check is dropped before one of the same name is added, and
  // its comment is set again because it went with the drop. When renamed and moved, the REVOKE
  // runs first as it names s.d; then s.d becomes s."E", and only then can s."E" move to t.
  const TEdit edits[] = {
      {"the default", Replaced("DEFAULT 0", "DEFAULT 5"), {"ALTER DOMAIN s.d SET DEFAULT 5", ";"}},
      {"no default", Replaced(" DEFAULT 0", ""), {"ALTER DOMAIN s.d DROP DEFAULT", ";"}},
      {"NOT NULL",
       Replaced("DEFAULT 0", "DEFAULT 0 NOT NULL"),
       {"ALTER DOMAIN s.d SET NOT NULL", ";"}},
      {"a check renamed, its comment kept",
       Replaced("small", "tiny"),
       {"ALTER DOMAIN s.d RENAME CONSTRAINT small TO tiny", ";"}},
      {"a check changed: dropped and added, its comment again",
       Replaced("VALUE < 100", "VALUE < 50"),
       {"ALTER DOMAIN s.d DROP CONSTRAINT small", ";",
        "ALTER DOMAIN s.d ADD CONSTRAINT small CHECK ((VALUE < 50))", ";",
        "COMMENT ON CONSTRAINT small ON DOMAIN s.d IS 'cap'", ";"}},
      {"a check validated",
       Replaced(" NOT VALID", ""),
       {"ALTER DOMAIN s.d VALIDATE CONSTRAINT later", ";"}},
      {"a check not validated any more: dropped and added",
       Replaced("(VALUE > 0))", "(VALUE > 0)) NOT VALID"),
       {"ALTER DOMAIN s.d DROP CONSTRAINT positive", ";",
        "ALTER DOMAIN s.d ADD CONSTRAINT positive CHECK ((VALUE > 0)) NOT VALID", ";"}},
      {"a check without a name",
       Replaced("    CONSTRAINT positive CHECK", "    CHECK"),
       {"ALTER DOMAIN s.d DROP CONSTRAINT positive", ";",
        "ALTER DOMAIN s.d ADD CHECK ((VALUE > 0))", ";"}},
      {"the comments",
       Replaced("'old'", "'new'").replaceInStrings("'cap'", "NULL"),
       {"COMMENT ON DOMAIN s.d IS 'new'", ";", "COMMENT ON CONSTRAINT small ON DOMAIN s.d IS NULL",
        ";"}},
      {"the owner",
       Replaced("TO me", "TO \"Other\""),
       {"ALTER DOMAIN s.d OWNER TO \"Other\"", ";"}},
      {"a privilege taken back, one given",
       Replaced("TO r1 WITH GRANT OPTION", "TO r2"),
       {"REVOKE USAGE ON DOMAIN s.d FROM r1", ";", "GRANT USAGE ON DOMAIN s.d TO r2", ";"}},
      {"renamed and moved: the privilege taken back names it as it was",
       Replaced("CREATE DOMAIN s.d", "CREATE DOMAIN t.\"E\"")
           .replaceInStrings("GRANT USAGE ON DOMAIN s.d TO r1 WITH GRANT OPTION", ""),
       {"REVOKE USAGE ON DOMAIN s.d FROM r1", ";", "ALTER DOMAIN s.d RENAME TO \"E\"", ";",
        "ALTER DOMAIN s.\"E\" SET SCHEMA t", ";"}},
  };
  // Parsed once and used as the old side of each comparison below.
  TDomainDefinition read;
  QString error;
  ASSERT_TRUE(ParseDomainText(kRead, read, error)) << error.toStdString();
  for (const TEdit& e : edits) {
    SCOPED_TRACE(e.what);
    TDomainDefinition now;
    ASSERT_TRUE(ParseDomainText(e.now, now, error)) << error.toStdString();
    // None of these edits touches the base type or the collation, so all of them must be possible
    // with ALTER.
    EXPECT_FALSE(DomainNeedsRecreate(read, now));
    EXPECT_EQ(DomainAlterText(read, now, 150000), e.expected);
  }
  // Blanks and letter case of key words change nothing.
  TDomainDefinition same;
  QStringList spaced = kRead;
  // Only the first line differs, in blanks and letter case. The type counts as the same in INTEGER
  // and integer.
  spaced[0] = "create   domain s.d  as INTEGER default  0";
  ASSERT_TRUE(ParseDomainText(spaced, same, error));
  EXPECT_EQ(DomainAlterText(read, same, 150000), QStringList());
  // A named NOT NULL is a constraint of its own from 17 on.
  TDomainDefinition named;
  ASSERT_TRUE(
      ParseDomainText(Replaced("DEFAULT 0", "DEFAULT 0 CONSTRAINT nn NOT NULL"), named, error));
  // The third argument is the server's version number, 170000 being version 17. From there on the
  // name can be kept, while 160000 below gets a plain SET NOT NULL.
  EXPECT_EQ(DomainAlterText(read, named, 170000),
            (QStringList{"ALTER DOMAIN s.d ADD CONSTRAINT nn NOT NULL", ";"}));
  EXPECT_EQ(DomainAlterText(read, named, 160000),
            (QStringList{"ALTER DOMAIN s.d SET NOT NULL", ";"}));
  // Named where the server had named it: renamed.
  TDomainDefinition notNull;
  ASSERT_TRUE(ParseDomainText(Replaced("DEFAULT 0", "DEFAULT 0 NOT NULL"), notNull, error));
  // The old text gives no name for NOT NULL, so the name to rename from is worked out as the
  // domain's name plus _not_null.
  EXPECT_EQ(DomainAlterText(notNull, named, 180000),
            (QStringList{"ALTER DOMAIN s.d RENAME CONSTRAINT d_not_null TO nn", ";"}));
  // Before 17 a NOT NULL of a domain has no name on the server, so a difference in name alone
  // gives no statement.
  EXPECT_EQ(DomainAlterText(notNull, named, 160000), QStringList());
  // The base type and the collation cannot be altered.
  for (const auto& [from, to] : {std::pair{"AS integer", "AS bigint"},
                                 std::pair{"AS integer", "AS integer COLLATE \"C\""}}) {
    // A collation added to an unchanged type is enough to require a new domain, just like another
    // type.
    TDomainDefinition other;
    ASSERT_TRUE(ParseDomainText(Replaced(from, to), other, error));
    EXPECT_TRUE(DomainNeedsRecreate(read, other)) << to;
  }
}

TEST(DomainText, InverseOfAGrantOrARevoke) {
  // The role "To" in quotes must not be taken for the key word TO. REVOKE GRANT OPTION FOR turns
  // into a GRANT with that option at its end, and the cascade is dropped, as GRANT has no such
  // word. A statement that is neither gives no inverse, even with 'to' in its literal.
  const struct {
    const char* statement;
    const char* inverse;
  } cases[] = {
      {"GRANT USAGE ON DOMAIN s.d TO r1, \"To\" WITH GRANT OPTION",
       "REVOKE USAGE ON DOMAIN s.d FROM r1, \"To\""},
      {"REVOKE ALL ON DOMAIN s.d FROM PUBLIC", "GRANT ALL ON DOMAIN s.d TO PUBLIC"},
      {"revoke grant option for usage on domain s.d from r cascade",
       "GRANT usage on domain s.d TO r WITH GRANT OPTION"},
      {"COMMENT ON DOMAIN s.d IS 'to'", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(InverseGrantStatement(c.statement), c.inverse);
}

}  // namespace
