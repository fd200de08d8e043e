#pragma once

// The dependency frame: two trees of one object built from the server's dependency catalog, on
// the left what the object refers to, on the right what refers to it, each to the depth of the
// CrossLevel option. The dependency pages of the table, view, materialized-view, trigger, rule,
// routine, aggregate and sequence editors embed it.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class THeaderControl;
class QToolButton;
class TFDQuery;
class TfrmObject;
class TqoTreeNode;
class TqoTreeView;

namespace frames {

// One entry of the dependency catalog: the catalog table it lives in and its oid there, then,
// once described, its kind, name, schema, parent (the table of a trigger or rule, the package of
// a package member) and argument types (routines).
struct TRefObj {
  QString sCatalog;
  qint64 nOid = 0;
  QString sType;
  QString sName;
  QString sSchema;
  QString sParent;
  QString sFncArg;
  QString sRelKind;  // the relation kind of a relation entry
};
using TAryRefObj = QList<TRefObj>;

}  // namespace frames

// The text of a tree node by object-type code: routines schema "." name "(" arguments ")",
// package members schema "." package "." name "(" arguments ")", triggers and rules schema "."
// table "." name, everything else schema "." name.
QString CrossNodeText(int Code, const QString& Schema, const QString& Name, const QString& Parent,
                      const QString& Args);

// ---- Statements of the frame, by server facts ----

// The oid of the shown object by its code (parameters by name: schema, table, objname for
// types, triggers, rules and packages; nspname and relname for relations). Empty for a package
// on a server without packages.
QString CrossObjectOidSQL(int Code, int ServerVersion, bool IsEDB);
// The routines of one name in one schema with their argument type oids, one per line.
QString CrossFunctionSearchSQL();
// The type names of Count type oids (parameters OID0 ...), one row per oid in order.
QString CrossTypeNamesSQL(int Count);
// The entries the object refers to (Referring false) or that refer to it, by catalog name.
QString CrossDependSQL(bool Referring);
// A view's "_RETURN" rule from the view (Referring false) and the view from the rule.
QString CrossViewRuleSQL(bool Referring);
// The SELECT that describes one entry of a catalog; empty for a catalog the frame does not
// show.
QString CrossDescribeSQL(const QString& Catalog, qint64 Oid, int ServerVersion, bool IsEDB);
// The SELECT of pg_proc entries in the describing statement, without its condition.
QString CrossFunctionSelectSQL(int ServerVersion, bool IsEDB);
// The kind text of a relation kind; empty for the kinds the frame does not show.
QString CrossRelationKind(const QString& RelKind);
// The caption of a kind text (and of a relation's kind, which tells the kinds of tables apart)
// as the kind column of the trees shows it; a domain is a "ドメイン".
QString CrossKindCaption(const QString& Kind, const QString& RelKind = QString());

class TfraCross : public QWidget {
  Q_OBJECT

 public:
  // AOwner is the editor that embeds the frame (an object window).
  explicit TfraCross(QWidget* AOwner);
  ~TfraCross() override;

  QWidget* pnlTree1 = nullptr;
  // Above each tree: the object's column and its kind's.
  THeaderControl* hedTree1 = nullptr;
  THeaderControl* hedTree2 = nullptr;
  TqoTreeView* lstTree1 = nullptr;  // what the object refers to
  QLabel* pnlTree1Top = nullptr;
  QWidget* pnlTree1Top2 = nullptr;
  QSplitter* splTree = nullptr;
  QWidget* pnlTree2 = nullptr;
  TqoTreeView* lstTree2 = nullptr;  // what refers to the object
  QLabel* pnlTree2Top = nullptr;
  QWidget* pnlTree2Top2 = nullptr;
  QWidget* pnlTop = nullptr;
  QGroupBox* grpShowObject = nullptr;
  QToolBar* pnlTree1Obj = nullptr;
  // Kind filters of both trees, all down at first; they apply at the next ShowData.
  QToolButton* btnTree1Table = nullptr;
  QToolButton* btnTree1Index = nullptr;
  QToolButton* btnTree1View = nullptr;
  QToolButton* btnTree1Func = nullptr;
  QToolButton* btnTree1Type = nullptr;
  QToolButton* btnTree1Trigger = nullptr;
  QToolButton* btnTree1Seq = nullptr;
  QMenu* popTree = nullptr;
  QAction* popOpen = nullptr;
  QAction* popB1 = nullptr;
  QAction* popExpand = nullptr;
  QAction* popCollapse = nullptr;
  QAction* popExpandAll = nullptr;
  QAction* popCollapseAll = nullptr;
  QToolButton* btnTree1Rule = nullptr;
  QToolButton* btnTree1MView = nullptr;
  QToolButton* btnTree1Agrg = nullptr;
  QToolButton* btnTree1Proc = nullptr;
  QToolButton* btnTree1Pack = nullptr;
  QToolButton* btnTree1PackB = nullptr;
  TFDQuery* qryCross = nullptr;

  // Fills both trees for the object Schema.ObjName of the editor's kind: ObjTable is the table
  // of a trigger or rule, ObjPalams the argument types of a routine as the node texts write
  // them (names quoted as needed, joined by "," without blanks). Nothing happens when the owner
  // is no object window. An object that is not found gives two trees with the root alone.
  void ShowData(const QString& Schema, const QString& ObjName, const QString& ObjTable,
                const QString& ObjPalams);

  // Opens the editor of the selected node below the root of the tree last used.
  void lstTreeDblClick();
  // The pop-up commands on the selected node of the tree last used.
  void popExpandClick();
  void popCollapseClick();
  void popExpandAllClick();
  void popCollapseAllClick();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  // Notes which tree has the focus: the commands act on that one.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  struct TNodeInfo {
    int Code = 0;
    QString Schema, Name, Parent, Args;
    QString Caption;  // the kind as the kind column shows it
  };

  QToolButton* AddFilter(const char* name, const QString& hint, int image);
  QToolButton* FilterOf(const QString& Kind) const;
  bool ShowsKind(const QString& Kind) const;
  void HalveTrees();
  // The object's column takes what the kind column leaves of each header.
  void FitHeaders();
  void TreeContextMenu(TqoTreeView* Tree, const QPoint& Pos);

  QList<QStringList> Rows(const QString& SQL, const QStringList& Params = {});
  qint64 FunctionOid(const QString& Schema, const QString& Name, const QString& Args);
  qint64 ObjectOid(int Code, const QString& Schema, const QString& Name, const QString& Table);
  QString ArgumentNames(qint64 Oid);
  void Describe(frames::TAryRefObj& Entries);
  TqoTreeNode* AddNode(TqoTreeView* Tree, TqoTreeNode* Parent, const TNodeInfo& Info);
  void BuildBelow(TqoTreeView* Tree, TqoTreeNode* Node, int Code, qint64 Oid, bool Referring);
  TqoTreeNode* SelectedBelowRoot() const;
  const TNodeInfo* InfoOf(const TqoTreeNode* Node) const;

  QPointer<QWidget> FOwner;
  QPointer<TfrmObject> FOwnerForm;
  int FObjType = 0;
  // The tree that had the focus or the pop-up last.
  TqoTreeView* FActiveTree = nullptr;
  std::vector<std::unique_ptr<TNodeInfo>> FNodes;
};
