// The object comparison's run: the object lists of both sides, the pairing and the comparison
// of the scripts.
#include "sqltools/fcomp.h"

#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "controls/qostsbar.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fderrors.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/escape.h"
#include "platform/ui/jobs.h"
#include "services/qosub_catalog.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/waitcursor.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <optional>

// Runs the comparison from the catalogs to the result list. CompareObjectLists freezes the places
// and options of the run in FRun, LoadObjectList reads each side with the statement
// CompObjectListSQL builds, PairObjectLists matches the two lists, and ComparePairs writes the
// scripts of each pair and adds rows by whether they are equal. Both lists must be loaded before
// pairing, because GetArgTypeNames first replaces the argument type oids with names that can be
// matched across databases. A stop by Esc comes back as false and a statement cancelled by the
// user as an exception; both end in ShowStopped.
const QString kCompAllSchemas = QStringLiteral("(全て)");

namespace {

const QString kEqual = QStringLiteral("内容一致");
const QString kDifferent = QStringLiteral("内容不一致");
const QString kOnly1 = QStringLiteral("比較先１にのみ存在");
const QString kOnly2 = QStringLiteral("比較先２にのみ存在");

// How often the rows found are handed to the list while the run goes on.
constexpr int kShowRowsMs = 250;

// The argument type OIDs of a routine, one a line, output arguments included when it has any.
const QString kParamOfRoutine =
    QStringLiteral("       CASE") + " " + "         WHEN Prc.proallargtypes IS NULL" + " " +
    "           THEN  pg_catalog.array_to_string(Prc.proargtypes, '" + "\r\n" + "')" + " " +
    "         ELSE    pg_catalog.array_to_string(Prc.proallargtypes, '" + "\r\n" + "')" + " " +
    "       END         AS Param";
// The schema of the trigger's table, or that of its view when the table columns are NULL.
const QString kTriggerSchema = QStringLiteral("       CASE") + " " +
                               "         WHEN TblShe.schemaname IS NULL THEN VieShe.schemaname" +
                               " " + "         ELSE TblShe.schemaname" + " " +
                               "       END         AS schemaname";
// The same choice for the relation's name. It becomes strTblNm, which is part of what pairs
// triggers.
const QString kTriggerTable = QStringLiteral("       CASE") + " " +
                              "         WHEN TblShe.tablename IS NULL THEN VieShe.viewname" + " " +
                              "         ELSE TblShe.tablename" + " " +
                              "       END         AS TblNm";

// One line of the list statement: the kind text, its seven columns and the schema filter.
struct TCompKind {
  // Goes between quotes into the statement as it stands, so it must hold no quote itself. It comes
  // back as strObjTyp, where IsRoutine, IsTableBound and NameToObjectType go by its exact
  // spelling.
  const char* Text;
  int Code;
  // Select-list fragments in the order the statement emits them. LoadObjectList reads the fields
  // by position, and the branches of a UNION ALL need the same number of columns with matching
  // types, so a column added or moved here must change for every kind and in the reader.
  QString Name, Schema, OrdNo, Param, Rtn, OIDNo, TblNm;
  QString SchemaColumn;  // empty: the trigger's filter on its table's or view's schema
};

// The entry order gives the order of the kinds and of the SELECTs, while the OrdNo literal gives
// the order of the rows: the statement sorts by it first, so tables (1) come before domains (15).
const QList<TCompKind>& CompKinds() {
  static const QString name = QStringLiteral("       TblInf.relname");
  static const QString schema = QStringLiteral("       TblNsp.nspname");
  static const QString none = QStringLiteral("       ''        AS Param");
  static const QString rtn = QStringLiteral("       ''        AS Rtn");
  static const QString noOid = QStringLiteral("       -1          AS OIDNo");
  static const QString noTable = QStringLiteral("       ''        AS TblNm");
  static const QString prcName = QStringLiteral("       Prc.proname");
  static const QString prcSchema = QStringLiteral("       Nms.nspname");
  static const QString prcRtn = QStringLiteral("       Typ.typname AS Rtn");
  static const QString prcOid = QStringLiteral("       Prc.oid     AS OIDNo");
  static const QList<TCompKind> kinds = {
      {"TABLE", ot::Table, name, schema, "       1           AS OrdNo", none, rtn, noOid, noTable,
       "TblNsp.nspname"},
      {"INDEX", ot::Index, "       C.relname", "       N.nspname", "       2           AS OrdNo",
       none, rtn, noOid, noTable, "N.nspname"},
      {"VIEW", ot::View, name, schema, "       3           AS OrdNo", none, rtn, noOid, noTable,
       "TblNsp.nspname"},
      {"FUNCTION", ot::Function, prcName, prcSchema, "       4           AS OrdNo", kParamOfRoutine,
       prcRtn, prcOid, noTable, "Nms.nspname"},
      {"TYPE", ot::Type, "       T.typname", "       N.nspname", "       5           AS OrdNo",
       none, rtn, noOid, noTable, "N.nspname"},
      {"TRIGGER", ot::Trigger, "       TrgInf.tgname", kTriggerSchema,
       "       6           AS OrdNo", none, rtn, noOid, kTriggerTable, QString()},
      {"SEQUENCE", ot::Sequence, "       C.relname", "       N.nspname",
       "       7           AS OrdNo", none, rtn, noOid, noTable, "N.nspname"},
      {"RULE", ot::Rule, "       r.rulename", "       ns.nspname", "       8           AS OrdNo",
       none, rtn, noOid, "       c.relname   AS TblNm", "ns.nspname"},
      {"MATERIALIZED VIEW", ot::MView, name, schema, "       9           AS OrdNo", none, rtn,
       noOid, noTable, "TblNsp.nspname"},
      {"AGGREGATE", ot::Aggregate, prcName, prcSchema, "       10          AS OrdNo",
       kParamOfRoutine, prcRtn, prcOid, noTable, "Nms.nspname"},
      {"PROCEDURE", ot::Procedure, prcName, prcSchema, "       11           AS OrdNo",
       kParamOfRoutine, prcRtn, prcOid, noTable, "Nms.nspname"},
      {"PACKAGE", ot::Package, "       pac.pkgname", "       Nms.nspname",
       "       12          AS OrdNo", none, rtn, "       pac.oid::int8     AS OIDNo", noTable,
       "Nms.nspname"},
      {"SYNONYM", ot::Synonym, "       Syn.synname", "       Nms.nspname", "       14   AS OrdNo",
       "       '' AS Param", "       '' AS Rtn", "       -1   AS OIDNo", "       '' AS TblNm",
       "Nms.nspname"},
      {"DOMAIN", ot::Domain, "       T.typname", "       N.nspname", "       15          AS OrdNo",
       none, rtn, noOid, noTable, "N.nspname"},
  };
  return kinds;
}

// DBVer has the form of PostgreSQL's numeric server version: 90300 is 9.3 and 110000 is 11. A code
// not named here counts as offered by every server.
bool ServerOffers(int Code, int DBVer, bool IsEDB) {
  switch (Code) {
    case ot::MView:
      return DBVer >= 90300;
    case ot::Aggregate:
      return DBVer >= 90400;
    case ot::Procedure:
      return IsEDB || DBVer >= 110000;
    case ot::Package:
    case ot::Synonym:
      return IsEDB;
    default:
      return true;
  }
}

// Routines can be overloaded, so name and kind do not identify one; its argument types have to
// match as well.
bool IsRoutine(const QString& Kind) {
  return IsOneOf(
      Kind, {QStringLiteral("FUNCTION"), QStringLiteral("AGGREGATE"), QStringLiteral("PROCEDURE")});
}

// Trigger and rule names are unique only within their table or view, so the relation is part of
// the identity.
bool IsTableBound(const QString& Kind) {
  return IsOneOf(Kind, {QStringLiteral("TRIGGER"), QStringLiteral("RULE")});
}

// "$" counts because PostgreSQL allows it inside an identifier, and letters of any script count,
// not only ASCII ones.
bool IsIdentifierChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Removes every occurrence of Word (letters compared without case) that stands as a whole
// identifier: a name that is only part of a longer one ("s1" in "cols1") stays. A quote or a
// "." at an end of Word delimits it by itself.
QString RemoveWord(const QString& Text, const QString& Word) {
  // An empty word has no first or last character to look at below.
  if (Word.isEmpty()) return Text;
  // For "s1" both neighbours are checked. For "s1." only the one in front is, since the dot
  // already ends the name.
  const bool checkStart = IsIdentifierChar(Word.front());
  const bool checkEnd = IsIdentifierChar(Word.back());
  QString out;
  out.reserve(Text.size());
  qsizetype from = 0;
  // The search moves on by one character, so a refused hit does not hide a later one. With "s1" in
  // "cols1 s1" the hit at 3 is refused because "l" stands before it, the hit at 6 is taken, and
  // "cols1 " remains.
  for (qsizetype at = Text.indexOf(Word, 0, Qt::CaseInsensitive); at >= 0;
       at = Text.indexOf(Word, at + 1, Qt::CaseInsensitive)) {
    // A hit that starts inside text already removed would otherwise be cut a second time.
    if (at < from) continue;
    const qsizetype end = at + Word.size();
    if (checkStart && at > 0 && IsIdentifierChar(Text[at - 1])) continue;
    if (checkEnd && end < Text.size() && IsIdentifierChar(Text[end])) continue;
    out += Text.mid(from, at - from);
    from = end;
  }
  out += Text.mid(from);
  return out;
}

}  // namespace

