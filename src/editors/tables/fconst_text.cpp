/*
 * Turns the catalog rows of table constraints into TConstraintFacts and turns such facts back into
 * the statement that adds the constraint. One SELECT, built for the server's version, serves both
 * readers; its result is taken apart by column position, with lists carried as JSON text. A read
 * can be repeated for schema-qualified texts, which are stored beside the plain ones wherever the
 * two differ. The writer returns a list of lines and picks between plain and qualified text
 * according to the options it is given. Both directions share the numbering of the referential
 * actions.
 */
#include "editors/tables/fconst_text.h"

#include "editors/tables/sqltext.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"
#include "workspace/fobject.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The position in this list is the value kept in UpdateAction and DeleteAction, and kActionCodes
// must follow the same order. ConstraintCreateSource also tests for 3 and 4 by number, so moving
// SET NULL or SET DEFAULT would attach the column list to the wrong action.
const char* const kActions[] = {"NO ACTION", "RESTRICT", "CASCADE", "SET NULL", "SET DEFAULT"};
const char kActionCodes[] = {'a', 'r', 'c', 'n', 'd'};

// A plain column is quoted here from its bare name. An expression is already SQL text, so quoting
// it would turn it into the name of a column.
QString ElementText(const TExcludeElement& Element, const TDdlOptions& Options, bool Qualify) {
  if (!Element.Expression) return QuoteName(Element.Column, Options);
  // An expression stands in parentheses unless it is a function call.
  return TextOrQualified(Qualify, Element.Column, Element.QualifiedColumn);
}

}  // namespace

// The code "c" gives 2, which is CASCADE in kActions. An empty or unknown code gives 0, NO ACTION,
// so constraints without a foreign key get a valid index too.
int ReferentialActionIndex(const QString& Code) {
  for (int i = 0; i < 5; ++i)
    if (Code == QLatin1Char(kActionCodes[i])) return i;
  return 0;
}

// An empty list means that there is no clause to write, and the caller relies on that to leave out
// the words in front of it. A partitioned table's constraint still gets its line when its
// tablespace differs from the database's default.
QStringList ConstraintStorageLines(const TConstraintFacts& Constraint, const TDdlOptions& Options) {
  QStringList lines;
  // The index of a partitioned table's constraint takes no TABLESPACE of the database's default:
  // the server refuses it, and leaving it out puts the index there all the same.
  if (Constraint.Partitioned && Constraint.Tablespace == Constraint.DefaultTablespace) return lines;
  // Facts read from the catalogs carry the default tablespace's name when the index has none of
  // its own, so an ordinary table's key names its tablespace even then.
  if (!Constraint.Tablespace.isEmpty())
    lines << QStringLiteral("TABLESPACE ") + QuoteName(Constraint.Tablespace, Options);
  return lines;
}

