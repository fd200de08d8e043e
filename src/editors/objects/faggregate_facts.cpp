// The facts of aggregates read from the catalogs: any number of them in three statements.
#include "editors/objects/catalogread.h"
#include "editors/objects/faggregate.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "workspace/fobject.h"

// Reads the arguments of several routines in one query and returns them keyed by routine oid. The
// LEFT JOIN to pg_aggregate keeps plain functions too, with 0 aggregated arguments. A routine
// without arguments yields no row from unnest and so has no entry: callers must look it up with
// value(), which gives an empty array.
QHash<quint32, FncArgArray> ReadFunctionArguments(TfrmObject* Owner, const QList<quint32>& Oids) {
  QHash<quint32, FncArgArray> arguments;
  if (Oids.isEmpty()) return arguments;
  TCatalogRead read(Owner);
  TFDQuery& query = read.Query();
  // One row per argument, in the order of the routine's arguments: all of them (with their
  // modes) where the routine has output arguments, its input arguments otherwise; the
  // aggregated arguments of an ordered-set aggregate come last, after its direct ones.
  query.SQL.SetText(
      QStringLiteral("SELECT Prc.oid::int8, A.n::int, A.typ::int8, "
                     "COALESCE(Prc.proargmodes[A.n]::text, 'i'), "
                     "COALESCE(Prc.proargnames[A.n], ''), ") +
      (Owner->DBVer >= 90400 ? QStringLiteral("CASE WHEN Agr.aggkind IN ('o', 'h') THEN "
                                              "Prc.pronargs - Agr.aggnumdirectargs ELSE 0 END, ")
                             : QStringLiteral("0, ")) +
      QStringLiteral("pg_catalog.cardinality(COALESCE(Prc.proallargtypes, "
                     "Prc.proargtypes::oid[])), NA.nspname::text, "
                     "TY.typname::text, pg_catalog.format_type(TY.oid, NULL) "
                     "FROM pg_catalog.pg_proc Prc LEFT JOIN pg_catalog.pg_aggregate Agr ON "
                     "Agr.aggfnoid::pg_catalog.oid = Prc.oid "
                     "CROSS JOIN LATERAL pg_catalog.unnest(COALESCE(Prc.proallargtypes, "
                     "Prc.proargtypes::oid[])) "
                     "WITH ORDINALITY AS A(typ, n) "
                     "LEFT JOIN pg_catalog.pg_type TY ON TY.oid = A.typ "
                     "LEFT JOIN pg_catalog.pg_namespace NA ON NA.oid = TY.typnamespace "
                     "WHERE Prc.oid = ANY (CAST(:OIDS AS oid[])) ORDER BY 1, 2"));
  query.ParamByName(QStringLiteral("OIDS")).SetAsString(OidArrayLiteral(Oids));
  query.Open();
  for (; !query.Eof(); query.Next()) {
    const auto field = [&query](int column) { return query.Fields()[column]; };
    // The SQL casts the oid to int8 because an oid is unsigned with 32 bits: 3000000000 would not
    // fit a signed int, but passes through int8 into quint32 unchanged.
    const quint32 oid = quint32(field(0)->AsLargeInt());
    const int number = field(1)->AsInteger();
    const int ordered = field(5)->AsInteger();  // the number of aggregated arguments
    const int count = field(6)->AsInteger();
    TFuncArgument arg;
    arg.intOid = quint32(field(2)->AsLargeInt());
    arg.strMode = field(3)->AsString();
    // The numbers start at 1 and the aggregated arguments are the last ones. With count 3 and
    // ordered 1, argument 3 is marked (3 > 2) while 1 and 2 are not; with ordered 0 no number
    // exceeds count, so none is marked.
    arg.blnOrder = number > count - ordered;
    if (!arg.blnOrder) arg.strArgName = field(4)->AsString();
    arg.strSchema = field(7)->AsString();
    arg.strTypeNaOri = field(8)->AsString();
    arg.strTypeNaCon = field(9)->AsString();
    // Appending keeps the argument order only because the query sorts by oid, then number.
    arguments[oid] << arg;
  }
  return arguments;
}

// Reads the arguments first, then the aggregates, and joins the two by oid. The result follows the
// order of Oids, not that of the server: an oid the catalogs no longer know is left out, and one
// given twice comes back twice.
QList<TAggregateFacts> ReadAggregateFacts(TfrmObject* Owner, const QList<quint32>& Oids) {
  if (Oids.isEmpty()) return {};
  const QHash<quint32, FncArgArray> arguments = ReadFunctionArguments(Owner, Oids);
  TCatalogRead read(Owner);
  TFDQuery& query = read.Query();
  // The fields below are taken by position, 0 to 35, so the column list of AggregateQuerySQL and
  // the numbers here must change together.
  query.SQL.SetText(AggregateQuerySQL(Owner->DBVer));
  query.ParamByName(QStringLiteral("OIDS")).SetAsString(OidArrayLiteral(Oids));
  query.Open();
  QHash<quint32, TAggregateFacts> found;
  for (; !query.Eof(); query.Next()) {
    const auto text = [&query](int column) { return query.Fields()[column]->AsString(); };
    const auto number = [&query](int column) { return query.Fields()[column]->AsInteger(); };
    const auto flag = [&query](int column) { return query.Fields()[column]->AsBoolean(); };
    TAggregateFacts f;
    f.Name = text(0);
    f.Schema = text(1);
    f.Oid = quint32(query.Fields()[2]->AsLargeInt());
    TRecAgrInf& info = f.Info;
    info.Kind = text(3);
    info.SortArgNum = number(4);
    info.SfuncNm = text(5);
    info.SfuncSchema = text(6);
    info.FinalFuncNm = text(7);
    info.FinalFuncSchema = text(8);
    info.MsFuncNm = text(9);
    info.MsFuncSchema = text(10);
    info.MinVFuncNm = text(11);
    info.MinVFuncSchema = text(12);
    info.MFinalFuncNm = text(13);
    info.MFinalFuncSchema = text(14);
    info.FinalFuncExtra = flag(15);
    info.MFinalFuncExtra = flag(16);
    info.SortOption = text(17);
    info.SType = text(18);
    info.SSpace = number(19);
    info.MSType = text(20);
    info.MSSpace = number(21);
    info.InitCond = text(22);
    info.MInitCond = text(23);
    // The text alone does not tell a missing initial value from an empty one. This flag does, and
    // it decides whether AggregateCreateLines writes INITCOND at all.
    info.HasInitCond = !query.Fields()[22]->IsNull();
    info.HasMInitCond = !query.Fields()[23]->IsNull();
    info.Comment = text(24);
    // No version test is needed from here on: for older servers the statement supplies constants
    // in the same positions.
    info.CombineFuncNm = text(25);
    info.CombineFuncSchema = text(26);
    info.SerialFuncNm = text(27);
    info.SerialFuncSchema = text(28);
    info.DeserialFuncNm = text(29);
    info.DeserialFuncSchema = text(30);
    info.Parallel = text(31);
    info.FinalModify = text(32);
    info.MFinalModify = text(33);
    f.Owner = text(34);
    f.IdentityArguments = text(35);
    // An aggregate without arguments gets an empty array here, which AggregateArgumentText writes
    // as "(*)".
    f.Args = arguments.value(f.Oid);
    found.insert(f.Oid, f);
  }
  QList<TAggregateFacts> facts;
  // The hash has no order of its own, so the list is built by walking the requested oids.
  for (quint32 oid : Oids)
    if (found.contains(oid)) facts << found.value(oid);
  return facts;
}
