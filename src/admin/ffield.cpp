/*
 * Runs a window that lists the relations of a schema and the columns of the selected ones, and
 * copies names or statement skeletons built from them to the clipboard. ShowWindow creates or
 * reuses the owner's window; ShowFor fills the schema box, LoadTables the table list and
 * LoadColumns the column list, from catalog queries on the owner's connection. LoadColumns also
 * fills FColumns, which the column rows point into and the copy commands read back. FLoading holds
 * back column loads while the code itself changes the table list or its selection.
 */
#include "admin/ffield.h"

#include "controls/commandtoolbar.h"
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "platform/ui/messages.h"
#include "platform/ui/plaintext.h"
#include "services/qoreg.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_format.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_readscope.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>
#include <QSet>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// LoadTables stores the object type of a table item under this role; LoadColumns reads it to tell
// a synonym from a relation.
constexpr int kKindRole = Qt::UserRole;
// Both the starting width of the type column and the part eventFilter leaves free when it sizes
// the name column.
constexpr int kTypeWidth = 170;
const QString kWindowKey = QStringLiteral("FIELD");

// The separator goes in only once there is text before it, so the result never begins with one.
QString Join(std::initializer_list<const char*> pieces, const char* separator) {
  QString text;
  for (const char* piece : pieces) {
    if (!text.isEmpty()) text += QLatin1String(separator);
    text += QString::fromUtf8(piece);
  }
  return text;
}

// The relation kinds whose columns are listed: tables and views, materialized views from 9.3,
// partitioned tables (which the table list shows) from 10.
QStringList RelkindLines(int DBVer) {
  // The brackets keep the OR terms together among the AND conditions of the statement. The first
  // line must begin with AND and three blanks, six characters that ColumnSQL overwrites with
  // WHERE.
  QStringList lines{QStringLiteral("AND    (     C.relkind =   'r'"),
                    QStringLiteral("         OR  C.relkind =   'v'")};
  // Version 90200 gets r and v, 90600 also m, and 100000 or higher r, v, m and p.
  if (DBVer >= 90300) lines << QStringLiteral("         OR  C.relkind =   'm'");
  if (DBVer >= 100000) lines << QStringLiteral("         OR  C.relkind =   'p'");
  lines << QStringLiteral("       )");
  return lines;
}

}  // namespace

// ---- Statements ----

QString TfrmField::TableListSQL(bool Tables, bool Views, bool MViews, bool Synonyms) {
  // One SELECT for each wanted kind, all with the same two columns so that UNION can join them:
  // name and type word. The words matter, since LoadTables turns them into object types. No wanted
  // kind gives an empty string, on which LoadTables stops.
  QStringList parts;
  if (Tables)
    parts << QStringLiteral(
        "SELECT tablename, 'TABLE' AS TYPE FROM pg_catalog.pg_tables WHERE schemaname = :SCHEMA");
  if (Views)
    parts << QStringLiteral("SELECT viewname, 'VIEW' AS TYPE FROM pg_catalog.pg_views ") +
                 QStringLiteral("WHERE schemaname = :SCHEMA");
  if (MViews)
    parts << QStringLiteral(" ") +
                 Join({"SELECT TblInf.relname", "       'MATERIALIZED VIEW'   AS TYPE"}, ",") +
                 QStringLiteral(" ") +
                 Join(
                     {"FROM   pg_catalog.pg_class          AS TblInf",
                      "LEFT JOIN pg_catalog.pg_namespace   AS TblNsp",
                      " ON  TblNsp.oid          =   TblInf.relnamespace",
                      "WHERE  TblInf.relkind    IN  ('m')", "AND    TblNsp.nspname    =   :SCHEMA"},
                     " ");
  // This catalog is asked for only while btnSynonym is checked, and the constructor unchecks and
  // hides that button unless g_bPostgresPlus is set.
  if (Synonyms)
    parts << QStringLiteral(" ") +
                 Join({"SELECT Syn.synname", "       'SYNONYM'       AS TYPE"}, ",") +
                 QStringLiteral(" ") +
                 Join({"FROM   pg_synonym        AS Syn",
                       "LEFT JOIN pg_catalog.pg_namespace   AS Nms",
                       " ON    Nms.oid           =  Syn.synnamespace",
                       "WHERE  Nms.nspname       =  :SCHEMA"},
                      " ");
  return parts.join(QStringLiteral(" UNION "));
}