// Builds the statement as separate lines in the order PostgreSQL's grammar demands: definition,
// WITH, USING INDEX, WHERE, the deferral words, then the validation words. With IndexClause false
// only the USING INDEX part is left out; storage parameters and index marks are still written.
// Statements that can only run once the constraint exists come after it in the same list.
QStringList ConstraintCreateSource(const TConstraintFacts& Constraint, const TDdlOptions& Options,
                                   bool IndexClause) {
  QStringList source;
  source << QStringLiteral("ALTER TABLE ") + SchemaPrefix(Constraint.Schema, Options) +
                QuoteName(Constraint.Table, Options) + QStringLiteral(" ADD CONSTRAINT ") +
                QuoteName(Constraint.Name, Options);
  // Set for the types that own an index: primary key, unique and exclusion. It has to guard the
  // index parts below because a foreign key's facts hold the storage parameters and tablespace of
  // the index it references, and these must not appear in its own statement.
  bool keyed = false;
  QString where;
  const bool qualify = NamesSchema(Constraint.Schema, Options);
  switch (Constraint.Type.unicode()) {
    case u'c': {
      QString text = TextOrQualified(qualify, Constraint.Check, Constraint.QualifiedCheck);
      // The pair is replaced before the single characters, so that a Windows line end becomes one
      // blank and not two.
      text.replace(QLatin1String("\r\n"), QLatin1String(" "));
      text.replace(u'\r', u' ');
      text.replace(u'\n', u' ');
      // CHECK needs parentheses around its condition, but a text that has its own pair keeps just
      // that one: both "a > 0" and "(a > 0)" end up as CHECK (a > 0).
      source << (EnclosedInParentheses(text.trimmed()) ? QStringLiteral("CHECK ") + text
                                                       : QStringLiteral("CHECK (") + text + u')') +
                    (Constraint.NoInherit ? QStringLiteral(" NO INHERIT") : QString());
      break;
    }
    case u'u':
    case u'p': {
      QString line =
          Constraint.Type == u'p' ? QStringLiteral("PRIMARY KEY (") : QStringLiteral("UNIQUE (");
      if (Constraint.Type == u'u' && Constraint.NullsNotDistinct)
        line = QStringLiteral("UNIQUE NULLS NOT DISTINCT (");
      // WITHOUT OVERLAPS belongs to the last key column and so stands inside the parentheses: the
      // keys id and valid give PRIMARY KEY (id, valid WITHOUT OVERLAPS). The period column must
      // therefore be the last entry of Keys.
      line += QuoteNames(Constraint.Keys, Options) +
              (Constraint.Period ? QStringLiteral(" WITHOUT OVERLAPS") : QString()) + u')';
      if (!Constraint.Include.isEmpty())
        line += QStringLiteral(" INCLUDE (") + QuoteNames(Constraint.Include, Options) + u')';
      source << line;
      keyed = true;
      break;
    }
    case u'f': {
      // Keeps the index inside kActions. A value of -1, for instance, becomes 0 and is written as
      // NO ACTION.
      const int update = qBound(0, Constraint.UpdateAction, 4);
      const int remove = qBound(0, Constraint.DeleteAction, 4);
      // Over a period the last columns of both sides are compared as periods.
      const auto columns = [&](const QStringList& names) {
        QStringList quoted;
        for (const QString& name : names) quoted << QuoteName(name, Options);
        // Only the last name gets the word, after quoting, so that it is not taken into the
        // quotes: id and valid become id, PERIOD valid. The check for an empty list is needed
        // because last() requires an element.
        if (Constraint.Period && !quoted.isEmpty())
          quoted.last().prepend(QStringLiteral("PERIOD "));
        return quoted.join(QStringLiteral(", "));
      };
      // The referenced table is written with its schema unconditionally. The DELETE action comes
      // last because its optional column list must follow it directly; PostgreSQL takes that list
      // only with SET NULL and SET DEFAULT, hence the test for 3 and 4.
      source << QStringLiteral("FOREIGN KEY (") + columns(Constraint.Columns) +
                    QStringLiteral(") REFERENCES ") + QuoteName(Constraint.RefSchema, Options) +
                    u'.' + QuoteName(Constraint.RefTable, Options) + u'(' +
                    columns(Constraint.RefColumns) + u')' +
                    (Constraint.MatchFull ? QStringLiteral(" MATCH FULL") : QString()) +
                    QStringLiteral(" ON UPDATE ") + QLatin1String(kActions[update]) +
                    QStringLiteral(" ON DELETE ") + QLatin1String(kActions[remove]) +
                    ((remove == 3 || remove == 4) && !Constraint.DeleteSetColumns.isEmpty()
                         ? QStringLiteral(" (") + QuoteNames(Constraint.DeleteSetColumns, Options) +
                               u')'
                         : QString());
      break;
    }
    case u'x': {
      const bool btree =
          Constraint.Method.compare(QLatin1String("BTREE"), Qt::CaseInsensitive) == 0;
      QStringList elements;
      for (const TExcludeElement& e : Constraint.Elements) {
        // An element without a column or expression is dropped whole, so an unfilled entry leaves
        // no stray comma in the list.
        if (e.Column.isEmpty()) continue;
        QString element = ElementText(e, Options, qualify);
        const QString& opClass = TextOrQualified(qualify, e.OpClass, e.QualifiedOpClass);
        const QString& op = TextOrQualified(qualify, e.Operator, e.QualifiedOperator);
        // Sort order is written for B-tree only. There the operator class is written even if it is
        // the type's default; column c with int4_ops, DESC, FIRST and the operator = gives c
        // int4_ops DESC NULLS FIRST WITH =.
        if (btree) {
          element += u' ' + opClass + u' ';
          if (!e.Order.isEmpty()) element += e.Order;
          if (!e.Nulls.isEmpty()) element += QStringLiteral(" NULLS ") + e.Nulls;
          if (!op.isEmpty()) element += QStringLiteral(" WITH ") + op;
        } else {
          // An operator class other than the type's default is part of the constraint.
          if (!e.OpClassDefault && !opClass.isEmpty()) element += u' ' + opClass;
          element += QStringLiteral(" WITH ") + op;
        }
        elements << element;
      }
      source << QStringLiteral("EXCLUDE USING ") + Constraint.Method + QStringLiteral(" (") +
                    elements.join(QStringLiteral(", ")) + u')' +
                    (Constraint.ExcludeInclude.isEmpty() ? QString()
                                                         : u' ' + Constraint.ExcludeInclude);
      where = TextOrQualified(qualify, Constraint.ExcludeWhere, Constraint.QualifiedExcludeWhere);
      keyed = true;
      break;
    }
  }
  // The options are stored as the catalog holds them, name and value joined by an equals sign, so
  // fillfactor=70 gives WITH (fillfactor=70) without further work.
  if (keyed && !Constraint.IndexOptions.isEmpty())
    source << QStringLiteral("WITH (") + Constraint.IndexOptions.join(QStringLiteral(", ")) + u')';
  if (keyed && IndexClause) {
    // "USING INDEX" alone would not parse.
    const QStringList clause = ConstraintStorageLines(Constraint, Options);
    if (!clause.isEmpty()) source << QStringLiteral("USING INDEX") << clause;
  }
  if (!where.isEmpty()) source << where;
  if (Constraint.Deferrable) source << QStringLiteral("DEFERRABLE");
  if (Constraint.Deferred) source << QStringLiteral("INITIALLY DEFERRED");
  // One that is never checked is not validated either, and says so.
  if (!Constraint.Enforced)
    source << QStringLiteral("NOT ENFORCED");
  else if (!Constraint.Validated)
    source << QStringLiteral("NOT VALID");
  // The semicolon is a list entry of its own, and each statement added below ends the same way.
  source << QStringLiteral(";");
  // The marks the table puts on the constraint's index.
  const QString table =
      SchemaPrefix(Constraint.Schema, Options) + QuoteName(Constraint.Table, Options);
  // The index of a constraint bears the constraint's name, so Constraint.Name serves as the index
  // name here and in the replica identity. Both statements must follow the ADD CONSTRAINT that
  // creates the index.
  if (keyed && Constraint.Clustered)
    source << QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" CLUSTER ON ") +
                  QuoteName(Constraint.Name, Options)
           << QStringLiteral(";");
  if (keyed && Constraint.ReplicaIdentity)
    source << QStringLiteral("ALTER TABLE ONLY ") + table +
                  QStringLiteral(" REPLICA IDENTITY USING INDEX ") +
                  QuoteName(Constraint.Name, Options)
           << QStringLiteral(";");
  // A constraint's name is unique only within its table, so the comment's target has to name the
  // table as well.
  AppendComment(source,
                QStringLiteral("CONSTRAINT ") + QuoteName(Constraint.Name, Options) +
                    QStringLiteral(" ON ") + SchemaPrefix(Constraint.Schema, Options) +
                    QuoteName(Constraint.Table, Options),
                Constraint.Comment);
  return source;
}

