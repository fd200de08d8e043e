// The facts of roles and log-in users read from the catalogs: any number of them in a fixed
// number of statements.
#include "editors/objects/frole_sql.h"
#include "editors/objects/objecttext.h"
#include "editors/objects/qoobjeditor.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"
#include "workspace/fobject.h"

#include <QHash>

namespace {

// Booleans arrive here as text. Anything other than "True" counts as false, so a null column, such
// as rolcatupdate on servers from 9.5 on, reads as not set.
bool IsTrue(TFDQuery& Query, int Column) {
  return Query.Fields()[Column]->AsString() == QLatin1String("True");
}

}  // namespace

// Runs five statements through one query object and collects their rows in a hash keyed by role
// name. The result follows the order of Names; a name the catalog does not know is left out, so
// callers must be ready for a shorter or empty list.
QList<TRoleFacts> ReadRoleFacts(TfrmObject* Owner, const QStringList& Names) {
  if (Names.isEmpty()) return {};
  const int version = Owner->DBVer;
  const bool edb = Owner->g_bPostgresPlus;
  // All names travel as one array literal in a single parameter, which the SQL casts to text[].
  // That keeps the number of statements the same for one role or a hundred.
  const QString names = TextArrayLiteral(Names);
  TFDQuery query;
  query.SetConnection(Owner->dbsMain);
  query.UpdateOptions.ReadOnly = true;
  // Covers the exits by exception; the explicit Close calls below are still needed, because the
  // same query is given a new text for each step.
  const TQueryCloser close(&query);
  QHash<QString, TRoleFacts> roles;

  // The attributes, the validity with its offset from UTC, the comment.
  query.SQL.SetText(
      QStringLiteral("SELECT rolname::text, rolcanlogin, rolinherit, rolcreaterole, rolcreatedb, "
                     "rolsuper, ") +
      (version < 90500 ? QStringLiteral("rolcatupdate") : QStringLiteral("NULL::boolean")) +
      QStringLiteral(", rolconnlimit, ") +
      (version >= 90100 ? QStringLiteral("rolreplication") : QStringLiteral("false")) +
      QStringLiteral(", ") +
      (version >= 90500 ? QStringLiteral("rolbypassrls") : QStringLiteral("false")) +
      QStringLiteral(", CASE WHEN rolvaliduntil IS NULL THEN NULL WHEN "
                     "pg_catalog.isfinite(rolvaliduntil) THEN "
                     "pg_catalog.to_char(rolvaliduntil, 'YYYY-MM-DD HH24:MI:SS.US TZH:TZM') ELSE "
                     "rolvaliduntil::text "
                     "END, ") +
      SharedCommentOf(QStringLiteral("pg_roles.oid"), "pg_authid") +
      (edb ? QStringLiteral(", pg_roles.rolcreatedblink, pg_roles.rolcreatepublicdblink,"
                            " pg_roles.roldroppublicdblink")
           : QString()) +
      QStringLiteral(" FROM pg_catalog.pg_roles WHERE rolname = ANY (CAST(:NAMES AS text[]))"));
  query.ParamByName(QStringLiteral("NAMES")).SetAsString(names);
  query.Open();
  // Columns are read by position. The constants selected for servers that lack a column keep the
  // later positions fixed, so a new column has to be added to the SQL and to these indexes
  // together.
  for (; !query.Eof(); query.Next()) {
    TRoleFacts f;
    f.Name = query.Fields()[0]->AsString();
    f.Login = IsTrue(query, 1);
    f.Inherit = IsTrue(query, 2);
    f.CreateRole = IsTrue(query, 3);
    f.CreateDB = IsTrue(query, 4);
    f.SuperUser = IsTrue(query, 5);
    f.Catupdate = IsTrue(query, 6);
    f.ConnectionLimit = query.Fields()[7]->AsString();
    f.Replication = IsTrue(query, 8);
    f.BypassRLS = IsTrue(query, 9);
    // Empty when no validity is set, the text of the infinite value, or a timestamp with its
    // offset; RoleValuesOf tells these three apart.
    f.ValidUntil = query.Fields()[10]->AsString();
    f.Comment = query.Fields()[11]->AsString();
    // Columns 12 to 14 are selected for EnterpriseDB servers only, so reading them elsewhere would
    // go past the end of the row.
    if (edb) {
      f.CreateDbLink = IsTrue(query, 12);
      f.CreatePublicDbLink = IsTrue(query, 13);
      f.DropPublicDbLink = IsTrue(query, 14);
    }
    roles.insert(f.Name, f);
  }
  query.Close();
  // When none of the names exist, the remaining four statements are spared.
  if (roles.isEmpty()) return {};

  // The memberships in group roles.
  query.SQL.SetText(QStringLiteral(
      "SELECT A2.rolname::text, A1.rolname::text, M.admin_option FROM pg_catalog.pg_auth_members M "
      "JOIN pg_catalog.pg_roles A1 ON M.roleid = A1.oid AND A1.rolcanlogin = False "
      "JOIN pg_catalog.pg_roles A2 ON M.member = A2.oid "
      "WHERE A2.rolname = ANY (CAST(:NAMES AS text[])) ORDER BY 1, 2"));
  query.ParamByName(QStringLiteral("NAMES")).SetAsString(names);
  query.Open();
  for (; !query.Eof(); query.Next()) {
    const auto it = roles.find(query.Fields()[0]->AsString());
    // The SQL admits only parents that cannot log in, and it sorts by role name, so the
    // memberships arrive in a stable order.
    if (it != roles.end())
      it->Memberships << qMakePair(query.Fields()[1]->AsString(), IsTrue(query, 2));
  }
  query.Close();

  // The memberships the membership list does not show: the role's members, and the log-in
  // roles it is a member of. One row per pair, whatever the number of grantors.
  const bool options = version >= 160000;
  query.SQL.SetText(
      QStringLiteral("SELECT R.rolname::text, M.rolname::text, R.rolcanlogin, "
                     "pg_catalog.bool_or(A.admin_option), ") +
      (options ? QStringLiteral(
                     "pg_catalog.bool_or(A.inherit_option), pg_catalog.bool_or(A.set_option), ")
               : QStringLiteral("NULL::boolean, true, ")) +
      QStringLiteral(
          "M.rolinherit FROM pg_catalog.pg_auth_members A JOIN pg_catalog.pg_roles R ON R.oid = "
          "A.roleid "
          "JOIN pg_catalog.pg_roles M ON M.oid = A.member "
          "WHERE R.rolname = ANY (CAST(:NAMES AS text[])) OR (R.rolcanlogin AND M.rolname = "
          "ANY (CAST(:NAMES AS text[]))) GROUP BY 1, 2, 3, M.rolinherit ORDER BY 1, 2"));
  query.ParamByName(QStringLiteral("NAMES")).SetAsString(names);
  query.Open();
  for (; !query.Eof(); query.Next()) {
    TRoleGrant grant;
    grant.Role = query.Fields()[0]->AsString();
    grant.Member = query.Fields()[1]->AsString();
    grant.Admin = IsTrue(query, 3);
    // From PostgreSQL 16 on, a grant without an INHERIT option takes it from the member's own
    // attribute. The option is recorded only where it differs: false for an inheriting member is
    // kept, true for one is not. On older servers column 4 is null and nothing is recorded.
    if (!query.Fields()[4]->IsNull() && IsTrue(query, 4) != IsTrue(query, 6))
      grant.Inherit = IsTrue(query, 4);
    grant.Set = IsTrue(query, 5);
    // A grant is filed under the granted role and, if that role can log in, under the member as
    // well. When both were asked for, both get it. A member of a group role is skipped in the
    // second step, since Memberships already holds that case.
    if (const auto role = roles.find(grant.Role); role != roles.end()) role->Grants << grant;
    if (const auto member = roles.find(grant.Member); member != roles.end() && IsTrue(query, 2))
      member->Grants << grant;
  }
  query.Close();

  // The privileges on schemas, from each schema's owner and access list as the editors read
  // them.
  query.SQL.SetText(SchemaAclSQL(version, edb));
  // This statement takes no names: it returns the schemas with their owners and access lists, and
  // each row is matched against all the requested roles below.
  query.Open();
  for (; !query.Eof(); query.Next()) {
    const QString schema = query.Fields()[0]->AsString();
    const QString owner = query.Fields()[1]->AsString();
    // A null access list means that nothing was ever granted or revoked on the schema, so its
    // owner holds CREATE and USAGE by default, without grant options.
    const bool defaults = query.Fields()[3]->IsNull();
    const QStringList items = query.Fields()[2]->AsString().split(AclLineBreak, Qt::SkipEmptyParts);
    for (TRoleFacts& f : roles) {
      TRoleFacts::TSchemaGrant grant;
      grant.Schema = schema;
      if (defaults && owner == f.Name) grant.Create = grant.Usage = true;
      for (const QString& item : items) {
        QString grantee, letters;
        SplitAclItem(item, owner, grantee, letters);
        if (grantee != f.Name) continue;
        // A star belongs to the letter before it. With "UC*" the role has USAGE without and CREATE
        // with the grant option.
        grant.Create = letters.contains(u'C');
        grant.CreateOption = letters.contains(QLatin1String("C*"));
        grant.Usage = letters.contains(u'U');
        grant.UsageOption = letters.contains(QLatin1String("U*"));
      }
      // Schemas on which the role holds nothing are not recorded, so an absent entry means no
      // privilege.
      if (grant.Create || grant.Usage) f.Schemas << grant;
    }
  }
  query.Close();

  // The settings of each role for every database.
  query.SQL.SetText(QStringLiteral(
      "SELECT R.rolname::text, S.setting FROM pg_catalog.pg_db_role_setting D "
      "JOIN pg_catalog.pg_roles R ON R.oid = D.setrole "
      "CROSS JOIN LATERAL pg_catalog.unnest(D.setconfig) WITH ORDINALITY AS S(setting, n) "
      "WHERE D.setdatabase = 0::pg_catalog.oid AND R.rolname = ANY (CAST(:NAMES AS text[])) ORDER "
      "BY 1, S.n"));
  query.ParamByName(QStringLiteral("NAMES")).SetAsString(names);
  query.Open();
  for (; !query.Eof(); query.Next()) {
    const auto it = roles.find(query.Fields()[0]->AsString());
    // Rows come sorted by role and then by position in the stored array, so the settings keep
    // their catalog order.
    if (it != roles.end()) it->Settings << query.Fields()[1]->AsString();
  }
  query.Close();

  QList<TRoleFacts> facts;
  // Walks Names rather than the hash, whose order is arbitrary; a name given twice yields its
  // facts twice.
  for (const QString& name : Names)
    if (roles.contains(name)) facts << roles.value(name);
  return facts;
}

