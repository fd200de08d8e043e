// The source formatter: the layout of statements under each option, procedural blocks,
// comments and quoted text, and that formatting never changes what a text means.
#include "services/qosub_format.h"
#include "services/qosub_tooloptions.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The options as the settings hold them by default.
TFormatOption Defaults() {
  // As the cases below show, these values put each item on its own line, right-align key words,
  // start lines with the comma or AND, write key words in upper case and leave the case of names
  // alone.
  TFormatOption o;
  o.Indent = 4;
  o.ItemReturn = 0;
  o.ReservePos = 0;
  o.CommaPos = 0;
  o.AndPos = 0;
  o.ReserveTrans = 0;
  o.ItemTrans = 2;
  return o;
}

// The formatter breaks lines with CR LF, so the expected text is joined the same way. No break
// follows the last line; an empty last string asks for one. A plain \n within a string stays as it
// is, which the cases with quoted text rely on.
QString Lines(std::initializer_list<const char*> lines) {
  QStringList l;
  for (const char* s : lines) l << QString::fromUtf8(s);
  return l.join("\r\n");
}

// Runs FormatSQL as its callers do, under the global options.
QString Format(const QString& sql, const TFormatOption& options) {
  // The one-argument FormatSQL reads the global FormatOption. The old value is put back so that
  // one case doesn't set the layout of the next.
  const TFormatOption saved = FormatOption;
  FormatOption = options;
  const QString r = FormatSQL(sql);
  FormatOption = saved;
  return r;
}

// One formatting case. The field options is a plain function pointer, so the lambdas given for it
// can't capture anything; nullptr means the defaults. The name appears in the failure message.
struct Case {
  const char* name;
  void (*options)(TFormatOption&);
  const char* sql;
  QString expected;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Starts from fresh defaults for each case, so a case states just the options it changes.
    TFormatOption o = Defaults();
    if (c.options) c.options(o);
    EXPECT_EQ(Format(QString::fromUtf8(c.sql), o), c.expected) << c.name;
  }
}

// Short, but it has a list, two conditions and a second list after a two-word key word, so the
// same text shows the effect of each layout option by itself.
const char* const kQuery = "select a, b from t where x = 1 and y = 2 order by a, c desc";

// By default the first key word ends in column 6 and items begin in column 8: "SELECT a", then six
// blanks and ",b", which puts a and b under each other with the comma in column 7. After " ORDER
// BY " the items begin in column 11, so its comma moves to column 10.
TEST(FormatSQL, QueryUnderEachOption) {
  RunCases({
      {"defaults", nullptr, kQuery,
       Lines({"SELECT a", "      ,b", "  FROM t", " WHERE x = 1", "   AND y = 2", " ORDER BY a",
              "         ,c DESC"})},
      {"comma at the end", [](TFormatOption& o) { o.CommaPos = 1; }, kQuery,
       Lines({"SELECT a,", "       b", "  FROM t", " WHERE x = 1", "   AND y = 2", " ORDER BY a,",
              "          c DESC"})},
      {"items on one line", [](TFormatOption& o) { o.ItemReturn = 1; }, kQuery,
       Lines({"SELECT a, b", "  FROM t", " WHERE x = 1 AND y = 2", " ORDER BY a, c DESC"})},
      {"key words left-aligned", [](TFormatOption& o) { o.ReservePos = 1; }, kQuery,
       Lines({"SELECT a", "      ,b", "FROM   t", "WHERE  x = 1", "AND    y = 2", "ORDER BY a",
              "        ,c DESC"})},
      {"AND at the end", [](TFormatOption& o) { o.AndPos = 1; }, kQuery,
       Lines({"SELECT a", "      ,b", "  FROM t", " WHERE x = 1 AND", "       y = 2", " ORDER BY a",
              "         ,c DESC"})},
      {"lower key words, upper items",
       [](TFormatOption& o) {
         // With these values key words become lower case and unquoted names upper case, the
         // reverse of the usual look, so a word put in the wrong group is easy to see.
         o.ReserveTrans = 1;
         o.ItemTrans = 0;
       },
       "SELECT Name, größe, ｓｕｍ, \"Mixed\" FROM Emp",
       // NAME is a key word; only ASCII letters change, as the server folds only those
       Lines({"select name", "      ,GRößE", "      ,ｓｕｍ", "      ,\"Mixed\"", "  from EMP"})},
      {"case kept", [](TFormatOption& o) { o.ReserveTrans = 2; }, "Select a From t",
       Lines({"Select a", "  From t"})},
  });
}

