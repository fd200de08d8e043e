#pragma once

// The long-text dialog: one text in a multi-line editor, with an optional "NULL" box. The
// result-data frame opens it for text cells, the column grids of the table and view editors for
// the comment cell.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class TqoMemo;

class TfrmMemo : public QDialog {
  Q_OBJECT

 public:
  // Edits AComment in a modal dialog over the main window. The box "NULL" starts as io_bNull and
  // is shown only with i_bNullShow; with i_bReadOnly the text can be typed but OK is disabled.
  // Returns 1 for OK, which hands back the text and the box's state, and 2 for anything else,
  // which leaves both unchanged. The window's place is kept under GUI\COMMENT whatever the
  // result.
  // A Note (not empty) is shown above the buttons: what the dialog shows of a value too large
  // for it.
  static int ShowWindow(QString& AComment, bool& io_bNull, bool i_bNullShow, bool i_bReadOnly,
                        const QString& Note = QString());

  explicit TfrmMemo(QWidget* parent = nullptr);

  QWidget* pnlTop = nullptr;
  QWidget* pnlLeft = nullptr;
  QWidget* pnlRight = nullptr;
  TqoMemo* txtComment = nullptr;
  QWidget* pnlButtom = nullptr;
  QWidget* pnlButtons = nullptr;
  QCheckBox* chkNull = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
  QLabel* lblNote = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;
};
