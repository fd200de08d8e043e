/*
 * Edits the user's SQL commands, one file per command, in a modal dialog, and supplies the key
 * field used for their shortcuts. Loading goes from the folder into FEntries, from there row for
 * row into the list widget, and from the selected file into the fields; saving goes the other way
 * and sorts the list again. Edits arrive in Changed(), which sets FModified unless FLoading says
 * that the code itself is filling the fields. FLoadedIndex keeps whose data the fields hold,
 * because a click moves the current row before the user is asked about unsaved edits.
 */
#include "admin/fusrcmd.h"

#include "admin/defeditor.h"
#include "admin/qodoc.h"
#include "admin/shortcutkeys.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_editorsettings.h"
#include "services/qosub_globals.h"
#include "workspace/displayoptions.h"
#include "workspace/fmain.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// The folder filter, the name shown in the list and the path of a new file all depend on this
// extension, so a change here hides the files already saved.
const QString kExtension = QStringLiteral(".cmd");
// The element name under which SaveCommand() writes a command and both load methods look it up.
const QString kCommand = QStringLiteral("USERCMD");
// The editor counts a file without a readable version as too new.
constexpr double kMissingVersion = 99.9;

// Key_unknown stands for "no key" throughout this file, from the field's initial value to a
// cleared or freshly reset field.
QString TextOfKey(QKeyCombination Key) {
  if (Key.key() == Qt::Key_unknown) return QStringLiteral("なし");
  return ShortCutToText(QKeySequence(Key));
}

// These keys arrive as key presses of their own while a combination is still being built, so they
// must never be kept as the hot key.
bool IsModifierKey(int Key) {
  return Key == Qt::Key_Shift || Key == Qt::Key_Control || Key == Qt::Key_Alt ||
         Key == Qt::Key_Meta || Key == Qt::Key_AltGr;
}

// The SQL text as the file keeps it: every line followed by CR LF.
QString StoredSQL(const TqoMemo& Memo) {
  // Two lines "SELECT 1" and "FROM t" become "SELECT 1\r\nFROM t\r\n". The last line gets its line
  // end too, so a memo holding one empty line yields "\r\n" and not an empty text.
  QString text;
  const TEditorStrings& lines = Memo.Lines();
  for (int i = 0; i < lines.Count(); ++i) text += lines.Strings(i) + QStringLiteral("\r\n");
  return text;
}

}  // namespace

// ---- THotKey ----

THotKey::THotKey(QWidget* parent) : QLineEdit(parent) {
  // Read-only stops the line edit from inserting characters; the text changes only through
  // setText() in this class.
  setReadOnly(true);
  // The field shows its key in the normal text colour although it cannot be typed into.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setText(TextOfKey(FHotKey));
}

// Emits no Change(): only a key press does, so code that fills the field does not look like an
// edit by the user.
void THotKey::SetHotKey(QKeyCombination Value) {
  FHotKey = Value;
  setText(TextOfKey(FHotKey));
}

bool THotKey::event(QEvent* e) {
  // Every key belongs to the field, not to the dialog's shortcuts; Tab still moves on.
  if (e->type() == QEvent::ShortcutOverride) {
    // The cast is valid because Qt delivers ShortcutOverride events as QKeyEvent objects.
    // Accepting the event makes Qt send the key on as an ordinary key press and not trigger a
    // matching shortcut.
    const auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) {
      e->accept();
      return true;
    }
  }
  return QLineEdit::event(e);
}

void THotKey::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  const Qt::KeyboardModifiers mods =
      e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  // Only plain Tab and Shift+Tab keep moving the focus. Ctrl+Tab leaves the Control bit after
  // masking out Shift, so it goes on below and can become a hot key.
  if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(mods & ~Qt::ShiftModifier)) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  e->accept();
  // A modifier alone only changes the display, for example to "Ctrl+"; FHotKey keeps the former
  // key and no Change() is sent.
  if (IsModifierKey(key)) {
    ShowKey(mods);
    return;
  }
  // The modifier test leaves combinations such as Ctrl+Backspace available as hot keys.
  if (key == Qt::Key_Backspace && mods == Qt::NoModifier) {
    SetHotKey(QKeyCombination(Qt::Key_unknown));
    emit Change();
    return;
  }
  // The key goes to its stored code and back, so the field keeps the same form that LoadCommand()
  // later gets from the number in the file. A code of 0 leaves the kept key untouched.
  const int code = shortcutkeys::ShortCutCode(QKeyCombination(e->modifiers(), Qt::Key(key)));
  if (code == 0) return;
  SetHotKey(shortcutkeys::ShortCutOfCode(code));
  emit Change();
}

