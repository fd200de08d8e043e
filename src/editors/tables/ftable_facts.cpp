// The catalog facts of a set of tables, read by one statement per topic.
#include "editors/tables/ftable_facts.h"

#include "editors/tables/ddltext.h"
#include "editors/tables/ftable_text.h"
#include "platform/db/fdquery.h"
#include "platform/ui/jobs.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"
#include "services/qosub_searchpath.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <vector>

namespace {

// The next row of a catalog read. The rows of thousands of tables take a while to turn into
// their facts: the events get their turn as it goes.
void NextFactsRow(TFDQuery& Query) {
  Query.Next();
  jobs::GiveTurn();
}

// The reads of the facts take their rows a rowset at a time and forward only: the rows turned
// into facts leave the query as the next ones come, so that the result of thousands of tables is
// never held whole beside the facts made from it. The query is put back as it was afterwards.
class TForwardRead {
 public:
  static constexpr int kRowset = 2000;
  explicit TForwardRead(TFDQuery& Query)
      : query_(Query),
        mode_(Query.FetchOptions.Mode),
        rowset_(Query.FetchOptions.RowsetSize),
        unidirectional_(Query.FetchOptions.Unidirectional) {
    query_.FetchOptions.Mode = fmOnDemand;
    query_.FetchOptions.RowsetSize = kRowset;
    query_.FetchOptions.Unidirectional = true;
  }
  ~TForwardRead() {
    query_.Close();
    query_.FetchOptions.Mode = mode_;
    query_.FetchOptions.RowsetSize = rowset_;
    query_.FetchOptions.Unidirectional = unidirectional_;
  }
  TForwardRead(const TForwardRead&) = delete;
  TForwardRead& operator=(const TForwardRead&) = delete;

 private:
  TFDQuery& query_;
  TFDFetchMode mode_;
  int rowset_;
  bool unidirectional_;
};

// The lines of an access list or an options array, joined by line breaks in the statement.
QStringList Items(const QString& Text) {
  return Text.isEmpty() ? QStringList() : Text.split(u'\n');
}

struct TTypeRange {
  QString Min;
  QString Max;
};

TTypeRange RangeOf(const QString& Type) {
  if (Type == u"smallint") return {QStringLiteral("-32768"), QStringLiteral("32767")};
  if (Type == u"integer") return {QStringLiteral("-2147483648"), QStringLiteral("2147483647")};
  return {QStringLiteral("-9223372036854775808"), QStringLiteral("9223372036854775807")};
}

bool Descending(const TTableSequence& S) {
  return S.Increment.trimmed().startsWith(u'-');
}

QString DefaultMin(const TTableSequence& S) {
  return Descending(S) ? RangeOf(S.Type).Min : QStringLiteral("1");
}

QString DefaultMax(const TTableSequence& S) {
  return Descending(S) ? QStringLiteral("-1") : RangeOf(S.Type).Max;
}

void Open(TFDQuery& Query, const QString& Sql, const QString& Schema, const QStringList& Names,
          const QString& Database = QString()) {
  Query.Close();
  Query.SQL.SetText(Sql);
  Query.ParamByName(QStringLiteral("SCHEMA")).SetAsString(Schema);
  Query.ParamByName(QStringLiteral("NAMES")).SetAsString(TextArrayLiteral(Names));
  if (TFDParam* database = Query.FindParam(QStringLiteral("DATABASE")))
    database->SetAsString(Database);
  Query.Open();
}

QString Text(TFDQuery& Query, int Index) {
  return Query.Fields()[Index]->AsString();
}

bool Flag(TFDQuery& Query, int Index) {
  return !Query.Fields()[Index]->IsNull() && Query.Fields()[Index]->AsBoolean();
}

unsigned OidOf(TFDQuery& Query, int Index) {
  return Query.Fields()[Index]->AsLongWord();
}

}  // namespace

// ---- Sequences ----

QStringList TTableSequence::ChangedOptions() const {
  QStringList options;
  const QString start = Descending(*this) ? Max : Min;
  if (Start != start) options << QStringLiteral("START WITH ") + Start;
  if (Increment != u"1") options << QStringLiteral("INCREMENT BY ") + Increment;
  if (Min != DefaultMin(*this)) options << QStringLiteral("MINVALUE ") + Min;
  if (Max != DefaultMax(*this)) options << QStringLiteral("MAXVALUE ") + Max;
  if (Cache != u"1") options << QStringLiteral("CACHE ") + Cache;
  if (Cycle) options << QStringLiteral("CYCLE");
  return options;
}

QStringList TTableSequence::AllOptions() const {
  QStringList options;
  if (Type != u"bigint") options << QStringLiteral("AS ") + Type;
  options << QStringLiteral("START WITH ") + Start << QStringLiteral("INCREMENT BY ") + Increment;
  options << (Min == DefaultMin(*this) ? QStringLiteral("NO MINVALUE")
                                       : QStringLiteral("MINVALUE ") + Min);
  options << (Max == DefaultMax(*this) ? QStringLiteral("NO MAXVALUE")
                                       : QStringLiteral("MAXVALUE ") + Max);
  options << QStringLiteral("CACHE ") + Cache;
  if (Cycle) options << QStringLiteral("CYCLE");
  return options;
}

// ---- Look-ups ----

const TTableColumnFacts* TTableFacts::ColumnByNumber(int AttNum) const {
  for (const TTableColumnFacts& c : Columns)
    if (c.AttNum == AttNum) return &c;
  return nullptr;
}

const TTableColumnFacts* TTableFacts::ColumnByName(const QString& ColumnName) const {
  for (const TTableColumnFacts& c : Columns)
    if (c.Name == ColumnName) return &c;
  return nullptr;
}

const TTableConstraintFacts* TTableFacts::Constraint(const QString& ConstraintName) const {
  for (const TTableConstraintFacts& c : Constraints)
    if (c.Name == ConstraintName) return &c;
  return nullptr;
}

const TTableConstraintFacts* TTableFacts::PrimaryKey() const {
  for (const TTableConstraintFacts& c : Constraints)
    if (c.Type == u'p') return &c;
  return nullptr;
}

// ---- Names ----

QString QuoteTableName(const QString& Name, bool UseLowerName) {
  return QuoteObjectName(Name, UseLowerName);
}

// ---- The statements ----
//
// Each is the statement the editor's Parts give for one table, reading every table of the set at
// once: the table's name is matched against the set, and the table's oid comes first in each row
// so that the rows find their table.

