#include "editors/tables/findex_text.h"

#include "editors/tables/sqltext.h"
#include "platform/ui/jobs.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"
#include "workspace/fobject.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

int OpenParentheses(const QString& Text) {
  int depth = 0;
  WalkTopLevel(Text, [&](qsizetype, QChar c, int d) {
    depth = c == u'(' ? d + 1 : d;
    return true;
  });
  return depth;
}

// Where the predicate of a partial index starts in its key text (the blank before WHERE at the
// outermost level), -1 when there is none.
qsizetype TopLevelWhere(const QString& Text) {
  qsizetype at = -1;
  WalkTopLevel(Text, [&](qsizetype i, QChar c, int depth) {
    if (depth == 0 && c.isSpace() &&
        Text.mid(i + 1, 6).compare(QLatin1String("WHERE "), Qt::CaseInsensitive) == 0) {
      at = i;
      return false;
    }
    return true;
  });
  return at;
}

}  // namespace

QStringList IndexCreateSource(const TIndexFacts& Index, const TDdlOptions& Options, bool Existing) {
  QStringList source;
  source << QStringLiteral("CREATE ") + (Index.Unique ? QStringLiteral("UNIQUE ") : QString()) +
                QStringLiteral("INDEX ") + QuoteName(Index.Name, Options);
  source << QStringLiteral("ON ") + SchemaPrefix(Index.TableSchema, Options) +
                QuoteName(Index.Table, Options);
  source << QStringLiteral("USING ") +
                (Index.Method.isEmpty() ? QStringLiteral("btree") : Index.Method);
  QString keys;
  if (Index.Kind == 0) {
    keys = QuoteNames(Index.Columns, Options);
  } else {
    const bool qualify = NamesSchema(Index.TableSchema, Options);
    for (const QString& raw :
         qualify && !Index.QualifiedKeyLines.isEmpty() ? Index.QualifiedKeyLines : Index.KeyLines) {
      const QString line = TrimBlanks(raw);
      if (line.isEmpty()) continue;
      if (!keys.isEmpty() && !keys.endsWith(u',')) keys += QStringLiteral(", ");
      keys += line;
    }
  }
  // The key text may go on after its list (INCLUDE, NULLS NOT DISTINCT, WITH, WHERE): the list
  // is closed where the text leaves it open.
  QString keyLine = u'(' + keys;
  for (int open = OpenParentheses(keyLine); open > 0; --open) keyLine += u')';
  // The predicate of a partial index follows the storage clause.
  QString predicate;
  if (const qsizetype at = TopLevelWhere(keyLine); at >= 0) {
    predicate = keyLine.mid(at + 1);
    keyLine = keyLine.left(at);
  }
  source << keyLine;
  // A partitioned index takes no TABLESPACE of the database's default.
  if (Existing && Options.StorageClauses && !Index.Tablespace.isEmpty() &&
      (Index.OwnTablespace || !Index.Partitioned))
    source << QStringLiteral("TABLESPACE ") + QuoteName(Index.Tablespace, Options);
  if (!predicate.isEmpty()) source << predicate;
  source << QStringLiteral(";");
  const QString index = SchemaPrefix(Index.Schema, Options) + QuoteName(Index.Name, Options);
  for (const auto& [column, target] : Index.StatTargets)
    source << QStringLiteral("ALTER INDEX ") + index + QStringLiteral(" ALTER COLUMN ") +
                  QString::number(column) + QStringLiteral(" SET STATISTICS ") +
                  QString::number(target)
           << QStringLiteral(";");
  const QString table = SchemaPrefix(Index.TableSchema, Options) + QuoteName(Index.Table, Options);
  if (Index.Clustered)
    source << QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" CLUSTER ON ") +
                  QuoteName(Index.Name, Options)
           << QStringLiteral(";");
  if (Index.ReplicaIdentity)
    source << QStringLiteral("ALTER TABLE ONLY ") + table +
                  QStringLiteral(" REPLICA IDENTITY USING INDEX ") + QuoteName(Index.Name, Options)
           << QStringLiteral(";");
  AppendComment(source, QStringLiteral("INDEX ") + index, Index.Comment);
  return source;
}