// Commas inside a call or an IN list don't break the line, but those of the INSERT column and
// VALUES lists do. A subquery starts again at the left margin, and the condition after its closing
// parenthesis returns to the alignment of the outer query. In the script case the break after the
// last semicolon is kept, hence the empty last line.
TEST(FormatSQL, StatementKinds) {
  RunCases({
      {"insert", nullptr, "insert into t (a, b) values (1, 2)",
       Lines({"INSERT INTO t", "       (a", "       ,b)", "VALUES (1", "       ,2)"})},
      {"insert, comma at the end", [](TFormatOption& o) { o.CommaPos = 1; },
       "insert into t (a, b) values (1, 2)",
       Lines({"INSERT INTO t", "       (a,", "        b)", "VALUES (1,", "        2)"})},
      {"insert from a query", nullptr, "insert into t (a, b) select x, y from u",
       Lines({"INSERT INTO t", "       (a", "       ,b)", "SELECT x", "      ,y", "  FROM u"})},
      {"update", [](TFormatOption& o) { o.CommaPos = 1; },
       "update t set a = 1, b = f(x, y) where c = 3 and d in (1, 2)",
       Lines({"UPDATE t", "   SET a = 1,", "       b = f(x, y)", " WHERE c = 3",
              "   AND d IN(1, 2)"})},
      {"delete", nullptr, "delete from t where a = 1",
       Lines({"DELETE", "  FROM t", " WHERE a = 1"})},
      {"joins, union and FOR UPDATE", nullptr,
       "select a from t1 join t2 on t2.a = t1.a left join t3 on t3.b = t2.b and t3.c > 0 "
       "cross join t4 where t1.x = 1 union select b from u for update",
       Lines({"SELECT a", "  FROM t1", "  JOIN t2", "    ON t2.a = t1.a", "  LEFT JOIN t3",
              "    ON t3.b = t2.b", "   AND t3.c > 0", " CROSS JOIN t4", " WHERE t1.x = 1",
              " UNION", "SELECT b", "  FROM u", "   FOR UPDATE"})},
      {"grouping", [](TFormatOption& o) { o.ReservePos = 1; },
       "select a, count(*) from t group by a, b having count(*) > 1 and max(c) < 2",
       Lines({"SELECT a", "      ,count(*)", "FROM   t", "GROUP BY a", "        ,b",
              "HAVING count(*) > 1", "AND    max(c) < 2"})},
      // Key words inside a function's parentheses belong to the function.
      {"key words in parentheses", nullptr,
       "select extract(year from d), rank() over (partition by a order by b), "
       "count(*) filter (where c > 0) from t",
       Lines({"SELECT EXTRACT(YEAR FROM d)", "      ,rank() OVER (PARTITION BY a ORDER BY b)",
              "      ,count(*) filter (WHERE c > 0)", "  FROM t"})},
      {"subquery and the clause after it", nullptr,
       "select a from t where b in (select c from u) and d = 1",
       Lines({"SELECT a", "  FROM t", " WHERE b IN(", "SELECT c", "  FROM u)", "   AND d = 1"})},
      {"statements of a script", nullptr, "select 1;\nselect 2\n;\n",
       Lines({"SELECT 1;", "SELECT 2", ";", ""})},
  });
}

