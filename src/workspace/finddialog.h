#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// The modeless find dialog of the main window's edit commands, and with Replace its replace
// dialog. It searches downwards only; the buttons hand the search to the main window through
// the signals, which decide what the focused editor does.
class TFindDialog : public QDialog {
  Q_OBJECT

 public:
  TFindDialog(QWidget* parent, bool Replace);

  QString FindText() const;
  void SetFindText(const QString& Text);
  QString ReplaceText() const;
  bool MatchCase() const;
  bool IsReplace() const { return replace_; }

  QLineEdit* txtFind = nullptr;
  QLineEdit* txtReplace = nullptr;  // the replace dialog only
  QCheckBox* chkMatchCase = nullptr;
  QPushButton* btnFindNext = nullptr;
  QPushButton* btnReplace = nullptr;     // the replace dialog only
  QPushButton* btnReplaceAll = nullptr;  // the replace dialog only
  QPushButton* btnCancel = nullptr;

 signals:
  void Find();
  void Replace(bool All);

 private:
  void UpdateButtons();
  bool replace_;
};
