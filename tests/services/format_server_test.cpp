// Formatting never changes what a statement does: the server gives the same rows for a
// statement and for its formatted text, under every option, and a routine created from its
// formatted source behaves as the original.
#include "services/qosub_format.h"
#include "support/pgtest.h"

#include <gtest/gtest.h>

using namespace tvxtest;

namespace {

// Each variant starts again from a copy of d, so its changes don't carry over to the next set.
// Fields that d leaves alone keep the defaults of TFormatOption.
std::vector<TFormatOption> OptionSets() {
  TFormatOption d;
  d.Indent = 4;
  d.ItemTrans = 2;
  std::vector<TFormatOption> sets{d};
  TFormatOption o = d;
  // Items share a line and key words keep their case, so the text stays close to its source.
  o.ItemReturn = 1;
  o.ReserveTrans = 2;
  sets.push_back(o);
  o = d;
  // The three position options change together: commas and AND move to the line end and key words
  // are left-aligned. This moves line breaks around operators and comments, where tokens could run
  // together.
  o.CommaPos = o.AndPos = o.ReservePos = 1;
  o.ItemTrans = 1;
  sets.push_back(o);
  o = d;
  o.Indent = 2;
  // Key words become lower case and names upper case. The server folds unquoted ASCII names, so
  // EMP still finds emp, while "Mixed Case" and the ö and ß of größe must come through unchanged.
  o.ReserveTrans = 1;
  o.ItemTrans = 0;
  sets.push_back(o);
  return sets;
}

std::string Utf8(const QString& s) {
  return s.toUtf8().toStdString();
}

// The members are initialized before SetUp runs, db first because conn is opened from it. They are
// destroyed in reverse order, so conn goes before db.
class FormatOnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    requireServer();
    // The server cancels a statement that runs longer than this, so a loop that no longer ends
    // after formatting shows up as an error instead of hanging the run.
    conn.exec("SET statement_timeout = '30s'");
    // The rows cover the edges the statements ask about: a department without employees, an
    // employee whose columns are mostly NULL, a name containing a comment mark, and a text with
    // two blanks inside. The function named exists for the call with => arguments.
    conn.exec(R"sql(
      CREATE TABLE dept (id int PRIMARY KEY, dname text);
      CREATE TABLE emp (id int PRIMARY KEY, name text, dept int REFERENCES dept, sal numeric,
                        tags text[], doc jsonb, "Mixed Case" text, größe int);
      INSERT INTO dept VALUES (1, 'sales'), (2, 'it''s'), (3, 'empty');
      INSERT INTO emp VALUES
        (1, 'Ann', 1, 150, '{x,y}', '{"k": 1}', 'A  b', 10),
        (2, 'Bob', 1, 90, '{y}', '{"k": 2}', 'c', 20),
        (3, 'Cy', 2, 300, '{}', '{}', NULL, 30),
        (4, 'Di -- not a comment', NULL, -5, NULL, NULL, 'd', NULL);
      CREATE FUNCTION named(p int, q int DEFAULT 0) RETURNS int LANGUAGE sql AS 'SELECT p + q';
    )sql");
  }

  // The rows of a statement; for a statement that changes data, inside a transaction rolled
  // back afterwards.
  std::vector<std::string> Rows(const QString& sql) {
    // Without the transaction the second run of a changing statement would see the first one's
    // effect: a DELETE repeated for the formatted text would return no rows.
    conn.exec("BEGIN");
    std::vector<std::string> rows;
    try {
      rows = conn.rows(Utf8(sql));
    } catch (...) {
      // After an error the server refuses further commands in the transaction until it ends.
      // Rolling back here keeps conn usable, and rethrowing lets ASSERT_NO_THROW report the
      // statement.
      conn.exec("ROLLBACK");
      throw;
    }
    conn.exec("ROLLBACK");
    return rows;
  }

  ScratchDatabase db{"tvx_format"};
  PgConn conn = db.connect();
};