// LoadColumns reads the formatted type by its position, field 1, and the other columns by name, so
// the type has to stay second in the list.
QString TfrmField::ColumnSQL(int DBVer) {
  // The two length columns are read by other column lists of the program; this one shows the
  // formatted type instead.
  const QString colLength =
      Join({"       CASE T.typname", "WHEN 'bit' THEN A.atttypmod",
            "WHEN 'varbit' THEN A.atttypmod", "WHEN 'char' THEN A.atttypmod-4",
            "WHEN 'bpchar' THEN A.atttypmod-4", "WHEN 'varchar' THEN A.atttypmod-4",
            "WHEN 'numeric' THEN A.atttypmod/65536", "       END\tAS col_length"},
           " ");
  // A numeric modifier holds precision * 65536 + scale + 4. For numeric(10,2) that is 655366:
  // divided by 65536 it gives the length 10, and (655366 - 4) % 65536 gives the scale 2.
  const QString smallLength =
      Join({"       CASE T.typname", "WHEN 'numeric' THEN (A.atttypmod-4)%65536", "ELSE 0",
            "       END\tAS small_length"},
           " ");
  QStringList select{QStringLiteral("SELECT A.attname"),
                     QStringLiteral("       pg_catalog.format_type(T.oid, NULL)"),
                     QStringLiteral("       A.atttypmod"),
                     colLength,
                     smallLength,
                     QStringLiteral("       D.description")};
  QStringList rest{QStringLiteral("FROM   pg_catalog.pg_class            C"),
                   QStringLiteral("LEFT JOIN pg_catalog.pg_namespace     N"),
                   QStringLiteral(" ON  C.relnamespace    =   N.oid"),
                   QStringLiteral("LEFT JOIN pg_catalog.pg_attribute     A"),
                   QStringLiteral(" ON  C.oid             =   A.attrelid"),
                   QStringLiteral("LEFT JOIN pg_catalog.pg_type          T"),
                   QStringLiteral(" ON  A.atttypid        =   T.oid"),
                   CommentJoin(QStringLiteral("D"), QStringLiteral("A.attrelid"), "pg_class",
                               QStringLiteral("A.attnum"))};
  QStringList kinds = RelkindLines(DBVer);
  // Here the kind condition opens the WHERE clause, so its leading AND is replaced. SynonymSQL has
  // a condition before it and takes the lines unchanged.
  kinds.first().replace(0, 6, QStringLiteral("WHERE "));
  rest << kinds;
  // LoadColumns sets the parameters by position, so SCHEMA must come before TBLNAME. Numbers above
  // 0 leave out system columns such as ctid, and a dropped column keeps its row in pg_attribute,
  // hence the attisdropped test.
  rest << QStringLiteral("AND    N.nspname       =   :SCHEMA")
       << QStringLiteral("AND    C.relname       =   :TBLNAME")
       << QStringLiteral("AND    A.attnum        >   0")
       << QStringLiteral("AND    A.attisdropped  =   False") << QStringLiteral("ORDER")
       << QStringLiteral("BY     A.attnum");
  return QStringLiteral(" ") + select.join(QLatin1Char(',')) + QLatin1Char(' ') +
         rest.join(QLatin1Char(' '));
}

// Gives one row for each column of the primary key's index, in key order. pg_get_indexdef quotes a
// name where SQL needs it, which is why LoadColumns strips the quotes before comparing. The
// parameters are set by position, schema first.
QString TfrmField::PrimaryKeySQL() {
  return QStringLiteral(
      "SELECT pg_catalog.pg_get_indexdef(CL.oid, A.attnum, false) AS index_colname FROM "
      "pg_catalog.pg_constraint C "
      "LEFT JOIN pg_catalog.pg_namespace N ON C.connamespace = N.oid LEFT JOIN pg_catalog.pg_class "
      "CL ON C.conindid = "
      "CL.oid LEFT JOIN pg_catalog.pg_attribute A ON CL.oid = A.attrelid LEFT JOIN "
      "pg_catalog.pg_class CL2 ON "
      "C.conrelid = CL2.oid WHERE C.contype = 'p' AND A.attnum > 0 AND N.nspname = :SCHEMA AND "
      "CL2.relname = :TBLNAME ORDER BY A.attnum");
}

// Finds the schema and name of the relation a synonym stands for. The name alone could match
// relations in several schemas, so synobjschema is compared too. A synonym with a Synlink value
// gives no row.
QString TfrmField::SynonymSQL(int DBVer) {
  QStringList rest{QStringLiteral("FROM   pg_synonym          S"),
                   QStringLiteral("INNER JOIN pg_catalog.pg_namespace    SN"),
                   QStringLiteral(" ON  S.synnamespace    =   SN.oid"),
                   QStringLiteral("INNER JOIN pg_catalog.pg_class         C"),
                   QStringLiteral(" ON  S.synobjname      =   C.relname"),
                   QStringLiteral("INNER JOIN pg_catalog.pg_namespace     N"),
                   QStringLiteral(" ON  C.relnamespace    =   N.oid"),
                   QStringLiteral(" AND S.synobjschema    =   N.nspname"),
                   QStringLiteral("WHERE  S.Synlink       IS  NULL")};
  rest << RelkindLines(DBVer);
  rest << QStringLiteral("AND    SN.nspname      =   :SCHEMA")
       << QStringLiteral("AND    S.synname       =   :SYNNAME");
  return QStringLiteral(" ") + QStringLiteral("SELECT N.nspname") + QStringLiteral(",") +
         QStringLiteral("       C.relname") + QLatin1Char(' ') + rest.join(QLatin1Char(' '));
}

// ---- The window ----

void TfrmField::ShowWindow(TfrmObject* AOwner, const QString& TableSchema,
                           const QString& TableName) {
  TWaitCursor cursor;
  // The owner remembers its window, so a second call finds it here and merely shows it for another
  // table instead of opening one more.
  auto* form = qobject_cast<TfrmField*>(AOwner->FieldWindow.data());
  if (!form) {
    form = new TfrmField(AOwner);
    AOwner->FieldWindow = form;
  }
  form->ShowFor(TableSchema, TableName);
}