namespace {

// ConstraintFactsOf reads the result by position, 0 to 32, so every version branch must yield the
// same number of columns in the same order, with NULL or a constant standing in for what an older
// server lacks. Condition goes into the statement as SQL text; values belong in its placeholders.
// Version 0 selects the oldest form of each branch.
QString ConstraintFactsSQL(const QString& Condition, int ServerVersion) {
  // The columns a referential action sets exist from 15.
  const QString setColumns = ServerVersion >= 150000
                                 ? QStringLiteral(
                                       " pg_catalog.array_to_json(ARRAY(SELECT A.attname FROM "
                                       "pg_catalog.unnest(CO.confdelsetcols)"
                                       " WITH ORDINALITY AS S(k, n) JOIN pg_catalog.pg_attribute A "
                                       "ON A.attrelid = CO.conrelid"
                                       " AND A.attnum = S.k ORDER BY S.n))::text")
                                 : QStringLiteral(" NULL::text");
  // Included columns exist from 11; before, every column of an index is a key.
  const QString keys =
      ServerVersion >= 110000 ? QStringLiteral("IX.indnkeyatts") : QStringLiteral("IX.indnatts");
  // For a foreign key conindid is the referenced table's index. The join to pg_index therefore
  // excludes type f, which leaves its key count and index columns empty, while COCL still supplies
  // the referenced index's name. The subscripts differ on purpose: indkey and indclass count from
  // 0 and take K.k - 1, whereas conexclop is an ordinary array counting from 1. An indkey entry of
  // 0 marks an expression.
  return QStringLiteral(
             "SELECT TBNS.nspname, TBCL.relname, TBCL.oid, CO.conname, CO.contype,"
             " pg_catalog.pg_get_expr(CO.conbin, CO.conrelid), TBFNS.nspname, TBFCL.relname, "
             "COCL.relname,"
             " CO.confdeltype, CO.confupdtype, CO.confmatchtype, COTS.spcname,"
             " (SELECT DT.spcname FROM pg_catalog.pg_database D"
             " JOIN pg_catalog.pg_tablespace DT ON D.dattablespace = DT.oid"
             " WHERE D.datname = pg_catalog.current_database()),"
             " CO.condeferrable, CO.condeferred, CO.convalidated, CO.connoinherit,"
             " pg_catalog.pg_get_constraintdef(CO.oid), ") +
         CommentOf(QStringLiteral("CO.oid"), "pg_constraint") +
         QStringLiteral(
             ","
             " pg_catalog.array_to_json(COCL.reloptions)::text, ") +
         keys +
         QStringLiteral(
             ","
             " pg_catalog.array_to_json(ARRAY(SELECT pg_catalog.pg_get_indexdef(IX.indexrelid, "
             "K.k, false)"
             " FROM pg_catalog.generate_series(1, IX.indnatts) AS K(k) ORDER BY K.k))::text,"
             " pg_catalog.array_to_json(ARRAY(SELECT pg_catalog.json_build_array(A.attname, "
             "FA.attname)"
             " FROM unnest(CO.conkey, CO.confkey) WITH ORDINALITY AS P(k, fk, n)"
             " JOIN pg_catalog.pg_attribute A ON A.attrelid = CO.conrelid AND A.attnum = P.k"
             " JOIN pg_catalog.pg_attribute FA ON FA.attrelid = CO.confrelid AND FA.attnum = P.fk"
             " ORDER BY P.n))::text,"
             " pg_catalog.array_to_json(ARRAY(SELECT pg_catalog.json_build_array("
             "pg_catalog.pg_get_indexdef(IX.indexrelid, K.k, false), IX.indkey[K.k "
             "OPERATOR(pg_catalog.-) 1] = 0,"
             // An operator class or operator the search path does not find is written with its
             // schema.
             " CASE WHEN pg_catalog.pg_opclass_is_visible(OPC.oid) THEN "
             "pg_catalog.quote_ident(OPC.opcname)"
             " ELSE pg_catalog.quote_ident(OPCNS.nspname) || '.' || "
             "pg_catalog.quote_ident(OPC.opcname) END,"
             " OPC.opcdefault,"
             " CASE WHEN pg_catalog.pg_operator_is_visible(OPE.oid) THEN OPE.oprname::text"
             " ELSE 'OPERATOR(' || pg_catalog.quote_ident(OPENS.nspname) || '.' || "
             "OPE.oprname::pg_catalog.text || "
             "')' END)"
             " FROM pg_catalog.generate_series(1, ") +
         keys +
         QStringLiteral(
             ") AS K(k)"
             " LEFT JOIN pg_catalog.pg_opclass OPC ON OPC.oid = IX.indclass[K.k "
             "OPERATOR(pg_catalog.-) 1]"
             " LEFT JOIN pg_catalog.pg_namespace OPCNS ON OPCNS.oid = OPC.opcnamespace"
             " LEFT JOIN pg_catalog.pg_operator OPE ON OPE.oid = CO.conexclop[K.k]"
             " LEFT JOIN pg_catalog.pg_namespace OPENS ON OPENS.oid = OPE.oprnamespace"
             " WHERE CO.contype = 'x' ORDER BY K.k))::text,"
             " pg_catalog.upper(AM.amname), pg_catalog.pg_get_indexdef(CO.conindid),") +
         setColumns + QStringLiteral(", TBCL.relkind, coalesce(IX.indisclustered, false), ") +
         (ServerVersion >= 90400 ? QStringLiteral("coalesce(IX.indisreplident, false)")
                                 : QStringLiteral("false")) +
         // Constraints that are never checked and keys over periods came with 18.
         (ServerVersion >= 180000 ? QStringLiteral(", CO.conenforced, CO.conperiod")
                                  : QStringLiteral(", true, false")) +
         QStringLiteral(
             " FROM pg_catalog.pg_constraint CO"
             " JOIN pg_catalog.pg_class TBCL ON TBCL.oid = CO.conrelid"
             " JOIN pg_catalog.pg_namespace TBNS ON TBNS.oid = TBCL.relnamespace"
             " LEFT JOIN pg_catalog.pg_class TBFCL ON TBFCL.oid = CO.confrelid"
             " LEFT JOIN pg_catalog.pg_namespace TBFNS ON TBFNS.oid = TBFCL.relnamespace"
             " LEFT JOIN pg_catalog.pg_class COCL ON COCL.oid = CO.conindid"
             " LEFT JOIN pg_catalog.pg_index IX ON IX.indexrelid = CO.conindid AND CO.contype <> "
             "'f'"
             " LEFT JOIN pg_catalog.pg_am AM ON AM.oid = COCL.relam"
             " LEFT JOIN pg_catalog.pg_tablespace COTS ON COTS.oid = COCL.reltablespace"
             // PostgreSQL 18's NOT NULL constraints are edited and scripted with their column.
             " WHERE CO.contype <> 'n' AND (") +
         Condition + QStringLiteral(") ORDER BY TBNS.nspname, TBCL.relname, CO.conname");
}

// Empty text, or text that is not a JSON array, gives an empty array, so the loops over a NULL
// column simply do not run.
QJsonArray JsonArray(const QString& Text) {
  return QJsonDocument::fromJson(Text.toUtf8()).array();
}

// Each row must have all 33 columns of ConstraintFactsSQL, since the positions are used without a
// size check. Booleans arrive as the words True and False.
std::vector<TConstraintFacts> ConstraintFactsOf(const std::vector<QStringList>& Rows) {
  std::vector<TConstraintFacts> out;
  out.reserve(Rows.size());
  for (const QStringList& row : Rows) {
    TConstraintFacts c;
    c.Schema = row[0];
    c.Table = row[1];
    c.TableOid = row[2];
    c.Name = row[3];
    c.Type = row[4].isEmpty() ? QChar(u'c') : row[4][0];
    c.Check = row[5];
    c.RefSchema = row[6];
    c.RefTable = row[7];
    // For the other types this column holds the name of the constraint's own index, which is no
    // reference.
    if (c.Type == u'f') c.RefIndex = row[8];
    c.DeleteAction = ReferentialActionIndex(row[9]);
    c.UpdateAction = ReferentialActionIndex(row[10]);
    c.MatchFull = row[11] == QLatin1String("f");
    // The catalog records no tablespace for an index in the database's default, so the default's
    // name is filled in. DefaultTablespace is kept beside it because ConstraintStorageLines has to
    // compare the two.
    c.Tablespace = row[12].isEmpty() ? row[13] : row[12];
    c.DefaultTablespace = row[13];
    c.Partitioned = row[28] == QLatin1String("p");
    c.Clustered = row[29] == QLatin1String("True");
    c.ReplicaIdentity = row[30] == QLatin1String("True");
    c.Deferrable = row[14] == QLatin1String("True");
    c.Deferred = row[15] == QLatin1String("True");
    // Compared with False, unlike its neighbours, so that an empty value counts as validated;
    // Enforced below works the same way. Otherwise a missing value would add NOT VALID or NOT
    // ENFORCED to the statement.
    c.Validated = row[16] != QLatin1String("False");
    c.NoInherit = row[17] == QLatin1String("True");
    c.Enforced = row[31] != QLatin1String("False");
    c.Period = row[32] == QLatin1String("True");
    const QString definition = row[18];
    c.Comment = row[19];
    for (const QJsonValue& v : JsonArray(row[20])) c.IndexOptions << v.toString();
    // The count is empty for check and foreign key constraints, which have no row of pg_index
    // joined.
    const int keyCount = row[21].isEmpty() ? 0 : row[21].toInt();
    if (c.Type == u'p' || c.Type == u'u') {
      const QJsonArray columns = JsonArray(row[22]);
      for (qsizetype i = 0; i < columns.size(); ++i)
        (i < keyCount ? c.Keys : c.Include) << IdentifierText(columns[i].toString());
      // Taken from the definition text, which can be read on any server version without another
      // branch in the SELECT.
      c.NullsNotDistinct = definition.startsWith(QLatin1String("UNIQUE NULLS NOT DISTINCT"));
    }
    if (c.Type == u'f') {
      for (const QJsonValue& column : JsonArray(row[27])) c.DeleteSetColumns << column.toString();
      for (const QJsonValue& pair : JsonArray(row[23])) {
        // Each pair holds this table's column and the referenced one, so the two lists stay
        // equally long and match by position. These names come straight from attname and need no
        // unquoting.
        c.Columns << pair.toArray().at(0).toString();
        c.RefColumns << pair.toArray().at(1).toString();
      }
    }
    if (c.Type == u'x') {
      c.Method = row[25];
      const QJsonArray elements = JsonArray(row[24]);
      // The SELECT returns the method in upper case, so an exact comparison is enough here.
      const bool btree = c.Method == QLatin1String("BTREE");
      const QList<QPair<QString, QString>> orders =
          btree ? ExcludeSortOrders(row[26], int(elements.size()))
                : QList<QPair<QString, QString>>();
      for (qsizetype i = 0; i < elements.size(); ++i) {
        const QJsonArray e = elements[i].toArray();
        TExcludeElement element;
        element.Expression = e.at(1).toBool();
        // An expression stays as the server wrote it, because ElementText puts it into the
        // statement unquoted.
        element.Column =
            element.Expression ? e.at(0).toString() : IdentifierText(e.at(0).toString());
        element.OpClass = e.at(2).toString();
        element.OpClassDefault = e.at(3).toBool();
        element.Operator = e.at(4).toString();
        // The list of orders is empty for methods other than B-tree; the element's order and NULL
        // order then stay empty.
        if (i < orders.size()) {
          element.Order = orders[i].first;
          element.Nulls = orders[i].second;
        }
        c.Elements.push_back(element);
      }
      // What follows the element list: INCLUDE before the storage clauses, WHERE after them.
      const qsizetype open = definition.indexOf(u'(');
      const qsizetype close = open >= 0 ? ClosingParenthesis(definition, open) : -1;
      QString tail = close >= 0 ? definition.mid(close + 1).trimmed() : QString();
      // For EXCLUDE USING gist (c WITH &&) INCLUDE (d) WHERE ((d > 0)), the tail after the element
      // list is INCLUDE (d) WHERE ((d > 0)). The part from WHERE on goes to ExcludeWhere, keyword
      // included, and INCLUDE (d) remains.
      if (const qsizetype at = tail.indexOf(QLatin1String("WHERE ")); at >= 0) {
        c.ExcludeWhere = tail.mid(at).trimmed();
        tail = tail.left(at).trimmed();
      }
      for (const char* attribute : {"INITIALLY DEFERRED", "DEFERRABLE"})
        if (tail.endsWith(QLatin1String(attribute))) tail.chop(int(qstrlen(attribute)));
      c.ExcludeInclude = tail.trimmed();
      // The server writes DEFERRABLE before INITIALLY DEFERRED, so the latter is cut first. Its
      // leading blank goes with it, which leaves the text ending in DEFERRABLE for the second
      // pass. Left in place, the words would be written twice, as the writer adds them from the
      // flags.
      for (const char* attribute : {" INITIALLY DEFERRED", " DEFERRABLE"})
        if (c.ExcludeWhere.endsWith(QLatin1String(attribute)))
          c.ExcludeWhere.chop(int(qstrlen(attribute)));
    }
    out.push_back(std::move(c));
  }
  return out;
}

// The texts of Twin (the same constraint read under an empty search path) that differ.
void KeepQualified(TConstraintFacts& Facts, const TConstraintFacts& Twin) {
  Facts.QualifiedCheck = QualifiedWhereDifferent(Facts.Check, Twin.Check);
  Facts.QualifiedExcludeWhere = QualifiedWhereDifferent(Facts.ExcludeWhere, Twin.ExcludeWhere);
  // Elements are paired by position, so with different counts none of them can be matched, and
  // only the two texts above are kept.
  if (Twin.Elements.size() != Facts.Elements.size()) return;
  for (size_t i = 0; i < Facts.Elements.size(); ++i) {
    TExcludeElement& e = Facts.Elements[i];
    const TExcludeElement& q = Twin.Elements[i];
    // A plain column needs no second text, because its name is the same under any search path.
    if (e.Expression) e.QualifiedColumn = QualifiedWhereDifferent(e.Column, q.Column);
    e.QualifiedOpClass = QualifiedWhereDifferent(e.OpClass, q.OpClass);
    e.QualifiedOperator = QualifiedWhereDifferent(e.Operator, q.Operator);
  }
}

}  // namespace

