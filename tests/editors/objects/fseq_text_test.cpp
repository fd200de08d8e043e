// The DDL text of a sequence as a plain function of its facts and the options: the window's text
// and the script a replay runs, case by case, without a server.
#include "editors/objects/fseq.h"

#include <gtest/gtest.h>

namespace {

TSequenceFacts Small() {
  TSequenceFacts f;
  f.Schema = "Sch a\"b";
  f.Name = "s a'b";
  f.DataType = "smallint";
  f.Start = "10";
  f.Increment = "-2";
  f.Min = "-100";
  f.Max = "50";
  f.Cache = "5";
  f.Cycle = true;
  f.LastValue = "6";
  f.Called = true;
  f.Comment = "順序's";
  return f;
}

TObjectTextOptions Window() {
  return TObjectTextOptions{};
}

TObjectTextOptions Script(int Owner = 0) {
  TObjectTextOptions o;
  o.Script = true;
  o.Owner = Owner;
  o.DefaultSchema = "Sch a\"b";
  return o;
}

std::string Text(const QStringList& Lines) {
  return Lines.join('\n').toStdString();
}

TEST(SequenceCreateText, WindowAndScriptByTheFacts) {
  const QString object = "\"Sch a\"\"b\".\"s a'b\"";
  const QStringList options = {"AS smallint",   "INCREMENT -2", "START 10", "MAXVALUE 50",
                               "MINVALUE -100", "CYCLE ",       "CACHE 5"};
  const QString comment = "COMMENT ON SEQUENCE " + object + " IS '順序''s'";

  // The window: the statement with its owning column (here none) and the comment; the start
  // value, never the last number handed out.
  EXPECT_EQ(Text(SequenceCreateText(Small(), Window())),
            Text(QStringList{"CREATE SEQUENCE " + object} + options +
                 QStringList{"OWNED BY NONE", ";", comment, ";"}));

  // The script goes on after the last number handed out.
  EXPECT_EQ(Text(SequenceCreateText(Small(), Script())),
            Text(QStringList{"CREATE SEQUENCE " + object} + options +
                 QStringList{"OWNED BY NONE", ";", comment, ";",
                             "ALTER SEQUENCE " + object + " RESTART WITH 4", ";"}));

  // Without the schema (the log-on schema under option 1, any schema under 2) everywhere.
  for (int owner : {1, 2}) {
    const QStringList script = SequenceCreateText(Small(), Script(owner));
    EXPECT_EQ(script.first(), "CREATE SEQUENCE \"s a'b\"") << owner;
    EXPECT_EQ(script.last(2).first(), "ALTER SEQUENCE \"s a'b\" RESTART WITH 4") << owner;
  }

  // A sequence that handed out no number stands where it hands out its last value (its start,
  // or where a RESTART put it); bigint needs no AS.
  TSequenceFacts fresh = Small();
  fresh.Called = false;
  fresh.DataType = "bigint";
  fresh.Comment.clear();
  const QStringList script = SequenceCreateText(fresh, Script());
  EXPECT_EQ(script.last(2), (QStringList{"ALTER SEQUENCE " + object + " RESTART WITH 6", ";"}));
  EXPECT_FALSE(script.join('\n').contains("AS ")) << Text(script);
  EXPECT_FALSE(script.join('\n').contains("COMMENT")) << Text(script);

  // A position the role may not read is said, not guessed; the window never writes one.
  fresh.Known = false;
  fresh.LastValue.clear();
  EXPECT_EQ(SequenceCreateText(fresh, Script()).last(),
            "-- シーケンスの現在位置を読み込む権限がないため、位置は出力されていません。");
  EXPECT_FALSE(Text(SequenceCreateText(Small(), Window())).find("RESTART") != std::string::npos);
}

TEST(SequenceCreateText, AReplayHandsOutWhatTheSequenceWouldHandOutNext) {
  const struct {
    const char *last, *increment, *min, *max;
    bool cycle;
    const char* statement;
    bool called = true;
  } cases[] = {
      {"6", "-2", "-100", "50", false, "ALTER SEQUENCE q RESTART WITH 4"},
      // Not called (restarted, or setval(..., false)): it hands out its last value itself, also
      // at the end of its range.
      {"522", "1", "1", "9223372036854775807", false, "ALTER SEQUENCE q RESTART WITH 522", false},
      {"50", "2", "-100", "50", false, "ALTER SEQUENCE q RESTART WITH 50", false},
      {"-100", "-2", "-100", "50", true, "ALTER SEQUENCE q RESTART WITH -100", false},
      {"9223372036854775806", "1", "1", "9223372036854775807", false,
       "ALTER SEQUENCE q RESTART WITH 9223372036854775807"},
      // Past the end: a cycling sequence starts again at its other end...
      {"49", "2", "-100", "50", true, "ALTER SEQUENCE q RESTART WITH -100"},
      {"-99", "-2", "-100", "50", true, "ALTER SEQUENCE q RESTART WITH 50"},
      {"9223372036854775807", "1", "1", "9223372036854775807", true,
       "ALTER SEQUENCE q RESTART WITH 1"},
      // ...one that does not cycle has nothing left to hand out, and stays so.
      {"49", "2", "-100", "50", false,
       "DO 'BEGIN PERFORM pg_catalog.setval(''q'', 49, true); END'"},
  };
  for (const auto& c : cases) {
    TSequenceFacts f;
    f.LastValue = c.last;
    f.Increment = c.increment;
    f.Min = c.min;
    f.Max = c.max;
    f.Cycle = c.cycle;
    f.Called = c.called;
    EXPECT_EQ(SequenceContinueStatement("q", f), c.statement) << c.last << " " << c.increment;
  }
  // Two positions that hand out the same number next are one statement: the comparison of two
  // databases holds them equal.
  TSequenceFacts restarted, called;
  restarted.LastValue = "522";
  called.LastValue = "521";
  called.Called = true;
  for (TSequenceFacts* f : {&restarted, &called}) {
    f->Increment = "1";
    f->Min = "1";
    f->Max = "9223372036854775807";
  }
  EXPECT_EQ(SequenceContinueStatement("q", restarted), SequenceContinueStatement("q", called));
  // A name with quotes stays whole inside both literals of the DO form.
  TSequenceFacts spent;
  spent.Called = true;
  spent.LastValue = "5";
  spent.Increment = "1";
  spent.Min = "1";
  spent.Max = "5";
  EXPECT_EQ(SequenceContinueStatement("\"a'b\"", spent),
            "DO 'BEGIN PERFORM pg_catalog.setval(''\"a''''b\"'', 5, true); END'");
}

TEST(SequenceCreateText, AColumnsSequenceLeavesItsOwnershipToTheTable) {
  TSequenceFacts owned = Small();
  owned.OwnedTable = "T\"x";
  owned.OwnedColumn = "id";
  owned.Comment.clear();

  // The window names the column, with the sequence's own schema.
  const QStringList shown = SequenceCreateText(owned, Window());
  EXPECT_TRUE(shown.contains("OWNED BY \"Sch a\"\"b\".\"T\"\"x\".id")) << Text(shown);

  // The script runs before or after the table's: it makes the sequence only when the table did
  // not, and the table owns it again; the note names nothing a name could break out of.
  const QStringList script = SequenceCreateText(owned, Script());
  EXPECT_EQ(script.first(), "-- OWNED BY はテーブルのスクリプトで設定されます。");
  EXPECT_EQ(script[1], "CREATE SEQUENCE IF NOT EXISTS \"Sch a\"\"b\".\"s a'b\"");
  EXPECT_FALSE(script.join('\n').contains("OWNED BY \"")) << Text(script);
  EXPECT_TRUE(script.join('\n').contains("RESTART WITH 4")) << Text(script);

  // An identity column's table makes its sequence itself: the script says so and, written after
  // the table, puts the table's sequence where this one stands.
  owned.Identity = true;
  EXPECT_EQ(SequenceCreateText(owned, Script()),
            (QStringList{"-- IDENTITY列のシーケンスです。テーブルのスクリプトで作成されます。",
                         "ALTER SEQUENCE \"Sch a\"\"b\".\"s a'b\" RESTART WITH 4", ";"}));
}

TEST(SequenceCreateText, NamesAsTheCatalogsHoldThem) {
  TSequenceFacts f;
  f.Schema = "public";
  f.Name = "\"qt\"";
  f.Increment = "1";
  f.Start = "1";
  f.NoMax = f.NoMin = true;
  f.Cache = "1";
  EXPECT_EQ(SequenceCreateText(f, Window()).first(), "CREATE SEQUENCE public.\"\"\"qt\"\"\"");
  // A name typed for a new sequence that is one quoted identifier is taken as quoted.
  TObjectTextOptions typed;
  typed.Typed = true;
  EXPECT_EQ(SequenceCreateText(f, typed).first(), "CREATE SEQUENCE public.\"qt\"");
}

TEST(SequenceAlterText, ChangesAndANewLastNumber) {
  const TSequenceFacts read = Small();
  const struct {
    const char* what;
    void (*change)(TSequenceFacts&);
    QStringList lines;
  } cases[] = {
      {"nothing", [](TSequenceFacts&) {}, {}},
      {"the last number",
       [](TSequenceFacts& f) { f.LastValue = " 40 "; },
       {"SELECT pg_catalog.setval('\"Sch a\"\"b\".\"s a''b\"', 40, true)", ";"}},
      {"the cache emptied",
       [](TSequenceFacts& f) { f.Cache.clear(); },
       {"ALTER SEQUENCE \"Sch a\"\"b\".\"s a'b\"", "CACHE 1", ";"}},
      {"no maximum without a maximum of its own: nothing",
       [](TSequenceFacts& f) { f.NoMax = false; },
       {}},
      {"bounds, cycle and owner",
       [](TSequenceFacts& f) {
         f.NoMax = true;
         f.Min = "-90";
         f.Cycle = false;
         f.OwnedTable = "t";
         f.OwnedColumn = "c";
       },
       {"ALTER SEQUENCE \"Sch a\"\"b\".\"s a'b\"", "NO MAXVALUE", "MINVALUE -90", "NO CYCLE ",
        "OWNED BY \"Sch a\"\"b\".t.c", ";"}},
  };
  for (const auto& c : cases) {
    TSequenceFacts now = read;
    c.change(now);
    EXPECT_EQ(Text(SequenceAlterText(now, read, Window())), Text(c.lines)) << c.what;
  }
  TSequenceFacts owned = read;
  owned.OwnedTable = "t";
  owned.OwnedColumn = "c";
  TSequenceFacts none = owned;
  none.OwnedTable.clear();
  none.OwnedColumn.clear();
  EXPECT_EQ(SequenceAlterText(none, owned, Window()),
            (QStringList{"ALTER SEQUENCE \"Sch a\"\"b\".\"s a'b\"", "OWNED BY NONE", ";"}));
}

}  // namespace