TEST_F(FormatOnServer, StatementsGiveTheSameRows) {
  const QStringList statements = {
      // joins, grouping, HAVING, ordering
      "select d.dname, count(*) n, sum(e.sal) from emp e join dept d on d.id = e.dept "
      "left outer join dept d2 on d2.id = e.dept and d2.id > 0 where e.sal > 0 or e.id = 4 "
      "group by d.dname having count(*) >= 1 and sum(e.sal) between 1 and 1000 order by 1 desc",
      // literals of every kind, with blanks, key words, commas and comment marks inside
      "select 'a  b' s1, 'it''s -- x, FROM y' s2, E'tab\\there\\'s  two' s3, "
      "$$dollar  FROM  x$$ s4, $q$ a;b $q$ s5, U&'\\0041  B' s6, B'101' s7, X'1F' s8, "
      "'multi\n   line' s9, \"Mixed Case\", größe from emp order by id",
      // operators that touch, signs and numbers
      "select id, 5 - -3 a, -id b, 2*-1 c, 10/-2 d, 1.5e-3 e, sal-1 f from emp "
      "where doc @> '{\"k\":1}' or tags && array['y'] or doc->>'k' = '2' or id=-1 "
      "or (id<>2 and sal>=1.5e-3 and named(p => id, q => 1) > 3 and sal - -1 > 0) order by id",
      // comments in odd places
      "select id -- first\n, name /* second, FROM */ from emp -- the table\n"
      "where id > 0 -- one\nand /* inside */ sal > 0 order by /* key */ id",
      // subqueries, WITH, EXISTS, IN
      "with x as (select id, dname from dept where id in (select dept from emp)) "
      "select e.name, (select max(sal) from emp y where y.dept = e.dept) m from emp e "
      "join x on x.id = e.dept where exists (select 1 from dept where dept.id = e.dept) "
      "and e.id not in (select 99) order by 1",
      // CASE, BETWEEN, windows, key words inside function calls
      "select id, case when sal between 100 and 200 then 'mid' when sal < 0 then 'neg' "
      "else 'other' end k, rank() over (partition by dept order by sal desc) r, "
      "substring(name from 2 for 3) s, extract(year from date '2020-05-01') y, "
      "count(*) filter (where sal > 0) over () c, trim(both ' ' from '  x ') t "
      "from emp where dept is distinct from 3 and id not between 10 and 20 order by id",
      // set operations, casts, arrays, typed literals
      "select id::text || ':' || coalesce(name, '') a, '1'::int + 1 b, "
      "(array[1,2])[2] c, tags[1] d, date '2020-01-01' + 1 e from emp "
      "union all select '99', 0, 0, 'z', date '2000-01-01' order by 1",
      "select 1 as one\n;",
      // string constants continued over a line break are one constant
      "select 'con'\n'cat' as s, id from emp where name = 'A'\n  'nn' or name = 'B' -- c\n"
      " 'ob' order by id",
      // changing data, each in a transaction that is rolled back
      "insert into emp (id, name, dept, sal) values (100, 'new, one', 1, -5), "
      "(101, 'it''s', null, 1.5e-3) returning id, name, sal",
      "insert into dept (id, dname) select id + 10, name from emp where id < 3 "
      "on conflict (id) do update set dname = excluded.dname returning *",
      "update emp set sal = sal * -1, name = name || ' x', tags = array['a, b'] "
      "where id in (1, 2) and sal between 0 and 200 returning id, sal, name, tags",
      "update emp e set dept = d.id from dept d where d.dname = 'it''s' and e.id = 1 "
      "returning e.id, e.dept",
      "delete from emp where id = 4 or (sal < 0 and name like '%--%') returning id",
  };
  for (const TFormatOption& options : OptionSets()) {
    for (const QString& sql : statements) {
      const QString formatted = FormatSQL(sql, options);
      std::vector<std::string> expected;
      // The source statement runs first and must succeed by itself, so an error in the next run
      // points to the formatted text.
      ASSERT_NO_THROW(expected = Rows(sql)) << Utf8(sql);
      // Two empty results would compare equal and prove nothing, so a new statement has to return
      // at least one row.
      ASSERT_FALSE(expected.empty()) << Utf8(sql);
      std::vector<std::string> actual;
      ASSERT_NO_THROW(actual = Rows(formatted)) << Utf8(formatted);
      // The comparison includes row order, so a query with several rows needs an ORDER BY that
      // settles it.
      EXPECT_EQ(actual, expected) << Utf8(sql) << "\n=>\n" << Utf8(formatted);
    }
  }
}

