// The dependency matrix: its catalog statements and the reads that resolve objects and their
// dependencies.
#include "admin/fmatrix.h"

#include "platform/db/fdquery.h"
#include "platform/ui/escape.h"
#include "services/qosub_args.h"
#include "services/qosub_objtype.h"
#include "workspace/fobject.h"

#include <QScopeGuard>

namespace {

// The fragments are joined with nothing between them, so each one has to bring its own leading or
// trailing blank; "SELECT" followed by "x.oid" would run together as "SELECTx.oid".
QString Pieces(const QStringList& Parts) {
  return Parts.join(QString());
}

// Opens Query on Sql with the parameters bound in order as texts.
void OpenWith(TFDQuery* Query, const QString& Sql, const QList<QPair<QString, QVariant>>& Params) {
  // The query objects are reused for many statements, so the previous result is closed before the
  // text changes. The text must be set before the binding loop, because the parameters looked up
  // there come from it.
  Query->Close();
  Query->SQL.SetText(Sql);
  // A parameter name missing from Sql cannot be bound here, so each caller's list has to match the
  // placeholders of its statement. The value keeps the type of the QVariant passed in.
  for (const auto& [name, value] : Params) Query->ParamByName(name).SetValue(value);
  Query->Open();
}

}  // namespace

// For example, a function f with Args "int4,text" gives "f(int4,text)", a trigger t on table
// orders gives "orders.t", and a routine p in package pkg gives "pkg.p(int4)". Parent is ignored
// for plain routines, and Args for triggers and rules.
QString MatrixDisplayName(int Kind, const QString& Name, const QString& Parent,
                          const QString& Args) {
  switch (Kind) {
    case ot::Procedure:
    case ot::Function:
    case ot::Aggregate:
      return Name + u'(' + Args + u')';
    case ot::Trigger:
    case ot::Rule:
      return Parent + u'.' + Name;
    case ot::PackageBody:
      return Parent + u'.' + Name + u'(' + Args + u')';
    default:
      return Name;
  }
}

// ---- Statements ----

QString TfrmMatrix::FunctionOIDSQL() {
  // Gives one row per overload of the name: the oid, then its argument type oids joined by CR LF.
  // proallargtypes is null when all arguments are plain inputs, hence the fallback to proargtypes.
  // GetFunctionOID reads both columns by position and splits on the same CR LF, so column order
  // and separator must change together with it.
  return QStringLiteral(
      " SELECT p.oid, CASE WHEN proallargtypes IS NULL THEN  "
      "pg_catalog.array_to_string(proargtypes, "
      "'\r\n') ELSE  pg_catalog.array_to_string(proallargtypes, '\r\n') END AS ary_types FROM "
      "pg_catalog.pg_proc p "
      "LEFT JOIN pg_catalog.pg_namespace ns ON ns.oid = p.pronamespace WHERE 0 = 0 AND ns.nspname "
      "= "
      ":SCHEMA AND p.proname = :NAME");
}

