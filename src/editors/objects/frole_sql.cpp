/*
 * Builds the SQL text that reads a role or user from the catalogs and that creates, alters or
 * drops one; nothing here runs it. The query functions shape their text by server version and by
 * IsEDB, and leave placeholders such as :UNAME for the caller to bind. The DDL functions turn a
 * TRoleValues into a list of lines in which StatementEnd closes a statement. RoleCreateText writes
 * the whole state, while RoleAlterText writes the parts marked as changed. Both take the keyword,
 * the attribute order and the wording of link and schema privileges from the same helpers, so the
 * two texts agree.
 */
#include "editors/objects/frole_sql.h"

#include "editors/objects/objecttext.h"
#include "editors/objects/qoobjeditor.h"
#include "services/qosub_args.h"
#include "services/qosub_quote.h"

namespace {

// The number of access-list items, NULL only while the object has no list at all: an emptied
// list ('{}', everything revoked) grants nothing, not the owner's defaults.
QString AclLength(const QString& acl) {
  // array_length gives NULL for an empty array as well, so coalesce turns '{}' into 0, and the
  // CASE keeps NULL for a missing list. One arg() call fills both places of %1.
  return QStringLiteral(
             "CASE WHEN %1 IS NULL THEN NULL ELSE coalesce(pg_catalog.array_length(%1, 1), 0) END")
      .arg(acl);
}

// The condition that a role owns an object or is named in its access list. The outer parentheses
// hold the OR together, because callers append further AND conditions. For a NULL list position()
// is NULL, so such an object passes through its owner alone.
QString OfRole(const QString& owner, const QString& acl) {
  return QStringLiteral("(") + owner + QStringLiteral(" = :UNAME OR position(:UNAME in ") +
         AclText(acl) + QStringLiteral(") > 0)");
}

// Begins with AND and uses the alias na, so it fits only after a condition in a query that joins
// pg_namespace under that alias. The escaped underscore is literal: pg_toast is left out, a schema
// named pgdata stays.
const QString kUserSchemas = QStringLiteral(
    " AND NOT(na.nspname LIKE 'pg\\_%'::pg_catalog.text) AND na.nspname <> 'information_schema'");

}  // namespace

// Joins the items of an access list with line feeds, one item to a line. Acl is an SQL expression
// such as a column name, not a value, and a NULL list stays NULL.
QString AclText(const QString& Acl) {
  return QStringLiteral("pg_catalog.array_to_string(") + Acl +
         QStringLiteral(", pg_catalog.chr(10))");
}

// The rights of a role that can log in, always as three columns. pg_roles has no rolcatupdate from
// 9.5 (DBVer 90500) on, so a NULL takes its place and the column positions stay the same. A role
// without log-in gives no row.
QString LoginUserRightsSQL(int DBVer) {
  return QStringLiteral("SELECT rolcreaterole, rolsuper") +
         (DBVer < 90500 ? QStringLiteral(", rolcatupdate") : QStringLiteral(", NULL")) +
         QStringLiteral(
             " FROM pg_catalog.pg_roles WHERE rolcanlogin = True AND rolname = :USERNAME");
}

// The attributes of one role, bound as :USERNAME. The first nine columns are the same for all
// versions, with NULL for rolcatupdate from 9.5 on. The optional ones follow them, so the position
// of the link columns depends on whether rolreplication comes before them.
QString RoleDefinitionSQL(int DBVer, bool IsEDB, bool Login) {
  QString sql =
      QStringLiteral(" SELECT rolname , rolinherit , rolcreaterole , rolcreatedb , rolsuper");
  sql += DBVer < 90500 ? QStringLiteral(", rolcatupdate") : QStringLiteral(", NULL");
  sql += QStringLiteral(
      " , rolconnlimit"
      " , pg_catalog.to_char(rolvaliduntil, 'YYYY/MM/DD') AS \"rolvaliduntildate\""
      " , pg_catalog.to_char(rolvaliduntil, 'HH24:MI:SS') AS \"rolvaliduntiltime\"");
  if (DBVer >= 90100) sql += QStringLiteral(", rolreplication ");
  if (IsEDB)
    sql += QStringLiteral(
        " , pg_roles.rolcreatedblink , pg_roles.rolcreatepublicdblink ,"
        " pg_roles.roldroppublicdblink");
  // Login must match the kind of the role: a user looked up as a role, or the reverse, gives no
  // row even though the name exists.
  sql += QStringLiteral(" FROM pg_catalog.pg_roles WHERE rolcanlogin = ");
  sql += Login ? QStringLiteral("True") : QStringLiteral("False");
  sql += QStringLiteral(" AND rolname = :USERNAME");
  return sql;
}

