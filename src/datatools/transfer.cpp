/*
 * Shared parts of the backup and restore windows: it builds their toolbar, option boxes and paired
 * object lists, and prepares what their program runs need and report. The two lists of a pair
 * share one set of entries, which the buttons, double clicks and keys move from one side to the
 * other by copying and then deleting. For a run, the connection parameters are turned into an
 * environment and a database argument, the command line into text for the log, and a failed result
 * into a message. The file choosers, window size and log helpers keep no state of their own
 * between calls.
 */
#include "datatools/transfer.h"

#include "controls/commandtoolbar.h"
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "platform/ui/icons.h"
#include "platform/ui/textfile.h"
#include "services/qosub_files.h"
#include "services/qosub_files_pgclient.h"
#include "services/qosub_globals.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace transfer {

namespace {

// Images of the main image list.
constexpr int kImageExec = 28;
constexpr int kImageExit = 42;
constexpr int kImageAddAll = 31;
constexpr int kImageAdd = 32;
constexpr int kImageDel = 33;
constexpr int kImageDelAll = 34;

// Gives an empty icon while there is no main window, so the controls can still be built without
// its image list.
QIcon MainImage(int index) {
  return frmMain ? frmMain->imgMain->Icon(index) : QIcon();
}

// The buttons carry no text, so the hint also serves as the accessible name for screen readers.
QToolButton* MoveButton(QWidget* parent, const QString& name, const QString& hint, int image) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolTip(hint);
  button->setAccessibleName(hint);
  button->setIcon(MainImage(image));
  button->setFixedSize(28, 24);
  return button;
}

// Enter in the available list adds, Delete in the selected list removes.
class TListKeys : public QObject {
 public:
  // One filter serves both lists and tells them apart by the watched object. Its parent is the
  // selected list, so it is destroyed with that list.
  TListKeys(TqoListView* selected, TqoListView* available)
      : QObject(selected), selected_(selected), available_(available) {}

  // Returning true keeps the key from the list's own handling; other events and keys pass through.
  // The move runs under RunGuarded because an exception must not leave a Qt event handler.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (watched == available_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      RunGuarded([this] { MoveSelectedItems(available_, selected_); });
      return true;
    }
    if (watched == selected_ && key == Qt::Key_Delete) {
      RunGuarded([this] { MoveSelectedItems(selected_, available_); });
      return true;
    }
    return false;
  }

 private:
  TqoListView* selected_;
  TqoListView* available_;
};

// Carries over the caption and the sub items, nothing else. Anything more an entry comes to hold
// must be copied here too, or it is lost when the entry changes sides.
void CopyItem(const TqoListItem& from, TqoListView* target) {
  TqoListItem* item = target->AddItem(from.Caption());
  item->SetSubItems(from.SubItems());
}

// Read-only stops editing of the captions in place; the user changes these lists by moving whole
// rows, several at a time if wanted.
TqoListView* CreateList(QWidget* parent, const QString& name) {
  auto* list = new TqoListView(parent);
  list->setObjectName(name);
  list->SetMultiSelect(true);
  list->SetReadOnly(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setRootIsDecorated(false);
  return list;
}

}  // namespace

// Built at the first call and shared afterwards, so callers get a reference to one list that lives
// until the program ends.
const QStringList& EncodingItems() {
  static const QStringList items = {
      QString(),    "big5",    "euc_cn",        "euc_jp",     "euc_jis_2004",   "euc_kr",
      "euc_tw",     "gb18030", "gbk",           "iso_8859_5", "iso_8859_6",     "iso_8859_7",
      "iso_8859_8", "johab",   "koi8r",         "koi8u",      "latin1",         "latin2",
      "latin3",     "latin4",  "latin5",        "latin6",     "latin7",         "latin8",
      "latin9",     "latin10", "mule_internal", "sjis",       "shift_jis_2004", "sql_ascii",
      "uhc",        "utf8",    "win866",        "win874",     "win1250",        "win1251",
      "win1252",    "win1253", "win1254",       "win1255",    "win1256",        "win1257",
      "win1258"};
  return items;
}