namespace {

// The tables of the set.
QString TablesOf(const QString& Namespace, const QString& Relation) {
  return Namespace + QStringLiteral(".nspname = :SCHEMA AND ") + Relation +
         QStringLiteral(".relname = ANY (CAST(:NAMES AS name[]))");
}

QString Kinds(int ServerVersion) {
  return ServerVersion >= 100000 ? QStringLiteral("('r', 't', 'f', 'p')")
                                 : QStringLiteral("('r', 't', 'f')");
}

// A column's type with its modifier as format_type writes it (F): from 9.3 on worked out once
// for the column (FT.text, see TableColumnSQL) rather than once for each cut the expressions
// below take of it.
QString TypeText(int ServerVersion) {
  return ServerVersion >= 90300
             ? QStringLiteral("FT.text")
             : QStringLiteral("pg_catalog.format_type(DatTyp.oid, ColInf.atttypmod)");
}

// The cut of a type's format_type text F that the column list reads its lengths from.
QString FormatPart(const QString& f, const char* Start, const char* End) {
  return QStringLiteral("(pg_catalog.substr(") + f + QStringLiteral(",   (pg_catalog.strpos(") + f +
         QStringLiteral(", '") + QLatin1String(Start) +
         QStringLiteral("') + 1),     ( (pg_catalog.strpos(") + f + QStringLiteral(", '") +
         QLatin1String(End) + QStringLiteral("') - 1) -       (pg_catalog.strpos(") + f +
         QStringLiteral(", '") + QLatin1String(Start) + QStringLiteral("')))))");
}

QString LengthCase(const QString& f) {
  return QStringLiteral("CASE WHEN (pg_catalog.strpos(") + f +
         QStringLiteral(", '(') > 0)       AND (pg_catalog.strpos(") + f +
         QStringLiteral(", ',') > 0) THEN ") + FormatPart(f, "(", ",") +
         QStringLiteral(" WHEN (pg_catalog.strpos(") + f + QStringLiteral(", '(') > 0) THEN ") +
         FormatPart(f, "(", ")") + QStringLiteral(" END");
}

QString ScaleCase(const QString& f) {
  return QStringLiteral("CASE WHEN (pg_catalog.strpos(") + f +
         QStringLiteral(", '(') > 0)       AND (pg_catalog.strpos(") + f +
         QStringLiteral(", ',') > 0) THEN ") + FormatPart(f, ",", ")") + QStringLiteral(" END");
}

}  // namespace

QString TableSQL(int ServerVersion) {
  const bool partitions = ServerVersion >= 100000;
  return QStringLiteral("SELECT C.oid, C.relname, C.relkind, ") +
         (ServerVersion >= 90100
              ? QStringLiteral("C.relpersistence, ")
              : QStringLiteral("CASE WHEN C.relistemp THEN 't' ELSE 'p' END, ")) +
         QStringLiteral(
             "TblCom.description, TS.spcname, C.reltoastrelid <> 0::pg_catalog.oid, "
             "(SELECT T.spcname FROM pg_catalog.pg_database D LEFT JOIN pg_catalog.pg_tablespace T "
             "ON "
             "D.dattablespace = T.OID WHERE D.datname = :DATABASE), ") +
         (ServerVersion >= 90500 ? QStringLiteral("C.relrowsecurity, C.relforcerowsecurity, ")
                                 : QStringLiteral("false, false, ")) +
         QStringLiteral(
             "pg_catalog.array_to_string(C.reloptions, E'\\n'), "
             "pg_catalog.array_to_string(TT.reloptions, E'\\n'), "
             "TN.nspname, TY.typname, R.rolname, pg_catalog.array_to_string(C.relacl, E'\\n'), "
             "C.relacl IS NULL, ") +
         (partitions
              ? QStringLiteral(
                    "CASE WHEN C.relkind = 'p' THEN pg_catalog.pg_get_partkeydef(C.oid) END, "
                    "pg_catalog.pg_get_expr(C.relpartbound, C.oid), PN.nspname, P.relname, ")
              : QStringLiteral("NULL, NULL, NULL, NULL, ")) +
         (ServerVersion >= 90400 ? QStringLiteral("C.relreplident, ")
                                 : QStringLiteral("'d'::\"char\", ")) +
         // A foreign table's server and options.
         QStringLiteral(
             "FS.srvname, pg_catalog.array_to_json(FT.ftoptions)::text "
             "FROM pg_catalog.pg_class C JOIN pg_catalog.pg_namespace N ON N.oid = C.relnamespace "
             "LEFT JOIN pg_catalog.pg_tablespace TS ON TS.oid = C.reltablespace "
             "LEFT JOIN pg_catalog.pg_class TT ON TT.oid = C.reltoastrelid "
             "LEFT JOIN pg_catalog.pg_type TY ON TY.oid = C.reloftype "
             "LEFT JOIN pg_catalog.pg_namespace TN ON TN.oid = TY.typnamespace "
             "LEFT JOIN pg_catalog.pg_roles R ON R.oid = C.relowner "
             "LEFT JOIN pg_catalog.pg_foreign_table FT ON FT.ftrelid = C.oid "
             "LEFT JOIN pg_catalog.pg_foreign_server FS ON FS.oid = FT.ftserver ") +
         CommentJoin(QStringLiteral("TblCom"), QStringLiteral("C.oid"), "pg_class") +
         (partitions
              ? QStringLiteral(
                    "LEFT JOIN pg_catalog.pg_inherits I ON I.inhrelid = C.oid AND C.relispartition "
                    "LEFT JOIN pg_catalog.pg_class P ON P.oid = I.inhparent "
                    "LEFT JOIN pg_catalog.pg_namespace PN ON PN.oid = P.relnamespace ")
              : QString()) +
         QStringLiteral("WHERE C.relkind IN ") + Kinds(ServerVersion) + QStringLiteral(" AND ") +
         TablesOf(QStringLiteral("N"), QStringLiteral("C"));
}

