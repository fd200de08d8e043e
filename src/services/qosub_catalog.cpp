/*
 * Composes the catalog SQL behind the object lists as plain text, chosen by object-type code and
 * server version; nothing is executed here. GetCatalogFromClause empties and writes the FROM and
 * WHERE parts, so it has to run before the functions that append conditions or the extension join.
 * Those later parts refer to the table aliases of the FROM part and fit only a statement built for
 * the same code. MemberKeys is the shared table that says which alias and column stand for an
 * object when its extension is looked up.
 */
#include "services/qosub_catalog.h"

#include "services/qosub_args.h"
#include "services/qosub_objtype.h"
#include "services/qosub_readscope.h"

#include <QStringList>

#include <initializer_list>

namespace {

// The blank in front of each piece keeps neighbouring pieces apart, so they need none of their own
// at their ends. Pieces are read as Latin-1, which suits the ASCII SQL literals passed here.
void Append(QString& Text, std::initializer_list<const char*> Pieces) {
  for (const char* piece : Pieces) {
    Text += u' ';
    Text += QString::fromLatin1(piece);
  }
}

// RelKinds is the complete WHERE clause, not just a list of kinds. Tablespace decides whether the
// alias TblSpe exists at all, so a select list may name it only for the kind that passes true. The
// joins are LEFT joins because a relation in the database's default tablespace has reltablespace 0
// and matches no pg_tablespace row, yet must stay in the list.
void TableKind(QString& FromText, QString& WhereText, const char* RelKinds, bool Tablespace) {
  Append(FromText, {"FROM pg_catalog.pg_class            AS TblInf",
                    "LEFT JOIN pg_catalog.pg_namespace   AS TblNsp",
                    " ON  TblNsp.oid          =   TblInf.relnamespace"});
  if (Tablespace)
    Append(FromText, {"LEFT JOIN pg_catalog.pg_tablespace  AS TblSpe",
                      " ON  TblSpe.oid          =   TblInf.reltablespace"});
  Append(FromText, {"LEFT JOIN pg_catalog.pg_roles       AS TblRol",
                    " ON  TblRol.oid          =  TblInf.relowner"});
  Append(WhereText, {RelKinds});
}

// Separates functions from procedures by prokind from version 11 on and by protype when IsEDB is
// set; from 9.4 on, a missing pg_aggregate row also keeps aggregates out. For a function on 90600
// without IsEDB the result is "WHERE 1 = 1 AND Agr.aggfnoid IS NULL".
void RoutineKind(int Code, QString& FromText, QString& WhereText, int ServerVersion, bool IsEDB) {
  Append(
      FromText,
      {"FROM pg_catalog.pg_proc             AS Prc", "LEFT JOIN pg_catalog.pg_namespace   AS Nms",
       " ON  Prc.pronamespace    =   Nms.oid", "LEFT JOIN pg_catalog.pg_type        AS Typ",
       " ON  Prc.prorettype      =   Typ.oid", "LEFT JOIN pg_catalog.pg_roles       AS TblRol",
       " ON  TblRol.oid          =  Prc.proowner"});
  // The alias Agr exists only under this version test, so the conditions on Agr further down
  // repeat the same test; without the join they would name an unknown table. aggfnoid is a
  // regproc, hence the cast to compare it with an oid.
  if (ServerVersion >= 90400)
    Append(FromText, {"LEFT JOIN pg_catalog.pg_aggregate   AS Agr",
                      " ON  Prc.oid             =  Agr.aggfnoid::pg_catalog.oid"});
  // The always-true condition lets each optional one below start with AND, and leaves a whole
  // WHERE clause even when none of them applies.
  WhereText = QStringLiteral("WHERE 1 = 1");
  if (Code == ot::Procedure) {
    if (ServerVersion >= 110000) Append(WhereText, {"AND  Prc.prokind = 'p'"});
    if (IsEDB) Append(WhereText, {"AND Prc.protype = '1'"});
    if (ServerVersion >= 90400) Append(WhereText, {"AND Agr.aggfnoid IS NULL"});
  } else {
    // Window functions are functions as well; only procedures and aggregates are listed apart.
    if (ServerVersion >= 110000) WhereText += QStringLiteral(" AND Prc.prokind IN ('f', 'w')");
    if (IsEDB) WhereText += QStringLiteral(" AND Prc.protype = '0'");
    if (ServerVersion >= 90400)
      Append(WhereText, {IsEDB ? " AND  Agr.aggfnoid IS NULL" : " AND Agr.aggfnoid IS NULL"});
  }
}

// The packages come from a derived table that already has its parentheses; the alias pac is added
// here and the joins depend on it.
void PackageKind(int Code, QString& FromText, QString& WhereText, int ServerVersion) {
  FromText += QStringLiteral(" FROM ") + GetPackageCatalogSQL(ServerVersion) +
              QStringLiteral("         AS pac");
  Append(
      FromText,
      {"LEFT JOIN pg_catalog.pg_namespace   AS Nms", " ON  pac.pkgnamespace    = Nms.oid",
       "LEFT JOIN pg_catalog.pg_roles       AS TblRol", " ON  pac.pkgowner        = TblRol.oid"});
  // A package without a body is listed as a package but not as a package body. For packages
  // WhereText stays empty, so the caller has to begin with WHERE.
  if (Code == ot::PackageBody) WhereText = QStringLiteral("WHERE pac.pkgbodysrc IS NOT null");
}

}  // namespace

