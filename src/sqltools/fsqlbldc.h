#pragma once

// The join dialog of the query builder: the two columns and the comparison of a join line, or
// its deletion.

#include <QDialog>
#include <QPointer>

class QGroupBox;
class QPushButton;
class TRadioGroup;
class TqoCheckBox;
class TqoComboBox;
class TqoSQLBuildConnect;

class TfrmSQLBldConnect : public QDialog {
  Q_OBJECT

 public:
  // Edits or deletes AConnect; true when the dialog was closed with OK or delete (the caller
  // then repaints the designer and writes the statement again).
  static bool ShowWindow(TqoSQLBuildConnect* AConnect);

  TfrmSQLBldConnect(TqoSQLBuildConnect* AConnect, QWidget* AOwner);

  QGroupBox* grpTable1 = nullptr;
  TqoComboBox* cmbColumn1 = nullptr;
  TqoCheckBox* chkLeftFull = nullptr;  // "全行表示"; set and read, never shown
  TRadioGroup* rdoConnectType = nullptr;
  QGroupBox* grpTable2 = nullptr;
  TqoComboBox* cmbColumn2 = nullptr;
  TqoCheckBox* chkRightFull = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

  // The join line being edited; none once it was deleted.
  TqoSQLBuildConnect* Connect() const { return FConnect; }

  void btnOkClick();
  void btnDeleteClick();
  void btnCancelClick();
  void btnHelpClick();

 private:
  void CreateComponents();
  void FillFromConnect();

  TqoSQLBuildConnect* FConnect;
};