QString TableColumnSQL(int ServerVersion) {
  // The column list of the grid, then the attribute number, the identity and generation kinds,
  // and what the grid does not show: collation, inheritance, privileges, the sequence behind
  // the column (its identity sequence, else a sequence it owns) and the column's settings. Of its
  // options those a server sets itself (named "pg_" as a server's own names are) are left out.
  const QString identity =
      ServerVersion >= 100000 ? QStringLiteral("ColInf.attidentity") : QStringLiteral("''::text");
  const QString generated =
      ServerVersion >= 120000 ? QStringLiteral("ColInf.attgenerated") : QStringLiteral("''::text");
  const QString compression = ServerVersion >= 140000
                                  ? QStringLiteral("NULLIF(ColInf.attcompression, '')")
                                  : QStringLiteral("NULL::\"char\"");
  // From 18 a column's NOT NULL is a constraint of its own (contype 'n', one per column), with
  // the name the parent's constraint on the column of the same name has.
  const bool notNull = ServerVersion >= 180000;
  const QString notNullColumns =
      notNull ? QStringLiteral(
                    ", NN.conname, NN.conislocal, NN.convalidated, NN.connoinherit, "
                    "NNCom.description, CASE WHEN ColInf.attinhcount > 0 THEN (SELECT PC.conname "
                    "FROM pg_catalog.pg_inherits I JOIN pg_catalog.pg_attribute PA ON PA.attrelid "
                    "= I.inhparent AND "
                    "PA.attname = ColInf.attname AND NOT PA.attisdropped JOIN "
                    "pg_catalog.pg_constraint PC "
                    "ON PC.conrelid = PA.attrelid AND PC.contype = 'n' AND PC.conkey[1] = "
                    "PA.attnum WHERE I.inhrelid = ColInf.attrelid ORDER BY I.inhseqno LIMIT 1) "
                    "END")
              : QStringLiteral(
                    ", NULL::name, NULL::bool, NULL::bool, NULL::bool, NULL::text, NULL::name");
  const QString notNullJoin =
      notNull ? QStringLiteral(
                    "LEFT JOIN pg_catalog.pg_constraint NN ON NN.conrelid = ColInf.attrelid AND "
                    "NN.contype = "
                    "'n' AND NN.conkey[1] = ColInf.attnum ") +
                    CommentJoin(QStringLiteral("NNCom"), QStringLiteral("NN.oid"), "pg_constraint")
              : QString();
  // The sequences are looked up table by table, not column by column: a table's dependents are
  // found at once.
  const QString sequence =
      ServerVersion >= 100000
          ? QStringLiteral(
                "LEFT JOIN (SELECT DISTINCT ON (D.refobjid, D.refobjsubid) D.refobjid, "
                "D.refobjsubid, D.deptype, SN.nspname, S.relname, "
                "pg_catalog.format_type(Q.seqtypid, NULL) AS seqtype, Q.seqstart, Q.seqincrement, "
                "Q.seqmin, Q.seqmax, Q.seqcache, Q.seqcycle, "
                "S.relpersistence = 'u'::pg_catalog.\"char\" AS sequnlogged FROM "
                "pg_catalog.pg_depend D "
                "JOIN pg_catalog.pg_class S ON S.oid = D.objid AND S.relkind = 'S' "
                "JOIN pg_catalog.pg_namespace SN ON SN.oid = S.relnamespace "
                "JOIN pg_catalog.pg_sequence Q ON Q.seqrelid = S.oid "
                "JOIN pg_catalog.pg_class SqTbl ON SqTbl.oid = D.refobjid "
                "JOIN pg_catalog.pg_namespace SqNsp ON SqNsp.oid = SqTbl.relnamespace "
                "WHERE D.classid = 'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid AND "
                "D.refclassid = 'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid "
                "AND D.deptype IN ('a', 'i') AND ") +
                TablesOf(QStringLiteral("SqNsp"), QStringLiteral("SqTbl")) +
                QStringLiteral(
                    " ORDER BY D.refobjid, D.refobjsubid, D.deptype DESC, S.relname) SQ ON "
                    "SQ.refobjid = ColInf.attrelid AND SQ.refobjsubid = ColInf.attnum ")
          : QStringLiteral(
                "LEFT JOIN (SELECT NULL::\"char\" AS deptype, NULL::name AS nspname, "
                "NULL::name AS relname, NULL::text AS seqtype, NULL::int8 AS seqstart, "
                "NULL::int8 AS seqincrement, NULL::int8 AS seqmin, NULL::int8 AS seqmax, "
                "NULL::int8 AS seqcache, NULL::bool AS seqcycle, NULL::bool AS sequnlogged) SQ ON "
                "false ");
  const QString typeText = TypeText(ServerVersion);
  return QStringLiteral(
             "SELECT ColInf.attname, pg_catalog.format_type(DatTyp.oid, null), DatRol.rolname, ") +
         LengthCase(typeText) + QStringLiteral(" AS col_length1, ") + ScaleCase(typeText) +
         QStringLiteral(
             " AS col_scale, CASE WHEN ColInf.attnotnull = 'YES' THEN '1' ELSE '' END AS "
             "attnotnull, pg_catalog.pg_get_expr(ColDef.adbin, ColDef.adrelid) adsrc, "
             "ColCom.description AS comments , ") +
         LengthCase(typeText) +
         QStringLiteral(
             " AS col_length2, 'C' char_used, PriCol.attname, ColInf.atttypmod, ColInf.attnum, ") +
         identity + QStringLiteral(" AS attidentity, ") + generated +
         QStringLiteral(
             " AS attgenerated, ColInf.attrelid, CN.nspname, CO.collname, ColInf.attislocal, "
             "ColInf.attinhcount > 0 AND EXISTS (SELECT 1 FROM pg_catalog.pg_inherits I JOIN "
             "pg_catalog.pg_attribute "
             "PA ON PA.attrelid = I.inhparent AND PA.attname = ColInf.attname AND NOT "
             "PA.attisdropped WHERE I.inhrelid = ColInf.attrelid AND PA.attnotnull), "
             "CASE WHEN ColInf.attinhcount > 0 THEN (SELECT pg_catalog.pg_get_expr(PD.adbin, "
             "PD.adrelid) "
             "FROM pg_catalog.pg_inherits I JOIN pg_catalog.pg_attribute PA ON PA.attrelid = "
             "I.inhparent AND "
             "PA.attname = ColInf.attname AND NOT PA.attisdropped JOIN pg_catalog.pg_attrdef PD ON "
             "PD.adrelid = PA.attrelid AND PD.adnum = PA.attnum WHERE I.inhrelid = "
             "ColInf.attrelid ORDER BY I.inhseqno LIMIT 1) END, "
             "pg_catalog.array_to_string(ColInf.attacl, E'\\n'), SQ.deptype, SQ.nspname, "
             "SQ.relname, "
             "SQ.seqtype, SQ.seqstart, SQ.seqincrement, SQ.seqmin, SQ.seqmax, SQ.seqcache, "
             "SQ.seqcycle, CASE WHEN ColInf.attnum = ANY (ConInf.conkey) THEN '1' ELSE '' END, "
             "CASE WHEN ColInf.attstattarget >= 0 THEN ColInf.attstattarget END, "
             "CASE WHEN ColInf.attstorage <> DatTyp.typstorage THEN ColInf.attstorage END, "
             "pg_catalog.array_to_string(ARRAY(SELECT O FROM pg_catalog.unnest(ColInf.attoptions) "
             "O "
             "WHERE O NOT LIKE 'pg\\_%'), E'\\n'), ") +
         compression + notNullColumns +
         // The type with its modifier as the server writes it, for a modifier the program does
         // not write itself; a foreign table's column options.
         QStringLiteral(", CASE WHEN ColInf.atttypmod >= 0 THEN ") + typeText +
         QStringLiteral(
             " END, pg_catalog.array_to_json(ColInf.attfdwoptions)::text, "
             "SQ.sequnlogged") +
         QStringLiteral(
             " FROM pg_catalog.pg_attribute ColInf LEFT JOIN pg_catalog.pg_class      TblInf ON "
             "TblInf.oid      = ColInf.attrelid LEFT JOIN pg_catalog.pg_namespace  TblNsp ON "
             "TblNsp.oid      "
             "= TblInf.relnamespace LEFT JOIN pg_catalog.pg_type       DatTyp ON DatTyp.oid      = "
             "ColInf.atttypid LEFT JOIN pg_catalog.pg_roles      DatRol ON DatRol.oid      = "
             "DatTyp.typowner "
             "LEFT JOIN pg_catalog.pg_attrdef    ColDef ON ColDef.adrelid  = TblInf.oid      AND "
             "ColDef.adnum "
             "= ColInf.attnum LEFT JOIN pg_catalog.pg_constraint ConInf ON ConInf.conrelid = "
             "TblInf.oid      "
             "AND ConInf.contype = 'p' LEFT JOIN pg_catalog.pg_attribute  PriCol ON "
             "PriCol.attrelid = "
             "ConInf.conindid AND PriCol.attname = ColInf.attname "
             "LEFT JOIN pg_catalog.pg_collation CO ON CO.oid = ColInf.attcollation "
             "AND ColInf.attcollation <> DatTyp.typcollation "
             "LEFT JOIN pg_catalog.pg_namespace CN ON CN.oid = CO.collnamespace ") +
         notNullJoin + sequence +
         CommentJoin(QStringLiteral("ColCom"), QStringLiteral("TblInf.oid"), "pg_class",
                     QStringLiteral("ColInf.attnum")) +
         // OFFSET 0 keeps the planner from putting the call back into each expression.
         (ServerVersion >= 90300
              ? QStringLiteral("LEFT JOIN LATERAL (SELECT pg_catalog.format_type(DatTyp.oid, "
                               "ColInf.atttypmod) AS text "
                               "OFFSET 0) FT ON true ")
              : QString()) +
         QStringLiteral("WHERE ColInf.attnum > 0 AND ColInf.attisdropped = 'false' AND ") +
         TablesOf(QStringLiteral("TblNsp"), QStringLiteral("TblInf")) +
         QStringLiteral(" ORDER BY ColInf.attrelid, ColInf.attnum");
}

