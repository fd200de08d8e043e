/*
 * Edits one table constraint: reads it from the PostgreSQL catalog into TConstraintFacts, shows it
 * on one of five type pages and turns the controls back into DDL. ReadConstraint keeps what it
 * read in FFacts, and ShownFacts later lays the controls over that copy, so details without a
 * control survive an edit. GetSourceCreate writes the statement from ShownFacts, and Compile puts
 * a DROP before it when the constraint already exists. Create sets the query texts and the
 * new-or-existing state before it loads the page, because loading depends on both. The static
 * script functions use the same facts and writers without building a window.
 */
#include "editors/tables/fconst.h"

#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/tables/columnpicker.h"
#include "editors/tables/findex.h"
#include "editors/tables/scriptfacts.h"
#include "editors/tables/sqltext.h"
#include "frames/rstorage.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/colors.h"
#include "platform/ui/icons.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kEnd = QStringLiteral(";");

// Columns of the exclusion grid.
enum { exColumn, exOrder, exNulls, exOpClass, exOperator };

// A string grid whose cells may refuse their editor and be drawn on the button face.
class TConstGrid : public TqoStringGrid {
 public:
  using TqoStringGrid::TqoStringGrid;

  // Left unset, the base class alone decides whether a cell can be edited.
  std::function<bool(int ACol, int ARow)> Editable;
  // 0: as usual; 1: on the button face with its text; 2: an empty button face.
  std::function<int(int ACol, int ARow)> Shade;

  // The callback is asked after the base class agrees, so it can refuse an editor but cannot force
  // one open.
  bool CanEditShow() override {
    return TqoStringGrid::CanEditShow() && (!Editable || Editable(Col(), Row()));
  }

 protected:
  // Header rows and unshaded cells take the usual path. For a shaded cell the background is filled
  // first and the text drawn over it, and TqoStringGrid's own drawing is bypassed. Shade 2 leaves
  // out the text only on screen; the cell still holds its value.
  void DrawCell(int ACol, int ARow, const QRect& ARect, TGridDrawState AState) override {
    const int shade = ARow >= FixedRows() && Shade ? Shade(ACol, ARow) : 0;
    if (shade == 0) {
      TqoStringGrid::DrawCell(ACol, ARow, ARect, AState);
      return;
    }
    if (QPainter* p = Canvas()) p->fillRect(ARect, ToQColor(clBtnFace));
    if (shade == 1) DrawCellText(ARect, Cells(ACol, ARow));
    TCustomGrid::DrawCell(ACol, ARow, ARect, AState);
  }
};

// Closes a query however the read that opened it ends.
struct TCloseQuery {
  // Borrowed, not owned: the guard closes the query but does not delete it.
  TFDQuery* query;
  // A destructor is noexcept by default, so an error from Close that escaped here would end the
  // program, even when the guard is merely unwinding after a failed read.
  ~TCloseQuery() {
    try {
      query->Close();
    } catch (...) {
    }
  }
};

}  // namespace

// ---- Catalog statements ----

// A partitioned table (relkind 'p') and its indexes ('I') are read like any other; older servers
// simply have none.
QString ConstraintTableColumnsSQL() {
  // Positive attnum values leave out system columns such as ctid, and attisdropped leaves out
  // dropped columns, whose rows stay in pg_attribute. Sorting by attnum gives the order in which
  // the columns were added to the table.
  return QStringLiteral(
      "SELECT A.attname FROM pg_catalog.pg_class C LEFT JOIN pg_catalog.pg_namespace N ON "
      "C.relnamespace = N.oid"
      " LEFT JOIN pg_catalog.pg_attribute A ON C.oid = A.attrelid"
      " WHERE A.attisdropped = 'false' AND C.relkind IN ('r', 'p') AND N.nspname = :SCHEMA"
      " AND C.relname = :TBLNAME AND A.attnum > 0 ORDER BY A.attnum");
}

QString ConstraintIndexColumnsSQL() {
  // RefBoxExit reads this result by position: field 3 is the index's oid and field 4 the column
  // number, which it passes on to ConstraintIndexColumnTextSQL. Changing the select list means
  // changing those indexes too.
  return QStringLiteral(
      "SELECT N.nspname, C.relname, A.attname, C.oid, A.attnum FROM pg_catalog.pg_class C"
      " LEFT JOIN pg_catalog.pg_namespace N ON C.relnamespace = N.oid"
      " LEFT JOIN pg_catalog.pg_attribute A ON C.oid = A.attrelid"
      " LEFT JOIN pg_catalog.pg_index I ON C.oid = I.indexrelid LEFT JOIN pg_catalog.pg_am AM ON "
      "C.relam = AM.oid"
      " LEFT JOIN pg_catalog.pg_tablespace T ON C.reltablespace = T.oid"
      " WHERE C.relkind IN ('i', 'I') AND A.attnum > 0 AND A.attisdropped = False"
      " AND N.nspname = :SCHEMA AND C.relname = :IDXNAME ORDER BY A.attnum");
}

QString ConstraintIndexColumnTextSQL() {
  // With a column number, pg_get_indexdef returns the text of that one index column. An index on
  // (lower(name)) therefore gives lower(name) for column 1, where attname would give only the
  // index's internal column name.
  return QStringLiteral(
      "SELECT pg_catalog.pg_get_indexdef(:IX_OID, :IX_COLNUM, false) AS index_colname");
}

QString ConstraintReferencedIndexSQL() {
  // The indpred test leaves out partial indexes, which a foreign key cannot refer to. The
  // parameters are filled by position, schema first and then table, as cmbRefIndexDropDown passes
  // them.
  return QStringLiteral(
      "SELECT C.relname FROM pg_catalog.pg_class C LEFT JOIN pg_catalog.pg_namespace N ON "
      "C.relnamespace = N.oid"
      " LEFT JOIN pg_catalog.pg_index I ON C.oid = I.indexrelid LEFT JOIN pg_catalog.pg_am A ON "
      "C.relam = A.oid"
      " LEFT JOIN pg_catalog.pg_class C2 ON C2.oid = I.indrelid"
      " WHERE C.relkind IN ('i', 'I') AND A.amname IN('btree', 'hash') AND I.indpred IS NULL"
      " AND N.nspname = :SCHEMANAME AND C2.relname = :TBLNAME");
}

