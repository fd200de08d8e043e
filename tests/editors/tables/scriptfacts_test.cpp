// The script output of a selection reads the facts of each kind once for all its objects: the
// number of statements does not grow with the number of objects, and every object's text is
// byte for byte the one its single-object script writes.
#include "editors/tables/scriptfacts.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "tables_fixture.h"
#include "workspace/fobject.h"

using namespace tvxtest;

namespace {

QString ByOid(const TIndexFacts& Index) {
  return Index.Oid;
}

class SelectionScript : public TablesTest {
 protected:
  SelectionScript() { overTheWire = true; }
  // Objects of every kind the store reads, Count of each, on their own tables.
  std::vector<TObjectRow> Build(int Count) {
    std::string statements =
        "CREATE FUNCTION public.trg() RETURNS trigger LANGUAGE plpgsql AS "
        "$$BEGIN RETURN NEW; END$$;";
    std::vector<TObjectRow> rows;
    const auto row = [&](int kind, const QString& name, const QString& table) {
      TObjectRow r;
      r.Kind = kind;
      r.Schema = "public";
      r.Name = name;
      r.TableName = table;
      rows.push_back(r);
    };
    for (int i = 0; i < Count; ++i) {
      const std::string n = std::to_string(i);
      const std::string t = "\"t a'b " + n + "\"";
      statements += "CREATE TABLE public." + t +
                    " (id int PRIMARY KEY, a int, \"a\"\"b\" text, r int4range);"
                    "CREATE INDEX \"i" +
                    n + "\" ON public." + t +
                    " (\"a\"\"b\") WHERE a > 0;"
                    "COMMENT ON INDEX public.\"i" +
                    n + "\" IS 'i''" + n +
                    "';"
                    "ALTER TABLE public." +
                    t + " ADD CONSTRAINT \"u" + n +
                    "\" UNIQUE (a) INCLUDE (\"a\"\"b\") DEFERRABLE;"
                    "ALTER TABLE public." +
                    t + " ADD CONSTRAINT \"x" + n +
                    "\" EXCLUDE USING gist (r WITH &&) WHERE (id > 0);"
                    "CREATE TRIGGER \"g" +
                    n + "\" AFTER UPDATE ON public." + t +
                    " REFERENCING NEW TABLE AS n FOR EACH STATEMENT EXECUTE FUNCTION public.trg('" +
                    n +
                    "');"
                    "ALTER TABLE public." +
                    t + " DISABLE TRIGGER \"g" + n +
                    "\";"
                    "CREATE RULE \"r" +
                    n + "\" AS ON DELETE TO public." + t +
                    " WHERE OLD.id < 0 DO INSTEAD NOTHING;"
                    "CREATE POLICY \"p" +
                    n + "\" ON public." + t + " FOR SELECT USING (a > " + n +
                    ");"
                    "CREATE VIEW public.\"v" +
                    n + "\" WITH (security_barrier = true) AS SELECT id FROM public." + t +
                    ";"
                    "CREATE MATERIALIZED VIEW public.\"m" +
                    n + "\" WITH (fillfactor = 70) AS SELECT id FROM public." + t + ";";
      const QString table = QString::fromStdString("t a'b " + n);
      const QString q = QString::number(i);
      row(ot::Index, "i" + q, QString());
      row(ot::Constraint, "u" + q, table);
      row(ot::Constraint, "x" + q, table);
      row(ot::Trigger, "g" + q, table);
      row(ot::Rule, "r" + q, table);
      row(ot::Policy, "p" + q, table);
      row(ot::View, "v" + q, QString());
      row(ot::MView, "m" + q, QString());
    }
    sql(statements);
    return rows;
  }

  QStringList Scripts(const std::vector<TObjectRow>& rows) {
    QStringList out;
    for (const TObjectRow& r : rows)
      out << script(r.Kind, r.Schema, r.Name, r.TableName).join('\n');
    return out;
  }
  // The same from the store of a run.
  QStringList Scripts(const TScriptFacts& facts, const std::vector<TObjectRow>& rows) {
    QStringList out;
    for (const TObjectRow& r : rows) out << script(facts, nullptr, r).join('\n');
    return out;
  }

