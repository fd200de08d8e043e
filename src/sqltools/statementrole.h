#pragma once

// The role a statement the server recorded (pg_stat_statements) was run by. Its text is that
// role's, not the user's: planning it evaluates its immutable functions and an analysis runs
// it, so a plan or an analysis of it runs with that role's rights (the role taken for a
// read-only transaction, or a savepoint of the user's, that is rolled back afterwards) and the
// window says so. Where the session may not take the role (no membership, or the role is gone)
// nothing runs unless the user agreed to run the text with the user's own rights.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class TFDConnection;
class TqoMemo;

namespace sqltools {

struct TStatementRole {
  // The role that ran the statement; empty when the server no longer knows it.
  QString Name;
  // The session's own role (or no recorded statement at all): the text runs as the user's own.
  bool Own = true;
  // The session may take the role.
  bool Settable = false;

  // Runs another role's text: as that role, or with the user's rights after the user agreed.
  bool Foreign() const { return !Own; }
};

// The role of the user's own texts.
inline TStatementRole OwnStatementRole() {
  return {};
}

// What Db's session may do with a statement that RoleName ran (empty: a role the server no
// longer knows).
TStatementRole StatementRoleOf(TFDConnection* Db, const QString& RoleName);

// For a role the session may not take: asks whether the text may run with the user's own
// rights. True when it may run (always for a role that can be taken or the user's own).
bool ConfirmStatementRole(const TStatementRole& Role);

// The line a window shows while it holds another role's text: whose rights its plan runs with.
QString StatementRoleText(const TStatementRole& Role);

// Inside the transaction or savepoint Db holds now: makes it read-only and takes the role,
// both until it ends. Nothing for the user's own texts, nor for a role the session may not take.
void TakeStatementRole(TFDConnection* Db, const TStatementRole& Role);

// Runs Work on Db: for the user's own texts as it is; for another role's in a transaction (a
// savepoint when the user's transaction is open) that is read-only, takes the role and is
// rolled back afterwards, whatever Work did.
void RunWithStatementRole(TFDConnection* Db, const TStatementRole& Role,
                          const std::function<void()>& Work);

// Another role's statement a window holds in its editor: the binding lasts while the editor holds
// that text (the user's own edits make it the user's), and the label says meanwhile whose rights
// the window's runs use.
class TStatementRoleBinding : public QObject {
 public:
  TStatementRoleBinding(TqoMemo* Editor, QLabel* Label);

  // Puts Text into the editor as the statement Role ran.
  void Bind(const QString& Text, const TStatementRole& Role);
  // The role the editor's text runs with now.
  TStatementRole Role() const;

 private:
  void Update();

  QPointer<TqoMemo> FEditor;
  QPointer<QLabel> FLabel;
  QString FText;
  TStatementRole FRole;
};

}  // namespace sqltools
