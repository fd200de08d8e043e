// The statements of the dependency frame.
#include "frames/rcross.h"

#include "services/qosub_args.h"
#include "services/qosub_objtype.h"

#include <utility>

namespace {

// Argument type oids of a routine, one per line, from its full list when it has out arguments.
const QString kArgTypes = QStringLiteral(
    "CASE WHEN proallargtypes IS NULL THEN  pg_catalog.array_to_string(proargtypes, E'\\r\\n') "
    "ELSE  "
    "pg_catalog.array_to_string(proallargtypes, E'\\r\\n') END");

// An oid in a statement: its unsigned 32-bit value, never more, typed as an oid so that it
// meets an oid column with the catalog's own operator.
QString Oid(qint64 Oid) {
  // The number comes out as plain digits, so it can be pasted into a statement without quoting.
  // The cast wraps instead of failing: -1 becomes 4294967295, and 4294967301 becomes 5.
  return QString::number(quint32(Oid)) + QStringLiteral("::pg_catalog.oid");
}

}  // namespace

// Joins the parts as given, with no quoting and no check for empty ones. A function f in public
// with Args "integer" reads public.f(integer); with empty Args the brackets stay, public.f(). A
// trigger trg on orders reads public.orders.trg.
QString CrossNodeText(int Code, const QString& Schema, const QString& Name, const QString& Parent,
                      const QString& Args) {
  switch (Code) {
    case ot::Procedure:
    case ot::Function:
    case ot::Aggregate:
      return Schema + u'.' + Name + u'(' + Args + u')';
    // The package body code stands here for a single routine inside a package, matching the
    // 'PACKAGE BODY' kind that CrossFunctionSelectSQL gives such routines. Parent is the package's
    // name, which that statement returns as add_info.
    case ot::PackageBody:
      return Schema + u'.' + Parent + u'.' + Name + u'(' + Args + u')';
    case ot::Trigger:
    case ot::Rule:
      return Schema + u'.' + Parent + u'.' + Name;
    default:
      return Schema + u'.' + Name;
  }
}

// The names are bound as parameters, and the parameter set differs by branch, so the caller has to
// bind by the same distinction of codes. Routine codes have no case here: a routine's name is not
// unique, and CrossFunctionSearchSQL looks those up.
QString CrossObjectOidSQL(int Code, int ServerVersion, bool IsEDB) {
  // A domain is found among the types, once its kind has a code of its own.
  const int domain = NameToObjectType(QStringLiteral("DOMAIN"));
  // The test for Unknown matters when DOMAIN has no code: without it, a Code that is itself
  // Unknown would equal the lookup's result and be searched among the types instead of the
  // relations.
  if (domain != ot::Unknown && Code == domain) Code = ot::Type;
  switch (Code) {
    case ot::Package:
      if (!IsEDB) return QString();
      // The text from GetPackageCatalogSQL is placed directly before the alias x, so it must be
      // something FROM accepts and must offer the columns oid, pkgnamespace and pkgname.
      return QStringLiteral(" SELECT x.oid::int8 FROM ") + GetPackageCatalogSQL(ServerVersion) +
             QStringLiteral(
                 " x LEFT OUTER JOIN pg_catalog.pg_namespace ns ON ns.oid = x.pkgnamespace WHERE 0 "
                 "= 0 AND "
                 "ns.nspname = :schema AND x.pkgname = :objname");
    case ot::Type:
    case ot::Domain:
      return QStringLiteral(
          " SELECT x.oid FROM pg_catalog.pg_type x LEFT OUTER JOIN pg_catalog.pg_namespace ns ON "
          "ns.oid = "
          "x.typnamespace WHERE 0 = 0 AND ns.nspname = :schema AND x.typname = :objname");
    // A trigger name is unique within its table, not within the schema, so the table's name is
    // part of the condition. The schema is the table's, because pg_trigger has no namespace of its
    // own. The rule lookup below works the same way.
    case ot::Trigger:
      return QStringLiteral(
          " SELECT x.oid FROM pg_catalog.pg_trigger x LEFT OUTER JOIN pg_catalog.pg_class c ON "
          "c.oid = x.tgrelid LEFT "
          "OUTER JOIN pg_catalog.pg_namespace ns ON ns.oid = c.relnamespace WHERE 0 = 0 AND "
          "ns.nspname = "
          ":schema AND c.relname = :table AND x.tgname = :objname");
    case ot::Rule:
      return QStringLiteral(
          " SELECT re.oid FROM pg_catalog.pg_rewrite re LEFT JOIN pg_catalog.pg_class c ON "
          "re.ev_class = c.oid LEFT "
          "JOIN pg_catalog.pg_namespace ns ON c.relnamespace = ns.oid WHERE 0 = 0 AND ns.nspname = "
          ":schema "
          "AND c.relname = :table AND re.rulename = :objname");
    // Tables, views, sequences and indexes share one set of names per schema in pg_class, so
    // schema and name identify a single row without a test of relkind. The parameters here are
    // called nspname and relname, not schema and objname.
    default:
      return QStringLiteral(
          " SELECT c.oid FROM pg_catalog.pg_class c LEFT OUTER JOIN pg_catalog.pg_namespace ns ON "
          "ns.oid = "
          "c.relnamespace WHERE 0 = 0 AND nspname  = :nspname AND relname  = :relname");
  }
}

