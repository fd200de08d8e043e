#pragma once

// The privilege frame: which roles hold which privileges on one object, changed with check boxes
// and turned into GRANT and REVOKE statements. The privilege pages of the table, view,
// materialized-view, routine, package, type and sequence editors embed it.

#include <QChar>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QGroupBox;
class QLabel;
class TFDQuery;
class TRadioGroup;
class TfrmObject;
class TqoCheckListBox;
class TqoListView;

namespace frames {

// One privilege of an object kind: its letter in an access-control list, its name in statements
// and column titles, and its line in the check list.
struct TGrantKind {
  QChar Letter;
  QString Name;
  QString Line;
};

}  // namespace frames
using frames::TGrantKind;

// The privileges of an object kind (object-type code) on a server of version ServerVersion, in
// column order; none for a kind without privileges of its own here. Tables, views and
// materialized views have MAINTAIN from PostgreSQL 17 on.
QList<TGrantKind> GrantKinds(int ObjType, int ServerVersion);

// The statement that reads the owner and the access-control list of one object of the kind, or
// the empty text. Routines take their oid as :FUNCTION; the others the schema and the name as
// the first and the second parameter.
QString GrantAclSQL(int ObjType, int ServerVersion);

// The object as GRANT and REVOKE name it: kind word, quoted schema and name, and for routines
// the argument type list.
QString GrantObjectText(int ObjType, const QString& Schema, const QString& Name,
                        const QString& TypLst);

// Appends the statements (each followed by a line ";") that take one privilege of a role from
// the state Read to the state Cell, where "" is not granted, "*" granted and "G" granted with
// grant option. Role is the role's name as shown ("public" for everybody).
void AppendGrantChange(QStringList& S, const QString& Privilege, const QString& Object,
                       const QString& Role, const QString& Cell, const QString& Read);

class TfraGrant : public QWidget {
  Q_OBJECT

 public:
  // AOwner is the editor that embeds the frame (an object window).
  explicit TfraGrant(QWidget* AOwner);

  // One line per role: caption the role name; with N privileges, sub items 0 .. N-1 the cells
  // shown ("", "*" or "G"), N .. 2N-1 the cells as read. State index 1: the role held a privilege
  // when read.
  TqoListView* lstGrant = nullptr;
  QWidget* pnlTop = nullptr;
  QLabel* lblComment = nullptr;
  QGroupBox* grpGrantOption = nullptr;
  // 0 only the roles that hold a privilege, 1 every role.
  TRadioGroup* rdoShowMode = nullptr;
  // One line per privilege: the left box the privilege, the right box its grant option.
  TqoCheckListBox* chkGrant = nullptr;
  TFDQuery* qryGrant = nullptr;

  // Reads the privileges of the object Schema.ObjName of the editor's kind on the editor's
  // connection. Routines pass their oid and argument type list, types their typtype; the
  // others -1 and two empty texts. Nothing happens when the owner is no object window.
  void ShowData(const QString& Schema, const QString& ObjName, int pintOid,
                const QString& pstrTypLst, const QString& pstrDataType);
  // Appends the statements for the cells changed since ShowData.
  void GetSource(QStringList& S);
  // Appends a statement for every cell of every shown role: the privileges of a type stated
  // again after it was dropped and created anew. The owner and everybody, who get privileges by
  // default, lose them again when their lines are not shown (they held none).
  void GetSourceReregist(QStringList& S);

  // Handlers of the list, the check list and the show mode.
  void lstGrantSelectItem();
  void lstGrantClick();
  void chkGrantClick();
  void rdoShowModeClick();

 private:
  int KindCount() const { return int(FKinds.size()); }

  QPointer<QWidget> FOwner;
  QPointer<TfrmObject> FOwnerForm;
  int FObjType = 0;
  QString FSchema;
  QString FObjName;
  int L_intOID = -1;
  QString L_strTypLst;
  QString L_strDataType;
  QList<TGrantKind> FKinds;
  // The object's owner as read; empty when nothing was read.
  QString FOwnerRole;
};
