#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class TRadioGroup;
class TqoCheckBox;
class TqoStrEdit;

// The question of the connection window's full-text search: the text to look for, which
// objects to search and whether letter case counts.
class TfrmGrep : public QDialog {
  Q_OBJECT

 public:
  // The objects to search: the index of the chosen item of rdoObject, in the order of its items.
  enum TGrepMode {
    gmSelected = 0,  // the objects selected in the list
    gmListed = 1,    // the objects listed now
    gmRelisted = 2,  // the objects listed again for the selected schema and kind
    gmAll = 3,       // every object
  };

  // Shows the dialog with GrepWord and Mode preset (the case box always starts unchecked).
  // True when the user started the search: then the three arguments hold the dialog's values,
  // GrepWord upper-cased (locale-aware) unless CharCase, so that the search compares upper-cased
  // texts. False leaves them as they were.
  static bool ShowWindow(QString& GrepWord, int& Mode, bool& CharCase);

  explicit TfrmGrep(QWidget* AOwner);

  // "開始": refuses an empty text (blanks only count as empty) with a warning and keeps the
  // dialog open with the focus in the text; otherwise closes it with OK.
  void btnOkClick();

  QLabel* lblGrepWord = nullptr;
  TqoStrEdit* txtGrepWord = nullptr;
  TRadioGroup* rdoObject = nullptr;
  TqoCheckBox* chkCharCase = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
};
