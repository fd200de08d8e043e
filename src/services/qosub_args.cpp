/*
 * Builds catalog queries for a PostgreSQL-type server, reads a routine's arguments with them and
 * writes those as signature text. GetFunctionArguments fetches type oids, modes and names as
 * line-separated text, then turns the oids into type names with a second query on the same
 * TFDQuery; FormatArgumentList works on the array this fills. The package functions only return
 * subquery text for a caller to embed. BroadcastReload and IsMultiByteChar stand apart from the
 * queries.
 */
#include "services/qosub_args.h"

#include "platform/db/fdquery.h"
#include "platform/ui/messages.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QWidget>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

// Goes as real characters between the quotes of array_to_string in the SQL, and ArrayLines splits
// the result at it again.
const QString kCrLf = QStringLiteral("\r\n");

// Select items written one under the other: the expressions padded so that the AS words line
// up; every item begins with a blank, those after the first with " , ".
QString SelectItems(std::initializer_list<std::pair<const char*, const char*>> Items) {
  // The items {"a", "x"} and {"bcd", "y"} have width 3 and give " a   AS x , bcd AS y". Aliases
  // are inserted as they are, so the caller writes any quotes they need.
  qsizetype width = 0;
  for (const auto& item : Items) width = std::max<qsizetype>(width, qstrlen(item.first));
  QString text;
  bool first = true;
  for (const auto& [expression, alias] : Items) {
    text += first ? QStringLiteral(" ") : QStringLiteral(" , ");
    text += QString::fromLatin1(expression).leftJustified(width) + QStringLiteral(" AS ") +
            QString::fromLatin1(alias);
    first = false;
  }
  return text;
}

// One array element per line; an empty text is an empty array.
QStringList ArrayLines(const QString& Text) {
  // CR LF has to be the first alternative: matched as two single breaks it would add an empty
  // element and shift the later ones. Empty elements are kept, since an unnamed argument still
  // holds its place in the list of names.
  static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
  return Text.isEmpty() ? QStringList() : Text.split(breaks);
}

// Closes the query however the reading ends.
struct CloseOnExit {
  TFDQuery* Query;
  ~CloseOnExit() { Query->Close(); }
};

}  // namespace

// The result is gathered in a local array and assigned last, so an exception from either query
// leaves the caller's Args as it was. An Oid without a pg_proc row gives an empty array and still
// true. Query loses its former SQL text and is left closed.
bool GetFunctionArguments(quint32 Oid, TFDQuery* Query, FncArgArray& Args, int ServerVersion) {
  CloseOnExit closer{Query};
  Query->Close();
  Query->SQL.SetText(GetFunctionArgumentsSQL(ServerVersion));
  Query->ParamByName(QStringLiteral("OID")).SetAsLargeInt(Oid);
  Query->Open();
  QStringList types, modes, names;
  int ordered = 0;
  if (!Query->IsEmpty()) {
    types = ArrayLines(Query->FieldByName(QStringLiteral("AryType"))->AsString());
    modes = ArrayLines(Query->FieldByName(QStringLiteral("AryMode"))->AsString());
    names = ArrayLines(Query->FieldByName(QStringLiteral("AryNm"))->AsString());
    ordered = Query->FieldByName(QStringLiteral("OrderNum"))->AsInteger();
  }
  Query->Close();

  FncArgArray args;
  // Ordered arguments sit at the end: two types with OrderNum 1 give direct = 1, so index 0 is
  // direct and index 1 belongs to ORDER BY. For mode() with its single type, direct is 0.
  const qsizetype direct = types.size() - ordered;
  for (qsizetype i = 0; i < types.size(); ++i) {
    TFuncArgument arg;
    arg.intOid = types[i].toUInt();
    // The catalog stores no modes when all arguments are plain inputs. value(i) gives an empty
    // text, not an out-of-range access, when the list is shorter than the types.
    arg.strMode = modes.isEmpty() ? QStringLiteral("i") : modes.value(i);
    arg.blnOrder = i >= direct;
    if (!arg.blnOrder) arg.strArgName = names.value(i);
    args << arg;
  }

  if (!args.isEmpty()) {
    // With no arguments the SQL text would be empty, hence the check before. The parameters OID0,
    // OID1 and so on must be numbered as GetArgumentTypesSQL writes them.
    Query->SQL.SetText(GetArgumentTypesSQL(static_cast<int>(args.size())));
    for (qsizetype i = 0; i < args.size(); ++i)
      Query->ParamByName(QStringLiteral("OID%1").arg(i)).SetAsLargeInt(args[i].intOid);
    Query->Open();
    for (; !Query->Eof(); Query->Next()) {
      // Rows are assigned by ArgNo, not by arrival, because a type oid that is not in pg_type
      // yields no row; that argument keeps empty type names and the others stay in place.
      const qsizetype i = Query->FieldByName(QStringLiteral("ArgNo"))->AsInteger();
      if (i < 0 || i >= args.size()) continue;
      args[i].strSchema = Query->FieldByName(QStringLiteral("nspname"))->AsString();
      args[i].strTypeNaOri = Query->FieldByName(QStringLiteral("typname"))->AsString();
      args[i].strTypeNaCon = Query->FieldByName(QStringLiteral("format_type"))->AsString();
    }
  }
  Args = args;
  return true;
}