TqoCheckBox* CreateCheckBox(QWidget* Parent, const char* Name, const QString& Caption) {
  auto* box = new TqoCheckBox(Caption, Parent);
  box->setObjectName(QLatin1String(Name));
  return box;
}

// The layout takes the controls over into the group, whatever parent they were created with. The
// stretch at the end keeps them together at the top when the group is taller than they need.
QGroupBox* CreateGroup(QWidget* Parent, const QString& Caption, const QList<QWidget*>& Controls) {
  auto* group = new QGroupBox(Caption, Parent);
  auto* layout = new QVBoxLayout(group);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->setSpacing(2);
  for (QWidget* control : Controls) layout->addWidget(control);
  layout->addStretch(1);
  return group;
}

QToolButton* CreateBrowseButton(QWidget* Parent, const char* Name) {
  auto* button = new QToolButton(Parent);
  button->setObjectName(QLatin1String(Name));
  button->setText(QStringLiteral("..."));
  return button;
}

// The current size is the default for each value, so a window with no stored size keeps the one it
// has. Without a registry, or when the key cannot be opened, nothing changes.
void LoadWindowSize(TqoForm* Form, const QString& Window) {
  if (!AppRegistry || !AppRegistry->OpenKey(TqoForm::WindowSettingsKey(Window), true)) return;
  const int width = AppRegistry->GetInteger(QStringLiteral("Width"), Form->width());
  const int height = AppRegistry->GetInteger(QStringLiteral("Height"), Form->height());
  AppRegistry->CloseKey();
  Form->resize(width, height);
}

void SaveWindowSize(TqoForm* Form, const QString& Window) {
  const QMdiSubWindow* sub = Form->MdiWindow();
  // A minimized or maximized size is not one the user chose, so the size stored earlier is kept. A
  // form without an MDI window skips this test and is saved.
  if (sub && (sub->isMinimized() || sub->isMaximized())) return;
  if (!AppRegistry || !AppRegistry->OpenKey(TqoForm::WindowSettingsKey(Window), true)) return;
  AppRegistry->WriteInteger(QStringLiteral("Width"), Form->width());
  AppRegistry->WriteInteger(QStringLiteral("Height"), Form->height());
  AppRegistry->CloseKey();
}

// The actions and the combo box are handed back through the reference parameters. The actions
// belong to the parent, the combo box to the bar; connecting them is left to the caller.
QToolBar* CreateCommandBar(QWidget* parent, QAction*& btnExec, QAction*& btnExit,
                           QComboBox*& cmbDBName) {
  auto* bar = NewCommandToolBar(parent, "tolCmd");
  btnExec = new QAction(MainImage(kImageExec), QStringLiteral("実行(&E)"), parent);
  btnExec->setObjectName(QStringLiteral("btnExec"));
  btnExit = new QAction(MainImage(kImageExit), QStringLiteral("終了(&X)"), parent);
  btnExit->setObjectName(QStringLiteral("btnExit"));
  bar->addAction(btnExec);
  bar->addAction(btnExit);
  // While the transfer runs it asks, as the close box does.
  SetCloseCommand(btnExit);
  // widgetForAction can return null, hence the test before the width is set.
  for (QAction* action : {btnExec, btnExit})
    if (QWidget* button = bar->widgetForAction(action)) button->setMinimumWidth(78);
  bar->addSeparator();
  auto* label = new QLabel(QStringLiteral("　データベース "), bar);
  bar->addWidget(label);
  cmbDBName = new QComboBox(bar);
  cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
  cmbDBName->setEditable(false);
  cmbDBName->setMinimumWidth(400);
  // The width follows the minimum contents length and not the longest entry, so a long database
  // name does not stretch the toolbar.
  cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  bar->addWidget(cmbDBName);
  return bar;
}