void GetCatalogFromClause(int Code, QString& FromText, QString& WhereText, int ServerVersion,
                          bool IsEDB) {
  // The cases below mostly append, so text left over from an earlier call would end up in the new
  // statement.
  FromText.clear();
  WhereText.clear();
  switch (Code) {
    case ot::Table:
      // Partitioned tables (from PostgreSQL 10) are tables to the user as well.
      TableKind(FromText, WhereText,
                ServerVersion >= 100000 ? "WHERE  TblInf.relkind    IN  ('r', 'f', 't', 'p')"
                                        : "WHERE  TblInf.relkind    IN  ('r', 'f', 't')",
                true);
      break;
    case ot::View:
      TableKind(FromText, WhereText, "WHERE  TblInf.relkind    IN  ('v')", false);
      break;
    case ot::MView:
      TableKind(FromText, WhereText, "WHERE  TblInf.relkind    IN  ('m')", false);
      break;
    case ot::Index:
      // C is the index's own pg_class row and N its schema, while C2 and N2 are the table it
      // stands on and that table's schema. Mixing them up gives a valid statement with the wrong
      // names.
      Append(
          FromText,
          {"FROM pg_catalog.pg_class            AS C", "LEFT JOIN pg_catalog.pg_namespace   AS N",
           " ON  C.relnamespace      =   N.oid", "LEFT JOIN pg_catalog.pg_index       AS I",
           " ON  C.oid               =   I.indexrelid", "LEFT JOIN pg_catalog.pg_am          AS AM",
           " ON  C.relam             =   AM.oid", "LEFT JOIN pg_catalog.pg_tablespace  AS T",
           " ON  C.reltablespace     =   T.oid", "LEFT JOIN pg_catalog.pg_class       AS C2",
           " ON  I.indrelid          =   C2.oid", "LEFT JOIN pg_catalog.pg_namespace   AS N2",
           " ON  C2.relnamespace     =   N2.oid"});
      // The comment join receives the alias and the oid column as text, so it must follow the join
      // list that introduces C.
      FromText += CommentJoin(QStringLiteral("D"), QStringLiteral("C.oid"), "pg_class");
      Append(FromText, {"LEFT JOIN pg_catalog.pg_roles       AS TblRol",
                        " ON  TblRol.oid          =  C.relowner"});
      // The index of a partitioned table (11 and later) is relkind 'I'.
      Append(WhereText, {ServerVersion >= 110000 ? "WHERE  C.relkind         IN  ('i', 'I')"
                                                 : "WHERE  C.relkind         =   'i'"});
      break;
    case ot::Type:
      // The lower-case c in the join condition is the same alias as C, because unquoted
      // identifiers are folded to lower case.
      Append(
          FromText,
          {"FROM pg_catalog.pg_type             AS T", "LEFT JOIN pg_catalog.pg_namespace   AS N",
           " ON  T.typnamespace      =   N.oid", "LEFT JOIN pg_catalog.pg_class       AS C",
           " ON  T.typrelid          =   c.oid", "LEFT JOIN pg_catalog.pg_roles       AS TblRol",
           " ON  TblRol.oid          =  T.typowner"});
      // Every table has a composite row type too, so composite types are taken only where the
      // pg_class row is of relkind 'c'. A base type passes if its category is outside the list:
      // 'U', the default of CREATE TYPE, does, an array type ('A') does not. The outer parentheses
      // hold the OR terms together when a caller goes on with AND.
      Append(WhereText, {"WHERE  (", "             C.relkind = 'c'", "         OR  T.typtype = 'e'",
                         "         OR  T.typtype = 'r'", "         OR  T.typtype = 'p'",
                         "         OR  (", "                   T.typtype     =       'b'",
                         "               AND T.typcategory NOT IN  "
                         "('A','B','C','D','E','G','I','N','P','R','S','T','V','X')",
                         "             )", "       )"});
      break;
    case ot::Domain:
      Append(
          FromText,
          {"FROM pg_catalog.pg_type             AS T", "LEFT JOIN pg_catalog.pg_namespace   AS N",
           " ON  T.typnamespace      =   N.oid", "LEFT JOIN pg_catalog.pg_roles       AS TblRol",
           " ON  TblRol.oid          =  T.typowner"});
      Append(WhereText, {"WHERE  T.typtype         =   'd'"});
      break;
    case ot::Trigger:
      // TblInf is the table the trigger stands on, RefTblInf the one a constraint trigger refers
      // to; tgconstrrelid is 0 for ordinary triggers, which the LEFT join keeps. pg_tables and
      // pg_views have no oid column, so they are matched by name and schema, and Nms has to be
      // joined before them. A relation is found in at most one of the two, which tells a table's
      // trigger from a view's.
      Append(FromText, {"FROM pg_catalog.pg_trigger            AS TrgInf",
                        "LEFT JOIN pg_catalog.pg_class         AS TblInf",
                        "  ON  TrgInf.tgrelid       =   TblInf.oid",
                        "LEFT JOIN pg_catalog.pg_class         AS RefTblInf",
                        "  ON  TrgInf.tgconstrrelid =   RefTblInf.oid",
                        "LEFT JOIN pg_catalog.pg_proc          AS FncInf",
                        "  ON  TrgInf.tgfoid        =   FncInf.oid",
                        "LEFT JOIN pg_catalog.pg_namespace     AS Nms",
                        "  ON  TblInf.relnamespace  =   Nms.oid",
                        "LEFT JOIN pg_catalog.pg_tables        AS TblShe",
                        "  ON  TblInf.relname       =   TblShe.tablename",
                        "  AND Nms.nspname          =   TblShe.schemaname",
                        "LEFT JOIN pg_catalog.pg_views         AS VieShe",
                        "  ON  TblInf.relname       =   VieShe.viewname",
                        "  AND Nms.nspname          =   VieShe.schemaname",
                        "LEFT JOIN pg_catalog.pg_namespace     AS FncNms",
                        "  ON  FncInf.pronamespace  =   FncNms.oid"});
      FromText += CommentJoin(QStringLiteral("TrgCom"), QStringLiteral("TrgInf.oid"), "pg_trigger");
      Append(FromText, {"LEFT JOIN pg_catalog.pg_roles         AS TblRol",
                        " ON  TblRol.oid            =  TblInf.relowner"});
      // The triggers behind foreign keys and other constraints belong to those constraints.
      Append(WhereText, {"WHERE  NOT TrgInf.tgisinternal"});
      break;
    case ot::Sequence:
      Append(
          FromText,
          {"FROM pg_catalog.pg_class            AS C", "LEFT JOIN pg_catalog.pg_namespace   AS N",
           " ON  C.relnamespace      =  N.oid", "LEFT JOIN pg_catalog.pg_roles       AS TblRol",
           " ON  TblRol.oid          =  C.relowner"});
      Append(WhereText, {"WHERE  C.relkind         = 'S'"});
      break;
    case ot::Synonym:
      // No condition is written here, nor for database links and rules, so WhereText stays empty
      // and the caller supplies the WHERE.
      Append(
          FromText,
          {"FROM pg_synonym          AS Syn", "LEFT JOIN pg_catalog.pg_namespace   AS Nms",
           " ON  Syn.synnamespace    =  Nms.oid", "LEFT JOIN pg_catalog.pg_roles       AS TblRol",
           " ON  TblRol.oid          =  Syn.synowner"});
      break;
    case ot::DBLink:
      Append(FromText,
             {"FROM edb_dblink          AS Lnk", "LEFT JOIN pg_catalog.pg_roles       AS Rol",
              " ON  Rol.oid             =  Lnk.lnkowner",
              "LEFT JOIN pg_catalog.pg_namespace   AS Nsp", " ON  Nsp.nspowner        = Rol.oid"});
      break;
    case ot::Constraint:
      // A domain's constraint has conrelid 0, so TblInf, TblNsp and TblRol are null for it and its
      // schema is available only through ConNsp.
      Append(FromText, {"FROM pg_catalog.pg_constraint       AS ConInf",
                        "LEFT JOIN pg_catalog.pg_namespace   AS ConNsp",
                        " ON  ConNsp.oid          =   ConInf.connamespace",
                        "LEFT JOIN pg_catalog.pg_class       AS TblInf",
                        " ON  TblInf.oid          =   ConInf.conrelid",
                        "LEFT JOIN pg_catalog.pg_namespace   AS TblNsp",
                        " ON  TblNsp.oid          =   TblInf.relnamespace",
                        "LEFT JOIN pg_catalog.pg_roles       AS TblRol",
                        " ON  TblRol.oid          =  TblInf.relowner"});
      // Type 't' marks the entry of a constraint trigger, which the trigger list already shows.
      Append(WhereText, {"WHERE  ConInf.contype    <>  't'"});
      // PostgreSQL 18 keeps NOT NULL in pg_constraint too; they stay with their columns.
      if (ServerVersion >= 180000) Append(WhereText, {"AND    ConInf.contype    <>  'n'"});
      break;
    case ot::Rule:
      // pg_rewrite holds neither schema nor owner, so both are taken from the relation c that the
      // rule belongs to.
      Append(
          FromText,
          {"FROM pg_catalog.pg_rewrite          AS r", "LEFT JOIN pg_catalog.pg_class       AS c",
           " ON  c.oid               =   r.ev_class", "LEFT JOIN pg_catalog.pg_namespace   AS ns",
           " ON  ns.oid              =   c.relnamespace"});
      FromText += CommentJoin(QStringLiteral("cm"), QStringLiteral("r.oid"), "pg_rewrite");
      Append(FromText, {"LEFT JOIN pg_catalog.pg_roles       AS TblRol",
                        " ON  TblRol.oid          =  c.relowner"});
      break;
    case ot::Aggregate:
      // Uses the same aliases as RoutineKind, but joins Agr for every version because the kind
      // itself depends on it. The IS NOT NULL condition then drops each pg_proc row without an
      // aggregate entry.
      Append(
          FromText,
          {"FROM pg_catalog.pg_proc             AS Prc",
           "LEFT JOIN pg_catalog.pg_namespace   AS Nms", " ON  Prc.pronamespace    =   Nms.oid",
           "LEFT JOIN pg_catalog.pg_type        AS Typ", " ON  Prc.prorettype      =   Typ.oid",
           "LEFT JOIN pg_catalog.pg_roles       AS TblRol",
           " ON  TblRol.oid          =  Prc.proowner", "LEFT JOIN pg_catalog.pg_aggregate   AS Agr",
           " ON  Prc.oid             =  Agr.aggfnoid::pg_catalog.oid"});
      Append(WhereText, {"WHERE  Agr.aggfnoid      IS NOT NULL"});
      break;
    case ot::Procedure:
    case ot::Function:
      RoutineKind(Code, FromText, WhereText, ServerVersion, IsEDB);
      break;
    case ot::Package:
    case ot::PackageBody:
      PackageKind(Code, FromText, WhereText, ServerVersion);
      break;
    default:
      break;
  }
}

