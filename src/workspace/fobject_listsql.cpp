#include "workspace/fobject_listsql.h"

#include "platform/db/fdquery.h"
#include "services/qosub_catalog.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"

#include <QRegularExpression>

#include <cstring>

using namespace Qt::StringLiterals;

// The select lists below are fixed texts against the table aliases of the catalog clauses. The
// lists of one kind keep their columns at fixed positions, because the list rows are read by
// position everywhere (see MakeObjectListRow). Argument types and modes come as CR LF separated
// texts. Sizes are the bytes of the relations' files, and the default tablespace is the current
// database's, so that no name has to be pasted into the text. In the all-kinds list the
// type kind is cast to text: the server matches the columns of a UNION pair by pair, so the NULLs
// of the earlier parts have become text before the "char" of the types arrives. A comment column
// is written {COMMENT alias.oid catalog}, which ReadCommentsDirectly turns into its read.

namespace {

// The bytes of a table's or index's files, read from the files themselves: a table that was
// never analysed has sizes all the same. A table counts its TOAST table as well (a table of large
// values keeps them there, its main file holds only pointers), an index its own file. A
// partitioned table or index has no files of its own: it shows those of its partitions,
// sub-partitions included.
#define SIZE_OF(alias, size)                                                                   \
  "CASE WHEN " alias ".relkind IN ('p', 'I') THEN (WITH RECURSIVE Part(oid) AS (SELECT " alias \
  ".oid UNION ALL SELECT Inh.inhrelid FROM pg_catalog.pg_inherits Inh JOIN Part ON "           \
  "Inh.inhparent = Part.oid) SELECT COALESCE(pg_catalog.sum(pg_catalog." size                  \
  "(Part.oid)), "                                                                              \
  "0) FROM Part) ELSE pg_catalog." size "(" alias ".oid) END"
#define TABLE_SIZE(alias) SIZE_OF(alias, "pg_table_size")
#define INDEX_SIZE(alias) SIZE_OF(alias, "pg_relation_size")

// Each kind's select lists: its own list (the tree's many columns), its short list, and its part
// of the list of all kinds.
struct TKindSelects {
  int Code;
  const char* Kind;
  const char* Short;
  const char* All;
  // The kind word put into a shared list (for the routine kinds), or none.
  const char* Word = nullptr;
};

// Functions, procedures and aggregates are all rows of pg_proc and list the same columns; only the
// kind's word differs (%1 below).
const char* const kRoutineKind =
    "SELECT '%1', Prc.proname, Nms.nspname, '%1', Prc.oid, CASE   "
    "WHEN Prc.proallargtypes IS NULL     THEN  pg_catalog.array_to_string(Prc.proargtypes, "
    "'\r\n')   ELSE    pg_catalog.array_to_string(Prc.proallargtypes, '\r\n') END AS "
    "AryType, Typ.typname, TblRol.rolname AS OWNER, {COMMENT Prc.oid pg_proc} AS Comment, NULL, "
    "Prc.oid, NULL, NULL, NULL, CASE   WHEN "
    "Prc.proargmodes IS NULL     THEN  ''   ELSE    pg_catalog.array_to_string(Prc.proargmodes, "
    "'\r\n') END AS AryMode ";
const char* const kRoutineShort =
    "SELECT '%1', Prc.proname, Nms.nspname, '%1', CASE   WHEN "
    "Prc.proallargtypes IS NULL     THEN  pg_catalog.array_to_string(Prc.proargtypes, "
    "'\r\n')   ELSE    pg_catalog.array_to_string(Prc.proallargtypes, '\r\n') END AS "
    "AryType, Typ.typname, TblRol.rolname AS OWNER, {COMMENT Prc.oid pg_proc} AS Comment, NULL , "
    "NULL , Prc.oid, NULL , NULL , NULL , CASE   "
    "WHEN Prc.proargmodes IS NULL     THEN  ''   ELSE    "
    "pg_catalog.array_to_string(Prc.proargmodes, "
    "'\r\n') END AS AryMode ";
const char* const kRoutineAll =
    "SELECT '%1'   AS OBJECT_TYPE,   Prc.proname    AS OBJECT_NAME,   "
    "Nms.nspname    AS OBJECT_SCHEMA, '%1'   AS OBJECT_TYPE,   Prc.oid        "
    "AS OBJECT_OID,    NULL           AS TABLE_NAME,    CASE   WHEN Prc.proallargtypes "
    "IS NULL     THEN  pg_catalog.array_to_string(Prc.proargtypes, '\r\n')   ELSE    "
    "pg_catalog.array_to_string(Prc.proallargtypes, '\r\n') END AS AryType ,      Typ.typname    "
    "AS RETURN_VALUE,  TblRol.rolname AS OWNER,         {COMMENT Prc.oid pg_proc} AS COMMENTS, "
    "Prc.oid        AS OBJECT_OID,    NULL           "
    "AS TYPE_KIND,     NULL           AS DUMMY_COL1,    NULL           AS "
    "ARG_TBLNAME,   CASE   WHEN Prc.proargmodes IS NULL     THEN  ''   ELSE    "
    "pg_catalog.array_to_string(Prc.proargmodes, '\r\n') END AS DEL_ARGUMENT, NULL AS "
    "TYPE_KIND                ";

const TKindSelects kSelects[] = {
    {ot::Function, kRoutineKind, kRoutineShort, kRoutineAll, "FUNCTION"},
    {ot::Aggregate, kRoutineKind, kRoutineShort, kRoutineAll, "AGGREGATE"},
    {ot::Procedure, kRoutineKind, kRoutineShort, kRoutineAll, "PROCEDURE"},
    {ot::Table,
     // own
     "SELECT 'TABLE' AS OBJECT_TYPE, TblInf.relname AS TABLE_NAME, TblNsp.nspname "
     "AS TABLE_SCHEMA, 'TABLE' AS OBJECT_TYPE, TblInf.oid AS TABLE_OID, "
     "COALESCE(TblSpe.spcname,         "
     "(SELECT TblSpe.spcname            FROM pg_catalog.pg_database D LEFT JOIN "
     "pg_catalog.pg_tablespace "
     "TblSpe ON D.dattablespace = TblSpe.oid           WHERE D.datname = "
     "pg_catalog.current_database()))  "
     "AS TBS_NAME, (" TABLE_SIZE(
         "TblInf") ") as USE_SIZE, CASE "
                   "TblInf.relhasindex    WHEN 'TRUE' THEN "
                   "'○' ELSE '－' END AS TABLE_INDEX, CASE TblInf.relhastriggers WHEN 'TRUE' "
                   "THEN '○' ELSE '－' END AS TABLE_TRIGGER, CASE TblInf.relhasrules    WHEN "
                   "'TRUE' THEN '○' ELSE '－' END AS TABLE_RULES, CASE TblInf.relhassubclass "
                   "WHEN 'TRUE' THEN '○' ELSE '－' END AS TABLE_INHERITANCE, TblRol.rolname "
                   "AS OWNER, {COMMENT TblInf.oid pg_class} AS COMMENTS ",
     // short
     "SELECT 'TABLE' AS OBJECT_TYPE, TblInf.relname AS TABLE_NAME, TblNsp.nspname "
     "AS TABLE_SCHEMA, 'TABLE' AS OBJECT_TYPE, TblRol.rolname AS OWNER, "
     "{COMMENT TblInf.oid pg_class} AS COMMENTS ",
     // all kinds
     "SELECT 'TABLE'      AS OBJECT_TYPE,   TblInf.relname AS OBJECT_NAME,   "
     "TblNsp.nspname AS OBJECT_SCHEMA, 'TABLE'      AS OBJECT_TYPE,   TblInf.oid     "
     "AS OBJECT_OID,    NULL           AS TABLE_NAME,    NULL           AS "
     "ARGUMENT,      NULL           AS RETURN_VALUE,  TblRol.rolname AS OWNER,         "
     "{COMMENT TblInf.oid pg_class} AS COMMENTS, 0              "
     "AS OBJECT_OID,    NULL           AS TYPE_KIND,     NULL           AS "
     "DUMMY_COL1,    NULL           AS ARG_TBLNAME,   NULL           AS DEL_ARGUMENT,  "
     "NULL           AS TYPE_KIND      "},
    {ot::Index,
     // own
     "SELECT 'INDEX' AS OBJECT_TYPE, C.relname AS INDEX_NAME, N.nspname AS "
     "INDEX_SCHEMA, 'INDEX' AS OBJECT_TYPE, C.oid AS INDEX_OID, COALESCE(T.spcname "
     ", (SELECT T.spcname FROM pg_catalog.pg_database D LEFT JOIN pg_catalog.pg_tablespace T ON "
     "D.dattablespace = T.oid WHERE D.datname = pg_catalog.current_database()))  AS tblsp_name, "
     "(" INDEX_SIZE("C") ") as USE_SIZE, C2.relname AS TABLE_NAME, N2.nspname AS TABLE_SCHEMA, "
                         "TblRol.rolname AS OWNER, D.description AS COMMENTS ",
     // short
     "SELECT 'INDEX' AS OBJECT_TYPE, C.relname AS INDEX_NAME, N.nspname AS "
     "INDEX_SCHEMA, 'INDEX' AS OBJECT_TYPE, TblRol.rolname AS OWNER, D.description "
     "AS COMMENTS ",
     // all kinds
     "SELECT 'INDEX' AS OBJECT_TYPE,   C.relname AS OBJECT_NAME,   N.nspname "
     "AS OBJECT_SCHEMA, 'INDEX' AS OBJECT_TYPE,   C.oid     AS OBJECT_OID,    "
     "NULL      AS TABLE_NAME,    NULL      AS ARGUMENT,      NULL      AS "
     "RETURN_VALUE,  TblRol.rolname AS OWNER,    {COMMENT C.oid pg_class} "
     "AS COMMENTS, 0         AS OBJECT_OID,    NULL      AS TYPE_KIND,     "
     "NULL      AS DUMMY_COL1,    NULL      AS ARG_TBLNAME,   NULL      AS "
     "DEL_ARGUMENT,  NULL      AS TYPE_KIND      "},
    {ot::View,
     // own
     "SELECT 'VIEW' AS OBJECT_TYPE, TblInf.relname AS TABLE_NAME, TblNsp.nspname "
     "AS TABLE_SCHEMA, 'VIEW' AS OBJECT_TYPE, TblInf.oid AS TABLE_OID, TblRol.rolname "
     "AS OWNER, {COMMENT TblInf.oid pg_class} AS COMMENTS ",
     // short
     "SELECT 'VIEW' AS OBJECT_TYPE, TblInf.relname AS TABLE_NAME, TblNsp.nspname "
     "AS TABLE_SCHEMA, 'VIEW' AS OBJECT_TYPE, TblRol.rolname AS OWNER, "
     "{COMMENT TblInf.oid pg_class} AS COMMENTS ",
     // all kinds
     "SELECT 'VIEW'       AS OBJECT_TYPE,   TblInf.relname AS OBJECT_NAME,   "
     "TblNsp.nspname AS OBJECT_SCHEMA, 'VIEW'       AS OBJECT_TYPE,   TblInf.oid     "
     "AS OBJECT_OID,    NULL           AS TABLE_NAME,    NULL           AS "
     "ARGUMENT,      NULL           AS RETURN_VALUE,  TblRol.rolname AS OWNER,         "
     "{COMMENT TblInf.oid pg_class} AS COMMENTS, 0              "
     "AS OBJECT_OID,    NULL           AS TYPE_KIND,     NULL           AS "
     "DUMMY_COL1,    NULL           AS ARG_TBLNAME,   NULL           AS DEL_ARGUMENT,  "
     "NULL           AS TYPE_KIND      "},
    {ot::Type,
     // own
     "SELECT 'TYPE', T.typname, N.nspname, 'TYPE', T.oid, T.typtype, TblRol.rolname "
     "AS OWNER, {COMMENT T.oid pg_type} AS Comment, NULL,  NULL,  "
     "T.oid, NULL,  NULL,  NULL,  NULL,  T.typtype ",
     // short
     "SELECT 'TYPE', T.typname, N.nspname, 'TYPE', TblRol.rolname AS OWNER, "
     "{COMMENT T.oid pg_type} AS Comment, NULL,  NULL,  NULL,  NULL,  "
     "T.oid, NULL,  NULL,  NULL,  NULL,  T.typtype ",
     // all kinds
     "SELECT 'TYPE'  AS OBJECT_TYPE,   T.typname AS OBJECT_NAME,   N.nspname "
     "AS OBJECT_SCHEMA, 'TYPE'  AS OBJECT_TYPE,   T.oid     AS OBJECT_OID,    "
     "NULL      AS TABLE_NAME,    NULL      AS ARGUMENT,      NULL      AS "
     "RETURN_VALUE,  TblRol.rolname AS OWNER,    {COMMENT T.oid pg_type} "
     "AS COMMENTS, T.oid     AS OBJECT_OID,    T.typtype::text AS TYPE_KIND,     "
     "NULL      AS DUMMY_COL1,    NULL      AS ARG_TBLNAME,   NULL      AS "
     "DEL_ARGUMENT,  T.typtype::text AS TYPE_KIND      "},
    {ot::Domain,
     // own: the base type, the default, NOT NULL, the checks (those not validated say so) and a
     // collation of its own
     "SELECT 'DOMAIN', T.typname, N.nspname, 'DOMAIN', T.oid, "
     "pg_catalog.format_type(T.typbasetype, "
     "T.typtypmod) AS BASE_TYPE, T.typdefault AS DEFAULT_VALUE, CASE WHEN T.typnotnull THEN "
     "'○' ELSE '－' END AS NOT_NULL, (SELECT pg_catalog.string_agg(DomCon.conname::pg_catalog.text "
     "|| ' ' || "
     "pg_catalog.pg_get_constraintdef(DomCon.oid), ', ' ORDER BY DomCon.conname) FROM "
     "pg_catalog.pg_constraint DomCon "
     "WHERE DomCon.contypid = T.oid AND DomCon.contype = 'c') AS CHECKS, (SELECT DomCol.collname "
     "FROM pg_catalog.pg_collation DomCol WHERE DomCol.oid = T.typcollation AND T.typcollation <> "
     "(SELECT "
     "DomBas.typcollation FROM pg_catalog.pg_type DomBas WHERE DomBas.oid = T.typbasetype)) AS "
     "COLLATION, "
     "TblRol.rolname AS OWNER, {COMMENT T.oid pg_type} AS Comment ",
     // short
     "SELECT 'DOMAIN', T.typname, N.nspname, 'DOMAIN', TblRol.rolname AS OWNER, "
     "{COMMENT T.oid pg_type} AS Comment ",
     // all kinds
     "SELECT 'DOMAIN'  AS OBJECT_TYPE,   T.typname AS OBJECT_NAME,   N.nspname "
     "AS OBJECT_SCHEMA, 'DOMAIN'  AS OBJECT_TYPE,   T.oid     AS OBJECT_OID,    "
     "NULL      AS TABLE_NAME,    NULL      AS ARGUMENT,      NULL      AS "
     "RETURN_VALUE,  TblRol.rolname AS OWNER,    {COMMENT T.oid pg_type} "
     "AS COMMENTS, 0         AS OBJECT_OID,    NULL      AS TYPE_KIND,     "
     "NULL      AS DUMMY_COL1,    NULL      AS ARG_TBLNAME,   NULL      AS "
     "DEL_ARGUMENT,  NULL      AS TYPE_KIND      "},
    {ot::Trigger,
     // own
     "SELECT 'TRIGGER', TrgInf.tgname, Nms.nspname, 'TRIGGER', TrgInf.oid, "
     "TblInf.relname, Nms.nspname, pg_catalog.pg_get_triggerdef(TrgInf.oid, True) AS "
     "TrgTim, pg_catalog.pg_get_triggerdef(TrgInf.oid, True) AS TrgEve, FncNms.nspname, "
     "FncInf.proname, TblRol.rolname AS OWNER, TrgCom.description, TblInf.relname ",
     // short
     "SELECT 'TRIGGER', TrgInf.tgname, Nms.nspname, 'TRIGGER', TblInf.relname, "
     "TblRol.rolname AS OWNER, TrgCom.description, NULL, NULL, NULL, NULL, "
     "NULL, NULL, TblInf.relname ",
     // all kinds
     "SELECT 'TRIGGER'    AS OBJECT_TYPE,   TrgInf.tgname  AS OBJECT_NAME,   "
     "Nms.nspname    AS OBJECT_SCHEMA, 'TRIGGER'    AS OBJECT_TYPE,   TrgInf.oid     "
     "AS OBJECT_OID,    TblInf.relname AS TABLE_NAME,    NULL           AS "
     "ARGUMENT,      NULL           AS RETURN_VALUE,  TblRol.rolname AS OWNER,         "
     "{COMMENT TrgInf.oid pg_trigger} AS COMMENTS, 0              "
     "AS OBJECT_OID,    NULL           AS TYPE_KIND,     NULL           AS "
     "DUMMY_COL1,    TblInf.relname AS ARG_TBLNAME,   NULL           AS DEL_ARGUMENT,  "
     "NULL           AS TYPE_KIND      "},
    {ot::Rule,
     // own
     " SELECT 'RULE', r.rulename, ns.nspname, 'RULE', r.oid, c.relname, ns.nspname, "
     "CASE ev_type WHEN '1' THEN 'SELECT' WHEN '2' THEN 'UPDATE' WHEN '3' "
     "THEN 'INSERT' WHEN '4' THEN 'DELETE' ELSE '(Unknown)' END AS ev_typename, "
     "CASE is_instead WHEN true THEN 'INSTEAD' ELSE 'ALSO' END AS ev_action, "
     "CASE ev_enabled WHEN 'O' THEN 'Origin' WHEN 'D' THEN 'Disable' WHEN "
     "'R' THEN 'Replica' WHEN 'A' THEN 'Always' ELSE '(Unknown)' END AS "
     "ev_enabledname,TblRol.rolname "
     "AS OWNER,  cm.description, NULL,  c.relname ",
     // short
     " SELECT 'RULE', r.rulename, ns.nspname, 'RULE', c.relname,TblRol.rolname "
     "AS OWNER,  cm.description, NULL, NULL, NULL, NULL, NULL, NULL, c.relname ",
     // all kinds
     " SELECT 'RULE' AS OBJECT_TYPE, r.rulename AS OBJECT_NAME, ns.nspname "
     "AS OBJECT_SCHEMA, 'RULE' AS OBJECT_TYPE, r.oid AS OBJECT_OID, c.relname "
     "AS TABLE_NAME, NULL AS ARGUMENT, NULL AS RETURN_VALUE, TblRol.rolname "
     "AS OWNER, {COMMENT r.oid pg_rewrite} AS COMMENTS,  0 AS OBJECT_OID, "
     "NULL AS TYPE_KIND, NULL AS DUMMY_COL1, c.relname AS ARG_TBLNAME, NULL "
     "AS DEL_ARGUMENT, NULL AS TYPE_KIND "},
    {ot::Sequence,
     // own
     "SELECT 'SEQUENCE', C.relname, N.nspname, 'SEQUENCE', C.oid, '' AS LAST_VALUE "
     ", '' AS MIN, '' AS MAX, '' AS INQ, '' AS CYCLE, '' AS CHACH, TblRol.rolname "
     "AS OWNER, {COMMENT C.oid pg_class} AS Comment ",
     // short
     "SELECT 'SEQUENCE', C.relname, N.nspname, 'SEQUENCE', TblRol.rolname "
     "AS OWNER, {COMMENT C.oid pg_class} AS Comment ",
     // all kinds
     "SELECT 'SEQUENCE' AS OBJECT_TYPE,   C.relname    AS OBJECT_NAME,   N.nspname    "
     "AS OBJECT_SCHEMA, 'SEQUENCE' AS OBJECT_TYPE,   C.oid        AS OBJECT_OID,    "
     "NULL         AS TABLE_NAME,    NULL         AS ARGUMENT,      NULL         "
     "AS RETURN_VALUE,  TblRol.rolname AS OWNER,       {COMMENT C.oid pg_class} AS COMMENTS, 0     "
     "       AS OBJECT_OID,    NULL         "
     "AS TYPE_KIND,     NULL         AS DUMMY_COL1,    NULL         AS ARG_TBLNAME,   "
     "NULL         AS DEL_ARGUMENT,  NULL         AS TYPE_KIND      "},
    {ot::Constraint,
     // own
     "SELECT 'CONSTRAINT',           ConInf.conname,           ConNsp.nspname,           "
     "'CONSTRAINT',           ConInf.oid,               pg_catalog.upper(ConInf.contype) "
     ",   TblInf.relname,           TblNsp.nspname,           TblRol.rolname "
     "AS OWNER,  {COMMENT ConInf.oid pg_constraint} AS Comment, "
     "NULL,                     NULL,                     NULL,                     "
     "TblInf.relname,           {COMMENT ConInf.oid pg_constraint} "
     "AS Comment ",
     // short
     "SELECT 'CONSTRAINT', ConInf.conname, ConNsp.nspname, 'CONSTRAINT', "
     "pg_catalog.upper(ConInf.contype), "
     "TblInf.relname, TblRol.rolname AS OWNER, {COMMENT ConInf.oid pg_constraint} AS Comment, "
     "NULL, NULL, NULL, NULL, NULL, TblInf.relname ",
     // all kinds
     "SELECT 'CONSTRAINT' AS OBJECT_TYPE,   ConInf.conname AS OBJECT_NAME,   "
     "ConNsp.nspname AS OBJECT_SCHEMA, 'CONSTRAINT' AS OBJECT_TYPE,   ConInf.oid     "
     "AS OBJECT_OID,    TblInf.relname AS OBJECT_TYPE,   NULL           AS "
     "ARGUMENT,      NULL           AS RETURN_VALUE,  TblRol.rolname AS OWNER,         "
     "{COMMENT ConInf.oid pg_constraint} AS COMMENTS, 0              "
     "AS OBJECT_OID,    NULL           AS TYPE_KIND,     NULL           AS "
     "DUMMY_COL1,    TblInf.relname AS ARG_TBLNAME,   NULL           AS DEL_ARGUMENT,  "
     "NULL           AS TYPE_KIND      "},
    {ot::MView,
     // own
     "SELECT 'MATERIALIZED VIEW' AS OBJECT_TYPE, TblInf.relname AS TABLE_NAME, "
     "TblNsp.nspname AS TABLE_SCHEMA, 'MATERIALIZED VIEW' AS OBJECT_TYPE, "
     "TblInf.oid AS TABLE_OID, TblRol.rolname AS OWNER, {COMMENT TblInf.oid pg_class} AS COMMENTS ",
     // short
     "SELECT 'MATERIALIZED VIEW' AS OBJECT_TYPE, TblInf.relname AS TABLE_NAME, "
     "TblNsp.nspname AS TABLE_SCHEMA, 'MATERIALIZED VIEW' AS OBJECT_TYPE, "
     "TblRol.rolname AS OWNER, {COMMENT TblInf.oid pg_class} AS "
     "COMMENTS ",
     // all kinds
     "SELECT 'MATERIALIZED VIEW'       AS OBJECT_TYPE,   TblInf.relname AS "
     "OBJECT_NAME,   TblNsp.nspname AS OBJECT_SCHEMA, 'MATERIALIZED VIEW'       "
     "AS OBJECT_TYPE,   TblInf.oid     AS OBJECT_OID,    NULL           AS "
     "TABLE_NAME,    NULL           AS ARGUMENT,      NULL           AS RETURN_VALUE,  "
     "TblRol.rolname AS OWNER,         {COMMENT TblInf.oid pg_class} "
     "AS COMMENTS, 0              AS OBJECT_OID,    NULL           AS TYPE_KIND,     "
     "NULL           AS DUMMY_COL1,    NULL           AS ARG_TBLNAME,   NULL           "
     "AS DEL_ARGUMENT,  NULL           AS TYPE_KIND      "},
    {ot::Package,
     // own
     "SELECT 'PACKAGE' AS \"OBJ_TYPE\", pac.pkgname AS \"OBJ_NAME\", Nms.nspname "
     "AS \"OBJ_SCHEMA_NAME\", 'PACKAGE' AS \"OBJ_TYPE_NAME\", pac.oid::int8, "
     "TblRol.rolname AS \"OWNER_NAME\", {COMMENT pac.oid pg_namespace} "
     "AS \"COMMENT\" ",
     // short
     "SELECT 'PACKAGE'      AS OBJECT_TYPE, pac.pkgname      AS PACKAGE_NAME, "
     "Nms.nspname      AS PACKAGE_SCHEMA, 'PACKAGE'      AS OBJECT_TYPE, TblRol.rolname   "
     "AS OWNER, {COMMENT pac.oid pg_namespace} AS COMMENTS ",
     // all kinds
     "SELECT 'PACKAGE'  AS OBJECT_TYPE,   pac.pkgname AS OBJECT_NAME,   Nms.nspname "
     "AS OBJECT_SCHEMA, 'PACKAGE'  AS OBJECT_TYPE,   pac.oid::int8     AS "
     "OBJECT_OID,    NULL      AS TABLE_NAME,    NULL      AS ARGUMENT,      "
     "NULL      AS RETURN_VALUE,  TblRol.rolname AS OWNER,    {COMMENT pac.oid pg_namespace} AS "
     "COMMENTS, pac.oid::int8  AS OBJECT_OID,    NULL      "
     "AS TYPE_KIND,     NULL      AS DUMMY_COL1,    NULL      AS ARG_TBLNAME,   "
     "NULL      AS DEL_ARGUMENT,  NULL      AS TYPE_KIND      "},
    {ot::Synonym,
     // own
     "SELECT 'SYNONYM'      AS OBJECT_TYPE, Syn.synname      AS SYNONYM_NAME, "
     "Nms.nspname      AS SYNONYM_SCHEMA, 'SYNONYM'      AS OBJECT_TYPE, Syn.oid          "
     "AS TABLE_OID, Syn.synobjname   AS TABLE_NAME, Syn.synobjschema AS TABLE_SCHEMA, "
     "Syn.synlink      AS DBLINK, TblRol.rolname   AS OWNER, {COMMENT Syn.oid pg_class} AS "
     "COMMENTS ",
     // short
     "SELECT 'SYNONYM'      AS OBJECT_TYPE, Syn.synname      AS SYNONYM_NAME, "
     "Nms.nspname      AS SYNONYM_SCHEMA, 'SYNONYM'      AS OBJECT_TYPE, Syn.synobjname   "
     "AS TABLE_NAME, TblRol.rolname   AS OWNER, {COMMENT Syn.oid pg_class} "
     "AS COMMENTS ",
     // all kinds
     "SELECT 'SYNONYM'    AS OBJECT_TYPE,   Syn.synname    AS OBJECT_NAME,   "
     "Nms.nspname    AS OBJECT_SCHEMA, 'SYNONYM'    AS OBJECT_TYPE,   Syn.oid        "
     "AS OBJECT_OID,    Syn.synobjname AS TABLE_NAME,    NULL           AS "
     "ARGUMENT,      NULL           AS RETURN_VALUE,  TblRol.rolname AS OWNER,       "
     "{COMMENT Syn.oid pg_class} AS COMMENTS, 0              AS "
     "OBJECT_OID,    NULL           AS TYPE_KIND,     NULL           AS DUMMY_COL1,    "
     "NULL           AS ARG_TBLNAME,   NULL           AS DEL_ARGUMENT,  NULL           "
     "AS TYPE_KIND      "},
};

#undef TABLE_SIZE
#undef INDEX_SIZE
#undef SIZE_OF

const TKindSelects* SelectsOf(int Code) {
  for (const TKindSelects& selects : kSelects)
    if (selects.Code == Code) return &selects;
  return nullptr;
}
}  // namespace