QString GetFunctionArgumentsSQL(int ServerVersion) {
  QString sql;
  // Each fragment brings its own leading blank or comma, so the text remains valid SQL without
  // line breaks.
  auto piece = [&sql](const QString& p) { sql += u' ' + p; };
  auto afterComma = [&sql](const QString& p) { sql += u',' + p; };
  piece(QStringLiteral("SELECT Prc.oid"));
  afterComma(QStringLiteral("       CASE"));
  // proallargtypes is null when a routine has only input arguments; proargtypes then holds the
  // full list. Otherwise the long list is needed, as modes and names are indexed by it.
  piece(QStringLiteral("         WHEN Prc.proallargtypes IS NULL"));
  piece(QStringLiteral("           THEN  pg_catalog.array_to_string(Prc.proargtypes, '") + kCrLf +
        QStringLiteral("')"));
  piece(QStringLiteral("         ELSE    pg_catalog.array_to_string(Prc.proallargtypes, '") +
        kCrLf + QStringLiteral("')"));
  piece(QStringLiteral("       END AS AryType"));
  afterComma(QStringLiteral("       CASE"));
  // The empty text becomes an empty list in ArrayLines, which the reader takes as "all inputs".
  piece(QStringLiteral("         WHEN Prc.proargmodes IS NULL THEN ''"));
  piece(QStringLiteral("         ELSE pg_catalog.array_to_string(Prc.proargmodes, '") + kCrLf +
        QStringLiteral("')"));
  piece(QStringLiteral("       END AS AryMode"));
  afterComma(QStringLiteral("       CASE"));
  piece(QStringLiteral("         WHEN Prc.proargnames IS NULL THEN ''"));
  piece(QStringLiteral("         ELSE pg_catalog.array_to_string(Prc.proargnames, '") + kCrLf +
        QStringLiteral("')"));
  piece(QStringLiteral("       END AS AryNm"));
  // Versions are compared as numbers, 90400 being 9.4. Older servers have no aggkind or
  // aggnumdirectargs column, so neither the expression nor the join below may reach them.
  if (ServerVersion < 90400) {
    afterComma(QStringLiteral("       0                                     AS OrderNum"));
  } else {
    // The number of aggregated arguments, which come last: an ordered-set aggregate has
    // aggnumdirectargs direct arguments first (none at all is possible, as in mode()), a normal
    // aggregate or a function has none.
    afterComma(
        QStringLiteral("       CASE WHEN Agr.aggkind IN ('o', 'h')"
                       " THEN Prc.pronargs - Agr.aggnumdirectargs ELSE 0 END AS OrderNum"));
  }
  piece(QStringLiteral("FROM   pg_catalog.pg_proc           AS Prc"));
  if (ServerVersion >= 90400) {
    // A left join, because a plain function has no pg_aggregate row and must still be returned;
    // its aggkind is then null and the CASE falls to 0.
    piece(QStringLiteral("LEFT JOIN pg_catalog.pg_aggregate   AS Agr"));
    piece(QStringLiteral(" ON  Prc.oid             =   Agr.aggfnoid::pg_catalog.oid"));
  }
  piece(QStringLiteral("WHERE  Prc.oid = :OID"));
  piece(QStringLiteral("ORDER"));
  piece(QStringLiteral("BY     Prc.proname"));
  return sql;
}

