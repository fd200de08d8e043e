#pragma once

// The SQL history list: every entry of the SQL history with its file's time, the connection it
// ran on and its first lines, a preview of the chosen entry with when and how its run ended, and
// the commands that delete entries, change their order and mark the entries whose text holds a
// search word. A modal window that stays on top.

#include <QDialog>

class QLabel;
class QListWidget;
class QToolBar;
class QToolButton;
class QSplitter;
class QWidget;
class TqoForm;
class TqoMemo;
class TqoStrEdit;

class TfrmSQLLog : public QDialog {
  Q_OBJECT

 public:
  // Shows the list for AOwner (the SQL window or the index adviser) and returns the index in
  // SQLHistoryList of the entry chosen, or -1 when none was chosen.
  static int ShowWindow(TqoForm* AOwner);

  explicit TfrmSQLLog(QWidget* AOwner);

  // The item of entry Index: its file's time in the run-time formats, four blanks, the
  // connection it ran on in brackets and four blanks (for entries that know it), and its first
  // five lines joined by blanks; empty when the file cannot be read.
  static QString ItemText(int Index);
  // What the preview says of the run of entry Index: its connection, when it began and when and
  // how it ended; empty for an entry that does not know.
  static QString RunText(int Index);

  // A choice was made.
  bool FIsSelect = false;

  QListWidget* lstSQL = nullptr;  // an item's mark: it holds the last search word
  QSplitter* spl1 = nullptr;
  QLabel* lblRun = nullptr;   // the run of the previewed entry
  TqoMemo* txtSQL = nullptr;  // preview
  QToolBar* tolCmd = nullptr;
  QToolButton* btnSelect = nullptr;
  QToolButton* btnExit = nullptr;
  QToolBar* tolOption = nullptr;
  QToolButton* btnUp = nullptr;
  QToolButton* btnDown = nullptr;
  QToolButton* btnDel = nullptr;
  QToolButton* btnFind = nullptr;
  QWidget* pnlFind = nullptr;
  TqoStrEdit* txtFind = nullptr;

  // The item carries the search mark.
  bool Marked(int Row) const;

  void btnSelectClick();
  void btnExitClick();
  void lstSQLClick();
  void btnDelClick();
  void btnUpClick();
  void btnDownClick();
  void btnFindClick();

 protected:
  void done(int r) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* Watched, QEvent* E) override;

 private:
  void CreateComponents();
  void FillList();
  void FormClose();
  void MoveSelected(int Delta);
  void LoadWindowSettings();
  void SaveWindowSettings();
  bool FShown = false;
  bool FClosed = false;
};