// The placeholders differ by kind: schema and objname, with table added for triggers and rules,
// but nspname and relname in the default case. GetObjectOID binds exactly these names, so the two
// switches must be kept in step. DBVer matters for packages alone.
QString TfrmMatrix::ObjectOIDSQL(int Kind, int DBVer) {
  switch (Kind) {
    case ot::Package:
      return Pieces({" SELECT", " x.oid::int8", " FROM", " " + GetPackageCatalogSQL(DBVer) + " x",
                     " LEFT OUTER JOIN", " pg_catalog.pg_namespace ns",
                     " ON ns.oid = x.pkgnamespace", " WHERE 0 = 0", " AND ns.nspname = :schema",
                     " AND x.pkgname = :objname"});
    case ot::Type:
    case ot::Domain:
      return Pieces({" SELECT", " x.oid", " FROM", " pg_catalog.pg_type x", " LEFT OUTER JOIN",
                     " pg_catalog.pg_namespace ns", " ON ns.oid = x.typnamespace", " WHERE 0 = 0",
                     " AND ns.nspname = :schema", " AND x.typname = :objname"});
    // A trigger name is unique only within its table, so the table name is part of the condition;
    // rules below follow the same pattern.
    case ot::Trigger:
      return Pieces({" SELECT", " x.oid", " FROM", " pg_catalog.pg_trigger x", " LEFT OUTER JOIN",
                     " pg_catalog.pg_class c", " ON c.oid = x.tgrelid", " LEFT OUTER JOIN",
                     " pg_catalog.pg_namespace ns", " ON ns.oid = c.relnamespace", " WHERE 0 = 0",
                     " AND ns.nspname = :schema", " AND c.relname = :table",
                     " AND x.tgname = :objname"});
    case ot::Rule:
      return Pieces({" SELECT", " re.oid", " FROM", " pg_catalog.pg_rewrite re", " LEFT JOIN",
                     " pg_catalog.pg_class c", " ON re.ev_class = c.oid", " LEFT JOIN",
                     " pg_catalog.pg_namespace ns", " ON c.relnamespace = ns.oid", " WHERE 0 = 0",
                     " AND ns.nspname = :schema", " AND c.relname = :table",
                     " AND re.rulename = :objname"});
    // Tables, views, indexes and sequences share pg_class and one name space per schema, so schema
    // and name are enough to find one row.
    default:
      return Pieces({" SELECT", " c.oid", " FROM", " pg_catalog.pg_class c", " LEFT OUTER JOIN",
                     " pg_catalog.pg_namespace ns", " ON ns.oid = c.relnamespace", " WHERE 0 = 0",
                     " AND nspname  = :nspname", " AND relname  = :relname"});
  }
}

// Lists what depends on the object or on one of its column defaults, since a default has its own
// oid in pg_attrdef. The relname column is the name of the catalog that classid points to, which
// is what RefObjectSelect expects. DISTINCT is needed because the join to pg_attrdef repeats rows:
// a table with three defaults would show each dependent three times.
QString TfrmMatrix::ReferencedBySQL() {
  return Pieces({" SELECT DISTINCT", " d.classid,", " c.relname,", " d.objid", " FROM",
                 " pg_catalog.pg_depend d",
                 " LEFT OUTER JOIN pg_catalog.pg_class c     ON c.oid = d.classid",
                 " LEFT OUTER JOIN pg_catalog.pg_attrdef att ON att.adrelid = d.refobjid", " WHERE",
                 " d.refobjid = :refobjid",
                 " OR d.refobjid IN (SELECT att.oid FROM pg_catalog.pg_attrdef att",
                 " WHERE adrelid = :refobjid)", " ORDER BY", " relname"});
}

// The same lookup in the other direction: the object is now on the objid side, and the result
// columns are refclassid and refobjid. A reader of both statements therefore has to be told which
// column holds the oid.
QString TfrmMatrix::ReferencesSQL() {
  return Pieces({" SELECT DISTINCT", " d.refclassid,", " c.relname,", " d.refobjid", " FROM",
                 " pg_catalog.pg_depend d",
                 " LEFT OUTER JOIN pg_catalog.pg_class c     ON c.oid = d.refclassid",
                 " LEFT OUTER JOIN pg_catalog.pg_attrdef att ON att.adrelid = d.objid", " WHERE",
                 " d.objid = :objid",
                 " OR d.objid IN (SELECT att.oid FROM pg_catalog.pg_attrdef att",
                 " WHERE adrelid = :objid)", " ORDER BY", " relname"});
}

// PostgreSQL records what a view's query uses against the view's "_RETURN" rewrite rule, not
// against its pg_class row. This turns the view's oid into the oid of that rule, under which those
// dependencies are found.
QString TfrmMatrix::ReturnRuleSQL() {
  return Pieces({" SELECT", " r.oid", " FROM", " pg_catalog.pg_rewrite r", " LEFT JOIN",
                 " pg_catalog.pg_class c", " ON r.ev_class = c.oid", " WHERE 0 = 0",
                 " AND rulename  = '_RETURN'", " AND ev_class  = :view_oid"});
}