// ---- The list statement ----

QList<int> CompObjectKinds(const QList<int>& Pressed, int DBVer, bool IsEDB,
                           const std::function<bool(int Kind)>& Scriptable) {
  QList<int> offered, pressed;
  for (const TCompKind& kind : CompKinds()) {
    // An empty Scriptable function sets no condition.
    if (!ServerOffers(kind.Code, DBVer, IsEDB) || (Scriptable && !Scriptable(kind.Code))) continue;
    offered << kind.Code;
    if (Pressed.contains(kind.Code)) pressed << kind.Code;
  }
  // The fallback also applies when every pressed kind was dropped: with only materialized views
  // pressed, a 9.2 server (90200) leaves nothing in pressed and all its offered kinds are listed.
  return pressed.isEmpty() ? offered : pressed;
}

QString CompObjectListSQL(const QList<int>& Kinds, int DBVer, bool IsEDB, const QString& Schema) {
  QStringList lines;
  for (const TCompKind& kind : CompKinds()) {
    if (!Kinds.contains(kind.Code)) continue;
    // Only these three kinds ask for the EDB form of the catalog clause; the others use the common
    // one on every server.
    const bool edb = IsEDB && (kind.Code == ot::Function || kind.Code == ot::Procedure ||
                               kind.Code == ot::Package);
    QString from, where;
    // Fills from and where for the kind; the user-object condition is then added to where, so the
    // two calls must stay in this order.
    GetCatalogFromClause(kind.Code, from, where, DBVer, edb);
    AppendUserObjectCondition(kind.Code, where, DBVer);
    if (!lines.isEmpty()) lines << QStringLiteral("UNION ALL");
    QString line = QStringLiteral(" SELECT '") + QLatin1String(kind.Text) + "'";
    for (const QString& column :
         {kind.Name, kind.Schema, kind.OrdNo, kind.Param, kind.Rtn, kind.OIDNo, kind.TblNm})
      line += "," + column;
    lines << line + " " + from + " " + where;
    if (Schema == kCompAllSchemas) continue;
    const QString literal = QuoteLiteral(Schema);
    // where can still be empty after both calls, and then the schema filter has to open the WHERE
    // clause itself.
    const QString start = where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND   ");
    // The trigger's schema is a CASE in the select list, which a WHERE clause cannot refer to by
    // its alias, so both possible sources are tested.
    if (kind.SchemaColumn.isEmpty())
      lines << start + "(TblShe.schemaname = " + literal + " OR VieShe.schemaname = " + literal +
                   ")";
    else
      lines << start + kind.SchemaColumn + " = " + literal;
  }
  if (lines.isEmpty()) return QString();
  // Positions count the kind text as 1: OrdNo, then name, then schema. The clause stands once,
  // after the last SELECT, and so sorts the whole union.
  lines << QStringLiteral("ORDER BY 4, 2, 3");
  return lines.join(QLatin1Char('\n'));
}