QString GroupRoleListSQL() {
  return QStringLiteral(
      "SELECT rolname FROM pg_catalog.pg_roles WHERE rolcanlogin = False ORDER BY 1");
}

// A condition that keeps EnterpriseDB packages out of a list of schemas, since they also appear as
// namespaces, with a parent. Before 9.2 a namespace with a parent is dropped; from 9.2 on only
// when its nspobjecttype is 0 as well. Namespace is the table name or alias used in the query, and
// the text begins with AND, so a WHERE condition has to come before it.
QString PackageNamespaceFilter(int DBVer, bool IsEDB, const QString& Namespace) {
  if (!IsEDB) return QString();
  const QString parent = Namespace + QStringLiteral(".nspparent");
  return DBVer < 90200
             ? QStringLiteral(" AND ( NOT(") + parent + QStringLiteral(" != 0::pg_catalog.oid) )")
             : QStringLiteral(" AND ( NOT((") + parent +
                   QStringLiteral(" != 0::pg_catalog.oid) AND (") + Namespace +
                   QStringLiteral(".nspobjecttype = 0)) )");
}

// The pattern takes out the schemas beginning with pg_, and the OR brings pg_catalog back. The
// parentheses around the two are needed because the package filter is joined on with AND.
QString SchemaListSQL(int DBVer, bool IsEDB) {
  return QStringLiteral(
             "SELECT nspname FROM pg_catalog.pg_namespace"
             " WHERE (NOT(nspname LIKE 'pg\\_%'::pg_catalog.text) OR nspname = 'pg_catalog') ") +
         PackageNamespaceFilter(DBVer, IsEDB, QStringLiteral("pg_namespace")) +
         QStringLiteral(" ORDER BY 1");
}

// The schemas of SchemaListSQL in the same order, each with its owner and access list. The left
// join keeps a schema whose owner is not found, with a NULL rolname. A NULL lenacl means the
// schema has no list, while 0 means an emptied one.
QString SchemaAclSQL(int DBVer, bool IsEDB) {
  return QStringLiteral("SELECT ns.nspname, ro.rolname, ") + AclText("ns.nspacl") +
         QStringLiteral(" AS stracl, ") + AclLength("ns.nspacl") +
         QStringLiteral(
             " AS lenacl FROM pg_catalog.pg_namespace AS ns LEFT JOIN pg_catalog.pg_roles ro ON "
             "ns.nspowner = ro.oid"
             " WHERE (NOT(ns.nspname LIKE 'pg\\_%'::pg_catalog.text) OR ns.nspname = "
             "'pg_catalog') ") +
         PackageNamespaceFilter(DBVer, IsEDB, QStringLiteral("ns")) + QStringLiteral(" ORDER BY 1");
}