QString TableConst1SQL(int ServerVersion) {
  // With the definition and state of each constraint, the storage of its index and the primary
  // key's columns in their order; from 18 whether it is enforced and whether its key ends in a
  // period. The NOT NULL constraints of 18 are read with their columns.
  return QStringLiteral(
             "SELECT C.conname, C.contype, pg_catalog.pg_get_expr(C.conbin, C.conrelid) as consrc, "
             "N.nspname, CL.relname, C.confdeltype, C.conrelid, "
             "pg_catalog.pg_get_constraintdef(C.oid), "
             "C.convalidated, ") +
         (ServerVersion >= 110000
              ? QStringLiteral("C.conislocal AND C.conparentid = 0::pg_catalog.oid, ")
              : QStringLiteral("C.conislocal, ")) +
         QStringLiteral(
             "C.connoinherit, ConCom.description, TS.spcname, "
             "pg_catalog.array_to_string(CL.reloptions, E'\\n'), CASE WHEN C.contype = 'p' THEN "
             "pg_catalog.array_to_string(ARRAY(SELECT A.attname FROM pg_catalog.unnest(C.conkey) "
             "WITH ORDINALITY K(n, "
             "i) JOIN pg_catalog.pg_attribute A ON A.attrelid = C.conrelid AND A.attnum = K.n "
             "ORDER BY "
             "K.i), E'\\n') END, "
             "coalesce(IX.indisclustered, false), ") +
         (ServerVersion >= 90400 ? QStringLiteral("coalesce(IX.indisreplident, false), ")
                                 : QStringLiteral("false, ")) +
         (ServerVersion >= 180000 ? QStringLiteral("C.conenforced, C.conperiod ")
                                  : QStringLiteral("true, false ")) +
         QStringLiteral(
             "FROM   pg_catalog.pg_constraint C LEFT JOIN pg_catalog.pg_namespace N ON "
             "C.connamespace = N.oid LEFT JOIN "
             "pg_catalog.pg_class CL    ON C.conindid = CL.oid LEFT JOIN pg_catalog.pg_class CL2   "
             "ON C.conrelid = "
             "CL2.oid LEFT JOIN pg_catalog.pg_tablespace TS ON TS.oid = CL.reltablespace "
             "LEFT JOIN pg_catalog.pg_index IX ON IX.indexrelid = C.conindid AND C.contype IN "
             "('p', 'u', "
             "'x') ") +
         CommentJoin(QStringLiteral("ConCom"), QStringLiteral("C.oid"), "pg_constraint") +
         QStringLiteral("WHERE  C.contype <> 'n' AND ") +
         TablesOf(QStringLiteral("N"), QStringLiteral("CL2")) +
         QStringLiteral(" ORDER BY C.conrelid, C.conname");
}

QString TableConst2SQL(int ServerVersion) {
  // The indexes that back no constraint, also those of a partitioned table, by name; with what
  // the tree shows of their columns: for an index on expressions the names of its attributes,
  // otherwise the text of each attribute, which is its table column's quoted name (read from the
  // column rather than deparsed from the index, column by column).
  return QStringLiteral(
             "SELECT N.nspname, C.relname, I.indisunique, I.indexrelid, C2.oid, "
             "I.indexprs IS NOT NULL, pg_catalog.array_to_string(ARRAY(SELECT CASE WHEN I.indexprs "
             "IS NOT "
             "NULL THEN A.attname::text ELSE (SELECT pg_catalog.quote_ident(TA.attname) FROM "
             "pg_catalog.pg_attribute "
             "TA WHERE TA.attrelid = I.indrelid AND TA.attnum = I.indkey[A.attnum - 1]) END "
             "FROM pg_catalog.pg_attribute A WHERE A.attrelid = C.oid AND A.attnum > 0 ORDER BY "
             "A.attnum), "
             "E'\\n') FROM pg_catalog.pg_class C LEFT JOIN pg_catalog.pg_namespace N ON "
             "C.relnamespace = N.oid LEFT "
             "JOIN pg_catalog.pg_index I ON C.oid = I.indexrelid LEFT JOIN pg_catalog.pg_am AM ON "
             "C.relam = AM.oid "
             "LEFT JOIN pg_catalog.pg_tablespace T ON C.reltablespace = T.oid LEFT JOIN "
             "pg_catalog.pg_class C2 ON "
             "I.indrelid = C2.oid LEFT JOIN pg_catalog.pg_namespace N2 ON C2.relnamespace = N2.oid "
             "WHERE "
             "C.relkind IN ") +
         (ServerVersion >= 110000 ? QStringLiteral("('i', 'I')") : QStringLiteral("('i')")) +
         QStringLiteral(
             " AND NOT EXISTS(SELECT con.oid FROM pg_catalog.pg_constraint con WHERE con.conindid "
             "= C.oid) "
             "AND N2.nspname = :SCHEMA AND C2.relname = ANY (CAST(:NAMES AS name[])) "
             "ORDER BY C2.oid, C.relname");
}

