// The connection services every window working for a connection uses: running statements and
// scripts, the shared query, the pick-list look-ups and the keep-alive.
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/escape.h"
#include "services/qosub_catalog.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_script.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QTimer>

namespace {

// Fills ListData with column 1 of every row of the shared query, then closes it. The list is
// emptied first, so a look-up that fails leaves it empty.
void ReadFirstColumn(TFDQuery* query, QStringList& ListData) {
  // An empty result is at Eof at once and adds nothing to ListData. Rows are appended as they are
  // read, in the order of the statement's ORDER BY.
  try {
    for (query->First(); !query->Eof(); query->Next())
      ListData.append(query->Fields()[0]->AsString());
  } catch (...) {
    // The query is shared, so it is closed on the error path too; otherwise the failed result
    // would stay open on it. The rethrow hands the caller the original error.
    query->Close();
    throw;
  }
  query->Close();
}

// Gives the parameters their values by position, not by name. Params must already be filled from
// the SQL text, so this runs after SetText and before the statement is prepared or opened. With
// two parameters and one value, the first is set and the second raises the exception, so nothing
// is sent; values beyond the last parameter are ignored.
void BindValues(TFDQuery* query, const QStringList& ParamData) {
  TFDParams& params = query->Params();
  for (int i = 0; i < params.Count(); ++i) {
    if (i >= ParamData.size())
      throw Exception(
          QStringLiteral("パラメータ :%1 に渡す値がありません。").arg(params[i].Name()));
    params[i].SetAsString(ParamData[i]);
  }
}

}  // namespace

// ---- Running statements ----

void TfrmObject::ExecuteSQL(const QString& SQLText, const QStringList& ParamData) {
  TWaitCursor cursor;
  try {
    qryExec->Close();
    // Has to be on before SetText: BindValues walks the parameters that the text's :name markers
    // have produced.
    qryExec->ResourceOptions.ParamCreate = true;
    qryExec->ResourceOptions.UserScript = false;
    qryExec->SQL.SetText(SQLText);
    BindValues(qryExec, ParamData);
    // Prepared first because the choice below depends on CommandKind, which describes the
    // statement just set.
    qryExec->Prepare();
    if (qryExec->CommandKind() == skSelect)
      qryExec->Open();
    else
      qryExec->ExecSQL();
  } catch (...) {
    // Frees the shared query after a failed bind, prepare or run, then passes the error on.
    qryExec->Close();
    throw;
  }
  qryExec->Close();
}

// Runs the text exactly as it stands. Parameter creation is off, so a colon in a literal or a
// routine body is not taken for a parameter, and the parameters left by an earlier call on the
// same query are cleared. The rows of a SELECT are dropped by the final Close; a caller that wants
// them uses OpenSQL.
void TfrmObject::ExecuteSQL(const QString& SQLText) {
  TWaitCursor cursor;
  try {
    qryExec->Close();
    qryExec->ResourceOptions.ParamCreate = false;
    qryExec->ResourceOptions.UserScript = false;
    qryExec->Params().Clear();
    qryExec->SQL.SetText(SQLText);
    qryExec->Prepare();
    if (qryExec->CommandKind() == skSelect)
      qryExec->Open();
    else
      qryExec->ExecSQL();
  } catch (...) {
    qryExec->Close();
    throw;
  }
  qryExec->Close();
}

// Runs a script given as lines, one statement at a time. The lines A, B, ";", C run "A\nB" and
// then "C". Without IgnoreError the first failure ends the script, with the earlier statements
// already sent; with it the next statement is tried.
void TfrmObject::ExecuteSQL(const QStringList& SQLText, bool IgnoreError) {
  TWaitCursor cursor;
  QStringList statement;
  auto run = [&] {
    const QString text = statement.join(QLatin1Char('\n'));
    // Emptied before the run, so that a failed statement whose error is ignored does not become
    // the start of the next one.
    statement.clear();
    // Two separators in a row, or one at the end of the script, leave a blank piece that must not
    // be sent.
    if (text.trimmed().isEmpty()) return;
    try {
      ExecuteSQL(text);
    } catch (const Exception&) {
      // Only errors of type Exception can be ignored; anything else thrown leaves the loop in
      // either case.
      if (!IgnoreError) throw;
    }
  };
  // A ";" line inside a quoted text or a body is part of that text, not the statement's end.
  TScriptSplitter splitter;
  // The splitter keeps its state from line to line, so it has to see every line once and in order.
  // Separator lines are dropped and never reach the server.
  for (const QString& line : SQLText) {
    if (splitter.IsSeparator(line))
      run();
    else
      statement.append(line);
  }
  // The last statement needs no separator after it.
  run();
}

