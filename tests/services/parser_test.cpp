// The statement parser: the pair list, what each kind of statement leaves in the six lists, the
// strict and the lenient reader, and the statements it refuses.
#include "services/qosub_parser.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

QString Pairs(const TqoParseList& list) {
  QString r;
  for (int i = 0; i < list.Count(); ++i) r += '(' + list.ObjectName(i) + '|' + list.Alias(i) + ')';
  return r;
}

// What one ParseStatement call leaves behind, in one line: the result (or "raise" with the
// error text), the view name and the six lists. Lists that stay empty are left out.
QString Parse(const QString& sql, const QString& errorText) {
  TqoParseList select, tables, order;
  QStringList where, group, having;
  QString view = "unset";
  QString r;
  try {
    r = QString::number(
        ParseStatement(sql, select, tables, order, where, group, having, errorText, view));
  } catch (const ESQLParseError& e) {
    r = "raise:" + e.Message();
  }
  if (!view.isEmpty()) r += " view=" + view;
  if (select.Count()) r += " S=" + Pairs(select);
  if (tables.Count()) r += " T=" + Pairs(tables);
  if (!where.isEmpty()) r += " W=" + where.join(',');
  if (!group.isEmpty()) r += " G=" + group.join(',');
  if (!having.isEmpty()) r += " H=" + having.join(',');
  if (order.Count()) r += " O=" + Pairs(order);
  return r;
}

const QString kStrict = "この SQL を解析することは出来ません。";

struct Case {
  const char* sql;
  const char* strict;   // the result with an error text
  const char* lenient;  // the result without one; nullptr: the same as strict
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const QString sql = QString::fromUtf8(c.sql);
    const QString strict = QString::fromUtf8(c.strict).replace("ERR", kStrict);
    EXPECT_EQ(Parse(sql, kStrict), strict) << c.sql;
    const QString lenient =
        c.lenient ? QString::fromUtf8(c.lenient) : QString(strict).replace(kStrict, "");
    EXPECT_EQ(Parse(sql, QString()), lenient) << c.sql << " (lenient)";
  }
}

TEST(TqoParseList, GrowsInStepsAndKeepsItsStorageOnDelete) {
  TqoParseList list;
  std::vector<int> capacities;
  for (int i = 0; i < 95; ++i) {
    EXPECT_EQ(list.Add(QString::number(i), QString()), i);
    if (capacities.empty() || capacities.back() != list.Capacity())
      capacities.push_back(list.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95}));
  list.Add("one more", QString());
  EXPECT_EQ(list.Capacity(), 118);

  list.Delete(0);
  EXPECT_EQ(list.Count(), 95);
  EXPECT_EQ(list.Capacity(), 118);
  EXPECT_EQ(list.ObjectName(0), "1");
  EXPECT_EQ(list.ObjectName(94), "one more");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
}

TEST(TqoParseList, InsertIndexOfAndWrites) {
  TqoParseList list;
  list.Add("emp", "e");
  list.Add("dept", "d");
  list.Insert(1, "bonus", "");
  list.Insert(3, "last", "l");
  EXPECT_EQ(Pairs(list), "(emp|e)(bonus|)(dept|d)(last|l)");
  EXPECT_EQ(list.IndexOf("dept", "d"), 2);
  EXPECT_EQ(list.IndexOf("DEPT", "d"), -1);  // exact, case and all
  EXPECT_EQ(list.IndexOf("dept", ""), -1);
  list.SetObjectName(1, "bonus2");
  list.SetAlias(1, "b");
  list.Delete(3);
  EXPECT_EQ(Pairs(list), "(emp|e)(bonus2|b)(dept|d)");
}

TEST(TqoParseList, PositionsOutsideTheListRaise) {
  TqoParseList list;
  list.Add("a", "b");
  try {
    list.ObjectName(1);
    FAIL() << "no error";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "リストのインデックスが範囲を超えています (1)");
  }
  EXPECT_THROW(list.Alias(-1), EListError);
  EXPECT_THROW(list.SetObjectName(1, "x"), EListError);
  EXPECT_THROW(list.SetAlias(5, "x"), EListError);
  EXPECT_THROW(list.Delete(1), EListError);
  EXPECT_THROW(list.Insert(2, "x", "y"), EListError);  // past the end: refused, nothing written
  EXPECT_EQ(Pairs(list), "(a|b)");
}