QString TableConst3SQL() {
  return QStringLiteral(
             "SELECT N.nspname, T.tgname, C.oid FROM pg_catalog.pg_trigger T LEFT JOIN "
             "pg_catalog.pg_class C ON C.oid "
             "= T.tgrelid LEFT JOIN pg_catalog.pg_namespace N ON N.oid = C.relnamespace WHERE ") +
         TablesOf(QStringLiteral("N"), QStringLiteral("C")) +
         QStringLiteral(" AND T.tgisinternal = False ORDER BY C.oid, T.tgname");
}

QString TableParentSQL(int ServerVersion) {
  // A partition's parent is its partitioned table, no parent of table inheritance.
  return QStringLiteral(
             "SELECT I.inhrelid, PN.nspname, P.relname FROM pg_catalog.pg_inherits I "
             "JOIN pg_catalog.pg_class C ON C.oid = I.inhrelid JOIN pg_catalog.pg_namespace N ON "
             "N.oid = "
             "C.relnamespace JOIN pg_catalog.pg_class P ON P.oid = I.inhparent "
             "JOIN pg_catalog.pg_namespace PN ON PN.oid = P.relnamespace WHERE ") +
         TablesOf(QStringLiteral("N"), QStringLiteral("C")) +
         (ServerVersion >= 100000 ? QStringLiteral(" AND NOT C.relispartition") : QString()) +
         QStringLiteral(" ORDER BY I.inhrelid, I.inhseqno");
}

QString TablePolicyNamesSQL() {
  return QStringLiteral(
             "SELECT POL.polrelid, POL.polname FROM pg_catalog.pg_policy POL "
             "JOIN pg_catalog.pg_class C ON C.oid = POL.polrelid "
             "JOIN pg_catalog.pg_namespace N ON N.oid = C.relnamespace WHERE ") +
         TablesOf(QStringLiteral("N"), QStringLiteral("C")) +
         QStringLiteral(" ORDER BY POL.polrelid, POL.polname");
}

QString TableStatisticsSQL(int ServerVersion) {
  // Extended statistics exist from 10, their statistics targets from 13, statistics on
  // expressions from 14.
  return QStringLiteral(
             "SELECT S.stxrelid, SN.nspname, S.stxname, pg_catalog.array_to_string(S.stxkind, ''), "
             "pg_catalog.array_to_string(S.stxkeys::int2[], ' '), ") +
         (ServerVersion >= 140000 ? QStringLiteral("pg_catalog.array_to_json(pg_catalog.pg_get_"
                                                   "statisticsobjdef_expressions(S.oid))::text, ")
                                  : QStringLiteral("NULL::text, ")) +
         (ServerVersion >= 130000
              ? QStringLiteral("CASE WHEN S.stxstattarget >= 0 THEN S.stxstattarget END, ")
              : QStringLiteral("NULL::int4, ")) +
         CommentOf(QStringLiteral("S.oid"), "pg_statistic_ext") +
         QStringLiteral(
             ", R.rolname FROM "
             "pg_catalog.pg_statistic_ext S "
             "JOIN pg_catalog.pg_class C ON C.oid = S.stxrelid JOIN pg_catalog.pg_namespace N ON "
             "N.oid = "
             "C.relnamespace JOIN pg_catalog.pg_namespace SN ON SN.oid = S.stxnamespace "
             "LEFT JOIN pg_catalog.pg_roles R ON R.oid = S.stxowner WHERE ") +
         TablesOf(QStringLiteral("N"), QStringLiteral("C")) +
         QStringLiteral(" ORDER BY S.stxrelid, S.stxname");
}

QString TablePublicationSQL(int ServerVersion) {
  // Publications exist from 10; column lists and row filters from 15. A publication of all
  // tables or of a whole schema names no table of its own.
  return QStringLiteral("SELECT PR.prrelid, P.pubname, ") +
         (ServerVersion >= 150000
              ? QStringLiteral("pg_catalog.array_to_string(PR.prattrs::int2[], ' '), "
                               "pg_catalog.pg_get_expr(PR.prqual, PR.prrelid) ")
              : QStringLiteral("NULL::text, NULL::text ")) +
         QStringLiteral(
             "FROM pg_catalog.pg_publication_rel PR JOIN pg_catalog.pg_publication P ON P.oid = "
             "PR.prpubid "
             "JOIN pg_catalog.pg_class C ON C.oid = PR.prrelid JOIN pg_catalog.pg_namespace N ON "
             "N.oid = "
             "C.relnamespace WHERE ") +
         TablesOf(QStringLiteral("N"), QStringLiteral("C")) +
         QStringLiteral(" ORDER BY PR.prrelid, P.pubname");
}

QString TableQualifiedSQL(int ServerVersion) {
  // One row per text: its kind ('a' a column, 'c' a constraint, 'p' the partition key, 's' the
  // expressions of extended statistics), the table, the key within it and the texts. Only the
  // texts that can read differently under another search path: a column without a default whose
  // type is the server's own and has a name no other type has reads the same under any path; so
  // do a key's, a unique constraint's and a NOT NULL constraint's definitions, which name columns
  // alone.
  const QString tables = TablesOf(QStringLiteral("N"), QStringLiteral("C"));
  const QString join = QStringLiteral(
      "JOIN pg_catalog.pg_class C ON C.oid = %1 JOIN pg_catalog.pg_namespace N ON N.oid = "
      "C.relnamespace ");
  QString sql =
      QStringLiteral(
          "SELECT 'a'::text, A.attrelid, A.attnum::text, pg_catalog.format_type(A.atttypid, NULL), "
          "pg_catalog.pg_get_expr(D.adbin, D.adrelid) FROM pg_catalog.pg_attribute A ") +
      join.arg(QStringLiteral("A.attrelid")) +
      QStringLiteral(
          "JOIN pg_catalog.pg_type TY ON TY.oid = A.atttypid "
          "LEFT JOIN pg_catalog.pg_attrdef D ON D.adrelid = A.attrelid AND D.adnum = A.attnum "
          "WHERE A.attnum > 0 AND NOT A.attisdropped AND (D.adbin IS NOT NULL OR "
          "TY.typnamespace <> (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = "
          "'pg_catalog') OR "
          "TY.typname IN (SELECT typname FROM pg_catalog.pg_type GROUP BY typname HAVING "
          "pg_catalog.count(*) "
          "> 1)) "
          "AND ") +
      tables +
      QStringLiteral(
          " UNION ALL SELECT 'c', CO.conrelid, CO.conname::text, "
          "pg_catalog.pg_get_constraintdef(CO.oid), "
          "pg_catalog.pg_get_expr(CO.conbin, CO.conrelid) FROM pg_catalog.pg_constraint CO ") +
      join.arg(QStringLiteral("CO.conrelid")) +
      QStringLiteral("WHERE CO.contype NOT IN ('p', 'u', 'n') AND ") + tables;
  if (ServerVersion >= 100000)
    sql +=
        QStringLiteral(
            " UNION ALL SELECT 'p', C.oid, NULL, pg_catalog.pg_get_partkeydef(C.oid), NULL "
            "FROM pg_catalog.pg_class C JOIN pg_catalog.pg_namespace N ON N.oid = C.relnamespace "
            "WHERE C.relkind = 'p' AND ") +
        tables;
  if (ServerVersion >= 140000)
    sql += QStringLiteral(
               " UNION ALL SELECT 's', S.stxrelid, S.stxname::text, "
               "pg_catalog.array_to_json(pg_catalog.pg_get_statisticsobjdef_expressions(S.oid))::"
               "text, NULL "
               "FROM pg_catalog.pg_statistic_ext S ") +
           join.arg(QStringLiteral("S.stxrelid")) + QStringLiteral("WHERE ") + tables;
  return sql;
}