// Returns the window's shared query, opened on its result. The caller does not own it and should
// read and close it before the next ExecuteSQL or OpenSQL, since each of these closes it and
// replaces its text.
TFDQuery* TfrmObject::OpenSQL(const QString& SQLText, const QStringList& ParamData) {
  qryExec->Close();
  qryExec->ResourceOptions.ParamCreate = true;
  qryExec->ResourceOptions.UserScript = false;
  qryExec->SQL.SetText(SQLText);
  BindValues(qryExec, ParamData);
  qryExec->Open();
  return qryExec;
}

// The form without values: colons stay plain text and old parameters are cleared, as in
// ExecuteSQL. If Open fails, the error goes straight to the caller.
TFDQuery* TfrmObject::OpenSQL(const QString& SQLText) {
  qryExec->Close();
  qryExec->ResourceOptions.ParamCreate = false;
  qryExec->ResourceOptions.UserScript = false;
  qryExec->Params().Clear();
  qryExec->SQL.SetText(SQLText);
  qryExec->Open();
  return qryExec;
}

// The bound is inclusive: with DBVer 90200 and Version 90200 the result is S1, with DBVer 90199 it
// is S2.
QString TfrmObject::VerStr(int Version, const QString& S1, const QString& S2) const {
  return DBVer >= Version ? S1 : S2;
}

// ---- Look-ups ----

void TfrmObject::GetUser(QStringList& ListData, bool AddPublic) {
  TWaitCursor cursor;
  ListData.clear();
  ReadFirstColumn(
      OpenSQL(QStringLiteral(
          "SELECT rolname FROM pg_catalog.pg_roles WHERE rolcanlogin = True ORDER BY 1")),
      ListData);
  // PUBLIC is a keyword for all roles and has no row in pg_roles, so it is added by hand, after
  // the sorted names.
  if (AddPublic) ListData.append(QStringLiteral("public"));
}

// The counterpart of GetUser: the two conditions on rolcanlogin split pg_roles, so a role is in
// one list or the other.
void TfrmObject::GetRole(QStringList& ListData) {
  TWaitCursor cursor;
  ListData.clear();
  ReadFirstColumn(
      OpenSQL(QStringLiteral(
          "SELECT rolname FROM pg_catalog.pg_roles WHERE rolcanlogin = False ORDER BY 1")),
      ListData);
}

void TfrmObject::GetTBS(QStringList& ListData) {
  TWaitCursor cursor;
  ListData.clear();
  ReadFirstColumn(
      OpenSQL(QStringLiteral("SELECT spcname FROM pg_catalog.pg_tablespace ORDER BY 1")), ListData);
}

// The relation is named without a schema and so is found through the search path. Where it does
// not exist the statement fails and ListData stays empty.
void TfrmObject::GetDBLink(QStringList& ListData) {
  TWaitCursor cursor;
  ListData.clear();
  ReadFirstColumn(OpenSQL(QStringLiteral("select lnkname from edb_dblink order by 1")), ListData);
}

// The schema travels as the value of the :SCHEMA parameter that GetObjectSQL writes, so a name
// with quotes in it needs no escaping.
void TfrmObject::GetObject(QStringList& ListData, const QString& Schema,
                           const QString& ObjectType) {
  TWaitCursor cursor;
  ListData.clear();
  const QString schema = Schema.trimmed().isEmpty() ? QStringLiteral("%") : Schema;
  const QString kind = ObjectType.trimmed().isEmpty() ? QStringLiteral("%") : ObjectType;
  // An empty text for a kind without a list: the layer refuses it and the error travels on.
  ReadFirstColumn(OpenSQL(GetObjectSQL(kind, DBVer, g_bPostgresPlus), {schema}), ListData);
}