TEST(FormatSQL, ProceduralBlocks) {
  // The source has no indentation, so the blanks at the line starts of the expected text come from
  // the formatter.
  const char* body =
      "create or replace function f(p int) returns int as $$\n"
      "declare\nx int := 0;\nr record;\n"
      "begin\n"
      "if p > 0 then\nx := 1;\nelsif p < 0 then\nx := -1;\nelse\nx := 0;\nend if;\n"
      "while x < 10 loop\nx := x + 1;\nend loop;\n"
      "for r in select a from t where a = p loop\nraise notice '%', r.a;\nend loop;\n"
      "loop\nexit when x > 20;\nx := x + 1;\nend loop;\n"
      "return x;\n"
      "exception\nwhen division_by_zero then\nraise exception 'div %', p;\n"
      "when others then\nreturn 0;\n"
      "end;\n$$ language plpgsql;";
  // The words while, raise, exit and return stay in lower case because they are treated as names,
  // whose case the defaults keep, whereas LOOP and WHEN are key words. The query of a FOR loop is
  // laid out as a query, with LOOP closing its last line. The exception after raise must not open
  // a handler section, although EXCEPTION on its own does.
  RunCases({
      {"function body", nullptr, body,
       Lines({"CREATE OR REPLACE FUNCTION f(p INT) RETURNS INT AS $$",
              "DECLARE",
              "    x INT := 0;",
              "    r record;",
              "BEGIN",
              "    IF p > 0 THEN",
              "        x := 1;",
              "    ELSIF p < 0 THEN",
              "        x := -1;",
              "    ELSE",
              "        x := 0;",
              "    END IF;",
              "    while x < 10 LOOP",
              "        x := x + 1;",
              "    END LOOP;",
              "    FOR r IN",
              "    SELECT a",
              "      FROM t",
              "     WHERE a = p LOOP",
              "        raise notice '%', r.a;",
              "    END LOOP;",
              "    LOOP",
              "        exit WHEN x > 20;",
              "        x := x + 1;",
              "    END LOOP;",
              "    return x;",
              "EXCEPTION",
              "    WHEN division_by_zero THEN",
              "        raise exception 'div %', p;",
              "    WHEN others THEN",
              "        return 0;",
              "END;",
              "$$ LANGUAGE plpgsql;"})},
      {"two-blank indent, one-line blocks", [](TFormatOption& o) { o.Indent = 2; },
       "DO $$ BEGIN IF a THEN b := 1; END IF; CASE x WHEN 1 THEN y := 2; ELSE y := 3; "
       "END CASE; END $$;",
       Lines({"DO $$", "BEGIN", "  IF a THEN", "    b := 1;", "  END IF;", "  CASE x",
              "  WHEN 1 THEN", "    y := 2;", "  ELSE", "    y := 3;", "  END CASE;", "END $$;"})},
      // Transactions, RAISE EXCEPTION, COMMENT ... IS and IF EXISTS are statements, not blocks.
      {"statements that look like blocks", nullptr,
       "begin;\ndrop table if exists t;\ncomment on table u is 'x';\ncommit;",
       Lines({"BEGIN;", "DROP TABLE IF EXISTS t;", "COMMENT ON TABLE u IS 'x';", "COMMIT;"})},
  });
}

// A comma moves to the next line together with the comment behind it, so b follows on a line
// without a comma. An AND moves down past its comment, which stays with a = 1. The break inside
// 'x\n  y' must remain a bare \n because it is data, while the one inside a block comment becomes
// CR LF like other line breaks.
TEST(FormatSQL, CommentsAndQuotedTextPassThrough) {
  RunCases({
      {"comments stay with their lines", nullptr,
       "select a, -- first\n b /* second */\n from t -- the table\n"
       " where a = 1 -- one\n and b = 'x, FROM y -- z'\n",
       Lines({"SELECT a", "      , -- first", "       b /* second */", "  FROM t -- the table",
              " WHERE a = 1 -- one", "   AND b = 'x, FROM y -- z'"})},
      {"a comment after AND stays with the condition before it", nullptr,
       "select a from t where a = 1 and -- why\n b = 2",
       Lines({"SELECT a", "  FROM t", " WHERE a = 1 -- why", "   AND b = 2"})},
      {"comment lines inside a list", [](TFormatOption& o) { o.CommaPos = 1; },
       "select a,\n-- the b column\nb\n/* c */\nfrom t",
       Lines({"SELECT a,", "       -- the b column", "       b", "       /* c */", "  FROM t"})},
      {"literals of every kind", [](TFormatOption& o) { o.ItemTrans = 0; },
       "select 'a  b', E'it\\'s  x', $$ from  x $$, $q$ a;b $q$, \"Col  A\", 'x\n  y' from t",
       Lines({"SELECT 'a  b'", "      ,E'it\\'s  x'", "      ,$$ from  x $$", "      ,$q$ a;b $q$",
              "      ,\"Col  A\"", "      ,'x\n  y'", "  FROM T"})},
      {"a block comment keeps its lines", nullptr, "/* one\n     two */\nselect 1",
       Lines({"/* one", "     two */", "SELECT 1"})},
  });
}

