// The query builder's drawing area: table boxes, join lines and the column grid they drive.
#include "sqltools/qosqlbld.h"

#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/application.h"
#include "platform/ui/plaintext.h"
#include "services/qosub_quote.h"

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSizeGrip>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// Serves as a marker with an empty payload. The drop handlers find the dragged columns through the
// source widget of the event, so nothing has to be encoded here.
const QString kColumnDrag = QStringLiteral("application/x-tarvenix-builder-columns");

QColor ButtonFace(const QWidget* W) {
  return W->palette().color(QPalette::Button);
}

}  // namespace

// ---- the background ----

TqoGraphicControl::TqoGraphicControl(QWidget* parent) : QWidget(parent) {}

// Painting is delegated to the callback with the exposed rectangle. Until OnPaint is assigned,
// nothing is drawn here.
void TqoGraphicControl::paintEvent(QPaintEvent* e) {
  QPainter canvas(this);
  if (OnPaint) OnPaint(this, canvas, e->rect());
}

// ---- the column list ----

TListBoxEx::TListBoxEx(TqoSQLBuildTable* Box) : TqoListBox(Box), FBox(Box) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setUniformItemSizes(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// The flag sits in the item's UserRole data. An index outside the list yields no item and so
// counts as not a key.
bool TListBoxEx::IsKey(int Index) const {
  const QListWidgetItem* it = item(Index);
  return it && it->data(Qt::UserRole).toBool();
}

// The ends of the join lines follow the visible position of their rows, so a scrolled list makes
// the drawn lines stale. CalcLines picks up the new positions during the repaint.
void TListBoxEx::scrollContentsBy(int dx, int dy) {
  TqoListBox::scrollContentsBy(dx, dy);
  FBox->Owner()->RepaintConnects();
}

// Replaces the drag of the base list, so the item data does not travel with it. The mime data
// belongs to the drag once it is set. A join later uses the list's current item, while a drop on
// the grid uses all selected items.
void TListBoxEx::startDrag(Qt::DropActions /*supportedActions*/) {
  if (selectedItems().isEmpty()) return;
  auto* drag = new QDrag(this);
  auto* data = new QMimeData;
  data->setData(kColumnDrag, QByteArray());
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction);
}

void TListBoxEx::dragEnterEvent(QDragEnterEvent* e) {
  dragMoveEvent(e);
}

void TListBoxEx::dragMoveEvent(QDragMoveEvent* e) {
  if (FBox->Owner()->ItemListDragOver(this, e->source(), e->position().toPoint()))
    e->acceptProposedAction();
  else
    e->ignore();
}

// Source and position are read from the event before the designer is called, and the position is
// in this list's coordinates, as itemAt expects in ItemListDragDrop.
void TListBoxEx::dropEvent(QDropEvent* e) {
  e->acceptProposedAction();
  QObject* source = e->source();
  const QPoint pos = e->position().toPoint();
  RunGuarded([&] { FBox->Owner()->ItemListDragDrop(this, source, pos); });
}

// Selects the box first, because a press on the list does not pass through the box's own
// mousePressEvent.
void TListBoxEx::mousePressEvent(QMouseEvent* e) {
  FBox->Owner()->SetSelected(FBox);
  TqoListBox::mousePressEvent(e);
}

void TListBoxEx::mouseDoubleClickEvent(QMouseEvent* e) {
  TqoListBox::mouseDoubleClickEvent(e);
  RunGuarded([&] { FBox->Owner()->ItemListDblClick(FBox); });
}

// Drops the selection together with the focus. GridDragOver and AppendColumnRows read the selected
// items, so a selection cleared here adds no rows to the grid afterwards.
void TListBoxEx::focusOutEvent(QFocusEvent* e) {
  TqoListBox::focusOutEvent(e);
  clearSelection();
}

// ---- a table box ----

