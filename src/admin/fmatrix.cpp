// The dependency matrix: the window, the building of its grid, drawing and output.
#include "admin/fmatrix.h"

#include "admin/adminlist.h"
#include "controls/commandtoolbar.h"
#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "frames/fxlssql.h"
#include "frames/rdata.h"
#include "platform/db/fdquery.h"
#include "platform/excel/excel.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "platform/ui/filewriter.h"
#include "platform/ui/icons.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdint>
#include <exception>

namespace {

const QString kTitle = QStringLiteral("マトリックス表");
// Picture for the placeholder headers of an empty matrix; ArrangeGrid stores it in the cell like
// an object kind, so the drawing code needs no special case.
constexpr int kNoneImage = 41;
// Limit, in characters, on the text gathered for one paste into Excel. A single line longer than
// this still goes out whole, in a block of its own.
constexpr qsizetype kPasteBlock = 65535;

// The kind number itself is stored in the pointer: nothing is allocated or owned, and the pointer
// must not be dereferenced. Kind 0 becomes a null pointer, the same as a cell without a kind.
void* KindObject(int Kind) {
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(Kind));
}

// Reverses KindObject; a cell that was reset gives 0, for which no picture is drawn.
int KindOf(const TqoStringGrid* Grid, int ACol, int ARow) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(Grid->Objects(ACol, ARow)));
}

// These kinds are told apart by their arguments, so their parent text is the argument list and not
// a table name.
bool IsRoutine(int Kind) {
  return Kind == ot::Procedure || Kind == ot::Function || Kind == ot::Aggregate;
}

// The kind doubles as the index into the main window's images. Without a kind or a main window the
// result is a null pixmap.
QPixmap KindPicture(int Kind) {
  if (Kind <= 0 || !frmMain || !frmMain->imgMain) return QPixmap();
  return frmMain->imgMain->Icon(Kind).pixmap(16, 16);
}

}  // namespace

// ---- Shared with the comment extraction ----

QToolButton* AddDropDownAction(QToolBar* Bar, QAction* Action, QMenu* Menu) {
  // With InstantPopup a click on the button opens the menu and does not trigger the action itself.
  // Returns null when the bar's widget for the action is not a tool button.
  Action->setMenu(Menu);
  Bar->addAction(Action);
  auto* button = qobject_cast<QToolButton*>(Bar->widgetForAction(Action));
  if (button) button->setPopupMode(QToolButton::InstantPopup);
  return button;
}

// Fills the reference parameters with new objects but connects nothing: the calling window has to
// connect the actions. Excel and Copy are reached through the menu of Output and get no button of
// their own on the bar.
void CreateReportCommands(QWidget* Window, const QString& OutputCaption, QToolBar*& Bar,
                          QAction*& Refresh, QAction*& Output, QMenu*& OutputMenu, QAction*& Excel,
                          QAction*& Copy, QAction*& Exit) {
  Refresh = NewFormAction(Window, "actRefresh", QStringLiteral("最新(&R)"), QString(), 16);
  Output = NewFormAction(Window, "actOutput", OutputCaption, QString(), 36);
  Excel = NewFormAction(Window, "actExcel", QStringLiteral("Excel出力(&E)"), QString(), 44);
  Copy = NewFormAction(Window, "actCopy", QStringLiteral("クリップボード出力(&C)"), QString(), 21);
  Exit = NewFormAction(Window, "actExit", QStringLiteral("終了(&X)"), QString(), 42);
  OutputMenu = new QMenu(Window);
  OutputMenu->setObjectName(QStringLiteral("popOutput"));
  OutputMenu->addActions({Excel, Copy});

  Bar = NewCommandToolBar(Window, "tolCmd");
  Bar->addAction(Refresh);
  AddDropDownAction(Bar, Output, OutputMenu);
  Bar->addAction(Exit);
  SetToolButtonWidths(Bar);
}

// Gives the separator for a copy, or false when the question is declined; then neither Separator
// nor the stored option changes. With PasteDialog off, the stored choice is used without asking.
bool AskCopySeparator(QString& Separator) {
  bool comma = AppOption.PasteColumn == 1;
  if (AppOption.PasteDialog &&
      ShowCheckMessageBox(
          QStringLiteral("結果をクリップボードにコピーしますか？"), MB_YESNO | MB_ICONQUESTION,
          {{QStringLiteral("カンマ区切りにする(非チェック時はタブ区切り)"), &comma}}) != IDYES)
    return false;
  // The choice is kept as the starting state of the check box in the next question.
  AppOption.PasteColumn = comma ? 1 : 0;
  Separator = comma ? QStringLiteral(",") : QStringLiteral("\t");
  return true;
}

