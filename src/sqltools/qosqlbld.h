#pragma once

// The visual query builder: table boxes on a drawing area, join lines drawn between their
// columns and a column grid, from which a SELECT, INSERT, UPDATE, DELETE or CREATE VIEW
// statement is written into an SQL editor; a statement typed by hand is read back into boxes,
// join lines and grid rows. The designer is placed on the SQL window's builder page, which
// binds it to its column grid, its editor and its connection.
//
// Every change made through the designer ends with DesignToSQL, which also remembers the text
// it wrote; while the editor holds another text (edited by hand) the boxes are greyed out until
// SQLToDesign has rebuilt the design from it.

#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "services/qosub_parser.h"

#include <QFrame>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class TqoSQLBuildConnect;
class TqoSQLBuildTable;
class TqoSQLDesigner;

// The comparison of a join, from-column on the left.
enum TqoSQLBuildConnectType { ctEQ, ctGT, ctGE, ctLT, ctLE, ctNE };
// jtLeftOuter keeps all rows of the from-table, jtRightOuter all rows of the to-table.
enum TqoSQLBuildJoinType { jtInner, jtLeftOuter, jtRightOuter };
// The designer uses dsNormal and dsMoving only.
enum TqoDesignState {
  dsNormal,
  dsSizing,
  dsMoving,
  dsMultiSelect,
  dsSelecting,
  dsShapeCreating,
  dsShapeCreatingL,
  dsRelationing,
  dsRelationSizingC,
  dsRelationSizingL,
  dsScroll,
  dsCopySelecting
};

using TConnectEvent = std::function<void(QObject* Sender, TqoSQLBuildConnect* AConnect)>;
using TqoSQLBuildTableList = QList<TqoSQLBuildTable*>;
using TqoSQLBuildConnectList = QList<TqoSQLBuildConnect*>;

// The grid columns of the design.
enum TqoSQLBuildColumn {
  bcExpression = 0,  // "項目名/式"
  bcAlias = 1,       // "別名" / "値"
  bcShow = 2,        // "表示"
  bcSort = 3,        // "ソート"
  bcSortOrder = 4,   // "ソート順序"
  bcGroup = 5,       // "グルーピング"
  bcCondition = 6,   // "抽出条件"
};

// A text that begins with a double quote loses its surrounding quotes, and doubled inner quotes
// become single ones; any other text comes back unchanged.
QString UnquoteIdentifier(const QString& S);

namespace sqltools {

// One ANSI join of a FROM list: its kind ("INNER", "LEFT", "RIGHT" or "CROSS"), the table it
// brings in as written (with its alias) and its ON condition.
struct TAnsiJoin {
  QString Kind;
  QString Table;
  QString Condition;
};

// A statement whose FROM list holds ANSI joins, with that list turned into plain references
// (Text) and the joins beside it. Found is false when there is no join (Text is the statement);
// Refused is set for joins the design cannot hold (FULL, NATURAL, USING, a join without ON).
struct TAnsiFrom {
  QString Text;
  bool Found = false;
  bool Refused = false;
  QList<TAnsiJoin> Joins;
};

}  // namespace sqltools
using sqltools::TAnsiFrom;
using sqltools::TAnsiJoin;
TAnsiFrom SplitAnsiJoins(const QString& SQL);

// The area the join lines are painted on; it fills the designer and lies under the boxes.
class TqoGraphicControl : public QWidget {
  Q_OBJECT
 public:
  explicit TqoGraphicControl(QWidget* parent = nullptr);
  std::function<void(QObject* Sender, QPainter& Canvas, const QRect& Area)> OnPaint;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

// The column list of a table box. Scrolling it repaints the join lines at once, and its
// selected columns can be dragged onto another box's list (a join) or onto the column grid.
class TListBoxEx : public TqoListBox {
  Q_OBJECT
 public:
  explicit TListBoxEx(TqoSQLBuildTable* Box);
  TqoSQLBuildTable* Box() const { return FBox; }
  // Whether the column at Index is a key column (drawn bold).
  bool IsKey(int Index) const;

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  TqoSQLBuildTable* FBox;
};

// One table box: its name in the header, the alias under it and its columns.
class TqoSQLBuildTable : public QFrame {
  Q_OBJECT
 public:
  explicit TqoSQLBuildTable(TqoSQLDesigner* AOwner);
  ~TqoSQLBuildTable() override;
  // The width of the raised frame around a box.
  static constexpr int kFrameWidth = 2;

