#pragma once

// The script generator of one row-level security policy: its CREATE POLICY text, for the
// connection window's script output and for the table editor, which scripts every policy of a
// table before it drops the table and replays the scripts after creating it again. There is no
// window: policies are shown read-only on the table editor's policy page.

#include <QString>
#include <QStringList>

#include <vector>

class QIODevice;
class TfrmObject;

namespace tables {

// What the generator reads of one policy.
struct TPolicyDef {
  QString Schema;
  QString Table;
  QString Name;
  QString Command;         // ALL, SELECT, INSERT, UPDATE or DELETE
  bool Permissive = true;  // false: AS RESTRICTIVE
  QStringList Users;       // the checked roles that can log in, in role-name order
  QStringList Roles;       // the checked roles that cannot, in the same order
  QString Using;           // the USING expression (not used for INSERT)
  QString WithCheck;       // the WITH CHECK expression (not used for SELECT and DELETE)
  QString Comment;
};

}  // namespace tables
using tables::TPolicyDef;

// The policy statement (parameters :OWNER, :TBLNM, :POLNM); servers from 10 also read whether
// the policy is permissive.
QString PolicySQL(int ServerVersion);
// The role statement: every role with whether it is one of the comma-separated role oids, and
// whether it can log in.
QString PolicyRoleSQL(const QString& RoleOids);
// The command of pg_policy.polcmd.
QString PolicyCommand(const QString& PolCmd);
// The CREATE POLICY text, one clause per line, ending with the line ";".
QStringList PolicySource(const TPolicyDef& Policy);

// The policies Names (each of the table Tables at the same position) of Schema, or every policy
// of the tables TableOids, read with two statements (the policies, then the roles).
std::vector<TPolicyDef> ReadPolicies(TfrmObject* AOwner, const QString& Schema,
                                     const QStringList& Tables, const QStringList& Names);
std::vector<TPolicyDef> ReadTablePolicies(TfrmObject* AOwner, const QStringList& TableOids);

class TfrmPolicy {
 public:
  // Reads the policy ObjectName of the table i_sTableName in Schema on AOwner's connection and
  // appends its CREATE POLICY text to Stream (UTF-16 for a memory buffer, otherwise in the
  // text-file encoding, without a byte-order mark; empty lines removed under the script option).
  // A policy that does not exist writes nothing. Ends with a silent abort in either case.
  static void GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                        QIODevice& Stream, const QString& i_sTableName);

  // The policy as the catalogs hold it; false when there is no such policy.
  static bool ReadPolicy(TfrmObject* AOwner, const QString& Schema, const QString& TableName,
                         const QString& Name, TPolicyDef& Policy);
};