// Overloads come back as one row each, and the caller tells them apart by ary_types.
// proallargtypes is null when a routine has input arguments alone, hence the fallback to
// proargtypes. For f(integer, text) the column holds 23 and 25 on two lines; for a routine without
// arguments it is empty.
QString CrossFunctionSearchSQL() {
  return QStringLiteral(" SELECT p.oid, ") + kArgTypes +
         QStringLiteral(
             " AS ary_types FROM pg_catalog.pg_proc p LEFT JOIN pg_catalog.pg_namespace ns ON "
             "ns.oid = p.pronamespace "
             "WHERE 0 = 0 AND ns.nspname = :SCHEMA AND p.proname = :NAME");
}

// Argument types may repeat, as in f(integer, integer), so the selects are joined by UNION ALL; a
// plain UNION would fold the two rows into one. The names are those of the catalog, int4 rather
// than integer. An oid without a row in pg_type adds no row.
QString CrossTypeNamesSQL(int Count) {
  QStringList selects;
  for (int i = 0; i < Count; ++i)
    selects << QStringLiteral(" SELECT typname FROM pg_catalog.pg_type") +
                   QStringLiteral(" WHERE oid = :OID") + QString::number(i);
  // Each select begins with a blank, which separates it from the UNION ALL before it. A Count of 0
  // gives an empty string, which is no statement to run.
  return selects.join(QStringLiteral(" UNION ALL"));
}