void THotKey::keyReleaseEvent(QKeyEvent* e) {
  // Letting go of a modifier alone shows the kept key again.
  if (IsModifierKey(e->key())) setText(TextOfKey(FHotKey));
  e->accept();
}

// Previews the modifiers held down, such as "Ctrl+Shift+", until a full combination arrives. With
// none of the three held, as when only Meta is pressed, the kept key is shown.
void THotKey::ShowKey(Qt::KeyboardModifiers Modifiers) {
  QString text;
  if (Modifiers & Qt::ControlModifier) text += QStringLiteral("Ctrl+");
  if (Modifiers & Qt::ShiftModifier) text += QStringLiteral("Shift+");
  if (Modifiers & Qt::AltModifier) text += QStringLiteral("Alt+");
  setText(text.isEmpty() ? TextOfKey(FHotKey) : text);
}

// ---- TfrmUserCommand ----

TfrmUserCommand::TfrmUserCommand(QWidget* AOwner) : QDialog(AOwner) {
  CreateComponents();
}

TfrmUserCommand::~TfrmUserCommand() = default;

QString TfrmUserCommand::CommandFolder() {
  return ProgramDataDir + QStringLiteral("USERCMD/");
}

void TfrmUserCommand::ShowWindow() {
  // Whatever ends the editor, the menu shows the files as they are now.
  struct TRebuild {
    ~TRebuild() {
      RunGuarded([] {
        if (frmMain) frmMain->SetCommandList();
      });
    }
  } rebuild;
  auto form = std::make_unique<TfrmUserCommand>(frmMain);
  // A first file that cannot be loaded is reported, and the editor opens all the same so that
  // the file can be replaced or deleted.
  RunGuarded([&] { form->LoadCommandList(); });
  ApplyDisplayOptions(form->txtSQL);
  form->exec();
}