TqoSQLBuildTable::TqoSQLBuildTable(TqoSQLDesigner* AOwner)
    : QFrame(AOwner->BackGround()), FOwner(AOwner) {
  // A sub-window, so that the size grip in its corner resizes the box itself.
  setWindowFlags(Qt::SubWindow);
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(kFrameWidth);
  setAutoFillBackground(true);
  FHeaderPanel = new QLabel(this);
  FHeaderPanel->setObjectName(QStringLiteral("FHeaderPanel"));
  // The caption is the table's name as the catalog has it.
  FHeaderPanel->setTextFormat(Qt::PlainText);
  FHeaderPanel->setAutoFillBackground(true);
  FHeaderPanel->setContentsMargins(2, 0, 2, 0);
  // A press on the header reaches the box (it starts a move).
  FHeaderPanel->setAttribute(Qt::WA_TransparentForMouseEvents);
  FAlias = new QLineEdit(this);
  FAlias->setObjectName(QStringLiteral("FAlias"));
  // INSERT, UPDATE and DELETE take no alias from the user. The edit then normally stays empty, and
  // GetRefName gives column names without a prefix.
  FAlias->setEnabled(FOwner->SQLType() != sqltInsert && FOwner->SQLType() != sqltUpdate &&
                     FOwner->SQLType() != sqltDelete);
  // The filter lets the box see focus and mouse presses that go to the edit, which would otherwise
  // not reach it.
  FAlias->installEventFilter(this);
  FItemList = new TListBoxEx(this);
  FItemList->setObjectName(QStringLiteral("FItemList"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FHeaderPanel);
  layout->addWidget(FAlias);
  layout->addWidget(FItemList, 1);
  auto* grip = new QSizeGrip(this);
  layout->addWidget(grip, 0, Qt::AlignBottom | Qt::AlignRight);
  grip->setFixedSize(10, 10);
  connect(FAlias, &QLineEdit::textChanged, this, [this] { RunGuarded([this] { AliasChange(); }); });
  UpdateHeader();
}

// BoxRemoved runs while the child widgets still exist, since QWidget deletes them after this body.
// It needs that, because it reads the alias from the edit and may recolour the header.
TqoSQLBuildTable::~TqoSQLBuildTable() {
  FOwner->BoxRemoved(this);
}

void TqoSQLBuildTable::SetTableSchema(const QString& Value) {
  FTableSchema = Value;
  UpdateHeader();
}

void TqoSQLBuildTable::SetTableName(const QString& Value) {
  FTableName = Value;
  UpdateHeader();
}

void TqoSQLBuildTable::UpdateHeader() {
  FHeaderPanel->setText(FTableSchema.isEmpty() ? FTableName : FTableSchema + u'.' + FTableName);
  FHeaderPanel->setToolTip(PlainToolTip(FHeaderPanel->text()));
}

QString TqoSQLBuildTable::Alias() const {
  return FAlias->text().isEmpty() ? QuoteObjectName(FTableName) : FAlias->text();
}

void TqoSQLBuildTable::SetAlias(const QString& Value) {
  FAlias->setText(Value);
}

QStringList TqoSQLBuildTable::Columns() const {
  QStringList columns;
  for (int i = 0; i < FItemList->count(); ++i) columns << FItemList->item(i)->text();
  return columns;
}

// Works on the name without outer blanks. With a default schema of SALES, a box in SALES gets no
// qualifier, while one in Sales does, because the comparison is exact. Without a connection, every
// schema that is not blank is written out.
QString TqoSQLBuildTable::GetSchema() const {
  const QString schema = TrimBlanks(FTableSchema);
  if (schema.isEmpty()) return QString();
  // Schema names are case-sensitive: only the connection's own schema goes without qualifier.
  if (FOwner->Database() &&
      schema == StripDoubleQuotes(
                    FOwner->Database()->Params.Values(QStringLiteral("MetaDefSchema")).trimmed()))
    return QString();
  return QuoteObjectName(schema) + u'.';
}

QString TqoSQLBuildTable::GetRefName() const {
  const TqoSQLType type = FOwner->SQLType();
  if ((type == sqltInsert || type == sqltUpdate || type == sqltDelete) && FAlias->text().isEmpty())
    return QString();
  return Alias() + u'.';
}

// Remembers the effective alias rather than the edit's text, so for an empty edit the quoted table
// name is what AliasChange later looks for in the grid.
void TqoSQLBuildTable::AliasEnter() {
  FPrevAliasName = Alias();
}

// Runs on each keystroke, so the grid and the statement follow the alias as it is typed. Each run
// takes the result of the previous one as the old name: typing "ab" over "x" goes from "x." to
// "a." and then from "a." to "ab.".
void TqoSQLBuildTable::AliasChange() {
  const QString alias = Alias();
  // An empty previous name means the box has just been created and no grid text refers to it yet.
  // While SQLDesign is set, the design is being filled or cleared by code, so the change must not
  // be written back; the new name is still recorded below.
  if (alias != FPrevAliasName && !FOwner->SQLDesign() && FOwner->Grid() &&
      !FPrevAliasName.isEmpty()) {
    TqoStringGrid* grid = FOwner->Grid();
    const QString before = FPrevAliasName + u'.';
    const QString after = alias + u'.';
    // Row 0 is the header and the last row is the empty input row, so both are left out. Aliases
    // can occur in expressions and conditions; the other columns are not touched.
    for (int r = 1; r < grid->RowCount() - 1; ++r)
      for (int c : {int(bcExpression), int(bcCondition)}) {
        QString text = grid->Cells(c, r);
        text.replace(before, after, Qt::CaseInsensitive);
        grid->SetCells(c, r, text);
      }
    FOwner->DesignToSQL();
  }
  FPrevAliasName = alias;
}

bool TqoSQLBuildTable::eventFilter(QObject* Watched, QEvent* E) {
  if (Watched == FAlias) {
    if (E->type() == QEvent::FocusIn) {
      AliasEnter();
      // Queued because a click that brings the focus is still being handled: its press would set
      // the cursor afterwards and undo a selection made right away.
      QMetaObject::invokeMethod(FAlias, &QLineEdit::selectAll, Qt::QueuedConnection);
    }
    if (E->type() == QEvent::MouseButtonPress) FOwner->SetSelected(this);
  }
  return QFrame::eventFilter(Watched, E);
}

void TqoSQLBuildTable::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QFrame::mousePressEvent(e);
  // Global coordinates are passed on because the box moves under the pointer during the drag,
  // which would shift any position measured relative to the box.
  RunGuarded([&] { FOwner->BoxMouseDown(this, e->globalPosition().toPoint()); });
}

