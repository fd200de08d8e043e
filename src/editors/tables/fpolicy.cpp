#include "editors/tables/fpolicy.h"

#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/textfile.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"

namespace {

// Pieces of a statement: select items after ",", the others after a blank.
QString Assemble(const QStringList& Items, const QStringList& Rest) {
  return Items.join(QLatin1Char(',')) + QLatin1Char(' ') + Rest.join(QLatin1Char(' '));
}

void AppendExpression(QStringList& Source, const QString& Head, const QString& Text) {
  if (TrimBlanks(Text).isEmpty()) return;
  Source << Head << SplitLines(Text) << QStringLiteral(")");
}

}  // namespace

QString PolicySQL(int ServerVersion) {
  QStringList items{
      QStringLiteral("SELECT PolInf.polname"), QStringLiteral("       PolInf.polcmd"),
      QStringLiteral("       array_to_string(PolInf.polroles , ',' )         AS RoleOID"),
      QStringLiteral("       pg_get_expr(PolInf.polqual, PolInf.polrelid)      AS Qual"),
      QStringLiteral("       pg_get_expr(PolInf.polwithcheck, PolInf.polrelid) AS WithCheck")};
  // A restrictive policy scripted without its kind would come back permissive: it would widen
  // the rows a user sees once the script is run.
  if (ServerVersion >= 100000)
    items << QStringLiteral(
        "       PolInf.polpermissive                              AS Permissive");
  return Assemble(items, {QStringLiteral("FROM   pg_class            AS TblInf"),
                          QStringLiteral("LEFT JOIN pg_namespace     AS TblNms"),
                          QStringLiteral(" ON  TblInf.relnamespace = TblNms.oid"),
                          QStringLiteral("LEFT JOIN pg_policy        AS PolInf"),
                          QStringLiteral(" ON  TblInf.oid          = PolInf.polrelid"),
                          QStringLiteral("WHERE  TblNms.nspname    = :OWNER"),
                          QStringLiteral("AND    TblInf.relname    = :TBLNM"),
                          QStringLiteral("AND    PolInf.polname    = :POLNM")});
}

QString PolicyRoleSQL(const QString& RoleOids) {
  QStringList items{QStringLiteral("SELECT rolname")};
  if (!RoleOids.isEmpty())
    items << QStringList{QStringLiteral("       CASE"),
                         QStringLiteral("         WHEN oid IN (") + RoleOids +
                             QStringLiteral(")  THEN True"),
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
  return Assemble(items, {QStringLiteral("FROM   pg_roles"), QStringLiteral("ORDER"),
                          QStringLiteral("BY     rolname")});
}

QString PolicyCommand(const QString& PolCmd) {
  if (PolCmd == u"r") return QStringLiteral("SELECT");
  if (PolCmd == u"a") return QStringLiteral("INSERT");
  if (PolCmd == u"w") return QStringLiteral("UPDATE");
  if (PolCmd == u"d") return QStringLiteral("DELETE");
  return QStringLiteral("ALL");
}

QStringList PolicySource(const TPolicyDef& Policy) {
  QStringList source;
  // The schema is always written: the policy belongs to that very table.
  source << QStringLiteral("CREATE POLICY ") + QuoteObjectName(Policy.Name) +
                QStringLiteral(" ON ") + QuoteObjectName(Policy.Schema) + u'.' +
                QuoteObjectName(Policy.Table);
  if (!Policy.Permissive) source << QStringLiteral("AS RESTRICTIVE");
  source << QStringLiteral("FOR ") + Policy.Command;
  QStringList grantees;
  for (const QString& name : Policy.Users + Policy.Roles) grantees << QuoteObjectName(name);
  if (!grantees.isEmpty()) source << QStringLiteral("TO ") + grantees.join(QStringLiteral(", "));
  if (Policy.Command != u"INSERT")
    AppendExpression(source, QStringLiteral("USING ("), Policy.Using);
  if (Policy.Command != u"SELECT" && Policy.Command != u"DELETE")
    AppendExpression(source, QStringLiteral("WITH CHECK ("), Policy.WithCheck);
  source << QStringLiteral(";");
  return source;
}

bool TfrmPolicy::ReadPolicy(TfrmObject* AOwner, const QString& Schema, const QString& TableName,
                            const QString& Name, TPolicyDef& Policy) {
  TFDQuery query;
  query.SetConnection(AOwner->dbsMain);
  query.SQL.SetText(PolicySQL(AOwner->DBVer));
  query.ParamByName(QStringLiteral("OWNER")).SetAsString(Schema);
  query.ParamByName(QStringLiteral("TBLNM")).SetAsString(TableName);
  query.ParamByName(QStringLiteral("POLNM")).SetAsString(Name);
  query.Open();
  if (query.IsEmpty()) return false;
  Policy = TPolicyDef();
  Policy.Schema = Schema;
  Policy.Table = TableName;
  Policy.Name = Name;
  Policy.Command = PolicyCommand(query.FieldByName(QStringLiteral("polcmd"))->AsString());
  if (TField* permissive = query.FindField(QStringLiteral("permissive")))
    Policy.Permissive = permissive->IsNull() || permissive->AsBoolean();
  Policy.Using = query.FieldByName(QStringLiteral("qual"))->AsString();
  Policy.WithCheck = query.FieldByName(QStringLiteral("withcheck"))->AsString();
  const QString oids = query.FieldByName(QStringLiteral("roleoid"))->AsString();
  query.Close();

  // The oids come from the catalog as a list of numbers; anything else is not sent.
  QStringList checked;
  for (const QString& oid : oids.split(u',', Qt::SkipEmptyParts)) {
    bool ok = false;
    oid.trimmed().toULongLong(&ok);
    if (ok) checked << oid.trimmed();
  }
  query.ResourceOptions.ParamCreate = false;
  query.SQL.SetText(PolicyRoleSQL(checked.join(u',')));
  query.Open();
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

void TfrmPolicy::GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                           QIODevice& Stream, const QString& i_sTableName) {
  if (!AOwner) throw Exception(QStringLiteral("接続がありません。"));
  TPolicyDef policy;
  if (ReadPolicy(AOwner, Schema, i_sTableName, ObjectName, policy)) {
    QStringList lines = PolicySource(policy);
    DeleteNullLines(lines);
    WriteScriptText(Stream, JoinLines(lines));
  }
  Abort();
}