  QString TableSchema() const { return FTableSchema; }
  void SetTableSchema(const QString& Value);
  QString TableName() const { return FTableName; }
  void SetTableName(const QString& Value);
  // The alias edit's text, or the quoted table name while the edit is empty.
  QString Alias() const;
  void SetAlias(const QString& Value);
  TListBoxEx* ItemList() const { return FItemList; }
  QStringList Columns() const;
  // Empty for the connection's default schema, otherwise the quoted schema and ".".
  QString GetSchema() const;
  // The prefix by which the box's columns are referred to: Alias + "."; for INSERT, UPDATE and
  // DELETE nothing while the alias edit is empty.
  QString GetRefName() const;

  TqoSQLDesigner* Owner() const { return FOwner; }
  QLabel* FHeaderPanel = nullptr;
  QLineEdit* FAlias = nullptr;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  bool eventFilter(QObject* Watched, QEvent* E) override;

 private:
  friend class TqoSQLDesigner;
  void UpdateHeader();
  void AliasEnter();
  void AliasChange();

  TqoSQLDesigner* FOwner;
  QString FPrevAliasName;
  TListBoxEx* FItemList = nullptr;
  QString FTableSchema;
  QString FTableName;
};

// A join line between a column of one box and a column of another.
class TqoSQLBuildConnect {
 public:
  // From Table1.Column1 to Table2.Column2, "=", inner; appended to the designer's Connects.
  TqoSQLBuildConnect(TqoSQLDesigner* AOwner, TqoSQLBuildTable* Table1, TqoSQLBuildTable* Table2,
                     const QString& Column1, const QString& Column2);
  // Removes itself from the designer's Connects.
  ~TqoSQLBuildConnect();
  TqoSQLBuildConnect(const TqoSQLBuildConnect&) = delete;
  TqoSQLBuildConnect& operator=(const TqoSQLBuildConnect&) = delete;

  TqoSQLBuildTable* FromTable() const { return FFromTable; }
  TqoSQLBuildTable* ToTable() const { return FToTable; }
  QString FromColumn;
  QString ToColumn;
  TqoSQLBuildConnectType ConnectType = ctEQ;
  TqoSQLBuildJoinType JoinType = jtInner;

  // The polyline between the two columns in design coordinates.
  void CalcLines();
  const QPoint* Lines() const { return FLines; }
  // The point (design coordinates) lies within about one unit of one of the three segments.
  bool HitTest(const QPoint& P) const;
  // The label drawn on the middle segment: the comparison, mirrored when the to-box lies left
  // of the from-box, with "(+)" on the side whose rows may be missing.
  QString Label() const;

 private:
  TqoSQLDesigner* FOwner;
  TqoSQLBuildTable* FFromTable;
  TqoSQLBuildTable* FToTable;
  QPoint FLines[4];
};

class TqoSQLDesigner : public QScrollArea {
  Q_OBJECT
 public:
  explicit TqoSQLDesigner(QWidget* AOwner = nullptr);
  ~TqoSQLDesigner() override;

  const TqoSQLBuildTableList& Tables() const { return FTables; }
  const TqoSQLBuildConnectList& Connects() const { return FConnects; }
  TqoSQLBuildTable* Selected() const { return FSelected; }
  void SetSelected(TqoSQLBuildTable* Value);
  TqoSQLType SQLType() const { return FSQLType; }
  // A different type clears the design, the grid and the editor unless SQLDesign is set.
  void SetSQLType(TqoSQLType Value);
  QString ViewName() const { return FViewName; }
  void SetViewName(const QString& Value) { FViewName = Value; }
  bool SQLDesign() const { return FSQLDesign; }
  void SetSQLDesign(bool Value) { FSQLDesign = Value; }
  TFDConnection* Database() const { return FDatabase; }
  void SetDatabase(TFDConnection* Value);
  TqoStringGrid* Grid() const { return FGrid; }
  void SetGrid(TqoStringGrid* Value);
  TqoMemo* SQLText() const { return FSQLText; }
  void SetSQLText(TqoMemo* Value);
  TqoGraphicControl* BackGround() const { return FBackGround; }
  TqoDesignState State() const { return FState; }
  TConnectEvent OnConnectDblClick;
  // Objects dragged onto the drawing area from elsewhere (the window decides what it takes).
  std::function<bool(QObject* Source)> OnDragOver;
  std::function<void(QObject* Source)> OnDragDrop;

  // Deselects, frees every join line and every box.
  void Clear();
  // With a new alias ("a", "b", ... "z", "aa", ...) for SELECT and CREATE VIEW.
  TqoSQLBuildTable* AddTable(const QString& ATableName);
  // Creates, places and fills a box; catalog failures reach the caller.
  TqoSQLBuildTable* AddTable(const QString& ATableName, const QString& AAlias);
  // The height a new box has in the designer's font: five columns, its name and its alias.
  int TableBoxHeight() const;
  // The designer's height that shows a whole new box in its first row, frame and scroll bar
  // included.
  int HeightShowingABox() const;

