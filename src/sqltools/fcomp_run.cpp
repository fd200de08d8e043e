// The object comparison's run: the object lists of both sides, the pairing and the comparison
// of the scripts.
#include "sqltools/fcomp.h"

#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "controls/qostsbar.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/escape.h"
#include "services/qosub_catalog.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/waitcursor.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QScopeGuard>

#include <optional>

const QString kCompAllSchemas = QStringLiteral("(全て)");

namespace {

const QString kEqual = QStringLiteral("内容一致");
const QString kDifferent = QStringLiteral("内容不一致");
const QString kOnly1 = QStringLiteral("比較先１にのみ存在");
const QString kOnly2 = QStringLiteral("比較先２にのみ存在");

// The argument type OIDs of a routine, one a line, output arguments included when it has any.
const QString kParamOfRoutine =
    QStringLiteral("       CASE") + " " + "         WHEN Prc.proallargtypes IS NULL" + " " +
    "           THEN  pg_catalog.array_to_string(Prc.proargtypes, '" + "\r\n" + "')" + " " +
    "         ELSE    pg_catalog.array_to_string(Prc.proallargtypes, '" + "\r\n" + "')" + " " +
    "       END         AS Param";
const QString kTriggerSchema = QStringLiteral("       CASE") + " " +
                               "         WHEN TblShe.schemaname IS NULL THEN VieShe.schemaname" +
                               " " + "         ELSE TblShe.schemaname" + " " +
                               "       END         AS schemaname";
const QString kTriggerTable = QStringLiteral("       CASE") + " " +
                              "         WHEN TblShe.tablename IS NULL THEN VieShe.viewname" + " " +
                              "         ELSE TblShe.tablename" + " " +
                              "       END         AS TblNm";

// One line of the list statement: the kind text, its seven columns and the schema filter.
struct TCompKind {
  const char* Text;
  int Code;
  QString Name, Schema, OrdNo, Param, Rtn, OIDNo, TblNm;
  QString SchemaColumn;  // empty: the trigger's filter on its table's or view's schema
};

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

bool IsRoutine(const QString& Kind) {
  return IsOneOf(
      Kind, {QStringLiteral("FUNCTION"), QStringLiteral("AGGREGATE"), QStringLiteral("PROCEDURE")});
}

bool IsTableBound(const QString& Kind) {
  return IsOneOf(Kind, {QStringLiteral("TRIGGER"), QStringLiteral("RULE")});
}

bool IsIdentifierChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Removes every occurrence of Word (letters compared without case) that stands as a whole
// identifier: a name that is only part of a longer one ("s1" in "cols1") stays. A quote or a
// "." at an end of Word delimits it by itself.
QString RemoveWord(const QString& Text, const QString& Word) {
  if (Word.isEmpty()) return Text;
  const bool checkStart = IsIdentifierChar(Word.front());
  const bool checkEnd = IsIdentifierChar(Word.back());
  QString out;
  out.reserve(Text.size());
  qsizetype from = 0;
  for (qsizetype at = Text.indexOf(Word, 0, Qt::CaseInsensitive); at >= 0;
       at = Text.indexOf(Word, at + 1, Qt::CaseInsensitive)) {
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
    if (!ServerOffers(kind.Code, DBVer, IsEDB) || (Scriptable && !Scriptable(kind.Code))) continue;
    offered << kind.Code;
    if (Pressed.contains(kind.Code)) pressed << kind.Code;
  }
  return pressed.isEmpty() ? offered : pressed;
}

QString CompObjectListSQL(const QList<int>& Kinds, int DBVer, bool IsEDB, const QString& Schema) {
  QStringList lines;
  for (const TCompKind& kind : CompKinds()) {
    if (!Kinds.contains(kind.Code)) continue;
    const bool edb = IsEDB && (kind.Code == ot::Function || kind.Code == ot::Procedure ||
                               kind.Code == ot::Package);
    QString from, where;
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
    const QString start = where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND   ");
    if (kind.SchemaColumn.isEmpty())
      lines << start + "(TblShe.schemaname = " + literal + " OR VieShe.schemaname = " + literal +
                   ")";
    else
      lines << start + kind.SchemaColumn + " = " + literal;
  }
  if (lines.isEmpty()) return QString();
  lines << QStringLiteral("ORDER BY 4, 2, 3");
  return lines.join(QLatin1Char('\n'));
}

// ---- Pairing ----

bool IsSchemaFreeComparison(const QString& Conn1, const QString& Schema1, const QString& Conn2,
                            const QString& Schema2) {
  return Schema1 != kCompAllSchemas && Schema2 != kCompAllSchemas &&
         (Schema1 != Schema2 || Conn1 != Conn2);
}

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

QString StripSchemaName(const QString& Schema, const QString& Script) {
  if (Schema.isEmpty()) return Script;
  const QString quoted = QuoteObjectName(Schema);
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
  if (match.hasMatch())
    text.replace(match.capturedStart(), match.capturedLength(), match.captured(1));
  return text;
}

// ---- The run ----

bool TfrmComp::LoadObjectList(TFDQuery* Query, TfrmObject* Connection, const QString& Schema,
                              ColSelInf& List) {
  List.clear();
  Query->Close();
  Query->Unprepare();
  Query->SetConnection(Connection->dbsMain);
  const QList<int> kinds = CompObjectKinds(PressedKinds(), Connection->DBVer,
                                           Connection->g_bPostgresPlus, &CompKindScriptable);
  const QString sql =
      CompObjectListSQL(kinds, Connection->DBVer, Connection->g_bPostgresPlus, Schema);
  Query->SQL.SetText(sql);
  if (sql.isEmpty()) return true;
  const auto close = qScopeGuard([Query] { Query->Close(); });
  Query->Open();
  for (; !Query->Eof(); Query->Next()) {
    if (IsEscapePressed()) {
      List.clear();
      return false;
    }
    RecSelInf object;
    object.strSchemaNm = Query->Fields()[2]->AsString();
    object.strObjNm = Query->Fields()[1]->AsString();
    object.strObjTyp = Query->Fields()[0]->AsString();
    object.strParam = GetArgTypeNames(Connection, Query->Fields()[4]->AsString());
    object.strResult = Query->Fields()[5]->AsString();
    // The kinds without an object id give -1, which the union's oid column turns into
    // 4294967295; as a 32-bit number it is -1 again, the form the editors take object ids in.
    object.intOID = static_cast<int>(static_cast<quint32>(Query->Fields()[6]->AsLargeInt()));
    object.strTblNm = Query->Fields()[7]->AsString();
    List << object;
  }
  return true;
}

QString TfrmComp::GetArgTypeNames(TfrmObject* Connection, const QString& OIDLines) {
  QStringList names;
  qryArgument->Close();
  qryArgument->SetConnection(Connection->dbsMain);
  qryArgument->SQL.SetText(QStringLiteral(" ") + "SELECT  oid" + "," + "        typname" + " " +
                           "FROM    pg_catalog.pg_type" + " " + "WHERE   oid = :OID");
  const auto close = qScopeGuard([this] { qryArgument->Close(); });
  for (const QString& line : OIDLines.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (IsEscapePressed()) break;
    const QString oid = line.trimmed();
    if (oid.isEmpty()) continue;
    qryArgument->ParamByName(QStringLiteral("OID")).SetAsString(oid);
    qryArgument->Open();
    names << (qryArgument->Eof() ? QString() : qryArgument->Fields()[1]->AsString());
    qryArgument->Close();
  }
  return names.join(QLatin1Char(','));
}

QString TfrmComp::ObjectScript(TfrmObject* Connection, const RecSelInf& Object) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The script constructor is run as the connection window's script output runs it, but its
  // failure travels on: a script cut short by an error must not be compared as if it were the
  // object's whole definition.
  try {
    Neighbours.GetScript(Connection, NameToObjectType(Object.strObjTyp), Object.strSchemaNm,
                         Object.strObjNm, buffer, QString(), QString(), Object.intOID,
                         Object.strTblNm, ScriptOption.Index);
  } catch (const EAbort&) {
    // Every script constructor ends with its silent abort once the script is written.
  }
  buffer.close();
  return ScriptBufferText(bytes);
}