// Every branch yields the same seven columns in the same order, because SetRefObjectInfo joins the
// selects with UNION ALL and reads them by alias. A new catalog needs all seven, with '' or 0
// where it has nothing to give.
QString TfrmMatrix::RefObjectSelect(const QString& Catalog, int Oid, int DBVer, bool IsEDB) {
  // The members hold SQL expressions, not values; constants therefore carry their own quotes, as
  // in "'CLASS'".
  struct TColumns {
    QString oid, nspname, objname, objtype, objsubtype, add_info, add_oid;
  };
  auto select = [](const TColumns& c) {
    return QStringLiteral("SELECT ") + c.oid + QStringLiteral(" AS \"oid\", ") + c.nspname +
           QStringLiteral(" AS \"nspname\", ") + c.objname + QStringLiteral(" AS \"objname\", ") +
           c.objtype + QStringLiteral(" AS \"objtype\", ") + c.objsubtype +
           QStringLiteral(" AS \"objsubtype\", ") + c.add_info +
           QStringLiteral(" AS \"add_info\", ") + c.add_oid + QStringLiteral(" AS \"add_oid\"");
  };
  // Oids are unsigned 32-bit numbers kept in an int, so large ones are negative there. The cast
  // restores them: -1294967296 is written as 3000000000.
  const QString oid = QString::number(quint32(Oid));
  // The type is the marker 'CLASS' and relkind goes along as subtype; SetRefObjectInfo turns the
  // pair into a kind name. TOAST tables (relkind 't') yield no row.
  if (Catalog == u"pg_class")
    return select({"x.oid", "nsp.nspname", "relname", "'CLASS'", "relkind", "''", "0"}) +
           Pieces({" FROM pg_catalog.pg_class x ",
                   " LEFT JOIN pg_catalog.pg_namespace nsp ON x.relnamespace= nsp.oid ",
                   " WHERE x.oid = ", oid, " AND relkind NOT IN ('t')"});
  // A column default is reported as the table it belongs to: name and relkind are the table's,
  // while oid stays that of the default so that the row can be matched. add_oid carries the
  // table's oid, which later replaces the default's.
  if (Catalog == u"pg_attrdef")
    return select({"x.oid", "nsp.nspname", "c.relname", "'CLASS'", "c.relkind", "''", "c.oid"}) +
           Pieces({" FROM pg_catalog.pg_attrdef x ",
                   " LEFT JOIN pg_catalog.pg_class c ON x.adrelid = c.oid ",
                   " LEFT JOIN pg_catalog.pg_namespace nsp ON c.relnamespace= nsp.oid ",
                   " WHERE x.oid = ", oid, " AND relkind NOT IN ('t')"});
  // The table name travels in add_info and ends up in sParent.
  if (Catalog == u"pg_trigger")
    return select({"x.oid", "nsp.nspname", "tgname", "'TRIGGER'", "''", "c.relname", "0"}) +
           Pieces({" FROM pg_catalog.pg_trigger x ",
                   " LEFT JOIN pg_catalog.pg_class c ON x.tgrelid= c.oid ",
                   " LEFT JOIN pg_catalog.pg_namespace nsp ON c.relnamespace= nsp.oid ",
                   " WHERE x.oid = ", oid});
  // The filter keeps types that stand on their own: composite types, enums, domains, ranges,
  // pseudo-types and base types outside the listed categories. The row type of a table is dropped
  // because its pg_class entry has relkind 'r', not 'c', and array types are dropped by category
  // 'A'.
  if (Catalog == u"pg_type")
    return select({"x.oid", "nsp.nspname", "typname",
                   "CASE x.typtype WHEN 'd' THEN 'DOMAIN' ELSE 'TYPE' END", "''", "''", "0"}) +
           Pieces({" FROM pg_catalog.pg_type x ",
                   " LEFT JOIN pg_catalog.pg_namespace nsp ON x.typnamespace= nsp.oid ",
                   " LEFT JOIN pg_catalog.pg_class C ON x.typrelid = c.oid ", "WHERE  (",
                   "             C.relkind = 'c'", "         OR  x.typtype = 'e'",
                   "         OR  x.typtype = 'd'", "         OR  x.typtype = 'r'",
                   "         OR  x.typtype = 'p'", "         OR  (",
                   "                   x.typtype     =       'b'",
                   "               AND x.typcategory NOT IN  "
                   "('A','B','C','D','E','G','I','N','P','R','S','T','V','X')",
                   "             )", "       )", " AND x.oid = ", oid});
  // The "_RETURN" rule stands for the view itself, so it is shown with the view's name and as VIEW
  // or MATERIALIZED VIEW. For a view v_sales the result is v_sales rather than _RETURN; another
  // rule keeps its own name and the type RULE.
  if (Catalog == u"pg_rewrite")
    return select({"x.oid", "nsp.nspname",
                   "CASE x.rulename WHEN '_RETURN' THEN relname ELSE x.rulename END",
                   "CASE x.rulename WHEN '_RETURN' THEN CASE c.relkind WHEN 'v' THEN 'VIEW' WHEN "
                   "'m' THEN 'MATERIALIZED VIEW' ELSE 'RULE' END ELSE 'RULE' END",
                   "''", "c.relname", "0"}) +
           Pieces({" FROM pg_catalog.pg_rewrite x ",
                   " LEFT JOIN pg_catalog.pg_class c ON x.ev_class = c.oid ",
                   " LEFT JOIN pg_catalog.pg_namespace nsp ON c.relnamespace= nsp.oid ",
                   " WHERE x.oid = ", oid});
  if (Catalog == u"pg_namespace") {
    // Packages are stored as namespaces with a parent namespace on this server type. Elsewhere a
    // dependency on a schema is not resolved, and the empty text makes the caller skip it.
    if (!IsEDB) return QString();
    return select({"pac.oid::int8", "nsp.nspname", "pac.nspname", "'PACKAGE'", "''", "''", "0"}) +
           Pieces({" FROM", " pg_catalog.pg_namespace pac",
                   " LEFT JOIN pg_catalog.pg_namespace nsp ON pac.nspparent = nsp.oid", " WHERE",
                   DBVer < 90200
                       ? " pac.nspparent != 0::pg_catalog.oid"
                       : " (pac.nspparent != 0::pg_catalog.oid) AND (pac.nspobjecttype = 0)",
                   " AND pac.oid = ", oid});
  }
  if (Catalog == u"pg_proc") {
    // An SQL condition, true when the routine's namespace is a package, that is, has a parent.
    // From 9.2 on nspobjecttype must be 0 as well, the same test as in the pg_namespace branch. It
    // uses the alias nsp, so it fits only a statement that joins under that name.
    const QString inPackage =
        DBVer < 90200
            ? QStringLiteral("(nsp.nspparent != 0::pg_catalog.oid)")
            : QStringLiteral("((nsp.nspparent != 0::pg_catalog.oid) AND (nsp.nspobjecttype = 0))");
    // The defaults suit a server without packages, before 9.4, where every routine is listed as
    // FUNCTION. The branches below replace single expressions.
    TColumns c{"x.oid", "nsp.nspname", "proname", "'FUNCTION'", "''", "''", "0"};
    if (IsEDB) {
      // For a packaged routine nsp is the package, so the schema has to come from its parent psp,
      // and the package name goes to add_info. A routine pkg.p in schema sales gives nspname
      // "sales" and add_info "pkg".
      c.nspname = "CASE WHEN " + inPackage + " THEN psp.nspname ELSE nsp.nspname END";
      c.add_info = "CASE WHEN " + inPackage + " THEN nsp.nspname ELSE '' END";
      // The order of the WHEN parts decides: a packaged routine is a PACKAGE BODY before aggregate
      // or procedure is considered.
      c.objtype =
          DBVer >= 90400
              ? "CASE WHEN " + inPackage +
                    " THEN 'PACKAGE BODY' WHEN agg.aggfnoid IS NOT NULL THEN 'AGGREGATE' "
                    "WHEN x.protype = '1' THEN 'PROCEDURE' ELSE 'FUNCTION' END"
              : QStringLiteral("CASE WHEN x.protype = '1' THEN 'PROCEDURE' ELSE 'FUNCTION' END");
    } else if (DBVer >= 90400) {
      c.objtype =
          QStringLiteral("CASE WHEN agg.aggfnoid IS NOT NULL THEN 'AGGREGATE' ELSE 'FUNCTION' END");
    }
    QString from =
        QStringLiteral(" FROM") + QStringLiteral(" pg_catalog.pg_proc x") +
        QStringLiteral(" LEFT JOIN pg_catalog.pg_namespace nsp ON x.pronamespace = nsp.oid");
    // The join has to be added under the same condition as the expressions that use psp, since
    // nspparent does not exist in a standard pg_namespace.
    if (IsEDB)
      from += QStringLiteral(" LEFT JOIN pg_catalog.pg_namespace psp ON nsp.nspparent = psp.oid");
    // This version test must agree with the ones that put agg.aggfnoid into objtype above;
    // otherwise the statement would refer to an alias that is not joined.
    if (DBVer >= 90400)
      from += QStringLiteral(
          " LEFT JOIN pg_catalog.pg_aggregate agg ON x.oid  = agg.aggfnoid::pg_catalog.oid");
    return select(c) + from + QStringLiteral(" ") + QStringLiteral("WHERE  x.oid           =   ") +
           oid;
  }
  return QString();
}