// Tables and Names run in parallel: unnest pairs them by position, so entry i of both names one
// constraint, and both lists need the same length. The result is sorted by table and constraint
// name rather than in the order asked for, and a constraint that is not found has no entry.
std::vector<TConstraintFacts> ReadConstraintFacts(TfrmObject* Owner, const QString& Schema,
                                                  const QStringList& Tables,
                                                  const QStringList& Names, bool Qualified) {
  if (Names.isEmpty()) return {};
  const QString sql =
      ConstraintFactsSQL(QStringLiteral("TBNS.nspname = :SCHEMA AND (TBCL.relname, CO.conname) IN "
                                        "(SELECT * FROM unnest(CAST(:TABLES AS text[]), "
                                        "CAST(:NAMES AS text[])))"),
                         Owner ? Owner->DBVer : 0);
  const QStringList params{Schema, TextArrayLiteral(Tables), TextArrayLiteral(Names)};
  std::vector<TConstraintFacts> constraints =
      ConstraintFactsOf(ReadCatalogRows(Owner, sql, params));
  // The same statement and parameters are read a second time for the qualified texts. The table's
  // oid and the constraint's name together identify a constraint, and the separator keeps the two
  // parts of the key apart.
  if (Qualified && !constraints.empty())
    MergeQualified(
        constraints, ConstraintFactsOf(ReadQualifiedCatalogRows(Owner, sql, params)),
        [](const TConstraintFacts& f) { return f.TableOid + QChar(0x1F) + f.Name; }, KeepQualified);
  return constraints;
}

// Reads all constraints of the given tables in one statement, except the NOT NULL ones the SELECT
// leaves out. There is no second read here, so the Qualified fields are not filled.
std::vector<TConstraintFacts> ReadTableConstraintFacts(TfrmObject* Owner,
                                                       const QStringList& TableOids) {
  if (TableOids.isEmpty()) return {};
  return ConstraintFactsOf(ReadCatalogRows(
      Owner,
      ConstraintFactsSQL(QStringLiteral("CO.conrelid = ANY (CAST(:TABLES AS oid[]))"),
                         Owner ? Owner->DBVer : 0),
      {TextArrayLiteral(TableOids)}));
}