// Both directions return the same three columns: the oid of the entry's catalog, that catalog's
// name, such as pg_proc, and the entry's oid there. The name is what CrossDescribeSQL chooses its
// statement by. The parameter is :objid in one direction and :refobjid in the other. DISTINCT
// folds the several rows pg_depend keeps when single columns are recorded.
QString CrossDependSQL(bool Referring) {
  // The dependency catalog records most of what a table stands on and what stands on it against
  // the table's parts: its column defaults, its constraints (a foreign key names the table it
  // references, a key owns its index) and its indexes (an expression names its functions). The
  // parts are followed here and count as the table itself. A constraint of another table that
  // refers to this one stands for that table, unless the server cloned it into a partition from
  // the partitioned table's (that table stands for it already); the triggers the server makes
  // for its keys are no objects of the user's. A domain's parts are its checks (they call the
  // functions it stands on); for another object that is no relation the parts are empty.
  if (!Referring)
    return QStringLiteral(
        " WITH part(classid, objid) AS (SELECT "
        "'pg_catalog.pg_attrdef'::pg_catalog.regclass::pg_catalog.oid, oid FROM "
        "pg_catalog.pg_attrdef "
        "WHERE adrelid = :objid UNION ALL SELECT "
        "'pg_catalog.pg_constraint'::pg_catalog.regclass::pg_catalog.oid, oid FROM "
        "pg_catalog.pg_constraint WHERE conrelid = :objid OR contypid = :objid UNION ALL SELECT "
        "'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid, "
        "indexrelid FROM pg_catalog.pg_index WHERE indrelid = :objid) SELECT DISTINCT "
        "d.refclassid, "
        "c.relname, d.refobjid FROM pg_catalog.pg_depend d LEFT OUTER JOIN pg_catalog.pg_class c "
        "ON c.oid = "
        "d.refclassid WHERE (d.objid = :objid OR EXISTS (SELECT 1 FROM part p WHERE p.classid = "
        "d.classid AND p.objid = d.objid)) AND NOT (d.refclassid = "
        "'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid AND "
        "d.refobjid = :objid) AND NOT EXISTS (SELECT 1 FROM part p WHERE p.classid = "
        "d.refclassid AND p.objid = d.refobjid) ORDER BY relname");
  // If orders has a foreign key to customers, the entry for customers is the constraint; its
  // conrelid turns it into orders. Entries that are no constraint have a null conrelid and keep
  // their own identity through ELSE, as does a domain's check, whose conrelid is 0. The COALESCE
  // is needed because tgisinternal is null for everything but triggers, and NOT null would drop
  // those rows. Indexes are no parts in this direction, so the table's indexes appear as entries.
  return QStringLiteral(
      " WITH part(classid, objid) AS (SELECT "
      "'pg_catalog.pg_attrdef'::pg_catalog.regclass::pg_catalog.oid, oid FROM "
      "pg_catalog.pg_attrdef "
      "WHERE adrelid = :refobjid UNION ALL SELECT "
      "'pg_catalog.pg_constraint'::pg_catalog.regclass::pg_catalog.oid, oid FROM "
      "pg_catalog.pg_constraint WHERE conrelid = :refobjid), entry(classid, objid) AS (SELECT CASE "
      "WHEN "
      "k.conrelid <> 0::pg_catalog.oid THEN "
      "'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid ELSE d.classid END, CASE WHEN "
      "k.conrelid "
      "<> 0::pg_catalog.oid THEN k.conrelid ELSE d.objid END FROM pg_catalog.pg_depend d LEFT "
      "OUTER JOIN "
      "pg_catalog.pg_constraint k ON "
      "d.classid = 'pg_catalog.pg_constraint'::pg_catalog.regclass::pg_catalog.oid AND k.oid = "
      "d.objid LEFT OUTER JOIN pg_catalog.pg_trigger tg "
      "ON d.classid = 'pg_catalog.pg_trigger'::pg_catalog.regclass::pg_catalog.oid AND tg.oid = "
      "d.objid WHERE (d.refobjid = "
      ":refobjid OR EXISTS (SELECT 1 FROM part p WHERE p.classid = d.refclassid AND p.objid = "
      "d.refobjid)) AND NOT EXISTS (SELECT 1 FROM part p WHERE p.classid = d.classid AND "
      "p.objid = d.objid) AND NOT COALESCE(tg.tgisinternal, false) AND NOT EXISTS (SELECT 1 "
      "FROM pg_catalog.pg_depend pd WHERE pd.classid = "
      "'pg_catalog.pg_constraint'::pg_catalog.regclass::pg_catalog.oid AND pd.objid = k.oid AND "
      "pd.deptype IN ('P', 'I'))) SELECT DISTINCT e.classid, "
      "c.relname, e.objid FROM entry e LEFT OUTER JOIN pg_catalog.pg_class c ON c.oid = e.classid "
      "WHERE "
      "NOT (e.classid = 'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid AND e.objid = "
      ":refobjid)  ORDER BY relname");
}