namespace {

constexpr Qt::Alignment L = Qt::AlignLeft;
constexpr Qt::Alignment R = Qt::AlignRight;
constexpr Qt::Alignment C = Qt::AlignHCenter;

// The columns of the schema and of the name of each kind, which the filters test.
struct TFilterColumns {
  const char* Schema;  // nullptr for triggers: they test the schema of their table or view
  const char* Name;
};

TFilterColumns FilterColumns(int Code) {
  switch (Code) {
    case ot::Table:
    case ot::View:
    case ot::MView:
      return {"TblNsp.nspname", "TblInf.relname"};
    case ot::Index:
    case ot::Sequence:
      return {"N.nspname", "C.relname"};
    case ot::Procedure:
    case ot::Function:
    case ot::Aggregate:
      return {"Nms.nspname", "Prc.proname"};
    case ot::Package:
      return {"Nms.nspname", "pac.pkgname"};
    case ot::Type:
    case ot::Domain:
      return {"N.nspname", "T.typname"};
    case ot::Trigger:
      return {nullptr, "TrgInf.tgname"};
    case ot::Synonym:
      return {"Nms.nspname", "Syn.synname"};
    case ot::Constraint:
      return {"ConNsp.nspname", "ConInf.conname"};
    case ot::Rule:
      return {"ns.nspname", "r.rulename"};
    default:
      return {nullptr, nullptr};
  }
}

bool IsListKind(int Code) {
  return ObjectListKinds().contains(Code);
}

// The folded tree node of the temporary schemas of every session: the list shows each schema
// whose name begins with it. No user's schema can be named so: "pg_" begins only the server's.
bool IsTemporarySchemaNode(const QString& Schema) {
  return Schema == u"pg_temp" || Schema == u"pg_toast_temp";
}

// The schema condition and its parameters; empty for every schema. A schema is compared by
// equality: its name is no pattern.
QString SchemaCondition(const TObjectListFilter& Filter, QList<QPair<QString, QString>>& Params) {
  if (Filter.Schemas.isEmpty()) {
    if (!Filter.Schema) return QString();
    if (IsTemporarySchemaNode(*Filter.Schema)) {
      Params.append({QStringLiteral("SCHEMA"), EscapeLikePattern(*Filter.Schema) + u'%'});
      return QStringLiteral("LIKE :SCHEMA::pg_catalog.text");
    }
    Params.append({QStringLiteral("SCHEMA"), *Filter.Schema});
    return QStringLiteral("= :SCHEMA");
  }
  QStringList markers;
  for (int i = 0; i < Filter.Schemas.size(); ++i) {
    const QString name = QStringLiteral("SCHEMA%1").arg(i + 1);
    markers.append(u':' + name);
    Params.append({name, Filter.Schemas[i]});
  }
  return QStringLiteral("IN (") + markers.join(u',') + u')';
}

// Whether a table or index row is a partitioned one ('p') or a partition ('c'), or neither
// (''), as the statement's last column; partitions came with PostgreSQL 10.
QString PartitionMark(int Code, int DBVer) {
  if (DBVer < 100000) return QStringLiteral("''");
  const QString alias = Code == ot::Table ? QStringLiteral("TblInf") : QStringLiteral("C");
  return QStringLiteral(
             "CASE WHEN %1.relkind IN ('p', 'I') THEN 'p' WHEN %1.relispartition "
             "THEN 'c' ELSE '' END")
      .arg(alias);
}

// The type keyword a table or index row shows: partitioned tables and indexes and their
// partitions are told apart from the plain ones (partitions came with PostgreSQL 10). The row's
// kind, the first column, stays TABLE or INDEX: each opens, scripts and acts as one.
QString ShownTypeKeyword(int Code, int DBVer) {
  if (DBVer < 100000) return QString();
  if (Code == ot::Table)
    return QStringLiteral(
        "CASE WHEN TblInf.relkind = 'p' THEN 'PARTITIONED TABLE' WHEN TblInf.relispartition "
        "THEN 'TABLE PARTITION' ELSE 'TABLE' END");
  return QStringLiteral(
      "CASE WHEN C.relkind = 'I' THEN 'PARTITIONED INDEX' WHEN C.relispartition THEN "
      "'INDEX PARTITION' ELSE 'INDEX' END");
}

// The comments of the select list, written there as {COMMENT alias.oid catalog}, read by a
// subquery on pg_description (CommentOf): the catalog's comment functions would run a statement
// of their own for each row, which for a list of tens of thousands of objects costs more than the
// rest of the list, and before PostgreSQL 14 resolve their operators by the session's search
// path. (A join instead would let the planner change the order of the rows, which the list keeps
// where captions are equal.) A placeholder left over would be refused by the server's parser.
void ReadCommentsDirectly(QString& Select) {
  static const QRegularExpression placeholder(
      QStringLiteral(R"(\{COMMENT ([A-Za-z_][A-Za-z_0-9]*\.oid) (pg_[a-z_]+)\})"));
  for (QRegularExpressionMatch m = placeholder.match(Select); m.hasMatch();
       m = placeholder.match(Select, m.capturedStart()))
    Select.replace(m.capturedStart(), m.capturedLength(),
                   CommentOf(m.captured(1), m.captured(2).toLatin1().constData()));
}

// One kind's statement: select list, catalog FROM part, a blank and the WHERE part with the
// filters. Table and index rows end with their partition mark: a column of its own in the lists
// of one kind, the last column (the type kind, empty for them) in the list of all kinds.
QString KindStatement(int Code, TObjectListLayout Layout, int DBVer, bool IsEDB,
                      const QString& SchemaCond) {
  QString from, where;
  // Routines need the EnterpriseDB flag to tell procedures from functions on servers before 11.
  const bool routine = Code == ot::Function || Code == ot::Procedure;
  GetCatalogFromClause(Code, from, where, DBVer, IsEDB && routine);
  AppendListedObjectCondition(Code, where, DBVer);
  // The members of extensions are listed, marked with their extension's name: the last column,
  // after a table's or index's partition mark.
  QString select = ObjectListSelect(Code, Layout).trimmed();
  if (Code == ot::Table || Code == ot::Index) {
    // The fourth column is the type keyword shown, the first the row's kind.
    const QString shown = ShownTypeKeyword(Code, DBVer);
    const QString keyword = u'\'' + ObjectTypeToName(Code) + u'\'';
    const qsizetype fourth = select.indexOf(keyword, select.indexOf(keyword) + 1);
    if (!shown.isEmpty() && fourth > 0) select.replace(fourth, keyword.size(), shown);
    const QString mark = PartitionMark(Code, DBVer);
    if (Layout == TObjectListLayout::AllKindsList)
      select.replace(select.lastIndexOf(QLatin1String("NULL")), 4, u'(' + mark + u')');
    else
      select += QStringLiteral(", ") + mark + QStringLiteral(" AS PARTITION_MARK");
  }
  ReadCommentsDirectly(select);
  return select + QStringLiteral(", ") + ExtensionMemberColumn(Code, DBVer) +
         QStringLiteral(" AS EXTENSION_NAME ") + from + ExtensionMemberJoin(Code, DBVer) + u' ' +
         AppendObjectListFilter(Code, where, SchemaCond, QStringLiteral(":NAME"));
}

}  // namespace