// Lists the objects in user schemas that the role :UNAME owns or whose access list names it, as
// one UNION ALL over the kinds of objects. A new branch has to go through columns() so that
// number, order and types of the columns match the others.
QString ObjectPrivilegeSQL(int DBVer, bool IsEDB) {
  const auto columns = [](const QString& cls, const QString& schema, const QString& name,
                          const QString& owner, const QString& acl, const QString& oid) {
    // The arguments are SQL expressions put in as they are, which is why a fixed class is passed
    // with its own quotes, as in 'TABLE'. Kinds that need no oid pass NULL::int8, so the column
    // has the same type in all branches.
    return QStringLiteral("SELECT ") + cls + QStringLiteral(" AS cls, ") + schema +
           QStringLiteral(", ") + name + QStringLiteral(", ") + owner + QStringLiteral(", ") +
           AclText(acl) + QStringLiteral(" AS stracl, ") + AclLength(acl) +
           QStringLiteral(" AS lenacl, ") + oid + QStringLiteral(" AS oid");
  };
  // Shared by the two routine branches, which differ only in their class and conditions. The
  // aliases pr, na and au are the ones that columns(), OfRole() and kUserSchemas refer to there.
  const QString routineJoins = QStringLiteral(
      " FROM pg_catalog.pg_proc pr"
      " LEFT JOIN pg_catalog.pg_namespace na ON pr.pronamespace = na.oid"
      " LEFT JOIN pg_catalog.pg_roles au ON pr.proowner = au.oid");
  // A routine inside a package has the package's oid as its namespace, so this leaves package
  // members out; the package itself is listed by a branch of its own. It is added only for
  // EnterpriseDB.
  const QString notInPackage = QStringLiteral(" AND pr.pronamespace NOT IN (SELECT oid FROM ") +
                               GetPackageCatalogSQL(DBVer) + QStringLiteral(")");

  QString sql =
      QStringLiteral("SELECT cls, nspname, relname, rolname, stracl, lenacl, oid FROM ( ");
  // Tables of every kind the server grants privileges on as tables, views and materialized
  // views.
  sql += columns("'TABLE'", "na.nspname", "cl.relname", "au.rolname", "cl.relacl", "NULL::int8") +
         QStringLiteral(
             " FROM pg_catalog.pg_class cl LEFT JOIN pg_catalog.pg_namespace na ON cl.relnamespace "
             "= na.oid"
             " LEFT JOIN pg_catalog.pg_roles au ON cl.relowner = au.oid"
             " WHERE cl.relkind IN ('r', 'v', 'm', 'f', 'p') AND ") +
         OfRole("au.rolname", "cl.relacl") + kUserSchemas;
  // pg_proc has prokind from version 11 on, which is when procedures were added to PostgreSQL.
  // Kinds other than 'p', aggregates among them, are listed as FUNCTION.
  const QString routineClass =
      DBVer > 109999 || IsEDB
          ? QStringLiteral("CASE WHEN pr.prokind = 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END")
          : QStringLiteral("'FUNCTION'");
  sql +=
      QStringLiteral(" UNION ALL ") +
      columns(routineClass, "na.nspname", "pr.proname", "au.rolname", "pr.proacl", "pr.oid::int8") +
      routineJoins + QStringLiteral(" WHERE ") + OfRole("au.rolname", "pr.proacl") + kUserSchemas;
  // This branch takes protype '0' and the EnterpriseDB branch further down takes '1', so a routine
  // is not listed twice. Changing one condition means changing the other.
  if (IsEDB) sql += QStringLiteral(" AND pr.protype = '0'") + notInPackage;
  // Sequences lie in pg_class like tables, but their relkind 'S' is not in the list of the table
  // branch, so the two do not overlap.
  sql +=
      QStringLiteral(" UNION ALL ") +
      columns("'SEQUENCE'", "na.nspname", "cl.relname", "au.rolname", "cl.relacl", "NULL::int8") +
      QStringLiteral(
          " FROM pg_catalog.pg_class cl LEFT JOIN pg_catalog.pg_namespace na ON cl.relnamespace = "
          "na.oid"
          " LEFT JOIN pg_catalog.pg_roles au ON cl.relowner = au.oid"
          " WHERE cl.relkind = 'S' AND ") +
      OfRole("au.rolname", "cl.relacl") + kUserSchemas;
  // Types have an access list from 9.2 on. Composite types count only with a pg_class entry of
  // kind 'c', which leaves out the row types that tables bring along. Enums and ranges are taken
  // whole, base types only outside the listed categories; that drops array types, whose category
  // is 'A'.
  if (DBVer > 90199) {
    sql += QStringLiteral(" UNION ALL ") +
           columns("'TYPE'", "na.nspname", "ty.typname", "au.rolname", "ty.typacl", "NULL::int8") +
           QStringLiteral(
               " FROM pg_catalog.pg_type ty LEFT JOIN pg_catalog.pg_namespace na ON "
               "ty.typnamespace = na.oid"
               " LEFT JOIN pg_catalog.pg_class cl ON ty.typrelid = cl.oid"
               " LEFT JOIN pg_catalog.pg_roles au ON ty.typowner = au.oid"
               " WHERE (cl.relkind = 'c' OR ty.typtype = 'e' OR ty.typtype = 'r'"
               " OR ( ty.typtype = 'b' AND ty.typcategory NOT IN"
               "('A','B','C','D','E','G','I','N','P','R','S','T','V','X')) ) AND ") +
           OfRole("au.rolname", "ty.typacl") + kUserSchemas;
  }
  if (IsEDB) {
    sql += QStringLiteral(" UNION ALL ") +
           columns("'PROCEDURE'", "na.nspname", "pr.proname", "au.rolname", "pr.proacl",
                   "pr.oid::int8") +
           routineJoins + QStringLiteral(" WHERE ") + OfRole("au.rolname", "pr.proacl") +
           kUserSchemas + QStringLiteral(" AND pr.protype = '1'") + notInPackage;
    // Packages are read under the aliases nsp, pkg and rol, so kUserSchemas, which names na,
    // cannot be used and its condition is written out again for nsp. The two have to be kept in
    // step.
    sql += QStringLiteral(" UNION ALL ") +
           columns("'PACKAGE'", "nsp.nspname", "pkg.pkgname", "rol.rolname", "pkg.pkgacl",
                   "pkg.oid::int8") +
           QStringLiteral(" FROM ") + GetPackageCatalogSQL(DBVer) +
           QStringLiteral(
               " pkg"
               " LEFT JOIN pg_catalog.pg_namespace nsp ON pkg.pkgnamespace = nsp.oid"
               " LEFT JOIN pg_catalog.pg_roles     rol ON pkg.pkgowner     = rol.oid"
               " WHERE ") +
           OfRole("rol.rolname", "pkg.pkgacl") +
           QStringLiteral(
               " AND NOT(nsp.nspname LIKE 'pg\\_%'::pg_catalog.text) AND nsp.nspname <> "
               "'information_schema'");
  }
  // Sorts by position: 2 is the schema and 3 the object name. The outer SELECT takes its column
  // names from the first branch, as a UNION does.
  sql += QStringLiteral(" ) acl_tbl ORDER BY 2,3");
  return sql;
}

