#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QAction;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QTabBar;
class QToolBar;
class QToolButton;
class TRadioGroup;
class TqoComboBox;
class TqoNumEdit;
class TqoStrEdit;
class TqoStringGrid;

// The report definitions: where the Excel report writers put which item about database objects
// in a workbook made from a template. Each definition is a file "<name>.def" of the folder
// "xlsdef" in the data folder; the editor shows one tab per file and writes a definition as
// soon as the user registers it.
class TfrmXLSSetup : public QDialog {
  Q_OBJECT

 public:
  // Shows the editor modally; when it is gone, also after an error, the main window rebuilds
  // its report menu.
  static void ShowWindow();

  explicit TfrmXLSSetup(QWidget* AOwner);
  ~TfrmXLSSetup() override;

  // The folder of the definition files (data folder + "xlsdef/").
  static QString ReportFolder();

  // The definition types, by their index in the type list: object list, table, view.
  enum TDataType { dtNone = -1, dtObject = 0, dtTable = 1, dtView = 2 };
  // The labels an item grid offers for a type: 0 header, 1 body section 1, 2 body section 2.
  static QStringList SectionItems(int DataType, int Section);
  // The label of an item keyword and back, through the report-item table: a text that names no
  // item counts as the object list ("オブジェクト一覧" / "OBJECT").
  static QString ItemLabel(const QString& Keyword);
  static QString ItemKeyword(const QString& Label);

  // One tab per file of the folder, the first selected and loaded.
  void LoadReportList();
  // Loads the selected tab's file into the fields; a new tab clears them.
  void LoadReport();
  // Checks the fields and writes the file of the definition (and drops the file of its old
  // name after a rename).
  void SaveReport();
  // The checks before a write; each failure warns, selects the field and aborts silently.
  void CheckReport();
  void LoadLayout();
  void SaveLayout();

  void actOkExecute();
  void actAddExecute();
  void actDeleteExecute();
  void actRefreshExecute();
  // A choice in the type list.
  void cmbDataTypeSelect();
  // The template file button.
  void btnXlsFileClick();

  bool IsChanged() const { return FChanged; }
  QString SavedName() const { return FSavedName; }
  void UpdateActions();

  QToolBar* tolMain = nullptr;
  QAction* actOk = nullptr;
  QAction* actAdd = nullptr;
  QAction* actDelete = nullptr;
  QAction* actRefresh = nullptr;
  QAction* actExit = nullptr;
  QTabBar* tabReport = nullptr;
  QLabel* lblName = nullptr;
  TqoStrEdit* txtName = nullptr;
  QLabel* lblXlsFile = nullptr;
  TqoStrEdit* txtXlsFile = nullptr;
  QToolButton* btnXlsFile = nullptr;
  QLabel* lblBodyTop = nullptr;
  TqoNumEdit* txtBodyTop = nullptr;
  QLabel* lblBodyCount = nullptr;
  TqoNumEdit* txtBodyCount = nullptr;
  QLabel* lblDataType = nullptr;
  TqoComboBox* cmbDataType = nullptr;
  TRadioGroup* rdoOutputType = nullptr;

  // The three item sections: header, body 1, body 2.
  struct TSection {
    QGroupBox* Group = nullptr;
    QToolBar* Tools = nullptr;
    QAction* actAdd = nullptr;
    QAction* actDelete = nullptr;
    QAction* actUp = nullptr;
    QAction* actDown = nullptr;
    TqoStringGrid* Grid = nullptr;
  };
  TSection Sections[3];
  TqoStringGrid* grdHeaderCol = nullptr;
  TqoStringGrid* grdBodyCol1 = nullptr;
  TqoStringGrid* grdBodyCol2 = nullptr;

  // The section actions on section Index.
  void SectionAdd(int Index);
  void SectionDelete(int Index);
  void SectionMove(int Index, int Delta);
  void UpdateSectionActions(int Index);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void CreateComponents();
  QGroupBox* CreateSection(int Index, const char* GroupName, const char* Caption,
                           const char* GridName, const char* ActionPrefix);
  void Changed();
  void GridChanged();
  void tabReportChange(int Index);
  void ClearGrids();
  // Appends a data row above the empty last row of a grid.
  void AppendItem(TqoStringGrid* Grid, int Row, int Col, const QString& Label);
  void TakeDataType(int DataType);
  void SelectTab(int Index);
  QString FileOfName(const QString& Name) const;
  // The question on leaving a changed definition: IDYES, IDNO or IDCANCEL.
  int AskSave();

  int FLastType = dtNone;
  int FShownTab = -1;
  QString FSavedName;
  bool FChanged = false;
  bool FLoading = false;
};
