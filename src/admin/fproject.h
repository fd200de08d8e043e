#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QListWidget;
class QPushButton;
class TfrmObject;

// The schema filter of the object tree: the schemas a connection window shows when its tree
// selector stands on "設定". The set belongs to the database name, so every connection to a
// database of that name shows the same schemas; it lives in the value "Schema" of the tree key
// of that database, one name per line in the order of the list.
class TfrmProject : public QDialog {
  Q_OBJECT

 public:
  // Shows the dialog for AOwner's database; true when the user confirmed, and then the set is
  // written. ProjectName is not used.
  static bool ShowWindow(TfrmObject* AOwner, const QString& ProjectName);

  explicit TfrmProject(QWidget* AOwner);

  // Checks the listed schemas stored for Database. Stored names no longer listed are dropped.
  void LoadSchemaFilter(const QString& Database);
  // Writes the checked schemas, in list order, for Database.
  void SaveSchemaFilter(const QString& Database);

  // "OK": at least one schema must be checked.
  void btnOkClick();

  QLabel* lblUserList = nullptr;
  QListWidget* chkUserList = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
};