void TfrmUserCommand::CreateComponents() {
  // Builds the widgets first, then the layouts, then the connections, and calls UpdateActions()
  // last because that reads the list, the name field and all the actions.
  setObjectName(QStringLiteral("frmUserCommand"));
  setWindowTitle(QStringLiteral("ユーザー定義コマンド"));
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  tolMain = defeditor::CreateToolBar(this);
  const auto makeAction = [this](QAction*& action, const char* name, const char* caption,
                                 const char* hint) {
    action = defeditor::AddAction(tolMain, name, caption, hint);
  };
  makeAction(actSave, "actSave", "保存(&S)", "現在の設定内容を選択中のコマンドに上書きします。");
  makeAction(actAdd, "actAdd", "追加(&A)", "現在の設定内容を新たに追加します。");
  makeAction(actDelete, "actDelete", "削除(&D)", "選択中のコマンドを削除します。");
  makeAction(actRefresh, "actRefresh", "戻す(&R)", "表示中の情報を変更前の状態に戻します。");
  makeAction(actExit, "actExit", "終了(&X)", "画面を閉じます。");

  lstCommand = new QListWidget(this);
  lstCommand->setObjectName(QStringLiteral("lstCommand"));
  lstCommand->setFixedWidth(170);

  lblName = new QLabel(QStringLiteral("名前"), this);
  txtName = new TqoStrEdit(this);
  txtName->setObjectName(QStringLiteral("txtName"));
  // Names are entered in upper case while a file may be named in lower case, which is one reason
  // why names are compared without regard to case.
  txtName->SetCharCase(ecUpperCase);
  lblName->setBuddy(txtName);
  lblSeq = new QLabel(QStringLiteral("コマンド番号"), this);
  txtSeq = new TqoNumEdit(this);
  txtSeq->setObjectName(QStringLiteral("txtSeq"));
  // Nine digits give at most 999999999, which still fits the int that ValueInt() returns and
  // TEntry::Seq holds.
  txtSeq->setMaxLength(9);
  txtSeq->setFixedWidth(80);
  lblSeq->setBuddy(txtSeq);
  lblShortCut = new QLabel(QStringLiteral("ショートカット"), this);
  hotCommand = new THotKey(this);
  hotCommand->setObjectName(QStringLiteral("hotCommand"));
  hotCommand->setFixedWidth(160);
  lblShortCut->setBuddy(hotCommand);
  chkDialog = new TqoCheckBox(QStringLiteral("実行時に確認画面を表示する"), this);
  chkDialog->setObjectName(QStringLiteral("chkDialog"));
  chkSQLWindow = new TqoCheckBox(QStringLiteral("SQL実行画面を使用する"), this);
  chkSQLWindow->setObjectName(QStringLiteral("chkSQLWindow"));
  chkError = new TqoCheckBox(QStringLiteral("エラーを無視する"), this);
  chkError->setObjectName(QStringLiteral("chkError"));

  grpHelp = new QGroupBox(QStringLiteral("【 利用可能な置換変数 】"), this);
  grpHelp->setObjectName(QStringLiteral("grpHelp"));
  auto* help = new QVBoxLayout(grpHelp);
  help->setSpacing(2);
  // A label shows "&" as it is: no mnemonics here. The values are quoted where they stand, so
  // that a name in the database cannot become SQL of the command; the raw form says what it is.
  for (const char* line : {"&0 または &NAME  →オブジェクト名", "&1 または &OWNER →スキーマ名",
                           "&2 または &TYPE  →オブジェクトタイプ", "&3～ 　　        →その他の情報",
                           "※数値はオブジェクトリスト中の詳細情報の連番です。",
                           "※名前は識別子、その他の値は文字列リテラルとして",
                           "　引用符付きで置換されます（'…' や \"…\" の中では中身のみ）。",
                           "&RAW:NAME など  →引用符を付けずにそのまま置換",
                           "　（値がSQLとして読まれます。信頼できる値にのみ使用して下さい）"}) {
    auto* label = new QLabel(QString::fromUtf8(line), grpHelp);
    label->setTextFormat(Qt::PlainText);
    help->addWidget(label);
  }

  txtSQL = new TqoMemo(this);
  txtSQL->setObjectName(QStringLiteral("txtSQL"));

  auto* fields = new QGridLayout;
  fields->addWidget(lblName, 0, 0);
  fields->addWidget(txtName, 0, 1);
  fields->addWidget(lblSeq, 1, 0);
  fields->addWidget(txtSeq, 1, 1, Qt::AlignLeft);
  fields->addWidget(lblShortCut, 2, 0);
  fields->addWidget(hotCommand, 2, 1, Qt::AlignLeft);
  fields->addWidget(chkDialog, 3, 0, 1, 2);
  fields->addWidget(chkSQLWindow, 4, 0, 1, 2);
  fields->addWidget(chkError, 5, 0, 1, 2);
  fields->setRowStretch(6, 1);
  auto* right = new QHBoxLayout;
  right->addLayout(fields, 1);
  right->addWidget(grpHelp, 0, Qt::AlignTop);

  auto* upper = new QWidget(this);
  auto* upperLayout = new QHBoxLayout(upper);
  upperLayout->setContentsMargins(0, 0, 0, 0);
  upperLayout->addWidget(lstCommand);
  upperLayout->addLayout(right, 1);

  splSQL = new QSplitter(Qt::Vertical, this);
  splSQL->setObjectName(QStringLiteral("splSQL"));
  // Keeps either half from being dragged down to nothing; the stretch factor set below gives extra
  // height to the SQL text.
  splSQL->setChildrenCollapsible(false);
  splSQL->addWidget(upper);
  splSQL->addWidget(txtSQL);
  splSQL->setStretchFactor(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 0, 4, 4);
  layout->addWidget(tolMain);
  layout->addWidget(splSQL, 1);
  resize(720, 520);

  connect(actSave, &QAction::triggered, this, Guarded([this](bool) { actSaveExecute(); }));
  connect(actAdd, &QAction::triggered, this, Guarded([this](bool) { actAddExecute(); }));
  connect(actDelete, &QAction::triggered, this, Guarded([this](bool) { actDeleteExecute(); }));
  connect(actRefresh, &QAction::triggered, this, Guarded([this](bool) { actRefreshExecute(); }));
  connect(actExit, &QAction::triggered, this, [this](bool) { close(); });
  // Connected to clicks and not to changes of the current row, so that SelectEntry(), which sets
  // the row from code, starts no second load and no question about unsaved edits.
  connect(lstCommand, &QListWidget::itemClicked, this,
          Guarded([this](QListWidgetItem* item) { lstCommandClick(lstCommand->row(item)); }));
  connect(txtName, &QLineEdit::textChanged, this, [this] { Changed(); });
  connect(txtSeq, &QLineEdit::textChanged, this, [this] { Changed(); });
  connect(hotCommand, &THotKey::Change, this, [this] { Changed(); });
  for (TqoCheckBox* box : {chkDialog, chkSQLWindow, chkError})
    connect(box, &TqoCheckBox::Click, this, [this] { Changed(); });
  // The editor reports leaving its saved state (its change notifications are kept for the
  // windows that need them): the save point is set again after every load and save.
  connect(txtSQL, &QsciScintilla::modificationChanged, this, [this](bool modified) {
    if (modified) Changed();
  });
  UpdateActions();
}