// ---- DDL ----

namespace {

// Whether Login is set decides between USER and ROLE in the statements built below, so one set of
// values gives the same keyword when creating, altering and dropping.
QString Keyword(const TRoleValues& v) {
  return v.Login ? QStringLiteral("USER") : QStringLiteral("ROLE");
}

// The server spells an attribute that is off with NO in front: SUPERUSER when on, NOSUPERUSER when
// off.
QString Word(bool on, const char* word) {
  return on ? QLatin1String(word) : QStringLiteral("NO") + QLatin1String(word);
}

// The attribute boxes in statement order, with their keywords.
struct TAttribute {
  // Points into the TRoleValues given to Attributes(), so the list must not outlive those values.
  const TBoxState* Box;
  const char* Word;
};
QList<TAttribute> Attributes(const TRoleValues& v, int DBVer) {
  QList<TAttribute> list = {{&v.SuperUser, "SUPERUSER"},
                            {&v.CreateDB, "CREATEDB"},
                            {&v.CreateRole, "CREATEROLE"},
                            {&v.Inherit, "INHERIT"}};
  // Servers before 9.1 do not know REPLICATION and would reject the whole statement.
  if (DBVer > 90099) list.append({&v.Replication, "REPLICATION"});
  return list;
}

// Writes the catalog directly, because CREATE ROLE and ALTER ROLE have no clause for rolcatupdate.
// The name is compared as a string here, so callers pass the plain name and not the one quoted as
// an identifier.
QString CatalogUpdate(const QString& name, bool value) {
  return QStringLiteral("UPDATE pg_catalog.pg_authid SET rolcatupdate = ") +
         (value ? QStringLiteral("TRUE") : QStringLiteral("FALSE")) +
         QStringLiteral(" WHERE rolname = ") + QuoteLiteral(name);
}

QString ValidUntil(const TUserLoginValues& login) {
  return QStringLiteral("VALID UNTIL ") + QuoteLiteral(login.ExpiryText);
}

// The validity of a log-in user's CREATE text: as the pickers show it once changed; as read,
// with its offset, while they show it unchanged; 'infinity' for a new user without one, and
// for one whose expiry was cleared; nothing for a user that never had one.
QString LoginValidity(const TUserLoginValues& login) {
  // One touched picker or expiry box is enough to end this, and so is an empty value read from the
  // server.
  const bool asRead = login.Existing && !login.ExpiresChanged && !login.ExpiryValueChanged &&
                      !login.ReadValidUntil.isEmpty();
  if (login.Expires)
    return asRead ? QStringLiteral("VALID UNTIL ") + QuoteLiteral(login.ReadValidUntil)
                  : ValidUntil(login);
  // By now Expires is off. An existing user whose expiry was just cleared needs 'infinity' written
  // out, while one left untouched falls through to the value read, or to nothing.
  if (!login.Existing || login.ExpiresChanged) return QStringLiteral("VALID UNTIL 'infinity'");
  if (asRead) return QStringLiteral("VALID UNTIL ") + QuoteLiteral(login.ReadValidUntil);
  return QString();
}

// A role read from the catalogs is named as it is; a new one as typed.
QString RoleName(const TRoleValues& v, bool UseLowerName) {
  return QuoteObjectName(v.Name, UseLowerName);
}

// The settings whose value is a list, each element written as a literal of its own.
bool IsListSetting(const QString& Name) {
  // Written as one literal, the value a, b of search_path would name a single schema "a, b"
  // instead of two. Names are compared in lower case because the server ignores case in setting
  // names.
  static const QStringList kLists = {
      QStringLiteral("local_preload_libraries"),   QStringLiteral("search_path"),
      QStringLiteral("session_preload_libraries"), QStringLiteral("shared_preload_libraries"),
      QStringLiteral("temp_tablespaces"),          QStringLiteral("unix_socket_directories")};
  return kLists.contains(Name.toLower());
}

// The elements of a list setting as the server keeps them: separated by commas, a quoted
// element in double quotes with inner ones doubled, blanks around them left out.
QStringList ListElements(const QString& Value) {
  // Goes through the value once; quoted tells whether a comma separates or belongs to the name.
  // The value "a,b", c gives the two elements a,b and c.
  QStringList elements;
  QString current;
  bool quoted = false;
  for (qsizetype i = 0; i < Value.size(); ++i) {
    const QChar c = Value[i];
    if (quoted) {
      if (c == u'"') {
        // Inside quotes a doubled quote stands for one: "a""b" becomes a"b. The extra step skips
        // the second quote, which would otherwise end the element.
        if (i + 1 < Value.size() && Value[i + 1] == u'"') {
          current += c;
          ++i;
        } else {
          quoted = false;
        }
      } else {
        current += c;
      }
    } else if (c == u'"') {
      quoted = true;
    } else if (c == u',') {
      elements << current.trimmed();
      current.clear();
    } else {
      current += c;
    }
  }
  // The last element has no comma after it and is added here. An empty value therefore gives one
  // empty element, so the SET statement still has a literal after TO.
  elements << current.trimmed();
  return elements;
}

// The three EnterpriseDB link privileges, each granted or revoked.
struct TLinkPrivilege {
  // Points into the values given to LinkPrivileges() and is valid only as long as they are.
  const TBoxState* Box;
  const char* Privilege;
};
QList<TLinkPrivilege> LinkPrivileges(const TRoleValues& v) {
  return {{&v.CreateDbLink, "CREATE DATABASE LINK"},
          {&v.CreatePublicDbLink, "CREATE PUBLIC DATABASE LINK"},
          {&v.DropPublicDbLink, "DROP PUBLIC DATABASE LINK"}};
}

// An unchecked box gives a REVOKE and not silence, so RoleCreateText writes one statement for each
// of the three privileges whatever their state.
QString LinkStatement(const TLinkPrivilege& link, const QString& name) {
  return link.Box->Checked ? QStringLiteral("GRANT ") + QLatin1String(link.Privilege) +
                                 QStringLiteral(" TO ") + name
                           : QStringLiteral("REVOKE ") + QLatin1String(link.Privilege) +
                                 QStringLiteral(" FROM ") + name;
}

// The lines of Schemas alternate between the two privileges, even positions for CREATE and odd
// ones for USAGE. The index must be the position in the full list: counting only the granted lines
// would swap the privileges.
QString SchemaPrivilege(int index) {
  return index % 2 == 0 ? QStringLiteral("CREATE") : QStringLiteral("USAGE");
}

}  // namespace

