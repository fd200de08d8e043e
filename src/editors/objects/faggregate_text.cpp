// The texts of the aggregate editor: the catalog statement, the CREATE AGGREGATE text, the drop
// statement, the skeleton of a new aggregate and the text following the name fields.
#include "editors/objects/faggregate.h"
#include "services/qosub_catalog.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"

namespace {

// The leading blank belongs to the text: it separates the direct arguments from the aggregated
// ones, and no comma stands before it.
const QString kOrderBy = QStringLiteral(" ORDER BY ");

// A function of an option line, as the catalogs name it: schema-qualified when both parts are
// known.
QString FunctionName(const QString& Schema, const QString& Name, bool UseLowerName) {
  if (!Schema.isEmpty() && !Name.isEmpty())
    return QuoteObjectName(Schema, UseLowerName) + u'.' + QuoteObjectName(Name, UseLowerName);
  // Without a schema the bare name is written, and the server finds the function through its
  // search path.
  return QuoteObjectName(Name, UseLowerName);
}

// Turns the one-letter code of pg_aggregate into the keyword of CREATE AGGREGATE. Whatever is
// neither "s" nor "w" becomes READ_ONLY, so callers must sort out an empty code, which older
// servers yield, before calling.
QString Modify(const QString& Code) {
  if (Code == u"s") return QStringLiteral("SHAREABLE");
  if (Code == u"w") return QStringLiteral("READ_WRITE");
  return QStringLiteral("READ_ONLY");
}

}  // namespace