QString ConstraintAccessMethodSQL(int ServerVersion) {
  // 90600 stands for 9.6.0, the release that moved the details of access methods out of pg_am and
  // behind a handler function. Before it, amgettuple is a column that can be tested, and a method
  // without plain tuple scans, such as GIN, has no matching pg_proc row and drops out. From 9.6 on
  // such methods have to be excluded by name. Both branches return upper-case names, which
  // ExcludeDetailsOff relies on.
  if (ServerVersion < 90600)
    return QStringLiteral(
        "SELECT pg_catalog.upper(amname) FROM pg_catalog.pg_am WHERE EXISTS (SELECT 1 FROM "
        "pg_catalog.pg_proc WHERE"
        " oid=amgettuple) ORDER BY amname");
  // Table access methods have a handler too, but no index can be built with them.
  return QStringLiteral(
      "SELECT pg_catalog.upper(amname) FROM pg_catalog.pg_am WHERE EXISTS (SELECT 1 FROM "
      "pg_catalog.pg_proc WHERE "
      "oid=amhandler::pg_catalog.oid)"
      " AND amtype = 'i' AND pg_catalog.upper(amname) NOt IN ('BRIN', 'GIN') ORDER BY amname");
}

QString ConstraintOperatorClassSQL() {
  // AMNAME must be in lower case, as pg_am stores it, although the combo box shows upper-case
  // names; ExcludePickList converts it before the call.
  return QStringLiteral(
      "SELECT OP.opcname FROM pg_catalog.pg_opclass OP LEFT JOIN pg_catalog.pg_am AM ON AM.oid = "
      "OP.opcmethod"
      " WHERE AM.amname = :AMNAME ORDER BY 1");
}

QString ConstraintOperatorSQL() {
  // DISTINCT is needed because pg_operator has one row per operand type pair, so a name like =
  // would otherwise appear many times.
  return QStringLiteral("SELECT DISTINCT oprname FROM pg_catalog.pg_operator ORDER BY oprname");
}

// Recovers the direction and null placement of each index column from the index definition and
// returns exactly Count pairs. PostgreSQL prints only what differs from the default, so a bare
// DESC means nulls first and a bare column means ASC with nulls last. For "... USING btree (a
// DESC, b)" and Count 2, the parts are "(A DESC," and " B)", giving DESC/FIRST and ASC/LAST. Text
// without an opening parenthesis gives ASC/LAST throughout.
QList<QPair<QString, QString>> ExcludeSortOrders(const QString& IndexDefinition, int Count) {
  QList<QPair<QString, QString>> orders;
  const qsizetype open = IndexDefinition.indexOf(u'(');
  QString kept = open >= 0 ? IndexDefinition.mid(open).toUpper() : QString();
  for (int i = 0; i < Count; ++i) {
    QString part;
    if (const qsizetype comma = kept.indexOf(u','); comma >= 0) {
      part = kept.left(comma + 1);
      // Drops the part just taken, so the next round starts behind the comma.
      kept = kept.mid(comma + 1);
    } else {
      const qsizetype close = kept.indexOf(u')');
      // Stopping at the closing parenthesis keeps a WITH or WHERE clause behind the column list
      // out of the search for DESC and NULLS. The text is not shortened here, so a Count larger
      // than the number of parts reads the last part again.
      part = close >= 0 ? kept.left(close + 1) : kept;
    }
    if (part.contains(QLatin1String(" DESC")))
      orders.append({QStringLiteral("DESC"), part.contains(QLatin1String(" NULLS LAST"))
                                                 ? QStringLiteral("LAST")
                                                 : QStringLiteral("FIRST")});
    else
      orders.append({QStringLiteral("ASC"), part.contains(QLatin1String(" NULLS FIRST"))
                                                ? QStringLiteral("FIRST")
                                                : QStringLiteral("LAST")});
  }
  return orders;
}

// ---- Construction ----

const TEditorValues TfrmConst::Values{ot::Constraint, QStringLiteral("CONSTRAINT"), 6,
                                      QStringLiteral("CONST")};

// The pages have to be added before CreateDefinePage runs, because it builds its controls inside
// tabDefine. The queries get their SQL later, in InitQueries, so nothing may open them during
// construction.
TfrmConst::TfrmConst(TfrmObject* AOwner) : TqoTableForm(AOwner, Values) {
  setObjectName(QStringLiteral("frmConst"));
  resize(680, 500);
  CreateStandardActions();
  CreateMenu({actCompile, actDelete});
  CreateCommandBar({actCompile, actDelete, actRefresh, actExit, nullptr});
  CreateNamePanel({nfSchema, nfName, nfTable});
  CreatePages();
  tabDefine = AddPage("tabDefine", QStringLiteral("定義情報"));
  tabStorage = AddPage("tabStorage", QStringLiteral("領域情報"));
  fraStorage = new TfraStorage(this);
  PlaceFrame(tabStorage, fraStorage);
  CreateDefinePage();
  LayOut();

  const auto query = [this](const char* name) {
    // The window is the parent, so Qt deletes the query together with it.
    auto* q = new TFDQuery(this);
    q->setObjectName(QLatin1String(name));
    return q;
  };
  qryTabCol = query("qryTabCol");
  qryIdxCol = query("qryIdxCol");
  qryIdxCol2 = query("qryIdxCol2");

  OnControlExit(cmbTable, [this] { cmbTableExit(); });
  connect(cmbTable, &TqoComboBox::DropDown, this, Guarded([this] { cmbTableDropDown(); }));
}

void TfrmConst::CreateDefinePage() {
  QWidget* page = tabDefine;
  pnlType = new QWidget(page);
  pnlType->setObjectName(QStringLiteral("pnlType"));
  cmbConstType = new TqoComboBox(pnlType);
  cmbConstType->setObjectName(QStringLiteral("cmbConstType"));
  cmbConstType->SetStyle(csDropDownList);
  // The order of these items must match TConstType: ConstType casts the index to the enum, and
  // cmbConstTypeChange and ShownFacts use the result to index their own arrays of pages and type
  // letters.
  cmbConstType->addItems({QStringLiteral("PRIMARY KEY"), QStringLiteral("UNIQUE KEY"),
                          QStringLiteral("FOREIGN KEY"), QStringLiteral("CHECK"),
                          QStringLiteral("EXCLUDE")});
  cmbConstType->setMinimumWidth(160);
  auto* typeRow = new QHBoxLayout(pnlType);
  typeRow->setContentsMargins(0, 0, 0, 0);
  typeRow->addWidget(new QLabel(QStringLiteral("種類"), pnlType));
  typeRow->addWidget(cmbConstType);
  typeRow->addStretch(1);

  pagType = new QStackedWidget(page);
  pagType->setObjectName(QStringLiteral("pagType"));
  const auto typePage = [this](const char* name) {
    auto* w = new QWidget;
    w->setObjectName(QLatin1String(name));
    auto* box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    pagType->addWidget(w);
    return w;
  };
  tabPrimary = typePage("tabPrimary");
  tabUnique = typePage("tabUnique");
  tabForeign = typePage("tabForeign");
  tabCheck = typePage("tabCheck");
  tabExclude = typePage("tabExclude");

  CreateKeyPicker();
  txtCheck = new TqoMemo(tabCheck);
  txtCheck->setObjectName(QStringLiteral("txtCheck"));
  tabCheck->layout()->addWidget(txtCheck);
  CreateForeignPage();
  CreateExcludePage();

  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(8, 8, 8, 8);
  column->addWidget(pnlType);
  column->addWidget(pagType, 1);

  // Connected after the items are added and the pages built. Adding the first item to an empty
  // combo box changes its index, which would otherwise run cmbConstTypeChange against a half-built
  // window.
  connect(cmbConstType, &QComboBox::currentIndexChanged, this,
          Guarded([this](int) { cmbConstTypeChange(); }));
  // The editor announces its first change after a load (its save point).
  connect(txtCheck, &QsciScintilla::modificationChanged, this, Guarded([this](bool changed) {
            if (changed) OnChange();
          }));
}