void TqoSQLBuildTable::mouseMoveEvent(QMouseEvent* e) {
  FOwner->BoxMouseMove(e->globalPosition().toPoint());
}

void TqoSQLBuildTable::mouseReleaseEvent(QMouseEvent* /*e*/) {
  FOwner->BoxMouseUp();
}

void TqoSQLBuildTable::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  FOwner->RepaintConnects();
}

void TqoSQLBuildTable::moveEvent(QMoveEvent* e) {
  QFrame::moveEvent(e);
  FOwner->RepaintConnects();
}

// ---- a join line ----

TqoSQLBuildConnect::TqoSQLBuildConnect(TqoSQLDesigner* AOwner, TqoSQLBuildTable* Table1,
                                       TqoSQLBuildTable* Table2, const QString& Column1,
                                       const QString& Column2)
    : FromColumn(Column1), ToColumn(Column2), FOwner(AOwner), FFromTable(Table1), FToTable(Table2) {
  // Registering here makes the designer's list the owner of the join. Clear and BoxRemoved delete
  // joins through it, so a join has to be created with new.
  FOwner->FConnects.append(this);
}

TqoSQLBuildConnect::~TqoSQLBuildConnect() {
  FOwner->FConnects.removeOne(this);
}

// Computes four points: the edge of the from-box, a stub beside it, a stub beside the to-box and
// that box's edge. Called before each painting or hit test, so moved, resized or scrolled boxes
// need no notification beyond a repaint.
void TqoSQLBuildConnect::CalcLines() {
  // Boxes are children of the design area, so their geometry is in design coordinates.
  const auto rowY = [](const TqoSQLBuildTable* Box, const QString& Column, int& Y) {
    const TListBoxEx* list = Box->ItemList();
    for (int i = 0; i < list->count(); ++i) {
      if (list->item(i)->text() != Column) continue;
      const QRect r = list->visualItemRect(list->item(i));
      const int h = list->viewport()->height();
      // Clamping to the viewport keeps the line end on the box when the row is scrolled out. In a
      // viewport 80 high, a row from 72 to 87 is cut to 72..80 and gives 76; a row starting at 96
      // gives 80, the lower edge. The added 1 is needed because QRect's bottom is the last row of
      // pixels inside.
      const int top = qBound(0, r.top(), h), bottom = qBound(0, r.bottom() + 1, h);
      const QPoint origin = list->viewport()->mapTo(const_cast<TqoSQLBuildTable*>(Box), QPoint());
      Y = Box->y() + origin.y() + top + (bottom - top) / 2;
      return;
    }
  };
  // Start from the previous heights, which stay in force when a column is not found in its list.
  int y0 = FLines[0].y(), y3 = FLines[3].y();
  rowY(FFromTable, FromColumn, y0);
  rowY(FToTable, ToColumn, y3);
  int x0, x1, x2, x3;
  // The line leaves each box on the side facing the other one. With the from-box at x 300 and the
  // to-box at x 100, 120 wide, the points are 300, 284, 236 and 220. With the positions swapped,
  // the from-box ends at 220 and the points are 220, 236, 284 and 300.
  if (FToTable->x() < FFromTable->x()) {
    x0 = FFromTable->x();
    x3 = FToTable->geometry().right() + 1;
    x1 = x0 - 16;
    x2 = x3 + 16;
  } else {
    x0 = FFromTable->geometry().right() + 1;
    x3 = FToTable->x();
    x1 = x0 + 16;
    x2 = x3 - 16;
  }
  FLines[0] = QPoint(x0, y0);
  FLines[1] = QPoint(x1, y0);
  FLines[2] = QPoint(x2, y3);
  FLines[3] = QPoint(x3, y3);
}