// Builds the statement that ReadAggregateFacts runs, with the oids left as the parameter :OIDS.
// Every server version gets the same 36 columns in the same order, with constants where a catalog
// column does not exist yet. The FROM clause fetched here has to supply the aliases Prc, Agr, Nms
// and TblRol, which the columns and joins use.
QString AggregateQuerySQL(int ServerVersion) {
  QString from, where;
  GetCatalogFromClause(ot::Aggregate, from, where, ServerVersion, false);
  // Every aggregate of the set :OIDS (an oid array) at once.
  where += where.isEmpty() ? QStringLiteral(" WHERE Prc.oid     =   ANY (CAST(:OIDS AS oid[]))")
                           : QStringLiteral(" AND   Prc.oid     =   ANY (CAST(:OIDS AS oid[]))");
  QString sql = QStringLiteral(" SELECT  Prc.proname                           AS OBJECTNAME");
  // Literals with no comma between them merge into one element, so the pieces from CASE to END are
  // a single column. A comma added among them would split the expression and break the statement.
  static const char* const kColumns[] = {
      "        Nms.nspname                           AS SCHEMA",
      "        Prc.oid                               AS OIDNO",
      "        Agr.aggkind                           AS KIND",
      "        Agr.aggnumdirectargs                  AS SORTARGNUM",
      "        PrcSFnc.proname                       AS SFUNCNAME",
      "        NmsSFnc.nspname                       AS SFUNCSCHEMA",
      "        COALESCE(PrcFFnc.proname, '')       AS FINALFUNCNAME",
      "        COALESCE(NmsFFnc.nspname, '')       AS FINALFUNCSCHEMA",
      "        COALESCE(PrcMSFnc.proname, '')      AS MSFUNCNAME",
      "        COALESCE(NmsMSFnc.nspname, '')      AS MSFUNCSCHEMA",
      "        COALESCE(PrcMinVFnc.proname, '')    AS MINVFUNCNAME",
      "        COALESCE(NmsMinVFnc.nspname, '')    AS MINVFUNCSCHEMA",
      "        COALESCE(PrcMFFnc.proname, '')      AS MFINALFUNCNAME",
      "        COALESCE(NmsMFFnc.nspname, '')      AS MFINALFUNCSCHEMA",
      "        Agr.aggfinalextra                     AS FINALFUNCEXTRA",
      "        Agr.aggmfinalextra                    AS MFINALFUNCEXTRA",
      "        COALESCE(Ope.oprname, '')           AS SORTOP",
      "        pg_catalog.format_type(Agr.aggtranstype, null)   AS STYPE",
      "        Agr.aggtransspace                     AS SSPACE",
      "        CASE"
      " "
      "          WHEN Agr.aggmtranstype = 0::pg_catalog.oid THEN ''"
      " "
      "          ELSE pg_catalog.format_type(Agr.aggmtranstype, null)"
      " "
      "        END                                   AS MSTYPE",
      "        Agr.aggmtransspace                    AS MSSPACE",
      // NULL (no initial value) stays apart from '' (an empty one).
      "        Agr.agginitval                        AS INITCOND",
      "        Agr.aggminitval                       AS MINITCOND"};
  for (const char* column : kColumns) sql += u',' + QString::fromUtf8(column);
  // The comment is column 24, the last one before the version-dependent part.
  sql += QStringLiteral(", ") + CommentOf(QStringLiteral("Prc.oid"), "pg_proc") +
         QStringLiteral(" AS COMMENT");
  // Beyond the Part's columns (from 25 on): what later servers add, and who owns the aggregate
  // and how it is named in COMMENT.
  const bool parallel = ServerVersion >= 90600;
  // PostgreSQL has the two finalmodify columns from version 11 on; naming them on an older server
  // would make the whole statement fail.
  const bool modify = ServerVersion >= 110000;
  // Both branches supply seven columns, 25 to 31. The fallback gives six empty names and 'u', the
  // code for parallel unsafe, for which AggregateCreateLines writes no line.
  sql += parallel ? QStringLiteral(
                        ", COALESCE(PrcCFnc.proname, '') AS COMBINEFUNCNAME"
                        ", COALESCE(NmsCFnc.nspname, '') AS COMBINEFUNCSCHEMA"
                        ", COALESCE(PrcSrFnc.proname, '') AS SERIALFUNCNAME"
                        ", COALESCE(NmsSrFnc.nspname, '') AS SERIALFUNCSCHEMA"
                        ", COALESCE(PrcDsFnc.proname, '') AS DESERIALFUNCNAME"
                        ", COALESCE(NmsDsFnc.nspname, '') AS DESERIALFUNCSCHEMA"
                        ", Prc.proparallel::text AS PARALLEL")
                  : QStringLiteral(", '', '', '', '', '', '', 'u'");
  // The empty strings keep columns 32 and 33 in place and make AggregateCreateLines leave out both
  // MODIFY options.
  sql += modify ? QStringLiteral(", Agr.aggfinalmodify::text, Agr.aggmfinalmodify::text")
                : QStringLiteral(", '', ''");
  sql += QStringLiteral(
      ", TblRol.rolname::text AS OWNER"
      ", pg_catalog.pg_get_function_identity_arguments(Prc.oid) AS IDENTITY");
  sql += u' ' + from;
  // Each optional function has oid 0 in pg_aggregate when it is absent and then matches no pg_proc
  // row. LEFT JOIN keeps the aggregate all the same, and COALESCE in the column list turns the
  // missing name into ''. An inner join would drop every aggregate lacking just one of these
  // functions. The entries come in pairs, a table and its ON condition, and the pg_namespace joins
  // need the pg_proc join before them.
  static const char* const kJoins[] = {
      "LEFT JOIN pg_catalog.pg_proc         AS PrcSFnc",
      "  ON  Agr.aggtransfn::pg_catalog.oid            =   PrcSFnc.oid",
      "LEFT JOIN pg_catalog.pg_namespace    AS NmsSFnc",
      "  ON  PrcSFnc.pronamespace      =   NmsSFnc.oid",
      "LEFT JOIN pg_catalog.pg_proc         AS PrcFFnc",
      "  ON  Agr.aggfinalfn::pg_catalog.oid            =   PrcFFnc.oid",
      "LEFT JOIN pg_catalog.pg_namespace    AS NmsFFnc",
      "  ON  PrcFFnc.pronamespace      =   NmsFFnc.oid",
      "LEFT JOIN pg_catalog.pg_proc         AS PrcMSFnc",
      "  ON  Agr.aggmtransfn::pg_catalog.oid           =   PrcMSFnc.oid",
      "LEFT JOIN pg_catalog.pg_namespace    AS NmsMSFnc",
      "  ON  PrcMSFnc.pronamespace     =   NmsMSFnc.oid",
      "LEFT JOIN pg_catalog.pg_proc         AS PrcMinVFnc",
      "  ON  Agr.aggminvtransfn::pg_catalog.oid        =   PrcMinVFnc.oid",
      "LEFT JOIN pg_catalog.pg_namespace    AS NmsMinVFnc",
      "  ON  PrcMinVFnc.pronamespace   =   NmsMinVFnc.oid",
      "LEFT JOIN pg_catalog.pg_proc         AS PrcMFFnc",
      "  ON  Agr.aggmfinalfn::pg_catalog.oid           =   PrcMFFnc.oid",
      "LEFT JOIN pg_catalog.pg_namespace    AS NmsMFFnc",
      "  ON  PrcMFFnc.pronamespace     =   NmsMFFnc.oid",
      "LEFT JOIN pg_catalog.pg_operator     AS Ope",
      "  ON  Agr.aggsortop             =   Ope.oid"};
  for (const char* join : kJoins) sql += u' ' + QString::fromUtf8(join);
  // The condition must be the one that chose the columns above: they name PrcCFnc, PrcSrFnc and
  // PrcDsFnc, which exist only through these joins.
  if (parallel)
    sql += QStringLiteral(
        " LEFT JOIN pg_catalog.pg_proc AS PrcCFnc ON Agr.aggcombinefn::pg_catalog.oid = PrcCFnc.oid"
        " LEFT JOIN pg_catalog.pg_namespace AS NmsCFnc ON PrcCFnc.pronamespace = NmsCFnc.oid"
        " LEFT JOIN pg_catalog.pg_proc AS PrcSrFnc ON Agr.aggserialfn::pg_catalog.oid = "
        "PrcSrFnc.oid"
        " LEFT JOIN pg_catalog.pg_namespace AS NmsSrFnc ON PrcSrFnc.pronamespace = NmsSrFnc.oid"
        " LEFT JOIN pg_catalog.pg_proc AS PrcDsFnc ON Agr.aggdeserialfn::pg_catalog.oid = "
        "PrcDsFnc.oid"
        " LEFT JOIN pg_catalog.pg_namespace AS NmsDsFnc ON PrcDsFnc.pronamespace = NmsDsFnc.oid");
  sql += u' ' + where;
  return sql;
}