// A membership wrapped in a DO block that grants only when the role Other exists, so the text also
// runs where that role is not there yet. RoleSourceRemovals reads such blocks back: it expects the
// literal as the last token of the DO statement and looks for GRANT inside it. A LANGUAGE clause
// after the literal would hide the grant from it.
QString RoleGrantStatement(const TRoleGrant& Grant, const QString& Other, bool UseLowerName) {
  QStringList options;
  if (Grant.Admin) options << QStringLiteral("ADMIN OPTION");
  // Inherit may be unset, and then the server decides. INHERIT and SET are options of version 16
  // and later, so for older servers Inherit has to be unset and Set true. With Admin on and Set
  // off the result is WITH ADMIN OPTION, SET FALSE.
  if (Grant.Inherit)
    options << (*Grant.Inherit ? QStringLiteral("INHERIT TRUE") : QStringLiteral("INHERIT FALSE"));
  if (!Grant.Set) options << QStringLiteral("SET FALSE");
  QString grant = QStringLiteral("GRANT ") + QuoteObjectName(Grant.Role, UseLowerName) +
                  QStringLiteral(" TO ") + QuoteObjectName(Grant.Member, UseLowerName);
  if (!options.isEmpty()) grant += QStringLiteral(" WITH ") + options.join(QStringLiteral(", "));
  // Quoting happens on two levels: Other becomes a literal inside the block, then the whole block
  // becomes the literal of DO. Leaving out either level breaks the statement for a name that
  // contains a quote.
  return QStringLiteral("DO ") +
         QuoteLiteral(QStringLiteral("BEGIN IF EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE "
                                     "rolname = ") +
                      QuoteLiteral(Other) + QStringLiteral(") THEN ") + grant +
                      QStringLiteral("; END IF; END"));
}