// ---- Pairing ----

bool IsSchemaFreeComparison(const QString& Conn1, const QString& Schema1, const QString& Conn2,
                            const QString& Schema2) {
  // The same schema name on two different connections is schema-free too; only the same schema on
  // the same connection, or a side with all schemas, keeps schemas in the pairing.
  return Schema1 != kCompAllSchemas && Schema2 != kCompAllSchemas &&
         (Schema1 != Schema2 || Conn1 != Conn2);
}

// Scans from the end, so the last match wins. The conditions must stay the same as the key in
// PairObjectLists, or the two would pair differently.
int FindCounterpart(const RecSelInf& X, const ColSelInf& Other, bool SchemaFree) {
  for (qsizetype i = Other.size() - 1; i >= 0; --i) {
    const RecSelInf& y = Other[i];
    if (y.strObjTyp != X.strObjTyp || y.strObjNm != X.strObjNm) continue;
    if (IsRoutine(X.strObjTyp) && y.strParam != X.strParam) continue;
    if (IsTableBound(X.strObjTyp) && y.strTblNm != X.strTblNm) continue;
    if (!SchemaFree && y.strSchemaNm != X.strSchemaNm) continue;
    return int(i);
  }
  return -1;
}

namespace sqltools {

// Side 1 [A, B] against side 2 [B, C] gives the pair (1, 0), then A as Only1 index 0 and C as
// Only2 index 1. Each object lands in exactly one pair or one of the Only lists.
TCompPairing PairObjectLists(const ColSelInf& List1, const ColSelInf& List2, bool SchemaFree) {
  // What FindCounterpart compares, as one key: two objects pair when their keys are equal.
  const auto key = [SchemaFree](const RecSelInf& Object) {
    const QChar gap(0);  // no name holds it
    QString text = Object.strObjTyp + gap + Object.strObjNm + gap;
    if (IsRoutine(Object.strObjTyp)) text += Object.strParam;
    // The gaps are added even where a part is left out, so each part keeps its place: table t of
    // schema s is TABLE, t, empty, empty, s. An argument list can then never be taken for a table
    // or schema name.
    text += gap;
    if (IsTableBound(Object.strObjTyp)) text += Object.strTblNm;
    text += gap;
    if (!SchemaFree) text += Object.strSchemaNm;
    return text;
  };
  // Side 2's objects by key, each key's in list order: the last of them not paired yet is the
  // counterpart, and pairing takes it away.
  QHash<QString, std::vector<int>> candidates;
  candidates.reserve(List2.size());
  for (qsizetype j = 0; j < List2.size(); ++j) {
    candidates[key(List2[j])].push_back(int(j));
    jobs::GiveTurn();
  }
  TCompPairing pairing;
  // The hash has no useful order, so the flags let the unpaired side-2 objects be collected by
  // index, last first.
  std::vector<bool> paired2(size_t(List2.size()), false);
  for (qsizetype i = List1.size() - 1; i >= 0; --i) {
    jobs::GiveTurn();
    const auto found = candidates.find(key(List1[i]));
    // A key stays in the hash with an empty vector once its objects are used up. Of two side-1
    // objects with one shared partner, the one later in the list gets it and the other goes to
    // Only1.
    if (found == candidates.end() || found->empty()) {
      pairing.Only1.push_back(int(i));
      continue;
    }
    const int j = found->back();
    found->pop_back();
    paired2[size_t(j)] = true;
    pairing.Pairs.emplace_back(int(i), j);
  }
  for (qsizetype j = List2.size() - 1; j >= 0; --j)
    if (!paired2[size_t(j)]) pairing.Only2.push_back(int(j));
  jobs::ReleaseInTurns(candidates);
  return pairing;
}

}  // namespace sqltools