  // The statements that reached the server from the window's connections so far, counted on
  // the wire (the log-on's included: callers read differences).
  quint64 Sent() const { return quint64(relay->Counts().Statements); }
  QStringList rows_(const std::string& query) const { return rows(query); }
};

TEST_F(SelectionScript, StatementsDoNotGrowWithTheObjectsAndTheTextsStayTheSame) {
  ScriptOption.Storage = true;
  const std::vector<TObjectRow> rows = Build(6);
  const quint64 start = Sent();
  const QStringList single = Scripts(rows);
  const quint64 singleStatements = Sent() - start;
  for (const QString& text : single) EXPECT_FALSE(text.trimmed().isEmpty());

  QStringList batch;
  quint64 readAhead = 0, whileWriting = 0;
  {
    const quint64 before = Sent();
    const TScriptFacts facts(window, rows, ScriptOption);
    readAhead = Sent() - before;
    // One statement per kind (policies read their roles too); the scripts name their objects
    // with the schema, so the server's texts are read under an empty search path as well: three
    // statements more for each kind (the path emptied, the texts, the path set back), two for
    // views and policies, which are read in that form alone.
    EXPECT_EQ(facts.Statements(), 26);
    const quint64 writing = Sent();
    batch = Scripts(facts, rows);
    whileWriting = Sent() - writing;
  }
  EXPECT_EQ(readAhead, 26u);
  EXPECT_EQ(whileWriting, 0u);
  EXPECT_GE(singleStatements, rows.size());
  ASSERT_EQ(batch.size(), single.size());
  for (qsizetype i = 0; i < batch.size(); ++i) EXPECT_EQ(batch[i], single[i]) << i;
  // Once the run is over the objects are read one by one again.
  EXPECT_EQ(Scripts({rows.front()}), QStringList{single.front()});
}

TEST_F(SelectionScript, KeyIndexesAreKnownWithoutAStatementOfTheirOwn) {
  sql("CREATE TABLE public.k (id int PRIMARY KEY, a int UNIQUE, b int);"
      "CREATE INDEX k_b ON public.k (b);");
  std::vector<TObjectRow> rows;
  for (const char* name : {"k_pkey", "k_a_key", "k_b", "gone"}) {
    TObjectRow r;
    r.Kind = ot::Index;
    r.Schema = "public";
    r.Name = name;
    rows.push_back(r);
  }
  const TScriptFacts facts(window, rows, ScriptOption);
  EXPECT_EQ(facts.IsKeyIndex("public", "k_pkey"), 1);
  EXPECT_EQ(facts.IsKeyIndex("public", "k_a_key"), 1);
  EXPECT_EQ(facts.IsKeyIndex("public", "k_b"), 0);
  EXPECT_EQ(facts.IsKeyIndex("public", "gone"), -1);
}

TEST_F(SelectionScript, TheObjectsOfManyTablesAreReadByTheTablesOids) {
  const std::vector<TObjectRow> rows = Build(3);
  const QStringList oids = rows.empty() ? QStringList()
                                        : rows_(
                                              "SELECT oid::text FROM pg_class WHERE relkind = 'r' "
                                              "AND relname LIKE 't a''b %' ORDER BY 1");
  ASSERT_EQ(oids.size(), 3);
  const TDdlOptions options = ScriptDdlOptions(window);
  QStringList texts;
  const quint64 before = Sent();
  TIndexTable indexes;
  ReadTableIndexFacts(window, oids, true, indexes, ByOid, 0);
  for (const TIndexFacts& f : std::as_const(indexes))
    if (f.ConstraintType.isEmpty()) texts << IndexCreateSource(f, options, true).join('\n');
  for (const TConstraintFacts& f : ReadTableConstraintFacts(window, oids))
    if (f.Type != u'p')
      texts << ConstraintCreateSource(f, options, ScriptOption.Storage).join('\n');
  for (const TTriggerFacts& f : ReadTableTriggerFacts(window, oids))
    texts << TriggerCreateSource(f, options).join('\n');
  for (const TRuleFacts& f : ReadTableRuleFacts(window, oids))
    texts << RuleCreateSource(f, options).join('\n');
  for (const TPolicyDef& f : ReadTablePolicies(window, oids)) {
    QStringList lines = PolicySource(f);
    texts << lines.join('\n');
  }
  // One each; the indexes' keys again under an empty search path (three more), the policies under
  // it (two more) with their roles.
  EXPECT_EQ(Sent() - before, 11u);

  QStringList single;
  for (const TObjectRow& r : rows)
    if (r.Kind != ot::View && r.Kind != ot::MView)
      single << script(r.Kind, r.Schema, r.Name, r.TableName).join('\n');
  texts.sort();
  single.sort();
  EXPECT_EQ(texts, single);
}

// The key of an index whose definition is a plain column list is read without asking the
// server to deparse the index; every other key is deparsed. Either way the facts must hold the
// key the definition gives, for every shape a key can take.
TEST_F(SelectionScript, IndexKeysReadWithoutADeparseAreTheDeparsedOnes) {
  sql("CREATE TYPE public.mood AS ENUM ('a', 'b');"
      "CREATE DOMAIN public.dint AS int;"
      "CREATE TABLE public.shapes (a int, b int, \"A b\" text, c text, v varchar(10), d "
      "public.dint, arr int[], m public.mood, r int4range, \"select\" int);"
      "CREATE INDEX plain ON public.shapes (a);"
      "CREATE UNIQUE INDEX two ON public.shapes (b, \"A b\");"
      "CREATE INDEX quoted ON public.shapes (\"select\", \"A b\");"
      "CREATE INDEX hashed ON public.shapes USING hash (a);"
      "CREATE INDEX ranged ON public.shapes USING gist (r);"
      "CREATE INDEX block ON public.shapes USING brin (b);"
      "CREATE INDEX descending ON public.shapes (a DESC, b);"
      "CREATE INDEX nulls ON public.shapes (a NULLS FIRST);"
      "CREATE INDEX pattern ON public.shapes (c text_pattern_ops);"
      "CREATE INDEX collated ON public.shapes (c COLLATE \"C\");"
      "CREATE INDEX varying ON public.shapes (v);"
      "CREATE INDEX domained ON public.shapes (d);"
      "CREATE INDEX arrayed ON public.shapes (arr);"
      "CREATE INDEX enumed ON public.shapes (m);"
      "CREATE INDEX included ON public.shapes (a) INCLUDE (b);"
      "CREATE INDEX filled ON public.shapes (a) WITH (fillfactor = 70);"
      "CREATE INDEX partial ON public.shapes (a) WHERE b > 0;"
      "CREATE INDEX expression ON public.shapes (lower(c));"
      "CREATE INDEX mixed ON public.shapes (a, lower(c));");
  if (serverMajor() >= 15)
    sql("CREATE UNIQUE INDEX distinctnulls ON public.shapes (a) NULLS NOT DISTINCT;");
  const QString table = scalar("SELECT 'public.shapes'::regclass::oid");
  TIndexTable read;
  ReadTableIndexFacts(window, {table}, false, read, ByOid, 0);
  ASSERT_EQ(read.size(), serverMajor() >= 15 ? 20 : 19);
  int plain = 0;
  for (const TIndexFacts& facts : std::as_const(read)) {
    // The facts as the index's definition and its columns deparsed one by one give them.
    const std::string oid = facts.Oid.toStdString();
    TIndexFacts deparsed = facts;
    SetIndexKey(
        deparsed, scalar("SELECT pg_get_indexdef(" + oid + ")"),
        scalar("SELECT indexprs IS NOT NULL FROM pg_index WHERE indexrelid = " + oid) == "t",
        rows("SELECT pg_get_indexdef(" + oid +
             ", k, false) FROM generate_series(1, (SELECT indnatts FROM pg_index WHERE "
             "indexrelid = " +
             oid + ")) AS k ORDER BY k"));
    EXPECT_EQ(facts.Kind, deparsed.Kind) << facts.Name.toStdString();
    EXPECT_EQ(facts.Columns, deparsed.Columns) << facts.Name.toStdString();
    EXPECT_EQ(facts.KeyLines, deparsed.KeyLines) << facts.Name.toStdString();
    plain += facts.Kind == 0;
  }
  // plain, two, quoted, hashed, ranged, block, varying, domained, arrayed and enumed are lists
  // of columns (the last five through their types' default classes of other types).
  EXPECT_EQ(plain, 10);
}

// A catalog read of far more rows than the sockets' buffers hold: the server cannot have sent them
// all before the program takes them.
const QString LongRead = QStringLiteral(
    "SELECT g, repeat('x', 1000) AS tvx_forward_read FROM generate_series(1, 40000) AS g");

// The rows of a catalog read are handed on as the server sends them: at the first row the
// statement is still sending the rest, which the program has not taken (the result of thousands
// of objects is never held whole beside what is made of it); every row still comes, in order.
TEST_F(SelectionScript, CatalogRowsAreHandedOnAsTheServerSendsThem) {
  std::string stateAtFirst;
  int handed = 0;
  int outOfOrder = 0;
  ForEachCatalogRow(window, LongRead, {}, false, [&](const QStringList& row) {
    ++handed;
    outOfOrder += row.value(0).toInt() != handed;
    if (handed == 1)
      stateAtFirst = observer().scalar(
          "SELECT state FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
          "pg_backend_pid() AND query LIKE '%tvx_forward_read%'");
  });
  EXPECT_EQ(stateAtFirst, "active");
  EXPECT_EQ(handed, 40000);
  EXPECT_EQ(outOfOrder, 0);
}

// A read whose result another statement on the connection leaves half-read fails: it never passes
// a part of the objects off as all of them.
TEST_F(SelectionScript, ACatalogReadCutShortRaises) {
  int handed = 0;
  EXPECT_THROW(ForEachCatalogRow(window, LongRead, {}, false,
                                 [&](const QStringList&) {
                                   if (++handed > 1) return;
                                   TFDQuery other;
                                   other.SetConnection(window->dbsMain);
                                   other.Open(QStringLiteral("SELECT 1"));
                                   other.Close();
                                 }),
               Exception);
  EXPECT_LT(handed, 40000);
  // The connection goes on serving.
  TFDQuery after;
  after.SetConnection(window->dbsMain);
  after.Open(QStringLiteral("SELECT 2"));
  EXPECT_EQ(after.Fields()[0]->AsString(), QStringLiteral("2"));
}

}  // namespace