// PostgreSQL records what a view's query uses against its "_RETURN" rule, not against the view.
// Following a view to what it refers to therefore starts from the rule's oid, and a rule found
// among the referring entries has to be led back to its view.
QString CrossViewRuleSQL(bool Referring) {
  if (!Referring)
    return QStringLiteral(
        " SELECT r.oid FROM pg_catalog.pg_rewrite r LEFT JOIN pg_catalog.pg_class c ON r.ev_class "
        "= c.oid WHERE 0 = 0 "
        "AND rulename  = '_RETURN' AND ev_class  = :view_oid");
  // The name condition keeps ordinary rules out: for the oid of any other rule the statement
  // returns no row. The parameter is :rewrite_oid here, against :view_oid above.
  return QStringLiteral(
      " SELECT ev_class FROM pg_catalog.pg_rewrite r WHERE 0 = 0 AND rulename  = '_RETURN' AND "
      "r.oid  = "
      ":rewrite_oid");
}

// Each variant yields the same seven columns in the same order as the other statements of
// CrossDescribeSQL, and calls pg_proc x, because the caller appends a condition on x.oid. A change
// to one variant's columns has to be made in the others too.
QString CrossFunctionSelectSQL(int ServerVersion, bool IsEDB) {
  if (!IsEDB) {
    // Below 90400 aggregates are not told apart and come back as FUNCTION.
    if (ServerVersion < 90400)
      return QStringLiteral(
          " SELECT x.oid , nsp.nspname , proname AS \"objname\" , 'FUNCTION' AS \"objtype\" , '' "
          "AS \"objsubtype\" , '' AS \"add_info\" , 0  AS \"add_oid\" FROM pg_catalog.pg_proc x "
          "LEFT JOIN "
          "pg_catalog.pg_namespace nsp ON x.pronamespace = nsp.oid");
    // The outer join to pg_aggregate finds at most one row per routine, so it marks aggregates
    // without multiplying rows. aggfnoid is a regproc and is cast to compare it with an oid.
    return QStringLiteral(
        " SELECT x.oid , nsp.nspname , proname AS \"objname\" , CASE WHEN agg.aggfnoid IS NOT "
        "NULL THEN 'AGGREGATE' ELSE 'FUNCTION' END AS \"objtype\" , '' AS \"objsubtype\" , '' AS "
        "\"add_info\" , 0  AS \"add_oid\" FROM pg_catalog.pg_proc x LEFT JOIN "
        "pg_catalog.pg_namespace nsp ON "
        "x.pronamespace = nsp.oid LEFT JOIN pg_catalog.pg_aggregate agg ON x.oid  = "
        "agg.aggfnoid::pg_catalog.oid");
  }
  // A package is a namespace whose parent is the schema, so nsp is the package and psp the schema.
  // A routine pay in package hrpkg of schema hr gives nspname hr, objname pay, add_info hrpkg. The
  // package test comes first in the CASE, so a procedure inside a package is a PACKAGE BODY too.
  if (ServerVersion >= 90400)
    return QStringLiteral(
        " SELECT x.oid , CASE WHEN ((nsp.nspparent != 0::pg_catalog.oid) AND (nsp.nspobjecttype = "
        "0)) THEN "
        "psp.nspname ELSE nsp.nspname END AS \"nspname\" , proname AS \"objname\" , CASE WHEN "
        "((nsp.nspparent != 0::pg_catalog.oid) AND (nsp.nspobjecttype = 0)) THEN 'PACKAGE BODY' "
        "WHEN "
        "agg.aggfnoid IS NOT NULL THEN 'AGGREGATE' WHEN x.protype = '1' THEN 'PROCEDURE' ELSE "
        "'FUNCTION' END AS \"objtype\" , '' AS \"objsubtype\" , CASE WHEN ((nsp.nspparent != "
        "0::pg_catalog.oid) "
        "AND (nsp.nspobjecttype = 0)) THEN nsp.nspname ELSE '' END AS \"add_info\" , 0          "
        "     AS \"add_oid\" FROM pg_catalog.pg_proc x LEFT JOIN pg_catalog.pg_namespace nsp ON "
        "x.pronamespace = "
        "nsp.oid LEFT JOIN pg_catalog.pg_namespace psp ON nsp.nspparent = psp.oid LEFT JOIN "
        "pg_catalog.pg_aggregate "
        "agg ON x.oid  = agg.aggfnoid::pg_catalog.oid");
  // w1 picks the schema and w2 the package name under the same condition, so the two must change
  // together. In this variant a routine of a package keeps the kind PROCEDURE or FUNCTION, and
  // add_info alone names its package.
  const QString w1 =
      ServerVersion < 90200
          ? QStringLiteral(" WHEN (nsp.nspparent != 0::pg_catalog.oid) THEN psp.nspname")
          : QStringLiteral(
                " WHEN ((nsp.nspparent != 0::pg_catalog.oid) AND (nsp.nspobjecttype = 0)) THEN "
                "psp.nspname");
  const QString w2 =
      ServerVersion < 90200
          ? QStringLiteral(" WHEN (nsp.nspparent != 0::pg_catalog.oid) THEN nsp.nspname")
          : QStringLiteral(
                " WHEN ((nsp.nspparent != 0::pg_catalog.oid) AND (nsp.nspobjecttype = 0)) THEN "
                "nsp.nspname");
  return QStringLiteral(" SELECT x.oid , CASE") + w1 +
         QStringLiteral(
             " ELSE nsp.nspname END AS \"nspname\" , proname AS \"objname\" , CASE WHEN "
             "x.protype = '1' THEN 'PROCEDURE' ELSE 'FUNCTION' END AS \"objtype\" , '' AS "
             "\"objsubtype\" , CASE") +
         w2 +
         QStringLiteral(
             " ELSE '' END AS \"add_info\" , 0               AS \"add_oid\" FROM "
             "pg_catalog.pg_proc x LEFT "
             "JOIN pg_catalog.pg_namespace nsp ON x.pronamespace = nsp.oid LEFT JOIN "
             "pg_catalog.pg_namespace psp ON "
             "nsp.nspparent = psp.oid");
}