// ---- Reading ----

namespace {

// A column's default expression as the grid shows it: without outer blanks, none for a stored
// NULL, a generated column's expression in its clause, which says how its values are kept.
QString DefaultText(const QString& Expression, QChar Generated) {
  QString text = Expression.trimmed();
  if (text == u"NULL") text.clear();
  if (!Generated.isNull()) text = GeneratedClause(text, Generated == u'v');
  return text;
}

// What the constraint tree shows of a constraint: the definition after its key word (after
// " USING " for an exclusion constraint), a check's expression.
QString ConstraintText(QChar Type, const QString& Definition, const QString& Expression) {
  switch (Type.unicode()) {
    case 'p':
    case 'f':
      return Definition.mid(12);
    case 'u':
      return Definition.mid(7);
    case 'x': {
      const qsizetype at = Definition.indexOf(QStringLiteral(" USING "));
      return at < 0 ? Definition : Definition.mid(at + 7);
    }
    case 'c':
      return Expression;
    default:
      return QString();
  }
}

QStringList JsonTexts(const QString& Text);

// The types whose modifier the program writes itself, in the length cell or in the type's text.
bool FormatsModifier(const QString& Base) {
  return LengthTypeNames.contains(Base) || TimeTypeNames.contains(Base) ||
         IntervalTypeNames.contains(Base);
}

// The modifier of any other type (an extension's geometry(Point,4326)) is its own functions' text:
// taken as the server writes it after the type's name, without its parentheses, so that the
// length cell holds it and the column's text gives it back. A text that is no parenthesised
// modifier after the name is no modifier SQL could give back either.
QString ModifierText(const QString& Base, const QString& Full) {
  QString name = Base;
  const bool array = name.endsWith(QStringLiteral("[]"));
  if (array) name.chop(2);
  if (!Full.startsWith(name)) return {};
  QString rest = Full.mid(name.size());
  if (array && rest.endsWith(QStringLiteral("[]"))) rest.chop(2);
  if (rest.size() < 2 || !rest.startsWith(u'(') || !rest.endsWith(u')')) return {};
  return rest.mid(1, rest.size() - 2);
}

// One row of the column list as the grid shows it; the texts many columns repeat from Pool.
void ReadColumn(TFDQuery& Query, TTextPool& Pool, TTableColumnFacts& Column) {
  const auto field = [&Query](int i) { return Query.Fields()[i]; };
  Column.AttNum = field(12)->AsInteger();
  Column.Name = Pool.Of(field(0)->AsString());
  const QString base = field(1)->AsString();
  const int typmod = field(11)->AsInteger();
  Column.Type = Pool.Of(base);
  if (TimeTypeNames.contains(base))
    Column.Type = FormatTypeName(base, typmod, false);
  else if (IntervalTypeNames.contains(base))
    Column.Type = AppendIntervalFields(base, typmod);
  GetTypeLengthText(Column.Type, field(3)->Value(), field(3)->Value(), field(4)->Value(),
                    field(8)->Value(), field(9)->Value(), Column.Length);
  if (typmod >= 0 && !FormatsModifier(base))
    Column.Length = ModifierText(base, field(43)->AsString());
  Column.Length = Pool.Of(Column.Length);
  Column.NotNull = field(5)->AsString() == u"1";
  Column.Comment = field(7)->AsString();
  Column.Key = field(32)->AsString() == u"1";
  if (!field(17)->IsNull())
    Column.Rare.Edit().Collation = Pool.Of(QuoteTableName(field(16)->AsString(), false) + u'.' +
                                           QuoteTableName(field(17)->AsString(), false));
  Column.Local = Flag(Query, 18);
  Column.ParentNotNull = Flag(Query, 19);
  // What few columns have is held apart only for those that have it.
  const auto rare = [&Column](auto TColumnRareFacts::*Field, auto Value) {
    if (!Value.isEmpty()) Column.Rare.Edit().*Field = std::move(Value);
  };
  rare(&TColumnRareFacts::ParentDefault, Pool.Of(field(20)->AsString()));
  rare(&TColumnRareFacts::Acl, Items(field(21)->AsString()));
  const QString kind = field(22)->AsString();
  if (!kind.isEmpty()) {
    Column.SequenceKind = kind.front();
    TTableSequence& s = Column.Sequence.Edit();
    s.Schema = Pool.Of(field(23)->AsString());
    s.Name = field(24)->AsString();
    s.Type = Pool.Of(field(25)->AsString());
    s.Start = Pool.Of(field(26)->AsString());
    s.Increment = Pool.Of(field(27)->AsString());
    s.Min = Pool.Of(field(28)->AsString());
    s.Max = Pool.Of(field(29)->AsString());
    s.Cache = Pool.Of(field(30)->AsString());
    s.Cycle = Flag(Query, 31);
    s.Unlogged = Flag(Query, 45);
  }
  // The default as the grid shows it: without outer blanks, none for a stored NULL; identity and
  // generated columns keep their clause where a default stands, an identity column with the
  // options its sequence was given.
  const QString identity = field(13)->AsString();
  const QString generated = field(14)->AsString();
  if (!generated.isEmpty()) Column.Generated = generated.front();
  if (identity == u"a" || identity == u"d")
    Column.Default = IdentityClause(identity == u"a", Column.SequenceKind == u'i'
                                                          ? Column.Sequence->ChangedOptions()
                                                          : QStringList());
  else
    Column.Default = Pool.Of(DefaultText(field(6)->AsString(), Column.Generated));
  if (!field(33)->IsNull()) Column.StatTarget = field(33)->AsInteger();
  const QString storage = field(34)->AsString();
  if (!storage.isEmpty()) Column.Storage = storage.front();
  rare(&TColumnRareFacts::Options, Items(field(35)->AsString()));
  const QString compression = field(36)->AsString();
  if (!compression.isEmpty()) Column.Compression = compression.front();
  if (!field(37)->IsNull()) {
    Column.NotNullName = field(37)->AsString();
    Column.NotNullLocal = Flag(Query, 38);
    Column.NotNullValidated = Flag(Query, 39);
    Column.NotNullNoInherit = Flag(Query, 40);
    rare(&TColumnRareFacts::NotNullComment, field(41)->AsString());
  }
  rare(&TColumnRareFacts::ParentNotNullName, field(42)->AsString());
  rare(&TColumnRareFacts::FdwOptions, JsonTexts(field(44)->AsString()));
}

void ReadConstraint(TFDQuery& Query, TTextPool& Pool, TTableConstraintFacts& Constraint) {
  Constraint.Name = Text(Query, 0);
  const QString type = Text(Query, 1);
  Constraint.Type = type.isEmpty() ? QChar() : type.front();
  Constraint.Definition = Pool.Of(Text(Query, 7));
  Constraint.Text = Pool.Of(ConstraintText(Constraint.Type, Constraint.Definition, Text(Query, 2)));
  if (Constraint.Type == u'c')
    Constraint.Hidden = Constraint.Text.contains(QStringLiteral("NOT NULL"));
  Constraint.Validated = Flag(Query, 8);
  Constraint.Local = Flag(Query, 9);
  Constraint.NoInherit = Flag(Query, 10);
  Constraint.Comment = Text(Query, 11);
  if (const QString space = Text(Query, 12); !space.isEmpty())
    Constraint.Rare.Edit().IndexTablespace = Pool.Of(space);
  if (QStringList options = Items(Text(Query, 13)); !options.isEmpty())
    Constraint.Rare.Edit().IndexOptions = std::move(options);
  Constraint.Clustered = Flag(Query, 15);
  Constraint.ReplicaIdentity = Flag(Query, 16);
  Constraint.Enforced = Flag(Query, 17);
  Constraint.Period = Flag(Query, 18);
}

QList<int> Numbers(const QString& Text) {
  QList<int> numbers;
  for (const QString& item : Text.split(u' ', Qt::SkipEmptyParts)) numbers << item.toInt();
  return numbers;
}

QStringList JsonTexts(const QString& Text) {
  QStringList texts;
  for (const QJsonValue& value : QJsonDocument::fromJson(Text.toUtf8()).array())
    texts << value.toString();
  return texts;
}

void ReadStatistics(TFDQuery& Query, TTableStatisticsFacts& Statistics) {
  Statistics.Schema = Text(Query, 1);
  Statistics.Name = Text(Query, 2);
  // The kinds as CREATE STATISTICS names them; 'e' (expressions) comes with the expressions.
  const QString kinds = Text(Query, 3);
  if (kinds.contains(u'd')) Statistics.Kinds << QStringLiteral("ndistinct");
  if (kinds.contains(u'f')) Statistics.Kinds << QStringLiteral("dependencies");
  if (kinds.contains(u'm')) Statistics.Kinds << QStringLiteral("mcv");
  Statistics.Columns = Numbers(Text(Query, 4));
  Statistics.Expressions = JsonTexts(Text(Query, 5));
  if (!Query.Fields()[6]->IsNull()) Statistics.StatTarget = Query.Fields()[6]->AsInteger();
  Statistics.Comment = Text(Query, 7);
  Statistics.Owner = Text(Query, 8);
}

// The texts of the tables read under an empty search path, kept where they differ.
void ReadQualifiedTexts(TFDQuery& Query, TTextPool& Pool, int ServerVersion, const QString& Schema,
                        const QStringList& Names, const QHash<unsigned, TTableFacts*>& ByOid) {
  Query.Close();
  const TEmptySearchPath empty(Query.Connection());
  Open(Query, TableQualifiedSQL(ServerVersion), Schema, Names);
  for (; !Query.Eof(); NextFactsRow(Query)) {
    TTableFacts* table = ByOid.value(OidOf(Query, 1));
    if (!table) continue;
    const QString kind = Text(Query, 0);
    const QString key = Text(Query, 2);
    const QString text = Text(Query, 3);
    if (kind == u"a") {
      for (TTableColumnFacts& c : table->Columns) {
        if (c.AttNum != key.toInt()) continue;
        // Only a type of the user's has a name to qualify; the server's keep their forms.
        if (text != c.Type && !TimeTypeNames.contains(text) && !IntervalTypeNames.contains(text))
          c.Rare.Edit().QualifiedType = Pool.Of(text);
        if (!IsIdentityClause(c.Default)) {
          const QString dflt = DefaultText(Text(Query, 4), c.Generated);
          if (dflt != c.Default) c.Rare.Edit().QualifiedDefault = Pool.Of(dflt);
        }
      }
    } else if (kind == u"c") {
      for (TTableConstraintFacts& c : table->Constraints) {
        if (c.Name != key || text == c.Definition) continue;
        TConstraintRareFacts& rare = c.Rare.Edit();
        rare.QualifiedDefinition = Pool.Of(text);
        rare.QualifiedText = Pool.Of(ConstraintText(c.Type, text, Text(Query, 4)));
      }
    } else if (kind == u"p") {
      if (text != table->Rare->PartitionKey) table->Rare.Edit().QualifiedPartitionKey = text;
    } else if (kind == u"s") {
      for (TTableStatisticsFacts& s : table->Rare.Edit().Statistics)
        if (s.Name == key && JsonTexts(text) != s.Expressions)
          s.QualifiedExpressions = JsonTexts(text);
    }
  }
}

// The entries of one list of each table (its columns, its constraints) from rows that come
// table by table: a table's entries are gathered until the next table's come and then put into
// its list, made at its size once.
template <typename T>
class TTableRows {
 public:
  explicit TTableRows(QList<T> TTableFacts::*List) : list_(List) {}

