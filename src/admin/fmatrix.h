#pragma once

#include "workspace/qoforms.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QMenuBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class TFDQuery;
class TfrmObject;
class TqoListItem;
class TqoStringGrid;

// ---- Shared with the comment extraction ----

// Puts Action on the tool bar as a button that opens Menu.
QToolButton* AddDropDownAction(QToolBar* Bar, QAction* Action, QMenu* Menu);
// The commands of the two report windows with the main window's images: "最新(&R)", the output
// button OutputCaption that opens popOutput ("Excel出力(&E)", "クリップボード出力(&C)") and
// "終了(&X)", shown on the tool bar tolCmd of Window.
void CreateReportCommands(QWidget* Window, const QString& OutputCaption, QToolBar*& Bar,
                          QAction*& Refresh, QAction*& Output, QMenu*& OutputMenu, QAction*& Excel,
                          QAction*& Copy, QAction*& Exit);
// The separator of a clipboard output: with option PasteDialog the question "結果をクリップ
// ボードにコピーしますか？" with the box for commas (false when not answered Yes), otherwise the
// option PasteColumn; the choice is kept in PasteColumn.
bool AskCopySeparator(QString& Separator);

namespace admin {

// One dependency being resolved.
struct TRefObj {
  QString sCatalog;  // the system catalog that records the object
  int nOid = 0;
  QString sType;  // kind name: TABLE, FUNCTION, ...
  QString sName;
  QString sSchema;
  QString sParent;  // table of a trigger or rule, package of a package body
  QString sFncArg;  // argument type names joined by ","
};
using TAryRefObj = QList<TRefObj>;

}  // namespace admin

// The dependency matrix: for the objects selected in a connection window's object list, a cross
// table from the server's dependency catalog: the objects that depend on them, the objects they
// depend on, or the columns of the selected relations. A cell holds "○" where row and column are
// related ("◎" for a primary-key column). The table goes to a workbook laid out on a template, or
// to the clipboard. Several matrix windows may be open at once; each belongs to its connection
// window.
class TfrmMatrix : public TqoForm {
  Q_OBJECT

 public:
  // A new window for the selection of AOwner's object list.
  static TqoForm* Create(TfrmObject* AOwner);

  explicit TfrmMatrix(TfrmObject* AOwner);

  // ---- Statements (fmatrix_sql.cpp) ----
  static QString FunctionOIDSQL();
  static QString ObjectOIDSQL(int Kind, int DBVer);
  static QString ReferencedBySQL();
  static QString ReferencesSQL();
  static QString ReturnRuleSQL();
  // The select of one dependency's catalog for the union of SetRefObjectInfo; empty for a
  // catalog the matrix does not resolve.
  static QString RefObjectSelect(const QString& Catalog, int Oid, int DBVer, bool IsEDB);
  static QString PrimaryKeySQL();
  static QString ColumnSQL(int DBVer);
  static QString IndexColumnSQL();

  // The template workbook of an output to FileName: ExcelFormMatrix (FileName itself when the
  // option is empty), or the file of that name with FileName's extension when it exists. The
  // program's own template is installed into the data folder's "xlsdef" folder at its first
  // use. Empty when there is none.
  static QString MatrixTemplate(const QString& FileName);

  void Reload(QObject* Sender) override;
  void LoadWindowSettings() override;
  void SaveWindowSettings() override;

  void pagMatrixChange();
  void actExcelExecute();
  void actCopyExecute();

  QMenuBar* mnuTool = nullptr;
  QMenu* mnuMatrix = nullptr;
  QTabWidget* pagMatrix = nullptr;
  QWidget* tabObject2 = nullptr;
  QWidget* tabObject1 = nullptr;
  QWidget* tabField = nullptr;
  TqoStringGrid* grdMatrix = nullptr;
  QToolBar* tolCmd = nullptr;
  QAction* actRefresh = nullptr;
  QAction* actOutput = nullptr;
  QMenu* popOutput = nullptr;
  QAction* actExcel = nullptr;
  QAction* actCopy = nullptr;
  QAction* actExit = nullptr;
  TFDQuery* qryObject = nullptr;  // oids and dependencies
  TFDQuery* qryInfo = nullptr;    // what the dependencies are
  TFDQuery* qryType = nullptr;    // type names of arguments

 private:
  void CreateComponents();
  void ResetGrid();
  int GetObjectOID(int Kind, const QString& Schema, const QString& Name, const QString& Parent);
  int GetFunctionOID(const QString& Schema, const QString& Name, const QString& Args);
  QString GetFunctionArgs(int Oid);
  QStringList GetTypeNames(const QStringList& TypeOids);
  QString GetParentText(const TqoListItem* Item) const;
  void SetRefObjectInfo(admin::TAryRefObj& Refs);
  // The dependencies one statement lists for the object Oid (bound to Param): the catalog of
  // each and its oid in column OidColumn.
  admin::TAryRefObj ReadDependencies(const QString& Sql, const QString& Param, int Oid,
                                     const QString& OidColumn);
  // A new data row for the selected object on Item; its oid, -1 when it is not found.
  int AddObjectRow(const TqoListItem* Item);
  void AddReferencedByRow(const TqoListItem* Item);
  void AddReferencesRow(const TqoListItem* Item);
  void PlaceReferences(int Row, const TqoListItem* Item, const admin::TAryRefObj& Refs);
  void AddFieldColumn(const TqoListItem* Item);
  void ArrangeGrid();
  void grdMatrixDrawCell(int ACol, int ARow, const QRect& Rect);
};

// The display name of an object in the matrix: routines with their argument types, triggers
// and rules after their table, package bodies after their package.
QString MatrixDisplayName(int Kind, const QString& Name, const QString& Parent,
                          const QString& Args);
