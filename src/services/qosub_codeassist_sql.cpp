// The catalog statements of the code assist.
#include "services/qosub_catalog.h"
#include "services/qosub_codeassist.h"
#include "services/qosub_objtype.h"
#include "services/qosub_readscope.h"

#include <initializer_list>

namespace {

// Each piece after one blank.
void Add(QString& Text, std::initializer_list<const char*> Pieces) {
  // The blank in front of every piece keeps neighbouring fragments apart, so pieces need no
  // trailing blank and the finished text starts with one.
  for (const char* piece : Pieces) {
    Text += u' ';
    Text += QString::fromLatin1(piece);
  }
}

// Each piece after a comma.
void AddAfterComma(QString& Text, std::initializer_list<const char*> Pieces) {
  // Nothing is put between the comma and the piece; the select-list pieces bring their own leading
  // blanks.
  for (const char* piece : Pieces) {
    Text += u',';
    Text += QString::fromLatin1(piece);
  }
}

// The owner condition of a catalog: its first form continues a WHERE clause of the catalog,
// its second begins one.
struct TOwnerCondition {
  // Both forms must state the same condition, since AddCatalog picks one by whether the catalog
  // already has a WHERE text.
  const char* And;
  const char* Where;
};

// The name before nspname is an alias that has to occur in the FROM text GetCatalogFromClause
// returns for the catalog; pairing a catalog with the wrong constant makes a statement the server
// rejects.
constexpr TOwnerCondition kTblNsp{"AND    TblNsp.nspname    =   :OWNER",
                                  "WHERE  TblNsp.nspname    =   :OWNER"};
constexpr TOwnerCondition kN{"AND    N.nspname   =   :OWNER", "WHERE  N.nspname   =   :OWNER"};
constexpr TOwnerCondition kNms{"AND    Nms.nspname   =   :OWNER",
                               "WHERE  Nms.nspname   =   :OWNER"};
constexpr TOwnerCondition kConNsp{"AND    ConNsp.nspname    =   :OWNER",
                                  "WHERE  ConNsp.nspname    =   :OWNER"};
constexpr TOwnerCondition kNs{"AND    ns.nspname    =   :OWNER", "WHERE  ns.nspname    =   :OWNER"};
constexpr TOwnerCondition kNsp{"AND    Nsp.nspname   =   :OWNER",
                               "WHERE  Nsp.nspname   =   :OWNER"};

// The catalog's FROM and WHERE texts, each like a piece.
void AddClauses(QString& Text, const QString& From, const QString& Where) {
  Text += u' ' + From;
  // An empty condition adds nothing, and the callers then open the WHERE clause themselves.
  if (!Where.isEmpty()) Text += u' ' + Where;
}

// FROM and WHERE of catalog Code, then the owner condition in the form that fits.
void AddCatalog(QString& Text, int Code, int ServerVersion, bool IsEDB,
                const TOwnerCondition& Owner) {
  QString from, where;
  GetCatalogFromClause(Code, from, where, ServerVersion, IsEDB);
  AddClauses(Text, from, where);
  // After this line the statement is sure to have a WHERE clause, which is why the name conditions
  // that callers append can always start with AND.
  Add(Text, {where.isEmpty() ? Owner.Where : Owner.And});
}

// The trigger catalog's owner condition: the trigger's table or view lies in the schema.
void AddTriggerCatalog(QString& Text, int ServerVersion) {
  QString from, where;
  GetCatalogFromClause(ot::Trigger, from, where, ServerVersion, false);
  AddClauses(Text, from, where);
  // The brackets matter because AND binds tighter than OR. Without them the name condition added
  // by TriggerLookup would apply to the view half only, and any trigger on a table of the schema
  // would count as a match.
  Add(Text,
      {where.isEmpty() ? "WHERE  (" : "AND    (", "             TblShe.schemaname   =   :OWNER",
       "         OR  VieShe.schemaname   =   :OWNER", "       )"});
}

QString NameLookup(std::initializer_list<const char*> Select, int Code, bool CatalogEDB,
                   int ServerVersion, const TOwnerCondition& Owner, const char* NameCondition) {
  QString text;
  Add(text, Select);
  // The owner condition has to come before the name condition: LookupFinds sends the owner and the
  // name by position, so swapping these two steps would swap the values.
  AddCatalog(text, Code, ServerVersion, CatalogEDB, Owner);
  Add(text, {NameCondition});
  return text;
}

QString SchemaLookup() {
  QString text;
  // The backslash makes the underscore literal, so "pg_toast" is left out while "pgdata" stays;
  // the OR then lets pg_catalog back in. The brackets keep the name condition in force for both
  // halves. There is a single parameter, so Classify passes the name without an owner.
  Add(text,
      {"SELECT nspname", "FROM   pg_catalog.pg_namespace", "WHERE  (",
       "             NOT(nspname LIKE 'pg\\_%'::pg_catalog.text)",
       "         OR  nspname = 'pg_catalog'", "       )", "AND    nspname           =   :SCHNM"});
  return text;
}

QString TriggerLookup(int ServerVersion) {
  QString text;
  Add(text, {"SELECT DISTINCT", "       TrgInf.tgname"});
  // The owner is mentioned twice in this condition but has to count as one parameter, because
  // LookupFinds gives the trigger name to the second one.
  AddTriggerCatalog(text, ServerVersion);
  Add(text, {"AND    TrgInf.tgname   =   :TRGNM"});
  return text;
}

// ---- the objects of a schema ----

struct TObjectBlock {
  // Starts either with SELECT or with a blank. A leading blank tells AddBlock to write SELECT
  // DISTINCT in front, so the spacing here is not just layout.
  const char* Select;
  // Goes into the result as a quoted literal and is the word CodeAssistObjectImage looks up to
  // find the picture.
  const char* TypeWord;
  // Closes the quote opened before the type word and names the result column.
  const char* Closing;
  // The rank of the kind in the finished list, which is sorted by it before the name.
  const char* Number;
  // Selects the FROM and WHERE texts; Select and Owner must use the aliases those texts define.
  int Code;
  bool CatalogEDB;  // the catalog is read with the EnterpriseDB flag
  TOwnerCondition Owner;
};

constexpr TOwnerCondition kBlockN{"AND    N.nspname         =   :OWNER",
                                  "WHERE  N.nspname         =   :OWNER"};
constexpr TOwnerCondition kBlockNms{"AND    Nms.nspname       =   :OWNER",
                                    "WHERE  Nms.nspname       =   :OWNER"};
// Trigger names are reached through the table or the view that carries them, so both schemas are
// tested, in brackets to hold the OR together behind an AND.
constexpr TOwnerCondition kBlockTrigger{
    "AND    (TblShe.schemaname = :OWNER OR VieShe.schemaname = :OWNER)",
    "WHERE  (TblShe.schemaname = :OWNER OR VieShe.schemaname = :OWNER)"};
constexpr TOwnerCondition kBlockNs{"AND    ns.nspname        =   :OWNER",
                                   "WHERE  ns.nspname        =   :OWNER"};
constexpr TOwnerCondition kBlockNsp{"AND    Nsp.nspname       =   :OWNER",
                                    "WHERE  Nsp.nspname       =   :OWNER"};

void AddBlock(QString& Text, const TObjectBlock& Block, bool First, int ServerVersion, bool IsEDB) {
  // The first block gets neither UNION ALL nor the DISTINCT test, so it has to bring its own
  // SELECT, as the table block does.
  if (!First) {
    Add(Text, {"UNION ALL"});
    // Function overloads share one name, and DISTINCT folds them into one candidate. It works
    // inside its own block only: UNION ALL keeps a name that turns up again under another kind.
    if (Block.Select[0] == ' ') Add(Text, {"SELECT DISTINCT"});
  }
  Add(Text, {Block.Select});
  // For the table block this gives ",       'TABLE'  AS ObjTyp", and the rank follows as the third
  // column. The branches of a UNION must agree in number and order of columns, so every block is
  // built through here.
  Text += QStringLiteral(",       '") + QString::fromLatin1(Block.TypeWord) +
          QString::fromLatin1(Block.Closing);
  AddAfterComma(Text, {Block.Number});
  // Both flags are needed: the block must ask for the EnterpriseDB form of its catalog and the
  // server must be EnterpriseDB.
  AddCatalog(Text, Block.Code, ServerVersion, Block.CatalogEDB && IsEDB, Block.Owner);
}

QString ObjectListSQL(bool IsEDB, int ServerVersion) {
  const TObjectBlock table{"SELECT TblInf.relname    AS ObjNm",
                           "TABLE",
                           "'  AS ObjTyp",
                           "       1                 AS ObjNo",
                           ot::Table,
                           false,
                           kTblNsp};
  const TObjectBlock view{"SELECT TblInf.relname    AS ObjNm",
                          "VIEW",
                          "'  AS ObjTyp",
                          "       2                 AS ObjNo",
                          ot::View,
                          false,
                          kTblNsp};
  const TObjectBlock index{"SELECT C.relname         AS ObjNm",
                           "INDEX",
                           "'  AS ObjTyp",
                           "       3                 AS ObjNo",
                           ot::Index,
                           false,
                           kBlockN};
  const TObjectBlock function{"       Prc.proname       AS ObjNm",
                              "FUNCTION",
                              "'  AS ObjTyp",
                              "       4                 AS ObjNo",
                              ot::Function,
                              true,
                              kBlockNms};
  // Functions, procedures and packages share rank 4, so the final sort mixes them by name instead
  // of listing one kind after the other.
  const TObjectBlock procedure{"       Prc.proname       AS ObjNm",
                               "PROCEDURE",
                               "'  AS ObjTyp",
                               "       4                 AS ObjNo",
                               ot::Procedure,
                               true,
                               kBlockNms};
  const TObjectBlock package{"       pac.pkgname       AS ObjNm",
                             "PACKAGE",
                             "'  AS ObjTyp",
                             "       4                 AS ObjNo",
                             ot::Package,
                             true,
                             kBlockNms};
  const TObjectBlock type{"SELECT T.typname         AS ObjNm",
                          "TYPE",
                          "'  AS ObjTyp",
                          "       5                 AS ObjNo",
                          ot::Type,
                          false,
                          kBlockN};
  const TObjectBlock trigger{"       TrgInf.tgname     AS ObjNm",
                             "TRIGGER",
                             "'  AS ObjTyp",
                             "       6                 AS ObjNo",
                             ot::Trigger,
                             false,
                             kBlockTrigger};
  const TObjectBlock sequence{"SELECT C.relname         AS ObjNm",
                              "SEQUENCE",
                              "'  AS ObjTyp",
                              "       7                 AS ObjNo",
                              ot::Sequence,
                              false,
                              kBlockN};
  const TObjectBlock constraint{"SELECT ConInf.conname    AS ObjNm",
                                "CONSTRAINT",
                                "'  AS ObjTyp",
                                "       8                 AS ObjNo",
                                ot::Constraint,
                                false,
                                kConNsp};
  const TObjectBlock rule{"       r.rulename        AS ObjNm",
                          "RULE",
                          "' AS ObjTyp",
                          "       9                 AS ObjNo",
                          ot::Rule,
                          false,
                          kBlockNs};
  const TObjectBlock mview{"SELECT TblInf.relname    AS ObjNm",
                           "MATERIALIZED VIEW",
                           "'  AS ObjTyp",
                           "       10                AS ObjNo",
                           ot::MView,
                           false,
                           kTblNsp};
  const TObjectBlock aggregate{"       Prc.proname       AS ObjNm",
                               "AGGREGATE",
                               "'  AS ObjTyp",
                               "       11                AS ObjNo",
                               ot::Aggregate,
                               false,
                               kBlockNms};
  const TObjectBlock synonym{"       Syn.synname       AS ObjNm",
                             "SYNONYM",
                             "'  AS ObjTyp",
                             "       14                AS ObjNo",
                             ot::Synonym,
                             false,
                             kBlockNms};
  const TObjectBlock dblink{"       Lnk.lnkname       AS ObjNm",
                            "DBLINK",
                            "'  AS ObjTyp",
                            "       15                AS ObjNo",
                            ot::DBLink,
                            true,
                            kBlockNsp};

  QString text;
  // The table block leads because its column aliases name the columns of the whole union;
  // ReadObjectList fetches ObjNm and ObjTyp by these names.
  AddBlock(text, table, true, ServerVersion, IsEDB);
  for (const TObjectBlock* b : {&view, &index, &function})
    AddBlock(text, *b, false, ServerVersion, IsEDB);
  // Procedures exist on PostgreSQL itself from version 11; without them a schema's list would
  // leave out objects a CALL names.
  if (IsEDB || ServerVersion >= 110000) AddBlock(text, procedure, false, ServerVersion, IsEDB);
  if (IsEDB) AddBlock(text, package, false, ServerVersion, IsEDB);
  for (const TObjectBlock* b : {&type, &trigger, &sequence, &constraint, &rule})
    AddBlock(text, *b, false, ServerVersion, IsEDB);
  // The version limits for this block and the next are the ones Classify uses for look-ups 10 and
  // 11; change them in both places, or a name could be listed and then not recognised.
  if (ServerVersion >= 90300) AddBlock(text, mview, false, ServerVersion, IsEDB);
  if (ServerVersion >= 90400) AddBlock(text, aggregate, false, ServerVersion, IsEDB);
  if (IsEDB)
    for (const TObjectBlock* b : {&synonym, &dblink})
      AddBlock(text, *b, false, ServerVersion, IsEDB);
  // Placed after the last branch, the ORDER BY sorts the union as a whole, so it can only refer to
  // result columns: kind rank first, then name.
  Add(text, {"ORDER", "BY     ObjNo"});
  AddAfterComma(text, {"       ObjNm"});
  return text;
}

// ---- columns ----

QString ColumnListSQL(int ServerVersion) {
  QString text;
  // ReadColumnList finds these columns by name, and in a union the first branch decides the names.
  // The order matters as well, because the materialized-view branch below must line up with it.
  Add(text, {"SELECT Col.column_name"});
  AddAfterComma(text, {"       Typ.typname", "       Col.character_maximum_length",
                       "       Col.numeric_precision", "       Col.numeric_scale",
                       "       Col.column_default", "       Dsc.description",
                       "       Att.attnum    AS ORDNO"});
  // The information schema supplies lengths and precision, while pg_attribute supplies the column
  // number and the type. Matching the class by name alone would pair a table with its namesakes in
  // other schemas, hence the extra test on relnamespace. The WHERE conditions on Cls and Att also
  // drop rows for which a LEFT JOIN found no partner.
  Add(text,
      {"FROM   information_schema.columns  AS Col", "LEFT JOIN pg_catalog.pg_namespace   AS Nms",
       " ON  Col.table_schema    =   Nms.nspname", "LEFT JOIN pg_catalog.pg_class       AS Cls",
       " ON  Col.table_name      =   Cls.relname", " AND Nms.oid             =   Cls.relnamespace",
       "LEFT JOIN pg_catalog.pg_attribute   AS Att", " ON  Cls.oid             =   Att.attrelid",
       " AND Col.column_name     =   Att.attname"});
  // Joins the column comments under the alias Dsc that the select list uses; the attribute number
  // picks the comment of the column, not of the table. The text is appended without the blank that
  // Add would write, so it has to begin with its own.
  text += CommentJoin(QStringLiteral("Dsc"), QStringLiteral("Cls.oid"), "pg_class",
                      QStringLiteral("Att.attnum"));
  // Numbers above zero leave out system columns such as ctid. Dropped columns stay in pg_attribute
  // with their flag set, so they have to be filtered out too.
  Add(text, {"LEFT JOIN pg_catalog.pg_type        AS Typ", " ON  Att.atttypid        =   Typ.oid",
             "WHERE  (", "             Cls.relkind =   'r'", "         OR  Cls.relkind =   'v'",
             // Partitioned and foreign tables are tables to the table look-up as well; without
             // them such a table would be recognised and then show no column.
             "         OR  Cls.relkind =   'p'", "         OR  Cls.relkind =   'f'", "       )",
             "AND    Col.table_schema  =   :OWNER", "AND    Col.table_name    =   :TBLNM",
             "AND    Att.attnum        >   0", "AND    Att.attisdropped  =   False"});
  // Materialized views do not appear in information_schema.columns, so their columns come straight
  // from pg_attribute. Relation kind 'm' is not accepted by the first branch, so a column is never
  // listed twice.
  if (ServerVersion >= 90300) {
    Add(text, {"UNION ALL", "SELECT Att2.attname"});
    // Eight columns again, with fixed values where this branch reads no length, default or
    // comment. With a null modifier format_type gives the bare type, so a numeric(10,2) column
    // arrives as "numeric". It also spells some types differently from the first branch:
    // "character varying" here, "varchar" there.
    AddAfterComma(text,
                  {"       pg_catalog.format_type(Att2.atttypid, null)", "       0", "       0",
                   "       0", "       NULL", "       ''", "       Att2.attnum       AS ORDNO"});
    Add(text,
        {"FROM   pg_catalog.pg_class          AS Cls2",
         "LEFT JOIN pg_catalog.pg_namespace   AS Nms2", " ON  Cls2.relnamespace   =   Nms2.oid",
         "LEFT JOIN pg_catalog.pg_attribute   AS Att2",
         " ON  Cls2.oid            =   Att2.attrelid", "WHERE  Cls2.relkind      =   'm'",
         "AND    Nms2.nspname      =   :OWNER", "AND    Cls2.relname      =   :TBLNM",
         "AND    Att2.attnum       >   0", "AND    Att2.attisdropped =   False"});
  }
  // The attribute number keeps the columns in the order of the table definition, not of the
  // alphabet.
  Add(text, {"ORDER", "BY     ORDNO"});
  return text;
}

QString KeyColumnSQL() {
  QString text;
  // The key columns are read from the index behind the constraint: conindid leads to the index,
  // and its attributes are the columns of the key. Att.attnum is therefore the position within the
  // key, so a key on (b, a) lists b first. Type 'p' restricts this to primary keys. ReadColumnList
  // only tests whether a name is among the results, so it does not depend on the order.
  Add(text,
      {"SELECT Att.attname", "FROM   pg_catalog.pg_constraint     AS Con",
       "LEFT JOIN pg_catalog.pg_namespace   AS Nms", " ON  Con.connamespace    =   Nms.oid",
       "LEFT JOIN pg_catalog.pg_class       AS Cls", " ON  Con.conindid        =   Cls.oid",
       "LEFT JOIN pg_catalog.pg_attribute   AS Att", " ON  Cls.oid             =   Att.attrelid",
       "LEFT JOIN pg_catalog.pg_class       AS Cls2", " ON  Con.conrelid        =   Cls2.oid",
       "WHERE  Con.contype\t\t\t  =\t'p'", "AND    Att.attnum        > 0",
       "AND    Nms.nspname       =   :OWNER", "AND    Cls2.relname      =   :TBLNM", "ORDER",
       "BY     Cls2.relname"});
  AddAfterComma(text, {"       Att.attnum"});
  return text;
}

}  // namespace

