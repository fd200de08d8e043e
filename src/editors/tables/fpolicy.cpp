/*
 * Rebuilds the CREATE POLICY text of row-level security policies from the PostgreSQL catalogs.
 * ReadPolicy reads a single policy and PoliciesOf reads many at once; both fill a TPolicyDef,
 * which PolicySource turns into lines. GetScript joins the two halves: it takes the policy from
 * the connection's TScriptFacts when it is held there, reads it from the catalogs otherwise, and
 * writes the text. Both readers fetch the policy expressions under an empty search path, so that
 * the names in them carry their schemas.
 */
#include "editors/tables/fpolicy.h"

#include "editors/tables/ddltext.h"
#include "editors/tables/scriptfacts.h"

#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/jobs.h"
#include "platform/ui/textfile.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"
#include "services/qosub_searchpath.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"

namespace {

// Pieces of a statement: select items after ",", the others after a blank.
QString Assemble(const QStringList& Items, const QStringList& Rest) {
  // For the items "SELECT a" and " b" and the rest "FROM t" and "ORDER" this gives "SELECT a, b
  // FROM t ORDER".
  return Items.join(QLatin1Char(',')) + QLatin1Char(' ') + Rest.join(QLatin1Char(' '));
}

// An empty expression leaves out the whole clause, since "USING ()" is not valid SQL. Otherwise
// Head brings the opening parenthesis and the closing one gets its own line: "USING (", "a = 1",
// ")".
void AppendExpression(QStringList& Source, const QString& Head, const QString& Text) {
  if (TrimBlanks(Text).isEmpty()) return;
  Source << Head << SplitLines(Text) << QStringLiteral(")");
}

}  // namespace

// The Permissive column is selected from server version 100000 (PostgreSQL 10) on. The position of
// Comment therefore moves, and ReadPolicy fetches the fields by name.
QString PolicySQL(int ServerVersion) {
  QStringList items{
      QStringLiteral("SELECT PolInf.polname"), QStringLiteral("       PolInf.polcmd"),
      QStringLiteral(
          "       pg_catalog.array_to_string(PolInf.polroles , ',' )         AS RoleOID"),
      QStringLiteral("       pg_catalog.pg_get_expr(PolInf.polqual, PolInf.polrelid)      AS Qual"),
      QStringLiteral(
          "       pg_catalog.pg_get_expr(PolInf.polwithcheck, PolInf.polrelid) AS WithCheck")};
  // A restrictive policy scripted without its kind would come back permissive: it would widen
  // the rows a user sees once the script is run.
  if (ServerVersion >= 100000)
    items << QStringLiteral(
        "       PolInf.polpermissive                              AS Permissive");
  items << QStringLiteral("       ") + CommentOf(QStringLiteral("PolInf.oid"), "pg_policy") +
               QStringLiteral(" AS Comment");
  // The outer joins can yield rows without a policy, but the condition on polname removes them, so
  // an unknown policy gives an empty result.
  return Assemble(items, {QStringLiteral("FROM   pg_catalog.pg_class            AS TblInf"),
                          QStringLiteral("LEFT JOIN pg_catalog.pg_namespace     AS TblNms"),
                          QStringLiteral(" ON  TblInf.relnamespace = TblNms.oid"),
                          QStringLiteral("LEFT JOIN pg_catalog.pg_policy        AS PolInf"),
                          QStringLiteral(" ON  TblInf.oid          = PolInf.polrelid"),
                          QStringLiteral("WHERE  TblNms.nspname    = :OWNER"),
                          QStringLiteral("AND    TblInf.relname    = :TBLNM"),
                          QStringLiteral("AND    PolInf.polname    = :POLNM")});
}