void TfrmConst::CreateKeyPicker() {
  // Primary and unique keys share this one column picker. It starts on the primary page, and
  // cmbConstTypeChange moves it to whichever of the two pages is showing.
  pnlIndex = new QWidget(tabPrimary);
  pnlIndex->setObjectName(QStringLiteral("pnlIndex"));
  const TColumnPicker picker =
      CreateColumnPicker(pnlIndex, {[this] { btnAddClick(); }, [this] { btnDelClick(); },
                                    [this] { btnAddAllClick(); }, [this] { btnDelAllClick(); }});
  lstTabCol = picker.TableColumns;
  lstIdxCol = picker.IndexColumns;
  btnAddAll = picker.AddAll;
  btnAdd = picker.Add;
  btnDel = picker.Del;
  btnDelAll = picker.DelAll;
  tabPrimary->layout()->addWidget(pnlIndex);
  for (TqoListBox* list : {lstTabCol, lstIdxCol})
    connect(list, &QListWidget::itemClicked, this,
            Guarded([this](QListWidgetItem*) { OnChange(); }));
}

void TfrmConst::CreateForeignPage() {
  QWidget* page = tabForeign;
  // The three reference boxes behave alike: typing only reports a change, while picking an item or
  // leaving the box runs RefBoxExit, which reads the columns of the named index into the grid.
  // Typing a name thus does not query the server at each key.
  const auto combo = [this, page](const char* name) {
    auto* c = new TqoComboBox(page);
    c->setObjectName(QLatin1String(name));
    c->SetCharCase(ecLowerCase);
    c->setMinimumWidth(140);
    c->setMaxVisibleItems(20);
    connect(c, &QComboBox::editTextChanged, this, Guarded([this](const QString&) { OnChange(); }));
    connect(c, &QComboBox::activated, this, Guarded([this](int) { RefBoxExit(); }));
    OnControlExit(c, [this] { RefBoxExit(); });
    return c;
  };
  cmbRefSchema = combo("cmbRefSchema");
  cmbRefTable = combo("cmbRefTable");
  cmbRefIndex = combo("cmbRefIndex");
  auto* refs = new QHBoxLayout;
  refs->addWidget(new QLabel(QStringLiteral("スキーマ"), page));
  refs->addWidget(cmbRefSchema);
  refs->addWidget(new QLabel(QStringLiteral("テーブル"), page));
  refs->addWidget(cmbRefTable, 1);
  refs->addWidget(new QLabel(QStringLiteral("インデックス"), page));
  refs->addWidget(cmbRefIndex, 1);

  // The item order is also the stored value: ReadConstraint sets the index straight from
  // DeleteAction and UpdateAction, and ShownFacts reads it back, so 0 is NO ACTION and 4 is SET
  // DEFAULT. Reordering the captions would change the DDL.
  const auto actions = [this, page](const char* name, const QString& caption) {
    auto* group = new TRadioGroup(caption, page);
    group->setObjectName(QLatin1String(name));
    group->SetItems({QStringLiteral("何もしない(NO ACTION)"), QStringLiteral("遅延不可(RESTRICT)"),
                     QStringLiteral("連鎖(CASCADE)"), QStringLiteral("NULL(SET NULL)"),
                     QStringLiteral("初期値(SET DEFAULT)")});
    // Selected before OnClick is assigned, so the default choice does not reach OnChange.
    group->SetItemIndex(0);
    group->OnClick = [this] { RunGuarded([this] { OnChange(); }); };
    return group;
  };
  rdoDeleteAction = actions("rdoDeleteAction", QStringLiteral("削除時のアクション"));
  rdoUpdateAction = actions("rdoUpdateAction", QStringLiteral("更新時のアクション"));
  auto* groups = new QVBoxLayout;
  groups->addWidget(rdoDeleteAction);
  groups->addWidget(rdoUpdateAction);
  groups->addStretch(1);

  auto* grid = new TConstGrid(page);
  grdForeign = grid;
  grdForeign->setObjectName(QStringLiteral("grdForeign"));
  grdForeign->SetColCount(2);
  grdForeign->SetRowCount(2);
  grdForeign->SetFixedRows(1);
  grdForeign->SetFixedCols(0);
  grdForeign->SetGridMode(geAccess);
  grdForeign->SetOptions(grdForeign->Options() + goEditing + goColSizing);
  grdForeign->SetHeader({QStringLiteral("参照先項目名"), QStringLiteral("テーブル項目名")});
  grdForeign->SetColWidths(0, 160);
  grdForeign->SetColWidths(1, 160);
  grdForeign->SetEditStyles(1, geDropList);
  // The referenced columns come from the chosen index and cannot be typed over. The user only
  // picks the table's own column beside each, and a row without a referenced column has nothing to
  // pair with.
  grid->Editable = [this](int ACol, int ARow) {
    return ACol == 1 && !grdForeign->Cells(0, ARow).isEmpty();
  };
  grid->Shade = [](int ACol, int) { return ACol == 0 ? 1 : 0; };
  grdForeign->OnGetPickListitems = [this](int ACol, int, QStringList& Items) {
    if (ACol == 1) Items = TableColumns();
  };
  grdForeign->OnSetEditText = [this](TCustomGrid*, int, int, const QString&) {
    if (grdForeign->IsChanged()) OnChange();
  };

  auto* body = new QHBoxLayout;
  body->addLayout(groups);
  body->addWidget(grdForeign, 1);
  // The cast holds because typePage in CreateDefinePage gave each type page a QVBoxLayout.
  auto* column = static_cast<QVBoxLayout*>(page->layout());
  column->setContentsMargins(0, 4, 0, 0);
  column->addLayout(refs);
  column->addLayout(body, 1);

  connect(cmbRefSchema, &TqoComboBox::DropDown, this,
          Guarded([this] { FillSchemaList(cmbRefSchema); }));
  connect(cmbRefTable, &TqoComboBox::DropDown, this, Guarded([this] { cmbRefTableDropDown(); }));
  connect(cmbRefIndex, &TqoComboBox::DropDown, this, Guarded([this] { cmbRefIndexDropDown(); }));
}