// The CREATE statement comes first, since the grants, settings and comment after it need the role
// to exist. Its clauses are separate lines up to the first StatementEnd. The attributes are
// written whether on or off, so the text does not lean on the server's defaults.
QStringList RoleCreateText(const TRoleValues& Values, int DBVer, bool IsEDB, bool UseLowerName) {
  const QString name = RoleName(Values, UseLowerName);
  QStringList lines;
  lines << QStringLiteral("CREATE ") + Keyword(Values) + u' ' + name;
  for (const TAttribute& a : Attributes(Values, DBVer)) lines << Word(a.Box->Checked, a.Word);
  // Written only when held, as NOBYPASSRLS is the default for a new role; servers before 9.5 do
  // not know the word.
  if (Values.BypassRLS && DBVer >= 90500) lines << QStringLiteral("BYPASSRLS");
  if (Values.Login) {
    const TUserLoginValues& login = *Values.Login;
    // A blank password gives no clause; any other is written untrimmed, since blanks at its ends
    // are part of it.
    if (!login.Password.trimmed().isEmpty())
      lines << QStringLiteral("PASSWORD ") + QuoteLiteral(login.Password);
    const QString validity = LoginValidity(login);
    if (!validity.isEmpty()) lines << validity;
    if (!login.ConnectionLimit.trimmed().isEmpty())
      lines << QStringLiteral("CONNECTION LIMIT ") + login.ConnectionLimit;
  } else {
    // -1 means no limit, which is what a new role has anyway.
    if (!Values.ConnectionLimit.trimmed().isEmpty() &&
        Values.ConnectionLimit.trimmed() != QLatin1String("-1"))
      lines << QStringLiteral("CONNECTION LIMIT ") + Values.ConnectionLimit.trimmed();
    if (!Values.ValidUntil.isEmpty())
      lines << QStringLiteral("VALID UNTIL ") + QuoteLiteral(Values.ValidUntil);
  }
  lines << StatementEnd;
  // Before 9.5 the server turns rolcatupdate on along with SUPERUSER, so an unchecked box needs a
  // separate update after the role exists. For a role that is no superuser there is nothing to
  // undo.
  if (DBVer < 90500 && Values.SuperUser.Checked && !Values.Catupdate.Checked)
    lines << CatalogUpdate(Values.Name, false) << StatementEnd;
  if (IsEDB)
    for (const TLinkPrivilege& link : LinkPrivileges(Values))
      lines << LinkStatement(link, name) << StatementEnd;
  // Left says that the role is granted and Right that it comes with the admin option; Right counts
  // for nothing while Left is off.
  for (const TPrivilegeLine& role : Values.Roles) {
    if (!role.Left) continue;
    QString grant = QStringLiteral("GRANT ") + QuoteObjectName(role.Name, UseLowerName) +
                    QStringLiteral(" TO ") + name;
    if (role.Right) grant += QStringLiteral(" WITH ADMIN OPTION");
    lines << grant << StatementEnd;
  }
  // The existence test is for the other side of the membership, as the role itself was created
  // above. When this role is the one granted, that is the member; otherwise it is the role granted
  // to it.
  for (const TRoleGrant& grant : Values.Grants)
    lines << RoleGrantStatement(grant, grant.Role == Values.Name ? grant.Member : grant.Role,
                                UseLowerName)
          << StatementEnd;
  for (int i = 0; i < Values.Schemas.size(); ++i) {
    const TPrivilegeLine& schema = Values.Schemas[i];
    if (!schema.Left) continue;
    QString grant = QStringLiteral("GRANT ") + SchemaPrivilege(i) + QStringLiteral(" ON SCHEMA ") +
                    QuoteObjectName(schema.Name, UseLowerName) + QStringLiteral(" TO ") + name;
    if (schema.Right) grant += QStringLiteral(" WITH GRANT OPTION");
    lines << grant << StatementEnd;
  }
  // The name goes in already quoted, as RoleSettingStatement puts it into the statement unchanged.
  for (const QString& setting : Values.Settings)
    lines << RoleSettingStatement(Keyword(Values), name, setting, UseLowerName) << StatementEnd;
  AppendObjectComment(lines, QStringLiteral("ROLE ") + name, Values.Comment);
  return lines;
}