void TfrmComp::AddRow(const RecSelInf& Object, const QString& Schema, const QString& Result,
                      int OID1, int OID2) {
  TqoListItem* item = lstComp->AddItem(Object.strObjNm);
  item->SetImageIndex(NameToObjectType(Object.strObjTyp));
  const QString extra1 = IsRoutine(Object.strObjTyp)      ? Object.strParam
                         : IsTableBound(Object.strObjTyp) ? Object.strTblNm
                                                          : QString();
  const QString extra2 = IsRoutine(Object.strObjTyp) ? Object.strResult : QString();
  item->SetSubItems({Schema, Object.strObjTyp, extra1, extra2, Result, QString::number(OID1),
                     QString::number(OID2)});
}

void TfrmComp::CompareObjectLists() {
  CompOption.Equrl = chkEqurl->isChecked();
  CompOption.NotEqurl = chkNotEqurl->isChecked();
  CompOption.Only1 = chkOnly1->isChecked();
  CompOption.Only2 = chkOnly2->isChecked();

  TfrmObject* side1 = OwnerForm();
  TfrmObject* side2 = OwnerForm2();
  if (!side1 || !side2) return;
  const QString schema1 = cmbSchema1->currentText();
  const QString schema2 = cmbSchema2->currentText();
  const bool schemaFree = SchemaFree();
  FRun = {side1, side2, schema1, schema2, schemaFree};

  const TScriptOption saved = ScriptOption;
  std::optional<TWaitCursor> wait(std::in_place);
  const auto restore = qScopeGuard([this, saved, &wait] {
    ScriptOption.Owner = saved.Owner;
    ScriptOption.Index = saved.Index;
    ScriptOption.Insert = saved.Insert;
    wait.reset();
    if (frmMain) frmMain->SetDefMessage();
    UpdateActions();
  });
  if (frmMain)
    frmMain->SetProgressMessage(QStringLiteral(" 比較中... [ESC]キーを押すと処理を中断"));
  const TEscapeScope escape;

  ColSelInf list1, list2;
  if (!LoadObjectList(qryObj1, side1, schema1, list1)) return;
  if (!LoadObjectList(qryObj2, side2, schema2, list2)) return;

  if (schemaFree) ScriptOption.Owner = 2;
  ScriptOption.Index = false;
  ScriptOption.Insert = false;

  lstComp->ClearItems();
  for (qsizetype i = list1.size() - 1; i >= 0; --i) {
    if (IsEscapePressed()) return;
    const int j = FindCounterpart(list1[i], list2, schemaFree);
    if (j < 0) continue;
    const RecSelInf& x = list1[i];
    const RecSelInf& y = list2[j];
    QString script2 = ObjectScript(side2, y);
    QString script1 = ObjectScript(side1, x);
    if (!IsOneOf(x.strObjTyp, {QStringLiteral("INDEX"), QStringLiteral("SEQUENCE")})) {
      script1 = StripSchemaName(x.strSchemaNm, script1);
      script2 = StripSchemaName(y.strSchemaNm, script2);
    }
    script1 = CompDefinitionScript(x.strObjTyp, script1);
    script2 = CompDefinitionScript(y.strObjTyp, script2);
    const bool equal = script1 == script2;
    if (equal ? chkEqurl->isChecked() : chkNotEqurl->isChecked())
      AddRow(x, x.strSchemaNm, equal ? kEqual : kDifferent, x.intOID, y.intOID);
    list1.removeAt(i);
    list2.removeAt(j);
  }
  if (chkOnly1->isChecked()) {
    for (qsizetype i = list1.size() - 1; i >= 0; --i) {
      if (IsEscapePressed()) return;
      AddRow(list1[i], schemaFree ? schema1 : list1[i].strSchemaNm, kOnly1, list1[i].intOID, -1);
    }
  }
  if (chkOnly2->isChecked()) {
    for (qsizetype i = list2.size() - 1; i >= 0; --i) {
      if (IsEscapePressed()) return;
      AddRow(list2[i], schemaFree ? schema2 : list2[i].strSchemaNm, kOnly2, -1, list2[i].intOID);
    }
  }
  lstComp->CustomSort();
  wait.reset();
  ShowMessageBox(QStringLiteral("オブジェクト比較を終了しました。"), MB_OK | MB_ICONINFORMATION);
}