QString StripSchemaName(const QString& Schema, const QString& Script) {
  // With an empty name the word Schema + "." would be a bare dot, and every dot in the script
  // would be removed.
  if (Schema.isEmpty()) return Script;
  const QString quoted = QuoteObjectName(Schema);
  // The forms with the dot go first: removing the bare "s1" from "s1.t1" first would leave ".t1".
  // The name also goes from comments and literals in the script, so the result serves for
  // comparing, not for running.
  QString text = RemoveWord(Script, quoted + ".");
  text = RemoveWord(text, quoted);
  text = RemoveWord(text, Schema + ".");
  return RemoveWord(text, Schema);
}

QString CompDefinitionScript(const QString& Kind, const QString& Script) {
  if (Kind != QLatin1String("MATERIALIZED VIEW")) return Script;
  // The line of its own that closes the view's query, right before the statement's end.
  static const QRegularExpression noData(
      QStringLiteral("(^|\\n)WITH NO DATA\\r?\\n(?=;(\\r?\\n|$))"));
  QString text = Script;
  const QRegularExpressionMatch match = noData.match(text);
  // Group 1 is the line break before the clause and is put back, and the lookahead leaves the ";"
  // in place: "FROM t\nWITH NO DATA\n;\n" becomes "FROM t\n;\n". Only the first match is replaced.
  if (match.hasMatch())
    text.replace(match.capturedStart(), match.capturedLength(), match.captured(1));
  return text;
}

