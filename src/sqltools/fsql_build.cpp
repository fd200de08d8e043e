// The SQL window: the query builder page (designer, column grid, statement type, tables).
#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_options.h"
#include "sqltools/fsql.h"
#include "sqltools/fsqlbldc.h"
#include "sqltools/ftablelist.h"
#include "sqltools/qosqlbld.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds the page on which a statement is put together by drawing, and keeps it in step with the
// SQL editor. CreateBuildPage makes the widgets once and hands the designer its column grid and
// the editor; the handlers below it rely on that. Changes to tables, joins and grid rows go to the
// designer or the grid first, and DesignToSQL then carries them into the text, while RebuildDesign
// goes the other way when the page is shown. UpdateBuildActions brings the commands and the type
// button in line with the designer after a change.
QFont FixedFont(const QString& Name, int Size) {
  QFont font(Name.isEmpty() ? QStringLiteral("monospace") : Name);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  // setPointSize needs a positive size, so zero or less leaves the font its default size.
  if (Size > 0) font.setPointSize(Size);
  return font;
}

}  // namespace

// The order matters: the two actions come first because the tool bar and the context menu take
// them, and the designer and the grid must exist before they are joined near the end. The editor
// txtSQL and btnShowDesign must exist before the call.
void TfrmSQL::CreateBuildPage() {
  auto makeAction = [this](QAction*& target, const char* name, const QString& caption, int image,
                           void (TfrmSQL::*handler)()) {
    target = new QAction(caption, this);
    target->setObjectName(QLatin1String(name));
    // Without a main window the action simply has no icon.
    if (frmMain) frmMain->SetImageIndex(target, image);
    connect(target, &QAction::triggered, this,
            Guarded([this, handler](bool) { (this->*handler)(); }));
  };
  makeAction(actInsTable, "actInsTable", QStringLiteral("テーブル追加(&I)"), 19,
             &TfrmSQL::actInsTableExecute);
  makeAction(actDelTable, "actDelTable", QStringLiteral("テーブル削除(&D)"), 20,
             &TfrmSQL::actDelTableExecute);

  pnlBuild = new QWidget(this);
  pnlBuild->setObjectName(QStringLiteral("pnlBuild"));
  splDesign = new QSplitter(Qt::Vertical, pnlBuild);
  splDesign->setObjectName(QStringLiteral("splDesign"));
  splDesign->setChildrenCollapsible(false);

  pnlDesign = new QWidget(splDesign);
  pnlDesign->setObjectName(QStringLiteral("pnlDesign"));
  tolDesign = new QToolBar(pnlDesign);
  tolDesign->setObjectName(QStringLiteral("tolDesign"));
  tolDesign->setIconSize(QSize(16, 16));
  tolDesign->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnSQLType = new QToolButton(tolDesign);
  btnSQLType->setObjectName(QStringLiteral("btnSQLType"));
  btnSQLType->setText(QStringLiteral("SELECT"));
  btnSQLType->setToolTip(QStringLiteral("SQLの種類"));
  btnSQLType->setAutoRaise(true);
  tolDesign->addWidget(btnSQLType);
  tolDesign->addActions({actInsTable, actDelTable});

  popSQLType = new QMenu(this);
  popSQLType->setObjectName(QStringLiteral("popSQLType"));
  auto* types = new QActionGroup(popSQLType);
  auto typeItem = [&](QAction*& target, const char* name, const QString& caption, TqoSQLType type) {
    target = popSQLType->addAction(caption);
    target->setObjectName(QLatin1String(name));
    target->setCheckable(true);
    types->addAction(target);
    connect(target, &QAction::triggered, this,
            Guarded([this, type](bool) { mnuSQLTypeClick(type); }));
  };
  typeItem(mnuSQLSelect, "mnuSQLSelect", QStringLiteral("SELECT"), sqltSelect);
  typeItem(mnuSQLInsert, "mnuSQLInsert", QStringLiteral("INSERT"), sqltInsert);
  typeItem(mnuSQLUpdate, "mnuSQLUpdate", QStringLiteral("UPDATE"), sqltUpdate);
  typeItem(mnuSQLDelete, "mnuSQLDelete", QStringLiteral("DELETE"), sqltDelete);
  typeItem(mnuSQLCreate, "mnuSQLCreate", QStringLiteral("CREATE VIEW"), sqltCreateView);
  // A click checks its item at once, even if the user then cancels the view name and the type
  // stays as it was. The marks are therefore read from the designer each time the menu opens.
  connect(popSQLType, &QMenu::aboutToShow, this, [this] {
    const TqoSQLType type = SQLDesign->SQLType();
    mnuSQLSelect->setChecked(type == sqltSelect);
    mnuSQLInsert->setChecked(type == sqltInsert);
    mnuSQLUpdate->setChecked(type == sqltUpdate);
    mnuSQLDelete->setChecked(type == sqltDelete);
    mnuSQLCreate->setChecked(type == sqltCreateView);
  });
  connect(btnSQLType, &QToolButton::clicked, this,
          [this] { popSQLType->popup(btnSQLType->mapToGlobal(QPoint(0, btnSQLType->height()))); });

  SQLDesign = new TqoSQLDesigner(pnlDesign);
  SQLDesign->setObjectName(QStringLiteral("SQLDesign"));
  SQLDesign->setFont(FixedFont(AppOption.DiagramFontName, AppOption.DiagramFontSize));
  popSQLDesign = new QMenu(this);
  popSQLDesign->setObjectName(QStringLiteral("popSQLDesign"));
  popSQLDesign->addActions({actInsTable, actDelTable});
  SQLDesign->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(SQLDesign, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The selection may have changed since the last update, so the delete command is brought up to
    // date before the menu shows it.
    UpdateBuildActions();
    popSQLDesign->popup(SQLDesign->mapToGlobal(at));
  });
  SQLDesign->OnConnectDblClick = [this](QObject*, TqoSQLBuildConnect* AConnect) {
    SQLDesignConnectDblClick(AConnect);
  };
  SQLDesign->OnDragOver = [this](QObject* Source) { return SQLDesignDragOver(Source); };
  SQLDesign->OnDragDrop = [this](QObject* Source) { SQLDesignDragDrop(Source); };
  auto* design = new QVBoxLayout(pnlDesign);
  design->setContentsMargins(0, 0, 0, 0);
  design->setSpacing(0);
  design->addWidget(tolDesign);
  design->addWidget(SQLDesign, 1);

  pnlColumn = new QWidget(splDesign);
  pnlColumn->setObjectName(QStringLiteral("pnlColumn"));
  tolColumn = new QToolBar(pnlColumn);
  tolColumn->setObjectName(QStringLiteral("tolColumn"));
  tolColumn->setIconSize(QSize(16, 16));
  tolColumn->setToolButtonStyle(Qt::ToolButtonIconOnly);
  auto columnButton = [this](QToolButton*& target, const char* name, const QString& hint, int image,
                             void (TfrmSQL::*handler)()) {
    target = new QToolButton(tolColumn);
    target->setObjectName(QLatin1String(name));
    target->setToolTip(hint);
    target->setText(hint);
    target->setAutoRaise(true);
    if (frmMain && frmMain->imgMain) target->setIcon(frmMain->imgMain->Icon(image));
    tolColumn->addWidget(target);
    connect(target, &QToolButton::clicked, this, Guarded([this, handler](bool) {
              grdColumn->setFocus();
              (this->*handler)();
            }));
  };
  columnButton(btnInsColumn, "btnInsColumn", QStringLiteral("列の追加"), 19,
               &TfrmSQL::btnInsColumnClick);
  columnButton(btnDelColumn, "btnDelColumn", QStringLiteral("列の削除"), 20,
               &TfrmSQL::btnDelColumnClick);
  columnButton(btnUpColumn, "btnUpColumn", QStringLiteral("上に移動"), 35,
               &TfrmSQL::btnUpColumnClick);
  columnButton(btnDownColumn, "btnDownColumn", QStringLiteral("下に移動"), 36,
               &TfrmSQL::btnDownColumnClick);
  grdColumn = new TqoStringGrid(pnlColumn);
  grdColumn->setObjectName(QStringLiteral("grdColumn"));
  grdColumn->SetGridMode(geAccess);
  grdColumn->setFont(FixedFont(AppOption.GridFontName, AppOption.GridFontSize));
  // The rows as high as the grid font's lines need (its size is in points, not pixels).
  grdColumn->SetDefaultRowHeight(grdColumn->fontMetrics().height() + 6);
  auto* column = new QVBoxLayout(pnlColumn);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(tolColumn);
  column->addWidget(grdColumn, 1);

  // Both panels already have the splitter as their parent. Adding them in this order fixes the
  // drawing area as pane 0 and the column grid as pane 1, which the sizes in SetBuildHeights count
  // on.
  splDesign->addWidget(pnlDesign);
  splDesign->addWidget(pnlColumn);
  auto* build = new QVBoxLayout(pnlBuild);
  build->setContentsMargins(0, 0, 0, 0);
  build->addWidget(splDesign);

  SQLDesign->SetGrid(grdColumn);
  SQLDesign->SetSQLText(txtSQL);
  grdColumn->SetEditStyles(bcExpression, gePickList);
  grdColumn->SetEditStyles(bcShow, geCheckBox);
  grdColumn->SetEditStyles(bcSort, geDropList);
  grdColumn->SetEditStyles(bcGroup, geDropList);
  const int widths[] = {180, 100, 40, 60, 70, 100, 200};
  for (int c = 0; c < 7; ++c) grdColumn->SetColWidths(c, widths[c]);

  connect(btnShowDesign, &QToolButton::clicked, this,
          Guarded([this](bool) { btnShowDesignClick(); }));
  // The button is enabled only here, when the page its handler shows is complete.
  btnShowDesign->setEnabled(true);
  pnlBuild->hide();
  UpdateBuildActions();
}