// Writes the argument list as CREATE, COMMENT and DROP take it, parentheses included. A direct
// double precision argument followed by an aggregated anyelement gives "(double precision ORDER BY
// anyelement)"; two aggregated arguments after it would be parted by a comma behind a single ORDER
// BY. The aggregated arguments have to come last in Args, as ReadFunctionArguments delivers them.
QString AggregateArgumentText(const FncArgArray& Args, bool UseLowerName) {
  // "()" is no argument list of an aggregate: CREATE, COMMENT and DROP take "(*)".
  if (Args.isEmpty()) return QStringLiteral("(*)");
  QString text = QStringLiteral("(");
  bool ordered = false;
  for (qsizetype i = 0; i < Args.size(); ++i) {
    const TFuncArgument& arg = Args[i];
    if (arg.blnOrder) {
      // The first aggregated argument brings ORDER BY in place of a comma, even when no direct
      // argument precedes it; from the second on, ordered is true and a comma is written.
      text += ordered ? QStringLiteral(", ") : kOrderBy;
      ordered = true;
    } else {
      if (i > 0) text += QStringLiteral(", ");
      // In pg_proc the mode "v" marks the variadic argument. The keyword has to stand before the
      // name.
      if (arg.strMode == u"v") text += QStringLiteral("VARIADIC ");
      if (!arg.strArgName.isEmpty()) text += QuoteObjectName(arg.strArgName, UseLowerName) + u' ';
    }
    // The type name comes from format_type, which quotes and qualifies it where needed. Quoting it
    // again would turn "double precision" into the name of a type that does not exist.
    text += arg.strTypeNaCon;
  }
  return text + u')';
}