void TfrmConst::CreateExcludePage() {
  QWidget* page = tabExclude;
  pnlAccessMethod = new QWidget(page);
  pnlAccessMethod->setObjectName(QStringLiteral("pnlAccessMethod"));
  cmbAccessMethod = new TqoComboBox(pnlAccessMethod);
  cmbAccessMethod->setObjectName(QStringLiteral("cmbAccessMethod"));
  cmbAccessMethod->SetStyle(csDropDownList);
  cmbAccessMethod->setMinimumWidth(120);
  auto* methodRow = new QHBoxLayout(pnlAccessMethod);
  methodRow->setContentsMargins(0, 0, 0, 0);
  methodRow->addWidget(new QLabel(QStringLiteral("アクセスメソッド"), pnlAccessMethod));
  methodRow->addWidget(cmbAccessMethod);
  methodRow->addStretch(1);

  const auto tool = [page](const char* name, const QString& hint, int image) {
    auto* button = new QToolButton(page);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    // Without a main window or its image list the button simply has no icon.
    if (frmMain && frmMain->imgMain) button->setIcon(frmMain->imgMain->Icon(image));
    return button;
  };
  btnAddRow = tool("btnAddRow", QStringLiteral("行追加"), 39);
  btnDelRow = tool("btnDelRow", QStringLiteral("行削除"), 40);

  auto* grid = new TConstGrid(page);
  grdExclude = grid;
  grdExclude->setObjectName(QStringLiteral("grdExclude"));
  grdExclude->SetColCount(5);
  grdExclude->SetRowCount(2);
  grdExclude->SetFixedRows(1);
  grdExclude->SetFixedCols(0);
  grdExclude->SetGridMode(geAccess);
  grdExclude->SetOptions(grdExclude->Options() + goEditing + goColSizing);
  // The captions, widths and cell positions follow the enum at the top, from exColumn at 0 to
  // exOperator at 4.
  grdExclude->SetHeader({QStringLiteral("項目名"), QStringLiteral("順序"),
                         QStringLiteral("NULL順序"), QStringLiteral("演算子クラス"),
                         QStringLiteral("演算子")});
  const int widths[] = {120, 58, 91, 169, 132};
  for (int col = 0; col < 5; ++col) {
    grdExclude->SetColWidths(col, widths[col]);
    grdExclude->SetEditStyles(col, gePickList);
  }
  // Editing and drawing ask the same ExcludeDetailsOff, so order, null order and operator class
  // are refused an editor exactly when they are drawn as empty button faces. Column and operator
  // can be edited with any method.
  grid->Editable = [this](int ACol, int) {
    return ACol == exColumn || ACol == exOperator || !ExcludeDetailsOff();
  };
  grid->Shade = [this](int ACol, int) {
    return ACol >= exOrder && ACol <= exOpClass && ExcludeDetailsOff() ? 2 : 0;
  };
  grdExclude->OnGetPickListitems = [this](int ACol, int ARow, QStringList& Items) {
    ExcludePickList(ACol, ARow, Items);
  };
  grdExclude->OnSetEditText = [this](TCustomGrid*, int ACol, int ARow, const QString& Value) {
    // The last row is the entry row: typing into it opens the next one.
    if (ARow == grdExclude->RowCount() - 1 && !Value.isEmpty())
      grdExclude->SetRowCount(grdExclude->RowCount() + 1);
    if (grdExclude->IsChangedCell(ACol, ARow)) OnChange();
  };

  auto* column = static_cast<QVBoxLayout*>(page->layout());
  column->setContentsMargins(0, 4, 0, 0);
  // The row buttons stay usable when the method is fixed.
  auto* head = new QHBoxLayout;
  head->addWidget(pnlAccessMethod, 1);
  head->addWidget(btnAddRow);
  head->addWidget(btnDelRow);
  column->addLayout(head);
  column->addWidget(grdExclude, 1);

  connect(cmbAccessMethod, &TqoComboBox::DropDown, this,
          Guarded([this] { cmbAccessMethodDropDown(); }));
  connect(cmbAccessMethod, &QComboBox::currentIndexChanged, this,
          Guarded([this](int) { cmbAccessMethodChange(); }));
  connect(btnAddRow, &QToolButton::clicked, this, Guarded([this](bool) { btnAddRowClick(); }));
  connect(btnDelRow, &QToolButton::clicked, this, Guarded([this](bool) { btnDelRowClick(); }));
}

void TfrmConst::InitQueries() {
  // Has to run before the page loads, because LoadTableColumns fills parameters by name and they
  // come from the SQL text.
  qryTabCol->SQL.SetText(ConstraintTableColumnsSQL());
  qryIdxCol->SQL.SetText(ConstraintIndexColumnsSQL());
  qryIdxCol2->SQL.SetText(ConstraintIndexColumnTextSQL());
}

TfrmConst* TfrmConst::Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                             const QString& TableName) {
  // The caption identifies the constraint, so an editor already open for the same one stops this
  // call before a second window is built.
  AbortIfWindowOpen<TfrmConst>(ObjectCaption(AOwner, Values, Schema, TableName, ObjectName));
  // Owned here until release at the end: if loading throws, for example because the constraint is
  // not in the catalog, the unfinished window is deleted rather than left behind.
  std::unique_ptr<TfrmConst> form(new TfrmConst(AOwner));
  form->InitForm();
  form->CreateTaskButton();
  form->InitQueries();
  // Kept apart from the combo box so that ShowDefine can put the name back when the box is empty.
  form->FTableName = TableName;
  form->cmbSchema->setEditText(Schema);
  form->txtName->setText(ObjectName);
  // The caption of an existing constraint names its table as given.
  form->cmbTable->setEditText(TableName);
  form->SetInitialPage(form->tabDefine);
  // An empty name is what marks a new constraint. This must be settled before the page is loaded,
  // since ShowDefine reads the catalog only for an existing one.
  form->SetIsNew(ObjectName.isEmpty());
  if (form->IsNew()) {
    form->cmbRefSchema->setEditText(Schema);
    // Blocking the signal keeps cmbConstTypeChange from running before the page is loaded, so the
    // matching page is brought up by hand below.
    const QSignalBlocker block(form->cmbConstType);
    form->cmbConstType->setCurrentIndex(ctPrimary);
    form->pagType->setCurrentWidget(form->tabPrimary);
  }
  form->ReloadPage();
  // Opened from a maximised table editor, it comes up in sight over it.
  form->SetOpensOverMaximized(true);
  form->Show();
  return form.release();
}