// A statement may return no row, for a toast table or a built-in type for example, and the result
// may be an empty string; neither is an entry to show. add_oid is 0 unless the tree should go on
// from another object than the entry itself.
QString CrossDescribeSQL(const QString& Catalog, qint64 Oid, int ServerVersion, bool IsEDB) {
  // The parameter hides the helper of the same name, so the helper needs the leading colons.
  const QString oid = ::Oid(Oid);
  // The kind is left as CLASS with the relkind in objsubtype, the form CrossRelationKind takes.
  if (Catalog == QLatin1String("pg_class"))
    return QStringLiteral(
               " SELECT x.oid , nsp.nspname , relname AS \"objname\" , 'CLASS' AS \"objtype\" , "
               "relkind AS \"objsubtype\" , '' AS \"add_info\", 0 AS \"add_oid\" FROM "
               "pg_catalog.pg_class x  "
               "LEFT JOIN pg_catalog.pg_namespace nsp ON x.relnamespace= nsp.oid  WHERE x.oid = ") +
           oid + QStringLiteral(" AND relkind NOT IN ('t')");
  // A column default is shown as its table: oid stays that of the default, while add_oid is the
  // table's. A sequence used by a default of orders.id thus leads to orders.
  if (Catalog == QLatin1String("pg_attrdef"))
    return QStringLiteral(
               " SELECT x.oid , nsp.nspname , c.relname AS \"objname\" , 'CLASS' AS \"objtype\" "
               ", c.relkind AS \"objsubtype\" , '' AS \"add_info\", c.oid AS \"add_oid\" FROM "
               "pg_catalog.pg_attrdef x  LEFT JOIN pg_catalog.pg_class c ON x.adrelid = c.oid  "
               "LEFT JOIN pg_catalog.pg_namespace "
               "nsp ON c.relnamespace= nsp.oid  WHERE x.oid = ") +
           oid + QStringLiteral(" AND relkind NOT IN ('t')");
  if (Catalog == QLatin1String("pg_trigger"))
    return QStringLiteral(
               " SELECT x.oid , nsp.nspname , tgname AS \"objname\" , 'TRIGGER' AS \"objtype\", "
               "'' AS \"objsubtype\", c.relname AS \"add_info\", 0 AS \"add_oid\" FROM "
               "pg_catalog.pg_trigger "
               "x  LEFT JOIN pg_catalog.pg_class c ON x.tgrelid= c.oid  LEFT JOIN "
               "pg_catalog.pg_namespace nsp ON "
               "c.relnamespace= nsp.oid  WHERE x.oid = ") +
           oid;
  // With an enum mood, a mood[] column gives objname mood and mood's oid as add_oid. The category
  // test matters because types such as point also have a typelem without being arrays. Base types
  // of the listed categories are dropped, so integer and integer[] give no row, and neither does a
  // table's row type.
  if (Catalog == QLatin1String("pg_type"))
    // A column of an array type stands on the array's element; domains are shown as domains.
    // The element's oid comes back as add_oid, so that the tree goes on from the element.
    return QStringLiteral(
               " SELECT x.oid , nsp.nspname , t.typname AS \"objname\" , CASE t.typtype WHEN "
               "'d' THEN 'DOMAIN' ELSE 'TYPE' END AS \"objtype\", '' AS \"objsubtype\", '' AS "
               "\"add_info\", CASE WHEN t.oid <> x.oid THEN t.oid ELSE 0 END AS \"add_oid\" FROM "
               "pg_catalog.pg_type x  LEFT JOIN pg_catalog.pg_type e ON e.oid = x.typelem AND "
               "x.typcategory = 'A' "
               "JOIN pg_catalog.pg_type t ON t.oid = COALESCE(e.oid, x.oid)  LEFT JOIN "
               "pg_catalog.pg_namespace nsp ON "
               "t.typnamespace= nsp.oid  LEFT JOIN pg_catalog.pg_class C ON t.typrelid = c.oid "
               "WHERE  (    "
               "         C.relkind = 'c'         OR  t.typtype = 'e'         OR  t.typtype = 'r' "
               "        OR  t.typtype = 'p'         OR  t.typtype = 'd'         OR  (           "
               "        t.typtype     =       'b'               AND t.typcategory NOT IN  "
               "('A','B','C','D','E','G','I','N','P','R','S','T','V','X')             )       ) "
               "AND x.oid = ") +
           oid;
  // A "_RETURN" rule is described as its view, by the view's name and kind, but oid is still the
  // rule's and add_oid is 0. Going on from the view takes CrossViewRuleSQL(true). Other rules keep
  // their name, with their table in add_info.
  if (Catalog == QLatin1String("pg_rewrite"))
    return QStringLiteral(
               " SELECT x.oid , nsp.nspname , CASE x.rulename WHEN '_RETURN' THEN relname ELSE "
               "x.rulename END AS \"objname\", CASE x.rulename WHEN '_RETURN' THEN CASE c.relkind "
               "WHEN 'v' THEN 'VIEW' WHEN 'm' THEN 'MATERIALIZED VIEW' ELSE 'RULE'END ELSE 'RULE' "
               "END AS \"objtype\", '' AS \"objsubtype\", c.relname AS \"add_info\", 0 AS "
               "\"add_oid\" FROM pg_catalog.pg_rewrite x  LEFT JOIN pg_catalog.pg_class c ON "
               "x.ev_class = c.oid  LEFT "
               "JOIN pg_catalog.pg_namespace nsp ON c.relnamespace= nsp.oid  WHERE x.oid = ") +
           oid;
  if (Catalog == QLatin1String("pg_namespace")) {
    // Packages live among the namespaces of EnterpriseDB servers only.
    if (!IsEDB) return QString();
    // Ordinary schemas, which many objects depend on, have no parent namespace and so give no row.
    return QStringLiteral(
               " SELECT pac.oid::int8 AS \"oid\" , nsp.nspname AS \"nspname\" , pac.nspname AS "
               "\"objname\" , 'PACKAGE' AS \"objtype\" , ''        AS \"objsubtype\" , ''        "
               "AS \"add_info\" , 0           AS \"add_oid\" FROM pg_catalog.pg_namespace pac LEFT "
               "JOIN "
               "pg_catalog.pg_namespace nsp ON pac.nspparent = nsp.oid WHERE") +
           (ServerVersion < 90200
                ? QStringLiteral(" pac.nspparent != 0::pg_catalog.oid")
                : QStringLiteral(
                      " (pac.nspparent != 0::pg_catalog.oid) AND (pac.nspobjecttype = 0)")) +
           QStringLiteral(" AND pac.oid = ") + oid;
  }
  // The condition can be appended directly because the select ends with its joins.
  if (Catalog == QLatin1String("pg_proc"))
    return CrossFunctionSelectSQL(ServerVersion, IsEDB) +
           QStringLiteral(" WHERE  x.oid           =   ") + oid;
  // Reached for pg_constraint, for instance, which CrossDependSQL still returns for the check of a
  // domain.
  return QString();
}