// The column names are read from the index behind the key constraint, not from the table. attnum
// counts within that index, so a key declared as (b, a) comes back as b, a.
QString TfrmMatrix::PrimaryKeySQL() {
  return QStringLiteral(
      " SELECT att.attname FROM pg_catalog.pg_constraint c LEFT JOIN pg_catalog.pg_namespace ns ON "
      "c.connamespace = "
      "ns.oid LEFT JOIN pg_catalog.pg_class cl1    ON c.conindid = cl1.oid LEFT JOIN "
      "pg_catalog.pg_attribute att ON "
      "cl1.oid = att.attrelid LEFT JOIN pg_catalog.pg_class cl2    ON c.conrelid = cl2.oid WHERE 0 "
      "= 0 AND "
      "c.contype = 'p' AND att.attnum > 0 AND ns.nspname = :SCHEMA AND cl2.relname = :TABLE "
      "ORDER BY att.attnum");
}

QString TfrmMatrix::ColumnSQL(int DBVer) {
  // The padding inside the pieces is harmless, as the list is joined by commas into the IN
  // condition.
  QStringList kinds{QStringLiteral("                         'r'"),
                    QStringLiteral("                         'v'")};
  // Materialized views exist from 9.3 on.
  if (DBVer >= 90300) kinds << QStringLiteral("                         'm'");
  // len comes from atttypmod, which for varchar is the declared length plus 4: varchar(20) stores
  // 24 and gives 20. Without a declared length it is -1 and len is null. Passing null to
  // format_type leaves the length out of typname.
  const QStringList select{
      QStringLiteral("SELECT a.attname"),
      QStringLiteral("       pg_catalog.format_type(t.oid, null)    AS typname"),
      QStringLiteral("       CASE WHEN a.atttypmod > 4 THEN a.atttypmod - 4 END AS len"),
      QStringLiteral("       a.attlen                    AS sublen"),
      QStringLiteral("       A.atttypmod")};
  const QStringList order{QStringLiteral("BY     ns.nspname  ASC"),
                          QStringLiteral("       c.relname   ASC"),
                          QStringLiteral("       a.attnum    ASC")};
  // Two separators are at work: commas inside the select, kind and order lists, and a blank
  // between the clauses, which also joins "ORDER" to "BY". The condition atttypid > 0 leaves out
  // dropped columns, whose type PostgreSQL resets to 0.
  return QStringList{select.join(u','),
                     QStringLiteral("FROM   pg_catalog.pg_attribute      a"),
                     QStringLiteral("LEFT JOIN pg_catalog.pg_type        t"),
                     QStringLiteral(" ON  t.oid     =   a.atttypid"),
                     QStringLiteral("LEFT JOIN pg_catalog.pg_class       c"),
                     QStringLiteral(" ON  c.oid     =   a.attrelid"),
                     QStringLiteral("LEFT JOIN pg_catalog.pg_namespace   ns"),
                     QStringLiteral(" ON  ns.oid    =   c.relnamespace"),
                     QStringLiteral("WHERE  c.relkind   IN  ("),
                     kinds.join(u','),
                     QStringLiteral("                       )"),
                     QStringLiteral("AND    a.attnum > 0"),
                     QStringLiteral("AND    a.atttypid > 0::pg_catalog.oid"),
                     QStringLiteral("AND    ns.nspname = :SCHEMA"),
                     QStringLiteral("AND    c.relname = :TABLE"),
                     QStringLiteral("ORDER"),
                     order.join(u',')}
      .join(u' ');
}