void TfrmConst::GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                          QIODevice& Stream, const QString& p_strTblNm) {
  // A store prepared for the owner saves a catalog read per constraint. If there is no store, or
  // it does not hold this constraint, the catalog is read for this single name instead. Both ways
  // leave through Abort, after a successful write too, and when nothing is found nothing is
  // written.
  if (const TScriptFacts* store = TScriptFacts::Of(AOwner))
    if (const TConstraintFacts* constraint = store->Constraint(Schema, p_strTblNm, ObjectName)) {
      WriteScript(
          ConstraintCreateSource(*constraint, ScriptDdlOptions(AOwner), ScriptOption.Storage),
          Stream);
      // Has to leave the function here, or the read below would write the same script a second
      // time.
      Abort();
    }
  const TDdlOptions options = ScriptDdlOptions(AOwner);
  const std::vector<TConstraintFacts> read =
      ReadConstraintFacts(AOwner, Schema, {p_strTblNm}, {ObjectName}, NamesSchema(Schema, options));
  if (!read.empty())
    WriteScript(ConstraintCreateSource(read.front(), options, ScriptOption.Storage), Stream);
  Abort();
}

void TfrmConst::GetStorageScript(TqoForm* AOwner, const QString& Schema, const QString& ObjectName,
                                 const QString& TblName, QStringList& S) {
  // AOwner may be null; the reader then gets a null owner and the options come from
  // ScriptDdlOptions.
  TfrmObject* owner = AOwner ? AOwner->OwnerForm() : nullptr;
  // The storage lines name no expression.
  const std::vector<TConstraintFacts> read =
      ReadConstraintFacts(owner, Schema, {TblName}, {ObjectName}, false);
  if (read.empty()) Abort();
  const TConstraintFacts& constraint = read.front();
  TDdlOptions options = AOwner ? DdlOptionsOf(*AOwner) : ScriptDdlOptions(owner);
  // A script run follows the script setting, while source shown in an editor follows the
  // application setting. Only primary and unique keys get lines here.
  const bool clause = options.Script ? ScriptOption.Storage : AppOption.ShowStorageSource;
  if (clause && (constraint.Type == u'p' || constraint.Type == u'u')) {
    QStringList lines = ConstraintStorageLines(constraint, options);
    // Done before the indent is added, so it sees the lines without padding.
    DeleteNullLines(lines);
    for (const QString& line : lines) S << QStringLiteral("        ") + line;
  }
  Abort();
}

void TfrmConst::ChangedIsNew() {
  TqoTableForm::ChangedIsNew();
  // The kind and the access method can be chosen only while the constraint is new. For an existing
  // one they stay as read, and ReadConstraint leaves the method box with that single entry.
  pnlType->setEnabled(IsNew());
  pnlAccessMethod->setEnabled(IsNew());
}

QWidget* TfrmConst::FirstFocusControl() const {
  return cmbTable;
}

TfrmConst::TConstType TfrmConst::ConstType() const {
  // With nothing selected the index is -1, which becomes 0. Callers use the result as an array
  // index without checking it.
  return TConstType(qMax(0, cmbConstType->currentIndex()));
}

// ---- Loading ----

void TfrmConst::ShowDefine() {
  const TWaitCursor wait;
  // Runs on each way out, including an exception. Filling the controls goes through OnChange, so
  // the grids' new baseline and the cleared modified flags must come after all loading; otherwise
  // a freshly opened constraint would count as edited.
  struct TEnd {
    TfrmConst* form;
    ~TEnd() {
      for (TFDQuery* query : {form->qryIdxCol2}) {
        try {
          query->Close();
        } catch (...) {
        }
      }
      form->grdForeign->Save();
      form->grdExclude->Save();
      form->txtCheck->SetModified(false);
      form->SetModified(false);
    }
  } end{this};

  // An existing constraint has its storage frame initialised in ReadConstraint instead, just
  // before the tablespace is filled in.
  if (IsNew()) fraStorage->Init(SchemaText(), NameText());
  if (TableText().isEmpty()) cmbTable->setEditText(FTableName);
  lstTabCol->clear();
  lstIdxCol->clear();
  // Runs before the column list is loaded because it can replace the table name in the box. For a
  // key it has already loaded that list once through cmbConstTypeChange; LoadTableColumns clears
  // the list first, so no column appears twice.
  if (!IsNew()) ReadConstraint();
  LoadTableColumns();
}

void TfrmConst::ReadConstraint() {
  std::vector<TConstraintFacts> read =
      ReadConstraintFacts(Connection(), SchemaText(), {TableText()}, {NameText()},
                          NamesSchema(SchemaText(), DdlOptionsOf(*this)));
  // This call has to leave the method, because front() on an empty vector is undefined.
  if (read.empty()) DefinitionNotFound();
  // The whole record is kept, not just what the controls show. ShownFacts starts from it, which is
  // how the comment or the clustered mark gets back into the DDL.
  FFacts = std::move(read.front());
  FFactsRead = true;
  cmbTable->setEditText(FFacts.Table);
  fraStorage->Init(SchemaText(), NameText());

  // Signals stay blocked so that cmbConstTypeChange does not run while the pages are still empty;
  // it is called once at the end instead.
  const auto setType = [this](TConstType type) {
    const QSignalBlocker block(cmbConstType);
    cmbConstType->setCurrentIndex(type);
  };
  // The letters are those of pg_constraint.contype. A letter not listed leaves the type box as it
  // was.
  switch (FFacts.Type.unicode()) {
    case u'c':
      setType(ctCheck);
      txtCheck->Lines().SetText(FFacts.Check);
      break;
    case u'u':
      setType(ctUnique);
      break;
    case u'p':
      setType(ctPrimary);
      break;
    case u'f':
      setType(ctForeign);
      break;
    case u'x':
      setType(ctExclude);
      break;
  }
  if (FFacts.Type == u'u' || FFacts.Type == u'p' || FFacts.Type == u'x') {
    fraStorage->cmbTBS->setEditText(FFacts.Tablespace);
    fraStorage->ShowDefine();
    // An exclusion constraint has elements with operators rather than plain keys, and they go into
    // its own grid below.
    if (FFacts.Type != u'x') LoadIndexColumns();
  }
  if (FFacts.Type == u'f') {
    cmbRefSchema->setEditText(FFacts.RefSchema);
    cmbRefIndex->setEditText(FFacts.RefIndex);
    cmbRefTable->setEditText(FFacts.RefTable);
    rdoDeleteAction->SetItemIndex(FFacts.DeleteAction);
    rdoUpdateAction->SetItemIndex(FFacts.UpdateAction);
    grdForeign->Clear();
    int row = grdForeign->FixedRows();
    for (qsizetype i = 0; i < FFacts.Columns.size(); ++i, ++row) {
      if (grdForeign->RowCount() <= row) grdForeign->SetRowCount(row + 1);
      // value(i) gives an empty string if fewer referenced columns than own columns were read,
      // where operator[] would go out of range.
      grdForeign->SetCells(0, row, FFacts.RefColumns.value(i));
      grdForeign->SetCells(1, row, FFacts.Columns[i]);
    }
    // Keeps at least one data row. Two column pairs fill rows 1 and 2 and leave a row count of 3;
    // with no pairs the count is 2, with one blank row.
    grdForeign->SetRowCount(qMax(row, grdForeign->FixedRows() + 1));
    grdForeign->FocusCell(1, 1, true);
  }
  if (FFacts.Type == u'x') {
    grdExclude->Clear();
    {
      // Without the blocker, setting the method would run cmbAccessMethodChange, which blanks
      // details in the last row.
      const QSignalBlocker block(cmbAccessMethod);
      cmbAccessMethod->clear();
      cmbAccessMethod->addItem(FFacts.Method);
      cmbAccessMethod->setCurrentIndex(0);
    }
    const bool btree = FFacts.Method == QLatin1String("BTREE");
    int row = grdExclude->FixedRows();
    for (const TExcludeElement& element : FFacts.Elements) {
      if (grdExclude->RowCount() <= row) grdExclude->SetRowCount(row + 1);
      grdExclude->SetCells(exColumn, row, element.Column);
      grdExclude->SetCells(exOpClass, row, element.OpClass);
      grdExclude->SetCells(exOperator, row, element.Operator);
      // Direction and null order are filled in only for B-tree; with other methods both cells stay
      // blank.
      if (btree) {
        grdExclude->SetCells(exOrder, row, element.Order);
        grdExclude->SetCells(exNulls, row, element.Nulls);
      }
      ++row;
    }
    grdExclude->SetRowCount(qMax(row, grdExclude->FixedRows() + 1));
  }
  // Called by hand because the type was set with signals blocked. It brings up the right page,
  // loads the key lists and decides whether the storage page is visible. The change it reports is
  // cleared again when ShowDefine ends.
  cmbConstTypeChange();
}