// The parent makes Qt delete the window together with its owner. CreateComponents has to run
// before the buttons, queries and schema box are used further down, as it creates them.
TfrmField::TfrmField(TfrmObject* AOwner)
    : QWidget(AOwner, Qt::Window | Qt::WindowStaysOnTopHint), FOwner(AOwner) {
  setObjectName(QStringLiteral("frmField"));
  const TFDConnectionDefParams& p = AOwner->dbsMain->Params;
  setWindowTitle(QStringLiteral("表・列 - ") + p.Values(QStringLiteral("MetaDefSchema")) +
                 QStringLiteral(" @ ") + p.Values(QStringLiteral("Database")) +
                 QStringLiteral(" / ") + p.Values(QStringLiteral("Server")) +
                 QStringLiteral(" : ") + p.Values(QStringLiteral("Port")));
  if (frmMain) setWindowIcon(frmMain->imgMain->Icon(12));
  CreateComponents();
  // A button on a tool bar shows and hides through its action there.
  const auto showKind = [this](QToolButton* button, bool shown) {
    for (QAction* action : tolCmd->actions())
      if (tolCmd->widgetForAction(action) == button) action->setVisible(shown);
    // LoadTables goes by the check state and not by visibility, so a hidden kind must be unchecked
    // too, or its SELECT would still be sent.
    button->setChecked(shown);
  };
  showKind(btnMView, AOwner->DBVer >= 90300);
  showKind(btnSynonym, AOwner->g_bPostgresPlus);
  for (TFDQuery* query : {qryTable, qryColumn, qryIndex, qrySynonym})
    query->SetConnection(AOwner->dbsMain);
  // These three statements depend at most on the server version and are set once. The table list
  // depends on the buttons and is put together anew in LoadTables.
  qryColumn->SQL.SetText(ColumnSQL(AOwner->DBVer));
  qryIndex->SQL.SetText(PrimaryKeySQL());
  qrySynonym->SQL.SetText(SynonymSQL(AOwner->DBVer));
  // The default schema stands alone in the box until ShowFor fills in the full list.
  cmbOwner->addItem(p.Values(QStringLiteral("MetaDefSchema")));
  cmbOwner->setCurrentIndex(0);
  LoadWindowPlace();
}

// The child widgets are deleted after this body, so the splitter can still be asked for its sizes
// while the place is saved.
TfrmField::~TfrmField() {
  SaveWindowPlace();
  for (TFDQuery* query : {qryTable, qryColumn, qryIndex, qrySynonym}) {
    // Each query has its own try, so one that fails to close does not keep the others open, and no
    // exception leaves the destructor.
    try {
      query->Close();
    } catch (...) {
      // A window that goes away cannot report anything any more.
    }
  }
}