// ---- the meaning of the text --------------------------------------------------------------

// The tokens of a text as the server reads them: comments left out, names and key words in
// lower case, quoted text whole. Enough of the server's lexer to tell a token split or joined.
QStringList Tokens(const QString& s) {
  auto name = [](QChar c) {
    // The dot counts as part of a name, so x.y is one token, and a blank put around the dot would
    // show as a difference.
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'.' || c.unicode() > 0x7F;
  };
  auto op = [](QChar c) { return QStringView(u"+-*/<>=~!@#%^&|`?:").contains(c); };
  QStringList t;
  QString body;  // the dollar quote of a routine body: read as text of tokens
  const int n = static_cast<int>(s.size());
  for (int i = 0; i < n;) {
    const QChar c = s[i];
    int j = i + 1;
    // Blanks and line breaks produce no token, so two layouts of one statement give equal lists.
    if (c.isSpace()) {
      ++i;
      continue;
    }
    // Stops at the line feed, so a CR before it belongs to the comment. If the formatter moved
    // code up behind a comment, that code would vanish from the list and the comparison would
    // fail.
    if (c == u'-' && j < n && s[j] == u'-') {
      while (j < n && s[j] != u'\n') ++j;
      i = j;
      continue;
    }
    if (c == u'/' && j < n && s[j] == u'*') {
      j = static_cast<int>(s.indexOf(QStringLiteral("*/"), j + 1));
      i = j < 0 ? n : j + 2;
      continue;
    }
    if (c == u'\'' || c == u'"') {
      // The E of E'a\'b' has already been stored as the token e. It marks an escape string only
      // when it touches the quote, which the check of s[i - 1] ensures; t isn't empty at that
      // point, so i is at least 1.
      const bool escapes = c == u'\'' && !t.isEmpty() && t.back() == u"e" && name(s[i - 1]);
      while (j < n) {
        if (escapes && s[j] == u'\\') {
          j += 2;
        } else if (s[j] == c) {
          // A doubled quote stands for one quote character, so 'it''s' remains a single token.
          if (j + 1 < n && s[j + 1] == c)
            j += 2;
          else
            break;
        } else {
          ++j;
        }
      }
      // Takes in the closing quote. Without one, j is already at the end or one past it after a
      // jump of two, and the limit keeps it within the text.
      j = std::min(j + 1, n);
      t << s.mid(i, j - i);
      i = j;
      continue;
    }
    if (c == u'$' && j < n && (s[j] == u'$' || s[j].isLetter())) {
      int k = j;
      while (k < n && s[k] != u'$' && (s[k].isLetterOrNumber() || s[k] == u'_')) ++k;
      if (k < n && s[k] == u'$') {
        const QString tag = s.mid(i, k + 1 - i);
        // After AS or DO the tag opens a routine body, which the formatter lays out, so the tag
        // alone is stored and the contents are read as tokens until the same tag returns. "as $$ a
        // $$" gives as, $$, a, $$, while "select $$ a $$" gives select and one literal. An empty
        // body means none is open; a tag has at least two characters and can't equal it.
        if (tag == body ||
            (body.isEmpty() && !t.isEmpty() && (t.back() == u"as" || t.back() == u"do"))) {
          body = tag == body ? QString() : tag;
          t << tag;
          i = k + 1;
          continue;
        }
        // Any other dollar quote is data and is stored whole, blanks included. Without a closing
        // tag it runs to the end of the text.
        const qsizetype close = s.indexOf(tag, k + 1);
        j = close < 0 ? n : static_cast<int>(close + tag.size());
        t << s.mid(i, j - i);
        i = j;
        continue;
      }
    }
    // A character that is neither a name nor an operator character, such as a comma or
    // parenthesis, is left as a token of its own, since j is already i + 1.
    if (name(c)) {
      while (j < n && name(s[j])) ++j;
    } else if (op(c)) {
      // a comment mark ends an operator
      while (j < n && op(s[j]) &&
             !(j + 1 < n &&
               ((s[j] == u'-' && s[j + 1] == u'-') || (s[j] == u'/' && s[j + 1] == u'*'))))
        ++j;
    }
    QString token = s.mid(i, j - i);
    // The formatter may change the case of ASCII letters, so they are folded before comparing;
    // GRößE and größe both give größe. Quoted text has been stored further up without folding, so
    // a changed letter in it counts as a difference.
    for (QChar& ch : token)
      if (ch >= u'A' && ch <= u'Z') ch = QChar(ch.unicode() + 32);
    t << token;
    i = j;
  }
  return t;
}