void TfrmConst::LoadTableColumns() {
  // Remembers which table the list belongs to, so that cmbTableExit reloads only after the name
  // has really changed.
  FColumnsTable = TableText();
  lstTabCol->clear();
  qryTabCol->Close();
  qryTabCol->ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
  qryTabCol->ParamByName(QStringLiteral("TBLNAME")).SetAsString(TableText());
  qryTabCol->Open();
  const TCloseQuery close{qryTabCol};
  for (; !qryTabCol->Eof(); qryTabCol->Next())
    lstTabCol->addItem(qryTabCol->Fields()[0]->AsString());
}

void TfrmConst::LoadIndexColumns() {
  lstIdxCol->clear();
  // The key columns of the constraint's index; its included columns are not keys.
  if (!IsNew() && FFactsRead && FFacts.Name == NameText() && FFacts.Table == TableText())
    lstIdxCol->addItems(FFacts.Keys);
}

QStringList TfrmConst::TableColumns() const {
  return ListItems(lstTabCol);
}

// ---- DDL ----

TConstraintFacts TfrmConst::ShownFacts() const {
  // Starts from the facts as read, so fields without a control keep their values, and then
  // overwrites what the controls show. A new constraint starts from an empty record.
  TConstraintFacts c = IsNew() || !FFactsRead ? TConstraintFacts() : FFacts;
  c.Schema = SchemaText();
  c.Table = TableText();
  c.Name = NameText();
  // In the order of TConstType, which is also the item order of cmbConstType.
  static const QChar kTypes[] = {u'p', u'u', u'f', u'c', u'x'};
  const QChar type = kTypes[ConstType()];
  if (type != c.Type) {
    // Another kind of constraint keeps nothing of the one that was read.
    TConstraintFacts fresh;
    fresh.Schema = c.Schema;
    fresh.Table = c.Table;
    fresh.Name = c.Name;
    fresh.Comment = c.Comment;
    c = fresh;
    c.Type = type;
  }
  switch (ConstType()) {
    case ctCheck:
      c.Check = txtCheck->Lines().Text();
      // An edited expression is the user's text; the qualified form holds for the one read.
      c.QualifiedCheck = QualifiedWhileUnchanged(c.Check, FFacts.Check, c.QualifiedCheck);
      break;
    case ctUnique:
    case ctPrimary:
      c.Keys = ListItems(lstIdxCol);
      // The marks of the table hold for the key it was read with.
      if (c.Keys != FFacts.Keys) {
        c.Clustered = false;
        c.ReplicaIdentity = false;
      }
      // WITHOUT OVERLAPS stays with the period column it was read on, the last.
      if (c.Keys.isEmpty() || FFacts.Keys.isEmpty() || c.Keys.last() != FFacts.Keys.last())
        c.Period = false;
      break;
    case ctForeign:
      c.Columns.clear();
      c.RefColumns.clear();
      for (int row = grdForeign->FixedRows(); row < grdForeign->RowCount(); ++row) {
        // A row without a referenced column is skipped as a whole, so both lists stay the same
        // length and position i in one pairs with position i in the other.
        if (grdForeign->Cells(0, row).isEmpty()) continue;
        c.Columns << grdForeign->Cells(1, row);
        c.RefColumns << grdForeign->Cells(0, row);
      }
      c.RefSchema = cmbRefSchema->currentText();
      c.RefTable = cmbRefTable->currentText();
      c.RefIndex = cmbRefIndex->currentText();
      // No selection is -1 and becomes 0, NO ACTION.
      c.UpdateAction = qBound(0, rdoUpdateAction->ItemIndex(), 4);
      c.DeleteAction = qBound(0, rdoDeleteAction->ItemIndex(), 4);
      // PERIOD stays with the pair of period columns it was read on, the last.
      if (c.Columns.isEmpty() || FFacts.Columns.isEmpty() ||
          c.Columns.last() != FFacts.Columns.last() ||
          c.RefColumns.last() != FFacts.RefColumns.last())
        c.Period = false;
      break;
    case ctExclude: {
      c.Method = cmbAccessMethod->currentText();
      std::vector<TExcludeElement> elements;
      for (int row = grdExclude->FixedRows(); row < grdExclude->RowCount(); ++row) {
        const auto cell = [&](int col) { return grdExclude->Cells(col, row); };
        // Skips the blank entry row and any gap, so the number of elements can be smaller than the
        // number of data rows.
        if (cell(exColumn).isEmpty()) continue;
        TExcludeElement element;
        // An element as it was read keeps what the grid does not show.
        const size_t at = elements.size();
        if (at < c.Elements.size() && c.Elements[at].Column == cell(exColumn))
          element = c.Elements[at];
        else
          element.Expression = cell(exColumn).contains(u'(');
        element.Column = cell(exColumn);
        element.Order = cell(exOrder);
        element.Nulls = cell(exNulls);
        // Must come before Operator is overwritten in the next statement, because it compares the
        // cell with the operator as read. In the other order the two would always be equal, and an
        // edited operator would keep the old qualified form.
        element.QualifiedOperator =
            QualifiedWhileUnchanged(cell(exOperator), element.Operator, element.QualifiedOperator);
        element.Operator = cell(exOperator);
        // A changed operator class drops the qualified name that belonged to the old one, and a
        // blank cell means the default class of the method.
        if (cell(exOpClass) != element.OpClass) {
          element.OpClass = cell(exOpClass);
          element.OpClassDefault = element.OpClass.isEmpty();
          element.QualifiedOpClass.clear();
        }
        elements.push_back(element);
      }
      c.Elements = std::move(elements);
      break;
    }
  }
  c.Tablespace = fraStorage->cmbTBS->currentText();
  return c;
}