// An index has its own rows in pg_attribute, so its columns are found by the index name, bound to
// INDEX, and come back in index order.
QString TfrmMatrix::IndexColumnSQL() {
  return QStringLiteral(
      " SELECT A.attname, pg_catalog.format_type(typ.oid, null) AS typname, A.atttypmod FROM "
      "pg_catalog.pg_class C "
      "LEFT JOIN pg_catalog.pg_namespace N ON N.oid = C.relnamespace LEFT JOIN "
      "pg_catalog.pg_attribute A ON A.attrelid "
      "= C.oid LEFT JOIN pg_catalog.pg_type typ ON typ.oid = A.atttypid WHERE 0 = 0 AND C.relkind "
      "= 'i' AND "
      "A.attnum > 0 AND A.attisdropped = False AND N.nspname = :SCHEMA AND C.relname = :INDEX "
      "ORDER BY A.attnum");
}

// ---- Reads ----

int TfrmMatrix::GetObjectOID(int Kind, const QString& Schema, const QString& Name,
                             const QString& Parent) {
  const TfrmObject* owner = OwnerForm();
  // Closes the query on every way out. The return value is computed before the guard runs, so
  // reading the field in the return statement is still in time.
  const auto close = qScopeGuard([this] { qryObject->Close(); });
  switch (Kind) {
    case ot::Procedure:
    case ot::Function:
    case ot::Aggregate:
      // For routines Parent carries the argument type list, not a parent object.
      return GetFunctionOID(Schema, Name, Parent);
    case ot::Package:
      // Without a connection window or on a server without packages there is no catalog to ask, so
      // the package counts as not found and nothing is sent.
      if (!owner || !owner->g_bPostgresPlus) return -1;
      OpenWith(qryObject, ObjectOIDSQL(Kind, owner->DBVer),
               {{QStringLiteral("schema"), Schema}, {QStringLiteral("objname"), Name}});
      break;
    case ot::Type:
    case ot::Domain:
      // The version is passed as 0 because the statement for these kinds does not depend on it.
      OpenWith(qryObject, ObjectOIDSQL(Kind, 0),
               {{QStringLiteral("schema"), Schema}, {QStringLiteral("objname"), Name}});
      break;
    case ot::Trigger:
    case ot::Rule:
      OpenWith(qryObject, ObjectOIDSQL(Kind, 0),
               {{QStringLiteral("schema"), Schema},
                {QStringLiteral("table"), Parent},
                {QStringLiteral("objname"), Name}});
      break;
    default:
      OpenWith(qryObject, ObjectOIDSQL(Kind, 0),
               {{QStringLiteral("nspname"), Schema}, {QStringLiteral("relname"), Name}});
      break;
  }
  // -1 means not found. Test for exactly that value, not for a negative one: an oid above
  // 2147483647 also turns negative in the next line, and RefObjectSelect and GetFunctionArgs
  // convert it back through quint32.
  if (qryObject->Eof()) return -1;
  return static_cast<int>(qryObject->Fields()[0]->AsString().toUInt());
}