// Turns facts into the form the statement builders take, with the present and saved state of each
// box equal. Nothing counts as changed, so the result suits a full CREATE text or supplies the
// values that the window does not show.
TRoleValues RoleValuesOf(const TRoleFacts& Facts) {
  TRoleValues v;
  v.Name = Facts.Name;
  const auto as = [](bool on) { return TBoxState{on, on}; };
  v.SuperUser = as(Facts.SuperUser);
  v.CreateDB = as(Facts.CreateDB);
  v.CreateRole = as(Facts.CreateRole);
  v.Inherit = as(Facts.Inherit);
  v.Replication = as(Facts.Replication);
  v.Catupdate = as(Facts.Catupdate);
  v.CreateDbLink = as(Facts.CreateDbLink);
  v.CreatePublicDbLink = as(Facts.CreatePublicDbLink);
  v.DropPublicDbLink = as(Facts.DropPublicDbLink);
  for (const auto& [role, admin] : Facts.Memberships)
    v.Roles.append({role, true, admin, false, admin});
  // Two lines per schema, CREATE first: the statements tell the privilege by the line.
  for (const TRoleFacts::TSchemaGrant& g : Facts.Schemas) {
    v.Schemas.append({g.Schema, g.Create, g.CreateOption, false, g.CreateOption});
    v.Schemas.append({g.Schema, g.Usage, g.UsageOption, false, g.UsageOption});
  }
  v.BypassRLS = Facts.BypassRLS;
  v.Settings = Facts.Settings;
  v.Comment = Facts.Comment;
  v.Grants = Facts.Grants;
  // A log-in user carries validity and connection limit inside Login, a group role directly in the
  // values; only one of the two places is filled.
  if (Facts.Login) {
    TUserLoginValues login;
    login.Existing = true;
    login.ReadValidUntil = Facts.ValidUntil;
    // Only a finite timestamp counts as an expiry. An empty text and both infinite values leave
    // Expires false, while ReadValidUntil keeps the exact text so that they can still be told
    // apart.
    login.Expires = !Facts.ValidUntil.isEmpty() && Facts.ValidUntil != QLatin1String("infinity") &&
                    Facts.ValidUntil != QLatin1String("-infinity");
    login.ConnectionLimit = Facts.ConnectionLimit;
    v.Login = login;
  } else {
    v.ConnectionLimit = Facts.ConnectionLimit;
    v.ValidUntil = Facts.ValidUntil;
  }
  return v;
}
