#pragma once

// The statements of the role and user editors: the catalog reads by server version and the
// EnterpriseDB flag, and the DDL text built from the values of the editor's controls.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// ---- Catalog reads ----------------------------------------------------------------------------

// The rights of the log-in user (:USERNAME): rolcreaterole, rolsuper, the catalog-update column.
QString LoginUserRightsSQL(int DBVer);
// One role (Login false) or log-in user (Login true) named :USERNAME, its attributes by name.
QString RoleDefinitionSQL(int DBVer, bool IsEDB, bool Login);
// The group roles, by name.
QString GroupRoleListSQL();
// The group roles the role or user :USERNAME is a member of, with the admin option.
QString MembershipSQL(bool Login);
// The schemas a role may hold privileges on (no pg_* schema but pg_catalog, no package).
QString SchemaListSQL(int DBVer, bool IsEDB);
// The same schemas with their owner and access list (one item a line; lenacl NULL only while
// the schema has no list at all).
QString SchemaAclSQL(int DBVer, bool IsEDB);
// Every object owned by or granted to :UNAME outside the system's schemas: cls, nspname,
// relname, rolname, stracl, lenacl, oid.
QString ObjectPrivilegeSQL(int DBVer, bool IsEDB);
// The condition that leaves out the namespaces EnterpriseDB uses for packages.
QString PackageNamespaceFilter(int DBVer, bool IsEDB);

// The access-list items of the texts above are joined by a line feed (chr(10) on the server: a
// line break inside the statement's text would not survive the statement's line handling).
inline const QString AclLineBreak = QStringLiteral("\n");
// array_to_string of an access list with that separator.
QString AclText(const QString& Acl);

// ---- DDL --------------------------------------------------------------------------------------

// A check box: its state and the state saved by the last read.
struct TBoxState {
  bool Checked = false;
  bool Saved = false;
  bool Changed() const { return Checked != Saved; }
};

// One line of the membership or schema-privilege list.
struct TPrivilegeLine {
  QString Name;        // the role, or the schema
  bool Left = false;   // the membership or privilege
  bool Right = false;  // WITH ADMIN OPTION or WITH GRANT OPTION
  bool Changed = false;
  bool ReadRight = false;  // the option as read from the server
};

// The password, validity and connection limit of a log-in user.
struct TUserLoginValues {
  QString Password;  // the first password edit, as typed
  bool PasswordChanged = false;
  bool Expires = false;  // the expiry box
  bool ExpiresChanged = false;
  bool ExpiryValueChanged = false;  // a picker differs from its value as read
  QString ExpiryText;               // date and time, "yyyy-MM-dd HH:mm:ss"
  QString ConnectionLimit;          // as typed
  bool ConnectionLimitChanged = false;
};

// What the role and user editors turn into DDL.
struct TRoleValues {
  QString Name;  // unquoted
  TBoxState SuperUser, CreateDB, CreateRole, Inherit, Replication, Catupdate;
  TBoxState CreateDbLink, CreatePublicDbLink, DropPublicDbLink;
  QList<TPrivilegeLine> Roles;
  bool RolesChanged = false;
  // Two lines per schema: CREATE (even index), USAGE (odd index); Name is the schema.
  QList<TPrivilegeLine> Schemas;
  bool SchemasChanged = false;
  std::optional<TUserLoginValues> Login;  // a log-in user: "USER" in every statement
};

QStringList RoleCreateText(const TRoleValues& Values, int DBVer, bool IsEDB, bool UseLowerName);
QStringList RoleAlterText(const TRoleValues& Values, int DBVer, bool IsEDB, bool UseLowerName);
QStringList RoleDropText(const TRoleValues& Values, bool UseLowerName);