// Builds the two lists with the move buttons between them and hands all of it back through the
// reference parameters. The suffix goes into the object names, so several pairs in one window stay
// distinct: a suffix of X gives lstSelectX, lstAllX and btnAddX.
QWidget* CreateListPair(QWidget* parent, const QString& Suffix, TqoListView*& Selected,
                        QLabel*& SelectedLabel, TqoListView*& Available, QLabel*& AvailableLabel,
                        TMoveButtons& Buttons) {
  auto* panel = new QWidget(parent);
  SelectedLabel = new QLabel(QStringLiteral("対象オブジェクト"), panel);
  AvailableLabel = new QLabel(QStringLiteral("選択可能オブジェクト"), panel);
  Selected = CreateList(panel, QStringLiteral("lstSelect") + Suffix);
  Available = CreateList(panel, QStringLiteral("lstAll") + Suffix);
  SelectedLabel->setBuddy(Selected);
  AvailableLabel->setBuddy(Available);

  Buttons.btnAddAll = MoveButton(panel, QStringLiteral("btnAddAll") + Suffix,
                                 QStringLiteral("全て追加"), kImageAddAll);
  Buttons.btnAdd =
      MoveButton(panel, QStringLiteral("btnAdd") + Suffix, QStringLiteral("追加"), kImageAdd);
  Buttons.btnDel =
      MoveButton(panel, QStringLiteral("btnDel") + Suffix, QStringLiteral("削除"), kImageDel);
  Buttons.btnDelAll = MoveButton(panel, QStringLiteral("btnDelAll") + Suffix,
                                 QStringLiteral("全て削除"), kImageDelAll);

  auto* buttons = new QVBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch(1);
  for (QToolButton* button : {Buttons.btnAddAll, Buttons.btnAdd, Buttons.btnDel, Buttons.btnDelAll})
    buttons->addWidget(button, 0, Qt::AlignHCenter);
  buttons->addStretch(1);

  // Columns 0 and 2 hold the lists and share the spare width equally; column 1 keeps 28 pixels,
  // the fixed width of a move button.
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(6);
  grid->addWidget(SelectedLabel, 0, 0);
  grid->addWidget(AvailableLabel, 0, 2);
  grid->addWidget(Selected, 1, 0);
  grid->addLayout(buttons, 1, 1);
  grid->addWidget(Available, 1, 2);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);
  grid->setColumnMinimumWidth(1, 28);
  grid->setRowStretch(1, 1);

  // The handlers below hold copies of these pointers, so they do not depend on the caller's
  // variables after this function returns. The panel is their context object, which ends the
  // connections when it is destroyed.
  TqoListView* selected = Selected;
  TqoListView* available = Available;
  QObject::connect(Buttons.btnAddAll, &QToolButton::clicked, panel,
                   Guarded([=](bool) { MoveAllItems(available, selected); }));
  QObject::connect(Buttons.btnAdd, &QToolButton::clicked, panel,
                   Guarded([=](bool) { MoveSelectedItems(available, selected); }));
  QObject::connect(Buttons.btnDel, &QToolButton::clicked, panel,
                   Guarded([=](bool) { MoveSelectedItems(selected, available); }));
  QObject::connect(Buttons.btnDelAll, &QToolButton::clicked, panel,
                   Guarded([=](bool) { MoveAllItems(selected, available); }));
  QObject::connect(available, &QAbstractItemView::doubleClicked, panel,
                   Guarded([=](const QModelIndex&) { MoveSelectedItems(available, selected); }));
  QObject::connect(selected, &QAbstractItemView::doubleClicked, panel,
                   Guarded([=](const QModelIndex&) { MoveSelectedItems(selected, available); }));
  // The filter must be installed on both lists, since Enter is handled for the available one and
  // Delete for the selected one.
  auto* keys = new TListKeys(selected, available);
  selected->installEventFilter(keys);
  available->installEventFilter(keys);
  return panel;
}

// Copies every entry in its order, then empties the source in one go. Source and Target must be
// different lists, as the final clear would otherwise take the copies too.
void MoveAllItems(TqoListView* Source, TqoListView* Target) {
  Target->BeginUpdate();
  for (int i = 0; i < Source->ItemCount(); ++i) CopyItem(*Source->Item(i), Target);
  Target->EndUpdate();
  Source->ClearItems();
}

