#pragma once

// The statements of the role and user editors: the catalog reads by server version and the
// EnterpriseDB flag, and the DDL text built from the values of the editor's controls.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TfrmObject;

// ---- Catalog reads ----------------------------------------------------------------------------

// The rights of the log-in user (:USERNAME): rolcreaterole, rolsuper, the catalog-update column.
QString LoginUserRightsSQL(int DBVer);
// One role (Login false) or log-in user (Login true) named :USERNAME, its attributes by name.
QString RoleDefinitionSQL(int DBVer, bool IsEDB, bool Login);
// The group roles, by name.
QString GroupRoleListSQL();
// The schemas a role may hold privileges on (no pg_* schema but pg_catalog, no package).
QString SchemaListSQL(int DBVer, bool IsEDB);
// The same schemas with their owner and access list (one item a line; lenacl NULL only while
// the schema has no list at all).
QString SchemaAclSQL(int DBVer, bool IsEDB);
// Every object owned by or granted to :UNAME outside the system's schemas: cls, nspname,
// relname, rolname, stracl, lenacl, oid.
QString ObjectPrivilegeSQL(int DBVer, bool IsEDB);
// The condition that leaves out the namespaces EnterpriseDB uses for packages; Namespace is the
// name the statement gives pg_namespace (its alias, or pg_namespace itself).
QString PackageNamespaceFilter(int DBVer, bool IsEDB, const QString& Namespace);

// The access-list items of the texts above are joined by a line feed (chr(10) on the server: a
// line break inside the statement's text would not survive the statement's line handling).
inline const QString AclLineBreak = QStringLiteral("\n");
// array_to_string of an access list with that separator.
QString AclText(const QString& Acl);

// ---- DDL --------------------------------------------------------------------------------------

namespace objects {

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
  // The validity as read, with its offset from UTC ("infinity" for none; empty: the user has
  // no validity at all, or is new). Written while the pickers still show it, so that the
  // expiry does not move with the time zone of the session that runs the text.
  QString ReadValidUntil;
  bool Existing = false;
};

// A membership of one role in another (GRANT Role TO Member) that the membership list of the
// editors does not show: the members of a role, and a role's own memberships in log-in roles.
// The INHERIT and SET options (from PostgreSQL 16 on) are kept only where a plain GRANT would
// give another value (the member's INHERIT attribute, SET TRUE).
struct TRoleGrant {
  QString Role, Member;
  bool Admin = false;
  std::optional<bool> Inherit;
  bool Set = true;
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
  // What no control of the editors shows but the role has: kept as read and written again.
  bool BypassRLS = false;
  QString ConnectionLimit;  // of a group role ("-1" or empty: none)
  QString ValidUntil;       // of a group role, as TUserLoginValues::ReadValidUntil
  QStringList Settings;     // "name=value" of ALTER ROLE ... SET, for every database
  QString Comment;
  // Its members and its memberships in log-in roles, each written so that it is made only
  // once the other role exists.
  QList<TRoleGrant> Grants;
};

// A role or log-in user as the catalogs hold it.
struct TRoleFacts {
  QString Name;
  bool Login = false;
  bool SuperUser = false, CreateDB = false, CreateRole = false, Inherit = false;
  bool Replication = false, BypassRLS = false, Catupdate = false;
  bool CreateDbLink = false, CreatePublicDbLink = false, DropPublicDbLink = false;
  QString ConnectionLimit;  // as read
  QString ValidUntil;       // empty: none; "infinity"; or date, time and offset from UTC
  // The group roles the role is a member of, by name, with the admin option.
  QList<QPair<QString, bool>> Memberships;
  // Its members, and the log-in roles it is a member of.
  QList<TRoleGrant> Grants;
  // The schemas on which the role holds a privilege, by name.
  struct TSchemaGrant {
    QString Schema;
    bool Create = false, CreateOption = false, Usage = false, UsageOption = false;
  };
  QList<TSchemaGrant> Schemas;
  QStringList Settings;
  QString Comment;
};

}  // namespace objects
using objects::TBoxState;
using objects::TPrivilegeLine;
using objects::TRoleFacts;
using objects::TRoleGrant;
using objects::TRoleValues;
using objects::TUserLoginValues;

// The roles and users Names in a fixed number of statements, in the order of the names; a name
// that is not found is left out. Their passwords are never read: no text of an existing user
// carries one, not even the stored verifier, which would let anyone holding the script log on
// as that user.
QList<TRoleFacts> ReadRoleFacts(TfrmObject* Owner, const QStringList& Names);
// The values of the DDL texts of a role as the catalogs hold it, nothing changed.
TRoleValues RoleValuesOf(const TRoleFacts& Facts);
// "ALTER ROLE" (or USER) Name "SET" for one setting "name=value", as ALTER ROLE reads it back:
// the value as a literal, each element of a list setting (search_path) a literal of its own.
QString RoleSettingStatement(const QString& Keyword, const QString& Name, const QString& Setting,
                             bool UseLowerName);

// The statement of one membership: "GRANT" Role "TO" Member with the options a plain GRANT
// would not give, inside a DO block that makes it only while the role Other exists (the other
// role of the membership: a replay may come before it is made, and its own script holds the
// membership too).
QString RoleGrantStatement(const TRoleGrant& Grant, const QString& Other, bool UseLowerName);

QStringList RoleCreateText(const TRoleValues& Values, int DBVer, bool IsEDB, bool UseLowerName);

// The statements that take back from an existing role what its edited source text (Source,
// whose first statement creates the role) no longer holds of the role as Read, so that once the
// text has run after them as changes of the role, the role matches the text: memberships and
// schema privileges the text does not grant (or their admin or grant option), settings it does
// not set, the comment when it sets none, and the attributes its CREATE statement leaves out,
// which take the values a new role has. The password stays: the text never shows it. A grant
// written in a form not read here is taken back and then made again by the text.
QStringList RoleSourceRemovals(const TRoleFacts& Read, const QStringList& Source, int DBVer,
                               bool IsEDB, bool UseLowerName);
QStringList RoleAlterText(const TRoleValues& Values, int DBVer, bool IsEDB, bool UseLowerName);
QStringList RoleDropText(const TRoleValues& Values, bool UseLowerName);