TEST(ParseStatement, StatementKinds) {
  RunCases({
      {"SELECT e.name n, sum(e.sal) FROM emp e LEFT JOIN dept d ON d.id = e.dept "
       "WHERE e.sal > 100 GROUP BY e.name ORDER BY n DESC",
       "1 S=(e.name|n)(sum(e.sal)|) T=(emp|e)(dept|d) W=d.id,=,e.dept,e.sal,>,100 G=e.name "
       "O=(n|DESC)",
       nullptr},
      {"INSERT INTO t (a, b) VALUES (1, 2)", "2 S=(a|1)(b|2) T=(t|)", nullptr},
      {"insert into s.t(a,b) values(1,'x')", "2 S=(a|1)(b|'x') T=(s.t|)", nullptr},
      {"INSERT INTO t VALUES (1, 'x')", "2 S=(|1)(|'x') T=(t|)", nullptr},
      // only the last row of VALUES gives the values
      {"INSERT INTO t (a) VALUES (1), (2)", "2 S=(a|2) T=(t|)", nullptr},
      {"UPDATE emp SET sal = 1, comm = 2 WHERE id = 3", "3 S=(sal|1)(comm|2) T=(emp|) W=id,=,3",
       nullptr},
      {"UPDATE t SET a = 'x=y'", "3 S=(a|'x=y') T=(t|)", nullptr},
      {"DELETE FROM t WHERE a <> 1", "4 T=(t|) W=a,<>,1", nullptr},
      {"CREATE VIEW v AS SELECT a FROM t", "5 view=v S=(a|) T=(t|)", nullptr},
      {"VACUUM ANALYZE t", "0", nullptr},
      {"", "0", nullptr},
  });
}

TEST(ParseStatement, ItemsAliasesAndClauses) {
  RunCases({
      // an alias is the last word after whitespace; AS stays with the expression
      {"SELECT a AS b FROM t", "1 S=(a AS|b) T=(t|)", nullptr},
      {"SELECT a, b c,count(*) FROM s.t x, u", "1 S=(a|)(b|c)(count(*)|) T=(s.t|x)(u|)", nullptr},
      {"SELECT a FROM x LEFT OUTER JOIN y ON y.i = x.i", "1 S=(a|) T=(x|)(y|) W=y.i,=,x.i",
       nullptr},
      {"SELECT a FROM x INNER JOIN y z ON z.i = x.i", "1 S=(a|) T=(x|)(y|z) W=z.i,=,x.i", nullptr},
      // a second join after an ON condition is read as words of the condition
      {"SELECT * FROM a JOIN b ON a.i = b.i JOIN c ON c.i = a.i",
       "1 S=(*|) T=(a|)(b|) W=a.i,=,b.i,JOIN,c,ON,c.i,=,a.i", nullptr},
      {"SELECT a, count(*) FROM t GROUP BY a, b HAVING count(*) > 1 ORDER BY 2 DESC, a",
       "1 S=(a|)(count(*)|) T=(t|) G=a,b H=count,(*),>,1 O=(2|DESC)(a|)", nullptr},
      // strict: a parenthesised group is one word; lenient: its inside is read too
      {"SELECT a FROM t WHERE (x = 1 OR y = 2) AND z >= 3",
       "1 S=(a|) T=(t|) W=(x = 1 OR y = 2),AND,z,>=,3",
       "1 S=(a|) T=(t|) W=(x,=,1,OR,y,=,2),AND,z,>=,3"},
      // a parenthesis against the key word stays with the item
      {"SELECT a FROM t ORDER BY(a)", "1 S=(a|) T=(t|) O=((a)|)", nullptr},
      {"SELECT a FROM(SELECT 1 a) x", "1 S=(a|) T=((SELECT 1 a)|x)", nullptr},
      // CREATE VIEW: the name ends at the first AS; later aliases read as in a SELECT
      {"CREATE VIEW v AS SELECT a AS b FROM t AS x", "5 view=v S=(a AS|b) T=(t AS|x)", nullptr},
      {"CREATE VIEW \"my v\"  AS SELECT a FROM t", "5 view=\"my v\" S=(a|) T=(t|)", nullptr},
  });
}

