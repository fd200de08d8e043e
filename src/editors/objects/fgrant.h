#pragma once

// The object-privilege window: grants and revokes the privileges of one grantee (a log-in user,
// a group role or PUBLIC) on the objects selected in the connection window's list, all at once,
// and lists every privilege held on them.

#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QToolBar;
class TFDQuery;
class TqoCheckListBox;
class TqoListView;

// ---- What the window's statements depend on ----------------------------------------------------

// The privilege lines, in their order: nine on every server, and MAINTAIN as the tenth from
// PostgreSQL 17 on.
inline constexpr int GrantLineCount = 10;
inline constexpr int GrantLineMaintain = 9;
// The number of lines the window shows for a server of version DBVer.
int GrantLinesFor(int DBVer);
// The text of a line ("DELETE(データ削除権)" ...), its keyword (the text up to "(") and its letter
// in an access list.
QString GrantLineText(int Line);
QString GrantLineKeyword(int Line);
QChar GrantLineLetter(int Line);

// The window has nothing to show or change for the object: indexes, triggers, constraints,
// rules and kinds without privileges here, types before 9.2 and shell types (TypeKind "p").
bool GrantObjectSkipped(int Kind, int DBVer, const QString& TypeKind);
// The privilege of Line applies to objects of Kind.
bool GrantLineApplies(int Line, int Kind);
// The object as GRANT and REVOKE name it: the kind keyword, the object (schema.name, quoted) and
// for routines their argument list.
QString GrantTarget(int Kind, const QString& Object, const QString& Arguments);

namespace objects {

// The access-list statement of one object: owner, the items one a line, their number (NULL only
// while the object has no list), and the names of its two parameters (one for routines).
struct TGrantAclQuery {
  QString SQL;
  QString FirstParam;
  QString SecondParam;
};

}  // namespace objects
using objects::TGrantAclQuery;
TGrantAclQuery GrantAclQuery(int Kind, int DBVer);

class TfrmGrant : public TqoForm {
  Q_OBJECT

 public:
  // ---- Components ----
  QMenuBar* mnuMain = nullptr;
  QMenu* mnuGrant = nullptr;
  QToolBar* tolCmd = nullptr;
  QAction* actExec = nullptr;
  QAction* actExit = nullptr;
  QWidget* pnlGrant = nullptr;
  QLabel* pnlTop = nullptr;
  QLabel* lblTopRight = nullptr;
  TqoListView* lstUser = nullptr;
  TqoCheckListBox* chkGrant = nullptr;
  QLabel* pnlBottom = nullptr;
  TqoListView* lstGrant = nullptr;  // grantee; privilege, YES/NO, object, arguments, kind, list
  QMenu* popObj = nullptr;
  QAction* popRevoke = nullptr;
  TFDQuery* qryGAll = nullptr;

  // ---- Fields, one line per selected object in selection order ----
  QStringList FItems;       // Q(schema) "." Q(name)
  QList<int> FItemKinds;    // the object-type codes
  QStringList FItemsParam;  // routines: OID "," argument types; types: the type kind
  QStringList G_FunArgDel;  // routines: the argument list of their statements

  // Opens the window of the objects selected in AOwner's list; one window per connection (an
  // open one comes to the front and the call ends with a silent abort).
  static TfrmGrant* Create(TfrmObject* AOwner);

  // Grants and revokes the changed lines for the selected grantee on every object.
  void Compile(QObject* Sender) override;
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;

  void LoadUserList();
  void LoadObjectList();
  void ShowGrantList();
  // The selected grantee changed: which grant-option boxes may be used.
  void lstUserChange();
  // The check states of the selected grantee over the objects.
  void lstUserClick();
  void lstUserDblClick();
  void popRevokeClick();
  // The selected grantee; empty when none.
  QString SelectedGrantee() const;

 protected:
  explicit TfrmGrant(TfrmObject* AOwner);
  // Every activation takes the connection window's selection again.
  void Activate() override;
  void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) override;

 private:
  void CreateComponents();
  void FormActivate();
  bool Skipped(int Index) const;
  // Runs the access-list statement of object Index; the query stays open for the caller.
  void OpenAcl(int Index);
  void AddGrantRow(int Index, const QString& Grantee, int Line, bool GrantOption);
  QString Quoted(const QString& Name) const;

  int FActivations = 0;
  // The lines of the connection's server (GrantLinesFor).
  int FLineCount = GrantLineCount - 1;
};