void SetIndexKey(TIndexFacts& Index, const QString& Definition, bool HasExpressions,
                 const QStringList& ColumnTexts) {
  const QString head = QStringLiteral("USING ") + Index.Method + QStringLiteral(" (");
  Index.Columns.clear();
  Index.KeyLines.clear();
  // A column list that is not the whole key (operator classes, collations, sort orders,
  // included columns, storage parameters, NULLS NOT DISTINCT or a predicate) would lose the
  // rest when the index is made again from the list: such an index keeps its key text.
  if (!HasExpressions && !ColumnTexts.isEmpty() &&
      Definition.endsWith(head + ColumnTexts.join(QStringLiteral(", ")) + u')')) {
    Index.Kind = 0;
    for (const QString& column : ColumnTexts) Index.Columns << IdentifierText(column);
    return;
  }
  Index.Kind = 1;
  const qsizetype at = Definition.indexOf(head);
  if (at < 0) return;
  QString rest = Definition.mid(at + head.size());
  // The closing parenthesis of the key list goes when it ends the text; the builder closes the
  // list again.
  if (rest.endsWith(u')')) rest.chop(1);
  Index.KeyLines << rest;
}

namespace {

// The key's columns as the server writes them in the index's definition. A column is its
// quoted name: read from pg_attribute rather than deparsed key by key, which would cost a
// deparse of the index for each column of each index. The names serve only indexes without
// expressions (see SetIndexKey); servers before 9.4 have no WITH ORDINALITY.
QString KeyColumnsSQL(int ServerVersion) {
  if (ServerVersion < 90400)
    return QStringLiteral(
        "SELECT pg_catalog.pg_get_indexdef(I.indexrelid, K.k, false) FROM "
        "pg_catalog.generate_series(1, I.indnatts) "
        "AS K(k) ORDER BY K.k");
  return QStringLiteral(
      "SELECT pg_catalog.quote_ident(A.attname) FROM pg_catalog.unnest(CAST(I.indkey AS int2[])) "
      "WITH ORDINALITY AS "
      "K(attnum, k) JOIN pg_catalog.pg_attribute A ON A.attrelid = I.indrelid AND A.attnum = "
      "K.attnum "
      "ORDER BY K.k");
}

// True for an index whose key pg_get_indexdef writes as the plain list of its table columns'
// quoted names after "USING <method> (" and nothing after it: no expression, predicate, included
// column, storage parameter, NULLS NOT DISTINCT, sort option, operator class other than its
// column type's default (which must be the class of that very type), collation other than its
// column's, or operator class parameter. Such an index needs no deparse, which costs the server
// more than the rest of the index's facts together (see IndexFactsOf). Servers before 9.4 have
// no unnest of several arrays: every key is deparsed there.
QString PlainKeySQL(int ServerVersion) {
  if (ServerVersion < 90400) return QStringLiteral("false");
  return QStringLiteral("(I.indexprs IS NULL AND I.indpred IS NULL AND C.reloptions IS NULL") +
         (ServerVersion >= 110000 ? QStringLiteral(" AND I.indnkeyatts = I.indnatts") : QString()) +
         (ServerVersion >= 150000 ? QStringLiteral(" AND NOT I.indnullsnotdistinct") : QString()) +
         QStringLiteral(
             " AND NOT EXISTS (SELECT 1 FROM unnest(CAST(I.indkey AS int2[]), "
             "CAST(I.indclass AS"
             " oid[]), CAST(I.indcollation AS oid[]), CAST(I.indoption AS int2[])) AS"
             " PK(attnum, opclass, coll, opt) WHERE PK.opt OPERATOR(pg_catalog.<>) 0 OR NOT EXISTS "
             "(SELECT 1 FROM"
             " pg_catalog.pg_attribute PA JOIN pg_catalog.pg_opclass PO ON PO.oid = PK.opclass "
             "WHERE PA.attrelid ="
             " I.indrelid AND PA.attnum = PK.attnum AND PK.attnum > 0 AND PA.attcollation ="
             " PK.coll AND PO.opcdefault AND PO.opcintype = PA.atttypid))"
             " AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute IA WHERE IA.attrelid = C.oid "
             "AND"
             " IA.attoptions IS NOT NULL))");
}

// The facts of the indexes of Condition; From joins what the condition needs. Ordered: by
// schema, table and index name (a caller that looks its indexes up by name has no need of it).
QString IndexFactsSQL(const QString& Condition, int ServerVersion, const QString& From = QString(),
                      bool Ordered = true) {
  return QStringLiteral(
             "SELECT N.nspname, C.relname, C.oid, TN.nspname, C2.relname, C2.oid, C2.relkind,"
             " C.relkind, AM.amname, I.indisunique, CASE WHEN NOT ") +
         PlainKeySQL(ServerVersion) +
         QStringLiteral(
             " THEN pg_catalog.pg_get_indexdef(I.indexrelid) END AS sql,"
             " I.indexprs IS NOT NULL, C.reltablespace, T.spcname,"
             " (SELECT DT.spcname FROM pg_catalog.pg_database D"
             " JOIN pg_catalog.pg_tablespace DT ON D.dattablespace = DT.oid"
             " WHERE D.datname = pg_catalog.current_database()),"
             " IdxCom.description,"
             " pg_catalog.array_to_json(ARRAY(") +
         KeyColumnsSQL(ServerVersion) +
         QStringLiteral(
             "))::text,"
             " (SELECT CO.contype::text FROM pg_catalog.pg_constraint CO WHERE CO.conindid = C.oid"
             " AND CO.conrelid = I.indrelid AND CO.contype IN ('p', 'u', 'x') LIMIT 1),"
             " I.indisclustered, ") +
         (ServerVersion >= 90400 ? QStringLiteral("I.indisreplident,") : QStringLiteral("false,")) +
         QStringLiteral(
             " pg_catalog.array_to_json(ARRAY(SELECT pg_catalog.json_build_array(A.attnum, "
             "A.attstattarget)"
             " FROM pg_catalog.pg_attribute A WHERE A.attrelid = C.oid AND A.attstattarget >= 0"
             " ORDER BY A.attnum))::text"
             " FROM pg_catalog.pg_class C JOIN pg_catalog.pg_namespace N ON C.relnamespace = N.oid"
             " JOIN pg_catalog.pg_index I ON C.oid = I.indexrelid"
             " LEFT JOIN pg_catalog.pg_am AM ON C.relam = AM.oid"
             " LEFT JOIN pg_catalog.pg_tablespace T ON C.reltablespace = T.oid"
             " LEFT JOIN pg_catalog.pg_class C2 ON I.indrelid = C2.oid"
             " LEFT JOIN pg_catalog.pg_namespace TN ON C2.relnamespace = TN.oid") +
         CommentJoin(QStringLiteral("IdxCom"), QStringLiteral("C.oid"), "pg_class") + From +
         QStringLiteral(" WHERE C.relkind IN ('i', 'I') AND ") + Condition +
         (Ordered ? QStringLiteral(" ORDER BY TN.nspname, C2.relname, C.relname") : QString());
}

// A set of oids bound as one array, joined rather than searched: a search of the array costs
// a walk over it for each row of the catalog (servers before 14 never hash it).
QString OidsJoin(const char* Param, const char* Column) {
  return QStringLiteral(
             "JOIN pg_catalog.unnest(CAST(:%1 AS oid[])) AS Wanted(oid) ON Wanted.oid = %2")
      .arg(QLatin1String(Param), QLatin1String(Column));
}

// The facts of an index from its row; the texts that many indexes repeat (schemas, methods,
// tablespaces, column names) are taken from Pool.
TIndexFacts IndexFactOf(const QStringList& row, TTextPool& Pool) {
  TIndexFacts index;
  index.Schema = Pool.Of(row[0]);
  index.Name = row[1];
  index.Oid = row[2];
  index.TableSchema = Pool.Of(row[3]);
  index.Table = row[4];
  index.TableOid = row[5];
  index.TableKind = Pool.Of(row[6]);
  index.Partitioned = row[7] == QLatin1String("I");
  index.Method = Pool.Of(row[8]);
  index.Unique = row[9] == QLatin1String("True");
  index.OwnTablespace = row[12] != QLatin1String("0") && !row[12].isEmpty();
  index.Tablespace = Pool.Of(index.OwnTablespace ? row[13] : row[14]);
  index.Comment = row[15];
  index.ConstraintType = Pool.Of(row[17]);
  index.Clustered = row[18] == QLatin1String("True");
  index.ReplicaIdentity = row[19] == QLatin1String("True");
  for (const QJsonValue& value : QJsonDocument::fromJson(row[20].toUtf8()).array())
    index.StatTargets << qMakePair(value.toArray().at(0).toInt(), value.toArray().at(1).toInt());
  QStringList columns;
  for (const QJsonValue& value : QJsonDocument::fromJson(row[16].toUtf8()).array())
    columns << value.toString();
  // A plain key (see PlainKeySQL) comes without its definition: the list of its columns is
  // the definition's end.
  const QString definition = row[10].isEmpty()
                                 ? QStringLiteral("USING ") + index.Method + QStringLiteral(" (") +
                                       columns.join(QStringLiteral(", ")) + u')'
                                 : row[10];
  SetIndexKey(index, definition, row[11] == QLatin1String("True"), columns);
  for (QString& column : index.Columns) column = Pool.Of(column);
  return index;
}

// Reads the indexes of the statement SQL, each made from its row as the row is read and handed
// to Take, so that the rows of thousands of indexes are never held as texts beside their facts.
// Qualified: the keys are read again under an empty search path, each such twin handed to Twin.
// Only a key text can name anything outside pg_catalog (a column list is names of the table's own
// columns): only the indexes that keep one are read again. Returns the statements sent.
template <typename TTake, typename TTwin>
int ReadIndexes(TfrmObject* Owner, const QString& SQL, const QStringList& Params, bool Qualified,
                TTake Take, TTwin Twin) {
  QStringList keyTexts;
  TTextPool pool;
  ForEachCatalogRow(Owner, SQL, Params, false, [&](const QStringList& row) {
    TIndexFacts index = IndexFactOf(row, pool);
    if (Qualified && index.Kind == 1) keyTexts << index.Oid;
    Take(std::move(index));
  });
  if (keyTexts.isEmpty()) return 1;
  ForEachCatalogRow(Owner,
                    IndexFactsSQL(QStringLiteral("true"), Owner ? Owner->DBVer : 0,
                                  OidsJoin("OIDS", "C.oid"), false),
                    {TextArrayLiteral(keyTexts)}, true,
                    [&](const QStringList& row) { Twin(IndexFactOf(row, pool)); });
  // The path read and emptied, the keys, the path set back.
  return 4;
}

// An index's key as an empty search path writes it, kept where it differs.
void TakeQualified(TIndexFacts& Index, const TIndexFacts& Twin) {
  if (Index.Kind == 1 && Twin.Kind == 1 && Twin.KeyLines != Index.KeyLines)
    Index.QualifiedKeyLines = Twin.KeyLines;
}

std::vector<TIndexFacts> ReadIndexList(TfrmObject* Owner, const QString& SQL,
                                       const QStringList& Params, bool Qualified) {
  std::vector<TIndexFacts> indexes, twins;
  ReadIndexes(
      Owner, SQL, Params, Qualified,
      [&indexes](TIndexFacts&& index) { indexes.push_back(std::move(index)); },
      [&twins](TIndexFacts&& twin) { twins.push_back(std::move(twin)); });
  MergeQualified(
      indexes, twins, [](const TIndexFacts& f) { return f.Oid; }, TakeQualified);
  return indexes;
}

// The indexes of SQL straight into Into by Key, their twins merged there: the facts are never held
// in a list beside the table they go into.
int ReadIndexTable(TfrmObject* Owner, const QString& SQL, const QStringList& Params, bool Qualified,
                   TIndexTable& Into, const TIndexKey& Key, qsizetype Expected) {
  Into.reserve(Into.size() + Expected);
  return ReadIndexes(
      Owner, SQL, Params, Qualified,
      [&](TIndexFacts&& index) {
        QString key = Key(index);
        Into.emplace(std::move(key), std::move(index));
      },
      [&](TIndexFacts&& twin) {
        const auto found = Into.find(Key(twin));
        if (found != Into.end()) TakeQualified(*found, twin);
      });
}

QString NamesCondition() {
  return QStringLiteral("N.nspname = :SCHEMA AND C.relname = ANY (CAST(:NAMES AS text[]))");
}

// The indexes of the tables' keys, unique and exclusion constraints come with the constraints:
// each costs a deparse on the server.
QString TablesSQL(TfrmObject* Owner) {
  return IndexFactsSQL(
      QStringLiteral(
          "NOT EXISTS (SELECT 1 FROM pg_catalog.pg_constraint K WHERE K.conindid = C.oid AND "
          "K.conrelid = I.indrelid AND K.contype IN ('p', 'u', 'x'))"),
      Owner ? Owner->DBVer : 0, OidsJoin("TABLES", "I.indrelid"), false);
}

}  // namespace