TEST(ParseStatement, NamesLiteralsAndComments) {
  RunCases({
      {"SELECT 社員.氏名 名前 FROM 社員マスタ 社員 WHERE 社員.部署 = '営業'",
       "1 S=(社員.氏名|名前) T=(社員マスタ|社員) W=社員.部署,=,'営業'", nullptr},
      // quoted names and literals hold blanks, key words, commas and operators
      {"SELECT \"Col X\" \"a b\", 'FROM, WHERE' x FROM \"my table\" WHERE b = 'x = y, z'",
       "1 S=(\"Col X\"|\"a b\")('FROM, WHERE'|x) T=(\"my table\"|) W=b,=,'x = y, z'", nullptr},
      {"SELECT a FROM \"Sch\".\"My Tab\" t", "1 S=(a|) T=(\"Sch\".\"My Tab\"|t)", nullptr},
      // a doubled quote stays inside its literal
      {"SELECT a FROM t WHERE b = 'it''s' AND c='x'", "1 S=(a|) T=(t|) W=b,=,'it''s',AND,c,=,'x'",
       nullptr},
      {"SELECT a\n  FROM t\n\t WHERE\r\nb=1", "1 S=(a|) T=(t|) W=b,=,1", nullptr},
      // the kind is the first statement word anywhere, also inside a comment (callers strip
      // comments first); the lenient reader reads on into the SELECT
      {"/* update later */ SELECT a FROM t", "3 T=(t|)", "3 S=(a|) T=(later|*/)(t|)"},
  });
}

TEST(ParseStatement, RefusedStatements) {
  RunCases({
      {"SELECT a FROM t UNION SELECT b FROM u", "raise:ERR S=(a|)", nullptr},
      {"SELECT a FROM t FOR UPDATE", "raise:ERR S=(a|)", nullptr},
      // the comma inside parentheses counts only for the lenient reader
      {"SELECT a FROM t WHERE x IN (1, 2)", "1 S=(a|) T=(t|) W=x,IN,(1, 2)",
       "raise: S=(a|) T=(t|) W=x,IN"},
      {"SELECT a FROM t WHERE x = 1, y = 2", "raise:ERR S=(a|) T=(t|) W=x,=", nullptr},
      {"SELECT a WHERE b = 1", "raise:ERR", nullptr},
      {"SELECT a FROM t ORDER BY a HAVING b", "raise:ERR S=(a|) T=(t|)", nullptr},
      {"SELECT a) FROM t", "raise:ERR", nullptr},
      {"SELECT 'a FROM t", "raise:ERR S=('a FROM t|)", nullptr},
      {"SELECT \"a FROM t", "raise:ERR S=(\"a FROM t|)", nullptr},
      // an open parenthesis is refused by the strict reader only
      {"SELECT f(a FROM t", "raise:ERR S=(f|(a FROM t)", "1 S=(f|(a) T=(t|)"},
      {"INSERT INTO t (a, b) VALUES (1, 2, 3)", "raise:ERR S=(a|)(b|) T=(t|)", nullptr},
  });
}