// Writes only what differs from the values read, so unchanged values give an empty list. The
// clauses are gathered first, to form one ALTER statement or none. BypassRLS, Grants, Settings and
// Comment are not looked at here.
QStringList RoleAlterText(const TRoleValues& Values, int DBVer, bool IsEDB, bool UseLowerName) {
  const QString name = RoleName(Values, UseLowerName);
  QStringList lines;
  QStringList clauses;
  for (const TAttribute& a : Attributes(Values, DBVer))
    if (a.Box->Changed()) clauses << Word(a.Box->Checked, a.Word);
  if (Values.Login) {
    const TUserLoginValues& login = *Values.Login;
    if (login.PasswordChanged)
      clauses << QStringLiteral("PASSWORD ") + QuoteLiteral(login.Password);
    if ((login.ExpiresChanged || login.ExpiryValueChanged) && login.Expires)
      clauses << ValidUntil(login);
    // ALTER ROLE has no clause that removes an expiry, so clearing it is written as the date that
    // never comes.
    if (login.ExpiresChanged && !login.Expires) clauses << QStringLiteral("VALID UNTIL 'infinity'");
    // An emptied field means no limit, which has to be spelled as -1 to replace the old one.
    if (login.ConnectionLimitChanged)
      clauses << (login.ConnectionLimit.isEmpty()
                      ? QStringLiteral("CONNECTION LIMIT -1")
                      : QStringLiteral("CONNECTION LIMIT ") + login.ConnectionLimit);
  }
  if (!clauses.isEmpty())
    lines << QStringLiteral("ALTER ") + Keyword(Values) + u' ' + name << clauses << StatementEnd;

  if (DBVer < 90500) {
    // Changing SUPERUSER makes the server set rolcatupdate to the same value, so after such a
    // change only superuser on with the box off needs an update. The box's own change counts only
    // when SUPERUSER stays as it was. The update follows the ALTER, which would otherwise
    // overwrite it.
    if (Values.SuperUser.Changed()) {
      if (Values.SuperUser.Checked && !Values.Catupdate.Checked)
        lines << CatalogUpdate(Values.Name, false) << StatementEnd;
    } else if (Values.Catupdate.Changed()) {
      lines << CatalogUpdate(Values.Name, Values.Catupdate.Checked) << StatementEnd;
    }
  }
  if (IsEDB)
    for (const TLinkPrivilege& link : LinkPrivileges(Values))
      if (link.Box->Changed()) lines << LinkStatement(link, name) << StatementEnd;

  if (Values.RolesChanged) {
    for (const TPrivilegeLine& role : Values.Roles) {
      if (!role.Changed) continue;
      const QString quoted = QuoteObjectName(role.Name, UseLowerName);
      AppendGrantChange(lines, role.Left, role.Right, role.ReadRight,
                        QStringLiteral("GRANT ") + quoted + QStringLiteral(" TO ") + name,
                        QStringLiteral("REVOKE ") + quoted + QStringLiteral(" FROM ") + name,
                        QStringLiteral(" WITH ADMIN OPTION"));
    }
  }
  if (Values.SchemasChanged) {
    // The loop counts all lines, including the unchanged ones it skips, because SchemaPrivilege()
    // derives the privilege from the position.
    for (int i = 0; i < Values.Schemas.size(); ++i) {
      const TPrivilegeLine& schema = Values.Schemas[i];
      if (!schema.Changed) continue;
      const QString target = SchemaPrivilege(i) + QStringLiteral(" ON SCHEMA ") +
                             QuoteObjectName(schema.Name, UseLowerName);
      AppendGrantChange(lines, schema.Left, schema.Right, schema.ReadRight,
                        QStringLiteral("GRANT ") + target + QStringLiteral(" TO ") + name,
                        QStringLiteral("REVOKE ") + target + QStringLiteral(" FROM ") + name,
                        QStringLiteral(" WITH GRANT OPTION"));
    }
  }
  return lines;
}