// ---- The run ----

namespace {

// The object of a side's list as the script output names it.
TObjectRow ScriptRowOf(const RecSelInf& Object) {
  TObjectRow row;
  row.Kind = NameToObjectType(Object.strObjTyp);
  row.TypeName = Object.strObjTyp;
  row.Schema = Object.strSchemaNm;
  row.Name = Object.strObjNm;
  row.OID = Object.intOID;
  row.TableName = Object.strTblNm;
  return row;
}

// The server ended a statement of the run because the user stopped it (not a bound of the
// program's, which says so in front of the server's text).
bool IsUsersStop(const EFDDBEngineException& e) {
  return e.Cancelled() && e.Lead().isEmpty();
}

}  // namespace

bool TfrmComp::LoadObjectList(TFDQuery* Query, TfrmObject* Connection, const QString& Schema,
                              ColSelInf& List) {
  List.clear();
  // The window's query object serves run after run, and its side may have moved to another
  // connection since the last one.
  Query->Close();
  Query->Unprepare();
  Query->SetConnection(Connection->dbsMain);
  // The kinds are worked out for this side's server alone. Between servers of different versions,
  // a kind that only one of them offers can therefore show up as present on that side only.
  const QList<int> kinds = CompObjectKinds(PressedKinds(), Connection->DBVer,
                                           Connection->g_bPostgresPlus, &CompKindScriptable);
  const QString sql =
      CompObjectListSQL(kinds, Connection->DBVer, Connection->g_bPostgresPlus, Schema);
  Query->SQL.SetText(sql);
  // No kinds means no statement to open; the empty list is a valid result, not a stop.
  if (sql.isEmpty()) return true;
  {
    // Closes the query at the end of this block, on Esc and on exceptions too, and so before
    // GetArgTypeNames runs its own statement on the same connection.
    const auto close = qScopeGuard([Query] { Query->Close(); });
    Query->Open();
    for (; !Query->Eof(); Query->Next()) {
      if (IsEscapePressed()) {
        // A partly read list must not reach the pairing, where each object not read would count as
        // missing on this side.
        List.clear();
        return false;
      }
      RecSelInf object;
      // Field 3 is OrdNo, which serves only the sorting and is not read.
      object.strSchemaNm = Query->Fields()[2]->AsString();
      object.strObjNm = Query->Fields()[1]->AsString();
      object.strObjTyp = Query->Fields()[0]->AsString();
      object.strParam = Query->Fields()[4]->AsString();  // the oids, named below
      object.strResult = Query->Fields()[5]->AsString();
      // The kinds without an object id give -1, which the union's oid column turns into
      // 4294967295; as a 32-bit number it is -1 again, the form the editors take object ids in.
      object.intOID = static_cast<int>(static_cast<quint32>(Query->Fields()[6]->AsLargeInt()));
      object.strTblNm = Query->Fields()[7]->AsString();
      List << object;
    }
  }
  // Must come before pairing: oids of user-defined types differ between databases, so the same
  // routine would not match by oid.
  GetArgTypeNames(Connection, List);
  return true;
}