void MoveSelectedItems(TqoListView* Source, TqoListView* Target) {
  const QList<TqoListItem*> items = Source->SelectedItems();
  if (items.isEmpty()) return;
  // The row numbers are collected while all entries still exist; the item pointers must not be
  // used once the deleting below has begun.
  QList<int> rows;
  Target->BeginUpdate();
  for (const TqoListItem* item : items) {
    CopyItem(*item, Target);
    rows << item->Index();
  }
  Target->EndUpdate();
  Source->BeginUpdate();
  // Deleting from the last row upwards keeps the remaining numbers valid: with rows 1 and 3, row 3
  // goes first and row 1 is still row 1. This relies on SelectedItems giving the rows in ascending
  // order.
  for (auto it = rows.crbegin(); it != rows.crend(); ++it) Source->DeleteItem(*it);
  Source->EndUpdate();
}

// Gives both lists the same columns, so the sub items copied by a move fall under the same
// headings. It empties both lists, so it has to come before they are filled.
void SetListColumns(TqoListView* List1, TqoListView* List2,
                    const QList<QPair<QString, int>>& Columns) {
  for (TqoListView* list : {List1, List2}) {
    list->ClearItems();
    list->ClearColumns();
    for (const auto& column : Columns) list->AddColumn(column.first, column.second);
  }
}

// Reconciles a kept selection with a freshly filled available list: an entry still offered stays
// selected and leaves the available side, one no longer offered is dropped. Each match uses up its
// offer, so with A, B, A selected and A, C available, the last A stays, B and the first A go, and
// C remains available.
void KeepOfferedItems(TqoListView* Selected, TqoListView* Available, bool CompareSubItem) {
  // Runs from the end because the loop may delete row i, which would shift the rows still to be
  // looked at if it ran forwards.
  for (int i = Selected->ItemCount() - 1; i >= 0; --i) {
    const TqoListItem* wanted = Selected->Item(i);
    int found = -1;
    for (int j = 0; j < Available->ItemCount() && found < 0; ++j) {
      const TqoListItem* offered = Available->Item(j);
      // The sub item tells apart entries that share a caption; callers whose captions suffice
      // leave it out of the comparison.
      if (offered->Caption() == wanted->Caption() &&
          (!CompareSubItem || offered->SubItem(0) == wanted->SubItem(0)))
        found = j;
    }
    if (found >= 0)
      Available->DeleteItem(found);
    else
      Selected->DeleteItem(i);
  }
}

// Compares the byte count in the system's local encoding with the count of UTF-16 units. Under
// UTF-8, "abc" gives 3 and 3 and passes, while "é" gives 2 and 1 and does not; an empty text
// passes.
bool IsSingleByteText(const QString& Text) {
  return Text.toLocal8Bit().size() == Text.size();
}