void TfrmConst::GetSourceCreate(QStringList& Source) {
  const TDdlOptions options = DdlOptionsOf(*this);
  // With ShowStorageSource on, an existing constraint gets its storage clause in any source mode.
  // A new one gets it only in smText mode with ScriptOption.Storage on.
  const bool clause =
      (AppOption.ShowStorageSource && !IsNew()) || (SourceMode == smText && ScriptOption.Storage);
  Source << ConstraintCreateSource(ShownFacts(), options, clause);
}

void TfrmConst::GetSourceDrop(QStringList& Source) const {
  // The terminator is a line of its own, so the statement and its end are separate entries in
  // Source.
  Source << QStringLiteral("ALTER TABLE ") + FormName(*this, SchemaText()) + u'.' +
                FormName(*this, TableText()) + QStringLiteral(" DROP CONSTRAINT ") +
                FormName(*this, NameText())
         << kEnd;
}

// ---- Compile and delete ----

void TfrmConst::RefuseOnDefine(const QString& Text, QWidget* Focus) {
  // The define page is brought up first, so that the control named in the message is in sight when
  // it gets the focus.
  SetInitialPage(tabDefine);
  Refuse(Text, Focus);
}

void TfrmConst::Compile(QObject* Sender) {
  PostActiveControl();
  // The checks have no return of their own, so a refusal has to leave Compile by itself. They run
  // before any SQL is built, and the reference fields are required only for a foreign key.
  if (TableText().isEmpty()) RefuseOnDefine(QStringLiteral("テーブルを設定して下さい。"), cmbTable);
  if (ConstType() == ctForeign) {
    if (cmbRefSchema->currentText().isEmpty())
      RefuseOnDefine(QStringLiteral("スキーマを設定して下さい。"), cmbRefSchema);
    if (cmbRefTable->currentText().isEmpty())
      RefuseOnDefine(QStringLiteral("親テーブルを設定して下さい。"), cmbRefTable);
    if (cmbRefIndex->currentText().isEmpty())
      RefuseOnDefine(QStringLiteral("インデックスを設定して下さい。"), cmbRefIndex);
  }
  if (NameText().isEmpty()) Refuse(QStringLiteral("名前を入力して下さい。"), txtName);
  if (SchemaText().isEmpty()) Refuse(QStringLiteral("スキーマ名を入力して下さい。"), cmbSchema);
  const bool key = ConstType() == ctPrimary || ConstType() == ctUnique;
  if (key && lstIdxCol->count() == 0)
    RefuseOnDefine(QStringLiteral("列を指定して下さい。"), lstTabCol);
  if (key) {
    // Storage settings are checked only for primary and unique keys. A failed check ends the
    // compile here, before any statement is built, and its exception goes no further.
    try {
      fraStorage->Check();
    } catch (...) {
      return;
    }
  }

  QStringList lines;
  // An existing constraint is replaced rather than altered. The drop has to come first, because a
  // table cannot hold two constraints of the same name.
  if (!IsNew()) GetSourceDrop(lines);
  GetSourceCreate(lines);

  TChangeRoad road;
  road.Schema = SchemaText();
  road.Name = NameText();
  road.TableName = TableText();
  RunChangeRoad(lines, road);
}

void TfrmConst::actDeleteExecute() {
  if (!ConfirmDelete(nullptr)) return;
  // Built as one string without the terminator line that GetSourceDrop adds for the source list.
  RunDelete(QStringLiteral("ALTER TABLE ") + FormName(*this, SchemaText()) + u'.' +
                FormName(*this, TableText()) + QStringLiteral(" DROP CONSTRAINT ") +
                FormName(*this, NameText()),
            true);
}

// ---- Handlers ----

void TfrmConst::cmbConstTypeChange() {
  const TConstType type = ConstType();
  // Indexed by TConstType, so the order must follow the enum.
  QWidget* const pages[] = {tabPrimary, tabUnique, tabForeign, tabCheck, tabExclude};
  pagType->setCurrentWidget(pages[type]);
  if (type == ctPrimary || type == ctUnique) {
    // A widget has one parent in Qt, so adding the picker to the other page's layout takes it off
    // the first. Its lists and buttons are the same objects on both pages.
    if (pnlIndex->parentWidget() != pages[type]) pages[type]->layout()->addWidget(pnlIndex);
    // Qt hides a widget when its parent changes, so it has to be shown again after the move.
    pnlIndex->show();
    LoadTableColumns();
    LoadIndexColumns();
  }
  // Only these three kinds are backed by an index and so have storage of their own; a check or
  // foreign key has none.
  SetPageVisible(tabStorage, type == ctPrimary || type == ctUnique || type == ctExclude);
  if (IsNew() && type == ctExclude) {
    // Filling the list leaves nothing selected, so the first method is then chosen explicitly, and
    // that choice runs cmbAccessMethodChange. An existing constraint skips this and keeps the
    // method it was read with.
    cmbAccessMethodDropDown();
    if (cmbAccessMethod->count() > 0) cmbAccessMethod->setCurrentIndex(0);
  }
  OnChange();
}

void TfrmConst::cmbTableDropDown() {
  QStringList names;
  Connection()->GetObject(names, SchemaText(), QStringLiteral("TABLE"));
  SetComboItems(cmbTable, names);
}

void TfrmConst::cmbTableExit() {
  // Leaving the box with the same name does nothing, so keys already picked stay. Another table
  // replaces the column list, and LoadIndexColumns empties the key list unless name and table
  // match the constraint that was read.
  if (TableText() != FColumnsTable && !SchemaText().isEmpty() && !TableText().isEmpty()) {
    LoadTableColumns();
    LoadIndexColumns();
  }
}

void TfrmConst::btnAddAllClick() {
  AddColumns(TableColumns(), lstIdxCol);
  OnChange();
}

void TfrmConst::btnAddClick() {
  AddSelectedColumns(lstTabCol, lstIdxCol);
  OnChange();
}

void TfrmConst::btnDelClick() {
  RemoveSelectedColumns(lstIdxCol);
  OnChange();
}