TEST_F(FormatOnServer, RoutinesFromFormattedSourceBehaveTheSame) {
  // For p = 3 the label is 'known', the salaries 150 + 90 + 300 give 540, the WHILE loop brings
  // that to 40 and the cursor loop adds 3 rows. 43 is outside 0 to 10, so ' big' follows, and 1 /
  // (3 - 3) adds ' (div)'. The result is: known big (div) 43 $$ x'y.
  const QString source = R"sql(create or replace function classify(p int) returns text as $body$
declare
  r record;  total int := 0;  label text := 'none';
  c cursor for select id from emp where id <= p order by id;
begin
  if p is null then raise exception 'null -- %', p; end if;
  if exists (select 1 from emp where id = p) and p > 1 then
    label := 'known';
  elsif p < 0 then label := 'negative';
  else
    label := 'unknown';
  end if;
  for r in select id, sal from emp where id <= p order by id loop
    total := total + coalesce(r.sal, 0)::int;
  end loop;
  while total > 100 loop total := total - 100; end loop;
  for r in c loop total := total + 1; end loop;
  case when total between 0 and 10 then label := label || ' small';
       else label := label || ' big'; end case;
  begin
    perform 1 / (p - 3);
  exception when division_by_zero then label := label || ' (div)';
  end;
  return format('%s %s $$ %s', label, total, E'x\'y');
exception
  when raise_exception then return 'raised';
end;
$body$ language plpgsql;)sql";
  conn.exec("CREATE SCHEMA orig");
  // An unqualified CREATE goes into the first schema of the path, so the original lands in orig,
  // while public stays on the path for the table emp.
  conn.exec("SET search_path = orig, public");
  conn.exec(Utf8(source));
  int n = 0;
  for (const TFormatOption& options : OptionSets()) {
    const std::string schema = "fmt" + std::to_string(n++);
    const QString formatted = FormatSQL(source, options);
    conn.exec("CREATE SCHEMA " + schema);
    // Every option set gets a schema of its own, fmt0 onwards. In a shared schema, CREATE OR
    // REPLACE would overwrite the original that the results are compared with.
    conn.exec("SET search_path = " + schema + ", public");
    ASSERT_NO_THROW(conn.exec(Utf8(formatted))) << Utf8(formatted);
    // The arguments steer through the branches: NULL raises and is caught as 'raised', -2 gives
    // 'negative small', 1 and 50 give 'unknown', 2 to 4 give 'known', and 3 also divides by zero.
    for (const char* arg : {"NULL", "-2", "1", "2", "3", "4", "50"}) {
      const std::string call = std::string("SELECT classify(") + arg + ")";
      // The call is the same text for both routines; the search path alone decides which classify
      // runs, so it has to be switched before each call.
      conn.exec("SET search_path = orig, public");
      const std::string expected = conn.scalar(call);
      conn.exec("SET search_path = " + schema + ", public");
      EXPECT_EQ(conn.scalar(call), expected) << arg << "\n" << Utf8(formatted);
    }
  }
}

TEST_F(FormatOnServer, BodiesInOtherLanguagesStayAsWritten) {
  // A body the formatter does not lay out is quoted text: every blank and letter counts.
  const QString sql =
      "create function pick(a int) returns text language sql as $$select  'Keep  This'$$;\n"
      "create function lit() returns text as $f$SELECT 'X'  FROM  y$f$ language internal;";
  const QString formatted = FormatSQL(sql);
  EXPECT_TRUE(formatted.contains("$f$SELECT 'X'  FROM  y$f$")) << Utf8(formatted);
  // Cuts at the first semicolon, which gives the first statement because the body of pick contains
  // none. The second is checked as text: its body names no internal function, so the server would
  // refuse to create it.
  conn.exec(Utf8(formatted.section(';', 0, 0)));
  // Both blanks in the result show that the body reached the server unchanged.
  EXPECT_EQ(conn.scalar("SELECT pick(1)"), "Keep  This");
}

}  // namespace
