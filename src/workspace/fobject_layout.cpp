// The components of the connection window and their layout: the tree half with its tool bar,
// the splitter, and the list half with the find panel above the object list.
#include "controls/qocomctrls.h"
#include "controls/qolistdelegate.h"
#include "controls/qostdctl.h"
#include "controls/qostsbar.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "services/qohhelp.h"
#include "services/qosub_files.h"
#include "services/qosub_options.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// A picture of the main image list; none while there is no main window.
QIcon MainIcon(int index) {
  return frmMain ? frmMain->imgMain->Icon(index) : QIcon();
}

const TImageList* MainImages() {
  return frmMain ? frmMain->imgMain : nullptr;
}

// A flat tool button with a picture, appended to a row of buttons.
QToolButton* ToolButton(QWidget* bar, const char* name, int image, const char* hint,
                        bool checkable) {
  auto* button = new QToolButton(bar);
  button->setObjectName(QLatin1String(name));
  button->setIcon(MainIcon(image));
  button->setIconSize(QSize(16, 16));
  // Small square buttons: at the tree panel's width the schema box keeps room for its longest
  // entry.
  button->setFixedSize(22, 22);
  button->setToolTip(QString::fromUtf8(hint));
  button->setCheckable(checkable);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  static_cast<QBoxLayout*>(bar->layout())->addWidget(button);
  return button;
}

// A row of tool buttons that never hides a button behind an overflow arrow.
QWidget* ButtonRow(QWidget* parent, const char* name) {
  auto* row = new QWidget(parent);
  row->setObjectName(QLatin1String(name));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  return row;
}

void AddSeparator(QWidget* bar) {
  auto* line = new QFrame(bar);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setFixedWidth(4);
  static_cast<QBoxLayout*>(bar->layout())->addWidget(line);
}

TFDQuery* Query(QObject* owner, const char* name, TFDConnection* connection,
                bool catalogReads = false) {
  auto* query = new TFDQuery(owner);
  query->setObjectName(QLatin1String(name));
  query->SetConnection(connection);
  query->ResourceOptions.CatalogRead = catalogReads;
  return query;
}

}  // namespace

TfrmObject::TfrmObject(QWidget* parent) : QWidget(parent) {
  CreateComponents();
}