int TfrmMatrix::GetFunctionOID(const QString& Schema, const QString& Name, const QString& Args) {
  OpenWith(qryObject, FunctionOIDSQL(),
           {{QStringLiteral("SCHEMA"), Schema}, {QStringLiteral("NAME"), Name}});
  // All overloads are copied out first, so qryObject can be closed before the type names are
  // looked up through qryType.
  QList<QPair<int, QStringList>> rows;
  for (; !qryObject->Eof(); qryObject->Next())
    rows.append(
        {static_cast<int>(qryObject->Fields()[0]->AsString().toUInt()),
         qryObject->Fields()[1]->AsString().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)});
  qryObject->Close();
  // A name without overloads is accepted as it is; Args is not compared at all in that case.
  if (rows.size() == 1) return rows.front().first;
  // Overloads are told apart by their argument types. The list writes a type outside the
  // catalog and the log-on schema with its schema; the catalog has the bare name.
  const QStringList wanted = Args.isEmpty() ? QStringList() : Args.split(u',');
  for (const auto& [oid, types] : rows) {
    // Costs one statement per overload. A type oid without a row in pg_type makes the list
    // shorter, and the size check then rejects the overload.
    const QStringList names = GetTypeNames(types);
    if (names.size() != wanted.size()) continue;
    bool same = true;
    // Types are compared position by position. A wanted "sales.amount" matches the catalog's
    // "amount" because it ends in ".amount"; the dot keeps "netamount" from matching.
    for (int i = 0; i < names.size() && same; ++i)
      same = wanted[i] == names[i] || wanted[i].endsWith(u'.' + names[i]);
    if (same) return oid;
  }
  return -1;
}

