// The query builder's table picker.
#include "sqltools/ftablelist.h"

#include "controls/commandtoolbar.h"
#include "controls/qostdctl.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "platform/ui/messages.h"
#include "services/qoreg.h"
#include "services/qosub_caption.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kSettings = QStringLiteral("TABLELIST");
// FillList stores the object-type code of each item under this role, and ItemType reads it back.
constexpr int kTypeRole = Qt::UserRole;

}  // namespace

// The picker lives on the stack, so its widgets can still be read after exec() returns, and its
// destructor stores the window settings on the way out. Everything that shapes the first query
// (kind buttons, connection, saved button states, schema) has to be set before FillList runs.
void TfrmTableList::ShowWindow(TfrmObject* AOwner, QStringList& TableList) {
  TfrmTableList form(AOwner, frmMain ? static_cast<QWidget*>(frmMain) : AOwner);
  const auto& p = AOwner->dbsMain->Params;
  form.setWindowTitle(
      QStringLiteral("表の選択 - ") +
      FormatWindowCaption(
          MakeRecParam(p.Values(QStringLiteral("Server")), p.Values(QStringLiteral("Database")),
                       p.Values(QStringLiteral("MetaDefSchema")), p.Values(QStringLiteral("Port")),
                       p.Values(QStringLiteral("User_Name")), p.Values(QStringLiteral("Password")),
                       QString(), QString(), QString()),
          0, false));
  if (frmMain && frmMain->imgMain) form.setWindowIcon(frmMain->imgMain->Icon(12));

  // Materialized views exist from 9.3, synonyms only on EnterpriseDB servers.
  const bool mview = AOwner->DBVer >= 90300;
  form.ShowKindButton(form.btnMView, mview);
  // A hidden button is also up, which keeps pg_synonym, a catalog of EnterpriseDB servers, out of
  // the query on other servers.
  form.ShowKindButton(form.btnSynonym, AOwner->g_bPostgresPlus);

  form.qryTable->SetConnection(AOwner->dbsMain);
  // Restores the table and view buttons, so it must come before FillList, which reads them.
  form.LoadWindowSettings();

  const TEditCharCase charCase = AppOption.UseLowerName ? ecNormal : ecLowerCase;
  form.cmbSchema->SetCharCase(charCase);
  form.txtFindTable->SetCharCase(charCase);

  QStringList schemas;
  AOwner->GetSchemaInfo(schemas, false);
  // The combo is connected through activated, which Qt emits only for a user's choice. Filling,
  // sorting and preselecting it here therefore run no query; the single FillList below does.
  form.cmbSchema->addItems(schemas);
  form.cmbSchema->model()->sort(0);
  SelectComboItem(form.cmbSchema, AOwner->dbsMain->Params.Values(QStringLiteral("MetaDefSchema")));

  form.FillList();
  form.exec();
  // FChosen is set by btnOkClick alone. Closing in another way, such as Esc or the exit button,
  // leaves TableList as the caller passed it; otherwise the names are added after its earlier
  // contents.
  if (form.FChosen) TableList << form.Chosen();
}