// ---- Creation ----

TqoForm* TfrmMatrix::Create(TfrmObject* AOwner) {
  // The window is shown before its first build, so it is already on screen while the objects are
  // read one by one. Each call makes a new window.
  auto* form = new TfrmMatrix(AOwner);
  form->CreateTaskButton();
  form->Show();
  form->Reload(nullptr);
  return form;
}

TfrmMatrix::TfrmMatrix(TfrmObject* AOwner) : TqoForm(AOwner) {
  setObjectName(QStringLiteral("frmMatrix"));
  setWindowTitle(kTitle);
  CreateComponents();
  resize(760, 520);
  InitForm();
  SetWindowImage(1);
}

void TfrmMatrix::CreateComponents() {
  CreateReportCommands(this, QStringLiteral("出力(&O)"), tolCmd, actRefresh, actOutput, popOutput,
                       actExcel, actCopy, actExit);
  connect(actRefresh, &QAction::triggered, this, Guarded([this](bool) { Reload(actRefresh); }));
  connect(actExcel, &QAction::triggered, this, Guarded([this](bool) { actExcelExecute(); }));
  connect(actCopy, &QAction::triggered, this, Guarded([this](bool) { actCopyExecute(); }));
  connect(actExit, &QAction::triggered, this, Guarded([this](bool) { Close(); }));

  mnuTool = new QMenuBar(this);
  mnuTool->setObjectName(QStringLiteral("mnuTool"));
  mnuTool->setNativeMenuBar(false);
  mnuMatrix = mnuTool->addMenu(QStringLiteral("マトリックス表(&O)"));
  mnuMatrix->setObjectName(QStringLiteral("mnuMatrix"));
  mnuMatrix->addActions({actExcel, actCopy});

  pagMatrix = new QTabWidget(this);
  pagMatrix->setObjectName(QStringLiteral("pagMatrix"));
  // Each page needs a layout from the start, because pagMatrixChange puts the grid into the layout
  // of whichever page is chosen.
  auto page = [this](QWidget*& tab, const char* name, const QString& caption) {
    tab = new QWidget(pagMatrix);
    tab->setObjectName(QLatin1String(name));
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    pagMatrix->addTab(tab, caption);
  };
  // The order of these calls fixes the page indexes by which Reload picks its row or column
  // builder: 0 for referenced-by, 1 for references, the rest for fields.
  page(tabObject2, "tabObject2", QStringLiteral("OBJECT＼被参照"));
  page(tabObject1, "tabObject1", QStringLiteral("OBJECT＼参照"));
  page(tabField, "tabField", QStringLiteral("項目＼表"));

  // One grid serves all three pages. It starts on the first and is moved to the chosen page by
  // pagMatrixChange.
  grdMatrix = new TqoStringGrid(tabObject2);
  grdMatrix->setObjectName(QStringLiteral("grdMatrix"));
  grdMatrix->SetDefaultColWidth(18);
  grdMatrix->SetDefaultRowHeight(18);
  grdMatrix->SetOptions({goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect,
                         goColSizing, goRowSizing});
  grdMatrix->OnDrawCell = [this](TCustomGrid*, int ACol, int ARow, const QRect& Rect,
                                 TGridDrawState) { grdMatrixDrawCell(ACol, ARow, Rect); };
  tabObject2->layout()->addWidget(grdMatrix);
  // Connected after the pages and the grid exist: adding the first page to an empty QTabWidget
  // already emits currentChanged, and the handler would then use a grid that has not been made.
  connect(pagMatrix, &QTabWidget::currentChanged, this,
          Guarded([this](int) { pagMatrixChange(); }));

  qryObject = new TFDQuery(this);
  qryObject->setObjectName(QStringLiteral("qryObject"));
  qryInfo = new TFDQuery(this);
  qryInfo->setObjectName(QStringLiteral("qryInfo"));
  qryType = new TFDQuery(this);
  qryType->setObjectName(QStringLiteral("qryType"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(mnuTool);
  layout->addWidget(tolCmd);
  layout->addWidget(pagMatrix, 1);
}

void TfrmMatrix::pagMatrixChange() {
  QWidget* tab = pagMatrix->currentWidget();
  // Qt hides a widget when its parent changes, hence the explicit show after the move.
  if (grdMatrix->parentWidget() != tab) {
    grdMatrix->setParent(tab);
    tab->layout()->addWidget(grdMatrix);
    grdMatrix->show();
  }
  // The pages share the grid's cells, so nothing of the page left behind is kept and each change
  // reads from the server again.
  Reload(pagMatrix);
}

// ---- Building ----

void TfrmMatrix::ResetGrid() {
  // The fixed counts go to 0 first, since ArrangeGrid left them at 2 and the grid is about to
  // shrink to just two rows and columns.
  grdMatrix->SetFixedRows(0);
  grdMatrix->SetFixedCols(0);
  // Texts and kinds are wiped while the old size still holds, so none of them can reappear when
  // the builders enlarge the grid again.
  for (int r = 0; r < grdMatrix->RowCount(); ++r)
    for (int c = 0; c < grdMatrix->ColCount(); ++c) {
      grdMatrix->SetCells(c, r, QString());
      grdMatrix->SetObjects(c, r, nullptr);
    }
  // What remains is the header corner. Data begins at row 2 and column 2, and the builders append
  // from there.
  grdMatrix->SetRowCount(2);
  grdMatrix->SetColCount(2);
  for (int i = 0; i < 2; ++i) {
    // ArrangeGrid only enlarges the header sizes, so they have to return to the default here or a
    // long name from an earlier build would keep them wide.
    grdMatrix->SetRowHeights(i, grdMatrix->DefaultRowHeight());
    grdMatrix->SetColWidths(i, grdMatrix->DefaultColWidth());
  }
}

// Rebuilds the shown page from the objects selected in the owner's list at this moment. Without an
// owner the grid stays as it is.
void TfrmMatrix::Reload(QObject* /*Sender*/) {
  TfrmObject* owner = OwnerForm();
  if (!owner) return;
  setWindowTitle(kTitle + QStringLiteral(" - ") + owner->ConnectionText());
  SetTaskCaption(ConnectionTaskCaption(kTitle, owner));
  const TWaitCursor wait;
  grdMatrix->setUpdatesEnabled(false);
  // Whatever stops the build, the grid keeps what was built and is shown again.
  const auto end = qScopeGuard([this] {
    // Runs for an empty selection too, which is how the placeholder texts get into the grid. It
    // comes before updates are switched on again, so the half-arranged grid is not painted.
    ArrangeGrid();
    if (frmMain) frmMain->SetDefMessage();
    grdMatrix->setUpdatesEnabled(true);
    grdMatrix->InvalidateGrid();
  });
  ResetGrid();
  const TEscapeScope escape;
  const QList<TqoListItem*> selected = owner->lstObject->SelectedItems();
  for (int i = 0; i < selected.size(); ++i) {
    // Escape is looked at between objects, so an object once begun is finished and its marks are
    // complete.
    if (IsEscapePressed()) break;
    if (frmMain) frmMain->SetLoopMessage(i + 1, int(selected.size()));
    switch (pagMatrix->currentIndex()) {
      case 0:
        AddReferencedByRow(selected[i]);
        break;
      case 1:
        AddReferencesRow(selected[i]);
        break;
      default:
        AddFieldColumn(selected[i]);
        break;
    }
  }
}

// Text that tells apart objects of the same name: the table of a trigger or rule, the arguments of
// a routine, and nothing for other kinds.
QString TfrmMatrix::GetParentText(const TqoListItem* Item) const {
  const int kind = Item->ImageIndex();
  if (kind == ot::Trigger || kind == ot::Rule) return ObjectRowOf(*Item).TableName;
  if (!IsRoutine(kind)) return QString();
  // The argument column's place depends on the list's layout.
  const TqoListView* list = OwnerForm()->lstObject;
  // Sub items are counted from 0 behind the caption column, so list column 3 is SubItem(2). The
  // search starts at 1 because column 0 is the caption.
  for (int c = 1; c < list->ColumnCount(); ++c)
    if (list->ColumnCaption(c) == u"引数") return Item->SubItem(c - 1);
  return QString();
}

// Appends a row for the object in selection order, without sorting, and returns its OID. On -1 the
// row has been added all the same; callers stop there and the object stands without marks.
int TfrmMatrix::AddObjectRow(const TqoListItem* Item) {
  const int kind = Item->ImageIndex();
  const QString parent = GetParentText(Item);
  const int row = grdMatrix->RowCount();
  grdMatrix->SetRowCount(row + 1);
  // The parent text goes in as the argument list for a routine and as the parent name for the
  // other kinds.
  grdMatrix->SetCells(0, row,
                      IsRoutine(kind)
                          ? MatrixDisplayName(kind, Item->Caption(), QString(), parent)
                          : MatrixDisplayName(kind, Item->Caption(), parent, QString()));
  grdMatrix->SetObjects(0, row, KindObject(kind));
  grdMatrix->SetCells(1, row, Item->SubItem(0));
  return GetObjectOID(kind, Item->SubItem(0), Item->Caption(), parent);
}

// Runs one dependency statement for one OID. The entries returned hold just the catalog name and
// the OID of the other side; SetRefObjectInfo has to follow before they can be placed.
admin::TAryRefObj TfrmMatrix::ReadDependencies(const QString& Sql, const QString& Param, int Oid,
                                               const QString& OidColumn) {
  admin::TAryRefObj refs;
  qryObject->Close();
  qryObject->SQL.SetText(Sql);
  // OIDs are unsigned 32-bit numbers kept here in an int, so large ones are negative: 3000000000
  // is held as -1294967296. The cast through quint32 restores the value before it is widened.
  qryObject->ParamByName(Param).SetValue(qint64(quint32(Oid)));
  qryObject->Open();
  const auto close = qScopeGuard([this] { qryObject->Close(); });
  for (; !qryObject->Eof(); qryObject->Next()) {
    admin::TRefObj ref;
    ref.sCatalog = qryObject->FieldByName(QStringLiteral("relname"))->AsString();
    // Read as text and parsed as unsigned, so that OIDs above 2147483647 survive; the int keeps
    // the same 32 bits.
    ref.nOid = static_cast<int>(qryObject->FieldByName(OidColumn)->AsString().toUInt());
    refs.append(ref);
  }
  return refs;
}

// Looks for objects that depend on this one: its OID is bound as the referenced side and the
// dependent side is read. AddReferencesRow binds and reads the other way round.
void TfrmMatrix::AddReferencedByRow(const TqoListItem* Item) {
  const int oid = AddObjectRow(Item);
  if (oid == -1) return;
  admin::TAryRefObj refs =
      ReadDependencies(ReferencedBySQL(), QStringLiteral("refobjid"), oid, QStringLiteral("objid"));
  // Has to run between reading and placing, because PlaceReferences passes over entries without a
  // type, name or schema and ReadDependencies sets none of these.
  SetRefObjectInfo(refs);
  PlaceReferences(grdMatrix->RowCount() - 1, Item, refs);
}

void TfrmMatrix::AddReferencesRow(const TqoListItem* Item) {
  int oid = AddObjectRow(Item);
  if (oid == -1) return;
  const int kind = Item->ImageIndex();
  if (kind == ot::View || kind == ot::MView) {
    // A view's dependencies are those of its rule.
    qryObject->Close();
    qryObject->SQL.SetText(ReturnRuleSQL());
    qryObject->ParamByName(QStringLiteral("view_oid")).SetValue(qint64(quint32(oid)));
    qryObject->Open();
    // From here on the rule's OID stands in for the view's. When no rule is found, the view's own
    // OID is kept.
    if (!qryObject->Eof()) oid = static_cast<int>(qryObject->Fields()[0]->AsString().toUInt());
    qryObject->Close();
  }
  admin::TAryRefObj refs =
      ReadDependencies(ReferencesSQL(), QStringLiteral("objid"), oid, QStringLiteral("refobjid"));
  SetRefObjectInfo(refs);
  PlaceReferences(grdMatrix->RowCount() - 1, Item, refs);
}

// Marks the referenced objects in the given row, finding or making a column for each. Columns are
// kept in order of schema and then display name, so a new one may land between existing ones.
void TfrmMatrix::PlaceReferences(int Row, const TqoListItem* Item, const admin::TAryRefObj& Refs) {
  for (const admin::TRefObj& ref : Refs) {
    // Entries whose details could not be filled in get no column.
    if (ref.sType.isEmpty() || ref.sName.isEmpty() || ref.sSchema.isEmpty()) continue;
    // Keeps an object from being listed as a reference to itself.
    if (ref.sName == Item->Caption() && ref.sSchema == Item->SubItem(0)) continue;
    const int kind = NameToObjectType(ref.sType);
    const QString display = MatrixDisplayName(kind, ref.sName, ref.sParent, ref.sFncArg);
    // The tab keeps schema and name apart: "a" with "bc" and "ab" with "c" give different keys.
    const QString key = ref.sSchema + u'\t' + display;
    int col = 2;
    for (; col < grdMatrix->ColCount(); ++col) {
      const QString header = grdMatrix->Cells(col, 0) + u'\t' + grdMatrix->Cells(col, 1);
      const int order = QString::compare(header, key, Qt::CaseSensitive);
      // A column is reused only when both its header text and its kind match.
      if (order == 0 && KindOf(grdMatrix, col, 1) == kind) break;
      // With headers x and z in one schema and y to place, column 2 compares lower and column 3
      // higher, so y is inserted at 3 and z moves to 4 together with its marks.
      if (order >= 0) {
        grdMatrix->InsertCol(col);
        grdMatrix->SetCells(col, 0, ref.sSchema);
        grdMatrix->SetCells(col, 1, display);
        grdMatrix->SetObjects(col, 1, KindObject(kind));
        break;
      }
    }
    // True only when the loop ran out without a match or an insertion, that is, when the key sorts
    // after every header; the column then goes at the end.
    if (col == grdMatrix->ColCount()) {
      grdMatrix->SetColCount(col + 1);
      grdMatrix->SetCells(col, 0, ref.sSchema);
      grdMatrix->SetCells(col, 1, display);
      grdMatrix->SetObjects(col, 1, KindObject(kind));
    }
    grdMatrix->SetCells(col, Row, QStringLiteral("○"));
  }
}

// Here the selected objects become columns and their fields become rows, the reverse of the other
// two pages. Objects of kinds without fields are passed over and get no column.
void TfrmMatrix::AddFieldColumn(const TqoListItem* Item) {
  const int kind = Item->ImageIndex();
  if (kind != ot::Table && kind != ot::Index && kind != ot::View && kind != ot::MView) return;
  const TfrmObject* owner = OwnerForm();
  const QString schema = Item->SubItem(0);
  const QString name = Item->Caption();
  const int col = grdMatrix->ColCount();
  grdMatrix->SetColCount(col + 1);
  // Name above schema, the other way round from PlaceReferences. The kind still goes into row 1,
  // where the drawing code looks for it.
  grdMatrix->SetCells(col, 0, name);
  grdMatrix->SetCells(col, 1, schema);
  grdMatrix->SetObjects(col, 1, KindObject(kind));

  const auto close = qScopeGuard([this] { qryObject->Close(); });
  // Stays empty for an index, so its columns all get the plain mark.
  QStringList keys;
  if (kind != ot::Index) {
    qryObject->Close();
    qryObject->SQL.SetText(PrimaryKeySQL());
    qryObject->ParamByName(QStringLiteral("SCHEMA")).SetAsString(schema);
    qryObject->ParamByName(QStringLiteral("TABLE")).SetAsString(name);
    qryObject->Open();
    // The key names are read to the end before the same query object is given the column
    // statement.
    for (; !qryObject->Eof(); qryObject->Next()) keys << qryObject->Fields()[0]->AsString();
    qryObject->Close();
    qryObject->SQL.SetText(ColumnSQL(owner->DBVer));
    qryObject->ParamByName(QStringLiteral("TABLE")).SetAsString(name);
  } else {
    qryObject->Close();
    qryObject->SQL.SetText(IndexColumnSQL());
    qryObject->ParamByName(QStringLiteral("INDEX")).SetAsString(name);
  }
  // Both branches leave SCHEMA to this line and bind only their own name parameter, TABLE or
  // INDEX.
  qryObject->ParamByName(QStringLiteral("SCHEMA")).SetAsString(schema);
  qryObject->Open();
  for (; !qryObject->Eof(); qryObject->Next()) {
    const QString column = qryObject->FieldByName(QStringLiteral("attname"))->AsString();
    const QString type =
        FormatTypeName(qryObject->FieldByName(QStringLiteral("typname"))->AsString(),
                       qryObject->FieldByName(QStringLiteral("atttypmod"))->AsInteger());
    // The type belongs to the key, so a field "id" that has different types in two tables takes
    // two rows, next to each other unless a further type sorts between them.
    const QString key = column + u'\t' + type;
    int row = 2;
    for (; row < grdMatrix->RowCount(); ++row) {
      const int order = QString::compare(
          grdMatrix->Cells(0, row) + u'\t' + grdMatrix->Cells(1, row), key, Qt::CaseSensitive);
      if (order == 0) break;
      // Rows are sorted by field name and then type. The first greater row marks the place, and
      // inserting there moves the later rows down with their marks.
      if (order > 0) {
        grdMatrix->InsertRow(row);
        grdMatrix->SetCells(0, row, column);
        grdMatrix->SetCells(1, row, type);
        break;
      }
    }
    if (row == grdMatrix->RowCount()) {
      grdMatrix->SetRowCount(row + 1);
      grdMatrix->SetCells(0, row, column);
      grdMatrix->SetCells(1, row, type);
    }
    // A double circle marks a primary-key column, a single one the others.
    grdMatrix->SetCells(col, row,
                        keys.contains(column) ? QStringLiteral("◎") : QStringLiteral("○"));
  }
}

// Finishes a build, complete or broken off. The counts are raised to 3 before two rows and columns
// are fixed, so at least one data row and column is left beside the headers.
void TfrmMatrix::ArrangeGrid() {
  if (grdMatrix->RowCount() < 3) grdMatrix->SetRowCount(3);
  if (grdMatrix->ColCount() < 3) grdMatrix->SetColCount(3);
  grdMatrix->SetFixedRows(2);
  grdMatrix->SetFixedCols(2);
  // An empty header in the first data row means that the build added no row.
  if (grdMatrix->Cells(0, 2).isEmpty()) {
    grdMatrix->SetCells(0, 2, QStringLiteral("(未選択)"));
    grdMatrix->SetObjects(0, 2, KindObject(kNoneImage));
  }
  // Row 1 is tested because both kinds of column header fill it: with the display name on the
  // object pages, with the schema on the field page.
  if (grdMatrix->Cells(2, 1).isEmpty()) {
    grdMatrix->SetCells(2, 1, QStringLiteral("(該当なし)"));
    grdMatrix->SetObjects(2, 1, KindObject(kNoneImage));
  }
  // Header sizes grow to fit their texts and never shrink.
  const QFontMetrics metrics(font());
  // Pixel size for a header text, capped at 300 before the margin is added: with a margin of 26, a
  // width of 120 gives 146 and a width of 340 gives 326.
  auto fit = [&](const QString& text, int extra) {
    const int width = metrics.horizontalAdvance(text);
    return width > 300 ? 300 + extra : width + extra;
  };
  for (int c = 2; c < grdMatrix->ColCount(); ++c) {
    // Row heights come from text widths because these headers are drawn turned by 90 degrees. Row
    // 1 gets the larger margin, as it also holds the picture.
    grdMatrix->SetRowHeights(0, std::max(grdMatrix->RowHeights(0), fit(grdMatrix->Cells(c, 0), 6)));
    grdMatrix->SetRowHeights(1,
                             std::max(grdMatrix->RowHeights(1), fit(grdMatrix->Cells(c, 1), 26)));
  }
  for (int r = 2; r < grdMatrix->RowCount(); ++r) {
    // Column 0 carries the picture here, so it takes the larger margin and the plain column 1 the
    // smaller.
    grdMatrix->SetColWidths(0, std::max(grdMatrix->ColWidths(0), fit(grdMatrix->Cells(0, r), 26)));
    grdMatrix->SetColWidths(1, std::max(grdMatrix->ColWidths(1), fit(grdMatrix->Cells(1, r), 6)));
  }
}

// ---- Drawing ----

void TfrmMatrix::grdMatrixDrawCell(int ACol, int ARow, const QRect& Rect) {
  QPainter* canvas = grdMatrix->Canvas();
  if (!canvas) return;
  const QString text = grdMatrix->Cells(ACol, ARow);
  const int kind = KindOf(grdMatrix, ACol, ARow);
  // Row headers: the 16-pixel picture sits 2 pixels in and the text starts at 20, clear of it. The
  // clip keeps a text beyond the width cap out of the next cell.
  if (ACol == 0 && ARow > 0) {
    canvas->save();
    canvas->fillRect(Rect, canvas->brush());
    canvas->setClipRect(Rect, Qt::IntersectClip);
    canvas->drawText(QRect(Rect.left() + 20, Rect.top() + 2, Rect.width() - 20, Rect.height() - 2),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    if (kind > 0) canvas->drawPixmap(Rect.left() + 2, Rect.top() + 1, KindPicture(kind));
    canvas->restore();
    return;
  }
  // Column 1, the corner and the data cells get no drawing of their own here.
  if (ACol < 2 || ARow > 1) return;
  // The headers of the data columns read upwards.
  canvas->save();
  canvas->fillRect(Rect, canvas->brush());
  canvas->setClipRect(Rect, Qt::IntersectClip);
  // Space left free at the lower end of the cell: 22 pixels in row 1 for the picture, 2 in row 0.
  const int start = ARow == 0 ? 2 : 22;
  // The origin moves to the lower left and the turn makes x run upwards, so the cell's height
  // becomes the length for the text: a row 1 cell 100 pixels high leaves 78.
  canvas->translate(Rect.left(), Rect.bottom() - start);
  canvas->rotate(-90);
  canvas->drawText(QRect(0, 0, std::max(Rect.height() - start, 1), Rect.width()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  canvas->restore();
  if (ARow == 1 && kind > 0) {
    canvas->save();
    canvas->setClipRect(Rect, Qt::IntersectClip);
    // Drawn after the restore, so the picture stands upright, inside the 22 pixels kept free below
    // the text.
    canvas->drawPixmap(Rect.left() + 1, Rect.bottom() - 20, KindPicture(kind));
    canvas->restore();
  }
}

// ---- Output ----

QString TfrmMatrix::MatrixTemplate(const QString& FileName) {
  // Looks first for a template with the output's extension, then takes the configured file itself,
  // then the one shipped with the program. An empty result makes the caller start from a blank
  // workbook.
  const QString option = AppOption.ExcelFormMatrix.isEmpty() ? FileName : AppOption.ExcelFormMatrix;
  const QFileInfo info(option);
  const QString ext = QFileInfo(FileName).suffix();
  // The template of the output's format: its extension in the case the file has.
  QStringList siblings;
  // The spellings differ where file names are case-sensitive: for an output ending in "Xlsx" the
  // names tried end in "Xlsx", "xlsx" and "XLSX".
  if (!ext.isEmpty())
    for (const QString& e : {ext, ext.toLower(), ext.toUpper()})
      siblings << info.path() + u'/' + info.completeBaseName() + u'.' + e;
  for (const QString& sibling : siblings)
    if (QFileInfo(sibling).isFile()) return sibling;
  if (info.isFile()) return option;
  // The program's own template goes into the data folder the first time it is needed there.
  const QString xlsdef = ProgramDataDir + QStringLiteral("xlsdef/");
  // The shipped template is considered only for a path in the data folder's own xlsdef directory;
  // elsewhere the result stays empty.
  if (siblings.isEmpty() || info.absolutePath() + u'/' != QDir(xlsdef).absolutePath() + u'/')
    return QString();
  for (const QString& sibling : siblings) {
    const QString shipped = ProgramDir + QStringLiteral("xlsdef/") + QFileInfo(sibling).fileName();
    if (!QFileInfo(shipped).isFile()) continue;
    QDir().mkpath(xlsdef);
    try {
      CopyWholeFile(shipped, sibling);
    } catch (const Exception&) {
      // When the copy fails, the shipped file is used where it lies.
      return shipped;
    }
    return sibling;
  }
  return QString();
}

void TfrmMatrix::actExcelExecute() {
  QString fileName =
      GetUniqueFileName(AppOption.ExcelDir + QStringLiteral("MATRIX") + AppOption.ExcelExt);
  if (!ExcelSaveDialog(this, fileName)) return;
  const QString tmpl = MatrixTemplate(fileName);
  const QString corner = pagMatrix->tabText(pagMatrix->currentIndex());
  RunExcelOutput([&] {
    TExcelApplication excel = TExcelApplication::Create();
    excel.SetSheetsInNewWorkbook(1);
    // Holds the first failure, so that saving and ending Excel still take place before it is
    // passed on.
    std::exception_ptr failure;
    {
      const TClipboardKeeper clipboard;
      const TWaitCursor wait;
      try {
        const int rows = grdMatrix->RowCount();
        const int cols = grdMatrix->ColCount();
        if (tmpl.isEmpty()) {
          excel.Workbooks().Add();
        } else {
          excel.Workbooks().Open(tmpl);
          TExcelWorksheet sheet = excel.ActiveWorkbook().ActiveSheet();
          // The template's block repeated downwards, then that column of blocks to the right.
          const int R = AppOption.ExcelMatrixRow;
          // A block size of 0 or less turns the repetition off and also keeps the divisions below
          // from dividing by zero.
          const int C = AppOption.ExcelMatrixCol;
          if (R > 0 && C > 0) {
            // Copies needed besides the block already there, rounded up: 27 grid rows hold 25 data
            // rows, and with R = 10 that is 34 / 10 - 1 = 2 more.
            const int n = (rows - 2 + R - 1) / R - 1;
            const int m = (cols - 2 + C - 1) / C - 1;
            // Rows 3 to R + 2 with the two header columns. With R = 10 the first copy lands on
            // rows 13 to 22.
            const TExcelRange block = sheet.Range(sheet.Cells(3, 1), sheet.Cells(R + 2, C + 2));
            for (int k = 1; k <= n; ++k)
              block.Copy(
                  sheet.Range(sheet.Cells(k * R + 3, 1), sheet.Cells((k + 1) * R + 2, C + 2)));
            // Taken after the downward copies, so it spans all of them, and from row 1, so the
            // column headers come along. With C = 5 the first copy fills columns 8 to 12.
            const TExcelRange strip =
                sheet.Range(sheet.Cells(1, 3), sheet.Cells((n + 1) * R + 2, C + 2));
            for (int k = 1; k <= m; ++k)
              strip.Copy(sheet.Range(sheet.Cells(1, k * C + 3),
                                     sheet.Cells((n + 1) * R + 2, (k + 1) * C + 2)));
          }
        }
        TExcelWorksheet sheet = excel.ActiveWorkbook().ActiveSheet();
        // The rows through the clipboard in blocks; a value that would break the layout of the
        // pasted text (TAB, line break, leading quote) travels quoted.
        const TEscapeScope escape;
        QString block;
        int blockRow = 1;
        for (int r = 0; r < rows; ++r) {
          // Escape ends the gathering of rows, but what has been gathered is still pasted and
          // saved.
          if (IsEscapePressed()) break;
          if (frmMain) frmMain->SetLoopMessage(r + 1, rows);
          QStringList cells;
          for (int c = 0; c < cols; ++c) cells << QuoteExportValue(grdMatrix->Cells(c, r));
          const QString line = cells.join(u'\t') + QStringLiteral("\r\n");
          // The block is pasted before the line that would take it over the limit, so a row is
          // never split between two pastes.
          if (!block.isEmpty() && block.size() + line.size() > kPasteBlock) {
            PasteTextToExcel(sheet.Cells(blockRow, 1), block, 50);
            block.clear();
          }
          // A new block starts at this row; Excel counts from 1, so grid row 0 belongs in sheet
          // row 1.
          if (block.isEmpty()) blockRow = r + 1;
          block += line;
        }
        if (!block.isEmpty()) PasteTextToExcel(sheet.Cells(blockRow, 1), block, 50);
        sheet.Range(QStringLiteral("A1")).Activate();
        sheet.Range(QStringLiteral("A1")).Select();
        // Written after the pastes, because the first block covers A1 with the grid's empty
        // corner.
        sheet.Cells(1, 1).SetValue(corner);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    // The closing steps, also after a failure: what was written is saved and Excel ends.
    try {
      // A failure before any workbook was open leaves nothing to save.
      if (!excel.ActiveWorkbook().IsEmpty()) SaveExcelWorkbook(excel, fileName);
    } catch (...) {
      // An error while saving does not replace the earlier one, which is the one to report.
      if (!failure) failure = std::current_exception();
    }
    TfrmObject::TerminateExcel(excel);
    if (frmMain) frmMain->SetDefMessage();
    // Leaves before the success message and before the folder is remembered.
    if (failure) std::rethrow_exception(failure);
    ShowMessageBox(QStringLiteral("ファイルが出力されました。"), MB_OK | MB_ICONINFORMATION);
    RememberExcelDir(fileName);
  });
}

void TfrmMatrix::actCopyExecute() {
  QString separator;
  if (!AskCopySeparator(separator)) return;
  // The old content goes once the question is answered, before the rows are joined.
  QApplication::clipboard()->clear();
  const auto status = qScopeGuard([] {
    if (frmMain) frmMain->SetDefMessage();
  });
  const TEscapeScope escape;
  QString text;
  const int rows = grdMatrix->RowCount();
  for (int r = 0; r < rows; ++r) {
    // After Escape the rows joined so far still go to the clipboard.
    if (IsEscapePressed()) break;
    if (frmMain) frmMain->SetLoopMessage(r + 1, rows);
    // Cells are joined as they stand, without the quoting of the Excel output; the two header rows
    // are included.
    text += grdMatrix->Rows(r).join(separator) + QStringLiteral("\r\n");
  }
  QApplication::clipboard()->setText(text);
  ShowMessageBox(QStringLiteral("クリップボードに出力しました。"), MB_OK | MB_ICONINFORMATION);
}

// ---- Settings ----

void TfrmMatrix::LoadWindowSettings() {
  // Must be the same key as in SaveWindowSettings, or the saved size is not found again.
  LoadWindowSize(this, QStringLiteral("MATRIX"));
}

void TfrmMatrix::SaveWindowSettings() {
  SaveWindowSize(this, QStringLiteral("MATRIX"));
}
