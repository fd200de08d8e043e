#pragma once

// The column chooser: a modal dialog that picks an ordered subset of the columns of one table,
// view, materialized view or foreign table. The data pages choose their shown columns with it,
// the trigger editor its UPDATE OF columns.

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QToolButton;
class TFDQuery;
class TfrmObject;
class TqoListBox;

class TfrmFieldList : public QDialog {
  Q_OBJECT

 public:
  // Shows the columns of Schema.TableName on AOwner's main connection: those named in FieldList
  // (plainly or in their quoted form, letter case ignored) on the left in column order, the
  // others on the right; with nothing left on the right, every column starts there. After
  // "選択(&S)" with at least one column chosen, FieldList holds the chosen columns as the catalog
  // names them, in the order of the left list; otherwise it is left as it was.
  static void ShowWindow(TfrmObject* AOwner, const QString& Schema, const QString& TableName,
                         QStringList& FieldList);

  // ---- Components ----
  QLabel* lblSelect = nullptr;  // "表示する項目"
  TqoListBox* lstSelect = nullptr;
  QLabel* lblAll = nullptr;  // "選択可能な項目"
  TqoListBox* lstAll = nullptr;
  QWidget* tolInsDel = nullptr;
  QToolButton* btnAddAll = nullptr;  // "全て追加"
  QToolButton* btnAdd = nullptr;     // "追加"
  QToolButton* btnDel = nullptr;     // "削除"
  QToolButton* btnDelAll = nullptr;  // "全て削除"
  QPushButton* btnSelect = nullptr;  // "選択(&S)"
  QPushButton* btnExit = nullptr;    // "閉じる(&X)"
  TFDQuery* qryField = nullptr;

  // Moving columns: each move keeps the order of its source list and appends to the target.
  void btnAddAllClick();
  void btnAddClick();
  void btnDelClick();
  void btnDelAllClick();

  // The column query of a server version.
  static QString FieldSQL(int ServerVersion);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  explicit TfrmFieldList(QWidget* Parent);
  void LoadWindowSettings();
  void SaveWindowSettings();
};