TfrmTableList::TfrmTableList(TfrmObject* AOwner, QWidget* Parent)
    : QDialog(Parent), FOwner(AOwner) {
  setObjectName(QStringLiteral("frmTableList"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setSizeGripEnabled(true);
  CreateComponents();
  resize(320, 420);
}

TfrmTableList::~TfrmTableList() {
  // The child widgets are destroyed later, by the base class destructors, so the list and the
  // buttons can still be read here.
  SaveWindowSettings();
}

void TfrmTableList::CreateComponents() {
  auto button = [this](QToolBar* Bar, const char* name, const QString& caption, int image) {
    auto* b = new QToolButton(Bar);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setAutoRaise(true);
    if (frmMain && frmMain->imgMain) b->setIcon(frmMain->imgMain->Icon(image));
    Bar->addWidget(b);
    return b;
  };
  pnlTop = new QWidget(this);
  pnlTop->setObjectName(QStringLiteral("pnlTop"));
  tolCmd = NewCommandToolBar(this, "tolCmd");
  btnOk = button(tolCmd, "btnOk", QStringLiteral("選択(&O)"), 15);
  btnOk->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnExit = button(tolCmd, "btnExit", QStringLiteral("終了(&X)"), 42);
  btnExit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(btnOk, &QToolButton::clicked, this, Guarded([this](bool) { btnOkClick(); }));
  connect(btnExit, &QToolButton::clicked, this, Guarded([this](bool) { btnExitClick(); }));

  tolOption = NewCommandToolBar(this, "tolOption");
  tolOption->setToolButtonStyle(Qt::ToolButtonIconOnly);
  auto kind = [&](const char* name, const QString& hint, int image) {
    QToolButton* b = button(tolOption, name, hint, image);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setCheckable(true);
    b->setChecked(true);
    // Connected to clicked rather than toggled: setChecked emits no clicked, so ShowKindButton,
    // LoadWindowSettings and chkButtonClick can change a button without starting a query.
    connect(b, &QToolButton::clicked, this, Guarded([this, b](bool) { chkButtonClick(b); }));
    return b;
  };
  btnTable = kind("btnTable", QStringLiteral("テーブル表示"), 45);
  btnView = kind("btnView", QStringLiteral("ビュー表示"), 47);
  btnMView = kind("btnMView", QStringLiteral("マテリアライズドビュー表示"), 61);
  btnSynonym = kind("btnSynonym", QStringLiteral("シノニム"), 60);

  auto* schemaLabel = new QLabel(QStringLiteral("スキーマ"), pnlTop);
  cmbSchema = new TqoComboBox(pnlTop);
  cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
  cmbSchema->SetStyle(csDropDownList);
  schemaLabel->setBuddy(cmbSchema);
  // The null sender tells chkButtonClick that no kind button was pressed, so it just refills the
  // list for the new schema.
  connect(cmbSchema, &QComboBox::activated, this,
          Guarded([this](int) { chkButtonClick(nullptr); }));
  auto* findLabel = new QLabel(QStringLiteral("検索"), pnlTop);
  txtFindTable = new TqoStrEdit(pnlTop);
  txtFindTable->setObjectName(QStringLiteral("txtFindTable"));
  txtFindTable->WantReturns = false;
  txtFindTable->installEventFilter(this);
  findLabel->setBuddy(txtFindTable);

  lstTable = new QListWidget(this);
  lstTable->setObjectName(QStringLiteral("lstTable"));
  lstTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Sorting moves an added item to its place by text, so row numbers follow the list's order and
  // not the query's.
  lstTable->setSortingEnabled(true);
  lstTable->setUniformItemSizes(true);
  lstTable->setIconSize(QSize(16, 16));
  connect(lstTable, &QListWidget::itemDoubleClicked, this,
          Guarded([this](QListWidgetItem*) { btnOkClick(); }));

  qryTable = new TFDQuery(this);
  qryTable->setObjectName(QStringLiteral("qryTable"));
  qryTable->UpdateOptions.ReadOnly = true;

  auto* bars = new QHBoxLayout;
  bars->setContentsMargins(0, 0, 0, 0);
  bars->setSpacing(0);
  bars->addWidget(tolCmd);
  bars->addWidget(tolOption);
  bars->addStretch(1);
  auto* fields = new QHBoxLayout;
  fields->setContentsMargins(4, 2, 4, 2);
  fields->addWidget(schemaLabel);
  fields->addWidget(cmbSchema, 1);
  fields->addWidget(findLabel);
  fields->addWidget(txtFindTable, 1);
  auto* top = new QVBoxLayout(pnlTop);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  top->addLayout(bars);
  top->addLayout(fields);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(pnlTop);
  layout->addWidget(lstTable, 1);
}

void TfrmTableList::ShowKindButton(QToolButton* Button, bool Shown) {
  // A button on a tool bar is shown and hidden through its action.
  for (QAction* action : tolOption->actions())
    if (tolOption->widgetForAction(action) == Button) action->setVisible(Shown);
  // FillList looks at the checked state and not at visibility, so a hidden button must be up. With
  // DBVer 90224, which is below 90300, the materialized view button is hidden and up, and 'm'
  // stays out of the query.
  Button->setChecked(Shown);
}

// Gives 0 for a row outside the list, where item() returns null.
int TfrmTableList::ItemType(int Row) const {
  const QListWidgetItem* item = lstTable->item(Row);
  return item ? item->data(kTypeRole).toInt() : 0;
}

void TfrmTableList::FillList() {
  const TWaitCursor cursor;
  lstTable->setUpdatesEnabled(false);
  // Runs on every way out, also when Open throws; without it the query would stay open and the
  // list would no longer repaint.
  const auto restore = qScopeGuard([this] {
    qryTable->Close();
    lstTable->setUpdatesEnabled(true);
  });
  lstTable->clear();

  // This list must not end up empty, since IN () is a syntax error in PostgreSQL; chkButtonClick
  // keeps the table or the view button down for that reason. The table button stands for three
  // relkind values. A kind added here also needs a branch in the CASE below, or its type name
  // comes back as NULL.
  QStringList kinds;
  if (btnTable->isChecked())
    kinds << QStringLiteral("'r'") << QStringLiteral("'t'") << QStringLiteral("'f'");
  if (btnView->isChecked()) kinds << QStringLiteral("'v'");
  if (btnMView->isChecked()) kinds << QStringLiteral("'m'");

  QStringList pieces = {
      QStringLiteral("SELECT  Cls.relname"),
      QStringLiteral(",        CASE"),
      QStringLiteral("          WHEN Cls.relkind = 'r' THEN 'TABLE'"),
      QStringLiteral("          WHEN Cls.relkind = 't' THEN 'TABLE'"),
      QStringLiteral("          WHEN Cls.relkind = 'f' THEN 'TABLE'"),
      QStringLiteral("          WHEN Cls.relkind = 'v' THEN 'VIEW'"),
      QStringLiteral("          WHEN Cls.relkind = 'm' THEN 'MATERIALIZED VIEW'"),
      QStringLiteral("        END               AS ObjType"),
      QStringLiteral("FROM    pg_catalog.pg_class          AS Cls"),
      QStringLiteral("LEFT JOIN pg_catalog.pg_namespace    AS Nms"),
      QStringLiteral("  ON  Cls.relnamespace    =   Nms.oid"),
      QStringLiteral("WHERE   Cls.relkind       IN  (") + kinds.join(QStringLiteral(", ")) + u')',
      QStringLiteral("AND     Nms.nspname       =   :OWNER"),
  };
  // UNION needs the same columns in both halves: the name, then the type name. Both halves filter
  // on OWNER, which is set once below, and ORDER BY has to follow the last half so that it sorts
  // the combined rows.
  if (btnSynonym->isChecked())
    pieces << QStringLiteral("UNION") << QStringLiteral("SELECT  Syn.synname")
           << QStringLiteral(",'SYNONYM'") << QStringLiteral("FROM    pg_synonym     AS Syn")
           << QStringLiteral("LEFT JOIN pg_catalog.pg_namespace AS Nms")
           << QStringLiteral("  ON  Syn.synnamespace =  Nms.oid")
           << QStringLiteral("WHERE   Nms.nspname    =  :OWNER");
  pieces << QStringLiteral("ORDER BY 1");
  QString sql;
  // A piece that starts with a comma is joined directly and the others get a blank in front, so
  // words never run together: "SELECT  Syn.synname", ",'SYNONYM'" and "FROM ..." become " SELECT
  // Syn.synname,'SYNONYM' FROM ...".
  for (const QString& piece : pieces) sql += piece.startsWith(u',') ? piece : u' ' + piece;
  qryTable->SQL.SetText(sql);
  qryTable->ParamByName(QStringLiteral("OWNER")).SetAsString(cmbSchema->currentText());
  qryTable->Open();
  // The search is done here and not in the SQL, so "%" and "_" are ordinary characters. "Ord"
  // becomes "ord" and finds "customer_orders"; an empty search text lets every name through.
  const QString find = TrimBlanks(txtFindTable->text()).toLower();
  for (; !qryTable->Eof(); qryTable->Next()) {
    const QString name = qryTable->Fields()[0]->AsString();
    if (!find.isEmpty() && !name.toLower().contains(find)) continue;
    const int type = NameToObjectType(qryTable->Fields()[1]->AsString());
    // Creating the item with the list as its parent inserts it at once and makes the list its
    // owner; the clear() of the next refill deletes it.
    auto* item = new QListWidgetItem(name, lstTable);
    item->setData(kTypeRole, type);
    // The type code is also the image index, so the order of the pictures in imgMain is tied to
    // the object-type codes.
    if (frmMain && frmMain->imgMain) item->setIcon(frmMain->imgMain->Icon(type));
  }
}

// Walks the rows instead of using selectedItems(), whose order Qt does not fix, so the result
// follows the list. With schema "public", the selected rows "items" and "orders" give
// "public.items" and "public.orders".
QStringList TfrmTableList::Chosen() const {
  QStringList chosen;
  const QString schema = cmbSchema->currentText();
  for (int row = 0; row < lstTable->count(); ++row) {
    const QListWidgetItem* item = lstTable->item(row);
    if (!item->isSelected()) continue;
    chosen << (schema.isEmpty() ? item->text() : schema + u'.' + item->text());
  }
  return chosen;
}

// A double click on an item ends up here too. With nothing selected the window still closes as
// chosen, but Chosen is then empty and the caller's list gains nothing.
void TfrmTableList::btnOkClick() {
  FChosen = true;
  done(QDialog::Accepted);
}

void TfrmTableList::btnExitClick() {
  done(QDialog::Rejected);
}

void TfrmTableList::chkButtonClick(QToolButton* Sender) {
  // The clicked button has already changed its state when this runs. If the view button is up and
  // the user releases the table button, both are up, so the table button is pushed down again
  // before the refill.
  if (Sender && !btnTable->isChecked() && !btnView->isChecked()) Sender->setChecked(true);
  FillList();
}

bool TfrmTableList::event(QEvent* e) {
  // A reload event repeats the query with the current buttons, schema and search text, and is not
  // passed on to QDialog.
  if (e->type() == WM_RELOAD) {
    RunGuarded([this] { FillList(); });
    return true;
  }
  return QDialog::event(e);
}

bool TfrmTableList::eventFilter(QObject* Watched, QEvent* E) {
  // Typing alone does not filter; the search starts with Enter on the main keys (Key_Return) or
  // the keypad (Key_Enter). Returning true ends the key press here, so the edit field does not get
  // it.
  if (Watched == txtFindTable && E->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(E)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      RunGuarded([this] { FillList(); });
      return true;
    }
  }
  return QDialog::eventFilter(Watched, E);
}

void TfrmTableList::LoadWindowSettings() {
  if (!AppRegistry || !AppRegistry->OpenKeyReadOnly(TqoForm::WindowSettingsKey(kSettings))) {
    // Without saved settings the window opens under the mouse pointer, its corner one title bar
    // height up and to the left. With the pointer at (500, 300) and a height of 30 it goes to
    // (470, 270).
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    move(QCursor::pos() - QPoint(caption, caption));
    return;
  }
  // A minimized window opens in the normal state.
  const int state = AppRegistry->GetInteger(QStringLiteral("WindowState"), 0);
  // SaveWindowSettings writes 2 for a maximized window. In that case the size and the buttons are
  // not read and keep the values they already have.
  if (state == 2) {
    setWindowState(Qt::WindowMaximized);
  } else {
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    move(QCursor::pos() - QPoint(caption, caption));
    const int width = AppRegistry->GetInteger(QStringLiteral("Width"), this->width());
    const int height = AppRegistry->GetInteger(QStringLiteral("Height"), this->height());
    // A stored size of zero or less is ignored and the constructor's size stays.
    if (width > 0 && height > 0) resize(width, height);
    btnTable->setChecked(AppRegistry->GetBool(QStringLiteral("ShowTable"), btnTable->isChecked()));
    btnView->setChecked(AppRegistry->GetBool(QStringLiteral("ShowView"), btnView->isChecked()));
  }
  AppRegistry->CloseKey();
}

void TfrmTableList::SaveWindowSettings() {
  if (!AppRegistry || !AppRegistry->OpenKey(TqoForm::WindowSettingsKey(kSettings), true)) return;
  const bool maximized = isMaximized();
  AppRegistry->WriteInteger(QStringLiteral("WindowState"), maximized ? 2 : 0);
  // Size and button states are written from a normal window only. After a maximized or minimized
  // one the registry keeps the earlier normal values, and a minimized window is stored with state
  // 0.
  if (!maximized && !isMinimized()) {
    AppRegistry->WriteInteger(QStringLiteral("Left"), x());
    AppRegistry->WriteInteger(QStringLiteral("Top"), y());
    AppRegistry->WriteInteger(QStringLiteral("Width"), width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), height());
    AppRegistry->WriteInteger(QStringLiteral("TableWidth"), lstTable->width());
    AppRegistry->WriteBool(QStringLiteral("ShowTable"), btnTable->isChecked());
    AppRegistry->WriteBool(QStringLiteral("ShowView"), btnView->isChecked());
  }
  AppRegistry->CloseKey();
}