const QList<int>& ObjectListKinds() {
  static const QList<int> kinds{ot::Table,      ot::Index,   ot::View,     ot::Function,
                                ot::Procedure,  ot::Package, ot::Type,     ot::Domain,
                                ot::Trigger,    ot::Rule,    ot::Sequence, ot::Synonym,
                                ot::Constraint, ot::MView,   ot::Aggregate};
  return kinds;
}

bool ObjectKindOnServer(int Code, int DBVer, bool IsEDB) {
  switch (Code) {
    case ot::Procedure:
      return IsEDB || DBVer > 109999;
    case ot::Package:
    case ot::Synonym:
      return IsEDB;
    case ot::MView:
      return DBVer > 90299;
    case ot::Aggregate:
      return DBVer > 90399;
    default:
      return IsListKind(Code);
  }
}

TObjectListLayout ObjectListLayout(const QString& Kind, bool TreeData) {
  if (Kind == AllObjectKinds) return TObjectListLayout::AllKindsList;
  return TreeData ? TObjectListLayout::KindList : TObjectListLayout::ShortKindList;
}

QString ObjectListViewType(const QString& Kind, bool TreeData) {
  return ObjectListLayout(Kind, TreeData) == TObjectListLayout::KindList ? Kind
                                                                         : QStringLiteral("SOURCE");
}