bool TqoSQLBuildConnect::HitTest(const QPoint& P) const {
  for (int i = 0; i < 3; ++i) {
    const QPoint a = FLines[i], b = FLines[i + 1];
    const int dx = b.x() - a.x(), dy = b.y() - a.y();
    const int adx = std::abs(dx), ady = std::abs(dy);
    const long long cross = std::llabs(qint64(a.x() - P.x()) * dy - qint64(a.y() - P.y()) * dx);
    if (cross < qMax(adx, ady) + qMin(adx, ady) / 2) return true;
  }
  return false;
}

// The text reads from left to right on screen, whichever box the join starts from. A left outer
// join with ">" gives " >(+)" while the from-box is on the left; once the to-box lies left of it,
// the comparison is turned round and the mark changes sides, giving "(+)< ". Equality and
// inequality are symmetrical and keep their sign.
QString TqoSQLBuildConnect::Label() const {
  const bool mirrored = FToTable->x() < FFromTable->x();
  QString op;
  switch (ConnectType) {
    case ctEQ:
      op = QStringLiteral("=");
      break;
    case ctGT:
      op = mirrored ? QStringLiteral("<") : QStringLiteral(">");
      break;
    case ctGE:
      op = mirrored ? QStringLiteral("<=") : QStringLiteral(">=");
      break;
    case ctLT:
      op = mirrored ? QStringLiteral(">") : QStringLiteral("<");
      break;
    case ctLE:
      op = mirrored ? QStringLiteral(">=") : QStringLiteral("<=");
      break;
    case ctNE:
      op = QStringLiteral("!=");
      break;
  }
  const QString plus = QStringLiteral("(+)");
  switch (JoinType) {
    case jtInner:
      return u' ' + op + u' ';
    case jtLeftOuter:
      return mirrored ? plus + op + u' ' : u' ' + op + plus;
    case jtRightOuter:
      return mirrored ? u' ' + op + plus : plus + op + u' ';
  }
  return op;
}

// ---- the designer ----

TqoSQLDesigner::TqoSQLDesigner(QWidget* AOwner) : QScrollArea(AOwner) {
  // The leading empty entry in this list and the next lets the user take a choice back.
  FPickSortType = {QString(), QStringLiteral("昇順"), QStringLiteral("降順")};
  FPickGroupType = {QString(),
                    QStringLiteral("GROUP BY"),
                    QStringLiteral("HAVING"),
                    QStringLiteral("AVG"),
                    QStringLiteral("COUNT"),
                    QStringLiteral("MAX"),
                    QStringLiteral("MIN"),
                    QStringLiteral("STDDEV"),
                    QStringLiteral("STDDEV_POP"),
                    QStringLiteral("STDDEV_SAMP"),
                    QStringLiteral("SUM"),
                    QStringLiteral("VAR_POP"),
                    QStringLiteral("VAR_SAMP"),
                    QStringLiteral("VARIANCE")};
  FBackGround = new TqoGraphicControl(this);
  FBackGround->setObjectName(QStringLiteral("FBackGround"));
  FBackGround->setFixedSize(1024, 1024);
  FBackGround->OnPaint = [this](QObject*, QPainter& Canvas, const QRect& Area) {
    PaintConnects(Canvas, Area);
  };
  // The background covers the viewport, so mouse events land on it. The filter handles the cursor
  // over join lines, the focus and the double click on a join.
  FBackGround->installEventFilter(this);
  setWidget(FBackGround);
  setWidgetResizable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  horizontalScrollBar()->setSingleStep(32);
  verticalScrollBar()->setSingleStep(32);
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  viewport()->setMouseTracking(true);
  // Without tracking, moves would arrive only while a button is held, and the hand cursor over a
  // join line would not appear.
  FBackGround->setMouseTracking(true);
}

TqoSQLDesigner::~TqoSQLDesigner() {
  // The window around the designer may be half gone by now: it hears nothing more.
  FDestroying = true;
  blockSignals(true);
  // Boxes and joins have to go here, while the designer's lists still exist. Left to the deletion
  // of child widgets by the base class, the boxes would call BoxRemoved on members already
  // destroyed.
  Clear();
}

void TqoSQLDesigner::SetDatabase(TFDConnection* Value) {
  FDatabase = Value;
}

void TqoSQLDesigner::SetSQLText(TqoMemo* Value) {
  // Ends the connection to the former editor, whose changes would otherwise go on enabling and
  // disabling the boxes.
  if (FSQLText) disconnect(FSQLText, nullptr, this, nullptr);
  FSQLText = Value;
  if (Value) connect(Value, &QsciScintilla::textChanged, this, [this] { UpdateBoxesEnabled(); });
}

