#pragma once

// The table picker of the query builder: the tables, views, materialized views and (on
// EnterpriseDB servers) synonyms of one schema, filtered by kind and by a search text; the
// chosen names come back schema-qualified. A modal window that stays on top.

#include <QDialog>
#include <QStringList>

class QListWidget;
class QToolBar;
class QToolButton;
class TFDQuery;
class TfrmObject;
class TqoComboBox;
class TqoStrEdit;

class TfrmTableList : public QDialog {
  Q_OBJECT

 public:
  // Shows the picker for the connection window AOwner; when it is closed with the choose
  // command, appends one text per selected item, in list order: schema "." name, or the name
  // alone while the schema combo is empty.
  static void ShowWindow(TfrmObject* AOwner, QStringList& TableList);

  TfrmTableList(TfrmObject* AOwner, QWidget* Parent);
  ~TfrmTableList() override;

  QListWidget* lstTable = nullptr;  // sorted; an item's data is its object-type code
  QWidget* pnlTop = nullptr;
  QToolBar* tolCmd = nullptr;
  QToolButton* btnOk = nullptr;    // "選択(&O)"
  QToolButton* btnExit = nullptr;  // "終了(&X)"
  QToolBar* tolOption = nullptr;
  QToolButton* btnTable = nullptr;
  QToolButton* btnView = nullptr;
  QToolButton* btnMView = nullptr;
  QToolButton* btnSynonym = nullptr;
  TqoComboBox* cmbSchema = nullptr;
  TqoStrEdit* txtFindTable = nullptr;
  TFDQuery* qryTable = nullptr;

  // Refills the list from the catalog: the kinds whose buttons are down, the schema of the
  // combo, the names holding the search text (in any case).
  void FillList();
  // A kind button shown and down, or hidden and up.
  void ShowKindButton(QToolButton* Button, bool Shown);
  // The object-type code of a list row.
  int ItemType(int Row) const;

  void btnOkClick();
  void btnExitClick();
  // One of the table and view buttons always stays down.
  void chkButtonClick(QToolButton* Sender);

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* Watched, QEvent* E) override;

 private:
  void CreateComponents();
  void LoadWindowSettings();
  void SaveWindowSettings();
  QStringList Chosen() const;

  TfrmObject* FOwner;
  QStringList FFieldType;
  bool FChosen = false;
};