void TfrmUserCommand::Changed() {
  // Filling the fields raises the same signals as typing does. Without this test each loaded
  // command would count as modified at once.
  if (FLoading) return;
  FModified = true;
  UpdateActions();
}

void TfrmUserCommand::UpdateActions() {
  const bool selected = lstCommand->currentRow() >= 0;
  // Save overwrites the selected entry, so it needs the name as it was loaded. After loading
  // "ABC", typing "ABCD" disables Save and leaves Add, which makes a new command and keeps the old
  // one.
  actSave->setEnabled(selected && FModified && txtName->text() == txtName->SaveValue);
  actAdd->setEnabled(FModified);
  actDelete->setEnabled(selected);
  actRefresh->setEnabled(FModified);
}

void TfrmUserCommand::SortCommandList(QList<TEntry>& Entries) {
  // Puts the names in order first, so that the result of the pass below does not depend on the
  // order in which the folder was read.
  std::stable_sort(Entries.begin(), Entries.end(), [](const TEntry& a, const TEntry& b) {
    return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
  });
  // Numbers end up ascending, but an exchange can disturb the name order among equal numbers: A=2,
  // B=2, C=1 becomes C, B, A, because C trades places with A. A stable sort by number would give
  // C, A, B.
  for (qsizetype i = 0; i + 1 < Entries.size(); ++i)
    for (qsizetype j = i + 1; j < Entries.size(); ++j)
      if (Entries[j].Seq < Entries[i].Seq) std::swap(Entries[i], Entries[j]);
}

void TfrmUserCommand::LoadCommandList() {
  FEntries.clear();
  const QDir folder(CommandFolder());
  for (const QFileInfo& file :
       folder.entryInfoList({QStringLiteral("*") + kExtension}, QDir::Files, QDir::NoSort)) {
    TEntry entry;
    // Removes the four characters of the extension, so "TEST.cmd" is listed as "TEST".
    entry.Name = file.fileName().chopped(kExtension.size());
    entry.File = file.filePath();
    // An unreadable file must not stop the listing: its entry keeps Seq 0 and can still be
    // selected, replaced or deleted.
    if (const auto root = qodoc::TryReadDocument(entry.File, kMissingVersion))
      entry.Seq = qodoc::IntAttribute(root->firstChildElement(kCommand), QStringLiteral("SEQ"));
    FEntries.append(entry);
  }
  SortCommandList(FEntries);
  // Row i of the widget always stands for FEntries[i]. Whoever reorders one must refill the other,
  // since the rows serve directly as indexes.
  lstCommand->clear();
  for (const TEntry& entry : FEntries) lstCommand->addItem(entry.Name);
  SelectEntry(FEntries.isEmpty() ? -1 : 0);
  LoadCommand();
}

// Takes -1 for "nothing selected", which is also what IndexOfName() returns for an unknown name.
void TfrmUserCommand::SelectEntry(int Index) {
  lstCommand->setCurrentRow(Index);
  if (Index < 0) lstCommand->clearSelection();
}