QStringList RoleDropText(const TRoleValues& Values, bool UseLowerName) {
  return {QStringLiteral("DROP ") + Keyword(Values) + u' ' + RoleName(Values, UseLowerName),
          StatementEnd};
}

// Turns a setting kept as name=value into an ALTER statement. For the role bob,
// search_path="$user", public becomes ALTER ROLE bob SET search_path TO '$user', 'public'. Keyword
// and Name are used as given, so Name must come quoted where it needs quotes.
QString RoleSettingStatement(const QString& Keyword, const QString& Name, const QString& Setting,
                             bool UseLowerName) {
  // Only the first equals sign separates, so a value may contain more of them. Without one the
  // whole text is the name and the value is empty.
  const qsizetype at = Setting.indexOf(u'=');
  const QString variable = at < 0 ? Setting : Setting.left(at);
  const QString value = at < 0 ? QString() : Setting.mid(at + 1);
  QStringList literals;
  if (IsListSetting(variable)) {
    for (const QString& element : ListElements(value)) literals << QuoteLiteral(element);
  } else {
    literals << QuoteLiteral(value);
  }
  // The name of an extension's setting has a dot, so it is quoted part by part; quoted as a whole
  // it would be a single name with a dot in it.
  return QStringLiteral("ALTER ") + Keyword + u' ' + Name + QStringLiteral(" SET ") +
         QuoteNameList(variable, false, QStringLiteral("."), UseLowerName) +
         QStringLiteral(" TO ") + literals.join(QStringLiteral(", "));
}