// The oids become part of the statement text instead of being bound, so RoleOids must hold only
// numbers and commas, which ReadPolicy ensures. "16385,16390" becomes the array '{16385,16390}',
// and each role is marked by whether its oid is in it.
QString PolicyRoleSQL(const QString& RoleOids) {
  QStringList items{QStringLiteral("SELECT rolname")};
  // With no oids the column is a constant False, so the result has the same shape and no role is
  // marked.
  if (!RoleOids.isEmpty())
    items << QStringList{QStringLiteral("       CASE"),
                         // Compared as oids: the catalog has no oid = integer, and one
                         // planted on the path would be taken before its oid = oid.
                         QStringLiteral("         WHEN oid = ANY (CAST('{") + RoleOids +
                             QStringLiteral("}' AS pg_catalog.oid[]))  THEN True"),
                         QStringLiteral("         ELSE False"),
                         QStringLiteral("       END AS Checkd")}
                 .join(QLatin1Char(' '));
  else
    items << QStringLiteral("       False AS Checkd");
  items << QStringList{QStringLiteral("       CASE rolcanlogin"),
                       QStringLiteral("         WHEN TRUE THEN 'USER'"),
                       QStringLiteral("         ELSE 'ROLE'"),
                       QStringLiteral("       END AS OBJTYPE")}
               .join(QLatin1Char(' '));
  return Assemble(items, {QStringLiteral("FROM   pg_catalog.pg_roles"), QStringLiteral("ORDER"),
                          QStringLiteral("BY     rolname")});
}

QString PolicyCommand(const QString& PolCmd) {
  if (PolCmd == u"r") return QStringLiteral("SELECT");
  if (PolCmd == u"a") return QStringLiteral("INSERT");
  if (PolCmd == u"w") return QStringLiteral("UPDATE");
  if (PolCmd == u"d") return QStringLiteral("DELETE");
  // The catalog writes "*" for a policy on all commands; any other unknown code ends here too.
  return QStringLiteral("ALL");
}

// The clauses follow the order that the CREATE POLICY grammar demands: AS, FOR, TO, USING, WITH
// CHECK.
QStringList PolicySource(const TPolicyDef& Policy) {
  QStringList source;
  // The schema is always written: the policy belongs to that very table.
  // Names read from the catalogs: one that looks like a quoted identifier keeps its quotes.
  const QString on = QuoteName(Policy.Name, {}) + QStringLiteral(" ON ") +
                     QuoteName(Policy.Schema, {}) + u'.' + QuoteName(Policy.Table, {});
  source << QStringLiteral("CREATE POLICY ") + on;
  // Permissive is the server's default and is not written out.
  if (!Policy.Permissive) source << QStringLiteral("AS RESTRICTIVE");
  source << QStringLiteral("FOR ") + Policy.Command;
  QStringList grantees;
  for (const QString& name : Policy.Users + Policy.Roles) grantees << QuoteName(name, {});
  // A policy for PUBLIC is stored with the role oid 0, which matches no row of pg_roles, so both
  // lists stay empty. Leaving out TO then gives PUBLIC again, the server's default.
  if (!grantees.isEmpty()) source << QStringLiteral("TO ") + grantees.join(QStringLiteral(", "));
  // PostgreSQL rejects USING on an INSERT policy, and WITH CHECK on a SELECT or DELETE policy.
  // UPDATE and ALL may carry both.
  if (Policy.Command != u"INSERT")
    AppendExpression(source, QStringLiteral("USING ("), Policy.Using);
  if (Policy.Command != u"SELECT" && Policy.Command != u"DELETE")
    AppendExpression(source, QStringLiteral("WITH CHECK ("), Policy.WithCheck);
  source << QStringLiteral(";");
  // Comes after the ";" because the comment is a statement of its own; it names the policy with
  // the same text as the CREATE line.
  AppendComment(source, QStringLiteral("POLICY ") + on, Policy.Comment);
  return source;
}