// Builds the statement with one option per line. SFUNC comes first and has no comma, and each
// later option brings its own in front, so any of them can be left out without mending the line
// before. Header goes in as it is: the caller has to quote and qualify it. Options whose value is
// the server's default are not written.
QStringList AggregateCreateLines(const QString& Header, const FncArgArray& Args,
                                 const TRecAgrInf& Info, bool UseLowerName) {
  QStringList lines;
  lines << QStringLiteral("CREATE AGGREGATE ") + Header + AggregateArgumentText(Args, UseLowerName);
  lines << QStringLiteral("(");
  lines << QStringLiteral("  SFUNC         = ") +
               FunctionName(Info.SfuncSchema, Info.SfuncNm, UseLowerName);
  // STYPE is text from format_type as well and is therefore not quoted.
  lines << QStringLiteral(", STYPE         = ") + Info.SType;
  // A size of 0 in the catalog means that the server uses its own estimate, so no line is written.
  if (Info.SSpace != 0)
    lines << QStringLiteral(", SSPACE        = ") + QString::number(Info.SSpace);
  if (!Info.FinalFuncNm.isEmpty())
    lines << QStringLiteral(", FINALFUNC     = ") +
                 FunctionName(Info.FinalFuncSchema, Info.FinalFuncNm, UseLowerName);
  if (Info.FinalFuncExtra) lines << QStringLiteral(", FINALFUNC_EXTRA");
  // What the final function does to the state, where it is not what the kind has anyway.
  const QString finalDefault = Info.Kind == u"n" ? QStringLiteral("r") : QStringLiteral("w");
  // Traced: kind "n" with "w" differs from its default "r" and gives READ_WRITE; kind "o" with "w"
  // is the default and gives nothing; kind "o" with "r" gives READ_ONLY.
  if (!Info.FinalModify.isEmpty() && Info.FinalModify != finalDefault)
    lines << QStringLiteral(", FINALFUNC_MODIFY = ") + Modify(Info.FinalModify);
  if (!Info.CombineFuncNm.isEmpty())
    lines << QStringLiteral(", COMBINEFUNC   = ") +
                 FunctionName(Info.CombineFuncSchema, Info.CombineFuncNm, UseLowerName);
  if (!Info.SerialFuncNm.isEmpty())
    lines << QStringLiteral(", SERIALFUNC    = ") +
                 FunctionName(Info.SerialFuncSchema, Info.SerialFuncNm, UseLowerName);
  if (!Info.DeserialFuncNm.isEmpty())
    lines << QStringLiteral(", DESERIALFUNC  = ") +
                 FunctionName(Info.DeserialFuncSchema, Info.DeserialFuncNm, UseLowerName);
  // The flag is tested and not the text, since an empty initial value is a value: it must be
  // written as an empty literal, or the state would start as NULL.
  if (Info.HasInitCond) lines << QStringLiteral(", INITCOND      = ") + QuoteLiteral(Info.InitCond);
  // Moving-aggregate options and SORTOP belong to normal aggregates only. The ordered-set form of
  // CREATE AGGREGATE, kinds "o" and "h", does not take them.
  if (Info.Kind == u"n") {
    if (!Info.MsFuncNm.isEmpty())
      lines << QStringLiteral(", MSFUNC        = ") +
                   FunctionName(Info.MsFuncSchema, Info.MsFuncNm, UseLowerName);
    if (!Info.MinVFuncNm.isEmpty())
      lines << QStringLiteral(", MINVFUNC      = ") +
                   FunctionName(Info.MinVFuncSchema, Info.MinVFuncNm, UseLowerName);
    if (!Info.MSType.isEmpty()) lines << QStringLiteral(", MSTYPE        = ") + Info.MSType;
    if (Info.MSSpace != 0)
      lines << QStringLiteral(", MSSPACE       = ") + QString::number(Info.MSSpace);
    if (!Info.MFinalFuncNm.isEmpty())
      lines << QStringLiteral(", MFINALFUNC    = ") +
                   FunctionName(Info.MFinalFuncSchema, Info.MFinalFuncNm, UseLowerName);
    if (Info.MFinalFuncExtra) lines << QStringLiteral(", MFINALFUNC_EXTRA");
    // Inside this branch the kind is "n", so the default to compare with is plain "r".
    if (!Info.MFinalModify.isEmpty() && Info.MFinalModify != u"r")
      lines << QStringLiteral(", MFINALFUNC_MODIFY = ") + Modify(Info.MFinalModify);
    if (Info.HasMInitCond)
      lines << QStringLiteral(", MINITCOND     = ") + QuoteLiteral(Info.MInitCond);
    // The operator, for example >, is written as a literal and not through QuoteObjectName, which
    // is meant for names of objects.
    if (!Info.SortOption.isEmpty())
      lines << QStringLiteral(", SORTOP        = ") + QuoteLiteral(Info.SortOption);
  }
  // Unsafe is what CREATE AGGREGATE assumes without the option, so "u" writes no line.
  if (Info.Parallel == u"s") lines << QStringLiteral(", PARALLEL      = SAFE");
  if (Info.Parallel == u"r") lines << QStringLiteral(", PARALLEL      = RESTRICTED");
  // Kind "o" needs no keyword, as the ORDER BY in its argument list already makes it an
  // ordered-set aggregate; only the hypothetical-set kind has to be named.
  if (Info.Kind == u"h") lines << QStringLiteral(", HYPOTHETICAL");
  lines << QStringLiteral(")") << QStringLiteral(";");
  return lines;
}

// Puts the CREATE statement and the comment together. Both name the aggregate through the same
// object text and the same argument list, because an aggregate can be overloaded and COMMENT ON
// AGGREGATE has to reach the very one created above. The schema prefix of the options concerns the
// aggregate itself; its support functions keep the schemas read from the catalogs.
QStringList AggregateText(const TAggregateFacts& Facts, const TObjectTextOptions& Options) {
  const QString object = Options.SchemaPrefix(Facts.Schema) + Options.Quote(Facts.Name);
  QStringList lines = AggregateCreateLines(object, Facts.Args, Facts.Info, Options.UseLowerName);
  AppendObjectComment(lines,
                      QStringLiteral("AGGREGATE ") + object +
                          AggregateArgumentText(Facts.Args, Options.UseLowerName),
                      Facts.Info.Comment);
  return lines;
}

