#pragma once

#include "services/qosub_tooloptions.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class THeaderControl;
class TRadioGroup;
class TfrmObject;
class TqoCheckBox;
class TqoComboBox;
class TqoNumEdit;
class TqoStrEdit;
class TqoTreeNode;
class TqoTreeView;

// The program-wide options: the main option record, the formatter settings, the shortcuts of
// the main window's actions and the run-time date and time formats. The dialog changes only
// what the program holds in memory; the settings are written when the program ends normally.
class TfrmOption : public QDialog {
  Q_OBJECT

 public:
  // Shows the dialog modally; true when it was closed with OK (and the options then changed).
  static bool ShowWindow();

  explicit TfrmOption(QWidget* AOwner);
  ~TfrmOption() override;

  // The sample the formatter preview shows.
  static QString SampleSQL();

  // Records to controls, the shortcut tree included; controls to records and their effects on
  // the open windows.
  void LoadOptions();
  void SaveOptions();
  // The checks of OK; a failure shows its page and message, focuses the field and aborts
  // silently.
  void btnOkClick();
  // The preview after the formatter choices of the dialog; the options stay as they are.
  void FormatChange();
  void txtIndentChange();

  // ---- the shortcut page ----
  // Adds an action's node under Group: its caption and the text of its shortcut.
  void AddShortCutItem(TqoTreeNode* Group, QAction* Action);
  // A key released on the tree with the modifiers held.
  void lstShortCutKeyUp(int Key, Qt::KeyboardModifiers Shift);
  // The action a node refers to; none for a group node.
  static QAction* NodeAction(const TqoTreeNode* Node);

  // The owner connection when the dialog was made (its server version hides object kinds).
  QPointer<TfrmObject> OwnerForm;
  int PreIndent = 0;

  QTabWidget* pagOption = nullptr;
  QWidget* tabObject = nullptr;
  QWidget* tabDefine = nullptr;
  QWidget* tabSQL = nullptr;
  QWidget* tabData = nullptr;
  QWidget* tabFormat = nullptr;
  QWidget* tabKey = nullptr;
  QWidget* tabOutput = nullptr;
  QWidget* tabDetail = nullptr;

  // オブジェクトリスト
  TqoCheckBox* chkData = nullptr;
  TqoCheckBox* chkRowSelect = nullptr;
  TqoCheckBox* chkDelErr = nullptr;
  TqoCheckBox* chkFind = nullptr;
  TqoCheckBox* chkFindAuto = nullptr;
  QGroupBox* grpObjType = nullptr;
  QToolButton* btnTable = nullptr;
  QToolButton* btnIndex = nullptr;
  QToolButton* btnView = nullptr;
  QToolButton* btnProc = nullptr;
  QToolButton* btnFunc = nullptr;
  QToolButton* btnPack = nullptr;
  QToolButton* btnType = nullptr;
  QToolButton* btnDomain = nullptr;
  QToolButton* btnTrigger = nullptr;
  QToolButton* btnSeq = nullptr;
  QToolButton* btnSynonym = nullptr;
  QToolButton* btnMView = nullptr;
  QToolButton* btnConst = nullptr;
  QToolButton* btnRule = nullptr;
  QToolButton* btnAgrg = nullptr;
  TqoCheckBox* chkProgress = nullptr;
  TqoCheckBox* chkUserFirst = nullptr;
  TRadioGroup* rdoSort = nullptr;

  // 定義情報
  TqoComboBox* cmbOpenMode = nullptr;
  TqoCheckBox* chkShowDDL = nullptr;
  TqoCheckBox* chkShowStorageSource = nullptr;
  TqoCheckBox* chkShowColumnSource = nullptr;
  TqoCheckBox* chkCloseDDL = nullptr;
  TqoCheckBox* chkBeforeSource = nullptr;
  QLabel* lblBeforeSource = nullptr;
  TqoStrEdit* txtBeforeSource = nullptr;
  QToolButton* btnBeforeSource = nullptr;
  TqoCheckBox* chkBeforeSrcDialog = nullptr;
  TqoCheckBox* chkBeforeSrcRenum = nullptr;
  TqoCheckBox* chkBeforeSrcHead = nullptr;
  TqoCheckBox* chkAfterSource = nullptr;
  QLabel* lblAfterSource = nullptr;
  TqoStrEdit* txtAfterSource = nullptr;
  QToolButton* btnAfterSource = nullptr;
  TqoCheckBox* chkAfterSrcDialog = nullptr;
  TqoCheckBox* chkAfterSrcRenum = nullptr;
  TqoCheckBox* chkAfterSrcHead = nullptr;
  TqoCheckBox* chkBackupData = nullptr;
  TqoCheckBox* chkDefaultAutoQuote = nullptr;