void TfrmSQL::UpdateBuildActions() {
  const TqoSQLType type = SQLDesign->SQLType();
  // A SELECT or a view may take further tables; the other types may add one only while the design
  // has none.
  actInsTable->setEnabled(SQLDesign->Tables().isEmpty() || type == sqltSelect ||
                          type == sqltCreateView);
  actDelTable->setEnabled(SQLDesign->Selected() != nullptr);
  // The names are indexed by the numeric value of TqoSQLType, so their order must follow the
  // enumeration. qBound keeps the index within 0 to 5, and a new type needs an entry and a higher
  // limit.
  static const char* const kNames[] = {"", "SELECT", "INSERT", "UPDATE", "DELETE", "CREATE VIEW"};
  btnSQLType->setText(QLatin1String(kNames[qBound(0, int(type), 5)]));
}

// While the page is hidden the design may lag behind the text. It is read anew when
// btnShowDesignClick opens the page.
void TfrmSQL::RebuildDesign() {
  if (btnShowDesign->isChecked()) SQLDesign->SQLToDesign();
}

void TfrmSQL::SetBuildHeights(int SQLHeight, int BuildHeight, int DesignHeight) {
  // Each splitter's panes fill what its parent pane gets, less its handle: sizes that add up to
  // more or less would be scaled and miss the heights asked for.
  const QList<int> sql = splSQL->sizes();
  const int total = sql.value(0) + sql.value(1);
  // The outer splitter goes first, because each inner one divides the height its parent pane got.
  // With a total of 800, handles of 5 and heights of 600, 400 and 250 asked for, the sizes are
  // {600, 200}, {400, 195} and {250, 145}. A size of 0 would collapse a pane, hence the minimum of
  // 1.
  splSQL->setSizes({SQLHeight, qMax(1, total - SQLHeight)});
  splBuild->setSizes({BuildHeight, qMax(1, SQLHeight - splBuild->handleWidth() - BuildHeight)});
  splDesign->setSizes(
      {DesignHeight, qMax(1, BuildHeight - splDesign->handleWidth() - DesignHeight)});
}