namespace {

// No pg_depend row of the kinds DepTypes ties the object ObjId of the catalog Catalog to
// something else: its extension ('e') or the object it was made for ('i').
QString NotDependent(const char* Catalog, const char* ObjId, const char* DepTypes) {
  // The classid test is needed because an oid is unique only within its own catalog. DepTypes goes
  // between the parentheses as it stands and must bring its own quotes: "'e', 'i'" becomes IN
  // ('e', 'i').
  return QStringLiteral(
             "NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend AS UsrDep WHERE UsrDep.classid = "
             "'pg_catalog.%1'::pg_catalog.regclass::pg_catalog.oid AND UsrDep.objid = %2 AND "
             "UsrDep.deptype IN (%3))")
      .arg(QLatin1String(Catalog), QLatin1String(ObjId), QLatin1String(DepTypes));
}

// The catalog and the column of a kind's object whose membership makes it an extension's: the
// object itself, or the table it stands on (an index, a trigger, a rule, a table's constraint).
struct TMemberKey {
  // Given without its schema; the SQL that uses it puts pg_catalog in front.
  const char* Catalog;
  // Written as alias and column, exactly as the kind's FROM part names them.
  const char* ObjId;
};

// Renaming an alias in GetCatalogFromClause means changing it here too. Kinds that are not listed,
// such as packages and synonyms, give an empty list, which callers take to mean that there is no
// extension to look for.
QList<TMemberKey> MemberKeys(int Code) {
  switch (Code) {
    case ot::Table:
    case ot::View:
    case ot::MView:
      return {{"pg_class", "TblInf.oid"}};
    case ot::Index:
      // An index on an extension's table normally has no extension dependency of its own, so the
      // table's oid is used, as it is for triggers and rules.
      return {{"pg_class", "I.indrelid"}};
    case ot::Sequence:
      return {{"pg_class", "C.oid"}};
    case ot::Function:
    case ot::Procedure:
    case ot::Aggregate:
      return {{"pg_proc", "Prc.oid"}};
    case ot::Type:
    case ot::Domain:
      return {{"pg_type", "T.oid"}};
    case ot::Trigger:
      return {{"pg_class", "TrgInf.tgrelid"}};
    case ot::Constraint:
      // A constraint stands either on a table or on a domain, and the column that does not apply
      // is 0.
      return {{"pg_class", "ConInf.conrelid"}, {"pg_type", "ConInf.contypid"}};
    case ot::Rule:
      return {{"pg_class", "r.ev_class"}};
    default:
      return {};
  }
}

// The conditions of the user's own objects of the kind Code; Own: leave out the members of
// extensions (and what stands on an extension's tables) and a view's ON SELECT rule, which is
// the view itself, as well.
void AppendOwnObjectCondition(int Code, QString& WhereText, int ServerVersion, bool Own) {
  // Extensions came with PostgreSQL 9.1.
  const bool extensions = Own && ServerVersion >= 90100;
  QStringList conditions;
  // An ev_type of '1' is the SELECT event.
  if (Code == ot::Rule && Own) conditions << QStringLiteral("r.ev_type <> '1'");
  if (Code == ot::Function || Code == ot::Procedure || Code == ot::Aggregate) {
    // Routines are tested for internal dependencies whatever Own says, and one subquery covers
    // both kinds. On 90600 a function gets "'e', 'i'" with Own and "'i'" without it; on 90000 it
    // gets "'i'" either way.
    conditions << NotDependent("pg_proc", "Prc.oid", extensions ? "'e', 'i'" : "'i'");
  } else if (extensions) {
    // For a constraint both conditions are added and must both hold. The key that is 0 matches no
    // dependency row, so its condition is simply true.
    for (const TMemberKey& key : MemberKeys(Code))
      conditions << NotDependent(key.Catalog, key.ObjId, "'e'");
  }
  // Only the first condition added to an empty text brings WHERE. For a rule with Own on 90100 the
  // result is " WHERE r.ev_type <> '1' AND NOT EXISTS (…)".
  for (const QString& condition : conditions)
    WhereText +=
        (WhereText.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + condition;
}

}  // namespace

void AppendUserObjectCondition(int Code, QString& WhereText, int ServerVersion) {
  AppendOwnObjectCondition(Code, WhereText, ServerVersion, true);
}

// Only functions, procedures and aggregates receive a condition this way; for other codes
// WhereText is left as it was.
void AppendListedObjectCondition(int Code, QString& WhereText, int ServerVersion) {
  AppendOwnObjectCondition(Code, WhereText, ServerVersion, false);
}

QString ExtensionMemberJoin(int Code, int ServerVersion) {
  const QList<TMemberKey> keys = MemberKeys(Code);
  // This test has to agree with the one in ExtensionMemberColumn, which names ExtMbr only where
  // this join brings it in.
  if (ServerVersion < 90100 || keys.isEmpty()) return QString();
  // The members of every extension are few and read through the index on the extension's
  // side, whatever the size of the list.
  QStringList on;
  for (const TMemberKey& key : keys)
    on << QStringLiteral(
              "(ExtMbr.classid = 'pg_catalog.%1'::pg_catalog.regclass::pg_catalog.oid AND "
              "ExtMbr.objid = %2)")
              .arg(QLatin1String(key.Catalog), QLatin1String(key.ObjId));
  // As a LEFT join it keeps the user's own objects, with a null extname. An object belongs to at
  // most one extension, so no row is doubled; a constraint's two keys, joined by OR, do not change
  // that, since one of them is 0.
  return QStringLiteral(
             " LEFT JOIN (SELECT ExtDep.classid, ExtDep.objid, Ext.extname FROM "
             "pg_catalog.pg_depend AS "
             "ExtDep JOIN pg_catalog.pg_extension AS Ext ON Ext.oid = ExtDep.refobjid WHERE "
             "ExtDep.refclassid = 'pg_catalog.pg_extension'::pg_catalog.regclass::pg_catalog.oid "
             "AND ExtDep.deptype = 'e') AS ExtMbr "
             "ON ") +
         on.join(QStringLiteral(" OR "));
}

QString ExtensionMemberColumn(int Code, int ServerVersion) {
  // The typed null keeps the column in place with the same type, so the caller's select list has
  // one shape on all servers and for all kinds.
  if (ServerVersion < 90100 || MemberKeys(Code).isEmpty()) return QStringLiteral("NULL::text");
  return QStringLiteral("ExtMbr.extname::text");
}
