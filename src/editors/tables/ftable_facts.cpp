// The catalog facts of a set of tables, read by one statement per topic.
#include "editors/tables/ftable_facts.h"

#include "platform/db/fdquery.h"
#include "services/qosub_quote.h"

namespace {

// The tables of the set, for every statement: schema and names bound as parameters.
const QString kTablesOf = QStringLiteral(
    "N.nspname = :SCHEMA AND C.relname = ANY (CAST(:NAMES AS name[])) "
    "AND C.relkind IN ('r', 'p', 'f', 't')");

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

void Open(TFDQuery& Query, const QString& Sql, const QString& Schema, const QStringList& Names) {
  Query.Close();
  Query.SQL.SetText(Sql);
  Query.ParamByName(QStringLiteral("SCHEMA")).SetAsString(Schema);
  Query.ParamByName(QStringLiteral("NAMES")).SetAsString(TextArrayLiteral(Names));
  Query.Open();
}

QString Text(TFDQuery& Query, int Index) {
  return Query.Fields()[Index]->AsString();
}

bool Flag(TFDQuery& Query, int Index) {
  return !Query.Fields()[Index]->IsNull() && Query.Fields()[Index]->AsBoolean();
}

unsigned OidOf(TFDQuery& Query, int Index) {
  return Query.Fields()[Index]->AsString().toUInt();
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

QString TextArrayLiteral(const QStringList& Items) {
  QStringList elements;
  for (QString item : Items) {
    item.replace(u'\\', QStringLiteral("\\\\"));
    item.replace(u'"', QStringLiteral("\\\""));
    elements << u'"' + item + u'"';
  }
  return u'{' + elements.join(u',') + u'}';
}

QString QuoteTableName(const QString& Name, bool UseLowerName) {
  if (Name.startsWith(u'"')) {
    QString quoted = Name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
  }
  return QuoteObjectName(Name, UseLowerName);
}

// ---- The statements ----

namespace {

QString RelationSQL(int ServerVersion) {
  const bool security = ServerVersion >= 90500;
  return QStringLiteral("SELECT C.oid, C.relname, ") +
         (security ? QStringLiteral("C.relrowsecurity, C.relforcerowsecurity, ")
                   : QStringLiteral("false, false, ")) +
         QStringLiteral(
             "TS.spcname, array_to_string(C.reloptions, E'\\n'), "
             "array_to_string(T.reloptions, E'\\n'), TN.nspname, TY.typname, R.rolname, "
             "array_to_string(C.relacl, E'\\n'), C.relacl IS NULL "
             "FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
             "LEFT JOIN pg_tablespace TS ON TS.oid = C.reltablespace "
             "LEFT JOIN pg_class T ON T.oid = C.reltoastrelid "
             "LEFT JOIN pg_type TY ON TY.oid = C.reloftype "
             "LEFT JOIN pg_namespace TN ON TN.oid = TY.typnamespace "
             "LEFT JOIN pg_roles R ON R.oid = C.relowner WHERE ") +
         kTablesOf;
}

QString ColumnSQL(int ServerVersion) {
  // The sequence behind a column: its identity sequence, else a sequence it owns.
  const QString sequence =
      ServerVersion >= 100000
          ? QStringLiteral(
                "LEFT JOIN LATERAL (SELECT D.deptype, SN.nspname, S.relname, "
                "format_type(Q.seqtypid, NULL) AS seqtype, Q.seqstart, Q.seqincrement, "
                "Q.seqmin, Q.seqmax, Q.seqcache, Q.seqcycle FROM pg_depend D "
                "JOIN pg_class S ON S.oid = D.objid AND S.relkind = 'S' "
                "JOIN pg_namespace SN ON SN.oid = S.relnamespace "
                "JOIN pg_sequence Q ON Q.seqrelid = S.oid "
                "WHERE D.classid = 'pg_class'::regclass AND D.refclassid = 'pg_class'::regclass "
                "AND D.refobjid = A.attrelid AND D.refobjsubid = A.attnum "
                "AND D.deptype IN ('a', 'i') ORDER BY D.deptype DESC, S.relname LIMIT 1) SQ "
                "ON true ")
          : QStringLiteral(
                "LEFT JOIN (SELECT NULL::\"char\" AS deptype, NULL::name AS nspname, "
                "NULL::name AS relname, NULL::text AS seqtype, NULL::int8 AS seqstart, "
                "NULL::int8 AS seqincrement, NULL::int8 AS seqmin, NULL::int8 AS seqmax, "
                "NULL::int8 AS seqcache, NULL::bool AS seqcycle) SQ ON false ");
  return QStringLiteral(
             "SELECT A.attrelid, A.attnum, A.attname, CN.nspname, CO.collname, A.attislocal, "
             "EXISTS (SELECT 1 FROM pg_inherits I JOIN pg_attribute PA ON PA.attrelid = "
             "I.inhparent AND PA.attname = A.attname AND NOT PA.attisdropped "
             "WHERE I.inhrelid = A.attrelid AND PA.attnotnull), "
             "(SELECT pg_get_expr(PD.adbin, PD.adrelid) FROM pg_inherits I JOIN pg_attribute PA "
             "ON PA.attrelid = I.inhparent AND PA.attname = A.attname AND NOT PA.attisdropped "
             "JOIN pg_attrdef PD ON PD.adrelid = PA.attrelid AND PD.adnum = PA.attnum "
             "WHERE I.inhrelid = A.attrelid ORDER BY I.inhseqno LIMIT 1), "
             "array_to_string(A.attacl, E'\\n'), SQ.deptype, SQ.nspname, SQ.relname, "
             "SQ.seqtype, SQ.seqstart, SQ.seqincrement, SQ.seqmin, SQ.seqmax, SQ.seqcache, "
             "SQ.seqcycle "
             "FROM pg_attribute A JOIN pg_class C ON C.oid = A.attrelid "
             "JOIN pg_namespace N ON N.oid = C.relnamespace "
             "JOIN pg_type T ON T.oid = A.atttypid "
             "LEFT JOIN pg_collation CO ON CO.oid = A.attcollation "
             "AND A.attcollation <> T.typcollation "
             "LEFT JOIN pg_namespace CN ON CN.oid = CO.collnamespace ") +
         sequence + QStringLiteral("WHERE ") + kTablesOf +
         QStringLiteral(" AND A.attnum > 0 AND NOT A.attisdropped ORDER BY A.attrelid, A.attnum");
}

QString ConstraintSQL() {
  return QStringLiteral(
             "SELECT CO.conrelid, CO.conname, CO.contype, CO.convalidated, CO.conislocal, "
             "CO.connoinherit, obj_description(CO.oid, 'pg_constraint'), "
             "pg_get_constraintdef(CO.oid), TS.spcname, array_to_string(IX.reloptions, E'\\n') "
             "FROM pg_constraint CO JOIN pg_class C ON C.oid = CO.conrelid "
             "JOIN pg_namespace N ON N.oid = C.relnamespace "
             "LEFT JOIN pg_class IX ON IX.oid = CO.conindid "
             "LEFT JOIN pg_tablespace TS ON TS.oid = IX.reltablespace WHERE ") +
         kTablesOf + QStringLiteral(" ORDER BY CO.conrelid, CO.conname");
}

QString ParentSQL(int ServerVersion) {
  // A partition's parent is its partitioned table, no parent of table inheritance.
  return QStringLiteral(
             "SELECT I.inhrelid, PN.nspname, P.relname FROM pg_inherits I "
             "JOIN pg_class C ON C.oid = I.inhrelid JOIN pg_namespace N ON N.oid = "
             "C.relnamespace JOIN pg_class P ON P.oid = I.inhparent "
             "JOIN pg_namespace PN ON PN.oid = P.relnamespace WHERE ") +
         kTablesOf +
         (ServerVersion >= 100000 ? QStringLiteral(" AND NOT C.relispartition") : QString()) +
         QStringLiteral(" ORDER BY I.inhrelid, I.inhseqno");
}

QString PolicySQL() {
  return QStringLiteral(
             "SELECT POL.polrelid, POL.polname FROM pg_policy POL "
             "JOIN pg_class C ON C.oid = POL.polrelid "
             "JOIN pg_namespace N ON N.oid = C.relnamespace WHERE ") +
         kTablesOf + QStringLiteral(" ORDER BY POL.polrelid, POL.polname");
}

}  // namespace

QHash<QString, TTableFacts> ReadTableFacts(TFDQuery& Query, int ServerVersion,
                                           const QString& Schema, const QStringList& Names,
                                           const QString& DatabaseName) {
  Q_UNUSED(DatabaseName);
  QHash<QString, TTableFacts> tables;
  QHash<unsigned, TTableFacts*> byOid;
  struct TClose {
    TFDQuery& q;
    ~TClose() { q.Close(); }
  } close{Query};
  if (Names.isEmpty()) return tables;

  Open(Query, RelationSQL(ServerVersion), Schema, Names);
  for (; !Query.Eof(); Query.Next()) {
    TTableFacts facts;
    facts.Oid = OidOf(Query, 0);
    facts.Schema = Schema;
    facts.Name = Text(Query, 1);
    facts.RowSecurity = Flag(Query, 2);
    facts.ForceRowSecurity = Flag(Query, 3);
    facts.Tablespace = Text(Query, 4);
    facts.Options = Items(Text(Query, 5));
    for (const QString& option : Items(Text(Query, 6)))
      facts.Options << QStringLiteral("toast.") + option;
    facts.OfTypeSchema = Text(Query, 7);
    facts.OfType = Text(Query, 8);
    facts.Owner = Text(Query, 9);
    facts.Acl = Items(Text(Query, 10));
    facts.AclNull = Flag(Query, 11);
    tables.insert(facts.Name, facts);
  }
  for (TTableFacts& facts : tables) byOid.insert(facts.Oid, &facts);
  if (tables.isEmpty()) return tables;

  Open(Query, ColumnSQL(ServerVersion), Schema, Names);
  for (; !Query.Eof(); Query.Next()) {
    TTableFacts* table = byOid.value(OidOf(Query, 0));
    if (!table) continue;
    TTableColumnFacts column;
    column.AttNum = Query.Fields()[1]->AsInteger();
    column.Name = Text(Query, 2);
    if (!Query.Fields()[4]->IsNull())
      column.Collation =
          QuoteTableName(Text(Query, 3), false) + u'.' + QuoteTableName(Text(Query, 4), false);
    column.Local = Flag(Query, 5);
    column.ParentNotNull = Flag(Query, 6);
    column.ParentDefault = Text(Query, 7);
    column.Acl = Items(Text(Query, 8));
    const QString kind = Text(Query, 9);
    if (!kind.isEmpty()) {
      column.SequenceKind = kind.front();
      TTableSequence& s = column.Sequence;
      s.Schema = Text(Query, 10);
      s.Name = Text(Query, 11);
      s.Type = Text(Query, 12);
      s.Start = Text(Query, 13);
      s.Increment = Text(Query, 14);
      s.Min = Text(Query, 15);
      s.Max = Text(Query, 16);
      s.Cache = Text(Query, 17);
      s.Cycle = Flag(Query, 18);
    }
    table->Columns << column;
  }

  Open(Query, ConstraintSQL(), Schema, Names);
  for (; !Query.Eof(); Query.Next()) {
    TTableFacts* table = byOid.value(OidOf(Query, 0));
    if (!table) continue;
    TTableConstraintFacts constraint;
    constraint.Name = Text(Query, 1);
    const QString type = Text(Query, 2);
    constraint.Type = type.isEmpty() ? QChar() : type.front();
    constraint.Validated = Flag(Query, 3);
    constraint.Local = Flag(Query, 4);
    constraint.NoInherit = Flag(Query, 5);
    constraint.Comment = Text(Query, 6);
    constraint.Definition = Text(Query, 7);
    constraint.IndexTablespace = Text(Query, 8);
    constraint.IndexOptions = Items(Text(Query, 9));
    table->Constraints << constraint;
  }

  Open(Query, ParentSQL(ServerVersion), Schema, Names);
  for (; !Query.Eof(); Query.Next()) {
    if (TTableFacts* table = byOid.value(OidOf(Query, 0)))
      table->Parents << TTableParent{Text(Query, 1), Text(Query, 2), QString()};
  }

  if (ServerVersion >= 90500) {
    Open(Query, PolicySQL(), Schema, Names);
    for (; !Query.Eof(); Query.Next())
      if (TTableFacts* table = byOid.value(OidOf(Query, 0))) table->Policies << Text(Query, 1);
  }
  return tables;
}
