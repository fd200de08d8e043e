#pragma once

// The role a statement the server recorded (pg_stat_statements) was run by. Its text is that
// role's code, not the user's: planning it evaluates its immutable functions and an analysis runs
// it, and inside the user's session nothing fences it in (SET ROLE, SET SESSION AUTHORIZATION and
// a read-only transaction are undone or passed by any function it calls: RESET ROLE,
// set_config('role', 'none', ...), COPY ... TO a file). So a plan, an analysis or a run of another
// role's text runs with the user's own rights, as the session's user, and only after the user
// agreed to a question that says so, every time; the window says meanwhile whose rights its runs
// use.

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class TFDConnection;
class TqoMemo;

namespace sqltools {

struct TStatementRole {
  // The role that ran the statement; empty when the server no longer knows it.
  QString Name;
  // Recorded under the session's own user (or no recorded statement at all): the user's text.
  bool Own = true;
  // Whose rights another role's text runs with: the session's user, whatever role the session
  // has taken meanwhile (any function the text calls may go back to it), and whether it is a
  // superuser.
  QString SessionUser;
  bool SessionSuperuser = false;

  bool Foreign() const { return !Own; }
};

// The role of the user's own texts.
inline TStatementRole OwnStatementRole() {
  return {};
}

// A statement that RoleName ran (empty: a role the server no longer knows), as Db's session would
// run it.
TStatementRole StatementRoleOf(TFDConnection* Db, const QString& RoleName);

// Before another role's text is planned, analysed or run in the user's session: asks whether it
// may run with the user's own rights, as the session's user, saying that planning runs its
// functions too (No is the default). True for the user's own texts and when the user agreed.
bool ConfirmStatementRole(const TStatementRole& Role);

// The line a window shows while it holds another role's text: whose rights its runs use, or,
// once the user let one run (Ran), that it ran with them.
QString StatementRoleText(const TStatementRole& Role, bool Ran);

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
  // The user let the text run (its plan, its analysis or the text itself): the label says with
  // whose rights it ran.
  void MarkRan();

 private:
  void Update();

  QPointer<TqoMemo> FEditor;
  QPointer<QLabel> FLabel;
  QString FText;
  TStatementRole FRole;
  bool FRan = false;
};

}  // namespace sqltools