void TfrmUserCommand::LoadCommand() {
  // Runs on every way out, also when reading the file throws. FLoading must be reset then, or
  // Changed() would ignore every later edit; the save point is set first, while FLoading still
  // holds.
  struct TLoading {
    TfrmUserCommand* form;
    ~TLoading() {
      form->txtSQL->SetModified(false);
      form->FLoading = false;
      form->UpdateActions();
    }
  } loading{this};
  FLoading = true;
  FModified = false;
  const int index = lstCommand->currentRow();
  // Set before the file is read, so that even after a failed read the blank fields belong to the
  // selected row and Refresh tries the same file again.
  FLoadedIndex = index;
  // Clearing everything first means that a failed read leaves blank fields and not those of the
  // command shown before.
  txtName->clear();
  txtName->Save();
  txtSeq->clear();
  hotCommand->SetHotKey(QKeyCombination(Qt::Key_unknown));
  chkDialog->setChecked(false);
  chkSQLWindow->setChecked(false);
  chkError->setChecked(false);
  txtSQL->Lines().Clear();
  txtSQL->ClearUndo();

  if (index >= 0 && index < FEntries.size()) {
    const TEntry& entry = FEntries[index];
    // Unlike the tolerant read in LoadCommandList(), a failure here goes to the caller, so that
    // the user learns why the fields are empty.
    const QDomElement command =
        qodoc::ReadDocument(entry.File, kMissingVersion).firstChildElement(kCommand);
    if (!command.isNull()) {
      txtName->setText(entry.Name);
      txtSeq->setText(QString::number(qodoc::IntAttribute(command, QStringLiteral("SEQ"))));
      hotCommand->SetHotKey(
          shortcutkeys::ShortCutOfCode(qodoc::IntAttribute(command, QStringLiteral("SHORTCUT"))));
      chkDialog->setChecked(qodoc::IntAttribute(command, QStringLiteral("DIALOG")) != 0);
      chkSQLWindow->setChecked(qodoc::IntAttribute(command, QStringLiteral("SQLWINDOW")) != 0);
      chkError->setChecked(qodoc::IntAttribute(command, QStringLiteral("ERROR")) != 0);
      txtSQL->Lines().SetText(command.attribute(QStringLiteral("SQL")));
      // Drops the undo history, so that undoing cannot go back from the loaded SQL to the emptied
      // memo.
      txtSQL->ClearUndo();
      txtSQL->SetRowCol(0, 0);
    }
  }
  // Records the loaded name as SaveValue, against which UpdateActions() decides whether Save is
  // allowed.
  txtName->Save();
  FModified = false;
}

QString TfrmUserCommand::FileOfName(const QString& Name) const {
  const int index = IndexOfName(Name);
  // Typing "ABC" while "abc.cmd" is listed yields that file's path, so saving replaces it and does
  // not create a second file that differs only in case.
  return index >= 0 ? FEntries[index].File : CommandFolder() + Name + kExtension;
}