  // Writes the statement of the design into the editor (formatted).
  void DesignToSQL();
  // The statement lines of the design before formatting; renumbers the sort positions of the
  // grid as the generation does.
  QStringList MakeSQLLines();
  // Reads the editor's text back into the design; nothing when it is the text last written.
  void SQLToDesign();

  // The first alias not used by a box: "a" .. "z", "aa" ...
  QString NewAlias() const;
  // Repaints the join lines.
  void RepaintConnects();
  // The join line under a point of the design area, or none.
  TqoSQLBuildConnect* ConnectAt(const QPoint& DesignPoint) const;

  // ---- handlers (the boxes, their lists and the grid call them) ----
  void BoxMouseDown(TqoSQLBuildTable* Box, const QPoint& GlobalPos);
  void BoxMouseMove(const QPoint& GlobalPos);
  void BoxMouseUp();
  void ItemListDblClick(TqoSQLBuildTable* Box);
  // Dragging the current column of Source onto the column of Target under Pos (list
  // coordinates): a join line from the dragged column to that column.
  bool ItemListDragOver(TListBoxEx* Target, QObject* Source, const QPoint& Pos) const;
  void ItemListDragDrop(TListBoxEx* Target, QObject* Source, const QPoint& Pos);
  bool GridDragOver(QObject* Source) const;
  void GridDragDrop(QObject* Source);
  // Enables every box that does not hold the focus exactly while the editor holds the text
  // last written or read.
  void UpdateBoxesEnabled();
  // The type allows text in a grid column.
  bool ColumnApplies(int ACol) const;

 signals:
  // Another box (or none) was selected, or the boxes changed.
  void DesignChanged();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* Watched, QEvent* E) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  friend class TqoSQLBuildTable;
  friend class TqoSQLBuildConnect;

  void PaintConnects(QPainter& Canvas, const QRect& Area);
  void PlaceBox(TqoSQLBuildTable* Box);
  void FillBox(TqoSQLBuildTable* Box, const QString& ATableName);
  bool IsEnterpriseDB();
  void BoxRemoved(TqoSQLBuildTable* Box);
  void ApplyTypeToGrid();
  // Appends a grid row; the former last (empty) row gets the values.
  int AppendRow();
  void AppendColumnRows(TqoSQLBuildTable* Box, bool ClearSortAndGroup);
  void GridDrawCell(int ACol, int ARow, const QRect& Rect);
  void GridSelectCell(int ACol, int ARow, bool& CanSelect);
  void GridSetEditText(int ACol, int ARow);
  void GridGetPickList(int ACol, QStringList& Items);
  QString BoxReference(const TqoSQLBuildTable* Box) const;
  // The FROM items: boxes tied by outer join lines make one item of ANSI joins.
  QStringList FromItems() const;
  // The ON conditions of an ANSI join read back as join lines (or, for an inner join, also as
  // conditions); false when an outer join's condition cannot be held by join lines.
  bool PlaceAnsiJoin(const TAnsiJoin& Join);
  // Column references of the only box written without its alias get it, so that they stay
  // unambiguous once a second box is there.
  void QualifyFirstBoxColumns();
  QString EditorText() const;
  void SetEditorText(const QString& Text);
  // Parse-back of one condition of WHERE (joins) or HAVING.
  void PlaceWhere(QString Left, const QString& Op, QString Right, bool LeftMark, bool RightMark);
  void PlaceHaving(QString Left, QString Op, QString Right);
  TqoSQLBuildTable* FindBoxWithColumn(const QString& Operand, QString& Column) const;
  int FindRow(const QString& Text) const;

  TqoSQLType FSQLType = sqltSelect;
  TqoSQLBuildTableList FTables;
  TqoSQLBuildConnectList FConnects;
  QPointer<TFDConnection> FDatabase;
  QPointer<TqoStringGrid> FGrid;
  QPointer<TqoMemo> FSQLText;
  QString FSaveSQL;
  bool FSQLDesign = false;
  TqoGraphicControl* FBackGround = nullptr;
  TqoDesignState FState = dsNormal;
  QPoint FDragStartPos;
  TqoSQLBuildTable* FSelected = nullptr;
  QStringList FPickColumns;
  QStringList FPickSortType;
  QStringList FPickGroupType;
  QString FViewName;
  bool FDestroying = false;
};