void TfrmObject::CreateComponents() {
  setObjectName(QStringLiteral("frmObject"));
  SetHelpContext(this, 10100);
  QFont face(QStringLiteral("ＭＳ ゴシック"));
  face.setPixelSize(13);
  setFont(face);
  resize(616, 561);
  setWindowIcon(MainIcon(94));

  dbsMain = new TFDConnection(this);
  dbsMain->setObjectName(QStringLiteral("dbsMain"));
  // A statement that runs on the side connection and waits for this connection's transaction:
  // the status bar says so (the statement may run on a worker thread).
  dbsMain->OnSideWait = [this](const QString& Message) {
    QMetaObject::invokeMethod(this, [Message] {
      if (frmMain) frmMain->MessagePanel()->SetText(Message);
    });
  };
  // A wait on the server that lasts shows its Esc hint in the status bar, and gives the bar back
  // when it ends (it is called on the user-interface thread).
  // (What the bar showed before is kept apart from whether it was kept: an empty bar reads as a
  // null text, which must not let the wait's own hint be kept, and given back, in its place.)
  dbsMain->OnWait = [before = std::optional<QString>()](const QString& Message) mutable {
    if (!frmMain) return;
    TStatusPanel* panel = frmMain->MessagePanel();
    if (!Message.isEmpty() && !before) before = panel->Text();
    panel->SetText(Message.isEmpty() ? before.value_or(QString()) : Message);
    if (Message.isEmpty()) before.reset();
    panel->repaint();
  };
  // A statement of this connection that lasts holds the windows working on it.
  dbsMain->WaitWindows = [this] { return WindowsWorkingFor(this); };
  // Whether the connection's transaction is open shows on the task button, as the access layer
  // reports it after each statement. A word from a job's thread arrives queued, possibly after a
  // later one told here (a job's read began the transaction, then a COMMIT run here ended it):
  // the sign shows the state last told, never the word as it arrives.
  connect(dbsMain, &TFDConnection::TransactionChanged, this,
          Guarded([this](bool) { ShowTransactionState(dbsMain->TransactionTold()); }));
  // Found on whatever thread used the connection; the windows learn it on theirs.
  dbsMain->OnLost = [this](const QString& Message) {
    QMetaObject::invokeMethod(
        this, [this, Message] { ConnectionLost(Message); }, Qt::QueuedConnection);
  };
  dbsBG = new TFDConnection(this);
  dbsBG->setObjectName(QStringLiteral("dbsBG"));
  dbsBG2 = new TFDConnection(this);
  dbsBG2->setObjectName(QStringLiteral("dbsBG2"));
  dbsTrace = new TFDConnection(this);
  dbsTrace->setObjectName(QStringLiteral("dbsTrace"));
  // The tree, the lists, the keep-alive and what the windows read through OpenSQL are the
  // program's own reads: bounded in time (TFDConnection::CatalogReadMilliseconds).
  qryExec = Query(this, "qryExec", dbsMain, true);
  qryObject = Query(this, "qryObject", dbsMain, true);
  qryObject2 = Query(this, "qryObject2", dbsMain, true);
  qryKeepAlive = Query(this, "qryKeepAlive", dbsMain, true);
  qryExecBG = Query(this, "qryExecBG", dbsBG);
  qrySQL1 = Query(this, "qrySQL1", dbsBG);
  qrySQL2 = Query(this, "qrySQL2", dbsBG);
  qryExecTrace = Query(this, "qryExecTrace", dbsTrace);

  tmrKeepAlive = new QTimer(this);
  tmrKeepAlive->setObjectName(QStringLiteral("tmrKeepAlive"));
  connect(tmrKeepAlive, &QTimer::timeout, this,
          Guarded([this](auto&&...) { tmrKeepAliveTimer(); }));

  mnuTool = new QMenu(QStringLiteral("オブジェクトリスト(&O)"), this);
  mnuTool->setObjectName(QStringLiteral("mnuTool"));
  // Joins the main window's menu bar between "編集" and "表示" while this window is active.
  TfrmMain::SetMenuGroup(mnuTool, 2);
  popTree = new QMenu(this);
  popTree->setObjectName(QStringLiteral("popTree"));

  spl1 = new QSplitter(Qt::Horizontal, this);
  spl1->setObjectName(QStringLiteral("spl1"));
  spl1->setChildrenCollapsible(false);
  CreateTreePanel();
  CreateObjectPanel();
  spl1->addWidget(pnlTree);
  spl1->addWidget(pnlObject);
  spl1->setStretchFactor(0, 0);
  spl1->setStretchFactor(1, 1);
  spl1->setSizes({259, 616 - 259});

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(spl1);

  CreateActions();
  ConnectEvents();
}

void TfrmObject::CreateTreePanel() {
  pnlTree = new QWidget;
  pnlTree->setObjectName(QStringLiteral("pnlTree"));
  pnlTree->setMinimumWidth(30);

  pnlTool = ButtonRow(pnlTree, "pnlTool");
  btnTree1 =
      ToolButton(pnlTool, "btnTree1", 75, "スキーマ→オブジェクト順に表示", /*checkable=*/true);
  btnTree2 =
      ToolButton(pnlTool, "btnTree2", 76, "オブジェクト→スキーマ順に表示", /*checkable=*/true);
  auto* order = new QButtonGroup(pnlTool);
  order->setExclusive(true);
  order->addButton(btnTree1);
  order->addButton(btnTree2);
  btnTree1->setChecked(true);
  AddSeparator(pnlTool);
  btnLevel0 = ToolButton(pnlTool, "btnLevel0", 94, "データベース選択時にオブジェクト一覧を表示する",
                         /*checkable=*/true);
  btnLevel1 = ToolButton(pnlTool, "btnLevel1", 95, "スキーマ選択時に従属オブジェクトを表示する",
                         /*checkable=*/true);

  pnlName = new QWidget(pnlTool);
  pnlName->setObjectName(QStringLiteral("pnlName"));
  auto* name = new QHBoxLayout(pnlName);
  name->setContentsMargins(2, 0, 0, 0);
  name->setSpacing(2);
  lblOwner = new QLabel(QStringLiteral("表示"), pnlName);
  lblOwner->setObjectName(QStringLiteral("lblOwner"));
  cmbTree = new TqoComboBox(pnlName);
  cmbTree->setObjectName(QStringLiteral("cmbTree"));
  cmbTree->SetStyle(csDropDownList);
  cmbTree->addItems({QStringLiteral("すべてのスキーマ"), QStringLiteral("ログインスキーマ"),
                     QStringLiteral("設定")});
  cmbTree->setCurrentIndex(0);
  // The box gives way when the tree panel is narrow.
  cmbTree->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cmbTree->setMinimumContentsLength(4);
  name->addWidget(lblOwner);
  name->addWidget(cmbTree, 1);
  static_cast<QBoxLayout*>(pnlTool->layout())->addWidget(pnlName, 1);

  lstTree = new TqoTreeView(pnlTree);
  lstTree->setObjectName(QStringLiteral("lstTree"));
  lstTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstTree->SetImages(MainImages());
  lstTree->setIndentation(19);
  lstTree->setContextMenuPolicy(Qt::CustomContextMenu);

  auto* column = new QVBoxLayout(pnlTree);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(pnlTool);
  column->addWidget(lstTree, 1);
}