QList<TObjectListColumn> ObjectListColumns(const QString& Kind, bool TreeData) {
  using Cols = QList<TObjectListColumn>;
  const TObjectListColumn name{u"オブジェクト名"_s, 200, L};
  const TObjectListColumn schema{u"スキーマ"_s, 100, L};
  const TObjectListColumn type{u"タイプ"_s, 140, L};
  const TObjectListColumn owner{u"作成者"_s, 100, L};
  const TObjectListColumn comment{u"コメント"_s, 200, L};

  if (Kind == AllObjectKinds) {
    Cols cols{name, schema, type};
    if (TreeData) cols.append({u"OID"_s, 100, L});
    cols.append(
        {{u"テーブル名"_s, 140, L}, {u"引数"_s, 140, L}, {u"戻り値"_s, 140, L}, owner, comment});
    return cols;
  }

  const int code = NameToObjectType(Kind);
  if (!IsListKind(code)) return {};

  if (!TreeData) {
    switch (code) {
      case ot::Function:
      case ot::Procedure:
      case ot::Aggregate:
        return {name, schema, type, {u"引数"_s, 140, L}, {u"戻り値"_s, 140, L}, owner, comment};
      case ot::Trigger:
      case ot::Rule:
        return {name, schema, type, {u"テーブル名"_s, 200, L}, owner, comment};
      case ot::Constraint:
        // The second "タイプ" is the constraint's type letter.
        return {name, schema, type, type, {u"テーブル名"_s, 200, L}, owner, comment};
      case ot::Synonym:
        return {name, schema, type, {u"参照名"_s, 140, L}, owner, comment};
      default:
        return {name, schema, type, owner, comment};
    }
  }

  // The tree's lists: the name, schema, type and OID first, the kind's own columns, then the
  // owner and (for every kind but rules) the comment.
  const TObjectListColumn oid{u"OID"_s, 100, R};
  const auto tree = [&](std::initializer_list<TObjectListColumn> own,
                        const TObjectListColumn& last) {
    Cols cols{name, schema, type, oid};
    cols.append(own);
    cols.append({owner, last});
    return cols;
  };
  const TObjectListColumn tableName{u"テーブル名"_s, 140, L};
  const TObjectListColumn tableSchema{u"テーブルスキーマ"_s, 140, L};
  switch (code) {
    case ot::Table:
      return tree({{u"テーブルスペース"_s, 140, L},
                   {u"サイズ(KB)"_s, 140, R},
                   {u"インデックス"_s, 100, C},
                   {u"トリガー"_s, 80, C},
                   {u"ルール"_s, 80, C},
                   {u"継承"_s, 80, C}},
                  comment);
    case ot::Index:
      return tree(
          {{u"テーブルスペース"_s, 140, L}, {u"サイズ(KB)"_s, 120, R}, tableName, tableSchema},
          comment);
    case ot::Function:
    case ot::Procedure:
    case ot::Aggregate:
      return tree({{u"引数"_s, 100, L}, {u"戻り値"_s, 100, L}}, comment);
    case ot::Type:
      return tree({{u"タイプ種別"_s, 100, L}}, comment);
    case ot::Domain:
      return tree({{u"基本データ型"_s, 140, L},
                   {u"デフォルト"_s, 120, L},
                   {u"NOT NULL"_s, 80, C},
                   {u"チェック制約"_s, 200, L},
                   {u"照合順序"_s, 100, L}},
                  comment);
    case ot::Trigger:
      return tree({tableName,
                   tableSchema,
                   {u"タイミング"_s, 100, L},
                   {u"イベント"_s, 100, L},
                   {u"ﾌｧﾝｸｼｮﾝｽｷｰﾏ"_s, 140, L},
                   {u"使用ファンクション"_s, 140, L}},
                  comment);
    case ot::Rule:
      return tree({tableName,
                   tableSchema,
                   {u"イベント"_s, 100, L},
                   {u"動作種別"_s, 100, L},
                   {u"制御"_s, 100, L}},
                  {u"コメント"_s, 140, L});
    case ot::Sequence:
      return tree({{u"現在値"_s, 100, R},
                   {u"最小値"_s, 100, R},
                   {u"最大値"_s, 100, R},
                   {u"増分"_s, 100, R},
                   {u"サイクル"_s, 100, R},
                   {u"キャッシュ"_s, 100, R}},
                  comment);
    case ot::Constraint:
      return tree({{u"制約種別"_s, 100, L}, tableName, tableSchema}, comment);
    case ot::Synonym:
      return tree({{u"参照名"_s, 100, L}, {u"参照スキーマ"_s, 200, L}, {u"参照DBリンク"_s, 100, L}},
                  comment);
    default:  // views, materialized views, packages
      return tree({}, comment);
  }
}