// The names are read into a list of their own and ListData is set only at the end, so an error
// halfway through leaves it empty rather than half filled. ObjType has no influence on the result.
void TfrmObject::GetDataType(QStringList& ListData, int /*ObjType*/) {
  TWaitCursor cursor;
  ListData.clear();
  QStringList rows;
  ReadFirstColumn(OpenSQL(DataTypeSQL()), rows);
  ListData = DataTypePickList(rows);
}

void TfrmObject::GetSchemaInfo(QStringList& ListData, bool ObjList) {
  TWaitCursor cursor;
  ListData.clear();
  ReadFirstColumn(OpenSQL(SchemaInfoSQL(ObjList, DBVer, g_bPostgresPlus)), ListData);
}

// ---- Keep-alive ----

void TfrmObject::tmrKeepAliveTimer() {
  // A result still being read keeps the connection busy, and alive; a statement running on it
  // (on the worker thread, or waited for while this tick came) is not to be joined.
  if (!dbsMain->Connected() || dbsMain->Streaming() || dbsMain->Busy()) return;
  // Later periods are the option in seconds; 0 stops the timer after this tick.
  if (AppOption.KeepAliveInterval > 0)
    tmrKeepAlive->setInterval(AppOption.KeepAliveInterval * 1000);
  else
    tmrKeepAlive->stop();
  if (keepAliveResting_) {
    // The last tick failed and has been reported: nothing runs until the connection has shown
    // it works again, so a lasting failure is not reported at every tick.
    if (dbsMain->SucceededStatements() == keepAliveMark_) return;
    // The count has moved since the failure, so some statement has succeeded and this tick may
    // probe again.
    keepAliveResting_ = false;
  }
  // Should the statement wait (a network that went silent), it waits as this window's work,
  // whatever window the user is in.
  const TWaitOrigin origin(this);
  try {
    qryKeepAlive->Open(QStringLiteral("SELECT 1 "));
  } catch (...) {
    qryKeepAlive->Close();
    keepAliveResting_ = true;
    // Read after the failed probe, so that a later success makes the count differ from the mark
    // and ends the rest.
    keepAliveMark_ = dbsMain->SucceededStatements();
    // The loss is told over this window, not over the one the user is working in.
    if (dbsMain->Lost() && frmMain) frmMain->BringWindowToFront(this);
    throw;
  }
  // Closed at once, so that the probe's own result does not hold the connection.
  qryKeepAlive->Close();
}

// ---- Server facts ----

QString ParseServerVersion(const QString& Text, bool& Linux) {
  // The search is case-sensitive and covers the whole text, so it finds the platform part, as in
  // "x86_64-unknown-linux-gnu".
  Linux = Text.contains(QLatin1String("linux"));
  // The version is the second word. In "PostgreSQL 9.4.5 on x86_64" the blank is at 10, the
  // version starts at 11 and ends before the blank at 16, which gives "9.4.5".
  const qsizetype blank = Text.indexOf(QLatin1Char(' '));
  const qsizetype start = blank < 0 ? 0 : blank + 1;
  qsizetype end = -1;
  for (qsizetype i = start; i < Text.size(); ++i) {
    if (Text[i] == QLatin1Char(',') || Text[i] == QLatin1Char(' ')) {
      end = i;
      break;
    }
  }
  // Without a blank or comma after it the version counts as not found. ServerVersionNumber turns
  // the empty text into its unreadable value.
  if (end < 0) return QString();
  QString version = Text.mid(start, end - start);
  // A beta or release candidate counts as the first release of its major version.
  for (const QLatin1String mark : {QLatin1String("beta"), QLatin1String("rc")}) {
    // "10beta2" becomes "10.2", is cut after the point to "10." and ends as "10.0"; "9.5rc1" ends
    // as "9.5.0". The number of the beta or candidate is lost on purpose, as it is no patch level.
    const qsizetype at = version.indexOf(mark);
    if (at < 0) continue;
    version.replace(mark, QLatin1String("."));
    version = version.left(at + 1) + QLatin1Char('0');
  }
  // At most major, minor and patch.
  const qsizetype first = version.indexOf(QLatin1Char('.'));
  const qsizetype second = first < 0 ? -1 : version.indexOf(QLatin1Char('.'), first + 1);
  const qsizetype third = second < 0 ? -1 : version.indexOf(QLatin1Char('.'), second + 1);
  if (third >= 0) version.truncate(third);
  return version;
}