  // SQL実行
  QListWidget* lstDiagramFontName = nullptr;
  TqoNumEdit* txtDiagramFontSize = nullptr;
  QLabel* pnlDiagramSample = nullptr;
  QListWidget* lstGridFontName = nullptr;
  TqoNumEdit* txtGridFontSize = nullptr;
  QLabel* pnlGridSample = nullptr;
  TqoNumEdit* txtSQLBuf = nullptr;
  TqoCheckBox* chkUsePartial = nullptr;

  // データ
  QListWidget* lstDataFontName = nullptr;
  TqoNumEdit* txtDataFontSize = nullptr;
  QLabel* pnlDataSample = nullptr;
  TRadioGroup* rdoDataShowMode = nullptr;
  TqoNumEdit* txtDataColWidthH = nullptr;
  TqoNumEdit* txtDataColWidthV = nullptr;
  TqoCheckBox* chkShowWhereGrid = nullptr;
  TqoCheckBox* chkWhereAutoQuote = nullptr;
  TqoCheckBox* chkUpdateMode = nullptr;
  TqoComboBox* cmbDateFormat = nullptr;
  TqoComboBox* cmbTimeFormat = nullptr;
  TqoNumEdit* txtDefTopRecord = nullptr;
  TqoCheckBox* chkAddStripe = nullptr;

  // 整形出力
  TqoNumEdit* txtIndent = nullptr;
  TRadioGroup* rdoItemReturn = nullptr;
  TRadioGroup* rdoReserveTran = nullptr;
  TRadioGroup* rdoItemTran = nullptr;
  TRadioGroup* rdoCommaPos = nullptr;
  TRadioGroup* rdoAndPos = nullptr;
  TRadioGroup* rdoReservePos = nullptr;
  QPlainTextEdit* txtFormat = nullptr;

  // キー操作
  QLabel* lblShortCut = nullptr;
  THeaderControl* hdrShortCut = nullptr;
  TqoTreeView* lstShortCut = nullptr;

  // 外部出力
  TqoStrEdit* txtExcelDir = nullptr;
  QToolButton* btnExcelDir = nullptr;
  TRadioGroup* rdoExcel = nullptr;
  TqoCheckBox* chkExcelDialog = nullptr;
  TqoStrEdit* txtFormSQL = nullptr;
  QToolButton* btnFormSQL = nullptr;
  TqoNumEdit* txtSQLTop = nullptr;
  TqoComboBox* cmbSQLLeft = nullptr;
  TqoStrEdit* txtFormMatrix = nullptr;
  QToolButton* btnFormMatrix = nullptr;
  TqoNumEdit* txtMatrixRow = nullptr;
  TqoNumEdit* txtMatrixCol = nullptr;
  TqoCheckBox* chkExcelRefresh = nullptr;
  TRadioGroup* rdoExcelTitle = nullptr;
  TRadioGroup* rdoPasteColumn = nullptr;
  TqoCheckBox* chkPasteDialog = nullptr;
  TRadioGroup* rdoPasteTitle = nullptr;
  TqoStrEdit* txtFileDir = nullptr;
  QToolButton* btnFileDir = nullptr;
  TqoComboBox* cmbEncoding = nullptr;

  // 詳細設定
  TqoNumEdit* txtCrossLevel = nullptr;
  TqoStrEdit* txtTempDir = nullptr;
  QToolButton* btnTempDir = nullptr;
  TqoNumEdit* txtDataGenCommit = nullptr;
  TqoCheckBox* chkUseUpperName = nullptr;
  TqoCheckBox* chkCodeAssist = nullptr;
  TqoCheckBox* chkUpdateToCommit = nullptr;

  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Page by page (foption_pages.cpp).
  void CreatePages();
  QWidget* CreateObjectPage();
  QWidget* CreateDefinePage();
  QWidget* CreateSQLPage();
  QWidget* CreateDataPage();
  QWidget* CreateFormatPage();
  QWidget* CreateKeyPage();
  QWidget* CreateOutputPage();
  QWidget* CreateDetailPage();
  void ConnectEvents();
  // The object-kind buttons the owner connection's server version has.
  void ShowObjectKinds();

  // Font list, size field and sample of one font setting.
  void FontClick(QListWidget* List, QLabel* Sample);
  void FontSizeExit(TqoNumEdit* Size, QLabel* Sample);
  static void LoadFont(QListWidget* List, TqoNumEdit* Size, QLabel* Sample, const QString& Name,
                       int PointSize);
  // The folder and template buttons.
  void SelectFolder(TqoStrEdit* Field, const QString& Title);
  void SelectTemplate(TqoStrEdit* Field);
  // Source-save groups follow their check boxes.
  void EnableSourceGroups();
  // The formatter settings the dialog shows.
  TFormatOption DialogFormat() const;

  void LoadShortCuts();
  void SaveShortCuts();
  // Focus on the tree: the application's help handler stands aside so that F1 can be assigned.
  void lstShortCutEnter();
  void lstShortCutExit();

  int FTreeSort = 0;
  QPointer<QObject> FHelpHandler;
};

// An action's caption as the shortcut list shows it: without its accelerator marks.
QString ShortCutCaption(const QString& Caption);