// One SELECT per argument, each with its own number, so two arguments of the same type still give
// two rows: int4, int4 comes back as ArgNo 0 and 1. A single IN list would return that type once.
QString GetArgumentTypesSQL(int Count) {
  QString sql;
  for (int i = 0; i < Count; ++i) {
    if (i > 0) sql += QStringLiteral(" UNION ALL");
    sql += QStringLiteral(" SELECT NA.nspname") + QStringLiteral("      , TY.typname") +
           QStringLiteral("      , pg_catalog.format_type(TY.oid, null)") +
           QStringLiteral("      , %1 AS ArgNo").arg(i) +
           QStringLiteral(" FROM pg_catalog.pg_type TY") +
           QStringLiteral(" LEFT JOIN pg_catalog.pg_namespace NA ON TY.typnamespace = NA.oid") +
           QStringLiteral(" WHERE TY.oid = :OID%1").arg(i);
  }
  // A UNION ALL promises no row order of its own.
  if (Count > 0) sql += QStringLiteral(" ORDER BY ArgNo");
  return sql;
}

// Modes 0 to 4 pick one argument mode each, 5 the inputs and 6 everything; other numbers select no
// direct argument. For an "i" int4 and an "o" text, Mode 5 gives "int4", Mode 1 "text" and Mode 6
// "int4,text".
void FormatArgumentList(const FncArgArray& Args, int Mode, const QString& OmitSchema, QString& Text,
                        bool UseLowerName) {
  // Mode 5 is the list that identifies a routine in DDL: the server matches it against the
  // input arguments, so the columns of a table function stay out like the other outputs.
  static const QStringList kModes[] = {{"i"}, {"o"}, {"b"}, {"v"}, {"t"}, {"i", "b", "v"}};
  Text.clear();
  bool ordered = false;
  for (const TFuncArgument& arg : Args) {
    // Ordered arguments are written whatever Mode says. One direct and one ordered float8 give
    // "float8 ORDER BY float8"; without direct arguments the text starts with the blank before
    // ORDER BY.
    if (arg.blnOrder) {
      Text += ordered ? QStringLiteral(",") : QStringLiteral(" ORDER BY ");
      ordered = true;
      Text += QuoteObjectName(arg.strTypeNaOri, UseLowerName);
      continue;
    }
    // The range test must come before the array access, since kModes has entries for 0 to 5 only.
    const bool selected =
        Mode == 6 || (Mode >= 0 && Mode <= 5 && kModes[Mode].contains(arg.strMode));
    if (!selected) continue;
    QString type;
    if (arg.strSchema != u"pg_catalog" && arg.strSchema != OmitSchema)
      type = QuoteObjectName(arg.strSchema, UseLowerName) + u'.';
    type += QuoteObjectName(arg.strTypeNaOri, UseLowerName);
    if (!Text.isEmpty()) Text += u',';
    Text += type;
  }
}

void FormatArgumentList(const FncArgArray& Args, int Mode, const QString& OmitSchema,
                        QString& Text) {
  FormatArgumentList(Args, Mode, OmitSchema, Text, AppOption.UseLowerName);
}

// A package is a namespace with a parent, hence the nspparent test; from 90200 on, nspobjecttype
// must be 0 as well. The text ends after the closing parenthesis, so the caller adds the alias.
QString GetPackageCatalogSQL(int ServerVersion) {
  return QStringLiteral(" (") + QStringLiteral(" SELECT") +
         SelectItems({{"oid", "\"oid\""},
                      {"nspname", "\"pkgname\""},
                      {"pg_namespace.nspparent", "\"pkgnamespace\""},
                      {"nspowner", "\"pkgowner\""},
                      {"pg_catalog.edb_get_packageheaddef(oid)", "\"pkgheadsrc\""},
                      {"pg_catalog.edb_get_packagebodydef(oid)", "\"pkgbodysrc\""},
                      {"'P'::char", "pkgproperties"},
                      {"nspacl", "\"pkgacl\""}}) +
         QStringLiteral(" FROM") + QStringLiteral(" pg_catalog.pg_namespace") +
         QStringLiteral(" WHERE") +
         (ServerVersion < 90200
              ? QStringLiteral(" pg_namespace.nspparent != 0::pg_catalog.oid")
              : QStringLiteral(" (pg_namespace.nspparent != 0::pg_catalog.oid) AND"
                               " (pg_namespace.nspobjecttype = 0)")) +
         QStringLiteral(" ) ");
}