// Reads the policy row first and then the roles, since the second statement is built from the oids
// in the first result.
bool TfrmPolicy::ReadPolicy(TfrmObject* AOwner, const QString& Schema, const QString& TableName,
                            const QString& Name, TPolicyDef& Policy) {
  TFDQuery query;
  query.SetConnection(AOwner->dbsMain);
  QString oids;
  {
    // The text names the table with its schema, so its expressions name what they use with
    // theirs: they are read under an empty search path.
    const TEmptySearchPath empty(AOwner->dbsMain);
    query.SQL.SetText(PolicySQL(AOwner->DBVer));
    query.ParamByName(QStringLiteral("OWNER")).SetAsString(Schema);
    query.ParamByName(QStringLiteral("TBLNM")).SetAsString(TableName);
    query.ParamByName(QStringLiteral("POLNM")).SetAsString(Name);
    query.Open();
    // Policy is reset only once a row is found, so the caller's value is unchanged when the result
    // is false.
    if (query.IsEmpty()) return false;
    Policy = TPolicyDef();
    Policy.Schema = Schema;
    Policy.Table = TableName;
    Policy.Name = Name;
    Policy.Command = PolicyCommand(query.FieldByName(QStringLiteral("polcmd"))->AsString());
    // The column is missing on servers before 10. The default from TPolicyDef, permissive, then
    // stays, and a null value counts as permissive as well.
    if (TField* permissive = query.FindField(QStringLiteral("permissive")))
      Policy.Permissive = permissive->IsNull() || permissive->AsBoolean();
    Policy.Using = query.FieldByName(QStringLiteral("qual"))->AsString();
    Policy.WithCheck = query.FieldByName(QStringLiteral("withcheck"))->AsString();
    Policy.Comment = query.FieldByName(QStringLiteral("comment"))->AsString();
    oids = query.FieldByName(QStringLiteral("roleoid"))->AsString();
    query.Close();
  }

  // The oids come from the catalog as a list of numbers; anything else is not sent.
  QStringList checked;
  // For "16385,x,0" the list keeps "16385" and "0". If nothing is left, PolicyRoleSQL marks no
  // role.
  for (const QString& oid : oids.split(u',', Qt::SkipEmptyParts)) {
    bool ok = false;
    oid.trimmed().toULongLong(&ok);
    if (ok) checked << oid.trimmed();
  }
  // The role statement has no parameters, so none are to be made from its text.
  query.ResourceOptions.ParamCreate = false;
  query.SQL.SetText(PolicyRoleSQL(checked.join(u',')));
  query.Open();
  // Rows arrive in role-name order, so both lists are sorted without further work.
  for (; !query.Eof(); query.Next()) {
    if (!query.FieldByName(QStringLiteral("checkd"))->AsBoolean()) continue;
    const QString role = query.FieldByName(QStringLiteral("rolname"))->AsString();
    if (query.FieldByName(QStringLiteral("objtype"))->AsString() == u"USER")
      Policy.Users << role;
    else
      Policy.Roles << role;
  }
  query.Close();
  return true;
}