// Packs the version into one number for comparisons, with two digits each for minor and patch:
// "9.4.5" gives 90405 and "10.3" gives 100300. Missing parts count as 0 and parts after the third
// are not read.
int ServerVersionNumber(const QString& Version) {
  // Higher than thresholds such as 90200, so an unreadable version compares as a new server, not
  // as an old one.
  constexpr int kUnreadable = 999999;
  const QStringList parts = Version.split(QLatin1Char('.'));
  int number = 0;
  const int weights[] = {10000, 100, 1};
  for (qsizetype i = 0; i < parts.size() && i < 3; ++i) {
    const QString& part = parts[i];
    bool ok = !part.isEmpty();
    // isDigit also accepts the digits of other scripts, hence the ASCII test. A part such as
    // "5devel" makes the whole version unreadable instead of being cut to 5; toInt clears ok for a
    // number too large for int.
    for (const QChar c : part) ok = ok && c.isDigit() && c.unicode() < 128;
    const int value = ok ? part.toInt(&ok) : 0;
    if (!ok) return kUnreadable;
    number += value * weights[i];
  }
  return number;
}

bool IsEnterpriseDB(const QString& Text) {
  return Text.contains(QLatin1String("EnterpriseDB"), Qt::CaseInsensitive);
}

// ---- Statements of the look-ups ----

QString SchemaInfoSQL(bool ObjList, int DBVer, bool IsEDB) {
  // With ObjList the numbered temporary schemas are folded: pg_temp_3 and pg_temp_7 both become
  // pg_temp, and DISTINCT leaves one row. The backslash makes the underscore a plain character in
  // LIKE. Both forms put their conditions in parentheses, so that the AND added below applies to
  // all of them.
  QString sql =
      ObjList ? QStringLiteral(
                    " SELECT DISTINCT CASE WHEN nspname LIKE 'pg\\_temp%'::pg_catalog.text THEN "
                    "'pg_temp'"
                    " WHEN nspname LIKE 'pg\\_toast\\_temp%'::pg_catalog.text THEN 'pg_toast_temp'"
                    " ELSE nspname END AS schema_name"
                    " FROM pg_catalog.pg_namespace"
                    " WHERE ( NOT(nspname LIKE 'pg\\_%'::pg_catalog.text) OR nspname = 'pg_catalog'"
                    " OR nspname LIKE 'pg\\_temp%'::pg_catalog.text OR nspname = 'pg_toast'"
                    " OR nspname LIKE 'pg\\_toast\\_temp%'::pg_catalog.text )")
              : QStringLiteral(
                    " SELECT nspname AS \"schema_name\" FROM pg_catalog.pg_namespace WHERE"
                    " ( NOT(nspname LIKE 'pg\\_%'::pg_catalog.text) OR nspname = 'pg_catalog' )");
  // The namespaces of EnterpriseDB packages are no schemas.
  if (IsEDB)
    sql += DBVer < 90200
               ? QStringLiteral(" AND ( NOT(pg_namespace.nspparent != 0::pg_catalog.oid)  )")
               : QStringLiteral(
                     " AND ( NOT((pg_namespace.nspparent != 0::pg_catalog.oid) AND"
                     " (pg_namespace.nspobjecttype = 0)) )");
  // Ordering by position suits both forms, as each has a single column.
  return sql + QStringLiteral(" ORDER BY") + QStringLiteral(" 1");
}