void TfrmField::CreateComponents() {
  // Without a main window there is no image list; the buttons then get empty icons.
  const auto image = [](int index) { return frmMain ? frmMain->imgMain->Icon(index) : QIcon(); };

  mnuCopy = new QAction(QStringLiteral("コピー(&C)"), this);
  mnuCopy->setObjectName(QStringLiteral("mnuCopy"));
  mnuCopy->setIcon(image(21));
  mnuCopy->setShortcut(QKeySequence::Copy);
  mnuCopy->setShortcutContext(Qt::WindowShortcut);
  mnuCopySelect = new QAction(QStringLiteral("SELECT文生成"), this);
  mnuCopySelect->setObjectName(QStringLiteral("mnuCopySelect"));
  mnuCopyInsert = new QAction(QStringLiteral("INSERT文生成"), this);
  mnuCopyInsert->setObjectName(QStringLiteral("mnuCopyInsert"));
  mnuCopyUpdate = new QAction(QStringLiteral("UPDATE文生成"), this);
  mnuCopyUpdate->setObjectName(QStringLiteral("mnuCopyUpdate"));
  popField = new QMenu(this);
  popField->setObjectName(QStringLiteral("popField"));
  popField->addAction(mnuCopy);
  popField->addSeparator();
  popField->addActions({mnuCopySelect, mnuCopyInsert, mnuCopyUpdate});
  // Adding the action to the window itself makes its shortcut work without the popup menu being
  // open.
  addAction(mnuCopy);
  connect(mnuCopy, &QAction::triggered, this, Guarded([this](bool) { mnuCopyClick(); }));
  connect(mnuCopySelect, &QAction::triggered, this,
          Guarded([this](bool) { mnuCopySelectClick(); }));
  connect(mnuCopyInsert, &QAction::triggered, this,
          Guarded([this](bool) { mnuCopyInsertClick(); }));
  connect(mnuCopyUpdate, &QAction::triggered, this,
          Guarded([this](bool) { mnuCopyUpdateClick(); }));

  tolCmd = NewCommandToolBar(this, "tolCmd");
  btnCopy = new QToolButton(tolCmd);
  btnCopy->setObjectName(QStringLiteral("btnCopy"));
  btnCopy->setText(QStringLiteral("コピー(&C)"));
  btnCopy->setIcon(image(21));
  btnCopy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnCopy->setMenu(popField);
  // A click on the button copies at once; the arrow beside it opens the menu with the statement
  // commands.
  btnCopy->setPopupMode(QToolButton::MenuButtonPopup);
  // mnuCopyClick picks its source by the focused list, so a click on this button must not take the
  // focus away. The same holds for the kind buttons.
  btnCopy->setFocusPolicy(Qt::NoFocus);
  connect(btnCopy, &QToolButton::clicked, this, Guarded([this](bool) { mnuCopyClick(); }));
  tolCmd->addWidget(btnCopy);
  btnExit = tolCmd->addAction(image(42), QStringLiteral("終了(&X)"));
  btnExit->setObjectName(QStringLiteral("btnExit"));
  connect(btnExit, &QAction::triggered, this, [this] { close(); });
  tolCmd->addSeparator();

  // The picture number is also the object type, as in LoadTables, so a button carries the same
  // icon as the items it turns on.
  const auto kindButton = [&](const char* name, const char* hint, int picture) {
    auto* button = new QToolButton(tolCmd);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(QString::fromUtf8(hint));
    button->setIcon(image(picture));
    button->setCheckable(true);
    button->setChecked(true);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    // The clicked signal comes from the user and not from setChecked, so the constructor and
    // chkButtonClick can set the state without starting a load.
    connect(button, &QToolButton::clicked, this,
            Guarded([this, button](bool) { chkButtonClick(button); }));
    tolCmd->addWidget(button);
    return button;
  };
  btnTable = kindButton("btnTable", "テーブル表示", ot::Table);
  btnView = kindButton("btnView", "ビュー表示", ot::View);
  btnMView = kindButton("btnMView", "マテリアライズドビュー表示", ot::MView);
  btnSynonym = kindButton("btnSynonym", "シノニム表示", ot::Synonym);

  cmbOwner = new TqoComboBox(this);
  cmbOwner->setObjectName(QStringLiteral("cmbOwner"));
  cmbOwner->SetStyle(csDropDownList);
  cmbOwner->setMaxVisibleItems(20);
  cmbOwner->setMinimumWidth(140);
  // The activated signal is sent for a choice by the user. A schema set in code goes through
  // SelectSchema, whose callers load the tables themselves.
  connect(cmbOwner, &QComboBox::activated, this, Guarded([this](int) { LoadTables(); }));

  lblFind = new QLabel(QStringLiteral("検索"), this);
  lblFind->setObjectName(QStringLiteral("lblFind"));
  txtFindTable = new TqoStrEdit(this);
  txtFindTable->setObjectName(QStringLiteral("txtFindTable"));
  txtFindColumn = new TqoStrEdit(this);
  txtFindColumn->setObjectName(QStringLiteral("txtFindColumn"));
  for (TqoStrEdit* edit : {txtFindTable, txtFindColumn}) {
    edit->WantReturns = false;
    // The filter sets the letter case when the edit gets the focus and starts the search on Enter.
    edit->installEventFilter(this);
  }
  lblFind->setBuddy(txtFindTable);

  lstTable = new QListWidget(this);
  lstTable->setObjectName(QStringLiteral("lstTable"));
  lstTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // TableListSQL has no ORDER BY; the order of the names comes from this setting.
  lstTable->setSortingEnabled(true);
  lstTable->setIconSize(QSize(16, 16));
  lstTable->setContextMenuPolicy(Qt::CustomContextMenu);
  lstTable->installEventFilter(this);
  // Emptying the list or moving the selection in code sends this signal as well. The flag keeps
  // such steps from running the column queries.
  connect(lstTable, &QListWidget::itemSelectionChanged, this, Guarded([this] {
            if (!FLoading) LoadColumns();
          }));

  lstColumn = new TqoListView(this);
  lstColumn->setObjectName(QStringLiteral("lstColumn"));
  // Two columns are shown, but LoadColumns gives a row two subitems: the type and then the
  // comment, which has no column and appears as the tooltip.
  lstColumn->AddColumn(QStringLiteral("名前"), 150);
  lstColumn->AddColumn(QStringLiteral("型"), kTypeWidth);
  lstColumn->SetReadOnly(true);
  lstColumn->SetMultiSelect(true);
  if (frmMain) lstColumn->SetSmallImages(frmMain->imgMain);
  lstColumn->setContextMenuPolicy(Qt::CustomContextMenu);
  // Resize is watched on the viewport, since its width is what remains for the columns beside a
  // scroll bar.
  lstColumn->viewport()->installEventFilter(this);
  // The copy key of a list is the browser's copy, not the list's own.
  lstColumn->installEventFilter(this);
  connect(lstColumn, &QAbstractItemView::clicked, this,
          Guarded([this](const QModelIndex&) { lstColumnClick(); }));
  for (QAbstractItemView* list :
       {static_cast<QAbstractItemView*>(lstTable), static_cast<QAbstractItemView*>(lstColumn)})
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& pos) {
      // Item views report this position in viewport coordinates, so the viewport has to do the
      // mapping.
      popField->popup(list->viewport()->mapToGlobal(pos));
    });

  auto* tablePane = new QWidget(this);
  auto* tableLayout = new QVBoxLayout(tablePane);
  tableLayout->setContentsMargins(0, 0, 0, 0);
  tableLayout->setSpacing(2);
  auto* findRow = new QHBoxLayout;
  findRow->setSpacing(4);
  findRow->addWidget(lblFind);
  findRow->addWidget(txtFindTable, 1);
  tableLayout->addLayout(findRow);
  tableLayout->addWidget(lstTable, 1);
  auto* columnPane = new QWidget(this);
  columnPane->setObjectName(QStringLiteral("pnlColumn"));
  auto* columnLayout = new QVBoxLayout(columnPane);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->setSpacing(2);
  columnLayout->addWidget(txtFindColumn);
  columnLayout->addWidget(lstColumn, 1);

  splField = new QSplitter(Qt::Horizontal, this);
  splField->setObjectName(QStringLiteral("splField"));
  splField->setChildrenCollapsible(false);
  splField->addWidget(tablePane);
  splField->addWidget(columnPane);
  // Extra width goes to the column pane; the table pane keeps its stretch factor of 0.
  splField->setStretchFactor(1, 1);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 4, 0);
  top->addWidget(tolCmd, 1);
  top->addWidget(cmbOwner);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addLayout(top);
  layout->addWidget(splField, 1);

  // The constructor connects these queries to the owner's database and sets the fixed statements.
  qryTable = new TFDQuery(this);
  qryColumn = new TFDQuery(this);
  qryIndex = new TFDQuery(this);
  qrySynonym = new TFDQuery(this);
}

