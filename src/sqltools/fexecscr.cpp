// The script runner: its window, the script list, the folder and file picker, dropped files and
// the window settings.
#include "sqltools/fexecscr.h"

#include "controls/commandtoolbar.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "controls/qostsbar.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "platform/ui/icons.h"
#include "platform/ui/plaintext.h"
#include "services/qohhelp.h"
#include "services/qoreg.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "workspace/connselector.h"
#include "workspace/fddlwindow.h"
#include "workspace/fmain.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kTitle = QStringLiteral("スクリプト実行");
const QString kSettings = QStringLiteral("EXECSCRIPT");
// Item data roles. kMarkRole sits on the entries of lstScript; kPathRole and kFolderRole sit on
// column 0 of the rows in lstFile, where OpenFolder writes them.
constexpr int kMarkRole = Qt::UserRole + 1;
constexpr int kPathRole = Qt::UserRole + 2;
constexpr int kFolderRole = Qt::UserRole + 3;

// Gives the local paths among the dropped URLs and skips the others. Null data or data without
// URLs gives an empty list, which the drag and drop handlers take as nothing to accept.
QStringList DroppedFiles(const QMimeData* Data) {
  QStringList files;
  if (!Data || !Data->hasUrls()) return files;
  for (const QUrl& url : Data->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

// Puts a caption and a control side by side. Control may arrive with another parent: it is moved
// into the new panel, which owns it from then on, and it takes all the spare width.
QWidget* LabelledPanel(QWidget* Parent, const char* Name, const QString& Caption,
                       QWidget* Control) {
  auto* panel = new QWidget(Parent);
  panel->setObjectName(QLatin1String(Name));
  auto* label = new QLabel(Caption, panel);
  label->setBuddy(Control);
  Control->setParent(panel);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(4, 0, 4, 0);
  layout->addWidget(label);
  layout->addWidget(Control, 1);
  return panel;
}

}  // namespace

// Builds the form in dependent steps: the connection list is filled, cmbDBNameChange binds the
// form to the selected entry, and then the schema and the folder are set before the window shows.
TfrmExecScript* TfrmExecScript::ShowWindow(TfrmObject* AOwner) {
  auto* form = new TfrmExecScript(frmMain ? static_cast<QWidget*>(frmMain) : AOwner);
  form->CreateTaskButton();
  form->SetWindowImage(11);
  CopyConnectionList(form->cmbDBName, AOwner);
  // Filling the combo box from code does not emit activated, so the handler is called by hand
  // here. It sets the owner form that the next line asks for.
  form->cmbDBNameChange();
  const QString schema = form->CurrentSchemaOf(form->OwnerForm());
  // Replaces the default schema that cmbDBNameChange has just entered; when no current schema is
  // known, that default stays.
  if (!schema.isEmpty()) form->cmbSchema->setEditText(schema);
  if (!AppOption.ScrExecDir.isEmpty()) form->OpenFolder(AppOption.ScrExecDir);
  // OpenFolder leaves FFolder empty when the configured folder is blank, absent or unreadable, so
  // this test covers those cases as well as a missing option.
  if (form->FFolder.isEmpty()) form->OpenFolder(DocumentsDir);
  form->Show();
  if (QMdiSubWindow* sub = form->MdiWindow())
    connect(sub, &QMdiSubWindow::windowStateChanged, form,
            Guarded([form](Qt::WindowStates before, Qt::WindowStates now) {
              // Both states are compared because the signal also comes when the window is
              // maximised or minimised; the schema handling of Deactivate must run just on the
              // step from active to inactive.
              if (before.testFlag(Qt::WindowActive) && !now.testFlag(Qt::WindowActive))
                form->Deactivate();
            }));
  return form;
}

TfrmExecScript::TfrmExecScript(QWidget* AOwner) : TqoForm(AOwner) {
  setObjectName(QStringLiteral("frmExecScript"));
  setWindowTitle(kTitle);
  setAcceptDrops(true);
  SetHelpContext(this, 30200);
  // The actions must exist before the components, since the menu, the toolbar and the "≪" button
  // are built from them.
  CreateActions();
  CreateComponents();
  resize(898, 560);
  InitForm();
  // The log is plain text whatever SQL it quotes (the shared settings have just coloured it).
  ddlwindow::ApplyPlainTextSettings(txtLog);
}

TfrmExecScript::~TfrmExecScript() = default;

void TfrmExecScript::CreateActions() {
  // Takes the member pointer by reference, so the call itself fills the field. An image of -1
  // means no icon, as for "≪", which shows its caption instead.
  auto action = [this](QAction*& target, const char* name, const QString& caption,
                       const QString& hint, int image) {
    target = new QAction(caption, this);
    target->setObjectName(QLatin1String(name));
    target->setToolTip(hint);
    target->setStatusTip(hint);
    if (frmMain && image >= 0) frmMain->SetImageIndex(target, image);
  };
  action(actExec, "actExec", QStringLiteral("実行(&E)"),
         QStringLiteral("選択したスクリプトファイルを実行します。"), 28);
  action(actSelect, "actSelect", QStringLiteral("≪"),
         QStringLiteral("選択中のスクリプトを実行予定リストに追加します。"), -1);
  action(actUp, "actUp", QStringLiteral("上に移動"),
         QStringLiteral("選択したスクリプトファイルを上に移動します。"), 35);
  action(actDown, "actDown", QStringLiteral("下に移動"),
         QStringLiteral("選択したスクリプトファイルを下に移動します。"), 36);
  action(actDelete, "actDelete", QStringLiteral("削除"),
         QStringLiteral("選択したスクリプトファイルを実行予定リストより削除します。"), 41);
  action(actExit, "actExit", QStringLiteral("終了(&X)"), QStringLiteral("画面を閉じます。"), 42);
  // While the scripts run it asks, as the close box does.
  SetCloseCommand(actExit);
  connect(actExec, &QAction::triggered, this, Guarded([this](bool) { actExecExecute(); }));
  connect(actSelect, &QAction::triggered, this, Guarded([this](bool) { actSelectExecute(); }));
  connect(actUp, &QAction::triggered, this, Guarded([this](bool) { actUpExecute(); }));
  connect(actDown, &QAction::triggered, this, Guarded([this](bool) { actDownExecute(); }));
  connect(actDelete, &QAction::triggered, this, Guarded([this](bool) { actDeleteExecute(); }));
  connect(actExit, &QAction::triggered, this, Guarded([this](bool) { Close(); }));
}

void TfrmExecScript::CreateComponents() {
  mnuTool = new QMenuBar(this);
  mnuTool->setObjectName(QStringLiteral("mnuTool"));
  // Keeps the menu inside this window on platforms that would otherwise move it to a menu bar
  // shared by the whole desktop.
  mnuTool->setNativeMenuBar(false);
  mnuScript = mnuTool->addMenu(QStringLiteral("スクリプト実行(&O)"));
  mnuScript->setObjectName(QStringLiteral("mnuScript"));
  mnuScript->addAction(actExec);

  tolCmd = NewCommandToolBar(this, "tolCmd");
  tolCmd->addActions({actExec, actUp, actDown, actDelete, actExit});

  cmbDBName = new QComboBox(this);
  cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
  cmbDBName->setEditable(false);
  cmbDBName->setMinimumWidth(240);
  // activated reports a choice made by the user and not a change made by code, so refilling the
  // list does not switch the connection by itself.
  connect(cmbDBName, &QComboBox::activated, this, Guarded([this](int) { cmbDBNameChange(); }));
  cmbSchema = new TqoComboBox(this);
  cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
  cmbSchema->SetStyle(csDropDown);
  cmbSchema->SetCharCase(ecLowerCase);
  cmbSchema->setMinimumWidth(140);
  connect(cmbSchema, &QComboBox::activated, this, Guarded([this](int) { cmbSchemaSelect(); }));
  // The schema names are read when the list drops down, so they are fresh for the current owner
  // form. Without an owner form the old entries stay.
  connect(cmbSchema, &TqoComboBox::DropDown, this, Guarded([this] {
            TfrmObject* owner = OwnerForm();
            if (!owner) return;
            QStringList names;
            owner->GetSchemaInfo(names, false);
            // Clearing the combo box would also lose what the user typed, so the text is kept
            // aside and put back. The blocker stops the refill from being reported as a change.
            const QString text = cmbSchema->currentText();
            const QSignalBlocker blocker(cmbSchema);
            cmbSchema->clear();
            cmbSchema->addItems(names);
            cmbSchema->setEditText(text);
          }));
  auto* connection = new QWidget(this);
  auto* row = new QHBoxLayout(connection);
  row->setContentsMargins(0, 2, 0, 2);
  row->addWidget(LabelledPanel(connection, "pnlDB", QStringLiteral("　データベース"), cmbDBName),
                 3);
  row->addWidget(LabelledPanel(connection, "pnlSchema", QStringLiteral("　スキーマ"), cmbSchema),
                 1);

  lstScript = new QListWidget(this);
  lstScript->setObjectName(QStringLiteral("lstScript"));
  lstScript->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The list has its keys handled in eventFilter: Delete removes the selected entries and Enter
  // opens them.
  lstScript->installEventFilter(this);
  connect(lstScript, &QListWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
  connect(lstScript, &QListWidget::itemDoubleClicked, this,
          Guarded([this](QListWidgetItem*) { OpenSelectedScripts(); }));

  btnSelect = new QToolButton(this);
  btnSelect->setObjectName(QStringLiteral("btnSelect"));
  // The button takes its caption, hint and enabled state from the action, so UpdateActions has to
  // set the action alone.
  btnSelect->setDefaultAction(actSelect);
  btnSelect->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

  auto* picker = new QWidget(this);
  auto* location = new QLabel(QStringLiteral("ファイルの場所"), picker);
  cmbFolder = new QComboBox(picker);
  cmbFolder->setObjectName(QStringLiteral("cmbFolder"));
  cmbFolder->setEditable(false);
  // The visible text is just a folder's own name; the full path to open travels in the item data.
  connect(cmbFolder, &QComboBox::activated, this,
          Guarded([this](int index) { OpenFolder(cmbFolder->itemData(index).toString()); }));
  lstFile = new QTreeWidget(picker);
  lstFile->setObjectName(QStringLiteral("lstFile"));
  lstFile->setColumnCount(4);
  lstFile->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("サイズ"),
                            QStringLiteral("種類"), QStringLiteral("更新日時")});
  lstFile->setRootIsDecorated(false);
  lstFile->setItemsExpandable(false);
  lstFile->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Clicks on the header go to lstFileColumnClick. The tree's own sorting stays off, because
  // OpenFolder orders the entries before it adds them and has to keep folders on top.
  lstFile->header()->setSectionsClickable(true);
  lstFile->header()->resizeSection(0, 200);
  lstFile->installEventFilter(this);
  connect(lstFile->header(), &QHeaderView::sectionClicked, this,
          Guarded([this](int column) { lstFileColumnClick(column); }));
  connect(lstFile, &QTreeWidget::itemDoubleClicked, this,
          Guarded([this](QTreeWidgetItem* item, int) { lstFileOpen(item); }));
  connect(lstFile, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
  auto* pickerLayout = new QVBoxLayout(picker);
  pickerLayout->setContentsMargins(0, 0, 0, 0);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(location);
  folderRow->addWidget(cmbFolder, 1);
  pickerLayout->addLayout(folderRow);
  pickerLayout->addWidget(lstFile, 1);

  auto* middle = new QWidget(this);
  auto* middleLayout = new QVBoxLayout(middle);
  middleLayout->setContentsMargins(2, 0, 2, 0);
  middleLayout->addWidget(btnSelect);

  splList = new QSplitter(Qt::Horizontal, this);
  splList->setObjectName(QStringLiteral("splList"));
  splList->setChildrenCollapsible(false);
  splList->addWidget(lstScript);
  splList->addWidget(middle);
  splList->addWidget(picker);

  txtLog = new TqoMemo(this);
  txtLog->setObjectName(QStringLiteral("txtLog"));
  txtLog->SetReadOnly(true);
  if (frmMain) txtLog->CaretPosBar = frmMain->stsMain;

  splLog = new QSplitter(Qt::Vertical, this);
  splLog->setObjectName(QStringLiteral("splLog"));
  splLog->setChildrenCollapsible(false);
  splLog->addWidget(splList);
  splLog->addWidget(txtLog);

  qryScript = new TFDQuery(this);
  qryScript->setObjectName(QStringLiteral("qryScript"));
  // Keeps the query from making parameters out of names that follow a colon in the script text.
  qryScript->ResourceOptions.ParamCreate = false;
  qryScript->ResourceOptions.UserScript = true;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(mnuTool);
  layout->addWidget(tolCmd);
  layout->addWidget(connection);
  layout->addWidget(splLog, 1);
  // Reads both lists and the actions, so it comes after all of them are created. With both lists
  // empty it disables everything but the exit command.
  UpdateActions();
}

// Widens the toolbar buttons on the first show. Show events come again whenever the window
// reappears, and FShown keeps the work to one time.
void TfrmExecScript::showEvent(QShowEvent* e) {
  TqoForm::showEvent(e);
  if (FShown) return;
  FShown = true;
  for (QAction* action : tolCmd->actions())
    if (auto* button = qobject_cast<QToolButton*>(tolCmd->widgetForAction(action)))
      button->setMinimumWidth(78);
}

// Derives the enabled state of the commands from the two lists. Selection signals call it, but
// methods that add or remove entries must call it too, because the number of entries can change
// without a selection signal.
void TfrmExecScript::UpdateActions() {
  const int selected = int(lstScript->selectedItems().size());
  // Running depends on the list having entries, not on a selection.
  actExec->setEnabled(lstScript->count() > 0);
  actDelete->setEnabled(selected > 0);
  actUp->setEnabled(selected == 1);
  actDown->setEnabled(selected == 1);
  // One selected file is enough. With a folder and a file selected the command is enabled, and
  // actSelectExecute then leaves the folder out.
  bool files = false;
  for (const QTreeWidgetItem* item : lstFile->selectedItems())
    files = files || !item->data(0, kFolderRole).toBool();
  actSelect->setEnabled(files);
}

// ---- the connection ----

void TfrmExecScript::cmbDBNameChange() {
  TfrmObject* connection = SelectedConnection(cmbDBName);
  // With no connection behind the selected entry, the form keeps its present owner, captions and
  // schema.
  if (!connection) return;
  // Has to come before SetOwnerForm, while the form still refers to the previous connection, whose
  // schema is the one to give back.
  RestoreConnectionSchema();
  SetOwnerForm(connection);
  setWindowTitle(ConnectionCaption(kTitle, connection));
  SetTaskCaption(ConnectionTaskCaption(kTitle, connection));
  cmbSchema->setEditText(connection->dbsMain->Params.Values(QStringLiteral("MetaDefSchema")));
  // A window that is already active gets no new activation when its connection changes, so
  // Activate is called directly. In an inactive window this waits until the user goes there.
  if (frmMain && MdiWindow() && frmMain->MdiArea()->activeSubWindow() == MdiWindow()) Activate();
}

void TfrmExecScript::DBChange(QObject* /*Sender*/) {
  // A false result from the refresh closes the window.
  if (!RefreshConnectionList(cmbDBName)) Close();
}

// ---- the script list ----

QStringList TfrmExecScript::Scripts() const {
  // The text of an entry is its path, so the list widget is the one place where the scripts and
  // their order are kept.
  QStringList paths;
  for (int i = 0; i < lstScript->count(); ++i) paths << lstScript->item(i)->text();
  return paths;
}

bool TfrmExecScript::Marked(int Row) const {
  const QListWidgetItem* item = lstScript->item(Row);
  // A row outside the list gives a null item and counts as unmarked, as does an entry whose mark
  // was never set.
  return item && item->data(kMarkRole).toBool();
}

void TfrmExecScript::SetMark(int Row, bool Value) {
  if (QListWidgetItem* item = lstScript->item(Row)) item->setData(kMarkRole, Value);
}

// Takes a copy so that sorting leaves the caller's list alone. Just the new files are sorted; they
// go below the existing entries, and duplicates are kept. With b.sql listed, adding c.sql and
// a.sql gives b, a, c.
void TfrmExecScript::AddScripts(QStringList Files) {
  std::sort(Files.begin(), Files.end());
  lstScript->addItems(Files);
  UpdateActions();
}

// The order of the selected rows does not matter here, because AddScripts sorts the paths.
void TfrmExecScript::actSelectExecute() {
  QStringList files;
  for (const QTreeWidgetItem* item : lstFile->selectedItems())
    if (!item->data(0, kFolderRole).toBool()) files << item->data(0, kPathRole).toString();
  AddScripts(files);
}

void TfrmExecScript::actUpExecute() {
  MoveSelected(-1);
}

void TfrmExecScript::actDownExecute() {
  MoveSelected(1);
}

// Moves the one selected entry by Delta rows, -1 for up and 1 for down. Several selected rows give
// a warning, and a move past either end does nothing: in a list of three, row 2 plus 1 is 3, which
// equals the count.
void TfrmExecScript::MoveSelected(int Delta) {
  const QList<QListWidgetItem*> selected = lstScript->selectedItems();
  if (selected.size() > 1) {
    ShowMessageBox(QStringLiteral("同時に複数行を移動する事は出来ません。１行だけ選択して下さい。"),
                   MB_ICONWARNING);
    return;
  }
  if (selected.size() != 1) return;
  const int row = lstScript->row(selected.constFirst());
  const int other = row + Delta;
  if (other < 0 || other >= lstScript->count()) return;
  // Taking the item out passes its ownership here until it is inserted again, and the mark moves
  // along with it. The target index needs no correction: moving row 1 of three down leaves two
  // rows, and inserting at 2 appends it as the last.
  QListWidgetItem* item = lstScript->takeItem(row);
  lstScript->insertItem(other, item);
  // Removal drops the selection; selecting the entry again lets the user move it further with
  // repeated commands.
  lstScript->setCurrentItem(item);
  item->setSelected(true);
}

void TfrmExecScript::actDeleteExecute() {
  // Goes from the bottom up because a removal shifts the rows below it. takeItem does not free the
  // entry, hence the delete.
  for (int row = lstScript->count() - 1; row >= 0; --row)
    if (lstScript->item(row)->isSelected()) delete lstScript->takeItem(row);
  UpdateActions();
}

void TfrmExecScript::OpenSelectedScripts() {
  for (const QListWidgetItem* item : lstScript->selectedItems())
    QDesktopServices::openUrl(QUrl::fromLocalFile(item->text()));
}

void TfrmExecScript::WMDropFiles(const QStringList& Files) {
  AddScripts(Files);
}

void TfrmExecScript::dragEnterEvent(QDragEnterEvent* e) {
  // Without acceptance at this point Qt would not deliver the drop, so the same file test decides
  // here and in dropEvent.
  if (!DroppedFiles(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void TfrmExecScript::dropEvent(QDropEvent* e) {
  const QStringList files = DroppedFiles(e->mimeData());
  if (files.isEmpty()) return;
  e->acceptProposedAction();
  RunGuarded([&] { WMDropFiles(files); });
}

// ---- the picker ----

bool TfrmExecScript::OpenFolder(const QString& Folder) {
  const QDir dir(Folder);
  // Refuses before anything is changed, so the previous folder stays on show. The empty text needs
  // its own test: QDir takes it as the current directory, which would pass the other two.
  if (Folder.isEmpty() || !dir.exists() || !dir.isReadable()) return false;
  FFolder = dir.absolutePath();
  {
    const QSignalBlocker blocker(cmbFolder);
    cmbFolder->clear();
    QDir up(FFolder);
    // Collects the folder and its parents with the root first, so the combo box offers the way up.
    // For /home/sql the chain is /, /home, /home/sql.
    QStringList chain{FFolder};
    while (up.cdUp()) chain.prepend(up.absolutePath());
    for (const QString& path : chain) {
      const QString name = QDir(path).dirName();
      // The root has no name of its own, so its path is shown instead.
      cmbFolder->addItem(name.isEmpty() ? path : name, path);
    }
    cmbFolder->setCurrentIndex(cmbFolder->count() - 1);
    cmbFolder->setToolTip(PlainToolTip(QDir::toNativeSeparators(FFolder)));
  }
  QFileInfoList entries =
      dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Readable);
  // -1 means that no header was clicked yet and sorts by name, like column 0.
  const int column = FSortColumn < 0 ? 0 : FSortColumn;
  const bool descending = FSortDescending;
  std::stable_sort(entries.begin(), entries.end(),
                   [column, descending](const QFileInfo& a, const QFileInfo& b) {
                     // Returns before the direction is applied, so folders stay on top in
                     // descending order as well.
                     if (a.isDir() != b.isDir()) return a.isDir();  // folders first
                     int order = 0;
                     switch (column) {
                       case 1:
                         order = a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
                         break;
                       case 2:
                         order = a.suffix().compare(b.suffix(), Qt::CaseInsensitive);
                         break;
                       case 3:
                         order = a.lastModified() < b.lastModified()
                                     ? -1
                                     : (a.lastModified() > b.lastModified() ? 1 : 0);
                         break;
                       default:
                         break;
                     }
                     // Equal values fall back to the name, which is also how the name column
                     // itself is sorted, since its case leaves order at 0.
                     if (order == 0)
                       order = a.fileName().compare(b.fileName(), Qt::CaseInsensitive);
                     // Equal names give false in both directions, as the sort requires of its
                     // comparison.
                     return descending ? order > 0 : order < 0;
                   });
  lstFile->clear();
  for (const QFileInfo& info : entries) {
    auto* item = new QTreeWidgetItem(lstFile);
    item->setText(0, info.fileName());
    // Rounds up to whole kilobytes: 1 byte gives 1024 / 1024 = 1 KB, 1025 bytes give 2 KB, and an
    // empty file gives 0 KB. Folders show no size.
    item->setText(1, info.isDir()
                         ? QString()
                         : QString::number((info.size() + 1023) / 1024) + QStringLiteral(" KB"));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(2, info.isDir() ? QStringLiteral("フォルダ")
                                  : info.suffix().toUpper() + QStringLiteral(" ファイル"));
    item->setText(3, info.lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm")));
    item->setData(0, kPathRole, info.absoluteFilePath());
    item->setData(0, kFolderRole, info.isDir());
  }
  // Clearing the list dropped its selection, so "≪" has to be disabled again.
  UpdateActions();
  return true;
}

void TfrmExecScript::lstFileOpen(QTreeWidgetItem* Item) {
  if (Item && Item->data(0, kFolderRole).toBool()) {
    // OpenFolder rebuilds the list and deletes Item with it, so Item must not be used after this
    // call.
    OpenFolder(Item->data(0, kPathRole).toString());
    return;
  }
  // Adds all selected files, not just Item. Enter in a list without a current row comes here with
  // a null Item, and with nothing selected nothing is added.
  actSelectExecute();
}

void TfrmExecScript::lstFileColumnClick(int Column) {
  // A second click on the same column reverses the order; another column starts ascending. As
  // FSortColumn begins at -1, the first click on the name column keeps the ascending order already
  // on show.
  if (Column == FSortColumn) {
    FSortDescending = !FSortDescending;
  } else {
    FSortColumn = Column;
    FSortDescending = false;
  }
  OpenFolder(FFolder);
}

// ---- keys and events ----

bool TfrmExecScript::eventFilter(QObject* Watched, QEvent* E) {
  if (E->type() == QEvent::KeyPress && (Watched == lstScript || Watched == lstFile)) {
    const int key = static_cast<QKeyEvent*>(E)->key();
    // Key_Return is the main key and Key_Enter the one on the keypad; both count.
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (Watched == lstScript && key == Qt::Key_Delete) {
      RunGuarded([this] { actDeleteExecute(); });
      // Returning true ends the handling of the key here, so the list widget does not act on it
      // too.
      return true;
    }
    if (Watched == lstScript && enter) {
      RunGuarded([this] { OpenSelectedScripts(); });
      return true;
    }
    if (Watched == lstFile && enter) {
      RunGuarded([this] { lstFileOpen(lstFile->currentItem()); });
      return true;
    }
  }
  return TqoForm::eventFilter(Watched, E);
}

// ---- window settings ----

void TfrmExecScript::LoadWindowSettings() {
  // These defaults hold when the settings store is absent or its key cannot be opened. For the two
  // splitter positions, -1 stands for nothing saved.
  int width = 898, height = this->height();
  int header = -1, list = -1;
  if (AppRegistry && AppRegistry->OpenKey(WindowSettingsKey(kSettings), true)) {
    width = AppRegistry->GetInteger(QStringLiteral("Width"), width);
    height = AppRegistry->GetInteger(QStringLiteral("Height"), height);
    header = AppRegistry->GetInteger(QStringLiteral("HeaderHeight"), -1);
    list = AppRegistry->GetInteger(QStringLiteral("ListWidth"), -1);
    AppRegistry->CloseKey();
  }
  if (width > 0 && height > 0) resize(width, height);
  const int minimum = splLog->handleWidth();
  // Without a saved position the space is halved: a height of 560 gives 280 above and 280 for the
  // log. The handle width is the lower limit for very small windows.
  if (header < 0) header = qMax(minimum, height / 2);
  if (list < 0) list = qMax(minimum, width / 2);
  // A saved position may exceed the present height, so the log's share is held at 1 or more
  // instead of going negative.
  splLog->setSizes({header, qMax(1, height - header)});
  splList->setSizes({list, btnSelect->sizeHint().width(), qMax(1, width - list)});
}

void TfrmExecScript::SaveWindowSettings() {
  if (!AppRegistry || !AppRegistry->OpenKey(WindowSettingsKey(kSettings), true)) return;
  const QMdiSubWindow* sub = MdiWindow();
  // A maximised or minimised size is not stored, so the last normal size stays in the settings.
  // The splitter positions below are written in either case.
  if (!sub || !(sub->isMaximized() || sub->isMinimized())) {
    AppRegistry->WriteInteger(QStringLiteral("Width"), this->width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), this->height());
  }
  AppRegistry->WriteInteger(QStringLiteral("HeaderHeight"), splLog->sizes().value(0));
  AppRegistry->WriteInteger(QStringLiteral("ListWidth"), splList->sizes().value(0));
  AppRegistry->CloseKey();
}