// Keeps the trailing slash, so FolderPart and NamePart joined give the path again: "/a/b.txt"
// splits into "/a/" and "b.txt". Without a slash lastIndexOf gives -1, the length becomes 0 and
// the folder is empty.
QString FolderPart(const QString& Path) {
  return Path.left(Path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString NamePart(const QString& Path) {
  return Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Only the folder goes through GetShortPath; the file name is put back unchanged. When that yields
// nothing, the folder is used as it was given.
QString ProgramPathOf(const QString& Path) {
  const QString folder = FolderPart(Path);
  const QString real = folder.isEmpty() ? QString() : GetShortPath(folder);
  return (real.isEmpty() ? folder : real) + NamePart(Path);
}

// Makes the text shown in the log. The runner is started with the argument list itself, so the
// quoting here has no effect on what the program receives.
QString CommandLineText(const QString& Program, const QStringList& Arguments) {
  // Arguments made only of these characters need no quotes in a shell. The + asks for at least one
  // character, so an empty argument is quoted and stays visible as ''.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
  QStringList words{Program};
  for (const QString& argument : Arguments) {
    if (plain.match(argument).hasMatch()) {
      words << argument;
    } else {
      // Inside single quotes a shell takes everything literally except the quote itself, so each
      // one closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
      QString quoted = argument;
      quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
      words << QLatin1Char('\'') + quoted + QLatin1Char('\'');
    }
  }
  return words.join(QLatin1Char(' '));
}

// The log-on data for a client program run as User. StartJob calls it before it changes any state,
// so a failure here leaves the window as it was.
TClientProgramEnvironment ProgramEnvironment(const TFDConnectionDefParams& Params,
                                             const QString& User) {
  const QString own = Params.Values(QStringLiteral("User_Name")).trimmed();
  // A password inside the connection string is the one the connection used.
  const QString password = fd::StripPassword(Params.Values(QLatin1String(fd::kConnectStringParam)))
                               .Password.value_or(Params.Values(QStringLiteral("Password")));
  // The known password belongs to the connection's own user, so it is passed on only when the
  // program runs as that same user; for another name it is left empty. The own name is trimmed
  // before the comparison, User is not.
  return ClientProgramEnvironment({Params.Values(QStringLiteral("Server")).trimmed(),
                                   Params.Values(QStringLiteral("Port")).trimmed(),
                                   Params.Values(QStringLiteral("Database")), User,
                                   User == own ? password : QString(), fd::TlsSettingsOf(Params)});
}

// A connection string takes precedence over the Database parameter, and its text then stands where
// a plain database name would.
QString ProgramDatabase(const TFDConnectionDefParams& Params) {
  const QString string = Params.Values(QLatin1String(fd::kConnectStringParam));
  return string.isEmpty() ? Params.Values(QStringLiteral("Database"))
                          : fd::ClientConnection(string).Text;
}

QString DatabaseArgument(const TFDConnectionDefParams& Params) {
  return QStringLiteral("--dbname=") + ProgramDatabase(Params);
}

// The order is title, failure lines, a blank line, the aftermath if there is one, and last the
// pointer to the result log. EndStep uses it for failed programs; a failed task gets its own text
// there.
QString ProgramFailureMessage(const QString& Title, const TProgramRun& Run,
                              const QString& Aftermath) {
  return Title + QStringLiteral("\r\n") + ProgramFailureLines(Run).join(QStringLiteral("\r\n")) +
         QStringLiteral("\r\n\r\n") +
         (Aftermath.isEmpty() ? QString() : Aftermath + QStringLiteral("\r\n")) +
         QStringLiteral("詳しくは結果ログを参照して下さい。");
}

// Errors in writing are left to the caller; EndJob runs this under RunGuarded. LoadLog reads with
// the same system encoding, so the two must be changed together.
void SaveLog(const TqoMemo* Log, const QString& FileName) {
  WriteTextFile(FileName, Log->Lines().Text(), teSystem, false);
}

void LoadLog(TqoMemo* Log, const QString& FileName) {
  try {
    Log->Lines().LoadFromFile(FileName, teSystem);
  } catch (const Exception&) {
    // A log that cannot be read leaves the page as it is.
  }
}

// FileName is both the starting point and the result: the dialog opens in its folder with its name
// filled in, and it is changed only when the user accepts. On false the caller's value is
// untouched.
bool ChooseSaveFile(QWidget* Parent, QString& FileName, const QStringList& Filters,
                    bool ConfirmOverwrite) {
  QFileDialog dialog(Parent);
  dialog.setObjectName(QStringLiteral("dlgSave"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(Filters);
  if (!ConfirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  const QFileInfo current(FileName);
  if (!FileName.isEmpty()) {
    dialog.setDirectory(current.absolutePath());
    dialog.selectFile(current.fileName());
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = dialog.selectedFiles().constFirst();
  return true;
}

// Works like ChooseSaveFile, but the ExistingFile mode accepts only a file that is already there.
bool ChooseOpenFile(QWidget* Parent, QString& FileName, const QStringList& Filters) {
  QFileDialog dialog(Parent);
  dialog.setObjectName(QStringLiteral("dlgOpen"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(Filters);
  const QFileInfo current(FileName);
  if (!FileName.isEmpty()) {
    dialog.setDirectory(current.absolutePath());
    dialog.selectFile(current.fileName());
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = dialog.selectedFiles().constFirst();
  return true;
}

bool ChooseFolder(QWidget* Parent, const QString& Caption, QString& Folder) {
  QFileDialog dialog(Parent, Caption);
  dialog.setObjectName(QStringLiteral("dlgFolder"));
  dialog.setFileMode(QFileDialog::Directory);
  // Qt honours ShowDirsOnly only in Directory mode, so the file mode above has to stay with it.
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (!Folder.isEmpty()) dialog.setDirectory(Folder);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  Folder = dialog.selectedFiles().constFirst();
  return true;
}

}  // namespace transfer