QString GetObjectLookupSQL(int Kind, bool IsEDB, int ServerVersion) {
  const int v = ServerVersion;
  // Kinds 0 to 15 answer whether a name exists and get their values by position, so the name
  // parameter may be called something different in each text. Kinds 16 to 18 produce lists, and
  // their callers set :OWNER and :TBLNM by name, so those two must keep their names. A new look-up
  // kind also has to be added to Classify before it has an effect.
  switch (Kind) {
    case 0:
      return NameLookup({"SELECT TblInf.relname"}, ot::Table, false, v, kTblNsp,
                        "AND    TblInf.relname    =   :TBLNM");
    case 1:
      return NameLookup({"SELECT TblInf.relname"}, ot::View, false, v, kTblNsp,
                        "AND    TblInf.relname    =   :VIWNM");
    case 2:
      return SchemaLookup();
    case 3:
      return NameLookup({"SELECT C.relname"}, ot::Index, false, v, kN,
                        "AND    C.relname   =   :IDXNM");
    case 4:
      // The flag is passed on here because the function catalog is read differently on
      // EnterpriseDB, just as in the function block of ObjectListSQL.
      return NameLookup({"SELECT DISTINCT", "       Prc.proname"}, ot::Function, IsEDB, v, kNms,
                        "AND    Prc.proname   =   :FNCNM");
    case 5:
      return NameLookup({"SELECT T.typname"}, ot::Type, false, v, kN,
                        "AND    T.typname   =   :TYPNM");
    case 6:
      return TriggerLookup(v);
    case 7:
      return NameLookup({"SELECT C.relname"}, ot::Sequence, false, v, kN,
                        "AND    C.relname   =   :SEQNM");
    case 8:
      return NameLookup({"SELECT ConInf.conname"}, ot::Constraint, false, v, kConNsp,
                        "AND    ConInf.conname    =   :CONNM");
    case 9:
      return NameLookup({"SELECT DISTINCT", "       r.rulename"}, ot::Rule, false, v, kNs,
                        "AND    r.rulename    =   :RULENM");
    case 10:
      return NameLookup({"SELECT TblInf.relname"}, ot::MView, false, v, kTblNsp,
                        "AND    TblInf.relname    =   :MVIWNM");
    case 11:
      // Aggregates can be overloaded like functions, so DISTINCT leaves one row for each name.
      return NameLookup({"SELECT DISTINCT", "       Prc.proname"}, ot::Aggregate, false, v, kNms,
                        "AND    Prc.proname   =   :AGRGNM");
    case 12:
      // Without EnterpriseDB there is nothing to ask, so the text is empty; Classify leaves this
      // kind and the next three out of its lists in that case and never runs the empty text.
      if (!IsEDB) return {};
      return NameLookup({"SELECT DISTINCT", "       Prc.proname"}, ot::Procedure, IsEDB, v, kNms,
                        "AND    Prc.proname   =   :FNCNM");
    case 13:
      if (!IsEDB) return {};
      return NameLookup({"SELECT DISTINCT", "       pac.pkgname"}, ot::Package, IsEDB, v, kNms,
                        "AND    pac.pkgname   =   :FNCNM");
    case 14:
      if (!IsEDB) return {};
      return NameLookup({"SELECT DISTINCT", "       Syn.synname"}, ot::Synonym, false, v, kNms,
                        "AND    Syn.synname   =   :SYNNM");
    case 15:
      if (!IsEDB) return {};
      return NameLookup({"SELECT DISTINCT", "       Lnk.lnkname"}, ot::DBLink, false, v, kNsp,
                        "AND    Lnk.lnkname   =   :SYNNM");
    case 16:
      return ObjectListSQL(IsEDB, v);
    case 17:
      return ColumnListSQL(v);
    case 18:
      return KeyColumnSQL();
    default:
      // An unknown kind gives an empty text instead of an error, so a caller with a wrong number
      // gets no statement to run.
      return {};
  }
}