// Collects the distinct oids of the whole list, reads their names in one statement, then rewrites
// each strParam in place. "23\r\n25" becomes "int4,text"; the split at "\n" leaves a "\r" that
// trimmed() takes off.
void TfrmComp::GetArgTypeNames(TfrmObject* Connection, ColSelInf& List) {
  QSet<QString> oids;
  for (const RecSelInf& object : std::as_const(List)) {
    for (const QString& line : object.strParam.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      if (const QString oid = line.trimmed(); !oid.isEmpty()) oids.insert(oid);
    jobs::GiveTurn();
  }
  if (oids.isEmpty()) return;
  QHash<QString, QString> names;  // by oid
  qryArgument->Close();
  qryArgument->SetConnection(Connection->dbsMain);
  qryArgument->SQL.SetText(QStringLiteral(" ") + "SELECT  oid" + "," + "        typname" + " " +
                           "FROM    pg_catalog.pg_type" + " " +
                           "WHERE   oid = ANY (CAST(:OIDS AS pg_catalog.oid[]))");
  {
    const auto close = qScopeGuard([this] { qryArgument->Close(); });
    // All oids travel as one array parameter, so the statement text stays the same however many
    // there are.
    qryArgument->ParamByName(QStringLiteral("OIDS")).SetAsString(TextArrayLiteral(oids.values()));
    qryArgument->Open();
    for (; !qryArgument->Eof(); qryArgument->Next())
      names.insert(qryArgument->Fields()[0]->AsString(), qryArgument->Fields()[1]->AsString());
  }
  // A type that is gone by now leaves its place empty.
  for (RecSelInf& object : List) {
    if (object.strParam.isEmpty()) continue;
    QStringList typeNames;
    for (const QString& line : object.strParam.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      if (const QString oid = line.trimmed(); !oid.isEmpty()) typeNames << names.value(oid);
    // The bare typname carries no schema, which lets a routine over s1.t pair with one over s2.t
    // in a schema-free comparison.
    object.strParam = typeNames.join(QLatin1Char(','));
    jobs::GiveTurn();
  }
}

void TfrmComp::AddRow(TqoListAppend& Rows, const RecSelInf& Object, const QString& Schema,
                      const QString& Result, int OID1, int OID2) {
  // One column serves two uses: argument types for routines, the table or view for triggers and
  // rules, and nothing for other kinds.
  const QString extra1 = IsRoutine(Object.strObjTyp)      ? Object.strParam
                         : IsTableBound(Object.strObjTyp) ? Object.strTblNm
                                                          : QString();
  const QString extra2 = IsRoutine(Object.strObjTyp) ? Object.strResult : QString();
  TqoListItem* item = Rows.Add(Object.strObjNm, {Schema, Object.strObjTyp, extra1, extra2, Result,
                                                 QString::number(OID1), QString::number(OID2)});
  item->SetImageIndex(NameToObjectType(Object.strObjTyp));
}

// Returns false as soon as Esc is seen; the rows added until then stay.
bool TfrmComp::ComparePairs(const ColSelInf& List1, const ColSelInf& List2,
                            const sqltools::TCompPairing& Pairing, bool SchemaFree,
                            TqoListAppend& Rows) {
  TfrmObject* side1 = FRun.Side1.data();
  TfrmObject* side2 = FRun.Side2.data();
  // The facts of the paired objects, read at once on each side; the objects present on one side
  // only need no script. One connection window on both sides reads both sides' objects at once.
  std::vector<TObjectRow> rows1, rows2;
  // rows1, rows2 and Pairing.Pairs share one index, which the comparison loop uses to find the
  // script of each partner.
  rows1.reserve(Pairing.Pairs.size());
  rows2.reserve(Pairing.Pairs.size());
  for (const auto& [i, j] : Pairing.Pairs) {
    rows1.push_back(ScriptRowOf(List1[i]));
    rows2.push_back(ScriptRowOf(List2[j]));
  }
  std::unique_ptr<sqltools::TCompScripts> scripts1, scripts2;
  // Without pairs both script objects stay null. That holds because the loop below then does not
  // run, and the one-sided rows use no script.
  if (!Pairing.Pairs.empty()) {
    if (side1 == side2) {
      std::vector<TObjectRow> both = rows1;
      both.insert(both.end(), rows2.begin(), rows2.end());
      ShowWorkProgress(QStringLiteral("定義を読み込み中"));
      scripts1 = std::make_unique<sqltools::TCompScripts>(side1, both, FRun.Scripts);
    } else {
      ShowWorkProgress(QStringLiteral("比較先２の定義を読み込み中"));
      scripts2 = std::make_unique<sqltools::TCompScripts>(side2, rows2, FRun.Scripts);
      ShowWorkProgress(QStringLiteral("比較先１の定義を読み込み中"));
      scripts1 = std::make_unique<sqltools::TCompScripts>(side1, rows1, FRun.Scripts);
    }
  }
  // With one connection on both sides scripts2 was not made, and scripts1 holds the objects of
  // both.
  const sqltools::TCompScripts* scriptsOf2 = scripts2 ? scripts2.get() : scripts1.get();

  const int total = int(Pairing.Pairs.size());
  QElapsedTimer shown;  // since the rows were last handed to the list
  shown.start();
  for (int k = 0; k < total; ++k) {
    if (IsEscapePressed()) return false;
    ShowWorkProgress(QString::number(k + 1) + QStringLiteral(" / ") + QString::number(total));
    const RecSelInf& x = List1[Pairing.Pairs[size_t(k)].first];
    const RecSelInf& y = List2[Pairing.Pairs[size_t(k)].second];
    QString script2 = scriptsOf2->Script(rows2[size_t(k)]);
    QString script1 = scripts1->Script(rows1[size_t(k)]);
    // Each script loses its own side's schema name, so s1.t1 and s2.t1 both read t1, whether or
    // not the comparison is schema-free. Index and sequence scripts are compared with whatever
    // schema names the script options left in them.
    if (!IsOneOf(x.strObjTyp, {QStringLiteral("INDEX"), QStringLiteral("SEQUENCE")})) {
      script1 = StripSchemaName(x.strSchemaNm, script1);
      script2 = StripSchemaName(y.strSchemaNm, script2);
    }
    script1 = CompDefinitionScript(x.strObjTyp, script1);
    script2 = CompDefinitionScript(y.strObjTyp, script2);
    const bool equal = script1 == script2;
    // A pair whose result is not wanted has still been scripted and compared, since the result is
    // not known before; it just adds no row.
    if (equal ? FRun.Equal : FRun.Different)
      AddRow(Rows, x, x.strSchemaNm, equal ? kEqual : kDifferent, x.intOID, y.intOID);
    // The rows found so far are seen while the run goes on, a few times a second.
    if (shown.elapsed() >= kShowRowsMs) {
      Rows.Flush();
      shown.restart();
    }
  }
  // The side that lacks the object gets -1 as its object id, the same value that kinds without an
  // id carry.
  if (FRun.Only1) {
    for (const int i : Pairing.Only1) {
      if (IsEscapePressed()) return false;
      AddRow(Rows, List1[i], SchemaFree ? FRun.Schema1 : List1[i].strSchemaNm, kOnly1,
             List1[i].intOID, -1);
    }
  }
  if (FRun.Only2) {
    for (const int j : Pairing.Only2) {
      if (IsEscapePressed()) return false;
      AddRow(Rows, List2[j], SchemaFree ? FRun.Schema2 : List2[j].strSchemaNm, kOnly2, -1,
             List2[j].intOID);
    }
  }
  return true;
}

void TfrmComp::ShowStopped() {
  lblStopped->setText(QStringLiteral(
      "比較を中断しました。一覧は中断するまでに比較したオブジェクトだけで、並べ替えていません。"));
  lblStopped->show();
}

void TfrmComp::CompareObjectLists() {
  CompOption.Equrl = chkEqurl->isChecked();
  CompOption.NotEqurl = chkNotEqurl->isChecked();
  CompOption.Only1 = chkOnly1->isChecked();
  CompOption.Only2 = chkOnly2->isChecked();

  TfrmObject* side1 = OwnerForm();
  TfrmObject* side2 = OwnerForm2();
  // OwnerForm2 reads a QPointer, which turns null once that connection window is destroyed.
  if (!side1 || !side2) return;
  const QString schema1 = cmbSchema1->currentText();
  const QString schema2 = cmbSchema2->currentText();
  const bool schemaFree = SchemaFree();
  TScriptOption scripts = ScriptOption;
  if (schemaFree) scripts.Owner = 2;
  scripts.Index = false;
  scripts.Insert = false;
  // Filled by position, so the order must follow the members of TRunPlaces. The four flags in a
  // row are all bool, and swapping two of them would still compile.
  FRun = {side1,
          side2,
          schema1,
          schema2,
          schemaFree,
          CompOption.Equrl,
          CompOption.NotEqurl,
          CompOption.Only1,
          CompOption.Only2,
          scripts};
  lblStopped->hide();

  // Optional so that the wait cursor can be taken away before the closing message instead of at
  // the end of the function.
  std::optional<TWaitCursor> wait(std::in_place);
  // Runs on every way out from here, exceptions included. wait is declared first and so still
  // exists when this resets it; a second reset does nothing.
  const auto restore = qScopeGuard([this, &wait] {
    wait.reset();
    if (frmMain) frmMain->SetDefMessage();
    UpdateActions();
  });
  if (frmMain)
    frmMain->SetProgressMessage(QStringLiteral(" 比較中... [ESC]キーを押すと処理を中断"));
  const TEscapeScope escape;

  // Stays false unless ComparePairs reaches its end, so an Esc seen there and a statement
  // cancelled by the user take the same way out below.
  bool whole = false;
  try {
    // The catalog reads of thousands of objects must not pay JIT compilation nor cold parallel
    // workers, on either side.
    const TCatalogReadScope readScope1(side1->dbsMain, side1->DBVer);
    // One connection window on both sides needs only the first scope.
    std::optional<TCatalogReadScope> readScope2;
    if (side2 != side1) readScope2.emplace(side2->dbsMain, side2->DBVer);
    ColSelInf list1, list2;
    ShowWorkProgress(QStringLiteral("比較先１の一覧を読み込み中"));
    if (!LoadObjectList(qryObj1, side1, schema1, list1)) return ShowStopped();
    ShowWorkProgress(QStringLiteral("比較先２の一覧を読み込み中"));
    if (!LoadObjectList(qryObj2, side2, schema2, list2)) return ShowStopped();

    lstComp->ClearItems();
    const sqltools::TCompPairing pairing = sqltools::PairObjectLists(list1, list2, schemaFree);
    TqoListAppend rows(lstComp);
    whole = ComparePairs(list1, list2, pairing, schemaFree, rows);
  } catch (const EFDDBEngineException& e) {
    // Other database errors go on to the caller, after the guard has restored the cursor, the
    // message and the actions.
    if (!IsUsersStop(e)) throw;
  }
  if (!whole) return ShowStopped();
  // Only a complete run is sorted; the text of ShowStopped tells the user that a stopped one is
  // not.
  lstComp->CustomSort();
  // The message box waits for the user, who should not see the wait cursor meanwhile.
  wait.reset();
  ShowMessageBox(QStringLiteral("オブジェクト比較を終了しました。"), MB_OK | MB_ICONINFORMATION);
}