TEST(ParseStatement, FurtherStatementsAndTheEndMark) {
  RunCases({
      // the lenient reader reads on into a statement that follows a blank, with the same lists
      {"SELECT a FROM t x; SELECT b FROM u y", "1 S=(a|) T=(u|y)", "1 S=(a|)(b|) T=(t|x;)(u|y)"},
      // a ";" standing apart ends the statement for the strict reader
      {"SELECT a FROM t\n;\nSELECT b FROM u", "1 S=(a|) T=(t|)", "1 S=(a|)(b|) T=(t\n;|)(u|)"},
      // a subquery after a blank is read on; what was read before a later error stays
      {"SELECT a FROM t WHERE x IN ( SELECT b FROM u )",
       "1 S=(a|) T=(t|) W=x,IN,( SELECT b FROM u )", "raise: S=(a|)(b|) T=(t|) W=x,IN,("},
      {"INSERT INTO t (a) SELECT b FROM u", "raise:ERR S=(a|) T=(t|)(u|)", "raise: S=(a|) T=(t|)"},
  });
}

TEST(ParseStatement, AppendsToTheListsAndSetsTheViewName) {
  TqoParseList select, tables, order;
  QStringList where{"before"}, group, having;
  select.Add("x", "y");
  QString view = "old";
  EXPECT_EQ(ParseStatement("SELECT a FROM t WHERE b = 1", select, tables, order, where, group,
                           having, kStrict, view),
            sqltSelect);
  EXPECT_EQ(view, "");
  EXPECT_EQ(Pairs(select), "(x|y)(a|)");
  EXPECT_EQ(where, (QStringList{"before", "b", "=", "1"}));
}

TEST(ParseStatement, ALongScriptIsReadInOnePass) {
  // The lenient reader reads on statement by statement; a long script must cost neither
  // stack depth nor copies of the text.
  QString sql;
  for (int i = 0; i < 50000; ++i) sql += QStringLiteral("SELECT c%1 FROM t%1 x; ").arg(i);
  TqoParseList select, tables, order;
  QStringList where, group, having;
  QString view;
  EXPECT_EQ(ParseStatement(sql, select, tables, order, where, group, having, QString(), view),
            sqltSelect);
  EXPECT_EQ(select.Count(), 50000);
  EXPECT_EQ(tables.Count(), 50000);
  EXPECT_EQ(tables.ObjectName(49999), "t49999");
}

// Where the first statement of a script ends: a ";" in a quoted text or name, a dollar-quoted
// text or a comment ends nothing.
TEST(FirstStatement, EndsAtTheFirstSemicolonThatStandsInTheCode) {
  struct Case {
    const char* text;
    const char* first;
  };
  const Case cases[] = {
      {"select 1;\ndelete from t;", "select 1"},
      {"select 1; delete from t", "select 1"},
      {"select 1", "select 1"},
      {"select ';' as a, \"x;y\" from t; drop table t", "select ';' as a, \"x;y\" from t"},
      {"select 'it''s;' ; drop table t", "select 'it''s;' "},
      {"select E'\\';' ; drop table t", "select E'\\';' "},
      // Without E a backslash is plain text: the quote after it closes the literal.
      {"select 'a\\'; drop table t", "select 'a\\'"},
      {"select $$;$$, $f$ ; $$ ; $f$ ; drop table t", "select $$;$$, $f$ ; $$ ; $f$ "},
      {"select $1; drop table t", "select $1"},
      {"select a$b; drop table t", "select a$b"},
      {"select 1 -- the end;\n + 1; drop table t", "select 1 -- the end;\n + 1"},
      {"select /* a /* nested; */ comment; */ 1; drop table t",
       "select /* a /* nested; */ comment; */ 1"},
      {";\n ; select 1; drop table t", " select 1"},
      {"select 'never closed; drop table t", "select 'never closed; drop table t"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FirstStatement(QString::fromUtf8(c.text)), QString::fromUtf8(c.first)) << c.text;
  EXPECT_EQ(StatementTerminator("a; b; c", 2), 4);
  EXPECT_EQ(StatementTerminator("a", 0), -1);
}

TEST(FirstStatement, LineCommentsOutsideQuotedText) {
  EXPECT_TRUE(HasLineComment("a = 1 -- why"));
  EXPECT_FALSE(HasLineComment("a = '--' AND b = \"--\""));
  EXPECT_FALSE(HasLineComment("a = 1 /* -- */"));
  EXPECT_FALSE(HasLineComment("a = $$--$$"));
}

}  // namespace