QString ObjectListSelect(int Code, TObjectListLayout Layout) {
  const TKindSelects* selects = SelectsOf(Code);
  if (!selects) return QString();
  const char* text = nullptr;
  switch (Layout) {
    case TObjectListLayout::KindList:
      text = selects->Kind;
      break;
    case TObjectListLayout::ShortKindList:
      text = selects->Short;
      break;
    case TObjectListLayout::AllKindsList:
      text = selects->All;
      break;
  }
  if (!text) return QString();
  const QString select = QString::fromUtf8(text);
  return selects->Word ? select.arg(QLatin1String(selects->Word)) : select;
}

QString AppendObjectListFilter(int Code, const QString& WhereText, const QString& SchemaCondition,
                               const QString& NameParam) {
  const TFilterColumns cols = FilterColumns(Code);
  if (!cols.Name) return WhereText;
  QString where = WhereText;
  const auto lead = [&where] {
    return where.isEmpty() ? QStringLiteral("WHERE ") : QStringLiteral("AND   ");
  };
  if (SchemaCondition.isEmpty()) {
    // Every schema: no condition at all.
  } else if (Code == ot::Trigger) {
    where += u' ' + lead() + u'(';
    where += QStringLiteral("             TblShe.schemaname ") + SchemaCondition;
    where += QStringLiteral("         OR  VieShe.schemaname ") + SchemaCondition;
    where += QStringLiteral("       )");
  } else {
    where += u' ' + lead() + QLatin1String(cols.Schema) + u' ' + SchemaCondition;
  }
  where += u' ' + lead() + QLatin1String(cols.Name) + QStringLiteral(" LIKE ") + NameParam +
           QStringLiteral("::pg_catalog.text");
  return where;
}