// Object has to come in quoted. A blank list becomes "*": public.f with "integer" gives " DROP
// AGGREGATE public.f(integer)", with an empty list " DROP AGGREGATE public.f(*)". No semicolon is
// added.
QString AggregateDropStatement(const QString& Object, const QString& TypLst) {
  // The list holds quoted type names already, and " ORDER BY " before the aggregated arguments
  // of an ordered-set aggregate: quoting it again would turn both into names that do not exist.
  return QStringLiteral(" DROP AGGREGATE ") + Object + u'(' +
         (TypLst.trimmed().isEmpty() ? QStringLiteral("*") : TypLst) + u')';
}

// Offers three templates one after the other, for the user to keep one and fill it in: without
// ORDER BY, with ORDER BY, and in the old syntax. The option names are real, the values are
// placeholders.
QStringList AggregateSkeleton(const QString& QualifiedName) {
  const QString header = QStringLiteral("CREATE AGGREGATE ") + QualifiedName;
  const QString arguments = QStringLiteral("() /* (引数, 引数...) */");
  const QString sfunc = QStringLiteral("   SFUNC             = sfunc");
  // These lines fit all three forms. They start with a comma, so they can only follow the SFUNC
  // line.
  const QStringList common = {
      QStringLiteral(",  STYPE             = state_data_type"),
      QStringLiteral("   -- 以下、必要な項目のみ設定し、不要な項目は削除して下さい。"),
      QStringLiteral(",  SSPACE            = state_data_size"),
      QStringLiteral(",  FINALFUNC         = ffunc"),
      QStringLiteral(",  FINALFUNC_EXTRA"),
      QStringLiteral(",  INITCOND          = initial_condition")};
  // Kept apart from the common options because the ORDER BY form leaves them out.
  const QStringList moving = {QStringLiteral(",  MSFUNC            = msfunc"),
                              QStringLiteral(",  MINVFUNC          = minvfunc"),
                              QStringLiteral(",  MSTYPE            = mstate_data_type"),
                              QStringLiteral(",  MSSPACE           = mstate_data_size"),
                              QStringLiteral(",  MFINALFUNC        = mffunc"),
                              QStringLiteral(",  MFINALFUNC_EXTRA"),
                              QStringLiteral(",  MINITCOND         = minitial_condition"),
                              QStringLiteral(",  SORTOP            = sort_operator")};
  QStringList lines;
  lines << QStringLiteral("-- ORDER BYなしの場合") << header + arguments << QStringLiteral("(")
        << sfunc << common << moving << QStringLiteral(")") << QString();
  // Here HYPOTHETICAL takes the place of the moving-aggregate options.
  lines << QStringLiteral("-- ORDER BYありの場合") << header + arguments << QStringLiteral("(")
        << sfunc << common << QStringLiteral(",  HYPOTHETICAL") << QStringLiteral(")") << QString();
  // The old syntax has no argument list after the name: BASETYPE gives the input type instead. It
  // takes the first place, which is why SFUNC carries a comma here, unlike in the two forms above.
  lines << QStringLiteral("-- 旧構文の場合") << header << QStringLiteral("(")
        << QStringLiteral("   BASETYPE          = base_type")
        << QStringLiteral(",  SFUNC             = sfunc") << common << moving
        << QStringLiteral(")");
  return lines;
}

// Carries a change of the schema or name field into the text, editing Lines in place. Only lines
// holding CREATE AGGREGATE are touched, so a support function in the same schema, named on an
// SFUNC line, keeps its qualifier.
void FollowAggregateRename(QStringList& Lines, bool Schema, const QString& OldQuoted,
                           const QString& NewQuoted) {
  // The dot tells schema and name apart: renaming a to b looks for "a." when it is the schema and
  // for ".a" when it is the name. A header without a schema holds neither and stays as it is.
  const QString old = Schema ? OldQuoted + u'.' : u'.' + OldQuoted;
  const QString with = Schema ? NewQuoted + u'.' : u'.' + NewQuoted;
  for (QString& line : Lines)
    if (line.contains(QLatin1String("CREATE AGGREGATE")) && line.contains(old))
      ReplaceFirstNoCase(line, old, with);
}
