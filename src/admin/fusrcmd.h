#pragma once

#include <QDialog>
#include <QKeyCombination>
#include <QLineEdit>
#include <QList>
#include <QString>

class QAction;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QListWidget;
class QSplitter;
class QToolBar;
class TqoCheckBox;
class TqoMemo;
class TqoNumEdit;
class TqoStrEdit;

namespace admin {

// A hot-key field: shows the key combination last pressed in it ("なし" for none) and keeps it.
// Backspace without a modifier clears it; Tab moves on; a key without a virtual-key code is
// ignored. A shifted symbol counts as the key it is typed on ("!" is Shift+1).
class THotKey : public QLineEdit {
  Q_OBJECT

 public:
  explicit THotKey(QWidget* parent = nullptr);

  QKeyCombination HotKey() const { return FHotKey; }
  void SetHotKey(QKeyCombination Value);

 signals:
  void Change();

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;

 private:
  void ShowKey(Qt::KeyboardModifiers Modifiers);
  QKeyCombination FHotKey{Qt::Key_unknown};
};

}  // namespace admin
using admin::THotKey;

// The user commands: named SQL texts that the main window's menu "ユーザー定義コマンド" runs,
// each kept in a file "<name>.cmd" of the folder "USERCMD" in the data folder. The editor lists
// the files in the command order and writes one as soon as the user saves an entry.
class TfrmUserCommand : public QDialog {
  Q_OBJECT

 public:
  // Shows the editor modally; when it is gone, also after an error, the main window rebuilds
  // its command menu.
  static void ShowWindow();

  explicit TfrmUserCommand(QWidget* AOwner);
  ~TfrmUserCommand() override;

  // The folder of the command files (data folder + "USERCMD/").
  static QString CommandFolder();

  // One command of the list: its name (the file name without extension), its order number and
  // the file it was read from.
  struct TEntry {
    QString Name;
    int Seq = 0;
    QString File;
  };
  // The command order: by name ignoring case, then one exchange pass over the order numbers in
  // which each position takes, in turn, every later entry whose number is smaller.
  static void SortCommandList(QList<TEntry>& Entries);

  // Lists the command files (a file that cannot be read is listed with the number 0), sorts
  // them, selects the first and loads it.
  void LoadCommandList();
  // Loads the selected entry into the fields; without one the fields are cleared.
  void LoadCommand();
  // Checks the fields and writes the command file; the list follows.
  void SaveCommand();

  void actSaveExecute();
  void actAddExecute();
  void actDeleteExecute();
  void actRefreshExecute();
  // A click on entry Row of the list.
  void lstCommandClick(int Row);

  const QList<TEntry>& Entries() const { return FEntries; }
  bool IsModified() const { return FModified; }
  // Enables the actions after the state.
  void UpdateActions();

  QToolBar* tolMain = nullptr;
  QAction* actSave = nullptr;
  QAction* actAdd = nullptr;
  QAction* actDelete = nullptr;
  QAction* actRefresh = nullptr;
  QAction* actExit = nullptr;
  QListWidget* lstCommand = nullptr;
  QLabel* lblName = nullptr;
  TqoStrEdit* txtName = nullptr;
  QLabel* lblSeq = nullptr;
  TqoNumEdit* txtSeq = nullptr;
  QLabel* lblShortCut = nullptr;
  THotKey* hotCommand = nullptr;
  TqoCheckBox* chkDialog = nullptr;
  TqoCheckBox* chkSQLWindow = nullptr;
  TqoCheckBox* chkError = nullptr;
  QGroupBox* grpHelp = nullptr;
  QSplitter* splSQL = nullptr;
  TqoMemo* txtSQL = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void CreateComponents();
  void Changed();
  // The file of an entry's name: the listed file of an entry with that name in any letter
  // case, else a new file of that name.
  QString FileOfName(const QString& Name) const;
  int IndexOfName(const QString& Name) const;
  void SelectEntry(int Index);
  // The question on leaving an unsaved entry: IDYES, IDNO or IDCANCEL.
  int AskSave();

  QList<TEntry> FEntries;
  int FLoadedIndex = -1;
  bool FModified = false;
  bool FLoading = false;
  bool FClosing = false;
};