// The button has already changed its checked state when this runs, so checked means that the page
// is to be opened.
void TfrmSQL::btnShowDesignClick() {
  const int client = qMax(1, splSQL->height());
  if (btnShowDesign->isChecked()) {
    pnlBuild->show();
    const int h = client / 4;
    // The drawing area shows at least one whole table box (five columns, its name and alias)
    // below its tool bar, in whatever fonts the desktop has, and the column grid keeps its tool
    // bar, its titles and two rows. The builder takes the height they need from the SQL editor
    // below it and then from the results, each of which keeps the builder's minimum; what a
    // window too small for that cannot show, the designer scrolls to.
    const int design = tolDesign->sizeHint().height() + SQLDesign->HeightShowingABox();
    const int grid = tolColumn->sizeHint().height() + 3 * grdColumn->DefaultRowHeight() +
                     2 * grdColumn->frameWidth() +
                     grdColumn->horizontalScrollBar()->sizeHint().height();
    const int build = design + splDesign->handleWidth() + grid;
    const int editor = qMax(kMinPaneHeight, splParam->minimumSizeHint().height());
    const int results = qMax(kMinPaneHeight, splSQL->widget(1)->minimumSizeHint().height());
    // With a client height of 800, h is 200. If design is 245, grid 170, the handles 5 and both
    // minimums 100, build is 420: sql stays at its lower bound of 600, shown is 420 and the
    // drawing area gets its 245. At a height of 400 the lower bounds win instead, with 300, 200
    // and 100. The inner qMax calls keep each upper bound from falling below the lower one, which
    // qBound requires.
    const int sql = qBound(3 * h, build + splBuild->handleWidth() + editor,
                           qMax(3 * h, client - splSQL->handleWidth() - results));
    const int shown = qBound(2 * h, build, qMax(2 * h, sql - splBuild->handleWidth() - editor));
    SetBuildHeights(sql, shown, qMax(h, qMin(design, shown - splDesign->handleWidth() - grid)));
    // Reads the statement into the design, so that edits made to the text while the page was
    // hidden appear in it.
    RebuildDesign();
  } else {
    // The height must be read before the panel is hidden. It is taken from the upper pane and
    // given to the results: an upper pane of 600 with a builder of 420 and a total of 800 ends as
    // {180, 620}. The editor's pane is given at least 30.
    const int build = pnlBuild->height();
    pnlBuild->hide();
    const QList<int> sizes = splSQL->sizes();
    const int sql = qMax(30, sizes.value(0) - build);
    splSQL->setSizes({sql, qMax(1, sizes.value(0) + sizes.value(1) - sql)});
  }
  // The editor's place or size has changed in both branches, so an open assist list is closed.
  txtSQL->CloseCodeAssist();
}