  // A new entry of Table's list, to be filled in.
  T& Add(TTableFacts* Table) {
    if (Table != of_) {
      Keep();
      of_ = Table;
    }
    return rows_.emplace_back();
  }

  // Puts the entries gathered into their table's list.
  void Keep() {
    if (of_) {
      QList<T>& list = of_->*list_;
      list.reserve(list.size() + qsizetype(rows_.size()));
      for (T& row : rows_) list.append(std::move(row));
    }
    rows_.clear();
    of_ = nullptr;
  }

 private:
  QList<T> TTableFacts::*list_;
  TTableFacts* of_ = nullptr;
  std::vector<T> rows_;
};

}  // namespace

QHash<QString, TTableFacts> ReadTableFacts(TFDQuery& Query, int ServerVersion,
                                           const QString& Schema, const QStringList& Names,
                                           const QString& DatabaseName) {
  QHash<QString, TTableFacts> tables;
  QHash<unsigned, TTableFacts*> byOid;
  if (Names.isEmpty()) return tables;
  const TForwardRead forward(Query);
  TTextPool pool;

  Open(Query, TableSQL(ServerVersion), Schema, Names, DatabaseName);
  for (; !Query.Eof(); NextFactsRow(Query)) {
    TTableFacts facts;
    facts.Oid = OidOf(Query, 0);
    facts.Schema = Schema;
    facts.Name = Text(Query, 1);
    const QString kind = Text(Query, 2);
    if (!kind.isEmpty()) facts.Kind = kind.front();
    const QString persistence = Text(Query, 3);
    if (!persistence.isEmpty()) facts.Persistence = persistence.front();
    facts.Comment = Text(Query, 4);
    facts.Tablespace = pool.Of(Text(Query, 5));
    facts.HasToast = Flag(Query, 6);
    facts.DefaultTablespace = pool.Of(Text(Query, 7));
    facts.RowSecurity = Flag(Query, 8);
    facts.ForceRowSecurity = Flag(Query, 9);
    facts.Options = Items(Text(Query, 10));
    for (const QString& option : Items(Text(Query, 11)))
      facts.Options << QStringLiteral("toast.") + option;
    if (const QString type = Text(Query, 13); !type.isEmpty()) {
      facts.Rare.Edit().OfTypeSchema = pool.Of(Text(Query, 12));
      facts.Rare.Edit().OfType = type;
    }
    facts.Owner = pool.Of(Text(Query, 14));
    facts.Acl = Items(Text(Query, 15));
    facts.AclNull = Flag(Query, 16);
    if (const QString key = Text(Query, 17); !key.isEmpty()) facts.Rare.Edit().PartitionKey = key;
    if (!Query.Fields()[20]->IsNull()) {
      TTableRareFacts& rare = facts.Rare.Edit();
      rare.PartitionBound = Text(Query, 18);
      rare.PartitionOfSchema = Text(Query, 19);
      rare.PartitionOf = Text(Query, 20);
    }
    const QString identity = Text(Query, 21);
    if (!identity.isEmpty()) facts.ReplicaIdentity = identity.front();
    if (const QString server = Text(Query, 22); !server.isEmpty()) {
      facts.Rare.Edit().ForeignServer = pool.Of(server);
      facts.Rare.Edit().ForeignOptions = JsonTexts(Text(Query, 23));
    }
    QString name = facts.Name;
    tables.emplace(std::move(name), std::move(facts));
  }
  for (TTableFacts& facts : tables) byOid.insert(facts.Oid, &facts);
  if (tables.isEmpty()) return tables;

  // A table's columns come together, and so do its constraints: its lists are made at their
  // size once, not grown an entry at a time (an entry's facts are large, and ten thousand tables'
  // lists would be copied over as they grow and keep the room they grew by).
  Open(Query, TableColumnSQL(ServerVersion), Schema, Names);
  TTableRows<TTableColumnFacts> columns(&TTableFacts::Columns);
  for (; !Query.Eof(); NextFactsRow(Query))
    if (TTableFacts* table = byOid.value(OidOf(Query, 15)))
      ReadColumn(Query, pool, columns.Add(table));
  columns.Keep();

  Open(Query, TableConst1SQL(ServerVersion), Schema, Names);
  TTableRows<TTableConstraintFacts> constraints(&TTableFacts::Constraints);
  for (; !Query.Eof(); NextFactsRow(Query)) {
    TTableFacts* table = byOid.value(OidOf(Query, 6));
    if (!table) continue;
    TTableConstraintFacts& constraint = constraints.Add(table);
    ReadConstraint(Query, pool, constraint);
    if (constraint.Type == u'p') {
      table->KeyName = constraint.Name;
      table->KeyColumns = Items(Text(Query, 14));
      table->KeyTablespace = constraint.Rare->IndexTablespace;
    }
  }
  constraints.Keep();

  Open(Query, TableConst2SQL(ServerVersion), Schema, Names);
  for (; !Query.Eof(); NextFactsRow(Query)) {
    TTableFacts* table = byOid.value(OidOf(Query, 4));
    if (!table) continue;
    TTableIndexFacts index;
    index.Schema = pool.Of(Text(Query, 0));
    index.Name = Text(Query, 1);
    index.Unique = Flag(Query, 2);
    QStringList columns = Items(Text(Query, 6));
    if (Flag(Query, 5))
      for (QString& column : columns) column = u'"' + column + u'"';
    index.Columns = columns.join(QStringLiteral(", "));
    table->Indexes << index;
  }

  Open(Query, TableConst3SQL(), Schema, Names);
  for (; !Query.Eof(); NextFactsRow(Query))
    if (TTableFacts* table = byOid.value(OidOf(Query, 2)))
      table->Triggers << TTableTriggerFacts{pool.Of(Text(Query, 0)), Text(Query, 1)};

  Open(Query, TableParentSQL(ServerVersion), Schema, Names);
  for (; !Query.Eof(); NextFactsRow(Query))
    if (TTableFacts* table = byOid.value(OidOf(Query, 0)))
      table->Rare.Edit().Parents << TTableParent{pool.Of(Text(Query, 1)), Text(Query, 2),
                                                 QString()};

  if (ServerVersion >= 90500) {
    Open(Query, TablePolicyNamesSQL(), Schema, Names);
    for (; !Query.Eof(); NextFactsRow(Query))
      if (TTableFacts* table = byOid.value(OidOf(Query, 0)))
        table->Rare.Edit().Policies << Text(Query, 1);
  }

  if (ServerVersion >= 100000) {
    Open(Query, TableStatisticsSQL(ServerVersion), Schema, Names);
    for (; !Query.Eof(); NextFactsRow(Query))
      if (TTableFacts* table = byOid.value(OidOf(Query, 0))) {
        TTableStatisticsFacts statistics;
        ReadStatistics(Query, statistics);
        table->Rare.Edit().Statistics << statistics;
      }
    Open(Query, TablePublicationSQL(ServerVersion), Schema, Names);
    for (; !Query.Eof(); NextFactsRow(Query))
      if (TTableFacts* table = byOid.value(OidOf(Query, 0)))
        table->Rare.Edit().Publications
            << TTablePublicationFacts{Text(Query, 1), Numbers(Text(Query, 2)), Text(Query, 3)};
  }

  ReadQualifiedTexts(Query, pool, ServerVersion, Schema, Names, byOid);
  return tables;
}