TObjectListStatement ObjectListStatement(const QString& Kind, bool TreeData, int DBVer, bool IsEDB,
                                         const TObjectListFilter& Filter) {
  TObjectListStatement st;
  const TObjectListLayout layout = ObjectListLayout(Kind, TreeData);
  QList<int> codes;
  if (layout == TObjectListLayout::AllKindsList) {
    for (int code : ObjectListKinds())
      if (ObjectKindOnServer(code, DBVer, IsEDB)) codes.append(code);
  } else {
    const int code = NameToObjectType(Kind);
    if (!ObjectKindOnServer(code, DBVer, IsEDB)) return st;
    codes.append(code);
  }
  const QString schemaCond = SchemaCondition(Filter, st.Params);
  st.Params.append({QStringLiteral("NAME"), Filter.NamePattern});
  QStringList parts;
  for (int code : codes) parts.append(KindStatement(code, layout, DBVer, IsEDB, schemaCond));
  st.SQL = parts.join(QStringLiteral("\nUNION ALL\n"));
  return st;
}

QString TypeLookupSQL() {
  return QStringLiteral(
      " SELECT  TY.oid,        TY.typname,        NA.nspname FROM    pg_catalog.pg_type TY LEFT "
      "JOIN "
      "pg_catalog.pg_namespace NA ON TY.typnamespace = NA.oid ORDER BY TY.oid");
}