void TqoSQLDesigner::SetGrid(TqoStringGrid* Value) {
  FGrid = Value;
  if (!Value) return;
  // The column count and header order must match TqoSQLBuildColumn, whose values index the cells
  // everywhere. Two rows are the header and the empty input row that the other methods expect at
  // the end.
  Value->SetColCount(7);
  Value->SetRowCount(2);
  Value->SetFixedRows(1);
  Value->SetFixedCols(0);
  Value->SetHeader({QStringLiteral("項目名/式"), QStringLiteral("別名"), QStringLiteral("表示"),
                    QStringLiteral("ソート"), QStringLiteral("ソート順序"),
                    QStringLiteral("グルーピング"), QStringLiteral("抽出条件")});
  Value->OnDrawCell = [this](TCustomGrid*, int ACol, int ARow, const QRect& Rect, TGridDrawState) {
    GridDrawCell(ACol, ARow, Rect);
  };
  Value->OnSelectCell = [this](TCustomGrid*, int ACol, int ARow, bool& CanSelect) {
    GridSelectCell(ACol, ARow, CanSelect);
  };
  Value->OnSetEditText = [this](TCustomGrid*, int ACol, int ARow, const QString&) {
    GridSetEditText(ACol, ARow);
  };
  Value->OnGetPickListitems = [this](int ACol, int, QStringList& Items) {
    GridGetPickList(ACol, Items);
  };
  Value->OnDragOver = [this](QObject*, QObject* Source, int, int, bool& Accept) {
    Accept = GridDragOver(Source);
  };
  Value->OnDragDrop = [this](QObject*, QObject* Source, int, int) { GridDragDrop(Source); };
  // Entering the grid first reads back a statement edited by hand, so that a grid edit starts from
  // the current text instead of overwriting it.
  Value->OnEnter = [this](QObject*) { SQLToDesign(); };
  Value->setAcceptDrops(true);
  // Has to follow SetHeader, because it replaces the caption of the second column according to the
  // statement type.
  ApplyTypeToGrid();
  Value->Save();
}

// Recolours the header of each box, so the former selection loses its highlight without being
// tracked separately. Selecting the same box again does nothing and emits no signal.
void TqoSQLDesigner::SetSelected(TqoSQLBuildTable* Value) {
  if (Value == FSelected) return;
  FSelected = Value;
  for (TqoSQLBuildTable* box : FTables) {
    QPalette p = box->FHeaderPanel->palette();
    const bool selected = box == Value;
    p.setColor(QPalette::Window, selected ? box->palette().color(QPalette::Highlight)
                                          : box->palette().color(QPalette::Button));
    p.setColor(QPalette::WindowText,
               selected ? box->palette().color(QPalette::HighlightedText) : QColor(Qt::black));
    box->FHeaderPanel->setPalette(p);
  }
  emit DesignChanged();
}

void TqoSQLDesigner::SetSQLType(TqoSQLType Value) {
  if (Value == FSQLType) return;
  FSQLType = Value;
  // A caller that has already set SQLDesign is building the design itself, so only the type
  // changes. Otherwise the flag is raised for the time of clearing, which keeps grid and alias
  // handlers from writing a statement.
  if (!FSQLDesign) {
    FSQLDesign = true;
    Clear();
    if (FGrid) FGrid->Clear();
    if (FSQLText) FSQLText->Lines().Clear();
    // Emptied along with the editor, because UpdateBoxesEnabled compares the two to tell whether
    // the text was edited by hand.
    FSaveSQL.clear();
    FSQLDesign = false;
  }
  ApplyTypeToGrid();
  emit DesignChanged();
}

void TqoSQLDesigner::ApplyTypeToGrid() {
  if (!FGrid) return;
  const bool select = FSQLType == sqltSelect || FSQLType == sqltCreateView;
  // Outside SELECT and CREATE VIEW the second column holds the value to assign instead of an
  // alias, and the check boxes of the show column become view-only.
  FGrid->SetCells(bcAlias, 0, select ? QStringLiteral("別名") : QStringLiteral("値"));
  FGrid->SetEditStyles(bcShow, select ? geCheckBox : geViewCheckBox);
  FGrid->InvalidateGrid();
}

bool TqoSQLDesigner::ColumnApplies(int ACol) const {
  switch (FSQLType) {
    case sqltSelect:
    case sqltCreateView:
      return ACol >= 0 && ACol <= 6;
    case sqltInsert:
      return ACol == bcExpression || ACol == bcAlias;
    case sqltUpdate:
      return ACol == bcExpression || ACol == bcAlias || ACol == bcCondition;
    case sqltDelete:
      return ACol == bcExpression || ACol == bcCondition;
    default:
      return ACol == bcExpression;
  }
}