// Builds the list statement of one kind from its row in the table and the FROM and WHERE texts of
// GetCatalogFromClause. The columns in a row use that clause's table aliases, so a changed alias
// there has to be changed here too.
QString GetObjectSQL(const QString& ObjectType, int DBVer, bool IsEDB) {
  struct TKind {
    int code;
    int clause;
    const char* select;
    const char* schemaColumn;
    const char* order;
  };
  // The first code is matched with the requested kind, the second chooses the catalog clause. They
  // differ for package bodies, which are listed through the clause of packages.
  static const TKind kinds[] = {
      {ot::Table, ot::Table, "TblInf.relname", "TblNsp.nspname", "TblInf.relname"},
      {ot::View, ot::View, "TblInf.relname", "TblNsp.nspname", "TblInf.relname"},
      {ot::MView, ot::MView, "TblInf.relname", "TblNsp.nspname", "TblInf.relname"},
      {ot::Procedure, ot::Procedure, "Prc.proname", "Nms.nspname", "Prc.proname"},
      {ot::Function, ot::Function, "Prc.proname", "Nms.nspname", "Prc.proname"},
      {ot::Aggregate, ot::Aggregate, "Prc.proname", "Nms.nspname", "Prc.proname"},
      {ot::PackageBody, ot::Package, "pac.pkgname", "Nms.nspname", "pac.pkgname"},
      {ot::Type, ot::Type, "t.typname", "n.nspname", "t.typname"},
      {ot::Domain, ot::Domain, "T.typname", "N.nspname", "T.typname"},
      {ot::Sequence, ot::Sequence, "c.relname", "n.nspname", "c.relname"},
      {ot::Synonym, ot::Synonym, "Syn.synname", "Nms.nspname", "Syn.synname"},
      // The link catalog joins its schema as Nsp.
      {ot::DBLink, ot::DBLink, "Lnk.lnkname", "Nsp.nspname", "Lnk.lnkname"},
  };
  const int code = NameToObjectType(ObjectType);
  for (const TKind& kind : kinds) {
    if (kind.code != code) continue;
    QString from, where;
    GetCatalogFromClause(kind.clause, from, where, DBVer, code == ot::Function && IsEDB);
    // The clause may come without a condition, so the schema test either opens the WHERE or
    // extends it with AND.
    const QString column = QLatin1String(kind.schemaColumn);
    where += where.isEmpty() ? QStringLiteral(" WHERE ") + column + QStringLiteral(" = :SCHEMA")
                             : QStringLiteral(" AND   ") + column + QStringLiteral(" = :SCHEMA");
    return QStringLiteral(" SELECT  ") + QLatin1String(kind.select) + QLatin1Char(' ') + from +
           QLatin1Char(' ') + where + QStringLiteral(" ORDER BY      ") + QLatin1String(kind.order);
  }
  // Reached by kinds without a row in the table, such as indexes.
  return QString();
}