std::vector<TFormatOption> OptionSets() {
  std::vector<TFormatOption> sets;
  TFormatOption o = Defaults();
  sets.push_back(o);
  o.ItemReturn = 1;
  sets.push_back(o);
  // Returns to the defaults so that ItemReturn = 1 of the set before doesn't hide the comma and
  // AND positions.
  o = Defaults();
  o.CommaPos = o.AndPos = o.ReservePos = 1;
  sets.push_back(o);
  o = Defaults();
  o.Indent = 2;
  o.ReserveTrans = 1;
  o.ItemTrans = 0;
  sets.push_back(o);
  return sets;
}

// The pieces "$$" and "$a$" are drawn singly, so many texts contain quotes that nothing closes,
// and the formatter has to cope with these as well. "--c\n" brings its own line break, so the
// pieces after it are not swallowed by the comment.
TEST(FormatSQL, NeverJoinsSplitsOrLosesATokenOfRandomText) {
  // Texts of key words, names, operators, literals and comments in random order and spacing:
  // whatever the layout, the server must read the same tokens.
  const QStringList vocabulary = {
      "SELECT", "select",  "FROM",   "WHERE",  "AND",    "OR",      "GROUP",     "BY",
      "ORDER",  "HAVING",  "INSERT", "INTO",   "VALUES", "UPDATE",  "SET",       "DELETE",
      "UNION",  "FOR",     "LEFT",   "JOIN",   "ON",     "BETWEEN", "CREATE",    "DECLARE",
      "BEGIN",  "END",     "IF",     "THEN",   "ELSE",   "LOOP",    "WHILE",     "EXCEPTION",
      "WHEN",   "CASE",    "IS",     "RAISE",  "AS",     "DO",      "$$",        "$a$",
      "a",      "b1",      "x.y",    "1.5e-3", "'s t'",  "'it''s'", " E'a\\'b'", "\"Q q\"",
      "--c\n",  "/* c */", "/*\n*/", "(",      ")",      ",",       ";",         "\n;\n",
      "-",      "*",       "/",      "<",      ">",      "=",       "<>",        "!=",
      "@>",     "=>",      ":=",     "::int",  "\n",     "\t",      "größe",     "表"};
  // The fixed seed repeats the same texts in every run, so a failure can be reproduced. The
  // standard fixes the output of mt19937 but not that of its distributions, which is why plain
  // remainders are used below.
  std::mt19937 random(20240601);
  const std::vector<TFormatOption> sets = OptionSets();
  for (int i = 0; i < 3000; ++i) {
    QString sql;
    // From 0 to 29 pieces, so the empty text is tried as well.
    const int n = static_cast<int>(random() % 30);
    for (int k = 0; k < n; ++k) {
      sql += vocabulary[static_cast<int>(random() % vocabulary.size())];
      // About one piece in three touches the next, which creates new tokens: "a" and "b1" become
      // ab1, "-" and "-" start a comment. The expected tokens are therefore read from the finished
      // text, not taken from the list of pieces.
      if (random() % 3) sql += u' ';
    }
    for (const TFormatOption& o : sets) {
      const QString formatted = FormatSQL(sql, o);
      // The first difference ends the test and prints the source with its layout, which is enough
      // to turn it into a case of its own.
      ASSERT_EQ(Tokens(formatted), Tokens(sql)) << sql.toStdString() << "\n=>\n"
                                                << formatted.toStdString();
    }
  }
}

}  // namespace