std::vector<TIndexFacts> ReadIndexFacts(TfrmObject* Owner, const QString& Schema,
                                        const QStringList& Names, bool Qualified) {
  if (Names.isEmpty()) return {};
  return ReadIndexList(Owner, IndexFactsSQL(NamesCondition(), Owner ? Owner->DBVer : 0),
                       {Schema, TextArrayLiteral(Names)}, Qualified);
}

int ReadIndexFacts(TfrmObject* Owner, const QString& Schema, const QStringList& Names,
                   bool Qualified, TIndexTable& Into, const TIndexKey& Key) {
  if (Names.isEmpty()) return 0;
  return ReadIndexTable(Owner,
                        IndexFactsSQL(NamesCondition(), Owner ? Owner->DBVer : 0, QString(), false),
                        {Schema, TextArrayLiteral(Names)}, Qualified, Into, Key, Names.size());
}

int ReadTableIndexFacts(TfrmObject* Owner, const QStringList& TableOids, bool Qualified,
                        TIndexTable& Into, const TIndexKey& Key, qsizetype Expected) {
  if (TableOids.isEmpty()) return 0;
  return ReadIndexTable(Owner, TablesSQL(Owner), {TextArrayLiteral(TableOids)}, Qualified, Into,
                        Key, Expected);
}