void TfrmSQL::mnuSQLTypeClick(TqoSQLType Type) {
  switch (Type) {
    case sqltSelect:
      if (SQLDesign->SQLType() == sqltCreateView) {
        // The change between SELECT and CREATE VIEW, in either direction, is made between
        // SetSQLDesign(true) and SetSQLDesign(false). The two calls belong together, so no early
        // exit may come between them.
        SQLDesign->SetSQLDesign(true);
        SQLDesign->SetSQLType(sqltSelect);
        SQLDesign->SetSQLDesign(false);
      } else {
        SQLDesign->SetSQLType(sqltSelect);
      }
      SQLDesign->DesignToSQL();
      break;
    case sqltCreateView: {
      QString name = SQLDesign->ViewName();
      // The name is a local copy, so cancelling leaves both the view name and the statement type
      // as they were.
      if (!InputBoxCheck(ApplicationTitle(), QStringLiteral("ビュー名"), name, false, {})) break;
      SQLDesign->SetViewName(name);
      if (SQLDesign->SQLType() == sqltSelect) {
        SQLDesign->SetSQLDesign(true);
        SQLDesign->SetSQLType(sqltCreateView);
        SQLDesign->SetSQLDesign(false);
      } else {
        SQLDesign->SetSQLType(sqltCreateView);
      }
      SQLDesign->DesignToSQL();
      break;
    }
    default:
      SQLDesign->SetSQLType(Type);
      break;
  }
  // Runs after a cancelled view name too, and then finds the old type again.
  UpdateBuildActions();
}

void TfrmSQL::actInsTableExecute() {
  TfrmObject* owner = OwnerForm();
  if (!owner) return;
  QStringList names;
  TfrmTableList::ShowWindow(owner, names);
  const TqoSQLType type = SQLDesign->SQLType();
  // Statement types other than SELECT and CREATE VIEW take one table, so only the first of the
  // chosen names is kept: three chosen give one added.
  if (type != sqltSelect && type != sqltCreateView) names = names.mid(0, 1);
  for (const QString& name : names) SQLDesign->AddTable(name);
  // The text is written once, after the last table. If no table was chosen, it stays untouched.
  if (!names.isEmpty()) SQLDesign->DesignToSQL();
  UpdateBuildActions();
}