namespace {

// Highlights only the caption of a selected row unless whole rows are to be shown selected;
// the selection itself is always by row.
class TCaptionSelectDelegate : public TqoListDelegate {
 public:
  using TqoListDelegate::TqoListDelegate;
  bool RowSelect = true;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    TqoListDelegate::initStyleOption(option, index);
    if (!RowSelect && index.column() > 0) option->state &= ~QStyle::State_Selected;
  }
};

}  // namespace

void TfrmObject::CreateObjectPanel() {
  pnlObject = new QWidget;
  pnlObject->setObjectName(QStringLiteral("pnlObject"));

  pnlFind = new QWidget(pnlObject);
  pnlFind->setObjectName(QStringLiteral("pnlFind"));
  QWidget* findBar = ButtonRow(pnlFind, "tolFind");
  btnWhere = ToolButton(findBar, "btnWhere", 23, "オブジェクト名検索", /*checkable=*/false);
  // Bound to the full-text search action, which comes with the window's actions.
  btnGrep = ToolButton(findBar, "btnGrep", 24, "", /*checkable=*/false);
  cmbFind = new TqoComboBox(pnlFind);
  cmbFind->setObjectName(QStringLiteral("cmbFind"));
  cmbFind->setMaxVisibleItems(20);
  cmbFind->SetCharCase(ecLowerCase);
  auto* find = new QHBoxLayout(pnlFind);
  find->setContentsMargins(0, 1, 2, 1);
  find->setSpacing(2);
  find->addWidget(findBar);
  find->addWidget(cmbFind, 1);
  pnlFind->hide();

  lstObject = new TqoListView(pnlObject);
  lstObject->setObjectName(QStringLiteral("lstObject"));
  lstObject->SetReadOnly(true);
  lstObject->SetMultiSelect(true);
  lstObject->setDragEnabled(true);
  lstObject->setDragDropMode(QAbstractItemView::DragOnly);
  lstObject->SetSmallImages(MainImages());
  lstObject->setItemDelegate(new TCaptionSelectDelegate(lstObject));
  // The selection stays visible while another control has the focus.
  QPalette palette = lstObject->palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  lstObject->setPalette(palette);

  auto* column = new QVBoxLayout(pnlObject);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(pnlFind);
  column->addWidget(lstObject, 1);
}

void TfrmObject::ApplyListOptions() {
  // The list style the main window's view menu has chosen.
  if (frmMain && frmMain->mnuDispList) lstObject->SetListStyle(frmMain->mnuDispList->isChecked());
  pnlFind->setVisible(AppOption.Find);
  if (auto* delegate = dynamic_cast<TCaptionSelectDelegate*>(lstObject->itemDelegate()))
    delegate->RowSelect = AppOption.RowSelect;
  lstObject->viewport()->update();
  cmbFind->SetCharCase(AppOption.UseLowerName ? ecNormal : ecLowerCase);
  QStringList history;
  LoadWhereConditions(QStringLiteral("%"), QStringLiteral("%"), history);
  cmbFind->clear();
  cmbFind->addItems(history);
  cmbFind->setCurrentIndex(-1);
}