// ---- Window place ----

void TfrmField::LoadWindowPlace() {
  // The starting size also serves as the default for Width and Height below when the stored key
  // lacks them.
  resize(520, 420);
  int tableWidth = 170;
  if (AppRegistry && AppRegistry->OpenKeyReadOnly(TqoForm::WindowSettingsKey(kWindowKey))) {
    const int state = AppRegistry->GetInteger(QStringLiteral("WindowState"), 0);
    const int w = AppRegistry->GetInteger(QStringLiteral("Width"), width());
    const int h = AppRegistry->GetInteger(QStringLiteral("Height"), height());
    tableWidth = AppRegistry->GetInteger(QStringLiteral("TableWidth"), tableWidth);
    AppRegistry->CloseKey();
    // A minimised browser comes back as a normal one.
    if (state == 2) setWindowState(Qt::WindowMaximized);
    // A maximised window skips the stored size, and zero or negative values are ignored.
    if (state != 2 && w > 0 && h > 0) resize(w, h);
  }
  // The window opens at the mouse pointer, moved up and left by the height of a title bar so that
  // the pointer lands close to its top left corner.
  if (!isMaximized()) {
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    move(QCursor::pos() - QPoint(caption, caption));
  }
  tableWidth = std::max(tableWidth, splField->handleWidth());
  // With a width of 520 and a table pane of 170 the column pane gets 350. It is given at least
  // 100, even if the stored table width is larger than the window.
  splField->setSizes({tableWidth, std::max(width() - tableWidth, 100)});
}

// The destructor calls this, so no exception may get out.
void TfrmField::SaveWindowPlace() noexcept {
  RunGuarded([this] {
    if (!AppRegistry || !AppRegistry->OpenKey(TqoForm::WindowSettingsKey(kWindowKey), true)) return;
    // 0 is normal, 1 minimised and 2 maximised; LoadWindowPlace acts on 2 alone.
    const int state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
    AppRegistry->WriteInteger(QStringLiteral("WindowState"), state);
    // Place and size are written for a normal window only, so closing a maximised one keeps the
    // last normal size.
    if (state == 0) {
      AppRegistry->WriteInteger(QStringLiteral("Left"), x());
      AppRegistry->WriteInteger(QStringLiteral("Top"), y());
      AppRegistry->WriteInteger(QStringLiteral("Width"), width());
      AppRegistry->WriteInteger(QStringLiteral("Height"), height());
    }
    AppRegistry->WriteInteger(QStringLiteral("TableWidth"),
                              std::max(splField->sizes().value(0), splField->handleWidth()));
    AppRegistry->CloseKey();
  });
}

// ---- Showing ----

void TfrmField::ShowFor(const QString& TableSchema, const QString& TableName) {
  // The owner may be gone by now, and without it there is no schema list to show.
  TfrmObject* owner = FOwner.data();
  if (!owner) return;
  const QString defaultSchema = owner->dbsMain->Params.Values(QStringLiteral("MetaDefSchema"));
  // Names are the catalog's own: a schema shown in another case than it has would find nothing.
  QStringList schemas;
  owner->GetSchemaInfo(schemas, false);
  {
    // Refilling the box changes its current entry; the blocker keeps its signals from listeners
    // until the schema is chosen below.
    const QSignalBlocker blocker(cmbOwner);
    cmbOwner->clear();
    cmbOwner->addItems(schemas);
  }
  // The default is chosen first, so it stays in place when TableSchema is empty or not in the
  // list.
  SelectSchema(defaultSchema);
  if (!TableSchema.isEmpty() && TableSchema.compare(cmbOwner->currentText(), Qt::CaseInsensitive))
    SelectSchema(TableSchema);
  LoadTables();
  // SelectTable searches just the loaded list, so each try needs its own LoadTables. The order is
  // the chosen schema, then public, then back to the default schema with no table selected.
  if (!TableName.isEmpty() && !SelectTable(TableName)) {
    SelectSchema(QStringLiteral("public"));
    LoadTables();
    if (!SelectTable(TableName)) {
      SelectSchema(defaultSchema);
      LoadTables();
    }
  }
  // A minimised window would stay minimised with show alone.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  lstTable->setFocus();
  if (lstTable->count() > 0 && lstTable->currentItem()) {
    lstTable->currentItem()->setSelected(true);
    // SelectTable made its selection while FLoading was set, so the columns have not been read
    // yet.
    LoadColumns();
  }
}