namespace {

// Condition goes into the WHERE clause as text, and Params holds the values for its placeholders
// in order. The result is sorted by schema, table and policy name, whatever order the caller asked
// in.
std::vector<TPolicyDef> PoliciesOf(TfrmObject* AOwner, const QString& Condition,
                                   const QStringList& Params) {
  // A constant takes the place of the column that servers before 10 lack. The number of columns
  // stays the same, so row[8] is the comment on every version.
  const QString permissive = AOwner && AOwner->DBVer < 100000
                                 ? QStringLiteral("True")
                                 : QStringLiteral("PolInf.polpermissive");
  // The text names the table with its schema, so its expressions name what they use with theirs:
  // they are read under an empty search path.
  const std::vector<QStringList> rows = ReadQualifiedCatalogRows(
      AOwner,
      QStringLiteral("SELECT TblNms.nspname, TblInf.relname, PolInf.polname, PolInf.polcmd,"
                     " pg_catalog.array_to_string(PolInf.polroles, ','),"
                     " pg_catalog.pg_get_expr(PolInf.polqual, PolInf.polrelid),"
                     " pg_catalog.pg_get_expr(PolInf.polwithcheck, PolInf.polrelid), ") +
          permissive + QStringLiteral(", ") + CommentOf(QStringLiteral("PolInf.oid"), "pg_policy") +
          QStringLiteral(
              " FROM pg_catalog.pg_policy AS PolInf"
              " JOIN pg_catalog.pg_class AS TblInf ON TblInf.oid = PolInf.polrelid"
              " JOIN pg_catalog.pg_namespace AS TblNms ON TblInf.relnamespace = TblNms.oid"
              " WHERE ") +
          Condition + QStringLiteral(" ORDER BY TblNms.nspname, TblInf.relname, PolInf.polname"),
      Params);
  // Without policies the role statement is not needed.
  if (rows.empty()) return {};
  // Every role once, in the order of their names: users before roles in each TO list.
  const std::vector<QStringList> roles = ReadCatalogRows(
      AOwner,
      QStringLiteral("SELECT oid, rolname, rolcanlogin FROM pg_catalog.pg_roles ORDER BY rolname"),
      {});
  std::vector<TPolicyDef> out;
  out.reserve(rows.size());
  for (const QStringList& row : rows) {
    jobs::GiveTurn();
    TPolicyDef policy;
    policy.Schema = row[0];
    policy.Table = row[1];
    policy.Name = row[2];
    policy.Command = PolicyCommand(row[3]);
    // Whole entries are compared below, so a role with oid 1638 does not match an entry 16385.
    const QStringList oids = row[4].split(u',', Qt::SkipEmptyParts);
    // Walks the roles rather than the policy's oids, so the names come out in role-name order and
    // not in the order stored in the policy.
    for (const QStringList& role : roles) {
      if (!oids.contains(role[0])) continue;
      (role[2] == QLatin1String("True") ? policy.Users : policy.Roles) << role[1];
    }
    policy.Using = row[5];
    policy.WithCheck = row[6];
    // Only an explicit "False" makes a policy restrictive, so a null counts as permissive, just as
    // in ReadPolicy.
    policy.Permissive = row[7] != QLatin1String("False");
    policy.Comment = row[8];
    out.push_back(std::move(policy));
  }
  return out;
}

}  // namespace

// unnest pairs the two arrays by position: Tables a, a, b with Names p1, p2, p1 asks for (a, p1),
// (a, p2) and (b, p1). A pair given twice still yields one policy, and a pair that does not exist
// is simply absent, so the result can be shorter than Names.
std::vector<TPolicyDef> ReadPolicies(TfrmObject* AOwner, const QString& Schema,
                                     const QStringList& Tables, const QStringList& Names) {
  if (Names.isEmpty()) return {};
  return PoliciesOf(AOwner,
                    QStringLiteral("TblNms.nspname = :SCHEMA AND (TblInf.relname, PolInf.polname)"
                                   " IN (SELECT * FROM unnest(CAST(:TABLES AS text[]),"
                                   " CAST(:NAMES AS text[])))"),
                    {Schema, TextArrayLiteral(Tables), TextArrayLiteral(Names)});
}

std::vector<TPolicyDef> ReadTablePolicies(TfrmObject* AOwner, const QStringList& TableOids) {
  // No tables means no policies, and the server is not asked.
  if (TableOids.isEmpty()) return {};
  return PoliciesOf(AOwner, QStringLiteral("PolInf.polrelid = ANY (CAST(:TABLES AS oid[]))"),
                    {TextArrayLiteral(TableOids)});
}

void TfrmPolicy::GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                           QIODevice& Stream, const QString& i_sTableName) {
  // Has to come first, because ReadPolicy uses the connection without testing it.
  if (!AOwner) throw Exception(QStringLiteral("接続がありません。"));
  TPolicyDef policy;
  const TScriptFacts* store = TScriptFacts::Of(AOwner);
  const TPolicyDef* read = store ? store->Policy(Schema, i_sTableName, ObjectName) : nullptr;
  if (read) policy = *read;
  // A policy found in the store ends the test at once, so the catalogs are read only when the
  // store is absent or does not hold it.
  if (read || ReadPolicy(AOwner, Schema, i_sTableName, ObjectName, policy)) {
    QStringList lines = PolicySource(policy);
    DeleteNullLines(lines);
    WriteScriptText(Stream, JoinLines(lines));
  }
  Abort();
}