QStringList TfrmMatrix::GetTypeNames(const QStringList& TypeOids) {
  // With no oids there would be no select to join and an empty statement would be opened.
  if (TypeOids.isEmpty()) return {};
  QStringList selects;
  // One select per argument, with parameters OID0, OID1 and so on, numbered the same way in the
  // binding loop below. UNION ALL is needed to keep repeated types: for (int4, int4) a plain UNION
  // would return one name and the argument count would no longer match.
  for (int n = 0; n < TypeOids.size(); ++n)
    selects << QStringLiteral(" SELECT typname FROM pg_catalog.pg_type") +
                   QStringLiteral(" WHERE oid = :OID%1").arg(n);
  qryType->Close();
  qryType->SQL.SetText(selects.join(QStringLiteral(" UNION ALL")));
  for (int n = 0; n < TypeOids.size(); ++n)
    qryType->ParamByName(QStringLiteral("OID%1").arg(n))
        .SetValue(TypeOids[n].trimmed().toLongLong());
  qryType->Open();
  const auto close = qScopeGuard([this] { qryType->Close(); });
  QStringList names;
  for (; !qryType->Eof(); qryType->Next()) names << qryType->Fields()[0]->AsString();
  return names;
}

// Works in two steps: the routine's argument type oids as one text, then a name for each. Oids 23
// and 25 become "int4,text"; a routine without arguments or an unknown oid gives an empty string.
QString TfrmMatrix::GetFunctionArgs(int Oid) {
  const QString first = Pieces(
      {" ", "SELECT  CASE", " ", "          WHEN proallargtypes IS NULL", " ",
       "            THEN  pg_catalog.array_to_string(proargtypes, '", "\r\n", "')", " ",
       "          ELSE    pg_catalog.array_to_string(proallargtypes, '", "\r\n", "')", " ",
       "        END AS AryType", " ", "FROM    pg_catalog.pg_proc", " ", "WHERE   oid = :OID"});
  // The detour over quint32 restores an oid that is negative as an int before it is widened.
  OpenWith(qryType, first, {{QStringLiteral("OID"), qint64(quint32(Oid))}});
  const QStringList types = qryType->Eof() ? QStringList()
                                           : qryType->Fields()[0]->AsString().split(
                                                 QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  // The same query object runs the second statement in the loop, so the first result must be
  // copied and closed by now.
  qryType->Close();
  const QString second = Pieces({" ", "SELECT  oid", ",", "        typname", " ",
                                 "FROM    pg_catalog.pg_type", " ", "WHERE   oid = :OID"});
  QStringList names;
  for (const QString& type : types) {
    // The lookup runs a statement per argument, so it can be cut short; the names read so far are
    // then returned.
    if (IsEscapePressed()) break;
    OpenWith(qryType, second, {{QStringLiteral("OID"), type.trimmed().toLongLong()}});
    for (; !qryType->Eof(); qryType->Next())
      names << qryType->FieldByName(QStringLiteral("typname"))->AsString();
    qryType->Close();
  }
  return names.join(u',');
}

// Fills in Refs in place: one combined statement fetches the details of all of them, and its rows
// are matched back by oid. An entry whose catalog is not resolved, or for which the server returns
// no row, keeps the values it came with.
void TfrmMatrix::SetRefObjectInfo(admin::TAryRefObj& Refs) {
  const TfrmObject* owner = OwnerForm();
  if (!owner) return;
  QStringList selects;
  for (const admin::TRefObj& ref : Refs) {
    const QString select =
        RefObjectSelect(ref.sCatalog, ref.nOid, owner->DBVer, owner->g_bPostgresPlus);
    if (!select.isEmpty()) selects << select;
  }
  // Nothing can be resolved, so no statement is opened.
  if (selects.isEmpty()) return;
  qryInfo->Close();
  qryInfo->SQL.SetText(selects.join(QStringLiteral(" UNION ALL ")));
  qryInfo->Open();
  struct TRow {
    int Oid;
    QString Schema, Name, Type, SubType, Info;
    int AddOid;
  };
  // The rows are copied and the query closed before matching, as each row may belong to several
  // entries and GetFunctionArgs runs further statements on qryType.
  QList<TRow> rows;
  for (; !qryInfo->Eof(); qryInfo->Next()) {
    // Reads a column of the current row by its alias, so the names must be those set in
    // RefObjectSelect.
    auto text = [this](const char* name) {
      return qryInfo->FieldByName(QLatin1String(name))->AsString();
    };
    rows.append({static_cast<int>(text("oid").toUInt()), text("nspname"), text("objname"),
                 text("objtype"), text("objsubtype"), text("add_info"),
                 static_cast<int>(text("add_oid").toUInt())});
  }
  qryInfo->Close();

  for (const TRow& row : rows) {
    // The loop does not stop at the first hit: the same oid may occur more than once in Refs, and
    // each occurrence is filled.
    for (admin::TRefObj& ref : Refs) {
      if (ref.nOid != row.Oid) continue;
      if (row.Type == u"CLASS") {
        // Foreign tables ('f') are shown as TABLE and composite types ('c') as TYPE. A relkind
        // outside this map leaves sType empty.
        static const QHash<QString, QString> kinds{
            {"r", "TABLE"}, {"i", "INDEX"}, {"S", "SEQUENCE"},         {"v", "VIEW"},
            {"c", "TYPE"},  {"f", "TABLE"}, {"m", "MATERIALIZED VIEW"}};
        ref.sType = kinds.value(row.SubType);
        // Set for column defaults, where the entry now becomes the table. With default 500 on
        // table 400, the entry found under 500 continues as 400. This has to follow the oid
        // comparison above, which needs the original value.
        if (row.AddOid > 0) ref.nOid = row.AddOid;
      } else {
        ref.sType = row.Type;
      }
      ref.sName = row.Name;
      ref.sSchema = row.Schema;
      // add_info is also filled for a view found through its "_RETURN" rule, but there it merely
      // repeats the view's name, so the type is checked before it is taken as parent.
      if (ref.sType == u"TRIGGER" || ref.sType == u"RULE") ref.sParent = row.Info;
      // nOid is still the routine's own oid here, as it is replaced for CLASS rows alone.
      if (ref.sType == u"FUNCTION" || ref.sType == u"AGGREGATE" || ref.sType == u"PROCEDURE")
        ref.sFncArg = GetFunctionArgs(ref.nOid);
      if (ref.sType == u"PACKAGE BODY") {
        // A package body entry needs both package name and arguments, because MatrixDisplayName
        // writes it as package.name(arguments).
        ref.sParent = row.Info;
        ref.sFncArg = GetFunctionArgs(ref.nOid);
      }
    }
  }
}