// An exact match wins, so with both Sales and sales present each can be reached; otherwise case is
// ignored. An unknown name leaves the current schema as it is. The tables are not reloaded here.
void TfrmField::SelectSchema(const QString& Name) {
  const QSignalBlocker blocker(cmbOwner);
  int index = cmbOwner->findText(Name, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0) index = cmbOwner->findText(Name, Qt::MatchFixedString);
  if (index >= 0) cmbOwner->setCurrentIndex(index);
}

// Searches like SelectSchema, first exactly and then without regard to case. If nothing is found
// the selection stays untouched and the caller gets false.
bool TfrmField::SelectTable(const QString& Name) {
  QList<QListWidgetItem*> found =
      lstTable->findItems(Name, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (found.isEmpty()) found = lstTable->findItems(Name, Qt::MatchFixedString);
  if (found.isEmpty()) return false;
  // Clearing and setting the selection would otherwise load columns in between. The guard resets
  // the flag on return, and loading is left to the caller.
  FLoading = true;
  const auto done = qScopeGuard([this] { FLoading = false; });
  lstTable->clearSelection();
  lstTable->setCurrentItem(found.first());
  found.first()->setSelected(true);
  return true;
}

// ---- Lists ----

void TfrmField::chkButtonClick(QToolButton* Sender) {
  // The button has already changed its state when clicked arrives. If that turned off the last
  // kind, it is turned on again, so at least one stays checked.
  if (!btnTable->isChecked() && !btnView->isChecked() && !btnMView->isChecked() &&
      !btnSynonym->isChecked())
    Sender->setChecked(true);
  LoadTables();
}

void TfrmField::LoadTables() {
  TWaitCursor cursor;
  FLoading = true;
  // Runs on the early return and on an exception from Open too; a flag left set would stop the
  // table list from loading columns.
  const auto done = qScopeGuard([this] {
    qryTable->Close();
    FLoading = false;
  });
  lstTable->clear();
  // The rows point into FColumns, so they go before the entries they refer to.
  lstColumn->ClearItems();
  FColumns.clear();
  const QString sql = TableListSQL(btnTable->isChecked(), btnView->isChecked(),
                                   btnMView->isChecked(), btnSynonym->isChecked());
  if (sql.isEmpty()) return;
  qryTable->SQL.SetText(sql);
  qryTable->ParamByName(QStringLiteral("SCHEMA")).SetAsString(cmbOwner->currentText());
  qryTable->Open();
  // Both sides are compared in lower case and anywhere in the name: " Ord " finds customer_orders.
  // An empty text lets all names through.
  const QString find = txtFindTable->text().trimmed().toLower();
  for (; !qryTable->Eof(); qryTable->Next()) {
    const QString name = qryTable->Fields()[0]->AsString();
    if (!find.isEmpty() && !name.toLower().contains(find)) continue;
    const int kind = NameToObjectType(qryTable->Fields()[1]->AsString());
    auto* item = new QListWidgetItem(name);
    item->setData(kKindRole, kind);
    if (frmMain) item->setIcon(frmMain->imgMain->Icon(kind));
    lstTable->addItem(item);
  }
}

// Walks the list from top to bottom, so copied names follow the order shown and not the order of
// the clicks.
QList<QListWidgetItem*> TfrmField::SelectedTables() const {
  QList<QListWidgetItem*> items;
  for (int i = 0; i < lstTable->count(); ++i)
    if (lstTable->item(i)->isSelected()) items << lstTable->item(i);
  return items;
}

void TfrmField::LoadColumns() {
  TfrmObject* owner = FOwner.data();
  const QList<QListWidgetItem*> tables = SelectedTables();
  // With no table selected it stops before the clearing below, and the columns shown so far
  // remain.
  if (!owner || tables.isEmpty()) return;
  TWaitCursor cursor;
  lstColumn->BeginUpdate();
  lstColumn->ClearItems();
  FColumns.clear();
  // Also runs when a query fails: the list is drawn again and the queries are closed. INSERT and
  // UPDATE are for one table, so their commands are enabled just for a single selection.
  const auto done = qScopeGuard([this, &tables] {
    qrySynonym->Close();
    qryIndex->Close();
    qryColumn->Close();
    lstColumn->EndUpdate();
    mnuCopyInsert->setEnabled(tables.size() == 1);
    mnuCopyUpdate->setEnabled(tables.size() == 1);
  });
  const bool several = tables.size() > 1;
  const QString find = txtFindColumn->text().trimmed().toLower();
  for (const QListWidgetItem* entry : tables) {
    // These two may turn into the synonym's target for the queries. The rows and FColumns keep
    // entry->text(), so copied text uses the name shown in the table list.
    QString schema = cmbOwner->currentText();
    QString table = entry->text();
    if (entry->data(kKindRole).toInt() == ot::Synonym) {
      qrySynonym->Params()[0].SetAsString(schema);
      qrySynonym->Params()[1].SetAsString(table);
      qrySynonym->Open();
      // If the synonym query gives no row, the chosen schema and the synonym's own name are used
      // as they are.
      if (!qrySynonym->Eof()) {
        schema = qrySynonym->Fields()[0]->AsString();
        table = qrySynonym->Fields()[1]->AsString();
      }
      qrySynonym->Close();
    }
    // Key columns are gathered before the columns are read, so each row can be given its icon at
    // once. Names from attname are unquoted, hence StripDoubleQuotes.
    QSet<QString> keys;
    qryIndex->Params()[0].SetAsString(schema);
    qryIndex->Params()[1].SetAsString(table);
    qryIndex->Open();
    for (; !qryIndex->Eof(); qryIndex->Next())
      keys.insert(StripDoubleQuotes(qryIndex->Fields()[0]->AsString()));
    qryIndex->Close();

    qryColumn->Params()[0].SetAsString(schema);
    qryColumn->Params()[1].SetAsString(table);
    qryColumn->Open();
    for (; !qryColumn->Eof(); qryColumn->Next()) {
      const QString name = qryColumn->FieldByName(QStringLiteral("attname"))->AsString();
      if (!find.isEmpty() && !name.toLower().contains(find)) continue;
      // With several tables the entry is marked as prefixed, which makes ColumnList put the alias
      // in front.
      FColumns.push_back({entry->text(), name, several});
      TqoListItem* item =
          lstColumn->AddItem(several ? entry->text() + QLatin1Char('.') + name : name);
      // The row keeps the address of the entry just added, so FColumns must be a container that
      // does not move its elements when it grows at the end.
      item->Data = &FColumns.back();
      item->SetImageIndex(keys.contains(name) ? ot::Index : -1);
      // The statement calls format_type without a modifier, so length or precision has to come
      // from atttypmod, passed separately.
      item->AddSubItem(
          FormatTypeName(qryColumn->Fields()[1]->AsString(),
                         qryColumn->FieldByName(QStringLiteral("atttypmod"))->AsInteger()));
      item->AddSubItem(qryColumn->FieldByName(QStringLiteral("description"))->AsString());
    }
    qryColumn->Close();
  }
}

void TfrmField::lstColumnClick() {
  // The focused row comes first, then the selected one. With neither, the empty text removes the
  // previous tooltip.
  const TqoListItem* item = lstColumn->ItemFocused();
  if (!item) item = lstColumn->Selected();
  // The column's comment, as its owner wrote it.
  setToolTip(item ? PlainToolTip(item->SubItem(1)) : QString());
}

// The entry belongs to FColumns and is valid until LoadTables or LoadColumns clears that list.
const TfrmField::TColumnRef* TfrmField::ColumnOf(int Row) const {
  const TqoListItem* item = lstColumn->Item(Row);
  return item ? static_cast<const TColumnRef*>(item->Data) : nullptr;
}

// ---- Copies ----

QString TfrmField::SchemaPrefix() const {
  // Names in the connection's default schema need no prefix. With public as the default, choosing
  // sales gives the quoted sales and a dot, while public gives an empty string.
  const QString schema = cmbOwner->currentText();
  if (!FOwner || schema == FOwner->dbsMain->Params.Values(QStringLiteral("MetaDefSchema")))
    return QString();
  return QuoteObjectName(schema) + QLatin1Char('.');
}

bool TfrmField::AskAliases(QHash<QString, QString>& Aliases) const {
  // Asks for one table after another and offers the table's own name as the alias. The first
  // refusal ends it with false, and the callers then copy nothing.
  for (const QListWidgetItem* entry : SelectedTables()) {
    QString alias = entry->text();
    if (!InputBoxCheck(QStringLiteral("別名の指定"),
                       entry->text() + QStringLiteral(" の別名を指定して下さい。"), alias, false,
                       {}))
      return false;
    // The key is the name shown in the list, the same one LoadColumns stores in TColumnRef, so
    // ColumnList can look it up.
    Aliases.insert(entry->text(), TrimBlanks(alias));
  }
  return true;
}

QString TfrmField::ColumnList(const QHash<QString, QString>& Aliases) const {
  QStringList columns;
  // Takes the selected rows only. No selection gives an empty string, which SELECT turns into *
  // and INSERT into a statement without a column list.
  for (const TqoListItem* item : lstColumn->SelectedItems()) {
    const auto* ref = static_cast<const TColumnRef*>(item->Data);
    if (!ref) continue;
    // With alias o for the table, column id becomes o. followed by the quoted name. For a single
    // table, or an empty alias, the name stands alone.
    const QString alias = ref->Prefixed ? Aliases.value(ref->Table) : QString();
    columns << (alias.isEmpty() ? QString() : alias + QLatin1Char('.')) +
                   QuoteObjectName(ref->Column);
  }
  return columns.join(QLatin1Char(','));
}

void TfrmField::CopyText(const QString& Text) const {
  QApplication::clipboard()->setText(Text);
}

void TfrmField::mnuCopyClick() {
  // The list that has the focus, also while the window itself is not the active one.
  const QWidget* focus = focusWidget();
  // From the table list come the quoted names joined by commas, without the schema.
  if (focus == lstTable) {
    QStringList names;
    for (const QListWidgetItem* entry : SelectedTables()) names << QuoteObjectName(entry->text());
    CopyText(names.join(QLatin1Char(',')));
    return;
  }
  // With the focus elsewhere, as in a find edit, the clipboard stays as it is.
  if (focus != lstColumn) return;
  QHash<QString, QString> aliases;
  if (SelectedTables().size() > 1 && !AskAliases(aliases)) return;
  CopyText(ColumnList(aliases));
}

void TfrmField::mnuCopySelectClick() {
  const QList<QListWidgetItem*> tables = SelectedTables();
  if (tables.isEmpty()) return;
  const QString prefix = SchemaPrefix();
  QHash<QString, QString> aliases;
  if (tables.size() > 1 && !AskAliases(aliases)) return;
  QStringList from;
  // An alias is written after the table name only if several tables are chosen, matching the
  // prefixes ColumnList gives: orders and items with o and i become orders o,items i before
  // quoting.
  for (const QListWidgetItem* entry : tables)
    from << prefix + QuoteObjectName(entry->text()) +
                (tables.size() > 1 ? QLatin1Char(' ') + aliases.value(entry->text()) : QString());
  QString columns = ColumnList(aliases);
  if (columns.isEmpty()) columns = QStringLiteral("*");
  CopyText(FormatSQL(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") +
                     from.join(QLatin1Char(','))));
}

void TfrmField::mnuCopyInsertClick() {
  const QList<QListWidgetItem*> tables = SelectedTables();
  // The test is needed besides the disabled command, since the command is set in LoadColumns and
  // stays enabled until that has run.
  if (tables.size() != 1) return;
  // No aliases are needed, as columns loaded for one table carry no prefix. Columns a and b give
  // (a,b), and the brackets after VALUES stay empty for the user to fill.
  const QString columns = ColumnList({});
  CopyText(FormatSQL(
      QStringLiteral("INSERT INTO ") + SchemaPrefix() + QuoteObjectName(tables.first()->text()) +
      (columns.isEmpty() ? QString() : QStringLiteral(" (") + columns + QLatin1Char(')')) +
      QStringLiteral(" VALUES()")));
}

void TfrmField::mnuCopyUpdateClick() {
  const QList<QListWidgetItem*> tables = SelectedTables();
  if (tables.size() != 1) return;
  QStringList entries;
  // Every selected column becomes a name with an equals sign and no value. Columns a and b give
  // two lines, a= and b= with a comma between them, before FormatSQL lays the text out.
  for (const TqoListItem* item : lstColumn->SelectedItems())
    if (const auto* ref = static_cast<const TColumnRef*>(item->Data))
      entries << QuoteObjectName(ref->Column) + QStringLiteral("= ");
  CopyText(FormatSQL(QStringLiteral("UPDATE ") + SchemaPrefix() +
                     QuoteObjectName(tables.first()->text()) + QStringLiteral(" SET\r\n") +
                     entries.join(QStringLiteral(",\r\n"))));
}

// ---- Events ----

bool TfrmField::event(QEvent* e) {
  // A reload runs the table list again with the current schema, buttons and find text. It empties
  // the column list as well, since LoadTables drops the old selection.
  if (e->type() == WM_RELOAD) {
    RunGuarded([this] { LoadTables(); });
    return true;
  }
  return QWidget::event(e);
}

bool TfrmField::eventFilter(QObject* watched, QEvent* e) {
  if (watched == lstColumn->viewport() && e->type() == QEvent::Resize) {
    // The name column takes what the type column leaves.
    const int width = lstColumn->viewport()->width() - kTypeWidth;
    // A viewport 350 wide leaves 180 for the name. At 190 or less the name column keeps the width
    // it had. The event is not consumed, so the viewport still handles its own resize.
    if (width > 20) lstColumn->setColumnWidth(0, width);
  }
  // The filter sees the key before the list does, and returning true keeps the list's own copy
  // from running as well. The watched list has the focus, so mnuCopyClick takes it as its source.
  if ((watched == lstTable || watched == lstColumn) && e->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(e)->matches(QKeySequence::Copy)) {
    RunGuarded([this] { mnuCopyClick(); });
    return true;
  }
  // Set at each focus rather than once, so a change of the option takes effect the next time the
  // edit is entered. The search ignores case either way.
  if ((watched == txtFindTable || watched == txtFindColumn) && e->type() == QEvent::FocusIn)
    static_cast<TqoStrEdit*>(watched)->SetCharCase(AppOption.UseLowerName ? ecNormal : ecLowerCase);
  if ((watched == txtFindTable || watched == txtFindColumn) && e->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(e);
    // Return on the main keys and Enter on the number pad are two different key codes.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter loads the list below the edit and goes no further.
      RunGuarded([this, watched] {
        if (watched == txtFindTable)
          LoadTables();
        else
          LoadColumns();
      });
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}