// Lists the type names in three layers: the innermost joins built-in types (OrdNo1 0) and user
// types (OrdNo1 1), the middle one formats their names and adds literal rows, the outer one
// qualifies and sorts them.
QString DataTypeSQL() {
  // User-defined types of the pick list: composite types of their own, enums, ranges,
  // pseudo-types and base types outside the built-in categories.
  static const QString userTypes = QStringLiteral(
      "SELECT T2.typname FROM pg_catalog.pg_type T2 LEFT JOIN pg_catalog.pg_class C2 ON C2.oid = "
      "T2.typrelid"
      " WHERE (T2.typtype = 'c' AND C2.relkind = 'c')"
      " OR T2.typtype IN ('e', 'r', 'p')"
      " OR (T2.typtype = 'b' AND T2.typcategory NOT IN"
      " ('A', 'B', 'C', 'D', 'E', 'G', 'I', 'N', 'P', 'R', 'S', 'T', 'V', 'X'))");
  // Ends just before the value of OrdNo1: columns, then "0" or "1", then rest make up one SELECT.
  static const QString columns = QStringLiteral(
      "SELECT Typ.oid, Typ.typname, Typ.typtype, Typ.typcategory, Typ.typelem, Typ.typarray, ");
  static const QString rest = QStringLiteral(
      " AS OrdNo1, CASE WHEN Typ.typarray = 0::pg_catalog.oid THEN 1 ELSE 0 END AS OrdNo2, "
      "Nms.nspname"
      " FROM pg_catalog.pg_type Typ LEFT JOIN pg_catalog.pg_namespace Nms ON Typ.typnamespace = "
      "Nms.oid");
  // format_type qualifies a type only when the search path does not find it. A type mood of schema
  // app thus arrives as "app.mood", or as "mood" and gets its schema from the second CASE branch.
  // Array types are named with a leading underscore, so their names are compared with the user
  // types from the second character on.
  QString sql =
      QStringLiteral(
          "SELECT CASE WHEN pg_catalog.strpos(TLst.TypNm, '.') > 0 THEN "
          "pg_catalog.replace(TLst.TypNm, '\"', '')"
          " WHEN TLst.OrdNo1 OPERATOR(pg_catalog.=) 1"
          " THEN TLst.nspname::pg_catalog.text || '.' || "
          "pg_catalog.replace(TLst.TypNm, '\"', '')"
          " ELSE pg_catalog.replace(TLst.TypNm, '\"', '') END AS TypeName"
          " FROM (SELECT DISTINCT pg_catalog.format_type(TLst.oid, NULL) AS TypNm,"
          " TLst.typname AS RealNm, TLst.OrdNo1, TLst.OrdNo2, TLst.nspname FROM (") +
      columns + QStringLiteral("0") + rest +
      QStringLiteral(
          " WHERE Nms.nspname = 'pg_catalog' AND Typ.typtype <> 'd'"
          " AND pg_catalog.substr(Typ.typname, 1, 3) <> 'pg_'"
          " AND Typ.typname NOT IN (SELECT relname FROM pg_catalog.pg_class"
          " WHERE relkind IN ('r', 'f', 't'))"
          " AND Typ.typname NOT IN (SELECT relname FROM pg_catalog.pg_class WHERE relkind = 'v')"
          " AND Typ.typname NOT IN (SELECT relname FROM pg_catalog.pg_class WHERE relkind = 'S')"
          " UNION ALL ") +
      columns + QStringLiteral("1") + rest +
      QStringLiteral(
          " WHERE Nms.nspname <> 'pg_catalog' AND Typ.typtype <> 'd'"
          " AND pg_catalog.substr(Typ.typname, 1, 3) <> 'pg_'"
          " AND (Typ.typname IN (") +
      userTypes + QStringLiteral(") OR pg_catalog.substr(Typ.typname, 2) IN (") + userTypes +
      QStringLiteral("))) TLst");
  // The serial types are shorthand of the parser without a row in pg_type. The five literals must
  // match the columns of the middle SELECT in number and order.
  for (const char* serial : {"smallserial", "serial", "bigserial"})
    sql += QStringLiteral(" UNION ALL SELECT '%1', '%1', 0, 0, 'pg_catalog'")
               .arg(QLatin1String(serial));
  // The catalog knows only plain interval, so its 13 field forms are added as literals, each with
  // its array form.
  for (const char* fields :
       {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND", "YEAR TO MONTH", "DAY TO HOUR",
        "DAY TO MINUTE", "DAY TO SECOND", "HOUR TO MINUTE", "HOUR TO SECOND", "MINUTE TO SECOND"}) {
    const QString form = QLatin1String(fields);
    sql += QStringLiteral(" UNION ALL SELECT 'interval %1', 'interval %1', 0, 0, 'pg_catalog'")
               .arg(form);
    sql += QStringLiteral(" UNION ALL SELECT 'interval %1[]', '_interval %1', 0, 1, 'pg_catalog'")
               .arg(form);
  }
  // Built-in types and the literals come first, then the user types, each group by name.
  // DataTypePickList keeps this order.
  return sql + QStringLiteral(") TLst ORDER BY TLst.OrdNo1, TLst.TypNm");
}

// Turns the rows of DataTypeSQL into the list offered to the user, in the same order, by dropping
// pseudo-types and passing the time types through FormatTypeName.
QStringList DataTypePickList(const QStringList& Rows) {
  static const QStringList pseudoTypes = {
      "any",       "anyarray", "anyelement",       "anyenum", "anynonarray", "cstring",
      "cstring[]", "internal", "language_handler", "opaque",  "record",      "record[]",
      "trigger",   "void"};
  static const QStringList timeTypes = {
      "time with time zone",         "time with time zone[]",        "time without time zone",
      "time without time zone[]",    "timestamp with time zone",     "timestamp with time zone[]",
      "timestamp without time zone", "timestamp without time zone[]"};
  QStringList list;
  for (const QString& row : Rows) {
    // The built-in part of the statement excludes only domains by typtype, so pseudo-types still
    // arrive here. User types carry their schema, so one named app.record is not mistaken for
    // record.
    if (IsOneOf(row, pseudoTypes)) continue;
    list.append(IsOneOf(row, timeTypes) ? FormatTypeName(row, 6) : row);
  }
  return list;
}