// The comparison is case-sensitive, and the catalog relies on that: "i" is an index, "I" a
// partitioned index, "S" a sequence.
QString CrossRelationKind(const QString& RelKind) {
  // Partitioned tables and their indexes are tables and indexes of the object list too.
  if (RelKind == QLatin1String("r") || RelKind == QLatin1String("t") ||
      RelKind == QLatin1String("f") || RelKind == QLatin1String("p"))
    return QStringLiteral("TABLE");
  if (RelKind == QLatin1String("i") || RelKind == QLatin1String("I"))
    return QStringLiteral("INDEX");
  if (RelKind == QLatin1String("S")) return QStringLiteral("SEQUENCE");
  if (RelKind == QLatin1String("v")) return QStringLiteral("VIEW");
  // A stand-alone composite type has a row in pg_class as well as in pg_type.
  if (RelKind == QLatin1String("c")) return QStringLiteral("TYPE");
  if (RelKind == QLatin1String("m")) return QStringLiteral("MATERIALIZED VIEW");
  return QString();
}

// RelKind matters for TABLE alone; a foreign table and a partitioned table share that kind and
// differ in their caption.
QString CrossKindCaption(const QString& Kind, const QString& RelKind) {
  if (Kind == QLatin1String("TABLE")) {
    if (RelKind == QLatin1String("p")) return QStringLiteral("パーティションテーブル");
    if (RelKind == QLatin1String("f")) return QStringLiteral("外部テーブル");
    return QStringLiteral("テーブル");
  }
  // Kinds are compared whole, so PACKAGE does not catch PACKAGE BODY and the order of the entries
  // is free. The captions are decoded as UTF-8, so the literals must be compiled as such.
  static const std::pair<const char*, const char*> captions[] = {
      {"INDEX", "インデックス"},
      {"VIEW", "ビュー"},
      {"FUNCTION", "ファンクション"},
      {"TYPE", "タイプ"},
      {"DOMAIN", "ドメイン"},
      {"TRIGGER", "トリガー"},
      {"SEQUENCE", "シーケンス"},
      {"MATERIALIZED VIEW", "マテリアライズドビュー"},
      {"RULE", "ルール"},
      {"AGGREGATE", "集約関数"},
      {"PROCEDURE", "プロシージャ"},
      {"PACKAGE", "パッケージ"},
      {"PACKAGE BODY", "パッケージボディ"},
  };
  for (const auto& [kind, caption] : captions)
    if (Kind == QLatin1String(kind)) return QString::fromUtf8(caption);
  // A kind without an entry is shown by its own text, so a new kind stays readable until it gets a
  // caption.
  return Kind;
}