// Deselecting first avoids a selection that points to a deleted box. Both loops end because each
// destructor takes its object out of the list: a join by itself, a box through BoxRemoved. Joins
// go first, as they hold plain pointers to their boxes.
void TqoSQLDesigner::Clear() {
  SetSelected(nullptr);
  while (!FConnects.isEmpty()) delete FConnects.last();
  while (!FTables.isEmpty()) delete FTables.last();
}

void TqoSQLDesigner::BoxRemoved(TqoSQLBuildTable* Box) {
  if (FSelected == Box) SetSelected(nullptr);
  // Goes backwards because deleting a join removes it from this very list; the entries still to be
  // visited keep their index.
  for (int i = FConnects.size() - 1; i >= 0; --i) {
    TqoSQLBuildConnect* join = FConnects.at(i);
    if (join->FromTable() == Box || join->ToTable() == Box) delete join;
  }
  // Taken while the box's edit can still be read; it identifies the grid rows to delete below.
  const QString prefix = Box->Alias() + u'.';
  FTables.removeOne(Box);
  if (FDestroying) return;
  if (FGrid) {
    // A query can have several boxes, so just the rows whose expression starts with this box's
    // alias go. For the other types all rows are dropped except the header and the empty last row.
    // Both loops run upwards from the end, so a deletion does not shift rows still to be checked.
    if (FSQLType == sqltSelect || FSQLType == sqltCreateView) {
      for (int r = FGrid->RowCount() - 1; r >= 1; --r)
        if (TrimBlanks(FGrid->Cells(bcExpression, r)).startsWith(prefix)) FGrid->DeleteRow(r);
    } else {
      for (int r = FGrid->RowCount() - 2; r >= 1; --r) FGrid->DeleteRow(r);
    }
  }
  DesignToSQL();
  RepaintConnects();
  emit DesignChanged();
}

void TqoSQLDesigner::RepaintConnects() {
  if (FBackGround) FBackGround->update();
}

void TqoSQLDesigner::PaintConnects(QPainter& Canvas, const QRect& Area) {
  Canvas.fillRect(Area, ButtonFace(this));
  Canvas.setPen(Qt::black);
  const QFontMetrics metrics(font());
  Canvas.setFont(font());
  for (TqoSQLBuildConnect* join : FConnects) {
    join->CalcLines();
    const QPoint* p = join->Lines();
    Canvas.drawPolyline(p, 4);
    const QString label = join->Label();
    const int w = metrics.horizontalAdvance(label);
    const int h = metrics.height();
    // Centres the label on the middle segment. Between (236, 50) and (284, 90), a label 20 wide
    // and 16 high is placed at (250, 62). The area under it is filled first so that the line does
    // not run through the text.
    const QPoint at(p[1].x() + (p[2].x() - p[1].x()) / 2 - w / 2,
                    p[1].y() + (p[2].y() - p[1].y()) / 2 - h / 2);
    Canvas.fillRect(QRect(at, QSize(w, h)), ButtonFace(this));
    Canvas.drawText(QRect(at, QSize(w, h)), Qt::AlignLeft | Qt::AlignTop, label);
  }
}

TqoSQLBuildConnect* TqoSQLDesigner::ConnectAt(const QPoint& DesignPoint) const {
  for (TqoSQLBuildConnect* join : FConnects) {
    // Recomputed because the stored points date from the last call and a box may have moved since.
    join->CalcLines();
    if (join->HitTest(DesignPoint)) return join;
  }
  return nullptr;
}

// ---- mouse ----

void TqoSQLDesigner::BoxMouseDown(TqoSQLBuildTable* Box, const QPoint& GlobalPos) {
  Box->raise();
  setFocus();
  FState = dsMoving;
  SetSelected(Box);
  FDragStartPos = FBackGround->mapFromGlobal(GlobalPos);
}

void TqoSQLDesigner::BoxMouseMove(const QPoint& GlobalPos) {
  if (FState != dsMoving || !FSelected) return;
  const QPoint pos = FBackGround->mapFromGlobal(GlobalPos);
  const QPoint delta = pos - FDragStartPos;
  // The boxes cannot leave the area at the left or top: at x 10, a move by -30 gives 0 instead of
  // -20. There is no such limit to the right or downwards.
  FSelected->move(qMax(0, FSelected->x() + delta.x()), qMax(0, FSelected->y() + delta.y()));
  // Each move is relative to the last one, so the start point has to advance with the pointer;
  // otherwise earlier distances would be added again.
  FDragStartPos = pos;
  if (!FConnects.isEmpty()) RepaintConnects();
}

void TqoSQLDesigner::BoxMouseUp() {
  FState = dsNormal;
}

void TqoSQLDesigner::mousePressEvent(QMouseEvent* e) {
  setFocus();
  QScrollArea::mousePressEvent(e);
}