// Package variables and routines are joined by a UNION, so both item lists must keep the same
// number of columns in the same order; variables fill the argument columns with NULL. eltclass is
// V for a variable, F for protype 0 and P for protype 1. The text ends in AS, so an alias must
// follow directly.
QString GetPackageElementSQL(int /*ServerVersion*/) {
  // Type oids are unsigned 32-bit values: they travel as int8 so that none turns negative.
  return QStringLiteral(" (") + QStringLiteral(" SELECT") +
         SelectItems({{"varpackage::int8", "\"packageoid\""},
                      {"varname", "\"eltname\""},
                      {"varaccess", "\"visibilty\""},
                      {"'V'", "\"eltclass\""},
                      {"vartype::int8", "\"eltdatatype\""},
                      {"NULL", "\"nargs\""},
                      {"NULL", "\"argtypes\""},
                      {"NULL", "\"argmodes\""},
                      {"NULL", "\"argnames\""}}) +
         QStringLiteral(" FROM") + QStringLiteral(" edb_variable") + QStringLiteral(" UNION") +
         QStringLiteral(" SELECT") +
         SelectItems({{"pronamespace::int8", "\"packageoid\""},
                      {"proname", "\"eltname\""},
                      {"pg_proc.proaccess", "\"visibility\""},
                      {"DECODE(pg_proc.protype,'0','F','1','P' )", "\"eltclass\""},
                      {"prorettype::int8", "\"eltdatatype\""},
                      {"pronargs", "\"nargs\""},
                      {"proargtypes", "\"argtypes\""},
                      {"proargmodes", "\"argmodes\""},
                      {"proargnames", "\"argnames\""}}) +
         QStringLiteral(" FROM") + QStringLiteral(" pg_catalog.pg_proc") +
         QStringLiteral(" WHERE") +
         QStringLiteral(
             " pg_proc.pronamespace IN (SELECT oid FROM pg_catalog.pg_namespace WHERE "
             "pg_namespace.nspparent != "
             "0::pg_catalog.oid)") +
         QStringLiteral(" ) AS ");
}

void BroadcastReload() {
  // The connection windows are the document windows of the main window; each refills its list
  // synchronously, which may open or close other windows, so the receivers are gathered first.
  QList<QPointer<QObject>> receivers;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (QMdiArea* area : top->findChildren<QMdiArea*>()) {
      // Qt lists the windows from bottom to top; reversed, the frontmost one is reloaded first.
      QList<QMdiSubWindow*> windows = area->subWindowList(QMdiArea::StackingOrder);
      std::reverse(windows.begin(), windows.end());
      for (QMdiSubWindow* sub : windows) {
        // The class is tested by name, so this unit needs no header of the window. The form may be
        // the MDI subwindow itself or the widget inside it.
        if (sub->inherits("TfrmObject"))
          receivers << sub;
        else if (sub->widget() && sub->widget()->inherits("TfrmObject"))
          receivers << sub->widget();
      }
    }
  }
  // An earlier receiver's reload may have destroyed a later one; its QPointer is then null and it
  // is skipped.
  for (const QPointer<QObject>& receiver : receivers)
    if (receiver) SendMessage(receiver, WM_RELOAD);
}

// Index counts from 1, and a position outside the text gives false. In a UTF-8 locale "aé" gives
// false at 1 (one byte) and true at 2 (two bytes); other locales may differ.
bool IsMultiByteChar(const QString& S, int Index) {
  if (Index < 1 || Index > S.size()) return false;
  const qsizetype i = Index - 1;
  // A surrogate pair is encoded as a whole, as its first half alone is no valid character. Index
  // should point at that first half.
  const qsizetype length = S[i].isHighSurrogate() && i + 1 < S.size() ? 2 : 1;
  QStringEncoder encoder(QStringConverter::System);
  const QByteArray bytes = encoder.encode(QStringView(S).mid(i, length));
  return bytes.size() > 1;
}