TObjectListStatement SequenceValuesStatement(int DBVer, const TObjectListFilter& Filter) {
  TObjectListStatement st;
  if (DBVer < 100000) return st;
  const QString schemaCond = SchemaCondition(Filter, st.Params);
  st.Params.append({QStringLiteral("NAME"), Filter.NamePattern});
  st.SQL = QStringLiteral(
               "SELECT schemaname, sequencename, last_value, min_value, max_value, "
               "increment_by, CASE WHEN cycle THEN 'YES' ELSE 'NO' END CYCLED, cache_size "
               "FROM pg_catalog.pg_sequences WHERE ") +
           (schemaCond.isEmpty()
                ? QString()
                : QStringLiteral("schemaname ") + schemaCond + QStringLiteral(" AND ")) +
           QStringLiteral("sequencename LIKE :NAME::pg_catalog.text");
  return st;
}

QString SequenceValuesRowSQL(const QString& Schema, const QString& Name) {
  return QStringLiteral(
             "SELECT last_value, min_value, max_value, increment_by, CASE WHEN is_cycled THEN "
             "'YES' ELSE 'NO' END CYCLED, cache_value FROM ") +
         QuoteObjectName(Schema) + u'.' + QuoteObjectName(Name);
}

void OpenObjectListQuery(TFDQuery& Query, const TObjectListStatement& Statement) {
  Query.Close();
  Query.ResourceOptions.ParamCreate = true;
  Query.UpdateOptions.ReadOnly = true;
  Query.SQL.SetText(Statement.SQL);
  for (const auto& [name, value] : Statement.Params) Query.ParamByName(name).SetAsString(value);
  Query.Open();
}

QStringList CurrentRowValues(const TFDQuery& Query) {
  QStringList values;
  const int n = Query.FieldCount();
  values.reserve(n);
  for (int i = 0; i < n; ++i) values.append(Query.Fields()[i]->AsString());
  return values;
}

namespace workspace {

const QStringList& TRowTexts::Read(const TFDQuery& Query) {
  const int n = Query.FieldCount();
  if (int(columns_.size()) != n) {
    columns_.assign(size_t(n), {});
    values_ = QStringList(n);
  }
  for (int i = 0; i < n; ++i) {
    const fd::CellView cell = Query.CurrentCell(i);
    TColumn& column = columns_[size_t(i)];
    // A field's text is a function of its bytes (its kind is the column's): the same bytes as
    // the record before give the same text.
    const bool same = cell.null ? column.null
                                : !column.null && column.raw.size() == size_t(cell.length) &&
                                      std::memcmp(column.raw.data(), cell.data, column.raw.size()) == 0;
    if (same) continue;
    column.null = cell.null;
    if (cell.null)
      column.raw.clear();
    else
      column.raw.assign(cell.data, size_t(cell.length));
    values_[i] = Query.Fields()[i]->AsString();
  }
  return values_;
}

}  // namespace workspace