void TqoSQLDesigner::mouseMoveEvent(QMouseEvent* e) {
  QScrollArea::mouseMoveEvent(e);
}

void TqoSQLDesigner::mouseReleaseEvent(QMouseEvent* e) {
  FState = dsNormal;
  QScrollArea::mouseReleaseEvent(e);
}

void TqoSQLDesigner::mouseDoubleClickEvent(QMouseEvent* e) {
  QScrollArea::mouseDoubleClickEvent(e);
}

bool TqoSQLDesigner::eventFilter(QObject* Watched, QEvent* E) {
  if (Watched == FBackGround) {
    switch (E->type()) {
      case QEvent::MouseMove: {
        const QPoint p = static_cast<QMouseEvent*>(E)->position().toPoint();
        FBackGround->setCursor(ConnectAt(p) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        break;
      }
      case QEvent::MouseButtonPress:
        setFocus();
        break;
      case QEvent::MouseButtonDblClick: {
        const QPoint p = static_cast<QMouseEvent*>(E)->position().toPoint();
        if (OnConnectDblClick)
          if (TqoSQLBuildConnect* join = ConnectAt(p))
            RunGuarded([&] { OnConnectDblClick(this, join); });
        // The double click ends here even when it hits no join or no handler is set.
        return true;
      }
      default:
        break;
    }
  }
  return QScrollArea::eventFilter(Watched, E);
}

void TqoSQLDesigner::dragEnterEvent(QDragEnterEvent* e) {
  dragMoveEvent(e);
}

void TqoSQLDesigner::dragMoveEvent(QDragMoveEvent* e) {
  // Stays false when no handler is set, so such a drag is refused.
  bool accept = false;
  RunGuarded([&] { accept = OnDragOver && OnDragOver(e->source()); });
  if (accept)
    e->acceptProposedAction();
  else
    e->ignore();
}

void TqoSQLDesigner::dropEvent(QDropEvent* e) {
  e->acceptProposedAction();
  QObject* source = e->source();
  if (OnDragDrop) RunGuarded([&] { OnDragDrop(source); });
}

void TqoSQLDesigner::focusInEvent(QFocusEvent* e) {
  QScrollArea::focusInEvent(e);
  RunGuarded([this] { SQLToDesign(); });
}

bool TqoSQLDesigner::event(QEvent* e) {
  // The base class runs first, which on FocusIn calls focusInEvent and with it SQLToDesign. The
  // comparison below then sees the text as it is after the read-back.
  const bool result = QScrollArea::event(e);
  if (!FDestroying && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut ||
                       e->type() == QEvent::Enter || e->type() == QEvent::Show))
    UpdateBoxesEnabled();
  return result;
}

void TqoSQLDesigner::UpdateBoxesEnabled() {
  if (FDestroying || !FSQLText) return;
  const bool inStep = EditorText() == FSaveSQL;
  QWidget* focus = QApplication::focusWidget();
  for (TqoSQLBuildTable* box : FTables) {
    // The box being worked in is left alone, since disabling it would take the focus away from the
    // user.
    if (focus && (focus == box || box->isAncestorOf(focus))) continue;
    box->setEnabled(inStep);
  }
}

// ---- columns into the grid ----

void TqoSQLDesigner::AppendColumnRows(TqoSQLBuildTable* Box, bool ClearSortAndGroup) {
  const bool select = FSQLType == sqltSelect || FSQLType == sqltCreateView;
  TListBoxEx* list = Box->ItemList();
  for (int i = 0; i < list->count(); ++i) {
    if (!list->item(i)->isSelected()) continue;
    const QString column = list->item(i)->text();
    const int r = AppendRow();
    FGrid->SetCells(bcExpression, r,
                    Box->GetRefName() + (column == u"*" ? column : QuoteObjectName(column)));
    FGrid->SetCells(bcAlias, r, QString());
    FGrid->SetCells(bcShow, r, select ? QStringLiteral("1") : QString());
    FGrid->SetCells(bcSortOrder, r, QString());
    FGrid->SetCells(bcCondition, r, QString());
    // A drop on the grid blanks these two cells, while a double click leaves them as the row has
    // them.
    if (ClearSortAndGroup) {
      FGrid->SetCells(bcSort, r, QString());
      FGrid->SetCells(bcGroup, r, QString());
    }
  }
}

void TqoSQLDesigner::ItemListDblClick(TqoSQLBuildTable* Box) {
  if (FSQLDesign || !FGrid) return;
  AppendColumnRows(Box, false);
  DesignToSQL();
}