void TfrmSQL::actDelTableExecute() {
  // With nothing selected this deletes a null pointer, which does nothing.
  delete SQLDesign->Selected();
  UpdateBuildActions();
}

// Accepts two sources, compared by identity: the main window's work space list and the owner's
// object list. SQLDesignDragDrop depends on this test for its cast to TqoListView, so a new source
// must be a list of that class too.
bool TfrmSQL::SQLDesignDragOver(QObject* Source) const {
  if (!Source) return false;
  if (frmMain && Source == frmMain->lstWorkSpace) return true;
  const TfrmObject* owner = OwnerForm();
  return owner && Source == owner->lstObject;
}

void TfrmSQL::SQLDesignDragDrop(QObject* Source) {
  if (!SQLDesignDragOver(Source)) return;
  const bool fromWorkSpace = frmMain && Source == frmMain->lstWorkSpace;
  const auto* list = static_cast<const TqoListView*>(Source);
  bool added = false;
  for (const TqoListItem* item : list->SelectedItems()) {
    // Items with other images are skipped, so a mixed selection adds just the ones that qualify.
    if (item->ImageIndex() != 45 && item->ImageIndex() != 47) continue;
    const QStringList sub = item->SubItems();
    // The two lists keep the parts of the name in different places. In the work space list the
    // sub-items "orders" and "public" give "public.orders"; in the object list the first sub-item
    // "public" and the caption "orders" give the same.
    const QString name =
        fromWorkSpace ? sub.value(1) + u'.' + sub.value(0) : sub.value(0) + u'.' + item->Caption();
    SQLDesign->AddTable(name);
    added = true;
  }
  if (added) SQLDesign->DesignToSQL();
  UpdateBuildActions();
}

void TfrmSQL::SQLDesignConnectDblClick(TqoSQLBuildConnect* AConnect) {
  // Unless the dialog is confirmed, neither the drawing nor the text is touched.
  if (!TfrmSQLBldConnect::ShowWindow(AConnect)) return;
  SQLDesign->RepaintConnects();
  SQLDesign->DesignToSQL();
}

// ---- the column grid ----

void TfrmSQL::btnInsColumnClick() {
  // The titles must stay on top, so the place for the new row is at least the first row below
  // them.
  const int row = qMax(grdColumn->FixedRows(), grdColumn->Row());
  grdColumn->InsertRow(row);
  SQLDesign->DesignToSQL();
}

// The last row is kept as the blank one for new entries: it is emptied, not deleted. With 5 rows,
// deleting row 2 leaves 4 and the cursor above the last row. With the cursor on row 4, nothing is
// deleted and only that row's cells are cleared.
void TfrmSQL::btnDelColumnClick() {
  const int row = grdColumn->Row();
  if (row >= grdColumn->FixedRows() && row < grdColumn->RowCount() - 1) grdColumn->DeleteRow(row);
  if (grdColumn->Row() == grdColumn->RowCount() - 1)
    for (int c = 0; c < grdColumn->ColCount(); ++c)
      grdColumn->SetCells(c, grdColumn->RowCount() - 1, QString());
  SQLDesign->DesignToSQL();
}

void TfrmSQL::SwapColumnRows(int Row1, int Row2) {
  // The first row has to be copied before it is overwritten, or both rows would end up with the
  // second one's cells.
  const QStringList first = grdColumn->Rows(Row1);
  grdColumn->SetRows(Row1, grdColumn->Rows(Row2));
  grdColumn->SetRows(Row2, first);
}

void TfrmSQL::btnUpColumnClick() {
  const int row = grdColumn->Row();
  // Row 1 is the first below the titles and can't go higher. Otherwise the cursor moves along with
  // the row, so repeated clicks carry the same column further up.
  if (row <= 1) return;
  SwapColumnRows(row, row - 1);
  grdColumn->SetRow(row - 1);
  SQLDesign->DesignToSQL();
}

void TfrmSQL::btnDownColumnClick() {
  const int row = grdColumn->Row();
  // The blank last row keeps its place: with 5 rows, row 2 can change places with row 3, but row 3
  // can't move into row 4.
  if (row >= grdColumn->RowCount() - 2) return;
  SwapColumnRows(row, row + 1);
  grdColumn->SetRow(row + 1);
  SQLDesign->DesignToSQL();
}
