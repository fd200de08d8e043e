#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;
class TfrmPerform;

// The deletion dialog of the statistics monitor's snapshot files: one line per file, shown as
// its time stamp, with a check box; "削除(&D)" hands the checked ones back.
class TfrmStatList : public QDialog {
  Q_OBJECT

 public:
  // Shows the dialog over the file names S (in their order). True when the user pressed
  // "削除(&D)"; Marks then holds, per name of S, whether its line was checked.
  static bool ShowWindow(TfrmPerform* AOwner, const QStringList& S, QList<bool>& Marks);

  TfrmStatList(TfrmPerform* AOwner, const QStringList& S);

  QLabel* lblMessage = nullptr;
  QListWidget* lstLog = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btnClose = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};