// Refuses a join within one box, a source from another designer, and "*" at either end, since a
// join needs a real column on both sides.
bool TqoSQLDesigner::ItemListDragOver(TListBoxEx* Target, QObject* Source,
                                      const QPoint& Pos) const {
  auto* source = qobject_cast<TListBoxEx*>(Source);
  if (!source || source->Box() == Target->Box() || !FTables.contains(source->Box())) return false;
  const QListWidgetItem* current = source->currentItem();
  if (!current || current->text() == u"*") return false;
  const QListWidgetItem* under = Target->itemAt(Pos);
  return under && under->text() != u"*";
}

void TqoSQLDesigner::ItemListDragDrop(TListBoxEx* Target, QObject* Source, const QPoint& Pos) {
  auto* source = qobject_cast<TListBoxEx*>(Source);
  if (!source || !source->currentItem()) return;
  const QListWidgetItem* under = Target->itemAt(Pos);
  if (under && under->text() != u"*" && source->currentItem()->text() != u"*") {
    // The pointer is not kept here because the constructor enters the join in FConnects.
    new TqoSQLBuildConnect(this, source->Box(), Target->Box(), source->currentItem()->text(),
                           under->text());
    RepaintConnects();
  }
  DesignToSQL();
}

bool TqoSQLDesigner::GridDragOver(QObject* Source) const {
  auto* source = qobject_cast<TListBoxEx*>(Source);
  return source && FTables.contains(source->Box()) && !source->selectedItems().isEmpty();
}

void TqoSQLDesigner::GridDragDrop(QObject* Source) {
  auto* source = qobject_cast<TListBoxEx*>(Source);
  if (!source || !FGrid || !FTables.contains(source->Box())) return;
  AppendColumnRows(source->Box(), true);
  DesignToSQL();
}

// ---- grid events ----

void TqoSQLDesigner::GridDrawCell(int ACol, int ARow, const QRect& Rect) {
  // Paints just the data cells that the statement type does not use, in the button colour, and
  // leaves the rest to the grid. Their content stays visible but looks inactive.
  if (ARow < 1 || ColumnApplies(ACol) || !FGrid->Canvas()) return;
  QPainter* canvas = FGrid->Canvas();
  canvas->fillRect(Rect, ButtonFace(FGrid));
  if (ACol == bcShow) {
    FGrid->DrawCheck(ACol, ARow, Rect, false);
  } else {
    canvas->save();
    canvas->setPen(FGrid->palette().color(QPalette::WindowText));
    canvas->drawText(Rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                     FGrid->Cells(ACol, ARow));
    canvas->restore();
  }
}

// Editing is switched per cell as it is selected. The show column is excluded because it is a
// check box, and an open editor is closed before the option is withdrawn.
void TqoSQLDesigner::GridSelectCell(int ACol, int /*ARow*/, bool& /*CanSelect*/) {
  TGridOptions options = FGrid->Options();
  if (ColumnApplies(ACol) && ACol != bcShow) {
    options += goEditing;
  } else {
    FGrid->SetEditorMode(false);
    options -= goEditing;
  }
  FGrid->SetOptions(options);
}

void TqoSQLDesigner::GridSetEditText(int ACol, int ARow) {
  if (FSQLDesign || !FGrid->IsChanged()) return;
  // Sort direction and sort position belong together: emptying either one empties the other,
  // before the statement is generated.
  if (ACol == bcSort && FGrid->IsNull(bcSort, ARow)) FGrid->SetCells(bcSortOrder, ARow, QString());
  if (ACol == bcSortOrder && FGrid->IsNull(bcSortOrder, ARow))
    FGrid->SetCells(bcSort, ARow, QString());
  // Keeps an empty input row at the end. With 4 rows, an entry in row 3 makes it 5, and row 3 is
  // shown by default in a query. A change made in the show column itself is not overridden.
  if (ARow == FGrid->RowCount() - 1 &&
      (!FGrid->IsNull(bcExpression, ARow) || !FGrid->IsNull(bcAlias, ARow))) {
    FGrid->SetRowCount(FGrid->RowCount() + 1);
    if (ACol != bcShow && (FSQLType == sqltSelect || FSQLType == sqltCreateView))
      FGrid->SetCells(bcShow, ARow, QStringLiteral("1"));
  }
  DesignToSQL();
  FGrid->Save();
}

// Columns without a list of their own get an empty one. The expression list is rebuilt from the
// boxes at each request, so it reflects the current aliases and tables.
void TqoSQLDesigner::GridGetPickList(int ACol, QStringList& Items) {
  Items.clear();
  if (ACol == bcExpression) {
    FPickColumns.clear();
    for (const TqoSQLBuildTable* box : FTables)
      for (const QString& column : box->Columns())
        FPickColumns << box->GetRefName() + (column == u"*" ? column : QuoteObjectName(column));
    Items = FPickColumns;
  } else if (ACol == bcSort) {
    Items = FPickSortType;
  } else if (ACol == bcGroup) {
    Items = FPickGroupType;
  }
}