void TfrmConst::btnDelAllClick() {
  lstIdxCol->clear();
  OnChange();
}

void TfrmConst::cmbRefTableDropDown() {
  QStringList names;
  Connection()->GetObject(names, cmbRefSchema->currentText(), QStringLiteral("TABLE"));
  SetComboItems(cmbRefTable, names);
}

void TfrmConst::cmbRefIndexDropDown() {
  QStringList names;
  // The two values go to :SCHEMANAME and :TBLNAME in that order.
  TFDQuery* query = Connection()->OpenSQL(
      ConstraintReferencedIndexSQL(), {cmbRefSchema->currentText(), cmbRefTable->currentText()});
  {
    // The inner block closes the query as soon as the names are copied, before the combo box is
    // touched.
    const TCloseQuery close{query};
    for (; !query->Eof(); query->Next()) names << query->Fields()[0]->AsString();
  }
  SetComboItems(cmbRefIndex, names);
}

void TfrmConst::RefBoxExit() {
  const QString schema = cmbRefSchema->currentText();
  const QString index = cmbRefIndex->currentText();
  // Without both a schema and an index there is nothing to look up, and the grid keeps its rows.
  if (schema.isEmpty() || index.isEmpty()) return;
  grdForeign->Clear();
  grdForeign->FocusCell(0, 1, true);
  qryIdxCol2->SQL.SetText(ConstraintIndexColumnTextSQL());
  qryIdxCol->Close();
  qryIdxCol->ParamByName(QStringLiteral("SCHEMA")).SetAsString(schema);
  qryIdxCol->ParamByName(QStringLiteral("IDXNAME")).SetAsString(index);
  qryIdxCol->Open();
  // Stays open for the whole loop, which is why the text of each column is fetched through a
  // second query, qryIdxCol2.
  const TCloseQuery close{qryIdxCol};
  int row = grdForeign->FixedRows();
  for (; !qryIdxCol->Eof(); qryIdxCol->Next()) {
    qryIdxCol2->ParamByName(QStringLiteral("IX_OID"))
        .SetAsString(qryIdxCol->Fields()[3]->AsString());
    qryIdxCol2->ParamByName(QStringLiteral("IX_COLNUM"))
        .SetAsString(qryIdxCol->Fields()[4]->AsString());
    qryIdxCol2->Open();
    if (grdForeign->RowCount() <= row) grdForeign->SetRowCount(row + 1);
    grdForeign->SetCells(0, row, IdentifierText(qryIdxCol2->Fields()[0]->AsString()));
    // The table's own column starts blank, because the index tells only the referenced side; the
    // user picks the partner from the list.
    grdForeign->SetCells(1, row, QString());
    // Closed in each round, so that the next column's number takes effect when the query is opened
    // again.
    qryIdxCol2->Close();
    ++row;
  }
  grdForeign->SetRowCount(qMax(row, grdForeign->FixedRows() + 1));
}

void TfrmConst::cmbAccessMethodDropDown() {
  // The list is read once per window. The same test protects an existing constraint, whose single
  // method must not be mixed with the server's list.
  if (cmbAccessMethod->count() > 0) return;
  QStringList names;
  TFDQuery* query = Connection()->OpenSQL(ConstraintAccessMethodSQL(ServerVersion()));
  {
    const TCloseQuery close{query};
    for (; !query->Eof(); query->Next()) names << query->Fields()[0]->AsString();
  }
  // Qt selects the first item added to an empty combo box. The signal is blocked while the list is
  // filled and the selection taken back, so opening the list does not count as choosing a method.
  const QSignalBlocker block(cmbAccessMethod);
  cmbAccessMethod->addItems(names);
  cmbAccessMethod->setCurrentIndex(-1);
}

void TfrmConst::cmbAccessMethodChange() {
  const int last = grdExclude->RowCount() - 1;
  if (last < grdExclude->FixedRows()) return;
  for (int col : {exOrder, exNulls, exOpClass}) grdExclude->SetCells(col, last, QString());
  // Editable and Shade depend on the method, so the cells must be redrawn and the open editor
  // reconsidered even where no text has changed.
  grdExclude->viewport()->update();
  grdExclude->InvalidateEditor();
}

bool TfrmConst::ExcludeDetailsOff() const {
  const QString method = cmbAccessMethod->currentText();
  // The names are compared in upper case, as ConstraintAccessMethodSQL returns them. With no
  // method selected this is false and the detail columns stay open.
  return method == QLatin1String("GIST") || method == QLatin1String("HASH");
}

void TfrmConst::ExcludePickList(int ACol, int ARow, QStringList& Items) {
  // Header rows have no pick list.
  if (ARow < grdExclude->FixedRows()) return;
  switch (ACol) {
    case exColumn:
      if (!SchemaText().isEmpty() && !TableText().isEmpty()) {
        // Shares qryTabCol with LoadTableColumns, so it is closed before the parameters are set
        // anew. The list is read from the server for the table now in the box.
        qryTabCol->Close();
        qryTabCol->ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
        qryTabCol->ParamByName(QStringLiteral("TBLNAME")).SetAsString(TableText());
        qryTabCol->Open();
        const TCloseQuery close{qryTabCol};
        for (; !qryTabCol->Eof(); qryTabCol->Next()) Items << qryTabCol->Fields()[0]->AsString();
      }
      break;
    case exOrder:
      Items << QStringLiteral("ASC") << QStringLiteral("DESC");
      break;
    case exNulls:
      Items << QStringLiteral("FIRST") << QStringLiteral("LAST");
      break;
    case exOpClass: {
      TFDQuery* query = Connection()->OpenSQL(ConstraintOperatorClassSQL(),
                                              {cmbAccessMethod->currentText().toLower()});
      const TCloseQuery close{query};
      for (; !query->Eof(); query->Next()) Items << query->Fields()[0]->AsString();
      break;
    }
    case exOperator: {
      // Offers every operator name in the database, without narrowing by the row's column type or
      // operator class.
      TFDQuery* query = Connection()->OpenSQL(ConstraintOperatorSQL());
      const TCloseQuery close{query};
      for (; !query->Eof(); query->Next()) Items << query->Fields()[0]->AsString();
      break;
    }
  }
}

void TfrmConst::btnAddRowClick() {
  // No change is reported, because ShownFacts skips a row without a column and a blank row does
  // not alter the DDL.
  grdExclude->SetRowCount(grdExclude->RowCount() + 1);
}

void TfrmConst::btnDelRowClick() {
  // The last data row cannot be deleted: with 2 rows of which 1 is fixed, the difference is 1 and
  // the click does nothing. The grid thus keeps a row to type into.
  if (grdExclude->RowCount() - grdExclude->FixedRows() <= 1) return;
  grdExclude->DeleteRow(grdExclude->Row());
  OnChange();
}