int TfrmUserCommand::IndexOfName(const QString& Name) const {
  for (int i = 0; i < FEntries.size(); ++i)
    if (FEntries[i].Name.compare(Name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// All checks and the write come before any change to FEntries. If one of them fails, the exception
// leaves the list as it was and FModified set, so the edits still count as unsaved.
void TfrmUserCommand::SaveCommand() {
  const QString name = txtName->text();
  if (name.trimmed().isEmpty()) {
    ShowMessageBox(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING);
    txtName->setFocus();
    Abort();
  }
  const QString sql = StoredSQL(*txtSQL);
  // Trimmed because StoredSQL() adds line ends even to blank lines; a memo of blanks alone is
  // refused as well.
  if (sql.trimmed().isEmpty()) {
    ShowMessageBox(QStringLiteral("ＳＱＬ文を入力して下さい。"), MB_ICONWARNING);
    txtSQL->setFocus();
    Abort();
  }
  const QString file = FileOfName(name);
  // The name is the file name: it must not lead into another folder.
  if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
    throw Exception(
        QStringLiteral("ファイル %1 に書き込めません（名前に \"/\" は使えません）。").arg(file));

  const int seq = txtSeq->ValueInt();
  qodoc::TElement command{kCommand, {}, {}};
  command.Attribute(QStringLiteral("SEQ"), seq)
      .Attribute(QStringLiteral("NAME"), name)
      .Attribute(QStringLiteral("SHORTCUT"), shortcutkeys::ShortCutCode(hotCommand->HotKey()))
      .Attribute(QStringLiteral("DIALOG"), chkDialog->isChecked() ? 1 : 0)
      .Attribute(QStringLiteral("SQLWINDOW"), chkSQLWindow->isChecked() ? 1 : 0)
      .Attribute(QStringLiteral("ERROR"), chkError->isChecked() ? 1 : 0)
      .Attribute(QStringLiteral("SQL"), sql);
  // Creates the folder when it does not exist yet, as on the first save.
  QDir().mkpath(CommandFolder());
  qodoc::WriteDocument(file, {command});

  const int existing = IndexOfName(name);
  QString selected = name;
  if (existing < 0) {
    FEntries.append({name, seq, file});
  } else {
    FEntries[existing].Seq = seq;
    // An overwritten entry keeps its listed spelling and its file; only its number is taken over
    // from the fields.
    selected = FEntries[existing].Name;
  }
  SortCommandList(FEntries);
  FLoading = true;
  lstCommand->clear();
  for (const TEntry& entry : FEntries) lstCommand->addItem(entry.Name);
  // Looked up only after sorting, because a changed number may have moved the entry.
  const int index = IndexOfName(selected);
  SelectEntry(index);
  FLoading = false;
  // The fields stay as they are and now belong to the saved entry.
  txtSQL->SetModified(false);
  FLoadedIndex = index;
  FModified = false;
  UpdateActions();
}

void TfrmUserCommand::actAddExecute() {
  const int selected = lstCommand->currentRow();
  const QString name = txtName->text();
  for (int i = 0; i < FEntries.size(); ++i)
    if (i != selected && FEntries[i].Name.compare(name, Qt::CaseInsensitive) == 0) {
      ShowMessageBox(QStringLiteral("同名のコマンドが既に存在しています。"), MB_ICONWARNING);
      txtName->setFocus();
      Abort();
    }
  SaveCommand();
}

void TfrmUserCommand::actSaveExecute() {
  if (lstCommand->currentRow() < 0) return;
  SaveCommand();
}

void TfrmUserCommand::actDeleteExecute() {
  const int index = lstCommand->currentRow();
  if (index < 0 || index >= FEntries.size()) return;
  if (ShowMessageBox(QStringLiteral("選択中のコマンドを削除しますか？"),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  QFile file(FEntries[index].File);
  // A file that has already disappeared counts as deleted; the reload below then drops its entry
  // and selects the first one left.
  if (file.exists() && !file.remove())
    throw Exception(QStringLiteral("ファイル %1 を削除できません（%2）。")
                        .arg(FEntries[index].File, file.errorString()));
  LoadCommandList();
}

void TfrmUserCommand::actRefreshExecute() {
  if (ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"), MB_YESNO | MB_ICONQUESTION) !=
      IDYES)
    return;
  // Goes back to the entry the fields came from and reads its file again. With FLoadedIndex at -1
  // the fields are just cleared.
  SelectEntry(FLoadedIndex);
  LoadCommand();
}

int TfrmUserCommand::AskSave() {
  return ShowMessageBox(QStringLiteral("情報が変更されています。登録しますか？"),
                        MB_YESNOCANCEL | MB_ICONQUESTION);
}

void TfrmUserCommand::lstCommandClick(int Row) {
  if (Row < 0 || Row >= FEntries.size()) return;
  // Copied before SaveCommand() can re-sort FEntries, after which Row may point to another entry.
  const QString clicked = FEntries[Row].Name;
  if (FModified && Row != FLoadedIndex) {
    const int answer = AskSave();
    // Everything but Yes and No means staying. The click has already moved the highlight, so it is
    // put back on the entry being edited.
    if (answer != IDYES && answer != IDNO) {
      SelectEntry(FLoadedIndex);
      return;
    }
    if (answer == IDYES) {
      try {
        SaveCommand();
      } catch (...) {
        // The fields still hold the entry loaded last.
        SelectEntry(FLoadedIndex);
        throw;
      }
    }
  }
  // Saving may have added and re-sorted entries: the clicked one is found by its name.
  SelectEntry(IndexOfName(clicked));
  LoadCommand();
}

// Esc reaches a QDialog through reject(). Sending it to close() makes it pass closeEvent() and its
// question about unsaved edits, as the Exit action does.
void TfrmUserCommand::reject() {
  close();
}

void TfrmUserCommand::closeEvent(QCloseEvent* e) {
  // The last callback names QDialog::reject() explicitly, because the override above would call
  // close() and come back here.
  defeditor::AnswerClose(
      e, FModified, [this] { return AskSave(); }, [this] { SaveCommand(); },
      [this] { QDialog::reject(); });
}
